// The territory composed from land entities' heightmaps: pieces merged cell
// by cell, the higher ground winning, a piece's removal wiping its area and
// merging the others back, water retyped, the far piece refused; the
// terrain types of the set files and the queries at a point.
#include "tests/entity/GameEntityFixture.h"
#include "tests/entity/TerrainFixture.h"

#include "data/eDDABinders.h"
#include "data/eDDAPack.h"
#include "data/eDDAPropertyPath.h"
#include "data/eDDARequest.h"
#include "data/eDDAService.h"
#include "data/eDDATypeRegistry.h"
#include "data/eSDLWriter.h"
#include "entity/eEntityRaw.h"
#include "entity/extenders/eLandExtender.h"
#include "io/eIOStreamMemory.h"
#include "entity/terrain/eTerrainServices.h"
#include "entity/terrain/eTerritoryTypes.h"

#include <cmath>
#include <bit>
#include <climits>
#include <limits>
#include <random>

using namespace GameEntityTest;
using Terrain::eHeightmap;

namespace {

struct ePiece
{
    int width, height;
    Vector3 at;
    std::function<int(int, int)> ground;
    std::function<std::pair<int, int>(int, int)> codes;
};

class Territory : public eFixture
{
protected:
    void SetUp() override
    {
        eFixture::SetUp();
        Entity::RegisterLandExtenders();
        Scene::LoadBuiltInTerrainTypes();
        Terrain::CreateTerritory();
    }
    void TearDown() override
    {
        Terrain::ReleaseTerritory();
        Scene::ClearTerrainTypes();
        Entity::ReleaseLandExtenders();
        eFixture::TearDown();
    }
    // A land entity carrying the piece's heightmap, spawned where the piece says.
    eRefPtr<eGameEntity> Land(const std::string& name, const ePiece& piece)
    {
        Put("/t/" + name + ".hmp",
            TerrainTest::PieceBlock(
                piece.width, piece.height, 0.0f, 0.0f,
                [&piece](float x, float y) { return float(piece.ground(int(x) / 10, int(y) / 10)); }, 10,
                piece.codes));
        eGameEntity* prototype =
            Define(name, "{game_entity {Skeleton {Bone \"b\"}} {Extender \"land\" {Heightmap \"/T/" + name + ".hmp\"}}}");
        return Place(*prototype, piece.at);
    }
    // Placed (as a map's entity is while it loads), then spawned.
    static eRefPtr<eGameEntity> Place(const eGameEntity& prototype, const Vector3& at)
    {
        eRefPtr<eGameEntity> entity = Make(prototype);
        entity->Placement().T = at;
        entity->UpdatePlacementAll();
        entity->Spawn();
        return entity;
    }
    static eHeightmap& Map() { return Terrain::GetTerritory()->GetHeightmap(); }
    // The landscape cell over a world point, or null past the grid.
    static eHeightmap::Cell* CellAt(float x, float y)
    {
        eHeightmap::Level& l = Map().EditLevel(0);
        const int i = int(std::lround((x + Map().offsetX) / 10.0f)), j = int(std::lround((y + Map().offsetY) / 10.0f));
        return i >= 0 && j >= 0 && i < l.width && j < l.height ? &l.At(i, j) : nullptr;
    }
    // The piece's stored cell under a world point of the landscape grid.
    static bool Covers(const ePiece& p, float x, float y, int& i, int& j)
    {
        i = int(std::lround((x - p.at.x) / 10.0f)), j = int(std::lround((y - p.at.y) / 10.0f));
        return i >= 0 && j >= 0 && i < p.width && j < p.height;
    }
};

} // namespace

