/*
 * Keeps a soldier busy at his cover place, either watching or fighting an enemy from it.
 * CheckTransitions decides whether he leaves the state or is interrupted, while Update walks down
 * a ladder of checks and usually stops at the first one that acts. Poses, refused looks and the
 * side a point lies on come from the unit's cover object, and decisions go out as brain orders.
 * Orders that end in a notify come back to OnEvent as code 16 after a lookout or 18 after a forced
 * hide, and that event arms the deadline for the next round.
 */
#include "ai/humans/eHumanCoverStates.h"

#include "ai/humans/eHumanTreeSave.h"
#include "ai/brains/eTargetSelector.h"
#include "ai/humans/eHumanBrain.h"
#include "ai/humans/eHumanTreeTime.h"
#include "ai/orders/eCoverOrders.h"
#include "ai/orders/eFireSupportOrders.h"
#include "ai/orders/eMovementOrders.h"
#include "ai/orders/eWaitOrder.h"
#include "ai/orders/eWeaponOrders.h"
#include "core/XRnd.h"
#include "core/eWorldScale.h"
#include "scene/eScenePlayers.h"
#include "units/actor/eActor.h"
#include "units/actor/eActorCover.h"
#include "units/actor/eFsm.h"
#include "units/eActorParts.h"
#include "units/eOrderComplex.h"
#include "units/sensing/eActorSensor.h"
#include "units/weapons/eWeapon.h"
#include "units/weapons/eWeaponry.h"

#include <algorithm>

