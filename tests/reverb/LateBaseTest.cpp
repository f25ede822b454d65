// The late algorithms' shared decay and damping model, and the LFO.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <vector>

#include "reverb/BrHall.h"
#include "reverb/BrLateClassFx.h"
#include "reverb/BrLateLfo.h"

namespace
{
// A minimal algorithm on either decay table, to reach the base's model alone.
class TestLateAlg : public BrLateClassFx
{
public:
    // Starting values match the specs used in the tests below: 200 Hz, three scales of 1, 2000 Hz,
    // a decay of 2.5 and a size of 1. UpdateDamping() reads these parameters, so it has to come
    // after every FxParamInit call.
    TestLateAlg(float sampleRate, const XYPoint* table, int count)
        : BrLateClassFx(sampleRate, "TestLateAlg", 4, table, count)
    {
        FxParamInit(&loFreq, this, "loFreq", 20.0f, 1000.0f, 200.0f, BrLateClassFxUpdateDamping, false);
        FxParamInit(&loScale, this, "loScale", 0.25f, 4.0f, 1.0f, BrLateClassFxUpdateDamping, false);
        FxParamInit(&midScale, this, "midScale", 0.25f, 4.0f, 1.0f, BrLateClassFxUpdateDamping, false);
        FxParamInit(&hiFreq, this, "hiFreq", 1000.0f, 20000.0f, 2000.0f, BrLateClassFxUpdateDamping, false);
        FxParamInit(&hiScale, this, "hiScale", 0.25f, 4.0f, 1.0f, BrLateClassFxUpdateDamping, false);
        FxParamInit(&decay, this, "decay", 0.5f, 60.0f, 2.5f, BrLateClassFxUpdateDamping, false);
        FxParamInit(&size, this, "size", 0.5f, 1.5f, 1.0f, nullptr, false);
        SetInterpTime(0.004);
        UpdateDamping();
        constructing = false;
    }
    // With the identity here, a size of 1.5 is also a time scale of 1.5, so expected values can be
    // worked out straight from the spec.
    float SizeToTimeScale(float s) const override { return s; }
    float GetOutputGain() const override { return 1.0f; }
    // Both process overrides leave their buffers untouched, which lets a test call Process() with
    // null channel pointers.
    void ProcessInterp(float**, float**, uint64_t) override {}
    void ProcessSteady(float**, float**, uint64_t) override {}
};

// Returns a temporary, which C++17 builds directly in the caller's variable, so the this pointer
// given to FxParamInit is that of the final object.
TestLateAlg MakeHallModel(float rate = 48000.0f)
{
    return TestLateAlg(rate, HallDecayTable, kHallDecayTableCount);
}

// Combined gain in dB of the two shelves at one frequency. Both EqObjMagnitude calls work on the
// same v, which starts at 1 so that the shelves multiply together. v is a squared magnitude, hence
// 10 * log10 and not 20.
double CascadeDb(const EqObjSpec& low, const EqObjSpec& high, float freq)
{
    EqObjCoefs lc, hc;
    EqObjDesign(&lc, kEqObjLowShelf, &low);
    EqObjDesign(&hc, kEqObjHighShelf, &high);
    std::complex<float> z[1];
    // The grid starts at its lower bound and leaves out the upper one, so a single point lands
    // exactly on freq. That is why freq * 2 may exceed half the sample rate, as it does for 20000
    // Hz.
    EqObjFreqGrid(z, low.sampleRate, freq, freq * 2.0f, 1);
    float v = 1.0f;
    EqObjMagnitude(&lc, z, &v, 1);
    EqObjMagnitude(&hc, z, &v, 1);
    return 10.0 * std::log10(static_cast<double>(v));
}
} // namespace

