/*
 * Turns dB levels into lit pixels or film-strip frames, and runs the small slider and the peak
 * reset area beside them. Levels are pushed into a value holder with setValue; a bar's or strip
 * meter's paint pulls them out with getValue, which in the timed holders also does the ageing, so
 * no timer is needed for a peak to fall, only repeated reads. A dB scale then maps the level to a
 * proportion of the bar or strip. The timer-driven strip meter bypasses the holders and fetches
 * its own levels on each tick. The holders share one clock.
 */
#include "editor/OvMeters.h"

#include <algorithm>
#include <cmath>

#include "editor/OvEditor.h"
#include "fxlib/RunStats.h"
#include "plugin/OvFileLocations.h"

namespace
{
// One clock for every holder. Start times taken from one clock mean nothing on another, so a
// change of clock belongs before the first level, or before a reset of the holders.
OvMeterVal::ClockFn gMeterClock = nullptr;

// To the nearest integer, halves away from zero.
int Nearest(float v)
{
    return static_cast<int>(std::lround(static_cast<double>(v)));
}

// The output bars: -96 .. +3 dB over seven equal steps and a top step.
const XYPoint kOutputScale[] = {
    { 0.0f, -96.0f },       { 1.0f / 7.0f, -48.0f }, { 2.0f / 7.0f, -24.0f }, { 3.0f / 7.0f, -12.0f },
    { 4.0f / 7.0f, -6.0f }, { 5.0f / 7.0f, -3.0f },  { 6.0f / 7.0f, 0.0f },   { 1.0f, 3.0f },
};

// The envelope input bar: 12 dB per sixth.
const XYPoint kEnvInputScale[] = {
    { 0.0f, -72.0f },       { 1.0f / 6.0f, -60.0f }, { 2.0f / 6.0f, -48.0f }, { 3.0f / 6.0f, -36.0f },
    { 4.0f / 6.0f, -24.0f }, { 5.0f / 6.0f, -12.0f }, { 1.0f, 0.0f },
};

// The envelope gain bar: 6 dB per sixth.
const XYPoint kEnvGainScale[] = {
    { 0.0f, -36.0f },       { 1.0f / 6.0f, -30.0f }, { 2.0f / 6.0f, -24.0f }, { 3.0f / 6.0f, -18.0f },
    { 4.0f / 6.0f, -12.0f }, { 5.0f / 6.0f, -6.0f },  { 1.0f, 0.0f },
};

// The table keeps a pointer to the points, not a copy, so the array has to outlive it; the arrays
// above have static storage. The count comes from the array type and follows when a point is
// added.
template <size_t N>
constexpr XYTable MakeTable(const XYPoint (&points)[N])
{
    return XYTable{ points, static_cast<int>(N) };
}
} // namespace

// The flags are, in order, horizontal, fillFromValue and showPeak. With this scale -6 dB sits at
// 4/7, so a bar 200 pixels high lights 114 of them.
const OvMeterBarStyle OvOutputMeterStyle = { "Orvant_QD_OUTPUTmeter.png", false, false, true, MakeTable(kOutputScale) };
const OvMeterBarStyle OvEnvInputMeterStyle = { "Orvant_TK_dynmeter_brightgreen.png", false, false, false,
                                               MakeTable(kEnvInputScale) };
const OvMeterBarStyle OvEnvGainMeterStyle = { "Orvant_TK_dynmeter_darkblue.png", false, false, false,
                                              MakeTable(kEnvGainScale) };

//==============================================================================
OvMeterVal::OvMeterVal(float resetValue_, bool downGoing_)
    : value(resetValue_), resetValue(resetValue_), downGoing(downGoing_), changed(false)
{
}

OvMeterVal::~OvMeterVal() = default;

float OvMeterVal::getValue()
{
    return value;
}

// noteChange compares with the value still shown, so it has to run before the assignment.
void OvMeterVal::setValue(float x, bool valid)
{
    if (!valid)
        return;
    noteChange(x);
    value = x;
}

// Flags a change even if the value was already at rest, so the next takeChanged reports the reset
// in any case.
void OvMeterVal::reset()
{
    value = resetValue;
    changed = true;
}

// Reading clears the flag, so a second caller would miss the change. Nothing ages here either:
// expiry and peak fall are only noticed in getValue or setValue, and one of them has to run first
// for the flag to include them.
bool OvMeterVal::takeChanged()
{
    const bool was = changed;
    changed = false;
    return was;
}

