// The hall late algorithm: derived lengths at every sample rate, parameter
// behaviour, scale changes, block independence, stability, clicks and a golden
// impulse response.
//
// Golden files: tests/data/hall_ir_48000.f32 and hall_ir_192000.f32 hold the
// head of the hall's impulse response (raw little-endian float32, interleaved
// left/right, every kGoldenStride-th frame). After an intended change of the
// sound, regenerate them with
//     BR_REGEN_GOLDEN=1 build-x/tests/reverb_tests --gtest_filter='HallGolden.*'
// and review the diff in the commit.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "reverb/BrHall.h"

namespace
{
// Runs halls built by MakeHall over noise, sines and impulses and checks their positions, gains
// and output, often bit for bit. Parameter targets are set first and taken over by the next
// Process call: a new hall applies them at once, an active one moves there in timed segments, and
// Apply runs those to their end. The kernel tests feed one input to the hall and to RefProcess, a
// plain sample-by-sample form working on a second hall's state, and compare output and memory. The
// golden tests compare an impulse response with stored files.
std::unique_ptr<BrHall> MakeHall(float rate, float* memory = nullptr)
{
    // 48 kHz itself still takes the small ring of 65536 samples; rates above it get 262144. A null
    // memory makes the hall allocate its own ring.
    if (rate <= 48000.0f)
        return std::make_unique<BrHall48>(rate, memory);
    return std::make_unique<BrHall192>(rate, memory);
}

// A linear congruential generator with a fixed start, so a run can be repeated exactly. The
// unsigned product wraps at 2^32, which is part of the method.
struct Noise
{
    uint32_t s = 12345u;
    float Next()
    {
        s = s * 1664525u + 1013904223u;
        // The low 8 bits, the least random ones of such a generator, are dropped. The remaining 24
        // fit a float exactly, and the result lies in [-0.5, 0.5).
        return static_cast<float>(s >> 8) * (1.0f / 16777216.0f) - 0.5f;
    }
};

struct Stereo
{
    std::vector<float> l, r;
    explicit Stereo(size_t n = 0) : l(n, 0.0f), r(n, 0.0f) {}
    // Both sides are created with the same length, so the left one speaks for both.
    size_t size() const { return l.size(); }
};

// Left and right draw in turn from one generator, so the two sides differ. Samples after the burst
// stay 0, which leaves the tail to the hall alone; a burst of n or more fills the whole length.
Stereo NoiseBurst(size_t n, size_t burst, uint32_t seed = 1u)
{
    Stereo s(n);
    Noise a;
    a.s = seed;
    for (size_t i = 0; i < burst && i < n; ++i)
    {
        s.l[i] = a.Next();
        s.r[i] = a.Next();
    }
    return s;
}

// Runs the hall over 'in' in host blocks of 'block' samples, under the same
// denormal mode the effect controller sets.
Stereo RunHall(BrHall& h, const Stereo& in, size_t block)
{
    Stereo out(in.size());
    DenormalGuard guard;
    for (size_t pos = 0; pos < in.size(); pos += block)
    {
        // The last block may be shorter. A block of 0 would never advance pos.
        const size_t m = std::min(block, in.size() - pos);
        float* ins[2] = {const_cast<float*>(in.l.data() + pos), const_cast<float*>(in.r.data() + pos)};
        float* outs[2] = {out.l.data() + pos, out.r.data() + pos};
        h.Process(ins, outs, m);
    }
    return out;
}

// Input and output are the same buffers, so the hall must have read a sample before it writes that
// place.
void RunInPlace(BrHall& h, Stereo& buf, size_t block)
{
    DenormalGuard guard;
    for (size_t pos = 0; pos < buf.size(); pos += block)
    {
        const size_t m = std::min(block, buf.size() - pos);
        float* io[2] = {buf.l.data() + pos, buf.r.data() + pos};
        h.Process(io, io, m);
    }
}

// Hands over the pending targets. On a new (inactive) hall they take effect
// at once; on an active one the segments and commands they start are run to
// their end on silence.
void Apply(BrHall& h)
{
    float* none[2] = {nullptr, nullptr};
    // A call with no samples still hands over the parameters, and with a count of 0 the null
    // buffers are not touched.
    h.Process(none, none, 0);
    float l[64], r[64];
    float* bufs[2] = {l, r};
    // The count limits the wait to 64000 samples, so a hall that never settles cannot hang the
    // test. Three segments at 192 kHz need 3 * 3840 = 11520.
    for (int guard = 0; guard < 1000 && !h.IsSettled(); ++guard)
    {
        std::fill(l, l + 64, 0.0f);
        std::fill(r, r + 64, 0.0f);
        h.Process(bufs, bufs, 64);
    }
    h.Process(none, none, 0); // slots that waited for the hall to settle
    for (int guard = 0; guard < 1000 && !h.IsSettled(); ++guard)
    {
        std::fill(l, l + 64, 0.0f);
        std::fill(r, r + 64, 0.0f);
        h.Process(bufs, bufs, 64);
    }
}

// Stricter than comparing floats: 0 and -0 count as different, and equal NaN patterns as the same.
bool SameBits(const std::vector<float>& a, const std::vector<float>& b)
{
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(float)) == 0;
}

// The range is [from, to) and must not be empty, since its length is the divisor.
double Rms(const std::vector<float>& x, size_t from, size_t to)
{
    double s = 0.0;
    for (size_t i = from; i < to; ++i)
        s += static_cast<double>(x[i]) * x[i];
    return std::sqrt(s / static_cast<double>(to - from));
}

// The largest position that belongs to the first half. It has to stay below halfBase, or the first
// half would read and write in the second half's delay line.
int MaxFirstHalfPos(const BrHall& h)
{
    int m = 0;
    for (int k = 0; k < BrHall::kHallSecond; ++k)
        m = std::max(m, h.tankPos[k]);
    // Right taps 1..4 and left tap 5 lie in the first half.
    for (int k : {0, 1, 2, 3, 9})
        m = std::max(m, h.outPos[k]);
    return m;
}

// The largest position of the tank and the output taps. It has to stay below the ring size, or the
// mask would fold it onto a near position.
int MaxPos(const BrHall& h)
{
    int m = 0;
    for (int p : h.tankPos)
        m = std::max(m, p);
    for (int p : h.outPos)
        m = std::max(m, p);
    return m;
}
} // namespace

// ---------------------------------------------------------------------------
// Derived lengths

struct HallRateRow
{
    float rate;
    const char* name;
    int ringSize;
    // Follows the rate from 126 samples at 44.1 kHz, cut to a whole number: 126 * 48000 / 44100 =
    // 137.1 gives 137.
    uint64_t blockLen;
    int halfBase;
    int lfoDepth;
    // One segment of a parameter change, 20 ms: 882 samples at 44.1 kHz and 3840 at 192 kHz.
    uint64_t interpLen;
    int endAtScale1;
    int endAtScale15;
    int firstHalfEndAtScale15; // n2out of the first half
    // The first allpass is 245 samples at 44.1 kHz and scale 1; at half size 122.5 becomes 122.
    int ap1AtScale05;
};