TEST_F(Territory, TwoOverlappingPiecesMergeCellByCellAndTheRemovedOneIsWipedAway)
{
    const ePiece a{30, 20, {100, 200, 0}, [](int i, int j) { return i + 2 * j; }, nullptr};
    // Codes: swamp and bridge, none at all in the corner column.
    const ePiece b{25, 25, {250, 260, 5}, [](int i, int) { return 40 - i; },
                   [](int i, int) { return i < 3 ? std::pair<int, int>(0, 0) : std::pair<int, int>(6, 22); }};
    eRefPtr<eGameEntity> landA = Land("a", a);
    ASSERT_TRUE(Terrain::GetTerritory()->HasHeightmap());
    // The first piece lands cell for cell; the grid's last column and row stay grown ground.
    const eHeightmap::Level* l = &Map().GetLevel(0);
    EXPECT_EQ(l->width, 30);
    EXPECT_EQ(Map().offsetX, -100.0f);
    for (int j = 0; j < 19; ++j)
        for (int i = 0; i < 29; ++i)
            ASSERT_EQ(CellAt(100.0f + 10.0f * float(i), 200.0f + 10.0f * float(j))->height, a.ground(i, j));
    EXPECT_EQ(CellAt(390, 200)->height, 0);

    eRefPtr<eGameEntity> landB = Land("b", b);
    EXPECT_EQ(Terrain::GetTerritory()->GetLandExtenders().size(), 2u);
    l = &Map().GetLevel(0);
    std::vector<eHeightmap::Cell> merged = l->cells;
    for (int j = 0; j + 1 < l->height; ++j)
        for (int i = 0; i + 1 < l->width; ++i) {
            const float x = 10.0f * float(i) - Map().offsetX, y = 10.0f * float(j) - Map().offsetY;
            const eHeightmap::Cell& cell = l->At(i, j);
            int ai = 0, aj = 0, bi = 0, bj = 0;
            const bool inA = Covers(a, x, y, ai, aj) && ai < a.width - 1 && aj < a.height - 1;
            const bool inB = Covers(b, x, y, bi, bj);
            int height = inA ? a.ground(ai, aj) : 0;
            int pp = 1, fx = 1;
            if (inB && b.ground(bi, bj) + 5 > height) {
                height = b.ground(bi, bj) + 5;
                if (bi >= 3)
                    pp = Scene::PPSwamp, fx = Scene::FxBridge;
            }
            ASSERT_EQ(cell.height, height) << i << " " << j;
            ASSERT_EQ(cell.PP(), pp) << i << " " << j;
            ASSERT_EQ(cell.Fx(), fx) << i << " " << j;
        }
    EXPECT_EQ(Terrain::GetTerritory()->bounds.min.x, 100.0f);
    EXPECT_EQ(Terrain::GetTerritory()->bounds.max.y, 200.0f + 10.0f * float(l->height));
    // Neither merge visits the grid's last column or row: they stay grown ground.
    auto lastLineIsGrown = [&l](const char* when) {
        for (int i = 0; i < l->width; ++i)
            ASSERT_TRUE(l->At(i, l->height - 1).height == 0 && l->At(i, l->height - 1).PP() == 1 &&
                        l->At(i, l->height - 1).Fx() == 1)
                << when << " column " << i;
        for (int j = 0; j < l->height; ++j)
            ASSERT_TRUE(l->At(l->width - 1, j).height == 0 && l->At(l->width - 1, j).PP() == 1 &&
                        l->At(l->width - 1, j).Fx() == 1)
                << when << " row " << j;
    };
    lastLineIsGrown("merged");

    // B goes: its own ground is wiped, A's comes back, the rest stays.
    landB->Finalize();
    EXPECT_EQ(Terrain::GetTerritory()->GetLandExtenders().size(), 1u);
    for (int j = 0; j + 1 < l->height; ++j)
        for (int i = 0; i + 1 < l->width; ++i) {
            const float x = 10.0f * float(i) - Map().offsetX, y = 10.0f * float(j) - Map().offsetY;
            const eHeightmap::Cell& cell = l->At(i, j);
            int ai = 0, aj = 0, bi = 0, bj = 0;
            const bool inA = Covers(a, x, y, ai, aj);
            const bool inB = Covers(b, x, y, bi, bj);
            const bool nearB = x > b.at.x - 30.0f && y > b.at.y - 30.0f;
            // The row and column past A's far edges are refreshed with A's
            // rectangle, which raises what has no ground to the lowest ground.
            const bool pastA = (x == a.at.x + 10.0f * float(a.width) && y <= a.at.y + 10.0f * float(a.height)) ||
                               (y == a.at.y + 10.0f * float(a.height) && x <= a.at.x + 10.0f * float(a.width));
            if (inB && !inA && pastA) {
                ASSERT_EQ(cell.height, 0) << i << " " << j;
            } else if (inB && !inA) {
                ASSERT_EQ(cell.height, eHeightmap::kNoGround) << i << " " << j;
                ASSERT_EQ(cell.word & 0x7FF, 0) << i << " " << j;
            } else if (inA && nearB) {
                ASSERT_EQ(cell.height, a.ground(ai, aj)) << i << " " << j;
                ASSERT_EQ(cell.PP() * 16 + cell.Fx(), 17) << i << " " << j;
            } else if (!nearB) {
                ASSERT_EQ(cell.height, merged[size_t(j) * size_t(l->width) + size_t(i)].height) << i << " " << j;
            }
        }    // Nor does the wipe.
    lastLineIsGrown("wiped");
}

