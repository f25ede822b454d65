#include "reverb/EarlyRefl.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "fxlib/Fx.h"
#include "fxlib/MultiDelay.h"

EarlyRefl* EarlyReflNew(float sampleRate, float maxTime)
{
    void* mem = FxAlloc(sizeof(EarlyRefl));
    if (mem == nullptr)
        return nullptr;
    EarlyRefl* e = new (mem) EarlyRefl;
    EarlyReflInit(e, sampleRate, maxTime);
    return e;
}

void EarlyReflInit(EarlyRefl* e, float sampleRate, float maxTime)
{
    std::memset(e, 0, sizeof(EarlyRefl));
    e->sampleRate = sampleRate;
    e->numChannels = 2;
    e->maxTaps = 64;
    const float longest = sampleRate * maxTime;
    e->maxDelay = longest > 0.0f ? (int)longest : 0;
    e->ringSize = 1;
    while (e->ringSize < e->maxDelay)
        e->ringSize *= 2;
    e->mask = e->ringSize - 1;
    e->scratchLen = (int)((double)sampleRate * 0.005);
    if (e->scratchLen < 0)
        e->scratchLen = 0;

    for (int c = 0; c < 2; ++c)
    {
        e->tapCount[c] = 0;
        e->ring[c] = (float*)FxAllocZero((size_t)e->ringSize * sizeof(float));
        e->tapDelay[c] = (int*)FxAllocZero((size_t)e->maxTaps * sizeof(int));
        e->tapGain[c] = (float*)FxAllocZero((size_t)e->maxTaps * sizeof(float));
        e->scratch[c] = (float*)FxAllocZero((size_t)(e->scratchLen > 0 ? e->scratchLen : 1) * sizeof(float));
    }

    e->pendingSize = 1.0f;
    e->size = 1.0f;
    EarlyReflComputeTaps(e); // no pattern yet: no taps

    e->inputGain = GainRampNew();
    e->tapsGain = GainRampNew();

    EarlyReflSetFadeLength(e, e->scratchLen);
    e->fadeState = 0;
}

void EarlyReflFree(EarlyRefl* e)
{
    if (e == nullptr)
        return;
    GainRampFree(e->inputGain);
    GainRampFree(e->tapsGain);
    for (int c = 0; c < 2; ++c)
    {
        FxFree(e->ring[c]);
        FxFree(e->tapDelay[c]);
        FxFree(e->tapGain[c]);
        FxFree(e->scratch[c]);
    }
    FxFree(e);
}

void EarlyReflSetPattern(EarlyRefl* e, const ReflPattern* pattern)
{
    if (pattern == nullptr)
        return;
    if (e->fadeLen == 0)
    {
        EarlyReflSetPatternNow(e, pattern);
        return;
    }
    e->pendingTaps[0] = pattern->lists[0];
    e->pendingTaps[1] = pattern->lists[1];
    e->changePending = 1;
}

void EarlyReflSetPatternNow(EarlyRefl* e, const ReflPattern* pattern)
{
    if (pattern == nullptr)
        return;
    for (int c = 0; c < 2; ++c)
    {
        e->pendingTaps[c] = pattern->lists[c];
        e->taps[c] = pattern->lists[c];
    }
    EarlyReflComputeTaps(e);
}

void EarlyReflSetSize(EarlyRefl* e, float size)
{
    e->pendingSize = size;
    if (e->fadeLen == 0)
    {
        e->size = size;
        EarlyReflComputeTaps(e);
    }
    else
        e->changePending = 1;
}

void EarlyReflSetSizeNow(EarlyRefl* e, float size)
{
    e->pendingSize = size;
    e->size = size;
    EarlyReflComputeTaps(e);
}

