#pragma once
// Level meters of the editor: value holders that decide how long a level stays
// shown and how a peak is held and falls, bars that light the part of their
// image up to a level through a dB scale, the small vertical slider beside the
// envelope meters, and the click area that resets the peak read-outs.
// Everything here runs on the message thread; no locks.

#include <juce_gui_basics/juce_gui_basics.h>

#include "fxlib/XYTable.h"
#include "editor/OvImages.h"

class OvEditor;
class OvProcessor;

//==============================================================================
// A level in dB as a bar shows it. The base keeps the last valid value.
class OvMeterVal
{
public:
    // The clock the holders read, in seconds. Tests install their own.
    using ClockFn = double (*)();

    OvMeterVal(float resetValue, bool downGoing);
    virtual ~OvMeterVal();

    virtual float getValue();
    // An invalid value does nothing here (the subclasses use it to age).
    virtual void setValue(float value, bool valid);
    virtual void reset();

    // True when the shown value changed since the last call; clears the flag.
    bool takeChanged();

    float getResetValue() const { return resetValue; }
    bool isDownGoing() const { return downGoing; }

    // Null restores the steady clock (FxTimeNow).
    static void setClock(ClockFn clock);
    static double now();

protected:
    // Sets changed when x differs from the shown value.
    void noteChange(float x)
    {
        if (!changed && x != value)
            changed = true;
    }

    float value;
    float resetValue;
    bool downGoing; // a peak is a minimum rather than a maximum
    bool changed;
};

// A value counts for validityMs after the last valid one, then falls back to
// the reset value in one step.
class OvValidMeterVal : public OvMeterVal
{
public:
    OvValidMeterVal(float resetValue, bool downGoing);

    float getValue() override;
    void setValue(float value, bool valid) override;
    void reset() override;

    bool isValid() const { return valid; }
    int getValidityMs() const { return validityMs; }
    void setValidityMs(int ms) { validityMs = ms; }

private:
    void checkExpiry();

    bool valid;
    double validSince;
    int validityMs;
};

// Peak hold and fall: a new maximum (minimum when down-going) is held for
// holdMs, then falls at fallRate dB per second to the reset value.
class OvPeakIndMeterVal : public OvMeterVal
{
public:
    enum State
    {
        kIdle = 0,
        kHolding = 1,
        kFalling = 2
    };

    OvPeakIndMeterVal(float resetValue, float fallRate);

    float getValue() override;
    void setValue(float value, bool valid) override;
    void reset() override;

    int getState() const { return state; }
    int getHoldMs() const { return holdMs; }
    void setHoldMs(int ms) { holdMs = ms; }
    bool getFalls() const { return falls; }
    void setFalls(bool on) { falls = on; }
    float getFallRate() const { return fallRate; }

private:
    void update();
    void goIdle();

    int holdMs;
    bool falls;
    float fallRate; // dB per second
    int state;
    double stateStart; // seconds
    float fallStart;   // dB
};

//==============================================================================
// One kind of bar: its image, its direction and its dB scale (positions 0..1
// against ascending dB).
struct OvMeterBarStyle
{
    const char* imageName;
    bool horizontal;
    bool fillFromValue; // lit from the value to the far end instead of from the start
    bool showPeak;
    XYTable scale;
};

// The output bars: -96 .. +3 dB, with a peak line.
extern const OvMeterBarStyle OvOutputMeterStyle;
// The envelope input bar: -72 .. 0 dB.
extern const OvMeterBarStyle OvEnvInputMeterStyle;
// The envelope gain bar: -36 .. 0 dB.
extern const OvMeterBarStyle OvEnvGainMeterStyle;

// Draws the lit part of its image up to the value holder's level, and the
// peak holder's level as a one-pixel line. The holders are not owned.
class OvMeterBar : public juce::Component
{
public:
    // Loads the style's image from the gui folder; a missing image leaves the
    // bar blank.
    OvMeterBar(const OvMeterBarStyle* style, OvMeterVal* value, OvMeterVal* peak);
    ~OvMeterBar() override;

