// The demo's placed mission objects:
// - "/entity/demo/mine.def": a mine, a flat disc of three views on one
//   bone: "mined_own" (olive), "mined_enemy" (red) and "defused" (grey);
//   the "mine" extender shows one of them and hides an enemy's armed mine
//   from the local player. The demo mission lays one for each side.
// - "/entity/demo/map_point.def" and "/entity/demo/spawn_point.def": bare
//   points of the battle map; the mission places the village's map point
//   and a spawn point that names it.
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

const char kMapPoint[] = R"({game_entity
  {Props "map_point"}
  {Extender "map_point"}
}
)";

const char kSpawnPoint[] = R"({game_entity
  {Props "spawn_point"}
  {Extender "spawn_point"}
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
           WriteFile(gameFolder, "resource/entity/demo/mine.def", kMine) &&
           WriteFile(gameFolder, "resource/entity/demo/map_point.def", kMapPoint) &&
           WriteFile(gameFolder, "resource/entity/demo/spawn_point.def", kSpawnPoint);
}

} // namespace AssetTool
