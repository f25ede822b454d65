// The plate: geometry per sample rate, construction values, decay and
// diffusion applies, the two-group scale change, the mono input, block-size
// independence, click-free changes and golden impulse responses.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "reverb/BrPlate.h"
#include "tests/reverb/LateTestUtil.h"

using namespace latetest;

namespace
{
// Rates up to and including 48 kHz get BrPlate48 and higher ones BrPlate192; the geometry table
// expects rings of 65536 and 262144 samples for them. The null second argument means that no
// memory is handed in, so the plate allocates its own ring.
std::unique_ptr<BrPlate> MakePlate(float rate)
{
    if (rate <= 48000.0f)
        return std::make_unique<BrPlate48>(rate, nullptr);
    return std::make_unique<BrPlate192>(rate, nullptr);
}

// One sample through the plate, to hand over pending slots.
void Tick(BrPlate* p, size_t n = 1)
{
    // The buffers are silent and processed in place, so a tick moves pending changes and ramps
    // forward without feeding any signal into the tank.
    std::vector<float> l(n, 0.0f), r(n, 0.0f);
    float* io[2] = {l.data(), r.data()};
    p->Process(io, io, n);
}

// The queued commands, oldest first.
std::vector<InterpFxCommand> Queued(const InterpFx* fx)
{
    std::vector<InterpFxCommand> out;
    const ArrayList& q = fx->commands;
    for (uint32_t k = 0; k < q.count; ++k)
    {
        // The queue is a ring of raw elements, so the k-th command is found modulo the capacity:
        // with capacity 8 and readIndex 6, k = 3 lies in slot 1. Nothing is consumed, so a test
        // can look at the queue and then let the plate run it. An empty queue skips the loop and
        // with it the modulo.
        InterpFxCommand c;
        std::memcpy(&c, q.data + ((q.readIndex + k) % q.capacity) * q.elemSize, sizeof c);
        out.push_back(c);
    }
    return out;
}

Stereo Impulse(size_t n, float left, float right)
{
    // n must be at least 1, because frame 0 is written without a check.
    Stereo in(n);
    in.l[0] = left;
    in.r[0] = right;
    return in;
}

Stereo NoiseIn(size_t n, uint32_t seed)
{
    Stereo in;
    in.l = Noise(n, seed);
    // The right channel gets its own seed (5 gives 38), so the channels differ and their mono sum
    // does not cancel.
    in.r = Noise(n, seed * 7 + 3);
    return in;
}

// Low tones in both channels: the output is smooth, so a position jump shows
// as a step far larger than any sample-to-sample change of the tones.
Stereo Tones(size_t n, float rate)
{
    Stereo in;
    // At 48 kHz these tones change by at most about 0.006 and 0.009 per sample (0.4 * 2 * pi * f /
    // rate), which is the scale a click has to stand out from.
    in.l = Sine(n, 110.0f, rate, 0.4f);
    in.r = Sine(n, 170.0f, rate, 0.4f);
    return in;
}
} // namespace

// ---------------------------------------------------------------------------
// Geometry

struct PlateRateCase
{
    float rate;
    int ring;
    uint64_t blockLen;
    // Length in samples of one ramp segment: 4 ms cut to an integer, so 44100 Hz gives 176 (from
    // 176.4) and 48000 Hz gives 192. A scale change takes five of them.
    uint64_t interpLen;
    int baseA;
    // Start of the second half, one past the first half's end at the largest size. At 44.1 kHz
    // that end is 1341 + trunc(15797 * 1.5) = 25036, so baseB is 25037 and the halves cannot
    // overlap at any size up to 1.5.
    int baseB;
    int lfoDepth;
    int lastPosAt15; // second half's end at scale 1.5
};

