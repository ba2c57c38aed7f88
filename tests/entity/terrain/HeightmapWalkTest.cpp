// The segment walk against a plain walk that blends the height at every step
// (the same steps, the same float operations, no skipping): both answer the
// same, bit for bit, over many random segments on rough grids, on the
// coarse levels, with other cell sizes, at the extreme heights where the
// blend rounds most, around and beyond the grid's edges, and after every
// way level 0 changes.
#include "tests/entity/TerrainFixture.h"

#include "core/eVector.h"
#include "entity/terrain/eTerritoryTypes.h"
#include "geometry/eMatrix.h"
#include "scene/eSceneState.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <random>
#include <string>

using TerrainTest::PieceBlock;
using TerrainTest::ReadPiece;
using Terrain::eHeightmap;

namespace {

// Every step blended: the walk as it reads before any skipping.
class ePlainWalk
{
public:
    explicit ePlainWalk(const eHeightmap& map) : m_map(map) {}

    bool Intersect(const Vector3& from, const Vector3& to, Vector3* out, int level) const
    {
        if (!m_map.HasLevels() || level < 0 || level >= m_map.LevelCount())
            return false;
        Vector3 d = to - from;
        const float length = Vector3::Normalize(d);
        if (!(length > 0.0f) || !std::isfinite(length))
            return false;
        const int last = m_map.LastLevel();
        if (level == last)
            level = eHeightmap::Clamp(eHeightmap::Truncate(std::log(length / float(m_map.GetLevel(0).cellSize))), 0,
                                      last);
        const eHeightmap::Level& l = m_map.GetLevel(level);
        const float c = float(l.cellSize);
        const float step = c < length ? c : length;
        const Vector3 s = d * step;
        Vector3 p = from + s;
        float previous = level == 0 ? m_map.GetHeight(from, 0) : 0.0f;
        const int n = eHeightmap::Truncate(length / step);
        for (int i = 0; i <= n; ++i) {
            const Vector3 q = p - s;
            if (level > 0) {
                if (std::min(q.z, p.z) < CoarseBound(l, q, p) && Intersect(q, p, out, level - 1))
                    return true;
            } else {
                const float h = m_map.GetHeight(p, 0);
                if (p.z < h) {
                    if (out)
                        *out = previous < q.z ? MeetingPoint(q, p, (q.z - previous) / ((q.z - previous) + (h - p.z)))
                                              : q;
                    return true;
                }
                previous = h;
            }
            p = p + s;
        }
        return false;
    }

private:
    float CoarseBound(const eHeightmap::Level& l, const Vector3& a, const Vector3& b) const
    {
        using H = eHeightmap;
        const float ax = a.x + m_map.offsetX, ay = a.y + m_map.offsetY;
        const float bx = b.x + m_map.offsetX, by = b.y + m_map.offsetY;
        const float strip = -float(m_map.GetLevel(0).cellSize);
        if ((std::min(ax, bx) < 0.0f && std::max(ax, bx) > strip) || (std::min(ay, by) < 0.0f && std::max(ay, by) > strip))
            return std::numeric_limits<float>::infinity();
        const int c = l.cellSize;
        const int x0 = H::Clamp(H::CellIndex(H::Truncate(std::min(ax, bx)), c), 0, l.width - 1);
        const int x1 = H::Clamp(H::CellIndex(H::Truncate(std::max(ax, bx)), c) + 1, 0, l.width - 1);
        const int y0 = H::Clamp(H::CellIndex(H::Truncate(std::min(ay, by)), c), 0, l.height - 1);
        const int y1 = H::Clamp(H::CellIndex(H::Truncate(std::max(ay, by)), c) + 1, 0, l.height - 1);
        int top = H::kNoGround;
        for (int y = y0; y <= y1; ++y)
            for (int x = x0; x <= x1; ++x)
                top = std::max(top, int(l.At(x, y).height));
        return float(top);
    }
    Vector3 MeetingPoint(const Vector3& q, const Vector3& p, float t) const
    {
        float above = 0.0f, below = 1.0f;
        Vector3 m = q + (p - q) * t;
        for (int i = 0; i < 24; ++i) {
            const float gap = m.z - m_map.GetHeight(m, 0);
            if (std::fabs(gap) <= 0.01f)
                break;
            (gap > 0.0f ? above : below) = t;
            t = 0.5f * (above + below);
            m = q + (p - q) * t;
        }
        return m;
    }

