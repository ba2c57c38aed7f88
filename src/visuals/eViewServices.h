// What the sprite, light, decal and particle views read of the modules above
// them: the terrain under a point, the environment's light values and
// blinding flash, the scene's segment test and its decal targets, the
// entity that owns a skeleton, and the sector fog of war.
//
// Each entry is installed by its owner at start-up (the game's registration
// table); one not installed gives the neutral answer written beside it, so
// views on a bone tree without a scene behave as on open, dry, flat ground
// in daylight. Main thread.
#pragma once

#include "core/eVector.h"

#include <cstdint>
#include <vector>

class eBone;
struct eDecalTargets;

namespace Visuals {

struct eViewServices
{
    // The scene has its terrain. False
    bool (*hasTerrain)() = nullptr;
    // The terrain height at (x, y), first grid layer. 0
    float (*terrainHeight)(float x, float y) = nullptr;
    // The terrain normal at a point. (0, 0, 1)
    Vector3 (*terrainNormal)(const Vector3& point) = nullptr;
    // A point on water gets the water surface's z (the higher of ground and
    // water level); answers whether it lies on water. False
    bool (*waterSurface)(Vector3& point) = nullptr;
    // The terrain there is water and the water level plus 1 lies above the point. False
    bool (*isUnderWater)(const Vector3& point) = nullptr;
    // The environment's point-light intensity. 1
    float (*lightIntensity)() = nullptr;
    // The environment's shadow density. 0.5
    float (*shadowDensity)() = nullptr;
    // Feeds the screen's blinding flash with an ARGB colour. Nothing
    void (*feedBlind)(uint32_t colour) = nullptr;
    // The fractions along the segment of every hit of the query mask. None
    void (*testSegment)(const Vector3& from, const Vector3& to, uint32_t mask, std::vector<float>& fractions) = nullptr;
    // Every poly view of every entity of the scene adds itself to the targets. Nothing
    void (*collectDecalTargets)(eDecalTargets& targets) = nullptr;
    // The entity owning a skeleton root lets its lights shine (its flag 0x200000). True
    bool (*entityLightsOn)(const eBone& root) = nullptr;
    // The entity owning a skeleton root was made without a definition. False
    bool (*isRawEntity)(const eBone& root) = nullptr;
    // The sector fog of war is active and its current bit set. False
    bool (*fogOfWarSet)() = nullptr;
    // The entity being drawn reaches outside the player's playable area. False
    bool (*outsideMapArea)() = nullptr;
};
eViewServices& ViewServices();

bool HasTerrain();
float TerrainHeight(float x, float y);
Vector3 TerrainNormal(const Vector3& point);
bool WaterSurface(Vector3& point);
bool IsUnderWater(const Vector3& point);
float LightIntensity();
float ShadowDensity();
void FeedBlind(uint32_t colour);
void TestSegment(const Vector3& from, const Vector3& to, uint32_t mask, std::vector<float>& fractions);
void CollectDecalTargets(eDecalTargets& targets);
bool EntityLightsOn(const eBone& root);
bool IsRawEntity(const eBone& root);
bool FogOfWarSet();
bool OutsideMapArea();

} // namespace Visuals
