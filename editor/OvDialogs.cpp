/*
 * Builds the modal dialogs as pairs: a content component that lays out and answers its own
 * controls, and a window that creates it and passes it to OvSetUpDialog to be owned, sized and
 * shown. A content component doesn't know its window; its buttons climb to the top-level component
 * and end the modal state there, while the windows handle the close button themselves. A content
 * constructor has to set its size before it returns, because the window takes its own size from
 * it. The logo is drawn in code, encoded once as PNG and read back through JUCE's image cache.
 */
#include "editor/OvDialogs.h"

#include "plugin/OvProcessor.h"

namespace
{
juce::Font DialogFont()
{
    return juce::Font(15.0f, juce::Font::plain).withTypefaceStyle("Regular");
}

// Ends the modal loop of the component's top-level window (the dialog).
void ExitTopLevel(juce::Component& component, int result)
{
    // The content is a descendant of the dialog, so the top-level component is the window whose
    // modal loop is running.
    if (auto* top = component.getTopLevelComponent())
        top->exitModalState(result);
}

// The logo: a round emblem of three sound rings on the left, the maker's and
// the product's names on the right, on a transparent ground.
juce::Image DrawLogo()
{
    const int w = AboutComponent::kLogoWidth;
    const int h = AboutComponent::kLogoHeight;
    // The final true clears the pixels, so whatever isn't painted below stays transparent.
    juce::Image image(juce::Image::ARGB, w, h, true);
    juce::Graphics g(image);

    const juce::Colour green(0xff95ff9c);
    const juce::Colour blue(0xff95cdff);

    // Emblem.
    const juce::Rectangle<float> disc(8.0f, 13.0f, 88.0f, 88.0f);
    g.setGradientFill(juce::ColourGradient(juce::Colour(0xff1c2429), disc.getX(), disc.getY(),
                                           juce::Colour(0xff46565e), disc.getRight(), disc.getBottom(), false));
    g.fillEllipse(disc);
    g.setColour(blue);
    g.drawEllipse(disc.reduced(1.0f), 2.0f);

    // The rings share a centre left of the disc's middle, at (34, 57). The widest has radius 44
    // and reaches x = 78, which keeps it inside the disc's right edge at 96.
    const juce::Point<float> centre(disc.getX() + 26.0f, disc.getCentreY());
    g.setColour(green);
    g.fillEllipse(centre.x - 5.0f, centre.y - 5.0f, 10.0f, 10.0f);
    for (int ring = 0; ring < 3; ++ring)
    {
        const float radius = 16.0f + 14.0f * (float)ring;
        juce::Path arc;
        // JUCE measures arc angles clockwise from twelve o'clock, so 0.2 pi to 0.8 pi runs from 36
        // to 144 degrees and the arcs bulge to the right.
        arc.addCentredArc(centre.x, centre.y, radius, radius, 0.0f, juce::MathConstants<float>::pi * 0.2f,
                          juce::MathConstants<float>::pi * 0.8f, true);
        // Outer rings turn bluer, fainter and thinner: ring 0 is pure green at alpha 1 and 4 wide,
        // ring 1 is halfway at 0.78 and 3 wide, ring 2 is pure blue at 0.56 and 2 wide.
        g.setColour(green.interpolatedWith(blue, (float)ring / 2.0f).withAlpha(1.0f - 0.22f * (float)ring));
        g.strokePath(arc, juce::PathStrokeType(4.0f - (float)ring, juce::PathStrokeType::curved,
                                               juce::PathStrokeType::rounded));
    }

    // Names.
    g.setColour(juce::Colours::white);
    g.setFont(juce::Font(36.0f, juce::Font::bold));
    g.drawText("ORVANT", 104, 18, w - 106, 42, juce::Justification::centredLeft, false);

    g.setGradientFill(juce::ColourGradient(green, 104.0f, 0.0f, blue, (float)w, 0.0f, false));
    g.fillRect(106, 62, w - 110, 2);

    g.setColour(blue);
    g.setFont(juce::Font(20.0f, juce::Font::plain));
    g.drawText("BRELMAR 6", 104, 68, w - 106, 28, juce::Justification::centredLeft, false);
    return image;
}
} // namespace

