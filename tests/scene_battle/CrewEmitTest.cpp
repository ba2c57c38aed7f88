// The crew walking out of the fixture truck: "crew_emit" sends every seated
// soldier out (the gun attached on its mount stays), "get_off" only one on
// a place bone, the carrier's emit order suspends its crew requests while
// it runs and waits for a busy door; with no exit nobody moves, and a
// soldier who goes away as he starts to leave ends nothing else.
#include "BoarderFixture.h"

#include "ai/orders/eOrderEmit.h"
#include "core/eQuantControl.h"
#include "data/eSDLReader.h"
#include "entity/interaction/eInteraction.h"
#include "entity/interaction/eInteractionEntityInfo.h"
#include "entity/interaction/eInteractionInfo.h"
#include "entity/interaction/eInteractionTerrain.h"
#include "units/actor/eActor.h"
#include "units/extenders/eVitalityExtender.h"
#include "TestSupport.h"

#include <memory>
#include <string>
#include <vector>

using namespace BoarderTest;

namespace {

class eCrewEmit : public eBoarderFixture
{
protected:
    void SetUp() override
    {
        eBoarderFixture::SetUp();
        Put(Interaction::kEffectsFile, "{effects}");
        Put(Interaction::kEntityFile, "{entities {\"human\" {on board out {con \"leaving\"}}}}");
        // The soldiers walk the doors' edges on their own legs: it takes quants.
        saved = Entity::BoarderServices();
        Entity::eBoarderServices& services = Entity::BoarderServices();
        services.walkSpeed = [](const eGameEntity&) { return 0.05f; };
        services.turnRate = [](const eGameEntity&) { return 0.01f; };
        services.fsmRequest = [](eGameEntity&, int, const eTag&, const eTag&) { return true; };
    }
    void TearDown() override
    {
        Entity::BoarderServices() = saved;
        eBoarderFixture::TearDown();
    }
    static int Count(const TestSupport::LogCapture& log, const char* text)
    {
        int count = 0;
        for (const TestSupport::LogCapture::Line& line : log.Lines())
            count += line.text.find(text) != std::string::npos;
        return count;
    }
    // The truck with that graph and crew managed, a soldier in the driver's
    // seat (on its bone) and one in the commander's (hidden inside). A
    // mortal truck has a vitality of its own.
    void Crew(const char* graph, bool mortal = false)
    {
        std::string lorry = Truck(graph, " {Crew}");
        if (mortal)
            lorry.insert(lorry.find("{Placer"), "{Extender \"vitality\" {Health 100}} ");
        Put("/entity/t/lorry.def", lorry);
        Start("");
        Interaction::LoadInteractions();
        truck = Make("lorry");
        driver = Make("man", Vector3(0, 60, 0));
        commander = Make("man", Vector3(0, 80, 0));
        ASSERT_TRUE(truck && driver && commander);
        ASSERT_TRUE(truck->GetPlacer().LinkToPlace(driver, Place(*truck, "driver")));
        ASSERT_TRUE(truck->GetPlacer().LinkToPlace(commander, Place(*truck, "commander")));
        ASSERT_EQ(driver->GetPlaceLink().GetKind(), Entity::ePlaceLink::KindPlace);
        ASSERT_EQ(commander->GetPlaceLink().GetKind(), Entity::ePlaceLink::KindHidden);
        ASSERT_NE(Gun(*truck), nullptr);
    }
    void Run(const char* text, eGameEntity& entity)
    {
        eSDLReader reader(eSDLSource{std::string(text)});
        Interaction::eComplexAction list;
        list.Load(reader);
        Interaction::eInfo info(&entity);
        list.Execute(info);
    }
    static void Quants(int count)
    {
        for (int i = 0; i < count; ++i)
            eQuantControl::Instance().RunQuant();
    }
    bool Walking(eGameEntity* man) const { return truck->GetBoarder().IsWalking(*man); }
    eGameEntity* Seated(const char* place) { return truck->GetPlacer().GetPlaces()[size_t(Place(*truck, place))].occupant; }

