#include "ai/eTargetingStandIn.h"

#include "ai/brains/eTargetSelector.h"
#include "units/sensing/eActorSensor.h"

#include "entity/eGameEntity.h"
#include "entity/eVolume.h"
#include "core/XRnd.h"
#include "units/actor/eActor.h"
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

bool CanHitFrom(eActor& unit, const Actor::eSensorSubject& subject, int stance)
{
    (void)stance;
    const Actor::eWeapon* weapon = unit.GetWeaponry().GetCurrentWeapon();
    return weapon && eTargetSelector::IsInReach(*weapon, subject.position, subject.actor);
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

} // namespace TargetingStandIn
