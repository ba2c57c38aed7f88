// What the demo's skeleton actions work on: the crate's planks charred
// ("crate_wood#charred", the variant "tex_morph" blends the crate into) and
// "/entity/demo/crate_growing.def", a crate whose props ("wood" "growing")
// make it grow to its full size after it is placed and then char slowly
// (the interaction data's "growing" block). The demo mission places one.
#include "eAssetTool.h"

#include <cstdint>
#include <string>

namespace AssetTool {

namespace {

uint32_t Charred(int x, int y)
{
    const bool grain = y % 8 == 0 || x % 32 == 0;
    return grain ? 0xFF140E0Au : 0xFF2E2018u;
}

// The crate's own volume on its own bone, so that it grows with its look.
const char kCrateGrowing[] = R"({game_entity
  {Skeleton "/mesh/demo/crate.bone"}
  {Constrain ground}
  {Props "wood" "growing"}
  {Collider "crate"}
  {ObstacleId "crate"}
  {Mass 40}
  {Volume "crate"
    {Bone "crate"}
    {Position 0 0 7}
    {Box 16 16 14}
    {Density 0.6}
    {Material "wood"}
  }
}
)";

} // namespace

bool WriteSkeletonActionAssets(const std::string& gameFolder)
{
    return WritePicture(gameFolder, "/texture/demo/crate_wood#charred", 32, 32, &Charred) &&
           WriteFile(gameFolder, "resource/entity/demo/crate_growing.def", kCrateGrowing);
}

} // namespace AssetTool