    Entity::eBoarderServices saved;
    eGameEntity* truck = nullptr;
    eGameEntity* driver = nullptr;
    eGameEntity* commander = nullptr;
};

// Two doors: nobody waits for the other.
const char kTwoDoors[] = R"({Door "door_l"} {Door "door_r"} {Node "cab"}
    {Link "door_l" "cab" {Anm "[fsm]"}} {Link "door_r" "cab" {Anm "[fsm]"}} {Link "cab" "driver"}
    {Link "cab" "commander"} {Link "cab" "gun"})";
const char kOneDoor[] = R"({Door "door_l"} {Node "cab"}
    {Link "door_l" "cab" {Anm "[fsm]"}} {Link "cab" "driver"} {Link "cab" "commander"} {Link "cab" "gun"})";
const char kNoDoor[] = R"({Node "cab"} {Link "cab" "driver"} {Link "cab" "commander"} {Link "cab" "gun"})";

} // namespace

TEST_F(eCrewEmit, TheSeatedCrewWalksOutAndTheAttachedGunStays)
{
    Crew(kTwoDoors);
    eGameEntity* gun = Gun(*truck);
    TestSupport::LogCapture log;
    Run("{crew_emit}", *truck);
    EXPECT_EQ(Seated("driver"), nullptr);
    EXPECT_EQ(Seated("commander"), nullptr);
    EXPECT_EQ(Seated("gun"), gun) << "attached occupants stay";
    for (eGameEntity* man : {driver, commander}) {
        EXPECT_EQ(man->GetPlaceLink().GetKind(), Entity::ePlaceLink::KindBoarding);
        EXPECT_FALSE(man->IsInactive()) << "out of the hidden seat, shown";
    }
    for (int i = 0; i < 500 && (Walking(driver) || Walking(commander)); ++i)
        Quants(1);
    EXPECT_FALSE(Walking(driver));
    EXPECT_FALSE(Walking(commander));
    EXPECT_EQ(driver->GetCarrier(), nullptr) << "standing outside";
    EXPECT_EQ(commander->GetCarrier(), nullptr);
    EXPECT_EQ(Count(log, "leaving"), 2);
    // Nobody left to emit: nothing happens.
    Run("{crew_emit}", *truck);
    EXPECT_EQ(Seated("gun"), gun);
}

TEST_F(eCrewEmit, GetOffTakesOnlyASoldierOnAPlaceBone)
{
    Crew(kTwoDoors);
    Run("{get_off}", *commander);
    EXPECT_EQ(Seated("commander"), commander) << "hidden inside (kind 3): stays";
    Run("{get_off}", *driver);
    EXPECT_EQ(Seated("driver"), nullptr);
    EXPECT_TRUE(Walking(driver));
    Run("{get_off}", *driver) /* walking, no longer in a place: nothing */;
    EXPECT_TRUE(Walking(driver));
    Run("{get_off}", *truck) /* no soldier: the typed base passes it over */;
}

// Without an exit the crew action moves nobody; the emit order tries the
// refused place again every 0.1 s and its placer lock goes with the order.
TEST_F(eCrewEmit, WithoutAnExitNobodyMovesAndTheEmitOrderKeepsTrying)
{
    Crew(kNoDoor);
    Run("{crew_emit}", *truck);
    EXPECT_EQ(Seated("driver"), driver);
    EXPECT_EQ(Seated("commander"), commander);
    auto order = std::make_unique<Order::eEmit>();
    order->SetOwner(static_cast<eActor*>(truck));
    EXPECT_EQ(order->Process(0), eSingleOrder::Running);
    for (int q = 0; q < 50; ++q) {
        Quants(1);
        EXPECT_EQ(order->Process(1), eSingleOrder::Running);
    }
    EXPECT_TRUE(truck->GetPlacer().IsEmitting());
    order->Process(2);
    order.reset();
    EXPECT_FALSE(truck->GetPlacer().IsEmitting());
    EXPECT_EQ(Seated("driver"), driver);
    EXPECT_EQ(Seated("commander"), commander);
}

