// What every state of the soldier's tree may call: the idle fallback, the
// hide search, self-healing and keeping pace with the squad leader.
#include "ai/humans/eHumanStates.h"

#include "ai/humans/eHuman.h"
#include "ai/humans/eHumanBrain.h"
#include "ai/humans/eHumanFsmHandler.h"
#include "ai/humans/eHumanTreeTime.h"
#include "ai/orders/eCoverOrders.h"
#include "ai/orders/eKitOrders.h"
#include "ai/orders/eMovementOrders.h"
#include "ai/orders/eUnitStateOrders.h"
#include "ai/paths/eCoverRequest.h"
#include "core/XRnd.h"
#include "core/eWorldScale.h"
#include "scene/eSceneState.h"
#include "units/actor/eActor.h"
#include "units/actor/eActorCover.h"
#include "units/chassis/eChassis.h"
#include "units/chassis/eChassisFoot.h"
#include "units/eActorParts.h"
#include "units/eOrderComplex.h"
#include "units/extenders/eVitalityExtender.h"
#include "units/inventory/eInventoryLocation.h"
#include "units/sensing/eActorSensor.h"

#include <cmath>

namespace Human {

namespace {

using Core::kMetre;
using Core::kPi;

// The tag set is built on the first call and handed out by reference afterwards, so repeated
// bandage searches allocate nothing new.
const eTags& BandageTags()
{
    static const eTags tags = [] {
        eTags t;
        t.Insert(eTag("bandage"));
        return t;
    }();
    return tags;
}

// Compares axis by axis with a tolerance of 0.00001, so float noise does not count as movement.
// TryHide uses it to tell whether the unit has left the spot of its last attempt.
bool SamePoint(const Vector3& a, const Vector3& b)
{
    return std::fabs(a.x - b.x) <= 0.00001f && std::fabs(a.y - b.y) <= 0.00001f && std::fabs(a.z - b.z) <= 0.00001f;
}

} // namespace

// Works down a ladder and stops at the first step that applies: a waypoint, the way back into the
// zone, the return asked for by the state mark, and last the idle request. The first three issue a
// brain order and return, so idling is only asked for when none of them had anything to do.
void eHumanState::Update()
{
    Actor::eBrain* brain = GetBrain();
    eActor* unit = Unit();
    SetLabel(std::string(), false);
    if (!brain || !unit)
        return;
    if (eOrder* waypoint = brain->NextWaypointOrder()) {
        brain->SetStateMark(false);
        unit->GetChassis().SetMovementMode(brain->MovementModeCode());
        unit->GetChassis().SetMovementType(brain->StanceCode());
        SetLabel(brain->WaypointDebugName(), true);
        eComplexOrder* order = NewBrainOrder();
        order->Push(waypoint);
        // Pushed behind the waypoint, so that event 12 reaches this state after the waypoint order
        // and not before it.
        order->Push(Order::eNotifyState::Create(this, 12));
        return;
    }
    if (!brain->HasOtherLeader() && brain->IsOutsideZone() && Scene::IsStarted()) {
        brain->SetStateMark(false);
        SetLabel("returnZone", true);
        eComplexOrder* order = NewBrainOrder();
        order->Push(Order::eMovementChange::Create(StanceIfAllowed(0), 0, 1));
        order->Push(Order::eMoveTask::Create(brain->zonePoint));
        return;
    }
    if (brain->flags & Actor::eBrain::FlagStateMark) {
        // The mark is spent before the hold test: a unit holding its position loses it too, stays
        // where it is and goes on to the idle request.
        brain->SetStateMark(false);
        if (!brain->IsHoldPosition()) {
            SetLabel("returning", true);
            eComplexOrder* order = NewBrainOrder();
            const Actor::eHumanBrain* human = HumanBrain();
            // Only a soldier who stood at the start and is now in another pose changes stance.
            // StanceIfAllowed turns the 0 into -1 when his brain refuses that pose.
            if (human && human->stoodAtStart && unit->GetChassis().GetCurrentPose() != 0)
                order->Push(Order::eMovementChange::Create(StanceIfAllowed(0), -1, 1));
            unit->GetChassis().SetMovementMode(0);
            order->Push(Order::eMoveTask::Create(brain->zonePoint));
            return;
        }
    }
    if (eHuman* human = dynamic_cast<eHuman*>(unit))
        if (eFsmHandler* handler = human->GetFsmHandler())
            handler->RequestIdle();
}

// Looks for cover within the radius and, when mayFlee is set, runs from the known threats if there
// is none. True means an order is under way. Once a place or a flight has been chosen, hideTried
// blocks another attempt from the same point; a search that found nothing sets no such block.
bool eHumanState::TryHide(float radiusMetres, bool mayFlee)
{
    eActor* unit = Unit();
    Actor::eBrain* brain = GetBrain();
    if (!unit || !brain)
        return false;
    const Vector3 here = unit->GetPosition();
    if (hideTried && SamePoint(hideOrigin, here))
        return false;
    hideTried = false;
    hideOrigin = here;
    // The draw happens only for callers that allow flight, and a value above 0.7 gives up this
    // attempt. As hideTried was cleared just before, the next call may draw again from the same
    // spot.
    if (mayFlee && XRnd::Fraction("rnd:h.hs.hide") > 0.7f)
        return false;
    Actor::eCover& cover = unit->GetCover();
    // Must be read before Release, because the choice of result and the label below depend on
    // whether the unit came from a place.
    const bool hadPlace = cover.HoldsPlace();
    cover.Release();
    eComplexOrder* order = NewBrainOrder();

    Cover::eRequest request(unit, here.XY(), radiusMetres * kMetre);
    const Actor::eHumanBrain* human = HumanBrain();
    request.target = human ? human->GetEnemy() : nullptr;
    if (request.Search() && !request.results.empty()) {
        // A unit that already had a place lets GetPlace choose, while one coming from the open
        // takes the first result. An index past the end counts as no cover found and falls through
        // to the flight below.
        const size_t index = hadPlace ? request.GetPlace(0.5f) : 0;
        if (index < request.results.size()) {
            hideTried = true;
            SetLabel(hadPlace ? "change_cover" : "to_cover", true);
            order->Push(Order::eMovementChange::Create(-1, 4, 1));
            order->Push(Order::eMoveToCover::Create(request.results[index]));
            // Event 11 makes OnEvent clear the label set above.
            order->Push(Order::eNotifyState::Create(this, 11));
            return true;
        }
    }
    const auto& hostiles = unit->GetSensor().Subjects(Actor::eSensor::ST_THREAT);
    if (!mayFlee || hostiles.empty())
        return false;
    hideTried = true;
    SetLabel("flee", true);
    order->Push(Order::eMovementChange::Create(0, 4, 1));
    Vector2 sum(0.0f, 0.0f);
    int count = 0;
    // Only subjects that are still valid targets enter the average; the zero test after the loop
    // also keeps the division below defined.
    for (const Actor::eSensorSubject* subject : hostiles) {
        if (!brain->IsTargetValid(*subject))
            continue;
        sum += subject->position.XY();
        ++count;
    }
    if (count == 0)
        return false;
    const Vector2 average = sum * (1.0f / float(count));
    const float d1 = XRnd::Fraction("rnd:h.hs.hide.runaway");
    const float s = XRnd::Symmetric("rnd:h.hs.hide.runaway");
    // Whole metres from 10 upwards: a draw of 0.55 gives floor(15.5), so 15 m.
    const float distance = std::floor(10.0f + 10.0f * d1) * kMetre;
    // The base direction points from the average threat position towards the unit, that is, away
    // from the threats. The random part turns it by s times 30 degrees, so s = 0.5 adds 15
    // degrees.
    const float angle = Vector2::Angle(here.XY() - average) + s * kPi / 6.0f;
    order->Push(Order::eMoveTask::Create(Vector2::FromPolar(angle, distance, here.XY())));
    return true;
}

// The limit is 70 percent of the maximum: out of 100, a health of 60 needs healing and 80 does
// not. A unit without a vitality extender never does.
bool eHumanState::NeedsHealing() const
{
    const Actor::eVitalityExtender* vitality = Actor::eVitalityExtender::OfEntity(Unit());
    return vitality && vitality->GetHealth() < 0.7f * vitality->GetMaxHealth();
}

bool eHumanState::HasBandage() const
{
    eActor* unit = Unit();
    if (!unit)
        return false;
    Inventory::eSquadSearch search(unit, false);
    return search.Next(BandageTags());
}

// The healing flag stays set until OnEvent receives event 15, which is queued behind the heal
// order, or event 2.
void eHumanState::StartHealing()
{
    SetLabel("healing", true);
    healing = true;
    eComplexOrder* order = NewBrainOrder();
    order->Push(Order::eHeal::Create());
    order->Push(Order::eNotifyState::Create(this, 15));
}

// A stamp of 0 means no threat was noted. With a stamp of 10000 the alarm lasts while the tree
// clock is below 15000.
bool eHumanState::RecentAlarm() const
{
    const eActor* unit = Unit();
    if (!unit)
        return false;
    const int32_t stamp = unit->GetSensor().lastThreat;
    return stamp != 0 && TreeNow() - stamp < 5000;
}

bool eHumanState::CheckSelfHeal()
{
    if (!IsDue(healDeadline) || !Scene::IsStarted())
        return false;
    // The next check is scheduled before the conditions are tested, so a refusal waits for the new
    // deadline as well and the inventory is not searched on every pass.
    DeadlineRandom(healDeadline, 1.0f, 2.0f);
    Actor::eBrain* brain = GetBrain();
    if (!brain || brain->IsDirectlyControlled() || !NeedsHealing() || !HasBandage() || RecentAlarm())
        return false;
    StartHealing();
    return true;
}

// An attack alert ends the clinging at once. With a start distance of 40 the soldier stays while
// more than 30 remain.
bool eHumanState::ClingsToCover() const
{
    const Actor::eHumanBrain* brain = HumanBrain();
    const eActor* unit = Unit();
    if (!brain || !unit || brain->GetAttackAlert())
        return false;
    // A retreating soldier stays in his cover until he has made a quarter
    // of his way back.
    return brain->GetTactic() == Actor::eHumanBrain::TacticRetreat && unit->GetCover().HoldsPlace() &&
           brain->retreatDistance > 0.75f * brain->retreatStartDistance;
}

// Both chassis must carry flag bit 0x10. HasOtherLeader is tested first because the leader is
// dereferenced without a check of its own.
bool eHumanState::CanMatchLeader() const
{
    const Actor::eBrain* brain = GetBrain();
    const eActor* unit = Unit();
    if (!brain || !unit || !brain->HasOtherLeader())
        return false;
    const eActor* leader = brain->GetSquadLeader();
    return (unit->GetChassis().flags & 0x10u) && (leader->GetChassis().flags & 0x10u);
}

// Copies the leader's pose, then his pace. If just one of the two is in pose 3, nothing is
// changed. The result reports the pace alone, so a pure change of pose can still return false.
bool eHumanState::MatchLeader()
{
    eActor* unit = Unit();
    const Actor::eBrain* brain = GetBrain();
    if (!unit || !brain || !brain->HasOtherLeader())
        return false;
    const int own = unit->GetChassis().GetCurrentPose();
    const int leader = brain->GetSquadLeader()->GetChassis().GetCurrentPose();
    if ((own == 3) != (leader == 3))
        return false;
    if (own != leader)
        unit->GetChassis().SetMovementType(leader);
    return AdjustPaceToLeader();
}

// Returns true only when a mode or speed was really changed. The distance is measured between the
// stored follow start and target, not from the unit's present position. Up to 4 m the pace is
// copied; beyond that the unit may only speed up.
bool eHumanState::AdjustPaceToLeader()
{
    eActor* unit = Unit();
    const Actor::eBrain* brain = GetBrain();
    if (!unit || !brain || !brain->HasOtherLeader())
        return false;
    eActor* leader = brain->GetSquadLeader();
    Actor::eChassis& own = unit->GetChassis();
    Actor::eChassis& lead = leader->GetChassis();
    const float d = Vector2::Distance(followStart, followTarget);
    if (d <= 4.0f * kMetre) {
        // A leader with a human brain has his movement mode copied; for any other leader the plain
        // speed is matched.
        if (Actor::HumanBrainOf(leader)) {
            if (own.movementMode == lead.movementMode)
                return false;
            own.SetMovementMode(lead.movementMode);
            return true;
        }
        if (own.movementSpeed == lead.movementSpeed)
            return false;
        own.SetMovementSpeed(lead.movementSpeed);
        return true;
    }
    // The follow distance covered in 5 s on top of the leader's pace.
    const float wanted = lead.movementSpeed + d / 5000.0f;
    auto* foot = dynamic_cast<Actor::eChassisFoot*>(&own);
    if (!foot || own.movementSpeed >= wanted)
        return false;
    const int stance = own.GetCurrentPose();
    int mode = own.movementMode;
    // Takes the first of the modes 0 to 7 that reaches the wanted speed in the present stance. If
    // none does, the mode stays as it is and the method returns false.
    for (int m = 0; m < 8; ++m) {
        if (own.GetModeSpeed(m, stance) >= wanted) {
            mode = m;
            break;
        }
    }
    if (mode == own.movementMode)
        return false;
    own.SetMovementMode(mode);
    return true;
}

// Both lengths are squared, so 40 stands for about 6.3 units and the factor 0.5 for about 0.7 of
// the distance. A shift of 10 units (100) counts for a unit 12 away (half of 144 is 72) but not
// for one 20 away (half of 400 is 200), so distant units keep their path longer.
bool eHumanState::FollowTargetMoved() const
{
    const Actor::eBrain* brain = GetBrain();
    const eActor* unit = Unit();
    if (!brain || !unit)
        return false;
    const Vector2 formation = brain->formationPosition;
    const float moved = (followTarget - formation).LengthSq();
    const float toUnit = (unit->GetPosition().XY() - formation).LengthSq();
    return moved > 40.0f && moved > 0.5f * toUnit;
}

} // namespace Human
