/*
 * Draws bitmap-font labels and builds on them a popup selector for a discrete parameter and a peak
 * read-out. Text changes go through setText; paint then turns the stored string into one-byte
 * glyphs, shortens it if asked and places it by the two justification codes. The selector thinks
 * in menu positions counted from 0: a click or a step finds a position, translates it to a value,
 * hands that to the processor or keeps it as its own selection, then refreshes the text and
 * broadcasts a change. The peak read-out keeps a running extreme and changes font until it is
 * reset.
 */
#include "editor/OvTextControls.h"

#include <cmath>

#include "editor/OvEditor.h"
#include "editor/OvWindowFocus.h"
#include "fxlib/FxUIParam.h"
#include "plugin/OvParameter.h"
#include "plugin/OvProcessor.h"

//==============================================================================
// OvStaticText

OvStaticText::OvStaticText(OvBitmapFont* f) : font(f) {}

OvStaticText::~OvStaticText() = default;

// Walks the string by character, not by UTF-8 byte, so "Zoé" gives three bytes, the last being
// 0x80.
std::string OvStaticText::GlyphString(const juce::String& s)
{
    std::string out;
    out.reserve((size_t)s.length());
    for (auto p = s.getCharPointer(); !p.isEmpty();)
    {
        const juce::juce_wchar c = p.getAndAdvance();
        // A byte from 128 up is drawn as the first glyph; one byte per
        // character keeps positions and glyphs in step.
        out.push_back(c >= 0 && c < 128 ? (char)c : (char)0x80);
    }
    return out;
}

std::string OvStaticText::FitWithEllipsis(const OvBitmapFont& f, const std::string& glyphs, int width)
{
    const int w = f.getTextWidth(glyphs.c_str());
    if (width >= w)
        return glyphs;
    // Room is what the three dots leave. With every glyph 6 wide and a width of 40, room is 22:
    // three glyphs take 18, the fourth would reach 24, so i is 3 and keep is 2, giving two glyphs
    // and the dots, 30 wide. If room is negative the loop stops at i = 0 and the dots stand alone.
    const int room = width - 3 * f.getCharAdvance('.');
    int sum = 0;
    size_t keep = glyphs.size();
    for (size_t i = 0; i < glyphs.size(); ++i)
    {
        const int advance = f.getCharAdvance(glyphs[i]);
        if (sum + advance > room)
        {
            // The character before the one that no longer fits goes too,
            // leaving a little air before the dots.
            keep = i == 0 ? 0 : i - 1;
            break;
        }
        sum += advance;
    }
    return glyphs.substr(0, keep) + "...";
}

juce::Point<int> OvStaticText::originFor(int textWidth) const
{
    const int h = font != nullptr ? font->getHeight() : 0;
    const int W = getWidth();
    const int H = getHeight();
    // A centred text 40 wide in a component 100 wide starts at 30. A text wider than the component
    // gets a negative x when centred or right-aligned, so its head is cut off.
    const int x = hJustification == 0 ? 0 : hJustification == 1 ? (W - textWidth) / 2 : W - textWidth;
    const int y = vJustification == 0 ? 0 : vJustification == 1 ? (H - h) / 2 : H - h;
    return { x, y };
}

juce::Point<int> OvStaticText::getTextOrigin() const
{
    return originFor(getTextWidth());
}

int OvStaticText::getTextWidth() const
{
    return font != nullptr ? font->getTextWidth(GlyphString(text).c_str()) : 0;
}

void OvStaticText::paint(juce::Graphics& g)
{
    if (font == nullptr)
        return;
    std::string shown = GlyphString(text);
    if (ellipsis)
        shown = FitWithEllipsis(*font, shown, getWidth());
    // Measured after shortening, so a centred or right-aligned text is placed by what is really
    // drawn, dots included.
    const juce::Point<int> origin = originFor(font->getTextWidth(shown.c_str()));
    font->drawText(g, origin.x, origin.y, shown.c_str());
}

