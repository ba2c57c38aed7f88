// The cover search over hand-made obstacles: the probe answers from a list
// of boxes of given heights, so every height and run the walker measures is
// known; the pather types come from text.
#include "tests/ai/paths/PatherFixture.h"
#include "tests/entity/TerrainFixture.h"

#include "ai/paths/eCoverBase.h"
#include "ai/paths/eCoverCache.h"
#include "ai/paths/eCoverModule.h"
#include "ai/paths/eCoverRequest.h"
#include "core/eCRC32.h"
#include "core/eConsoleVar.h"
#include "core/eQuantControl.h"
#include "data/eSDLReader.h"
#include "data/eSDLWriter.h"
#include "entity/eGameEntity.h"
#include "io/eIOStreamMemory.h"
#include "scene/eCoverProbe.h"
#include "scene/eSceneIds.h"
#include "units/sensing/eActorVision.h"
#include "units/sensing/eVisibilityHeightmap.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <utility>
#include <vector>

namespace Cover {
Core::eConsoleVarInt& ScoresView();
} // namespace Cover

namespace {

constexpr float kU = Cover::LengthUnit;

const char kHumanPathers[] = R"({pathers
  {Profile "human" {Human} {Radius 0.5}
    {Height 0 0 0 1 0 0 0 0 0 -1 0 0 0 0 0}
    {Terrain "ground" 1 "road" 0.5 "swamp" 1 0}}
})";

// A box of the given height standing on flat ground.
struct eBlock
{
    Vector2 lo, hi;
    float height;
};
std::vector<eBlock> g_blocks;
// When set, the probe answers by height alone: blocked at these heights (in U).
std::vector<float> g_blockedHeights;

bool SegmentMeetsBox(const Vector2& a, const Vector2& b, const eBlock& box)
{
    // Slab test of the 2D segment against the box.
    float t0 = 0.0f, t1 = 1.0f;
    const float d[2] = {b.x - a.x, b.y - a.y}, p[2] = {a.x, a.y}, lo[2] = {box.lo.x, box.lo.y}, hi[2] = {box.hi.x, box.hi.y};
    for (int i = 0; i < 2; ++i) {
        if (std::fabs(d[i]) < 1e-9f) {
            if (p[i] < lo[i] || p[i] > hi[i])
                return false;
            continue;
        }
        float u0 = (lo[i] - p[i]) / d[i], u1 = (hi[i] - p[i]) / d[i];
        if (u0 > u1)
            std::swap(u0, u1);
        t0 = std::max(t0, u0);
        t1 = std::min(t1, u1);
        if (t0 > t1)
            return false;
    }
    return true;
}

void* MakeProbe(uint32_t, const eBoundingObject&, eGameEntity*)
{
    return &g_blocks;
}

bool ProbeHits(void*, const Vector3& from, const Vector3& to)
{
    if (!g_blockedHeights.empty()) {
        for (float h : g_blockedHeights)
            if (std::fabs(from.z - h * kU) < 0.01f)
                return true;
        return false;
    }
    for (const eBlock& block : g_blocks)
        if (from.z < block.height && SegmentMeetsBox(Vector2(from.x, from.y), Vector2(to.x, to.y), block))
            return true;
    return false;
}

class CoverSearch : public PatherTest::ePatherFixture
{
protected:
    void SetUp() override
    {
        ePatherFixture::SetUp();
        LoadTypes(kHumanPathers);
        Cover::RegisterCoverModule();
        g_blocks.clear();
        g_blockedHeights.clear();
        Cover::ProbeServices().make = &MakeProbe;
        Cover::ProbeServices().hits = &ProbeHits;
        Cover::ProbeServices().destroy = [](void*) {};
        Cover::ProbeServices().groundHeight = [](const Vector2&) { return 0.0f; };
    }
    void TearDown() override
    {
        Cover::ProbeServices() = Cover::eProbeServices();
        Cover::ReleaseCoverModule();
        ePatherFixture::TearDown();
    }

    // A request that takes every position (no pather or reservation test).
    static Cover::eRequest Loose()
    {
        Cover::eRequest request(nullptr, Vector2(0.0f, 0.0f), 10.0f * kU);
        request.check_places = false;
        return request;
    }
    static std::vector<int> Rows(const Cover::eRequest& request)
    {
        std::vector<int> rows;
        for (const Cover::ePlace& place : request.results)
            rows.push_back(place.row);
        return rows;
    }
};

TEST_F(CoverSearch, ProbedHeightsGiveTheHeightAndItsType)
{
    struct Row
    {
        std::vector<float> blocked;
        float height;
        int32_t type;
    };
    const Row rows[] = {
        {{}, 0.0f, Cover::TypeOpenLie},
        {{0.3f}, 0.3f, Cover::TypeOpenLie},
        {{0.3f, 0.4f}, 0.7f, Cover::TypeSquatLie},
        {{0.7f, 0.85f}, 0.85f, Cover::TypeSnipeCover},
        {{0.3f, 0.4f, 0.7f, 0.85f}, 0.85f, Cover::TypeSnipeCover},
        {{0.3f, 0.4f, 0.7f, 0.85f, 1.26f}, 1.26f, Cover::TypeSnipeCover},
        {{0.3f, 0.4f, 0.7f, 0.85f, 1.26f, 1.35f}, 1.35f, Cover::TypeHideSquat},
        {{0.3f, 0.4f, 0.7f, 0.85f, 1.26f, 1.35f, 1.64f}, 1.64f, Cover::TypeHideStand},
    };
    const eBoundingBox2 box(Vector2(0, 0), Vector2(1, 1));
    const Cover::eProbe probe(Cover::eProbe::kFlags, box, nullptr);
    for (const Row& row : rows) {
        g_blockedHeights = row.blocked;
        if (g_blockedHeights.empty())
            g_blockedHeights = {99.0f};
        const float h = Cover::MeasureCoverHeight(probe, Vector2(0, 0), Vector2(30, 0));
        EXPECT_NEAR(h, row.height * kU, 1e-3f) << row.height;
        EXPECT_EQ(Cover::HeightToType(h), row.type) << row.height;
    }
}

