// The heightmap: its block in versions 0, 1 and 2 and every malformed form
// the reader refuses, the height, normal and segment queries against a
// brute-force sampler of the stored grid, the level pyramid, slope classes.
#include "tests/entity/TerrainFixture.h"

#include <random>
#include "entity/terrain/eTerritoryTypes.h"
#include "scene/eSceneState.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

using TerrainTest::PieceBlock;
using TerrainTest::ReadPiece;
using Terrain::eHeightmap;

namespace {

// A rolling ground with a few sharp steps, integer at every grid point.
float Rolling(float x, float y)
{
    return std::floor(30.0f * std::sin(x * 0.013f) * std::cos(y * 0.017f) + 12.0f * std::sin((x - y) * 0.041f) +
                      ((int(x) / 70 + int(y) / 90) % 5 == 0 ? 25.0f : 0.0f));
}

// The stored grid as plain numbers, and the query's blend on it.
struct eSampler
{
    std::vector<float> heights;
    int width = 0, height = 0;
    float cell = 10.0f, offsetX = 0.0f, offsetY = 0.0f;

    explicit eSampler(const eHeightmap& map, int level = 0)
    {
        const eHeightmap::Level& l = map.GetLevel(level);
        width = l.width, height = l.height, cell = float(l.cellSize);
        offsetX = map.offsetX, offsetY = map.offsetY;
        for (const eHeightmap::Cell& c : l.cells)
            heights.push_back(c.height);
    }
    float At(int x, int y) const
    {
        x = std::clamp(x, 0, width - 1), y = std::clamp(y, 0, height - 1);
        return heights[size_t(y) * size_t(width) + size_t(x)];
    }
    double Height(double x, double y) const
    {
        const double gx = x + offsetX, gy = y + offsetY;
        const int cx = int(gx) / int(cell), cy = int(gy) / int(cell);
        const double fx = gx / cell - cx, fy = gy / cell - cy;
        const double a = At(cx, cy) + (At(cx, cy + 1) - At(cx, cy)) * fy;
        const double b = At(cx + 1, cy) + (At(cx + 1, cy + 1) - At(cx + 1, cy)) * fy;
        return a + (b - a) * fx;
    }
};

bool Near(const Vector3& a, const Vector3& b, float e)
{
    return std::fabs(a.x - b.x) <= e && std::fabs(a.y - b.y) <= e && std::fabs(a.z - b.z) <= e;
}

class Heightmaps : public ::testing::Test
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

TEST_F(Heightmaps, EachVersionReadsItsCellsAndTypes)
{
    // Version 2: names through the string maps.
    HeightmapFile::eWriter v2;
    v2.Header(10, 7, 3, 2, 15.0f, -5.0f); // any version above 1 reads as 2
    v2.Map("MAP0", {{2, "road"}, {63, "deep_water"}});
    v2.Map("MAP1", {{5, "bridge"}, {9, "water"}});
    v2.Grid();
    const int16_t h[6] = {3, -2, 40, -1000, 7, 0};
    const std::pair<uint8_t, uint8_t> codes[6] = {{2, 5}, {63, 9}, {0, 0}, {2, 9}, {1, 1}, {63, 5}};
    for (int i = 0; i < 6; ++i)
        v2.Cell(h[i], codes[i].first, codes[i].second);
    eRefPtr<eHeightmap> map = ReadPiece(v2.bytes);
    const eHeightmap::Level& l = map->GetLevel(0);
    ASSERT_EQ(l.width, 3);
    ASSERT_EQ(l.height, 2);
    EXPECT_EQ(map->offsetX, 15.0f);
    EXPECT_EQ(map->extentX, 30);
    EXPECT_EQ(map->minHeight, -2.0f);
    EXPECT_EQ(map->maxHeight, 40.0f);
    const int pp[6] = {Scene::PPRoad, Scene::PPDeepWater, 0, Scene::PPRoad, 0, Scene::PPDeepWater};
    const int fx[6] = {Scene::FxBridge, Scene::FxWater, 0, Scene::FxWater, 0, Scene::FxBridge};
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(l.cells[size_t(i)].PP(), pp[i]) << i;
        EXPECT_EQ(l.cells[size_t(i)].Fx(), fx[i]) << i;
    }
    // The cell without ground takes the lowest real height.
    EXPECT_EQ(l.cells[3].height, -2);

