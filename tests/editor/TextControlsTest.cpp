// Bitmap-font texts: placement, ellipsis and painting, the peak read-out, and
// the discrete-value selector with its menu and stepping.
#include <gtest/gtest.h>

#include "tests/common/MessageLoop.h"
#include "tests/common/TestLocale.h"

#include <clocale>
#include <cmath>
#include <string>

#include "editor/OvTextControls.h"
#include "fxlib/FxUIParam.h"
#include "tests/common/TestDisplay.h"
#include "tests/editor/ModalTestUtil.h"
#include "tests/editor/TextTestUtil.h"
#include "tests/plugin/PluginTestUtil.h"

namespace
{
// Parameter indices. The first has 13 values, 0 to 12, and serves for wrapping and skipping; the
// second has just two, so its plain and normalised values are both 0 or 1.
constexpr int kReflType = 1;
constexpr int kLateAlg = 8;

class TextFixture : public brtest::ProcessorFixture
{
protected:
    // The controls are given bare pointers to these fonts. As fixture members the fonts outlive
    // the controls, which are locals of the test bodies. The two colours let a snapshot show which
    // font was drawn.
    std::unique_ptr<OvBitmapFont> white = brtest::text::MakeSolidFont("white", juce::Colours::white);
    std::unique_ptr<OvBitmapFont> red = brtest::text::MakeSolidFont("red", juce::Colours::red);
};

// A ChangeBroadcaster delivers its messages later, so tests call dispatchPendingMessages before
// they read the count.
struct ChangeCounter : juce::ChangeListener
{
    int count = 0;
    void changeListenerCallback(juce::ChangeBroadcaster*) override { ++count; }
};

// Counts what a listener on the parameter, such as a host, is told. The value arrives in
// normalised form.
struct HostCounter : juce::AudioProcessorParameter::Listener
{
    int count = 0;
    float last = -1.0f;
    void parameterValueChanged(int, float v) override
    {
        ++count;
        last = v;
    }
    // Empty because the interface requires it; gestures are not counted.
    void parameterGestureChanged(int, bool) override {}
};

float Plain(Br6Processor& p, int i)
{
    return FxUIParamGetValue(brtest::Param(p, i)->getDesc());
}

void SetPlain(Br6Processor& p, int i, float plain)
{
    OvParameter* param = brtest::Param(p, i);
    // setValue takes the normalised form, so the plain value is converted first.
    param->setValue(FxUIParamNormalize(param->getDesc(), plain));
}
} // namespace

//==============================================================================
// OvStaticText

TEST_F(TextFixture, StaticTextStartsEmptyAndCentred)
{
    // Justification codes are 0 for left or top, 1 for centred and 2 for right or bottom; a new
    // text is centred both ways.
    OvStaticText t(white.get());
    EXPECT_TRUE(t.getText().isEmpty());
    EXPECT_EQ(t.getHorizontalJustification(), 1);
    EXPECT_EQ(t.getVerticalJustification(), 1);
    EXPECT_FALSE(t.getEllipsis());
    EXPECT_EQ(t.getTextWidth(), 0);
    t.setText("12");
    EXPECT_EQ(t.getText(), "12");
    EXPECT_EQ(t.getTextWidth(), 12); // two digits of 6 pixels, no spacing
}

TEST_F(TextFixture, TextOriginForEveryJustification)
{
    // 40 x 21 component, "12" is 12 wide, the font 11 high.
    struct Case
    {
        int h, v, x, y;
    };
    // The space left over is 40 - 12 = 28 across and 21 - 11 = 10 down. Code 0 uses none of it, 1
    // uses half and 2 uses all, which gives 0, 14, 28 and 0, 5, 10.
    const Case cases[] = {
        { 0, 0, 0, 0 }, { 1, 0, 14, 0 }, { 2, 0, 28, 0 },
        { 0, 1, 0, 5 }, { 1, 1, 14, 5 }, { 2, 2, 28, 10 },
    };
    OvStaticText t(white.get());
    t.setBounds(0, 0, 40, 21);
    t.setText("12");
    for (const auto& c : cases)
    {
        SCOPED_TRACE(juce::String(c.h) + "," + juce::String(c.v));
        t.setJustification(c.h, c.v);
        EXPECT_EQ(t.getTextOrigin(), juce::Point<int>(c.x, c.y));
    }
    // The centring calls put a left/top text back in the middle.
    t.setJustification(0, 0);
    t.setHorizontallyCentred();
    t.setVerticallyCentred();
    EXPECT_EQ(t.getTextOrigin(), juce::Point<int>(14, 5));

    // A text wider than the component starts left of it (integer division
    // truncates towards zero): 60 pixels in 40 -> -10.
    t.setText("1234567890");
    EXPECT_EQ(t.getTextOrigin().x, -10);
    // Spacing widens every character.
    white->setSpacing(1);
    t.setText("12");
    // The extra pixel is added after the last character too: 2 x (6 + 1) = 14. The origin follows
    // as (40 - 14) / 2 = 13.
    EXPECT_EQ(t.getTextWidth(), 14);
    EXPECT_EQ(t.getTextOrigin().x, 13);
    white->setSpacing(0);
}

