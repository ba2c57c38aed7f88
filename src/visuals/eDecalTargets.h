// The meshes a decal being built may lie on.
//
// While a decal view is built, the scene asks every poly view for its part:
// a view that is a decal target ("DecalTarget", or "DecalTargetDynamic"
// while the decal being built is dynamic) and whose box meets the decal's
// volume appends one hit. The list and the dynamic switch belong to the
// build in progress; one build at a time. Main thread.
#pragma once

#include "geometry/eMatrix.h"

#include <cstdint>
#include <vector>

class eBoundingObject;
class eMultiMesh;
class ePolyView;

struct eDecalTargetHit
{
    eMultiMesh* mesh = nullptr; // not counted
    ePolyView* view = nullptr;
    int32_t indexCount = 0;
    const uint16_t* lockedIndices = nullptr; // null when written
    int32_t subMesh = 0;
    Matrix34 world;
};

struct eDecalTargets
{
    const eBoundingObject* volume = nullptr;
    std::vector<eDecalTargetHit> hits;
};

namespace Visuals {

// Set by the decal view for as long as a dynamic decal collects its targets.
bool& DynamicDecalSwitch();

} // namespace Visuals
