// The boarding orders in the running demo mission: the two riflemen whose
// mission orders are "eBoard" on the broken truck by the east edge walk to
// its doors, are walked in by its boarder and end seated in its places, and
// an emit made by name unloads them toward a point; a game saved while they
// walk to the door loads to the unsaved game's checksums every quant after.
// The orders' own cases run on the truck by the start.
#include "SceneFixture.h"
#include "TreeStatesScope.h"

#include "ai/orders/eBoardOrders.h"
#include "ai/orders/eOrderEmit.h"
#include "core/eQuantControl.h"
#include "data/eSDLReader.h"
#include "data/eSDLWriter.h"
#include "entity/eGameEntity.h"
#include "entity/physics/eBoarder.h"
#include "entity/physics/ePlacement.h"
#include "io/eIOStreamMemory.h"
#include "scene/eSceneIds.h"
#include "units/actor/eActor.h"
#include "units/actor/eTalkExtender.h"
#include "units/eBrain.h"
#include "units/eOrderComplex.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr const char* kSaves = "@/profiles/tester/save/";
// The broken truck, and the two riflemen south of it who board it from the
// mission's orders.
constexpr uint16_t kTruck = 0x80C4;
constexpr uint16_t kBoarders[2] = {0x80E8, 0x80E9};
// The truck by the start, and the first blue rifleman, who runs the cases'
// orders himself.
constexpr uint16_t kCaseTruck = 0x8007;
constexpr uint16_t kCaseUnit = 0x8000;
// The boarders' first quants: their walks have begun.
constexpr int kOrderedAt = 5;
constexpr int kQuants = 1500;

using SceneTest::eTesterProfile;

eGameEntity* Truck() { return Scene::FindEntityById(kTruck); }
eGameEntity* CaseTruck() { return Scene::FindEntityById(kCaseTruck); }
eActor* Unit(uint16_t id) { return eActor::Cast(Scene::FindEntityById(id)); }

bool Walking(const eActor* unit) { return unit && Truck()->GetBoarder().Root().IsWalking(*unit); }

const Order::eBoard* BoardOf(const eActor* unit)
{
    return unit && unit->GetBrain() ? dynamic_cast<const Order::eBoard*>(unit->GetBrain()->GetCurrentOrder())
                                    : nullptr;
}

struct eRun
{
    std::vector<uint32_t> sums;
    int savedAt = -1;
    bool walkedInside[2] = {false, false};
    int places[2] = {-1, -1};
    // The place the third rifleman was seated in (-1 none).
    int seated = -1;
};

// A third rifleman, seated at once in the truck's first free place as a
// mission's "linker" seats a unit.
constexpr uint16_t kSeated = 0x8001;

int SeatInFirstFreePlace()
{
    Entity::ePlacer& placer = Truck()->GetPlacer();
    for (size_t i = 0; i < placer.GetPlaces().size(); ++i)
        if (placer.GetPlaces()[i].IsFree())
            return placer.LinkToPlace(Unit(kSeated), int(i)) ? int(i) : -1;
    return -1;
}

class ShippedBoardOrder : public SceneTest::eShippedFixture
{
protected:
    // Saved at the first quant due says so (never when no folder is given).
    // With seat, the third rifleman is seated the quant after the first one
    // due, saved or not.
    template <class Due> eRun Run(const std::string& folder, Due due, bool seat = false)
    {
        eRun run;
        Scene::eManager* manager = BeginDemo();
        int dueAt = -1;
        for (int q = 0; q < kQuants; ++q) {
            if (seat && dueAt < 0 && due(q))
                dueAt = q;
            if (seat && q == dueAt + 1 && dueAt >= 0)
                run.seated = SeatInFirstFreePlace();
            if (!folder.empty() && run.savedAt < 0 && due(q)) {
                run.savedAt = q;
                manager = SaveAndContinue(*manager, kSaves, folder);
                EXPECT_NE(manager, nullptr);
                if (!manager)
                    return run;
            }
            eQuantControl::Instance().RunQuant();
            run.sums.push_back(Scene::GetScene()->GetQuantChecksum());
            for (int i = 0; i < 2; ++i)
                run.walkedInside[i] = run.walkedInside[i] || Walking(Unit(kBoarders[i]));
        }
        for (int i = 0; i < 2; ++i) {
            eActor* unit = Unit(kBoarders[i]);
            if (!unit)
                continue;
            run.places[i] = Truck()->GetPlacer().FindPlaceOfOccupant(*unit);
        }
        Scene::Manager()->Unload();
        return run;
    }
    eTesterProfile profile;
};

} // namespace

