#include "fxlib/MultiDelay.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

namespace
{
// A test signal whose every sample is distinct and exactly representable.
float Sig(uint64_t t)
{
    return 1.0f + static_cast<float>(t % 4093) * (1.0f / 1024.0f);
}

// Runs a MultiDelay over a stream of the test signal in blocks, both channels
// (channel 1 carries the negated signal), in place or from separate buffers.
struct DelayRun
{
    MultiDelay* d;
    uint64_t t = 0; // stream position
    std::vector<float> out0, out1;

    explicit DelayRun(int maxDelay) : d(MultiDelayNew(maxDelay)) {}
    ~DelayRun() { MultiDelayFree(d); }

    void Run(uint64_t n, bool inPlace = false)
    {
        std::vector<float> a(n), b(n), oa(n), ob(n);
        for (uint64_t i = 0; i < n; ++i)
        {
            a[i] = Sig(t + i);
            b[i] = -Sig(t + i);
        }
        float* in[2] = {a.data(), b.data()};
        float* outp[2] = {oa.data(), ob.data()};
        MultiDelayProcess(d, in, inPlace ? in : outp, n);
        const std::vector<float>& ra = inPlace ? a : oa;
        const std::vector<float>& rb = inPlace ? b : ob;
        out0.insert(out0.end(), ra.begin(), ra.end());
        out1.insert(out1.end(), rb.begin(), rb.end());
        t += n;
    }

    // The input delayed by 'delay' samples at stream position u (0 before the start).
    static float Delayed(uint64_t u, uint64_t delay) { return u < delay ? 0.0f : Sig(u - delay); }
};
} // namespace

TEST(MultiDelay, RingSizeIsLeastPowerOfTwoAboveMaximum)
{
    struct Case
    {
        int maxDelay;
        uint64_t expectMax;
        int expectRing;
    };
    const Case cases[] = {
        {-7, 1, 2}, {0, 1, 2}, {1, 1, 2}, {2, 2, 4}, {3, 3, 4}, {4, 4, 8},
        {24000, 24000, 32768}, {32767, 32767, 32768}, {32768, 32768, 65536},
    };
    for (const Case& c : cases)
    {
        MultiDelay* d = MultiDelayNew(c.maxDelay);
        ASSERT_NE(d, nullptr);
        ASSERT_EQ(d->numChannels, 2);
        for (int ch = 0; ch < 2; ++ch)
        {
            const MultiDelayLine* l = d->lines[ch];
            EXPECT_EQ(l->maxDelay, c.expectMax) << c.maxDelay;
            EXPECT_EQ(l->ringSize, c.expectRing) << c.maxDelay;
            EXPECT_EQ(l->mask, c.expectRing - 1) << c.maxDelay;
            EXPECT_EQ(l->fadeLen, 256u);
            EXPECT_EQ(l->delay, 0u);
            for (int i = 0; i < l->ringSize; ++i)
                ASSERT_EQ(l->ring[i], 0.0f);
        }
        MultiDelayFree(d);
    }
}

TEST(MultiDelay, PlainDelayAcrossBlockSizes)
{
    struct Case
    {
        int maxDelay;
        int delay;
        uint64_t block;
        bool inPlace;
    };
    const Case cases[] = {
        {1, 1, 1, false},       {1, 1, 64, true},        {100, 7, 13, false},
        {100, 100, 100, true},  {24000, 23999, 4096, false}, {255, 255, 1000, true},
    };
    for (const Case& c : cases)
    {
        DelayRun r(c.maxDelay);
        MultiDelaySetDelay(r.d, c.delay, 0);
        for (int k = 0; k < 12; ++k)
            r.Run(c.block, c.inPlace);
        // The wrap of the read and write positions over the ring is covered once
        // the stream is longer than the ring.
        for (uint64_t u = 0; u < r.t; ++u)
        {
            ASSERT_EQ(r.out0[u], DelayRun::Delayed(u, c.delay)) << "delay " << c.delay << " at " << u;
            ASSERT_EQ(r.out1[u], -DelayRun::Delayed(u, c.delay)) << "delay " << c.delay << " at " << u;
        }
    }
}

