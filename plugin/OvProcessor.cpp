/*
 * Connects a JUCE host to the effect held by `effectCtl`, and keeps that effect's parameters,
 * state, latency and preferences in step with the host and the editor. The constructor acquires
 * nothing; `Init` opens the preferences, acquires the log, creates the effect and then builds the
 * parameters from the effect's descriptions. `prepareToPlay` turns the bus layout into a context
 * and re-creates the effect when that context differs, carrying the state across, while
 * `processBlock` runs the effect in place. Parameter values are normalised towards the host and in
 * saved state, plain towards the effect and the edit interface. Two thread-local scope classes let
 * a caller further up the stack learn of a restored state or of a bypass change that still has to
 * reach the host.
 */
#include "plugin/OvProcessor.h"

#include <cmath>
#include <cstdint>
#include <cstring>

#include "fxlib/FxUIParam.h"
#include "fxlib/OvLog.h"
#include "plugin/OvBRC.h"
#include "plugin/OvFileLocations.h"
#include "plugin/OvParameter.h"
#include "plugin/OvPrefsFile.h"
#include "plugin/OvStateRestoreScope.h"
#include "plugin/OvfxC.h"
#include "plugin/OvfxContext.h"
#include "plugin/ParamEditIFace.h"

namespace
{
// Passed with each log call here. The calls are guarded by `gOvLogLevel` (1 critical, 2 error, 3
// information, 4 debug), so a lower level also skips building the argument strings.
constexpr const char* kTag = "OvProcessor";

// Little-endian float <-> 4 bytes, whatever the host's alignment.
void PutFloatLE(unsigned char* out, float v)
{
    uint32_t bits;
    // Copying the bits avoids reading a float through an integer pointer, and the shifts fix the
    // byte order on any host: 1.0f is 0x3F800000 and is stored as 00 00 80 3F.
    std::memcpy(&bits, &v, sizeof bits);
    out[0] = static_cast<unsigned char>(bits);
    out[1] = static_cast<unsigned char>(bits >> 8);
    out[2] = static_cast<unsigned char>(bits >> 16);
    out[3] = static_cast<unsigned char>(bits >> 24);
}

// The inverse of `PutFloatLE`. Each byte is widened to unsigned before it is shifted, because a
// byte of 0x80 or more shifted by 24 as a plain int would reach the sign bit.
float GetFloatLE(const unsigned char* in)
{
    const uint32_t bits = static_cast<uint32_t>(in[0]) | (static_cast<uint32_t>(in[1]) << 8) |
                          (static_cast<uint32_t>(in[2]) << 16) | (static_cast<uint32_t>(in[3]) << 24);
    float v;
    std::memcpy(&v, &bits, sizeof v);
    return v;
}

// Expects lo <= hi. The preference getters use it to bound a value after reading it from the file.
int ClampInt(int v, int lo, int hi)
{
    return v < lo ? lo : (v > hi ? hi : v);
}
} // namespace

// ---------------------------------------------------------------------------
// Version and build texts

juce::AudioProcessor::WrapperType GetEffectiveWrapperType(const juce::AudioProcessor& processor)
{
    // The order matters: an `OvProcessor` answers for itself, another processor by its JUCE field,
    // and the process-wide value is asked last, when that field is undefined.
    if (auto* ov = dynamic_cast<const OvProcessor*>(&processor))
        return ov->GetWrapperType();
    if (processor.wrapperType != juce::AudioProcessor::wrapperType_Undefined)
        return processor.wrapperType;
    return juce::PluginHostType::getPluginLoadedAs();
}

const char* GetWrapperTypeName(juce::AudioProcessor::WrapperType type)
{
    switch (type)
    {
    case juce::AudioProcessor::wrapperType_VST:
        return "VST";
    case juce::AudioProcessor::wrapperType_VST3:
        return "VST3";
    case juce::AudioProcessor::wrapperType_AudioUnit:
        return "AU";
    case juce::AudioProcessor::wrapperType_AAX:
        return "AAX";
    case juce::AudioProcessor::wrapperType_Standalone:
        return "Standalone";
    default:
        return "unknown";
    }
}

