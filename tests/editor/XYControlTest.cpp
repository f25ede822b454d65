// The room pad: one handle moving "ReflSize" and "Late Size" together and
// "Late Decay", its gestures, its poll of the three parameters and its paint.
#include <gtest/gtest.h>

#include <map>
#include <vector>

#include "editor/RvbCtlComp.h"
#include "tests/editor/MeterTestUtil.h"
#include "tests/plugin/PluginTestUtil.h"

namespace
{
// Parameter indices. The expected gesture strings in the tests spell out 2 and 10 as text, so a
// change here has to be made there too.
constexpr int kReflSize = 2;
constexpr int kLateDecay = 9;
constexpr int kLateSize = 10;

// What the host sees of the parameters.
struct HostListener : juce::AudioProcessorListener
{
    std::vector<std::pair<int, float>> changes;
    std::vector<std::string> gestures;
    void audioProcessorParameterChanged(juce::AudioProcessor*, int index, float value) override
    {
        changes.emplace_back(index, value);
    }
    void audioProcessorChanged(juce::AudioProcessor*, const ChangeDetails&) override {}
    void audioProcessorParameterChangeGestureBegin(juce::AudioProcessor*, int index) override
    {
        gestures.push_back("begin " + std::to_string(index));
    }
    void audioProcessorParameterChangeGestureEnd(juce::AudioProcessor*, int index) override
    {
        gestures.push_back("end " + std::to_string(index));
    }
    int changesOf(int index) const
    {
        int n = 0;
        for (const auto& c : changes)
            n += c.first == index ? 1 : 0;
        return n;
    }
    void clear()
    {
        changes.clear();
        gestures.clear();
    }
};

class XYControlTest : public brtest::ProcessorFixture
{
protected:
    void SetUp() override
    {
        // A 12 x 24 strip: frame 0 red, frame 1 blue.
        gui.write("Orvant_STANDARDS_displayhandle_red.png", 12, 24,
                  [](int, int y) { return y < 12 ? juce::Colours::red : juce::Colours::blue; });
        proc = brtest::MakeProcessor();
        ASSERT_NE(proc, nullptr);
        proc->addListener(&host);
    }
    void TearDown() override
    {
        // Members die in reverse order, so host goes before proc; without this call the processor
        // would be left with a pointer to a dead listener. The null check covers a SetUp that
        // stopped at its assertion.
        if (proc != nullptr)
            proc->removeListener(&host);
    }

    float norm(int i) { return proc->getParamNormalised(i); }
    // Goes straight to the processor and does not show up in host.changes, so a test can use it to
    // play the part of automation.
    void set(int i, float v) { proc->setParamNormalised(i, v); }

    // A pad of 76 x 76 that has polled the current values.
    std::unique_ptr<RvbCtlComp> makePad()
    {
        auto pad = std::make_unique<RvbCtlComp>(proc.get());
        pad->setSize(76, 76);
        return pad;
    }
    // The pointer position for a handle position (the span is 76 - 2 x 7).
    static float At(float v) { return 7.0f + 62.0f * v; }

    brtest::ScopedGuiFolder gui;
    std::unique_ptr<Br6Processor> proc;
    HostListener host;
};
} // namespace

TEST_F(XYControlTest, ConstructionShowsCurrentParameters)
{
    set(kReflSize, 0.2f);
    set(kLateSize, 0.6f);
    set(kLateDecay, 0.25f);
    auto pad = makePad();
    // The handle's x is the mean of the two sizes, (0.2 + 0.6) / 2 = 0.4. Its y runs downwards, so
    // it is 1 minus the decay: 1 - 0.25 = 0.75.
    EXPECT_NEAR(pad->getHandleX(), 0.4f, 1e-6);
    EXPECT_NEAR(pad->getHandleY(), 0.75f, 1e-6);
    EXPECT_EQ(pad->getInsetX(), 7);
    EXPECT_EQ(pad->getInsetY(), 7);
    EXPECT_TRUE(pad->isTimerRunning());
    EXPECT_EQ(pad->getTimerInterval(), 20);
    EXPECT_EQ(pad->getHandleStrip().getFrameWidth(), 12);
    EXPECT_EQ(pad->getHandleStrip().getFrameHeight(), 12);
    EXPECT_TRUE(host.changes.empty()); // following the parameters sets none
}

