// The value field under a knob: typing, caret and selection, mouse, painting,
// committing typed text through the parameter's unit, focus and logging.
#include <gtest/gtest.h>

#include "tests/common/MessageLoop.h"
#include "tests/common/TestLocale.h"

#include <clocale>
#include <string>
#include <vector>

#include "editor/OvEditText.h"
#include "fxlib/FxUIParam.h"
#include "fxlib/OvLog.h"
#include "tests/common/TestDisplay.h"
#include "tests/editor/ModalTestUtil.h"
#include "tests/editor/TextTestUtil.h"
#include "tests/plugin/PluginTestUtil.h"

namespace
{
// The values are indices into the processor's parameter list, handed to attachToParam and
// brtest::Param. They must follow the order of that list: if a parameter is inserted before one of
// them, the tests below commit into a different parameter.
constexpr int kEDampLoFreq = 3; // Hz, parsed with "k"
constexpr int kEnvAttack = 19;  // ms, parsed with "s"
constexpr int kWetMix = 23;     // percent
constexpr int kOutputGain = 25; // dB, -18..18, no parse callback of its own
const juce::Colour kWhite = juce::Colours::white;
const juce::Colour kBlue = juce::Colours::blue;

// Key code and text character are the same number here, as for a printable key: Char('5') carries
// 53 in both places.
juce::KeyPress Char(char c)
{
    return juce::KeyPress((int)c, juce::ModifierKeys(), (juce::juce_wchar)c);
}

// The text character is 0, so the field can recognise such a press only by its key code and has
// nothing to insert.
juce::KeyPress Code(int code, int mods = 0)
{
    return juce::KeyPress(code, juce::ModifierKeys(mods), 0);
}

// Builds an event in the coordinates of the given component with the left button always held, so
// handlers can be called directly without a window. The mouse-down position equals the current
// position, also for drags. A selection made by mouseDown followed by mouseDrag therefore depends
// on the anchor the field itself remembers, not on the event.
juce::MouseEvent MouseAt(juce::Component& c, float x, int clicks = 1, int mods = 0)
{
    const auto now = juce::Time::getCurrentTime();
    return juce::MouseEvent(juce::Desktop::getInstance().getMainMouseSource(), { x, 5.0f },
                            juce::ModifierKeys(mods | juce::ModifierKeys::leftButtonModifier), 0.0f, 0.0f, 0.0f, 0.0f,
                            0.0f, &c, &c, now, { x, 5.0f }, now, clicks, false);
}

// Reads the value in the parameter's own scale, not the normalised 0..1 value a host sees. For the
// percent parameter a typed 25 comes back as 0.25.
float Plain(Br6Processor& p, int i)
{
    return FxUIParamGetValue(brtest::Param(p, i)->getDesc());
}

// Every test gets a fresh processor and an unbound field. Tests that need a parameter call
// attachToParam themselves; the others work on text put in with setText. All but the last test
// call the field's handlers directly, so no window or real keyboard focus is involved.
class EditTextFixture : public brtest::ProcessorFixture
{
protected:
    void SetUp() override
    {
        proc = brtest::MakeProcessor();
        // A fatal failure in SetUp makes GoogleTest skip the test body, so no test runs with a
        // null processor or field.
        ASSERT_NE(proc, nullptr);
        field = std::make_unique<OvEditText>(white.get(), blue.get());
        // All x positions in the mouse and painting tests follow from this width of 60 and digits
        // 6 wide. Centred text starts at (60 - 6 * length) / 2: "12" at 24 and "1234" at 18.
        // Changing the size here shifts all of them.
        field->setBounds(0, 0, 60, 11);
    }

    // Sends each character as its own key press and expects each to be reported as consumed. With
    // a selection, the first character replaces it and the following ones are inserted at the
    // caret.
    void Type(const char* keys)
    {
        for (const char* k = keys; *k != '\0'; ++k)
            EXPECT_TRUE(field->keyPressed(Char(*k)));
    }

