#pragma once
// The plate: late algorithm 1. The two inputs are summed to mono and smeared
// through four input allpasses, then fed into both halves of a figure-of-eight
// tank. Each half adds the damped, gain-scaled output of the other half, runs
// the sum through an allpass whose delay is modulated by a slow LFO, a plain
// delay, a second allpass and a final plain delay. Each output is a signed sum
// of seven taps spread over both halves. Like the hall, the whole structure
// lives in one ring of floats processed in place: R[p] is the float at
// (ringPos + p) & mask and ringPos moves down by one per sample.
//
// BrPlate48 (rings of 65536 floats, rates up to 48000 Hz) and BrPlate192
// (262144 floats, higher rates) differ only in the ring size.
//
// Threads: processing, the apply functions and the scale commands run on the
// thread that drives the late host (the audio thread). None of them allocates,
// locks or logs.

#include <cstdint>

#include "reverb/BrLateLfo.h"
#include "reverb/BrLateTank.h"

class BrPlate : public BrLateTank
{
public:
    // Indices into tankPos.
    enum TankIndex
    {
        // Input diffuser.
        kPlateInIn = 0,
        kPlateInD1,
        kPlateInD2,
        kPlateInD3,
        // First half; the second half's six follow at kPlateSecond + index.
        kPlateFirst = 4,
        kPlateHalfIn = 0,
        kPlateHalfModDst,
        kPlateHalfDd1,
        kPlateHalfDd2In,
        kPlateHalfDd2Out,
        kPlateHalfEnd,
        kPlateSecond = 10,
        // Output taps 1..7 of the left, then of the right output.
        kPlateLeftTaps = 16,
        kPlateRightTaps = 23,
        kPlateTankCount = 30
    };

    // Queue room for the six commands of a scale change (the default room of
    // four would grow on the audio thread at the first size change).
    static constexpr uint32_t kCommandRoom = 8;

    void StartBlock() override;
    void ProcessInterp(float** inputs, float** outputs, uint64_t n) override;
    void ProcessSteady(float** inputs, float** outputs, uint64_t n) override;

    // Positions of the two groups for the current "scale" value: group A is the
    // start of each half (in, modDst, dd1) and the taps weighted by outGainA,
    // group B the rest of each half and the outGainB taps.
    void ComputeGroupA();
    void ComputeGroupB();

    float lastScale;      // scale at the last scale change
    int baseA;            // first position of the first half (end of the input diffuser)
    int baseB;            // first position of the second half
    InterpValue loopGain;
    InterpValue apCoef[4];  // ci1, ci2 (input diffusion), cd1, cd2 (decay diffusion)
    InterpValue outGainA;   // taps 1, 2, 5
    InterpValue outGainB;   // taps 3, 4, 6, 7
    LateLfo lfo;            // reads LfoSineTable
    LfoTap lfoTap;
    InterpValue modMix;     // weight of the modulated copy (1 in steady state)
    int lfoDepth;           // modulation depth in samples
    float savedTargets[3];  // kept by a fade-out for the matching fade-in
    int tankPos[kPlateTankCount];

    // Apply functions (FxParamApplyFn).
    static void OnScale(FxParam* p, Fx* owner);
    static void OnSize(FxParam* p, Fx* owner);
    static void OnFeedbackGain(FxParam* p, Fx* owner);
    static void OnDecay(FxParam* p, Fx* owner);
    static void OnLfoRate(FxParam* p, Fx* owner);
    static void OnDiffusion(FxParam* p, Fx* owner);

protected:
    BrPlate(float sampleRate, float* memory, int ringSize);

private:
    // Positions a processing loop reads: tankPos, then both halves' modulated
    // reads (A + offset, A + offsetNext, B + offset, B + offsetNext).
    static constexpr int kPlateRunPosCount = kPlateTankCount + 4;
    void RunPositions(int (&pos)[kPlateRunPosCount]) const
    {
        for (int k = 0; k < kPlateTankCount; ++k)
            pos[k] = tankPos[k];
        const int aBase = tankPos[kPlateFirst + kPlateHalfIn];
        const int bBase = tankPos[kPlateSecond + kPlateHalfIn];
        pos[kPlateTankCount + 0] = aBase + lfoTap.offset;
        pos[kPlateTankCount + 1] = aBase + lfoTap.offsetNext;
        pos[kPlateTankCount + 2] = bBase + lfoTap.offset;
        pos[kPlateTankCount + 3] = bBase + lfoTap.offsetNext;
    }
    // Inside a segment: sample by sample, every value stepping.
    void RunInterp(float** inputs, float** outputs, uint64_t n);
    // Outside segments: the same arithmetic, stage by stage over short chunks.
    void RunSteady(float** inputs, float** outputs, uint64_t n);
    void RunSteadyScalar(float** inputs, float** outputs, uint64_t n);
};

class BrPlate48 final : public BrPlate
{
public:
    static constexpr int kRingSize = 65536; // 262144 bytes, mask 0xffff
    // With memory null the object allocates its own ring (FxAlloc) and owns
    // it; should that fail, memory stays null and the plate outputs silence.
    // Otherwise it uses the given ring of kRingSize floats and never frees it.
    BrPlate48(float sampleRate, float* memory);
};

class BrPlate192 final : public BrPlate
{
public:
    static constexpr int kRingSize = 262144; // 1048576 bytes, mask 0x3ffff
    // Memory as for BrPlate48.
    BrPlate192(float sampleRate, float* memory);
};

// The six commands of a scale change (InterpFxCommand).
void PlateFadeOutA(InterpFx* fx);
void PlateSetTankA(InterpFx* fx);
void PlateFadeInA(InterpFx* fx);
void PlateFadeOutB(InterpFx* fx);
void PlateSetTankB(InterpFx* fx);
void PlateFadeInB(InterpFx* fx);
