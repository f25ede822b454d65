// The reverb effect object: construction defaults, apply functions, the
// enable and envelope switches, level reads, and whole-chain properties
// (block-size independence, parameter sweeps without clicks, silence after
// the tail, every supported sample rate).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <atomic>
#include <utility>
#include <vector>

#include "fxlib/EqObjInterp.h"
#include "fxlib/Fx.h"
#include "fxlib/MultiDelay.h"
#include "reverb/BrDiff.h"
#include "reverb/BrFx.h"
#include "reverb/BrLateFx.h"
#include "reverb/EarlyRefl.h"
#include "reverb/EnvFollower.h"

namespace
{
const float kCosQuarterPi = static_cast<float>(std::cos(3.14159265358979323846 / 4.0));

// Deterministic white noise in -amp..amp.
struct Noise
{
    uint32_t state = 12345u;
    float Next(float amp)
    {
        state = state * 1664525u + 1013904223u;
        return amp * (static_cast<float>(state >> 8) / 8388608.0f - 1.0f);
    }
};

struct Stereo
{
    std::vector<float> l, r;
    explicit Stereo(size_t n = 0) : l(n, 0.0f), r(n, 0.0f) {}
    size_t size() const { return l.size(); }
};

Stereo MakeNoise(size_t n, float amp, uint32_t seed = 12345u)
{
    Stereo s(n);
    Noise g;
    g.state = seed;
    for (size_t i = 0; i < n; ++i)
    {
        s.l[i] = g.Next(amp);
        s.r[i] = g.Next(amp);
    }
    return s;
}

// Noise through a one-pole low-pass: a signal whose own sample-to-sample
// steps are small, so that a click stands out.
Stereo MakeSoftNoise(size_t n, float amp, uint32_t seed = 777u)
{
    Stereo s = MakeNoise(n, amp, seed);
    float zl = 0.0f, zr = 0.0f;
    for (size_t i = 0; i < n; ++i)
    {
        zl += 0.01f * (s.l[i] - zl);
        zr += 0.01f * (s.r[i] - zr);
        s.l[i] = zl * 8.0f;
        s.r[i] = zr * 8.0f;
    }
    return s;
}

// Runs fx over [from, to) of in into out, in host blocks of `block`.
void RunFx(BrFx* fx, const Stereo& in, Stereo& out, size_t from, size_t to, size_t block)
{
    DenormalGuard guard;
    for (size_t pos = from; pos < to;)
    {
        const size_t n = std::min(block, to - pos);
        float* ip[2] = {const_cast<float*>(in.l.data() + pos), const_cast<float*>(in.r.data() + pos)};
        float* op[2] = {out.l.data() + pos, out.r.data() + pos};
        fx->Process(ip, op, n);
        pos += n;
    }
}

void Set(FxParam* p, float v) { FxParamSetTarget(p, v); }

// Row 0 of the factory presets where it differs from the slots' own defaults.
void ApplyFactoryDefaults(BrFx* fx)
{
    Set(&fx->edampMidGain, 0.0f);
    Set(&fx->edampHiGain, 0.0f);
    Set(&fx->envAttack, 1.0f);
    Set(&fx->envHold, 250.0f);
    Set(&fx->envRelease, 50.0f);
}

bool AllFinite(const Stereo& s, float bound)
{
    for (size_t i = 0; i < s.size(); ++i)
        if (!std::isfinite(s.l[i]) || !std::isfinite(s.r[i]) || std::fabs(s.l[i]) > bound ||
            std::fabs(s.r[i]) > bound)
            return false;
    return true;
}

float MaxStep(const Stereo& s, size_t from, size_t to)
{
    float m = 0.0f;
    for (size_t i = std::max<size_t>(from, 1); i < to; ++i)
    {
        m = std::max(m, std::fabs(s.l[i] - s.l[i - 1]));
        m = std::max(m, std::fabs(s.r[i] - s.r[i - 1]));
    }
    return m;
}

// The largest sample-to-sample step relative to the level around it: over
// windows of 256 samples, the window's largest step over its RMS. A jump in
// gain, delay or filter shows here at any level; a smooth change does not.
float MaxRoughness(const Stereo& s, size_t from, size_t to)
{
    const size_t win = 256;
    float worst = 0.0f;
    for (size_t w = from; w + win <= to; w += win / 2)
    {
        double sum = 0.0;
        for (size_t i = w; i < w + win; ++i)
            sum += static_cast<double>(s.l[i]) * s.l[i] + static_cast<double>(s.r[i]) * s.r[i];
        const float rms = static_cast<float>(std::sqrt(sum / (2.0 * win)));
        worst = std::max(worst, MaxStep(s, w, w + win) / std::max(rms, 1e-3f));
    }
    return worst;
}

float MaxAbs(const Stereo& s, size_t from, size_t to)
{
    float m = 0.0f;
    for (size_t i = from; i < to; ++i)
        m = std::max({m, std::fabs(s.l[i]), std::fabs(s.r[i])});
    return m;
}
} // namespace

// ---------------------------------------------------------------------------
// Construction