    // Version 1: the built-in code table, 1 where it has no entry.
    HeightmapFile::eWriter v1;
    v1.Header(10, 1, 2, 1, 0.0f, 0.0f);
    v1.Cell(5, 14, 22);
    v1.Cell(6, 9, 63);
    map = ReadPiece(v1.bytes);
    EXPECT_EQ(map->GetLevel(0).cells[0].PP(), Scene::PPWater);
    EXPECT_EQ(map->GetLevel(0).cells[0].Fx(), Scene::FxBridge);
    EXPECT_EQ(map->GetLevel(0).cells[1].PP(), 1);
    EXPECT_EQ(map->GetLevel(0).cells[1].Fx(), 1);

    // Version 0: one legacy code gives both, (0, 0) for an unknown one.
    HeightmapFile::eWriter v0;
    v0.Header(10, 0, 3, 1, 0.0f, 0.0f);
    v0.LegacyCell(1, 130);
    v0.LegacyCell(2, 200);
    v0.LegacyCell(3, 193);
    map = ReadPiece(v0.bytes);
    EXPECT_EQ(map->GetLevel(0).cells[0].PP(), Scene::PPDeepWater);
    EXPECT_EQ(map->GetLevel(0).cells[0].Fx(), Scene::FxDeepWater);
    EXPECT_EQ(map->GetLevel(0).cells[1].word & 0x7FF, 0);
    EXPECT_EQ(map->GetLevel(0).cells[2].PP(), 0);
    EXPECT_EQ(map->GetLevel(0).cells[2].Fx(), Scene::FxAir);
}

TEST_F(Heightmaps, AnUnknownNameInAStringMapWarnsAndGivesTypeZero)
{
    HeightmapFile::eWriter w;
    w.Header(10, 2, 1, 1, 0.0f, 0.0f);
    w.Map("MAP0", {{1, "lava"}});
    w.Map("MAP1", {{1, "ground"}});
    w.Grid();
    w.Cell(0, 1, 1);
    TestSupport::LogCapture log;
    eRefPtr<eHeightmap> map = ReadPiece(w.bytes);
    EXPECT_TRUE(log.Contains("unknown terrain_pp type - lava"));
    EXPECT_EQ(map->GetLevel(0).cells[0].PP(), 0);
    EXPECT_EQ(map->GetLevel(0).cells[0].Fx(), 1);
}

TEST_F(Heightmaps, AMalformedBlockIsAFatalErrorNamingTheFile)
{
    auto header = [](uint8_t cell, uint8_t version, int16_t w, int16_t h) {
        HeightmapFile::eWriter b;
        b.Header(cell, version, w, h, 0.0f, 0.0f);
        return b;
    };
    struct Case
    {
        const char* what;
        std::string bytes;
        const char* message;
    };
    std::vector<Case> cases;
    {
        HeightmapFile::eWriter b = header(0, 1, 1, 1);
        b.Cell(0, 1, 1);
        cases.push_back({"cell size 0", b.bytes, "cell size 0"});
    }
    cases.push_back({"negative size", header(10, 1, -3, 2).bytes, "negative grid size -3 x 2"});
    cases.push_back({"beyond the cap", header(10, 1, 9000, 1).bytes, "at most 8192 a side"});
    {
        HeightmapFile::eWriter b = header(10, 1, 100, 100);
        b.Cell(0, 1, 1);
        cases.push_back({"more cells than bytes", b.bytes, "the grid runs past the end of the file"});
    }
    {
        HeightmapFile::eWriter b = header(10, 1, 2, 1);
        b.Cell(0, 1, 1);
        b.Cell(0, 64, 1);
        cases.push_back({"cell code 64", b.bytes, "codes are 0 to 63"});
    }
    {
        HeightmapFile::eWriter b = header(10, 2, 1, 1);
        b.Map("MAP0", {{64, "ground"}});
        cases.push_back({"map code 64", b.bytes, "string map code 64"});
    }
    {
        HeightmapFile::eWriter b = header(10, 2, 1, 1);
        b.Map("MAP1", {{1, "ground"}});
        cases.push_back({"maps swapped", b.bytes, "string map not found"});
    }
    {
        HeightmapFile::eWriter b = header(10, 2, 1, 1);
        b.Map("MAP0", {});
        b.Map("MAP1", {});
        b.Tag("GRIT");
        b.Cell(0, 0, 0);
        cases.push_back({"no marker", b.bytes, "no GRID marker"});
    }
    {
        HeightmapFile::eWriter b = header(10, 2, 1, 1);
        b.Tag("MAP0");
        b.U8(1);
        b.U8(1);
        b.U8(200); // a name longer than the file
        cases.push_back({"name past the end", b.bytes, "runs past the end of the file"});
    }
    cases.push_back({"short header", std::string("\x0a\x01\x02", 3), "the header runs past the end"});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_FATAL(ReadPiece(c.bytes, "/map/bad.hmp"), c.message);
        EXPECT_FATAL(ReadPiece(c.bytes, "/map/bad.hmp"), "/map/bad.hmp");
    }
}