TEST_F(XYControlTest, PressInTheMiddleMovesAllThree)
{
    set(kReflSize, 0.9f);
    set(kLateSize, 0.3f);
    set(kLateDecay, 0.0f);
    auto pad = makePad();
    host.clear();

    // Pixel 38 lies (38 - 7) / 62 = 0.5 along the span in both directions, so the handle goes from
    // x 0.6 to 0.5 and from y 1 to 0.5.
    pad->mouseDown(brtest::MouseAt(*pad, 38.0f, 38.0f, brtest::LeftButton()));
    // Late Decay changes as well, but no gesture for index 9 is expected: the two sizes alone are
    // bracketed.
    EXPECT_EQ(host.gestures, (std::vector<std::string>{ "begin 2", "begin 10" }));
    // Both sizes move by the same amount (-0.1): their mean is 0.5, their difference kept.
    EXPECT_NEAR(norm(kReflSize), 0.8f, 1e-5);
    EXPECT_NEAR(norm(kLateSize), 0.2f, 1e-5);
    EXPECT_NEAR(norm(kLateDecay), 0.5f, 1e-5);
    // The host is told of every edit, ReflSize before Late Size.
    ASSERT_GE(host.changes.size(), 3u);
    EXPECT_EQ(host.changes[0].first, kReflSize);
    EXPECT_EQ(host.changes[1].first, kLateSize);
    EXPECT_EQ(host.changes[2].first, kLateDecay);

    pad->mouseUp(brtest::MouseAt(*pad, 38.0f, 38.0f));
    EXPECT_EQ(host.gestures, (std::vector<std::string>{ "begin 2", "begin 10", "end 2", "end 10" }));

    // The next poll finds the position the pad set.
    pad->timerCallback();
    // The mean of 0.8 and 0.2 must come out where the press put the handle, otherwise it would
    // jump at the next timer tick.
    EXPECT_NEAR(pad->getHandleX(), 0.5f, 1e-5);
    EXPECT_NEAR(pad->getHandleY(), 0.5f, 1e-5);
}

TEST_F(XYControlTest, WhatOneSizeCannotTakeTheOtherTakes)
{
    struct Case
    {
        float refl, late, target;
        float expRefl, expLate;
    };
    // The move is the target minus the old mean, added to both sizes; what is cut off at 0 or 1
    // goes to the other one. First row: mean 0.7, move +0.2, ReflSize 1.1 is cut to 1.0 and the
    // spare 0.1 takes Late Size from 0.7 to 0.8.
    const Case cases[] = {
        { 0.9f, 0.5f, 0.9f, 1.0f, 0.8f },  // ReflSize would be 1.1
        { 0.2f, 0.9f, 1.0f, 1.0f, 1.0f },  // Late Size would be 1.35 and gives 0.35 back
        { 0.1f, 0.5f, 0.1f, 0.0f, 0.2f },  // ReflSize would be -0.1
        { 0.8f, 0.1f, 0.0f, 0.0f, 0.0f },  // both at the bottom
        { 0.3f, 0.5f, 0.6f, 0.5f, 0.7f },  // room for both
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(juce::String(c.refl) + " " + juce::String(c.late) + " -> " + juce::String(c.target));
        set(kReflSize, c.refl);
        set(kLateSize, c.late);
        auto pad = makePad();
        pad->mouseDown(brtest::MouseAt(*pad, At(c.target), 38.0f, brtest::LeftButton()));
        EXPECT_NEAR(norm(kReflSize), c.expRefl, 1e-5);
        EXPECT_NEAR(norm(kLateSize), c.expLate, 1e-5);
        // The rule behind the table: whichever size is cut off, the mean lands on the target, so
        // the handle stays under the pointer.
        EXPECT_NEAR((norm(kReflSize) + norm(kLateSize)) / 2, c.target, 1e-5);
        pad->mouseUp(brtest::MouseAt(*pad, At(c.target), 38.0f));
    }
}

