// The product editor: what opening it shows and reports, its layout, the
// preset lock, drag modes, focus, and how its timer keeps knobs, displays and
// meters in step with the processor.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <typeinfo>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "editor/Br6Editor.h"
#include "fxlib/OvLog.h"
#include "fxlib/TextPreset.h"
#include "plugin/OvFileLocations.h"
#include "tests/common/MessageLoop.h"
#include "tests/common/TestDisplay.h"
#include "tests/editor/MeterTestUtil.h"
#include "tests/editor/PresetTestUtil.h"
#include "tests/plugin/PluginTestUtil.h"

using namespace brtest;

namespace
{
// Counts the repaints the editor asks for, per component.
class CountingEditor : public Br6Editor
{
public:
    explicit CountingEditor(Br6Processor& p) : Br6Editor(p) {}

    // Keyed by address; only requests that pass through repaintControl are counted.
    std::map<const juce::Component*, int> repaints;
    // Looks up with find, so asking about a component that was not repainted gives 0 without
    // adding an entry.
    int count(const juce::Component* c) const
    {
        auto it = repaints.find(c);
        return it == repaints.end() ? 0 : it->second;
    }

protected:
    // Counts first, then forwards, so the base editor still does its own repaint and the tests see
    // normal behaviour.
    void repaintControl(juce::Component& c) override
    {
        ++repaints[&c];
        Br6Editor::repaintControl(c);
    }
};

// Records what reaches the edit interface.
class RecordingIFace : public ParamEditIFace
{
public:
    // One SetParam call as it arrived: the value is in the parameter's own units, not normalised.
    struct Set
    {
        int index;
        float plain;
        bool quiet;
    };
    std::vector<Set> sets;
    int begins = 0, ends = 0;
    void BeginEdit() override { ++begins; }
    void SetParam(int index, float plainValue, bool quiet) override { sets.push_back({ index, plainValue, quiet }); }
    void EndEdit() override { ++ends; }
    // An edit counts as open while more begins than ends have arrived, so nested edits stay open
    // until the last end.
    bool IsEditing() override { return begins > ends; }
};

// Gestures and host notifications of one parameter.
class ParamWatch : public juce::AudioProcessorParameter::Listener
{
public:
    // Registers itself with the parameter and unregisters in the destructor, so the parameter must
    // outlive the watch. The tests keep it as a local, which is gone before TearDown destroys the
    // processor.
    explicit ParamWatch(juce::AudioProcessorParameter* p) : param(p) { param->addListener(this); }
    ~ParamWatch() override { param->removeListener(this); }
    // The values kept here are normalised, 0 to 1, as JUCE hands them to listeners.
    void parameterValueChanged(int, float v) override { values.push_back(v); }
    void parameterGestureChanged(int, bool starting) override { (starting ? begins : ends)++; }
    juce::AudioProcessorParameter* param;
    std::vector<float> values;
    int begins = 0, ends = 0;
};

// Preferences removed before and after each test, so that a value stored by one test cannot change
// how the next test's editor opens.
const char* const kPrefKeys[] = { "LockMix", "KnobDragMode", "InterfaceScale", "MeterUpdateMsec" };

// Holds one processor and at most one editor on it. Tests change parameters through HostSet, which
// does not inform the editor, and then call timerCallback by hand, so that a refresh happens at a
// known point and not when a real timer fires.
class Br6EditorTest : public ProcessorFixture
{
protected:
    // The user preset file is deleted before the processor is made, so that presets saved by an
    // earlier test are not there to be found. The assertion leaves SetUp before ClearPrefs would
    // use a null processor.
    void SetUp() override
    {
        GetUserPresetsFile("Brelmar 6").deleteFile();
        processor = MakeProcessor();
        ASSERT_NE(processor, nullptr);
        ClearPrefs();
    }
    // The order matters: the editor refers to the processor and goes first, the preferences are
    // reached through the processor and are cleared while it still exists, and the processor goes
    // last. The null check covers a SetUp that failed. The modifier keys are a JUCE global, so a
    // Shift set by one test would otherwise carry over to the next.
    void TearDown() override
    {
        editor.reset();
        if (processor != nullptr)
            ClearPrefs();
        processor.reset();
        GetUserPresetsFile("Brelmar 6").deleteFile();
        juce::ModifierKeys::currentModifiers = juce::ModifierKeys();
    }
    void ClearPrefs()
    {
        if (auto* props = processor->GetPropsFile())
            for (const char* k : kPrefKeys)
                props->removeValue(k);
    }
    // Close an earlier editor with editor.reset() before calling this again: the assignment builds
    // the new editor before it destroys the old one, so two would exist on the same processor for
    // a moment. The returned reference is valid until the editor is reset.
    CountingEditor& Open()
    {
        editor = std::make_unique<CountingEditor>(*processor);
        editor->repaints.clear();
        return *editor;
    }
    OvParameter* P(int i) { return Param(*processor, i); }
    // A host change: the value lands in the parameter, the editor is not told.
    void HostSet(int i, float normalised) { P(i)->setValueNotifyingHost(normalised); }
    // Expected texts come from the parameter's own formatting, so the tests check that a control
    // shows the right value without fixing the wording.
    juce::String Text(int i, float normalised) { return P(i)->getDisplayText(normalised); }

    std::unique_ptr<Br6Processor> processor;
    // Declared after the processor, so that it is also destroyed before it when the fixture goes.
    std::unique_ptr<CountingEditor> editor;
};

// Counts lines, not occurrences, and matches any part of a line, so the text searched for must be
// specific enough to tell parameters apart.
int CountLinesWith(const std::string& text)
{
    int n = 0;
    for (const auto& l : LogCapture::Lines())
        if (l.find(text) != std::string::npos)
            ++n;
    return n;
}

juce::Rectangle<int> R(int x, int y, int w, int h)
{
    return { x, y, w, h };
}
} // namespace

