#pragma once
// The edit controller the bundle hands to hosts: JUCE's VST3 edit controller
// behind a thin layer that takes the host's writes first.
//
// - setParamNormalized: a value that is not finite (NaN, an infinity) is
//   refused with kInvalidArgument; the parameter keeps the value it had.
// - A host's write of "Enable" or of the bypass parameter (one value behind
//   two parameters): once JUCE's controller has taken it, the controller
//   holds the other one at the matching value, and the host hears both
//   values through its component handler (performEdit) before the call
//   returns. So the host's copies never contradict each other, and the next
//   block it sends carries the pair as its last write left it, whatever
//   order it lists the two in. JUCE's controller cannot say so itself: it
//   passes on no change made while it hands the host's write to the
//   plug-in. The processor's own notice of the change, which JUCE would
//   send later from its message thread, is left out for the same reason.
//
// Everything else goes straight through; interfaces this layer does not know
// (JUCE's private ones between its controller and its component) are JUCE's
// controller's own.

#include <atomic>

#include "formats/vst3/OvVst3Forward.h"
#include "pluginterfaces/vst/ivstchannelcontextinfo.h"
#include "pluginterfaces/vst/ivsteditcontroller.h"

class OvVst3Controller final : public Steinberg::Vst::IEditController,
                               public Steinberg::Vst::IEditController2,
                               public Steinberg::Vst::IMidiMapping,
                               public OvVst3UnitInfoForward,
                               public OvVst3ConnectionForward,
                               public Steinberg::Vst::ChannelContext::IInfoListener
{
public:
    // Takes over the caller's reference to JUCE's controller.
    explicit OvVst3Controller(Steinberg::Vst::IEditController* juceController);
    ~OvVst3Controller();

    // FUnknown
    Steinberg::tresult PLUGIN_API queryInterface(const Steinberg::TUID queried, void** obj) override;
    Steinberg::uint32 PLUGIN_API addRef() override;
    Steinberg::uint32 PLUGIN_API release() override;

    // IPluginBase
    Steinberg::tresult PLUGIN_API initialize(Steinberg::FUnknown* context) override;
    Steinberg::tresult PLUGIN_API terminate() override;

    // IEditController
    Steinberg::tresult PLUGIN_API setComponentState(Steinberg::IBStream* state) override;
    Steinberg::tresult PLUGIN_API setState(Steinberg::IBStream* state) override;
    Steinberg::tresult PLUGIN_API getState(Steinberg::IBStream* state) override;
    Steinberg::int32 PLUGIN_API getParameterCount() override;
    Steinberg::tresult PLUGIN_API getParameterInfo(Steinberg::int32 paramIndex,
                                                   Steinberg::Vst::ParameterInfo& info) override;
    Steinberg::tresult PLUGIN_API getParamStringByValue(Steinberg::Vst::ParamID id,
                                                        Steinberg::Vst::ParamValue valueNormalized,
                                                        Steinberg::Vst::String128 string) override;
    Steinberg::tresult PLUGIN_API getParamValueByString(Steinberg::Vst::ParamID id, Steinberg::Vst::TChar* string,
                                                        Steinberg::Vst::ParamValue& valueNormalized) override;
    Steinberg::Vst::ParamValue PLUGIN_API normalizedParamToPlain(Steinberg::Vst::ParamID id,
                                                                 Steinberg::Vst::ParamValue valueNormalized) override;
    Steinberg::Vst::ParamValue PLUGIN_API plainParamToNormalized(Steinberg::Vst::ParamID id,
                                                                 Steinberg::Vst::ParamValue plainValue) override;
    Steinberg::Vst::ParamValue PLUGIN_API getParamNormalized(Steinberg::Vst::ParamID id) override;
    Steinberg::tresult PLUGIN_API setParamNormalized(Steinberg::Vst::ParamID id,
                                                     Steinberg::Vst::ParamValue value) override;
    Steinberg::tresult PLUGIN_API setComponentHandler(Steinberg::Vst::IComponentHandler* handler) override;
    Steinberg::IPlugView* PLUGIN_API createView(Steinberg::FIDString name) override;

    // IEditController2
    Steinberg::tresult PLUGIN_API setKnobMode(Steinberg::Vst::KnobMode mode) override;
    Steinberg::tresult PLUGIN_API openHelp(Steinberg::TBool onlyCheck) override;
    Steinberg::tresult PLUGIN_API openAboutBox(Steinberg::TBool onlyCheck) override;

    // IMidiMapping
    Steinberg::tresult PLUGIN_API getMidiControllerAssignment(Steinberg::int32 busIndex, Steinberg::int16 channel,
                                                              Steinberg::Vst::CtrlNumber midiControllerNumber,
                                                              Steinberg::Vst::ParamID& id) override;

    // IUnitInfo and IConnectionPoint: JUCE's controller's, passed through
    // (OvVst3Forward.h).

    // ChannelContext::IInfoListener
    Steinberg::tresult PLUGIN_API setChannelContextInfos(Steinberg::Vst::IAttributeList* list) override;

private:
    // The ids of "Enable" (parameter 0) and of the bypass parameter, once
    // JUCE's controller lists them (after it is connected to the component).
    bool FindPair();
    // The host's write of one of the pair has been taken: the twin follows
    // in JUCE's controller and the host hears both values.
    void AnnouncePair(Steinberg::Vst::ParamID written);

    Steinberg::Vst::IEditController* controller;
    Steinberg::Vst::IEditController2* controller2 = nullptr;
    Steinberg::Vst::IMidiMapping* midiMapping = nullptr;
    Steinberg::Vst::ChannelContext::IInfoListener* channelContext = nullptr;
    Steinberg::Vst::IComponentHandler* handler = nullptr;
    std::atomic<Steinberg::uint32> refCount{ 1 };

    bool pairFound = false;
    Steinberg::Vst::ParamID enableId = Steinberg::Vst::kNoParamId, bypassId = Steinberg::Vst::kNoParamId;
    std::atomic<bool> loggedNonFinite{ false };
};
