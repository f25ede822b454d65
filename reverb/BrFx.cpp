/*
 * Runs the reverb's block chain: dry and wet delays, damping shelves, early reflections with their
 * diffuser, the late tank, an optional envelope and the gains that mix them. Slot changes arrive
 * through the apply functions, which hand each stage a target to jump or glide to, as
 * Interpolating() says. The two on/off switches instead run as pairs of Start and Finish commands
 * around a segment that ProcessInterp crossfades; ProcessSteady does the other blocks. While the
 * effect is off its delay memories are zeroed in slices, and if it comes back too soon they are
 * exchanged for zeroed spares.
 */
#include "reverb/BrFx.h"

#include <cmath>

#include "fxlib/EqObjInterp.h"
#include "fxlib/MultiDelay.h"
#include "fxlib/OvLog.h"
#include "reverb/BrDiff.h"
#include "reverb/BrLateFx.h"
#include "reverb/BrSlotDefaults.h"
#include "reverb/EarlyRefl.h"
#include "reverb/EnvFollower.h"

namespace
{
constexpr double kPi = 3.14159265358979323846;

// Largest magnitude let into the wet path. Non-finite samples become 0 and
// larger ones are limited, so nothing but finite, bounded values reaches the
// shelves' memories and the late tank.
constexpr float kWetInputLimit = 65536.0f;

// The cast holds because the constructor registers these apply functions with the BrFx itself as
// owner.
BrFx* AsBrFx(Fx* owner) { return static_cast<BrFx*>(owner); }

// The slot's value, or its default when it is not a finite number.
float SlotValue(const FxParam* p)
{
    // Keeps a NaN or an infinity out of gains and filter designs: a NaN "Wet mix" acts as 0.5.
    return std::isfinite(p->value) ? p->value : p->defaultValue;
}

// Copies the chain input into the wet path (in place allowed), letting only
// finite, bounded values through: NaN becomes 0, larger magnitudes are limited.
void CopyWetInput(float** dst, float** src, uint64_t n)
{
    for (int c = 0; c < 2; ++c)
    {
        const float* x = src[c];
        float* y = dst[c];
        for (uint64_t i = 0; i < n; ++i)
        {
            const float v = x[i];
            // Both comparisons are false for NaN, so it passes through here and the next line
            // turns it into 0, while an infinity ends at the limit. The v == v test needs IEEE
            // semantics; a build that assumes there are no NaNs could drop it.
            const float lim = v > kWetInputLimit ? kWetInputLimit : (v < -kWetInputLimit ? -kWetInputLimit : v);
            y[i] = (v == v) ? lim : 0.0f;
        }
    }
}

inline double ShelfStep(const EqObjCoefs& c, double* s, double x)
{
    // Direct form II: s[0] holds the previous w and s[1] the one before. The output must be
    // computed before the two are shifted.
    const double w = x - c.a1 * s[0] - c.a2 * s[1];
    const double y = c.b0 * w + c.b1 * s[0] + c.b2 * s[1];
    s[1] = s[0];
    s[0] = w;
    return y;
}

#if defined(__GNUC__)
// Both channels' values of one shelf side by side. The operators act lane by
// lane with the same IEEE double operations as ShelfStep, so each channel's
// result is bit for bit the one of the scalar step.
typedef double ShelfPair __attribute__((vector_size(16)));
typedef float ShelfPairF __attribute__((vector_size(8)));

inline ShelfPair ShelfStepPair(const EqObjCoefs& c, ShelfPair& s0, ShelfPair& s1, ShelfPair x)
{
    const ShelfPair w = x - c.a1 * s0 - c.a2 * s1;
    const ShelfPair y = c.b0 * w + c.b1 * s0 + c.b2 * s1;
    s1 = s0;
    s0 = w;
    return y;
}
#endif

// The fast path in BrFxProcessShelves uses only the coefficients and the memories, so it would
// miss any change still pending or under way. It also handles exactly two channels.
bool ShelfSteady(const EqObjInterp* eq)
{
    return eq->interpCount == 0 && eq->pendingSpecSet == 0 && eq->pendingTypeSet == 0 && eq->pendingBypassSet == 0 &&
           eq->channels == 2;
}

// An idle ramp is a constant factor, so ProcessSteady may read its gain directly instead of
// running it.
bool GainIdle(const GainRamp* g) { return g->samplesLeft == 0 && g->channels == 2; }
float LevelDb(float peak)
{
    return peak > 0.0f ? static_cast<float>(20.0 * std::log10(static_cast<double>(peak))) : -144.0f;
}

// Ends a crossfade ramp on its target. After a full switch segment the ramp
// has already landed there; a reset in the middle of the segment cuts it
// short, and the switch must not stay half crossfaded.
void LandRamp(GainRamp* g)
{
    if (g->samplesLeft != 0)
        GainRampSet(g, g->target, false);
}

void AtomicMax(std::atomic<float>& a, float v)
{
    // The reader can swap the peak for 0 between the load and the store. A failed exchange reloads
    // cur, so the comparison is repeated against the fresh value and no larger peak is
    // overwritten. A NaN never passes the comparison.
    float cur = a.load(std::memory_order_relaxed);
    while (v > cur && !a.compare_exchange_weak(cur, v, std::memory_order_relaxed))
    {
    }
}

struct SlotDef
{
    const char* name;
    float min;
    float max;
    float def;
    FxParamApplyFn apply;
    bool applyNow;
};

// Rows stand in the order of the slot indices, because the constructor pairs row i with
// slotPtrs[i]. The two EDamp frequencies are not applied on their own at setup: the gain rows
// after them apply SetBrEDampParam, which reads all five EDamp slots.
const SlotDef kSlotDefs[kBrFxNumSlots] = {
    {"Enable", 0.0f, 1.0f, 1.0f, BrFxOnEnable, true},
    {"Refl Type", 0.0f, 12.0f, 0.0f, BrFxOnReflType, true},
    {"Refl Size", 0.5f, 1.5f, 1.0f, BrFxOnReflSize, true},
    {"EDamp loFreq", 20.0f, 640.0f, 200.0f, SetBrEDampParam, false},
    {"EDamp loGain", -24.0f, 0.0f, 0.0f, SetBrEDampParam, true},
    {"EDamp midGain", -24.0f, 0.0f, -6.0f, SetBrEDampParam, true},
    {"EDamp hiFreq", 640.0f, 20000.0f, 2000.0f, SetBrEDampParam, false},
    {"EDamp hiGain", -24.0f, 0.0f, -12.0f, SetBrEDampParam, true},
    {"Env enable", 0.0f, 1.0f, 0.0f, BrFxOnEnvEnable, true},
    {"Env thresh", -72.0f, 0.0f, -36.0f, BrFxOnEnvThresh, true},
    {"Env attack", 1.0f, 2000.0f, 100.0f, BrFxOnEnvAttack, true},
    {"Env hold", 1.0f, 2000.0f, 100.0f, BrFxOnEnvHold, true},
    {"Env release", 1.0f, 2000.0f, 100.0f, BrFxOnEnvRelease, true},
    {"Dry delay", 0.0f, 500.0f, 0.0f, BrFxOnDryDelay, true},
    {"Wet delay", 0.0f, 500.0f, 0.0f, BrFxOnWetDelay, true},
    {"Wet mix", 0.0f, 1.0f, 0.5f, BrFxOnWetMix, true},
    {"Late mix", 0.0f, 1.0f, 0.5f, BrFxOnLateMix, true},
    {"Output gain", -18.0f, 18.0f, 0.0f, BrFxOnOutputGain, true},
    {"Diffusion", 0.0f, 1.0f, 0.5f, BrFxOnDiffusion, true},
};

// Room in the command queue for every switch command that can wait at once
// (two per switch, and other slots wait while commands are queued), so that
// the queue never has to grow on the audio thread.
constexpr uint32_t kCommandCapacity = 8;
} // namespace

