// The weapons part of an actor: its weapon places in definition order, the
// list of weapons mounted in them, the selected place, the player's manual
// flags, and the per-quant step that aims, fires and holds the gunners of
// every weapon.
//
// It holds one reference on each place; each place owns its weapon. While
// the quant walks the weapon list nothing is added to or deleted from it:
// a rebuild asked for during the walk, and a weapon dropped during it, wait
// for the end of the quant. At most 32 weapons hold aim slots at once; a
// further aiming weapon gets none. A throwable in the actor's right hand
// adds the weaponry's own thrower-hand weapon, built on the first place,
// to the end of the list. The actor owns the weaponry; a replaced
// weaponry gives its gunner and charger requests up. Every actor starts on
// the shared inert weaponry (no places, never deleted); one with a place is
// present and belongs to its actor. Main thread, in quants.
#pragma once

#include "core/eTags.h"
#include "units/weapons/eWeaponPlace.h"

#include <cstdint>
#include <vector>

class eSDLKeyword;
class eSDLReader;
class eSDLWriter;
class eStuff;
class eSyncer;
namespace Inventory {
class eItem;
class eLocation;
}

namespace Actor {
class eWeapon;
}

namespace Actor::Weapon {

class eWeaponry : public eMountOwner
{
public:
    enum eFlagBit : uint32_t { FlagManual = 0x2 };
    enum eManualBit : uint32_t { ManualTrigger = 0x1 };
    enum eStatus : int32_t { StatusCannotAim = 1, StatusNoTarget = 2, StatusNotPrepared = 8, StatusAim = 9 };

    eWeaponry();
    ~eWeaponry() override;
    eWeaponry(const eWeaponry&) = delete;
    eWeaponry& operator=(const eWeaponry&) = delete;

    static eWeaponry& Inert();
    bool IsPresent() const { return !m_places.empty(); }
    bool IsManual() const { return (flags & FlagManual) != 0; }

    // ---- the actor's part (virtual for the recording doubles of tests)
    virtual eWeaponry* Clone() const;
    virtual void Quant();
    virtual void ResetPlaces() { ResetWeapons(); }
    virtual void BindPlaces(eActor& actor) { SetActor(&actor); }
    virtual bool RecheckPlaces() { return RefreshPlaces(); }
    // The current weapon aims at its target with a solution.
    virtual bool IsCurrentPlaceAimed() const;
    // The current weapon's aimer drove its chain toward its target this
    // quant, aimed or still on its way: nothing else may move that chain.
    bool IsCurrentPlaceAiming() const;
    virtual void StopFiring() { SetTrigger(false); }
    // A weapon mounted before its actor could act waits for this to load.
    virtual void OnOperatable();
    // A weapon loads, unloads or recovers: its actor must be stepped.
    bool IsAmmoTimed() const;
    // A weapon holds a target or a place its gunners: the actor must be
    // stepped to aim, and to give the hold up once the target has gone.
    bool IsHoldingTargets() const;
    // The priority of the best weapon for a target, -1 when none may be
    // used on it. Until weapons carry their own target priorities any
    // mounted weapon serves at priority 0, none on its own carrier.
    int32_t TargetPriority(const eActor& target) const;
    virtual void Reset() { ResetWeapons(); }
    virtual void Refresh() { ResetWeaponsAndNotify(); }
    virtual void WriteSyncState(eSyncer& syncer) const;
    virtual void Load(eSDLReader& reader);
    virtual void Save(eSDLWriter& writer, const eWeaponry* prototype) const;
    // The first weapon whose filling the ammunition at the location carries
    // loads from it; false when none does.
    virtual bool LoadAmmo(eActor& actor, Inventory::eLocation& from);

    // ---- the inventory's holders, by place name
    // The place takes the item as its weapon (use) or gives it up (only the
    // item it has); shows (links at its bone) or hides the item it has.
    void SetPlaceItem(const eTag& name, Inventory::eItem& item, bool use);
    void ShowPlaceItem(const eTag& name, Inventory::eItem& item, bool show);
    Inventory::eItem* PlaceItem(const eTag& name) const;
    // The working flag ("weapon_work") is the place's part in aiming; a
    // place switched off resets its weapon.
    void SetPlaceWorking(Weapon::ePlace& place, bool working);
    // Every place's gunner and charger requests are given up (the weaponry
    // is replaced or goes).
    void GiveUpRequests();
    Weapon::ePlace& AddPlace(const eTag& name);

