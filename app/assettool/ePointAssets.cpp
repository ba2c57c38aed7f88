// The demo's placed mission objects:
// - "/entity/demo/mine.def": a mine, a flat disc of three views on one
//   bone: "mined_own" (olive), "mined_enemy" (red) and "defused" (grey);
//   the "mine" extender shows one of them and hides an enemy's armed mine
//   from the local player. The demo mission lays one for each side.
#include "eAssetTool.h"

#include <string>

namespace AssetTool {

namespace {

const char kMine[] = R"({game_entity
  {Skeleton
    {Bone "mine"
      {VolumeView "/mesh/demo/mine_own.ply" "mined_own"}
      {VolumeView "/mesh/demo/mine_enemy.ply" "mined_enemy"}
      {VolumeView "/mesh/demo/mine_defused.ply" "defused"}
    }
  }
  {Props "mine"}
  {Constrain ground}
  {Extender "mine"}
}
)";

// Two stacked boxes: a squat body and its fuse.
std::string MineMesh(const char* texture)
{
    return BoxesMesh({{-6, -6, 0, 6, 6, 2}, {-2, -2, 2, 2, 2, 3}}, texture);
}

} // namespace

bool WritePointAssets(const std::string& gameFolder)
{
    return WriteFile(gameFolder, "resource/mesh/demo/mine_own.ply", MineMesh("/texture/demo/truck_paint")) &&
           WriteFile(gameFolder, "resource/mesh/demo/mine_enemy.ply", MineMesh("/map/demo/roof")) &&
           WriteFile(gameFolder, "resource/mesh/demo/mine_defused.ply", MineMesh("/texture/demo/crate_metal")) &&
           WriteFile(gameFolder, "resource/entity/demo/mine.def", kMine);
}

} // namespace AssetTool
