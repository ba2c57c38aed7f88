/*
 * Moves a squad's place along a waypoint route by id: PointAt sets it, Next shifts it on, and the
 * queries resolve the current id through Lookup each time. PointAt and Next store an id that finds
 * no waypoint as empty, while Read keeps it. Read and Write carry the place through a save,
 * without the route's first id.
 */
#include "units/actor/eWaypointCursor.h"

#include "data/eSDLReader.h"
#include "data/eSDLWriter.h"
#include "units/actor/eWaypointIterator.h"

namespace Helper {

namespace {

eWaypoint* Lookup(const std::string& name)
{
    const eWaypointServices& services = WaypointServices();
    return !name.empty() && services.find ? services.find(eTag(name)) : nullptr;
}

} // namespace

void eWaypointCursor::Reset()
{
    *this = eWaypointCursor();
}

void eWaypointCursor::PointAt(const std::string& name)
{
    // An unknown name clears the current id instead of keeping the old one, and m_first stays
    // empty until a name resolves.
    m_current = Lookup(name) ? name : std::string();
    if (m_first.empty())
        m_first = m_current;
}

void eWaypointCursor::Next(const eActor* actor)
{
    eWaypoint* at = Lookup(m_current);
    const eWaypointServices& services = WaypointServices();
    // The choice needs the old m_previous, so it comes before the shift: at B, come from A, A is
    // handed over; then B becomes previous and C current.
    const std::string next =
        at && services.selectNext ? services.selectNext(*at, actor, eTag(m_previous)).Str() : std::string();
    m_previous = m_current;
    m_current = Lookup(next) ? next : std::string();
}

bool eWaypointCursor::HasCurrent() const
{
    return Lookup(m_current) != nullptr;
}

bool eWaypointCursor::HasNext() const
{
    const eWaypoint* at = Lookup(m_current);
    const eWaypointServices& services = WaypointServices();
    return at && services.hasTransitions && services.hasTransitions(*at);
}

Vector2 eWaypointCursor::Position() const
{
    const eWaypoint* at = Lookup(m_current);
    const eWaypointServices& services = WaypointServices();
    if (!at || !services.position)
        return Vector2(0.0f, 0.0f);
    const Vector3 p = services.position(*at);
    return Vector2(p.x, p.y);
}

float eWaypointCursor::Radius() const
{
    const eWaypoint* at = Lookup(m_current);
    const eWaypointServices& services = WaypointServices();
    return at && services.radius ? services.radius(*at) : 0.0f;
}

void eWaypointCursor::StartScript(Actor::eSquad& squad) const
{
    eWaypoint* at = Lookup(m_current);
    const eWaypointServices& services = WaypointServices();
    if (at && services.startSquadScript)
        services.startSquadScript(*at, squad);
}

void eWaypointCursor::Read(eSDLReader& reader)
{
    const std::string name = reader.ReadString();
    hold = reader.Peek(SDL::kNumber) ? uint8_t(reader.ReadInteger() != 0) : 0;
    // The waypoint come from, so a reloaded squad picks its next one as the
    // running game would (the way back stays excluded).
    m_previous = reader.Peek(SDL::kString) ? reader.ReadString() : std::string();
    // Kept by id: HasCurrent looks it up on every use.
    m_current = name;
    // The first id is not in the block, so a loaded route counts from its current waypoint.
    m_first = name;
}

void eWaypointCursor::Write(eSDLWriter& writer) const
{
    writer.WriteString(m_current);
    // A previous id brings the number with it even when hold is 0, giving id, number, id.
    if (hold || !m_previous.empty())
        writer.WriteInteger(hold ? 1 : 0);
    if (!m_previous.empty())
        writer.WriteString(m_previous);
}

} // namespace Helper
