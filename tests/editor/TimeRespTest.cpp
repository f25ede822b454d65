// The time response: axes, the late shape, reflections, the envelope and the dry line.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>

#include "editor/Br6TimeResp.h"
#include "reverb/BrDisplay.h"
#include "tests/editor/EditorTestUtil.h"
#include "tests/plugin/PluginTestUtil.h"

namespace
{
bool IsWhite(juce::Colour c)
{
    return c.getAlpha() > 200 && c.getRed() > 240 && c.getGreen() > 240 && c.getBlue() > 240;
}

// A mostly opaque pixel of the reflections' green (the late and envelope fills
// are translucent: two layers of 0.3 stay below this alpha).
bool IsOpaqueGreen(juce::Colour c)
{
    return c.getAlpha() >= 180 && c.getGreen() > 235 && std::abs(c.getRed() - 0x95) < 24
           && std::abs(c.getBlue() - 0x9c) < 24;
}

// Columns holding an opaque green pixel in the rows above the bottom.
std::vector<int> GreenColumns(const juce::Image& img)
{
    std::vector<int> cols;
    for (int x = 0; x < img.getWidth(); ++x)
        for (int y = 0; y < img.getHeight() - 1; ++y)
            if (IsOpaqueGreen(img.getPixelAt(x, y)))
            {
                cols.push_back(x);
                break;
            }
    return cols;
}

class TimeResp : public brtest::ProcessorFixture
{
protected:
    void SetUp() override
    {
        p = brtest::MakeProcessor();
        ASSERT_NE(p, nullptr);
        ASSERT_TRUE(brtest::Prepare(*p, 48000.0, 512));
        d = std::make_unique<Br6TimeResp>(p.get());
        d->setSize(310, 64);
        // A plain starting point: no envelope, pattern 0 at size 1, mixes in the middle.
        p->setParamValue(kBr6EnvEnable, 0.0f);
        p->setParamValue(kBr6ReflType, 0.0f);
        p->setParamValue(kBr6ReflSize, 1.0f);
        p->setParamValue(kBr6DryDelay, 0.0f);
        p->setParamValue(kBr6WetDelay, 0.0f);
        p->setParamValue(kBr6WetMix, 0.5f);
        p->setParamValue(kBr6LateMix, 0.5f);
        p->setParamValue(kBr6LateDecay, 1.0f);
    }
    std::unique_ptr<Br6Processor> p;
    std::unique_ptr<Br6TimeResp> d;
};
} // namespace

TEST_F(TimeResp, AxesAndLongTimeScale)
{
    EXPECT_FLOAT_EQ(d->timeToX(0.1f), 124.0f);
    EXPECT_FLOAT_EQ(d->timeToX(0.25f), 310.0f);
    EXPECT_FLOAT_EQ(d->timeToX(2.5f), 3100.0f);
    EXPECT_FLOAT_EQ(d->levelToY(0.0f), 0.0f);
    EXPECT_FLOAT_EQ(d->levelToY(-30.0f), 64.0f);
    EXPECT_FLOAT_EQ(d->levelToY(-15.0f), 32.0f);
    EXPECT_GT(d->levelToY(-96.0f), 64.0f);
    EXPECT_FALSE(d->isLongTimeScale());
    d->setLongTimeScale(true);
    EXPECT_TRUE(d->isLongTimeScale());
    EXPECT_FLOAT_EQ(d->timeToX(2.5f), 310.0f);
    EXPECT_FALSE(d->getTimeRange().inverted);
    d->setLongTimeScale(false);
    EXPECT_FLOAT_EQ(d->timeToX(0.25f), 310.0f);

    EXPECT_FLOAT_EQ(Br6TimeResp::gainToDb(1.0f), 0.0f);
    EXPECT_NEAR(Br6TimeResp::gainToDb(0.5f), -6.0206f, 1e-4f);
    EXPECT_FLOAT_EQ(Br6TimeResp::gainToDb(0.0f), -96.0f);
    EXPECT_FLOAT_EQ(Br6TimeResp::gainToDb(-0.5f), -96.0f);
}