void EarlyReflSetFadeLength(EarlyRefl* e, int n)
{
    if (n < 0)
        n = 0;
    if (e->scratchLen < n)
    {
        for (int c = 0; c < 2; ++c)
        {
            FxFree(e->scratch[c]);
            e->scratch[c] = (float*)FxAlloc((size_t)n * sizeof(float));
        }
        e->scratchLen = n;
    }
    e->fadeLen = n;
    GainRampSetLength(e->inputGain, (uint64_t)n);
    GainRampSetLength(e->tapsGain, (uint64_t)n);
}

void EarlyReflComputeTaps(EarlyRefl* e)
{
    for (int c = 0; c < 2; ++c)
    {
        const ReflTapList& list = e->taps[c];
        int n = list.count < e->maxTaps ? list.count : e->maxTaps;
        if (n < 0 || list.times == nullptr || list.gains == nullptr)
            n = 0;
        e->tapCount[c] = n;
        for (int j = 0; j < n; ++j)
        {
            const float samples = list.times[j] * e->sampleRate * e->size;
            const double rounded = (double)samples + 0.5;
            // A negative (or not-a-number) product would read ahead of the
            // write position; such a tap reads the current input instead.
            const int d = rounded >= 0.0 && rounded < (double)e->maxDelay ? (int)rounded
                          : rounded >= 0.0                                ? e->maxDelay
                                                                          : 0;
            if (d < e->maxDelay)
            {
                e->tapDelay[c][j] = d;
                e->tapGain[c][j] = list.gains[j];
            }
            else
            {
                // Beyond the longest delay: silenced, not dropped.
                e->tapDelay[c][j] = e->maxDelay - 1;
                e->tapGain[c][j] = 0.0f;
            }
        }
    }
}

namespace
{
// Samples of one tile: the tap sum is computed for 32 consecutive samples at
// a time (64 with eight-lane vectors where at least that many are due), held
// in vector registers while every tap is added.
constexpr int kTile = 32;
constexpr int kWideTile = 64;

#if defined(__GNUC__)
// Four or eight samples side by side.
typedef float Lane4 __attribute__((vector_size(16)));
#if defined(__x86_64__) || defined(__i386__)
#define BR_EARLY_AVX2 1
typedef float Lane8 __attribute__((vector_size(32)));
const bool gHaveAvx2 = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") != 0;
}();
#endif

// The tap sum of the Tile samples from ring position base on, into out:
// for each sample, 0 plus the first tap's product, plus the second's, and so
// on in tap order, one rounded product and one rounded sum at a time. The
// samples are Tile / lanes vectors of V, each lane carrying one sample's sum,
// so every sample gets exactly the additions of the sample-by-sample form. A
// tap whose stretch wraps round the ring's end is read from a copy.
template <typename V, int Tile>
__attribute__((always_inline)) inline void SumTileBody(const float* ring, int mask, int base, const int* delay,
                                                       const float* gain, int count, float* out)
{
    constexpr int kLanes = static_cast<int>(sizeof(V) / sizeof(float));
    constexpr int kVectors = Tile / kLanes;
    const int ringSize = mask + 1;
    V acc[kVectors];
    for (int v = 0; v < kVectors; ++v)
        acc[v] = V{};
    float wrapped[Tile];
    for (int j = 0; j < count; ++j)
    {
        const int start = (base - delay[j]) & mask;
        const float* p = ring + start;
        if (start > ringSize - Tile)
        {
            for (int t = 0; t < Tile; ++t)
                wrapped[t] = ring[(start + t) & mask];
            p = wrapped;
        }
        const float g = gain[j];
        for (int v = 0; v < kVectors; ++v)
        {
            // memcpy: an unaligned load (alignment attributes do not survive
            // a template argument).
            V x;
            std::memcpy(&x, p + v * kLanes, sizeof x);
            acc[v] += x * g;
        }
    }
    for (int v = 0; v < kVectors; ++v)
        std::memcpy(out + v * kLanes, &acc[v], sizeof acc[v]);
}

