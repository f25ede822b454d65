// The bundle's factory: what a host gets from GetPluginFactory.
//
// It stands in front of JUCE's factory (whose entry point the build renames
// JuceGetPluginFactory, see CMakeLists.txt): the factory information, the
// class descriptions and their ids are JUCE's, passed through unchanged, and
// so is the edit controller. Only the audio module comes wrapped, as an
// OvVst3Component around JUCE's component.
//
// Lifetime as JUCE's factory has it: one factory per loaded library,
// created by the first GetPluginFactory with one reference, each later call
// adds one; the last release deletes it (and releases JUCE's factory). As
// with JUCE's, the first call takes no lock: hosts do not race it.

#include <atomic>
#include <cstring>

#include "formats/vst3/OvVst3Component.h"
#include "formats/vst3/OvVst3Interfaces.h"
#include "pluginterfaces/base/ipluginbase.h"
#include "pluginterfaces/vst/ivstaudioprocessor.h"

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
    TUID audioModule = {};
    bool hasAudioModule = false;
};

OvVst3Factory* gFactory = nullptr;

OvVst3Factory::OvVst3Factory(IPluginFactory* juceFactory) : factory(juceFactory)
{
    factory2 = Query<IPluginFactory2>(factory);
    factory3 = Query<IPluginFactory3>(factory);
    // The audio module's class id, as JUCE registered it.
    for (int32 i = 0, n = factory->countClasses(); i < n && !hasAudioModule; ++i)
    {
        PClassInfo info {};
        if (factory->getClassInfo(i, &info) == kResultOk && std::strcmp(info.category, kVstAudioEffectClass) == 0)
        {
            std::memcpy(audioModule, info.cid, sizeof(TUID));
            hasAudioModule = true;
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
    if (cid == nullptr || wantedIid == nullptr || !hasAudioModule || std::memcmp(cid, audioModule, sizeof(TUID)) != 0)
        return factory->createInstance(cid, wantedIid, obj);

    void* made = nullptr;
    const tresult r = factory->createInstance(cid, Vst::IComponent::iid, &made);
    if (r != kResultOk || made == nullptr)
        return r != kResultOk ? r : kNoInterface;
    auto* component = new OvVst3Component(static_cast<Vst::IComponent*>(made));
    TUID wanted;
    std::memcpy(wanted, wantedIid, sizeof(TUID));
    const tresult found = component->queryInterface(wanted, obj);
    component->release();
    return found == kResultOk ? kResultOk : kNoInterface;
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
