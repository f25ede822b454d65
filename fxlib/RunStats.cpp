/*
 * Reads a monotonic clock in seconds and folds samples into running statistics without storing
 * them.
 */
#include "fxlib/RunStats.h"

#include <chrono>

double FxTimeNow()
{
    using Clock = std::chrono::steady_clock;
    static_assert(Clock::period::num > 0 && Clock::period::den > 0, "clock period must be positive");
    const auto ticks = Clock::now().time_since_epoch();
    return std::chrono::duration<double>(ticks).count();
}

int64_t RunStatsAdd(RunStats* s, double x)
{
    // Zero-filled min would otherwise stay 0 for positive samples.
    if (s->count == 0)
    {
        s->first = x;
        s->min = x;
        s->max = x;
    }
    else
    {
        if (x < s->min)
            s->min = x;
        if (x > s->max)
            s->max = x;
    }
    s->count += 1;
    s->sum += x;
    // Samples 10, 12, 14 give sumDev 6, sumSqDev 20: variance 20/3 - (6/3)^2, about 2.67.
    const double d = x - s->first;
    s->sumDev += d;
    s->sumSqDev += d * d;
    return s->count;
}