TEST(HallDerived, PerRateTable)
{
    const HallRateRow rows[] = {
        {44100.0f, "BrHall48", 65536, 126, 17000, 14, 882, 29870, 36305, 16998, 122},
        {48000.0f, "BrHall48", 65536, 137, 18503, 15, 960, 32511, 39515, 18501, 133},
        {88200.0f, "BrHall192", 262144, 252, 34000, 28, 1764, 59740, 72610, 33996, 245},
        {96000.0f, "BrHall192", 262144, 274, 37006, 30, 1920, 65022, 79030, 37002, 266},
        {176400.0f, "BrHall192", 262144, 504, 67999, 56, 3528, 119479, 145219, 67992, 490},
        {192000.0f, "BrHall192", 262144, 548, 74012, 60, 3840, 130044, 158060, 74004, 533},
    };
    for (const HallRateRow& row : rows)
    {
        SCOPED_TRACE(row.rate);
        auto h = MakeHall(row.rate);
        EXPECT_STREQ(h->name, row.name);
        EXPECT_EQ(h->rateScale, row.rate / 44100.0f);
        EXPECT_EQ(h->ringSize, row.ringSize);
        // The size is a power of two, so a bitwise and with size - 1 wraps a position.
        EXPECT_EQ(h->ringMask, row.ringSize - 1);
        EXPECT_TRUE(h->fixedBlocks);
        EXPECT_EQ(h->blockLen, row.blockLen);
        EXPECT_EQ(h->halfBase, row.halfBase);
        EXPECT_EQ(h->lfoDepth, row.lfoDepth);
        EXPECT_EQ(h->interpLen, row.interpLen);
        EXPECT_EQ(h->tankPos[BrHall::kHallEnd], row.endAtScale1);
        // The modulated read starts at n2in + 3 and may reach lfoDepth + 1 samples further, which
        // is just where its result is written.
        EXPECT_EQ(h->tankPos[BrHall::kHallModDst], h->tankPos[BrHall::kHallN2In] + 4 + row.lfoDepth);
        EXPECT_EQ(h->tankPos[BrHall::kHallModSrc], h->tankPos[BrHall::kHallN2In] + 3);
        EXPECT_EQ(h->tankPos[BrHall::kHallSecond + BrHall::kHallIn], row.halfBase);
        EXPECT_LT(MaxFirstHalfPos(*h), row.halfBase);

        // Largest size: the first half still stays below the second's base
        // (by a few samples only at the high rates) and everything fits the ring.
        FxParamSetTarget(&h->size, 1.5f);
        Apply(*h);
        EXPECT_EQ(h->scale.value, 1.5f);
        EXPECT_EQ(h->tankPos[BrHall::kHallEnd], row.endAtScale15);
        EXPECT_EQ(h->tankPos[BrHall::kHallN2Out], row.firstHalfEndAtScale15);
        EXPECT_LT(MaxFirstHalfPos(*h), row.halfBase);
        // The second half's end is the farthest position. At 44.1 kHz it is 17000 + 19305 = 36305;
        // the 1 turns that inclusive limit into a strict one.
        EXPECT_LT(MaxPos(*h), row.halfBase + 1 + static_cast<int>(19305.0 * h->rateScale));
        EXPECT_LT(MaxPos(*h), row.ringSize);

        // A separate new hall, so the small size is also applied from the inactive state.
        auto small = MakeHall(row.rate);
        FxParamSetTarget(&small->size, 0.5f);
        Apply(*small);
        EXPECT_EQ(small->tankPos[BrHall::kHallAp1], row.ap1AtScale05);
        EXPECT_LT(MaxFirstHalfPos(*small), row.halfBase);
    }
}

TEST(HallDerived, PositionsAt44100)
{
    auto h = MakeHall(44100.0f);
    // Entries 0 to 11 are the first half. Entry 8 lies before entry 7, and entries 9 and 10 are
    // the modulated read and write inside the section from 6 to 8, so the list does not rise
    // throughout.
    const int first[12] = {0, 245, 642, 1645, 4157, 4834, 6289, 9464, 8602, 6292, 6307, 11332};
    // The second half has the same 12 entries shifted by halfBase, plus a 13th, the end of the
    // tank that feeds back into the first half.
    const int second[13] = {17000, 17286, 17759, 18650, 21063, 22051, 23279,
                            26313, 25309, 23282, 23297, 28105, 29870};
    for (int k = 0; k < 12; ++k)
        EXPECT_EQ(h->tankPos[k], first[k]) << k;
    for (int k = 0; k < 13; ++k)
        EXPECT_EQ(h->tankPos[12 + k], second[k]) << k;

    // Sections from in to n2out: allpass 1, allpass 2, delay, inner allpass 1,
    // delay, delay, inner allpass 2, delay to n2c6, delay to n2out.
    auto sections = [&](int base) {
        const int* p = h->tankPos + base;
        // Steps through 6, 8, 7, 11, the order along the delay line. The nine lengths add up to
        // the half's whole delay, 11332 for the first.
        return std::vector<int>{p[1] - p[0], p[2] - p[1], p[3] - p[2], p[4] - p[3], p[5] - p[4],
                                p[6] - p[5], p[8] - p[6], p[7] - p[8], p[11] - p[7]};
    };
    EXPECT_EQ(sections(0), (std::vector<int>{245, 397, 1003, 2512, 677, 1455, 2313, 862, 1868}));
    EXPECT_EQ(sections(12), (std::vector<int>{286, 473, 891, 2413, 988, 1228, 2030, 1004, 1792}));
    EXPECT_EQ(h->tankPos[24] - h->tankPos[23], 1765);

    // Entries 0 to 4 are the right output's taps and 5 to 9 the left's. The fifth right tap lies
    // in the second half and the fifth left one in the first, so each output hears both.
    const int taps[10] = {814, 3142, 5271, 11332, 17000 + 5474, 17000 + 776, 17000 + 3259,
                          17000 + 5065, 17000 + 11232, 4848};
    for (int k = 0; k < 10; ++k)
        EXPECT_EQ(h->outPos[k], taps[k]) << k;

    // The modulated copy of the first half reads 6292 + offset and 6293 + offset
    // and writes 6307: the inner allpass's delay varies between 2298 and 2312.
    const int inner = h->tankPos[BrHall::kHallN2C7] - h->tankPos[BrHall::kHallN2In];
    EXPECT_EQ(inner - 1 - h->lfoDepth, 2298);
    EXPECT_EQ(inner - 1, 2312);

    FxParamSetTarget(&h->size, 1.5f);
    Apply(*h);
    // halfBase does not scale with the size, the distances from it do: (29870 - 17000) * 1.5 =
    // 19305.
    EXPECT_EQ(h->tankPos[BrHall::kHallEnd], 17000 + 19305);
}

// ---------------------------------------------------------------------------
// Construction and parameters

