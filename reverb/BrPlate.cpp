#include "reverb/BrPlate.h"

namespace
{
// Input diffuser positions at 44100 Hz (d1, d2, d3); they follow the sample
// rate only, not the scale.
constexpr int kInputTaps[3] = {210, 369, 930};

// Tank positions at 44100 Hz and scale 1, relative to each half's base.
constexpr int kFirstDd1 = 1020, kFirstDd2In = 7618, kFirstDd2Out = 10285, kFirstEnd = 15797;
constexpr int kSecondDd1 = 1369, kSecondDd2In = 7618, kSecondDd2Out = 11554, kSecondEnd = 16241;

// Output taps 1..7: offset at 44100 Hz and scale 1, and whether the tap lies
// in the second half. Taps 1, 2 and 5 belong to group A (outGainA), the others
// to group B (outGainB).
constexpr int kLeftTaps[7] = {1763, 5776, 10453, 14511, 3969, 7895, 11864};
constexpr bool kLeftSecond[7] = {true, true, true, true, false, false, false};
constexpr int kRightTaps[7] = {1543, 6394, 9438, 14246, 4497, 8114, 11733};
constexpr bool kRightSecond[7] = {false, false, false, false, true, true, true};
constexpr int kGroupATaps[3] = {0, 1, 4};
constexpr int kGroupBTaps[4] = {2, 3, 5, 6};

inline BrPlate* AsPlate(Fx* fx)
{
    return static_cast<BrPlate*>(fx);
}

inline BrPlate* AsPlate(InterpFx* fx)
{
    return static_cast<BrPlate*>(fx);
}

// One tank half at one sample's ring slots, after its feedback: a is the sum
// of the damped feedback and the diffused input at the half's input. Decay
// allpass 1 (y := delayed - c a, stored a + c y), the modulated copy (inside a
// segment weighted by modMix against the plainly delayed sample), then decay
// allpass 2 (y := delayed + c a, stored a - c y).
template <bool Interp>
inline void PlateHalf(float a, float cd1, float cd2, float frac, float fracInv, float mm, float* in, float* dd1,
                      float* modDst, const float* m0, const float* m1, float* dd2in, float* dd2out)
{
    const float y = *dd1 - cd1 * a;
    *in = a + cd1 * y;
    *dd1 = y;
    const float v = *m1 * frac + *m0 * fracInv;
    if constexpr (Interp)
        *modDst = v * mm + (1.0f - mm) * *modDst;
    else
        *modDst = v;
    const float a2 = *dd2in;
    const float y2 = *dd2out + cd2 * a2;
    *dd2in = a2 - cd2 * y2;
    *dd2out = y2;
}

} // namespace

// The ring, rateScale and the internal block (as in the hall) come from the
// tank base.
BrPlate::BrPlate(float sampleRate, float* mem, int ringFloats)
    : BrLateTank(sampleRate, "BrPlate", 8, PlateDecayTable, kPlateDecayTableCount, mem, ringFloats)
{
    // Room for a whole scale change, so that queueing it never grows the list.
    ArrayListFree(&commands);
    ArrayListInit(&commands, sizeof(InterpFxCommand), kCommandRoom, true);

    baseA = 1 + static_cast<int>(1340.0f * rateScale);
    baseB = baseA + 1 + static_cast<int>(23695.5 * static_cast<double>(rateScale));

    LateSetBoth(&loopGain, 0.0f);
    for (InterpValue& c : apCoef)
        LateSetBoth(&c, 0.0f);
    LateSetBoth(&outGainA, 0.0f);
    LateSetBoth(&outGainB, 0.0f);
    LateLfoInit(&lfo, LfoSineTable);
    lfoTap.frac = 0.0f;
    lfoTap.fracInv = 1.0f;
    lfoTap.offset = 0;
    lfoTap.offsetNext = 1;
    lfoDepth = static_cast<int>(24.0f * rateScale);
    savedTargets[0] = savedTargets[1] = savedTargets[2] = 0.0f;
    for (int& p : tankPos)
        p = 0;
    SetInterpTime(0.004);

    LateSetBoth(&modMix, 1.0f);
    lastScale = 0.5f;
    LateSetBoth(&outGainA, 0.5f);
    LateSetBoth(&outGainB, 0.5f);

    tankPos[kPlateInIn] = LateScaledPos(0, rateScale);
    for (int k = 0; k < 3; ++k)
        tankPos[kPlateInD1 + k] = LateScaledPos(kInputTaps[k], rateScale);

    // "scale" goes from 0.5 to 1 here, which sets every tank and tap position.
    FxParamInit(&scale, this, "scale", 0.5f, 1.5f, 1.0f, OnScale, true);
    FxParamInit(&size, this, "size", 0.5f, 1.5f, 1.0f, OnSize, true);
    FxParamInit(&feedbackGain, this, "feedbackGain", 0.0f, 0.999f, 0.7f, OnFeedbackGain, true);
    FxParamInit(&decay, this, "decay", 0.5f, 30.0f, 2.5f, OnDecay, true);
    FxParamInit(&lfoRate, this, "lfoRate", 0.0f, 1.0f, 1.0f, OnLfoRate, true);
    FxParamInit(&loFreq, this, "loFreq", 20.0f, 1000.0f, 200.0f, BrLateClassFxUpdateDamping, false);
    FxParamInit(&loScale, this, "loScale", 0.25f, 4.0f, 1.0f, BrLateClassFxUpdateDamping, false);
    FxParamInit(&midScale, this, "midScale", 0.25f, 4.0f, 1.0f, BrLateClassFxUpdateDamping, false);
    FxParamInit(&hiFreq, this, "hiFreq", 1000.0f, 20000.0f, 2000.0f, BrLateClassFxUpdateDamping, false);
    FxParamInit(&hiScale, this, "hiScale", 0.25f, 4.0f, 1.0f, BrLateClassFxUpdateDamping, true);
    FxParamInit(&diffusion, this, "diffusion", 0.0f, 1.0f, 0.5f, OnDiffusion, true);

    // Clears the ring (when there is one) and the filter state.
    InterpFx::Reset();
    constructing = false;
}

