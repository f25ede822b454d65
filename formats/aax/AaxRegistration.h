#pragma once
// The plug-in's registration with AAX hosts.
//
// The AAX SDK is not available on this platform, so the AAX library itself is not
// built. This layer holds what the plug-in hands to JUCE's AAX client - its
// identity, category and codes - and reproduces, as plain records, the effect
// description an AAX host receives when it registers the library: the names,
// the category, and one component per stem-format pair that both the host and
// the processor support, with each component's property table.

#include <juce_audio_processors/juce_audio_processors.h>

#include <cstdint>
#include <string>
#include <vector>

namespace braax
{
constexpr uint32_t FourCC(const char (&code)[5])
{
    return (uint32_t(uint8_t(code[0])) << 24) | (uint32_t(uint8_t(code[1])) << 16) |
           (uint32_t(uint8_t(code[2])) << 8) | uint32_t(uint8_t(code[3]));
}

// Plug-in settings of the AAX build.
inline constexpr const char* kPluginName = "Brelmar 6";
inline constexpr const char* kPluginDesc = "Brelmar 6";
inline constexpr const char* kManufacturer = "Orvant";
// Hosts store the effect identifier in their sessions: it must never change.
inline constexpr const char* kEffectIdentifier = "com.orvant.brelmar6";
inline constexpr uint32_t kManufacturerCode = FourCC("Orvt");
inline constexpr uint32_t kProductCode = FourCC("OBR6");
inline constexpr int32_t kCategoryReverb = 8;
// The AAX package version. It is its own constant: the product's version text is
// "6.11", whose JUCE version code (0x60B00) differs from this one.
inline constexpr int32_t kPackageVersion = 0x61100;

// Result codes of the registration entry point.
inline constexpr int32_t kAaxSuccess = 0;
inline constexpr int32_t kAaxErrorNullObject = -20004;

// AAX stem formats, in the order in which JUCE's AAX client offers them.
enum class StemFormat
{
    Mono, Stereo, LCR, LCRS, Quad, S5_0, S5_1, S6_0, S6_1, S7_0_SDDS, S7_1_SDDS, S7_0_DTS, S7_1_DTS,
    S7_0_2, S7_1_2, Ambi1, Ambi2, Ambi3, None
};
const std::vector<StemFormat>& StemFormatsInOfferOrder();
juce::AudioChannelSet ChannelSetForStemFormat(StemFormat format);
const char* StemFormatName(StemFormat format);

// Component property ids (the values AAX hosts read).
enum PropertyId : int32_t
{
    kPropManufacturerId = 11,
    kPropProductId = 12,
    kPropPlugInIdNative = 13,
    kPropPlugInIdAudioSuite = 14,
    kPropInputStemFormat = 51,
    kPropOutputStemFormat = 52,
    kPropCanBypass = 60,
    kPropMultiMonoSupport = 304,
};

struct Property
{
    int32_t id;
    int64_t value;
};

// One field of JUCE's fixed algorithm context, as a component declares it.
struct AlgorithmField
{
    const char* name;
    int32_t bytes; // 0 for audio ports, whose size the host decides
};

struct ComponentDescription
{
    StemFormat input = StemFormat::None;
    StemFormat output = StemFormat::None;
    std::vector<AlgorithmField> algorithmLayout;
    std::vector<Property> properties; // in the order they are added

    // The value of a property, or def when the component has none with that id.
    int64_t PropertyValue(int32_t id, int64_t def = -1) const;
};

struct EffectDescription
{
    std::vector<std::string> names;
    int32_t category = 0;
    int numMeters = 0;
    bool hasGuiCreator = false;
    bool hasParametersCreator = false;
    std::vector<ComponentDescription> components;
    // Collection-level values.
    std::string effectIdentifier;
    std::string manufacturerName;
    std::vector<std::string> packageNames;
    int32_t packageVersion = 0;
};

// What the registering host offers.
struct HostDescription
{
    bool providesDescriptor = true;             // false: the host's collection gives no descriptor
    bool reportsStemFormats = true;              // false: no feature information (every format allowed)
    std::vector<StemFormat> supportedStemFormats = { StemFormat::Mono, StemFormat::Stereo };
};

// Registration as the host sees it: creates one processor through
// createPluginFilter with the wrapper type set to AAX, describes the effect from
// it, destroys it, and fills out. Returns kAaxSuccess, or kAaxErrorNullObject
// (out untouched) when the host gives no descriptor.
int32_t GetEffectDescriptions(const HostDescription& host, EffectDescription& out);
} // namespace braax