void OvMeterVal::setClock(ClockFn clock)
{
    gMeterClock = clock;
}

double OvMeterVal::now()
{
    return gMeterClock != nullptr ? gMeterClock() : FxTimeNow();
}

//==============================================================================
OvValidMeterVal::OvValidMeterVal(float resetValue_, bool downGoing_)
    : OvMeterVal(resetValue_, downGoing_), valid(false), validSince(0.0), validityMs(200)
{
}

// With the default of 200 ms, a value set at 10.0 s is still there at 10.15 s and gone at 10.25 s.
// Clearing valid makes this happen once; otherwise each later read would raise changed again.
void OvValidMeterVal::checkExpiry()
{
    if (valid && now() - validSince > validityMs / 1000.0)
    {
        value = resetValue;
        changed = true;
        valid = false;
        validSince = 0.0;
    }
}

float OvValidMeterVal::getValue()
{
    checkExpiry();
    return value;
}

// An invalid level does not drop the shown value at once, it only lets the old one age. Each valid
// level starts the validity time afresh.
void OvValidMeterVal::setValue(float x, bool isValid)
{
    if (!isValid)
    {
        checkExpiry();
        return;
    }
    noteChange(x);
    value = x;
    valid = true;
    validSince = now();
}

void OvValidMeterVal::reset()
{
    value = resetValue;
    changed = true;
    valid = false;
    validSince = 0.0;
}

//==============================================================================
OvPeakIndMeterVal::OvPeakIndMeterVal(float resetValue_, float fallRate_)
    : OvMeterVal(resetValue_, false),
      holdMs(500),
      falls(true),
      fallRate(fallRate_),
      state(kIdle),
      stateStart(0.0),
      fallStart(resetValue_)
{
}

// The caller puts value back to resetValue first; this only closes the state and flags the change.
void OvPeakIndMeterVal::goIdle()
{
    changed = true;
    stateStart = 0.0;
    state = kIdle;
}

// Moves at most one state per call. The fall starts when a call notices that the hold has run out,
// not at the moment it ran out, so with rare calls the peak stays up longer.
void OvPeakIndMeterVal::update()
{
    if (state == kHolding)
    {
        const double t = now();
        if ((t - stateStart) * 1000.0 > holdMs)
        {
            if (falls)
            {
                fallStart = value;
                stateStart = t;
                state = kFalling;
            }
            else
            {
                value = resetValue;
                goIdle();
            }
        }
    }
    else if (state == kFalling)
    {
        // Worked out from the start of the fall rather than from the last call, so the speed does
        // not depend on how often the holder is read. At 20 dB per second a peak of -3 dB shows
        // -13 dB after half a second.
        const double elapsed = now() - stateStart;
        const float e = static_cast<float>(fallStart - elapsed * 1000.0 * fallRate / 1000.0);
        if (e < resetValue)
        {
            value = resetValue;
            goIdle();
        }
        else
        {
            noteChange(e);
            value = e;
        }
    }
}

float OvPeakIndMeterVal::getValue()
{
    update();
    return value;
}

void OvPeakIndMeterVal::setValue(float x, bool valid)
{
    // An equal level counts too and restarts the hold, so a steady level keeps its peak up. A
    // level that is not a number fails either comparison and never becomes the peak.
    if (valid && (downGoing ? x <= value : x >= value))
    {
        noteChange(x);
        value = x;
        state = kHolding;
        stateStart = now();
    }
    // Runs for invalid and lower levels as well, so the peak goes on ageing while no new one
    // arrives.
    update();
}

void OvPeakIndMeterVal::reset()
{
    value = resetValue;
    state = kIdle;
    stateStart = 0.0;
    changed = true;
}

//==============================================================================
OvMeterBar::OvMeterBar(const OvMeterBarStyle* style_, OvMeterVal* value_, OvMeterVal* peak_)
    : value(value_), peak(peak_), style(*style_), scale(style_->scale)
{
    // A missing image leaves the bar blank, without a log line.
    image = juce::ImageFileFormat::loadFrom(GetGuiFile(style.imageName));
}

OvMeterBar::~OvMeterBar() = default;

