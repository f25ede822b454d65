// The damping displays: grid, curve, fill, handles and handle drags.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "editor/BrEqResp.h"
#include "plugin/OvProcessor.h"
#include "plugin/OvFileLocations.h"
#include "plugin/ParamEditIFace.h"
#include "tests/editor/EditorTestUtil.h"
#include "tests/plugin/PluginTestUtil.h"

namespace
{
// Builds a left-over-nothing event for direct calls to the mouse handlers, with no modifier keys
// and a click count of 1. The same point serves as current and mouse-down position, so the drag
// distance JUCE derives from the event is zero. A handler under test must remember the press
// itself between mouseDown and mouseDrag.
juce::MouseEvent MouseAt(juce::Component& c, int x, int y)
{
    const juce::Point<float> pos((float)x, (float)y);
    return juce::MouseEvent(juce::Desktop::getInstance().getMainMouseSource(), pos, juce::ModifierKeys(), 0.0f, 0.0f,
                            0.0f, 0.0f, 0.0f, &c, &c, juce::Time::getCurrentTime(), pos,
                            juce::Time::getCurrentTime(), 1, false);
}

// Records gestures and edits as the host sees them.
struct HostRecorder : juce::AudioProcessorListener
{
    std::vector<int> begun, ended, changed;
    void audioProcessorParameterChanged(juce::AudioProcessor*, int index, float) override { changed.push_back(index); }
    void audioProcessorChanged(juce::AudioProcessor*, const ChangeDetails&) override {}
    void audioProcessorParameterChangeGestureBegin(juce::AudioProcessor*, int index) override
    {
        begun.push_back(index);
    }
    void audioProcessorParameterChangeGestureEnd(juce::AudioProcessor*, int index) override
    {
        ended.push_back(index);
    }
};

// Counts the outer edit bracket, which is separate from the per-parameter gestures in
// HostRecorder. IsEditing compares with > so that an EndEdit without a BeginEdit (0 begins, 1 end)
// still reads as not editing.
struct EditRecorder : ParamEditIFace
{
    int begins = 0, ends = 0;
    void BeginEdit() override { ++begins; }
    void SetParam(int, float, bool) override {}
    void EndEdit() override { ++ends; }
    bool IsEditing() override { return begins > ends; }
};

// Gives each test its own prepared processor. The displays and recorders are locals of the test
// bodies, so they are destroyed before the processor is.
class EqResp : public brtest::ProcessorFixture
{
protected:
    void SetUp() override
    {
        brtest::UseGeneratedImages();
        p = brtest::MakeProcessor();
        ASSERT_NE(p, nullptr);
        // A fatal failure here makes GoogleTest skip the test body but still run TearDown, which
        // is why TearDown checks p for null.
        ASSERT_TRUE(brtest::Prepare(*p, 48000.0, 512));
    }
    void TearDown() override
    {
        // The EditRecorder was a local of the test body and is gone by now, so the processor must
        // drop its pointer before anything else uses it.
        if (p != nullptr)
            p->SetParamEditIFace(nullptr);
    }

    // Makes a display at the size the pixel numbers below rely on: a 96 x 64 plot with a margin of
    // 10 on each side gives 116 x 84. Curve point i is therefore in image column 10 + i, and the
    // plot runs from y 10 down to y 74.
    template <typename T>
    std::unique_ptr<T> Make()
    {
        auto d = std::make_unique<T>(p.get());
        d->setSize(116, 84);
        return d;
    }

    std::unique_ptr<Br6Processor> p;
};
} // namespace

TEST_F(EqResp, UsesItsFiveParameters)
{
    auto early = Make<BrEqEarlyResp>();
    auto late = Make<BrEqLateResp>();
    for (int i = 0; i < kBr6ParamCount; ++i)
    {
        EXPECT_EQ(early->usesParam(i), i >= 3 && i <= 7) << i;
        EXPECT_EQ(late->usesParam(i), i >= 11 && i <= 15) << i;
    }
    EXPECT_FALSE(early->usesParam(-1));
}

