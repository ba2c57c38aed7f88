#include "units/actor/eWaypointCursor.h"

#include "data/eSDLReader.h"
#include "data/eSDLWriter.h"

namespace Helper {

eWaypointServices& WaypointServices()
{
    static eWaypointServices services;
    return services;
}

void eWaypointCursor::PointAt(const std::string& name)
{
    const eWaypointServices& services = WaypointServices();
    if (name.empty() || !services.exists || !services.exists(name))
        m_name.clear();
    else
        m_name = name;
}

void eWaypointCursor::Next()
{
    const eWaypointServices& services = WaypointServices();
    PointAt(HasCurrent() && services.next ? services.next(m_name) : std::string());
}

bool eWaypointCursor::HasCurrent() const
{
    const eWaypointServices& services = WaypointServices();
    return !m_name.empty() && services.exists && services.exists(m_name);
}

Vector2 eWaypointCursor::Position() const
{
    const eWaypointServices& services = WaypointServices();
    return HasCurrent() && services.position ? services.position(m_name) : Vector2(0.0f, 0.0f);
}

float eWaypointCursor::Radius() const
{
    const eWaypointServices& services = WaypointServices();
    return HasCurrent() && services.radius ? services.radius(m_name) * 20.0f : 0.0f;
}

bool eWaypointCursor::HasNext() const
{
    const eWaypointServices& services = WaypointServices();
    return HasCurrent() && services.hasNext && services.hasNext(m_name);
}

void eWaypointCursor::StartScript(Actor::eSquad& squad) const
{
    const eWaypointServices& services = WaypointServices();
    if (HasCurrent() && services.startScript)
        services.startScript(m_name, squad);
}

void eWaypointCursor::Read(eSDLReader& reader)
{
    const std::string name = reader.ReadString();
    hold = reader.Peek(SDL::kNumber) ? uint8_t(reader.ReadInteger() != 0) : 0;
    PointAt(name);
}

void eWaypointCursor::Write(eSDLWriter& writer) const
{
    writer.WriteString(m_name);
    if (hold)
        writer.WriteInteger(1);
}

} // namespace Helper