TEST_F(XYControlTest, DragWorksFromTheValuesOfThePress)
{
    set(kReflSize, 0.9f);
    set(kLateSize, 0.5f);
    auto pad = makePad();
    pad->mouseDown(brtest::MouseAt(*pad, At(0.7f), 38.0f, brtest::LeftButton())); // no move: x is 0.7
    // From the press's 0.9 and 0.5 the move is +0.3: ReflSize stops at 1.0 and its spare 0.2 lifts
    // Late Size from 0.8 to 1.0. The parameters themselves no longer hold the difference of 0.4.
    pad->mouseDrag(brtest::MouseAt(*pad, At(1.0f), 38.0f, brtest::LeftButton()));
    EXPECT_NEAR(norm(kReflSize), 1.0f, 1e-5);
    EXPECT_NEAR(norm(kLateSize), 1.0f, 1e-5);
    // Back: the press's values return, so the difference survives the clamp.
    pad->mouseDrag(brtest::MouseAt(*pad, At(0.5f), 38.0f, brtest::LeftButton()));
    // 0.9 - 0.2 and 0.5 - 0.2. Working from the current values, 1.0 and 1.0, would give 0.5 for
    // both.
    EXPECT_NEAR(norm(kReflSize), 0.7f, 1e-5);
    EXPECT_NEAR(norm(kLateSize), 0.3f, 1e-5);
    // Beyond the pad: clamped to its edges.
    pad->mouseDrag(brtest::MouseAt(*pad, -40.0f, 200.0f, brtest::LeftButton()));
    // Unclamped, the position would be (-40 - 7) / 62 = -0.76 and (200 - 7) / 62 = 3.1. A y of 1
    // is the bottom, hence the decay of 0 below.
    EXPECT_FLOAT_EQ(pad->getHandleX(), 0.0f);
    EXPECT_FLOAT_EQ(pad->getHandleY(), 1.0f);
    EXPECT_NEAR(norm(kReflSize), 0.0f, 1e-5);
    EXPECT_NEAR(norm(kLateSize), 0.0f, 1e-5);
    EXPECT_NEAR(norm(kLateDecay), 0.0f, 1e-5);
    pad->mouseUp(brtest::MouseAt(*pad, -40.0f, 200.0f));
}

TEST_F(XYControlTest, DecayFromTheInsets)
{
    struct Case
    {
        float y;
        float decay;
    };
    // A press in the 7 pixel border counts as the nearest end of the span, so 0 and 7 give the
    // same decay, as do 69 and 75. Inside, 22.5 is (22.5 - 7) / 62 = 0.25 from the top, a decay of
    // 0.75.
    const Case cases[] = { { 0.0f, 1.0f }, { 7.0f, 1.0f }, { 69.0f, 0.0f }, { 75.0f, 0.0f }, { 22.5f, 0.75f } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.y);
        set(kLateDecay, 0.4f);
        auto pad = makePad();
        pad->mouseDown(brtest::MouseAt(*pad, 38.0f, c.y, brtest::LeftButton()));
        pad->mouseUp(brtest::MouseAt(*pad, 38.0f, c.y));
        EXPECT_NEAR(norm(kLateDecay), c.decay, 1e-5);
    }
}

TEST_F(XYControlTest, PressThatKeepsXSetsNoSizeButOpensGestures)
{
    set(kReflSize, 0.5f);
    set(kLateSize, 0.5f);
    set(kLateDecay, 0.5f);
    auto pad = makePad();
    // Compared exactly: the press below also yields 0.5, from 31 / 62, and a start that is off by
    // a rounding step could count as a move.
    ASSERT_EQ(pad->getHandleX(), 0.5f);
    host.clear();
    pad->mouseDown(brtest::MouseAt(*pad, 38.0f, 38.0f, brtest::LeftButton()));
    pad->mouseUp(brtest::MouseAt(*pad, 38.0f, 38.0f));
    EXPECT_EQ(host.changesOf(kReflSize), 0);
    EXPECT_EQ(host.changesOf(kLateSize), 0);
    EXPECT_EQ(host.gestures, (std::vector<std::string>{ "begin 2", "begin 10", "end 2", "end 10" }));

    // Only the vertical part changes.
    host.clear();
    pad->mouseDown(brtest::MouseAt(*pad, 38.0f, 7.0f, brtest::LeftButton()));
    pad->mouseUp(brtest::MouseAt(*pad, 38.0f, 7.0f));
    EXPECT_EQ(host.changesOf(kReflSize), 0);
    EXPECT_EQ(host.changesOf(kLateSize), 0);
    // The press takes y from 0.5 to 0 and sets the decay once; the release at the same point must
    // not report it again.
    EXPECT_EQ(host.changesOf(kLateDecay), 1);
}

