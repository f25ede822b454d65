#pragma once
// The hall: late algorithm 0. A stereo tank of two halves coupled in a figure
// of eight, living in one ring of floats that is processed in place. Each half
// adds one input channel to the damped, gain-scaled output of the other half,
// then runs two allpasses, a delay, a nested allpass, a delay and a doubly
// nested allpass whose innermost delay is modulated by a slow LFO; the second
// half ends with one more delay. Each output is a weighted sum of five taps.
//
// BrHall48 (rings of 65536 floats, rates up to 48000 Hz) and BrHall192 (262144
// floats, higher rates) differ only in the ring size.

#include <cstdint>

#include "reverb/BrLateLfo.h"
#include "reverb/BrLateTank.h"

class BrHall : public BrLateTank
{
public:
    // Indices into tankPos. The first half's twelve come first, then the same
    // twelve of the second half (kHallSecond + index), then the second half's end.
    enum TankIndex
    {
        kHallIn = 0,
        kHallAp1,
        kHallAp2,
        kHallN1In,
        kHallN1Inner,
        kHallN1Out,
        kHallN2In,
        kHallN2C6,
        kHallN2C7,
        kHallModSrc,
        kHallModDst,
        kHallN2Out,
        kHallSecond = 12,
        kHallEnd = 24,
        kHallTankCount = 25
    };

    void StartBlock() override;
    void ProcessInterp(float** inputs, float** outputs, uint64_t n) override;
    void ProcessSteady(float** inputs, float** outputs, uint64_t n) override;

    // Tank and output positions for the current "scale" value.
    void ComputeTankPositions();
    void ComputeOutputPositions();

    int halfBase;        // first ring position of the second tank half
    InterpValue loopGain;
    LateLfo lfo[2];      // sine, cosine
    LfoTap lfoTap[2];
    InterpValue modMix;  // weight of the modulated copy
    int lfoDepth;        // modulation depth in samples

    // Targets saved by HallFadeOut and restored by HallFadeIn.
    float savedOutGain4;
    float savedC5;
    float savedC6;
    float savedC7;
    float savedLoopGain;
    float savedOutGain3;
    float savedOutGain5;
    float savedC3;
    float savedC4;
    float savedOutGain1;
    float savedC1;
    float savedC2;
    float savedOutGain2;

    int tankPos[kHallTankCount];
    int outPos[10];      // right output taps 1..5, then left output taps 1..5
    InterpValue outGain[5];
    InterpValue apCoef[7];
    int oldOutPos[10];   // taps in use before the last scale change
    InterpValue oldOutGain[5];

    // Steady processing runs stage by stage over sub-blocks of
    // kHallSubBlockLen samples, four at a time, when the positions keep every
    // slot's reads and writes in order that way (blockSafe, recomputed with
    // the positions; true at every size from 44100 Hz up). Otherwise it runs
    // sample by sample. Both give the same bits.
    static constexpr int kHallSubBlockLen = 64;
    bool blockSafe;

    // Apply functions of the hall's slots (FxParamApplyFn).
    static void OnSize(FxParam* p, Fx* owner);
    static void OnScale(FxParam* p, Fx* owner);
    static void OnFeedbackGain(FxParam* p, Fx* owner);
    static void OnLfoRate(FxParam* p, Fx* owner);
    static void OnDecay(FxParam* p, Fx* owner);
    static void OnDiffusion(FxParam* p, Fx* owner);

protected:
    BrHall(float sampleRate, float* memory, const char* name, int ringSize);

private:
    void UpdateBlockSafe();
    template <bool Interp>
    void Run(float** inputs, float** outputs, uint64_t n);
};

class BrHall48 final : public BrHall
{
public:
    static constexpr int kRingSize = 65536; // 262144 bytes, mask 0xffff
    // With memory null the object allocates its own ring (FxAlloc) and owns
    // it; should that fail, memory stays null and the hall outputs silence.
    // Otherwise it uses the given ring of kRingSize floats and never frees it.
    BrHall48(float sampleRate, float* memory);
};

class BrHall192 final : public BrHall
{
public:
    static constexpr int kRingSize = 262144; // 1048576 bytes, mask 0x3ffff
    // Memory as for BrHall48.
    BrHall192(float sampleRate, float* memory);
};

// The three commands of a scale change.
void HallFadeOut(InterpFx* fx);
void HallSetTank(InterpFx* fx);
void HallFadeIn(InterpFx* fx);