TEST(BrFxTest, DefaultsAfterConstruction)
{
    BrFx fx(48000.0f);
    EXPECT_STREQ(fx.name, "BrFx");
    EXPECT_EQ(fx.numParams, 19);
    EXPECT_TRUE(fx.enabled);
    EXPECT_FALSE(fx.envEnabled);
    EXPECT_FALSE(fx.active);
    EXPECT_TRUE(fx.fixedBlocks);
    EXPECT_EQ(fx.blockLen, 1024u);
    EXPECT_EQ(fx.workLen, 1024u);

    // Pattern 0 ("Anechoic") at size 1.
    EXPECT_EQ(fx.early->taps[0].times, ReflPatterns[0]->lists[0].times);
    EXPECT_EQ(fx.early->tapCount[0], 1);
    EXPECT_EQ(fx.early->tapDelay[0][0], 0);
    EXPECT_FLOAT_EQ(fx.early->size, 1.0f);

    // Shelves: +6 dB below 200 Hz at unity, -6 dB above 2 kHz with -6 dB overall.
    EXPECT_FLOAT_EQ(fx.lowShelf->spec.freq, 200.0f);
    EXPECT_FLOAT_EQ(fx.lowShelf->spec.gainDb, 6.0f);
    EXPECT_FLOAT_EQ(fx.lowShelf->spec.gain, 1.0f);
    EXPECT_FLOAT_EQ(fx.highShelf->spec.freq, 2000.0f);
    EXPECT_FLOAT_EQ(fx.highShelf->spec.gainDb, -6.0f);
    EXPECT_FLOAT_EQ(fx.highShelf->spec.gain, static_cast<float>(std::pow(10.0, -6.0 / 20.0)));
    EXPECT_EQ(fx.lowShelf->type, 6);
    EXPECT_EQ(fx.highShelf->type, 7);

    EXPECT_FLOAT_EQ(fx.envFollower->threshold, static_cast<float>(std::pow(10.0, -36.0 / 20.0)));
    EXPECT_FLOAT_EQ(fx.wetGain->gain, kCosQuarterPi);
    EXPECT_FLOAT_EQ(fx.dryGain->gain, kCosQuarterPi);
    EXPECT_FLOAT_EQ(fx.earlyGain->gain, kCosQuarterPi);
    EXPECT_FLOAT_EQ(fx.lateGain->gain, kCosQuarterPi);
    EXPECT_EQ(fx.outputGain->gain, 1.0f);
    EXPECT_EQ(fx.processedGain->gain, 1.0f);
    EXPECT_EQ(fx.bypassGain->gain, 0.0f);
    EXPECT_EQ(fx.envOnGain->gain, 0.0f);
    EXPECT_EQ(fx.envOffGain->gain, 1.0f);
    EXPECT_EQ(fx.dryDelay->lines[0]->delay, 0u);
    EXPECT_EQ(fx.wetDelay->lines[1]->delay, 0u);
    EXPECT_EQ(fx.dryDelay->lines[0]->maxDelay, 24000u);

    // Slot table: names, ranges and defaults.
    struct Row
    {
        const char* name;
        float min, max, def;
    };
    const Row rows[19] = {
        {"Enable", 0, 1, 1},           {"Refl Type", 0, 12, 0},      {"Refl Size", 0.5f, 1.5f, 1},
        {"EDamp loFreq", 20, 640, 200}, {"EDamp loGain", -24, 0, 0},  {"EDamp midGain", -24, 0, -6},
        {"EDamp hiFreq", 640, 20000, 2000}, {"EDamp hiGain", -24, 0, -12}, {"Env enable", 0, 1, 0},
        {"Env thresh", -72, 0, -36},   {"Env attack", 1, 2000, 100}, {"Env hold", 1, 2000, 100},
        {"Env release", 1, 2000, 100}, {"Dry delay", 0, 500, 0},     {"Wet delay", 0, 500, 0},
        {"Wet mix", 0, 1, 0.5f},       {"Late mix", 0, 1, 0.5f},     {"Output gain", -18, 18, 0},
        {"Diffusion", 0, 1, 0.5f},
    };
    for (int i = 0; i < 19; ++i)
    {
        SCOPED_TRACE(rows[i].name);
        ASSERT_EQ(fx.params[i], fx.Slot(i));
        EXPECT_STREQ(fx.params[i]->name, rows[i].name);
        EXPECT_EQ(fx.params[i]->min, rows[i].min);
        EXPECT_EQ(fx.params[i]->max, rows[i].max);
        EXPECT_EQ(fx.params[i]->defaultValue, rows[i].def);
        EXPECT_EQ(fx.params[i]->value, rows[i].def);
        EXPECT_EQ(fx.params[i]->owner, &fx);
    }
}

TEST(BrFxTest, InterpolationLengthFollowsSampleRate)
{
    const struct
    {
        float rate;
        uint64_t len;
    } cases[] = {{44100.0f, 176}, {48000.0f, 192}, {192000.0f, 768}};
    for (const auto& c : cases)
    {
        BrFx fx(c.rate);
        EXPECT_EQ(fx.interpLen, c.len) << c.rate;
        EXPECT_EQ(fx.earlyGain->rampLen, c.len);
        EXPECT_EQ(fx.envOnGain->rampLen, c.len);
        EXPECT_EQ(fx.lowShelf->interpLen, c.len);
        EXPECT_EQ(fx.dryDelay->lines[0]->fadeLen, c.len);
        EXPECT_EQ(fx.early->fadeLen, static_cast<int64_t>(c.len));
    }
}

// ---------------------------------------------------------------------------
// Apply functions (before the first block they act at once)

TEST(BrFxTest, ApplyBeforeFirstBlockActsAtOnce)
{
    BrFx fx(48000.0f);
    Set(&fx.reflType, 11.6f);  // truncates to 11, "Echo"
    Set(&fx.dryDelayMs, 500.0f);
    Set(&fx.wetMix, 1.0f);
    Set(&fx.lateMix, 0.0f);
    Set(&fx.outputGainDb, -6.0f);
    Set(&fx.envThresh, -12.0f);
    fx.Process(nullptr, nullptr, 0);

    EXPECT_TRUE(fx.active);
    EXPECT_EQ(fx.early->taps[0].times, ReflPatterns[11]->lists[0].times);
    EXPECT_EQ(fx.early->tapDelay[0][0], 7200);
    EXPECT_EQ(fx.early->fadeState, 0);
    EXPECT_EQ(fx.dryDelay->lines[0]->requestedDelay, 24000u);  // exactly the maximum
    EXPECT_EQ(fx.dryDelay->lines[0]->fadeRequested, 0);
    EXPECT_EQ(fx.wetGain->gain, 1.0f);
    EXPECT_GT(fx.dryGain->gain, 0.0f);
    EXPECT_LT(fx.dryGain->gain, 1e-16f);  // cos(pi/2) in double precision
    EXPECT_EQ(fx.earlyGain->gain, 1.0f);
    EXPECT_EQ(fx.wetGain->samplesLeft, 0u);
    EXPECT_FLOAT_EQ(fx.outputGain->gain, static_cast<float>(std::pow(10.0, -6.0 / 20.0)));
    EXPECT_FLOAT_EQ(fx.envFollower->threshold, static_cast<float>(std::pow(10.0, -12.0 / 20.0)));

    Set(&fx.reflType, 0.99f);  // now interpolating: deferred to the reflections' crossfade
    fx.Process(nullptr, nullptr, 0);
    EXPECT_EQ(fx.early->pendingTaps[0].times, ReflPatterns[0]->lists[0].times);
    EXPECT_EQ(fx.early->changePending, 1);
}

TEST(BrFxTest, ReflectionTypeIsClampedBeforeLookup)
{
    BrFx fx(48000.0f);
    // Out-of-range and non-finite values never index outside the pattern table.
    const struct
    {
        float value;
        int pattern;
    } cases[] = {{-5.0f, 0}, {40.0f, 12}, {1e30f, 12}, {INFINITY, 0}, {-INFINITY, 0}, {12.9f, 12}, {3.5f, 3}};
    // (a value that is not finite counts as the default, pattern 0)
    for (const auto& c : cases)
    {
        fx.reflType.value = c.value;
        BrFxOnReflType(&fx.reflType, &fx);
        EXPECT_EQ(fx.early->taps[0].times, ReflPatterns[c.pattern]->lists[0].times) << c.value;
    }
    fx.reflType.value = NAN;
    BrFxOnReflType(&fx.reflType, &fx);
    EXPECT_EQ(fx.early->taps[0].times, ReflPatterns[0]->lists[0].times);
}

