/*
 * Holds the fixed record that tells the preset code which product this is, and converts preset
 * records of two earlier products into 27-value ones. A converter is picked by the plug name
 * stored in the old record; it builds a fresh record through NewProductRecord and then fills in
 * plain values. The old record is only read, so it stays with its owner.
 */
#include "plugin/OvPluginInfo.h"

#include <cmath>

#include "fxlib/TextPreset.h"

namespace
{
const OvProductInfo kProducts[] = {
    { "Brelmar 6", kBr6ProductVersion },
};

constexpr const char* kProductName = "Brelmar 6";

TextPreset* NewProductRecord(const TextPreset* old)
{
    return TextPresetNew(old->name, kProductName, kProducts[0].version, kBr6NumParams);
}

// Value i of an old record, 0 where the record holds fewer values.
float OldValue(const TextPreset* old, int i)
{
    return (old->values != nullptr && i < old->numparam) ? old->values[i] : 0.0f;
}
} // namespace

const OvPresetConverter kBr6PresetConverters[2] = {
    { "Brelmar", BrConvertFromBrelmar },
    { "Brelmar 5", BrConvertFromBrelmar5 },
};

const OvPluginInfo kBr6PluginInfo = {
    kProductName,
    kBr6FactoryPresets,
    kBr6NumFactoryPresets,
    kBr6NumParams,
    0, // "Enable" doubles as the bypass
    kProducts,
    kBr6PresetConverters,
    2,
};

TextPreset* BrConvertFromBrelmar5(const TextPreset* old)
{
    if (old == nullptr)
        return nullptr;
    TextPreset* p = NewProductRecord(old);
    if (p == nullptr)
        return nullptr;
    // The smaller count bounds the copy; positions past it stay as TextPresetNew made them.
    const int n = old->numparam < kBr6NumParams ? old->numparam : kBr6NumParams;
    for (int i = 0; i < n; ++i)
        p->values[i] = OldValue(old, i);
    return p;
}

// The first product had ten values: enable, wet mix, output gain, decay,
// size, pre-delay (seconds), early and late damping frequencies, low decay
// scale and diffusion. Missing values of a short record read as 0.
TextPreset* BrConvertFromBrelmar(const TextPreset* old)
{
    if (old == nullptr)
        return nullptr;
    TextPreset* p = NewProductRecord(old);
    if (p == nullptr)
        return nullptr;
    float o[10];
    for (int i = 0; i < 10; ++i)
        o[i] = OldValue(old, i);
    float* v = p->values;

    v[0] = o[0];
    v[1] = 0.0f;
    v[2] = 1.0f;
    v[3] = 200.0f;
    v[4] = 0.0f;
    v[5] = 0.0f;
    v[6] = 2000.0f;
    v[7] = 0.0f;
    // One old frequency picks between two bands: 20000 keeps v[7] at 0, 5000 goes to v[6] with
    // v[7] at -24, and 500 goes to v[3] with -12 in v[5] as well.
    if (o[6] == 20000.0f)
        v[7] = 0.0f;
    else if (o[6] > 640.0f)
    {
        v[6] = o[6];
        v[7] = -24.0f;
    }
    else
    {
        v[7] = -24.0f;
        v[5] = -12.0f;
        v[3] = o[6];
    }

    v[11] = 200.0f;
    v[12] = 1.0f;
    v[13] = 1.0f;
    v[14] = 2000.0f;
    v[15] = 1.0f;
    // The same three cases with factors: 500 lands in v[11], v[13] is 0.5 and v[15] is 0.25.
    if (o[7] == 20000.0f)
        v[15] = 1.0f;
    else if (o[7] > 640.0f)
    {
        v[14] = o[7];
        v[15] = 0.25f;
    }
    else
    {
        v[15] = 0.25f;
        v[13] = 0.5f;
        v[11] = o[7];
    }
    v[12] = o[8];

    v[8] = 0.0f;
    v[9] = o[3];
    // An old size of 1 becomes 1.5; 0.1 gives 0.375 and is raised to 0.5.
    const float size = static_cast<float>(static_cast<double>(o[4]) * 1.25 + 0.25);
    v[10] = size < 0.5f ? 0.5f : size;
    v[16] = 0.0f;
    v[17] = -36.0f;
    v[18] = 1.0f;
    v[19] = 250.0f;
    v[20] = 50.0f;
    v[21] = 0.0f;
    // Seconds become milliseconds: 0.02 is stored as 20.
    v[22] = o[5] * 1000.0f;
    v[23] = o[1];
    v[24] = 1.0f;
    v[25] = o[2];
    v[26] = o[9];
    return p;
}