// ---------------------------------------------------------------------------
// Opening

TEST_F(Br6EditorTest, OpeningShowsEveryParameterAndReportsItQuietly)
{
    // Values a host set before the window opened.
    HostSet(9, 0.8f);
    HostSet(23, 0.25f);
    // Parameter 1 has the plain values 0 to 12, so step n is n/12 normalised and this is step 5.
    HostSet(1, 5.0f / 12.0f);
    HostSet(16, 1.0f);
    // Taken before the window opens, so that the comparisons below show any value that opening
    // changed.
    std::vector<float> before;
    for (int i = 0; i < processor->getNumParams(); ++i)
        before.push_back(processor->getParamNormalised(i));

    // The capture has to exist before Open, because the lines are written while the editor is
    // being opened. Level 3 lets the Info lines through; at level 2 they are not logged, as the
    // next test checks.
    LogCapture log;
    gOvLogLevel = 3;
    Br6Editor& e = Open();

    // One Info line per parameter, with its plain value.
    EXPECT_EQ(CountLinesWith("parameterChanged: "), processor->getNumParams());
    for (int i = 0; i < processor->getNumParams(); ++i)
    {
        // The index follows the colon directly and is followed by a space, so the text for
        // parameter 1 does not match the line of parameter 11. With the total checked above, one
        // match each means that no parameter is missing or reported twice.
        char expected[96];
        std::snprintf(expected, sizeof expected, "parameterChanged: %d paramVal %f", i,
                      (double)processor->getParamValue(i));
        EXPECT_EQ(CountLinesWith(expected), 1) << expected;
    }

    // The user-preset manager's active record follows what the window shows,
    // and nothing is pushed back into the parameters.
    const TextPreset* active = e.getPresetMgr().GetActiveRecord();
    // Stops the test here, because the record is dereferenced in the loop below.
    ASSERT_NE(active, nullptr);
    for (int i = 0; i < processor->getNumParams(); ++i)
    {
        // Compared exactly: opening must not write a value back, not even one that differs only by
        // rounding. The cached values are normalised too, while the preset record holds plain
        // values and is compared with getParamValue.
        EXPECT_EQ(processor->getParamNormalised(i), before[(size_t)i]) << i;
        EXPECT_FLOAT_EQ(active->values[i], processor->getParamValue(i)) << i;
        EXPECT_EQ(e.getCachedValue(i), before[(size_t)i]) << i;
    }
    EXPECT_EQ(processor->GetParamEditIFace(), &e.getPresetMgr());

    // Every control shows its parameter.
    for (int row = 0; row < kBr6NumKnobs; ++row)
    {
        // Knobs are addressed by their row in the layout table, parameters by their index; the
        // table translates one into the other.
        const int param = Br6KnobLayout[row].param;
        EXPECT_EQ(e.getKnob(row)->getParamIndex(), param);
        // The knob's range ends at 1, so its value can be compared with the normalised parameter
        // directly.
        EXPECT_FLOAT_EQ((float)e.getKnob(row)->getValue(), before[(size_t)param]) << row;
        EXPECT_EQ(e.getKnobText(row)->getText(), Text(param, before[(size_t)param])) << row;
        // The slider has no text box of its own, because the value is shown by the separate knob
        // text component.
        EXPECT_EQ(e.getKnob(row)->getTextBoxPosition(), juce::Slider::NoTextBox);
        EXPECT_EQ(e.getKnob(row)->getMaximum(), 1.0);
        EXPECT_EQ(&e.getKnob(row)->getLookAndFeel(), &e.getKnobLookAndFeel());
    }
    EXPECT_EQ(e.getReflTypePopup().getText(), Text(1, 5.0f / 12.0f));
    EXPECT_EQ(e.getLateAlgPopup().getText(), Text(8, before[8]));
    EXPECT_TRUE(e.getEnvEnableButton().getToggleState());
    // The meter slider shows parameter 17, the same one as the knob in row 0.
    EXPECT_FLOAT_EQ(e.getMeterSlider()->getValue(), before[17]);
    // The bypass button shows the opposite of parameter 0, which this test leaves at its default,
    // so the default has to be on.
    EXPECT_FALSE(e.getMenuBar().getBypassButton().getToggleState());
    EXPECT_EQ(e.getWidth(), 670);
    EXPECT_EQ(e.getHeight(), 512);
    EXPECT_EQ(e.getBlueFont().getSpacing(), -1);
    EXPECT_EQ(e.getRedFont().getSpacing(), -1);
    EXPECT_EQ(e.getBlueNegFont().getSpacing(), 0);
    EXPECT_FALSE(e.getWantsKeyboardFocus());

    // Closing hands the edit interface back.
    editor.reset();
    // Otherwise the processor would go on pointing at the preset manager of a window that is
    // closed.
    EXPECT_EQ(processor->GetParamEditIFace(), nullptr);
}

TEST_F(Br6EditorTest, OpeningBelowInfoLogsNothing)
{
    LogCapture log;
    gOvLogLevel = 2;
    Open();
    EXPECT_EQ(CountLinesWith("parameterChanged"), 0);
}

