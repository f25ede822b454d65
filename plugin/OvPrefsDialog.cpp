/*
 * Shows a modal window of preference rows and writes the choices back to the processor if the user
 * confirms. The processor's method copies current settings into juce::Value objects, binds a row
 * to each, and blocks in the dialog's modal loop. The buttons end that loop with a result code,
 * and a nonzero one lets the edited values reach the setters. The rows must be in the panel before
 * the dialog is built, because the layout is measured once.
 */
#include "plugin/OvPrefsDialog.h"

#include "editor/OvWindowFocus.h"
#include "plugin/OvProcessor.h"

OvPrefsComponent::OvPrefsComponent(juce::PropertyPanel* panel)
{
    // The height is read here and never again, so rows added later would not move the buttons.
    // With h = 100 the buttons span y 112 to 136 in a component 148 high.
    const int h = panel->getTotalContentHeight();
    addAndMakeVisible(panel);
    panel->setBounds(0, 1, 400, h);

    okButton = new juce::TextButton("okButton");
    okButton->setButtonText(juce::translate("OK"));
    addAndMakeVisible(okButton);
    okButton->addListener(this);
    okButton->setBounds(296, h + 12, 80, 24);

    cancelButton = new juce::TextButton("cancelButton");
    cancelButton->setButtonText(juce::translate("Cancel"));
    addAndMakeVisible(cancelButton);
    cancelButton->addListener(this);
    cancelButton->setBounds(24, h + 12, 80, 24);

    setSize(400, h + 48);
}

OvPrefsComponent::~OvPrefsComponent()
{
    // A juce::Component does not delete its children, so the buttons are freed here; the panel is
    // left to its owner.
    delete okButton;
    delete cancelButton;
}

void OvPrefsComponent::paint(juce::Graphics& g)
{
    g.fillAll(juce::Colour(0xff323e44));
}

void OvPrefsComponent::resized() {}

void OvPrefsComponent::buttonClicked(juce::Button* button)
{
    // The modal state belongs to the enclosing dialog window, not to this component, hence the
    // top-level lookup.
    if (button == okButton)
        getTopLevelComponent()->exitModalState(1);
    else if (button == cancelButton)
        getTopLevelComponent()->exitModalState(0);
}

OvPrefsDialog::OvPrefsDialog(juce::PropertyPanel* panel)
    : juce::DialogWindow("Preferences", juce::Colour(0xfff0ffff), true, true)
{
    setTitleBarButtonsRequired(juce::DocumentWindow::closeButton, false);
    // Passing true sizes the window to its content, so the width and height used for centring
    // below are already final.
    setContentOwned(new OvPrefsComponent(panel), true);
    centreWithSize(getWidth(), getHeight());
    setVisible(true);
    setAlwaysOnTop(true);
}

void OvPrefsDialog::closeButtonPressed()
{
    exitModalState(0);
}

// ---------------------------------------------------------------------------

bool OvProcessor::RunPrefsDialog(bool showLogging, bool* lockMix)
{
    juce::PropertyPanel panel;

    // Copies of a juce::Value share one source, so edits in a row show up in these locals while
    // the processor stays untouched.
    juce::Value scale(GetInterfaceScale());
    juce::Value dragMode(GetKnobDragMode());
    juce::Value meterMsec(GetMeterUpdateMsec());
    juce::Value logLevel(GetLogLevel());
    juce::Value lockMixValue(lockMix != nullptr && *lockMix);

    juce::Array<juce::PropertyComponent*> rows;

    juce::StringArray scaleTexts;
    juce::Array<juce::var> scaleValues;
    for (int s : getInterfaceScales())
    {
        scaleTexts.add(juce::String(s) + "%");
        scaleValues.add(s);
    }
    rows.add(new juce::ChoicePropertyComponent(scale, "Interface scale:", scaleTexts, scaleValues));

    rows.add(new juce::ChoicePropertyComponent(
        dragMode, "Knob drag mode:", { "Circular", "Horizontal", "Vertical", "Horizontal & Vertical" },
        { 0, 1, 2, 3 }));

    rows.add(new juce::ChoicePropertyComponent(meterMsec, "Meter update time:",
                                               { "25 msec", "50 msec", "100 msec", "250 msec", "500 msec" },
                                               { 25, 50, 100, 250, 500 }));

    if (showLogging)
        rows.add(new juce::ChoicePropertyComponent(logLevel, "Logging:",
                                                   { "None", "Critical", "Error", "Info", "Debug", "Detailed" },
                                                   { 0, 1, 2, 3, 4, 5 }));

    if (lockMix != nullptr)
        rows.add(new juce::BooleanPropertyComponent(lockMixValue, "Lock wet/dry mix and gain", ""));

    // The panel takes ownership of the rows.
    panel.addProperties(rows, 0);

    int result = 0;
    {
        // The inner scope destroys the dialog before the settings are applied, and while the panel
        // it shows still exists.
        OvPrefsDialog dialog(&panel);
        // Over the editor's window, focused, under a window manager too.
        OvShowModalOnTop(dialog, getActiveEditor());
        result = dialog.runModalLoop();
    }

    if (result != 0)
    {
        SetInterfaceScale(static_cast<int>(scale.getValue()));
        SetKnobDragMode(static_cast<int>(dragMode.getValue()));
        SetMeterUpdateMsec(static_cast<int>(meterMsec.getValue()));
        SetLogLevel(static_cast<int>(logLevel.getValue()));
        if (lockMix != nullptr)
            *lockMix = static_cast<bool>(lockMixValue.getValue());
    }
    return result != 0;
}