void OvStaticText::setText(const juce::String& newText)
{
    if (newText == text)
        return;
    text = newText;
    repaint();
}

void OvStaticText::setFont(OvBitmapFont* newFont)
{
    font = newFont;
    repaint();
}

void OvStaticText::setHorizontallyCentred()
{
    hJustification = 1;
    repaint();
}

void OvStaticText::setVerticallyCentred()
{
    vJustification = 1;
    repaint();
}

void OvStaticText::setJustification(int horizontal, int vertical)
{
    hJustification = juce::jlimit(0, 2, horizontal);
    vJustification = juce::jlimit(0, 2, vertical);
    repaint();
}

void OvStaticText::setEllipsis(bool on)
{
    ellipsis = on;
    repaint();
}

//==============================================================================
// OvStaticTextPopupCtl

OvStaticTextPopupCtl::OvStaticTextPopupCtl(OvBitmapFont* f, OvProcessor* p, int index)
    : OvStaticText(f), processor(p), paramIndex(index)
{
    // Positions run from 0 to n inclusive: a range of 3 to 7 gives n = 4 and five enabled entries.
    // With a negative index getRange fails and the list stays empty until setItems fills it.
    int min = 0, n = 0;
    if (getRange(min, n))
        for (int i = 0; i <= n; ++i)
            itemEnabled.add(true);
    setHorizontallyCentred();
    setVerticallyCentred();
}

OvStaticTextPopupCtl::~OvStaticTextPopupCtl() = default;

OvParameter* OvStaticTextPopupCtl::getParam() const
{
    if (processor == nullptr || paramIndex < 0)
        return nullptr;
    return processor->GetOvParam(paramIndex);
}

// The outputs may be used only when this returns true, which also guarantees that getParam and its
// descriptor are not null; currentPosition relies on that. A range with a single value is valid
// and gives n = 0.
bool OvStaticTextPopupCtl::getRange(int& min, int& n) const
{
    const OvParameter* p = getParam();
    if (p == nullptr || p->getDesc() == nullptr)
        return false;
    min = (int)p->getDesc()->min;
    const int max = (int)p->getDesc()->max;
    n = max - min;
    return n >= 0;
}

// Values here are offsets from the range's minimum, or indices into the own item list. With the
// map {2, 0, 1}, value 2 sits at position 0 and position 1 stands for value 0.
int OvStaticTextPopupCtl::itemIndexOfValue(int value) const
{
    return useValueMap ? valueMap.indexOf(value) : value;
}

int OvStaticTextPopupCtl::valueOfItem(int position) const
{
    if (!useValueMap)
        return position;
    return (position >= 0 && position < valueMap.size()) ? valueMap.getUnchecked(position) : 0;
}

bool OvStaticTextPopupCtl::isItemEnabled(int position) const
{
    return position >= 0 && position < itemEnabled.size() && itemEnabled.getUnchecked(position);
}

int OvStaticTextPopupCtl::currentPosition() const
{
    if (paramIndex < 0)
        return itemIndexOfValue(ownSelection);
    int min = 0, n = 0;
    if (!getRange(min, n))
        return -1;
    return itemIndexOfValue((int)FxUIParamGetValue(getParam()->getDesc()) - min);
}

int OvStaticTextPopupCtl::nextEnabled(int from, int d, int n) const
{
    // At most one full turn: with no enabled item the search gives up.
    int position = from;
    // The n + 1 tries end on the starting position itself, so a sole enabled item is found again:
    // from 2 with n = 3 the search visits 3, 0, 1, 2. Starting at -1, when the current value is
    // not in the map, going up tries 0 first and going down wraps to n.
    for (int k = 0; k <= n; ++k)
    {
        position += d;
        if (position > n)
            position = 0;
        if (position < 0)
            position = n;
        if (isItemEnabled(position))
            return position;
    }
    return -1;
}