// The expected rectangles are written out here and not read from Br6KnobLayout, so that an
// accidental change to the table makes the test fail.
TEST_F(Br6EditorTest, LayoutFollowsTheTable)
{
    Br6Editor& e = Open();
    struct Row
    {
        int knobRow;
        juce::Rectangle<int> knob;
    };
    const Row knobs[] = { { 0, R(464, 190, 44, 36) }, { 4, R(120, 342, 44, 36) }, { 14, R(232, 436, 44, 36) },
                          { 20, R(597, 289, 44, 36) }, { 22, R(597, 436, 44, 36) } };
    for (const auto& k : knobs)
    {
        EXPECT_EQ(e.getKnob(k.knobRow)->getBounds(), k.knob) << k.knobRow;
        // The value text sits directly below its knob with the same left edge and width. For row 0
        // the knob starts at y 190 and is 36 high, so the text starts at y 226 and is 14 high.
        EXPECT_EQ(e.getKnobText(k.knobRow)->getBounds(), k.knob.withY(k.knob.getY() + 36).withHeight(14))
            << k.knobRow;
    }
    // The name serves only to identify the component in a failure message.
    struct Fixed
    {
        const juce::Component* c;
        juce::Rectangle<int> r;
        const char* name;
    };
    const Fixed fixed[] = {
        { &e.getReflTypePopup(), R(15, 372, 64, 20), "reflTypePopup" },
        { &e.getLateAlgSelectButton(), R(81, 461, 32, 32), "lateAlgSelectButton" },
        { &e.getEnvEnableButton(), R(456, 38, 58, 32), "envEnableButton" },
        { &e.getOutputMeter(1), R(635, 99, 11, 169), "outputMeterR" },
        { &e.getPeakResetCtl(), R(586, 81, 65, 15), "peakResetCtl" },
        { &e.getEnvGainMeter(), R(524, 99, 11, 73), "envGainMeter" },
        { e.getMeterSlider(), R(463, 93, 14, 87), "meterSlider" },
        { e.getLateEqDisplay(), R(28, 228, 116, 84), "lateEqDisplay" },
        { &e.getTimeScaleButton(), R(395, 50, 35, 8), "timeScaleButton" },
        { &e.getTimeScaleImage(), R(113, 130, 321, 6), "timeScaleImage" },
        { e.getTimeResponse(), R(121, 61, 310, 64), "timeResponse" },
        { e.getEdrDisplay(), R(152, 150, 278, 153), "edrDisplay" },
        { e.getXYControl(), R(33, 55, 76, 76), "xyControl" },
        { &e.getMenuBar(), R(0, 0, 670, 30), "menuBar" },
        { &e.getBackground(), R(0, 0, 670, 512), "background" },
    };
    for (const auto& f : fixed)
    {
        // Some of these entries come from getters that return pointers, so a null one must end the
        // test before it is used.
        ASSERT_NE(f.c, nullptr) << f.name;
        EXPECT_EQ(f.c->getBounds(), f.r) << f.name;
        EXPECT_TRUE(f.c->isVisible()) << f.name;
        EXPECT_EQ(f.c->getParentComponent(), &e) << f.name;
    }
    // The panel lies behind every other control.
    EXPECT_EQ(e.getIndexOfChildComponent(&e.getBackground()), 0);
}

TEST_F(Br6EditorTest, MissingPanelImageOpensOnWhiteWithControlsDrawn)
{
    // The knob picture exists, the panel does not.
    ScopedGuiFolder gui;
    const juce::Colour knobColour(0xff102030);
    // The whole picture has one colour, so the check below holds whichever part of it a knob
    // draws. It is written before Open, so that the editor finds it when it loads its pictures.
    gui.write("Orvant_STANDARDS_dial.png", 44, 44 * 131, [&](int, int) { return knobColour; });
    Br6Editor& e = Open();
    EXPECT_TRUE(e.getBackground().getImage().isNull());

    const juce::Image shot = Snapshot(e);
    // Panel areas with no control are white.
    for (auto pt : { juce::Point<int>(2, 505), juce::Point<int>(660, 505), juce::Point<int>(300, 40) })
        EXPECT_EQ(shot.getPixelAt(pt.x, pt.y).getARGB(), 0xffffffffu) << pt.toString();
    // Each knob draws its picture at its place.
    for (int row : { 0, 7, 22 })
    {
        const auto& r = Br6KnobLayout[row];
        // Samples the middle of the knob: row 0 lies at 464, 190 and measures 44 by 36, so the
        // pixel is 486, 208.
        EXPECT_EQ(shot.getPixelAt(r.x + r.width / 2, r.y + r.height / 2).getARGB(), knobColour.getARGB()) << row;
    }
}

TEST_F(Br6EditorTest, PanelImageCoversTheWhite)
{
    ScopedGuiFolder gui;
    gui.write("Orvant_BR_panel.png", 670, 512, [](int, int) { return juce::Colour(0xff203040); });
    Br6Editor& e = Open();
    const juce::Image shot = Snapshot(e);
    // The previous test finds white at this same point when there is no panel picture, so this
    // colour can only come from the picture.
    EXPECT_EQ(shot.getPixelAt(2, 505).getARGB(), 0xff203040u);
}

// ---------------------------------------------------------------------------
// Presets, preferences

