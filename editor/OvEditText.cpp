#include "editor/OvEditText.h"

#include <algorithm>
#include <limits>
#include <vector>

#include "editor/OvWindowFocus.h"

#include "fxlib/OvLog.h"
#include "plugin/OvParameter.h"
#include "plugin/OvProcessor.h"

namespace
{
constexpr const char* kTag = "OvComponents";
} // namespace

OvEditText::OvEditText(OvBitmapFont* f, OvBitmapFont* selFont) : OvStaticText(f), selectionFont(selFont)
{
    setMouseCursor(juce::MouseCursor::IBeamCursor);
    // The field wants the keyboard only while it is being edited (a click or
    // Tab starts an edit; Return, Escape, Tab, a press elsewhere or a loss
    // of the focus ends it). A window that gets the focus back from the
    // system gives it to the component that had it last, if that one still
    // wants it: a field edited earlier must not take the keys then.
    setWantsKeyboardFocus(false);
    setMouseClickGrabsKeyboardFocus(false);
    startTimer(blinkPeriodMs);
}

OvEditText::~OvEditText()
{
    stopTimer();
}

bool OvEditText::isEditing() const
{
    return juce::Component::getCurrentlyFocusedComponent() == this;
}

void OvEditText::beginEdit()
{
    // One field is edited at a time: an edit going on in another one ends
    // as any press elsewhere ends it, unapplied. Its window may have lost the
    // keyboard to a window manager for this very click, so the edit is
    // found by its state, not by JUCE's focus.
    if (auto* parent = getParentComponent())
        for (auto* child : parent->getChildren())
            if (auto* other = dynamic_cast<OvEditText*>(child))
                if (other != this && (other->editPending || other->hasKeyboardFocus(false)))
                    other->endEdit(false);
    if (auto* other = dynamic_cast<OvEditText*>(juce::Component::getCurrentlyFocusedComponent()))
        if (other != this)
            other->endEdit(false);
    OvWindowTakesKeys(*this);
    startEdit();
    setWantsKeyboardFocus(true);
    grabKeyboardFocus();
    // JUCE asks for the X focus with the click's time. A window manager (or
    // a host handling its focus message) that gives the host's window the
    // focus for the same click asks with that time too, and when its request
    // comes later it takes the keys from the field. Asking again with the
    // server's present time outdates every request stamped with the click.
    if (isShowing() && OvTakeWindowFocus(*this) && !hasKeyboardFocus(false))
        grabKeyboardFocus();
    const juce::Component::SafePointer<OvEditText> safe(this);
    OvHoldKeysForEdit(*this, [safe] { return safe != nullptr && safe->editPending; });
}

void OvEditText::startEdit()
{
    if (editPending)
        return; // goes on
    editPending = true;
    // A press outside the window (on the host's) ends the edit unapplied,
    // even where the keyboard stays with the window.
    const int serial = ++editSerial;
    const juce::Component::SafePointer<OvEditText> safe(this);
    OvWatchPressesElsewhere(
        *this, [safe, serial] { return safe != nullptr && safe->editPending && safe->editSerial == serial; },
        [safe] {
            if (safe != nullptr)
                safe->endEdit();
        });
}

void OvEditText::endEdit(bool handKeysBack)
{
    editPending = false;
    keyboardLostAt = 0;
    // Nothing else wants the keys in JUCE's eyes: a window that gets the
    // keyboard back gives it to no field.
    setWantsKeyboardFocus(false);
    if (hasKeyboardFocus(false))
        juce::Component::unfocusAllComponents();
    setFocused(false);
    setSelection(0, 0);
    // What was typed and not committed goes: the field shows the value in
    // force, and the next edit starts from it.
    updateFromParam();
    // The keys go back to the host's window.
    if (handKeysBack)
        OvReleaseWindowFocus(*this);
}

