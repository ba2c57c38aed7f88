// The walker over the truck's graph: what each kind of edge does step by
// step, the refusing chassis, a human that dies or a carrier that goes on
// the way, leaving through a door to an emit destination, the manual
// control lock, unlinking the gun under a walker, and a walk saved and
// restored in the middle of an edge.
#include "BoarderFixture.h"

#include "core/XRnd.h"
#include "core/eQuantControl.h"
#include "data/eSDLReader.h"
#include "data/eSDLWriter.h"
#include "entity/eEmitTo.h"
#include "entity/interaction/eInteraction.h"
#include "entity/interaction/eInteractionEntityInfo.h"
#include "entity/interaction/eInteractionTerrain.h"
#include "io/eIOStreamMemory.h"
#include "io/eRepository.h"
#include "io/eResourceName.h"
#include "units/actor/eActor.h"
#include "units/extenders/eVitalityExtender.h"

#include <cmath>
#include <string>
#include <vector>

using namespace BoarderTest;

namespace {

// The soldier says when he boards and leaves.
const char kEntitySet[] = R"({entities
  {"human"
    {on board in {con "boarded"}}
    {on board out {con "leaving"}}
  }
})";

// A slow walk by the soldier's own legs along the first edge, then a plain one.
const char kFsmGraph[] = R"({Door "door_l"} {Door "door_r"} {Node "cab"}
    {Link "door_l" "cab" {Anm "[fsm]"}} {Link "door_r" "cab"} {Link "cab" "driver"} {Link "cab" "commander"}
    {Link "cab" "gun" {Anm "[fsm]"}})";

// What the walk asked of the soldier's state machine.
std::vector<std::string>& Calls()
{
    static std::vector<std::string> calls;
    return calls;
}

class eEmitProbe : public Order::eEmitTo
{
public:
    const char* GetClassName() const override { return "probe"; }
    void OnWalkerStarted(eGameEntity& human) override { started = &human; }
    void SendOn(eGameEntity& human) override
    {
        sent = &human;
        linkedWhenSent = human.IsLinked();
    }
    eGameEntity* started = nullptr;
    eGameEntity* sent = nullptr;
    bool linkedWhenSent = true;
};

class eBoarderWalk : public eBoarderFixture
{
protected:
    void SetUp() override
    {
        eBoarderFixture::SetUp();
        Put(Interaction::kEntityFile, kEntitySet);
        Put(Interaction::kEffectsFile, "{effects}");
        saved = Entity::BoarderServices();
        Calls().clear();
        Entity::eBoarderServices& services = Entity::BoarderServices();
        services.walkSpeed = [](const eGameEntity&) { return 0.05f; };
        services.turnRate = [](const eGameEntity&) { return 0.001f; };
        services.fsmRequest = [](eGameEntity&, int code, const eTag& name, const eTag& source) {
            Calls().push_back("request " + std::to_string(code) + " " + name.Str() + " " + source.Str());
            return true;
        };
        services.stopFsmRequests = [](eGameEntity&, const eTag& source) { Calls().push_back("stop " + source.Str()); };
    }
    void TearDown() override
    {
        Entity::BoarderServices() = saved;
        eBoarderFixture::TearDown();
    }
    // The truck and a soldier beside its left door, the soldier's seat reserved.
    void Board(const char* graph, const char* place = "driver")
    {
        StartWith(graph);
        Interaction::LoadInteractions();
        truck = Make("lorry");
        man = Make("man", Vector3(0, 60, 0));
        ASSERT_TRUE(truck && man);
        ASSERT_GE(truck->GetBoarder().ReservePlaceByName(*man, eTag(place)), 0);
    }
    static void Quants(int count)
    {
        for (int i = 0; i < count; ++i)
            eQuantControl::Instance().RunQuant();
    }
    const Entity::eBoarder::eWalker* Walker() const
    {
        const auto& walkers = truck->GetBoarder().GetWalkers();
        return walkers.empty() ? nullptr : walkers[0].get();
    }
    // The truck's saved walkers, and a saved text read back as pending ones.
    std::string SavedWalkers() const
    {
        IO::eMemoryStream stream;
        eSDLWriter writer(stream);
        truck->GetBoarder().Save(writer);
        EXPECT_TRUE(writer.Close());
        return std::string(reinterpret_cast<const char*>(stream.GetData()), size_t(stream.GetLength()));
    }
    void LoadWalkers(const std::string& text)
    {
        Put("/save/walker.txt", text);
        eSDLReader reader(std::string("/save/walker.txt"));
        truck->GetBoarder().Load(reader);
    }
    Vector3 BonePosition(const char* bone) const
    {
        return truck->GetSkeleton()->FindBone(eTag(bone))->GetWorldPosition();
    }

