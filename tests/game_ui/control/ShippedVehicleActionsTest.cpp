// The vehicle and squad actions on the demo mission: who may board, the
// recruiting reach, and the one recruit a double click takes.
#include "tests/scene_battle/SceneFixture.h"

#include "ai/orders/eBoardOrders.h"
#include "ai/orders/eKitOrders.h"
#include "ai/orders/eOrderEmit.h"
#include "animation/eBone.h"
#include "entity/eEntityRaw.h"
#include "entity/eEntitySpawn.h"
#include "entity/physics/eBoarder.h"
#include "entity/physics/ePlacement.h"
#include "entity/terrain/eTerritory.h"

#include "game_ui/control/eActionKindSupport.h"
#include "game_ui/control/eControlCommand.h"
#include "game_ui/control/eInterfaceCommands.h"
#include "game_ui/control/ePlayerActions.h"
#include "io/eRepository.h"
#include "io/eResourceName.h"
#include "scene/eSceneIds.h"
#include "scene/eScenePlayers.h"
#include "units/actor/eActor.h"
#include "units/actor/eSquad.h"
#include "units/eBrain.h"
#include "units/eOrderComplex.h"
#include "units/extenders/eStuffExtender.h"
#include "units/inventory/eInventoryBox.h"
#include "units/inventory/eInventoryHolder.h"
#include "units/inventory/eInventoryItem.h"
#include "units/inventory/eInventoryLocation.h"
#include "units/inventory/eStuff.h"
#include "units/inventory/eStuffObject.h"

#include "core/eConsoleVar.h"
#include "data/eSDLReader.h"
#include "units/eOrder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

namespace {

using namespace Interface::Action;

constexpr uint16_t kRifleman = 0x8000, kOther = 0x8003;

class ShippedVehicleActions : public SceneTest::eShippedFixture
{
protected:
    void SetUp() override
    {
        eShippedFixture::SetUp();
        LoadActions();
        StartDemo();
        RunQuants(2);
    }
    void TearDown() override
    {
        eShippedFixture::TearDown();
        ReleaseActions();
    }
    static eActor* Unit(uint16_t id) { return eActor::Cast(Scene::FindEntityById(id)); }
    static void Put(eActor& unit, const Vector3& at)
    {
        unit.Placement().T = at;
        unit.UpdatePlacementAll();
    }
    static void SetFlag(eActor& unit, const char* name, bool on)
    {
        unit.SetAbleFlag(eActor::RegisterAbleFlag(eTag(name)), on);
    }
    // Blue's humans that may be picked count against the recruit limit; the
    // mission's seated gunners and the two who board the broken truck would
    // fill it, so a recruiting test takes them out by their "select" flag.
    static void TakeOutOfTheRecruitCount(std::initializer_list<uint16_t> ids)
    {
        for (uint16_t id : ids) {
            eActor* unit = Unit(id);
            ASSERT_NE(unit, nullptr) << std::hex << id;
            SetFlag(*unit, "select", false);
        }
    }
    static Interface::Action::eTarget At(eActor& actor)
    {
        Interface::Action::eTarget target;
        target.anchor.SetEntityPoint(actor.GetPosition(), &actor, eTag());
        return target;
    }
};

} // namespace

