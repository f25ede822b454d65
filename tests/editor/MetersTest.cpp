// Meter values (validity, peak hold and fall), the level bars drawn through
// their dB scales, the meter slider and the peak-reset area.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "editor/OvEditor.h"
#include "editor/OvMeters.h"
#include "tests/editor/EditorTestUtil.h"
#include "tests/editor/MeterTestUtil.h"
#include "tests/plugin/PluginTestUtil.h"

using brtest::FakeClock;

//==============================================================================
TEST(MeterVal, BaseKeepsLastValidValue)
{
    // The first constructor argument is both the starting value and the value reset() goes back
    // to. takeChanged() starts out false, so building a holder doesn't count as a change.
    OvMeterVal v(-96.0f, false);
    EXPECT_FLOAT_EQ(v.getValue(), -96.0f);
    EXPECT_FALSE(v.takeChanged());

    v.setValue(-96.0f, true); // same value: no change
    EXPECT_FALSE(v.takeChanged());
    v.setValue(-10.0f, false); // invalid: ignored
    EXPECT_FLOAT_EQ(v.getValue(), -96.0f);
    EXPECT_FALSE(v.takeChanged());
    // A fresh value that differs from the stored one both replaces it and raises the flag.
    // takeChanged() hands the flag out once, so two readers of one holder would take changes from
    // each other.
    v.setValue(-10.0f, true);
    EXPECT_FLOAT_EQ(v.getValue(), -10.0f);
    EXPECT_TRUE(v.takeChanged());
    EXPECT_FALSE(v.takeChanged()); // read and cleared

    v.reset();
    EXPECT_FLOAT_EQ(v.getValue(), -96.0f);
    EXPECT_TRUE(v.takeChanged());
}

// Steps the fake clock, which counts in seconds while the validity is given in milliseconds,
// through the window on both sides of its 200 ms end. Nothing runs in the background: the value
// ages only when the holder is read or set.
TEST(MeterVal, ValidValueExpiresAfter200ms)
{
    FakeClock clock(0.0);
    OvValidMeterVal v(-96.0f, false);
    EXPECT_EQ(v.getValidityMs(), 200);

    v.setValue(-12.0f, true);
    EXPECT_TRUE(v.takeChanged());
    EXPECT_TRUE(v.isValid());

    // Not-fresh reads inside the window keep the level.
    clock.set(0.1);
    // The level passed with a false flag is not stored. If it were, the next read would give -144
    // instead of the -12 set at time 0.
    v.setValue(-144.0f, false);
    EXPECT_FLOAT_EQ(v.getValue(), -12.0f);
    clock.set(0.199);
    EXPECT_FLOAT_EQ(v.getValue(), -12.0f);
    EXPECT_FALSE(v.takeChanged());

    // Then it drops to the reset value in one step.
    clock.set(0.201);
    // This read is what carries out the expiry, 201 ms after the fresh value, so it comes before
    // the check of the flag. The drop counts as a change once; the read at 5 s finds the value
    // already at -96 and reports nothing.
    EXPECT_FLOAT_EQ(v.getValue(), -96.0f);
    EXPECT_TRUE(v.takeChanged());
    EXPECT_FALSE(v.isValid());
    clock.set(5.0);
    EXPECT_FLOAT_EQ(v.getValue(), -96.0f);
    EXPECT_FALSE(v.takeChanged());

    // An invalid set also ages the value; a fresh one restarts the window.
    clock.set(10.0);
    v.setValue(-20.0f, true);
    clock.set(10.15);
    v.setValue(-30.0f, true);
    clock.set(10.3);
    // 300 ms have passed since -20 but only 150 ms since -30, so the level stays. If the second
    // fresh value had not restarted the window, this would already read -96.
    v.setValue(-144.0f, false);
    EXPECT_FLOAT_EQ(v.getValue(), -30.0f);
    // Takes the flag left by the two fresh values, so that the next true can only come from the
    // expiry.
    EXPECT_TRUE(v.takeChanged());
    clock.set(10.36);
    // Now 210 ms after the last fresh value. The flag is checked before any getValue(), which
    // shows that a set with a false flag performs the expiry by itself.
    v.setValue(-144.0f, false);
    EXPECT_TRUE(v.takeChanged());
    EXPECT_FLOAT_EQ(v.getValue(), -96.0f);

    // Reset: reset value, changed, not valid.
    v.setValue(-3.0f, true);
    // Clears the change made by -3, so the flag seen after reset() is the one reset() raised.
    v.takeChanged();
    v.reset();
    EXPECT_TRUE(v.takeChanged());
    EXPECT_FALSE(v.isValid());
    EXPECT_FLOAT_EQ(v.getValue(), -96.0f);
}

TEST(MeterVal, ValidValueWithOtherResetValue)
{
    // The envelope gain meter: reset value 0 dB, down-going.
    FakeClock clock(0.0);
    // Expiry goes to the value given here and not to a fixed floor: 300 ms after -9 the holder
    // reads 0, which is a move upwards in dB.
    OvValidMeterVal v(0.0f, true);
    EXPECT_TRUE(v.isDownGoing());
    v.setValue(-9.0f, true);
    clock.set(0.3);
    EXPECT_FLOAT_EQ(v.getValue(), 0.0f);
}

