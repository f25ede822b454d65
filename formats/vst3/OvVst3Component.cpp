/*
 * Wraps JUCE's VST3 component and stands in front of it for the host, forwarding most calls
 * unchanged. An audio block passes IsPlausible, then the gate in EnterProcess, then ProcessInside,
 * which hands it whole or cut up to ProcessPiece, where JUCE's component is called. The calls that
 * change the setup hold a Reconfiguring object while they forward, and setupProcessing records the
 * piece length and sample size that later blocks are cut by. A state is read into memory and its
 * sizes checked before JUCE's component sees any of it. The counts checked by IsPlausible bound
 * every fixed array used further down, so that check has to come first.
 */
#include "formats/vst3/OvVst3Component.h"

#include <cstring>
#include <thread>

#include "formats/vst3/OvVst3Interfaces.h"
#include "fxlib/OvLog.h"
#include "plugin/OvAudioThreadScope.h"
#include "plugin/OvStateRestoreScope.h"
#include "pluginterfaces/base/ibstream.h"

using namespace Steinberg;
using ovvst3::Query;
using ovvst3::Release;

namespace
{
constexpr const char* kTag = "OvVst3Component";
constexpr const char kPrivateDataId[] = "JUCEPrivateData";
// Without the terminating zero: 15 bytes, since the name in the stream is not followed by one.
constexpr size_t kPrivateDataIdSize = sizeof(kPrivateDataId) - 1;
// The most a state stream may hold (JUCE's component takes no more from a
// stream that tells its size).
constexpr size_t kMaxStateSize = 100 * 1024 * 1024;

// The bytes of a state, handed to JUCE's component as the stream it reads.
class StateStream final : public IBStream, public ISizeableStream
{
public:
    // Keeps a reference, not a copy: the vector must outlive the stream and must not change while
    // it is read.
    StateStream(const std::vector<unsigned char>& b) : bytes(b) {}

    // Each interface is a separate base with its own address, so the pointer is cast to the one
    // asked for. FUnknown is answered through IBStream, because a direct cast would be ambiguous.
    tresult PLUGIN_API queryInterface(const TUID queried, void** obj) override
    {
        if (FUnknownPrivate::iidEqual(queried, IBStream::iid) || FUnknownPrivate::iidEqual(queried, FUnknown::iid))
            *obj = static_cast<IBStream*>(this);
        else if (FUnknownPrivate::iidEqual(queried, ISizeableStream::iid))
            *obj = static_cast<ISizeableStream*>(this);
        else
        {
            *obj = nullptr;
            return kNoInterface;
        }
        addRef();
        return kResultOk;
    }
    // Lives on the caller's stack for the one call it is handed to.
    uint32 PLUGIN_API addRef() override { return ++refs; }
    uint32 PLUGIN_API release() override { return --refs; }