TEST_F(ShippedVehicleActions, BoardingAsksForCrewAndFreeOrLightHands)
{
    eActor* rifleman = Unit(kRifleman);
    ASSERT_NE(rifleman, nullptr);
    eGeneric* board = FindAction("board");
    ASSERT_TRUE(rifleman->HasFlag(eActor::FindAbleFlag(eTag("crew")))) << "the demo's soldiers crew vehicles";
    ASSERT_NE(Inventory::GetRightHandStuff(rifleman), nullptr);
    ASSERT_TRUE(Inventory::GetRightHandStuff(rifleman)->nameTags.Contains(eTag("weapon")));
    EXPECT_TRUE(board->IsUsableBy(rifleman)) << "a rifle in hand";
    eStuff* bandage = Stuff::FindStuff(std::string("bandage"));
    Inventory::eBox* box = Inventory::GetBox(rifleman);
    ASSERT_TRUE(bandage && box);
    auto* item = new Inventory::eItem(eStuffObject(bandage, 1));
    Inventory::eCell cell;
    ASSERT_GE(box->FindPlace(*item, &cell, false), 0);
    box->PutAt(item, cell, 1);
    item->SetHolder(Inventory::GetRightHandHolder(rifleman));
    EXPECT_FALSE(board->IsUsableBy(rifleman)) << "a bandage is neither a weapon nor a small one-hand item";
    item->SetHolder(nullptr);
    ASSERT_EQ(Inventory::GetRightHandStuff(rifleman), nullptr);
    EXPECT_TRUE(board->IsUsableBy(rifleman)) << "empty hands";
    SetFlag(*rifleman, "crew", false);
    EXPECT_FALSE(board->IsUsableBy(rifleman)) << "not crew";
}

TEST_F(ShippedVehicleActions, AnAllyIsRecruitedWithin300WorldUnits)
{
    eActor* leader = Unit(kRifleman);
    eActor* other = Unit(kOther);
    ASSERT_TRUE(leader && other);
    ASSERT_TRUE(leader->GetBrain()->IsSquadLeader());
    TakeOutOfTheRecruitCount({0x80EA, 0x80EB, kMissionBoarders[0], kMissionBoarders[1]});
    Scene::SetPlayerRelation(0, other->GetPlayer(), Scene::RelationAlly);
    Scene::SetPlayerRelation(other->GetPlayer(), 0, Scene::RelationAlly);
    SetFlag(*other, "recruit", true);
    other->GetBrain()->GetOrders().Truncate(0);
    auto* ally = static_cast<eActionSquad*>(FindAction("call_ally"));
    ASSERT_TRUE(ally->AcceptsTarget(At(*other)));
    const Vector3 from = leader->GetPosition();
    Put(*other, from + Vector3(301, 0, 0));
    EXPECT_FALSE(ally->CanPerform(0, leader, At(*other))) << "301 is too far";
    Put(*other, from + Vector3(300, 0, 0));
    ASSERT_TRUE(ally->CanPerform(0, leader, At(*other)));

    ally->PerformOnDoubleClick({leader});
    Actor::eSquad* squad = Actor::eSquad::OfActor(*leader);
    ASSERT_NE(squad, nullptr);
    EXPECT_TRUE(squad->IsMember(other));
    EXPECT_EQ(other->GetPlayer(), leader->GetPlayer());
    EXPECT_TRUE(other->GetTags().Contains(eTag("recruited")));
    EXPECT_FALSE(other->HasFlag(eActor::FindAbleFlag(eTag("recruit"))));
    EXPECT_TRUE(other->HasFlag(eActor::FindAbleFlag(eTag("select"))));
    EXPECT_FALSE(ally->CanPerform(0, leader, At(*other))) << "already in the squad";
}

