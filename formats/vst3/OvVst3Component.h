#pragma once
// The audio module the bundle hands to hosts: JUCE's VST3 component behind a
// thin layer that checks every call a host can get wrong, then forwards it.
//
// - process: a block longer than the prepared maximum is processed in pieces
//   of at most that length, each with the parameter changes, events and
//   transport position that fall inside it, so the output is what the host
//   would have got by sending those pieces itself. A block with a negative
//   or absurd count (samples, buses, channels) processes nothing and returns
//   kInvalidArgument. Parameter changes are applied in a call of their own
//   before the audio, inside an OvAudioThreadScope, so that the host hears a
//   change of the Enable/Bypass pair in the output parameter changes of the
//   same block.
// - setupProcessing: a maximum block length below 1 is refused; one above
//   the longest block taken at all is prepared at that length.
// - setState: the whole stream is read first; one whose private-data size
//   (the trailer JUCE's component appends to the processor's state) does not
//   fit its length is refused with a log line, the state left as it was.
//   Otherwise JUCE's component reads the same bytes from a stream of ours;
//   when the processor did not take them (a state of the wrong size), the
//   call returns kResultFalse, not JUCE's success.
// - setActive, setupProcessing, setProcessing, setBusArrangements and
//   activateBus rebuild what process() uses. A host may call them on one
//   thread while process() runs on another: each closes a gate first and
//   waits for a process() already inside to leave; a process() that finds
//   the gate closed writes silence to its outputs and returns at once (no
//   lock, no allocation: one atomic). Its parameter changes are not taken.
//
// Everything else goes straight through. The object answers for the SDK
// interfaces JUCE's component implements and hands JUCE's private
// interfaces (those its edit controller looks for) to JUCE's component.

#include <atomic>
#include <mutex>
#include <vector>

#include "formats/vst3/OvVst3Forward.h"
#include "formats/vst3/OvVst3Pieces.h"
#include "pluginterfaces/vst/ivstaudioprocessor.h"
#include "pluginterfaces/vst/ivstcomponent.h"
#include "pluginterfaces/vst/ivstprocesscontext.h"

namespace ovvst3
{
// The longest block a call may carry, and the most buses and channels per
// bus (a speaker arrangement names at most 64 channels). Beyond them a count
// is taken as garbage, not as a block.
constexpr int32 kMaxSamplesPerCall = 1 << 20;
constexpr int32 kMaxBuses = 16;
constexpr int32 kMaxChannelsPerBus = 64;

// Whether a state stream's sizes fit its length. A stream that ends with
// "JUCEPrivateData" carries, before that name, a 64-bit little-endian size
// of the private data, which lies between an 8-byte marker and the size;
// the marker, the data, the size and the name must all lie within the
// stream. A stream without the name has no sizes to check.
bool StateSizesFit(const unsigned char* data, size_t size, Steinberg::uint64& privateSize);
} // namespace ovvst3

