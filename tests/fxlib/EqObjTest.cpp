/*
 * Checks the biquad designs of EqObjDesign and the response helpers EqObjFreqGrid and
 * EqObjMagnitude against independent calculations. A table row becomes a spec, Design turns it
 * into five coefficients, and these are compared either one by one with textbook formulas or as a
 * gain in dB. That gain can come from the transfer function evaluated directly, from the library's
 * grid and magnitude pair, or from a sine run through the difference equation. The helpers share
 * one convention: coefficients are divided by a0, and a1 and a2 are subtracted in the recursion.
 */
#include "fxlib/EqObj.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <vector>

namespace
{
constexpr double kPi = 3.14159265358979323846;

EqObjCoefs Design(int type, float fs, float f, float q, float gainDb, float k = 1.0f)
{
    const EqObjSpec spec = {fs, f, q, gainDb, k};
    EqObjCoefs c;
    EXPECT_EQ(EqObjDesign(&c, type, &spec), &c);
    return c;
}

// |H(e^jw)| in dB evaluated directly from the coefficients.
double DirectDb(const EqObjCoefs& c, double f, double fs)
{
    const std::complex<double> z1 = std::polar(1.0, -2.0 * kPi * f / fs);
    const std::complex<double> z2 = z1 * z1;
    const std::complex<double> h = (c.b0 + c.b1 * z1 + c.b2 * z2) / (1.0 + c.a1 * z1 + c.a2 * z2);
    return 20.0 * std::log10(std::abs(h));
}

// The same through EqObjFreqGrid and EqObjMagnitude (a one-point grid at f).
double GridDb(const EqObjCoefs& c, float f, float fs)
{
    std::complex<float> z;
    // The first grid point lies on the lower edge, so with one point the upper edge matters just
    // for the validity of the range; 2 * f keeps it above the lower edge.
    EqObjFreqGrid(&z, fs, f, 2.0f * f, 1);
    float v = 1.0f;
    EqObjMagnitude(&c, &z, &v, 1);
    // The value is a squared magnitude, hence 10 times the logarithm where DirectDb needs 20.
    return 10.0 * std::log10(static_cast<double>(v));
}

// Gain in dB measured by running a sine of an integer frequency through a
// direct-form-I biquad for two seconds and correlating the second second.
double MeasuredDb(const EqObjCoefs& c, int f, int fs)
{
    double x1 = 0, x2 = 0, y1 = 0, y2 = 0, sumS = 0, sumC = 0;
    for (int i = 0; i < 2 * fs; ++i)
    {
        // Reducing f * i modulo fs before the conversion keeps the phase within one turn, so the
        // sine does not lose accuracy as i grows. This is exact because f is an integer, and the
        // 64-bit product of two ints cannot overflow.
        const double ph = 2.0 * kPi * static_cast<double>((static_cast<int64_t>(f) * i) % fs) / fs;
        const double x = std::sin(ph);
        const double y = c.b0 * x + c.b1 * x1 + c.b2 * x2 - c.a1 * y1 - c.a2 * y2;
        x2 = x1;
        x1 = x;
        y2 = y1;
        y1 = y;
        // The first second lets the start-up transient die away. The second one contains exactly f
        // whole periods, so the sine and cosine sums separate for f below fs / 2.
        if (i >= fs)
        {
            sumS += y * std::sin(ph);
            sumC += y * std::cos(ph);
        }
    }
    // For y = A sin(ph + p) the sums come to A cos(p) fs / 2 and A sin(p) fs / 2; the root of
    // their squares times 2 / fs is A whatever the phase shift.
    const double amp = 2.0 / fs * std::sqrt(sumS * sumS + sumC * sumC);
    return 20.0 * std::log10(amp);
}

// Textbook shelves (the "Audio EQ Cookbook" forms), normalised by a0, with
// separate Q for the poles and the zeros.
EqObjCoefs CookbookShelf(bool high, double fs, double f, double qPoles, double qZeros, double gainDb)
{
    // a is the square root of the shelf's linear gain: +6 dB gives about 1.4125, and its square,
    // about 1.995, is the gain reached on the shelf side.
    const double a = std::pow(10.0, gainDb / 40.0);
    const double w = 2.0 * kPi * f / fs;
    const double cw = std::cos(w);
    // Q enters the formulas through these two terms alone, rp in the denominator and rz in the
    // numerator, which is why poles and zeros can be given different values.
    const double rp = 2.0 * std::sqrt(a) * std::sin(w) / (2.0 * qPoles);
    const double rz = 2.0 * std::sqrt(a) * std::sin(w) / (2.0 * qZeros);
    double b0, b1, b2, a0, a1, a2;
    if (!high)
    {
        b0 = a * ((a + 1) - (a - 1) * cw + rz);
        b1 = 2 * a * ((a - 1) - (a + 1) * cw);
        b2 = a * ((a + 1) - (a - 1) * cw - rz);
        a0 = (a + 1) + (a - 1) * cw + rp;
        a1 = -2 * ((a - 1) + (a + 1) * cw);
        a2 = (a + 1) + (a - 1) * cw - rp;
    }
    else
    {
        b0 = a * ((a + 1) + (a - 1) * cw + rz);
        b1 = -2 * a * ((a - 1) + (a + 1) * cw);
        b2 = a * ((a + 1) + (a - 1) * cw - rz);
        a0 = (a + 1) - (a - 1) * cw + rp;
        a1 = 2 * ((a - 1) - (a + 1) * cw);
        a2 = (a + 1) - (a - 1) * cw - rp;
    }
    return {b0 / a0, b1 / a0, b2 / a0, a1 / a0, a2 / a0};
}

EqObjCoefs CookbookShelf(bool high, double fs, double f, double q, double gainDb)
{
    return CookbookShelf(high, fs, f, q, q, gainDb);
}

// Textbook peaking equaliser with the bandwidth in octaves.
EqObjCoefs CookbookPeak(double fs, double f, double bw, double gainDb)
{
    const double a = std::pow(10.0, gainDb / 40.0);
    const double w = 2.0 * kPi * f / fs;
    const double alpha = std::sin(w) * std::sinh(std::log(2.0) / 2.0 * bw * w / std::sin(w));
    const double a0 = 1 + alpha / a;
    return {(1 + alpha * a) / a0, -2 * std::cos(w) / a0, (1 - alpha * a) / a0, -2 * std::cos(w) / a0,
            (1 - alpha / a) / a0};
}

void ExpectCoefsNear(const EqObjCoefs& got, const EqObjCoefs& want, double relTol, const char* what)
{
    const double g[5] = {got.b0, got.b1, got.b2, got.a1, got.a2};
    const double w[5] = {want.b0, want.b1, want.b2, want.a1, want.a2};
    for (int i = 0; i < 5; ++i)
        EXPECT_NEAR(g[i], w[i], relTol * std::max(1.0, std::fabs(w[i]))) << what << " coefficient " << i;
}
} // namespace

