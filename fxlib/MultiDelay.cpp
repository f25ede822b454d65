#include "fxlib/MultiDelay.h"

#include "fxlib/Fx.h"

#include <cmath>
#include <cstring>

namespace
{
constexpr int kMultiDelayChannels = 2;
// The ring size is an int: keep it at most 2^30 samples.
constexpr int kMultiDelayLargest = (1 << 30) - 1;

inline uint64_t Min(uint64_t a, uint64_t b) { return a < b ? a : b; }

inline int ClampChannels(int c, int most)
{
    return c < 0 ? 0 : (c > most ? most : c);
}

void FreeLine(MultiDelayLine* l)
{
    if (l == nullptr)
        return;
    FxFree(l->ring);
    FxFree(l);
}

void MoveTo(MultiDelayLine* l, uint64_t delay)
{
    l->delay = delay;
    l->readPos = (l->writePos - l->delay) & static_cast<uint64_t>(l->mask);
}

// The kernels write before they read, so a delay of 0 returns the sample just
// written and in-place processing works.
void PlainKernel(MultiDelayLine* l, const float* in, float* out, uint64_t n)
{
    float* ring = l->ring;
    const uint64_t mask = static_cast<uint64_t>(l->mask);
    uint64_t w = l->writePos;
    uint64_t r = l->readPos;
    for (uint64_t i = 0; i < n; ++i)
    {
        ring[w] = in[i];
        w = (w + 1) & mask;
        out[i] = ring[r];
        r = (r + 1) & mask;
    }
    l->writePos = w;
    l->readPos = r;
}

// Delayed signal scaled by the fade gain, which moves by 'step' after each sample.
void FadeKernel(MultiDelayLine* l, const float* in, float* out, uint64_t n, float step)
{
    float* ring = l->ring;
    const uint64_t mask = static_cast<uint64_t>(l->mask);
    uint64_t w = l->writePos;
    uint64_t r = l->readPos;
    float g = l->fadeGain;
    for (uint64_t i = 0; i < n; ++i)
    {
        ring[w] = in[i];
        w = (w + 1) & mask;
        out[i] = ring[r] * g;
        r = (r + 1) & mask;
        g += step;
    }
    l->writePos = w;
    l->readPos = r;
    l->fadeGain = g;
}

// After a change from a delay of 0: the input is faded in as it enters the
// cleared ring, so the new delayed signal starts silent.
void FadeInFromZeroKernel(MultiDelayLine* l, const float* in, float* out, uint64_t n)
{
    float* ring = l->ring;
    const uint64_t mask = static_cast<uint64_t>(l->mask);
    uint64_t w = l->writePos;
    uint64_t r = l->readPos;
    float g = l->fadeGain;
    const float step = l->fadeStep;
    for (uint64_t i = 0; i < n; ++i)
    {
        ring[w] = in[i] * g;
        w = (w + 1) & mask;
        out[i] = ring[r];
        r = (r + 1) & mask;
        g += step;
    }
    l->writePos = w;
    l->readPos = r;
    l->fadeGain = g;
}

// The first half of a fade from a delay of 0: the delayed signal is the input
// itself, so the output is the input times the falling gain, exactly what the
// fade-out kernel returns from the slot it has just written. The ring is
// neither written nor read (the middle of the fade starts it from zero), and
// the positions move on as the kernel would move them.
void PassFadeKernel(MultiDelayLine* l, const float* in, float* out, uint64_t n, float step)
{
    float g = l->fadeGain;
    for (uint64_t i = 0; i < n; ++i)
    {
        out[i] = in[i] * g;
        g += step;
    }
    const uint64_t mask = static_cast<uint64_t>(l->mask);
    l->writePos = (l->writePos + n) & mask;
    l->readPos = (l->readPos + n) & mask;
    l->fadeGain = g;
}

// Zero-fills the ring up to the share of it that belongs to the part of the
// first half done so far (the whole ring when that half is over).
void ZeroFillShare(MultiDelayLine* l)
{
    const uint64_t ringSize = static_cast<uint64_t>(l->ringSize);
    const uint64_t done = 2 * l->fadeLen - l->fadeLeft;
    uint64_t upTo = ringSize;
    if (done < l->fadeLen)
        upTo = static_cast<uint64_t>(static_cast<double>(ringSize) * static_cast<double>(done) /
                                     static_cast<double>(l->fadeLen)) +
               1;
    if (upTo > ringSize)
        upTo = ringSize;
    if (upTo > l->zeroed)
    {
        std::memset(l->ring + l->zeroed, 0, sizeof(float) * static_cast<size_t>(upTo - l->zeroed));
        l->zeroed = upTo;
    }
}

void ProcessLine(MultiDelayLine* l, const float* in, float* out, uint64_t n, bool zeroFillAtMiddle)
{
    // Take up a waiting request only between fades.
    if (l->fadeLeft == 0 && l->changePending)
    {
        if (l->requestedDelay != l->delay)
        {
            if (l->fadeRequested == 0 || l->fadeLen == 0)
            {
                MoveTo(l, l->requestedDelay);
            }
            else
            {
                l->newDelay = l->requestedDelay;
                l->fadeGain = 1.0f;
                l->fadeFromZero = l->delay == 0 ? 1 : 0;
                l->zeroed = 0;
                l->fadeLeft = 2 * l->fadeLen;
                l->fadeStep = static_cast<float>(1.0 / static_cast<double>(l->fadeLen));
            }
        }
        l->changePending = 0;
    }

    if (l->fadeLeft != 0)
    {
        // Spread: a fade from 0 leaves the ring alone in its first half and
        // zero-fills it a share per call instead of all at the middle.
        const bool spread = l->fadeFromZero && !zeroFillAtMiddle;
        if (l->fadeLeft > l->fadeLen)
        {
            const uint64_t m = Min(n, l->fadeLeft - l->fadeLen);
            if (spread)
                PassFadeKernel(l, in, out, m, -l->fadeStep);
            else
                FadeKernel(l, in, out, m, -l->fadeStep);
            in += m;
            out += m;
            n -= m;
            l->fadeLeft -= m;
            if (spread)
                ZeroFillShare(l);
        }
        if (l->fadeLeft == l->fadeLen)
        {
            // The old delayed signal is silent now: jump to the new delay.
            MoveTo(l, l->newDelay);
            if (spread)
                ZeroFillShare(l); // whatever is left (nothing after a whole first half)
            else if (l->fadeFromZero)
                std::memset(l->ring, 0, sizeof(float) * static_cast<size_t>(l->ringSize));
        }
        const uint64_t m = Min(n, l->fadeLeft);
        if (m != 0)
        {
            if (l->fadeFromZero)
                FadeInFromZeroKernel(l, in, out, m);
            else
                FadeKernel(l, in, out, m, l->fadeStep);
            in += m;
            out += m;
            n -= m;
            l->fadeLeft -= m;
        }
    }

    if (n == 0)
        return;
    if (l->delay != 0)
        PlainKernel(l, in, out, n);
    else if (in != out)
        BufMove(out, in, n);
}
} // namespace