TEST_F(TextFixture, PaintDrawsTheTextAtItsOrigin)
{
    OvStaticText t(white.get());
    t.setBounds(0, 0, 40, 21);
    t.setText("12");
    const juce::Image img = brtest::text::SnapshotOnBlack(t);
    // The pair is the first coloured column and the one after the last, here 14 and 14 + 12 = 26.
    // An 11-pixel font starting at y 5 fills rows 5 to 15, so rows 4 and 16 must be empty,
    // reported as -1, -1.
    EXPECT_EQ(brtest::text::ColumnsOf(img, 5, juce::Colours::white), std::make_pair(14, 26));
    EXPECT_EQ(brtest::text::ColumnsOf(img, 15, juce::Colours::white), std::make_pair(14, 26));
    EXPECT_EQ(brtest::text::ColumnsOf(img, 4, juce::Colours::white), std::make_pair(-1, -1));
    EXPECT_EQ(brtest::text::ColumnsOf(img, 16, juce::Colours::white), std::make_pair(-1, -1));

    // The font can be changed; no font draws nothing.
    t.setFont(red.get());
    EXPECT_EQ(brtest::text::ColumnsOf(brtest::text::SnapshotOnBlack(t), 5, juce::Colours::red), std::make_pair(14, 26));
    t.setFont(nullptr);
    // Without a font the width is 0, so measuring has to cope with a null font as well as
    // painting.
    EXPECT_EQ(t.getTextWidth(), 0);
    EXPECT_EQ(brtest::text::ColumnsOf(brtest::text::SnapshotOnBlack(t), 5, juce::Colours::red), std::make_pair(-1, -1));
}

// The dots are never cut themselves. At width 2 the result is still "...", 9 pixels wide, so a
// shortened text can be wider than the width asked for.
TEST_F(TextFixture, EllipsisShortensOnlyTooWideTexts)
{
    // "ABCDEFGH": eight glyphs of 6 pixels (48); "." is 3 wide, so the dots
    // take 9. The character before the first that does not fit goes too.
    struct Case
    {
        int width;
        const char* shown;
    };
    const Case cases[] = {
        { 48, "ABCDEFGH" }, { 60, "ABCDEFGH" }, // fits: unchanged
        { 47, "ABCDE..." },                     // room 38: F would end at 36, G at 42 > 38
        { 30, "AB..." },                        // room 21: D is the first that does not fit
        { 21, "A..." },                         // room 12: C does not fit
        { 16, "..." },                          // room 7: B does not fit, nothing before it stays
        { 9, "..." },                           // room 0: not even A
        { 2, "..." },                           // negative room
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.width);
        EXPECT_EQ(OvStaticText::FitWithEllipsis(*white, "ABCDEFGH", c.width), c.shown);
    }

    // Painted: "AB..." (21 pixels) centred in 30 starts at 4; without the
    // ellipsis the 48-pixel text covers the whole component.
    OvStaticText t(white.get());
    t.setBounds(0, 0, 30, 11);
    t.setText("ABCDEFGH");
    // The unshortened text starts at (30 - 48) / 2 = -9 and ends at 39, so clipping leaves columns
    // 0 to 30 filled.
    EXPECT_EQ(brtest::text::ColumnsOf(brtest::text::SnapshotOnBlack(t), 5, juce::Colours::white), std::make_pair(0, 30));
    t.setEllipsis(true);
    // (30 - 21) / 2 is 4 after truncation, and 4 + 21 = 25.
    EXPECT_EQ(brtest::text::ColumnsOf(brtest::text::SnapshotOnBlack(t), 5, juce::Colours::white), std::make_pair(4, 25));
    EXPECT_EQ(t.getText(), "ABCDEFGH"); // only the drawing is shortened
}

