// Sight on the shipped demo mission: the grid built as the mission loads
// follows the terrain and carries the house's patch; a line from the blue
// rifleman through the house is blocked and one over open ground is clear;
// the soldiers' eyes and the truck's cab visor come from the shipped
// profiles, and the unmasking profiles are the scene's.
#include "SceneFixture.h"

#include "ai/orders/eUnitStateOrders.h"
#include "ai/paths/eCoverRequest.h"
#include "core/eQuantControl.h"
#include "entity/eGameEntity.h"
#include "entity/eGameEntityServices.h"
#include "entity/terrain/eTerritory.h"
#include "scene/battle/eScene.h"
#include "scene/battle/eSceneManager.h"
#include "scene/eSceneIds.h"
#include "units/actor/eActor.h"
#include "units/actor/eCoverPlace.h"
#include "units/chassis/eChassis.h"
#include "units/eBrain.h"
#include "units/eOrderComplex.h"
#include "units/sensing/eActorSensor.h"
#include "units/sensing/eActorUnmasking.h"
#include "units/sensing/eActorVision.h"
#include "units/sensing/eActorVisor.h"
#include "units/sensing/eSightField.h"
#include "units/sensing/eVisibilityHeightmap.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

using ShippedSight = SceneTest::eShippedFixture;

Vector3 OnGround(float x, float y, float above)
{
    return Vector3(x, y, Terrain::GetTerritory()->GetHeight(x, y) + above);
}

} // namespace

TEST_F(ShippedSight, TheDemoGridCarriesTheHouseAndBlocksTheLineThroughIt)
{
    StartDemo();
    const eVisibilityHeightmap& map = eVisibilityHeightmap::Instance();
    ASSERT_FALSE(map.IsEmpty());
    // Open ground: the grid's level is the terrain's at the node.
    const eGridNode open = map.NearestNode(Vector3(1300, 1000, 0));
    EXPECT_EQ(map.Level(open.cx, open.cy),
              map.ToLevel(Terrain::GetTerritory()->GetHeight(map.OriginX() + 7.0f * float(open.cx),
                                                             map.OriginY() + 7.0f * float(open.cy))));
    eEntity* found = Scene::FindEntityById(0x800a);
    ASSERT_TRUE(found && (found->GetKind() & eEntity::KindGameEntity));
    eGameEntity* house = static_cast<eGameEntity*>(found);
    ASSERT_NE(house, nullptr);
    ASSERT_NE(house->GetVisibilityPatch(), nullptr);
    // Standing still a moment, the house is stationary and stamps its patch.
    for (int q = 0; q < 10; ++q)
        eQuantControl::Instance().RunQuant();
    ASSERT_TRUE(house->IsStatic());
    EXPECT_TRUE(house->GetVisibilityPatch()->placed);
    const eGridNode roof = map.NearestNode(house->GetPosition());
    EXPECT_GT(map.LevelHeight(float(map.Level(roof.cx, roof.cy))),
              Terrain::GetTerritory()->GetHeight(house->GetPosition().x, house->GetPosition().y) + 30.0f);

    eActor* rifleman = eActor::Cast(Scene::FindEntityById(0x8000));
    ASSERT_NE(rifleman, nullptr);
    const Vector3 eye = rifleman->GetPosition() + Vector3(0, 0, 30);
    EXPECT_FALSE(Visibility::LineClear(eye, OnGround(1940, 1520, 10), 0.0f)) << "through the house";
    EXPECT_TRUE(Visibility::LineClear(eye, OnGround(1300, 1200, 10), 0.0f)) << "over open ground";

    // The rifleman's eye on his head sees with the shipped soldier profile.
    Actor::eVisors* visors = rifleman->GetSensor().GetVisors();
    ASSERT_NE(visors, nullptr);
    Actor::eVisor* head = visors->Find(eTag("eye"));
    ASSERT_NE(head, nullptr);
    EXPECT_EQ(head->GetVision(), Actor::Vision::FindVision(eTag("soldier")));
    EXPECT_NE(head->GetEyeBone(), nullptr);
    EXPECT_EQ(head->GetOwnerActor(), rifleman) << "his own head, not his definition's";
    EXPECT_NEAR(head->GetEyePosition().x, rifleman->GetPosition().x, 40.0f);
    EXPECT_NEAR(head->GetEyePosition().y, rifleman->GetPosition().y, 40.0f);
    EXPECT_TRUE(head->IsActive());
    // The truck's cab visor has its two seats counted and sees only while manned.
    eActor* truck = eActor::Cast(Scene::FindEntityById(0x8007));
    ASSERT_NE(truck, nullptr);
    Actor::eVisor* cab = truck->GetSensor().GetVisors()->Find(eTag("cab"));
    ASSERT_NE(cab, nullptr);
    EXPECT_EQ(cab->GetVision(), Actor::Vision::FindVision(eTag("vehicle")));
    EXPECT_EQ(cab->GetOwnerActor(), truck);
    EXPECT_EQ(cab->placeCount, 2);
    EXPECT_EQ(cab->IsActive(), cab->occupantCount > 0);
    EXPECT_TRUE(Actor::Vision::FindVision(eTag("vehicle"))->wide);

    EXPECT_NE(Actor::Unmask::FindProfile("default"), nullptr);
    Scene::Manager()->Unload();
    EXPECT_TRUE(map.IsEmpty()) << "cleared with the scene";
    EXPECT_EQ(Actor::Unmask::GetProfileCount(), 0);
}