void OvSetUpDialog(juce::DialogWindow& dialog, juce::Component* content)
{
    dialog.setTitleBarButtonsRequired(juce::DocumentWindow::closeButton, false);
    // The window becomes the owner of the content and, through the true, resizes itself around it.
    // This must come before the centring, which reads the resulting width and height.
    dialog.setContentOwned(content, true);
    dialog.centreWithSize(dialog.getWidth(), dialog.getHeight());
    dialog.setVisible(true);
    dialog.setAlwaysOnTop(true);
}

//==============================================================================
SaveAsPresetComponent::SaveAsPresetComponent(const juce::String& initialName)
{
    nameLabel = std::make_unique<juce::Label>("new label", "Preset Name:");
    nameLabel->setFont(DialogFont());
    nameLabel->setJustificationType(juce::Justification::centredLeft);
    nameLabel->setEditable(false, false, false);
    nameLabel->setBounds(16, 16, 96, 24);
    addAndMakeVisible(nameLabel.get());

    presetName = std::make_unique<juce::TextEditor>("presetName");
    presetName->setMultiLine(false);
    presetName->setReturnKeyStartsNewLine(false);
    presetName->setReadOnly(false);
    presetName->setScrollbarsShown(true);
    presetName->setCaretVisible(true);
    presetName->setPopupMenuEnabled(true);
    // The window manager may hand the dialog the keyboard a little after it
    // opens: the name is then still all selected, so typing replaces it.
    presetName->setSelectAllWhenFocused(true);
    presetName->setText(juce::String());
    presetName->setBounds(120, 16, 272, 24);
    addAndMakeVisible(presetName.get());

    cancelButton = std::make_unique<juce::TextButton>("cancelButton");
    cancelButton->setButtonText("Cancel");
    cancelButton->addListener(this);
    cancelButton->setBounds(24, 64, 104, 24);
    addAndMakeVisible(cancelButton.get());

    okButton = std::make_unique<juce::TextButton>("OK");
    okButton->addListener(this);
    okButton->setBounds(288, 64, 104, 24);
    addAndMakeVisible(okButton.get());

    presetName->addListener(this);
    // The size has to be fixed here, since OvSetUpDialog fits the window to it.
    setSize(kWidth, kHeight);

    presetName->setText(initialName, true);
    presetName->selectAll();
}

SaveAsPresetComponent::~SaveAsPresetComponent()
{
    // Unregisters while the editor still exists; the controls are then released in the reverse
    // order of their creation.
    presetName->removeListener(this);
    okButton = nullptr;
    cancelButton = nullptr;
    presetName = nullptr;
    nameLabel = nullptr;
}

void SaveAsPresetComponent::paint(juce::Graphics& g)
{
    g.fillAll(juce::Colour(kOvDialogContentColour));
}

// The controls keep the fixed bounds given in the constructor, so a resize has nothing to lay out.
void SaveAsPresetComponent::resized() {}

void SaveAsPresetComponent::textEditorTextChanged(juce::TextEditor&) {}

void SaveAsPresetComponent::textEditorReturnKeyPressed(juce::TextEditor&)
{
    // Taking the same path as a click on OK keeps the two results identical.
    buttonClicked(okButton.get());
}

void SaveAsPresetComponent::textEditorEscapeKeyPressed(juce::TextEditor&) {}

void SaveAsPresetComponent::textEditorFocusLost(juce::TextEditor&) {}

void SaveAsPresetComponent::buttonClicked(juce::Button* button)
{
    if (button == cancelButton.get())
        endDialog(0);
    else if (button == okButton.get())
        endDialog(1);
}

void SaveAsPresetComponent::buttonStateChanged(juce::Button*) {}

juce::String SaveAsPresetComponent::getPresetName() const
{
    return presetName->getText();
}

void SaveAsPresetComponent::endDialog(int result)
{
    ExitTopLevel(*this, result);
}

//==============================================================================
SaveAsDialog::SaveAsDialog(const juce::String& initialName)
    : juce::DialogWindow("Save As", juce::Colour(kOvDialogWindowColour), true, true)
{
    // A plain pointer is enough here: the window owns the content once OvSetUpDialog has run, so
    // this pointer must not be deleted and is valid only while the window holds the content.
    content = new SaveAsPresetComponent(initialName);
    OvSetUpDialog(*this, content);
    // With the window itself not wanting the keyboard, JUCE passes the focus down to a child that
    // does, which lets the name field receive typing.
    setWantsKeyboardFocus(false);
}

