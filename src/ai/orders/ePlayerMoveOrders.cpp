#include "ai/orders/ePlayerMoveOrders.h"

#include "ai/eTargetingStandIn.h"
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

const char* SituationName(int32_t situation)
{
    static const char* const kNames[] = {"no_enemy", "enemy_in_range", "enemy_accessible"};
    return situation >= 0 && situation <= 2 ? kNames[situation] : "?";
}

// Uniform between lo and hi seconds from now, from the synchronised generator.
void StartRandom(eQuantTimer& timer, float lo, float hi)
{
    const float u = XRnd::Fraction("rnd:qt.d");
    timer.SetDeadline(::GetGameTime() + int32_t(1000.0f * (lo + (hi - lo) * u)));
}

// Armed at now: game time 0 would read as unarmed.
void StartNow(eQuantTimer& timer)
{
    const int32_t now = ::GetGameTime();
    timer.SetDeadline(now != 0 ? now : 1);
}

bool IsDue(const eQuantTimer& timer)
{
    return timer.IsArmed() && ::GetGameTime() >= timer.GetDeadline();
}
bool EnemyWithin(const eActor& actor, float distance)
{
    const Vector3 at = actor.GetPosition();
    for (int list = 0; list < Actor::eSensor::kTypes; ++list)
        for (const Actor::eSensorSubject* subject : actor.GetSensor().Subjects(list)) {
            if (!TargetingStandIn::IsEnemySubject(actor, *subject))
                continue;
            const float dx = subject->position.x - at.x, dy = subject->position.y - at.y,
                        dz = subject->position.z - at.z;
            if (dx * dx + dy * dy + dz * dz <= distance * distance)
                return true;
        }
    return false;
}
} // namespace

eAdvance* eAdvance::Create(const Vector2& point)
{
    auto* order = new eAdvance();
    order->m_destination = point;
    return order;
}

void eAdvance::OnOwnerSet()
{
    m_actor = dynamic_cast<eActor*>(GetOwner());
    // Only actors advance; any other owner is let go.
    if (!m_actor && GetOwner())
        SetOwner(nullptr);
}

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

bool eAdvance::HasEnemy() const
{
    if (!TargetingStandIn::HasSoldierBrain(*m_actor)) {
        const Actor::eBrain* brain = m_actor->GetBrain();
        return brain && (brain->flags & Actor::eBrain::FlagInBattle) != 0;
    }
    const Actor::eSensorSubject* enemy = TargetingStandIn::BrainEnemy(*m_actor);
    if (!enemy)
        return false;
    const float radius = TargetingStandIn::BrainMoveRadius(*m_actor);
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

int eAdvance::Process(int phase)
{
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
            m_keepMoving = TargetingStandIn::SecondsSinceAttack(*m_actor) < 10.0f ||
                           m_actor->GetSensor().GetElapsedTime() < 10.0f || EnemyNear();
            SetFlag(FlagPlayerCommand, false);
        }
        return Move();
    }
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
        return Running;
    }
    switch (m_mode) {
    case ModeMoving:
        if (m_situation == NoEnemy && IsDue(m_reloadCheck)) {
            StartRandom(m_reloadCheck, 3.0f, 6.0f);
            TargetingStandIn::ReloadIfLow(*m_actor, 3);
        }
        return result;
    case ModeEngaging:
        if (!GetChild() && !ChangePose())
            Engage();
        return Running;
    default:
        if (!GetChild()) {
            m_mode = ModeMoving;
            return Move();
        }
        return Running;
    }
}

void eAdvance::UpdateSituation(bool forced)
{
    if (!HasEnemy()) {
        m_situation = NoEnemy;
        return;
    }
    if (m_situation == NoEnemy)
        m_situation = EnemyInRange;
    const float since = TargetingStandIn::SecondsSinceAttack(*m_actor);
    if (IsVehicle()) {
        m_situation = since < 10.0f ? EnemyAccessible : EnemyInRange;
        return;
    }
    if (m_mode != ModeMoving) {
        if (::GetGameTime() - m_engagedSince > 3000)
            m_situation = since < 5.0f ? EnemyAccessible : EnemyInRange;
        return;
    }
    if (forced || m_situationTimer.TickPeriodic(0.5f))
        m_situation = CanReachAttackPosition() ? EnemyAccessible : EnemyInRange;
}

