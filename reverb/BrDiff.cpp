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
// One sample of both channels' allpass pairs at ring index w; a and b are the
// coefficients of the first and second allpass.
inline void DiffuseSample(float* ring, int w, const int* o, float a, float b, float inL, float inR,
                          float& outL, float& outR)
{
    auto at = [ring, w](int k) -> float& { return ring[(w + k) & kRingMask]; };

    at(o[3]) = inL;
    at(o[0]) = inR;

    // Right section: offsets 0, L1, L2.
    float p = at(o[1]) - a * at(o[0]);
    at(o[0]) = a * p + at(o[0]);
    float q = at(o[2]) - b * p;
    at(o[1]) = b * q + p;
    outR = q;

    // Left section: offsets L2 + 1, L2 + 1 + L1, 2 * L2 + 1.
    p = at(o[4]) - a * at(o[3]);
    at(o[3]) = a * p + at(o[3]);
    q = at(o[5]) - b * p;
    at(o[4]) = b * q + p;
    outL = q;
}
} // namespace

void BrDiff::ProcessSteady(float** inputs, float** outputs, uint64_t n)
{
    const float a = c1.current;
    const float b = c2.current;
    int w = writePos;
    for (uint64_t i = 0; i < n; ++i)
    {
        const float inL = inputs[0][i];
        const float inR = inputs[1][i];
        DiffuseSample(ring, w, offsets, a, b, inL, inR, outputs[0][i], outputs[1][i]);
        w = (w - 1) & kRingMask;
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