TEST_F(CoverSearch, AnEdgeSplitsIntoRunsAndRunsIntoStaggeredPlaces)
{
    // A low wall (1.0 m: blocked up to 0.85 m) along +x, its inside at y > 0:
    // on the left of the edge from (0, 0) to (3 m, 0), the walker on its right.
    g_blocks = {{Vector2(0, 0), Vector2(3 * kU, 1 * kU), 1.0f * kU}};
    Cover::eRequest request = Loose();
    const eBoundingBox2 box(Vector2(-50, -50), Vector2(100, 100));
    const Cover::eProbe probe(Cover::eProbe::kFlags, box, nullptr);
    Cover::eOutlineWalker walker(request, probe, nullptr);
    walker.WalkEdge(Vector2(0, 0), Vector2(3 * kU, 0));
    // One run of about 2.8 m: seven places in alternate rows.
    ASSERT_EQ(request.results.size(), 7u);
    EXPECT_EQ(Rows(request), (std::vector<int>{0, 1, 0, 1, 0, 1, 0}));
    for (const Cover::ePlace& place : request.results) {
        EXPECT_EQ(place.type, Cover::TypeSnipeCover);
        EXPECT_TRUE(place.has_wall);
        EXPECT_FLOAT_EQ(place.wall_end.x, 3 * kU) << "the whole edge is the wall";
        EXPECT_FLOAT_EQ(place.density, 0.5f);
        EXPECT_NEAR(place.position.y, place.row ? -0.35f * kU - 0.7f * kU * 0.8660254f : -0.35f * kU, 1e-3f);
    }
    for (size_t i = 1; i < request.results.size(); ++i)
        EXPECT_GE(Vector2::Distance(request.results[i - 1].position, request.results[i].position), 0.69f * kU);

    request.results.clear();
    g_blocks = {{Vector2(0, 0), Vector2(0.39f * kU, 1 * kU), 1.0f * kU}};
    walker.WalkEdge(Vector2(0, 0), Vector2(0.39f * kU, 0));
    EXPECT_TRUE(request.results.empty()) << "0.39 m is too short";
    g_blocks = {{Vector2(0, 0), Vector2(0.5f * kU, 1 * kU), 1.0f * kU}};
    walker.WalkEdge(Vector2(0, 0), Vector2(0.5f * kU, 0));
    EXPECT_TRUE(request.results.empty()) << "one window, a run of 0.3 m: no place";
    g_blocks = {{Vector2(0, 0), Vector2(0.8f * kU, 1 * kU), 1.0f * kU}};
    walker.WalkEdge(Vector2(0, 0), Vector2(0.8f * kU, 0));
    EXPECT_EQ(request.results.size(), 1u) << "a run of 0.6 m: one place at its middle";
}

TEST_F(CoverSearch, AFullHeightWallLooksOutAtItsOpenEnds)
{
    Ground();
    Cover::eRequest request = Loose();
    const eBoundingBox2 box(Vector2(-50, -50), Vector2(200, 200));
    const Cover::eProbe probe(Cover::eProbe::kFlags, box, nullptr);
    Cover::eOutlineWalker walker(request, probe, nullptr);
    struct Row
    {
        float wallFrom, wallTo; // along x, in metres
        float at;               // the place's distance from begin (begin is the wall's far x end)
        int32_t type;
    };
    // The edge runs from x = 4 m back to 0; the place is at t from begin.
    const Row rows[] = {
        {0.0f, 4.0f, 2.0f, Cover::TypeHideStand},
        {0.0f, 4.0f, 0.5f, Cover::TypeLookLeft},
        {0.0f, 4.0f, 3.5f, Cover::TypeLookRight},
        {1.5f, 2.5f, 2.0f, Cover::TypeLook2Way},
    };
    for (const Row& row : rows) {
        g_blocks = {{Vector2(row.wallFrom * kU, -1 * kU), Vector2(row.wallTo * kU, 0), 2.0f * kU}};
        request.results.clear();
        walker.begin = Vector2(4 * kU, 0);
        walker.dir = Vector2(-1, 0);
        ASSERT_TRUE(walker.TryPlace(walker.PointAt(row.at * kU), 0)) << row.at;
        EXPECT_EQ(request.results.back().type, row.type) << row.at;
    }
    g_blocks.clear();
    EXPECT_FALSE(walker.TryPlace(walker.PointAt(1 * kU), 0)) << "nothing below 0.3 m";
}

// A soldier's pather radius (0.5 m) is wider than the 0.35 m a place stands
// off its wall; the place test must still let him stand there, and only
// there: a spot nearer the wall than the place radius stays blocked.
TEST_F(CoverSearch, ASoldierGetsPlacesAlongAWallThatBlocksHisPath)
{
    Ground();
    Obstacles("{obstacles {wall}}");
    // A 4 m wall, 2 m high, face at y = 0; the pather sees it as impassable.
    AddBox(Vector2(0, -1 * kU), Vector2(4 * kU, 0), 0);
    g_blocks = {{Vector2(0, -1 * kU), Vector2(4 * kU, 0), 2.0f * kU}};
    Cover::eRequest request(nullptr, Vector2(2 * kU, 0), 5 * kU);
    ASSERT_GT(request.agent.profile->radius, 0.35f * kU) << "the fixture's soldier is wider than a place's offset";

    struct Row
    {
        float off; // metres from the wall face
        bool free;
    };
    for (const Row& row : {Row{0.35f, true}, Row{0.956f, true}, Row{0.25f, false}, Row{0.1f, false}, Row{3.0f, true}})
        EXPECT_EQ(request.IsPlaceFree(Vector2(2 * kU, row.off * kU), Cover::PoseStanding), row.free) << row.off;

    // The walker along the face, the wall's area left on (as a neighbour's or
    // the cache's places see it): places all along, the ends looking out.
    const Cover::eProbe probe(Cover::eProbe::kFlags, eBoundingBox2(Vector2(-50, -50), Vector2(200, 200)), nullptr);
    Cover::eOutlineWalker walker(request, probe, nullptr);
    walker.WalkEdge(Vector2(4 * kU, 0), Vector2(0, 0));
    ASSERT_GE(request.results.size(), 5u);
    EXPECT_EQ(request.results.front().type, Cover::TypeLookLeft);
    EXPECT_EQ(request.results.back().type, Cover::TypeLookRight);
    // Within 1.05 m of an end a place looks past it; between, it hides.
    for (const Cover::ePlace& place : request.results) {
        const float t = 4 * kU - place.position.x;
        const int32_t want = t < 1.0f * kU ? Cover::TypeLookLeft : t > 3.0f * kU ? Cover::TypeLookRight
                           : t > 1.1f * kU && t < 2.9f * kU ? Cover::TypeHideStand : place.type;
        EXPECT_EQ(place.type, want) << t / kU;
        EXPECT_TRUE(place.has_wall);
    }
}