    // ---- the mount owner
    void RebuildWeapons() override;
    uint32_t& AimSlotMask() override { return m_aimSlots; }
    bool DeferDelete(eWeapon* weapon) override;

    // ---- selection and queries
    eWeapon* GetCurrentWeapon() const;
    eWeapon* GetPrimaryWeapon() const;
    Weapon::ePlace* GetSelectedPlace() const;
    void SelectPlace(int32_t index);
    void SelectPlace(const Weapon::ePlace* place) { SelectPlace(IndexOfPlace(place)); }
    // The next place that holds a weapon after the selected one, wrapping
    // round; the selection stays when no other place has one. A soldier
    // changes weapons through his inventory, which this does not do.
    void SelectNextWeapon();
    Weapon::ePlace* FindWeaponPlace(const eTag& name) const;
    int32_t IndexOfPlace(const Weapon::ePlace* place) const;
    int32_t GetSelectedIndex() const { return m_selected; }
    const std::vector<Weapon::ePlace*>& GetPlaces() const { return m_places; }
    const std::vector<eWeapon*>& GetWeapons() const { return m_weapons; }

    void SetActor(eActor* actor);
    void ResetWeapons();
    void ResetWeaponsAndNotify();
    void ResetWeaponsOfRequester(int32_t requester);
    void SetTrigger(bool on);
    bool RefreshPlaces();
    // ---- the hand that throws
    // The kind in the actor's right hand when it is throwable, else null.
    eStuff* FindThrowableItem() const;
    // The thrower-hand weapon loaded with one unit of the kind; made on the
    // first place at the first call (null without places or without a
    // "thrower hand" kind). The weaponry owns it; it is never saved.
    eWeapon* GetThrowerWeapon(eStuff* kind);
    void LoadThrowerWeapon(eStuff* kind);
    // Loads the kind now in hand into an existing thrower-hand weapon.
    void RefreshThrowerWeapon();
    eWeapon* GetThrowerHand() const { return m_thrower; }
    void AddManualCaps(uint8_t& caps) const { caps |= 0x10; }

    int32_t GetWeaponStatus(const eWeapon& weapon) const;
    bool IsWeaponStateAllowed(const eWeapon& weapon) const;

    float manualAccuracy = 1.0f;
    int32_t restoreIKTime = 0;
    uint32_t manual = 0;
    uint8_t firstAim = 1;
    uint16_t rebuildCounter = 0;
    int32_t lastShootingTime = 0;
    int32_t lastAttackRequestTime = 0;

    // An ammunition entry: its description's tags and the factor its
    // parameters take from the difficulty.
    struct eAmmoKind
    {
        eTags tags;
        float difficulty = 1.0f;
    };
    std::vector<eAmmoKind> ammunition;
    uint32_t flags = 0;
    // A weapon of a stationary-firing place fires this quant
    // ("DisableMoveWhileFiring" holds the chassis).
    uint8_t firingStationary = 0;
    // Game time of the last shot (vision's "firing" term).
    static constexpr int32_t kNeverFired = INT32_MIN;
    int32_t lastFiringTime = kNeverFired;

    // Ends the current weapon's hold on its ready state (asked for again
    // while the weapon is not ready).
    void StopPrepare();

private:
    void RequestPrepare(eWeapon& weapon, int32_t status);
    // The holder a save gave, once its weapon is in the list.
    void TakeSavedPrepare();

    uint32_t m_aimSlots = 0;
    std::vector<Weapon::ePlace*> m_places;
    std::vector<eWeapon*> m_weapons;
    // Dropped while the quant walked the list; deleted at its end.
    std::vector<eWeapon*> m_dropped;
    int32_t m_updateState = 0;
    int32_t m_selected = -1;
    eActor* m_actor = nullptr;
    eWeapon* m_prepareHolder = nullptr;
    // The state the holder asked for: its weapon may be gone when the
    // request has to stop.
    eTag m_prepareState;
    // The holder's place in the weapon list a save gave, until the first
    // quant or the first stop of the hold before it.
    int32_t m_savedPrepare = -1;
    eWeapon* m_thrower = nullptr;
};

const eSDLKeyword* WeaponryKeywords();
// The weaponry's and the places' keyword lists and console variables.
void RegisterWeaponry();
void ReleaseWeaponry();

} // namespace Actor::Weapon
