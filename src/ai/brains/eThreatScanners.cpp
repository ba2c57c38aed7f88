/*
 * Watches one unit for danger: standing in an obstacle, a grenade or released bomb close by,
 * fleeing beyond the map, or a mover about to run it over. Scan decides and sets triggered;
 * CreateOrder then acts on what the scan stored, and usually returns an order. Time may pass
 * between the two, so the stored mover keys and grenade link are looked up again before use. The
 * crush search borrows a static list behind a plain flag without a lock, so it must stay on one
 * thread.
 */
#include "ai/brains/eThreatScanners.h"

#include "ai/humans/eHumanBrain.h"
#include "ai/orders/eBasicOrders.h"
#include "ai/orders/eGrenadeOrder.h"
#include "ai/orders/eMovementOrders.h"
#include "ai/orders/eUnitStateOrders.h"
#include "ai/paths/ePP_Prediction.h"
#include "ai/paths/ePP_Probe.h"
#include "ai/paths/ePP_Types.h"
#include "core/XRnd.h"
#include "core/eQuantControl.h"
#include "core/eWorldScale.h"
#include "entity/eGameEntity.h"
#include "geometry/eSegment.h"
#include "scene/eSceneClippers.h"
#include "scene/eSceneState.h"
#include "units/actor/eActor.h"
#include "units/actor/eActorCover.h"
#include "units/chassis/eChassis.h"
#include "units/eBrain.h"
#include "units/eOrderComplex.h"
#include "units/inventory/eInventoryItem.h"
#include "units/inventory/eInventoryServices.h"
#include "units/inventory/eStuff.h"
#include "units/sensing/eActorSensor.h"

#include <algorithm>
#include <cmath>

namespace Actor {

namespace {

using Core::kMetre;
// Doubles as the "no route" mark: the escape search accepts a candidate only when its cost is
// strictly below this.
constexpr float kNoCost = 100000.0f;
constexpr float kFriendMargin = 0.0f;
constexpr float kFoeMargin = 1.5f * kMetre;
constexpr float kCapsuleRadius = 2.5f * kMetre;
constexpr float kShortestEscape = 1.5f * kMetre;
// A grenade rolling faster than 3 m/s is not lying yet.
constexpr float kLyingSpeed = 0.06f;
constexpr uint32_t kBombReleased = eGameEntity::FlagExplosive;
// The dodging mark: a dodging unit never waits for the ones it dodges.
constexpr uint32_t kDodging = eChassis::FlagNoBlockerWait;

float DistanceSquared(const Vector3& a, const Vector3& b)
{
    const float dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
    return dx * dx + dy * dy + dz * dz;
}

// Zero when p lies inside the box. With the box spanning 0 to 10 in x and p.x = 13, dx is max(-13,
// 0, 3) = 3; if y is inside, the result is 9.
float BoxDistanceSquared(const Vector2& p, const Vector2& lo, const Vector2& hi)
{
    const float dx = std::max({lo.x - p.x, 0.0f, p.x - hi.x});
    const float dy = std::max({lo.y - p.y, 0.0f, p.y - hi.y});
    return dx * dx + dy * dy;
}

// The extra flags are added to whatever SetEntity has set, so they must come after it.
Pather::eAgent AgentOf(eActor& actor, uint32_t extra)
{
    Pather::eAgent agent;
    agent.SetEntity(&actor);
    agent.flags |= extra;
    return agent;
}

float AgentRadius(const Pather::eAgent& agent)
{
    return agent.profile ? agent.profile->radius : 30.0f;
}

bool HasDefinitionTag(const eGameEntity& entity, const char* tag)
{
    return entity.HasGeneric() && entity.GetGeneric().props.Contains(eTag(tag));
}

struct eProbeContext
{
    const Pather::eAgent* agent;
};

// Has the plain function shape FindCrushEscape asks for; context must point to an eProbeContext
// whose agent outlives the search.
float ProbeCost(const Vector2& from, const Vector2& to, void* context)
{
    const auto* probe = static_cast<const eProbeContext*>(context);
    Pather::eLineProbe line(*probe->agent, from, to);
    return line.Cost();
}

// Shared by every crush scanner so that steady quants allocate nothing. A
// search started while another holds it (a cost probe that ends up asking
// for an escape) gets a list of its own instead.
struct eCapsuleLease
{
    // Both initialisers read busy before the body sets it, so a nested lease sees true, binds to
    // own and does not become owner. The member order matters too: own has to exist before list
    // can refer to it.
    eCapsuleLease() : list(busy ? own : shared), owner(!busy) { busy = true; }
    ~eCapsuleLease()
    {
        // Clearing keeps the capacity for the next search. Only the owner lowers busy; if a nested
        // lease did, a third one could take the shared list while the first still fills it.
        list.clear();
        if (owner)
            busy = false;
    }
    eCapsuleLease(const eCapsuleLease&) = delete;
    eCapsuleLease& operator=(const eCapsuleLease&) = delete;