TEST_F(ShippedSight, AStandingSoldierStampsHisShapeAndHidesWhatIsBehindHimButNotFromHimself)
{
    StartDemo();
    eActor* sniper = eActor::Cast(Scene::FindEntityById(0x8002));
    ASSERT_NE(sniper, nullptr);
    for (int q = 0; q < 10; ++q)
        eQuantControl::Instance().RunQuant();
    ASSERT_TRUE(sniper->IsStatic()) << "standing still";
    Entity::eVisibilityPatch* patch = sniper->GetVisibilityPatch();
    ASSERT_NE(patch, nullptr);
    ASSERT_TRUE(patch->placed);
    EXPECT_FALSE(patch->small);
    // His highest cell: at least knee high, on his feet.
    const eVisibilityHeightmap& map = eVisibilityHeightmap::Instance();
    ASSERT_FALSE(patch->cells.empty());
    const auto top = std::max_element(patch->cells.begin(), patch->cells.end(),
                                      [](const auto& a, const auto& b) { return a.level < b.level; });
    const float x = map.OriginX() + 7.0f * float(top->cx), y = map.OriginY() + 7.0f * float(top->cy);
    EXPECT_GT(map.LevelHeight(float(top->level)), map.GroundHeight(top->cx, top->cy) + 15.0f);
    EXPECT_LT(Vector2::Distance(Vector2(x, y), sniper->GetPosition().XY()), 7.0f);
    // A line at knee height through that cell, from 2 m before to 2 m behind.
    const Vector3 before = OnGround(x - 40.0f, y, 12.0f), behind = OnGround(x + 40.0f, y, 12.0f);
    EXPECT_FALSE(Visibility::LineClear(before, behind, 0.0f)) << "he stands in the way";
    // His own sensor lifts his patch for his own sight.
    VisibilityPatch::Raise(*patch);
    EXPECT_TRUE(Visibility::LineClear(before, behind, 0.0f)) << "open ground without him";
    VisibilityPatch::Lower(*patch);
    EXPECT_TRUE(patch->placed);
    EXPECT_FALSE(Visibility::LineClear(before, behind, 0.0f)) << "and back in the grid";
    Scene::Manager()->Unload();
}


