#pragma once
// The reverb: one effect object that owns every stage of the signal chain
// (dry and wet delays, the two early-damping shelves, the early reflections,
// their diffuser, the late reverb, the envelope follower, the mix and output
// gains, the enable and envelope crossfades and the output meter) and carries
// the reverb's 19 parameter slots.
//
// Signal flow (steady state):
//   dry:  in -> dryDelay -> dryGain ------------------------------------+
//   wet:  in -> wetDelay -> lowShelf -> highShelf -+-> early -> diffuser -> earlyGain -+
//                                                  +-> late -> lateGain -------------+-> [env] -> wetGain -+
//   out = outputGain * (wet + dry) -> meter
//
// Threads: construction and destruction where the effect controller creates
// and deletes the effect; processing, the apply functions and the switch
// commands on the audio thread; GetLevels, BrFxMeterFresh and BrFxReadEnvLevels
// on a reader's thread (they read and clear atomics the audio thread writes).

#include <atomic>
#include <cstdint>

#include "fxlib/ClearList.h"
#include "fxlib/EqObj.h"
#include "fxlib/Fx.h"

class BrLateFx;
class BrDiff;
struct EarlyRefl;
struct EqObjInterp;
struct MultiDelay;
struct GainRamp;
struct EnvFollower;
struct PeakMeter;

// The five early-damping values.
struct EDampSpec
{
    float loFreq;  // Hz
    float loGain;  // dB
    float midGain; // dB
    float hiFreq;  // Hz
    float hiGain;  // dB
};

// The two shelf designs (EqObjSpec) of the early damping: the low shelf carries
// loGain - midGain below loFreq, the high shelf hiGain - midGain above hiFreq
// and the overall mid gain.
void BrFxDesignEDamp(float sampleRate, const EDampSpec* spec, EqObjSpec* low, EqObjSpec* high);

// Slot numbers (registration order).
enum BrFxSlot
{
    kBrFxEnable = 0,
    kBrFxReflType,
    kBrFxReflSize,
    kBrFxEDampLoFreq,
    kBrFxEDampLoGain,
    kBrFxEDampMidGain,
    kBrFxEDampHiFreq,
    kBrFxEDampHiGain,
    kBrFxEnvEnable,
    kBrFxEnvThresh,
    kBrFxEnvAttack,
    kBrFxEnvHold,
    kBrFxEnvRelease,
    kBrFxDryDelay,
    kBrFxWetDelay,
    kBrFxWetMix,
    kBrFxLateMix,
    kBrFxOutputGain,
    kBrFxDiffusion,
    kBrFxNumSlots
};

class BrFx : public InterpFx
{
public:
    static constexpr uint64_t kWorkLen = 1024;
    static constexpr int kNumWork = 7;

    explicit BrFx(float sampleRate);
    ~BrFx() override;

    // Everything at once: the chain's state and its delay memories.
    void Clear() override;
    // Output levels in dB since the last read (-144 when nothing above 0);
    // clears the peaks read.
    void GetLevels(float* left, float* right) override;
    void SetInterpLength(uint64_t n) override;
    void ProcessInterp(float** inputs, float** outputs, uint64_t n) override;
    void ProcessSteady(float** inputs, float** outputs, uint64_t n) override;

    // The slot of a number, for the controller's links and for tests.
    FxParam* Slot(int index) { return slotPtrs[index]; }

    bool enabled;     // the chain runs ("Enable" on)
    bool envEnabled;  // the steady path applies the envelope ("Env enable" on)
    bool enabling;    // direction of the last enable crossfade (true: fading in)

    BrLateFx* late;
    EarlyRefl* early;
    BrDiff* diffuser;
    EqObjInterp* lowShelf;
    EqObjInterp* highShelf;
    MultiDelay* wetDelay;
    MultiDelay* dryDelay;
    GainRamp* earlyGain;
    GainRamp* lateGain;
    GainRamp* wetGain;
    GainRamp* dryGain;
    GainRamp* outputGain;
    EnvFollower* envFollower;
    PeakMeter* meter;  // per-call peaks on the audio thread (merged into outPeak)
    GainRamp* bypassGain;
    GainRamp* processedGain;
    GainRamp* envOnGain;
    GainRamp* envOffGain;

    uint64_t workLen;        // 1024, the fixed internal block length
    float* work[kNumWork];   // 0,1 early reflections; 2,3 delayed dry; 4,5 bypass copy; 6 envelope

    // Output peaks and metered sample count since the last read. Written by
    // the audio thread, read and cleared by the meter readers.
    std::atomic<float> outPeak[2];
    std::atomic<uint64_t> meterSamples;

