// The item kinds other modules derive from the base kind, as far as the
// item kinds need them before those modules come: the weapon kinds
// ("weapon_throwing", "weapon_bullet", "weapon_flame", "weapon_bombing"),
// the projectile kind ("bullet") and the human skin ("skin").
//
// They read what the base reads and add nothing of their own yet, except
// what the cumulative charge writes: a weapon's default parameter set, one
// counted set shared by every shot that takes it. A weapon kind makes its
// own special description. Main thread only.
#pragma once

#include "core/eFloatSpread.h"
#include "core/eParameters.h"
#include "core/eReferenced.h"
#include "units/inventory/eStuff.h"

namespace Stuff {

// A weapon's "Special" block adds what a hit reads of it: the special
// damage (a spread), its accuracy and whether it throws the victim off
// ("throw_off" with the special damage, "throw_off_always" with any).
class eSpecial_Weapon : public eSpecial
{
public:
    eResource* CreateEmpty() const override { return new eSpecial_Weapon(); }
    eResource* CopyFrom(const eResource& source, int flags) override;
    bool LoadWeaponKeyword(int index, eSDLReader& reader) override;
    static const eSDLKeyword* Keywords();
    const eSDLKeyword* KindKeywords() const override;

    eFloatSpread damage;
    float accuracy = 0.0f;
    bool throwOff = false;
    bool throwOffAlways = false;
};

} // namespace Stuff

namespace Actor::Weapon {

// A weapon's parameter set: named values as texts.
class eParams : public eReferenced
{
public:
    eParameters values;
};

} // namespace Actor::Weapon

class eStuffWeapon : public eStuff
{
public:
    eStuffWeapon();
    eResource* CreateEmpty() const override { return new eStuffWeapon(); }
    eResource* CopyFrom(const eResource& source, int flags) override;
    Stuff::eSpecial* CreateSpecial() const override { return new Stuff::eSpecial_Weapon(); }

    // The set for that ammunition; with no tags (or none of its own yet) the
    // default set.
    Actor::Weapon::eParams* GetParamsByAmmo(const eTags& ammo) const;

private:
    eRefPtr<Actor::Weapon::eParams> m_defaultParams;
};

class eStuffWeaponBullet : public eStuffWeapon
{
public:
    eResource* CreateEmpty() const override { return new eStuffWeaponBullet(); }
};

class eStuffBullet : public eStuff
{
public:
    eResource* CreateEmpty() const override { return new eStuffBullet(); }
};

class eStuffSkin : public eStuff
{
public:
    eResource* CreateEmpty() const override { return new eStuffSkin(); }
};

namespace Stuff {

// The type words of the derived kinds.
void RegisterKindTypes();
// A weapon kind's parameter-set cursors (none yet).
void ResetWeaponCursorAnimations(eStuff& kind);

} // namespace Stuff