TEST(PlateGeometry, DerivedLengthsPerRate)
{
    // The ring size belongs to the class, not to the single rate, and is a power of two so that
    // ringMask can wrap positions. The last column must stay below it: 53766 of 65536 at 48 kHz,
    // 215063 of 262144 at 192 kHz.
    const PlateRateCase cases[] = {
        {44100.0f, 65536, 126, 176, 1341, 25037, 24, 49398},
        {48000.0f, 65536, 137, 192, 1459, 27251, 26, 53766},
        {88200.0f, 262144, 252, 352, 2681, 50073, 48, 98796},
        {96000.0f, 262144, 274, 384, 2918, 54501, 52, 107532},
        {176400.0f, 262144, 504, 705, 5361, 100144, 96, 197590},
        {192000.0f, 262144, 548, 768, 5835, 109000, 104, 215063},
    };
    for (const PlateRateCase& c : cases)
    {
        SCOPED_TRACE(c.rate);
        auto p = MakePlate(c.rate);
        EXPECT_STREQ(p->name, "BrPlate");
        EXPECT_EQ(p->ringSize, c.ring);
        EXPECT_EQ(p->ringMask, c.ring - 1);
        EXPECT_TRUE(p->fixedBlocks);
        EXPECT_EQ(p->blockLen, c.blockLen);
        EXPECT_EQ(p->interpLen, c.interpLen);
        EXPECT_EQ(p->baseA, c.baseA);
        EXPECT_EQ(p->baseB, c.baseB);
        EXPECT_EQ(p->lfoDepth, c.lfoDepth);
        EXPECT_EQ(p->maxValues, 8);
        // The input diffuser follows the rate only.
        const float rs = c.rate / 44100.0f;
        EXPECT_EQ(p->tankPos[BrPlate::kPlateInIn], 0);
        EXPECT_EQ(p->tankPos[BrPlate::kPlateInD1], static_cast<int>(210.0f * rs));
        EXPECT_EQ(p->tankPos[BrPlate::kPlateInD2], static_cast<int>(369.0f * rs));
        EXPECT_EQ(p->tankPos[BrPlate::kPlateInD3], static_cast<int>(930.0f * rs));

        // Every position at the extreme scales stays inside the ring, the
        // first half below the second, and the modulated reads below modDst.
        for (float sz : {0.5f, 1.5f})
        {
            Set(&p->size, sz);
            // The first pass applies 0.5 at once because the plate has not run yet. The second
            // reaches 1.5 through the full chain of fades, at most 5 * 768 = 3840 samples at 192
            // kHz, so 20000 samples are ample at each rate.
            Tick(p.get(), 20000);
            ASSERT_EQ(p->scale.value, sz);
            int maxPos = 0;
            for (int k = 0; k < BrPlate::kPlateTankCount; ++k)
            {
                EXPECT_GE(p->tankPos[k], 0);
                maxPos = std::max(maxPos, p->tankPos[k]);
            }
            EXPECT_LT(maxPos, c.ring);
            EXPECT_LT(p->tankPos[BrPlate::kPlateFirst + BrPlate::kPlateHalfEnd], c.baseB);
            // This range covers the left and the right taps, which are stored one after the other
            // at the end of tankPos.
            for (int k = BrPlate::kPlateLeftTaps; k < BrPlate::kPlateTankCount; ++k)
                EXPECT_LT(p->tankPos[k], p->tankPos[BrPlate::kPlateSecond + BrPlate::kPlateHalfEnd]);
            if (sz == 1.5f)
            {
                EXPECT_EQ(maxPos, c.lastPosAt15);
                EXPECT_LT(maxPos, c.baseB + 1 + static_cast<int>(24361.5 * static_cast<double>(rs)));
            }
        }
    }
}

TEST(PlateGeometry, PositionsAt44100AndScale1)
{
    BrPlate48 p(44100.0f, nullptr);
    const int* t = p.tankPos;
    // A position inside a half is its base plus an offset that is multiplied by the scale and
    // truncated. The first half's third entry, for instance, is 1341 + 1020 = 2361.
    const int expected[BrPlate::kPlateTankCount] = {
        0,     210,   369,   930,                       // input diffuser
        1341,  1366,  2361,  8959,  11626, 17138,       // first half
        25037, 25062, 26406, 32655, 36591, 41278,       // second half
        26800, 30813, 35490, 39548, 5310,  9236, 13205, // left taps
        2884,  7735,  10779, 15587, 29534, 33151, 36770 // right taps
    };
    for (int k = 0; k < BrPlate::kPlateTankCount; ++k)
        EXPECT_EQ(t[k], expected[k]) << "position " << k;
}

TEST(PlateGeometry, SizeMovesTheTankButNotTheInputDiffuser)
{
    BrPlate48 p(44100.0f, nullptr);
    Set(&p.size, 0.5f);
    // One sample is enough: a plate that has not run yet takes a new size at once, without fades.
    Tick(&p);
    EXPECT_EQ(p.tankPos[BrPlate::kPlateInD1], 210);
    EXPECT_EQ(p.tankPos[BrPlate::kPlateInD3], 930);
    EXPECT_EQ(p.tankPos[BrPlate::kPlateFirst + BrPlate::kPlateHalfIn], 1341);
    // This position keeps its distance of 25 from the start of the half at any scale, one more
    // than the lfoDepth of 24 at this rate, while the next one shrinks from 1020 to 510.
    EXPECT_EQ(p.tankPos[BrPlate::kPlateFirst + BrPlate::kPlateHalfModDst], 1366);
    EXPECT_EQ(p.tankPos[BrPlate::kPlateFirst + BrPlate::kPlateHalfDd1], 1341 + 510);
    EXPECT_EQ(p.tankPos[BrPlate::kPlateSecond + BrPlate::kPlateHalfEnd], 25037 + 8120); // trunc(8120.5)
}

// ---------------------------------------------------------------------------
// Construction and applies