    Entity::eBoarderServices saved;
    eGameEntity* truck = nullptr;
    eGameEntity* man = nullptr;
};

} // namespace

TEST_F(eBoarderWalk, EdgesWithoutLoopAnimationAreCrossedAtOnceAndTheSoldierSitsDown)
{
    Board(kTruckGraph);
    TestSupport::LogCapture log;
    ASSERT_TRUE(truck->GetBoarder().WalkToPlace(*man, eTag("door_l")));
    // Two edges, no animation, no speed: done within the call.
    EXPECT_EQ(Walker(), nullptr);
    EXPECT_EQ(man->GetCarrier(), truck);
    EXPECT_EQ(man->GetPlaceLink().GetKind(), Entity::ePlaceLink::KindPlace);
    EXPECT_EQ(truck->GetPlacer().GetPlaces()[size_t(Place(*truck, "driver"))].occupant.Get(), man);
    EXPECT_EQ(Reservation(*truck, "driver"), nullptr);
    EXPECT_TRUE(log.Contains("boarded"));
    EXPECT_FALSE(log.Contains("leaving"));
}

// A soldier seated by his walk in a seat that is not the driver's, while the
// truck's chassis claims its empty driver seat, is moved on to the wheel:
// the chassis applies the crew requests again once the walk is over.
TEST_F(eBoarderWalk, ASoldierSeatedBesideAnEmptyClaimedDriverSeatTakesTheWheel)
{
    // On a chassis, its crew managed: without, every seat counts as manned.
    std::string lorry = Truck(kTruckGraph, " {Crew}");
    lorry.insert(lorry.find("{Boarder"), "{Chassis \"track\"}\n  ");
    Put("/entity/t/lorry.def", lorry);
    Start("");
    Interaction::LoadInteractions();
    truck = Make("lorry");
    man = Make("man", Vector3(0, 60, 0));
    ASSERT_TRUE(truck && man);
    ASSERT_GE(truck->GetBoarder().ReservePlaceByName(*man, eTag("commander")), 0);
    eActor* carrier = eActor::Cast(truck);
    ASSERT_NE(carrier, nullptr);
    Actor::eChassis& chassis = carrier->GetChassis();
    ASSERT_TRUE(chassis.IsPresent());
    chassis.ClaimDriverPlaces(true);
    EXPECT_FALSE(chassis.AreDriverPlacesManned());
    ASSERT_TRUE(truck->GetBoarder().WalkToPlace(*man, eTag("door_l")));
    EXPECT_EQ(Walker(), nullptr);
    const auto occupant = [&](const char* place) {
        return truck->GetPlacer().GetPlaces()[size_t(Place(*truck, place))].occupant.Get();
    };
    EXPECT_EQ(occupant("driver"), man);
    EXPECT_EQ(occupant("commander"), nullptr);
    EXPECT_TRUE(chassis.AreDriverPlacesManned());
}

// While the truck's crew climbs out its requests rest: a soldier seated
// meanwhile stays in the seat he walked to.
TEST_F(eBoarderWalk, ASoldierSeatedWhileTheCrewClimbsOutStaysInHisSeat)
{
    std::string lorry = Truck(kTruckGraph, " {Crew}");
    lorry.insert(lorry.find("{Boarder"), "{Chassis \"track\"}\n  ");
    Put("/entity/t/lorry.def", lorry);
    Start("");
    Interaction::LoadInteractions();
    truck = Make("lorry");
    man = Make("man", Vector3(0, 60, 0));
    ASSERT_TRUE(truck && man);
    ASSERT_GE(truck->GetBoarder().ReservePlaceByName(*man, eTag("commander")), 0);
    eActor* carrier = eActor::Cast(truck);
    ASSERT_NE(carrier, nullptr);
    carrier->GetChassis().ClaimDriverPlaces(true);
    truck->GetPlacer().SetEmitting(true);
    ASSERT_TRUE(truck->GetBoarder().WalkToPlace(*man, eTag("door_l")));
    EXPECT_EQ(Walker(), nullptr);
    const auto occupant = [&](const char* place) {
        return truck->GetPlacer().GetPlaces()[size_t(Place(*truck, place))].occupant.Get();
    };
    EXPECT_EQ(occupant("commander"), man);
    EXPECT_EQ(occupant("driver"), nullptr);
    truck->GetPlacer().SetEmitting(false);
}

