// Boarding in the demo mission from the shipped definitions, in the quant
// loop: a rifleman climbs into the truck through its left door along the
// edges of its graph quant by quant (his rifle put away, the climbing
// animations played, the crouch along the edge), sits in the driver's seat
// and says so ("board" "in"); emitted again ("crew_emit"), he walks out of
// the nearest door with his rifle back in his hand.
#include "SceneFixture.h"

#include "ai/humans/eHuman.h"
#include "core/eQuantControl.h"
#include "data/eSDLReader.h"
#include "entity/interaction/eInteraction.h"
#include "entity/interaction/eInteractionInfo.h"
#include "entity/physics/eBoarder.h"
#include "entity/eGameEntity.h"
#include "entity/physics/ePlacement.h"
#include "entity/eSkeleton.h"
#include "scene/eSceneIds.h"
#include "units/actor/eActor.h"
#include "units/inventory/eInventoryLocation.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

class ShippedBoarding : public SceneTest::eShippedFixture
{
protected:
    void Begin()
    {
        StartDemo();
        RunQuants(10);
        truck = Scene::FindEntityById(0x8007);
        soldier = Scene::FindEntityById(0x8000);
        ASSERT_TRUE(truck && soldier);
        hold = soldier;
    }
    const Entity::eBoarder::eWalker* Walker() const
    {
        const auto& walkers = truck->GetBoarder().GetWalkers();
        for (const auto& walker : walkers)
            if (walker->human.Get() == soldier)
                return walker.get();
        return nullptr;
    }
    std::string BoneOf(int vertex) const
    {
        const auto& vertices = truck->GetBoarder().GetVertices();
        if (vertex < 0)
            return "-";
        const eBone* bone = vertices[size_t(vertex)].bone;
        return bone ? bone->GetNameTag().Str() : "place " + std::to_string(vertices[size_t(vertex)].place);
    }
    // Runs quants until the soldier's walk ends, noting each edge as it
    // begins and the progress along it.
    void Follow(std::vector<std::string>& edges, int limit)
    {
        std::string last;
        float progress = -1.0f;
        for (int q = 0; q < limit && Walker(); ++q) {
            const Entity::eBoarder::eWalker* walker = Walker();
            const std::string edge = BoneOf(walker->current) + ">" + BoneOf(walker->next);
            if (edge != last) {
                edges.push_back(edge);
                last = edge;
                progress = -1.0f;
            }
            if (walker->state == 5) {
                EXPECT_GE(walker->progress, progress) << edge << " moves on quant by quant";
                progress = walker->progress;
                ++walkingQuants;
            }
            RunQuants(1);
        }
    }

    eGameEntity* truck = nullptr;
    eGameEntity* soldier = nullptr;
    eRefPtr<eGameEntity> hold;
    int walkingQuants = 0;
};

} // namespace

