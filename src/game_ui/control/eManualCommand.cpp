#include "game_ui/control/eManualCommand.h"

#include "game_ui/control/eCommandUnits.h"
#include "io/eIOStream.h"
#include "scene/eScenePlayers.h"
#include "units/actor/eActor.h"

namespace Interface {

namespace {

const eCommandHandler* g_manualHandlers = nullptr;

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
    angle = to;
    if (to != 0.0f)
        mask |= HasAngle;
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
