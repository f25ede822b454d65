#pragma once
// The host's per-block lists seen through one piece of a block that the
// component processes in pieces (a host that sent more samples than it
// prepared for).
//
// Input lists show only what falls inside the piece, with offsets counted
// from the piece's first sample; output lists take what is added with the
// piece's start added back, so the host reads offsets in its own block. A
// point or event before the block's start counts as at sample 0, one past
// its end as at its last sample: each lands in exactly one piece, as if the
// host had sent the pieces itself.
//
// None of them allocates: they are members of the component, set up for
// each piece on the audio thread. They are not reference-counted objects of
// their own; the component owns them and hands them only to the call that
// processes the piece.

#include "pluginterfaces/vst/ivstevents.h"
#include "pluginterfaces/vst/ivstparameterchanges.h"

namespace ovvst3
{
using Steinberg::int32;

// The sample range of one piece: [start, end) of a block of `total` samples.
struct PieceRange
{
    int32 start = 0, end = 0, total = 0;

    // Where an offset of the host's block lands (clamped into the block).
    int32 Place(int32 offset) const { return offset < 0 ? 0 : (offset >= total ? total - 1 : offset); }
    bool Holds(int32 offset) const
    {
        const int32 at = Place(offset);
        return at >= start && at < end;
    }
};

// The most parameter queues a piece shows of the host's list (the plug-in
// has 28 parameters; a queue beyond this many is not passed on).
constexpr int32 kMaxQueues = 256;

class InputQueuePiece final : public Steinberg::Vst::IParamValueQueue
{
public:
    void Set(Steinberg::Vst::IParamValueQueue* q, const PieceRange& r)
    {
        source = q;
        range = r;
    }

    Steinberg::Vst::ParamID PLUGIN_API getParameterId() override;
    int32 PLUGIN_API getPointCount() override;
    Steinberg::tresult PLUGIN_API getPoint(int32 index, int32& sampleOffset,
                                           Steinberg::Vst::ParamValue& value) override;
    Steinberg::tresult PLUGIN_API addPoint(int32, Steinberg::Vst::ParamValue, int32&) override;

    Steinberg::tresult PLUGIN_API queryInterface(const Steinberg::TUID queried, void** obj) override;
    Steinberg::uint32 PLUGIN_API addRef() override { return 1; }
    Steinberg::uint32 PLUGIN_API release() override { return 1; }

private:
    Steinberg::Vst::IParamValueQueue* source = nullptr;
    PieceRange range;
};

class InputChangesPiece final : public Steinberg::Vst::IParameterChanges
{
public:
    void Set(Steinberg::Vst::IParameterChanges* changes, const PieceRange& r)
    {
        source = changes;
        range = r;
    }

    int32 PLUGIN_API getParameterCount() override;
    Steinberg::Vst::IParamValueQueue* PLUGIN_API getParameterData(int32 index) override;
    Steinberg::Vst::IParamValueQueue* PLUGIN_API addParameterData(const Steinberg::Vst::ParamID&, int32&) override;

    Steinberg::tresult PLUGIN_API queryInterface(const Steinberg::TUID queried, void** obj) override;
    Steinberg::uint32 PLUGIN_API addRef() override { return 1; }
    Steinberg::uint32 PLUGIN_API release() override { return 1; }

private:
    Steinberg::Vst::IParameterChanges* source = nullptr;
    PieceRange range;
    InputQueuePiece queues[kMaxQueues];
};

class OutputQueueShift final : public Steinberg::Vst::IParamValueQueue
{
public:
    Steinberg::Vst::IParamValueQueue* target = nullptr;
    int32 shift = 0;

    Steinberg::Vst::ParamID PLUGIN_API getParameterId() override { return target->getParameterId(); }
    int32 PLUGIN_API getPointCount() override { return target->getPointCount(); }
    Steinberg::tresult PLUGIN_API getPoint(int32 index, int32& sampleOffset,
                                           Steinberg::Vst::ParamValue& value) override;
    Steinberg::tresult PLUGIN_API addPoint(int32 sampleOffset, Steinberg::Vst::ParamValue value,
                                           int32& index) override;

    Steinberg::tresult PLUGIN_API queryInterface(const Steinberg::TUID queried, void** obj) override;
    Steinberg::uint32 PLUGIN_API addRef() override { return 1; }
    Steinberg::uint32 PLUGIN_API release() override { return 1; }
};

class OutputChangesShift final : public Steinberg::Vst::IParameterChanges
{
public:
    void Set(Steinberg::Vst::IParameterChanges* changes, int32 by)
    {
        target = changes;
        shift = by;
        used = 0;
    }

    int32 PLUGIN_API getParameterCount() override { return target->getParameterCount(); }
    Steinberg::Vst::IParamValueQueue* PLUGIN_API getParameterData(int32 index) override;
    Steinberg::Vst::IParamValueQueue* PLUGIN_API addParameterData(const Steinberg::Vst::ParamID& id,
                                                                  int32& index) override;

    Steinberg::tresult PLUGIN_API queryInterface(const Steinberg::TUID queried, void** obj) override;
    Steinberg::uint32 PLUGIN_API addRef() override { return 1; }
    Steinberg::uint32 PLUGIN_API release() override { return 1; }

private:
    Steinberg::Vst::IParamValueQueue* Shifted(Steinberg::Vst::IParamValueQueue* q);

    Steinberg::Vst::IParameterChanges* target = nullptr;
    int32 shift = 0;
    int32 used = 0;
    OutputQueueShift queues[kMaxQueues];
};

class InputEventsPiece final : public Steinberg::Vst::IEventList
{
public:
    void Set(Steinberg::Vst::IEventList* events, const PieceRange& r)
    {
        source = events;
        range = r;
    }

    int32 PLUGIN_API getEventCount() override;
    Steinberg::tresult PLUGIN_API getEvent(int32 index, Steinberg::Vst::Event& e) override;
    Steinberg::tresult PLUGIN_API addEvent(Steinberg::Vst::Event&) override;

    Steinberg::tresult PLUGIN_API queryInterface(const Steinberg::TUID queried, void** obj) override;
    Steinberg::uint32 PLUGIN_API addRef() override { return 1; }
    Steinberg::uint32 PLUGIN_API release() override { return 1; }

private:
    Steinberg::Vst::IEventList* source = nullptr;
    PieceRange range;
};

class OutputEventsShift final : public Steinberg::Vst::IEventList
{
public:
    void Set(Steinberg::Vst::IEventList* events, int32 by)
    {
        target = events;
        shift = by;
    }

    int32 PLUGIN_API getEventCount() override { return target->getEventCount(); }
    Steinberg::tresult PLUGIN_API getEvent(int32 index, Steinberg::Vst::Event& e) override;
    Steinberg::tresult PLUGIN_API addEvent(Steinberg::Vst::Event& e) override;

    Steinberg::tresult PLUGIN_API queryInterface(const Steinberg::TUID queried, void** obj) override;
    Steinberg::uint32 PLUGIN_API addRef() override { return 1; }
    Steinberg::uint32 PLUGIN_API release() override { return 1; }

private:
    Steinberg::Vst::IEventList* target = nullptr;
    int32 shift = 0;
};
} // namespace ovvst3
