// The late reverb host: the choice of the 48 k or 192 k classes, forwarding by
// name, the hall/plate switch (its exact fades, its timing, what waits), Clear,
// block-size independence, stability of both algorithms at every rate and
// extreme setting, click-free switching, no allocation while processing and
// golden impulse responses.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "fxlib/MultiDelay.h"
#include "reverb/BrHall.h"
#include "reverb/BrLateFx.h"
#include "reverb/BrLateTank.h"
#include "reverb/BrPlate.h"
#include "tests/reverb/LateTestUtil.h"

using namespace latetest;

namespace
{
void Tick(Fx* fx, size_t n = 1)
{
    std::vector<float> l(n, 0.0f), r(n, 0.0f);
    float* io[2] = {l.data(), r.data()};
    fx->Process(io, io, n);
}

FxParam* FindSlot(Fx* fx, const char* name)
{
    for (int i = 0; i < fx->numParams; ++i)
        if (std::strcmp(fx->params[i]->name, name) == 0)
            return fx->params[i];
    return nullptr;
}

Stereo NoiseIn(size_t n, uint32_t seed, float amp = 0.5f)
{
    Stereo in;
    in.l = Noise(n, seed, amp);
    in.r = Noise(n, seed * 7 + 3, amp);
    return in;
}

Stereo Impulse(size_t n)
{
    Stereo in(n);
    in.l[0] = 1.0f;
    in.r[0] = 0.5f;
    return in;
}

// The ramp GainRampProcess runs: from 'from' by (to - from) / len per sample.
std::vector<float> Ramp(float from, float to, uint64_t len)
{
    std::vector<float> g(len);
    const float step = (to - from) / static_cast<float>(len);
    float cur = from;
    for (uint64_t i = 0; i < len; ++i)
    {
        g[i] = cur;
        cur += step;
    }
    return g;
}
} // namespace

// ---------------------------------------------------------------------------
// Construction

TEST(LateHost, PicksTheClassesBySampleRate)
{
    struct Case
    {
        float rate;
        bool low;
        uint64_t interpLen;
    };
    const Case cases[] = {{44100.0f, true, 176}, {48000.0f, true, 192}, {48001.0f, false, 192},
                          {96000.0f, false, 384}, {192000.0f, false, 768}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.rate);
        BrLateFx host(c.rate);
        EXPECT_STREQ(host.name, "BrLateFx");
        if (c.low)
        {
            EXPECT_NE(dynamic_cast<BrHall48*>(host.hall), nullptr);
            EXPECT_NE(dynamic_cast<BrPlate48*>(host.plate), nullptr);
            EXPECT_EQ(host.DelayMemoryFloats(), 65536u);
        }
        else
        {
            EXPECT_NE(dynamic_cast<BrHall192*>(host.hall), nullptr);
            EXPECT_NE(dynamic_cast<BrPlate192*>(host.plate), nullptr);
            EXPECT_EQ(host.DelayMemoryFloats(), 262144u);
        }
        // Both algorithms work in the one shared memory.
        EXPECT_EQ(static_cast<BrHall*>(host.hall)->memory, host.delayMemory);
        EXPECT_EQ(static_cast<BrPlate*>(host.plate)->memory, host.delayMemory);
        EXPECT_FALSE(static_cast<BrPlate*>(host.plate)->ownsMemory);

        EXPECT_EQ(host.CurrentAlg(), host.hall);
        EXPECT_FALSE(host.active);
        EXPECT_TRUE(host.fadingIn);
        EXPECT_EQ(host.interpLen, c.interpLen);
        EXPECT_EQ(host.scratchLen, c.interpLen);
        EXPECT_EQ(host.algGain->gain, 1.0f);
        EXPECT_EQ(host.passGain->gain, 0.0f);
        EXPECT_EQ(host.algGain->rampLen, c.interpLen);
        EXPECT_TRUE(host.commands.count == 0 && host.samplesLeft == 0);
    }
}

