#include "reverb/BrHall.h"

#include <cstddef>

namespace
{
// Ring positions at 44100 Hz and scale 1, scaled by scale * rateScale.
// First half: in, ap1, ap2, n1in, n1inner, n1out, n2in, n2c6, n2c7, n2out.
constexpr int kFirstHalf[10] = {0, 245, 642, 1645, 4157, 4834, 6289, 9464, 8602, 11332};
// Second half, relative to halfBase, then its end.
constexpr int kSecondHalf[10] = {0, 286, 759, 1650, 4063, 5051, 6279, 9313, 8309, 11105};
constexpr int kSecondHalfEnd = 12870;
// Output taps: right output 1..5, then left output 1..5; true where the tap lies
// in the second half.
constexpr int kOutTaps[10] = {814, 3142, 5271, 11332, 5474, 776, 3259, 5065, 11232, 4848};
constexpr bool kOutTapSecond[10] = {false, false, false, false, true, true, true, true, true, false};

// Construction values of the output gains and the allpass coefficients.
constexpr float kOutGains[5] = {0.875f, -0.375f, 0.375f, 0.156f, -0.375f};
constexpr float kApCoefs[7] = {0.375f, 0.3125f, 0.6f, 0.375f, 0.6f, 0.375f, 0.375f};

inline BrHall* AsHall(Fx* fx)
{
    return static_cast<BrHall*>(fx);
}

inline BrHall* AsHall(InterpFx* fx)
{
    return static_cast<BrHall*>(fx);
}
} // namespace

// The ring, rateScale and the internal block of 126 samples at 44100 Hz (137
// at 48000 Hz) come from the tank base.
BrHall::BrHall(float sampleRate, float* mem, const char* name, int ringFloats)
    : BrLateTank(sampleRate, name, 19, HallDecayTable, kHallDecayTableCount, mem, ringFloats)
{
    halfBase = 1 + static_cast<int>(16999.5 * static_cast<double>(rateScale));

    LateSetBoth(&loopGain, 0.0f);
    LateLfoInit(&lfo[0], LfoSineTable);
    LateLfoInit(&lfo[1], LfoCosineTable);
    for (LfoTap& t : lfoTap)
    {
        t.frac = 0.0f;
        t.fracInv = 1.0f;
        t.offset = 0;
        t.offsetNext = 1;
    }
    lfoDepth = static_cast<int>(rateScale * 14.0f);
    for (int k = 0; k < 5; ++k)
    {
        LateSetBoth(&outGain[k], 0.0f);
        LateSetBoth(&oldOutGain[k], 0.0f);
    }
    for (InterpValue& c : apCoef)
        LateSetBoth(&c, 0.0f);
    LateSetBoth(&modMix, 0.0f);
    savedOutGain4 = savedC5 = savedC6 = savedC7 = savedLoopGain = 0.0f;
    savedOutGain3 = savedOutGain5 = savedC3 = savedC4 = 0.0f;
    savedOutGain1 = savedC1 = savedC2 = savedOutGain2 = 0.0f;
    for (int& p : tankPos)
        p = 0;
    for (int k = 0; k < 10; ++k)
        outPos[k] = oldOutPos[k] = 0;
    blockSafe = false;

    SetInterpTime(0.02);

    for (int k = 0; k < 5; ++k)
        LateSetBoth(&outGain[k], kOutGains[k]);
    for (int k = 0; k < 7; ++k)
        LateSetBoth(&apCoef[k], kApCoefs[k]);
    LateSetBoth(&modMix, 1.0f);

    FxParamInit(&size, this, "size", 0.5f, 1.5f, 1.0f, OnSize, true);
    FxParamInit(&scale, this, "scale", 0.5f, 1.5f, 1.0f, OnScale, true);
    FxParamInit(&feedbackGain, this, "feedbackGain", 0.0f, 0.999f, 0.7f, OnFeedbackGain, true);
    FxParamInit(&lfoRate, this, "lfoRate", 0.0f, 1.0f, 1.0f, OnLfoRate, true);
    FxParamInit(&decay, this, "decay", 0.5f, 60.0f, 2.5f, OnDecay, true);
    FxParamInit(&diffusion, this, "diffusion", 0.0f, 1.0f, 0.5f, OnDiffusion, true);
    FxParamInit(&loFreq, this, "loFreq", 20.0f, 1000.0f, 200.0f, BrLateClassFxUpdateDamping, false);
    FxParamInit(&loScale, this, "loScale", 0.25f, 4.0f, 1.0f, BrLateClassFxUpdateDamping, false);
    FxParamInit(&midScale, this, "midScale", 0.25f, 4.0f, 1.0f, BrLateClassFxUpdateDamping, false);
    FxParamInit(&hiFreq, this, "hiFreq", 1000.0f, 20000.0f, 2000.0f, BrLateClassFxUpdateDamping, false);
    FxParamInit(&hiScale, this, "hiScale", 0.25f, 4.0f, 1.0f, BrLateClassFxUpdateDamping, true);

    // Clears the ring (when there is one) and the filter state.
    InterpFx::Reset();
    constructing = false;
}

