/*
 * Turns plain settings into the points and curves a display draws, without running any audio. For
 * the relief, the early and late shelves are designed and their power is read at ten band
 * frequencies. The late power, together with the tank's gain per pass, gives a level through a
 * geometric sum and a time through the algorithm's decay model. BrFxComputeEdr gathers the host's
 * values and leaves the arithmetic to BrFxComputeEdrValues. The early response uses the same shelf
 * design as the relief, and the reflection points come from the constant pattern tables.
 */
#include "reverb/BrDisplay.h"

#include <cmath>

#include "fxlib/EqObj.h"
#include "reverb/BrLateFx.h"
#include "reverb/EarlyRefl.h"

const float EdrBandFreqs[kEdrNumBands] = {20.0f, 43.0f, 93.0f, 200.0f, 431.0f,
                                          928.0f, 2000.0f, 4309.0f, 9283.0f, 20000.0f};

namespace
{
constexpr double kPi = 3.14159265358979323846;
// Bounds left and right points together. Callers size their arrays by it, so raising it means
// enlarging those arrays too.
constexpr int kMaxReflPoints = 128;

// Smallest share of energy a pass around the tank may lose in the relief: a
// band whose damping would keep all of it (or more) is shown at this limit
// rather than as an infinite or undefined level.
constexpr double kMinLoss = 1.0e-6;

// |H|^2 of a designed filter at one frequency, evaluated as EqObjMagnitude does.
float PowerAt(const EqObjCoefs* c, const std::complex<float>& phasor)
{
    // Starts at 1 because EqObjMagnitude multiplies into the values it is given, which
    // BrFxGetEDampResponse relies on to chain two shelves.
    float v = 1.0f;
    EqObjMagnitude(c, &phasor, &v, 1);
    return v;
}

const BrLateClassFx* CurrentAlgorithm(const BrFx* fx)
{
    if (fx == nullptr || fx->late == nullptr)
        return nullptr;
    return fx->late->CurrentAlg();
}
} // namespace

void BrFxComputeEdrValues(const BrLateClassFx* alg, float effectRate, float contextRate, const EDampSpec* early,
                          const LateDampSpec* late, float* levelsDb, float* decaySec)
{
    if (alg == nullptr)
        return;

    // Early shelves.
    EqObjSpec eLow, eHigh;
    BrFxDesignEDamp(effectRate, early, &eLow, &eHigh);
    EqObjCoefs eLowC, eHighC;
    EqObjDesign(&eLowC, kEqObjLowShelf, &eLow);
    EqObjDesign(&eHighC, kEqObjHighShelf, &eHigh);

    // Late shelves of the algorithm's own damping design.
    EqObjSpec lLow, lHigh;
    // The algorithm designs its own shelves, so the relief follows whichever late algorithm is
    // current.
    alg->DesignDamping(late, &lLow, &lHigh);
    EqObjCoefs lLowC, lHighC;
    EqObjDesign(&lLowC, kEqObjLowShelf, &lLow);
    EqObjDesign(&lHighC, kEqObjHighShelf, &lHigh);

    // The size sets the time scale t of a pass, and the decay time at that scale gives the
    // amplitude gain g per pass. It enters the power below squared.
    const float t = alg->SizeToTimeScale(late->size);
    const float g = alg->DecayToGain(late->decay, t);
    const float outGain = alg->GetOutputGain();

    for (int i = 0; i < kEdrNumBands; ++i)
    {
        const double w = 2.0 * kPi * static_cast<double>(EdrBandFreqs[i]) / static_cast<double>(contextRate);
        const std::complex<float> z(static_cast<float>(std::cos(w)), static_cast<float>(-std::sin(w)));
        const double e = static_cast<double>(PowerAt(&eLowC, z)) * PowerAt(&eHighC, z);
        const double l = static_cast<double>(PowerAt(&lLowC, z)) * PowerAt(&lHighC, z) * g * g;

        // Summing the passes 1 + l + l^2 + ... gives 1 / (1 - l). With flat shelves and g = 0.5, l
        // is 0.25 and the loss 0.75, which raises the level by 1.25 dB. A NaN fails the comparison
        // and takes the limit too.
        const double loss = (1.0 - l) > kMinLoss ? (1.0 - l) : kMinLoss;
        const double energy = e * outGain / loss;
        float level = energy > 0.0 ? static_cast<float>(10.0 * std::log10(energy)) : -144.0f;
        if (!std::isfinite(level))
            level = -144.0f;
        levelsDb[i] = level;

        // The decay model expects an amplitude gain, hence the square root of the power. With flat
        // shelves this hands back g itself.
        float decay = alg->GainToDecay(static_cast<float>(std::sqrt(l > 0.0 ? l : 0.0)), t);
        if (!std::isfinite(decay))
            decay = 0.0f;
        decaySec[i] = decay;
    }
}

