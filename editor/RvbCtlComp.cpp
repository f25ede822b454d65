/*
 * Links a two-dimensional handle with the reverb parameters in both directions. Pointer events go
 * through moveToPointer to setX and setY, which move the handle and write the parameters; the
 * timer reads the parameters back and moves the handle when they differ. mouseDown must store the
 * two start sizes before the first move, since setX computes each new pair from them and not from
 * the previous step.
 */
#include "editor/RvbCtlComp.h"

#include "plugin/OvFileLocations.h"
#include "plugin/OvProcessor.h"

namespace
{
float Clamp01(float v)
{
    return juce::jlimit(0.0f, 1.0f, v);
}

// Clamps v to 0..1 and returns what did not fit (positive above, negative below).
float ClampWithCarry(float& v)
{
    // 1.2 becomes 1 with carry 0.2, and -0.1 becomes 0 with carry -0.1.
    float carry = 0.0f;
    if (v > 1.0f)
    {
        carry = v - 1.0f;
        v = 1.0f;
    }
    else if (v < 0.0f)
    {
        carry = v;
        v = 0.0f;
    }
    return carry;
}
} // namespace

RvbCtlComp::RvbCtlComp(OvProcessor* processor_) : processor(processor_)
{
    handle.loadWithLayout(GetGuiFile("Orvant_STANDARDS_displayhandle_red.png"), 1, 2);
    x = y = 0.0f;
    insetX = insetY = 7;
    startSize = startLateSize = 0.0f;
    // Show the current parameters from the start.
    timerCallback();
    startTimer(kPollMsec);
}

RvbCtlComp::~RvbCtlComp()
{
    stopTimer();
}

void RvbCtlComp::timerCallback()
{
    if (processor == nullptr)
        return;
    // Sizes of 0.2 and 0.6 put the handle at 0.4.
    const float nx =
        Clamp01((processor->getParamNormalised(kReflSizeParam) + processor->getParamNormalised(kLateSizeParam)) * 0.5f);
    // The timer fires 50 times a second, so an unchanged position must not cause a repaint.
    if (nx != x)
    {
        x = nx;
        repaint();
    }
    const float ny = Clamp01(1.0f - processor->getParamNormalised(kLateDecayParam));
    if (ny != y)
    {
        y = ny;
        repaint();
    }
}

void RvbCtlComp::setX(float newX, bool notify)
{
    const float v = Clamp01(newX);
    if (v == x)
        return;
    x = v;
    if (notify && processor != nullptr)
    {
        // Both sizes move by the same amount from where they were at the press;
        // what one cannot take, the other takes, so their mean stays v.
        const float delta = v - (startSize + startLateSize) / 2.0f;
        // From sizes 0.8 and 0.4, v = 0.9 gives delta 0.3: s would be 1.1, stays at 1 and passes
        // 0.1 on, and l becomes 0.8, so the mean is 0.9. With the start sizes swapped, l overflows
        // instead and its carry goes back to s.
        float s = startSize + delta;
        const float carryS = ClampWithCarry(s);
        float l = startLateSize + delta + carryS;
        const float carryL = ClampWithCarry(l);
        processor->setParamNormalisedNotifyingHost(kReflSizeParam, Clamp01(s + carryL));
        processor->setParamNormalisedNotifyingHost(kLateSizeParam, Clamp01(l));
    }
    repaint();
}

void RvbCtlComp::setY(float newY, bool notify)
{
    const float v = Clamp01(newY);
    if (v == y)
        return;
    y = v;
    if (notify && processor != nullptr)
        processor->setParamNormalisedNotifyingHost(kLateDecayParam, 1.0f - v);
    repaint();
}

void RvbCtlComp::setPosition(float newX, float newY)
{
    setX(newX, true);
    setY(newY, true);
}

void RvbCtlComp::moveToPointer(const juce::MouseEvent& e)
{
    // A pad 114 wide has a span of 100 between its insets of 7, so a pointer at 32 gives 0.25.
    // Positions outside the span are clamped by setX and setY.
    const float spanX = static_cast<float>(getWidth() - 2 * insetX);
    const float spanY = static_cast<float>(getHeight() - 2 * insetY);
    // A pad no larger than its insets has no range: the pointer maps to its edges.
    const float px = spanX > 0.0f ? (e.position.x - static_cast<float>(insetX)) / spanX
                                  : (e.position.x < static_cast<float>(insetX) ? 0.0f : 1.0f);
    const float py = spanY > 0.0f ? (e.position.y - static_cast<float>(insetY)) / spanY
                                  : (e.position.y < static_cast<float>(insetY) ? 0.0f : 1.0f);
    setX(px, true);
    setY(py, true);
}

void RvbCtlComp::mouseDown(const juce::MouseEvent& e)
{
    if (processor == nullptr)
        return;
    processor->AddEditParam(kReflSizeParam);
    processor->AddEditParam(kLateSizeParam);
    processor->BeginParamEdit();
    // Read before moveToPointer, because the press itself already moves the handle.
    startSize = processor->getParamNormalised(kReflSizeParam);
    startLateSize = processor->getParamNormalised(kLateSizeParam);
    moveToPointer(e);
}

void RvbCtlComp::mouseDrag(const juce::MouseEvent& e)
{
    if (processor == nullptr)
        return;
    moveToPointer(e);
}

void RvbCtlComp::mouseUp(const juce::MouseEvent&)
{
    if (processor != nullptr)
        processor->EndParamEdit();
}

void RvbCtlComp::paint(juce::Graphics& g)
{
    const int fw = handle.getFrameWidth();
    const int fh = handle.getFrameHeight();
    // Centres the frame on the handle's position, the inverse of the mapping in moveToPointer; at
    // the edges it reaches into the inset.
    const int hx = insetX + static_cast<int>(static_cast<float>(getWidth() - 2 * insetX) * x) - fw / 2;
    const int hy = insetY + static_cast<int>(static_cast<float>(getHeight() - 2 * insetY) * y) - fh / 2;
    handle.drawFrame(g, 0, hx, hy, fw, fh);
}

void RvbCtlComp::resized() {}
