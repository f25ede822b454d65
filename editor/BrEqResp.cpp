/*
 * Plots a frequency response with a translucent fill and lets the user drag three handles that
 * edit five parameters. Paint rebuilds the frequency grid if the sample rate changed, asks the
 * subclass to fill the response, draws curve and fill, then places the handles from the
 * parameters. The mouse methods hit-test the positions left by the last placement and write new
 * values to the processor, and the repaint closes the loop. Subclasses supply the value axis, the
 * parameter order and the response.
 */
#include "editor/BrEqResp.h"

#include <cmath>
#include <cstring>

#include "fxlib/EqObj.h"
#include "fxlib/Fx.h"
#include "plugin/OvBRC.h"
#include "plugin/OvFileLocations.h"
#include "plugin/OvProcessor.h"

namespace
{
const juce::Colour kCurveColour(0xff95ff9c);
const char* const kHandleFiles[3] = { "Orvant_displayhandle_05.png", "Orvant_displayhandle_06.png",
                                      "Orvant_displayhandle_07.png" };

// Nearest integer, halves away from zero; non-finite and huge values are
// pinned far outside any component so that they stay harmless.
int Nearest(double v)
{
    // Written as a negated comparison so that NaN, which fails every ordered comparison, also
    // takes this branch.
    if (!(v > -1.0e6))
        return -1000000;
    if (v > 1.0e6)
        return 1000000;
    return (int)std::lround(v);
}

// A proportion made safe for pixel arithmetic: a level the axis cannot show
// (0 on a logarithmic axis, a NaN) lies well below the plot.
float SafeProportion(float p)
{
    // With a 64-pixel plot the limits keep offsets within 1024 pixels, so the later conversion to
    // int stays in range.
    if (!(p > -16.0f))
        return -16.0f;
    return p > 16.0f ? 16.0f : p;
}
} // namespace

BrEqResp::BrEqResp(OvProcessor* p) : processor(p)
{
    yRange.init(0.0f, 1.0f, 0);
    xRange.init(20.0f, 20000.0f, 1);
    initFrequencies();
    for (int i = 0; i < 3; ++i)
    {
        handleX[i] = 0;
        handleY[i] = 0;
        handleStrips[i].loadAutoLayout(GetGuiFile(kHandleFiles[i]));
    }
    fillImage = juce::Image(juce::Image::ARGB, kPlotWidth, kPlotHeight, true, juce::SoftwareImageType());
}

BrEqResp::~BrEqResp()
{
    FxFree(freqGrid);
    freqGrid = nullptr;
    FxFree(response);
    response = nullptr;
    stopTimer();
}

// Called by the constructor and again by paint when the rate changes, so it releases the old
// arrays before allocating new ones. Either allocation may fail, which leaves a null pointer that
// updateResponse and paint test for.
void BrEqResp::initFrequencies()
{
    gridSampleRate = processor != nullptr ? (float)processor->getSampleRate() : 0.0f;
    startFreq = 20.0f;
    endFreq = 20000.0f;
    numPoints = 96;

    FxFree(freqGrid);
    freqGrid = static_cast<std::complex<float>*>(FxAllocZero(sizeof(std::complex<float>) * (size_t)numPoints));
    if (freqGrid != nullptr)
        EqObjFreqGrid(freqGrid, gridSampleRate, startFreq, endFreq, (uint64_t)numPoints);

    FxFree(response);
    response = static_cast<float*>(FxAlloc(sizeof(float) * (size_t)numPoints));
    if (response != nullptr)
        for (int i = 0; i < numPoints; ++i)
            response[i] = 1.0f;
}

bool BrEqResp::usesParam(int index) const
{
    for (int i : paramIndex)
        if (i == index)
            return true;
    return false;
}

int BrEqResp::getNumDrawnPoints() const
{
    if (!(gridSampleRate > 0.0f))
        return 0;
    // The points are spaced evenly in log frequency, 96 over the three decades. At 32 kHz, Nyquist
    // is 16 kHz and the result is 96 x ln 800 / ln 1000, about 92.9, so 93 points. At 44.1 kHz it
    // is about 97.4, cut to 96.
    const double n = 96.0 * std::log(0.5 * (double)gridSampleRate / 20.0) / std::log(20000.0 / 20.0);
    const int count = Nearest(n);
    return count > numPoints ? numPoints : (count < 0 ? 0 : count);
}

