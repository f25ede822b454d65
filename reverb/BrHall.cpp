#include "reverb/BrHall.h"

#include <cstddef>
#include <cstring>

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#define BR_HALL_SSE2 1
#else
#define BR_HALL_SSE2 0
#endif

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

inline int ScaledPos(int k, float s)
{
    return static_cast<int>(static_cast<float>(k) * s);
}

inline void SetBoth(InterpValue* v, float x)
{
    v->target = x;
    v->current = x;
    v->step = 0.0f;
}

inline BrHall* AsHall(Fx* fx)
{
    return static_cast<BrHall*>(fx);
}

inline BrHall* AsHall(InterpFx* fx)
{
    return static_cast<BrHall*>(fx);
}
} // namespace

BrHall::BrHall(float sampleRate, float* mem, const char* name, int ringFloats)
    : BrLateClassFx(sampleRate, name, 19, HallDecayTable, kHallDecayTableCount)
{
    ringSize = ringFloats;
    ringMask = ringFloats - 1;

    rateScale = sampleRate / 44100.0f;
    SetFixedBlockLength(static_cast<uint64_t>(sampleRate * 0.0028571428f));
    halfBase = 1 + static_cast<int>(16999.5 * static_cast<double>(rateScale));

    SetBoth(&loopGain, 0.0f);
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
        SetBoth(&outGain[k], 0.0f);
        SetBoth(&oldOutGain[k], 0.0f);
    }
    for (InterpValue& c : apCoef)
        SetBoth(&c, 0.0f);
    SetBoth(&modMix, 0.0f);
    savedOutGain4 = savedC5 = savedC6 = savedC7 = savedLoopGain = 0.0f;
    savedOutGain3 = savedOutGain5 = savedC3 = savedC4 = 0.0f;
    savedOutGain1 = savedC1 = savedC2 = savedOutGain2 = 0.0f;
    for (int& p : tankPos)
        p = 0;
    for (int k = 0; k < 10; ++k)
        outPos[k] = oldOutPos[k] = 0;
    blockSafe = false;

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

    SetInterpTime(0.02);

    for (int k = 0; k < 5; ++k)
        SetBoth(&outGain[k], kOutGains[k]);
    for (int k = 0; k < 7; ++k)
        SetBoth(&apCoef[k], kApCoefs[k]);
    SetBoth(&modMix, 1.0f);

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

BrHall::~BrHall()
{
    if (ownsMemory)
        FxFree(memory);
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
        first[k] = ScaledPos(kFirstHalf[k], s);
        second[k] = b + ScaledPos(kSecondHalf[k], s);
    }
    first[kHallModSrc] = first[kHallN2In] + 3;
    first[kHallModDst] = first[kHallN2In] + 4 + lfoDepth;
    first[kHallN2Out] = ScaledPos(kFirstHalf[9], s);
    second[kHallModSrc] = second[kHallN2In] + 3;
    second[kHallModDst] = second[kHallN2In] + 4 + lfoDepth;
    second[kHallN2Out] = b + ScaledPos(kSecondHalf[9], s);
    tankPos[kHallEnd] = b + ScaledPos(kSecondHalfEnd, s);
    UpdateBlockSafe();
}