TEST(LateDecayModel, DecayToGainFollowsEachTable)
{
    TestLateAlg hall(48000.0f, HallDecayTable, kHallDecayTableCount);
    TestLateAlg plate(48000.0f, PlateDecayTable, kPlateDecayTableCount);

    // Linear interpolation between neighbouring table points. In the hall table 2.5 lies between
    // (2.48, 0.4) and (3.13, 0.5), giving about 0.4031; in the plate table it lies between (2.11,
    // 0.3) and (2.79, 0.4), giving about 0.3574.
    EXPECT_NEAR(hall.DecayToGain(2.5f, 1.0f), 0.4 + (2.5 - 2.48) / (3.13 - 2.48) * 0.1, 1e-6);
    EXPECT_NEAR(plate.DecayToGain(2.5f, 1.0f), 0.3 + (2.5 - 2.11) / (2.79 - 2.11) * 0.1, 1e-6);

    // Below the first point the table gives 0, raised to the floor; above the
    // last, the table's ceiling (0.99 for the hall, 0.952 for the plate).
    EXPECT_EQ(hall.DecayToGain(0.5f, 1.0f), 0.01f);
    EXPECT_EQ(plate.DecayToGain(0.5f, 1.0f), 0.01f);
    // Exactly on the first point the table value is still 0, so the floor applies here too. This
    // is why the loop over the table points further down starts at index 1.
    EXPECT_EQ(hall.DecayToGain(1.08f, 1.0f), 0.01f);
    EXPECT_EQ(hall.DecayToGain(200.0f, 1.0f), 0.99f);
    EXPECT_EQ(hall.DecayToGain(180.0f, 1.0f), 0.99f);
    EXPECT_EQ(plate.DecayToGain(200.0f, 1.0f), 0.952f);

    // Only decay / timeScale matters.
    EXPECT_EQ(hall.DecayToGain(5.0f, 2.0f), hall.DecayToGain(2.5f, 1.0f));
    EXPECT_EQ(plate.DecayToGain(5.0f, 2.0f), plate.DecayToGain(2.5f, 1.0f));

    // Every table point maps exactly; GainToDecay inverts and scales by time.
    for (int i = 1; i < kHallDecayTableCount - 1; ++i)
        EXPECT_EQ(hall.DecayToGain(HallDecayTable[i].x, 1.0f), HallDecayTable[i].y) << i;
    // The round trip recovers 2.5, which the time scale of 1.5 turns into 3.75. On the plate, a
    // gain of 0.5 reads back as 3.6 and doubles to 7.2.
    EXPECT_NEAR(hall.GainToDecay(hall.DecayToGain(2.5f, 1.0f), 1.5f), 3.75f, 1e-4);
    EXPECT_NEAR(plate.GainToDecay(0.5f, 2.0f), 7.2f, 1e-5);
    // No clamp beyond the table's own: a gain above the ceiling gives its decay.
    EXPECT_EQ(hall.GainToDecay(1.0f, 1.0f), 180.0f);
    // The 0.01 floor belongs to DecayToGain only; the inverse accepts 0 and returns the first
    // point's decay.
    EXPECT_EQ(plate.GainToDecay(0.0f, 1.0f), 1.07f);
}

TEST(LateDecayModel, DampGainDb)
{
    TestLateAlg hall = MakeHallModel();
    // A scale of 1 compares a gain with itself, so the result is exactly 0 dB, even for a decay of
    // 0.5 where both gains sit on the floor.
    for (float d : {0.5f, 2.5f, 30.0f, 60.0f})
        for (float t : {0.5f, 1.0f, 1.5f})
            EXPECT_EQ(hall.DampGainDb(1.0f, d, t), 0.0f) << d << " " << t;

    // A band scale of 4 on 30 s asks for 120 s, capped at 60 s.
    const double expect = 20.0 * std::log10(static_cast<double>(hall.DecayToGain(60.0f, 1.0f) /
                                                                 hall.DecayToGain(30.0f, 1.0f)));
    EXPECT_FLOAT_EQ(hall.DampGainDb(4.0f, 30.0f, 1.0f), static_cast<float>(expect));
    // The cap acts on the band's decay before the table lookup. Without it, 120 s would read a
    // higher gain, since the hall table keeps rising up to 180.
    EXPECT_NE(hall.DampGainDb(4.0f, 30.0f, 1.0f),
              static_cast<float>(20.0 * std::log10(static_cast<double>(hall.DecayToGain(120.0f, 1.0f) /
                                                                        hall.DecayToGain(30.0f, 1.0f)))));
    // Shorter band decay: a cut, limited by the 0.01 floor.
    EXPECT_LT(hall.DampGainDb(0.5f, 2.5f, 1.0f), 0.0f);
    // 0.25 * 2.5 = 0.625 is below the table's first point at 1.08, so the band gain is 0.01.
    // Against about 0.4031 for the full decay, that is a cut of roughly 32 dB.
    EXPECT_FLOAT_EQ(hall.DampGainDb(0.25f, 2.5f, 1.0f),
                    static_cast<float>(20.0 * std::log10(0.01f / hall.DecayToGain(2.5f, 1.0f))));
}

