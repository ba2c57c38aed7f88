// The demo's placed mission objects:
// - "/entity/demo/mine.def": a mine, a flat disc of three views on one
//   bone: "mined_own" (olive), "mined_enemy" (red) and "defused" (grey);
//   the "mine" extender shows one of them and hides an enemy's armed mine
//   from the local player; its stuff part names the item it is (an
//   anti-personnel mine). The demo mission lays one for each side.
// - "/entity/demo/map_point.def" and "/entity/demo/spawn_point.def": bare
//   points of the battle map; the mission places the village's map point
//   and a spawn point that names it.
// - "/entity/demo/radio.def": a field radio, a speaker looping
//   "/sound/world/radio/radio.wav" (a two-tone signal of 0.6 s that loops
//   without a seam) and falling silent for a second after a shot or an
//   explosion nearby; its box shows on editor layers only.
#include "eAssetTool.h"

#include "platform/audio/eWaveFile.h"

#include <cmath>
#include <cstdint>
#include <vector>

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
  {Extender "stuff"}
}
)";

const char kMapPoint[] = R"({game_entity
  {Skeleton {Bone "point" {VolumeView "/mesh/demo/point_marker.ply" "marker"}}}
  {Props "map_point"}
  {Extender "map_point"}
}
)";

const char kSpawnPoint[] = R"({game_entity
  {Skeleton {Bone "point" {VolumeView "/mesh/demo/point_marker.ply" "marker"}}}
  {Props "spawn_point"}
  {Extender "spawn_point"}
}
)";

const char kRadio[] = R"({game_entity
  {Skeleton {Bone "radio" {VolumeView "/mesh/demo/radio.ply" "radio"}}}
  {Volume "radio" {Bone "radio"} {Box 8 6 6}}
  {Body {Proper Sensible}}
  {Props "steel"}
  {Constrain ground}
  {Extender "speaker" {SoundName "world/radio"} {Loop} {RecoveryTime 1} {SignalDepend "shot explosion"}}
}
)";

// 0.6 s at 22050 Hz: 600 Hz then 900 Hz, each a whole number of periods.
std::string RadioLoop()
{
    constexpr int kRate = 22050, kHalf = kRate * 3 / 10;
    constexpr double kPi = 3.14159265358979323846;
    std::vector<int16_t> pcm(size_t(kHalf) * 2);
    for (int i = 0; i < kHalf * 2; ++i) {
        const double frequency = i < kHalf ? 600.0 : 900.0;
        pcm[size_t(i)] = int16_t(std::lround(std::sin(2.0 * kPi * frequency * double(i) / kRate) * 12000.0));
    }
    return Platform::Audio::MakeWaveFile(1, kRate, 16, pcm.data(), pcm.size() * 2);
}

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
           WriteFile(gameFolder, "resource/mesh/demo/point_marker.ply", BoxesMesh({{-1, -1, 0, 1, 1, 30}}, "/map/demo/roof")) &&
           WriteFile(gameFolder, "resource/entity/demo/map_point.def", kMapPoint) &&
           WriteFile(gameFolder, "resource/entity/demo/spawn_point.def", kSpawnPoint) &&
           WriteFile(gameFolder, "resource/mesh/demo/radio.ply", BoxesMesh({{-4, -3, 0, 4, 3, 6}}, "/texture/demo/crate_metal")) &&
           WriteFile(gameFolder, "resource/sound/world/radio/radio.wav", RadioLoop()) &&
           WriteFile(gameFolder, "resource/entity/demo/radio.def", kRadio);
}

} // namespace AssetTool
