// The boarder's graph over a truck and the gun attached to it: one-way
// chains, the attach place's edges to the gun's own door, rebuilding when
// the gun leaves, the route search as it is designed (first dequeue of the
// target), entry doors by load and allowance, exit doors by mode, place
// checks and reservations, and the data errors of the "Boarder" block.
#include "BoarderFixture.h"

#include "core/eQuantControl.h"
#include "data/eSDLReader.h"
#include "entity/extenders/eSlicer.h"

#include <algorithm>

using namespace BoarderTest;

namespace {

class eBoarderGraph : public eBoarderFixture
{
protected:
    // A truck with its gun and a soldier 80 units out, held while a case runs.
    struct eParty
    {
        eGameEntity* truck = nullptr;
        eGameEntity* gun = nullptr;
        eGameEntity* man = nullptr;
        std::vector<eRefPtr<eEntity>> held;
    };
    static eParty MakeParty()
    {
        eParty party;
        party.truck = Make("lorry");
        party.gun = party.truck ? Gun(*party.truck) : nullptr;
        party.man = Make("man", Vector3(0, 80, 0));
        for (eGameEntity* entity : {party.truck, party.gun, party.man})
            party.held.emplace_back(entity);
        return party;
    }
    static bool HasEdge(const Entity::eBoarder& root, int from, int to)
    {
        if (from < 0 || to < 0)
            return false;
        for (const Entity::eBoarder::eEdge& edge : root.GetVertices()[size_t(from)].edges)
            if (edge.target == to)
                return true;
        return false;
    }
};

} // namespace

TEST_F(eBoarderGraph, TheTruckAndItsGunShareOneGraphThroughTheAttachPlace)
{
    StartWith(kTruckGraph);
    eGameEntity* truck = Make("lorry");
    ASSERT_TRUE(truck);
    eGameEntity* gun = Gun(*truck);
    ASSERT_TRUE(gun) << "the gun is spawned into its place";
    EXPECT_EQ(&gun->GetBoarder().Root(), &truck->GetBoarder());
    EXPECT_TRUE(gun->GetBoarder().GetVertices().empty()) << "only the root keeps vertices";
    const Entity::eBoarder& root = truck->GetBoarder();
    // Nodes in declaration order, then the undeclared places, then the gun's.
    const int doorL = BoneVertex(*truck, "door_l");
    const int cab = BoneVertex(*truck, "cab");
    const int driver = PlaceVertex(*truck, "driver");
    const int gunPlace = PlaceVertex(*truck, "gun");
    const int gunDoor = BoneVertex(*gun, "gdoor");
    const int gunner = PlaceVertex(*gun, "gunner");
    for (int v : {doorL, cab, driver, gunPlace, gunDoor, gunner})
        ASSERT_NE(v, Entity::eBoarder::kNoVertex);
    EXPECT_EQ(root.GetVertices()[size_t(gunPlace)].kind, Entity::eBoarder::NodeAttach);
    EXPECT_EQ(root.GetVertices()[size_t(driver)].bone, truck->GetSkeleton()->FindBone(eTag("seat_d")));
    // The link to the attach place leads to the gun's door, both ways; the
    // attach place itself gets no edge.
    EXPECT_TRUE(HasEdge(root, cab, gunDoor));
    EXPECT_TRUE(HasEdge(root, gunDoor, cab));
    EXPECT_FALSE(HasEdge(root, cab, gunPlace));
    // A soldier at the truck's door reaches the gunner's seat through the cab.
    Entity::eBoarder& boarder = truck->GetBoarder();
    EXPECT_EQ(boarder.NextStep(doorL, gunner, nullptr), cab);
    EXPECT_EQ(boarder.NextStep(cab, gunner, nullptr), gunDoor);
    EXPECT_EQ(boarder.NextStep(gunDoor, gunner, nullptr), gunner);
    EXPECT_EQ(boarder.NextStep(gunner, gunner, nullptr), gunner);
}

