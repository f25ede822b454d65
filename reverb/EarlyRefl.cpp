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
#if defined(__GNUC__)
// Four samples side by side; loads and stores need no alignment.
typedef float Lane4 __attribute__((vector_size(16), aligned(4)));
#endif
#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
#define BR_EARLY_AVX2 1
// Eight samples side by side, for processors with 256-bit vectors.
typedef float Lane8 __attribute__((vector_size(32), aligned(4)));
const bool gHaveAvx2 = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") != 0;
}();
#else
#define BR_EARLY_AVX2 0
#endif

// The taps' sum for samples i to m - 1, one sample at a time.
template <int K, bool First>
inline void AddTapsTail(float* out, const float* const* s, const float* g, uint64_t i, uint64_t m)
{
    for (; i < m; ++i)
    {
        float sum = First ? 0.0f : out[i];
        for (int k = 0; k < K; ++k)
            sum += s[k][i] * g[k];
        out[i] = sum;
    }
}

// Adds K taps into out over m samples: for every sample i, out[i] (or 0 when
// First) plus src[0][i] * gain[0], then plus src[1][i] * gain[1], and so on,
// one rounded product and one rounded sum at a time in tap order. The work
// runs across samples, a vector of them at a time and four vectors to a step,
// so that the sums of different samples proceed side by side while each
// sample's own additions keep their order: the result is bit for bit that of
// AddTapsTail.
template <int K, bool First>
void AddTaps(float* out, const float* const* s, const float* g, uint64_t m)
{
    uint64_t i = 0;
#if defined(__GNUC__)
    const Lane4 zero = {0.0f, 0.0f, 0.0f, 0.0f};
    for (; i + 16 <= m; i += 16)
    {
        Lane4* o = reinterpret_cast<Lane4*>(out + i);
        Lane4 a0 = zero, a1 = zero, a2 = zero, a3 = zero;
        if (!First)
        {
            a0 = o[0];
            a1 = o[1];
            a2 = o[2];
            a3 = o[3];
        }
        for (int k = 0; k < K; ++k)
        {
            const Lane4* x = reinterpret_cast<const Lane4*>(s[k] + i);
            const float gk = g[k];
            a0 += x[0] * gk;
            a1 += x[1] * gk;
            a2 += x[2] * gk;
            a3 += x[3] * gk;
        }
        o[0] = a0;
        o[1] = a1;
        o[2] = a2;
        o[3] = a3;
    }
    for (; i + 4 <= m; i += 4)
    {
        Lane4* o = reinterpret_cast<Lane4*>(out + i);
        Lane4 a = First ? zero : o[0];
        for (int k = 0; k < K; ++k)
            a += *reinterpret_cast<const Lane4*>(s[k] + i) * g[k];
        o[0] = a;
    }
#endif
    AddTapsTail<K, First>(out, s, g, i, m);
}

#if BR_EARLY_AVX2
// AddTaps with eight samples to a vector (the same operations on each lane).
template <int K, bool First>
__attribute__((target("avx2"))) void AddTapsAvx2(float* out, const float* const* s, const float* g, uint64_t m)
{
    uint64_t i = 0;
    const Lane8 zero = {0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f};
    for (; i + 32 <= m; i += 32)
    {
        Lane8* o = reinterpret_cast<Lane8*>(out + i);
        Lane8 a0 = zero, a1 = zero, a2 = zero, a3 = zero;
        if (!First)
        {
            a0 = o[0];
            a1 = o[1];
            a2 = o[2];
            a3 = o[3];
        }
        for (int k = 0; k < K; ++k)
        {
            const Lane8* x = reinterpret_cast<const Lane8*>(s[k] + i);
            const float gk = g[k];
            a0 += x[0] * gk;
            a1 += x[1] * gk;
            a2 += x[2] * gk;
            a3 += x[3] * gk;
        }
        o[0] = a0;
        o[1] = a1;
        o[2] = a2;
        o[3] = a3;
    }
    for (; i + 8 <= m; i += 8)
    {
        Lane8* o = reinterpret_cast<Lane8*>(out + i);
        Lane8 a = First ? zero : o[0];
        for (int k = 0; k < K; ++k)
            a += *reinterpret_cast<const Lane8*>(s[k] + i) * g[k];
        o[0] = a;
    }
    AddTapsTail<K, First>(out, s, g, i, m);
}
#endif

template <int K, bool First>
inline void AddTapsBest(float* out, const float* const* s, const float* g, uint64_t m)
{
#if BR_EARLY_AVX2
    if (gHaveAvx2)
    {
        AddTapsAvx2<K, First>(out, s, g, m);
        return;
    }
#endif
    AddTaps<K, First>(out, s, g, m);
}

template <bool First>
void AddTapGroup(int k, float* out, const float* const* src, const float* gain, uint64_t m)
{
    switch (k)
    {
    case 8: AddTapsBest<8, First>(out, src, gain, m); break;
    case 4: AddTapsBest<4, First>(out, src, gain, m); break;
    case 2: AddTapsBest<2, First>(out, src, gain, m); break;
    default: AddTapsBest<1, First>(out, src, gain, m); break;
    }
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
// ring from position w on: taps taken in groups (8, then 4, 2, 1), each group
// added over the stretches in which none of its reads wraps round the ring.
void SumChannel(const float* ring, int mask, int w, const int* delay, const float* gain, int count, float* dst,
                uint64_t m)
{
    if (count <= 0)
    {
        std::memset(dst, 0, m * sizeof(float));
        return;
    }
    const uint64_t ringSize = (uint64_t)mask + 1;
    bool first = true;
    for (int j = 0; j < count;)
    {
        const int left = count - j;
        const int k = left >= 8 ? 8 : left >= 4 ? 4 : left >= 2 ? 2 : 1;
        // Each tap's read position at the first sample, and where it wraps.
        uint64_t start[8];
        uint64_t cut[9];
        int cuts = 0;
        for (int t = 0; t < k; ++t)
        {
            start[t] = (uint64_t)((w - delay[j + t]) & mask);
            const uint64_t toEnd = ringSize - start[t];
            if (toEnd < m)
            {
                // Kept in ascending order (at most eight entries).
                int at = cuts++;
                for (; at > 0 && cut[at - 1] > toEnd; --at)
                    cut[at] = cut[at - 1];
                cut[at] = toEnd;
            }
        }
        cut[cuts++] = m;
        uint64_t from = 0;
        for (int c = 0; c < cuts; ++c)
        {
            const uint64_t to = cut[c];
            if (to == from)
                continue;
            const float* src[8];
            for (int t = 0; t < k; ++t)
                src[t] = ring + ((start[t] + from) & (uint64_t)mask);
            if (first)
                AddTapGroup<true>(k, dst + from, src, gain + j, to - from);
            else
                AddTapGroup<false>(k, dst + from, src, gain + j, to - from);
            from = to;
        }
        first = false;
        j += k;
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