// Splits three band gains into two shelves: each shelf carries its band's difference from the
// middle, and the high shelf also scales the whole signal by the middle gain. With the defaults 0,
// -6 and -12 dB, the low shelf gets +6 dB, the high shelf -6 dB and the overall gain is 0.501, so
// the ends land on 0 and -12 dB.
void BrFxDesignEDamp(float sampleRate, const EDampSpec* spec, EqObjSpec* low, EqObjSpec* high)
{
    *low = EqObjSpec{sampleRate, spec->loFreq, 0.0f, spec->loGain - spec->midGain, 1.0f};
    *high = EqObjSpec{sampleRate, spec->hiFreq, 0.0f, spec->hiGain - spec->midGain,
                      static_cast<float>(std::pow(10.0, static_cast<double>(spec->midGain) / 20.0))};
}

// The order matters: slot pointers, then the stages, then work buffers and spare rings, and the
// slot setup last, because applying a default reaches into the stages.
BrFx::BrFx(float sr) : InterpFx(sr, "BrFx")
{
    slotPtrs[kBrFxEnable] = &enable;
    slotPtrs[kBrFxReflType] = &reflType;
    slotPtrs[kBrFxReflSize] = &reflSize;
    slotPtrs[kBrFxEDampLoFreq] = &edampLoFreq;
    slotPtrs[kBrFxEDampLoGain] = &edampLoGain;
    slotPtrs[kBrFxEDampMidGain] = &edampMidGain;
    slotPtrs[kBrFxEDampHiFreq] = &edampHiFreq;
    slotPtrs[kBrFxEDampHiGain] = &edampHiGain;
    slotPtrs[kBrFxEnvEnable] = &envEnable;
    slotPtrs[kBrFxEnvThresh] = &envThresh;
    slotPtrs[kBrFxEnvAttack] = &envAttack;
    slotPtrs[kBrFxEnvHold] = &envHold;
    slotPtrs[kBrFxEnvRelease] = &envRelease;
    slotPtrs[kBrFxDryDelay] = &dryDelayMs;
    slotPtrs[kBrFxWetDelay] = &wetDelayMs;
    slotPtrs[kBrFxWetMix] = &wetMix;
    slotPtrs[kBrFxLateMix] = &lateMix;
    slotPtrs[kBrFxOutputGain] = &outputGainDb;
    slotPtrs[kBrFxDiffusion] = &diffusion;
    // Applying one EDamp slot reads all five, including ones whose FxParamInit comes later, so
    // every slot goes through this before the first of them is set up.
    for (FxParam* p : slotPtrs)
        BrSlotDefaults(p);

    enabled = true;
    envEnabled = false;
    enabling = false;
    ClearListReset(&chainClear);
    fedWhileOff = false;
    outPeak[0].store(0.0f, std::memory_order_relaxed);
    outPeak[1].store(0.0f, std::memory_order_relaxed);
    meterSamples.store(0, std::memory_order_relaxed);

    ArrayListFree(&commands);
    ArrayListInit(&commands, sizeof(InterpFxCommand), kCommandCapacity, true);

    late = new BrLateFx(sr);
    early = EarlyReflNew(sr, 0.5f);
    diffuser = new BrDiff(sr);
    lowShelf = EqObjInterpNew(kEqObjLowShelf);
    highShelf = EqObjInterpNew(kEqObjHighShelf);
    // Half a second, the 500 ms maximum of both delay slots: 24000 samples at 48000 Hz.
    const int maxDelay = static_cast<int>(static_cast<double>(sr) * 0.5);
    wetDelay = MultiDelayNew(maxDelay);
    dryDelay = MultiDelayNew(maxDelay);
    earlyGain = GainRampNew();
    lateGain = GainRampNew();
    wetGain = GainRampNew();
    dryGain = GainRampNew();
    outputGain = GainRampNew();
    envFollower = EnvFollowerNew(sr);
    meter = PeakMeterNew();
    bypassGain = GainRampNew();
    processedGain = GainRampNew();
    envOnGain = GainRampNew();
    envOffGain = GainRampNew();

    // The work buffers hold kWorkLen samples per channel, so no block handed to the processing
    // functions may be longer than that.
    SetFixedBlockLength(kWorkLen);
    workLen = kWorkLen;
    // One allocation cut into equal pieces; work[0] is its start and the only pointer to free.
    // Pieces 0 and 1 carry the early part, 2 and 3 the dry signal, 4 and 5 the bypass and 6 the
    // envelope.
    float* block = static_cast<float*>(FxAlloc(sizeof(float) * kWorkLen * kNumWork));
    for (int i = 0; i < kNumWork; ++i)
        work[i] = block + kWorkLen * static_cast<uint64_t>(i);

    ClearListReset(&spareClear);
    {
        // Collects the six long rings: two of the early reflections, then two each of the wet and
        // dry delays. The table keeps the address of each stage's ring pointer, not the ring, so
        // that TakeZeroSpares can exchange the buffer inside the stage.
        int r = 0;
        for (int c = 0; c < 2; ++c)
        {
            ringSlot[r] = &early->ring[c];
            ringFloats[r++] = static_cast<uint64_t>(early->ringSize);
        }
        for (MultiDelay* d : {wetDelay, dryDelay})
            for (int c = 0; c < 2; ++c)
            {
                ringSlot[r] = &d->lines[c]->ring;
                ringFloats[r++] = static_cast<uint64_t>(d->lines[c]->ringSize);
            }
        // Each spare has the length of its ring, as the two trade places. They start out zeroed,
        // so spareClear can begin empty.
        for (int i = 0; i < kNumRings; ++i)
            spareRing[i] = static_cast<float*>(FxAllocZero(sizeof(float) * static_cast<size_t>(ringFloats[i])));
    }

    for (int i = 0; i < kBrFxNumSlots; ++i)
    {
        const SlotDef& d = kSlotDefs[i];
        FxParamInit(slotPtrs[i], this, d.name, d.min, d.max, d.def, d.apply, d.applyNow);
    }

    InterpFx::Reset();
    // 4 ms, or 192 samples at 48000 Hz.
    SetInterpTime(0.004);
}