TEST(MultiDelay, RequestsAreClampedAndEqualRequestsIgnored)
{
    struct Case
    {
        int request;
        uint64_t expect;
    };
    const Case cases[] = {{50, 50}, {100, 100}, {101, 100}, {1 << 30, 100}, {-1, 100}, {0, 0}};
    for (const Case& c : cases)
    {
        MultiDelay* d = MultiDelayNew(100);
        MultiDelaySetDelay(d, c.request, 0);
        EXPECT_EQ(d->lines[0]->requestedDelay, c.expect) << c.request;
        EXPECT_EQ(d->lines[0]->delay, 0u) << "nothing changes before the next process";
        float buf[2][4] = {};
        float* io[2] = {buf[0], buf[1]};
        MultiDelayProcess(d, io, io, 4);
        EXPECT_EQ(d->lines[0]->delay, c.expect);
        EXPECT_EQ(d->lines[1]->delay, c.expect);
        MultiDelayFree(d);
    }

    // A faded request for the delay already in force starts no fade.
    DelayRun r(400);
    MultiDelaySetDelay(r.d, 40, 0);
    r.Run(100);
    MultiDelaySetDelay(r.d, 40, 1);
    r.Run(100);
    EXPECT_EQ(r.d->lines[0]->fadeLeft, 0u);
    EXPECT_EQ(r.d->lines[0]->changePending, 0);
    for (uint64_t u = 0; u < r.t; ++u)
        ASSERT_EQ(r.out0[u], DelayRun::Delayed(u, 40)) << u;
}

TEST(MultiDelay, FadeFromOneDelayToAnotherAcrossBlocks)
{
    // fadeLen 192, 100 -> 300 requested before a block of 256: samples 0-191 carry
    // the 100-sample delayed signal fading out, 192-255 the 300-sample delayed
    // signal fading in, and the next block finishes the fade-in in 128 samples.
    DelayRun r(1000);
    MultiDelaySetFadeLength(r.d, 192);
    MultiDelaySetDelay(r.d, 100, 0);
    r.Run(512);
    const uint64_t start = r.t;
    MultiDelaySetDelay(r.d, 300, 1);
    r.Run(256);
    EXPECT_EQ(r.d->lines[0]->delay, 300u);
    EXPECT_EQ(r.d->lines[0]->fadeLeft, 128u);
    r.Run(256);
    EXPECT_EQ(r.d->lines[0]->fadeLeft, 0u);

    for (uint64_t k = 0; k < 512; ++k)
    {
        const uint64_t u = start + k;
        float expect;
        if (k < 192)
            expect = DelayRun::Delayed(u, 100) * (1.0f - static_cast<float>(k) / 192.0f);
        else if (k < 384)
            expect = DelayRun::Delayed(u, 300) * (static_cast<float>(k - 192) / 192.0f);
        else
            expect = DelayRun::Delayed(u, 300);
        if (k >= 384)
            ASSERT_EQ(r.out0[u], expect) << k; // after the fade: exactly the delayed signal
        else
            ASSERT_NEAR(r.out0[u], expect, 2e-5f) << k;
        ASSERT_EQ(r.out1[u], -r.out0[u]) << k;
    }
    // The fade is continuous: no step larger than the signal's own step plus one
    // fade increment of its level.
    for (uint64_t k = 1; k < 512; ++k)
        ASSERT_LT(std::fabs(r.out0[start + k] - r.out0[start + k - 1]), 0.05f) << k;
}

TEST(MultiDelay, FadeFromZeroFillsTheNewDelayWithFadedInput)
{
    DelayRun r(1000);
    MultiDelaySetFadeLength(r.d, 192);
    r.Run(64); // pass-through
    for (uint64_t u = 0; u < 64; ++u)
        ASSERT_EQ(r.out0[u], Sig(u));
    const uint64_t start = r.t;
    MultiDelaySetDelay(r.d, 300, 1);
    for (int k = 0; k < 8; ++k)
        r.Run(100);

    const uint64_t mid = start + 192;
    for (uint64_t u = start; u < r.t; ++u)
    {
        const uint64_t k = u - start;
        if (u < mid)
        {
            // The direct signal fades out.
            ASSERT_NEAR(r.out0[u], Sig(u) * (1.0f - static_cast<float>(k) / 192.0f), 2e-5f) << k;
        }
        else if (u < mid + 300)
        {
            ASSERT_EQ(r.out0[u], 0.0f) << "silent until the new delay is filled, at " << k;
        }
        else if (u < mid + 300 + 192)
        {
            // Input that entered during the fade-in comes out faded.
            const float g = static_cast<float>(u - 300 - mid) / 192.0f;
            ASSERT_NEAR(r.out0[u], Sig(u - 300) * g, 2e-5f) << k;
        }
        else
        {
            ASSERT_EQ(r.out0[u], Sig(u - 300)) << k;
        }
    }
}