    tresult PLUGIN_API read(void* buffer, int32 numBytes, int32* numBytesRead) override
    {
        // read and seek both keep cursor at or below the size, so this subtraction cannot wrap.
        const size_t left = bytes.size() - cursor;
        // A request is cut to what is left: with 10 bytes and the cursor at 8, asking for 4 gives
        // 2. A negative request counts as 0.
        const size_t n = numBytes <= 0 ? 0 : (static_cast<size_t>(numBytes) < left ? static_cast<size_t>(numBytes) : left);
        // At the end, or with an empty state, nothing is copied; data() of an empty vector may be
        // null.
        if (n > 0)
            std::memcpy(buffer, bytes.data() + cursor, n);
        cursor += n;
        if (numBytesRead != nullptr)
            *numBytesRead = static_cast<int32>(n);
        // Reaching the end is not an error: the reader learns of it from a count of 0.
        return kResultTrue;
    }
    tresult PLUGIN_API write(void*, int32, int32* numBytesWritten) override
    {
        if (numBytesWritten != nullptr)
            *numBytesWritten = 0;
        return kResultFalse;
    }
    tresult PLUGIN_API seek(int64 pos, int32 mode, int64* result) override
    {
        // Any mode other than set or current counts from the end.
        const int64 base = mode == kIBSeekSet ? 0 : (mode == kIBSeekCur ? static_cast<int64>(cursor) : static_cast<int64>(bytes.size()));
        const int64 to = base + pos;
        // The position just past the last byte is allowed. A refused seek leaves the cursor where
        // it was.
        if (to < 0 || to > static_cast<int64>(bytes.size()))
            return kInvalidArgument;
        cursor = static_cast<size_t>(to);
        if (result != nullptr)
            *result = to;
        return kResultTrue;
    }
    tresult PLUGIN_API tell(int64* pos) override
    {
        if (pos == nullptr)
            return kInvalidArgument;
        *pos = static_cast<int64>(cursor);
        return kResultTrue;
    }
    tresult PLUGIN_API getStreamSize(int64& size) override
    {
        size = static_cast<int64>(bytes.size());
        return kResultTrue;
    }
    tresult PLUGIN_API setStreamSize(int64) override { return kResultFalse; }

private:
    const std::vector<unsigned char>& bytes;
    size_t cursor = 0;
    // Starts at 1 for the owner on the stack, so balanced addRef and release calls never bring the
    // count to 0. Nothing is deleted here in any case.
    uint32 refs = 1;
};

// Only read leaves bytes that setState goes on with; on the other three it returns kResultFalse.
enum class ReadOutcome
{
    read,
    cannotSeek,
    tooLong,
    badCount,
};

// The whole stream from its start, in chunks: whatever size it claims, only
// what it really gives is kept.
ReadOutcome ReadWholeStream(IBStream* stream, std::vector<unsigned char>& out)
{
    if (stream->seek(0, IBStream::kIBSeekSet, nullptr) != kResultTrue)
        return ReadOutcome::cannotSeek;
    constexpr int32 kChunk = 4096;
    unsigned char chunk[kChunk];
    for (;;)
    {
        int32 got = 0;
        const tresult r = stream->read(chunk, kChunk, &got);
        // Checked before the count is used: the insert below would otherwise run outside the
        // chunk.
        if (got < 0 || got > kChunk)
            return ReadOutcome::badCount;
        // Tested before the insert, so the buffer never grows beyond the limit, even for a stream
        // that never ends.
        if (out.size() + static_cast<size_t>(got) > kMaxStateSize)
            return ReadOutcome::tooLong;
        out.insert(out.end(), chunk, chunk + got);
        // Comes after the insert so that bytes delivered together with a failing result are kept.
        // A stream of 10000 bytes that fills each request gives 4096, 4096 and 1808, then 0 ends
        // the loop. A stream that gives nothing ends as read with an empty buffer.
        if (r != kResultTrue || got == 0)
            return ReadOutcome::read;
    }
}
} // namespace

namespace ovvst3
{
// Looks from the end of the stream backwards, as the name and the size before it are at fixed
// distances from there. An empty stream passes without data being touched. privateSize is filled
// in even when the answer is false, and setState puts it in the log line.
bool StateSizesFit(const unsigned char* data, size_t size, uint64& privateSize)
{
    privateSize = 0;
    if (size < kPrivateDataIdSize || std::memcmp(data + size - kPrivateDataIdSize, kPrivateDataId, kPrivateDataIdSize) != 0)
        return true;
    // [state][8-byte marker][private data][64-bit size][name]
    const size_t fixed = 8 + 8 + kPrivateDataIdSize;
    // Shorter than 31 bytes, the name cannot have both marker and size before it; size - fixed
    // below would wrap around.
    if (size < fixed)
        return false;
    const unsigned char* p = data + size - kPrivateDataIdSize - 8;
    // Little-endian, so the highest byte goes in first: the bytes 05 01 followed by six zeros give
    // 0x0105, which is 261.
    for (int i = 7; i >= 0; --i)
        privateSize = (privateSize << 8) | p[i];
    // Compared with the room left instead of adding to privateSize, which could overflow at 64
    // bits. A stream of 100 bytes has room for at most 69 bytes of private data.
    return privateSize <= size - fixed;
}
} // namespace ovvst3

// ---------------------------------------------------------------------------
// Lifetime and interfaces