// One display is reused for the four rates, so a paint after Prepare must pick up the new rate and
// rebuild the grid rather than keep the old point count.
TEST_F(EqResp, PointsBelowNyquistFollowTheSampleRate)
{
    auto early = Make<BrEqEarlyResp>();
    // Flat 0 dB: the fill covers every drawn column over the full height.
    p->setParamValue(kBr6EDampLoGain, 0.0f);
    p->setParamValue(kBr6EDampMidGain, 0.0f);
    p->setParamValue(kBr6EDampHiGain, 0.0f);
    struct Case
    {
        double rate;
        int points;
    };
    // The axis spans 20 Hz to 20 kHz in 96 columns, 32 per decade. At 32000 Hz the Nyquist
    // frequency is 16000 Hz: column 92 is about 14998 Hz and column 93 about 16115 Hz, so columns
    // 0 to 92 remain, 93 points. At 44100 Hz the limit of 22050 Hz lies beyond the axis and
    // nothing is cut.
    for (const Case c : { Case{ 48000.0, 96 }, Case{ 44100.0, 96 }, Case{ 32000.0, 93 }, Case{ 22050.0, 88 } })
    {
        SCOPED_TRACE(c.rate);
        ASSERT_TRUE(brtest::Prepare(*p, c.rate, 512));
        const juce::Image img = brtest::Snapshot(*early);
        EXPECT_EQ(early->getGridSampleRate(), (float)c.rate);
        EXPECT_EQ(early->getNumDrawnPoints(), c.points);
        // Last filled column and the first one past it (mid-height, away from the handles).
        EXPECT_GT(img.getPixelAt(10 + c.points - 1, 60).getAlpha(), 0);
        if (c.points < 96)
        {
            EXPECT_EQ(img.getPixelAt(10 + c.points, 60).getAlpha(), 0);
        }
    }
}

TEST_F(EqResp, NoSampleRateDrawsNoCurve)
{
    // This processor never goes through Prepare, unlike the fixture's p.
    auto fresh = brtest::MakeProcessor();
    BrEqEarlyResp d(fresh.get());
    d.setSize(116, 84);
    const juce::Image img = brtest::Snapshot(d);
    EXPECT_EQ(d.getNumDrawnPoints(), 0);
    // The handles (all on the top row for the default values) are drawn; no
    // curve and no fill below them.
    for (int x = 0; x < 116; x += 3)
        for (int y = 20; y < 84; y += 3)
            ASSERT_EQ(img.getPixelAt(x, y).getAlpha(), 0) << x << "," << y;
}

TEST_F(EqResp, HandleImagesAreCentredOnTheirPoints)
{
    // Without a sample rate only the handles are drawn, over nothing.
    auto fresh = brtest::MakeProcessor();
    BrEqEarlyResp d(fresh.get());
    d.setSize(116, 84);
    // 2000 Hz is two decades above 20 Hz, so x = 10 + 2 x 32 = 74. -12 dB is half of the 24 dB
    // range, so y = 10 + 32 = 42. That moves this handle clear of the other two, which stay on the
    // top row, so their pixels cannot mix with the ones compared.
    fresh->setParamValue(kBr6EDampHiFreq, 2000.0f);
    fresh->setParamValue(kBr6EDampHiGain, -12.0f);
    const juce::Image img = brtest::Snapshot(d);
    const juce::Image handle = juce::ImageFileFormat::loadFrom(GetGuiFile("Orvant_displayhandle_07.png"));
    ASSERT_TRUE(handle.isValid());
    const int hx = d.getHandleX(2), hy = d.getHandleY(2);
    ASSERT_EQ(hx, 74);
    ASSERT_EQ(hy, 42);
    // The image's top-left corner at the centre minus half its size.
    const int x0 = hx - handle.getWidth() / 2, y0 = hy - handle.getHeight() / 2;
    int compared = 0;
    // The loops run one pixel past the image on each side, where the display must be transparent.
    // An image drawn one pixel off or scaled up would show there.
    for (int y = -1; y <= handle.getHeight(); ++y)
        for (int x = -1; x <= handle.getWidth(); ++x)
        {
            const bool inImage = x >= 0 && y >= 0 && x < handle.getWidth() && y < handle.getHeight();
            const juce::Colour want = inImage ? handle.getPixelAt(x, y) : juce::Colour();
            const juce::Colour got = img.getPixelAt(x0 + x, y0 + y);
            ASSERT_NEAR(got.getAlpha(), want.getAlpha(), 1) << x << "," << y;
            // Colours are stored multiplied by alpha, so reading them back magnifies rounding at
            // low alpha. At alpha 64 one stored step is about 255 / 64 = 4 levels, the tolerance
            // used below.
            if (want.getAlpha() >= 64)
            {
                ++compared;
                EXPECT_NEAR(got.getRed(), want.getRed(), 4) << x << "," << y;
                EXPECT_NEAR(got.getBlue(), want.getBlue(), 4) << x << "," << y;
            }
        }
    // Guards against a handle image so faint that no colour was compared at all.
    EXPECT_GT(compared, 10);
}