TEST(PlateParams, ConstructionValues)
{
    BrPlate48 p(48000.0f, nullptr);
    EXPECT_FALSE(p.active);
    EXPECT_FALSE(p.IsConstructing());
    EXPECT_NEAR(p.loopGain.current, 0.35735f, 1e-5f);
    EXPECT_EQ(p.loopGain.current, XYTableLookup(&p.decayTable, 2.5f));
    // feedbackGain has to mirror the looked-up loop gain after construction just as after a
    // change, so the two are compared bit for bit.
    EXPECT_EQ(p.feedbackGain.value, p.loopGain.current);
    EXPECT_EQ(p.apCoef[0].current, 0.75f);
    EXPECT_EQ(p.apCoef[1].current, 0.625f);
    // 0.7 has no exact binary form and comes out of a product, hence the tolerant comparison;
    // 0.75, 0.625 and 0.5 are exact.
    EXPECT_FLOAT_EQ(p.apCoef[2].current, 0.7f);
    EXPECT_EQ(p.apCoef[3].current, 0.5f);
    EXPECT_EQ(p.outGainA.current, 0.5f);
    EXPECT_EQ(p.outGainB.current, 0.5f);
    EXPECT_EQ(p.modMix.current, 1.0f);
    EXPECT_EQ(p.lastScale, 1.0f);
    EXPECT_EQ(p.lfo.rate, 1.0f);
    EXPECT_EQ(p.lfo.value, 0.5f);
    EXPECT_FLOAT_EQ(p.lfo.step, 256.0f / 350.0f);
    EXPECT_EQ(p.decay.max, 30.0f);
    EXPECT_EQ(p.hiFreq.min, 1000.0f);
    // Room for the six commands of a scale change without growing.
    EXPECT_GE(p.commands.capacity, 6u);

    // Registration order.
    const char* names[] = {"scale",   "size",     "feedbackGain", "decay",  "lfoRate",  "loFreq",
                           "loScale", "midScale", "hiFreq",       "hiScale", "diffusion"};
    // This must be an ASSERT, since the loop below indexes eleven entries and would run past a
    // shorter list.
    ASSERT_EQ(p.numParams, 11);
    for (int i = 0; i < 11; ++i)
        EXPECT_STREQ(p.params[i]->name, names[i]);

    // The memory is cleared and the filter state zero.
    for (int i = 0; i < p.ringSize; ++i)
        ASSERT_EQ(p.memory[i], 0.0f);
}

TEST(PlateParams, DiffusionCoefficients)
{
    struct Case
    {
        float d, ci1, ci2, cd1, cd2;
    };
    // Each coefficient is a base value times a factor that is linear in d and equals 1 at d = 0.5.
    // The factors are 0.8 + 0.4d for ci1 and cd1, 0.75 + 0.5d for ci2 and 0.5 + d for cd2; d = 0
    // thus gives ci2 = 0.75 * 0.625 = 0.46875.
    const Case cases[] = {{0.0f, 0.6f, 0.46875f, 0.56f, 0.25f}, {1.0f, 0.9f, 0.78125f, 0.84f, 0.75f},
                          {0.5f, 0.75f, 0.625f, 0.7f, 0.5f}};
    for (const Case& c : cases)
    {
        // Inactive: at once. Active: over one segment, ending on the target.
        for (bool active : {false, true})
        {
            BrPlate48 p(48000.0f, nullptr);
            if (active)
            {
                // The starting value must differ from the one under test, or the second Set would
                // change nothing and no ramp would start. The 100 samples then make the plate
                // active.
                Set(&p.diffusion, c.d == 0.5f ? 0.2f : 0.5f);
                Tick(&p, 100);
            }
            Set(&p.diffusion, c.d);
            Tick(&p);
            if (active)
            {
                // A segment lasts 192 samples at 48 kHz: after one the ramp is still running, and
                // 191 more end it exactly. The exact comparison that follows holds only if the
                // ramp lands on its target rather than on a sum of rounded steps.
                EXPECT_FALSE(p.IsSettled());
                Tick(&p, 191);
                EXPECT_TRUE(p.IsSettled());
            }
            EXPECT_EQ(p.apCoef[0].current, (0.8f + 0.4f * c.d) * 0.75f);
            EXPECT_FLOAT_EQ(p.apCoef[0].current, c.ci1) << c.d;
            EXPECT_FLOAT_EQ(p.apCoef[1].current, c.ci2) << c.d;
            EXPECT_FLOAT_EQ(p.apCoef[2].current, c.cd1) << c.d;
            EXPECT_FLOAT_EQ(p.apCoef[3].current, c.cd2) << c.d;
        }
    }
}

TEST(PlateParams, DecaySetsTheLoopGainFromTheTable)
{
    struct Case
    {
        float decay, size, gain;
    };
    // The gain is looked up at decay / size, with the decay clamped to 30 s first. In the last row
    // 2.5 / 1.5 = 1.667 lies between the table points 1.57 and 2.11, which gives about 0.218.
    const Case cases[] = {
        {1.0f, 1.0f, 0.0f},    // at most 1.07 s x scale: no recirculation
        {0.5f, 1.0f, 0.0f},    // no floor, unlike the hall
        {30.0f, 0.5f, 0.952f}, // looks up 60 s: the table's end
        {45.0f, 1.0f, 0.92f + (30.0f - 22.0f) / 12.0f * 0.032f}, // clamped to 30 s, looked up as 30
        {2.5f, 1.5f, 0.2f + (2.5f / 1.5f - 1.57f) / (2.11f - 1.57f) * 0.1f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.decay);
        BrPlate48 p(48000.0f, nullptr);
        Set(&p.decay, c.decay);
        Set(&p.size, c.size);
        // Both slots are pending in the same tick, so the gain has to come from the new decay and
        // the new scale together, whichever is applied first.
        Tick(&p);
        EXPECT_NEAR(p.loopGain.current, c.gain, 1e-5f);
        EXPECT_EQ(p.loopGain.current, XYTableLookup(&p.decayTable, p.decay.value / p.scale.value));
        EXPECT_LE(p.decay.value, 30.0f);
    }
}

