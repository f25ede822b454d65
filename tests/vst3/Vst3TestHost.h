#pragma once
// A small VST3 host of the tests' own: it loads the built library with dlopen
// and drives the audio module and the edit controller through the SDK's
// interfaces, as a DAW does (JUCE's hosting, used by the other integration
// tests, keeps caches of its own between the test and the plug-in).
//
// The host keeps its own copy of every parameter value, as a DAW shows them:
// it changes with the host's own writes, with the controller's performEdit
// and with the output parameter changes of each process call, which it also
// hands on to the controller (setParamNormalized), as the SDK asks of hosts.
// A performEdit value also goes to the audio module with the next block,
// after what the host wrote before it.
//
// Threads: the test's thread is the host's UI and audio thread. Until an
// editor is attached to a run loop of the host's, the plug-in's JUCE runs
// its message loop on a thread of its own, from which performEdit may come.

#include "pluginterfaces/base/ibstream.h"
#include "pluginterfaces/base/ipluginbase.h"
#include "pluginterfaces/vst/ivstaudioprocessor.h"
#include "pluginterfaces/vst/ivstcomponent.h"
#include "pluginterfaces/vst/ivsteditcontroller.h"
#include "pluginterfaces/vst/ivsthostapplication.h"
#include "pluginterfaces/vst/ivstmessage.h"
#include "pluginterfaces/vst/ivstparameterchanges.h"
#include "pluginterfaces/vst/ivstprocesscontext.h"

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace vst3host
{
using Steinberg::int32;
using Steinberg::tresult;
using Steinberg::Vst::ParamID;

// Objects the host hands to the plug-in live as long as the host object that
// owns them; the plug-in's references do not delete them.
#define VST3HOST_UNOWNED_REFCOUNT                                                                                      \
    Steinberg::uint32 PLUGIN_API addRef() override { return 1; }                                                       \
    Steinberg::uint32 PLUGIN_API release() override { return 1; }

class ParamQueue final : public Steinberg::Vst::IParamValueQueue
{
public:
    explicit ParamQueue(ParamID i) : id(i) {}
    ParamID PLUGIN_API getParameterId() override { return id; }
    int32 PLUGIN_API getPointCount() override { return static_cast<int32>(points.size()); }
    tresult PLUGIN_API getPoint(int32 index, int32& offset, Steinberg::Vst::ParamValue& value) override;
    tresult PLUGIN_API addPoint(int32 offset, Steinberg::Vst::ParamValue value, int32& index) override;
    tresult PLUGIN_API queryInterface(const Steinberg::TUID, void**) override;
    VST3HOST_UNOWNED_REFCOUNT

    ParamID id;
    std::vector<std::pair<int32, double>> points;
};

class ParamChanges final : public Steinberg::Vst::IParameterChanges
{
public:
    int32 PLUGIN_API getParameterCount() override { return static_cast<int32>(queues.size()); }
    Steinberg::Vst::IParamValueQueue* PLUGIN_API getParameterData(int32 index) override;
    Steinberg::Vst::IParamValueQueue* PLUGIN_API addParameterData(const ParamID& id, int32& index) override;
    tresult PLUGIN_API queryInterface(const Steinberg::TUID, void**) override;
    VST3HOST_UNOWNED_REFCOUNT

    void Add(ParamID id, int32 offset, double value);
    void Clear() { queues.clear(); }
    bool Empty() const { return queues.empty(); }
    // Every point as (id, offset, value), in queue order.
    struct Point
    {
        ParamID id;
        int32 offset;
        double value;
        bool operator==(const Point& o) const { return id == o.id && offset == o.offset && value == o.value; }
    };
    std::vector<Point> Points() const;

    std::vector<std::unique_ptr<ParamQueue>> queues;
};

// Records what the controller tells the host.
class ComponentHandler final : public Steinberg::Vst::IComponentHandler
{
public:
    tresult PLUGIN_API beginEdit(ParamID) override { return Steinberg::kResultOk; }
    tresult PLUGIN_API performEdit(ParamID id, Steinberg::Vst::ParamValue value) override;
    tresult PLUGIN_API endEdit(ParamID) override { return Steinberg::kResultOk; }
    tresult PLUGIN_API restartComponent(int32 flags) override;
    tresult PLUGIN_API queryInterface(const Steinberg::TUID, void**) override;
    VST3HOST_UNOWNED_REFCOUNT

    // Called with each performEdit (under the handler's lock).
    std::function<void(ParamID, double)> onEdit;
    // Called when the controller asks the host to read all values again.
    std::function<void()> onValuesChanged;
    std::vector<std::pair<ParamID, double>> Edits() const;

private:
    mutable std::mutex lock;
    std::vector<std::pair<ParamID, double>> edits;
};

class HostApplication final : public Steinberg::Vst::IHostApplication
{
public:
    tresult PLUGIN_API getName(Steinberg::Vst::String128 name) override;
    tresult PLUGIN_API createInstance(Steinberg::TUID, Steinberg::TUID, void** obj) override;
    tresult PLUGIN_API queryInterface(const Steinberg::TUID, void**) override;
    VST3HOST_UNOWNED_REFCOUNT
};

// A growable memory stream (state save and load).
class Stream final : public Steinberg::IBStream, public Steinberg::ISizeableStream
{
public:
    Stream() = default;
    explicit Stream(std::vector<unsigned char> b) : bytes(std::move(b)) {}
    tresult PLUGIN_API read(void* buffer, int32 numBytes, int32* numBytesRead) override;
    tresult PLUGIN_API write(void* buffer, int32 numBytes, int32* numBytesWritten) override;
    tresult PLUGIN_API seek(Steinberg::int64 pos, int32 mode, Steinberg::int64* result) override;
    tresult PLUGIN_API tell(Steinberg::int64* pos) override;
    tresult PLUGIN_API getStreamSize(Steinberg::int64& size) override;
    tresult PLUGIN_API setStreamSize(Steinberg::int64 size) override;
    tresult PLUGIN_API queryInterface(const Steinberg::TUID, void**) override;
    VST3HOST_UNOWNED_REFCOUNT

    std::vector<unsigned char> bytes;
    size_t cursor = 0;
};

// The built library, loaded and entered; released and left on destruction.
class Library
{
public:
    explicit Library(const char* path);
    ~Library();
    Library(const Library&) = delete;
    Library& operator=(const Library&) = delete;

    Steinberg::IPluginFactory* Factory() const { return factory; }
    const std::string& Error() const { return error; }

private:
    void* handle = nullptr;
    bool (*moduleExit)() = nullptr;
    Steinberg::IPluginFactory* factory = nullptr;
    std::string error;
};

// One plug-in instance: its audio module and its edit controller, connected.
class Plugin
{
public:
    explicit Plugin(const Library& library);
    ~Plugin();
    Plugin(const Plugin&) = delete;
    Plugin& operator=(const Plugin&) = delete;

    bool Ok() const { return error.empty(); }
    const std::string& Error() const { return error; }

    // Stereo in and out, set up and processing.
    bool Prepare(double sampleRate, int32 maxBlock);
    void Unprepare();

    // One block: two input and two output channels of n samples, the host's
    // queued writes (and `extra` points) as its input parameter changes.
    // The output parameter changes are taken in as a host does.
    tresult Process(const float* const* in, float* const* out, int32 n, const ParamChanges* extra = nullptr);
    // The block exactly as given (no host bookkeeping; outputs as they come).
    tresult ProcessRaw(Steinberg::Vst::ProcessData& data);
    // Whether the transport runs in the blocks the host sends.
    bool playing = true;

    // A write by the host, as its own controls and automation make one: the
    // controller is told at once and the audio module with the next block.
    void HostWrite(ParamID id, double value);
    // The host's copy of a value.
    double HostValue(ParamID id) const;
    // The output parameter changes of the last Process call.
    const ParamChanges& LastOutputChanges() const { return lastOutput; }

    ParamID Id(const char* title) const;
    ParamID BypassId() const { return bypassId; }

    std::vector<unsigned char> State();
    tresult SetState(const std::vector<unsigned char>& bytes);
    // "Enable" as the plug-in holds it: the first value of its state.
    float EnableInState();

    Steinberg::Vst::IComponent* component = nullptr;
    Steinberg::Vst::IAudioProcessor* audio = nullptr;
    Steinberg::Vst::IEditController* controller = nullptr;
    ComponentHandler handler;

private:
    HostApplication hostApp;
    Steinberg::Vst::IConnectionPoint* componentPoint = nullptr;
    Steinberg::Vst::IConnectionPoint* controllerPoint = nullptr;
    std::map<std::string, ParamID> ids;
    ParamID bypassId = Steinberg::Vst::kNoParamId;
    mutable std::mutex valuesLock;
    std::map<ParamID, double> hostValues;
    std::mutex pendingLock;
    ParamChanges pending, lastOutput;
    double rate = 48000.0;
    Steinberg::int64 position = 0;
    bool prepared = false;
    std::string error;
};

// Polls `done` until it holds or `ms` milliseconds have passed.
bool WaitFor(const std::function<bool()>& done, int ms = 5000);
} // namespace vst3host