bool eAdvance::CanReachAttackPosition()
{
    if (!TargetingStandIn::HasSoldierBrain(*m_actor) || TargetingStandIn::BrainMoveRadius(*m_actor) == 0.0f)
        return false;
    const Actor::eBrain* brain = m_actor->GetBrain();
    if (!m_actor->GetWeaponry().GetCurrentWeapon() || TargetingStandIn::CannotEngage(*m_actor) || !brain->MayOpenFire())
        return false;
    eTarget target;
    TargetingStandIn::ChooseTarget(*m_actor, target);
    if (target.IsNone())
        return false;
    const int variant = m_actor->GetChassis().GetCurrentPose() == 1 ? 1 : 3;
    return TargetingStandIn::CanFireFrom(*m_actor, target, variant);
}

void eAdvance::ReactToChange()
{
    if (m_mode == ModeMoving) {
        if (IsVehicle() || m_actor->GetChassis().GetCurrentPose() == 2 || m_keepMoving)
            return;
        if (m_situation <= m_previous)
            return;
        if (m_situation == EnemyAccessible) {
            DropChild();
            TargetingStandIn::ReloadIfLow(*m_actor, 3);
            ChangePose();
            m_engagedSince = ::GetGameTime();
            m_mode = ModeEngaging;
            return;
        }
        TargetingStandIn::ReloadIfLow(*m_actor, 3);
        const Actor::eBrain* brain = m_actor->GetBrain();
        if (brain && TargetingStandIn::BrainEnemy(*m_actor) && brain->FireMode() != 1)
            if (eOrder* urgent = TargetingStandIn::FindUrgentOrder(*m_actor, false)) {
                DropChild();
                SetChild(urgent);
                m_mode = ModeUrgent;
            }
        return;
    }
    if (m_mode == ModeEngaging && m_situation < m_previous) {
        m_mode = ModeMoving;
        DropChild();
        Move();
    }
}

bool eAdvance::ChangePose()
{
    if (!TargetingStandIn::HasSoldierBrain(*m_actor) || !TargetingStandIn::BrainEnemy(*m_actor) || !IsDue(m_poseCheck))
        return false;
    const int pose = TargetingStandIn::FindAttackPose(*m_actor);
    if (pose == m_actor->GetChassis().GetCurrentPose())
        return false;
    DropChild();
    SetChild(eMovementChange::Create(pose, 1, 1));
    StartRandom(m_poseCheck, 2.0f, 4.0f);
    return true;
}

void eAdvance::Engage()
{
    if (!TargetingStandIn::HasSoldierBrain(*m_actor)) {
        SetChild(eWait::Create(1.0f));
        return;
    }
    const Actor::eBrain* brain = m_actor->GetBrain();
    if (brain->FireMode() != 1)
        if (eOrder* urgent = TargetingStandIn::FindUrgentOrder(*m_actor, true)) {
            SetChild(urgent);
            return;
        }
    const Actor::eSensorSubject* enemy = TargetingStandIn::BrainEnemy(*m_actor);
    Actor::eWeapon* weapon = m_actor->GetWeaponry().GetCurrentWeapon();
    if (!weapon || TargetingStandIn::CannotEngage(*m_actor) || !brain->MayOpenFire()) {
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
    eTarget chosen;
    if (!TargetingStandIn::HasSoldierBrain(*m_actor))
        Core::RaiseFatalError("eOrderAdvance", 272, "not a human for AttackEnemy");
    const int answer = TargetingStandIn::AttackEnemy(*m_actor, chosen);
    if (answer == 0) {
        SetChild(eWeaponFire::Create(chosen, 4, false));
        StartNow(m_retarget);
        return;
    }
    if (!m_retarget.IsArmed() || IsDue(m_retarget)) {
        StartRandom(m_retarget, 1.0f, 2.0f);
        TargetingStandIn::ChooseTarget(*m_actor, m_target);
        if (!m_target.IsNone()) {
            int32_t duration = 500;
            if (answer == 1)
                duration = std::max(0, TargetingStandIn::AimDeadline(*m_actor) - ::GetGameTime());
            else if (ammo.IsBusyOrTimed())
                duration = ammo.GetRemainingTime();
            SetChild(eWeaponAimTarget::Create(m_target, duration, true));
        }
    }
}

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
    MarkResumed();
}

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
    WriteChild(writer, GetChild(), Vector2(0.0f, 0.0f), 0.0f);
    writer.Apply(eSDLWriter::BlockEnd);
}

void RegisterPlayerMoveOrders()
{
    eOrder::Register(g_advance, "eAdvance", []() -> eOrder* { return new eAdvance(); });
}

} // namespace Order
