// What a test that draws entities on the headless device registers before
// it reads any definition: resource and bone keywords, the view factory,
// the skeleton keywords and the entity module.
#pragma once

#include "animation/eBone.h"
#include "entity/eEntity.h"
#include "entity/eSkeleton.h"
#include "io/resource/eResource.h"
#include "visuals/eViewFactory.h"

namespace TestSupport {

inline void RegisterEntityDrawing()
{
    RegisterResourceKeywords();
    Bone::RegisterBoneKeywords();
    Visuals::RegisterViewFactory();
    Entity::RegisterSkeletonKeywords();
    Entity::RegisterEntityModule();
}

} // namespace TestSupport
