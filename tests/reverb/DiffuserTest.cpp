// Diffuser: offsets and segment lengths, the coefficients of the "Diffusion"
// slot, the allpass responses, the 30 ms glide, reset, in-place and
// block-size independence.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

#include "reverb/BrDiff.h"

namespace
{
// One buffer per side, zero-filled and equally long; the helpers below take the length from l
// alone, so r must match it.
struct Stereo
{
    std::vector<float> l, r;
    explicit Stereo(size_t n = 0) : l(n, 0.0f), r(n, 0.0f) {}
};

// Repeatable noise from a 32-bit generator whose unsigned overflow is well defined. Dropping the
// low 8 bits leaves 24, so dividing by 2^23 and subtracting 1 gives values in [-1, 1) that a float
// holds exactly. Left and right take alternate draws and so differ, which would reveal swapped
// sides.
Stereo Noise(size_t n, uint32_t seed)
{
    Stereo s(n);
    uint32_t x = seed;
    for (size_t i = 0; i < n; ++i)
    {
        x = x * 1664525u + 1013904223u;
        s.l[i] = (float)((double)(x >> 8) / 8388608.0 - 1.0);
        x = x * 1664525u + 1013904223u;
        s.r[i] = (float)((double)(x >> 8) / 8388608.0 - 1.0);
    }
    return s;
}

// Processes [from, to) through Fx::Process in blocks of `block`.
void Feed(BrDiff& d, const Stereo& in, Stereo& out, size_t from, size_t to, size_t block)
{
    // The last block is cut to what remains, so a range always ends exactly at `to`. The processor
    // keeps its state between calls, so consecutive ranges form one continuous stream. `block`
    // must not be 0, or pos would never advance.
    for (size_t pos = from; pos < to;)
    {
        const size_t m = std::min(block, to - pos);
        float* ip[2] = {const_cast<float*>(in.l.data()) + pos, const_cast<float*>(in.r.data()) + pos};
        float* op[2] = {out.l.data() + pos, out.r.data() + pos};
        d.Process(ip, op, m);
        pos += m;
    }
}

Stereo RunAll(BrDiff& d, const Stereo& in, size_t block = 512)
{
    Stereo out(in.l.size());
    Feed(d, in, out, 0, in.l.size(), block);
    return out;
}

// Two cascaded allpass filters in the textbook form, y[n] = -g x[n] + x[n-D] + g y[n-D].
std::vector<double> ReferenceCascade(const std::vector<float>& x, int d1, double a, int d2, double b)
{
    // Samples before the start count as zero. Working in double keeps the reference's own rounding
    // far below the tolerance of the float comparison.
    auto allpass = [](const std::vector<double>& in, int delay, double g) {
        std::vector<double> out(in.size(), 0.0);
        for (size_t n = 0; n < in.size(); ++n)
        {
            const double xd = n >= (size_t)delay ? in[n - delay] : 0.0;
            const double yd = n >= (size_t)delay ? out[n - delay] : 0.0;
            out[n] = -g * in[n] + xd + g * yd;
        }
        return out;
    };
    std::vector<double> in(x.begin(), x.end());
    return allpass(allpass(in, d1, a), d2, b);
}
} // namespace

TEST(BrDiff, OffsetsAndSegmentLengths)
{
    struct Case
    {
        float rate;
        int l1, l2;
        uint64_t interpLen;
    };
    // interpLen is 30 ms in samples, for example 0.03 * 48000 = 1440.
    const Case cases[] = {{44100.0f, 286, 759, 1323}, {48000.0f, 311, 826, 1440}, {192000.0f, 1245, 3304, 5760}};
    for (const Case& c : cases)
    {
        BrDiff d(c.rate);
        EXPECT_STREQ(d.name, "BrDiff");
        EXPECT_EQ(d.offsets[0], 0);
        EXPECT_EQ(d.offsets[1], c.l1) << c.rate;
        EXPECT_EQ(d.offsets[2], c.l2) << c.rate;
        // Offsets 0 to 2 serve the right side and 3 to 5 the left. The left block starts one past
        // l2 because its new input is stored before the right side reads its oldest sample at l2;
        // sharing that slot would overwrite it.
        EXPECT_EQ(d.offsets[3], c.l2 + 1);
        EXPECT_EQ(d.offsets[4], c.l2 + 1 + c.l1);
        EXPECT_EQ(d.offsets[5], 2 * c.l2 + 1);
        // The largest offset must stay below the ring size, otherwise masking would fold it onto a
        // slot that is still in use.
        EXPECT_LT(d.offsets[5], BrDiff::kRingSize);
        EXPECT_EQ(d.interpLen, c.interpLen) << c.rate;
        EXPECT_EQ(d.maxValues, 2);
        EXPECT_FALSE(d.active);
    }
    EXPECT_EQ(BrDiff(192000.0f).offsets[5], 6609);
}

