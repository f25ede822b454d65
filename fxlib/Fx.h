// Effect objects: the base classes of every audio object of the reverb, the
// effect-side parameter slot, interpolated values, the command ring, the
// pointer list, the allocation hooks and the denormal guard.
//
// Threads: Fx::Process, ProcessBlock, the apply functions, the queued commands
// and Reset run on the thread that drives the effect. The only hand-over from
// other threads is an FxParam's target and dirty flag (FxParamSetTarget).
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

// ---------------------------------------------------------------------------
// Allocation hooks. All null unless a host of the library installs them.

typedef void* (*FxAllocHookFn)(size_t size);
typedef void (*FxFreeHookFn)(void* p);

extern FxAllocHookFn gFxAllocHook; // allocation (size in, memory out)
extern FxAllocHookFn gFxRetryHook; // called with the same size when allocation gave null
extern FxFreeHookFn gFxFreeHook;   // release

// The allocation hook, else malloc; a null result goes to the retry hook when set.
void* FxAlloc(size_t size);
// FxAlloc, then zero-fills whatever was obtained.
void* FxAllocZero(size_t size);
// Ignores null; else the release hook, else free.
void FxFree(void* p);

// ---------------------------------------------------------------------------
// Parameter slots

struct FxParam;
class Fx;
class InterpFx;
class InterpTabFx;

// Applies a slot's new value to its owner.
typedef void (*FxParamApplyFn)(FxParam* p, Fx* owner);

// One effect-side parameter slot, a member of the effect object that owns it.
struct FxParam
{
    float value;            // the value currently applied (effect thread only)
    const char* name;       // not owned; "" when none is given
    float min;
    float max;
    float defaultValue;
    FxParamApplyFn apply;   // or null
    Fx* owner;              // or null
    std::atomic<float> target;   // written by the threads that set parameters
    std::atomic<int32_t> dirty;  // 1: target holds a value not yet handed over
};

// Sets up a slot and, when owner is set, registers it with the owner. With
// applyNow and an apply function, applies the default at once.
void FxParamInit(FxParam* p, Fx* owner, const char* name, float min, float max, float defaultValue,
                 FxParamApplyFn apply, bool applyNow);

// Writes a new target from any thread: stores the target, then marks the slot
// dirty with an atomic read-modify-write (which publishes the target to the
// effect thread), then counts the write in gFxParamWrites. A target written
// while the slot is still dirty replaces the pending one. Only the slot itself
// is touched (it may be set before its owner has registered it).
inline void FxParamSetTarget(FxParam* p, float target);

// Count of FxParamSetTarget calls, any slot of any effect. Fx::Process scans
// its slots only when it has moved since that effect's last scan.
extern std::atomic<uint64_t> gFxParamWrites;

// ---------------------------------------------------------------------------
// Ring list of fixed-size elements

struct ArrayList
{
    uint32_t writeIndex;
    uint32_t readIndex;
    uint32_t count;
    uint64_t elemSize;  // bytes
    uint32_t capacity;  // elements
    bool grow;          // double when full; else drop the oldest
    unsigned char* data;
};

// No storage when capacity is 0 (such a list takes nothing).
void ArrayListInit(ArrayList* list, uint64_t elemSize, uint32_t capacity, bool grow);
// Appends a copy of elemSize bytes; grows or drops the oldest when full.
void ArrayListAdd(ArrayList* list, const void* element);
// Copies the oldest element to out and removes it. The caller first checks
// that count is not 0 (an empty list leaves out untouched).
void ArrayListGet(ArrayList* list, void* out);
void ArrayListFree(ArrayList* list);

// ---------------------------------------------------------------------------
// Pointer list

struct PtrList
{
    void** items;
    int capacity;
    int count;
};

// No storage when capacity is 0.
void PtrListInit(PtrList* list, int capacity);
void PtrListFree(PtrList* list);

// ---------------------------------------------------------------------------
// Interpolated value: moves linearly from current to target during a segment.

struct InterpValue
{
    float target;
    float current;
    float step;
};

// Sets a new target. On an active owner with interpolation on, the step covers
// the whole segment length and the value is listed for the next segment (once);
// otherwise current jumps to the target. Does not start a segment.
void InterpValueSet(InterpValue* v, float target, InterpTabFx* owner);

// ---------------------------------------------------------------------------
// Denormal guard: flush-to-zero and denormals-are-zero for its lifetime, on
// the calling thread.

struct DenormalGuard
{
    uint64_t savedCsr;

    DenormalGuard();
    ~DenormalGuard();
    DenormalGuard(const DenormalGuard&) = delete;
    DenormalGuard& operator=(const DenormalGuard&) = delete;
};

// ---------------------------------------------------------------------------
// Fx: the base of every effect object.

class Fx
{
public:
    const char* name;       // not owned; "" when none is given
    int paramCapacity;      // capacity of params, 16 at construction, doubled when full
    int numParams;
    FxParam** params;       // registered slots, in registration order
    float sampleRate;       // Hz
    int numIn;              // main inputs (2)
    int numOut;             // outputs (2)
    int numSide;            // side-chain inputs (0); written by the effect controller
    uint64_t blockLen;      // internal block length in fixed-block mode
    uint64_t blockPos;      // samples already processed of the current internal block
    bool active;            // false until the first Process, false again after Reset
    bool fixedBlocks;       // fixed internal block mode
    bool noBlockHook;       // each call a fresh sub-block, no StartBlock
    bool postProcess;       // call PostProcess after each ProcessBlock
    bool interpEnabled;     // interpolation permitted
    uint64_t scannedWrites; // gFxParamWrites as read before the last scan of the slots
    bool rescan;            // scan at the next Process whatever the count (set at
                            // construction and while a slot waits for its owner)