// The one-look-up surface height against the two queries it replaces, over
// a patchwork of random heights and water, dry and land cells: random points,
// every cell corner and the floats either side of it, off the grid, at water
// levels under, among and over the heights. Bit for bit.
TEST_F(Territory, TheSurfaceHeightIsTheGroundRaisedToTheWaterBitForBit)
{
    std::mt19937 random(1234);
    std::vector<int> heights(24 * 16);
    std::vector<int> codes(heights.size());
    for (size_t i = 0; i < heights.size(); ++i) {
        heights[i] = int(random() % 200) - 60;
        codes[i] = random() % 3 == 0 ? 0 : (random() % 2 ? 14 : 1);
    }
    const ePiece piece{24, 16, {300, 700, 0},
                       [&heights](int i, int j) { return heights[size_t(j) * 24 + size_t(i)]; },
                       [&codes](int i, int j) {
                           const int code = codes[size_t(j) * 24 + size_t(i)];
                           return std::pair<int, int>(code, code);
                       }};
    eRefPtr<eGameEntity> land = Land("patchwork", piece);
    const Terrain::eTerritory* territory = Terrain::GetTerritory();
    const float before = territory->waterLevel;
    int wet = 0, checked = 0;
    auto expectSame = [&](float x, float y) {
        Vector3 point(x, y, territory->GetHeight(x, y));
        wet += territory->GetWaterSurface(point);
        ++checked;
        const float fast = territory->GetSurfaceHeight(x, y);
        if (std::bit_cast<uint32_t>(fast) != std::bit_cast<uint32_t>(point.z)) {
            ADD_FAILURE() << x << "," << y << ": " << fast << " against " << point.z;
            return false;
        }
        return true;
    };
    std::uniform_real_distribution<float> alongX(200.0f, 600.0f), alongY(600.0f, 900.0f);
    for (const float level : {-100.0f, 0.0f, 20.0f, 55.5f, 300.0f}) {
        Terrain::SetWaterLevel(level);
        SCOPED_TRACE(level);
        for (int n = 0; n < 20000; ++n)
            if (!expectSame(alongX(random), alongY(random)))
                return;
        for (float y = 690.0f; y <= 870.0f; y += 10.0f)
            for (float x = 290.0f; x <= 550.0f; x += 10.0f)
                for (const float dx : {-1.0f, 0.0f, 1.0f})
                    for (const float dy : {-1.0f, 0.0f, 1.0f})
                        if (!expectSame(dx == 0.0f ? x : std::nextafter(x, x + dx),
                                        dy == 0.0f ? y : std::nextafter(y, y + dy)))
                            return;
        // Asked a ring at a time, as the camera lift asks: rings well inside
        // the grid, across its edges and off it.
        std::uniform_real_distribution<float> spread(-30.0f, 30.0f);
        for (int ring = 0; ring < 400; ++ring) {
            const float cx = alongX(random), cy = alongY(random);
            float xs[95], ys[95], surface[95];
            for (int k = 0; k < 95; ++k) {
                xs[k] = cx + spread(random);
                ys[k] = cy + spread(random);
            }
            // Now and then a corner exactly, or the float beside it.
            xs[ring % 95] = std::nextafter(std::round(cx / 10.0f) * 10.0f, float(ring % 3) - 1.0f);
            territory->GetSurfaceHeights(xs, ys, surface, 95);
            for (int k = 0; k < 95; ++k) {
                Vector3 point(xs[k], ys[k], territory->GetHeight(xs[k], ys[k]));
                territory->GetWaterSurface(point);
                ASSERT_EQ(std::bit_cast<uint32_t>(surface[k]), std::bit_cast<uint32_t>(point.z))
                    << "ring " << ring << " point " << xs[k] << "," << ys[k];
            }
        }
    }
    // Not finite among the ring: the careful way, the same answers.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float xs[3] = {400, nan, 410}, ys[3] = {750, 750, std::numeric_limits<float>::infinity()};
    float surface[3];
    territory->GetSurfaceHeights(xs, ys, surface, 3);
    for (int k = 0; k < 3; ++k)
        EXPECT_EQ(std::bit_cast<uint32_t>(surface[k]), std::bit_cast<uint32_t>(territory->GetSurfaceHeight(xs[k], ys[k])))
            << k;
    EXPECT_GT(wet, checked / 50) << "points on water were among them";
    EXPECT_LT(wet, checked - checked / 10) << "and points on dry ground";
    Terrain::SetWaterLevel(before);
}