class OvVst3Component final : public Steinberg::Vst::IComponent,
                              public Steinberg::Vst::IAudioProcessor,
                              public OvVst3UnitInfoForward,
                              public OvVst3ConnectionForward,
                              public Steinberg::Vst::IProcessContextRequirements
{
public:
    // Takes over the caller's reference to JUCE's component.
    explicit OvVst3Component(Steinberg::Vst::IComponent* juceComponent);
    ~OvVst3Component();

    // FUnknown
    Steinberg::tresult PLUGIN_API queryInterface(const Steinberg::TUID queried, void** obj) override;
    Steinberg::uint32 PLUGIN_API addRef() override;
    Steinberg::uint32 PLUGIN_API release() override;

    // IPluginBase
    Steinberg::tresult PLUGIN_API initialize(Steinberg::FUnknown* context) override;
    Steinberg::tresult PLUGIN_API terminate() override;

    // IComponent
    Steinberg::tresult PLUGIN_API getControllerClassId(Steinberg::TUID classId) override;
    Steinberg::tresult PLUGIN_API setIoMode(Steinberg::Vst::IoMode mode) override;
    Steinberg::int32 PLUGIN_API getBusCount(Steinberg::Vst::MediaType type, Steinberg::Vst::BusDirection dir) override;
    Steinberg::tresult PLUGIN_API getBusInfo(Steinberg::Vst::MediaType type, Steinberg::Vst::BusDirection dir,
                                             Steinberg::int32 index, Steinberg::Vst::BusInfo& bus) override;
    Steinberg::tresult PLUGIN_API getRoutingInfo(Steinberg::Vst::RoutingInfo& inInfo,
                                                 Steinberg::Vst::RoutingInfo& outInfo) override;
    Steinberg::tresult PLUGIN_API activateBus(Steinberg::Vst::MediaType type, Steinberg::Vst::BusDirection dir,
                                              Steinberg::int32 index, Steinberg::TBool state) override;
    Steinberg::tresult PLUGIN_API setActive(Steinberg::TBool state) override;
    Steinberg::tresult PLUGIN_API setState(Steinberg::IBStream* state) override;
    Steinberg::tresult PLUGIN_API getState(Steinberg::IBStream* state) override;

    // IAudioProcessor
    Steinberg::tresult PLUGIN_API setBusArrangements(Steinberg::Vst::SpeakerArrangement* inputs, Steinberg::int32 numIns,
                                                     Steinberg::Vst::SpeakerArrangement* outputs,
                                                     Steinberg::int32 numOuts) override;
    Steinberg::tresult PLUGIN_API getBusArrangement(Steinberg::Vst::BusDirection dir, Steinberg::int32 index,
                                                    Steinberg::Vst::SpeakerArrangement& arr) override;
    Steinberg::tresult PLUGIN_API canProcessSampleSize(Steinberg::int32 symbolicSampleSize) override;
    Steinberg::uint32 PLUGIN_API getLatencySamples() override;
    Steinberg::tresult PLUGIN_API setupProcessing(Steinberg::Vst::ProcessSetup& setup) override;
    Steinberg::tresult PLUGIN_API setProcessing(Steinberg::TBool state) override;
    Steinberg::tresult PLUGIN_API process(Steinberg::Vst::ProcessData& data) override;
    Steinberg::uint32 PLUGIN_API getTailSamples() override;

    // IUnitInfo and IConnectionPoint: JUCE's component's, passed through
    // (OvVst3Forward.h).

    // IProcessContextRequirements
    Steinberg::uint32 PLUGIN_API getProcessContextRequirements() override;

private:
    // Sane counts everywhere in the block (see kMaxSamplesPerCall).
    static bool IsPlausible(const Steinberg::Vst::ProcessData& data);
    // Zeros on every output channel of the block, flagged silent.
    static void Silence(Steinberg::Vst::ProcessData& data);
    // process() once inside the gate.
    Steinberg::tresult ProcessInside(Steinberg::Vst::ProcessData& data);

    // The gate between process() and the calls that reconfigure: the low
    // bit closed, the bits above it count the process() calls inside.
    static constexpr Steinberg::uint32 kGateClosed = 1, kGateInside = 2;
    std::atomic<Steinberg::uint32> processGate{ 0 };
    // One reconfiguring call at a time (host control threads only); a host
    // may call one inside another (setBusArrangements from within setActive).
    std::recursive_mutex reconfigureLock;
    int reconfigureDepth = 0;
    bool EnterProcess();
    void LeaveProcess();
    // The gate closed for the scope, once no process() is inside.
    class Reconfiguring
    {
    public:
        explicit Reconfiguring(OvVst3Component& c);
        ~Reconfiguring();

    private:
        OvVst3Component& owner;
        std::lock_guard<std::recursive_mutex> serial;
    };
    // One piece (or a whole block that fits): its parameter changes in a call
    // of their own, the pair notifications, then the audio.
    Steinberg::tresult ProcessPiece(Steinberg::Vst::ProcessData piece);
    // The host's buses seen from sample `start` on.
    Steinberg::Vst::AudioBusBuffers* PieceBuses(Steinberg::Vst::AudioBusBuffers* host, Steinberg::int32 count,
                                                Steinberg::Vst::AudioBusBuffers* buses, void* (*channels)[ovvst3::kMaxChannelsPerBus],
                                                Steinberg::int32 start) const;

    Steinberg::Vst::IComponent* component;
    Steinberg::Vst::IAudioProcessor* audio = nullptr;
    Steinberg::Vst::IProcessContextRequirements* contextRequirements = nullptr;
    std::atomic<Steinberg::uint32> refCount{ 1 };

    // What setupProcessing last prepared JUCE's component for (JUCE's own
    // values until then).
    std::atomic<Steinberg::int32> longestPiece{ 1024 };
    std::atomic<Steinberg::int32> sampleSize{ Steinberg::Vst::kSample32 };
    // Each kind of host fault is logged once per instance.
    std::atomic<bool> loggedRefusedBlock{ false }, loggedSplitBlock{ false };

    // The pieces of an over-long block (audio thread only).
    Steinberg::Vst::AudioBusBuffers inputBuses[ovvst3::kMaxBuses], outputBuses[ovvst3::kMaxBuses];
    void* inputChannels[ovvst3::kMaxBuses][ovvst3::kMaxChannelsPerBus];
    void* outputChannels[ovvst3::kMaxBuses][ovvst3::kMaxChannelsPerBus];
    Steinberg::Vst::ProcessContext pieceContext;
    ovvst3::InputChangesPiece inputChanges;
    ovvst3::OutputChangesShift outputChanges;
    ovvst3::InputEventsPiece inputEvents;
    ovvst3::OutputEventsShift outputEvents;
};
