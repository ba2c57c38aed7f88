/*
 * Holds the night flag, wind strength and vision-range factor as plain module state that setters
 * write and views read. ResetLight puts the starting values back.
 */
#include "entity/eEnvironmentLight.h"

#include "render/eFogOfWar.h"

namespace Scene {
namespace Environment {

namespace {
constexpr float kDefaultWind = 2.0f;
bool g_night = false;
float g_wind = kDefaultWind;
bool g_visionRangeOn = false;
float g_visionRange = 1.0f;
} // namespace

bool IsNight()
{
    return g_night;
}

void SetNight(bool night)
{
    g_night = night;
}

float GetWindStrength()
{
    return g_wind;
}

void SetWindStrength(float strength)
{
    g_wind = strength;
}

void ApplyVisionRange(bool enabled, float factor)
{
    // Must be compared before the stores below, which overwrite the old values. Going from enabled
    // 1.0 to enabled 1.5 empties the meshes; applying 1.5 again keeps them.
    const bool changed = enabled != g_visionRangeOn || factor != g_visionRange;
    g_visionRangeOn = enabled;
    g_visionRange = factor;
    // The cones were built with the old ranges.
    if (changed)
        Render::Fog::ClearVisorMeshes();
}

float GetVisionRangeFactor()
{
    return g_visionRangeOn ? g_visionRange : 1.0f;
}

void ResetLight()
{
    g_night = false;
    g_wind = kDefaultWind;
    g_visionRangeOn = false;
    g_visionRange = 1.0f;
}

} // namespace Environment
} // namespace Scene
