/*
 * Binds sliders to parameters and turns control states into film strip frames. A slider copies its
 * default and value from the parameter when bound, and later whenever updateFromParam is called. A
 * button reduces its condition to one of eight states and looks the frame up in a table that
 * setStrip fills. The controls here that draw from a strip paint nothing while they have none.
 */
#include "editor/OvImageControls.h"

#include "editor/OvEditor.h"
#include "plugin/OvParameter.h"
#include "plugin/OvProcessor.h"

//==============================================================================
OvSlider::OvSlider(const juce::String& name, OvProcessor* p, int index)
    : juce::Slider(name), processor(p), paramIndex(index)
{
    // A knob never takes the keyboard (JUCE's sliders do by default).
    setWantsKeyboardFocus(false);
    setMouseClickGrabsKeyboardFocus(false);
    setPopupMenuEnabled(false);
    // A negative index leaves the slider unbound; setParamIndex can bind it later.
    if (paramIndex < 0)
        return;
    setParamIndex(paramIndex);
}

OvSlider::~OvSlider() = default;

void OvSlider::setParamIndex(int index)
{
    // The index is kept even when no parameter is found, so a later updateFromParam looks it up
    // again.
    paramIndex = index;
    if (paramIndex < 0 || processor == nullptr)
        return;
    auto* param = processor->GetParam(paramIndex);
    if (param == nullptr)
        return;
    // A double-click, or a click with Alt held, returns the knob to the
    // parameter's default.
    setDoubleClickReturnValue(true, param->getDefaultValue(), juce::ModifierKeys::altModifier);
    updateFromParam();
}

void OvSlider::updateFromParam()
{
    if (paramIndex < 0 || processor == nullptr)
        return;
    // Listeners stay quiet, so showing a value that came from the parameter is not taken for a
    // knob movement.
    if (auto* param = processor->GetParam(paramIndex))
        setValue(param->getValue(), juce::dontSendNotification);
}

juce::String OvSlider::getTextFromValue(double value)
{
    if (paramIndex < 0 || processor == nullptr)
        return {};
    auto* param = processor->GetOvParam(paramIndex);
    if (param == nullptr)
        return {};
    return param->getDisplayText((float)value);
}

OvImageKnob::OvImageKnob(const juce::String& name, OvProcessor* p, int index)
    : OvSlider(name, p, index)
{
    // With a rotary style JUCE paints through the look-and-feel's drawRotarySlider, which is where
    // the strip is drawn.
    setSliderStyle(juce::Slider::RotaryVerticalDrag);
    setTextBoxStyle(juce::Slider::NoTextBox, false, 0, 0);
}

//==============================================================================
OvImageButton::OvImageButton(const juce::String& name) : juce::Button(name)
{
    // A clicked button must not keep the keyboard: Return would click it
    // again instead of reaching the value text clicked next.
    setWantsKeyboardFocus(false);
    setMouseClickGrabsKeyboardFocus(false);
}

OvImageButton::~OvImageButton() = default;

void OvImageButton::setStrip(OvImageStrip* s, bool reversed)
{
    // Null is stored as well: the button then paints nothing and its state frames stay as they
    // were.
    strip = s;
    if (strip == nullptr)
        return;
    const int r = reversed ? 1 : 0;
    switch (strip->numFrames)
    {
    case 2:
    {
        // Pressing an off button already shows the on picture. Unreversed, the off states get 0,
        // 0, 1, 0 and the on states all get 1.
        const int off[4] = { r, r, 1 - r, r };
        for (int i = 0; i < 4; ++i)
        {
            stateFrames[i] = off[i];
            stateFrames[4 + i] = 1 - r;
        }
        break;
    }
    case 4:
    {
        // Frames 0 and 1 are off and off pressed, 2 and 3 the same for on; over and disabled share
        // the normal picture. The swapped table is 3 minus the normal one.
        static const int normal[8] = { 0, 0, 1, 0, 2, 2, 3, 2 };
        static const int swapped[8] = { 3, 3, 2, 3, 1, 1, 0, 1 };
        for (int i = 0; i < 8; ++i)
            stateFrames[i] = reversed ? swapped[i] : normal[i];
        break;
    }
    case 8:
        // One frame for each state; reversed, state 0 shows frame 7 and state 6 shows frame 1.
        for (int i = 0; i < 8; ++i)
            stateFrames[i] = reversed ? 7 - i : i;
        break;
    default:
        break; // any other count keeps the frames as they were
    }
}