MultiDelay* MultiDelayNew(int maxDelay)
{
    MultiDelay* d = static_cast<MultiDelay*>(FxAllocZero(sizeof(MultiDelay)));
    if (d == nullptr)
        return nullptr;
    d->lines = static_cast<MultiDelayLine**>(FxAllocZero(sizeof(MultiDelayLine*) * kMultiDelayChannels));
    if (d->lines == nullptr)
    {
        FxFree(d);
        return nullptr;
    }
    d->numChannels = kMultiDelayChannels;

    int most = maxDelay < 1 ? 1 : maxDelay;
    if (most > kMultiDelayLargest)
        most = kMultiDelayLargest;
    int ringSize = 1;
    while (ringSize < most + 1)
        ringSize *= 2;

    for (int c = 0; c < kMultiDelayChannels; ++c)
    {
        MultiDelayLine* l = static_cast<MultiDelayLine*>(FxAllocZero(sizeof(MultiDelayLine)));
        if (l != nullptr)
            l->ring = static_cast<float*>(FxAllocZero(sizeof(float) * static_cast<size_t>(ringSize)));
        if (l == nullptr || l->ring == nullptr)
        {
            FreeLine(l);
            MultiDelayFree(d);
            return nullptr;
        }
        l->maxDelay = static_cast<uint64_t>(most);
        l->ringSize = ringSize;
        l->mask = ringSize - 1;
        l->fadeLen = 256;
        d->lines[c] = l;
    }
    return d;
}