juce::PopupMenu OvStaticTextPopupCtl::buildMenu(int& current) const
{
    juce::PopupMenu menu;
    current = -1;
    if (paramIndex < 0)
    {
        // Until a selection has been set the menu stays empty, and mouseDown then opens nothing.
        if (ownSelection < 0)
            return menu;
        current = currentPosition();
        for (int i = 0; i < items.size(); ++i)
        {
            const juce::String itemText = items[valueOfItem(i)];
            // An empty text ends the menu, so entries after it are not offered.
            if (itemText.isEmpty())
                break;
            menu.addItem(i + 1, itemText, isItemEnabled(i), i == current);
        }
        return menu;
    }

    const OvParameter* p = getParam();
    int min = 0, n = 0;
    if (p == nullptr || !getRange(min, n))
        return menu;
    current = currentPosition();
    for (int i = 0; i <= n; ++i)
    {
        const int v = valueOfItem(i);
        // A single-value range has only the normalised value 0.
        const float normalised = n > 0 ? (float)v / (float)n : 0.0f;
        const juce::String itemText = p->getDisplayText(normalised);
        if (itemText.isEmpty())
            break;
        // Ids start at 1 because the popup menu returns 0 when it is closed without a choice;
        // applyMenuResult takes the 1 off again.
        menu.addItem(i + 1, itemText, isItemEnabled(i), i == current);
    }
    return menu;
}

void OvStaticTextPopupCtl::applyMenuResult(int id)
{
    if (id <= 0)
        return;
    const int p = valueOfItem(id - 1);
    if (paramIndex < 0)
    {
        ownSelection = p;
    }
    else
    {
        int min = 0, n = 0;
        if (processor == nullptr || !getRange(min, n))
            return;
        // The menu sends a proportion of the range, where step sends the plain value. For a range
        // of 3 to 7, position 2 without a map goes out here as 2 / 4 = 0.5, and from step as 3 + 2
        // = 5.
        processor->setParamNormalisedNotifyingHost(paramIndex, n > 0 ? (float)p / (float)n : 0.0f);
    }
    updateText();
    sendChangeMessage();
}

void OvStaticTextPopupCtl::mouseDown(const juce::MouseEvent&)
{
    int current = -1;
    juce::PopupMenu menu = buildMenu(current);
    if (menu.getNumItems() == 0)
        return;
    // The menu runs its own event loop, in which this component can be deleted, so no member may
    // be touched afterwards before the pointer is checked.
    juce::Component::SafePointer<OvStaticTextPopupCtl> safe(this);
    // The menu opens at the press, before the editor hears of it: an edit of
    // a value text ends here, unapplied, and the menu takes the keys.
    if (auto* editor = findParentComponentOfClass<OvEditor>())
        editor->endTextEdit(false, false);
    OvTakeKeysForMenu(*this);
    // The id passed is the entry to keep visible; with no current position it is 0, which asks for
    // none.
    const int id = menu.showAt(this, current + 1);
    // The editor may have been closed while the menu was open.
    if (safe == nullptr)
        return;
    applyMenuResult(id);
}

void OvStaticTextPopupCtl::step(bool up)
{
    const int d = up ? 1 : -1;
    if (paramIndex < 0)
    {
        if (ownSelection < 0 || items.isEmpty())
            return;
        const int next = nextEnabled(currentPosition(), d, items.size() - 1);
        if (next < 0)
            return;
        // The own selection holds an index into the item list, not a menu position, so it is
        // translated through the map before it is stored.
        ownSelection = valueOfItem(next);
    }
    else
    {
        int min = 0, n = 0;
        if (processor == nullptr || !getRange(min, n))
            return;
        const int next = nextEnabled(currentPosition(), d, n);
        if (next < 0)
            return; // nothing to choose: the value stays
        processor->setParamValueNotifyingHost(paramIndex, (float)(min + valueOfItem(next)));
    }
    updateText();
    sendChangeMessage();
}

