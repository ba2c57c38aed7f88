/*
 * Narrows the collider registry's indices to one byte; a failed lookup, negative there, becomes
 * 255, beyond the mask's 32 bits.
 */
#include "entity/physics/ePhysics.h"

#include "core/eErrors.h"
#include "core/eFormat.h"
#include "entity/eGameEntity.h"

#include <algorithm>

namespace Physics {

uint8_t FindColliderId(const eTag& name)
{
    const int index = eColliderMask::Find(name);
    return index < 0 ? uint8_t(255) : uint8_t(index);
}

uint8_t RegisterColliderId(const eTag& name)
{
    return uint8_t(eColliderMask::Register(name));
}

} // namespace Physics
