// What burns in the demo: the flame "/entity/demo/fire.def" (a flame sprite,
// "/texture/fx/flame.tga", that the burning hangs on its flame bones), its glow
// "/entity/demo/fire_light.def" (a small point light, hung beside every
// volume flame) and the lit match "/entity/demo/match.def" that a matchbox
// fire leaves; and the wooden crate "/entity/demo/crate_burnable.def", whose
// props ("wood" "burnable") bind "burn" (on fire with a flame over its
// foot) and "burn_volume" (a flame on the volume the heat reached) in the
// interaction data. The demo mission sets an armed incendiary grenade beside
// it.
#include "eAssetTool.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>

namespace AssetTool {

namespace {

const char kFire[] = R"({entity
  {Skeleton {Bone "root"}}
  {SpriteView {Sprite "/texture/fx/flame.tga"} {Offset 8 0 24} {NormalXZ}}
}
)";

const char kFireLightBone[] = R"({bone "root" {View "/mesh/demo/fire_light.view"}}
)";
const char kFireLightView[] = R"({view {LightView {Radius 60} {Attenuation0 1}}}
)";
const char kFireLight[] = R"({entity {Skeleton "/mesh/demo/fire_light.bone"}}
)";

const char kMatch[] = R"({entity
  {Skeleton {Bone "root"}}
  {SpriteView {Sprite "/texture/fx/flame.tga"} {Offset 8 0 24} {NormalXZ}}
}
)";

// The crate's planks catch fire; the volume is the plain crate's.
const char kCrateBurnable[] = R"({game_entity
  {Skeleton "/mesh/demo/crate.bone"}
  {Constrain ground}
  {Props "wood" "burnable"}
  {Collider "crate"}
  {ObstacleId "crate"}
  {Mass 40}
  {Volume "crate"
    {Bone "crate"}
    {Position 0 0 7}
    {Box 16 16 14}
    {Thickness 20 {Top 12} {Bottom 12}}
    {Density 0.6}
    {Material "wood"}
  }
}
)";

// A tongue of flame, 0.8 m by 1.2 m standing upright: yellow at its root,
// orange to red at the tip, transparent round it.
uint32_t Flame(int x, int y)
{
    const float u = (float(x) + 0.5f) / 8.0f - 1.0f; // -1..1 across
    const float v = (float(y) + 0.5f) / 24.0f;       // 0 at the tip, 1 at the root
    const float width = 0.9f * v * (1.2f - v);         // widest low down, a point at the top
    const float edge = width > 0.0f ? std::fabs(u) / (width * 2.2f) : 2.0f;
    if (edge >= 1.0f)
        return 0;
    const float heat = (1.0f - edge) * v;
    const uint32_t r = 255, g = uint32_t(80.0f + 175.0f * std::min(heat * 1.6f, 1.0f));
    const uint32_t b = uint32_t(40.0f * std::min(heat * 2.0f, 1.0f));
    const uint32_t a = uint32_t(255.0f * std::min((1.0f - edge) * 2.5f, 1.0f));
    return a << 24 | r << 16 | g << 8 | b;
}

} // namespace

bool WriteFireAssets(const std::string& gameFolder)
{
    return WriteFile(gameFolder, "resource/entity/demo/fire.def", kFire) &&
           WriteFile(gameFolder, "resource/texture/fx/flame.tga", PaintTarga(16, 24, &Flame)) &&
           WriteFile(gameFolder, "resource/entity/demo/fire_light.def", kFireLight) &&
           WriteFile(gameFolder, "resource/mesh/demo/fire_light.bone", kFireLightBone) &&
           WriteFile(gameFolder, "resource/mesh/demo/fire_light.view", kFireLightView) &&
           WriteFile(gameFolder, "resource/entity/demo/match.def", kMatch) &&
           WriteFile(gameFolder, "resource/entity/demo/crate_burnable.def", kCrateBurnable);
}

} // namespace AssetTool