TEST(LateDecayModel, DesignDamping)
{
    TestLateAlg hall = MakeHallModel(48000.0f);
    EqObjSpec low, high;

    // Field order: low frequency, low scale, mid scale, high frequency, high scale, decay, size.
    const LateDampSpec flat = {200.0f, 1.0f, 1.0f, 2000.0f, 1.0f, 2.5f, 1.0f};
    hall.DesignDamping(&flat, &low, &high);
    EXPECT_EQ(low.sampleRate, 48000.0f);
    EXPECT_EQ(low.freq, 200.0f);
    EXPECT_EQ(low.q, 0.0f);
    EXPECT_EQ(low.gainDb, 0.0f);
    // The low shelf keeps unity gain because the overall gain is carried by the high shelf alone;
    // putting it on both would apply it twice in the cascade.
    EXPECT_EQ(low.gain, 1.0f);
    EXPECT_EQ(high.freq, 2000.0f);
    EXPECT_EQ(high.gainDb, 0.0f);
    EXPECT_EQ(high.gain, 1.0f);

    // All three scales equal: flat shelves, overall gain 10^(c/20).
    const LateDampSpec even = {200.0f, 2.0f, 2.0f, 2000.0f, 2.0f, 2.5f, 1.0f};
    hall.DesignDamping(&even, &low, &high);
    const float c = hall.DampGainDb(2.0f, 2.5f, 1.0f);
    EXPECT_GT(c, 0.0f);
    EXPECT_EQ(low.gainDb, 0.0f);
    EXPECT_EQ(high.gainDb, 0.0f);
    EXPECT_EQ(high.gain, static_cast<float>(std::pow(10.0, c / 20.0)));

    // Distinct bands at 48 kHz: b dB well below loFreq, c dB between, h dB well
    // above hiFreq, with the size as the time scale.
    const LateDampSpec bands = {200.0f, 2.0f, 1.0f, 4000.0f, 0.5f, 2.5f, 1.5f};
    hall.DesignDamping(&bands, &low, &high);
    const float b = hall.DampGainDb(2.0f, 2.5f, 1.5f);
    const float m = hall.DampGainDb(1.0f, 2.5f, 1.5f);
    // The high band asks for 0.5 * 2.5 = 1.25 s. Divided by the time scale of 1.5 that is about
    // 0.83, below the hall table's first point, so h is set by the 0.01 floor.
    const float h = hall.DampGainDb(0.5f, 2.5f, 1.5f);
    EXPECT_EQ(m, 0.0f);
    // Each shelf holds only its difference from the mid band, as the mid level is applied to the
    // whole signal through high.gain. Here m is 0, so the shelves carry b and h themselves.
    EXPECT_EQ(low.gainDb, b - m);
    EXPECT_EQ(high.gainDb, h - m);
    EXPECT_NEAR(CascadeDb(low, high, 20.0f), b, 0.1);
    // 1000 Hz lies between the corners at 200 and 4000 Hz, where the skirts of both shelves still
    // reach a little, hence the wider tolerance.
    EXPECT_NEAR(CascadeDb(low, high, 1000.0f), m, 0.3);
    EXPECT_NEAR(CascadeDb(low, high, 20000.0f), h, 0.3);
    EXPECT_NEAR(CascadeDb(low, high, 200.0f), b / 2.0, 0.2); // half the shelf gain at its corner
}

