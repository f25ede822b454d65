/*
 * Runs a biquad filter over several channels and moves it from one setting to the next without a
 * jump in the output. EqObjInterpSet designs the new coefficients and either puts them in force or
 * arms interpCount for a ramp or a crossfade. EqObjInterpProcess then spends that count in the
 * matching kernel, and EndChange makes the new setting the one in force when the count reaches 0.
 * Requests that come too late to join a change wait in the pending fields until a later process
 * call or a reset takes them.
 */
#include "fxlib/EqObjInterp.h"

#include "fxlib/Fx.h"
#include "fxlib/OvLog.h"

#include <cmath>
#include <cstring>

namespace
{
// Sized for the maximum channel count, not for channels, so whole-array clears and copies stay
// valid whatever channels holds.
constexpr size_t kStateBytes = sizeof(double) * 2 * kEqObjInterpMaxChannels;

inline uint64_t Min(uint64_t a, uint64_t b) { return a < b ? a : b; }

// Clamps to 0..8, which keeps the kernels inside the 16 doubles of each state array.
inline int Channels(const EqObjInterp* eq)
{
    const int c = eq->channels;
    return c < 0 ? 0 : (c > kEqObjInterpMaxChannels ? kEqObjInterpMaxChannels : c);
}

// A change is half done once its first sample has been filtered.
inline bool HalfDone(const EqObjInterp* eq)
{
    // With interpLen 100, a count of 100 is a change that is armed but unheard and may still be
    // replaced; a count of 60 is half done.
    return eq->interpCount != 0 && eq->interpCount != eq->interpLen;
}

// The type a new filter setting is designed for.
inline int CurrentType(const EqObjInterp* eq)
{
    return eq->interpCount != 0 ? eq->newType : eq->type;
}

inline void UpdateBypassInForce(EqObjInterp* eq)
{
    if (eq->flags & kEqObjInterpBypassRequested)
        eq->flags |= kEqObjInterpBypassInForce;
    else
        eq->flags &= ~kEqObjInterpBypassInForce;
}

// Small changes ramp the coefficients; large ones crossfade two filters.
bool IsLargeChange(const EqObjInterp* eq, const EqObjSpec* spec, int type)
{
    if (type != eq->type)
        return true;
    if (eq->flags & kEqObjInterpBypassRequested)
        return true;
    // A frequency of 0, as in a newly allocated object, cannot form a ratio. It counts as a small
    // change before Q and gain are looked at.
    const float f0 = std::fabs(eq->spec.freq);
    const float f1 = std::fabs(spec->freq);
    if (f0 == 0.0f || f1 == 0.0f)
        return false;
    // Larger over smaller, so the direction does not matter: 1000 to 2000 gives exactly 2 and
    // still ramps, 1000 to 2100 gives 2.1 and crossfades.
    const float ratio = f0 > f1 ? f0 / f1 : f1 / f0;
    if (ratio > 2.0f)
        return true;
    if (std::fabs(spec->q - eq->spec.q) > 0.5f)
        return true;
    if (std::fabs(spec->gainDb - eq->spec.gainDb) > 12.0f)
        return true;
    return false;
}

// Puts the change being made in force.
void EndChange(EqObjInterp* eq)
{
    if (eq->flags & kEqObjInterpCrossfade)
    {
        // The new filter has built up its own memory during the crossfade, so coefficients and
        // memory must move together.
        eq->coefs = eq->newCoefs;
        std::memcpy(eq->state, eq->newState, kStateBytes);
    }
    else
    {
        // Summed increments carry rounding error, so the ramp is put exactly on its goal. The
        // memory stays, because a single filter ran throughout.
        eq->coefs = eq->finalCoefs;
    }
    eq->flags &= ~kEqObjInterpCrossfade;
    eq->type = eq->newType;
    eq->spec = eq->newSpec;
    UpdateBypassInForce(eq);
}

// Must run with no change half done. Each request is set up on top of newSpec and the type left by
// the one before. As no sample is filtered in between, the last set-up covers them all and starts
// from the coefficients in force.
void TakePending(EqObjInterp* eq, bool interpolate)
{
    if (eq->pendingSpecSet)
    {
        eq->pendingSpecSet = 0;
        const EqObjSpec spec = eq->pendingSpec;
        EqObjInterpSet(eq, &spec, CurrentType(eq), interpolate);
    }
    if (eq->pendingTypeSet)
    {
        eq->pendingTypeSet = 0;
        const EqObjSpec spec = eq->newSpec;
        EqObjInterpSet(eq, &spec, eq->pendingType, interpolate);
    }
    if (eq->pendingBypassSet)
    {
        eq->pendingBypassSet = 0;
        // The flag has to change before the call below, which reads it to choose between unity and
        // a designed filter.
        if (eq->pendingBypass)
            eq->flags |= kEqObjInterpBypassRequested;
        else
            eq->flags &= ~kEqObjInterpBypassRequested;
        const EqObjSpec spec = eq->newSpec;
        EqObjInterpSet(eq, &spec, CurrentType(eq), interpolate);
    }
}

// Direct form II, one sample.
inline double Step(const EqObjCoefs& c, double* s, double x)
{
    // s[0] and s[1] hold w from one and two samples ago. Shifting s[1] before storing the new w
    // keeps that order.
    const double w = x - c.a1 * s[0] - c.a2 * s[1];
    const double y = c.b0 * w + c.b1 * s[0] + c.b2 * s[1];
    s[1] = s[0];
    s[0] = w;
    return y;
}

void SteadyKernel(EqObjInterp* eq, float** in, float** out, uint64_t offset, uint64_t n)
{
    const EqObjCoefs c = eq->coefs;
    const int channels = Channels(eq);
    for (int ch = 0; ch < channels; ++ch)
    {
        const float* x = in[ch] + offset;
        float* y = out[ch] + offset;
        double s[2] = {eq->state[2 * ch], eq->state[2 * ch + 1]};
        for (uint64_t i = 0; i < n; ++i)
            y[i] = static_cast<float>(Step(c, s, x[i]));
        eq->state[2 * ch] = s[0];
        eq->state[2 * ch + 1] = s[1];
    }
}

void RampKernel(EqObjInterp* eq, float** in, float** out, uint64_t offset, uint64_t n)
{
    // During a ramp newCoefs holds the step per sample, not a usable filter.
    const EqObjCoefs inc = eq->newCoefs;
    const int channels = Channels(eq);
    EqObjCoefs reached = eq->coefs;
    for (int ch = 0; ch < channels; ++ch)
    {
        const float* x = in[ch] + offset;
        float* y = out[ch] + offset;
        // Each channel starts from the same coefficients and walks the same ramp, so coefs is
        // written back only after the channel loop.
        EqObjCoefs c = eq->coefs;
        double s[2] = {eq->state[2 * ch], eq->state[2 * ch + 1]};
        for (uint64_t i = 0; i < n; ++i)
        {
            // Stepping comes before filtering, so the last sample lands on the goal: b0 from 1 to
            // 2 over 4 samples uses 1.25, 1.5, 1.75 and 2.
            c.b0 += inc.b0;
            c.b1 += inc.b1;
            c.b2 += inc.b2;
            c.a1 += inc.a1;
            c.a2 += inc.a2;
            y[i] = static_cast<float>(Step(c, s, x[i]));
        }
        eq->state[2 * ch] = s[0];
        eq->state[2 * ch + 1] = s[1];
        reached = c;
    }
    eq->coefs = reached;
}

void CrossfadeKernel(EqObjInterp* eq, float** in, float** out, uint64_t offset, uint64_t n)
{
    const EqObjCoefs co = eq->coefs;
    const EqObjCoefs cn = eq->newCoefs;
    const float step = eq->xfadeStep;
    const int channels = Channels(eq);
    float reached = eq->xfadeGain;
    for (int ch = 0; ch < channels; ++ch)
    {
        const float* x = in[ch] + offset;
        float* y = out[ch] + offset;
        double so[2] = {eq->state[2 * ch], eq->state[2 * ch + 1]};
        double sn[2] = {eq->newState[2 * ch], eq->newState[2 * ch + 1]};
        float g = eq->xfadeGain;
        for (uint64_t i = 0; i < n; ++i)
        {
            // Both filters need the same input, which is read before y[i] is written because x and
            // y may be the same buffer.
            const double xi = x[i];
            const float yOld = static_cast<float>(Step(co, so, xi));
            const float yNew = static_cast<float>(Step(cn, sn, xi));
            // The weight is used before it is stepped: over 4 samples it is 0, 0.25, 0.5 and 0.75,
            // and the new filter runs alone afterwards.
            y[i] = (1.0f - g) * yOld + g * yNew;
            g += step;
        }
        eq->state[2 * ch] = so[0];
        eq->state[2 * ch + 1] = so[1];
        eq->newState[2 * ch] = sn[0];
        eq->newState[2 * ch + 1] = sn[1];
        reached = g;
    }
    eq->xfadeGain = reached;
}
} // namespace