TEST_F(Territory, WaterAboveTheLevelBecomesGroundAndTheSurfaceLiftsPointsOnWater)
{
    Terrain::SetWaterLevel(20.0f);
    // Water cells (v1 code 14) at 0 and at 30: the one above the level is ground.
    const ePiece piece{20, 10, {500, 500, 0}, [](int i, int) { return i < 10 ? 0 : 30; },
                       [](int, int) { return std::pair<int, int>(14, 14); }};
    eRefPtr<eGameEntity> land = Land("pond", piece);
    EXPECT_EQ(CellAt(530, 530)->PP(), Scene::PPWater);
    EXPECT_EQ(CellAt(530, 530)->Fx(), Scene::FxWater);
    EXPECT_EQ(CellAt(660, 530)->PP(), Scene::PPGround);
    EXPECT_EQ(CellAt(660, 530)->Fx(), Scene::FxGround);
    Vector3 wet(530, 530, -7), dry(660, 530, 50);
    EXPECT_TRUE(Terrain::GetTerritory()->GetWaterSurface(wet));
    EXPECT_EQ(wet.z, 20.0f);
    EXPECT_FALSE(Terrain::GetTerritory()->GetWaterSurface(dry));
    EXPECT_EQ(dry.z, 50.0f);

    // The surface height is what the two queries answer together, bit for
    // bit: over water, ground, a water cell standing above a level lowered
    // after the land came, the edges, off the grid and between cells.
    auto expectSurface = [](const char* what) {
        const Terrain::eTerritory* territory = Terrain::GetTerritory();
        for (float y = 470.0f; y <= 620.0f; y += 7.5f)
            for (float x = 470.0f; x <= 730.0f; x += 6.25f) {
                Vector3 point(x, y, territory->GetHeight(x, y));
                territory->GetWaterSurface(point);
                ASSERT_EQ(territory->GetSurfaceHeight(x, y), point.z) << what << " " << x << "," << y;
            }
    };
    // Far off and not finite: the same answer as the two queries, bit for bit.
    const float inf = std::numeric_limits<float>::infinity(), nan = std::numeric_limits<float>::quiet_NaN();
    const std::pair<float, float> odd[] = {{inf, 530}, {-inf, 530}, {530, inf}, {nan, 530}, {530, nan},
                                           {1e38f, -1e38f}, {-3e9f, 530}};
    for (const auto& [x, y] : odd) {
        const Terrain::eTerritory* territory = Terrain::GetTerritory();
        Vector3 point(x, y, territory->GetHeight(x, y));
        territory->GetWaterSurface(point);
        EXPECT_EQ(std::bit_cast<uint32_t>(territory->GetSurfaceHeight(x, y)), std::bit_cast<uint32_t>(point.z))
            << x << "," << y;
    }
    expectSurface("level 20");
    Terrain::SetWaterLevel(-5.0f);
    expectSurface("level -5");
    Terrain::SetWaterLevel(40.0f);
    expectSurface("level 40");
    Terrain::SetWaterLevel(20.0f);

    // Removing an extender that is not listed changes nothing.
    Entity::eLandHeightmapExtender stray;
    Terrain::GetTerritory()->RemoveLandExtender(&stray);
    EXPECT_EQ(Terrain::GetTerritory()->GetLandExtenders().size(), 1u);
}

TEST_F(Territory, APieceFarFromTheOthersIsAFatalErrorNamingItsEntity)
{
    eRefPtr<eGameEntity> near = Land("near", {4, 4, {100, 100, 0}, [](int, int) { return 1; }, nullptr});
    EXPECT_FATAL(Land("far", {4, 4, {200000, 100, 0}, [](int, int) { return 1; }, nullptr}), "far");
    // A piece with cells of another size.
    Put("/t/coarse.hmp", TerrainTest::PieceBlock(3, 3, 0.0f, 0.0f, [](float, float) { return 0.0f; }, 20));
    eGameEntity* coarse = Define("coarse", "{game_entity {Skeleton {Bone \"b\"}} {Extender \"land\" {Heightmap \"/t/coarse.hmp\"}}}");
    EXPECT_FATAL(Place(*coarse, {300, 300, 0}), "Different grid cell sizes!");
}

