/*
 * Pins the factory preset table, the plug-in record that points to it and the two converters from
 * older products to literal expected values, so an edit to any of them shows up as a failure. The
 * table tests read rows by index, or by name through Value, which finds the row with IndexOf.
 * Range checks take their limits from a live processor's parameter descriptors, and one test plays
 * every row. The converter tests need no processor: they build an old preset, convert it and free
 * both.
 */
#include "tests/plugin/PluginTestUtil.h"

#include <cstring>
#include <set>
#include <string>

#include "fxlib/TextPreset.h"
#include "plugin/OvPluginInfo.h"

using namespace brtest;

namespace
{
class FactoryPresets : public ProcessorFixture
{
};

int IndexOf(const char* name)
{
    for (int i = 0; i < kBr6NumFactoryPresets; ++i)
        if (std::strcmp(kBr6FactoryPresets[i].name, name) == 0)
            return i;
    // Callers must test for -1 before using the result as a row index.
    return -1;
}

// Looks up one parameter of a named preset. A misspelt or renamed preset returns 0, which could
// satisfy a bound such as "at most 1.5", so the lookup itself records a failure as well.
float Value(const char* preset, int param)
{
    const int i = IndexOf(preset);
    EXPECT_GE(i, 0) << preset;
    return i >= 0 ? kBr6FactoryPresets[i].values[param] : 0.0f;
}
} // namespace

TEST_F(FactoryPresets, RecordAndNames)
{
    EXPECT_STREQ(kBr6PluginInfo.productName, "Brelmar 6");
    // Compares addresses: the record must point to this very table, not to a copy.
    EXPECT_EQ(kBr6PluginInfo.factoryPresets, kBr6FactoryPresets);
    EXPECT_EQ(kBr6PluginInfo.numFactoryPresets, 69);
    EXPECT_EQ(kBr6PluginInfo.numPresetParams, 27);
    EXPECT_EQ(kBr6PluginInfo.bypassParamIndex, 0);
    EXPECT_EQ(kBr6PluginInfo.products[0].version, 611);
    // Fatal, because the next lines index both converters.
    ASSERT_EQ(kBr6PluginInfo.numConverters, 2);
    EXPECT_STREQ(kBr6PluginInfo.converters[0].oldPlugName, "Brelmar");
    EXPECT_STREQ(kBr6PluginInfo.converters[1].oldPlugName, "Brelmar 5");

    // Spot checks of the order, from the first row to the last (68 of 69); a row inserted or
    // removed in between shifts the later names.
    const std::pair<int, const char*> spots[] = { { 0, "Default" },          { 1, "Warm Booth" },
                                                  { 20, "Drum plate" },      { 23, "80's Big Hair Snare" },
                                                  { 25, "Shotgun Snare" },   { 37, "Tiny Room, Bright v4" },
                                                  { 48, "Cathedral v4" },    { 67, "Richochet v4" },
                                                  { 68, "Slapback Echo v4" } };
    for (const auto& s : spots)
        EXPECT_STREQ(kBr6FactoryPresets[s.first].name, s.second);
    // Names must be unique because IndexOf stops at the first match, so a second row of the same
    // name could never be reached through Value.
    std::set<std::string> unique;
    for (int i = 0; i < 69; ++i)
    {
        EXPECT_LT(std::strlen(kBr6FactoryPresets[i].name), 80u);
        unique.insert(kBr6FactoryPresets[i].name);
    }
    EXPECT_EQ(unique.size(), 69u);
}

TEST_F(FactoryPresets, GivenRowsAreExact)
{
    const float drumPlate[27] = { 1, 9, 1, 200, 0, 0, 6400.07f, -3.04762f, 1, 2.95306f, 1, 200, 1, 1, 5960.14f,
                                  0.751217f, 0, -36, 1, 250, 50, 0, 0, 0.3485f, 0.5f, 0, 0.5f };
    const float shotgun[27] = { 1, 0, 0.5f, 83.0973f, 0, 0, 5550.46f, -6.27692f, 1, 1.25271f, 0.5f, 370.915f,
                                0.543368f, 1, 2852.02f, 2.36198f, 1, -12, 1, 9.06356f, 123.959f, 0, 15, 0.45f, 0.5f, 0, 0 };
    for (int i = 0; i < 27; ++i)
    {
        // Exact float comparison, with no tolerance: the table has to hold the same literals,
        // digit for digit.
        EXPECT_EQ(kBr6FactoryPresets[20].values[i], drumPlate[i]) << i;
        EXPECT_EQ(kBr6FactoryPresets[25].values[i], shotgun[i]) << i;
    }
}

