// A place on a waypoint route of the mission, one class for squads and
// brains: the first waypoint, the one come from, the current one, the next,
// the direction (0 forward, 1 backward), a hold byte (the route waits) and a
// suspended flag. The waypoints belong to the mission helpers, which install
// WaypointServices; the iterator keeps only names and looks them up on every
// use, so a reload of the helpers leaves nothing dangling. Without the
// services no waypoint exists and every route stays idle. A brain saves it
// as its "Walker" block. Main thread.
#pragma once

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
    // The waypoint linked before it; empty for none.
    std::string (*previous)(const std::string& name) = nullptr;
    // Starts the waypoint's script with the squad, or the actor, as its context.
    void (*startScript)(const std::string& name, Actor::eSquad& squad) = nullptr;
    void (*startActorScript)(const std::string& name, eActor& actor) = nullptr;
};
eWaypointServices& WaypointServices();

class eWaypointIterator
{
public:
    enum eDirection : int32_t { Forward = 0, Backward = 1 };

    // The empty route.
    void Reset();
    // A new route at the waypoint for the actor (by name): first and
    // current are it, no previous or next, not suspended.
    void Start(const std::string& name, const std::string& actor);
    // The named waypoint becomes current; an empty or unknown name: none.
    void PointAt(const std::string& name);
    // Finds the current waypoint again after a load; none when it is gone.
    void Resolve() { PointAt(m_current); }
    // The current waypoint's next one in the direction (none when it has no link).
    void Next();
    // A change of direction steps once in the new one.
    void SetDirection(int32_t direction);
    int32_t Direction() const { return direction; }
    // The current waypoint's position, then up to two following ones in the
    // direction: how many were written (0 without a current waypoint).
    int ApproachPoints(Vector2 points[3]) const;
    bool HasCurrent() const;
    const std::string& CurrentName() const { return m_current; }
    const std::string& FirstName() const { return m_first; }
    const std::string& PreviousName() const { return m_previous; }
    const std::string& ActorName() const { return m_actor; }
    Vector2 Position() const;
    // World units.
    float Radius() const;
    bool HasNext() const;
    void StartScript(Actor::eSquad& squad) const;
    void StartScript(eActor& actor) const;
    // The squad's block contents: the waypoint's name, then an optional hold number.
    void Read(eSDLReader& reader);
    void Write(eSDLWriter& writer) const;
    // The brain's "Walker" block contents, keyword blocks each.
    void ReadWalker(eSDLReader& reader);
    void WriteWalker(eSDLWriter& writer) const;
    bool operator==(const eWaypointIterator& other) const = default;

    uint8_t hold = 0;
    bool suspended = false;
    int32_t direction = Forward;

private:
    std::string Following(const std::string& from, int32_t way) const;

    std::string m_first;
    std::string m_previous;
    std::string m_current;
    std::string m_next;
    std::string m_actor;
};

// The "Walker" block's keywords.
void RegisterWalkerKeywords();
void ReleaseWalkerKeywords();

} // namespace Helper
