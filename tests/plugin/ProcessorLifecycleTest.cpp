/*
 * Creates processors in a temporary home folder and checks what they report, which files they
 * write and how they share state, from construction to destruction. Preferences are read when a
 * processor is created, so tests that need a log level write the preferences file first. Log text
 * is read back only after the processors are gone, because their destructors add lines too. The
 * log, the preset-change broadcaster and the preferences file are shared between instances, so
 * tests that write preferences delete that file at the end.
 */
#include "tests/plugin/PluginTestUtil.h"

#include "fxlib/OvLog.h"
#include "plugin/OvFileLocations.h"
#include "plugin/OvPluginInfo.h"
#include "reverb/BrFx.h"
#include "tests/common/TestHome.h"

#include <limits>

using namespace brtest;

namespace
{
// Adds nothing to the fixture; the derived name only groups these tests under their own suite.
class Lifecycle : public ProcessorFixture
{
};
} // namespace

TEST_F(Lifecycle, NewInstanceReportsFactoryPresetZero)
{
    auto p = MakeProcessor();
    ASSERT_NE(p, nullptr);
    const auto& params = p->getParameters();
    // The bypass is not counted among the 27; it is reached through getBypassParameter() and
    // checked separately below.
    ASSERT_EQ(params.size(), 27);
    const float* row0 = kBr6FactoryPresets[0].values;
    for (int i = 0; i < 27; ++i)
    {
        SCOPED_TRACE(i);
        OvParameter* op = Param(*p, i);
        ASSERT_NE(op, nullptr);
        EXPECT_EQ(op->getParamIndex(), i);
        EXPECT_FLOAT_EQ(op->getPlainValue(), row0[i]);
        // The host-side value is normalised while the preset row holds plain values, so the
        // expectation goes through the parameter's own conversion.
        EXPECT_FLOAT_EQ(op->getValue(), op->convertToNormalised(row0[i]));
        EXPECT_FLOAT_EQ(op->getDefaultValue(), op->convertToNormalised(row0[i]));
    }
    // These three are pinned as literal plain values, so an edit to the preset row itself is
    // noticed; the loop above would simply follow the table.
    EXPECT_FLOAT_EQ(Param(*p, kBr6EnvAttack)->getPlainValue(), 1.0f);
    EXPECT_FLOAT_EQ(Param(*p, kBr6EnvHold)->getPlainValue(), 250.0f);
    EXPECT_FLOAT_EQ(Param(*p, kBr6EnvRelease)->getPlainValue(), 50.0f);

    // The bypass is offered to the host but not listed.
    auto* bypass = p->getBypassParameter();
    ASSERT_NE(bypass, nullptr);
    EXPECT_FALSE(params.contains(bypass));
    EXPECT_EQ(bypass->getName(100), "Bypass");
    EXPECT_EQ(bypass->getValue(), 0.0f);
    EXPECT_EQ(bypass->getDefaultValue(), 0.0f); // hosts see "not bypassed" by default

    EXPECT_EQ(p->getName(), "Brelmar 6");
    EXPECT_EQ(p->getAlternateDisplayNames(), juce::StringArray({ "BR6", "BrlMar6" }));
    EXPECT_EQ(p->getLatencySamples(), 0);
    EXPECT_EQ(p->getTailLengthSeconds(), 0.0);
    EXPECT_FALSE(p->acceptsMidi());
    EXPECT_FALSE(p->producesMidi());
    EXPECT_EQ(p->getNumPrograms(), 1);
    // An index beyond the single program still yields the name, and selecting program 3 below
    // leaves the current one at 0.
    EXPECT_EQ(p->getProgramName(5), "Default");
    p->setCurrentProgram(3);
    EXPECT_EQ(p->getCurrentProgram(), 0);
    EXPECT_TRUE(p->hasEditor());

    // The default effect: 48000 Hz, stereo.
    const OvfxContext* ctx = p->GetOvfx()->GetContext();
    ASSERT_NE(ctx, nullptr);
    EXPECT_EQ(ctx->sampRate, 48000.0f);
    EXPECT_EQ(ctx->numIn, 2);
    EXPECT_EQ(ctx->numSc, 0);
    EXPECT_EQ(ctx->numOut, 2);
}

namespace
{
// Writes keys into the per-user preferences file before a processor opens it.
void WritePrefs(std::initializer_list<std::pair<const char*, juce::var>> keys)
{
    const juce::File file = GetPrefsFile("Brelmar 6");
    file.getParentDirectory().createDirectory();
    juce::PropertiesFile props(file, juce::PropertiesFile::Options());
    for (const auto& k : keys)
        props.setValue(k.first, k.second);
    // A fatal assertion needs a function returning void, and on failure it leaves only this
    // helper, not the calling test. Saving explicitly puts the keys on disk before a processor is
    // made and gives a result to check.
    ASSERT_TRUE(props.saveIfNeeded());
}

juce::File LogFile()
{
    return GetProductUserFolder("Brelmar 6").getChildFile("Brelmar 6 log.txt");
}
} // namespace