void OvStaticTextPopupCtl::updateText()
{
    if (paramIndex < 0)
    {
        // A selection outside the list shows as an empty text.
        setText(ownSelection >= 0 && ownSelection < items.size() ? items[ownSelection] : juce::String());
        return;
    }
    if (const OvParameter* p = getParam())
        setText(p->getDisplayText(p->getValue()));
}

void OvStaticTextPopupCtl::setValueMap(const juce::Array<int>& map)
{
    valueMap = map;
    useValueMap = true;
}

void OvStaticTextPopupCtl::clearValueMap()
{
    valueMap.clear();
    useValueMap = false;
}

void OvStaticTextPopupCtl::setItemEnabled(int position, bool enabled)
{
    if (position < 0)
        return;
    // Gaps are filled as disabled: enabling position 5 in an empty list leaves 0 to 4 disabled.
    while (itemEnabled.size() <= position)
        itemEnabled.add(false);
    itemEnabled.set(position, enabled);
}

void OvStaticTextPopupCtl::setItems(const juce::StringArray& newItems)
{
    items = newItems;
    // Only a control with its own list gets fresh flags, all enabled; for a parameter they keep
    // following its range. The shown text is not refreshed here, setOwnSelection or updateText
    // does that.
    if (paramIndex < 0)
    {
        itemEnabled.clear();
        for (int i = 0; i < items.size(); ++i)
            itemEnabled.add(true);
    }
}

void OvStaticTextPopupCtl::setOwnSelection(int position)
{
    // Setting the selection from code sends no change message, unlike a menu choice or a step.
    ownSelection = position;
    updateText();
}

//==============================================================================
// OvPeakText

OvPeakText::OvPeakText(OvBitmapFont* normal, OvBitmapFont* over)
    : OvStaticText(normal), normalFont(normal), overFont(over)
{
    setHorizontallyCentred();
    setVerticallyCentred();
    // During construction this runs OvPeakText's own reset, even if a derived class overrides it.
    reset();
}

OvPeakText::~OvPeakText() = default;

void OvPeakText::mouseDown(const juce::MouseEvent&)
{
    reset();
}

void OvPeakText::reset()
{
    // The start value is also the threshold for the first reading: going up, levels at or below
    // -96 do not show; going down, only levels below 0 do. A change of direction moves it only at
    // the next reset.
    peak = downGoing ? 0.0f : -96.0f;
    setText(blankOnReset ? juce::String() : downGoing ? juce::String("0") : juce::String("-96"));
    setFont(normalFont);
    repaint();
}

juce::String OvPeakText::FormatPeak(float x)
{
    // The single-precision magnitude, compared as a double: 9.95f (9.9499998)
    // still shows a decimal.
    const double a = (double)std::fabs(x);
    // Without this, -0.04 would print as "-0.0".
    if (a < 0.05)
        return "0";
    char buffer[32] = {};
    // The limit is 9.95 rather than 10 because one decimal would round 9.96 to "10.0"; it reads
    // "10" instead.
    FxSnprintf(buffer, sizeof(buffer), a < 9.95 ? "%.1f" : "%.0f", (double)x);
    return juce::String(buffer);
}

void OvPeakText::setPeak(float x)
{
    // Only a new maximum (minimum when going down) shows; NaN never does.
    if (downGoing ? !(x < peak) : !(x > peak))
        return;
    peak = x;
    // The font follows the raw level, not the text: 0.03 reads "0" but is drawn in the over font.
    // Nothing here switches back, so that font stays until reset.
    if (x > 0.0f)
    {
        setFont(overFont);
        repaint();
    }
    juce::String shown = FormatPeak(x);
    if (blankAtOrBelowZero && peak <= 0.0f)
        shown = juce::String();
    setText(shown);
}
