/*
 * Serialises the commands of a directly controlled unit and keeps repeated target points out of
 * the command stream. Write puts out the base part, the unit id and then just the fields whose
 * mask bits the setters raised; Read expects the same order, so the two must change together. Send
 * compares against one last-sent record shared by all target updates, which ResetSent clears. The
 * handler table is held by pointer, not copied, so it must outlive its use here.
 */
#include "game_ui/control/eManualCommand.h"

#include "game_ui/control/eCommandUnits.h"
#include "io/eIOStream.h"
#include "scene/eScenePlayers.h"
#include "units/actor/eActor.h"

namespace Interface {

namespace {

const eCommandHandler* g_manualHandlers = nullptr;

struct eLastSent
{
    uint16_t unit = 0;
    Vector3 point{0.0f, 0.0f, 0.0f};
    uint32_t count = 0;
} g_lastSent;

} // namespace

eManual::eManual(uint8_t code, eActor* unit) : eCommand(code), unit(unit)
{
}

void eManual::Write(IO::eStream& stream) const
{
    eCommand::Write(stream);
    WriteActorId(stream, unit);
    if (mask & HasPoint)
        WritePoint(stream, point);
    if (mask & HasValue)
        stream.WriteFloat(value);
    if (mask & HasAngle)
        stream.WriteFloat(angle);
}

void eManual::Read(IO::eStream& stream)
{
    eCommand::Read(stream);
    ReadActorId(stream, unit);
    if (mask & HasPoint)
        point = ReadPoint(stream);
    if (mask & HasValue)
        value = stream.ReadFloat();
    if (mask & HasAngle)
        angle = stream.ReadFloat();
}

bool eManual::IsValid() const
{
    return unit && unit->GetPlayer() == Scene::GetCurrentPlayer();
}

void eManual::SetPoint(const Vector3& to)
{
    point = to;
    // A zero point raises no bit, and Read then leaves the reader's point as it was, (0, 0, 0) in
    // a new command.
    if (to.x != 0.0f || to.y != 0.0f || to.z != 0.0f)
        mask |= HasPoint;
}

void eManual::SetValue(float to)
{
    value = to;
    if (to != 0.0f)
        mask |= HasValue;
}

void eManual::SetAngle(float to)
{
    // A heading of 0 is a heading too.
    angle = to;
    mask |= HasAngle;
}

eManualUpdateTarget::eManualUpdateTarget(eActor* unit, const Vector3& at, bool forced)
    : eManual(kUpdateTarget, unit), force(forced)
{
    SetPoint(at);
}

void eManualUpdateTarget::Send()
{
    eActor* actor = unit.Get();
    if (!actor)
        return;
    const uint16_t id = actor->GetActorId();
    const bool same = id == g_lastSent.unit && point.x == g_lastSent.point.x && point.y == g_lastSent.point.y &&
                      point.z == g_lastSent.point.z;
    // The count is 0 until a first send, so the zeroed start state can't pass for an update
    // already sent.
    if (!force && same && g_lastSent.count > 0)
        return;
    g_lastSent.unit = id;
    g_lastSent.point = point;
    ++g_lastSent.count;
    WriteCommand(*this);
}

void eManualUpdateTarget::ResetSent()
{
    g_lastSent = eLastSent();
}

void SetManualHandlers(const eCommandHandler* table)
{
    g_manualHandlers = table;
}

const eCommandHandler* ManualHandlers()
{
    return g_manualHandlers;
}

} // namespace Interface
