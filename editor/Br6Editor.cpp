#include "editor/Br6Editor.h"

#include <cmath>

#include "editor/OvWindowFocus.h"

#include "fxlib/FxUIParam.h"
#include "fxlib/OvLog.h"
#include "plugin/Br6Processor.h"
#include "plugin/OvBRC.h"
#include "plugin/OvFileLocations.h"
#include "plugin/OvParameter.h"
#include "plugin/ParamEditIFace.h"

namespace
{
constexpr const char* kTag = "Br6Editor";

// Value texts sit this far under their knob, this high.
constexpr int kTextOffsetY = 36;
constexpr int kTextHeight = 14;
} // namespace

const Br6KnobLayoutRow Br6KnobLayout[kBr6NumKnobs] = {
    { 17, 464, 190, 44, 36 }, // Env Thresh
    { 19, 516, 190, 44, 36 }, // Env Hold
    { 18, 464, 258, 44, 36 }, // Env Attack
    { 20, 516, 258, 44, 36 }, // Env Release
    { 21, 120, 342, 44, 36 }, // Dry Delay
    { 2, 180, 342, 44, 36 },  // ReflSize
    { 26, 232, 342, 44, 36 }, // Diffusion
    { 3, 292, 342, 44, 36 },  // EDamp LoFreq
    { 4, 344, 342, 44, 36 },  // EDamp LoGain
    { 5, 404, 342, 44, 36 },  // EDamp MidGain
    { 6, 464, 342, 44, 36 },  // EDamp HiFreq
    { 7, 516, 342, 44, 36 },  // EDamp HiGain
    { 22, 120, 436, 44, 36 }, // Wet Delay
    { 10, 180, 436, 44, 36 }, // Late Size
    { 9, 232, 436, 44, 36 },  // Late Decay
    { 11, 292, 436, 44, 36 }, // LDamp LoFreq
    { 12, 344, 436, 44, 36 }, // LDamp LoScale
    { 13, 404, 436, 44, 36 }, // LDamp MidScale
    { 14, 464, 436, 44, 36 }, // LDamp HiFreq
    { 15, 516, 436, 44, 36 }, // LDamp HiScale
    { 24, 597, 289, 44, 36 }, // Late Mix
    { 23, 597, 359, 44, 36 }, // Wet Mix
    { 25, 597, 436, 44, 36 }, // Output Gain
};