void SumTileSse(const float* ring, int mask, int base, const int* delay, const float* gain, int count, float* out)
{
    SumTileBody<Lane4, kTile>(ring, mask, base, delay, gain, count, out);
}

#if defined(BR_EARLY_AVX2)
__attribute__((target("avx2"))) void SumTileAvx2(const float* ring, int mask, int base, const int* delay,
                                                 const float* gain, int count, float* out)
{
    SumTileBody<Lane8, kTile>(ring, mask, base, delay, gain, count, out);
}

// Two tiles in one: eight vectors of sums under way side by side keep the
// adders busy where four would wait on each other.
__attribute__((target("avx2"))) void SumWideTileAvx2(const float* ring, int mask, int base, const int* delay,
                                                     const float* gain, int count, float* out)
{
    SumTileBody<Lane8, kWideTile>(ring, mask, base, delay, gain, count, out);
}
#endif
#endif // __GNUC__

// The same, one sample and one tap at a time (the definition itself).
void SumTileScalar(const float* ring, int mask, int base, const int* delay, const float* gain, int count,
                   float* out)
{
    for (int i = 0; i < kTile; ++i)
    {
        float sum = 0.0f;
        for (int j = 0; j < count; ++j)
            sum += ring[(base + i - delay[j]) & mask] * gain[j];
        out[i] = sum;
    }
}

void SumTile(const float* ring, int mask, int base, const int* delay, const float* gain, int count, float* out)
{
    if (mask + 1 < kTile)
    {
        SumTileScalar(ring, mask, base, delay, gain, count, out);
        return;
    }
#if defined(BR_EARLY_AVX2)
    if (gHaveAvx2)
    {
        SumTileAvx2(ring, mask, base, delay, gain, count, out);
        return;
    }
#endif
#if defined(__GNUC__)
    SumTileSse(ring, mask, base, delay, gain, count, out);
#else
    SumTileScalar(ring, mask, base, delay, gain, count, out);
#endif
}

// Copies n samples into the ring from position w on, wrapping at its end.
void RingWrite(float* ring, int ringSize, int w, const float* src, uint64_t n)
{
    const uint64_t first = std::min<uint64_t>(n, (uint64_t)(ringSize - w));
    std::memcpy(ring + w, src, first * sizeof(float));
    if (n > first)
        std::memcpy(ring, src + first, (n - first) * sizeof(float));
}

// The tap sum of one channel over m samples whose input is already in the
// ring from position w on, a tile at a time. The last tile of a stretch that
// is not a whole number of tiles is computed whole into a scratch tile (its
// extra samples read slots that hold older input, and are dropped).
void SumChannel(const float* ring, int mask, int w, const int* delay, const float* gain, int count, float* dst,
                uint64_t m)
{
    float partial[kTile];
    uint64_t i = 0;
#if defined(BR_EARLY_AVX2)
    if (gHaveAvx2 && mask + 1 >= kWideTile)
        for (; m - i >= (uint64_t)kWideTile; i += kWideTile)
            SumWideTileAvx2(ring, mask, (int)(((uint64_t)w + i) & (uint64_t)mask), delay, gain, count, dst + i);
#endif
    for (; i < m; i += kTile)
    {
        const int base = (int)(((uint64_t)w + i) & (uint64_t)mask);
        if (m - i >= (uint64_t)kTile)
            SumTile(ring, mask, base, delay, gain, count, dst + i);
        else
        {
            SumTile(ring, mask, base, delay, gain, count, partial);
            std::memcpy(dst + i, partial, (size_t)(m - i) * sizeof(float));
        }
    }
}
} // namespace

