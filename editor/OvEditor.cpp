/*
 * Implements what the plugin window does whatever its panel looks like: pushing preset values into
 * parameters, scaling, applying preferences and deciding who gets the keyboard. Preferences flow
 * from applyPrefs into virtual setters, several of them empty here, so they take effect through a
 * derived class's overrides. The component keeps its unscaled base size while JUCE's global
 * desktop factor, shared by the whole process, does the scaling. The base size starts at 0, so it
 * must be set, as setDefaultSize does, before setInterfaceScale or restoreSize can give a visible
 * window.
 */
#include "editor/OvEditor.h"

#include "editor/OvEditText.h"
#include "editor/OvWindowFocus.h"

#include "fxlib/FxUIParam.h"
#include "fxlib/OvLog.h"
#include "plugin/OvParameter.h"
#include "plugin/OvProcessor.h"

namespace
{
constexpr const char* kTag = "OvEditor";

// Never drawn larger than this, whatever the displays say: at 1000 % the
// window (6700 x 5120) is larger than any display made, its image (137 MB)
// is far from the sizes where JUCE's image arithmetic overflows or X
// refuses a window (32767 pixels a side).
constexpr int kMaxDrawnScalePercent = 1000;

// The largest scale at which a window of w x h unscaled pixels still fits on
// the largest display, in percent (0 without displays).
int LargestFittingScale(int w, int h)
{
    // Both are divisors below.
    if (w <= 0 || h <= 0)
        return 0;
    auto& desktop = juce::Desktop::getInstance();
    // The displays' areas are in scaled units; times the scale in force they
    // are in unscaled pixels of the window.
    const double scale = (double)desktop.getGlobalScaleFactor();
    int best = 0;
    for (const auto& display : desktop.getDisplays().displays)
    {
        // The tighter side decides. For 670 x 512 on a 1920 x 1080 display at factor 1: min(2.87,
        // 2.11) gives 210 after truncation, which rounds down so the window still fits. At factor
        // 2 the same display reports 960 x 540, and 200 x 1.055 gives 210 again.
        const double fit = 100.0 * scale
                           * juce::jmin((double)display.totalArea.getWidth() / w, (double)display.totalArea.getHeight() / h);
        best = juce::jmax(best, (int)juce::jlimit(0.0, (double)kMaxDrawnScalePercent, fit));
    }
    return best;
}
} // namespace

juce::Component* OvKeyboardFocusTraverser::getDefaultComponent(juce::Component*)
{
    return nullptr;
}

OvEditor::OvEditor(OvProcessor& p)
    : juce::AudioProcessorEditor(p), processor(&p)
{
    if (gOvLogLevel >= 3)
        OvLogInfo(kTag, "OvEditor constructor");
    // Tooltips show at once, for every editor.
    tooltipWindow->setMillisecondsBeforeTipAppears(0);
}

OvEditor::~OvEditor()
{
    if (gOvLogLevel >= 3)
        OvLogInfo(kTag, "~OvEditor");
}

std::unique_ptr<juce::ComponentTraverser> OvEditor::createKeyboardFocusTraverser()
{
    return std::make_unique<OvKeyboardFocusTraverser>();
}

void OvEditor::parentHierarchyChanged()
{
    juce::AudioProcessorEditor::parentHierarchyChanged();
    auto* focused = juce::Component::getCurrentlyFocusedComponent();
    // Skipped while a child of the editor has the focus, so a text edit in progress keeps its
    // keys.
    if (isShowing() && (focused == nullptr || !isParentOf(focused)))
        OvReleaseWindowFocus(*this);
}

void OvEditor::setParameterFromPreset(int index, float plainValue)
{
    // The cast turns a negative index into a huge one, so a single comparison rejects both ends.
    if ((unsigned)index >= (unsigned)processor->getParameters().size())
        return;
    auto* param = dynamic_cast<OvParameter*>(getParameter(index));
    if (param == nullptr)
        return;
    const float normalised = FxUIParamNormalize(param->getDesc(), plainValue);
    // The value is stored before listeners hear of it, because the message only carries the value
    // and does not set it.
    param->setValue(normalised);
    param->sendValueChangedMessageToListeners(normalised);
}