// From the mission's orders both riflemen walk to the truck, are walked in
// by its boarder and sit in two of its places. An "eEmit" made by name from
// its text, with an "eEmitToPoint" rule, unloads them toward the point:
// they walk out, their boarding orders end and they go to the point.
TEST_F(ShippedBoardOrder, TheTwoRiflemenBoardTheTruckAndAnEmitByNameUnloadsThemTowardAPoint)
{
    // The boarding and the emit's walk to its point: with the location
    // states on, the riflemen's own fight takes them elsewhere once the
    // emit's order ends.
    SceneTest::eTreeStatesScope tree(false);
    StartDemo();
    for (uint16_t id : kBoarders)
        ASSERT_NE(BoardOf(Unit(id)), nullptr) << id << " has the mission's boarding order";
    bool walkedInside[2] = {false, false};
    for (int q = 0; q < kQuants; ++q) {
        RunQuants(1);
        for (int i = 0; i < 2; ++i)
            walkedInside[i] = walkedInside[i] || Walking(Unit(kBoarders[i]));
    }
    eActor* truck = eActor::Cast(Truck());
    ASSERT_NE(truck, nullptr);
    int places[2] = {-1, -1};
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(kBoarders[i]);
        eActor* unit = Unit(kBoarders[i]);
        ASSERT_NE(unit, nullptr);
        EXPECT_TRUE(walkedInside[i]) << "handed to the truck's boarder";
        places[i] = truck->GetPlacer().FindPlaceOfOccupant(*unit);
        EXPECT_GE(places[i], 0) << "seated in the truck";
        if (const Order::eBoard* board = BoardOf(unit)) {
            EXPECT_EQ(board->state, Order::eBoard::StateWalking);
        }
    }
    EXPECT_NE(places[0], places[1]);

    const Vector3 point(8350.0f, 900.0f, 0.0f);
    std::unique_ptr<eOrder> emit(eOrder::CreateByName("eEmit"));
    ASSERT_NE(emit, nullptr);
    eSDLReader reader(eSDLSource{std::string("\"\" 0 0 \"eEmitToPoint\" 8350 900 0")});
    emit->Load(reader);
    ASSERT_NE(static_cast<Order::eEmit*>(emit.get())->rule.Get(), nullptr);
    EXPECT_EQ(static_cast<Order::eEmit*>(emit.get())->rule->GetPoint().x, 8350.0f);
    // The demo's truck stands without a brain of its own: its orders need one.
    if (!truck->GetBrain())
        truck->SetBrain(new Actor::eBrain());
    eActor::OrderMode mode;
    mode.flags = 4 | 1;
    ASSERT_NE(truck->AddOrder(emit.release(), mode), nullptr);
    RunQuants(kQuants);
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(kBoarders[i]);
        eActor* unit = Unit(kBoarders[i]);
        ASSERT_NE(unit, nullptr);
        EXPECT_LT(truck->GetPlacer().FindPlaceOfOccupant(*unit), 0) << "out of the truck";
        EXPECT_FALSE(unit->IsLinked());
        EXPECT_EQ(BoardOf(unit), nullptr);
        const Vector3 at = unit->GetPosition();
        EXPECT_LT(std::hypot(at.x - point.x, at.y - point.y), 60.0f) << "walked on to the rule's point";
    }
    EXPECT_TRUE(truck->GetPlacer().GetHumanPlaces().empty());
}