OvVst3Component::OvVst3Component(Vst::IComponent* juceComponent) : component(juceComponent)
{
    // These pointers decide which interfaces queryInterface offers: one that is null is not
    // answered by this object.
    audio = Query<Vst::IAudioProcessor>(component);
    units = Query<Vst::IUnitInfo>(component);
    connection = Query<Vst::IConnectionPoint>(component);
    contextRequirements = Query<Vst::IProcessContextRequirements>(component);
    std::memset(&pieceContext, 0, sizeof pieceContext);
}

OvVst3Component::~OvVst3Component()
{
    Release(contextRequirements);
    Release(connection);
    Release(units);
    Release(audio);
    Release(component);
}

tresult PLUGIN_API OvVst3Component::queryInterface(const TUID queried, void** obj)
{
    if (obj == nullptr)
        return kInvalidArgument;
    // Holds the address of the exact base asked for. With several bases these addresses differ,
    // and the host will use the pointer as that interface without a further cast. FUnknown goes
    // through IComponent each time, so that two queries for it give the same pointer.
    void* self = nullptr;
    if (FUnknownPrivate::iidEqual(queried, FUnknown::iid) || FUnknownPrivate::iidEqual(queried, IPluginBase::iid) ||
        FUnknownPrivate::iidEqual(queried, Vst::IComponent::iid))
        self = static_cast<Vst::IComponent*>(this);
    else if (audio != nullptr && FUnknownPrivate::iidEqual(queried, Vst::IAudioProcessor::iid))
        self = static_cast<Vst::IAudioProcessor*>(this);
    else if (units != nullptr && FUnknownPrivate::iidEqual(queried, Vst::IUnitInfo::iid))
        self = static_cast<Vst::IUnitInfo*>(this);
    else if (connection != nullptr && FUnknownPrivate::iidEqual(queried, Vst::IConnectionPoint::iid))
        self = static_cast<Vst::IConnectionPoint*>(this);
    else if (contextRequirements != nullptr && FUnknownPrivate::iidEqual(queried, Vst::IProcessContextRequirements::iid))
        self = static_cast<Vst::IProcessContextRequirements*>(this);
    if (self != nullptr)
    {
        addRef();
        *obj = self;
        return kResultOk;
    }
    // JUCE's own interfaces between its component and its edit controller.
    return component->queryInterface(queried, obj);
}

uint32 PLUGIN_API OvVst3Component::addRef()
{
    return ++refCount;
}

uint32 PLUGIN_API OvVst3Component::release()
{
    // The result of the decrement is kept in a local: with two threads releasing at once only one
    // sees 0, and the member must not be read after the delete.
    const uint32 left = --refCount;
    if (left == 0)
        delete this;
    return left;
}

// ---------------------------------------------------------------------------
// IPluginBase and IComponent

tresult PLUGIN_API OvVst3Component::initialize(FUnknown* context)
{
    return component->initialize(context);
}

tresult PLUGIN_API OvVst3Component::terminate()
{
    return component->terminate();
}

tresult PLUGIN_API OvVst3Component::getControllerClassId(TUID classId)
{
    return component->getControllerClassId(classId);
}

tresult PLUGIN_API OvVst3Component::setIoMode(Vst::IoMode mode)
{
    return component->setIoMode(mode);
}

int32 PLUGIN_API OvVst3Component::getBusCount(Vst::MediaType type, Vst::BusDirection dir)
{
    return component->getBusCount(type, dir);
}

tresult PLUGIN_API OvVst3Component::getBusInfo(Vst::MediaType type, Vst::BusDirection dir, int32 index,
                                               Vst::BusInfo& bus)
{
    return component->getBusInfo(type, dir, index, bus);
}

tresult PLUGIN_API OvVst3Component::getRoutingInfo(Vst::RoutingInfo& inInfo, Vst::RoutingInfo& outInfo)
{
    return component->getRoutingInfo(inInfo, outInfo);
}

tresult PLUGIN_API OvVst3Component::activateBus(Vst::MediaType type, Vst::BusDirection dir, int32 index, TBool state)
{
    // Needs a name: an unnamed temporary would be destroyed at the end of its own line and reopen
    // the gate before the forwarded call. As a local it holds the gate until that call has
    // returned.
    const Reconfiguring closed(*this);
    return component->activateBus(type, dir, index, state);
}

