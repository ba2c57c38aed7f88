// The weapon kinds that fire projectiles ("weapon_bullet", "weapon_bombing",
// "weapon_flame"): bursts, aim type, muzzle speed, calibre, projectile view
// and zeroing table, and parameter sets that add what a projectile needs in
// flight and on impact (damage curve, damage values and tables, ricochet
// and overmatch tables, spreading, tracer frequency).
//
// Parameter sets and "Parameters" blocks work as for every weapon kind.
// A weapon with no "Calibre" takes it from the first name of its filling
// that begins with "bullet" (the number after it, decimal or "0x" hex).
// Read-only once loaded. Main thread.
#pragma once

#include "entity/interaction/eTableFunction.h"
#include "units/weapons/eStuffBullet.h"
#include "units/weapons/eStuffWeapon.h"
#include "units/weapons/eWeaponModifier.h"

#include <cstdint>
#include <vector>

struct eWeaponDamageCurve;

class eStuffWeaponBullet : public eStuffWeapon
{
public:
    enum eAimType : int32_t { AimDirect = 0, AimCurved = 1, AimAdaptive = 2 };

    class eStuffWeaponBulletParams : public eStuffWeaponParams
    {
    public:
        eStuffWeaponBulletParams();
        // The base set's properties, then "trace_freq" (saved when it is
        // not the reference's) and "curve" (the curve's name, shown only).
        void Describe() override;
        eResource* CreateEmpty() const override { return new eStuffWeaponBulletParams(); }
        eResource* CopyFrom(const eResource& source, int flags) override;
        void ApplyChanges(const eStuffWeaponParams& old, const eStuffWeaponParams& now) override;

        // The damage of a bullet that flew the distance (world units): the
        // damage table at the distance in metres when there is one, else
        // the curve at distance / AimRange (at 0 for a weapon without an
        // aiming range) times ProjectileDamage, at most ProjectileDamageClip.
        float GetProjectileDamage(float distance) const;

        const eWeaponDamageCurve* curve;
        eTableFunction projectileDamageTable;
        Actor::Weapon::eModifier spreading;
        float traceFreq = 1.0f;
        float ricochetDamageClip = 0.0f;
        eTableFunction ricochetEnergyDamping;
        eTableFunction overmatchDamping;
        float projectileDamage = 0.0f;
        float projectileDamageClip = 1e38f;
        float projectileDamageThreshold = 0.0f;
        float healthDamage = 0.0f;
        float healthDamageClip = 1e38f;
        float healthDamageThreshold = 0.0f;
    };

    void LoadBlock(int phase, eSDLReader& reader) override;
    eResource* CreateEmpty() const override { return Made(new eStuffWeaponBullet()); }
    eResource* CopyFrom(const eResource& source, int flags) override;
    const eFloatSpread& GetBurst(bool longBurst) const override { return longBurst ? longBurstRounds : shortBurstRounds; }
    float GetBurstRangeKoef() const override { return rangeKoef; }
    eStuffWeaponParams* NewParams() const override { return new eStuffWeaponBulletParams(); }

    static eStuffWeaponBullet* FromStuff(eStuff* stuff) { return dynamic_cast<eStuffWeaponBullet*>(stuff); }
    static const eStuffWeaponBullet* FromStuff(const eStuff* stuff)
    {
        return dynamic_cast<const eStuffWeaponBullet*>(stuff);
    }
    // The bullet set for the ammunition's tags (never null).
    eStuffWeaponBulletParams* GetBulletParams(const eTags& ammo) const
    {
        return static_cast<eStuffWeaponBulletParams*>(GetParamsByAmmo(ammo));
    }

    // The number after "bullet" in a filling name, 0 for none or one no
    // 32-bit number holds.
    static float CalibreOfName(const std::string& name);

    int32_t aimType = AimDirect;
    Stuff::eProjectileView view;
    int32_t burstMin = 0;
    eFloatSpread shortBurstRounds{1.0f, 0.0f};
    eFloatSpread longBurstRounds{1.0f, 0.0f};
    float rangeKoef = 0.33f;
    // World units per ms.
    float speed = 0.0f;
    float calibre = 0.0f;
    std::vector<float> zeroingAccuracy;
    bool disableRicochet = false;
    bool noAiming = false;
    // Seconds.
    float lockFireDistanceTime = 0.0f;

private:
    void LoadBurst(eSDLReader& reader);
    void WriteBulletParams(const std::function<void(eStuffWeaponBulletParams&)>& write);
};

namespace Stuff {

void RegisterBulletWeaponKeywords();
void ReleaseBulletWeaponKeywords();

} // namespace Stuff