EqObjInterp* EqObjInterpNew(int type)
{
    // The zero fill also leaves interpLen at 0, so settings apply at once until a length is given.
    EqObjInterp* eq = static_cast<EqObjInterp*>(FxAllocZero(sizeof(EqObjInterp)));
    if (eq == nullptr)
        return nullptr;
    eq->type = type;
    eq->newType = type;
    eq->channels = 2;
    eq->state = static_cast<double*>(FxAllocZero(kStateBytes));
    eq->newState = static_cast<double*>(FxAllocZero(kStateBytes));
    if (eq->state == nullptr || eq->newState == nullptr)
    {
        // Copes with either array being null, since FxFree ignores null.
        EqObjInterpFree(eq);
        return nullptr;
    }
    return eq;
}

void EqObjInterpFree(EqObjInterp* eq)
{
    if (eq == nullptr)
        return;
    FxFree(eq->state);
    FxFree(eq->newState);
    FxFree(eq);
}

void EqObjInterpSetSpec(EqObjInterp* eq, const EqObjSpec* spec, bool interpolate)
{
    if (interpolate && HalfDone(eq))
    {
        eq->pendingSpec = *spec;
        eq->pendingSpecSet = 1;
        return;
    }
    // This filter setting supersedes one still waiting.
    eq->pendingSpecSet = 0;
    EqObjInterpSet(eq, spec, CurrentType(eq), interpolate);
}

