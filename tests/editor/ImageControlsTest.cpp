// Knobs, image buttons, the frame picture, the panel picture and the two
// strip facilities, on strips made in the test.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

#include "editor/Br6Editor.h"
#include "editor/OvEditor.h"
#include "editor/OvImageControls.h"
#include "fxlib/OvLog.h"
#include "tests/editor/MeterTestUtil.h"
#include "tests/plugin/PluginTestUtil.h"

using namespace brtest;

namespace
{
// Frame f of the test strips is filled with this colour.
juce::Colour FrameColour(int f)
{
    return juce::Colour::fromRGB((juce::uint8)(10 + f), (juce::uint8)(200 - f), 40);
}

// A vertical strip of `frames` frames of w x h, each one colour.
void WriteStrip(ScopedGuiFolder& gui, const juce::String& name, int frames, int w, int h)
{
    gui.write(name, w, h * frames, [h](int, int y) { return FrameColour(y / h); });
}

// The colour a component paints at its centre.
juce::Colour CentreColour(juce::Component& c)
{
    const juce::Image img = Snapshot(c);
    return img.getPixelAt(img.getWidth() / 2, img.getHeight() / 2);
}

// A strip of n frames without an image: enough for the button's frame table.
OvImageStrip FramesOnly(int n)
{
    OvImageStrip s;
    s.numFrames = s.frameCount = n;
    return s;
}

struct SliderCounter : juce::Slider::Listener
{
    int changes = 0, begins = 0, ends = 0;
    void sliderValueChanged(juce::Slider*) override { ++changes; }
    void sliderDragStarted(juce::Slider*) override { ++begins; }
    void sliderDragEnded(juce::Slider*) override { ++ends; }
};

class ClickRecordingEditor : public OvEditor
{
public:
    explicit ClickRecordingEditor(OvProcessor& p) : OvEditor(p) {}
    void backgroundClicked() override { ++clicks; }
    int clicks = 0;
};

struct SelectorRecorder : OvImageStripSelector::Listener
{
    SelectorRecorder(std::vector<int>& log, int id) : calls(log), tag(id) {}
    void imageStripSelectorChanged(OvImageStripSelector* s) override { calls.push_back(tag * 100 + s->getFrame()); }
    std::vector<int>& calls;
    int tag;
};

// Log lines with their levels, tag included.
class LevelCapture
{
public:
    explicit LevelCapture(int level)
        : savedSink(gOvLogSink.load()), savedLevel(gOvLogLevel.load()), savedDecor(gOvLogDecor.load())
    {
        Lines().clear();
        gOvLogLevel = level;
        gOvLogDecor = kOvLogDecorTag;
        gOvLogSink = &Sink;
    }
    ~LevelCapture()
    {
        gOvLogSink = savedSink;
        gOvLogLevel = savedLevel;
        gOvLogDecor = savedDecor;
    }
    struct Line
    {
        int level;
        std::string text;
    };
    static std::vector<Line>& Lines()
    {
        static std::vector<Line> lines;
        return lines;
    }
    static std::vector<Line> With(const std::string& part)
    {
        std::vector<Line> found;
        for (const auto& l : Lines())
            if (l.text.find(part) != std::string::npos)
                found.push_back(l);
        return found;
    }

private:
    static void Sink(FILE*, int level, const char* line) { Lines().push_back({ level, line }); }
    OvLogSinkFn savedSink;
    int savedLevel, savedDecor;
};

class ImageControlsTest : public ProcessorFixture
{
};
} // namespace

// ---------------------------------------------------------------------------
// Buttons

