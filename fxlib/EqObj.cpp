/*
 * Turns a filter description into normalised biquad coefficients and evaluates their power
 * response. EqObjDesign picks one of three design families by type: pole-radius low- and
 * high-pass, allpass-style peak, notch and band-pass, and shelves that share one routine. For a
 * response curve, EqObjFreqGrid fills the phasors once, then EqObjMagnitude multiplies each
 * filter's response into the same array. Nothing is kept between calls.
 */
#include "fxlib/EqObj.h"

#include "fxlib/XYTable.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr double kPi = 3.14159265358979323846;
constexpr double kLn2 = 0.69314718055994530942;
constexpr double kSqrt2 = 1.4142135623730950488;
// The limits hold the shelf corner strictly between 0 and pi. At either end DesignShelf's m would
// be -1 or 1 and both poles would land on the unit circle.
constexpr double kShelfMinW = 1e-4;
constexpr double kShelfMaxW = 3.141278494324434;
constexpr float kShelfQ = 0.70710677f;

// Division that never traps or yields infinities: a zero divisor gives +-1e10
// with the sign of the dividend.
double GDiv(double a, double b)
{
    if (b == 0.0)
        return a >= 0.0 ? 1e10 : -1e10;
    return a / b;
}

double GTan(double x)
{
    return GDiv(std::sin(x), std::cos(x));
}

// A flat response of gain b0, which need not be 1: the low- and high-pass hand in their overall
// gain.
void SetUnity(EqObjCoefs* out, double b0)
{
    out->b0 = b0;
    out->b1 = 0.0;
    out->b2 = 0.0;
    out->a1 = 0.0;
    out->a2 = 0.0;
}

// Radius of the pole pair of the two-pole low- and high-pass at frequency h.
double PoleRadius(double h, double fs)
{
    const double w = GDiv(2.0 * kPi * h, fs);
    const double d = 2.0 * std::cos(w) - 4.0;
    // The smaller root of r^2 + d r + 1 = 0. The two roots multiply to 1, so this one does not
    // exceed 1: w = pi/2 gives d = -4 and r = 0.268, while w = 0 gives exactly 1. The max keeps
    // rounding near w = 0 from producing the root of a negative number.
    return (-d - std::sqrt(std::max(0.0, d * d - 4.0))) / 2.0;
}

// p := 1 / max(Q, 0.5), in single precision.
float ShelfP(float q)
{
    // A floor of 0.5 limits p to 2, which keeps t * t + 1 - p * t in DesignShelf from going
    // negative, since at p = 2 it is (1 - t)^2.
    const float qq = std::max(q, 0.5f);
    return 2.0f * (1.0f / (2.0f * qq));
}

