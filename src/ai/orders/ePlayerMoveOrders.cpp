/*
 * Walks a unit to a point and lets it stop on the way to fight or to do something more urgent.
 * Each step runs the child order first, then grades the enemy in UpdateSituation, lets
 * ReactToChange switch the mode when the grade changed, and otherwise acts by the mode. Walk, pose
 * change, aiming, firing and urgent errands all share the single child slot, so a new one is
 * chosen only once the slot is empty or has been cleared. The timers hold absolute game times,
 * which is why they are saved and synchronised as plain deadlines.
 */
#include "ai/orders/ePlayerMoveOrders.h"

#include "ai/brains/eAttackPositionLocator.h"
#include "ai/brains/eTargetSelector.h"
#include "ai/humans/eHumanBrain.h"
#include "ai/orders/eMovementOrders.h"
#include "ai/orders/eOrderProgress.h"
#include "ai/orders/eUnitStateOrders.h"
#include "ai/orders/eWaitOrder.h"
#include "ai/orders/eWeaponOrders.h"
#include "core/XRnd.h"
#include "core/eCRC32.h"
#include "core/eErrors.h"
#include "core/eQuantControl.h"
#include "core/eWorldScale.h"
#include "data/eSDLLexer.h"
#include "data/eSDLReader.h"
#include "data/eSDLWriter.h"
#include "entity/eGameEntity.h"
#include "units/actor/eActor.h"
#include "units/chassis/eChassis.h"
#include "units/eBrain.h"
#include "units/eOrderComplex.h"
#include "units/sensing/eActorSensor.h"
#include "units/weapons/eAmmo.h"
#include "units/weapons/eWeapon.h"
#include "units/weapons/eWeaponry.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace Order {

namespace {
eOrderRegistration g_advance;

using Core::kMetre;

// The names follow the situation numbers 0 to 2. ReactToChange relies on the same order: a higher
// number means a better chance to attack.
const char* SituationName(int32_t situation)
{
    static const char* const kNames[] = {"no_enemy", "enemy_in_range", "enemy_accessible"};
    return situation >= 0 && situation <= 2 ? kNames[situation] : "?";
}

// Uniform between lo and hi seconds from now, from the synchronised generator.
void StartRandom(eQuantTimer& timer, float lo, float hi)
{
    // With 0.5 to 2 seconds and a draw of 0.5 the deadline is 1250 ms from now. Each call takes
    // one draw from the shared generator, so adding or skipping a call shifts the draws that
    // follow.
    const float u = XRnd::Fraction("rnd:qt.d");
    timer.SetDeadline(::GetGameTime() + int32_t(1000.0f * (lo + (hi - lo) * u)));
}

// Armed at now: game time 0 would read as unarmed.
void StartNow(eQuantTimer& timer)
{
    const int32_t now = ::GetGameTime();
    timer.SetDeadline(now != 0 ? now : 1);
}

// An unarmed timer is never due. An armed one stays due until it is given a new deadline, so
// whoever acts on it must restart it.
bool IsDue(const eQuantTimer& timer)
{
    return timer.IsArmed() && ::GetGameTime() >= timer.GetDeadline();
}

// The subject is one the unit's brain takes for an enemy: the soldier's
// brain by its own rule, any other by its target test.
bool IsEnemySubject(const eActor& actor, const Actor::eSensorSubject& subject)
{
    if (const Actor::eHumanBrain* brain = Actor::HumanBrainOf(&actor))
        return brain->IsAcceptableEnemy(subject);
    const Actor::eBrain* brain = actor.GetBrain();
    return brain && brain->IsTargetValid(subject);
}

// Looks through every sensor list and compares squares, with height included and the limit itself
// counted. For 35 metres, an enemy 21 metres off along x and 28 along y is just inside: 441 + 784
// = 1225 = 35 * 35.
bool EnemyWithin(const eActor& actor, float distance)
{
    const Vector3 at = actor.GetPosition();
    for (int list = 0; list < Actor::eSensor::kTypes; ++list)
        for (const Actor::eSensorSubject* subject : actor.GetSensor().Subjects(list)) {
            if (!IsEnemySubject(actor, *subject))
                continue;
            const float dx = subject->position.x - at.x, dy = subject->position.y - at.y,
                        dz = subject->position.z - at.z;
            if (dx * dx + dy * dy + dz * dz <= distance * distance)
                return true;
        }
    return false;
}

// Seconds since the brain last took a target; a brain that never did has
// time 0 there, which is no attack at the mission's start.
float SecondsSinceAttack(const eActor& actor)
{
    const Actor::eBrain* brain = actor.GetBrain();
    // A billion seconds lies beyond each limit the callers compare with (5 and 10 seconds), so it
    // reads as "no recent attack".
    if (!brain || brain->lastAttackTime == 0)
        return 1e9f;
    return float(::GetGameTime() - brain->lastAttackTime) / 1000.0f;
}

void ReloadIfLow(eActor& actor)
{
    if (Actor::eHumanBrain* brain = Actor::HumanBrainOf(&actor))
        brain->ReloadIfLow(3);
}

// Whether the soldier's brain finds something more urgent than the fight;
// the order it names (it may name none, as while a missile is held) goes
// to the advance in order.
bool FindUrgentOrder(Actor::eHumanBrain& brain, bool allowPickUp, eOrder*& order)
{
    Actor::eHumanBrain::ePickupPlan plan;
    plan.allowNew = false;
    plan.allowOld = allowPickUp;
    order = nullptr;
    if (!brain.TryPickup(plan))
        return false;
    // Ownership passes to the caller, who must put the order into the child slot. When the answer
    // is false, the order is null.
    order = plan.order.release();
    return true;
}
} // namespace

