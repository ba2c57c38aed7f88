// The visibility heightmap: the grid sampled from the terrain, the patches
// of stationary entities stamped into it and lifted again (overlaps, kinds,
// thin walls, posts, moving entities), the resampling under land changes
// and the grid of a scene without terrain.
#include "tests/entity/GameEntityFixture.h"
#include "tests/entity/TerrainFixture.h"

#include "TestSupport.h"
#include "data/eSDLReader.h"
#include "data/eSDLWriter.h"
#include "entity/eGameEntityServices.h"
#include "entity/extenders/eLandExtender.h"
#include "entity/terrain/eTerritory.h"
#include "io/eIOStreamMemory.h"
#include "scene/eSceneState.h"
#include "units/sensing/eVisibilityHeightmap.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

class Heightmap : public GameEntityTest::eFixture
{
protected:
    void SetUp() override
    {
        eFixture::SetUp();
        Visibility::InstallHeightmap();
        Put("/mesh/t/block.bone", R"({bone "block"})");
    }
    void TearDown() override
    {
        m_entities.clear();
        Visibility::RemoveHeightmap();
        Terrain::ReleaseTerritory();
        eFixture::TearDown();
    }
    static eVisibilityHeightmap& Map() { return eVisibilityHeightmap::Instance(); }
    // Flat ground at height 0 over 400 x 400 units (57 cells a side).
    void FlatGround()
    {
        TerrainTest::GroundFrom(40, 40, 0.0f, 0.0f, [](float, float) { return 0.0f; });
        Map().Build();
    }
    // A static entity with one box volume (full sizes, standing on its base).
    eGameEntity* Block(const char* name, const Vector3& at, const Vector3& size, const char* able = "")
    {
        const std::string text = std::string("{game_entity {Skeleton \"/mesh/t/block.bone\"} {Volume \"v\" {Bone \"block\"} "
                                             "{Position 0 0 ") +
                                 std::to_string(size.z / 2.0f) + "} {Box " + std::to_string(size.x) + " " +
                                 std::to_string(size.y) + " " + std::to_string(size.z) + "} " + able + "}}";
        eGameEntity* prototype = Define(name, text);
        eRefPtr<eGameEntity> entity = Make(*prototype);
        entity->Placement().T = at;
        entity->SetStatic(true);
        entity->Spawn();
        m_entities.push_back(entity);
        return entity.Get();
    }
    static std::vector<uint8_t> Levels()
    {
        std::vector<uint8_t> levels;
        for (int32_t cy = 0; cy < Map().Height(); ++cy)
            for (int32_t cx = 0; cx < Map().Width(); ++cx)
                levels.push_back(Map().Level(cx, cy));
        return levels;
    }
    static std::vector<int32_t> Kinds()
    {
        std::vector<int32_t> kinds;
        for (int32_t cy = 0; cy < Map().Height(); ++cy)
            for (int32_t cx = 0; cx < Map().Width(); ++cx)
                kinds.push_back(Map().Kind(cx, cy));
        return kinds;
    }
    static int32_t Cell(float world) { return int32_t(world / 7.0f); }
    std::vector<eRefPtr<eGameEntity>> m_entities;
};