void OvEditor::setKnobDragMode(int) {}
void OvEditor::setShowValuePopups(bool) {}

void OvEditor::setInterfaceScale(int percent)
{
    const int drawn = juce::jmin(percent, getLargestDrawnScale());
    if (drawn != percent && gOvLogLevel >= 2)
        OvLogError(kTag, "InterfaceScale %d is drawn at %d", percent, drawn);
    juce::Desktop::getInstance().setGlobalScaleFactor((float)drawn / 100.0f);
    setSize(baseWidth, baseHeight);
}

int OvEditor::getLargestDrawnScale() const
{
    // Offered scales count even when no display can hold them, and the result is never below 100.
    int offered = 100;
    for (int s : processor->getInterfaceScales())
        offered = juce::jmax(offered, s);
    // Before the base size is set, the default size stands in for it.
    const int w = baseWidth > 0 ? baseWidth : kDefaultWidth;
    const int h = baseHeight > 0 ? baseHeight : kDefaultHeight;
    // The fitting scale is capped at kMaxDrawnScalePercent already.
    return juce::jmax(offered, LargestFittingScale(w, h));
}

void OvEditor::setMeterUpdateMsec(int) {}
void OvEditor::presetLoaded(bool) {}
void OvEditor::resetPeaks(int) {}
void OvEditor::backgroundClicked() {}

void OvEditor::applyPrefs()
{
    juce::PropertiesFile* props = processor->GetPropsFile();
    if (props == nullptr)
        return;
    setKnobDragMode(juce::jlimit(0, 3, props->getIntValue("KnobDragMode", 2)));
    setShowValuePopups(props->getBoolValue("ShowValuePopups", true));
    int scale = props->getIntValue("InterfaceScale", 0);
    // A missing or non-positive entry means 100 %; a factor of 0 would leave nothing to draw.
    if (scale < 1)
        scale = 100;
    setInterfaceScale(scale);
    setMeterUpdateMsec(juce::jlimit(20, 500, props->getIntValue("MeterUpdateMsec", 50)));
    gOvLogLevel = juce::jlimit(0, 5, props->getIntValue("LogLevel", 0));
}

OvEditText* OvEditor::getEditedText() const
{
    if (auto* field = dynamic_cast<OvEditText*>(juce::Component::getCurrentlyFocusedComponent()))
        if (isParentOf(field))
            return field;
    // This search covers direct children only, whereas the focus test above accepts a field at any
    // depth.
    for (auto* child : getChildren())
        if (auto* field = dynamic_cast<OvEditText*>(child))
            if (field->isEditPending())
                return field;
    return nullptr;
}

void OvEditor::endTextEdit(bool commit, bool handKeysBack)
{
    if (OvEditText* field = getEditedText())
    {
        // Must come before endEdit, which puts the parameter's value back into the field and would
        // discard the typed text.
        if (commit)
            field->commitText();
        field->endEdit(handKeysBack);
        return;
    }
    if (handKeysBack)
        OvReleaseWindowFocus(*this);
}

void OvEditor::keepKeyboardOffControls(juce::Component& root)
{
    // Stops the descent here too, so anything inside a value text keeps its own focus settings.
    // Controls added after this walk need another call.
    if (dynamic_cast<OvEditText*>(&root) != nullptr)
        return;
    root.setWantsKeyboardFocus(false);
    root.setMouseClickGrabsKeyboardFocus(false);
    for (auto* child : root.getChildren())
        keepKeyboardOffControls(*child);
}

void OvEditor::setDefaultSize()
{
    baseWidth = kDefaultWidth;
    baseHeight = kDefaultHeight;
    setSize(baseWidth, baseHeight);
}

void OvEditor::restoreSize()
{
    setSize(baseWidth, baseHeight);
}

juce::AudioProcessorParameter* OvEditor::getParameter(int index) const
{
    const auto& params = processor->getParameters();
    if (index < 0 || index >= params.size())
        return nullptr;
    return params[index];
}