// The shelving biquad, with separate Q for its poles and its zeros. Gain A
// (gainDb) below the corner for a low shelf, above it for a high shelf, unity on
// the other side and half the dB gain at the corner.
void DesignShelf(EqObjCoefs* out, double fs, double f, float gainDb, float qPoles, float qZeros,
                 double k, bool high)
{
    double w;
    if (fs == 0.0)
        w = f >= 0.0 ? kShelfMaxW : kShelfMinW;
    else
        w = std::min(std::max(2.0 * kPi * f / fs, kShelfMinW), kShelfMaxW);

    const double a = std::pow(10.0, static_cast<double>(gainDb / 20.0f));
    // Zero when the corner is a quarter of the sample rate, negative below that and positive
    // above. It warps a prototype designed at that quarter to the wanted corner.
    const double m = GTan((w - kPi / 2.0) / 2.0);

    const double aa = a * a - a;
    // The quotient reduces to 1 / a, so t is a^(-1/4) and s below is a^(1/4). At 12 dB, a is 3.98,
    // t about 0.708 and s about 1.413. At a = 1 the quotient would be 0 / 0, hence the fixed value
    // of 1.
    const double t = std::fabs(aa) <= 1e-6 ? 1.0 : std::pow(GDiv(a - 1.0, aa), 0.25);
    const double s = a < 0.0 ? 0.0 : std::sqrt(a) * t;

    // The sign decides which side of the corner gets the gain: with 2 the response is 1 at DC and
    // a at half the sample rate, with -2 the other way round.
    const double v = high ? 2.0 : -2.0;
    const double pp = ShelfP(qPoles);
    const double pz = ShelfP(qZeros);

    const double pPlus = t * t + 1.0 + pp * t;
    const double pMinus = t * t + 1.0 - pp * t;
    const double wTerm = (1.0 - t * t) * v;
    const double zPlus = s * s + 1.0 + pz * s;
    const double zMinus = s * s + 1.0 - pz * s;
    const double vTerm = (1.0 - s * s) * v;

    const double m2 = m * m;
    const double a0 = pPlus + wTerm * m + pMinus * m2;
    const double a1 = 2.0 * m * (pPlus + pMinus) + (1.0 + m2) * wTerm;
    const double a2 = pPlus * m2 + wTerm * m + pMinus;
    const double b0 = zPlus + vTerm * m + zMinus * m2;
    const double b1 = 2.0 * m * (zPlus + zMinus) + (1.0 + m2) * vTerm;
    const double b2 = zPlus * m2 + vTerm * m + zMinus;

    const double inv = a0 == 0.0 ? 1e10 : 1.0 / a0;
    // The overall gain k scales the numerator only, so it changes the level and leaves the poles
    // alone.
    out->b0 = b0 * inv * k;
    out->b1 = b1 * inv * k;
    out->b2 = b2 * inv * k;
    out->a1 = a1 * inv;
    out->a2 = a2 * inv;
}

// Corner shift of the slope-compensated shelves, by Q.
const XYPoint kSlopeCornerPoints[] = {
    {0.70710677f, 0.53f},
    {1.0f, 0.66f},
    {1.2f, 0.74f},
    {1.4142135f, 0.80f},
};
const XYTable kSlopeCornerTable = {kSlopeCornerPoints, 4};

void DesignCompensatedShelf(EqObjCoefs* out, const EqObjSpec* spec, bool high)
{
    const double qLo = kSqrt2 / 2.0;
    // o runs from 0 at Q 0.7071 to 1 at Q 1.4142 and blends the two sets of slopes below; a Q
    // outside that span is clamped to it.
    const double q = std::min(std::max(static_cast<double>(spec->q), qLo), kSqrt2);
    const double o = (q - qLo) / qLo;
    const double mag = std::fabs(static_cast<double>(spec->gainDb));
    // Larger gains pull the two Qs further apart. At 12 dB and q = 0.7071, q1 is about 0.569 and
    // q2 about 1.102.
    const double q1 = q + mag * (-0.027222 * o - 0.0115 * (1.0 - o));
    const double q2 = q + mag * (0.063333 * o + 0.032944 * (1.0 - o));
    const double u = XYTableLookup(&kSlopeCornerTable, static_cast<float>(q));
    // The corner moves in opposite directions for the two kinds: with u = 0.53 and 1000 Hz, the
    // high shelf is designed at 530 Hz and the low shelf at about 1887 Hz.
    const double f = high ? spec->freq * u : GDiv(spec->freq, u);

    const bool boost = spec->gainDb >= 0.0f;
    // Swapping the Qs for a cut makes it the exact inverse of the equal boost, apart from the
    // overall gain.
    const float qPoles = static_cast<float>(boost ? q1 : q2);
    const float qZeros = static_cast<float>(boost ? q2 : q1);
    DesignShelf(out, spec->sampleRate, f, spec->gainDb, qPoles, qZeros, spec->gain, high);
}

