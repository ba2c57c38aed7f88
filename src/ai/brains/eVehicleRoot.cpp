/*
 * Runs a vehicle's AI as a brain state that decides when the crew gets out, where the vehicle goes
 * and what its idle guns look at. CheckTransitions walks a ranked list of interrupting checks, and
 * Update takes the first idle action that applies. Their choices become brain orders, and the
 * notify orders that end a sequence come back through OnEvent to clear flags or store a waypoint.
 * Both passes share the fields for following, searching, the threat ahead and the repairer, so a
 * value set in one steers the other. SaveState, ReadState and RestoreState must agree on the order
 * and meaning of the saved values.
 */
#include "ai/brains/eVehicleRoot.h"

#include "ai/brains/eAirborneBrain.h"
#include "ai/brains/eAnimalStates.h"
#include "ai/brains/eTargetSelector.h"
#include "ai/brains/eVehicleBrain.h"
#include "ai/orders/eBoardOrders.h"
#include "ai/orders/eEmitRules.h"
#include "ai/orders/eKitOrders.h"
#include "ai/orders/eMovementOrders.h"
#include "ai/orders/eUnitStateOrders.h"
#include "ai/orders/eWaitOrder.h"
#include "ai/orders/eWeaponOrders.h"
#include "ai/paths/ePP_Probe.h"
#include "ai/paths/ePP_Types.h"
#include "core/XRnd.h"
#include "core/eErrors.h"
#include "core/eQuantControl.h"
#include "core/eWorldScale.h"
#include "entity/eGameEntity.h"
#include "entity/interaction/eInteractionInfo.h"
#include "entity/physics/eBoarder.h"
#include "entity/physics/ePlacement.h"
#include "geometry/eBoundingAreas.h"
#include "scene/eSceneIds.h"
#include "scene/eSceneState.h"
#include "data/eSDLReader.h"
#include "data/eSDLWriter.h"
#include "units/actor/eActor.h"
#include "units/actor/eActorComponent.h"
#include "units/chassis/eChassis.h"
#include "units/eActorParts.h"
#include "units/eOrderComplex.h"
#include "units/extenders/eVitalityExtender.h"
#include "units/sensing/eActorSensor.h"
#include "units/weapons/eTarget.h"
#include "units/weapons/eWeapon.h"
#include "units/weapons/eWeaponMechanics.h"
#include "units/weapons/eWeaponPlace.h"
#include "units/weapons/eWeaponry.h"

#include <algorithm>
#include <iterator>
#include <cmath>