TEST_F(eBoarderGraph, AChainedLinkIsWalkedOneWayAndAnUnchainedOneBackWithTheReverseMotion)
{
    StartWith(R"({Door "door_l" {Chain "ladder"}} {Door "door_r"} {Node "cab"}
        {Anm "climb" {Forward {Loop "up"}} {Reverse {Loop "down"}}}
        {Link "door_l" "cab" {Chain "ladder"} {Anm "climb"}} {Link "door_r" "cab" {Anm "climb"} {Forward {PutOff}} {Reverse {PutOn}}}
        {Link "cab" "driver"})");
    eGameEntity* truck = Make("lorry");
    ASSERT_TRUE(truck);
    Entity::eBoarder& boarder = truck->GetBoarder();
    const int doorL = BoneVertex(*truck, "door_l");
    const int doorR = BoneVertex(*truck, "door_r");
    const int cab = BoneVertex(*truck, "cab");
    EXPECT_TRUE(HasEdge(boarder, doorL, cab));
    EXPECT_FALSE(HasEdge(boarder, cab, doorL)) << "a chained link is one-way";
    const eTag ladder("ladder");
    EXPECT_EQ(boarder.NextStep(doorL, cab, &ladder), cab);
    EXPECT_EQ(boarder.NextStep(cab, doorL, nullptr), Entity::eBoarder::kNoVertex);
    // The unchained link back carries the reverse motion and flags.
    const Entity::eBoarder::eEdge* back = nullptr;
    for (const Entity::eBoarder::eEdge& edge : boarder.GetVertices()[size_t(cab)].edges)
        if (edge.target == doorR)
            back = &edge;
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->motion->loop.animation, "down");
    EXPECT_EQ(back->flags, Entity::eBoarder::LinkTakeBack);
    // A walk that keeps to the ladder's chain cannot use the unchained door.
    EXPECT_EQ(boarder.NextStep(doorR, cab, &ladder), Entity::eBoarder::kNoVertex);
}

TEST_F(eBoarderGraph, TheRouteSearchStopsAtTheFirstDequeueOfTheTargetNotAtTheShortestRoute)
{
    // Two ways from the left door to the seat: over the mount, far out
    // (two edges), or along the cab, the right door and the root (four
    // short ones). Breadth first, the seat is dequeued over the mount
    // before the short way reaches it.
    StartWith(R"({Door "door_l"} {Node "mount"} {Node "cab"} {Node "door_r"} {Node "b"} {Node "seat_d"}
        {Link "door_l" "mount"} {Link "mount" "seat_d"}
        {Link "door_l" "cab"} {Link "cab" "door_r"} {Link "door_r" "b"} {Link "b" "seat_d"})");
    eGameEntity* truck = Make("lorry");
    ASSERT_TRUE(truck);
    auto put = [&](const char* bone, const Vector3& at) {
        Matrix34 local;
        local.T = at;
        truck->GetSkeleton()->FindBone(eTag(bone))->SetLocalMatrix(local);
    };
    put("door_l", Vector3(0, 40, 0));
    put("cab", Vector3(0, 30, 0));
    put("door_r", Vector3(0, 20, 0));
    put("seat_d", Vector3(0, -10, 0));
    put("mount", Vector3(500, 0, 0));
    Entity::eBoarder& boarder = truck->GetBoarder();
    const int door = BoneVertex(*truck, "door_l");
    const int seat = BoneVertex(*truck, "seat_d");
    EXPECT_EQ(boarder.NextStep(door, seat, nullptr), BoneVertex(*truck, "mount"));
    // The distances are those of the search so far: the mount's way, not the short one.
    EXPECT_GT(boarder.GetVertices()[size_t(seat)].distance, 1000.0f);
    // From the cab on, the short way is the only one found first.
    EXPECT_EQ(boarder.NextStep(BoneVertex(*truck, "cab"), seat, nullptr), BoneVertex(*truck, "door_r"));
}

