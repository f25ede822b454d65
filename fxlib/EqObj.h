#pragma once
#include <complex>
#include <cstdint>

// Second-order (biquad) filter design and magnitude evaluation.
//
// H(z) = (b0 + b1 z^-1 + b2 z^-2) / (1 + a1 z^-1 + a2 z^-2)

struct EqObjSpec
{
    float sampleRate; // Hz
    float freq;       // Hz
    float q;          // quality factor; bandwidth in octaves for the peak, notch and band-pass
    float gainDb;     // dB
    float gain;       // overall linear gain applied to the numerator
};

struct EqObjCoefs
{
    double b0;
    double b1;
    double b2;
    double a1;
    double a2;
};

// Filter types understood by EqObjDesign. The reverb uses the two plain shelves.
enum EqObjType
{
    kEqObjLowPass1 = 0,      // two poles, one zero at z = -1
    kEqObjLowPass2 = 1,      // two poles, two zeros at z = -1
    kEqObjHighPass = 2,
    kEqObjPeak = 3,          // q = bandwidth in octaves
    kEqObjNotch = 4,         // q = bandwidth in octaves
    kEqObjBandPass = 5,      // q = bandwidth in octaves
    kEqObjLowShelf = 6,      // Q = 0.70710677
    kEqObjHighShelf = 7,     // Q = 0.70710677
    kEqObjLowShelfComp = 8,  // slope-compensated
    kEqObjHighShelfComp = 9, // slope-compensated
    kEqObjLowShelfQ = 10,    // Q = q
    kEqObjHighShelfQ = 11,   // Q = q
};

// Designs a filter of the given type; any unknown type gives unity (b0 = 1).
// Returns out.
EqObjCoefs* EqObjDesign(EqObjCoefs* out, int type, const EqObjSpec* spec);

// Fills n unit phasors e^(-jw) for the frequencies fStart * r^i, i = 0 .. n-1,
// r = (fEnd / fStart)^(1/n): the grid starts at fStart and stops one step short
// of fEnd.
void EqObjFreqGrid(std::complex<float>* grid, float sampleRate, float fStart, float fEnd, uint64_t n);

// Multiplies values[i] by |H|^2 at the phasor grid[i]. Start from values of 1 and
// multiply in several filters for the power response of a cascade.
void EqObjMagnitude(const EqObjCoefs* coefs, const std::complex<float>* grid, float* values, uint64_t n);
