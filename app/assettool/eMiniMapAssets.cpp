// The maps' data: "/interface/scene/minimap/minimap.set" (views for
// soldiers, vehicles and guns by their tags, and the relation colours),
// the mark pictures, the bar's background "bkg", the minimap's frame
// "mask", the large map's "edge" and "border", the fallback picture
// "default" and the demo map's own "minimap": its ground seen from above,
// shaded by height, with the water and the road.
#include "eAssetTool.h"
#include "eMapMesh.h"

#include <algorithm>
#include <cstdlib>
#include <cmath>
#include <cstdint>
#include <string>

namespace AssetTool {

namespace {

constexpr const char* kFolder = "/interface/scene/minimap/";
constexpr int kMapSide = 256;
constexpr float kWorld = 10240.0f;
constexpr float kWater = -35.0f;

const char kSettings[] = R"({minimap
  {View "/interface/scene/minimap/soldier" {Props "human"} {Scale 1}}
  {View "/interface/scene/minimap/vehicle" {Props "vehicle"} {Scale 1.5}}
  {View "/interface/scene/minimap/gun" {Props "cannon"} {Tags "cannon"} {Scale 1.2}}
  {Colors
    {Neutral 0xFFC8C8C8}
    {Enemy 0xFFFF3020}
    {Ally 0xFF3090FF}
    {Self 0xFF30FF40}
    {Coop_ally 0xFF30E0E0}
  }
}
)";

uint32_t Argb(int a, int r, int g, int b)
{
    return uint32_t(a) << 24 | uint32_t(std::clamp(r, 0, 255)) << 16 | uint32_t(std::clamp(g, 0, 255)) << 8 |
           uint32_t(std::clamp(b, 0, 255));
}

// An arrow pointing up (the mark's heading), white so that the colour tints it.
uint32_t Arrow(int x, int y, int side)
{
    const float half = float(side) * 0.5f;
    const float dx = std::fabs(float(x) + 0.5f - half);
    return dx <= (float(y) + 1.0f) * half / float(side) ? 0xFFFFFFFFu : 0u;
}

uint32_t Ground(int x, int y)
{
    const float wx = (float(x) + 0.5f) * kWorld / float(kMapSide);
    const float wy = (float(y) + 0.5f) * kWorld / float(kMapSide);
    const float h = MapHeight(wx, wy);
    if (h < kWater)
        return Argb(255, 40, 70, 140);
    // Light from the north-west: the slope brightens or darkens the grass.
    const float step = kWorld / float(kMapSide);
    const float slope = (MapHeight(wx - step, wy - step) - MapHeight(wx + step, wy + step)) * 0.6f;
    const int shade = int(std::clamp(110.0f + h * 0.25f + slope, 40.0f, 220.0f));
    return Argb(255, shade * 3 / 5, shade, shade * 2 / 5);
}

} // namespace

bool WriteMiniMapAssets(const std::string& game)
{
    const std::string folder = kFolder;
    return WriteFile(game, "resource/interface/scene/minimap/minimap.set", kSettings) &&
           WritePicture(game, folder + "soldier", 8, 8, [](int x, int y) { return Arrow(x, y, 8); }) &&
           WritePicture(game, folder + "vehicle", 12, 12, [](int x, int y) { return Arrow(x, y, 12); }) &&
           WritePicture(game, folder + "gun", 10, 10,
                        [](int x, int y) { return (x + y) % 2 == 0 || Arrow(x, y, 10) ? 0xFFFFFFFFu : 0u; }) &&
           WritePicture(game, folder + "bkg", 180, 200,
                        [](int x, int y) {
                            const bool rim = x < 2 || y < 2 || x > 177 || y > 197;
                            return rim ? Argb(255, 150, 130, 90) : Argb(220, 40, 36, 28);
                        }) &&
           WritePicture(game, folder + "mask", 180, 180, [](int, int) { return 0xFFFFFFFFu; }) &&
           WritePicture(game, folder + "edge", 16, 16, [](int x, int y) {
               return x < 4 || y < 4 ? Argb(255, 150, 130, 90) : 0u;
           }) &&
           WritePicture(game, folder + "border", 16, 4, [](int, int) { return Argb(255, 150, 130, 90); }) &&
           WritePicture(game, folder + "default", 64, 64, [](int x, int y) {
               return (x / 8 + y / 8) % 2 ? Argb(255, 70, 90, 50) : Argb(255, 80, 100, 60);
           }) &&
           WritePicture(game, "/map/single/demo/demo/minimap", kMapSide, kMapSide, &Ground);
}

// The threat markers' rules and icons: soldiers and vehicles by their
// tags, vehicles first so that a crewed gun takes the vehicle's arrow; the
// markers grow nearer and fade farther (distances in metres).
const char kThreats[] = R"({threats
  {vehicle {icon "vehicle"} {range 10 50} {scale 1.5 0.75} {opacity 1 0.4} {rotate}}
  {human {icon "soldier"} {range 10 50} {scale 1 0.5} {opacity 1 0.4}}
}
)";

bool WriteThreatAssets(const std::string& game)
{
    const std::string folder = "/interface/scene/threats/";
    return WriteFile(game, "resource/interface/scene/threats/threats.set", kThreats) &&
           WritePicture(game, folder + "soldier", 16, 16,
                        [](int x, int y) {
                            const int dx = x - 8, dy = y - 8;
                            return dx * dx + dy * dy < 49 ? Argb(255, 230, 60, 40) : 0u;
                        }) &&
           WritePicture(game, folder + "vehicle", 24, 16, [](int x, int y) {
               // An arrow pointing left, toward the unit once turned.
               return x >= std::abs(y - 8) * 2 ? Argb(255, 230, 60, 40) : 0u;
           });
}

} // namespace AssetTool
