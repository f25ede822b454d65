#pragma once
#include <cstdint>

// The small signal stages: the two-channel delay line whose delay changes fade
// the old output out and the new one in, the linear gain ramp, the output peak
// meter and three buffer operations. Storage is fixed when a record is created;
// none of the Process functions allocates, locks or logs.

// One channel of a MultiDelay.
struct MultiDelayLine
{
    uint64_t delay;          // delay in samples now in force (0 = pass-through)
    uint64_t newDelay;       // delay to switch to at the middle of a running fade
    uint64_t maxDelay;       // largest delay accepted
    float* ring;             // ringSize samples
    int ringSize;            // least power of two greater than maxDelay
    int mask;                // ringSize - 1
    uint64_t writePos;       // next ring slot to write
    uint64_t readPos;        // next ring slot to read: (writePos - delay) & mask
    float fadeGain;          // gain of the fade in progress
    float fadeStep;          // 1 / fadeLen
    int fadeFromZero;        // the fade started from a delay of 0
    uint64_t zeroed;         // ring slots zero-filled so far in the first half of a fade from 0
    uint64_t fadeLeft;       // samples left in the fade (2 * fadeLen at its start; 0 = none)
    uint64_t fadeLen;        // length of each half of a fade
    int changePending;       // a delay request waits
    int fadeRequested;       // the waiting request asked for a fade (else a jump)
    uint64_t requestedDelay; // the waiting request
};

struct MultiDelay
{
    int numChannels; // always 2
    MultiDelayLine** lines;
    // 0 (the default): a fade from a delay of 0 zero-fills the ring a slice
    // per call during its first half, while the ring is not read, so that no
    // single call zero-fills it all. 1: the whole ring in the call that
    // reaches the middle. The output is the same either way.
    int zeroFillAtMiddle;
};

// Creates a two-channel delay of at most maxDelay samples (at least 1); null when
// memory cannot be obtained.
MultiDelay* MultiDelayNew(int maxDelay);
void MultiDelayFree(MultiDelay* d);

// Requests a new delay (clamped to the maximum; a negative count counts as larger
// than any maximum), faded or as a jump. Taken up by the next MultiDelayProcess.
void MultiDelaySetDelay(MultiDelay* d, int samples, int fade);
// Length of each half of a fade, in samples.
void MultiDelaySetFadeLength(MultiDelay* d, uint64_t n);
// Zero-fills the delay memory; positions, delay and fade state stay.
void MultiDelayClear(MultiDelay* d);
// Channel c from in[c] to out[c]; in place allowed.
void MultiDelayProcess(MultiDelay* d, float** in, float** out, uint64_t n);

// Gain stage that ramps linearly to a new gain over rampLen samples.
struct GainRamp
{
    int channels;         // at most 8 are processed
    float gain;
    float step;           // per sample
    float target;
    uint64_t rampLen;     // samples
    uint64_t samplesLeft; // 0 = no ramp
};

constexpr int kGainRampMaxChannels = 8;

// 2 channels, gain 1, ramp length 128, no ramp running.
void GainRampInit(GainRamp* g);
GainRamp* GainRampNew();
void GainRampFree(GainRamp* g);
// Sets a new gain; with interpolate (the owner is active with interpolation
// enabled) a ramp over rampLen samples, else at once.
void GainRampSet(GainRamp* g, float value, bool interpolate);
void GainRampSetLength(GainRamp* g, uint64_t n);
// out[c][i] = gain * in[c][i], without ramping.
void GainApply(GainRamp* g, float** in, float** out, uint64_t n);
void GainRampProcess(GainRamp* g, float** in, float** out, uint64_t n);

// Output peak meter: the largest magnitude per channel since the last read.
struct PeakMeter
{
    float peak[8];
    uint64_t samples; // samples metered since the last read (readers use it as a new-data flag)
    int channels;     // at most 8
};

// 2 channels, everything zero.
void PeakMeterInit(PeakMeter* m);
PeakMeter* PeakMeterNew();
void PeakMeterFree(PeakMeter* m);
// Meters bufs[c] for c below channels and flushes magnitudes below 1e-10 to 0
// in the buffers.
void PeakMeterProcess(PeakMeter* m, float** bufs, uint64_t n);

// Copies n samples, correctly for overlapping buffers.
void BufMove(float* dst, const float* src, uint64_t n);
// dst[c][i] += src[c][i].
void BufAdd(float** dst, float** src, int channels, uint64_t n);
// Copies each channel like BufMove, skipping channels whose pointers are equal.
void BufCopy(float** dst, float** src, int channels, uint64_t n);