TEST_F(eBoarderGraph, EntryDoorsAreTheLeastLoadedWithinTheirQueueAllowance)
{
    struct eCase
    {
        const char* name;
        const char* doors;
        bool leftQueue; // one soldier waits at the left door too (loads 1 and 2)
        std::vector<std::string> offered;
    };
    // "Queue" without a number allows the largest integer: the least load
    // plus that saturates instead of wrapping round below every load.
    const eCase cases[] = {
        {"both1", R"({Door "door_l" {Queue 1}} {Door "door_r" {Queue 1}})", false, {"door_l"}},
        {"unlimited", R"({Door "door_l" {Queue 1}} {Door "door_r" {Queue}})", false, {"door_l", "door_r"}},
        {"saturated", R"({Door "door_l" {Queue 0}} {Door "door_r" {Queue}})", true, {"door_l", "door_r"}},
        {"two", R"({Door "door_l" {Queue}} {Door "door_r" {Queue 2}})", false, {"door_l", "door_r"}},
        {"default", R"({Door "door_l"} {Door "door_r"})", false, {"door_l"}},
    };
    for (const eCase& test : cases)
        Put(std::string("/entity/t/") + test.name + ".def",
            Truck(std::string(test.doors) +
                  R"( {Node "cab"} {Link "door_l" "cab"} {Link "door_r" "cab"} {Link "cab" "driver"})"));
    Start("");
    for (const eCase& test : cases) {
        eGameEntity* truck = Make(test.name);
        ASSERT_TRUE(truck);
        Entity::eBoarder& boarder = truck->GetBoarder();
        // Loads 0 and 2: the right door has a user and one soldier waiting.
        eGameEntity* a = Make("man", Vector3(0, -80, 0));
        eGameEntity* b = Make("man", Vector3(0, -90, 0));
        ASSERT_TRUE(boarder.OccupyDoor(*a, eTag("door_r")));
        EXPECT_FALSE(boarder.OccupyDoor(*b, eTag("door_r"))) << "a door has one user";
        boarder.EnqueueAtDoor(*b, eTag("door_r"));
        EXPECT_EQ(boarder.FindDoor(eTag("door_r"))->Load(), 2);
        eGameEntity* c = Make("man", Vector3(0, 80, 0));
        if (test.leftQueue)
            boarder.EnqueueAtDoor(*c, eTag("door_l"));
        std::vector<eTag> names{eTag("stale")};
        EXPECT_TRUE(boarder.FindEntryDoors(*a, Place(*truck, "driver"), names)) << test.name;
        std::vector<std::string> got;
        for (const eTag& name : names)
            got.push_back(name.Str());
        EXPECT_EQ(got, test.offered) << test.name;
        boarder.RemoveFromDoorQueues(*b);
        boarder.RemoveFromDoorQueues(*c);
        boarder.ReleaseDoor(*a);
        EXPECT_EQ(boarder.FindDoor(eTag("door_r"))->Load(), 0);
        // A place no door reaches offers none.
        EXPECT_FALSE(boarder.FindEntryDoors(*a, Place(*truck, "commander"), names));
        EXPECT_TRUE(names.empty());
    }
}