void OvMeterBar::paint(juce::Graphics& g)
{
    const int length = style.horizontal ? getWidth() : getHeight();
    // Without a holder the level is the one at the scale's start, which leads back to position 0.
    const float level = value != nullptr ? value->getValue() : XYTableLookup(&scale, 0.0f);
    float p = XYTableLookupInverse(&scale, level);
    if (p != p) // a level that is not a number lights nothing
        p = 0.0f;
    // The NaN check above has to come before this: rounding a NaN to an integer has no defined
    // result.
    if (style.fillFromValue)
        drawBar(g, Nearest(p * static_cast<float>(length)), length);
    else
        drawBar(g, 0, Nearest(p * static_cast<float>(length)));

    if (style.showPeak && peak != nullptr)
    {
        float q = XYTableLookupInverse(&scale, peak->getValue());
        if (q != q)
            q = 0.0f;
        // Cut off rather than rounded. On an output bar of 200 pixels a peak of 0 dB gives 6/7 x
        // 200 = 171, and the line is the pixel between offsets 170 and 171. At full scale k equals
        // length, and the line is the last pixel.
        const int k = static_cast<int>(q * static_cast<float>(length));
        if (style.fillFromValue)
            drawBar(g, k, k + 1);
        else
            drawBar(g, k - 1, k);
    }
}

void OvMeterBar::drawBar(juce::Graphics& g, int from, int to)
{
    if (image.isNull())
        return;
    // Only offsets on the bar; a peak line at the very start has no pixel.
    const int length = style.horizontal ? getWidth() : getHeight();
    from = juce::jlimit(0, length, from);
    to = juce::jlimit(0, length, to);
    if (to <= from)
        return;

    const int w = getWidth();
    const int h = getHeight();
    const int iw = image.getWidth();
    const int ih = image.getHeight();
    // Along the bar the image is copied pixel for pixel, across it is stretched to the component.
    // Vertical offsets count from the bottom while y counts from the top, hence h - to and ih -
    // to: offsets 0 to 114 of a bar 200 high start at y = 86.
    if (style.horizontal)
        g.drawImage(image, from, 0, to - from, h, from, 0, to - from, ih);
    else
        g.drawImage(image, 0, h - to, w, to - from, 0, ih - to, iw, to - from);
}

//==============================================================================
void OvMeterSlider::Listener::meterSliderDragStarted(OvMeterSlider*) {}

void OvMeterSlider::Listener::meterSliderDragEnded(OvMeterSlider*) {}

OvMeterSlider::OvMeterSlider(OvProcessor* processor_) : processor(processor_) {}

OvMeterSlider::~OvMeterSlider() = default;

// The frame size is copied here, so a strip that is loaded or laid out again later has to be set
// again. Without a strip the thumb is 0 x 0 and cannot be grabbed.
void OvMeterSlider::setThumbStrip(OvImageStrip* strip)
{
    thumbStrip = strip;
    thumbFrame = 0;
    thumbWidth = strip != nullptr ? strip->getFrameWidth() : 0;
    thumbHeight = strip != nullptr ? strip->getFrameHeight() : 0;
    updateThumbPosition();
}

void OvMeterSlider::addListener(Listener* listener)
{
    if (listener != nullptr)
        listeners.addIfNotAlreadyThere(listener);
}

void OvMeterSlider::removeListener(Listener* listener)
{
    listeners.removeAllInstancesOf(listener);
}

// While inverted, 0.75 is stored as position 0.25; on a track 100 high with a thumb of 20 that
// puts thumbY at 20.
void OvMeterSlider::setValue(float v)
{
    v = juce::jlimit(0.0f, 1.0f, v);
    position = inverted ? 1.0f - v : v;
    updateThumbPosition();
    repaint();
}

float OvMeterSlider::getValue() const
{
    return inverted ? 1.0f - position : position;
}

void OvMeterSlider::updateThumbPosition()
{
    if (horizontal)
        thumbX = Nearest(static_cast<float>(getWidth() - thumbWidth) * position);
    else
        thumbY = Nearest(static_cast<float>(getHeight() - thumbHeight) * position);
}

// The position is a proportion and survives a resize; the thumb's pixel offset does not, and
// setValue works it out again.
void OvMeterSlider::resized()
{
    setValue(getValue());
}

juce::Rectangle<int> OvMeterSlider::getThumbRect() const
{
    return horizontal ? juce::Rectangle<int>(thumbX, fixedY, thumbWidth, thumbHeight)
                      : juce::Rectangle<int>(fixedX, thumbY, thumbWidth, thumbHeight);
}

bool OvMeterSlider::IsFine(const juce::MouseEvent& e)
{
    return e.mods.isShiftDown() || e.mods.isCtrlDown() || e.mods.isRightButtonDown();
}