TEST(LateHost, SlotsInOrderWithTheirRanges)
{
    BrLateFx host(48000.0f);
    struct Slot
    {
        const char* name;
        float min, max, def;
    };
    const Slot slots[] = {{"decay", 0.5f, 60.0f, 2.5f},     {"size", 0.5f, 1.5f, 1.0f},
                          {"loFreq", 20.0f, 640.0f, 200.0f}, {"loScale", 0.25f, 4.0f, 1.0f},
                          {"midScale", 0.25f, 4.0f, 1.0f},   {"hiFreq", 640.0f, 20000.0f, 2000.0f},
                          {"hiScale", 0.25f, 4.0f, 1.0f},    {"diffusion", 0.0f, 1.0f, 0.5f},
                          {"type", 0.0f, 1.0f, 0.0f}};
    ASSERT_EQ(host.numParams, 9);
    for (int i = 0; i < 9; ++i)
    {
        EXPECT_STREQ(host.params[i]->name, slots[i].name);
        EXPECT_EQ(host.params[i]->min, slots[i].min);
        EXPECT_EQ(host.params[i]->max, slots[i].max);
        EXPECT_EQ(host.params[i]->value, slots[i].def);
    }
    EXPECT_EQ(host.params[8], &host.typeParam);
}

// ---------------------------------------------------------------------------
// Forwarding

TEST(LateHost, ForwardsByNameClampedByTheAlgorithm)
{
    struct Value
    {
        const char* name;
        float set;
        float hall;  // as the hall takes it
        float plate; // as the plate takes it
    };
    const Value values[] = {
        {"decay", 45.0f, 45.0f, 30.0f},  {"size", 1.25f, 1.25f, 1.25f},    {"loFreq", 500.0f, 500.0f, 500.0f},
        {"loScale", 2.0f, 2.0f, 2.0f},   {"midScale", 0.5f, 0.5f, 0.5f},   {"hiFreq", 800.0f, 1000.0f, 1000.0f},
        {"hiScale", 0.3f, 0.3f, 0.3f},   {"diffusion", 0.9f, 0.9f, 0.9f},
    };
    for (int type = 0; type < 2; ++type)
    {
        SCOPED_TRACE(type);
        BrLateFx host(48000.0f);
        Set(&host.typeParam, static_cast<float>(type));
        Tick(&host, 64);
        BrLateClassFx* alg = host.CurrentAlg();
        ASSERT_EQ(alg, type == 0 ? host.hall : host.plate);
        for (const Value& v : values)
            Set(FindSlot(&host, v.name), v.set);
        // The host hands over and forwards; the algorithm takes the values
        // over in its own Process, each call taking what waits once the
        // algorithm has settled from the previous change.
        for (int k = 0; k < 100; ++k)
            Tick(&host, 480);
        for (const Value& v : values)
        {
            EXPECT_EQ(FindSlot(&host, v.name)->value, v.set) << v.name; // the host keeps its value
            EXPECT_EQ(FindSlot(alg, v.name)->value, type == 0 ? v.hall : v.plate) << v.name;
        }
        EXPECT_TRUE(alg->IsSettled());
    }
}

TEST(LateHost, AnUnknownNameIsIgnored)
{
    BrLateFx host(48000.0f);
    FxParam stray;
    FxParamInit(&stray, nullptr, "lfoDepth", 0.0f, 100.0f, 7.0f, nullptr, false);
    Tick(&host); // the hall takes over the defaults it was given
    BrLateClassFx* alg = host.CurrentAlg();
    BrLateFxForwardParam(&stray, &host);
    for (int i = 0; i < alg->numParams; ++i)
        EXPECT_EQ(alg->params[i]->dirty.load(), 0) << alg->params[i]->name;
    // Names are compared exactly.
    FxParam upper;
    FxParamInit(&upper, nullptr, "Decay", 0.5f, 60.0f, 9.0f, nullptr, false);
    BrLateFxForwardParam(&upper, &host);
    EXPECT_EQ(FindSlot(alg, "decay")->dirty.load(), 0);
}

