#pragma once
// The two damping displays: the frequency response of the early damping
// shelves (BrEqEarlyResp, parameters 3 to 7) and of the late reverb's damping
// scales (BrEqLateResp, parameters 11 to 15), drawn as a curve over 20 Hz to
// 20 kHz with three draggable handles (low corner, middle gain, high corner).
// The base class holds the frequency grid, the axes, the handles and the mouse
// handling; a subclass computes the response. Message thread only.

#include <juce_gui_basics/juce_gui_basics.h>

#include <complex>

#include "editor/OvImages.h"
#include "editor/OvValueRange.h"

class OvProcessor;

class BrEqResp : public juce::Component, public juce::Timer
{
public:
    // Plot area inside the component.
    static constexpr int kPlotX = 10;
    static constexpr int kPlotY = 10;
    static constexpr int kPlotWidth = 96;
    static constexpr int kPlotHeight = 64;
    // Half size of a handle's hit square.
    static constexpr int kHandleHitHalf = 8;
    // The middle handle sits at this frequency and never moves sideways.
    static constexpr float kMidHandleFreq = 640.0f;

    explicit BrEqResp(OvProcessor* processor);
    ~BrEqResp() override;

    void mouseDown(const juce::MouseEvent& event) override;
    void mouseDrag(const juce::MouseEvent& event) override;
    void mouseUp(const juce::MouseEvent& event) override;
    void paint(juce::Graphics& g) override;
    void timerCallback() override {}

    // Recomputes `response` from the current settings (under the processor lock).
    virtual void updateResponse() = 0;

    // Rebuilds the grid (and a flat response) for the processor's sample rate.
    void initFrequencies();
    // True for the five parameters the display shows.
    bool usesParam(int index) const;

    // Number of grid points below the Nyquist frequency of the grid's rate
    // (0 while the rate is unknown).
    int getNumDrawnPoints() const;

    // Read-outs for the editor's tests and tools.
    const float* getResponse() const { return response; }
    int getNumPoints() const { return numPoints; }
    float getGridSampleRate() const { return gridSampleRate; }
    int getHandleX(int j) const { return handleX[j]; }
    int getHandleY(int j) const { return handleY[j]; }
    bool isDragging() const { return dragging; }
    int getDragHandle() const { return dragHandle; }
    const OvValueRange& getXRange() const { return xRange; }
    const OvValueRange& getYRange() const { return yRange; }
    const int* getParamIndices() const { return paramIndex; }

    // Handle centres from the parameter values, as paint places them.
    void updateHandlePositions();

protected:
    int paramIndex[5] = { 0, 0, 0, 0, 0 };
    OvProcessor* processor;
    float* response = nullptr;
    float gridSampleRate = 0.0f;
    float startFreq = 20.0f;
    float endFreq = 20000.0f;
    int numPoints = 96;
    std::complex<float>* freqGrid = nullptr;
    int dragOffsetX = 0;
    int dragOffsetY = 0;
    bool dragging = false;
    int dragHandle = 0;
    OvImageStrip handleStrips[3];
    int handleX[3] = { 0, 0, 0 };
    int handleY[3] = { 0, 0, 0 };
    OvValueRange yRange;
    OvValueRange xRange;

private:
    // The fill under the curve, drawn here and laid over the plot translucently;
    // made once and cleared on every paint.
    juce::Image fillImage;
    juce::Path curve;

    JUCE_DECLARE_NON_COPYABLE(BrEqResp)
};

// The early damping shelves: level in dB, -24 to 0 dB on the value axis.
class BrEqEarlyResp : public BrEqResp
{
public:
    explicit BrEqEarlyResp(OvProcessor* processor);
    void updateResponse() override;
};

// The late damping scales: linear magnitude, 0.25 to 4 (logarithmic).
class BrEqLateResp : public BrEqResp
{
public:
    explicit BrEqLateResp(OvProcessor* processor);
    void updateResponse() override;
};
