/*
 * Flies an aircraft's strike as a chain of legs, each a child order planned by Enter and run by
 * Process. A finished leg leads to the next: approach, dive, attack, then a turn back to the
 * approach until the passes run out, after which the aircraft leaves and is destroyed. With a
 * route it follows waypoints instead and fires when close to the target. LocateTarget keeps the
 * target, the direction and the map-edge points that the legs are built from. Load and Save carry
 * this state, and the leg under way, across a saved game.
 */
#include "ai/orders/eAirAttackOrder.h"

#include "ai/orders/eFireSupportOrders.h"
#include "ai/orders/eMovementOrders.h"
#include "ai/orders/eOrderCall.h"
#include "ai/orders/eOrderProgress.h"
#include "ai/orders/eOrderSelector.h"
#include "ai/orders/eWaitOrder.h"
#include "core/XRnd.h"
#include "core/eCRC32.h"
#include "core/eErrors.h"
#include "core/eFormat.h"
#include "core/eLogStream.h"
#include "core/eQuantControl.h"
#include "data/eDDAType.h"
#include "data/eDDAValue.h"
#include "data/eSDLReader.h"
#include "data/eSDLWriter.h"
#include "entity/eGameEntity.h"
#include "entity/interaction/eInteractionInfo.h"
#include "entity/terrain/eTerrainServices.h"
#include "entity/terrain/eTerritory.h"
#include "render/eLineMesh.h"
#include "scene/eSceneClippers.h"
#include "scene/eSceneDebugLines.h"
#include "units/actor/eActor.h"
#include "units/actor/eWaypointIterator.h"
#include "units/chassis/eChassis.h"
#include "units/chassis/eChassisManager.h"
#include "units/eBrain.h"
#include "units/weapons/eAmmo.h"
#include "units/weapons/eTarget.h"
#include "units/weapons/eWeapon.h"
#include "units/weapons/eWeaponPlace.h"
#include "units/weapons/eWeaponry.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace Order {

namespace {

eOrderRegistration g_airAttack;

// Script distances are in metres and positions in world units, so 50 m is 1000 units.
constexpr float kWorldPerMetre = 20.0f;
constexpr float kEdgeStep = 800.0f;  // 40 m
constexpr float kFarPoint = 3000.0f; // 150 m
// In metres, unlike the two constants above it, and scaled where it is compared: 400 m is 8000
// units.
constexpr float kNearTarget = 400.0f;

// Kept for the program's life and emptied after each location.
std::vector<eGameEntity*> g_chosen;

int32_t Now()
{
    return eQuantControl::Instance().GetGameTime();
}

// Guards the normalizing of vectors and marks an unset direction. Each component is tested alone,
// with a small tolerance.
bool IsZero(const Vector3& v)
{
    return std::fabs(v.x) <= 0.00001f && std::fabs(v.y) <= 0.00001f && std::fabs(v.z) <= 0.00001f;
}

// The ground under a point, raised to the water's surface on water.
float GroundAt(const Vector3& point)
{
    float height = Scene::GetTerrainHeight(point);
    float water = 0.0f;
    if (Terrain::GetWaterLevel(water) && water > height)
        height = water;
    return height;
}

// Load reads each of these back as an integer and compares it with 0, so the two must change
// together.
void WriteBool(eSDLWriter& writer, bool value)
{
    writer.WriteInteger(value ? 1 : 0);
}

void WriteVector(eSDLWriter& writer, const Vector3& v)
{
    writer.WriteFloatExact(v.x);
    writer.WriteFloatExact(v.y);
    writer.WriteFloatExact(v.z);
}

// Read in separate statements because C++ does not fix the order in which function arguments are
// evaluated; x, y, z must match WriteVector.
Vector3 ReadVector(eSDLReader& reader)
{
    Vector3 v;
    v.x = reader.ReadFloat();
    v.y = reader.ReadFloat();
    v.z = reader.ReadFloat();
    return v;
}

} // namespace

eAirAttack::~eAirAttack() noexcept(false)
{
    // A loaded leg never flown on goes with its order.
    if (GetChild())
        DropChild();
}