TEST(BrFxTest, WhileRunningChangesRampAndHiFreqResendsBothShelves)
{
    BrFx fx(48000.0f);
    Stereo in = MakeNoise(512, 0.25f), out(512);
    RunFx(&fx, in, out, 0, 512, 512);

    Set(&fx.edampHiFreq, 3000.0f);
    Set(&fx.wetMix, 0.0f);
    fx.Process(nullptr, nullptr, 0);
    // Both shelves received a change: the low one with its unchanged spec.
    EXPECT_EQ(fx.lowShelf->interpCount, fx.lowShelf->interpLen);
    EXPECT_FLOAT_EQ(fx.lowShelf->newSpec.freq, 200.0f);
    EXPECT_EQ(fx.highShelf->interpCount, fx.highShelf->interpLen);
    EXPECT_FLOAT_EQ(fx.highShelf->newSpec.freq, 3000.0f);
    // Gains ramp over the interpolation length.
    EXPECT_EQ(fx.wetGain->samplesLeft, 192u);
    EXPECT_EQ(fx.dryGain->samplesLeft, 192u);
    EXPECT_EQ(fx.dryGain->target, 1.0f);
    // No reverb segment for these.
    EXPECT_EQ(fx.samplesLeft, 0u);
}

TEST(BrFxTest, ShelvesInOnePassMatchTheStagedShelves)
{
    // The reverb runs its two steady shelves in one pass; the result must be
    // the staged EqObjInterpProcess cascade bit for bit, before, during and
    // after a change.
    BrFx fx(48000.0f);
    EqObjInterp* lo = EqObjInterpNew(6);
    EqObjInterp* hi = EqObjInterpNew(7);
    EqObjInterpSet(lo, &fx.lowShelf->spec, 6, false);
    EqObjInterpSet(hi, &fx.highShelf->spec, 7, false);
    EqObjInterpSetInterpLength(lo, 192);
    EqObjInterpSetInterpLength(hi, 192);
    Stereo a = MakeNoise(4096, 0.5f), b = a;
    for (size_t pos = 0; pos < 4096; pos += 512)
    {
        if (pos == 1024)
        {
            EqObjSpec s = fx.highShelf->spec;
            s.freq = 5000.0f;  // a crossfade on the high shelf only
            EqObjInterpSetSpec(fx.highShelf, &s, true);
            EqObjInterpSetSpec(hi, &s, true);
        }
        float* pa[2] = {a.l.data() + pos, a.r.data() + pos};
        float* pb[2] = {b.l.data() + pos, b.r.data() + pos};
        BrFxProcessShelves(&fx, pa, 512);
        EqObjInterpProcess(lo, pb, pb, 512);
        EqObjInterpProcess(hi, pb, pb, 512);
    }
    for (size_t i = 0; i < 4096; ++i)
    {
        ASSERT_EQ(a.l[i], b.l[i]) << i;
        ASSERT_EQ(a.r[i], b.r[i]) << i;
    }
    EqObjInterpFree(lo);
    EqObjInterpFree(hi);
}

TEST(BrFxTest, OnePassMixMatchesTheStagedMix)
{
    // With no gain ramping the mix runs in one pass; a ramp of step 0 on the
    // output gain forces the staged path with the same gains. Both must agree
    // bit for bit, with and without the envelope.
    for (int env = 0; env < 2; ++env)
    {
        SCOPED_TRACE(env);
        const size_t n = 8192;
        Stereo in = MakeNoise(n, 0.5f), oa(n), ob(n);
        BrFx a(48000.0f), b(48000.0f);
        for (BrFx* fx : {&a, &b})
        {
            Set(&fx->envEnable, static_cast<float>(env));
            Set(&fx->envThresh, -12.0f);
            Set(&fx->wetMix, 0.3f);
            Set(&fx->lateMix, 0.7f);
            Set(&fx->outputGainDb, 3.0f);
        }
        RunFx(&a, in, oa, 0, 512, 512);
        RunFx(&b, in, ob, 0, 512, 512);
        b.outputGain->samplesLeft = 1u << 30;
        b.outputGain->step = 0.0f;
        b.outputGain->target = b.outputGain->gain;
        RunFx(&a, in, oa, 512, n, 512);
        RunFx(&b, in, ob, 512, n, 512);
        for (size_t i = 0; i < n; ++i)
        {
            ASSERT_EQ(oa.l[i], ob.l[i]) << i;
            ASSERT_EQ(oa.r[i], ob.r[i]) << i;
        }
    }
}

TEST(BrFxTest, DiffusionReachesDiffuserAndLateHostInTheSameCall)
{
    BrFx fx(48000.0f);
    Stereo in = MakeNoise(256, 0.25f), out(256);
    RunFx(&fx, in, out, 0, 128, 128);
    Set(&fx.diffusion, 0.9f);
    RunFx(&fx, in, out, 128, 256, 128);
    EXPECT_FLOAT_EQ(fx.diffuser->diffusion.value, 0.9f);
    EXPECT_FLOAT_EQ(fx.late->diffusion.value, 0.9f);
}

// ---------------------------------------------------------------------------
// The enable switch

TEST(BrFxTest, EnableOffCrossfadesThenCopiesExactly)
{
    const size_t pre = 4096, n = 2048;
    Stereo in = MakeNoise(pre + 3 * n, 0.5f);
    BrFx a(48000.0f), b(48000.0f);  // b keeps running: the processed signal
    Stereo oa(in.size()), ob(in.size());
    RunFx(&a, in, oa, 0, pre, 256);
    RunFx(&b, in, ob, 0, pre, 256);

    Set(&a.enable, 0.0f);
    RunFx(&a, in, oa, pre, pre + n, 512);
    RunFx(&b, in, ob, pre, pre + n, 512);
    for (size_t k = 0; k < 192; ++k)
    {
        const size_t i = pre + k;
        const float g = 1.0f - static_cast<float>(k) / 192.0f;
        EXPECT_NEAR(oa.l[i], g * ob.l[i] + (1.0f - g) * in.l[i], 2e-5f) << k;
        EXPECT_NEAR(oa.r[i], g * ob.r[i] + (1.0f - g) * in.r[i], 2e-5f) << k;
    }
    EXPECT_FALSE(a.enabled);
    for (size_t i = pre + 192; i < pre + n; ++i)
    {
        ASSERT_EQ(oa.l[i], in.l[i]) << i;
        ASSERT_EQ(oa.r[i], in.r[i]) << i;
    }

    // One read of each, then the meter stays quiet while the chain is off.
    float l, r;
    a.GetLevels(&l, &r);
    BrFxMeterFresh(&a);
    RunFx(&a, in, oa, pre + n, pre + 2 * n, 300);
    EXPECT_FALSE(BrFxMeterFresh(&a));
    a.GetLevels(&l, &r);
    EXPECT_EQ(l, -144.0f);
    EXPECT_EQ(r, -144.0f);
    for (size_t i = pre + n; i < pre + 2 * n; ++i)
        ASSERT_EQ(oa.l[i], in.l[i]);
}

TEST(BrFxTest, EnableOnStartsFromSilence)
{
    const size_t n = 48000;
    Stereo in = MakeNoise(n, 0.5f);
    Stereo silent(n), out(n);
    BrFx fx(48000.0f);
    Set(&fx.wetDelayMs, 30.0f);
    Set(&fx.reflType, 1.0f);
    RunFx(&fx, in, out, 0, 24000, 512);
    Set(&fx.enable, 0.0f);
    RunFx(&fx, in, out, 24000, n, 512);
    ASSERT_FALSE(fx.enabled);

    // Back on with a silent input: the tails were cleared, nothing comes out.
    Set(&fx.enable, 1.0f);
    Stereo out2(n);
    RunFx(&fx, silent, out2, 0, 24000, 512);
    EXPECT_TRUE(fx.enabled);
    EXPECT_EQ(MaxAbs(out2, 0, 24000), 0.0f);

    // Off and on again with signal: the first sample is the input itself.
    Set(&fx.enable, 0.0f);
    RunFx(&fx, in, out2, 0, 1024, 512);
    Set(&fx.enable, 1.0f);
    Stereo out3(n);
    RunFx(&fx, in, out3, 0, 1024, 512);
    EXPECT_EQ(out3.l[0], in.l[0]);
    EXPECT_EQ(out3.r[0], in.r[0]);
}