BrPlate48::BrPlate48(float sampleRate, float* mem) : BrPlate(sampleRate, mem, kRingSize) {}

BrPlate192::BrPlate192(float sampleRate, float* mem) : BrPlate(sampleRate, mem, kRingSize) {}

void BrPlate::ComputeGroupA()
{
    const float s = scale.value * rateScale;
    const int a = baseA;
    const int b = baseB;
    int* first = tankPos + kPlateFirst;
    int* second = tankPos + kPlateSecond;
    first[kPlateHalfIn] = a;
    first[kPlateHalfModDst] = a + 1 + lfoDepth;
    first[kPlateHalfDd1] = a + LateScaledPos(kFirstDd1, s);
    second[kPlateHalfIn] = b;
    second[kPlateHalfModDst] = b + 1 + lfoDepth;
    second[kPlateHalfDd1] = b + LateScaledPos(kSecondDd1, s);
    for (int k : kGroupATaps)
    {
        tankPos[kPlateLeftTaps + k] = (kLeftSecond[k] ? b : a) + LateScaledPos(kLeftTaps[k], s);
        tankPos[kPlateRightTaps + k] = (kRightSecond[k] ? b : a) + LateScaledPos(kRightTaps[k], s);
    }
}

void BrPlate::ComputeGroupB()
{
    const float s = scale.value * rateScale;
    const int a = baseA;
    const int b = baseB;
    int* first = tankPos + kPlateFirst;
    int* second = tankPos + kPlateSecond;
    first[kPlateHalfDd2In] = a + LateScaledPos(kFirstDd2In, s);
    first[kPlateHalfDd2Out] = a + LateScaledPos(kFirstDd2Out, s);
    first[kPlateHalfEnd] = a + LateScaledPos(kFirstEnd, s);
    second[kPlateHalfDd2In] = b + LateScaledPos(kSecondDd2In, s);
    second[kPlateHalfDd2Out] = b + LateScaledPos(kSecondDd2Out, s);
    second[kPlateHalfEnd] = b + LateScaledPos(kSecondEnd, s);
    for (int k : kGroupBTaps)
    {
        tankPos[kPlateLeftTaps + k] = (kLeftSecond[k] ? b : a) + LateScaledPos(kLeftTaps[k], s);
        tankPos[kPlateRightTaps + k] = (kRightSecond[k] ? b : a) + LateScaledPos(kRightTaps[k], s);
    }
}

void BrPlate::StartBlock()
{
    LateLfoStartBlock(&lfo, &lfoTap, lfoDepth);
}

// Without a ring (its own allocation failed; the host always passes one) the
// plate stays silent.
void BrPlate::ProcessSteady(float** inputs, float** outputs, uint64_t n)
{
    if (!SilentWithoutRing(outputs, n, false))
        RunSteady(inputs, outputs, n);
}

void BrPlate::ProcessInterp(float** inputs, float** outputs, uint64_t n)
{
    if (!SilentWithoutRing(outputs, n, true))
        RunInterp(inputs, outputs, n);
}