BrFx::~BrFx()
{
    delete late;
    delete diffuser;
    EarlyReflFree(early);
    EqObjInterpFree(lowShelf);
    EqObjInterpFree(highShelf);
    MultiDelayFree(wetDelay);
    MultiDelayFree(dryDelay);
    GainRampFree(earlyGain);
    GainRampFree(lateGain);
    GainRampFree(wetGain);
    GainRampFree(dryGain);
    GainRampFree(outputGain);
    EnvFollowerFree(envFollower);
    PeakMeterFree(meter);
    GainRampFree(bypassGain);
    GainRampFree(processedGain);
    GainRampFree(envOnGain);
    GainRampFree(envOffGain);
    FxFree(work[0]);
    // After an exchange these are rings the stages were built with, while the stages free the
    // former spares. Both kinds must therefore come from compatible allocators.
    for (float* r : spareRing)
        FxFree(r);
}

void BrFx::ClearState()
{
    // Resets everything except the long delay memories, which ListChainMemory covers. The
    // diffuser's ring is not on that list, so it is cleared here with the diffuser.
    late->ResetLeavingMemory();
    diffuser->Reset();
    EqObjInterpReset(lowShelf);
    EqObjInterpReset(highShelf);
    EnvFollowerReset(envFollower);
    for (int c = 0; c < 8; ++c)
        meter->peak[c] = 0.0f;
    outPeak[0].store(0.0f, std::memory_order_relaxed);
    outPeak[1].store(0.0f, std::memory_order_relaxed);
}

void BrFx::ListChainMemory()
{
    // Starts the list afresh, dropping any progress. The ring pointers are read at this moment, so
    // after an exchange the list names the rings now in use.
    ClearListReset(&chainClear);
    ClearListAdd(&chainClear, late->delayMemory, late->DelayMemoryFloats());
    for (int i = 0; i < kNumRings; ++i)
        ClearListAdd(&chainClear, *ringSlot[i], ringFloats[i]);
}