TEST_F(eBoarderGraph, AnExitWithMode4TakesTheDoorNearestTheSeatAndMode0TheLastUsableOne)
{
    StartWith(kTruckGraph);
    eGameEntity* truck = Make("lorry");
    ASSERT_TRUE(truck);
    Entity::eBoarder& boarder = truck->GetBoarder();
    const int seat = PlaceVertex(*truck, "driver");
    const int doorL = BoneVertex(*truck, "door_l");
    const int doorR = BoneVertex(*truck, "door_r");
    // The seat (30, 10) is nearer the left door (0, 40) than the right (0, -40).
    EXPECT_EQ(boarder.FindExitDoor(seat, nullptr, Entity::eBoarder::ExitNearest), doorL);
    EXPECT_EQ(boarder.FindExitDoor(seat, nullptr, 0), doorR);
    // A busy door is passed over unless any door will do.
    eGameEntity* man = Make("man", Vector3(0, -80, 0));
    ASSERT_TRUE(boarder.OccupyDoor(*man, eTag("door_l")));
    EXPECT_EQ(boarder.FindExitDoor(seat, nullptr, Entity::eBoarder::ExitNearest), doorR);
    EXPECT_EQ(boarder.FindExitDoor(seat, nullptr, Entity::eBoarder::ExitNearest | Entity::eBoarder::ExitAnyDoor),
              doorL);
    boarder.ReleaseDoor(*man);
    boarder.SetDoorReleaseTime(*man, 5.0f);
    EXPECT_EQ(boarder.FindExitDoor(seat, nullptr, 0), doorR) << "the release time needs a user";
}

TEST_F(eBoarderGraph, CheckPlaceAndReservations)
{
    StartWith(kTruckGraph, R"( {Place "bench" {NoCollect}})");
    eGameEntity* truck = Make("lorry");
    eGameEntity* man = Make("man", Vector3(0, 80, 0));
    ASSERT_TRUE(truck && man);
    Entity::eBoarder& boarder = truck->GetBoarder();
    const int driver = Place(*truck, "driver");
    const int bench = Place(*truck, "bench");
    EXPECT_EQ(boarder.CheckPlace(man, -1), -1);
    EXPECT_EQ(boarder.CheckPlace(truck, driver), -1) << "the carrier never boards itself";
    EXPECT_EQ(boarder.CheckPlace(man, -2), driver) << "the first usable place";
    EXPECT_EQ(boarder.ReservePlaceByName(*man, eTag("dri")), driver) << "names match by prefix";
    EXPECT_EQ(Reservation(*truck, "driver"), man);
    EXPECT_EQ(boarder.FindWalkerPlace(*man), driver);
    eGameEntity* other = Make("man", Vector3(0, 90, 0));
    EXPECT_EQ(boarder.CheckPlace(other, driver), -1) << "a reserved place is not usable";
    EXPECT_EQ(boarder.CheckPlace(other, -2), Place(*truck, "commander"));
    // A no-collect place passes without being usable and is never reserved.
    boarder.ReservePlace(*other, bench);
    EXPECT_EQ(Reservation(*truck, "bench"), nullptr);
    EXPECT_EQ(boarder.CheckPlace(other, bench), bench);
    EXPECT_EQ(boarder.FindWalkerPlace(*other), bench) << "no reservation: the first no-collect place";
    boarder.ReleaseReservation(*man);
    EXPECT_EQ(Reservation(*truck, "driver"), nullptr);
    // A disabled reserved place sends the walker to the no-collect place.
    boarder.ReservePlace(*man, driver);
    truck->GetPlacer().Places()[size_t(driver)].flags |= Entity::ePlacer::StateDisabled;
    EXPECT_EQ(boarder.FindWalkerPlace(*man), bench);
}

TEST_F(eBoarderGraph, MovingToOrFromANegativePlaceWarnsAndChangesNothing)
{
    StartWith(kTruckGraph);
    eGameEntity* truck = Make("lorry");
    ASSERT_TRUE(truck);
    eGameEntity* gun = Gun(*truck);
    ASSERT_TRUE(gun);
    struct eCase
    {
        int from;
        int to;
        const char* warning;
    };
    for (const eCase& test : {eCase{-1, 0, "Boarder move failed: invalid source place(lorry"},
                              eCase{0, -1, "Boarder move failed: invalid destination place(lorry"},
                              eCase{-2, -2, "Boarder move failed: invalid source place"}}) {
        TestSupport::LogCapture log;
        EXPECT_FALSE(Entity::eBoarder::MovePlaceToPlace(*truck, test.from, *gun, test.to));
        EXPECT_TRUE(log.Contains(test.warning)) << test.warning;
        EXPECT_TRUE(log.Contains("mg")) << "both carriers are named";
        EXPECT_TRUE(truck->GetBoarder().GetWalkers().empty());
    }
    // An empty seat has no one to move.
    EXPECT_FALSE(Entity::eBoarder::MovePlaceToPlace(*truck, Place(*truck, "driver"), *gun, 0));
}