TEST_F(TextFixture, CharactersOutsideTheFontTakeOneGlyphEach)
{
    // One glyph per character: "\xc3\xa9" (e acute) is one character that
    // draws as the first glyph (the space, 6 wide); "~" is the last glyph.
    OvStaticText t(white.get());
    t.setText(juce::String::fromUTF8("a\xc3\xa9~"));
    // The text is four bytes long in UTF-8 but has three characters. Measuring by bytes would
    // count the accented letter twice.
    EXPECT_EQ(OvStaticText::GlyphString(t.getText()).size(), 3u);
    // The letter and the substitute space are 6 wide each, and the last glyph is 9.
    EXPECT_EQ(t.getTextWidth(), 6 + 6 + 9);
}

//==============================================================================
// OvPeakText

TEST_F(TextFixture, PeakTextSequence)
{
    // The first font is for normal readings and the second for readings above 0.
    OvPeakText peak(white.get(), red.get());
    EXPECT_EQ(peak.getText(), "-96");
    EXPECT_EQ(peak.getFont(), white.get());
    EXPECT_EQ(peak.getHorizontalJustification(), 1);
    EXPECT_EQ(peak.getVerticalJustification(), 1);

    struct Step
    {
        float offered;
        const char* shown;
        bool over;
    };
    // One control runs through all the steps, so each row depends on the ones before it. The font
    // follows the value and not the text: 0.02 reads "0" but is above 0 and turns the over font
    // on. NaN compares false with everything, so it never replaces the held peak.
    const Step steps[] = {
        { -3.14f, "-3.1", false },
        { -12.3f, "-3.1", false }, // lower: ignored
        { 0.02f, "0", true },      // above 0: the over font, shown as 0
        { 9.94f, "9.9", true },
        { 9.96f, "10", true },
        { 9.96f, "10", true },     // equal: ignored
        { 5.0f, "10", true },
        { std::nanf(""), "10", true },
        { 45.6f, "46", true },
    };
    for (const auto& s : steps)
    {
        SCOPED_TRACE(s.offered);
        peak.setPeak(s.offered);
        EXPECT_EQ(peak.getText(), s.shown);
        EXPECT_EQ(peak.getFont(), s.over ? red.get() : white.get());
    }

    // Reset has to bring back the normal font along with the start value; the control was in the
    // over state until here.
    peak.reset();
    EXPECT_EQ(peak.getText(), "-96");
    EXPECT_EQ(peak.getFont(), white.get());
    EXPECT_FLOAT_EQ(peak.getPeak(), -96.0f);
    // Below the start value of -96, so it is ignored like any other lower reading.
    peak.setPeak(-100.0f);
    EXPECT_EQ(peak.getText(), "-96");
    peak.setPeak(-95.96f); // magnitude not below 9.95: no decimal
    EXPECT_EQ(peak.getText(), "-96");
    // The text is "-96" before and after, so the stored value is what shows that -95.96 was
    // accepted.
    EXPECT_FLOAT_EQ(peak.getPeak(), -95.96f);
    peak.setPeak(-0.04f); // magnitude below 0.05 reads 0, never "-0.0"
    EXPECT_EQ(peak.getText(), "0");
    // -0.04 reads "0" but is not above 0, so the normal font stays.
    EXPECT_EQ(peak.getFont(), white.get());
}

TEST(PeakTextFormat, RoundingBoundaries)
{
    struct Case
    {
        float x;
        const char* text;
    };
    // Below a magnitude of 9.95 one decimal is shown, from there on none. That is the point where
    // one decimal would round up to "10.0", so the longer form never appears.
    const Case cases[] = {
        { 9.95f, "9.9" }, // 9.9499998 as a float: still one decimal
        { -9.95f, "-9.9" },
        { 9.9500008f, "10" },
        { 0.05f, "0.1" },   // 0.050000001 is not below 0.05
        { 0.049f, "0" },
        { -0.0f, "0" },
        { -3.15f, "-3.2" }, // -3.1500001
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.x);
        EXPECT_EQ(OvPeakText::FormatPeak(c.x), c.text);
    }
}