// A shelf passes its corner frequency at half its gain in dB whatever its Q, because the
// magnitudes of numerator and denominator differ there by the factor a alone; +6 dB is expected to
// read 3 dB and -18 dB to read -9 dB. Probes far to either side must read the full gain or 0 dB.
TEST(EqObjDesign, ShelfGainAtCornerAndExtremes)
{
    struct Case
    {
        int type;
        float fs, f, gainDb;
        float probe;
        double expectDb, tolDb;
    };
    const Case cases[] = {
        // The reference points: 48 kHz, 1 kHz, +6 dB low shelf.
        {6, 48000, 1000, 6, 100, 6.0, 0.01},
        {6, 48000, 1000, 6, 1000, 3.0, 1e-4},
        {6, 48000, 1000, 6, 10000, 0.0, 0.01},
        // The high shelf mirrors it.
        {7, 48000, 1000, 6, 100, 0.0, 0.01},
        {7, 48000, 1000, 6, 1000, 3.0, 1e-4},
        {7, 48000, 1000, 6, 10000, 6.0, 0.01},
        // Cuts, other rates, corners near the ends of the band.
        {6, 44100, 250, -18, 250, -9.0, 1e-4},
        {6, 44100, 250, -18, 2, -18.0, 1e-3},
        {7, 96000, 8000, -12, 8000, -6.0, 1e-4},
        {7, 96000, 8000, -12, 47999, -12.0, 0.01},
        {7, 192000, 20000, 9, 20000, 4.5, 1e-4},
        {6, 192000, 20, 12, 20, 6.0, 1e-4},
        {6, 192000, 20, 12, 1, 12.0, 0.01},
        {7, 48000, 20000, 6, 20000, 3.0, 1e-4},
        {10, 48000, 1000, 6, 1000, 3.0, 1e-4},
        {11, 48000, 3000, -6, 3000, -3.0, 1e-4},
    };
    for (const Case& c : cases)
    {
        // Types 10 and 11 take their Q from the setting. Types 6 and 7 are expected to use a fixed
        // one, so the 0.7 passed for them has no influence.
        const EqObjCoefs co = Design(c.type, c.fs, c.f, c.type >= 10 ? 1.3f : 0.7f, c.gainDb);
        const double direct = DirectDb(co, c.probe, c.fs);
        EXPECT_NEAR(direct, c.expectDb, c.tolDb) << "type " << c.type << " f " << c.f << " probe " << c.probe;
        EXPECT_NEAR(GridDb(co, c.probe, c.fs), direct, 1e-4) << "type " << c.type << " probe " << c.probe;
    }
}