TEST_F(EqResp, EarlyFlatResponseRunsAlongTheTop)
{
    auto early = Make<BrEqEarlyResp>();
    p->setParamValue(kBr6EDampLoGain, 0.0f);
    p->setParamValue(kBr6EDampMidGain, 0.0f);
    p->setParamValue(kBr6EDampHiGain, 0.0f);
    const juce::Image img = brtest::Snapshot(*early);
    for (int i = 0; i < 96; ++i)
        EXPECT_NEAR(early->getResponse()[i], 0.0f, 1e-3f) << i;
    // Curve (opaque green) on row 10, translucent fill below it, nothing above.
    const juce::Colour curve = img.getPixelAt(30, 10);
    EXPECT_GT(curve.getAlpha(), 100);
    EXPECT_EQ(curve.getGreen(), 0xff);
    const juce::Colour fill = img.getPixelAt(30, 50);
    // 76 of 255 is an opacity of about 0.3.
    EXPECT_NEAR(fill.getAlpha(), 76, 2);
    EXPECT_EQ(img.getPixelAt(30, 5).getAlpha(), 0);
    // The plot ends at y 74, so the fill must not run on into the bottom margin.
    EXPECT_EQ(img.getPixelAt(30, 76).getAlpha(), 0);
}

TEST_F(EqResp, EarlyLowCutReachesTheBottom)
{
    auto early = Make<BrEqEarlyResp>();
    p->setParamValue(kBr6EDampLoFreq, 640.0f);
    p->setParamValue(kBr6EDampLoGain, -24.0f);
    p->setParamValue(kBr6EDampMidGain, 0.0f);
    p->setParamValue(kBr6EDampHiGain, 0.0f);
    const juce::Image img = brtest::Snapshot(*early);
    EXPECT_LT(early->getResponse()[0], -22.0f);
    const float y = 10.0f + 64.0f * (1.0f - early->getYRange().toProportion(early->getResponse()[0]));
    // Turns the response into a row as the plot does, top row for 0 dB and bottom for -24 dB. Row
    // 72 is 62/64 of the way down, about -23.25 dB, so this check is tighter than the -22 dB one
    // above.
    EXPECT_GT(y, 72.0f);
    EXPECT_NEAR(early->getResponse()[95], 0.0f, 0.5f);
    // The first fill column is (almost) empty, the last is full.
    EXPECT_EQ(img.getPixelAt(10, 40).getAlpha(), 0);
    EXPECT_GT(img.getPixelAt(104, 40).getAlpha(), 0);
}

TEST_F(EqResp, LateUnitScalesSitAtTheMiddle)
{
    auto late = Make<BrEqLateResp>();
    // The late axis is logarithmic from 0.25 to 4, so a scale of 1 lies halfway: 0.25 x 16^0.5 =
    // 1.
    for (int i : { kBr6LDampLoScale, kBr6LDampMidScale, kBr6LDampHiScale })
        p->setParamValue(i, 1.0f);
    const juce::Image img = brtest::Snapshot(*late);
    for (int i = 0; i < 96; ++i)
        EXPECT_NEAR(late->getResponse()[i], 1.0f, 1e-3f) << i;
    // y = 10 + 64 x (1 - 0.5) = 42: curve there, fill below, clear above.
    EXPECT_GT(img.getPixelAt(30, 42).getAlpha(), 100);
    EXPECT_EQ(img.getPixelAt(30, 36).getAlpha(), 0);
    EXPECT_NEAR(img.getPixelAt(30, 60).getAlpha(), 76, 2);
}

