// The light, shadow and wind parameters of an environment preset and what
// they leave behind: the sun and its light records by diplomacy (in the
// renderer), the daylight flag and night vision factor, the shadow colour,
// the wind velocity and sway amplitude. Day, the renderer's first sun and no
// wind until a preset says otherwise. Main thread.
#pragma once

#include "core/eVector.h"
#include "entity/environment/eEnvironmentPresets.h"

#include <cstdint>

namespace Scene {
namespace Environment {

// The sun colours by diplomacy of one entity class; white keeps the sun's.
class eEntityColorMod : public DDA::eServer
{
public:
    const char* GetClassName() const override { return "eEntityColorMod"; }
    void Describe() override;

    uint32_t user_ambient = 0xFFFFFFFFu;
    uint32_t user_diffuse = 0xFFFFFFFFu;
    uint32_t ally_ambient = 0xFFFFFFFFu;
    uint32_t ally_diffuse = 0xFFFFFFFFu;
    uint32_t enemy_ambient = 0xFFFFFFFFu;
    uint32_t enemy_diffuse = 0xFFFFFFFFu;
};

class eLightParameters : public eNamedParameters
{
public:
    const char* GetClassName() const override { return "eLightParameters"; }
    void Describe() override;
    // The sun (a horizontal or zero direction shines straight down), the
    // records by diplomacy, saturation and lights intensity; the lighting
    // cache is emptied only when night or the night vision factor changed.
    void Apply() override;

    Vector3 direction{-0.78f, 0.0f, -0.62f};
    uint32_t ambient = 0xFF4B4B4Bu;
    uint32_t diffuse = 0xFF7F7F7Fu;
    uint32_t specular = 0xFFFFFFFFu;
    float lightsIntensity = 0.2f;
    bool night = false;
    float night_vision = 0.13f;
    float color_saturation = 1.0f;
    eEntityColorMod humans_light;
    eEntityColorMod vehicles_light;
};

class eShadowParameters : public eNamedParameters
{
public:
    const char* GetClassName() const override { return "eShadowParameters"; }
    void Describe() override;
    void Apply() override;

    float alpha = 0.3f;
    uint32_t color = 0xFF000A14u;
};

class eWindParameters : public eNamedParameters
{
public:
    const char* GetClassName() const override { return "eWindParameters"; }
    void Describe() override;
    // Velocity in metres per second becomes world units per millisecond.
    void Apply() override;

    Vector3 speed{0.0f, 0.0f, 0.0f};
    float amplitude = 2.0f;
};

// Night: the renderer's daylight flag cleared (night-only views show).
bool IsNight();
void SetNight(bool night);
// The sway amplitude of wind meshes and grass; 2 until an environment sets it.
float GetWindStrength();
void SetWindStrength(float strength);
// World units per millisecond; zero until an environment sets it.
const Vector3& GetWindVelocity();
// The particle movers read the wind velocity for the whole run, whatever
// the weather does.
void InstallWind();
// Night on or off with its vision factor: the lighting cache (the vision
// cones' meshes) is emptied when either changed.
void ApplyVisionRange(bool night, float factor);
// The night vision factor at night while no lightning flash is on, else 1.
float GetVisionRangeFactor();
// Back to day, the first wind and no vision factor (scene release and tests).
void ResetLight();

} // namespace Environment
} // namespace Scene
