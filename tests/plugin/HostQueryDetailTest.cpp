// Details of the processor's answers that hosts and users see but the other
// suites do not pin down: the framework's own bus-layout rule and when it
// logs, the controller's life lines when nothing was ever played, the
// release and reset lines, and the layout of the preferences dialog's content.

#include "tests/plugin/PluginTestUtil.h"

#include "fxlib/OvLog.h"
#include "plugin/OvPrefsDialog.h"

using namespace brtest;

namespace
{
juce::StringArray gLines;

void CaptureSink(FILE*, int level, const char* line)
{
    gLines.add(juce::String(level) + " " + juce::String::fromUTF8(line).trimEnd());
}

// Captures every log line (with its level and tag) while it lives.
class LogCapture
{
public:
    LogCapture()
        : savedLevel(gOvLogLevel.load()), savedDecor(gOvLogDecor.load()), savedSink(gOvLogSink.load())
    {
        gLines.clear();
        gOvLogLevel = 5;
        gOvLogDecor = kOvLogDecorTag;
        gOvLogSink = &CaptureSink;
    }
    ~LogCapture()
    {
        gOvLogSink = savedSink;
        gOvLogDecor = savedDecor;
        gOvLogLevel = savedLevel;
    }
    int Count(const juce::String& line) const
    {
        int n = 0;
        for (const auto& l : gLines)
            if (l == line)
                ++n;
        return n;
    }
    int IndexOf(const juce::String& line) const { return gLines.indexOf(line); }

private:
    int savedLevel, savedDecor;
    OvLogSinkFn savedSink;
};

class HostQueryDetail : public ProcessorFixture
{
};

juce::AudioProcessor::BusesLayout Layout(const juce::AudioChannelSet& in, const juce::AudioChannelSet& out)
{
    juce::AudioProcessor::BusesLayout l;
    l.inputBuses.add(in);
    l.outputBuses.add(out);
    return l;
}
} // namespace

// The framework rule (the product replaces it): the output mono or stereo and
// the input the same; only an accepted layout is logged, with the
// framework's tag.
TEST_F(HostQueryDetail, FrameworkLayoutRuleLogsOnlyAcceptedLayouts)
{
    auto p = MakeProcessor();
    LogCapture log;
    using S = juce::AudioChannelSet;
    struct Row
    {
        S in, out;
        bool ok;
    };
    const Row rows[] = {
        { S::mono(), S::mono(), true },           { S::stereo(), S::stereo(), true },
        { S::mono(), S::stereo(), false },        { S::stereo(), S::mono(), false },
        { S::create5point1(), S::create5point1(), false },
    };
    for (const auto& r : rows)
        EXPECT_EQ(p->OvProcessor::isBusesLayoutSupported(Layout(r.in, r.out)), r.ok)
            << r.in.getDescription() << " -> " << r.out.getDescription();
    EXPECT_EQ(gLines, juce::StringArray({
                          "3 OvProcessor isBusesLayoutSupported: numIn 1 (Mono) numOut 1 (Mono), returning 1",
                          "3 OvProcessor isBusesLayoutSupported: numIn 2 (Stereo) numOut 2 (Stereo), returning 1",
                      }));

    // The product's rule answers every query in the log, accepted or not.
    gLines.clear();
    EXPECT_TRUE(p->isBusesLayoutSupported(Layout(S::mono(), S::stereo())));
    EXPECT_FALSE(p->isBusesLayoutSupported(Layout(S::stereo(), S::mono())));
    EXPECT_EQ(gLines, juce::StringArray({
                          "3 Br6Processor isBusesLayoutSupported: numIn 1 (Mono) numOut 2 (Stereo), returning 1",
                          "3 Br6Processor isBusesLayoutSupported: numIn 2 (Stereo) numOut 1 (Mono), returning 0",
                      }));
}