    // Most pointers ever passed in each direction (main plus side-chain inputs).
    static constexpr int kMaxChannels = 4;

    Fx(float sampleRate, const char* name);
    virtual ~Fx() = 0;

    virtual void Reset();
    // inputs: numIn + numSide pointers (main first); outputs: numOut pointers.
    virtual void ProcessBlock(float** inputs, float** outputs, uint64_t n) = 0;
    virtual void PostProcess(float** inputs, float** outputs, uint64_t n);
    // Start of each internal block in fixed-block mode.
    virtual void StartBlock();
    virtual void Activate(bool on);
    virtual void ResetState();
    // Clears the audio state.
    virtual void Clear();
    // Called by the effect controller after it changed numSide.
    virtual void ChannelsChanged();
    virtual bool IsSettled();
    virtual void GetLevels(float* left, float* right);

    // The driver, once per host block: hands over dirty slots, activates on the
    // first call, then runs the effect whole or in fixed internal blocks.
    void Process(float** inputs, float** outputs, uint64_t n);
    // Process's scan of the slots: takes over each dirty slot whose owner is
    // settled (clamped, NaN ignored, applied when it changes the value).
    void HandOverParams();

    void SetFixedBlockLength(uint64_t n)
    {
        fixedBlocks = true;
        noBlockHook = false;
        blockLen = n < 1 ? 1 : n;
    }

    Fx(const Fx&) = delete;
    Fx& operator=(const Fx&) = delete;
};

inline void FxParamSetTarget(FxParam* p, float target)
{
    p->target.store(target, std::memory_order_relaxed);
    p->dirty.exchange(1, std::memory_order_acq_rel);
    gFxParamWrites.fetch_add(1, std::memory_order_release);
}

// ---------------------------------------------------------------------------
// InterpFx: an effect that turns changes into interpolation segments and runs
// deferred setter commands between them.

typedef void (*InterpFxCommand)(InterpFx* fx);

class InterpFx : public Fx
{
public:
    uint64_t samplesLeft;   // samples left in the running segment; 0: none runs
    uint64_t interpLen;     // segment length in samples
    float invInterpLen;     // 1 / interpLen, or 0
    bool segmentStarting;   // BeginInterp is due before the next segment sample
    ArrayList commands;     // InterpFxCommand entries, oldest first

    InterpFx(float sampleRate, const char* name);
    ~InterpFx() override;

    void Reset() override;
    void ProcessBlock(float** inputs, float** outputs, uint64_t n) override;
    bool IsSettled() override;

    // Passes the segment length on to sub-objects.
    virtual void SetInterpLength(uint64_t samples);
    // Samples inside a segment.
    virtual void ProcessInterp(float** inputs, float** outputs, uint64_t n) = 0;
    // Samples outside any segment.
    virtual void ProcessSteady(float** inputs, float** outputs, uint64_t n) = 0;
    // A segment has run out.
    virtual void EndInterp();
    // Before the first sample of a segment.
    virtual void BeginInterp();

    void SetInterpTime(double seconds)
    {
        interpLen = (uint64_t)((double)sampleRate * seconds);
        invInterpLen = interpLen != 0 ? 1.0f / (float)interpLen : 0.0f;
        SetInterpLength(interpLen);
    }

    void StartSegment()
    {
        if (active && interpEnabled)
        {
            samplesLeft = interpLen;
            segmentStarting = true;
        }
    }

    // Queues the setter while the effect runs with interpolation; else calls it now.
    void RunCommand(InterpFxCommand c)
    {
        if (active && interpEnabled)
            ArrayListAdd(&commands, &c);
        else
            c(this);
    }
};

// ---------------------------------------------------------------------------
// InterpTabFx: an InterpFx whose interpolated values are InterpValue records,
// collected at the start of each segment and stepped once per sample.

class InterpTabFx : public InterpFx
{
public:
    int numMoving;          // entries of moving captured by BeginInterp
    int numMovingB;         // entries of movingB captured by BeginInterp
    int numMovingC;         // entries of movingC captured by BeginInterp
    int maxValues;          // interpolated values given to the constructor
    int extraCapacity;      // entries of extraPtrs (0)
    float** valuePtrs;      // maxValues entries: the current of each moving value
    float* steps;           // maxValues entries: its step
    float** extraPtrs;      // fourth floats of movingC's records (null)
    PtrList moving;         // InterpValue* set since the last segment began
    PtrList movingB;        // further InterpValue* lists, never filled here
    PtrList movingC;

    InterpTabFx(float sampleRate, const char* name, int maxValues);
    ~InterpTabFx() override;

    void EndInterp() override;
    void BeginInterp() override;

    // Once per sample in ProcessInterp, before computing that sample.
    void StepValues()
    {
        for (int i = 0; i < numMoving; ++i)
            *valuePtrs[i] += steps[i];
    }
};