TEST(MeterVal, PeakHoldsThenFallsAt24dBPerSecond)
{
    FakeClock clock(0.0);
    // The arguments are the resting value in dB and the fall rate in dB per second. The states run
    // from kHolding through kFalling to kIdle, moved on by reads and sets as the clock advances.
    OvPeakIndMeterVal p(-96.0f, 24.0f);
    EXPECT_EQ(p.getHoldMs(), 500);
    EXPECT_TRUE(p.getFalls());

    p.setValue(-6.0f, true);
    EXPECT_TRUE(p.takeChanged());
    EXPECT_EQ(p.getState(), OvPeakIndMeterVal::kHolding);

    // Held for 500 ms, lower levels ignored meanwhile.
    clock.set(0.3);
    // The lower level must not restart the hold either. If it did, the hold would last until 0.8 s
    // and the fall at 0.501 s below would not begin.
    p.setValue(-20.0f, true);
    clock.set(0.5);
    // Exactly 500 ms after the peak it is still held; the fall needs more than the full hold time.
    EXPECT_FLOAT_EQ(p.getValue(), -6.0f);
    EXPECT_FALSE(p.takeChanged());

    // The fall begins at the first look after the hold.
    const double fallBegin = 0.501;
    clock.set(fallBegin);
    // The fall is timed from this read and not from the end of the hold, so the value is still
    // exactly -6. Counting from 0.5 s would already have taken off 0.024 dB.
    EXPECT_FLOAT_EQ(p.getValue(), -6.0f);
    EXPECT_EQ(p.getState(), OvPeakIndMeterVal::kFalling);

    clock.set(fallBegin + 0.5);
    // Half a second at 24 dB per second takes off 12 dB: -6 - 12 = -18.
    EXPECT_NEAR(p.getValue(), -18.0f, 1e-3);
    EXPECT_TRUE(p.takeChanged());

    // From -6 to -96 is 90 dB, which takes 90 / 24 = 3.75 s. The two looks lie 0.1 ms either side
    // of that, the first still just above the floor, the second resting on it and idle.
    clock.set(fallBegin + 3.7499);
    EXPECT_GT(p.getValue(), -96.0f);
    EXPECT_EQ(p.getState(), OvPeakIndMeterVal::kFalling);
    clock.set(fallBegin + 3.7501);
    EXPECT_FLOAT_EQ(p.getValue(), -96.0f);
    EXPECT_EQ(p.getState(), OvPeakIndMeterVal::kIdle);
    EXPECT_TRUE(p.takeChanged());
}

TEST(MeterVal, PeakDuringFallIgnoresLowerAndRestartsOnHigher)
{
    FakeClock clock(0.0);
    OvPeakIndMeterVal p(-96.0f, 24.0f);
    p.setValue(-6.0f, true);
    clock.set(0.6);
    p.getValue(); // falling from here
    // 4 / 24 s of falling is 4 dB, so the peak stands at -10 when the lower level arrives.
    clock.set(0.6 + 4.0 / 24.0);
    EXPECT_NEAR(p.getValue(), -10.0f, 1e-3);

    p.setValue(-20.0f, true);
    EXPECT_EQ(p.getState(), OvPeakIndMeterVal::kFalling);
    EXPECT_NEAR(p.getValue(), -10.0f, 1e-3);

    // Back to -6: held again for the full hold time.
    clock.set(1.0);
    // By now the peak has been falling for 0.4 s, 9.6 dB, and stands near -15.6. A new -6 is
    // therefore higher and starts a hold from 1.0 s.
    p.setValue(-6.0f, true);
    EXPECT_EQ(p.getState(), OvPeakIndMeterVal::kHolding);
    EXPECT_FLOAT_EQ(p.getValue(), -6.0f);
    clock.set(1.45);
    EXPECT_FLOAT_EQ(p.getValue(), -6.0f);
    EXPECT_EQ(p.getState(), OvPeakIndMeterVal::kHolding);

    // An equal value restarts the hold too.
    p.setValue(-6.0f, true);
    // 900 ms after the -6 set at 1.0 s but only 450 ms after the equal one set at 1.45 s, so
    // kHolding here proves the second one restarted the hold.
    clock.set(1.9);
    p.getValue();
    EXPECT_EQ(p.getState(), OvPeakIndMeterVal::kHolding);
    clock.set(1.96);
    // The result is dropped on purpose: the read moves the state on. At 510 ms after the last set
    // it starts the fall, which makes 1.96 s the start time for the sum below.
    p.getValue();
    EXPECT_EQ(p.getState(), OvPeakIndMeterVal::kFalling);

    // Invalid values are ignored but still age the peak.
    clock.set(1.96 + 1.0);
    // One second of falling from -6 takes off 24 dB and gives -30. Had the 50 been accepted, it
    // would have become the new peak.
    p.setValue(50.0f, false);
    EXPECT_NEAR(p.getValue(), -30.0f, 1e-3);

    p.reset();
    EXPECT_TRUE(p.takeChanged());
    EXPECT_EQ(p.getState(), OvPeakIndMeterVal::kIdle);
    EXPECT_FLOAT_EQ(p.getValue(), -96.0f);
}

TEST(MeterVal, PeakWithoutFallDropsAfterHold)
{
    FakeClock clock(0.0);
    OvPeakIndMeterVal p(-96.0f, 24.0f);
    // With falling switched off the peak goes from the hold straight to its resting value. The
    // read at 0.51 s, 10 ms past the hold, finds -96 and kIdle with no kFalling between.
    p.setFalls(false);
    p.setValue(-3.0f, true);
    p.takeChanged();
    clock.set(0.51);
    EXPECT_FLOAT_EQ(p.getValue(), -96.0f);
    EXPECT_TRUE(p.takeChanged());
    EXPECT_EQ(p.getState(), OvPeakIndMeterVal::kIdle);
}