TEST_F(Heightmap, TheGridSamplesTheTerrainAtItsNodes)
{
    TerrainTest::GroundFrom(24, 20, 0.0f, 0.0f, [](float x, float y) { return x * 0.5f + y * 0.25f; });
    Map().Build();
    ASSERT_EQ(Map().Width(), 240 / 7);
    ASSERT_EQ(Map().Height(), 200 / 7);
    float low = 0.0f, high = 0.0f;
    ASSERT_TRUE(Terrain::GetTerritory()->GetHeightRange(low, high));
    EXPECT_FLOAT_EQ(Map().Base(), low);
    EXPECT_FLOAT_EQ(Map().Top(), high + 240.0f);
    for (int32_t cy = 0; cy < Map().Height(); cy += 3)
        for (int32_t cx = 0; cx < Map().Width(); cx += 3) {
            const float ground = Terrain::GetTerritory()->GetHeight(7.0f * float(cx), 7.0f * float(cy));
            const float level = float(Map().Level(cx, cy));
            EXPECT_LE(Map().LevelHeight(level), ground + 1e-3f) << cx << "," << cy;
            EXPECT_GT(Map().LevelHeight(level + 1.0f), ground) << cx << "," << cy;
            EXPECT_EQ(Map().Kind(cx, cy), 0);
        }
    // The ground under a cell is the terrain's own sample, the last row
    // and column held to the terrain's grid.
    EXPECT_FLOAT_EQ(Map().GroundHeight(10, 10), std::floor(70.0f * 0.5f + 70.0f * 0.25f)) << "the sample at (7, 7)";
    EXPECT_FLOAT_EQ(Map().GroundHeight(1000, 1000), Map().GroundHeight(Map().Width() - 1, Map().Height() - 1));
}

TEST_F(Heightmap, AGridWithoutTerrainIsEmptyAndHoldsNoPatches)
{
    Terrain::CreateTerritory();
    Map().Build();
    EXPECT_TRUE(Map().IsEmpty());
    EXPECT_FLOAT_EQ(Map().Base(), 0.0f);
    EXPECT_FLOAT_EQ(Map().Top(), 1.0f);
    EXPECT_FLOAT_EQ(Map().Scale(), 256.0f);
    eGameEntity* block = Block("block", Vector3(100, 100, 0), Vector3(20, 20, 40));
    EXPECT_FALSE(block->GetVisibilityPatch()->placed) << "nothing is written before the grid exists";
}

TEST_F(Heightmap, LiftingTheFirstOfTwoOverlappingPatchesLeavesTheTerrainWithTheSecond)
{
    FlatGround();
    const std::vector<uint8_t> terrain = Levels();
    eGameEntity* a = Block("a", Vector3(100, 100, 0), Vector3(30, 30, 40));
    eGameEntity* b = Block("b", Vector3(115, 105, 0), Vector3(30, 30, 80));
    ASSERT_TRUE(a->GetVisibilityPatch()->placed);
    ASSERT_TRUE(b->GetVisibilityPatch()->placed);
    const uint8_t overlap = Map().Level(Cell(108), Cell(105));
    EXPECT_EQ(overlap, Map().ToLevel(80.0f)) << "the higher top wins";
    EXPECT_EQ(Map().Level(Cell(95), Cell(95)), Map().ToLevel(40.0f));

    a->SetStatic(false);
    EXPECT_FALSE(a->GetVisibilityPatch()->placed);
    const std::vector<uint8_t> withB = Levels();
    for (Entity::eVisibilityPatch* patch : std::vector<Entity::eVisibilityPatch*>{b->GetVisibilityPatch()})
        VisibilityPatch::Lift(*patch);
    EXPECT_EQ(Levels(), terrain) << "both lifted: the terrain alone";
    VisibilityPatch::Place(*b->GetVisibilityPatch());
    EXPECT_EQ(Levels(), withB) << "terrain plus B, as if A never was";

    // Placed again after B, A stacks on top; lifting B restores A's cells.
    a->SetStatic(true);
    VisibilityPatch::Lift(*b->GetVisibilityPatch());
    VisibilityPatch::Lift(*a->GetVisibilityPatch());
    EXPECT_EQ(Levels(), terrain);
}

TEST_F(Heightmap, AKindOneCellKeepsItsKindUnderAKindTwoPatchUntilThatIsLifted)
{
    FlatGround();
    const std::vector<int32_t> before = Kinds();
    eGameEntity* wall = Block("wall", Vector3(100, 100, 0), Vector3(30, 30, 20));
    eGameEntity* bush = Block("bush", Vector3(100, 100, 0), Vector3(30, 30, 30), "{Able clear {visible}}");
    EXPECT_EQ(Map().Kind(Cell(100), Cell(100)), 1) << "the wall's obstacle volume gives kind 1";
    EXPECT_EQ(Map().Level(Cell(100), Cell(100)), Map().ToLevel(30.0f));
    VisibilityPatch::Lift(*wall->GetVisibilityPatch());
    EXPECT_EQ(Map().Kind(Cell(100), Cell(100)), 2) << "the bush alone: kind 2";
    VisibilityPatch::Lift(*bush->GetVisibilityPatch());
    EXPECT_EQ(Kinds(), before);
}