    // Members are destroyed in reverse order, so the field goes first, then the processor and the
    // fonts. The field is given bare pointers to both fonts and to the processor, so it has to
    // stay the last member.
    std::unique_ptr<OvBitmapFont> white = brtest::text::MakeSolidFont("white", kWhite);
    std::unique_ptr<OvBitmapFont> blue = brtest::text::MakeSolidFont("blue", kBlue);
    std::unique_ptr<Br6Processor> proc;
    std::unique_ptr<OvEditText> field;
};

// Counts what a host would be told by a parameter. It does not unregister itself, so a test must
// call removeListener before the counter goes out of scope.
struct HostCounter : juce::AudioProcessorParameter::Listener
{
    int values = 0, gestureStarts = 0, gestureEnds = 0;
    void parameterValueChanged(int, float) override { ++values; }
    // The conditional yields one of the two counters itself, not a copy, so the increment reaches
    // the member.
    void parameterGestureChanged(int, bool starting) override { ++(starting ? gestureStarts : gestureEnds); }
};

// Collects Info lines while it lives.
class InfoLog
{
public:
    // The old sink and level are saved in the initialiser list, before the body replaces them.
    // Level 3 is the lowest that lets Info lines through; EveryKeyWritesOneInfoLine shows that 2
    // stops them.
    InfoLog() : previousSink(gOvLogSink.load()), previousLevel(gOvLogLevel.load())
    {
        Lines().clear();
        gOvLogLevel = 3;
        gOvLogSink = &Sink;
    }
    // Restoring here also covers a test that leaves early through a failed ASSERT, so the global
    // sink and level do not leak into the next test.
    ~InfoLog()
    {
        gOvLogSink = previousSink;
        gOvLogLevel = previousLevel;
    }
    // Static, because the sink is a plain function without an object to write to. All instances
    // therefore share one list, and constructing a second one while the first lives would clear
    // what the first has collected.
    static std::vector<std::string>& Lines()
    {
        static std::vector<std::string> lines;
        return lines;
    }
    // Returns copies of the matching lines in the order they were logged, so clearing Lines()
    // afterwards does not affect a result already taken.
    static std::vector<std::string> Matching(const std::string& what)
    {
        std::vector<std::string> out;
        for (const auto& l : Lines())
            if (l.find(what) != std::string::npos)
                out.push_back(l);
        return out;
    }

private:
    static void Sink(FILE*, int, const char* line) { Lines().emplace_back(line); }
    OvLogSinkFn previousSink;
    int previousLevel;
};
} // namespace

TEST_F(EditTextFixture, ConstructionAndBinding)
{
    EXPECT_EQ(field->getProcessor(), nullptr);
    // An unbound field also reports index 0, which is a valid parameter index. Only the null
    // processor tells the two states apart.
    EXPECT_EQ(field->getParamIndex(), 0);
    EXPECT_TRUE(field->getText().isEmpty());
    EXPECT_EQ(field->getSelectionFont(), blue.get());
    // Wants the keyboard only while it is being edited.
    EXPECT_FALSE(field->getWantsKeyboardFocus());
    EXPECT_FALSE(field->getMouseClickGrabsKeyboardFocus());
    // The blink timer runs from construction on, not only while focused. Its callbacks arrive
    // through the message loop, which is why the painting test calls timerCallback itself to get a
    // definite blink state.
    EXPECT_TRUE(field->isTimerRunning());
    EXPECT_EQ(field->getTimerInterval(), 500);
    EXPECT_FALSE(field->isFocused());
    EXPECT_TRUE(field->isCaretOn());

    // Unbound: committing changes nothing.
    field->setText("5");
    field->commitText();
    EXPECT_EQ(field->getText(), "5");

    // Binding fills in the text at once, without a separate updateFromParam. The same holds for
    // setParamIndex below, which keeps the processor and changes only the parameter.
    field->attachToParam(proc.get(), kOutputGain);
    const OvParameter* p = brtest::Param(*proc, kOutputGain);
    EXPECT_EQ(field->getText(), p->getDisplayText(p->getValue()));
    field->setParamIndex(kWetMix);
    const OvParameter* mix = brtest::Param(*proc, kWetMix);
    EXPECT_EQ(field->getText(), mix->getDisplayText(mix->getValue()));

    // The fixed text replaces the value only while disabled.
    field->setShowFixedTextWhenDisabled(true, "off");
    EXPECT_EQ(field->getText(), mix->getDisplayText(mix->getValue()));
    field->setEnabled(false);
    // The refresh is explicit, so the test does not demand that setEnabled alone swaps the text.
    field->updateFromParam();
    EXPECT_EQ(field->getText(), "off");
}