tresult PLUGIN_API OvVst3Component::setActive(TBool state)
{
    const Reconfiguring closed(*this);
    return component->setActive(state);
}

tresult PLUGIN_API OvVst3Component::setState(IBStream* state)
{
    if (state == nullptr)
        return kInvalidArgument;
    std::vector<unsigned char> bytes;
    const ReadOutcome outcome = ReadWholeStream(state, bytes);
    if (outcome == ReadOutcome::cannotSeek)
        return kResultFalse;
    if (outcome != ReadOutcome::read)
    {
        if (gOvLogLevel >= 2)
            OvLogError(kTag, "setState: refused a state stream that %s",
                       outcome == ReadOutcome::tooLong ? "is longer than 100 MB" : "reported reading more than asked");
        return kResultFalse;
    }
    uint64 privateSize = 0;
    // Up to here nothing has reached JUCE's component, so every refusal above and in this branch
    // leaves the present state alone.
    if (!ovvst3::StateSizesFit(bytes.data(), bytes.size(), privateSize))
    {
        if (gOvLogLevel >= 2)
            OvLogError(kTag, "setState: refused a state of %llu bytes: its private-data size %llu does not fit",
                       static_cast<unsigned long long>(bytes.size()), static_cast<unsigned long long>(privateSize));
        return kResultFalse;
    }
    StateStream copy(bytes);
    // Opened before the forwarded call, so that Taken() can be asked about it afterwards.
    OvStateRestoreScope restore;
    const tresult r = component->setState(&copy);
    // Only a reported success is questioned; an error from JUCE's component is returned as it is.
    if (r == kResultOk && !restore.Taken())
    {
        // JUCE's component reports success for a state the processor refused
        // (or never saw, when nothing was left before the trailer).
        if (gOvLogLevel >= 2)
            OvLogError(kTag, "setState: the processor did not take the state of %llu bytes",
                       static_cast<unsigned long long>(bytes.size()));
        return kResultFalse;
    }
    return r;
}

tresult PLUGIN_API OvVst3Component::getState(IBStream* state)
{
    return component->getState(state);
}

// ---------------------------------------------------------------------------
// IAudioProcessor

tresult PLUGIN_API OvVst3Component::setBusArrangements(Vst::SpeakerArrangement* inputs, int32 numIns,
                                                       Vst::SpeakerArrangement* outputs, int32 numOuts)
{
    // Checked before the gate closes, so a refused call does not silence a running process(). A
    // null array is accepted when its count is 0.
    if (numIns < 0 || numOuts < 0 || (numIns > 0 && inputs == nullptr) || (numOuts > 0 && outputs == nullptr))
        return kInvalidArgument;
    const Reconfiguring closed(*this);
    return audio->setBusArrangements(inputs, numIns, outputs, numOuts);
}

tresult PLUGIN_API OvVst3Component::getBusArrangement(Vst::BusDirection dir, int32 index, Vst::SpeakerArrangement& arr)
{
    return audio->getBusArrangement(dir, index, arr);
}

tresult PLUGIN_API OvVst3Component::canProcessSampleSize(int32 symbolicSampleSize)
{
    return audio->canProcessSampleSize(symbolicSampleSize);
}

uint32 PLUGIN_API OvVst3Component::getLatencySamples()
{
    return audio->getLatencySamples();
}

tresult PLUGIN_API OvVst3Component::setupProcessing(Vst::ProcessSetup& setup)
{
    if (setup.maxSamplesPerBlock < 1)
    {
        if (gOvLogLevel >= 2)
            OvLogError(kTag, "setupProcessing: refused a maximum block of %d samples", setup.maxSamplesPerBlock);
        return kInvalidArgument;
    }
    // A copy, so the host's own structure keeps the length it asked for. A request for 2000000
    // samples is prepared as 1048576, which is also the longest block IsPlausible lets through.
    Vst::ProcessSetup prepared = setup;
    if (prepared.maxSamplesPerBlock > ovvst3::kMaxSamplesPerCall)
        prepared.maxSamplesPerBlock = ovvst3::kMaxSamplesPerCall;
    const Reconfiguring closed(*this);
    const tresult r = audio->setupProcessing(prepared);
    if (r == kResultOk)
    {
        // Stored only once JUCE's component has accepted the setup, and while the gate is still
        // closed: a process() that gets in later finds a length matching what was prepared. The
        // value is at least 1, which the loop in ProcessInside needs to move forward.
        longestPiece = prepared.maxSamplesPerBlock;
        sampleSize = prepared.symbolicSampleSize;
    }
    return r;
}