TEST_F(eBoarderWalk, AStateMachineEdgeWalksAtTheSoldiersSpeedAndTurnsNoFasterThanItsRate)
{
    Board(kFsmGraph);
    const float heading = std::atan2(man->GetPlacement().X.y, man->GetPlacement().X.x);
    ASSERT_TRUE(truck->GetBoarder().WalkToPlace(*man, eTag("door_l")));
    const Entity::eBoarder::eWalker* walker = Walker();
    ASSERT_NE(walker, nullptr);
    EXPECT_EQ(walker->state, 5) << "walking along the first edge";
    EXPECT_FLOAT_EQ(walker->speed, 0.05f);
    EXPECT_EQ(Calls(), std::vector<std::string>{"request 3 move walker"});
    EXPECT_EQ(Reservation(*truck, "driver"), man) << "reserved while walking";
    Quants(1);
    // 0.05 units a millisecond over 20 ms along the 44.7 units to the cab.
    const Vector3 door = BonePosition("door_l");
    const Vector3 cab = BonePosition("cab");
    const float length = (cab - door).Length();
    // One step at the start (the walk begins within the call), one in the quant.
    EXPECT_NEAR(walker->progress, 2.0f / length, 1e-5f);
    const Vector3 expected = door + (cab - door) * walker->progress;
    EXPECT_NEAR((man->GetPosition() - expected).Length(), 0.0f, 1e-3f);
    // Turned toward the cab by at most 0.001 x 20 radians a step.
    const float now = std::atan2(man->GetPlacement().X.y, man->GetPlacement().X.x);
    float turned = now - heading;
    while (turned > 3.1416f)
        turned -= 6.2832f;
    while (turned < -3.1416f)
        turned += 6.2832f;
    EXPECT_NEAR(std::fabs(turned), 0.04f, 1e-4f);
    EXPECT_NEAR(man->GetPlacement().Z.z, 1.0f, 1e-5f) << "upright";
    // On arrival the walk's own requests stop and the plain edge follows at once.
    Quants(60);
    EXPECT_EQ(Walker(), nullptr);
    EXPECT_EQ(Calls().back(), "stop walker");
    EXPECT_EQ(man->GetCarrier(), truck);
}

TEST_F(eBoarderWalk, ARefusingChassisSkipsEachWalkAndKeepsTheDoorBusyTwoToThreeSeconds)
{
    Board(kFsmGraph);
    Entity::BoarderServices().walkInAllowed = [](const eGameEntity&) { return false; };
    ASSERT_TRUE(truck->GetBoarder().OccupyDoor(*man, eTag("door_l")));
    XRnd* was = XRnd::SetCurrent(&XRnd::synced);
    const int ring = XRndTagRing::Position();
    ASSERT_TRUE(truck->GetBoarder().WalkToPlace(*man, eTag("door_l")));
    const int drawn = (XRndTagRing::Position() - ring) & (XRndTagRing::Size - 1);
    XRnd::SetCurrent(was);
    EXPECT_EQ(Walker(), nullptr) << "no edge is walked";
    EXPECT_EQ(man->GetCarrier(), truck);
    ASSERT_EQ(drawn, 2) << "one draw per edge";
    for (int i = 0; i < drawn; ++i)
        EXPECT_STREQ(XRndTagRing::Entry((ring + i) & (XRndTagRing::Size - 1)), "rnd:e.boarder.q");
    const Entity::eBoarder::eDoor* door = truck->GetBoarder().FindDoor(eTag("door_l"));
    EXPECT_EQ(door->user.Get(), nullptr) << "the walk's end gives the door back";
    const int32_t busy = door->releaseDeadline - GetGameTime();
    EXPECT_GE(busy, 2000);
    EXPECT_LT(busy, 3000);
    EXPECT_FALSE(door->IsFree(GetGameTime()));
    EXPECT_TRUE(door->IsFree(door->releaseDeadline));
}

