// The axis mapping of the response displays.
#include <gtest/gtest.h>

#include <cmath>

#include "editor/OvValueRange.h"

TEST(ValueRange, InitialisersAndDefaults)
{
    OvValueRange r;
    r.init(20.0f, 20000.0f, 1);
    r.setInverted(true);
    r.steps = 7;
    // Calling init again starts the range afresh: the 7 steps and the inversion set above must not
    // survive, so a reused range is back at 100 steps and not inverted.
    r.init(-24.0f, 0.0f, 0);
    EXPECT_EQ(r.steps, 100);
    EXPECT_FALSE(r.inverted);
    EXPECT_EQ(r.logScale, 0);
    r.initDefault();
    EXPECT_EQ(r.min, 0.0f);
    EXPECT_EQ(r.max, 1.0f);
    EXPECT_FLOAT_EQ(r.toProportion(0.25f), 0.25f);
}

TEST(ValueRange, MappingsBothWays)
{
    struct Case
    {
        float min, max;
        int log;
        bool inverted;
        float value, proportion;
    };
    // A logarithmic proportion is ln(value / min) / ln(max / min): for 640 that is ln 32 / ln 1000
    // = 0.50172. Inversion takes 1 minus the proportion, so -96 on -30..0 gives 1 - (-66 / 30) =
    // 3.2.
    const Case cases[] = {
        { 20.0f, 20000.0f, 1, false, 632.456f, 0.5f },  // geometric mean is the middle
        { 20.0f, 20000.0f, 1, false, 20.0f, 0.0f },
        { 20.0f, 20000.0f, 1, false, 640.0f, 0.50172f }, // the middle handle's column
        { 20.0f, 20000.0f, 1, true, 20.0f, 1.0f },
        { 20.0f, 20000.0f, 1, true, 20000.0f, 0.0f },
        { 0.25f, 4.0f, 1, false, 1.0f, 0.5f },
        { 0.25f, 4.0f, 1, false, 2.0f, 0.75f },
        { -24.0f, 0.0f, 0, false, -6.0f, 0.75f },
        { -30.0f, 0.0f, 0, true, 0.0f, 0.0f },           // 0 dB at the top
        { -30.0f, 0.0f, 0, true, -30.0f, 1.0f },
        { -30.0f, 0.0f, 0, true, -96.0f, 3.2f },         // no clamping: below the bottom
        { 0.0f, 0.25f, 0, false, 0.1f, 0.4f },
        { 0.0f, 0.25f, 0, false, 2.5f, 10.0f },
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.min << ".." << c.max << " log " << c.log << " inv " << c.inverted
                                        << " v " << c.value);
        OvValueRange r;
        r.init(c.min, c.max, c.log);
        r.setInverted(c.inverted);
        EXPECT_NEAR(r.toProportion(c.value), c.proportion, 1e-4f);
        // The tolerance grows with the value, about 0.06 at 632.456; the fixed part keeps it above
        // zero when the value is 0.
        EXPECT_NEAR(r.fromProportion(c.proportion), c.value, std::fabs(c.value) * 1e-4f + 1e-4f);
    }
}

TEST(ValueRange, LogarithmicOutsideTheRangeIsNotClamped)
{
    OvValueRange r;
    r.init(20.0f, 20000.0f, 1);
    // The range spans a factor of 1000, so a third of its length is one decade: 20 / 10 below the
    // start, 20000 x 10 past the end.
    EXPECT_NEAR(r.fromProportion(-1.0f / 3.0f), 2.0f, 1e-4f);
    EXPECT_NEAR(r.fromProportion(4.0f / 3.0f), 200000.0f, 1.0f);
    EXPECT_NEAR(r.toProportion(2.0f), -1.0f / 3.0f, 1e-5f);
}
