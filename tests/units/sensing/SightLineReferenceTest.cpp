// The sight grid against plain references: the integer line walk against the
// line through the cell nodes sampled at every step of its major axis, and
// patches placed and lifted in mixed orders against the grid rebuilt from
// the terrain with the placed patches written in placing order.
#include "tests/entity/TerrainFixture.h"

#include "TestSupport.h"
#include "entity/eGameEntityServices.h"
#include "entity/terrain/eTerritory.h"
#include "units/sensing/eSightField.h"
#include "units/sensing/eVisibilityHeightmap.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <random>
#include <vector>

namespace {

// The minor coordinate of the straight line at a major step: the nearest
// node; at an exact half either of the two is right.
bool NearLine(int32_t from, int32_t to, int32_t step, int32_t steps, int32_t got)
{
    const double exact = double(from) + double(to - from) * double(step) / double(steps);
    return std::fabs(double(got) - exact) <= 0.5 + 1e-9;
}

TEST(SightLine, EachStepTakesTheCellTheStraightLinePassesAndTheWalkEndsAtTheTarget)
{
    std::mt19937 rng(7);
    std::uniform_int_distribution<int32_t> coordinate(-40, 40);
    std::vector<std::array<int32_t, 4>> lines = {
        {0, 0, 1, 1},  {0, 0, 3, 3},   {0, 0, -3, 3}, {0, 0, 2, 1},  {0, 0, 1, 2},   {5, 5, 4, 4},
        {0, 0, 5, 1},  {0, 0, -5, -1}, {0, 0, 1, -5}, {0, 0, 10, 0}, {0, 0, 0, -10}, {0, 0, 7, 3},
        {3, 9, -6, 2}, {0, 0, 2, -1},  {0, 0, 64, 63},
    };
    for (int i = 0; i < 2000; ++i)
        lines.push_back({coordinate(rng), coordinate(rng), coordinate(rng), coordinate(rng)});
    for (const auto& [fx, fy, tx, ty] : lines) {
        Visibility::eSightLine line;
        line.Start(fx, fy, tx, ty, 0.0f);
        const int32_t steps = std::max(std::abs(tx - fx), std::abs(ty - fy));
        const bool alongX = std::abs(ty - fy) < std::abs(tx - fx);
        int32_t taken = 0;
        while (line.Step()) {
            ++taken;
            ASSERT_EQ(line.n, taken);
            const int32_t major = alongX ? line.x : line.y;
            const int32_t majorFrom = alongX ? fx : fy, majorTo = alongX ? tx : ty;
            ASSERT_EQ(major, majorFrom + (majorTo - majorFrom) / steps * taken);
            if (alongX)
                ASSERT_TRUE(NearLine(fy, ty, taken, steps, line.y))
                    << fx << "," << fy << " -> " << tx << "," << ty << " step " << taken << " y " << line.y;
            else
                ASSERT_TRUE(NearLine(fx, tx, taken, steps, line.x))
                    << fx << "," << fy << " -> " << tx << "," << ty << " step " << taken << " x " << line.x;
        }
        ASSERT_EQ(taken, steps);
        ASSERT_EQ(line.x, tx) << fx << "," << fy << " -> " << tx << "," << ty;
        ASSERT_EQ(line.y, ty) << fx << "," << fy << " -> " << tx << "," << ty;
    }
}

class SightGrid : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Rolling ground, 60 x 60 samples of 10 units: 85 cells a side.
        TerrainTest::GroundFrom(60, 60, 0.0f, 0.0f,
                                [](float x, float y) { return 30.0f * std::sin(x * 0.01f) * std::cos(y * 0.013f); });
        Map().Build();
        for (int32_t cy = 0; cy < Map().Height(); ++cy)
            for (int32_t cx = 0; cx < Map().Width(); ++cx)
                m_terrain.push_back(Map().Level(cx, cy));
    }
    void TearDown() override
    {
        Map().Clear();
        Terrain::ReleaseTerritory();
    }
    static eVisibilityHeightmap& Map() { return eVisibilityHeightmap::Instance(); }

    std::vector<uint8_t> m_terrain;
};

