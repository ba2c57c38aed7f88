/*
 * Drives a soldier in battle as a state that chooses one action at a time and issues it as an
 * order. The base supplies the attack, the cover searches, healing, the reaction to injury and the
 * battle moves, and the open-ground state decides among them. CheckTransitions looks for reasons
 * to break off what is under way, while Update walks a fixed list of choices and stops at the
 * first that takes hold. Many orders end with a notification whose code comes back through
 * OnEvent, which resets label, move kind and deadlines. The deadlines, moveKind, moveStart and
 * retryCount are shared by these steps, so a new action has to leave them consistent.
 */
#include "ai/humans/eHumanBattle.h"

#include "ai/humans/eHumanTreeSave.h"
#include "ai/brains/eAttackPositionLocator.h"
#include "ai/brains/eTargetSelector.h"
#include "ai/humans/eHumanBrain.h"
#include "ai/humans/eHumanTreeTime.h"
#include "ai/orders/eCoverOrders.h"
#include "ai/orders/eFightOrder.h"
#include "ai/orders/eMovementOrders.h"
#include "ai/orders/eUnitStateOrders.h"
#include "ai/orders/eWeaponOrders.h"
#include "ai/paths/ePP_Probe.h"
#include "ai/paths/ePP_Tasks.h"
#include "core/XRnd.h"
#include "core/eWorldScale.h"
#include "entity/terrain/eTerritory.h"
#include "units/actor/eActor.h"
#include "units/actor/eActorCover.h"
#include "units/actor/eFsm.h"
#include "units/actor/eSquad.h"
#include "units/chassis/eChassis.h"
#include "units/eActorParts.h"
#include "units/eOrderComplex.h"
#include "units/sensing/eActorSensor.h"
#include "units/weapons/eAmmo.h"
#include "units/weapons/eHitPoints.h"
#include "units/weapons/eWeapon.h"
#include "units/weapons/eWeaponry.h"

#include <cmath>
#include <string>

