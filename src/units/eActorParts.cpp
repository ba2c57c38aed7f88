/*
 * Connects actors to three neighbours that are reached through tables of function pointers or
 * registries. The inventory's place item calls are routed to the weaponry of the owning actor, and
 * RegisterActorParts and ReleaseActorParts switch this on and off together with the chassis,
 * order, brain and talk modules. The path planning functions forward to whatever sits in the
 * ProbeServices table and give a neutral answer while a slot is empty, so units can run without a
 * pather. ePathAnswer holds a path as a segment index plus a distance into that segment: Advance
 * moves this position and Evaluate turns it into a point.
 */
#include "units/eActorParts.h"

#include "core/XRnd.h"
#include "core/eErrors.h"
#include "core/eFormat.h"
#include "core/eLogStream.h"
#include "core/eQuantControl.h"
#include "data/eDDABinders.h"
#include "data/eDDAServer.h"
#include "data/eSDLKeyword.h"
#include "data/eSDLKeywordScope.h"
#include "data/eSDLReader.h"
#include "data/eSDLWriter.h"
#include "core/eCRC32.h"
#include "entity/eGameEntity.h"
#include "entity/eGameEntityServices.h"
#include "io/eIOStreamMemory.h"
#include "units/actor/eActor.h"
#include "units/actor/eSquad.h"
#include "units/eOrderComplex.h"
#include "scene/eSceneState.h"
#include "units/inventory/eInventoryItem.h"
#include "units/inventory/eInventoryLocation.h"
#include "units/inventory/eInventoryServices.h"
#include "units/inventory/eStuff.h"
#include "units/sensing/eActorVisor.h"
#include "units/weapons/eWeaponry.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>

namespace Actor {


namespace {

// The weaponry of the owner when it is an actor, for the inventory's holders.
Weapon::eWeaponry* WeaponryOf(eGameEntity& owner)
{
    eActor* actor = eActor::Cast(&owner);
    return actor ? &actor->GetWeaponry() : nullptr;
}

void InstallPlaceItemServices()
{
    Inventory::eInventoryServices& services = Inventory::InventoryServices();
    // An owner that is not an actor has no weaponry, so it gets null here, and the two setters
    // below do nothing for it.
    services.placeItem = [](eGameEntity& owner, const eTag& name) -> Inventory::eItem* {
        Weapon::eWeaponry* weaponry = WeaponryOf(owner);
        return weaponry ? weaponry->PlaceItem(name) : nullptr;
    };
    services.setPlaceItem = [](eGameEntity& owner, const eTag& name, Inventory::eItem& item, bool use) {
        if (Weapon::eWeaponry* weaponry = WeaponryOf(owner))
            weaponry->SetPlaceItem(name, item, use);
    };
    services.showPlaceItem = [](eGameEntity& owner, const eTag& name, Inventory::eItem& item, bool show) {
        if (Weapon::eWeaponry* weaponry = WeaponryOf(owner))
            weaponry->ShowPlaceItem(name, item, show);
    };
}

void RemovePlaceItemServices()
{
    Inventory::eInventoryServices& services = Inventory::InventoryServices();
    services.placeItem = nullptr;
    services.setPlaceItem = nullptr;
    services.showPlaceItem = nullptr;
}

} // namespace

void RegisterActorParts()
{
    InstallPlaceItemServices();
    RegisterChassisModule();
    eComplexOrder::RegisterClass();
    RegisterBrainBase();
    RegisterTalk();
}

void ReleaseActorParts()
{
    // The place item hooks are emptied first, so the inventory no longer calls into the weaponry
    // while the other modules are taken down.
    RemovePlaceItemServices();
    ReleaseChassisModule();
    ReleaseBrainBase();
    eOrder::ResetRegistry();
    ReleaseTalk();
}

} // namespace Actor

namespace Pather {
uint8_t FindTypeId(const std::string& name)
{
    return ProbeServices().findType ? ProbeServices().findType(name) : uint8_t(255);
}

eProbeServices& ProbeServices()
{
    // Made at the first call, so the table can be filled or read at any point of start-up. Its
    // slots stay null until path planning installs them, which is why the forwarding functions
    // test the slot before calling it.
    static eProbeServices services;
    return services;
}

Vector2 ProbeStraight(const eActor& actor, const Vector2& start, const Vector2& end)
{
    if (ProbeServices().probe)
        return ProbeServices().probe(actor, start, end);
    return end;
}

float LineCost(const eActor& actor, const Vector2& start, const Vector2& end)
{
    return ProbeServices().lineCost ? ProbeServices().lineCost(actor, start, end) : 0.0f;
}

float PieceCost(const eActor& actor, const Trajectory::Basic& piece, float from, float to)
{
    return ProbeServices().pieceCost ? ProbeServices().pieceCost(actor, piece, from, to) : 0.0f;
}

float TerrainCost(const eActor& actor, int terrainType)
{
    return ProbeServices().terrainCost ? ProbeServices().terrainCost(actor, terrainType) : 0.0f;
}

void AddPrediction(const eActor& actor, int32_t timeStep, const std::vector<Vector2>& points, float radius,
                   float speed)
{
    if (ProbeServices().addPrediction)
        ProbeServices().addPrediction(actor, timeStep, points, radius, speed);
}

void RemovePrediction(const eActor& actor)
{
    if (ProbeServices().removePrediction)
        ProbeServices().removePrediction(actor);
}
} // namespace Pather

namespace Order {

// With the points (0,0) and (10,0), segment 0 and position 4, t is 0.4 and the result is (4,0).
// The clamp keeps a position outside the segment on its ends, and two equal points give the first
// one instead of a division by zero.
Vector2 ePathAnswer::Evaluate() const
{
    if (path.empty())
        return Vector2(0.0f, 0.0f);
    if (segment < 0)
        return path.front();
    if (size_t(segment) + 1 >= path.size())
        return path.back();
    const Vector2& a = path[size_t(segment)];
    const Vector2& b = path[size_t(segment) + 1];
    const float dx = b.x - a.x, dy = b.y - a.y;
    const float length = std::sqrt(dx * dx + dy * dy);
    if (length <= 0.0f)
        return a;
    const float t = std::clamp(position / length, 0.0f, 1.0f);
    return Vector2(a.x + dx * t, a.y + dy * t);
}

// Leftover distance carries over to the next segment. On (0,0), (10,0), (10,5) at segment 0,
// position 8, a distance of 4 uses 2 to finish the first segment and ends at segment 1, position
// 2, which Evaluate turns into (10,2).
void ePathAnswer::Advance(float distance)
{
    if (segment < 0) {
        segment = 0;
        position = 0.0f;
    }
    while (size_t(segment) + 1 < path.size()) {
        const Vector2& a = path[size_t(segment)];
        const Vector2& b = path[size_t(segment) + 1];
        const float length = std::sqrt((b.x - a.x) * (b.x - a.x) + (b.y - a.y) * (b.y - a.y));
        if (position + distance <= length) {
            position += distance;
            return;
        }
        distance -= std::max(0.0f, length - position);
        // The last segment has no successor, so the position is pinned to its length. The segment
        // index then still names a segment with an end point, and further calls leave the unit
        // there.
        if (size_t(segment) + 2 >= path.size()) {
            position = length;
            return;
        }
        ++segment;
        position = 0.0f;
    }
}

} // namespace Order

