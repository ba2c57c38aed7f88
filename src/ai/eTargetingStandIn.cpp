/*
 * Answers 0 or 3 from the aimer's state, which is tested first, so a raised sniper view counts for
 * nothing until the aim holds.
 */
#include "ai/eTargetingStandIn.h"

#include "units/weapons/eWeapon.h"
#include "units/weapons/eWeaponAimers.h"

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

} // namespace TargetingStandIn