TEST_F(Br6EditorTest, LockMixKeepsWetMixAndOutputGainFromPresets)
{
    Br6Editor& e = Open();
    OvPresetMgr& bank = e.getPresetBank();
    // A factory preset whose Wet Mix differs from the current one.
    const float wet = processor->getParamValue(23);
    // Finds the first factory preset whose Wet Mix is more than 0.01 away from the current value.
    // With a closer one, a lock that does nothing could pass unnoticed. The target stays -1 when
    // there is none, and the assertion below then ends the test.
    int target = -1;
    for (int i = 1; i < bank.GetNumFactoryPresets() && target < 0; ++i)
        if (std::fabs(bank.GetPresetValues(i)[23] - wet) > 0.01f)
            target = i;
    ASSERT_GE(target, 0);
    const float* values = bank.GetPresetValues(target);

    // Output Gain away from everything a preset holds.
    processor->setParamValueNotifyingHost(25, values[25] + 1.5f);
    // Read back and not computed, so that any limiting or rounding done by the parameter is
    // already in the expected value.
    const float gain = processor->getParamValue(25);

    // The lock has to be on before the preset is selected, since it is consulted when each value
    // is pushed.
    processor->SetLockMix(true);
    e.getPresetMgr().SelectPreset(target);
    EXPECT_FLOAT_EQ(processor->getParamValue(23), wet);
    EXPECT_FLOAT_EQ(processor->getParamValue(25), gain);
    // Starts at 1, so parameter 0 is not compared with the preset. The two locked parameters are
    // skipped because they were checked above.
    for (int i = 1; i < processor->getNumParams(); ++i)
    {
        if (i == 23 || i == 25)
            continue;
        // The tolerance grows with the value, because a plain value passes through its normalised
        // form: near 0 it is 0.001, for a value of 100 it is 0.101.
        EXPECT_NEAR(processor->getParamValue(i), values[i], 1e-3f * (1.0f + std::fabs(values[i]))) << i;
    }
    // Directly, too.
    e.setParameterFromPreset(23, values[23]);
    EXPECT_FLOAT_EQ(processor->getParamValue(23), wet);

    // Read at every call: unlocked, the same push changes both.
    processor->SetLockMix(false);
    e.setParameterFromPreset(23, values[23]);
    e.setParameterFromPreset(25, values[25]);
    EXPECT_NEAR(processor->getParamValue(23), values[23], 1e-4f);
    EXPECT_NEAR(processor->getParamValue(25), values[25], 1e-4f);
}

TEST_F(Br6EditorTest, KnobDragModes)
{
    Br6Editor& e = Open();
    struct Case
    {
        int mode;
        juce::Slider::SliderStyle style;
    };
    // Modes 0 to 3 each have a style of their own. A number outside that range, here 7 and -1,
    // gives vertical dragging and is not clamped to the nearest mode; clamping belongs to the
    // preference, tested next.
    const Case cases[] = { { 0, juce::Slider::Rotary },
                           { 1, juce::Slider::RotaryHorizontalDrag },
                           { 2, juce::Slider::RotaryVerticalDrag },
                           { 3, juce::Slider::RotaryHorizontalVerticalDrag },
                           { 7, juce::Slider::RotaryVerticalDrag },
                           { -1, juce::Slider::RotaryVerticalDrag } };
    for (const auto& c : cases)
    {
        e.setKnobDragMode(c.mode);
        for (int row = 0; row < e.getNumKnobs(); ++row)
            ASSERT_EQ(e.getKnob(row)->getSliderStyle(), c.style) << "mode " << c.mode << " row " << row;
    }
}

// A stored 9 becomes 3 and a stored -4 becomes 0 before the mode is applied, unlike a direct call
// to setKnobDragMode. With no stored value the knobs drag vertically, which is mode 2.
TEST_F(Br6EditorTest, OpeningAppliesDragModeFromThePreferences)
{
    struct Case
    {
        int stored;
        juce::Slider::SliderStyle style;
    };
    // Clamped to 0..3 on the way in.
    const Case cases[] = { { 0, juce::Slider::Rotary },
                           { 9, juce::Slider::RotaryHorizontalVerticalDrag },
                           { -4, juce::Slider::Rotary } };
    for (const auto& c : cases)
    {
        // Stored before Open, because the preference is read while the editor opens. One knob is
        // enough here, as the test above checks that a mode reaches every row.
        processor->GetPropsFile()->setValue("KnobDragMode", c.stored);
        Br6Editor& e = Open();
        EXPECT_EQ(e.getKnob(5)->getSliderStyle(), c.style) << c.stored;
        editor.reset();
    }
    processor->GetPropsFile()->removeValue("KnobDragMode");
    EXPECT_EQ(Open().getKnob(5)->getSliderStyle(), juce::Slider::RotaryVerticalDrag);
}

// ---------------------------------------------------------------------------
// Focus

TEST_F(Br6EditorTest, ValueTextsTakeTheFocusInLayoutOrder)
{
    Br6Editor& e = Open();
    for (int row = 0; row < kBr6NumKnobs; ++row)
    {
        // Starts at 1, because JUCE takes an explicit focus order of 0 to mean that none was set.
        EXPECT_EQ(e.getKnobText(row)->getExplicitFocusOrder(), row + 1);
        EXPECT_EQ(e.getKnobText(row)->getParamIndex(), Br6KnobLayout[row].param);
    }
    EXPECT_EQ(e.getKnobText(0)->getParamIndex(), 17);  // Env Thresh first
    EXPECT_EQ(e.getKnobText(1)->getParamIndex(), 19);  // Env Hold
    EXPECT_EQ(e.getKnobText(2)->getParamIndex(), 18);  // Env Attack
    EXPECT_EQ(e.getKnobText(22)->getParamIndex(), 25); // Output Gain last

    // Nothing has the focus when the window opens, and at rest nothing wants
    // it: not the editor, no control, not even a value text (one wants it
    // only while it is being edited).
    EXPECT_TRUE(e.isKeyboardFocusContainer());
    // Asks JUCE which component would receive the focus by default. A null answer and an empty
    // list mean that opening the window cannot put the user into a value text.
    auto traverser = e.createKeyboardFocusTraverser();
    ASSERT_NE(traverser, nullptr);
    EXPECT_EQ(traverser->getDefaultComponent(&e), nullptr);
    EXPECT_TRUE(traverser->getAllComponents(&e).empty());
    // Declared as std::function and captured by reference so that the lambda can call itself for
    // the children. Value texts are exempt from the mouse click check only; at rest they must not
    // want the focus either.
    std::function<void(juce::Component&)> check = [&](juce::Component& c) {
        EXPECT_FALSE(c.getWantsKeyboardFocus()) << typeid(c).name();
        if (dynamic_cast<OvEditText*>(&c) == nullptr)
        {
            EXPECT_FALSE(c.getMouseClickGrabsKeyboardFocus()) << typeid(c).name();
        }
        for (auto* child : c.getChildren())
            check(*child);
    };
    check(e);

    // Tab walks the value texts in layout order.
    for (int row = 0; row + 1 < kBr6NumKnobs; ++row)
        EXPECT_EQ(e.getKnobText(row)->findNeighbour(true), e.getKnobText(row + 1)) << row;
    // The chain does not wrap: there is no neighbour after the last text or before the first.
    EXPECT_EQ(e.getKnobText(kBr6NumKnobs - 1)->findNeighbour(true), nullptr);
    EXPECT_EQ(e.getKnobText(0)->findNeighbour(false), nullptr);
}

