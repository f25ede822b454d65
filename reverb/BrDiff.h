#pragma once
// Diffuser of the early reflections: two allpass filters in series on each
// channel, whose coefficients follow "Diffusion" and glide linearly over 30 ms.
// Both channels share one ring of 8192 samples.

#include <cstdint>

#include "fxlib/Fx.h"

class BrDiff : public InterpTabFx
{
public:
    static constexpr int kRingSize = 8192;

    explicit BrDiff(float sampleRate);
    ~BrDiff() override;

    void Clear() override;
    void ProcessInterp(float** inputs, float** outputs, uint64_t n) override;
    void ProcessSteady(float** inputs, float** outputs, uint64_t n) override;

    float rateScale;     // sampleRate / 44100
    float* ring;         // both channels' delay storage, kRingSize samples
    int writePos;        // ring index of the current sample; moves down by one per sample
    InterpValue c1;      // coefficient of the first allpass of each channel
    InterpValue c2;      // coefficient of the second allpass of each channel
    int offsets[6];      // right section (0, L1, L2), then left (L2+1, L2+1+L1, 2*L2+1)
    FxParam diffusion;   // "Diffusion", 0..1, default 0.5
};

// Computes rateScale and the ring offsets from the sample rate.
void BrDiffComputeOffsets(BrDiff* d);

// Apply function of the "Diffusion" slot: coefficients 2 d x 0.375 and 2 d x 0.3125.
void BrDiffOnDiffusion(FxParam* p, Fx* owner);
