// Display data of the reverb: reflection points, early and late damping
// responses and the ten-band energy-decay relief, against hand-computed values.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <vector>

#include "fxlib/Fx.h"
#include "reverb/BrDisplay.h"
#include "reverb/BrFx.h"
#include "reverb/BrLateFx.h"
#include "reverb/EarlyRefl.h"

namespace
{
constexpr double kPi = 3.14159265358979323846;

std::complex<float> PhasorAt(float f, float rate)
{
    const double w = 2.0 * kPi * f / rate;
    return {static_cast<float>(std::cos(w)), static_cast<float>(-std::sin(w))};
}

// A stand-in for the effect controller: 27 plain descriptor values, row 0 of
// the factory presets unless a test changes them.
class FakeHost : public BrDisplayHost
{
public:
    FakeHost(BrFx* fx, float rate) : fx_(fx), rate_(rate)
    {
        const float row0[27] = {1, 0, 1, 200, 0, 0, 2000, 0, 0, 2.5f, 1, 200, 1, 1, 2000, 1,
                                0, -36, 1, 250, 50, 0, 0, 0.5f, 0.5f, 0, 0.5f};
        for (int i = 0; i < 27; ++i)
            values[i] = row0[i];
    }
    float DisplaySampleRate() const override { return rate_; }
    BrFx* DisplayEffect() const override { return fx_; }
    float DisplayParamValue(int index) const override { return values[index]; }
    float values[27];

private:
    BrFx* fx_;
    float rate_;
};

// Runs one block so that a late "type" change reaches the host.
void SelectLate(BrFx* fx, int type)
{
    FxParamSetTarget(&fx->late->typeParam, static_cast<float>(type));
    std::vector<float> l(64, 0.0f), r(64, 0.0f);
    float* io[2] = {l.data(), r.data()};
    DenormalGuard guard;
    fx->Process(io, io, 64);
}

float Db(double power) { return static_cast<float>(10.0 * std::log10(power)); }
} // namespace

// ---------------------------------------------------------------------------
// Reflection points

TEST(BrFxDisplayTest, ReflectionPointsOfPingPong)
{
    float t[128], g[128];
    ASSERT_EQ(BrFxGetReflectionPoints(12, 1.0f, t, g), 6);
    const float et[6] = {0.1f, 0.2f, 0.3f, 0.05f, 0.15f, 0.25f};
    const float eg[6] = {0.707f, 0.353f, 0.177f, 1.0f, 0.5f, 0.25f};
    for (int i = 0; i < 6; ++i)
    {
        EXPECT_FLOAT_EQ(t[i], et[i]) << i;
        EXPECT_FLOAT_EQ(g[i], eg[i]) << i;
    }
    ASSERT_EQ(BrFxGetReflectionPoints(12, 1.5f, t, g), 6);
    const float et15[6] = {0.15f, 0.3f, 0.45f, 0.075f, 0.225f, 0.375f};
    for (int i = 0; i < 6; ++i)
        EXPECT_NEAR(t[i], et15[i], 1e-6f) << i;
}

TEST(BrFxDisplayTest, ReflectionPointsClampTheIndex)
{
    float t[128], g[128];
    ASSERT_EQ(BrFxGetReflectionPoints(-3, 1.2f, t, g), 2);  // as "Anechoic"
    EXPECT_EQ(t[0], 0.0f);
    EXPECT_EQ(t[1], 0.0f);
    EXPECT_EQ(g[0], 1.0f);
    EXPECT_EQ(BrFxGetReflectionPoints(40, 1.0f, t, g), 6);  // as "Ping-pong"
    EXPECT_FLOAT_EQ(t[0], 0.1f);

    // Every pattern gives all its taps, left ones first, and never more than 128.
    for (int p = 0; p < kNumReflPatterns; ++p)
    {
        const ReflTapList* lists = ReflPatterns[p]->lists;
        const int n = BrFxGetReflectionPoints(p, 1.0f, t, g);
        EXPECT_EQ(n, lists[0].count + lists[1].count) << p;
        EXPECT_LE(n, 128);
        EXPECT_EQ(t[lists[0].count], lists[1].times[0]) << p;
    }
}

// ---------------------------------------------------------------------------
// Damping responses

