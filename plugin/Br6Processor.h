#pragma once
// This product's processor, its configuration and its preset-change
// broadcaster.

#include "plugin/OvProcessor.h"

class Br6PresetChangeMgr : public OvPresetChangeMgr
{
public:
    ~Br6PresetChangeMgr() override = default;
};

// Creates the reverb controller and shares one log and one broadcaster among
// all processors of the loaded library (reference-counted, each under its own
// process-wide critical section).
class Br6ProcessorConfig : public OvProcessorConfig
{
public:
    ~Br6ProcessorConfig() override = default;
    OvfxC* CreateOvfx() override;
    OvLog* AcquireLog(juce::PropertiesFile* props) override;
    void ReleaseLog() override;
    OvPresetChangeMgr* AcquirePresetChangeMgr() override;
    void ReleasePresetChangeMgr() override;
    juce::File GetManualFile() override;

    // How many processors hold the shared objects (for tests).
    static int GetLogUseCount();
    static int GetPresetChangeMgrUseCount();
    static OvLog* GetSharedLog();
};

class Br6Processor : public OvProcessor
{
public:
    Br6Processor();
    ~Br6Processor() override = default;

    static juce::AudioProcessor::BusesProperties GetBusesProperties();

    juce::StringArray getAlternateDisplayNames() const override;
    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override;
    bool isBusesLayoutSupported(const BusesLayout& layout) const override;
    void getStateInformation(juce::MemoryBlock& destination) override;
    void setStateInformation(const void* data, int sizeInBytes) override;
    bool ShowPrefsDialog(bool showLogging) override;

    bool GetLockMix();
    void SetLockMix(bool lock);

    JUCE_DECLARE_NON_COPYABLE(Br6Processor)
};

// The editor the processor opens (the caller owns it).
juce::AudioProcessorEditor* CreateBr6Editor(Br6Processor& processor);

// The entry JUCE's client wrappers call: a Br6Processor, initialised.
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter();
