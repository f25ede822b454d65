#pragma once
#include "fxlib/EqObj.h"

#include <cstdint>

// Two-channel biquad that changes its filter setting without clicks: a small
// change ramps the five coefficients linearly over interpLen samples, a large one
// runs the old and the new filter side by side and crossfades their outputs. A
// filter setting that arrives while a change is half done waits until the change
// has ended, so changes never overlap.

enum
{
    kEqObjInterpBypassRequested = 1, // the filter designs to unity
    kEqObjInterpBypassInForce = 2,
    kEqObjInterpCrossfade = 4,       // the running change is a crossfade
};

constexpr int kEqObjInterpMaxChannels = 8;

struct EqObjInterp
{
    int pendingSpecSet;
    EqObjSpec pendingSpec;
    int pendingTypeSet;
    int pendingType;
    int pendingBypassSet;
    int pendingBypass;
    int flags;
    int type;            // type in force
    int newType;         // type being changed to
    int channels;        // 2; at most 8 are processed
    EqObjSpec spec;      // filter setting in force
    EqObjSpec newSpec;   // filter setting being changed to
    EqObjCoefs coefs;    // coefficients in force
    EqObjCoefs newCoefs; // crossfade: the new filter; ramp: the per-sample increments
    EqObjCoefs finalCoefs; // ramp: the exact coefficients to end on
    double* state;       // 2 per channel: memory of coefs
    double* newState;    // 2 per channel: memory of the new filter during a crossfade
    float xfadeGain;     // weight of the new filter's output
    float xfadeStep;     // 1 / interpLen
    uint64_t interpLen;  // length of a change in samples
    uint64_t interpCount; // samples left in the running change; 0 = none
};

// A silent filter (all coefficients 0) of the given type until the first
// EqObjInterpSet; null when memory cannot be obtained.
EqObjInterp* EqObjInterpNew(int type);
void EqObjInterpFree(EqObjInterp* eq);

// Sets a new filter setting of the current type. With interpolate (the owner is
// active with interpolation enabled) while a change is half done, it waits as
// the pending filter setting (a later one replaces it).
void EqObjInterpSetSpec(EqObjInterp* eq, const EqObjSpec* spec, bool interpolate);
// Sets up a change to spec and type (with interpolate and a non-zero interpLen),
// or applies it at once.
void EqObjInterpSet(EqObjInterp* eq, const EqObjSpec* spec, int type, bool interpolate);
void EqObjInterpSetInterpLength(EqObjInterp* eq, uint64_t n);
// Ends any change at once, applies waiting requests without interpolation and
// clears the filter memory.
void EqObjInterpReset(EqObjInterp* eq);
// Filters channel c from in[c] to out[c] (in place allowed). Returns 1 while a
// change is still running, else 0.
int EqObjInterpProcess(EqObjInterp* eq, float** in, float** out, uint64_t n);