// The plate inside a segment, sample by sample: every moving value steps
// before each sample, the damping coefficients after it. R[p] is
// memory[(ringPos + p) & mask]. To keep the mask out of the inner loop the
// call is cut into stretches in which no position wraps: there each position
// p is read at a fixed offset (p, or p - ringSize once ringPos + p has passed
// the end of the ring) from the stretch's moving base. The arithmetic is the
// same as with the mask.
void BrPlate::RunInterp(float** inputs, float** outputs, uint64_t n)
{
    enum
    {
        kPosMod = kPlateTankCount, // A + offset, A + offsetNext, B + offset, B + offsetNext
        kPosAll = kPlateRunPosCount
    };
    int pos[kPosAll];
    RunPositions(pos);

    const float* inL = inputs[0];
    const float* inR = inputs[1];
    float* outL = outputs[0];
    float* outR = outputs[1];
    float* const mem = memory;
    const int ring = ringSize;

    const float frac = lfoTap.frac;
    const float fracInv = lfoTap.fracInv;

    // Values at the start of the call; inside the loop they follow the steps.
    float lg = loopGain.current;
    float ci1 = apCoef[0].current, ci2 = apCoef[1].current;
    float cd1 = apCoef[2].current, cd2 = apCoef[3].current;
    float gA = outGainA.current, gB = outGainB.current;
    float mm = modMix.current;

    EqObjCoefs lo = lowCoefs;
    EqObjCoefs hi = highCoefs;
    double loStep[5], hiStep[5];
    for (int i = 0; i < 5; ++i)
    {
        loStep[i] = lowStep[i];
        hiStep[i] = highStep[i];
    }
    LateHalfStates st(*this);

    int r = ringPos;
    uint64_t done = 0;
    while (done < n)
    {
        int e[kPosAll];
        const uint64_t m = LateStretch(r, ring, pos, kPosAll, n - done, [&e](int k, int off) { e[k] = off; });

        const int pIn = e[kPlateInIn], pD1 = e[kPlateInD1], pD2 = e[kPlateInD2], pD3 = e[kPlateInD3];
        const int aIn = e[kPlateFirst + kPlateHalfIn], aModDst = e[kPlateFirst + kPlateHalfModDst];
        const int aDd1 = e[kPlateFirst + kPlateHalfDd1], aDd2In = e[kPlateFirst + kPlateHalfDd2In];
        const int aDd2Out = e[kPlateFirst + kPlateHalfDd2Out], aEnd = e[kPlateFirst + kPlateHalfEnd];
        const int bIn = e[kPlateSecond + kPlateHalfIn], bModDst = e[kPlateSecond + kPlateHalfModDst];
        const int bDd1 = e[kPlateSecond + kPlateHalfDd1], bDd2In = e[kPlateSecond + kPlateHalfDd2In];
        const int bDd2Out = e[kPlateSecond + kPlateHalfDd2Out], bEnd = e[kPlateSecond + kPlateHalfEnd];
        const int mA0 = e[kPosMod + 0], mA1 = e[kPosMod + 1], mB0 = e[kPosMod + 2], mB1 = e[kPosMod + 3];
        const int l1 = e[kPlateLeftTaps + 0], l2 = e[kPlateLeftTaps + 1], l3 = e[kPlateLeftTaps + 2];
        const int l4 = e[kPlateLeftTaps + 3], l5 = e[kPlateLeftTaps + 4], l6 = e[kPlateLeftTaps + 5];
        const int l7 = e[kPlateLeftTaps + 6];
        const int r1 = e[kPlateRightTaps + 0], r2 = e[kPlateRightTaps + 1], r3 = e[kPlateRightTaps + 2];
        const int r4 = e[kPlateRightTaps + 3], r5 = e[kPlateRightTaps + 4], r6 = e[kPlateRightTaps + 5];
        const int r7 = e[kPlateRightTaps + 6];

        for (uint64_t j = 0; j < m; ++j)
        {
            const uint64_t i = done + j;
            float* const R = mem + (r - static_cast<int>(j));

            {
                StepValues();
                lg = loopGain.current;
                ci1 = apCoef[0].current;
                ci2 = apCoef[1].current;
                cd1 = apCoef[2].current;
                cd2 = apCoef[3].current;
                gA = outGainA.current;
                gB = outGainB.current;
                mm = modMix.current;
            }

            // Mono input: the sum in single precision, the halving in double.
            R[0] = static_cast<float>(static_cast<double>(inR[i] + inL[i]) * 0.5);

            // Input diffuser: four allpasses, y := delayed + c a, stored a - c y.
            const float a0 = R[pIn];
            const float y1 = R[pD1] + ci1 * a0;
            R[pIn] = a0 - ci1 * y1;
            const float y2 = R[pD2] + ci1 * y1;
            R[pD1] = y1 - ci1 * y2;
            const float y3 = R[pD3] + ci2 * y2;
            R[pD2] = y2 - ci2 * y3;
            const float y4 = R[aIn] + ci2 * y3;
            R[pD3] = y3 - ci2 * y4;
            // The diffused input replaces what the delays brought to both halves' inputs.
            R[aIn] = y4;
            R[bIn] = y4;

            // First half: feedback from the second half's end.
            {
                const float fb = LateDampStageRoundW(R[bEnd] * lg, lo, hi, st.lsA, st.hsA);
                PlateHalf<true>(fb + R[aIn], cd1, cd2, frac, fracInv, mm, R + aIn, R + aDd1, R + aModDst, R + mA0,
                                R + mA1, R + aDd2In, R + aDd2Out);
            }
            // Second half: feedback from the first half's end.
            {
                const float fb = LateDampStageRoundW(R[aEnd] * lg, lo, hi, st.lsB, st.hsB);
                PlateHalf<true>(fb + R[bIn], cd1, cd2, frac, fracInv, mm, R + bIn, R + bDd1, R + bModDst, R + mB0,
                                R + mB1, R + bDd2In, R + bDd2Out);
            }

            // Outputs: seven signed taps each, summed from 0 in tap order.
            float yL = 0.0f + gA * R[l1];
            yL = yL + gA * R[l2];
            yL = yL - gB * R[l3];
            yL = yL + gB * R[l4];
            yL = yL - gA * R[l5];
            yL = yL - gB * R[l6];
            yL = yL - gB * R[l7];
            float yR = 0.0f + gA * R[r1];
            yR = yR + gA * R[r2];
            yR = yR - gB * R[r3];
            yR = yR + gB * R[r4];
            yR = yR - gA * R[r5];
            yR = yR - gB * R[r6];
            yR = yR - gB * R[r7];
            LateCoefsAdvance(lo, loStep);
            LateCoefsAdvance(hi, hiStep);
            outL[i] = yL;
            outR[i] = yR;
        }

        done += m;
        r -= static_cast<int>(m);
        if (r < 0)
            r += ring;
    }
    ringPos = r;

    st.Store(*this);
    lowCoefs = lo;
    highCoefs = hi;
}