namespace Actor {

namespace {

// Kept at namespace scope because RegisterVehicleRoot passes it by reference and it has to outlive
// that call.
eBrainStateKind g_vehicleRoot;

// The issue tokens of the checks, one per name.
const char kEmitOnEnemy[] = "emit_on_enemy";
const char kEmitOnBurn[] = "emit_on_burn";
const char kEmitOnSink[] = "emit_on_sink";
const char kEmitOnUpsideDown[] = "emit_on_upside_down";
const char kEmitWrongCrew[] = "emit_wrong_crew";
const char kInterface[] = "interface";
const char kEmitOnAttack[] = "emit_on_attack";
const char kEmitCrewOnInjure[] = "emit_crew_on_injure";
const char kEmitOnMandie[] = "emit_on_mandie";
const char kEmitOnDestroy[] = "emit_on_destroy";
const char kFindingEnemy[] = "finding_enemy";
const char kMoving[] = "moving";
const char kFollowing[] = "following";
const char kRepairer[] = "repairer";
const char kCrush[] = "crush";
const char kCheckLastEnemy[] = "check_last_enemy";
// Saved by their place here: the check that issued the running brain
// order must own it again after a load, or the next pass drops it.
const char* const kTokens[] = {kEmitOnEnemy,   kEmitOnBurn,  kEmitOnSink,  kEmitOnUpsideDown, kEmitWrongCrew,
                               kInterface,     kEmitOnAttack, kEmitCrewOnInjure, kEmitOnMandie, kEmitOnDestroy,
                               kFindingEnemy,  kMoving,      kFollowing,   kRepairer,         kCrush,
                               kCheckLastEnemy};

using Core::kMetre;
using Core::kPi;
// 70 degrees in radians, the tilt from the world z axis at which IsUpsideDown begins to answer
// true; the matching cosine is about 0.342.
constexpr float kUpsideDown = 1.2217305f;
// LookAround marks its own attacks with this requester value and later resets just the weapons
// that still carry it.
constexpr int32_t kRequesterBrain = 2;
constexpr uint32_t kGameFlagStatic = 0x4;
// Where emitted units stand for the talk table: passengers out, fire.
constexpr int kTalkEmit = 10;
constexpr int kTalkBurn = 9;

int32_t Now()
{
    return GetGameTime();
}

float U()
{
    // The divisor is 2 to the 24th, so a step of 8388608 gives 0.5. This draw records no tag;
    // callers that want one call RecordTag beside a group of draws.
    return float(XRnd::Current().Step()) / 16777216.0f;
}

float U(const char* tag)
{
    return XRnd::Fraction(tag);
}

void RecordTag(const char* tag)
{
    // Draws outside the synced stream leave no trace in the ring, so the ring holds tags of synced
    // draws alone as far as this helper feeds it.
    if (XRnd::IsSyncedCurrent())
        XRndTagRing::Record(tag);
}

// A deadline between from and to seconds from now.
void StartBetween(eQuantTimer& timer, float from, float to)
{
    // The timer first covers just the width of the range, then its deadline is pushed back by the
    // lower bound. For 5 to 20 seconds that is a span of 15000 ms shifted by 5000 ms. The max
    // keeps the span at 1 ms or more when from and to are equal.
    timer.Start(std::max(1, int32_t((to - from) * 1000.0f)), true);
    timer.SetDeadline(timer.GetDeadline() + int32_t(from * 1000.0f));
}

bool IsDue(const eQuantTimer& timer)
{
    // A timer that was never armed counts as due, so a check behind it is not held back before its
    // first start.
    return !timer.IsArmed() || timer.GetDeadline() <= Now();
}

// The names every pass asks, interned once: the check runs for each vehicle
// every quant, and a name turned into a tag each time cost it most of its time.
struct eRootNames
{
    const eTag kRepaired{"repaired"};
    const eTag kTank{"tank"};
    const eTag kEmitPassangersOnEnemy{"emit_passangers_on_enemy"};
    const eTag kBurning{"burning"};
    const eTag kSinking{"sinking"};
    const eTag kEmitOnAttack{"emit_on_attack"};
    const eTag kEmitCrewOnInjure{"emit_crew_on_injure"};
    const eTag kEmitOnMandie{"emit_on_mandie"};
    const eTag kAirborne{"airborne"};
    const eTag kDestroyed{"destroyed"};
    const eTag kBody{"body"};
    const eTag kTurret{"turret"};
    const eTag kNoAutoRepair{"no_auto_repair"};
};

const eRootNames& Names()
{
    // Built on the first call, so no tag is interned during static initialisation, and the same
    // tags are reused afterwards.
    static const eRootNames names;
    return names;
}

bool HasFlagNamed(const eActor& actor, const eTag& name)
{
    return actor.HasFlag(eActor::FindAbleFlag(name));
}

bool HasDefinitionTag(const eActor& actor, const eTag& tag)
{
    // An actor without a generic has no definition to ask, so it simply lacks every tag; the test
    // must come before GetGeneric.
    return actor.HasGeneric() && actor.GetGeneric().props.Contains(tag);
}

float Distance2Planar(const Vector2& a, const Vector2& b)
{
    const Vector2 d = a - b;
    return d.x * d.x + d.y * d.y;
}

float Distance2(const Vector3& a, const Vector3& b)
{
    const Vector3 d = a - b;
    return d.x * d.x + d.y * d.y + d.z * d.z;
}

eOrder* Emit(int mode, Order::eEmitTo* rule)
{
    // Callers pass a freshly allocated rule, and this reference holds it while the order is being
    // created.
    eRefPtr<Order::eEmitTo> held(rule);
    return Order::eEmit::Create(-1, mode, held.Get());
}

eOrder* WaitThenEmit(float seconds, int mode, Order::eEmitTo* rule)
{
    auto* sequence = new eComplexOrder();
    sequence->Push(Order::eWait::Create(seconds));
    sequence->Push(Emit(mode, rule));
    return sequence;
}

// An abandoned vehicle accepts no one, whatever CanBeCrewedByActor would say, so the wrong crew
// check in CheckTransitions puts out whoever sits in it.
bool AcceptsCrewOf(const eActor& vehicle, const eActor& unit)
{
    if (vehicle.GetTags().Contains(eTag("abandoned")))
        return false;
    return eActor::CanBeCrewedByActor(&vehicle, &unit);
}

void LogLabel(eBrainState& state, const char* text)
{
    state.SetLabel(text, true);
}

} // namespace

// ---- geometry

bool eCrushCapsule::Contains(const Vector2& point) const
{
    // The capsule is tested by projecting the point on the segment and measuring to the nearest
    // spot. For a segment from (0,0) to (10,0) and the point (13,4), t is 1.3, clamped to 1, the
    // nearest spot is (10,0) and the squared distance 25, so a radius of 5 just contains it.
    const Vector2 d = end - start;
    const float length2 = d.x * d.x + d.y * d.y;
    float t = 0.0f;
    // With start and end equal the division would be by zero; t then stays 0 and the test becomes
    // a plain circle around start.
    if (length2 > 0.0f)
        t = std::clamp(((point.x - start.x) * d.x + (point.y - start.y) * d.y) / length2, 0.0f, 1.0f);
    const Vector2 nearest(start.x + d.x * t, start.y + d.y * t);
    return Distance2Planar(point, nearest) <= radius * radius;
}

// Builds the strip ahead of a moving vehicle. A velocity of (3,4) gives speed 5 and direction
// (0.6,0.8); with timeMs 10 the length is 50 unless minimumLength or width is larger. The strip
// starts 1.5 metres ahead of the position, and its radius adds the endangered vehicle's size and
// another 1.5 metres to the width.
eCrushCapsule MakeCrushDangerCapsule(const Vector2& position, const Vector2& velocity, float width,
                                     float vehicleRadius, float minimumLength, float timeMs)
{
    const float speed2 = velocity.x * velocity.x + velocity.y * velocity.y;
    Vector2 dir(1.0f, 0.0f);
    float speed = 0.0f;
    // Near standstill the direction cannot be normalised, so it falls back to the x axis and the
    // length to the larger of minimumLength and width.
    if (speed2 > 0.00001f) {
        speed = std::sqrt(speed2);
        dir = Vector2(velocity.x / speed, velocity.y / speed);
    }
    const float length = std::max({speed * timeMs, minimumLength, width});
    const float ahead = 1.5f * kMetre;
    eCrushCapsule capsule;
    capsule.start = Vector2(position.x + dir.x * ahead, position.y + dir.y * ahead);
    capsule.end = Vector2(position.x + dir.x * (ahead + length), position.y + dir.y * (ahead + length));
    capsule.radius = vehicleRadius + 1.5f * kMetre + width;
    return capsule;
}

bool IsUpsideDown(const eGameEntity& vehicle)
{
    // The tilt is the angle between the vehicle's own up axis and world z. A vehicle lying on its
    // side is at 90 degrees and already counts as upside down.
    const Vector3& up = vehicle.GetPlacement().Z;
    const float length = std::sqrt(up.x * up.x + up.y * up.y + up.z * up.z);
    // A zero axis has no angle, and dividing by its length would yield NaN; the clamp below
    // likewise keeps rounding from pushing acos out of its domain.
    if (length <= 0.0f)
        return false;
    return std::acos(std::clamp(up.z / length, -1.0f, 1.0f)) > kUpsideDown;
}

// Returns four distances growing by a fifth each, from 0.7 of the input. For 20 they are 14, 16.8,
// 20.16 and about 24.2, so the detour tries nearer spots before farther ones.
std::vector<float> DetourDistances(float metres)
{
    std::vector<float> out;
    float f = 0.7f;
    for (int i = 0; i < 4; ++i, f *= 1.2f)
        out.push_back(f * metres);
    return out;
}

// ---- the state

eVehicleBrain* eVS_Root::Brain() const
{
    return dynamic_cast<eVehicleBrain*>(GetBrain());
}

eActor* eVS_Root::Vehicle() const
{
    eBrain* brain = GetBrain();
    return brain ? brain->owner : nullptr;
}

eSensorSubject* eVS_Root::FirstTarget() const
{
    // Returns null while AI movement is not enabled, even if targets exist. The fight, approach
    // and detour steps all depend on this result, so they stop together in that case.
    eVehicleBrain* brain = Brain();
    if (!brain || brain->AiMove().mode != eMoveControl::ModeEnable || brain->targets.empty())
        return nullptr;
    return brain->targets.front();
}

bool eVS_Root::MayFight() const
{
    eActor* vehicle = Vehicle();
    if (!vehicle)
        return false;
    const eChassis& chassis = vehicle->GetChassis();
    if (!chassis.CanMove() || !chassis.CanCrewDrive())
        return false;
    // A vehicle told to hold its position may still fight when its sensor has an external source.
    return vehicle->GetSensor().GetExternal() != nullptr || !GetBrain()->IsHoldPosition();
}

// True for the destroyed tag, or when a component named body or turret is in state 1 or 2. Damage
// to other components does not count here.
bool eVS_Root::IsOutOfAction() const
{
    eActor* vehicle = Vehicle();
    if (!vehicle)
        return false;
    if (vehicle->GetTags().Contains(Names().kDestroyed))
        return true;
    for (const eComponent* component : vehicle->Components()) {
        if (!component || !component->description)
            continue;
        const eTag& name = component->GetName();
        if (name != Names().kBody && name != Names().kTurret)
            continue;
        if (component->state == 2 || component->state == 1)
            return true;
    }
    return false;
}

bool eVS_Root::HasRepairableDamage() const
{
    eActor* vehicle = Vehicle();
    if (!vehicle || !HasFlagNamed(*vehicle, Names().kRepaired))
        return false;
    // One component in state 1 is enough, provided it does not carry the repair flag yet and its
    // description gives a positive repair time; a part with repair time 0 is passed over.
    for (const eComponent* component : vehicle->Components())
        if (component && component->state == 1 && !(component->flags & eComponent::FlagRepair) &&
            component->description && component->description->repairTime > 0)
            return true;
    return false;
}

// A vehicle tagged as a tank is never in danger here. For others, each threatening tank that is
// alive and moving gets its own capsule, built from the limits read in OnEvent, and the first one
// that contains this vehicle settles the answer.
bool eVS_Root::InCrushDangerZone() const
{
    eActor* vehicle = Vehicle();
    if (!vehicle || HasDefinitionTag(*vehicle, Names().kTank))
        return false;
    const Vector2 at = vehicle->GetPosition().XY();
    for (const eSensorSubject* subject : vehicle->GetSensor().Subjects(1)) {
        if (!subject || !subject->HasRelation(eSensorSubject::RF_THREAT))
            continue;
        eActor* tank = subject->LiveActor();
        if (!tank || tank->HasGameFlag(kGameFlagStatic) || !HasDefinitionTag(*tank, Names().kTank))
            continue;
        const Vector3 velocity = tank->GetVelocity();
        // A standing tank is left out; its capsule would otherwise point along the x axis and flag
        // vehicles that merely stand beside it.
        if (velocity.x == 0.0f && velocity.y == 0.0f && velocity.z == 0.0f)
            continue;
        const eCrushCapsule capsule = MakeCrushDangerCapsule(tank->GetPosition().XY(), velocity.XY(), tank->GetSize(),
                                                             vehicle->GetSize(), dangerLength, dangerTime);
        if (capsule.Contains(at))
            return true;
    }
    return false;
}

// ReadState consumes these values in exactly this sequence, so a field added or moved here has to
// be added or moved there too.
void eVS_Root::SaveState(eSDLWriter& writer) const
{
    writer.WriteFloatExact(lastPosition.x);
    writer.WriteFloatExact(lastPosition.y);
    writer.WriteFloatExact(followPoint.x);
    writer.WriteFloatExact(followPoint.y);
    // Five flags are packed into one integer: following and threatAhead together are 2 + 8 = 10,
    // which RestoreState unpacks with the same masks.
    writer.WriteInteger(int32_t((movingOrdered ? 1 : 0) | (following ? 2 : 0) | (searching ? 4 : 0) |
                                (threatAhead ? 8 : 0) | (wrongCrewPending ? 16 : 0)));
    // Deadlines are stored by position; the timer list in RestoreState must name the same six in
    // the same order, or the timers would swap their meaning after a load.
    for (const eQuantTimer* timer : {&movingCheck, &lookTimer, &wrongCrewCheck, &repairerCheck, &repairDelay, &lookAtTimer})
        writer.WriteInteger(timer->GetDeadline());
    // The repairer is stored as an actor id, with 0 for none. A pointer would mean nothing in the
    // loaded scene.
    const eActor* unit = eActor::Cast(repairer.Get());
    writer.WriteInteger(unit ? int32_t(unit->GetActorId()) : 0);
    writer.WriteInteger(repairerTries);
    // Stays -1 when there is no brain or its token is not one of kTokens. Because the place in the
    // table is what gets saved, reordering the table changes what an existing save refers to.
    int32_t token = -1;
    if (const eBrain* brain = GetBrain())
        for (size_t i = 0; i < std::size(kTokens); ++i)
            if (brain->orderToken == kTokens[i])
                token = int32_t(i);
    writer.WriteInteger(token);
}

void eVS_Root::ReadState(eSDLReader& reader, eSaved& out)
{
    out.lastPosition.x = reader.ReadFloat();
    out.lastPosition.y = reader.ReadFloat();
    out.followPoint.x = reader.ReadFloat();
    out.followPoint.y = reader.ReadFloat();
    out.bits = reader.ReadInteger();
    for (int32_t& timer : out.timers)
        timer = reader.ReadInteger();
    out.repairer = uint16_t(reader.ReadInteger());
    out.repairerTries = reader.ReadInteger();
    int64_t token = -1;
    // If the next item is not a number, the token stays -1 and RestoreState leaves the brain's
    // token alone. A number outside the table raises an error, since it is used as an index later.
    if (reader.Peek(SDL::kNumber) && !reader.ReadIntegerIn(-1, int64_t(std::size(kTokens)) - 1, token))
        reader.RaiseError("eVehicleRoot", __LINE__, "vehicle root: issuing check " + std::to_string(token) + " unknown");
    out.orderToken = int32_t(token);
}

void eVS_Root::RestoreState(const eSaved& saved)
{
    lastPosition = saved.lastPosition;
    followPoint = saved.followPoint;
    movingOrdered = (saved.bits & 1) != 0;
    following = (saved.bits & 2) != 0;
    searching = (saved.bits & 4) != 0;
    threatAhead = (saved.bits & 8) != 0;
    wrongCrewPending = (saved.bits & 16) != 0;
    eQuantTimer* timers[] = {&movingCheck, &lookTimer, &wrongCrewCheck, &repairerCheck, &repairDelay, &lookAtTimer};
    for (size_t i = 0; i < 6; ++i)
        timers[i]->SetDeadline(saved.timers[i]);
    // Just the id is kept for now; CheckTransitions turns it into an actor on its first pass after
    // the load.
    pendingRepairer = saved.repairer;
    repairerTries = saved.repairerTries;
    // A token without a running order would name an owner for nothing, so it is set back only when
    // the brain has an order and the saved index is not -1.
    if (eBrain* brain = GetBrain(); brain && brain->GetBrainOrder() && saved.orderToken >= 0)
        brain->orderToken = kTokens[saved.orderToken];
    ran = true;
}

void eVS_Root::OnEvent(const eBrainEvent& event)
{
    eBrain* brain = GetBrain();
    switch (event.code) {
    case 1:
        name = "vehicle";
        if (brain) {
            // These two limits shape the capsule in InCrushDangerZone; 10 and 3.0 are the values
            // used if the constants are not defined.
            dangerTime = float(brain->GetConstantMs(eTag("crush/min_danger_zone_time"), 10));
            dangerLength = brain->GetConstantDistance(eTag("crush/min_danger_zone_length"), 3.0f);
        }
        movingOrdered = following = searching = false;
        // A position no vehicle can have. FollowLeader and FollowMoveTask give up when the vehicle
        // has not moved since their last order, and this keeps the first order from being taken
        // for such a case.
        lastPosition = Vector2(-1e38f, -1e38f);
        repairerCheck.SetDeadline(Now() + 1000);
        repairDelay.SetDeadline(Now() + 1000);
        StartBetween(lookAtTimer, 1.0f, 2.0f);
        repairerTries = 0;
        break;
    case kNotifyRepair:
        SendRepairer();
        break;
    // Arrives when the waypoint sequence built at the end of Update has run through; the zone
    // point is stored anew at that moment.
    case kNotifyWaypoint:
        if (brain) {
            brain->StoreZonePoint();
            if (event.param != 0)
                brain->flags |= eBrain::FlagUpdateRequested;
        }
        break;
    // Ends both a leader move and a task move. Clearing the flags keeps CheckTransitions from
    // interrupting or renewing a move that is already over.
    case kNotifyMoved:
        if (brain)
            brain->flags |= eBrain::FlagUpdateRequested;
        movingOrdered = following = searching = false;
        break;
    // The notification after a hull rotation lands here and needs no work; the next pass looks at
    // the guns afresh.
    default:
        break;
    }
}

// Runs the checks in falling priority. Each MayIssue gate stands before its check, and a false
// answer ends the pass, so the order of the blocks decides which check can override which. Moving
// a block changes that ranking.
void eVS_Root::CheckTransitions()
{
    eVehicleBrain* brain = Brain();
    eActor* vehicle = Vehicle();
    if (!brain || !vehicle)
        return;
    ran = true;
    // A loaded repairer, found once the scene holds every actor.
    if (pendingRepairer != 0) {
        uint16_t id = pendingRepairer;
        // Cleared before the lookup, so a repairer that is not found is given up instead of being
        // searched for on every pass.
        pendingRepairer = 0;
        Scene::RemapActorId(id);
        repairer = static_cast<eGameEntity*>(Scene::FindActorById(id));
    }
    const bool ai = brain->ControlSetting() == 0;
    eSensor& sensor = vehicle->GetSensor();
    eSensorSubject* first = FirstTarget();
    // Wider than the value of the same name in Update: here an external sensor is enough without
    // AI control. It is used at the end of this pass to remember the enemy.
    const bool fightable = !repairer.Get() && Scene::IsStarted() && (ai || sensor.GetExternal()) &&
                           brain->MayOpenFire() && first && MayFight();

    if (!MayIssue(kEmitOnEnemy))
        return;
    if (TakeControlIf(ai && !brain->targets.empty() && HasFlagNamed(*vehicle, Names().kEmitPassangersOnEnemy) &&
                      Order::HasHumanPlaces(*vehicle, 1))) {
        LogLabel(*this, "emit_passengers");
        RaiseTalkEvent(vehicle, kTalkEmit, 0);
        SetBrainOrder(Emit(Order::eEmit::KindPassengers, new Order::eEmitOnAttack(vehicle)));
        return;
    }
    if (!MayIssue(kEmitOnBurn))
        return;
    if (TakeControlIf(HasFlagNamed(*vehicle, Names().kBurning) && ai)) {
        LogLabel(*this, "burning");
        RaiseTalkEvent(vehicle, kTalkBurn, 0);
        const float u = U("rnd:a.vs_root.intrpt.e_on_burn");
        // The crew stays inside for a moment before leaving: with u at 0.5 the wait is 1 + 2 * 0.5
        // = 2 seconds.
        SetBrainOrder(WaitThenEmit(1.0f + 2.0f * u, Order::eEmit::KindAll, new Order::eEmitAndBurn(vehicle)));
        return;
    }
    if (!MayIssue(kEmitOnSink))
        return;
    if (TakeControlIf(HasFlagNamed(*vehicle, Names().kSinking))) {
        LogLabel(*this, "sinking");
        const float u = U("rnd:a.vs_root.intrpt.e_on_sync");
        // A shorter delay than for fire; u at 0.5 gives 0.3 + 0.25 = 0.55 seconds. Unlike fire,
        // sinking does not ask for AI control, so the crew of a player's vehicle gets out as well.
        SetBrainOrder(WaitThenEmit(0.3f + u / 2.0f, Order::eEmit::KindAll, new Order::eEmitOnSink(vehicle)));
    }
    if (!MayIssue(kEmitOnUpsideDown))
        return;
    if (TakeControlIf(IsUpsideDown(*vehicle))) {
        Interaction::eInfo info(vehicle);
        info.RaiseMappedEvent("upside_down");
        LogLabel(*this, "upsidedown");
        const float u = U("rnd:a.vs_root.intrpt.e_on_up_down");
        SetBrainOrder(WaitThenEmit(0.3f + u / 2.0f, Order::eEmit::KindAll, new Order::eEmitOnSink(vehicle)));
    }
    if (!MayIssue(kEmitWrongCrew))
        return;
    // Looks through the crew every 2.5 seconds, or at once on the next pass while someone was
    // found wrong in the last one.
    if (wrongCrewCheck.TickPeriodic(2.5f) || wrongCrewPending) {
        wrongCrewPending = false;
        const Entity::ePlacer& placer = vehicle->GetPlacer();
        for (uint16_t index : placer.GetHumanPlaces()) {
            if (index >= placer.GetPlaces().size())
                continue;
            const eActor* unit = eActor::Cast(placer.GetPlaces()[index].occupant.Get());
            if (!unit || AcceptsCrewOf(*vehicle, *unit))
                continue;
            Entity::eBoarder::eExit out;
            vehicle->GetBoarder().Disembark(out, int(index), nullptr, Vector3(0.0f, 0.0f, 0.0f));
            // One occupant is put out per pass, and the loop ends right after it. The flag is set
            // whatever Disembark returned, so a failed exit is tried again on the next pass; a
            // pass that finds nobody wrong goes back to the slow rhythm.
            wrongCrewPending = true;
            break;
        }
    }
    if (!MayIssue(kInterface))
        return;
    // Queued orders from outside take over from the brain; no brain order is set here, so nothing
    // competes with them.
    if (TakeControlIf(brain->HasQueuedOrders())) {
        LogLabel(*this, "interface");
        return;
    }
    if (!MayIssue(kEmitOnAttack))
        return;
    const bool aiMove = brain->AiMove().mode == eMoveControl::ModeEnable;
    if (TakeControlIf(aiMove && (brain->flags & eBrain::FlagAlarm14) && HasFlagNamed(*vehicle, Names().kEmitOnAttack))) {
        LogLabel(*this, "emit_on_attack");
        RaiseTalkEvent(vehicle, kTalkEmit, 0);
        SetBrainOrder(Emit(Order::eEmit::KindAll, new Order::eEmitOnAttack(vehicle)));
        return;
    }
    if (!MayIssue(kEmitCrewOnInjure))
        return;
    // Looks at the first crew threat alone and compares squares, which saves a root: the limit is
    // 3 metres, measured in three dimensions. An empty list or a null entry counts as no threat.
    const bool threatClose =
        !brain->crewThreats.empty() && brain->crewThreats.front() &&
        Distance2(brain->crewThreats.front()->position, vehicle->GetPosition()) <= (3.0f * kMetre) * (3.0f * kMetre);
    if (TakeControlIf(aiMove && ai && brain->crewHit && HasFlagNamed(*vehicle, Names().kEmitCrewOnInjure) &&
                      vehicle->GetWeaponry().GetSelectedPlace() && threatClose)) {
        LogLabel(*this, "emit_crew_on_injure");
        RaiseTalkEvent(vehicle, kTalkEmit, 0);
        SetBrainOrder(Emit(Order::eEmit::KindAll, new Order::eEmitOnAttack(vehicle)));
        return;
    }
    if (!MayIssue(kEmitOnMandie))
        return;
    if (brain->manDied && HasFlagNamed(*vehicle, Names().kEmitOnMandie)) {
        // The death is used up even if no passenger is left to get out, so it does not trigger
        // again later for someone who boards afterwards.
        brain->manDied = false;
        if (TakeControlIf(Order::HasHumanPlaces(*vehicle, 1))) {
            LogLabel(*this, "emit_on_mandie");
            SetBrainOrder(Emit(Order::eEmit::KindPassengers, new Order::eEmitOnAttack(vehicle)));
            return;
        }
    }
    if (!MayIssue(kEmitOnDestroy))
        return;
    if (IsOutOfAction()) {
        RaiseTalkEvent(vehicle, kTalkEmit, 0);
        SetBrainOrder(Emit(Order::eEmit::KindAll, new Order::eEmitOnAttack(vehicle)));
    }
    if (!MayIssue(kFindingEnemy))
        return;
    // Ends the search started in step 8 of Update once a target is known. No order is set, which
    // leaves the choice of what to do with the target to Update.
    if (searching && TakeControlIf(!brain->targets.empty())) {
        searching = false;
        return;
    }
    if (!MayIssue(kMoving))
        return;
    if ((brain->flags & eBrain::FlagMoving) && movingCheck.TickPeriodic(0.5f)) {
        const Vector3& at = vehicle->GetPosition();
        // Samples the threat 5 percent of the way to the destination: from x 0 to x 100 that is x
        // 5. The sample keeps the vehicle's own height.
        const Vector2 toward = at.XY() + (brain->destination - at.XY()) * 0.05f;
        const Vector3 ahead(toward.x, toward.y, at.z);
        threatAhead = sensor.GetThreatAt(at, false).tank < sensor.GetThreatAt(ahead, false).tank;
        // A move is interrupted only if an attack fell within the last second and the tank threat
        // grows ahead. FollowMoveTask reads the same threatAhead and then holds back for longer.
        if (TakeControlIf(movingOrdered && threatAhead && Now() - brain->lastAttackTime < 1000))
            return;
    }
    if (!MayIssue(kFollowing))
        return;
    if (following) {
        if (eActor* leader = brain->GetSquadLeader(); leader && leader != vehicle) {
            const Vector2 to = leader->GetPosition().XY();
            // Renews the move once the leader has drifted far from the ordered point, relative to
            // the distance still to go. Both sides are squared: a vehicle 20 metres from the
            // leader gives 0.5 * 400 = 200, so the leader must be more than about 14.1 metres from
            // followPoint. Close to the leader smaller drifts are enough.
            if (0.5f * Distance2Planar(vehicle->GetPosition().XY(), to) < Distance2Planar(followPoint, to)) {
                if (eOrder* order = FollowLeader()) {
                    (void)order;
                    return;
                }
                // FollowLeader refused, because the vehicle stands still or is near enough, so the
                // move is no longer tracked.
                following = false;
            }
        }
    }
    if (!MayIssue(kRepairer))
        return;
    // repairDelay gates both sending and watching. After SendRepairer sets it to 5 to 20 seconds,
    // the shorter repairerCheck cannot lead to a look at the repairer before that delay is over.
    if (IsDue(repairDelay) && ai && Scene::IsStarted()) {
        if (!repairer.Get() && brain->targets.empty() && vehicle->HasGameFlag(kGameFlagStatic) &&
            HasRepairableDamage() && !vehicle->GetTags().Contains(Names().kNoAutoRepair))
            SendRepairer();
        if (repairer.Get() && IsDue(repairerCheck))
            CheckRepairer();
    }
    if (!MayIssue(kCrush))
        return;
    if (TakeControlIf(InCrushDangerZone())) {
        SetBrainOrder(Emit(Order::eEmit::KindAll, new Order::eEmitOnAttack(vehicle)));
        return;
    }
    if (!MayIssue(kCheckLastEnemy))
        return;
    if (fightable && eTargetSelector::IsGroundTarget(*first)) {
        LogLabel(*this, "fight");
        // Keeps the enemy's place and uncertainty up to date while it can be fought. Once the
        // target list is empty, step 8 of Update searches around this last record.
        brain->lastEnemyValid = true;
        brain->lastEnemyPosition = first->position;
        const Vector3& p = first->position;
        if (std::fabs(p.x) <= 0.00001f && std::fabs(p.y) <= 0.00001f && std::fabs(p.z) <= 0.00001f)
            Core::LogWarning("eVehicleState", 607, "last enemy in zero bug!");
        brain->lastEnemyRadius = first->uncertainty;
    }
}

// Orders a move towards the squad leader and returns it, or returns null and drops the away state
// when there is no other leader, no progress or no need. Callers treat null as leave to try
// something else.
eOrder* eVS_Root::FollowLeader()
{
    eBrain* brain = GetBrain();
    eActor* vehicle = Vehicle();
    eActor* leader = brain->GetSquadLeader();
    if (!leader || leader == vehicle) {
        brain->SetAway(false);
        return nullptr;
    }
    // A freshly set away flag is consumed and lets one order through even if the vehicle stands
    // still. After that, no change of position since the last order means it is stuck or done, and
    // following ends.
    if (brain->flags & eBrain::FlagAwaySet) {
        brain->flags &= ~uint32_t(eBrain::FlagAwaySet);
    } else if (std::fabs(vehicle->GetPosition().x - lastPosition.x) <= 0.00001f &&
               std::fabs(vehicle->GetPosition().y - lastPosition.y) <= 0.00001f) {
        brain->SetAway(false);
        return nullptr;
    }
    // Starts a move from 15 metres on but aims for a circle of 0.9 * 15 = 13.5 metres. The gap
    // means that reaching the circle also ends the need to follow, so orders do not repeat at the
    // edge.
    if (Distance2(vehicle->GetPosition(), leader->GetPosition()) >= (15.0f * kMetre) * (15.0f * kMetre)) {
        following = true;
        followPoint = leader->GetPosition().XY();
        lastPosition = vehicle->GetPosition().XY();
        eComplexOrder* sequence = NewBrainOrder();
        sequence->Push(Order::eMoveTask::CreateInArea(eBoundingCircle2(followPoint, 0.9f * 15.0f * kMetre)));
        sequence->Push(Order::eNotifyState::Create(this, kNotifyMoved));
        return sequence;
    }
    brain->SetAway(false);
    return nullptr;
}

eOrder* eVS_Root::FollowMoveTask()
{
    eBrain* brain = GetBrain();
    eActor* vehicle = Vehicle();
    // Works like the away flag in FollowLeader: a new go-to passes once without the standstill
    // test, and later a vehicle that has not moved since its last order has its movement flags
    // cleared.
    if (brain->flags & eBrain::FlagGoTo) {
        brain->flags &= ~uint32_t(eBrain::FlagGoTo);
    } else if (std::fabs(vehicle->GetPosition().x - lastPosition.x) <= 0.00001f &&
               std::fabs(vehicle->GetPosition().y - lastPosition.y) <= 0.00001f) {
        brain->ClearMovementFlags();
        return nullptr;
    }
    // Waits until five seconds have passed since the last attack before driving into a stronger
    // tank threat. FlagMoving stays set, so Update asks again.
    if (threatAhead && Now() - brain->lastAttackTime < 5000)
        return nullptr;
    movingOrdered = true;
    lastPosition = vehicle->GetPosition().XY();
    eComplexOrder* sequence = NewBrainOrder();
    // On a waypoint route the stance and movement mode are put before the move, so they take
    // effect before the vehicle sets off.
    if (brain->flags & eBrain::FlagWaypointRoute)
        sequence->Push(Order::eMovementChange::Create(brain->StanceCode(), brain->MovementModeCode(), 1));
    sequence->Push(Order::eMoveTask::Create(brain->destination));
    sequence->Push(Order::eNotifyState::Create(this, kNotifyMoved));
    return sequence;
}

void eVS_Root::LookAround()
{
    eVehicleBrain* brain = Brain();
    eActor* vehicle = Vehicle();
    if (!brain->lookAround)
        return;
    Weapon::eWeaponry& weaponry = vehicle->GetWeaponry();
    if (weaponry.GetPlaces().empty() || !weaponry.GetPlaces().front())
        return;
    eWeapon* weapon = weaponry.GetPlaces().front()->GetWeapon();
    if (!weapon)
        return;
    // The first call just arms the timer, so a vehicle that has become idle waits first: with u at
    // 0.5, 7.5 seconds.
    if (!lookTimer.IsArmed()) {
        const float u = U("rnd:a.vs_root.look_arond.rtna");
        lookTimer.StartSeconds(5.0f + 5.0f * u);
        return;
    }
    if (!lookTimer.IsReached())
        return;
    const Vector3 p = weapon->GetAimer().GetAimPoint();
    float angle;
    // With this chassis flag the gun stays near the hull's heading: floor(-30 + 60 * u) gives
    // whole degrees, for example 0 at u 0.5 and -15 at u 0.25, and the next look comes sooner.
    if (vehicle->GetChassis().flags & 0x10) {
        lookTimer.StartSeconds(1.5f + 2.0f * U());
        const Vector3& x = vehicle->GetPlacement().X;
        angle = std::atan2(x.y, x.x) + std::floor(-30.0f + 60.0f * U()) * kPi / 180.0f;
    } else {
        // One counter serves all vehicles, so the alternation runs over their looks taken
        // together. Odd counts pick a direction from the full circle; even counts turn 90 degrees
        // or more away from the present aim, 135 degrees at a draw of 0.5.
        static uint32_t s_turns = 0;
        ++s_turns;
        if ((s_turns & 1u) == 0) {
            const Vector3 aim = weapon->GetTarget().IsNone() ? p + vehicle->GetPlacement().X : weapon->GetTarget().GetPosition();
            const float base = std::atan2(aim.y - p.y, aim.x - p.x);
            const float turn = std::floor(90.0f + 90.0f * U()) * kPi / 180.0f;
            angle = base + (U() - 0.5f < 0.0f ? -turn : turn);
        } else {
            angle = 2.0f * kPi * U();
            RecordTag("rnd:a.vs_root.look_arond.nmoving.1");
        }
        lookTimer.StartSeconds(2.5f + 6.0f * U());
    }
    RecordTag("rnd:a.vs_root.look_arond.moving");
    // Drops the aims that earlier looks set and leaves weapons with another requester alone.
    for (eWeapon* each : weaponry.GetWeapons())
        if (each && each->GetRequester() == kRequesterBrain)
            each->Reset(1);
    // A first weapon held by another requester keeps its target. Otherwise it gets a point 20
    // metres away at the height of its present aim.
    if (weapon->GetRequester() == 0) {
        const Vector3 point(p.x + std::cos(angle) * 20.0f * kMetre, p.y + std::sin(angle) * 20.0f * kMetre, p.z);
        weapon->Attack(eTarget(point), 0, kRequesterBrain);
    }
}

// Tries up to four spots around the target and orders a move to the first that is not blocked,
// lies in the zone if there is one, and can be planned. Control is taken only once such a move
// exists, so a failed detour leaves the current state as it was.
bool eVS_Root::Detour(const eSensorSubject& target)
{
    eBrain* brain = GetBrain();
    eActor* vehicle = Vehicle();
    const Vector3 d = vehicle->GetPosition() - target.position;
    const float t = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z) / kMetre;
    // The angle runs from the target to the vehicle, so the candidates lie around the target on
    // the vehicle's side.
    const float a0 = std::atan2(d.y, d.x);
    Pather::eAgent agent;
    agent.SetEntity(vehicle);
    const eBoundingCircle2 zone(brain->zonePoint, brain->GetMoveRadius());
    const std::vector<float> far = DetourDistances(t);
    for (int i = 0; i < 4; ++i) {
        float angle, distance;
        // Beyond 10 metres the bearing is shifted by a fixed 20 degrees and only the distance
        // varies between tries.
        if (t > 10.0f) {
            angle = a0 + 0.34906584f;
            distance = far[size_t(i)];
        } else {
            // Drawn into separate variables so that the sequence of draws is fixed; within one
            // expression the language leaves it open, and a synced stream depends on it. With both
            // at 0.5 and t at 6, the bearing is unchanged and the distance is 6 + 3 + 4.5 = 13.5
            // metres.
            const float u2 = U();
            const float u1 = U();
            RecordTag("rnd:a.vs_root.idl.a");
            angle = a0 + (u1 - 0.5f) * kPi;
            distance = t + 3.0f + 9.0f * u2;
        }
        const Vector2 candidate(target.position.x + std::cos(angle) * distance * kMetre,
                                target.position.y + std::sin(angle) * distance * kMetre);
        if (Pather::IsBlocked(agent, candidate) || (brain->IsZone() && !zone.ContainsPoint2(candidate)))
            continue;
        if (!BrainServices().planMove)
            continue;
        if (eOrder* move = BrainServices().planMove(*vehicle, candidate)) {
            TakeControl();
            SetBrainOrder(move);
            return true;
        }
    }
    return false;
}