TEST(LateDecayModel, GetResponse)
{
    TestLateAlg hall = MakeHallModel(48000.0f);
    const int n = 64;
    std::vector<std::complex<float>> grid(n);
    // Points are spaced logarithmically: point i is at 20 * 1000^(i / 64) Hz, so index 32 is about
    // 632 Hz and index 63 about 17950 Hz.
    EqObjFreqGrid(grid.data(), 48000.0f, 20.0f, 20000.0f, n);

    // No magnitude can be negative, so -7 marks entries that have not been written.
    std::vector<float> values(n, -7.0f);
    const LateDampSpec flat = {200.0f, 1.0f, 1.0f, 2000.0f, 1.0f, 2.5f, 1.0f};
    hall.GetResponse(&flat, values.data(), grid.data(), 0);
    for (float v : values)
        EXPECT_EQ(v, -7.0f); // count 0 writes nothing
    // The results must replace the -7 markers; multiplying into the array, as CascadeDb does with
    // v, would not give 1.
    hall.GetResponse(&flat, values.data(), grid.data(), n);
    for (float v : values)
        EXPECT_FLOAT_EQ(v, 1.0f);

    // The display shows each band's scale as its gain, not the loop-gain dB.
    const LateDampSpec bands = {200.0f, 2.0f, 0.5f, 4000.0f, 0.25f, 2.5f, 1.0f};
    const EqObjCoefs before = hall.lowCoefs;
    hall.GetResponse(&bands, values.data(), grid.data(), n);
    EXPECT_NEAR(values[0], 2.0f, 0.02f);       // 20 Hz
    EXPECT_NEAR(values[n / 2], 0.5f, 0.03f);   // about 630 Hz
    EXPECT_NEAR(values[n - 1], 0.25f, 0.02f);  // about 18 kHz
    EXPECT_EQ(hall.lowCoefs.b0, before.b0);    // the object's own coefficients untouched
}

TEST(LateDecayModel, UpdateDampingSetsAtOnceWhenInactive)
{
    TestLateAlg alg = MakeHallModel(48000.0f);
    EqObjSpec low, high;
    // Repeats the constructor's starting values, so designing the shelves by hand must reproduce
    // the coefficients the constructor's UpdateDamping() already set.
    const LateDampSpec spec = {200.0f, 1.0f, 1.0f, 2000.0f, 1.0f, 2.5f, 1.0f};
    alg.DesignDamping(&spec, &low, &high);
    EqObjCoefs lc, hc;
    EqObjDesign(&lc, kEqObjLowShelf, &low);
    EqObjDesign(&hc, kEqObjHighShelf, &high);
    EXPECT_EQ(alg.lowCoefs.b0, lc.b0);
    EXPECT_EQ(alg.lowCoefs.a2, lc.a2);
    EXPECT_EQ(alg.highCoefs.b1, hc.b1);

    // Process() has not run on this object, so it is inactive and the new damping has to take
    // effect without a ramp.
    alg.hiScale.value = 0.5f;
    alg.UpdateDamping();
    EXPECT_EQ(alg.samplesLeft, 0u);
    EXPECT_EQ(alg.highCoefs.b0, alg.highTarget.b0);
    EXPECT_EQ(alg.highCoefs.a1, alg.highTarget.a1);
    // All five steps must be zero, or later processing could move the coefficients away from the
    // target they have already reached.
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(alg.highStep[i], 0.0);
}

