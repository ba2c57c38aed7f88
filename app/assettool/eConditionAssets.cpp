// Two crates that look round them: "/entity/demo/crate_weather.def" (a
// plain crate whose props, "crate_weather", bind its looks in the
// interaction data: one on the pond, one on the road, each saying what its
// ground, the light and the weather are), and the two of them placed in the
// demo mission.
#include "eAssetTool.h"

#include <string>

namespace AssetTool {

namespace {

const char kCrateWeather[] = R"({game_entity
  {Skeleton "/mesh/demo/crate.bone"}
  {Props "crate_weather"}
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

// The pond's deepest part near the start, and the road where it bends
// farthest south.
const char kCrates[] = R"(  {Entity "crate_weather" 0x80c0 {Position 1520 2220}}
  {Entity "crate_weather" 0x80c1 {Position 5120 3072}}
)";

} // namespace

std::string WithWeatherCrates(const std::string& mission)
{
    const size_t end = mission.rfind('}');
    return mission.substr(0, end) + kCrates + mission.substr(end);
}

bool WriteConditionAssets(const std::string& gameFolder)
{
    return WriteFile(gameFolder, "resource/entity/demo/crate_weather.def", kCrateWeather);
}

} // namespace AssetTool