void eVS_Root::Update()
{
    eVehicleBrain* brain = Brain();
    eActor* vehicle = Vehicle();
    if (!brain || !vehicle)
        return;
    const bool f1 = !repairer.Get() && Scene::IsStarted();
    const bool ai = brain->ControlSetting() == 0;
    const bool f2 = f1 && ai;
    eSensorSubject* first = FirstTarget();
    const bool fightable = f2 && brain->MayOpenFire() && first && MayFight();

    // 1. Looking.
    if (f1) {
        // With a point to look at and no target, the whole pass ends here even between two looks,
        // so none of the moves below starts while the flag is set.
        if ((brain->flags & eBrain::FlagLookAt) && !first) {
            if (lookAtTimer.IsArmed() && lookAtTimer.IsReached()) {
                LogLabel(*this, "look_at_point");
                StartBetween(lookAtTimer, 4.0f, 8.0f);
                SetBrainOrder(Order::eLookAt::Create(eTarget(brain->lookAt), false));
            }
            return;
        }
        if (f2 && !first)
            LookAround();
    }
    // 2. Waiting for the repairer.
    if (repairer.Get()) {
        // While a repairer is out the vehicle starts nothing new; CheckRepairer ends this wait by
        // clearing the pointer.
        LogLabel(*this, "waiting_for_repair");
        return;
    }
    // 3. Following a leader or a move task.
    if ((brain->flags & eBrain::FlagAway) && FollowLeader())
        return;
    if ((brain->flags & eBrain::FlagMoving) && FollowMoveTask())
        return;
    // 4. The hull turns for a gun that cannot traverse.
    if (f1 && first && !(brain->flags & eBrain::FlagLookAt) && vehicle->HasGameFlag(kGameFlagStatic) &&
        vehicle->GetChassis().CanMove()) {
        // The first gun that reports it must turn decides the rotation; the others get their
        // chance on a later pass.
        for (eWeapon* weapon : vehicle->GetWeaponry().GetWeapons()) {
            if (!weapon || weapon->GetAimer().state != Weapon::eWeaponAimer::MustTurn)
                continue;
            TakeControl();
            eComplexOrder* sequence = NewBrainOrder();
            sequence->Push(Order::eRotate::Create(weapon->GetTarget(), 0.05235988f));
            sequence->Push(Order::eNotifyState::Create(this, kNotifyRotated));
            return;
        }
    }
    // 5. Approaching a target out of range.
    if (fightable && brain->lookDistance >= 0.0f && eTargetSelector::IsGroundTarget(*first)) {
        // The goal circle is 5 percent smaller than the look distance, so a vehicle that stops at
        // its edge is within range and not right at the limit.
        const eBoundingCircle2 approach(first->position.XY(), 0.95f * brain->lookDistance);
        const eBoundingCircle2 zone(brain->zonePoint, brain->GetMoveRadius());
        const float reach = approach.radius + zone.radius;
        // Two circles meet when their centres are no farther apart than the sum of the radii. With
        // a look distance of 100 and a zone radius of 50, reach is 95 + 50 = 145. Without a zone
        // the approach is always allowed.
        const bool meets = !brain->IsZone() || Distance2Planar(approach.center, zone.center) <= reach * reach;
        if (meets) {
            TakeControl();
            LogLabel(*this, "approach");
            SetBrainOrder(Order::eMoveTask::CreateInArea(approach));
            return;
        }
    }
    // 6. A detour around a target that cannot be hit.
    if (fightable && brain->retargetDelay.IsArmed() && brain->retargetDelay.IsReached() &&
        eTargetSelector::IsGroundTarget(*first)) {
        LogLabel(*this, "detour");
        if (Detour(*first))
            return;
    }
    // 7. Back into the zone.
    if (TakeControlIf(f2 && !first && brain->IsOutsideZone())) {
        LogLabel(*this, "return_to_zone");
        SetBrainOrder(Order::eMoveTask::Create(brain->zonePoint));
        return;
    }
    // 8. Searching where the last enemy was.
    if (brain->lastEnemyValid && ai && MayFight() && !vehicle->GetWeaponry().GetPlaces().empty() &&
        !HasDefinitionTag(*vehicle, Names().kAirborne) && brain->targets.empty() && !(brain->flags & eBrain::FlagMoving)) {
        LogLabel(*this, "find_enemy");
        // Used up before the zone test, so an enemy last seen outside the zone is not considered
        // again on each pass.
        brain->lastEnemyValid = false;
        const float angle = U() * 2.0f * kPi;
        // The point lies on the rim of the uncertainty circle, not inside it: a draw of 0.25 gives
        // a quarter turn and puts it straight along y at the full radius.
        const Vector2 point(brain->lastEnemyPosition.x + std::cos(angle) * brain->lastEnemyRadius,
                            brain->lastEnemyPosition.y + std::sin(angle) * brain->lastEnemyRadius);
        if (brain->IsZone() && !eBoundingCircle2(brain->zonePoint, brain->GetMoveRadius()).ContainsPoint2(point))
            return;
        RecordTag("rnd:a.vs_root.idl.fe");
        // Lets CheckTransitions break off this search as soon as a target appears.
        searching = true;
        eComplexOrder* sequence = NewBrainOrder();
        sequence->Push(Order::eWait::Create(0.5f + U()));
        sequence->Push(Order::eMoveTask::Create(point));
        return;
    }
    // 9. The route.
    if (!fightable && vehicle->GetChassis().CanMove()) {
        if (eOrder* order = brain->NextWaypointOrder()) {
            eChassis& chassis = vehicle->GetChassis();
            // A speed other than zero takes precedence over the movement mode; zero stands for no
            // speed of its own.
            if (brain->movementSpeed != 0.0f)
                chassis.SetMovementSpeed(brain->movementSpeed);
            else
                chassis.SetMovementMode(brain->MovementModeCode());
            chassis.SetMovementType(brain->StanceCode());
            SetLabel(brain->WaypointDebugName(), true);
            eComplexOrder* sequence = NewBrainOrder();
            sequence->Push(order);
            sequence->Push(Order::eNotifyState::Create(this, kNotifyWaypoint));
            return;
        }
    }
    // Reached when no step applied; the label of the last action is removed so that it does not
    // outlive it.
    SetLabel(std::string(), false);
}