TEST(BrFxDisplayTest, EarlyDampingResponse)
{
    BrFx fx(48000.0f);
    const float freqs[] = {100.0f, 1000.0f, 10000.0f};
    std::complex<float> grid[3];
    for (int i = 0; i < 3; ++i)
        grid[i] = PhasorAt(freqs[i], 48000.0f);
    float v[3];

    EDampSpec flat{200.0f, 0.0f, 0.0f, 2000.0f, 0.0f};
    BrFxGetEDampResponse(&fx, &flat, v, grid, 3);
    for (float x : v)
        EXPECT_NEAR(x, 0.0f, 1e-4f);

    EDampSpec minus6{200.0f, -6.0f, -6.0f, 2000.0f, -6.0f};
    BrFxGetEDampResponse(&fx, &minus6, v, grid, 3);
    for (float x : v)
        EXPECT_NEAR(x, -6.0f, 1e-3f);

    // A +6 dB low shelf at 1 kHz under a flat -6 dB: 0 dB at 100 Hz, half the
    // shelf (+3 dB) at its corner, the bare -6 dB at 10 kHz.
    EDampSpec shelf{1000.0f, 0.0f, -6.0f, 20000.0f, -6.0f};
    BrFxGetEDampResponse(&fx, &shelf, v, grid, 3);
    EXPECT_NEAR(v[0], 0.0f, 0.1f);
    EXPECT_NEAR(v[1], -3.0f, 0.05f);
    EXPECT_NEAR(v[2], -6.0f, 0.1f);
}

TEST(BrFxDisplayTest, LateDampingResponse)
{
    BrFx fx(48000.0f);
    const float freqs[] = {20.0f, 1000.0f, 20000.0f};
    std::complex<float> grid[3];
    for (int i = 0; i < 3; ++i)
        grid[i] = PhasorAt(freqs[i], 48000.0f);
    float v[3];

    for (int type = 0; type < 2; ++type)
    {
        SelectLate(&fx, type);
        SCOPED_TRACE(type);
        LateDampSpec neutral{200.0f, 1.0f, 1.0f, 2000.0f, 1.0f, 2.5f, 1.0f};
        BrFxGetLateResponse(&fx, &neutral, v, grid, 3);
        for (float x : v)
            EXPECT_NEAR(x, 1.0f, 1e-4f);

        // The scales themselves as gains: x4 far below loFreq, x0.25 far
        // above hiFreq, about x1 between them (at 1 kHz the shelves overlap
        // a little).
        LateDampSpec tilt{100.0f, 4.0f, 1.0f, 2000.0f, 0.25f, 2.5f, 1.0f};
        BrFxGetLateResponse(&fx, &tilt, v, grid, 3);
        EXPECT_NEAR(v[0], 4.0f, 0.05f);
        EXPECT_NEAR(v[1], 1.0f, 0.15f);
        EXPECT_NEAR(v[2], 0.25f, 0.01f);
    }

    // Nothing is written for an empty grid.
    v[0] = 123.0f;
    LateDampSpec any{200.0f, 2.0f, 1.0f, 2000.0f, 1.0f, 2.5f, 1.0f};
    BrFxGetLateResponse(&fx, &any, v, grid, 0);
    EXPECT_EQ(v[0], 123.0f);
}

// ---------------------------------------------------------------------------
// Energy-decay relief

TEST(BrFxDisplayTest, EdrBandFrequencies)
{
    const float expected[10] = {20, 43, 93, 200, 431, 928, 2000, 4309, 9283, 20000};
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(EdrBandFreqs[i], expected[i]);
}

TEST(BrFxDisplayTest, EdrWithNeutralDampingIsFlatAtTheDecayTime)
{
    // Hall at 2.5 s: g = 0.4 + 0.02 / 0.65 x 0.1 = 0.403077 (decay table),
    // level = 10 log10(1 / (1 - g^2)); plate: g = 0.3 + 0.39 / 0.68 x 0.1.
    const struct
    {
        int type;
        double g;
    } cases[] = {{0, 0.4 + 0.02 / 0.65 * 0.1}, {1, 0.3 + 0.39 / 0.68 * 0.1}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.type);
        BrFx fx(48000.0f);
        SelectLate(&fx, c.type);
        FakeHost host(&fx, 48000.0f);
        float levels[10], decays[10];
        BrFxComputeEdr(&host, 0, levels, decays);
        const float expected = Db(1.0 / (1.0 - c.g * c.g));
        for (int i = 0; i < 10; ++i)
        {
            EXPECT_NEAR(levels[i], expected, 2e-3f) << i;
            EXPECT_NEAR(decays[i], 2.5f, 2e-3f) << i;
        }

        // An EDamp mid gain of -6 dB lowers every band by 6 dB.
        host.values[kBrEdrEDampLoGain] = host.values[kBrEdrEDampMidGain] = host.values[kBrEdrEDampHiGain] = -6.0f;
        BrFxComputeEdr(&host, 0, levels, decays);
        for (int i = 0; i < 10; ++i)
            EXPECT_NEAR(levels[i], expected - 6.0f, 2e-3f) << i;
    }
}

