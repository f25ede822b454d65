/*
 * Turns decay, size, band scales and corner frequencies into the damping filters of a late reverb:
 * a low shelf and a high shelf that also carries the mid-band gain. A per-algorithm table maps
 * decay to gain, DampGainDb turns gains into decibels for each band, and DesignDamping combines
 * the bands into two shelf specs. UpdateDamping designs target coefficients from these and either
 * jumps to them or sets up per-sample steps. GetResponse computes a curve from the scales alone
 * and leaves the running filter state untouched.
 */
#include "reverb/BrLateClassFx.h"

#include <cmath>

#include "reverb/BrSlotDefaults.h"

namespace
{
void ZeroCoefs(EqObjCoefs* c)
{
    c->b0 = c->b1 = c->b2 = c->a1 = c->a2 = 0.0;
}

void SetSteps(double* step, const EqObjCoefs& target, const EqObjCoefs& current, double inv)
{
    step[0] = (target.b0 - current.b0) * inv;
    step[1] = (target.b1 - current.b1) * inv;
    step[2] = (target.b2 - current.b2) * inv;
    step[3] = (target.a1 - current.a1) * inv;
    step[4] = (target.a2 - current.a2) * inv;
}
} // namespace

// Each pair is a decay at time scale 1 and its gain. Both columns must keep rising, so that the
// inverse lookup finds one decay for a gain.
const XYPoint HallDecayTable[kHallDecayTableCount] = {
    {1.08f, 0.0f},  {1.29f, 0.1f}, {1.67f, 0.2f},  {2.19f, 0.3f},  {2.48f, 0.4f},  {3.13f, 0.5f},
    {4.29f, 0.6f},  {5.91f, 0.7f}, {7.0f, 0.8f},   {13.0f, 0.85f}, {21.0f, 0.9f},  {25.0f, 0.92f},
    {33.0f, 0.94f}, {49.0f, 0.96f}, {60.0f, 0.97f}, {82.0f, 0.98f}, {180.0f, 0.99f},
};

const XYPoint PlateDecayTable[kPlateDecayTableCount] = {
    {1.07f, 0.0f}, {1.57f, 0.2f}, {2.11f, 0.3f},  {2.79f, 0.4f},  {3.6f, 0.5f},   {4.75f, 0.6f},
    {6.52f, 0.7f}, {9.0f, 0.8f},  {11.0f, 0.85f}, {17.0f, 0.9f},  {22.0f, 0.92f}, {34.0f, 0.952f},
};

BrLateParams::BrLateParams()
{
    BrSlotDefaults(&decay);
    BrSlotDefaults(&size);
    BrSlotDefaults(&loFreq);
    BrSlotDefaults(&loScale);
    BrSlotDefaults(&midScale);
    BrSlotDefaults(&hiFreq);
    BrSlotDefaults(&hiScale);
    BrSlotDefaults(&diffusion);
}

// The table is kept by pointer, not copied, so pairs must outlive the object.
BrLateClassFx::BrLateClassFx(float sampleRate, const char* name, int maxValues, const XYPoint* pairs, int count)
    : InterpTabFx(sampleRate, name, maxValues), BrLateParams()
{
    decayTable.points = pairs;
    decayTable.count = count;
    // The algorithm's constructor ends with a Reset, which clears the state;
    // start from defined values all the same.
    for (int h = 0; h < 2; ++h)
    {
        lowState[h][0] = lowState[h][1] = 0.0;
        highState[h][0] = highState[h][1] = 0.0;
    }
    ZeroCoefs(&lowCoefs);
    ZeroCoefs(&lowTarget);
    ZeroCoefs(&highCoefs);
    ZeroCoefs(&highTarget);
    for (int i = 0; i < 5; ++i)
        lowStep[i] = highStep[i] = 0.0;
    constructing = true;
}

BrLateClassFx::~BrLateClassFx() = default;

// Zero steps hold the coefficients still for code that goes on adding them.
void BrLateClassFx::EndInterp()
{
    InterpTabFx::EndInterp();
    for (int i = 0; i < 5; ++i)
        lowStep[i] = highStep[i] = 0.0;
}

// With the hall table and a time scale of 2, a decay of 14 is looked up as 7 and gives 0.8. The
// lower clamp matters because the table starts at gain 0, which would break the division and
// logarithm in DampGainDb.
float BrLateClassFx::DecayToGain(float decay, float timeScale) const
{
    const float g = XYTableLookup(&decayTable, decay / timeScale);
    if (static_cast<double>(g) < 0.01)
        return 0.01f;
    if (static_cast<double>(g) > 0.99)
        return 0.99f;
    return g;
}

float BrLateClassFx::GainToDecay(float gain, float timeScale) const
{
    return XYTableLookupInverse(&decayTable, gain) * timeScale;
}

