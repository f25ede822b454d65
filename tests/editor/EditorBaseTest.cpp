// The editor base: preset sets, the preferences it applies, the interface
// scale, its log lines and the tooltip window all editors share.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "editor/OvEditor.h"
#include "fxlib/OvLog.h"
#include "fxlib/FxUIParam.h"
#include "tests/editor/PresetTestUtil.h"
#include "tests/plugin/PluginTestUtil.h"

using namespace brtest;

namespace
{
// Records what applyPrefs hands to the product editor's operations.
class PrefsRecordingEditor : public OvEditor
{
public:
    // The overrides below record their argument. Apart from setInterfaceScale they do not call the
    // base class, so these settings have no other effect in the tests.
    explicit PrefsRecordingEditor(OvProcessor& p) : OvEditor(p) {}
    void setKnobDragMode(int mode) override { calls.push_back("drag " + std::to_string(mode)); }
    void setShowValuePopups(bool show) override { calls.push_back(std::string("popups ") + (show ? "on" : "off")); }
    // Also runs the base version, because the test checks the real desktop scale and the editor
    // size afterwards.
    void setInterfaceScale(int percent) override
    {
        calls.push_back("scale " + std::to_string(percent));
        OvEditor::setInterfaceScale(percent);
    }
    void setMeterUpdateMsec(int msec) override { calls.push_back("meter " + std::to_string(msec)); }
    std::vector<std::string> calls;
};

// Registered for exactly as long as it lives, so the parameter must outlive it. The values arrive
// normalised, as a host gets them.
class HostWatch : public juce::AudioProcessorParameter::Listener
{
public:
    explicit HostWatch(juce::AudioProcessorParameter* p) : param(p) { param->addListener(this); }
    ~HostWatch() override { param->removeListener(this); }
    void parameterValueChanged(int, float v) override { values.push_back(v); }
    void parameterGestureChanged(int, bool) override { ++gestures; }
    juce::AudioProcessorParameter* param;
    std::vector<float> values;
    int gestures = 0;
};

// The preference keys these tests write. A key missing from this list would not be removed by
// ClearKeys and could carry over into another test.
const char* const kKeys[] = { "KnobDragMode", "ShowValuePopups", "InterfaceScale", "MeterUpdateMsec", "LogLevel" };

class EditorBaseTest : public ProcessorFixture
{
protected:
    void SetUp() override
    {
        processor = MakeProcessor();
        ASSERT_NE(processor, nullptr);
        savedLevel = gOvLogLevel.load();
        ClearKeys();
    }
    // Undoes the global state a test may have changed: the stored preferences, the log level and
    // the desktop scale. It also runs when SetUp failed, hence the null check. ClearKeys gets the
    // properties file from the processor, so it must come before the reset.
    void TearDown() override
    {
        if (processor != nullptr)
            ClearKeys();
        processor.reset();
        gOvLogLevel = savedLevel;
        juce::Desktop::getInstance().setGlobalScaleFactor(1.0f);
    }
    void ClearKeys()
    {
        // Without a properties file there is nothing to clear, and the call does nothing.
        if (auto* props = processor->GetPropsFile())
            for (const char* k : kKeys)
                props->removeValue(k);
    }

    std::unique_ptr<Br6Processor> processor;
    int savedLevel = 0;
};
} // namespace

TEST_F(EditorBaseTest, PresetSetOutsideTheParametersChangesNothing)
{
    OvEditor editor(*processor);
    const int count = processor->getParameters().size();
    ASSERT_EQ(count, 27);
    EXPECT_EQ(editor.getParameter(-1), nullptr);
    EXPECT_EQ(editor.getParameter(count), nullptr);
    EXPECT_EQ(editor.getParameter(count - 1), processor->getParameters()[count - 1]);

    std::vector<float> before;
    // Destroyed at the end of the test, while the processor, a fixture member, still owns the
    // parameters being unregistered from.
    std::vector<std::unique_ptr<HostWatch>> watches;
    for (int i = 0; i < count; ++i)
    {
        before.push_back(processor->getParamNormalised(i));
        watches.push_back(std::make_unique<HostWatch>(processor->getParameters()[i]));
    }
    // Covers one below the range, the first index past it (27) and a very large one. Exact
    // comparison is right below, since nothing may be written at all.
    editor.setParameterFromPreset(-1, 0.5f);
    editor.setParameterFromPreset(count, 0.5f);
    editor.setParameterFromPreset(1 << 30, 0.5f);
    for (int i = 0; i < count; ++i)
    {
        EXPECT_EQ(processor->getParamNormalised(i), before[(size_t)i]) << i;
        EXPECT_TRUE(watches[(size_t)i]->values.empty()) << i;
    }

    // Inside the range: the plain value lands, the host hears the normalised
    // value once, and no gesture is opened.
    const int index = 9; // Late Decay
    OvParameter* param = Param(*processor, index);
    // Picks a target that certainly differs from the current value: 1.5 if that is above 2,
    // otherwise 3. Setting an equal value would prove nothing.
    const float plain = FxUIParamGetValue(param->getDesc()) > 2.0f ? 1.5f : 3.0f;
    editor.setParameterFromPreset(index, plain);
    EXPECT_NEAR(processor->getParamValue(index), plain, 1e-3f);
    ASSERT_EQ(watches[(size_t)index]->values.size(), 1u);
    EXPECT_EQ(watches[(size_t)index]->values[0], FxUIParamNormalize(param->getDesc(), plain));
    EXPECT_EQ(watches[(size_t)index]->gestures, 0);
}

