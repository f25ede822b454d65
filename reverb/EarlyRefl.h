#pragma once
// Early-reflection engine: each channel becomes a sum of delayed, weighted
// copies of itself (taps), taken from one of 13 fixed reflection patterns and
// stretched in time by a size factor. A change of pattern or size crossfades:
// the old reflections fade out while the input fades in, the taps switch at
// the midpoint (where the output is the input itself), then the new
// reflections fade in while the input fades out.

#include <cstdint>

struct GainRamp;

// One channel of a pattern: `count` taps, times in seconds (ascending) and
// signed linear gains.
struct ReflTapList
{
    int count;
    const float* times;
    const float* gains;
};

// A reflection pattern: its name (the "Refl Type" value text) and two
// consecutive tap lists, left then right.
struct ReflPattern
{
    const char* name;
    const ReflTapList* lists;
};

constexpr int kNumReflPatterns = 13;

// The 13 patterns, indexed by the pattern number 0-12. Constant; may be read
// from any thread.
extern const ReflPattern* const ReflPatterns[kNumReflPatterns];

struct EarlyRefl
{
    int numChannels;            // 2
    float sampleRate;           // Hz
    int maxDelay;               // longest delay in samples
    float* ring[2];             // per-channel delay memory of ringSize samples
    int ringSize;               // least power of two not below maxDelay
    int mask;                   // ringSize - 1
    int writePos;               // slot written by the next input sample (both channels)
    int scratchLen;             // capacity of each scratch buffer
    float* scratch[2];          // faded input during a crossfade
    int tapCount[2];            // taps in force per channel
    int maxTaps;                // 64, capacity of the tap arrays
    int* tapDelay[2];           // delays in samples
    float* tapGain[2];          // gains
    ReflTapList taps[2];        // pattern the taps were or are being computed from
    float size;                 // size factor the taps were or are being computed with
    ReflTapList pendingTaps[2]; // pattern requested last
    float pendingSize;          // size requested last
    int changePending;          // a pattern or size change waits for its crossfade
    GainRamp* inputGain;        // gain of the faded input during a crossfade
    GainRamp* tapsGain;         // gain of the tap sum during a crossfade
    int64_t fadeLeft;           // samples left in the running crossfade phase (0 = none)
    int64_t fadeLen;            // length of each crossfade phase
    int fadeState;              // 0 none, 1 old taps fading out, 2 new taps fading in
};

// Creation and release (not on the audio thread). The reverb passes 0.5 s.
EarlyRefl* EarlyReflNew(float sampleRate, float maxTime);
void EarlyReflInit(EarlyRefl* e, float sampleRate, float maxTime);
void EarlyReflFree(EarlyRefl* e);

// Deferred setters: with a fade length, the change waits for the next
// EarlyReflProcess and crossfades; with a fade length of 0 they act at once.
void EarlyReflSetPattern(EarlyRefl* e, const ReflPattern* pattern);
void EarlyReflSetSize(EarlyRefl* e, float size);

// Immediate setters.
void EarlyReflSetPatternNow(EarlyRefl* e, const ReflPattern* pattern);
void EarlyReflSetSizeNow(EarlyRefl* e, float size);

// Length of each crossfade phase. Grows the scratch buffers when needed, so it
// may allocate: call it where the owner sets its interpolation length.
void EarlyReflSetFadeLength(EarlyRefl* e, int n);

// Recomputes the delays and gains in force from `taps` and `size`.
void EarlyReflComputeTaps(EarlyRefl* e);

// Plain tap sum of n samples (no crossfade gains).
void EarlyReflSumTaps(EarlyRefl* e, float** in, float** out, uint64_t n);

// Processes n samples of both channels; `in` and `out` must be different buffers.
void EarlyReflProcess(EarlyRefl* e, float** in, float** out, uint64_t n);

// Zero-fills both rings; positions, taps and any crossfade state stay.
void EarlyReflClear(EarlyRefl* e);
