// What burns in the demo: the flame "/entity/demo/fire.def" (the animated
// flame sprite the burning hangs on its flame bones), its glow
// "/entity/demo/fire_light.def" (a small point light, hung beside every
// volume flame) and the lit match "/entity/demo/match.def" that a matchbox
// fire leaves; and the wooden crate "/entity/demo/crate_burnable.def", whose
// props ("wood" "burnable") bind "burn" (on fire with a flame over its
// foot) and "burn_volume" (a flame on the volume the heat reached) in the
// interaction data. The demo mission sets an armed incendiary grenade beside
// it.
#include "eAssetTool.h"

#include <string>

namespace AssetTool {

namespace {

const char kFire[] = R"({entity
  {Skeleton {Bone "root"}}
  {SpriteView {Sprite "/texture/particles/flame"} {Offset 0 0 4} {Light}}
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
  {SpriteView {Sprite "/texture/particles/flame"} {Offset 0 0 1} {Light}}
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

} // namespace

bool WriteFireAssets(const std::string& gameFolder)
{
    return WriteFile(gameFolder, "resource/entity/demo/fire.def", kFire) &&
           WriteFile(gameFolder, "resource/entity/demo/fire_light.def", kFireLight) &&
           WriteFile(gameFolder, "resource/mesh/demo/fire_light.bone", kFireLightBone) &&
           WriteFile(gameFolder, "resource/mesh/demo/fire_light.view", kFireLightView) &&
           WriteFile(gameFolder, "resource/entity/demo/match.def", kMatch) &&
           WriteFile(gameFolder, "resource/entity/demo/crate_burnable.def", kCrateBurnable);
}

} // namespace AssetTool