// Steady processing, stage by stage. Within a chunk of at most kChunk samples
// each stage runs for every sample before the next stage starts. This gives
// the same results as the sample-by-sample order as long as no stage touches
// a ring cell that an earlier stage touches for a later sample of the chunk:
// that would need an earlier stage's position less than kChunk samples above
// a later stage's position. The tank's sections are all far longer than a
// chunk, with one exception: the first half's end lies just below the second
// half's input (one sample at scale 1.5), so both halves' feedback reads are
// taken first, before anything is written. The damping of both halves then
// runs in one loop, so its two recursions overlap; the other stages run four
// samples per vector. The modulated copy reads the input position's newest
// writes (an offset of 0 reads the sample just stored there), so in each
// vector it loads after the decay allpass's stores and before its own store.
void BrPlate::RunSteady(float** inputs, float** outputs, uint64_t n)
{
#if BR_LATE_SSE2
    constexpr int kChunk = 32; // a multiple of 4
    enum
    {
        kPosMod = kPlateTankCount,
        kPosAll = kPlateRunPosCount
    };
    int pos[kPosAll];
    RunPositions(pos);

    const float* inL = inputs[0];
    const float* inR = inputs[1];
    float* outL = outputs[0];
    float* outR = outputs[1];
    float* const mem = memory;
    const int ring = ringSize;

    const __m128 frac = _mm_set1_ps(lfoTap.frac);
    const __m128 fracInv = _mm_set1_ps(lfoTap.fracInv);
    const __m128 lg = _mm_set1_ps(loopGain.current);
    const __m128 ci1 = _mm_set1_ps(apCoef[0].current), ci2 = _mm_set1_ps(apCoef[1].current);
    const __m128 cd1 = _mm_set1_ps(apCoef[2].current), cd2 = _mm_set1_ps(apCoef[3].current);
    const __m128 gA = _mm_set1_ps(outGainA.current), gB = _mm_set1_ps(outGainB.current);
    const __m128d half = _mm_set1_pd(0.5);
    LateDampPair<true> damp(lowCoefs, highCoefs, lowState, highState);

    alignas(16) float fbA[kChunk];
    alignas(16) float fbB[kChunk];

    int r = ringPos;
    uint64_t done = 0;
    while (done < n)
    {
        // A stretch in which no position wraps.
        int e[kPosAll];
        const uint64_t m = LateStretch(r, ring, pos, kPosAll, n - done, [&e](int k, int off) { e[k] = off; });

        const uint64_t whole = m & ~static_cast<uint64_t>(3);
        for (uint64_t c = 0; c < whole; c += kChunk)
        {
            const int k = static_cast<int>(whole - c < static_cast<uint64_t>(kChunk) ? whole - c : kChunk);
            float* const Rb = mem + (r - static_cast<int>(c));
            const uint64_t i0 = done + c;

            // Both feedback reads and both halves' damping, sample by sample.
            {
                const float* pa = Rb + e[kPlateSecond + kPlateHalfEnd]; // into the first half
                const float* pb = Rb + e[kPlateFirst + kPlateHalfEnd];  // into the second half
                for (int j = 0; j < k; ++j)
                {
                    const __m128 x = _mm_mul_ps(_mm_set_ps(0.0f, 0.0f, pb[-j], pa[-j]), lg);
                    const __m128 y = damp.Run(x);
                    _mm_store_ss(fbA + j, y);
                    _mm_store_ss(fbB + j, _mm_shuffle_ps(y, y, 1));
                }
            }
            // Mono input and the input diffuser, four samples at a time.
            {
                float* const p0 = Rb + e[kPlateInIn];
                float* const p1 = Rb + e[kPlateInD1];
                float* const p2 = Rb + e[kPlateInD2];
                float* const p3 = Rb + e[kPlateInD3];
                float* const pa = Rb + e[kPlateFirst + kPlateHalfIn];
                float* const pb = Rb + e[kPlateSecond + kPlateHalfIn];
                for (int j = 0; j < k; j += 4)
                {
                    // The sum in single precision, the halving in double.
                    const __m128 sum = LateRev4(_mm_add_ps(_mm_loadu_ps(inR + i0 + j), _mm_loadu_ps(inL + i0 + j)));
                    const __m128 lo2 = _mm_cvtpd_ps(_mm_mul_pd(_mm_cvtps_pd(sum), half));
                    const __m128 hi2 = _mm_cvtpd_ps(_mm_mul_pd(_mm_cvtps_pd(_mm_movehl_ps(sum, sum)), half));
                    LateSt4(Rb - j, _mm_movelh_ps(lo2, hi2));
                    const __m128 a0 = LateLd4(p0 - j);
                    const __m128 y1 = _mm_add_ps(LateLd4(p1 - j), _mm_mul_ps(ci1, a0));
                    LateSt4(p0 - j, _mm_sub_ps(a0, _mm_mul_ps(ci1, y1)));
                    const __m128 y2 = _mm_add_ps(LateLd4(p2 - j), _mm_mul_ps(ci1, y1));
                    LateSt4(p1 - j, _mm_sub_ps(y1, _mm_mul_ps(ci1, y2)));
                    const __m128 y3 = _mm_add_ps(LateLd4(p3 - j), _mm_mul_ps(ci2, y2));
                    LateSt4(p2 - j, _mm_sub_ps(y2, _mm_mul_ps(ci2, y3)));
                    const __m128 y4 = _mm_add_ps(LateLd4(pa - j), _mm_mul_ps(ci2, y3));
                    LateSt4(p3 - j, _mm_sub_ps(y3, _mm_mul_ps(ci2, y4)));
                    LateSt4(pa - j, y4);
                    LateSt4(pb - j, y4);
                }
            }
            // Each half: feedback in, decay allpass 1, modulated copy, decay
            // allpass 2. The copy reads the input position's newest writes, so
            // it loads after those stores and before its own.
            for (int hf = 0; hf < 2; ++hf)
            {
                const int base = hf == 0 ? kPlateFirst : kPlateSecond;
                const float* fb = hf == 0 ? fbA : fbB;
                float* const pin = Rb + e[base + kPlateHalfIn];
                float* const pdd1 = Rb + e[base + kPlateHalfDd1];
                float* const pmod = Rb + e[base + kPlateHalfModDst];
                const float* const m0 = Rb + e[kPosMod + 2 * hf];
                const float* const m1 = Rb + e[kPosMod + 2 * hf + 1];
                float* const pdi = Rb + e[base + kPlateHalfDd2In];
                float* const pdo = Rb + e[base + kPlateHalfDd2Out];
                for (int j = 0; j < k; j += 4)
                {
                    const __m128 a = _mm_add_ps(LateRev4(_mm_load_ps(fb + j)), LateLd4(pin - j));
                    const __m128 y = _mm_sub_ps(LateLd4(pdd1 - j), _mm_mul_ps(cd1, a));
                    LateSt4(pin - j, _mm_add_ps(a, _mm_mul_ps(cd1, y)));
                    LateSt4(pdd1 - j, y);
                    LateSt4(pmod - j, _mm_add_ps(_mm_mul_ps(LateLd4(m1 - j), frac), _mm_mul_ps(LateLd4(m0 - j), fracInv)));
                    const __m128 a2 = LateLd4(pdi - j);
                    const __m128 y2 = _mm_add_ps(LateLd4(pdo - j), _mm_mul_ps(cd2, a2));
                    LateSt4(pdi - j, _mm_sub_ps(a2, _mm_mul_ps(cd2, y2)));
                    LateSt4(pdo - j, y2);
                }
            }
            // Outputs: seven signed taps each, summed from 0 in tap order.
            {
                const float* l1 = Rb + e[kPlateLeftTaps + 0];
                const float* l2 = Rb + e[kPlateLeftTaps + 1];
                const float* l3 = Rb + e[kPlateLeftTaps + 2];
                const float* l4 = Rb + e[kPlateLeftTaps + 3];
                const float* l5 = Rb + e[kPlateLeftTaps + 4];
                const float* l6 = Rb + e[kPlateLeftTaps + 5];
                const float* l7 = Rb + e[kPlateLeftTaps + 6];
                const float* r1 = Rb + e[kPlateRightTaps + 0];
                const float* r2 = Rb + e[kPlateRightTaps + 1];
                const float* r3 = Rb + e[kPlateRightTaps + 2];
                const float* r4 = Rb + e[kPlateRightTaps + 3];
                const float* r5 = Rb + e[kPlateRightTaps + 4];
                const float* r6 = Rb + e[kPlateRightTaps + 5];
                const float* r7 = Rb + e[kPlateRightTaps + 6];
                const __m128 zero = _mm_setzero_ps();
                for (int j = 0; j < k; j += 4)
                {
                    __m128 yL = _mm_add_ps(zero, _mm_mul_ps(gA, LateLd4(l1 - j)));
                    yL = _mm_add_ps(yL, _mm_mul_ps(gA, LateLd4(l2 - j)));
                    yL = _mm_sub_ps(yL, _mm_mul_ps(gB, LateLd4(l3 - j)));
                    yL = _mm_add_ps(yL, _mm_mul_ps(gB, LateLd4(l4 - j)));
                    yL = _mm_sub_ps(yL, _mm_mul_ps(gA, LateLd4(l5 - j)));
                    yL = _mm_sub_ps(yL, _mm_mul_ps(gB, LateLd4(l6 - j)));
                    yL = _mm_sub_ps(yL, _mm_mul_ps(gB, LateLd4(l7 - j)));
                    __m128 yR = _mm_add_ps(zero, _mm_mul_ps(gA, LateLd4(r1 - j)));
                    yR = _mm_add_ps(yR, _mm_mul_ps(gA, LateLd4(r2 - j)));
                    yR = _mm_sub_ps(yR, _mm_mul_ps(gB, LateLd4(r3 - j)));
                    yR = _mm_add_ps(yR, _mm_mul_ps(gB, LateLd4(r4 - j)));
                    yR = _mm_sub_ps(yR, _mm_mul_ps(gA, LateLd4(r5 - j)));
                    yR = _mm_sub_ps(yR, _mm_mul_ps(gB, LateLd4(r6 - j)));
                    yR = _mm_sub_ps(yR, _mm_mul_ps(gB, LateLd4(r7 - j)));
                    _mm_storeu_ps(outL + i0 + j, LateRev4(yL));
                    _mm_storeu_ps(outR + i0 + j, LateRev4(yR));
                }
            }
        }

        done += whole;
        r -= static_cast<int>(whole);
        if (m != whole)
        {
            // The last one to three samples of the stretch, one at a time
            // (the state goes over and comes back).
            damp.Store(lowState, highState);
            ringPos = r;
            float* in2[2] = {const_cast<float*>(inL) + done, const_cast<float*>(inR) + done};
            float* out2[2] = {outL + done, outR + done};
            RunSteadyScalar(in2, out2, m - whole);
            damp = LateDampPair<true>(lowCoefs, highCoefs, lowState, highState);
            done += m - whole;
            r = ringPos;
        }
        else if (r < 0)
        {
            r += ring;
        }
    }
    ringPos = r;
    damp.Store(lowState, highState);
#else
    RunSteadyScalar(inputs, outputs, n);
#endif
}