// Only a press on the thumb starts a drag; one on the bare track leaves dragging false, and the
// drag and release that follow are ignored.
void OvMeterSlider::mouseDown(const juce::MouseEvent& e)
{
    if (!enabled)
        return;
    const juce::Point<int> at = e.getPosition();
    // contains() takes the left and top edges and leaves out the right and bottom.
    if (!getThumbRect().contains(at))
        return;
    dragStartX = at.x;
    dragStartY = at.y;
    dragStartPosition = position;
    // The anchor is taken in the mode of the press, so the first drag step
    // does not re-anchor (and lose its motion) after a drag that ended fine.
    fineDrag = IsFine(e);
    dragging = true;
    // Counting down lets a listener remove itself during the call; an index past the end of a
    // juce::Array yields null, which the check skips.
    for (int i = listeners.size(); --i >= 0;)
        if (auto* l = listeners[i])
            l->meterSliderDragStarted(this);
}

void OvMeterSlider::mouseDrag(const juce::MouseEvent& e)
{
    if (!dragging)
        return;
    const juce::Point<int> at = e.getPosition();
    const bool fine = IsFine(e);
    if (fine != fineDrag)
    {
        // Re-anchor where the mouse is, so the thumb does not jump.
        dragStartPosition = position;
        dragStartX = at.x;
        dragStartY = at.y;
        fineDrag = fine;
    }
    // The position is taken from the anchor, not from the previous event, so rounding does not add
    // up. With 80 pixels of travel, 16 pixels move it by 0.2, or by 0.02 in fine mode. A thumb as
    // long as the track leaves no travel, and the division is skipped.
    const int travel = horizontal ? getWidth() - thumbWidth : getHeight() - thumbHeight;
    if (travel > 0)
    {
        const int delta = horizontal ? at.x - dragStartX : at.y - dragStartY;
        const float scale = fine ? 0.1f : 1.0f;
        position = juce::jlimit(0.0f, 1.0f,
                                dragStartPosition + static_cast<float>(delta) * scale / static_cast<float>(travel));
    }
    updateThumbPosition();
    notifyValueChanged();
    repaint();
}

void OvMeterSlider::mouseUp(const juce::MouseEvent&)
{
    if (!dragging)
        return;
    dragging = false;
    for (int i = listeners.size(); --i >= 0;)
        if (auto* l = listeners[i])
            l->meterSliderDragEnded(this);
}

// Works anywhere on the component, not just on the thumb. setValue does not tell the listeners, so
// they are told separately.
void OvMeterSlider::mouseDoubleClick(const juce::MouseEvent&)
{
    if (!enabled || !hasDefault)
        return;
    setValue(defaultValue);
    notifyValueChanged();
}

void OvMeterSlider::notifyValueChanged()
{
    for (int i = listeners.size(); --i >= 0;)
        if (auto* l = listeners[i])
            l->meterSliderValueChanged(this);
}

void OvMeterSlider::paint(juce::Graphics& g)
{
    if (thumbStrip == nullptr)
        return;
    g.setOpacity(opacity);
    const auto r = getThumbRect();
    thumbStrip->drawFrame(g, thumbFrame, r.getX(), r.getY(), thumbWidth, thumbHeight);
}

//==============================================================================
void OvMeterBallistics::init(float floorDb, float ceilingDb, float fallStepDb)
{
    floor = floorDb;
    ceiling = ceilingDb;
    fallStep = fallStepDb;
    current = floorDb;
}

// The fall is per call, so its speed follows the rate of the updates. With a step of 1 and -10 dB
// showing, a level of -30 gives -11, while -10.4 is taken as it is.
bool OvMeterBallistics::update(float level, bool valid)
{
    float x = valid ? juce::jlimit(floor, ceiling, level) : floor;
    // Comes after the clamp because jlimit passes a NaN through.
    if (x != x) // not a number: nothing to show
        x = floor;
    const float before = current;
    if (x >= current)
        current = x;
    else
        current = std::max(x, current - fallStep);
    return current != before;
}

bool OvMeterBallistics::updateStereo(float left, float right, bool valid)
{
    return update(std::max(left, right), valid);
}

// With a floor of -96 dB, -24 dB gives 0.75. A floor of 0 would divide by zero and gives 0
// instead.
float OvMeterBallistics::getProportion() const
{
    return floor != 0.0f ? 1.0f - current / floor : 0.0f;
}