void BrHall::ComputeOutputPositions()
{
    const float s = scale.value * rateScale;
    for (int k = 0; k < 10; ++k)
        outPos[k] = (kOutTapSecond[k] ? halfBase : 0) + ScaledPos(kOutTaps[k], s);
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

void BrHall::Clear()
{
    if (memory != nullptr)
        std::memset(memory, 0, static_cast<size_t>(ringSize) * sizeof(float));
    for (int h = 0; h < 2; ++h)
    {
        lowState[h][0] = lowState[h][1] = 0.0;
        highState[h][0] = highState[h][1] = 0.0;
    }
}

// Without a ring (its own allocation failed; the host always passes one) the
// hall stays silent.
namespace
{
void Silence(float** outputs, uint64_t n)
{
    std::memset(outputs[0], 0, static_cast<size_t>(n) * sizeof(float));
    std::memset(outputs[1], 0, static_cast<size_t>(n) * sizeof(float));
}
} // namespace

void BrHall::ProcessSteady(float** inputs, float** outputs, uint64_t n)
{
    if (memory == nullptr)
        Silence(outputs, n);
    else
        Run<false>(inputs, outputs, n);
}

void BrHall::ProcessInterp(float** inputs, float** outputs, uint64_t n)
{
    if (memory == nullptr)
    {
        // Keep the segment's values moving so that they end where they should.
        for (uint64_t i = 0; i < n; ++i)
            StepValues();
        Silence(outputs, n);
    }
    else
    {
        Run<true>(inputs, outputs, n);
    }
}

namespace
{
// The damping stages of both tank halves, run side by side: lane 0 is the
// first half (state pair [1]), lane 1 the second half (state pair [0]). Each
// lane performs exactly the operations of LateDampStage, in double precision
// with the results rounded to float, so the pair is bit-identical to two
// separate stages.
struct HallDampPair
{
#if BR_HALL_SSE2
    __m128d lb0, lb1, lb2, la1, la2; // low shelf coefficients, both lanes
    __m128d hb0, hb1, hb2, ha1, ha2; // high shelf
    __m128d ls1, ls2, hs1, hs2;      // states: s1 (newest) and s2, both lanes

    static __m128d Splat(double v) { return _mm_set1_pd(v); }

    void Load(const EqObjCoefs& lo, const EqObjCoefs& hi, const double (&lowState)[2][2],
              const double (&highState)[2][2])
    {
        SetCoefs(lo, hi);
        ls1 = _mm_set_pd(lowState[0][0], lowState[1][0]);
        ls2 = _mm_set_pd(lowState[0][1], lowState[1][1]);
        hs1 = _mm_set_pd(highState[0][0], highState[1][0]);
        hs2 = _mm_set_pd(highState[0][1], highState[1][1]);
    }

    void SetCoefs(const EqObjCoefs& lo, const EqObjCoefs& hi)
    {
        lb0 = Splat(lo.b0);
        lb1 = Splat(lo.b1);
        lb2 = Splat(lo.b2);
        la1 = Splat(lo.a1);
        la2 = Splat(lo.a2);
        hb0 = Splat(hi.b0);
        hb1 = Splat(hi.b1);
        hb2 = Splat(hi.b2);
        ha1 = Splat(hi.a1);
        ha2 = Splat(hi.a2);
    }

    void Store(double (&lowState)[2][2], double (&highState)[2][2]) const
    {
        _mm_storeh_pd(&lowState[0][0], ls1);
        _mm_storel_pd(&lowState[1][0], ls1);
        _mm_storeh_pd(&lowState[0][1], ls2);
        _mm_storel_pd(&lowState[1][1], ls2);
        _mm_storeh_pd(&highState[0][0], hs1);
        _mm_storel_pd(&highState[1][0], hs1);
        _mm_storeh_pd(&highState[0][1], hs2);
        _mm_storel_pd(&highState[1][1], hs2);
    }

    static __m128d Shelf(__m128d x, __m128d b0, __m128d b1, __m128d b2, __m128d a1, __m128d a2, __m128d& s1,
                         __m128d& s2)
    {
        const __m128d w = _mm_sub_pd(_mm_sub_pd(x, _mm_mul_pd(a1, s1)), _mm_mul_pd(a2, s2));
        const __m128d y = _mm_add_pd(_mm_add_pd(_mm_mul_pd(b0, w), _mm_mul_pd(b1, s1)), _mm_mul_pd(b2, s2));
        s2 = s1;
        s1 = w;
        return y;
    }

    // xa, xb: the two halves' feedback samples, already scaled by the loop gain.
    void Run(float xa, float xb, float& ya, float& yb)
    {
        const __m128d x = _mm_cvtps_pd(_mm_set_ps(0.0f, 0.0f, xb, xa));
        const __m128 low = _mm_cvtpd_ps(Shelf(x, lb0, lb1, lb2, la1, la2, ls1, ls2));
        const __m128 high = _mm_cvtpd_ps(Shelf(_mm_cvtps_pd(low), hb0, hb1, hb2, ha1, ha2, hs1, hs2));
        ya = _mm_cvtss_f32(high);
        yb = _mm_cvtss_f32(_mm_shuffle_ps(high, high, 1));
    }
#else
    EqObjCoefs lo, hi;
    double lsA[2], hsA[2], lsB[2], hsB[2];

    void Load(const EqObjCoefs& l, const EqObjCoefs& h, const double (&lowState)[2][2],
              const double (&highState)[2][2])
    {
        SetCoefs(l, h);
        lsA[0] = lowState[1][0];
        lsA[1] = lowState[1][1];
        hsA[0] = highState[1][0];
        hsA[1] = highState[1][1];
        lsB[0] = lowState[0][0];
        lsB[1] = lowState[0][1];
        hsB[0] = highState[0][0];
        hsB[1] = highState[0][1];
    }

    void SetCoefs(const EqObjCoefs& l, const EqObjCoefs& h)
    {
        lo = l;
        hi = h;
    }

    void Store(double (&lowState)[2][2], double (&highState)[2][2]) const
    {
        lowState[1][0] = lsA[0];
        lowState[1][1] = lsA[1];
        highState[1][0] = hsA[0];
        highState[1][1] = hsA[1];
        lowState[0][0] = lsB[0];
        lowState[0][1] = lsB[1];
        highState[0][0] = hsB[0];
        highState[0][1] = hsB[1];
    }

    void Run(float xa, float xb, float& ya, float& yb)
    {
        ya = LateDampStage(xa, lo, hi, lsA, hsA);
        yb = LateDampStage(xb, lo, hi, lsB, hsB);
    }
#endif
};

#if BR_HALL_SSE2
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

inline __m128 Ld4(const float* p)
{
    return _mm_loadu_ps(p - 3);
}

inline void St4(float* p, __m128 v)
{
    _mm_storeu_ps(p - 3, v);
}

inline __m128 Rev4(__m128 v)
{
    return _mm_shuffle_ps(v, v, _MM_SHUFFLE(0, 1, 2, 3));
}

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
        const __m128 y1 = _mm_sub_ps(Ld4(ap1), _mm_mul_ps(c1, a));
        St4(in, _mm_add_ps(a, _mm_mul_ps(c1, y1)));
        const __m128 y2 = _mm_sub_ps(Ld4(ap2), _mm_mul_ps(c2, y1));
        St4(ap1, _mm_add_ps(y1, _mm_mul_ps(c2, y2)));
        St4(ap2, y2);
    }

    void Nested1(float* n1in, float* n1inner, float* n1out) const
    {
        const __m128 a = Ld4(n1in);
        const __m128 yo = _mm_sub_ps(Ld4(n1out), _mm_mul_ps(c3, a));
        St4(n1out, yo);
        const __m128 wo = _mm_add_ps(a, _mm_mul_ps(c3, yo));
        const __m128 yi = _mm_sub_ps(Ld4(n1inner), _mm_mul_ps(c4, wo));
        St4(n1inner, yi);
        St4(n1in, _mm_add_ps(wo, _mm_mul_ps(c4, yi)));
    }

    // Returns y5, the value the sample leaves at n2out.
    __m128 Nested2(float* n2in, float* n2c6, float* n2c7, float* n2out) const
    {
        const __m128 a = Ld4(n2in);
        const __m128 y5 = _mm_sub_ps(Ld4(n2out), _mm_mul_ps(c5, a));
        St4(n2out, y5);
        const __m128 w5 = _mm_add_ps(a, _mm_mul_ps(c5, y5));
        const __m128 y6 = _mm_sub_ps(Ld4(n2c6), _mm_mul_ps(c6, w5));
        St4(n2c6, y6);
        const __m128 w6 = _mm_add_ps(w5, _mm_mul_ps(c6, y6));
        const __m128 y7 = _mm_sub_ps(Ld4(n2c7), _mm_mul_ps(c7, w6));
        St4(n2c7, y7);
        St4(n2in, _mm_add_ps(w6, _mm_mul_ps(c7, y7)));
        return y5;
    }

    static void Mod(const float* src0, const float* src1, float* dst, float frac, float fracInv)
    {
        const __m128 v = _mm_add_ps(_mm_mul_ps(Ld4(src0), _mm_set1_ps(fracInv)),
                                    _mm_mul_ps(Ld4(src1), _mm_set1_ps(frac)));
        St4(dst, v);
    }
};
#endif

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
    (void)mm;

    HallDampPair damp;
    damp.Load(lowCoefs, highCoefs, lowState, highState);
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
        uint64_t m = n - done;
        if (m > static_cast<uint64_t>(r) + 1)
            m = static_cast<uint64_t>(r) + 1;
        float* P[kPosAll];
        for (int k = 0; k < kPosUsed; ++k)
        {
            const int q = r + pos[k];
            if (q >= ring)
            {
                P[k] = mem + (q - ring);
                const uint64_t left = static_cast<uint64_t>(q - ring) + 1;
                if (m > left)
                    m = left;
            }
            else
            {
                P[k] = mem + q;
            }
        }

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
#if BR_HALL_SSE2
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
                HallStages4 st{c1, c2, c3, c4, c5, c6, c7};
                // Pass 2: the first half's stages, then the second half's.
                for (ptrdiff_t t = 0; t < k; t += 4)
                {
                    const ptrdiff_t d = -(j + t);
                    st.Allpasses(_mm_add_ps(_mm_loadu_ps(fbA + (k - 4 - t)), Rev4(_mm_loadu_ps(xRs + j + t))),
                                 aIn + d, aAp1 + d, aAp2 + d);
                }
                for (ptrdiff_t t = 0; t < k; t += 4)
                    st.Nested1(aN1In - (j + t), aN1Inner - (j + t), aN1Out - (j + t));
                // The right output's tap 4 is the first half's n2out, which lies
                // just below the second half's input at the largest sizes: its
                // value is kept here, before the second half's stages run.
                alignas(16) float tap4[kHallSubBlock];
                for (ptrdiff_t t = 0; t < k; t += 4)
                    _mm_store_ps(tap4 + t,
                                 st.Nested2(aN2In - (j + t), aN2C6 - (j + t), aN2C7 - (j + t), aN2Out - (j + t)));
                for (ptrdiff_t t = 0; t < k; t += 4)
                    HallStages4::Mod(mA0 - (j + t), mA1 - (j + t), aModDst - (j + t), frac0, fracInv0);
                for (ptrdiff_t t = 0; t < k; t += 4)
                {
                    const ptrdiff_t d = -(j + t);
                    st.Allpasses(_mm_add_ps(_mm_loadu_ps(fbB + (k - 4 - t)), Rev4(_mm_loadu_ps(xLs + j + t))),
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
                    __m128 yR = _mm_add_ps(_mm_setzero_ps(), _mm_mul_ps(G1, Ld4(tap[0] + d)));
                    yR = _mm_add_ps(yR, _mm_mul_ps(G2, Ld4(tap[1] + d)));
                    yR = _mm_add_ps(yR, _mm_mul_ps(G3, Ld4(tap[2] + d)));
                    yR = _mm_add_ps(yR, _mm_mul_ps(G4, _mm_load_ps(tap4 + t)));
                    yR = _mm_add_ps(yR, _mm_mul_ps(G5, Ld4(tap[4] + d)));
                    __m128 yL = _mm_add_ps(_mm_setzero_ps(), _mm_mul_ps(G1, Ld4(tap[5] + d)));
                    yL = _mm_add_ps(yL, _mm_mul_ps(G2, Ld4(tap[6] + d)));
                    yL = _mm_add_ps(yL, _mm_mul_ps(G3, Ld4(tap[7] + d)));
                    yL = _mm_add_ps(yL, _mm_mul_ps(G4, Ld4(tap[8] + d)));
                    yL = _mm_add_ps(yL, _mm_mul_ps(G5, Ld4(tap[9] + d)));
                    _mm_storeu_ps(yLs + j + t, Rev4(yL));
                    _mm_storeu_ps(yRs + j + t, Rev4(yR));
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

            // First half: input sum, allpasses 1 and 2.
            {
                const float a = fbA + xR;
                const float y1 = aAp1[d] - c1 * a;
                aIn[d] = a + c1 * y1;
                const float y2 = aAp2[d] - c2 * y1;
                aAp1[d] = y1 + c2 * y2;
                aAp2[d] = y2;
            }
            // Nested allpass 1.
            {
                const float a = aN1In[d];
                const float yo = aN1Out[d] - c3 * a;
                aN1Out[d] = yo;
                const float wo = a + c3 * yo;
                const float yi = aN1Inner[d] - c4 * wo;
                aN1Inner[d] = yi;
                aN1In[d] = wo + c4 * yi;
            }
            // Nested allpass 2 (its outer output y5a taken above).
            {
                aN2Out[d] = y5a;
                const float w5 = a2in + c5 * y5a;
                const float y6 = aN2C6[d] - c6 * w5;
                aN2C6[d] = y6;
                const float w6 = w5 + c6 * y6;
                const float y7 = aN2C7[d] - c7 * w6;
                aN2C7[d] = y7;
                aN2In[d] = w6 + c7 * y7;
            }
            // Modulated copy (sine LFO).
            {
                const float v = mA0[d] * fracInv0 + mA1[d] * frac0;
                if constexpr (Interp)
                    aModDst[d] = v * mm + (1.0f - mm) * aModDst[d];
                else
                    aModDst[d] = v;
            }

            // Second half.
            {
                const float a = fbB + xL;
                const float y1 = bAp1[d] - c1 * a;
                bIn[d] = a + c1 * y1;
                const float y2 = bAp2[d] - c2 * y1;
                bAp1[d] = y1 + c2 * y2;
                bAp2[d] = y2;
            }
            {
                const float a = bN1In[d];
                const float yo = bN1Out[d] - c3 * a;
                bN1Out[d] = yo;
                const float wo = a + c3 * yo;
                const float yi = bN1Inner[d] - c4 * wo;
                bN1Inner[d] = yi;
                bN1In[d] = wo + c4 * yi;
            }
            {
                const float a = bN2In[d];
                const float y5 = bN2Out[d] - c5 * a;
                bN2Out[d] = y5;
                const float w5 = a + c5 * y5;
                const float y6 = bN2C6[d] - c6 * w5;
                bN2C6[d] = y6;
                const float w6 = w5 + c6 * y6;
                const float y7 = bN2C7[d] - c7 * w6;
                bN2C7[d] = y7;
                bN2In[d] = w6 + c7 * y7;
            }
            // Modulated copy (cosine LFO).
            {
                const float v = mB0[d] * fracInv1 + mB1[d] * frac1;
                if constexpr (Interp)
                    bModDst[d] = v * mm + (1.0f - mm) * bModDst[d];
                else
                    bModDst[d] = v;
            }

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

    float g = h->DecayToGain(h->decay.value, h->scale.value);
    if (g < h->feedbackGain.min)
        g = h->feedbackGain.min;
    else if (g > h->feedbackGain.max)
        g = h->feedbackGain.max;
    if (g != h->feedbackGain.value)
    {
        h->feedbackGain.value = g;
        OnFeedbackGain(&h->feedbackGain, h);
    }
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
    float g = h->DecayToGain(h->decay.value, h->scale.value);
    if (g < h->feedbackGain.min)
        g = h->feedbackGain.min;
    else if (g > h->feedbackGain.max)
        g = h->feedbackGain.max;
    if (g != h->feedbackGain.value)
    {
        h->feedbackGain.value = g;
        OnFeedbackGain(&h->feedbackGain, h);
    }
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
