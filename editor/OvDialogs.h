#pragma once
// The editor's small modal dialogs: Save As and Rename ask for a preset name,
// About shows the logo, the product and version line and the build date.
//
// They share one form (OvSetUpDialog): a juce::DialogWindow with only the close
// button, Escape allowed to close it, owned content sized to fit, centred,
// visible and always on top. The caller creates the dialog, runs
// juce::Component::runModalLoop, reads what it needs from the content and
// deletes the dialog. OK ends the loop with 1, Cancel or the close button with
// 0; callers act only on a result other than 0. Message thread only.

#include <juce_gui_basics/juce_gui_basics.h>

class OvProcessor;

// Colours of every dialog: the window and its contents.
constexpr juce::uint32 kOvDialogWindowColour = 0xfff0ffff;
constexpr juce::uint32 kOvDialogContentColour = 0xff323e44;

// Gives the dialog its owned content (resizing the window to fit), centres it
// with its own size, and makes it visible and always on top.
void OvSetUpDialog(juce::DialogWindow& dialog, juce::Component* content);

// The content of Save As and Rename: a label, the name field, Cancel and OK.
class SaveAsPresetComponent : public juce::Component,
                              public juce::TextEditor::Listener,
                              public juce::Button::Listener
{
public:
    static constexpr int kWidth = 408;
    static constexpr int kHeight = 104;

    // The field starts with initialName, all of it selected, so typing
    // replaces it.
    explicit SaveAsPresetComponent(const juce::String& initialName);
    ~SaveAsPresetComponent() override;

    void paint(juce::Graphics& g) override;
    void resized() override;

    // juce::TextEditor::Listener: Return acts as OK, Escape does nothing.
    void textEditorTextChanged(juce::TextEditor& editor) override;
    void textEditorReturnKeyPressed(juce::TextEditor& editor) override;
    void textEditorEscapeKeyPressed(juce::TextEditor& editor) override;
    void textEditorFocusLost(juce::TextEditor& editor) override;

    // juce::Button::Listener: Cancel ends the dialog with 0, OK with 1.
    void buttonClicked(juce::Button* button) override;
    void buttonStateChanged(juce::Button* button) override;

    // The text the field holds, as typed (empty included).
    juce::String getPresetName() const;

    juce::TextEditor& getNameField() { return *presetName; }
    juce::TextButton& getCancelButton() { return *cancelButton; }
    juce::TextButton& getOkButton() { return *okButton; }

private:
    void endDialog(int result);

    std::unique_ptr<juce::Label> nameLabel;
    std::unique_ptr<juce::TextEditor> presetName;
    std::unique_ptr<juce::TextButton> cancelButton;
    std::unique_ptr<juce::TextButton> okButton;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(SaveAsPresetComponent)
};

// "Save As": the name of a new user preset.
class SaveAsDialog : public juce::DialogWindow
{
public:
    explicit SaveAsDialog(const juce::String& initialName);
    ~SaveAsDialog() override;

    // Ends the modal loop with 0.
    void closeButtonPressed() override;

    SaveAsPresetComponent* content;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(SaveAsDialog)
};

// "Rename": a new name for a user preset of the preset manager window.
class RenameDialog : public juce::DialogWindow
{
public:
    explicit RenameDialog(const juce::String& initialName);
    ~RenameDialog() override;

    // Ends the modal loop with 0.
    void closeButtonPressed() override;

    SaveAsPresetComponent* content;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(RenameDialog)
};

// The About box's content: the logo, the product line, the build date, OK.
class AboutComponent : public juce::Component, public juce::Button::Listener
{
public:
    static constexpr int kWidth = 348;
    static constexpr int kHeight = 272;
    // The product's logo picture.
    static constexpr int kLogoWidth = 254;
    static constexpr int kLogoHeight = 114;

    explicit AboutComponent(OvProcessor* processor);
    ~AboutComponent() override;

    // A press on the background closes the box with 0.
    void mouseDown(const juce::MouseEvent& event) override;
    void paint(juce::Graphics& g) override;
    void resized() override;

    // OK closes the box with 1.
    void buttonClicked(juce::Button* button) override;
    void buttonStateChanged(juce::Button* button) override;

    juce::Label& getProductLabel() { return *product; }
    juce::Label& getBuildDateLabel() { return *buildDateLabel; }
    juce::TextButton& getOkButton() { return *okButton; }
    const juce::Image& getLogo() const { return logo; }

    // The logo as PNG bytes, drawn by the product once per process and kept
    // for the process's lifetime; decoded through JUCE's image cache.
    static const juce::MemoryBlock& GetLogoPng();
    // The logo decoded (juce::ImageCache::getFromMemory).
    static juce::Image GetLogoImage();

private:
    std::unique_ptr<juce::Label> product;
    std::unique_ptr<juce::Label> buildDateLabel;
    std::unique_ptr<juce::TextButton> okButton;
    juce::Image logo;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(AboutComponent)
};

// "About": Return or OK end it with 1, the close button or a click on the
// background with 0. Escape does not close it.
class AboutDialog : public juce::DialogWindow
{
public:
    explicit AboutDialog(OvProcessor* processor);
    ~AboutDialog() override;

    bool keyPressed(const juce::KeyPress& key) override;
    void closeButtonPressed() override;
    // Takes Escape off the close button again (the dialog form puts it
    // there): the About box closes on Return, OK, a click or the close
    // button, not on Escape.
    void resized() override;

    AboutComponent* content;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(AboutDialog)
};

// The message dialog: a title, a few lines of text (selectable, so a file
// name can be copied) and OK, in the form of the editor's other dialogs: close
// button only, Escape closes, owned content sized to fit, centred, always on
// top, run modally; OK or Return end it with 1, Escape or the close button
// with 0.

class OvMessageComponent : public juce::Component, public juce::Button::Listener
{
public:
    static constexpr int kWidth = 440;

    explicit OvMessageComponent(const juce::String& text);
    ~OvMessageComponent() override;

    void paint(juce::Graphics& g) override;
    void resized() override;
    void buttonClicked(juce::Button* button) override;

    juce::TextEditor& getTextField() { return *textField; }
    juce::TextButton& getOkButton() { return *okButton; }

private:
    std::unique_ptr<juce::TextEditor> textField;
    std::unique_ptr<juce::TextButton> okButton;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(OvMessageComponent)
};

class OvMessageDialog : public juce::DialogWindow
{
public:
    OvMessageDialog(const juce::String& title, const juce::String& text);
    ~OvMessageDialog() override;

    void closeButtonPressed() override;
    bool keyPressed(const juce::KeyPress& key) override;

    OvMessageComponent* content;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(OvMessageDialog)
};