// A cover place in the open beside a standing enemy is in his sight: the
// exposure check looks from his eye with his own shape out of the grid, as
// his sensor does. His shape here is stamped wider and above his eye (a
// man by a stack of his own gear): in the grid, it hid every place round him.
TEST_F(ShippedSight, ThePlacesBesideAStandingEnemyAreInHisSightForTheCoverSearch)
{
    StartDemo();
    eActor* sniper = eActor::Cast(Scene::FindEntityById(0x8002));
    ASSERT_NE(sniper, nullptr);
    for (int q = 0; q < 10; ++q)
        eQuantControl::Instance().RunQuant();
    Entity::eVisibilityPatch* patch = sniper->GetVisibilityPatch();
    ASSERT_NE(patch, nullptr);
    ASSERT_TRUE(patch->placed) << "standing still, he stamps his shape";
    ASSERT_EQ(patch->cells.size(), 1u);
    ASSERT_NE(sniper->GetSensor().GetVisors(), nullptr);
    // His cell and the eight round it, at the grid's top level.
    VisibilityPatch::Raise(*patch);
    const Entity::eVisibilityPatch::eCell own = patch->cells[0];
    patch->cells.clear();
    for (int dx = -1; dx <= 1; ++dx)
        for (int dy = -1; dy <= 1; ++dy) {
            Entity::eVisibilityPatch::eCell cell = own;
            cell.cx += dx;
            cell.cy += dy;
            cell.level = 255;
            patch->cells.push_back(cell);
        }
    VisibilityPatch::Lower(*patch);
    const eVisibilityHeightmap& map = eVisibilityHeightmap::Instance();
    ASSERT_GT(map.LevelHeight(255.0f), sniper->GetSensor().GetVisors()->At(0).GetEyePosition().z);

    Actor::eSensorSubject enemy;
    enemy.link = sniper;
    const Vector2 at = sniper->GetPosition().XY();
    Cover::eRequest request(nullptr, at, 200.0f);
    for (const Vector2& offset : {Vector2(40.0f, 0.0f), Vector2(-40.0f, 0.0f), Vector2(0.0f, 40.0f)}) {
        Cover::ePlace place;
        place.MakeAt(Vector2(at.x + offset.x, at.y + offset.y), Cover::TypeSnipeCover);
        request.results.push_back(place);
    }
    request.MeasureExposure({&enemy}, nullptr);
    for (const Cover::ePlace& place : request.results)
        EXPECT_EQ(place.exposure & 3u, 3u) << "2 m from him at " << place.position.x - at.x << " "
                                           << place.position.y - at.y;
    EXPECT_TRUE(patch->placed && !patch->lifted) << "his shape is back in the grid";
    // From a point beside him his shape still hides what lies beyond it.
    const Vector3 west = OnGround(at.x - 60.0f, at.y, 12.0f), east = OnGround(at.x + 60.0f, at.y, 12.0f);
    EXPECT_FALSE(Visibility::LineClear(west, east, 0.0f));
    Scene::Manager()->Unload();
}

