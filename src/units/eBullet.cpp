/*
 * Lets the interaction services ask who fired a bullet through a hook, with null as the answer for
 * no bullet.
 */
#include "units/eBullet.h"

#include "entity/eGameEntity.h"
#include "entity/eInteractionInfo.h"

namespace Actor {

void RegisterBulletModule()
{
    Interaction::InteractionServices().bulletShooter = [](const void* bullet) {
        return bullet ? BulletOf(bullet)->GetShooter() : nullptr;
    };
}

void ReleaseBulletModule()
{
    Interaction::InteractionServices().bulletShooter = nullptr;
}

} // namespace Actor