// Relies on the fixed order of paramIndex: low frequency, low value, middle value, high frequency,
// high value. Heights use the parameter's normalised value while mouseDrag goes through yRange, so
// a parameter's range must match yRange for a handle to stay under the pointer.
void BrEqResp::updateHandlePositions()
{
    if (processor == nullptr)
        return;
    for (int j = 0; j < 3; ++j)
    {
        float u, v;
        if (j == 0)
        {
            u = xRange.toProportion(processor->getParamValue(paramIndex[0]));
            v = processor->getParamNormalised(paramIndex[1]);
        }
        else if (j == 1)
        {
            // On the logarithmic axis 640 Hz lies at about 0.502, which gives x = 10 + 48 = 58.
            u = xRange.toProportion(kMidHandleFreq);
            v = processor->getParamNormalised(paramIndex[2]);
        }
        else
        {
            u = xRange.toProportion(processor->getParamValue(paramIndex[3]));
            v = processor->getParamNormalised(paramIndex[4]);
        }
        handleX[j] = kPlotX + Nearest(kPlotWidth * (double)u);
        handleY[j] = kPlotY + Nearest(kPlotHeight * (1.0 - (double)v));
    }
}

void BrEqResp::paint(juce::Graphics& g)
{
    if (processor == nullptr)
        return;
    // Must come before updateResponse, because the grid points and the count of drawn points both
    // depend on the rate.
    if ((float)processor->getSampleRate() != gridSampleRate)
        initFrequencies();
    updateResponse();

    g.setColour(kCurveColour);
    const int n = response != nullptr ? getNumDrawnPoints() : 0;

    // The curve, one pixel right of the fill's columns.
    if (n > 0)
    {
        curve.clear();
        for (int i = 0; i < n; ++i)
        {
            const float p = SafeProportion(yRange.toProportion(response[i]));
            const float x = (float)(kPlotX + 1 + i);
            const float y = (float)kPlotY + (float)kPlotHeight * (1.0f - p);
            if (i == 0)
                curve.startNewSubPath(x, y);
            else
                curve.lineTo(x, y);
        }
        g.strokePath(curve, juce::PathStrokeType(2.0f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));

        // The fill: one column per point, from the curve's level down.
        {
            // The block ends before drawImageAt, so the pixel access is released before the image
            // is drawn. Clearing first removes the columns of the previous curve.
            juce::Image::BitmapData data(fillImage, juce::Image::BitmapData::readWrite);
            for (int y = 0; y < kPlotHeight; ++y)
                std::memset(data.getLinePointer(y), 0, (size_t)(kPlotWidth * data.pixelStride));
            for (int i = 0; i < n && i < kPlotWidth; ++i)
            {
                // A proportion of 0.5 gives 32 pixels, rows 32 to 63. A negative one starts below
                // the last row and draws nothing; one above 1 is held to the full column by jmax.
                const int o = (int)((float)kPlotHeight * SafeProportion(yRange.toProportion(response[i])));
                for (int y = juce::jmax(0, kPlotHeight - o); y < kPlotHeight; ++y)
                    data.setPixelColour(i, y, kCurveColour);
            }
        }
        g.setOpacity(0.3f);
        g.drawImageAt(fillImage, kPlotX, kPlotY);
        // Full opacity is restored so that the handles are not drawn at 0.3.
        g.setOpacity(1.0f);
    }

    updateHandlePositions();
    for (int j = 0; j < 3; ++j)
    {
        const OvImageStrip& s = handleStrips[j];
        const int w = s.getFrameWidth();
        const int h = s.getFrameHeight();
        s.drawFrame(g, 0, handleX[j] - w / 2, handleY[j] - h / 2, w, h);
    }
}