// The cover search weighs a place as the enemy would see it once the seeker
// stands there: the seeker's shape where he stands now leaves the grid, as
// do a mounted gun's carrier and crew when the gun is the enemy (its sensor
// looks past them). Here each shape is stamped as a wall above the enemy's
// eye, 3 cells before a place 6 cells off; the same wall as the shape of a
// soldier who is neither still hides the place.
TEST_F(ShippedSight, TheCoverSearchWeighsPlacesWithoutTheSeekersShapeOrTheEnemyGunsCarrier)
{
    const struct
    {
        const char* name;
        uint16_t enemy;
        uint16_t wallOf; // 0: the enemy's carrier
        bool seeker;     // the wall's owner seeks the cover
        bool seen;
    } cases[] = {
        {"the seeker's own shape", 0x8002, 0x8000, true, true},
        {"another soldier's shape", 0x8002, 0x8000, false, false},
        {"the enemy gun's carrier", 0x8011, 0, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        StartDemo();
        for (int q = 0; q < 10; ++q)
            eQuantControl::Instance().RunQuant();
        eActor* enemy = eActor::Cast(Scene::FindEntityById(c.enemy));
        ASSERT_NE(enemy, nullptr);
        ASSERT_NE(enemy->GetSensor().GetVisors(), nullptr);
        eGameEntity* owner = c.wallOf ? Scene::FindEntityById(c.wallOf) : enemy->GetCarrier();
        ASSERT_NE(owner, nullptr);
        Entity::eVisibilityPatch* patch = owner->GetVisibilityPatch();
        ASSERT_NE(patch, nullptr);
        ASSERT_TRUE(patch->placed) << "standing still, it stamps its shape";

        const eVisibilityHeightmap& map = eVisibilityHeightmap::Instance();
        const Vector3 eye = enemy->GetSensor().GetVisors()->At(0).GetEyePosition();
        ASSERT_GT(map.LevelHeight(255.0f), eye.z);
        const eGridNode from = map.NearestNode(eye);
        VisibilityPatch::Raise(*patch);
        patch->cells.clear();
        for (int dy = -2; dy <= 2; ++dy) {
            Entity::eVisibilityPatch::eCell cell;
            cell.cx = from.cx + 3;
            cell.cy = from.cy + dy;
            cell.level = 255;
            cell.kind = 1;
            patch->cells.push_back(cell);
        }
        patch->x0 = patch->x1 = from.cx + 3;
        patch->y0 = from.cy - 2;
        patch->y1 = from.cy + 2;
        VisibilityPatch::Lower(*patch);

        Actor::eSensorSubject subject;
        subject.link = enemy;
        const Vector2 place(map.OriginX() + 7.0f * float(from.cx + 6), map.OriginY() + 7.0f * float(from.cy));
        Cover::eRequest request(c.seeker ? owner : nullptr, place, 100.0f);
        Cover::ePlace weighed;
        weighed.MakeAt(place, Cover::TypeSnipeCover);
        request.results.push_back(weighed);
        request.MeasureExposure({&subject}, nullptr);
        EXPECT_EQ(request.results[0].exposure & 3u, c.seen ? 3u : 0u);
        EXPECT_TRUE(patch->placed && !patch->lifted) << "the shape is back in the grid";
        EXPECT_FALSE(Visibility::LineClear(OnGround(place.x - 42.0f, place.y, 12.0f), OnGround(place.x, place.y, 12.0f),
                                           0.0f))
            << "the wall still stands between";
        Scene::Manager()->Unload();
    }
}

// A look puts back only the patches it took out. The truck gun's look lifts
// its truck and crew; a test of whether it sees the truck itself (or its
// crewman, or an outer lift of the gun's own shape) must leave them out for
// the rest of that look, and every one is back in the grid at its end.
TEST_F(ShippedSight, ALookedAtPatchAlreadyOutOfTheGridStaysOutUntilItsLifterPutsItBack)
{
    StartDemo();
    for (int q = 0; q < 10; ++q)
        eQuantControl::Instance().RunQuant();
    eActor* gun = eActor::Cast(Scene::FindEntityById(0x8011));
    ASSERT_NE(gun, nullptr);
    ASSERT_NE(gun->GetSensor().GetVisors(), nullptr);
    ASSERT_GT(gun->GetSensor().GetVisors()->Count(), 0u);
    eGameEntity* truck = gun->GetCarrier();
    eGameEntity* crew = Scene::FindEntityById(0x80EA);
    ASSERT_NE(truck, nullptr);
    ASSERT_NE(crew, nullptr);
    Entity::eVisibilityPatch* truckPatch = truck->GetVisibilityPatch();
    Entity::eVisibilityPatch* crewPatch = crew->GetVisibilityPatch();
    Entity::eVisibilityPatch* gunPatch = gun->GetVisibilityPatch();
    ASSERT_TRUE(truckPatch && truckPatch->placed) << "the standing truck stamps its shape";
    ASSERT_NE(crewPatch, nullptr);
    const bool crewPlaced = crewPatch->placed;
    const Actor::eVisor& visor = gun->GetSensor().GetVisors()->At(0);
    {
        Visibility::eLiftScope mounts;
        mounts.LiftMounts(*gun, gunPatch);
        EXPECT_FALSE(truckPatch->placed);
        EXPECT_FALSE(crewPatch->placed);
        Visibility::eSightScope scope(visor, 2000.0f, gunPatch);
        ASSERT_TRUE(scope.Field().EyeInWindow()) << "the test below would not lift anything";
        for (eGameEntity* looked : {truck, crew}) {
            Visibility::eSightCache cache;
            scope.Field().CanSeeEntity(*looked, cache);
            EXPECT_FALSE(truckPatch->placed) << "the truck stays out after a look at " << std::hex << uint16_t(looked->GetSlotId());
            EXPECT_FALSE(crewPatch->placed) << "the crew stays out after a look at " << std::hex << uint16_t(looked->GetSlotId());
        }
    }
    EXPECT_TRUE(truckPatch->placed && !truckPatch->lifted) << "back once the look ends";
    EXPECT_EQ(crewPatch->placed, crewPlaced);
    EXPECT_FALSE(crewPatch->lifted);
    // The same for the looker's own shape, lifted round a sight scope.
    eActor* sniper = eActor::Cast(Scene::FindEntityById(0x8002));
    ASSERT_NE(sniper, nullptr);
    ASSERT_NE(sniper->GetSensor().GetVisors(), nullptr);
    Entity::eVisibilityPatch* own = sniper->GetVisibilityPatch();
    ASSERT_TRUE(own && own->placed) << "standing still, he stamps his shape";
    {
        Visibility::eLiftScope outer;
        outer.Lift(sniper);
        { Visibility::eSightScope scope(sniper->GetSensor().GetVisors()->At(0), 2000.0f, own); }
        EXPECT_FALSE(own->placed) << "the scope's end leaves the outer lift standing";
    }
    EXPECT_TRUE(own->placed && !own->lifted);
    Scene::Manager()->Unload();
}

// A soldier's stamp follows his pose: standing his body is the top, squatting
// lower, and lying he stamps his body laid down, not the upright flight box
// on his root bone (which stood 0.9 m over him): a line at knee height
// passes over him. Where that box is hit the cells stay of the solid kind.
TEST_F(ShippedSight, ASoldiersStampFollowsHisPose)
{
    struct eCase
    {
        int pose;
        float lowest, highest; // his top above the ground, world units
        bool blocksKneeLine;
    };
    const eCase cases[] = {{0, 25.0f, 40.0f, true}, {2, 15.0f, 28.0f, true}, {1, 2.0f, 10.0f, false}};
    float standing = 0.0f;
    for (const eCase& test : cases) {
        SCOPED_TRACE(testing::Message() << "pose " << test.pose);
        StartDemo();
        SetPatrolAside();
        eActor* sniper = eActor::Cast(Scene::FindEntityById(0x8002));
        ASSERT_NE(sniper, nullptr);
        sniper->GetBrain()->GetOrders().Truncate(0);
        eActor::OrderMode mode;
        mode.flags = 1;
        sniper->AddOrder(Order::eMovementChange::Create(test.pose, -1, 1), mode);
        for (int q = 0; q < 200; ++q)
            eQuantControl::Instance().RunQuant();
        ASSERT_EQ(sniper->GetChassis().GetCurrentPose(), test.pose);
        ASSERT_TRUE(sniper->IsStatic());
        Entity::eVisibilityPatch* patch = sniper->GetVisibilityPatch();
        ASSERT_NE(patch, nullptr);
        ASSERT_TRUE(patch->placed);
        ASSERT_FALSE(patch->cells.empty());
        const eVisibilityHeightmap& map = eVisibilityHeightmap::Instance();
        const auto top = std::max_element(patch->cells.begin(), patch->cells.end(),
                                          [](const auto& a, const auto& b) { return a.level < b.level; });
        const float height = map.LevelHeight(float(top->level)) - map.GroundHeight(top->cx, top->cy);
        EXPECT_GT(height, test.lowest);
        EXPECT_LT(height, test.highest);
        if (test.pose == 0)
            standing = height;
        else
            EXPECT_LT(height, standing) << "lower than standing";
        EXPECT_TRUE(std::any_of(patch->cells.begin(), patch->cells.end(), [](const auto& c) { return c.kind == 1; }))
            << "his flight box keeps him no bush";
        const float x = map.OriginX() + 7.0f * float(top->cx), y = map.OriginY() + 7.0f * float(top->cy);
        const Vector3 before = OnGround(x - 40.0f, y, 12.0f), behind = OnGround(x + 40.0f, y, 12.0f);
        EXPECT_EQ(!Visibility::LineClear(before, behind, 0.0f), test.blocksKneeLine);
        Scene::Manager()->Unload();
    }
}
