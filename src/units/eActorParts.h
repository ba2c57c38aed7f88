// The parts an actor owns and steps: chassis, sensor, cover and brain, and
// the orders the brain runs, as the actor calls them (the weaponry lives in
// units/weapons).
//
// Each part here is the base of its kind, and inert: it holds the fields
// the actor reads and answers every call with nothing (no motion, no weapon
// place, no subject, no cover). The kinds that move, fire, see, hide and
// think derive from these bases in their own modules and register by type
// name; until they exist the registries hold what tests and the demo give
// them. Every actor starts on the shared inert instance of each part (never
// deleted), and a part is "present" by the test the actor uses: an owner for
// chassis, sensor and cover, a weapon place for the weaponry, a non-null
// brain. A present part belongs to its actor, which deletes it; a chassis a
// chassis manager holds belongs to the manager. Main thread, inside quants.
#pragma once

#include "core/eQuantTimer.h"
#include "core/eSoftLink.h"
#include "core/eTag.h"
#include "core/eTags.h"
#include "entity/extenders/eExtender.h"
#include "entity/physics/ePlacement.h"
#include "units/weapons/eTarget.h"
#include "units/sensing/eActorSensor.h"
#include "units/chassis/eChassis.h"
#include "units/chassis/eChassisManager.h"
#include "units/chassis/eFuelBag.h"
#include "core/eVector.h"
#include "units/eBrain.h"
#include "units/actor/eActorCover.h"
#include "units/actor/eTalkExtender.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class eActor;
class eSDLKeyword;
class eSDLReader;
namespace Trajectory {
class Basic;
}
namespace Inventory {
class eItem;
class eLocation;
}
class eSDLWriter;
class eSyncer;
class eEntity;
namespace Scene {
struct eSignalRecord;
}
namespace Actor::Weapon {
class eWeaponry;
}

// The owner of orders: an order reaches its actor by a checked down-cast.
class eOrdered
{
public:
    virtual ~eOrdered() = default;
};

namespace Actor {

class eVisors;

// ---- chassis: units/chassis/eChassis.h, units/chassis/eChassisManager.h

// ---- weaponry: units/weapons/eWeaponry.h

// ---- sensor: units/sensing/eActorSensor.h

// ---- cover: units/actor/eActorCover.h

} // namespace Actor

namespace Pather {
// What units ask of path planning, which lives above and installs these.
// findType: the pather type id of a name, 255 when none (and without path
// planning). probe: the straight-line probe with the actor's agent, the
// reachable end of the line from start toward end; without one nothing
// blocks the way and the end itself is reached.
struct eProbeServices
{
    uint8_t (*findType)(const std::string& name) = nullptr;
    Vector2 (*probe)(const eActor& actor, const Vector2& start, const Vector2& end) = nullptr;
    // The cost of the straight line for the actor's agent (100000 or more: impassable).
    float (*lineCost)(const eActor& actor, const Vector2& start, const Vector2& end) = nullptr;
    // The actor's cost along a path piece between two parameters (100000 or more: impassable).
    float (*pieceCost)(const eActor& actor, const Trajectory::Basic& piece, float from, float to) = nullptr;
    // The terrain cost of the actor's pather type for a terrain_pp code,
    // negative when the terrain is impassable for it.
    float (*terrainCost)(const eActor& actor, int terrainType) = nullptr;
    // The moving-unit prediction registry: the actor's record replaced by
    // the points it will pass at the time step, or removed.
    void (*addPrediction)(const eActor& actor, int32_t timeStep, const std::vector<Vector2>& points, float radius,
                          float speed) = nullptr;
    void (*removePrediction)(const eActor& actor) = nullptr;
};
uint8_t FindTypeId(const std::string& name);
eProbeServices& ProbeServices();
Vector2 ProbeStraight(const eActor& actor, const Vector2& start, const Vector2& end);
// 0 (all passable) until the pather installs its cost.
float LineCost(const eActor& actor, const Vector2& start, const Vector2& end);
// 0 (all passable) until the pather installs its cost.
float PieceCost(const eActor& actor, const Trajectory::Basic& piece, float from, float to);
// 0 (every terrain passable at no cost) until the pather installs its costs.
float TerrainCost(const eActor& actor, int terrainType);
void AddPrediction(const eActor& actor, int32_t timeStep, const std::vector<Vector2>& points, float radius,
                   float speed);
void RemovePrediction(const eActor& actor);
} // namespace Pather

namespace Order {
// An order's answer to the path query (eOrder::QueryPath): the path's
// points, the segment the unit is on and its distance from that segment's
// start (world units).
struct ePathAnswer
{
    std::vector<Vector2> path;
    int32_t segment = 0;
    float position = 0.0f;

    // The point at the answer's position; the path's first point (or the
    // origin) for a path of fewer than two points.
    Vector2 Evaluate() const;
    // Moves the position on by the distance along the path; it stops at the
    // path's end.
    void Advance(float distance);
};
} // namespace Order

// ---- orders: the base and the stack are in units/eOrder*.h.
class eOrder;
class eComplexOrder;
struct eOrderQuery;

namespace Actor {

// The kinds above with the registries: "chassis_manager", "talk".
void RegisterActorParts();
void ReleaseActorParts();

} // namespace Actor