// One door: the second soldier waits until the first is through it. Crew
// requests fail while the order runs and work again once it is gone. The
// order ends right after its last unload.
TEST_F(eCrewEmit, TheEmitOrderSuspendsCrewRequestsAndWaitsForTheDoor)
{
    Crew(kOneDoor);
    Entity::ePlacer& placer = truck->GetPlacer();
    Entity::ePlacer::eCrewRequest request;
    request.places.Insert(eTag("driver"));
    placer.InitCrewRequest(request, 1);
    ASSERT_TRUE(placer.SetCrewRequest(request, false));

    auto order = std::make_unique<Order::eEmit>();
    order->SetOwner(static_cast<eActor*>(truck));
    EXPECT_EQ(order->Process(0), eSingleOrder::Running);
    EXPECT_TRUE(placer.IsEmitting());
    EXPECT_FALSE(placer.SetCrewRequest(request, false));
    EXPECT_FALSE(placer.IsCrewRequestManned(request));
    EXPECT_FALSE(placer.CanManCrewRequest(request));
    EXPECT_EQ(int(Seated("driver") == nullptr) + int(Seated("commander") == nullptr), 1) << "one at a time";
    eGameEntity* second = Seated("driver") ? driver : commander;
    int steps = 0, refusedQuants = 0;
    while (order->Process(1) == eSingleOrder::Running && steps < 1000) {
        refusedQuants += Seated(second == driver ? "driver" : "commander") != nullptr;
        Quants(1);
        ++steps;
    }
    EXPECT_LT(steps, 1000);
    EXPECT_GT(refusedQuants, 10) << "the only door was busy";
    EXPECT_EQ(Seated("commander"), nullptr);
    EXPECT_EQ(Seated("driver"), nullptr);
    for (int q = 0; q < 500 && Walking(second); ++q)
        Quants(1);
    EXPECT_FALSE(Walking(second));
    EXPECT_EQ(second->GetCarrier(), nullptr);
    order->Process(2);
    order.reset();
    EXPECT_FALSE(placer.IsEmitting());
    EXPECT_TRUE(placer.IsCrewRequestManned(request) == false) << "nobody is left to drive";
}

// A soldier who goes away as he starts to leave: the action goes on to the
// next seat, the walkers end without him.
TEST_F(eCrewEmit, ASoldierDestroyedAsHeLeavesEndsNothingElse)
{
    Put(Interaction::kEntityFile, "{entities {\"human\" {on board out {con \"leaving\"} {delete}}}}");
    Crew(kTwoDoors);
    eRefPtr<eGameEntity> heldDriver(driver), heldCommander(commander);
    Run("{crew_emit}", *truck);
    EXPECT_EQ(Seated("driver"), nullptr);
    EXPECT_EQ(Seated("commander"), nullptr);
    Quants(20);
    EXPECT_FALSE(truck->GetBoarder().HasWalkers());
    EXPECT_NE(Seated("gun"), nullptr);
}