TEST_F(Heightmaps, EveryTruncatedBlockIsAFatalErrorNamingTheFile)
{
    for (int version = 0; version <= 2; ++version) {
        HeightmapFile::eWriter b;
        b.Header(10, uint8_t(version), 3, 2, 0.0f, 0.0f);
        if (version == 2) {
            b.Map("MAP0", {{1, "ground"}, {2, std::string(300, 'r')}});
            b.Map("MAP1", {{1, "ground"}});
            b.Tag("GRID");
        }
        for (int i = 0; i < 6; ++i) {
            if (version == 0) {
                b.U8(uint8_t(i));
                b.U8(0);
                b.U8(1);
            } else {
                b.Cell(int16_t(i), 1, 1);
            }
        }
        ReadPiece(b.bytes, "/map/whole.hmp");
        for (size_t n = 0; n < b.bytes.size(); ++n) {
            SCOPED_TRACE(testing::Message() << "version " << version << ", " << n << " bytes");
            EXPECT_FATAL(ReadPiece(b.bytes.substr(0, n), "/map/cut.hmp"), "Heightmap \"/map/cut.hmp\"");
        }
    }
}

TEST_F(Heightmaps, HeightsAndNormalsAreTheBilinearBlendOfTheStoredGrid)
{
    eRefPtr<eHeightmap> map = ReadPiece(PieceBlock(40, 30, -137.0f, 52.0f, &Rolling));
    const eSampler sampler(*map);
    std::mt19937 random(7);
    for (int k = 0; k < 3000; ++k) {
        // Inside, around and far beyond the grid.
        const float x = -700.0f + float(random() % 1600000) / 1000.0f;
        const float y = -400.0f + float(random() % 1100000) / 1000.0f;
        const float h = map->GetHeight(Vector3(x, y, 0.0f), 0);
        ASSERT_NEAR(h, sampler.Height(x, y), 1e-3) << x << " " << y;
        Vector3 n(float(sampler.Height(x - 5, y) - sampler.Height(x + 5, y)),
                  float(sampler.Height(x, y - 5) - sampler.Height(x, y + 5)), 10.0f);
        Vector3::Normalize(n);
        ASSERT_TRUE(Near(map->GetNormal(Vector3(x, y, 0.0f), 0), n, 1e-4f)) << x << " " << y;
    }
    // A corner answers its stored height; far off the grid the edge line continues.
    EXPECT_EQ(map->GetHeight(Vector3(-137.0f + 50.0f, 52.0f + 70.0f, 0.0f), 0), sampler.At(5, 7));
    EXPECT_EQ(map->GetHeight(Vector3(-5000.0f, 52.0f + 70.0f, 0.0f), 0), sampler.At(0, 7));
    // Half a cell before the first column the first cell's slope goes on.
    const float h0 = sampler.At(0, 7), h1 = sampler.At(1, 7);
    EXPECT_NEAR(map->GetHeight(Vector3(-137.0f - 5.0f, 122.0f, 0.0f), 0), h0 - (h1 - h0) * 0.5f, 1e-3f);
}