TEST_F(Lifecycle, FirstStartCreatesFoldersAndPreferences)
{
    const juce::File folder = GetProductUserFolder("Brelmar 6");
    // Removing the whole product folder makes the processor responsible for creating both the
    // folder and the preferences file.
    folder.deleteRecursively();
    ASSERT_FALSE(folder.exists());
    {
        auto p = MakeProcessor();
        EXPECT_TRUE(GetPrefsFile("Brelmar 6").existsAsFile());
        EXPECT_EQ(p->GetPropsFile()->getFile(), GetPrefsFile("Brelmar 6"));
    }
    EXPECT_EQ(GetPrefsFile("Brelmar 6").getFullPathName(),
              juce::String(brtest::TemporaryHome()) + "/.config/Orvant/Brelmar 6/Brelmar 6 Prefs.xml");
}

TEST_F(Lifecycle, TwoInstancesShareOneLogAndOneBroadcaster)
{
    // This has to come before the first MakeProcessor, since the log is opened during construction
    // at the level found in the preferences.
    WritePrefs({ { "LogLevel", 3 } });
    // The text checks below must see only lines from this test, so an earlier log is removed
    // before anything opens it.
    LogFile().deleteFile();
    auto a = MakeProcessor(juce::AudioProcessor::wrapperType_VST3);
    auto b = MakeProcessor(juce::AudioProcessor::wrapperType_VST3);
    EXPECT_EQ(Br6ProcessorConfig::GetLogUseCount(), 2);
    EXPECT_EQ(Br6ProcessorConfig::GetPresetChangeMgrUseCount(), 2);
    ASSERT_NE(a->GetPresetChangeMgr(), nullptr);
    EXPECT_EQ(a->GetPresetChangeMgr(), b->GetPresetChangeMgr());
    ASSERT_NE(Br6ProcessorConfig::GetSharedLog(), nullptr);
    EXPECT_NE(gOvLogFile, nullptr);

    // Destroying one owner lowers the use count from 2 to 1; the log and the global pointer must
    // survive because the second instance still writes through them.
    a.reset();
    EXPECT_EQ(Br6ProcessorConfig::GetLogUseCount(), 1);
    EXPECT_NE(Br6ProcessorConfig::GetSharedLog(), nullptr);
    EXPECT_NE(gOvLogFile, nullptr);
    ASSERT_TRUE(Prepare(*b, 48000, 256));
    EXPECT_TRUE(AllFinite(Play(*b, Impulse(4800), { 256 })));
    b->getBypassParameter()->setValue(1.0f); // logs through the shared log
    b.reset();
    EXPECT_EQ(Br6ProcessorConfig::GetLogUseCount(), 0);
    EXPECT_EQ(Br6ProcessorConfig::GetPresetChangeMgrUseCount(), 0);
    // With the count at 0 the last owner has closed the log, and the global pointer is cleared
    // with it so that nothing can write through a stale one.
    EXPECT_EQ(Br6ProcessorConfig::GetSharedLog(), nullptr);
    EXPECT_EQ(gOvLogFile, nullptr);

    // Both instances are gone by now, so the lines written during destruction are in the file.
    const juce::String text = LogFile().loadFileAsString();
    EXPECT_TRUE(text.contains("product: Brelmar 6 v6.11 VST3 64-bit x86, platform Linux, host ")) << text;
    EXPECT_TRUE(text.contains("build date: ")) << text;
    EXPECT_TRUE(text.contains("config: Release 64-bit")) << text;
    EXPECT_TRUE(text.contains("OvfxContext: numIn 2 numSc 0 numOut 2 sampRate 48000.000000")) << text;
    EXPECT_TRUE(text.contains("OvBypassParameter::setValue 1.000000")) << text;
    EXPECT_TRUE(text.contains("~OvProcessor")) << text;
    // 4800 samples in blocks of 256 make 18 full blocks (4608 samples) and a last one of 192,
    // hence 19.
    EXPECT_TRUE(text.contains("buffer lengths: count 19")) << text;
    // One log file was opened for both: one banner.
    EXPECT_EQ(text.indexOf("Log started at level"), text.lastIndexOf("Log started at level")) << text;
    // Otherwise the log level would carry over to later tests sharing this home folder.
    GetPrefsFile("Brelmar 6").deleteFile();
}