// Entities that never got an id (spawned detached, or past a full id range)
// all carry -1: each must still be found in its own place, never in the
// first place that holds any of them.
TEST_F(eCrewEmit, OccupantsWithoutAnIdAreFoundInTheirOwnPlaces)
{
    Crew(kTwoDoors);
    eGameEntity* gun = Gun(*truck);
    for (eGameEntity* entity : {driver, commander, gun})
        entity->SetSlotId(-1);
    const Entity::ePlacer& placer = truck->GetPlacer();
    EXPECT_EQ(placer.FindPlaceOfOccupant(*gun), Place(*truck, "gun"));
    EXPECT_EQ(placer.FindPlaceOfOccupant(*commander), Place(*truck, "commander"));
    EXPECT_EQ(placer.FindPlaceOfOccupant(*truck), -1);
    // The link path a save writes for the gun names the gun's place.
    const Scene::eLinkPath path = Scene::eLinkPath::FromEntity(*gun, true);
    ASSERT_EQ(path.places.size(), 1u);
    EXPECT_EQ(path.places[0], eTag("gun"));
    // The gun taken off its mount gives back its own place; the driver keeps his.
    eRefPtr<eGameEntity> held(gun);
    gun->GetPlaceLink().Release();
    EXPECT_EQ(Seated("gun"), nullptr);
    EXPECT_EQ(Seated("driver"), driver);
    EXPECT_EQ(Seated("commander"), commander);
    // get_off finds the driver's own seat with the others still id-less.
    Run("{get_off}", *driver);
    EXPECT_EQ(Seated("driver"), nullptr);
    EXPECT_EQ(Seated("commander"), commander);
}

// Destroyed while the emit order runs: a soldier still in his seat (he
// stays there until the sweep takes him) and a soldier on his way out.
// Nobody destroyed is sent walking, and the order ends with the last live
// unload; the sweep then frees them without anything left holding them.
TEST_F(eCrewEmit, SoldiersDestroyedWhileTheEmitOrderRunsAreNotSentOut)
{
    Crew(kTwoDoors);
    SoftLink<eGameEntity> leftDriver(driver), leftCommander(commander);
    commander->Destroy(0);
    auto order = std::make_unique<Order::eEmit>();
    order->SetOwner(static_cast<eActor*>(truck));
    // The driver is the only one to go: the order ends with his unload.
    EXPECT_EQ(order->Process(0), eSingleOrder::Done);
    EXPECT_TRUE(Walking(driver));
    EXPECT_FALSE(Walking(commander)) << "a destroyed soldier is not walked out";
    driver->Destroy(0);
    order->Process(2);
    order.reset();
    EXPECT_FALSE(truck->GetPlacer().IsEmitting());
    Quants(5);
    EXPECT_FALSE(leftDriver) << "swept";
    EXPECT_FALSE(leftCommander);
    EXPECT_FALSE(truck->GetBoarder().HasWalkers());
    EXPECT_EQ(Seated("commander"), nullptr);
    EXPECT_EQ(Seated("driver"), nullptr);
    EXPECT_NE(Seated("gun"), nullptr);
}

TEST_F(eCrewEmit, CrewEmitPassesOverASoldierDestroyedInHisSeat)
{
    Crew(kTwoDoors);
    SoftLink<eGameEntity> leftCommander(commander);
    commander->Destroy(0);
    Run("{crew_emit}", *truck);
    EXPECT_TRUE(Walking(driver));
    EXPECT_FALSE(Walking(commander));
    Quants(5);
    EXPECT_FALSE(leftCommander) << "swept";
    EXPECT_EQ(Seated("commander"), nullptr);
}

TEST_F(eCrewEmit, ACarrierDestroyedWhileItsEmitOrderRunsSendsNobodyMore)
{
    Crew(kOneDoor);
    auto order = std::make_unique<Order::eEmit>();
    order->SetOwner(static_cast<eActor*>(truck));
    ASSERT_EQ(order->Process(0), eSingleOrder::Running);
    ASSERT_EQ(Seated("commander"), commander);
    SoftLink<eGameEntity> leftTruck(truck), leftCommander(commander), leftDriver(driver);
    truck->Destroy(0);
    EXPECT_EQ(order->Process(1), eSingleOrder::Done);
    EXPECT_FALSE(Walking(commander)) << "not walked out of a destroyed carrier";
    // The sweep takes the carrier; the order let go of it.
    Quants(5);
    order->Process(2);
    order.reset();
    EXPECT_FALSE(leftTruck);
    Quants(5);
}