// Any point is a query: an infinite coordinate answers the nearest edge's
// height, as the largest finite one does, and a normal that is a number.
TEST_F(Heightmaps, AnInfiniteCoordinateAnswersTheNearestEdgesHeight)
{
    eRefPtr<eHeightmap> map = ReadPiece(PieceBlock(40, 30, -137.0f, 52.0f, &Rolling));
    const float inf = std::numeric_limits<float>::infinity();
    const float big = std::numeric_limits<float>::max();
    const struct
    {
        Vector3 point, edge;
    } cases[] = {
        {{inf, 100.0f, 0.0f}, {big, 100.0f, 0.0f}},   {{-inf, 100.0f, 0.0f}, {-big, 100.0f, 0.0f}},
        {{20.0f, inf, 0.0f}, {20.0f, big, 0.0f}},     {{20.0f, -inf, 0.0f}, {20.0f, -big, 0.0f}},
        {{inf, -inf, 0.0f}, {big, -big, 0.0f}},       {{-inf, inf, 0.0f}, {-big, big, 0.0f}},
    };
    for (const auto& c : cases) {
        const float h = map->GetHeight(c.point, 0);
        EXPECT_EQ(h, map->GetHeight(c.edge, 0)) << c.point.x << " " << c.point.y;
        EXPECT_TRUE(map->GetNormal(c.point, 0).IsFinite()) << c.point.x << " " << c.point.y;
    }
}

TEST_F(Heightmaps, SegmentsMeetTheGroundWhereASampledWalkDoes)
{
    Scene::SetStarted(true); // the coarse levels exist only in a started scene
    eRefPtr<eHeightmap> map = ReadPiece(PieceBlock(400, 300, 0.0f, 0.0f, &Rolling));
    ASSERT_GT(map->LevelCount(), 3);
    const eSampler sampler(*map);
    std::mt19937 random(11);
    int hits = 0;
    for (int k = 0; k < 600; ++k) {
        // From above the highest ground down into it, 100 to 4000 units long.
        const Vector3 from(float(random() % 4000), float(random() % 3000), 60.0f + float(random() % 50));
        const float length = 100.0f + float(random() % 3900);
        const float angle = float(random() % 6283) / 1000.0f;
        const float drop = k % 3 == 0 ? 0.0f : float(random() % 200);
        const Vector3 to = from + Vector3(std::cos(angle) * length, std::sin(angle) * length, -drop);
        // The walk in fine steps: where the segment first goes below the
        // ground, and the first stretch below it long enough that a walk of
        // 10-unit steps over level 0 cannot step over it. (The coarse levels
        // take longer steps over a surface that is mostly, not everywhere,
        // above the fine one: a grazing segment may pass over a narrow ridge.)
        const float along = (to - from).Length();
        const int steps = int(along / 0.25f);
        float firstBelow = -1.0f, deepStart = -1.0f, deepEnd = -1.0f, stretch = -1.0f;
        for (int s = 1; s <= steps && deepEnd < 0.0f; ++s) {
            const float t = float(s) / float(steps);
            const Vector3 p = from + (to - from) * t;
            const bool below = p.z < sampler.Height(p.x, p.y);
            if (below && firstBelow < 0.0f)
                firstBelow = t * along;
            if (below && stretch < 0.0f)
                stretch = t * along;
            if (!below || s == steps) {
                if (stretch >= 0.0f && t * along - stretch >= 10.5f) {
                    deepStart = stretch;
                    deepEnd = t * along;
                }
                stretch = -1.0f;
            }
        }
        Vector3 hit;
        const bool met = map->Intersect(from, to, &hit, map->LastLevel());
        if (met) {
            // On the ground.
            ASSERT_LE(hit.z, sampler.Height(hit.x, hit.y) + 0.5) << k;
            ASSERT_GE(hit.z, sampler.Height(hit.x, hit.y) - 0.5) << k;
            ASSERT_GE((hit - from).Length(), firstBelow - 10.0f) << k;
        }
        // A segment that ends deep in the ground meets it.
        if (to.z < sampler.Height(to.x, to.y) - 30.0) {
            ASSERT_TRUE(met) << k;
            ++hits;
        }
        if (deepStart < 0.0f)
            continue;
        // The walk from the coarse levels and one over level 0 alone both find
        // the first long stretch or an earlier one.
        ASSERT_TRUE(met) << k;
        ASSERT_LE((hit - from).Length(), deepEnd) << k;
        Vector3 flat;
        ASSERT_TRUE(map->Intersect(from, to, &flat, 0)) << k;
        ASSERT_LE((flat - from).Length(), deepEnd) << k;
        ASSERT_GE((flat - from).Length(), firstBelow - 10.0f) << k;
        ASSERT_NEAR(flat.z, sampler.Height(flat.x, flat.y), 0.5) << k;
    }
    EXPECT_GT(hits, 150);
}

