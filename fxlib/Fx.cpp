/*
 * Provides the machinery that drives an audio effect: memory, parameter slots, small containers
 * and the block loops. Fx::Process takes over parameter targets written by other threads,
 * activates the effect if needed and passes the audio on, whole or in fixed blocks. InterpFx cuts
 * that audio into interpolated segments and steady stretches, running queued commands between
 * segments. InterpTabFx supplies the values that glide: InterpValueSet lists them, BeginInterp
 * captures their addresses and steps, and EndInterp puts them on target. An unsettled effect holds
 * back its own parameters, which ties the last stage to the first.
 */
#include "fxlib/Fx.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#if defined(__x86_64__) || defined(_M_X64) || defined(__i386__)
#include <xmmintrin.h>
#define FX_HAVE_MXCSR 1
#else
// Without this control register DenormalGuard leaves the floating-point mode alone.
#define FX_HAVE_MXCSR 0
#endif

#include "fxlib/OvLog.h"

// ---------------------------------------------------------------------------
// Allocation

FxAllocHookFn gFxAllocHook = nullptr;
FxAllocHookFn gFxRetryHook = nullptr;
FxFreeHookFn gFxFreeHook = nullptr;

std::atomic<uint64_t> gFxParamWrites{0};

void* FxAlloc(size_t size)
{
    void* p = gFxAllocHook != nullptr ? gFxAllocHook(size) : std::malloc(size);
    // Memory from the retry hook is released through FxFree like any other, so the release hook
    // must accept it too.
    if (p == nullptr && gFxRetryHook != nullptr)
        p = gFxRetryHook(size);
    return p;
}

void* FxAllocZero(size_t size)
{
    void* p = FxAlloc(size);
    if (p != nullptr)
        std::memset(p, 0, size);
    return p;
}

void FxFree(void* p)
{
    if (p == nullptr)
        return;
    // The choice depends on the hook set now, not on how p was obtained. Allocation and release
    // hooks therefore have to be installed as a pair, before the first allocation.
    if (gFxFreeHook != nullptr)
        gFxFreeHook(p);
    else
        std::free(p);
}

// ---------------------------------------------------------------------------
// Parameter slots

void FxParamInit(FxParam* p, Fx* owner, const char* name, float min, float max, float defaultValue,
                 FxParamApplyFn apply, bool applyNow)
{
    p->min = min;
    p->max = max;
    p->defaultValue = defaultValue;
    p->name = name != nullptr ? name : "";
    p->apply = apply;
    p->value = defaultValue;
    p->target.store(defaultValue, std::memory_order_relaxed);
    p->dirty.store(0, std::memory_order_relaxed);
    p->owner = owner;

    if (owner != nullptr)
    {
        // The table doubles when full, so a 17th slot takes it from 16 to 32. If no memory is
        // obtained the old table stays and this slot is not registered, which means HandOverParams
        // does not visit it.
        if (owner->numParams >= owner->paramCapacity || owner->params == nullptr)
        {
            const int newCapacity = owner->paramCapacity > 0 ? owner->paramCapacity * 2 : 16;
            FxParam** grown = (FxParam**)FxAllocZero((size_t)newCapacity * sizeof(FxParam*));
            if (grown != nullptr)
            {
                if (owner->params != nullptr && owner->numParams > 0)
                    std::memcpy(grown, owner->params, (size_t)owner->numParams * sizeof(FxParam*));
                FxFree(owner->params);
                owner->params = grown;
                owner->paramCapacity = newCapacity;
            }
        }
        if (owner->params != nullptr && owner->numParams < owner->paramCapacity)
            owner->params[owner->numParams++] = p;
    }

    // Runs last, so the apply function finds the slot filled in and already registered. The owner
    // it gets may be null.
    if (applyNow && apply != nullptr)
        apply(p, owner);
}

// ---------------------------------------------------------------------------
// Ring list

void ArrayListInit(ArrayList* list, uint64_t elemSize, uint32_t capacity, bool grow)
{
    list->writeIndex = 0;
    list->readIndex = 0;
    list->count = 0;
    list->elemSize = elemSize;
    list->grow = grow;
    list->data = nullptr;
    // Capacity is raised only once storage exists, so 0 doubles as the mark of a list that cannot
    // hold anything.
    list->capacity = 0;
    if (capacity > 0 && elemSize > 0)
    {
        list->data = (unsigned char*)FxAlloc((size_t)(capacity * elemSize));
        if (list->data != nullptr)
            list->capacity = capacity;
    }
}