TEST_F(Br6EditorTest, BackgroundClickCommitsTheFocusedValueText)
{
    // Keyboard focus needs a real window on a display, so the test is skipped where there is none.
    if (!PrepareDisplay())
        GTEST_SKIP() << "no display";
    Br6Editor& e = Open();
    e.addToDesktop(0);
    e.setVisible(true);
    e.toFront(true);

    // No focused control: a click on the panel changes nothing.
    const float before = processor->getParamNormalised(25);
    // The point 5, 500 is on the bare panel, the component that handles the click.
    e.getBackground().mouseDown(MouseAt(e.getBackground(), 5.0f, 500.0f, LeftButton()));
    EXPECT_EQ(processor->getParamNormalised(25), before);

    OvEditText* text = e.getKnobText(22); // Output Gain
    // Focus arrives through the message loop and may take several rounds, so the edit is started
    // again until it does, for about a second at most: 50 rounds of 20 ms.
    for (int i = 0; i < 50 && !text->hasKeyboardFocus(false); ++i)
    {
        text->beginEdit();
        juce::MessageManager::getInstance()->runDispatchLoopUntil(20);
    }
    // Whether a window gets the focus is up to the display, so this skips and does not fail. The
    // window is removed first, because GTEST_SKIP returns at once.
    if (!text->hasKeyboardFocus(false))
    {
        e.removeFromDesktop();
        GTEST_SKIP() << "the display gives no keyboard focus";
    }

    // Typed over, not yet applied.
    text->setSelection(0, -1);
    text->deleteSelection();
    for (char c : std::string("-6"))
        text->insertChar((juce::juce_wchar)c);
    // Typing alone must leave the parameter as it was; the click below is what applies the text.
    EXPECT_EQ(processor->getParamNormalised(25), before);

    e.getBackground().mouseDown(MouseAt(e.getBackground(), 5.0f, 500.0f, LeftButton()));
    EXPECT_NEAR(processor->getParamValue(25), -6.0f, 1e-4f);
    // After the commit the field shows the parameter's own formatting of the value, not the
    // characters that were typed.
    EXPECT_EQ(text->getText(), P(25)->getDisplayText(P(25)->getValue()));
    EXPECT_EQ(juce::Component::getCurrentlyFocusedComponent(), nullptr);
    e.removeFromDesktop();
}

// ---------------------------------------------------------------------------
// Refresh

TEST_F(Br6EditorTest, HostAutomationRefreshesAtTheNextTick)
{
    CountingEditor& e = Open();
    // Takes the preset manager's place as edit interface, so that what a refresh pushes can be
    // inspected. It has to be installed after Open, which sets the manager.
    RecordingIFace rec;
    processor->SetParamEditIFace(&rec);

    // Late Decay from the host: nothing moves until the timer runs.
    const int row = Br6Editor::findKnobIndex(9);
    ASSERT_EQ(row, 14);
    HostSet(9, 0.9f);
    // No message loop runs in this test, so the editor's timer cannot fire between the host change
    // and the explicit call below.
    EXPECT_NE((float)e.getKnob(row)->getValue(), 0.9f);
    e.timerCallback();
    EXPECT_FLOAT_EQ((float)e.getKnob(row)->getValue(), 0.9f);
    EXPECT_EQ(e.getKnobText(row)->getText(), Text(9, 0.9f));
    EXPECT_EQ(e.count(e.getTimeResponse()), 1);
    EXPECT_EQ(e.count(e.getEdrDisplay()), 1);
    EXPECT_EQ(e.count(e.getEarlyEqDisplay()), 0);
    EXPECT_EQ(e.count(e.getLateEqDisplay()), 0);
    // One changed parameter gives exactly one push, with the plain value and marked quiet.
    ASSERT_EQ(rec.sets.size(), 1u);
    EXPECT_EQ(rec.sets[0].index, 9);
    EXPECT_FLOAT_EQ(rec.sets[0].plain, processor->getParamValue(9));
    EXPECT_TRUE(rec.sets[0].quiet);

    // A tick with nothing new refreshes nothing.
    e.repaints.clear();
    // The first tick stored the new value in the editor's cache, so this one finds no difference
    // and neither repaints nor pushes.
    e.timerCallback();
    EXPECT_EQ(e.count(e.getTimeResponse()), 0);
    EXPECT_EQ(e.count(e.getEdrDisplay()), 0);
    EXPECT_EQ(rec.sets.size(), 1u);

    // Put back before rec goes out of scope, since the processor still holds its address and the
    // editor is closed only later, in TearDown.
    processor->SetParamEditIFace(&e.getPresetMgr());
}