// Gives the chain zeroed memory without clearing any of it now. It returns false with nothing
// exchanged when a spare is missing or still being cleared. Whatever chainClear no longer lists is
// taken to be zero, so memory fed since the last listing must be listed again before this call.
bool BrFx::TakeZeroSpares()
{
    if (ClearListPending(&spareClear))
        return false;
    for (float* r : spareRing)
        if (r == nullptr)
            return false;
    // Remembered because TakeZeroSpare replaces the pointer, and the loop below needs the old one
    // to recognise the late memory's region. The late host is asked before any ring moves, so a
    // refusal leaves the chain whole.
    float* const oldLate = late->delayMemory;
    if (!late->TakeZeroSpare())
        return false;
    for (int i = 0; i < kNumRings; ++i)
    {
        float* const dirty = *ringSlot[i];
        *ringSlot[i] = spareRing[i];
        // The used ring becomes the spare; the loop below queues what is still dirty in it.
        spareRing[i] = dirty;
    }
    // What chainClear had still to do is now spare memory; the late host
    // clears its old memory itself.
    for (int i = chainClear.next; i < chainClear.count; ++i)
    {
        const ClearList::Region& r = chainClear.regions[i];
        if (r.data == oldLate)
            continue;
        // Only the region in progress is partly done. If 10000 of its 24000 floats are zero, the
        // remaining 14000 are added from offset 10000; later regions are added whole, and earlier
        // ones are already zero.
        const uint64_t from = i == chainClear.next ? chainClear.done : 0;
        ClearListAdd(&spareClear, r.data + from, r.count - from);
    }
    // Without this, the next ProcessInterp would finish the old list in one go, which is the cost
    // the exchange avoids.
    ClearListReset(&chainClear);
    return true;
}

void BrFx::Clear()
{
    // Clears everything within the call, however long the memories are; the sliced route is in
    // BrFxEnableFinish and ProcessSteady.
    ClearState();
    ListChainMemory();
    ClearListFinish(&chainClear);
    fedWhileOff = false;
}

void BrFx::SetClearAtOnce(bool atOnce)
{
    // With this set, the enable switch clears in full through Clear() and uses neither slices nor
    // spares. The late host and both delays are told as well, so that all stages follow one
    // policy.
    clearAtOnce = atOnce;
    late->switchInPlace = atOnce;
    wetDelay->zeroFillAtMiddle = atOnce ? 1 : 0;
    dryDelay->zeroFillAtMiddle = atOnce ? 1 : 0;
}

void BrFx::SetInterpLength(uint64_t n)
{
    EarlyReflSetFadeLength(early, static_cast<int>(n));
    EqObjInterpSetInterpLength(lowShelf, n);
    EqObjInterpSetInterpLength(highShelf, n);
    MultiDelaySetFadeLength(wetDelay, n);
    MultiDelaySetFadeLength(dryDelay, n);
    GainRamp* ramps[] = {earlyGain, lateGain, wetGain, dryGain, outputGain,
                         bypassGain, processedGain, envOffGain, envOnGain};
    for (GainRamp* g : ramps)
        GainRampSetLength(g, n);
    // The clearing budgets are floats per processed sample. The chain's memory must be done within
    // n samples and the spare rings within 2n; the + 1 makes up for the integer division. With n =
    // 192 and 500000 floats the chain gets 2605 per sample, or 500160 over the segment. A length
    // of 0 allows the whole memory for a single sample. The late host's spare is left out, since
    // it clears that itself.
    uint64_t rings = 0;
    for (uint64_t f : ringFloats)
        rings += f;
    const uint64_t memory = late->DelayMemoryFloats() + rings;
    chainClearPerSample = n != 0 ? memory / n + 1 : memory;
    spareClearPerSample = n != 0 ? rings / (2 * n) + 1 : rings;
}

EDampSpec BrFx::CurrentEDamp() const
{
    return EDampSpec{SlotValue(&edampLoFreq), SlotValue(&edampLoGain), SlotValue(&edampMidGain),
                     SlotValue(&edampHiFreq), SlotValue(&edampHiGain)};
}

// ---------------------------------------------------------------------------
// Processing

void BufMultiply(float** in, float** out, const float* env, uint64_t n, int channels)
{
    // One envelope serves all channels. Input and output may be the same buffers, as each sample
    // is read before it is written.
    for (int c = 0; c < channels; ++c)
    {
        const float* x = in[c];
        float* y = out[c];
        for (uint64_t i = 0; i < n; ++i)
            y[i] = x[i] * env[i];
    }
}