BrHall48::BrHall48(float sampleRate, float* mem) : BrHall(sampleRate, mem, "BrHall48", kRingSize) {}

BrHall192::BrHall192(float sampleRate, float* mem) : BrHall(sampleRate, mem, "BrHall192", kRingSize) {}

void BrHall::ComputeTankPositions()
{
    const float s = scale.value * rateScale;
    const int b = halfBase;
    int* first = tankPos;
    int* second = tankPos + kHallSecond;
    // in, ap1, ap2, n1in, n1inner, n1out, n2in, n2c6, n2c7 (indices 0..8)
    for (int k = 0; k < 9; ++k)
    {
        first[k] = LateScaledPos(kFirstHalf[k], s);
        second[k] = b + LateScaledPos(kSecondHalf[k], s);
    }
    first[kHallModSrc] = first[kHallN2In] + 3;
    first[kHallModDst] = first[kHallN2In] + 4 + lfoDepth;
    first[kHallN2Out] = LateScaledPos(kFirstHalf[9], s);
    second[kHallModSrc] = second[kHallN2In] + 3;
    second[kHallModDst] = second[kHallN2In] + 4 + lfoDepth;
    second[kHallN2Out] = b + LateScaledPos(kSecondHalf[9], s);
    tankPos[kHallEnd] = b + LateScaledPos(kSecondHalfEnd, s);
    UpdateBlockSafe();
}

void BrHall::ComputeOutputPositions()
{
    const float s = scale.value * rateScale;
    for (int k = 0; k < 10; ++k)
        outPos[k] = (kOutTapSecond[k] ? halfBase : 0) + LateScaledPos(kOutTaps[k], s);
    UpdateBlockSafe();
}

void BrHall::UpdateBlockSafe()
{
    // The sub-block form needs the right output's tap 4 on the first half's
    // n2out and every other tap at least a sub-block below the next position
    // written above it (at least 402 samples at 44100 Hz and above, any size).
    bool safe = outPos[3] == tankPos[kHallN2Out];
    const int written[11] = {kHallIn,   kHallAp1,  kHallAp2,  kHallN1In,   kHallN1Inner, kHallN1Out,
                             kHallN2In, kHallN2C6, kHallN2C7, kHallModDst, kHallN2Out};
    for (int k = 0; k < 10 && safe; ++k)
    {
        if (k == 3)
            continue;
        for (int half = 0; half < 2; ++half)
            for (int w : written)
            {
                const int gap = tankPos[half * kHallSecond + w] - outPos[k];
                if (gap > 0 && gap < kHallSubBlockLen)
                    safe = false;
            }
    }
    // Reads that the sub-block form takes before the stages that write the
    // same slots a few samples earlier: the damping pass (n2in, n2out of the
    // first half, the second half's end) and nested allpass 2 (n2c7, behind
    // the modulated copy). Each needs at least a sub-block of distance; and
    // a stage run four samples per vector needs four within itself.
    const int sub = kHallSubBlockLen;
    for (int half = 0; half < 2 && safe; ++half)
    {
        const int* p = tankPos + half * kHallSecond;
        if (p[kHallN2C7] - p[kHallModDst] < sub)
            safe = false;
        if (p[kHallAp1] - p[kHallIn] < 4 || p[kHallAp2] - p[kHallAp1] < 4 || p[kHallN1Inner] - p[kHallN1In] < 4 ||
            p[kHallN1Out] - p[kHallN1Inner] < 4 || p[kHallN2C6] - p[kHallN2C7] < 4 ||
            p[kHallN2Out] - p[kHallN2C6] < 4 || p[kHallN2In] - p[kHallN1Out] < 4)
            safe = false;
    }
    if (tankPos[kHallN2In] - tankPos[kHallN1Out] < sub || tankPos[kHallN2Out] - tankPos[kHallN2C6] < sub ||
        tankPos[kHallEnd] - tankPos[kHallSecond + kHallN2Out] < sub)
        safe = false;
    blockSafe = safe;
}

