/*
 * Checks what GetEffectDescriptions writes into an EffectDescription for a given HostDescription:
 * the effect-wide fields, then a component for mono and one for stereo input when the host
 * supports that format. The host's stem format list drives the result, so the tests vary that
 * list, or withdraw the descriptor, and compare the return code and the components. The last test
 * works through real files instead: it stores a log level in the preferences, runs the
 * registration and reads the log left behind. It therefore writes to the user's application data
 * folder and leaves its files there.
 */
#include <gtest/gtest.h>

#include "formats/aax/AaxRegistration.h"

using namespace braax;

namespace
{
// The array reference accepts only a literal of four characters plus its terminator, so an id of
// another length does not compile.
constexpr uint32_t Code(const char (&s)[5]) { return FourCC(s); }
} // namespace

TEST(AaxRegistration, IdentityConstants)
{
    // Compared with plain numbers, so this check does not lean on FourCC: the ASCII bytes 4F 72 76
    // 74 spell the text in reading order.
    EXPECT_EQ(kManufacturerCode, 0x4F727674u); // 'Orvt'
    EXPECT_EQ(kProductCode, 0x4F425236u);      // 'OBR6'
    EXPECT_EQ(kCategoryReverb, 8);
    EXPECT_EQ(kPackageVersion, 0x61100);
    EXPECT_STREQ(kPluginName, "Brelmar 6");
    EXPECT_STREQ(kManufacturer, "Orvant");
}

TEST(AaxRegistration, DescribesMonoAndStereoInToStereoOut)
{
    EffectDescription d;
    HostDescription host;
    // LCR, Quad and 5.1 are offered as well to show that they add no component.
    host.supportedStemFormats = { StemFormat::Mono, StemFormat::Stereo, StemFormat::LCR, StemFormat::Quad,
                                  StemFormat::S5_1 };
    ASSERT_EQ(GetEffectDescriptions(host, d), kAaxSuccess);

    EXPECT_EQ(d.names, (std::vector<std::string>{ "Brelmar 6", "BR6", "BrlMar6" }));
    EXPECT_EQ(d.category, 8);
    EXPECT_EQ(d.numMeters, 0);
    EXPECT_TRUE(d.hasGuiCreator);
    EXPECT_TRUE(d.hasParametersCreator);
    EXPECT_EQ(d.effectIdentifier, "com.orvant.brelmar6");
    EXPECT_EQ(d.manufacturerName, "Orvant");
    EXPECT_EQ(d.packageNames, (std::vector<std::string>{ "Brelmar 6", "Brelmar 6" }));
    EXPECT_EQ(d.packageVersion, 0x61100);

    // Must stop the test on a mismatch, because the loop below indexes both components.
    ASSERT_EQ(d.components.size(), 2u);
    struct Row
    {
        StemFormat in;
        uint32_t native, audioSuite;
    };
    // Rows follow the expected component order, mono before stereo.
    const Row rows[] = { { StemFormat::Mono, Code("jcbc"), Code("jybc") },
                         { StemFormat::Stereo, Code("jccc"), Code("jycc") } };
    for (size_t i = 0; i < 2; ++i)
    {
        SCOPED_TRACE(StemFormatName(rows[i].in));
        const auto& c = d.components[i];
        EXPECT_EQ(c.input, rows[i].in);
        EXPECT_EQ(c.output, StemFormat::Stereo);
        EXPECT_EQ(c.PropertyValue(kPropManufacturerId), int64_t(Code("Orvt")));
        EXPECT_EQ(c.PropertyValue(kPropProductId), int64_t(Code("OBR6")));
        EXPECT_EQ(c.PropertyValue(kPropCanBypass), 1);
        EXPECT_EQ(c.PropertyValue(kPropInputStemFormat), int64_t(rows[i].in));
        EXPECT_EQ(c.PropertyValue(kPropOutputStemFormat), int64_t(StemFormat::Stereo));
        EXPECT_EQ(c.PropertyValue(kPropPlugInIdNative), int64_t(rows[i].native));
        EXPECT_EQ(c.PropertyValue(kPropPlugInIdAudioSuite), int64_t(rows[i].audioSuite));
        EXPECT_EQ(c.PropertyValue(kPropMultiMonoSupport), 1);
        // Equals the number of properties checked above, so an extra one fails here.
        EXPECT_EQ(c.properties.size(), 8u);
        EXPECT_EQ(c.algorithmLayout.size(), 8u);
    }

    // The two components differ only in the input format and the two plug-in ids.
    auto a = d.components[0].properties, b = d.components[1].properties;
    ASSERT_EQ(a.size(), b.size());
    for (size_t i = 0; i < a.size(); ++i)
    {
        EXPECT_EQ(a[i].id, b[i].id);
        // The comparison works both ways: an id that should differ but matches fails, just like a
        // shared property that differs.
        const bool differs = a[i].id == kPropInputStemFormat || a[i].id == kPropPlugInIdNative ||
                             a[i].id == kPropPlugInIdAudioSuite;
        EXPECT_EQ(a[i].value != b[i].value, differs) << "property " << a[i].id;
    }
}

