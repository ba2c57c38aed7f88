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

void TargetEntityPart(eActor& unit, eActor& entity, const eTag& tag, bool noCheck, eTarget& out)
{
    (void)unit;
    (void)noCheck;
    out.Clear();
    if (Entity::IsDead(&entity, true))
        return;
    // A named part is a volume carrying the tag; without a tag the whole
    // actor, whose aim point the weapons know how to hit.
    static const eTag kNoTarget("no_target");
    const Entity::eVolume* chosen = nullptr;
    if (!tag.IsEmpty())
        for (const std::unique_ptr<Entity::eVolume>& volume : entity.GetVolumes().Items()) {
            const Entity::eVolumeGeneric* description = volume->GetDescription();
            if (description && !description->tags.Contains(kNoTarget) && description->tags.Contains(tag)) {
                chosen = volume.get();
                break;
            }
        }
    if (chosen)
        out.SetActorVolume(&entity, chosen);
    else if (tag.IsEmpty())
        out.SetActor(&entity, eTag());
}

namespace {
bool Solves(eActor& unit, const eTarget& target)
{
    Actor::eWeapon* weapon = unit.GetWeaponry().GetCurrentWeapon();
    if (!weapon)
        return false;
    int32_t chain = 0;
    Actor::Weapon::eTraceRecord hit;
    return weapon->GetAimer().ComputeAim(target, chain, hit, nullptr) == Actor::Weapon::eWeaponAimer::Aimed;
}
} // namespace

void TargetPointSpread(eActor& unit, const Vector3& centre, float radius, eTarget& out)
{
    const float distance = radius * XRnd::Fraction("rnd:o.spf.pt");
    const float angle = 6.2831853f * XRnd::Fraction("rnd:o.spf.pt");
    const float height = 40.0f * XRnd::Fraction("rnd:o.spf.pt");
    out.SetPoint(Vector3{centre.x + distance * std::cos(angle), centre.y + distance * std::sin(angle), centre.z + height});
    if (!Solves(unit, out))
        out.Clear();
}

void TargetSubject(eActor& unit, eActor& subject, eTarget& out)
{
    out.SetActor(&subject, eTag());
    if (out.IsOutOfAction() || !Solves(unit, out))
        out.Clear();
}

bool FindAttackPosition(eActor& unit, const eTarget& target, float radius, eAttackPosition& found)
{
    (void)unit;
    (void)target;
    (void)radius;
    found = eAttackPosition();
    return false;
}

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