eAdvance* eAdvance::Create(const Vector2& point)
{
    auto* order = new eAdvance();
    order->m_destination = point;
    return order;
}

// Without an actor m_actor stays null, and Process then fails at once.
void eAdvance::OnOwnerSet()
{
    m_actor = dynamic_cast<eActor*>(GetOwner());
    // Only actors advance; any other owner is let go.
    if (!m_actor && GetOwner())
        SetOwner(nullptr);
}

// Starts a fresh walk from wherever the unit is now, so it serves the first start as well as the
// return from a fight or an errand. The answer is Running so that Process can pass it straight on.
int eAdvance::Move()
{
    SetChild(eMoveTask::Create(m_destination));
    return Running;
}

bool eAdvance::IsVehicle() const
{
    static const eTag kVehicle("vehicle");
    return m_actor->HasGeneric() && m_actor->GetGeneric().props.Contains(kVehicle);
}

// A unit without a soldier's brain has an enemy while its brain is flagged as in battle. For a
// soldier the chosen enemy must also lie within the move radius; a radius of 0 or below sets no
// limit here.
bool eAdvance::HasEnemy() const
{
    const Actor::eHumanBrain* brain = Actor::HumanBrainOf(m_actor);
    if (!brain) {
        const Actor::eBrain* other = m_actor->GetBrain();
        return other && (other->flags & Actor::eBrain::FlagInBattle) != 0;
    }
    const Actor::eSensorSubject* enemy = brain->GetEnemy();
    if (!enemy)
        return false;
    const float radius = brain->GetMoveRadius();
    if (radius <= 0.0f)
        return true;
    const Vector3 at = m_actor->GetPosition();
    const float dx = enemy->position.x - at.x, dy = enemy->position.y - at.y, dz = enemy->position.z - at.z;
    return dx * dx + dy * dy + dz * dz <= radius * radius;
}

bool eAdvance::EnemyNear() const
{
    return EnemyWithin(*m_actor, 35.0f * kMetre);
}