TEST(EqObjDesign, ShelvesMatchTextbookForms)
{
    struct Case
    {
        int type;
        float fs, f, q, gainDb;
    };
    const Case cases[] = {
        {6, 48000, 1000, 0, 6},     {7, 48000, 1000, 0, 6},      {6, 44100, 120, 0, -15},
        {7, 96000, 12000, 0, 18},   {10, 48000, 500, 2.0f, 9},   {11, 48000, 6000, 0.5f, -9},
        {10, 192000, 60, 1.0f, -24}, {11, 44100, 15000, 4.0f, 3},
    };
    for (const Case& c : cases)
    {
        // The q column is 0 for types 6 and 7 because the expected Q is the constant 1 / sqrt(2),
        // written with the digits of the nearest float.
        const double q = c.type >= 10 ? c.q : 0.70710677;
        const EqObjCoefs got = Design(c.type, c.fs, c.f, c.q, c.gainDb);
        const EqObjCoefs want = CookbookShelf(c.type == 7 || c.type == 11, c.fs, c.f, q, c.gainDb);
        ExpectCoefsNear(got, want, 1e-6, c.type == 7 || c.type == 11 ? "high shelf" : "low shelf");
    }
}

// For type 3 the q argument of Design carries the bandwidth in octaves, so the bw column goes into
// that place.
TEST(EqObjDesign, PeakMatchesTextbookForm)
{
    struct Case
    {
        float fs, f, bw, gainDb;
    };
    const Case cases[] = {{48000, 1000, 1, 6}, {44100, 200, 2, -12}, {96000, 9000, 0.5f, 15}};
    for (const Case& c : cases)
        ExpectCoefsNear(Design(3, c.fs, c.f, c.bw, c.gainDb), CookbookPeak(c.fs, c.f, c.bw, c.gainDb), 1e-9,
                        "peak");
}

TEST(EqObjMagnitude, AgreesWithMeasuredSineResponse)
{
    struct Case
    {
        int type;
        float f, q, gainDb;
    };
    const Case designs[] = {{0, 2000, 0, 0}, {1, 5000, 0, 0}, {2, 300, 0, 0}, {3, 1000, 1, 9},
                            {4, 1500, 1, 0}, {6, 800, 0, -10}, {7, 4000, 0, 7}, {9, 3000, 1.2f, -6}};
    const int probes[] = {50, 440, 1000, 3000, 9000, 17000};
    for (const Case& d : designs)
    {
        const EqObjCoefs c = Design(d.type, 48000, d.f, d.q, d.gainDb, 1.0f);
        for (int p : probes)
        {
            const double grid = GridDb(c, static_cast<float>(p), 48000);
            if (grid < -60.0)
                continue; // too deep for the sine measurement to resolve
            EXPECT_NEAR(grid, MeasuredDb(c, p, 48000), 0.01) << "type " << d.type << " at " << p;
        }
    }
}

