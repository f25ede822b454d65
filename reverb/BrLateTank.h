#pragma once
// What the hall and the plate share beyond the decay and damping model of
// BrLateClassFx: the ring of floats each tank is processed in (R[p] is
// memory[(ringPos + p) & ringMask], ringPos moving down by one per sample),
// taken from the host or allocated and owned, the internal block of about
// 1/350 s, the three slots of their own that follow "size" and "decay", and
// the small pieces their processing loops are built from.

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "reverb/BrLateClassFx.h"

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#define BR_LATE_SSE2 1
#else
#define BR_LATE_SSE2 0
#endif

class BrLateTank : public BrLateClassFx
{
public:
    ~BrLateTank() override;

    // Zeroes the whole ring (when there is one, and unless keepRingOnClear is
    // set) and both shelves' state for both halves; the write position, the
    // LFOs, the positions and every InterpValue stay as they are.
    void Clear() override;
    // The tank's time scale is the "size" value itself.
    float SizeToTimeScale(float sz) const override { return sz; }
    float GetOutputGain() const override { return 1.0f; }

    float rateScale;     // sampleRate / 44100
    float* memory;       // the delay ring
    bool ownsMemory;     // memory was allocated by this object
    // Set by the late host around a reset whose ring it zero-fills itself
    // (spread over later blocks, or already done): Clear leaves the ring.
    bool keepRingOnClear = false;
    int ringPos;         // write position, 0..ringSize-1, moves down by one per sample
    int ringSize;        // floats in the ring: 65536 or 262144
    int ringMask;

    FxParam scale;        // follows size
    FxParam feedbackGain; // follows decay
    FxParam lfoRate;      // Hz

protected:
    // The BrLateClassFx part, then the ring (memory null: allocated through
    // FxAlloc, not cleared, and owned; should that fail, memory stays null and
    // the tank outputs silence), rateScale and the fixed internal block of
    // trunc(sampleRate * 0.0028571428) samples (single precision).
    BrLateTank(float sampleRate, const char* name, int maxValues, const XYPoint* pairs, int count, float* memory,
               int ringFloats);

    // g clamped to feedbackGain's range; when that differs from the slot's
    // value, the value is set and onChange applied (bypassing the slot's
    // target and dirty flag).
    void FollowFeedbackGain(float g, FxParamApplyFn onChange);

    // Without a ring: silence on both outputs (and, inside a segment, the
    // moving values still stepped so that they end where they should); true
    // when there is no ring.
    bool SilentWithoutRing(float** outputs, uint64_t n, bool stepping)
    {
        if (memory != nullptr)
            return false;
        Silence(outputs, n, stepping);
        return true;
    }

private:
    void Silence(float** outputs, uint64_t n, bool stepping);
};

// T(k): trunc(k * s), the product in single precision.
inline int LateScaledPos(int k, float s)
{
    return static_cast<int>(static_cast<float>(k) * s);
}

// Target and current := x, no step.
inline void LateSetBoth(InterpValue* v, float x)
{
    v->target = x;
    v->current = x;
    v->step = 0.0f;
}

// A stretch of at most m samples from write position r in which no position
// wraps. put(k, off) receives off = pos[k], or pos[k] - ring once r + pos[k]
// lies past the ring's end, so that position k at sample j of the stretch is
// the float at memory + r + off - j. Returns the stretch's length.
template <typename Put>
inline uint64_t LateStretch(int r, int ring, const int* pos, int count, uint64_t m, Put&& put)
{
    if (m > static_cast<uint64_t>(r) + 1)
        m = static_cast<uint64_t>(r) + 1;
    for (int k = 0; k < count; ++k)
    {
        const int q = r + pos[k];
        if (q >= ring)
        {
            put(k, pos[k] - ring);
            const uint64_t left = static_cast<uint64_t>(q - ring) + 1;
            if (m > left)
                m = left;
        }
        else
        {
            put(k, pos[k]);
        }
    }
    return m;
}

// The shelves' state of both tank halves as a processing loop keeps it: A is
// the half that lies first in the ring (state pair [1]), B the second ([0]).
struct LateHalfStates
{
    double lsA[2], hsA[2], lsB[2], hsB[2];

    explicit LateHalfStates(const BrLateClassFx& fx)
        : lsA{fx.lowState[1][0], fx.lowState[1][1]}, hsA{fx.highState[1][0], fx.highState[1][1]},
          lsB{fx.lowState[0][0], fx.lowState[0][1]}, hsB{fx.highState[0][0], fx.highState[0][1]}
    {
    }

    void Store(BrLateClassFx& fx) const
    {
        fx.lowState[1][0] = lsA[0];
        fx.lowState[1][1] = lsA[1];
        fx.highState[1][0] = hsA[0];
        fx.highState[1][1] = hsA[1];
        fx.lowState[0][0] = lsB[0];
        fx.lowState[0][1] = lsB[1];
        fx.highState[0][0] = hsB[0];
        fx.highState[0][1] = hsB[1];
    }
};

