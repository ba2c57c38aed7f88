#include "animation/eBoneAnimationSystem.h"

#include "data/eSDLReader.h"

namespace Bone {

eAnimationSystem& eAnimationSystem::Empty()
{
    static eAnimationSystem empty;
    return empty;
}

eAnimationSystem* eAnimationSystem::CreateInstance(eBone* owner) const
{
    return new eAnimationSystem(owner);
}

void eAnimationSystem::ReadDefinitions(eSDLReader& reader)
{
    // The definitions are read by the animation module; the block's end stays for the caller.
    reader.SkipBlock(true);
}

} // namespace Bone
