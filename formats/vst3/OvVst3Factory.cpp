// The bundle's factory: what a host gets from GetPluginFactory.
//
// It stands in front of JUCE's factory (whose entry point the build renames
// JuceGetPluginFactory, see CMakeLists.txt): the factory information, the
// class descriptions and their ids are JUCE's, passed through unchanged. The
// audio module comes wrapped, as an OvVst3Component around JUCE's component,
// and the edit controller as an OvVst3Controller around JUCE's controller.
//
// Lifetime as JUCE's factory has it: one factory per loaded library,
// created by the first GetPluginFactory with one reference, each later call
// adds one; the last release deletes it (and releases JUCE's factory). As
// with JUCE's, the first call takes no lock: hosts do not race it.

#include <atomic>
#include <cstring>

#include "formats/vst3/OvVst3Component.h"
#include "formats/vst3/OvVst3Controller.h"
#include "formats/vst3/OvVst3Interfaces.h"
#include "pluginterfaces/base/ipluginbase.h"
#include "pluginterfaces/vst/ivstaudioprocessor.h"
#include "pluginterfaces/vst/ivsteditcontroller.h"

using namespace Steinberg;
using ovvst3::Query;

extern "C" IPluginFactory* PLUGIN_API JuceGetPluginFactory();

namespace
{
class OvVst3Factory final : public IPluginFactory3
{
public:
    // Takes over the caller's reference to JUCE's factory.
    explicit OvVst3Factory(IPluginFactory* juceFactory);
    ~OvVst3Factory();

    tresult PLUGIN_API queryInterface(const TUID queried, void** obj) override;
    uint32 PLUGIN_API addRef() override { return ++refCount; }
    uint32 PLUGIN_API release() override;

    tresult PLUGIN_API getFactoryInfo(PFactoryInfo* info) override { return factory->getFactoryInfo(info); }
    int32 PLUGIN_API countClasses() override { return factory->countClasses(); }
    tresult PLUGIN_API getClassInfo(int32 index, PClassInfo* info) override { return factory->getClassInfo(index, info); }
    tresult PLUGIN_API createInstance(FIDString cid, FIDString wantedIid, void** obj) override;

    tresult PLUGIN_API getClassInfo2(int32 index, PClassInfo2* info) override
    {
        return factory2 != nullptr ? factory2->getClassInfo2(index, info) : kNotImplemented;
    }
    tresult PLUGIN_API getClassInfoUnicode(int32 index, PClassInfoW* info) override
    {
        return factory3 != nullptr ? factory3->getClassInfoUnicode(index, info) : kNotImplemented;
    }
    tresult PLUGIN_API setHostContext(FUnknown* context) override
    {
        return factory3 != nullptr ? factory3->setHostContext(context) : kNotImplemented;
    }

private:
    IPluginFactory* factory;
    IPluginFactory2* factory2 = nullptr;
    IPluginFactory3* factory3 = nullptr;
    std::atomic<uint32> refCount{ 1 };
    TUID audioModule = {}, editController = {};
    bool hasAudioModule = false, hasEditController = false;
};

// JUCE's object of the class, created for `iid` and wrapped, asked for the
// interface the host wants.
template <typename Wrapper, typename Interface>
tresult CreateWrapped(IPluginFactory* factory, FIDString cid, FIDString wantedIid, void** obj)
{
    void* made = nullptr;
    const tresult r = factory->createInstance(cid, Interface::iid, &made);
    if (r != kResultOk || made == nullptr)
        return r != kResultOk ? r : kNoInterface;
    auto* wrapper = new Wrapper(static_cast<Interface*>(made));
    TUID wanted;
    std::memcpy(wanted, wantedIid, sizeof(TUID));
    const tresult found = wrapper->queryInterface(wanted, obj);
    wrapper->release();
    return found == kResultOk ? kResultOk : kNoInterface;
}

OvVst3Factory* gFactory = nullptr;

OvVst3Factory::OvVst3Factory(IPluginFactory* juceFactory) : factory(juceFactory)
{
    factory2 = Query<IPluginFactory2>(factory);
    factory3 = Query<IPluginFactory3>(factory);
    // The class ids of the audio module and the edit controller, as JUCE
    // registered them.
    for (int32 i = 0, n = factory->countClasses(); i < n; ++i)
    {
        PClassInfo info {};
        if (factory->getClassInfo(i, &info) != kResultOk)
            continue;
        if (!hasAudioModule && std::strcmp(info.category, kVstAudioEffectClass) == 0)
        {
            std::memcpy(audioModule, info.cid, sizeof(TUID));
            hasAudioModule = true;
        }
        else if (!hasEditController && std::strcmp(info.category, kVstComponentControllerClass) == 0)
        {
            std::memcpy(editController, info.cid, sizeof(TUID));
            hasEditController = true;
        }
    }
}

OvVst3Factory::~OvVst3Factory()
{
    if (gFactory == this)
        gFactory = nullptr;
    if (factory3 != nullptr)
        factory3->release();
    if (factory2 != nullptr)
        factory2->release();
    factory->release();
}

tresult PLUGIN_API OvVst3Factory::queryInterface(const TUID queried, void** obj)
{
    if (obj == nullptr)
        return kInvalidArgument;
    if (FUnknownPrivate::iidEqual(queried, FUnknown::iid) || FUnknownPrivate::iidEqual(queried, IPluginFactory::iid) ||
        (factory2 != nullptr && FUnknownPrivate::iidEqual(queried, IPluginFactory2::iid)) ||
        (factory3 != nullptr && FUnknownPrivate::iidEqual(queried, IPluginFactory3::iid)))
    {
        addRef();
        *obj = static_cast<IPluginFactory3*>(this);
        return kResultOk;
    }
    *obj = nullptr;
    return kNoInterface;
}

uint32 PLUGIN_API OvVst3Factory::release()
{
    const uint32 left = --refCount;
    if (left == 0)
        delete this;
    return left;
}

tresult PLUGIN_API OvVst3Factory::createInstance(FIDString cid, FIDString wantedIid, void** obj)
{
    if (obj == nullptr)
        return kInvalidArgument;
    *obj = nullptr;
    if (cid != nullptr && wantedIid != nullptr)
    {
        if (hasAudioModule && std::memcmp(cid, audioModule, sizeof(TUID)) == 0)
            return CreateWrapped<OvVst3Component, Vst::IComponent>(factory, cid, wantedIid, obj);
        if (hasEditController && std::memcmp(cid, editController, sizeof(TUID)) == 0)
            return CreateWrapped<OvVst3Controller, Vst::IEditController>(factory, cid, wantedIid, obj);
    }
    return factory->createInstance(cid, wantedIid, obj);
}
} // namespace

// The VST3 entry point.
extern "C" SMTG_EXPORT_SYMBOL IPluginFactory* PLUGIN_API GetPluginFactory()
{
    if (gFactory != nullptr)
    {
        gFactory->addRef();
        return gFactory;
    }
    IPluginFactory* juceFactory = JuceGetPluginFactory();
    if (juceFactory == nullptr)
        return nullptr;
    gFactory = new OvVst3Factory(juceFactory);
    return gFactory;
}