namespace Human {

namespace {

using Core::kMetre;
using Core::kPi;
using Core::kFiveDegrees;

// Names of the transition rows, asked for through MayIssue in CheckTransitions. A new name also
// belongs in the list in AddBattleTokens.
const char kBoardCannon[] = "board_cannon";
const char kStopAdvance[] = "stop_advance";
const char kStopDetour[] = "stop_detour";
const char kStopFight[] = "stop_fight";
const char kMoveLikeCommander[] = "move_like_commander";
const char kMoveFollow[] = "move_follow";
const char kHealingStop[] = "healing_stop";
const char kHealingRestore[] = "healing_restore";
const char kInjuredByEnemy[] = "injured_by_enemy";

// MoveKindName indexes this table by move kind after a check against MoveKindCount, so it needs
// one name a kind, in the same order.
const char* const kMoveKindNames[] = {"std",  "detour", "advance", "retreat",  "task",
                                      "fight", "follow", "rush_ahead", "rush_back"};

// The tolerance is so small that in practice only a unit that has not moved since the point was
// stored matches.
bool SamePoint(const Vector3& a, const Vector3& b)
{
    return std::fabs(a.x - b.x) <= 0.00001f && std::fabs(a.y - b.y) <= 0.00001f && std::fabs(a.z - b.z) <= 0.00001f;
}

// Positive angles turn counterclockwise: (1, 0) turned by a quarter circle becomes (0, 1). The
// length is kept.
Vector2 Turned(const Vector2& v, float angle)
{
    const float c = std::cos(angle), s = std::sin(angle);
    return Vector2(v.x * c - v.y * s, v.x * s + v.y * c);
}

// A planned path from the unit toward the point within the cost limit.
bool PlanPath(eActor& unit, const Vector2& to, float costLimit, Pather::ePath& path)
{
    Pather::eAgent agent;
    agent.SetEntity(&unit);
    Pather::Task::ePoint task(to, true);
    task.costLimit = costLimit;
    path.Clear();
    // A path of fewer than two points leads nowhere and counts as a failure. Use the path only
    // when this returns true.
    return task.Plan(agent, path, unit.GetPosition().XY()) && path.done && path.points.size() >= 2;
}

} // namespace

void AddBattleTokens()
{
    AddIssueTokens({kBoardCannon, kStopAdvance, kStopDetour, kStopFight, kMoveLikeCommander, kMoveFollow, kHealingStop, kHealingRestore, kInjuredByEnemy});
}

// ---- validators

bool eCoversForHeal::Reject(const Cover::ePlace& place)
{
    // Only squatting and standing covers hide a soldier bandaging himself.
    return place.hide_pose < Cover::PoseSquat;
}

// True drops the place. What stays is at least minDistance away and within 60 degrees of the
// direction, as 0.5 is the cosine of 60. With direction (1, 0) an offset of (3, 4) gives 3 / 5 =
// 0.6 and stays, while (2, 4) gives about 0.45 and goes. The direction must have unit length.
bool eDirectionValidator::Reject(const Cover::ePlace& place)
{
    const Vector2 offset = place.position - centre;
    if (offset.LengthSq() < minDistance * minDistance)
        return true;
    // With a minimum distance of zero the direction is not tested at all.
    if (minDistance > 0.0f) {
        const float length = offset.Length();
        if (length <= 0.0f || Vector2::Dot(offset, direction) / length < 0.5f)
            return true;
    }
    return false;
}

// ---- the battle base

const char* eBattleGeneric::MoveKindName(int kind)
{
    return kind >= 0 && kind < MoveKindCount ? kMoveKindNames[kind] : "std";
}

eBattleGeneric::eBattleGeneric()
{
    tags.Insert(eTag("battle"));
}

void eBattleGeneric::OnEvent(const Actor::eBrainEvent& event)
{
    eHumanState::OnEvent(event);
    switch (event.code) {
    case 1:
        // A derived state that calls this handler first can put its own name over it, as
        // eOutdoorsBattle does.
        name = "battle_generic";
        retryCount = 0;
        break;
    case 2:
        // No delay for stance and battle move, so both can be tried at once; the cover exchange
        // waits 1 to 2 s.
        DeadlineIn(stanceDeadline, 0.0f);
        DeadlineIn(battleMoveDeadline, 0.0f);
        DeadlineRandom(updateCoverDeadline, 1.0f, 2.0f);
        moveKind = MoveStd;
        moveStartValid = false;
        break;
    // Sent by the order from TryAttack after its fire order; the pause spaces the attacks.
    case 16:
        if (Actor::eHumanBrain* brain = HumanBrain())
            brain->StartFirePause();
        break;
    case 17:
        SetLabel(std::string(), true);
        // Has to run before moveKind is reset: the form eOutdoorsBattle gives this method reads
        // moveKind to tell a rush from other moves.
        RestartMoveTimer();
        moveKind = MoveStd;
        DeadlineRandom(healDeadline, 2.0f, 5.0f);
        if (Actor::eBrain* brain = GetBrain())
            brain->RequestRethink();
        break;
    default:
        break;
    }
}

void eBattleGeneric::RestartMoveTimer()
{
    DeadlineRandom(battleMoveDeadline, 1.0f, 2.0f);
}

// Horizontal distance to the position the sensor subject holds, in world units. Without an enemy
// the result is 0, which looks like contact, so callers check for an enemy first.
float eBattleGeneric::EnemyDistance() const
{
    const Actor::eHumanBrain* brain = HumanBrain();
    const eActor* unit = Unit();
    if (!brain || !unit || !brain->GetEnemy())
        return 0.0f;
    return Vector2::Distance(unit->GetPosition().XY(), brain->GetEnemy()->position.XY());
}

// Only PrepareReady issues an order; the other results just set a label, and the caller decides
// from the returned code whether to detour or aim. A subject without a living actor is labelled as
// ground.
int eBattleGeneric::TryAttack(Actor::eSensorSubject& subject, const char* context)
{
    Actor::eHumanBrain* brain = HumanBrain();
    if (!brain)
        return Actor::eHumanBrain::PrepareNoAim;
    eTarget target;
    const int result = brain->PrepareAttack(subject, target);
    std::string text = context ? std::string("(") + context + ")" : std::string();
    text += " --> ";
    eActor* aimed = subject.LiveActor();
    text += aimed ? eEntity::GetName(aimed) : "ground";
    if (result == Actor::eHumanBrain::PrepareReady) {
        SetLabel("attacking" + text, true);
        eComplexOrder* order = NewBrainOrder();
        order->Push(Order::eWeaponFire::Create(target, 4, false));
        order->Push(Order::eNotifyState::Create(this, 16));
    } else if (result == Actor::eHumanBrain::PrepareNoAmmo || result == Actor::eHumanBrain::PrepareNoAim) {
        SetLabel("want_attack" + text, false);
    } else {
        SetLabel("wait_attack" + text, false);
    }
    return result;
}

// An attack alert overrides everything. Otherwise a soldier with the hold tactic moves only when
// he has a move task, and a directly controlled one only as squad leader with such a task.
bool eBattleGeneric::MayBattleMove() const
{
    const Actor::eHumanBrain* brain = HumanBrain();
    if (!brain)
        return false;
    if (brain->GetAttackAlert())
        return true;
    const bool moving = (brain->flags & Actor::eBrain::FlagMoving) != 0;
    return (brain->GetTactic() != Actor::eHumanBrain::TacticHold || moving) &&
           (!brain->IsDirectlyControlled() || (brain->IsSquadLeader() && moving));
}

// Decides whether a battle move is made standing up: on retreat, hard advance or alert, provided
// pose 0 can be taken. BattleMove otherwise passes -1 in place of a pose.
bool eBattleGeneric::MayStandToMove() const
{
    const Actor::eHumanBrain* brain = HumanBrain();
    if (!brain)
        return false;
    const int tactic = brain->GetTactic();
    return (tactic == Actor::eHumanBrain::TacticRetreat || tactic == Actor::eHumanBrain::TacticAdvanceHard ||
            brain->GetAttackAlert()) &&
           brain->CanTakePose(0);
}

// Finds the circle he should stay in; false means he is not bound and the outputs are not to be
// used. Under another leader the centre is the mean position of the squad, so members at (0, 0)
// and (4, 2) give (2, 1). Otherwise the brain's own zone counts, and an attack alert lifts both.
bool eBattleGeneric::GetZone(Vector2& centre, float& radius) const
{
    const Actor::eHumanBrain* brain = HumanBrain();
    if (!brain || brain->GetAttackAlert())
        return false;
    if (brain->HasOtherLeader() && brain->squad) {
        Vector2 sum(0.0f, 0.0f);
        int count = 0;
        for (const Actor::eSquad::eMember& member : brain->squad->members)
            if (member.actor) {
                sum += member.actor->GetPosition().XY();
                ++count;
            }
        // Guards the division; a squad without actors falls through to the brain's own zone.
        if (count > 0) {
            centre = sum * (1.0f / float(count));
            radius = brain->squad->GetRadius();
            return true;
        }
    }
    if (brain->IsZone() || brain->IsRouteSuspended()) {
        centre = brain->zonePoint;
        radius = brain->GetMoveRadius();
        return true;
    }
    return false;
}

bool eBattleGeneric::IsPointAllowed(const Vector2& point) const
{
    Vector2 centre;
    float radius = 0.0f;
    if (!GetZone(centre, radius))
        return true;
    const float d = Vector2::Distance(point, centre);
    if (d <= radius)
        return true;
    const eActor* unit = Unit();
    // Outside the zone a point is allowed if it lies no farther out than he does now. With radius
    // 10 and himself at 15, a point at 12 passes and one at 16 does not, so he can return by
    // steps.
    return unit && d <= Vector2::Distance(unit->GetPosition().XY(), centre);
}

// Call it when a move is about to be ordered, while the unit still stands at its start. BattleMove
// and FollowCommander compare that start with the later position to notice a move that led
// nowhere. The count of failed searches begins anew.
void eBattleGeneric::SetMoveKind(bool toCover, int kind)
{
    SetLabel(std::string(MoveKindName(kind)) + (toCover ? "_to_cover" : "_move"), true);
    moveKind = kind;
    if (const eActor* unit = Unit()) {
        moveStart = unit->GetPosition();
        moveStartValid = true;
    }
    retryCount = 0;
}

Cover::eRequest eBattleGeneric::MakeRequest(const Vector2& centre, float radiusMetres) const
{
    // The centre comes in world units but the radius in metres. The weights are zeroed so that a
    // caller names just the ones that count for its search.
    Cover::eRequest request(Unit(), centre, radiusMetres * kMetre);
    for (float& weight : request.weights)
        weight = 0.0f;
    Vector2 zoneCentre;
    float zoneRadius = 0.0f;
    if (GetZone(zoneCentre, zoneRadius))
        request.bounds = eBoundingCircle2(zoneCentre, zoneRadius);
    if (const Actor::eHumanBrain* brain = HumanBrain())
        request.target = brain->GetEnemy();
    return request;
}

bool eBattleGeneric::PickCover(Cover::ePlace& out, Cover::eRequest& request)
{
    if (!request.Search() || request.results.empty())
        return false;
    const size_t index = request.GetPlace(0.5f);
    // GetPlace may return an index beyond the results, which counts as nothing found; out is then
    // left as it was.
    if (index >= request.results.size())
        return false;
    out = request.results[index];
    return true;
}

bool eBattleGeneric::FindCoverNear(Cover::ePlace& out, float radiusMetres)
{
    const eActor* unit = Unit();
    if (!unit)
        return false;
    Cover::eRequest request = MakeRequest(unit->GetPosition().XY(), radiusMetres);
    request.weights[0] = request.weights[1] = request.weights[2] = 10.0f;
    return PickCover(out, request);
}

bool eBattleGeneric::FindCoverToward(Cover::ePlace& out, const Vector2& direction, float a, float b)
{
    const eActor* unit = Unit();
    const Actor::eHumanBrain* brain = HumanBrain();
    if (!unit || !brain)
        return false;
    const Vector2 here = unit->GetPosition().XY();
    // The circle is centred half its radius ahead. With a = 8 it lies 4 m forward and covers from
    // 4 m behind to 12 m ahead, and the validator then cuts away what is behind or nearer than b
    // metres. The direction must have unit length.
    Cover::eRequest request = MakeRequest(here + direction * (0.5f * a * kMetre), a);
    eDirectionValidator validator;
    validator.centre = here;
    validator.minDistance = b * kMetre;
    validator.direction = direction;
    // The request only borrows the validator, so this local has to live until PickCover is done.
    request.validator = &validator;
    request.weights[0] = request.weights[2] = 10.0f;
    const int tactic = brain->GetTactic();
    // Relies on the order of the tactic values, from giving ground up to advancing. A tactic
    // between the two bounds gets no extra weights.
    if (tactic <= Actor::eHumanBrain::TacticFallBack)
        request.weights[3] = request.weights[5] = 10.0f;
    else if (tactic >= Actor::eHumanBrain::TacticAdvance)
        request.weights[4] = request.weights[1] = 10.0f;
    return PickCover(out, request);
}

// A fresh alarm stops the bandaging at once; true when that took control.
bool eBattleGeneric::StopHealingUnderFire()
{
    if (!TakeControlIf(healing && RecentAlarm()))
        return false;
    eActor* unit = Unit();
    // The animation is told to stop only if it is in a healing state; the flag and the deadline
    // are reset in either case.
    if (unit && unit->HasFsm() && unit->GetFsm().CurrentStateHas(eTag("healing")))
        unit->GetFsm().Request(0, eTag("stop-heal-fast"), 2, "none");
    // Keeps RequestHealCover from starting the bandage again straight after the alarm.
    DeadlineRandom(healDeadline, 3.0f, 5.0f);
    healing = false;
    return true;
}

bool eBattleGeneric::RequestHealCover()
{
    if (!IsDue(healDeadline))
        return false;
    // Set again before the checks, so a refusal also waits 1 to 2 s and the scan of threats does
    // not run on every update.
    DeadlineRandom(healDeadline, 1.0f, 2.0f);
    Actor::eHumanBrain* brain = HumanBrain();
    eActor* unit = Unit();
    if (!brain || !unit || brain->IsDirectlyControlled() || !NeedsHealing() || !HasBandage() || RecentAlarm())
        return false;
    const Actor::eCover& cover = unit->GetCover();
    const Actor::eSensorSubject* enemy = brain->GetEnemy();
    // Already behind a wall as seen from the enemy, in a cover that hides at least a squatting
    // man: he bandages there without looking at other threats.
    if (cover.HoldsPlace() && cover.place.hide_pose >= Cover::PoseSquat && enemy &&
        cover.place.IsWallBetween(enemy->position.XY(), unit->GetPosition().XY())) {
        StartHealing();
        return true;
    }
    const Vector3 here = unit->GetPosition();
    for (const Actor::eSensorSubject* subject : unit->GetSensor().Subjects(Actor::eSensor::ST_THREAT)) {
        eActor* threat = subject->LiveActor();
        if (!subject->HasRelation(Actor::eSensorSubject::RF_THREAT) || !threat)
            continue;
        // A threat matters when he is inside either its subject range or its own view range. With
        // 30 and 50 a distance of 40 still counts, as only the first is exceeded. Squares are
        // compared to avoid the root.
        const float threatRadius = threat->GetSensor().viewRange;
        const float d2 = Vector3::DistanceSq(here, subject->position);
        if (d2 >= subject->range * subject->range && d2 >= threatRadius * threatRadius)
            continue;
        // Threatened: only now and then does he look for a cover to heal in.
        if (XRnd::Fraction("rnd:h.hs.heal_req_b.cm") <= 0.7f || !brain->MayEngage())
            return false;
        // About three tries in ten get this far. The first threat in reach settles the outcome,
        // since each way on from here returns.
        Cover::eRequest request = MakeRequest(here.XY(), 7.0f);
        request.weights[0] = request.weights[2] = 10.0f;
        request.weights[3] = 5.0f;
        eCoversForHeal validator;
        request.validator = &validator;
        Cover::ePlace place;
        if (!PickCover(place, request))
            return false;
        eComplexOrder* order = NewBrainOrder();
        order->Push(Order::eMovementChange::Create(-1, 4, 1));
        order->Push(Order::eMoveToCover::Create(place));
        // Code 11 makes eOutdoorsBattle leave the battle state once he has arrived.
        order->Push(Order::eNotifyState::Create(this, 11));
        return true;
    }
    // No threat reaches him, so he bandages on the spot.
    StartHealing();
    return true;
}

// Tries a nearby cover first and a lower stance second. It refuses when the enemy is closer than
// 10 m or a cover is already held, and CheckTransitions answers a refusal by making the battle
// move due at once.
bool eBattleGeneric::ReactToInjury()
{
    Actor::eHumanBrain* brain = HumanBrain();
    eActor* unit = Unit();
    if (!brain || !unit || !brain->GetEnemy())
        return false;
    if (EnemyDistance() < 10.0f * kMetre || unit->GetCover().HoldsPlace())
        return false;
    // A man told to hold his position runs to cover only when his enemy is the one who raised the
    // attack alert.
    if (!brain->IsHoldPosition() || brain->GetEnemy() == brain->GetAttackAlert()) {
        Cover::ePlace place;
        if (TakeControlIf(FindCoverNear(place, 4.0f))) {
            SetLabel("injured_to_cover", true);
            eComplexOrder* order = NewBrainOrder();
            order->Push(Order::eMovementChange::Create(-1, 4, 1));
            order->Push(Order::eMoveToCover::Create(place));
            order->Push(Order::eNotifyState::Create(this, 17));
            return true;
        }
    }
    // Pose 1 is lying, and there is nothing lower to take.
    const int pose = unit->GetChassis().GetCurrentPose();
    if (pose == 1)
        return false;
    // Shortly after his last shot he keeps a stance he can still hit from.
    const bool recent = TreeNow() - brain->lastAttackTime < 5000;
    // The locator is asked only if the last attack is less than 5000 on the tree clock ago; after
    // that a stance passes without the test.
    const auto canHit = [&](int stance) {
        if (!recent)
            return true;
        eAttackPositionLocator locator(*unit, brain->target);
        return locator.CanHitFrom(stance);
    };
    int stance = -1;
    // Lying down is preferred. Squatting is considered only from a standing pose, so he never
    // rises because of a wound.
    if (TakeControlIf(brain->CanTakePose(1) && canHit(1))) {
        SetLabel("injured_crawl", true);
        stance = 1;
    } else if (TakeControlIf(pose == 0 && brain->CanTakePose(2) && canHit(2))) {
        SetLabel("injured_squat", true);
        stance = 2;
    } else {
        return false;
    }
    // Without this delay the attack stance in Update could raise him again right away.
    DeadlineRandom(stanceDeadline, 4.0f, 7.0f);
    SetBrainOrder(Order::eMovementChange::Create(stance, 2, 1));
    return true;
}

bool eBattleGeneric::TakeAttackStance()
{
    Actor::eHumanBrain* brain = HumanBrain();
    if (!brain || !brain->GetEnemy())
        return false;
    int stance = -1;
    if (!brain->FindAttackPosition(stance) || stance < 0)
        return false;
    // Before lying down he is turned to the enemy, and the rotation is queued first for that
    // reason. Other stances need just the pose change.
    if (stance == 1) {
        eComplexOrder* order = NewBrainOrder();
        order->Push(Order::eRotate::Create(eTarget(brain->GetEnemy()->position), 0.0f));
        order->Push(Order::eMovementChange::Create(1, 2, 1));
    } else {
        SetBrainOrder(Order::eMovementChange::Create(stance, 2, 1));
    }
    return true;
}

bool eBattleGeneric::InventoryUpkeep(bool first, bool allowNew, bool allowOld)
{
    Actor::eHumanBrain* brain = HumanBrain();
    if (!brain)
        return false;
    Actor::eHumanBrain::ePickupPlan plan;
    plan.first = first;
    plan.allowNew = allowNew;
    plan.allowOld = allowOld;
    // A plan without an order counts as a failure, so label and current order stay as they are.
    if (!brain->TryPickup(plan) || !plan.order)
        return false;
    SetLabel(plan.name, true);
    // The plan gives up ownership here; reading plan.order afterwards would give null.
    SetBrainOrder(plan.order.release());
    return true;
}

bool eBattleGeneric::UpdateCover()
{
    Actor::eHumanBrain* brain = HumanBrain();
    eActor* unit = Unit();
    if (!brain || !unit || !brain->GetEnemy())
        return false;
    const Actor::eCover& cover = unit->GetCover();
    const Vector2 enemy = brain->GetEnemy()->position.XY();
    // A cover that already puts a wall between him and the enemy is kept without a search.
    if (cover.HoldsPlace() && cover.place.IsWallBetween(enemy, unit->GetPosition().XY()))
        return false;
    Cover::eRequest request = MakeRequest(unit->GetPosition().XY(), 2.0f);
    request.weights[0] = request.weights[1] = request.weights[2] = 10.0f;
    Cover::ePlace best;
    if (!PickCover(best, request))
        return false;
    // Without a cover of his own any place found is an improvement.
    bool better = !cover.HoldsPlace();
    if (!better) {
        // The present place scored as the search scores its own: a swap
        // must win by a clear margin.
        Cover::ePlace current = cover.place;
        // Done on a copy, so the held place keeps its own exposure and factors while Check scores
        // this one.
        current.exposure = 0;
        current.factors[0] = 0.0f;
        request.Check(current);
        // The margin is 12 points: a present score of 30 gives way to 43 but not to 42. It stops
        // him from swapping between two places of nearly equal worth.
        better = current.score + 10.0f + 2.0f < best.score;
    }
    if (!better)
        return false;
    SetLabel("update_cover", true);
    // Counted as a rush, so RestartMoveTimer can give it the short pause when the move ends.
    SetMoveKind(true, MoveRushAhead);
    eComplexOrder* order = NewBrainOrder();
    order->Push(Order::eMovementChange::Create(-1, 4, 1));
    order->Push(Order::eMoveToCover::Create(best));
    order->Push(Order::eNotifyState::Create(this, 17));
    return true;
}

bool eBattleGeneric::BattleMove()
{
    Actor::eHumanBrain* brain = HumanBrain();
    eActor* unit = Unit();
    if (!brain || !unit)
        return false;
    const Vector3 here3 = unit->GetPosition();
    const Vector2 here = here3.XY();
    const int tactic = brain->GetTactic();
    int kind = MoveStd;
    // All four are metres: a is the reach of the cover search and b its least distance, while c
    // and d bound the length of a move over open ground.
    float a = 0.0f, b = 0.0f, c = 0.0f, d = 0.0f;
    Vector2 direction(1.0f, 0.0f);
    // The cover search belongs to the first attempt. Once a path search has failed, retryCount is
    // above zero and later attempts go straight to open ground.
    bool firstTry = retryCount == 0;
    bool chosen = false;
    const bool hasTask = (brain->flags & Actor::eBrain::FlagMoving) != 0;
    if (hasTask) {
        Vector2 toward = brain->destination - here;
        // Taken before normalising, which loses the length.
        const float m = toward.Length();
        toward.Normalize();
        Actor::eSensor& sensor = unit->GetSensor();
        const Vector2 ahead = here + toward * (5.0f * kMetre);
        // Unless he is advancing, less human threat here than 5 m ahead puts the task off. The
        // flag stays set and the tactic chooses the move this time.
        const bool safer = tactic < Actor::eHumanBrain::TacticAdvance &&
                           sensor.GetThreatAt(here3, false).human <
                               sensor.GetThreatAt(Vector3(ahead.x, ahead.y, here3.z), false).human;
        if (!safer) {
            kind = MoveTask;
            a = 8.0f, b = 3.0f, c = 3.0f, d = 6.0f;
            direction = toward;
            // Within 10 cm of the destination the task is done; clearing the flags ends it.
            if (m < 0.1f * kMetre) {
                brain->ClearMovementFlags();
                return false;
            }
            // The last stretch is walked exactly: with 5 m left c and d are both 5, so the random
            // length below is 5 as well. The cover search is skipped because it would lead him off
            // the destination.
            if (m < 8.0f * kMetre) {
                c = d = m / kMetre;
                firstTry = false;
            }
            chosen = true;
        }
    }
    if (!chosen) {
        if (tactic >= Actor::eHumanBrain::TacticAdvance || brain->GetAttackAlert()) {
            Actor::eWeapon* weapon = unit->GetWeaponry().GetCurrentWeapon();
            const Actor::eSensorSubject* enemy = brain->GetEnemy();
            // Advancing needs a weapon and an enemy that counts as a ground target.
            if (!weapon || !enemy || !eTargetSelector::IsGroundTarget(*enemy))
                return false;
            // Too far to shoot, he makes a longer advance; with the enemy in range a short rush
            // will do.
            if (weapon->GetRange() < EnemyDistance()) {
                kind = MoveAdvance;
                a = 9.0f, b = 2.0f, c = 2.0f, d = 6.0f;
            } else {
                kind = MoveRushAhead;
                a = 5.0f, b = 2.0f, c = 1.0f, d = 3.0f;
            }
            direction = enemy->position.XY() - here;
            direction.Normalize();
        } else if (tactic == Actor::eHumanBrain::TacticHold) {
            // Update lets a holding soldier without an alert in only with a move task, and here
            // that task was put off because of the threat ahead. He stays.
            return false;
        } else {
            if (tactic == Actor::eHumanBrain::TacticFallBack || brain->IsLeaderDirectlyControlled()) {
                kind = MoveRushBack;
                a = 5.0f, b = 2.0f, c = 1.0f, d = 3.0f;
            } else {
                kind = MoveRetreat;
                a = 10.0f, b = 3.0f, c = 3.0f, d = 7.0f;
            }
            // The result is a point, so his own position is subtracted to get a direction. It is
            // probed halfway between a and b: 3.5 m for a rush back and 6.5 m for a retreat.
            const Vector2 safest = unit->GetSensor().FindSafestDirection(0.5f * (a + b) * kMetre);
            direction = safest - here;
            direction.Normalize();
            // The product of two draws favours small turns and stays within 30 degrees to either
            // side: 0.5 and 0.4 give 0.2 of 30, or 6 degrees.
            const float s1 = XRnd::Symmetric("rnd:h.battleg.move.retr");
            const float u2 = XRnd::Fraction("rnd:h.battleg.move.retr");
            direction = Turned(direction, s1 * u2 * kPi / 6.0f);
        }
    }
    if (moveStartValid && SamePoint(moveStart, here3)) {
        // The last battle move left him where he stood.
        DeadlineRandom(battleMoveDeadline, 1.0f, 3.0f);
        // Forgetting the start lets the next attempt through; otherwise a man still standing here
        // would be refused each time. A move task is given up along with it.
        moveStartValid = false;
        if (hasTask)
            brain->ClearMovementFlags();
        return false;
    }
    const int stance = MayStandToMove() ? 0 : -1;
    if (firstTry) {
        Cover::ePlace place;
        if (FindCoverToward(place, direction, a, b)) {
            SetMoveKind(true, kind);
            eComplexOrder* order = NewBrainOrder();
            order->Push(Order::eMovementChange::Create(stance, 4, 1));
            order->Push(Order::eMoveToCover::Create(place));
            order->Push(Order::eNotifyState::Create(this, 17));
            return true;
        }
    }
    // A random length between c and d: with 2 and 6 a draw of 0.5 gives 4 m.
    const float distance = (c + (d - c) * XRnd::Fraction("rnd:h.battleg.move.retr")) * kMetre;
    const Vector2 point = here + direction * distance;
    if (!IsPointAllowed(point))
        return false;
    Pather::ePath path;
    // The cost limit is the distance doubled once more for each failed attempt. For a distance of
    // 4 it is 8, then 16, then 32, so a direct way is wanted first and longer ways round are
    // accepted later.
    if (PlanPath(*unit, point, std::ldexp(distance, retryCount + 1), path) && path.cost > 0.0f) {
        SetMoveKind(false, kind);
        eComplexOrder* order = NewBrainOrder();
        order->Push(Order::eMovementChange::Create(stance, 5, 1));
        order->Push(Order::eMove::Create(path, 0));
        order->Push(Order::eNotifyState::Create(this, 17));
        return true;
    }
    // Success resets this count in SetMoveKind, so it holds failures in a row.
    ++retryCount;
    DeadlineRandom(battleMoveDeadline, 1.0f, 2.0f);
    if (retryCount > 5 && hasTask) {
        // Six failed searches: the move task cannot be walked.
        retryCount = 0;
        brain->ClearMovementFlags();
    }
    return false;
}

// ---- the open-ground battle

void eOutdoorsBattle::OnEvent(const Actor::eBrainEvent& event)
{
    // The base goes first, so codes 1, 2 and 17 find its defaults already set and replace some of
    // them.
    eBattleGeneric::OnEvent(event);
    Actor::eBrain* brain = GetBrain();
    switch (event.code) {
    case 1:
        name = "battle";
        detourCount = 0;
        // A brain that does not declare it is warned about and gets 0: no
        // hand fight at all.
        fightDistance = brain ? brain->GetConstant(eTag("fight/distance")) * kMetre : 0.0f;
        break;
    case 2:
        followDelayed = false;
        // Overrides the zero delay the base has just set for the stance.
        DeadlineIn(stanceDeadline, 0.1f);
        DeadlineIn(handFightDeadline, 0.0f);
        DeadlineIn(reAimDeadline, 0.0f);
        DeadlineIn(detourDeadline, 0.0f);
        DeadlineIn(followDeadline, 0.0f);
        DeadlineRandom(healDeadline, 3.0f, 5.0f);
        aimTarget.Clear();
        detourCount = 0;
        if (eActor* unit = Unit())
            unit->GetChassis().SetMovementMode(2);
        break;
    case 11:
        Leave(0);
        break;
    case 17:
        // Keeps him for a moment in the place he has just reached before UpdateCover looks for
        // another.
        DeadlineRandom(updateCoverDeadline, 1.0f, 2.0f);
        break;
    case 18:
        moveKind = MoveStd;
        DeadlineRandom(handFightDeadline, 10.0f, 15.0f);
        break;
    // Sent after looking or aiming; the rethink keeps the battle going once such an order has run
    // out.
    case 19:
        if (brain)
            brain->RequestRethink();
        break;
    // Sent at the end of a follow move. The cover exchange waits longer than after a battle move.
    case 20:
        SetLabel(std::string(), true);
        DeadlineRandom(updateCoverDeadline, 3.0f, 8.0f);
        moveKind = MoveStd;
        if (brain)
            brain->RequestRethink();
        break;
    default:
        break;
    }
}

void eOutdoorsBattle::RestartMoveTimer()
{
    const Actor::eHumanBrain* brain = HumanBrain();
    const int tactic = brain ? brain->GetTactic() : Actor::eHumanBrain::TacticHold;
    // Falling back waits 2 to 4 s and advancing 5 to 10 s. Other tactics, hard advance among them,
    // leave the deadline untouched.
    if (tactic == Actor::eHumanBrain::TacticFallBack)
        DeadlineRandom(battleMoveDeadline, 2.0f, 4.0f);
    else if (tactic == Actor::eHumanBrain::TacticAdvance)
        DeadlineRandom(battleMoveDeadline, 5.0f, 10.0f);
    // If the deadline has run out by now, a rush is still followed by a short pause. After other
    // moves the next one may start at once.
    if (IsDue(battleMoveDeadline) && (moveKind == MoveRushAhead || moveKind == MoveRushBack))
        DeadlineRandom(battleMoveDeadline, 1.0f, 2.0f);
}

bool eOutdoorsBattle::ChooseAimTarget(eTarget& out, const Actor::eSensorSubject& enemy)
{
    // Cleared first, so a false return leaves no target behind.
    out.Clear();
    eActor* unit = Unit();
    Actor::eHumanBrain* brain = HumanBrain();
    Actor::eWeapon* weapon = unit ? unit->GetWeaponry().GetCurrentWeapon() : nullptr;
    if (!weapon || !brain || !weapon->IsReady() ||
        !eTargetSelector::IsInReach(*weapon, enemy.position, enemy.LiveActor()))
        return false;
    // With nothing loaded there is no ammunition to choose, and the aim point is worked out with a
    // null choice.
    const eTargetSelectAmmoChoice* choice =
        weapon->GetAmmo().GetStuff() ? brain->ChooseAmmunition(*weapon, enemy) : nullptr;
    eTargetSelector::ChooseAimPoint(out, false, *weapon, enemy, choice);
    return !out.IsNone();
}

// The rows are tested from top to bottom, and the first that takes control ends the check. A
// refused MayIssue ends it too, so a token guards the rows after it as well as its own.
void eOutdoorsBattle::CheckTransitions()
{
    Actor::eHumanBrain* brain = HumanBrain();
    eActor* unit = Unit();
    if (!brain || !unit)
        return;
    Actor::eSensorSubject* enemy = brain->GetEnemy();
    if (!enemy) {
        Leave(0);
        return;
    }
    const float d = EnemyDistance();
    // Nothing hands a soldier a gun to man yet; the row keeps its place.
    if (!MayIssue(kBoardCannon) || !MayIssue(kStopAdvance))
        return;
    if (moveKind == MoveAdvance) {
        const Actor::eWeapon* weapon = unit->GetWeaponry().GetCurrentWeapon();
        // He breaks off the advance at 80 percent of the range: with a range of 50, once the enemy
        // is nearer than 40. The margin keeps the enemy in range if he steps back a little.
        if (TakeControlIf(weapon && weapon->GetRange() * 0.8f > d))
            return;
    }
    if (!MayIssue(kStopDetour))
        return;
    // An unarmed deadline counts as due, so the first check of a detour is immediate and the next
    // ones follow every half second. The target found is thrown away; it matters only that one
    // exists.
    if (moveKind == MoveDetour && (!detourCheckDeadline.IsArmed() || IsDue(detourCheckDeadline))) {
        DeadlineIn(detourCheckDeadline, 0.5f);
        eTarget probe;
        if (TakeControlIf(ChooseAimTarget(probe, *enemy)))
            return;
    }
    if (!MayIssue(kStopFight))
        return;
    if (moveKind == MoveFight) {
        // A fight begins inside fightDistance but ends beyond twice that, so small steps back do
        // not end it. The second limit is the 10 s set by HandFight.
        if (TakeControlIf(d > 2.0f * fightDistance || IsDue(fightStopDeadline))) {
            moveKind = MoveStd;
            return;
        }
    }
    if (!MayIssue(kMoveLikeCommander))
        return;
    if (moveKind == MoveTask && CanMatchLeader())
        MatchLeader();
    if (!MayIssue(kMoveFollow))
        return;
    if (moveKind == MoveFollow) {
        // Following ends when he is no longer away from his place or no longer has another man as
        // leader.
        if (TakeControlIf(!(brain->flags & Actor::eBrain::FlagAway) || !brain->HasOtherLeader()))
            return;
        if (TakeControlIf(FollowTargetMoved()))
            return;
        if (CanMatchLeader())
            MatchLeader();
    }
    if (!MayIssue(kHealingStop))
        return;
    if (StopHealingUnderFire())
        return;
    // Nothing hands a soldier an item to take yet; the row keeps its place.
    if (!MayIssue(kHealingRestore) || !MayIssue(kInjuredByEnemy))
        return;
    // When there is no cover or lower stance to take, the battle move becomes due so that he at
    // least leaves the spot.
    if ((brain->flags & Actor::eBrain::FlagInjured) && !brain->IsDirectlyControlled() && !ReactToInjury())
        DeadlineIn(battleMoveDeadline, 0.0f);
}

bool eOutdoorsBattle::LookAtPoint()
{
    Actor::eHumanBrain* brain = HumanBrain();
    if (!brain || !(brain->flags & Actor::eBrain::FlagLookAt) || !brain->MayLookAround())
        return false;
    if (IsDue(lookDeadline)) {
        DeadlineRandom(lookDeadline, 4.0f, 6.0f);
        SetLabel("look_at_point", true);
        eComplexOrder* order = NewBrainOrder();
        order->Push(Order::eLookAt::Create(eTarget(brain->lookAt), false));
        order->Push(Order::eNotifyState::Create(this, 19));
    }
    // True even when the look was not renewed: the caller must not put another order over the one
    // still running.
    return true;
}

bool eOutdoorsBattle::HandFight(eActor& enemy)
{
    eActor* unit = Unit();
    if (!unit)
        return false;
    const Vector3 at = enemy.GetPosition();
    // An enemy more than 2 m above the terrain, on a roof for instance, is not attacked by hand;
    // the next try is put off.
    const bool high = at.z - Scene::GetTerrainHeight(at) > 2.0f * kMetre;
    if (high)
        DeadlineRandom(handFightDeadline, 0.5f, 1.0f);
    if (!IsPointAllowed(at.XY())) {
        DeadlineRandom(handFightDeadline, 0.5f, 1.0f);
        return false;
    }
    if (high)
        return false;
    SetLabel("hand_fight", true);
    Pather::ePath path;
    // The limit is the impassable cost itself, so the search is about whether the enemy can be
    // reached, not how far the way is.
    if (!PlanPath(*unit, at.XY(), Pather::kImpassable, path)) {
        DeadlineRandom(handFightDeadline, 1.0f, 3.0f);
        return false;
    }
    DeadlineRandom(handFightDeadline, 0.5f, 1.0f);
    moveKind = MoveFight;
    DeadlineIn(fightStopDeadline, 10.0f);
    eComplexOrder* order = NewBrainOrder();
    order->Push(Order::eMovementChange::Create(-1, 2, 1));
    order->Push(Order::eFight::Create(&enemy));
    order->Push(Order::eNotifyState::Create(this, 18));
    return true;
}

bool eOutdoorsBattle::Detour()
{
    eActor* unit = Unit();
    if (!unit)
        return false;
    eAttackPosition result;
    result.stance = -1;
    ++detourCount;
    // The radius grows by half with each failure: 1.5, 2.25, 3.4, 5.1, 7.6 and 11.4 m. The sixth
    // passes 10, so that search still runs, but the count then starts over after a longer pause.
    const float factor = std::pow(1.5f, float(detourCount));
    lastDetourRadius = factor * kMetre;
    if (factor > 10.0f) {
        detourCount = 0;
        DeadlineRandom(detourDeadline, 1.0f, 2.5f);
    } else {
        DeadlineRandom(detourDeadline, 0.3f, 1.0f);
    }
    eAttackPositionLocator locator(*unit, aimTarget);
    Vector2 centre;
    float radius = 0.0f;
    if (GetZone(centre, radius))
        locator.limitZone = eBoundingCircle2(centre, radius);
    if (!locator.Find(result, lastDetourRadius))
        return false;
    // Whatever was found, the next detour starts with the small radius again, even if the stance
    // change below has to wait.
    detourCount = 0;
    if (result.kind == eAttackPosition::KindCover) {
        SetMoveKind(true, MoveDetour);
        eComplexOrder* order = NewBrainOrder();
        order->Push(Order::eMovementChange::Create(-1, 5, 1));
        order->Push(Order::eMoveToCover::Create(result.place));
        order->Push(Order::eNotifyState::Create(this, 17));
        return true;
    }
    if (result.kind == eAttackPosition::KindPoint) {
        SetMoveKind(false, MoveDetour);
        eComplexOrder* order = NewBrainOrder();
        order->Push(Order::eMovementChange::Create(result.stance, 5, 1));
        order->Push(Order::eMoveTask::Create(result.point));
        order->Push(Order::eNotifyState::Create(this, 17));
        return true;
    }
    // He can hit from where he stands by changing his pose alone, which waits for the stance
    // deadline like other pose changes.
    if (result.kind == eAttackPosition::KindHere && IsDue(stanceDeadline)) {
        SetLabel("detour_pose", true);
        DeadlineRandom(stanceDeadline, 2.0f, 4.0f);
        SetBrainOrder(Order::eMovementChange::Create(result.stance, 5, 1));
        return true;
    }
    return false;
}

bool eOutdoorsBattle::FollowCommander()
{
    Actor::eBrain* brain = GetBrain();
    eActor* unit = Unit();
    if (!brain || !unit)
        return false;
    SetLabel("follow_commander", true);
    // A freshly set away flag is used up here and skips the standstill test once. Later calls give
    // up following when the last move left him on the same spot.
    if (brain->flags & Actor::eBrain::FlagAwaySet) {
        brain->flags &= ~uint32_t(Actor::eBrain::FlagAwaySet);
    } else if (moveStartValid && SamePoint(moveStart, unit->GetPosition())) {
        moveStartValid = false;
        brain->SetAway(false);
        return false;
    }
    moveKind = MoveFollow;
    moveStart = unit->GetPosition();
    moveStartValid = true;
    followStart = unit->GetPosition().XY();
    followTarget = brain->formationPosition;
    AdjustPaceToLeader();
    eComplexOrder* order = NewBrainOrder();
    order->Push(Order::eMoveTask::Create(followTarget));
    order->Push(Order::eNotifyState::Create(this, 20));
    return true;
}

bool eOutdoorsBattle::ChooseFollow(bool inReach)
{
    Actor::eHumanBrain* brain = HumanBrain();
    if (!brain)
        return false;
    const eActor* leader = brain->GetSquadLeader();
    // A leader on the move is followed without a draw.
    if (leader && leader->GetTags().Contains(eTag("move")))
        return FollowCommander();
    const float u = XRnd::Fraction("rnd:h.otdb.flof");
    // The chance to follow falls as the enemy becomes more pressing: 0.9 out of reach, 0.75 with
    // an old position, 0.6 with one younger than 2000 on the tree clock and 0.4 when he is seen.
    float p = 0.9f;
    if (inReach) {
        const Actor::eSensorSubject* enemy = brain->GetEnemy();
        if (enemy && enemy->Has(Actor::eSensorSubject::SF_SEEN))
            p = 0.4f;
        else if (enemy && TreeNow() - enemy->positionTime < 2000)
            p = 0.6f;
        else
            p = 0.75f;
    }
    if (u <= p || followDelayed) {
        followDelayed = false;
        return FollowCommander();
    }
    // Wait 2 or 3 s; the next decision always follows.
    const float w = std::floor(2.0f + 2.0f * XRnd::Fraction("rnd:h.otdb.flof.ns"));
    DeadlineIn(followDeadline, w);
    // The stance waits just as long, so he does not change his pose while he hesitates.
    DeadlineIn(stanceDeadline, w);
    followDelayed = true;
    return false;
}

void eOutdoorsBattle::Update()
{
    Actor::eHumanBrain* brain = HumanBrain();
    eActor* unit = Unit();
    if (!brain || !unit)
        return;
    // Healing comes before the test for an enemy, so he can bandage himself without one.
    if (RequestHealCover())
        return;
    if (!brain->GetEnemy())
        return;
    if (IsDue(stanceDeadline) && TakeAttackStance()) {
        DeadlineRandom(stanceDeadline, 2.0f, 4.0f);
        DeadlineRandom(updateCoverDeadline, 2.0f, 5.0f);
        return;
    }
    Actor::eWeapon* weapon = unit->GetWeaponry().GetCurrentWeapon();
    Actor::eSensorSubject* enemy = brain->GetEnemy();
    const float d = EnemyDistance();
    const int32_t now = TreeNow();

    // Hand fighting needs a standing soldier and a living, classified human whose position is less
    // than 5000 old. A fightDistance of 0 turns it off. HandFight must stay last in the condition,
    // because it sets deadlines and issues orders.
    if (IsDue(handFightDeadline) && fightDistance > 0.0f && d < fightDistance &&
        unit->GetChassis().GetCurrentPose() == 0 && enemy->HasRelation(Actor::eSensorSubject::RF_CLASSIFIED) &&
        brain->MayEngage() && brain->MayOpenFire() && now - enemy->positionTime < 5000 && enemy->LiveActor() &&
        eEntity::AsHuman(enemy->LiveActor()) && HandFight(*enemy->LiveActor()))
        return;

    const bool pressing = brain->GetTactic() >= Actor::eHumanBrain::TacticAdvance && IsDue(battleMoveDeadline) &&
                          brain->MayEngage() && !brain->IsLeaderDirectlyControlled();
    // Handed over as the plan's first flag, pressing is true when an advancing man is due for a
    // battle move and may engage.
    if (brain->FireMode() != 1 && InventoryUpkeep(pressing, brain->MayEngage(), true))
        return;
    if ((!brain->IsHoldPosition() || enemy == brain->GetAttackAlert()) && !brain->IsDirectlyControlled() &&
        !ClingsToCover() && IsDue(updateCoverDeadline)) {
        // Set again before the search, so a fruitless one is not repeated on the next update.
        DeadlineRandom(updateCoverDeadline, 2.0f, 5.0f);
        if (UpdateCover())
            return;
    }
    const bool inReach = weapon && eTargetSelector::IsInReach(*weapon, enemy->position, enemy->LiveActor());
    // A man with another leader who may leave his place only follows here: even when ChooseFollow
    // declines, he makes no battle move of his own.
    if (brain->HasOtherLeader() && brain->MayLeave()) {
        if (!brain->IsDirectlyControlled() && (brain->flags & Actor::eBrain::FlagAway) && IsDue(followDeadline) &&
            ChooseFollow(inReach))
            return;
    } else if (IsDue(battleMoveDeadline) && brain->MayEngage() && MayBattleMove() && !ClingsToCover() && BattleMove()) {
        return;
    }
    if (!weapon || brain->IsEnemyUnseen(*enemy) || !brain->MayOpenFire()) {
        // Unable to shoot, he looks at a given point if there is one and otherwise turns to the
        // enemy. Control setting 1 leaves him as he is.
        if (LookAtPoint() || brain->ControlSetting() == 1)
            return;
        SetLabel("face_enemy", true);
        SetBrainOrder(Order::eRotate::Create(eTarget(enemy->position), kFiveDegrees));
        return;
    }
    // The preset sends an enemy out of reach straight to the detour below without an attempt to
    // attack. Control setting 0 makes the attempt regardless of reach.
    int r = Actor::eHumanBrain::PrepareNoAim;
    if (inReach || brain->ControlSetting() == 0)
        r = TryAttack(*enemy, nullptr);
    if (r == Actor::eHumanBrain::PrepareReady) {
        DeadlineIn(reAimDeadline, 0.0f);
        DeadlineIn(detourDeadline, 0.0f);
        detourCount = 0;
        return;
    }
    // The locator needs an aim target, which is filled only further down. After a reset the first
    // pass therefore aims, and a detour can come on a later one.
    if (r == Actor::eHumanBrain::PrepareNoAim && IsDue(detourDeadline) && brain->MayEngage() &&
        !brain->IsDirectlyControlled() && !aimTarget.IsNone() && Detour())
        return;
    if (IsDue(reAimDeadline)) {
        DeadlineRandom(reAimDeadline, 1.0f, 2.0f);
        brain->AimAtSubject(aimTarget, *weapon, *enemy);
    }
    if (LookAtPoint() || aimTarget.IsNone())
        return;
    // How long to aim before thinking again. During a fire pause it is the rest of the pause, so
    // an end at 12300 seen at 12000 gives 300, with at least 1 if the end has passed. Otherwise it
    // is the remaining time of the ammunition, or 500 when there is none.
    int32_t aimTime = 500;
    if (r == Actor::eHumanBrain::PreparePaused)
        aimTime = std::max<int32_t>(1, brain->firePauseEnd - now);
    else if (weapon->GetAmmo().GetRemainingTime() >= 1)
        aimTime = weapon->GetAmmo().GetRemainingTime();
    SetLabel("aim_target", true);
    eComplexOrder* order = NewBrainOrder();
    order->Push(Order::eWeaponAimTarget::Create(aimTarget, aimTime, true));
    order->Push(Order::eNotifyState::Create(this, 19));
}

} // namespace Human
