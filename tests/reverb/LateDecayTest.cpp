// Decay times of the late algorithms, measured on impulse responses: each
// band's reverberation time (Schroeder integration, fitted from -5 to -35 dB)
// against the decay model of the damping design, in which the band below
// loFreq decays in decay x loScale, the mid band in decay x midScale and the
// band above hiFreq in decay x hiScale. A damping shelf of the wrong sign or
// corner, a loop gain applied in the wrong place or a band that rings on
// shows up here.
//
// The hall's tank also has a mode within a fraction of a hertz of 0 Hz that
// decays far more slowly than its decay time: its allpasses (y = delayed -
// c x with positive c) have their longest group delay at 0 Hz, (1 + c) / (1 - c)
// times their length, and the nested ones multiply it, so one pass around the
// figure of eight takes about 4 s at 0 Hz against about 0.55 s of plain delay.
// The second test pins that mode to the pole computed from the tank itself.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "reverb/BrHall.h"
#include "reverb/BrPlate.h"

namespace
{
constexpr float kRate = 48000.0f;

struct Biquad
{
    double b0, b1, b2, a1, a2;
    double z1 = 0.0, z2 = 0.0;

    double Run(double x)
    {
        const double y = b0 * x + z1;
        z1 = b1 * x - a1 * y + z2;
        z2 = b2 * x - a2 * y;
        return y;
    }
};

// Second-order sections of the usual cookbook forms.
Biquad LowPass(double f, double fs)
{
    const double w = 2.0 * M_PI * f / fs, al = std::sin(w) / (2.0 * M_SQRT1_2), c = std::cos(w), a0 = 1.0 + al;
    return {(1.0 - c) / 2.0 / a0, (1.0 - c) / a0, (1.0 - c) / 2.0 / a0, -2.0 * c / a0, (1.0 - al) / a0};
}

Biquad HighPass(double f, double fs)
{
    const double w = 2.0 * M_PI * f / fs, al = std::sin(w) / (2.0 * M_SQRT1_2), c = std::cos(w), a0 = 1.0 + al;
    return {(1.0 + c) / 2.0 / a0, -(1.0 + c) / a0, (1.0 + c) / 2.0 / a0, -2.0 * c / a0, (1.0 - al) / a0};
}

Biquad BandPass(double f, double fs, double q)
{
    const double w = 2.0 * M_PI * f / fs, al = std::sin(w) / (2.0 * q), a0 = 1.0 + al;
    return {al / a0, 0.0, -al / a0, -2.0 * std::cos(w) / a0, (1.0 - al) / a0};
}

enum Band
{
    kLow,  // 25..160 Hz, below the default loFreq of 200 Hz
    kMid,  // around 700 Hz
    kHigh, // above 4 kHz, beyond the default hiFreq of 2000 Hz
    kBandCount
};

std::vector<Biquad> BandFilter(Band band)
{
    switch (band)
    {
    case kLow:
        return {HighPass(25.0, kRate), HighPass(25.0, kRate), LowPass(160.0, kRate), LowPass(160.0, kRate)};
    case kMid:
        return {BandPass(700.0, kRate, 1.414), BandPass(700.0, kRate, 1.414)};
    default:
        return {HighPass(4000.0, kRate), HighPass(4000.0, kRate)};
    }
}

struct Scales
{
    float decay, loScale, midScale, hiScale;
};

std::unique_ptr<BrLateClassFx> MakeAlg(int alg)
{
    if (alg == 0)
        return std::make_unique<BrHall48>(kRate, nullptr);
    return std::make_unique<BrPlate48>(kRate, nullptr);
}

// The left output for an impulse on both inputs, 'seconds' long, after the
// settings have been taken over and have settled (0.1 s of silence).
std::vector<float> ImpulseResponse(BrLateClassFx* fx, const Scales& s, float seconds)
{
    FxParamSetTarget(&fx->decay, s.decay);
    FxParamSetTarget(&fx->loScale, s.loScale);
    FxParamSetTarget(&fx->midScale, s.midScale);
    FxParamSetTarget(&fx->hiScale, s.hiScale);
    const size_t settle = static_cast<size_t>(kRate * 0.1f);
    const size_t n = settle + static_cast<size_t>(kRate * seconds);
    std::vector<float> inL(n, 0.0f), inR(n, 0.0f), outL(n), outR(n);
    inL[settle] = inR[settle] = 1.0f;
    for (size_t pos = 0; pos < n; pos += 512)
    {
        const size_t m = std::min<size_t>(512, n - pos);
        float* in[2] = {inL.data() + pos, inR.data() + pos};
        float* out[2] = {outL.data() + pos, outR.data() + pos};
        fx->Process(in, out, m);
    }
    return std::vector<float>(outL.begin() + static_cast<ptrdiff_t>(settle), outL.end());
}

// Reverberation time of one band: the slope of the backward-integrated energy
// between -5 and -35 dB, extrapolated to 60 dB.
double BandT30(const std::vector<float>& y, Band band)
{
    std::vector<Biquad> f = BandFilter(band);
    std::vector<double> edc(y.size());
    for (size_t i = 0; i < y.size(); ++i)
    {
        double v = y[i];
        for (Biquad& q : f)
            v = q.Run(v);
        edc[i] = v * v;
    }
    for (size_t i = y.size() - 1; i-- > 0;)
        edc[i] += edc[i + 1];
    double sx = 0.0, sy = 0.0, sxx = 0.0, sxy = 0.0;
    double count = 0.0;
    for (size_t i = 0; i < edc.size(); i += 8)
    {
        const double db = 10.0 * std::log10(edc[i] / edc[0]);
        if (db <= -5.0 && db >= -35.0)
        {
            const double t = static_cast<double>(i) / kRate;
            sx += t;
            sy += db;
            sxx += t * t;
            sxy += t * db;
            count += 1.0;
        }
    }
    const double slope = (count * sxy - sx * sy) / (count * sxx - sx * sx);
    return -60.0 / slope;
}

// The tank's real pole next to z = 1: the delta > 0 with
// loopGain^2 * H1(e^-delta) * H2(e^-delta) = 1, where H1 and H2 are the two
// halves' transfer functions (allpasses and delays, the modulated delay at its
// mean length) at a real z just inside the unit circle. Returned as a decay
// rate in dB per second.
double HallZeroHzPoleDbPerSecond(const BrHall& h)
{
    const double lg = h.loopGain.current;
    double c[7];
    for (int k = 0; k < 7; ++k)
        c[k] = h.apCoef[k].current;
    auto loop = [&](double delta) {
        auto e = [&](double len) { return std::exp(delta * len); };
        auto allpass = [&](double g, double coef) { return (g - coef) / (1.0 - coef * g); };
        auto half = [&](const int* p, double tail) {
            double v = allpass(e(p[BrHall::kHallAp1] - p[BrHall::kHallIn]), c[0]);
            v *= allpass(e(p[BrHall::kHallAp2] - p[BrHall::kHallAp1]), c[1]);
            v *= e(p[BrHall::kHallN1In] - p[BrHall::kHallAp2]);
            v *= allpass(allpass(e(p[BrHall::kHallN1Inner] - p[BrHall::kHallN1In]), c[3]) *
                             e(p[BrHall::kHallN1Out] - p[BrHall::kHallN1Inner]),
                         c[2]);
            v *= e(p[BrHall::kHallN2In] - p[BrHall::kHallN1Out]);
            const double modLen = (p[BrHall::kHallN2C7] - p[BrHall::kHallN2In]) - 1 - h.lfoDepth + 0.5 * h.lfoDepth;
            const double g7 = allpass(e(modLen), c[6]) * e(p[BrHall::kHallN2C6] - p[BrHall::kHallN2C7]);
            const double g6 = allpass(g7, c[5]) * e(p[BrHall::kHallN2Out] - p[BrHall::kHallN2C6]);
            return v * allpass(g6, c[4]) * e(tail);
        };
        const int* first = h.tankPos;
        const int* second = h.tankPos + BrHall::kHallSecond;
        return lg * lg * half(first, 0.0) * half(second, h.tankPos[BrHall::kHallEnd] - second[BrHall::kHallN2Out]);
    };
    // The loop gain rises from loopGain^2 at delta 0 towards the first pole of
    // an allpass; find where it crosses 1.
    double lo = 0.0, hi = 1e-7;
    for (;;)
    {
        const double v = loop(hi);
        if (v >= 1.0 || v < 0.0)
            break;
        lo = hi;
        hi *= 1.5;
    }
    for (int i = 0; i < 100; ++i)
    {
        const double mid = 0.5 * (lo + hi);
        const double v = loop(mid);
        (v > 0.0 && v < 1.0 ? lo : hi) = mid;
    }
    return 20.0 * std::log10(std::exp(1.0)) * lo * kRate;
}
} // namespace