// The same stages without vectors: the last samples of a stretch that do not
// fill a vector, and builds without SSE2.
void BrPlate::RunSteadyScalar(float** inputs, float** outputs, uint64_t n)
{
    constexpr uint64_t kChunk = 32;
    enum
    {
        kPosMod = kPlateTankCount,
        kPosAll = kPlateRunPosCount
    };
    int pos[kPosAll];
    RunPositions(pos);

    const float* inL = inputs[0];
    const float* inR = inputs[1];
    float* outL = outputs[0];
    float* outR = outputs[1];
    float* const mem = memory;
    const int ring = ringSize;

    const float frac = lfoTap.frac;
    const float fracInv = lfoTap.fracInv;
    const float lg = loopGain.current;
    const float ci1 = apCoef[0].current, ci2 = apCoef[1].current;
    const float cd1 = apCoef[2].current, cd2 = apCoef[3].current;
    const float gA = outGainA.current, gB = outGainB.current;
    const EqObjCoefs lo = lowCoefs;
    const EqObjCoefs hi = highCoefs;
    LateHalfStates st(*this);

    float fbA[kChunk], fbB[kChunk];

    int r = ringPos;
    uint64_t done = 0;
    while (done < n)
    {
        // A stretch in which no position wraps.
        int e[kPosAll];
        const uint64_t m = LateStretch(r, ring, pos, kPosAll, n - done, [&e](int k, int off) { e[k] = off; });

        for (uint64_t c = 0; c < m; c += kChunk)
        {
            const int k = static_cast<int>(m - c < kChunk ? m - c : kChunk);
            // Cell of position p at chunk sample j: Rb + p - j.
            float* const Rb = mem + (r - static_cast<int>(c));
            const uint64_t i0 = done + c;

            // Both feedback reads, then both halves' damping.
            {
                const float* pa = Rb + e[kPlateSecond + kPlateHalfEnd]; // into the first half
                const float* pb = Rb + e[kPlateFirst + kPlateHalfEnd];  // into the second half
                for (int j = 0; j < k; ++j)
                {
                    fbA[j] = LateDampStageRoundW(pa[-j] * lg, lo, hi, st.lsA, st.hsA);
                    fbB[j] = LateDampStageRoundW(pb[-j] * lg, lo, hi, st.lsB, st.hsB);
                }
            }
            // Mono input and the input diffuser, into both halves' inputs.
            {
                float* p0 = Rb + e[kPlateInIn];
                float* p1 = Rb + e[kPlateInD1];
                float* p2 = Rb + e[kPlateInD2];
                float* p3 = Rb + e[kPlateInD3];
                float* pa = Rb + e[kPlateFirst + kPlateHalfIn];
                float* pb = Rb + e[kPlateSecond + kPlateHalfIn];
                float* const pm = Rb; // position 0
                for (int j = 0; j < k; ++j)
                {
                    pm[-j] = static_cast<float>(static_cast<double>(inR[i0 + j] + inL[i0 + j]) * 0.5);
                    const float a0 = p0[-j];
                    const float y1 = p1[-j] + ci1 * a0;
                    p0[-j] = a0 - ci1 * y1;
                    const float y2 = p2[-j] + ci1 * y1;
                    p1[-j] = y1 - ci1 * y2;
                    const float y3 = p3[-j] + ci2 * y2;
                    p2[-j] = y2 - ci2 * y3;
                    const float y4 = pa[-j] + ci2 * y3;
                    p3[-j] = y3 - ci2 * y4;
                    pa[-j] = y4;
                    pb[-j] = y4;
                }
            }
            // Each half: feedback in, decay allpass 1, modulated copy, decay allpass 2.
            for (int half = 0; half < 2; ++half)
            {
                const int base = half == 0 ? kPlateFirst : kPlateSecond;
                const float* fb = half == 0 ? fbA : fbB;
                float* pin = Rb + e[base + kPlateHalfIn];
                float* pdd1 = Rb + e[base + kPlateHalfDd1];
                float* pmod = Rb + e[base + kPlateHalfModDst];
                const float* m0 = Rb + e[kPosMod + 2 * half];
                const float* m1 = Rb + e[kPosMod + 2 * half + 1];
                float* pdi = Rb + e[base + kPlateHalfDd2In];
                float* pdo = Rb + e[base + kPlateHalfDd2Out];
                for (int j = 0; j < k; ++j)
                    PlateHalf<false>(fb[j] + pin[-j], cd1, cd2, frac, fracInv, 0.0f, pin - j, pdd1 - j, pmod - j,
                                     m0 - j, m1 - j, pdi - j, pdo - j);
            }
            // Outputs.
            {
                const float* l1 = Rb + e[kPlateLeftTaps + 0];
                const float* l2 = Rb + e[kPlateLeftTaps + 1];
                const float* l3 = Rb + e[kPlateLeftTaps + 2];
                const float* l4 = Rb + e[kPlateLeftTaps + 3];
                const float* l5 = Rb + e[kPlateLeftTaps + 4];
                const float* l6 = Rb + e[kPlateLeftTaps + 5];
                const float* l7 = Rb + e[kPlateLeftTaps + 6];
                const float* r1 = Rb + e[kPlateRightTaps + 0];
                const float* r2 = Rb + e[kPlateRightTaps + 1];
                const float* r3 = Rb + e[kPlateRightTaps + 2];
                const float* r4 = Rb + e[kPlateRightTaps + 3];
                const float* r5 = Rb + e[kPlateRightTaps + 4];
                const float* r6 = Rb + e[kPlateRightTaps + 5];
                const float* r7 = Rb + e[kPlateRightTaps + 6];
                for (int j = 0; j < k; ++j)
                {
                    float yL = 0.0f + gA * l1[-j];
                    yL = yL + gA * l2[-j];
                    yL = yL - gB * l3[-j];
                    yL = yL + gB * l4[-j];
                    yL = yL - gA * l5[-j];
                    yL = yL - gB * l6[-j];
                    yL = yL - gB * l7[-j];
                    float yR = 0.0f + gA * r1[-j];
                    yR = yR + gA * r2[-j];
                    yR = yR - gB * r3[-j];
                    yR = yR + gB * r4[-j];
                    yR = yR - gA * r5[-j];
                    yR = yR - gB * r6[-j];
                    yR = yR - gB * r7[-j];
                    outL[i0 + j] = yL;
                    outR[i0 + j] = yR;
                }
            }
        }

        done += m;
        r -= static_cast<int>(m);
        if (r < 0)
            r += ring;
    }
    ringPos = r;

    st.Store(*this);
}