void ArrayListAdd(ArrayList* list, const void* element)
{
    if (list->capacity == 0)
        return; // a list without storage takes nothing

    if (list->count == list->capacity)
    {
        const uint32_t oldCapacity = list->capacity;
        unsigned char* grown = nullptr;
        // The limit keeps the doubled capacity from wrapping around in 32 bits.
        if (list->grow && oldCapacity <= UINT32_MAX / 2)
        {
            const uint32_t newCapacity = oldCapacity * 2;
            if (gOvLogLevel >= 4)
                OvLogDebug("ArrayList", "growing array from %d to %d items", (int)oldCapacity, (int)newCapacity);
            grown = (unsigned char*)FxAlloc((size_t)(newCapacity * list->elemSize));
            if (grown != nullptr)
            {
                // Oldest first: from readIndex to the end, then those before it.
                const size_t tail = (size_t)(oldCapacity - list->readIndex) * list->elemSize;
                // A full ring with readIndex 1 and capacity 4 holds its elements in the order 1,
                // 2, 3, 0. The three from the read position are copied first, then the one before
                // it.
                const size_t head = (size_t)list->readIndex * list->elemSize;
                std::memcpy(grown, list->data + head, tail);
                std::memcpy(grown + tail, list->data, head);
                FxFree(list->data);
                list->data = grown;
                // The copy is in order from index 0, so the next free place is right behind the
                // old elements.
                list->writeIndex = oldCapacity;
                list->readIndex = 0;
                list->capacity = newCapacity;
            }
        }
        if (grown == nullptr)
        {
            // Not growing (or no memory to grow into): lose the oldest element.
            if (!list->grow && gOvLogLevel >= 4)
                OvLogDebug("ArrayList", "array full (%d items), discarding oldest", (int)oldCapacity);
            // In a full ring the read and write positions coincide, so stepping past the oldest
            // element frees exactly the place written below.
            list->readIndex = list->readIndex + 1 >= list->capacity ? 0 : list->readIndex + 1;
            list->count -= 1;
        }
    }

    if (list->count < list->capacity)
    {
        std::memcpy(list->data + (size_t)list->writeIndex * list->elemSize, element, (size_t)list->elemSize);
        list->writeIndex = list->writeIndex + 1 >= list->capacity ? 0 : list->writeIndex + 1;
        list->count += 1;
    }
}

// Takes elements in the order they were added; out needs room for elemSize bytes.
void ArrayListGet(ArrayList* list, void* out)
{
    if (list->count == 0)
        return;
    std::memcpy(out, list->data + (size_t)list->readIndex * list->elemSize, (size_t)list->elemSize);
    list->readIndex = list->readIndex + 1 >= list->capacity ? 0 : list->readIndex + 1;
    list->count -= 1;
}

// Leaves the list without storage, so later additions are ignored and a second call has nothing to
// release.
void ArrayListFree(ArrayList* list)
{
    FxFree(list->data);
    list->data = nullptr;
    list->capacity = 0;
    list->count = 0;
    list->readIndex = 0;
    list->writeIndex = 0;
}

// ---------------------------------------------------------------------------
// Pointer list

void PtrListInit(PtrList* list, int capacity)
{
    list->items = nullptr;
    list->capacity = 0;
    list->count = 0;
    if (capacity > 0)
    {
        // Zero-filled because the loops over these lists stop at a null entry. The list does not
        // grow after this.
        list->items = (void**)FxAllocZero((size_t)capacity * sizeof(void*));
        if (list->items != nullptr)
            list->capacity = capacity;
    }
}

void PtrListFree(PtrList* list)
{
    FxFree(list->items);
    list->items = nullptr;
    list->capacity = 0;
    list->count = 0;
}

// ---------------------------------------------------------------------------
// Interpolated values

void InterpValueSet(InterpValue* v, float target, InterpTabFx* owner)
{
    v->target = target;
    if (owner->active && owner->interpEnabled)
    {
        PtrList& moving = owner->moving;
        bool listed = false;
        // A value must be listed only once: a second entry would be stepped twice per sample and
        // overshoot its target.
        for (int i = 0; i < moving.count; ++i)
        {
            if (moving.items[i] == v)
            {
                listed = true;
                break;
            }
        }
        if (!listed && moving.count >= moving.capacity)
        {
            // More values than the object was built for: this one cannot
            // glide, so it takes its target at once rather than being lost.
            v->current = target;
            v->step = 0.0f;
            return;
        }
        // Measured from wherever the value stands now, so a retargeted value gets a full segment
        // for the rest of its way: from 0.25 to 1 over 100 samples the step is 0.0075.
        v->step = (target - v->current) * owner->invInterpLen;
        if (!listed)
            moving.items[moving.count++] = v;
    }
    else
    {
        v->current = target;
    }
}