TEST_F(Territory, AMovedLandEntityTakesItsGroundAlongAndAHiddenOneLeavesNone)
{
    eRefPtr<eGameEntity> hill = Land("hill", {5, 5, {1000, 1000, 0}, [](int, int) { return 50; }, nullptr});
    EXPECT_EQ(CellAt(1010, 1010)->height, 50);
    hill->Placement().T = Vector3(1200, 1000, 0);
    hill->UpdatePlacementAll();
    EXPECT_EQ(CellAt(1210, 1010)->height, 50);
    EXPECT_EQ(CellAt(1010, 1010)->height, eHeightmap::kNoGround) << "its old ground is wiped";
    hill->SetInactive(true);
    EXPECT_EQ(CellAt(1210, 1010)->height, eHeightmap::kNoGround);
    EXPECT_TRUE(Terrain::GetTerritory()->GetLandExtenders().empty());
    hill->SetInactive(false);
    EXPECT_EQ(CellAt(1210, 1010)->height, 50);
}

TEST_F(Territory, TheTypeSetsAndTheQueriesAtAPoint)
{
    Put("/set/interaction_terrain/terrains.set", R"({terrains
  {"rock" {effect "stone"} {physics "rock"} {pp "ground no_pass"}}
  {"ground" {physics "soil"}}
  {"sand"} {"road"} {"grass"} {"mud"} {"country_road"} {"puddle"} {"snow"} {"ice"} {"swamp"}
  {"rock" {effect "gravel"}}
})");
    Put("/set/interaction_terrain/textures.set", R"({textures {"/t/rock" "no_pass" "rock"}})");
    Scene::LoadTerrainTypes();
    EXPECT_EQ(Scene::FindFx("rock"), 9);
    EXPECT_EQ(Scene::GetFxEffect(9), eTag("gravel")) << "the later value wins";
    EXPECT_EQ(Scene::GetFxPhysics(9), eTag("rock"));
    EXPECT_EQ(Scene::GetFxPhysics(1), eTag("soil"));
    EXPECT_EQ(Scene::GetFxName(99), eTag());
    EXPECT_EQ(Scene::GetTypesByNames("road", "lava"), Scene::PackTypes(Scene::PPRoad, 1));
    ASSERT_EQ(Scene::LandTextures().size(), 1u);
    EXPECT_EQ(Scene::LandTextures()[0].fx, 9);
    int pp = 0, fx = 0;
    EXPECT_TRUE(Scene::LegacyTypes(4, pp, fx));
    EXPECT_EQ(fx, 9);
    EXPECT_EQ(Scene::V1FxType(4), 9);

    // Errors name the file.
    struct Case
    {
        const char* terrains;
        const char* textures;
        const char* message;
    };
    const std::string all = R"({"sand"} {"road"} {"grass"} {"mud"} {"country_road"} {"puddle"} {"snow"} {"ice"} {"swamp"} {"rock"})";
    const Case cases[] = {
        {"{terrains {\"rock\" {colour \"grey\"}}}", "{textures}", "Unexpected block \"colour\""},
        {"{terrains {\"rock\"}}", "{textures}", "\"swamp\" of the older heightmap codes is not defined"},
        {nullptr, "{textures {\"/t\" \"lava\" \"rock\"}}", "Undefined terrain PP type - lava"},
        {nullptr, "{textures {\"/t\" \"ground\" \"lava\"}}", "Undefined terrain FX type - lava"},
    };
    for (const Case& c : cases) {
        Put("/set/interaction_terrain/terrains.set",
            c.terrains ? std::string(c.terrains) : "{terrains " + all + "}");
        Put("/set/interaction_terrain/textures.set", c.textures);
        EXPECT_FATAL(Scene::LoadTerrainTypes(), c.message);
    }
    std::string many = "{terrains " + all;
    for (int i = 0; i < 110; ++i)
        many += " {\"kind" + std::to_string(i) + "\"}";
    Put("/set/interaction_terrain/terrains.set", many + "}");
    EXPECT_FATAL(Scene::LoadTerrainTypes(), "a cell holds 128 types");
    EXPECT_FATAL(Scene::LoadTerrainTypes(), "terrains.set");
    Scene::ClearTerrainTypes();
    Scene::LoadBuiltInTerrainTypes();

    // The queries on a shore: water at 0 under a level of 30, dry ground at 40.
    Terrain::SetWaterLevel(30.0f);
    eRefPtr<eGameEntity> shore = Land("shore", {20, 10, {1000, 1000, 0}, [](int i, int) { return i < 10 ? 0 : 40; },
                                                [](int i, int) { return i < 10 ? std::pair<int, int>(15, 15)
                                                                               : std::pair<int, int>(1, 1); }});
    // The water cells take the types of their depth; a point's own height decides under water and air.
    EXPECT_EQ(Scene::GetTerrainType({1050, 1050, 0}), Scene::PackTypes(Scene::PPWater, Scene::FxWater))
        << "retyped for its depth of 31";
    const Vector3 surface(1050, 1050, 30), under(1050, 1050, 19), above(1050, 1050, 32);
    EXPECT_EQ(Scene::GetObjectTerrainType(surface) >> 8, Scene::FxWater);
    EXPECT_EQ(Scene::GetObjectTerrainType(under) >> 8, Scene::FxUnderwater);
    EXPECT_EQ(Scene::GetObjectTerrainType(above), Scene::PackTypes(0, Scene::FxAir)) << "two above: tested for air";
    EXPECT_EQ(Scene::GetObjectTerrainType({1150, 1050, 61}), Scene::PackTypes(0, Scene::FxAir));
    EXPECT_EQ(Scene::GetObjectTerrainType({1150, 1050, 60}), Scene::PackTypes(1, 1));
    struct Depth
    {
        float below;
        uint16_t types;
    };
    const Depth depths[] = {{0, 0},
                            {14, Scene::PackTypes(3, 4)},
                            {15, Scene::PackTypes(4, 5)},
                            {101, Scene::PackTypes(5, 6)}};
    for (const Depth& d : depths)
        EXPECT_EQ(Scene::GetWaterTypesForHeight(30.0f - d.below), d.types) << d.below;
    // Water whose ground lies above the level reads as nothing.
    CellAt(1010, 1010)->height = 35;
    EXPECT_EQ(Scene::GetTerrainType({1010, 1010, 0}), 0);
}