TEST_F(EditorBaseTest, ApplyPrefsClampsEachKeyAndKeepsItsOrder)
{
    struct Case
    {
        int drag;
        bool popups;
        int scale;
        int meter;
        int logLevel;
        std::vector<std::string> calls;
        int level;
    };
    // Out-of-range values mostly go to the nearest limit: drag mode 7 becomes 3 and -1 becomes 0,
    // meter 5 becomes 20 and 1000 becomes 500, log level 9 becomes 5 and -2 becomes 0. The scale
    // is different: 0 and -20 both give 100. The third row is in range and passes unchanged. It
    // has to stay last, because the check after the loop expects its 125 %.
    const Case cases[] = {
        { 7, true, 0, 5, 9, { "drag 3", "popups on", "scale 100", "meter 20" }, 5 },
        { -1, false, -20, 1000, -2, { "drag 0", "popups off", "scale 100", "meter 500" }, 0 },
        { 1, true, 125, 75, 3, { "drag 1", "popups on", "scale 125", "meter 75" }, 3 },
    };
    PrefsRecordingEditor editor(*processor);
    editor.setDefaultSize();
    juce::PropertiesFile* props = processor->GetPropsFile();
    ASSERT_NE(props, nullptr);
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.drag);
        props->setValue("KnobDragMode", c.drag);
        props->setValue("ShowValuePopups", c.popups);
        props->setValue("InterfaceScale", c.scale);
        props->setValue("MeterUpdateMsec", c.meter);
        props->setValue("LogLevel", c.logLevel);
        editor.calls.clear();
        editor.applyPrefs();
        EXPECT_EQ(editor.calls, c.calls);
        EXPECT_EQ(gOvLogLevel.load(), c.level);
        // Put back after each row, so a level set by one row does not affect logging in the next.
        gOvLogLevel = savedLevel;
    }
    // 125 % scales the desktop; the editor keeps its unscaled size.
    EXPECT_FLOAT_EQ(juce::Desktop::getInstance().getGlobalScaleFactor(), 1.25f);
    EXPECT_EQ(editor.getWidth(), 670);
    EXPECT_EQ(editor.getHeight(), 512);

    // Without the keys: the defaults.
    ClearKeys();
    editor.calls.clear();
    // Starts from a level other than the default, so the 0 expected below can only come from
    // applyPrefs.
    gOvLogLevel = 4;
    editor.applyPrefs();
    EXPECT_EQ(editor.calls, (std::vector<std::string>{ "drag 2", "popups on", "scale 100", "meter 50" }));
    EXPECT_EQ(gOvLogLevel.load(), 0);
    EXPECT_FLOAT_EQ(juce::Desktop::getInstance().getGlobalScaleFactor(), 1.0f);
}

TEST_F(EditorBaseTest, SizeIsZeroUntilTheDefaultIsSet)
{
    OvEditor editor(*processor);
    EXPECT_EQ(editor.getBaseWidth(), 0);
    EXPECT_EQ(editor.getBaseHeight(), 0);
    editor.setDefaultSize();
    EXPECT_EQ(editor.getBaseWidth(), 670);
    EXPECT_EQ(editor.getBaseHeight(), 512);
    editor.setBounds(30, 40, 100, 100);
    // Only the size is restored; the position 30, 40 set just before is kept.
    editor.restoreSize();
    EXPECT_EQ(editor.getBounds(), juce::Rectangle<int>(30, 40, 670, 512));
}

TEST_F(EditorBaseTest, LogsItsLifeAtInfo)
{
    LogCapture capture; // Debug
    {
        OvEditor editor(*processor);
        EXPECT_TRUE(LogCapture::Contains("OvEditor constructor"));
        EXPECT_FALSE(LogCapture::Contains("~OvEditor"));
    }
    EXPECT_TRUE(LogCapture::Contains("~OvEditor"));

    // The captured lines outlast the first editor, so they are cleared before checking that the
    // second one writes nothing.
    LogCapture::Lines().clear();
    gOvLogLevel = 2; // Error: below Info
    {
        OvEditor editor(*processor);
    }
    EXPECT_TRUE(LogCapture::Lines().empty());
}

TEST_F(EditorBaseTest, EditorsShareOneTooltipWindow)
{
    auto second = MakeProcessor();
    ASSERT_NE(second, nullptr);
    // The probe holds a reference itself, so the shared window exists before the first editor and
    // outlives the last. Counts are compared with the number at this point and not with a fixed
    // one: each editor adds one reference and gives it back when destroyed.
    juce::SharedResourcePointer<juce::TooltipWindow> probe;
    const int alone = probe.getReferenceCount();
    auto a = std::make_unique<OvEditor>(*processor);
    auto b = std::make_unique<OvEditor>(*second);
    EXPECT_EQ(&a->getTooltipWindow(), &b->getTooltipWindow());
    EXPECT_EQ(&a->getTooltipWindow(), &probe.get());
    EXPECT_EQ(probe.getReferenceCount(), alone + 2);
    a.reset();
    EXPECT_EQ(probe.getReferenceCount(), alone + 1);
    EXPECT_EQ(&b->getTooltipWindow(), &probe.get());
    b.reset();
    EXPECT_EQ(probe.getReferenceCount(), alone);
}
