#include "units/weapons/eBullet.h"

#include "entity/eGameEntity.h"
#include "entity/interaction/eInteractionInfo.h"

namespace Actor {

void RegisterBulletModule()
{
    Interaction::InteractionServices().bulletShooter = [](const void* bullet) {
        return bullet ? BulletOf(bullet)->GetShooter() : nullptr;
    };
    // The event hands its bullet on read-only; the detonate bit is the one
    // thing an action changes on it.
    Interaction::InteractionServices().detonateBullet = [](const void* bullet) {
        if (bullet)
            const_cast<eBullet*>(BulletOf(bullet))->flags |= eBullet::FlagDetonate;
    };
}

void ReleaseBulletModule()
{
    Interaction::InteractionServices().bulletShooter = nullptr;
    Interaction::InteractionServices().detonateBullet = nullptr;
}

} // namespace Actor
