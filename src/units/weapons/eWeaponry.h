// The weapons part of an actor: its weapon places in definition order, the
// list of weapons mounted in them, the selected place, the player's manual
// flags, and the per-quant step that aims, fires and holds the gunners of
// every weapon.
//
// It holds one reference on each place; each place owns its weapon. While
// the quant walks the weapon list nothing is added to or deleted from it:
// a rebuild asked for during the walk, and a weapon dropped during it, wait
// for the end of the quant. At most 32 weapons hold aim slots at once; a
// further aiming weapon gets none. The actor owns the weaponry; a replaced
// weaponry gives its gunner and charger requests up. Main thread, in quants.
#pragma once

#include "units/eActorParts.h"
#include "units/weapons/eWeaponPlace.h"

#include <cstdint>
#include <vector>

class eSDLKeyword;

namespace Actor {
class eWeapon;
}

namespace Actor::Weapon {

class eWeaponry : public Actor::eWeaponry, public eMountOwner
{
public:
    enum eManualBit : uint32_t { ManualTrigger = 0x1 };
    enum eStatus : int32_t { StatusCannotAim = 1, StatusNoTarget = 2, StatusNotPrepared = 8, StatusAim = 9 };

    eWeaponry();
    ~eWeaponry() override;

    // ---- the actor's part
    Actor::eWeaponry* Clone() const override;
    void Quant() override;
    void ResetPlaces() override { ResetWeapons(); }
    void BindPlaces(eActor& actor) override { SetActor(&actor); }
    bool RecheckPlaces() override { return RefreshPlaces(); }
    bool IsCurrentPlaceAimed() const override;
    void StopFiring() override { SetTrigger(false); }
    // A weapon mounted before its actor could act waits for this to load.
    void OnOperatable() override;
    void Reset() override { ResetWeapons(); }
    void Refresh() override { ResetWeaponsAndNotify(); }
    void WriteSyncState(eSyncer& syncer) const override;
    void Load(eSDLReader& reader) override;
    void Save(eSDLWriter& writer, const Actor::eWeaponry* prototype) const override;
    void SetPlaceItem(Actor::eWeaponry::ePlace& place, Inventory::eItem& item, bool use) override;
    void ShowPlaceItem(Actor::eWeaponry::ePlace& place, Inventory::eItem& item, bool show) override;
    bool LoadAmmo(eActor& actor, Inventory::eLocation& from) override;
    // The working flag ("weapon_work") is the place's part in aiming; a
    // place switched off resets its weapon.
    void OnPlaceStateChanged(Actor::eWeaponry::ePlace& place) override;
    void GiveUpRequests();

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

private:
    void RequestPrepare(eWeapon& weapon, int32_t status);
    void StopPrepare();
    Weapon::ePlace& AddPlace(const eTag& name);
    // The actor part's place records follow the places (their names), so
    // the inventory finds its holders' places by name.
    void SyncRecords();

    uint32_t m_aimSlots = 0;
    std::vector<Weapon::ePlace*> m_places;
    std::vector<eWeapon*> m_weapons;
    // Dropped while the quant walked the list; deleted at its end.
    std::vector<eWeapon*> m_dropped;
    int32_t m_updateState = 0;
    int32_t m_selected = -1;
    eActor* m_actor = nullptr;
    eWeapon* m_prepareHolder = nullptr;
};

const eSDLKeyword* WeaponryKeywords();
// The weaponry's and the places' keyword lists and console variables.
void RegisterWeaponry();
void ReleaseWeaponry();

} // namespace Actor::Weapon
