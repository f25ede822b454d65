#include "plugin/OvUserMessage.h"

namespace
{
OvUserMessageHook& Hook()
{
    static OvUserMessageHook hook;
    return hook;
}

// The colours of every editor dialog: the window and its contents.
constexpr juce::uint32 kWindowColour = 0xfff0ffff;
constexpr juce::uint32 kContentColour = 0xff323e44;
constexpr int kMargin = 16;
constexpr int kButtonHeight = 24;
constexpr int kLineHeight = 18;
} // namespace

OvUserMessageHook OvSetUserMessageHook(OvUserMessageHook hook)
{
    OvUserMessageHook old = std::move(Hook());
    Hook() = std::move(hook);
    return old;
}

void OvTellUser(OvEditor*, const juce::String& title, const juce::String& text)
{
    if (Hook())
    {
        Hook()(OvUserMessage { title, text });
        return;
    }
    if (juce::MessageManager::getInstanceWithoutCreating() == nullptr
        || !juce::MessageManager::getInstance()->isThisTheMessageThread())
        return;
    // Headless (no display): the log line the caller wrote is all there is.
    if (juce::Desktop::getInstance().getDisplays().displays.isEmpty())
        return;
    auto dialog = std::make_unique<OvMessageDialog>(title, text);
    dialog->runModalLoop();
}

OvMessageComponent::OvMessageComponent(const juce::String& text)
{
    textField = std::make_unique<juce::TextEditor>("messageText");
    textField->setMultiLine(true, true);
    textField->setReadOnly(true);
    textField->setCaretVisible(false);
    textField->setScrollbarsShown(true);
    textField->setPopupMenuEnabled(true);
    textField->setFont(juce::Font(15.0f, juce::Font::plain).withTypefaceStyle("Regular"));
    textField->setColour(juce::TextEditor::backgroundColourId, juce::Colour(kContentColour));
    textField->setColour(juce::TextEditor::outlineColourId, juce::Colours::transparentBlack);
    textField->setColour(juce::TextEditor::textColourId, juce::Colours::white);
    textField->setText(text, false);
    addAndMakeVisible(textField.get());

    okButton = std::make_unique<juce::TextButton>("okButton");
    okButton->setButtonText("OK");
    okButton->addListener(this);
    addAndMakeVisible(okButton.get());

    // Long lines wrap: a few lines more than the text has, within reason.
    int lines = 1;
    for (auto c : text)
        if (c == '\n')
            ++lines;
    const int textHeight = juce::jlimit(3, 16, lines + 2) * kLineHeight;
    setSize(kWidth, kMargin + textHeight + kMargin + kButtonHeight + kMargin);
}

OvMessageComponent::~OvMessageComponent() = default;

void OvMessageComponent::paint(juce::Graphics& g)
{
    g.fillAll(juce::Colour(kContentColour));
}

void OvMessageComponent::resized()
{
    const int buttonY = getHeight() - kMargin - kButtonHeight;
    textField->setBounds(kMargin, kMargin, getWidth() - 2 * kMargin, buttonY - 2 * kMargin);
    okButton->setBounds(getWidth() - kMargin - 104, buttonY, 104, kButtonHeight);
}

void OvMessageComponent::buttonClicked(juce::Button* button)
{
    if (button == okButton.get())
        if (auto* top = getTopLevelComponent())
            top->exitModalState(1);
}

OvMessageDialog::OvMessageDialog(const juce::String& title, const juce::String& text)
    : juce::DialogWindow(title, juce::Colour(kWindowColour), true, true)
{
    content = new OvMessageComponent(text);
    setTitleBarButtonsRequired(juce::DocumentWindow::closeButton, false);
    setContentOwned(content, true);
    centreWithSize(getWidth(), getHeight());
    setVisible(true);
    setAlwaysOnTop(true);
}

OvMessageDialog::~OvMessageDialog() = default;

void OvMessageDialog::closeButtonPressed()
{
    exitModalState(0);
}

bool OvMessageDialog::keyPressed(const juce::KeyPress& key)
{
    if (key == juce::KeyPress::returnKey)
    {
        exitModalState(1);
        return true;
    }
    return juce::DialogWindow::keyPressed(key);
}