// Phase 0 sets up and starts the walk, 2 ends as done and anything higher as failed; otherwise one
// step of the advance is run.
int eAdvance::Process(int phase)
{
    // Comes before every return and every use of m_target, so a target read from a saved game is
    // linked first.
    m_loadedTarget.Link(m_target);
    if (!m_actor)
        return Failed;
    if (phase == 2)
        return Done;
    if (phase > 2)
        return Failed;
    if (phase == 0) {
        StartNow(m_poseCheck);
        StartRandom(m_reloadCheck, 0.5f, 2.0f);
        m_situation = m_previous = NoEnemy;
        m_mode = ModeMoving;
        m_keepMoving = false;
        if (HasFlag(FlagPlayerCommand)) {
            // A player's order given in or near a fight makes the unit walk on instead of
            // stopping: it took a target less than 10 seconds ago, its sensor's elapsed time is
            // under 10 seconds, or an enemy is within 35 metres. The choice holds for the whole
            // run, since only phase 0 sets it.
            m_keepMoving = SecondsSinceAttack(*m_actor) < 10.0f ||
                           m_actor->GetSensor().GetElapsedTime() < 10.0f || EnemyNear();
            SetFlag(FlagPlayerCommand, false);
        }
        return Move();
    }
    // Without a child the result stays Done, which in ModeMoving ends the advance as arrived.
    int result = Done;
    if (eOrder* child = GetChild()) {
        result = child->Execute();
        if (result != Running)
            DropChild();
    }
    UpdateSituation(false);
    if (m_situation != m_previous) {
        ReactToChange();
        m_previous = m_situation;
        // Still walking with no walk left: the walk that failed this quant
        // fails the advance, or the next quant would call it arrived.
        if (result == Failed && m_mode == ModeMoving && !GetChild())
            return Failed;
        // A walk that ended well in this same quant is not lost: if the mode is still ModeMoving,
        // the next step finds no child and answers Done.
        return Running;
    }
    switch (m_mode) {
    case ModeMoving:
        if (m_situation == NoEnemy && IsDue(m_reloadCheck)) {
            StartRandom(m_reloadCheck, 3.0f, 6.0f);
            ReloadIfLow(*m_actor);
        }
        return result;
    case ModeEngaging:
        // A pose change goes before the attack and fills the slot, so Engage waits until it is
        // over. If both leave the slot empty, they are tried again in the next quant.
        if (!GetChild() && !ChangePose())
            Engage();
        return Running;
    // The urgent order is left to finish, whatever its result, and then the walk starts again.
    default:
        if (!GetChild()) {
            m_mode = ModeMoving;
            return Move();
        }
        return Running;
    }
}

// Grades the enemy in a way that depends on the unit and its mode. The forced flag only skips the
// half-second timer of a walking soldier; losing the enemy takes effect at once in all cases.
void eAdvance::UpdateSituation(bool forced)
{
    if (!HasEnemy()) {
        m_situation = NoEnemy;
        return;
    }
    if (m_situation == NoEnemy)
        m_situation = EnemyInRange;
    const float since = SecondsSinceAttack(*m_actor);
    if (IsVehicle()) {
        // A vehicle's grade rests on its last attack alone: a target taken 4 seconds ago gives
        // EnemyAccessible, one taken 12 seconds ago EnemyInRange.
        m_situation = since < 10.0f ? EnemyAccessible : EnemyInRange;
        return;
    }
    if (m_mode != ModeMoving) {
        // The first 3 seconds of a fight leave the grade alone, so the soldier has time to begin.
        // After that, 5 seconds without taking a target lower it, and ReactToChange sends him on.
        // Engaged at 20000 with the last target taken at 21000, he still fights at 25999 and walks
        // on at 26000.
        if (::GetGameTime() - m_engagedSince > 3000)
            m_situation = since < 5.0f ? EnemyAccessible : EnemyInRange;
        return;
    }
    // The search for an attack position runs only every half second while walking; between checks
    // the last grade stands.
    if (forced || m_situationTimer.TickPeriodic(0.5f))
        m_situation = CanReachAttackPosition() ? EnemyAccessible : EnemyInRange;
}