TEST_F(eBoarderWalk, ASoldierWhoDiesOrIsDeletedOnTheWayEndsWithoutSittingAndFreesHisSeat)
{
    for (int mode : {0, 1, 2}) {
        Board(kFsmGraph);
        TestSupport::LogCapture log;
        ASSERT_TRUE(truck->GetBoarder().OccupyDoor(*man, eTag("door_l")));
        ASSERT_TRUE(truck->GetBoarder().WalkToPlace(*man, eTag("door_l")));
        Quants(2);
        ASSERT_NE(Walker(), nullptr);
        eRefPtr<eEntity> body(man);
        if (mode == 0)
            man->Destroy(1);
        else if (mode == 1)
            man->Finalize();
        else
            Actor::eVitalityExtender::OfEntity(man)->Kill();
        Quants(2);
        EXPECT_EQ(Walker(), nullptr) << mode;
        EXPECT_EQ(Reservation(*truck, "driver"), nullptr) << mode;
        EXPECT_EQ(truck->GetPlacer().GetPlaces()[size_t(Place(*truck, "driver"))].occupant.Get(), nullptr);
        EXPECT_FALSE(log.Contains("boarded")) << mode;
        EXPECT_EQ(truck->GetBoarder().FindDoor(eTag("door_l"))->user.Get(), nullptr) << "the door is free again";
        EXPECT_NE(man->GetPlaceLink().GetKind(), Entity::ePlaceLink::KindBoarding) << mode;
        body = nullptr;
        SceneTest::ReleaseScene();
        eBoarderWalk::SetUp();
    }
}

TEST_F(eBoarderWalk, ACarrierDestroyedUnderAWalkerLetsTheSoldierGoWhereHeStands)
{
    Board(kFsmGraph);
    ASSERT_TRUE(truck->GetBoarder().WalkToPlace(*man, eTag("door_l")));
    Quants(2);
    ASSERT_NE(Walker(), nullptr);
    eRefPtr<eEntity> holdTruck(truck);
    eRefPtr<eEntity> holdMan(man);
    Calls().clear();
    static std::vector<std::string> states;
    states.clear();
    Entity::BoarderServices().setFsmState = [](eGameEntity&, const eTag& state) { states.push_back(state.Str()); };
    truck->Destroy(1);
    // The walk ends with the truck: the soldier is let go, stands idle and
    // is never stepped again.
    EXPECT_EQ(Walker(), nullptr);
    EXPECT_FALSE(man->IsDead());
    EXPECT_EQ(man->GetCarrier(), nullptr);
    EXPECT_EQ(states, std::vector<std::string>{"stand"});
    Quants(3);
    EXPECT_EQ(man->GetCarrier(), nullptr);
}

TEST_F(eBoarderWalk, LeavingThroughADoorDropsTheSoldierOutsideAndHandsHimToTheEmitDestination)
{
    Board(kTruckGraph);
    ASSERT_TRUE(truck->GetBoarder().WalkToPlace(*man, eTag("door_l")));
    ASSERT_EQ(man->GetCarrier(), truck);
    TestSupport::LogCapture log;
    eRefPtr<eEmitProbe> target = eRefPtr<eEmitProbe>::Adopt(new eEmitProbe());
    Entity::eBoarder::eExit out;
    ASSERT_TRUE(truck->GetBoarder().Disembark(out, Place(*truck, "driver"), target.Get(), Vector3(0, 0, 0)));
    EXPECT_EQ(out.occupant, man);
    EXPECT_EQ(out.door, eTag("door_l")) << "mode 4: the door nearest the seat";
    EXPECT_EQ(target->started, man);
    EXPECT_EQ(target->sent, man);
    EXPECT_FALSE(target->linkedWhenSent) << "sent on once outside";
    EXPECT_EQ(man->GetCarrier(), nullptr);
    // At the door, dropped onto the ground below it.
    const Vector3 door = BonePosition("door_l");
    EXPECT_NEAR(man->GetPosition().x, door.x, 1e-3f);
    EXPECT_NEAR(man->GetPosition().y, door.y, 1e-3f);
    EXPECT_TRUE(log.Contains("leaving"));
    EXPECT_EQ(truck->GetBoarder().FindDoor(eTag("door_l"))->user.Get(), nullptr);
    EXPECT_EQ(truck->GetPlacer().GetPlaces()[size_t(Place(*truck, "driver"))].occupant.Get(), nullptr);
    // An empty seat gives nobody to leave.
    EXPECT_FALSE(truck->GetBoarder().Disembark(out, Place(*truck, "driver"), nullptr, Vector3(0, 0, 0)));
}

TEST_F(eBoarderWalk, TheManualControlLockPassesToTheVehicleWhenNoOtherUnitHoldsIt)
{
    struct eCase
    {
        const char* name;
        bool otherHolds;
        bool vehicleLocked;
    };
    for (const eCase& test : {eCase{"free", false, true}, eCase{"held", true, false}}) {
        Board(kTruckGraph);
        const bool otherHolds = test.otherHolds;
        Entity::BoarderServices().mayControl = [](const eGameEntity&, uint8_t) { return true; };
        static bool holds;
        holds = otherHolds;
        Entity::BoarderServices().playerHoldsLock = [](uint8_t) { return holds; };
        Entity::SetManualControlLock(*man, true);
        ASSERT_TRUE(static_cast<eActor*>(man)->HasActorFlag(eActor::FlagSelected));
        ASSERT_TRUE(truck->GetBoarder().WalkToPlace(*man, eTag("door_l")));
        EXPECT_FALSE(static_cast<eActor*>(man)->HasActorFlag(eActor::FlagSelected)) << test.name;
        EXPECT_EQ(static_cast<eActor*>(truck)->HasActorFlag(eActor::FlagSelected), test.vehicleLocked) << test.name;
        SceneTest::ReleaseScene();
        eBoarderWalk::SetUp();
    }
}