// ---------------------------------------------------------------------------
// Denormal guard

DenormalGuard::DenormalGuard()
{
#if FX_HAVE_MXCSR
    savedCsr = _mm_getcsr();
    // 0x8000 is flush-to-zero and 0x0040 is denormals-are-zero. Or-ing them in keeps the caller's
    // rounding mode and exception masks.
    _mm_setcsr((unsigned int)(savedCsr | 0x8040u));
#else
    savedCsr = 0;
#endif
}

DenormalGuard::~DenormalGuard()
{
#if FX_HAVE_MXCSR
    // Puts back the whole saved register, so nested guards unwind correctly in reverse order.
    _mm_setcsr((unsigned int)(savedCsr & 0xffffffffu));
#endif
}

// ---------------------------------------------------------------------------
// Fx

Fx::Fx(float sampleRate_, const char* name_)
    : name(name_ != nullptr ? name_ : ""),
      paramCapacity(16),
      numParams(0),
      params((FxParam**)FxAllocZero(16 * sizeof(FxParam*))),
      sampleRate(sampleRate_),
      numIn(2),
      numOut(2),
      numSide(0),
      blockLen(0),
      blockPos(0),
      active(false),
      fixedBlocks(false),
      noBlockHook(false),
      postProcess(false),
      interpEnabled(false),
      scannedWrites(0),
      rescan(true)
{
    // With capacity 0, the first FxParamInit tries to allocate the table again.
    if (params == nullptr)
        paramCapacity = 0;
}

// The destructor is pure virtual but still needs this body, because derived destructors call it.
// Only the table is released; the slots belong to the effect objects.
Fx::~Fx() { FxFree(params); }

void Fx::Reset()
{
    // Activate(false) runs while active still has its old value, and ResetState runs after it is
    // cleared. The next Process activates the effect again.
    Activate(false);
    active = false;
    ResetState();
}

void Fx::PostProcess(float**, float**, uint64_t) {}
void Fx::StartBlock() {}
void Fx::Activate(bool) {}
// An effect that has nothing but audio state to reset only needs to override Clear.
void Fx::ResetState() { Clear(); }
void Fx::Clear() {}
void Fx::ChannelsChanged() {}
bool Fx::IsSettled() { return true; }
void Fx::GetLevels(float*, float*) {}

namespace
{
int ClampChannels(int n) { return n < 0 ? 0 : (n > Fx::kMaxChannels ? Fx::kMaxChannels : n); }

// Copies up to four pointers into a local array (the rest of it null).
void CopyPointers(float** dst, float* const* src, int n)
{
    // Entries past n become null, and a null src gives all nulls; AdvancePointers then leaves
    // those entries alone.
    for (int i = 0; i < Fx::kMaxChannels; ++i)
        dst[i] = (src != nullptr && i < n) ? src[i] : nullptr;
}

void AdvancePointers(float** p, int n, uint64_t m)
{
    for (int i = 0; i < n; ++i)
        if (p[i] != nullptr)
            p[i] += m;
}
} // namespace

void Fx::HandOverParams()
{
    for (int i = 0; i < numParams; ++i)
    {
        FxParam* p = params[i];
        if (p == nullptr || p->dirty.load(std::memory_order_relaxed) == 0)
            continue;
        // Checked for each slot, because applying one may start a change in the owner. The slots
        // after it then wait, even within the same scan.
        if (p->owner != nullptr && !p->owner->IsSettled())
        {
            // Stays dirty until the owner has finished its change; the next
            // call looks again.
            rescan = true;
            continue;
        }
        int32_t expected = 1;
        // The flag is lowered before the target is read. A write landing in between raises it
        // again and is looked at in a later scan, so the newest target is not lost.
        if (!p->dirty.compare_exchange_strong(expected, 0, std::memory_order_acq_rel, std::memory_order_relaxed))
            continue;
        float t = p->target.load(std::memory_order_relaxed);
        // NaN compares false with both limits and would pass through the clamp below.
        if (std::isnan(t))
            continue; // not a value: keep the one in force
        if (t < p->min)
            t = p->min;
        else if (t > p->max)
            t = p->max;
        // An unchanged value is not applied, so it cannot set off a needless glide.
        if (t == p->value)
            continue;
        // Stored before the call, since the apply function receives the slot and has to find the
        // new value there.
        p->value = t;
        if (p->apply != nullptr)
            p->apply(p, p->owner);
    }
}

