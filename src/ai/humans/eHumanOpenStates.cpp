/*
 * Drives people in open country: a soldier's idling, a civilian's strolling and waiting, and the
 * search of the area where a suspect was last marked. Update picks what to do next and hands it to
 * the brain as an order, CheckTransitions decides between updates whether the state must give way,
 * and OnEvent resets fields and receives the codes that finished orders send back. Those codes
 * close the loop: an order ends with a notification to its own state, which then asks the brain to
 * think again. The idle compares positions between walks to see that one is spent, while the
 * search keeps a phase number and shares the mark list of the player with other searchers.
 */
#include "ai/humans/eHumanOpenStates.h"

#include "ai/humans/eHumanTreeSave.h"
#include "ai/brains/eTargetSelector.h"
#include "ai/humans/eHumanBrain.h"
#include "ai/humans/eHumanTreeTime.h"
#include "ai/orders/eMovementOrders.h"
#include "ai/orders/eUnitStateOrders.h"
#include "ai/orders/eWaitOrder.h"
#include "ai/orders/eWeaponOrders.h"
#include "ai/paths/eCoverRequest.h"
#include "core/XRnd.h"
#include "core/eWorldScale.h"
#include "entity/eEntityFunctions.h"
#include "entity/terrain/eTerritory.h"
#include "geometry/eBoundingAreas.h"
#include "scene/eSceneState.h"
#include "units/actor/eActor.h"
#include "units/actor/eSquad.h"
#include "units/chassis/eChassis.h"
#include "units/eActorParts.h"
#include "units/eOrderComplex.h"
#include "units/inventory/eInventoryHolder.h"
#include "units/inventory/eInventoryItem.h"
#include "units/inventory/eInventoryLocation.h"
#include "units/inventory/eStuff.h"
#include "units/sensing/eActorSensor.h"
#include "units/sensing/eTimedMarks.h"
#include "units/weapons/eWeapon.h"
#include "units/weapons/eWeaponry.h"

#include <algorithm>
#include <cmath>

