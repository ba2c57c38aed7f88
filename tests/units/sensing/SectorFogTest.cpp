// The sector fog: the fog layer works only while the running scene has its
// fog of war on; the grid's columns and half-cell edges, points off the
// grid, zones added and removed, and no entity fogged outside the running
// scene.
#include "render/eFogOfWar.h"
#include "visuals/eVisorMeshes.h"
#include "geometry/eBoundingAreas.h"
#include "render/eMaterial.h"
#include "scene/eSceneState.h"
#include "scene/eSceneValues.h"
#include "units/sensing/eSectorFog.h"
#include "visuals/eMultiMesh.h"

#include <gtest/gtest.h>

using Visibility::eSectorFog;

namespace {

// The lambda in MapOf captures nothing and reads the rectangle from here whenever the hook runs,
// so these values must outlive the MapOf call. The order is minimum x, minimum y, maximum x,
// maximum y.
float g_rect[4];

// Makes the fog see a map of the given size. ResetGrid comes last because the grid takes its cell
// counts from the rectangle, which must already be in place together with its hook.
void MapOf(float x0, float y0, float x1, float y1)
{
    g_rect[0] = x0, g_rect[1] = y0, g_rect[2] = x1, g_rect[3] = y1;
    Render::Fog::FogServices().mapRect = [](float rect[4]) {
        std::copy(g_rect, g_rect + 4, rect);
        return true;
    };
    eSectorFog::ResetGrid();
}

struct eFogFixture : ::testing::Test
{
    void SetUp() override
    {
        Render::Fog::Reset();
        Visibility::InstallSectorFog();
        eSectorFog::InitGrid();
    }
    void TearDown() override
    {
        // Scene values are global and SetUp does not set them, so whatever a test changed has to
        // be put back here or it would leak into the next one.
        Scene::SetLifeState(Scene::NoScene);
        Scene::SetFogMode(true);
        Scene::SetFogOption(0);
        Visibility::RemoveSectorFog();
        eSectorFog::InitGrid();
        Render::Fog::Reset();
    }
};

} // namespace

// The fifth row is the only one that works: scene loaded, fog mode on, option 1. Each other row
// departs from it in exactly one value, so a failure names the condition that was ignored.
TEST_F(eFogFixture, TheFogLayerWorksInTheRunningSceneWithTheFogOn)
{
    Render::Fog::e_LAYER_FOGOFWAR layer;
    struct Case
    {
        int life;
        bool mode;
        int option;
        bool work;
    } cases[] = {{Scene::NoScene, true, 1, false}, {Scene::Loading, true, 1, false}, {Scene::Loaded, false, 1, false},
                 {Scene::Loaded, true, 0, false},  {Scene::Loaded, true, 1, true},    {Scene::Destroying, true, 1, false}};
    for (const Case& c : cases) {
        Scene::SetLifeState(c.life);
        Scene::SetFogMode(c.mode);
        Scene::SetFogOption(c.option);
        EXPECT_EQ(layer.HasWork(), c.work) << c.life << " " << c.mode << " " << c.option;
    }
    Visibility::RemoveSectorFog();
    EXPECT_FALSE(layer.HasWork());
}

TEST_F(eFogFixture, AResetEmptiesTheVisorMeshes)
{
    Render::RegisterMaterialKinds();
    Render::Fog::GetSectorMesh(Render::Fog::VisorKey(7, 0), 0, Matrix34::Identity, 100.0f, 1.0f, 1.0f, false, 100.0f);
    // Stops the test if no mesh was stored, since a count of 0 after the reset would then prove
    // nothing.
    ASSERT_EQ(Render::Fog::VisorMeshCount(), 1u);
    Visibility::OnSectorFogReset();
    EXPECT_EQ(Render::Fog::VisorMeshCount(), 0u);
}