TEST_F(Heightmap, ThinPostsFencesAndMovingEntities)
{
    FlatGround();
    // A post thinner than a cell between the nodes still raises the cell nearest to it.
    eGameEntity* post = Block("post", Vector3(101.5f, 101.5f, 0), Vector3(4, 1, 50), "{Able clear {visible}}");
    const Entity::eVisibilityPatch& patch = *post->GetVisibilityPatch();
    ASSERT_EQ(patch.cells.size(), 1u);
    EXPECT_EQ(patch.cells[0].cx, 14);
    EXPECT_EQ(patch.cells[0].kind, 1);
    EXPECT_EQ(Map().Level(14, 14), Map().ToLevel(50.0f));
    // Under 3.5 units both ways: a small patch, never written.
    eGameEntity* peg = Block("peg", Vector3(200, 200, 0), Vector3(2, 2, 50));
    EXPECT_TRUE(peg->GetVisibilityPatch()->small);
    EXPECT_EQ(Map().Level(Cell(200), Cell(200)), 0);

    // A fence 30 long and 2 thick: its top edge at 1-unit steps, once a cell.
    eGameEntity* fence = Block("fence", Vector3(150, 150, 0), Vector3(30, 2, 10));
    std::vector<int32_t> xs;
    for (const Entity::eVisibilityPatch::eCell& cell : fence->GetVisibilityPatch()->cells) {
        xs.push_back(cell.cx);
        EXPECT_EQ(cell.cy, 21);
        EXPECT_EQ(cell.level, Map().ToLevel(10.0f));
        EXPECT_EQ(cell.kind, 1);
    }
    EXPECT_EQ(xs, (std::vector<int32_t>{19, 20, 21, 22, 23}));

    // A moving vehicle has no patch in the grid; stopped, it is rebuilt where it stands.
    const std::vector<uint8_t> terrain = [&] {
        VisibilityPatch::Lift(*post->GetVisibilityPatch());
        VisibilityPatch::Lift(*fence->GetVisibilityPatch());
        return Levels();
    }();
    eGameEntity* truck = Block("truck", Vector3(300, 300, 0), Vector3(30, 20, 30));
    truck->SetStatic(false);
    EXPECT_EQ(Levels(), terrain);
    truck->Placement().T = Vector3(250, 300, 0);
    truck->UpdatePlacementAll();
    truck->SetStatic(true);
    EXPECT_EQ(Map().Level(Cell(250), Cell(300)), Map().ToLevel(30.0f)) << "placed anew: rebuilt";
    EXPECT_EQ(Map().Level(Cell(300) + 2, Cell(300)), 0);
}

// A stationary entity that grows or shrinks in place stamps its new size,
// as a patch built afresh (a loaded game's) would, and never leaves its
// old cells behind.
TEST_F(Heightmap, AStationaryEntityThatChangesScaleStampsItsNewSize)
{
    FlatGround();
    const std::vector<uint8_t> terrain = Levels();
    Scene::SetLifeState(Scene::Loaded);
    eGameEntity* crate = Block("crate", Vector3(140, 140, 0), Vector3(10, 10, 20));
    ASSERT_TRUE(crate->GetVisibilityPatch()->placed);
    const std::vector<uint8_t> small = Levels();
    for (const float scale : {3.0f, 0.5f}) {
        SCOPED_TRACE(scale);
        crate->SetScale(scale);
        ASSERT_FLOAT_EQ(crate->GetScale(), scale);
        const std::vector<uint8_t> scaled = Levels();
        VisibilityPatch::Update(*crate, *crate->GetVisibilityPatch(), true);
        EXPECT_EQ(scaled, Levels()) << "the grid after the change is the one a fresh build gives";
        EXPECT_NE(scaled, scale > 1.0f ? small : terrain);
    }
    EXPECT_EQ(Map().Level(Cell(140), Cell(140)), Map().ToLevel(10.0f)) << "half size: half the height";
    crate->SetScale(1.0f);
    EXPECT_EQ(Levels(), small);
    Scene::SetLifeState(Scene::NoScene);
}