TEST(PlateParams, ForwardedRangesClamp)
{
    BrPlate48 p(48000.0f, nullptr);
    Set(&p.hiFreq, 800.0f);
    Set(&p.decay, 60.0f);
    Tick(&p);
    EXPECT_EQ(p.hiFreq.value, 1000.0f);
    EXPECT_EQ(p.decay.value, 30.0f);
}

TEST(PlateParams, SizeChangeKeepsTheDecayTime)
{
    // After a size change the loop gain is looked up at decay / new scale.
    BrPlate48 p(48000.0f, nullptr);
    // This tick makes the plate active, so the later changes go through ramps. The size change
    // needs 5 * 192 = 960 samples, and the 2000 given to it leave room to settle.
    Tick(&p);
    Set(&p.decay, 6.0f);
    Tick(&p, 1000);
    Set(&p.size, 1.5f);
    Tick(&p, 2000);
    ASSERT_TRUE(p.IsSettled());
    EXPECT_EQ(p.loopGain.current, XYTableLookup(&p.decayTable, 6.0f / 1.5f));
    EXPECT_EQ(p.feedbackGain.value, p.loopGain.current);
}

// ---------------------------------------------------------------------------
// Scale change

TEST(PlateScale, GrowingMovesGroupBFirstShrinkingGroupA)
{
    BrPlate48 p(48000.0f, nullptr);
    Tick(&p);
    // Created after the plate, so the allocations of construction are not counted. The vectors
    // made by Queued do not go through the library's hook and are not counted either.
    AllocCounter allocs;

    Set(&p.size, 1.5f);
    // After a single sample the plate is still in the recompute segment, so all six commands are
    // waiting and the whole order can be read.
    Tick(&p);
    const std::vector<InterpFxCommand> grow = Queued(&p);
    const std::vector<InterpFxCommand> bFirst = {PlateFadeOutB, PlateSetTankB, PlateFadeInB,
                                                 PlateFadeOutA, PlateSetTankA, PlateFadeInA};
    EXPECT_EQ(grow, bFirst);
    Tick(&p, 2000);
    ASSERT_TRUE(p.IsSettled());

    Set(&p.size, 1.0f);
    Tick(&p);
    const std::vector<InterpFxCommand> aFirst = {PlateFadeOutA, PlateSetTankA, PlateFadeInA,
                                                 PlateFadeOutB, PlateSetTankB, PlateFadeInB};
    EXPECT_EQ(Queued(&p), aFirst);
    Tick(&p, 2000);
    ASSERT_TRUE(p.IsSettled());

    // An unchanged scale also moves group A first.
    BrPlate::OnScale(&p.scale, &p);
    // The handler is called directly to queue a move although the scale already has its value.
    EXPECT_EQ(Queued(&p), aFirst);
    Tick(&p, 2000);

    // Nothing of this allocated: the queue had room for six.
    EXPECT_EQ(allocs.Count(), 0);
    EXPECT_EQ(p.commands.capacity, BrPlate::kCommandRoom);
}

