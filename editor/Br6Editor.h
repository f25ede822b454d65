#pragma once
// The plug-in's window: the 670 x 512 panel with its knobs, value texts,
// selectors, meters, response displays, the room pad and the menu bar. The
// editor owns every control and the user-preset manager with its preset bank.
//
// Edits made here go out through the processor's notifying operations (host
// told, undo recorded); every other change (host automation, presets, undo,
// the room pad) is picked up by polling all parameter values on the editor's
// timer, which also reads the output and envelope meters under the processor
// lock. Message thread only.

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include "editor/Br6TimeResp.h"
#include "editor/BrEqResp.h"
#include "editor/EdrComp.h"
#include "editor/OvEditText.h"
#include "editor/OvEditor.h"
#include "editor/OvImageControls.h"
#include "editor/OvImages.h"
#include "editor/OvMeters.h"
#include "editor/OvPluginMenuBar.h"
#include "editor/OvTextControls.h"
#include "editor/RvbCtlComp.h"
#include "plugin/OvPluginPresetMgr.h"
#include "plugin/OvPresetMgr.h"

class Br6Processor;

// One knob of the panel: its parameter and its rectangle (x, y, w, h); the
// value text sits under it at (x, y + 36, w, 14).
struct Br6KnobLayoutRow
{
    int param;
    int x;
    int y;
    int width;
    int height;
};

constexpr int kBr6NumKnobs = 23;
// Row order is the order of `knobs` and `knobTexts`, and the keyboard focus
// order of the value texts.
extern const Br6KnobLayoutRow Br6KnobLayout[kBr6NumKnobs];