TEST_F(eBoarderWalk, UnlinkingTheGunUnderAWalkerRebuildsTheGraphAndDropsTheWalker)
{
    Board(kFsmGraph, "commander");
    eGameEntity* gun = Gun(*truck);
    ASSERT_TRUE(gun);
    truck->GetBoarder().ReleaseReservation(*man);
    ASSERT_EQ(gun->GetBoarder().ReservePlaceByName(*man, eTag("gunner")), 0);
    const int gunner = PlaceVertex(*gun, "gunner");
    ASSERT_NE(gunner, Entity::eBoarder::kNoVertex);
    // Walk from the truck's door to the gunner's seat; the first edge is slow.
    truck->GetBoarder().StartWalker(*man, BoneVertex(*truck, "door_l"), gunner, nullptr, nullptr);
    Quants(3);
    ASSERT_NE(Walker(), nullptr);
    eRefPtr<eEntity> holdGun(gun);
    truck->GetPlacer().ReleasePlace(Place(*truck, "gun"));
    EXPECT_EQ(gun->GetCarrier(), nullptr);
    EXPECT_EQ(Walker(), nullptr) << "the rebuild stops every walk";
    EXPECT_EQ(man->GetCarrier(), nullptr) << "and drops the walker";
    EXPECT_EQ(gun->GetPlacer().GetPlaces()[0].reservation, nullptr);
    for (const Entity::eBoarder::eVertex& vertex : truck->GetBoarder().GetVertices())
        EXPECT_NE(vertex.boarder, &gun->GetBoarder()) << "the gun's vertices left the truck's graph";
    EXPECT_FALSE(gun->GetBoarder().GetVertices().empty()) << "the gun keeps a graph of its own";
    Quants(3);
    EXPECT_EQ(gun->GetPlacer().GetPlaces()[0].occupant.Get(), nullptr);
}

TEST_F(eBoarderWalk, AWalkSavedInTheMiddleOfAnEdgeComesBackOnItWithItsProgressAndSeat)
{
    Board(kFsmGraph);
    ASSERT_TRUE(truck->GetBoarder().WalkToPlace(*man, eTag("door_l")));
    Quants(5);
    const Entity::eBoarder::eWalker* walker = Walker();
    ASSERT_NE(walker, nullptr);
    const float progress = walker->progress;
    ASSERT_GT(progress, 0.0f);
    const std::string text = SavedWalkers();
    EXPECT_NE(text.find("Walker"), std::string::npos) << text;
    EXPECT_NE(text.find("ChainDoor \"door_l\""), std::string::npos) << text;
    // The walk is lost as a reload loses it, then the saved block comes back.
    truck->GetBoarder().StopWalkersOf(*man);
    EXPECT_EQ(Reservation(*truck, "driver"), nullptr);
    LoadWalkers(text);
    ASSERT_EQ(truck->GetBoarder().GetPendingWalkers().size(), 1u);
    truck->GetBoarder().FinishRefresh();
    walker = Walker();
    ASSERT_NE(walker, nullptr) << text;
    EXPECT_EQ(walker->state, 5);
    EXPECT_EQ(walker->current, BoneVertex(*truck, "door_l"));
    EXPECT_EQ(walker->next, BoneVertex(*truck, "cab"));
    EXPECT_EQ(walker->target, PlaceVertex(*truck, "driver"));
    EXPECT_FLOAT_EQ(walker->progress, progress);
    EXPECT_FLOAT_EQ(walker->speed, 0.05f) << "the walk started again";
    EXPECT_EQ(Reservation(*truck, "driver"), man);
    EXPECT_EQ(man->GetCarrier(), truck);
    Quants(80);
    EXPECT_EQ(Walker(), nullptr);
    EXPECT_EQ(truck->GetPlacer().GetPlaces()[size_t(Place(*truck, "driver"))].occupant.Get(), man);
}