TEST_F(Territory, TheTypeRegistriesAtTheirLimits)
{
    // 128 types fill a cell's seven bits: the last one is numbered 127.
    std::string full = R"({terrains {"sand"} {"road"} {"grass"} {"mud"} {"country_road"} {"puddle"} {"snow"})"
                       R"( {"ice"} {"swamp"} {"rock"})";
    for (int i = 0; i < 109; ++i)
        full += " {\"kind" + std::to_string(i) + "\"}";
    Put("/set/interaction_terrain/terrains.set", full + " {\"KIND0\" {physics \"p\"}}}");
    Put("/set/interaction_terrain/textures.set", "{textures}");
    Scene::LoadTerrainTypes();
    EXPECT_EQ(Scene::TerrainFxTypes().size(), 128u) << "a name met again updates its record";
    EXPECT_EQ(Scene::GetFxName(127), eTag("kind108"));
    EXPECT_EQ(Scene::GetFxPhysics(Scene::FindFx("kind0")), eTag("p"));
    EXPECT_EQ(Scene::GetFxName(128), eTag());
    EXPECT_EQ(Scene::GetPPName(8), eTag());
    EXPECT_EQ(Scene::GetPPName(-1), eTag());

    // Unknown and empty names: 0 with the warning, or ground without one.
    {
        TestSupport::LogCapture log;
        EXPECT_EQ(Scene::GetPPByName(""), 0);
        EXPECT_EQ(Scene::GetFxByName("lava"), 0);
        EXPECT_TRUE(log.Contains("unknown terrain_pp type - "));
        EXPECT_TRUE(log.Contains("unknown terrain_fx type - lava"));
    }
    {
        TestSupport::LogCapture log;
        EXPECT_EQ(Scene::GetTypesByNames("", ""), Scene::PackTypes(1, 1));
        EXPECT_EQ(Scene::GetPPByName("deep_water"), Scene::PPDeepWater);
        EXPECT_FALSE(log.Contains("unknown terrain"));
    }

    // The code tables at their edges: a missing version-1 code is ground, a
    // missing legacy code is (0, 0).
    const int grassFx = Scene::FindFx("grass");
    struct V1
    {
        int code, pp, fx;
    };
    const V1 v1[] = {{-1, 1, 1}, {0, 0, 0}, {8, 2, 1}, {9, 1, 1}, {15, 5, 6}, {16, 1, 3}, {24, 1, 1}, {25, 1, grassFx},
                     {26, 1, 1}, {63, 1, 1}};
    for (const V1& c : v1) {
        EXPECT_EQ(Scene::V1PPType(c.code), c.pp) << c.code;
        EXPECT_EQ(Scene::V1FxType(c.code), c.fx) << c.code;
    }
    struct Legacy
    {
        int code;
        bool known;
        int pp, fx;
    };
    const Legacy legacy[] = {{0, true, 0, 0},     {2, false, 0, 0},    {14, true, 1, Scene::FindFx("puddle")},
                             {130, true, 5, 6},   {193, true, 0, 2},   {194, true, 0, 3},
                             {195, false, 0, 0},  {255, false, 0, 0},  {-1, false, 0, 0}};
    for (const Legacy& c : legacy) {
        int pp = -7, fx = -7;
        EXPECT_EQ(Scene::LegacyTypes(c.code, pp, fx), c.known) << c.code;
        EXPECT_EQ(pp, c.pp) << c.code;
        EXPECT_EQ(fx, c.fx) << c.code;
    }
    Scene::ClearTerrainTypes();
    EXPECT_TRUE(Scene::TerrainFxTypes().empty());
    EXPECT_EQ(Scene::PPTypeCount(), 0);
    Scene::LoadBuiltInTerrainTypes();
}

