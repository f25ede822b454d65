#pragma once
// The plug-in's juce::AudioProcessor: the framework base OvProcessor, its
// per-product configuration interface and the process-wide preset-change
// broadcaster. The product class (Br6Processor) adds the editor, the state
// operations and its preferences dialog.
//
// Threads:
// - processBlock runs on the host's audio thread and takes no lock of ours.
// - prepareToPlay, releaseResources, the state operations and host parameter
//   changes come from host control threads (in the VST3 build parameter
//   changes also arrive on the audio thread, through OvParameter::setValue).
// - `lock` (re-entrant) guards the effect's lifetime and values: it is held
//   while the effect is replaced, while a parameter value is set, and while
//   the editor reads meters and display data.
// - Preferences, gestures and the edit interface: message thread only.
// - "Enable" and the bypass parameter are one value seen through two host
//   parameters. When a change through one of them moves the value, the host
//   is told the other one's new value through JUCE's host notification:
//   from the message thread (an async update, so it never runs inside a
//   callback of JUCE's wrapper that drops notifications), or, for a change
//   made inside an OvAudioThreadScope, by the scope's owner: on the audio
//   thread, where JUCE's VST3 wrapper queues it for the host's output
//   parameter changes, or not at all when the owner answers the host itself
//   (the VST3 controller around a host's write of the pair). The host hears
//   each such change once, and only for the parameter it did not write
//   itself, so nothing echoes back from the audio thread.

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>

#include "plugin/OvAudioThreadScope.h"
#include "plugin/OvPluginInfo.h"

class OvfxC;
class OvfxContext;
class OvLog;
class OvParameter;
class OvBypassParameter;
class ParamEditIFace;
struct FxUIParam;

// The process-wide broadcaster of "the user-preset file changed".
class OvPresetChangeMgr : public juce::ChangeBroadcaster
{
public:
    ~OvPresetChangeMgr() override = default;
};

// What a product gives the framework.
class OvProcessorConfig
{
public:
    virtual ~OvProcessorConfig() = default;
    virtual OvfxC* CreateOvfx() = 0;
    // The process-wide log, opened by the first caller from its preferences.
    virtual OvLog* AcquireLog(juce::PropertiesFile* props) = 0;
    virtual void ReleaseLog() = 0;
    virtual OvPresetChangeMgr* AcquirePresetChangeMgr() = 0;
    virtual void ReleasePresetChangeMgr() = 0;
    virtual juce::File GetManualFile() = 0;
};

// The product record the framework reads (the product's own table).
const OvPluginInfo& OvGetPluginInfo();

// The client wrapper a processor runs in: its wrapperType, or, when that was
// left undefined, the type JUCE's plug-in client said the library was loaded
// as when the processor was made.
juce::AudioProcessor::WrapperType GetEffectiveWrapperType(const juce::AudioProcessor& processor);
// "VST", "VST3", "AU", "AAX", "Standalone", else "unknown".
const char* GetWrapperTypeName(juce::AudioProcessor::WrapperType type);
// "<product> v6.11 <wrapper> 64-bit x86" (at most 127 characters).
juce::String GetProductVersionString(const juce::AudioProcessor& processor);
// The date and time the library was built, e.g. "Jan 15 2024 09:30:00".
juce::String GetBuildDate();
// The platform the log line names.
const char* GetPlatformName();

class OvProcessor : public juce::AudioProcessor, public juce::ChangeBroadcaster
{
public:
    OvProcessor(const juce::AudioProcessor::BusesProperties& buses, OvProcessorConfig* config);
    ~OvProcessor() override;

    // Opens the preferences and the log, creates the controller, the effect
    // for the default context, the parameters and the bypass, and loads
    // factory preset 0. Run once, by createPluginFilter.
    void Init();