// A game saved while the riflemen walk to the truck's doors (the first one's
// entry bind under way) loads to the unsaved checksums and ends the same way.
TEST_F(ShippedBoardOrder, ABoardingSavedOnTheWayToTheDoorLoadsToTheUnsavedChecksums)
{
    const eRun unsaved = Run(std::string(), [](int) { return false; });
    const eRun loaded = Run(std::string(kSaves) + "board_to_door/", [](int q) {
        const Order::eBoard* board = BoardOf(Unit(kBoarders[0]));
        return q >= kOrderedAt + 20 && board && board->state == Order::eBoard::StateToEntry && board->GetChild();
    });
    ASSERT_GE(loaded.savedAt, 0);
    ASSERT_EQ(loaded.sums.size(), unsaved.sums.size());
    for (size_t q = 0; q < unsaved.sums.size(); ++q)
        ASSERT_EQ(loaded.sums[q], unsaved.sums[q]) << "quant " << q << ", saved at " << loaded.savedAt;
    for (int i = 0; i < 2; ++i) {
        EXPECT_TRUE(loaded.walkedInside[i]);
        EXPECT_EQ(loaded.places[i], unsaved.places[i]);
    }
}

// A game saved in the first quant of either rifleman's walk inside, one
// written before the truck and one after it, loads to the unsaved checksums:
// the walk comes back whichever of the two the load meets first.
TEST_F(ShippedBoardOrder, AWalkSavedInItsFirstQuantLoadsToTheUnsavedChecksums)
{
    const eRun unsaved = Run(std::string(), [](int) { return false; });
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(kBoarders[i]);
        const eRun loaded = Run(std::string(kSaves) + "board_walk_" + std::to_string(i) + "/",
                                [i](int) { return Walking(Unit(kBoarders[i])); });
        ASSERT_GE(loaded.savedAt, 0);
        ASSERT_EQ(loaded.sums.size(), unsaved.sums.size());
        for (size_t q = 0; q < unsaved.sums.size(); ++q)
            ASSERT_EQ(loaded.sums[q], unsaved.sums[q]) << "quant " << q << ", saved at " << loaded.savedAt;
        for (int j = 0; j < 2; ++j) {
            EXPECT_TRUE(loaded.walkedInside[j]);
            EXPECT_EQ(loaded.places[j], unsaved.places[j]);
        }
    }
}

// The places the riflemen head for stay theirs in a game saved on the way
// to the door: a unit seated after the load finds them taken as in the
// unsaved game, and both games go on alike.
TEST_F(ShippedBoardOrder, APlaceReservedOnTheWayToTheDoorStaysReservedAfterLoading)
{
    const auto due = [](int q) {
        const Order::eBoard* board = BoardOf(Unit(kBoarders[0]));
        return q >= kOrderedAt + 20 && board && board->state == Order::eBoard::StateToEntry && board->GetChild();
    };
    const eRun unsaved = Run(std::string(), due, true);
    const eRun reloaded = Run(std::string(kSaves) + "board_reserved/", due, true);
    ASSERT_GE(reloaded.savedAt, 0);
    // The two places held for the riflemen are not the one he is given.
    EXPECT_GE(unsaved.seated, 0);
    EXPECT_NE(unsaved.seated, unsaved.places[0]);
    EXPECT_NE(unsaved.seated, unsaved.places[1]);
    EXPECT_EQ(reloaded.seated, unsaved.seated) << "seated in a place a boarder holds";
    ASSERT_EQ(reloaded.sums.size(), unsaved.sums.size());
    for (size_t q = 0; q < unsaved.sums.size(); ++q)
        ASSERT_EQ(reloaded.sums[q], unsaved.sums[q]) << "quant " << q << ", saved at " << reloaded.savedAt;
    for (int i = 0; i < 2; ++i)
        EXPECT_EQ(reloaded.places[i], unsaved.places[i]);
}

