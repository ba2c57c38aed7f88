// The render environment as far as the materials read it: ten light
// records (record 9 the sun, 0 to 8 derived from it; a primitive's
// shadowSlot picks one), the fake light handed out where a light record is
// missing, and the active scene lights that a primitive's light list
// indexes. The records start as the default environment (the scene sets it
// again when it is made); the scene-light registry rebuilds the active list
// every quant and is the only writer of it besides tests. Main thread.
#pragma once

#include "platform/gfx/eGfxTypes.h"

#include <vector>

namespace Core {
template <class T> class eConsoleVarOf;
}

namespace Render {

extern Core::eConsoleVarOf<float> r_highlightAmount;

constexpr int kEnvironmentSlots = 10;

const Gfx::eLight& GetEnvironmentSlot(int n);
// The sun's direction (normalised), its diffuse and ambient colour, written
// into every record; the derived records follow (highlight ambients of
// records 0 to 2 by r_highlightAmount; 3 to 8 keep the sun's colours).
void SetSunDirection(float x, float y, float z);
void SetSunDiffuse(const Gfx::eColorValue& colour);
void SetSunAmbient(const Gfx::eColorValue& colour);
void SetSunSpecular(const Gfx::eColorValue& colour);
void DeriveEnvironmentSlots();
// Direction (-0.780869, 0, -0.624695) normalised, white diffuse and
// specular, ambient 148/255 grey.
void SetDefaultEnvironment();
// Directional, direction (0, 0, -1), every colour 0.
const Gfx::eLight& GetFakeLight();

// The lights shining this quant, in the order light lists index them.
std::vector<const Gfx::eLight*>& ActiveLights();
// Null for an index past the list.
const Gfx::eLight* GetActiveLight(int index);

} // namespace Render
