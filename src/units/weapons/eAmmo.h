// A mounted weapon's ammunition: where its rounds are, how many are loaded,
// and the timed actions around them (unloading, loading from the actor's
// box or a squad mate's, the recovery pause after each shot).
//
// A bullet weapon keeps its rounds as the filling of its own item; a
// flamethrower draws fuel from a tank item in the actor's box. A loading or
// a recovery read from a saved game resumes with the time that was left,
// never longer. Loading and unloading end only once the actor's state
// machine accepted their request and their time passed. Owned by the weapon
// (the one shared empty supply lives for the whole run). Main thread.
#pragma once

#include <cstdint>

class eSDLReader;
class eSDLWriter;
class eStuff;
namespace Inventory {
class eItem;
class eLocation;
} // namespace Inventory

namespace Actor {
class eWeapon;
}

namespace Actor::Weapon {

class eAmmo
{
public:
    enum eFlagBit : uint16_t {
        FlagRefreshViews = 0x01,
        FlagRestoreLoading = 0x02,
        FlagUnloading = 0x04,
        FlagUnloadAccepted = 0x08,
        FlagLoading = 0x10,
        FlagReloadAccepted = 0x20,
        FlagChargersReserved = 0x40,
        FlagItemReserved = 0x80,
        // The player asked for a load or unload of this ammunition.
        FlagCommanded = 0x100,
    };
    struct eInfo
    {
        eStuff* stuff = nullptr;
        int32_t amount = 0;
    };

    explicit eAmmo(eWeapon* weapon) : m_weapon(weapon) {}
    virtual ~eAmmo() = default;
    eAmmo(const eAmmo&) = delete;
    eAmmo& operator=(const eAmmo&) = delete;

    virtual Inventory::eItem* GetSupplyItem() const = 0;
    virtual bool CanLoad() const;

    eStuff* GetStuff() const;
    int32_t GetAmount() const;
    bool IsEmpty() const { return !m_weapon || GetAmount() == 0; }
    // Something to load from is at hand and rounds are missing.
    bool CanReload() const;
    // A loading read from a saved game is one until its restart: nothing
    // starts another over it (the load's own reloads would restart the timer
    // in full and take the rounds from the box a second time).
    bool IsBusy() const { return (m_flags & (FlagUnloading | FlagLoading | FlagRestoreLoading)) != 0; }
    bool IsBusyOrTimed() const { return IsBusy() || m_timer != 0; }
    eStuff* GetCurrentStuff() const;
    eInfo GetAmmoInfo() const;
    int32_t GetRemainingTime() const;
    int32_t GetTimerDuration() const;

    void OnShot();
    void AutoReload();
    bool LoadFrom(Inventory::eLocation& from);
    bool Unload();
    void FinishNow();
    // A loading under way goes on by its time alone: the state machine's
    // loading is no longer asked for (its request is withdrawn), so the
    // soldier may walk off at once. False when there is no such loading.
    bool LoadOnTheMove();
    // The item leaves the weapon (put away, dropped, handed over).
    void OnItemLeaving();
    void Quant();
    void RefreshAmmoViews();

    // Inside the place's "Ammo" block, after the kind name.
    void Save(eSDLWriter& writer) const;
    // One sub-block of the "Ammo" block; another name is the fatal
    // "unexpected token".
    void LoadBlock(eSDLReader& reader);

    eWeapon* GetWeapon() const { return m_weapon; }
    uint16_t GetFlags() const { return m_flags; }
    void SetCommanded(bool on) { m_flags = on ? uint16_t(m_flags | FlagCommanded) : uint16_t(m_flags & ~FlagCommanded); }
    int32_t GetTimer() const { return m_timer; }
    eStuff* GetLoadingStuff() const { return m_loadingStuff; }
    int32_t GetLoadingAmount() const { return m_loadingAmount; }

protected:
    bool ReserveChargers();
    void ReleaseChargers();
    void StartTimer();
    void BeginLoad(const eInfo& load);
    void FinishUnload();
    void FinishLoad();
    void ReserveItem(bool on);
    // The stuff and amount still needed; the candidate stuff is null when
    // nothing matching was found.
    eInfo FindReload(bool& human) const;

    eWeapon* m_weapon;
    eStuff* m_loadingStuff = nullptr;
    int32_t m_loadingAmount = 0;
    int32_t m_timer = 0;
    uint16_t m_flags = FlagRefreshViews;
};

class eBulletAmmo : public eAmmo
{
public:
    using eAmmo::eAmmo;
    ~eBulletAmmo() override;
    Inventory::eItem* GetSupplyItem() const override;
    // The one supply of weapons whose kind takes no ammunition.
    static eBulletAmmo& SharedEmpty();
};

class eFlamethrowerAmmo : public eAmmo
{
public:
    using eAmmo::eAmmo;
    Inventory::eItem* GetSupplyItem() const override;
    bool CanLoad() const override { return false; }
};

} // namespace Actor::Weapon