TEST(BrDiff, CoefficientsFollowDiffusion)
{
    struct Case
    {
        float diffusion, a, b;
    };
    // The coefficients are 0.75 and 0.625 times the diffusion, and 2.0 gives the same result as
    // 1.0. These products are exact in binary, so strict equality is fair.
    const Case cases[] = {{0.0f, 0.0f, 0.0f}, {0.5f, 0.375f, 0.3125f}, {1.0f, 0.75f, 0.625f}, {2.0f, 0.75f, 0.625f}};
    {
        BrDiff d(44100.0f);
        EXPECT_EQ(d.c1.current, 0.375f);
        EXPECT_EQ(d.c2.current, 0.3125f);
        EXPECT_STREQ(d.diffusion.name, "Diffusion");
        EXPECT_EQ(d.diffusion.value, 0.5f);
    }
    for (const Case& c : cases)
    {
        // Handed over before the first Process: applied at once, no glide.
        BrDiff d(44100.0f);
        FxParamSetTarget(&d.diffusion, c.diffusion);
        Stereo in(16);
        RunAll(d, in);
        EXPECT_EQ(d.c1.current, c.a) << c.diffusion;
        EXPECT_EQ(d.c2.current, c.b) << c.diffusion;
        EXPECT_EQ(d.samplesLeft, 0u);
    }
}

// With both coefficients at 0, each allpass only passes on its delayed sample, so the two delays
// add up to L1 + (L2 - L1) = L2. No rounding takes place and the output must equal the input
// exactly, 826 samples later at 48 kHz.
TEST(BrDiff, ZeroDiffusionIsAPureDelay)
{
    for (float rate : {44100.0f, 48000.0f})
    {
        BrDiff d(rate);
        FxParamSetTarget(&d.diffusion, 0.0f);
        const Stereo in = Noise(4000, 3);
        const Stereo out = RunAll(d, in, 300);
        const size_t l2 = (size_t)d.offsets[2];
        for (size_t i = 0; i < in.l.size(); ++i)
        {
            ASSERT_EQ(out.l[i], i >= l2 ? in.l[i - l2] : 0.0f) << rate << " " << i;
            ASSERT_EQ(out.r[i], i >= l2 ? in.r[i - l2] : 0.0f) << rate << " " << i;
        }
    }
}

// Each side is two cascaded allpasses (delays L1 and L2 - L1); the sides never mix.
TEST(BrDiff, ImpulseResponsesAreAllpassAndStayOnTheirSide)
{
    struct Case
    {
        float rate, diffusion;
        int side;
    };
    const Case cases[] = {{44100.0f, 0.5f, 0}, {44100.0f, 1.0f, 1}, {48000.0f, 0.25f, 0}, {192000.0f, 1.0f, 0}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.rate << " d=" << c.diffusion << " side " << c.side);
        BrDiff d(c.rate);
        FxParamSetTarget(&d.diffusion, c.diffusion);
        // Long enough for the feedback tail to die away even at 192 kHz, where the longer delay is
        // 3304 - 1245 = 2059 samples; a cut-off tail would lower the energy sum below.
        Stereo in(400000);
        (c.side == 0 ? in.l : in.r)[0] = 1.0f;
        const Stereo out = RunAll(d, in, 4096);
        const std::vector<float>& same = c.side == 0 ? out.l : out.r;
        const std::vector<float>& other = c.side == 0 ? out.r : out.l;
        for (float v : other)
            ASSERT_EQ(v, 0.0f);
        const int l1 = d.offsets[1], l2 = d.offsets[2];
        const std::vector<double> want =
            ReferenceCascade(c.side == 0 ? in.l : in.r, l1, d.c1.current, l2 - l1, d.c2.current);
        double energy = 0.0;
        for (size_t i = 0; i < same.size(); ++i)
        {
            ASSERT_NEAR(same[i], want[i], 1e-5) << i;
            energy += (double)same[i] * same[i];
        }
        // An allpass has unit gain at every frequency, so by Parseval the squared impulse response
        // sums to 1.
        EXPECT_NEAR(energy, 1.0, 1e-3);
    }
}