TEST_F(XYControlTest, PollFollowsAutomation)
{
    set(kReflSize, 0.4f);
    set(kLateSize, 0.4f);
    set(kLateDecay, 0.5f);
    auto pad = makePad();
    set(kLateDecay, 0.8f);
    pad->timerCallback();
    EXPECT_NEAR(pad->getHandleY(), 0.2f, 1e-6);
    EXPECT_NEAR(pad->getHandleX(), 0.4f, 1e-6);
    set(kLateSize, 0.6f);
    pad->timerCallback();
    EXPECT_NEAR(pad->getHandleX(), 0.5f, 1e-6);
    EXPECT_TRUE(host.changes.empty());

    // setX / setY without notify move only the handle.
    pad->setX(0.9f, false);
    pad->setY(-3.0f, false);
    EXPECT_FLOAT_EQ(pad->getHandleX(), 0.9f);
    EXPECT_FLOAT_EQ(pad->getHandleY(), 0.0f);
    EXPECT_TRUE(host.changes.empty());
    pad->timerCallback();
    // The parameters still hold 0.4 and 0.6, so the poll pulls the handle back from 0.9 to their
    // mean: a position set without notify lasts until the next tick.
    EXPECT_NEAR(pad->getHandleX(), 0.5f, 1e-6);

    // setPosition notifies.
    pad->setPosition(0.5f, 0.25f);
    EXPECT_NEAR(norm(kLateDecay), 0.75f, 1e-5);
    EXPECT_EQ(host.changesOf(kLateDecay), 1);
}

TEST_F(XYControlTest, PollRunsOnTheMessageLoop)
{
    set(kLateDecay, 0.5f);
    auto pad = makePad();
    set(kLateDecay, 0.9f);
    // The 20 ms timer picks the change up without any call from the test.
    for (int i = 0; i < 100 && std::abs(pad->getHandleY() - 0.1f) > 1e-6f; ++i)
        juce::MessageManager::getInstance()->runDispatchLoopUntil(10);
    // The loop above waits at most 100 rounds of 10 ms, about a second, and stops early once the
    // handle arrives. If the timer never fires, this check fails instead of the test hanging.
    EXPECT_NEAR(pad->getHandleY(), 0.1f, 1e-6);
}

TEST_F(XYControlTest, PaintsOnlyTheHandleCentredOnItsPoint)
{
    set(kReflSize, 0.5f);
    set(kLateSize, 0.5f);
    set(kLateDecay, 0.5f);
    auto pad = makePad();
    // Centre (7 + 31, 7 + 31) = (38, 38): the 12 x 12 frame from (32, 32).
    auto img = brtest::Snapshot(*pad);
    int red = 0, other = 0;
    for (int y = 0; y < 76; ++y)
        for (int x = 0; x < 76; ++x)
        {
            const auto c = img.getPixelAt(x, y);
            if (c.getAlpha() == 0)
                continue;
            if (c.getARGB() == juce::Colours::red.getARGB() && x >= 32 && x < 44 && y >= 32 && y < 44)
                ++red;
            else
                ++other;
        }
    // 12 x 12 pixels, all from frame 0. A background, a border or the blue frame 1 would be
    // counted in other.
    EXPECT_EQ(red, 144);
    EXPECT_EQ(other, 0);

    // Top-left corner: centre (7, 7), frame from (1, 1).
    pad->setX(0.0f, false);
    pad->setY(0.0f, false);
    img = brtest::Snapshot(*pad);
    EXPECT_EQ(img.getPixelAt(0, 0).getAlpha(), 0);
    // The frame covers 1 to 12 in both directions, so 12 is its last opaque pixel and 13 the first
    // clear one.
    EXPECT_EQ(img.getPixelAt(1, 1).getARGB(), juce::Colours::red.getARGB());
    EXPECT_EQ(img.getPixelAt(12, 12).getARGB(), juce::Colours::red.getARGB());
    EXPECT_EQ(img.getPixelAt(13, 13).getAlpha(), 0);
}

TEST_F(XYControlTest, MissingHandleDrawsNothingButDragWorks)
{
    GetGuiFile("Orvant_STANDARDS_displayhandle_red.png").deleteFile();
    set(kLateDecay, 0.5f);
    auto pad = makePad();
    EXPECT_TRUE(pad->getHandleStrip().getImage().isNull());
    const auto img = brtest::Snapshot(*pad);
    for (int y = 0; y < 76; ++y)
        for (int x = 0; x < 76; ++x)
            ASSERT_EQ(img.getPixelAt(x, y).getAlpha(), 0);
    pad->mouseDown(brtest::MouseAt(*pad, 38.0f, 69.0f, brtest::LeftButton()));
    pad->mouseUp(brtest::MouseAt(*pad, 38.0f, 69.0f));
    // 69 reaches the bottom because the inset is still 7 without an image; with no inset, 69 / 76
    // would leave a decay of about 0.09.
    EXPECT_NEAR(norm(kLateDecay), 0.0f, 1e-5);
}