TEST_F(Heightmap, ResamplingTakesTheNewGroundAndKeepsThePatches)
{
    FlatGround();
    Block("block", Vector3(100, 100, 0), Vector3(30, 30, 40));
    Terrain::eHeightmap::Level& ground = Terrain::GetTerritory()->GetHeightmap().EditLevel(0);
    for (int j = 5; j < 20; ++j)
        for (int i = 5; i < 20; ++i)
            ground.At(i, j).height = 20;
    Map().ResampleArea(*m_entities[0], 50.0f, 50.0f, 190.0f, 190.0f);
    EXPECT_EQ(Map().Level(Cell(100), Cell(100)), Map().ToLevel(40.0f)) << "the patch stays on top";
    EXPECT_EQ(Map().Level(Cell(150), Cell(150)), Map().ToLevel(20.0f));
    EXPECT_EQ(Map().Level(Cell(30), Cell(30)), 0) << "outside the area";

    TestSupport::LogCapture log;
    const std::vector<uint8_t> before = Levels();
    Map().ResampleArea(*m_entities[0], 5000.0f, 5000.0f, 6000.0f, 6000.0f);
    EXPECT_TRUE(log.Contains("Heightmap not patched with"));
    EXPECT_TRUE(log.Contains("outside area"));
    EXPECT_EQ(Levels(), before);

    // The land services reach it.
    ASSERT_NE(Entity::LandServices().updateVisibilityArea, nullptr);
}

// A grid built again (a second load) forgets its lists while patches still
// count as placed: lifting one then restores what its blocks hold, placing
// it again stamps it, and nothing is left behind.
TEST_F(Heightmap, APatchPlacedBeforeTheGridWasBuiltAgainLiftsCleanly)
{
    FlatGround();
    eGameEntity* a = Block("a", Vector3(100, 100, 0), Vector3(30, 30, 40));
    Map().Build();
    const std::vector<uint8_t> terrain = Levels();
    ASSERT_TRUE(a->GetVisibilityPatch()->placed);
    VisibilityPatch::Lift(*a->GetVisibilityPatch());
    EXPECT_EQ(Levels(), terrain);
    a->UpdateVisibilityPatch(true);
    EXPECT_EQ(Map().Level(Cell(100), Cell(100)), Map().ToLevel(40.0f));
    VisibilityPatch::Lift(*a->GetVisibilityPatch());
    EXPECT_EQ(Levels(), terrain);
}