eAirAttack* eAirAttack::Create(const eDescriptor& descriptor)
{
    eAirAttack* order = new eAirAttack();
    order->Init(descriptor);
    return order;
}

void eAirAttack::Init(const eDescriptor& descriptor)
{
    if (XRnd::IsSyncedCurrent())
        XRndTagRing::Record("rnd:o.air_attack");
    // The order takes its own clone, so it does not depend on the descriptor's selector after this
    // call.
    selector.reset(descriptor.selector ? descriptor.selector->CloneLink() : nullptr);
    passes = descriptor.passes;
    moveFromBack = descriptor.moveFromBack;
    forcePlacement = descriptor.forcePlacement;
    randomWeapon = descriptor.randomWeapon;
    route = descriptor.route;
    targetWaypoint = descriptor.targetWaypoint;
    // An altitude of zero means "not given" and becomes 12 m above the target.
    attackAltitude = std::fabs(descriptor.attackAltitude) <= 0.00001f ? 12.0f : descriptor.attackAltitude;
    // Drawn once and kept, so that each location of the target starts the selector's random
    // choices from the same seed.
    groupSeed = int32_t(XRnd::Current().Step());
}

void eAirAttack::OnOwnerSet()
{
    // Null when the owner is not an actor; Process then fails at once.
    m_actor = dynamic_cast<eActor*>(GetOwner());
}

// The near flag shortens only the second distance, from 350 to 250 for rockets and from 200 to 90
// for bombs. An unknown type is logged and gets the near bomb set; an empty type gets it silently.
eAirAttack::eDistances eAirAttack::DistancesFor(const eTag& type, bool near)
{
    static const eTag kBomb("bomb"), kZenite("zenite"), kRocket("rocket");
    if (type == kBomb || type == kZenite)
        return {50.0f, near ? 90.0f : 200.0f, 20.0f};
    if (type == kRocket)
        return {120.0f, near ? 250.0f : 350.0f, 70.0f};
    if (!type.IsEmpty())
        Core::LogWarningString("eOrderAttackAir", 429,
                               "Unknown weapon place \"" + type.Str() + "\" type for air_attack");
    return {50.0f, 90.0f, 20.0f};
}

