#pragma once
// The value field under a knob: shows the parameter's value text and can be
// clicked into and typed over (caret, selection, cursor keys, Backspace,
// Delete). Tab, Return and Escape commit the typed text to the parameter;
// any other end of an edit drops it.
// Selected characters are drawn with a second font; the caret blinks every
// 500 ms. Message thread only.

#include <juce_gui_basics/juce_gui_basics.h>

#include "editor/OvTextControls.h"

class OvProcessor;
class OvParameter;

class OvEditText : public OvStaticText, public juce::Timer
{
public:
    OvEditText(OvBitmapFont* font, OvBitmapFont* selectionFont);
    ~OvEditText() override;

    void mouseDown(const juce::MouseEvent& e) override;
    void mouseDrag(const juce::MouseEvent& e) override;
    void mouseUp(const juce::MouseEvent& e) override;
    void paint(juce::Graphics& g) override;
    bool keyPressed(const juce::KeyPress& key) override;
    void focusGained(juce::Component::FocusChangeType cause) override;
    void focusLost(juce::Component::FocusChangeType cause) override;
    void timerCallback() override;

    // Stores the text; caret and selection are kept within its length.
    void setText(const juce::String& newText) override;

    // Binds the field to a parameter and shows its value.
    void attachToParam(OvProcessor* processor, int index);
    void setParamIndex(int index);
    // Shows the parameter's value text (or the fixed text while disabled,
    // when that is asked for).
    void updateFromParam();
    // Parses the text into the parameter (not notifying the host) and shows
    // the value as its unit formats it. Nothing without a processor.
    void commitText();

    void setShowFixedTextWhenDisabled(bool on, const juce::String& text);

    // The field has the keyboard focus: an edit is going on.
    bool isEditing() const;
    // An edit was started and not ended (the window may have lost the
    // keyboard for a moment).
    bool isEditPending() const { return editPending; }
    // Starts an edit: the field wants and takes the keyboard focus. An edit
    // in another field ends unapplied.
    void beginEdit();
    // Ends an edit without committing: the focus goes, the field no longer
    // wants it and shows its parameter's value, and the keys go back to the
    // host's window (unless a menu or another field is about to take them).
    void endEdit(bool handKeysBack = true);
    // How long an edit waits at least, after its window lost the keyboard
    // with the pointer over it, for the press that caused it or the
    // keyboard's return before it ends (at the next blink after that).
    static constexpr int kFocusLossWaitMs = 1000;
    // The next (or previous) enabled, visible field among the siblings in
    // focus order; none past the ends.
    OvEditText* findNeighbour(bool forward) const;

    // Editing steps. Positions count characters.
    void setSelection(int anchor, int caret);
    int charIndexAtX(int x) const;
    void insertChar(juce::juce_wchar c);
    void deleteBackward();
    void deleteForward();
    void deleteSelection();
    void moveCaretLeft();
    void moveCaretRight();
    bool isInSelection(int position) const;
    bool hasSelection() const { return selectionEnd > selectionStart; }
    void restartBlink();
    void setFocused(bool on);
    static bool isTypable(const juce::KeyPress& key);
    // "backspace", "tab", "return", "escape", "left", "right", "delete", or
    // the key's character.
    static juce::String keyName(const juce::KeyPress& key);

    int getSelectionStart() const { return selectionStart; }
    int getSelectionEnd() const { return selectionEnd; }
    int getCaret() const { return caret; }
    int getAnchor() const { return anchor; }
    bool isFocused() const { return focused; }
    bool isCaretOn() const { return caretOn; }
    OvBitmapFont* getSelectionFont() const { return selectionFont; }
    OvProcessor* getProcessor() const { return processor; }
    int getParamIndex() const { return paramIndex; }

    // Caret colours: while the blink is on, and while it is off.
    static constexpr juce::uint32 kCaretOnColour = 0xffd3d3d3;
    static constexpr juce::uint32 kCaretOffColour = 0xff555555;

private:
    OvParameter* getParam() const;
    // The edit state on (nothing when an edit goes on already).
    void startEdit();
    int length() const { return text.length(); }

    OvProcessor* processor = nullptr;
    int paramIndex = 0;
    bool showFixedTextWhenDisabled = false;
    juce::String fixedText;
    int selectionStart = 0;
    int selectionEnd = 0;
    int caret = 0;
    int blinkPeriodMs = 500;
    bool caretOn = true;
    bool focused = false;
    int anchor = 0;
    OvBitmapFont* selectionFont;
    bool editPending = false;
    int editSerial = 0; // counts the edits started
    // When the window lost the keyboard during the edit with the pointer over
    // it (Time::getMillisecondCounter, never 0), or 0.
    juce::uint32 keyboardLostAt = 0;

    JUCE_DECLARE_NON_COPYABLE(OvEditText)
};