    const eHeightmap& m_map;
};

bool SameBits(const Vector3& a, const Vector3& b)
{
    return std::memcmp(&a.x, &b.x, sizeof(float)) == 0 && std::memcmp(&a.y, &b.y, sizeof(float)) == 0 &&
           std::memcmp(&a.z, &b.z, sizeof(float)) == 0;
}

// Random segments over the map's grid and a few cells beyond each edge
// (the strip before the first row and column extrapolates), at heights
// between below the lowest and above the highest ground; some vertical,
// some along a grid line, some shorter than a cell, some from far above.
// Returns how many met the ground, for the caller to check the mix.
int CompareWalks(const eHeightmap& map, uint32_t seed, int count, const std::string& what)
{
    const ePlainWalk plain(map);
    const eHeightmap::Level& l = map.GetLevel(0);
    const float c = float(l.cellSize);
    const float x0 = -map.offsetX - 4.0f * c, x1 = -map.offsetX + float(l.width + 4) * c;
    const float y0 = -map.offsetY - 4.0f * c, y1 = -map.offsetY + float(l.height + 4) * c;
    float low = std::numeric_limits<float>::max(), high = -low;
    for (const eHeightmap::Cell& cell : l.cells)
        low = std::min(low, float(cell.height)), high = std::max(high, float(cell.height));
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    auto along = [&](float a, float b) { return a + (b - a) * unit(random); };
    int met = 0;
    for (int k = 0; k < count; ++k) {
        Vector3 from(along(x0, x1), along(y0, y1), along(low - 20.0f, high + 20.0f));
        Vector3 to(along(x0, x1), along(y0, y1), along(low - 20.0f, high + 20.0f));
        switch (k % 8) {
        case 0: // vertical
            to.x = from.x, to.y = from.y;
            break;
        case 1: // along a grid line
            from.x = to.x = std::floor(from.x / c) * c - map.offsetX;
            break;
        case 2: // shorter than a cell
            to = from + Vector3(along(-c, c), along(-c, c), along(-c, c));
            break;
        case 3: // from far above, steeply down
            from.z = high + along(100.0f, 3000.0f);
            break;
        case 4: // grazing: nearly level, just over the ground
            from.z = map.GetHeight(from, 0) + along(0.0f, 3.0f);
            to.z = from.z + along(-2.0f, 2.0f);
            break;
        default:
            break;
        }
        Vector3 fast(7, 7, 7), slow(7, 7, 7);
        for (int level : {map.LastLevel(), 0}) {
            const bool a = map.Intersect(from, to, &fast, level);
            const bool b = plain.Intersect(from, to, &slow, level);
            EXPECT_EQ(a, b) << what << " segment " << k << " level " << level;
            if (a && b) {
                EXPECT_TRUE(SameBits(fast, slow))
                    << what << " segment " << k << " level " << level << ": " << fast.x << " " << fast.y << " "
                    << fast.z << " against " << slow.x << " " << slow.y << " " << slow.z;
            }
            EXPECT_EQ(map.Intersect(from, to, nullptr, level), b) << what << " segment " << k << " without a point";
            met += a;
            if (::testing::Test::HasFailure())
                return met;
        }
    }
    return met;
}

// Rough ground: hills, cliffs and one-cell spikes.
float Rough(float x, float y)
{
    const int i = int(std::floor(x / 10.0f)), j = int(std::floor(y / 10.0f));
    const float spike = (i * 31 + j * 17) % 23 == 0 ? 90.0f : 0.0f;
    const float cliff = ((i / 13 + j / 9) % 4 == 0) ? 60.0f : 0.0f;
    return std::floor(40.0f * std::sin(x * 0.011f) * std::cos(y * 0.007f) + spike + cliff);
}

class HeightmapWalk : public ::testing::Test
{
protected:
    void SetUp() override { Scene::LoadBuiltInTerrainTypes(); }
    void TearDown() override
    {
        Scene::SetStarted(false);
        Scene::ClearTerrainTypes();
    }
};

} // namespace