TEST_F(Territory, AnAppliedLandEntityFreedWhileTheSceneGoesIsForgotten)
{
    eRefPtr<eGameEntity> a = Land("a", {4, 4, {100, 100, 0}, [](int, int) { return 5; }, nullptr});
    eRefPtr<eGameEntity> b = Land("b", {4, 4, {120, 100, 0}, [](int, int) { return 9; }, nullptr});
    ASSERT_EQ(Terrain::GetTerritory()->GetLandExtenders().size(), 2u);
    // Destroyed as the scene is torn down: nothing is reverted...
    Scene::SetLifeState(Scene::Destroying);
    b->Finalize();
    EXPECT_EQ(Terrain::GetTerritory()->GetLandExtenders().size(), 2u);
    // ...and when its extender goes, the territory no longer lists it.
    b.Reset();
    Entity::ClearDefinitions(true);
    ASSERT_EQ(Terrain::GetTerritory()->GetLandExtenders().size(), 1u);
    Scene::SetLifeState(Scene::Loading);
    a->SetInactive(true); // a's removal merges the others over its area again: none is dead
    EXPECT_TRUE(Terrain::GetTerritory()->GetLandExtenders().empty());
}

TEST_F(Territory, TheLandsPropertiesSwitchItAndOnlyWhatDiffersFromTheDefinitionIsSaved)
{
    DDA::ResetTypeRegistry();
    DDA::RegisterDataTypes();
    struct eTypesBack
    {
        ~eTypesBack() { DDA::ResetTypeRegistry(); }
    } typesBack;
    eRefPtr<eGameEntity> land = Land("a", {20, 20, {100, 100, 0}, [](int, int) { return 7; }, nullptr});
    Entity::eLandExtender* extender = Entity::eLandExtender::OfEntity(land.Get());
    ASSERT_NE(extender, nullptr);
    ASSERT_TRUE(extender->IsApplied());
    auto set = [&](const char* where, bool value) {
        DDA::ePropertyPath path(where);
        path.SetTrailing(false);
        DDA::eValue packed;
        DDA::Pack(value, packed);
        return DDA::SetProperty(*extender, path, packed, DDA::TypeOf<bool>());
    };
    auto saved = [&] {
        IO::eMemoryStream stream;
        eSDLWriter writer(stream);
        extender->Save(writer, Entity::eLandExtender::OfEntity(Entity::FindRawEntity("a")));
        EXPECT_TRUE(writer.Close());
        return std::string(reinterpret_cast<const char*>(stream.GetData()), size_t(stream.GetLength()));
    };
    EXPECT_EQ(saved(), "");
    // Switched off, the land leaves the territory; on again, it comes back.
    set("on", false);
    EXPECT_FALSE(extender->IsOn());
    EXPECT_FALSE(extender->IsApplied());
    EXPECT_TRUE(Terrain::GetTerritory()->GetLandExtenders().empty());
    EXPECT_EQ(Map().GetHeight(Vector3(150, 150, 0), 0), float(eHeightmap::kNoGround));
    set("update_entities", false);
    EXPECT_FALSE(extender->UpdatesEntities());
    const std::string off = saved();
    EXPECT_NE(off.find("On 0"), std::string::npos) << off;
    EXPECT_NE(off.find("UpdateEntities 0"), std::string::npos) << off;
    set("on", true);
    EXPECT_TRUE(extender->IsApplied());
    EXPECT_EQ(Terrain::GetTerritory()->GetLandExtenders().size(), 1u);
    EXPECT_EQ(Map().GetHeight(Vector3(150, 150, 0), 0), 7.0f);
    EXPECT_EQ(saved().find("On"), std::string::npos);
}

