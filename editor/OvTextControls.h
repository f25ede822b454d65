#pragma once
// Panel texts drawn with a bitmap font: a plain text, a selector that shows a
// discrete parameter's value and picks another from a popup menu or steps
// through the values, and the output peak read-out. The fonts belong to the
// editor and are lent by pointer. Message thread only.

#include <juce_gui_basics/juce_gui_basics.h>

#include <string>

#include "editor/OvImages.h"

class OvProcessor;
class OvParameter;

// A text drawn with an OvBitmapFont, justified in the component.
class OvStaticText : public juce::Component, public juce::SettableTooltipClient
{
public:
    // Empty text, centred both ways, ellipsis off.
    explicit OvStaticText(OvBitmapFont* font);
    ~OvStaticText() override;

    void paint(juce::Graphics& g) override;

    // Stores the text and repaints when it differs from the current one.
    virtual void setText(const juce::String& newText);
    const juce::String& getText() const { return text; }
    void setFont(OvBitmapFont* newFont);
    OvBitmapFont* getFont() const { return font; }
    void setHorizontallyCentred();
    void setVerticallyCentred();
    // 0 left/top, 1 centred, 2 right/bottom.
    void setJustification(int horizontal, int vertical);
    int getHorizontalJustification() const { return hJustification; }
    int getVerticalJustification() const { return vJustification; }
    // Shortens a text wider than the component with "...".
    void setEllipsis(bool on);
    bool getEllipsis() const { return ellipsis; }

    // The font's width of the current text (0 without a font).
    int getTextWidth() const;
    // Top-left point of the current text inside the component.
    juce::Point<int> getTextOrigin() const;

    // The text as the font draws it: one byte per character, characters
    // outside ASCII turned into a byte the font draws as its first glyph, so
    // character positions and drawn glyphs always line up.
    static std::string GlyphString(const juce::String& s);
    // The text paint draws: the text itself, or, with the ellipsis on and a
    // text wider than `width`, its head followed by "...".
    static std::string FitWithEllipsis(const OvBitmapFont& font, const std::string& glyphs, int width);

protected:
    // The origin of a text `textWidth` pixels wide.
    juce::Point<int> originFor(int textWidth) const;

    OvBitmapFont* font;
    juce::String text;
    int hJustification = 1;
    int vJustification = 1;
    bool ellipsis = false;

    JUCE_DECLARE_NON_COPYABLE(OvStaticText)
};

// Shows a discrete parameter's value text; a click opens a menu of all its
// values, step() moves to the next or previous one, wrapping around. Every
// change the user makes is set through the processor (host notified, undo
// recorded) and announced with a change message.
// With a negative parameter index the control works on its own item list.
class OvStaticTextPopupCtl : public OvStaticText, public juce::ChangeBroadcaster
{
public:
    OvStaticTextPopupCtl(OvBitmapFont* font, OvProcessor* processor, int paramIndex);
    ~OvStaticTextPopupCtl() override;

    void mouseDown(const juce::MouseEvent& e) override;

    // The next (up) or previous enabled value, wrapping around.
    virtual void step(bool up);
    // Shows the current value's text.
    void updateText();

    // Value-map translations: identity without the map; with it, the position
    // of a value (-1 when absent) and the value of a position (0 beyond it).
    int itemIndexOfValue(int value) const;
    int valueOfItem(int position) const;

    // The menu mouseDown shows: ids are positions + 1, the current one
    // ticked. `current` receives the position of the current value (-1 when
    // there is none). Empty when there is nothing to choose from.
    juce::PopupMenu buildMenu(int& current) const;
    // Acts on the id the menu returned: 0 (closed without a choice) does
    // nothing; otherwise the choice is applied, shown and announced.
    void applyMenuResult(int id);

    // Facilities the product does not use: a value map, disabled items and
    // the control's own item list.
    void setValueMap(const juce::Array<int>& map);
    void clearValueMap();
    void setItemEnabled(int position, bool enabled);
    bool isItemEnabled(int position) const;
    void setItems(const juce::StringArray& newItems);
    void setOwnSelection(int position);
    int getOwnSelection() const { return ownSelection; }

    int getParamIndex() const { return paramIndex; }

private:
    OvParameter* getParam() const;
    // Number of positions - 1 (n) and the range's minimum; false without a parameter.
    bool getRange(int& min, int& n) const;
    // The position of the current value (map position with the map).
    int currentPosition() const;
    // The enabled position after `from` going by d, wrapping over 0..n; -1 when none is enabled.
    int nextEnabled(int from, int d, int n) const;

    OvProcessor* processor;
    int paramIndex;
    bool useValueMap = false;
    juce::Array<int> valueMap;
    juce::Array<bool> itemEnabled;
    juce::StringArray items;
    int ownSelection = -1;

    JUCE_DECLARE_NON_COPYABLE(OvStaticTextPopupCtl)
};

// The highest output level (dB) offered since the last reset; from the first
// peak above 0 dB on it is drawn in the over font. A click resets it.
class OvPeakText : public OvStaticText
{
public:
    OvPeakText(OvBitmapFont* normalFont, OvBitmapFont* overFont);
    ~OvPeakText() override;

    void mouseDown(const juce::MouseEvent& e) override;

    virtual void reset();
    void setPeak(float dB);
    float getPeak() const { return peak; }

    // Variants the product does not use.
    void setBlankOnReset(bool on) { blankOnReset = on; }
    void setDownGoing(bool on) { downGoing = on; }
    void setBlankAtOrBelowZero(bool on) { blankAtOrBelowZero = on; }

    // The text a peak reads as: "0" below 0.05 in magnitude, one decimal
    // below 9.95, none above (independent of the C locale).
    static juce::String FormatPeak(float dB);

private:
    OvBitmapFont* normalFont;
    OvBitmapFont* overFont;
    bool blankOnReset = false;
    bool downGoing = false;
    bool blankAtOrBelowZero = false;
    float peak = -96.0f;

    JUCE_DECLARE_NON_COPYABLE(OvPeakText)
};