TEST_F(ShippedBoarding, ARiflemanClimbsIntoTheDriversSeatEdgeByEdgeAndIsEmittedThroughTheNearestDoor)
{
    Begin();
    Entity::eBoarder& boarder = truck->GetBoarder();
    ASSERT_EQ(&boarder.Root(), &boarder);
    ASSERT_TRUE(Inventory::GetRightHandStuff(soldier)) << "the rifleman holds his rifle";
    const int driver = truck->GetPlacer().FindPlaceIndex(eTag("driver"));
    ASSERT_EQ(boarder.ReservePlaceByName(*soldier, eTag("driver")), driver);
    std::vector<eTag> doors;
    ASSERT_TRUE(boarder.FindEntryDoors(*soldier, driver, doors));
    ASSERT_EQ(doors.size(), 2u) << "both doors are free";
    EXPECT_EQ(doors[0], eTag("door_l"));

    TestSupport::LogCapture log;
    ASSERT_TRUE(boarder.WalkToPlace(*soldier, eTag("door_l")));
    ASSERT_NE(Walker(), nullptr) << "the climb takes its time";
    EXPECT_EQ(soldier->GetCarrier(), truck) << "walking inside the truck's graph";
    std::vector<std::string> edges;
    Follow(edges, 2000);
    EXPECT_EQ(Walker(), nullptr);
    ASSERT_FALSE(edges.empty());
    EXPECT_EQ(edges.front(), "door_l>cab");
    EXPECT_GT(walkingQuants, 20) << "the crouch along the edge at 1 m/s takes many quants";
    // In the driver's seat, hidden inside, having said so.
    EXPECT_EQ(truck->GetPlacer().GetPlaces()[size_t(driver)].occupant.Get(), soldier);
    EXPECT_EQ(soldier->GetPlaceLink().GetKind(), Entity::ePlaceLink::KindHidden);
    EXPECT_EQ(truck->GetPlacer().GetPlaces()[size_t(driver)].reservation, nullptr);
    EXPECT_TRUE(log.Contains("soldier: boarded"));
    EXPECT_FALSE(Inventory::GetRightHandStuff(soldier)) << "the rifle was put away on the way in";

    // "crew_emit": out again through the nearest door, the rifle taken back on the way.
    {
        eSDLReader reader(eSDLSource{std::string("{crew_emit}")});
        Interaction::eComplexAction list;
        list.Load(reader);
        Interaction::eInfo info(truck);
        list.Execute(info);
    }
    ASSERT_NE(Walker(), nullptr) << "the crew walks out";
    EXPECT_EQ(truck->GetPlacer().GetPlaces()[size_t(driver)].occupant.Get(), nullptr);
    const Vector3 door =
        truck->GetBoarder().GetVertices()[size_t(Walker()->target)].bone->GetWorldPosition();
    edges.clear();
    Follow(edges, 2000);
    EXPECT_EQ(Walker(), nullptr);
    EXPECT_EQ(soldier->GetCarrier(), nullptr);
    EXPECT_TRUE(log.Contains("soldier: leaving"));
    EXPECT_NEAR(soldier->GetPosition().x, door.x, 0.5f);
    EXPECT_NEAR(soldier->GetPosition().y, door.y, 0.5f);
    RunQuants(50);
    EXPECT_TRUE(Inventory::GetRightHandStuff(soldier)) << "the rifle is back in his hand";
    EXPECT_EQ(truck->GetPlacer().GetPlaces()[size_t(driver)].occupant.Get(), nullptr);
}

TEST_F(ShippedBoarding, TheMachineGunOnTheTruckIsReachedThroughItsOwnStep)
{
    Begin();
    eGameEntity* gun = Scene::FindEntityById(0x8011);
    ASSERT_NE(gun, nullptr);
    ASSERT_EQ(gun->GetCarrier(), truck);
    // The mission's gunner leaves the place this soldier is to take.
    SetGunCrewAside(eActor::Cast(gun));
    ASSERT_FALSE(HasFatalFailure());
    Entity::eBoarder& boarder = truck->GetBoarder();
    EXPECT_EQ(&gun->GetBoarder().Root(), &boarder);
    ASSERT_EQ(gun->GetBoarder().ReservePlaceByName(*soldier, eTag("gunner")), 0);
    const int from = boarder.FindBoneVertex(eTag("door_r"));
    const int to = gun->GetBoarder().FindPlaceVertex(0);
    ASSERT_NE(from, Entity::eBoarder::kNoVertex);
    ASSERT_NE(to, Entity::eBoarder::kNoVertex);
    boarder.StartWalker(*soldier, from, to, nullptr, nullptr);
    std::vector<std::string> edges;
    Follow(edges, 3000);
    EXPECT_EQ(Walker(), nullptr);
    // The soldier walks the right door's edge on his own legs; the plain
    // edges over the mount to the gun's step and seat follow within a quant.
    EXPECT_EQ(edges, (std::vector<std::string>{"door_r>cab"}));
    EXPECT_GT(walkingQuants, 5);
    EXPECT_EQ(gun->GetPlacer().GetPlaces()[0].occupant.Get(), soldier);
    EXPECT_EQ(soldier->GetPlaceLink().GetKind(), Entity::ePlaceLink::KindPlace);
}
