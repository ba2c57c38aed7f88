// The keyword lists of material files (the base's and each kind's own),
// filled by RegisterMaterialKinds. Drawing thread.
#pragma once

#include "data/eSDLKeyword.h"

namespace Render {

eSDLKeywordList BaseMaterialKeywords();
// "Diffuse1" of the morph kind.
eSDLKeywordList MorphKeywords();
// "Diffuse1" of the blend kind.
eSDLKeywordList BlendKeywords();
// "Diffuse1" and "Modulate2x".
eSDLKeywordList MultiplyKeywords();
// "Envmap", "Mask" and "Amount".
eSDLKeywordList EnvmapKeywords();
// "Diffuse", "Bump", "Specular" and "Color".
eSDLKeywordList BumpKeywords();
// "BumpVolume", "Simple", "Environment", "EnvAmount", "HeightScale",
// "Heightmap", "Color", "Period" and "FakeReflection".
eSDLKeywordList WaterKeywords();

void RegisterMaterialKeywords();
void ReleaseMaterialKeywords();

} // namespace Render
