/*
 * Screens parameter writes before JUCE's controller gets them and forwards the other calls
 * unchanged. A finite write goes to FindPair, which tells whether it concerns one of the two
 * linked parameters. If so, JUCE's controller takes it first, then AnnouncePair sets the twin and
 * reports both values through the stored component handler. A thread-local marker lets writes that
 * come back during the announcement pass straight through, which ends the exchange. The
 * constructor collects the interface pointers that queryInterface tests and the forwarding methods
 * use; the destructor gives them back.
 */
#include "formats/vst3/OvVst3Controller.h"

#include <cmath>

#include "formats/vst3/OvVst3Interfaces.h"
#include "fxlib/OvLog.h"
#include "plugin/OvAudioThreadScope.h"

using namespace Steinberg;
using ovvst3::Query;
using ovvst3::Release;

namespace
{
constexpr const char* kTag = "OvVst3Controller";

// The controller announcing the pair on this thread. The host's performEdit
// may hand the values straight back (JUCE's hosting does): those calls only
// go through to JUCE's controller.
thread_local const OvVst3Controller* tAnnouncing = nullptr;

// Marks the announcing controller for one scope and restores the previous marker on exit. Saving
// the outer value instead of clearing it lets scopes nest: if A's announcement makes the host
// write to controller B on this thread, the marker is A again once B is done, and A's remaining
// callbacks still pass through.
struct Announcing
{
    explicit Announcing(const OvVst3Controller* c) : outer(tAnnouncing) { tAnnouncing = c; }
    ~Announcing() { tAnnouncing = outer; }
    const OvVst3Controller* outer;
};
} // namespace

OvVst3Controller::OvVst3Controller(Vst::IEditController* juceController) : controller(juceController)
{
    // An interface JUCE's object lacks leaves its pointer null, and queryInterface then does not
    // offer it from this layer.
    controller2 = Query<Vst::IEditController2>(controller);
    midiMapping = Query<Vst::IMidiMapping>(controller);
    units = Query<Vst::IUnitInfo>(controller);
    connection = Query<Vst::IConnectionPoint>(controller);
    channelContext = Query<Vst::ChannelContext::IInfoListener>(controller);
}

OvVst3Controller::~OvVst3Controller()
{
    Release(handler);
    Release(channelContext);
    Release(connection);
    Release(units);
    Release(midiMapping);
    Release(controller2);
    // Last, because the pointers released above were obtained from this object.
    Release(controller);
}

tresult PLUGIN_API OvVst3Controller::queryInterface(const TUID queried, void** obj)
{
    if (obj == nullptr)
        return kInvalidArgument;
    using FUnknownPrivate::iidEqual;
    void* self = nullptr;
    // Several bases carry FUnknown, so the cast has to pick one. FUnknown queries always get the
    // IEditController path, which keeps the address the same for hosts that compare identities.
    if (iidEqual(queried, FUnknown::iid) || iidEqual(queried, IPluginBase::iid) ||
        iidEqual(queried, Vst::IEditController::iid))
        self = static_cast<Vst::IEditController*>(this);
    else if (controller2 != nullptr && iidEqual(queried, Vst::IEditController2::iid))
        self = static_cast<Vst::IEditController2*>(this);
    else if (midiMapping != nullptr && iidEqual(queried, Vst::IMidiMapping::iid))
        self = static_cast<Vst::IMidiMapping*>(this);
    else if (units != nullptr && iidEqual(queried, Vst::IUnitInfo::iid))
        self = static_cast<Vst::IUnitInfo*>(this);
    else if (connection != nullptr && iidEqual(queried, Vst::IConnectionPoint::iid))
        self = static_cast<Vst::IConnectionPoint*>(this);
    else if (channelContext != nullptr && iidEqual(queried, Vst::ChannelContext::IInfoListener::iid))
        self = static_cast<Vst::ChannelContext::IInfoListener*>(this);
    // Only pointers to this layer count in refCount. What the fall-through below hands out is a
    // reference on JUCE's object.
    if (self != nullptr)
    {
        addRef();
        *obj = self;
        return kResultOk;
    }
    // JUCE's own interfaces between its controller and its component.
    return controller->queryInterface(queried, obj);
}