// Phase 0 starts or resumes the strike and goes straight on to the first step, phase 1 steps it,
// and phase 2 stops it. Other phases return Running without doing anything, unless the aircraft is
// dead or its chassis broken, which ends the order in any phase.
int eAirAttack::Process(int phase)
{
    if (!m_actor)
        return Failed;
    if (m_actor->IsDead() || m_actor->GetChassis().IsBroken() || phase == 2) {
        // A stop or a lost aircraft lets go of the trigger and the place's
        // aim wherever the strike was: held in the run or on the route, the
        // weapons would fire on.
        SetTrigger(false);
        if (Actor::Weapon::ePlace* place = m_actor->GetWeaponry().GetSelectedPlace())
            place->ResetWeapon();
        ResetRoute();
        return Failed;
    }
    if (phase != 0 && phase != 1)
        return Running;
    if (phase == 0) {
        SetFlag(FlagNeedsFinish, true);
        // A copy of an order that never started has nothing to resume.
        if (loaded && state == StateNone)
            loaded = false;
        if (loaded) {
            if (!route.IsEmpty())
                if (Actor::eBrain* brain = m_actor->GetBrain())
                    brain->SetWaypoint(route.Str(), false);
            // A saved game's leg flies on where it was; a copy through text
            // enters its state afresh.
            if (resumedLeg)
                resumedLeg = false;
            else
                Enter(state);
            // Only the re-entered state skips its location: one left unspent
            // (a resumed run or turn) would keep the next pass on a zero line.
            loaded = false;
            // The weaponry does not keep the trigger through a save.
            if (triggerHeld)
                ApplyTrigger();
        } else {
            // 0 in this field means "no check", so a start at game time 0 is stored as 1.
            triggerCheck = std::max(Now(), 1);
            // The height at the start, in metres, is what the turn and leave legs climb back to: a
            // z of 2000 gives 100.
            cruiseAltitude = m_actor->GetPosition().z / kWorldPerMetre;
            // This first search must succeed, since entry and exit below come from it. Without a
            // target the aircraft is removed and the order fails.
            if (!LocateTarget()) {
                Core::LogWarning("eOrderAttackAir", 180, "Can't locate target for air_attack");
                m_actor->Destroy(0);
                return Failed;
            }
            if (forcePlacement) {
                // Only the horizontal position moves to the map's edge; the aircraft keeps its
                // height.
                const Vector3 at(entry.x, entry.y, m_actor->GetPosition().z);
                m_actor->SetTransform(&at, nullptr);
            }
            Vector3 heading(exit.x - entry.x, exit.y - entry.y, 0.0f);
            if (!IsZero(heading)) {
                Vector3::Normalize(heading);
                m_actor->SetTransform(nullptr, &heading);
            }
            if (route.IsEmpty()) {
                Enter(StateApproach);
            } else {
                if (Actor::eBrain* brain = m_actor->GetBrain())
                    brain->SetWaypoint(route.Str(), false);
                Enter(StateRoute);
            }
        }
    }
    // Runs before the leg on each step and in every state, so the weapon's aim follows the
    // aircraft as it moves.
    AimWeapon();
    // On a route the trigger follows distance alone, checked once per 1000 ticks of game time.
    // With a release distance of 50 m, the middle lies 25 m before the target and the radius is 25
    // m, so the zone reaches from the release point to the target.
    if (state == StateRoute && triggerCheck != 0 && Now() >= triggerCheck) {
        triggerCheck = Now() + 1000;
        const Vector3 middle = (target + ReleasePoint()) * 0.5f;
        const Vector3 at = m_actor->GetPosition();
        const float metres = (at - middle).Length() / kWorldPerMetre;
        SetTrigger(metres < releaseDistance * 0.5f);
    }
    const int child = RunChild(true);
    if (child == Running)
        return Running;
    if (child == Failed) {
        // A failed leg is tried again after a pause. The first failed state is kept: if the pause
        // itself fails, it must not overwrite the state to return to.
        if (resumeState == StateNone)
            resumeState = state;
        Enter(StatePause);
        return Running;
    }
    if (child != Done) {
        ResetRoute();
        return Failed;
    }
    switch (state) {
    case StateApproach: Enter(StateDive); break;
    case StateDive: Enter(StateAttack); break;
    case StateAttack:
        // Counted when a run ends: 2 passes become 1 and lead to a turn, 1 becomes 0 and leads
        // away. A count of 0 or less still flies one run.
        --passes;
        Enter(passes <= 0 ? StateLeave : StateTurn);
        break;
    case StateTurn:
        // Cleared so that the next LocateTarget works out a fresh line; a direction that is still
        // set would be kept.
        direction = Vector3(0.0f, 0.0f, 0.0f);
        Enter(StateApproach);
        break;
    case StateLeave:
        m_actor->Destroy(0);
        return Done;
    case StatePause: {
        const int32_t back = resumeState;
        resumeState = StateNone;
        Enter(back);
        break;
    }
    // Entering the route state again fetches the next waypoint's order, so the route goes on until
    // the order is stopped.
    case StateRoute: Enter(StateRoute); break;
    default: ResetRoute(); return Failed;
    }
    return Running;
}