// A fade from a delay of 0 zero-fills the ring a share per call during its
// first half instead of all at the middle: with old signal in the ring and
// every kind of block length, the output is bit for bit that of the fill at
// the middle, and a call zero-fills no more than its share of the ring.
TEST(MultiDelay, FadeFromZeroSpreadsTheZeroFillOverTheFirstHalf)
{
    for (uint64_t block : {1u, 7u, 32u, 100u, 191u, 1024u})
    {
        SCOPED_TRACE(block);
        DelayRun spread(24000), atMiddle(24000);
        atMiddle.d->zeroFillAtMiddle = 1;
        for (DelayRun* r : {&spread, &atMiddle})
        {
            MultiDelaySetFadeLength(r->d, 192);
            MultiDelaySetDelay(r->d, 23000, 0); // old signal through most of the ring
            r->Run(40000);
            MultiDelaySetDelay(r->d, 0, 1);
            r->Run(2000);
        }
        ASSERT_EQ(spread.d->lines[0]->delay, 0u);
        const uint64_t ringSize = static_cast<uint64_t>(spread.d->lines[0]->ringSize);
        for (DelayRun* r : {&spread, &atMiddle})
            MultiDelaySetDelay(r->d, 2000, 1); // from 0: the fade that zero-fills
        uint64_t left = 6000;
        while (left > 0)
        {
            const uint64_t n = std::min<uint64_t>(block, left);
            const uint64_t before = spread.d->lines[0]->zeroed;
            spread.Run(n);
            atMiddle.Run(n);
            const MultiDelayLine* l = spread.d->lines[0];
            if (l->fadeLeft > l->fadeLen)
            {
                EXPECT_LE(l->zeroed - before, ringSize * n / 192 + 1);
            }
            left -= n;
        }
        EXPECT_EQ(spread.d->lines[0]->zeroed, ringSize);
        ASSERT_EQ(spread.out0.size(), atMiddle.out0.size());
        EXPECT_EQ(0, std::memcmp(spread.out0.data(), atMiddle.out0.data(), spread.out0.size() * sizeof(float)));
        EXPECT_EQ(0, std::memcmp(spread.out1.data(), atMiddle.out1.data(), spread.out1.size() * sizeof(float)));
        // The new delay starts from silence (none of the old signal is left)
        // and then carries the signal.
        const uint64_t mid = 42000 + 192;
        for (uint64_t u = mid; u < mid + 2000; ++u)
            ASSERT_EQ(spread.out0[u], 0.0f) << u;
        EXPECT_EQ(spread.out0[mid + 2000 + 192 + 5], Sig(mid + 192 + 5));
    }
}

TEST(MultiDelay, FadeToZeroEndsInPassThroughWithoutWritingTheRing)
{
    DelayRun r(1000);
    MultiDelaySetFadeLength(r.d, 64);
    MultiDelaySetDelay(r.d, 300, 0);
    r.Run(400);
    const uint64_t start = r.t;
    MultiDelaySetDelay(r.d, 0, 1);
    r.Run(128);
    EXPECT_EQ(r.d->lines[0]->delay, 0u);
    EXPECT_EQ(r.d->lines[0]->fadeLeft, 0u);
    for (uint64_t k = 64; k < 128; ++k)
        ASSERT_NEAR(r.out0[start + k], Sig(start + k) * (static_cast<float>(k - 64) / 64.0f), 2e-5f) << k;

    std::vector<float> ringBefore(r.d->lines[0]->ring, r.d->lines[0]->ring + r.d->lines[0]->ringSize);
    const uint64_t writeBefore = r.d->lines[0]->writePos;
    const uint64_t from = r.t;
    r.Run(300, false);
    r.Run(300, true);
    for (uint64_t u = from; u < r.t; ++u)
        ASSERT_EQ(r.out0[u], Sig(u)) << u;
    EXPECT_EQ(r.d->lines[0]->writePos, writeBefore);
    EXPECT_EQ(0, std::memcmp(ringBefore.data(), r.d->lines[0]->ring, ringBefore.size() * sizeof(float)));
}