void BrFxProcessShelves(BrFx* fx, float** buf, uint64_t n)
{
    EqObjInterp* lo = fx->lowShelf;
    EqObjInterp* hi = fx->highShelf;
    // One moving shelf is enough to send both through the general path, which keeps the order low
    // then high.
    if (!ShelfSteady(lo) || !ShelfSteady(hi))
    {
        EqObjInterpProcess(lo, buf, buf, n);
        EqObjInterpProcess(hi, buf, buf, n);
        return;
    }
    // Both shelves steady: the same direct-form-II steps, low shelf then high
    // shelf with the result rounded to float between them, for both channels
    // in one pass (four independent recursions run side by side).
    const EqObjCoefs cl = lo->coefs;
    const EqObjCoefs ch = hi->coefs;
    float* x0 = buf[0];
    float* x1 = buf[1];
#if defined(__GNUC__)
    // Channel 0 in lane 0, channel 1 in lane 1; state[0..1] and state[2..3]
    // are the two channels' memories.
    ShelfPair ls0 = {lo->state[0], lo->state[2]}, ls1 = {lo->state[1], lo->state[3]};
    ShelfPair hs0 = {hi->state[0], hi->state[2]}, hs1 = {hi->state[1], hi->state[3]};
    for (uint64_t i = 0; i < n; ++i)
    {
        const ShelfPair x = {x0[i], x1[i]};
        const ShelfPair y = ShelfStepPair(cl, ls0, ls1, x);
        // The low shelf's result rounded to float between the shelves. (From
        // an element-wise initializer of floats, GCC 12 dropped this rounding;
        // the vector conversions keep it.)
        const ShelfPairF a = __builtin_convertvector(y, ShelfPairF);
        const ShelfPair z = ShelfStepPair(ch, hs0, hs1, __builtin_convertvector(a, ShelfPair));
        const ShelfPairF out = __builtin_convertvector(z, ShelfPairF);
        x0[i] = out[0];
        x1[i] = out[1];
    }
    // The memories go back into the shelves, so that the next block continues without a jump,
    // whichever path it takes.
    lo->state[0] = ls0[0];
    lo->state[1] = ls1[0];
    lo->state[2] = ls0[1];
    lo->state[3] = ls1[1];
    hi->state[0] = hs0[0];
    hi->state[1] = hs1[0];
    hi->state[2] = hs0[1];
    hi->state[3] = hs1[1];
#else
    // Here l0 and l1 are the two channels, whereas ls0 and ls1 in the vector version are the two
    // delay steps. The rounding to float between the shelves is the same.
    double l0[2] = {lo->state[0], lo->state[1]}, l1[2] = {lo->state[2], lo->state[3]};
    double h0[2] = {hi->state[0], hi->state[1]}, h1[2] = {hi->state[2], hi->state[3]};
    for (uint64_t i = 0; i < n; ++i)
    {
        const float a = static_cast<float>(ShelfStep(cl, l0, x0[i]));
        const float b = static_cast<float>(ShelfStep(cl, l1, x1[i]));
        x0[i] = static_cast<float>(ShelfStep(ch, h0, a));
        x1[i] = static_cast<float>(ShelfStep(ch, h1, b));
    }
    lo->state[0] = l0[0];
    lo->state[1] = l0[1];
    lo->state[2] = l1[0];
    lo->state[3] = l1[1];
    hi->state[0] = h0[0];
    hi->state[1] = h0[1];
    hi->state[2] = h1[0];
    hi->state[3] = h1[1];
#endif
}

void BrFx::MeterBlock(float** out, uint64_t n)
{
    // Zeroed first, so that the meter returns the peak of this block alone. The maximum since the
    // last read lives in outPeak, which another thread may take at any time.
    for (int c = 0; c < 2; ++c)
        meter->peak[c] = 0.0f;
    meter->samples = 0;
    PeakMeterProcess(meter, out, n);
    AtomicMax(outPeak[0], meter->peak[0]);
    AtomicMax(outPeak[1], meter->peak[1]);
    meterSamples.fetch_add(n, std::memory_order_relaxed);
}

void BrFx::ProcessSteady(float** in, float** out, uint64_t n)
{
    // Runs on every steady block, whether the effect is on or off, so that the spares are ready
    // for the next switch.
    ClearListRun(&spareClear, n * spareClearPerSample);
    if (!enabled)
    {
        // Off means the input unchanged and not metered, so BrFxMeterFresh reports nothing new
        // meanwhile.
        BufCopy(out, in, 2, n);
        if (fedWhileOff)
        {
            // An envelope switch has sent signal through the chain since it was cleared, so all of
            // its memory counts as dirty again.
            ListChainMemory();
            fedWhileOff = false;
        }
        ClearListRun(&chainClear, n * chainClearPerSample);
        return;
    }
    float* er[2] = {work[0], work[1]};
    float* dry[2] = {work[2], work[3]};
    float* wet[2] = {out[0], out[1]};

    if (envEnabled)
        EnvFollowerProcess(envFollower, in, work[6], n);
    // The follower and the dry delay read the input before the wet path writes to out, so in and
    // out may share buffers.
    MultiDelayProcess(dryDelay, in, dry, n);
    CopyWetInput(wet, in, n);
    MultiDelayProcess(wetDelay, wet, wet, n);
    BrFxProcessShelves(this, wet, n);
    // The reflections are taken from the damped wet signal before the late algorithm overwrites it
    // in place.
    EarlyReflProcess(early, wet, er, n);
    diffuser->Process(er, er, n);

    // Decided once for all five gains. If a single one moves, all go through GainRampProcess, and
    // each ramp must advance exactly once per block.
    const bool gainsIdle =
        GainIdle(earlyGain) && GainIdle(lateGain) && GainIdle(wetGain) && GainIdle(dryGain) && GainIdle(outputGain);
    if (!gainsIdle)
        GainRampProcess(earlyGain, er, er, n);
    late->Process(wet, wet, n);
    if (gainsIdle)
    {
        // No gain is ramping: the mix in one pass, with the same operations in
        // the same order as the stage-by-stage path below.
        const float eg = earlyGain->gain, lg = lateGain->gain, wg = wetGain->gain;
        const float dg = dryGain->gain, og = outputGain->gain;
        // Holds this block's envelope only when envEnabled is set; otherwise it is stale and the
        // second loop leaves it out.
        const float* env = work[6];
        for (int c = 0; c < 2; ++c)
        {
            float* y = wet[c];
            const float* e = er[c];
            const float* d = dry[c];
            if (envEnabled)
                for (uint64_t i = 0; i < n; ++i)
                    y[i] = og * (wg * ((lg * y[i] + eg * e[i]) * env[i]) + dg * d[i]);
            else
                for (uint64_t i = 0; i < n; ++i)
                    y[i] = og * (wg * (lg * y[i] + eg * e[i]) + dg * d[i]);
        }
    }
    else
    {
        GainRampProcess(lateGain, wet, wet, n);
        BufAdd(wet, er, 2, n);
        if (envEnabled)
            BufMultiply(wet, wet, work[6], n, 2);
        GainRampProcess(wetGain, wet, wet, n);
        GainRampProcess(dryGain, dry, dry, n);
        BufAdd(wet, dry, 2, n);
        GainRampProcess(outputGain, wet, wet, n);
    }
    MeterBlock(wet, n);
}