TEST(BrFxTest, EnableChangeDuringFadeWaits)
{
    Stereo in = MakeNoise(4096, 0.5f), out(4096);
    BrFx fx(48000.0f);
    RunFx(&fx, in, out, 0, 1024, 1024);
    Set(&fx.enable, 0.0f);
    RunFx(&fx, in, out, 1024, 1124, 100);   // fading out, 92 samples left
    Set(&fx.enable, 1.0f);
    RunFx(&fx, in, out, 1124, 1224, 100);   // the fade ends inside this call
    EXPECT_EQ(fx.enable.dirty.load(), 1);  // waited: the reverb was not settled
    EXPECT_FALSE(fx.enabled);
    EXPECT_EQ(fx.enable.value, 0.0f);
    RunFx(&fx, in, out, 1224, 1624, 400);
    EXPECT_EQ(fx.enable.value, 1.0f);
    EXPECT_TRUE(fx.enabled);
}

TEST(BrFxTest, EnvEnableWhileOffRunsOneSegmentOfCopy)
{
    Stereo in = MakeNoise(4096, 0.5f), out(4096);
    BrFx fx(48000.0f);
    Set(&fx.enable, 0.0f);
    RunFx(&fx, in, out, 0, 1024, 256);
    ASSERT_FALSE(fx.enabled);
    BrFxMeterFresh(&fx);
    Set(&fx.envEnable, 1.0f);
    RunFx(&fx, in, out, 1024, 2048, 256);
    for (size_t i = 1024; i < 2048; ++i)
        ASSERT_EQ(out.l[i], in.l[i]) << i;
    EXPECT_TRUE(fx.envEnabled);
    EXPECT_TRUE(BrFxMeterFresh(&fx));  // the segment fed the chain and the meter
}

TEST(BrFxTest, EnvelopeWithUnreachableThresholdLeavesOnlyTheDry)
{
    const size_t n = 96000;
    Stereo in = MakeNoise(n, 0.5f), out(n);
    BrFx fx(48000.0f);
    Set(&fx.envEnable, 1.0f);
    Set(&fx.envThresh, 0.0f);
    RunFx(&fx, in, out, 0, n, 512);
    EXPECT_TRUE(fx.envEnabled);
    for (size_t i = n - 4096; i < n; ++i)
    {
        ASSERT_NEAR(out.l[i], kCosQuarterPi * in.l[i], 1e-4f) << i;
        ASSERT_NEAR(out.r[i], kCosQuarterPi * in.r[i], 1e-4f) << i;
    }
}

TEST(BrFxTest, LevelReadsAndEnvelopeLevels)
{
    BrFx fx(48000.0f);
    float a, b;
    EXPECT_EQ(BrFxReadEnvLevels(&fx, &a, &b), 0);  // nothing followed since the clear
    EXPECT_EQ(a, -144.0f);
    EXPECT_EQ(b, -144.0f);
    Stereo in = MakeNoise(1024, 0.5f), out(1024);
    RunFx(&fx, in, out, 0, 1024, 1024);
    EXPECT_EQ(BrFxReadEnvLevels(&fx, &a, &b), 0);  // shaping off and no segment
    EXPECT_TRUE(BrFxMeterFresh(&fx));
    EXPECT_FALSE(BrFxMeterFresh(&fx));
    float l, r;
    fx.GetLevels(&l, &r);
    float pl = 0.0f, pr = 0.0f;
    for (size_t i = 0; i < 1024; ++i)
    {
        pl = std::max(pl, std::fabs(out.l[i]));
        pr = std::max(pr, std::fabs(out.r[i]));
    }
    EXPECT_NEAR(l, 20.0 * std::log10(pl), 1e-4);
    EXPECT_NEAR(r, 20.0 * std::log10(pr), 1e-4);
    fx.GetLevels(&l, &r);  // cleared by the read
    EXPECT_EQ(l, -144.0f);

    Set(&fx.envEnable, 1.0f);
    RunFx(&fx, in, out, 0, 1024, 1024);
    EXPECT_EQ(BrFxReadEnvLevels(&fx, &a, &b), 1);
    EXPECT_LE(a, 0.0f);
    EXPECT_GT(a, -10.0f);
}

TEST(BrFxTest, MeterReadsFromAnotherThreadWhileProcessing)
{
    // The editor reads and clears the meters under its own lock, which the
    // audio thread never takes; the reads race with processing by design.
    const size_t n = 48000;
    Stereo in = MakeNoise(n, 0.5f), out(n);
    BrFx fx(48000.0f);
    Set(&fx.envEnable, 1.0f);
    std::atomic<bool> done{false};
    std::atomic<int> fresh{0};
    std::atomic<bool> started{false};
    std::thread reader([&] {
        started.store(true);
        for (;;)
        {
            // One more read after processing has ended, so that the samples
            // metered are seen however the two threads were scheduled.
            const bool last = done.load();
            float l, r, a, b;
            fx.GetLevels(&l, &r);
            if (BrFxMeterFresh(&fx))
                fresh.fetch_add(1);
            BrFxReadEnvLevels(&fx, &a, &b);
            EXPECT_TRUE(std::isfinite(l) && std::isfinite(r) && std::isfinite(a) && std::isfinite(b));
            if (last)
                break;
        }
    });
    while (!started.load())
        std::this_thread::yield();
    RunFx(&fx, in, out, 0, n, 64);
    done.store(true);
    reader.join();
    EXPECT_GT(fresh.load(), 0);
}

// ---------------------------------------------------------------------------
// Whole chain

TEST(BrFxTest, ProcessingAndEveryChangeAllocateNothing)
{
    static int sAllocs = 0;
    const size_t n = 48000;
    Stereo in = MakeNoise(n, 0.5f), out(n);
    BrFx fx(48000.0f);
    RunFx(&fx, in, out, 0, 4800, 256);
    const uint32_t capacity = fx.commands.capacity;
    gFxAllocHook = [](size_t size) -> void* {
        ++sAllocs;
        return std::malloc(size);
    };
    sAllocs = 0;
    size_t pos = 4800;
    for (int step = 0; step < 8 && pos + 4800 <= n; ++step, pos += 4800)
    {
        const float t = static_cast<float>(step % 2);
        // Both switches in one hand-over, with every other kind of change.
        Set(&fx.enable, step == 3 ? 0.0f : 1.0f);
        Set(&fx.envEnable, t);
        Set(&fx.late->typeParam, t);
        Set(&fx.reflType, static_cast<float>(step));
        Set(&fx.reflSize, 0.5f + 0.1f * step);
        Set(&fx.edampHiFreq, 1000.0f + 2000.0f * step);
        Set(&fx.dryDelayMs, 30.0f * step);
        Set(&fx.wetDelayMs, 20.0f * step);
        Set(&fx.wetMix, 0.1f * step);
        Set(&fx.outputGainDb, -2.0f * step);
        Set(&fx.diffusion, 0.1f * step);
        Set(&fx.late->decay, 1.0f + step);
        Set(&fx.late->size, 0.6f + 0.1f * step);
        RunFx(&fx, in, out, pos, pos + 4800, step % 2 ? 300 : 32);
    }
    gFxAllocHook = nullptr;
    EXPECT_EQ(sAllocs, 0);
    EXPECT_EQ(fx.commands.capacity, capacity);  // the switch queue never grew
    EXPECT_TRUE(AllFinite(out, 16.0f));
}