//==============================================================================
namespace
{
// Bar images whose red channel holds the row, so a pixel shows where it came from.
juce::Colour RowColour(int, int y)
{
    // The row fits the 8-bit red channel because the tallest image here has 169 rows; above 256
    // rows the values would wrap and two rows would look alike. Green is constant so LitRows can
    // recognise the image.
    return juce::Colour(static_cast<juce::uint8>(y), 200, 50);
}

// Lit rows of column x, counted from the bottom, with the topmost lit row.
struct Lit
{
    int count = 0;
    int top = -1;
    int bottom = -1;
    bool fromSource = true; // every lit pixel shows its own row of the image
};

// Scans downwards, so the first lit pixel sets top and the last one sets bottom; both stay -1 when
// nothing is lit. Gaps are not reported, but they show when count is compared with top and bottom.
Lit LitRows(const juce::Image& img, int x)
{
    Lit r;
    for (int y = 0; y < img.getHeight(); ++y)
    {
        const auto c = img.getPixelAt(x, y);
        if (c.getAlpha() == 0)
            continue;
        ++r.count;
        if (r.top < 0)
            r.top = y;
        r.bottom = y;
        // Red must equal the row on screen, so an image drawn shifted or stretched is caught even
        // when the right number of rows is lit.
        if (c.getRed() != static_cast<juce::uint8>(y) || c.getGreen() != 200)
            r.fromSource = false;
    }
    return r;
}

class MeterBarTest : public ::testing::Test
{
protected:
    // The images have to be in the gui folder before a test builds a bar, since the bar has its
    // image as soon as it is constructed. Their sizes are the ones the tests give the bars, so
    // image rows and screen rows agree.
    void SetUp() override
    {
        gui.write(OvOutputMeterStyle.imageName, 11, 169, RowColour);
        gui.write(OvEnvInputMeterStyle.imageName, 11, 73, RowColour);
        gui.write(OvEnvGainMeterStyle.imageName, 11, 73, RowColour);
    }
    // Declared first so that JUCE is initialised before the other members are built and shut down
    // after they are gone.
    juce::ScopedJuceInitialiser_GUI juceInit;
    brtest::ScopedGuiFolder gui;
    FakeClock clock{ 0.0 };
};
} // namespace