    // juce::AudioProcessor
    const juce::String getName() const override;
    void prepareToPlay(double sampleRate, int samplesPerBlock) override;
    void releaseResources() override;
    void processBlock(juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    void processBlockBypassed(juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    double getTailLengthSeconds() const override;
    bool acceptsMidi() const override;
    bool producesMidi() const override;
    juce::AudioProcessorParameter* getBypassParameter() const override;
    int getNumPrograms() override;
    int getCurrentProgram() override;
    void setCurrentProgram(int index) override;
    const juce::String getProgramName(int index) override;
    void changeProgramName(int index, const juce::String& newName) override;
    bool isBusesLayoutSupported(const BusesLayout& layout) const override;

    // Own operations, in slot order.
    virtual void InitFinished();
    virtual void CreateParameters();
    virtual void EffectCreated();
    virtual void initContextFromLayout(const BusesLayout& layout, OvfxContext* ctx);
    virtual int getNumParams();
    virtual float getParamValue(int i);
    virtual void setParamValue(int i, float plain);
    virtual void setParamValueNotifyingHost(int i, float plain);
    virtual void setParamNormalisedNotifyingHost(int i, float normalised);
    virtual float getParamNormalised(int i);
    virtual void setParamNormalised(int i, float normalised);
    virtual void CheckLatencyParam(OvParameter* p);
    virtual void RecordParamEdit(OvParameter* p);
    virtual juce::String getParamName(int i);
    virtual juce::String getParamText(int i);
    virtual void LogContext(const OvfxContext* ctx);
    virtual FxUIParam* getParamDesc(int i);
    virtual void UpdateLatency();
    virtual juce::Array<int> getInterfaceScales();
    // Runs the modal preferences dialog on the message thread and returns
    // true when the user pressed OK. Call it directly from a user action of
    // an editor that stays open for the call; never from a callback that
    // may run after the editor has gone.
    virtual bool ShowPrefsDialog(bool showLogging);

    // State blob: the parameters' normalised values as little-endian floats.
    void getRawStateInformation(juce::MemoryBlock& destination);
    void setRawStateInformation(const void* data, int size);

    // "Enable" (host parameter p, whose descriptor the bypass parameter
    // shares) was moved by a setValue through p; the host still holds the
    // other parameter of the pair at its old value. Any thread (OvParameter).
    void BypassPairChanged(const OvParameter* p);
    // Tells the host the current value of each parameter of the pair that it
    // has not heard of since it changed (JUCE's host notification). Safe on
    // the audio thread: nothing but JUCE's notification, which the VST3
    // wrapper defers there.
    void NotifyHostOfBypassPair();

    // Factory preset 0 as the current values and as the defaults.
    void ApplyDefaultPreset();
    void SetDefaultsFromPreset();

    // Gestures and edit reports (message thread).
    void AddEditParam(int i);
    void BeginParamEdit();
    void EndParamEdit();
    juce::AudioProcessorParameter* GetParam(int i);
    OvParameter* GetOvParam(int i);
    void SetParamEditIFace(ParamEditIFace* iface);
    ParamEditIFace* GetParamEditIFace() const { return paramEditIFace; }
    void IFaceBeginEdit();
    void IFaceSetParam(int i, float plain);
    void IFaceEndEdit();

    // Preferences (message thread).
    int GetInterfaceScale();
    void SetInterfaceScale(int percent);
    int GetKnobDragMode();
    void SetKnobDragMode(int mode);
    int GetMeterUpdateMsec();
    void SetMeterUpdateMsec(int msec);
    int GetLogLevel();
    void SetLogLevel(int level);
    bool GetShowValuePopups();

    // Accessors.
    OvfxC* GetOvfx() const { return effectCtl; }
    const juce::CriticalSection& GetLock() const { return lock; }
    OvProcessorConfig* GetConfig() const { return config; }
    OvPresetChangeMgr* GetPresetChangeMgr() const { return presetChangeMgr; }
    juce::PropertiesFile* GetPropsFile() const { return propsFile; }
    juce::InterProcessLock* GetPropsLock() const { return propsLock; }
    int GetParamCount() const { return paramCount; }
    juce::AudioProcessor::WrapperType GetWrapperType() const { return loadedAs; }

protected:
    // The dialog with the framework's rows, and the product's "Lock wet/dry
    // mix and gain" row when lockMix is given; writes back on OK.
    bool RunPrefsDialog(bool showLogging, bool* lockMix);

    OvProcessorConfig* config;
    OvfxC* effectCtl = nullptr;
    juce::CriticalSection lock;
    juce::PropertiesFile* propsFile = nullptr;
    juce::InterProcessLock* propsLock = nullptr;
    OvBypassParameter* bypassParam = nullptr;
    OvLog* log = nullptr;
    OvPresetChangeMgr* presetChangeMgr = nullptr;
    ParamEditIFace* paramEditIFace = nullptr;
    juce::Array<int> gestureParams;
    int paramCount = 0;

private:
    // Sends the pair's notifications on the message thread.
    struct BypassPairNotifier : public juce::AsyncUpdater
    {
        explicit BypassPairNotifier(OvProcessor& p) : owner(p) {}
        void handleAsyncUpdate() override { owner.NotifyHostOfBypassPair(); }
        OvProcessor& owner;
    };

    juce::AudioProcessor::WrapperType loadedAs;
    // The host has not heard the current value of Enable / of the bypass
    // parameter since a change through the other one.
    std::atomic<bool> hostMissesEnable{ false }, hostMissesBypass{ false };
    BypassPairNotifier bypassPairNotifier{ *this };
    // Channels the current effect reads and writes (0 when there is none).
    int requiredChannels = 0;
    void NoteContext();

    JUCE_DECLARE_NON_COPYABLE(OvProcessor)
};