void BrHall::StartBlock()
{
    LateLfoStartBlock(&lfo[0], &lfoTap[0], lfoDepth);
    LateLfoStartBlock(&lfo[1], &lfoTap[1], lfoDepth);
}

// Without a ring (its own allocation failed; the host always passes one) the
// hall stays silent.
void BrHall::ProcessSteady(float** inputs, float** outputs, uint64_t n)
{
    if (!SilentWithoutRing(outputs, n, false))
        Run<false>(inputs, outputs, n);
}

void BrHall::ProcessInterp(float** inputs, float** outputs, uint64_t n)
{
    if (!SilentWithoutRing(outputs, n, true))
        Run<true>(inputs, outputs, n);
}

namespace
{
#if BR_LATE_SSE2
// Steady processing in sub-blocks. Every delay between a write and a later
// read of the same ring slot by an earlier stage is longer than a sub-block
// (the shortest, at scale 0.5 and 44100 Hz, is the 122 samples of the first
// allpass; the output taps lie at least 400 samples below the next written
// position), so within a sub-block each stage can run over all its samples
// before the next: every slot is still read and written in the order of the
// per-sample form. The modulated copy reads n2in's writes of 3 + offset
// samples before, which the nested allpass stage has made by then. The
// damping stages, whose state runs from sample to sample, go first, sample
// by sample; the rest runs four samples per vector.
//
// Ring slots of consecutive samples lie at descending addresses, so a vector
// loaded at p - 3 holds samples +3, +2, +1, +0 in lanes 0..3; inputs and
// outputs are reversed to match.
constexpr ptrdiff_t kHallSubBlock = BrHall::kHallSubBlockLen;


struct HallStages4
{
    __m128 c1, c2, c3, c4, c5, c6, c7;

    HallStages4(float a1, float a2, float a3, float a4, float a5, float a6, float a7)
        : c1(_mm_set1_ps(a1)), c2(_mm_set1_ps(a2)), c3(_mm_set1_ps(a3)), c4(_mm_set1_ps(a4)),
          c5(_mm_set1_ps(a5)), c6(_mm_set1_ps(a6)), c7(_mm_set1_ps(a7))
    {
    }

    // Allpasses 1 and 2 on the input sum a.
    void Allpasses(__m128 a, float* in, float* ap1, float* ap2) const
    {
        const __m128 y1 = _mm_sub_ps(LateLd4(ap1), _mm_mul_ps(c1, a));
        LateSt4(in, _mm_add_ps(a, _mm_mul_ps(c1, y1)));
        const __m128 y2 = _mm_sub_ps(LateLd4(ap2), _mm_mul_ps(c2, y1));
        LateSt4(ap1, _mm_add_ps(y1, _mm_mul_ps(c2, y2)));
        LateSt4(ap2, y2);
    }

    void Nested1(float* n1in, float* n1inner, float* n1out) const
    {
        const __m128 a = LateLd4(n1in);
        const __m128 yo = _mm_sub_ps(LateLd4(n1out), _mm_mul_ps(c3, a));
        LateSt4(n1out, yo);
        const __m128 wo = _mm_add_ps(a, _mm_mul_ps(c3, yo));
        const __m128 yi = _mm_sub_ps(LateLd4(n1inner), _mm_mul_ps(c4, wo));
        LateSt4(n1inner, yi);
        LateSt4(n1in, _mm_add_ps(wo, _mm_mul_ps(c4, yi)));
    }

    // Returns y5, the value the sample leaves at n2out.
    __m128 Nested2(float* n2in, float* n2c6, float* n2c7, float* n2out) const
    {
        const __m128 a = LateLd4(n2in);
        const __m128 y5 = _mm_sub_ps(LateLd4(n2out), _mm_mul_ps(c5, a));
        LateSt4(n2out, y5);
        const __m128 w5 = _mm_add_ps(a, _mm_mul_ps(c5, y5));
        const __m128 y6 = _mm_sub_ps(LateLd4(n2c6), _mm_mul_ps(c6, w5));
        LateSt4(n2c6, y6);
        const __m128 w6 = _mm_add_ps(w5, _mm_mul_ps(c6, y6));
        const __m128 y7 = _mm_sub_ps(LateLd4(n2c7), _mm_mul_ps(c7, w6));
        LateSt4(n2c7, y7);
        LateSt4(n2in, _mm_add_ps(w6, _mm_mul_ps(c7, y7)));
        return y5;
    }