// Types 0 to 2: two-pole low- and high-pass.
void DesignPass(EqObjCoefs* out, int type, const EqObjSpec* spec)
{
    const double fs = spec->sampleRate;
    const double k = spec->gain;
    double fc = spec->freq;
    if (fc < 0.0)
        fc = 0.0;
    if (fc > fs / 2.0)
        fc = fs / 2.0;

    if (type == kEqObjHighPass && (spec->freq < 0.0f || fc == 0.0))
    {
        SetUnity(out, k);
        return;
    }
    // A sample rate of 0 clamps fc to 0, which equals fs / 2, so a low-pass leaves here before
    // anything is divided by the rate.
    if (fc == fs / 2.0)
    {
        SetUnity(out, k);
        return;
    }

    const double h = fc / 1.4142135623731;
    const double c = std::cos(GDiv(2.0 * kPi * h, fs));
    const double r = PoleRadius(h, fs);
    out->a1 = -2.0 * r * c;
    out->a2 = r * r;
    switch (type)
    {
    case kEqObjLowPass1:
        // 1 - 2rc + r^2 is the denominator at z = 1, so the gain at DC is k. The divisor is the
        // sum of the numerator's taps: 2 for 1, 1 and 4 for 1, 2, 1.
        out->b0 = (1.0 - 2.0 * r * c + r * r) * k / 2.0;
        out->b1 = out->b0;
        out->b2 = 0.0;
        break;
    case kEqObjLowPass2:
        out->b0 = (1.0 - 2.0 * r * c + r * r) * k / 4.0;
        out->b2 = out->b0;
        out->b1 = 2.0 * out->b0;
        break;
    default: // high-pass
        // Here the denominator is taken at z = -1, which makes the gain k at half the sample rate,
        // and the taps 1, -2, 1 cancel at DC.
        out->b0 = (1.0 + 2.0 * r * c + r * r) * k / 4.0;
        out->b2 = out->b0;
        out->b1 = -2.0 * out->b0;
        break;
    }
}

// Types 3 to 5: peak, notch and band-pass in allpass form.
void DesignBand(EqObjCoefs* out, int type, const EqObjSpec* spec)
{
    const double fs = spec->sampleRate;
    const double k = spec->gain;
    if (!(fs > 0.0))
    {
        // No usable sample rate: the angular frequency would be meaningless.
        SetUnity(out, 1.0);
        return;
    }
    double fc = spec->freq;
    if (fc < 0.0)
        fc = 0.0;
    if (fc > fs / 2.0)
        fc = fs / 2.0;
    const double w = GDiv(2.0 * kPi * fc, fs);
    const double cw = std::cos(w);

    double kk;
    if (type == kEqObjPeak)
    {
        const double g = std::pow(10.0, spec->gainDb / 20.0);
        // Limits the bandwidth so that the upper edge, w * 2^(bw / 2), does not pass pi.
        double bw = std::min(static_cast<double>(spec->q), 2.0 * std::log2(GDiv(kPi, w)));
        bw = std::max(bw, 0.0); // a negative bandwidth would put the poles outside the unit circle
        const double o = GDiv(bw * w * kLn2, 2.0 * std::sin(w));
        // Dividing by the root of g makes a cut mirror the boost of the same size. The response is
        // g * k at the centre and k at DC.
        const double u = GDiv(std::sinh(o) * std::sin(w), std::sqrt(g));
        kk = GDiv(1.0 - u, 1.0 + u);
        // Written as a negated comparison so that a NaN kk, which a centre frequency of 0 can
        // produce, also ends in the flat response.
        if (cw >= 1.0 || !(kk > -1.0))
        {
            SetUnity(out, 1.0);
            return;
        }
        out->b0 = ((1.0 - kk) * g + 1.0 + kk) * k / 2.0;
        out->b1 = -(1.0 + kk) * cw * k;
        out->b2 = ((1.0 + kk) - (1.0 - kk) * g) * k / 2.0;
    }
    else
    {
        double q = spec->q;
        // A width of 0 would make m 0 and kk 1, putting the notch's poles on the unit circle.
        if (type == kEqObjNotch)
            q = std::max(q, static_cast<double>(0.00083333335f));
        // The band edges are w / b and w * b, with the upper one held at pi or below. For q = 1
        // and w = 0.5 they are about 0.354 and 0.707, so m is about 0.179 and kk about 0.697.
        const double b = std::min(std::pow(2.0, q / 2.0), GDiv(kPi, w));
        const double h = GDiv(w, b);
        const double m = GTan((b * w - h) / 2.0);
        kk = GDiv(1.0 - m, 1.0 + m);
        if (cw >= 1.0 || !(kk > -1.0))
        {
            SetUnity(out, 1.0);
            return;
        }
        if (type == kEqObjNotch)
        {
            out->b0 = (1.0 + kk) * k / 2.0;
            out->b1 = -(1.0 + kk) * cw * k;
            out->b2 = out->b0;
        }
        else
        {
            out->b0 = (kk - 1.0) * k / 2.0;
            out->b1 = 0.0;
            out->b2 = -out->b0;
        }
    }
    // All three types share these poles: kk sets their radius and so the width, and cw sets the
    // centre.
    out->a1 = -(1.0 + kk) * cw;
    out->a2 = kk;
}
} // namespace