uint32 PLUGIN_API OvVst3Controller::addRef()
{
    return ++refCount;
}

uint32 PLUGIN_API OvVst3Controller::release()
{
    // The count is kept in a local since the member is gone after the delete. Testing the result
    // of the atomic decrement lets just one caller see zero.
    const uint32 left = --refCount;
    if (left == 0)
        delete this;
    return left;
}

// ---------------------------------------------------------------------------
// The host's writes

bool OvVst3Controller::FindPair()
{
    // Only success is remembered. While the parameter list is still empty the search fails, the
    // write is forwarded as an ordinary one, and the next write searches again.
    if (pairFound)
        return true;
    const int32 n = controller->getParameterCount();
    Vst::ParamID enable = Vst::kNoParamId, bypass = Vst::kNoParamId;
    for (int32 i = 0; i < n; ++i)
    {
        Vst::ParameterInfo info {};
        if (controller->getParameterInfo(i, info) != kResultOk)
            continue;
        // The bypass flag is tested before the position, so a parameter 0 that carries it is taken
        // as bypass, leaves enable unset and makes the search fail.
        if ((info.flags & Vst::ParameterInfo::kIsBypass) != 0)
            bypass = info.id;
        else if (i == 0)
            enable = info.id;
    }
    if (enable == Vst::kNoParamId || bypass == Vst::kNoParamId)
        return false;
    enableId = enable;
    bypassId = bypass;
    pairFound = true;
    return true;
}

// Works from the value read back from JUCE's controller, so the host hears what the controller
// holds after the write, not necessarily the number it passed.
void OvVst3Controller::AnnouncePair(Vst::ParamID written)
{
    // What the processor makes of the value written (OvParameter and
    // OvBypassParameter): Enable is on from 0.5 up; any bypass but 0 is on.
    const Vst::ParamValue value = controller->getParamNormalized(written);
    // The comparison is made in float, which matters at the edges: a bypass of 1e-50 becomes 0.0f
    // and counts as not bypassed.
    bool enabled;
    if (written == enableId)
        enabled = static_cast<float>(value) >= 0.5f;
    else
        enabled = static_cast<float>(value) == 0.0f;
    const Vst::ParamID twin = written == enableId ? bypassId : enableId;
    // The two parameters are opposites. Enable 0.7 gives enabled, so bypass becomes 0.0; Enable
    // 0.2 makes it 1.0. Bypass 0.3 gives not enabled, so Enable becomes 0.0; bypass 0 makes it
    // 1.0.
    const Vst::ParamValue twinValue = (twin == enableId) == enabled ? 1.0 : 0.0;

    // Must stand until the last performEdit has returned; otherwise a host that writes the values
    // back would start another announcement from inside this one.
    const Announcing announcing(this);
    // The twin is set even when no handler is there to tell, so the pair agrees in JUCE's
    // controller either way.
    controller->setParamNormalized(twin, twinValue);
    if (handler == nullptr)
        return;
    // Both, in the pair's order: a host whose copy of the written one lags
    // behind (it queued the write for later, or took the plug-in's last
    // report) catches up too.
    if (written == enableId)
    {
        handler->performEdit(enableId, value);
        handler->performEdit(bypassId, twinValue);
    }
    else
    {
        handler->performEdit(enableId, twinValue);
        handler->performEdit(bypassId, value);
    }
}

tresult PLUGIN_API OvVst3Controller::setParamNormalized(Vst::ParamID id, Vst::ParamValue value)
{
    if (!std::isfinite(value))
    {
        // The level is tested first so that a refusal at a lower level does not use up the one
        // message each controller logs.
        if (gOvLogLevel >= 2 && !loggedNonFinite.exchange(true))
            OvLogError(kTag, "setParamNormalized: refused a value that is not finite for parameter %u",
                       static_cast<unsigned>(id));
        return kInvalidArgument;
    }
    // The marker is compared with this controller, so another instance written to meanwhile still
    // announces its own pair. FindPair has to run before the ids are compared, as it fills them
    // in.
    if (tAnnouncing == this || !FindPair() || (id != enableId && id != bypassId))
        return controller->setParamNormalized(id, value);

    // A change JUCE's controller makes in the processor is announced here,
    // not later from JUCE's message thread: the scope takes the processor's
    // notice and is left without passing it on.
    OvAudioThreadScope scope;
    // A write JUCE's controller does not accept is not announced: the twin stays as it was and the
    // host gets the result code.
    const tresult r = controller->setParamNormalized(id, value);
    if (r == kResultOk)
        AnnouncePair(id);
    return r;
}