// Begins a state: it logs the change and sets the child order that flies the leg. Process calls it
// both to move on and to begin the same state again. The route state re-entering itself is not
// logged, as the state does not change.
void eAirAttack::Enter(int32_t next)
{
    // The names are indexed by state number, so their order must match the state constants; a
    // number outside the range is logged as "?".
    if (next != state && m_actor) {
        // Each leg of a strike as it begins, for the game's log.
        static const char* const kLegs[] = {"none", "approach", "dive", "attack", "turn", "leave", "pause", "route"};
        const Vector3& at = m_actor->GetPosition();
        Core::eLogStream log(1);
        log << (Core::format("Air attack %1%: %2% at %3% %4% %5%") % eEntity::GetDebugName(m_actor) %
                (next >= StateNone && next <= StateRoute ? kLegs[next] : "?") % int(at.x) % int(at.y) % int(at.z))
                   .str();
    }
    state = next;
    Actor::Weapon::eWeaponry& weaponry = m_actor->GetWeaponry();
    switch (next) {
    case StateApproach:
        LocateTarget();
        ChooseDistances();
        // With no direction there is no line to fly along, so no leg is planned.
        if (!IsZero(direction)) {
            const Vector3 approach = ApproachPoint(), release = ReleasePoint();
            SetChild(eMoveSmooth::Create(approach.XY(), release.XY(), target.XY()));
        }
        break;
    case StateDive:
        // Located again because the targets may have moved since the approach. The direction is
        // already set and stays, so only the points along the line shift.
        LocateTarget();
        // The altitude is absolute, in metres: a target at z 400 is 20 m up, and with the default
        // of 12 the aircraft aims for 32.
        SetTargetAltitude(target.z / kWorldPerMetre + attackAltitude);
        SetChild(eMoveSmooth::Create(ReleasePoint().XY(), target.XY(), target.XY()));
        break;
    // The run does not locate the target again: it flies over the point fixed by the dive and on
    // toward the exit.
    case StateAttack:
        SetTrigger(true);
        SetChild(eMoveSmooth::Create(target.XY(), exit.XY(), exit.XY()));
        break;
    case StateTurn: {
        SetTrigger(false);
        SetTargetAltitude(cruiseAltitude);
        // The turn first carries on to 150 m beyond the target and then heads back to an approach
        // point on the old line.
        const Vector3 far = target + direction * kFarPoint;
        const Vector3 approach = ApproachPoint();
        SetChild(eMoveSmooth::Create(far.XY(), approach.XY(), approach.XY()));
        if (Actor::eWeapon* weapon = weaponry.GetCurrentWeapon()) {
            // The draw is made only when random weapons are enabled, so the setting also changes
            // how far the random generator advances.
            if (randomWeapon && XRnd::Fraction("rnd:o.air_attack.n") < 0.3f)
                weaponry.SelectNextWeapon();
            // Fetched again because the line above may have switched weapons; the reload goes to
            // the one now current.
            if (Actor::eWeapon* current = weaponry.GetCurrentWeapon())
                current->GetAmmo().AutoReload();
            (void)weapon;
        }
        break;
    }
    case StateLeave:
        SetTargetAltitude(cruiseAltitude);
        SetChild(eMoveTask::Create(exit.XY()));
        SetTrigger(false);
        break;
    case StatePause:
        // Waits 3 plus up to 2: a fraction of 0.5 gives 4.
        SetChild(eWait::Create(3.0f + 2.0f * XRnd::Fraction("rnd:o.air_attack.ff")));
        SetTrigger(false);
        break;
    case StateRoute: {
        LocateTarget();
        ChooseDistances();
        eOrder* step = nullptr;
        if (Actor::eBrain* brain = m_actor->GetBrain())
            step = brain->NextWaypointOrder();
        // With no next waypoint order the aircraft waits for 2.0 and then asks again, since a
        // finished route leg enters this state once more.
        SetChild(step ? step : eWait::Create(2.0f));
        break;
    }
    default: break;
    }
}