TEST_F(EqResp, HandlesSitAtTheirValues)
{
    auto early = Make<BrEqEarlyResp>();
    p->setParamValue(kBr6EDampLoFreq, 20.0f);
    p->setParamValue(kBr6EDampLoGain, -24.0f);
    p->setParamValue(kBr6EDampMidGain, -12.0f);
    p->setParamValue(kBr6EDampHiFreq, 20000.0f);
    p->setParamValue(kBr6EDampHiGain, 0.0f);
    brtest::Snapshot(*early);
    EXPECT_EQ(early->getHandleX(0), 10);
    EXPECT_EQ(early->getHandleY(0), 74);
    EXPECT_EQ(early->getHandleX(1), 58); // 640 Hz, whatever the values
    EXPECT_EQ(early->getHandleY(1), 42);
    // The 20 kHz end is x 106, one past the last curve column at 105.
    EXPECT_EQ(early->getHandleX(2), 106);
    EXPECT_EQ(early->getHandleY(2), 10);
}

TEST_F(EqResp, HitSquareAroundAHandle)
{
    auto early = Make<BrEqEarlyResp>();
    p->setParamValue(kBr6EDampLoFreq, 20.0f);   // handle 0 at x 10
    p->setParamValue(kBr6EDampHiFreq, 20000.0f); // handle 2 at x 106
    brtest::Snapshot(*early);
    const int hx = early->getHandleX(0), hy = early->getHandleY(0);
    struct Case
    {
        int dx, dy;
        bool hit;
    };
    // The square is 16 pixels wide and half open, from -8 to +7 around the centre. With the handle
    // at x 10, presses at x 2 to 17 hit, while 1 and 18 miss.
    for (const Case c : { Case{ -8, 0, true }, Case{ -9, 0, false }, Case{ 7, 0, true }, Case{ 8, 0, false },
                          Case{ 0, -8, true }, Case{ 0, 8, false } })
    {
        SCOPED_TRACE(testing::Message() << c.dx << "," << c.dy);
        early->mouseDown(MouseAt(*early, hx + c.dx, hy + c.dy));
        EXPECT_EQ(early->isDragging(), c.hit);
        if (c.hit)
        {
            EXPECT_EQ(early->getDragHandle(), 0);
        }
        // Released after a miss too, so each case starts with no drag in progress.
        early->mouseUp(MouseAt(*early, hx + c.dx, hy + c.dy));
        EXPECT_FALSE(early->isDragging());
    }
}

TEST_F(EqResp, DragOfTheLowHandleSetsBothParametersInOneGesture)
{
    auto early = Make<BrEqEarlyResp>();
    HostRecorder host;
    EditRecorder edits;
    p->addListener(&host);
    p->SetParamEditIFace(&edits);
    // Set with the recorder already attached. The exact comparison of host.changed below holds
    // only while setParamValue itself does not notify the listener.
    p->setParamValue(kBr6EDampLoFreq, 200.0f);
    p->setParamValue(kBr6EDampLoGain, 0.0f);
    brtest::Snapshot(*early);
    const int hx = early->getHandleX(0), hy = early->getHandleY(0);
    ASSERT_EQ(hx, 42);
    ASSERT_EQ(hy, 10);

    // Pressed 3 pixels off centre: the handle keeps that offset.
    early->mouseDown(MouseAt(*early, hx + 3, hy + 2));
    // Both gestures open on the press, before any movement, with frequency ahead of gain.
    EXPECT_EQ(host.begun, (std::vector<int>{ kBr6EDampLoFreq, kBr6EDampLoGain }));
    EXPECT_EQ(edits.begins, 1);
    // 16 pixels right (a sixth of the axis: a factor 10^(1/2)) and 16 down (a quarter of 24 dB).
    early->mouseDrag(MouseAt(*early, hx + 3 + 16, hy + 2 + 16));
    // Less the grab offset, the handle moves from x 42 to 58, giving about 632.5 Hz. That is just
    // under the 640 Hz limit, so clamping does not affect the result.
    EXPECT_NEAR(p->getParamValue(kBr6EDampLoFreq), 200.0f * std::sqrt(10.0f), 0.5f);
    EXPECT_NEAR(p->getParamValue(kBr6EDampLoGain), -6.0f, 1e-3f);
    EXPECT_EQ(host.changed, (std::vector<int>{ kBr6EDampLoFreq, kBr6EDampLoGain }));

    // Far outside the plot: the range limits.
    early->mouseDrag(MouseAt(*early, -400, -400));
    EXPECT_FLOAT_EQ(p->getParamValue(kBr6EDampLoFreq), 20.0f);
    EXPECT_FLOAT_EQ(p->getParamValue(kBr6EDampLoGain), 0.0f);
    early->mouseDrag(MouseAt(*early, 900, 900));
    // The parameter's own upper limit applies, not the 20 kHz end of the axis.
    EXPECT_FLOAT_EQ(p->getParamValue(kBr6EDampLoFreq), 640.0f);
    EXPECT_FLOAT_EQ(p->getParamValue(kBr6EDampLoGain), -24.0f);

    early->mouseUp(MouseAt(*early, 900, 900));
    EXPECT_EQ(host.ended, (std::vector<int>{ kBr6EDampLoFreq, kBr6EDampLoGain }));
    EXPECT_EQ(edits.ends, 1);
    // The recorder is a local and the processor outlives it, so it has to be detached before the
    // test returns.
    p->removeListener(&host);
}

