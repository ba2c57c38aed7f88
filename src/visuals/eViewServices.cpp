/*
 * Views ask the world about terrain, water, light and map state through these functions, which
 * forward to one shared table of callbacks. Each function checks its entry first and falls back to
 * a neutral answer if it is not set, so views can run without a world behind them.
 */
#include "visuals/eViewServices.h"

namespace Visuals {

// Returned by reference, so whoever fills in an entry changes it for all later calls.
eViewServices& ViewServices()
{
    static eViewServices services;
    return services;
}

bool HasTerrain()
{
    return ViewServices().hasTerrain && ViewServices().hasTerrain();
}

Vector3 TerrainNormal(const Vector3& point)
{
    return ViewServices().terrainNormal ? ViewServices().terrainNormal(point) : Vector3::UnitZ;
}

float TerrainHeight(float x, float y)
{
    return ViewServices().terrainHeight ? ViewServices().terrainHeight(x, y) : 0.0f;
}

bool WaterSurface(Vector3& point)
{
    return ViewServices().waterSurface && ViewServices().waterSurface(point);
}

bool IsUnderWater(const Vector3& point)
{
    return ViewServices().isUnderWater && ViewServices().isUnderWater(point);
}

float LightIntensity()
{
    return ViewServices().lightIntensity ? ViewServices().lightIntensity() : 1.0f;
}

float ShadowDensity()
{
    return ViewServices().shadowDensity ? ViewServices().shadowDensity() : 0.5f;
}

void FeedBlind(uint32_t colour)
{
    if (ViewServices().feedBlind)
        ViewServices().feedBlind(colour);
}

// Cleared first, so without a callback the caller sees no hits instead of those of an earlier
// test.
void TestSegment(const Vector3& from, const Vector3& to, uint32_t mask, std::vector<float>& fractions)
{
    fractions.clear();
    if (ViewServices().testSegment)
        ViewServices().testSegment(from, to, mask, fractions);
}

void CollectDecalTargets(eDecalTargets& targets)
{
    if (ViewServices().collectDecalTargets)
        ViewServices().collectDecalTargets(targets);
}

// Unlike the other yes-or-no queries, this one answers true when its entry is not set.
bool EntityLightsOn(const eBone& root)
{
    return !ViewServices().entityLightsOn || ViewServices().entityLightsOn(root);
}

bool IsRawEntity(const eBone& root)
{
    return ViewServices().isRawEntity && ViewServices().isRawEntity(root);
}

bool FogOfWarSet()
{
    return ViewServices().fogOfWarSet && ViewServices().fogOfWarSet();
}

bool OutsideMapArea()
{
    return ViewServices().outsideMapArea && ViewServices().outsideMapArea();
}

} // namespace Visuals