namespace Human {

namespace {

using Core::kMetre;
using Core::kPi;
using Core::kFiveDegrees;

// These names are registered by AddOpenStateTokens and asked for through MayIssue in
// CheckTransitions, so both places must use the same constant.
const char kBoardCannon[] = "board_cannon";
const char kHealingRestore[] = "healing_restore";
const char kFollowing[] = "following";

// Height is ignored and the tolerance is 0.00001 on each axis, so this asks whether he has not
// moved in the plane; a shift of 0.001 already counts as movement.
bool StillAt(const Vector2& last, const Vector3& here)
{
    return std::fabs(last.x - here.x) <= 0.00001f && std::fabs(last.y - here.y) <= 0.00001f;
}

// The point half a metre above the ground.
Vector3 AboveGround(const Vector2& at)
{
    return Vector3(at.x, at.y, Scene::GetTerrainHeight(Vector3(at.x, at.y, 0.0f)) + 0.5f * kMetre);
}

} // namespace

void AddOpenStateTokens()
{
    AddIssueTokens({kBoardCannon, kHealingRestore, kFollowing});
}

// ---- the soldier's idle

eOutdoorsIdle::eOutdoorsIdle()
{
    tags.Insert(eTag("idle"));
}

// Code 2 prepares a fresh start, 12 stores the zone point, and 16 and 17 report finished orders.
// The walks ordered by GoToMovePoint and FollowSquad send 16.
void eOutdoorsIdle::OnEvent(const Actor::eBrainEvent& event)
{
    eHumanState::OnEvent(event);
    Actor::eBrain* brain = GetBrain();
    switch (event.code) {
    case 1:
        name = "idle";
        break;
    case 2:
        // This flag lets the first GoToMovePoint skip its test for a spent walk. Without it the
        // position stored just below would equal his own, and the move task would be dropped
        // before he took a step.
        if (brain)
            brain->flags |= Actor::eBrain::FlagGoTo;
        if (const eActor* unit = Unit())
            lastPosition = unit->GetPosition().XY();
        following = false;
        weaponRaised = false;
        firstTurn = true;
        DeadlineIn(turnDeadline, 0.1f);
        DeadlineRandom(healDeadline, 3.0f, 5.0f);
        break;
    case 12:
        if (brain) {
            // The zone point is stored for every event 12, but only a param of 1 also makes the
            // brain think again.
            brain->StoreZonePoint();
            if (event.param == 1)
                brain->RequestRethink();
        }
        break;
    case 16:
        // The follow walk is over, so CheckTransitions stops watching the leader until FollowSquad
        // sets the flag again.
        following = false;
        if (brain)
            brain->RequestRethink();
        break;
    case 17:
        if (brain)
            brain->RequestRethink();
        break;
    default:
        break;
    }
}

void eOutdoorsIdle::CheckTransitions()
{
    Actor::eHumanBrain* brain = HumanBrain();
    if (!brain || brain->AiMove().mode != Actor::eMoveControl::ModeEnable)
        return;
    // An enemy ends the idle at once, whereas a mere suspect does so only when the brain may
    // advance.
    if (brain->GetEnemy() || (brain->GetSuspect() && brain->MayAdvance())) {
        Leave(0);
        return;
    }
    // Nothing hands a soldier an entity to board or an item to take yet:
    // the rows keep their place in the guard.
    if (!MayIssue(kBoardCannon) || !MayIssue(kHealingRestore))
        return;
    if (!following || !MayIssue(kFollowing))
        return;
    // The walk is given up as soon as he is no longer flagged away or no other man leads him; both
    // must hold for it to go on.
    if (TakeControlIf(!((brain->flags & Actor::eBrain::FlagAway) && brain->HasOtherLeader())))
        return;
    if (TakeControlIf(FollowTargetMoved()))
        return;
    if (CanMatchLeader())
        MatchLeader();
}

// Returns true when a walk was ordered and false when the task is spent. Example: he starts at
// (10, 5) and stops at (12, 5); the next call sees a new position and orders the walk again. If he
// is still at (12, 5) the time after, the movement flags are cleared. A blocked man and one who
// has arrived are thus treated alike.
bool eOutdoorsIdle::GoToMovePoint()
{
    // Neither pointer is tested here, because Update has checked both before calling.
    Actor::eBrain* brain = GetBrain();
    eActor* unit = Unit();
    if (brain->flags & Actor::eBrain::FlagGoTo) {
        brain->flags &= ~uint32_t(Actor::eBrain::FlagGoTo);
    } else if (StillAt(lastPosition, unit->GetPosition())) {
        // The last walk left him where he was: the task is spent.
        brain->ClearMovementFlags();
        return false;
    }
    lastPosition = unit->GetPosition().XY();
    eComplexOrder* order = NewBrainOrder();
    // Stance and pace come before the move so that he walks the leg with them; a plain move task
    // keeps what he has.
    if (brain->flags & Actor::eBrain::FlagWaypointRoute)
        order->Push(Order::eMovementChange::Create(brain->StanceCode(), brain->MovementModeCode(), 1));
    order->Push(Order::eMoveTask::Create(brain->destination));
    order->Push(Order::eNotifyState::Create(this, 16));
    return true;
}

// Works like GoToMovePoint, with FlagAwaySet as the pass for the first walk. A walk that left him
// in place clears the away state, so the idle goes on without following.
bool eOutdoorsIdle::FollowSquad()
{
    Actor::eBrain* brain = GetBrain();
    eActor* unit = Unit();
    if (brain->flags & Actor::eBrain::FlagAwaySet) {
        brain->flags &= ~uint32_t(Actor::eBrain::FlagAwaySet);
    } else if (StillAt(lastPosition, unit->GetPosition())) {
        brain->SetAway(false);
        return false;
    }
    following = true;
    followTarget = brain->formationPosition;
    // Both fields take the present position: lastPosition is what the next call compares with to
    // find the walk spent.
    followStart = lastPosition = unit->GetPosition().XY();
    AdjustPaceToLeader();
    eComplexOrder* order = NewBrainOrder();
    order->Push(Order::eMoveTask::Create(followTarget));
    order->Push(Order::eNotifyState::Create(this, 16));
    return true;
}

// A ladder of priorities: move task, look order, self-healing, following, sensed danger, turning
// from a leading vehicle, then the base state. The first rung that acts returns, so moving a rung
// changes what wins when several apply.
void eOutdoorsIdle::Update()
{
    Actor::eHumanBrain* brain = HumanBrain();
    eActor* unit = Unit();
    SetLabel(std::string(), true);
    if (!brain || !unit)
        return;
    // A spent task returns false and lets the lower rungs run in the same update.
    if ((brain->flags & Actor::eBrain::FlagMoving) && GoToMovePoint())
        return;
    if (IsDue(lookDeadline) && (brain->flags & Actor::eBrain::FlagLookAt)) {
        DeadlineRandom(lookDeadline, 4.0f, 6.0f);
        SetBrainOrder(Order::eLookAt::Create(eTarget(brain->lookAt), false));
        return;
    }
    // A soldier under direct control neither heals himself nor runs after his squad of his own
    // accord.
    if (!brain->IsDirectlyControlled()) {
        if (CheckSelfHeal())
            return;
        if ((brain->flags & Actor::eBrain::FlagAway) && FollowSquad())
            return;
    }
    const Actor::eSensorSubject* danger = brain->GetDanger();
    // The draw stands before the test for danger, so it is taken whether or not he senses one;
    // swapping the two would change how many numbers are drawn. He reacts in about seven updates
    // out of ten.
    if (XRnd::Fraction("rnd:h.otidl.idl.me") > 0.3f && danger) {
        // The bands depend on whether he holds a weapon. At 80 an armed man aims, while an unarmed
        // one gets a weapon ready. At 60 the armed man falls through to the turning band. At 20 a
        // weapon raised here is lowered again.
        const float v = danger->unmaskProgress;
        Actor::eWeapon* weapon = unit->GetWeaponry().GetCurrentWeapon();
        if (v > 75.0f && weapon) {
            eTarget aim;
            eTargetSelector::ChooseAimPoint(aim, false, *weapon, *danger, nullptr);
            // With no aim point found the update still ends here, without a new order.
            if (!aim.IsNone())
                SetBrainOrder(Order::eWeaponAimTarget::Create(aim, 4000, true));
            return;
        }
        if (v > 50.0f && !weapon) {
            // Remembers that this state raised the weapon, so that only then is it lowered when
            // the danger fades.
            weaponRaised = true;
            SetBrainOrder(Order::eWeaponPrepare::Create(1, 1));
            return;
        }
        if (v > 30.0f) {
            if (IsDue(turnDeadline)) {
                DeadlineRandom(turnDeadline, 2.0f, 5.0f);
                SetBrainOrder(Order::eRotate::Create(eTarget(danger->position), kFiveDegrees));
                return;
            }
        } else if (weaponRaised) {
            weaponRaised = false;
            SetBrainOrder(Order::eWeaponPrepare::Create(0, 1));
            return;
        }
    }
    eActor* leader = brain->HasOtherLeader() ? brain->GetSquadLeader() : nullptr;
    // The turn deadline is shared with the turn towards danger, so either turn holds back the
    // other.
    if (IsDue(turnDeadline) && leader && Entity::HasKindTag(leader, eTag("vehicle"))) {
        DeadlineRandom(turnDeadline, 3.0f, 6.0f);
        // Once per start of the state, everyone in the squad but the leader is flagged away, this
        // soldier included.
        if (firstTurn) {
            firstTurn = false;
            if (brain->squad)
                for (const Actor::eSquad::eMember& member : brain->squad->members)
                    if (member.actor && member.actor != leader)
                        if (Actor::eBrain* mind = member.actor->GetBrain())
                            mind->SetAway(true);
        }
        // Face away from the vehicle, within a quarter turn either way.
        const Vector2 here = unit->GetPosition().XY();
        const float s = XRnd::Symmetric("rnd:h.otidl.idl.pt");
        // The angle runs from the leader to him, plus up to 90 degrees either way. With the
        // vehicle at (0, 0), him at (3, 0) and a draw of 0.5, he faces 45 degrees, towards a point
        // two metres off.
        const float angle = Vector2::Angle(here - leader->GetPosition().XY()) + s * kPi / 2.0f;
        const Vector2 point = Vector2::FromPolar(angle, 2.0f * kMetre, here);
        SetBrainOrder(Order::eRotate::Create(eTarget(Vector3(point.x, point.y, unit->GetPosition().z)), kFiveDegrees));
        return;
    }
    eHumanState::Update();
}

// ---- the civilian's idle

eOutdoorsIdleCivilian::eOutdoorsIdleCivilian()
{
    // The base constructor has already inserted "idle", so a civilian carries both tags.
    tags.Insert(eTag("civilian"));
}

void eOutdoorsIdleCivilian::OnEvent(const Actor::eBrainEvent& event)
{
    eOutdoorsIdle::OnEvent(event);
}

// Outside his zone he strolls half the time; otherwise a second draw decides on waiting, which
// gives a quarter waiting and a quarter plain idling. Inside the zone it is half and half. None of
// this applies before the scene has started or while the walker has something current.
void eOutdoorsIdleCivilian::Update()
{
    Actor::eHumanBrain* brain = HumanBrain();
    eActor* unit = Unit();
    SetLabel(std::string(), true);
    if (!brain || !unit)
        return;
    if (Scene::IsStarted() && !brain->Walker().current) {
        if (brain->IsOutsideZone()) {
            if (XRnd::Fraction("rnd:h.otciv.idl.ooz") < 0.5f) {
                SetLabel("walking...", true);
                eComplexOrder* order = NewBrainOrder();
                if (brain->stoodAtStart && unit->GetChassis().GetCurrentPose() != 0)
                    order->Push(Order::eMovementChange::Create(StanceIfAllowed(0), -1, 1));
                // Set on the chassis directly, so it holds even when no movement change was pushed
                // above.
                unit->GetChassis().SetMovementMode(3);
                Vector2 point;
                // The circle lies around where he stands, not around the zone, so a stroll may
                // lead in whichever direction the draw gives.
                eBoundingCircle2(unit->GetPosition().XY(), 25.0f * kMetre).RandomInnerPoint(point);
                order->Push(Order::eMoveTask::Create(point));
                eOutdoorsIdle::Update();
                return;
            }
        }
        if (XRnd::Fraction("rnd:h.otciv.idl") < 0.5f) {
            SetLabel("waiting...", true);
            SetBrainOrder(Order::eWait::Create(7.0f + 5.0f * XRnd::Fraction("rnd:h.otciv.wait")));
            return;
        }
    }
    eOutdoorsIdle::Update();
}

// ---- the search

eOutdoorsFindEnemy::eOutdoorsFindEnemy()
{
    tags.Insert(eTag("find_enemy"));
}

// A missing unit, list or mark counts as invalid, just like a mark that is done.
bool eOutdoorsFindEnemy::MarkValid() const
{
    const eActor* unit = Unit();
    const Actor::eMarkList* marks = unit ? Actor::GetPlayerMarkList(unit) : nullptr;
    const Actor::eMark* mark = marks ? marks->Find(markId) : nullptr;
    return mark && !mark->done;
}

// Does nothing unless he is registered, so it may be called repeatedly. The mark is looked up
// first because it may have left the list meanwhile.
void eOutdoorsFindEnemy::Unregister()
{
    if (!registered)
        return;
    registered = false;
    const eActor* unit = Unit();
    if (Actor::eMarkList* marks = unit ? Actor::GetPlayerMarkList(unit) : nullptr)
        if (marks->Find(markId))
            marks->SetSearcher(markId, *unit, false);
}

void eOutdoorsFindEnemy::OnEvent(const Actor::eBrainEvent& event)
{
    eHumanState::OnEvent(event);
    eActor* unit = Unit();
    Actor::eHumanBrain* brain = HumanBrain();
    switch (event.code) {
    case 1:
        name = "find_enemy";
        registered = false;
        markId = -1;
        break;
    case 2: {
        handsChecked = weaponRaised = sweep = false;
        DeadlineIn(placesTimer, 0.0f);
        DeadlineIn(aimDeadline, 0.0f);
        DeadlineIn(pauseDeadline, 0.0f);
        const Actor::eSensorSubject* suspect = brain ? brain->GetSuspect() : nullptr;
        // This must come before markId is overwritten, or he would stay entered as searcher of the
        // old mark.
        Unregister();
        markId = suspect ? suspect->markId : -1;
        Actor::eMarkList* marks = unit ? Actor::GetPlayerMarkList(unit) : nullptr;
        // He registers only when the mark yields an area; centre and radius are then what the
        // phases steer by.
        if (marks && marks->GetArea(markId, centre, radius)) {
            marks->SetSearcher(markId, *unit, true);
            registered = true;
        }
        // Another param leaves the phase as it was, so the search resumes where it stood.
        if (event.param == 0)
            phase = 0;
        break;
    }
    // On this event the weapon is reset only if this state raised it, and the mark is released for
    // others.
    case 4:
        if (weaponRaised && unit) {
            weaponRaised = false;
            if (Actor::eWeapon* weapon = unit->GetWeaponry().GetCurrentWeapon())
                weapon->Reset(1);
        }
        Unregister();
        break;
    case 7:
        Leave(0);
        break;
    case 17:
        // The order that Update issued has finished, so the phase it had lined up becomes the
        // current one.
        phase = nextPhase;
        if (brain)
            brain->RequestRethink();
        if (phase == 6) {
            UpdatePlaces();
            // Time for aiming grows with the number of places, held between 2 and 10. Six places
            // give 1.5 to 2, and twenty count as ten and give 2.5 to 3.33.
            const float n = float(std::clamp<size_t>(places.size(), 2, 10));
            DeadlineRandom(aimDeadline, 0.25f * n, n / 3.0f);
        }
        break;
    default:
        break;
    }
}

void eOutdoorsFindEnemy::CheckTransitions()
{
    Actor::eHumanBrain* brain = HumanBrain();
    eActor* unit = Unit();
    if (!brain || !unit)
        return;
    if (TakeControlIf((brain->flags & Actor::eBrain::FlagAlarm14) || brain->GetEnemy())) {
        Leave(0);
        return;
    }
    const Actor::eSensorSubject* suspect = brain->GetSuspect();
    // The suspect may have gone or been given another mark; either way the area held here is out
    // of date.
    if (TakeControlIf(!suspect || suspect->markId != markId)) {
        Leave(0);
        return;
    }
    // Phase 0 tolerates an invalid mark and merely waits; from phase 2 on it ends the search.
    if (phase > 1 && TakeControlIf(!MarkValid())) {
        Leave(0);
        return;
    }
    if (unit->GetWeaponry().GetCurrentWeapon() && phase == 6 && placesTimer.TickPeriodic(1.0f, unit->GetActorId()))
        UpdatePlaces();
}

// The phases run 0, 2, then 3 and 5 if he is outside the area, then 4, and after that 8, 7, 6 in a
// loop until no point is left and 9 closes the search. Where an order carries a notification,
// nextPhase waits for event 17; elsewhere the phase is set directly and acted on at the next
// update.
void eOutdoorsFindEnemy::Update()
{
    Actor::eHumanBrain* brain = HumanBrain();
    eActor* unit = Unit();
    if (!brain || !unit)
        return;
    const Vector3 here = unit->GetPosition();
    // The look points are built from this direction and its two perpendiculars. From (0, 0) with
    // the centre at (10, 0) and a radius of 4, the near edge is (6, 0) and the far edge (14, 0).
    Vector2 d = centre.XY() - here.XY();
    d.Normalize();
    const Vector2 l = Vector2::PerpendicularLeft(d);
    const Vector2 r = Vector2::Perpendicular(d);
    const Vector2 c = centre.XY();
    constexpr float kSweep = 15.0f;
    switch (phase) {
    case 0: {
        // Preparing a weapon is tried once per start. If his hands are still empty afterwards, the
        // search goes on regardless.
        if (!handsChecked) {
            handsChecked = true;
            // The hands' operations go through the soldier's own orders; a
            // full left hand is left to the weapon preparation below.
            if (!unit->GetWeaponry().GetCurrentWeapon()) {
                weaponRaised = true;
                SetBrainOrder(Order::eWeaponPrepare::Create(1, 1));
                return;
            }
        }
        eComplexOrder* order = NewBrainOrder();
        order->Push(Order::eRotate::Create(eTarget(centre), 0.0f));
        const bool valid = MarkValid();
        if (valid)
            order->Push(Order::eWeaponAimTarget::Create(eTarget(centre), 400, true));
        // The pause of 2 to 6 is skipped only when his pose is already 0 and the mark is valid.
        if (unit->GetChassis().GetCurrentPose() != 0 || !valid)
            order->Push(Order::eWait::Create(2.0f + 4.0f * XRnd::Fraction("rnd:h.otfe.idl.st")));
        order->Push(Order::eMovementChange::Create(StanceIfAllowed(0), 0, 1));
        order->Push(Order::eNotifyState::Create(this, 17));
        nextPhase = 2;
        break;
    }
    case 2:
        phase = Vector2::Distance(here.XY(), c) <= radius ? 4 : 3;
        break;
    case 3: {
        // Sweep the aim across the near side before walking in.
        const Vector3 nearPoint = AboveGround(c - d * radius), left = AboveGround(c + l * radius);
        const Vector3 far = AboveGround(c + d * radius), right = AboveGround(c + r * radius);
        eComplexOrder* order = NewBrainOrder();
        // Each trajectory begins where the one before ended, near to left to right to far, so the
        // aim does not jump.
        order->Push(Order::eWeaponAimTrajectory::Create(nearPoint, left, kSweep));
        order->Push(Order::eWait::Create(0.5f));
        order->Push(Order::eWeaponAimTrajectory::Create(left, right, kSweep));
        order->Push(Order::eWait::Create(0.5f));
        order->Push(Order::eWeaponAimTrajectory::Create(right, far, kSweep));
        order->Push(Order::eWait::Create(0.5f));
        order->Push(Order::eNotifyState::Create(this, 17));
        nextPhase = 5;
        break;
    }
    case 5: {
        eComplexOrder* order = NewBrainOrder();
        order->Push(Order::eMovementChange::Create(StanceIfAllowed(0), 1, 1));
        order->Push(Order::eMoveTask::CreateInArea(eBoundingCircle2(c, radius)));
        // Phase 4 looks round fully only once this is due; after a shorter walk he just waits
        // briefly.
        DeadlineIn(searchLookDeadline, 5.0f);
        phase = 4;
        break;
    }
    case 4: {
        eComplexOrder* order = NewBrainOrder();
        if (IsDue(searchLookDeadline)) {
            // Having just looked all round, he goes to the next point without the aiming sweep of
            // phase 8, which then turns it on again.
            sweep = false;
            const Vector3 left = AboveGround(c + l * radius), right = AboveGround(c + r * radius);
            // The diagonal points lie slightly outside the circle, at about 1.06 of the radius:
            // with a radius of 4 they are 3 ahead and 3 aside, or 4.24 from the centre.
            const Vector3 frontLeft = AboveGround(c + (d + l) * (0.75f * radius));
            const Vector3 frontRight = AboveGround(c + (d + r) * (0.75f * radius));
            const Vector3 far = AboveGround(c + d * radius);
            order->Push(Order::eWait::Create(0.75f));
            order->Push(Order::eWeaponAimTrajectory::Create(far, frontLeft, kSweep));
            order->Push(Order::eWeaponAimTrajectory::Create(frontLeft, left, kSweep));
            order->Push(Order::eWait::Create(0.75f));
            order->Push(Order::eWeaponAimTrajectory::Create(left, right, kSweep));
            order->Push(Order::eWait::Create(0.75f));
            order->Push(Order::eWeaponAimTrajectory::Create(right, frontRight, kSweep));
            order->Push(Order::eWeaponAimTrajectory::Create(frontRight, far, kSweep));
        }
        order->Push(Order::eWait::Create(0.75f));
        order->Push(Order::eNotifyState::Create(this, 17));
        nextPhase = 8;
        break;
    }
    case 8: {
        Actor::eMarkList* marks = Actor::GetPlayerMarkList(unit);
        Vector3 next;
        // A true result means the search is finished; next is used only after false.
        if (!marks || marks->PickSearchPoint(markId, *unit, next)) {
            phase = 9;
            break;
        }
        point = next;
        DeadlineIn(pauseDeadline, 0.3f);
        // The parity of the actor id spreads the men over two modes, 12 taking 6 and 13 taking 7,
        // unless a pistol or an mgun in the right hand settles it.
        int mode = 6 + int(unit->GetActorId() & 1u);
        if (const Inventory::eHolder* hand = Inventory::GetRightHandHolder(unit)) {
            const eStuff* held = hand->GetItem() ? hand->GetItem()->GetStuff() : nullptr;
            if (Inventory::StuffHasTag(held, "pistol"))
                mode = 7;
            else if (Inventory::StuffHasTag(held, "mgun"))
                mode = 6;
        }
        const float dist = Vector2::Distance(here.XY(), point.XY());
        eComplexOrder* order = NewBrainOrder();
        order->Push(Order::eMovementChange::Create(StanceIfAllowed(0), mode, 1));
        if (sweep && dist > 3.0f * kMetre) {
            const float toward = Vector2::Angle(point.XY() - here.XY());
            const float twenty = kPi / 9.0f;
            // The sweep covers 20 degrees to either side of the way ahead; at 9 metres its ends
            // lie about 3 metres off the line.
            const Vector3 a = AboveGround(Vector2::FromPolar(toward - twenty, dist, here.XY()));
            const Vector3 b = AboveGround(Vector2::FromPolar(toward, dist, here.XY()));
            const Vector3 e = AboveGround(Vector2::FromPolar(toward + twenty, dist, here.XY()));
            // All three are drawn before use, which fixes which draw feeds which delay; the first
            // aim uses the last one.
            const float u1 = XRnd::Fraction("rnd:h.otfe.idl.ex_ah");
            const float u2 = XRnd::Fraction("rnd:h.otfe.idl.ex_ah");
            const float u3 = XRnd::Fraction("rnd:h.otfe.idl.ex_ah");
            order->Push(Order::eWeaponAimTarget::Create(eTarget(a), int32_t((0.8f + 0.8f * u3) * 1000.0f), true));
            order->Push(Order::eWeaponAimTrajectory::Create(a, b, 4.0f));
            order->Push(Order::eWeaponAimTrajectory::Create(b, e, 4.0f));
            order->Push(Order::eWait::Create(0.5f + 0.5f * u2));
            order->Push(Order::eWeaponAimTrajectory::Create(e, b, 4.0f));
            order->Push(Order::eWait::Create(0.5f + 0.5f * u1));
        } else {
            sweep = true;
        }
        order->Push(Order::eNotifyState::Create(this, 17));
        nextPhase = 7;
        break;
    }
    case 7: {
        eComplexOrder* order = NewBrainOrder();
        order->Push(Order::eMoveTask::Create(point.XY()));
        order->Push(Order::eNotifyState::Create(this, 17));
        nextPhase = 6;
        break;
    }
    // This aim order carries no notification, so the phase stays 6 and later updates pick further
    // places until the deadline passes.
    case 6: {
        if (aimDeadline.IsArmed() && aimDeadline.GetDeadline() <= TreeNow()) {
            phase = 8;
        } else if (!places.empty()) {
            const size_t index = XRnd::Below(uint32_t(places.size()), "rnd:h.otfe.select_p");
            const float u = XRnd::Fraction("rnd:h.otfe.idl.ex_st");
            SetBrainOrder(Order::eWeaponAimTarget::Create(eTarget(places[index]), int32_t((0.8f + 0.8f * u) * 1000.0f), true));
        }
        // Marked on each pass, so the point is already searched when phase 8 asks for the next
        // one.
        if (Actor::eMarkList* marks = Actor::GetPlayerMarkList(unit))
            marks->MarkSearched(point);
        break;
    }
    case 9:
    default:
        // The flag is set before ChooseSuspect so that the new choice is made with this suspect
        // already marked harmless. An unknown phase number ends here too.
        if (Actor::eSensorSubject* suspect = brain->GetSuspect())
            suspect->state |= Actor::eSensorSubject::SF_HARMLESS;
        brain->ChooseSuspect();
        Leave(0);
        break;
    }
}

void eOutdoorsFindEnemy::UpdatePlaces()
{
    places.clear();
    eActor* unit = Unit();
    if (!unit)
        return;
    const Vector2 here = unit->GetPosition().XY();
    Cover::eRequest request(nullptr, here, 6.0f * kMetre);
    // With the other weights at zero, cover places are rated by nearness alone.
    for (float& w : request.weights)
        w = 0.0f;
    request.weights[Cover::WeightNearness] = 10.0f;
    if (request.Search())
        for (const Cover::ePlace& place : request.results)
            if (place.occupant == 0 && place.cover_class != 0)
                places.push_back(AboveGround(place.position));
    // The people about: a friend or a stranger standing near is a place
    // someone could hide behind too.
    for (int type = 0; type < Actor::eSensor::kTypes; ++type)
        for (const Actor::eSensorSubject* subject : unit->GetSensor().Subjects(type))
            if (eActor* other = subject->LiveActor(); other && other != unit && eEntity::AsHuman(other) &&
                Vector2::Distance(subject->position.XY(), here) < 6.0f * kMetre)
                places.push_back(subject->position);
    // With nothing found, three random points on the 6 metre circle serve instead, so the list is
    // not empty as long as there is a unit.
    if (places.empty()) {
        for (int i = 0; i < 3; ++i)
            places.push_back(AboveGround(Vector2::FromPolar(XRnd::Fraction("rnd:h.otfe.upd_places.e") * 2.0f * kPi,
                                                            6.0f * kMetre, here)));
    }
}

} // namespace Human