// While active at 48 kHz, 0.5 -> 1: c1 rises from 0.375 to 0.75 in 1440 equal
// steps, the first sample already one step up, ending exactly on 0.75.
TEST(BrDiff, GlideOver30Milliseconds)
{
    BrDiff d(48000.0f);
    Stereo in = Noise(4000, 8), out(4000);
    Feed(d, in, out, 0, 100, 100); // activates
    ASSERT_TRUE(d.active);
    FxParamSetTarget(&d.diffusion, 1.0f);
    const float step1 = (0.75f - 0.375f) * (1.0f / 1440.0f);
    const float step2 = (0.625f - 0.3125f) * (1.0f / 1440.0f);
    // The expected values are built by repeated float addition, like the glide itself; computing
    // start + n * step would round differently and break the exact comparison.
    float expect1 = 0.375f, expect2 = 0.3125f;
    for (size_t i = 100; i < 100 + 1439; ++i)
    {
        Feed(d, in, out, i, i + 1, 1);
        expect1 += step1;
        expect2 += step2;
        ASSERT_EQ(d.c1.current, expect1) << i;
        ASSERT_EQ(d.c2.current, expect2) << i;
        ASSERT_FALSE(d.IsSettled());
        if (i == 700)
            FxParamSetTarget(&d.diffusion, 0.0f); // waits for the glide to end
        ASSERT_EQ(d.diffusion.value, 1.0f);
    }
    EXPECT_EQ(d.c1.step, step1);
    // This is the 1440th step. It is compared with the target itself, because a sum of rounded
    // steps need not land there.
    Feed(d, in, out, 1539, 1540, 1);
    EXPECT_EQ(d.c1.current, 0.75f);
    EXPECT_EQ(d.c2.current, 0.625f);
    EXPECT_TRUE(d.IsSettled());
    // The change made at sample 700 is still pending: a finished glide does not pick it up until
    // the next Process call.
    EXPECT_EQ(d.diffusion.dirty.load(), 1);

    // The waiting change starts its own glide in the next call.
    Feed(d, in, out, 1540, 1541, 1);
    EXPECT_EQ(d.diffusion.value, 0.0f);
    EXPECT_EQ(d.c1.target, 0.0f);
    EXPECT_EQ(d.c1.current, 0.75f - 0.75f / 1440.0f);
    // The remaining 1439 steps run in blocks of 500, 500 and 439, so this glide also crosses block
    // borders.
    Feed(d, in, out, 1541, 1541 + 1439, 500);
    EXPECT_EQ(d.c1.current, 0.0f);
    EXPECT_EQ(d.c2.current, 0.0f);
}

TEST(BrDiff, ResetFinishesTheGlideAndClears)
{
    BrDiff d(44100.0f);
    Stereo in = Noise(3000, 1);
    RunAll(d, in);
    FxParamSetTarget(&d.diffusion, 0.9f);
    Stereo out(3000);
    // 200 samples are well short of the 1323 a glide takes at 44.1 kHz, so Reset arrives in the
    // middle of it.
    Feed(d, in, out, 0, 200, 200);
    EXPECT_FALSE(d.IsSettled());
    d.Reset();
    EXPECT_FALSE(d.active);
    EXPECT_EQ(d.samplesLeft, 0u);
    EXPECT_FLOAT_EQ(d.c1.current, 2.0f * 0.9f * 0.375f);
    EXPECT_FLOAT_EQ(d.c2.current, 2.0f * 0.9f * 0.3125f);
    for (int i = 0; i < BrDiff::kRingSize; ++i)
        ASSERT_EQ(d.ring[i], 0.0f);
    // 3000 samples exceed the longest delay, 759, so anything left over from the noise would have
    // time to come out.
    const Stereo silence(3000);
    const Stereo quiet = RunAll(d, silence);
    for (size_t i = 0; i < quiet.l.size(); ++i)
    {
        ASSERT_EQ(quiet.l[i], 0.0f);
        ASSERT_EQ(quiet.r[i], 0.0f);
    }
}