TEST_F(EditTextFixture, TypingOverTheWholeTextThenBackspaceAndReturn)
{
    field->attachToParam(proc.get(), kOutputGain);
    // A caret of -1 stands for the end of the text, so this selects everything whatever length the
    // formatted value has.
    field->setSelection(0, -1);
    EXPECT_EQ(field->getSelectionStart(), 0);
    EXPECT_EQ(field->getSelectionEnd(), field->getText().length());
    // The 1 replaces the selected value and the 2 is inserted after it, leaving "12" with the
    // caret at 2.
    Type("12");
    EXPECT_EQ(field->getText(), "12");
    EXPECT_EQ(field->getCaret(), 2);
    EXPECT_FALSE(field->hasSelection());
    EXPECT_TRUE(field->keyPressed(Code(juce::KeyPress::backspaceKey)));
    EXPECT_EQ(field->getText(), "1");
    // Return commits what is left, "1", as plain 1, and then the field shows the parameter's own
    // formatting instead of the typed characters.
    EXPECT_TRUE(field->keyPressed(Code(juce::KeyPress::returnKey)));
    EXPECT_FLOAT_EQ(Plain(*proc, kOutputGain), 1.0f);
    const OvParameter* p = brtest::Param(*proc, kOutputGain);
    EXPECT_EQ(field->getText(), p->getDisplayText(p->getValue()));
    EXPECT_NE(field->getText(), "1"); // shown with the unit's format
}

TEST_F(EditTextFixture, ShiftArrowsSelectAndPlainArrowsCollapse)
{
    field->setText("1234");
    field->setSelection(4, 4);
    // The caret walks from 4 to 1 while the anchor stays at 4. The range is reported in order as
    // 1..4, although the caret sits at its lower end.
    for (int i = 0; i < 3; ++i)
        field->keyPressed(Code(juce::KeyPress::leftKey, juce::ModifierKeys::shiftModifier));
    EXPECT_EQ(field->getSelectionStart(), 1);
    EXPECT_EQ(field->getSelectionEnd(), 4);
    EXPECT_EQ(field->getCaret(), 1);
    // With a selection a plain arrow does not step, it only drops the selection at the end it
    // points to. The caret therefore stays at 1 and does not go on to 0.
    field->keyPressed(Code(juce::KeyPress::leftKey));
    EXPECT_FALSE(field->hasSelection());
    EXPECT_EQ(field->getCaret(), 1); // before the 2

    // To the right: Shift+Right twice from 0 selects 12; Right collapses to its end.
    field->setSelection(0, 0);
    field->keyPressed(Code(juce::KeyPress::rightKey, juce::ModifierKeys::shiftModifier));
    field->keyPressed(Code(juce::KeyPress::rightKey, juce::ModifierKeys::shiftModifier));
    EXPECT_EQ(field->getSelectionStart(), 0);
    EXPECT_EQ(field->getSelectionEnd(), 2);
    field->keyPressed(Code(juce::KeyPress::rightKey));
    EXPECT_FALSE(field->hasSelection());
    EXPECT_EQ(field->getCaret(), 2);

    // A selection shrinks back over its anchor.
    field->keyPressed(Code(juce::KeyPress::rightKey, juce::ModifierKeys::shiftModifier)); // 2..3
    field->keyPressed(Code(juce::KeyPress::leftKey, juce::ModifierKeys::shiftModifier));  // back to 2
    field->keyPressed(Code(juce::KeyPress::leftKey, juce::ModifierKeys::shiftModifier));  // 1..2
    // The anchor stayed at 2 all along. The range was 2..3, became empty, and then opened on the
    // other side as 1..2, so start and end must be sorted and not taken as anchor and caret.
    EXPECT_EQ(field->getSelectionStart(), 1);
    EXPECT_EQ(field->getSelectionEnd(), 2);
    EXPECT_EQ(field->getCaret(), 1);

    // Plain arrows stop at the ends.
    field->setSelection(0, 0);
    field->keyPressed(Code(juce::KeyPress::leftKey));
    EXPECT_EQ(field->getCaret(), 0);
    // Six presses are more than the four characters, so the last two have to leave the caret at 4.
    for (int i = 0; i < 6; ++i)
        field->keyPressed(Code(juce::KeyPress::rightKey));
    EXPECT_EQ(field->getCaret(), 4);
}

