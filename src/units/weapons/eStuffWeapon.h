// Weapon kinds: the item-kind description every weapon item of one kind
// shares (state names, sounds, aiming tolerances, relaxation, gravity,
// flags) and its parameter sets (recharge and recovery times, aiming and
// maximum range, cursors), one by default and one per ammunition filter
// of a "Parameters" block, chosen by the tags of the ammunition loaded.
//
// A default-set keyword after a "Parameters" block also reaches that
// block's set whenever it changes the default value: each write copies the
// fields it changed into every ammunition set. Descriptions and their sets
// are read-only once loaded; a holder keeps its own reference to a set for
// as long as it uses it. Main thread.
#pragma once

#include "core/eFloatSpread.h"
#include "core/eReferenced.h"
#include "core/eTag.h"
#include "core/eTags.h"
#include "data/eDDAServer.h"
#include "units/inventory/eStuff.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class eSprite;

namespace Stuff {

// A weapon's "Special" block: what a hit in sniper view reads of it.
class eSpecial_Weapon : public eSpecial
{
public:
    void LoadBlock(int phase, eSDLReader& reader) override;
    eResource* CreateEmpty() const override { return new eSpecial_Weapon(); }
    static const eSDLKeyword* Keywords();
    eResource* CopyFrom(const eResource& source, int flags) override;

    // The damage factor of a hit fired in sniper view, with its spread.
    eFloatSpread damage{1.0f, 0.0f};
    // The sniper-view spread radius is divided by it: always above 0.
    float accuracy = 1.0f;
    bool throwOff = false;
    bool throwOffAlways = false;
};

} // namespace Stuff

class eStuffWeapon : public eStuff
{
public:
    enum eFlagBit : uint32_t { FlagAmmoLocked = 0x1, FlagAutomatic = 0x2, FlagReactive = 0x8 };
    enum eState : int { StatePrepare, StateUnprepare, StateReload, StateUnload, StateFire, StateAim, StateCanAim, StateCount };

    static constexpr const char* kThrowing = "weapon_throwing";
    static constexpr const char* kBullet = "weapon_bullet";
    static constexpr const char* kBombing = "weapon_bombing";
    static constexpr const char* kFlame = "weapon_flame";

    // Reflected as "recharge_time", "recovery_time", "aim_range" and
    // "max_range" (both in metres), each saved only where it differs from
    // the reference set: the one on top of the reference stack, else a set
    // of the class with default values.
    class eStuffWeaponParams : public DDA::eServer, public eResource
    {
    public:
        eStuffWeaponParams() = default;
        ~eStuffWeaponParams() override;
        void Describe() override;
        // A writer that saves a set as differences from another pushes that
        // other for the time of the save.
        class eReferenceScope
        {
        public:
            explicit eReferenceScope(const eStuffWeaponParams& reference);
            ~eReferenceScope();
            eReferenceScope(const eReferenceScope&) = delete;
            eReferenceScope& operator=(const eReferenceScope&) = delete;
        };
        // The top of the stack, else the given class default.
        static const eStuffWeaponParams& Reference(const eStuffWeaponParams& classDefault);
        eResource* CreateEmpty() const override { return new eStuffWeaponParams(); }
        eResource* CopyFrom(const eResource& source, int flags) override;
        // Every field whose value in now differs from old is copied here.
        virtual void ApplyChanges(const eStuffWeaponParams& old, const eStuffWeaponParams& now);
        // A fresh copy with one reference.
        eStuffWeaponParams* Clone() const;

        eSprite* GetCursor() const { return m_cursor; }
        eSprite* GetCursorReloading() const { return m_cursorReloading; }
        void SetCursor(eSprite* sprite);
        void SetCursorReloading(eSprite* sprite);

        // Seconds, as written.
        float rechargeTime = 0.0f;
        float recoveryTime = 0.0f;
        // World units; 1e38 is no limit.
        float aimRange = 0.0f;
        float maxRange = 1e38f;

