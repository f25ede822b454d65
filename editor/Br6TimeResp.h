#pragma once
// A schematic of the reverb in time: the dry signal (white line), the early
// reflections (green lines at their delays and levels), the late reverb's
// rise and decay (a filled green triangle) and, with the envelope on, its
// attack, hold and release (blue). 0 to 0.25 s across, or 0 to 2.5 s with the
// long time scale; -30 to 0 dB up. Everything is read from the current values
// on every paint. Message thread only.

#include <juce_gui_basics/juce_gui_basics.h>

#include "editor/OvValueRange.h"

class OvProcessor;

class Br6TimeResp : public juce::Component
{
public:
    static constexpr float kShortScaleSec = 0.25f;
    static constexpr float kLongScaleSec = 2.5f;
    // The late reverb reaches its level this long after the wet delay.
    static constexpr float kLateRiseSec = 0.02f;
    // A dry delay of 0 still shows its line this far from the left edge.
    static constexpr float kMinDryX = 0.75f;
    static constexpr int kMaxReflections = 128;

    explicit Br6TimeResp(OvProcessor* processor);
    ~Br6TimeResp() override;

    void paint(juce::Graphics& g) override;

    // 0 to 2.5 s when on, 0 to 0.25 s when off. The caller repaints.
    void setLongTimeScale(bool on);
    bool isLongTimeScale() const { return timeRange.max == kLongScaleSec; }

    // The axis mappings at the component's present size.
    float timeToX(float seconds) const;
    float levelToY(float db) const;
    // 20 log10 g for g > 0, else -96.
    static float gainToDb(float gain);

    const OvValueRange& getTimeRange() const { return timeRange; }
    const OvValueRange& getLevelRange() const { return levelRange; }

private:
    OvProcessor* processor;
    OvValueRange levelRange;
    OvValueRange timeRange;
    // The shapes' path, kept between paints so that its storage is reused.
    juce::Path shape;

    JUCE_DECLARE_NON_COPYABLE(Br6TimeResp)
};
