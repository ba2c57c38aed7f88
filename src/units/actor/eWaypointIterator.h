// A unit's walk along a waypoint route: the route's first waypoint, the one
// come from, the one headed to ("to", whose waypoint is current) and the
// one after it, a direction and a suspended flag. Forward, "from" lies
// behind and "next" ahead; backward the roles swap. The waypoints belong to
// the mission helpers, above this module: the iterator reaches them only
// through WaypointServices, which the helpers install, and keeps ids, so
// a missing waypoint makes current null and ends the walk. A brain embeds
// one and saves it as its "Walker" block. The forward look-ahead draws from
// the current generator: in play it runs inside the quant. Main thread.
#pragma once

#include "core/eTag.h"
#include "core/eVector.h"

#include <cstdint>

class eActor;
class eSDLKeyword;
class eSDLReader;
class eSDLWriter;

namespace Actor {
class eSquad;
}

namespace Helper {

class eWaypoint;

// What the mission helpers tell of their waypoints; each entry is none
// until they install it.
struct eWaypointServices
{
    eWaypoint* (*find)(const eTag& id) = nullptr;
    eTag (*selectNext)(const eWaypoint& waypoint, const eActor* actor, const eTag& previous) = nullptr;
    eTag (*getPrevious)(const eWaypoint& waypoint, const eTag& first) = nullptr;
    Vector3 (*position)(const eWaypoint& waypoint) = nullptr;
    bool (*hasTransitions)(const eWaypoint& waypoint) = nullptr;
    // World units, x and y.
    float (*radius)(const eWaypoint& waypoint) = nullptr;
    // Starts a thread of the waypoint's statements for the unit or the squad.
    void (*startActorScript)(eWaypoint& waypoint, eActor& actor) = nullptr;
    void (*startSquadScript)(eWaypoint& waypoint, Actor::eSquad& squad) = nullptr;
};
eWaypointServices& WaypointServices();

namespace Waypoint {
enum eDirection : int32_t { Forward = 0, Backward = 1 };
}

// "forward" 0, "backward" 1: by name ignoring case (-1 for none), and back
// (null for a value without a name).
int32_t DirectionFromName(const char* name);
const char* DirectionName(int32_t direction);

class eWaypointIterator
{
public:
    static constexpr int32_t KeywordFirst = 127;
    static constexpr int32_t KeywordActor = 134;

    void Reset();
    void Start(const eTag& first, eActor* actor);
    // current from "to"; then forward draws next, backward finds from.
    void Update();
    void Advance();
    // A change steps once in the new direction.
    void SetDirection(int32_t direction);
    void Suspend() { suspended = true; }
    void Resume() { suspended = false; }
    // current's position, then up to two points ahead: the count (1 to 3;
    // 0 without current).
    int GetPoints(Vector3 points[3]) const;
    // current from "to" alone, as a load needs it: no draw is taken, so a
    // reloaded game goes on as the saved one would have.
    void Resolve();

    void Save(eSDLWriter& writer) const;
    // Blocks while a '{' follows; the owner's '}' ends them.
    void Load(eSDLReader& reader);

    bool operator==(const eWaypointIterator& other) const = default;

    int32_t direction = Waypoint::Forward;
    eActor* actor = nullptr;
    eWaypoint* current = nullptr;
    bool suspended = false;
    eTag first;
    eTag from;
    eTag to;
    eTag next;
};

// The iterator's keyword list.
void RegisterWalkerKeywords();
const eSDLKeyword* WalkerKeywords();
void ReleaseWalkerKeywords();

} // namespace Helper