TEST_F(HeightmapWalk, EveryGridAnswersAsThePlainWalkBitForBit)
{
    struct eCase
    {
        const char* what;
        int width, height, cellSize;
        float x0, y0;
        std::function<float(float, float)> ground;
        bool started; // coarse levels
    };
    // Alternating extremes (below -1000 a cell has no ground and is raised):
    // the blend's largest differences, where it rounds most.
    auto extremes = [](float x, float y) {
        return ((int(std::floor(x / 10.0f)) + int(std::floor(y / 10.0f))) % 2) ? 32767.0f : -999.0f;
    };
    auto high = [](float x, float y) { return 32000.0f + std::floor(700.0f * std::sin(x * 0.02f + y * 0.013f)); };
    auto deep = [](float x, float y) { return -950.0f + std::floor(40.0f * std::cos(x * 0.017f - y * 0.01f)); };
    const eCase cases[] = {
        {"rough level 0", 150, 120, 10, -137.0f, 52.0f, &Rough, false},
        {"rough with levels", 150, 120, 10, -137.0f, 52.0f, &Rough, true},
        {"7-unit cells", 90, 110, 7, 20.0f, -300.0f, &Rough, false},
        {"16-unit cells with levels", 70, 64, 16, 0.0f, 0.0f, &Rough, true},
        {"not a whole block", 13, 21, 10, 5.0f, 5.0f, &Rough, false},
        {"one cell", 1, 1, 10, 0.0f, 0.0f, &Rough, false},
        {"extremes", 40, 40, 10, 0.0f, 0.0f, extremes, false},
        {"extremes with levels", 40, 40, 10, 0.0f, 0.0f, extremes, true},
        {"high", 50, 50, 10, 100.0f, 100.0f, high, false},
        {"deep", 50, 50, 10, -100.0f, -100.0f, deep, false},
    };
    uint32_t seed = 1;
    for (const eCase& c : cases) {
        Scene::SetStarted(c.started);
        eRefPtr<eHeightmap> map = ReadPiece(PieceBlock(c.width, c.height, c.x0, c.y0, c.ground, c.cellSize));
        if (c.started && c.width > 20) {
            ASSERT_GT(map->LevelCount(), 1) << c.what;
        }
        const int met = CompareWalks(*map, seed++, 6000, c.what);
        ASSERT_FALSE(HasFailure()) << c.what;
        // Both kinds of answer are well represented.
        EXPECT_GT(met, 1000) << c.what;
        EXPECT_LT(met, 11000) << c.what;
    }
}