TEST(HallParams, ConstructionState)
{
    // Filled with 3 so that the check for zeros proves the constructor cleared it. The buffer is
    // declared outside the inner scope because it has to outlive the hall.
    std::vector<float> shared(BrHall48::kRingSize, 3.0f);
    {
        BrHall48 h(48000.0f, shared.data());
        EXPECT_FALSE(h.ownsMemory);
        EXPECT_EQ(h.memory, shared.data());
        EXPECT_TRUE(std::all_of(shared.begin(), shared.end(), [](float v) { return v == 0.0f; }));
        EXPECT_FALSE(h.constructing);
        EXPECT_FALSE(h.IsConstructing());
        EXPECT_FALSE(h.active);
        EXPECT_EQ(h.ringPos, 0);

        const char* names[11] = {"size",   "scale",  "feedbackGain", "lfoRate",  "decay",  "diffusion",
                                 "loFreq", "loScale", "midScale",     "hiFreq", "hiScale"};
        const float mins[11] = {0.5f, 0.5f, 0.0f, 0.0f, 0.5f, 0.0f, 20.0f, 0.25f, 0.25f, 1000.0f, 0.25f};
        const float maxs[11] = {1.5f, 1.5f, 0.999f, 1.0f, 60.0f, 1.0f, 1000.0f, 4.0f, 4.0f, 20000.0f, 4.0f};
        const float defs[11] = {1.0f, 1.0f, 0.7f, 1.0f, 2.5f, 0.5f, 200.0f, 1.0f, 1.0f, 2000.0f, 1.0f};
        ASSERT_EQ(h.numParams, 11);
        for (int i = 0; i < 11; ++i)
        {
            EXPECT_STREQ(h.params[i]->name, names[i]);
            EXPECT_EQ(h.params[i]->min, mins[i]) << names[i];
            EXPECT_EQ(h.params[i]->max, maxs[i]) << names[i];
            EXPECT_EQ(h.params[i]->defaultValue, defs[i]) << names[i];
            EXPECT_EQ(h.params[i]->owner, &h);
        }

        // decay 2.5 s at scale 1 replaced the feedback default of 0.7.
        const float g = h.DecayToGain(2.5f, 1.0f);
        // The decay slot wins at construction, so the feedback slot shows the gain derived from
        // it, and the loop gain starts there without a ramp.
        EXPECT_NEAR(g, 0.40308f, 1e-5f);
        EXPECT_EQ(h.feedbackGain.value, g);
        EXPECT_EQ(h.loopGain.current, g);
        EXPECT_EQ(h.loopGain.target, g);
        const float gains[5] = {0.875f, -0.375f, 0.375f, 0.156f, -0.375f};
        for (int k = 0; k < 5; ++k)
        {
            EXPECT_EQ(h.outGain[k].current, gains[k]);
            EXPECT_EQ(h.outGain[k].target, gains[k]);
            // The old taps matter while a size change crossfades; until then they are silent.
            EXPECT_EQ(h.oldOutGain[k].current, 0.0f);
        }
        const float coefs[7] = {0.375f, 0.3125f, 0.6f, 0.375f, 0.6f, 0.375f, 0.375f};
        for (int k = 0; k < 7; ++k)
            EXPECT_EQ(h.apCoef[k].current, coefs[k]);
        EXPECT_EQ(h.modMix.current, 1.0f);

        // Damping designed from the final slot values: flat, unit gain.
        EXPECT_NEAR(h.lowCoefs.b0 + h.lowCoefs.b1 + h.lowCoefs.b2, 1.0 + h.lowCoefs.a1 + h.lowCoefs.a2, 1e-12);
        EXPECT_EQ(h.lowCoefs.b0, h.lowTarget.b0);
        EXPECT_EQ(h.highCoefs.a1, h.highTarget.a1);

        // The LFOs start a quarter cycle apart; StartBlock runs before the first sample.
        EXPECT_EQ(h.lfo[0].value, 0.5f);
        EXPECT_EQ(h.lfo[1].value, 1.0f);
        Stereo one(1);
        RunHall(h, one, 1);
        // The LFOs advance once per fixed block. At rate 1 the step is 256/350, so after the first
        // block start the phase has moved from 0 to that step.
        EXPECT_EQ(h.lfo[0].phase, 256.0f / 350.0f);
        // The read offset is the LFO value times the depth, 15 samples at 48 kHz, cut to a whole
        // sample; the remainder is left to the interpolation.
        EXPECT_EQ(h.lfoTap[1].offset, static_cast<int>(15.0f * h.lfo[1].value));
        // New contents just before the hall is destroyed, so the check after the scope shows that
        // the destructor left the buffer alone.
        std::fill(shared.begin(), shared.end(), 5.0f);
    }
    // Shared memory is never released by the hall.
    EXPECT_EQ(shared[0], 5.0f);
}

TEST(HallParams, DecayFeedbackAndForwardedClamps)
{
    auto h = MakeHall(48000.0f);

    FxParamSetTarget(&h->decay, 0.5f);
    Apply(*h);
    // Half a second gives a gain below the floor of 0.01. Coming from the decay, the raised value
    // also goes into the feedback slot; a feedback value set directly, further down, stays in its
    // slot and is raised in the loop alone.
    EXPECT_EQ(h->loopGain.current, 0.01f);
    EXPECT_EQ(h->feedbackGain.value, 0.01f);

    FxParamSetTarget(&h->decay, 200.0f); // clamped to 60 s
    Apply(*h);
    EXPECT_EQ(h->decay.value, 60.0f);
    EXPECT_EQ(h->loopGain.current, h->DecayToGain(60.0f, 1.0f));

    FxParamSetTarget(&h->feedbackGain, 0.001f);
    Apply(*h);
    EXPECT_EQ(h->feedbackGain.value, 0.001f);
    EXPECT_EQ(h->loopGain.current, 0.01f); // raised to the floor

    // A forwarded hiFreq below the hall's range is applied as 1000 Hz.
    FxParamSetTarget(&h->hiScale, 0.5f);
    Apply(*h);
    FxParamSetTarget(&h->hiFreq, 800.0f);
    Apply(*h);
    EXPECT_EQ(h->hiFreq.value, 1000.0f);
    EqObjSpec low, high;
    // The values in effect by now, with hiFreq already at its limit of 1000 and the 60 s of decay
    // set earlier. The direct feedback value does not take part in the damping design.
    const LateDampSpec spec = {200.0f, 1.0f, 1.0f, 1000.0f, 0.5f, 60.0f, 1.0f};
    h->DesignDamping(&spec, &low, &high);
    EqObjCoefs expect;
    EqObjDesign(&expect, kEqObjHighShelf, &high);
    EXPECT_EQ(h->highTarget.b0, expect.b0);
    EXPECT_EQ(h->highTarget.a1, expect.a1);
    // The ramp ends on the target up to the rounding of its float step size.
    EXPECT_NEAR(h->highCoefs.b0, expect.b0, 1e-6);
    EXPECT_NEAR(h->highCoefs.a1, expect.a1, 1e-6);

    // Diffusion and LFO rate.
    FxParamSetTarget(&h->diffusion, 0.0f);
    Apply(*h);
    // Diffusion 0.5 gives the construction values. The coefficients 0.375 and 0.3125 scale with
    // 0.5 + d and the two of 0.6 with 0.75 + d / 2, so at d = 0 they are 0.1875, 0.15625 and 0.45.
    const float d0[7] = {0.1875f, 0.15625f, 0.45f, 0.1875f, 0.45f, 0.1875f, 0.1875f};
    for (int k = 0; k < 7; ++k)
        EXPECT_FLOAT_EQ(h->apCoef[k].current, d0[k]) << k;
    FxParamSetTarget(&h->diffusion, 1.0f);
    Apply(*h);
    const float d1[7] = {0.5625f, 0.46875f, 0.75f, 0.5625f, 0.75f, 0.5625f, 0.5625f};
    for (int k = 0; k < 7; ++k)
        EXPECT_FLOAT_EQ(h->apCoef[k].current, d1[k]) << k;
    FxParamSetTarget(&h->lfoRate, 0.5f);
    Apply(*h);
    EXPECT_EQ(h->lfo[0].step, 0.5f * 256.0f / 350.0f);
    EXPECT_EQ(h->lfo[1].rate, 0.5f);
}