// Runs a switch segment with everything computed at once: bypass and chain, with and without
// envelope. The gains aimed by the Start commands decide what is heard, so one function serves
// both switches.
void BrFx::ProcessInterp(float** in, float** out, uint64_t n)
{
    float* er[2] = {work[0], work[1]};
    float* dry[2] = {work[2], work[3]};
    float* bypass[2] = {work[4], work[5]};
    float* wet[2] = {out[0], out[1]};
    // Switched off (an envelope switch runs this segment): the chain is fed
    // for it, so its memories must first be as silent as a clear leaves them;
    // they are listed again once the segment is over.
    ClearListFinish(&chainClear);
    ClearListRun(&spareClear, n * spareClearPerSample);
    // Marks the memories as dirty only when an envelope switch runs while the effect is off. An
    // enable in progress ends with the chain in use, and with clearAtOnce the next enable clears
    // everything anyway.
    if (!enabled && !enabling && !clearAtOnce)
        fedWhileOff = true;

    // Taken first, because the wet path may overwrite the input when the buffers are shared.
    GainRampProcess(bypassGain, in, bypass, n);
    float** chainIn = in;
    if (enabling)
    {
        // Switching on fades the chain's input, so the delays and the tank fill from silence
        // without a step. Switching off fades the output instead, further down. Either way
        // processedGain runs once per block.
        GainRampProcess(processedGain, in, wet, n);
        chainIn = wet;
    }
    BufCopy(wet, chainIn, 2, n);
    // Runs even with the envelope switched off, since a crossfade towards it needs its values from
    // the first sample.
    EnvFollowerProcess(envFollower, wet, work[6], n);
    MultiDelayProcess(dryDelay, wet, dry, n);

    CopyWetInput(wet, wet, n);
    MultiDelayProcess(wetDelay, wet, wet, n);
    BrFxProcessShelves(this, wet, n);
    EarlyReflProcess(early, wet, er, n);
    diffuser->Process(er, er, n);
    GainRampProcess(earlyGain, er, er, n);
    late->Process(wet, wet, n);
    GainRampProcess(lateGain, wet, wet, n);
    BufAdd(wet, er, 2, n);

    // envOff x wet + envOn x wet x envelope
    GainRampProcess(envOffGain, wet, er, n);
    // The share without envelope has just been saved in er, which is free once the early part is
    // added. Only then may wet be overwritten with the modulated share.
    BufMultiply(wet, wet, work[6], n, 2);
    GainRampProcess(envOnGain, wet, wet, n);
    BufAdd(wet, er, 2, n);

    GainRampProcess(wetGain, wet, wet, n);
    GainRampProcess(dryGain, dry, dry, n);
    BufAdd(wet, dry, 2, n);
    GainRampProcess(outputGain, wet, wet, n);
    if (!enabling)
        GainRampProcess(processedGain, wet, wet, n);
    // The bypass joins after the output gain, so at full bypass the input passes at its own level,
    // as ProcessSteady copies it when off.
    BufAdd(wet, bypass, 2, n);
    MeterBlock(wet, n);
}

// ---------------------------------------------------------------------------
// Level reads

void BrFx::GetLevels(float* left, float* right)
{
    // Reading resets the peak, so each call reports the maximum since the previous one and two
    // readers would take peaks from each other. With one input both sides show the louder channel.
    const float p0 = outPeak[0].exchange(0.0f, std::memory_order_relaxed);
    const float p1 = outPeak[1].exchange(0.0f, std::memory_order_relaxed);
    if (numIn == 1)
    {
        const float l = LevelDb(p0 > p1 ? p0 : p1);
        *left = l;
        *right = l;
    }
    else
    {
        *left = LevelDb(p0);
        *right = LevelDb(p1);
    }
}