TEST_F(eBoarderGraph, DataErrorsOfTheBoarderBlockNameTheirSource)
{
    struct eCase
    {
        const char* graph;
        const char* error;
    };
    const eCase cases[] = {
        {R"({Place "turret"})", "lorry\": node \"turret\" names no place"},
        {R"({Attach "roof"})", "node \"roof\" names no place"},
        {R"({Link "a" "b" {Speed 2}})", "unexpected token"},
        {R"({Door "door_l" {Node "x"}})", "unexpected token"},
        {R"({Anm "x" {Forward {Begin "a" 1 Queue}}})", "unexpected token"},
        {R"({Anm "x" {Sideways}})", "unexpected token"},
        {R"({Walker {Queue 1}})", "unexpected token"},
    };
    for (const eCase& test : cases) {
        StartWith(test.graph);
        EXPECT_FATAL(Make("lorry"), test.error);
        SceneTest::ReleaseScene();
        eSceneFixture::SetUp();
        Put("/entity/t/mg.def", kGun);
        Put("/entity/t/man.def", kMan);
    }
}

TEST_F(eBoarderGraph, ADoorDeclaredAgainIsSkippedWithItsBlock)
{
    StartWith(R"({Node "door_l"} {Door "door_l" {Queue 3} {Nonsense}} {Door "door_r" {Queue 4} {Chain "c"} {auto_release_time 2.5}})");
    eGameEntity* truck = Make("lorry");
    ASSERT_TRUE(truck);
    const Entity::eBoarder& boarder = truck->GetBoarder();
    ASSERT_EQ(boarder.GetDoors().size(), 1u);
    const Entity::eBoarder::eDoor& door = boarder.GetDoors()[0];
    EXPECT_EQ(door.name, eTag("door_r"));
    EXPECT_EQ(door.queue, 4);
    EXPECT_EQ(door.chain, eTag("c"));
    EXPECT_EQ(door.autoReleaseTime, 2500);
    EXPECT_EQ(boarder.GetNodes()[0].kind, Entity::eBoarder::NodePlain);
}

namespace {

// Every bone of the entity's skeleton and of the entities it carries.
void CollectBones(eBone& bone, std::vector<const eBone*>& bones)
{
    bones.push_back(&bone);
    for (eBone* child : bone.GetChildren())
        CollectBones(*child, bones);
}

} // namespace

