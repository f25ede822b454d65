#include "reverb/BrLateFx.h"

#include <cstring>
#include <utility>

#include "fxlib/MultiDelay.h"
#include "reverb/BrHall.h"
#include "reverb/BrLateTank.h"
#include "reverb/BrPlate.h"
#include "reverb/BrSlotDefaults.h"

namespace
{
inline BrLateFx* AsHost(Fx* fx)
{
    return static_cast<BrLateFx*>(fx);
}

inline BrLateFx* AsHost(InterpFx* fx)
{
    return static_cast<BrLateFx*>(fx);
}

inline bool Interpolating(const BrLateFx* h)
{
    return h->active && h->interpEnabled;
}

// A switch segment: fading in, the algorithm's gain (on its input) rises
// from 0 to 1 while the late input passed around it falls from 1 to 0;
// fading out, the algorithm's gain (on its output) falls and the passed
// input rises.
void SwitchFade(BrLateFx* h, bool in)
{
    h->StartSegment();
    h->fadingIn = in;
    const bool interp = Interpolating(h);
    const float from = in ? 0.0f : 1.0f;
    GainRampSet(h->algGain, from, false);
    GainRampSet(h->algGain, 1.0f - from, interp);
    GainRampSet(h->passGain, 1.0f - from, false);
    GainRampSet(h->passGain, from, interp);
}
} // namespace

BrLateFx::BrLateFx(float sampleRate) : InterpFx(sampleRate, "BrLateFx"), BrLateParams()
{
    fadingIn = false;
    spareMemory = nullptr;
    ClearListReset(&spareClear);
    currentAlg.store(nullptr, std::memory_order_relaxed);
    hall = nullptr;
    plate = nullptr;
    scratch[0] = scratch[1] = nullptr;
    scratchLen = 0;

    // typeParam default-constructed like the shared slots.
    BrSlotDefaults(&typeParam);

    const bool low = sampleRate <= 48000.0f;
    delayFloats = low ? BrPlate48::kRingSize : BrPlate192::kRingSize;
    delayMemory = static_cast<float*>(FxAlloc(static_cast<size_t>(delayFloats) * sizeof(float)));
    spareMemory = static_cast<float*>(FxAllocZero(static_cast<size_t>(delayFloats) * sizeof(float)));
    if (low)
    {
        hall = new BrHall48(sampleRate, delayMemory);
        plate = new BrPlate48(sampleRate, delayMemory);
    }
    else
    {
        hall = new BrHall192(sampleRate, delayMemory);
        plate = new BrPlate192(sampleRate, delayMemory);
    }

    passGain = GainRampNew();
    algGain = GainRampNew();

    scratchLen = static_cast<uint64_t>(static_cast<int>(static_cast<double>(sampleRate) * 0.004));
    for (float*& s : scratch)
        s = static_cast<float*>(FxAllocZero(static_cast<size_t>(scratchLen) * sizeof(float)));

    FxParamInit(&decay, this, "decay", 0.5f, 60.0f, 2.5f, BrLateFxForwardParam, false);
    FxParamInit(&size, this, "size", 0.5f, 1.5f, 1.0f, BrLateFxForwardParam, false);
    FxParamInit(&loFreq, this, "loFreq", 20.0f, 640.0f, 200.0f, BrLateFxForwardParam, false);
    FxParamInit(&loScale, this, "loScale", 0.25f, 4.0f, 1.0f, BrLateFxForwardParam, false);
    FxParamInit(&midScale, this, "midScale", 0.25f, 4.0f, 1.0f, BrLateFxForwardParam, false);
    FxParamInit(&hiFreq, this, "hiFreq", 640.0f, 20000.0f, 2000.0f, BrLateFxForwardParam, false);
    FxParamInit(&hiScale, this, "hiScale", 0.25f, 4.0f, 1.0f, BrLateFxForwardParam, false);
    FxParamInit(&diffusion, this, "diffusion", 0.0f, 1.0f, 0.5f, BrLateFxForwardParam, false);
    // Inactive, so the three switch commands run at once: the hall becomes
    // current and receives the eight defaults.
    FxParamInit(&typeParam, this, "type", 0.0f, 1.0f, 0.0f, BrLateFxSwitchType, true);

    // Resets the hall, which clears the shared memory.
    InterpFx::Reset();

    interpLen = scratchLen;
    invInterpLen = interpLen != 0 ? 1.0f / static_cast<float>(interpLen) : 0.0f;
    SetInterpLength(interpLen);
}

BrLateFx::~BrLateFx()
{
    currentAlg.store(nullptr, std::memory_order_release);
    delete hall;
    delete plate;
    FxFree(delayMemory);
    FxFree(spareMemory);
    GainRampFree(passGain);
    GainRampFree(algGain);
    for (float* s : scratch)
        FxFree(s);
}

void BrLateFx::ResetAlgorithm(BrLateClassFx* alg, bool keepRing)
{
    // Both algorithms are tanks; the current one works in delayMemory (unless
    // that could not be had and the tank holds a ring of its own).
    BrLateTank* tank = static_cast<BrLateTank*>(alg);
    if (delayMemory != nullptr && !tank->ownsMemory)
        tank->memory = delayMemory;
    tank->keepRingOnClear = keepRing;
    alg->Reset();
    tank->keepRingOnClear = false;
}