// Gain of a band relative to the unscaled decay: gains of 0.3 against 0.6 give about -6 dB. The
// cap of 60 applies to the scaled decay only, not to the reference g0.
float BrLateClassFx::DampGainDb(float bandScale, float decay, float timeScale) const
{
    const float g0 = DecayToGain(decay, timeScale);
    float d = decay * bandScale;
    if (d > 60.0f)
        d = 60.0f;
    const float g1 = DecayToGain(d, timeScale);
    const float ratio = g1 / g0;
    return static_cast<float>(20.0 * std::log10(static_cast<double>(ratio)));
}

// Both shelves are relative to the mid band, whose gain sits in the high filter alone so that it
// is applied once. With b = -2, c = -6 and h = -12 dB, the shelves get +4 and -6 dB and the gain
// is about 0.5, so the cascade lands on all three values.
void BrLateClassFx::DesignDamping(const LateDampSpec* spec, EqObjSpec* low, EqObjSpec* high) const
{
    const float t = SizeToTimeScale(spec->size);
    const float b = DampGainDb(spec->loScale, spec->decay, t);
    const float c = DampGainDb(spec->midScale, spec->decay, t);
    const float h = DampGainDb(spec->hiScale, spec->decay, t);

    low->sampleRate = sampleRate;
    low->freq = spec->loFreq;
    low->q = 0.0f;
    low->gainDb = b - c;
    low->gain = 1.0f;

    high->sampleRate = sampleRate;
    high->freq = spec->hiFreq;
    high->q = 0.0f;
    high->gainDb = h - c;
    high->gain = static_cast<float>(std::pow(10.0, static_cast<double>(c) / 20.0));
}

void BrLateClassFx::GetResponse(const LateDampSpec* spec, float* values, const std::complex<float>* grid,
                                int count) const
{
    // The scales must be above zero for the logarithms. Decay and size play no part here: midScale
    // 0.5 and loScale 1 give a low shelf of about +6 dB over a gain of 0.5.
    const float m = static_cast<float>(20.0 * std::log10(static_cast<double>(spec->midScale)));
    const float l = static_cast<float>(20.0 * std::log10(static_cast<double>(spec->loScale))) - m;
    const float h = static_cast<float>(20.0 * std::log10(static_cast<double>(spec->hiScale))) - m;

    const EqObjSpec lowSpec = {sampleRate, spec->loFreq, 0.0f, l, 1.0f};
    const EqObjSpec highSpec = {sampleRate, spec->hiFreq, 0.0f, h,
                                static_cast<float>(std::pow(10.0, static_cast<double>(m) / 20.0))};
    EqObjCoefs lowSet;
    EqObjCoefs highSet;
    EqObjDesign(&lowSet, kEqObjLowShelf, &lowSpec);
    EqObjDesign(&highSet, kEqObjHighShelf, &highSpec);

    if (count <= 0)
        return;
    // Both filters work on the same buffer, so it starts at one; the square root below turns the
    // combined power into magnitude.
    for (int i = 0; i < count; ++i)
        values[i] = 1.0f;
    EqObjMagnitude(&lowSet, grid, values, static_cast<uint64_t>(count));
    EqObjMagnitude(&highSet, grid, values, static_cast<uint64_t>(count));
    for (int i = 0; i < count; ++i)
        values[i] = static_cast<float>(std::sqrt(static_cast<double>(values[i])));
}

void BrLateClassFx::UpdateDamping()
{
    const LateDampSpec spec = {loFreq.value, loScale.value, midScale.value, hiFreq.value,
                               hiScale.value, decay.value,  size.value};
    EqObjSpec low;
    EqObjSpec high;
    DesignDamping(&spec, &low, &high);
    EqObjDesign(&lowTarget, kEqObjLowShelf, &low);
    EqObjDesign(&highTarget, kEqObjHighShelf, &high);

    // The steps start from the current coefficients, not the previous target, so a change in the
    // middle of a ramp continues without a jump. Going from 0.5 to 1.0 with inv 0.01 gives a step
    // of 0.005.
    if (active && interpEnabled)
    {
        StartSegment();
        const double inv = static_cast<double>(invInterpLen);
        SetSteps(lowStep, lowTarget, lowCoefs, inv);
        SetSteps(highStep, highTarget, highCoefs, inv);
    }
    else
    {
        lowCoefs = lowTarget;
        highCoefs = highTarget;
        for (int i = 0; i < 5; ++i)
            lowStep[i] = highStep[i] = 0.0;
    }
}

// The slot is ignored because UpdateDamping rereads every parameter. The cast is unchecked, so
// owner must be a BrLateClassFx.
void BrLateClassFxUpdateDamping(FxParam* /*p*/, Fx* owner)
{
    static_cast<BrLateClassFx*>(owner)->UpdateDamping();
}