// A rectangle of cells raised by a level, of one kind (a cell of the patch
// may be listed twice, as a thin wall walked back over a cell can).
std::unique_ptr<Entity::eVisibilityPatch> Rectangle(const std::vector<uint8_t>& terrain, int32_t width, int32_t x0,
                                                    int32_t y0, int32_t w, int32_t h, int32_t raise, int32_t kind)
{
    auto patch = std::make_unique<Entity::eVisibilityPatch>();
    for (int32_t cy = y0; cy < y0 + h; ++cy)
        for (int32_t cx = x0; cx < x0 + w; ++cx) {
            Entity::eVisibilityPatch::eCell cell;
            cell.cx = cx, cell.cy = cy;
            cell.level = uint8_t(std::min(255, int32_t(terrain[size_t(cy * width + cx)]) + raise));
            cell.kind = kind;
            patch->cells.push_back(cell);
        }
    patch->cells.push_back(patch->cells.front());
    patch->x0 = x0, patch->y0 = y0, patch->x1 = x0 + w - 1, patch->y1 = y0 + h - 1;
    return patch;
}

TEST_F(SightGrid, PatchesPlacedAndLiftedInAnyOrderLeaveTheGridAsIfRebuilt)
{
    const int32_t width = Map().Width();
    std::mt19937 rng(3);
    std::uniform_int_distribution<int32_t> corner(0, 60), size(1, 24), raise(1, 90), kind(1, 2), coin(0, 2);
    std::vector<std::unique_ptr<Entity::eVisibilityPatch>> all;
    for (int i = 0; i < 24; ++i)
        all.push_back(Rectangle(m_terrain, width, corner(rng), corner(rng), size(rng), size(rng), raise(rng), kind(rng)));
    std::vector<Entity::eVisibilityPatch*> placed; // in placing order
    for (int round = 0; round < 600; ++round) {
        Entity::eVisibilityPatch* patch = all[size_t(rng() % all.size())].get();
        const auto at = std::find(placed.begin(), placed.end(), patch);
        if (at == placed.end()) {
            Map().AddPatch(*patch);
            placed.push_back(patch);
        } else if (coin(rng) != 0) {
            Map().RemovePatch(*patch);
            placed.erase(at);
        }
        // The reference: the terrain, kinds 0, the placed patches in order.
        std::vector<uint8_t> levels = m_terrain;
        std::vector<int32_t> kinds(levels.size(), 0);
        for (const Entity::eVisibilityPatch* p : placed)
            for (const Entity::eVisibilityPatch::eCell& cell : p->cells) {
                const size_t i = size_t(cell.cy * width + cell.cx);
                levels[i] = std::max(levels[i], cell.level);
                if (kinds[i] != 1)
                    kinds[i] = cell.kind;
            }
        for (int32_t cy = 0; cy < Map().Height(); ++cy)
            for (int32_t cx = 0; cx < width; ++cx) {
                const size_t i = size_t(cy * width + cx);
                ASSERT_EQ(Map().Level(cx, cy), levels[i]) << "round " << round << " cell " << cx << "," << cy;
                ASSERT_EQ(Map().Kind(cx, cy), kinds[i]) << "round " << round << " cell " << cx << "," << cy;
            }
    }
}

TEST_F(SightGrid, ASlantedLineIsBlockedByTheCellsOnItsWayAndNoOthers)
{
    // Eye over cell (20, 20), target over (24, 24) or (24, 22), both high
    // above the rolling ground; one cell raised to the top at a time.
    struct Case
    {
        eGridNode raised;
        Vector3 target;
        bool clear;
    };
    const Vector3 diagonal(168, 168, 40), slanted(168, 154, 40);
    const Case cases[] = {
        {{-1, -1}, diagonal, true},
        {{22, 22}, diagonal, false}, // on the diagonal
        {{21, 22}, diagonal, true},  // beside it
        {{24, 24}, diagonal, false}, // the target's own cell
        {{20, 20}, diagonal, true},  // the eye's own cell
        {{22, 21}, slanted, false},  // half way along 4 by 2
        {{23, 22}, slanted, false},
        {{22, 22}, slanted, true},   // a cell above the line there
        {{24, 22}, slanted, false},
    };
    const int32_t width = Map().Width();
    for (const Case& c : cases) {
        std::unique_ptr<Entity::eVisibilityPatch> patch;
        if (c.raised.cx >= 0) {
            patch = Rectangle(m_terrain, width, c.raised.cx, c.raised.cy, 1, 1, 255, 1);
            Map().AddPatch(*patch);
        }
        EXPECT_EQ(Visibility::LineClear(Vector3(140, 140, 40), c.target, 0.0f), c.clear)
            << c.raised.cx << "," << c.raised.cy << " to " << c.target.x << "," << c.target.y;
        if (patch)
            Map().RemovePatch(*patch);
    }
}

} // namespace