TEST(PeakTextFormat, DecimalPointWhateverTheLocale)
{
    // Declared outside the inner block so the results outlive the comma locale. The comparisons
    // then run with the normal locale restored.
    juce::String a, b;
    {
        brtest::ScopedCommaLocale comma;
        if (!comma.active)
            GTEST_SKIP() << "no decimal-comma locale installed";
        // A conversion that follows the C locale would give "-3,1" here.
        a = OvPeakText::FormatPeak(-3.14f);
        b = OvPeakText::FormatPeak(0.5f);
    }
    EXPECT_EQ(a, "-3.1");
    EXPECT_EQ(b, "0.5");
}

TEST_F(TextFixture, PeakTextClickAndVariants)
{
    OvPeakText peak(white.get(), red.get());
    peak.setPeak(3.0f);
    ASSERT_EQ(peak.getText(), "3.0");
    ASSERT_EQ(peak.getFont(), red.get());
    // The event is handed over directly, so no window is needed. A click does the same as reset,
    // for text and font alike.
    peak.mouseDown(juce::MouseEvent(juce::Desktop::getInstance().getMainMouseSource(), {}, {}, 0.0f, 0.0f, 0.0f,
                                    0.0f, 0.0f, &peak, &peak, juce::Time::getCurrentTime(), {},
                                    juce::Time::getCurrentTime(), 1, false));
    EXPECT_EQ(peak.getText(), "-96");
    EXPECT_EQ(peak.getFont(), white.get());

    // Tracking a minimum: reset shows 0, only lower values count.
    peak.setDownGoing(true);
    peak.reset();
    EXPECT_EQ(peak.getText(), "0");
    peak.setPeak(1.0f);
    EXPECT_EQ(peak.getText(), "0");
    // The magnitude is not below 9.95, so there is no decimal.
    peak.setPeak(-20.0f);
    EXPECT_EQ(peak.getText(), "-20");

    // Blank at reset and at or below zero.
    peak.setDownGoing(false);
    peak.setBlankOnReset(true);
    peak.setBlankAtOrBelowZero(true);
    peak.reset();
    EXPECT_TRUE(peak.getText().isEmpty());
    // -6 is above the start value of -96, but with this option a reading at or below 0 stays
    // blank.
    peak.setPeak(-6.0f);
    EXPECT_TRUE(peak.getText().isEmpty());
    peak.setPeak(1.5f);
    EXPECT_EQ(peak.getText(), "1.5");
}

//==============================================================================
// OvStaticTextPopupCtl

TEST_F(TextFixture, PopupShowsTheValueText)
{
    auto proc = brtest::MakeProcessor();
    ASSERT_NE(proc, nullptr);
    OvStaticTextPopupCtl popup(white.get(), proc.get(), kReflType);
    EXPECT_TRUE(popup.getText().isEmpty()); // until updateText
    SetPlain(*proc, kReflType, 5.0f);
    popup.updateText();
    const OvParameter* p = brtest::Param(*proc, kReflType);
    // The control shows the parameter's own display text, looked up by its normalised value.
    EXPECT_EQ(popup.getText(), p->getDisplayText(p->getValue()));
    EXPECT_TRUE(popup.getText().isNotEmpty());
    // Items start out enabled, one for each of the 13 values. An index past the end counts as
    // disabled, not as an error.
    for (int i = 0; i <= 12; ++i)
        EXPECT_TRUE(popup.isItemEnabled(i)) << i;
    EXPECT_FALSE(popup.isItemEnabled(13));
    // Without a value map, item index and value are the same number in both directions.
    EXPECT_EQ(popup.itemIndexOfValue(7), 7);
    EXPECT_EQ(popup.valueOfItem(7), 7);
}