// A walk saved while its Begin step plays comes back waiting for nothing: it
// neither replays the step nor waits for the Loop, which never ends, and the
// soldier reaches his seat.
TEST_F(eBoarderWalk, AWalkSavedInItsBeginStepGoesOnToTheSeatAfterTheLoad)
{
    IO::Repository::RegisterFile(TARRINE_SOURCE_DIR "/data/resource/anim/demo/rail_switch.anm",
                                 IO::RepositoryKey("/anim/t/step.anm"));
    Put("/entity/t/climber.def", R"({entity human {Skeleton {Bone "h" {Bone "blade"}}
        {Animation {sequence "in" {file "/anim/t/step.anm"}} {sequence "walk" {file "/anim/t/step.anm"}}
                   {sequence "out" {file "/anim/t/step.anm"}}}}
      {Props "human"} {Extender "vitality" {Health 100}}})");
    StartWith(R"({Door "door_l"} {Node "cab"} {Link "door_l" "cab" {Anm "climb"}} {Link "cab" "driver"}
        {Anm "climb" {Forward {Begin "in"} {Loop "walk"} {End "out"} {Speed 1}}})");
    truck = Make("lorry");
    man = Make("climber", Vector3(0, 60, 0));
    ASSERT_TRUE(truck && man);
    ASSERT_GE(truck->GetBoarder().ReservePlaceByName(*man, eTag("driver")), 0);
    ASSERT_TRUE(truck->GetBoarder().WalkToPlace(*man, eTag("door_l")));
    ASSERT_NE(Walker(), nullptr);
    ASSERT_EQ(Walker()->state, 3) << "the Begin step plays";
    const std::string text = SavedWalkers();
    ASSERT_NE(text.find("Animating"), std::string::npos) << text;
    truck->GetBoarder().StopWalkersOf(*man);
    LoadWalkers(text);
    truck->GetBoarder().FinishRefresh();
    ASSERT_NE(Walker(), nullptr) << text;
    EXPECT_EQ(Walker()->state, 3);
    EXPECT_EQ(Walker()->animation, "in") << "the Begin step recorded, not the Loop";
    Quants(400);
    EXPECT_EQ(Walker(), nullptr);
    EXPECT_EQ(truck->GetPlacer().GetPlaces()[size_t(Place(*truck, "driver"))].occupant.Get(), man);
}

TEST_F(eBoarderWalk, ASavedWalkerWhoseActorOrCarrierIsGoneIsDroppedWithoutAReservation)
{
    Board(kFsmGraph);
    const int actor = Entity::BoarderServices().actorId(*man);
    struct eCase
    {
        std::string block;
        const char* what;
        bool keepsSeat;
    };
    const std::string carrier = std::to_string(truck->GetSlotId());
    const eCase cases[] = {
        {"{Walker {State 5} {Actor 999} {From " + carrier + " 1 \"door_l\"} {Next " + carrier +
             " 0 \"cab\"} {To " + carrier + " 2 0} {Animating} {Alpha 0.5}}",
         "actor", true},
        {"{Walker {State 5} {Actor " + std::to_string(actor) + "} {From 4000 1 \"door_l\"} {Next " + carrier +
             " 0 \"cab\"} {To " + carrier + " 2 0} {Animating} {Alpha 0.5}}",
         "carrier", false},
    };
    for (const eCase& test : cases) {
        TestSupport::LogCapture log;
        LoadWalkers(test.block);
        truck->GetBoarder().FinishRefresh();
        EXPECT_EQ(Walker(), nullptr) << test.what;
        EXPECT_TRUE(log.Contains("dropped")) << test.what;
        // The soldier whose walk it was holds no seat; another's stays his.
        EXPECT_EQ(Reservation(*truck, "driver"), test.keepsSeat ? man : nullptr) << test.what;
        EXPECT_EQ(man->GetCarrier(), nullptr) << test.what;
    }
}

TEST_F(eBoarderWalk, AnUnknownEmitDestinationOfASavedWalkerWarnsAndIsLeftOut)
{
    Board(kFsmGraph);
    TestSupport::LogCapture log;
    LoadWalkers("{Walker {State 0} {OnExit \"teleport\" {Far 3}}}");
    EXPECT_TRUE(log.Contains("Undefined EmitTo function 'teleport'"));
    ASSERT_EQ(truck->GetBoarder().GetPendingWalkers().size(), 1u);
    EXPECT_FALSE(truck->GetBoarder().GetPendingWalkers()[0].onExit);
}

