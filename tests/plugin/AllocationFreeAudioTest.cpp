// The audio thread never allocates, frees or locks.
//
// This test has its own executable (alloc_free_tests): it replaces the global
// allocation functions of the process (malloc and its relatives, forwarding to
// glibc's __libc_* entries, and every operator new and delete), and the link
// wraps the blocking lock calls (-Wl,--wrap: pthread_mutex_lock and _trylock,
// pthread_rwlock_rdlock and _wrlock, pthread_cond_wait). Each is counted while
// the calling thread is inside a processBlock call (a thread-local flag), so
// what the test itself does around the blocks is not counted.
//
// The lock count works below the processor: the processor's lock is a
// juce::CriticalSection, a pthread mutex, so every acquisition of it (or of any
// other mutex) shows up. The one lock the audio thread may take is the
// processor's, in the VST3 build, where JUCE applies the host's parameter
// changes on the audio thread through OvParameter::setValue just before the
// block: the test plays that case too and expects exactly one acquisition per
// setValue, and no allocation.
//
// Built only without sanitizers (they bring their own allocator).
#include "tests/plugin/PluginTestUtil.h"

#include <pthread.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <new>
#include <random>
#include <string>

using namespace brtest;

// ---------------------------------------------------------------------------
// Counting

namespace
{
thread_local bool tOnAudioThread = false;
std::atomic<long> gHeapCalls{0};
std::atomic<long> gLockCalls{0};

inline void NoteHeap()
{
    if (tOnAudioThread)
        gHeapCalls.fetch_add(1, std::memory_order_relaxed);
}
inline void NoteLock()
{
    if (tOnAudioThread)
        gLockCalls.fetch_add(1, std::memory_order_relaxed);
}

struct Counts
{
    long heap = 0;
    long locks = 0;
};

// Runs f as the audio thread runs a block: counted.
template <typename F>
Counts OnAudioThread(F&& f)
{
    const long heap0 = gHeapCalls.load();
    const long locks0 = gLockCalls.load();
    tOnAudioThread = true;
    f();
    tOnAudioThread = false;
    return {gHeapCalls.load() - heap0, gLockCalls.load() - locks0};
}
} // namespace

extern "C"
{
    void* __libc_malloc(size_t);
    void* __libc_calloc(size_t, size_t);
    void* __libc_realloc(void*, size_t);
    void* __libc_memalign(size_t, size_t);
    void __libc_free(void*);

    void* malloc(size_t n)
    {
        NoteHeap();
        return __libc_malloc(n);
    }
    void* calloc(size_t n, size_t size)
    {
        NoteHeap();
        return __libc_calloc(n, size);
    }
    void* realloc(void* p, size_t n)
    {
        NoteHeap();
        return __libc_realloc(p, n);
    }
    void free(void* p)
    {
        if (p != nullptr)
            NoteHeap();
        __libc_free(p);
    }
    void* memalign(size_t alignment, size_t n)
    {
        NoteHeap();
        return __libc_memalign(alignment, n);
    }
    void* aligned_alloc(size_t alignment, size_t n)
    {
        NoteHeap();
        return __libc_memalign(alignment, n);
    }
    int posix_memalign(void** out, size_t alignment, size_t n)
    {
        NoteHeap();
        if (alignment < sizeof(void*) || (alignment & (alignment - 1)) != 0)
            return 22; // EINVAL
        void* p = __libc_memalign(alignment, n);
        if (p == nullptr)
            return 12; // ENOMEM
        *out = p;
        return 0;
    }
    void* valloc(size_t n)
    {
        NoteHeap();
        return __libc_memalign(4096, n);
    }

    int __real_pthread_mutex_lock(pthread_mutex_t*);
    int __real_pthread_mutex_trylock(pthread_mutex_t*);
    int __real_pthread_rwlock_rdlock(pthread_rwlock_t*);
    int __real_pthread_rwlock_wrlock(pthread_rwlock_t*);
    int __real_pthread_cond_wait(pthread_cond_t*, pthread_mutex_t*);

    int __wrap_pthread_mutex_lock(pthread_mutex_t* m)
    {
        NoteLock();
        return __real_pthread_mutex_lock(m);
    }
    int __wrap_pthread_mutex_trylock(pthread_mutex_t* m)
    {
        NoteLock();
        return __real_pthread_mutex_trylock(m);
    }
    int __wrap_pthread_rwlock_rdlock(pthread_rwlock_t* l)
    {
        NoteLock();
        return __real_pthread_rwlock_rdlock(l);
    }
    int __wrap_pthread_rwlock_wrlock(pthread_rwlock_t* l)
    {
        NoteLock();
        return __real_pthread_rwlock_wrlock(l);
    }
    int __wrap_pthread_cond_wait(pthread_cond_t* c, pthread_mutex_t* m)
    {
        NoteLock();
        return __real_pthread_cond_wait(c, m);
    }
}