void eVS_Root::SendRepairer()
{
    eActor* vehicle = Vehicle();
    if (!vehicle)
        return;
    // A short delay set before anything can fail, so a vehicle without a suitable crew member
    // tries again after 1 to 3 seconds. Success replaces it with a longer one below.
    StartBetween(repairDelay, 1.0f, 3.0f);
    const Entity::ePlacer& placer = vehicle->GetPlacer();
    int chosen = -1;
    for (uint16_t index : placer.GetHumanPlaces()) {
        if (index >= placer.GetPlaces().size())
            continue;
        eGameEntity* occupant = placer.GetPlaces()[index].occupant.Get();
        if (!eActor::Cast(occupant))
            continue;
        // Overwritten on each actor found until one with a kit ends the loop. Without a kit on
        // board, the last actor in the list of human places is sent.
        chosen = int(index);
        if (Order::eSmartRepair::HasKit(occupant))
            break;
    }
    if (chosen < 0)
        return;
    // Taken before the exit, since the place may no longer name its occupant afterwards. It
    // becomes the repairer only when Disembark succeeds.
    eGameEntity* leaving = placer.GetPlaces()[size_t(chosen)].occupant.Get();
    eRefPtr<Order::eEmitTo> rule(new Order::eEmitAndRepair(vehicle));
    Entity::eBoarder::eExit out;
    if (!vehicle->GetBoarder().Disembark(out, chosen, rule.Get(), Vector3(0.0f, 0.0f, 0.0f)))
        return;
    repairer = leaving;
    repairerTries = 0;
    StartBetween(repairDelay, 5.0f, 20.0f);
    StartBetween(repairerCheck, 1.0f, 2.0f);
}