// A ridge 1 m high along y at x = 80 (cells of 10 units): the cells on
// either foot of it are hidden from the far side, every other row being too
// near the last place taken.
TEST_F(CoverSearch, TheTerrainPassLiesDownBehindACrestOnly)
{
    struct Row
    {
        bool ridge;
        int uplift, enemy;
        size_t places;
    };
    const Row rows[] = {
        {true, 10, 0, 14},  // x = 70 and x = 90, y = 10, 30, .. 130
        {true, 10, 40, 0},  // the crest must clear the far terrain by 2 m
        {false, 10, 0, 0},  // flat ground never shields
        {false, 60, 0, 0},
    };
    int& uplift = *Core::eConsoleVar::Find<int>("g_coverTerrainUplift");
    int& enemy = *Core::eConsoleVar::Find<int>("g_coverTerrainEnemy");
    for (const Row& row : rows) {
        const bool ridge = row.ridge;
        GroundGrid(16, [ridge](float x, float) { return ridge && x == 80.0f ? 20.0f : 0.0f; });
        uplift = row.uplift;
        enemy = row.enemy;
        Cover::eRequest request(nullptr, Vector2(80, 80), 200);
        request.results.clear();
        request.AddTerrainCover();
        EXPECT_EQ(request.results.size(), row.places) << row.ridge << " " << row.uplift << " " << row.enemy;
        for (const Cover::ePlace& place : request.results) {
            EXPECT_EQ(place.type, Cover::TypeTerrainLie);
            EXPECT_TRUE(place.position.x == 70.0f || place.position.x == 90.0f) << place.position.x;
        }
        // Seen from 1.35 m over the far side, the ridge hides the foot.
        const Vector3 viewer(20, 50, 1.35f * kU);
        EXPECT_FLOAT_EQ(Cover::TerrainLineTest(viewer, Vector2(90, 50), 0.45f * kU), ridge ? 1.0f : 0.0f);
        Terrain::ReleaseTerritory();
    }
    uplift = 10;
    enemy = 0;
}

TEST_F(CoverSearch, CirclesGetPlacesAllRound)
{
    struct Row
    {
        float radius;
        size_t places;
    };
    for (const Row& row : {Row{0.2f, 0}, Row{0.4f, 4}, Row{1.0f, 8}}) {
        g_blocks = {{Vector2(-row.radius * kU, -row.radius * kU), Vector2(row.radius * kU, row.radius * kU), 1.0f * kU}};
        Cover::eRequest request = Loose();
        const eBoundingBox2 box(Vector2(-100, -100), Vector2(100, 100));
        const Cover::eProbe probe(Cover::eProbe::kFlags, box, nullptr);
        Cover::eOutlineWalker walker(request, probe, nullptr);
        walker.WalkCircle(Vector2(0, 0), row.radius * kU);
        EXPECT_EQ(request.results.size(), row.places) << row.radius;
        for (const Cover::ePlace& place : request.results) {
            EXPECT_NEAR(Vector2::Distance(place.wall_begin, place.wall_end), 0.6f * kU, 1e-3f);
            EXPECT_NEAR(place.position.Length(), (row.radius + 0.35f) * kU, 1e-3f);
        }
    }
}

TEST_F(CoverSearch, ScoresSortBestFirstAndZeroWeightsKeepTheGatheringOrder)
{
    Cover::eRequest request(nullptr, Vector2(100, 100), 5 * kU);
    request.clear_results = false;
    request.obstacle_pass = request.terrain_pass = request.bush_pass = false;
    std::fill(request.weights, request.weights + 8, 0.0f);
    const int32_t types[] = {Cover::TypeBushLie, Cover::TypeSnipeCover, Cover::TypeTerrainLie, Cover::TypeBushStand};
    for (int i = 0; i < 4; ++i) {
        Cover::ePlace place;
        place.MakeAt(Vector2(100.0f + float(i) * 20.0f, 100.0f), types[i]);
        place.row = i;
        request.results.push_back(place);
    }
    ASSERT_TRUE(request.Search());
    EXPECT_EQ(Rows(request), (std::vector<int>{0, 1, 2, 3}));
    for (const Cover::ePlace& place : request.results)
        EXPECT_EQ(place.score, 0.0f);

    // The front row and concealment weights: the second-row wall and the thin bush fall behind.
    request.weights[Cover::WeightFrontRow] = 1.0f;
    request.weights[Cover::WeightConcealment] = 1.0f;
    request.results[0].density = 0.99f;
    request.results[1].has_wall = true;
    request.results[1].wall_begin = Vector2(0, 0);
    request.results[1].wall_end = Vector2(1, 0);
    ASSERT_TRUE(request.Search());
    // Scores: bush 0.99: 1 + 1; wall row 1: 0 + 1; terrain: 1 + 1; bush: 1 + 0.5.
    EXPECT_EQ(Rows(request), (std::vector<int>{0, 2, 3, 1}));
    EXPECT_FLOAT_EQ(request.results[0].factors[Cover::WeightThreatCover], 0.0f) << "bushes keep their threat factor";
    EXPECT_FLOAT_EQ(request.results[1].factors[Cover::WeightThreatCover], 1.0f) << "no threats: covered";
}