// At 0 dB the poles and zeros of a shelf coincide, so H reduces to the constant k. With a0 = 1
// this means b0 = k, b1 = k * a1 and b2 = k * a2; using 0.5 and not 1 shows that the gain reaches
// all three numerator coefficients.
TEST(EqObjDesign, FlatShelfNumeratorIsGainTimesDenominator)
{
    for (int type : {6, 7, 8, 9, 10, 11})
    {
        const float k = 0.5f;
        const EqObjCoefs c = Design(type, 48000, 1000, 1.0f, 0.0f, k);
        EXPECT_DOUBLE_EQ(c.b0, k) << type;
        EXPECT_DOUBLE_EQ(c.b1, k * c.a1) << type;
        EXPECT_DOUBLE_EQ(c.b2, k * c.a2) << type;
    }
}

TEST(EqObjDesign, CutIsTheInverseOfTheBoost)
{
    // Poles and zeros swap between a boost and the equal cut.
    std::vector<std::complex<float>> grid(64);
    EqObjFreqGrid(grid.data(), 48000, 20, 24000, grid.size());
    for (int type : {6, 7, 8, 9, 10, 11})
    {
        for (float db : {3.0f, 12.0f, 24.0f})
        {
            const EqObjCoefs boost = Design(type, 48000, 1000, 1.1f, db);
            const EqObjCoefs cut = Design(type, 48000, 1000, 1.1f, -db);
            std::vector<float> v(grid.size(), 1.0f);
            EqObjMagnitude(&boost, grid.data(), v.data(), v.size());
            // The second call multiplies onto the first result, so v holds the product of the two
            // squared responses, which is 1 when the cut undoes the boost.
            EqObjMagnitude(&cut, grid.data(), v.data(), v.size());
            for (size_t i = 0; i < v.size(); ++i)
                ASSERT_NEAR(v[i], 1.0f, 1e-4f) << "type " << type << " " << db << " dB, point " << i;
        }
    }
}

TEST(EqObjDesign, SlopeCompensatedShelves)
{
    // Full gain on the shelf side, unity on the other.
    for (int type : {8, 9})
    {
        for (float q : {0.5f, 0.7071f, 1.0f, 1.41f, 3.0f})
        {
            const EqObjCoefs c = Design(type, 48000, 1000, q, 12.0f);
            const double shelfSide = DirectDb(c, type == 8 ? 5.0 : 23990.0, 48000);
            const double flatSide = DirectDb(c, type == 8 ? 23990.0 : 5.0, 48000);
            EXPECT_NEAR(shelfSide, 12.0, 0.01) << type << " q " << q;
            EXPECT_NEAR(flatSide, 0.0, 0.01) << type << " q " << q;
        }
    }
    // Against the textbook shelf with the corner moved by the breakpoint table
    // (Q -> shift: 0.7071 -> 0.53, 1.0 -> 0.66, 1.2 -> 0.74, 1.4142 -> 0.80; low
    // shelves divide the frequency by it, high shelves multiply) and the Q
    // widened for one side and narrowed for the other in proportion to the gain:
    // poles from the narrower Q on a boost, from the wider on a cut.
    struct Case
    {
        int type;
        float q, gainDb;
        // Between the listed breakpoints the shift is interpolated linearly: Q 1.1 lies midway
        // between 1.0 and 1.2 and gives (0.66 + 0.74) / 2 = 0.70. Outside them the end values
        // hold, so Q 0.3 takes 0.53 and Q 5.0 takes 0.80.
        double shift;
    };
    const Case cases[] = {
        {8, 0.70710677f, 6, 0.53},  {9, 0.70710677f, 6, 0.53}, {8, 1.0f, -9, 0.66}, {9, 1.2f, 12, 0.74},
        {8, 1.4142135f, -3, 0.80}, {9, 1.1f, 4, 0.70},         {8, 0.3f, 6, 0.53},  {9, 5.0f, -6, 0.80},
    };
    for (const Case& c : cases)
    {
        const double r2 = std::sqrt(2.0);
        const double q = std::min(std::max(static_cast<double>(c.q), r2 / 2), r2);
        const double o = (q - r2 / 2) / (r2 / 2);
        const double m = std::fabs(c.gainDb);
        // The change in Q grows with the size of the gain in dB. For Q 0.7071 and 6 dB, o is 0 and
        // the pair becomes 0.7071 - 0.069 = 0.638 and 0.7071 + 0.198 = 0.905.
        const double narrow = q + m * (-0.027222 * o - 0.0115 * (1 - o));
        const double wide = q + m * (0.063333 * o + 0.032944 * (1 - o));
        const bool high = c.type == 9;
        const double f = high ? 2000.0 * c.shift : 2000.0 / c.shift;
        const double qp = c.gainDb >= 0 ? narrow : wide;
        const double qz = c.gainDb >= 0 ? wide : narrow;
        const EqObjCoefs want = CookbookShelf(high, 48000, f, std::max(qp, 0.5), std::max(qz, 0.5), c.gainDb);
        ExpectCoefsNear(Design(c.type, 48000, 2000, c.q, c.gainDb), want, 1e-6, high ? "high comp" : "low comp");
    }
}