bool BrFxMeterFresh(BrFx* fx)
{
    // Also resets the count: a second call returns false until another block has been metered.
    return fx->meterSamples.exchange(0, std::memory_order_relaxed) > 0;
}

int BrFxReadEnvLevels(BrFx* fx, float* inputDb, float* envelopeDb)
{
    return EnvFollowerReadLevels(fx->envFollower, inputDb, envelopeDb);
}

// ---------------------------------------------------------------------------
// Switch commands

void BrFxEnableStart(InterpFx* f)
{
    BrFx* fx = static_cast<BrFx*>(f);
    fx->StartSegment();
    // Asked after the segment is started. When it is false, both gains jump to their targets
    // instead of gliding.
    const bool interp = fx->Interpolating();
    if (SlotValue(&fx->enable) != 0.0f)
    {
        // Switching on from off: an envelope segment run while off may have
        // fed the chain; the fade-in starts from silence all the same. The
        // delay memories have been zero-filled while off; if that is not
        // over, the chain takes its zero spares (or, when they are not
        // ready, what is left is done now). The spares are taken before the
        // state is cleared, so that the late algorithm's reset points it at
        // its new memory.
        if (!fx->enabled)
        {
            if (fx->clearAtOnce)
                fx->Clear();
            else
            {
                // Relisting has to come before the test for pending work below; otherwise memory
                // fed while off would pass for zero and be heard in the fade-in.
                if (fx->fedWhileOff)
                    fx->ListChainMemory();
                fx->fedWhileOff = false;
                if (ClearListPending(&fx->chainClear) && !fx->TakeZeroSpares())
                    ClearListFinish(&fx->chainClear);
                fx->ClearState();
            }
        }
        // From here on ProcessInterp fades the chain's input. The flag stays set while the effect
        // is on, where it only decides at which end a processedGain of 1 is applied.
        fx->enabling = true;
        GainRampSet(fx->processedGain, 1.0f, interp);
        GainRampSet(fx->bypassGain, 0.0f, interp);
    }
    else
    {
        // The chain keeps its full input while its output fades, so the tail goes down with the
        // fade.
        fx->enabling = false;
        GainRampSet(fx->processedGain, 0.0f, interp);
        GainRampSet(fx->bypassGain, 1.0f, interp);
    }
}

void BrFxEnableFinish(InterpFx* f)
{
    BrFx* fx = static_cast<BrFx*>(f);
    LandRamp(fx->processedGain);
    LandRamp(fx->bypassGain);
    // The state changes only here, after the fade, so ProcessSteady switches path once the gains
    // have landed.
    fx->enabled = SlotValue(&fx->enable) != 0.0f;
    if (!fx->enabled)
    {
        // Silent from here on: the state at once, the delay memories a slice
        // per block while the chain stays off.
        if (fx->clearAtOnce)
            fx->Clear();
        else
        {
            fx->ClearState();
            // Listed after the fade has fed the chain for the last time; ProcessSteady then works
            // the list off.
            fx->ListChainMemory();
            fx->fedWhileOff = false;
        }
    }
}

void BrFxEnvEnableStart(InterpFx* f)
{
    BrFx* fx = static_cast<BrFx*>(f);
    fx->StartSegment();
    const bool interp = fx->Interpolating();
    const bool on = SlotValue(&fx->envEnable) != 0.0f;
    // The two targets add up to 1, so after the segment exactly one of the two paths in
    // ProcessInterp is heard.
    GainRampSet(fx->envOnGain, on ? 1.0f : 0.0f, interp);
    GainRampSet(fx->envOffGain, on ? 0.0f : 1.0f, interp);
}

void BrFxEnvEnableFinish(InterpFx* f)
{
    BrFx* fx = static_cast<BrFx*>(f);
    LandRamp(fx->envOnGain);
    LandRamp(fx->envOffGain);
    // From now on ProcessSteady runs the follower and multiplies by its envelope, or skips both.
    fx->envEnabled = SlotValue(&fx->envEnable) != 0.0f;
}

// ---------------------------------------------------------------------------
// Apply functions

void BrFxOnEnable(FxParam*, Fx* owner)
{
    BrFx* fx = AsBrFx(owner);
    // Queued as a pair in this order, since Finish lands the gains that Start aims. The commands
    // read the slot themselves when they run, so the value is not passed along.
    fx->RunCommand(BrFxEnableStart);
    fx->RunCommand(BrFxEnableFinish);
}

void BrFxOnReflType(FxParam* p, Fx* owner)
{
    BrFx* fx = AsBrFx(owner);
    float v = SlotValue(p);
    // Clamp before converting, so that no value can index outside the table.
    if (!(v >= 0.0f))
        v = 0.0f;
    if (v > static_cast<float>(kNumReflPatterns - 1))
        v = static_cast<float>(kNumReflPatterns - 1);
    // Truncates, so 11.9 selects pattern 11.
    int index = static_cast<int>(v);
    if (index < 0)
        index = 0;
    if (index > kNumReflPatterns - 1)
        index = kNumReflPatterns - 1;
    const ReflPattern* pattern = ReflPatterns[index];
    // While the effect interpolates, the pattern is handed over for a gradual change; otherwise it
    // takes effect immediately.
    if (fx->Interpolating())
        EarlyReflSetPattern(fx->early, pattern);
    else
        EarlyReflSetPatternNow(fx->early, pattern);
}