juce::String GetProductVersionString(const juce::AudioProcessor& processor)
{
    const OvPluginInfo& info = OvGetPluginInfo();
    // The version is held in hundredths, so 250 is printed as "v2.50"; with no product table it
    // prints "v0.00".
    const int version = info.products != nullptr ? info.products[0].version : 0;
    char buffer[128];
#if defined(__x86_64__) || defined(_M_X64) || defined(__i386__) || defined(_M_IX86)
    const char* arch = "x86";
#elif defined(__aarch64__) || defined(_M_ARM64)
    const char* arch = "arm";
#else
    const char* arch = "unknown";
#endif
    FxSnprintf(buffer, sizeof buffer, "%s v%.02f %s %s %s", info.productName,
               static_cast<double>(static_cast<float>(version) / 100.0f), GetWrapperTypeName(GetEffectiveWrapperType(processor)),
               sizeof(void*) == 8 ? "64-bit" : "32-bit", arch);
    return juce::String::fromUTF8(buffer);
}

juce::String GetBuildDate()
{
    // Both macros are fixed when this source file is compiled, so a build that recompiles only
    // other files keeps the earlier date.
    return juce::String(__DATE__) + " " + juce::String(__TIME__);
}

const char* GetPlatformName()
{
#if defined(_WIN32)
    return "Windows";
#elif defined(__APPLE__)
    return "macOS";
#elif defined(__linux__)
    return "Linux";
#else
    return "unknown";
#endif
}

// ---------------------------------------------------------------------------
// Lifecycle

OvProcessor::OvProcessor(const juce::AudioProcessor::BusesProperties& buses, OvProcessorConfig* cfg)
    : juce::AudioProcessor(buses), config(cfg),
      loadedAs(wrapperType != juce::AudioProcessor::wrapperType_Undefined ? wrapperType
                                                                          : juce::PluginHostType::getPluginLoadedAs())
{
}

// The order of the steps is a chain of dependencies: the lock before the preferences, the
// preferences before the log that is given them, the effect before the parameters that wrap its
// descriptions, and the parameters before the preset. A failure to create the effect returns
// early, and the later steps, `InitFinished` included, do not run.
void OvProcessor::Init()
{
    const OvPluginInfo& info = OvGetPluginInfo();
    const juce::String product(info.productName);

    // 1-3: the preferences, guarded across processes.
    const juce::File prefs = GetPrefsFile(product);
    (void)prefs.create();
    // The preferences object keeps this raw pointer through its options, so the lock has to exist
    // first and be deleted after it.
    propsLock = new juce::InterProcessLock(GetPrefsLockName(prefs));
    OvPrefsCheck prefsCheck;
    {
        // Checked and loaded under one hold of the lock, so that no other
        // instance replaces the file in between. A file JUCE cannot read
        // safely (damaged, or not a regular file at all) is set aside first;
        // one that cannot be set aside is not loaded, and nothing is saved
        // over it: this instance keeps its preferences in memory only.
        const juce::InterProcessLock::ScopedLockType guard(*propsLock);
        // Must come before the `PropertiesFile` is constructed, since its constructor already
        // loads the file. The load takes the same lock object again, which JUCE counts as a nested
        // hold.
        prefsCheck = OvSetAsideUnreadablePrefs(prefs);
        juce::PropertiesFile::Options options;
        options.processLock = propsLock;
        propsFile = new juce::PropertiesFile(prefsCheck.outcome == OvPrefsCheck::Unusable ? juce::File() : prefs,
                                             options);
    }

    // 4-6: the shared log and broadcaster.
    log = config->AcquireLog(propsFile);
    // What the check found is reported only here because the log does not exist until `AcquireLog`
    // has run, and the log in turn needs the loaded preferences.
    if (prefsCheck.outcome == OvPrefsCheck::SetAside && gOvLogLevel >= 2)
        OvLogError(kTag, "preferences file was damaged, kept as %s (%s)",
                   prefsCheck.keptAs.getFullPathName().toRawUTF8(), prefsCheck.why.toRawUTF8());
    if (prefsCheck.outcome == OvPrefsCheck::Unusable && gOvLogLevel >= 2)
        OvLogError(kTag, "preferences file %s is damaged and left as it is, not used (%s)",
                   prefs.getFullPathName().toRawUTF8(), prefsCheck.why.toRawUTF8());
    if (gOvLogLevel >= 3)
    {
        OvLogInfo(kTag, "product: %s, platform %s, host %s", GetProductVersionString(*this).toRawUTF8(),
                  GetPlatformName(), juce::PluginHostType().getHostDescription());
        OvLogInfo(kTag, "build date: %s, config: %s", GetBuildDate().toRawUTF8(), "Release 64-bit");
    }
    presetChangeMgr = config->AcquirePresetChangeMgr();

    // 7-9: the controller and the effect for the default context.
    effectCtl = config->CreateOvfx();
    if (effectCtl == nullptr)
    {
        if (gOvLogLevel >= 1)
            OvLogCritical(kTag, "error creating ovfx!");
        // The processor stays alive without a controller, which is why the audio, latency and
        // description methods test `effectCtl` for null.
        return;
    }
    OvfxContext* ctx = effectCtl->NewContext();
    LogContext(ctx);
    // On success the controller keeps the context, which `NoteContext` reads back through
    // `GetContext`. On failure it still belongs to this method and is deleted once the log line
    // has read it.
    if (!effectCtl->CreateEffect(ctx))
    {
        if (gOvLogLevel >= 1)
            OvLogCritical(kTag, "CreateEffect failed: numIn %d numOut %d, sampRate %f", ctx->numIn, ctx->numOut,
                          static_cast<double>(ctx->sampRate));
        delete ctx;
        return;
    }
    NoteContext();

    // 10-16: parameters, bypass, latency, factory preset 0.
    CreateParameters();
    // This second parameter shares its index and description with an ordinary one from
    // `CreateParameters`. It is not passed to `addParameter`, so the destructor has to delete it.
    // An index outside 0..paramCount-1, such as -1, creates none.
    if (info.bypassParamIndex >= 0 && info.bypassParamIndex < paramCount)
        bypassParam = new OvBypassParameter(info.bypassParamIndex, effectCtl->GetParamDesc(info.bypassParamIndex), this);
    EffectCreated();
    UpdateLatency();
    ApplyDefaultPreset();
    SetDefaultsFromPreset();
    InitFinished();
}