TEST_F(MeterBarTest, LitHeightThroughTheScale)
{
    struct Case
    {
        const OvMeterBarStyle* style;
        int height;
        float level;
        int lit;
    };
    // The lit height is the scale's proportion times the bar height, rounded to the nearest row:
    // -12 dB gives 72.43 and lights 72, 0 dB gives 144.86 and lights 145. The envelope cases fit
    // straight lines from -72 to 0 and from -36 to 0, so -12 on the input scale is 5/6 of 73,
    // 60.83, and lights 61.
    const Case cases[] = {
        { &OvOutputMeterStyle, 169, -12.0f, 72 },  // 3/7 of 169
        { &OvOutputMeterStyle, 169, -100.0f, 0 },  // below the scale
        { &OvOutputMeterStyle, 169, -96.0f, 0 },
        { &OvOutputMeterStyle, 169, -48.0f, 24 },  // 1/7: 24.14
        { &OvOutputMeterStyle, 169, -36.0f, 36 },  // halfway between -48 and -24: 36.2
        { &OvOutputMeterStyle, 169, 0.0f, 145 },   // 6/7: 144.86
        { &OvOutputMeterStyle, 169, 3.0f, 169 },
        { &OvOutputMeterStyle, 169, 6.0f, 169 },   // above the scale
        { &OvOutputMeterStyle, 169, std::nanf(""), 0 }, // a broken level lights nothing
        { &OvEnvInputMeterStyle, 73, -36.0f, 37 }, // 36.5 rounds away from zero
        { &OvEnvInputMeterStyle, 73, -72.0f, 0 },
        { &OvEnvInputMeterStyle, 73, -12.0f, 61 },
        { &OvEnvInputMeterStyle, 73, 0.0f, 73 },
        { &OvEnvGainMeterStyle, 73, -18.0f, 37 },
        { &OvEnvGainMeterStyle, 73, -6.0f, 61 },
        { &OvEnvGainMeterStyle, 73, -40.0f, 0 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(juce::String(c.style->imageName) + " " + juce::String(c.level));
        // A plain holder has no expiry, so the clock plays no part here. No peak holder is given
        // to the bar, so every lit row belongs to the level.
        OvMeterVal level(-144.0f, false);
        level.setValue(c.level, true);
        OvMeterBar bar(c.style, &level, nullptr);
        // A missing image draws nothing, which would let the cases that expect 0 rows pass for the
        // wrong reason.
        ASSERT_FALSE(bar.getImage().isNull());
        bar.setSize(11, c.height);
        const auto img = brtest::Snapshot(bar);
        // Both edges and the middle of the 11-pixel width, to show that the fill spans the whole
        // bar.
        for (int x : { 0, 5, 10 })
        {
            const Lit lit = LitRows(img, x);
            EXPECT_EQ(lit.count, c.lit);
            if (c.lit > 0)
            {
                EXPECT_EQ(lit.bottom, c.height - 1); // lit from the bottom
                // Together with the count and the bottom row this proves the lit part has no gaps:
                // 72 rows of 169 must run from row 97 to row 168.
                EXPECT_EQ(lit.top, c.height - c.lit);
                EXPECT_TRUE(lit.fromSource);
            }
        }
    }
}

TEST_F(MeterBarTest, PeakLineIsOnePixel)
{
    struct Case
    {
        float peak;
        int row; // from the top, -1: none
    };
    // The line's place is cut down to a whole number while the fill is rounded. At 0 dB, 144.86
    // gives k = 144 and row 25, whereas a fill to the same level would reach up to row 24.
    const Case cases[] = {
        { 0.0f, 169 - 144 },  // k = (int)(6/7 x 169) = 144: rows k-1..k from the bottom
        { -12.0f, 169 - 72 }, // (int)72.43
        { 3.0f, 0 },          // the top row
        { -96.0f, -1 },       // k = 0: no pixel below the bar
        { -120.0f, -1 },
        { std::nanf(""), -1 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.peak);
        OvMeterVal level(-96.0f, false); // nothing lit
        // The resting value lies below every numeric case, so even -120 is taken as a new peak.
        // The clock stays at 0, so the peak is still held when the bar is painted.
        OvPeakIndMeterVal peak(-144.0f, 24.0f);
        peak.setValue(c.peak, true);
        OvMeterBar bar(&OvOutputMeterStyle, &level, &peak);
        bar.setSize(11, 169);
        const Lit lit = LitRows(brtest::Snapshot(bar), 5);
        if (c.row < 0)
        {
            EXPECT_EQ(lit.count, 0);
        }
        else
        {
            EXPECT_EQ(lit.count, 1);
            EXPECT_EQ(lit.top, c.row);
            EXPECT_TRUE(lit.fromSource);
        }
    }

    // The envelope styles have no peak line even when given a peak holder.
    OvMeterVal level(-96.0f, false);
    OvPeakIndMeterVal peak(-144.0f, 24.0f);
    // -6 dB lies well inside the -72 to 0 scale, so a line would be visible if this style drew
    // one, and the level of -96 lights nothing that could hide it.
    peak.setValue(-6.0f, true);
    OvMeterBar env(&OvEnvInputMeterStyle, &level, &peak);
    env.setSize(11, 73);
    EXPECT_EQ(LitRows(brtest::Snapshot(env), 5).count, 0);
}

TEST_F(MeterBarTest, LevelAndPeakTogether)
{
    OvValidMeterVal level(-96.0f, false);
    OvPeakIndMeterVal peak(-96.0f, 24.0f);
    level.setValue(-12.0f, true);
    peak.setValue(0.0f, true);
    // The bar keeps pointers to the holders and reads them on each paint, so they are declared
    // before it and outlive it.
    OvMeterBar bar(&OvOutputMeterStyle, &level, &peak);
    bar.setSize(11, 169);
    Lit lit = LitRows(brtest::Snapshot(bar), 5);
    // The fill ends at row 97 and the line lies apart from it at row 25, so its one row adds to
    // the count.
    EXPECT_EQ(lit.count, 72 + 1);
    EXPECT_EQ(lit.top, 169 - 144);

    // Painting reads the holders, so an expired level goes dark on the next paint.
    clock.set(0.3);
    // 300 ms is past the level's 200 ms validity but inside the peak's 500 ms hold, so only the
    // line is left.
    lit = LitRows(brtest::Snapshot(bar), 5);
    EXPECT_EQ(lit.count, 1);
    EXPECT_TRUE(level.takeChanged());
}

TEST_F(MeterBarTest, FillFromValueAndHorizontal)
{
    // Each point pairs a proportion with a level in dB, here a straight line from -40 to 0. The
    // style refers to this array, so it must live at least as long as the style.
    static const XYPoint points[] = { { 0.0f, -40.0f }, { 1.0f, 0.0f } };
    gui.write("test_hmeter.png", 40, 3, [](int x, int) { return juce::Colour(static_cast<juce::uint8>(x), 200, 50); });
    const OvMeterBarStyle style = { "test_hmeter.png", true, true, true, { points, 2 } };
    OvMeterVal level(-40.0f, false);
    OvMeterVal peak(-40.0f, false);
    level.setValue(-30.0f, true); // p = 0.25: lit from 10 to the end
    peak.setValue(-10.0f, true);  // q = 0.75: line at column 30
    OvMeterBar bar(&style, &level, &peak);
    bar.setSize(40, 3);
    const auto img = brtest::Snapshot(bar);
    for (int x = 0; x < 40; ++x)
    {
        const auto c = img.getPixelAt(x, 1);
        // The peak line at column 30 lies inside the lit part and can't be told from it here; the
        // second paint shows it alone.
        EXPECT_EQ(c.getAlpha() != 0, x >= 10) << x;
        if (c.getAlpha() != 0)
        {
            EXPECT_EQ(c.getRed(), x);
        }
    }
    // Nothing lit but the peak line.
    level.setValue(0.0f, true);
    // At 0 dB the proportion is 1, so the fill would start at column 40, past the last one. What
    // remains is column 30, from 0.75 x 40.
    const auto onlyPeak = brtest::Snapshot(bar);
    for (int x = 0; x < 40; ++x)
        EXPECT_EQ(onlyPeak.getPixelAt(x, 1).getAlpha() != 0, x == 30) << x;
}

TEST_F(MeterBarTest, MissingImageDrawsNothingButLevelsRun)
{
    const OvMeterBarStyle style = { "no_such_meter.png", false, false, true, OvOutputMeterStyle.scale };
    OvValidMeterVal level(-96.0f, false);
    OvPeakIndMeterVal peak(-96.0f, 24.0f);
    // Level and peak are both high on the scale, so the empty result below comes from the missing
    // image and not from low values.
    level.setValue(0.0f, true);
    peak.setValue(0.0f, true);
    OvMeterBar bar(&style, &level, &peak);
    EXPECT_TRUE(bar.getImage().isNull());
    bar.setSize(11, 169);
    EXPECT_EQ(LitRows(brtest::Snapshot(bar), 5).count, 0);
    // Drops the change made by setValue(), so a later true can only come from the expiry.
    level.takeChanged();
    clock.set(0.3);
    // The picture is thrown away; the paint is needed because it reads the level. No getValue() is
    // called before the flag is checked, so this shows that painting runs the expiry even with no
    // image.
    brtest::Snapshot(bar);
    EXPECT_TRUE(level.takeChanged());
    EXPECT_FLOAT_EQ(level.getValue(), -96.0f);
}

//==============================================================================
namespace
{
// Writes its calls to a log it shares with other listeners and doesn't own, so the order between
// listeners can be checked as well as the order of one listener's calls.
struct RecordingListener : OvMeterSlider::Listener
{
    std::vector<std::string>* log;
    std::string name;
    std::vector<float> values;
    RecordingListener(std::vector<std::string>* l, std::string n) : log(l), name(std::move(n)) {}
    void meterSliderValueChanged(OvMeterSlider* s) override
    {
        // Reads the value back from the slider during the callback, so the recorded numbers also
        // show that the new value is in place before listeners are told.
        values.push_back(s->getValue());
        log->push_back(name + ":changed");
    }
    void meterSliderDragStarted(OvMeterSlider*) override { log->push_back(name + ":start"); }
    void meterSliderDragEnded(OvMeterSlider*) override { log->push_back(name + ":end"); }
};

// Only the value callback is required.
struct ValueOnlyListener : OvMeterSlider::Listener
{
    int calls = 0;
    void meterSliderValueChanged(OvMeterSlider*) override { ++calls; }
};

class MeterSliderTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A 14 x 9 thumb.
        gui.write("Orvant_STANDARD_meterslider_L.png", 14, 9, [](int, int) { return juce::Colours::orange; });
        strip = std::make_unique<OvImageStrip>(GetGuiFile("Orvant_STANDARD_meterslider_L.png"), 1, 1);
        slider = std::make_unique<OvMeterSlider>(nullptr);
        slider->setThumbStrip(strip.get());
        // 87 rows less the 9-row thumb leave 78 pixels of travel. The tests below divide by this
        // number to turn pixels into values.
        slider->setSize(14, 87);
        slider->addListener(&listener);
    }

    // Calls the handler directly, so the slider's own test for a hit on the thumb decides what
    // happens. x = 7 is the middle of the 14-pixel thumb; y must lie on the thumb for a drag to
    // start.
    void press(float y, juce::ModifierKeys mods = brtest::LeftButton())
    {
        slider->mouseDown(brtest::MouseAt(*slider, 7.0f, y, mods));
    }
    void drag(float y, juce::ModifierKeys mods = brtest::LeftButton())
    {
        slider->mouseDrag(brtest::MouseAt(*slider, 7.0f, y, mods));
    }
    void release(float y) { slider->mouseUp(brtest::MouseAt(*slider, 7.0f, y, {})); }

    juce::ScopedJuceInitialiser_GUI juceInit;
    brtest::ScopedGuiFolder gui;
    // Declared before the slider, which holds a plain pointer to it, so that the slider is
    // destroyed first.
    std::unique_ptr<OvImageStrip> strip;
    std::unique_ptr<OvMeterSlider> slider;
    std::vector<std::string> log;
    RecordingListener listener{ &log, "a" };
};
} // namespace