// ---------------------------------------------------------------------------
// The switch

TEST(LateSwitch, BeforeTheFirstProcessSwitchesAtOnce)
{
    const Stereo in = NoiseIn(20000, 3);
    BrLateFx host(48000.0f);
    Set(&host.typeParam, 1.0f);
    const Stereo y = RunAll(&host, in, 512);
    EXPECT_EQ(host.CurrentAlg(), host.plate);
    BrPlate48 plate(48000.0f, nullptr);
    const Stereo z = RunAll(&plate, in, 512);
    EXPECT_TRUE(BitEqual(y.l, z.l) && BitEqual(y.r, z.r));
}

TEST(LateSwitch, HallToPlateIs192Plus192SamplesAt48k)
{
    const size_t warm = 10000, len = warm + 2000;
    const Stereo in = NoiseIn(len, 9);

    BrLateFx host(48000.0f);
    BrLateFx hallRef(48000.0f); // the hall alone, fed the same input
    Stereo y(len), h(len);
    RunFx(&host, in, y, 500, 0, warm);
    RunFx(&hallRef, in, h, 500, 0, len);
    ASSERT_TRUE(BitEqual(std::vector<float>(y.l.begin(), y.l.begin() + warm),
                         std::vector<float>(h.l.begin(), h.l.begin() + warm)));

    Set(&host.typeParam, 1.0f);
    RunFx(&host, in, y, 192, warm, warm + 192);
    EXPECT_EQ(host.CurrentAlg(), host.hall); // the fade-out has just ended
    RunFx(&host, in, y, 500, warm + 192, len);
    EXPECT_EQ(host.CurrentAlg(), host.plate);
    EXPECT_TRUE(host.IsSettled());

    // The plate alone, fed the input fading in from the switch point on.
    const std::vector<float> down = Ramp(1.0f, 0.0f, 192);
    const std::vector<float> up = Ramp(0.0f, 1.0f, 192);
    Stereo plateIn(len - warm - 192);
    for (size_t i = 0; i < plateIn.size(); ++i)
    {
        const float g = i < 192 ? up[i] : 1.0f;
        plateIn.l[i] = i < 192 ? g * in.l[warm + 192 + i] : in.l[warm + 192 + i];
        plateIn.r[i] = i < 192 ? g * in.r[warm + 192 + i] : in.r[warm + 192 + i];
    }
    BrPlate48 plate(48000.0f, nullptr);
    Stereo p(plateIn.size());
    RunFx(&plate, plateIn, p, 192, 0, 192);
    RunFx(&plate, plateIn, p, 500, 192, plateIn.size());

    for (size_t i = 0; i < 2000; ++i)
    {
        const size_t t = warm + i;
        float el, er;
        if (i < 192)
        {
            // Hall output fading out plus the late input fading in.
            el = up[i] * in.l[t] + down[i] * h.l[t];
            er = up[i] * in.r[t] + down[i] * h.r[t];
        }
        else if (i < 384)
        {
            // The plate on a fading-in input plus the late input fading out.
            el = down[i - 192] * in.l[t] + p.l[i - 192];
            er = down[i - 192] * in.r[t] + p.r[i - 192];
        }
        else
        {
            el = p.l[i - 192];
            er = p.r[i - 192];
        }
        ASSERT_EQ(y.l[t], el) << "sample " << i;
        ASSERT_EQ(y.r[t], er) << "sample " << i;
    }
}

