#pragma once
// Base of the late-reverb algorithms (hall and plate): the decay model that
// turns a decay time into a loop gain, the design of the two damping shelves
// that make the decay time depend on frequency, and the shelves' coefficients,
// per-sample ramps and per-half filter state.

#include <complex>
#include <cstdint>

#include "fxlib/EqObj.h"
#include "fxlib/Fx.h"
#include "fxlib/XYTable.h"

// The eight parameter slots shared by the late host and every late algorithm,
// so that the host can forward a change to the algorithm's slot of the same
// name. The owner names and registers them.
struct BrLateParams
{
    FxParam decay;
    FxParam size;
    FxParam loFreq;
    FxParam loScale;
    FxParam midScale;
    FxParam hiFreq;
    FxParam hiScale;
    FxParam diffusion;

    // Each slot: value, default and target 0.5, range 0..1, empty name, no apply
    // function, no owner, not dirty.
    BrLateParams();
};

// Input of DesignDamping and GetResponse.
struct LateDampSpec
{
    float loFreq;   // Hz
    float loScale;
    float midScale;
    float hiFreq;   // Hz
    float hiScale;
    float decay;    // seconds
    float size;
};

// Decay time in seconds -> loop gain.
constexpr int kHallDecayTableCount = 17;
constexpr int kPlateDecayTableCount = 12;
extern const XYPoint HallDecayTable[kHallDecayTableCount];
extern const XYPoint PlateDecayTable[kPlateDecayTableCount];

class BrLateClassFx : public InterpTabFx, public BrLateParams
{
public:
    BrLateClassFx(float sampleRate, const char* name, int maxValues, const XYPoint* pairs, int count);
    ~BrLateClassFx() override;

    // The algorithms clear their own memory and filter state.
    void Clear() override {}
    // Ends the segment like InterpTabFx, then zeroes the ten coefficient
    // increments; the coefficients keep the values the ramp reached.
    void EndInterp() override;

    // The decay and damping model. Also called from the editor's thread (under
    // the processor lock): these read only their arguments, sampleRate and
    // decayTable, and write only their outputs.
    virtual float SizeToTimeScale(float size) const = 0;
    virtual float DampGainDb(float bandScale, float decay, float timeScale) const;
    virtual float DecayToGain(float decay, float timeScale) const;
    virtual float GainToDecay(float gain, float timeScale) const;
    virtual float GetOutputGain() const = 0;
    // Linear magnitude of the two shelves in series at 'count' grid phasors
    // (as EqObjFreqGrid fills them), with each band's scale taken as its gain.
    virtual void GetResponse(const LateDampSpec* spec, float* values, const std::complex<float>* grid,
                             int count) const;
    // Filter settings of the low shelf (type 6) and the high shelf (type 7).
    virtual void DesignDamping(const LateDampSpec* spec, EqObjSpec* low, EqObjSpec* high) const;

    // Redesigns both shelves from the current slot values; ramps the
    // coefficients over one segment while active and interpolating, else sets
    // them at once.
    void UpdateDamping();

    bool IsConstructing() const { return constructing; }

    XYTable decayTable;
    // Direct-form-II state (s1 newest, s2 older) per tank half: [0] the half
    // that lies second in the delay memory, [1] the half that lies first.
    double lowState[2][2];
    double highState[2][2];
    EqObjCoefs lowCoefs;   // low shelf in use
    EqObjCoefs lowTarget;  // low shelf being moved to
    double lowStep[5];     // per-sample increments of lowCoefs (b0, b1, b2, a1, a2)
    EqObjCoefs highCoefs;
    EqObjCoefs highTarget;
    double highStep[5];
    bool constructing;     // true until the algorithm has registered all its slots
};

// Apply function of the five damping slots: UpdateDamping on the owner.
void BrLateClassFxUpdateDamping(FxParam* p, Fx* owner);

// One damping shelf in direct form II, all in double precision. s[0] is s1
// (newest intermediate value), s[1] is s2.
inline double LateShelfStep(double x, const EqObjCoefs& c, double* s)
{
    const double w = x - c.a1 * s[0] - c.a2 * s[1];
    const double y = c.b0 * w + c.b1 * s[0] + c.b2 * s[1];
    s[1] = s[0];
    s[0] = w;
    return y;
}

// The same with the intermediate value w rounded to float before it is used
// and stored (the plate's form).
inline double LateShelfStepRoundW(double x, const EqObjCoefs& c, double* s)
{
    const double w = static_cast<float>(x - c.a1 * s[0] - c.a2 * s[1]);
    const double y = c.b0 * w + c.b1 * s[0] + c.b2 * s[1];
    s[1] = s[0];
    s[0] = w;
    return y;
}

// The damping stage of one tank half: x is the tank sample already multiplied
// by the loop gain (in single precision); low shelf, then high shelf, each
// result rounded to float. lowS and highS are the half's state pairs.
inline float LateDampStage(float x, const EqObjCoefs& lo, const EqObjCoefs& hi, double* lowS, double* highS)
{
    const float y = static_cast<float>(LateShelfStep(x, lo, lowS));
    return static_cast<float>(LateShelfStep(y, hi, highS));
}

inline float LateDampStageRoundW(float x, const EqObjCoefs& lo, const EqObjCoefs& hi, double* lowS,
                                 double* highS)
{
    const float y = static_cast<float>(LateShelfStepRoundW(x, lo, lowS));
    return static_cast<float>(LateShelfStepRoundW(y, hi, highS));
}

// Adds one step of each increment to the coefficients in use (once per sample
// of a segment, after the sample is computed).
inline void LateCoefsAdvance(EqObjCoefs& c, const double* step)
{
    c.b0 += step[0];
    c.b1 += step[1];
    c.b2 += step[2];
    c.a1 += step[3];
    c.a2 += step[4];
}
