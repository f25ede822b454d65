/*
 * Tests running statistics that are fed one sample at a time, and the clock FxTimeNow. RunStatsAdd
 * updates a zeroed RunStats in place and returns the new count; deviations are measured from the
 * first sample, not from the mean.
 */
#include "fxlib/RunStats.h"

#include <gtest/gtest.h>

#include <cstring>
#include <type_traits>
#include <vector>

TEST(RunStats, AccumulatesMinMaxCountAndSums)
{
    struct Case
    {
        std::vector<double> samples;
        double min, max, sum, sumDev, sumSqDev;
    };
    // For 3, 1, 2 the deviations from the first sample are 0, -2 and -1, so sumDev is -3 and
    // sumSqDev is 0 + 4 + 1 = 5.
    const Case cases[] = {
        {{3.0, 1.0, 2.0}, 1.0, 3.0, 6.0, -3.0, 5.0},
        {{7.5}, 7.5, 7.5, 7.5, 0.0, 0.0},
        {{-1.0, -4.0, 2.0, 2.0}, -4.0, 2.0, -1.0, 3.0, 27.0},
        {{0.0, 0.0}, 0.0, 0.0, 0.0, 0.0, 0.0},
    };
    for (const Case& c : cases)
    {
        RunStats s;
        std::memset(&s, 0, sizeof(s));
        int64_t n = 0;
        for (double x : c.samples)
            EXPECT_EQ(RunStatsAdd(&s, x), ++n);
        EXPECT_EQ(s.count, static_cast<int64_t>(c.samples.size()));
        EXPECT_EQ(s.min, c.min);
        EXPECT_EQ(s.max, c.max);
        EXPECT_EQ(s.sum, c.sum);
        EXPECT_EQ(s.first, c.samples[0]);
        EXPECT_EQ(s.sumDev, c.sumDev);
        EXPECT_EQ(s.sumSqDev, c.sumSqDev);
    }
}

TEST(RunStats, CountIsSixtyFourBit)
{
    static_assert(std::is_same<decltype(RunStats::count), int64_t>::value, "64-bit count");
    RunStats s;
    std::memset(&s, 0, sizeof(s));
    s.count = int64_t(1) << 31; // past the range of a 32-bit count
    // With a non-zero count, the first sample's fields need filling by hand.
    s.first = s.min = s.max = 1.0;
    EXPECT_EQ(RunStatsAdd(&s, 2.0), (int64_t(1) << 31) + 1);
    EXPECT_EQ(s.max, 2.0);
}

TEST(FxTimeNow, NeverGoesBackwards)
{
    double last = FxTimeNow();
    for (int i = 0; i < 1000; ++i)
    {
        const double now = FxTimeNow();
        ASSERT_GE(now, last);
        last = now;
    }
}