TEST(MultiDelay, RequestDuringFadeWaitsForALaterCall)
{
    DelayRun r(1000);
    MultiDelaySetFadeLength(r.d, 64);
    MultiDelaySetDelay(r.d, 100, 0);
    r.Run(200);
    MultiDelaySetDelay(r.d, 300, 1);
    r.Run(100); // fade of 128 samples: 28 left
    MultiDelaySetDelay(r.d, 50, 1);
    const uint64_t second = r.t;
    r.Run(100); // finishes the fade, then stays at 300 for the rest of the call
    EXPECT_EQ(r.d->lines[0]->delay, 300u);
    EXPECT_EQ(r.d->lines[0]->changePending, 1);
    for (uint64_t u = second + 28; u < r.t; ++u)
        ASSERT_EQ(r.out0[u], DelayRun::Delayed(u, 300)) << u - second;

    r.Run(128); // the waiting request starts its fade at the start of this call
    EXPECT_EQ(r.d->lines[0]->delay, 50u);
    EXPECT_EQ(r.d->lines[0]->changePending, 0);
    r.Run(100);
    for (uint64_t u = r.t - 100; u < r.t; ++u)
        ASSERT_EQ(r.out0[u], DelayRun::Delayed(u, 50)) << u;
}

TEST(MultiDelay, JumpsTakeEffectAtTheNextCallWithoutGainChange)
{
    struct Case
    {
        int from;
        int to;
        int fade;
        uint64_t fadeLen;
    };
    // A jump is asked for either without a fade or with a fade length of 0.
    const Case cases[] = {{100, 300, 0, 256}, {300, 100, 0, 256}, {0, 250, 0, 256},
                          {250, 0, 0, 256},   {100, 300, 1, 0},   {0, 40, 1, 0}};
    for (const Case& c : cases)
    {
        DelayRun r(1000);
        MultiDelaySetFadeLength(r.d, c.fadeLen);
        MultiDelaySetDelay(r.d, c.from, 0);
        r.Run(500);
        const uint64_t start = r.t;
        MultiDelaySetDelay(r.d, c.to, c.fade);
        r.Run(37);
        r.Run(500);
        for (uint64_t u = start; u < r.t; ++u)
        {
            // Samples already in the ring come from the old stream; nothing is
            // scaled. While the delay was 0 the ring was not written, so a jump
            // from 0 first reads the ring as it was (here: never written).
            const uint64_t k = u - start;
            const float expect = (c.from == 0 && k < static_cast<uint64_t>(c.to)) ? 0.0f : DelayRun::Delayed(u, c.to);
            ASSERT_EQ(r.out0[u], expect) << c.from << "->" << c.to << " at " << k;
        }
    }
}

TEST(MultiDelay, ClearSilencesTheMemoryButKeepsTheDelay)
{
    DelayRun r(100);
    MultiDelaySetDelay(r.d, 20, 0);
    r.Run(60);
    MultiDelayClear(r.d);
    const uint64_t start = r.t;
    r.Run(60);
    EXPECT_EQ(r.d->lines[0]->delay, 20u);
    for (uint64_t k = 0; k < 60; ++k)
        ASSERT_EQ(r.out0[start + k], k < 20 ? 0.0f : Sig(start + k - 20)) << k;
}