TEST(PlateScale, EachGroupMovesWhileItsGainsAreZero)
{
    BrPlate48 p(48000.0f, nullptr);
    const Stereo in = NoiseIn(48000, 5);
    Stereo out(in.size());
    RunFx(&p, in, out, 512, 0, 24000);
    // The second half's end stands for group B and the first left tap for group A, so the two show
    // which group has moved at each stop.
    const int endBefore = p.tankPos[BrPlate::kPlateSecond + BrPlate::kPlateHalfEnd];
    const int tapBefore = p.tankPos[BrPlate::kPlateLeftTaps + 0];
    const float lgBefore = p.loopGain.current;

    Set(&p.size, 1.5f);
    // Segments of 192: recompute [0,192), fade-out B [192,384), fade-in B
    // [384,576), fade-out A [576,768), fade-in A [768,960).
    size_t t = 24000;
    RunFx(&p, in, out, 384, t, t + 384);
    t += 384;
    // The gains of group B have just reached zero, but its positions are still the old ones: the
    // move is a command of its own that runs with the next sample. Moving earlier would make reads
    // jump while they are still audible.
    EXPECT_EQ(p.tankPos[BrPlate::kPlateSecond + BrPlate::kPlateHalfEnd], endBefore);
    EXPECT_EQ(p.outGainB.current, 0.0f);
    EXPECT_EQ(p.apCoef[3].current, 0.0f);
    EXPECT_EQ(p.loopGain.current, 0.0f);
    EXPECT_EQ(p.outGainA.current, 0.5f);
    RunFx(&p, in, out, 1, t, t + 1); // the B move runs here
    t += 1;
    EXPECT_NE(p.tankPos[BrPlate::kPlateSecond + BrPlate::kPlateHalfEnd], endBefore);
    EXPECT_EQ(p.tankPos[BrPlate::kPlateLeftTaps + 0], tapBefore);
    RunFx(&p, in, out, 383, t, t + 383); // to 768
    t += 383;
    EXPECT_EQ(p.outGainA.current, 0.0f);
    EXPECT_EQ(p.apCoef[2].current, 0.0f);
    EXPECT_EQ(p.modMix.current, 0.0f);
    EXPECT_NE(p.loopGain.current, 0.0f);
    EXPECT_EQ(p.tankPos[BrPlate::kPlateLeftTaps + 0], tapBefore);
    // The A move runs on the first of these samples, and stopping one short of 960 shows that the
    // last fade needs its full length.
    RunFx(&p, in, out, 191, t, t + 191); // to 959
    t += 191;
    EXPECT_NE(p.tankPos[BrPlate::kPlateLeftTaps + 0], tapBefore);
    EXPECT_FALSE(p.IsSettled());
    RunFx(&p, in, out, 1, t, t + 1);
    t += 1;
    EXPECT_TRUE(p.IsSettled());
    EXPECT_EQ(p.outGainA.current, 0.5f);
    EXPECT_EQ(p.outGainB.current, 0.5f);
    EXPECT_EQ(p.modMix.current, 1.0f);
    // The decay time stayed at 2.5 s, so the larger scale looks up 1.667 s and the gain drops from
    // about 0.357 to 0.218.
    EXPECT_NE(p.loopGain.current, lgBefore);

    // The positions are those of an inactive plate set to 1.5 at once.
    BrPlate48 q(48000.0f, nullptr);
    Set(&q.size, 1.5f);
    Tick(&q);
    for (int k = 0; k < BrPlate::kPlateTankCount; ++k)
        EXPECT_EQ(p.tankPos[k], q.tankPos[k]) << k;
}

TEST(PlateParams, FailedOwnAllocationGivesSilence)
{
    // Only possible without the host's memory: the plate then stays silent,
    // and its changes still run to their end.
    gFxAllocHook = [](size_t n) -> void* {
        // Only requests as large as the ring fail, so smaller allocations still succeed and the
        // plate can be constructed.
        return n >= BrPlate48::kRingSize * sizeof(float) ? nullptr : std::malloc(n);
    };
    auto p = MakePlate(48000.0f);
    // The hook must go before the first ASSERT, because a failing ASSERT leaves the test and later
    // tests would inherit the failing allocator.
    gFxAllocHook = nullptr;
    ASSERT_EQ(p->memory, nullptr);
    EXPECT_TRUE(p->ownsMemory);
    Set(&p->size, 1.2f);
    Tick(p.get(), 100);
    Set(&p->size, 0.7f);
    Set(&p->decay, 9.0f);
    const Stereo in = NoiseIn(20000, 5);
    Stereo out(in.size());
    // Filling the output with ones proves that silence is actually written; a fresh Stereo is
    // already zero and would hide an output left untouched.
    for (size_t i = 0; i < out.size(); ++i)
        out.l[i] = out.r[i] = 1.0f;
    RunFx(p.get(), in, out, 333, 0, in.size());
    EXPECT_EQ(MaxAbs(out, 0, out.size()), 0.0f);
    EXPECT_TRUE(p->IsSettled());
    EXPECT_EQ(p->scale.value, 0.7f);
    EXPECT_EQ(p->loopGain.current, p->loopGain.target);
}

// ---------------------------------------------------------------------------
// Signal

TEST(PlateSignal, MonoInputAndAntiphase)
{
    const size_t n = 48000;
    const std::vector<float> x = Noise(n, 11);
    Stereo antiphase(n), same(n), single(n);
    for (size_t i = 0; i < n; ++i)
    {
        antiphase.l[i] = x[i];
        antiphase.r[i] = -x[i];
        same.l[i] = same.r[i] = x[i];
        // The plate is fed half the sum of the channels. x + x and 2x + 0 are the same float, so
        // the two runs must agree in each bit, while x and -x cancel to exact zero.
        single.l[i] = 2.0f * x[i];
    }
    {
        BrPlate48 p(48000.0f, nullptr);
        const Stereo y = RunAll(&p, antiphase, 512);
        EXPECT_EQ(MaxAbs(y, 0, n), 0.0f);
    }
    BrPlate48 a(48000.0f, nullptr), b(48000.0f, nullptr);
    const Stereo ya = RunAll(&a, same, 512);
    const Stereo yb = RunAll(&b, single, 512);
    EXPECT_TRUE(BitEqual(ya.l, yb.l));
    EXPECT_TRUE(BitEqual(ya.r, yb.r));
    EXPECT_GT(MaxAbs(ya, 0, n), 0.01f);
    EXPECT_FALSE(BitEqual(ya.l, ya.r)); // a stereo tail from a mono input
}