OvProcessor::~OvProcessor()
{
    // Comes first so that no pending notification is delivered to a processor that is partly torn
    // down.
    bypassPairNotifier.cancelPendingUpdate();
    if (gOvLogLevel >= 3)
        OvLogInfo(kTag, "~OvProcessor");
    if (effectCtl != nullptr)
    {
        // The effect is deleted through its controller while the controller still exists.
        effectCtl->DeleteEffect();
        delete effectCtl;
        effectCtl = nullptr;
    }
    delete propsFile; // writes a pending change
    propsFile = nullptr;
    delete propsLock;
    propsLock = nullptr;
    delete bypassParam;
    bypassParam = nullptr;
    // Released only if it was acquired, so each release matches an acquire. `config` performs both
    // releases and is therefore deleted last.
    if (presetChangeMgr != nullptr)
        config->ReleasePresetChangeMgr();
    presetChangeMgr = nullptr;
    if (log != nullptr)
        config->ReleaseLog();
    log = nullptr;
    delete config;
    config = nullptr;
}

// An empty hook, called as the last step of a successful `Init`.
void OvProcessor::InitFinished() {}

void OvProcessor::CreateParameters()
{
    // Must run once, as `addParameter` appends. Adding in index order makes the position in JUCE's
    // list equal to the effect's index, which `GetParam` and the raw state rely on. The base class
    // owns these parameters.
    paramCount = effectCtl->GetNumParams();
    for (int i = 0; i < paramCount; ++i)
        addParameter(new OvParameter(i, effectCtl->GetParamDesc(i), this));
}

// An empty hook, called after each successful creation of the effect: in `Init` once the
// parameters exist, and in `prepareToPlay` before the saved state is put back.
void OvProcessor::EffectCreated() {}

void OvProcessor::ApplyDefaultPreset()
{
    const OvPluginInfo& info = OvGetPluginInfo();
    if (info.factoryPresets == nullptr || info.numFactoryPresets <= 0 || info.numPresetParams <= 0)
        return;
    // Plain values of factory preset 0, indexed like the parameters. They are written straight
    // into the descriptions, so neither the host nor the edit interface is told.
    const float* values = info.factoryPresets[0].values;
    for (int i = 0; i < info.numPresetParams; ++i)
        FxUIParamSetValue(getParamDesc(i), values[i]);
}

// Makes the values of factory preset 0 the defaults the descriptions report, leaving current
// values alone. It runs again after the effect is re-created; a default that already matches is
// not written, so a host thread reading it meets no write.
void OvProcessor::SetDefaultsFromPreset()
{
    const OvPluginInfo& info = OvGetPluginInfo();
    if (info.factoryPresets == nullptr || info.numFactoryPresets <= 0 || info.numPresetParams <= 0)
        return;
    const float* values = info.factoryPresets[0].values;
    for (int i = 0; i < info.numPresetParams; ++i)
        if (FxUIParam* d = getParamDesc(i))
            if (d->defaultValue != values[i]) // hosts read the default without the lock
                d->defaultValue = values[i];
}

