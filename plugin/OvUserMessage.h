#pragma once
// Messages for the user about the files the plug-in keeps: a preset that
// could not be saved, a damaged presets file kept aside, an import that was
// not read whole. The editor shows each one in a modal message dialog of its
// own form (OvMessageDialog below) over its window; it is shown only in
// answer to something the user did, never while a file is locked.
//
// A hook, when set, takes the messages instead of the dialog: tests see them
// there while the real operations run. Message thread only.

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

class OvEditor;

struct OvUserMessage
{
    juce::String title;
    juce::String text;
};

using OvUserMessageHook = std::function<void(const OvUserMessage&)>;

// Installs (or, with an empty function, removes) the hook; returns the old one.
OvUserMessageHook OvSetUserMessageHook(OvUserMessageHook hook);

// Shows the message to the user of `editor` (modally, until OK), or hands it
// to the hook. Without a display only the caller's log line remains.
void OvTellUser(OvEditor* editor, const juce::String& title, const juce::String& text);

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