// A ridge 2 m high along y at x = 80 with lying places half a metre off
// either foot: a threat point 3 m out on one side sees the near places whole
// and the far ones not at all, and the ridge covers only the far ones from
// it, so the far side scores best. The eye looks along +x, so from the east
// the place at (100, 80) lies straight behind it.
// A pit in the far corner sets the heightmap's base 10 m below the ground,
// so heights the field gives as levels are not heights over the ground.
TEST_F(CoverSearch, TheThreatPointsEyeDecidesWhichSideOfARidgeScoresBest)
{
    TerrainTest::GroundFrom(16, 16, 0.0f, 0.0f, [](float x, float y) {
        return x == 80.0f ? 40.0f : (x == 0.0f && y == 0.0f ? -200.0f : 0.0f);
    });
    Visibility::InstallHeightmap();
    eVisibilityHeightmap::Instance().Build();
    struct Cleanup
    {
        ~Cleanup()
        {
            Actor::Vision::Release();
            Visibility::RemoveHeightmap();
            Terrain::ReleaseTerritory();
        }
    } cleanup;

    // Gathered west, east, west, east (rows 0 to 3).
    const auto gather = [](Cover::eRequest& request) {
        request.results.clear();
        for (int i = 0; i < 4; ++i) {
            Cover::ePlace place;
            place.MakeAt(Vector2(i % 2 ? 100.0f : 60.0f, 50.0f + float(i / 2) * 30.0f), Cover::TypeTerrainLie);
            place.row = i;
            request.results.push_back(place);
        }
    };
    struct Case
    {
        const char* what;
        bool usePoint;
        float threatX;
        bool profile;  // "cover-detector" registered
        bool allZero;  // every weight 0
        std::vector<int> rows;
    };
    const Case cases[] = {
        {"threat west", true, 20.0f, true, false, {1, 3, 0, 2}},
        {"threat east", true, 140.0f, true, false, {0, 2, 1, 3}},
        {"point not used", false, 20.0f, true, false, {0, 1, 2, 3}},
        {"no detector profile", true, 20.0f, false, false, {1, 3, 0, 2}}, // the ridge still covers
        {"weights 0", true, 20.0f, true, true, {0, 1, 2, 3}},
    };
    for (const Case& c : cases) {
        Actor::Vision::Release();
        if (c.profile) {
            Put("/set/vision/settings.set", "");
            Put("/set/vision/vision.set", R"({visions {"cover-detector" {h_fov 360} {v_fov 120} {radius 60}}})");
            Actor::Vision::Load();
        }
        Cover::eRequest request(nullptr, Vector2(80, 80), 200);
        request.clear_results = false;
        request.check_places = false;
        request.obstacle_pass = request.terrain_pass = request.bush_pass = false;
        request.weights[Cover::WeightNearness] = 0.0f; // no network here
        if (c.allZero)
            std::fill(request.weights, request.weights + 8, 0.0f);
        request.use_threat_point = c.usePoint;
        request.threat_point = Vector3(c.threatX, 80.0f, 0.0f);
        gather(request);
        ASSERT_TRUE(request.Search()) << c.what;
        EXPECT_EQ(Rows(request), c.rows) << c.what;
        for (const Cover::ePlace& place : request.results) {
            // The side facing the point: seen by its eye, and not behind the ridge from it.
            const bool facing = c.usePoint && (place.position.x < 80.0f) == (c.threatX < 80.0f);
            EXPECT_EQ(place.exposure & 0xFu, facing && c.profile ? 3u : 0u) << c.what << " row " << place.row;
            if (c.allZero) {
                EXPECT_EQ(place.score, 0.0f) << c.what;
                continue;
            }
            EXPECT_FLOAT_EQ(place.factors[Cover::WeightConcealment], facing && c.profile ? 0.0f : 1.0f) << c.what;
            EXPECT_FLOAT_EQ(place.factors[Cover::WeightThreatCover], facing ? 0.0f : 1.0f) << c.what << " row " << place.row;
            EXPECT_FLOAT_EQ(place.factors[Cover::WeightOutsideThreatRadii], c.usePoint ? 0.0f : 1.0f)
                << c.what << ": the point's radius reaches over the circle";
        }
    }
}

TEST_F(CoverSearch, TheDirectionValidatorKeepsWallsWithinSixtyDegrees)
{
    Cover::Validator::eDirection validator;
    validator.direction = Vector2(1, 0);
    struct Row
    {
        float degrees;
        bool rejected;
    };
    for (const Row& row : {Row{0, false}, Row{59.9f, false}, Row{60.0f, false}, Row{61, true}, Row{180, true}}) {
        const float a = row.degrees * 3.14159265f / 180.0f;
        Cover::ePlace place;
        place.MakeAt(Vector2(0, 0), Cover::TypeHideStand);
        place.has_wall = true;
        // The exact 0.5 of cos 60.
        place.wall_end = row.degrees == 60.0f ? Vector2(0.5f, 0.8660254f) : Vector2(std::cos(a), std::sin(a));
        EXPECT_EQ(validator.Reject(place), row.rejected) << row.degrees;
    }
    Cover::ePlace bush;
    bush.MakeAt(Vector2(0, 0), Cover::TypeBushLie);
    EXPECT_FALSE(validator.Reject(bush));
}

// The same rule as the direction validator, not saying that it reads the
// wall alone: every gathered place is tested and turned down only in the
// evaluation.
class eDirectionTurnedDownLate : public Cover::Validator::eBase
{
public:
    bool Reject(const Cover::ePlace& place) override { return rule.Reject(place); }
    Cover::Validator::eDirection rule;
};