void OvProcessor::NoteContext()
{
    // `requiredChannels` is the larger of the main input and output counts, for example 2 for 1 in
    // and 2 out; the side-chain is not counted. Zero means there is no effect to run, and
    // `processBlock` tests for that.
    const OvfxContext* ctx = effectCtl != nullptr ? effectCtl->GetContext() : nullptr;
    requiredChannels = ctx == nullptr || effectCtl->GetEffect() == nullptr
                           ? 0
                           : (ctx->numIn > ctx->numOut ? ctx->numIn : ctx->numOut);
}

// ---------------------------------------------------------------------------
// Audio side and host queries

const juce::String OvProcessor::getName() const
{
    return OvGetPluginInfo().productName;
}

void OvProcessor::LogContext(const OvfxContext* ctx)
{
    if (ctx != nullptr && gOvLogLevel >= 3)
        OvLogInfo(kTag, "OvfxContext: numIn %d numSc %d numOut %d sampRate %f", ctx->numIn, ctx->numSc, ctx->numOut,
                  static_cast<double>(ctx->sampRate));
}

// Fills only the channel counts; the caller sets the sample rate. A stereo main bus with a mono
// side-chain gives numIn 2, numSc 1, numOut 2.
void OvProcessor::initContextFromLayout(const BusesLayout& layout, OvfxContext* ctx)
{
    const juce::AudioChannelSet in = layout.getMainInputChannelSet();
    // The side-chain is input bus 1. The size is tested first because `getReference` needs an
    // existing element; a missing or disabled bus counts as 0 channels.
    const juce::AudioChannelSet sc = layout.inputBuses.size() > 1 ? layout.inputBuses.getReference(1)
                                                                   : juce::AudioChannelSet::disabled();
    const juce::AudioChannelSet out = layout.getMainOutputChannelSet();
    const int numIn = in.size();
    const int numSc = layout.inputBuses.size() > 1 ? sc.size() : 0;
    const int numOut = out.size();
    auto describe = [](const juce::AudioChannelSet& set) {
        return set.isDisabled() ? juce::String("Disabled") : set.getDescription();
    };
    // The strings made by `describe` are temporaries that live until the end of this full call, so
    // their raw pointers are valid while the line is logged.
    if (gOvLogLevel >= 3)
        OvLogInfo(kTag, "initContextFromLayout: numIn %d (%s) numSc %d (%s) numOut %d (%s)", numIn,
                  describe(in).toRawUTF8(), numSc, describe(sc).toRawUTF8(), numOut, describe(out).toRawUTF8());
    ctx->numIn = numIn;
    ctx->numSc = numSc;
    ctx->numOut = numOut;
}

void OvProcessor::prepareToPlay(double sampleRate, int samplesPerBlock)
{
    if (gOvLogLevel >= 4)
        OvLogDebug(kTag, "prepareToPlay: samplesPerBlock %d, sampRate %f", samplesPerBlock, sampleRate);
    if (effectCtl == nullptr)
    {
        if (gOvLogLevel >= 1)
            OvLogCritical(kTag, "ovfx is NULL!");
        return;
    }
    if (sampleRate == 0.0 || samplesPerBlock <= 0)
    {
        if (gOvLogLevel >= 1)
            OvLogCritical(kTag, "bad play parameters: samplesPerBlock %d, sampRate %f", samplesPerBlock, sampleRate);
        return;
    }
    // A fresh context is filled and tested first, so a refused one leaves the current effect as it
    // was.
    OvfxContext* ctx = effectCtl->NewContext();
    LogContext(ctx);
    initContextFromLayout(getBusesLayout(), ctx);
    ctx->sampRate = static_cast<float>(sampleRate);
    if (!effectCtl->IsContextSupported(ctx))
    {
        if (gOvLogLevel >= 2)
            OvLogError(kTag, "context not supported after InitContext!");
        delete ctx;
        return;
    }
    // The new context has one owner on each path: the controller after a successful creation,
    // otherwise this method, which deletes it when creation fails or when nothing changed and the
    // running effect is kept.
    if (effectCtl->ContextChanged(ctx))
    {
        const juce::ScopedLock sl(lock);
        if (gOvLogLevel >= 3)
            OvLogInfo(kTag, "re-creating effect: numIn %d numSc %d numOut %d, sampRate %f", ctx->numIn, ctx->numSc,
                      ctx->numOut, static_cast<double>(ctx->sampRate));
        juce::MemoryBlock blob;
        // The state is captured while the old effect still exists, because the parameters'
        // descriptions come from it.
        getStateInformation(blob);
        effectCtl->DeleteEffect();
        // Cleared before the creation is tried: if that fails, the value stays 0 and
        // `processBlock` does not call the effect.
        requiredChannels = 0;
        if (!effectCtl->CreateEffect(ctx))
        {
            if (gOvLogLevel >= 1)
                OvLogCritical(kTag, "CreateEffect failed: numIn %d numSc %d numOut %d, sampRate %f", ctx->numIn,
                              ctx->numSc, ctx->numOut, static_cast<double>(ctx->sampRate));
            delete ctx;
            return;
        }
        // The order matters: the channel requirement, the hook and the defaults are set for the
        // new effect first, and the saved state goes in last so that the user's values are the
        // ones that remain.
        NoteContext();
        EffectCreated();
        SetDefaultsFromPreset();
        setStateInformation(blob.getData(), static_cast<int>(blob.getSize()));
    }
    else
        delete ctx;
    // Done after the state is restored, since some parameters affect the latency. It runs for an
    // unchanged context too, as does the change message.
    UpdateLatency();
    sendChangeMessage();
}

