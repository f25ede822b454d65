#pragma once
// The static product record: product name, factory presets, parameter counts,
// bypass index, product versions and the legacy preset converters.

struct TextPreset;

// One row of the factory preset table.
struct OvFactoryPreset
{
    char name[80];       // NUL-terminated
    const float* values; // the plain values of the parameters, in parameter order
};

// One row of the product table; only the version is read.
struct OvProductInfo
{
    const char* name;
    int version; // hundredths: 611 is 6.11
};

// Turns a record of an earlier product into one of this product (the caller
// owns the result), or gives null.
typedef TextPreset* (*OvPresetConvertFn)(const TextPreset* old);

struct OvPresetConverter
{
    const char* oldPlugName;   // plug name of the records the row converts
    OvPresetConvertFn convert; // or null
};

struct OvPluginInfo
{
    const char* productName;
    const OvFactoryPreset* factoryPresets;
    int numFactoryPresets;
    int numPresetParams; // values per preset
    int bypassParamIndex;
    const OvProductInfo* products;
    const OvPresetConverter* converters;
    int numConverters;
};

constexpr int kBr6NumParams = 27;
constexpr int kBr6NumFactoryPresets = 69;
constexpr int kBr6ProductVersion = 611;

// The factory presets, row 0 "Default" first.
extern const OvFactoryPreset kBr6FactoryPresets[kBr6NumFactoryPresets];
// Converters of the preset records of the two earlier products ("Brelmar" and
// "Brelmar 5"): new records for this product with 27 values.
TextPreset* BrConvertFromBrelmar(const TextPreset* old);
TextPreset* BrConvertFromBrelmar5(const TextPreset* old);
extern const OvPresetConverter kBr6PresetConverters[2];
// This product's record.
extern const OvPluginInfo kBr6PluginInfo;
