/*
 * Filters and re-bases the host's parameter and event lists so that one piece of a block reads
 * like a whole block. On the input side each query walks the host's list afresh through
 * PieceRange, so counts and indexed reads must apply the same test. On the output side calls go
 * straight to the host's object with the shift added on writes and taken off on reads. Each view
 * has to be bound with Set, or by its parent list for a queue, before the piece is processed, and
 * input views accept no additions.
 */
#include "formats/vst3/OvVst3Pieces.h"

#include "formats/vst3/OvVst3Interfaces.h"

namespace ovvst3
{
using namespace Steinberg;

// ---------------------------------------------------------------------------
// Input parameter changes

Vst::ParamID PLUGIN_API InputQueuePiece::getParameterId()
{
    return source != nullptr ? source->getParameterId() : Vst::kNoParamId;
}

// Counts by the same test as getPoint, so every index below the result finds a point there.
// Changing one without the other would break a reader that loops over the count.
int32 PLUGIN_API InputQueuePiece::getPointCount()
{
    if (source == nullptr)
        return 0;
    int32 count = 0;
    const int32 n = source->getPointCount();
    for (int32 i = 0; i < n; ++i)
    {
        int32 offset = 0;
        Vst::ParamValue value = 0.0;
        if (source->getPoint(i, offset, value) == kResultTrue && range.Holds(offset))
            ++count;
    }
    return count;
}

tresult PLUGIN_API InputQueuePiece::getPoint(int32 index, int32& sampleOffset, Vst::ParamValue& value)
{
    if (source == nullptr || index < 0)
        return kResultFalse;
    // Points come in the host's order; the index-th of those inside the piece.
    const int32 n = source->getPointCount();
    for (int32 i = 0, k = 0; i < n; ++i)
    {
        int32 offset = 0;
        Vst::ParamValue v = 0.0;
        if (source->getPoint(i, offset, v) != kResultTrue || !range.Holds(offset))
            continue;
        // k counts only the points inside the piece, so it advances here and not for skipped ones.
        if (k++ == index)
        {
            // Clamp first, then re-base: in a block of 150 samples with the piece [128, 150), a
            // host offset of 200 is placed at 149 and reported as 21.
            sampleOffset = range.Place(offset) - range.start;
            value = v;
            return kResultTrue;
        }
    }
    return kResultFalse;
}

tresult PLUGIN_API InputQueuePiece::addPoint(int32, Vst::ParamValue, int32&)
{
    return kResultFalse;
}

tresult PLUGIN_API InputQueuePiece::queryInterface(const TUID queried, void** obj)
{
    return QueryOnly<Vst::IParamValueQueue>(this, queried, obj);
}

int32 PLUGIN_API InputChangesPiece::getParameterCount()
{
    // Every queue of the host's list; those with no point inside the piece
    // show none, which reads as no change.
    const int32 n = source != nullptr ? source->getParameterCount() : 0;
    // The cap keeps every index that getParameterData accepts within the queues array.
    return n < 0 ? 0 : (n > kMaxQueues ? kMaxQueues : n);
}

Vst::IParamValueQueue* PLUGIN_API InputChangesPiece::getParameterData(int32 index)
{
    // This test also covers a null source, whose count is 0, so source can be used below.
    if (index < 0 || index >= getParameterCount())
        return nullptr;
    Vst::IParamValueQueue* q = source->getParameterData(index);
    if (q == nullptr)
        return nullptr;
    // Bound again on every call, because the wrapper may still hold the queue and range of an
    // earlier piece. The returned pointer belongs to this object, and its contents change with the
    // next call for the same index.
    queues[index].Set(q, range);
    return &queues[index];
}

Vst::IParamValueQueue* PLUGIN_API InputChangesPiece::addParameterData(const Vst::ParamID&, int32& index)
{
    index = -1;
    return nullptr;
}

tresult PLUGIN_API InputChangesPiece::queryInterface(const TUID queried, void** obj)
{
    return QueryOnly<Vst::IParameterChanges>(this, queried, obj);
}

// ---------------------------------------------------------------------------
// Output parameter changes

tresult PLUGIN_API OutputQueueShift::getPoint(int32 index, int32& sampleOffset, Vst::ParamValue& value)
{
    const tresult r = target->getPoint(index, sampleOffset, value);
    // Only a successful read has an offset to convert; on failure the caller's variable is left as
    // the host's queue left it.
    if (r == kResultTrue)
        sampleOffset -= shift;
    return r;
}

tresult PLUGIN_API OutputQueueShift::addPoint(int32 sampleOffset, Vst::ParamValue value, int32& index)
{
    // With a shift of 64, a point added at 10 reaches the host at 74, and getPoint turns it back
    // into 10.
    return target->addPoint(sampleOffset + shift, value, index);
}

tresult PLUGIN_API OutputQueueShift::queryInterface(const TUID queried, void** obj)
{
    return QueryOnly<Vst::IParamValueQueue>(this, queried, obj);
}

// Finds or creates the wrapper for a host queue. The search by address gives one queue the same
// wrapper however often it is fetched or added, so repeated calls use up no further slots. Set
// empties the table by zeroing used.
Vst::IParamValueQueue* OutputChangesShift::Shifted(Vst::IParamValueQueue* q)
{
    if (q == nullptr)
        return nullptr;
    for (int32 i = 0; i < used; ++i)
        if (queues[i].target == q)
            return &queues[i];
    // Out of room (more queues than the plug-in has parameters): the point
    // still reaches the host, at the piece's own offset.
    if (used == kMaxQueues)
        return q;
    queues[used].target = q;
    queues[used].shift = shift;
    return &queues[used++];
}

Vst::IParamValueQueue* PLUGIN_API OutputChangesShift::getParameterData(int32 index)
{
    return Shifted(target->getParameterData(index));
}

Vst::IParamValueQueue* PLUGIN_API OutputChangesShift::addParameterData(const Vst::ParamID& id, int32& index)
{
    return Shifted(target->addParameterData(id, index));
}

tresult PLUGIN_API OutputChangesShift::queryInterface(const TUID queried, void** obj)
{
    return QueryOnly<Vst::IParameterChanges>(this, queried, obj);
}

// ---------------------------------------------------------------------------
// Events

int32 PLUGIN_API InputEventsPiece::getEventCount()
{
    if (source == nullptr)
        return 0;
    int32 count = 0;
    const int32 n = source->getEventCount();
    for (int32 i = 0; i < n; ++i)
    {
        Vst::Event e {};
        if (source->getEvent(i, e) == kResultTrue && range.Holds(e.sampleOffset))
            ++count;
    }
    return count;
}

tresult PLUGIN_API InputEventsPiece::getEvent(int32 index, Vst::Event& out)
{
    if (source == nullptr || index < 0)
        return kResultFalse;
    const int32 n = source->getEventCount();
    for (int32 i = 0, k = 0; i < n; ++i)
    {
        Vst::Event e {};
        if (source->getEvent(i, e) != kResultTrue || !range.Holds(e.sampleOffset))
            continue;
        // As with the parameter points, k numbers only the events inside the piece, in the host's
        // order.
        if (k++ == index)
        {
            out = e;
            out.sampleOffset = range.Place(e.sampleOffset) - range.start;
            return kResultTrue;
        }
    }
    return kResultFalse;
}

tresult PLUGIN_API InputEventsPiece::addEvent(Vst::Event&)
{
    return kResultFalse;
}

tresult PLUGIN_API InputEventsPiece::queryInterface(const TUID queried, void** obj)
{
    return QueryOnly<Vst::IEventList>(this, queried, obj);
}

tresult PLUGIN_API OutputEventsShift::getEvent(int32 index, Vst::Event& e)
{
    const tresult r = target->getEvent(index, e);
    if (r == kResultTrue)
        e.sampleOffset -= shift;
    return r;
}

tresult PLUGIN_API OutputEventsShift::addEvent(Vst::Event& e)
{
    // Shifts a copy, so the caller's event keeps its offset within the piece and can be used
    // again.
    Vst::Event shifted = e;
    shifted.sampleOffset += shift;
    return target->addEvent(shifted);
}

tresult PLUGIN_API OutputEventsShift::queryInterface(const TUID queried, void** obj)
{
    return QueryOnly<Vst::IEventList>(this, queried, obj);
}
} // namespace ovvst3