// Every value lies in its parameter's range (stepped ones on a step), and the
// reverb takes it as given: the plate decays at most 30 s and both late
// algorithms damp from 1000 Hz up.
TEST_F(FactoryPresets, ValuesWithinRanges)
{
    // Needed only for its parameter descriptors; no audio is played here.
    auto p = MakeProcessor();
    for (int r = 0; r < 69; ++r)
    {
        SCOPED_TRACE(kBr6FactoryPresets[r].name);
        const float* v = kBr6FactoryPresets[r].values;
        for (int i = 0; i < 27; ++i)
        {
            const FxUIParam* d = Param(*p, i)->getDesc();
            EXPECT_GE(v[i], d->min) << d->name;
            EXPECT_LE(v[i], d->max) << d->name;
            if ((d->flags & FxUIParamInteger) != 0)
            {
                // A whole number equals its own floor, negatives included: -36 passes, 2.5 gives 2
                // and fails.
                EXPECT_EQ(v[i], std::floor(v[i])) << d->name;
            }
        }
        if (v[kBr6LateAlg] == 1.0f)
        {
            EXPECT_LE(v[kBr6LateDecay], 30.0f);
        }
        EXPECT_GE(v[kBr6LDampHiFreq], 1000.0f);
    }
}

// A few checks that the names tell the truth about the sound.
TEST_F(FactoryPresets, PresetsSoundLikeTheirNames)
{
    for (const char* small : { "Warm Booth", "Tiny Room, Bright v4", "Tiny Room, Muffled v4", "Small room v4", "Bathroom v4" })
        EXPECT_LE(Value(small, kBr6LateDecay), 1.5f) << small;
    for (const char* big : { "Cathedral v4", "Cathedral, bright v4", "Church v4", "Choir Loft", "In the Cave", "Gigantic" })
    {
        EXPECT_GE(Value(big, kBr6LateDecay), 3.5f) << big;
        EXPECT_EQ(Value(big, kBr6ReflType), 3.0f) << big; // the cathedral pattern
    }
    for (const char* hall : { "Concert Hall", "Small Hall", "Opera Hall", "Concert hall v4", "Grand Hall v4" })
        EXPECT_TRUE(Value(hall, kBr6ReflType) == 1.0f || Value(hall, kBr6ReflType) == 2.0f) << hall;
    for (const char* plate : { "Drum plate", "Tame Plate", "Vocal Plate", "Gated plate", "Reverse Plate" })
        EXPECT_EQ(Value(plate, kBr6LateAlg), 1.0f) << plate;
    // "Gated plate" is in the plate list too, so it must have both the plate algorithm and the
    // envelope switched on.
    for (const char* gated : { "Tight Gated Toms", "Gated plate", "80's Big Hair Snare", "Shotgun Snare" })
        EXPECT_EQ(Value(gated, kBr6EnvEnable), 1.0f) << gated;
    // Bright variants keep more highs than their warm siblings.
    EXPECT_GT(Value("Studio, bright v4", kBr6LDampHiScale), Value("Studio, warm v4", kBr6LDampHiScale));
    // Each bright and warm pair is compared on a different damping parameter, and strictly: equal
    // values fail.
    EXPECT_GT(Value("Nightclub, bright v4", kBr6EDampHiGain), Value("Nightclub, warm v4", kBr6EDampHiGain));
    EXPECT_GT(Value("Concert hall, bright v4", kBr6EDampHiFreq), Value("Concert hall, warm v4", kBr6EDampHiFreq));
    // Echoes delay the wet signal audibly; slapbacks take the single echo.
    for (const char* echo : { "Echo-verb", "Delay Verb v4" })
        EXPECT_GE(Value(echo, kBr6WetDelay), 80.0f) << echo;
    for (const char* slap : { "Bright Slapback", "Slapback Echo v4", "Filtered SlapDelay" })
        EXPECT_EQ(Value(slap, kBr6ReflType), 11.0f) << slap; // the echo pattern
    EXPECT_LT(Value("Dark Room v4", kBr6EDampHiGain), -6.0f);
}