void MultiDelayFree(MultiDelay* d)
{
    if (d == nullptr)
        return;
    if (d->lines != nullptr)
    {
        for (int c = 0; c < d->numChannels; ++c)
            FreeLine(d->lines[c]);
        FxFree(d->lines);
    }
    FxFree(d);
}

void MultiDelaySetDelay(MultiDelay* d, int samples, int fade)
{
    for (int c = 0; c < d->numChannels; ++c)
    {
        MultiDelayLine* l = d->lines[c];
        const uint64_t want = samples < 0 ? l->maxDelay : static_cast<uint64_t>(samples);
        l->requestedDelay = want < l->maxDelay ? want : l->maxDelay;
        l->fadeRequested = fade != 0 ? 1 : 0;
        l->changePending = 1;
    }
}

void MultiDelaySetFadeLength(MultiDelay* d, uint64_t n)
{
    for (int c = 0; c < d->numChannels; ++c)
        d->lines[c]->fadeLen = n;
}

void MultiDelayClear(MultiDelay* d)
{
    for (int c = 0; c < d->numChannels; ++c)
    {
        MultiDelayLine* l = d->lines[c];
        std::memset(l->ring, 0, sizeof(float) * static_cast<size_t>(l->ringSize));
    }
}

void MultiDelayProcess(MultiDelay* d, float** in, float** out, uint64_t n)
{
    for (int c = 0; c < d->numChannels; ++c)
        ProcessLine(d->lines[c], in[c], out[c], n, d->zeroFillAtMiddle != 0);
}

// ---------------------------------------------------------------------------

void GainRampInit(GainRamp* g)
{
    g->channels = 2;
    g->gain = 1.0f;
    g->step = 0.0f;
    g->target = 0.0f;
    g->rampLen = 128;
    g->samplesLeft = 0;
}

GainRamp* GainRampNew()
{
    GainRamp* g = static_cast<GainRamp*>(FxAllocZero(sizeof(GainRamp)));
    if (g != nullptr)
        GainRampInit(g);
    return g;
}

void GainRampFree(GainRamp* g)
{
    FxFree(g);
}

void GainRampSet(GainRamp* g, float value, bool interpolate)
{
    if (interpolate && g->rampLen != 0 && g->gain != value)
    {
        g->samplesLeft = g->rampLen;
        g->target = value;
        g->step = (value - g->gain) / static_cast<float>(g->rampLen);
        return;
    }
    // Set at once. A ramp still running towards an older target stops here, so
    // the latest value is the one that stays.
    g->samplesLeft = 0;
    g->gain = value;
}

void GainRampSetLength(GainRamp* g, uint64_t n)
{
    g->rampLen = n;
}

void GainApply(GainRamp* g, float** in, float** out, uint64_t n)
{
    const int channels = ClampChannels(g->channels, kGainRampMaxChannels);
    const float gain = g->gain;
    for (int c = 0; c < channels; ++c)
    {
        const float* x = in[c];
        float* y = out[c];
        for (uint64_t i = 0; i < n; ++i)
            y[i] = gain * x[i];
    }
}