    static void Mod(const float* src0, const float* src1, float* dst, float frac, float fracInv)
    {
        const __m128 v = _mm_add_ps(_mm_mul_ps(LateLd4(src0), _mm_set1_ps(fracInv)),
                                    _mm_mul_ps(LateLd4(src1), _mm_set1_ps(frac)));
        LateSt4(dst, v);
    }
};
#endif

// One half's stages at one sample's ring slots, as ProcessSteady describes
// them. Allpasses 1 and 2 on the input sum a:
inline void HallAllpasses(float a, float c1, float c2, float* in, float* ap1, float* ap2)
{
    const float y1 = *ap1 - c1 * a;
    *in = a + c1 * y1;
    const float y2 = *ap2 - c2 * y1;
    *ap1 = y1 + c2 * y2;
    *ap2 = y2;
}

// Nested allpass 1 (outer c3, inner c4).
inline void HallNested1(float c3, float c4, float* n1in, float* n1inner, float* n1out)
{
    const float a = *n1in;
    const float yo = *n1out - c3 * a;
    *n1out = yo;
    const float wo = a + c3 * yo;
    const float yi = *n1inner - c4 * wo;
    *n1inner = yi;
    *n1in = wo + c4 * yi;
}

// Nested allpass 2 (outer c5, middle c6, inner c7) from its input a = R[n2in]
// and its outer output y5 = R[n2out] - c5 a.
inline void HallNested2(float a, float y5, float c5, float c6, float c7, float* n2in, float* n2c6, float* n2c7,
                        float* n2out)
{
    *n2out = y5;
    const float w5 = a + c5 * y5;
    const float y6 = *n2c6 - c6 * w5;
    *n2c6 = y6;
    const float w6 = w5 + c6 * y6;
    const float y7 = *n2c7 - c7 * w6;
    *n2c7 = y7;
    *n2in = w6 + c7 * y7;
}

// The modulated copy; inside a segment weighted by modMix against the plainly
// delayed sample.
template <bool Interp>
inline void HallModCopy(const float* src0, const float* src1, float* dst, float frac, float fracInv, float mm)
{
    const float v = *src0 * fracInv + *src1 * frac;
    if constexpr (Interp)
        *dst = v * mm + (1.0f - mm) * *dst;
    else
        *dst = v;
}
} // namespace