// The player may recruit only while fewer than "g_maxRecruitCount" of his
// selectable soldiers are in play; the demo's two boarders bring him to
// ten, and one of them made unselectable (or the limit raised) lets the
// call through (the truck's passengers are not in play; the guns' seated
// gunners are, so they are taken out of the count first).
TEST_F(ShippedVehicleActions, TheCallIsRefusedWithTenSelectableSoldiersInPlay)
{
    eActor* leader = Unit(kRifleman);
    eActor* other = Unit(kOther);
    ASSERT_TRUE(leader && other);
    TakeOutOfTheRecruitCount({0x80EA, 0x80EB});
    Scene::SetPlayerRelation(0, other->GetPlayer(), Scene::RelationAlly);
    Scene::SetPlayerRelation(other->GetPlayer(), 0, Scene::RelationAlly);
    SetFlag(*other, "recruit", true);
    other->GetBrain()->GetOrders().Truncate(0);
    Put(*other, leader->GetPosition() + Vector3(100, 0, 0));
    auto* ally = static_cast<eActionSquad*>(FindAction("call_ally"));
    EXPECT_FALSE(ally->IsAvailableFor(leader)) << "ten in play";
    EXPECT_FALSE(ally->CanPerform(0, leader, At(*other)));
    SetFlag(*Unit(kMissionBoarders[0]), "select", false);
    EXPECT_TRUE(ally->IsAvailableFor(leader)) << "nine selectable in play";
    EXPECT_TRUE(ally->CanPerform(0, leader, At(*other)));
    SetFlag(*Unit(kMissionBoarders[0]), "select", true);
    ASSERT_FALSE(ally->IsAvailableFor(leader));
    Core::eConsoleVar* limit = Core::eConsoleVar::FindAny("g_maxRecruitCount");
    ASSERT_TRUE(limit && limit->As<int>());
    const int kept = *limit->As<int>();
    *limit->As<int>() = kept + 1;
    EXPECT_TRUE(ally->IsAvailableFor(leader)) << "the limit raised";
    *limit->As<int>() = kept;
}

// The demo's field props: the soldier to recruit and a red patrol rifleman
// carry barricade pieces and a mine the fortification and mine kinds take
// from the box; a medkit and a fuel can lie by the start, filled; the
// soldier to recruit can't be picked but joins a leader's squad on a call.
TEST_F(ShippedVehicleActions, TheDemosFieldPropsServeTheirKinds)
{
    auto units = [](const Inventory::eBox* box, const char* kind) {
        int count = 0;
        for (const Inventory::eItem* item : box ? box->Items() : std::vector<Inventory::eItem*>{})
            if (item->GetStuff() == Stuff::FindStuff(std::string(kind)))
                count += item->GetAmount();
        return count;
    };
    for (uint16_t id : {uint16_t(0x80D2), uint16_t(0x8004)}) {
        SCOPED_TRACE(id);
        eActor* unit = Unit(id);
        ASSERT_NE(unit, nullptr);
        EXPECT_EQ(units(Inventory::GetBox(unit), "barricade item"), 3);
        EXPECT_EQ(units(Inventory::GetBox(unit), "mine antipersonnel"), 1);
        EXPECT_TRUE(FindAction("barricade")->IsAvailableFor(unit));
        EXPECT_TRUE(FindAction("mine")->IsAvailableFor(unit));
    }
    EXPECT_FALSE(FindAction("barricade")->IsAvailableFor(Unit(0x8001))) << "no pieces in his box";

    const struct
    {
        uint16_t id;
        const char *kind, *filling;
        int32_t amount;
    } lying[] = {{0x80D0, "field medkit", "dressing", 100}, {0x80D1, "fuel can", "diesel", 20}};
    for (const auto& l : lying) {
        SCOPED_TRACE(l.kind);
        const Entity::eStuffExtender* stuff = Entity::eStuffExtender::OfEntity(Scene::FindEntityById(l.id));
        ASSERT_TRUE(stuff && stuff->GetItem());
        EXPECT_EQ(stuff->GetItem()->GetStuff(), Stuff::FindStuff(std::string(l.kind)));
        EXPECT_EQ(stuff->GetItem()->GetFillingStuff(), Stuff::FindStuff(std::string(l.filling)));
        EXPECT_EQ(stuff->GetItem()->GetFillingAmount(), l.amount);
    }

    eActor* leader = Unit(kRifleman);
    eActor* recruit = Unit(0x80D2);
    ASSERT_TRUE(leader && recruit);
    TakeOutOfTheRecruitCount({0x80EA, 0x80EB, kMissionBoarders[0], kMissionBoarders[1]});
    EXPECT_FALSE(recruit->HasFlag(eActor::FindAbleFlag(eTag("select"))));
    auto* ally = static_cast<eActionSquad*>(FindAction("call_ally"));
    ASSERT_TRUE(ally->AcceptsTarget(At(*recruit)));
    EXPECT_FALSE(ally->CanPerform(0, leader, At(*recruit))) << "he stands out of the leader's call";
    Put(*recruit, leader->GetPosition() + Vector3(0, 100, 0));
    ASSERT_TRUE(ally->CanPerform(0, leader, At(*recruit)));
    ally->PerformOnDoubleClick({leader});
    Actor::eSquad* squad = Actor::eSquad::OfActor(*leader);
    ASSERT_NE(squad, nullptr);
    EXPECT_TRUE(squad->IsMember(recruit));
    EXPECT_TRUE(recruit->HasFlag(eActor::FindAbleFlag(eTag("select"))));
}