Br6Editor::Br6Editor(Br6Processor& p)
    : OvEditor(p),
      productProcessor(&p),
      dialStrip(GetGuiFile("Orvant_STANDARDS_dial.png"), 1, 131),
      selectButtonStrip(GetGuiFile("Orvant_Standards_SelectButton.png"), 1, 2),
      enableButtonStrip(GetGuiFile("Orvant_STANDARD_enablebutton.png"), 1, 4),
      blueFont(GetGuiFile("Orvant_STANDARDS_displayfont_blue.png")),
      blueNegFont(GetGuiFile("Orvant_STANDARDS_displayfont_blueneg.png")),
      redFont(GetGuiFile("Orvant_STANDARDS_displayfont_red.png")),
      meterSliderStrip(GetGuiFile("Orvant_STANDARD_meterslider_L.png"), 1, 1),
      timeFactorStrip(GetGuiFile("Orvant_BR_TimeResponse_factor.png"), 1, 2),
      timeScaleStrip(GetGuiFile("Orvant_BR_TimeResponse_scale.png"), 1, 2),
      envEnableButton(juce::String()),
      reflTypePopup(&blueFont, &p, kBr6ReflType),
      reflTypeSelectButton(juce::String()),
      lateAlgPopup(&blueFont, &p, kBr6LateAlg),
      lateAlgSelectButton(juce::String()),
      outputLevelL(-96.0f, false),
      outputLevelR(-96.0f, false),
      outputPeakL(-96.0f, 24.0f),
      outputPeakR(-96.0f, 24.0f),
      envInputLevel(-96.0f, false),
      envGainLevel(0.0f, true),
      peakTextL(&blueFont, &redFont),
      peakTextR(&blueFont, &redFont),
      outputMeterL(&OvOutputMeterStyle, &outputLevelL, &outputPeakL),
      outputMeterR(&OvOutputMeterStyle, &outputLevelR, &outputPeakR),
      envInputMeter(&OvEnvInputMeterStyle, &envInputLevel, nullptr),
      envGainMeter(&OvEnvGainMeterStyle, &envGainLevel, nullptr),
      peakResetCtl(this),
      timeScaleButton(juce::String()),
      presetBank(OvGetPluginInfo()),
      presetMgr(this),
      menuBar(&presetMgr, this, &blueFont),
      background(this)
{
    // 1. One cached value per parameter; -1 is no parameter's value, so the
    // first poll shows everything.
    paramCacheSize = juce::jmax(0, processor->getNumParams());
    paramCache = new float[(size_t)juce::jmax(1, paramCacheSize)];
    for (int i = 0; i < paramCacheSize; ++i)
        paramCache[i] = -1.0f;

    // 2. The editor itself takes no keyboard focus.
    setWantsKeyboardFocus(false);

    // 3. The knobs and their value texts, in layout order.
    for (int row = 0; row < kBr6NumKnobs; ++row)
    {
        const int param = Br6KnobLayout[row].param;
        addKnob(new OvImageKnob(juce::String(), processor, param));

        auto* text = new OvEditText(&blueFont, &blueNegFont);
        text->setExplicitFocusOrder(row + 1);
        text->attachToParam(processor, param);
        addAndMakeVisible(text);
        knobTexts.add(text);
    }

    // 4. Tab moves between the value texts inside the editor.
    setFocusContainerType(juce::Component::FocusContainerType::keyboardFocusContainer);

    // 5, 6. The two selectors and their step buttons.
    addAndMakeVisible(reflTypePopup);
    reflTypePopup.updateText();
    reflTypePopup.addChangeListener(this);
    addAndMakeVisible(reflTypeSelectButton);
    reflTypeSelectButton.setStrip(&selectButtonStrip, false);
    reflTypeSelectButton.addListener(this);

    addAndMakeVisible(lateAlgPopup);
    lateAlgPopup.updateText();
    lateAlgPopup.addChangeListener(this);
    addAndMakeVisible(lateAlgSelectButton);
    lateAlgSelectButton.setStrip(&selectButtonStrip, false);
    lateAlgSelectButton.addListener(this);

    // 7. Env Enable.
    addAndMakeVisible(envEnableButton);
    envEnableButton.setStrip(&enableButtonStrip, false);
    envEnableButton.setClickingTogglesState(true);
    envEnableButton.addListener(this);

    // 8. The time scale: its off state shows frame 1, its on state frame 0.
    addAndMakeVisible(timeScaleButton);
    timeScaleButton.setStrip(&timeFactorStrip, true);
    timeScaleButton.setClickingTogglesState(true);
    timeScaleButton.addListener(this);

    // 9. The time-scale picture under the time response.
    addAndMakeVisible(timeScaleImage);
    timeScaleImage.strip = &timeScaleStrip;

    // 10. The panel behind everything; a missing picture leaves it empty
    // (the white fill of paint shows).
    background.setImage(juce::ImageFileFormat::loadFrom(GetGuiFile("Orvant_BR_panel.png")));
    addAndMakeVisible(background);
    background.toBack();

    // 11. Meters and peak read-outs.
    addAndMakeVisible(outputMeterL);
    addAndMakeVisible(outputMeterR);
    addAndMakeVisible(peakTextL);
    addAndMakeVisible(peakTextR);
    addAndMakeVisible(peakResetCtl);
    addAndMakeVisible(envInputMeter);
    addAndMakeVisible(envGainMeter);

    // 12. The Env Thresh slider beside the envelope meters.
    meterSlider = std::make_unique<OvMeterSlider>(processor);
    meterSlider->setThumbStrip(&meterSliderStrip);
    addAndMakeVisible(*meterSlider);
    meterSlider->addListener(this);

    // 13, 14. Displays and the room pad.
    earlyEqDisplay = std::make_unique<BrEqEarlyResp>(processor);
    lateEqDisplay = std::make_unique<BrEqLateResp>(processor);
    addAndMakeVisible(*earlyEqDisplay);
    addAndMakeVisible(*lateEqDisplay);
    timeResponse = std::make_unique<Br6TimeResp>(processor);
    addAndMakeVisible(*timeResponse);
    edrDisplay = std::make_unique<EdrComp>(processor);
    addAndMakeVisible(*edrDisplay);
    xyControl = std::make_unique<RvbCtlComp>(processor);
    addAndMakeVisible(*xyControl);

    // 15. The menu bar with its preset name centred.
    addAndMakeVisible(menuBar);
    menuBar.getNameText().setHorizontallyCentred();
    menuBar.getNameText().setVerticallyCentred();

    // 16, 17. Size, knob drag mode and interface scale.
    setDefaultSize();
    juce::PropertiesFile* props = processor->GetPropsFile();
    const int dragMode = props != nullptr ? props->getIntValue("KnobDragMode", 2) : 2;
    setKnobDragMode(juce::jlimit(0, 3, dragMode));
    int scale = props != nullptr ? props->getIntValue("InterfaceScale", 0) : 0;
    if (scale < 1)
        scale = 100;
    setInterfaceScale(scale);

    // 18. The preset bank and the user presets.
    presetMgr.AddBank(&presetBank);
    presetMgr.ReloadUserPresets();

    // 19. Tighter glyphs for the blue and red texts.
    blueFont.setSpacing(-1);
    redFont.setSpacing(-1);

    // 20, 21.
    restoreSize();
    for (int row = 0; row < knobs.size(); ++row)
        updateKnobText(row);

    // 22. One refresh as the timer does it: every parameter differs from -1.
    pollParameters();
    updateMeters();
    repaintChangedMeters();

    // 23.
    const int msec = props != nullptr ? props->getIntValue("MeterUpdateMsec", 50) : 50;
    startTimer(juce::jlimit(20, 500, msec));

    // 24. Only a value text being edited takes the keyboard; every other
    // control, the panel and the editor never do, and a press anywhere else
    // ends an edit (applying it only on the panel).
    keepKeyboardOffControls(*this);
    addMouseListener(this, true);
}