// Narrow ridges, one to three cells wide, between low plains: grazing
// segments over them, from every side, start and end above the ground.
TEST_F(Heightmaps, GrazingSegmentsDoNotPassThroughNarrowRidges)
{
    Scene::SetStarted(true);
    auto ridges = [](float x, float y) {
        const int i = int(x) / 10, j = int(y) / 10;
        const bool wall = (i % 37) < 1 + (j / 40) % 3 || (j % 53) < 1 + (i / 60) % 3;
        return wall ? 120.0f + float((i * 7 + j * 3) % 40) : float((i + j) % 5);
    };
    eRefPtr<eHeightmap> map = ReadPiece(PieceBlock(300, 300, 0.0f, 0.0f, ridges));
    ASSERT_GT(map->LevelCount(), 3);
    const eSampler sampler(*map);
    std::mt19937 random(5);
    int crossings = 0;
    for (int k = 0; k < 3000; ++k) {
        const Vector3 from(float(random() % 2900) + 50.0f, float(random() % 2900) + 50.0f, 0.0f);
        const float length = 100.0f + float(random() % 2000);
        const float angle = float(random() % 6283) / 1000.0f;
        Vector3 to = from + Vector3(std::cos(angle) * length, std::sin(angle) * length, 0.0f);
        // Between the plains and the ridge tops, gently sloping.
        Vector3 a = from, b = to;
        a.z = 20.0f + float(random() % 100);
        b.z = 20.0f + float(random() % 100);
        // The first stretch below the ground at least 20 units long, in fine steps.
        const float along = (b - a).Length();
        const int steps = int(along / 0.25f);
        float stretch = -1.0f, deepEnd = -1.0f;
        bool startBelow = a.z < sampler.Height(a.x, a.y);
        for (int s = 1; s <= steps && deepEnd < 0.0f; ++s) {
            const Vector3 p = a + (b - a) * (float(s) / float(steps));
            const bool below = p.z < sampler.Height(p.x, p.y);
            if (below && stretch < 0.0f)
                stretch = float(s) * along / float(steps);
            if (!below && stretch >= 0.0f) {
                if (float(s) * along / float(steps) - stretch >= 20.0f)
                    deepEnd = float(s) * along / float(steps);
                stretch = -1.0f;
            }
        }
        if (startBelow || deepEnd < 0.0f)
            continue;
        ++crossings;
        Vector3 hit;
        ASSERT_TRUE(map->Intersect(a, b, &hit, map->LastLevel())) << k;
        ASSERT_LE((hit - a).Length(), deepEnd) << k;
        ASSERT_NEAR(hit.z, sampler.Height(hit.x, hit.y), 0.5) << k;
    }
    EXPECT_GT(crossings, 500);
}

TEST_F(Heightmaps, EdgeCasesOfTheSegmentWalk)
{
    eRefPtr<eHeightmap> map = ReadPiece(PieceBlock(20, 20, 0.0f, 0.0f, [](float, float) { return 10.0f; }));
    Vector3 hit;
    // A zero-length segment meets nothing, even below the ground.
    EXPECT_FALSE(map->Intersect(Vector3(50, 50, 0), Vector3(50, 50, 0), &hit, map->LastLevel()));
    // Entirely above, even with the last sample one step past the end.
    EXPECT_FALSE(map->Intersect(Vector3(10, 10, 10.5f), Vector3(105, 10, 10.5f), &hit, map->LastLevel()));
    // Start and first sample below: the start is the meeting point.
    ASSERT_TRUE(map->Intersect(Vector3(10, 10, 5), Vector3(100, 10, 5), &hit, 0));
    EXPECT_TRUE(Near(hit, Vector3(10, 10, 5), 1e-5f));

    // Without levels: height 0, the up normal, no hit, no types.
    eHeightmap empty;
    EXPECT_EQ(empty.GetHeight(Vector3(3, 4, 0), 0), 0.0f);
    EXPECT_TRUE(Vector3::Equals(empty.GetNormal(Vector3(3, 4, 0), 0), Vector3(0, 0, 1)));
    EXPECT_FALSE(empty.Intersect(Vector3(0, 0, 10), Vector3(0, 0, -10), &hit, 0));
    int pp = 9, fx = 9;
    empty.GetCellTypes({0, 0}, pp, fx);
    EXPECT_EQ(pp + fx, 0);
    empty.RebuildLevels({1, 1}, {3, 3});
    empty.UpdateAllSlopes();
}