// The mechanic is sent to the truck by the repair kits' smart repair.
TEST_F(ShippedVehicleActions, RepairSendsTheMechanicToTheVehicle)
{
    eActor* mechanic = Unit(kRifleman);
    eActor* truck = Unit(0x8007);
    ASSERT_TRUE(mechanic && truck);
    SetFlag(*mechanic, "repair", true);
    std::vector<Order::eSmartRepair*> given;
    SetOrderWatch([&given](eActor&, eOrder& order, int32_t, int32_t) {
        given.push_back(dynamic_cast<Order::eSmartRepair*>(&order));
    });
    FindAction("repair")->Start(mechanic, At(*truck), 5, 0);
    SetOrderWatch(nullptr);
    ASSERT_EQ(given.size(), 1u);
    ASSERT_NE(given[0], nullptr);
    EXPECT_EQ(given[0]->target.GetActor(), truck);
}

// Chosen on the panel, "repair" asks a vehicle that may be repaired to send
// one of its men out to mend it; anything else only ends the forced action.
TEST_F(ShippedVehicleActions, ThePanelsRepairSendsACrewmanOutOfAVehicleThatMayBeRepaired)
{
    struct eCase
    {
        const char* what;
        uint16_t first;
        bool repaired;
        bool sendsOne;
    };
    const eCase cases[] = {
        {"a truck without the flag", 0x8007, false, false},
        {"a soldier first in the list", kRifleman, true, false},
        {"a truck that may be repaired", 0x8007, true, true},
    };
    eActor* truck = Unit(0x8007);
    ASSERT_NE(truck, nullptr);
    const auto aboard = [truck] {
        int count = 0;
        for (const auto& place : truck->GetPlacer().GetPlaces())
            count += eActor::Cast(place.occupant.Get()) ? 1 : 0;
        return count;
    };
    const int before = aboard();
    ASSERT_GE(before, 1) << "the demo truck carries its passengers";
    for (const eCase& c : cases) {
        SCOPED_TRACE(c.what);
        eActor* first = Unit(c.first);
        ASSERT_NE(first, nullptr);
        SetFlag(*first, "repaired", c.repaired);
        SetFlag(*truck, "repaired", c.first == 0x8007 && c.repaired);
        FindAction("repair")->PerformInstant({first, truck});
        EXPECT_EQ(aboard(), c.sendsOne ? before - 1 : before);
    }
}