TEST(HallParams, ClearKeepsRingPosition)
{
    auto h = MakeHall(48000.0f);
    Stereo in = NoiseBurst(40000, 40000);
    RunHall(*h, in, 256);
    // The position moves down by one per sample and wraps at 0, so 40000 samples from 0 end at
    // 65536 - 40000 = 25536.
    EXPECT_EQ(h->ringPos, 65536 - 40000);
    // The filters must hold something first, or the zeros after the reset would prove nothing.
    EXPECT_NE(h->lowState[0][0], 0.0);
    EXPECT_NE(h->highState[1][1], 0.0);
    h->Reset();
    // Kept by the reset: in a ring full of zeros one start is as good as another.
    EXPECT_EQ(h->ringPos, 65536 - 40000);
    EXPECT_FALSE(h->active);
    for (int i = 0; i < h->ringSize; ++i)
        ASSERT_EQ(h->memory[i], 0.0f) << i;
    EXPECT_EQ(h->lowState[0][0], 0.0);
    EXPECT_EQ(h->highState[1][1], 0.0);

    // Silence in gives silence out after a reset.
    Stereo quiet(5000);
    Stereo out = RunHall(*h, quiet, 512);
    EXPECT_TRUE(std::all_of(out.l.begin(), out.l.end(), [](float v) { return v == 0.0f; }));
}

TEST(HallScale, InactiveChangeMovesEverythingAtOnce)
{
    auto h = MakeHall(44100.0f);
    FxParamSetTarget(&h->size, 1.5f);
    Apply(*h); // first call: applied before activation, without interpolation
    // 367.5 is cut to 367. At 44.1 kHz the rate scale is 1, so the size is the whole factor.
    EXPECT_EQ(h->tankPos[BrHall::kHallAp1], static_cast<int>(245.0f * 1.5f));
    EXPECT_EQ(h->outPos[0], static_cast<int>(814.0f * 1.5f));
    // No segment is running and no command is waiting: the change was finished within the call.
    EXPECT_EQ(h->samplesLeft, 0u);
    EXPECT_EQ(h->commands.count, 0u);
    const float gains[5] = {0.875f, -0.375f, 0.375f, 0.156f, -0.375f};
    for (int k = 0; k < 5; ++k)
        EXPECT_EQ(h->outGain[k].current, gains[k]);
    EXPECT_EQ(h->apCoef[2].current, 0.6f);
    EXPECT_EQ(h->modMix.current, 1.0f);
    // The loop gain follows decay / scale.
    EXPECT_EQ(h->loopGain.current, h->DecayToGain(2.5f, 1.5f));
}

TEST(HallScale, ActiveChangeTakesThreeSegments)
{
    auto h = MakeHall(48000.0f);
    Stereo warm = NoiseBurst(4800, 4800);
    // Processing makes the hall active. Without this run the size change below would be applied at
    // once and there would be no segments to watch.
    RunHall(*h, warm, 480);
    ASSERT_TRUE(h->IsSettled());

    const int oldTank = h->tankPos[BrHall::kHallEnd];
    const int oldTap = h->outPos[0];
    const uint64_t L = h->interpLen;
    ASSERT_EQ(L, 960u);

    FxParamSetTarget(&h->size, 1.5f);
    Stereo in = NoiseBurst(3 * L + 10, 3 * L + 10, 7u);
    std::vector<int> tank, tap;
    std::vector<float> lg, mix;
    {
        DenormalGuard guard;
        // The hall is run one sample per call, so entry i holds its state right after sample i.
        // The last sample of segment 1 is therefore L - 1 and the first of segment 2 is L.
        for (size_t i = 0; i < in.size(); ++i)
        {
            float* ins[2] = {&in.l[i], &in.r[i]};
            float outL, outR;
            float* outs[2] = {&outL, &outR};
            h->Process(ins, outs, 1);
            tank.push_back(h->tankPos[BrHall::kHallEnd]);
            tap.push_back(h->outPos[0]);
            lg.push_back(h->loopGain.current);
            mix.push_back(h->modMix.current);
        }
    }
    const float newGain = h->DecayToGain(2.5f, 1.5f);
    // Segment 1: loop gain and damping ramp to the new scale; nothing moves.
    EXPECT_EQ(tap[L - 1], oldTap);
    EXPECT_EQ(lg[L - 1], newGain);
    // Segment 2: new taps fade in, the tank's gains fall to 0.
    EXPECT_EQ(tap[L], static_cast<int>(814.0f * (1.5f * h->rateScale)));
    // The tank's positions hold until its gains are down to 0, since moving them while they sound
    // would be heard as a jump.
    EXPECT_EQ(tank[2 * L - 1], oldTank);
    EXPECT_EQ(lg[2 * L - 1], 0.0f);
    EXPECT_EQ(mix[2 * L - 1], 0.0f);
    // Then the tank moves and segment 3 brings the gains back.
    EXPECT_EQ(tank[2 * L], 39515);
    // The first sample of a segment has already taken one step, so the gain is above 0 here.
    EXPECT_GT(lg[2 * L], 0.0f);
    EXPECT_EQ(lg[3 * L - 1], newGain);
    EXPECT_EQ(mix[3 * L - 1], 1.0f);
    EXPECT_TRUE(h->IsSettled());
    const float gains[5] = {0.875f, -0.375f, 0.375f, 0.156f, -0.375f};
    for (int k = 0; k < 5; ++k)
    {
        // The new taps carry the full gains and the old ones are silent again, ready for the next
        // change.
        EXPECT_EQ(h->outGain[k].current, gains[k]);
        EXPECT_EQ(h->oldOutGain[k].current, 0.0f);
    }
    EXPECT_EQ(h->apCoef[6].current, 0.375f);
}

TEST(HallScale, DampingChangeRampsOverOneSegment)
{
    auto h = MakeHall(48000.0f);
    Stereo warm = NoiseBurst(2000, 2000);
    RunHall(*h, warm, 500);
    FxParamSetTarget(&h->hiScale, 0.25f);
    // Exactly one segment long, so the hall has to be settled on the last sample and not a block
    // later.
    Stereo in = NoiseBurst(h->interpLen, h->interpLen, 3u);
    RunHall(*h, in, 100);
    EXPECT_TRUE(h->IsSettled());
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(h->highStep[i], 0.0);
    const double tol = 1e-6; // the float step size rounds the ramp's end
    EXPECT_NEAR(h->highCoefs.b0, h->highTarget.b0, tol);
    EXPECT_NEAR(h->highCoefs.b1, h->highTarget.b1, tol);
    EXPECT_NEAR(h->highCoefs.a1, h->highTarget.a1, tol);
    EXPECT_NEAR(h->highCoefs.a2, h->highTarget.a2, tol);
}