// With shared buffers, each input sample must be read before its output overwrites it. Both
// instances get the same change before the same block, and the glide from sample 1400 to 2840
// spans three blocks.
TEST(BrDiff, InPlaceEqualsSeparateBuffers)
{
    const Stereo in = Noise(5000, 12);
    BrDiff inPlaceFx(48000.0f), separateFx(48000.0f);
    Stereo inPlace = in, separate(5000);
    for (size_t pos = 0; pos < 5000; pos += 700)
    {
        if (pos == 1400) // a glide on the way
        {
            FxParamSetTarget(&inPlaceFx.diffusion, 0.1f);
            FxParamSetTarget(&separateFx.diffusion, 0.1f);
        }
        const size_t m = std::min<size_t>(700, 5000 - pos);
        float* io[2] = {inPlace.l.data() + pos, inPlace.r.data() + pos};
        inPlaceFx.Process(io, io, m);
        Feed(separateFx, in, separate, pos, pos + m, m);
    }
    EXPECT_EQ(inPlace.l, separate.l);
    EXPECT_EQ(inPlace.r, separate.r);
}

// A glide cut across any block sizes gives the same output.
TEST(BrDiff, BlockSizeIndependence)
{
    const size_t total = 12000;
    const Stereo in = Noise(total, 33);
    auto render = [&](size_t block) {
        BrDiff d(48000.0f);
        Stereo out(total);
        // Feed stops exactly at 2000 and 6000 whatever the block size, so both changes take effect
        // at the same sample in every render. The first glide ends at 3440, well before the second
        // change.
        Feed(d, in, out, 0, 2000, block);
        FxParamSetTarget(&d.diffusion, 0.95f);
        Feed(d, in, out, 2000, 6000, block);
        FxParamSetTarget(&d.diffusion, 0.2f); // a glide after the first has ended
        Feed(d, in, out, 6000, total, block);
        return out;
    };
    const Stereo ref = render(1);
    // The sizes place the glide's end differently: 1440 ends a block exactly on it, 1000 reaches
    // it inside the second block, and 2000 holds the whole glide in one.
    for (size_t block : {5, 64, 1000, 1440, 2000})
    {
        const Stereo out = render(block);
        EXPECT_EQ(out.l, ref.l) << block;
        EXPECT_EQ(out.r, ref.r) << block;
    }
}

// The steady diffuser runs on slot pointers between ring wraps; it must match
// the per-sample kernel on the masked ring, bit for bit, across many wraps of
// every slot and with blocks that end anywhere.
TEST(BrDiff, SteadyMatchesMaskedRingKernelAcrossWraps)
{
    const size_t total = 40000;
    const Stereo in = Noise(total, 91);
    for (size_t block : {1, 37, 1024})
    {
        SCOPED_TRACE(block);
        BrDiff d(48000.0f);
        FxParamSetTarget(&d.diffusion, 0.8f);
        Stereo out(total);
        Feed(d, in, out, 0, 1, 1);  // takes 0.8 over before the first sample: no glide
        ASSERT_TRUE(d.IsSettled());
        Feed(d, in, out, 1, total, block);

        // The literal kernel: ring index w + offset, masked, per sample.
        std::vector<float> ring(BrDiff::kRingSize, 0.0f);
        // The coefficients are constant from here on, so one copy serves the whole run, including
        // sample 0, which was already processed with them.
        const float a = d.c1.current, b = d.c2.current;
        const int* o = d.offsets;
        const int mask = BrDiff::kRingSize - 1;
        int w = 0;
        for (size_t i = 0; i < total; ++i)
        {
            auto at = [&](int k) -> float& { return ring[(w + k) & mask]; };
            at(o[3]) = in.l[i];
            at(o[0]) = in.r[i];
            // Each section needs just one delay line: it stores v = a * p + x and outputs p =
            // v[n-D] - a * x, which expands to the textbook form. The old slot value must be read
            // into p before the slot is overwritten. Regrouping the arithmetic could change the
            // rounding and fail the exact match.
            float p = at(o[1]) - a * at(o[0]);
            at(o[0]) = a * p + at(o[0]);
            float q = at(o[2]) - b * p;
            at(o[1]) = b * q + p;
            ASSERT_EQ(out.r[i], q) << i;
            p = at(o[4]) - a * at(o[3]);
            at(o[3]) = a * p + at(o[3]);
            q = at(o[5]) - b * p;
            at(o[4]) = b * q + p;
            ASSERT_EQ(out.l[i], q) << i;
            // Moving w down by one makes a value written at offset 0 appear at offset k after k
            // samples. From 0 the mask turns -1 into the top index.
            w = (w - 1) & mask;
        }
    }
}
