/*
 * Hands the IUnitInfo and IConnectionPoint calls to JUCE's object with arguments and results
 * unchanged. The two classes keep no state beyond the pointer they forward to, which the deriving
 * layer must set before a call arrives.
 */
#include "formats/vst3/OvVst3Forward.h"

using namespace Steinberg;

// ---------------------------------------------------------------------------
// IUnitInfo

int32 PLUGIN_API OvVst3UnitInfoForward::getUnitCount()
{
    // No method here tests units, so a layer may expose this interface only while the pointer is
    // set.
    return units->getUnitCount();
}

tresult PLUGIN_API OvVst3UnitInfoForward::getUnitInfo(int32 unitIndex, Vst::UnitInfo& info)
{
    // The struct is the caller's own and is handed on by reference; this layer does not clear it
    // when the call fails.
    return units->getUnitInfo(unitIndex, info);
}

int32 PLUGIN_API OvVst3UnitInfoForward::getProgramListCount()
{
    return units->getProgramListCount();
}

tresult PLUGIN_API OvVst3UnitInfoForward::getProgramListInfo(int32 listIndex, Vst::ProgramListInfo& info)
{
    return units->getProgramListInfo(listIndex, info);
}

tresult PLUGIN_API OvVst3UnitInfoForward::getProgramName(Vst::ProgramListID listId, int32 programIndex,
                                                         Vst::String128 name)
{
    // String128 is an array type, so as a parameter it is a pointer: JUCE's object gets the
    // caller's buffer itself, with no copy in between.
    return units->getProgramName(listId, programIndex, name);
}

tresult PLUGIN_API OvVst3UnitInfoForward::getProgramInfo(Vst::ProgramListID listId, int32 programIndex,
                                                         Vst::CString attributeId, Vst::String128 attributeValue)
{
    return units->getProgramInfo(listId, programIndex, attributeId, attributeValue);
}

tresult PLUGIN_API OvVst3UnitInfoForward::hasProgramPitchNames(Vst::ProgramListID listId, int32 programIndex)
{
    return units->hasProgramPitchNames(listId, programIndex);
}

tresult PLUGIN_API OvVst3UnitInfoForward::getProgramPitchName(Vst::ProgramListID listId, int32 programIndex,
                                                              int16 midiPitch, Vst::String128 name)
{
    return units->getProgramPitchName(listId, programIndex, midiPitch, name);
}

Vst::UnitID PLUGIN_API OvVst3UnitInfoForward::getSelectedUnit()
{
    return units->getSelectedUnit();
}

tresult PLUGIN_API OvVst3UnitInfoForward::selectUnit(Vst::UnitID unitId)
{
    return units->selectUnit(unitId);
}

tresult PLUGIN_API OvVst3UnitInfoForward::getUnitByBus(Vst::MediaType type, Vst::BusDirection dir, int32 busIndex,
                                                       int32 channel, Vst::UnitID& unitId)
{
    // unitId is an output, meaningful only if the returned code reports success.
    return units->getUnitByBus(type, dir, busIndex, channel, unitId);
}

tresult PLUGIN_API OvVst3UnitInfoForward::setUnitProgramData(int32 listOrUnitId, int32 programIndex, IBStream* data)
{
    return units->setUnitProgramData(listOrUnitId, programIndex, data);
}

// ---------------------------------------------------------------------------
// IConnectionPoint

tresult PLUGIN_API OvVst3ConnectionForward::connect(Vst::IConnectionPoint* other)
{
    // JUCE's object receives the peer exactly as the host gave it. For the edit controller this
    // step comes before its parameters are listed, so FindPair can find nothing earlier.
    return connection->connect(other);
}

tresult PLUGIN_API OvVst3ConnectionForward::disconnect(Vst::IConnectionPoint* other)
{
    // Has to receive the same pointer as connect did; no record of the peer is kept here to check
    // against.
    return connection->disconnect(other);
}

tresult PLUGIN_API OvVst3ConnectionForward::notify(Vst::IMessage* message)
{
    // The message is neither read nor held here, so its lifetime stays a matter between the sender
    // and JUCE's object.
    return connection->notify(message);
}
