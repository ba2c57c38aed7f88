// The bullet record, as far as a hit reads it: the projectile's weapon
// parameters (aiming range, damage curve, projectile and health damage),
// its damage scale, how far it flew, who shot it from where, its flags
// (0x10 detonate, 0x800 special damage) and the "Special" block of the
// weapon item that fired it. Events carry it as the info's bullet.
//
// The record does not own its parameters, curve or special block: the
// weapon descriptions that hold them outlive every projectile in flight.
// The shooter is a soft link and reads null once the shooter is gone.
// Main thread only.
#pragma once

#include "core/eSoftLink.h"
#include "core/eVector.h"
#include "units/weapons/eStuffWeaponBullet.h"

#include <cstdint>

class eGameEntity;

namespace Actor {

class eBullet
{
public:
    static constexpr uint32_t FlagDetonate = 0x10;
    static constexpr uint32_t FlagSpecialDamage = 0x800;

    bool IsSpecialDamage() const { return (flags & FlagSpecialDamage) != 0; }
    eGameEntity* GetShooter() const { return shooter.Get(); }

    // The projectile's parameter set (aiming range, damage curve,
    // projectile and health damage), not owned.
    const eStuffWeaponBullet::eStuffWeaponBulletParams* params = nullptr;
    float damageScale = 1.0f;
    // World units.
    float flown = 0.0f;
    SoftLink<eGameEntity> shooter;
    Vector3 start;
    uint32_t flags = 0;
    // The firing item's "Special" block, or null when it has none.
    const Stuff::eSpecial_Weapon* special = nullptr;
};

// The bullet of an event's info (its bullet pointer), or null.
inline const eBullet* BulletOf(const void* bullet)
{
    return static_cast<const eBullet*>(bullet);
}

// The interaction's bullet-shooter hook (part of the actor module's registration).
void RegisterBulletModule();
void ReleaseBulletModule();

} // namespace Actor
