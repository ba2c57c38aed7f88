// The visibility height grid: the territory's ground on 7-unit cells, one
// byte each. Checked against the territory's own heights by brute force:
// the cell never lies below the ground under any point of it (the weather's
// drops land on it, so a low cell buries them), and not higher than the
// ground's top in the cell plus one byte step.
#include "tests/entity/TerrainFixture.h"

#include "entity/terrain/eTerritory.h"
#include "units/sensing/eVisibilityHeightGrid.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

class HeightGrid : public ::testing::Test
{
protected:
    void TearDown() override { Terrain::ReleaseTerritory(); }
    // The highest ground in the grid cell, sampled every half unit.
    static float CellTop(const Visibility::eHeightGrid& grid, int cx, int cy)
    {
        float top = -1e30f;
        for (float y = 0.0f; y <= 7.0f; y += 0.5f)
            for (float x = 0.0f; x <= 7.0f; x += 0.5f)
                top = std::max(top, Terrain::GetTerritory()->GetHeight(grid.originX + float(cx) * 7.0f + x,
                                                                       grid.originY + float(cy) * 7.0f + y));
        return top;
    }
};

} // namespace

TEST_F(HeightGrid, NoPointOfACellStandsAboveItAndNoCellIsMoreThanOneStepAboveItsGround)
{
    struct Case
    {
        const char* name;
        TerrainTest::eHeightFn ground;
    };
    const Case cases[] = {
        {"flat", [](float, float) { return 40.0f; }},
        {"slope", [](float x, float y) { return x * 0.8f + y * 0.3f; }},
        // Single spikes on the heightmap's 10-unit vertices, which fall
        // inside the 7-unit cells, off their corners and centres.
        {"spikes", [](float x, float y) { return (int(x) % 30 == 10 && int(y) % 30 == 10) ? 300.0f : 0.0f; }},
        {"ridges", [](float x, float y) { return float((int(x) * 7 + int(y) * 13) % 97); }},
    };
    for (const Case& c : cases) {
        TerrainTest::GroundFrom(24, 20, 0.0f, 0.0f, c.ground);
        const Visibility::eHeightGrid* grid = Visibility::CurrentHeightGrid();
        ASSERT_NE(grid, nullptr);
        ASSERT_FALSE(grid->Empty());
        float low = 0.0f, high = 0.0f;
        ASSERT_TRUE(Terrain::GetTerritory()->GetHeightRange(low, high));
        const float step = std::max(high - low, 0.0f) / 255.0f + 1e-3f;
        int buried = 0;
        for (int cy = 0; cy < grid->height; ++cy)
            for (int cx = 0; cx < grid->width; ++cx) {
                const float top = CellTop(*grid, cx, cy);
                const float cell = grid->HeightAt(grid->originX + float(cx) * 7.0f + 3.5f,
                                                  grid->originY + float(cy) * 7.0f + 3.5f);
                buried += cell < top - 1e-3f ? 1 : 0;
                EXPECT_LE(cell, top + step) << c.name << " cell " << cx << "," << cy;
            }
        EXPECT_EQ(buried, 0) << c.name << ": cells below their own ground";
        Terrain::ReleaseTerritory();
    }
}

TEST_F(HeightGrid, PointsOutsideTheGridTakeTheNearestEdgeCellAndTheGridFollowsTheLand)
{
    TerrainTest::GroundFrom(16, 16, 0.0f, 0.0f, [](float x, float y) { return x + 2.0f * y; });
    const Visibility::eHeightGrid* grid = Visibility::CurrentHeightGrid();
    ASSERT_NE(grid, nullptr);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const float x1 = grid->originX + float(grid->width) * 7.0f - 1.0f;
    const float y1 = grid->originY + float(grid->height) * 7.0f - 1.0f;
    struct Case
    {
        float x, y;
        float sameAsX, sameAsY;
    };
    const Case cases[] = {
        {-500.0f, -500.0f, grid->originX + 1.0f, grid->originY + 1.0f},
        {1e9f, 1e9f, x1, y1},
        {nan, nan, grid->originX + 1.0f, grid->originY + 1.0f},
        {-inf, inf, grid->originX + 1.0f, y1},
        {x1 + 3000.0f, grid->originY + 20.0f, x1, grid->originY + 20.0f},
    };
    for (const Case& c : cases)
        EXPECT_EQ(grid->HeightAt(c.x, c.y), grid->HeightAt(c.sameAsX, c.sameAsY)) << c.x << " " << c.y;

    // Another territory (a new scene) is sampled afresh.
    const float before = grid->HeightAt(50.0f, 50.0f);
    TerrainTest::GroundFrom(16, 16, 0.0f, 0.0f, [](float, float) { return 500.0f; });
    grid = Visibility::CurrentHeightGrid();
    ASSERT_NE(grid, nullptr);
    EXPECT_NE(grid->HeightAt(50.0f, 50.0f), before);
    EXPECT_NEAR(grid->HeightAt(50.0f, 50.0f), 500.0f, 1e-3f);
    Terrain::ReleaseTerritory();
    EXPECT_EQ(Visibility::CurrentHeightGrid(), nullptr);
}