TEST_F(TextFixture, PopupStepWrapsAroundBothWays)
{
    auto proc = brtest::MakeProcessor();
    ASSERT_NE(proc, nullptr);
    struct Case
    {
        int param;
        float from;
        bool up;
        float to;
    };
    // Stepping goes round at both ends: 12 up gives 0 and 0 down gives 12. With two values, up and
    // down from 0 both lead to 1.
    const Case cases[] = {
        { kReflType, 12.0f, true, 0.0f }, { kReflType, 0.0f, false, 12.0f }, { kReflType, 4.0f, true, 5.0f },
        { kReflType, 4.0f, false, 3.0f }, { kLateAlg, 0.0f, true, 1.0f },   { kLateAlg, 1.0f, true, 0.0f },
        { kLateAlg, 0.0f, false, 1.0f },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(juce::String(c.param) + " from " + juce::String(c.from) + (c.up ? " up" : " down"));
        OvStaticTextPopupCtl popup(white.get(), proc.get(), c.param);
        ChangeCounter changes;
        popup.addChangeListener(&changes);
        HostCounter host;
        OvParameter* p = brtest::Param(*proc, c.param);
        SetPlain(*proc, c.param, c.from);
        // Attached after the start value is set, so that preparing the case cannot add to the
        // count.
        p->addListener(&host);
        popup.step(c.up);
        // Delivers the waiting change message now, without a running message loop.
        popup.dispatchPendingMessages();
        // The parameter outlives this loop pass but the counter does not, so the listener has to
        // be removed or the next case would call a dead object.
        p->removeListener(&host);
        // The counter is declared after the control and so destroyed before it; removing it keeps
        // the control from holding a dangling listener.
        popup.removeChangeListener(&changes);
        EXPECT_FLOAT_EQ(Plain(*proc, c.param), c.to);
        EXPECT_EQ(changes.count, 1);
        EXPECT_EQ(host.count, 1); // the host is told
        EXPECT_EQ(popup.getText(), p->getDisplayText(p->getValue()));
    }
}

TEST_F(TextFixture, PopupStepSkipsDisabledItems)
{
    auto proc = brtest::MakeProcessor();
    ASSERT_NE(proc, nullptr);
    OvStaticTextPopupCtl popup(white.get(), proc.get(), kLateAlg);
    ChangeCounter changes;
    popup.addChangeListener(&changes);
    SetPlain(*proc, kLateAlg, 0.0f);

    popup.setItemEnabled(1, false);
    // The search goes all the way round and may end where it began. Without that limit it would
    // not stop when no item is enabled, as in the next two calls.
    popup.step(true); // the only other item is disabled: back to 0 itself
    EXPECT_FLOAT_EQ(Plain(*proc, kLateAlg), 0.0f);
    // With nothing enabled the value stays and nothing is announced.
    popup.setItemEnabled(0, false);
    popup.step(true);
    popup.step(false);
    popup.dispatchPendingMessages();
    EXPECT_FLOAT_EQ(Plain(*proc, kLateAlg), 0.0f);
    // The three steps share one dispatch, and a ChangeBroadcaster merges waiting changes into a
    // single callback.
    EXPECT_EQ(changes.count, 1);
    popup.removeChangeListener(&changes);

    OvStaticTextPopupCtl refl(white.get(), proc.get(), kReflType);
    SetPlain(*proc, kReflType, 0.0f);
    refl.setItemEnabled(1, false);
    refl.setItemEnabled(2, false);
    // From 0 upwards, 1 and 2 are disabled, so the step lands on 3. The step down passes the same
    // two and returns to 0.
    refl.step(true);
    EXPECT_FLOAT_EQ(Plain(*proc, kReflType), 3.0f);
    refl.step(false);
    EXPECT_FLOAT_EQ(Plain(*proc, kReflType), 0.0f);
}