TEST_F(eBoarderWalk, HandsAreFreedBeforeTheEdgeAndATakeBackOnTheLastEdgeIsNotWaitedFor)
{
    Board(R"({Door "door_l"} {Node "cab"} {Link "door_l" "cab" {Forward {PutOff}}} {Link "cab" "driver" {Forward {PutOn}}})");
    static bool done;
    static int takenBack;
    done = false;
    takenBack = 0;
    Entity::eBoarderServices& services = Entity::BoarderServices();
    services.freeHands = [](eGameEntity&) {
        Calls().push_back("free hands");
        return 7;
    };
    services.isOperationDone = [](const eGameEntity&, int id) { return id != 7 || done; };
    services.hasPutAwayItem = [](const eGameEntity&) { return true; };
    services.takeBackToRight = [](eGameEntity&) {
        ++takenBack;
        return 8;
    };
    ASSERT_TRUE(truck->GetBoarder().WalkToPlace(*man, eTag("door_l")));
    const Entity::eBoarder::eWalker* walker = Walker();
    ASSERT_NE(walker, nullptr);
    EXPECT_EQ(walker->state, 1) << "waiting for the hands";
    EXPECT_EQ(walker->operation, 7);
    Quants(3);
    EXPECT_EQ(Calls(), std::vector<std::string>{"free hands"}) << "no request before the hands are free";
    done = true;
    Quants(1);
    EXPECT_EQ(Walker(), nullptr) << "the take-back at the last edge's end is started, not waited for";
    EXPECT_EQ(Calls(), (std::vector<std::string>{"free hands", "request 1 board-begin none"}));
    EXPECT_EQ(takenBack, 1);
    EXPECT_EQ(man->GetCarrier(), truck);
}

// A walk saved while it waits for the hands waits on the same operation
// after the load, which went on with the saved game: a second one queued
// behind it put the rifle away a quant late. A save naming none asks again.
TEST_F(eBoarderWalk, AWalkSavedWaitingForTheHandsWaitsOnTheSavedOperation)
{
    Board(R"({Door "door_l"} {Node "cab"} {Link "door_l" "cab" {Forward {PutOff}}} {Link "cab" "driver"})");
    static int asked;
    asked = 0;
    Entity::eBoarderServices& services = Entity::BoarderServices();
    services.freeHands = [](eGameEntity&) { return asked++ == 0 ? 7 : 9; };
    services.isOperationDone = [](const eGameEntity&, int) { return false; };
    ASSERT_TRUE(truck->GetBoarder().WalkToPlace(*man, eTag("door_l")));
    ASSERT_NE(Walker(), nullptr);
    ASSERT_EQ(Walker()->state, 1);
    const std::string text = SavedWalkers();
    EXPECT_NE(text.find("{Operation 7}"), std::string::npos) << text;
    struct eCase
    {
        std::string text;
        int operation;
        int asked;
    };
    std::string unsaved = text;
    unsaved.erase(unsaved.find("{Operation 7}"), 13);
    const eCase cases[] = {{text, 7, 1}, {unsaved, 9, 2}};
    for (const eCase& test : cases) {
        SCOPED_TRACE(test.text);
        truck->GetBoarder().StopWalkersOf(*man);
        ASSERT_GE(truck->GetBoarder().ReservePlaceByName(*man, eTag("driver")), 0);
        asked = 1;
        LoadWalkers(test.text);
        truck->GetBoarder().FinishRefresh();
        ASSERT_NE(Walker(), nullptr);
        EXPECT_EQ(Walker()->state, 1);
        EXPECT_EQ(Walker()->operation, test.operation);
        EXPECT_EQ(asked, test.asked);
    }
    std::string bad = text;
    bad.replace(bad.find("{Operation 7}"), 13, "{Operation -5}");
    EXPECT_FATAL(LoadWalkers(bad), "Walker: operation id out of range");
}

// The vitality's death tells the carrier at once: a walk ends on the spot,
// a dead man in his seat is taken out through a free door, and stays seated
// when no door lets him out.
TEST_F(eBoarderWalk, ADeathTellsTheCarrierAtOnceInHisSeatOrOnHisWay)
{
    for (int mode : {0, 1, 2}) {
        SCOPED_TRACE(mode);
        Board(kFsmGraph);
        const int driver = Place(*truck, "driver");
        static bool passable;
        passable = mode != 2;
        Entity::BoarderServices().exitSpotPassable = [](eGameEntity&, const Vector3&, const Vector3&, float) {
            return passable;
        };
        if (mode == 0) {
            ASSERT_TRUE(truck->GetBoarder().WalkToPlace(*man, eTag("door_l")));
            Quants(2);
            ASSERT_NE(Walker(), nullptr);
        } else {
            truck->GetBoarder().ReleaseReservation(*man);
            ASSERT_TRUE(truck->GetPlacer().LinkToPlace(man, driver));
        }
        Actor::eVitalityExtender::OfEntity(man)->Kill();
        EXPECT_EQ(Walker(), nullptr) << "no quant needed";
        EXPECT_EQ(Reservation(*truck, "driver"), nullptr);
        eGameEntity* seated = truck->GetPlacer().GetPlaces()[size_t(driver)].occupant.Get();
        if (mode == 2) {
            EXPECT_EQ(seated, man) << "no door lets him out";
        } else {
            EXPECT_EQ(seated, nullptr);
            EXPECT_NE(man->GetPlaceLink().GetKind(), Entity::ePlaceLink::KindBoarding);
        }
        if (mode == 1) {
            EXPECT_EQ(man->GetCarrier(), nullptr) << "put out at a door";
        }
        SceneTest::ReleaseScene();
        Entity::BoarderServices().exitSpotPassable = nullptr;
        eBoarderWalk::SetUp();
    }
}