// Call this after setStrip, which refills the table for strips of 2, 4 or 8 frames.
void OvImageButton::setAllFrames(int frame)
{
    for (int& f : stateFrames)
        f = frame;
}

// Changes states 4 to 7 only, the toggled-on half; the same order after setStrip applies.
void OvImageButton::setOnFrames(int frame)
{
    for (int i = 4; i < 8; ++i)
        stateFrames[i] = frame;
}

// Disabled wins over pressed, and pressed over highlighted. A disabled button that is toggled on
// gives 3 + 4 = 7.
int OvImageButton::getPaintState(bool highlighted, bool pressed) const
{
    int state = 0;
    if (!isEnabled())
        state = 3;
    else if (pressed)
        state = 2;
    else if (highlighted)
        state = 1;
    if (getToggleState())
        state += 4;
    return state;
}

void OvImageButton::paintButton(juce::Graphics& g, bool highlighted, bool pressed)
{
    if (strip == nullptr)
        return;
    strip->drawFrame(g, stateFrames[getPaintState(highlighted, pressed)], 0, 0, getWidth(), getHeight());
}

//==============================================================================
void OvImageStripComponent::paint(juce::Graphics& g)
{
    if (strip != nullptr)
        strip->drawFrame(g, frame, 0, 0, getWidth(), getHeight());
}

//==============================================================================
OvImageStripSelector::OvImageStripSelector(bool v, OvImageStrip* s, int n)
    : vertical(v), strip(s), numFrames(juce::jmax(1, n))
{
}

// The chosen frame fills the whole selector, not just the cell that was pressed.
void OvImageStripSelector::paint(juce::Graphics& g)
{
    if (strip != nullptr)
        strip->drawFrame(g, frame, 0, 0, getWidth(), getHeight());
}

void OvImageStripSelector::mouseDown(const juce::MouseEvent& event)
{
    const int extent = vertical ? getHeight() : getWidth();
    if (extent <= 0)
        return;
    const int position = vertical ? event.getPosition().y : event.getPosition().x;
    // Multiplying before dividing keeps the integer result exact enough: 4 frames over 200 pixels
    // with a press at 120 give 480 / 200 = 2.
    setFrame(numFrames * position / extent);
}

void OvImageStripSelector::setFrame(int f)
{
    // The constructor keeps numFrames at 1 or more, so this range is never empty.
    f = juce::jlimit(0, numFrames - 1, f);
    if (f != frame)
    {
        frame = f;
        repaint();
    }
    // Listeners are called even when the frame stayed the same. Counting down lets a listener
    // remove itself during its callback without another being skipped.
    for (int i = listeners.size(); --i >= 0;)
        listeners.getUnchecked(i)->imageStripSelectorChanged(this);
}

void OvImageStripSelector::addListener(Listener* listener)
{
    // A listener added twice is still called once. The list holds bare pointers, so a listener
    // must be removed before it is destroyed.
    if (listener != nullptr)
        listeners.addIfNotAlreadyThere(listener);
}

void OvImageStripSelector::removeListener(Listener* listener)
{
    listeners.removeFirstMatchingValue(listener);
}

//==============================================================================
void OvImageStripFader::paint(juce::Graphics& g, int x, int y, int width, int height) const
{
    if (strip == nullptr)
        return;
    strip->drawFrame(g, frame, x, y, width, height);
    if (frame < strip->getNumFrames() - 1)
    {
        // The layer applies the opacity to the second picture as a whole. Frame 3 with fraction
        // 0.25 draws frame 3 fully, then frame 4 at a quarter opacity.
        g.beginTransparencyLayer(fraction);
        strip->drawFrame(g, frame + 1, x, y, width, height);
        g.endTransparencyLayer();
    }
}

//==============================================================================
OvBackgroundImageComponent::OvBackgroundImageComponent(OvEditor* e) : editor(e)
{
    // A click on the panel does not pull the focus to the picture; the editor's backgroundClicked
    // decides what happens.
    setMouseClickGrabsKeyboardFocus(false);
    // The picture keeps its proportions when the component has another shape.
    setImagePlacement(juce::RectanglePlacement::centred);
}

OvBackgroundImageComponent::~OvBackgroundImageComponent() = default;

void OvBackgroundImageComponent::mouseDown(const juce::MouseEvent&)
{
    if (editor != nullptr)
        editor->backgroundClicked();
}
