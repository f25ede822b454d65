#pragma once
// Data the editor's displays draw from the reverb's settings: the points of a
// reflection pattern, the responses of the early and late damping, and the
// energy-decay relief (level and decay time in ten bands).
//
// Everything here is computed from values handed in (and from constant
// tables and the late algorithm's stateless decay model), changes no audio
// state and takes no lock, so the editor can call it at any time while it
// keeps the effect alive (the processor's lock).

#include <complex>

#include "reverb/BrFx.h"
#include "reverb/BrLateClassFx.h"

constexpr int kEdrNumBands = 10;

// Band frequencies of the energy-decay relief, Hz (spaced by about 2.15, the
// ninth root of 1000).
extern const float EdrBandFreqs[kEdrNumBands];

// Host parameter indices the energy-decay relief reads.
enum BrEdrParamIndex
{
    kBrEdrEDampLoFreq = 3,
    kBrEdrEDampLoGain = 4,
    kBrEdrEDampMidGain = 5,
    kBrEdrEDampHiFreq = 6,
    kBrEdrEDampHiGain = 7,
    kBrEdrLateDecay = 9,
    kBrEdrLateSize = 10,
    kBrEdrLDampLoFreq = 11,
    kBrEdrLDampLoScale = 12,
    kBrEdrLDampMidScale = 13,
    kBrEdrLDampHiFreq = 14,
    kBrEdrLDampHiScale = 15,
};

// What the energy-decay relief needs from whoever hosts the reverb (the
// effect controller): the context's sample rate, the effect, and the plain
// value of a host parameter descriptor by index. Keeps the reverb library
// free of the processor's types.
class BrDisplayHost
{
public:
    virtual ~BrDisplayHost() = default;
    virtual float DisplaySampleRate() const = 0;
    virtual BrFx* DisplayEffect() const = 0;
    virtual float DisplayParamValue(int index) const = 0;
};

// The energy-decay relief from plain values: `alg` is the late algorithm whose
// decay model applies, `effectRate` the effect's sample rate (shelf designs),
// `contextRate` the rate at which the band frequencies are evaluated. Each
// result array holds kEdrNumBands floats. Every result is finite.
void BrFxComputeEdrValues(const BrLateClassFx* alg, float effectRate, float contextRate, const EDampSpec* early,
                          const LateDampSpec* late, float* levelsDb, float* decaySec);

// The energy-decay relief of the host's current descriptor values and its
// effect's current late algorithm. `reserved` is ignored (callers pass 0).
// Leaves the arrays as they were when there is no effect or no algorithm.
void BrFxComputeEdr(const BrDisplayHost* host, int reserved, float* levelsDb, float* decaySec);

// The points of reflection pattern `patternIndex` (clamped to 0..12): left
// points first, then right, times scaled by size. times and gains hold at
// least 128 floats. Returns the number of points.
int BrFxGetReflectionPoints(int patternIndex, float size, float* times, float* gains);

// The early damping response in dB at `count` grid phasors (EqObjFreqGrid),
// with fx's sample rate; -144 where the power is not above 0.
void BrFxGetEDampResponse(const BrFx* fx, const EDampSpec* spec, float* values, const std::complex<float>* grid,
                          int count);

// The linear magnitude of the current late algorithm's damping shelves at
// `count` grid phasors; the values stay as they were when there is none.
void BrFxGetLateResponse(const BrFx* fx, const LateDampSpec* spec, float* values, const std::complex<float>* grid,
                         int count);
