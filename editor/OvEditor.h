#pragma once
// The framework's editor base. The product editor derives from it; the preset
// managers, the menu bar, the preferences and a few controls reach the product
// editor through its nine own virtual operations without knowing its class.
// Message thread only.

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

class OvEditText;
class OvProcessor;

// Gives no control the keyboard focus when the editor opens.
class OvKeyboardFocusTraverser : public juce::KeyboardFocusTraverser
{
public:
    juce::Component* getDefaultComponent(juce::Component* parentComponent) override;
};

class OvEditor : public juce::AudioProcessorEditor
{
public:
    static constexpr int kDefaultWidth = 670;
    static constexpr int kDefaultHeight = 512;

    explicit OvEditor(OvProcessor& processor);
    ~OvEditor() override;

    // Keyboard focus moves between the controls in their explicit order, and
    // no control takes it by default when the window gains it (the value
    // texts would otherwise swallow the host's key presses).
    std::unique_ptr<juce::ComponentTraverser> createKeyboardFocusTraverser() override;
    // Once in the host's window, keys typed over the editor reach the host
    // until a value text is being edited.
    void parentHierarchyChanged() override;

    // Sets parameter `index` to a plain value as a preset, a bank or an undo
    // copy holds it, and tells the host. No gesture, no edit report.
    virtual void setParameterFromPreset(int index, float plainValue);
    // Slider style of the knobs: 0 circular, 1 horizontal, 2 vertical,
    // 3 horizontal and vertical.
    virtual void setKnobDragMode(int mode);
    virtual void setShowValuePopups(bool show);
    // Process-wide desktop scale of percent / 100; the editor keeps its
    // unscaled size. A percentage beyond getLargestDrawnScale is drawn at
    // that (and logged): a hand-edited scale must not make a window too
    // large for JUCE's image or the X server, or for memory.
    virtual void setInterfaceScale(int percent);
    virtual void setMeterUpdateMsec(int msec);
    // All values of a preset or bank were pushed (firstBank: by the first bank
    // of the user-preset manager).
    virtual void presetLoaded(bool firstBank);
    virtual void resetPeaks(int id);
    // A click on the panel outside every control.
    virtual void backgroundClicked();
    // Reads the preferences file and applies drag mode, value popups,
    // interface scale, meter period and log level.
    virtual void applyPrefs();

    // The value text being edited: the one with the keyboard focus, or one
    // whose edit goes on while its window lost the keyboard for a moment.
    // Null for none.
    OvEditText* getEditedText() const;
    // Ends the edit of the value text being edited: commits it when asked
    // (the panel's click), otherwise drops what was typed; drops the
    // keyboard focus and hands the keys back to the host's window (unless a
    // menu is about to take them). Nothing but the hand-back when no value
    // text is being edited.
    void endTextEdit(bool commit, bool handKeysBack = true);
    // Every control below `root` except the value texts is kept from taking
    // the keyboard focus, by a click or otherwise (JUCE's components want it
    // by default, and a focused button would take the keys of the next edit).
    static void keepKeyboardOffControls(juce::Component& root);

    // Base size 670 x 512, and the component set to it.
    void setDefaultSize();
    // The component back to the base size, keeping its position.
    void restoreSize();
    OvProcessor* getProcessor() const { return processor; }
    // The processor's parameter at `index`, or null.
    juce::AudioProcessorParameter* getParameter(int index) const;
    // The largest scale the editor is drawn at, in percent: the largest
    // offered (getInterfaceScales), and beyond it as far as the window still
    // fits on the largest display, at most 1000.
    int getLargestDrawnScale() const;
    int getBaseWidth() const { return baseWidth; }
    int getBaseHeight() const { return baseHeight; }
    juce::TooltipWindow& getTooltipWindow() { return tooltipWindow.get(); }

protected:
    OvProcessor* processor;
    int baseWidth = 0;
    int baseHeight = 0;
    juce::SharedResourcePointer<juce::TooltipWindow> tooltipWindow;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(OvEditor)
};