TEST(HallRealTime, ProcessingAndChangesAllocateNothing)
{
    // A lambda can become a plain function pointer if it captures nothing. A static variable is
    // reachable from it without a capture.
    static int sAllocs = 0;
    auto h = MakeHall(48000.0f);
    Stereo in = NoiseBurst(48000, 24000);
    // Makes the hall active before counting begins, so that the changes below go through segments
    // and commands instead of being applied at once.
    RunHall(*h, Stereo(1000), 1000);

    gFxAllocHook = [](size_t n) -> void* {
        ++sAllocs;
        return std::malloc(n);
    };
    sAllocs = 0;
    // Four sizes up and down, and with each a new decay, damping and diffusion. One second of
    // input per step gives a change time to finish before the next.
    const float sizes[4] = {1.5f, 0.5f, 1.2f, 0.8f};
    for (int step = 0; step < 4; ++step)
    {
        FxParamSetTarget(&h->size, sizes[step]);
        FxParamSetTarget(&h->decay, 1.0f + 5.0f * step);
        FxParamSetTarget(&h->hiScale, 0.25f + step);
        FxParamSetTarget(&h->diffusion, 0.25f * step);
        RunHall(*h, in, 300);
    }
    // The hook is global and has to be cleared, or later tests would allocate through it.
    gFxAllocHook = nullptr;
    EXPECT_EQ(sAllocs, 0);
    // The list of waiting commands has not grown beyond four entries, although four slots change
    // at a time.
    EXPECT_LE(h->commands.capacity, 4u);
}

TEST(HallRealTime, FailedOwnAllocationGivesSilence)
{
    // Refuses requests of the ring's size, 65536 floats, or larger and serves the rest, so the
    // hall itself is still built.
    gFxAllocHook = [](size_t n) -> void* { return n >= BrHall48::kRingSize * sizeof(float) ? nullptr : std::malloc(n); };
    auto h = MakeHall(48000.0f);
    gFxAllocHook = nullptr;
    EXPECT_EQ(h->memory, nullptr);
    FxParamSetTarget(&h->size, 1.2f);
    Stereo in = NoiseBurst(20000, 20000);
    RunHall(*h, Stereo(100), 100);
    // A change on an active hall without a ring. It must still count its segments down and reach
    // the new size, or the hall would never report itself settled.
    FxParamSetTarget(&h->size, 0.7f);
    const Stereo out = RunHall(*h, in, 333);
    EXPECT_TRUE(std::all_of(out.l.begin(), out.l.end(), [](float v) { return v == 0.0f; }));
    EXPECT_TRUE(std::all_of(out.r.begin(), out.r.end(), [](float v) { return v == 0.0f; }));
    EXPECT_TRUE(h->IsSettled());
    EXPECT_EQ(h->scale.value, 0.7f);
}

// ---------------------------------------------------------------------------
// Output

TEST(HallOutput, IndependentOfHostBlocksAndInPlace)
{
    for (float rate : {48000.0f, 192000.0f})
    {
        SCOPED_TRACE(rate);
        const size_t n = rate > 48000.0f ? 40000 : 20000;
        // Noise for the first half, then silence, so the tail is compared as well as the driven
        // part.
        Stereo in = NoiseBurst(n, n / 2);
        for (int config = 0; config < 2; ++config)
        {
            // A hall keeps state from run to run, so each comparison needs a new one. The targets
            // are left pending and are taken over in the first Process call, before the hall is
            // active.
            auto make = [&] {
                auto h = MakeHall(rate);
                if (config == 1)
                {
                    FxParamSetTarget(&h->size, 0.7f);
                    FxParamSetTarget(&h->decay, 8.0f);
                    FxParamSetTarget(&h->loScale, 2.0f);
                    FxParamSetTarget(&h->hiScale, 0.3f);
                    FxParamSetTarget(&h->diffusion, 0.9f);
                }
                return h;
            };
            auto ref = make();
            const Stereo expect = RunHall(*ref, in, 4096);
            // Two silent outputs would also match bit for bit, so the reference must have a level.
            EXPECT_GT(Rms(expect.l, n / 4, n), 1e-3);
            for (size_t block : {1u, 7u, 300u, 1024u})
            {
                auto h = make();
                const Stereo out = RunHall(*h, in, block);
                EXPECT_TRUE(SameBits(out.l, expect.l)) << "block " << block;
                EXPECT_TRUE(SameBits(out.r, expect.r)) << "block " << block;
            }
            auto h = make();
            Stereo buf = in;
            RunInPlace(*h, buf, 300);
            EXPECT_TRUE(SameBits(buf.l, expect.l));
            EXPECT_TRUE(SameBits(buf.r, expect.r));
        }
    }
}

TEST(HallOutput, StableAtExtremeSettings)
{
    struct Config
    {
        float rate, decay, size, loFreq, loScale, midScale, hiFreq, hiScale, diffusion;
    };
    // The range limits in combinations that load the loop most: long decay with raised low and
    // high bands, with the shelf frequencies at either end of their ranges.
    const Config configs[] = {
        {48000.0f, 60.0f, 1.5f, 20.0f, 4.0f, 4.0f, 20000.0f, 4.0f, 1.0f},
        {48000.0f, 60.0f, 0.5f, 1000.0f, 4.0f, 0.25f, 1000.0f, 4.0f, 0.0f},
        {44100.0f, 60.0f, 1.5f, 1000.0f, 0.25f, 4.0f, 1000.0f, 0.25f, 1.0f},
        {192000.0f, 60.0f, 1.5f, 20.0f, 4.0f, 4.0f, 20000.0f, 4.0f, 1.0f},
    };
    for (const Config& c : configs)
    {
        SCOPED_TRACE(c.size);
        SCOPED_TRACE(c.rate);
        auto h = MakeHall(c.rate);
        FxParamSetTarget(&h->decay, c.decay);
        FxParamSetTarget(&h->size, c.size);
        FxParamSetTarget(&h->loFreq, c.loFreq);
        FxParamSetTarget(&h->loScale, c.loScale);
        FxParamSetTarget(&h->midScale, c.midScale);
        FxParamSetTarget(&h->hiFreq, c.hiFreq);
        FxParamSetTarget(&h->hiScale, c.hiScale);
        FxParamSetTarget(&h->diffusion, c.diffusion);
        const size_t sec = static_cast<size_t>(c.rate);
        // Two seconds of noise and ten of tail.
        Stereo in = NoiseBurst(12 * sec, 2 * sec);
        const Stereo out = RunHall(*h, in, 1024);
        float peak = 0.0f;
        for (size_t i = 0; i < out.size(); ++i)
        {
            // Checked first, because a NaN compares false and could slip past the peak.
            ASSERT_TRUE(std::isfinite(out.l[i]) && std::isfinite(out.r[i])) << i;
            peak = std::max({peak, std::fabs(out.l[i]), std::fabs(out.r[i])});
        }
        EXPECT_LT(peak, 20.0f);
        // One-second windows, the first right after the noise ends and the second nine seconds
        // later. With 60 s of decay the level falls slowly, so the test asks for a moderate drop,
        // which a loop that keeps its level or grows cannot meet.
        const double early = Rms(out.l, 2 * sec, 3 * sec) + Rms(out.r, 2 * sec, 3 * sec);
        const double late = Rms(out.l, 11 * sec, 12 * sec) + Rms(out.r, 11 * sec, 12 * sec);
        EXPECT_GT(early, 1e-3);
        EXPECT_LT(late, 0.75 * early);
    }
}

