// Resolving one hit of a projectile or a blast wave against a game entity's
// armour: the thickness on the side hit (or along the ray through the
// volume's shape), the overmatch of the projectile, whether it pierced, how
// much energy the armour took, the damage it accumulates there and whether
// that broke the armour. The caller builds the context on the stack, calls
// Resolve, reads the record's flags and energy, then AddWound and, when the
// armour broke, RaiseBreakArmor. All comparisons are in raw energy.
// Main thread, inside quants.
#pragma once

#include "entity/eArmor.h"
#include "units/damage/eDamageEffects.h"

#include <cstdint>

class eGameEntity;
class eActor;
namespace Interaction {
class eInfo;
}

namespace Entity {

struct eArmorDamage
{
    enum eFlag : uint32_t { FlagEffect = 0x1, FlagPierced = 0x2, FlagBroken = 0x4 };

    uint32_t flags = 0;
    float calibre = 0.0f;
    float overmatchDamping = 1.0f;
    float thresholdDivisor = 0.0f;
    float obliquity = 1.0f;
    float damageAmount = 0.0f;
    Damage::eEnergy energy;
};

class eArmorHit
{
public:
    // The record may be null for a context that only measures thickness.
    eArmorHit(eGameEntity& entity, eGameEntity* attacker, const eVolumeHit& hit, eArmorDamage* damage);

    void Resolve();
    void ResolvePierce();
    void ResolveBlast();
    float GetThickness(bool nominal) const;
    float ApplyOvermatch(float thickness) const;
    float GetDurability() const;
    float GetThreshold() const;
    float GetDamageAmount(float energy) const;
    float GetRemaining() const;
    float GetRemainingThickness() const { return GetRemaining() * GetThickness(false); }
    void AddWound();

    bool MayDamage() const { return m_mayDamage; }
    const eArmorSetting& GetSetting() const { return *m_setting; }

private:
    int32_t EnergyUnit() const;

    eGameEntity& m_entity;
    eArmor& m_armor;
    eVolumeHit m_hit;
    const eArmorSetting* m_setting;
    eArmorDamage* m_damage;
    bool m_mayDamage;
};

// Raises "break_armor", or "break_armor_again" when the hit volume's
// component is no longer whole, with the energy and its kind in the info.
void RaiseBreakArmor(Interaction::eInfo& info, const Damage::eEnergy& energy);

void RegisterArmorHitModule();

} // namespace Entity

namespace Scene {

// False for an actor of the attacker's own side (relation 2) and for
// entities the simulation flags shield; the free-damage switch lets all.
bool CanDamageEntity(const eGameEntity* attacker, const eGameEntity* entity);
bool CanPlayerDamage(int player, const eGameEntity* entity);
void SetFreeDamage(bool on);

} // namespace Scene
