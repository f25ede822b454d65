/*
 * Builds the host side of the VST3 interfaces and uses it to load a library, create an audio
 * module and its controller, and run blocks through them. A Library has to outlive every Plugin
 * made from it, because the plug-in's code is unmapped when the Library goes. Construction reports
 * failure through an error string, so check Ok() before calling anything else. Host writes and
 * controller edits gather in one pending list, which the next Process call drains. Separate
 * mutexes guard that list and the host's value copies, since edits can arrive from another thread.
 */
#include "tests/vst3/Vst3TestHost.h"

#include "formats/vst3/OvVst3Interfaces.h"

#include <dlfcn.h>

#include <chrono>
#include <cstring>
#include <thread>

namespace vst3host
{
using namespace Steinberg;
using ovvst3::Query;
using ovvst3::QueryOnly;
using ovvst3::Release;

namespace
{
// Copies one UTF-16 unit at a time and keeps only ASCII. A unit of 128 or more becomes '?', so a
// surrogate pair gives two of them. Parameter titles pass through here before they become lookup
// keys.
std::string Utf8(const Vst::TChar* s)
{
    std::string out;
    for (; *s != 0; ++s)
        out += *s < 128 ? static_cast<char>(*s) : '?';
    return out;
}
} // namespace

// ---------------------------------------------------------------------------

tresult PLUGIN_API ParamQueue::getPoint(int32 index, int32& offset, Vst::ParamValue& value)
{
    // An index outside 0 to count - 1 leaves both output arguments untouched.
    if (index < 0 || index >= getPointCount())
        return kResultFalse;
    offset = points[size_t(index)].first;
    value = points[size_t(index)].second;
    return kResultOk;
}

tresult PLUGIN_API ParamQueue::addPoint(int32 offset, Vst::ParamValue value, int32& index)
{
    // The new point goes at the end whatever its offset, so points stay in the order they were
    // added and are not sorted by time.
    index = static_cast<int32>(points.size());
    points.emplace_back(offset, value);
    return kResultOk;
}

tresult PLUGIN_API ParamQueue::queryInterface(const TUID queried, void** obj)
{
    return QueryOnly<Vst::IParamValueQueue>(this, queried, obj);
}

Vst::IParamValueQueue* PLUGIN_API ParamChanges::getParameterData(int32 index)
{
    return index >= 0 && index < getParameterCount() ? queues[size_t(index)].get() : nullptr;
}

Vst::IParamValueQueue* PLUGIN_API ParamChanges::addParameterData(const ParamID& id, int32& index)
{
    // An id that already has a queue gets it back, so there is one queue per parameter. The queues
    // are held by unique_ptr, so a returned pointer stays valid while the vector grows, until
    // Clear.
    for (size_t i = 0; i < queues.size(); ++i)
        if (queues[i]->id == id)
        {
            index = static_cast<int32>(i);
            return queues[i].get();
        }
    index = static_cast<int32>(queues.size());
    queues.push_back(std::make_unique<ParamQueue>(id));
    return queues.back().get();
}

tresult PLUGIN_API ParamChanges::queryInterface(const TUID queried, void** obj)
{
    return QueryOnly<Vst::IParameterChanges>(this, queried, obj);
}

void ParamChanges::Add(ParamID id, int32 offset, double value)
{
    // index is used twice: it first receives the queue's position and then the point's. Neither is
    // needed here.
    int32 index = 0;
    addParameterData(id, index)->addPoint(offset, value, index);
}

std::vector<ParamChanges::Point> ParamChanges::Points() const
{
    std::vector<Point> out;
    for (const auto& q : queues)
        for (const auto& p : q->points)
            out.push_back({ q->id, p.first, p.second });
    return out;
}

tresult PLUGIN_API ComponentHandler::performEdit(ParamID id, Vst::ParamValue value)
{
    // The lock stays held through onEdit, which keeps the recorded order and the callback order
    // the same. The mutex is not recursive, so a callback must not call Edits() or cause another
    // performEdit on the same thread.
    const std::lock_guard<std::mutex> guard(lock);
    edits.emplace_back(id, value);
    if (onEdit)
        onEdit(id, value);
    return kResultOk;
}

tresult PLUGIN_API ComponentHandler::restartComponent(int32 flags)
{
    // flags is a bit mask, so the values bit is tested on its own and may come together with
    // others. Other bits are accepted without any action.
    if ((flags & Vst::kParamValuesChanged) != 0 && onValuesChanged)
        onValuesChanged();
    return kResultOk;
}

tresult PLUGIN_API ComponentHandler::queryInterface(const TUID queried, void** obj)
{
    return QueryOnly<Vst::IComponentHandler>(this, queried, obj);
}

std::vector<std::pair<ParamID, double>> ComponentHandler::Edits() const
{
    const std::lock_guard<std::mutex> guard(lock);
    return edits;
}

tresult PLUGIN_API HostApplication::getName(Vst::String128 name)
{
    const char* text = "Brelmar test host";
    size_t i = 0;
    for (; text[i] != '\0'; ++i)
        name[i] = static_cast<Vst::TChar>(text[i]);
    name[i] = 0;
    return kResultOk;
}

tresult PLUGIN_API HostApplication::createInstance(TUID, TUID, void** obj)
{
    *obj = nullptr;
    return kNotImplemented;
}

tresult PLUGIN_API HostApplication::queryInterface(const TUID queried, void** obj)
{
    return QueryOnly<Vst::IHostApplication>(this, queried, obj);
}

// ---------------------------------------------------------------------------

tresult PLUGIN_API Stream::read(void* buffer, int32 numBytes, int32* numBytesRead)
{
    // A read past the end is cut short and still succeeds; the caller learns of it from the count.
    // With 10 bytes, the cursor at 8 and 4 requested, n is 2 and the cursor ends at 10.
    const size_t left = bytes.size() - cursor;
    const size_t n = numBytes <= 0 ? 0 : std::min(size_t(numBytes), left);
    if (n > 0)
        std::memcpy(buffer, bytes.data() + cursor, n);
    cursor += n;
    if (numBytesRead != nullptr)
        *numBytesRead = static_cast<int32>(n);
    return kResultOk;
}

tresult PLUGIN_API Stream::write(void* buffer, int32 numBytes, int32* numBytesWritten)
{
    if (numBytes < 0)
        return kInvalidArgument;
    // Writing overwrites from the cursor and grows the buffer only for the part beyond its end.
    // With 10 bytes and the cursor at 8, writing 4 bytes resizes it to 12. Reads and writes share
    // the one cursor.
    if (cursor + size_t(numBytes) > bytes.size())
        bytes.resize(cursor + size_t(numBytes));
    std::memcpy(bytes.data() + cursor, buffer, size_t(numBytes));
    cursor += size_t(numBytes);
    if (numBytesWritten != nullptr)
        *numBytesWritten = numBytes;
    return kResultOk;
}

tresult PLUGIN_API Stream::seek(int64 pos, int32 mode, int64* result)
{
    // Any mode other than set or current counts from the end: with 10 bytes, pos -4 lands on 6.
    // The end itself is a valid target, and a refused seek leaves the cursor where it was.
    const int64 base = mode == kIBSeekSet ? 0 : (mode == kIBSeekCur ? int64(cursor) : int64(bytes.size()));
    if (base + pos < 0 || base + pos > int64(bytes.size()))
        return kInvalidArgument;
    cursor = size_t(base + pos);
    if (result != nullptr)
        *result = int64(cursor);
    return kResultOk;
}

tresult PLUGIN_API Stream::tell(int64* pos)
{
    *pos = int64(cursor);
    return kResultOk;
}

tresult PLUGIN_API Stream::getStreamSize(int64& size)
{
    size = int64(bytes.size());
    return kResultOk;
}

tresult PLUGIN_API Stream::setStreamSize(int64 size)
{
    bytes.resize(size_t(size));
    return kResultOk;
}

tresult PLUGIN_API Stream::queryInterface(const TUID queried, void** obj)
{
    // The class has two interface bases at different addresses, so the cast must pick the right
    // one before the pointer is stored as void*. Other ids are answered through the IBStream base.
    if (FUnknownPrivate::iidEqual(queried, ISizeableStream::iid))
    {
        *obj = static_cast<ISizeableStream*>(this);
        return kResultOk;
    }
    return QueryOnly<IBStream>(static_cast<IBStream*>(this), queried, obj);
}

// ---------------------------------------------------------------------------

Library::Library(const char* path)
{
    // RTLD_NOW makes an unresolved function fail here instead of at its first call. RTLD_LOCAL
    // keeps the library's symbols from being used to resolve those of libraries loaded later.
    handle = dlopen(path, RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr)
    {
        error = dlerror();
        return;
    }
    auto entry = reinterpret_cast<bool (*)(void*)>(dlsym(handle, "ModuleEntry"));
    moduleExit = reinterpret_cast<bool (*)()>(dlsym(handle, "ModuleExit"));
    auto getFactory = reinterpret_cast<IPluginFactory* (*)()>(dlsym(handle, "GetPluginFactory"));
    if (entry == nullptr || moduleExit == nullptr || getFactory == nullptr || !entry(handle))
    {
        error = "the library's entry points are missing or failed";
        return;
    }
    factory = getFactory();
    if (factory == nullptr)
        error = "GetPluginFactory returned null";
}

Library::~Library()
{
    // The factory's code lives in the library, so it is released before the module exits, and the
    // library is unmapped last.
    Release(factory);
    if (moduleExit != nullptr)
        moduleExit();
    if (handle != nullptr)
        dlclose(handle);
}

Plugin::Plugin(const Library& library)
{
    IPluginFactory* factory = library.Factory();
    if (factory == nullptr)
    {
        error = "no factory: " + library.Error();
        return;
    }
    // The audio module is the class of the "Audio Module Class" category.
    for (int32 i = 0; i < factory->countClasses() && component == nullptr; ++i)
    {
        PClassInfo info {};
        if (factory->getClassInfo(i, &info) != kResultOk || std::strcmp(info.category, kVstAudioEffectClass) != 0)
            continue;
        void* made = nullptr;
        if (factory->createInstance(info.cid, Vst::IComponent::iid, &made) == kResultOk)
            component = static_cast<Vst::IComponent*>(made);
    }
    if (component == nullptr || component->initialize(&hostApp) != kResultOk)
    {
        error = "cannot create the audio module";
        return;
    }
    audio = Query<Vst::IAudioProcessor>(component);
    TUID controllerId;
    void* made = nullptr;
    // The component names the class of its controller, and the same factory creates it. A plug-in
    // that reports no separate controller class therefore ends here with an error.
    if (audio == nullptr || component->getControllerClassId(controllerId) != kResultOk ||
        factory->createInstance(controllerId, Vst::IEditController::iid, &made) != kResultOk)
    {
        error = "cannot create the edit controller";
        return;
    }
    controller = static_cast<Vst::IEditController*>(made);
    if (controller->initialize(&hostApp) != kResultOk)
    {
        error = "the edit controller does not initialise";
        return;
    }
    controller->setComponentHandler(&handler);
    componentPoint = Query<Vst::IConnectionPoint>(component);
    controllerPoint = Query<Vst::IConnectionPoint>(controller);
    if (componentPoint == nullptr || controllerPoint == nullptr)
    {
        error = "no connection points";
        return;
    }
    // Each side is told of the other, because a connection point sends its messages only to the
    // peer it was given.
    componentPoint->connect(controllerPoint);
    controllerPoint->connect(componentPoint);

    // The host's copies: what the controller reports, kept up to date from
    // the plug-in's performEdit calls.
    for (int32 i = 0; i < controller->getParameterCount(); ++i)
    {
        Vst::ParameterInfo info {};
        if (controller->getParameterInfo(i, info) != kResultOk)
            continue;
        ids[Utf8(info.title)] = info.id;
        if ((info.flags & Vst::ParameterInfo::kIsBypass) != 0)
            bypassId = info.id;
        hostValues[info.id] = controller->getParamNormalized(info.id);
    }
    // The two locks are taken one after the other and never nested here. performEdit already holds
    // the handler's lock at this point.
    handler.onEdit = [this](ParamID id, double value) {
        {
            const std::lock_guard<std::mutex> guard(valuesLock);
            hostValues[id] = value;
        }
        // An edit of the plug-in's reaches the audio module with the next
        // block, as the SDK asks of hosts.
        const std::lock_guard<std::mutex> guard(pendingLock);
        pending.Add(id, 0, value);
    };
    handler.onValuesChanged = [this] {
        const std::lock_guard<std::mutex> guard(valuesLock);
        for (auto& [id, value] : hostValues)
            value = controller->getParamNormalized(id);
    };
    if (bypassId == Vst::kNoParamId)
        error = "no bypass parameter";
}

Plugin::~Plugin()
{
    // Teardown runs opposite to construction: processing stops, the peers disconnect, the
    // controller terminates, then the component. The null checks let it also clean up after a
    // constructor that returned early.
    Unprepare();
    if (componentPoint != nullptr && controllerPoint != nullptr)
    {
        componentPoint->disconnect(controllerPoint);
        controllerPoint->disconnect(componentPoint);
    }
    Release(componentPoint);
    Release(controllerPoint);
    if (controller != nullptr)
    {
        controller->setComponentHandler(nullptr);
        controller->terminate();
    }
    Release(controller);
    Release(audio);
    if (component != nullptr)
        component->terminate();
    Release(component);
    // The callbacks capture this and use maps and mutexes declared after handler, which are
    // therefore destroyed before it.
    handler.onEdit = nullptr;
    handler.onValuesChanged = nullptr;
}

bool Plugin::Prepare(double sampleRate, int32 maxBlock)
{
    if (!Ok())
        return false;
    rate = sampleRate;
    Vst::SpeakerArrangement in = Vst::SpeakerArr::kStereo, out = Vst::SpeakerArr::kStereo;
    // Buses are arranged and activated and the setup is given while the component is inactive, as
    // VST3 requires; only then come setActive and setProcessing. Call Unprepare before preparing
    // again with another rate or block size. The transport position carries on across both calls.
    audio->setBusArrangements(&in, 1, &out, 1);
    component->activateBus(Vst::kAudio, Vst::kInput, 0, true);
    component->activateBus(Vst::kAudio, Vst::kOutput, 0, true);
    Vst::ProcessSetup setup {};
    setup.processMode = Vst::kRealtime;
    setup.symbolicSampleSize = Vst::kSample32;
    setup.maxSamplesPerBlock = maxBlock;
    setup.sampleRate = sampleRate;
    if (audio->setupProcessing(setup) != kResultOk || component->setActive(true) != kResultOk)
        return false;
    audio->setProcessing(true);
    prepared = true;
    return true;
}

void Plugin::Unprepare()
{
    // Makes repeated calls harmless, and lets the destructor call this on an instance that was
    // never prepared.
    if (!prepared)
        return;
    audio->setProcessing(false);
    component->setActive(false);
    prepared = false;
}

tresult Plugin::ProcessRaw(Vst::ProcessData& data)
{
    // Pending writes stay queued for the next Process call, and neither the transport position nor
    // the host's copies change.
    return audio->process(data);
}

tresult Plugin::Process(const float* const* in, float* const* out, int32 n, const ParamChanges* extra)
{
    ParamChanges input;
    {
        // The points are copied out so that the lock is free again before process runs; an edit
        // made during the block then waits for the next one. Points from extra follow the pending
        // ones, in the same queue if the id matches: pending (0, 0.25) and extra (64, 0.5) become
        // two points of one queue.
        const std::lock_guard<std::mutex> guard(pendingLock);
        for (const auto& q : pending.queues)
            for (const auto& p : q->points)
                input.Add(q->id, p.first, p.second);
        pending.Clear();
    }
    if (extra != nullptr)
        for (const auto& p : extra->Points())
            input.Add(p.id, p.offset, p.value);
    lastOutput.Clear();

    Vst::AudioBusBuffers inBus, outBus;
    inBus.numChannels = 2;
    inBus.channelBuffers32 = const_cast<float**>(in);
    outBus.numChannels = 2;
    outBus.channelBuffers32 = const_cast<float**>(out);
    Vst::ProcessContext context {};
    context.state = (playing ? Vst::ProcessContext::kPlaying : 0) | Vst::ProcessContext::kTempoValid |
                    Vst::ProcessContext::kContTimeValid;
    context.sampleRate = rate;
    context.tempo = 120.0;
    context.projectTimeSamples = position;
    context.continousTimeSamples = position;

    Vst::ProcessData data;
    data.processMode = Vst::kRealtime;
    data.symbolicSampleSize = Vst::kSample32;
    data.numSamples = n;
    data.numInputs = 1;
    data.numOutputs = 1;
    data.inputs = &inBus;
    data.outputs = &outBus;
    data.inputParameterChanges = &input;
    data.outputParameterChanges = &lastOutput;
    data.processContext = &context;
    // The position moves only when the block succeeds: two good blocks of 512 samples start at 0
    // and 512, and the third at 1024.
    const tresult r = audio->process(data);
    if (r == kResultOk)
        position += n;

    // What the plug-in reports goes into the host's copies and, as the SDK
    // asks of hosts, on to the controller.
    for (const auto& q : lastOutput.queues)
        if (!q->points.empty())
        {
            // Only the last point counts as the new value: points (0, 0.2) and (31, 0.8) leave
            // 0.8. Queues without points are skipped because back() needs an element.
            const double v = q->points.back().second;
            {
                const std::lock_guard<std::mutex> guard(valuesLock);
                hostValues[q->id] = v;
            }
            controller->setParamNormalized(q->id, v);
        }
    return r;
}

void Plugin::HostWrite(ParamID id, double value)
{
    {
        // The lock is dropped before the controller is called. If the controller answered with
        // restartComponent on this thread, onValuesChanged would take the same mutex and deadlock.
        const std::lock_guard<std::mutex> guard(valuesLock);
        hostValues[id] = value;
    }
    controller->setParamNormalized(id, value);
    const std::lock_guard<std::mutex> guard(pendingLock);
    pending.Add(id, 0, value);
}

double Plugin::HostValue(ParamID id) const
{
    const std::lock_guard<std::mutex> guard(valuesLock);
    const auto it = hostValues.find(id);
    // Normalised values lie between 0 and 1, so -1 marks an id the host has no copy of.
    return it != hostValues.end() ? it->second : -1.0;
}

ParamID Plugin::Id(const char* title) const
{
    const auto it = ids.find(title);
    return it != ids.end() ? it->second : Vst::kNoParamId;
}

std::vector<unsigned char> Plugin::State()
{
    Stream s;
    if (component->getState(&s) != kResultOk)
        return {};
    return s.bytes;
}

tresult Plugin::SetState(const std::vector<unsigned char>& bytes)
{
    // The component's reading moves the stream's cursor, so the controller gets a fresh stream
    // that starts at 0. Only the component's result is returned, and the host's copies are not
    // written here.
    Stream s(bytes);
    const tresult r = component->setState(&s);
    // As hosts do after a state load: the controller catches up.
    Stream again(bytes);
    controller->setComponentState(&again);
    return r;
}

float Plugin::EnableInState()
{
    const auto s = State();
    if (s.size() < 4)
        return -1.0f;
    // Assembles the first four bytes as a little-endian float on any machine: 00 00 80 3F gives
    // 0x3F800000, which is 1.0. memcpy moves the bits without breaking aliasing rules. A failed or
    // too short state gives -1.
    const uint32 bits = uint32(s[0]) | (uint32(s[1]) << 8) | (uint32(s[2]) << 16) | (uint32(s[3]) << 24);
    float v;
    std::memcpy(&v, &bits, sizeof v);
    return v;
}

bool WaitFor(const std::function<bool()>& done, int ms)
{
    // The steady clock keeps the limit unaffected by changes to the system time. The condition is
    // tested before the deadline, so it is checked at least once even when ms is 0.
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (!done())
    {
        if (std::chrono::steady_clock::now() > until)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}
} // namespace vst3host