TEST(LateSwitch, ADecayChangeDuringTheSwitchReachesThePlateAfterwards)
{
    BrLateFx host(48000.0f);
    Tick(&host, 1000);
    Set(&host.typeParam, 1.0f);
    Tick(&host, 100);
    Set(&host.decay, 8.0f);
    Tick(&host, 200); // 300 of 384 switch samples
    EXPECT_EQ(host.decay.value, 2.5f); // waits in its slot
    EXPECT_EQ(host.decay.dirty.load(), 1);
    EXPECT_EQ(FindSlot(host.hall, "decay")->value, 2.5f);
    EXPECT_EQ(FindSlot(host.plate, "decay")->value, 2.5f);
    Tick(&host, 84); // the fade-in ends exactly here
    EXPECT_EQ(host.decay.value, 2.5f);
    Tick(&host, 1); // handed over, forwarded and taken over by the plate
    EXPECT_EQ(host.decay.value, 8.0f);
    EXPECT_EQ(FindSlot(host.plate, "decay")->value, 8.0f);
    EXPECT_EQ(FindSlot(host.hall, "decay")->value, 2.5f);
}

TEST(LateSwitch, TheNewAlgorithmGetsTheCurrentValues)
{
    BrLateFx host(48000.0f);
    Set(&host.decay, 12.0f);
    Set(&host.hiScale, 0.5f);
    Set(&host.size, 0.75f);
    Tick(&host, 5000);
    Set(&host.typeParam, 1.0f);
    Tick(&host, 5000);
    ASSERT_EQ(host.CurrentAlg(), host.plate);
    EXPECT_EQ(FindSlot(host.plate, "decay")->value, 12.0f);
    EXPECT_EQ(FindSlot(host.plate, "hiScale")->value, 0.5f);
    EXPECT_EQ(FindSlot(host.plate, "size")->value, 0.75f);
    EXPECT_EQ(FindSlot(host.plate, "scale")->value, 0.75f);
    // And back: the hall is reset and keeps the values it had.
    Set(&host.typeParam, 0.0f);
    Tick(&host, 5000);
    ASSERT_EQ(host.CurrentAlg(), host.hall);
    EXPECT_EQ(FindSlot(host.hall, "decay")->value, 12.0f);
}

TEST(LateSwitch, ClearZeroesTheSharedMemory)
{
    for (int type = 0; type < 2; ++type)
    {
        BrLateFx host(48000.0f);
        Set(&host.typeParam, static_cast<float>(type));
        const Stereo in = NoiseIn(30000, 4);
        RunAll(&host, in, 256);
        bool any = false;
        for (uint64_t i = 0; i < host.DelayMemoryFloats(); ++i)
            any = any || host.delayMemory[i] != 0.0f;
        EXPECT_TRUE(any);
        host.Reset();
        for (uint64_t i = 0; i < host.DelayMemoryFloats(); ++i)
            ASSERT_EQ(host.delayMemory[i], 0.0f) << type;
        EXPECT_FALSE(host.active);
    }
}

