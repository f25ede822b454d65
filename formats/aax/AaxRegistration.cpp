/*
 * Builds, as plain records, the description of the effect for a given host. GetEffectDescriptions
 * creates one processor and runs through the pairs of input and output stem formats; a pair that
 * passes both the host's list and the processor's layout check becomes a component with its own
 * property table. The stem format is the common key: the offer order, the channel sets and the
 * display names all depend on it. The result is collected in a local record and handed over only
 * at the end.
 */
#include "formats/aax/AaxRegistration.h"

#include <algorithm>
#include <memory>

// Declared outside the namespace, since inside it the name would mean a different function.
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter();

namespace braax
{
const std::vector<StemFormat>& StemFormatsInOfferOrder()
{
    // This order decides the order of the components. None is left out because it stands for a
    // direction without buses and is never offered beside real formats.
    static const std::vector<StemFormat> formats = {
        StemFormat::Mono,      StemFormat::Stereo,    StemFormat::LCR,      StemFormat::LCRS,
        StemFormat::Quad,      StemFormat::S5_0,      StemFormat::S5_1,     StemFormat::S6_0,
        StemFormat::S6_1,      StemFormat::S7_0_SDDS, StemFormat::S7_1_SDDS, StemFormat::S7_0_DTS,
        StemFormat::S7_1_DTS,  StemFormat::S7_0_2,    StemFormat::S7_1_2,   StemFormat::Ambi1,
        StemFormat::Ambi2,     StemFormat::Ambi3,
    };
    return formats;
}

juce::AudioChannelSet ChannelSetForStemFormat(StemFormat format)
{
    using S = juce::AudioChannelSet;
    // JUCE's plain 7.0 and 7.1 sets are the DTS layouts; the SDDS ones have sets of their own.
    // None ends in the disabled set, which has no channels.
    switch (format)
    {
        case StemFormat::Mono: return S::mono();
        case StemFormat::Stereo: return S::stereo();
        case StemFormat::LCR: return S::createLCR();
        case StemFormat::LCRS: return S::createLCRS();
        case StemFormat::Quad: return S::quadraphonic();
        case StemFormat::S5_0: return S::create5point0();
        case StemFormat::S5_1: return S::create5point1();
        case StemFormat::S6_0: return S::create6point0();
        case StemFormat::S6_1: return S::create6point1();
        case StemFormat::S7_0_SDDS: return S::create7point0SDDS();
        case StemFormat::S7_1_SDDS: return S::create7point1SDDS();
        case StemFormat::S7_0_DTS: return S::create7point0();
        case StemFormat::S7_1_DTS: return S::create7point1();
        case StemFormat::S7_0_2: return S::create7point0point2();
        case StemFormat::S7_1_2: return S::create7point1point2();
        case StemFormat::Ambi1: return S::ambisonic(1);
        case StemFormat::Ambi2: return S::ambisonic(2);
        case StemFormat::Ambi3: return S::ambisonic(3);
        case StemFormat::None: break;
    }
    return S::disabled();
}

const char* StemFormatName(StemFormat format)
{
    // Indexed by the enum's value, so a format added to StemFormat needs its name at the same
    // place here: S5_1 has value 6 and finds "5.1".
    static const char* const names[] = { "Mono",     "Stereo",   "LCR",      "LCRS",  "Quad",  "5.0",   "5.1",
                                         "6.0",      "6.1",      "7.0 SDDS", "7.1 SDDS", "7.0 DTS", "7.1 DTS",
                                         "7.0.2",    "7.1.2",    "Ambi 1",   "Ambi 2", "Ambi 3", "None" };
    return names[static_cast<int>(format)];
}

int64_t ComponentDescription::PropertyValue(int32_t id, int64_t def) const
{
    for (const auto& p : properties)
        if (p.id == id)
            return p.value;
    return def;
}

namespace
{
bool HostSupports(const HostDescription& host, StemFormat format)
{
    // A host cannot list None, so a missing direction must pass without a search.
    if (format == StemFormat::None || !host.reportsStemFormats)
        return true;
    return std::find(host.supportedStemFormats.begin(), host.supportedStemFormats.end(), format) !=
           host.supportedStemFormats.end();
}

// The processor accepts main buses in and out when each bus takes the layout
// and the whole layout passes the processor's own check.
bool ProcessorAccepts(juce::AudioProcessor& p, const juce::AudioChannelSet& in, const juce::AudioChannelSet& out)
{
    // Starts from the processor's current layout and replaces only the main buses, so further
    // buses keep theirs during the check.
    auto layout = p.getBusesLayout();
    if (layout.inputBuses.size() > 0)
        layout.inputBuses.getReference(0) = in;
    if (layout.outputBuses.size() > 0)
        layout.outputBuses.getReference(0) = out;
    return p.checkBusesLayoutSupported(layout);
}

// JUCE's algorithm context, field by field, as each component declares it.
std::vector<AlgorithmField> JuceAlgorithmLayout()
{
    return {
        { "audio input", 0 },          { "audio output", 0 },           { "buffer length", 0 },
        { "bypass", 4 },               { "plug-in instance", 8 },       { "prepared flag", 4 },
        { "meter tap placeholder", 8 }, { "side-chain buffer placeholder", 8 },
    };
}

ComponentDescription DescribeComponent(juce::AudioProcessor& p, StemFormat in, StemFormat out)
{
    const auto inSet = ChannelSetForStemFormat(in);
    const auto outSet = ChannelSetForStemFormat(out);

    ComponentDescription c;
    c.input = in;
    c.output = out;
    c.algorithmLayout = JuceAlgorithmLayout();
    // The plug-in ids are computed from the channel sets, once for native and once for AudioSuite
    // use. They pass through uint32_t so that an id with its top bit set is widened to a positive
    // 64-bit value and not sign-extended.
    c.properties = {
        { kPropManufacturerId, kManufacturerCode },
        { kPropProductId, kProductCode },
        { kPropCanBypass, 1 },
        { kPropInputStemFormat, static_cast<int64_t>(in) },
        { kPropOutputStemFormat, static_cast<int64_t>(out) },
        { kPropPlugInIdNative, static_cast<uint32_t>(p.getAAXPluginIDForMainBusConfig(inSet, outSet, false)) },
        { kPropPlugInIdAudioSuite, static_cast<uint32_t>(p.getAAXPluginIDForMainBusConfig(inSet, outSet, true)) },
        { kPropMultiMonoSupport, 1 },
    };
    return c;
}
} // namespace

int32_t GetEffectDescriptions(const HostDescription& host, EffectDescription& out)
{
    juce::ScopedJuceInitialiser_GUI gui; // JUCE's GUI support for the duration of the call

    if (!host.providesDescriptor)
        return kAaxErrorNullObject;

    EffectDescription d;

    // The wrapper type is global state: it is AAX only while the processor is constructed and is
    // put back even when creation gives null.
    const auto previousWrapper = juce::PluginHostType::jucePlugInClientCurrentWrapperType;
    juce::PluginHostType::jucePlugInClientCurrentWrapperType = juce::AudioProcessor::wrapperType_AAX;
    std::unique_ptr<juce::AudioProcessor> plugin(createPluginFilter());
    juce::PluginHostType::jucePlugInClientCurrentWrapperType = previousWrapper;
    if (plugin == nullptr)
        return kAaxErrorNullObject;

    auto names = plugin->getAlternateDisplayNames();
    // The plug-in's own name goes first; removeDuplicates keeps the first occurrence and compares
    // case, so an alternate with the same spelling drops out.
    names.insert(0, kPluginName);
    names.removeDuplicates(false);
    for (const auto& n : names)
        d.names.push_back(n.toStdString());

    d.category = kCategoryReverb;
    // JUCE's category values for meters start at inputMeter, so one comparison finds them all.
    for (auto* param : plugin->getParameters())
        if (param->isMetaParameter() == false && param->getCategory() >= juce::AudioProcessorParameter::inputMeter)
            ++d.numMeters;
    d.hasGuiCreator = true;
    d.hasParametersCreator = true;

    const bool hasInputs = plugin->getBusCount(true) > 0;
    const bool hasOutputs = plugin->getBusCount(false) > 0;
    const std::vector<StemFormat> none = { StemFormat::None };
    // A direction without buses still needs one pass of its loop, with None; an empty list would
    // give no components at all.
    const auto& ins = hasInputs ? StemFormatsInOfferOrder() : none;
    const auto& outs = hasOutputs ? StemFormatsInOfferOrder() : none;
    // The input format varies slowest: a host with mono and stereo can get mono to mono, mono to
    // stereo, stereo to mono and stereo to stereo, in this order. The host's list is asked first,
    // which spares the processor check for formats it lacks.
    for (auto in : ins)
        for (auto outFormat : outs)
            if (HostSupports(host, in) && HostSupports(host, outFormat) &&
                ProcessorAccepts(*plugin, ChannelSetForStemFormat(in), ChannelSetForStemFormat(outFormat)))
                d.components.push_back(DescribeComponent(*plugin, in, outFormat));

    plugin.reset(); // the registration processor is discarded

    d.effectIdentifier = kEffectIdentifier;
    d.manufacturerName = kManufacturer;
    d.packageNames = { kPluginDesc, kPluginName };
    d.packageVersion = kPackageVersion;
    // The only write to out, so the error returns above leave the caller's record as it was.
    out = std::move(d);
    return kAaxSuccess;
}
} // namespace braax