// The carrier destroyed, dying (its vitality killed, or the reset such a
// death makes) or given a new brain by what the first soldier's walk
// calls, inside the step of the emit order its brain runs. A death ends
// the brain's orders, the emit order among them, while that order's step
// is still on the stack: the step finishes on a live order and the order
// goes once its step is over. A new brain deletes the old one under its
// step: the order goes the same way and nothing of the old brain is
// touched. Either way the order is released and the emit ends.
namespace {

enum class eFate { Destroyed, ResetAsDeath, Killed, BrainReplaced };

class eDoomedCarrier : public eCrewEmit
{
protected:
    void Run(eFate fate)
    {
        Crew(kTwoDoors, fate == eFate::Killed);
        eActor* carrier = static_cast<eActor*>(truck);
        ASSERT_EQ(Actor::eVitalityExtender::OfEntity(carrier) != nullptr, fate == eFate::Killed);
        carrier->SetBrain(new Actor::eBrain());
        static eActor* doomed;
        static eFate how;
        doomed = carrier;
        how = fate;
        Entity::BoarderServices().setFsmState = [](eGameEntity&, const eTag&) {
            eActor* victim = std::exchange(doomed, nullptr);
            if (!victim)
                return;
            switch (how) {
            case eFate::Destroyed:
                victim->Destroy(0);
                break;
            case eFate::ResetAsDeath:
                victim->GetBrain()->Reset(263);
                break;
            case eFate::Killed:
                Actor::eVitalityExtender::OfEntity(victim)->Kill();
                break;
            case eFate::BrainReplaced:
                victim->SetBrain(new Actor::eBrain());
                break;
            }
        };
        SoftLink<eGameEntity> leftTruck(truck);
        eRefPtr<eGameEntity> held(truck);
        ASSERT_NE(carrier->AddOrder(new Order::eEmit(), eActor::OrderMode{1, 0}), nullptr);
        int quants = 0;
        for (; carrier->GetBrain()->GetCurrentOrder() && quants < 100; ++quants) {
            carrier->GetBrain()->Quant();
            Quants(1);
        }
        EXPECT_LT(quants, 100);
        EXPECT_EQ(doomed, nullptr) << "the hook ran (inside the step that set the placer emitting)";
        EXPECT_FALSE(truck->GetPlacer().IsEmitting()) << "the order was released";
        if (fate == eFate::Destroyed) {
            EXPECT_FALSE(Walking(commander)) << "not sent out of a destroyed carrier";
        }
        if (fate == eFate::Killed) {
            EXPECT_TRUE(Actor::eVitalityExtender::OfEntity(carrier)->IsDead());
            EXPECT_TRUE(carrier->GetBrain()->flags & Actor::eBrain::FlagSuspended) << "a dead unit's brain rests";
        }
        held = nullptr;
        Quants(2);
        EXPECT_EQ(!leftTruck, fate == eFate::Destroyed) << "a destroyed carrier is swept";
    }
};

} // namespace

TEST_F(eDoomedCarrier, DestroyedInsideItsEmitStepItSendsNobodyMore)
{
    Run(eFate::Destroyed);
}

TEST_F(eDoomedCarrier, DyingInsideItsEmitStepItsOrderGoesAfterTheStep)
{
    Run(eFate::ResetAsDeath);
}

TEST_F(eDoomedCarrier, KilledInsideItsEmitStepItsOrderGoesAfterTheStep)
{
    Run(eFate::Killed);
}

TEST_F(eDoomedCarrier, GivenANewBrainInsideItsEmitStepTheOldOneIsLeftAlone)
{
    Run(eFate::BrainReplaced);
}

namespace {

// Counts the walkers it is handed and the soldiers it sends on.
class eCountingRule : public Order::eEmitTo
{
public:
    const char* GetClassName() const override { return "counting"; }
    void OnWalkerStarted(eGameEntity& human) override { started.push_back(&human); }
    void SendOn(eGameEntity& human) override { sent.push_back(&human); }
    std::vector<eGameEntity*> started;
    std::vector<eGameEntity*> sent;
};

} // namespace