// The walk of a deleted soldier gives back the seat it was going to, and not
// a seat a new soldier at the same address has reserved since.
TEST_F(eBoarderWalk, AGoneSoldiersWalkFreesOnlyTheSeatItWasHeadingFor)
{
    Board(kFsmGraph, "commander");
    ASSERT_TRUE(truck->GetBoarder().WalkToPlace(*man, eTag("door_l")));
    Quants(2);
    ASSERT_NE(Walker(), nullptr);
    const void* key = Walker()->key;
    ASSERT_EQ(Reservation(*truck, "commander"), key);
    man->Destroy(1);
    // Another soldier made at the freed address reserves the driver's seat.
    truck->GetPlacer().Places()[size_t(Place(*truck, "driver"))].reservation = key;
    Quants(2);
    EXPECT_EQ(Walker(), nullptr);
    EXPECT_EQ(Reservation(*truck, "commander"), nullptr);
    EXPECT_EQ(Reservation(*truck, "driver"), key) << "the other soldier keeps his seat";
}

// What the walk calls during its own step may end it: the soldier dies, or
// the graph is built again under him. The step stops there.
TEST_F(eBoarderWalk, AWalkEndedDuringItsOwnStepStopsThere)
{
    for (int mode : {0, 1}) {
        SCOPED_TRACE(mode);
        Board(kFsmGraph);
        static int calls;
        static eGameEntity* lorry;
        calls = 0;
        lorry = truck;
        Entity::BoarderServices().setFsmState = mode == 0 ? +[](eGameEntity& human, const eTag&) {
            if (++calls == 1)
                Actor::eVitalityExtender::OfEntity(&human)->Kill();
        } : +[](eGameEntity&, const eTag&) {
            if (++calls == 1)
                lorry->GetBoarder().RebuildGraph();
        };
        ASSERT_TRUE(truck->GetBoarder().WalkToPlace(*man, eTag("door_l")));
        Quants(3);
        EXPECT_GE(calls, 1);
        EXPECT_EQ(Walker(), nullptr);
        EXPECT_EQ(Reservation(*truck, "driver"), nullptr);
        EXPECT_NE(man->GetPlaceLink().GetKind(), Entity::ePlaceLink::KindBoarding);
        SceneTest::ReleaseScene();
        Entity::BoarderServices().setFsmState = nullptr;
        eBoarderWalk::SetUp();
    }
}

// A saved walk mid-edge whose "Next" point is missing (an edited save) plans
// again from where it stood and still reaches the seat.
TEST_F(eBoarderWalk, ASavedWalkWithoutItsNextPointPlansAgainFromWhereItStood)
{
    Board(kFsmGraph);
    ASSERT_TRUE(truck->GetBoarder().WalkToPlace(*man, eTag("door_l")));
    Quants(5);
    ASSERT_NE(Walker(), nullptr);
    ASSERT_EQ(Walker()->state, 5);
    std::string text = SavedWalkers();
    const size_t next = text.find("{Next");
    ASSERT_NE(next, std::string::npos) << text;
    text.erase(next, text.find('}', next) + 1 - next);
    truck->GetBoarder().StopWalkersOf(*man);
    LoadWalkers(text);
    truck->GetBoarder().FinishRefresh();
    ASSERT_NE(Walker(), nullptr) << text;
    EXPECT_EQ(Walker()->state, 0);
    EXPECT_EQ(Walker()->current, BoneVertex(*truck, "door_l"));
    Quants(120);
    EXPECT_EQ(Walker(), nullptr);
    EXPECT_EQ(truck->GetPlacer().GetPlaces()[size_t(Place(*truck, "driver"))].occupant.Get(), man);
}
