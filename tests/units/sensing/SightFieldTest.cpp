// Sight queries over the visibility heightmap: the window, the cone and the
// wide curve, the view's lower edge, kind-2 cells inside and beyond the
// uncover distance, entities by their volumes (their own patch out of the
// way), hidden depth, the plain line and the overlay's tables.
#include "tests/units/ActorTestSupport.h"
#include "tests/entity/TerrainFixture.h"

#include "TestSupport.h"
#include "entity/terrain/eTerritory.h"
#include "units/sensing/eActorVision.h"
#include "units/sensing/eActorVisor.h"
#include "units/sensing/eSightField.h"
#include "units/sensing/eVisibilityHeightmap.h"

#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>

using namespace ActorTest;

namespace {

// The fixture keeps one flat world at height 0 with the heightmap built over it. Units stay in
// m_entities until TearDown, so the references and pointers its helpers return hold for the whole
// test.
class Sight : public eActorFixture
{
protected:
    void SetUp() override
    {
        eActorFixture::SetUp();
        Visibility::InstallHeightmap();
        Put("/mesh/t/block.bone", R"({bone "block"})");
        TerrainTest::GroundFrom(40, 40, 0.0f, 0.0f, [](float, float) { return 0.0f; });
        // Built last, because the map is made from the ground. Blocks spawned later still show up
        // in it, which the tests check through Kind and Level.
        Map().Build();
    }
    void TearDown() override
    {
        // Entities go while the heightmap and the territory still stand, since a static block has
        // a patch placed in that grid.
        m_entities.clear();
        Visibility::RemoveHeightmap();
        Terrain::ReleaseTerritory();
        eActorFixture::TearDown();
    }
    static eVisibilityHeightmap& Map() { return eVisibilityHeightmap::Instance(); }
    // A watcher whose eye stands at the height above the point, looking
    // along +x, with an inline profile of the keys.
    eActor& Watcher(const Vector3& at, float eyeHeight, const std::string& vision)
    {
        // The count makes each bone file and prototype name unique, so one test can have several
        // watchers with different eyes. Block shares the counter, and the differing name prefixes
        // keep the two apart.
        const std::string bone = "/mesh/t/eye" + std::to_string(++m_count) + ".bone";
        Put(bone, "{bone \"man\" {Bone \"head\" {Position 0 0 " + std::to_string(eyeHeight) + "}}}");
        eGameEntity* prototype = Define("watcher" + std::to_string(m_count),
                                        "{actor {Skeleton \"" + bone + "\"} {Volume \"v\" {Bone \"man\"} {Box 2 2 2}} "
                                        "{Sensor {visor \"eye\" {bone \"head\"} {vision " + vision + "}}}}");
        eRefPtr<eGameEntity> unit = Make(*prototype);
        unit->Placement().T = at;
        unit->Spawn();
        // Bound once the unit is placed and spawned, so the eye is ready before a test opens a
        // scope on it.
        static_cast<eActor&>(*unit).GetSensor().RebindVisors();
        m_entities.push_back(unit);
        return static_cast<eActor&>(*unit);
    }
    static const Actor::eVisor& Eye(eActor& actor)
    {
        // Works for actors made by Watcher, whose definition names its visor "eye"; neither the
        // visor list nor the result of Find is checked.
        return *actor.GetSensor().GetVisors()->Find(eTag("eye"));
    }
    // Puts a box with its foot at the point: the volume is centred, so it is raised by half its
    // height, and a box 30 high sits at 15 and spans 0 to 30. The able text goes inside the volume
    // and changes what it blocks.
    eGameEntity* Block(const Vector3& at, const Vector3& size, const char* able = "")
    {
        const std::string name = "block" + std::to_string(++m_count);
        const std::string text = "{game_entity {Skeleton \"/mesh/t/block.bone\"} {Volume \"v\" {Bone \"block\"} "
                                 "{Position 0 0 " +
                                 std::to_string(size.z / 2.0f) + "} {Box " + std::to_string(size.x) + " " +
                                 std::to_string(size.y) + " " + std::to_string(size.z) + "} " + able + "}}";
        eRefPtr<eGameEntity> entity = Make(*Define(name, text));
        entity->Placement().T = at;
        // Set before the spawn: only a static entity has its patch standing in the grid, and a
        // block without it would hide nothing.
        entity->SetStatic(true);
        entity->Spawn();
        m_entities.push_back(entity);
        return entity.Get();
    }
    std::vector<eRefPtr<eGameEntity>> m_entities;
    int m_count = 0;
};

// A wide view of 60 degrees to each side of +x. With uncover 0 it sees into no kind-2 cell, and
// the range a test hands to the scope is what cuts the view off.
const char* const kOpen = "{h_fov 120} {v_fov 120} {uncover 0} {radius 100}";

TEST_F(Sight, TheWindowTheEyesCellAndTheCone)
{
    eActor& watcher = Watcher(Vector3(140, 140, 0), 10.0f, kOpen);
    {
        // The braces matter: all scopes share the one field, so this one has to end before the
        // next is opened. Cells are 7 units wide, which puts the eye at 140 / 7 = 20.
        Visibility::eSightScope scope(Eye(watcher), 10.0f, nullptr);
        EXPECT_EQ(scope.Field().Half(), 2) << "10 units still make a 5 x 5 window";
        EXPECT_EQ(scope.Field().Size(), 5);
        EXPECT_EQ(scope.Field().EyeX(), 20);
    }
    Visibility::eSightScope scope(Eye(watcher), 500.0f, nullptr);
    const Visibility::eSightField& field = scope.Field();
    struct Case
    {
        Vector3 point;
        bool seen;
    };
    // Each refusal has one cause. The point beside lies 260 units off, well inside the range of
    // 500 but at 90 degrees; the far one is straight ahead but 760 units away. 138 / 7 = 19.7
    // still counts as cell 20, so that point is seen although it lies behind the eye.
    const Case cases[] = {
        {{141, 139, 5}, true},   // its own cell
        {{138, 140, 5}, true},   // its own cell, behind the eye
        {{300, 140, 5}, true},   // ahead
        {{100, 140, 5}, false},  // behind
        {{140, 400, 5}, false},  // beside, outside 120 degrees
        {{900, 140, 5}, false},  // beyond the range
        {{-300, 140, 5}, false}, // off the grid
    };
    for (const Case& c : cases)
        EXPECT_EQ(field.CanSeePoint(c.point), c.seen) << c.point.x << "," << c.point.y;
}

TEST_F(Sight, AnEyeOffTheGridSeesNothingAndWalksNoCellOffIt)
{
    // 40 x 40 samples of 10 units: cells 0..56. The eye stands 20 cells
    // west of the grid, looking east at points on it.
    eActor& watcher = Watcher(Vector3(-140, 140, 0), 10.0f, kOpen);
    // The range of 400 units is about 57 cells and the nearer point is only 22 cells from the eye,
    // so it is the eye's place, not the distance, that refuses it.
    Visibility::eSightScope scope(Eye(watcher), 400.0f, nullptr);
    const Visibility::eSightField& field = scope.Field();
    ASSERT_FALSE(field.EyeInWindow());
    // Starts at 0 so that the check below proves the failing call wrote 1e38 itself, the value
    // that stands for no sight height.
    float height = 0.0f;
    for (const Vector3& point : {Vector3(14, 140, 5), Vector3(100, 150, 5)}) {
        EXPECT_FALSE(field.CanSeePoint(point)) << point.x;
        EXPECT_FALSE(field.GetSightHeight(point, height)) << point.x;
        EXPECT_EQ(height, 1e38f);
        EXPECT_EQ(field.GetHiddenDepth(point), 1e38f);
    }
}

TEST_F(Sight, TheWideCurveBoundsTheSides)
{
    eActor& watcher = Watcher(Vector3(140, 140, 0), 10.0f, "{h_fov 90} {v_fov 120} {wide 2} {radius 100}");
    Visibility::eSightScope scope(Eye(watcher), 140.0f, nullptr);
    const Visibility::eSightField& field = scope.Field();
    // d = 20 cells, half angle 45 degrees: forward >= |side|^2 / (20 cos 45).
    EXPECT_TRUE(field.InCone(14, 0));
    EXPECT_TRUE(field.InCone(14, 3)) << "9 / 14.1 below 14";
    EXPECT_FALSE(field.InCone(3, 8)) << "64 / 14.1 above 3";
    EXPECT_FALSE(field.InCone(-2, 0));
    // 20 ahead and 1 aside is the root of 401, just over 20 cells, so the range is measured along
    // the slant and not by the forward part alone.
    EXPECT_FALSE(field.InCone(20, 1)) << "beyond the range";
}

TEST_F(Sight, ALineBelowTheViewsLowerEdgeIsNotSeen)
{
    eActor& narrow = Watcher(Vector3(140, 140, 0), 100.0f, "{h_fov 120} {v_fov 10} {radius 100}");
    eActor& wide = Watcher(Vector3(140, 140, 0), 100.0f, "{h_fov 120} {v_fov 170} {radius 100}");
    // 14 units ahead and 100 below the eye is about 82 degrees down: outside the 5 degrees below
    // level of the narrow view, inside the 85 of the wide one.
    const Vector3 below(154, 140, 0);
    {
        Visibility::eSightScope scope(Eye(narrow), 200.0f, nullptr);
        EXPECT_FALSE(scope.Field().CanSeePoint(below)) << "nothing stands in the way";
        EXPECT_TRUE(scope.Field().CanSeePoint(Vector3(154, 140, 100)));
    }
    Visibility::eSightScope scope(Eye(wide), 200.0f, nullptr);
    EXPECT_TRUE(scope.Field().CanSeePoint(below));
}

TEST_F(Sight, KindTwoCellsAreSeenIntoWithinTheUncoverDistance)
{
    // A bush (no obstacle flags: kind 2) three cells ahead of the eye.
    Block(Vector3(161, 140, 0), Vector3(4, 20, 30), "{Able clear {visible}}");
    // Guards the setup: were the bush filed as another kind, the uncover distance would not be
    // what decides the cases.
    ASSERT_EQ(Map().Kind(23, 20), 2);
    const Vector3 target(182, 140, 5);
    struct Case
    {
        const char* vision;
        bool seen;
    };
    // The bush is 3 cells from the eye, so 4.3 cells reach it and 2.6 do not. The profile's value
    // is scaled by 20 to units: 1.5 gives 30.
    const Case cases[] = {
        {"{h_fov 120} {v_fov 120} {uncover 0} {radius 100}", false},
        {"{h_fov 120} {v_fov 120} {uncover 1.5} {radius 100}", true},  // 30 units: 4.3 cells
        {"{h_fov 120} {v_fov 120} {uncover 0.9} {radius 100}", false}, // 18 units: 2.6 cells
    };
    for (const Case& c : cases) {
        eActor& watcher = Watcher(Vector3(140, 140, 0), 10.0f, c.vision);
        Visibility::eSightScope scope(Eye(watcher), 200.0f, nullptr);
        EXPECT_EQ(scope.Field().CanSeePoint(target), c.seen) << c.vision;
    }
    EXPECT_FALSE(Visibility::LineClear(Vector3(140, 140, 10), target, 0.0f));
    // LineClear takes its uncover distance in units already, so 30 here matches the profile's 1.5.
    EXPECT_TRUE(Visibility::LineClear(Vector3(140, 140, 10), target, 30.0f));
}

TEST_F(Sight, EntitiesAreSeenByTheirVolumesAndTheirOwnPatchIsLowered)
{
    eActor& watcher = Watcher(Vector3(140, 140, 0), 10.0f, kOpen);
    eGameEntity* house = Block(Vector3(210, 140, 0), Vector3(30, 30, 60));
    eGameEntity* behind = Block(Vector3(280, 140, 0), Vector3(10, 10, 20));
    // 60 aside at 70 ahead is about 41 degrees, within the view and clear of the house, so only
    // its volume can make it unseen.
    eGameEntity* ghost = Block(Vector3(210, 200, 0), Vector3(10, 10, 20), "{Able clear {bullet}}");
    const uint8_t roof = Map().Level(30, 20);
    // The third argument is a patch kept out of the grid while the scope lives, here the watcher's
    // own, so that it does not block its own eye.
    Visibility::eSightScope scope(Eye(watcher), 300.0f, watcher.GetVisibilityPatch());
    Visibility::eSightField& field = scope.Field();
    // One cache serves all three calls on purpose: the house leaves volume 0 in it, and the
    // refusal after it must reset volume and point to -1.
    Visibility::eSightCache cache;
    EXPECT_TRUE(field.CanSeeEntity(*house, cache)) << "its own roof does not hide it";
    EXPECT_EQ(cache.volume, 0);
    EXPECT_TRUE(house->GetVisibilityPatch()->placed) << "and it is back in the grid";
    EXPECT_EQ(Map().Level(30, 20), roof);
    EXPECT_FALSE(field.CanSeeEntity(*behind, cache)) << "the house stands between";
    EXPECT_EQ(cache.volume, -1);
    EXPECT_EQ(cache.point, -1);
    EXPECT_FALSE(field.CanSeeEntity(*ghost, cache)) << "no usable volume";

    // The depth is how far above the point the lowest free line passes. Clearing a roof of 60 from
    // an eye at 10, that line is still rising when it reaches 280.
    EXPECT_GT(field.GetHiddenDepth(Vector3(280, 140, 0)), 10.0f) << "the line passes high over the ground there";
    EXPECT_NEAR(field.GetHiddenDepth(Vector3(170, 140, 0)), 0.0f, 1.0f) << "open ground before the house";
    EXPECT_EQ(field.GetHiddenDepth(Vector3(-500, 140, 0)), 1e38f);
}

TEST_F(Sight, TheOneFieldIsNeverPreparedTwiceAndItsPatchAlwaysGoesBack)
{
    eActor& watcher = Watcher(Vector3(140, 140, 0), 10.0f, kOpen);
    eGameEntity* hut = Block(Vector3(140, 140, 0), Vector3(20, 20, 40));
    Entity::eVisibilityPatch* patch = hut->GetVisibilityPatch();
    const uint8_t raised = Map().Level(20, 20);
    try {
        Visibility::eSightScope scope(Eye(watcher), 100.0f, patch);
        EXPECT_FALSE(patch->placed);
        EXPECT_LT(Map().Level(20, 20), raised);
        EXPECT_FATAL(Visibility::eSightScope(Eye(watcher), 100.0f, nullptr), "sight field prepared twice at once");
        // Leaves the block by an exception, so the checks after it show that the scope's
        // destructor restores the patch and frees the field during unwinding too.
        throw std::runtime_error("leaving");
    } catch (const std::runtime_error&) {
    }
    EXPECT_TRUE(patch->placed);
    EXPECT_EQ(Map().Level(20, 20), raised);
    EXPECT_FALSE(Visibility::eSightField::Instance().IsPrepared());
    // A moving entity's patch is not written by a sight test.
    hut->SetStatic(false);
    {
        Visibility::eSightScope scope(Eye(watcher), 100.0f, patch);
    }
    EXPECT_FALSE(patch->placed);
}

TEST_F(Sight, PlainLinesAndTheOverlaysTables)
{
    Block(Vector3(210, 140, 0), Vector3(30, 30, 60));
    struct Line
    {
        Vector3 a, b;
        bool clear;
    };
    // The last line runs through the house as well, yet counts as clear: with an end off the grid
    // LineClear answers true, the opposite of CanSeePoint, which refuses such points.
    const Line lines[] = {
        {{140, 140, 10}, {142, 139, 0}, true},    // one cell
        {{140, 140, 10}, {280, 140, 10}, false},  // through the house
        {{140, 140, 100}, {280, 140, 100}, true}, // over it
        {{140, 100, 10}, {280, 100, 10}, true},   // beside it
        {{140, 140, 10}, {5000, 140, 10}, true},  // an end off the grid
    };
    for (const Line& l : lines)
        EXPECT_EQ(Visibility::LineClear(l.a, l.b, 0.0f), l.clear) << l.b.x << "," << l.b.y << "," << l.b.z;

    struct Colour
    {
        float height;
        uint32_t argb;
    };
    // The upper limits belong to the lower band: 5 and 25 keep its colour, and 5.1 already has the
    // next.
    const Colour colours[] = {{0, 0xFF0000FFu},  {5, 0xFF0000FFu},  {5.1f, 0xFFFF00FFu}, {25, 0xFFFF00FFu},
                              {40, 0xFFFFFF00u}, {60, 0xFF7FFF7Fu}, {61, 0xFFFF0000u}};
    for (const Colour& c : colours)
        EXPECT_EQ(Visibility::HeightmapDebugColor(c.height), c.argb) << c.height;
    const float distances[] = {999, 1001, 2001, 4001, 8001};
    // The step coarsens with the distance, but past 8000 it is 0, so a caller that advances by it
    // has to test for 0 first.
    const int32_t steps[] = {1, 2, 5, 10, 0};
    for (size_t i = 0; i < 5; ++i)
        EXPECT_EQ(Visibility::HeightmapDebugStep(Vector3(0, 0, 0), Vector3(distances[i], 0, 0)), steps[i]);
}

} // namespace