namespace {

struct eBoardCase
{
    const char* what;
    // Sets the scene up for the rifleman and makes the order to run.
    eOrder* (*setUp)(eActor& unit, eGameEntity& truck);
    int result;
    // The place he ends in (-1 none), by name.
    const char* place;
    int state;
    // Boarded as a building: its kind's "vehicle" mark taken off for the case.
    bool building = false;
    // The talk event the unit says last (0: not looked at).
    int talk = 0;
};

int PlaceOf(eGameEntity& truck, const char* name) { return truck.GetPlacer().FindPlaceIndex(eTag(name)); }

bool HoldsAnything(eGameEntity& truck, const eActor& unit)
{
    for (const Entity::ePlacer::ePlace& place : truck.GetPlacer().GetPlaces())
        if (place.reservation == &unit)
            return true;
    for (const Entity::eBoarder::eDoor& door : truck.GetBoarder().GetDoors())
        if (door.user.Get() == &unit)
            return true;
    return false;
}

const eBoardCase kBoardCases[] = {
    {"a swap inside",
     [](eActor& unit, eGameEntity& truck) -> eOrder* {
         EXPECT_TRUE(truck.GetPlacer().LinkToPlace(&unit, PlaceOf(truck, "driver")));
         return Order::eBoard::Create(&truck, eTag("commander"));
     },
     eOrder::Done, "commander", Order::eBoard::StateToEntry},
    {"inside, no free place of the kind: stays",
     [](eActor& unit, eGameEntity& truck) -> eOrder* {
         EXPECT_TRUE(truck.GetPlacer().LinkToPlace(&unit, PlaceOf(truck, "driver")));
         return Order::eBoard::Create(&truck, eTag("driver"));
     },
     eOrder::Done, "driver", Order::eBoard::StateToEntry},
    {"a walker inside waits for the walk",
     [](eActor& unit, eGameEntity& truck) -> eOrder* {
         Entity::eBoarder& boarder = truck.GetBoarder();
         EXPECT_GE(boarder.ReservePlaceByName(unit, eTag("driver")), 0);
         EXPECT_TRUE(boarder.OccupyDoor(unit, eTag("door_r")));
         EXPECT_TRUE(boarder.WalkToPlace(unit, eTag("door_r")));
         return Order::eBoard::Create(&truck, eTag());
     },
     eOrder::Running, nullptr, Order::eBoard::StateWalking},
    {"a hostile carrier refuses at the entry",
     [](eActor&, eGameEntity& truck) -> eOrder* {
         // An abandoned vehicle takes no crew.
         eTags tags = truck.GetTags();
         tags.Insert(eTag("abandoned"));
         truck.SetTags(tags);
         return Order::eBoard::Create(&truck, eTag());
     },
     eOrder::Failed, nullptr, Order::eBoard::StateAtEntry},
    {"a building with a hostile soldier inside: he says so and both reservations go",
     [](eActor&, eGameEntity& truck) -> eOrder* {
         eActor* red = eActor::Cast(Scene::FindEntityById(0x8012));
         EXPECT_TRUE(red && red->GetBrain());
         if (!red || !red->GetBrain())
             return Order::eBoard::Create(&truck, eTag());
         // His own orders would walk him out again, and so would the
         // truck's vehicle brain, which a building has not.
         red->GetBrain()->Reset(0x401);
         static_cast<eActor&>(truck).SetBrain(new Actor::eBrain());
         EXPECT_TRUE(truck.GetPlacer().LinkToPlace(red, PlaceOf(truck, "commander")));
         return Order::eBoard::Create(&truck, eTag());
     },
     eOrder::Failed, nullptr, Order::eBoard::StateAtEntry, true, 17},
    {"a place without a bone",
     [](eActor&, eGameEntity& truck) -> eOrder* { return Order::eMoveToPlace::Create(&truck, eTag("driver")); },
     eOrder::Failed, nullptr, Order::eBoard::StateToEntry},
};

} // namespace

// The orders' own cases on the demo's truck, each from a fresh start with
// a rifleman by the truck; a refused or failed order leaves
// neither a place nor an entry reserved.
TEST_F(ShippedBoardOrder, BoardingCases)
{
    // The orders run here outside the rifleman's brain: with the location
    // states on, his brain's own orders move him as well.
    SceneTest::eTreeStatesScope tree(false);
    for (const eBoardCase& c : kBoardCases) {
        SCOPED_TRACE(c.what);
        StartDemo();
        RunQuants(5);
        eActor* unit = Unit(kCaseUnit);
        ASSERT_NE(unit, nullptr);
        eTags& kind = CaseTruck()->GetGeneric().props;
        const bool wasVehicle = kind.Contains(eTag("vehicle"));
        if (c.building)
            kind.Remove(eTag("vehicle"));
        auto* talk = dynamic_cast<Actor::eTalkExtender*>(unit->FindExtender(eTag("talk")));
        if (c.talk) {
            ASSERT_NE(talk, nullptr);
            talk->Scanner().OnEvent(1, 0);
        }
        std::unique_ptr<eOrder> order(c.setUp(*unit, *CaseTruck()));
        order->SetOwner(unit);
        int result = order->Execute();
        for (int q = 0; q < kQuants && result == eOrder::Running && c.result != eOrder::Running; ++q) {
            RunQuants(1);
            result = order->Execute();
        }
        EXPECT_EQ(result, c.result);
        EXPECT_EQ(static_cast<Order::eBoard*>(order.get())->state, c.state);
        if (c.place) {
            EXPECT_EQ(CaseTruck()->GetPlacer().FindPlaceOfOccupant(*unit), PlaceOf(*CaseTruck(), c.place));
        } else if (c.result != eOrder::Running) {
            EXPECT_LT(CaseTruck()->GetPlacer().FindPlaceOfOccupant(*unit), 0);
            EXPECT_FALSE(HoldsAnything(*CaseTruck(), *unit)) << "reservations given back";
        }
        if (c.talk)
            EXPECT_EQ(talk->Scanner().LastEvent(), c.talk);
        order->Stop();
        order.reset();
        if (wasVehicle)
            kind.Insert(eTag("vehicle"));
        Scene::Manager()->Unload();
    }
}