#if BR_LATE_SSE2
// Ring slots of consecutive samples lie at descending addresses, so a vector
// loaded at p - 3 holds samples +3, +2, +1, +0 in lanes 0..3; inputs and
// outputs are reversed to match.
inline __m128 LateLd4(const float* p)
{
    return _mm_loadu_ps(p - 3);
}

inline void LateSt4(float* p, __m128 v)
{
    _mm_storeu_ps(p - 3, v);
}

inline __m128 LateRev4(__m128 v)
{
    return _mm_shuffle_ps(v, v, _MM_SHUFFLE(0, 1, 2, 3));
}

// The damping stages of both tank halves side by side: lane 0 is the first
// half (state pair [1]), lane 1 the second half (pair [0]). Each lane does
// exactly the operations of LateDampStage (RoundW false, the hall's form) or
// LateDampStageRoundW (true, the plate's: w rounded to float in both
// shelves): double precision, each shelf's output rounded to float. The pair
// is therefore bit-identical to two separate stages.
template <bool RoundW>
struct LateDampPair
{
    __m128d lb0, lb1, lb2, la1, la2; // low shelf coefficients, both lanes
    __m128d hb0, hb1, hb2, ha1, ha2; // high shelf
    __m128d ls1, ls2, hs1, hs2;      // states: s1 (newest) and s2, both lanes

    LateDampPair(const EqObjCoefs& lo, const EqObjCoefs& hi, const double (&lowState)[2][2],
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
        lb0 = _mm_set1_pd(lo.b0);
        lb1 = _mm_set1_pd(lo.b1);
        lb2 = _mm_set1_pd(lo.b2);
        la1 = _mm_set1_pd(lo.a1);
        la2 = _mm_set1_pd(lo.a2);
        hb0 = _mm_set1_pd(hi.b0);
        hb1 = _mm_set1_pd(hi.b1);
        hb2 = _mm_set1_pd(hi.b2);
        ha1 = _mm_set1_pd(hi.a1);
        ha2 = _mm_set1_pd(hi.a2);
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

    static __m128d RoundToFloat(__m128d v) { return _mm_cvtps_pd(_mm_cvtpd_ps(v)); }

    static __m128d Shelf(__m128d x, __m128d b0, __m128d b1, __m128d b2, __m128d a1, __m128d a2, __m128d& s1,
                         __m128d& s2)
    {
        __m128d w = _mm_sub_pd(_mm_sub_pd(x, _mm_mul_pd(a1, s1)), _mm_mul_pd(a2, s2));
        if (RoundW)
            w = RoundToFloat(w);
        const __m128d y = _mm_add_pd(_mm_add_pd(_mm_mul_pd(b0, w), _mm_mul_pd(b1, s1)), _mm_mul_pd(b2, s2));
        s2 = s1;
        s1 = w;
        return y;
    }

    // x: lanes 0 and 1 hold the two halves' feedback samples, already scaled
    // by the loop gain. Returns the damped values in lanes 0 and 1.
    __m128 Run(__m128 x)
    {
        const __m128d low = RoundToFloat(Shelf(_mm_cvtps_pd(x), lb0, lb1, lb2, la1, la2, ls1, ls2));
        return _mm_cvtpd_ps(Shelf(low, hb0, hb1, hb2, ha1, ha2, hs1, hs2));
    }

    void Run(float xa, float xb, float& ya, float& yb)
    {
        const __m128 y = Run(_mm_set_ps(0.0f, 0.0f, xb, xa));
        ya = _mm_cvtss_f32(y);
        yb = _mm_cvtss_f32(_mm_shuffle_ps(y, y, 1));
    }
};
#else
// The same pair without vectors.
template <bool RoundW>
struct LateDampPair
{
    EqObjCoefs lo, hi;
    double lsA[2], hsA[2], lsB[2], hsB[2];

    LateDampPair(const EqObjCoefs& l, const EqObjCoefs& h, const double (&lowState)[2][2],
                 const double (&highState)[2][2])
        : lo(l), hi(h), lsA{lowState[1][0], lowState[1][1]}, hsA{highState[1][0], highState[1][1]},
          lsB{lowState[0][0], lowState[0][1]}, hsB{highState[0][0], highState[0][1]}
    {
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
        if (RoundW)
        {
            ya = LateDampStageRoundW(xa, lo, hi, lsA, hsA);
            yb = LateDampStageRoundW(xb, lo, hi, lsB, hsB);
        }
        else
        {
            ya = LateDampStage(xa, lo, hi, lsA, hsA);
            yb = LateDampStage(xb, lo, hi, lsB, hsB);
        }
    }
};
#endif