void BrEqResp::mouseDown(const juce::MouseEvent& event)
{
    const int x = event.x;
    const int y = event.y;
    int hit = -1;
    // The lowest index wins where handles overlap. The square is half open: a handle at x = 58
    // takes 50 to 65.
    for (int j = 0; j < 3 && hit < 0; ++j)
        if (handleX[j] - kHandleHitHalf <= x && x < handleX[j] + kHandleHitHalf && handleY[j] - kHandleHitHalf <= y
            && y < handleY[j] + kHandleHitHalf)
            hit = j;
    if (hit < 0 || processor == nullptr)
        return;

    dragging = true;
    dragHandle = hit;
    if (hit == 0)
    {
        // The parameters a handle will change are listed before BeginParamEdit opens the edit;
        // mouseUp ends it.
        processor->AddEditParam(paramIndex[0]);
        processor->AddEditParam(paramIndex[1]);
    }
    else if (hit == 1)
        processor->AddEditParam(paramIndex[2]);
    else
    {
        processor->AddEditParam(paramIndex[3]);
        processor->AddEditParam(paramIndex[4]);
    }
    processor->BeginParamEdit();
    // Keeping the grab offset stops the handle from jumping to the pointer. Grabbed at 61 with its
    // centre at 58, it stores -3, so a pointer at 71 asks for 68.
    dragOffsetX = handleX[hit] - x;
    dragOffsetY = handleY[hit] - y;
}

void BrEqResp::mouseDrag(const juce::MouseEvent& event)
{
    if (!dragging || processor == nullptr)
        return;
    // The inverse of the placement in updateHandlePositions, so a change to the plot origin or
    // size must reach both.
    const float f = xRange.fromProportion((float)(event.x + dragOffsetX - kPlotX) / (float)kPlotWidth);
    const float v = yRange.fromProportion(1.0f - (float)(event.y + dragOffsetY - kPlotY) / (float)kPlotHeight);
    if (dragHandle == 0)
    {
        processor->setParamValueNotifyingHost(paramIndex[0], f);
        processor->setParamValueNotifyingHost(paramIndex[1], v);
    }
    else if (dragHandle == 1)
        processor->setParamValueNotifyingHost(paramIndex[2], v);
    else
    {
        processor->setParamValueNotifyingHost(paramIndex[3], f);
        processor->setParamValueNotifyingHost(paramIndex[4], v);
    }
    repaint();
}

void BrEqResp::mouseUp(const juce::MouseEvent&)
{
    dragging = false;
    if (processor != nullptr)
        processor->EndParamEdit();
}

// ---------------------------------------------------------------------------

BrEqEarlyResp::BrEqEarlyResp(OvProcessor* p) : BrEqResp(p)
{
    yRange.init(-24.0f, 0.0f, 0);
    // The base class reads these by position, so the order is part of the contract between the
    // classes.
    const int indices[5] = { kBr6EDampLoFreq, kBr6EDampLoGain, kBr6EDampMidGain, kBr6EDampHiFreq, kBr6EDampHiGain };
    for (int i = 0; i < 5; ++i)
        paramIndex[i] = indices[i];
}

void BrEqEarlyResp::updateResponse()
{
    if (processor == nullptr || response == nullptr || freqGrid == nullptr)
        return;
    // Holds the lock while the effect is looked up and computes. If it is not an OvBRC, the
    // response keeps its earlier values.
    const juce::ScopedLock sl(processor->GetLock());
    if (auto* ctl = dynamic_cast<OvBRC*>(processor->GetOvfx()))
        ctl->GetEarlyEqResponse(response, freqGrid, numPoints);
}

BrEqLateResp::BrEqLateResp(OvProcessor* p) : BrEqResp(p)
{
    // The axis is logarithmic, so a scale of 1 falls midway between 0.25 and 4.
    yRange.init(0.25f, 4.0f, 1);
    const int indices[5] = { kBr6LDampLoFreq, kBr6LDampLoScale, kBr6LDampMidScale, kBr6LDampHiFreq,
                             kBr6LDampHiScale };
    for (int i = 0; i < 5; ++i)
        paramIndex[i] = indices[i];
}

void BrEqLateResp::updateResponse()
{
    if (processor == nullptr || response == nullptr || freqGrid == nullptr)
        return;
    const juce::ScopedLock sl(processor->GetLock());
    if (auto* ctl = dynamic_cast<OvBRC*>(processor->GetOvfx()))
        ctl->GetLateDampResponse(response, freqGrid, numPoints);
}