TEST(BrFxTest, InPlaceEqualsSeparateBuffers)
{
    const size_t n = 20000;
    Stereo in = MakeNoise(n, 0.5f), out(n);
    BrFx a(48000.0f), b(48000.0f);
    for (BrFx* fx : {&a, &b})
    {
        Set(&fx->reflType, 4.0f);
        Set(&fx->dryDelayMs, 5.0f);
        Set(&fx->envEnable, 1.0f);
    }
    RunFx(&a, in, out, 0, n, 300);
    Stereo io = in;
    RunFx(&b, io, io, 0, n, 300);
    for (size_t i = 0; i < n; ++i)
    {
        ASSERT_EQ(out.l[i], io.l[i]) << i;
        ASSERT_EQ(out.r[i], io.r[i]) << i;
    }
}

TEST(BrFxTest, BlockSizeIndependence)
{
    const size_t n = 48000;
    Stereo in = MakeNoise(n, 0.5f);
    for (int alg = 0; alg < 2; ++alg)
        for (int busy = 0; busy < 2; ++busy)
        {
            SCOPED_TRACE(testing::Message() << "alg " << alg << " busy " << busy);
            std::vector<Stereo> outs;
            for (size_t block : {1, 7, 300, 1024, 4096})
            {
                BrFx fx(48000.0f);
                ApplyFactoryDefaults(&fx);
                Set(&fx.late->typeParam, static_cast<float>(alg));
                if (busy)
                {
                    Set(&fx.reflType, 4.0f);
                    Set(&fx.envEnable, 1.0f);
                    Set(&fx.envThresh, -20.0f);
                    Set(&fx.dryDelayMs, 10.0f);
                    Set(&fx.wetDelayMs, 25.0f);
                    Set(&fx.late->decay, 6.0f);
                    Set(&fx.late->hiScale, 0.5f);
                }
                Stereo out(n);
                RunFx(&fx, in, out, 0, n, block);
                outs.push_back(out);
            }
            for (size_t k = 1; k < outs.size(); ++k)
            {
                size_t diffs = 0;
                for (size_t i = 0; i < n; ++i)
                    diffs += (std::memcmp(&outs[k].l[i], &outs[0].l[i], sizeof(float)) != 0) +
                             (std::memcmp(&outs[k].r[i], &outs[0].r[i], sizeof(float)) != 0);
                EXPECT_EQ(diffs, 0u) << "block size index " << k;
            }
        }
}

namespace
{
FxParam* FindSlot(BrFx* fx, const std::string& name)
{
    for (int i = 0; i < fx->numParams; ++i)
        if (name == fx->params[i]->name)
            return fx->params[i];
    for (int i = 0; i < fx->late->numParams; ++i)
        if (name == std::string("late.") + fx->late->params[i]->name)
            return fx->late->params[i];
    return nullptr;
}

std::vector<std::string> AllParamNames()
{
    std::vector<std::string> names;
    BrFx probe(48000.0f);
    for (int i = 0; i < probe.numParams; ++i)
        names.push_back(probe.params[i]->name);
    for (int i = 0; i < probe.late->numParams; ++i)
        names.push_back(std::string("late.") + probe.late->params[i]->name);
    return names;
}

// Output of a run over a soft noise input with the parameter held at v
// (jumps = -1), swept from min to max in a new value every 64-sample block
// (jumps = 0), or moved from min to max in `jumps` equal jumps, as coarse
// automation does.
Stereo RunSweep(const std::string& name, float rate, int jumps, float v, const Stereo& in, size_t pre, size_t len)
{
    BrFx fx(rate);
    ApplyFactoryDefaults(&fx);
    FxParam* p = FindSlot(&fx, name);
    const float lo = p->min, hi = p->max;
    Set(p, jumps < 0 ? v : lo);
    Stereo out(pre + len);
    RunFx(&fx, in, out, 0, pre, 64);
    const size_t block = 64;
    for (size_t pos = pre; pos < pre + len; pos += block)
    {
        float x = static_cast<float>(pos - pre) / static_cast<float>(len - block);
        if (jumps > 0)
            x = std::floor(x * static_cast<float>(jumps) + 1e-4f) / static_cast<float>(jumps);
        if (jumps >= 0)
            Set(p, lo + (hi - lo) * std::min(1.0f, x));
        RunFx(&fx, in, out, pos, std::min(pos + block, pre + len), block);
    }
    return out;
}
} // namespace

TEST(BrFxTest, EveryParameterSweptGivesBoundedOutputWithoutClicks)
{
    const float rate = 48000.0f;
    const size_t pre = 12000, len = 36000;
    Stereo in = MakeSoftNoise(pre + len, 0.5f);
    for (const std::string& name : AllParamNames())
    {
        SCOPED_TRACE(name);
        BrFx probe(rate);
        FxParam* p = FindSlot(&probe, name);
        ASSERT_NE(p, nullptr);
        // The roughness the signal itself has at the two ends and the middle.
        float ref = MaxRoughness(in, pre, pre + len);
        for (float v : {p->min, 0.5f * (p->min + p->max), p->max})
        {
            Stereo s = RunSweep(name, rate, -1, v, in, pre, len);
            ref = std::max(ref, MaxRoughness(s, pre, pre + len));
        }
        for (int jumps : {0, 4})
        {
            Stereo s = RunSweep(name, rate, jumps, 0.0f, in, pre, len);
            EXPECT_TRUE(AllFinite(s, 64.0f)) << jumps;
            EXPECT_LE(MaxRoughness(s, pre, pre + len), 1.5f * ref) << "jumps " << jumps << ", reference " << ref;
        }
    }
}

TEST(BrFxTest, NonFiniteInputDoesNotPoisonTheTail)
{
    const size_t n = 48000;
    Stereo in = MakeNoise(n, 0.5f), out(n);
    in.l[1000] = NAN;
    in.r[1001] = INFINITY;
    in.l[1002] = -INFINITY;
    for (size_t i = 24000; i < n; ++i)
        in.l[i] = in.r[i] = 0.0f;
    BrFx fx(48000.0f);
    Set(&fx.wetMix, 1.0f);  // dry is cos(pi/2) ~ 6e-17: the NaN's dry echo is the only trace
    RunFx(&fx, in, out, 0, n, 512);
    for (size_t i = 2000; i < n; ++i)
    {
        ASSERT_TRUE(std::isfinite(out.l[i])) << i;
        ASSERT_TRUE(std::isfinite(out.r[i])) << i;
    }
}

