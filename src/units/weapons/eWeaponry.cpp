/*
 * Runs an actor's weapons. It owns the places and derives from them a flat list of mounted
 * weapons, which a hand thrower joins while the right hand holds something throwable. Each quant
 * steps the weapons, then mans, aims and fires them; m_updateState guards the list meanwhile, so
 * rebuilds and deletions asked for during the walk are settled at its end. One weapon at a time
 * may hold the request for its prepare state with the actor's state machine. Loading fills places
 * and settings first and rebuilds the list last, while a saved holder waits as an index until the
 * weapons exist.
 */
#include "units/weapons/eWeaponry.h"

#include "core/eCRC32.h"
#include "core/eConsoleVar.h"
#include "core/eErrors.h"
#include "core/eQuantControl.h"
#include "data/eSDLKeyword.h"
#include "data/eSDLKeywordScope.h"
#include "data/eSDLLexer.h"
#include "data/eSDLReader.h"
#include "data/eSDLWriter.h"
#include "entity/eGameEntity.h"
#include "scene/eSceneState.h"
#include "units/actor/eActor.h"
#include "units/actor/eFsm.h"
#include "units/actor/eSquad.h"
#include "units/inventory/eInventoryItem.h"
#include "units/inventory/eInventoryLocation.h"
#include "units/inventory/eStuff.h"
#include "units/inventory/eStuffObject.h"
#include "units/weapons/eAmmo.h"
#include "units/weapons/eWeapon.h"
#include "units/weapons/eWeaponMechanics.h"

#include <algorithm>
#include <iterator>