tresult PLUGIN_API OvVst3Component::setProcessing(TBool state)
{
    const Reconfiguring closed(*this);
    return audio->setProcessing(state);
}

uint32 PLUGIN_API OvVst3Component::getTailSamples()
{
    return audio->getTailSamples();
}

// A block of 0 samples passes, and so does a null bus array with a count of 0. Channel pointers
// are not looked at here; PieceBuses and Silence handle null ones themselves.
bool OvVst3Component::IsPlausible(const Vst::ProcessData& data)
{
    using namespace ovvst3;
    if (data.numSamples < 0 || data.numSamples > kMaxSamplesPerCall)
        return false;
    const auto busesPlausible = [](const Vst::AudioBusBuffers* buses, int32 count) {
        if (count < 0 || count > kMaxBuses || (count > 0 && buses == nullptr))
            return false;
        for (int32 b = 0; b < count; ++b)
            if (buses[b].numChannels < 0 || buses[b].numChannels > kMaxChannelsPerBus)
                return false;
        return true;
    };
    return busesPlausible(data.inputs, data.numInputs) && busesPlausible(data.outputs, data.numOutputs);
}

// Fills the caller's arrays with shifted pointers and copies no audio, so the pieces read and
// write the host's buffers directly. The arrays have room for kMaxBuses and kMaxChannelsPerBus,
// which IsPlausible has already enforced.
Vst::AudioBusBuffers* OvVst3Component::PieceBuses(Vst::AudioBusBuffers* host, int32 count, Vst::AudioBusBuffers* buses,
                                                  void* (*channels)[ovvst3::kMaxChannelsPerBus], int32 start) const
{
    if (host == nullptr)
        return nullptr;
    const size_t bytesPerSample = sampleSize.load() == Vst::kSample64 ? sizeof(Vst::Sample64) : sizeof(Vst::Sample32);
    for (int32 b = 0; b < count; ++b)
    {
        buses[b].numChannels = host[b].numChannels;
        buses[b].silenceFlags = host[b].silenceFlags;
        // The 32- and 64-bit channel arrays share one pointer.
        void** from = reinterpret_cast<void**>(host[b].channelBuffers32);
        if (from == nullptr)
        {
            buses[b].channelBuffers32 = nullptr;
            continue;
        }
        // The offset is in bytes, hence the char pointer: start 1024 moves a 32-bit channel by
        // 4096 bytes and a 64-bit one by 8192. A null channel stays null instead of becoming a
        // small bogus address.
        for (int32 c = 0; c < host[b].numChannels; ++c)
            channels[b][c] = from[c] != nullptr ? static_cast<char*>(from[c]) + static_cast<size_t>(start) * bytesPerSample
                                                : nullptr;
        buses[b].channelBuffers32 = reinterpret_cast<Vst::Sample32**>(channels[b]);
    }
    return buses;
}

// Takes the block by value, so its parameter changes can be cleared below without the caller's
// structure changing.
tresult OvVst3Component::ProcessPiece(Vst::ProcessData piece)
{
    // Changes of the Enable/Bypass pair made while JUCE applies the host's
    // parameter changes are passed on right after: between the two calls,
    // where JUCE forwards notifications, and before the audio call writes
    // the block's output parameter changes.
    OvAudioThreadScope scope;
    if (piece.inputParameterChanges != nullptr && piece.inputParameterChanges->getParameterCount() > 0)
    {
        // A call with no samples, buses or events carries just the changes. The output parameter
        // changes stay attached, so this call can report to the host too.
        Vst::ProcessData changes = piece;
        changes.numSamples = 0;
        changes.numInputs = 0;
        changes.numOutputs = 0;
        changes.inputs = nullptr;
        changes.outputs = nullptr;
        changes.inputEvents = nullptr;
        changes.outputEvents = nullptr;
        const tresult r = audio->process(changes);
        if (r != kResultOk)
            return r;
        // Already applied; left in place, the audio call would apply them a second time.
        piece.inputParameterChanges = nullptr;
    }
    scope.NotifyHost();
    return audio->process(piece);
}