void Fx::Process(float** inputs, float** outputs, uint64_t n)
{
    // Hand over the targets other threads have written. A slot turns dirty
    // only in FxParamSetTarget, which counts the write after raising the
    // slot's flag: while the count stands where it stood before the last scan
    // (and no slot was left waiting) no slot can be dirty, and the scan would
    // find nothing. A write during the scan moves the count for the next call.
    const uint64_t writes = gFxParamWrites.load(std::memory_order_acquire);
    if (rescan || writes != scannedWrites)
    {
        scannedWrites = writes;
        // Cleared before the scan, which sets it again when a slot has to wait.
        rescan = false;
        HandOverParams();
    }

    // Activation comes after the hand-over, so on a first call the parameters are applied while
    // the effect is inactive: commands run directly and values jump instead of gliding.
    if (!active)
    {
        Activate(true);
        active = true;
    }

    if (!fixedBlocks)
    {
        ProcessBlock(inputs, outputs, n);
        if (postProcess)
            PostProcess(inputs, outputs, n);
        return;
    }

    const int nIn = ClampChannels(numIn + numSide);
    const int nOut = ClampChannels(numOut);
    // Local copies, so that advancing them leaves the caller's pointer arrays unchanged.
    float* in[kMaxChannels];
    float* out[kMaxChannels];
    CopyPointers(in, inputs, nIn);
    CopyPointers(out, outputs, nOut);
    // A length of 0 would give pieces of 0 samples and the loop would not end.
    const uint64_t len = blockLen < 1 ? 1 : blockLen;

    while (n != 0)
    {
        if (blockPos >= len)
            blockPos = 0; // the block length was shortened mid-block
        if (blockPos == 0 && !noBlockHook)
            StartBlock();
        // blockPos carries over between calls. With len 64, blockPos 40 and n 100 the pieces are
        // 24, 64 and 12, and the next call continues at 12.
        const uint64_t left = len - blockPos;
        const uint64_t m = left < n ? left : n;
        ProcessBlock(in, out, m);
        if (postProcess)
            PostProcess(in, out, m);
        // Only after PostProcess, which must see the same samples as ProcessBlock.
        AdvancePointers(in, nIn, m);
        AdvancePointers(out, nOut, m);
        blockPos += m;
        n -= m;
        if (blockPos >= len || noBlockHook)
            blockPos = 0;
    }
}

// ---------------------------------------------------------------------------
// InterpFx

InterpFx::InterpFx(float sampleRate_, const char* name_)
    : Fx(sampleRate_, name_), samplesLeft(0), interpLen(0), invInterpLen(0.0f), segmentStarting(false)
{
    interpEnabled = true;
    // The ring grows, so a fifth waiting command doubles it instead of pushing out the first.
    ArrayListInit(&commands, sizeof(InterpFxCommand), 4, true);
}

InterpFx::~InterpFx() { ArrayListFree(&commands); }

void InterpFx::SetInterpLength(uint64_t) {}
void InterpFx::EndInterp() {}
void InterpFx::BeginInterp() {}

// While this is false HandOverParams leaves the owner's slots dirty, so a parameter change waits
// for the running segment and queued commands. An inactive effect counts as settled.
bool InterpFx::IsSettled() { return !(active && (samplesLeft != 0 || commands.count != 0)); }

void InterpFx::ProcessBlock(float** inputs, float** outputs, uint64_t n)
{
    const int nIn = ClampChannels(numIn + numSide);
    const int nOut = ClampChannels(numOut);
    float* in[kMaxChannels];
    float* out[kMaxChannels];
    CopyPointers(in, inputs, nIn);
    CopyPointers(out, outputs, nOut);

    while (n != 0)
    {
        // A running segment goes first, then waiting commands, and steady processing only when
        // neither is left. With 10 samples left, n 64 and one command that starts no segment, 10
        // are interpolated, the command runs and 54 are steady.
        if (samplesLeft > 0)
        {
            // Put off until the first sample is due, so a command may set values before or after
            // it starts the segment.
            if (segmentStarting)
            {
                BeginInterp();
                segmentStarting = false;
            }
            const uint64_t m = samplesLeft < n ? samplesLeft : n;
            ProcessInterp(in, out, m);
            AdvancePointers(in, nIn, m);
            AdvancePointers(out, nOut, m);
            samplesLeft -= m;
            n -= m;
            if (samplesLeft == 0)
                EndInterp();
        }
        else if (commands.count == 0)
        {
            ProcessSteady(in, out, n);
            return;
        }
        else
        {
            InterpFxCommand c = nullptr;
            ArrayListGet(&commands, &c);
            // Uses up no samples. If the command starts a segment, the next command waits until
            // that segment has run out.
            if (c != nullptr)
                c(this);
        }
    }
}

