// What the meshes read of the modules above them: the scene's frame
// counter and map area, the device's vertex processing, the environment's
// wind, and the entities' refit of the decals lying in an area.
//
// Each is installed by its owner at start-up (the game's registration
// table); one not installed gives the neutral answer written beside it.
// Whether a scene is being played and whether an entity forbids pooling are
// the bones' services (Bone::Services), read through them. Main thread.
#pragma once

#include <cstdint>

struct Box3;

namespace Visuals {

struct eMeshServices
{
    int32_t (*sceneFrame)() = nullptr;             // 0
    bool (*softwareVertexProcessing)() = nullptr;  // false
    float (*windStrength)() = nullptr;             // 2
    // The decal views of every entity in the world box rebuild at their next draw. Nothing.
    void (*refitViewsInArea)(const Box3& box) = nullptr;
    // Whether a world box reaches outside the current player's map area.
    bool (*isOutsideMapArea)(const Box3& box) = nullptr; // false
};
eMeshServices& MeshServices();

int32_t SceneFrame();
bool UsesSoftwareVertexProcessing();
float WindStrength();
bool IsOutsideMapArea(const Box3& box);
// Bone::Services().isSceneRunning, false without it.
bool IsSceneRunning();
void RefitViewsInArea(const Box3& box);

} // namespace Visuals
