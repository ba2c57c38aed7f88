/*
 * Looks up and registers collider kind names, and hands out one sprite by counted references.
 */
#include "entity/ePhysics.h"

#include "core/eErrors.h"
#include "core/eFormat.h"
#include "entity/eGameEntity.h"
#include "render/eSprite.h"

#include <algorithm>

namespace Physics {

uint8_t FindColliderId(const eTag& name)
{
    // A negative index means unknown and becomes 255, while known kinds fit below 32.
    const int index = eColliderMask::Find(name);
    return index < 0 ? uint8_t(255) : uint8_t(index);
}

uint8_t RegisterColliderId(const eTag& name)
{
    return uint8_t(eColliderMask::Register(name));
}

namespace {

eRefPtr<eSprite>& SharedSprite()
{
    static eRefPtr<eSprite> sprite;
    return sprite;
}
int g_spriteReferences = 0;

} // namespace

eSprite* AcquireEntitySprite()
{
    // The count is tested before it rises, so going from 0 to 1 creates the sprite.
    if (g_spriteReferences++ == 0)
        SharedSprite() = eRefPtr<eSprite>::Adopt(new eSprite());
    return SharedSprite().Get();
}

void ReleaseEntitySprite()
{
    if (g_spriteReferences > 0 && --g_spriteReferences == 0)
        SharedSprite().Reset();
}

int EntitySpriteReferences()
{
    return g_spriteReferences;
}

} // namespace Physics