TEST_F(TextFixture, PopupMenuListsEveryValue)
{
    auto proc = brtest::MakeProcessor();
    ASSERT_NE(proc, nullptr);
    SetPlain(*proc, kLateAlg, 0.0f);
    OvStaticTextPopupCtl popup(white.get(), proc.get(), kLateAlg);
    // buildMenu writes the current position here. Starting at -1 shows that the 0 checked below
    // really was written.
    int current = -1;
    const juce::PopupMenu menu = popup.buildMenu(current);
    EXPECT_EQ(current, 0);
    ASSERT_EQ(menu.getNumItems(), 2);
    const OvParameter* p = brtest::Param(*proc, kLateAlg);
    juce::PopupMenu::MenuItemIterator it(menu);
    int n = 0;
    while (it.next())
    {
        const auto& item = it.getItem();
        // IDs are the position plus 1, because a PopupMenu result of 0 means that nothing was
        // chosen.
        EXPECT_EQ(item.itemID, n + 1);
        // getDisplayText takes a normalised value. Passing n works because with two values the
        // normalised forms are 0 and 1.
        EXPECT_EQ(item.text, p->getDisplayText((float)n));
        EXPECT_TRUE(item.isEnabled);
        EXPECT_EQ(item.isTicked, n == 0);
        ++n;
    }

    SetPlain(*proc, kReflType, 7.0f);
    OvStaticTextPopupCtl refl(white.get(), proc.get(), kReflType);
    const juce::PopupMenu reflMenu = refl.buildMenu(current);
    EXPECT_EQ(current, 7);
    EXPECT_EQ(reflMenu.getNumItems(), 13);
    juce::PopupMenu::MenuItemIterator r(reflMenu);
    juce::StringArray texts;
    while (r.next())
    {
        texts.add(r.getItem().text);
        // Value 7 is at position 7 and therefore has ID 8; no other item may be ticked.
        EXPECT_EQ(r.getItem().isTicked, r.getItem().itemID == 8);
    }
    // Every pattern has its own name.
    texts.removeDuplicates(false);
    // The duplicates were removed with case taken into account, so 13 are left only if all the
    // names differ.
    EXPECT_EQ(texts.size(), 13);
}

TEST_F(TextFixture, PopupMenuChoiceSetsTheParameter)
{
    auto proc = brtest::MakeProcessor();
    ASSERT_NE(proc, nullptr);
    SetPlain(*proc, kLateAlg, 0.0f);
    OvStaticTextPopupCtl popup(white.get(), proc.get(), kLateAlg);
    ChangeCounter changes;
    popup.addChangeListener(&changes);

    popup.applyMenuResult(0); // closed without a choice
    popup.dispatchPendingMessages();
    EXPECT_EQ(changes.count, 0);
    EXPECT_FLOAT_EQ(brtest::Param(*proc, kLateAlg)->getValue(), 0.0f);

    // ID 2 is position 1, which without a map is value 1.
    popup.applyMenuResult(2);
    popup.dispatchPendingMessages();
    EXPECT_EQ(changes.count, 1);
    EXPECT_FLOAT_EQ(brtest::Param(*proc, kLateAlg)->getValue(), 1.0f);
    EXPECT_FLOAT_EQ(Plain(*proc, kLateAlg), 1.0f);
    const OvParameter* p = brtest::Param(*proc, kLateAlg);
    EXPECT_EQ(popup.getText(), p->getDisplayText(1.0f));
    popup.removeChangeListener(&changes);
}

TEST_F(TextFixture, PopupOwnListAndValueMap)
{
    // With no processor and index -1 the control works on a list of its own and keeps its own
    // selection, which starts at -1.
    OvStaticTextPopupCtl own(white.get(), nullptr, -1);
    int current = 0;
    EXPECT_EQ(own.buildMenu(current).getNumItems(), 0); // no selection: no menu
    own.setItems({ "one", "two", "three" });
    own.step(true); // no selection: nothing
    EXPECT_EQ(own.getOwnSelection(), -1);
    own.setOwnSelection(0);
    EXPECT_EQ(own.getText(), "one");
    // Its own list wraps like a parameter's: down from 0 goes to 2, the last of three.
    own.step(false);
    EXPECT_EQ(own.getOwnSelection(), 2);
    EXPECT_EQ(own.getText(), "three");
    own.step(true);
    EXPECT_EQ(own.getText(), "one");
    const juce::PopupMenu menu = own.buildMenu(current);
    EXPECT_EQ(menu.getNumItems(), 3);
    EXPECT_EQ(current, 0);
    // The ID is again one more than the position, so 2 selects "two".
    own.applyMenuResult(2);
    EXPECT_EQ(own.getText(), "two");

    // The map translations: the position of a value (-1 when absent) and
    // the value of a position (0 beyond the map).
    own.setValueMap({ 2, 0, 1 });
    EXPECT_EQ(own.itemIndexOfValue(1), 2);
    EXPECT_EQ(own.itemIndexOfValue(5), -1);
    EXPECT_EQ(own.valueOfItem(0), 2);
    EXPECT_EQ(own.valueOfItem(3), 0);
    EXPECT_EQ(own.valueOfItem(-1), 0);
    own.clearValueMap();
    // With the map gone the number comes back unchanged, even 5, which is beyond the three items.
    EXPECT_EQ(own.itemIndexOfValue(5), 5);

    // A value map on a parameter: positions 0, 1 stand for values 1, 0.
    auto proc = brtest::MakeProcessor();
    ASSERT_NE(proc, nullptr);
    OvStaticTextPopupCtl mapped(white.get(), proc.get(), kLateAlg);
    mapped.setValueMap({ 1, 0 });
    SetPlain(*proc, kLateAlg, 1.0f);
    mapped.buildMenu(current);
    // The map applies when the menu is built as well: value 1 is at position 0, so that is the
    // current item.
    EXPECT_EQ(current, 0);
    mapped.applyMenuResult(2); // position 1 -> value 0
    EXPECT_FLOAT_EQ(Plain(*proc, kLateAlg), 0.0f);
}