TEST_F(MeterSliderTest, ValueToThumbPosition)
{
    EXPECT_EQ(slider->getParamIndex(), 17);
    EXPECT_TRUE(slider->isInverted());
    EXPECT_EQ(slider->getThumbWidth(), 14);
    EXPECT_EQ(slider->getThumbHeight(), 9);

    // Inverted, the thumb's top is (1 - value) x 78 rounded: 0.25 gives 58.5 and row 59. Values
    // outside 0 to 1 are clamped before they are stored.
    const struct
    {
        float value;
        int thumbY;
        float expected;
    } cases[] = {
        { 1.0f, 0, 1.0f }, { 0.0f, 78, 0.0f }, { 0.5f, 39, 0.5f }, { 0.25f, 59, 0.25f }, // 58.5 rounds up
        { 1.7f, 0, 1.0f }, { -0.2f, 78, 0.0f },
    };
    for (const auto& c : cases)
    {
        slider->setValue(c.value);
        EXPECT_EQ(slider->getThumbY(), c.thumbY) << c.value;
        // The value is kept as given and not worked out again from the pixel; row 59 would read
        // back as about 0.244 instead of 0.25.
        EXPECT_FLOAT_EQ(slider->getValue(), c.expected);
    }
    EXPECT_TRUE(log.empty()); // setValue tells nobody

    // Not inverted: the value is the position, 0 at the top.
    slider->setInverted(false);
    slider->setValue(0.0f);
    EXPECT_EQ(slider->getThumbY(), 0);
    slider->setValue(1.0f);
    EXPECT_EQ(slider->getThumbY(), 78);

    // Resizing keeps the value.
    slider->setInverted(true);
    slider->setValue(0.5f);
    // The travel is now 47 - 9 = 38 pixels, so 0.5 puts the thumb at 19.
    slider->setSize(14, 47);
    EXPECT_EQ(slider->getThumbY(), 19);
    EXPECT_FLOAT_EQ(slider->getValue(), 0.5f);
}

TEST_F(MeterSliderTest, DragAndFineDrag)
{
    struct Case
    {
        juce::ModifierKeys mods;
        float expected;
    };
    // A plain drag of 39 pixels moves the value by 39 / 78 = 0.5. Shift, Ctrl or the right button
    // makes it a fine drag at a tenth of that, 0.05, giving 0.95.
    const Case cases[] = {
        { brtest::LeftButton(), 0.5f },
        { brtest::LeftButton(juce::ModifierKeys::shiftModifier), 0.95f },
        { brtest::LeftButton(juce::ModifierKeys::ctrlModifier), 0.95f },
        { juce::ModifierKeys(juce::ModifierKeys::rightButtonModifier), 0.95f },
    };
    for (const auto& c : cases)
    {
        log.clear();
        listener.values.clear();
        // Puts the thumb back on rows 0 to 8, so that the press at y = 4 hits it in every round.
        slider->setValue(1.0f);
        press(4.0f, c.mods);
        EXPECT_TRUE(slider->isDragging());
        drag(43.0f, c.mods); // 39 pixels down
        EXPECT_NEAR(slider->getValue(), c.expected, 1e-6);
        release(43.0f);
        EXPECT_FALSE(slider->isDragging());
        // One drag step gives exactly one change between start and end; the release at the same
        // place adds none.
        EXPECT_EQ(log, (std::vector<std::string>{ "a:start", "a:changed", "a:end" }));
        ASSERT_EQ(listener.values.size(), 1u);
        EXPECT_NEAR(listener.values[0], c.expected, 1e-6);
    }

    // Dragging beyond the track stops at its ends.
    slider->setValue(0.5f);
    // At 0.5 the thumb covers rows 39 to 47, so y = 43 is on it.
    press(43.0f);
    drag(500.0f);
    EXPECT_FLOAT_EQ(slider->getValue(), 0.0f);
    drag(-500.0f);
    EXPECT_FLOAT_EQ(slider->getValue(), 1.0f);
    release(0.0f);
}