    private:
        eSprite* m_cursor = nullptr;
        eSprite* m_cursorReloading = nullptr;
    };

    struct eTaggetParameters
    {
        eTags tags;
        eRefPtr<eStuffWeaponParams> params;
    };

    class eParamsByAmmo : public eReferenced
    {
    public:
        // Appends an entry for the filter with a copy of the default set,
        // unless one with the same tags in the same order is there.
        void AddFilter(const eTags& filter);
        // Each entry takes the fields the default set changed since old.
        void ApplyChanges(const eStuffWeaponParams& old);
        // A deep copy with one reference.
        eParamsByAmmo* Clone() const;
        eStuffWeaponParams* Find(const eTags& ammo) const;

        std::vector<eTaggetParameters> entries;
        eRefPtr<eStuffWeaponParams> defaultSet;
    };

    eStuffWeapon() = default;
    ~eStuffWeapon() override;

    void LoadBlock(int phase, eSDLReader& reader) override;
    eResource* CreateEmpty() const override { return Made(new eStuffWeapon()); }
    eResource* CopyFrom(const eResource& source, int flags) override;
    // Makes the parameter list with one default set from NewParams.
    void OnCreated() override;
    Stuff::eSpecial* CreateSpecial() const override { return new Stuff::eSpecial_Weapon(); }

    // The rounds of a short or long burst.
    virtual const eFloatSpread& GetBurst(bool longBurst) const;
    // The share of the range inside which long bursts are chosen.
    virtual float GetBurstRangeKoef() const { return 0.5f; }
    // A new set of the description's class with default values, one reference.
    virtual eStuffWeaponParams* NewParams() const { return new eStuffWeaponParams(); }

    static eStuffWeapon* FromStuff(eStuff* stuff) { return dynamic_cast<eStuffWeapon*>(stuff); }
    static const eStuffWeapon* FromStuff(const eStuff* stuff) { return dynamic_cast<const eStuffWeapon*>(stuff); }

    // Never null: the first set whose filter the ammunition's tags hold,
    // else the default set.
    eStuffWeaponParams* GetParamsByAmmo(const eTags& ammo) const;
    eStuffWeaponParams& GetDefaultParams() const { return *m_params->defaultSet; }
    const eParamsByAmmo& GetParamsList() const { return *m_params; }
    // World units: a throwing weapon's throw range for a throwable
    // ammunition, else the aiming range of the ammunition's set.
    float GetRange(const eStuff* ammo) const;
    bool IsKind(const char* kind) const { return typeWord == eTag(kind); }
    bool HasFlag(uint32_t flag) const { return (flags & flag) != 0; }
    // Restarts the animations of every set's cursors.
    void ResetCursorAnimations();

    eTag states[StateCount];
    std::string fireSound;
    std::string reloadSound;
    eFloatSpread relaxationTime;
    float gravity = 1.0f;
    eTag foresight;
    float aimingTolerance = 0.17453292f;
    float spreadTolerance = 0.0f;
    uint32_t flags = 0;

protected:
    // A new empty description has its parameter list, copied into or not.
    template <class T> static T* Made(T* weapon)
    {
        weapon->OnCreated();
        return weapon;
    }
    // Writes the current parameter set: inside a "Parameters" block the
    // filter's set; outside the default set, the change reaching every
    // ammunition set.
    void WriteParams(const std::function<void(eStuffWeaponParams&)>& write);

private:
    void LoadStates(eSDLReader& reader);
    void LoadParameters(eSDLReader& reader);

    eRefPtr<eParamsByAmmo> m_params;
    // The tags of the "Parameters" block being read; empty outside one.
    eTags m_filter;
};

namespace Stuff {

// Restarts the cursor animations of a weapon kind's sets (nothing for
// other kinds).
void ResetWeaponCursorAnimations(eStuff& kind);

// The weapon, bullet weapon, bullet and modifier keyword lists and the
// weapon and bullet type words.
void RegisterWeaponKinds();
void ReleaseWeaponKinds();

} // namespace Stuff