void GainRampProcess(GainRamp* g, float** in, float** out, uint64_t n)
{
    if (g->samplesLeft == 0)
    {
        GainApply(g, in, out, n);
        return;
    }
    const int channels = ClampChannels(g->channels, kGainRampMaxChannels);
    const uint64_t m = Min(g->samplesLeft, n);
    float reached = g->gain;
    for (int c = 0; c < channels; ++c)
    {
        const float* x = in[c];
        float* y = out[c];
        float cur = g->gain;
        for (uint64_t i = 0; i < m; ++i)
        {
            y[i] = cur * x[i];
            cur += g->step;
        }
        reached = cur;
    }
    if (channels == 0)
    {
        // Nothing to process, but the ramp still advances by m samples.
        for (uint64_t i = 0; i < m; ++i)
            reached += g->step;
    }
    g->gain = reached;
    g->samplesLeft -= m;
    if (g->samplesLeft == 0)
        g->gain = g->target;

    const float gain = g->gain;
    for (int c = 0; c < channels; ++c)
    {
        const float* x = in[c];
        float* y = out[c];
        for (uint64_t i = m; i < n; ++i)
            y[i] = gain * x[i];
    }
}

// ---------------------------------------------------------------------------

void PeakMeterInit(PeakMeter* m)
{
    std::memset(m, 0, sizeof(PeakMeter));
    m->channels = 2;
}

PeakMeter* PeakMeterNew()
{
    PeakMeter* m = static_cast<PeakMeter*>(FxAllocZero(sizeof(PeakMeter)));
    if (m != nullptr)
        PeakMeterInit(m);
    return m;
}

void PeakMeterFree(PeakMeter* m)
{
    FxFree(m);
}

namespace
{
// Magnitudes below 1e-10 are flushed to 0. As a float bound: 1e-10f is the
// least float not below 1e-10 (the float under it, 2^-57 less, is below), so
// "a < kFlushBelow" holds for a float a exactly when (double)a < 1e-10.
constexpr float kFlushBelow = 1e-10f;
static_assert(static_cast<double>(kFlushBelow) >= 1e-10 && static_cast<double>(kFlushBelow) - 0x1p-57 < 1e-10,
              "1e-10f must be the least float not below 1e-10");
} // namespace

void PeakMeterProcess(PeakMeter* m, float** bufs, uint64_t n)
{
    const int channels = ClampChannels(m->channels, 8);
    for (int c = 0; c < channels; ++c)
    {
        float* x = bufs[c];
        float peak = m->peak[c];
        uint64_t i = 0;
#if defined(__GNUC__)
        // Four samples at a time with four running peaks, then the largest of
        // them: the same maximum (magnitudes are never -0, and a NaN never
        // becomes a peak) and the same flushed samples as the loop below.
        typedef float Lane4 __attribute__((vector_size(16)));
        typedef int32_t Bits4 __attribute__((vector_size(16)));
        const Lane4 zero = {0.0f, 0.0f, 0.0f, 0.0f};
        Lane4 lanes = {peak, peak, peak, peak};
        for (; i + 4 <= n; i += 4)
        {
            Lane4 v;
            std::memcpy(&v, x + i, sizeof v);
            const Lane4 a = reinterpret_cast<Lane4>(reinterpret_cast<Bits4>(v) & 0x7fffffff); // fabs
            lanes = a > lanes ? a : lanes;
            const Lane4 y = a < kFlushBelow ? zero : v;
            std::memcpy(x + i, &y, sizeof y);
        }
        for (int k = 0; k < 4; ++k)
            peak = lanes[k] > peak ? lanes[k] : peak;
#endif
        for (; i < n; ++i)
        {
            const float a = std::fabs(x[i]);
            if (a > peak)
                peak = a;
            if (a < kFlushBelow)
                x[i] = 0.0f;
        }
        m->peak[c] = peak;
    }
    m->samples += n;
}

// ---------------------------------------------------------------------------

void BufMove(float* dst, const float* src, uint64_t n)
{
    if (n == 0 || dst == src)
        return;
    std::memmove(dst, src, sizeof(float) * static_cast<size_t>(n));
}

void BufAdd(float** dst, float** src, int channels, uint64_t n)
{
    for (int c = 0; c < channels; ++c)
    {
        float* y = dst[c];
        const float* x = src[c];
        for (uint64_t i = 0; i < n; ++i)
            y[i] += x[i];
    }
}

void BufCopy(float** dst, float** src, int channels, uint64_t n)
{
    for (int c = 0; c < channels; ++c)
    {
        if (dst[c] != src[c])
            BufMove(dst[c], src[c], n);
    }
}
