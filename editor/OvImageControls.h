#pragma once
// Knobs and buttons that paint themselves from a film strip, a component that
// shows one chosen frame, and the panel picture behind all controls.
// Strips belong to the editor and are lent by pointer. Message thread only.

#include <juce_gui_basics/juce_gui_basics.h>

#include "editor/OvImages.h"

class OvEditor;
class OvProcessor;

// A slider bound to one host parameter; its value is the normalised value.
class OvSlider : public juce::Slider
{
public:
    OvSlider(const juce::String& name, OvProcessor* processor, int paramIndex);
    ~OvSlider() override;

    juce::String getTextFromValue(double value) override;

    // Binds the slider to another parameter (double-click default and value).
    void setParamIndex(int index);
    // Shows the parameter's current value without notifying listeners.
    void updateFromParam();
    int getParamIndex() const { return paramIndex; }
    void setStrip(OvImageStrip* s) { strip = s; }
    OvImageStrip* getStrip() const { return strip; }
    OvProcessor* getProcessor() const { return processor; }

protected:
    OvImageStrip* strip = nullptr;
    OvProcessor* processor;
    int paramIndex;
};

// The knob form: rotary, vertical drag, no text box.
class OvImageKnob : public OvSlider
{
public:
    OvImageKnob(const juce::String& name, OvProcessor* processor, int paramIndex);
};

class OvImageButton : public juce::Button
{
public:
    explicit OvImageButton(const juce::String& name);
    ~OvImageButton() override;

    // Fills the eight state frames by the strip's frame count (2, 4 or 8);
    // reversed swaps the off and on pictures.
    void setStrip(OvImageStrip* strip, bool reversed);
    void setAllFrames(int frame);
    void setOnFrames(int frame);
    OvImageStrip* getStrip() const { return strip; }
    // The frame the button shows in state 0..7 (normal, over, pressed,
    // disabled; +4 while toggled on).
    int getStateFrame(int state) const { return stateFrames[state]; }
    // The state index paintButton uses.
    int getPaintState(bool highlighted, bool pressed) const;

protected:
    void paintButton(juce::Graphics& g, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

    int stateFrames[8] = {};
    OvImageStrip* strip = nullptr;
};

// Shows frame `frame` of its strip, scaled to the component.
class OvImageStripComponent : public juce::Component
{
public:
    OvImageStripComponent() = default;
    void paint(juce::Graphics& g) override;

    OvImageStrip* strip = nullptr;
    int frame = 0;
};

// A row (or column) of pictures, one strip frame each, of which a press picks
// one. Kept with the controls; the product's panel does not use it.
class OvImageStripSelector : public juce::Component
{
public:
    class Listener
    {
    public:
        virtual ~Listener() = default;
        virtual void imageStripSelectorChanged(OvImageStripSelector* selector) = 0;
    };

    OvImageStripSelector(bool vertical, OvImageStrip* strip, int numFrames);

    void paint(juce::Graphics& g) override;
    // Picks frame numFrames x position / extent along the selector's axis.
    void mouseDown(const juce::MouseEvent& event) override;

    // Shows `frame` (clamped to the strip's frames), repainting when it
    // changed, then tells every listener, the last added first.
    void setFrame(int frame);
    int getFrame() const { return frame; }
    int getNumFrames() const { return numFrames; }
    void addListener(Listener* listener);
    void removeListener(Listener* listener);

private:
    bool vertical;
    OvImageStrip* strip;
    int numFrames;
    int frame = 0;
    juce::Array<Listener*> listeners;
};

// Paints frame n of a strip with frame n + 1 laid over it at a fraction's
// opacity (n + 1 only while n is not the last frame). Kept with the
// controls; the product's panel does not use it.
struct OvImageStripFader
{
    OvImageStrip* strip = nullptr;
    int frame = 0;
    float fraction = 0.0f;

    void paint(juce::Graphics& g, int x, int y, int width, int height) const;
};

// The panel picture; clicks on it (outside every control) go to the editor.
class OvBackgroundImageComponent : public juce::ImageComponent
{
public:
    explicit OvBackgroundImageComponent(OvEditor* editor);
    ~OvBackgroundImageComponent() override;
    void mouseDown(const juce::MouseEvent& event) override;

private:
    OvEditor* editor;
};