Br6Editor::~Br6Editor()
{
    stopTimer();
    removeMouseListener(this);
    // Closing during an edit: the focus goes and the keys go back to the
    // host; what was typed is not applied.
    if (getEditedText() != nullptr)
        endTextEdit(false);
    // The look and feel goes before the knobs.
    for (auto* knob : knobs)
        knob->setLookAndFeel(nullptr);
    delete[] paramCache;
    paramCache = nullptr;
    paramCacheSize = 0;
}

void Br6Editor::addKnob(OvImageKnob* knob)
{
    addAndMakeVisible(knob);
    knob->addListener(this);
    knob->setTextBoxStyle(juce::Slider::NoTextBox, false, 0, 0);
    knob->setRange(0.0, 1.0, 0.0);
    knob->setStrip(&dialStrip);
    knob->setLookAndFeel(&lookAndFeel);
    knobs.add(knob);
}

//==============================================================================
void Br6Editor::paint(juce::Graphics& g)
{
    g.fillAll(juce::Colours::white);
}

void Br6Editor::resized()
{
    for (int row = 0; row < knobs.size(); ++row)
    {
        const auto& r = Br6KnobLayout[row];
        knobs[row]->setBounds(r.x, r.y, r.width, r.height);
        knobTexts[row]->setBounds(r.x, r.y + kTextOffsetY, r.width, kTextHeight);
    }

    reflTypePopup.setBounds(15, 372, 64, 20);
    reflTypeSelectButton.setBounds(81, 367, 32, 32);
    lateAlgPopup.setBounds(15, 466, 64, 20);
    lateAlgSelectButton.setBounds(81, 461, 32, 32);
    envEnableButton.setBounds(456, 38, 58, 32);
    outputMeterL.setBounds(592, 99, 11, 169);
    outputMeterR.setBounds(635, 99, 11, 169);
    peakTextL.setBounds(586, 81, 24, 15);
    peakTextR.setBounds(627, 81, 24, 15);
    peakResetCtl.setBounds(586, 81, 65, 15);
    envInputMeter.setBounds(477, 99, 11, 73);
    envGainMeter.setBounds(524, 99, 11, 73);
    if (meterSlider != nullptr)
        meterSlider->setBounds(463, 93, 14, 87);
    if (earlyEqDisplay != nullptr)
        earlyEqDisplay->setBounds(28, 139, 116, 84);
    if (lateEqDisplay != nullptr)
        lateEqDisplay->setBounds(28, 228, 116, 84);
    timeScaleButton.setBounds(395, 50, 35, 8);
    // The short time scale after every layout; the display and its scale
    // picture go with the button so that the three agree.
    timeScaleButton.setToggleState(false, juce::dontSendNotification);
    if ((timeResponse != nullptr && timeResponse->isLongTimeScale()) || timeScaleImage.frame != 0)
        applyTimeScale(false);
    timeScaleImage.setBounds(113, 130, 321, 6);
    if (timeResponse != nullptr)
        timeResponse->setBounds(121, 61, 310, 64);
    if (edrDisplay != nullptr)
        edrDisplay->setBounds(152, 150, 278, 153);
    if (xyControl != nullptr)
        xyControl->setBounds(33, 55, 76, 76);
    menuBar.setBounds(0, 0, 670, 30);
    background.setBounds(0, 0, 670, 512);
}