TEST(LateDecay, BandDecayTimesFollowTheDampingModel)
{
    // Each band's measured time lies within 0.75..1.6 of the model's
    // decay x band scale; the hall runs somewhat long in the low and mid
    // bands (its allpasses lengthen the pass at low frequencies). Doubling or
    // halving one band's scale moves that band's time by about the same
    // factor and leaves the other bands alone.
    const Scales cases[] = {
        {2.5f, 1.0f, 1.0f, 1.0f}, // the defaults
        {2.5f, 2.0f, 1.0f, 1.0f}, {2.5f, 0.5f, 1.0f, 1.0f}, {2.5f, 1.0f, 2.0f, 1.0f},
        {2.5f, 1.0f, 1.0f, 0.5f}, {1.5f, 1.0f, 1.0f, 1.0f}, {4.0f, 1.0f, 1.0f, 1.0f},
    };
    constexpr size_t kCases = sizeof cases / sizeof cases[0];
    for (int alg = 0; alg < 2; ++alg)
    {
        double t30[kCases][kBandCount];
        for (size_t k = 0; k < kCases; ++k)
        {
            const Scales& s = cases[k];
            SCOPED_TRACE(testing::Message() << (alg == 0 ? "hall" : "plate") << " decay " << s.decay << " scales "
                                            << s.loScale << "/" << s.midScale << "/" << s.hiScale);
            std::unique_ptr<BrLateClassFx> fx = MakeAlg(alg);
            const std::vector<float> y = ImpulseResponse(fx.get(), s, 8.0f);
            const double model[kBandCount] = {s.decay * s.loScale, s.decay * s.midScale, s.decay * s.hiScale};
            for (int b = 0; b < kBandCount; ++b)
            {
                t30[k][b] = BandT30(y, static_cast<Band>(b));
                EXPECT_GT(t30[k][b], 0.75 * model[b]) << "band " << b;
                EXPECT_LT(t30[k][b], 1.6 * model[b]) << "band " << b;
            }
        }
        SCOPED_TRACE(alg == 0 ? "hall" : "plate");
        // loScale 2 and 0.5 against the defaults.
        EXPECT_GT(t30[1][kLow] / t30[0][kLow], 1.5);
        EXPECT_LT(t30[1][kLow] / t30[0][kLow], 2.5);
        EXPECT_GT(t30[2][kLow] / t30[0][kLow], 0.35);
        EXPECT_LT(t30[2][kLow] / t30[0][kLow], 0.7);
        EXPECT_NEAR(t30[1][kHigh] / t30[0][kHigh], 1.0, 0.1);
        // midScale 2.
        EXPECT_GT(t30[3][kMid] / t30[0][kMid], 1.5);
        EXPECT_LT(t30[3][kMid] / t30[0][kMid], 2.5);
        // hiScale 0.5.
        EXPECT_GT(t30[4][kHigh] / t30[0][kHigh], 0.35);
        EXPECT_LT(t30[4][kHigh] / t30[0][kHigh], 0.8);
        EXPECT_NEAR(t30[4][kLow] / t30[0][kLow], 1.0, 0.1);
    }
}