// Updates the target, then the direction if unset, then both edge points, in that order because
// each builds on the one before. On failure it changes none of these. Only the first call in
// Process acts on the result; Enter ignores it, so later legs fly at the last known target.
bool eAirAttack::LocateTarget()
{
    // Skips one location after loading, so that the restored points are used as they were saved.
    // The flag is spent here.
    if (loaded) {
        loaded = false;
        return true;
    }
    Vector3 heading(0.0f, 0.0f, 0.0f);
    if (targetWaypoint.IsEmpty()) {
        {
            // The inner braces keep the seeded scope around the selection alone.
            const XRndScope scope{uint32_t(groupSeed)};
            if (selector)
                for (eGameEntity* entity : selector->SelectActorsNow())
                    if (entity && entity->HasFlag(eEntity::FlagActive))
                        g_chosen.push_back(entity);
        }
        if (g_chosen.empty())
            return false;
        Vector3 sum(0.0f, 0.0f, 0.0f);
        for (eGameEntity* entity : g_chosen) {
            sum = sum + entity->GetPosition();
            // Sums the facings of the chosen entities, so the strike comes from behind them.
            // Opposite facings cancel out, and the line from the aircraft to the target is used
            // instead.
            if (moveFromBack)
                heading = heading + entity->GetPlacement().X;
        }
        // The target is the average position: entities at x 0 and x 100 give x 50.
        target = sum * (1.0f / float(g_chosen.size()));
        g_chosen.clear();
    } else {
        // A waypoint target supplies no facing here, so the option is switched off and the line
        // comes from the aircraft's position.
        moveFromBack = false;
        Helper::eWaypoint* waypoint =
            Helper::WaypointServices().find ? Helper::WaypointServices().find(targetWaypoint) : nullptr;
        if (!waypoint || !Helper::WaypointServices().position)
            return false;
        target = Helper::WaypointServices().position(*waypoint);
        target.z = GroundAt(target);
    }
    // A direction already set survives, which keeps approach, dive and attack on one line; the
    // turn leg clears it.
    if (IsZero(direction)) {
        direction = !IsZero(heading) ? heading : target - m_actor->GetPosition();
        if (!IsZero(direction))
            Vector3::Normalize(direction);
    }
    entry = EdgePoint(-1.0f);
    exit = EdgePoint(1.0f);
    return true;
}

// Walks from the target in 40 m steps, against the direction for -1 and along it for 1, until the
// clipper reports a clamp. The result is one step beyond the clamped point, so it lies past the
// edge. The search is limited to 1000 steps, 40 km.
Vector3 eAirAttack::EdgePoint(float sign) const
{
    const Scene::eClipper& clipper = Scene::Clippers().ForEntity(m_actor);
    const Vector3 step = direction * (sign * kEdgeStep);
    Vector3 point = target;
    // A zero direction never reaches the edge: the first step stands.
    for (int i = 0; i < 1000; ++i) {
        point = point + step;
        Vector3 clamped = point;
        if (clipper.ClampPoint(clamped, 0.0f))
            return clamped + step;
    }
    return point;
}

void eAirAttack::ChooseDistances()
{
    const Actor::Weapon::ePlace* place = m_actor->GetWeaponry().GetSelectedPlace();
    const Vector3 d = m_actor->GetPosition() - target;
    const bool near = Vector2(d.x, d.y).Length() < kNearTarget * kWorldPerMetre;
    // An empty type is passed on as "?" so that it is logged as unknown, because DistancesFor
    // stays silent on an empty one. Without a selected place the struct's defaults apply.
    const eDistances distances = place ? DistancesFor(place->type.IsEmpty() ? eTag("?") : place->type, near)
                                       : eDistances{};
    releaseDistance = distances.release;
    approachDistance = distances.approach;
    leadDistance = distances.lead;
}

// Lies on the attack line before the target: with direction (1, 0, 0) and a release distance of 50
// m, its x is 1000 units less than the target's.
Vector3 eAirAttack::ReleasePoint() const
{
    return target - direction * (releaseDistance * kWorldPerMetre);
}

Vector3 eAirAttack::ApproachPoint() const
{
    Vector3 point = target - direction * (approachDistance * kWorldPerMetre);
    // Half the aircraft's signed distance from the line, to the left positive.
    const Vector3 at = m_actor->GetPosition();
    // Example with direction (1, 0, 0): an aircraft 400 units to the left of the line gives d =
    // 400, and the point moves 200 units to the left, halfway towards the aircraft.
    const float d = direction.x * (at.y - point.y) - direction.y * (at.x - point.x);
    point.x += -direction.y * d * 0.5f;
    point.y += direction.x * d * 0.5f;
    return point;
}

// Goes through the reflected property path, so the name must match what the chassis exposes.
// Without a current chassis the call does nothing.
void eAirAttack::SetTargetAltitude(float metres)
{
    const Actor::eChassisManager* manager = Actor::eChassisManager::OfEntity(m_actor);
    if (!manager || !manager->Current())
        return;
    DDA::eValue value;
    value.SetRaw(&metres, DDA::TypeOf<float>(), sizeof metres);
    const std::vector<DDA::eValue> values{value};
    DDA::Call(*m_actor, "chassis/airborne/TargetAltitude", &values);
}