    static inline std::vector<eCrushScanner::eCapsule> shared;
    static inline bool busy = false;
    std::vector<eCrushScanner::eCapsule> own;
    std::vector<eCrushScanner::eCapsule>& list;
    bool owner = false;
};

} // namespace

// Null while no brain is attached, so callers test the result before they touch owner.
eActor* eScanner::Actor() const
{
    return owner ? owner->owner : nullptr;
}

// ---- standing inside an obstacle

void eInObstacleScanner::Scan()
{
    eActor* actor = Actor();
    // A linked unit, or one holding a cover place, is not treated as stuck, and its next escape
    // search starts again from the smallest ring.
    if (!actor || actor->IsLinked() || actor->GetCover().HoldsPlace()) {
        attempt = 0;
        triggered = false;
        return;
    }
    const Pather::eAgent agent = AgentOf(*actor, Pather::IgnoreDamaging | Pather::UseNetwork);
    const Vector3 here = actor->GetPosition();
    triggered = Pather::IsBlocked(agent, Vector2(here.x, here.y));
}

eOrder* eInObstacleScanner::CreateOrder()
{
    eActor* actor = Actor();
    if (!actor)
        return nullptr;
    const Pather::eAgent agent = AgentOf(*actor, Pather::IgnoreDamaging | Pather::UseNetwork);
    // Each try searches a ring 1.3 times wider than the last.
    return Order::eMove::CreateEscape(agent, attempt++);
}

// ---- grenades and falling bombs

void eGrenadeScanner::SetOwner(eBrain* brain)
{
    eScanner::SetOwner(brain);
    // Detaching with null leaves the distances as they were; they are read again from the next
    // brain.
    if (!brain)
        return;
    dangerZone = brain->GetConstantDistance(eTag("bomb/danger_zone"), 7.0f);
    detectBoom = brain->GetConstantDistance(eTag("bomb/detect_boom"), 4.0f);
    detectGrenade = brain->GetConstantDistance(eTag("bomb/detect_grenade"), 1.0f);
}

// Two kinds of threat are looked for: a grenade item lying almost still, in the object list only,
// and an entity flagged as a released bomb, in any list. Each has its own distance for being
// noticed unseen, and both must be inside dangerZone. With distances of 7, 4 and 1, an unseen bomb
// at 5 is missed, a seen one at 5 triggers, and at 8 neither does.
void eGrenadeScanner::Scan()
{
    triggered = false;
    eActor* actor = Actor();
    if (!actor || owner->IsPlayerDriven())
        return;
    const Vector3 here = actor->GetPosition();
    const auto entityItem = Inventory::InventoryServices().entityItem;
    static const eTag kGrenade("grenade");
    for (int list = 0; list < eSensor::kTypes; ++list)
        for (const eSensorSubject* subject : actor->GetSensor().Subjects(list)) {
            // Through the link: a grenade gone off this quant is still listed
            // until the sensor's next pass.
            auto* entity = dynamic_cast<eGameEntity*>(subject->link.Get());
            if (!entity)
                continue;
            const float d2 = DistanceSquared(here, entity->GetPosition());
            const bool seen = subject->Has(eSensorSubject::SF_SEEN);
            bool threat = false;
            // A linked grenade is passed over here, whatever its distance.
            if (list == eSensor::ST_OBJECT && (seen || d2 < detectGrenade * detectGrenade) && !entity->IsLinked()) {
                const Inventory::eItem* item = entityItem ? entityItem(*entity) : nullptr;
                if (item && item->GetStuff() && item->GetStuff()->allTags.Contains(kGrenade)) {
                    const Vector3 v = entity->GetVelocity();
                    // Compares squares on both sides, which avoids a square root for each grenade.
                    threat = v.x * v.x + v.y * v.y + v.z * v.z < kLyingSpeed * kLyingSpeed;
                }
            }
            if (!threat && entity->HasGameFlag(kBombReleased) && (seen || d2 < detectBoom * detectBoom))
                threat = true;
            if (threat && d2 < dangerZone * dangerZone) {
                triggered = true;
                grenade = entity;
                // A find in a later list replaces this one.
                break;
            }
        }
}

eOrder* eGrenadeScanner::CreateOrder()
{
    // The grenade may have gone off since the scan: nothing to avoid then.
    auto* entity = dynamic_cast<eGameEntity*>(grenade.Get());
    return entity ? Order::eAvoidGrenade::Create(entity) : nullptr;
}

// ---- a fleeing soldier off the map

void eRetreatOutOfWorldBoundScanner::SetOwner(eBrain* brain)
{
    eScanner::SetOwner(brain);
    // Starts the count afresh, so time stamped under an earlier owner cannot trigger the scanner
    // at once.
    lastInside = ::GetGameTime();
}

void eRetreatOutOfWorldBoundScanner::Scan()
{
    const eHumanBrain* brain = dynamic_cast<const eHumanBrain*>(owner);
    eActor* actor = Actor();
    if (!Scene::IsStarted() || !brain || !actor)
        return;
    const int32_t now = ::GetGameTime();
    const Vector3 here = actor->GetPosition();
    const eBoundingBox2& box = Scene::Clippers().ForEntity(actor).GetExtendedWorldBox();
    const bool inside = here.x >= box.min.x && here.x <= box.max.x && here.y >= box.min.y && here.y <= box.max.y;
    const bool fleeing = brain->GetTactic() == eHumanBrain::TacticRetreat || brain->GetTactic() == eHumanBrain::TacticFallBack;
    // Any one of these restarts the clock, so the second outside must be unbroken. If lastInside
    // is 5000, a scan at 6000 does not trigger yet and one at 6001 does.
    if (brain->ControlSetting() != 0 || !fleeing || inside)
        lastInside = now;
    if (now - lastInside > 1000)
        triggered = true;
}

// Acts by itself instead of handing out an order: the actor is destroyed here, and null is the
// normal result.
eOrder* eRetreatOutOfWorldBoundScanner::CreateOrder()
{
    // He has left the battle for good.
    if (eActor* actor = Actor())
        actor->Destroy(1);
    return nullptr;
}

// ---- vehicles about to run the unit over

bool eCrushScanner::eCapsule::Contains(const Vector2& point) const
{
    // The projection clamped to the segment, with no square root: the scan
    // asks this of every ring point against every capsule.
    const float dx = end.x - start.x, dy = end.y - start.y;
    const float ox = point.x - start.x, oy = point.y - start.y;
    const float length2 = dx * dx + dy * dy;
    // A segment of zero length gives t = 0, which makes the capsule a circle around start. For a
    // segment from (0,0) to (10,0) and the point (13,4), t = 1.3 is clamped to 1 and the squared
    // distance is 9 + 16 = 25. With radius 5 that point is outside, as the edge itself does not
    // count.
    float t = length2 > 0.0f ? (ox * dx + oy * dy) / length2 : 0.0f;
    t = t < 0.0f ? 0.0f : (t > 1.0f ? 1.0f : t);
    const float ex = ox - t * dx, ey = oy - t * dy;
    return ex * ex + ey * ey < radius * radius;
}

// Collects the keys of dangerous movers whose predicted path passes too close. Keys are stored and
// not pointers, because the registry may drop a prediction before CreateOrder runs.
void eCrushScanner::Scan()
{
    movers.clear();
    triggered = false;
    eActor* actor = Actor();
    if (!actor || actor->IsLinked() || owner->IsPlayerDriven() || actor->HasActorFlag(eActor::FlagBreedTag))
        return;
    const Pather::eAgent agent = AgentOf(*actor, 0);
    const float own = AgentRadius(agent);
    const Vector3 position = actor->GetPosition();
    const Vector2 here(position.x, position.y);
    for (const auto& [key, prediction] : Pather::ePredictionRegistry::Get().Predictions()) {
        eActor* mover = prediction.actor;
        // A path needs two points to form a segment; the unit's own prediction is skipped, or it
        // would flee from itself.
        if (!mover || mover == actor || prediction.points.size() < 2)
            continue;
        // Relation 2 gets no extra margin, so such a mover may pass closer before the unit dodges;
        // any other relation adds 1.5 metres.
        const float margin = Scene::GetEntityRelation(actor, mover, false) == 2 ? kFriendMargin : kFoeMargin;
        if (!IsDangerous(*mover))
            continue;
        const float coarse = margin + own;
        // Cheap rejection by the prediction's box before its segments are walked one by one.
        if (BoxDistanceSquared(here, prediction.boxMin, prediction.boxMax) >= coarse * coarse)
            continue;
        const float reach = prediction.radius + margin + own;
        for (size_t i = 1; i < prediction.points.size(); ++i) {
            Segment2 segment(prediction.points[i - 1], prediction.points[i]);
            // CreateOrder extends its segments the same way; the two must stay alike, or the
            // escape is planned around another shape than the one that raised the alarm.
            prediction.ExtendSegment(segment);
            if (segment.DistanceSquared(here) <= reach * reach) {
                movers.push_back(key);
                // One hit is enough, and leaving here keeps each key in movers once.
                break;
            }
        }
    }
    triggered = !movers.empty();
    // Ends the dodge that CreateOrder began, once a full scan finds no mover near.
    if (!triggered)
        actor->GetChassis().flags &= ~kDodging;
}

namespace {
// The eight ring directions, 45 degrees apart, as the scan's cos and sin of k * pi / 4.
const float kRingCos[8] = {std::cos(0.0f), std::cos(0.78539816f), std::cos(2.0f * 0.78539816f),
                           std::cos(3.0f * 0.78539816f), std::cos(4.0f * 0.78539816f), std::cos(5.0f * 0.78539816f),
                           std::cos(6.0f * 0.78539816f), std::cos(7.0f * 0.78539816f)};
const float kRingSin[8] = {std::sin(0.0f), std::sin(0.78539816f), std::sin(2.0f * 0.78539816f),
                           std::sin(3.0f * 0.78539816f), std::sin(4.0f * 0.78539816f), std::sin(5.0f * 0.78539816f),
                           std::sin(6.0f * 0.78539816f), std::sin(7.0f * 0.78539816f)};
} // namespace

// Tries rings of eight points outward from origin and stops at the first ring with a reachable
// point outside every capsule, taking the cheapest there; a farther ring is not tried even if it
// would cost less. On failure best is origin and bestCost is kNoCost.
bool FindCrushEscape(const Vector2& origin, float step, const std::vector<eCrushScanner::eCapsule>& capsules,
                     float (*cost)(const Vector2& from, const Vector2& to, void* context), void* context,
                     Vector2& best, float& bestCost)
{
    bestCost = kNoCost;
    best = origin;
    // Limits the search to about 200 units. A step of 30 gives int(6.67) = 6 rings, the last at
    // 180; a step above 200 still gets one ring.
    const int rings = std::max(1, int(200.0f / std::max(step, 0.001f)));
    // Ring 0 is the origin itself, tested eight times over, so staying put wins if no capsule
    // covers it.
    for (int i = 0; i <= rings; ++i) {
        for (int k = 0; k < 8; ++k) {
            const Vector2 candidate(origin.x + kRingCos[k] * float(i) * step, origin.y + kRingSin[k] * float(i) * step);
            const bool covered = std::any_of(capsules.begin(), capsules.end(),
                                             [&](const eCrushScanner::eCapsule& c) { return c.Contains(candidate); });
            if (covered)
                continue;
            const float c = cost(origin, candidate, context);
            // Strictly less, so on equal cost the direction tried first is kept.
            if (c < bestCost) {
                bestCost = c;
                best = candidate;
            }
        }
        if (bestCost < kNoCost)
            return true;
    }
    return false;
}

// Moves the escape point out to at least kShortestEscape in the same direction. length returns the
// distance before stretching, or 0 for the unit's own spot, and the caller needs that to scale the
// cost.
Vector2 StretchEscape(const Vector2& origin, const Vector2& best, float& length)
{
    Vector2 d(best.x - origin.x, best.y - origin.y);
    length = std::sqrt(d.x * d.x + d.y * d.y);
    if (length * length <= 0.00001f) {
        // The unit's own spot is the best: step aside along +x, no division
        // by the zero length.
        d = Vector2(1.0f, 0.0f);
        length = 0.0f;
    } else {
        d = Vector2(d.x / length, d.y / length);
    }
    const float reach = std::max(length, kShortestEscape);
    return Vector2(origin.x + d.x * reach, origin.y + d.y * reach);
}

// Rebuilds the danger zones from the movers' current predictions, searches for a spot outside them
// and wraps the step in a complex order. If no path comes of it, a random short step is used
// instead.
eOrder* eCrushScanner::CreateOrder()
{
    eActor* actor = Actor();
    if (!actor)
        return nullptr;
    const Pather::eAgent agent = AgentOf(*actor, 0);
    const float own = AgentRadius(agent);
    eCapsuleLease lease;
    std::vector<eCapsule>& capsules = lease.list;
    capsules.clear();
    const auto& predictions = Pather::ePredictionRegistry::Get().Predictions();
    for (const uint16_t key : movers) {
        // A mover gone from the registry since the scan adds nothing.
        const auto found = predictions.find(key);
        if (found == predictions.end() || found->second.points.size() < 2)
            continue;
        const Pather::ePrediction* prediction = &found->second;
        for (size_t i = 1; i < prediction->points.size(); ++i) {
            Segment2 segment(prediction->points[i - 1], prediction->points[i]);
            prediction->ExtendSegment(segment);
            // At 2.5 metres this is wider than the scan's largest margin of 1.5, so a spot outside
            // the capsules is also clear of the scan's reach for the same paths, and arriving
            // there does not trigger it again.
            capsules.push_back({segment.start, segment.end, kCapsuleRadius + own + prediction->radius});
        }
    }
    const Vector3 position = actor->GetPosition();
    const Vector2 here(position.x, position.y);
    eProbeContext context{&agent};
    Vector2 best;
    float bestCost = kNoCost;
    const bool found = FindCrushEscape(here, own, capsules, &ProbeCost, &context, best, bestCost);
    capsules.clear();
    // Set whether or not an escape was found, since the random step is a dodge too.
    actor->GetChassis().flags |= kDodging;

    auto* order = new eComplexOrder();
    order->Push(Order::eMovementChange::Create(-1, 2, 1));
    eOrder* step = nullptr;
    if (found) {
        float length = 0.0f;
        const Vector2 to = StretchEscape(here, best, length);
        const float reach = std::max(length, kShortestEscape);
        // A stretched escape costs in proportion; one from the unit's own
        // spot keeps the best cost.
        const float price = length > 0.0f ? bestCost * reach / length : bestCost;
        Pather::eLineProbe line(agent, here, to);
        Pather::ePath path;
        line.MakePath(price, path);
        step = Order::eMove::Create(path, 0);
    }
    // Reached when the search found nothing and also when eMove::Create gave no order for the
    // path.
    if (!step) {
        const float distance = XRnd::Fraction("rnd:a.cs.slv") * kShortestEscape;
        const float angle = XRnd::Fraction("rnd:a.cs.slv") * 6.2831853f;
        step = Order::eMoveTask::Create(
            Vector2(here.x + std::cos(angle) * distance, here.y + std::sin(angle) * distance));
    }
    order->Push(step);
    order->Push(Order::eBrainUpdate::Create());
    return order;
}

bool eCrushScannerVehicle::IsDangerous(const eGameEntity& mover) const
{
    return HasDefinitionTag(mover, "vehicle");
}

// Vehicles count in any case; entities tagged "human" are added only while fearHumans is set.
bool eCrushScannerVehicleHuman::IsDangerous(const eGameEntity& mover) const
{
    return eCrushScannerVehicle::IsDangerous(mover) || (fearHumans && HasDefinitionTag(mover, "human"));
}

} // namespace Actor