void EqObjInterpSet(EqObjInterp* eq, const EqObjSpec* spec, int type, bool interpolate)
{
    if (HalfDone(eq) && gOvLogLevel >= 4)
        OvLogDebug("EqObjInterp", "unexpected interpCount %d", static_cast<int>(eq->interpCount));

    // Measured against the setting in force, not against an armed one that this call replaces.
    const bool large = IsLargeChange(eq, spec, type);

    eq->newType = type;
    eq->newSpec = *spec;
    if (eq->flags & kEqObjInterpBypassRequested)
        eq->newCoefs = EqObjCoefs{1.0, 0.0, 0.0, 0.0, 0.0};
    else
        EqObjDesign(&eq->newCoefs, type, spec);

    if (interpolate && eq->interpLen != 0)
    {
        eq->interpCount = eq->interpLen;
        if (large)
        {
            eq->xfadeGain = 0.0f;
            eq->xfadeStep = 1.0f / static_cast<float>(eq->interpLen);
            // The new filter starts with empty memory while its weight is 0, so its start-up comes
            // in gradually.
            std::memset(eq->newState, 0, kStateBytes);
            eq->flags |= kEqObjInterpCrossfade;
        }
        else
        {
            // A crossfade that was armed but not started may have left this flag set.
            eq->flags &= ~kEqObjInterpCrossfade;
            // Saved before newCoefs is overwritten with increments: b0 from 1.0 to 1.5 over 100
            // samples becomes a step of 0.005.
            eq->finalCoefs = eq->newCoefs;
            const double len = static_cast<double>(eq->interpLen);
            eq->newCoefs.b0 = (eq->finalCoefs.b0 - eq->coefs.b0) / len;
            eq->newCoefs.b1 = (eq->finalCoefs.b1 - eq->coefs.b1) / len;
            eq->newCoefs.b2 = (eq->finalCoefs.b2 - eq->coefs.b2) / len;
            eq->newCoefs.a1 = (eq->finalCoefs.a1 - eq->coefs.a1) / len;
            eq->newCoefs.a2 = (eq->finalCoefs.a2 - eq->coefs.a2) / len;
        }
        return;
    }

    // At once. A change still running is abandoned, so that its end cannot put
    // older coefficients back in force.
    eq->coefs = eq->newCoefs;
    eq->finalCoefs = eq->newCoefs;
    eq->interpCount = 0;
    eq->flags &= ~kEqObjInterpCrossfade;
    eq->type = type;
    eq->newType = type;
    eq->spec = *spec;
    eq->newSpec = *spec;
    UpdateBypassInForce(eq);
}

void EqObjInterpSetInterpLength(EqObjInterp* eq, uint64_t n)
{
    // A change already armed keeps its count and steps; the next EqObjInterpSet uses the new
    // length.
    eq->interpLen = n;
}

void EqObjInterpReset(EqObjInterp* eq)
{
    if (eq->interpCount != 0)
    {
        EndChange(eq);
        eq->interpCount = 0;
    }
    // Comes after the change has ended and before the clearing, because EndChange may copy
    // newState into state.
    TakePending(eq, false);
    std::memset(eq->state, 0, kStateBytes);
    std::memset(eq->newState, 0, kStateBytes);
}

int EqObjInterpProcess(EqObjInterp* eq, float** in, float** out, uint64_t n)
{
    // Looked at once per call: a request that waited for a change ending inside this call is taken
    // at the next one.
    if (!HalfDone(eq))
        TakePending(eq, true);

    uint64_t done = 0;
    while (done < n)
    {
        const uint64_t left = n - done;
        if (eq->interpCount == 0)
        {
            SteadyKernel(eq, in, out, done, left);
            break;
        }
        // A call is split where the change ends: with 64 samples left of it and 256 to filter, 64
        // are interpolated and 192 run steady.
        const uint64_t m = Min(eq->interpCount, left);
        if (eq->flags & kEqObjInterpCrossfade)
            CrossfadeKernel(eq, in, out, done, m);
        else
            RampKernel(eq, in, out, done, m);
        eq->interpCount -= m;
        done += m;
        if (eq->interpCount == 0)
            EndChange(eq);
    }
    return eq->interpCount != 0 ? 1 : 0;
}