TEST(EqObjDesign, PassFiltersAndBandFilters)
{
    const float fs = 48000;
    // Low-pass: gain K at DC; the two-zero form is silent at Nyquist.
    for (int type : {0, 1})
    {
        const EqObjCoefs c = Design(type, fs, 2000, 0, 0, 2.0f);
        // Setting z to 1 turns H into the ratio of the coefficient sums, the gain at DC; with
        // alternating signs, as for z = -1, it is the gain at Nyquist.
        EXPECT_NEAR((c.b0 + c.b1 + c.b2) / (1 + c.a1 + c.a2), 2.0, 1e-12) << type;
    }
    const EqObjCoefs lp2 = Design(1, fs, 2000, 0, 0);
    EXPECT_NEAR(lp2.b0 - lp2.b1 + lp2.b2, 0.0, 1e-15);
    // High-pass: silent at DC, gain K at Nyquist.
    const EqObjCoefs hp = Design(2, fs, 300, 0, 0, 2.0f);
    EXPECT_NEAR(hp.b0 + hp.b1 + hp.b2, 0.0, 1e-12);
    EXPECT_NEAR((hp.b0 - hp.b1 + hp.b2) / (1 - hp.a1 + hp.a2), 2.0, 1e-12);

    // Unity (b0 = K) at and beyond Nyquist, and for the high-pass at or below 0 Hz.
    struct Unity
    {
        int type;
        float f;
    };
    const Unity unity[] = {{0, 24000}, {1, 30000}, {2, 24000}, {2, 0}, {2, -5}};
    for (const Unity& u : unity)
    {
        const EqObjCoefs c = Design(u.type, fs, u.f, 0, 0, 3.0f);
        EXPECT_EQ(c.b0, 3.0) << u.type << " " << u.f;
        EXPECT_EQ(c.b1, 0.0);
        EXPECT_EQ(c.b2, 0.0);
        EXPECT_EQ(c.a1, 0.0);
        EXPECT_EQ(c.a2, 0.0);
    }

    // Notch: a zero at its frequency, unity far from it. Band-pass: unit
    // magnitude at its frequency, silent at DC and Nyquist.
    const EqObjCoefs notch = Design(4, fs, 1500, 1.0f, 0);
    EXPECT_LT(DirectDb(notch, 1500, fs), -100.0);
    EXPECT_NEAR(DirectDb(notch, 10, fs), 0.0, 1e-3);
    const EqObjCoefs bp = Design(5, fs, 1500, 1.0f, 0);
    EXPECT_NEAR(DirectDb(bp, 1500, fs), 0.0, 1e-9);
    EXPECT_NEAR(bp.b0 + bp.b1 + bp.b2, 0.0, 1e-15);
    EXPECT_NEAR(bp.b0 - bp.b1 + bp.b2, 0.0, 1e-15);
}

TEST(EqObjDesign, UnknownTypesAreUnity)
{
    for (int type : {12, 13, 99, -1})
    {
        // K is 2 here and b0 must still be 1: an unknown type ignores the gain factor, unlike the
        // pass filters at Nyquist, which return K.
        const EqObjCoefs c = Design(type, 48000, 1000, 1, 12, 2.0f);
        EXPECT_EQ(c.b0, 1.0) << type;
        EXPECT_EQ(c.b1, 0.0);
        EXPECT_EQ(c.b2, 0.0);
        EXPECT_EQ(c.a1, 0.0);
        EXPECT_EQ(c.a2, 0.0);
    }
}