TEST_F(MeterSliderTest, ChangingFineMidDragDoesNotJump)
{
    const auto shift = brtest::LeftButton(juce::ModifierKeys::shiftModifier);
    slider->setValue(1.0f);
    press(4.0f);
    drag(43.0f);
    EXPECT_NEAR(slider->getValue(), 0.5f, 1e-6);
    // The switch to fine takes the current pointer and value as the new starting point. If the
    // original press were kept, all 39 pixels would be recounted at the fine rate and the value
    // would jump from 0.5 to 0.95.
    drag(43.0f, shift); // re-anchors here
    EXPECT_NEAR(slider->getValue(), 0.5f, 1e-6);
    drag(53.0f, shift); // 10 pixels fine
    // A tenth of 10 pixels over 78 is about 0.0128, so the value goes from 0.5 to about 0.4872.
    const float fine = 0.5f - 10.0f * 0.1f / 78.0f;
    EXPECT_NEAR(slider->getValue(), fine, 1e-6);
    drag(53.0f); // Shift released: re-anchors again
    EXPECT_NEAR(slider->getValue(), fine, 1e-6);
    drag(63.0f);
    EXPECT_NEAR(slider->getValue(), fine - 10.0f / 78.0f, 1e-6);
    release(63.0f);

    // A new drag pressed with Shift after a coarse one takes its first step fine.
    slider->setValue(1.0f);
    // The press has to record the fine mode itself. If the coarse mode of the last drag were still
    // in force, the first step would be taken for a switch, re-anchor at y = 43 and leave the
    // value at 1.
    press(4.0f, shift);
    drag(43.0f, shift);
    EXPECT_NEAR(slider->getValue(), 0.95f, 1e-6);
    release(43.0f);
}

TEST_F(MeterSliderTest, PressOutsideThumbAndDoubleClick)
{
    slider->setValue(1.0f); // thumb rows 0..8
    // Beside the thumb, and on its excluded bottom and right edges.
    for (auto at : { juce::Point<float>(7, 50), juce::Point<float>(7, 9), juce::Point<float>(14, 4) })
    {
        slider->mouseDown(brtest::MouseAt(*slider, at.x, at.y, brtest::LeftButton()));
        EXPECT_FALSE(slider->isDragging());
        // A drag without a hit on the thumb before it must be ignored; the log stays empty, so no
        // start or end is sent either.
        drag(60.0f);
        slider->mouseUp(brtest::MouseAt(*slider, at.x, at.y));
    }
    EXPECT_FLOAT_EQ(slider->getValue(), 1.0f);
    EXPECT_TRUE(log.empty());
    // The top-left corner is inside.
    slider->mouseDown(brtest::MouseAt(*slider, 0.0f, 0.0f, brtest::LeftButton()));
    EXPECT_TRUE(slider->isDragging());
    release(0.0f);
    log.clear();

    // No default: a double click changes nothing.
    slider->setValue(0.3f);
    // At 0.3 the thumb's top is 54.6 rounded to row 55, so the double click lands on the thumb and
    // it is the missing default that stops it.
    slider->mouseDoubleClick(brtest::MouseAt(*slider, 7.0f, 55.0f, brtest::LeftButton(), 2));
    EXPECT_FLOAT_EQ(slider->getValue(), 0.3f);
    EXPECT_TRUE(log.empty());
    // With one it is set and listeners are told.
    slider->setDefaultValue(0.75f);
    slider->mouseDoubleClick(brtest::MouseAt(*slider, 7.0f, 55.0f, brtest::LeftButton(), 2));
    EXPECT_FLOAT_EQ(slider->getValue(), 0.75f);
    // Unlike setValue(), a double click notifies listeners, but with the change alone, outside any
    // start and end pair.
    EXPECT_EQ(log, (std::vector<std::string>{ "a:changed" }));

    // Disabled: the mouse does nothing.
    log.clear();
    slider->setMouseEnabled(false);
    slider->setValue(1.0f);
    press(4.0f);
    EXPECT_FALSE(slider->isDragging());
    // The default of 0.75 is still set, so an active double click would have moved the value away
    // from 1. setValue() from code keeps working while the mouse is off.
    slider->mouseDoubleClick(brtest::MouseAt(*slider, 7.0f, 4.0f, brtest::LeftButton(), 2));
    EXPECT_FLOAT_EQ(slider->getValue(), 1.0f);
    EXPECT_TRUE(log.empty());
}

TEST_F(MeterSliderTest, ListenersLastAddedFirstWithoutDuplicates)
{
    RecordingListener b(&log, "b");
    ValueOnlyListener c;
    slider->addListener(&b);
    // The second add must neither call "a" twice nor move it in the order, which the log below
    // shows.
    slider->addListener(&listener); // already there
    slider->addListener(nullptr);
    slider->addListener(&c);
    slider->setValue(1.0f);
    press(4.0f);
    drag(10.0f);
    release(10.0f);
    EXPECT_EQ(log, (std::vector<std::string>{ "b:start", "a:start", "b:changed", "a:changed", "b:end", "a:end" }));
    EXPECT_EQ(c.calls, 1);

    log.clear();
    slider->removeListener(&b);
    // The 6-pixel drag left the thumb on rows 6 to 14, so y = 10 hits it. With no drag step there
    // is no change entry.
    press(10.0f);
    release(10.0f);
    EXPECT_EQ(log, (std::vector<std::string>{ "a:start", "a:end" }));
}

TEST_F(MeterSliderTest, PaintsThumbAtItsPlace)
{
    slider->setValue(0.5f); // thumb rows 39..47
    auto img = brtest::Snapshot(*slider);
    for (int y = 0; y < 87; ++y)
        EXPECT_EQ(img.getPixelAt(7, y).getAlpha() != 0, y >= 39 && y < 48) << y;
    EXPECT_EQ(img.getPixelAt(7, 40).getARGB(), juce::Colours::orange.getARGB());

    slider->setOpacity(0.5f);
    img = brtest::Snapshot(*slider);
    EXPECT_NEAR(img.getPixelAt(7, 40).getAlpha(), 128, 2);

    // Without a strip the slider draws nothing and still works.
    OvMeterSlider bare(nullptr);
    bare.setSize(14, 87);
    bare.setValue(0.5f);
    // Without a strip the thumb has no height, so the travel is the full 87 pixels: 43.5 rounds up
    // to 44.
    EXPECT_EQ(bare.getThumbY(), 44);
    EXPECT_EQ(brtest::Snapshot(bare).getPixelAt(7, 44).getAlpha(), 0);
}