TEST_F(Br6EditorTest, EachParameterRepaintsItsDisplays)
{
    CountingEditor& e = Open();
    struct Case
    {
        int index;
        bool early, late, time, edr;
    };
    // Each row gives a parameter and the displays that depend on it. Parameter 9, for example,
    // affects both the time response and the EDR display, while 17, 25 and 26 affect none of the
    // four.
    const Case cases[] = {
        { 1, false, false, true, false },  { 2, false, false, true, false },  { 3, true, false, false, true },
        { 7, true, false, false, true },   { 8, false, false, false, true },  { 9, false, false, true, true },
        { 10, false, false, false, true }, { 11, false, true, false, true },  { 15, false, true, false, true },
        { 16, false, false, true, false }, { 17, false, false, false, false }, { 18, false, false, true, false },
        { 21, false, false, true, false }, { 24, false, false, true, false }, { 25, false, false, false, false },
        { 26, false, false, false, false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.index);
        // Goes to the far end of the range, so that the value is certain to change: 0.8 becomes 0
        // and 0.5 becomes 1. An unchanged value would cause no refresh at all.
        const float v = processor->getParamNormalised(c.index) > 0.5f ? 0.0f : 1.0f;
        HostSet(c.index, v);
        e.repaints.clear();
        e.timerCallback();
        EXPECT_EQ(e.count(e.getEarlyEqDisplay()), c.early ? 1 : 0);
        EXPECT_EQ(e.count(e.getLateEqDisplay()), c.late ? 1 : 0);
        EXPECT_EQ(e.count(e.getTimeResponse()), c.time ? 1 : 0);
        EXPECT_EQ(e.count(e.getEdrDisplay()), c.edr ? 1 : 0);
        EXPECT_EQ(e.getCachedValue(c.index), processor->getParamNormalised(c.index));
        const int row = Br6Editor::findKnobIndex(c.index);
        // A row of -1 means the parameter has no knob; parameters 1 and 8 are shown by selectors
        // and 16 by a button, for example.
        if (row >= 0)
        {
            EXPECT_EQ((float)e.getKnob(row)->getValue(), processor->getParamNormalised(c.index));
        }
    }
    EXPECT_EQ(Br6Editor::findKnobIndex(0), -1);
    EXPECT_EQ(Br6Editor::findKnobIndex(1), -1);
    EXPECT_EQ(Br6Editor::findKnobIndex(8), -1);
    EXPECT_EQ(Br6Editor::findKnobIndex(16), -1);
    EXPECT_EQ(Br6Editor::findKnobIndex(25), 22);
}

TEST_F(Br6EditorTest, SwitchesShowTheirParameters)
{
    Br6Editor& e = Open();
    // Enable off lights the menu bar's bypass; any value above 0 clears it.
    HostSet(0, 0.0f);
    e.timerCallback();
    EXPECT_TRUE(e.getMenuBar().getBypassButton().getToggleState());
    HostSet(0, 1.0f);
    e.timerCallback();
    EXPECT_FALSE(e.getMenuBar().getBypassButton().getToggleState());

    // Env Enable both ways: host to button, button to parameter.
    HostSet(16, 1.0f);
    e.timerCallback();
    EXPECT_TRUE(e.getEnvEnableButton().getToggleState());
    // Created after the host changes, so that it records only what the button causes.
    ParamWatch watch(P(16));
    // Sets the state silently and then calls the listener method directly, which stands for a
    // click without needing a window or the message loop.
    e.getEnvEnableButton().setToggleState(false, juce::dontSendNotification);
    e.buttonClicked(&e.getEnvEnableButton());
    EXPECT_EQ(processor->getParamNormalised(16), 0.0f);
    ASSERT_FALSE(watch.values.empty());
    EXPECT_EQ(watch.values.back(), 0.0f); // the host is told
    EXPECT_EQ(watch.begins, 0);           // without a gesture
}

TEST_F(Br6EditorTest, TimeScaleButtonSwitchesTheTimeResponse)
{
    CountingEditor& e = Open();
    EXPECT_FALSE(e.getTimeScaleButton().getToggleState());
    EXPECT_FALSE(e.getTimeResponse()->isLongTimeScale());
    // The image has one frame for each scale: 0 for the short one and 1 for the long one. It has
    // to change together with the response, or the scale would not fit the curve.
    EXPECT_EQ(e.getTimeScaleImage().frame, 0);

    e.getTimeScaleButton().setToggleState(true, juce::dontSendNotification);
    e.buttonClicked(&e.getTimeScaleButton());
    EXPECT_TRUE(e.getTimeResponse()->isLongTimeScale());
    EXPECT_EQ(e.getTimeScaleImage().frame, 1);
    // Open leaves the counts empty, so exactly one repaint must come from this one switch.
    EXPECT_EQ(e.count(e.getTimeResponse()), 1);
    EXPECT_EQ(e.count(&e.getTimeScaleImage()), 1);

    e.getTimeScaleButton().setToggleState(false, juce::dontSendNotification);
    e.buttonClicked(&e.getTimeScaleButton());
    EXPECT_FALSE(e.getTimeResponse()->isLongTimeScale());
    EXPECT_EQ(e.getTimeScaleImage().frame, 0);
}