TEST(AaxRegistration, HostWithStereoOnlyGetsOneComponent)
{
    EffectDescription d;
    HostDescription host;
    host.supportedStemFormats = { StemFormat::Stereo };
    ASSERT_EQ(GetEffectDescriptions(host, d), kAaxSuccess);
    ASSERT_EQ(d.components.size(), 1u);
    EXPECT_EQ(d.components[0].input, StemFormat::Stereo);
    // The stereo id stays the same although the component is now at index 0: it follows the
    // format, not the position.
    EXPECT_EQ(d.components[0].PropertyValue(kPropPlugInIdNative), int64_t(Code("jccc")));
}

TEST(AaxRegistration, HostWithoutMonoOrStereoGetsNoComponent)
{
    EffectDescription d;
    HostDescription host;
    host.supportedStemFormats = { StemFormat::S5_1 };
    ASSERT_EQ(GetEffectDescriptions(host, d), kAaxSuccess);
    EXPECT_TRUE(d.components.empty());
    EXPECT_EQ(d.names.front(), "Brelmar 6");
}

TEST(AaxRegistration, NoDescriptorFailsWithNullObjectError)
{
    EffectDescription d;
    // A marker unlike the real category, 8, so any write to the field shows.
    d.category = 12345;
    HostDescription host;
    host.providesDescriptor = false;
    EXPECT_EQ(GetEffectDescriptions(host, d), -20004);
    EXPECT_EQ(d.category, 12345); // nothing described
    EXPECT_TRUE(d.components.empty());
}

TEST(AaxRegistration, HostScanLeavesPreferencesAndOneProcessorsLogLines)
{
    const auto folder = juce::File::getSpecialLocation(juce::File::userApplicationDataDirectory)
                            .getChildFile("Orvant")
                            .getChildFile("Brelmar 6");
    const auto log = folder.getChildFile("Brelmar 6 log.txt");
    // Lines from an earlier run would upset the destructor count below.
    log.deleteFile();
    // Logging enabled in the preferences, at the Info level.
    {
        juce::PropertiesFile prefs(folder.getChildFile("Brelmar 6 Prefs.xml"), juce::PropertiesFile::Options {});
        prefs.setValue("LogLevel", 3);
        // Has to reach the disk before the registration reads it. An unchanged value needs no
        // write and still returns true, so repeat runs pass.
        ASSERT_TRUE(prefs.saveIfNeeded());
    }

    EffectDescription d;
    ASSERT_EQ(GetEffectDescriptions(HostDescription {}, d), kAaxSuccess);

    EXPECT_TRUE(folder.getChildFile("Brelmar 6 Prefs.xml").existsAsFile());
    const auto text = log.loadFileAsString();
    // The registration processor is created as an AAX one and is destroyed again.
    EXPECT_TRUE(text.contains("AAX")) << text;
    // First and last position agree for a single occurrence, but also when there is none (both
    // -1), which the next check rules out.
    EXPECT_EQ(juce::StringArray::fromLines(text).joinIntoString("\n").indexOf("~OvProcessor"),
              text.lastIndexOf("~OvProcessor"))
        << "one processor only";
    EXPECT_TRUE(text.contains("~OvProcessor")) << text;
}