// A switch while running starts the new algorithm in the spare memory, which
// is zero, and zero-fills the memory the old one leaves a slice per block, so
// that no block zero-fills a whole memory. The output is bit for bit that of
// resetting the new algorithm in the one memory, also when the next switch
// follows as soon as it can.
TEST(LateSwitch, RunningSwitchStartsInTheSpareMemory)
{
    struct Case
    {
        float rate;
        size_t block;
    };
    for (const Case& c : {Case{48000.0f, 256}, Case{192000.0f, 32}, Case{44100.0f, 1000}})
    {
        SCOPED_TRACE(c.rate);
        BrLateFx spare(c.rate), inPlace(c.rate);
        inPlace.switchInPlace = true;
        const size_t fade = static_cast<size_t>(c.rate * 0.004f);
        const Stereo in = NoiseIn(static_cast<size_t>(c.rate) + 40 * fade, 21);
        Stereo a(in.size()), b(in.size());
        // Switch points: each waits for the one before to have faded in.
        const size_t at[] = {static_cast<size_t>(c.rate / 2), static_cast<size_t>(c.rate / 2) + 2 * fade + 1,
                             static_cast<size_t>(c.rate / 2) + 5 * fade, static_cast<size_t>(c.rate / 2) + 20 * fade};
        size_t pos = 0;
        float type = 1.0f;
        for (size_t k = 0; k <= 4; ++k)
        {
            const size_t end = k < 4 ? at[k] : in.size();
            RunFx(&spare, in, a, c.block, pos, end);
            RunFx(&inPlace, in, b, c.block, pos, end);
            pos = end;
            if (k == 4)
                break;
            float* const before = spare.delayMemory;
            Set(&spare.typeParam, type);
            Set(&inPlace.typeParam, type);
            type = 1.0f - type;
            if (k == 0)
            {
                // Through the fade-out and one sample more: the new algorithm
                // runs in what was the spare, and the old memory waits to be
                // zero-filled.
                const size_t end2 = pos + fade + 1;
                RunFx(&spare, in, a, c.block, pos, end2);
                RunFx(&inPlace, in, b, c.block, pos, end2);
                pos = end2;
                EXPECT_NE(spare.delayMemory, before);
                EXPECT_EQ(spare.spareMemory, before);
                EXPECT_EQ(static_cast<BrLateTank*>(spare.CurrentAlg())->memory, spare.delayMemory);
                EXPECT_TRUE(ClearListPending(&spare.spareClear));
                EXPECT_EQ(inPlace.delayMemory, static_cast<BrLateTank*>(inPlace.CurrentAlg())->memory);
            }
        }
        EXPECT_FALSE(ClearListPending(&spare.spareClear));
        for (uint64_t i = 0; i < spare.DelayMemoryFloats(); ++i)
            ASSERT_EQ(spare.spareMemory[i], 0.0f) << i;
        EXPECT_TRUE(BitEqual(a.l, b.l));
        EXPECT_TRUE(BitEqual(a.r, b.r));
    }
}

TEST(LateSwitch, ResetDuringASwitchFinishesItWithoutFades)
{
    BrLateFx host(48000.0f);
    Tick(&host, 1000);
    Set(&host.typeParam, 1.0f);
    Tick(&host, 50);
    ASSERT_FALSE(host.IsSettled());
    host.Reset();
    EXPECT_EQ(host.CurrentAlg(), host.plate);
    EXPECT_EQ(host.commands.count, 0u);
    EXPECT_EQ(host.samplesLeft, 0u);
    EXPECT_EQ(host.algGain->gain, 1.0f);
    EXPECT_EQ(host.passGain->gain, 0.0f);
    EXPECT_EQ(host.algGain->samplesLeft, 0u);
}

// ---------------------------------------------------------------------------
// Signal

TEST(LateSignal, BlockSizeIndependenceAndInPlace)
{
    for (float rate : {48000.0f, 96000.0f})
        for (int type = 0; type < 2; ++type)
        {
            SCOPED_TRACE(testing::Message() << rate << " type " << type);
            const Stereo in = NoiseIn(static_cast<size_t>(rate * 0.6f), 31);
            auto make = [&] {
                auto h = std::make_unique<BrLateFx>(rate);
                Set(&h->typeParam, static_cast<float>(type));
                Set(&h->decay, 7.0f);
                return h;
            };
            auto ref = make();
            const Stereo y0 = RunAll(ref.get(), in, 4096);
            for (size_t block : {1, 7, 300, 1024})
            {
                auto h = make();
                const Stereo y = RunAll(h.get(), in, block);
                EXPECT_TRUE(BitEqual(y.l, y0.l) && BitEqual(y.r, y0.r)) << "block " << block;
            }
            auto h = make();
            const Stereo yi = RunAll(h.get(), in, 1024, true);
            EXPECT_TRUE(BitEqual(yi.l, y0.l) && BitEqual(yi.r, y0.r)) << "in place";
        }
}