TEST_F(Heightmaps, TheLevelsHoldTheHighestGroundBelowAndARectangleRefreshesThem)
{
    eRefPtr<eHeightmap> map = ReadPiece(PieceBlock(64, 48, 0.0f, 0.0f, &Rolling));
    // Outside a started scene only level 0 exists; a rectangle keeps to it.
    ASSERT_EQ(map->LevelCount(), 1);
    map->EditLevel(0).At(5, 5).height = 500;
    map->RebuildLevels({5, 5}, {5, 5});
    EXPECT_EQ(map->LevelCount(), 1);

    Scene::SetStarted(true);
    map->RebuildLevels({0, 0}, {0, 0});
    // 10, 20, 40, 80, 160: the top cell is the smaller of 160 and half the extents.
    ASSERT_EQ(map->LevelCount(), 5);
    auto check = [&map] {
        for (int k = 1; k < map->LevelCount(); ++k) {
            const eHeightmap::Level& fine = map->GetLevel(k - 1);
            const eHeightmap::Level& coarse = map->GetLevel(k);
            ASSERT_EQ(coarse.cellSize, fine.cellSize * 2);
            ASSERT_EQ(coarse.width, (fine.width + 1) / 2);
            for (int j = 0; j < coarse.height; ++j)
                for (int i = 0; i < coarse.width; ++i) {
                    int h = -1000;
                    for (int d = 0; d < 4; ++d)
                        h = std::max(h, int(fine.At(std::min(2 * i + d % 2, fine.width - 1),
                                                    std::min(2 * j + d / 2, fine.height - 1))
                                                .height));
                    ASSERT_EQ(coarse.At(i, j).height, h) << k << " " << i << " " << j;
                }
        }
    };
    check();
    map->EditLevel(0).At(33, 20).height = 900;
    map->EditLevel(0).At(5, 5).height = -3;
    map->RebuildLevels({33, 20}, {33, 20});
    map->RebuildLevels({5, 5}, {5, 5});
    check();
    EXPECT_EQ(map->GetLevel(4).At(2, 1).height, 900);
}

TEST_F(Heightmaps, SlopeClassesStepBySixDegrees)
{
    struct Case
    {
        const char* what;
        TerrainTest::eHeightFn ground;
        int slope;
    };
    const Case cases[] = {
        {"flat", [](float, float) { return 4.0f; }, 0},
        {"45 degrees", [](float x, float) { return x; }, 7},
        {"a cliff", [](float x, float) { return x > 100.0f ? 3000.0f : 0.0f; }, 14},
    };
    for (const Case& c : cases) {
        eRefPtr<eHeightmap> map = ReadPiece(PieceBlock(21, 21, 0.0f, 0.0f, c.ground));
        EXPECT_EQ(map->GetLevel(0).At(10, 10).Slope(), c.slope) << c.what;
    }
    // An excluded cell has class 0 and its neighbours fit without it.
    eRefPtr<eHeightmap> map = ReadPiece(PieceBlock(21, 21, 0.0f, 0.0f, [](float x, float) { return x; }));
    map->EditLevel(0).At(10, 10).word |= 0x8000;
    map->UpdateAllSlopes();
    EXPECT_EQ(map->GetLevel(0).At(10, 10).Slope(), 0);
    EXPECT_EQ(map->GetLevel(0).At(13, 10).Slope(), 7);
}