EqObjCoefs* EqObjDesign(EqObjCoefs* out, int type, const EqObjSpec* spec)
{
    switch (type)
    {
    case kEqObjLowPass1:
    case kEqObjLowPass2:
    case kEqObjHighPass:
        DesignPass(out, type, spec);
        break;
    case kEqObjPeak:
    case kEqObjNotch:
    case kEqObjBandPass:
        DesignBand(out, type, spec);
        break;
    case kEqObjLowShelf:
    case kEqObjHighShelf:
        DesignShelf(out, spec->sampleRate, spec->freq, spec->gainDb, kShelfQ, kShelfQ, spec->gain,
                    type == kEqObjHighShelf);
        break;
    case kEqObjLowShelfComp:
    case kEqObjHighShelfComp:
        DesignCompensatedShelf(out, spec, type == kEqObjHighShelfComp);
        break;
    case kEqObjLowShelfQ:
    case kEqObjHighShelfQ:
        DesignShelf(out, spec->sampleRate, spec->freq, spec->gainDb, spec->q, spec->q, spec->gain,
                    type == kEqObjHighShelfQ);
        break;
    default:
        SetUnity(out, 1.0);
        break;
    }
    return out;
}

void EqObjFreqGrid(std::complex<float>* grid, float sampleRate, float fStart, float fEnd, uint64_t n)
{
    if (n == 0)
        return;
    // The negated tests also reject NaN, which would otherwise spread through the whole grid.
    if (!(sampleRate > 0.0f) || !(fStart > 0.0f) || !(fEnd > 0.0f))
    {
        // No meaningful grid: every point at DC.
        for (uint64_t i = 0; i < n; ++i)
            grid[i] = std::complex<float>(1.0f, 0.0f);
        return;
    }
    // From 100 to 1600 Hz with n = 4 the ratio is 2, giving 100, 200, 400 and 800 Hz.
    const float r = static_cast<float>(std::pow(static_cast<double>(fEnd) / fStart, 1.0 / static_cast<double>(n)));
    float w = static_cast<float>(2.0 * kPi * fStart / sampleRate);
    for (uint64_t i = 0; i < n; ++i)
    {
        // The sine is negated because the grid holds z^-1, the form EqObjMagnitude expects.
        grid[i] = std::complex<float>(static_cast<float>(std::cos(w)), static_cast<float>(-std::sin(w)));
        w *= r;
    }
}

void EqObjMagnitude(const EqObjCoefs* coefs, const std::complex<float>* grid, float* values, uint64_t n)
{
    const double b0 = coefs->b0, b1 = coefs->b1, b2 = coefs->b2;
    const double a1 = coefs->a1, a2 = coefs->a2;
    for (uint64_t i = 0; i < n; ++i)
    {
        const double c = grid[i].real();
        const double s = grid[i].imag();
        const double c2 = c * c - s * s; // z^-2
        const double s2 = 2.0 * c * s;
        const double nr = b0 + b1 * c + b2 * c2;
        const double ni = b1 * s + b2 * s2;
        const double dr = 1.0 + a1 * c + a2 * c2;
        const double di = a1 * s + a2 * s2;
        // Numerator and denominator are both squared magnitudes, so no root is taken. A pole
        // exactly on a grid point gives a factor of 1e10 instead of a division by zero.
        const double mag2 = GDiv(nr * nr + ni * ni, dr * dr + di * di);
        values[i] = static_cast<float>(static_cast<double>(values[i]) * mag2);
    }
}