// The tank, sample by sample. R[p] is memory[(ringPos + p) & mask]. To keep
// the mask out of the inner loop, the call is cut into stretches in which no
// position wraps; there each position is a fixed pointer into the ring that
// the sample index walks down, and the arithmetic is the same as with the mask.
//
// One reordering: the first half's nested allpass 2 takes its outer output
// y5 = R[n2out] - c5 R[n2in] at the start of the sample, so that both halves'
// damping stages (the second half's feedback is that y5) run as one pair.
// Nothing before nested allpass 2 writes n2in or n2out, so y5 is the same.
template <bool Interp>
void BrHall::Run(float** inputs, float** outputs, uint64_t n)
{
    // Positions used: the tank, the output taps, the four reads of the two
    // modulated copies and, inside a segment, the old output taps.
    enum
    {
        kPosOut = kHallTankCount,
        kPosMod = kPosOut + 10,
        kPosOld = kPosMod + 4,
        kPosAll = kPosOld + 10
    };
    constexpr int kPosUsed = Interp ? kPosAll : kPosOld;
    int pos[kPosAll];
    for (int k = 0; k < kHallTankCount; ++k)
        pos[k] = tankPos[k];
    for (int k = 0; k < 10; ++k)
        pos[kPosOut + k] = outPos[k];
    pos[kPosMod + 0] = tankPos[kHallModSrc] + lfoTap[0].offset;
    pos[kPosMod + 1] = tankPos[kHallModSrc] + lfoTap[0].offsetNext;
    pos[kPosMod + 2] = tankPos[kHallSecond + kHallModSrc] + lfoTap[1].offset;
    pos[kPosMod + 3] = tankPos[kHallSecond + kHallModSrc] + lfoTap[1].offsetNext;
    for (int k = 0; k < 10; ++k)
        pos[kPosOld + k] = oldOutPos[k];

    const float* inL = inputs[0];
    const float* inR = inputs[1];
    float* outL = outputs[0];
    float* outR = outputs[1];
    float* const mem = memory;
    const int ring = ringSize;

    const float frac0 = lfoTap[0].frac;
    const float fracInv0 = lfoTap[0].fracInv;
    const float frac1 = lfoTap[1].frac;
    const float fracInv1 = lfoTap[1].fracInv;

    // Values that stay fixed outside a segment.
    float lg = loopGain.current;
    float mm = modMix.current;
    float g1 = outGain[0].current, g2 = outGain[1].current, g3 = outGain[2].current;
    float g4 = outGain[3].current, g5 = outGain[4].current;
    float c1 = apCoef[0].current, c2 = apCoef[1].current, c3 = apCoef[2].current;
    float c4 = apCoef[3].current, c5 = apCoef[4].current, c6 = apCoef[5].current;
    float c7 = apCoef[6].current;
    float o1 = 0.0f, o2 = 0.0f, o3 = 0.0f, o4 = 0.0f, o5 = 0.0f;

    // Both halves' damping stages side by side (the hall keeps w in double).
    LateDampPair<false> damp(lowCoefs, highCoefs, lowState, highState);
    EqObjCoefs lo = lowCoefs;
    EqObjCoefs hi = highCoefs;
    double loStep[5], hiStep[5];
    for (int i = 0; i < 5; ++i)
    {
        loStep[i] = lowStep[i];
        hiStep[i] = highStep[i];
    }

    int r = ringPos;
    uint64_t done = 0;
    while (done < n)
    {
        float* P[kPosAll];
        float* const at = mem + r;
        const uint64_t m =
            LateStretch(r, ring, pos, kPosUsed, n - done, [&P, at](int k, int off) { P[k] = at + off; });

        float* const aIn = P[kHallIn];
        float* const aAp1 = P[kHallAp1];
        float* const aAp2 = P[kHallAp2];
        float* const aN1In = P[kHallN1In];
        float* const aN1Inner = P[kHallN1Inner];
        float* const aN1Out = P[kHallN1Out];
        float* const aN2In = P[kHallN2In];
        float* const aN2C6 = P[kHallN2C6];
        float* const aN2C7 = P[kHallN2C7];
        float* const aModDst = P[kHallModDst];
        float* const aN2Out = P[kHallN2Out];
        float* const bIn = P[kHallSecond + kHallIn];
        float* const bAp1 = P[kHallSecond + kHallAp1];
        float* const bAp2 = P[kHallSecond + kHallAp2];
        float* const bN1In = P[kHallSecond + kHallN1In];
        float* const bN1Inner = P[kHallSecond + kHallN1Inner];
        float* const bN1Out = P[kHallSecond + kHallN1Out];
        float* const bN2In = P[kHallSecond + kHallN2In];
        float* const bN2C6 = P[kHallSecond + kHallN2C6];
        float* const bN2C7 = P[kHallSecond + kHallN2C7];
        float* const bModDst = P[kHallSecond + kHallModDst];
        float* const bN2Out = P[kHallSecond + kHallN2Out];
        float* const bEnd = P[kHallEnd];
        float* const mA0 = P[kPosMod + 0];
        float* const mA1 = P[kPosMod + 1];
        float* const mB0 = P[kPosMod + 2];
        float* const mB1 = P[kPosMod + 3];
        float* const* const tap = P + kPosOut;
        float* const* const oldTap = P + kPosOld;

        const float* const xLs = inL + done;
        const float* const xRs = inR + done;
        float* const yLs = outL + done;
        float* const yRs = outR + done;
        const ptrdiff_t count = static_cast<ptrdiff_t>(m);
        ptrdiff_t j = 0;
#if BR_LATE_SSE2
        if (!Interp && blockSafe)
        {
            // Steady stretches go through in sub-blocks of up to kHallSubBlock
            // samples, stage by stage, four samples at a time.
            while (count - j >= 4)
            {
                const ptrdiff_t left = count - j;
                const ptrdiff_t k = left >= kHallSubBlock ? kHallSubBlock : (left & ~ptrdiff_t(3));
                // Pass 1, sample by sample: both halves' feedback through the
                // damping pair. Stored newest first, the lane order below.
                alignas(16) float fbA[kHallSubBlock];
                alignas(16) float fbB[kHallSubBlock];
                for (ptrdiff_t t = 0; t < k; ++t)
                {
                    const ptrdiff_t d = -(j + t);
                    const float xa = bEnd[d] * lg;
                    const float y5a = aN2Out[d] - c5 * aN2In[d];
                    damp.Run(xa, y5a * lg, fbA[k - 1 - t], fbB[k - 1 - t]);
                }
                const HallStages4 st{c1, c2, c3, c4, c5, c6, c7};
                // Pass 2: the first half's stages, then the second half's.
                // The right output's tap 4 is the first half's n2out, which lies
                // just below the second half's input at the largest sizes: its
                // value is kept here, before the second half's stages run.
                for (ptrdiff_t t = 0; t < k; t += 4)
                {
                    const ptrdiff_t d = -(j + t);
                    st.Allpasses(_mm_add_ps(_mm_loadu_ps(fbA + (k - 4 - t)), LateRev4(_mm_loadu_ps(xRs + j + t))),
                                 aIn + d, aAp1 + d, aAp2 + d);
                }
                for (ptrdiff_t t = 0; t < k; t += 4)
                    st.Nested1(aN1In - (j + t), aN1Inner - (j + t), aN1Out - (j + t));
                alignas(16) float tap4[kHallSubBlock];
                for (ptrdiff_t t = 0; t < k; t += 4)
                    _mm_store_ps(tap4 + t,
                                 st.Nested2(aN2In - (j + t), aN2C6 - (j + t), aN2C7 - (j + t), aN2Out - (j + t)));
                for (ptrdiff_t t = 0; t < k; t += 4)
                    HallStages4::Mod(mA0 - (j + t), mA1 - (j + t), aModDst - (j + t), frac0, fracInv0);
                // The same for the second half. (Written out twice: one helper
                // for both halves measured about 2 % slower.)
                for (ptrdiff_t t = 0; t < k; t += 4)
                {
                    const ptrdiff_t d = -(j + t);
                    st.Allpasses(_mm_add_ps(_mm_loadu_ps(fbB + (k - 4 - t)), LateRev4(_mm_loadu_ps(xLs + j + t))),
                                 bIn + d, bAp1 + d, bAp2 + d);
                }
                for (ptrdiff_t t = 0; t < k; t += 4)
                    st.Nested1(bN1In - (j + t), bN1Inner - (j + t), bN1Out - (j + t));
                for (ptrdiff_t t = 0; t < k; t += 4)
                    st.Nested2(bN2In - (j + t), bN2C6 - (j + t), bN2C7 - (j + t), bN2Out - (j + t));
                for (ptrdiff_t t = 0; t < k; t += 4)
                    HallStages4::Mod(mB0 - (j + t), mB1 - (j + t), bModDst - (j + t), frac1, fracInv1);
                // Outputs, summed from 0 tap by tap as in the per-sample form.
                const __m128 G1 = _mm_set1_ps(g1), G2 = _mm_set1_ps(g2), G3 = _mm_set1_ps(g3);
                const __m128 G4 = _mm_set1_ps(g4), G5 = _mm_set1_ps(g5);
                for (ptrdiff_t t = 0; t < k; t += 4)
                {
                    const ptrdiff_t d = -(j + t);
                    __m128 yR = _mm_add_ps(_mm_setzero_ps(), _mm_mul_ps(G1, LateLd4(tap[0] + d)));
                    yR = _mm_add_ps(yR, _mm_mul_ps(G2, LateLd4(tap[1] + d)));
                    yR = _mm_add_ps(yR, _mm_mul_ps(G3, LateLd4(tap[2] + d)));
                    yR = _mm_add_ps(yR, _mm_mul_ps(G4, _mm_load_ps(tap4 + t)));
                    yR = _mm_add_ps(yR, _mm_mul_ps(G5, LateLd4(tap[4] + d)));
                    __m128 yL = _mm_add_ps(_mm_setzero_ps(), _mm_mul_ps(G1, LateLd4(tap[5] + d)));
                    yL = _mm_add_ps(yL, _mm_mul_ps(G2, LateLd4(tap[6] + d)));
                    yL = _mm_add_ps(yL, _mm_mul_ps(G3, LateLd4(tap[7] + d)));
                    yL = _mm_add_ps(yL, _mm_mul_ps(G4, LateLd4(tap[8] + d)));
                    yL = _mm_add_ps(yL, _mm_mul_ps(G5, LateLd4(tap[9] + d)));
                    _mm_storeu_ps(yLs + j + t, LateRev4(yL));
                    _mm_storeu_ps(yRs + j + t, LateRev4(yR));
                }
                j += k;
            }
        }
#endif
        for (; j < count; ++j)
        {
            const ptrdiff_t d = -j; // ring index relative to the stretch's first sample

            if constexpr (Interp)
            {
                StepValues();
                lg = loopGain.current;
                mm = modMix.current;
                g1 = outGain[0].current;
                g2 = outGain[1].current;
                g3 = outGain[2].current;
                g4 = outGain[3].current;
                g5 = outGain[4].current;
                c1 = apCoef[0].current;
                c2 = apCoef[1].current;
                c3 = apCoef[2].current;
                c4 = apCoef[3].current;
                c5 = apCoef[4].current;
                c6 = apCoef[5].current;
                c7 = apCoef[6].current;
                o1 = oldOutGain[0].current;
                o2 = oldOutGain[1].current;
                o3 = oldOutGain[2].current;
                o4 = oldOutGain[3].current;
                o5 = oldOutGain[4].current;
            }

            const float xL = xLs[j];
            const float xR = xRs[j];

            // Feedback of both halves: the second half's end into the first,
            // the first half's nested allpass 2 output into the second.
            const float xa = bEnd[d] * lg;
            const float a2in = aN2In[d];
            const float y5a = aN2Out[d] - c5 * a2in;
            float fbA, fbB;
            damp.Run(xa, y5a * lg, fbA, fbB);

            // First half: input sum, allpasses 1 and 2, nested allpass 1,
            // nested allpass 2 (its outer output y5a taken above), then the
            // modulated copy (sine LFO).
            HallAllpasses(fbA + xR, c1, c2, aIn + d, aAp1 + d, aAp2 + d);
            HallNested1(c3, c4, aN1In + d, aN1Inner + d, aN1Out + d);
            HallNested2(a2in, y5a, c5, c6, c7, aN2In + d, aN2C6 + d, aN2C7 + d, aN2Out + d);
            HallModCopy<Interp>(mA0 + d, mA1 + d, aModDst + d, frac0, fracInv0, mm);

            // Second half, the same with the cosine LFO.
            HallAllpasses(fbB + xL, c1, c2, bIn + d, bAp1 + d, bAp2 + d);
            HallNested1(c3, c4, bN1In + d, bN1Inner + d, bN1Out + d);
            {
                const float a = bN2In[d];
                HallNested2(a, bN2Out[d] - c5 * a, c5, c6, c7, bN2In + d, bN2C6 + d, bN2C7 + d, bN2Out + d);
            }
            HallModCopy<Interp>(mB0 + d, mB1 + d, bModDst + d, frac1, fracInv1, mm);

            // Outputs: right taps 0..4, left taps 5..9.
            float yR = 0.0f + g1 * tap[0][d];
            yR = yR + g2 * tap[1][d];
            yR = yR + g3 * tap[2][d];
            yR = yR + g4 * tap[3][d];
            yR = yR + g5 * tap[4][d];
            float yL = 0.0f + g1 * tap[5][d];
            yL = yL + g2 * tap[6][d];
            yL = yL + g3 * tap[7][d];
            yL = yL + g4 * tap[8][d];
            yL = yL + g5 * tap[9][d];
            if constexpr (Interp)
            {
                yR = yR + o1 * oldTap[0][d];
                yR = yR + o2 * oldTap[1][d];
                yR = yR + o3 * oldTap[2][d];
                yR = yR + o4 * oldTap[3][d];
                yR = yR + o5 * oldTap[4][d];
                yL = yL + o1 * oldTap[5][d];
                yL = yL + o2 * oldTap[6][d];
                yL = yL + o3 * oldTap[7][d];
                yL = yL + o4 * oldTap[8][d];
                yL = yL + o5 * oldTap[9][d];
                LateCoefsAdvance(lo, loStep);
                LateCoefsAdvance(hi, hiStep);
                damp.SetCoefs(lo, hi);
            }
            yLs[j] = yL;
            yRs[j] = yR;
        }

        done += m;
        r -= static_cast<int>(m);
        if (r < 0)
            r += ring;
    }
    ringPos = r;

    damp.Store(lowState, highState);
    if constexpr (Interp)
    {
        lowCoefs = lo;
        highCoefs = hi;
    }
}