//==============================================================================
void Br6Editor::setParameterFromPreset(int index, float plainValue)
{
    // Read at every call: the preferences dialog may have changed it.
    if ((index == kBr6WetMix || index == kBr6OutputGain) && productProcessor->GetLockMix())
        return;
    OvEditor::setParameterFromPreset(index, plainValue);
}

void Br6Editor::setKnobDragMode(int mode)
{
    juce::Slider::SliderStyle style = juce::Slider::RotaryVerticalDrag;
    switch (mode)
    {
    case 0:
        style = juce::Slider::Rotary;
        break;
    case 1:
        style = juce::Slider::RotaryHorizontalDrag;
        break;
    case 3:
        style = juce::Slider::RotaryHorizontalVerticalDrag;
        break;
    default:
        break;
    }
    for (auto* knob : knobs)
        knob->setSliderStyle(style);
}

void Br6Editor::setMeterUpdateMsec(int msec)
{
    startTimer(msec);
}

void Br6Editor::resetPeaks(int)
{
    peakTextL.reset();
    peakTextR.reset();
}

void Br6Editor::backgroundClicked()
{
    // The value text being edited, whether or not its window still holds
    // the keyboard: a window manager may have handed it to the host's
    // window for this very click.
    if (getEditedText() != nullptr)
        endTextEdit(true);
}

void Br6Editor::mouseDown(const juce::MouseEvent& e)
{
    // The value text's own press starts (or goes on with) its edit. Any
    // other press ends an edit without applying it (the panel's own press
    // has committed it already), and hands the keys back to the host (heard
    // after the control's own handling, so after a selector's menu closed).
    OvEditText* edited = getEditedText();
    if (edited == nullptr || e.eventComponent != edited)
        endTextEdit(false);
}

void Br6Editor::mouseUp(const juce::MouseEvent&)
{
    // A menu the press opened is still open (a click whose release comes
    // with the press is heard inside the menu's loop): it keeps the keys,
    // or it takes their loss for a switch to another application and
    // closes. The control hands them back when the menu is done.
    if (juce::Component::getCurrentlyModalComponent() != nullptr)
        return;
    // JUCE's window takes the X keyboard focus at every press; without an
    // edit the host has it back.
    auto* focused = juce::Component::getCurrentlyFocusedComponent();
    if (focused == nullptr || !isParentOf(focused))
        OvReleaseWindowFocus(*this);
}