// Follows the unit sent out until it is dead, back in a place or given up. In between it leaves a
// working repairer alone and calls back one that is idle or alarmed.
void eVS_Root::CheckRepairer()
{
    eActor* vehicle = Vehicle();
    StartBetween(repairerCheck, 1.0f, 2.0f);
    eActor* unit = eActor::Cast(repairer.Get());
    if (!unit || !vehicle) {
        repairer = nullptr;
        return;
    }
    const eVitalityExtender* vitality = eVitalityExtender::OfEntity(unit);
    const int link = unit->GetPlaceLink().GetKind();
    // Dead, or back in a place: nothing more to watch.
    if ((vitality && vitality->IsDead()) || link == Entity::ePlaceLink::KindPlace ||
        link == Entity::ePlaceLink::KindHidden) {
        repairer = nullptr;
        return;
    }
    // Linked in some other way than to a place; the order to board waits until that link is gone.
    if (unit->IsLinked())
        return;
    const bool alarmed = unit->GetBrain() && (unit->GetBrain()->flags & eBrain::FlagAlarm14);
    const bool repairing = unit->GetTags().Contains(eTag("repairing"));
    if (repairing && !alarmed)
        return;
    StartBetween(repairerCheck, 3.0f, 5.0f);
    // Counts calls back, not looks: a unit that is still repairing undisturbed returns above
    // without using up a try. Past the limit the vehicle stops waiting and can act again.
    if (++repairerTries > kMaxRepairerTries) {
        repairer = nullptr;
        return;
    }
    // The unit stopped although damage remains, so the next attempt is put off for a long time. An
    // alarm, tested afterwards, replaces this with its own 20 to 40 seconds.
    if (!repairing && HasRepairableDamage())
        StartBetween(repairDelay, 30.0f, 120.0f);
    if (alarmed)
        StartBetween(repairDelay, 20.0f, 40.0f);
    // The pointer stays set after this order, so the vehicle keeps waiting; a later check sees the
    // unit in its place and clears it.
    unit->AddOrder(Order::eBoard::Create(vehicle, eTag()), eActor::OrderMode{5, 0});
}

// Has to run before a brain can ask for the state by the name "vehicle". Each call of the factory
// allocates a new state, so timers and flags are not shared between vehicles.
void RegisterVehicleRoot()
{
    eBrainState::Register(g_vehicleRoot, "vehicle", []() -> eBrainState* { return new eVS_Root(); }, 0);
}

} // namespace Actor
