/*
 * Draws the reverb's timing as filled shapes and lines over a time axis and an inverted level
 * axis. Each paint reads the parameters, turns mix gains into dB and maps seconds and dB to pixels
 * through the two ranges, so a resize or a new time scale shows at the next paint. Early
 * reflections come from the running effect, copied under the processor's lock. Later shapes lie
 * over earlier ones, with the dry line last.
 */
#include "editor/Br6TimeResp.h"

#include <cmath>

#include "plugin/OvBRC.h"
#include "plugin/OvProcessor.h"

namespace
{
const juce::Colour kGreen(0xff95ff9c);
const juce::Colour kBlue(0xff95cdff);
constexpr float kLineThickness = 1.5f;
} // namespace

Br6TimeResp::Br6TimeResp(OvProcessor* p) : processor(p)
{
    levelRange.init(-30.0f, 0.0f, 0);
    // Screen y grows downward, so the inversion puts 0 dB at the top and -30 dB at the bottom
    // edge.
    levelRange.setInverted(true);
    timeRange.init(0.0f, kShortScaleSec, 0);
}

Br6TimeResp::~Br6TimeResp() = default;

void Br6TimeResp::setLongTimeScale(bool on)
{
    timeRange.init(0.0f, on ? kLongScaleSec : kShortScaleSec, 0);
}

float Br6TimeResp::timeToX(float seconds) const
{
    return timeRange.toProportion(seconds) * (float)getWidth();
}

float Br6TimeResp::levelToY(float db) const
{
    return levelRange.toProportion(db) * (float)getHeight();
}

float Br6TimeResp::gainToDb(float gain)
{
    // The test keeps zero, negative and NaN gains away from the logarithm. A gain of 0.5 gives
    // about -6.02 dB.
    return gain > 0.0f ? 20.0f * std::log10(gain) : -96.0f;
}

void Br6TimeResp::paint(juce::Graphics& g)
{
    if (processor == nullptr)
        return;
    const float h = (float)getHeight();

    const bool envelopeOn = processor->getParamValue(kBr6EnvEnable) != 0.0f;
    const float wetDelay = processor->getParamValue(kBr6WetDelay) / 1000.0f;
    const float decay = processor->getParamValue(kBr6LateDecay);
    const float lateMix = processor->getParamValue(kBr6LateMix);
    const float wetMix = processor->getParamValue(kBr6WetMix);

    // Multiplied gains become added dB: a late mix and a wet mix of 0.5 each give about -12.04 dB.
    const float lateDb = gainToDb(lateMix) + gainToDb(wetMix);
    const float earlyDb = gainToDb(1.0f - lateMix) + gainToDb(wetMix);
    const float dryDb = gainToDb(1.0f - wetMix);

    // The late reverb rises 30 dB in 20 ms after the wet delay and falls back
    // 30 dB by the wet delay plus the decay time.
    const float xWet = timeToX(wetDelay);
    const float xPeak = xWet + timeToX(kLateRiseSec);
    const float xEnd = xWet + timeToX(decay);
    const float yLate = levelToY(lateDb);
    // The axis spans 30 dB, so a point 30 dB under the peak lies one full height lower. At height
    // 100 and -12 dB, the peak is at 40 and the base at 140, past the bottom edge.
    const float yBase = h + yLate;

    shape.clear();
    shape.startNewSubPath(xWet, yBase);
    shape.lineTo(xPeak, yLate);
    shape.lineTo(xEnd, yBase);
    shape.lineTo(xWet, yBase);
    g.setColour(kGreen.withAlpha(0.3f));
    g.fillPath(shape);

    if (envelopeOn)
    {
        const float attack = processor->getParamValue(kBr6EnvAttack) / 1000.0f;
        const float hold = processor->getParamValue(kBr6EnvHold) / 1000.0f;
        const float release = processor->getParamValue(kBr6EnvRelease) / 1000.0f;
        const float xA = timeToX(attack);
        const float xH = xA + timeToX(hold);
        const float xR = xH + timeToX(release);

        // The envelope joins the late shape in one path, so the blue fill
        // covers both.
        shape.startNewSubPath(0.0f, h);
        shape.lineTo(xA, 0.0f);
        shape.lineTo(xH, 0.0f);
        shape.lineTo(xR, h);
        g.setColour(kBlue.withAlpha(0.3f));
        g.fillPath(shape);

        g.setColour(kBlue);
        g.drawLine(0.0f, h, xA, 0.0f, kLineThickness);
        g.drawLine(xA, 0.0f, xH, 0.0f, kLineThickness);
        g.drawLine(xH, 0.0f, xR, h, kLineThickness);
    }
    else
    {
        g.setColour(kGreen);
        g.drawLine(xWet, yBase, xPeak, yLate, kLineThickness);
        g.drawLine(xPeak, yLate, xEnd, yBase, kLineThickness);
    }

    // Early reflections.
    float times[kMaxReflections];
    float gains[kMaxReflections];
    int n = 0;
    {
        // The lock covers just the copy into local arrays; drawing happens after its release. If
        // the effect is not an OvBRC, n stays 0 and no taps appear.
        const juce::ScopedLock sl(processor->GetLock());
        if (auto* ctl = dynamic_cast<OvBRC*>(processor->GetOvfx()))
            n = ctl->GetReflectionData(times, gains);
    }
    n = juce::jlimit(0, kMaxReflections, n);
    g.setColour(kGreen);
    for (int i = 0; i < n; ++i)
    {
        // Tap times count from the wet delay, not from time 0.
        const float x = xWet + timeToX(times[i]);
        // A tap of negative gain is as loud as its magnitude.
        const float y = levelToY(gainToDb(std::fabs(gains[i])) + earlyDb);
        // Taps at -30 dB or below have no height to show.
        if (y < h)
            g.drawLine(x, h, x, y, kLineThickness);
    }

    // The dry signal.
    const float xDry = juce::jmax(kMinDryX, timeToX(processor->getParamValue(kBr6DryDelay) / 1000.0f));
    const float yDry = levelToY(dryDb);
    g.setColour(juce::Colour(0xffffffffu));
    // A wet mix of 1 puts the dry level at -96 dB, so no line is drawn.
    if (yDry < h)
        g.drawLine(xDry, h, xDry, yDry, kLineThickness);
}
