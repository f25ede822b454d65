#pragma once
// Envelope follower of the reverb's envelope section: a gain between 0 and 1
// that opens towards 1 while the input exceeds a threshold (and for a hold time
// after that) and closes exponentially towards 0 afterwards. It also keeps the
// largest input and envelope value since the last read for the editor's meters.

#include <atomic>
#include <cstdint>

struct EnvFollower
{
    int numChannels;   // 2: input channels examined
    float sampleRate;  // Hz
    float threshold;   // linear amplitude the input must exceed
    float attackMs;
    float attackCoef;  // fraction of the distance to 1 covered per sample while opening
    float releaseMs;
    float releaseCoef; // fraction of the envelope removed per sample while closing
    float envelope;    // current envelope value, 0 to 1
    float holdMs;
    int attacking;     // the envelope is opening
    int counter;       // samples left in the opening phase
    int reload;        // opening-phase length after the last sample above the threshold

    // Written by the audio thread, read and cleared by the editor's meter read.
    std::atomic<float> maxInput;     // largest input magnitude since the last read
    std::atomic<float> maxEnvelope;  // largest envelope value since the last read
    std::atomic<int64_t> samples;    // samples processed since the last read
};

EnvFollower* EnvFollowerNew(float sampleRate);
void EnvFollowerInit(EnvFollower* e, float sampleRate);
void EnvFollowerFree(EnvFollower* e);

void EnvFollowerSetThresholdDb(EnvFollower* e, float dB);
void EnvFollowerSetAttack(EnvFollower* e, float ms);
void EnvFollowerSetHold(EnvFollower* e, float ms);
void EnvFollowerSetRelease(EnvFollower* e, float ms);

// Follows the largest magnitude of the channels of `in`; env receives one value per sample.
void EnvFollowerProcess(EnvFollower* e, float** in, float* env, uint64_t n);

// Levels in dB of the largest input and envelope since the last read, then
// clears them. Returns 0 (and -144 for both) when nothing was processed since
// the last read, else 1. Safe to call from another thread than the audio thread.
int EnvFollowerReadLevels(EnvFollower* e, float* inputDb, float* envelopeDb);

// Envelope, phase and maxima to 0; the counter and the settings stay.
void EnvFollowerReset(EnvFollower* e);
