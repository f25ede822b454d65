#pragma once
// The effect controller: holds the context the current effect was built for,
// owns that effect and the parameter descriptors through which the host and
// the editor see it, rebuilds the effect when the context changes and drives
// one host block through Fx::Process with denormal protection and timing.
//
// Threads: Process runs on the audio thread without a lock and alone writes
// the block statistics. CreateEffect and DeleteEffect run before the
// processor is handed to the host, under the processor lock, or in the
// processor's destructor; never at the same time as Process.

#include <cstdint>

#include "fxlib/FxUIParam.h"
#include "fxlib/RunStats.h"
#include "plugin/OvfxContext.h"

class Fx;

class OvfxC
{
public:
    // Highest sample rate an effect is built for, and the lowest.
    static constexpr float kMaxSampleRate = 192000.0f;
    static constexpr float kMinSampleRate = 8000.0f;

    OvfxC();
    virtual ~OvfxC();

    // A new context with the defaults (48000 Hz, 2 in, 0 side-chain, 2 out);
    // the caller owns it.
    virtual OvfxContext* NewContext();
    // True when no context is held or the given one differs from it.
    virtual bool ContextChanged(const OvfxContext* ctx);
    // 1 or 2 inputs, 1 or 2 outputs, a finite rate from 8000 to 192000 Hz.
    virtual bool IsContextSupported(const OvfxContext* ctx);
    // Builds the effect for ctx and takes ownership of ctx; false (nothing
    // changed, ctx still the caller's) when the context is refused. Expects
    // no effect to be held.
    virtual bool CreateEffect(OvfxContext* ctx) = 0;
    // Deletes the effect and the held context; the descriptors keep their
    // values but lose their links to the deleted effect's slots.
    virtual void DeleteEffect();
    // One host block, in[] and out[] as the context's channel counts say.
    virtual void Process(float** in, float** out, uint64_t n);
    // Clears the effect's audio state.
    virtual void Reset();
    virtual int GetNumParams();
    virtual int GetBypassParamIndex();
    virtual int Command(int command, int arg1, int arg2, void* data);
    virtual int GetLatency();
    virtual bool QueryOption();
    virtual void SetNumSideChainChannels(int n);

    // Descriptor i, or null when i is out of range.
    FxUIParam* GetParamDesc(int i);
    const FxUIParam* GetParamDesc(int i) const;
    const OvfxContext* GetContext() const { return context; }
    Fx* GetEffect() const { return effect; }

    // Block statistics (the controller's whole life).
    const RunStats& GetBlockTimes() const { return blockTimes; }
    const RunStats& GetBlockLengths() const { return blockLengths; }
    int64_t GetOverruns() const { return overruns; }

    OvfxC(const OvfxC&) = delete;
    OvfxC& operator=(const OvfxC&) = delete;

protected:
    // Ends the timing of a block that started at `start` (FxTimeNow) and
    // updates the statistics; `tag` names the controller in the overrun line.
    void FinishBlock(double start, uint64_t n, const char* tag);

    OvfxContext* context = nullptr;
    Fx* effect = nullptr;
    int numUIParams = 0;
    FxUIParam* uiParams = nullptr;
    RunStats blockTimes{};
    RunStats blockLengths{};
    int64_t overruns = 0;

private:
    void DeleteEffectNow();
};