// ---------------------------------------------------------------------------
// Apply functions

void BrPlate::OnSize(FxParam* p, Fx* owner)
{
    BrPlate* pl = AsPlate(owner);
    float t = pl->SizeToTimeScale(p->value);
    if (t < pl->scale.min)
        t = pl->scale.min;
    else if (t > pl->scale.max)
        t = pl->scale.max;
    if (t != pl->scale.value)
    {
        pl->scale.value = t;
        OnScale(&pl->scale, pl);
    }
}

void BrPlate::OnScale(FxParam* p, Fx* owner)
{
    BrPlate* pl = AsPlate(owner);
    const float v = p->value;
    // A growing tank moves its later group first, a shrinking one its earlier group.
    if (v <= pl->lastScale)
    {
        pl->RunCommand(PlateFadeOutA);
        pl->RunCommand(PlateSetTankA);
        pl->RunCommand(PlateFadeInA);
        pl->RunCommand(PlateFadeOutB);
        pl->RunCommand(PlateSetTankB);
        pl->RunCommand(PlateFadeInB);
    }
    else
    {
        pl->RunCommand(PlateFadeOutB);
        pl->RunCommand(PlateSetTankB);
        pl->RunCommand(PlateFadeInB);
        pl->RunCommand(PlateFadeOutA);
        pl->RunCommand(PlateSetTankA);
        pl->RunCommand(PlateFadeInA);
    }
    // The loop gain and the damping follow the new scale at once, ahead of the
    // queued commands, so the decay time stays the one "decay" asks for.
    if (!pl->constructing)
        OnDecay(&pl->decay, pl);
    pl->lastScale = v;
}