TEST(PlateSignal, BlockSizeIndependenceAndInPlace)
{
    for (float rate : {44100.0f, 48000.0f, 192000.0f})
    {
        SCOPED_TRACE(rate);
        const Stereo in = NoiseIn(static_cast<size_t>(rate * 0.75f), 21);
        auto ref = MakePlate(rate);
        const Stereo y0 = RunAll(ref.get(), in, 4096);
        // At 48 kHz, blocks of 1 and 7 split the 137-sample LFO blocks, and 300 and 1024 span
        // several. Bit equality therefore requires the plate to count its own blocks, independent
        // of the host's.
        for (size_t block : {1, 7, 300, 1024})
        {
            auto p = MakePlate(rate);
            const Stereo y = RunAll(p.get(), in, block);
            EXPECT_TRUE(BitEqual(y.l, y0.l) && BitEqual(y.r, y0.r)) << "block " << block;
        }
        auto p = MakePlate(rate);
        // In place the outputs overwrite the inputs, so this holds only if both channels of a
        // frame are read before either is written.
        const Stereo yi = RunAll(p.get(), in, 300, true);
        EXPECT_TRUE(BitEqual(yi.l, y0.l) && BitEqual(yi.r, y0.r)) << "in place";
    }
}

TEST(PlateSignal, GoldenImpulseResponses)
{
    for (float rate : {48000.0f, 192000.0f})
    {
        SCOPED_TRACE(rate);
        auto p = MakePlate(rate);
        const size_t n = static_cast<size_t>(rate * 0.5f);
        const Stereo y = RunAll(p.get(), Impulse(n, 1.0f, 0.0f), 256);
        ASSERT_TRUE(AllFinite(y));
        const size_t first = FirstNonZero(y);
        ASSERT_LT(first, n);
        // The head starts at the multiple of 64 at or below the first sound, so 1000 would become
        // 960. The hash in the file still covers the whole response.
        CheckGolden(rate == 48000.0f ? "plate_ir_48k.txt" : "plate_ir_192k.txt", y, first / 64 * 64, 768);
    }
}

// ---------------------------------------------------------------------------
// Click-free changes

namespace
{
// Largest jump over the 150 ms after a step from 'from' to 'to', and the
// larger of the jumps of two plates that stay at 'from' and at 'to'.
void StepJumps(float rate, FxParam BrPlate::*slot, float from, float to, float* stepped, float* plain)
{
    // One second of tones fills the tank before the step. The 150 ms after it are 7200 samples at
    // 48 kHz, far more than the 960 of a complete scale change.
    const size_t warm = static_cast<size_t>(rate * 1.0f);
    const size_t len = warm + static_cast<size_t>(rate * 0.15f);
    const Stereo in = Tones(len, rate);
    auto a = MakePlate(rate);
    auto b = MakePlate(rate);
    auto c = MakePlate(rate);
    Set(&((*a).*slot), from);
    Set(&((*b).*slot), from);
    // The third plate starts at the new value, so the limit also allows for a setting that is
    // louder, and thus steeper, by itself.
    Set(&((*c).*slot), to);
    Stereo ya(len), yb(len), yc(len);
    RunFx(a.get(), in, ya, 256, 0, warm);
    Set(&((*a).*slot), to);
    RunFx(a.get(), in, ya, 256, warm, len);
    RunFx(b.get(), in, yb, 256, 0, len);
    RunFx(c.get(), in, yc, 256, 0, len);
    *stepped = MaxJump(ya, warm, len);
    *plain = std::max(MaxJump(yb, warm, len), MaxJump(yc, warm, len));
}
} // namespace

TEST(PlateClicks, ParameterStepsAreSmooth)
{
    struct Case
    {
        const char* what;
        FxParam BrPlate::*slot;
        float from, to;
    };
    const Case cases[] = {
        {"size up", &BrPlate::size, 1.0f, 1.5f},     {"size down", &BrPlate::size, 1.5f, 0.5f},
        {"decay up", &BrPlate::decay, 2.5f, 20.0f},  {"decay down", &BrPlate::decay, 20.0f, 0.6f},
        {"hiScale", &BrPlate::hiScale, 1.0f, 0.25f}, {"loScale", &BrPlate::loScale, 1.0f, 4.0f},
        {"loFreq", &BrPlate::loFreq, 200.0f, 1000.0f}, {"diffusion", &BrPlate::diffusion, 0.5f, 1.0f},
    };
    for (float rate : {48000.0f, 96000.0f})
        for (const Case& c : cases)
        {
            float stepped = 0.0f, plain = 0.0f;
            StepJumps(rate, c.slot, c.from, c.to, &stepped, &plain);
            // Without this check silent plates would pass, since 0 <= 1.5 * 0 holds.
            EXPECT_GT(plain, 0.0f);
            EXPECT_LE(stepped, 1.5f * plain) << c.what << " at " << rate;
        }
}