TEST(BrFxDisplayTest, EdrFollowsDecayAndDamping)
{
    BrFx fx(48000.0f);
    FakeHost host(&fx, 48000.0f);
    float base[10], longer[10], d[10], dl[10];
    BrFxComputeEdr(&host, 0, base, d);
    host.values[kBrEdrLateDecay] = 10.0f;
    BrFxComputeEdr(&host, 0, longer, dl);
    for (int i = 0; i < 10; ++i)
    {
        EXPECT_GT(longer[i], base[i] + 1.0f) << i;
        EXPECT_NEAR(dl[i], 10.0f, 1e-2f) << i;
    }

    // Late size halves the time scale: decay 5 s at size 0.5 gives the loop
    // gain of 10 s at size 1, and the decay shown is 5 s again.
    host.values[kBrEdrLateDecay] = 5.0f;
    host.values[kBrEdrLateSize] = 0.5f;
    float half[10];
    BrFxComputeEdr(&host, 0, half, d);
    for (int i = 0; i < 10; ++i)
    {
        EXPECT_NEAR(half[i], longer[i], 1e-3f) << i;
        EXPECT_NEAR(d[i], 5.0f, 1e-2f) << i;
    }

    // Late high scale 0.5 at 2 kHz: the top band decays in half the time
    // (1.25 s), the bottom band is unchanged.
    host.values[kBrEdrLateDecay] = 2.5f;
    host.values[kBrEdrLateSize] = 1.0f;
    host.values[kBrEdrLDampHiScale] = 0.5f;
    float lv[10];
    BrFxComputeEdr(&host, 0, lv, d);
    EXPECT_NEAR(d[0], 2.5f, 0.02f);
    EXPECT_NEAR(d[9], 1.25f, 0.03f);
    EXPECT_LT(lv[9], lv[0]);

    // An early low cut of 12 dB shows in the bottom band only.
    host.values[kBrEdrLDampHiScale] = 1.0f;
    host.values[kBrEdrEDampLoGain] = -12.0f;
    host.values[kBrEdrEDampLoFreq] = 200.0f;
    BrFxComputeEdr(&host, 0, lv, d);
    EXPECT_NEAR(lv[0], base[0] - 12.0f, 0.1f);
    EXPECT_NEAR(lv[9], base[9], 0.05f);
}

TEST(BrFxDisplayTest, EdrResultsAreAlwaysFinite)
{
    for (float rate : {44100.0f, 192000.0f})
        for (int type = 0; type < 2; ++type)
        {
            BrFx fx(rate);
            SelectLate(&fx, type);
            FakeHost host(&fx, rate);
            const float decays[] = {0.5f, 60.0f};
            const float scales[] = {0.25f, 4.0f};
            const float sizes[] = {0.5f, 1.5f};
            for (float dec : decays)
                for (float lo : scales)
                    for (float mid : scales)
                        for (float hi : scales)
                            for (float sz : sizes)
                            {
                                host.values[kBrEdrLateDecay] = dec;
                                host.values[kBrEdrLateSize] = sz;
                                host.values[kBrEdrLDampLoScale] = lo;
                                host.values[kBrEdrLDampMidScale] = mid;
                                host.values[kBrEdrLDampHiScale] = hi;
                                host.values[kBrEdrEDampLoGain] = -24.0f;
                                float lv[10], d[10];
                                BrFxComputeEdr(&host, 0, lv, d);
                                for (int i = 0; i < 10; ++i)
                                {
                                    ASSERT_TRUE(std::isfinite(lv[i]));
                                    ASSERT_TRUE(std::isfinite(d[i]));
                                    ASSERT_GE(d[i], 0.0f);
                                }
                            }
        }
}