void OvProcessor::releaseResources()
{
    if (gOvLogLevel >= 4)
        OvLogDebug(kTag, "releaseResources");
    // Only resets the effect. It stays allocated, so a later `prepareToPlay` with the same context
    // can go on using it.
    if (effectCtl != nullptr)
        effectCtl->Reset();
}

void OvProcessor::processBlock(juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    if (effectCtl == nullptr)
        return;
    const int numSamples = buffer.getNumSamples();
    const int totalIn = getTotalNumInputChannels();
    const int totalOut = getTotalNumOutputChannels();
    // Output channels with no matching input arrive with undefined content. With 1 in and 2 out,
    // channel 1 is cleared; this happens even when the effect is then skipped.
    for (int ch = totalIn; ch < totalOut && ch < buffer.getNumChannels(); ++ch)
        buffer.clear(ch, 0, numSamples);
    // A buffer narrower than the effect's context (a host that changed the
    // layout without preparing again) is left as it is.
    if (requiredChannels == 0 || buffer.getNumChannels() < requiredChannels || numSamples < 0)
        return;
    // The effect gets its own copy of the channel pointers, in place.
    float* channels[2] = { buffer.getWritePointer(0), nullptr };
    // `requiredChannels` is at least 1 by now, so channel 0 exists. For a mono buffer both entries
    // point to channel 0, so the second pointer is never null.
    channels[1] = buffer.getNumChannels() > 1 ? buffer.getWritePointer(1) : channels[0];
    effectCtl->Process(channels, channels, static_cast<uint64_t>(numSamples));
}

void OvProcessor::processBlockBypassed(juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    // A bypassed block goes through the effect like any other; no dry signal is passed on here.
    processBlock(buffer, midi);
}

double OvProcessor::getTailLengthSeconds() const
{
    return 0.0;
}

bool OvProcessor::acceptsMidi() const
{
    return false;
}

bool OvProcessor::producesMidi() const
{
    return false;
}

juce::AudioProcessorParameter* OvProcessor::getBypassParameter() const
{
    return bypassParam;
}

int OvProcessor::getNumPrograms()
{
    // JUCE expects at least one program even from a plug-in without any, so a single fixed one is
    // reported and changes to it are ignored.
    return 1;
}

int OvProcessor::getCurrentProgram()
{
    return 0;
}

void OvProcessor::setCurrentProgram(int) {}

const juce::String OvProcessor::getProgramName(int)
{
    return "Default";
}

void OvProcessor::changeProgramName(int, const juce::String&) {}

bool OvProcessor::isBusesLayoutSupported(const BusesLayout& layout) const
{
    const juce::AudioChannelSet in = layout.getMainInputChannelSet();
    const juce::AudioChannelSet out = layout.getMainOutputChannelSet();
    // Accepts mono to mono and stereo to stereo. Mono to stereo fails the equality test, and a
    // disabled output fails the first one. Side-chain buses have no influence on the answer.
    const bool ok = (out == juce::AudioChannelSet::mono() || out == juce::AudioChannelSet::stereo()) && in == out;
    if (ok && gOvLogLevel >= 3)
        OvLogInfo(kTag, "isBusesLayoutSupported: numIn %d (%s) numOut %d (%s), returning %d", in.size(),
                  in.getDescription().toRawUTF8(), out.size(), out.getDescription().toRawUTF8(), ok ? 1 : 0);
    return ok;
}

void OvProcessor::UpdateLatency()
{
    if (effectCtl == nullptr)
        return;
    // A controller of type `OvBRC` is reported with 0 samples, whatever its `GetLatency` returns.
    const int latency = dynamic_cast<OvBRC*>(effectCtl) != nullptr ? 0 : effectCtl->GetLatency();
    if (latency == getLatencySamples())
        return;
    if (gOvLogLevel >= 4)
        OvLogDebug(kTag, "UpdateLatency: %d samples", latency);
    setLatencySamples(latency);
}