// Acts only on a change, so repeated calls with the same value neither touch the weaponry nor
// raise the event again.
void eAirAttack::SetTrigger(bool held)
{
    if (held == triggerHeld)
        return;
    triggerHeld = held;
    ApplyTrigger();
}

// Passes the stored state on without comparing, which a resumed order needs: its flag is already
// true while the weaponry has lost the trigger. A held trigger also raises "air_attack" on the
// aircraft.
void eAirAttack::ApplyTrigger()
{
    if (!m_actor)
        return;
    m_actor->GetWeaponry().SetTrigger(triggerHeld);
    if (triggerHeld) {
        Interaction::eInfo info(m_actor);
        info.RaiseMappedEvent("air_attack");
    }
}

void eAirAttack::AimWeapon()
{
    Actor::eWeapon* weapon = m_actor->GetWeaponry().GetCurrentWeapon();
    if (!weapon)
        return;
    // Aims at the ground ahead of the nose, not at the target itself: a lead of 20 m puts the
    // point 400 units along the forward axis.
    Vector3 aim = m_actor->GetPosition() + m_actor->GetPlacement().X * (leadDistance * kWorldPerMetre);
    aim.z = GroundAt(aim);
    // A new aim resets the place, which would drop a held trigger's shot
    // every quant: the aircraft never fired on its pass.
    const bool firing = weapon->HasFlag(Actor::eWeapon::FlagFiringRequested);
    weapon->AimAt(eTarget(aim));
    weapon->SetFlag(Actor::eWeapon::FlagFiringRequested, firing);
}

// Answers the air path query by drawing the legs; other kinds, and an order that has not started,
// go to the base class.
bool eAirAttack::Query(eOrderQuery& query) const
{
    if (query.kind != eOrderQuery::KindAirPath || state == StateNone || !m_actor)
        return eSingleOrder::Query(query);
    DrawPath(Scene::GetDebugLines());
    return true;
}

void eAirAttack::DrawPath(TraceVolume::eLineSink* lines) const
{
    if (!lines || !m_actor)
        return;
    // Each leg its own colour; the leg being flown brighter.
    const auto colour = [&](int32_t leg, uint32_t idle, uint32_t flown) { return state == leg ? flown : idle; };
    const Vector3& at = m_actor->GetPosition();
    if (state == StateApproach)
        lines->AddLine(at, ApproachPoint(), colour(StateApproach, 0xFF808000u, 0xFFFFFF00u));
    // The comparisons rely on the order of the state numbers: the approach draws all three legs,
    // the dive two and the attack one, each starting at the aircraft for the leg being flown.
    // Later states draw nothing.
    if (state <= StateDive)
        lines->AddLine(state == StateDive ? at : ApproachPoint(), ReleasePoint(),
                       colour(StateDive, 0xFF804000u, 0xFFFF8000u));
    if (state <= StateAttack)
        lines->AddLine(state == StateAttack ? at : ReleasePoint(), target,
                       colour(StateAttack, 0xFF800000u, 0xFFFF0000u));
}

// Clears the brain's waypoint only if this order has a route, so a strike without one leaves it
// alone.
void eAirAttack::ResetRoute()
{
    if (!route.IsEmpty())
        if (Actor::eBrain* brain = m_actor ? m_actor->GetBrain() : nullptr)
            brain->ClearWaypoint();
}

void eAirAttack::WriteSyncState(eSyncer& syncer) const
{
    eSingleOrder::WriteSyncState(syncer);
    // Add takes raw bytes, so the fields are first packed into plain arrays of one type, with the
    // flag widened to an integer.
    const int32_t words[5] = {state, resumeState, passes, groupSeed, triggerHeld ? 1 : 0};
    syncer.Add(words, sizeof words);
    const float points[12] = {target.x, target.y, target.z, direction.x, direction.y, direction.z,
                              entry.x,  entry.y,  entry.z,  exit.x,      exit.y,      exit.z};
    syncer.Add(points, sizeof points);
}

