// A squad's place on a waypoint route: the route's first waypoint, the one
// come from, the current one and a hold byte (the route waits: the
// "waypoint" command's suspend sets it, its resume clears it). The
// waypoints belong to the mission helpers, reached through
// WaypointServices (eWaypointIterator.h); the cursor keeps only ids and
// looks them up on every use, so a reload of the helpers leaves nothing
// dangling. Without the services no waypoint exists and the route stays
// idle. The squad block holds the current id and the hold byte. Main thread.
#pragma once

#include "core/eTag.h"
#include "core/eVector.h"

#include <cstdint>
#include <string>

class eActor;
class eSDLReader;
class eSDLWriter;

namespace Actor {
class eSquad;
}

namespace Helper {

class eWaypointCursor
{
public:
    // The empty route.
    void Reset();
    // The named waypoint becomes current (the route's first when none is
    // set); an empty or unknown id: none.
    void PointAt(const std::string& name);
    // The next waypoint along the transitions, chosen for the actor (may
    // be null) with the way back excluded; none at a dead end.
    void Next(const eActor* actor = nullptr);
    bool HasCurrent() const;
    // Whether the current waypoint has transitions at all.
    bool HasNext() const;
    const std::string& CurrentName() const { return m_current; }
    const std::string& PreviousName() const { return m_previous; }
    Vector2 Position() const;
    // World units.
    float Radius() const;
    void StartScript(Actor::eSquad& squad) const;
    // The squad's block contents: the waypoint's id, then an optional hold number.
    void Read(eSDLReader& reader);
    void Write(eSDLWriter& writer) const;
    bool operator==(const eWaypointCursor& other) const = default;

    uint8_t hold = 0;

private:
    std::string m_first;
    std::string m_previous;
    std::string m_current;
};

} // namespace Helper