TEST_F(Br6EditorTest, EnvThreshKnobAndMeterSliderFollowEachOther)
{
    // A thumb picture, so that the slider can be grabbed.
    ScopedGuiFolder gui;
    gui.write("Orvant_STANDARD_meterslider_L.png", 14, 9, [](int, int) { return juce::Colours::red; });
    Br6Editor& e = Open();
    OvImageKnob* knob = e.getKnob(0);
    OvMeterSlider* slider = e.getMeterSlider();
    ASSERT_EQ(knob->getParamIndex(), 17);
    ASSERT_EQ(slider->getParamIndex(), 17);
    ParamWatch watch(P(17));

    // The knob, dragged: one gesture, the slider follows at once.
    knob->setValue(0.3, juce::sendNotificationSync);
    EXPECT_FLOAT_EQ(processor->getParamNormalised(17), 0.3f);
    EXPECT_FLOAT_EQ(slider->getValue(), 0.3f);
    EXPECT_EQ(e.getKnobText(0)->getText(), Text(17, 0.3f));
    // The value change above opens no gesture by itself; the drag callbacks are what give the host
    // its begin and end.
    e.sliderDragStarted(knob);
    e.sliderDragEnded(knob);
    EXPECT_EQ(watch.begins, 1);
    EXPECT_EQ(watch.ends, 1);

    // The slider, dragged by its thumb: the knob and its text follow.
    slider->setValue(1.0f);
    // Value 1 puts the thumb at the top, so the mouse press at y 2 lands on the 9 pixel high
    // picture.
    ASSERT_EQ(slider->getThumbY(), 0);
    const float x = (float)slider->getThumbX() + 2.0f;
    slider->mouseDown(MouseAt(*slider, x, 2.0f, LeftButton()));
    EXPECT_EQ(watch.begins, 2);
    // The slider is 87 high and the thumb 9, which leaves 78 pixels of travel. Dragging down by 39
    // is half of that, so the value goes from 1 to 0.5.
    slider->mouseDrag(MouseAt(*slider, x, 2.0f + 39.0f, LeftButton()));
    slider->mouseUp(MouseAt(*slider, x, 2.0f + 39.0f));
    EXPECT_EQ(watch.ends, 2);
    EXPECT_NEAR(processor->getParamNormalised(17), 0.5f, 1e-6f);
    EXPECT_NEAR((float)knob->getValue(), 0.5f, 1e-6f);
    EXPECT_EQ(e.getKnobText(0)->getText(), Text(17, processor->getParamNormalised(17)));
    EXPECT_FALSE(watch.values.empty());
}

TEST_F(Br6EditorTest, SelectButtonsStepAndShiftStepsBack)
{
    Br6Editor& e = Open();
    // Plain values are floats, so they are rounded to get the step number.
    auto reflType = [&] { return (int)std::lround(processor->getParamValue(1)); };

    // Starts one below the last step, so that two clicks reach the end and then the wrap: 11, 12,
    // 0.
    processor->setParamValueNotifyingHost(1, 11.0f);
    e.timerCallback();
    juce::ModifierKeys::currentModifiers = juce::ModifierKeys();
    e.buttonClicked(&e.getReflTypeSelectButton());
    EXPECT_EQ(reflType(), 12);
    e.buttonClicked(&e.getReflTypeSelectButton());
    EXPECT_EQ(reflType(), 0); // wraps
    EXPECT_EQ(e.getReflTypePopup().getText(), Text(1, 0.0f));

    // The direction comes from JUCE's global modifier state, so the test sets it here in place of
    // a real key; TearDown clears it.
    juce::ModifierKeys::currentModifiers = juce::ModifierKeys(juce::ModifierKeys::shiftModifier);
    e.buttonClicked(&e.getReflTypeSelectButton());
    EXPECT_EQ(reflType(), 12); // back, wrapping
    e.buttonClicked(&e.getReflTypeSelectButton());
    EXPECT_EQ(reflType(), 11);
    EXPECT_EQ(e.getReflTypePopup().getText(), Text(1, 11.0f / 12.0f));
    // The step updates the editor's cache at once, so the next tick does not take it for a change
    // made by the host.
    EXPECT_EQ(e.getCachedValue(1), processor->getParamNormalised(1));

    // Late Alg has two values.
    juce::ModifierKeys::currentModifiers = juce::ModifierKeys();
    const int alg = (int)std::lround(processor->getParamValue(8));
    e.buttonClicked(&e.getLateAlgSelectButton());
    // With the values 0 and 1 the other one is 1 - alg, which is also its normalised form. This
    // works whichever value is the default, and a second click returns to the start.
    EXPECT_EQ((int)std::lround(processor->getParamValue(8)), 1 - alg);
    EXPECT_EQ(e.getLateAlgPopup().getText(), Text(8, (float)(1 - alg)));
    e.buttonClicked(&e.getLateAlgSelectButton());
    EXPECT_EQ((int)std::lround(processor->getParamValue(8)), alg);

    // The selector's own change message finds nothing new to show.
    CountingEditor& ce = *editor;
    ce.repaints.clear();
    e.changeListenerCallback(&e.getReflTypePopup());
    EXPECT_EQ(e.getReflTypePopup().getText(), Text(1, 11.0f / 12.0f));
}

// ---------------------------------------------------------------------------
// Meters

TEST_F(Br6EditorTest, MetersWithoutAudioAreNotValid)
{
    // A fixed time makes the age of a meter value depend on the test alone and not on how fast the
    // machine runs.
    FakeClock clock(100.0);
    CountingEditor& e = Open();
    e.repaints.clear();
    e.timerCallback();
    for (int ch = 0; ch < 2; ++ch)
    {
        EXPECT_FALSE(e.getOutputLevel(ch).isValid()) << ch;
        // A level without data rests at -96, the bottom of the scale, while the envelope gain
        // further down rests at 0, which means no change in gain.
        EXPECT_EQ(e.getOutputLevel(ch).getValue(), -96.0f);
        EXPECT_EQ(e.getOutputPeak(ch).getValue(), -96.0f);
        EXPECT_EQ(e.getOutputPeak(ch).getState(), OvPeakIndMeterVal::kIdle);
        EXPECT_EQ(e.getPeakText(ch).getText(), "-96"); // offered nothing
        // The values on show did not change, so a tick must not repaint the meters.
        EXPECT_EQ(e.count(&e.getOutputMeter(ch)), 0);
    }
    EXPECT_FALSE(e.getEnvInputLevel().isValid());
    EXPECT_FALSE(e.getEnvGainLevel().isValid());
    EXPECT_EQ(e.getEnvInputLevel().getValue(), -96.0f);
    EXPECT_EQ(e.getEnvGainLevel().getValue(), 0.0f);
    EXPECT_EQ(e.count(&e.getEnvInputMeter()), 0);
    EXPECT_EQ(e.count(&e.getEnvGainMeter()), 0);
}