namespace
{
void* CountedNew(size_t n)
{
    NoteHeap();
    if (n == 0)
        n = 1;
    if (void* p = __libc_malloc(n))
        return p;
    throw std::bad_alloc();
}
void* CountedNewAligned(size_t n, size_t alignment)
{
    NoteHeap();
    if (n == 0)
        n = 1;
    if (void* p = __libc_memalign(alignment, n))
        return p;
    throw std::bad_alloc();
}
void CountedDelete(void* p)
{
    if (p == nullptr)
        return;
    NoteHeap();
    __libc_free(p);
}
} // namespace

void* operator new(size_t n) { return CountedNew(n); }
void* operator new[](size_t n) { return CountedNew(n); }
void* operator new(size_t n, const std::nothrow_t&) noexcept
{
    NoteHeap();
    return __libc_malloc(n == 0 ? 1 : n);
}
void* operator new[](size_t n, const std::nothrow_t&) noexcept
{
    NoteHeap();
    return __libc_malloc(n == 0 ? 1 : n);
}
void* operator new(size_t n, std::align_val_t a) { return CountedNewAligned(n, size_t(a)); }
void* operator new[](size_t n, std::align_val_t a) { return CountedNewAligned(n, size_t(a)); }
void* operator new(size_t n, std::align_val_t a, const std::nothrow_t&) noexcept
{
    NoteHeap();
    return __libc_memalign(size_t(a), n == 0 ? 1 : n);
}
void* operator new[](size_t n, std::align_val_t a, const std::nothrow_t&) noexcept
{
    NoteHeap();
    return __libc_memalign(size_t(a), n == 0 ? 1 : n);
}
void operator delete(void* p) noexcept { CountedDelete(p); }
void operator delete[](void* p) noexcept { CountedDelete(p); }
void operator delete(void* p, size_t) noexcept { CountedDelete(p); }
void operator delete[](void* p, size_t) noexcept { CountedDelete(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { CountedDelete(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { CountedDelete(p); }
void operator delete(void* p, std::align_val_t) noexcept { CountedDelete(p); }
void operator delete[](void* p, std::align_val_t) noexcept { CountedDelete(p); }
void operator delete(void* p, size_t, std::align_val_t) noexcept { CountedDelete(p); }
void operator delete[](void* p, size_t, std::align_val_t) noexcept { CountedDelete(p); }

// ---------------------------------------------------------------------------
// The audio side as a host drives it

namespace
{
const double kRates[] = {8000, 22050, 32000, 44100, 48000, 88200, 96000, 176400, 192000};

class AllocationFreeAudio : public ProcessorFixture
{
protected:
    std::unique_ptr<Br6Processor> p;
    juce::AudioBuffer<float> buffer{2, 8192};
    juce::MidiBuffer midi;
    std::mt19937 rng{11};
    Counts total;
    double outputEnergy = 0.0;
    std::string where;
    std::vector<std::string> findings;

    void TearDown() override { p.reset(); }

    void Start(double rate, int prepared, int numIn = 2)
    {
        p = MakeProcessor(juce::AudioProcessor::wrapperType_VST3);
        ASSERT_NE(p, nullptr);
        ASSERT_TRUE(Prepare(*p, rate, prepared, numIn));
        total = {};
        outputEnergy = 0.0;
    }

    void Note(const Counts& c, const std::string& what)
    {
        if (c.heap != 0 || c.locks != 0)
            findings.push_back(where + ": " + what + ": " + std::to_string(c.heap) + " heap calls, " +
                               std::to_string(c.locks) + " lock calls");
        total.heap += c.heap;
        total.locks += c.locks;
    }

    // Plays `samples` samples in blocks of `block` (noise bursts at the start
    // of every 20th block, silence otherwise), each block counted.
    void Play(int samples, int block, const std::string& what)
    {
        std::uniform_real_distribution<float> u(-0.5f, 0.5f);
        for (int done = 0, k = 0; done < samples; done += block, ++k)
        {
            const int n = std::min(block, samples - done);
            // Same channels, fewer samples: no reallocation.
            buffer.setSize(2, n, false, false, true);
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < n; ++i)
                    buffer.setSample(c, i, k % 20 == 0 && i < 64 ? u(rng) : 0.0f);
            Note(OnAudioThread([&] { p->processBlock(buffer, midi); }), what);
            // What comes out where the input was silent: the reverb's tail.
            for (int c = 0; c < 2; ++c)
                for (int i = k % 20 == 0 ? 64 : 0; i < n; ++i)
                    outputEnergy += double(buffer.getSample(c, i)) * buffer.getSample(c, i);
        }
    }

    // Long enough for every transition to run out: fades, crossfades, the
    // diffusion's glide and the switch segments (a quarter of a second).
    void Settle(const std::string& what, int block = 512) { Play(int(p->getSampleRate() * 0.25), block, what); }
};
} // namespace

TEST_F(AllocationFreeAudio, TheCountingSeesAllocationsAndLocks)
{
    // The seams work: what the test counts is what the audio thread does.
    juce::CriticalSection cs;
    const Counts c = OnAudioThread([&] {
        void* volatile m = std::malloc(16);
        std::free(m);
        auto* volatile v = new std::vector<int>(8);
        delete v;
        const juce::ScopedLock sl(cs);
    });
    EXPECT_EQ(c.heap, 6); // malloc, free; new and delete of the vector and of its storage
    EXPECT_EQ(c.locks, 1);
}

TEST_F(AllocationFreeAudio, EveryRateEveryParameterKind)
{
    for (double rate : kRates)
    {
        where = std::to_string(int(rate)) + " Hz";
        Start(rate, 512);
        if (HasFatalFailure())
            return;
        Play(int(rate * 0.1), 512, "first blocks after prepareToPlay");

        // Every parameter over its range from a host control thread (stepped
        // ones over every step), the next blocks taking the values over.
        auto& params = p->getParameters();
        for (int i = 0; i < params.size(); ++i)
        {
            auto* op = Param(*p, i);
            const int steps = op->isDiscrete() ? op->getNumSteps() : 4;
            for (int s = 0; s <= steps; ++s)
            {
                const float v = s == steps ? op->getDefaultValue() : float(s) / float(std::max(1, steps - 1));
                op->setValue(std::min(1.0f, v));
                Play(2048, 512, "after parameter " + std::to_string(i));
            }
            // Stepped through while a transition runs: changes wait in their slots.
            for (int s = 0; s < 8; ++s)
            {
                op->setValue(float(s % 2));
                Play(64, 64, "quick changes of parameter " + std::to_string(i));
            }
            op->setValue(op->getDefaultValue());
            Settle("settling parameter " + std::to_string(i));
        }

        // The switches that run as segments of the effect.
        for (int idx : {int(kBr6Enable), int(kBr6EnvEnable), int(kBr6LateAlg)})
        {
            auto* op = Param(*p, idx);
            for (float v : {0.0f, 1.0f, 0.0f, 1.0f})
            {
                op->setValue(v);
                Settle("switch " + std::to_string(idx));
            }
            // Switched back and forth faster than its fade.
            for (int k = 0; k < 6; ++k)
            {
                op->setValue(float(k % 2));
                Play(128, 128, "fast switch " + std::to_string(idx));
            }
            op->setValue(op->getDefaultValue());
            Settle("switch " + std::to_string(idx) + " back");
        }
        p->getBypassParameter()->setValue(1.0f);
        Settle("host bypass on");
        p->getBypassParameter()->setValue(0.0f);
        Settle("host bypass off");

        // A state restore of random values, then the defaults again.
        juce::MemoryBlock saved;
        p->getStateInformation(saved);
        std::vector<float> blob(27);
        std::uniform_real_distribution<float> u(0.0f, 1.0f);
        for (int trial = 0; trial < 3; ++trial)
        {
            for (float& f : blob)
                f = u(rng);
            blob[kBr6Enable] = 1.0f;
            p->setStateInformation(blob.data(), int(blob.size() * sizeof(float)));
            Settle("after a state restore");
        }
        p->setStateInformation(saved.getData(), int(saved.getSize()));
        Settle("after restoring the saved state");

        // Odd block lengths, and blocks longer than prepared.
        for (int block : {1, 7, 333, 2048, 8192})
            Play(block * 3, block, "blocks of " + std::to_string(block));
        EXPECT_GT(outputEnergy, 0.0) << where << ": the blocks were not processed";
        p.reset();
    }
    for (const auto& f : findings)
        ADD_FAILURE() << f;
    EXPECT_TRUE(findings.empty()) << findings.size() << " blocks allocated or locked";
}

TEST_F(AllocationFreeAudio, MonoInputAndReleasedResources)
{
    where = "mono in, 44100 Hz";
    Start(44100, 256, 1);
    if (HasFatalFailure())
        return;
    Play(44100, 256, "mono input");
    Param(*p, kBr6LateAlg)->setValue(1.0f);
    Settle("mono input, plate", 256);
    p->releaseResources();
    Play(4410, 256, "after releaseResources");
    EXPECT_GT(outputEnergy, 0.0);
    for (const auto& f : findings)
        ADD_FAILURE() << f;
}

// The VST3 build: JUCE sets the host's changes on the audio thread, before
// the block. Each setValue takes the processor's lock once, and nothing
// allocates.
TEST_F(AllocationFreeAudio, ParameterChangesOnTheAudioThreadTakeOnlyTheProcessorLock)
{
    where = "VST3 changes, 48000 Hz";
    Start(48000, 512);
    if (HasFatalFailure())
        return;
    auto& params = p->getParameters();
    std::uniform_real_distribution<float> u(0.0f, 1.0f);
    long sets = 0;
    Counts counted;
    for (int block = 0; block < 400; ++block)
    {
        const int n = 1 + block % 4;
        float values[4];
        int which[4];
        for (int k = 0; k < n; ++k)
        {
            which[k] = int(rng() % 27u);
            values[k] = which[k] == kBr6Enable ? 1.0f : u(rng);
        }
        const Counts c = OnAudioThread([&] {
            for (int k = 0; k < n; ++k)
                params[which[k]]->setValue(values[k]);
            p->processBlock(buffer, midi);
        });
        sets += n;
        counted.heap += c.heap;
        counted.locks += c.locks;
    }
    EXPECT_EQ(counted.heap, 0);
    EXPECT_EQ(counted.locks, sets);
}