TEST(BrFxTest, SilenceAfterTheTail)
{
    const float rate = 48000.0f;
    const size_t noise = 24000, total = 48000 * 40;  // the hall keeps a slow low-frequency residue
    Stereo in(total);
    Stereo nz = MakeNoise(noise, 0.5f);
    std::copy(nz.l.begin(), nz.l.end(), in.l.begin());
    std::copy(nz.r.begin(), nz.r.end(), in.r.begin());
    for (int alg = 0; alg < 2; ++alg)
    {
        SCOPED_TRACE(alg);
        BrFx fx(rate);
        ApplyFactoryDefaults(&fx);
        Set(&fx.late->typeParam, static_cast<float>(alg));
        Stereo out(total);
        RunFx(&fx, in, out, 0, total, 1024);
        EXPECT_GT(MaxAbs(out, noise, noise + 4800), 1e-3f);  // a tail exists
        EXPECT_EQ(MaxAbs(out, total - 48000, total), 0.0f);
    }
}

TEST(BrFxTest, AllSampleRates)
{
    for (float rate : {44100.0f, 48000.0f, 88200.0f, 96000.0f, 176400.0f, 192000.0f})
        for (int alg = 0; alg < 2; ++alg)
        {
            SCOPED_TRACE(testing::Message() << rate << " alg " << alg);
            const size_t n = static_cast<size_t>(rate);  // one second
            Stereo in = MakeNoise(n, 0.5f), out(n);
            BrFx fx(rate);
            ApplyFactoryDefaults(&fx);
            Set(&fx.late->typeParam, static_cast<float>(alg));
            Set(&fx.reflType, 12.0f);
            Set(&fx.reflSize, 1.5f);
            Set(&fx.wetDelayMs, 500.0f);
            EXPECT_EQ(fx.interpLen, static_cast<uint64_t>(static_cast<double>(rate) * 0.004));
            RunFx(&fx, in, out, 0, n / 2, 300);
            Set(&fx.enable, 0.0f);
            RunFx(&fx, in, out, n / 2, n, 300);
            EXPECT_TRUE(AllFinite(out, 16.0f));
            EXPECT_GT(MaxAbs(out, n / 4, n / 2), 0.05f);
            const size_t settle = n / 2 + fx.interpLen;
            for (size_t i = settle; i < n; ++i)
                ASSERT_EQ(out.l[i], in.l[i]) << i;
        }
}

// A reset in the middle of a switch crossfade (the host releasing its
// resources while "Enable" or "Env enable" fades) leaves the switch at rest:
// afterwards the crossfade gains stand exactly where the switch says, so a
// later segment of the other switch neither leaks the chain while off nor
// mixes the envelope in halfway.
TEST(BrFxTest, ResetDuringASwitchFadeLeavesTheSwitchAtRest)
{
    Stereo in = MakeNoise(8192, 0.5f), out(8192);
    {
        BrFx fx(48000.0f);
        RunFx(&fx, in, out, 0, 1024, 256);
        Set(&fx.enable, 0.0f);
        RunFx(&fx, in, out, 1024, 1124, 100);  // fading out, 92 samples left
        fx.Reset();
        EXPECT_FALSE(fx.enabled);
        EXPECT_EQ(fx.processedGain->gain, 0.0f);
        EXPECT_EQ(fx.processedGain->samplesLeft, 0u);
        EXPECT_EQ(fx.bypassGain->gain, 1.0f);
        EXPECT_EQ(fx.bypassGain->samplesLeft, 0u);
        // Active again, then an envelope segment while off: the output is the
        // input exactly.
        RunFx(&fx, in, out, 1124, 2048, 256);
        Set(&fx.envEnable, 1.0f);
        RunFx(&fx, in, out, 2048, 4096, 256);
        EXPECT_TRUE(fx.envEnabled);
        for (size_t i = 1124; i < 4096; ++i)
        {
            ASSERT_EQ(out.l[i], in.l[i]) << i;
            ASSERT_EQ(out.r[i], in.r[i]) << i;
        }
    }
    {
        BrFx fx(48000.0f);
        RunFx(&fx, in, out, 0, 1024, 256);
        Set(&fx.envEnable, 1.0f);
        RunFx(&fx, in, out, 1024, 1124, 100);  // envelope fading in
        fx.Reset();
        EXPECT_TRUE(fx.envEnabled);
        EXPECT_EQ(fx.envOnGain->gain, 1.0f);
        EXPECT_EQ(fx.envOnGain->samplesLeft, 0u);
        EXPECT_EQ(fx.envOffGain->gain, 0.0f);
        EXPECT_EQ(fx.envOffGain->samplesLeft, 0u);
    }
}

// An "Env enable" change while the chain is off runs one segment that feeds
// the chain; what that segment left in the delays, reflections and late tank
// must not come back when the chain is switched on later.
TEST(BrFxTest, SwitchOnAfterAnEnvelopeSegmentWhileOffStartsFromSilence)
{
    const size_t n = 24000;
    Stereo in = MakeNoise(n, 0.5f), silent(n), out(n);
    BrFx fx(48000.0f);
    Set(&fx.wetDelayMs, 30.0f);
    Set(&fx.reflType, 1.0f);
    RunFx(&fx, in, out, 0, 4096, 512);
    Set(&fx.enable, 0.0f);
    RunFx(&fx, in, out, 4096, 8192, 512);
    ASSERT_FALSE(fx.enabled);
    Set(&fx.envEnable, 1.0f);  // one segment through the chain while off
    RunFx(&fx, in, out, 8192, n, 512);
    for (size_t i = 8192; i < n; ++i)
        ASSERT_EQ(out.l[i], in.l[i]) << i;

    Set(&fx.enable, 1.0f);
    Stereo out2(n);
    RunFx(&fx, silent, out2, 0, n, 512);
    EXPECT_TRUE(fx.enabled);
    EXPECT_EQ(MaxAbs(out2, 0, n), 0.0f);
}

// With one main input both level reads give the larger of the two peaks.
TEST(BrFxTest, MonoInputLevelsAreTheLargestPeak)
{
    BrFx fx(48000.0f);
    Stereo in(512), out(512);
    in.l[100] = 0.25f;
    in.r[200] = -0.5f;
    Set(&fx.wetMix, 0.0f);  // dry only: the output peaks are the input's times cos(0)
    RunFx(&fx, in, out, 0, 512, 512);
    fx.numIn = 1;
    float l = 0.0f, r = 0.0f;
    fx.GetLevels(&l, &r);
    EXPECT_NEAR(l, 20.0 * std::log10(0.5), 1e-4);
    EXPECT_EQ(l, r);
    fx.GetLevels(&l, &r);
    EXPECT_EQ(l, -144.0f);
    EXPECT_EQ(r, -144.0f);
}

// ---------------------------------------------------------------------------
// Clearing spread over blocks