OvEditText* OvEditText::findNeighbour(bool forward) const
{
    auto* parent = getParentComponent();
    if (parent == nullptr)
        return nullptr;
    // The fields beside this one in their focus order (an order of 0 last).
    std::vector<OvEditText*> fields;
    for (auto* child : parent->getChildren())
        if (auto* f = dynamic_cast<OvEditText*>(child))
            if (f == this || (f->isEnabled() && f->isVisible()))
                fields.push_back(f);
    auto key = [](const OvEditText* f) {
        const int order = f->getExplicitFocusOrder();
        return order > 0 ? order : std::numeric_limits<int>::max();
    };
    std::stable_sort(fields.begin(), fields.end(),
                     [&](const OvEditText* a, const OvEditText* b) { return key(a) < key(b); });
    const auto it = std::find(fields.begin(), fields.end(), this);
    if (it == fields.end())
        return nullptr;
    if (forward)
        return it + 1 != fields.end() ? *(it + 1) : nullptr;
    return it != fields.begin() ? *(it - 1) : nullptr;
}

OvParameter* OvEditText::getParam() const
{
    return processor != nullptr ? processor->GetOvParam(paramIndex) : nullptr;
}

//==============================================================================
// Binding

void OvEditText::attachToParam(OvProcessor* p, int index)
{
    processor = p;
    paramIndex = index;
    updateFromParam();
}

void OvEditText::setParamIndex(int index)
{
    paramIndex = index;
    updateFromParam();
}

void OvEditText::setShowFixedTextWhenDisabled(bool on, const juce::String& t)
{
    showFixedTextWhenDisabled = on;
    fixedText = t;
    updateFromParam();
}

void OvEditText::updateFromParam()
{
    if (!isEnabled() && showFixedTextWhenDisabled)
    {
        setText(fixedText);
        return;
    }
    if (const OvParameter* p = getParam())
        setText(p->getDisplayText(p->getValue()));
}

void OvEditText::setText(const juce::String& newText)
{
    OvStaticText::setText(newText);
    const int L = length();
    caret = juce::jmin(caret, L);
    selectionStart = juce::jmin(selectionStart, L);
    selectionEnd = juce::jmin(selectionEnd, L);
    anchor = juce::jmin(anchor, L);
}

void OvEditText::commitText()
{
    OvParameter* p = getParam();
    if (p == nullptr)
        return;
    // A text without a number reads as the plain value 0, clamped into range.
    const float v = p->getValueForText(text);
    // As every other edit from the window: the host and the preset manager
    // learn of the value, inside a gesture so that automation records it.
    p->beginChangeGesture();
    processor->setParamNormalisedNotifyingHost(paramIndex, v);
    p->endChangeGesture();
    setText(p->getDisplayText(p->getValue()));
}

//==============================================================================
// Editing steps

void OvEditText::setSelection(int a, int n)
{
    const int L = length();
    const int oldStart = selectionStart, oldEnd = selectionEnd, oldCaret = caret;
    anchor = (a >= 0 && a <= L) ? a : L;
    caret = (n >= 0 && n <= L) ? n : L;
    selectionStart = juce::jmin(anchor, caret);
    selectionEnd = juce::jmax(anchor, caret);
    if (selectionStart != oldStart || selectionEnd != oldEnd || caret != oldCaret)
        repaint();
}

int OvEditText::charIndexAtX(int x) const
{
    if (font == nullptr)
        return 0;
    const std::string glyphs = GlyphString(text);
    const int ox = getTextOrigin().x;
    int sum = 0;
    for (size_t j = 0; j < glyphs.size(); ++j)
    {
        const int advance = font->getCharAdvance(glyphs[j]);
        if (ox + sum + advance / 2 > x)
            return (int)j;
        sum += advance;
    }
    return (int)glyphs.size();
}

void OvEditText::insertChar(juce::juce_wchar c)
{
    const int at = juce::jlimit(0, length(), caret);
    setText(text.substring(0, at) + juce::String::charToString(c) + text.substring(at));
    caret = at + 1;
    restartBlink();
}

void OvEditText::deleteBackward()
{
    if (caret <= 0)
        return;
    const int at = juce::jmin(caret, length());
    setText(text.substring(0, at - 1) + text.substring(at));
    caret = at - 1;
    restartBlink();
}

void OvEditText::deleteForward()
{
    if (caret < 0 || caret >= length())
        return;
    setText(text.substring(0, caret) + text.substring(caret + 1));
    restartBlink();
}