tresult PLUGIN_API OvVst3Controller::setComponentHandler(Vst::IComponentHandler* h)
{
    // Setting the same handler again leaves its count alone. A null handler drops the old one,
    // after which AnnouncePair only sets the twin.
    if (h != handler)
    {
        if (h != nullptr)
            h->addRef();
        Release(handler);
        handler = h;
    }
    return controller->setComponentHandler(h);
}

// ---------------------------------------------------------------------------
// Passed through

tresult PLUGIN_API OvVst3Controller::initialize(FUnknown* context)
{
    return controller->initialize(context);
}

tresult PLUGIN_API OvVst3Controller::terminate()
{
    // The handler reference is kept here until another handler replaces it or the destructor runs.
    return controller->terminate();
}

tresult PLUGIN_API OvVst3Controller::setComponentState(IBStream* state)
{
    // Values that arrive inside a state are neither checked nor announced by this layer.
    return controller->setComponentState(state);
}

tresult PLUGIN_API OvVst3Controller::setState(IBStream* state)
{
    return controller->setState(state);
}

tresult PLUGIN_API OvVst3Controller::getState(IBStream* state)
{
    return controller->getState(state);
}

int32 PLUGIN_API OvVst3Controller::getParameterCount()
{
    return controller->getParameterCount();
}

tresult PLUGIN_API OvVst3Controller::getParameterInfo(int32 paramIndex, Vst::ParameterInfo& info)
{
    return controller->getParameterInfo(paramIndex, info);
}

tresult PLUGIN_API OvVst3Controller::getParamStringByValue(Vst::ParamID id, Vst::ParamValue valueNormalized,
                                                           Vst::String128 string)
{
    return controller->getParamStringByValue(id, valueNormalized, string);
}

tresult PLUGIN_API OvVst3Controller::getParamValueByString(Vst::ParamID id, Vst::TChar* string,
                                                           Vst::ParamValue& valueNormalized)
{
    return controller->getParamValueByString(id, string, valueNormalized);
}

Vst::ParamValue PLUGIN_API OvVst3Controller::normalizedParamToPlain(Vst::ParamID id, Vst::ParamValue valueNormalized)
{
    return controller->normalizedParamToPlain(id, valueNormalized);
}

Vst::ParamValue PLUGIN_API OvVst3Controller::plainParamToNormalized(Vst::ParamID id, Vst::ParamValue plainValue)
{
    return controller->plainParamToNormalized(id, plainValue);
}

Vst::ParamValue PLUGIN_API OvVst3Controller::getParamNormalized(Vst::ParamID id)
{
    // Nothing is cached here, so after a write to one of the pair the host reads the twin's new
    // value at once.
    return controller->getParamNormalized(id);
}

IPlugView* PLUGIN_API OvVst3Controller::createView(FIDString name)
{
    return controller->createView(name);
}

tresult PLUGIN_API OvVst3Controller::setKnobMode(Vst::KnobMode mode)
{
    // This pointer is not tested: queryInterface offers IEditController2 only when it is set. The
    // same rule covers midiMapping and channelContext below.
    return controller2->setKnobMode(mode);
}

tresult PLUGIN_API OvVst3Controller::openHelp(TBool onlyCheck)
{
    return controller2->openHelp(onlyCheck);
}

tresult PLUGIN_API OvVst3Controller::openAboutBox(TBool onlyCheck)
{
    return controller2->openAboutBox(onlyCheck);
}

tresult PLUGIN_API OvVst3Controller::getMidiControllerAssignment(int32 busIndex, int16 channel,
                                                                 Vst::CtrlNumber midiControllerNumber, Vst::ParamID& id)
{
    return midiMapping->getMidiControllerAssignment(busIndex, channel, midiControllerNumber, id);
}

tresult PLUGIN_API OvVst3Controller::setChannelContextInfos(Vst::IAttributeList* list)
{
    return channelContext->setChannelContextInfos(list);
}