// A search whose validator judges walls alone turns their places down
// before the free-place test; it must find what the same rule finds when it
// is applied last, over random cached sectors with walls in every
// direction, obstacles over some of them, stored covers beside some and
// each option that reads the whole list.
TEST_F(CoverSearch, PlacesTurnedDownByTheirWallFirstLeaveTheSameResults)
{
    // A ridge at x = 80 for the terrain pass: lying places at x = 70 and 90.
    GroundGrid(16, [](float x, float) { return x == 80.0f ? 20.0f : 0.0f; });
    Obstacles("{obstacles {wall}}");
    Cover::eCache& cache = Cover::eCache::Get();
    cache.Resize(eBoundingBox2(Vector2(0, 0), Vector2(160, 160)));
    eQuantControl::Instance().SetGameTime(5000);
    for (Cover::eCache::eCell& cell : cache.cells) {
        cell.dirty = false;
        cell.updated = 5000;
    }
    XRnd picks;
    picks.SetSeed(5);
    const auto fraction = [&picks] { return float(picks.Step() % 10000) / 10000.0f; };
    const int32_t types[] = {Cover::TypeHideStand, Cover::TypeLookLeft, Cover::TypeHideSquat, Cover::TypeSnipeCover};
    std::vector<Vector2> placed;
    for (int i = 0; i < 400; ++i) {
        Cover::eCache::eSector sector;
        sector.type = types[i % 4];
        sector.position = Vector2(160.0f * fraction(), 160.0f * fraction());
        const float a = 6.2831853f * fraction();
        const Vector2 along(6.0f * std::cos(a), 6.0f * std::sin(a));
        sector.wall_begin = sector.position + along;
        sector.wall_end = sector.position - along;
        int32_t ci = 0, cj = 0;
        cache.CellOf(sector.position, ci, cj);
        cache.cells[size_t(ci + cj * cache.cols)].sectors.push_back(sector);
        placed.push_back(sector.position);
    }
    // Places beside the ridge's lying places, whose walls face every way: a
    // terrain place next to one of them is kept out while it is in the list.
    for (float y = 10.0f; y < 140.0f; y += 20.0f)
        for (float x : {70.0f, 90.0f}) {
            Cover::eCache::eSector sector;
            sector.type = Cover::TypeHideStand;
            sector.position = Vector2(x + 1.0f, y + 1.0f);
            const float a = 6.2831853f * fraction();
            const Vector2 along(6.0f * std::cos(a), 6.0f * std::sin(a));
            sector.wall_begin = sector.position + along;
            sector.wall_end = sector.position - along;
            int32_t ci = 0, cj = 0;
            cache.CellOf(sector.position, ci, cj);
            cache.cells[size_t(ci + cj * cache.cols)].sectors.push_back(sector);
        }
    // Walls the pather cannot cross over some of the places.
    for (int i = 0; i < 20; ++i) {
        const Vector2 lo(150.0f * fraction(), 150.0f * fraction());
        AddBox(lo, lo + Vector2(10, 10), 0);
    }
    // Stored covers: some within matching reach of a place, some not.
    std::vector<Cover::eStoredCover>& stored = Cover::eCoverBase::Get().entries;
    for (int i = 0; i < 40; ++i) {
        Cover::eStoredCover cover;
        cover.SetType(Cover::TypeHideStand);
        cover.priority = 1 + i % 3;
        cover.position = i % 2 ? placed[size_t(i * 7)] + Vector2(1.0f, 1.5f) : Vector2(160.0f * fraction(), 160.0f * fraction());
        if (i % 5 == 0)
            cover.flags |= Cover::eStoredCover::FlagOff;
        stored.push_back(cover);
    }
    Core::eConsoleVarInt& view = Cover::ScoresView();
    struct Options
    {
        const char* what;
        bool keepApart, storedPass, terrainPass, nearness;
        int view;
    } const options[] = {
        {"plain", false, false, false, false, 0},   {"kept apart", true, false, false, false, 0},
        {"stored pass", false, true, false, false, 0}, {"terrain pass", false, false, true, false, 0},
        {"nearness", false, false, false, true, 0},  {"scores shown", false, false, false, false, 10},
    };
    size_t found = 0, turnedDown = 0;
    for (const Options& o : options) {
        view.value = o.view;
        for (int k = 0; k < 24; ++k) {
            const float a = float(k) * 0.2617994f;
            const Vector2 centre(20.0f + 120.0f * fraction(), 20.0f + 120.0f * fraction());
            auto search = [&](Cover::Validator::eBase& validator, std::vector<Cover::eDebugPoint>& scores) {
                Cover::eRequest request(nullptr, centre, 60.0f);
                request.purge_cache = false;
                request.bush_pass = false;
                request.terrain_pass = o.terrainPass;
                request.stored_pass = o.storedPass;
                request.keep_apart = o.keepApart;
                std::fill(request.weights, request.weights + 8, 0.0f);
                request.weights[Cover::WeightConcealment] = 1.0f;
                if (o.nearness)
                    request.weights[Cover::WeightNearness] = 1.0f;
                request.validator = &validator;
                request.Search();
                scores = Cover::DebugScores();
                return request.results;
            };
            Cover::Validator::eDirection first;
            eDirectionTurnedDownLate last;
            first.direction = last.rule.direction = Vector2(std::cos(a), std::sin(a));
            std::vector<Cover::eDebugPoint> firstScores, lastScores;
            const std::vector<Cover::ePlace> early = search(first, firstScores);
            const std::vector<Cover::ePlace> late = search(last, lastScores);
            ASSERT_EQ(early.size(), late.size()) << o.what << " " << k;
            for (size_t i = 0; i < early.size(); ++i) {
                EXPECT_TRUE(early[i].position == late[i].position) << o.what << " " << k << " place " << i;
                EXPECT_EQ(early[i].type, late[i].type) << o.what << " " << k << " place " << i;
                EXPECT_EQ(early[i].stored, late[i].stored) << o.what << " " << k << " place " << i;
                EXPECT_EQ(early[i].score, late[i].score) << o.what << " " << k << " place " << i;
            }
            ASSERT_EQ(firstScores.size(), lastScores.size()) << o.what << " " << k;
            found += early.size();
            Cover::eRequest all(nullptr, centre, 60.0f);
            all.purge_cache = false;
            all.bush_pass = all.terrain_pass = false;
            all.evaluate = false;
            all.Search();
            turnedDown += all.results.size() - std::min(all.results.size(), early.size());
        }
    }
    view.value = 0;
    stored.clear();
    EXPECT_GT(found, 300u) << "places were found";
    EXPECT_GT(turnedDown, 300u) << "and many turned down by their walls";
}