//==============================================================================
int Br6Editor::findKnobIndex(int paramIndex)
{
    for (int row = 0; row < kBr6NumKnobs; ++row)
        if (Br6KnobLayout[row].param == paramIndex)
            return row;
    return -1;
}

bool Br6Editor::isTimeRespParam(int i)
{
    return i == 1 || i == 2 || i == 9 || i == 16 || (i >= 18 && i <= 24);
}

void Br6Editor::repaintControl(juce::Component& c)
{
    c.repaint();
}

void Br6Editor::parameterChanged(int index)
{
    OvParameter* param = processor->GetOvParam(index);
    if (param == nullptr)
        return;
    const float n = param->getValue();
    const float plain = FxUIParamGetValue(param->getDesc());

    if (index >= 0 && index < paramCacheSize)
        paramCache[index] = n;
    if (gOvLogLevel >= 3)
        OvLogInfo(kTag, "parameterChanged: %d paramVal %f", index, (double)plain);
    // The active compare record follows every change the window sees,
    // without pushing it back.
    if (ParamEditIFace* iface = processor->GetParamEditIFace())
        iface->SetParam(index, plain, true);

    if (index == 0)
        menuBar.setBypassButton(n == 0.0f);
    if (meterSlider != nullptr && index == meterSlider->getParamIndex() && meterSlider->getValue() != n)
        meterSlider->setValue(n);

    const int row = findKnobIndex(index);
    if (row >= 0 && row < knobs.size())
    {
        knobs[row]->setValue(n, juce::dontSendNotification);
        updateKnobText(row);
    }

    if (index == kBr6ReflType)
        reflTypePopup.updateText();
    else if (index == kBr6LateAlg)
        lateAlgPopup.updateText();
    else if (index == kBr6EnvEnable)
        envEnableButton.setToggleState(n != 0.0f, juce::dontSendNotification);

    if (earlyEqDisplay != nullptr && earlyEqDisplay->usesParam(index))
        repaintControl(*earlyEqDisplay);
    if (lateEqDisplay != nullptr && lateEqDisplay->usesParam(index))
        repaintControl(*lateEqDisplay);
    if (timeResponse != nullptr && isTimeRespParam(index))
        repaintControl(*timeResponse);
    if (edrDisplay != nullptr && EdrComp::usesParam(index))
        repaintControl(*edrDisplay);
}

void Br6Editor::updateKnobText(int row)
{
    if (row < 0 || row >= knobs.size() || row >= knobTexts.size())
        return;
    OvImageKnob* knob = knobs[row];
    OvParameter* param = processor->GetOvParam(knob->getParamIndex());
    if (param == nullptr)
        return;
    knobTexts[row]->setText(param->getDisplayText((float)knob->getValue()));
}

void Br6Editor::pollParameters()
{
    for (int i = 0; i < processor->getNumParams() && i < paramCacheSize; ++i)
    {
        const float n = processor->getParamNormalised(i);
        // Not equal also when either is not a number.
        if (!(n == paramCache[i]))
            parameterChanged(i);
    }
}

void Br6Editor::updateMeters()
{
    const juce::ScopedLock sl(processor->GetLock());

    float left = -144.0f, right = -144.0f;
    float inputDb = -144.0f, envelopeDb = -144.0f;
    bool fresh = false, valid = false;
    if (auto* brc = dynamic_cast<OvBRC*>(processor->GetOvfx()))
    {
        fresh = brc->GetOutputLevels(&left, &right);
        valid = brc->GetEnvLevels(&inputDb, &envelopeDb);
    }
    outputLevelL.setValue(left, fresh);
    outputPeakL.setValue(left, fresh);
    outputLevelR.setValue(right, fresh);
    outputPeakR.setValue(right, fresh);
    if (fresh)
    {
        peakTextL.setPeak(left);
        peakTextR.setPeak(right);
    }
    envInputLevel.setValue(inputDb, valid);
    envGainLevel.setValue(envelopeDb, valid);
}