TEST(PlateClicks, AnUnfadedMoveWouldShow)
{
    // The measure itself: moving the tank at once, without the fades, is a
    // click far above the smooth output's own changes.
    const float rate = 48000.0f;
    const size_t warm = 48000, len = warm + 4800;
    const Stereo in = Tones(len, rate);
    BrPlate48 a(rate, nullptr), b(rate, nullptr);
    Stereo ya(len), yb(len);
    RunFx(&a, in, ya, 256, 0, warm);
    RunFx(&b, in, yb, 256, 0, warm);
    // Writing the value directly bypasses the handler, so no fades are queued and both groups move
    // between two samples at full gain. The result must exceed ten times the undisturbed plate's
    // jump, well clear of the 1.5 allowed above.
    a.scale.value = 1.5f;
    a.ComputeGroupA();
    a.ComputeGroupB();
    RunFx(&a, in, ya, 256, warm, len);
    RunFx(&b, in, yb, 256, warm, len);
    EXPECT_GT(MaxJump(ya, warm, len), 10.0f * MaxJump(yb, warm, len));
}

// ---------------------------------------------------------------------------
// A literal reading of the plate, with the mask on every ring access and the
// shelves written out, against the processing loop (which cuts the ring into
// stretches without wrap).

namespace
{
float LiteralShelves(float x, const EqObjCoefs& lo, const EqObjCoefs& hi, double* ls, double* hs)
{
    double in = static_cast<double>(x);
    // Each shelf keeps its last two w values as state. w is rounded to float and then held as a
    // double; this rounding has to match the processing loop, because the results are compared bit
    // for bit.
    double w = static_cast<float>(in - lo.a1 * ls[0] - lo.a2 * ls[1]);
    const float y = static_cast<float>(lo.b0 * w + lo.b1 * ls[0] + lo.b2 * ls[1]);
    ls[1] = ls[0];
    ls[0] = w;
    in = static_cast<double>(y);
    w = static_cast<float>(in - hi.a1 * hs[0] - hi.a2 * hs[1]);
    const float z = static_cast<float>(hi.b0 * w + hi.b1 * hs[0] + hi.b2 * hs[1]);
    hs[1] = hs[0];
    hs[0] = w;
    return z;
}

// Runs on q's own ring, filter and LFO state and advances them. Gains and coefficients are read
// once before the loop, so q must be settled and must not have processed any frame yet.
void LiteralPlate(BrPlate* q, const Stereo& in, Stereo& out)
{
    const int mask = q->ringMask;
    float* mem = q->memory;
    const int* t = q->tankPos;
    // Positions are relative to ringPos, which steps down by one per frame. What is written at
    // position p is therefore found at p + 1 in the next frame, and the distance between two
    // positions is a delay in samples.
    auto R = [&](int p) -> float& { return mem[(q->ringPos + p) & mask]; };
    const int A = t[BrPlate::kPlateFirst], B = t[BrPlate::kPlateSecond];
    const float lg = q->loopGain.current;
    const float ci1 = q->apCoef[0].current, ci2 = q->apCoef[1].current;
    const float cd1 = q->apCoef[2].current, cd2 = q->apCoef[3].current;
    const float gA = q->outGainA.current, gB = q->outGainB.current;
    const float sign[7] = {1, 1, -1, 1, -1, -1, -1};
    // Which output gain scales a tap: those marked true fade with group A, the others with group
    // B. Left and right share the signs and groups but read different positions, which makes the
    // mono input come out as stereo.
    const bool groupA[7] = {true, true, false, false, true, false, false};
    uint64_t blockPos = 0;
    for (size_t i = 0; i < in.size(); ++i)
    {
        // The LFO tap is renewed once per blockLen frames and held in between. Counting from zero
        // here is right only because q has not advanced its own block.
        if (blockPos == 0)
            LateLfoStartBlock(&q->lfo, &q->lfoTap, q->lfoDepth);
        if (++blockPos == q->blockLen)
            blockPos = 0;
        const LfoTap& tap = q->lfoTap;

        R(0) = static_cast<float>(static_cast<double>(in.r[i] + in.l[i]) * 0.5);
        float a = R(t[0]);
        // Each of the four input allpasses reads its delayed sample at the next position and
        // writes back at its own. The read has to come first, since the following section
        // overwrites that position in the same frame.
        const float y1 = R(t[1]) + ci1 * a;
        R(t[0]) = a - ci1 * y1;
        const float y2 = R(t[2]) + ci1 * y1;
        R(t[1]) = y1 - ci1 * y2;
        const float y3 = R(t[3]) + ci2 * y2;
        R(t[2]) = y2 - ci2 * y3;
        const float y4 = R(A) + ci2 * y3;
        R(t[3]) = y3 - ci2 * y4;
        // The diffused input goes to the start of both halves, replacing the delayed value that
        // the fourth allpass has just read.
        R(A) = y4;
        R(B) = y4;
        for (int half = 0; half < 2; ++half)
        {
            const int* h = t + (half == 0 ? BrPlate::kPlateFirst : BrPlate::kPlateSecond);
            const int* other = t + (half == 0 ? BrPlate::kPlateSecond : BrPlate::kPlateFirst);
            // The filter state is indexed by the half the signal comes from, so the first half,
            // fed by the end of the second, uses state 1.
            const int st = half == 0 ? 1 : 0;
            const float x = R(other[BrPlate::kPlateHalfEnd]) * lg;
            const float fb = LiteralShelves(x, q->lowCoefs, q->highCoefs, q->lowState[st], q->highState[st]);
            R(h[0]) = fb + R(h[0]);
            a = R(h[0]);
            // The signs are the reverse of those in the input allpasses and in the second allpass
            // below.
            const float y = R(h[BrPlate::kPlateHalfDd1]) - cd1 * a;
            R(h[0]) = a + cd1 * y;
            R(h[BrPlate::kPlateHalfDd1]) = y;
            // The modulated delay is a linear interpolation between two ring positions near the
            // start of the half, with weights frac and fracInv.
            R(h[BrPlate::kPlateHalfModDst]) = R(h[0] + tap.offsetNext) * tap.frac + R(h[0] + tap.offset) * tap.fracInv;
            a = R(h[BrPlate::kPlateHalfDd2In]);
            const float yb = R(h[BrPlate::kPlateHalfDd2Out]) + cd2 * a;
            R(h[BrPlate::kPlateHalfDd2In]) = a - cd2 * yb;
            R(h[BrPlate::kPlateHalfDd2Out]) = yb;
        }
        float l = 0.0f, r = 0.0f;
        for (int k = 0; k < 7; ++k)
        {
            const float g = groupA[k] ? gA : gB;
            l = sign[k] > 0 ? l + g * R(t[BrPlate::kPlateLeftTaps + k]) : l - g * R(t[BrPlate::kPlateLeftTaps + k]);
            r = sign[k] > 0 ? r + g * R(t[BrPlate::kPlateRightTaps + k]) : r - g * R(t[BrPlate::kPlateRightTaps + k]);
        }
        out.l[i] = l;
        out.r[i] = r;
        q->ringPos = q->ringPos == 0 ? mask : q->ringPos - 1;
    }
}
} // namespace