// A bone cut from the truck (a part destroyed) may be a door, a node, a
// place's link bone or the gun's mount: afterwards nothing of the graph, the
// doors, the places or the links points at a bone that is no longer in a
// skeleton, and the graph is searched and rebuilt without reading a freed
// bone (the address sanitizer's build tells).
TEST_F(eBoarderGraph, ABoneCutFromTheTruckLeavesNoPointerToItAndTheGraphStillWorks)
{
    StartWith(kTruckGraph);
    for (const char* cut : {"mount", "seat_d", "door_l", "cab", "b"}) {
        SCOPED_TRACE(cut);
        const auto [truck, gun, man, held] = MakeParty();
        ASSERT_TRUE(truck && gun && man);
        ASSERT_TRUE(truck->GetPlacer().LinkToPlace(man, Place(*truck, "driver")));

        Entity::eSlicer::RemoveBone(eTag(cut), *truck);
        ASSERT_EQ(truck->GetSkeleton()->FindBone(eTag(cut)), nullptr);

        std::vector<const eBone*> bones;
        CollectBones(*truck->GetSkeleton(), bones);
        CollectBones(*gun->GetSkeleton(), bones);
        auto live = [&bones](const eBone* bone) {
            return !bone || std::find(bones.begin(), bones.end(), bone) != bones.end();
        };
        Entity::eBoarder& root = truck->GetBoarder();
        for (const Entity::eBoarder::eVertex& vertex : root.GetVertices())
            EXPECT_TRUE(live(vertex.bone)) << "a vertex keeps a cut bone";
        for (const Entity::eBoarder* boarder : {&truck->GetBoarder(), &gun->GetBoarder()})
            for (const Entity::eBoarder::eDoor& door : boarder->GetDoors())
                EXPECT_TRUE(live(door.bone)) << "door " << door.name.Str() << " keeps a cut bone";
        for (const eGameEntity* entity : {truck, gun})
            for (const Entity::ePlacer::ePlace& place : entity->GetPlacer().GetPlaces())
                EXPECT_TRUE(live(place.linkBone)) << "place " << place.name.Str() << " keeps a cut bone";
        EXPECT_TRUE(live(man->GetPlaceLink().GetBone()));
        EXPECT_TRUE(live(gun->GetPlaceLink().GetBone()));

        // Exits, routes, entry doors, a rebuild and a few quants.
        const int seat = PlaceVertex(*truck, "driver");
        for (int mode : {0, int(Entity::eBoarder::ExitNearest)})
            if (seat != Entity::eBoarder::kNoVertex)
                root.FindExitDoor(seat, nullptr, mode);
        for (int from = 0; from < int(root.GetVertices().size()); ++from)
            for (int to = 0; to < int(root.GetVertices().size()); ++to)
                root.NextStep(from, to, nullptr);
        root.RebuildGraph();
        eGameEntity* other = Make("man", Vector3(0, 90, 0));
        ASSERT_TRUE(other);
        eRefPtr<eEntity> holdOther(other);
        std::vector<eTag> doors;
        root.FindEntryDoors(*other, Place(*truck, "commander"), doors);
        for (int i = 0; i < 5; ++i)
            eQuantControl::Instance().RunQuant();
        truck->Destroy(1);
    }
}

// The gun goes while a soldier walks toward its seat (destroyed, or its mount
// cut from the truck): the walk ends and the truck's graph keeps nothing of
// the gun's vertices, so searching it reads no bone of the gone gun.
TEST_F(eBoarderGraph, TheGunGoneFromItsMountLeavesNothingOfItInTheTrucksGraph)
{
    StartWith(kTruckGraph);
    for (int way = 0; way < 3; ++way) {
        SCOPED_TRACE(way);
        const auto [truck, gun, man, held] = MakeParty();
        ASSERT_TRUE(truck && gun && man);
        ASSERT_EQ(gun->GetBoarder().ReservePlaceByName(*man, eTag("gunner")), 0);
        truck->GetBoarder().StartWalker(*man, BoneVertex(*truck, "door_l"), PlaceVertex(*gun, "gunner"), nullptr,
                                        nullptr);
        const Entity::eBoarder* gunBoarder = &gun->GetBoarder();
        if (way == 0)
            gun->Destroy(1);
        else if (way == 1)
            truck->GetPlacer().DestroyOccupant(Place(*truck, "gun"));
        else
            Entity::eSlicer::RemoveBone(eTag("mount"), *truck);
        for (int i = 0; i < 3; ++i)
            eQuantControl::Instance().RunQuant();
        Entity::eBoarder& root = truck->GetBoarder();
        EXPECT_TRUE(root.GetWalkers().empty());
        for (const Entity::eBoarder::eVertex& vertex : root.GetVertices())
            EXPECT_NE(vertex.boarder, gunBoarder);
        for (int from = 0; from < int(root.GetVertices().size()); ++from)
            for (int to = 0; to < int(root.GetVertices().size()); ++to)
                root.NextStep(from, to, nullptr);
        root.FindExitDoor(PlaceVertex(*truck, "driver"), nullptr, Entity::eBoarder::ExitNearest);
        truck->Destroy(1);
    }
}