// Reads the fields in exactly the order Save writes them; a field added to one must be added at
// the same place in the other.
void eAirAttack::Load(eSDLReader& reader)
{
    selector = ReadSelectorBlock(reader);
    moveFromBack = reader.ReadInteger() != 0;
    forcePlacement = reader.ReadInteger() != 0;
    randomWeapon = reader.ReadInteger() != 0;
    state = reader.ReadInteger();
    resumeState = reader.ReadInteger();
    target = ReadVector(reader);
    direction = ReadVector(reader);
    entry = ReadVector(reader);
    exit = ReadVector(reader);
    cruiseAltitude = reader.ReadFloat();
    passes = reader.ReadInteger();
    groupSeed = reader.ReadInteger();
    triggerHeld = reader.ReadInteger() != 0;
    const float check = reader.ReadFloat();
    // The file holds the time left, and a negative value means no check. With 0.5 left at game
    // time 10000, the next check falls at 10500; the lower bound of 1 keeps a real check from
    // becoming the "none" value.
    triggerCheck = check < 0.0f ? 0 : std::max(Now() + int32_t(std::lround(check * 1000.0f)), 1);
    releaseDistance = reader.ReadFloat();
    approachDistance = reader.ReadFloat();
    attackAltitude = reader.ReadFloat();
    leadDistance = reader.ReadFloat();
    route = eTag(reader.ReadString());
    targetWaypoint = eTag(reader.ReadString());
    // Both numbers later choose a case in Enter, so values outside the known range are rejected
    // while loading.
    if (state < StateNone || state > StateRoute || resumeState < StateNone || resumeState > StateRoute)
        reader.RaiseError("eOrderAttackAir", __LINE__, "Invalid air attack state");
    // Tells Process to resume the saved state instead of starting a new strike. The leg's own flag
    // is set only if a child order follows.
    loaded = true;
    resumedLeg = false;
    if (reader.Peek(SDL::kBlockStart)) {
        // The leg under way in a saved game: entering the state again would
        // plan it anew from where the aircraft is (and draw a pause's length
        // or a weapon switch again), so the loaded game would fly another line.
        reader.ReadBlockStart();
        if (eOrder* child = ReadChild(reader)) {
            SetChild(child);
            resumedLeg = true;
        }
        reader.ReadBlockEnd();
    }
}

// Floats are written exactly, so a loaded strike continues from the same points and distances.
void eAirAttack::Save(eSDLWriter& writer) const
{
    WriteSelectorBlock(writer, selector.get());
    WriteBool(writer, moveFromBack);
    WriteBool(writer, forcePlacement);
    WriteBool(writer, randomWeapon);
    writer.WriteInteger(state);
    writer.WriteInteger(resumeState);
    WriteVector(writer, target);
    WriteVector(writer, direction);
    WriteVector(writer, entry);
    WriteVector(writer, exit);
    writer.WriteFloatExact(cruiseAltitude);
    writer.WriteInteger(passes);
    writer.WriteInteger(groupSeed);
    WriteBool(writer, triggerHeld);
    // A check already due stays armed (due at once): written as the time
    // left, a negative value would load as no check at all.
    writer.WriteFloatExact(triggerCheck == 0 ? -1.0f : float(std::max(triggerCheck - Now(), 0)) / 1000.0f);
    writer.WriteFloatExact(releaseDistance);
    writer.WriteFloatExact(approachDistance);
    writer.WriteFloatExact(attackAltitude);
    writer.WriteFloatExact(leadDistance);
    writer.WriteString(route.Str());
    writer.WriteString(targetWaypoint.Str());
    // The leg's block is optional, and Load peeks for it. An order that has not started, or has no
    // child, writes none.
    if (state != StateNone && GetChild() && SavesProgress(*this, loaded)) {
        writer.Apply(eSDLWriter::BlockStart);
        WriteChild(writer, GetChild(), Vector2(0.0f, 0.0f), 0.0f);
        writer.Apply(eSDLWriter::BlockEnd);
    }
}

void RegisterAirAttackOrder()
{
    // The factory makes an empty order, which Load then fills; the name is the key it is
    // registered under, so renaming it breaks existing data that uses it.
    eOrder::Register(g_airAttack, "eAirAttack", []() -> eOrder* { return new eAirAttack(); });
}

} // namespace Order