TEST_F(CoverSearch, PicksStopAtTheLastPlace)
{
    Cover::eRequest request = Loose();
    EXPECT_EQ(request.GetRandomPlace(), 0u) << "the end of an empty list";
    for (int i = 0; i < 3; ++i) {
        Cover::ePlace place;
        place.MakeAt(Vector2(float(i), 0), Cover::TypeOpenLie);
        request.results.push_back(place);
    }
    XRnd::SetCurrent(&XRnd::synced);
    for (int i = 0; i < 20; ++i) {
        EXPECT_EQ(request.GetPlace(1.0f), 0u);
        EXPECT_EQ(request.GetPlace(1e-6f), 2u) << "a tiny p ends at the last place";
        EXPECT_LT(request.GetRandomPlace(), 3u);
    }
    XRnd::SetCurrent(&XRnd::local);
}

TEST_F(CoverSearch, WithoutAHumanTypeAUnitlessRequestNamesTheSetFile)
{
    LoadTypes(PatherTest::kPathers);
    try {
        Cover::eRequest request(nullptr, Vector2(0, 0), 10.0f);
        FAIL() << "no error";
    } catch (const TestSupport::FatalError& error) {
        EXPECT_NE(std::string(error.what()).find("/set/pather.set"), std::string::npos) << error.what();
    }
}

TEST_F(CoverSearch, TheCacheSizesItsCellsAndWaitsASecondBeforeARebuild)
{
    Cover::eCache& cache = Cover::eCache::Get();
    cache.Resize(eBoundingBox2(Vector2(0, 0), Vector2(250, 130)));
    EXPECT_EQ(cache.cols, 3);
    EXPECT_EQ(cache.rows, 2);
    int32_t i = 0, j = 0;
    cache.CellOf(Vector2(120, 0), i, j);
    EXPECT_EQ(i, 1) << "a point on the border belongs to the next cell";
    cache.CellOf(Vector2(-500, 900), i, j);
    EXPECT_EQ(i, 0);
    EXPECT_EQ(j, 1) << "points outside map to border cells";

    // The first collection rebuilds; a marked cell waits more than 1000 ms.
    eBoundingCircle2 area;
    area.center = Vector2(60, 60);
    area.radius = 10;
    std::vector<Cover::eCache::eSector> found;
    eQuantControl::Instance().SetGameTime(2000);
    cache.Collect(found, area, eBoundingCircle2(), true);
    EXPECT_FALSE(cache.cells[0].dirty);
    EXPECT_EQ(cache.cells[0].updated, 2000);
    cache.MarkDirtyAt(Vector2(60, 60));
    eQuantControl::Instance().SetGameTime(3000);
    cache.Collect(found, area, eBoundingCircle2(), true);
    EXPECT_TRUE(cache.cells[0].dirty) << "rebuilt exactly 1000 ms ago: served as it is";
    eQuantControl::Instance().SetGameTime(3001);
    cache.Collect(found, area, eBoundingCircle2(), false);
    EXPECT_TRUE(cache.cells[0].dirty) << "rebuilding not allowed";
    cache.Collect(found, area, eBoundingCircle2(), true);
    EXPECT_FALSE(cache.cells[0].dirty);

    Core::eConsoleVar::Find<float>("g_coverGridSize");
    *Core::eConsoleVar::Find<float>("g_coverGridSize") = -5.0f;
    EXPECT_FLOAT_EQ(Cover::eCache::Side(), 120.0f) << "a side not above 0 keeps 120";
    *Core::eConsoleVar::Find<float>("g_coverGridSize") = 120.0f;
}

// Fresh from a resize every cell is dirty at time 0: the first collection
// fills it even inside the first second, and only later rebuilds wait.
TEST_F(CoverSearch, TheCacheFillsAFreshCellAtOnce)
{
    Cover::eCache& cache = Cover::eCache::Get();
    cache.Resize(eBoundingBox2(Vector2(0, 0), Vector2(250, 130)));
    eBoundingCircle2 area;
    area.center = Vector2(60, 60);
    area.radius = 10;
    std::vector<Cover::eCache::eSector> found;
    eQuantControl::Instance().SetGameTime(40);
    cache.Collect(found, area, eBoundingCircle2(), true);
    EXPECT_FALSE(cache.cells[0].dirty) << "built in the first quants";
    EXPECT_EQ(cache.cells[0].updated, 40);
    EXPECT_TRUE(cache.cells[1].dirty) << "a cell the search did not touch waits for one";
    cache.MarkDirtyAt(Vector2(60, 60));
    eQuantControl::Instance().SetGameTime(900);
    cache.Collect(found, area, eBoundingCircle2(), true);
    EXPECT_TRUE(cache.cells[0].dirty) << "a rebuilt cell waits its second";
}

TEST_F(CoverSearch, TheCacheSyncBytesFollowTheLevel)
{
    Cover::eCache& cache = Cover::eCache::Get();
    cache.Resize(eBoundingBox2(Vector2(0, 0), Vector2(130, 10)));
    ASSERT_EQ(cache.cells.size(), 2u);
    cache.cells[1].sectors.push_back({Cover::TypeSnipeCover, Vector2(125, 5), 7, Vector2(120, 0), Vector2(130, 0)});
    int& level = *Core::eConsoleVar::Find<int>("mp_syncLevel");
    const int kept = level;
    auto crc = [&cache](int l, int& lvl) {
        lvl = l;
        eSyncer syncer;
        cache.WriteSyncState(syncer);
        return syncer.GetCrc();
    };
    eSyncer none;
    EXPECT_EQ(crc(1, level), none.GetCrc()) << "level 1 writes nothing";
    // Level 2: nine bytes a cell, no sectors.
    eSyncer nine;
    const uint8_t cells[18] = {0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 0, 0, 0};
    nine.Add(cells, sizeof cells);
    EXPECT_EQ(crc(2, level), nine.GetCrc());
    EXPECT_NE(crc(0, level), nine.GetCrc()) << "level 0 adds the sector";
    EXPECT_EQ(crc(0, level), crc(3, level));
    level = kept;
}