// "emit" on the player's own truck with passengers aboard lets out the
// passengers alone (the crew keeps its places); on a truck of crew alone it
// lets out everyone.
TEST_F(ShippedVehicleActions, EmitLetsOutThePassengersAloneWhileThereAreAny)
{
    eActor* truck = Unit(0x8007);
    eActor* passengers[2] = {Unit(0x80E6), Unit(0x80E7)};
    ASSERT_TRUE(truck && passengers[0] && passengers[1]);
    Entity::ePlacer& placer = truck->GetPlacer();
    ASSERT_EQ(placer.GetHumanPlaces().size(), 2u) << "the two passengers";
    eGeneric* emit = FindAction("emit");
    ASSERT_NE(emit, nullptr);
    Interface::Action::eTarget target;
    target.anchor.SetPoint(truck->GetPosition() + Vector3(-200, 0, 0));
    ASSERT_TRUE(emit->CanPerform(0, truck, target));
    int emitMode = -100;
    SetOrderWatch([&emitMode](eActor&, eOrder& order, int32_t, int32_t) {
        if (auto* given = dynamic_cast<Order::eEmit*>(&order))
            emitMode = given->mode;
    });
    uint8_t acting = Scene::kNoPlayer;
    const auto run = [&](uint8_t issuer) {
        emitMode = -100;
        Interface::Action::RunControlAction(emit->GetIndex(), {truck}, target, 0, 0, true, issuer, acting);
    };

    run(truck->GetPlayer());
    EXPECT_EQ(emitMode, Order::eEmit::KindPassengers) << "passengers aboard: the crew stays";

    Entity::ePlacer::eCrewRequest request;
    for (uint16_t index : placer.GetHumanPlaces())
        request.places.Insert(placer.GetPlaces()[index].name);
    placer.InitCrewRequest(request, 1);
    ASSERT_TRUE(placer.SetCrewRequest(request, false));
    for (uint16_t index : placer.GetHumanPlaces())
        ASSERT_TRUE(placer.IsPlaceTaken(index));
    run(truck->GetPlayer());
    EXPECT_EQ(emitMode, Order::eEmit::KindAll) << "crew alone: everyone out";
    placer.RemoveCrewRequest(request);
    SetOrderWatch(nullptr);
}

// "emit" on an ally's truck carrying the player's soldiers lets out the
// player's own soldiers, every one of them, and leaves anyone else's seated.
TEST_F(ShippedVehicleActions, EmitFromAnAllysTruckLetsOutThePlayersOwnSoldiersAlone)
{
    eActor* truck = Unit(0x8007);
    eActor* passengers[2] = {Unit(0x80E6), Unit(0x80E7)};
    ASSERT_TRUE(truck && passengers[0] && passengers[1]);
    const uint8_t player = passengers[0]->GetPlayer();
    ASSERT_EQ(passengers[1]->GetPlayer(), player);
    // Another player's: the ally's truck, and a seat of a third player's.
    const uint8_t ally = uint8_t((player + 1) % Scene::kMaxPlayers);
    const uint8_t other = uint8_t((player + 2) % Scene::kMaxPlayers);
    eGeneric* emit = FindAction("emit");
    ASSERT_NE(emit, nullptr);
    Interface::Action::eTarget target;
    target.anchor.SetPoint(truck->GetPosition() + Vector3(-200, 0, 0));
    bool ordered = false;
    SetOrderWatch([&ordered](eActor&, eOrder& order, int32_t, int32_t) {
        ordered = ordered || dynamic_cast<Order::eEmit*>(&order) != nullptr;
    });
    const auto aboard = [&](const eActor& man) { return truck->GetPlacer().FindPlaceOfOccupant(man) >= 0; };
    struct eCase
    {
        const char* what;
        uint8_t second; // the second passenger's player
        bool secondOut;
    };
    const eCase cases[] = {
        {"both the player's", player, true},
        {"the second another player's", other, false},
    };
    bool first = true;
    for (const eCase& c : cases) {
        SCOPED_TRACE(c.what);
        if (!std::exchange(first, false)) {
            Scene::Manager()->Unload();
            StartDemo();
            RunQuants(2);
        }
        truck = Unit(0x8007);
        passengers[0] = Unit(0x80E6);
        passengers[1] = Unit(0x80E7);
        ASSERT_TRUE(truck && passengers[0] && passengers[1]);
        truck->SetPlayer(ally);
        passengers[1]->SetPlayer(c.second);
        ASSERT_TRUE(aboard(*passengers[0]) && aboard(*passengers[1]));
        ASSERT_TRUE(emit->CanPerform(player, truck, target));
        ordered = false;
        // Through the control command, which sets the acting player to its
        // issuer while the action runs.
        Interface::eControl command(Interface::eControl::Action, truck);
        command.SetAction(emit->GetIndex());
        command.SetTarget(target.anchor);
        command.issuer = player;
        const Interface::eCommandHandler* row = Interface::ControlHandlers();
        while (row->code != Interface::eControl::Action)
            ++row;
        row->handler(command);
        EXPECT_EQ(Interface::ActingPlayer(), Scene::kNoPlayer) << "only while the action runs";
        EXPECT_FALSE(ordered) << "the ally's truck gets no order of the player's";
        EXPECT_FALSE(aboard(*passengers[0])) << "the player's soldier is let out";
        EXPECT_EQ(aboard(*passengers[1]), !c.secondOut);
        // His walk out takes him off the truck toward the point.
        const Vector3 from = truck->GetPosition();
        RunQuants(100);
        EXPECT_FALSE(aboard(*passengers[0])) << "and stays out";
        EXPECT_EQ(passengers[0]->GetCarrier(), nullptr);
        const Vector3 at = passengers[0]->GetPosition();
        EXPECT_LT(at.x, from.x) << "on his way west, to the point";
    }
    SetOrderWatch(nullptr);
}