// Every preset loaded through the host parameters plays a bounded, finite
// tail at 44.1 and 96 kHz.
TEST_F(FactoryPresets, EveryPresetPlays)
{
    for (double rate : { 44100.0, 96000.0 })
    {
        // One processor per sample rate, prepared once and then reused for all 69 presets.
        auto p = MakeProcessor();
        ASSERT_TRUE(Prepare(*p, rate, 512));
        for (int r = 0; r < 69; ++r)
        {
            SCOPED_TRACE(kBr6FactoryPresets[r].name);
            for (int i = 0; i < 27; ++i)
                Param(*p, i)->setPlainValueNotifyingHost(kBr6FactoryPresets[r].values[i]);
            // Read back only after all 27 are set, so that a write which disturbs another
            // parameter is caught. The tolerance grows with the value: about 0.00001 at 0, about
            // 0.064 at 6400.
            for (int i = 0; i < 27; ++i)
            {
                const float want = kBr6FactoryPresets[r].values[i];
                EXPECT_NEAR(Param(*p, i)->getPlainValue(), want, 1e-5f * (1.0f + std::fabs(want))) << i;
            }
            // A fifth of a second: 8820 samples at 44.1 kHz, 19200 at 96 kHz.
            const auto out = Play(*p, Impulse(size_t(rate / 5)), { 512 });
            EXPECT_TRUE(AllFinite(out, 20.0f));
            // Resets the effect, so one preset's tail does not run into the next. Prepare is not
            // called again, so the processor must still play after a release.
            p->releaseResources();
        }
    }
}

TEST(PresetConverters, FirstProductWorkedExample)
{
    TextPreset* old = TextPresetNew("Old Hall", "Brelmar", 100, 10);
    ASSERT_NE(old, nullptr);
    const float in[10] = { 1, 0.4f, -3, 2.2f, 0.6f, 0.03f, 8000, 500, 1.2f, 0.7f };
    std::memcpy(old->values, in, sizeof in);
    // Called through the record's table here and directly by name further down. The input is not
    // consumed: it is changed and converted again below, and the caller frees both presets.
    TextPreset* p = kBr6PresetConverters[0].convert(old);
    ASSERT_NE(p, nullptr);
    EXPECT_STREQ(p->name, "Old Hall");
    EXPECT_STREQ(p->plug, "Brelmar 6");
    EXPECT_EQ(p->version, 611);
    ASSERT_EQ(p->numparam, 27);
    // Some inputs only move to a new index (0.4 from 1 to 23, -3 from 2 to 25), one is also scaled
    // (0.03 becomes 30), and places such as the 250 and 50 have no counterpart in the input.
    const float want[27] = { 1, 0, 1, 200, 0, 0, 8000, -24, 0, 2.2f, 1, 500, 1.2f, 0.5f, 2000, 0.25f, 0, -36, 1, 250,
                             50, 0, 30, 0.4f, 1, -3, 0.7f };
    for (int i = 0; i < 27; ++i)
        EXPECT_FLOAT_EQ(p->values[i], want[i]) << i;
    TextPresetFree(p);

    // Three inputs change at once. The 640 now lands at index 3, which held 200 before, and index
    // 5 drops from 0 to -12, while index 7 stays at -24.
    old->values[6] = 640; // the low branch
    old->values[7] = 20000;
    old->values[4] = 0;
    p = BrConvertFromBrelmar(old);
    EXPECT_EQ(p->values[3], 640.0f);
    EXPECT_EQ(p->values[5], -12.0f);
    EXPECT_EQ(p->values[7], -24.0f);
    EXPECT_EQ(p->values[15], 1.0f);
    EXPECT_EQ(p->values[10], 0.5f);
    TextPresetFree(p);
    TextPresetFree(old);
}

TEST(PresetConverters, FifthProductCopiesUpTo27)
{
    // One count above 27 and one below: of 30 values the last three are dropped; with 20, indices
    // 20 to 26 must be 0.
    for (int count : { 30, 20 })
    {
        TextPreset* old = TextPresetNew("X", "Brelmar 5", 500, count);
        // Values start at 1, so a copied value is never mistaken for a zero fill, and each
        // differs, so a shifted copy fails.
        for (int i = 0; i < count; ++i)
            old->values[i] = float(i + 1);
        TextPreset* p = BrConvertFromBrelmar5(old);
        ASSERT_NE(p, nullptr);
        for (int i = 0; i < 27; ++i)
            EXPECT_EQ(p->values[i], i < count ? float(i + 1) : 0.0f);
        TextPresetFree(p);
        TextPresetFree(old);
    }
}
