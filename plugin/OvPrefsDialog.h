#pragma once
// The modal preferences dialog: a property panel owned by the caller above an
// OK and a Cancel button. OK ends the modal loop with 1; Cancel, the close
// button and Escape with 0.

#include <juce_gui_basics/juce_gui_basics.h>

class OvPrefsComponent : public juce::Component, public juce::Button::Listener
{
public:
    // The panel is not owned; it must outlive this component.
    explicit OvPrefsComponent(juce::PropertyPanel* panel);
    ~OvPrefsComponent() override;

    void paint(juce::Graphics& g) override;
    void resized() override;
    void buttonClicked(juce::Button* button) override;

private:
    juce::TextButton* okButton = nullptr;
    juce::TextButton* cancelButton = nullptr;

    JUCE_DECLARE_NON_COPYABLE(OvPrefsComponent)
};

class OvPrefsDialog : public juce::DialogWindow
{
public:
    explicit OvPrefsDialog(juce::PropertyPanel* panel);
    void closeButtonPressed() override;

private:
    JUCE_DECLARE_NON_COPYABLE(OvPrefsDialog)
};