TEST_F(TimeResp, DryLineFollowsTheWetMix)
{
    p->setParamValue(kBr6WetDelay, 50.0f); // keeps the wet shapes off the left edge
    p->setParamValue(kBr6WetMix, 0.0f);
    juce::Image img = brtest::Snapshot(*d);
    // A zero dry delay is drawn at x 0.75, over the full height.
    EXPECT_TRUE(IsWhite(img.getPixelAt(0, 2)));
    EXPECT_TRUE(IsWhite(img.getPixelAt(0, 62)));
    // No wet level: the late shape and the reflections lie below the component.
    EXPECT_TRUE(GreenColumns(img).empty());
    for (int x = 10; x < 310; x += 5)
        ASSERT_EQ(img.getPixelAt(x, 40).getAlpha(), 0) << x;

    p->setParamValue(kBr6WetMix, 1.0f);
    img = brtest::Snapshot(*d);
    EXPECT_EQ(img.getPixelAt(0, 32).getAlpha(), 0);

    // Half wet: -6 dB, the line starts 6/30 of the height down.
    p->setParamValue(kBr6WetMix, 0.5f);
    p->setParamValue(kBr6DryDelay, 100.0f);
    img = brtest::Snapshot(*d);
    EXPECT_TRUE(IsWhite(img.getPixelAt(124, 30)));
    EXPECT_FALSE(IsWhite(img.getPixelAt(124, 9)));
    EXPECT_FALSE(IsWhite(img.getPixelAt(0, 30)));
}

TEST_F(TimeResp, LateMixMovesLevelsBetweenLateAndEarly)
{
    p->setParamValue(kBr6EnvEnable, 1.0f); // blue outlines, so opaque green means reflections
    p->setParamValue(kBr6EnvAttack, 1.0f);
    p->setParamValue(kBr6EnvHold, 0.0f);
    p->setParamValue(kBr6EnvRelease, 1.0f);
    p->setParamValue(kBr6WetMix, 1.0f);
    p->setParamValue(kBr6LateMix, 0.0f);
    juce::Image img = brtest::Snapshot(*d);
    EXPECT_FALSE(GreenColumns(img).empty());
    // No late level: nothing of the late shape above the bottom.
    EXPECT_EQ(img.getPixelAt(200, 20).getAlpha(), 0);

    p->setParamValue(kBr6LateMix, 1.0f);
    img = brtest::Snapshot(*d);
    EXPECT_TRUE(GreenColumns(img).empty());
    EXPECT_GT(img.getPixelAt(20, 20).getAlpha(), 0); // the late shape near its peak
}

TEST_F(TimeResp, WetDelayShiftsLateShapeAndReflections)
{
    p->setParamValue(kBr6EnvEnable, 1.0f);
    p->setParamValue(kBr6EnvAttack, 1.0f);
    p->setParamValue(kBr6EnvHold, 0.0f);
    p->setParamValue(kBr6EnvRelease, 1.0f);
    p->setParamValue(kBr6LateMix, 0.0f);
    p->setParamValue(kBr6WetMix, 1.0f);
    const std::vector<int> base = GreenColumns(brtest::Snapshot(*d));
    ASSERT_FALSE(base.empty());
    p->setParamValue(kBr6WetDelay, 100.0f);
    const std::vector<int> moved = GreenColumns(brtest::Snapshot(*d));
    ASSERT_FALSE(moved.empty());
    EXPECT_NEAR(moved.front() - base.front(), 124, 1);

    // The late shape: starts at 124 with the delay.
    p->setParamValue(kBr6LateMix, 0.5f);
    p->setParamValue(kBr6ReflType, 12.0f);
    const juce::Image img = brtest::Snapshot(*d);
    EXPECT_EQ(img.getPixelAt(120, 60).getAlpha(), 0);
    EXPECT_GT(img.getPixelAt(140, 60).getAlpha(), 0);
}