SaveAsDialog::~SaveAsDialog() = default;

void SaveAsDialog::closeButtonPressed()
{
    exitModalState(0);
}

RenameDialog::RenameDialog(const juce::String& initialName)
    : juce::DialogWindow("Rename", juce::Colour(kOvDialogWindowColour), true, true)
{
    content = new SaveAsPresetComponent(initialName);
    OvSetUpDialog(*this, content);
    setWantsKeyboardFocus(false);
}

RenameDialog::~RenameDialog() = default;

void RenameDialog::closeButtonPressed()
{
    exitModalState(0);
}

//==============================================================================
const juce::MemoryBlock& AboutComponent::GetLogoPng()
{
    // A function-local static is initialised on the first call only, even with several threads
    // calling, so the drawing and encoding run once.
    static const juce::MemoryBlock png = [] {
        juce::MemoryBlock block;
        juce::MemoryOutputStream out(block, false);
        juce::PNGImageFormat().writeImageToStream(DrawLogo(), out);
        // The stream grows its block ahead of need, and flush trims it to the bytes actually
        // written. It has to happen before the return, because the stream's destructor runs only
        // after the return value has been formed.
        out.flush();
        return block;
    }();
    return png;
}

juce::Image AboutComponent::GetLogoImage()
{
    const juce::MemoryBlock& png = GetLogoPng();
    // The cache identifies an image by the address of its data, so this relies on the static block
    // staying in place and unchanged.
    return juce::ImageCache::getFromMemory(png.getData(), (int)png.getSize());
}

AboutComponent::AboutComponent(OvProcessor* processor)
{
    product = std::make_unique<juce::Label>("product", juce::String());
    product->setFont(DialogFont());
    product->setJustificationType(juce::Justification::topLeft);
    product->setEditable(false, false, false);
    product->setBounds(32, 146, 300, 24);
    addAndMakeVisible(product.get());

    buildDateLabel = std::make_unique<juce::Label>("new label", juce::String());
    buildDateLabel->setFont(DialogFont());
    buildDateLabel->setJustificationType(juce::Justification::topLeft);
    buildDateLabel->setEditable(false, false, false);
    buildDateLabel->setBounds(32, 168, 300, 24);
    addAndMakeVisible(buildDateLabel.get());

    okButton = std::make_unique<juce::TextButton>("okButton");
    okButton->setButtonText("OK");
    okButton->addListener(this);
    okButton->setBounds(137, 232, 79, 24);
    addAndMakeVisible(okButton.get());

    logo = GetLogoImage();

    // Without a processor the product line stays blank; the build date below doesn't depend on
    // one.
    if (processor != nullptr)
        product->setText(GetProductVersionString(*processor), juce::dontSendNotification);
    buildDateLabel->setText("Build date: " + GetBuildDate(), juce::dontSendNotification);

    setSize(kWidth, kHeight);
}

AboutComponent::~AboutComponent()
{
    okButton = nullptr;
    buildDateLabel = nullptr;
    product = nullptr;
}

void AboutComponent::mouseDown(const juce::MouseEvent&)
{
    // Child components receive their own presses, so the labels and the button don't lead here.
    // The logo is only painted, so a press on it does.
    ExitTopLevel(*this, 0);
}

void AboutComponent::paint(juce::Graphics& g)
{
    g.fillAll(juce::Colour(kOvDialogContentColour));
    // Images are drawn with the opacity of the current colour, so an opaque one is set first; its
    // black doesn't show.
    g.setColour(juce::Colour(0xff000000));
    // The 254 by 114 logo fits this 254 by 132 area at scale 1 and is centred, leaving 9 pixels
    // above and below it.
    g.drawImageWithin(logo, 44, 4, 254, 132, juce::RectanglePlacement::centred, false);
}

void AboutComponent::resized() {}

void AboutComponent::buttonClicked(juce::Button* button)
{
    if (button == okButton.get())
        ExitTopLevel(*this, 1);
}

void AboutComponent::buttonStateChanged(juce::Button*) {}

AboutDialog::AboutDialog(OvProcessor* processor)
    : juce::DialogWindow("About", juce::Colour(kOvDialogWindowColour), true, true)
{
    content = new AboutComponent(processor);
    OvSetUpDialog(*this, content);
}

AboutDialog::~AboutDialog() = default;