TEST(LateSignal, StableAtEveryRateAlgorithmAndExtreme)
{
    struct Setting
    {
        const char* what;
        float decay, size, loFreq, loScale, midScale, hiFreq, hiScale, diffusion;
    };
    const Setting settings[] = {
        {"longest, largest, brightest", 60.0f, 1.5f, 20.0f, 4.0f, 4.0f, 20000.0f, 4.0f, 1.0f},
        {"longest, smallest", 60.0f, 0.5f, 640.0f, 4.0f, 4.0f, 640.0f, 4.0f, 0.0f},
        {"long lows, dark highs", 30.0f, 1.0f, 640.0f, 4.0f, 1.0f, 640.0f, 0.25f, 1.0f},
        {"shortest", 0.5f, 0.5f, 20.0f, 0.25f, 0.25f, 20000.0f, 0.25f, 0.0f},
    };
    for (float rate : kRates)
        for (int type = 0; type < 2; ++type)
            for (const Setting& s : settings)
            {
                SCOPED_TRACE(testing::Message() << rate << " type " << type << " " << s.what);
                BrLateFx host(rate);
                Set(&host.typeParam, static_cast<float>(type));
                Set(&host.decay, s.decay);
                Set(&host.size, s.size);
                Set(&host.loFreq, s.loFreq);
                Set(&host.loScale, s.loScale);
                Set(&host.midScale, s.midScale);
                Set(&host.hiFreq, s.hiFreq);
                Set(&host.hiScale, s.hiScale);
                Set(&host.diffusion, s.diffusion);
                const size_t burst = static_cast<size_t>(rate * 1.0f);
                const size_t tail = static_cast<size_t>(rate * 2.0f);
                Stereo in = NoiseIn(burst + tail, 17, 1.0f);
                std::fill(in.l.begin() + burst, in.l.end(), 0.0f);
                std::fill(in.r.begin() + burst, in.r.end(), 0.0f);
                const Stereo y = RunAll(&host, in, 512);
                ASSERT_TRUE(AllFinite(y));
                EXPECT_LT(MaxAbs(y, 0, y.size()), 50.0f);
                // The tail does not grow: its last half second holds no more
                // than the half second after the burst.
                const size_t half = static_cast<size_t>(rate * 0.5f);
                EXPECT_LE(Energy(y, y.size() - half, y.size()), Energy(y, burst, burst + half) * 1.01 + 1e-12);
            }
}

TEST(LateSignal, SwitchingIsClickFree)
{
    // Low tones in: the late output is smooth, and the switch's largest step
    // stays within that of either algorithm alone.
    for (float rate : {48000.0f, 192000.0f})
        for (int from = 0; from < 2; ++from)
        {
            SCOPED_TRACE(testing::Message() << rate << " from " << from);
            const size_t warm = static_cast<size_t>(rate), len = warm + static_cast<size_t>(rate * 0.1f);
            Stereo in;
            in.l = Sine(len, 110.0f, rate, 0.4f);
            in.r = Sine(len, 170.0f, rate, 0.4f);
            BrLateFx a(rate), b(rate), c(rate);
            Set(&a.typeParam, static_cast<float>(from));
            Set(&b.typeParam, static_cast<float>(from));
            Set(&c.typeParam, static_cast<float>(1 - from));
            Stereo ya(len), yb(len), yc(len);
            RunFx(&a, in, ya, 256, 0, warm);
            Set(&a.typeParam, static_cast<float>(1 - from));
            RunFx(&a, in, ya, 256, warm, len);
            RunFx(&b, in, yb, 256, 0, len);
            RunFx(&c, in, yc, 256, 0, len);
            ASSERT_EQ(a.CurrentAlg(), from == 0 ? a.plate : a.hall);
            const float plain = std::max(MaxJump(yb, warm, len), MaxJump(yc, warm, len));
            EXPECT_GT(plain, 0.0f);
            EXPECT_LE(MaxJump(ya, warm, len), 1.5f * plain);
        }
}