void OvEditText::deleteSelection()
{
    const int start = selectionStart;
    setText(text.substring(0, selectionStart) + text.substring(selectionEnd));
    selectionStart = selectionEnd = caret = anchor = juce::jmin(start, length());
    restartBlink();
}

void OvEditText::moveCaretLeft()
{
    caret = juce::jlimit(0, length(), caret - 1);
    restartBlink();
}

void OvEditText::moveCaretRight()
{
    caret = juce::jlimit(0, length(), caret + 1);
    restartBlink();
}

bool OvEditText::isInSelection(int position) const
{
    return position >= selectionStart && position < selectionEnd;
}

void OvEditText::restartBlink()
{
    caretOn = true;
}

void OvEditText::setFocused(bool on)
{
    if (focused == on)
        return;
    focused = on;
    repaint();
}

bool OvEditText::isTypable(const juce::KeyPress& key)
{
    const int code = key.getKeyCode();
    const juce::juce_wchar c = key.getTextCharacter();
    return (code >= 32 && code <= 126) || (c >= '0' && c <= '9') || c == '-' || c == '.';
}

juce::String OvEditText::keyName(const juce::KeyPress& key)
{
    const int code = key.getKeyCode();
    if (code == juce::KeyPress::backspaceKey)
        return "backspace";
    if (code == juce::KeyPress::tabKey)
        return "tab";
    if (code == juce::KeyPress::returnKey)
        return "return";
    if (code == juce::KeyPress::escapeKey)
        return "escape";
    if (code == juce::KeyPress::leftKey)
        return "left";
    if (code == juce::KeyPress::rightKey)
        return "right";
    if (code == juce::KeyPress::deleteKey)
        return "delete";
    const juce::juce_wchar c = key.getTextCharacter();
    return c != 0 ? juce::String::charToString(c) : juce::String();
}

//==============================================================================
// Component

void OvEditText::paint(juce::Graphics& g)
{
    if (font == nullptr)
        return;
    const juce::Point<int> origin = getTextOrigin();
    const std::string glyphs = GlyphString(text);
    if (!hasSelection())
    {
        OvStaticText::paint(g);
    }
    else
    {
        int x = origin.x;
        for (size_t i = 0; i < glyphs.size(); ++i)
        {
            const OvBitmapFont* f = (isInSelection((int)i) && selectionFont != nullptr) ? selectionFont : font;
            f->drawChar(g, x, origin.y, glyphs[i]);
            x += font->getCharAdvance(glyphs[i]);
        }
    }
    if (focused)
    {
        const int upTo = juce::jlimit(0, (int)glyphs.size(), caret);
        const int caretX = origin.x + font->getTextWidth(glyphs.substr(0, (size_t)upTo).c_str());
        g.setColour(juce::Colour(caretOn ? kCaretOnColour : kCaretOffColour));
        g.fillRect(caretX, 0, 2, font->getHeight());
    }
}

void OvEditText::timerCallback()
{
    caretOn = !caretOn;
    if (focused)
        repaint();
    // An edit whose window lost the keyboard with the pointer over it, and
    // neither heard a press nor got the keyboard back since, ends.
    if (keyboardLostAt != 0 && juce::Time::getMillisecondCounter() - keyboardLostAt >= (juce::uint32)kFocusLossWaitMs)
    {
        keyboardLostAt = 0;
        if (editPending && !hasKeyboardFocus(false))
            endEdit();
    }
}

void OvEditText::mouseDown(const juce::MouseEvent& e)
{
    if (!isEnabled())
        return;
    if (e.getNumberOfClicks() >= 2)
    {
        setSelection(0, -1);
    }
    else
    {
        const int p = charIndexAtX(juce::roundToInt(e.position.x));
        if (e.mods.isShiftDown())
            setSelection(anchor, p);
        else
            setSelection(p, p);
    }
    beginEdit();
}

void OvEditText::mouseDrag(const juce::MouseEvent& e)
{
    if (!isEnabled())
        return;
    setSelection(anchor, charIndexAtX(e.x));
}