// ---------------------------------------------------------------------------
// process() against the calls that rebuild what it uses

OvVst3Component::Reconfiguring::Reconfiguring(OvVst3Component& c) : owner(c), serial(c.reconfigureLock)
{
    // An inner call finds the gate already closed and emptied by the outer one.
    if (owner.reconfigureDepth++ > 0)
        return;
    // Closed before waiting, so that no new block can get in and the count can run down to 0.
    owner.processGate.fetch_or(kGateClosed, std::memory_order_acq_rel);
    // A process() that came in before the gate closed runs its block to the end.
    while ((owner.processGate.load(std::memory_order_acquire) & ~kGateClosed) != 0)
        std::this_thread::yield();
}

OvVst3Component::Reconfiguring::~Reconfiguring()
{
    // Only the outermost scope reopens the gate. This body runs before the members are destroyed,
    // so the lock is still held here.
    if (--owner.reconfigureDepth == 0)
        owner.processGate.fetch_and(~kGateClosed, std::memory_order_release);
}

bool OvVst3Component::EnterProcess()
{
    // Counts itself in and looks at the gate in one atomic step, so a closing thread either sees
    // this call or is seen by it. With the gate closed the value goes from 1 to 3, the old value
    // shows the low bit, and LeaveProcess takes it back to 1.
    if ((processGate.fetch_add(kGateInside, std::memory_order_acquire) & kGateClosed) == 0)
        return true;
    LeaveProcess();
    return false;
}

void OvVst3Component::LeaveProcess()
{
    // The release pairs with the acquire load in Reconfiguring: what the block wrote is visible to
    // the thread that then rebuilds.
    processGate.fetch_sub(kGateInside, std::memory_order_release);
}

// Runs without having entered the gate, so it uses only the host's block and none of the members
// being rebuilt.
void OvVst3Component::Silence(Vst::ProcessData& data)
{
    const size_t bytes = static_cast<size_t>(data.numSamples) *
                         (data.symbolicSampleSize == Vst::kSample64 ? sizeof(Vst::Sample64) : sizeof(Vst::Sample32));
    for (int32 b = 0; b < data.numOutputs; ++b)
    {
        Vst::AudioBusBuffers& bus = data.outputs[b];
        void** channels = reinterpret_cast<void**>(bus.channelBuffers32);
        if (channels != nullptr)
            for (int32 c = 0; c < bus.numChannels; ++c)
                if (channels[c] != nullptr)
                    std::memset(channels[c], 0, bytes);
        // One bit per channel: 2 channels give 3. Shifting a 64-bit value by 64 is undefined, so a
        // full bus is handled separately.
        bus.silenceFlags = bus.numChannels >= 64 ? ~uint64(0) : (uint64(1) << bus.numChannels) - 1;
    }
}

tresult PLUGIN_API OvVst3Component::process(Vst::ProcessData& data)
{
    if (!IsPlausible(data))
    {
        // The level is tested first, so the single log line is not used up while logging is turned
        // down.
        if (gOvLogLevel >= 2 && !loggedRefusedBlock.exchange(true))
            OvLogError(kTag, "process: refused a block of %d samples, %d input and %d output buses", data.numSamples,
                       data.numInputs, data.numOutputs);
        return kInvalidArgument;
    }
    if (!EnterProcess())
    {
        // The host is reconfiguring the plug-in on another thread: a block
        // of silence, nothing else touched.
        Silence(data);
        return kResultOk;
    }
    // The block's work is in a function of its own so that each of its early returns still comes
    // back to LeaveProcess. A missed leave would make the next reconfiguring call wait forever.
    const tresult r = ProcessInside(data);
    LeaveProcess();
    return r;
}