void BrLateFx::Clear()
{
    if (BrLateClassFx* alg = CurrentAlg())
        ResetAlgorithm(alg, leavingMemory);
}

void BrLateFx::ResetLeavingMemory()
{
    leavingMemory = true;
    Reset();
    leavingMemory = false;
}

bool BrLateFx::TakeZeroSpare()
{
    if (switchInPlace || spareMemory == nullptr || delayMemory == nullptr || ClearListPending(&spareClear))
        return false;
    std::swap(delayMemory, spareMemory);
    ClearListAdd(&spareClear, spareMemory, delayFloats);
    return true;
}

void BrLateFx::SetInterpLength(uint64_t n)
{
    GainRampSetLength(passGain, n);
    GainRampSetLength(algGain, n);
    spareFloatsPerSample = n != 0 ? delayFloats / n + 1 : delayFloats;
    if (scratchLen < n)
    {
        scratchLen = n;
        for (int c = 0; c < numIn && c < 2; ++c)
        {
            FxFree(scratch[c]);
            scratch[c] = static_cast<float*>(FxAllocZero(static_cast<size_t>(n) * sizeof(float)));
        }
    }
}

void BrLateFx::ProcessSteady(float** inputs, float** outputs, uint64_t n)
{
    ClearListRun(&spareClear, n * spareFloatsPerSample);
    CurrentAlg()->Process(inputs, outputs, n);
}

void BrLateFx::ProcessInterp(float** inputs, float** outputs, uint64_t n)
{
    ClearListRun(&spareClear, n * spareFloatsPerSample);
    BrLateClassFx* alg = CurrentAlg();
    float* in[2] = {inputs[0], inputs[1]};
    float* out[2] = {outputs[0], outputs[1]};
    // A switch segment is never longer than the scratch buffers; cut anything
    // longer all the same rather than write past them.
    while (n != 0)
    {
        const uint64_t m = n < scratchLen ? n : scratchLen;
        if (m == 0)
            return;
        if (fadingIn)
        {
            // The new algorithm's input fades in, so its tail builds up naturally.
            GainRampProcess(algGain, in, scratch, m);
            alg->Process(scratch, scratch, m);
        }
        else
        {
            // The old algorithm's output fades out.
            alg->Process(in, scratch, m);
            GainRampProcess(algGain, scratch, scratch, m);
        }
        GainRampProcess(passGain, in, out, m);
        BufAdd(out, scratch, 2, m);
        for (int c = 0; c < 2; ++c)
        {
            in[c] += m;
            out[c] += m;
        }
        n -= m;
    }
}

void BrLateFxForwardParam(FxParam* p, Fx* host)
{
    BrLateClassFx* alg = AsHost(host)->CurrentAlg();
    if (alg == nullptr)
        return;
    for (int i = 0; i < alg->numParams; ++i)
    {
        FxParam* q = alg->params[i];
        if (q != nullptr && std::strcmp(q->name, p->name) == 0)
        {
            FxParamSetTarget(q, p->value);
            return;
        }
    }
}

void BrLateFxSwitchType(FxParam* /*p*/, Fx* host)
{
    BrLateFx* h = AsHost(host);
    h->RunCommand(BrLateFxFadeOut);
    h->RunCommand(BrLateFxSwitchAlgorithm);
    h->RunCommand(BrLateFxFadeIn);
}

void BrLateFxFadeOut(InterpFx* fx)
{
    SwitchFade(AsHost(fx), false);
}

void BrLateFxSwitchAlgorithm(InterpFx* fx)
{
    BrLateFx* h = AsHost(fx);
    const int t = static_cast<int>(h->typeParam.value);
    if (t == 0)
        h->currentAlg.store(h->hall, std::memory_order_release);
    else if (t == 1)
        h->currentAlg.store(h->plate, std::memory_order_release);
    BrLateClassFx* alg = h->CurrentAlg();
    if (alg == nullptr)
        return;
    // The new algorithm starts inactive, from silence, with nothing queued,
    // and takes every current value over at its first Process. While running,
    // the silence is the spare memory (whatever of it is not zero yet is
    // zero-filled now), and the memory the old algorithm leaves becomes the
    // spare, zero-filled a slice per block from here on.
    if (Interpolating(h) && !h->switchInPlace && h->spareMemory != nullptr && h->delayMemory != nullptr)
    {
        ClearListFinish(&h->spareClear);
        std::swap(h->delayMemory, h->spareMemory);
        h->ResetAlgorithm(alg, true);
        ClearListAdd(&h->spareClear, h->spareMemory, h->DelayMemoryFloats());
    }
    else
        h->ResetAlgorithm(alg, h->leavingMemory);
    FxParam* shared[8] = {&h->decay,    &h->size,   &h->loFreq,  &h->loScale,
                          &h->midScale, &h->hiFreq, &h->hiScale, &h->diffusion};
    for (FxParam* p : shared)
        BrLateFxForwardParam(p, h);
}

void BrLateFxFadeIn(InterpFx* fx)
{
    SwitchFade(AsHost(fx), true);
}

void BrLateFxGetResponse(const BrLateFx* host, const LateDampSpec* spec, float* values,
                         const std::complex<float>* grid, int count)
{
    const BrLateClassFx* alg = host->CurrentAlg();
    if (alg != nullptr)
        alg->GetResponse(spec, values, grid, count);
}
