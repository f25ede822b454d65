#include "reverb/EarlyRefl.h"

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

void EarlyReflSumTaps(EarlyRefl* e, float** in, float** out, uint64_t n)
{
    const int mask = e->mask;
    int w = e->writePos;
    for (int c = 0; c < 2; ++c)
    {
        float* ring = e->ring[c];
        const float* src = in[c];
        float* dst = out[c];
        const int count = e->tapCount[c];
        const int* delay = e->tapDelay[c];
        const float* gain = e->tapGain[c];
        w = e->writePos;
        if (count == 1)
        {
            // One tap (the anechoic pattern): the same sum of one product,
            // without the tap loop around it.
            const int d0 = delay[0];
            const float g0 = gain[0];
            for (uint64_t i = 0; i < n; ++i)
            {
                ring[w] = src[i];
                float sum = 0.0f;
                sum += ring[(w - d0) & mask] * g0;
                dst[i] = sum;
                w = (w + 1) & mask;
            }
            continue;
        }
        for (uint64_t i = 0; i < n; ++i)
        {
            ring[w] = src[i];
            float sum = 0.0f;
            for (int j = 0; j < count; ++j)
                sum += ring[(w - delay[j]) & mask] * gain[j];
            dst[i] = sum;
            w = (w + 1) & mask;
        }
    }
    e->writePos = w;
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