// "enter" through a door volume tagged "attach_any" of a building with four
// bunks in a row: three soldiers take three different bunks, the nearest
// to the click first, and each walks in to his own; the next
// command's list starts empty again.
TEST_F(ShippedVehicleActions, ThreeSoldiersEnteringByAnAnyPlaceDoorTakeThreeBunksNearestTheClickFirst)
{
    char pattern[] = "/tmp/enter_bunks_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const std::filesystem::path folder = pattern;
    // Gone however the case ends.
    struct eGone
    {
        std::filesystem::path path;
        ~eGone()
        {
            std::error_code ignored;
            std::filesystem::remove_all(path, ignored);
        }
    } gone{folder};
    const char kBunkhouse[] = R"({game_entity {Skeleton {Bone "b" {Bone "s1" {Position 10 0 0}}
      {Bone "s2" {Position 30 0 0}} {Bone "s3" {Position 50 0 0}} {Bone "s4" {Position 70 0 0}}}}
  {Volume "door" {Bone "b"} {Position 40 -40 20} {Box 100 20 40} {Tags "attach_any"} {Able clear {select}}}
  {Placer {Place "bunk1" {LinkBone "s1"}} {Place "bunk2" {LinkBone "s2"}}
    {Place "bunk3" {LinkBone "s3"}} {Place "bunk4" {LinkBone "s4"}}}
  {Boarder}})";
    // The door is a picking volume the men walk through: a solid one would
    // push the first to touch it into the simulation, which ends his orders.
    // Places are reserved through the building's own boarder (one without
    // doors, so the men walk to their bunks): the shared empty boarder of a
    // building without one has no places to give.
    std::ofstream(folder / "bunkhouse.def", std::ios::binary) << kBunkhouse;
    IO::Repository::RegisterFile((folder / "bunkhouse.def").string(), IO::RepositoryKey("/entity/bunkhouse.def"));
    Entity::RegisterDefinition("/entity/bunkhouse.def");

    // One of the broken truck's boarders joins the demo's three free riflemen.
    eActor* fourth = Unit(kMissionBoarders[0]);
    ASSERT_TRUE(fourth && fourth->GetBrain());
    fourth->GetBrain()->Reset(0x401);
    Put(*fourth, Unit(0x8000)->GetPosition() + Vector3(0, -40, 0));
    std::vector<eActor*> men;
    for (uint16_t id : {uint16_t(0x8000), uint16_t(0x8001), uint16_t(0x8002), uint16_t(0x8004), kMissionBoarders[0]})
        if (eActor* unit = Unit(id); unit && unit->GetPlayer() == 0 && eActor::IsFreeHuman(unit))
            men.push_back(unit);
    ASSERT_EQ(men.size(), 4u);
    const Vector3 by = men[0]->GetPosition();
    const Vector3 at(by.x + 60.0f, by.y + 60.0f, 0.0f);
    auto* house = static_cast<eGameEntity*>(eEntitySpawn("bunkhouse").SetPosition(Vector3(at.x, at.y, Scene::GetTerrainHeight(at))).SpawnGameEntity());
    ASSERT_NE(house, nullptr);
    house->UpdatePlacementAll();
    for (size_t i = 0; i < 4; ++i)
        ASSERT_NE(house->GetPlacer().GetPlaces()[i].linkBone, nullptr) << i;

    struct eGiven
    {
        eActor* unit;
        eTag place;
        std::string order;
    };
    std::vector<eGiven> given;
    SetOrderWatch([&given](eActor& unit, eOrder& order, int32_t, int32_t) {
        if (auto* board = dynamic_cast<Order::eBoard*>(&order))
            given.push_back({&unit, board->placeKind, board->GetName()});
    });
    eGeneric* enter = FindAction("enter");
    ASSERT_NE(enter, nullptr);
    // The click beside the fourth bunk's end of the door.
    Interface::Action::eTarget target;
    const Vector3 click = house->GetPlacer().GetPlaces()[3].linkBone->GetWorldMatrix().T + Vector3(8, 0, 0);
    target.anchor.SetEntityPoint(click, house, eTag("door"));
    ASSERT_NE(target.anchor.GetVolume(), nullptr);
    ASSERT_TRUE(enter->CanPerform(0, men[0], target));
    enter->Perform({men[0], men[1], men[2]}, target, 0);
    ASSERT_EQ(given.size(), 3u) << "an order each";
    const char* nearestFirst[3] = {"bunk4", "bunk3", "bunk2"};
    for (size_t i = 0; i < 3; ++i)
        EXPECT_STREQ(given[i].place.CStr(), nearestFirst[i]) << i;
    EXPECT_NE(given[0].unit, given[1].unit);
    EXPECT_NE(given[1].unit, given[2].unit);
    EXPECT_NE(given[0].unit, given[2].unit);

    // The bunkhouse has no boarder doors: each is sent to walk to his bunk.
    for (const eGiven& g : given)
        EXPECT_EQ(g.order, "eMoveToPlace") << g.place.CStr();
    const std::vector<eGiven> sent = given;
    // A new command starts a new list: the nearest bunk again.
    given.clear();
    enter->Perform({men[3]}, target, 0);
    ASSERT_EQ(given.size(), 1u);
    EXPECT_STREQ(given[0].place.CStr(), "bunk4");
    SetOrderWatch(nullptr);

    // The fourth stays out, leaving the first his bunk; the three walk in
    // from where the command found them, side by side, their ways to the
    // door crossing: friends who brush shoulders on the way steer round
    // each other and keep their orders.
    men[3]->GetBrain()->Reset(0x003);
    const auto bunkOf = [&](const eActor& man) { return house->GetPlacer().FindPlaceOfOccupant(man); };
    const auto allIn = [&] {
        for (const eGiven& g : sent)
            if (bunkOf(*g.unit) < 0)
                return false;
        return true;
    };
    std::vector<const eActor*> thrown;
    for (int quant = 0; quant < 900 && !allIn(); ++quant) {
        RunQuants(1);
        for (const eGiven& g : sent)
            if (g.unit->IsSimulating() && std::find(thrown.begin(), thrown.end(), g.unit) == thrown.end())
                thrown.push_back(g.unit);
    }
    EXPECT_TRUE(thrown.empty()) << std::hex << thrown.front()->GetSlotId() << " was thrown into the simulation";
    const std::vector<Entity::ePlacer::ePlace>& bunks = house->GetPlacer().GetPlaces();
    for (const eGiven& g : sent) {
        const int bunk = bunkOf(*g.unit);
        ASSERT_GE(bunk, 0) << std::hex << g.unit->GetSlotId() << " is not in a bunk";
        EXPECT_STREQ(bunks[size_t(bunk)].name.CStr(), g.place.CStr()) << "his own bunk";
        EXPECT_EQ(g.unit->GetCarrier(), house);
    }
    EXPECT_EQ(bunkOf(*men[3]), -1);
    for (size_t i = 0; i < bunks.size(); ++i)
        EXPECT_EQ(bunks[i].reservation, nullptr) << "bunk " << i << " still reserved";
}