TEST(LateDecayModel, UpdateDampingRampsWhenActiveAndEndInterpStops)
{
    TestLateAlg alg = MakeHallModel(48000.0f);
    float* none[2] = {nullptr, nullptr};
    alg.Process(none, none, 0); // activates
    // The checks below hold only for an active object; an inactive one would jump to the targets
    // and leave samplesLeft at 0.
    ASSERT_TRUE(alg.active);

    const EqObjCoefs lowBefore = alg.lowCoefs;
    const EqObjCoefs highBefore = alg.highCoefs;
    alg.loScale.value = 2.0f;
    alg.hiScale.value = 0.5f;
    alg.UpdateDamping();
    EXPECT_EQ(alg.samplesLeft, alg.interpLen);
    EXPECT_TRUE(alg.segmentStarting);
    // Coefficients stay; the steps cover the distance over one segment.
    EXPECT_EQ(alg.lowCoefs.b0, lowBefore.b0);
    EXPECT_EQ(alg.highCoefs.b0, highBefore.b0);
    const double inv = static_cast<double>(alg.invInterpLen);
    // Step index 0 belongs to b0 and index 3 to a1. The exact comparison relies on using the same
    // double arithmetic: target minus current, times the inverse segment length.
    EXPECT_EQ(alg.lowStep[0], (alg.lowTarget.b0 - lowBefore.b0) * inv);
    EXPECT_EQ(alg.highStep[3], (alg.highTarget.a1 - highBefore.a1) * inv);
    // Guards against the step checks passing merely because nothing changed.
    EXPECT_NE(alg.highStep[0], 0.0);

    alg.EndInterp();
    for (int i = 0; i < 5; ++i)
    {
        EXPECT_EQ(alg.lowStep[i], 0.0);
        EXPECT_EQ(alg.highStep[i], 0.0);
    }
    EXPECT_EQ(alg.lowCoefs.b0, lowBefore.b0); // not copied from the targets
}

TEST(LateDecayModel, TablesAreTheGivenValues)
{
    // These are ASSERTs because the checks below index up to 16 and 11; a shorter table would be
    // read past its end.
    ASSERT_EQ(kHallDecayTableCount, 17);
    ASSERT_EQ(kPlateDecayTableCount, 12);
    EXPECT_EQ(HallDecayTable[0].x, 1.08f);
    EXPECT_EQ(HallDecayTable[16].x, 180.0f);
    EXPECT_EQ(HallDecayTable[16].y, 0.99f);
    EXPECT_EQ(PlateDecayTable[11].x, 34.0f);
    EXPECT_EQ(PlateDecayTable[11].y, 0.952f);
    for (int i = 1; i < kHallDecayTableCount; ++i)
    {
        // Strictly rising x keeps the interpolation from dividing by zero, and strictly rising y
        // does the same for the inverse lookup in GainToDecay.
        EXPECT_LT(HallDecayTable[i - 1].x, HallDecayTable[i].x);
        EXPECT_LT(HallDecayTable[i - 1].y, HallDecayTable[i].y);
    }
    for (int i = 1; i < kPlateDecayTableCount; ++i)
    {
        EXPECT_LT(PlateDecayTable[i - 1].x, PlateDecayTable[i].x);
        EXPECT_LT(PlateDecayTable[i - 1].y, PlateDecayTable[i].y);
    }
}