// A cell is about 60 units wide and the count is rounded down: 20000 / 60 gives 333, 100 / 60
// gives 1. A width of 30 would give 0 and is raised to 1. The height of 600 gives 10 rows
// throughout.
TEST_F(eFogFixture, ColumnsOfAboutThreeMetresAndAtLeastOne)
{
    struct Case
    {
        float width;
        int columns;
    } cases[] = {{20000.0f, 333}, {100.0f, 1}, {30.0f, 1}, {60.0f, 1}, {120.0f, 2}};
    for (const Case& c : cases) {
        MapOf(0, 0, c.width, 600);
        EXPECT_EQ(eSectorFog::CellsX(), c.columns) << c.width;
        EXPECT_EQ(eSectorFog::CellsY(), 10);
    }
}

// A zone over the whole map clears every cell; cell 0 reaches half a cell
// below the minimum, the last cell half a cell beyond the maximum.
TEST_F(eFogFixture, HalfCellEdgesAndPointsOffTheGrid)
{
    MapOf(0, 0, 600, 600); // ten cells of 60 each way
    EXPECT_TRUE(eSectorFog::TestPoint(Vector3(300, 300, 0))) << "no sector";
    // The radius of 2000 reaches well past the map corners, about 424 from the centre, so any
    // fogged point below is off the grid and not merely outside the zone.
    eSectorFog::SetZone(eBoundingCircle2(Vector2(300, 300), 2000), eTag("all"), true);
    eSectorFog::RebuildGrid(true);
    struct Case
    {
        float x;
        bool fogged;
    } cases[] = {{300, false}, {-29, false}, {-30, true}, {-200, true}, {629, false}, {630, true}, {5000, true}};
    // Half a cell is 30, so -29 and 629 are still clear, while the limits -30 and 630 already
    // count as off the grid and are fogged.
    for (const Case& c : cases)
        EXPECT_EQ(eSectorFog::TestPoint(Vector3(c.x, 300, 0)), c.fogged) << c.x;
}

TEST_F(eFogFixture, ARemovedZoneStaysClearedUntilTheNextFullRebuild)
{
    MapOf(0, 0, 1200, 1200);
    const eBoundingCircle2 zone(Vector2(300, 300), 200);
    eSectorFog::SetZone(zone, eTag("village"), true);
    eSectorFog::SetZone(zone, eTag("village"), true);
    ASSERT_EQ(eSectorFog::Sectors().size(), 1u) << "added twice, kept once";
    eSectorFog::RebuildGrid(true);
    EXPECT_FALSE(eSectorFog::TestPoint(Vector3(300, 300, 0)));
    EXPECT_TRUE(eSectorFog::TestPoint(Vector3(900, 900, 0)));
    // Removal goes by tag: the list of sectors shrinks at once, but the cells already cleared keep
    // their state. Removing a tag that was never added changes nothing.
    eSectorFog::SetZone(zone, eTag("village"), false);
    eSectorFog::SetZone(zone, eTag("elsewhere"), false);
    EXPECT_TRUE(eSectorFog::Sectors().empty());
    EXPECT_FALSE(eSectorFog::TestPoint(Vector3(300, 300, 0))) << "until the rebuild";
    eSectorFog::RebuildGrid(true);
    EXPECT_TRUE(eSectorFog::TestPoint(Vector3(300, 300, 0)));
}

TEST_F(eFogFixture, NothingIsFoggedOutsideTheRunningScene)
{
    MapOf(0, 0, 1200, 1200);
    eSectorFog::SetZone(eBoundingCircle2(Vector2(300, 300), 200), eTag("village"), true);
    for (int life : {Scene::NoScene, Scene::Loading, Scene::Destroying}) {
        Scene::SetLifeState(life);
        EXPECT_FALSE(eSectorFog::IsEntityFogged(Vector3(900, 900, 0), 10.0f)) << life;
    }
    Scene::SetLifeState(Scene::Loaded);
    // The same position was reported clear in the three other life states, so only the life state
    // makes the difference. The next position lies 50 from the zone's centre, inside its radius of
    // 200.
    EXPECT_TRUE(eSectorFog::IsEntityFogged(Vector3(900, 900, 0), 10.0f));
    EXPECT_FALSE(eSectorFog::IsEntityFogged(Vector3(350, 300, 0), 10.0f));
}