// Only the target is kept: a saved and loaded boarding boards any place.
TEST_F(ShippedBoardOrder, ALoadedBoardingAsksForAnyPlace)
{
    StartDemo();
    std::unique_ptr<Order::eBoard> order(Order::eBoard::Create(Truck(), eTag("commander")));
    IO::eMemoryStream stream(256);
    {
        eSDLWriter writer(stream);
        order->Save(writer);
        writer.Close();
    }
    std::unique_ptr<eOrder> loaded(eOrder::CreateByName("eBoard"));
    ASSERT_NE(loaded, nullptr);
    eSDLReader reader(eSDLSource{std::string(reinterpret_cast<const char*>(stream.GetData()), size_t(stream.GetLength()))});
    loaded->Load(reader);
    const auto* board = static_cast<const Order::eBoard*>(loaded.get());
    EXPECT_EQ(board->TargetEntity(), Truck());
    EXPECT_TRUE(board->placeKind.IsEmpty());
    EXPECT_EQ(board->state, Order::eBoard::StateToEntry);
}

namespace {

// The broken truck by the east edge. Its left door (by the cab) frees
// itself a while after a use and lets nobody wait for it: the truck's own
// obstacle still covers the ground where a unit let out through it stands.
constexpr uint16_t kBrokenTruck = 0x80C4;
const Vector2 kLeftDoor(8470.0f, 1023.0f);
const Vector2 kRightDoor(8530.0f, 1023.0f);

// The riflemen are seated in the broken truck with their own orders
// dropped (the callers set the fights aside first), so the emit's rule
// gives their only order.
eActor* SeatInBrokenTruck(const std::vector<eActor*>& units)
{
    eActor* truck = eActor::Cast(Scene::FindEntityById(kBrokenTruck));
    EXPECT_NE(truck, nullptr);
    if (!truck)
        return nullptr;
    Entity::ePlacer& placer = truck->GetPlacer();
    for (eActor* unit : units) {
        EXPECT_TRUE(unit && unit->GetBrain());
        if (!unit || !unit->GetBrain())
            return nullptr;
        unit->GetBrain()->Reset(0x401);
        int seat = -1;
        for (size_t i = 0; i < placer.GetPlaces().size() && seat < 0; ++i)
            if (placer.GetPlaces()[i].IsFree() && placer.LinkToPlace(unit, int(i)))
                seat = int(i);
        EXPECT_GE(seat, 0);
    }
    if (!truck->GetBrain())
        truck->SetBrain(new Actor::eBrain());
    return truck;
}

bool Near(const eActor& unit, const Vector2& at, float within)
{
    const Vector3 p = unit.GetPosition();
    return std::hypot(p.x - at.x, p.y - at.y) < within;
}

} // namespace