    void paint(juce::Graphics& g) override;
    // The lit part between two pixel offsets along the bar (from the bottom
    // when vertical).
    void drawBar(juce::Graphics& g, int from, int to);

    const juce::Image& getImage() const { return image; }
    const OvMeterBarStyle& getStyle() const { return style; }
    OvMeterVal* getValueHolder() const { return value; }
    OvMeterVal* getPeakHolder() const { return peak; }

private:
    juce::Image image;
    OvMeterVal* value;
    OvMeterVal* peak;
    OvMeterBarStyle style;
    XYTable scale;

    JUCE_DECLARE_NON_COPYABLE(OvMeterBar)
};

//==============================================================================
// A small slider drawn as a thumb over the panel's track. The value is
// 1 - position while inverted (the default), so the top is 1.
class OvMeterSlider : public juce::Component
{
public:
    class Listener
    {
    public:
        virtual ~Listener() = default;
        virtual void meterSliderValueChanged(OvMeterSlider* slider) = 0;
        virtual void meterSliderDragStarted(OvMeterSlider* slider);
        virtual void meterSliderDragEnded(OvMeterSlider* slider);
    };

    explicit OvMeterSlider(OvProcessor* processor);
    ~OvMeterSlider() override;

    // The thumb's pictures (not owned); frame 0, thumb size = frame size.
    void setThumbStrip(OvImageStrip* strip);
    // Appends unless null or already present.
    void addListener(Listener* listener);
    void removeListener(Listener* listener);

    // Clamps to 0..1 and moves the thumb; listeners are not told.
    void setValue(float value);
    float getValue() const;
    int getParamIndex() const { return paramIndex; }
    void setParamIndex(int index) { paramIndex = index; }
    void updateThumbPosition();

    // The thumb's place along the track, 0 at the top (left).
    float getProportion() const { return position; }
    bool isInverted() const { return inverted; }
    void setInverted(bool on) { inverted = on; }
    bool isHorizontal() const { return horizontal; }
    void setHorizontal(bool on) { horizontal = on; }
    // Whether the slider reacts to the mouse.
    bool isMouseEnabled() const { return enabled; }
    void setMouseEnabled(bool on) { enabled = on; }
    float getOpacity() const { return opacity; }
    void setOpacity(float o) { opacity = o; }
    // A double click then sets this value.
    void setDefaultValue(float v)
    {
        defaultValue = v;
        hasDefault = true;
    }
    bool getHasDefault() const { return hasDefault; }
    void setFixedPosition(int x, int y)
    {
        fixedX = x;
        fixedY = y;
    }
    int getThumbX() const { return thumbX; }
    int getThumbY() const { return thumbY; }
    int getThumbWidth() const { return thumbWidth; }
    int getThumbHeight() const { return thumbHeight; }
    bool isDragging() const { return dragging; }
    OvProcessor* getProcessor() const { return processor; }

    void mouseDown(const juce::MouseEvent& e) override;
    void mouseDrag(const juce::MouseEvent& e) override;
    void mouseUp(const juce::MouseEvent& e) override;
    void mouseDoubleClick(const juce::MouseEvent& e) override;
    void paint(juce::Graphics& g) override;
    void resized() override;

private:
    juce::Rectangle<int> getThumbRect() const;
    static bool IsFine(const juce::MouseEvent& e);
    void notifyValueChanged();

    bool horizontal = false;
    bool enabled = true;
    float opacity = 1.0f;
    int thumbFrame = 0;
    juce::Array<Listener*> listeners;
    float position = 0.0f;
    bool inverted = true;
    OvImageStrip* thumbStrip = nullptr;
    OvProcessor* processor;
    int paramIndex = 17;
    int fixedX = 0, fixedY = 0;
    int thumbY = 0, thumbX = 0;
    int thumbWidth = 0, thumbHeight = 0;
    bool dragging = false;
    int dragStartX = 0, dragStartY = 0;
    float dragStartPosition = 0.0f;
    bool fineDrag = false;
    bool hasDefault = false;
    float defaultValue = 0.0f;

