#include "ai/eTargetingStandIn.h"

#include "entity/eGameEntity.h"
#include "entity/eVolume.h"
#include "core/XRnd.h"
#include "units/actor/eActor.h"
#include "units/chassis/eChassis.h"
#include "units/eBrain.h"
#include "units/sensing/eActorSensor.h"
#include "units/weapons/eAmmo.h"
#include "units/weapons/eStuffWeapon.h"
#include "core/eQuantControl.h"
#include "units/weapons/eTarget.h"
#include "units/weapons/eWeapon.h"
#include "units/weapons/eWeaponAimers.h"
#include "units/weapons/eWeaponMechanics.h"
#include "units/weapons/eWeaponTrace.h"
#include "units/weapons/eWeaponry.h"

#include <cmath>
#include <memory>

namespace TargetingStandIn {

int TestHit(const Actor::eWeapon& weapon)
{
    const int32_t state = weapon.GetAimer().state;
    if (state != Actor::Weapon::eWeaponAimer::Aimed && state != Actor::Weapon::eWeaponAimer::AimedAtLimit)
        return 0;
    if (dynamic_cast<const Actor::Weapon::eSnipingAimer*>(&weapon.GetAimer()))
        return weapon.HasFlag(Actor::eWeapon::FlagSniperView) ? 3 : 0;
    return 3;
}

bool HasSoldierBrain(const eActor& unit)
{
    static const eTag kHuman("human");
    return unit.GetBrain() && unit.HasGeneric() && unit.GetGeneric().props.Contains(kHuman);
}

const Actor::eSensorSubject* BrainEnemy(const eActor& unit)
{
    (void)unit;
    return nullptr;
}

float BrainMoveRadius(const eActor& unit)
{
    (void)unit;
    return 0.0f;
}

float SecondsSinceAttack(const eActor& unit)
{
    const Actor::eBrain* brain = unit.GetBrain();
    // A brain that never took a target has time 0 there, which is not an
    // attack at the mission's start.
    if (!brain || brain->lastAttackTime == 0)
        return 1e9f;
    return float(::GetGameTime() - brain->lastAttackTime) / 1000.0f;
}

bool IsEnemySubject(const eActor& unit, const Actor::eSensorSubject& subject)
{
    (void)unit;
    using Subject = Actor::eSensorSubject;
    return subject.actor && subject.HasRelation(Subject::RF_THREAT) && !subject.HasRelation(Subject::RF_SAME_SIDE) &&
           !subject.HasRelation(Subject::RF_OUT_OF_ACTION);
}

bool CannotEngage(const eActor& unit)
{
    (void)unit;
    return true;
}

eOrder* FindUrgentOrder(eActor& unit, bool allowPickUp)
{
    (void)unit;
    (void)allowPickUp;
    return nullptr;
}

int FindAttackPose(eActor& unit)
{
    return unit.GetChassis().GetCurrentPose();
}

bool CanFireFrom(eActor& unit, const eTarget& target, int variant)
{
    (void)unit;
    (void)target;
    (void)variant;
    return false;
}

int AttackEnemy(eActor& unit, eTarget& out)
{
    (void)unit;
    out.Clear();
    return -3;
}

void ChooseTarget(eActor& unit, eTarget& out)
{
    (void)unit;
    out.Clear();
}

int32_t AimDeadline(const eActor& unit)
{
    (void)unit;
    return 0;
}

bool ReloadIfLow(eActor& unit, int factor)
{
    Actor::eWeapon* weapon = unit.GetWeaponry().GetCurrentWeapon();
    if (!weapon || !weapon->GetDescription())
        return false;
    Actor::Weapon::eAmmo& ammo = weapon->GetAmmo();
    if (factor * ammo.GetAmount() >= weapon->GetDescription()->fillingAmount || ammo.IsBusyOrTimed())
        return false;
    ammo.AutoReload();
    return ammo.IsBusyOrTimed();
}

} // namespace TargetingStandIn