TEST_F(Br6EditorTest, MetersShowTheOutputAndExpire)
{
    FakeClock clock(100.0);
    ASSERT_TRUE(Prepare(*processor, 48000.0, 512));
    CountingEditor& e = Open();
    // An extra tick first, with the counts cleared after it, so that the numbers below come from
    // the audio alone.
    e.timerCallback();
    e.repaints.clear();

    // A loud block: both bars repaint and the peak texts take the level.
    std::vector<float> input(2048);
    // A sine of amplitude 0.5; 0.05 radians per sample is about 382 Hz at 48 kHz.
    for (size_t i = 0; i < input.size(); ++i)
        input[i] = 0.5f * std::sin(0.05f * (float)i);
    Play(*processor, input, { 512 });
    e.timerCallback();
    for (int ch = 0; ch < 2; ++ch)
    {
        EXPECT_TRUE(e.getOutputLevel(ch).isValid()) << ch;
        EXPECT_GT(e.getOutputLevel(ch).getValue(), -96.0f);
        // However many blocks were played, one tick repaints each bar once.
        EXPECT_EQ(e.count(&e.getOutputMeter(ch)), 1) << ch;
        EXPECT_NE(e.getPeakText(ch).getText(), "-96") << ch;
        EXPECT_GT(e.getPeakText(ch).getPeak(), -96.0f);
    }

    // Nothing new for 250 ms: the level falls back, the peak texts stay.
    const juce::String peakText = e.getPeakText(0).getText();
    e.repaints.clear();
    // Moves the clock from 100.0 to 100.25 seconds. A value that is exactly 250 ms old already
    // counts as expired.
    clock.set(100.25);
    e.timerCallback();
    EXPECT_FALSE(e.getOutputLevel(0).isValid());
    EXPECT_EQ(e.getOutputLevel(0).getValue(), -96.0f);
    // Falling back to -96 changes what the bar shows, so the expiry itself causes one repaint. The
    // peak text holds its value until it is reset.
    EXPECT_EQ(e.count(&e.getOutputMeter(0)), 1);
    EXPECT_EQ(e.getPeakText(0).getText(), peakText);

    // The reset area resets both texts.
    e.getPeakResetCtl().mouseDown(MouseAt(e.getPeakResetCtl(), 3.0f, 3.0f, LeftButton()));
    EXPECT_EQ(e.getPeakText(0).getText(), "-96");
    EXPECT_EQ(e.getPeakText(1).getText(), "-96");
}

TEST_F(Br6EditorTest, MeterPeriodFollowsThePreferences)
{
    // Periods are limited to 20 to 500 ms: a stored 5 gives 20 and a stored 1000 gives 500. A
    // value in between, such as the 75 set directly below, is used as it is.
    processor->GetPropsFile()->setValue("MeterUpdateMsec", 5);
    Br6Editor& e = Open();
    EXPECT_TRUE(e.isTimerRunning());
    EXPECT_EQ(e.getTimerInterval(), 20);
    editor.reset();
    processor->GetPropsFile()->setValue("MeterUpdateMsec", 1000);
    EXPECT_EQ(Open().getTimerInterval(), 500);
    editor->setMeterUpdateMsec(75);
    EXPECT_EQ(editor->getTimerInterval(), 75);
}

// ---------------------------------------------------------------------------
// In a window

TEST_F(Br6EditorTest, OpensAndClosesInAWindow)
{
    if (!PrepareDisplay())
        GTEST_SKIP() << "no display";
    // Made through the processor's createEditor, the way a host does it, and kept in a local
    // pointer and not in the fixture's editor. It must therefore be destroyed here, before
    // TearDown destroys the processor.
    std::unique_ptr<juce::AudioProcessorEditor> created(processor->createEditor());
    auto* e = dynamic_cast<Br6Editor*>(created.get());
    ASSERT_NE(e, nullptr);
    e->addToDesktop(0);
    e->setVisible(true);
    // Showing the window takes a few messages. The wait ends as soon as it is visible, and the
    // check that follows reports a timeout.
    brtest::RunMessagesUntil([e] { return e->isShowing(); });
    EXPECT_TRUE(e->isShowing());
    // What the window does when it gains the focus: no value text takes it.
    e->grabKeyboardFocus();
    juce::MessageManager::getInstance()->runDispatchLoopUntil(50);
    // The cast gives null both when nothing has the focus and when something other than a value
    // text has it; either is accepted.
    EXPECT_EQ(dynamic_cast<OvEditText*>(juce::Component::getCurrentlyFocusedComponent()), nullptr);
    // Paints the whole editor once while it is in a window, which also exercises the drawing code
    // of its controls.
    const juce::Image shot = e->createComponentSnapshot(e->getLocalBounds());
    EXPECT_EQ(shot.getWidth(), 670);
    e->removeFromDesktop();
    created.reset();
    EXPECT_EQ(processor->GetParamEditIFace(), nullptr);
}
