#pragma once
// The late reverb host: holds the hall and the plate, runs one of them at a
// time in one shared delay memory, carries the eight slots both share and
// forwards every change to the current algorithm by slot name, and switches
// algorithms without a click. A switch fades the old algorithm's output out
// while the late input itself fades in, resets the new algorithm and gives it
// the current settings, then fades its input in while the late input fades
// out (one interpolation length each, 4 ms).
//
// The delay memory has a spare of the same size, kept zero: a switch while
// running hands the new algorithm the spare (so that it starts from silence
// without a zero-fill in the block of the switch) and puts the old memory
// aside as the new spare, zero-filled a slice per block before the next
// switch can need it. The reverb switched back on before its memory has been
// zero-filled takes the spare the same way (TakeZeroSpare).
//
// Threads: construction, Clear and destruction where the reverb is created,
// reset or deleted; processing, the apply functions and the switch commands
// on the audio thread. currentAlg is also read, without a common lock, by the
// display and damping readers: it always points to hall or plate (both live
// as long as the host) and is read and written as one atomic pointer.

#include <atomic>
#include <complex>
#include <cstdint>

#include "fxlib/ClearList.h"
#include "fxlib/Fx.h"
#include "reverb/BrLateClassFx.h"

struct GainRamp;

class BrLateFx : public InterpFx, public BrLateParams
{
public:
    explicit BrLateFx(float sampleRate);
    ~BrLateFx() override;

    void Clear() override;
    void SetInterpLength(uint64_t n) override;
    void ProcessInterp(float** inputs, float** outputs, uint64_t n) override;
    void ProcessSteady(float** inputs, float** outputs, uint64_t n) override;

    // The algorithm in use (never null after construction).
    BrLateClassFx* CurrentAlg() const { return currentAlg.load(std::memory_order_acquire); }

    // Shared delay memory size in floats: 65536 up to 48000 Hz, 262144 above.
    uint64_t DelayMemoryFloats() const { return delayFloats; }

    // Reset, except that the current algorithm's delay memory (delayMemory,
    // DelayMemoryFloats() floats) is left for the caller, who zero-fills it
    // before the late reverb next runs.
    void ResetLeavingMemory();

    bool fadingIn;                           // the running switch segment fades the new algorithm in
    std::atomic<BrLateClassFx*> currentAlg;  // hall or plate
    BrLateClassFx* hall;                     // BrHall48 or BrHall192
    BrLateClassFx* plate;                    // BrPlate48 or BrPlate192
    float* delayMemory;                      // the memory the current algorithm works in
    float* spareMemory;                      // the same size, zero (or listed in spareClear), or null
    ClearList spareClear;                    // what of spareMemory is still to be zero-filled
    // true: a switch while running resets the new algorithm in delayMemory
    // itself, zero-filling it in the block of the switch, instead of taking
    // the spare. The output is the same either way.
    bool switchInPlace = false;
    GainRamp* passGain;                      // the late input passed around the algorithm during a switch
    GainRamp* algGain;                       // the algorithm's output (fading out) or input (fading in)
    uint64_t scratchLen;                     // samples in each scratch buffer
    float* scratch[2];
    FxParam typeParam;                       // "type": 0 hall, 1 plate

    // Resets alg (hall or plate) to work in delayMemory; with keepRing its
    // ring is left as it is (already zero, or zero-filled by the caller).
    void ResetAlgorithm(BrLateClassFx* alg, bool keepRing);

    bool leavingMemory = false; // inside ResetLeavingMemory

    // For a switch-on that cannot wait for its memory to be zero-filled:
    // when the spare is wholly zero (and switches use it), the spare becomes
    // the delay memory and the old delay memory the spare, listed in
    // spareClear. The current algorithm works in the new memory from its next
    // reset (ResetLeavingMemory), which must follow before it runs. False, and
    // nothing changed, when the spare is not ready.
    bool TakeZeroSpare();

private:
    uint64_t delayFloats;
    uint64_t spareFloatsPerSample = 0; // spare zero-filled per sample processed: all of it within one segment
};

// Apply function of the eight shared slots: hands the value to the current
// algorithm's slot of the same name (target and dirty flag); it is clamped to
// that slot's range when the algorithm takes it over.
void BrLateFxForwardParam(FxParam* p, Fx* host);
// Apply function of "type": queues fade-out, switch and fade-in.
void BrLateFxSwitchType(FxParam* p, Fx* host);

// The three switch commands (InterpFxCommand).
void BrLateFxFadeOut(InterpFx* fx);
void BrLateFxSwitchAlgorithm(InterpFx* fx);
void BrLateFxFadeIn(InterpFx* fx);

// The current algorithm's damping response (see BrLateClassFx::GetResponse);
// nothing when there is no current algorithm.
void BrLateFxGetResponse(const BrLateFx* host, const LateDampSpec* spec, float* values,
                         const std::complex<float>* grid, int count);