void BrFxComputeEdr(const BrDisplayHost* host, int /*reserved*/, float* levelsDb, float* decaySec)
{
    if (host == nullptr)
        return;
    const BrFx* fx = host->DisplayEffect();
    const BrLateClassFx* alg = CurrentAlgorithm(fx);
    if (alg == nullptr)
        return;
    // The initializers are positional: low frequency, low, mid, high frequency, high, and for the
    // late spec then decay and size. Reordering the fields of either struct would silently mix up
    // the values.
    const EDampSpec early{host->DisplayParamValue(kBrEdrEDampLoFreq), host->DisplayParamValue(kBrEdrEDampLoGain),
                          host->DisplayParamValue(kBrEdrEDampMidGain), host->DisplayParamValue(kBrEdrEDampHiFreq),
                          host->DisplayParamValue(kBrEdrEDampHiGain)};
    const LateDampSpec late{host->DisplayParamValue(kBrEdrLDampLoFreq), host->DisplayParamValue(kBrEdrLDampLoScale),
                            host->DisplayParamValue(kBrEdrLDampMidScale), host->DisplayParamValue(kBrEdrLDampHiFreq),
                            host->DisplayParamValue(kBrEdrLDampHiScale), host->DisplayParamValue(kBrEdrLateDecay),
                            host->DisplayParamValue(kBrEdrLateSize)};
    BrFxComputeEdrValues(alg, fx->sampleRate, host->DisplaySampleRate(), &early, &late, levelsDb, decaySec);
}

int BrFxGetReflectionPoints(int patternIndex, float size, float* times, float* gains)
{
    if (patternIndex < 0)
        patternIndex = 0;
    if (patternIndex > kNumReflPatterns - 1)
        patternIndex = kNumReflPatterns - 1;
    const ReflPattern* p = ReflPatterns[patternIndex];
    const ReflTapList& left = p->lists[0];
    const ReflTapList& right = p->lists[1];

    int n = left.count < kMaxReflPoints ? left.count : kMaxReflPoints;
    if (n < 0)
        n = 0;
    for (int i = 0; i < n; ++i)
    {
        times[i] = size * left.times[i];
        gains[i] = left.gains[i];
    }
    // The right list gets only the room the left one leaves: 100 left and 40 right points give 100
    // + 28.
    int m = kMaxReflPoints - n;
    if (right.count < m)
        m = right.count;
    if (m < 0)
        m = 0;
    for (int j = 0; j < m; ++j)
    {
        times[n + j] = size * right.times[j];
        gains[n + j] = right.gains[j];
    }
    return n + m;
}

void BrFxGetEDampResponse(const BrFx* fx, const EDampSpec* spec, float* values, const std::complex<float>* grid,
                          int count)
{
    // Checked before the cast, since a negative count would become a huge unsigned one.
    if (count <= 0)
        return;
    const uint64_t n = static_cast<uint64_t>(count);
    for (uint64_t i = 0; i < n; ++i)
        values[i] = 1.0f;
    EqObjSpec low, high;
    BrFxDesignEDamp(fx->sampleRate, spec, &low, &high);
    EqObjCoefs c;
    EqObjDesign(&c, kEqObjLowShelf, &low);
    EqObjMagnitude(&c, grid, values, n);
    EqObjDesign(&c, kEqObjHighShelf, &high);
    EqObjMagnitude(&c, grid, values, n);
    // The values are powers, so the factor is 10: 0.25 becomes -6.02 dB.
    for (uint64_t i = 0; i < n; ++i)
        values[i] = values[i] > 0.0f ? 10.0f * std::log10(values[i]) : -144.0f;
}

void BrFxGetLateResponse(const BrFx* fx, const LateDampSpec* spec, float* values, const std::complex<float>* grid,
                         int count)
{
    const BrLateClassFx* alg = CurrentAlgorithm(fx);
    if (alg != nullptr)
        alg->GetResponse(spec, values, grid, count);
}