TEST_F(TimeResp, LongDecayRunsOffTheShortScale)
{
    p->setParamValue(kBr6LateDecay, 2.5f);
    p->setParamValue(kBr6WetMix, 1.0f);
    p->setParamValue(kBr6LateMix, 0.5f);
    p->setParamValue(kBr6ReflType, 12.0f);
    // Short scale: the decay ends at ten widths, so the shape still stands high at the right.
    EXPECT_GT(brtest::Snapshot(*d).getPixelAt(300, 40).getAlpha(), 0);
    // Long scale: it ends at the right edge, just above the bottom there.
    d->setLongTimeScale(true);
    const juce::Image img = brtest::Snapshot(*d);
    EXPECT_EQ(img.getPixelAt(300, 40).getAlpha(), 0);
    EXPECT_GT(img.getPixelAt(100, 40).getAlpha(), 0);
}

TEST_F(TimeResp, EnvelopeStartsAtTheLeftEdge)
{
    p->setParamValue(kBr6WetDelay, 100.0f);
    p->setParamValue(kBr6DryDelay, 100.0f);
    p->setParamValue(kBr6EnvAttack, 20.0f); // x 24.8
    p->setParamValue(kBr6EnvHold, 20.0f);   // to 49.6
    p->setParamValue(kBr6EnvRelease, 20.0f);
    const juce::Image off = brtest::Snapshot(*d);
    EXPECT_EQ(off.getPixelAt(35, 20).getAlpha(), 0);
    p->setParamValue(kBr6EnvEnable, 1.0f);
    const juce::Image on = brtest::Snapshot(*d);
    // The hold line along the top in blue, the translucent fill below it.
    const juce::Colour top = on.getPixelAt(35, 0);
    EXPECT_GT(top.getAlpha(), 120);
    EXPECT_GT(top.getBlue(), 240);
    EXPECT_NEAR(on.getPixelAt(35, 20).getAlpha(), 76, 2);
    // The attack line rises from the bottom-left corner.
    EXPECT_GT(on.getPixelAt(12, 32).getAlpha(), 120);
}

TEST_F(TimeResp, ReflectionsOfNegativeGainShowTheirLevel)
{
    // Pattern 1 has taps of either sign; a tap's level is its gain's magnitude.
    p->setParamValue(kBr6ReflType, 1.0f);
    p->setParamValue(kBr6WetMix, 1.0f);
    p->setParamValue(kBr6LateMix, 0.0f); // early at full level, the late shape out of sight
    float times[128], gains[128];
    const int n = BrFxGetReflectionPoints(1, 1.0f, times, gains);
    ASSERT_GT(n, 0);
    const juce::Image img = brtest::Snapshot(*d);
    int checked = 0;
    for (int i = 0; i < n; ++i)
    {
        const float x = d->timeToX(times[i]);
        const float y = d->levelToY(Br6TimeResp::gainToDb(std::fabs(gains[i])));
        bool isolated = true;
        for (int j = 0; j < n; ++j)
            if (j != i && std::fabs(d->timeToX(times[j]) - x) < 3.0f)
                isolated = false;
        if (gains[i] >= 0.0f || !isolated || y > 56.0f || x > 300.0f)
            continue;
        ++checked;
        // Lit from the bottom up to its level, nothing above it.
        const int col = (int)std::floor(x);
        int bestAlpha = 0;
        for (int c = col - 1; c <= col + 1; ++c)
            bestAlpha = std::max(bestAlpha, (int)img.getPixelAt(c, 62).getAlpha());
        EXPECT_GE(bestAlpha, 180) << "tap " << i << " at x " << x;
        int aboveAlpha = 0;
        for (int c = col - 1; c <= col + 1; ++c)
            aboveAlpha = std::max(aboveAlpha, (int)img.getPixelAt(c, (int)y - 3).getAlpha());
        EXPECT_EQ(aboveAlpha, 0) << "tap " << i;
    }
    EXPECT_GT(checked, 0);
}