// A patch is built where its entity stood when it was last placed anew; a
// soldier's volumes move with his bones while he stands still, so a load
// building it afresh would stamp other cells than the unsaved game keeps.
// A saved game keeps the cells as built; a save without them builds anew,
// and a broken one is refused.
TEST_F(Heightmap, ASavedPatchComesBackWithTheCellsItWasBuiltWith)
{
    FlatGround();
    const std::vector<uint8_t> terrain = Levels();
    eGameEntity* crate = Block("crate", Vector3(140, 140, 0), Vector3(10, 10, 20), "{Able clear {visible}}");
    ASSERT_TRUE(crate->GetVisibilityPatch()->placed);
    const std::vector<uint8_t> stamped = Levels();
    ASSERT_NE(stamped, terrain);
    Scene::SetSaveContentMask(Scene::SaveGameState);
    IO::eMemoryStream stream;
    {
        eSDLWriter writer(stream);
        writer.PushKeywords(eGameEntity::GameKeywords());
        crate->SaveGameEntityPart(writer, nullptr);
        writer.PopKeywords();
        ASSERT_TRUE(writer.Close());
    }
    const std::string saved(reinterpret_cast<const char*>(stream.GetData()), size_t(stream.GetLength()));
    const size_t block = saved.find("{SightPatch ");
    ASSERT_NE(block, std::string::npos) << saved;
    const std::string patchBlock = saved.substr(block, saved.find('}', block) + 1 - block);
    VisibilityPatch::Lift(*crate->GetVisibilityPatch());
    ASSERT_EQ(Levels(), terrain);

    // Loaded where a fresh build would stamp cells 60 units off.
    const auto load = [&](const std::string& text) {
        eRefPtr<eGameEntity> entity = Make(*dynamic_cast<eGameEntity*>(Entity::FindRawEntity("crate")));
        Put("/t/patch", text);
        eSDLReader reader(std::string("/t/patch"));
        entity->LoadBlocks(reader);
        entity->Placement().T = Vector3(200, 140, 0);
        entity->SetStatic(true);
        entity->Spawn();
        m_entities.push_back(entity);
        return entity.Get();
    };
    eGameEntity* loaded = load(patchBlock);
    ASSERT_NE(loaded->GetVisibilityPatch(), nullptr);
    EXPECT_TRUE(loaded->GetVisibilityPatch()->placed);
    EXPECT_EQ(Levels(), stamped) << "the saved cells, not a build where it stands now";
    std::string again;
    {
        IO::eMemoryStream out;
        eSDLWriter writer(out);
        writer.PushKeywords(eGameEntity::GameKeywords());
        loaded->SaveGameEntityPart(writer, nullptr);
        writer.PopKeywords();
        ASSERT_TRUE(writer.Close());
        again.assign(reinterpret_cast<const char*>(out.GetData()), size_t(out.GetLength()));
    }
    EXPECT_NE(again.find(patchBlock), std::string::npos) << again;
    // The next update that builds anew (placed again) takes where it stands.
    loaded->UpdatePlacementAll();
    loaded->SetStatic(true);
    VisibilityPatch::Update(*loaded, *loaded->GetVisibilityPatch(), false);
    EXPECT_EQ(Map().Level(Cell(200), Cell(140)), Map().ToLevel(20.0f));
    EXPECT_EQ(Map().Level(Cell(140), Cell(140)), 0);
    VisibilityPatch::Lift(*loaded->GetVisibilityPatch());

    eGameEntity* older = load("");
    EXPECT_EQ(Map().Level(Cell(200), Cell(140)), Map().ToLevel(20.0f)) << "a save without the cells builds anew";
    VisibilityPatch::Lift(*older->GetVisibilityPatch());
    EXPECT_EQ(Levels(), terrain);

    EXPECT_FATAL(load("{SightPatch 3 0 1 20 20 300 1}"), "");
    Scene::SetSaveContentMask(0);
}