// A controller that never played a block reports zeros, and its lines come in
// the order of its life: construction, effect deletion, then the statistics.
TEST_F(HostQueryDetail, ControllerLifeLinesWithoutAnyBlock)
{
    LogCapture log;
    {
        OvBRC ctl;
        ASSERT_TRUE(ctl.CreateEffect(ctl.NewContext()));
        ctl.Reset();
        ctl.DeleteEffect();
        ctl.Reset(); // without an effect: only the line
    }
    EXPECT_EQ(log.Count("3 OvfxC OvfxC constructor"), 1);
    EXPECT_EQ(log.Count("3 OvfxC Reset()"), 2);
    EXPECT_EQ(log.Count("3 OvfxC DeleteEffect()"), 1); // none again in the destructor
    EXPECT_EQ(log.Count("3 OvfxC ~OvfxC()"), 1);
    EXPECT_EQ(log.Count("3 OvfxC buffer lengths: count 0 min 0 max 0 avg 0"), 1);
    EXPECT_EQ(log.Count("3 OvfxC buffer times: count 0 min 0 max 0 avg 0 ms numOver 0"), 1);
    EXPECT_LT(log.IndexOf("3 OvfxC ~OvfxC()"), log.IndexOf("3 OvfxC buffer lengths: count 0 min 0 max 0 avg 0"));

    // The processor releases resources at Debug level, then resets the effect.
    auto p = MakeProcessor();
    gOvLogLevel = 5; // the processor's log took the stored level (none)
    gOvLogSink = &CaptureSink;
    gLines.clear();
    p->releaseResources();
    EXPECT_EQ(gLines, juce::StringArray({ "4 OvProcessor releaseResources", "3 OvfxC Reset()" }));
    ASSERT_NE(p->GetOvfx()->GetEffect(), nullptr); // kept
}

// The dialog's content: the caller's panel on top, Cancel on the left and OK
// on the right 12 pixels below it, the whole 400 wide and 48 taller than the
// panel, on the dialog-contents colour.
TEST_F(HostQueryDetail, PreferencesContentLayout)
{
    juce::PropertyPanel panel;
    juce::Value a(2), b(50);
    panel.addProperties({ new juce::ChoicePropertyComponent(a, "Knob drag mode:", { "Circular", "Horizontal" }, { 0, 1 }),
                          new juce::ChoicePropertyComponent(b, "Meter update time:", { "50 msec" }, { 50 }) },
                        0);
    const int h = panel.getTotalContentHeight();
    ASSERT_GT(h, 0);
    {
        OvPrefsComponent content(&panel);
        EXPECT_EQ(content.getWidth(), 400);
        EXPECT_EQ(content.getHeight(), h + 48);
        EXPECT_EQ(panel.getParentComponent(), &content);
        EXPECT_TRUE(panel.isVisible());
        EXPECT_EQ(panel.getBounds(), juce::Rectangle<int>(0, 1, 400, h));
        juce::TextButton* ok = nullptr;
        juce::TextButton* cancel = nullptr;
        for (auto* child : content.getChildren())
        {
            if (child->getName() == "okButton")
                ok = dynamic_cast<juce::TextButton*>(child);
            if (child->getName() == "cancelButton")
                cancel = dynamic_cast<juce::TextButton*>(child);
        }
        ASSERT_NE(ok, nullptr);
        ASSERT_NE(cancel, nullptr);
        EXPECT_EQ(ok->getButtonText(), "OK");
        EXPECT_EQ(cancel->getButtonText(), "Cancel");
        EXPECT_EQ(ok->getBounds(), juce::Rectangle<int>(296, h + 12, 80, 24));
        EXPECT_EQ(cancel->getBounds(), juce::Rectangle<int>(24, h + 12, 80, 24));

        juce::Image image(juce::Image::ARGB, 400, h + 48, true);
        {
            juce::Graphics g(image);
            content.paint(g);
        }
        EXPECT_EQ(image.getPixelAt(200, h + 40).getARGB(), 0xff323e44u);
    }
    // The content leaves the caller's panel alive and detached.
    EXPECT_EQ(panel.getParentComponent(), nullptr);
}