    // The 19 slots, in slot order.
    FxParam enable;
    FxParam reflType;
    FxParam reflSize;
    FxParam edampLoFreq;
    FxParam edampLoGain;
    FxParam edampMidGain;
    FxParam edampHiFreq;
    FxParam edampHiGain;
    FxParam envEnable;
    FxParam envThresh;
    FxParam envAttack;
    FxParam envHold;
    FxParam envRelease;
    FxParam dryDelayMs;
    FxParam wetDelayMs;
    FxParam wetMix;
    FxParam lateMix;
    FxParam outputGainDb;
    FxParam diffusion;

    // Switched off, the chain is silent until it is switched on again: its
    // delay memories (reflection rings, dry and wet delays, late memory) are
    // listed here when the fade-out ends and zero-filled a slice per block
    // while it is off; switching on before that is over takes zero spares
    // (below) instead of zero-filling what is left. The chain
    // state that is not delay memory is cleared at both points at once.
    ClearList chainClear;
    bool fedWhileOff = false; // an envelope segment ran the chain while off; its memories are not listed yet
    uint64_t chainClearPerSample = 0; // floats zero-filled per sample while off: all within one interpolation length
    // true: the delay memories are zero-filled at once where the chain is
    // cleared (the unspread order). The output is the same either way.
    bool clearAtOnce = false;
    // clearAtOnce on this object, and the matching switches of the late host
    // and the delay lines (for comparisons of the two orders).
    void SetClearAtOnce(bool atOnce);

    // Switched back on while chainClear is still pending, the chain does not
    // wait for it: every ring (reflections, wet and dry delays) trades places
    // with a spare of its own size that is already zero, and the late host
    // takes its zero spare likewise; the memories that were being cleared
    // become the spares and are zero-filled a slice per block from then on
    // (spareClear here, the late host's own list for its memory). When a
    // spare is not zero yet (switched off and on again within a few blocks)
    // what is left of chainClear is zero-filled at once instead.
    static constexpr int kNumRings = 6;
    float** ringSlot[kNumRings] = {};  // the owners' ring pointers
    uint64_t ringFloats[kNumRings] = {};
    float* spareRing[kNumRings] = {};  // zero, or listed in spareClear; null when not obtained
    ClearList spareClear;
    uint64_t spareClearPerSample = 0; // floats per sample: all of the spares within two interpolation lengths
    // The switch-on just described; true when the spares were taken.
    bool TakeZeroSpares();

    // The chain's state other than its delay memories, cleared at once.
    void ClearState();
    // Lists every delay memory of the chain in chainClear (anew).
    void ListChainMemory();

    // Current values of the five EDamp slots.
    EDampSpec CurrentEDamp() const;
    bool Interpolating() const { return active && interpEnabled; }

private:
    void MeterBlock(float** out, uint64_t n);
    FxParam* slotPtrs[kBrFxNumSlots];
};

// Apply functions of the slots.
void BrFxOnEnable(FxParam* p, Fx* owner);
void BrFxOnReflType(FxParam* p, Fx* owner);
void BrFxOnReflSize(FxParam* p, Fx* owner);
void SetBrEDampParam(FxParam* p, Fx* owner);
void BrFxOnEnvEnable(FxParam* p, Fx* owner);
void BrFxOnEnvThresh(FxParam* p, Fx* owner);
void BrFxOnEnvAttack(FxParam* p, Fx* owner);
void BrFxOnEnvHold(FxParam* p, Fx* owner);
void BrFxOnEnvRelease(FxParam* p, Fx* owner);
void BrFxOnDryDelay(FxParam* p, Fx* owner);
void BrFxOnWetDelay(FxParam* p, Fx* owner);
void BrFxOnWetMix(FxParam* p, Fx* owner);
void BrFxOnLateMix(FxParam* p, Fx* owner);
void BrFxOnOutputGain(FxParam* p, Fx* owner);
void BrFxOnDiffusion(FxParam* p, Fx* owner);

// Switch commands (run through InterpFx::RunCommand).
void BrFxEnableStart(InterpFx* fx);
void BrFxEnableFinish(InterpFx* fx);
void BrFxEnvEnableStart(InterpFx* fx);
void BrFxEnvEnableFinish(InterpFx* fx);

// The early-damping shelves in place on both channels: low shelf, then high
// shelf. While both are steady they run in one pass with the same arithmetic.
void BrFxProcessShelves(BrFx* fx, float** buf, uint64_t n);

// out[c][i] := in[c][i] * env[i] for every channel c below channels.
void BufMultiply(float** in, float** out, const float* env, uint64_t n, int channels);

// The envelope follower's largest input and envelope since the last read, in
// dB: 1 and the levels, or 0 and -144 for both when nothing was followed since
// then. Clears them.
int BrFxReadEnvLevels(BrFx* fx, float* inputDb, float* envelopeDb);

// True when the meter has counted samples since the last call; clears the count.
bool BrFxMeterFresh(BrFx* fx);