bool eAdvance::CanReachAttackPosition()
{
    Actor::eHumanBrain* brain = Actor::HumanBrainOf(m_actor);
    // A move radius of exactly 0 keeps a soldier walking: HasEnemy still sees enemies at any
    // distance, but his grade cannot rise to EnemyAccessible on the way.
    if (!brain || brain->GetMoveRadius() == 0.0f)
        return false;
    Actor::eSensorSubject* enemy = brain->GetEnemy();
    Actor::eWeapon* weapon = m_actor->GetWeaponry().GetCurrentWeapon();
    if (!enemy || !weapon || brain->IsEnemyUnseen(*enemy) || !brain->MayOpenFire())
        return false;
    // A rule that names the enemy with a negative priority forbids the attack.
    const eTargetSelectAmmoChoice* rule = brain->ChooseAmmunition(*weapon, *enemy);
    // No rule at all does not forbid the attack, nor does priority 0; -1 does.
    if (rule && rule->priority < 0)
        return false;
    eTarget target;
    brain->AimAtSubject(target, *weapon, *enemy);
    if (target.IsNone())
        return false;
    const int variant = m_actor->GetChassis().GetCurrentPose() == 1 ? Human::eAttackPositionLocator::StanceLie
                                                                     : Human::eAttackPositionLocator::StanceStand;
    Human::eAttackPositionLocator locator(*m_actor, target);
    return locator.CanHitFrom(variant);
}

// Called only when the grade has changed. A walking unit reacts to a rise, a fighting one to a
// fall, and ModeUrgent to neither, so an errand is not broken off.
void eAdvance::ReactToChange()
{
    if (m_mode == ModeMoving) {
        // These units never leave ModeMoving: vehicles, units in pose 2 and those told to keep
        // moving go on walking whatever the grade.
        if (IsVehicle() || m_actor->GetChassis().GetCurrentPose() == 2 || m_keepMoving)
            return;
        if (m_situation <= m_previous)
            return;
        if (m_situation == EnemyAccessible) {
            // The walk must go before ChangePose fills the slot. If no pose change is due, the
            // slot stays empty and Engage fills it in a later step.
            DropChild();
            ReloadIfLow(*m_actor);
            ChangePose();
            m_engagedSince = ::GetGameTime();
            m_mode = ModeEngaging;
            return;
        }
        ReloadIfLow(*m_actor);
        Actor::eHumanBrain* brain = Actor::HumanBrainOf(m_actor);
        eOrder* urgent = nullptr;
        // The order itself is tested last, since the brain may report something urgent without
        // naming an order. The walk is dropped only when there is an order to replace it.
        if (brain && brain->GetEnemy() && brain->FireMode() != 1 && FindUrgentOrder(*brain, false, urgent) && urgent) {
            DropChild();
            SetChild(urgent);
            m_mode = ModeUrgent;
        }
        return;
    }
    // A fall from EnemyAccessible to EnemyInRange is enough to give up the fight; the enemy need
    // not be gone.
    if (m_mode == ModeEngaging && m_situation < m_previous) {
        m_mode = ModeMoving;
        DropChild();
        Move();
    }
}

// Answers true only when a pose change was put into the slot. The timer is restarted only then, so
// a search that finds nothing new is repeated at the next chance, while a change made at 10000
// holds off the next one until 12000 to 14000.
bool eAdvance::ChangePose()
{
    Actor::eHumanBrain* brain = Actor::HumanBrainOf(m_actor);
    if (!brain || !brain->GetEnemy() || !IsDue(m_poseCheck))
        return false;
    int pose = -1;
    if (!brain->FindAttackPosition(pose) || pose < 0 || pose == m_actor->GetChassis().GetCurrentPose())
        return false;
    DropChild();
    SetChild(eMovementChange::Create(pose, 1, 1));
    StartRandom(m_poseCheck, 2.0f, 4.0f);
    return true;
}