tresult OvVst3Component::ProcessInside(Vst::ProcessData& data)
{
    const int32 longest = longestPiece.load();
    if (data.numSamples <= longest)
        return ProcessPiece(data);

    if (gOvLogLevel >= 3 && !loggedSplitBlock.exchange(true))
        OvLogInfo(kTag, "process: a block of %d samples, prepared for %d: processed in pieces", data.numSamples,
                  longest);
    uint64 outputSilence[ovvst3::kMaxBuses];
    for (auto& s : outputSilence)
        s = ~uint64(0);
    // A block of 2500 samples prepared for 1024 becomes 0 to 1024, 1024 to 2048 and 2048 to 2500,
    // the last piece being 452 long. A piece that fails ends the block with its result.
    for (int32 start = 0; start < data.numSamples; start += longest)
    {
        ovvst3::PieceRange range;
        range.start = start;
        range.end = data.numSamples - start > longest ? start + longest : data.numSamples;
        range.total = data.numSamples;

        Vst::ProcessData piece = data;
        piece.numSamples = range.end - range.start;
        piece.inputs = PieceBuses(data.inputs, data.numInputs, inputBuses, inputChannels, start);
        piece.outputs = PieceBuses(data.outputs, data.numOutputs, outputBuses, outputChannels, start);
        if (data.inputParameterChanges != nullptr)
        {
            inputChanges.Set(data.inputParameterChanges, range);
            piece.inputParameterChanges = &inputChanges;
        }
        // The first piece starts at offset 0 and can write into the host's list directly; later
        // ones go through the wrapper set up with their start.
        if (data.outputParameterChanges != nullptr && start > 0)
        {
            outputChanges.Set(data.outputParameterChanges, start);
            piece.outputParameterChanges = &outputChanges;
        }
        if (data.inputEvents != nullptr)
        {
            inputEvents.Set(data.inputEvents, range);
            piece.inputEvents = &inputEvents;
        }
        if (data.outputEvents != nullptr && start > 0)
        {
            outputEvents.Set(data.outputEvents, start);
            piece.outputEvents = &outputEvents;
        }
        if (data.processContext != nullptr)
        {
            // The transport as the host would report it at the piece's start.
            pieceContext = *data.processContext;
            // start counts from the beginning of the block and the context is copied afresh for
            // each piece, so the shifts do not add up.
            pieceContext.projectTimeSamples += start;
            if ((pieceContext.state & Vst::ProcessContext::kContTimeValid) != 0)
                pieceContext.continousTimeSamples += start;
            // Guards the division; without a rate the musical and system times stay as the host
            // gave them.
            if (pieceContext.sampleRate > 0.0)
            {
                const double seconds = start / pieceContext.sampleRate;
                // Musical time is in quarter notes: 24000 samples at 48000 Hz are 0.5 s, which at
                // 120 beats per minute is 1 quarter note. Both the position and the tempo must be
                // valid for this.
                if ((pieceContext.state & Vst::ProcessContext::kProjectTimeMusicValid) != 0 &&
                    (pieceContext.state & Vst::ProcessContext::kTempoValid) != 0)
                    pieceContext.projectTimeMusic += seconds * pieceContext.tempo / 60.0;
                if ((pieceContext.state & Vst::ProcessContext::kSystemTimeValid) != 0)
                    pieceContext.systemTime += static_cast<int64>(seconds * 1e9);
            }
            piece.processContext = &pieceContext;
        }

        const tresult r = ProcessPiece(piece);
        if (r != kResultOk)
            return r;
        // Starts from all ones and keeps the bits common to the pieces: flags 3, 3 and 1 give 1,
        // so only the first channel is reported silent.
        for (int32 b = 0; b < data.numOutputs; ++b)
            outputSilence[b] &= outputBuses[b].silenceFlags;
    }
    // A channel is silent only when it was silent in every piece.
    for (int32 b = 0; b < data.numOutputs; ++b)
        data.outputs[b].silenceFlags = outputSilence[b];
    return kResultOk;
}

// ---------------------------------------------------------------------------
// IProcessContextRequirements

uint32 PLUGIN_API OvVst3Component::getProcessContextRequirements()
{
    // queryInterface offers this interface only when the pointer is set, so a host that obtained
    // it there never meets a null one.
    return contextRequirements->getProcessContextRequirements();
}