bool AboutDialog::keyPressed(const juce::KeyPress& key)
{
    // Only the key code is compared, so Return counts with modifiers held as well.
    if (key.getKeyCode() == juce::KeyPress::returnKey)
    {
        exitModalState(1);
        return true;
    }
    // Other keys are not passed to the base class, whose own handling of Escape would otherwise
    // take effect.
    return false;
}

void AboutDialog::closeButtonPressed()
{
    exitModalState(0);
}

void AboutDialog::resized()
{
    // The base class must run first: its resized adds the Escape shortcut whenever it is missing,
    // so the removal has to be repeated after each resize.
    juce::DialogWindow::resized();
    if (auto* close = getCloseButton())
        if (close->isRegisteredForShortcut(juce::KeyPress(juce::KeyPress::escapeKey, 0, 0)))
        {
            // Clearing removes every shortcut of the button, not just Escape, so Alt+F4 is put
            // back afterwards.
            close->clearShortcuts();
            close->addShortcut(juce::KeyPress(juce::KeyPress::F4Key, juce::ModifierKeys::altModifier, 0));
        }
}

//==============================================================================
namespace
{
constexpr int kMessageMargin = 16;
constexpr int kMessageButtonHeight = 24;
constexpr int kMessageLineHeight = 18;
} // namespace

OvMessageComponent::OvMessageComponent(const juce::String& text)
{
    textField = std::make_unique<juce::TextEditor>("messageText");
    textField->setMultiLine(true, true);
    textField->setReadOnly(true);
    textField->setCaretVisible(false);
    textField->setScrollbarsShown(true);
    textField->setPopupMenuEnabled(true);
    // The font and the text colour apply to text added later, so both have to be set before
    // setText.
    textField->setFont(juce::Font(15.0f, juce::Font::plain).withTypefaceStyle("Regular"));
    textField->setColour(juce::TextEditor::backgroundColourId, juce::Colour(kOvDialogContentColour));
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
    // Two spare lines leave room for wrapping, with limits of 3 and 16 lines. A one-line text gets
    // 3 lines, 54 pixels; from 14 lines on the field stays at 288 pixels and the rest is reached
    // by scrolling.
    const int textHeight = juce::jlimit(3, 16, lines + 2) * kMessageLineHeight;
    // setSize calls resized, which uses both children, so it must come after they are created. A
    // one-line text gives 16 + 54 + 16 + 24 + 16 = 126 pixels.
    setSize(kWidth, kMessageMargin + textHeight + kMessageMargin + kMessageButtonHeight + kMessageMargin);
}

OvMessageComponent::~OvMessageComponent() = default;

void OvMessageComponent::paint(juce::Graphics& g)
{
    g.fillAll(juce::Colour(kOvDialogContentColour));
}

void OvMessageComponent::resized()
{
    // Works back from the bottom edge, mirroring the sum in the constructor: at height 126 the
    // button starts at 86, and the text field gets 86 - 32 = 54 pixels. A change to the margins
    // has to keep both in step.
    const int buttonY = getHeight() - kMessageMargin - kMessageButtonHeight;
    textField->setBounds(kMessageMargin, kMessageMargin, getWidth() - 2 * kMessageMargin, buttonY - 2 * kMessageMargin);
    okButton->setBounds(getWidth() - kMessageMargin - 104, buttonY, 104, kMessageButtonHeight);
}

void OvMessageComponent::buttonClicked(juce::Button* button)
{
    if (button == okButton.get())
        if (auto* top = getTopLevelComponent())
            top->exitModalState(1);
}

OvMessageDialog::OvMessageDialog(const juce::String& title, const juce::String& text)
    : juce::DialogWindow(title, juce::Colour(kOvDialogWindowColour), true, true)
{
    content = new OvMessageComponent(text);
    OvSetUpDialog(*this, content);
}

OvMessageDialog::~OvMessageDialog() = default;

void OvMessageDialog::closeButtonPressed()
{
    exitModalState(0);
}

bool OvMessageDialog::keyPressed(const juce::KeyPress& key)
{
    // This compares the whole key press, so only Return without modifiers matches. Everything else
    // goes to the base class, which also deals with Escape.
    if (key == juce::KeyPress::returnKey)
    {
        exitModalState(1);
        return true;
    }
    return juce::DialogWindow::keyPressed(key);
}