void OvEditText::mouseUp(const juce::MouseEvent&) {}

bool OvEditText::keyPressed(const juce::KeyPress& key)
{
    if (gOvLogLevel >= 3)
        OvLogInfo(kTag, "keyPressed: %d (%s)", key.getKeyCode(), keyName(key).toRawUTF8());
    if (!isEnabled())
        return true;

    const int code = key.getKeyCode();
    const bool shift = key.getModifiers().isShiftDown();
    const juce::juce_wchar c = key.getTextCharacter();
    if (isTypable(key) && c >= 32 && c != 127)
    {
        // Control characters (Ctrl+letter gives some) never enter the text.
        if (hasSelection())
            deleteSelection();
        insertChar(c);
    }
    else if (code == juce::KeyPress::backspaceKey)
    {
        if (hasSelection())
            deleteSelection();
        else
            deleteBackward();
    }
    else if (code == juce::KeyPress::deleteKey)
    {
        if (hasSelection())
            deleteSelection();
        else
            deleteForward();
    }
    else if (code == juce::KeyPress::tabKey)
    {
        commitText();
        // On to the next field (the previous one with Shift); past the last
        // one the edit ends and the focus goes, never to another control.
        if (OvEditText* next = findNeighbour(!shift))
        {
            // JUCE moves the focus by Tab only to a component that wants it
            // (and then tells it the focus came by Tab: it selects all).
            next->startEdit();
            next->setWantsKeyboardFocus(true);
            moveKeyboardFocusToSibling(!shift);
            if (!next->hasKeyboardFocus(false))
            {
                next->editPending = false;
                next->setWantsKeyboardFocus(false);
            }
        }
        else
        {
            endEdit();
        }
    }
    else if (code == juce::KeyPress::returnKey || code == juce::KeyPress::escapeKey)
    {
        commitText();
        endEdit();
    }
    else if (code == juce::KeyPress::leftKey)
    {
        if (shift)
        {
            if (!hasSelection())
                anchor = caret;
            moveCaretLeft();
            setSelection(anchor, caret);
        }
        else if (!hasSelection())
            moveCaretLeft();
        else
            setSelection(selectionStart, selectionStart);
    }
    else if (code == juce::KeyPress::rightKey)
    {
        if (shift)
        {
            if (!hasSelection())
                anchor = caret;
            moveCaretRight();
            setSelection(anchor, caret);
        }
        else if (!hasSelection())
            moveCaretRight();
        else
            setSelection(selectionEnd, selectionEnd);
    }
    repaint();
    return true;
}

void OvEditText::focusGained(juce::Component::FocusChangeType cause)
{
    if (gOvLogLevel >= 3)
        OvLogInfo(kTag, "focusGained cause %d this %p", (int)cause, (void*)this);
    keyboardLostAt = 0;
    if (cause == juce::Component::focusChangedByTabKey)
        setSelection(0, -1);
    setFocused(true);
    restartBlink();
}

void OvEditText::focusLost(juce::Component::FocusChangeType cause)
{
    if (gOvLogLevel >= 3)
        OvLogInfo(kTag, "focusLost cause %d this %p", (int)cause, (void*)this);
    setSelection(0, 0);
    repaint();
    focused = false;
    if (!editPending)
    {
        setWantsKeyboardFocus(false);
        return;
    }
    if (cause == juce::Component::focusChangedByMouseClick && OvPointerInWindow(*this))
    {
        // The window lost the keyboard (JUCE reports that as a click) with
        // the pointer over it: a window manager activating the host's window
        // for a press in this one takes the keyboard before the window hears
        // the press, and the press then ends the edit (or goes on with it);
        // or the window manager hands the keyboard back, and the window
        // gives it back to this field. When neither comes, the edit ends.
        // (The blink timer looks.)
        keyboardLostAt = juce::jmax((juce::uint32)1, juce::Time::getMillisecondCounter());
        return;
    }
    // The keys went elsewhere: by Tab (which applied the text), to another
    // component or another window (a click on the host). The edit ends
    // unapplied.
    endEdit(cause == juce::Component::focusChangedByMouseClick);
}
