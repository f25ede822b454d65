#pragma once
// The room pad: one handle sets three reverb parameters at once. Left to right
// is the room size ("ReflSize" and "Late Size" moved together, their mean
// following the handle), top to bottom the decay ("Late Decay", long at the
// top). The pad draws only the handle; the panel shows through. It follows
// every other change by polling the three parameters every 20 ms.
// Message thread only.

#include <juce_gui_basics/juce_gui_basics.h>

#include "editor/OvImages.h"
#include "plugin/OvBRC.h"

class OvProcessor;

class RvbCtlComp : public juce::Component, public juce::Timer
{
public:
    static constexpr int kReflSizeParam = kBr6ReflSize;
    static constexpr int kLateDecayParam = kBr6LateDecay;
    static constexpr int kLateSizeParam = kBr6LateSize;
    static constexpr int kPollMsec = 20;

    // The processor outlives the pad.
    explicit RvbCtlComp(OvProcessor* processor);
    ~RvbCtlComp() override;

    // Handle position 0..1 (clamped); with notify the parameters follow.
    void setX(float x, bool notify);
    void setY(float y, bool notify);
    // Both, with notify.
    void setPosition(float x, float y);

    float getHandleX() const { return x; }
    float getHandleY() const { return y; }
    int getInsetX() const { return insetX; }
    int getInsetY() const { return insetY; }
    const OvImageStrip& getHandleStrip() const { return handle; }

    void mouseDown(const juce::MouseEvent& e) override;
    void mouseDrag(const juce::MouseEvent& e) override;
    void mouseUp(const juce::MouseEvent& e) override;
    void paint(juce::Graphics& g) override;
    void resized() override;
    // Follows the three parameters.
    void timerCallback() override;

private:
    // Handle position of a pointer, relative to the inset area.
    void moveToPointer(const juce::MouseEvent& e);

    OvProcessor* processor;
    OvImageStrip handle;
    float x = 0.0f;
    float y = 0.0f;
    int insetX = 7;
    int insetY = 7;
    float startSize = 0.0f;
    float startLateSize = 0.0f;

    JUCE_DECLARE_NON_COPYABLE(RvbCtlComp)
};
