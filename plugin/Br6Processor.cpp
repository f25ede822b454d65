/*
 * Supplies the product-specific parts OvProcessor works with: a configuration that creates the
 * OvBRC controller and hands out the shared log and broadcaster, and the overrides for buses,
 * editor, state and preferences. createPluginFilter builds a Br6Processor, whose constructor
 * passes a new configuration to the base, and then calls Init. The shared objects sit in
 * file-level pointers, each with a use count guarded by the same critical section. An acquire must
 * be matched by one release, since the object is deleted when its count reaches zero.
 */
#include "plugin/Br6Processor.h"

#include "fxlib/OvLog.h"
#include "plugin/OvBRC.h"
#include "plugin/OvFileLocations.h"

namespace
{
// One set per loaded library; the sections exist from load time on.
juce::CriticalSection gLogSection;
OvLog* gLog = nullptr;
int gLogUses = 0;

juce::CriticalSection gBroadcasterSection;
Br6PresetChangeMgr* gBroadcaster = nullptr;
int gBroadcasterUses = 0;
} // namespace

const OvPluginInfo& OvGetPluginInfo()
{
    return kBr6PluginInfo;
}

// ---------------------------------------------------------------------------
// Configuration

OvfxC* Br6ProcessorConfig::CreateOvfx()
{
    return new OvBRC();
}

// The count rises even when no log exists and null is returned, so that caller still owes a
// ReleaseLog. If a first call passes null props and a second passes a file, the second creates the
// log and the count is 2.
OvLog* Br6ProcessorConfig::AcquireLog(juce::PropertiesFile* props)
{
    const juce::ScopedLock sl(gLogSection);
    if (gLog == nullptr && props != nullptr)
        gLog = new OvLog(*props, kBr6PluginInfo.productName);
    ++gLogUses;
    return gLog;
}

void Br6ProcessorConfig::ReleaseLog()
{
    const juce::ScopedLock sl(gLogSection);
    // Stopping at zero keeps a surplus release from making the count negative, which would upset
    // the next acquire.
    if (gLogUses > 0)
        --gLogUses;
    if (gLogUses == 0 && gLog != nullptr)
    {
        delete gLog;
        gLog = nullptr;
    }
}

OvPresetChangeMgr* Br6ProcessorConfig::AcquirePresetChangeMgr()
{
    const juce::ScopedLock sl(gBroadcasterSection);
    if (gBroadcaster == nullptr)
        gBroadcaster = new Br6PresetChangeMgr();
    ++gBroadcasterUses;
    return gBroadcaster;
}

void Br6ProcessorConfig::ReleasePresetChangeMgr()
{
    const juce::ScopedLock sl(gBroadcasterSection);
    if (gBroadcasterUses > 0)
        --gBroadcasterUses;
    if (gBroadcasterUses == 0 && gBroadcaster != nullptr)
    {
        delete gBroadcaster;
        gBroadcaster = nullptr;
    }
}

juce::File Br6ProcessorConfig::GetManualFile()
{
    return GetProductCommonFolder(kBr6PluginInfo.productName).getChildFile("Pomaret 6 Manual.pdf");
}

int Br6ProcessorConfig::GetLogUseCount()
{
    const juce::ScopedLock sl(gLogSection);
    return gLogUses;
}

int Br6ProcessorConfig::GetPresetChangeMgrUseCount()
{
    const juce::ScopedLock sl(gBroadcasterSection);
    return gBroadcasterUses;
}

OvLog* Br6ProcessorConfig::GetSharedLog()
{
    const juce::ScopedLock sl(gLogSection);
    return gLog;
}

// ---------------------------------------------------------------------------
// Processor

Br6Processor::Br6Processor() : OvProcessor(GetBusesProperties(), new Br6ProcessorConfig()) {}

// Static because the constructor calls it for the base's argument, before the base part of the
// object exists.
juce::AudioProcessor::BusesProperties Br6Processor::GetBusesProperties()
{
    return BusesProperties()
        .withInput("Input", juce::AudioChannelSet::stereo(), true)
        .withOutput("Output", juce::AudioChannelSet::stereo(), true);
}

juce::StringArray Br6Processor::getAlternateDisplayNames() const
{
    return { "BR6", "BrlMar6" };
}

juce::AudioProcessorEditor* Br6Processor::createEditor()
{
    return CreateBr6Editor(*this);
}

bool Br6Processor::hasEditor() const
{
    return true;
}

bool Br6Processor::isBusesLayoutSupported(const BusesLayout& layout) const
{
    const juce::AudioChannelSet in = layout.getMainInputChannelSet();
    const juce::AudioChannelSet out = layout.getMainOutputChannelSet();
    const bool ok = (in == juce::AudioChannelSet::mono() || in == juce::AudioChannelSet::stereo()) &&
                    out == juce::AudioChannelSet::stereo();
    // Testing the level first avoids building the two description strings for nothing. These
    // temporaries last until the call returns, so the raw pointers stay valid.
    if (gOvLogLevel >= 3)
        OvLogInfo("Br6Processor", "isBusesLayoutSupported: numIn %d (%s) numOut %d (%s), returning %d", in.size(),
                  in.getDescription().toRawUTF8(), out.size(), out.getDescription().toRawUTF8(), ok ? 1 : 0);
    return ok;
}

void Br6Processor::getStateInformation(juce::MemoryBlock& destination)
{
    getRawStateInformation(destination);
}

void Br6Processor::setStateInformation(const void* data, int sizeInBytes)
{
    // The state goes in first, so UpdateLatency runs with the restored state rather than the
    // previous one.
    setRawStateInformation(data, sizeInBytes);
    UpdateLatency();
}

bool Br6Processor::GetLockMix()
{
    return propsFile != nullptr ? propsFile->getBoolValue("LockMix", false) : false;
}

void Br6Processor::SetLockMix(bool lockOn)
{
    if (propsFile != nullptr)
        propsFile->setValue("LockMix", lockOn);
}

bool Br6Processor::ShowPrefsDialog(bool showLogging)
{
    bool lockMix = GetLockMix();
    // lockMix carries the current setting in and the edited one out; on false the stored setting
    // stays as it was.
    if (!RunPrefsDialog(showLogging, &lockMix))
        return false;
    SetLockMix(lockMix);
    return true;
}

// ---------------------------------------------------------------------------

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    auto* processor = new Br6Processor();
    // Init runs on the complete object; virtual calls made from a base constructor would not reach
    // Br6Processor's overrides.
    processor->Init();
    return processor;
}
