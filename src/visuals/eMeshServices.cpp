/*
 * Answers questions about the scene, device, wind and map through function pointers in one shared
 * table, giving a fixed neutral value while a pointer is null.
 */
#include "visuals/eMeshServices.h"

#include "animation/eBone.h"

namespace Visuals {

eMeshServices& MeshServices()
{
    // Built on the first call, so code installing the pointers may run before main.
    static eMeshServices services;
    return services;
}

int32_t SceneFrame()
{
    return MeshServices().sceneFrame ? MeshServices().sceneFrame() : 0;
}

bool UsesSoftwareVertexProcessing()
{
    return MeshServices().softwareVertexProcessing && MeshServices().softwareVertexProcessing();
}

float WindStrength()
{
    return MeshServices().windStrength ? MeshServices().windStrength() : 2.0f;
}

void RefitViewsInArea(const Box3& box)
{
    if (MeshServices().refitViewsInArea)
        MeshServices().refitViewsInArea(box);
}

bool IsOutsideMapArea(const Box3& box)
{
    return MeshServices().isOutsideMapArea && MeshServices().isOutsideMapArea(box);
}

bool IsSceneRunning()
{
    return Bone::Services().isSceneRunning && Bone::Services().isSceneRunning();
}

} // namespace Visuals