TEST_F(EqResp, MiddleHandleOnlyChangesItsGain)
{
    auto late = Make<BrEqLateResp>();
    for (int i : { kBr6LDampLoScale, kBr6LDampMidScale, kBr6LDampHiScale })
        p->setParamValue(i, 1.0f);
    // Kept to show that the sideways part of the drag leaves both frequencies untouched.
    const float loFreq = p->getParamValue(kBr6LDampLoFreq);
    const float hiFreq = p->getParamValue(kBr6LDampHiFreq);
    brtest::Snapshot(*late);
    const int hx = late->getHandleX(1), hy = late->getHandleY(1);
    ASSERT_EQ(hx, 58);
    ASSERT_EQ(hy, 42);
    HostRecorder host;
    p->addListener(&host);
    late->mouseDown(MouseAt(*late, hx, hy));
    ASSERT_TRUE(late->isDragging());
    EXPECT_EQ(host.begun, (std::vector<int>{ kBr6LDampMidScale }));
    // 30 pixels sideways and 16 up: scale 0.25 x 16^0.75 = 2.
    late->mouseDrag(MouseAt(*late, hx + 30, hy - 16));
    late->mouseUp(MouseAt(*late, hx + 30, hy - 16));
    EXPECT_NEAR(p->getParamValue(kBr6LDampMidScale), 2.0f, 1e-3f);
    EXPECT_EQ(p->getParamValue(kBr6LDampLoFreq), loFreq);
    EXPECT_EQ(p->getParamValue(kBr6LDampHiFreq), hiFreq);
    EXPECT_EQ(p->getParamValue(kBr6LDampLoScale), 1.0f);
    brtest::Snapshot(*late);
    EXPECT_EQ(late->getHandleX(1), 58);
    // 16 rows up from 42 is 26, which is (74 - 26) / 64 = 0.75 of the height. The repainted handle
    // thus agrees with the scale of 2 set by the drag.
    EXPECT_EQ(late->getHandleY(1), 26);
    p->removeListener(&host);
}

TEST_F(EqResp, MissedClickOpensNoGestureButReleaseEndsTheEdit)
{
    auto early = Make<BrEqEarlyResp>();
    HostRecorder host;
    EditRecorder edits;
    p->addListener(&host);
    p->SetParamEditIFace(&edits);
    brtest::Snapshot(*early);
    const float before = p->getParamValue(kBr6EDampMidGain);
    // The press lands in the bottom left corner, far from the handles. The later drag crosses the
    // plot and must not pick one up on the way.
    early->mouseDown(MouseAt(*early, 1, 83));
    EXPECT_FALSE(early->isDragging());
    early->mouseDrag(MouseAt(*early, 50, 20));
    early->mouseUp(MouseAt(*early, 50, 20));
    EXPECT_TRUE(host.begun.empty());
    EXPECT_TRUE(host.ended.empty());
    EXPECT_TRUE(host.changed.empty());
    EXPECT_EQ(edits.begins, 0);
    // mouseUp ends the edit even though no BeginEdit came first, so an implementation of
    // ParamEditIFace has to accept an unmatched EndEdit.
    EXPECT_EQ(edits.ends, 1);
    EXPECT_EQ(p->getParamValue(kBr6EDampMidGain), before);
    p->removeListener(&host);
}