// Picks the next step of the fight for an empty child slot: an urgent order, a turn toward the
// enemy, firing or aiming, in that order. It may leave the slot empty, and Process then calls it
// again in the next quant.
void eAdvance::Engage()
{
    Actor::eHumanBrain* brain = Actor::HumanBrainOf(m_actor);
    if (!brain) {
        SetChild(eWait::Create(1.0f));
        return;
    }
    // Something urgent, even with no order to run, comes before the attack.
    eOrder* urgent = nullptr;
    if (brain->FireMode() != 1 && FindUrgentOrder(*brain, true, urgent)) {
        if (urgent)
            SetChild(urgent);
        // With something urgent but no order for it, the slot stays empty and the attack is held
        // back until the brain is asked again.
        return;
    }
    Actor::eSensorSubject* enemy = brain->GetEnemy();
    Actor::eWeapon* weapon = m_actor->GetWeaponry().GetCurrentWeapon();
    if (!weapon || !enemy || brain->IsEnemyUnseen(*enemy) || !brain->MayOpenFire()) {
        // The soldier cannot attack now, but he may still turn to where his sensor places the
        // enemy.
        if (brain->ControlSetting() != 1 && enemy) {
            eTarget at;
            at.SetPoint(enemy->position);
            SetChild(eRotate::Create(at, 0.0872665f));
        }
        return;
    }
    Actor::Weapon::eAmmo& ammo = weapon->GetAmmo();
    if (ammo.GetSupplyItem() && ammo.IsEmpty())
        ammo.AutoReload();
    // A soldier's brain put on another kind of unit has no soldier to aim.
    if (!(m_actor->GetKind() & eEntity::KindHuman))
        Core::RaiseFatalError("eOrderAdvance", 272, "not a human for AttackEnemy");
    eTarget chosen;
    const int answer = brain->PrepareAttack(*enemy, chosen);
    if (answer == Actor::eHumanBrain::PrepareReady) {
        SetChild(eWeaponFire::Create(chosen, 4, false));
        // Makes the retarget timer due at once, so that aiming can follow without delay when the
        // fire order ends and the next attack is not ready.
        StartNow(m_retarget);
        return;
    }
    // Aiming is chosen at most once every 1 to 2 seconds; until then the slot stays empty.
    // PrepareAttack is still asked in each of these steps, so firing does not wait for this timer.
    if (!m_retarget.IsArmed() || IsDue(m_retarget)) {
        StartRandom(m_retarget, 1.0f, 2.0f);
        eTarget aimed;
        brain->AimAtSubject(aimed, *weapon, *enemy);
        m_target = aimed;
        if (!m_target.IsNone()) {
            // How long to aim, in milliseconds: the rest of a fire pause first, else the remaining
            // time of busy ammunition, else 500. A pause ending at 12300 gives 300 at time 12000,
            // and one already over gives 0.
            int32_t duration = 500;
            if (answer == Actor::eHumanBrain::PreparePaused)
                duration = std::max(0, brain->firePauseEnd - ::GetGameTime());
            else if (ammo.IsBusyOrTimed())
                duration = ammo.GetRemainingTime();
            SetChild(eWeaponAimTarget::Create(m_target, duration, true));
        }
    }
}