// Each way level 0 changes is seen by the next walk: raised cells in the
// middle of otherwise low ground stop a segment that passed over them.
TEST_F(HeightmapWalk, TheWalkSeesEveryChangeOfLevelZero)
{
    const auto flat = [](float, float) { return 0.0f; };
    eRefPtr<eHeightmap> map = ReadPiece(PieceBlock(64, 64, 0.0f, 0.0f, flat));
    const Vector3 from(5.0f, 325.0f, 50.0f), to(635.0f, 325.0f, 50.0f);
    Vector3 hit;
    ASSERT_FALSE(map->Intersect(from, to, &hit, map->LastLevel()));

    auto raise = [&map](int16_t height) {
        eHeightmap::Level& l = map->EditLevel(0);
        for (int j = 31; j <= 33; ++j)
            for (int i = 31; i <= 33; ++i)
                l.At(i, j).height = height;
    };
    raise(200);
    ASSERT_TRUE(map->Intersect(from, to, &hit, map->LastLevel())) << "cells written through EditLevel";
    // On the rise from the cell before them.
    EXPECT_GT(hit.x, 300.0f);
    EXPECT_LT(hit.x, 310.0f);
    CompareWalks(*map, 21, 2000, "after EditLevel");

    raise(0);
    ASSERT_FALSE(map->Intersect(from, to, &hit, map->LastLevel())) << "and lowered again";

    eHeightmap::Cell tall;
    tall.height = 300;
    map->FillRect({400, 300, 420, 350}, tall);
    ASSERT_TRUE(map->Intersect(from, to, &hit, map->LastLevel())) << "a filled rectangle";
    CompareWalks(*map, 22, 2000, "after FillRect");

    // A piece merged on top.
    eRefPtr<eHeightmap> piece = ReadPiece(PieceBlock(4, 4, 0.0f, 0.0f, [](float, float) { return 120.0f; }));
    map->Merge(*piece, Vector3(100.0f, 310.0f, 0.0f), Matrix34::Identity, nullptr);
    ASSERT_TRUE(map->Intersect(from, to, &hit, map->LastLevel())) << "a merged piece";
    EXPECT_LT(hit.x, 140.0f);
    CompareWalks(*map, 23, 2000, "after Merge");

    // Grown by 10 cells to the left: the old ground moves right by the shift.
    map->Grow({10, 0}, {10, 0}, true);
    CompareWalks(*map, 24, 2000, "after Grow");

    // Read again over the same object: a new grid.
    std::string bytes = PieceBlock(30, 30, 0.0f, 0.0f, &Rough);
    IO::eBufferStream stream(bytes.data(), uint32_t(bytes.size()), -1);
    map->Read(stream);
    CompareWalks(*map, 25, 2000, "after Read");

    // The coarse levels built and dropped again.
    Scene::SetStarted(true);
    map->RebuildLevels({0, 0}, {0, 0});
    ASSERT_GT(map->LevelCount(), 1);
    CompareWalks(*map, 26, 2000, "with rebuilt levels");
    map->ClearLevels(false);
    CompareWalks(*map, 27, 2000, "after ClearLevels");
}

// Lone peaks on the cells that blocks share (a block's corner, its last row
// and column) beside blocks that are flat and low, which the walk skips: segments falling steeply
// past each peak from far above, and grazing ones just over the flat ground
// that run into it, answer as the plain walk, at 10-unit and 7-unit cells
// and far from the origin.
TEST_F(HeightmapWalk, PeaksWhereBlocksMeetStopTheSegmentsThePlainWalkStops)
{
    struct eCase
    {
        const char* what;
        int cellSize;
        float x0, y0;
    };
    const eCase cases[] = {
        {"10-unit cells", 10, 0.0f, 0.0f},
        {"7-unit cells, shifted", 7, -33.0f, 61.0f},
        {"far from the origin", 10, 120000.0f, -250000.0f},
    };
    constexpr int kSide = 49;
    // Peaks at cells (16a, 16b), (16a, 16b + 3), (16a + 5, 16b) and one just
    // inside a block's edge, (16a + 7, 16b + 7): the blocks between are flat,
    // and only the row or column they share with the next block is high.
    auto peak = [](int i, int j) {
        const int u = i % 16, v = j % 16;
        return (u == 0 && v == 0) || (u == 0 && v == 3) || (u == 5 && v == 0) || (u == 7 && v == 7);
    };
    std::mt19937 random(99);
    std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
    for (const eCase& c : cases) {
        const float cs = float(c.cellSize);
        auto ground = [&](float x, float y) {
            const int i = int(std::lround((x - c.x0) / cs)), j = int(std::lround((y - c.y0) / cs));
            return peak(i, j) ? 30000.0f : -20.0f;
        };
        eRefPtr<eHeightmap> map = ReadPiece(PieceBlock(kSide, kSide, c.x0, c.y0, ground, c.cellSize));
        const ePlainWalk plain(*map);
        int onPeaks = 0, count = 0;
        for (int j = 0; j < kSide; ++j)
            for (int i = 0; i < kSide; ++i) {
                if (!peak(i, j))
                    continue;
                const Vector3 top(c.x0 + float(i) * cs, c.y0 + float(j) * cs, 30000.0f);
                for (int k = 0; k < 12; ++k) {
                    Vector3 from, to;
                    if (k < 8) {
                        // Steeply down past the peak, within two cells of it.
                        from = top + Vector3(unit(random) * 2.0f * cs, unit(random) * 2.0f * cs, 5000.0f);
                        to = top + Vector3(unit(random) * 2.0f * cs, unit(random) * 2.0f * cs, -30100.0f);
                    } else {
                        // Over the flat ground towards the peak, from ten cells away.
                        const float a = 6.2831853f * float(k - 8) / 4.0f + unit(random) * 0.3f;
                        from = Vector3(top.x + std::cos(a) * 10.0f * cs, top.y + std::sin(a) * 10.0f * cs,
                                       -19.0f + unit(random));
                        to = Vector3(top.x, top.y, -19.0f + unit(random));
                    }
                    Vector3 fast(7, 7, 7), slow(7, 7, 7);
                    const bool a = map->Intersect(from, to, &fast, map->LastLevel());
                    const bool b = plain.Intersect(from, to, &slow, map->LastLevel());
                    ++count;
                    onPeaks += b && slow.z > 0.0f;
                    ASSERT_EQ(a, b) << c.what << " peak " << i << " " << j << " segment " << k;
                    if (b) {
                        ASSERT_TRUE(SameBits(fast, slow)) << c.what << " peak " << i << " " << j << " segment " << k;
                    }
                }
            }
        // Every segment ends under the flat ground; many meet a peak's flank first.
        EXPECT_GT(onPeaks, count / 4) << c.what;
        EXPECT_LT(onPeaks, count) << c.what;
    }
}