TEST(GainRamp, RampsEndExactlyOnTarget)
{
    struct Case
    {
        float from;
        float to;
        uint64_t rampLen;
        uint64_t block;
    };
    const Case cases[] = {
        {1.0f, 0.3f, 128, 100}, {0.0f, 1.0f, 192, 1}, {0.7f, -0.2f, 3, 512},
        {1.0f, 0.0f, 128, 128}, {0.1f, 0.9f, 177, 64},
    };
    for (const Case& c : cases)
    {
        GainRamp g;
        GainRampInit(&g);
        EXPECT_EQ(g.channels, 2);
        EXPECT_EQ(g.rampLen, 128u);
        GainRampSetLength(&g, c.rampLen);
        GainRampSet(&g, c.from, false);
        GainRampSet(&g, c.to, true);
        EXPECT_EQ(g.samplesLeft, c.rampLen);

        const uint64_t total = c.rampLen + 300;
        std::vector<float> out;
        uint64_t done = 0;
        while (done < total)
        {
            const uint64_t n = std::min(c.block, total - done);
            std::vector<float> a(n, 1.0f), b(n, -2.0f);
            float* io[2] = {a.data(), b.data()};
            GainRampProcess(&g, io, io, n);
            for (uint64_t i = 0; i < n; ++i)
                ASSERT_EQ(b[i], -2.0f * a[i]);
            out.insert(out.end(), a.begin(), a.end());
            done += n;
        }
        EXPECT_EQ(g.samplesLeft, 0u);
        EXPECT_EQ(g.gain, c.to);
        EXPECT_EQ(out[0], c.from) << "the first ramp sample has the old gain";
        const float lo = std::min(c.from, c.to), hi = std::max(c.from, c.to);
        for (uint64_t i = 0; i < c.rampLen; ++i)
        {
            const float expect = c.from + (c.to - c.from) * static_cast<float>(i) / static_cast<float>(c.rampLen);
            ASSERT_NEAR(out[i], expect, 1e-5f) << i;
            ASSERT_GE(out[i], lo - 1e-6f);
            ASSERT_LE(out[i], hi + 1e-6f);
        }
        for (uint64_t i = c.rampLen; i < total; ++i)
            ASSERT_EQ(out[i], c.to) << "holds exactly the target at " << i;
    }
}

TEST(GainRamp, SetAtOnceAndNoOpCases)
{
    GainRamp g;
    GainRampInit(&g);

    // Interpolated set to the gain in force: no ramp.
    GainRampSet(&g, 1.0f, true);
    EXPECT_EQ(g.samplesLeft, 0u);
    EXPECT_EQ(g.gain, 1.0f);

    // Ramp length 0: at once.
    GainRampSetLength(&g, 0);
    GainRampSet(&g, 0.5f, true);
    EXPECT_EQ(g.samplesLeft, 0u);
    EXPECT_EQ(g.gain, 0.5f);

    // Without interpolation a running ramp stops at the new value.
    GainRampSetLength(&g, 128);
    GainRampSet(&g, 1.0f, true);
    float a[16], b[16];
    for (int i = 0; i < 16; ++i)
        a[i] = b[i] = 1.0f;
    float* io[2] = {a, b};
    GainRampProcess(&g, io, io, 16);
    GainRampSet(&g, 0.25f, false);
    EXPECT_EQ(g.samplesLeft, 0u);
    EXPECT_EQ(g.gain, 0.25f);

    // An interpolated set to the value reached mid-ramp stops the ramp there,
    // rather than letting it carry on to the older target.
    GainRampSet(&g, 0.75f, true);
    GainRampProcess(&g, io, io, 16);
    const float reached = g.gain;
    ASSERT_GT(g.samplesLeft, 0u);
    GainRampSet(&g, reached, true);
    EXPECT_EQ(g.samplesLeft, 0u);
    for (int i = 0; i < 16; ++i)
        a[i] = b[i] = 1.0f;
    GainRampProcess(&g, io, io, 16);
    for (int i = 0; i < 16; ++i)
        ASSERT_EQ(a[i], reached);

    // GainApply uses the gain alone, into separate buffers.
    float out0[16], out1[16];
    float* outp[2] = {out0, out1};
    GainApply(&g, io, outp, 16);
    EXPECT_EQ(out0[5], reached * a[5]);
}