TEST(LateDecay, HallZeroHzModeDecaysAtTheTankPole)
{
    // With the defaults the 0 Hz pole lies at about 3.9 dB/s (a decay of some
    // 15 s, against 24 dB/s for 2.5 s). The measured slope of 1 s window means
    // from 8 to 16 s, where that mode is all that is left below 1 Hz, matches
    // it.
    BrHall48 h(kRate, nullptr);
    const std::vector<float> y = ImpulseResponse(&h, {2.5f, 1.0f, 1.0f, 1.0f}, 16.0f);
    const double expected = HallZeroHzPoleDbPerSecond(h);
    EXPECT_GT(expected, 3.0);
    EXPECT_LT(expected, 5.0);

    const size_t win = static_cast<size_t>(kRate);
    double sx = 0.0, sy = 0.0, sxx = 0.0, sxy = 0.0, count = 0.0;
    for (size_t w = 8; w < 16; ++w)
    {
        double mean = 0.0;
        for (size_t i = w * win; i < (w + 1) * win; ++i)
            mean += y[i];
        mean /= static_cast<double>(win);
        ASSERT_NE(mean, 0.0);
        const double t = static_cast<double>(w) + 0.5;
        const double db = 20.0 * std::log10(std::fabs(mean));
        sx += t;
        sy += db;
        sxx += t * t;
        sxy += t * db;
        count += 1.0;
    }
    const double measured = -(count * sxy - sx * sy) / (count * sxx - sx * sx);
    EXPECT_NEAR(measured, expected, 0.1 * expected);
}