// Segments whose steps leave one or two coordinates fixed (exactly level,
// along a row, along a column, level along a row) and segments from far off
// the grid across it: the coordinates that do not move and the long runs of
// samples outside the grid are where working samples out instead of adding
// them up could go wrong.
TEST_F(HeightmapWalk, LevelAndAxisAlignedSegmentsAnswerAsThePlainWalkBitForBit)
{
    for (const bool started : {false, true}) {
        Scene::SetStarted(started);
        eRefPtr<eHeightmap> map = ReadPiece(PieceBlock(150, 120, -137.0f, 52.0f, &Rough, 10));
        const ePlainWalk plain(*map);
        const float x0 = -map->offsetX, y0 = -map->offsetY, x1 = x0 + 1500.0f, y1 = y0 + 1200.0f;
        std::mt19937 random(11);
        std::uniform_real_distribution<float> unit(0.0f, 1.0f);
        auto along = [&](float a, float b) { return a + (b - a) * unit(random); };
        int met = 0;
        for (int k = 0; k < 4000; ++k) {
            Vector3 from(along(x0 - 40.0f, x1 + 40.0f), along(y0 - 40.0f, y1 + 40.0f), along(-60.0f, 200.0f));
            Vector3 to(along(x0 - 40.0f, x1 + 40.0f), along(y0 - 40.0f, y1 + 40.0f), along(-60.0f, 200.0f));
            switch (k % 6) {
            case 0: // exactly level
                to.z = from.z;
                break;
            case 1: // along a row
                to.y = from.y;
                break;
            case 2: // along a column, level
                to.x = from.x, to.z = from.z;
                break;
            case 3: // level along a row on a grid line
                from.y = to.y = std::floor(from.y / 10.0f) * 10.0f - map->offsetY;
                to.z = from.z;
                break;
            case 4: // from far off the grid, down across it
                from = Vector3(x0 - along(2000.0f, 9000.0f), y0 - along(2000.0f, 9000.0f), along(200.0f, 4000.0f));
                break;
            default: // from far beyond its far corner, back across it
                from = Vector3(x1 + along(2000.0f, 9000.0f), y1 + along(2000.0f, 9000.0f), along(200.0f, 4000.0f));
                break;
            }
            for (int level : {map->LastLevel(), 0}) {
                Vector3 fast(7, 7, 7), slow(7, 7, 7);
                const bool a = map->Intersect(from, to, &fast, level);
                const bool b = plain.Intersect(from, to, &slow, level);
                ASSERT_EQ(a, b) << "segment " << k << " level " << level << " started " << started;
                if (b) {
                    ASSERT_TRUE(SameBits(fast, slow)) << "segment " << k << " level " << level << ": " << fast.x
                                                      << " " << fast.y << " " << fast.z << " against " << slow.x
                                                      << " " << slow.y << " " << slow.z;
                }
                met += b;
            }
        }
        // Both kinds of answer are well represented.
        EXPECT_GT(met, 800);
        EXPECT_LT(met, 7200);
    }
}
