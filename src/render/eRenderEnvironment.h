// The render environment as far as the materials read it: ten light
// records (record 9 the sun, 0 to 8 derived from it; a primitive's
// shadowSlot picks one), the fake light handed out where a light record is
// missing, and the active scene lights that a primitive's light list
// indexes. The records start as the default environment (the scene sets it
// again when it is made); the scene-light registry rebuilds the active list
// every quant and is the only writer of it besides tests. Main thread.
#pragma once

#include "platform/gfx/eGfxTypes.h"

#include <cstdint>
#include <vector>

namespace Core {
template <class T> class eConsoleVarOf;
}

namespace Render {

extern Core::eConsoleVarOf<float> r_highlightAmount;

constexpr int kEnvironmentSlots = 10;

const Gfx::eLight& GetEnvironmentSlot(int n);
// Record 9's direction, and its ambient and diffuse colours as ARGB.
Gfx::eVector3 GetSunDirection();
uint32_t GetSunAmbientColour();
uint32_t GetSunDiffuseColour();
// The sun's direction (normalised), its diffuse and ambient colour, written
// into every record; the derived records follow (highlight ambients of
// records 0 to 2 by r_highlightAmount; 3 to 8 take the override pairs). A
// new direction also turns the shadow map camera toward it.
void SetSunDirection(float x, float y, float z);
void SetSunDiffuse(const Gfx::eColorValue& colour);
void SetSunAmbient(const Gfx::eColorValue& colour);
void SetSunSpecular(const Gfx::eColorValue& colour);
// The same from 0xAARRGGBB words (channels / 255).
void SetSunAmbientColour(uint32_t argb);
void SetSunDiffuseColour(uint32_t argb);
void SetSunSpecularColour(uint32_t argb);
void DeriveEnvironmentSlots();
// Override pair n (0 to 5) of records 3 to 8: ambient and diffuse as ARGB,
// 0xFFFFFFFF keeping the sun's colour; set by the environment's light
// parameters, derived into the records at once.
constexpr int kEnvironmentOverrides = 6;
constexpr uint32_t kKeepSunColour = 0xFFFFFFFFu;
void SetEnvironmentOverride(int n, uint32_t ambient, uint32_t diffuse);
// Every override pair back to 0xFFFFFFFF (tests).
void ResetEnvironmentOverrides();
// The entity preview's sun: record 9 and the given record change places.
void SwapSunRecord(Gfx::eLight& other);
// The entity preview's ambient light: record 9's alone, the derived records untouched.
void SetSunRecordAmbient(const Gfx::eColorValue& colour);
// Direction (-0.780869, 0, -0.624695) normalised, white diffuse and
// specular, ambient 148/255 grey.
void SetDefaultEnvironment();
// Directional, direction (0, 0, -1), every colour 0.
const Gfx::eLight& GetFakeLight();

// What the environment's light and shadow parameters leave for shading (the
// materials' colour saturation lives with the material services): the
// intensity of the entities' light views,
// the daylight flag, the night vision factor and the shadow colour and
// opacity. One record; ResetEnvironmentGlobals puts back the first values.
struct eEnvironmentGlobals
{
    float lightsIntensity = 1.0f;
    bool daylight = true;
    float nightVision = 1.0f;
    uint32_t shadowColor = 0xFF000A14u;
    float shadowAlpha = 0.3f;
};
eEnvironmentGlobals& EnvironmentGlobals();
void ResetEnvironmentGlobals();
// Drops what was built for the old night setting (the vision cones' meshes);
// counted, so a caller can tell a preset that changed nothing from one that did.
void ClearLightingCache();
int LightingCacheClears();

// The lights shining this quant, in the order light lists index them.
std::vector<const Gfx::eLight*>& ActiveLights();
// Null for an index past the list.
const Gfx::eLight* GetActiveLight(int index);
int ActiveLightCount();

} // namespace Render