// ---------------------------------------------------------------------------
// State

void OvProcessor::getRawStateInformation(juce::MemoryBlock& destination)
{
    if (gOvLogLevel >= 3)
        OvLogInfo(kTag, "getRawStateInformation");
    // The raw state has no header: 4 bytes per parameter, normalised, in index order. Ten
    // parameters give 40 bytes, so adding, removing or reordering parameters changes the format.
    const int n = paramCount;
    destination.setSize(static_cast<size_t>(4 * n), false);
    auto* bytes = static_cast<unsigned char*>(destination.getData());
    for (int i = 0; i < n; ++i)
        PutFloatLE(bytes + 4 * i, GetOvParam(i)->getValue());
}

void OvProcessor::setRawStateInformation(const void* data, int size)
{
    if (gOvLogLevel >= 3)
        OvLogInfo(kTag, "setRawStateInformation, size %d", size);
    const int n = paramCount;
    // Only an exact size is accepted, since the data carries no count of its own. With 10
    // parameters, 36 or 44 bytes are refused before any parameter is touched.
    if (n <= 0 || data == nullptr || size != 4 * n)
    {
        if (gOvLogLevel >= 2)
            OvLogError(kTag, "setRawStateInformation: unexpected state size %d", size);
        return;
    }
    const auto* bytes = static_cast<const unsigned char*>(data);
    for (int i = 0; i < n; ++i)
        GetOvParam(i)->setValue(GetFloatLE(bytes + 4 * i)); // a value that is not finite is logged and skipped
    // Reached only when the data was accepted, so a caller with an open scope can tell a restore
    // from a refusal.
    OvStateRestoreScope::NoteTaken();
}

namespace
{
// The innermost scope open on this thread. The scopes form a stack through `outer`, so they must
// be destroyed in reverse order on the thread that made them.
thread_local OvStateRestoreScope* tStateRestoreScope = nullptr;
} // namespace

OvStateRestoreScope::OvStateRestoreScope() : outer(tStateRestoreScope)
{
    tStateRestoreScope = this;
}

OvStateRestoreScope::~OvStateRestoreScope()
{
    tStateRestoreScope = outer;
}

void OvStateRestoreScope::NoteTaken()
{
    // Marks only the innermost scope; enclosing ones stay unmarked. Without an open scope it does
    // nothing.
    if (tStateRestoreScope != nullptr)
        tStateRestoreScope->taken = true;
}

// ---------------------------------------------------------------------------
// The Enable/Bypass pair and the host

namespace
{
// The same nesting scheme for audio callbacks. Being per thread, a scope opened on the audio
// thread is not seen by a change made on another one.
thread_local OvAudioThreadScope* tAudioThreadScope = nullptr;
} // namespace

OvAudioThreadScope::OvAudioThreadScope() : outer(tAudioThreadScope)
{
    tAudioThreadScope = this;
}

OvAudioThreadScope::~OvAudioThreadScope()
{
    tAudioThreadScope = outer;
}

OvAudioThreadScope* OvAudioThreadScope::Current()
{
    return tAudioThreadScope;
}

// True means this scope will pass the change on, also when the processor was noted before. False
// means its kMaxProcessors places are taken, and `BypassPairChanged` then uses the asynchronous
// notifier instead.
bool OvAudioThreadScope::Note(OvProcessor* processor)
{
    for (int i = 0; i < count; ++i)
        if (noted[i] == processor)
            return true;
    if (count == kMaxProcessors)
        return false;
    noted[count++] = processor;
    return true;
}

void OvAudioThreadScope::NotifyHost()
{
    // The noted pointers are not owned, so each processor must still exist here. Resetting the
    // count afterwards makes a second call do nothing until something is noted again.
    for (int i = 0; i < count; ++i)
        noted[i]->NotifyHostOfBypassPair();
    count = 0;
}

void OvProcessor::BypassPairChanged(const OvParameter* p)
{
    if (bypassParam == nullptr || p == nullptr)
        return;
    // The host knows the parameter the change came through: it wrote it, or
    // the editor that wrote it tells it, or (a state restore) the controller
    // reads it back. Its twin is the one the host holds at the old value.
    if (p == bypassParam)
        hostMissesEnable.store(true);
    else if (p->getParamIndex() == bypassParam->getParamIndex())
        hostMissesBypass.store(true);
    else
        return;
    // On the audio thread only atomics: the scope's owner passes it on.
    if (auto* scope = OvAudioThreadScope::Current())
        if (scope->Note(this))
            return;
    // Reached with no scope on this thread or with a full one. Several triggers before delivery
    // are merged into one update, and the two flags remember which twins are stale.
    bypassPairNotifier.triggerAsyncUpdate();
}