namespace
{
// Every delay memory of the chain is zero.
bool ChainMemoryIsZero(BrFx* fx)
{
    std::vector<std::pair<const float*, uint64_t>> regions;
    regions.emplace_back(fx->late->delayMemory, fx->late->DelayMemoryFloats());
    for (int c = 0; c < 2; ++c)
        regions.emplace_back(fx->early->ring[c], static_cast<uint64_t>(fx->early->ringSize));
    for (MultiDelay* d : {fx->wetDelay, fx->dryDelay})
        for (int c = 0; c < 2; ++c)
            regions.emplace_back(d->lines[c]->ring, static_cast<uint64_t>(d->lines[c]->ringSize));
    for (const auto& r : regions)
        for (uint64_t i = 0; i < r.second; ++i)
            if (r.first[i] != 0.0f)
                return false;
    return true;
}

// A reverb whose delay memories are in use (reflections, wet and dry
// delays), played from noise in blocks of 32 for a quarter of a second, then
// switched off and played until its fade-out has ended.
struct SwitchedOffChain
{
    static constexpr size_t kBlock = 32;

    explicit SwitchedOffChain(float rate)
        : fx(rate), in(MakeNoise(static_cast<size_t>(rate / 2), 0.5f)), out(in.size()), pos(static_cast<size_t>(rate / 4))
    {
        Set(&fx.reflType, 4.0f);
        Set(&fx.wetDelayMs, 40.0f);
        Set(&fx.dryDelayMs, 10.0f);
        RunFx(&fx, in, out, 0, pos, kBlock);
        Set(&fx.enable, 0.0f);
        while (fx.enabled)
        {
            RunFx(&fx, in, out, pos, pos + kBlock, kBlock);
            pos += kBlock;
        }
    }

    BrFx fx;
    const Stereo in;
    Stereo out;
    size_t pos;
};
} // namespace

// Switched off, the chain's delay memories are zero-filled a slice per block
// once the fade-out has ended, all of them within one interpolation length,
// and no block zero-fills more than its share.
TEST(BrFxTest, SwitchedOffTheChainIsZeroFilledAcrossBlocks)
{
    for (float rate : {48000.0f, 192000.0f})
    {
        SCOPED_TRACE(rate);
        SwitchedOffChain chain(rate);
        BrFx& fx = chain.fx;
        const Stereo& in = chain.in;
        Stereo& out = chain.out;
        size_t& pos = chain.pos;
        const size_t block = SwitchedOffChain::kBlock;
        // The block in which the fade-out ended lists the memories and has
        // not zero-filled them.
        ASSERT_TRUE(ClearListPending(&fx.chainClear));
        EXPECT_FALSE(ChainMemoryIsZero(&fx));
        size_t blocks = 0;
        while (ClearListPending(&fx.chainClear))
        {
            const uint64_t before = ClearListRemaining(&fx.chainClear);
            RunFx(&fx, in, out, pos, pos + block, block);
            pos += block;
            ++blocks;
            EXPECT_LE(before - ClearListRemaining(&fx.chainClear), block * fx.chainClearPerSample);
        }
        EXPECT_LE(blocks * block, fx.interpLen);
        EXPECT_GT(blocks, 1u);
        EXPECT_TRUE(ChainMemoryIsZero(&fx));
        for (size_t i = static_cast<size_t>(rate / 4) + fx.interpLen; i < pos; ++i)
            ASSERT_EQ(out.l[i], in.l[i]) << i;

        // An envelope switch while off runs the chain for one segment: the
        // memories are listed again once it is over (not in every block of
        // it), and zero-filled a slice per block as before.
        Set(&fx.envEnable, 1.0f);
        RunFx(&fx, in, out, pos, pos + block, block);
        pos += block;
        ASSERT_GT(fx.samplesLeft, 0u);
        while (fx.samplesLeft > 0)
        {
            EXPECT_FALSE(ClearListPending(&fx.chainClear));
            RunFx(&fx, in, out, pos, pos + block, block);
            pos += block;
        }
        EXPECT_FALSE(ChainMemoryIsZero(&fx));
        RunFx(&fx, in, out, pos, pos + block, block);
        pos += block;
        EXPECT_TRUE(ClearListPending(&fx.chainClear));
        RunFx(&fx, in, out, pos, pos + fx.interpLen, block);
        pos += fx.interpLen;
        EXPECT_FALSE(ClearListPending(&fx.chainClear));
        EXPECT_TRUE(ChainMemoryIsZero(&fx));
    }
}

// Whatever the order of the clearing (spread over the blocks while off, and
// the algorithm switch and the delay lines' zero-fill spread likewise, or
// everything at once where it is asked for), the listener hears the same, bit
// for bit: switching back on long after, right after the fade-out or during
// it, an envelope switch while off, algorithm switches one after the other,
// delay jumps from 0, pattern changes and a reset while a clear is pending.
TEST(BrFxTest, SpreadClearingSoundsLikeClearingAtOnce)
{
    struct Step
    {
        double atMs; // when, from the start
        std::function<void(BrFx*)> change;
    };
    auto on = [](float v) { return [v](BrFx* fx) { Set(&fx->enable, v); }; };
    const std::vector<Step> steps = {
        {0.0, [](BrFx* fx) { Set(&fx->reflType, 4.0f); Set(&fx->wetDelayMs, 20.0f); }},
        {150.0, on(0.0f)},
        {300.0, on(1.0f)}, // long after
        {400.0, on(0.0f)},
        {404.3, on(1.0f)}, // right after the fade-out
        {500.0, on(0.0f)},
        {501.0, on(1.0f)}, // during it: waits, then on at once
        {600.0, on(0.0f)},
        {605.0, [](BrFx* fx) { Set(&fx->envEnable, 1.0f); }}, // a segment while off
        {606.0, [](BrFx* fx) { Set(&fx->envEnable, 0.0f); }},
        {612.0, on(1.0f)},
        {700.0, [](BrFx* fx) { Set(&fx->late->typeParam, 1.0f); }},
        {708.5, [](BrFx* fx) { Set(&fx->late->typeParam, 0.0f); }}, // as soon as it can
        {717.0, [](BrFx* fx) { Set(&fx->late->typeParam, 1.0f); }},
        {800.0, [](BrFx* fx) { Set(&fx->dryDelayMs, 100.0f); Set(&fx->wetDelayMs, 0.0f); }},
        {810.0, [](BrFx* fx) { Set(&fx->wetDelayMs, 500.0f); }}, // from 0
        {830.0, [](BrFx* fx) { Set(&fx->dryDelayMs, 0.0f); Set(&fx->reflType, 12.0f); }},
        {840.0, [](BrFx* fx) { Set(&fx->dryDelayMs, 250.0f); }},
        {900.0, on(0.0f)},
        {905.0, [](BrFx* fx) { fx->Reset(); }}, // while the clear is pending
        {910.0, on(1.0f)},
        {960.0, on(0.0f)},
    };
    for (float rate : {48000.0f, 192000.0f})
        for (size_t block : {32u, 256u, 1000u})
        {
            SCOPED_TRACE(std::to_string(rate) + " Hz, blocks of " + std::to_string(block));
            const size_t total = static_cast<size_t>(rate * 1.1);
            const Stereo in = MakeNoise(total, 0.5f);
            auto render = [&](bool atOnce) {
                BrFx fx(rate);
                fx.SetClearAtOnce(atOnce);
                ApplyFactoryDefaults(&fx);
                Stereo out(total);
                size_t pos = 0;
                for (const Step& s : steps)
                {
                    const size_t at = static_cast<size_t>(s.atMs * rate / 1000.0);
                    RunFx(&fx, in, out, pos, at, block);
                    pos = at;
                    s.change(&fx);
                }
                RunFx(&fx, in, out, pos, total, block);
                return out;
            };
            const Stereo spread = render(false);
            const Stereo atOnce = render(true);
            EXPECT_EQ(0, std::memcmp(spread.l.data(), atOnce.l.data(), total * sizeof(float)));
            EXPECT_EQ(0, std::memcmp(spread.r.data(), atOnce.r.data(), total * sizeof(float)));
        }
}