namespace
{
// Largest sample-to-sample step of either channel in [from, to).
float MaxJump(const Stereo& s, size_t from, size_t to)
{
    float m = 0.0f;
    // Sample 0 has no predecessor, so a start at 0 becomes 1. For a later start the step into the
    // range counts too, which catches a click on its first sample.
    for (size_t i = std::max<size_t>(from, 1); i < to; ++i)
        m = std::max({m, std::fabs(s.l[i] - s.l[i - 1]), std::fabs(s.r[i] - s.r[i - 1])});
    return m;
}

// 220 Hz left and 330 Hz right. The time is derived from the index for each sample, so no rounding
// error adds up over the run. Smooth tones have small steps between samples, and a click stands
// out.
Stereo Sines(size_t n, float rate)
{
    Stereo s(n);
    for (size_t i = 0; i < n; ++i)
    {
        const double t = static_cast<double>(i) / rate;
        s.l[i] = static_cast<float>(0.5 * std::sin(2.0 * 3.141592653589793 * 220.0 * t));
        s.r[i] = static_cast<float>(0.5 * std::sin(2.0 * 3.141592653589793 * 330.0 * t));
    }
    return s;
}

// Runs the sines through a hall and, at 'at', sets 'slot' to 'value'.
Stereo RunWithStep(float rate, FxParam BrHall::*slot, float value, size_t at, size_t n)
{
    auto h = MakeHall(rate);
    const Stereo in = Sines(n, rate);
    Stereo out(n);
    DenormalGuard guard;
    const size_t block = 64;
    for (size_t pos = 0; pos < n; pos += block)
    {
        // The slot is set between two blocks, so 'at' has to be a multiple of 64 (48000 is 750
        // blocks), or the change would never happen. A null slot gives the run without a change.
        if (slot != nullptr && pos == at)
            FxParamSetTarget(&((*h).*slot), value);
        const size_t m = std::min(block, n - pos);
        float* ins[2] = {const_cast<float*>(in.l.data() + pos), const_cast<float*>(in.r.data() + pos)};
        float* outs[2] = {out.l.data() + pos, out.r.data() + pos};
        h->Process(ins, outs, m);
    }
    return out;
}
} // namespace

TEST(HallOutput, SizeDecayAndDampingStepsDoNotClick)
{
    // A change runs its segments (at most three of 20 ms) right after 'at'.
    // The largest sample-to-sample step in that window must stay near the
    // largest one of the same signal without the change, or of the changed
    // sound once it has settled (a longer decay is louder afterwards).
    const float rate = 48000.0f;
    // One second of lead-in lets the tail build up before the change.
    const size_t at = 48000;
    // Three segments of 960 samples plus two fixed blocks of 137 as a margin: 3154 samples.
    const size_t window = 3 * 960 + 2 * 137;
    const size_t n = at + 24000;
    const Stereo plain = RunWithStep(rate, nullptr, 0.0f, at, n);
    const float base = MaxJump(plain, at, n);
    ASSERT_GT(base, 0.0f);

    struct Step
    {
        // A pointer to member, so one table can name slots of different parameters for a hall that
        // RunWithStep has yet to build.
        FxParam BrHall::*slot;
        float value;
        const char* what;
    };
    const Step steps[] = {
        {&BrHall::size, 1.5f, "size up"},     {&BrHall::size, 0.5f, "size down"},
        {&BrHall::decay, 20.0f, "decay up"},  {&BrHall::decay, 0.5f, "decay down"},
        {&BrHall::hiScale, 0.25f, "hiScale"}, {&BrHall::loScale, 4.0f, "loScale"},
        {&BrHall::diffusion, 1.0f, "diffusion"},
    };
    for (const Step& s : steps)
    {
        const Stereo stepped = RunWithStep(rate, s.slot, s.value, at, n);
        const float during = MaxJump(stepped, at, at + window);
        // Starts a full window after the first one ends, so the settled sound is not mixed with
        // the change itself.
        const float after = MaxJump(stepped, at + 2 * window, n);
        EXPECT_LT(during, 1.25f * std::max(base, after))
            << s.what << ": " << during << " during the change, " << base << " without, " << after << " after";
    }
}

// ---------------------------------------------------------------------------
// The tank processing against a literal, masked form of the same steps