TEST(EqObjDesign, DegenerateFilterSettingsStayFinite)
{
    struct Case
    {
        float fs, f, q, gainDb;
    };
    const Case cases[] = {{0, 1000, 1, 6},   {48000, 0, 1, 6},   {48000, -100, 1, 6}, {48000, 1e6f, 1, 6},
                          {48000, 1000, 0, 6}, {48000, 1000, -1, 6}, {48000, 1000, 1, 60}, {48000, 1000, 1, -60},
                          {-48000, 1000, 1, 6}, {0, -10, 0, 0}};
    for (const Case& c : cases)
    {
        for (int type = 0; type <= 11; ++type)
        {
            if (type == 5 && c.q <= 0)
                continue; // the band-pass takes its bandwidth unbounded
            const EqObjCoefs co = Design(type, c.fs, c.f, c.q, c.gainDb);
            const double v[5] = {co.b0, co.b1, co.b2, co.a1, co.a2};
            for (double x : v)
                ASSERT_TRUE(std::isfinite(x)) << "type " << type << " fs " << c.fs << " f " << c.f << " q " << c.q;
            // Poles inside (or on) the unit circle.
            ASSERT_LE(std::fabs(co.a2), 1.0 + 1e-12) << "type " << type << " fs " << c.fs << " f " << c.f;
        }
    }
}

TEST(EqObjFreqGrid, LogarithmicGridStopsOneStepShort)
{
    std::vector<std::complex<float>> g(96);
    EqObjFreqGrid(g.data(), 48000, 20, 20000, g.size());
    auto freqOf = [](std::complex<float> z) { return -std::arg(std::complex<double>(z)) * 48000.0 / (2.0 * kPi); };
    EXPECT_NEAR(freqOf(g.front()), 20.0, 1e-3);
    // 20 * 1000^(95/96) = 20000 / 1.0746, about 18611: the logarithmic range is divided by n and
    // not by n - 1, so the upper edge itself is not a point.
    EXPECT_NEAR(freqOf(g.back()), 18611.0, 1.0);
    const double r = std::pow(1000.0, 1.0 / 96.0);
    for (size_t i = 0; i < g.size(); ++i)
    {
        ASSERT_NEAR(std::abs(g[i]), 1.0, 1e-6) << i;
        ASSERT_LT(g[i].imag(), 0.0f) << "e^(-jw) below Nyquist";
        if (i > 0)
        {
            ASSERT_NEAR(freqOf(g[i]) / freqOf(g[i - 1]), r, 1e-5) << i;
        }
    }

    // Nothing is written for n = 0; unusable ranges give DC phasors.
    std::complex<float> z[2] = {{5, 5}, {5, 5}};
    EqObjFreqGrid(z, 48000, 20, 20000, 0);
    EXPECT_EQ(z[0], std::complex<float>(5, 5));
    // A sample rate of 0 would divide by zero, and a lower edge of 0 has no logarithm; both must
    // yield 1 + 0j, the phasor of DC, and not NaN.
    EqObjFreqGrid(z, 0, 20, 20000, 2);
    EXPECT_EQ(z[1], std::complex<float>(1, 0));
    EqObjFreqGrid(z, 48000, 0, 20000, 2);
    EXPECT_EQ(z[1], std::complex<float>(1, 0));
}

TEST(EqObjMagnitude, MultipliesIntoTheValues)
{
    std::vector<std::complex<float>> g(32);
    EqObjFreqGrid(g.data(), 48000, 30, 22000, g.size());
    const EqObjCoefs a = Design(6, 48000, 500, 0, 6);
    const EqObjCoefs b = Design(7, 48000, 5000, 0, -4, 0.5f);
    std::vector<float> va(g.size(), 1.0f), vb(g.size(), 1.0f), cascade(g.size(), 2.0f);
    EqObjMagnitude(&a, g.data(), va.data(), g.size());
    EqObjMagnitude(&b, g.data(), vb.data(), g.size());
    EqObjMagnitude(&a, g.data(), cascade.data(), g.size());
    EqObjMagnitude(&b, g.data(), cascade.data(), g.size());
    for (size_t i = 0; i < g.size(); ++i)
        ASSERT_NEAR(cascade[i], 2.0f * va[i] * vb[i], 1e-5f * cascade[i]) << i;
    // The numerator gain enters squared.
    EXPECT_NEAR(vb.back(), 0.25 * std::pow(10.0, -4.0 / 10.0), 1e-3);
}
