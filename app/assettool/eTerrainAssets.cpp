// The demo map's ground as data: its heightmap "/map/demo/land.hmp" (version
// 2, 10-unit cells over the whole map, the heights of the big mesh's ground,
// the road typed road, the hollows under the map's water level typed water
// by depth, a no-ground border two cells wide) and the terrain type sets
// "/set/interaction_terrain/terrains.set" and ".../textures.set"; the
// grass patterns "/set/grass.set" and the land's grass map "/map/demo/land.grs".
// The ground raises the terrain effect "dust", water "splash" (effects.set).
#include "eAssetTool.h"
#include "eMapMesh.h"

#include "entity/terrain/eHeightmapFile.h"

#include <cmath>
#include <string>
#include <vector>

namespace AssetTool {

namespace {

constexpr int kCell = 10;
constexpr float kSide = 10240.0f;
constexpr int kBorder = 2;
constexpr float kWater = -35.0f; // the map's "water" level

// Codes of the block's string maps.
enum : uint8_t { PPGround = 1, PPRoad = 2, PPShallow = 3, PPWater = 4, PPDeep = 5 };
enum : uint8_t { FxGround = 1, FxRoad = 2, FxShallow = 3, FxWater = 4, FxDeep = 5 };

const char kTerrains[] = R"({terrains
  {"ground" {effect "dust"} {physics "ground"} {pp "ground"}}
  {"road" {effect "dust"} {physics "road"} {pp "road ground"}}
  {"country_road" {effect "dust"} {physics "road"} {pp "road ground"}}
  {"grass" {effect "dust"} {physics "grass"} {pp "ground"}}
  {"rock" {effect "dust"} {physics "rock"} {pp "ground no_pass"}}
  {"sand" {effect "dust"} {physics "sand"} {pp "ground"}}
  {"mud" {effect "dust"} {physics "mud"} {pp "ground swamp"}}
  {"swamp" {effect "dust"} {physics "swamp"} {pp "swamp"}}
  {"puddle" {effect "splash"} {physics "mud"} {pp "ground"}}
  {"snow" {effect "dust"} {physics "snow"} {pp "ground"}}
  {"ice" {effect "dust"} {physics "ice"} {pp "ground"}}
  {"shallow_water" {effect "splash"} {physics "water"} {pp "shallow_water"}}
  {"water" {effect "splash"} {physics "water"} {pp "water"}}
  {"deep_water" {effect "splash"} {physics "water"} {pp "deep_water"}}
  {"bridge" {effect "dust"} {physics "bridge"}}
  {"bridge_wood" {effect "dust"} {physics "bridge"}}
}
)";

const char kLandTextures[] = R"({textures
  {"/map/demo/grass" "ground" "grass"}
  {"/map/demo/dirt" "road" "road"}
  {"/map/demo/wall" "no_pass" "rock"}
  {"/map/demo/roof" "no_pass" "rock"}
}
)";

} // namespace

std::string DemoHeightmap()
{
    const int inner = int(kSide) / kCell + 1;
    const int side = inner + 2 * kBorder;
    HeightmapFile::eWriter w;
    // Column 0 lies kBorder cells before the map's origin.
    w.Header(kCell, 2, int16_t(side), int16_t(side), float(kBorder * kCell), float(kBorder * kCell));
    w.Map("MAP0", {{0, "undef"}, {PPGround, "ground"}, {PPRoad, "road"}, {PPShallow, "shallow_water"},
                   {PPWater, "water"}, {PPDeep, "deep_water"}});
    w.Map("MAP1", {{0, "undef"}, {FxGround, "grass"}, {FxRoad, "road"}, {FxShallow, "shallow_water"},
                   {FxWater, "water"}, {FxDeep, "deep_water"}});
    w.Grid();
    for (int j = 0; j < side; ++j)
        for (int i = 0; i < side; ++i) {
            if (i < kBorder || j < kBorder || i >= side - kBorder || j >= side - kBorder) {
                w.Cell(-1000, 0, 0);
                continue;
            }
            const float x = float((i - kBorder) * kCell), y = float((j - kBorder) * kCell);
            const float h = std::round(MapHeight(x, y));
            uint8_t pp = PPGround, fx = FxGround;
            const float depth = kWater - h;
            if (depth > 100.0f)
                pp = PPDeep, fx = FxDeep;
            else if (depth > 14.0f)
                pp = PPWater, fx = FxWater;
            else if (depth > 0.0f)
                pp = PPShallow, fx = FxShallow;
            else if (std::fabs(y - RoadY(x, kSide)) < kRoadHalfWidth)
                pp = PPRoad, fx = FxRoad;
            w.Cell(int16_t(h), pp, fx);
        }
    return w.bytes;
}

const char kGrassPatterns[] = R"({grass
  {"meadow" {models {"grass_tuft"} {"grass_tall"}} {dencity 1} {canburn}}
  {"verge" {models {"grass_tall"}} {dencity 0.5} {strictangle}}
}
)";

// The land's grass map: 20-unit cells over the map, grass on both sides of
// the road (not on it, not under the water), the meadow nearer the road.
std::string DemoGrassMap()
{
    constexpr int kGrassCell = 20;
    const int side = int(kSide) / kGrassCell;
    std::vector<HeightmapFile::eGrassCell> cells(size_t(side) * size_t(side));
    uint32_t seed = 20261227u;
    for (int j = 0; j < side; ++j)
        for (int i = 0; i < side; ++i) {
            const float x = (float(i) + 0.5f) * kGrassCell, y = (float(j) + 0.5f) * kGrassCell;
            const float off = std::fabs(y - RoadY(x, kSide));
            seed = seed * 1664525u + 1013904223u;
            if (off < kRoadHalfWidth + 12.0f || off > kRoadHalfWidth + 260.0f || MapHeight(x, y) < kWater + 5.0f)
                continue;
            HeightmapFile::eGrassCell& cell = cells[size_t(j) * size_t(side) + size_t(i)];
            const int pattern = off < kRoadHalfWidth + 140.0f ? 0 : 1;
            const int model = pattern == 0 ? int(seed >> 30) & 1 : 0;
            cell.patternAndModel = uint16_t(pattern | model << 12);
            cell.rotation = uint8_t(seed >> 16);
            cell.flags = 8;
        }
    const std::vector<std::string> names = {"meadow", "verge"};
    return HeightmapFile::GrassMap(&names, 0, 0, side, side, float(kGrassCell), cells);
}

bool WriteTerrain(const std::string& gameFolder)
{
    return WriteFile(gameFolder, "resource/map/demo/land.hmp", DemoHeightmap()) &&
           WriteFile(gameFolder, "resource/map/demo/land.grs", DemoGrassMap()) &&
           WriteFile(gameFolder, "resource/set/grass.set", kGrassPatterns) &&
           WriteFile(gameFolder, "resource/set/interaction_terrain/terrains.set", kTerrains) &&
           WriteFile(gameFolder, "resource/set/interaction_terrain/textures.set", kLandTextures);
}

} // namespace AssetTool
