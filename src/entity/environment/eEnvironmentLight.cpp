/*
 * Hands the light, shadow and wind sets of a preset to the places that use them: the sun, the
 * colours by diplomacy and the shadow go to the renderer, the wind to two variables kept here.
 * Night and its vision factor pass through ApplyVisionRange, which decides whether the lighting
 * cache has to go. Particles reach the wind through an installed function, so they follow later
 * changes. A lightning flash lifts the night factor for as long as it lasts.
 */
#include "entity/environment/eEnvironmentLight.h"

#include "data/eDDAServer.h"
#include "entity/environment/eEnvironmentProperties.h"
#include "entity/environment/eEnvironmentThunder.h"
#include "render/eMaterialServices.h"
#include "render/particles/eParticleServices.h"
#include "render/eRenderEnvironment.h"

#include <cmath>

namespace Scene {
namespace Environment {

namespace {
constexpr float kDefaultWind = 2.0f;
float g_wind = kDefaultWind;
Vector3 g_windVelocity{0.0f, 0.0f, 0.0f};
} // namespace

void eEntityColorMod::Describe()
{
    DescribeColor("user_ambient", user_ambient);
    DescribeColor("user_diffuse", user_diffuse);
    DescribeColor("ally_ambient", ally_ambient);
    DescribeColor("ally_diffuse", ally_diffuse);
    DescribeColor("enemy_ambient", enemy_ambient);
    DescribeColor("enemy_diffuse", enemy_diffuse);
}

void eLightParameters::Describe()
{
    DescribeVector("direction", direction);
    DescribeColor("ambient", ambient);
    DescribeColor("diffuse", diffuse);
    DescribeColor("specular", specular);
    // The last argument repeats the member's initial value in the class, and the two must stay
    // equal: a value this close is left out of the file and comes back as whatever the member
    // starts with.
    DescribeFloatNearDefault("lightsIntensity", lightsIntensity, 0.2f);
    DescribeBool("night", night);
    DescribeFloatNearDefault("night_vision", night_vision, 0.13f);
    DescribeFloatNearDefault("color_saturation", color_saturation, 1.0f);
    if (DDA::eSectionScope section{"humans_light"})
        humans_light.Describe();
    if (DDA::eSectionScope section{"vehicles_light"})
        vehicles_light.Describe();
}

void eLightParameters::Apply()
{
    // A lit flash restores the sun colours it saved when it ends: end it
    // before the new colours go in, or it would put the old ones back over them.
    EndLightningFlash();
    Vector3 sun;
    const float length = Vector3::NormalizeFrom(sun, direction);
    // The negated comparison also catches a NaN length. A direction of (1, 0, 0) has z = 0 and so
    // becomes (0, 0, -1).
    if (!(length > 0.0f) || std::fabs(sun.z) < 0.00001f || !std::isfinite(sun.z))
        sun = Vector3(0.0f, 0.0f, -1.0f);
    const eEntityColorMod* mods[2] = {&humans_light, &vehicles_light};
    for (int kind = 0; kind < 2; ++kind) {
        const eEntityColorMod& m = *mods[kind];
        // Humans fill records 0 to 2 and vehicles 3 to 5, so the vehicles' enemy colours land in 1
        // * 3 + 2 = 5.
        Render::SetEnvironmentOverride(kind * 3 + 0, m.user_ambient, m.user_diffuse);
        Render::SetEnvironmentOverride(kind * 3 + 1, m.ally_ambient, m.ally_diffuse);
        Render::SetEnvironmentOverride(kind * 3 + 2, m.enemy_ambient, m.enemy_diffuse);
    }
    Render::SetSunDirection(sun.x, sun.y, sun.z);
    Render::SetSunAmbientColour(ambient);
    Render::SetSunDiffuseColour(diffuse);
    Render::SetSunSpecularColour(specular);
    Render::eEnvironmentGlobals& globals = Render::EnvironmentGlobals();
    Render::SetColourSaturation(color_saturation);
    globals.lightsIntensity = lightsIntensity;
    ApplyVisionRange(night, night_vision);
}

void eShadowParameters::Describe()
{
    DescribeFloat("alpha", alpha);
    DescribeColor("color", color);
}

void eShadowParameters::Apply()
{
    Render::EnvironmentGlobals().shadowColor = color;
    Render::EnvironmentGlobals().shadowAlpha = alpha;
}

void eWindParameters::Describe()
{
    DescribeZeroRule("speed", speed);
    DescribeFloat("amplitude", amplitude);
}

void eWindParameters::Apply()
{
    // A speed of 10 along x is stored as 0.2.
    g_windVelocity = Vector3(speed.x * 0.02f, speed.y * 0.02f, speed.z * 0.02f);
    g_wind = amplitude;
}

bool IsNight()
{
    return !Render::EnvironmentGlobals().daylight;
}

void SetNight(bool night)
{
    // Writes the flag alone; the vision factor stays and the lighting cache is not emptied, which
    // is the part ApplyVisionRange adds.
    Render::EnvironmentGlobals().daylight = !night;
}

float GetWindStrength()
{
    return g_wind;
}

void SetWindStrength(float strength)
{
    g_wind = strength;
}

const Vector3& GetWindVelocity()
{
    return g_windVelocity;
}

namespace {
Vector3 ParticleWind()
{
    return g_windVelocity;
}
} // namespace

void InstallWind()
{
    // The function is stored, not the velocity, so one call is enough however often the wind
    // changes.
    ParticleSystem::Services().wind = &ParticleWind;
}

void ApplyVisionRange(bool night, float factor)
{
    Render::eEnvironmentGlobals& globals = Render::EnvironmentGlobals();
    // Has to be worked out before the globals are overwritten below. The factors are compared
    // exactly, so even a tiny difference empties the cache.
    const bool changed = globals.daylight != !night || globals.nightVision != factor;
    if (changed)
        Render::ClearLightingCache();
    globals.daylight = !night;
    globals.nightVision = factor;
}

float GetVisionRangeFactor()
{
    const Render::eEnvironmentGlobals& globals = Render::EnvironmentGlobals();
    // With a factor of 0.13 a dark night gives 0.13; by day, or while a flash lasts, the result is
    // 1.
    return !globals.daylight && !IsLightningFlash() ? globals.nightVision : 1.0f;
}

void ResetLight()
{
    Render::ResetEnvironmentGlobals();
    // The wind lives in this file's own variables, outside the renderer's globals, so it needs its
    // own reset.
    g_wind = kDefaultWind;
    g_windVelocity = Vector3(0.0f, 0.0f, 0.0f);
}

} // namespace Environment
} // namespace Scene