void BrFxOnReflSize(FxParam* p, Fx* owner)
{
    BrFx* fx = AsBrFx(owner);
    const float v = SlotValue(p);
    if (fx->Interpolating())
        EarlyReflSetSize(fx->early, v);
    else
        EarlyReflSetSizeNow(fx->early, v);
}

void SetBrEDampParam(FxParam* p, Fx* owner)
{
    BrFx* fx = AsBrFx(owner);
    // Tested first, so that at lower log levels the audio path pays for one relaxed load and no
    // formatting.
    if (gOvLogLevel.load(std::memory_order_relaxed) >= 4)
        OvLogDebug("BrFx", "SetBrEDampParam: param %s", p->name);
    // All five slots are read whichever one changed, because the middle gain enters both shelves:
    // moving it alters both differences and the overall gain.
    const EDampSpec spec = fx->CurrentEDamp();
    EqObjSpec low, high;
    BrFxDesignEDamp(fx->sampleRate, &spec, &low, &high);
    const bool interp = fx->Interpolating();
    EqObjInterpSetSpec(fx->lowShelf, &low, interp);
    EqObjInterpSetSpec(fx->highShelf, &high, interp);
}

void BrFxOnEnvEnable(FxParam*, Fx* owner)
{
    BrFx* fx = AsBrFx(owner);
    fx->RunCommand(BrFxEnvEnableStart);
    fx->RunCommand(BrFxEnvEnableFinish);
}

void BrFxOnEnvThresh(FxParam* p, Fx* owner)
{
    EnvFollowerSetThresholdDb(AsBrFx(owner)->envFollower, SlotValue(p));
}

void BrFxOnEnvAttack(FxParam* p, Fx* owner)
{
    EnvFollowerSetAttack(AsBrFx(owner)->envFollower, SlotValue(p));
}

void BrFxOnEnvHold(FxParam* p, Fx* owner)
{
    EnvFollowerSetHold(AsBrFx(owner)->envFollower, SlotValue(p));
}

void BrFxOnEnvRelease(FxParam* p, Fx* owner)
{
    EnvFollowerSetRelease(AsBrFx(owner)->envFollower, SlotValue(p));
}

static void SetDelayMs(BrFx* fx, MultiDelay* d, const FxParam* p)
{
    // The fraction is dropped: 0.5 ms at 44100 Hz is 22.05 and becomes 22 samples.
    float samples = fx->sampleRate * SlotValue(p) / 1000.0f;
    // Written as a negation so that a NaN ends at 0 too. The upper limit below keeps the value
    // within int, where the conversion is defined.
    if (!(samples >= 0.0f))
        samples = 0.0f;
    if (samples > 2.0e9f)
        samples = 2.0e9f;
    MultiDelaySetDelay(d, static_cast<int>(samples), fx->Interpolating() ? 1 : 0);
}

void BrFxOnDryDelay(FxParam* p, Fx* owner)
{
    BrFx* fx = AsBrFx(owner);
    SetDelayMs(fx, fx->dryDelay, p);
}

void BrFxOnWetDelay(FxParam* p, Fx* owner)
{
    BrFx* fx = AsBrFx(owner);
    SetDelayMs(fx, fx->wetDelay, p);
}

void BrFxOnWetMix(FxParam* p, Fx* owner)
{
    BrFx* fx = AsBrFx(owner);
    // Equal-power law: at 0.5 both gains are 0.707 and their squares add up to 1. At 0 the dry
    // gain is 1 and the wet gain practically 0; at 1 it is the reverse.
    const double x = SlotValue(p);
    const bool interp = fx->Interpolating();
    GainRampSet(fx->wetGain, static_cast<float>(std::cos((1.0 - x) * kPi / 2.0)), interp);
    GainRampSet(fx->dryGain, static_cast<float>(std::cos(x * kPi / 2.0)), interp);
}

void BrFxOnLateMix(FxParam* p, Fx* owner)
{
    BrFx* fx = AsBrFx(owner);
    // The same law as for the wet mix: 0 leaves only the early part, 1 only the late one.
    const double x = SlotValue(p);
    const bool interp = fx->Interpolating();
    GainRampSet(fx->lateGain, static_cast<float>(std::cos((1.0 - x) * kPi / 2.0)), interp);
    GainRampSet(fx->earlyGain, static_cast<float>(std::cos(x * kPi / 2.0)), interp);
}

void BrFxOnOutputGain(FxParam* p, Fx* owner)
{
    BrFx* fx = AsBrFx(owner);
    // Decibels to a linear factor: 0 dB gives 1, the maximum of 18 dB gives 7.94.
    GainRampSet(fx->outputGain, static_cast<float>(std::pow(10.0, static_cast<double>(SlotValue(p)) / 20.0)),
                fx->Interpolating());
}

void BrFxOnDiffusion(FxParam* p, Fx* owner)
{
    BrFx* fx = AsBrFx(owner);
    const float v = SlotValue(p);
    // One host slot drives two inner ones, the diffuser's and the late host's, each of which
    // applies the value in its own way; the diffuser glides over its own 30 ms. They receive the
    // checked value, so no NaN is passed on.
    FxParamSetTarget(&fx->diffuser->diffusion, v);
    FxParamSetTarget(&fx->late->diffusion, v);
}
