/*
 * Turns the peak level of a group of channels into one control envelope that climbs toward 1 after
 * a sample exceeds the threshold and decays toward 0 once the open phase runs out. The setters
 * translate decibels and milliseconds into the linear threshold, per-sample coefficients and
 * open-phase length that the processing loop reads. Each block also raises two atomic maxima and a
 * sample count, which a level reader on another thread collects and clears.
 */
#include "reverb/EnvFollower.h"

#include <cmath>
#include <new>

#include "fxlib/Fx.h"

namespace
{
// Fraction of the way covered per sample for a time constant of `ms`; 1 for
// anything up to one sample.
float TimeCoef(float sampleRate, float ms)
{
    const float oneSample = 1.0f / sampleRate;
    const float seconds = ms / 1000.0f;
    // At 48000 Hz, 10 ms gives (1/48000) / 0.01 = 1/480 per sample. Zero or negative times give 1,
    // an immediate jump.
    return oneSample / (seconds > oneSample ? seconds : oneSample);
}

void ComputeReload(EnvFollower* e)
{
    // The open phase spans attack plus hold: at 48000 Hz, 10 ms and 50 ms give 480 + 2400 = 2880
    // samples.
    const float samples = e->sampleRate * e->attackMs / 1000.0f + e->sampleRate * e->holdMs / 1000.0f;
    e->reload = samples > 0.0f ? (int)samples : 0;
}

// Raises an atomic maximum that another thread may clear at any time.
void RaiseMax(std::atomic<float>& slot, float value)
{
    float seen = slot.load(std::memory_order_relaxed);
    // A failed exchange refreshes seen, so the comparison is repeated against the current maximum
    // and a larger value is not overwritten.
    while (value > seen && !slot.compare_exchange_weak(seen, value, std::memory_order_relaxed))
    {
    }
}

float LevelDb(float value)
{
    // Zero has no logarithm, hence the -144 floor; tiny positive values can still come out lower.
    return value > 0.0f ? (float)(20.0 * std::log10((double)value)) : -144.0f;
}
} // namespace

EnvFollower* EnvFollowerNew(float sampleRate)
{
    void* mem = FxAlloc(sizeof(EnvFollower));
    if (mem == nullptr)
        return nullptr;
    EnvFollower* e = new (mem) EnvFollower;
    EnvFollowerInit(e, sampleRate);
    return e;
}

void EnvFollowerInit(EnvFollower* e, float sampleRate)
{
    e->numChannels = 2;
    e->sampleRate = sampleRate;
    e->threshold = 0.0f;
    e->envelope = 0.0f;
    e->holdMs = 0.0f;
    e->attacking = 0;
    e->counter = 0;
    e->maxInput.store(0.0f, std::memory_order_relaxed);
    e->maxEnvelope.store(0.0f, std::memory_order_relaxed);
    e->samples.store(0, std::memory_order_relaxed);
    e->attackMs = 1.0f / sampleRate;
    e->releaseMs = 1.0f / sampleRate;
    e->attackCoef = TimeCoef(sampleRate, e->attackMs);
    e->releaseCoef = TimeCoef(sampleRate, e->releaseMs);
    const float samples = sampleRate * e->attackMs / 1000.0f;
    e->reload = samples > 0.0f ? (int)samples : 0;
}

void EnvFollowerFree(EnvFollower* e)
{
    if (e == nullptr)
        return;
    // The object was built by placement new in FxAlloc memory, so destruction and release are
    // separate steps.
    e->~EnvFollower();
    FxFree(e);
}

void EnvFollowerSetThresholdDb(EnvFollower* e, float dB)
{
    e->threshold = (float)std::pow(10.0, (double)dB / 20.0);
}

void EnvFollowerSetAttack(EnvFollower* e, float ms)
{
    e->attackMs = ms;
    e->attackCoef = TimeCoef(e->sampleRate, ms);
    // A count already running keeps its old length until the next sample above the threshold.
    ComputeReload(e);
}

void EnvFollowerSetHold(EnvFollower* e, float ms)
{
    e->holdMs = ms;
    ComputeReload(e);
}

void EnvFollowerSetRelease(EnvFollower* e, float ms)
{
    e->releaseMs = ms;
    e->releaseCoef = TimeCoef(e->sampleRate, ms);
}

void EnvFollowerProcess(EnvFollower* e, float** in, float* env, uint64_t n)
{
    const int channels = e->numChannels;
    const float threshold = e->threshold;
    const double attackCoef = (double)e->attackCoef;
    const float releaseCoef = e->releaseCoef;
    float envelope = e->envelope;
    int attacking = e->attacking;
    int counter = e->counter;
    float blockMaxInput = 0.0f;
    float blockMaxEnvelope = 0.0f;

    for (uint64_t i = 0; i < n; ++i)
    {
        float x = 0.0f;
        for (int c = 0; c < channels; ++c)
        {
            const float a = std::fabs(in[c][i]);
            if (a > x)
                x = a;
        }
        if (x > blockMaxInput)
            blockMaxInput = x;

        if (x > threshold)
        {
            // Every loud sample restarts the count. With a reload of 3, the envelope rises on that
            // sample and the next two, then releases.
            counter = e->reload;
            attacking = 1;
        }
        if (attacking)
        {
            --counter;
            // Covers a fixed fraction of the distance left to 1: from 0 with a coefficient of 0.25
            // it goes 0.25, 0.4375.
            envelope = (float)((1.0 - (double)envelope) * attackCoef + (double)envelope);
            // An opening phase of 0 samples (attack and hold below one sample)
            // still ends here rather than running on below zero.
            if (counter <= 0)
                attacking = 0;
        }
        else
            envelope = envelope - envelope * releaseCoef;

        if (envelope > blockMaxEnvelope)
            blockMaxEnvelope = envelope;
        env[i] = envelope;
    }

    e->envelope = envelope;
    e->attacking = attacking;
    e->counter = counter;

    // The maxima first, then the count that tells the reader they are there.
    RaiseMax(e->maxInput, blockMaxInput);
    RaiseMax(e->maxEnvelope, blockMaxEnvelope);
    e->samples.fetch_add((int64_t)n, std::memory_order_release);
}

int EnvFollowerReadLevels(EnvFollower* e, float* inputDb, float* envelopeDb)
{
    // Taking the count with acquire pairs with the release in EnvFollowerProcess, making the
    // maxima stored before it visible here.
    if (e->samples.exchange(0, std::memory_order_acq_rel) == 0)
    {
        *inputDb = -144.0f;
        *envelopeDb = -144.0f;
        return 0;
    }
    *inputDb = LevelDb(e->maxInput.exchange(0.0f, std::memory_order_relaxed));
    *envelopeDb = LevelDb(e->maxEnvelope.exchange(0.0f, std::memory_order_relaxed));
    return 1;
}

void EnvFollowerReset(EnvFollower* e)
{
    e->envelope = 0.0f;
    // The counter can stay stale, because it is reloaded before attacking is set again.
    e->attacking = 0;
    e->maxInput.store(0.0f, std::memory_order_relaxed);
    e->maxEnvelope.store(0.0f, std::memory_order_relaxed);
    e->samples.store(0, std::memory_order_relaxed);
}