template void BrHall::Run<false>(float**, float**, uint64_t);
template void BrHall::Run<true>(float**, float**, uint64_t);

// ---------------------------------------------------------------------------
// Apply functions

void BrHall::OnSize(FxParam* p, Fx* owner)
{
    BrHall* h = AsHall(owner);
    FxParamSetTarget(&h->scale, h->SizeToTimeScale(p->value));
}

void BrHall::OnScale(FxParam* /*p*/, Fx* owner)
{
    BrHall* h = AsHall(owner);
    h->RunCommand(HallFadeOut);
    h->RunCommand(HallSetTank);
    h->RunCommand(HallFadeIn);
    if (h->constructing)
        return;

    h->FollowFeedbackGain(h->DecayToGain(h->decay.value, h->scale.value), OnFeedbackGain);
    h->UpdateDamping();
}

void BrHall::OnFeedbackGain(FxParam* p, Fx* owner)
{
    BrHall* h = AsHall(owner);
    float v = p->value;
    if (v < 0.01f)
        v = 0.01f;
    InterpValueSet(&h->loopGain, v, h);
    h->StartSegment();
}

void BrHall::OnLfoRate(FxParam* p, Fx* owner)
{
    BrHall* h = AsHall(owner);
    LateLfoSetRate(&h->lfo[0], p->value);
    LateLfoSetRate(&h->lfo[1], p->value);
}