// Switched back on before the clearing while off is over, the chain takes
// zero spares instead of zero-filling what is left in the block of the
// switch: its memories read as zero at once, nothing is left in chainClear,
// and the memories it gave up are zero-filled a slice per block within two
// interpolation lengths (the late host's within one).
TEST(BrFxTest, SwitchedOnEarlyTheChainTakesZeroSpares)
{
    for (float rate : {48000.0f, 192000.0f})
    {
        SCOPED_TRACE(rate);
        SwitchedOffChain chain(rate);
        BrFx& fx = chain.fx;
        const Stereo& in = chain.in;
        Stereo& out = chain.out;
        size_t& pos = chain.pos;
        const size_t block = SwitchedOffChain::kBlock;
        RunFx(&fx, in, out, pos, pos + block, block);
        pos += block;
        ASSERT_TRUE(ClearListPending(&fx.chainClear));
        const float* oldLate = fx.late->delayMemory;
        const float* oldRing = fx.early->ring[0];

        Set(&fx.enable, 1.0f);
        RunFx(&fx, in, out, pos, pos + 1, 1); // the switch-on, one sample into the fade-in
        pos += 1;
        EXPECT_FALSE(ClearListPending(&fx.chainClear));
        EXPECT_TRUE(ClearListPending(&fx.spareClear));
        EXPECT_TRUE(ClearListPending(&fx.late->spareClear));
        EXPECT_EQ(fx.late->spareMemory, oldLate);
        EXPECT_EQ(fx.spareRing[0], oldRing);
        size_t blocks = 0;
        while (ClearListPending(&fx.spareClear))
        {
            const uint64_t before = ClearListRemaining(&fx.spareClear);
            RunFx(&fx, in, out, pos, pos + block, block);
            pos += block;
            ++blocks;
            EXPECT_LE(before - ClearListRemaining(&fx.spareClear), block * fx.spareClearPerSample);
        }
        EXPECT_GT(blocks, 1u);
        EXPECT_LE(blocks * block, 2 * fx.interpLen + block);
        EXPECT_FALSE(ClearListPending(&fx.late->spareClear));
        for (int i = 0; i < BrFx::kNumRings; ++i)
            for (uint64_t k = 0; k < fx.ringFloats[i]; ++k)
                ASSERT_EQ(fx.spareRing[i][k], 0.0f) << i << " " << k;
        for (uint64_t k = 0; k < fx.late->DelayMemoryFloats(); ++k)
            ASSERT_EQ(fx.late->spareMemory[k], 0.0f) << k;
    }
}

// Switching back on early, in every way it can meet the other spread
// clearing, sounds exactly like clearing at once: right after the fade-out,
// then an algorithm switch and a delay jump from 0 while the spares are being
// zero-filled, off and on early again, on early while the late host's spare
// is not ready yet (an algorithm switch just before; the fallback: what is
// left is zero-filled at once), twice within a reset, and after an envelope
// segment while off.
TEST(BrFxTest, SwitchingOnEarlySoundsLikeClearingAtOnce)
{
    struct Step
    {
        double atMs;
        std::function<void(BrFx*)> change;
    };
    auto on = [](float v) { return [v](BrFx* fx) { Set(&fx->enable, v); }; };
    auto alg = [](float v) { return [v](BrFx* fx) { Set(&fx->late->typeParam, v); }; };
    const std::vector<Step> steps = {
        {0.0, [](BrFx* fx) { Set(&fx->reflType, 7.0f); Set(&fx->wetDelayMs, 30.0f); Set(&fx->dryDelayMs, 5.0f); }},
        {100.0, on(0.0f)},
        {104.1, on(1.0f)}, // right after the fade-out
        {108.2, alg(1.0f)}, // while the spares are being cleared
        {109.0, [](BrFx* fx) { Set(&fx->wetDelayMs, 0.0f); }},
        {130.0, [](BrFx* fx) { Set(&fx->wetDelayMs, 200.0f); }}, // from 0
        {200.0, on(0.0f)},
        {204.05, on(1.0f)},
        {208.1, on(0.0f)}, // off and on early again
        {212.15, on(1.0f)},
        {300.0, alg(0.0f)},
        {301.0, on(0.0f)},
        {305.1, on(1.0f)}, // the late host's spare not ready: the fallback
        {400.0, on(0.0f)},
        {400.5, on(1.0f)},
        {401.0, [](BrFx* fx) { fx->Reset(); }},
        {402.0, on(0.0f)},
        {402.1, on(1.0f)},
        {402.2, [](BrFx* fx) { fx->Reset(); }},
        {450.0, on(0.0f)},
        {454.5, [](BrFx* fx) { Set(&fx->envEnable, 1.0f); }}, // a segment while off, then on early
        {458.6, on(1.0f)},
    };
    for (float rate : {48000.0f, 192000.0f})
        for (size_t block : {32u, 256u, 1000u})
        {
            SCOPED_TRACE(std::to_string(rate) + " Hz, blocks of " + std::to_string(block));
            const size_t total = static_cast<size_t>(rate * 0.6);
            const Stereo in = MakeNoise(total, 0.5f);
            bool tookSpares = false;
            auto render = [&](bool atOnce) {
                BrFx fx(rate);
                fx.SetClearAtOnce(atOnce);
                ApplyFactoryDefaults(&fx);
                Stereo out(total);
                size_t pos = 0;
                const float* ring = fx.early->ring[0];
                for (const Step& s : steps)
                {
                    const size_t at = static_cast<size_t>(s.atMs * rate / 1000.0);
                    RunFx(&fx, in, out, pos, at, block);
                    pos = at;
                    tookSpares = tookSpares || fx.early->ring[0] != ring;
                    ring = fx.early->ring[0];
                    s.change(&fx);
                }
                RunFx(&fx, in, out, pos, total, block);
                return out;
            };
            const Stereo spread = render(false);
            const Stereo atOnce = render(true);
            EXPECT_TRUE(tookSpares);
            EXPECT_EQ(0, std::memcmp(spread.l.data(), atOnce.l.data(), total * sizeof(float)));
            EXPECT_EQ(0, std::memcmp(spread.r.data(), atOnce.r.data(), total * sizeof(float)));
        }
}