TEST_F(Lifecycle, LogLinesOfRebuildsAndRefusals)
{
    WritePrefs({ { "LogLevel", 4 } });
    LogFile().deleteFile();
    {
        // The inner scope ends the processor's life before the log is read.
        auto p = MakeProcessor();
        ASSERT_TRUE(Prepare(*p, 44100, 512));
        ASSERT_TRUE(Prepare(*p, 44100, 512)); // no rebuild
        ASSERT_TRUE(Prepare(*p, 48000, 512));
        // 384000 is a well-formed rate outside the supported range, while the zero below is not a
        // usable rate at all; the two are refused at different stages and log different messages.
        p->prepareToPlay(384000, 512);
        p->prepareToPlay(0, 512);
        std::vector<unsigned char> junk(104);
        p->setStateInformation(junk.data(), 104);
        p->setStateInformation(junk.data(), 112);
        Param(*p, kBr6WetMix)->setValue(std::numeric_limits<float>::quiet_NaN());
        juce::AudioProcessor::BusesLayout mono;
        mono.inputBuses.add(juce::AudioChannelSet::mono());
        mono.outputBuses.add(juce::AudioChannelSet::mono());
        EXPECT_FALSE(p->isBusesLayoutSupported(mono));
        EXPECT_TRUE(p->isBusesLayoutSupported(p->getBusesLayout()));
    }
    const juce::String text = LogFile().loadFileAsString();
    auto count = [&](const juce::String& s) {
        int n = 0;
        // Searching again from one past the last match steps through the occurrences until indexOf
        // returns -1.
        for (int i = text.indexOf(s); i >= 0; i = text.indexOf(i + 1, s))
            ++n;
        return n;
    };
    EXPECT_EQ(count("re-creating effect: numIn 2 numSc 0 numOut 2, sampRate 44100.000000"), 1) << text;
    // A count of one also shows that the default effect, already at 48000 Hz stereo, is not logged
    // as a re-creation.
    EXPECT_EQ(count("re-creating effect: numIn 2 numSc 0 numOut 2, sampRate 48000.000000"), 1) << text;
    EXPECT_EQ(count("context not supported after InitContext!"), 1) << text;
    EXPECT_EQ(count("bad play parameters: samplesPerBlock 512, sampRate 0.000000"), 1) << text;
    EXPECT_EQ(count("setRawStateInformation: unexpected state size 104"), 1) << text;
    EXPECT_EQ(count("setRawStateInformation: unexpected state size 112"), 1) << text;
    // Three Prepare calls and the 384000 attempt reach this step, giving 4; the zero rate is
    // turned away before it. The repeated 44100 call counts here although it rebuilds nothing.
    EXPECT_EQ(count("initContextFromLayout: numIn 2 (Stereo) numSc 0 (Disabled) numOut 2 (Stereo)"), 4) << text;
    EXPECT_EQ(count("ignoring non-finite value for parameter 23"), 1) << text;
    // At least one rather than exactly one, because JUCE may also ask about a layout on its own,
    // apart from the direct query above.
    EXPECT_GE(count("Br6Processor isBusesLayoutSupported: numIn 2 (Stereo) numOut 2 (Stereo), returning 1"), 1) << text;
    EXPECT_EQ(count("Br6Processor isBusesLayoutSupported: numIn 1 (Mono) numOut 1 (Mono), returning 0"), 1) << text;
    GetPrefsFile("Brelmar 6").deleteFile();
}

TEST(VersionTexts, WrapperNamesAndVersionLine)
{
    using W = juce::AudioProcessor;
    EXPECT_STREQ(GetWrapperTypeName(W::wrapperType_Undefined), "unknown");
    EXPECT_STREQ(GetWrapperTypeName(W::wrapperType_VST), "VST");
    EXPECT_STREQ(GetWrapperTypeName(W::wrapperType_VST3), "VST3");
    EXPECT_STREQ(GetWrapperTypeName(W::wrapperType_AudioUnit), "AU");
    EXPECT_STREQ(GetWrapperTypeName(W::wrapperType_AudioUnitv3), "unknown");
    EXPECT_STREQ(GetWrapperTypeName(W::wrapperType_AAX), "AAX");
    EXPECT_STREQ(GetWrapperTypeName(W::wrapperType_Standalone), "Standalone");
    EXPECT_STREQ(GetWrapperTypeName(W::wrapperType_Unity), "unknown");
    EXPECT_STREQ(GetWrapperTypeName(W::wrapperType_LV2), "unknown");
    EXPECT_STREQ(GetPlatformName(), "Linux");
    // Each question mark matches exactly one character, so a one-digit day has to be padded to two
    // places.
    EXPECT_TRUE(GetBuildDate().matchesWildcard("??? ?? ???? ??:??:??", false)) << GetBuildDate();
}