TEST_F(TextFixture, PopupWithoutAParameterDoesNothing)
{
    auto proc = brtest::MakeProcessor();
    ASSERT_NE(proc, nullptr);
    // There is no parameter at this index. The calls below must then do nothing, in place of using
    // a null parameter.
    OvStaticTextPopupCtl popup(white.get(), proc.get(), 200);
    int current = 0;
    EXPECT_EQ(popup.buildMenu(current).getNumItems(), 0);
    popup.step(true);
    popup.applyMenuResult(1);
    popup.updateText();
    EXPECT_TRUE(popup.getText().isEmpty());
    EXPECT_FALSE(popup.isItemEnabled(0));
}

// The real menu, run modally as a click runs it.
TEST_F(TextFixture, PopupClickRunsTheMenu)
{
    // Checked in the body because the rest of this fixture's tests run without a display.
    if (!brtest::PrepareDisplay())
        GTEST_SKIP() << "no display";
    auto proc = brtest::MakeProcessor();
    ASSERT_NE(proc, nullptr);
    SetPlain(*proc, kLateAlg, 0.0f);

    // Declared before the control, so the control is destroyed first and can detach itself from
    // its parent. addAndMakeVisible does not take ownership of it.
    juce::Component window;
    window.setBounds(100, 100, 200, 100);
    OvStaticTextPopupCtl popup(white.get(), proc.get(), kLateAlg);
    popup.setBounds(10, 10, 100, 20);
    window.addAndMakeVisible(popup);
    // Gives the component a native window, which the menu needs in order to open beside the
    // control.
    window.addToDesktop(0);
    window.setVisible(true);
    // An open menu closes itself when no window of the process is active.
    window.toFront(true);
    brtest::RunMessagesUntil([] { return juce::Process::isForegroundProcess(); });
    ChangeCounter changes;
    popup.addChangeListener(&changes);
    brtest::ModalGuard guard;
    const auto click = juce::MouseEvent(juce::Desktop::getInstance().getMainMouseSource(), { 5.0f, 5.0f }, {}, 0.0f,
                                        0.0f, 0.0f, 0.0f, 0.0f, &popup, &popup, juce::Time::getCurrentTime(),
                                        { 5.0f, 5.0f }, juce::Time::getCurrentTime(), 1, false);

    // Dismissed without a choice: nothing changes, nothing is announced.
    juce::Timer::callAfterDelay(300, [] { juce::PopupMenu::dismissAllActiveMenus(); });
    // Blocks until the menu has closed, so the dismissal above has to be scheduled first.
    popup.mouseDown(click);
    popup.dispatchPendingMessages();
    EXPECT_EQ(changes.count, 0);
    EXPECT_FLOAT_EQ(Plain(*proc, kLateAlg), 0.0f);

    // Down twice to the second item, then Return.
    brtest::WhenModal(300, [](juce::Component& menuWindow) {
        menuWindow.keyPressed(juce::KeyPress(juce::KeyPress::downKey));
        menuWindow.keyPressed(juce::KeyPress(juce::KeyPress::downKey));
        menuWindow.keyPressed(juce::KeyPress(juce::KeyPress::returnKey));
    });
    // Blocks in the same way; the queued key presses reach the menu from inside this call, and the
    // choice has been applied when it returns.
    popup.mouseDown(click);
    popup.dispatchPendingMessages();
    EXPECT_EQ(changes.count, 1);
    EXPECT_FLOAT_EQ(brtest::Param(*proc, kLateAlg)->getValue(), 1.0f);
    // The counter is destroyed before the control, so it must be detached here.
    popup.removeChangeListener(&changes);
}