namespace
{
// A biquad in direct form II: s[0] and s[1] hold the inner value w of the last two samples. s[1]
// has to be set before s[0] is overwritten.
double RefShelf(double x, EqObjCoefs& c, double* s)
{
    const double w = x - c.a1 * s[0] - c.a2 * s[1];
    const double y = c.b0 * w + c.b1 * s[0] + c.b2 * s[1];
    s[1] = s[0];
    s[0] = w;
    return y;
}

// Low shelf, then high shelf. The shelves compute in double and the result is rounded to float
// between them; leaving out that rounding would change the last bits and break the comparison.
float RefDamp(BrHall& h, float x, int half)
{
    const float y = static_cast<float>(RefShelf(x, h.lowCoefs, h.lowState[half]));
    return static_cast<float>(RefShelf(y, h.highCoefs, h.highState[half]));
}

// One sample, every access R[p] = memory[(ringPos + p) & mask], in the order of
// the tank's description.
void RefSample(BrHall& h, float inL, float inR, float& outL, float& outR, bool interp)
{
    // Positions are relative to ringPos and may pass the end of the ring; the mask brings them
    // back to the start.
    auto R = [&h](int p) -> float& { return h.memory[(h.ringPos + p) & h.ringMask]; };
    // The gains step before they are read, so a segment's first sample already uses a changed
    // value and its last one the target.
    if (interp)
        h.StepValues();
    const float lg = h.loopGain.current;
    const float mm = h.modMix.current;
    float c[7];
    for (int k = 0; k < 7; ++k)
        c[k] = h.apCoef[k].current;

    // The statements depend on their order: a place is read for its old value before the new one
    // goes in. In the first block ap1 gives y1 and later takes the input of the second allpass;
    // writing it earlier would lose the delayed sample.
    auto half = [&](const int* p) {
        float a = R(p[BrHall::kHallIn]);
        const float y1 = R(p[BrHall::kHallAp1]) - c[0] * a;
        R(p[BrHall::kHallIn]) = a + c[0] * y1;
        const float y2 = R(p[BrHall::kHallAp2]) - c[1] * y1;
        R(p[BrHall::kHallAp1]) = y1 + c[1] * y2;
        R(p[BrHall::kHallAp2]) = y2;

        // An allpass with another one inside it. The outer output yo is stored at n1out, and the
        // outer inner value wo runs through the second allpass before it enters the delay line at
        // n1in.
        a = R(p[BrHall::kHallN1In]);
        const float yo = R(p[BrHall::kHallN1Out]) - c[2] * a;
        R(p[BrHall::kHallN1Out]) = yo;
        const float wo = a + c[2] * yo;
        const float yi = R(p[BrHall::kHallN1Inner]) - c[3] * wo;
        R(p[BrHall::kHallN1Inner]) = yi;
        R(p[BrHall::kHallN1In]) = wo + c[3] * yi;

        // The same pattern with two allpasses inside: w5 passes the one at n2c6, and its result w6
        // the one at n2c7, before the line is fed at n2in.
        a = R(p[BrHall::kHallN2In]);
        const float y5 = R(p[BrHall::kHallN2Out]) - c[4] * a;
        R(p[BrHall::kHallN2Out]) = y5;
        const float w5 = a + c[4] * y5;
        const float y6 = R(p[BrHall::kHallN2C6]) - c[5] * w5;
        R(p[BrHall::kHallN2C6]) = y6;
        const float w6 = w5 + c[5] * y6;
        const float y7 = R(p[BrHall::kHallN2C7]) - c[6] * w6;
        R(p[BrHall::kHallN2C7]) = y7;
        R(p[BrHall::kHallN2In]) = w6 + c[6] * y7;
    };
    auto mod = [&](const int* p, const LfoTap& t) {
        const int src = p[BrHall::kHallModSrc];
        // The read position moves with the LFO and falls between samples, so two places are
        // blended by the fraction.
        const float v = R(src + t.offset) * t.fracInv + R(src + t.offsetNext) * t.frac;
        float& dst = R(p[BrHall::kHallModDst]);
        // During a segment the modulated copy is mixed with what the place already holds, so that
        // the modulation can be faded out and back. In steady state it replaces the value.
        dst = interp ? v * mm + (1.0f - mm) * dst : v;
    };

    const int* first = h.tankPos;
    const int* second = h.tankPos + BrHall::kHallSecond;
    // The halves feed each other in a ring: the second half's end enters the first, and the first
    // half's end enters the second. The right input joins the first half and the left one the
    // second. The filter state is numbered by the half the sample comes from, hence 1 here.
    R(first[BrHall::kHallIn]) = RefDamp(h, R(h.tankPos[BrHall::kHallEnd]) * lg, 1) + inR;
    half(first);
    mod(first, h.lfoTap[0]);
    // Reads n2out after the first half has run, so it takes the value written for this very
    // sample. Running the halves in another order would change the loop's length by a sample.
    R(second[BrHall::kHallIn]) = RefDamp(h, R(first[BrHall::kHallN2Out]) * lg, 0) + inL;
    half(second);
    mod(second, h.lfoTap[1]);

    float yR = 0.0f, yL = 0.0f;
    for (int k = 0; k < 5; ++k)
    {
        // Float sums depend on their order, so the taps are added one by one from 0 to reach the
        // same bits as the hall.
        yR = yR + h.outGain[k].current * R(h.outPos[k]);
        yL = yL + h.outGain[k].current * R(h.outPos[5 + k]);
    }
    if (interp)
    {
        for (int k = 0; k < 5; ++k)
        {
            yR = yR + h.oldOutGain[k].current * R(h.oldOutPos[k]);
            yL = yL + h.oldOutGain[k].current * R(h.oldOutPos[5 + k]);
        }
        // The damping coefficients advance after the sample has used them, unlike the gains, which
        // step before.
        LateCoefsAdvance(h.lowCoefs, h.lowStep);
        LateCoefsAdvance(h.highCoefs, h.highStep);
    }
    outL = yL;
    outR = yR;
    // Moving the base down by one makes what was at p appear at p + 1, so the delay lines advance
    // without copying. From 0 the mask leads to ringSize - 1.
    h.ringPos = (h.ringPos - 1) & h.ringMask;
}

// The effect driver's fixed blocks, segments and commands around RefSample.
void RefProcess(BrHall& h, const float* inL, const float* inR, float* outL, float* outR, uint64_t n)
{
    float* none[2] = {nullptr, nullptr};
    // With no samples the hall's own Process only takes over targets; the samples below go through
    // RefSample.
    h.Process(none, none, 0); // parameter hand-over
    uint64_t i = 0;
    while (i < n)
    {
        // Once per fixed block, before its first sample. blockPos is kept in the hall, so a host
        // block may end in the middle of a fixed one and the next call carries on there.
        if (h.blockPos == 0)
            h.StartBlock();
        const uint64_t m = std::min(h.blockLen - h.blockPos, n - i);
        const uint64_t end = i + m;
        while (i < end)
        {
            // A running segment comes first, then waiting commands, and steady processing when
            // there are neither. A command uses no samples: the loop comes round with the same i,
            // and a segment the command started begins on that sample.
            if (h.samplesLeft > 0)
            {
                if (h.segmentStarting)
                {
                    h.BeginInterp();
                    h.segmentStarting = false;
                }
                // A segment can be longer than a fixed block, 960 against 137 samples at 48 kHz.
                // It is cut at the block's end and continues in the next, with BeginInterp called
                // just for its first part.
                const uint64_t c = std::min(h.samplesLeft, end - i);
                for (uint64_t k = 0; k < c; ++k, ++i)
                    RefSample(h, inL[i], inR[i], outL[i], outR[i], true);
                h.samplesLeft -= c;
                if (h.samplesLeft == 0)
                    h.EndInterp();
            }
            else if (h.commands.count == 0)
            {
                for (; i < end; ++i)
                    RefSample(h, inL[i], inR[i], outL[i], outR[i], false);
            }
            else
            {
                InterpFxCommand c = nullptr;
                ArrayListGet(&h.commands, &c);
                c(&h);
            }
        }
        h.blockPos += m;
        if (h.blockPos >= h.blockLen)
            h.blockPos = 0;
    }
}
} // namespace

TEST(HallKernel, MatchesLiteralFormAtEveryRateAndSize)
{
    // Static settings, through more than one turn of the ring. Size 1.5 puts
    // the first half's end (also the right output's tap 4) a few samples
    // below the second half's input.
    for (float rate : {44100.0f, 48000.0f, 88200.0f, 96000.0f, 176400.0f, 192000.0f})
        for (float size : {0.5f, 0.83f, 1.0f, 1.5f})
        {
            SCOPED_TRACE(rate);
            SCOPED_TRACE(size);
            auto fast = MakeHall(rate);
            auto ref = MakeHall(rate);
            FxParamSetTarget(&fast->size, size);
            FxParamSetTarget(&ref->size, size);
            // A little more than the ring, so the positions wrap and the start of the memory is
            // used a second time.
            const size_t n = static_cast<size_t>(fast->ringSize) + 5000;
            const Stereo in = NoiseBurst(n, n, 99u);
            Stereo a(n), b(n);
            DenormalGuard guard;
            for (size_t pos = 0; pos < n; pos += 1000)
            {
                const size_t m = std::min<size_t>(1000, n - pos);
                float* ins[2] = {const_cast<float*>(in.l.data() + pos), const_cast<float*>(in.r.data() + pos)};
                float* outs[2] = {a.l.data() + pos, a.r.data() + pos};
                fast->Process(ins, outs, m);
                RefProcess(*ref, in.l.data() + pos, in.r.data() + pos, b.l.data() + pos, b.r.data() + pos, m);
            }
            // Shows that the hall could use its sub-block form here; otherwise the test would
            // compare two sample-by-sample forms.
            EXPECT_TRUE(fast->blockSafe);
            EXPECT_TRUE(SameBits(a.l, b.l));
            EXPECT_TRUE(SameBits(a.r, b.r));
            // The ring must agree too: a wrong value there may not have reached a tap yet.
            EXPECT_EQ(std::memcmp(fast->memory, ref->memory, sizeof(float) * static_cast<size_t>(fast->ringSize)),
                      0);
        }
}

TEST(HallKernel, SubBlockAndPerSampleFormsAgree)
{
    // Steady processing runs in sub-blocks when the positions allow it, else
    // sample by sample; both give the same bits.
    for (float rate : {44100.0f, 192000.0f})
    {
        SCOPED_TRACE(rate);
        auto blocks = MakeHall(rate);
        auto samples = MakeHall(rate);
        const size_t n = 30000;
        const Stereo in = NoiseBurst(n, n, 5u);
        // One silent sample each makes both halls active and lets them settle blockSafe from their
        // positions. No parameter changes follow, so the value forced below on one of them stays
        // in force for the run.
        RunHall(*blocks, Stereo(1), 1);
        RunHall(*samples, Stereo(1), 1);
        ASSERT_TRUE(blocks->blockSafe);
        samples->blockSafe = false;
        // 777 is no multiple of the fixed block at either rate, so host blocks end inside fixed
        // blocks and the sub-blocks get uneven lengths.
        const Stereo a = RunHall(*blocks, in, 777);
        const Stereo b = RunHall(*samples, in, 777);
        EXPECT_TRUE(SameBits(a.l, b.l));
        EXPECT_TRUE(SameBits(a.r, b.r));
    }
}