TEST_F(ImageControlsTest, ButtonStateFramesFollowTheStripSize)
{
    struct Case
    {
        int frames;
        bool reversed;
        int expected[8];
    };
    const Case cases[] = {
        { 2, false, { 0, 0, 1, 0, 1, 1, 1, 1 } },
        { 2, true, { 1, 1, 0, 1, 0, 0, 0, 0 } },
        { 4, false, { 0, 0, 1, 0, 2, 2, 3, 2 } },
        { 4, true, { 3, 3, 2, 3, 1, 1, 0, 1 } },
        { 8, false, { 0, 1, 2, 3, 4, 5, 6, 7 } },
        { 8, true, { 7, 6, 5, 4, 3, 2, 1, 0 } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(juce::String(c.frames) + (c.reversed ? " reversed" : ""));
        OvImageStrip strip = FramesOnly(c.frames);
        OvImageButton b("b");
        b.setStrip(&strip, c.reversed);
        for (int s = 0; s < 8; ++s)
            EXPECT_EQ(b.getStateFrame(s), c.expected[s]) << "state " << s;
    }

    // Any other frame count keeps what the button had: all 0 after
    // construction, or what was set before.
    OvImageStrip three = FramesOnly(3);
    OvImageButton fresh("fresh");
    fresh.setStrip(&three, false);
    EXPECT_EQ(fresh.getStrip(), &three);
    for (int s = 0; s < 8; ++s)
        EXPECT_EQ(fresh.getStateFrame(s), 0);
    fresh.setAllFrames(5);
    fresh.setOnFrames(6);
    fresh.setStrip(&three, true);
    for (int s = 0; s < 8; ++s)
        EXPECT_EQ(fresh.getStateFrame(s), s < 4 ? 5 : 6);
}

TEST_F(ImageControlsTest, ButtonPaintsTheFrameOfItsState)
{
    ScopedGuiFolder gui;
    WriteStrip(gui, "two.png", 2, 6, 4);
    WriteStrip(gui, "four.png", 4, 6, 4);
    OvImageStrip two(GetGuiFile("two.png"), 1, 2);
    OvImageStrip four(GetGuiFile("four.png"), 1, 4);
    ASSERT_EQ(four.getNumFrames(), 4);

    juce::Component parent;
    parent.setBounds(0, 0, 40, 40);
    OvImageButton b("b");
    parent.addAndMakeVisible(b);
    b.setBounds(0, 0, 12, 8); // frames are scaled to the button

    // Two frames, not reversed: rest 0, over 0, pressed 1, on 1, disabled 0.
    b.setStrip(&two, false);
    EXPECT_EQ(CentreColour(b), FrameColour(0));
    EXPECT_EQ(b.getStateFrame(b.getPaintState(true, false)), 0);
    EXPECT_EQ(b.getStateFrame(b.getPaintState(false, true)), 1);
    b.setToggleState(true, juce::dontSendNotification);
    EXPECT_EQ(CentreColour(b), FrameColour(1));
    b.setToggleState(false, juce::dontSendNotification);
    b.setEnabled(false);
    EXPECT_EQ(b.getPaintState(false, true), 3); // disabled wins over pressed
    EXPECT_EQ(CentreColour(b), FrameColour(0));
    b.setEnabled(true);

    // Reversed: 1, 1, 0, 0, 1.
    b.setStrip(&two, true);
    EXPECT_EQ(CentreColour(b), FrameColour(1));
    EXPECT_EQ(b.getStateFrame(b.getPaintState(true, false)), 1);
    EXPECT_EQ(b.getStateFrame(b.getPaintState(false, true)), 0);
    b.setToggleState(true, juce::dontSendNotification);
    EXPECT_EQ(CentreColour(b), FrameColour(0));
    b.setToggleState(false, juce::dontSendNotification);
    b.setEnabled(false);
    EXPECT_EQ(CentreColour(b), FrameColour(1));
    b.setEnabled(true);

    // Four frames as a toggle: off 0, off pressed 1, on 2, on pressed 3, and
    // disabled while on 2, also when only the parent is disabled.
    b.setStrip(&four, false);
    EXPECT_EQ(CentreColour(b), FrameColour(0));
    EXPECT_EQ(b.getStateFrame(b.getPaintState(false, true)), 1);
    b.setToggleState(true, juce::dontSendNotification);
    EXPECT_EQ(CentreColour(b), FrameColour(2));
    EXPECT_EQ(b.getStateFrame(b.getPaintState(false, true)), 3);
    parent.setEnabled(false);
    EXPECT_EQ(b.getPaintState(false, true), 7);
    EXPECT_EQ(CentreColour(b), FrameColour(2));
}

// ---------------------------------------------------------------------------
// Knobs

TEST_F(ImageControlsTest, KnobReturnsToTheParameterDefault)
{
    auto processor = MakeProcessor();
    ASSERT_NE(processor, nullptr);
    const int index = 9; // Late Decay
    OvParameter* param = Param(*processor, index);
    const float def = param->getDefaultValue();
    const float away = def > 0.5f ? 0.1f : 0.9f;

    OvImageKnob knob("", processor.get(), index);
    knob.setRange(0.0, 1.0, 0.0);
    knob.setBounds(0, 0, 44, 36);
    EXPECT_EQ(knob.getSliderStyle(), juce::Slider::RotaryVerticalDrag);
    EXPECT_EQ(knob.getTextBoxPosition(), juce::Slider::NoTextBox);
    EXPECT_FLOAT_EQ((float)knob.getValue(), param->getValue());
    EXPECT_TRUE(knob.isDoubleClickReturnEnabled());
    EXPECT_FLOAT_EQ((float)knob.getDoubleClickReturnValue(), def);

    SliderCounter counter;
    knob.addListener(&counter);

    // A double-click goes back to the default, heard as any drag.
    knob.setValue(away, juce::dontSendNotification);
    knob.mouseDoubleClick(MouseAt(knob, 20.0f, 18.0f, LeftButton(), 2));
    EXPECT_FLOAT_EQ((float)knob.getValue(), def);
    EXPECT_EQ(counter.changes, 1);
    EXPECT_EQ(counter.begins, 1);
    EXPECT_EQ(counter.ends, 1);

    // So does a single click with Alt held.
    knob.setValue(away, juce::dontSendNotification);
    knob.mouseDown(MouseAt(knob, 20.0f, 18.0f, LeftButton(juce::ModifierKeys::altModifier)));
    knob.mouseUp(MouseAt(knob, 20.0f, 18.0f, juce::ModifierKeys(juce::ModifierKeys::altModifier)));
    EXPECT_FLOAT_EQ((float)knob.getValue(), def);
    EXPECT_EQ(counter.changes, 2);

    // The value text of a value is the parameter's, with its unit.
    EXPECT_EQ(knob.getTextFromValue(0.25), param->getDisplayText(0.25f));
    knob.removeListener(&counter);

    // Without a parameter: empty text, no default, the value untouched.
    OvSlider unbound("", processor.get(), -1);
    EXPECT_EQ(unbound.getTextFromValue(0.5), juce::String());
    EXPECT_FALSE(unbound.isDoubleClickReturnEnabled());

    // Rebinding takes the other parameter's default and value.
    processor->setParamNormalised(3, 0.3f);
    unbound.setRange(0.0, 1.0, 0.0);
    unbound.setParamIndex(3);
    EXPECT_EQ(unbound.getParamIndex(), 3);
    EXPECT_FLOAT_EQ((float)unbound.getValue(), processor->getParamNormalised(3));
    EXPECT_FLOAT_EQ((float)unbound.getDoubleClickReturnValue(), Param(*processor, 3)->getDefaultValue());
}

TEST_F(ImageControlsTest, KnobPaintsTheFrameOfItsValueAndNothingWhenDisabled)
{
    ScopedGuiFolder gui;
    WriteStrip(gui, "dial.png", 131, 4, 4);
    OvImageStrip dial(GetGuiFile("dial.png"), 1, 131);
    ASSERT_EQ(dial.getNumFrames(), 131);

    OvLookAndFeel lookAndFeel; // outlives the knob
    juce::Component parent;
    parent.setBounds(0, 0, 20, 20);
    OvImageKnob knob("", nullptr, -1);
    parent.addAndMakeVisible(knob);
    knob.setRange(0.0, 1.0, 0.0);
    knob.setStrip(&dial);
    knob.setLookAndFeel(&lookAndFeel);
    knob.setBounds(0, 0, 8, 8);

    const struct
    {
        double value;
        int frame;
    } cases[] = { { 0.0, 0 }, { 0.5, 65 }, { 0.999, 130 }, { 1.0, 130 } };
    for (const auto& c : cases)
    {
        knob.setValue(c.value, juce::dontSendNotification);
        EXPECT_EQ(CentreColour(knob), FrameColour(c.frame)) << c.value;
    }

    knob.setEnabled(false);
    EXPECT_EQ(CentreColour(knob).getAlpha(), 0);
    knob.setEnabled(true);
    parent.setEnabled(false);
    EXPECT_EQ(CentreColour(knob).getAlpha(), 0);
    parent.setEnabled(true);

    // Without a strip the knob draws nothing.
    knob.setStrip(nullptr);
    EXPECT_EQ(CentreColour(knob).getAlpha(), 0);
    knob.setLookAndFeel(nullptr);
}

// ---------------------------------------------------------------------------
// Frame picture and panel

TEST_F(ImageControlsTest, StripComponentShowsItsFrame)
{
    ScopedGuiFolder gui;
    WriteStrip(gui, "scale.png", 2, 10, 3);
    OvImageStrip strip(GetGuiFile("scale.png"), 1, 2);
    OvImageStripComponent c;
    c.setBounds(0, 0, 20, 6);
    EXPECT_EQ(CentreColour(c).getAlpha(), 0); // no strip yet
    c.strip = &strip;
    EXPECT_EQ(CentreColour(c), FrameColour(0));
    c.frame = 1;
    EXPECT_EQ(CentreColour(c), FrameColour(1));
}

TEST_F(ImageControlsTest, PanelClickGoesToTheEditor)
{
    auto processor = MakeProcessor();
    ASSERT_NE(processor, nullptr);
    ClickRecordingEditor editor(*processor);
    OvBackgroundImageComponent panel(&editor);
    EXPECT_EQ(panel.getImagePlacement().getFlags(), 36);
    panel.setBounds(0, 0, 670, 512);
    panel.mouseDown(MouseAt(panel, 300.0f, 200.0f, LeftButton()));
    EXPECT_EQ(editor.clicks, 1);
}

// ---------------------------------------------------------------------------
// Strip facilities

TEST_F(ImageControlsTest, SelectorPicksTheFrameUnderThePress)
{
    ScopedGuiFolder gui;
    WriteStrip(gui, "sel.png", 4, 5, 5);
    OvImageStrip strip(GetGuiFile("sel.png"), 1, 4);

    std::vector<int> calls;
    SelectorRecorder first(calls, 1), second(calls, 2);
    OvImageStripSelector across(false, &strip, 4);
    across.setBounds(0, 0, 40, 10);
    across.addListener(&first);
    across.addListener(&second);
    across.addListener(&second); // no duplicates
    EXPECT_EQ(CentreColour(across), FrameColour(0));

    // 4 x 25 / 40 = 2; the last added listener hears it first.
    across.mouseDown(MouseAt(across, 25.0f, 5.0f, LeftButton()));
    EXPECT_EQ(across.getFrame(), 2);
    EXPECT_EQ(calls, (std::vector<int>{ 202, 102 }));
    EXPECT_EQ(CentreColour(across), FrameColour(2));

    // Presses at the edge and past it stay on the last frame; the setter
    // clamps the same way.
    calls.clear();
    across.mouseDown(MouseAt(across, 39.0f, 5.0f, LeftButton()));
    EXPECT_EQ(across.getFrame(), 3);
    across.mouseDown(MouseAt(across, 60.0f, 5.0f, LeftButton()));
    EXPECT_EQ(across.getFrame(), 3);
    across.setFrame(-2);
    EXPECT_EQ(across.getFrame(), 0);
    EXPECT_EQ(calls.size(), 6u);

    // A vertical one reads the press along its height.
    OvImageStripSelector down(true, &strip, 4);
    down.setBounds(0, 0, 10, 40);
    down.removeListener(&first);
    down.mouseDown(MouseAt(down, 5.0f, 11.0f, LeftButton()));
    EXPECT_EQ(down.getFrame(), 1);
}

TEST_F(ImageControlsTest, FaderLaysTheNextFrameOverAtTheFraction)
{
    ScopedGuiFolder gui;
    gui.write("fade.png", 4, 8, [](int, int y) { return y < 4 ? juce::Colours::black : juce::Colours::white; });
    OvImageStrip strip(GetGuiFile("fade.png"), 1, 2);

    auto paint = [&strip](int frame, float fraction) {
        juce::Image img(juce::Image::ARGB, 4, 4, true);
        juce::Graphics g(img);
        OvImageStripFader fader{ &strip, frame, fraction };
        fader.paint(g, 0, 0, 4, 4);
        return img.getPixelAt(2, 2);
    };
    EXPECT_EQ(paint(0, 0.0f), juce::Colours::black);
    EXPECT_EQ(paint(0, 1.0f), juce::Colours::white);
    EXPECT_NEAR(paint(0, 0.5f).getRed(), 128, 2);
    // On the last frame there is nothing to fade to.
    EXPECT_EQ(paint(1, 0.5f), juce::Colours::white);
}

// ---------------------------------------------------------------------------
// Missing pictures

TEST_F(ImageControlsTest, MissingDialLogsOnceAndTheKnobsStillWork)
{
    ScopedGuiFolder gui; // holds no image at all
    auto processor = MakeProcessor();
    ASSERT_NE(processor, nullptr);
    const juce::String dialPath = GetGuiFile("Orvant_STANDARDS_dial.png").getFullPathName();
    std::unique_ptr<Br6Editor> editor;
    {
        LevelCapture capture(1); // Critical
        editor = std::make_unique<Br6Editor>(*processor);
        const auto lines = LevelCapture::With("image load failed: " + dialPath.toStdString());
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_EQ(lines[0].level, 1);
        EXPECT_NE(lines[0].text.find("OvComponents"), std::string::npos);
        // Strips log; the fonts, the meter bars and the panel fail silently.
        EXPECT_EQ(LevelCapture::With("Orvant_STANDARD_enablebutton.png").size(), 1u);
        for (const char* silent : { "displayfont", "OUTPUTmeter", "dynmeter", "Orvant_BR_panel" })
            EXPECT_TRUE(LevelCapture::With(silent).empty()) << silent;
    }

    // The knob keeps one empty frame, draws nothing and still sets its
    // parameter.
    OvImageKnob* knob = editor->getKnob(Br6Editor::findKnobIndex(9));
    ASSERT_NE(knob->getStrip(), nullptr);
    EXPECT_EQ(knob->getStrip()->getNumFrames(), 1);
    EXPECT_EQ(knob->getStrip()->getFrameWidth(), 0);
    knob->setBounds(0, 0, 44, 36);
    EXPECT_EQ(Snapshot(*knob).getPixelAt(22, 18).getAlpha(), 0);
    const float target = processor->getParamNormalised(9) > 0.5f ? 0.2f : 0.8f;
    knob->setValue(target, juce::sendNotificationSync);
    EXPECT_FLOAT_EQ(processor->getParamNormalised(9), target);
    editor.reset();

    // Below Critical nothing is logged.
    LevelCapture quiet(0);
    OvImageStrip missing(GetGuiFile("none.png"), 1, 2);
    EXPECT_TRUE(LevelCapture::Lines().empty());
}