OvStripMeterBase::OvStripMeterBase(OvImageStrip* strip_, const XYTable* scale_, float floorDb)
    : strip(strip_),
      scale(scale_ != nullptr ? *scale_ : XYTable{ nullptr, 0 }),
      hasScale(scale_ != nullptr && scale_->points != nullptr && scale_->count > 0),
      floor(floorDb)
{
}

OvStripMeterBase::~OvStripMeterBase() = default;

void OvStripMeterBase::setOverIndicator(OvImageStrip* over, int x, int y)
{
    overStrip = over;
    overX = x;
    overY = y;
}

float OvStripMeterBase::proportionOf(float level) const
{
    if (hasScale)
        return XYTableLookupInverse(&scale, level);
    return floor != 0.0f ? 1.0f - level / floor : 0.0f;
}

int OvStripMeterBase::getFrameForProportion(float p) const
{
    const int frames = strip != nullptr ? strip->getNumFrames() : 1;
    if (!(p > 0.0f)) // also not a number
        return 0;
    const float f = static_cast<float>(frames) * p;
    // Compared as a float before the cast, so a huge proportion cannot overflow the int. With 64
    // frames, 0.5 gives frame 32 and 1.0 the last one, 63; a strip without frames gives 0.
    if (f >= static_cast<float>(frames - 1))
        return std::max(0, frames - 1);
    return static_cast<int>(f);
}

int OvStripMeterBase::getFrameForLevel(float level) const
{
    return getFrameForProportion(proportionOf(level));
}

// The proportion picks the frame, the level alone lights the indicator. On a meter whose ceiling
// is 0 dB, louder levels are clamped to exactly 0, which still lights it.
void OvStripMeterBase::paintLevel(juce::Graphics& g, float level, float proportion)
{
    if (strip != nullptr)
        strip->drawFrame(g, getFrameForProportion(proportion), 0, 0, strip->getFrameWidth(),
                         strip->getFrameHeight());
    if (overStrip != nullptr)
        overStrip->drawFrame(g, level >= 0.0f ? 1 : 0, overX, overY, overStrip->getFrameWidth(),
                             overStrip->getFrameHeight());
}

OvStripMeter::OvStripMeter(OvImageStrip* strip_, OvMeterVal* value_, const XYTable* scale_, float floorDb)
    : OvStripMeterBase(strip_, scale_, floorDb), value(value_)
{
}

void OvStripMeter::paint(juce::Graphics& g)
{
    const float level = value != nullptr ? value->getValue() : floor;
    paintLevel(g, level, proportionOf(level));
}

OvTimerStripMeter::OvTimerStripMeter(OvImageStrip* strip_, const XYTable* scale_, float floorDb, float ceilingDb,
                                     float fallStepDb)
    : OvStripMeterBase(strip_, scale_, floorDb)
{
    ballistics.init(floorDb, ceilingDb, fallStepDb);
}

// A tick uses the ballistics and the base's floor, so the timer stops before they are destroyed.
OvTimerStripMeter::~OvTimerStripMeter()
{
    stopTimer();
}

// Nothing in this class starts the timer; that is left to the subclass or owner. Both levels begin
// at the floor, so one that getLevels leaves alone counts as silence. When there are no levels the
// meter sinks step by step instead of freezing.
void OvTimerStripMeter::timerCallback()
{
    float left = floor, right = floor;
    bool stereo = false;
    const bool valid = getLevels(left, right, stereo);
    const bool moved = stereo ? ballistics.updateStereo(left, right, valid) : ballistics.update(left, valid);
    if (moved)
        repaint();
}

void OvTimerStripMeter::paint(juce::Graphics& g)
{
    const float level = ballistics.current;
    paintLevel(g, level, hasScale ? proportionOf(level) : ballistics.getProportion());
}

//==============================================================================
OvPeakResetCtl::OvPeakResetCtl(OvEditor* editor_) : editor(editor_) {}

OvPeakResetCtl::~OvPeakResetCtl() = default;

void OvPeakResetCtl::paint(juce::Graphics& g)
{
    // Only the painting depends on shown; a hidden area still takes clicks.
    if (!shown)
        return;
    g.saveState();
    g.setColour(juce::Colour(0xff008000));
    g.setOpacity(1.0f);
    g.fillAll();
    g.restoreState();
}

void OvPeakResetCtl::mouseDown(const juce::MouseEvent&)
{
    if (editor != nullptr)
        editor->resetPeaks(id);
}