namespace Human {

namespace {

using Core::kFiveDegrees;
constexpr int kTalkCover = 20;

// Keys of the gated steps in eCoverBattle::CheckTransitions, listed in the order they are tried
// there. Registration and checks share these constants, so a key cannot be spelled differently in
// the two places.
const char kHealingStop[] = "healing_stop";
const char kHealingRestore[] = "healing_restore";
const char kInjuredByEnemy[] = "injured_by_enemy";
const char kHideCheck[] = "hide_check";

} // namespace

void AddCoverStateTokens()
{
    AddIssueTokens({kHealingStop, kHealingRestore, kInjuredByEnemy, kHideCheck});
}

// ---- watching from the place

eCoverIdle::eCoverIdle()
{
    tags.Insert(eTag("idle"));
}

// Code 2 arms the timers, and code 16 is the notify that Update pushes at the end of a lookout
// order. The base handles the event first, so what is set here has the last word.
void eCoverIdle::OnEvent(const Actor::eBrainEvent& event)
{
    eHumanState::OnEvent(event);
    switch (event.code) {
    case 1:
        name = "idle";
        break;
    case 2:
        DeadlineRandom(lookoutDeadline, 2.0f, 6.0f);
        DeadlineRandom(healDeadline, 3.0f, 5.0f);
        break;
    // Update stopped the lookout timer when it gave the order, so this is where the next lookout
    // gets scheduled. Without it the watch would not go on to another peek.
    case 16:
        DeadlineRandom(lookoutDeadline, 2.0f, 7.0f);
        if (Actor::eHumanBrain* brain = HumanBrain())
            brain->TopUpAmmo(3);
        break;
    default:
        break;
    }
}

// An enemy ends the idle state at once. Otherwise he leaves only when he has a reason to move, is
// allowed to, and does not cling to his cover.
void eCoverIdle::CheckTransitions()
{
    Actor::eHumanBrain* brain = HumanBrain();
    eActor* unit = Unit();
    if (!brain || !unit)
        return;
    if (brain->GetEnemy()) {
        Leave(0);
        return;
    }
    // A suspect counts as a reason only if he may also advance; the moving and away flags count by
    // themselves.
    const bool wanted = (brain->flags & (Actor::eBrain::FlagMoving | Actor::eBrain::FlagAway)) ||
                        (brain->GetSuspect() && brain->MayAdvance());
    if (wanted && brain->MayMove() && !ClingsToCover()) {
        SetLabel("motion_required", true);
        // The place is given up before the state is left, so whatever follows starts with a unit
        // that no longer holds it.
        unit->GetCover().Release();
        Leave(0);
    }
}

// The order of the checks is the priority: healing, a point to look at, a due lookout, going back
// into hiding, then the general idle behaviour of the base.
void eCoverIdle::Update()
{
    Actor::eHumanBrain* brain = HumanBrain();
    eActor* unit = Unit();
    SetLabel(std::string(), false);
    if (!brain || !unit || CheckSelfHeal())
        return;
    // While the flag is set this branch returns even between looks, so neither lookouts nor the
    // return to hiding run. The deadline only limits how often the look order is renewed.
    if (brain->flags & Actor::eBrain::FlagLookAt) {
        if (IsDue(lookDeadline)) {
            DeadlineRandom(lookDeadline, 4.0f, 6.0f);
            SetBrainOrder(Order::eLookAt::Create(eTarget(brain->lookAt), false));
        }
        return;
    }
    if (IsDue(lookoutDeadline)) {
        // Stopped for as long as the order runs; event 16 arms it again. Leaving it due would
        // build a new lookout order on each update and cut the current one short.
        lookoutDeadline.Stop();
        eComplexOrder* order = NewBrainOrder();
        if (brain->IsAfraid()) {
            SetLabel("afraid", true);
        } else {
            SetLabel("lookout", true);
            // A refused peek is skipped: he keeps watch from where he is.
            const int pose = unit->GetCover().FindLookMode(LookoutMask());
            if (pose != 0 && !unit->GetCover().LookRefused(pose))
                order->Push(Order::eCoverMove::Create(pose));
        }
        // The wait and the notify are pushed for a frightened man or a refused peek too, so the
        // cycle always reaches event 16. A fraction of 0.5 gives a wait of 0.8 + 0.75 = 1.55.
        order->Push(Order::eWait::Create(0.8f + 1.5f * XRnd::Fraction("rnd:h.cover.idl")));
        order->Push(Order::eNotifyState::Create(this, 16));
        return;
    }
    if (ReturnToHiding())
        return;
    eHumanState::Update();
}

// A place that looks to one side fixes the peep; a two-way place draws a side for each lookout;
// other types use the open side.
uint32_t eVerticalIdle::LookoutMask()
{
    const eActor* unit = Unit();
    const int type = unit ? unit->GetCover().place.type : 0;
    switch (type) {
    case Cover::TypeLookLeft:
        return Cover::LookPeepLeft;
    case Cover::TypeLookRight:
        return Cover::LookPeepRight;
    case Cover::TypeLook2Way:
        // The remainder keeps the low 24 bits of the draw and compares them with half their range,
        // an even choice between the sides. A remainder of 9000000 peeps left, 8000000 peeps
        // right.
        return XRnd::Draw("rnd:h.vidl.side") % 16777216u >= 8388608u ? Cover::LookPeepLeft : Cover::LookPeepRight;
    default:
        return Cover::LookOpenSide;
    }
}

// Returns false only when there is no unit or his look is not exposed. Once he is exposed the
// answer is true, whether a move was ordered, is already running or has to wait, and Update goes
// no further.
bool eVerticalIdle::ReturnToHiding()
{
    eActor* unit = Unit();
    if (!unit || !(unit->GetCover().GetLookFlags() & Cover::LookExposed))
        return false;
    Actor::eBrain* brain = GetBrain();
    const int hidden = unit->GetCover().FindLookMode(Cover::LookHiding);
    // A refused look is not asked for (its move would fail at once, one a
    // quant): he waits until the refusal lifts.
    if (unit->GetCover().LookRefused(hidden))
        return true;
    // A cover move already heading for the hidden look is left alone; ordering it again on each
    // update would keep restarting it. Having no order, or one of another kind, makes the cast
    // null and leads to a new move.
    auto* current = dynamic_cast<Order::eCoverMove*>(brain->GetBrainOrder());
    if (!current || current->lookMode != hidden)
        SetBrainOrder(Order::eCoverMove::Create(hidden));
    return true;
}

// ---- fighting from the place

int eCoverBattle::FindPose(uint32_t mask) const
{
    const eActor* unit = Unit();
    return unit ? unit->GetCover().FindLookMode(mask) : 0;
}

int eCoverBattle::CurrentPose() const
{
    const eActor* unit = Unit();
    return unit ? unit->GetCover().look : 0;
}

// The result uses the same bits as the look mode flags, so the two can be masked against each
// other to tell whether a pose faces the enemy's side. Without a unit it reports the open side.
uint32_t eCoverBattle::Sector(const Vector3& point) const
{
    const eActor* unit = Unit();
    return unit ? unit->GetCover().place.SideFlags(point.XY()) : Cover::LookOpenSide;
}

// Code 18 is the notify at the end of the hide order from CheckTransitions. It holds the next peek
// back for 0.5 to 2.5 and uses the time in hiding to top up ammunition.
void eCoverBattle::OnEvent(const Actor::eBrainEvent& event)
{
    eBattleGeneric::OnEvent(event);
    switch (event.code) {
    case 1:
        name = "battle";
        break;
    case 2:
        SetLabel("start_cover_battle", true);
        Actor::RaiseTalkEvent(Unit(), kTalkCover, 0);
        // Both deadlines start with no delay, so the first peek or hide is not held up by time,
        // while the search for a better cover waits 2 to 5.
        DeadlineIn(peekDeadline, 0.0f);
        DeadlineIn(hideDeadline, 0.0f);
        DeadlineRandom(updateCoverDeadline, 2.0f, 5.0f);
        RestartMoveTimer();
        break;
    case 18:
        DeadlineRandom(peekDeadline, 0.5f, 2.5f);
        if (Actor::eHumanBrain* brain = HumanBrain())
            brain->TopUpAmmo(5);
        break;
    default:
        break;
    }
}

// The tactic sets how soon Update may try a battle move: 1 to 2 for a retreat or hard advance, up
// to 5 to 10 for a plain advance. Other tactics, and a missing brain, get no delay, which leaves
// the decision to the other conditions in Update.
void eCoverBattle::RestartMoveTimer()
{
    const Actor::eHumanBrain* brain = HumanBrain();
    switch (brain ? brain->GetTactic() : Actor::eHumanBrain::TacticHold) {
    case Actor::eHumanBrain::TacticRetreat:
    case Actor::eHumanBrain::TacticAdvanceHard:
        DeadlineRandom(battleMoveDeadline, 1.0f, 2.0f);
        break;
    case Actor::eHumanBrain::TacticFallBack:
        DeadlineRandom(battleMoveDeadline, 3.0f, 5.0f);
        break;
    case Actor::eHumanBrain::TacticAdvance:
        DeadlineRandom(battleMoveDeadline, 5.0f, 10.0f);
        break;
    default:
        DeadlineIn(battleMoveDeadline, 0.0f);
        break;
    }
}

// The steps run in a fixed order of urgency. A gate that refuses its key ends the whole check
// instead of skipping one step, so later steps wait for a later pass.
void eCoverBattle::CheckTransitions()
{
    Actor::eHumanBrain* brain = HumanBrain();
    eActor* unit = Unit();
    if (!brain || !unit)
        return;
    Actor::eSensorSubject* enemy = brain->GetEnemy();
    if (!enemy || !unit->GetCover().HoldsPlace()) {
        Leave(0);
        return;
    }
    const uint32_t s = Sector(enemy->position);
    const int hidden = FindPose(Cover::LookHiding);
    // Ducking makes sense when the enemy stands at the front or at an end of the cover and the
    // hidden look is not already the current one.
    const bool duck =
        (s & (Cover::LookOverFront | Cover::LookLeftEnd | Cover::LookRightEnd)) && hidden != CurrentPose();
    if (!MayIssue(kHealingStop))
        return;
    if (StopHealingUnderFire())
        return;
    // Nothing hands a soldier an item to take yet; the row keeps its place.
    if (!MayIssue(kHealingRestore) || !MayIssue(kInjuredByEnemy))
        return;
    const bool injured = (brain->flags & Actor::eBrain::FlagInjured) != 0;
    if (injured && brain->MayMove() && !ClingsToCover() && !brain->IsDirectlyControlled()) {
        if (ReactToInjury())
            return;
        // The injury led to no reaction, so the move timer is cleared and Update can try a battle
        // move without waiting out the old delay.
        DeadlineIn(battleMoveDeadline, 0.0f);
    }
    if (!MayIssue(kHideCheck))
        return;
    const int pose = CurrentPose();
    // TakeControlIf stands last so that it is called only once the man is injured or clinging, is
    // exposed, has a due hide deadline and may take the hidden look. Moving it forward would ask
    // for control when no hide could follow.
    if ((injured || ClingsToCover()) && pose != 0 && (Cover::LookModeFlags(pose) & Cover::LookExposed) &&
        IsDue(hideDeadline) && !unit->GetCover().LookRefused(hidden) && TakeControlIf(duck)) {
        SetLabel("hide_interrupt", true);
        eComplexOrder* order = NewBrainOrder();
        order->Push(Order::eCoverMove::Create(hidden));
        order->Push(Order::eNotifyState::Create(this, 18));
    }
}

// Moving comes before shooting: leaving, a battle move or a change of cover each end the update.
// Only a man who stays put goes on to the checks of sight, permission to fire, kit and weapon, and
// then to ReactToSector.
void eCoverBattle::Update()
{
    Actor::eHumanBrain* brain = HumanBrain();
    eActor* unit = Unit();
    if (!brain || !unit || RequestHealCover())
        return;
    Actor::eSensorSubject* enemy = brain->GetEnemy();
    if (!enemy)
        return;
    if (brain->MayMove()) {
        if (brain->flags & Actor::eBrain::FlagAway) {
            SetLabel("bind_required", true);
            unit->GetCover().Release();
            Leave(0);
            return;
        }
        if (IsDue(battleMoveDeadline) && MayBattleMove() && !ClingsToCover() && BattleMove())
            return;
        if (IsDue(updateCoverDeadline)) {
            // Armed again before the search, so a search that finds nothing is not repeated on
            // each update but waits 2 to 3.
            DeadlineRandom(updateCoverDeadline, 2.0f, 3.0f);
            if (!ClingsToCover() && UpdateCover())
                return;
        }
    }
    if (brain->IsEnemyUnseen(*enemy)) {
        SetLabel("enemy_unseen", false);
        return;
    }
    SetLabel("enemy_detected", false);
    if (!brain->MayOpenFire() || CurrentPose() == 0)
        return;
    if (InventoryUpkeep(false, brain->MayMove(), !unit->IsLinked()))
        return;
    const Actor::eWeapon* weapon = unit->GetWeaponry().GetCurrentWeapon();
    if (!weapon || !weapon->IsReady())
        return;
    const bool hasLookPoint = (brain->flags & Actor::eBrain::FlagLookAt) && brain->MayLookAround();
    // ReactToSector returns true when it has acted or chosen to wait, which keeps the look order
    // from replacing its decision. Only a false result leaves him free to look at the point.
    if (!ReactToSector(hasLookPoint) && hasLookPoint && IsDue(lookDeadline)) {
        DeadlineRandom(lookDeadline, 4.0f, 6.0f);
        SetLabel("look_at_point", true);
        SetBrainOrder(Order::eLookAt::Create(eTarget(brain->lookAt), false));
    }
}

void eCoverBattle::SectorList(uint32_t mask, std::vector<Actor::eSensorSubject*>& out) const
{
    out.clear();
    const Actor::eHumanBrain* brain = HumanBrain();
    eActor* unit = Unit();
    if (!brain || !unit)
        return;
    Actor::eSensorSubject* squadTarget = brain->squadTarget;
    // The squad's target is tested for its side alone and is skipped in the loop below, so it
    // cannot be listed twice.
    if (squadTarget && (Sector(squadTarget->position) & mask))
        out.push_back(squadTarget);
    for (Actor::eSensorSubject* subject : unit->GetSensor().Subjects(Actor::eSensor::ST_THREAT)) {
        if (subject == squadTarget || !brain->IsTargetValid(*subject) || !(Sector(subject->position) & mask))
            continue;
        // Under this control setting a subject must have a live actor whose player is an enemy.
        // The null test comes first because the relation needs that actor's player.
        if (brain->ControlSetting() == 1 &&
            (!subject->LiveActor() ||
             Scene::GetPlayerRelation(unit->GetPlayer(), subject->LiveActor()->GetPlayer()) != Scene::RelationEnemy))
            continue;
        out.push_back(subject);
    }
    // The selection may reorder the list, so the squad's target is searched for again. It is then
    // swapped to the front, not inserted: a, b, T becomes T, b, a, with the former first taking
    // its old position.
    eTargetSelector::SelectTargets(out, *unit);
    const auto at = std::find(out.begin(), out.end(), squadTarget);
    if (squadTarget && at != out.end())
        std::iter_swap(out.begin(), at);
}

// Tries the main enemy first and then the others on the masked sides, stopping at the first attack
// taken. It returns false even after ordering a turn toward the enemy, since no attack was made.
bool eCoverBattle::AttackFrom(Actor::eSensorSubject& enemy, uint32_t sectorMask, bool hasLookPoint)
{
    if (TryAttack(enemy, nullptr) >= 0) {
        SetLabel("attackEnemy", true);
        return true;
    }
    std::vector<Actor::eSensorSubject*> list;
    SectorList(sectorMask, list);
    for (Actor::eSensorSubject* subject : list) {
        if (TryAttack(*subject, "inSector") >= 0) {
            SetLabel("attackAllInSector", true);
            return true;
        }
    }
    // With a point to look at he is not turned to the enemy, because the caller may give a look
    // order next and the two would compete.
    if (!hasLookPoint) {
        SetLabel("faceEnemy", true);
        SetBrainOrder(Order::eRotate::Create(eTarget(enemy.position), kFiveDegrees));
    }
    return false;
}

// Being alarmed or injured both count as fear here. A frightened man in hiding stays down if the
// enemy is in front; one already exposed may still attack; and if the enemy is not in front, only
// the low pose is considered.
bool eHorizontalBattle::ReactToSector(bool hasLookPoint)
{
    Actor::eHumanBrain* brain = HumanBrain();
    Actor::eSensorSubject* enemy = brain ? brain->GetEnemy() : nullptr;
    if (!enemy)
        return false;
    const uint32_t s = Sector(enemy->position);
    const int open = FindPose(Cover::LookOverFront);
    const int low = FindPose(Cover::LookOpenSide);
    const uint32_t flags = Cover::LookModeFlags(CurrentPose());
    const bool alarmed = brain->flags & (Actor::eBrain::FlagAlarm14 | Actor::eBrain::FlagInjured);
    const bool front = (s & Cover::LookOverFront) != 0;
    if (!alarmed || front) {
        if (alarmed && !(flags & Cover::LookExposed)) {
            SetLabel("fear", false);
            DeadlineRandom(peekDeadline, 0.5f, 1.5f);
            return true;
        }
        // A place without an over-front look skips this part and falls through to the low pose.
        if (front && open != 0) {
            if (flags & Cover::LookOverFront)
                return AttackFrom(*enemy, Cover::LookOverFront, hasLookPoint);
            // Fear is weighed first, refused or not: it draws, and re-arms
            // the deadline without a move.
            if (IsDue(peekDeadline)) {
                if (brain->IsAfraid() || ClingsToCover()) {
                    SetLabel("afraid", true);
                    DeadlineRandom(peekDeadline, 1.0f, 2.0f);
                    return true;
                }
                if (!Unit()->GetCover().LookRefused(open)) {
                    SetLabel("move_open", true);
                    SetBrainOrder(Order::eCoverMove::Create(open));
                    return true;
                }
            }
            SetLabel("wait_battleHide", false);
            return true;
        }
    }
    if (low != 0 && (s & Cover::LookOpenSide)) {
        if (!(flags & Cover::LookOpenSide)) {
            if (Unit()->GetCover().LookRefused(low)) {
                SetLabel("wait_battleHide", false);
                return true;
            }
            SetLabel("hide", true);
            // The delay also holds off the forced hide in CheckTransitions, which needs this
            // deadline to be due.
            DeadlineRandom(hideDeadline, 3.0f, 5.0f);
            SetBrainOrder(Order::eCoverMove::Create(low));
            return true;
        }
        return AttackFrom(*enemy, Cover::LookOpenSide, hasLookPoint);
    }
    return false;
}

// Unlike at a low cover, an injury cancels the alarm here, so an injured man is not stopped by the
// fear branch. An enemy at either end is answered by peeking, one on the open side by going back
// to the hidden look.
bool eVerticalBattle::ReactToSector(bool hasLookPoint)
{
    Actor::eHumanBrain* brain = HumanBrain();
    Actor::eSensorSubject* enemy = brain ? brain->GetEnemy() : nullptr;
    eActor* unit = Unit();
    if (!enemy || !unit)
        return false;
    const uint32_t s = Sector(enemy->position);
    const bool side = (s & (Cover::LookLeftEnd | Cover::LookRightEnd)) != 0;
    const uint32_t flags = Cover::LookModeFlags(CurrentPose());
    const bool alarmed = (brain->flags & Actor::eBrain::FlagAlarm14) && !(brain->flags & Actor::eBrain::FlagInjured);
    if (!alarmed || side) {
        if (alarmed && !(flags & Cover::LookExposed)) {
            SetLabel("fear", false);
            DeadlineRandom(peekDeadline, 0.5f, 1.5f);
            return true;
        }
        if (side) {
            // Passing true stops AttackFrom from turning him while he leans out. Only the sides
            // shared by enemy and pose are masked, so other targets must lie where this pose
            // already looks.
            if (flags & s)
                return AttackFrom(*enemy, s & flags, true);
            if (IsDue(peekDeadline)) {
                if (brain->IsAfraid() || ClingsToCover()) {
                    SetLabel("afraid", true);
                    DeadlineRandom(peekDeadline, 1.0f, 2.0f);
                    return true;
                }
                // Odd ids peek out the stealthy way.
                const uint32_t style = (unit->GetActorId() & 1u) ? Cover::LookStealth : Cover::LookExposed;
                const int peek = unit->GetCover().FindLookModeToward(enemy->position.XY(), style);
                if (!unit->GetCover().LookRefused(peek)) {
                    SetLabel("open", true);
                    // Holds the low bit of the actor's id, 1 for the stealthy style and 0 for the
                    // exposed one; it does not tell left from right.
                    peekSide = uint8_t(unit->GetActorId() & 1u);
                    SetBrainOrder(Order::eCoverMove::Create(peek));
                    return true;
                }
            }
            SetLabel("wait_battleHide", false);
            return true;
        }
    }
    // An enemy at an end has been dealt with by now, since each path above returns for him. What
    // remains is the open side or nothing to react to.
    if (!(s & Cover::LookOpenSide))
        return false;
    if (!(flags & Cover::LookOpenSide)) {
        const int hidden = FindPose(Cover::LookHiding);
        if (unit->GetCover().LookRefused(hidden)) {
            SetLabel("wait_battleHide", false);
            return true;
        }
        SetLabel("hide", true);
        DeadlineRandom(hideDeadline, 3.0f, 5.0f);
        SetBrainOrder(Order::eCoverMove::Create(hidden));
        return true;
    }
    return AttackFrom(*enemy, Cover::LookOpenSide, hasLookPoint);
}

} // namespace Human