TEST(PlateSignal, MatchesALiteralReading)
{
    for (float rate : {44100.0f, 48000.0f, 96000.0f, 192000.0f})
        for (float sz : {0.5f, 1.0f, 1.5f})
        {
            SCOPED_TRACE(testing::Message() << rate << " size " << sz);
            auto p = MakePlate(rate);
            auto q = MakePlate(rate);
            // Settled on the size and on a long decay with damping, inactive.
            for (BrPlate* x : {p.get(), q.get()})
            {
                Set(&x->size, sz);
                Set(&x->decay, 12.0f);
                Set(&x->hiScale, 0.5f);
                Set(&x->loScale, 1.5f);
                float* none[2] = {nullptr, nullptr};
                // A call with zero frames applies the pending slots at once and leaves ring and
                // LFO at their start, as the frame counting of LiteralPlate requires.
                x->Process(none, none, 0);
            }
            // More than one trip round the ring, so that every position wraps.
            const size_t n = static_cast<size_t>(p->ringSize) + 3000;
            const Stereo in = NoiseIn(n, 77);
            const Stereo y = RunAll(p.get(), in, 1000);
            Stereo z(n);
            LiteralPlate(q.get(), in, z);
            EXPECT_TRUE(BitEqual(y.l, z.l));
            EXPECT_TRUE(BitEqual(y.r, z.r));
            // Two silent outputs would also be equal, so the end of the run must still carry
            // signal.
            EXPECT_GT(MaxAbs(y, n - 1000, n), 0.0f);
        }
}

TEST(PlateSignal, SegmentPathMatchesSteadyPathWhenNothingMoves)
{
    // A segment in which no value moves runs the sample-by-sample path with
    // the same values: it must give the steady path's samples exactly.
    for (float rate : {44100.0f, 48000.0f, 192000.0f})
    {
        SCOPED_TRACE(rate);
        const size_t warm = 20000, len = 30000;
        const Stereo in = NoiseIn(len, 41);
        auto a = MakePlate(rate);
        auto b = MakePlate(rate);
        Stereo ya(len), yb(len);
        RunFx(a.get(), in, ya, 256, 0, warm);
        RunFx(b.get(), in, yb, 256, 0, warm);
        for (size_t t = warm; t < len; t += 1000)
        {
            // Starts a segment with no change pending. It lasts 176 to 768 samples at these rates,
            // so each run of 1000 covers the segment path and the return to the steady one.
            a->StartSegment();
            ASSERT_FALSE(a->IsSettled());
            RunFx(a.get(), in, ya, 1000, t, t + 1000);
            RunFx(b.get(), in, yb, 1000, t, t + 1000);
        }
        EXPECT_TRUE(BitEqual(ya.l, yb.l));
        EXPECT_TRUE(BitEqual(ya.r, yb.r));
    }
}
