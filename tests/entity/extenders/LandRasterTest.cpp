// Rasterising land meshes into the 16-bit grid: the plane's heights at the
// samples inside each triangle, a vertical triangle's top, patches that
// only raise, heights held in 16 bits, triangles past the grid's edge, and
// the types and no-normals flag written with the heights.
#include "entity/terrain/eHeightmap.h"
#include "entity/extenders/eLandPatchExtender.h"
#include "entity/terrain/eTerritoryTypes.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using Entity::eLandRaster;
using Terrain::eHeightmap;

// A 20 x 20 grid of 10-unit cells at the origin, all at the height.
eRefPtr<eHeightmap> Grid(int16_t height)
{
    eRefPtr<eHeightmap> map = eRefPtr<eHeightmap>::Adopt(new eHeightmap());
    map->Grow({20, 20}, {0, 0}, false);
    for (eHeightmap::Cell& cell : map->EditLevel(0).cells)
        cell.height = height, cell.word = 0x3811; // pp 1, fx 1, slope class 7
    return map;
}

int HeightAt(const eHeightmap& map, int i, int j)
{
    return map.GetLevel(0).At(i, j).height;
}

TEST(LandRaster, EachCaseWritesTheSamplesInsideItsTrianglesAndNothingElse)
{
    struct eCase
    {
        const char* name;
        std::vector<Vector3> points;
        eLandRaster options;
        int16_t ground;
        // Expected height of sample (i, j); INT32_MIN: the ground is left.
        std::function<int(int, int)> expected;
    };
    const float tilt = 0.5f;
    const eCase cases[] = {
        {"a tilted triangle takes its plane's height, truncated",
         {{20, 20, 0}, {120, 20, 50}, {20, 120, 0}},
         {},
         0,
         [tilt](int i, int j) { return i >= 2 && j >= 2 && i + j <= 14 ? int(tilt * float(i * 10 - 20)) : INT32_MIN; }},
        {"either winding",
         {{20, 20, 0}, {20, 120, 0}, {120, 20, 50}},
         {},
         0,
         [tilt](int i, int j) { return i >= 2 && j >= 2 && i + j <= 14 ? int(tilt * float(i * 10 - 20)) : INT32_MIN; }},
        {"a vertical triangle writes its highest corner on its outline",
         {{30, 50, 0}, {90, 50, 0}, {60, 50, 40}},
         {},
         0,
         [](int i, int j) { return j == 5 && i >= 3 && i <= 9 ? 40 : INT32_MIN; }},
        {"a patch that only raises leaves higher ground",
         {{0, 0, 30}, {190, 0, 30}, {0, 190, 30}},
         {false, false, 0},
         50,
         [](int, int) { return INT32_MIN; }},
        {"a patch that only raises lifts lower ground",
         {{0, 0, 70}, {190, 0, 70}, {0, 190, 70}},
         {false, false, 0},
         50,
         [](int i, int j) { return i + j <= 19 ? 70 : INT32_MIN; }},
        {"heights beyond 16 bits are held at the top, not wrapped",
         {{0, 0, 40000}, {50, 0, 40000}, {0, 50, 40000}},
         {},
         0,
         [](int i, int j) { return i + j <= 5 ? 32767 : INT32_MIN; }},
        {"and at the bottom",
         {{0, 0, -40000}, {50, 0, -40000}, {0, 50, -40000}},
         {},
         0,
         [](int i, int j) { return i + j <= 5 ? -32768 : INT32_MIN; }},
        {"past the grid's edge only the samples on it are written",
         {{-500, -500, 7}, {560, -500, 7}, {-500, 560, 7}},
         {},
         0,
         [](int i, int j) { return i + j <= 6 ? 7 : INT32_MIN; }},
        {"wholly past the edge nothing is",
         {{300, 300, 7}, {400, 300, 7}, {300, 400, 7}},
         {},
         0,
         [](int, int) { return INT32_MIN; }},
    };
    for (const eCase& c : cases) {
        SCOPED_TRACE(c.name);
        eRefPtr<eHeightmap> map = Grid(c.ground);
        Point2i first{0, 0}, last{-1, -1};
        Entity::RasterizeLand(*map, c.points, {0, 1, 2}, c.options, first, last);
        bool any = false;
        for (int j = 0; j < 20; ++j)
            for (int i = 0; i < 20; ++i) {
                const int want = c.expected(i, j);
                ASSERT_EQ(HeightAt(*map, i, j), want == INT32_MIN ? c.ground : want) << i << " " << j;
                if (want != INT32_MIN) {
                    any = true;
                    EXPECT_TRUE(i >= first.x && i <= last.x && j >= first.y && j <= last.y) << i << " " << j;
                }
            }
        EXPECT_EQ(first.x <= last.x, any) << "the written range";
        EXPECT_TRUE(!any || (first.x >= 0 && first.y >= 0 && last.x < 20 && last.y < 20));
    }
}

TEST(LandRaster, TypesAndTheNoNormalsFlagGoWithTheHeightsAndTheSlopeClassStays)
{
    const std::vector<Vector3> points{{0, 0, -80}, {100, 0, -80}, {0, 100, -80}};
    // A water kind becomes the water of the new depth (no territory: level 0).
    eRefPtr<eHeightmap> map = Grid(0);
    Point2i first{0, 0}, last{-1, -1};
    Entity::RasterizeLand(*map, points, {0, 1, 2}, {true, true, Scene::PackTypes(Scene::PPShallowWater, 3)}, first,
                          last);
    const eHeightmap::Cell& wet = map->GetLevel(0).At(1, 1);
    EXPECT_EQ(wet.height, -80);
    EXPECT_EQ(uint16_t(wet.PP() | wet.Fx() << 8), Scene::GetWaterTypesForHeight(-80.0f));
    EXPECT_TRUE(wet.Excluded());
    EXPECT_EQ(wet.Slope(), 7);
    EXPECT_EQ(map->minHeight, -80.0f);
    // A dry kind is written as it is; no_normals off clears the flag.
    Entity::RasterizeLand(*map, points, {0, 1, 2}, {true, false, Scene::PackTypes(Scene::PPSwamp, 9)}, first, last);
    EXPECT_EQ(wet.PP(), Scene::PPSwamp);
    EXPECT_EQ(wet.Fx(), 9);
    EXPECT_FALSE(wet.Excluded());
    // Type 0 leaves the types alone.
    Entity::RasterizeLand(*map, points, {0, 1, 2}, {}, first, last);
    EXPECT_EQ(wet.PP(), Scene::PPSwamp);
    // An index past the positions skips its triangle.
    Entity::RasterizeLand(*map, {{0, 0, 5}}, {0, 0, 7}, {}, first, last);
    EXPECT_EQ(wet.height, -80);
}

} // namespace