//==============================================================================
namespace
{
class PeakResetEditor : public OvEditor
{
public:
    explicit PeakResetEditor(OvProcessor& p) : OvEditor(p) {}
    // Records the id and doesn't call the base class, so the test sees which reset was asked for
    // and no real peaks are touched.
    void resetPeaks(int id) override { ids.push_back(id); }
    std::vector<int> ids;
};
} // namespace

class PeakResetCtlTest : public brtest::ProcessorFixture
{
};

TEST_F(PeakResetCtlTest, ClickResetsThroughEditorAndPaintsOnlyWhenShown)
{
    auto proc = brtest::MakeProcessor();
    ASSERT_NE(proc, nullptr);
    {
        // The inner block destroys the control and then the editor while the processor they depend
        // on is still alive.
        PeakResetEditor editor(*proc);
        OvPeakResetCtl ctl(&editor);
        ctl.setSize(65, 15);
        EXPECT_EQ(brtest::Snapshot(ctl).getPixelAt(30, 7).getAlpha(), 0);

        // The control paints nothing yet but still takes clicks, and it acts on the press without
        // waiting for a release. Before setId() the id it sends is 0.
        ctl.mouseDown(brtest::MouseAt(ctl, 3.0f, 3.0f, brtest::LeftButton()));
        ctl.setId(4);
        ctl.mouseDown(brtest::MouseAt(ctl, 3.0f, 3.0f, brtest::LeftButton()));
        EXPECT_EQ(editor.ids, (std::vector<int>{ 0, 4 }));

        ctl.setShown(true);
        const auto img = brtest::Snapshot(ctl);
        // Opposite corners are checked, so the opaque green must cover the whole 65 x 15 area.
        EXPECT_EQ(img.getPixelAt(0, 0).getARGB(), 0xff008000u);
        EXPECT_EQ(img.getPixelAt(64, 14).getARGB(), 0xff008000u);
    }
    OvPeakResetCtl orphan(nullptr);
    // With no editor to forward to, the click must simply return; the check is that this doesn't
    // crash.
    orphan.mouseDown(brtest::MouseAt(orphan, 0.0f, 0.0f, brtest::LeftButton()));
}

//==============================================================================
TEST(MeterBallistics, RiseAtOnceFallByStep)
{
    OvMeterBallistics b;
    // The arguments are the floor, the ceiling and the largest fall per update in dB. The fall is
    // counted in calls and not in time, so its speed depends on how often update() is called.
    b.init(-60.0f, 0.0f, 6.0f);
    EXPECT_FLOAT_EQ(b.current, -60.0f);
    EXPECT_FLOAT_EQ(b.getProportion(), 0.0f);

    EXPECT_TRUE(b.update(-10.0f, true));
    EXPECT_FLOAT_EQ(b.current, -10.0f);
    // -40 is far below, so the value falls by one step only: -10 - 6 = -16.
    EXPECT_TRUE(b.update(-40.0f, true));
    EXPECT_FLOAT_EQ(b.current, -16.0f);
    EXPECT_TRUE(b.update(-18.0f, true)); // within one step: reached
    EXPECT_FLOAT_EQ(b.current, -18.0f);
    EXPECT_FALSE(b.update(-18.0f, true));
    EXPECT_TRUE(b.update(-20.0f, false)); // invalid counts as the floor
    EXPECT_FLOAT_EQ(b.current, -24.0f);
    EXPECT_TRUE(b.update(12.0f, true)); // clamped to the ceiling
    EXPECT_FLOAT_EQ(b.current, 0.0f);
    EXPECT_FLOAT_EQ(b.getProportion(), 1.0f);
    EXPECT_TRUE(b.updateStereo(-50.0f, -30.0f, true)); // the larger side
    EXPECT_FLOAT_EQ(b.current, -6.0f);
    // NaN acts like a very low level and costs one step, -6 to -12, without getting into the
    // stored value.
    EXPECT_TRUE(b.update(std::nanf(""), true));
    EXPECT_FLOAT_EQ(b.current, -12.0f);
    for (int i = 0; i < 20; ++i)
        b.update(-500.0f, true);
    // Twenty steps would be 120 dB, far more than the 48 left, so this also shows that the value
    // stops at the floor.
    EXPECT_FLOAT_EQ(b.current, -60.0f);
    b.current = -30.0f;
    EXPECT_FLOAT_EQ(b.getProportion(), 0.5f);
}

namespace
{
// Ten 10 x 10 frames down one column, frame n coloured (n * 20, 0, 255).
juce::Colour FrameColour(int, int y)
{
    // Integer division makes the ten rows of a frame share one colour. With ten frames red goes up
    // to 180, which fits in 8 bits.
    return juce::Colour(static_cast<juce::uint8>((y / 10) * 20), 0, 255);
}

// Alpha decides whether anything was drawn, because frame 0 has red 0 too. The default point lies
// inside a 10 x 10 frame drawn at the top left corner.
int ShownFrame(juce::Component& c, int x = 5, int y = 5)
{
    const auto px = brtest::Snapshot(c).getPixelAt(x, y);
    return px.getAlpha() == 0 ? -1 : px.getRed() / 20;
}

// Feeds levels set by the test into the base class through getLevels(), which stands in for a real
// source; returning false marks the levels as not valid.
struct ScriptedMeter : OvTimerStripMeter
{
    using OvTimerStripMeter::OvTimerStripMeter;
    float l = -96.0f, r = -96.0f;
    bool stereo = false, valid = true;
    bool getLevels(float& left, float& right, bool& isStereo) override
    {
        left = l;
        right = r;
        isStereo = stereo;
        return valid;
    }
};
} // namespace