TEST(HallKernel, MatchesLiteralMaskedForm)
{
    // Longer than the ring, so every position wraps, with changes of every
    // kind while active (segments, commands, position moves).
    for (float rate : {48000.0f, 192000.0f})
    {
        SCOPED_TRACE(rate);
        auto fast = MakeHall(rate);
        auto ref = MakeHall(rate);
        const size_t n = static_cast<size_t>(fast->ringSize) * 3 / 2;
        const Stereo in = NoiseBurst(n, n);
        Stereo a(n), b(n);
        const size_t block = 300;
        DenormalGuard guard;
        for (size_t pos = 0, call = 0; pos < n; pos += block, ++call)
        {
            struct Change
            {
                double when; // fraction of the run
                FxParam BrHall::*slot;
                float value;
            };
            // Close pairs put a second change into the first one's segments. At 48 kHz 0.85 and
            // 0.851 of 328 calls are calls 278 and 279, so the second comes 300 samples after the
            // first, while a segment lasts 960.
            const Change changes[] = {
                {0.01, &BrHall::size, 1.5f},      {0.10, &BrHall::decay, 12.0f},
                {0.101, &BrHall::hiScale, 0.3f},  {0.25, &BrHall::size, 0.55f},
                {0.251, &BrHall::diffusion, 0.9f}, {0.40, &BrHall::loScale, 3.0f},
                {0.401, &BrHall::size, 1.1f},     {0.50, &BrHall::lfoRate, 0.3f},
                {0.60, &BrHall::decay, 40.0f},    {0.70, &BrHall::size, 1.5f},
                {0.85, &BrHall::size, 0.5f},      {0.851, &BrHall::midScale, 2.0f},
            };
            // Rounded up, so a shorter last block counts as a call: 98304 samples in blocks of 300
            // are 328 calls.
            const size_t calls = (n + block - 1) / block;
            for (const Change& c : changes)
                if (static_cast<size_t>(c.when * static_cast<double>(calls)) == call)
                {
                    FxParamSetTarget(&((*fast).*c.slot), c.value);
                    FxParamSetTarget(&((*ref).*c.slot), c.value);
                }
            const size_t m = std::min(block, n - pos);
            float* ins[2] = {const_cast<float*>(in.l.data() + pos), const_cast<float*>(in.r.data() + pos)};
            float* outs[2] = {a.l.data() + pos, a.r.data() + pos};
            fast->Process(ins, outs, m);
            RefProcess(*ref, in.l.data() + pos, in.r.data() + pos, b.l.data() + pos, b.r.data() + pos, m);
        }
        // The last size in the table has arrived, so the run did not end in the middle of a
        // change.
        EXPECT_EQ(fast->scale.value, 0.5f);
        EXPECT_EQ(fast->ringPos, ref->ringPos);
        EXPECT_TRUE(SameBits(a.l, b.l));
        EXPECT_TRUE(SameBits(a.r, b.r));
        EXPECT_EQ(std::memcmp(fast->memory, ref->memory, sizeof(float) * static_cast<size_t>(fast->ringSize)), 0);
        // Filter states and coefficients are compared as well, since a small difference there
        // would show in the sound only later.
        EXPECT_EQ(std::memcmp(fast->lowState, ref->lowState, sizeof(fast->lowState)), 0);
        EXPECT_EQ(std::memcmp(&fast->highCoefs, &ref->highCoefs, sizeof(EqObjCoefs)), 0);
    }
}

// ---------------------------------------------------------------------------
// Golden impulse response

namespace
{
// Frames kept after thinning out, not frames processed; with two sides a file holds 8192 values.
constexpr size_t kGoldenFrames = 4096;

std::vector<float> GoldenHead(float rate, size_t stride)
{
    auto h = MakeHall(rate);
    const size_t n = kGoldenFrames * stride;
    Stereo in(n);
    // The sides get impulses of different size at different times, so swapped inputs or outputs
    // would change the result.
    in.l[0] = 1.0f;
    in.r[64] = 0.5f;
    const Stereo out = RunHall(*h, in, 512);
    std::vector<float> head;
    head.reserve(2 * kGoldenFrames);
    for (size_t i = 0; i < n; i += stride)
    {
        head.push_back(out.l[i]);
        head.push_back(out.r[i]);
    }
    return head;
}

void CheckGolden(float rate, size_t stride, const char* file)
{
    const std::string path = std::string(BR_TEST_DATA_DIR) + "/" + file;
    const std::vector<float> head = GoldenHead(rate, stride);
    double energy = 0.0;
    for (float v : head)
        energy += static_cast<double>(v) * v;
    // Checked before the file is written or read, so a silent response can be neither stored as
    // the reference nor accepted.
    ASSERT_GT(energy, 1e-6);

    const char* regen = std::getenv("BR_REGEN_GOLDEN");
    if (regen != nullptr && std::strcmp(regen, "1") == 0)
    {
        std::ofstream os(path, std::ios::binary);
        os.write(reinterpret_cast<const char*>(head.data()), static_cast<std::streamsize>(head.size() * 4));
        ASSERT_TRUE(os.good()) << path;
        std::printf("wrote %s\n", path.c_str());
        // Nothing is compared in a run that writes the file, since the result would be measured
        // against itself.
        return;
    }
    std::ifstream is(path, std::ios::binary);
    ASSERT_TRUE(is.good()) << path << " missing; run with BR_REGEN_GOLDEN=1 to create it";
    std::vector<float> golden(head.size());
    is.read(reinterpret_cast<char*>(golden.data()), static_cast<std::streamsize>(golden.size() * 4));
    // A short file would leave zeros at the end of golden, which could pass for a quiet tail.
    ASSERT_EQ(static_cast<size_t>(is.gcount()), golden.size() * 4) << path;
    size_t differ = 0, first = head.size();
    float worst = 0.0f;
    for (size_t i = 0; i < head.size(); ++i)
    {
        // Compares the bits, so the smallest rounding change counts. The largest difference is
        // kept for the message, to tell such a change from an audible one.
        if (std::memcmp(&head[i], &golden[i], 4) != 0)
        {
            ++differ;
            first = std::min(first, i);
            worst = std::max(worst, std::fabs(head[i] - golden[i]));
        }
    }
    // Two values make a frame and the frames are stride apart: value 101 at stride 8 is the right
    // side of frame 101 / 2 * 8 = 400.
    EXPECT_EQ(differ, 0u) << "first differing value " << first << " (frame " << first / 2 * stride
                          << "), largest difference " << worst;
}
} // namespace

TEST(HallGolden, ImpulseHead48k)
{
    CheckGolden(48000.0f, 8, "hall_ir_48000.f32");
}

TEST(HallGolden, ImpulseHead192k)
{
    // Four times the stride at four times the rate: 131072 samples here and 32768 at 48 kHz both
    // cover about 0.68 s, with the kept frames at the same times.
    CheckGolden(192000.0f, 32, "hall_ir_192000.f32");
}