void BrPlate::OnFeedbackGain(FxParam* p, Fx* owner)
{
    BrPlate* pl = AsPlate(owner);
    InterpValueSet(&pl->loopGain, p->value, pl);
    pl->StartSegment();
}

void BrPlate::OnDecay(FxParam* /*p*/, Fx* owner)
{
    BrPlate* pl = AsPlate(owner);
    // The table value itself (0..0.952), without DecayToGain's floor: a short
    // decay passes the input through the tank once.
    pl->FollowFeedbackGain(XYTableLookup(&pl->decayTable, pl->decay.value / pl->scale.value), OnFeedbackGain);
    pl->UpdateDamping();
}

void BrPlate::OnLfoRate(FxParam* p, Fx* owner)
{
    LateLfoSetRate(&AsPlate(owner)->lfo, p->value);
}

void BrPlate::OnDiffusion(FxParam* p, Fx* owner)
{
    BrPlate* pl = AsPlate(owner);
    const float d = p->value;
    InterpValueSet(&pl->apCoef[0], (0.8f + 0.4f * d) * 0.75f, pl);
    InterpValueSet(&pl->apCoef[1], (0.75f + 0.5f * d) * 0.625f, pl);
    InterpValueSet(&pl->apCoef[2], (0.8f + 0.4f * d) * 0.7f, pl);
    InterpValueSet(&pl->apCoef[3], (0.5f + d) * 0.5f, pl);
    pl->StartSegment();
}