TEST(PeakMeter, KeepsLargestMagnitudeAndFlushesTinySamples)
{
    PeakMeter m;
    PeakMeterInit(&m);
    EXPECT_EQ(m.channels, 2);
    EXPECT_EQ(m.samples, 0u);

    float l[5] = {0.25f, -0.75f, 1e-11f, -5e-11f, 2e-10f};
    float r[5] = {1e-11f, 0.0f, 0.0f, 0.0f, 0.0f};
    float* bufs[2] = {l, r};
    PeakMeterProcess(&m, bufs, 5);
    EXPECT_EQ(m.peak[0], 0.75f);
    EXPECT_EQ(m.peak[1], 1e-11f) << "the tiny sample is metered before it is flushed";
    EXPECT_EQ(m.samples, 5u);
    const float expectL[5] = {0.25f, -0.75f, 0.0f, 0.0f, 2e-10f};
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(l[i], expectL[i]) << i;
    EXPECT_EQ(r[0], 0.0f);

    // Peaks hold until read; samples accumulate.
    float l2[3] = {0.5f, -0.1f, 0.2f};
    float r2[3] = {-2.0f, 0.0f, 0.0f};
    float* bufs2[2] = {l2, r2};
    PeakMeterProcess(&m, bufs2, 3);
    EXPECT_EQ(m.peak[0], 0.75f);
    EXPECT_EQ(m.peak[1], 2.0f);
    EXPECT_EQ(m.samples, 8u);

    // Only 'channels' buffers are touched.
    m.channels = 1;
    float l3[1] = {1e-12f};
    float r3[1] = {1e-12f};
    float* bufs3[2] = {l3, r3};
    PeakMeterProcess(&m, bufs3, 1);
    EXPECT_EQ(l3[0], 0.0f);
    EXPECT_EQ(r3[0], 1e-12f);
}

TEST(PeakMeter, MatchesPlainLoopAtEveryLengthAndNearTheFlushBound)
{
    // The meter runs four samples at a time; peaks and flushed samples must be
    // those of the plain loop (bound 1e-10 compared in double), for lengths
    // with and without a remainder, with NaN, -0 and the floats around 1e-10.
    const float below = std::nextafter(1e-10f, 0.0f);
    const float special[] = {1e-10f, -1e-10f, below, -below, std::nextafter(1e-10f, 1.0f), -0.0f,
                             std::numeric_limits<float>::quiet_NaN(), 3.0f, -4.0f, 1e-30f};
    for (uint64_t n : {0u, 1u, 3u, 4u, 5u, 8u, 13u, 32u})
    {
        SCOPED_TRACE(n);
        float x[32], ref[32];
        uint32_t seed = 7u + static_cast<uint32_t>(n);
        for (uint64_t i = 0; i < n; ++i)
        {
            seed = seed * 1664525u + 1013904223u;
            x[i] = i % 3 == 0 ? special[(i / 3 + n) % 10] : static_cast<float>(seed >> 8) / 8388608.0f - 1.0f;
            ref[i] = x[i];
        }
        float refPeak = 0.5f;
        for (uint64_t i = 0; i < n; ++i)
        {
            const float a = std::fabs(ref[i]);
            if (a > refPeak)
                refPeak = a;
            if (static_cast<double>(a) < 1e-10)
                ref[i] = 0.0f;
        }
        PeakMeter m;
        PeakMeterInit(&m);
        m.channels = 1;
        m.peak[0] = 0.5f;
        float* bufs[1] = {x};
        PeakMeterProcess(&m, bufs, n);
        EXPECT_EQ(m.peak[0], refPeak);
        for (uint64_t i = 0; i < n; ++i)
            EXPECT_EQ(std::memcmp(&x[i], &ref[i], sizeof(float)), 0) << i;
    }
}

TEST(BufOps, MoveCopyAndAdd)
{
    // Overlapping moves in both directions.
    for (int shift : {-3, 3})
    {
        float buf[16];
        for (int i = 0; i < 16; ++i)
            buf[i] = static_cast<float>(i);
        float* dst = shift > 0 ? buf + shift : buf;
        const float* src = shift > 0 ? buf : buf - shift;
        BufMove(dst, src, 10);
        for (int i = 0; i < 10; ++i)
            ASSERT_EQ(dst[i], static_cast<float>(i + (shift > 0 ? 0 : -shift))) << shift << " " << i;
    }

    float a0[4] = {1, 2, 3, 4}, a1[4] = {5, 6, 7, 8};
    float b0[4] = {}, b1[4] = {};
    float* src[2] = {a0, a1};
    float* dst[2] = {b0, a1}; // second channel is the same buffer: skipped
    BufCopy(dst, src, 2, 4);
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_EQ(b0[i], a0[i]);
        EXPECT_EQ(a1[i], static_cast<float>(5 + i));
    }

    float* sum[2] = {b0, b1};
    BufAdd(sum, src, 2, 4);
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_EQ(b0[i], 2.0f * a0[i]);
        EXPECT_EQ(b1[i], a1[i]);
    }
}
