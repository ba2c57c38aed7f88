// A squad's place on a waypoint route of the mission: the current waypoint
// and a hold byte (set while the route waits). The waypoints belong to the
// mission helpers, which install WaypointServices; the cursor keeps only the
// waypoint's name and looks it up on every use, so a reload of the helpers
// leaves nothing dangling. Without the services no waypoint exists and
// every route stays idle. Main thread.
#pragma once

#include "core/eVector.h"

#include <cstdint>
#include <string>

class eSDLReader;
class eSDLWriter;

namespace Actor {
class eSquad;
}

namespace Helper {

// What the mission helpers tell of their waypoints, by name.
struct eWaypointServices
{
    bool (*exists)(const std::string& name) = nullptr;
    Vector2 (*position)(const std::string& name) = nullptr;
    // Metres.
    float (*radius)(const std::string& name) = nullptr;
    bool (*hasNext)(const std::string& name) = nullptr;
    // The next waypoint's name, drawn among the links; empty for none.
    std::string (*next)(const std::string& name) = nullptr;
    // Starts the waypoint's script with the squad as its context.
    void (*startScript)(const std::string& name, Actor::eSquad& squad) = nullptr;
};
eWaypointServices& WaypointServices();

class eWaypointCursor
{
public:
    void Reset()
    {
        m_name.clear();
        hold = 0;
    }
    // The named waypoint becomes current; an empty or unknown name: none.
    void PointAt(const std::string& name);
    // The current waypoint's next one (none when it has no link).
    void Next();
    bool HasCurrent() const;
    const std::string& CurrentName() const { return m_name; }
    Vector2 Position() const;
    // World units.
    float Radius() const;
    bool HasNext() const;
    void StartScript(Actor::eSquad& squad) const;
    // The block's contents: the waypoint's name, then an optional hold number.
    void Read(eSDLReader& reader);
    void Write(eSDLWriter& writer) const;

    uint8_t hold = 0;

private:
    std::string m_name;
};

} // namespace Helper