// Two riflemen let out of the broken truck's cab one after the other by an
// emit toward a point: the second is not walked out through the door the
// first is still walking out of, onto the spot the first will stand on; each
// gets clear of the truck without being knocked over and walks to the point.
TEST_F(ShippedBoardOrder, RiflemenLetOutOfTheBrokenTrucksCabGetClearAndWalkToThePoint)
{
    SceneTest::eTreeStatesScope tree(false);
    StartDemo();
    RunQuants(5);
    SetRedSquadAside();
    SetPatrolAside();
    eActor* units[2] = {Unit(kSeated), Unit(kBoarders[0])};
    eActor* truck = SeatInBrokenTruck({units[0], units[1]});
    ASSERT_NE(truck, nullptr);
    RunQuants(2);
    const Vector3 point(8350.0f, 900.0f, 0.0f);
    eActor::OrderMode mode;
    mode.flags = 4 | 1;
    ASSERT_NE(truck->AddOrder(Order::eEmit::Create(-1, 0, new Order::eEmitToPoint(point)), mode), nullptr);
    bool thrown[2] = {false, false};
    bool outAt[2][2] = {{false, false}, {false, false}}; // [unit][left, right door]
    bool linked[2] = {true, true};
    for (int q = 0; q < kQuants; ++q) {
        RunQuants(1);
        for (int i = 0; i < 2; ++i) {
            thrown[i] = thrown[i] || units[i]->IsSimulating();
            if (linked[i] && !units[i]->IsLinked()) {
                outAt[i][0] = Near(*units[i], kLeftDoor, 1.0f);
                outAt[i][1] = Near(*units[i], kRightDoor, 1.0f);
            }
            linked[i] = units[i]->IsLinked();
        }
    }
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(units[i]->GetActorId());
        EXPECT_LT(truck->GetPlacer().FindPlaceOfOccupant(*units[i]), 0) << "out of the truck";
        EXPECT_FALSE(units[i]->IsLinked());
        EXPECT_TRUE(outAt[i][0] || outAt[i][1]) << "dropped at a door";
        EXPECT_FALSE(thrown[i]) << "knocked over by the other";
        EXPECT_TRUE(Near(*units[i], point.XY(), 60.0f)) << "walked on to the rule's point";
    }
    EXPECT_FALSE(outAt[0][0] && outAt[1][0]) << "both let out through the left door";
    EXPECT_FALSE(outAt[0][1] && outAt[1][1]) << "both let out through the right door";
}

// A rifleman who boarded the broken truck by walking in (his rifle held back
// in the cab) and is let out again: the walk's end sets him standing, and
// his hold-back is over with it, so he walks from the door to the point.
TEST_F(ShippedBoardOrder, ARiflemanWhoWalkedIntoTheCabWalksOnOnceLetOut)
{
    SceneTest::eTreeStatesScope tree(false);
    StartDemo();
    RunQuants(5);
    SetRedSquadAside();
    SetPatrolAside();
    // The truck's own boarders would take its cab and be let out with him.
    SetBoardersAside();
    eActor* unit = Unit(kSeated);
    ASSERT_TRUE(unit && unit->GetBrain());
    unit->GetBrain()->Reset(0x401);
    // South of the truck, where the mission's boarders stand.
    unit->Placement().T = Vector3(8520.0f, 850.0f, unit->GetPosition().z);
    unit->UpdatePlacementAll();
    eActor* truck = eActor::Cast(Scene::FindEntityById(kBrokenTruck));
    ASSERT_NE(truck, nullptr);
    eActor::OrderMode mode;
    mode.flags = 4 | 1;
    ASSERT_NE(unit->AddOrder(Order::eBoard::Create(truck, eTag()), mode), nullptr);
    for (int q = 0; q < kQuants && truck->GetPlacer().FindPlaceOfOccupant(*unit) < 0; ++q)
        RunQuants(1);
    ASSERT_GE(truck->GetPlacer().FindPlaceOfOccupant(*unit), 0) << "walked in";
    RunQuants(50);
    if (!truck->GetBrain())
        truck->SetBrain(new Actor::eBrain());
    const Vector3 point(8350.0f, 900.0f, 0.0f);
    ASSERT_NE(truck->AddOrder(Order::eEmit::Create(-1, 0, new Order::eEmitToPoint(point)), mode), nullptr);
    RunQuants(600);
    EXPECT_FALSE(unit->IsLinked());
    EXPECT_FALSE(Near(*unit, kLeftDoor, 5.0f)) << "still at the cab door";
    EXPECT_TRUE(Near(*unit, point.XY(), 60.0f)) << "walked on to the rule's point";
}