TEST_F(Territory, OverlappingPiecesShownAndHiddenInAnyOrderComposeAsARecompositionFromScratch)
{
    // A base under everything and four hills that overlap one another.
    eRefPtr<eGameEntity> base = Land("base", {40, 40, {0, 0, 0}, [](int, int) { return 5; }, nullptr});
    const ePiece hills[4] = {
        {8, 8, {100, 100, 0}, [](int i, int j) { return 20 + 3 * i + j; }, nullptr},
        {8, 6, {140, 120, 0}, [](int i, int j) { return 60 - 2 * i + j; }, nullptr},
        {6, 9, {120, 150, 0}, [](int i, int j) { return 30 + i * j; }, nullptr},
        {10, 10, {90, 90, 0}, [](int i, int) { return 25 + (i % 3) * 10; }, nullptr},
    };
    std::vector<eRefPtr<eGameEntity>> pieces;
    for (int k = 0; k < 4; ++k)
        pieces.push_back(Land("hill" + std::to_string(k), hills[k]));
    const eHeightmap::Level& l = Map().GetLevel(0);
    // What each hill writes on the base alone: the cells it raises, and to what.
    std::vector<std::vector<int>> alone(4);
    for (auto& piece : pieces)
        piece->SetInactive(true);
    const std::vector<eHeightmap::Cell> bare = l.cells;
    for (int k = 0; k < 4; ++k) {
        pieces[size_t(k)]->SetInactive(false);
        alone[size_t(k)].resize(l.cells.size());
        for (size_t c = 0; c < l.cells.size(); ++c)
            alone[size_t(k)][c] = l.cells[c].height != bare[c].height ? l.cells[c].height : INT32_MIN;
        pieces[size_t(k)]->SetInactive(true);
    }
    for (size_t c = 0; c < l.cells.size(); ++c)
        ASSERT_EQ(l.cells[c].height, bare[c].height) << "every hill gone again, cell " << c;

    std::mt19937 random(77);
    bool shown[4] = {false, false, false, false};
    for (int step = 0; step < 60; ++step) {
        const int k = int(random() % 4);
        shown[k] = !shown[k];
        pieces[size_t(k)]->SetInactive(!shown[k]);
        for (size_t c = 0; c < l.cells.size(); ++c) {
            int expected = bare[c].height;
            for (int h = 0; h < 4; ++h)
                if (shown[h])
                    expected = std::max(expected, alone[size_t(h)][c]);
            ASSERT_EQ(l.cells[c].height, expected) << "step " << step << " cell " << c;
        }
    }
}

TEST_F(Territory, HeightmapAndGrassPathsPassTheRepositorysNameCheckAndMismatchedCellsNameBothMaps)
{
    // A name that climbs out of the tree is refused before any file is opened.
    EXPECT_FATAL(Define("up_hmp", R"({game_entity {Extender "land" {Heightmap "/t/../../x.hmp"}}})"),
                 "Bad resource name \"/t/../../x.hmp\"");
    EXPECT_FATAL(Define("up_grs", R"({game_entity {Extender "grass" {Grass "/t/../../x.grs"}}})"),
                 "Bad resource name \"/t/../../x.grs\"");

    eRefPtr<eGameEntity> fine = Land("fine", {4, 4, {100, 100, 0}, [](int, int) { return 1; }, nullptr});
    Put("/t/coarse.hmp", TerrainTest::PieceBlock(4, 4, 0.0f, 0.0f, [](float, float) { return 1.0f; }, 20));
    eGameEntity* coarse =
        Define("coarse", R"({game_entity {Skeleton {Bone "b"}} {Extender "land" {Heightmap "/T/Coarse.hmp"}}})");
    EXPECT_FATAL(Place(*coarse, {300, 300, 0}), "Different grid cell sizes! the landscape has 10-unit cells, \"/T/Coarse.hmp\"");
}