struct eEmitCase
{
    const char* name;
    int count;
    int mode;
    size_t out;
    // -1: either (the order draws which human place goes next).
    int driverOut, commanderOut;
};

class eEmitKinds : public eCrewEmit, public ::testing::WithParamInterface<eEmitCase>
{
};

// The emit order lets out only the mode's places and its count (0 or below:
// no limit), and hands every soldier it sends to its rule. The driver's
// seat holds a crew request (crew), the commander's does not (a passenger).
TEST_P(eEmitKinds, TheEmitOrderLetsOutItsCountOfItsKindThroughItsRule)
{
    const eEmitCase& c = GetParam();
    Crew(kTwoDoors);
    Entity::ePlacer::eCrewRequest request;
    request.places.Insert(eTag("driver"));
    truck->GetPlacer().InitCrewRequest(request, 1);
    ASSERT_TRUE(truck->GetPlacer().SetCrewRequest(request, false));
    eRefPtr<eCountingRule> rule = eRefPtr<eCountingRule>::Adopt(new eCountingRule());
    std::unique_ptr<Order::eEmit> order(Order::eEmit::Create(c.count, c.mode, rule.Get()));
    order->SetOwner(static_cast<eActor*>(truck));
    int steps = 0;
    for (int phase = 0; order->Process(phase) == eSingleOrder::Running && steps < 1000; phase = 1, ++steps)
        Quants(1);
    EXPECT_LT(steps, 1000);
    order->Process(2);
    const size_t out = size_t(Seated("driver") == nullptr) + size_t(Seated("commander") == nullptr);
    EXPECT_EQ(out, c.out);
    if (c.driverOut >= 0) {
        EXPECT_EQ(Seated("driver") == nullptr, c.driverOut == 1);
    }
    if (c.commanderOut >= 0) {
        EXPECT_EQ(Seated("commander") == nullptr, c.commanderOut == 1);
    }
    EXPECT_EQ(rule->started.size(), out) << "each walker carries the order's rule";
    order.reset();
    Quants(200);
    EXPECT_EQ(rule->sent.size(), out);
    truck->GetPlacer().RemoveCrewRequest(request);
}

// A crew selector that found nobody makes an empty list: the carrier keeps
// everyone seated rather than letting them all out.
TEST_F(eCrewEmit, AnEmitByAnEmptyListOfUnitsLetsOutNobody)
{
    Crew(kTwoDoors);
    eRefPtr<eCountingRule> rule = eRefPtr<eCountingRule>::Adopt(new eCountingRule());
    std::unique_ptr<Order::eEmit> order(Order::eEmit::CreateForUnits(std::vector<uint16_t>{}, rule.Get()));
    order->SetOwner(static_cast<eActor*>(truck));
    int steps = 0;
    for (int phase = 0; order->Process(phase) == eSingleOrder::Running && steps < 1000; phase = 1, ++steps)
        Quants(1);
    order->Process(2);
    EXPECT_EQ(Seated("driver"), driver);
    EXPECT_EQ(Seated("commander"), commander);
    EXPECT_TRUE(rule->started.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, eEmitKinds,
    ::testing::Values(eEmitCase{"all_count_1_one_seat", 1, Order::eEmit::KindAll, 1, -1, -1},
                      eEmitCase{"all_count_9_everyone", 9, Order::eEmit::KindAll, 2, 1, 1},
                      eEmitCase{"crew", -1, Order::eEmit::KindCrew, 1, 1, 0},
                      eEmitCase{"passengers", -1, Order::eEmit::KindPassengers, 1, 0, 1},
                      eEmitCase{"count_0_no_limit", 0, Order::eEmit::KindAll, 2, 1, 1},
                      eEmitCase{"other_mode_everyone_unlocked", -1, 4, 2, 1, 1}),
    [](const ::testing::TestParamInfo<eEmitCase>& info) { return std::string(info.param.name); });