namespace {

std::string WrittenCacheState()
{
    IO::eMemoryStream stream(1024);
    {
        eSDLWriter writer(stream);
        Cover::eCache::Get().WriteState(writer);
        writer.Close();
    }
    return std::string(reinterpret_cast<const char*>(stream.GetData()), size_t(stream.GetLength()));
}

void ReadCacheState(const std::string& text)
{
    // Read as a save's own file: no renumbering from another text.
    Scene::ClearIdRemaps();
    eSDLReader reader(eSDLSource{text});
    reader.ReadBlockStart();
    const std::string name = reader.ReadIdentifier(true);
    ASSERT_TRUE(Cover::eCache::Get().ReadStateBlock(name, reader)) << name;
    reader.ReadBlockEnd();
}

uint32_t CacheCrc()
{
    int& level = *Core::eConsoleVar::Find<int>("mp_syncLevel");
    const int kept = level;
    level = 0;
    eSyncer syncer;
    Cover::eCache::Get().WriteSyncState(syncer);
    level = kept;
    return syncer.GetCrc();
}

} // namespace

// A saved game keeps the cells as they stand, a stale one too: rebuilt anew
// after the load, it would offer other places than the game as it ran.
TEST_F(CoverSearch, TheCacheCellsComeBackFromASavedGameToTheBit)
{
    Cover::eCache& cache = Cover::eCache::Get();
    const eBoundingBox2 map(Vector2(0, 0), Vector2(250, 130));
    cache.Resize(map);
    EXPECT_EQ(WrittenCacheState(), "") << "nothing built: the save keeps its old form";
    cache.cells[1].sectors.push_back(
        {Cover::TypeSnipeCover, Vector2(1403.5125f, 1.0f / 3.0f), int16_t(0x8007), Vector2(120, 0), Vector2(130, 0.1f)});
    cache.cells[1].sectors.push_back({Cover::TypeHideStand, Vector2(125, 5), -1, Vector2(-0.0f, 0), Vector2(130, 0)});
    cache.cells[1].updated = 16480;
    cache.cells[1].dirty = false;
    cache.cells[4].updated = 900;
    const uint32_t before = CacheCrc();
    const std::string saved = WrittenCacheState();
    ASSERT_NE(saved.find("covercache"), std::string::npos) << saved;

    cache.Clear();
    ReadCacheState(saved);
    EXPECT_TRUE(cache.cells.empty()) << "held until the load lays the grid out";
    cache.Resize(map);
    EXPECT_EQ(CacheCrc(), before);
    EXPECT_EQ(cache.cells[1].sectors[0].slot, int16_t(0x8007));
    EXPECT_TRUE(cache.cells[0].dirty && cache.cells[0].updated == 0) << "an unwritten cell as the resize leaves it";
    EXPECT_EQ(WrittenCacheState(), saved);

    // Held cells go with a cleared cache, and fit only their own grid.
    cache.Clear();
    ReadCacheState(saved);
    cache.Clear();
    cache.Resize(map);
    EXPECT_TRUE(cache.cells[1].sectors.empty());
    ReadCacheState(saved);
    TestSupport::LogCapture log;
    cache.Resize(eBoundingBox2(Vector2(0, 0), Vector2(500, 130)));
    EXPECT_TRUE(log.Contains("fits no grid"));
    for (const Cover::eCache::eCell& cell : cache.cells)
        EXPECT_TRUE(cell.dirty && cell.sectors.empty());
}

