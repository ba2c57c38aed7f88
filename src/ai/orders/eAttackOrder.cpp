/*
 * Keeps one weapon firing at a unit or a point while turning the chassis for it. Phase 0 hands the
 * target to the weapon, and later calls watch whether the weapon still holds it: losing it ends
 * the order or, in mode 5, makes it ask again. Turning borrows the chassis through its
 * patherState, so each way out of a turn has to set that back to idle. Save and Load carry enough
 * state for a running attack to go on without a second start.
 */
#include "ai/orders/eAttackOrder.h"

#include "core/eCRC32.h"
#include "data/eSDLReader.h"
#include "data/eSDLWriter.h"
#include "scene/eSceneIds.h"
#include "units/actor/eActor.h"
#include "units/inventory/eInventoryLocation.h"
#include "units/sensing/eTimedMarks.h"
#include "units/weapons/eTarget.h"
#include "units/weapons/eWeapon.h"
#include "units/weapons/eWeaponMechanics.h"
#include "units/weapons/eWeaponPlace.h"
#include "units/weapons/eWeaponry.h"

#include <string>

namespace Order {

namespace {
eOrderRegistration g_attack;
} // namespace

void eAttackCommand::OnOwnerSet()
{
    m_actor = dynamic_cast<eActor*>(GetOwner());
}

// Turns only when the chassis is idle or this order is already turning it, so a move in progress
// is not disturbed. Once the aim is good the turn is ended early. The aim point is refreshed on
// each call, so the turn follows a moving target.
void eAttackCommand::Turn(const Vector3& toward, bool aimed)
{
    Actor::eChassis& chassis = m_actor->GetChassis();
    if (aimed || (!m_turning && chassis.patherState != Actor::eChassis::PatherIdle)) {
        StopTurning();
        return;
    }
    if (!m_turning) {
        m_turning = true;
        chassis.patherState = Actor::eChassis::PatherRotating;
        m_turn = Actor::eRotateTask();
    }
    m_turn.aimPoint = toward;
    // An aiming turn plays no turning animation: it goes on from the start.
    const int status = chassis.ExecuteRotate(m_turn, Actor::PhaseContinue);
    if (!Actor::IsRunningStatus(status)) {
        m_turning = false;
        chassis.patherState = Actor::eChassis::PatherIdle;
    }
}

// Does nothing unless this order started the turn, so the callers may use it freely without
// resetting a patherState that belongs to another task.
void eAttackCommand::StopTurning()
{
    if (!m_turning || !m_actor)
        return;
    Actor::eChassis& chassis = m_actor->GetChassis();
    chassis.ExecuteRotate(m_turn, Actor::PhaseEnd);
    chassis.patherState = Actor::eChassis::PatherIdle;
    m_turning = false;
}

int eAttackCommand::Process(int phase)
{
    if (!m_actor)
        return Failed;
    Actor::Weapon::eWeaponry& weaponry = m_actor->GetWeaponry();
    Actor::eWeapon* weapon = nullptr;
    // An empty place means the weapon in use now, looked up on each call. A named place that does
    // not exist leaves the weapon null, which fails the order unless it is ending.
    if (place.IsEmpty()) {
        weapon = weaponry.GetCurrentWeapon();
    } else if (Actor::Weapon::ePlace* found = weaponry.FindWeaponPlace(place)) {
        weapon = found->GetWeapon();
    }
    eActor* target = targetId ? eActor::Cast(Scene::FindEntityById(targetId)) : nullptr;
    if (phase == 2) {
        StopTurning();
        if (weapon)
            weapon->Reset(1);
        return Done;
    }
    if (!weapon)
        return Failed;
    const eTarget aim = target ? eTarget(target, eTag()) : eTarget(point);
    // A unit that has gone or is out of action counts as success, not failure. A point target is
    // not tested here.
    if (targetId && (!target || aim.IsOutOfAction()))
        return Done;
    if (phase == 0) {
        const bool resumed = m_resumed;
        m_resumed = false;
        if (!(resumed && weapon->HasTarget())) {
            // A grenade thrown at a point claims the spot for the unit's side.
            if (!targetId && weapon->IsThrowing())
                Actor::eTimedMarks::AddForItem(m_actor, point, Inventory::GetRightHandStuff(m_actor));
            weapon->Attack(aim, mode, 3);
            return Running;
        }
        // Loaded under way: this quant is one of the running order's, as it
        // was in the game that was saved.
    }
    // A burst that ended leaves the weapon without its target.
    if (!weapon->HasTarget()) {
        // Until reset: a weapon that could not take the target yet (still
        // loading, not yet in the hands) is asked again.
        if (mode == 5) {
            weapon->Attack(aim, mode, 3);
            return Running;
        }
        StopTurning();
        return Done;
    }
    const int32_t state = weapon->GetAimer().state;
    Turn(aim.GetPosition(), state == Actor::Weapon::eWeaponAimer::Aimed ||
                                state == Actor::Weapon::eWeaponAimer::AimedAtLimit);
    return Running;
}

void eAttackCommand::WriteSyncState(eSyncer& syncer) const
{
    eSingleOrder::WriteSyncState(syncer);
    const int32_t words[2] = {int32_t(targetId), mode};
    syncer.Add(words, sizeof words);
}

// Fields after the target are optional and read in the order Save writes them. A text of just "17"
// therefore attacks unit 17 with mode 5 and the current weapon, while "point" needs its three
// coordinates.
void eAttackCommand::Load(eSDLReader& reader)
{
    if (reader.Peek(SDL::kIdentifier)) {
        if (reader.ReadIdentifier(true) != "point")
            reader.RaiseError("eAttackOrder", __LINE__, "attack: a unit's id or \"point\" expected");
        targetId = 0;
        point.x = reader.ReadFloat();
        point.y = reader.ReadFloat();
        point.z = reader.ReadFloat();
    } else {
        // The id is remapped at once, so the rest of the order works with the id the unit has in
        // this scene.
        targetId = uint16_t(reader.ReadInteger());
        Scene::RemapEntityId(targetId);
    }
    if (reader.Peek(SDL::kNumber))
        mode = reader.ReadInteger();
    if (reader.Peek(SDL::kString))
        place = eTag(reader.ReadString());
    if (reader.Peek(SDL::kNumber))
        m_resumed = reader.ReadInteger() != 0;
    // A turn under way goes on where it stood; a fresh one would start anew.
    if (reader.Peek(SDL::kNumber))
        m_turning = reader.ReadInteger() != 0;
}

void eAttackCommand::Save(eSDLWriter& writer) const
{
    if (targetId) {
        writer.WriteInteger(targetId);
    } else {
        writer.WriteWord("point");
        writer.WriteFloatExact(point.x);
        writer.WriteFloatExact(point.y);
        writer.WriteFloatExact(point.z);
    }
    writer.WriteInteger(mode);
    writer.WriteString(place.Str());
    // The two extra numbers are written only for an order under way. Without them Load leaves both
    // flags false and phase 0 calls Attack as usual.
    if (HasFlag(FlagStarted) && !HasFlag(FlagDone)) {
        writer.WriteInteger(1);
        writer.WriteInteger(m_turning ? 1 : 0);
    }
}

void eAttackCommand::DescribeDetails(std::string& text) const
{
    text += targetId ? "unit " + std::to_string(targetId) : "a point";
    text += " mode " + std::to_string(mode);
}

void RegisterAttackOrder()
{
    eOrder::Register(g_attack, "attack", []() -> eOrder* { return new eAttackCommand(); });
}

} // namespace Order