TEST(LateSignal, ProcessingAllocatesNothing)
{
    BrLateFx host(48000.0f);
    const Stereo in = NoiseIn(48000, 8);
    Stereo out(in.size());
    RunFx(&host, in, out, 256, 0, 4800);
    const uint32_t hostRoom = host.commands.capacity;
    const uint32_t hallRoom = host.hall->commands.capacity;
    const uint32_t plateRoom = host.plate->commands.capacity;
    AllocCounter allocs;
    size_t t = 4800;
    // Size, decay and damping changes on both algorithms and switches both ways.
    const float sizes[] = {1.5f, 0.5f, 1.2f, 1.0f};
    for (int round = 0; round < 4; ++round)
    {
        Set(&host.typeParam, static_cast<float>(round & 1));
        RunFx(&host, in, out, 256, t, t + 2048);
        t += 2048;
        Set(&host.size, sizes[round]);
        Set(&host.decay, 3.0f + round);
        Set(&host.hiScale, 0.5f + 0.25f * round);
        RunFx(&host, in, out, 256, t, t + 6000);
        t += 6000;
    }
    EXPECT_EQ(allocs.Count(), 0);
    EXPECT_EQ(host.commands.capacity, hostRoom);
    EXPECT_EQ(host.hall->commands.capacity, hallRoom);
    EXPECT_EQ(host.plate->commands.capacity, plateRoom);
}

TEST(LateSignal, GoldenImpulseResponses)
{
    for (float rate : {48000.0f, 192000.0f})
        for (int type = 0; type < 2; ++type)
        {
            SCOPED_TRACE(testing::Message() << rate << " type " << type);
            BrLateFx host(rate);
            Set(&host.typeParam, static_cast<float>(type));
            const size_t n = static_cast<size_t>(rate * 0.5f);
            const Stereo y = RunAll(&host, Impulse(n), 256);
            ASSERT_TRUE(AllFinite(y));
            const size_t first = FirstNonZero(y);
            ASSERT_LT(first, n);
            const std::string name = std::string(type == 0 ? "late_hall" : "late_plate") +
                                     (rate == 48000.0f ? "_ir_48k.txt" : "_ir_192k.txt");
            CheckGolden(name, y, first / 64 * 64, 768);
        }
}

TEST(LateSignal, ChangesAtTheSameSampleGiveTheSameOutputForAnyBlocks)
{
    // A switch to the plate, a size change on it and a switch back, each set
    // at a sample where every block size starts a block: host blocks of 1, 7
    // and 1024, in place or not, give the same output.
    const size_t step = 7 * 1024;
    const size_t len = 5 * step;
    const Stereo in = NoiseIn(len, 55);
    auto run = [&](size_t block, bool inPlace) {
        BrLateFx host(48000.0f);
        Stereo out(len);
        RunFx(&host, in, out, block, 0, step, inPlace);
        Set(&host.typeParam, 1.0f);
        RunFx(&host, in, out, block, step, 2 * step, inPlace);
        Set(&host.size, 1.4f);
        RunFx(&host, in, out, block, 2 * step, 3 * step, inPlace);
        Set(&host.decay, 9.0f);
        RunFx(&host, in, out, block, 3 * step, 4 * step, inPlace);
        Set(&host.typeParam, 0.0f);
        RunFx(&host, in, out, block, 4 * step, len, inPlace);
        EXPECT_EQ(host.CurrentAlg(), host.hall);
        return out;
    };
    const Stereo ref = run(1024, false);
    for (size_t block : {1, 7, 1024})
        for (bool inPlace : {false, true})
        {
            if (block == 1024 && !inPlace)
                continue;
            const Stereo y = run(block, inPlace);
            EXPECT_TRUE(BitEqual(y.l, ref.l) && BitEqual(y.r, ref.r)) << block << (inPlace ? " in place" : "");
        }
}