void OvProcessor::NotifyHostOfBypassPair()
{
    if (bypassParam == nullptr)
        return;
    // Each value is read after its flag is taken, so the last change of a
    // burst is the one the host hears.
    if (hostMissesEnable.exchange(false))
        if (OvParameter* enable = GetOvParam(bypassParam->getParamIndex()))
            enable->sendValueChangedMessageToListeners(enable->getValue());
    if (hostMissesBypass.exchange(false))
        bypassParam->sendValueChangedMessageToListeners(bypassParam->getValue());
}

// ---------------------------------------------------------------------------
// Parameter operations

int OvProcessor::getNumParams()
{
    return paramCount;
}

float OvProcessor::getParamValue(int i)
{
    // Plain units, unlike `getParamNormalised`. An index without a description, or no controller,
    // reads as 0.
    const FxUIParam* d = getParamDesc(i);
    return d != nullptr ? FxUIParamGetValue(d) : 0.0f;
}

void OvProcessor::setParamValue(int i, float plain)
{
    OvParameter* p = GetOvParam(i);
    if (p == nullptr)
        return;
    // Writes the plain value into the description directly: the host is not notified and no edit
    // is recorded, but the latency is still checked.
    FxUIParamSetValue(p->getDesc(), plain);
    CheckLatencyParam(p);
}

void OvProcessor::setParamValueNotifyingHost(int i, float plain)
{
    OvParameter* p = GetOvParam(i);
    if (p == nullptr)
        return;
    // Converts to the normalised range and joins the common path, so setting, notifying, the
    // latency check and recording happen in one place.
    setParamNormalisedNotifyingHost(i, FxUIParamNormalize(p->getDesc(), plain));
}

void OvProcessor::setParamNormalisedNotifyingHost(int i, float n)
{
    OvParameter* p = GetOvParam(i);
    if (p == nullptr)
        return;
    // The value is set before anything is announced. `setValue` skips a value that is not finite,
    // and the test below keeps such a value from the host as well.
    p->setValue(n);
    if (std::isfinite(n))
        p->sendValueChangedMessageToListeners(n);
    CheckLatencyParam(p);
    RecordParamEdit(p);
}

float OvProcessor::getParamNormalised(int i)
{
    OvParameter* p = GetOvParam(i);
    return p != nullptr ? p->getValue() : 0.0f;
}

void OvProcessor::setParamNormalised(int i, float n)
{
    OvParameter* p = GetOvParam(i);
    if (p == nullptr)
        return;
    // The quiet counterpart of `setParamNormalisedNotifyingHost`: no message to the host and no
    // recorded edit.
    p->setValue(n);
    CheckLatencyParam(p);
}

void OvProcessor::CheckLatencyParam(OvParameter* p)
{
    if (p != nullptr && p->affectsLatency())
        UpdateLatency();
}

void OvProcessor::RecordParamEdit(OvParameter* p)
{
    if (paramEditIFace == nullptr || p == nullptr)
        return;
    // Read back from the parameter, not taken from the caller, so the record holds what was
    // actually stored. This is why it runs after `setValue`.
    const float plain = p->getPlainValue();
    // Inside an open edit the change joins it; otherwise it gets a begin and end of its own.
    // Moving three parameters within one edit therefore stays one edit.
    if (paramEditIFace->IsEditing())
        paramEditIFace->SetParam(p->getParamIndex(), plain, true);
    else
    {
        paramEditIFace->BeginEdit();
        paramEditIFace->SetParam(p->getParamIndex(), plain, true);
        paramEditIFace->EndEdit();
    }
}

juce::String OvProcessor::getParamName(int i)
{
    OvParameter* p = GetOvParam(i);
    return p != nullptr ? p->getName(128) : juce::String();
}

juce::String OvProcessor::getParamText(int i)
{
    OvParameter* p = GetOvParam(i);
    return p != nullptr ? p->getText(p->getValue(), 128) : juce::String();
}

FxUIParam* OvProcessor::getParamDesc(int i)
{
    return effectCtl != nullptr ? effectCtl->GetParamDesc(i) : nullptr;
}

juce::AudioProcessorParameter* OvProcessor::GetParam(int i)
{
    const auto& params = getParameters();
    // Checked here because `getUnchecked` does not test the index in release builds.
    return (i < 0 || i >= params.size()) ? nullptr : params.getUnchecked(i);
}