TEST_F(MeterBarTest, StripMetersPickOneFramePerStep)
{
    gui.write("test_strip.png", 10, 100, FrameColour);
    gui.write("test_over.png", 4, 8, [](int, int y) { return y < 4 ? juce::Colours::black : juce::Colours::white; });
    OvImageStrip strip(GetGuiFile("test_strip.png"), 1, 10);
    OvImageStrip over(GetGuiFile("test_over.png"), 1, 2);
    ASSERT_EQ(strip.getNumFrames(), 10);

    OvMeterVal level(-60.0f, false);
    OvStripMeter plain(&strip, &level, nullptr, -60.0f);
    plain.setSize(20, 20);
    // Without a scale the proportion runs straight from -60 to 0 dB and is cut down to a frame:
    // -33 gives 0.45 x 10 = 4.5 and frame 4. At 0 dB the result would be 10, so it is limited to
    // the last frame, 9.
    const struct
    {
        float level;
        int frame;
    } linear[] = { { -60.0f, 0 }, { -100.0f, 0 }, { -30.0f, 5 }, { -33.0f, 4 }, { -6.0f, 9 }, { 0.0f, 9 }, { 3.0f, 9 } };
    for (const auto& c : linear)
    {
        EXPECT_EQ(plain.getFrameForLevel(c.level), c.frame) << c.level;
        level.setValue(c.level, true);
        EXPECT_EQ(ShownFrame(plain), c.frame) << c.level;
    }
    // Drawn unscaled at the corner: nothing beyond the frame.
    EXPECT_EQ(brtest::Snapshot(plain).getPixelAt(15, 15).getAlpha(), 0);

    // Through a dB scale.
    OvStripMeter scaled(&strip, &level, &OvOutputMeterStyle.scale, -96.0f);
    EXPECT_EQ(scaled.getFrameForLevel(-12.0f), 4); // 3/7 x 10
    // 6/7 x 10 = 8.57 is cut down to 8 and not rounded, unlike the fill of a bar.
    EXPECT_EQ(scaled.getFrameForLevel(0.0f), 8);
    EXPECT_EQ(scaled.getFrameForLevel(3.0f), 9);

    // The over indicator lights from 0 dB.
    plain.setOverIndicator(&over, 12, 0);
    level.setValue(-0.5f, true);
    // The point lies inside the 4 x 4 indicator placed at (12, 0). Below 0 dB its first frame,
    // black, is drawn, so the indicator is visible in both states.
    EXPECT_EQ(brtest::Snapshot(plain).getPixelAt(13, 1).getARGB(), juce::Colours::black.getARGB());
    level.setValue(0.0f, true);
    EXPECT_EQ(brtest::Snapshot(plain).getPixelAt(13, 1).getARGB(), juce::Colours::white.getARGB());

    // Without a strip nothing is drawn.
    OvStripMeter none(nullptr, &level, nullptr, -60.0f);
    none.setSize(20, 20);
    EXPECT_EQ(ShownFrame(none), -1);
}

TEST_F(MeterBarTest, TimerStripMeterAsksForLevelsOnEveryTick)
{
    gui.write("test_strip.png", 10, 100, FrameColour);
    OvImageStrip strip(GetGuiFile("test_strip.png"), 1, 10);
    ScriptedMeter m(&strip, nullptr, -60.0f, 0.0f, 12.0f);
    m.setSize(10, 10);
    EXPECT_EQ(ShownFrame(m), 0);

    m.l = -6.0f;
    // The timer's callback is called by hand, so each call is one step and the test needs neither
    // waiting nor a message loop.
    m.timerCallback();
    EXPECT_FLOAT_EQ(m.getBallistics().current, -6.0f);
    EXPECT_EQ(ShownFrame(m), 9);

    m.l = -60.0f; // falls 12 dB per tick
    m.timerCallback();
    EXPECT_EQ(ShownFrame(m), 7); // -18: 0.7
    m.valid = false;
    // An invalid reading counts as the floor, so the meter goes on falling by one step, -18 - 12 =
    // -30, instead of freezing.
    m.timerCallback();
    EXPECT_FLOAT_EQ(m.getBallistics().current, -30.0f);

    m.valid = true;
    m.stereo = true;
    m.l = -40.0f;
    m.r = -3.0f;
    // The larger side wins in stereo, and a rise is taken at once: from -30 straight to -3.
    m.timerCallback();
    EXPECT_FLOAT_EQ(m.getBallistics().current, -3.0f);
    m.stereo = false; // only the left side counts
    // The right side is still at -3 and would have kept the meter there. With only the left at -40
    // it falls one step, to -15.
    m.timerCallback();
    EXPECT_FLOAT_EQ(m.getBallistics().current, -15.0f);
}

TEST_F(MeterBarTest, ProductImagesFitTheirControls)
{
    // Remembers the folder set by the fixture, so that the last line can put it back after the
    // generated images have been used.
    const juce::File previous = GetCommonAppDataFolder("");
    brtest::UseGeneratedImages();
    OvMeterVal level(-96.0f, false);
    const struct
    {
        const OvMeterBarStyle* style;
        int w, h;
    } bars[] = { { &OvOutputMeterStyle, 11, 169 }, { &OvEnvInputMeterStyle, 11, 73 }, { &OvEnvGainMeterStyle, 11, 73 } };
    for (const auto& b : bars)
    {
        OvMeterBar bar(b.style, &level, nullptr);
        // The image itself is measured, before any setSize(), against the sizes the pixel tests
        // rely on.
        EXPECT_EQ(bar.getImage().getWidth(), b.w) << b.style->imageName;
        EXPECT_EQ(bar.getImage().getHeight(), b.h) << b.style->imageName;
    }
    OvImageStrip thumb(GetGuiFile("Orvant_STANDARD_meterslider_L.png"), 1, 1);
    OvMeterSlider slider(nullptr);
    slider.setThumbStrip(&thumb);
    slider.setSize(14, 87);
    EXPECT_EQ(slider.getThumbWidth(), 14);
    EXPECT_EQ(slider.getThumbHeight(), 9);
    SetCommonAppDataOverride(previous);
}