void BrHall::OnDecay(FxParam* /*p*/, Fx* owner)
{
    BrHall* h = AsHall(owner);
    h->FollowFeedbackGain(h->DecayToGain(h->decay.value, h->scale.value), OnFeedbackGain);
    h->UpdateDamping();
}

void BrHall::OnDiffusion(FxParam* p, Fx* owner)
{
    BrHall* h = AsHall(owner);
    const float d = p->value;
    const float wide = 0.5f + d;         // c1, c2, c4, c6, c7
    const float narrow = 0.75f + 0.5f * d; // c3, c5
    InterpValueSet(&h->apCoef[0], wide * 0.375f, h);
    InterpValueSet(&h->apCoef[1], wide * 0.3125f, h);
    InterpValueSet(&h->apCoef[2], narrow * 0.6f, h);
    InterpValueSet(&h->apCoef[3], wide * 0.375f, h);
    InterpValueSet(&h->apCoef[4], narrow * 0.6f, h);
    InterpValueSet(&h->apCoef[5], wide * 0.375f, h);
    InterpValueSet(&h->apCoef[6], wide * 0.375f, h);
    h->StartSegment();
}

// ---------------------------------------------------------------------------
// Scale change: fade the old taps out and the new ones in while the tank's
// gains fall to 0, move the tank, then bring the gains back.