OvParameter* OvProcessor::GetOvParam(int i)
{
    // The cast of a null pointer is null, so callers need one test for both a bad index and a
    // parameter of another type.
    return dynamic_cast<OvParameter*>(GetParam(i));
}

void OvProcessor::AddEditParam(int i)
{
    // Indices are collected before `BeginParamEdit` and must stay unchanged until `EndParamEdit`:
    // one added in between would get an end without a begin. Duplicates are kept and get a call
    // each.
    gestureParams.add(i);
}

void OvProcessor::BeginParamEdit()
{
    for (int i : gestureParams)
        if (auto* p = GetParam(i))
            p->beginChangeGesture();
    if (paramEditIFace != nullptr)
        paramEditIFace->BeginEdit();
}

void OvProcessor::EndParamEdit()
{
    for (int i : gestureParams)
        if (auto* p = GetParam(i))
            p->endChangeGesture();
    // Emptied only after each gesture has ended, so the next edit starts with no parameters left
    // over from this one.
    gestureParams.clear();
    gestureParams.minimiseStorageOverheads();
    if (paramEditIFace != nullptr)
        paramEditIFace->EndEdit();
}

void OvProcessor::SetParamEditIFace(ParamEditIFace* iface)
{
    // The interface is not owned and may be null, which turns recording off. The pointer must stay
    // valid until it is replaced.
    paramEditIFace = iface;
}

void OvProcessor::IFaceBeginEdit()
{
    // This and the next two methods only forward to the edit interface; they change no parameter
    // and send the host no gesture.
    if (paramEditIFace != nullptr)
        paramEditIFace->BeginEdit();
}

void OvProcessor::IFaceSetParam(int i, float plain)
{
    if (paramEditIFace != nullptr)
        paramEditIFace->SetParam(i, plain, true);
}

void OvProcessor::IFaceEndEdit()
{
    if (paramEditIFace != nullptr)
        paramEditIFace->EndEdit();
}

// ---------------------------------------------------------------------------
// Preferences

juce::Array<int> OvProcessor::getInterfaceScales()
{
    return { 100, 125, 150, 200 };
}

int OvProcessor::GetInterfaceScale()
{
    // No upper limit: a scale the dialog does not offer (a hand-edited 300)
    // reads as it stands, and the dialog then shows no choice selected (the
    // editor bounds the scale it draws at).
    const int stored = propsFile != nullptr ? propsFile->getIntValue("InterfaceScale", 0) : 0;
    // A missing entry reads as 0 and so becomes 100, as does a negative one; 125 is returned
    // unchanged.
    return stored < 1 ? 100 : stored;
}

void OvProcessor::SetInterfaceScale(int percent)
{
    if (propsFile != nullptr)
        propsFile->setValue("InterfaceScale", percent);
}

int OvProcessor::GetKnobDragMode()
{
    // Stored values are bounded on reading, not on writing: 7 reads as 3, -1 as 0, and a missing
    // entry as 2. The meter interval and the log level work the same way.
    return ClampInt(propsFile != nullptr ? propsFile->getIntValue("KnobDragMode", 2) : 2, 0, 3);
}

void OvProcessor::SetKnobDragMode(int mode)
{
    if (propsFile != nullptr)
        propsFile->setValue("KnobDragMode", mode);
}

int OvProcessor::GetMeterUpdateMsec()
{
    // With limits of 20 and 500 milliseconds, a stored 10 reads as 20 and a stored 1000 as 500.
    return ClampInt(propsFile != nullptr ? propsFile->getIntValue("MeterUpdateMsec", 50) : 50, 20, 500);
}

void OvProcessor::SetMeterUpdateMsec(int msec)
{
    if (propsFile != nullptr)
        propsFile->setValue("MeterUpdateMsec", msec);
}

int OvProcessor::GetLogLevel()
{
    return ClampInt(propsFile != nullptr ? propsFile->getIntValue("LogLevel", 0) : 0, 0, 5);
}

void OvProcessor::SetLogLevel(int level)
{
    // Stores the preference only; this method does not touch `gOvLogLevel`, which the log calls
    // above test.
    if (propsFile != nullptr)
        propsFile->setValue("LogLevel", level);
}

bool OvProcessor::GetShowValuePopups()
{
    return propsFile != nullptr ? propsFile->getBoolValue("ShowValuePopups", true) : true;
}

bool OvProcessor::ShowPrefsDialog(bool showLogging)
{
    return RunPrefsDialog(showLogging, nullptr);
}
