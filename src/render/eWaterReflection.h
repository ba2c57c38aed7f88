// The real water reflection (water reflection mode 2): the 512 x 512 target
// the water-reflection layer draws the mirrored world into, the mirrored
// camera, and the layer itself with the frame's preparation.
//
// Each frame the scene's draw pass asks Prepare whether visible water
// exists; if so the mirrored camera is set, the nodes that can appear in the
// water are added to its visible list, and while they draw every primitive
// of theirs is also queued, with its winding reversed, on the layer (id -6),
// which draws them from the mirrored camera, clipped at the water plane,
// before the main scene. The water material samples the target. What the
// layer reads of the scene (the water level, the water views of a node,
// the interface's display switches, the world entity) comes through
// eWaterReflectionServices. Drawing thread only.
#pragma once

#include "render/eLayer.h"

#include "geometry/eBox.h"
#include "geometry/eMatrix.h"

#include <cstdint>
#include <vector>

class eCamera;
class eSurface;

namespace SpatialPyramid {
class eViewObject;
}

namespace Render {

class eTarget;

// One water surface of a visible node: its multi-mesh's bounding box and the
// world matrix of its bone.
struct eWaterSurface
{
    Box3 bounds;
    Matrix34 world;
};

struct eWaterReflectionServices
{
    // The world z of the territory's water surface; none before a scene exists.
    bool (*waterLevel)(float& level) = nullptr;
    // The water surfaces of a node's bone tree (bone views first, then child
    // bones, depth-first): one per poly view of layer 11 whose multi-mesh has
    // a water-material part.
    void (*waterSurfaces)(SpatialPyramid::eViewObject& node, std::vector<eWaterSurface>& out) = nullptr;
    // A node the interface's display switches show (its cell stays unmarked).
    bool (*shownByInterfaceFlags)(SpatialPyramid::eViewObject& node) = nullptr;
    // The world entity's skeleton, appended to every reflected frame.
    SpatialPyramid::eViewObject* (*worldSkeleton)() = nullptr;
};
eWaterReflectionServices& WaterReflectionServices();

// Makes the target in mode 2 when there is none (and gives the reflection
// camera a fixed aspect); Release drops it.
void CreateReflectionTarget();
void ReleaseReflectionTarget();
eTarget* GetReflectionTarget();
// The target's colour surface; null without one.
eSurface* ReflectionTargetSurface();
eCamera& GetReflectionCamera();
// Set by Prepare for a frame with a reflection, cleared by the layer's Finish.
bool IsReflectionOn();
// The plane (0, 0, 1, -water level) of the last prepared frame.
const float* GetWaterPlane();

class e_LAYER_WATER_REFLECTION final : public eLayer3d
{
public:
    static constexpr int32_t kId = LayerWaterReflection;
    static constexpr int kTargetSide = 512;

    e_LAYER_WATER_REFLECTION() : eLayer3d(kId) {}

    // Once a frame, after the scene collected its visible nodes: true when
    // the frame has a reflection; the nodes appended are drawn with the
    // reflection mark.
    static bool Prepare(std::vector<SpatialPyramid::eViewObject*>& visible);

    bool HasWork() const override;
    void Render() override;
    void SetViewProj() override;
    void Finish() override;
};

// The layer's states and order outside a frame (tests).
void ResetWaterReflection();
void RegisterWaterReflection();
void ReleaseWaterReflection();

} // namespace Render