    JUCE_DECLARE_NON_COPYABLE(OvMeterSlider)
};

//==============================================================================
// Image-strip meters: one strip frame per level step. Not used by the product's
// panel; kept for panels that show levels as film strips.

// Level ballistics of the timer-driven strip meter: a level at or above the
// current one is taken at once, a lower one approached by at most fallStep per
// update. Levels are clamped to floor..ceiling; an invalid one counts as floor.
struct OvMeterBallistics
{
    float floor = -96.0f;
    float ceiling = 0.0f;
    float fallStep = 1.0f;
    float current = -96.0f;

    void init(float floorDb, float ceilingDb, float fallStepDb);
    // True when the current level changed.
    bool update(float level, bool valid);
    // A stereo source counts with the larger of its two levels.
    bool updateStereo(float left, float right, bool valid);
    // 1 - current / floor: 0 at the floor, 1 at 0 dB.
    float getProportion() const;
};

// What both strip meters share: the strip, the scale and the over indicator.
class OvStripMeterBase : public juce::Component
{
public:
    // scale null (or without points): the proportion is 1 - level / floor.
    OvStripMeterBase(OvImageStrip* strip, const XYTable* scale, float floorDb);
    ~OvStripMeterBase() override;

    // A two-frame strip lit (frame 1) while the level is at or above 0 dB,
    // drawn unscaled at (x, y) of the meter. Null: no indicator.
    void setOverIndicator(OvImageStrip* overStrip, int x, int y);

    // The frame a level shows: (int)(frames x p), kept within the strip.
    int getFrameForLevel(float level) const;
    // The frame a proportion shows.
    int getFrameForProportion(float p) const;

protected:
    // Draws the level's frame unscaled at the top-left corner and the indicator.
    void paintLevel(juce::Graphics& g, float level, float proportion);
    float proportionOf(float level) const;

    OvImageStrip* strip;
    XYTable scale;
    bool hasScale;
    float floor;
    OvImageStrip* overStrip = nullptr;
    int overX = 0, overY = 0;
};

// A strip meter showing an OvMeterVal (not owned).
class OvStripMeter : public OvStripMeterBase
{
public:
    OvStripMeter(OvImageStrip* strip, OvMeterVal* value, const XYTable* scale, float floorDb);
    void paint(juce::Graphics& g) override;

private:
    OvMeterVal* value;
};

// A strip meter with its own ballistics that asks itself for the levels on
// every timer tick and repaints when the shown level changed.
class OvTimerStripMeter : public OvStripMeterBase, public juce::Timer
{
public:
    OvTimerStripMeter(OvImageStrip* strip, const XYTable* scale, float floorDb, float ceilingDb, float fallStepDb);
    ~OvTimerStripMeter() override;

    // The levels since the last tick; return false when there are none.
    // stereo false: only left counts.
    virtual bool getLevels(float& left, float& right, bool& stereo) = 0;

    void timerCallback() override;
    void paint(juce::Graphics& g) override;
    const OvMeterBallistics& getBallistics() const { return ballistics; }

private:
    OvMeterBallistics ballistics;
};

//==============================================================================
// A click area that resets the peak read-outs through the editor. Invisible
// unless shown (then a green fill, for layout work).
class OvPeakResetCtl : public juce::Component
{
public:
    explicit OvPeakResetCtl(OvEditor* editor);
    ~OvPeakResetCtl() override;

    void paint(juce::Graphics& g) override;
    void mouseDown(const juce::MouseEvent& e) override;

    void setId(int newId) { id = newId; }
    int getId() const { return id; }
    void setShown(bool on) { shown = on; }
    bool isShown() const { return shown; }

private:
    OvEditor* editor;
    int id = 0;
    bool shown = false;

    JUCE_DECLARE_NON_COPYABLE(OvPeakResetCtl)
};