void HallFadeOut(InterpFx* fx)
{
    BrHall* h = AsHall(fx);
    for (int k = 0; k < 10; ++k)
        h->oldOutPos[k] = h->outPos[k];
    for (int k = 0; k < 5; ++k)
    {
        h->oldOutGain[k].current = h->outGain[k].current;
        InterpValueSet(&h->oldOutGain[k], 0.0f, h);
    }

    h->savedOutGain4 = h->outGain[3].target;
    h->savedC5 = h->apCoef[4].target;
    h->savedC6 = h->apCoef[5].target;
    h->savedC7 = h->apCoef[6].target;
    h->savedLoopGain = h->loopGain.target;
    InterpValueSet(&h->apCoef[4], 0.0f, h);
    InterpValueSet(&h->apCoef[5], 0.0f, h);
    InterpValueSet(&h->apCoef[6], 0.0f, h);
    InterpValueSet(&h->loopGain, 0.0f, h);
    InterpValueSet(&h->modMix, 0.0f, h);

    h->savedOutGain3 = h->outGain[2].target;
    h->savedOutGain5 = h->outGain[4].target;
    h->savedC3 = h->apCoef[2].target;
    h->savedC4 = h->apCoef[3].target;
    InterpValueSet(&h->apCoef[2], 0.0f, h);
    InterpValueSet(&h->apCoef[3], 0.0f, h);

    h->savedOutGain1 = h->outGain[0].target;
    h->savedC1 = h->apCoef[0].target;
    h->savedC2 = h->apCoef[1].target;
    h->savedOutGain2 = h->outGain[1].target;
    InterpValueSet(&h->apCoef[0], 0.0f, h);
    InterpValueSet(&h->apCoef[1], 0.0f, h);

    // The new taps fade in from 0 while the old ones fade out.
    const int order[5] = {3, 2, 4, 0, 1};
    const float saved[5] = {h->savedOutGain4, h->savedOutGain3, h->savedOutGain5, h->savedOutGain1,
                            h->savedOutGain2};
    for (int i = 0; i < 5; ++i)
    {
        InterpValue* g = &h->outGain[order[i]];
        g->target = 0.0f;
        g->current = 0.0f;
        InterpValueSet(g, saved[i], h);
    }

    h->ComputeOutputPositions();
    h->StartSegment();
}

void HallSetTank(InterpFx* fx)
{
    AsHall(fx)->ComputeTankPositions();
}

void HallFadeIn(InterpFx* fx)
{
    BrHall* h = AsHall(fx);
    InterpValueSet(&h->apCoef[4], h->savedC5, h);
    InterpValueSet(&h->apCoef[5], h->savedC6, h);
    InterpValueSet(&h->apCoef[6], h->savedC7, h);
    InterpValueSet(&h->loopGain, h->savedLoopGain, h);
    InterpValueSet(&h->modMix, 1.0f, h);
    InterpValueSet(&h->apCoef[2], h->savedC3, h);
    InterpValueSet(&h->apCoef[3], h->savedC4, h);
    InterpValueSet(&h->apCoef[0], h->savedC1, h);
    InterpValueSet(&h->apCoef[1], h->savedC2, h);
    h->StartSegment();
}
