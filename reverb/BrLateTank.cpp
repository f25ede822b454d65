/*
 * Manages the delay ring and shelf state the tanks run on, plus helpers for gain following and
 * silent output. The ownership flag set at construction decides whether the destructor frees the
 * ring. Clear resets the filter state even when the ring is kept.
 */
#include "reverb/BrLateTank.h"

BrLateTank::BrLateTank(float sampleRate, const char* name, int maxValues, const XYPoint* pairs, int count,
                       float* mem, int ringFloats)
    : BrLateClassFx(sampleRate, name, maxValues, pairs, count)
{
    ringSize = ringFloats;
    // Wraps by masking, so ringSize must be a power of two: with 65536, position -1 & 65535 gives
    // 65535.
    ringMask = ringFloats - 1;

    rateScale = sampleRate / 44100.0f;
    // Truncates: 48000 Hz gives 137 samples.
    SetFixedBlockLength(static_cast<uint64_t>(sampleRate * 0.0028571428f));

    if (mem == nullptr)
    {
        memory = static_cast<float*>(FxAlloc(static_cast<size_t>(ringSize) * sizeof(float)));
        ownsMemory = true;
    }
    else
    {
        memory = mem;
        ownsMemory = false;
    }
    ringPos = 0;
}

BrLateTank::~BrLateTank()
{
    if (ownsMemory)
        FxFree(memory);
}

void BrLateTank::Clear()
{
    if (memory != nullptr && !keepRingOnClear)
        std::memset(memory, 0, static_cast<size_t>(ringSize) * sizeof(float));
    for (int h = 0; h < 2; ++h)
    {
        lowState[h][0] = lowState[h][1] = 0.0;
        highState[h][0] = highState[h][1] = 0.0;
    }
}

void BrLateTank::FollowFeedbackGain(float g, FxParamApplyFn onChange)
{
    if (g < feedbackGain.min)
        g = feedbackGain.min;
    else if (g > feedbackGain.max)
        g = feedbackGain.max;
    // Compared after clamping, so a gain staying beyond a limit does not trigger onChange again.
    if (g != feedbackGain.value)
    {
        feedbackGain.value = g;
        onChange(&feedbackGain, this);
    }
}

void BrLateTank::Silence(float** outputs, uint64_t n, bool stepping)
{
    if (stepping)
        for (uint64_t i = 0; i < n; ++i)
            StepValues();
    // All-zero bytes are 0.0f, so memset works on floats.
    std::memset(outputs[0], 0, static_cast<size_t>(n) * sizeof(float));
    std::memset(outputs[1], 0, static_cast<size_t>(n) * sizeof(float));
}