class Br6Editor : public OvEditor,
                  public juce::Slider::Listener,
                  public juce::Timer,
                  public juce::Button::Listener,
                  public juce::ChangeListener,
                  public OvMeterSlider::Listener
{
public:
    explicit Br6Editor(Br6Processor& processor);
    ~Br6Editor() override;

    // juce::Component
    void paint(juce::Graphics& g) override;
    void resized() override;
    // Heard for every child too: a press anywhere but on the value text being
    // edited ends that edit (applied only by the panel's own press), and a
    // finished click hands the keys back to the host.
    void mouseDown(const juce::MouseEvent& e) override;
    void mouseUp(const juce::MouseEvent& e) override;

    // OvEditor
    // With the "LockMix" preference on, Wet Mix (23) and Output Gain (25)
    // are left as they are.
    void setParameterFromPreset(int index, float plainValue) override;
    void setKnobDragMode(int mode) override;
    void setMeterUpdateMsec(int msec) override;
    void resetPeaks(int id) override;
    // Commits the value text being edited and drops the focus.
    void backgroundClicked() override;

    // juce::Slider::Listener (the knobs)
    void sliderValueChanged(juce::Slider* slider) override;
    void sliderDragStarted(juce::Slider* slider) override;
    void sliderDragEnded(juce::Slider* slider) override;

    // juce::Timer: poll the parameters, read the meters.
    void timerCallback() override;

    // juce::Button::Listener (the select buttons, Env Enable, time scale)
    void buttonClicked(juce::Button* button) override;

    // juce::ChangeListener (the two selectors)
    void changeListenerCallback(juce::ChangeBroadcaster* source) override;

    // OvMeterSlider::Listener
    void meterSliderValueChanged(OvMeterSlider* slider) override;
    void meterSliderDragStarted(OvMeterSlider* slider) override;
    void meterSliderDragEnded(OvMeterSlider* slider) override;

    // Shows parameter `index` as it now stands: caches it, logs it, reports it
    // quietly to the edit interface and refreshes what depends on it.
    void parameterChanged(int index);
    // parameterChanged for every parameter whose value differs from the one
    // last shown.
    void pollParameters();
    // The value text of knob `row` from the knob's value.
    void updateKnobText(int row);
    // Output levels, peaks and envelope levels from the effect, under the
    // processor lock.
    void updateMeters();

    // The knob row of a parameter, or -1.
    static int findKnobIndex(int paramIndex);
    // Parameters the time response draws from.
    static bool isTimeRespParam(int paramIndex);

    // For tests and tools.
    Br6Processor* getProductProcessor() const { return productProcessor; }
    int getNumKnobs() const { return knobs.size(); }
    OvImageKnob* getKnob(int row) const { return knobs[row]; }
    OvEditText* getKnobText(int row) const { return knobTexts[row]; }
    OvMeterSlider* getMeterSlider() const { return meterSlider.get(); }
    OvImageButton& getEnvEnableButton() { return envEnableButton; }
    OvStaticTextPopupCtl& getReflTypePopup() { return reflTypePopup; }
    OvImageButton& getReflTypeSelectButton() { return reflTypeSelectButton; }
    OvStaticTextPopupCtl& getLateAlgPopup() { return lateAlgPopup; }
    OvImageButton& getLateAlgSelectButton() { return lateAlgSelectButton; }
    OvValidMeterVal& getOutputLevel(int ch) { return ch == 0 ? outputLevelL : outputLevelR; }
    OvPeakIndMeterVal& getOutputPeak(int ch) { return ch == 0 ? outputPeakL : outputPeakR; }
    OvValidMeterVal& getEnvInputLevel() { return envInputLevel; }
    OvValidMeterVal& getEnvGainLevel() { return envGainLevel; }
    OvPeakText& getPeakText(int ch) { return ch == 0 ? peakTextL : peakTextR; }
    OvMeterBar& getOutputMeter(int ch) { return ch == 0 ? outputMeterL : outputMeterR; }
    OvMeterBar& getEnvInputMeter() { return envInputMeter; }
    OvMeterBar& getEnvGainMeter() { return envGainMeter; }
    OvPeakResetCtl& getPeakResetCtl() { return peakResetCtl; }
    BrEqEarlyResp* getEarlyEqDisplay() const { return earlyEqDisplay.get(); }
    BrEqLateResp* getLateEqDisplay() const { return lateEqDisplay.get(); }
    OvImageButton& getTimeScaleButton() { return timeScaleButton; }
    OvImageStripComponent& getTimeScaleImage() { return timeScaleImage; }
    Br6TimeResp* getTimeResponse() const { return timeResponse.get(); }
    EdrComp* getEdrDisplay() const { return edrDisplay.get(); }
    RvbCtlComp* getXYControl() const { return xyControl.get(); }
    OvPresetMgr& getPresetBank() { return presetBank; }
    OvPluginPresetMgr& getPresetMgr() { return presetMgr; }
    OvPluginMenuBar& getMenuBar() { return menuBar; }
    OvBackgroundImageComponent& getBackground() { return background; }
    OvLookAndFeel& getKnobLookAndFeel() { return lookAndFeel; }
    OvBitmapFont& getBlueFont() { return blueFont; }
    OvBitmapFont& getBlueNegFont() { return blueNegFont; }
    OvBitmapFont& getRedFont() { return redFont; }
    // The normalised value last shown for parameter i (-1 before the first).
    float getCachedValue(int i) const { return (i >= 0 && i < paramCacheSize) ? paramCache[i] : -1.0f; }

protected:
    // Every repaint the editor asks for on its own (displays, meter bars, the
    // time-scale picture) goes through here.
    virtual void repaintControl(juce::Component& c);

private:
    // Adds a knob as a child and gives it its listener, form, strip and look.
    void addKnob(OvImageKnob* knob);
    // Repaints the meter bars whose values report a change.
    void repaintChangedMeters();
    // The time response's scale and the scale picture after the time-scale
    // button's state.
    void applyTimeScale(bool longScale);

    Br6Processor* productProcessor;
    OvImageStrip dialStrip;
    OvImageStrip selectButtonStrip;
    OvImageStrip enableButtonStrip;
    OvBitmapFont blueFont;
    OvBitmapFont blueNegFont;
    OvBitmapFont redFont;
    OvImageStrip meterSliderStrip;
    OvImageStrip timeFactorStrip;
    OvImageStrip timeScaleStrip;
    OvImageStripComponent timeScaleImage;
    juce::OwnedArray<OvImageKnob> knobs;
    juce::OwnedArray<OvEditText> knobTexts;
    std::unique_ptr<OvMeterSlider> meterSlider;
    OvImageButton envEnableButton;
    OvStaticTextPopupCtl reflTypePopup;
    OvImageButton reflTypeSelectButton;
    OvStaticTextPopupCtl lateAlgPopup;
    OvImageButton lateAlgSelectButton;
    OvValidMeterVal outputLevelL;
    OvValidMeterVal outputLevelR;
    OvPeakIndMeterVal outputPeakL;
    OvPeakIndMeterVal outputPeakR;
    OvValidMeterVal envInputLevel;
    OvValidMeterVal envGainLevel;
    OvPeakText peakTextL;
    OvPeakText peakTextR;
    OvMeterBar outputMeterL;
    OvMeterBar outputMeterR;
    OvMeterBar envInputMeter;
    OvMeterBar envGainMeter;
    OvPeakResetCtl peakResetCtl;
    std::unique_ptr<BrEqEarlyResp> earlyEqDisplay;
    std::unique_ptr<BrEqLateResp> lateEqDisplay;
    OvImageButton timeScaleButton;
    std::unique_ptr<Br6TimeResp> timeResponse;
    std::unique_ptr<EdrComp> edrDisplay;
    std::unique_ptr<RvbCtlComp> xyControl;
    float* paramCache = nullptr;
    int paramCacheSize = 0;
    OvPresetMgr presetBank;
    OvPluginPresetMgr presetMgr;
    OvPluginMenuBar menuBar;
    OvBackgroundImageComponent background;
    OvLookAndFeel lookAndFeel;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(Br6Editor)
};