// ---------------------------------------------------------------------------
// Scale change. Group A (the start of each half and the outGainA taps) moves
// only while outGainA, cd1 and the modulated copy are at 0; group B (the rest
// of each half and the outGainB taps) only while outGainB, cd2 and the loop
// gain are at 0.

namespace
{
// A group's fade-out keeps the targets of its values and sends them to 0;
// its fade-in brings them back.
template <int N>
void FadeGroupOut(BrPlate* pl, InterpValue* const (&v)[N])
{
    for (int i = 0; i < N; ++i)
        pl->savedTargets[i] = v[i]->target;
    for (int i = 0; i < N; ++i)
        InterpValueSet(v[i], 0.0f, pl);
}

template <int N>
void FadeGroupIn(BrPlate* pl, InterpValue* const (&v)[N])
{
    for (int i = 0; i < N; ++i)
        InterpValueSet(v[i], pl->savedTargets[i], pl);
}
} // namespace

void PlateFadeOutA(InterpFx* fx)
{
    BrPlate* pl = AsPlate(fx);
    FadeGroupOut(pl, {&pl->outGainA, &pl->apCoef[2]});
    InterpValueSet(&pl->modMix, 0.0f, pl);
    pl->StartSegment();
}

void PlateSetTankA(InterpFx* fx)
{
    AsPlate(fx)->ComputeGroupA();
}

void PlateFadeInA(InterpFx* fx)
{
    BrPlate* pl = AsPlate(fx);
    FadeGroupIn(pl, {&pl->outGainA, &pl->apCoef[2]});
    InterpValueSet(&pl->modMix, 1.0f, pl);
    pl->StartSegment();
}

void PlateFadeOutB(InterpFx* fx)
{
    BrPlate* pl = AsPlate(fx);
    FadeGroupOut(pl, {&pl->outGainB, &pl->apCoef[3], &pl->loopGain});
    pl->StartSegment();
}

void PlateSetTankB(InterpFx* fx)
{
    AsPlate(fx)->ComputeGroupB();
}

void PlateFadeInB(InterpFx* fx)
{
    BrPlate* pl = AsPlate(fx);
    FadeGroupIn(pl, {&pl->outGainB, &pl->apCoef[3], &pl->loopGain});
    pl->StartSegment();
}