// A broken sight patch in a saved game stops the load with the reason, the
// file and the line; cells a save lists off the grid (which no build makes)
// are left out, and the patch's cells on it are written and lifted as ever.
TEST_F(Heightmap, ABrokenSavedPatchNamesTheFileAndCellsOffTheGridAreLeftOut)
{
    FlatGround();
    const std::vector<uint8_t> terrain = Levels();
    // The stamp a patch of a crate spawned there gets, as a save holds it.
    eGameEntity* built = Block("crate", Vector3(140, 140, 0), Vector3(10, 10, 20), "{Able clear {visible}}");
    const std::string stamp = std::to_string(built->GetVisibilityPatch()->placementStamp);
    VisibilityPatch::Lift(*built->GetVisibilityPatch());
    ASSERT_EQ(Levels(), terrain);
    const auto load = [&](const std::string& text) {
        eRefPtr<eGameEntity> entity = Make(*dynamic_cast<eGameEntity*>(Entity::FindRawEntity("crate")));
        Put("/t/broken_patch", text);
        eSDLReader reader(std::string("/t/broken_patch"));
        entity->LoadBlocks(reader);
        entity->Placement().T = Vector3(140, 140, 0);
        entity->SetStatic(true);
        entity->Spawn();
        m_entities.push_back(entity);
        return entity.Get();
    };
    struct Case
    {
        const char* text;
        const char* reason;
    };
    const Case cases[] = {
        {"{SightPatch 3 0 1 20 20 300 1}", "Integer out of range: 300 (from 0 to 255)"},
        {"{SightPatch 3 0 1 20 20 10 3}", "Integer out of range: 3 (from 1 to 2)"},
        {"{SightPatch 3 0 1 20 20 10 0}", "Integer out of range: 0 (from 1 to 2)"},
        {"{SightPatch 3 2 1 20 20 10 1}", "Integer out of range: 2 (from 0 to 1)"},
        {"{SightPatch 3 0 -1}", "Integer out of range: -1 (from 0 to 16777216)"},
        {"{SightPatch 3 0 1 20 -4 10 1}", "Integer out of range: -4 (from 0 to 2147483647)"},
        {"{SightPatch 70000 0 1 20 20 10 1}", "Integer out of range: 70000 (from -32768 to 32767)"},
        {"{SightPatch 3 0 1 20 x 10 1}", "Integer expected"},
        {"{SightPatch 3 0 2 20 20 10 1}", "Integer expected"},
        // A count far past the cells given fails at the block's end.
        {"{SightPatch 3 0 16777216 20 20 10 1}", "Integer expected"},
    };
    for (const Case& c : cases) {
        try {
            load(c.text);
            ADD_FAILURE() << "no fatal error from " << c.text;
        } catch (const TestSupport::FatalError& e) {
            const std::string message = e.what();
            EXPECT_NE(message.find(c.reason), std::string::npos) << c.text << ": " << message;
            EXPECT_NE(message.find("file \"/t/broken_patch\", line 1"), std::string::npos) << c.text << ": " << message;
        }
    }
    EXPECT_EQ(Levels(), terrain) << "no broken patch was written";

    // Cell (20, 20) on the grid, (5000, 20) and (20, 900) off it; the grid is
    // 57 cells a side.
    eGameEntity* loaded = load("{SightPatch " + stamp + " 0 3 5000 20 40 1 20 20 40 1 20 900 40 1}");
    ASSERT_TRUE(loaded->GetVisibilityPatch()->placed);
    std::vector<uint8_t> expected = terrain;
    expected[size_t(20) * size_t(Map().Width()) + 20] = 40;
    EXPECT_EQ(Levels(), expected);
    EXPECT_EQ(Map().Kind(20, 20), 1);
    // A second patch over the same cell comes and goes around it.
    eGameEntity* over = Block("over", Vector3(140, 140, 0), Vector3(10, 10, 30), "{Able clear {visible}}");
    VisibilityPatch::Lift(*loaded->GetVisibilityPatch());
    VisibilityPatch::Lift(*over->GetVisibilityPatch());
    EXPECT_EQ(Levels(), terrain);
    // Wholly off the grid: nothing is written, placing and lifting are safe.
    eGameEntity* away = load("{SightPatch " + stamp + " 0 2 900 900 40 1 70 3000 40 1}");
    EXPECT_TRUE(away->GetVisibilityPatch()->placed);
    EXPECT_EQ(Levels(), terrain);
    VisibilityPatch::Lift(*away->GetVisibilityPatch());
    EXPECT_EQ(Levels(), terrain);
}

TEST_F(Heightmap, NearestNodeRoundsAtHalfACell)
{
    FlatGround();
    struct Case
    {
        float x, y;
        eGridNode node;
    };
    const Case cases[] = {
        {0.0f, 0.0f, {0, 0}}, {3.5f, 3.6f, {0, 1}}, {10.4f, 10.6f, {1, 2}}, {-3.0f, 700.0f, {0, 100}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Map().NearestNode(Vector3(c.x, c.y, 0.0f)), c.node) << c.x << "," << c.y;
}

} // namespace