void Br6Editor::repaintChangedMeters()
{
    // The peak is asked only when the level reported nothing.
    if (outputLevelL.takeChanged() || outputPeakL.takeChanged())
        repaintControl(outputMeterL);
    if (outputLevelR.takeChanged() || outputPeakR.takeChanged())
        repaintControl(outputMeterR);
    if (envInputLevel.takeChanged())
        repaintControl(envInputMeter);
    if (envGainLevel.takeChanged())
        repaintControl(envGainMeter);
}

void Br6Editor::timerCallback()
{
    pollParameters();
    updateMeters();
    repaintChangedMeters();
}

//==============================================================================
void Br6Editor::sliderValueChanged(juce::Slider* slider)
{
    auto* knob = dynamic_cast<OvSlider*>(slider);
    if (knob == nullptr || knob->getParamIndex() < 0)
        return;
    const int index = knob->getParamIndex();
    processor->setParamNormalisedNotifyingHost(index, (float)knob->getValue());
    parameterChanged(index);
}

void Br6Editor::sliderDragStarted(juce::Slider* slider)
{
    auto* knob = dynamic_cast<OvSlider*>(slider);
    if (knob == nullptr || knob->getParamIndex() < 0)
        return;
    processor->AddEditParam(knob->getParamIndex());
    processor->BeginParamEdit();
}

void Br6Editor::sliderDragEnded(juce::Slider*)
{
    processor->EndParamEdit();
}

void Br6Editor::meterSliderValueChanged(OvMeterSlider* slider)
{
    if (slider == nullptr || slider->getParamIndex() < 0)
        return;
    const int index = slider->getParamIndex();
    // getValue is already the upright value (1 - position while inverted).
    processor->setParamNormalisedNotifyingHost(index, slider->getValue());
    parameterChanged(index);
}

void Br6Editor::meterSliderDragStarted(OvMeterSlider* slider)
{
    if (slider == nullptr || slider->getParamIndex() < 0)
        return;
    processor->AddEditParam(slider->getParamIndex());
    processor->BeginParamEdit();
}

void Br6Editor::meterSliderDragEnded(OvMeterSlider*)
{
    processor->EndParamEdit();
}

void Br6Editor::buttonClicked(juce::Button* button)
{
    if (button == &reflTypeSelectButton)
    {
        // Shift steps backwards; the selector wraps and sets the parameter.
        reflTypePopup.step(!juce::ModifierKeys::currentModifiers.isShiftDown());
        parameterChanged(kBr6ReflType);
    }
    else if (button == &lateAlgSelectButton)
    {
        lateAlgPopup.step(!juce::ModifierKeys::currentModifiers.isShiftDown());
        parameterChanged(kBr6LateAlg);
    }
    else if (button == &envEnableButton)
    {
        processor->setParamNormalisedNotifyingHost(kBr6EnvEnable, envEnableButton.getToggleState() ? 1.0f : 0.0f);
        parameterChanged(kBr6EnvEnable);
    }
    else if (button == &timeScaleButton)
    {
        applyTimeScale(timeScaleButton.getToggleState());
    }
}

void Br6Editor::applyTimeScale(bool longScale)
{
    if (timeResponse != nullptr)
    {
        timeResponse->setLongTimeScale(longScale);
        repaintControl(*timeResponse);
    }
    const int frame = longScale ? 1 : 0;
    if (timeScaleImage.frame != frame)
    {
        timeScaleImage.frame = frame;
        repaintControl(timeScaleImage);
    }
}

void Br6Editor::changeListenerCallback(juce::ChangeBroadcaster* source)
{
    if (source == &reflTypePopup)
        parameterChanged(kBr6ReflType);
    else if (source == &lateAlgPopup)
        parameterChanged(kBr6LateAlg);
}
