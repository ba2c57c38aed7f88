// The weapon mounted in one place of an actor: it has an item, aims at a
// target, keeps the attack request (target, fire mode, requester) and the
// shot count at which the attack ends, and holds one aim slot of its
// weaponry while it aims.
//
// Its place owns it. It owns its aimer, shooter and ammunition supply
// (except the one shared empty supply) and, when told so, its item. Fire
// modes: 0 none, 1 single, 2 short burst, 3 long burst, 4 burst by
// distance, 5 until reset; requesters: 1 aim only, 2 the player's
// controller, 3 orders and mission commands. Main thread, inside quants.
#pragma once

#include "core/eReferenced.h"
#include "units/inventory/eInventoryHolder.h"
#include "units/weapons/eStuffWeapon.h"
#include "units/weapons/eTarget.h"
#include "units/weapons/eWeaponMechanics.h"

#include <cstdint>
#include <memory>
#include <vector>

class eActor;
class eEntity;
class eSyncer;
class eSDLReader;
class eSDLWriter;
namespace Inventory {
class eItem;
}

namespace Actor::Weapon {
class ePlace;
class eAmmo;
class eWeaponAimer;
class eShooter;
} // namespace Actor::Weapon

namespace Actor {

class eWeapon : public Inventory::eHolderGeneric
{
public:
    enum eFlagBit : uint16_t {
        FlagFiringRequested = 0x02,
        FlagBurstFinished = 0x04,
        FlagNoAmmoUse = 0x08,
        FlagSniperView = 0x10,
        FlagOwnsItem = 0x20,
    };
    static constexpr int16_t kNoAimSlot = -1;
    static constexpr uint16_t kSavedFlags = FlagFiringRequested | FlagBurstFinished | FlagNoAmmoUse | FlagSniperView;

    explicit eWeapon(Weapon::ePlace& place);
    ~eWeapon() override;
    eWeapon(const eWeapon&) = delete;
    eWeapon& operator=(const eWeapon&) = delete;

    // ---- the holder interface
    void Release(Inventory::eItem* item) override;
    Inventory::eItem* GetItem() const override { return m_item; }
    // The item left: the weapon forgets it and its place drops the weapon.
    void OnItemRemoved();

    void SetItem(Inventory::eItem* item, bool owned);
    void CopyItemFrom(const eWeapon& source);
    void SetPrivateParams(bool on);
    bool HasPrivateParams() const;
    // The weapon's own copy of its description's parameter sets, or null
    // while it uses the shared ones.
    eStuffWeapon::eParamsByAmmo* GetPrivateParams() const { return HasPrivateParams() ? m_params.Get() : nullptr; }
    void SetActor(eActor* actor);
    void RefreshAimer();
    void EnsureAmmo(const eTag& kind);
    // The ammunition object of the kind ("weapon_flame" or another), made
    // when the weapon has none; an existing one stays.
    Weapon::eAmmo& GetAmmo() const;

    bool CanAim() const;
    bool IsReady() const;
    bool IsThrowing() const;
    const eStuffWeapon::eStuffWeaponParams& GetParams() const;
    float GetRange() const;
    float GetReachTo(const eEntity* entity) const;

    void Reset(int full);
    void SetTarget(const eTarget& target);
    void AimAt(const eTarget& target);
    void Attack(const eTarget& target, int32_t mode, int32_t requester);
    void Quant();
    void WriteSyncState(eSyncer& syncer) const;
    // The attack (mode, requester, shot goal, target) with the aimer's and
    // the shooter's run-time state, for saved games.
    void SaveState(eSDLWriter& writer) const;
    void LoadState(eSDLReader& reader);
    // A loaded target actor read before its own record (actor records load
    // in id order) is linked once every record of the load is read.
    static void LinkLoadedTargets();

    eActor* GetActor() const { return m_actor; }
    Weapon::ePlace& GetPlace() const { return m_place; }
    const eStuffWeapon* GetDescription() const { return m_description; }
    Weapon::eWeaponAimer& GetAimer() const { return *m_aimer; }
    Weapon::eShooter& GetShooter() const { return *m_shooter; }
    const eTarget& GetTarget() const { return m_target; }
    bool HasTarget() const { return !m_target.IsNone(); }
    int32_t GetRequester() const { return m_requester; }
    int32_t GetFireMode() const { return m_fireMode; }
    int32_t GetShotGoal() const { return m_shotGoal; }
    int16_t GetAimSlot() const { return m_aimSlot; }
    uint16_t GetFlags() const { return m_flags; }
    bool HasFlag(uint16_t flag) const { return (m_flags & flag) != 0; }
    void SetFlag(uint16_t flag, bool on) { m_flags = on ? uint16_t(m_flags | flag) : uint16_t(m_flags & ~flag); }

    // The last shot trajectory, kept while v_aimTraces is on.
    std::vector<Vector3> tracedPath;

private:
    void TakeAimSlot();
    void GiveAimSlot();
    void ApplySavedState();

    eActor* m_actor = nullptr;
    const eStuffWeapon* m_description = nullptr;
    eRefPtr<eStuffWeapon::eParamsByAmmo> m_params;
    std::unique_ptr<Weapon::eWeaponAimer> m_aimer;
    Weapon::eAmmo* m_ammo = nullptr;
    std::unique_ptr<Weapon::eShooter> m_shooter;
    Weapon::ePlace& m_place;
    eTarget m_target;
    int32_t m_requester = 0;
    int32_t m_fireMode = 0;
    int32_t m_shotGoal = 0;
    int16_t m_aimSlot = kNoAimSlot;
    Inventory::eItem* m_item = nullptr;
    uint16_t m_flags = 0;
    // The loaded target still to link (0xffff: none) and its volume.
    uint16_t m_loadedTargetId = 0xffff;
    eTag m_loadedTargetVolume;
    Weapon::eSavedNumbers m_savedAimer;
    Weapon::eSavedNumbers m_savedShooter;
};

namespace Weapon {
// The aim slot a new aiming weapon takes: the lowest clear bit of the mask,
// -1 when all 32 are taken.
int16_t LowestFreeSlot(uint32_t mask);
} // namespace Weapon

} // namespace Actor