// The order and width of these values are part of the comparison between synchronised games, so
// they must be the same on every side. The flag is widened to a number to keep the array uniform,
// and the child adds its own state last.
void eAdvance::WriteSyncState(eSyncer& syncer) const
{
    eSingleOrder::WriteSyncState(syncer);
    syncer.Add(&m_destination, sizeof m_destination);
    const int32_t words[9] = {m_mode,
                              m_situation,
                              m_previous,
                              m_keepMoving ? 1 : 0,
                              m_situationTimer.GetDeadline(),
                              m_engagedSince,
                              m_poseCheck.GetDeadline(),
                              m_retarget.GetDeadline(),
                              m_reloadCheck.GetDeadline()};
    syncer.Add(words, sizeof words);
    m_loadedTarget.WriteSyncState(syncer, m_target);
    if (GetChild())
        GetChild()->WriteSyncState(syncer);
}

// The current grade comes first and the one last reacted to second, as in "enemy_in_range //
// no_enemy".
void eAdvance::DescribeDetails(std::string& text) const
{
    text += SituationName(m_situation);
    text += " // ";
    text += SituationName(m_previous);
}

void eAdvance::Load(eSDLReader& reader)
{
    const float x = reader.ReadFloat();
    const float y = reader.ReadFloat();
    if (!std::isfinite(x) || !std::isfinite(y))
        reader.RaiseError("eOrderAdvance", __LINE__, "bad advance point in a saved order");
    m_destination = Vector2(x, y);
    // A saved game's advance under way goes on where it was, so that the
    // loaded game runs as the unsaved one; a copy through text starts afresh.
    if (!reader.Peek(SDL::kBlockStart))
        return;
    reader.ReadBlockStart();
    // Mode and grades are checked against their ranges because Process and ReactToChange branch on
    // them. The deadlines are taken as they stand.
    m_mode = ReadNumberIn(reader, ModeMoving, ModeUrgent, "advance mode");
    m_situation = ReadNumberIn(reader, NoEnemy, EnemyAccessible, "advance situation");
    m_previous = ReadNumberIn(reader, NoEnemy, EnemyAccessible, "advance situation");
    m_keepMoving = ReadNumberIn(reader, 0, 1, "advance keep moving") != 0;
    m_situationTimer.SetDeadline(reader.ReadInteger());
    m_engagedSince = reader.ReadInteger();
    m_poseCheck.SetDeadline(reader.ReadInteger());
    m_retarget.SetDeadline(reader.ReadInteger());
    m_reloadCheck.SetDeadline(reader.ReadInteger());
    m_loadedTarget.Read(reader, m_target);
    if (eOrder* child = ReadChild(reader))
        SetChild(child);
    reader.ReadBlockEnd();
    // Until the order is stepped, its flags may not show that it is under way; the mark makes Save
    // write this block again.
    MarkResumed();
}

// The point is written in every case, the block only for an advance under way in a saved game. The
// fields must stay in the order in which Load reads them.
void eAdvance::Save(eSDLWriter& writer) const
{
    writer.WriteFloatExact(m_destination.x);
    writer.WriteFloatExact(m_destination.y);
    if (!SavesProgress(*this, IsResumed()))
        return;
    writer.Apply(eSDLWriter::BlockStart);
    writer.WriteInteger(m_mode);
    writer.WriteInteger(m_situation);
    writer.WriteInteger(m_previous);
    writer.WriteInteger(m_keepMoving ? 1 : 0);
    writer.WriteInteger(m_situationTimer.GetDeadline());
    writer.WriteInteger(m_engagedSince);
    writer.WriteInteger(m_poseCheck.GetDeadline());
    writer.WriteInteger(m_retarget.GetDeadline());
    writer.WriteInteger(m_reloadCheck.GetDeadline());
    m_loadedTarget.Write(writer, m_target);
    // The advance has no area circle to hand on: its own walk is made toward a point.
    WriteChild(writer, GetChild(), Vector2(0.0f, 0.0f), 0.0f);
    writer.Apply(eSDLWriter::BlockEnd);
}

// The registry makes a blank advance; its point comes from Load.
void RegisterPlayerMoveOrders()
{
    eOrder::Register(g_advance, "eAdvance", []() -> eOrder* { return new eAdvance(); });
}

} // namespace Order