TEST_F(CoverSearch, ASavedCoverCacheOutsideItsGridOrTypesIsRefused)
{
    const struct
    {
        const char* text;
        const char* error;
    } cases[] = {
        {"{covercache 0 2}", "cells"},
        {"{covercache 3 2 6 0 1 0}", "outside the grid"},
        {"{covercache 3 2 2 0 1 0 1 0 1 0}", "out of order"},
        {"{covercache 3 2 1 0 1 -1}", "places"},
        {"{covercache 3 2 1 0 1 1 99 1 1 -1 0 0 1 1}", "of type"},
        {"{covercache 3 2 1 0 1 1 1 1 1 65536 0 0 1 1}", "of entity"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_FATAL(ReadCacheState(c.text), c.error);
    }
    Cover::eCache::Get().Clear();
}

namespace {

// The game file's block as earlier saves wrote it, read as the scene does.
void ReadGameFileCache(const std::string& text)
{
    Scene::ClearIdRemaps();
    eSDLReader reader(eSDLSource{text});
    reader.ReadBlockStart();
    ASSERT_EQ(reader.ReadIdentifier(true), "covercache");
    Cover::eCache::Get().ReadGameFileBlock(reader);
    reader.ReadBlockEnd();
}

} // namespace

// Earlier saves kept the cells in the game file, a block for each, and wrote
// an entity id from 0x8000 up as a negative number: such a save loads the
// same cells as the quant state's block, and saves again in that block.
TEST_F(CoverSearch, AnEarlierSavesGameFileCoverCacheLoadsAsTheQuantStatesBlock)
{
    Cover::eCache& cache = Cover::eCache::Get();
    const eBoundingBox2 map(Vector2(0, 0), Vector2(250, 130));
    cache.Resize(map);
    cache.cells[1].sectors.push_back(
        {Cover::TypeSnipeCover, Vector2(1403.5f, 0.25f), int16_t(0x8007), Vector2(120, 0), Vector2(130, 0.5f)});
    cache.cells[1].sectors.push_back({Cover::TypeHideStand, Vector2(125, 5), -1, Vector2(0, 0), Vector2(130, 0)});
    cache.cells[1].updated = 16480;
    cache.cells[1].dirty = false;
    cache.cells[4].updated = 900;
    const uint32_t before = CacheCrc();
    const std::string saved = WrittenCacheState();

    cache.Clear();
    const std::string snipe = std::to_string(int(Cover::TypeSnipeCover));
    const std::string hide = std::to_string(int(Cover::TypeHideStand));
    ReadGameFileCache("{CoverCache 3 2\n{1 16480 0 2 " + snipe + " 1403.5 0.25 " + std::to_string(int16_t(0x8007)) +
                      " 120 0 130 0.5 " + hide + " 125 5 -1 0 0 130 0}\n{4 900 1 0}}");
    cache.Resize(map);
    EXPECT_EQ(CacheCrc(), before);
    EXPECT_EQ(cache.cells[1].sectors[0].slot, int16_t(0x8007));
    EXPECT_EQ(cache.cells[1].sectors[1].slot, -1);
    EXPECT_EQ(WrittenCacheState(), saved);

    // Dropped while nothing was built: every cell to build.
    cache.Clear();
    ReadGameFileCache("{CoverCache}");
    cache.Resize(map);
    for (const Cover::eCache::eCell& cell : cache.cells)
        EXPECT_TRUE(cell.dirty && cell.updated == 0 && cell.sectors.empty());

    for (const auto& [text, error] : {std::pair<const char*, const char*>{"{CoverCache 3 2 {6 0 1 0}}", "outside the grid"},
                                      {"{CoverCache 3 2 {1 0 1 1 1 1 1 -32769 0 0 1 1}}", "of entity"}}) {
        SCOPED_TRACE(text);
        EXPECT_FATAL(ReadGameFileCache(text), error);
    }
    cache.Clear();
}

TEST_F(CoverSearch, StoredCoversReadWriteAndMatchPlaces)
{
    const std::string text = "{Covers\n"
                             "{Sector {Name \"Gate\"} {Priority 3} {Type \"snipe_cover\"} {Position 10 20} {Orientation 1.5}}\n"
                             "{Sector {Position 5 6}}\n"
                             "{Sector {Off} {Type \"look_2way\"} {Position 1 2}}\n"
                             "}";
    Put("/covers.txt", text);
    {
        eSDLReader reader(std::string("/covers.txt"));
        reader.ReadBlockStart();
        reader.ReadIdentifier();
        Cover::eCoverBase::Get().Load(reader);
        reader.ReadBlockEnd();
    }
    const std::vector<Cover::eStoredCover>& entries = Cover::eCoverBase::Get().entries;
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[0].name.Str(), "gate") << "names are lower-cased";
    EXPECT_EQ(entries[0].priority, 3);
    EXPECT_EQ(entries[0].Type(), Cover::TypeSnipeCover);
    EXPECT_EQ(entries[1].Type(), 0);
    EXPECT_EQ(entries[1].orientation, 0.0f);
    EXPECT_TRUE(entries[2].IsOff());

    // Written and read again, the base is the same.
    IO::eMemoryStream out;
    {
        eSDLWriter writer(out);
        Cover::eCoverBase::Get().Save(writer);
        ASSERT_TRUE(writer.Close());
    }
    const std::string written(reinterpret_cast<const char*>(out.GetData()), size_t(out.GetLength()));
    Put("/covers2.txt", "{" + written + "}");
    {
        eSDLReader reader(std::string("/covers2.txt"));
        reader.ReadBlockStart();
        Cover::eCoverBase::Get().Load(reader);
        reader.ReadBlockEnd();
    }
    ASSERT_EQ(entries.size(), 3u) << written;
    EXPECT_EQ(entries[0].name.Str(), "gate");
    EXPECT_FLOAT_EQ(entries[0].orientation, 1.5f);
    EXPECT_FLOAT_EQ(entries[2].position.y, 2.0f);

    // Matching: the nearest place within sqrt(6) units, each place claimed once.
    std::vector<Cover::ePlace> places(3);
    places[0].MakeAt(Vector2(13, 20), Cover::TypeSnipeCover);  // 3 units away: refused
    places[1].MakeAt(Vector2(11, 21), Cover::TypeSnipeCover);  // squared 2
    places[2].MakeAt(Vector2(5, 6.5f), Cover::TypeBushLie);    // a bush: never
    Cover::eCoverBase::Get().MatchPlaces(places);
    EXPECT_EQ(places[0].stored, nullptr);
    EXPECT_EQ(places[1].stored, &entries[0]);
    EXPECT_EQ(places[2].stored, nullptr);

    Put("/covers3.txt", "{Covers\n{Sector {Position 1 2}}\n{Cover}}");
    try {
        eSDLReader reader(std::string("/covers3.txt"));
        reader.ReadBlockStart();
        reader.ReadIdentifier();
        Cover::eCoverBase::Get().Load(reader);
        FAIL() << "no error";
    } catch (const TestSupport::FatalError& error) {
        const std::string message = error.what();
        EXPECT_NE(message.find("unexpected token"), std::string::npos) << message;
        EXPECT_NE(message.find("line 3"), std::string::npos) << message;
    }
}

TEST_F(CoverSearch, StoredCoversEnterTheSearchInsideTheCircle)
{
    Cover::eCoverBase::Get().entries.resize(3);
    std::vector<Cover::eStoredCover>& entries = Cover::eCoverBase::Get().entries;
    entries[0].SetType(Cover::TypeHideStand);
    entries[0].position = Vector2(10, 0);
    entries[0].priority = 4;
    entries[1] = entries[0];
    entries[1].position = Vector2(300, 0);
    entries[2] = entries[0];
    entries[2].position = Vector2(-10, 0);
    entries[2].flags |= Cover::eStoredCover::FlagOff;
    Cover::eRequest request(nullptr, Vector2(0, 0), 100.0f);
    request.check_places = false;
    request.obstacle_pass = request.terrain_pass = request.bush_pass = false;
    request.stored_pass = true;
    std::fill(request.weights, request.weights + 8, 0.0f);
    ASSERT_TRUE(request.Search());
    ASSERT_EQ(request.results.size(), 1u) << "outside the circle and off: left out";
    EXPECT_TRUE(request.results[0].from_stored);
    EXPECT_EQ(request.results[0].stored, &entries[0]);
    EXPECT_FLOAT_EQ(request.results[0].score, 4.0f) << "the priority is the bonus";
}

} // namespace