TEST(LateLfoTables, SineAndCosineToSixDecimals)
{
    const double pi = 3.14159265358979323846;
    // The waves run from 0 to 1, centred on 0.5, so the quarter points fall on exact values.
    EXPECT_EQ(LfoSineTable[0].value, 0.5f);
    EXPECT_EQ(LfoCosineTable[0].value, 1.0f);
    EXPECT_EQ(LfoSineTable[64].value, 1.0f);
    EXPECT_EQ(LfoSineTable[192].value, 0.0f);
    EXPECT_EQ(LfoCosineTable[128].value, 0.0f);
    for (int i = 0; i < 256; ++i)
    {
        // The table is cyclic: the delta of entry 255 leads back to entry 0.
        const int j = (i + 1) % 256;
        const double vs = 0.5 + 0.5 * std::sin(2.0 * pi * i / 256.0);
        const double vc = 0.5 + 0.5 * std::cos(2.0 * pi * i / 256.0);
        const double ds = 0.5 * (std::sin(2.0 * pi * j / 256.0) - std::sin(2.0 * pi * i / 256.0));
        const double dc = 0.5 * (std::cos(2.0 * pi * j / 256.0) - std::cos(2.0 * pi * i / 256.0));
        // Each entry is the six-decimal rounding of the exact value.
        EXPECT_NEAR(LfoSineTable[i].value, std::round(vs * 1e6) / 1e6, 1e-7) << i;
        EXPECT_NEAR(LfoCosineTable[i].value, std::round(vc * 1e6) / 1e6, 1e-7) << i;
        EXPECT_NEAR(LfoSineTable[i].delta, std::round(ds * 1e6) / 1e6, 1e-7) << i;
        EXPECT_NEAR(LfoCosineTable[i].delta, std::round(dc * 1e6) / 1e6, 1e-7) << i;
    }
    // Spot values.
    EXPECT_EQ(LfoSineTable[1].value, 0.512271f);
    EXPECT_EQ(LfoSineTable[0].delta, 0.012271f);
    EXPECT_EQ(LfoSineTable[255].delta, 0.012271f);
    // The deltas are rounded from the exact differences, not taken between the
    // rounded values (0.549009 - 0.536782 would give 0.012227).
    EXPECT_EQ(LfoSineTable[3].delta, 0.012226f);
}

TEST(LateLfo, StartBlockAdvancesAndSetsTheTap)
{
    LateLfo lfo;
    LfoTap tap;
    LateLfoInit(&lfo, LfoSineTable);
    EXPECT_EQ(lfo.value, 0.5f);
    EXPECT_EQ(lfo.rate, 1.0f);
    EXPECT_EQ(lfo.blockRate, 350.0f);
    // The step is rate * table length / block rate, about 0.7314 table entries per block.
    EXPECT_EQ(lfo.step, 256.0f / 350.0f);
    EXPECT_EQ(lfo.tableLen, 256);

    LateLfoStartBlock(&lfo, &tap, 14);
    const float phase = 256.0f / 350.0f;
    // The phase advances before the lookup, so the first block already reads at 0.7314 and not at
    // 0.
    EXPECT_EQ(lfo.phase, phase);
    const float v = phase * LfoSineTable[0].delta + LfoSineTable[0].value;
    EXPECT_EQ(lfo.value, v);
    // v is about 0.50898, so x is about 7.1257: the tap reads between offsets 7 and 8 with weights
    // of about 0.8743 and 0.1257.
    const float x = 14.0f * v;
    EXPECT_EQ(tap.offset, 7);
    EXPECT_EQ(tap.offsetNext, 8);
    EXPECT_EQ(tap.frac, x - 7.0f);
    EXPECT_EQ(tap.fracInv, 1.0f - (x - 7.0f));

    // About one cycle per second: after 350 blocks the phase has wrapped once.
    int wraps = 0;
    float last = lfo.phase;
    // Starts at 1 because the block above was the first of the 350.
    for (int i = 1; i < 350; ++i)
    {
        LateLfoStartBlock(&lfo, &tap, 14);
        // The step is positive, so the phase can only drop when it wraps.
        if (lfo.phase < last)
            ++wraps;
        last = lfo.phase;
        ASSERT_GE(lfo.phase, 0.0f);
        // The phase must stay strictly below 256, since its whole part selects one of the 256
        // table entries.
        ASSERT_LT(lfo.phase, 256.0f);
        ASSERT_GE(tap.offset, 0);
        ASSERT_LE(tap.offset, 14);
    }
    EXPECT_EQ(wraps, 1);
    EXPECT_NEAR(lfo.phase, 0.0f, 0.01f); // float accumulation may fall just short of 256

    // Rate 0 stops the LFO.
    LateLfoSetRate(&lfo, 0.0f);
    EXPECT_EQ(lfo.step, 0.0f);
    const float held = lfo.phase;
    LateLfoStartBlock(&lfo, &tap, 14);
    EXPECT_EQ(lfo.phase, held);
}