void InterpFx::Reset()
{
    if (samplesLeft != 0 || commands.count != 0)
    {
        const bool wasEnabled = interpEnabled;
        // With interpolation off, values set by the commands jump, StartSegment does nothing and
        // RunCommand calls directly instead of refilling the queue being emptied.
        interpEnabled = false;
        // The running change is completed first, so the commands build on finished values.
        EndInterp();
        samplesLeft = 0;
        while (commands.count != 0)
        {
            InterpFxCommand c = nullptr;
            ArrayListGet(&commands, &c);
            if (c != nullptr)
                c(this);
        }
        interpEnabled = wasEnabled;
    }
    Activate(false);
    active = false;
    // A segment may have been started without reaching its first sample; the next one must not
    // inherit its flag.
    segmentStarting = false;
    ResetState();
}

// ---------------------------------------------------------------------------
// InterpTabFx

InterpTabFx::InterpTabFx(float sampleRate_, const char* name_, int maxValues_)
    : InterpFx(sampleRate_, name_),
      numMoving(0),
      numMovingB(0),
      numMovingC(0),
      maxValues(maxValues_ > 0 ? maxValues_ : 0),
      extraCapacity(0),
      valuePtrs(nullptr),
      steps(nullptr),
      extraPtrs(nullptr)
{
    PtrListInit(&moving, maxValues);
    PtrListInit(&movingB, 0);
    PtrListInit(&movingC, 0);
    // At least one entry is requested, because an allocation of 0 bytes may return null and would
    // look like a failure.
    valuePtrs = (float**)FxAlloc((size_t)(maxValues > 0 ? maxValues : 1) * sizeof(float*));
    steps = (float*)FxAlloc((size_t)(maxValues > 0 ? maxValues : 1) * sizeof(float));
    if (valuePtrs == nullptr || steps == nullptr)
        maxValues = 0;
}

InterpTabFx::~InterpTabFx()
{
    FxFree(valuePtrs);
    FxFree(steps);
    FxFree(extraPtrs);
    PtrListFree(&moving);
    PtrListFree(&movingB);
    PtrListFree(&movingC);
}

void InterpTabFx::BeginInterp()
{
    // Shared by all three lists, so their entries lie one after another in valuePtrs and steps and
    // together stay within maxValues.
    int k = 0;

    // Records of the first two lists are InterpValues.
    auto collect = [&](const PtrList& list, int& count) {
        count = 0;
        for (int i = 0; i < list.count && list.items[i] != nullptr && k < maxValues; ++i, ++k)
        {
            InterpValue* v = (InterpValue*)list.items[i];
            // The address is kept, not the value, so StepValues moves the record itself. Records
            // must stay where they are until the segment ends.
            valuePtrs[k] = &v->current;
            steps[k] = v->step;
            ++count;
        }
    };
    collect(moving, numMoving);
    collect(movingB, numMovingB);
    // Records of the third list carry a fourth float after target, current and step.
    numMovingC = 0;
    // The constructor sets extraCapacity to 0, so this loop takes nothing unless that is raised
    // and extraPtrs is given storage.
    for (int i = 0; i < movingC.count && movingC.items[i] != nullptr && k < maxValues && i < extraCapacity;
         ++i, ++k)
    {
        float* rec = (float*)movingC.items[i];
        valuePtrs[k] = &rec[1];
        steps[k] = rec[2];
        extraPtrs[i] = &rec[3];
        ++numMovingC;
    }
}

void InterpTabFx::EndInterp()
{
    for (int i = 0; i < moving.count && moving.items[i] != nullptr; ++i)
    {
        InterpValue* v = (InterpValue*)moving.items[i];
        // Removes the rounding error of the summed steps, and also brings in values that were
        // listed but not captured.
        v->current = v->target;
    }
    numMoving = 0;
    numMovingB = 0;
    numMovingC = 0;
    // Emptied so that the next segment moves only values set after this one.
    moving.count = 0;
    movingB.count = 0;
    movingC.count = 0;
}