TEST_F(Lifecycle, VersionLineNamesTheWrapper)
{
    EXPECT_EQ(GetProductVersionString(*MakeProcessor(juce::AudioProcessor::wrapperType_VST3)),
              "Brelmar 6 v6.11 VST3 64-bit x86");
    EXPECT_EQ(GetProductVersionString(*MakeProcessor(juce::AudioProcessor::wrapperType_AAX)),
              "Brelmar 6 v6.11 AAX 64-bit x86");
    // The AAX registration only tells JUCE's client which format loaded it.
    const auto previous = juce::PluginHostType::jucePlugInClientCurrentWrapperType;
    // The type is held in a static of JUCE's client code, so it must be set before the processor
    // is created.
    juce::PluginHostType::jucePlugInClientCurrentWrapperType = juce::AudioProcessor::wrapperType_AAX;
    std::unique_ptr<juce::AudioProcessor> p(createPluginFilter());
    // Restored at once so other tests don't inherit it. The check that follows still expects AAX,
    // which shows the processor keeps the type it was created with.
    juce::PluginHostType::jucePlugInClientCurrentWrapperType = previous;
    EXPECT_EQ(GetProductVersionString(*p), "Brelmar 6 v6.11 AAX 64-bit x86");
}

TEST_F(Lifecycle, FileLocations)
{
    const juce::String home(brtest::TemporaryHome());
    EXPECT_EQ(GetUserPresetsFile("Brelmar 6").getFullPathName(),
              home + "/.config/Orvant/Brelmar 6/Brelmar 6 Presets.txt");
    EXPECT_EQ(GetUserAppDataFolder("Orvant").getFullPathName(), home + "/.config/Orvant");
    EXPECT_EQ(GetUserAppDataFile("a.txt", "Orvant").getFullPathName(), home + "/.config/Orvant/a.txt");
    EXPECT_EQ(GetCommonAppDataFolder("Orvant").getFullPathName(), "/opt/Orvant");
    EXPECT_EQ(GetGuiFile("knob.png").getFullPathName(), "/opt/Orvant/Brelmar 6/gui/knob.png");

    auto p = MakeProcessor();
    EXPECT_EQ(p->GetConfig()->GetManualFile().getFullPathName(), "/opt/Orvant/Brelmar 6/Pomaret 6 Manual.pdf");

    const juce::File staged = juce::File(home).getChildFile("staged-common");
    // The processor already exists here, so the manual path checked below must be worked out on
    // each call rather than stored at construction.
    SetCommonAppDataOverride(staged);
    EXPECT_EQ(GetGuiFile("knob.png"), staged.getChildFile("Orvant/Brelmar 6/gui/knob.png"));
    EXPECT_EQ(p->GetConfig()->GetManualFile(), staged.getChildFile("Orvant/Brelmar 6/Pomaret 6 Manual.pdf"));
    // An empty File removes the override and brings back the default folder; leaving it set would
    // redirect later tests.
    SetCommonAppDataOverride(juce::File());
    EXPECT_EQ(GetCommonAppDataFolder("Orvant").getFullPathName(), "/opt/Orvant");
}

// The inter-process lock is named by a plain file name, the same for every
// opener of the same preferences file, so JUCE never locks the file itself.
TEST_F(Lifecycle, PreferencesLockIsAPlainName)
{
    const juce::String name = GetPrefsLockName(GetPrefsFile("Brelmar 6"));
    EXPECT_FALSE(name.containsChar('/'));
    EXPECT_FALSE(name.containsChar(' '));
    EXPECT_EQ(name, GetPrefsLockName(GetPrefsFile("Brelmar 6")));
    // Same file name, different folder: the lock name has to depend on the full path, or unrelated
    // preferences files would block each other.
    EXPECT_NE(name, GetPrefsLockName(juce::File("/tmp/other/Brelmar 6 Prefs.xml")));
    auto a = MakeProcessor();
    auto b = MakeProcessor();
    ASSERT_NE(a->GetPropsLock(), nullptr);
    // A value saved by one opener under the lock is read by the other.
    a->GetPropsFile()->setValue("KnobDragMode", 1);
    EXPECT_TRUE(a->GetPropsFile()->saveIfNeeded());
    // The second instance loaded its copy before the value was saved, so it has to reload to see
    // the change.
    EXPECT_TRUE(b->GetPropsFile()->reload());
    EXPECT_EQ(b->GetKnobDragMode(), 1);
    EXPECT_TRUE(GetPrefsFile("Brelmar 6").loadFileAsString().contains("KnobDragMode"));
    GetPrefsFile("Brelmar 6").deleteFile();
}
