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
}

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
    if (isShowing() && (focused == nullptr || !isParentOf(focused)))
        OvReleaseWindowFocus(*this);
}

void OvEditor::setParameterFromPreset(int index, float plainValue)
{
    if ((unsigned)index >= (unsigned)processor->getParameters().size())
        return;
    auto* param = dynamic_cast<OvParameter*>(getParameter(index));
    if (param == nullptr)
        return;
    const float normalised = FxUIParamNormalize(param->getDesc(), plainValue);
    param->setValue(normalised);
    param->sendValueChangedMessageToListeners(normalised);
}

void OvEditor::setKnobDragMode(int) {}
void OvEditor::setShowValuePopups(bool) {}

void OvEditor::setInterfaceScale(int percent)
{
    juce::Desktop::getInstance().setGlobalScaleFactor((float)percent / 100.0f);
    setSize(baseWidth, baseHeight);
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
