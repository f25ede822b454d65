#pragma once
// Host parameters: thin adapters of juce::AudioProcessorParameter onto the
// effect controller's descriptors. A parameter holds no value of its own; its
// descriptor is the only store, so the host, the editor, presets and the state
// blob all see one value.
//
// Threads: setValue takes the processor lock (in the VST3 build the host's
// changes arrive on the audio thread just before each block). getValue, the
// default and the texts read the descriptor's atomic value without the lock.

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <cstdint>

#include "fxlib/FxUIParam.h"

class OvProcessor;

class OvParameter : public juce::AudioProcessorParameter
{
public:
    OvParameter(int index, FxUIParam* desc, OvProcessor* owner);
    ~OvParameter() override = default;

    float getValue() const override;
    // Under the processor lock: the descriptor takes the value (clamped; a
    // value that is not finite is ignored and logged). The host is not told
    // of this parameter; when the value of "Enable" moves, the processor
    // tells it the new value of the twin parameter (Enable or Bypass).
    void setValue(float newValue) override;
    float getDefaultValue() const override;
    juce::String getName(int maximumStringLength) const override;
    juce::String getLabel() const override;
    int getNumSteps() const override;
    bool isDiscrete() const override;
    juce::String getText(float normalisedValue, int maximumStringLength) const override;
    float getValueForText(const juce::String& text) const override;
    bool isAutomatable() const override;

    FxUIParam* getDesc() const { return desc; }
    int getParamIndex() const { return index; }
    float convertToNormalised(float plain) const;
    // setValue (under the lock), then the host and the listeners are told.
    void setPlainValueNotifyingHost(float plain);
    // Directly, without the lock and without notification.
    void setPlainValue(float plain);
    float getPlainValue() const;
    bool affectsLatency() const;
    float getMinValue() const;
    float getMaxValue() const;
    // The value with its unit, as the editor shows it.
    juce::String getDisplayText(float normalisedValue) const;

protected:
    // The descriptor update of setValue, for subclasses that change the value
    // before it is set.
    void setDescriptorValue(float normalisedValue);

    int index;
    FxUIParam* desc;
    OvProcessor* owner;

private:
    // The normalised value a host last set (high 32 bits) and the plain value
    // it produced (low 32 bits). While the descriptor still holds that plain
    // value, getValue gives the host back exactly what it set, so a saved
    // state restores bit for bit. A NaN plain pattern marks it empty.
    std::atomic<uint64_t> lastSet{ 0x7fc00001u };
};

// The host's bypass switch over "Enable": bypass on is Enable off.
class OvBypassParameter : public OvParameter
{
public:
    OvBypassParameter(int index, FxUIParam* desc, OvProcessor* owner);

    // 1 exactly when Enable's normalised value is 0.
    float getValue() const override;
    // Enable := 1 when newValue is 0, else 0 (a NaN counts as not 0).
    void setValue(float newValue) override;
    // Enable's default, inverted: hosts see "not bypassed".
    float getDefaultValue() const override;
    juce::String getName(int maximumStringLength) const override;
    juce::String getText(float normalisedValue, int maximumStringLength) const override;
};