// Every input sample is written before any tap reads it (a tap of delay 0
// returns the current input). The block is taken in chunks: the chunk's input
// goes into the ring first, then the taps are summed over it. A chunk is never
// longer than the ring minus the longest delay in force, so no read of the
// chunk meets a slot that a later sample of the same chunk overwrites; each
// output sample therefore sees exactly the ring the sample-by-sample form
// sees, and gets the same products added in the same order.
void EarlyReflSumTaps(EarlyRefl* e, float** in, float** out, uint64_t n)
{
    const int mask = e->mask;
    const int ringSize = e->ringSize;
    for (int c = 0; c < 2; ++c)
    {
        float* ring = e->ring[c];
        const float* src = in[c];
        float* dst = out[c];
        const int count = e->tapCount[c];
        const int* delay = e->tapDelay[c];
        const float* gain = e->tapGain[c];
        int longest = 0;
        for (int j = 0; j < count; ++j)
            longest = delay[j] > longest ? delay[j] : longest;
        const uint64_t chunk = (uint64_t)(ringSize - longest);
        int w = e->writePos;
        for (uint64_t done = 0; done < n;)
        {
            const uint64_t m = std::min<uint64_t>(n - done, chunk);
            RingWrite(ring, ringSize, w, src + done, m);
            SumChannel(ring, mask, w, delay, gain, count, dst + done, m);
            w = (int)(((uint64_t)w + m) & (uint64_t)mask);
            done += m;
        }
        if (c == 1)
            e->writePos = w;
    }
}

static void StartPhase(EarlyRefl* e, float tapsFrom, float tapsTo, float inputFrom, float inputTo)
{
    GainRampSet(e->tapsGain, tapsFrom, false);
    GainRampSet(e->tapsGain, tapsTo, true);
    GainRampSet(e->inputGain, inputFrom, false);
    GainRampSet(e->inputGain, inputTo, true);
    e->fadeLeft = e->fadeLen;
}

void EarlyReflProcess(EarlyRefl* e, float** in, float** out, uint64_t n)
{
    if (e->fadeState == 0 && e->changePending)
    {
        e->taps[0] = e->pendingTaps[0];
        e->taps[1] = e->pendingTaps[1];
        e->size = e->pendingSize;
        e->changePending = 0;
        if (e->fadeLen > 0)
        {
            // Phase 1: the old reflections fade out while the input fades in.
            StartPhase(e, 1.0f, 0.0f, 0.0f, 1.0f);
            e->fadeState = 1;
        }
        else
            EarlyReflComputeTaps(e); // fade length set to 0 while the change waited
    }

    if (e->fadeLeft == 0)
    {
        EarlyReflSumTaps(e, in, out, n);
        return;
    }

    float* ip[2] = {in[0], in[1]};
    float* op[2] = {out[0], out[1]};
    uint64_t left = n;
    while (left > 0)
    {
        const uint64_t m = (uint64_t)e->fadeLeft < left ? (uint64_t)e->fadeLeft : left;
        GainRampProcess(e->inputGain, ip, e->scratch, m);
        EarlyReflSumTaps(e, ip, op, m);
        GainRampProcess(e->tapsGain, op, op, m);
        BufAdd(op, e->scratch, e->numChannels, m);
        for (int c = 0; c < 2; ++c)
        {
            ip[c] += m;
            op[c] += m;
        }
        e->fadeLeft -= (int64_t)m;
        left -= m;

        if (e->fadeLeft == 0)
        {
            if (e->fadeState == 1)
            {
                // Midpoint: switch the taps, then the new reflections fade in
                // while the input fades out.
                EarlyReflComputeTaps(e);
                StartPhase(e, 0.0f, 1.0f, 1.0f, 0.0f);
                e->fadeState = e->fadeLen > 0 ? 2 : 0;
            }
            else
                e->fadeState = 0;
        }
        if (e->fadeLeft == 0)
        {
            EarlyReflSumTaps(e, ip, op, left);
            return;
        }
    }
}

void EarlyReflClear(EarlyRefl* e)
{
    for (int c = 0; c < 2; ++c)
        std::memset(e->ring[c], 0, (size_t)e->ringSize * sizeof(float));
}
