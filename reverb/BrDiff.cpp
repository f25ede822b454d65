#include "reverb/BrDiff.h"

#include <cstring>

namespace
{
constexpr int kRingMask = BrDiff::kRingSize - 1;
} // namespace

BrDiff::BrDiff(float sampleRate) : InterpTabFx(sampleRate, "BrDiff", 2)
{
    BrDiffComputeOffsets(this);
    c1 = {0.0f, 0.0f, 0.0f};
    c2 = {0.0f, 0.0f, 0.0f};
    ring = (float*)FxAlloc(kRingSize * sizeof(float));
    writePos = 0;

    SetInterpTime(0.03);

    c1 = {0.375f, 0.375f, 0.0f};
    c2 = {0.3125f, 0.3125f, 0.0f};

    // Inactive yet, so the default applies at once.
    FxParamInit(&diffusion, this, "Diffusion", 0.0f, 1.0f, 0.5f, BrDiffOnDiffusion, true);

    InterpFx::Reset(); // clears the ring
}

BrDiff::~BrDiff()
{
    FxFree(ring);
}

void BrDiffComputeOffsets(BrDiff* d)
{
    d->rateScale = d->sampleRate / 44100.0f;
    int l1 = (int)(286.0f * d->rateScale);
    int l2 = (int)(759.0f * d->rateScale);
    // Both sections must fit in the shared ring (only rates far above 192 kHz
    // come near its end).
    const int maxL2 = (BrDiff::kRingSize - 2) / 2;
    if (l2 > maxL2)
    {
        l1 = (int)((double)l1 * maxL2 / l2);
        l2 = maxL2;
    }
    if (l1 < 1)
        l1 = 1;
    if (l2 <= l1)
        l2 = l1 + 1;
    d->offsets[0] = 0;
    d->offsets[1] = l1;
    d->offsets[2] = l2;
    d->offsets[3] = l2 + 1;
    d->offsets[4] = l2 + 1 + l1;
    d->offsets[5] = 2 * l2 + 1;
}

void BrDiff::Clear()
{
    std::memset(ring, 0, kRingSize * sizeof(float));
}

namespace
{
// One sample of both channels' allpass pairs on six distinct ring slots
// (right section r0, r1, r2 at offsets 0, L1, L2; left section l0, l1, l2 at
// L2 + 1, L2 + 1 + L1, 2 * L2 + 1); a and b are the coefficients of the first
// and second allpass. The slots are distinct because BrDiffComputeOffsets keeps
// the offsets below the ring size, so each is read once and written once.
inline void DiffuseSlots(float* r0, float* r1, float* r2, float* l0, float* l1, float* l2, float a, float b,
                         float inL, float inR, float& outL, float& outR)
{
    float p = *r1 - a * inR;
    *r0 = a * p + inR;
    float q = *r2 - b * p;
    *r1 = b * q + p;
    outR = q;

    p = *l1 - a * inL;
    *l0 = a * p + inL;
    q = *l2 - b * p;
    *l1 = b * q + p;
    outL = q;
}

// The same at ring index w.
inline void DiffuseSample(float* ring, int w, const int* o, float a, float b, float inL, float inR,
                          float& outL, float& outR)
{
    auto at = [ring, w](int k) { return ring + ((w + k) & kRingMask); };
    DiffuseSlots(at(o[0]), at(o[1]), at(o[2]), at(o[3]), at(o[4]), at(o[5]), a, b, inL, inR, outL, outR);
}
} // namespace

void BrDiff::ProcessSteady(float** inputs, float** outputs, uint64_t n)
{
    const float a = c1.current;
    const float b = c2.current;
    const float* inL = inputs[0];
    const float* inR = inputs[1];
    float* outL = outputs[0];
    float* outR = outputs[1];
    int w = writePos;
    uint64_t i = 0;
    while (i < n)
    {
        // The index moves down by one per sample; up to the first slot that
        // would wrap below 0, every slot is its start pointer minus the
        // sample count, without the mask.
        float* slot[6];
        uint64_t m = n - i;
        for (int k = 0; k < 6; ++k)
        {
            const int start = (w + offsets[k]) & kRingMask;
            slot[k] = ring + start;
            if (static_cast<uint64_t>(start) + 1 < m)
                m = static_cast<uint64_t>(start) + 1;
        }
        for (uint64_t j = 0; j < m; ++j)
        {
            const float xl = inL[i + j];
            const float xr = inR[i + j];
            float yl, yr;
            DiffuseSlots(slot[0] - j, slot[1] - j, slot[2] - j, slot[3] - j, slot[4] - j, slot[5] - j, a, b, xl, xr,
                         yl, yr);
            outL[i + j] = yl;
            outR[i + j] = yr;
        }
        i += m;
        w = (w - static_cast<int>(m)) & kRingMask;
    }
    writePos = w;
}

void BrDiff::ProcessInterp(float** inputs, float** outputs, uint64_t n)
{
    int w = writePos;
    for (uint64_t i = 0; i < n; ++i)
    {
        StepValues();
        const float inL = inputs[0][i];
        const float inR = inputs[1][i];
        DiffuseSample(ring, w, offsets, c1.current, c2.current, inL, inR, outputs[0][i], outputs[1][i]);
        w = (w - 1) & kRingMask;
    }
    writePos = w;
}

void BrDiffOnDiffusion(FxParam* p, Fx* owner)
{
    BrDiff* d = static_cast<BrDiff*>(owner);
    const float v = p->value;
    InterpValueSet(&d->c1, 2.0f * v * 0.375f, d);
    InterpValueSet(&d->c2, 2.0f * v * 0.3125f, d);
    d->StartSegment();
}
