#include "ai/orders/eWeaponOrders.h"

#include "ai/humans/eHuman.h"
#include "ai/orders/eFireSupportOrders.h"
#include "ai/orders/eMovementOrders.h"
#include "ai/orders/eOrderProgress.h"
#include "core/eCRC32.h"
#include "core/eQuantControl.h"
#include "data/eSDLLexer.h"
#include "data/eSDLReader.h"
#include "data/eSDLWriter.h"
#include "entity/eEntity.h"
#include "entity/eEntityFunctions.h"
#include "scene/eSceneIds.h"
#include "units/actor/eActor.h"
#include "units/actor/eActorCover.h"
#include "units/actor/eFsm.h"
#include "units/chassis/eChassis.h"
#include "units/inventory/eInventoryItem.h"
#include "units/inventory/eInventoryLocation.h"
#include "units/eBrain.h"
#include "units/inventory/eStuff.h"
#include "units/weapons/eAmmo.h"
#include "units/weapons/eStuffWeapon.h"
#include "units/weapons/eWeapon.h"
#include "units/weapons/eWeaponMechanics.h"
#include "units/weapons/eWeaponPlace.h"
#include "units/weapons/eWeaponry.h"

#include <cmath>
#include <limits>
#include <string>

namespace Order {

namespace {
// The progress block's child, for the orders whose only progress is their
// aiming child.
void WriteChildOnly(eSDLWriter& writer, const eOrder* child)
{
    writer.Apply(eSDLWriter::BlockStart);
    WriteChild(writer, child, Vector2(0.0f, 0.0f), 0.0f);
    writer.Apply(eSDLWriter::BlockEnd);
}

// A loaded order under way: it finishes as the one saved would.
bool ReadChildOnly(eSDLReader& reader, eSingleOrder& order)
{
    if (!reader.Peek(SDL::kBlockStart))
        return false;
    reader.ReadBlockStart();
    order.SetChild(ReadChild(reader));
    reader.ReadBlockEnd();
    order.SetFlag(eOrder::FlagNeedsFinish, true);
    return true;
}

eOrderRegistration g_fire, g_aimTarget, g_waitReady, g_lookAt, g_aimTrajectory, g_take, g_aiming;

using eAimer = Actor::Weapon::eWeaponAimer;
constexpr int32_t kOrderRequester = 3;
constexpr int32_t kBrainRequester = 2;
constexpr int32_t kStuckLimitMs = 100;
constexpr int32_t kRotationRenewMs = 200;
// Within a world unit (5 cm) across, an aim lies straight above or below.
constexpr float kNoHeadingSquared = 1.0f;

int32_t Now()
{
    return eQuantControl::Instance().GetGameTime();
}

eActor* ActorOwner(eOrder& order)
{
    return dynamic_cast<eActor*>(order.GetOwner());
}

bool IsSoldier(const eActor* unit)
{
    return unit && (unit->GetKind() & eEntity::KindHuman) != 0;
}

// The brain's own aims give way to an order's.
void ResetBrainAims(eActor& unit)
{
    unit.GetWeaponry().ResetWeaponsOfRequester(kBrainRequester);
}

bool ChassisMoving(const eActor& unit)
{
    const Actor::eChassis& chassis = unit.GetChassis();
    return chassis.IsPresent() && chassis.IsMoving();
}

bool WeaponTagged(const Actor::eWeapon& weapon, const char* tag)
{
    const eStuffWeapon* description = weapon.GetDescription();
    return description && description->allTags.Contains(eTag(tag));
}

// A supply of nothing left, which only a reload or recovery would end.
bool AmmoRunDry(const Actor::eWeapon& weapon)
{
    const Actor::Weapon::eAmmo& ammo = weapon.GetAmmo();
    return ammo.GetSupplyItem() && ammo.GetAmount() == 0 && !ammo.IsBusy();
}

const char* const kStatusNames[] = {"UNDEFINED",      "ERROR",          "NO_TARGET",      "OK",
                                    "OK_STATIC",      "WORKING",        "NO_SOLUTION",    "REQUIRE_ROTATE",
                                    "REQUIRE_PREPARE", "REQUIRE_NOTHING"};
} // namespace

const char* AimerStatusName(int32_t status)
{
    return status >= 0 && status <= 9 ? kStatusNames[status] : "";
}

Actor::eWeapon* UsableWeapon(eActor* unit)
{
    if (!unit)
        return nullptr;
    Actor::eWeapon* weapon = unit->GetWeaponry().GetCurrentWeapon();
    if (!weapon || !weapon->GetPlace().HasFlag(Actor::Weapon::ePlace::FlagAim))
        return nullptr;
    return weapon;
}

bool InAimState(const eActor& unit, const Actor::eWeapon& weapon)
{
    const eStuffWeapon* description = weapon.GetDescription();
    if (!description)
        return true;
    // A soldier still in a state his weapon cannot aim from (walking on
    // after his move was cut short) is not ready either.
    for (const int state : {int(eStuffWeapon::StateAim), int(eStuffWeapon::StateCanAim)}) {
        const eTag& tag = description->states[state];
        if (!tag.IsEmpty() && !unit.GetFsm().CurrentStateHas(tag))
            return false;
    }
    return true;
}

bool IsReadyToFire(eActor* unit)
{
    if (!IsSoldier(unit))
        return true;
    const Actor::eWeapon* weapon = unit->GetWeaponry().GetCurrentWeapon();
    if (!weapon)
        return true;
    return InAimState(*unit, *weapon);
}

// ---- eWeaponFire

eWeaponFire* eWeaponFire::Create(const eTarget& target, int32_t burstMode, bool bulletFlag)
{
    eWeaponFire* order = new eWeaponFire();
    order->target = target;
    order->burstMode = burstMode;
    order->bulletFlag = bulletFlag;
    return order;
}

void eWeaponFire::OnOwnerSet()
{
    m_actor = ActorOwner(*this);
}

int eWeaponFire::Process(int phase)
{
    loadedTarget.Link(target);
    Actor::eWeapon* weapon = m_actor ? m_actor->GetWeaponry().GetCurrentWeapon() : nullptr;
    if (!weapon)
        // A thrown grenade takes its weapon along: the throw is what was asked.
        return throwing && phase != 0 ? Done : Failed;
    if (!weapon->GetPlace().HasFlag(Actor::Weapon::ePlace::FlagAim))
        return Failed;
    if (phase == 2) {
        weapon->Reset(1);
        return Running;
    }
    if (phase == 0) {
        ResetBrainAims(*m_actor);
        weapon->Attack(target, burstMode, kOrderRequester);
        throwing = weapon->IsThrowing();
        SetChild(eWeaponAiming::Create(false));
        SetFlag(FlagNeedsFinish, true);
        destroyedAtStart = target.IsOutOfAction();
        stuckTime = 0;
        return Running;
    }
    RunChild(true);
    if (!weapon->HasTarget())
        return Done;
    const Actor::eBrain* brain = m_actor->GetBrain();
    const bool stuck = (brain && brain->ControlSetting() == 1 && AmmoRunDry(*weapon)) || WeaponTagged(*weapon, "visor");
    if (stuck) {
        stuckTime += eQuantControl::Instance().GetQuantPeriod();
        if (stuckTime > kStuckLimitMs)
            return Failed;
    }
    switch (weapon->GetAimer().state) {
    case eAimer::Aimed:
    case eAimer::AimedAtLimit:
        return !destroyedAtStart && target.IsOutOfAction() ? Done : Running;
    case eAimer::NotAimed:
    case eAimer::MustTurn:
    case 8:
        return Running;
    default:
        return Failed;
    }
}

void eWeaponFire::WriteSyncState(eSyncer& syncer) const
{
    eSingleOrder::WriteSyncState(syncer);
    const int32_t words[3] = {burstMode, stuckTime, int32_t(throwing) | int32_t(destroyedAtStart) << 1};
    syncer.Add(words, sizeof words);
    loadedTarget.WriteSyncState(syncer, target);
}

void eWeaponFire::Load(eSDLReader& reader)
{
    burstMode = reader.ReadInteger();
    loadedTarget.Read(reader, target);
    if (!reader.Peek(SDL::kBlockStart))
        return;
    reader.ReadBlockStart();
    const int32_t bits = ReadNumberIn(reader, 0, 3, "fire flags");
    throwing = (bits & 1) != 0;
    destroyedAtStart = (bits & 2) != 0;
    stuckTime = ReadNumberIn(reader, 0, kStuckLimitMs + 1000, "stuck time");
    SetChild(ReadChild(reader));
    reader.ReadBlockEnd();
    SetFlag(FlagNeedsFinish, true);
    MarkResumed();
}

void eWeaponFire::Save(eSDLWriter& writer) const
{
    writer.WriteInteger(burstMode);
    loadedTarget.Write(writer, target);
    if (!SavesProgress(*this, IsResumed()))
        return;
    writer.Apply(eSDLWriter::BlockStart);
    writer.WriteInteger(int32_t(throwing) | int32_t(destroyedAtStart) << 1);
    writer.WriteInteger(stuckTime);
    WriteChild(writer, GetChild(), Vector2(0.0f, 0.0f), 0.0f);
    writer.Apply(eSDLWriter::BlockEnd);
}

// ---- eWeaponAimTarget

eWeaponAimTarget* eWeaponAimTarget::Create(const eTarget& target, int32_t durationMs, bool waitChassis)
{
    eWeaponAimTarget* order = new eWeaponAimTarget();
    order->target = target;
    order->deadline = Now() + durationMs;
    order->waitChassis = waitChassis;
    return order;
}

void eWeaponAimTarget::OnOwnerSet()
{
    m_actor = ActorOwner(*this);
}

int eWeaponAimTarget::Process(int phase)
{
    loadedTarget.Link(target);
    Actor::eWeapon* weapon = UsableWeapon(m_actor);
    if (!weapon)
        return Failed;
    if (phase == 2) {
        weapon->Reset(1);
        return Running;
    }
    if (phase == 0) {
        ResetBrainAims(*m_actor);
        weapon->Attack(target, 0, kOrderRequester);
        SetChild(eWeaponAiming::Create(false));
        SetFlag(FlagNeedsFinish, true);
        return Running;
    }
    RunChild(true);
    if (Now() < deadline)
        return Running;
    return waitChassis && ChassisMoving(*m_actor) ? Running : Done;
}

void eWeaponAimTarget::WriteSyncState(eSyncer& syncer) const
{
    eSingleOrder::WriteSyncState(syncer);
    const int32_t words[2] = {deadline, int32_t(waitChassis)};
    syncer.Add(words, sizeof words);
    loadedTarget.WriteSyncState(syncer, target);
}

void eWeaponAimTarget::Load(eSDLReader& reader)
{
    deadline = reader.ReadInteger();
    waitChassis = reader.ReadOptionalBool();
    loadedTarget.Read(reader, target);
    if (ReadChildOnly(reader, *this))
        MarkResumed();
}

void eWeaponAimTarget::Save(eSDLWriter& writer) const
{
    writer.WriteInteger(deadline);
    writer.WriteInteger(waitChassis ? 1 : 0);
    loadedTarget.Write(writer, target);
    if (SavesProgress(*this, IsResumed()))
        WriteChildOnly(writer, GetChild());
}

// ---- eWeaponWaitReady

eWeaponWaitReady* eWeaponWaitReady::Create(const eTarget& target)
{
    eWeaponWaitReady* order = new eWeaponWaitReady();
    order->target = target;
    return order;
}

void eWeaponWaitReady::OnOwnerSet()
{
    m_actor = ActorOwner(*this);
}

int eWeaponWaitReady::Process(int phase)
{
    loadedTarget.Link(target);
    Actor::eWeapon* weapon = UsableWeapon(m_actor);
    if (!weapon)
        return Failed;
    if (phase == 2) {
        weapon->Reset(1);
        return Running;
    }
    if (phase == 0) {
        weapon->Attack(target, 0, kOrderRequester);
        SetChild(eWeaponAiming::Create(false));
        SetFlag(FlagNeedsFinish, true);
        return Running;
    }
    RunChild(true);
    if (IsReadyToFire(m_actor))
        return Done;
    // Stand still to aim: the machine's "stop-move" states are the ones a
    // weapon aims from.
    if (m_actor->HasFsm() && m_actor->GetFsm().IsLoaded())
        m_actor->GetFsm().Request(1, eTag("stop-move"), 2, "none");
    return Running;
}

void eWeaponWaitReady::WriteSyncState(eSyncer& syncer) const
{
    eSingleOrder::WriteSyncState(syncer);
    loadedTarget.WriteSyncState(syncer, target);
}

void eWeaponWaitReady::Load(eSDLReader& reader)
{
    loadedTarget.Read(reader, target);
    if (ReadChildOnly(reader, *this))
        MarkResumed();
}

void eWeaponWaitReady::Save(eSDLWriter& writer) const
{
    loadedTarget.Write(writer, target);
    if (SavesProgress(*this, IsResumed()))
        WriteChildOnly(writer, GetChild());
}

// ---- eWeaponAimTrajectory

eWeaponAimTrajectory* eWeaponAimTrajectory::Create(const Vector3& from, const Vector3& to, float metresPerSecond)
{
    eWeaponAimTrajectory* order = new eWeaponAimTrajectory();
    order->aimPoint = from;
    order->destination = to;
    // 20 units a metre over 1000 ms a second.
    order->speed = metresPerSecond * 0.02f;
    return order;
}

void eWeaponAimTrajectory::OnOwnerSet()
{
    m_actor = ActorOwner(*this);
}

int eWeaponAimTrajectory::Process(int phase)
{
    Actor::eWeapon* weapon = UsableWeapon(m_actor);
    if (!weapon)
        return Failed;
    if (phase == 2) {
        weapon->Reset(1);
        return Running;
    }
    if (phase == 0) {
        ResetBrainAims(*m_actor);
        weapon->Attack(eTarget(aimPoint), 0, kOrderRequester);
        SetChild(eWeaponAiming::Create(false));
        SetFlag(FlagNeedsFinish, true);
        return Running;
    }
    RunChild(true);
    const Vector3 left = destination - aimPoint;
    if (std::fabs(left.x) <= 0.00001f && std::fabs(left.y) <= 0.00001f && std::fabs(left.z) <= 0.00001f)
        return Done;
    if (!InAimState(*m_actor, *weapon) || ChassisMoving(*m_actor))
        return Running;
    const float step = float(eQuantControl::Instance().GetQuantPeriod()) * speed;
    const float distance = std::sqrt(left.x * left.x + left.y * left.y + left.z * left.z);
    aimPoint = distance < step ? destination : aimPoint + left * (step / distance);
    weapon->Attack(eTarget(aimPoint), 0, kOrderRequester);
    return Running;
}

void eWeaponAimTrajectory::WriteSyncState(eSyncer& syncer) const
{
    eSingleOrder::WriteSyncState(syncer);
    const float values[7] = {aimPoint.x, aimPoint.y, aimPoint.z, destination.x, destination.y, destination.z, speed};
    syncer.Add(values, sizeof values);
}

void eWeaponAimTrajectory::Load(eSDLReader& reader)
{
    for (float* value : {&aimPoint.x, &aimPoint.y, &aimPoint.z, &destination.x, &destination.y, &destination.z, &speed})
        *value = reader.ReadFloat();
    // Saved mid-sweep it goes on from its aim point: begun again, it spent a
    // quant taking aim that the saved game had already spent.
    if (ReadChildOnly(reader, *this))
        MarkResumed();
}

void eWeaponAimTrajectory::Save(eSDLWriter& writer) const
{
    for (const float value : {aimPoint.x, aimPoint.y, aimPoint.z, destination.x, destination.y, destination.z, speed})
        writer.WriteFloatExact(value);    if (SavesProgress(*this, IsResumed()))
        WriteChildOnly(writer, GetChild());
}

// ---- eWeaponTake

eWeaponTake* eWeaponTake::Create(const Inventory::eLocation& from)
{
    eWeaponTake* order = new eWeaponTake();
    order->from = from;
    return order;
}

void eWeaponTake::OnOwnerSet()
{
    m_actor = ActorOwner(*this);
}

int eWeaponTake::Process(int phase)
{
    if (!m_actor)
        return Failed;
    if (phase == 0) {
        if (from.IsEmpty() || from.IsReserved())
            return Failed;
        Inventory::eOperationRequest request("UseItem");
        request.actor = m_actor;
        request.from = from;
        request.Submit(operationId);
    } else if (phase != 1) {
        return Running;
    }
    if (!Inventory::IsOperationDone(m_actor, operationId))
        return Running;
    operationId = -1;
    return Done;
}

void eWeaponTake::Save(eSDLWriter& writer) const
{
    from.Save(writer, nullptr);
    // Under way in a saved game: the operation it waits for.
    if (!SavesProgress(*this, IsResumed()))
        return;
    writer.Apply(eSDLWriter::BlockStart);
    writer.WriteInteger(operationId);
    writer.Apply(eSDLWriter::BlockEnd);
}

void eWeaponTake::Load(eSDLReader& reader)
{
    // An item entity the load reads later is linked at its end.
    from.Load(reader, nullptr);
    operationId = -1;
    if (!reader.Peek(SDL::kBlockStart))
        return;
    reader.ReadBlockStart();
    operationId = ReadNumberIn(reader, -1, std::numeric_limits<int32_t>::max(), "inventory operation");
    reader.ReadBlockEnd();
    MarkResumed();
}

// ---- eWeaponAiming

eWeaponAiming* eWeaponAiming::Create(bool restoreLook)
{
    eWeaponAiming* order = new eWeaponAiming();
    order->restoreLook = restoreLook;
    return order;
}

void eWeaponAiming::OnOwnerSet()
{
    m_actor = ActorOwner(*this);
}

// A walk whose move has ended leaves the soldier in the walk state, and no
// walking state is one a weapon aims from: with no move left (none under way,
// no step asked for this quant), he stops to aim.
void eWeaponAiming::StandFromEndedWalk()
{
    static const eTag kWalk("walk"), kMove("move"), kRush("rush"), kStop("stop-move");
    if (!IsSoldier(m_actor) || !m_actor->HasFsm())
        return;
    Actor::eFsm& machine = m_actor->GetFsm();
    if (!machine.IsLoaded() || !machine.CurrentStateHas(kWalk))
        return;
    // A move held up on its way (blocked, waiting) goes on walking.
    if (m_actor->GetChassis().patherState != Actor::eChassis::PatherIdle ||
        machine.GetRequestStatus(kMove) >= 2 || machine.GetRequestStatus(kRush) >= 2)
        return;
    const Actor::eWeapon* weapon = m_actor->GetWeaponry().GetCurrentWeapon();
    if (weapon && !InAimState(*m_actor, *weapon))
        machine.Request(Actor::Fsm::KindAction, kStop, Actor::Fsm::ChainInside, Actor::Fsm::kNoChain);
}

// A soldier's body is his turret: his skeleton has none whose turn the
// aimer could wait for, so his rifle's chain at its limit short of the aim
// says only "not aimed". Under direct control he turns toward the aim, as
// the player who aims there means him to; the brain's own orders turn
// soldiers by themselves.
bool eWeaponAiming::MustTurnFor(const Actor::eWeapon& weapon) const
{
    const int32_t state = weapon.GetAimer().state;
    if (state == eAimer::MustTurn)
        return true;
    return state == eAimer::NotAimedAtLimit && weapon.HasTarget() && IsSoldier(m_actor) &&
           m_actor->GetChassis().IsManual();
}

// The chassis is held for the turn the order asks of it, and keeps the place
// it turns for, so that the weapon's chain waits for the hull.
void eWeaponAiming::HoldChassis(bool hold)
{
    if (chassisHeld == hold || !m_actor)
        return;
    Actor::eChassis& chassis = m_actor->GetChassis();
    // The claim is one for the whole chassis: the player's keys and a drive
    // that claimed it too keep it when the aim lets go.
    if (hold || ((chassis.manualBits & Actor::eChassis::ManualKeys) == 0 &&
                 (chassis.flags & Actor::eChassis::FlagMoveOrder) == 0))
        chassis.ClaimDriverPlaces(hold);
    const Actor::eWeapon* weapon = m_actor->GetWeaponry().GetCurrentWeapon();
    if (hold)
        chassis.aimingPlace = weapon ? &weapon->GetPlace() : nullptr;
    else if (!weapon || chassis.aimingPlace == &weapon->GetPlace() || chassis.aimingPlace == m_heldPlace)
        chassis.aimingPlace = nullptr;
    m_heldPlace = hold ? chassis.aimingPlace : nullptr;
    chassisHeld = hold;
}

// A soldier in a wall or parapet cover leans or rises toward a target the
// look mode he is in does not face.
bool eWeaponAiming::LookTowardTarget(const Actor::eWeapon& weapon)
{
    if (!IsSoldier(m_actor))
        return false;
    Actor::eCover& cover = m_actor->GetCover();
    if (!cover.IsPresent() ||
        (cover.place.cover_class != Cover::ClassVertical && cover.place.cover_class != Cover::ClassHorizontal))
        return false;
    const Vector3 target = weapon.GetTarget().GetAimPoint();
    const uint32_t side = cover.place.SideFlags(Vector2(target.x, target.y));
    if (side == 0 || (side & cover.GetLookFlags()) != 0)
        return false;
    const int mode = cover.FindLookMode(side);
    if (mode == 0)
        return false;
    // A look his machine would never take from where he stands (a hold that
    // keeps him squatting, no way there): he aims from the look he is in
    // rather than asking for it again each time the move gives up.
    if (cover.LookRefused(mode))
        return false;
    SetChild(eCoverMove::Create(mode));
    lookChanged = Cover::LookModeExposed(mode);
    return true;
}

int eWeaponAiming::Process(int phase)
{
    if (phase == 0) {
        SetFlag(FlagNeedsFinish, true);
        chassisHeld = false;
        m_heldPlace = nullptr;
        lookChanged = false;
        lastRotation = 0;
    }
    if (phase == 2) {
        HoldChassis(false);
        if (m_actor && lookChanged && restoreLook) {
            // A place with no hiding look has none to go back to.
            Actor::eCover& cover = m_actor->GetCover();
            const int hide = cover.IsPresent() ? cover.FindLookMode(Cover::LookHiding) : 0;
            if (hide != 0)
                cover.SwitchLook(hide);
        }
        return Done;
    }
    if ((phase != 0 && phase != 1) || !m_actor)
        return Done;
    // A game saved with the hold taken: the chassis's place pointer is no
    // part of the save, the order gives it again.
    if (chassisHeld && !m_heldPlace) {
        const Actor::eWeapon* weapon = m_actor->GetWeaponry().GetCurrentWeapon();
        m_heldPlace = weapon ? &weapon->GetPlace() : nullptr;
        m_actor->GetChassis().aimingPlace = m_heldPlace;
    }
    StandFromEndedWalk();
    Actor::eChassis& chassis = m_actor->GetChassis();
    if (GetChild()) {
        // The player drives by hand: his keys win over the aim's turn.
        if ((chassis.manualBits & Actor::eChassis::ManualKeys) != 0) {
            DropChild();
            lastRotation = 0;
            return Running;
        }
        const Actor::eWeapon* weapon = m_actor->GetWeaponry().GetCurrentWeapon();
        if (lastRotation != 0 && weapon && Now() - lastRotation > kRotationRenewMs) {
            SetChild(eRotate::Create(weapon->GetTarget(), 0.0f));
            lastRotation = Now();
        }
        // A look his machine refused leaves him in the one he was in: it
        // exposes him only if that one did.
        const bool coverMove = dynamic_cast<const eCoverMove*>(GetChild()) != nullptr;
        if (RunChild(true) == Failed && coverMove)
            lookChanged = lookChanged && m_actor->GetCover().IsExposed();
        return Running;
    }
    lastRotation = 0;
    eHuman* soldier = IsSoldier(m_actor) ? dynamic_cast<eHuman*>(m_actor) : nullptr;
    if (soldier)
        soldier->SetHumanFlag(eHuman::FlagAimHeld, false);
    const Actor::eWeapon* weapon = m_actor->GetWeaponry().GetCurrentWeapon();
    if (weapon && LookTowardTarget(*weapon))
        return Running;
    if (!weapon || !MustTurnFor(*weapon) || !chassis.IsPresent() ||
        (chassis.IsManual() && (chassis.manualBits & Actor::eChassis::ManualKeys) != 0)) {
        HoldChassis(false);
        return Running;
    }
    // A soldier holding a weapon that moves with him turns his body, which
    // carries the weapon along: no turn order, no hold on the chassis.
    const Inventory::eItem* item = weapon->GetItem();
    const eGameEntity* held = item ? item->GetWorldEntity() : nullptr;
    if (soldier && held && !held->HasGameFlag(eGameEntity::FlagStatic)) {
        const Vector3 aim = weapon->GetTarget().GetAimPoint();
        const Vector3 at = soldier->GetPosition();
        const float dx = aim.x - at.x, dy = aim.y - at.y;
        // An aim straight above or below him names no way to face (and one
        // that is no number would reach his heading and the saved game).
        if (!(dx * dx + dy * dy >= kNoHeadingSquared) || !std::isfinite(dx * dx + dy * dy)) {
            HoldChassis(false);
            return Running;
        }
        soldier->SetBodyDirection(std::atan2(dy, dx));
        soldier->SetHumanFlag(eHuman::FlagAimHeld, true);
        soldier->PostNotification(eHuman::NotifyBodyTurn, 0);
        return Running;
    }
    HoldChassis(true);
    SetChild(eRotate::Create(weapon->GetTarget(), 0.0f));
    if (soldier)
        soldier->SetHumanFlag(eHuman::FlagAimHeld, true);
    lastRotation = Now();
    return Running;
}

void eWeaponAiming::WriteSyncState(eSyncer& syncer) const
{
    eSingleOrder::WriteSyncState(syncer);
    const int32_t words[3] = {lastRotation, int32_t(lookChanged), int32_t(chassisHeld)};
    syncer.Add(words, sizeof words);
}

void eWeaponAiming::Load(eSDLReader& reader)
{
    restoreLook = reader.ReadOptionalBool();
    if (!reader.Peek(SDL::kBlockStart))
        return;
    reader.ReadBlockStart();
    lookChanged = ReadNumberIn(reader, 0, 1, "look changed") != 0;
    lastRotation = reader.ReadInteger();
    SetChild(ReadChild(reader));
    // The hold, after the child: written only while taken, so a game saved
    // without it reads as the older saves do.
    chassisHeld = !reader.Peek(SDL::kBlockEnd) && ReadNumberIn(reader, 0, 1, "chassis held") != 0;
    m_heldPlace = nullptr;
    reader.ReadBlockEnd();
    SetFlag(FlagNeedsFinish, true);
    MarkResumed();
}

void eWeaponAiming::Save(eSDLWriter& writer) const
{
    writer.WriteInteger(restoreLook ? 1 : 0);
    if (!SavesProgress(*this, IsResumed()))
        return;
    writer.Apply(eSDLWriter::BlockStart);
    writer.WriteInteger(lookChanged ? 1 : 0);
    writer.WriteInteger(lastRotation);
    WriteChild(writer, GetChild(), Vector2(0.0f, 0.0f), 0.0f);
    if (chassisHeld)
        writer.WriteInteger(1);
    writer.Apply(eSDLWriter::BlockEnd);
}

void eWeaponAiming::DescribeDetails(std::string& text) const
{
    const Actor::eWeapon* weapon = m_actor ? m_actor->GetWeaponry().GetCurrentWeapon() : nullptr;
    if (weapon)
        text += AimerStatusName(weapon->GetAimer().state);
}

// ---- eLookAt

eLookAt* eLookAt::Create(const eTarget& target, bool notifyBrain)
{
    eLookAt* order = new eLookAt();
    order->target = target;
    order->notifyBrain = notifyBrain;
    return order;
}

void eLookAt::OnOwnerSet()
{
    m_actor = ActorOwner(*this);
}

void eLookAt::RotateIfFree()
{
    const Actor::eChassis& chassis = m_actor->GetChassis();
    if (chassis.IsPresent() && chassis.CanMove())
        SetChild(eRotate::Create(target, 0.0f));
}

int eLookAt::Process(int phase)
{
    loadedTarget.Link(target);
    if (!m_actor)
        return Failed;
    const std::vector<Actor::eWeapon*>& weapons = m_actor->GetWeaponry().GetWeapons();
    Actor::eWeapon* weapon = weapons.empty() ? nullptr : weapons.front();
    if (phase == 2) {
        if (weapon)
            weapon->Reset(1);
        return Done;
    }
    if (phase != 0 && phase != 1)
        return Done;
    if (phase == 0) {
        SetFlag(FlagNeedsFinish, true);
        state = 0;
    }
    RunChild(true);
    const bool childDone = GetChild() == nullptr;
    switch (state) {
    case 0:
        state = 6;
        gunDeployed = false;
        if (weapon) {
            state = 3;
            if (Entity::HasKindTag(m_actor, eTag("tank")))
                weapon->Attack(target, 0, kOrderRequester);
        }
        RotateIfFree();
        return Running;
    case 3:
        if (childDone) {
            if (weapon) {
                weapon->Attack(target, 0, kOrderRequester);
                SetChild(eWeaponAiming::Create(false));
            }
            state = 2;
        }
        return Running;
    case 2:
        if (!weapon)
            return Failed;
        switch (weapon->GetAimer().state) {
        case eAimer::Aimed:
        case eAimer::AimedAtLimit:
            return Done;
        case eAimer::NotAimed:
        case eAimer::MustTurn:
        case 8:
            return Running;
        default:
            return Failed;
        }
    case 6:
        return childDone ? Done : Running;
    default:
        return Failed;
    }
}

void eLookAt::WriteSyncState(eSyncer& syncer) const
{
    eSingleOrder::WriteSyncState(syncer);
    syncer.Add(&state, sizeof state);
    loadedTarget.WriteSyncState(syncer, target);
}

void eLookAt::Load(eSDLReader& reader)
{
    loadedTarget.Read(reader, target);
    if (!reader.Peek(SDL::kBlockStart))
        return;
    reader.ReadBlockStart();
    state = ReadNumberIn(reader, 0, 6, "look-at state");
    gunDeployed = ReadNumberIn(reader, 0, 1, "gun deployed") != 0;
    notifyBrain = ReadNumberIn(reader, 0, 1, "notify brain") != 0;
    SetChild(ReadChild(reader));
    reader.ReadBlockEnd();
    SetFlag(FlagNeedsFinish, true);
    MarkResumed();
}

void eLookAt::Save(eSDLWriter& writer) const
{
    loadedTarget.Write(writer, target);
    if (!SavesProgress(*this, IsResumed()))
        return;
    writer.Apply(eSDLWriter::BlockStart);
    writer.WriteInteger(state);
    writer.WriteInteger(gunDeployed ? 1 : 0);
    writer.WriteInteger(notifyBrain ? 1 : 0);
    WriteChild(writer, GetChild(), Vector2(0.0f, 0.0f), 0.0f);
    writer.Apply(eSDLWriter::BlockEnd);
}

void RegisterWeaponOrders()
{
    eOrder::Register(g_fire, "eWeaponFire", []() -> eOrder* { return new eWeaponFire(); });
    eOrder::Register(g_aimTarget, "eWeaponAimTarget", []() -> eOrder* { return new eWeaponAimTarget(); });
    eOrder::Register(g_waitReady, "eWeaponWaitReady", []() -> eOrder* { return new eWeaponWaitReady(); });
    eOrder::Register(g_lookAt, "eLookAt", []() -> eOrder* { return new eLookAt(); });
    eOrder::Register(g_aimTrajectory, "eWeaponAimTrajectory", []() -> eOrder* { return new eWeaponAimTrajectory(); });
    eOrder::Register(g_take, "eWeaponTake", []() -> eOrder* { return new eWeaponTake(); });
    eOrder::Register(g_aiming, "eWeaponAiming", []() -> eOrder* { return new eWeaponAiming(); });
}

} // namespace Order