namespace Actor::Weapon {

extern Core::eConsoleVarInt g_autoLockTarget;

namespace {

constexpr const char* kSource = "eActorWeaponry";

// The ids run on from 50 in the order of kNames, because RegisterWeaponry computes each as
// KW_Place plus the index: "Number" at index 2 becomes 52. A new keyword must go to the same
// position in both; the assert compares only the counts, 11 and 60 - 50 + 1.
enum eKeyword : int32_t {
    KW_Place = 50,
    KW_State,
    KW_Number,
    KW_Current,
    KW_ManualAccuracy,
    KW_RestoreIKTime,
    KW_FiringTime,
    KW_Trigger,
    KW_Prepare,
    KW_FirstAim,
    KW_ManualFire
};
const char* const kNames[] = {"Place",          "State",         "Number",     "Current", "ManualAccuracy",
                              "RestoreIKTime", "FiringTime",    "Trigger",    "Prepare", "FirstAim",
                              "ManualFire"};
static_assert(std::size(kNames) == KW_ManualFire - KW_Place + 1);

eSDLKeyword* g_keywords = nullptr;
eSDLKeyword g_nodes[std::size(kNames)];

int32_t Now()
{
    return eQuantControl::Instance().GetGameTime();
}

// The value enters the checksum whether or not tracing is on; the trace only labels it, so
// switching it on does not change the sum.
void AddTraced(eSyncer& syncer, int line, const char* label, int32_t value)
{
    syncer.Add(&value, sizeof value);
    if (eSyncer::IsTracing())
        eSyncer::Trace(kSource, line, label, value);
}

} // namespace

const eSDLKeyword* WeaponryKeywords()
{
    return g_keywords;
}

void RegisterWeaponry()
{
    for (size_t i = 0; i < std::size(kNames); ++i)
        eSDLKeyword::Register(g_nodes[i], g_keywords, kNames[i], KW_Place + int32_t(i));
    RegisterPlaceKeywords();
    g_autoLockTarget.Register();
}

// The aimer and shooter factories are cleared here although RegisterWeaponry does not set them:
// registering again does not bring them back.
void ReleaseWeaponry()
{
    eSDLKeyword::Release(g_keywords);
    ReleasePlaceKeywords();
    SetAimerFactory(nullptr);
    SetShooterFactory(nullptr);
}

eWeaponry::eWeaponry() = default;

// One default-constructed weaponry shared by every caller and made on the first call. The
// reference is not const, so whatever is written into it stays for the next caller.
eWeaponry& eWeaponry::Inert()
{
    static eWeaponry inert;
    return inert;
}

eWeaponry::~eWeaponry()
{
    // Requests are given up while the places still have their actor and owner; after
    // SetOwner(nullptr, nullptr) the ownership test in GiveUpRequests would skip them.
    GiveUpRequests();
    // It rides on the first place: it goes before the places.
    delete m_thrower;
    m_thrower = nullptr;
    // Weapons taken over by DeferDelete belong to this list and to no place, so nothing else would
    // delete them if the quant's end was not reached.
    for (eWeapon* weapon : m_dropped)
        delete weapon;
    m_dropped.clear();
    for (Weapon::ePlace* place : m_places) {
        // Unbound before the release, a place has no owner left to call for a rebuild or a
        // deferred deletion while this weaponry is going away.
        place->SetOwner(nullptr, nullptr);
        place->Release();
    }
    m_places.clear();
    m_weapons.clear();
}

void eWeaponry::GiveUpRequests()
{
    for (Weapon::ePlace* place : m_places) {
        // A place bound to another owner keeps its requests; they are not this weaponry's to end.
        if (place->GetOwner() != this)
            continue;
        place->ReleaseChargers();
        // A held reservation goes too: the bit is cleared first.
        place->VacateGunners(0.0f);
        place->ReleaseGunners();
    }
}

// ---- places and selection

Weapon::ePlace& eWeaponry::AddPlace(const eTag& name)
{
    Weapon::ePlace* place = new Weapon::ePlace();
    place->SetName(name);
    place->SetOwner(m_actor, this);
    // Only a place added to an empty list is marked basic. A selection below 0 moves to index 0 on
    // any add, not just the first.
    if (m_places.empty())
        place->SetFlag(Weapon::ePlace::FlagBasic, true);
    m_places.push_back(place);
    if (m_selected < 0)
        m_selected = 0;
    return *place;
}

Weapon::ePlace* eWeaponry::FindWeaponPlace(const eTag& name) const
{
    for (Weapon::ePlace* place : m_places)
        if (place->GetName() == name)
            return place;
    return nullptr;
}

// A null place is not in the list and gives -1, which is what Load stores when a "Current" name
// matches no place.
int32_t eWeaponry::IndexOfPlace(const Weapon::ePlace* place) const
{
    const auto it = std::find(m_places.begin(), m_places.end(), place);
    return it == m_places.end() ? -1 : int32_t(it - m_places.begin());
}

Weapon::ePlace* eWeaponry::GetSelectedPlace() const
{
    // SelectPlace stores its index unchecked, so the range is tested here: an index outside the
    // list reads as no selection.
    return m_selected >= 0 && size_t(m_selected) < m_places.size() ? m_places[size_t(m_selected)] : nullptr;
}

// When the selected place is empty, the first listed weapon stands in, so the result is null only
// if the list is empty as well. With no place armed, that first weapon is the thrower.
eWeapon* eWeaponry::GetCurrentWeapon() const
{
    if (Weapon::ePlace* place = GetSelectedPlace(); place && place->GetWeapon())
        return place->GetWeapon();
    return m_weapons.empty() ? nullptr : m_weapons.front();
}

// -1 means the target cannot be taken: the actor itself, or anyone while there is no weapon. All
// others rank equal at 0.
int32_t eWeaponry::TargetPriority(const eActor& target) const
{
    if (m_actor == &target || !GetCurrentWeapon())
        return -1;
    return 0;
}

// Unlike the current weapon this ignores the selection: the first place's weapon comes first, then
// the head of the list.
eWeapon* eWeaponry::GetPrimaryWeapon() const
{
    if (!m_places.empty() && m_places.front()->GetWeapon())
        return m_places.front()->GetWeapon();
    return m_weapons.empty() ? nullptr : m_weapons.front();
}

void eWeaponry::SelectPlace(int32_t index)
{
    if (index == m_selected)
        return;
    // The index is stored before the messages go out, so a handler that asks for the current
    // weapon gets the new one.
    m_selected = index;
    if (m_actor) {
        m_actor->SendMessage(26);
        m_actor->SendMessage(25);
    }
}

void eWeaponry::SelectNextWeapon()
{
    const int32_t count = int32_t(m_places.size());
    // A selection out of range counts as the last place, so the first step lands on index 0. With
    // three places and 2 selected, the steps try 0, then 1, then 2 itself, which is skipped; if
    // neither of the others has a weapon the selection stays. Without places the loop does not
    // run, so the modulo never divides by 0.
    const int32_t from = m_selected >= 0 && m_selected < count ? m_selected : count - 1;
    for (int32_t step = 1; step <= count; ++step) {
        const int32_t index = (from + step) % count;
        if (index != m_selected && m_places[size_t(index)]->GetWeapon()) {
            SelectPlace(index);
            return;
        }
    }
}

void eWeaponry::SetActor(eActor* actor)
{
    m_actor = actor;
    // Only places whose actor or owner differs are bound, so a second call with the same actor
    // registers no crew requests twice. SetOwner must come first, since Attach works on the actor
    // it stores.
    for (Weapon::ePlace* place : m_places)
        if (place->GetActor() != actor || place->GetOwner() != this) {
            place->SetOwner(actor, this);
            place->Attach();
        }
    if (m_thrower)
        m_thrower->SetActor(actor);
    // A weaponry read before its actor was bound could not see the hand: a
    // grenade held there (a saved game) joins the list now.
    const bool listed = m_thrower && std::find(m_weapons.begin(), m_weapons.end(), m_thrower) != m_weapons.end();
    // The list is rebuilt only when it disagrees with the hand: a thrower listed with no throwable
    // held, or a throwable held with no thrower listed.
    if (listed != (FindThrowableItem() != nullptr))
        RebuildWeapons();
}

bool eWeaponry::IsCurrentPlaceAimed() const
{
    const eWeapon* weapon = GetCurrentWeapon();
    if (!weapon)
        return false;
    const int32_t state = weapon->GetAimer().state;
    return state == eWeaponAimer::Aimed || state == eWeaponAimer::AimedAtLimit;
}

bool eWeaponry::IsCurrentPlaceAiming() const
{
    const eWeapon* weapon = GetCurrentWeapon();
    if (!weapon || !weapon->HasTarget() || weapon->GetAimSlot() == eWeapon::kNoAimSlot)
        return false;
    const int32_t state = weapon->GetAimer().state;
    // This range test needs the aimer's states from Aimed to NotAimedAtLimit to stay contiguous in
    // their enum; a state inserted between them would count as aiming.
    return state >= eWeaponAimer::Aimed && state <= eWeaponAimer::NotAimedAtLimit;
}

void eWeaponry::OnOperatable()
{
    for (eWeapon* weapon : m_weapons)
        if (weapon->GetAmmo().IsEmpty())
            weapon->GetAmmo().AutoReload();
}

bool eWeaponry::IsAmmoTimed() const
{
    for (const eWeapon* weapon : m_weapons)
        if (weapon->GetAmmo().IsBusyOrTimed())
            return true;
    return false;
}

bool eWeaponry::IsHoldingTargets() const
{
    for (const eWeapon* weapon : m_weapons)
        if (weapon->HasTarget())
            return true;
    // A gunner request still held by the placer counts too, even when no weapon has a target any
    // more.
    for (const Weapon::ePlace* place : m_places)
        if (place->IsGunnerRequestStored())
            return true;
    return false;
}

// ---- resets and the trigger

void eWeaponry::ResetWeapons()
{
    for (eWeapon* weapon : m_weapons)
        weapon->Reset(1);
}

void eWeaponry::ResetWeaponsAndNotify()
{
    ResetWeapons();
    if (m_actor)
        m_actor->SendMessage(21);
}

void eWeaponry::ResetWeaponsOfRequester(int32_t requester)
{
    for (eWeapon* weapon : m_weapons)
        if (weapon->GetRequester() == requester)
            weapon->Reset(1);
}

void eWeaponry::SetTrigger(bool on)
{
    if (m_places.empty())
        return;
    // Read before the bit changes: on release an empty weapon reloads only if the trigger was
    // really down, so a repeated release starts no further reload.
    const bool held = (manual & ManualTrigger) != 0;
    manual = on ? (manual | ManualTrigger) : (manual & ~uint32_t(ManualTrigger));
    eWeapon* weapon = GetCurrentWeapon();
    // The trigger bit is already stored at this point, so it is kept even when there is no weapon
    // to fire.
    if (!weapon)
        return;
    if (on) {
        if (m_actor)
            if (Actor::eSquad* squad = Actor::eSquad::OfActor(*m_actor))
                squad->SetTarget(weapon->GetTarget());
        weapon->GetPlace().HoldGunners();
        if (weapon->GetAmmo().IsEmpty())
            weapon->GetAmmo().AutoReload();
        // The shooter is updated at once, without waiting for the next quant. With an external
        // mount or a blocked barrel no firing is requested, though the trigger bit stays set.
        if (!weapon->GetAimer().externalMount && !weapon->GetAimer().IsBarrelBlocked(true)) {
            weapon->SetFlag(eWeapon::FlagFiringRequested, true);
            weapon->GetShooter().Update(true);
        }
    } else {
        weapon->GetPlace().ReleaseGunners();
        weapon->SetFlag(eWeapon::FlagFiringRequested, false);
        if (weapon->GetAmmo().IsEmpty() && held)
            weapon->GetAmmo().AutoReload();
    }
}

// ---- the weapon list

bool eWeaponry::DeferDelete(eWeapon* weapon)
{
    // Outside a quant nothing walks the list, so false leaves the deletion to the caller. During
    // one the weapon passes to m_dropped and lives until the walk is over.
    if (m_updateState == 0)
        return false;
    m_dropped.push_back(weapon);
    return true;
}

void eWeaponry::RebuildWeapons()
{
    ++rebuildCounter;
    // Quant is walking m_weapons, so the list must not change now: -1 records the wish and Quant
    // rebuilds at its end. Several requests in one quant end in a single rebuild, but each raises
    // rebuildCounter, and so does the rebuild itself.
    if (m_updateState != 0) {
        m_updateState = -1;
        return;
    }
    m_weapons.clear();
    for (Weapon::ePlace* place : m_places)
        if (eWeapon* weapon = place->GetWeapon())
            m_weapons.push_back(weapon);
    if (m_actor)
        ++m_actor->weaponChangeCounter;
    eStuff* throwable = FindThrowableItem();
    if (m_thrower)
        m_thrower->Reset(throwable ? 1 : 2);
    // The thrower goes last, so taking up or putting away a throwable does not shift the mounted
    // weapons' indices. Without a place or a matching hand kind there is no thrower, and the list
    // holds mounted weapons only.
    if (throwable)
        if (eWeapon* thrower = GetThrowerWeapon(throwable))
            m_weapons.push_back(thrower);
    // A holder that left the list (its item put away) asks for its state no
    // more: left standing, the request would keep the arms in that pose.
    if (m_prepareHolder && std::find(m_weapons.begin(), m_weapons.end(), m_prepareHolder) == m_weapons.end())
        StopPrepare();
}

// ---- the hand that throws

eStuff* eWeaponry::FindThrowableItem() const
{
    eStuff* stuff = m_actor ? Inventory::GetRightHandStuff(m_actor) : nullptr;
    return stuff && Inventory::StuffHasTag(stuff, "throwable") ? stuff : nullptr;
}

eWeapon* eWeaponry::GetThrowerWeapon(eStuff* kind)
{
    // The thrower is made on first need and then kept, so a change of kind only refills it. It is
    // built on the first place, hence the demand for one, but this weaponry holds and deletes it.
    if (!m_thrower) {
        if (m_places.empty())
            return nullptr;
        eTags tags;
        tags.Add("thrower");
        tags.Add("hand");
        eStuff* hand = Stuff::FindStuff(tags);
        // Without the kind there is no hand to throw with.
        if (!hand)
            return nullptr;
        m_thrower = new eWeapon(*m_places.front());
        m_thrower->SetItem(new Inventory::eItem(eStuffObject(hand, 1, kind, 1)), true);
        m_thrower->SetActor(m_actor);
    }
    // Runs for a new thrower as well as an old one, so both end with the filling set and the aimer
    // refreshed.
    LoadThrowerWeapon(kind);
    return m_thrower;
}

void eWeaponry::LoadThrowerWeapon(eStuff* kind)
{
    if (!m_thrower)
        return;
    // The filling is set before the aimer is refreshed, so that the refresh works with the new
    // kind.
    if (Inventory::eItem* item = m_thrower->GetItem())
        item->SetFillingAsGiven(kind, 1);
    m_thrower->RefreshAimer();
}

void eWeaponry::RefreshThrowerWeapon()
{
    if (eStuff* kind = FindThrowableItem(); kind && m_thrower)
        LoadThrowerWeapon(kind);
}

bool eWeaponry::RefreshPlaces()
{
    bool dropped = false;
    // Refresh stands left of the || so that it runs for every place; the other way round, the
    // first drop would keep the places after it from being checked.
    for (Weapon::ePlace* place : m_places)
        dropped = place->Refresh() || dropped;
    if (dropped)
        RebuildWeapons();
    return dropped;
}

// ---- the quant

bool eWeaponry::IsWeaponStateAllowed(const eWeapon& weapon) const
{
    const eStuffWeapon* description = weapon.GetDescription();
    // The conditional yields a temporary tag in either case, and binding it to the reference keeps
    // it alive until the function returns.
    const eTag& prepare = description ? description->states[eStuffWeapon::StatePrepare] : eTag();
    // An actor without a state machine (a mounted gun) has no state to
    // prepare in: it would wait for it for ever.
    if (prepare.IsEmpty() || !m_actor || !m_actor->HasFsm() || !m_actor->GetFsm().IsLoaded())
        return true;
    return m_actor->GetFsm().CurrentStateHas(prepare);
}

int32_t eWeaponry::GetWeaponStatus(const eWeapon& weapon) const
{
    // The order of the tests matters: only a weapon that can aim and has a target can come out as
    // not prepared, so the actor is not made to raise a weapon with nothing to aim at.
    if (!weapon.CanAim())
        return StatusCannotAim;
    if (!weapon.HasTarget())
        return StatusNoTarget;
    return IsWeaponStateAllowed(weapon) ? StatusAim : StatusNotPrepared;
}

void eWeaponry::TakeSavedPrepare()
{
    // An index that does not fit the list yet is kept for a later try, since the carried items may
    // not have made the weapons. Once it fits, only the record of the hold is restored; no request
    // is sent to the state machine.
    if (m_savedPrepare < 0 || size_t(m_savedPrepare) >= m_weapons.size())
        return;
    m_prepareHolder = m_weapons[size_t(m_savedPrepare)];
    const eStuffWeapon* description = m_prepareHolder->GetDescription();
    m_prepareState = description ? description->states[eStuffWeapon::StatePrepare] : eTag();
    m_savedPrepare = -1;
}

void eWeaponry::StopPrepare()
{
    // A hold stopped in a loaded game's first quant, before the weaponry's
    // own step took the saved holder: it is the saved holder's hold.
    TakeSavedPrepare();
    if (!m_prepareHolder)
        return;
    // The stop uses the tag copied when the hold began, not the holder's description.
    // RebuildWeapons may come here for a holder that Quant has just deleted, so that pointer may
    // be compared but not followed.
    if (m_actor && m_actor->HasFsm() && !m_prepareState.IsEmpty())
        m_actor->GetFsm().StopRequest(m_prepareState);
    m_prepareHolder = nullptr;
    m_prepareState = eTag();
}

void eWeaponry::RequestPrepare(eWeapon& weapon, int32_t status)
{
    const eStuffWeapon* description = weapon.GetDescription();
    // The former holder's request is stopped before the new one is recorded, so at most one hold
    // stands and StopPrepare knows which state to let go.
    if (m_prepareHolder != &weapon) {
        StopPrepare();
        m_prepareHolder = &weapon;
        m_prepareState = description ? description->states[eStuffWeapon::StatePrepare] : eTag();
    }
    // The request is repeated each quant until the state is reached. GetFsm needs no check here:
    // GetWeaponStatus reports StatusNotPrepared only for an actor whose state machine exists and
    // is loaded.
    if (status == StatusNotPrepared && m_actor && description)
        m_actor->GetFsm().Request(3, description->states[eStuffWeapon::StatePrepare], 2, "none");
}

void eWeaponry::Quant()
{
    // The weapons' own steps walk the list too: an unloading or a burst that
    // ends there sends messages whose handlers may take a weapon's item, so
    // the list and its weapons stay until the end of the quant from here on.
    m_updateState = 1;
    // The loaded holder, once the carried items have made the weapons.
    TakeSavedPrepare();
    // A saved index that fits no weapon even now is forgotten, or it could later pick out an
    // unrelated weapon.
    m_savedPrepare = -1;
    for (eWeapon* weapon : m_weapons)
        weapon->Quant();
    // Worked out before this quant's triggers are passed on, so a shot that starts in the loop
    // below shows here one quant later.
    firingStationary = 0;
    for (eWeapon* weapon : m_weapons)
        if (weapon->CanAim() && weapon->GetShooter().firing &&
            weapon->GetPlace().HasFlag(Weapon::ePlace::FlagStationaryFiring)) {
            firingStationary = 1;
            break;
        }
    const int32_t now = Now();
    // Whole seconds, rounded down: with restoreIKTime at 5, an attack request 5999 ms ago still
    // counts as 5 and leaves the rest pose open, while 6000 ms closes it. A weapon with a
    // requester closes it for itself and for the weapons after it in the list.
    bool restoreOpen = restoreIKTime >= (now - lastAttackRequestTime) / 1000;
    eWeapon* current = GetCurrentWeapon();
    for (eWeapon* weapon : m_weapons) {
        Weapon::ePlace& place = weapon->GetPlace();
        // Such a weapon is passed over whole: neither its aimer state nor its shooter is updated
        // below.
        if (!weapon->CanAim()) {
            place.ReleaseGunners();
            continue;
        }
        if (weapon->GetRequester() != 0) {
            lastAttackRequestTime = now;
            restoreOpen = false;
        }
        if (weapon->HasTarget() && !place.HoldGunners()) {
            // Unmanned, it waits; this quant's hold still ends here, or a
            // target lost meanwhile would keep the gunners a quant longer.
            place.ReleaseGunners();
            continue;
        }
        // From here on status carries two sets of values in one integer, the weaponry's own and
        // the aimer's states. The branches compare against both, and the result is stored as the
        // aimer's state.
        int32_t status = GetWeaponStatus(*weapon);
        // All 32 aim slots were taken when it got its target: no IK channel
        // to drive, so it does not aim.
        if (status == StatusAim && weapon->GetAimSlot() == eWeapon::kNoAimSlot)
            status = eWeaponAimer::NotAimed;
        if (status == StatusAim) {
            status = weapon->GetAimer().Aim();
            // With a fire mode other than 0 an aimed weapon requests its own shot. With mode 0 the
            // request has to come from elsewhere, such as SetTrigger.
            if ((status == eWeaponAimer::Aimed || status == eWeaponAimer::AimedAtLimit) && weapon->GetFireMode() != 0)
                weapon->SetFlag(eWeapon::FlagFiringRequested, true);
        } else if (status == eWeaponAimer::MustTurn || status == StatusNotPrepared) {
            // Only the current weapon may ask for its pose; others wait without a request, so that
            // two weapons do not pull the one state machine back and forth.
            if (weapon == current)
                RequestPrepare(*weapon, status);
        } else {
            // A holder that has lost its target arrives here, and its hold on the state machine
            // ends with the target.
            if (weapon == m_prepareHolder)
                StopPrepare();
            // Back to the rest pose only while the chassis moves or turns.
            const uint32_t motion = m_actor ? m_actor->GetChassis().sentSignals : 0;
            const uint32_t moving = Actor::eChassis::SignalMoving | Actor::eChassis::SignalTurnCW | Actor::eChassis::SignalTurnCCW;
            // HoldGunners stands last because it acts and not merely tests: the crew is held only
            // once all the other conditions are met. The release at the end of the loop body ends
            // that hold.
            if (restoreOpen && !weapon->HasTarget() && place.HasFlag(Weapon::ePlace::FlagRestoreIK) &&
                (motion & moving) != 0 && place.HoldGunners())
                weapon->GetAimer().RestorePose();
        }
        weapon->GetAimer().state = status;
        const bool trigger = weapon->HasFlag(eWeapon::FlagFiringRequested) && !weapon->GetAimer().externalMount &&
                             !weapon->GetAimer().IsBarrelBlocked(true);
        // The shooter is updated with false as well, so that it learns when the trigger is let go.
        weapon->GetShooter().Update(trigger);
        if (weapon->GetShooter().firing) {
            lastShootingTime = now;
            lastFiringTime = now;
        }
        // Without the automatic flag a request lasts for one update and must be made again. An
        // automatic weapon keeps it until something clears it, such as SetTrigger(false).
        if (!weapon->GetDescription() || !weapon->GetDescription()->HasFlag(eStuffWeapon::FlagAutomatic))
            weapon->SetFlag(eWeapon::FlagFiringRequested, false);
        place.ReleaseGunners();
    }
    // The state returns to 0 first, or RebuildWeapons would only put itself off again. The dropped
    // weapons are still in m_weapons when they are deleted, so a drop forces a rebuild even if
    // none was asked for; it clears those pointers without following them.
    const bool rebuild = m_updateState == -1;
    m_updateState = 0;
    for (eWeapon* weapon : m_dropped)
        delete weapon;
    const bool dropped = !m_dropped.empty();
    m_dropped.clear();
    if (rebuild || dropped)
        RebuildWeapons();
}

// ---- synchronised state

void eWeaponry::WriteSyncState(eSyncer& syncer) const
{
    // Level 0 writes everything and level 1 nothing; level 2 writes the weaponry's own values, and
    // from 3 up the weapons' values follow.
    const int level = Entity::mp_syncLevel.value;
    if (level != 0 && level < 2)
        return;
    AddTraced(syncer, __LINE__, "currentPlace", m_selected);
    AddTraced(syncer, __LINE__, "places.size()", int32_t(m_places.size()));
    AddTraced(syncer, __LINE__, "weapons.size()", int32_t(m_weapons.size()));
    AddTraced(syncer, __LINE__, "manual.all", int32_t(manual));
    // Watchers see a soldier who just fired from farther off.
    AddTraced(syncer, __LINE__, "lastFiringTime", lastFiringTime);
    if (level == 0 || level >= 3)
        for (const eWeapon* weapon : m_weapons)
            weapon->WriteSyncState(syncer);
}

// ---- reading, writing, copying

void eWeaponry::Load(eSDLReader& reader)
{
    while (reader.Peek(SDL::kBlockStart)) {
        reader.ReadBlockStart();
        int32_t keyword = 0;
        {
            // The braces end the keyword scope before the block's body is read, so a place's own
            // blocks are not read under these words.
            eSDLKeywordScope scope(reader, g_keywords);
            if (!reader.Peek(SDL::kKeyword))
                reader.RaiseError(kSource, __LINE__, "unexpected token");
            keyword = reader.ReadKeyword();
        }
        switch (keyword) {
        case KW_Place: {
            const eTag name(reader.ReadString());
            // A name already known reads on into the existing place; only a new name adds one.
            Weapon::ePlace* place = FindWeaponPlace(name);
            if (!place)
                place = &AddPlace(name);
            place->LoadBlocks(reader);
            break;
        }
        case KW_State: {
            eTag name;
            if (reader.Peek(SDL::kString))
                name = eTag(reader.ReadString());
            Weapon::ePlace* place = nullptr;
            // The name decides only from two places up: a lone place takes the state under any
            // name, and a block without a name goes to the first place. Save writes the name by
            // the same count. A name that matches none has its block skipped, without an error.
            if (m_places.size() >= 2 && !name.IsEmpty())
                place = FindWeaponPlace(name);
            else if (!m_places.empty())
                place = m_places.front();
            if (place)
                place->LoadBlocks(reader);
            else
                reader.SkipBlock(true);
            break;
        }
        case KW_Number: {
            const int32_t index = reader.ReadInteger();
            Core::LogWarning(kSource, __LINE__, "Current weapon place with index is obsolete, resave.");
            if (index < 0 || size_t(index) >= m_places.size()) {
                Core::LogWarning(kSource, __LINE__, "Current weapon place invalid");
                m_selected = m_places.empty() ? -1 : 0;
            } else {
                m_selected = index;
            }
            break;
        }
        case KW_Current:
            // Looks only among the places present so far, so in a definition this block must
            // follow the places it names. An unknown name leaves nothing selected.
            m_selected = IndexOfPlace(FindWeaponPlace(eTag(reader.ReadString())));
            break;
        case KW_ManualAccuracy: {
            // The test below is negated so that a value that is not a number fails it too, along
            // with 0 and negative ones.
            const float value = reader.ReadFloat();
            // Shooters divide their spread by it.
            if (!(value > 0.0f))
                reader.RaiseError(kSource, __LINE__, "ManualAccuracy must be above 0");
            manualAccuracy = value;
            break;
        }
        case KW_RestoreIKTime:
            restoreIKTime = reader.ReadInteger();
            break;
        case KW_FiringTime:
            lastFiringTime = reader.ReadInteger();
            lastShootingTime = reader.ReadInteger();
            // Optional: older saves have no attack request time.
            if (reader.Peek(SDL::kNumber))
                lastAttackRequestTime = reader.ReadInteger();
            break;
        case KW_Trigger:
            // Only the bit: the weapons' own firing requests load with their places.
            manual |= ManualTrigger;
            break;
        case KW_Prepare: {
            int64_t index = 0;
            // The bounds catch only bad data. Whether the index fits the real list shows later in
            // TakeSavedPrepare, when the weapons exist.
            if (!reader.ReadIntegerIn(0, 63, index))
                reader.RaiseError(kSource, __LINE__,
                                  "Prepare weapon " + std::to_string(index) + " is outside 0..63");
            m_savedPrepare = int32_t(index);
            break;
        }
        case KW_FirstAim:
            firstAim = uint8_t(reader.ReadInteger() != 0 ? 1 : 0);
            break;
        case KW_ManualFire:
            // The flag alone: the places were reset when it was set.
            flags |= FlagManual;
            break;
        default:
            reader.RaiseError(kSource, __LINE__, "unexpected token");
        }
        reader.ReadBlockEnd();
    }
    // Done once after all blocks, since place and state blocks alike can change what is mounted.
    RebuildWeapons();
}

void eWeaponry::Save(eSDLWriter& writer, const eWeaponry* prototype) const
{
    const eWeaponry* base = prototype;
    if (m_selected > 0 && GetSelectedPlace()) {
        writer.Apply(eSDLWriter::BlockStart);
        writer.WriteWord("Current");
        writer.WriteString(GetSelectedPlace()->GetName().Str());
        writer.Apply(eSDLWriter::BlockEnd);
    }
    for (size_t i = 0; i < m_places.size(); ++i) {
        writer.Apply(eSDLWriter::BlockStart);
        writer.WriteWord("State");
        if (m_places.size() >= 2)
            writer.WriteString(m_places[i]->GetName().Str());
        // Places are matched with the definition's by index, not by name. That works because Clone
        // keeps their order; a place beyond the definition's count gets null.
        const Weapon::ePlace* other = base && i < base->m_places.size() ? base->m_places[i] : nullptr;
        m_places[i]->Save(writer, other);
        writer.Apply(eSDLWriter::BlockEnd);
    }
    // How long ago he fired widens the sight of those watching him: without
    // it a loaded game saw a soldier who had just fired from nearer only.
    // The last attack request follows: it decides whether a moving gunner's
    // weapon goes back to its rest pose.
    if ((Scene::GetSaveContentMask() & Scene::SaveGameState) &&
        (lastFiringTime != kNeverFired || lastAttackRequestTime != 0)) {
        writer.Apply(eSDLWriter::BlockStart);
        writer.WriteWord("FiringTime");
        // Load reads these numbers by position, so their order is fixed and only the last may be
        // left out.
        writer.WriteInteger(lastFiringTime);
        writer.WriteInteger(lastShootingTime);
        if (lastAttackRequestTime != 0)
            writer.WriteInteger(lastAttackRequestTime);
        writer.Apply(eSDLWriter::BlockEnd);
    }
    // The weapon whose raise request the machine holds: a loaded game that
    // had forgotten it never let the request go, and the soldier stayed in
    // his aim when the unsaved one lowered his rifle and went on.
    // A loaded holder waits for the first quant as an index: a game saved
    // again before it still has it.
    if (Scene::GetSaveContentMask() & Scene::SaveGameState) {
        int32_t holder = m_savedPrepare;
        if (m_prepareHolder) {
            const auto at = std::find(m_weapons.begin(), m_weapons.end(), m_prepareHolder);
            // A holder no longer in the list becomes -1, fails the test below and is not written.
            holder = at != m_weapons.end() ? int32_t(at - m_weapons.begin()) : -1;
        }
        if (holder >= 0) {
            writer.Apply(eSDLWriter::BlockStart);
            writer.WriteWord("Prepare");
            writer.WriteInteger(holder);
            writer.Apply(eSDLWriter::BlockEnd);
        }
    }
    // A held trigger is in the checksum: a loaded game must still hold it.
    if ((Scene::GetSaveContentMask() & Scene::SaveGameState) && (manual & ManualTrigger) != 0) {
        writer.Apply(eSDLWriter::BlockStart);
        writer.WriteWord("Trigger");
        writer.Apply(eSDLWriter::BlockEnd);
    }
    // Manual fire mode under direct control: the switch-on after the load
    // finds it set and resets no places.
    if ((Scene::GetSaveContentMask() & Scene::SaveGameState) && IsManual()) {
        writer.Apply(eSDLWriter::BlockStart);
        writer.WriteWord("ManualFire");
        writer.Apply(eSDLWriter::BlockEnd);
    }
    // The first aim's one hold-back check is spent: a loaded weaponry,
    // new and unspent, would make it again.
    if ((Scene::GetSaveContentMask() & Scene::SaveGameState) && firstAim == 0) {
        writer.Apply(eSDLWriter::BlockStart);
        writer.WriteWord("FirstAim");
        writer.WriteInteger(0);
        writer.Apply(eSDLWriter::BlockEnd);
    }
}

// The caller owns the copy. The actor, the trigger, the firing times and the prepare hold are not
// carried over, so a new actor does not start in the middle of another's action.
eWeaponry* eWeaponry::Clone() const
{
    eWeaponry* copy = new eWeaponry();
    copy->m_selected = m_selected;
    copy->manualAccuracy = manualAccuracy;
    copy->restoreIKTime = restoreIKTime;
    copy->ammunition = ammunition;
    copy->flags = flags;
    for (Weapon::ePlace* place : m_places) {
        Weapon::ePlace* own = new Weapon::ePlace();
        // The owner is set before the copying, so the place already knows its weaponry by then.
        // The actor stays null, and that difference makes a later SetActor attach the place.
        own->SetOwner(nullptr, copy);
        own->CopyFrom(*place, 2);
        // Added directly and not through AddPlace, which would mark the first place basic and move
        // an unset selection to 0.
        copy->m_places.push_back(own);
    }
    copy->RebuildWeapons();
    return copy;
}

// ---- the inventory's calls

void eWeaponry::SetPlaceItem(const eTag& name, Inventory::eItem& item, bool use)
{
    Weapon::ePlace* place = FindWeaponPlace(name);
    if (!place)
        return;
    // Items are compared by address. Using the item already mounted does nothing, and a removal
    // counts only for the very item that is mounted, so a late one does not strip the weapon that
    // replaced it.
    if (use) {
        if (!place->GetWeapon() || place->GetWeapon()->GetItem() != &item)
            place->AttachItem(item);
    } else if (place->GetWeapon() && place->GetWeapon()->GetItem() == &item) {
        place->GetWeapon()->OnItemRemoved();
    }
}

void eWeaponry::ShowPlaceItem(const eTag& name, Inventory::eItem& item, bool show)
{
    if (Weapon::ePlace* place = FindWeaponPlace(name); place && place->GetWeapon() &&
                                                       place->GetWeapon()->GetItem() == &item)
        place->SetLinked(item, show);
}

Inventory::eItem* eWeaponry::PlaceItem(const eTag& name) const
{
    const Weapon::ePlace* place = FindWeaponPlace(name);
    return place && place->GetWeapon() ? place->GetWeapon()->GetItem() : nullptr;
}

void eWeaponry::SetPlaceWorking(Weapon::ePlace& place, bool working)
{
    // Without a change nothing is reset, so repeated calls do not disturb a weapon at work.
    // Switching off resets the weapon; switching on only sets the flag.
    if (working == place.HasFlag(Weapon::ePlace::FlagAim))
        return;
    place.SetFlag(Weapon::ePlace::FlagAim, working);
    if (!working)
        place.ResetWeapon();
}

bool eWeaponry::LoadAmmo(eActor& actor, Inventory::eLocation& from)
{
    (void)actor;
    eStuff* ammo = from.GetStuff();
    if (!ammo)
        return false;
    for (eWeapon* weapon : m_weapons) {
        const eStuffWeapon* description = weapon->GetDescription();
        // A weapon whose filling names no tags is passed over. The first one whose tags are all
        // found in the ammo decides: its result is returned and no later weapon is tried.
        if (!description || description->filling.IsEmpty() || !ammo->allTags.ContainsAll(description->filling))
            continue;
        return weapon->GetAmmo().LoadFrom(from);
    }
    return false;
}

} // namespace Actor::Weapon