TEST_F(EditTextFixture, DeletingCharactersAndSelections)
{
    struct Case
    {
        // An anchor larger than the caret describes a selection made from right to left.
        int anchor, caret, key;
        const char* text;
        int caretAfter;
    };
    // Without a selection Backspace removes the character before the caret and Delete the one
    // after it: at 2 in "1234" they leave "134" and "124". At the ends there is nothing to remove.
    // With a selection both keys remove just the range, so 1..3 leaves "14" with the caret at 1 in
    // either direction. The last row uses -1 for the end and empties the text.
    const Case cases[] = {
        { 2, 2, juce::KeyPress::backspaceKey, "134", 1 }, { 2, 2, juce::KeyPress::deleteKey, "124", 2 },
        { 0, 0, juce::KeyPress::backspaceKey, "1234", 0 }, { 4, 4, juce::KeyPress::deleteKey, "1234", 4 },
        { 1, 3, juce::KeyPress::backspaceKey, "14", 1 },  { 3, 1, juce::KeyPress::deleteKey, "14", 1 },
        { 0, -1, juce::KeyPress::deleteKey, "", 0 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(juce::String(c.anchor) + ".." + juce::String(c.caret) + " key " + juce::String(c.key));
        field->setText("1234");
        field->setSelection(c.anchor, c.caret);
        field->keyPressed(Code(c.key));
        EXPECT_EQ(field->getText(), c.text);
        EXPECT_EQ(field->getCaret(), c.caretAfter);
        EXPECT_FALSE(field->hasSelection());
    }
    // Typing inside the text inserts at the caret.
    field->setText("1234");
    field->setSelection(2, 2);
    // The field does not restrict typing to numbers; making sense of the text is left to the
    // commit. The x goes in at 2 and the point at 3, so the caret ends at 4.
    Type("x.");
    EXPECT_EQ(field->getText(), "12x.34");
    EXPECT_EQ(field->getCaret(), 4);
}

TEST_F(EditTextFixture, SetTextKeepsCaretAndSelectionInside)
{
    field->setText("123456");
    field->setSelection(2, 6);
    // Both ends of 2..6 are limited to the new length of 2. They meet there, so the selection
    // becomes empty and no position points past the text.
    field->setText("12");
    EXPECT_EQ(field->getCaret(), 2);
    EXPECT_EQ(field->getSelectionStart(), 2);
    EXPECT_EQ(field->getSelectionEnd(), 2);
    // Out-of-range positions of setSelection mean the end.
    field->setSelection(-5, 99);
    EXPECT_EQ(field->getSelectionStart(), 2);
    EXPECT_EQ(field->getCaret(), 2);
    field->setSelection(0, -1);
    EXPECT_EQ(field->getSelectionStart(), 0);
    EXPECT_EQ(field->getSelectionEnd(), 2);
    EXPECT_TRUE(field->isInSelection(0));
    EXPECT_TRUE(field->isInSelection(1));
    // The range is half open: 0..2 covers the characters 0 and 1, and the end index is not part of
    // it.
    EXPECT_FALSE(field->isInSelection(2));
}

TEST_F(EditTextFixture, CommitParsesThroughTheUnit)
{
    struct Case
    {
        int param;
        const char* typed;
        float plain;
    };
    // "gain" and "none" both parse to 0 but end differently, because clamping comes after parsing:
    // 0 lies inside -18..18 and stays, while the frequency is raised to its minimum of 20. The
    // suffix matters only where the parameter understands it: "0.5s" becomes 500 ms, while "250"
    // is already taken as milliseconds.
    const Case cases[] = {
        { kOutputGain, "dB5", 5.0f },     // skipped up to the number
        { kOutputGain, "gain", 0.0f },    // no number: plain 0
        { kOutputGain, "-30", -18.0f },   // clamped into the range
        { kOutputGain, "7.5 dB", 7.5f },
        { kEnvAttack, "0.5s", 500.0f },   // seconds into milliseconds
        { kEnvAttack, "250", 250.0f },
        { kEDampLoFreq, "300 Hz", 300.0f },
        { kEDampLoFreq, "0.4k", 400.0f },
        { kEDampLoFreq, "none", 20.0f },  // plain 0 clamped to the minimum
        { kWetMix, "25", 0.25f },         // percent
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(juce::String(c.param) + " " + c.typed);
        // All rows share one field and one processor, so each row binds its parameter and sets its
        // text again and does not build on the row before.
        field->attachToParam(proc.get(), c.param);
        field->setText(c.typed);
        field->commitText();
        // The tolerance grows with the value: 0.5 for an expected 500, but never less than 0.001,
        // which applies to 0.25 and to 0.
        EXPECT_NEAR(Plain(*proc, c.param), c.plain, 1e-3f * std::max(1.0f, std::fabs(c.plain)));
        const OvParameter* p = brtest::Param(*proc, c.param);
        EXPECT_EQ(field->getText(), p->getDisplayText(p->getValue()));
    }
}

TEST_F(EditTextFixture, CommitReadsThePointUnderADecimalCommaLocale)
{
    juce::String shown;
    {
        // Parsing and formatting both have to happen while this object lives. The shown text is
        // kept in a variable outside the block so it can be checked after the object is gone.
        brtest::ScopedCommaLocale comma;
        if (!comma.active)
            GTEST_SKIP() << "no decimal-comma locale installed";
        field->attachToParam(proc.get(), kOutputGain);
        // A conversion that followed the locale would stop at the point and read 2, and formatting
        // would give "2,5". The two checks after the block catch one each.
        field->setText("2.5");
        field->commitText();
        shown = field->getText();
    }
    EXPECT_FLOAT_EQ(Plain(*proc, kOutputGain), 2.5f);
    EXPECT_TRUE(shown.contains("2.5")) << shown;
}

TEST_F(EditTextFixture, CommitTellsTheHostInsideAGesture)
{
    field->attachToParam(proc.get(), kOutputGain);
    OvParameter* p = brtest::Param(*proc, kOutputGain);
    HostCounter host;
    // Added after the binding, so the counts cover only the commit.
    p->addListener(&host);
    field->setText("3");
    field->commitText();
    p->removeListener(&host);
    // One commit must give exactly one value change with one gesture start and one end. The
    // counters do not record the order of these calls.
    EXPECT_EQ(host.values, 1);
    EXPECT_EQ(host.gestureStarts, 1);
    EXPECT_EQ(host.gestureEnds, 1);
}

TEST_F(EditTextFixture, CharIndexAtX)
{
    // "12" centred in 60: starts at 24, digits 6 wide, midpoints 27 and 33.
    field->setText("12");
    const int xs[] = { -5, 20, 26, 27, 28, 32, 33, 34, 100 };
    // A position maps to the nearest boundary between characters, and a midpoint counts to the
    // right: 26 gives 0, 27 gives 1, 32 gives 1 and 33 gives 2. Positions outside the text are
    // limited to 0 and the length.
    const int expected[] = { 0, 0, 0, 1, 1, 1, 2, 2, 2 };
    for (size_t i = 0; i < std::size(xs); ++i)
        EXPECT_EQ(field->charIndexAtX(xs[i]), expected[i]) << xs[i];
    field->setText("");
    EXPECT_EQ(field->charIndexAtX(30), 0);
}

TEST_F(EditTextFixture, MouseSetsCaretAndSelection)
{
    field->setText("1234"); // 24 wide, starts at 18: boundaries 18, 24, 30, 36, 42
    // 25 lies in the second digit, left of its midpoint 27, so the caret goes before that digit,
    // to 1. The drag to 37 lies left of the midpoint 39 of the fourth digit and gives 3.
    field->mouseDown(MouseAt(*field, 25.0f));
    EXPECT_EQ(field->getCaret(), 1);
    EXPECT_FALSE(field->hasSelection());
    field->mouseDrag(MouseAt(*field, 37.0f));
    EXPECT_EQ(field->getSelectionStart(), 1);
    EXPECT_EQ(field->getSelectionEnd(), 3);
    field->mouseUp(MouseAt(*field, 37.0f));
    EXPECT_EQ(field->getSelectionEnd(), 3);
    // Shift-click extends from the anchor.
    field->mouseDown(MouseAt(*field, 42.0f, 1, juce::ModifierKeys::shiftModifier));
    EXPECT_EQ(field->getSelectionStart(), 1);
    EXPECT_EQ(field->getSelectionEnd(), 4);
    // A plain click clears it; a double click selects all.
    field->mouseDown(MouseAt(*field, 10.0f));
    EXPECT_FALSE(field->hasSelection());
    EXPECT_EQ(field->getCaret(), 0);
    // A single click at 30 would put the caret at 2. The click count of 2 makes the position
    // irrelevant.
    field->mouseDown(MouseAt(*field, 30.0f, 2));
    EXPECT_EQ(field->getSelectionStart(), 0);
    EXPECT_EQ(field->getSelectionEnd(), 4);

    // Disabled: the mouse changes nothing.
    field->setSelection(0, 0);
    field->setEnabled(false);
    field->mouseDown(MouseAt(*field, 40.0f, 2));
    field->mouseDrag(MouseAt(*field, 40.0f));
    EXPECT_FALSE(field->hasSelection());
    EXPECT_EQ(field->getCaret(), 0);
}

TEST_F(EditTextFixture, KeysWhileDisabledAndUnknownKeys)
{
    field->setText("12");
    field->setSelection(2, 2);
    field->setEnabled(false);
    // A disabled field still reports keys as consumed, so they do not travel on to parent
    // components, but neither text nor caret changes.
    EXPECT_TRUE(field->keyPressed(Char('5')));
    EXPECT_TRUE(field->keyPressed(Code(juce::KeyPress::backspaceKey)));
    EXPECT_TRUE(field->keyPressed(Code(juce::KeyPress::leftKey)));
    EXPECT_EQ(field->getText(), "12");
    EXPECT_EQ(field->getCaret(), 2);
    field->setEnabled(true);

    // Other keys are consumed and do nothing; control characters never
    // enter the text; letters do.
    EXPECT_TRUE(field->keyPressed(Code(juce::KeyPress::F1Key)));
    // With Ctrl held the text character is 1, a control character, although the key code is a
    // letter. Whether something can be typed has to be decided by the text character.
    EXPECT_TRUE(field->keyPressed(juce::KeyPress('A', juce::ModifierKeys::ctrlModifier, 1)));
    EXPECT_EQ(field->getText(), "12");
    Type("dB");
    EXPECT_EQ(field->getText(), "12dB");
    // The number pad types its digits.
    EXPECT_TRUE(field->keyPressed(juce::KeyPress(juce::KeyPress::numberPad7, juce::ModifierKeys(), '7')));
    EXPECT_EQ(field->getText(), "12dB7");
    EXPECT_TRUE(OvEditText::isTypable(Char(' ')));
    EXPECT_TRUE(OvEditText::isTypable(juce::KeyPress(juce::KeyPress::numberPadDecimalPoint, {}, '.')));
    EXPECT_FALSE(OvEditText::isTypable(Code(juce::KeyPress::tabKey)));
}

TEST_F(EditTextFixture, PaintsSelectionWithTheSecondFontAndTheCaret)
{
    field->setText("12"); // glyphs at 24..30 and 30..36
    auto img = brtest::text::SnapshotOnBlack(*field);
    // The expected pairs are the first column of the colour and one past its last, looked up in
    // one pixel row. (-1, -1) means the colour does not occur in that row.
    EXPECT_EQ(brtest::text::ColumnsOf(img, 5, kWhite), std::make_pair(24, 36));
    EXPECT_EQ(brtest::text::ColumnsOf(img, 5, kBlue), std::make_pair(-1, -1));

    // Only the second character is selected, so the fonts change at 30: white covers 24..30 and
    // blue 30..36.
    field->setSelection(1, 2);
    img = brtest::text::SnapshotOnBlack(*field);
    EXPECT_EQ(brtest::text::ColumnsOf(img, 5, kWhite), std::make_pair(24, 30));
    EXPECT_EQ(brtest::text::ColumnsOf(img, 5, kBlue), std::make_pair(30, 36));

    // The caret shows only while focused, 2 pixels wide after the caret's
    // characters, in the light colour, then the dark one.
    const juce::Colour on(OvEditText::kCaretOnColour), off(OvEditText::kCaretOffColour);
    field->setSelection(1, 1);
    EXPECT_EQ(brtest::text::ColumnsOf(brtest::text::SnapshotOnBlack(*field), 5, on), std::make_pair(-1, -1));
    // Called directly, so the component has no real keyboard focus. Painting the caret has to rely
    // on the field's own focus state.
    field->focusGained(juce::Component::focusChangedDirectly);
    EXPECT_TRUE(field->isFocused());
    EXPECT_FALSE(field->hasSelection()); // only Tab selects all
    img = brtest::text::SnapshotOnBlack(*field);
    // Rows 0 and 10 are the first and last of the 11 pixel high field, so the caret spans its full
    // height. It starts at 24 + 6 = 30, after one character.
    EXPECT_EQ(brtest::text::ColumnsOf(img, 0, on), std::make_pair(30, 32));
    EXPECT_EQ(brtest::text::ColumnsOf(img, 10, on), std::make_pair(30, 32));
    field->timerCallback();
    EXPECT_FALSE(field->isCaretOn());
    EXPECT_EQ(brtest::text::ColumnsOf(brtest::text::SnapshotOnBlack(*field), 0, off), std::make_pair(30, 32));
    // The caret moves from 1 to 2, so it is drawn at 24 + 12 = 36. It is lit again straight away,
    // without waiting for the next timer call.
    field->keyPressed(Code(juce::KeyPress::rightKey)); // moving restarts the blink
    EXPECT_TRUE(field->isCaretOn());
    EXPECT_EQ(brtest::text::ColumnsOf(brtest::text::SnapshotOnBlack(*field), 0, on), std::make_pair(36, 38));
}

TEST_F(EditTextFixture, FocusByTabSelectsAllAndLosingItDoesNotCommit)
{
    field->attachToParam(proc.get(), kOutputGain);
    const float before = Plain(*proc, kOutputGain);
    field->focusGained(juce::Component::focusChangedByTabKey);
    EXPECT_TRUE(field->isFocused());
    EXPECT_EQ(field->getSelectionStart(), 0);
    EXPECT_EQ(field->getSelectionEnd(), field->getText().length());
    Type("9");
    // Leaving the field resets caret and selection but keeps the typed "9" on display, while the
    // parameter holds its old value. Applying takes an explicit commit, such as Return.
    field->focusLost(juce::Component::focusChangedByMouseClick);
    EXPECT_FALSE(field->isFocused());
    EXPECT_FALSE(field->hasSelection());
    EXPECT_EQ(field->getCaret(), 0);
    EXPECT_EQ(field->getText(), "9"); // shown, not applied
    EXPECT_FLOAT_EQ(Plain(*proc, kOutputGain), before);
}

TEST_F(EditTextFixture, EveryKeyWritesOneInfoLine)
{
    InfoLog log;
    field->setText("12");
    field->setSelection(2, 2);
    field->keyPressed(Char('5'));
    field->keyPressed(Code(juce::KeyPress::backspaceKey));
    field->keyPressed(Code(juce::KeyPress::leftKey));
    field->keyPressed(Code(juce::KeyPress::deleteKey));
    field->keyPressed(Code(juce::KeyPress::escapeKey));
    const auto lines = InfoLog::Matching("keyPressed: ");
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_NE(lines[0].find("keyPressed: 53 (5)"), std::string::npos) << lines[0];
    EXPECT_NE(lines[1].find("keyPressed: 8 (backspace)"), std::string::npos) << lines[1];
    // The code of the arrow key is taken from JUCE because it differs between platforms, while 53
    // above is simply the character code of '5'.
    EXPECT_NE(lines[2].find("keyPressed: " + std::to_string(juce::KeyPress::leftKey) + " (left)"), std::string::npos)
        << lines[2];
    EXPECT_NE(lines[3].find("(delete)"), std::string::npos) << lines[3];
    EXPECT_NE(lines[4].find("keyPressed: 27 (escape)"), std::string::npos) << lines[4];
    EXPECT_NE(lines[0].find("OvComponents"), std::string::npos) << lines[0];

    // Below Info: nothing.
    InfoLog::Lines().clear();
    gOvLogLevel = 2;
    field->keyPressed(Char('5'));
    EXPECT_TRUE(InfoLog::Matching("keyPressed").empty());

    gOvLogLevel = 3;
    field->focusGained(juce::Component::focusChangedDirectly);
    field->focusLost(juce::Component::focusChangedDirectly);
    // 2 is the numeric value of focusChangedDirectly in JUCE's FocusChangeType. The call to each
    // handler must give exactly one line.
    EXPECT_EQ(InfoLog::Matching("focusGained cause 2 this ").size(), 1u);
    EXPECT_EQ(InfoLog::Matching("focusLost cause 2 this ").size(), 1u);
}

// Tab, Return and a double click through a real window's keyboard focus.
TEST_F(EditTextFixture, TabMovesToTheNextFieldAndReturnDropsTheFocus)
{
    // Real keyboard focus needs a component on the desktop, so the test is skipped where there is
    // no display.
    if (!brtest::PrepareDisplay())
        GTEST_SKIP() << "no display";
    juce::Component window;
    window.setBounds(100, 100, 200, 60);
    // Declared after the window, so both fields are destroyed first and remove themselves from a
    // parent that still exists.
    OvEditText first(white.get(), blue.get()), second(white.get(), blue.get());
    first.setBounds(0, 0, 60, 11);
    second.setBounds(0, 20, 60, 11);
    // The explicit order makes Tab go from first to second, independent of position or the order
    // in which they were added.
    first.setExplicitFocusOrder(1);
    second.setExplicitFocusOrder(2);
    window.addAndMakeVisible(first);
    window.addAndMakeVisible(second);
    window.addToDesktop(0);
    window.setVisible(true);
    window.toFront(true);
    // The system gives keyboard focus only to the active application, so the test waits for that
    // before it relies on focus.
    brtest::RunMessagesUntil([] { return juce::Process::isForegroundProcess(); });
    first.attachToParam(proc.get(), kOutputGain);
    second.attachToParam(proc.get(), kWetMix);

    first.mouseDown(MouseAt(first, 30.0f, 2)); // double click: all selected, focus taken
    ASSERT_TRUE(first.hasKeyboardFocus(false));
    EXPECT_TRUE(first.isFocused());
    EXPECT_EQ(first.getSelectionEnd(), first.getText().length());
    brtest::PeerType(first, "4");
    EXPECT_EQ(first.getText(), "4");
    // Tab commits before it moves on, unlike the bare focus loss tested above. The second field
    // then selects all its text because the focus reached it by Tab.
    brtest::PeerKey(first, Code(juce::KeyPress::tabKey));
    EXPECT_FLOAT_EQ(Plain(*proc, kOutputGain), 4.0f);
    EXPECT_FALSE(first.isFocused());
    EXPECT_TRUE(second.hasKeyboardFocus(false));
    EXPECT_TRUE(second.isFocused());
    EXPECT_EQ(second.getSelectionStart(), 0);
    EXPECT_EQ(second.getSelectionEnd(), second.getText().length());

    // Shift+Tab goes back.
    brtest::PeerKey(second, Code(juce::KeyPress::tabKey, juce::ModifierKeys::shiftModifier));
    EXPECT_TRUE(first.hasKeyboardFocus(false));

    // Coming back by Shift+Tab selected the old text again, so "-2" replaces it.
    brtest::PeerType(first, "-2");
    brtest::PeerKey(first, Code(juce::KeyPress::returnKey));
    EXPECT_FLOAT_EQ(Plain(*proc, kOutputGain), -2.0f);
    // Return commits and leaves no component focused, whereas Tab passes the focus on.
    EXPECT_EQ(juce::Component::getCurrentlyFocusedComponent(), nullptr);
    EXPECT_FALSE(first.isFocused());
}
