// What control and select records do to the units they name: orders with
// their placement (a group's start delays differ and stay below 1 s, one
// unit starts at once), brain settings, the weapon-prepare toggle, the
// machine-gun cycle; and the squad rules (ten members at most, no leader
// with two vehicles, the soldier nearest the mean leads, nothing from a list
// of units that are all gone).
#include "ai/orders/eUnitStateOrders.h"
#include "core/XRnd.h"
#include "core/eEventable.h"
#include "core/eEventMessage.h"
#include "entity/eZoneShapes.h"
#include "entity/physics/ePlacement.h"
#include "game_ui/control/eCommandUnits.h"
#include "game_ui/control/eControlCommand.h"
#include "game_ui/control/eInterfaceCommands.h"
#include "game_ui/control/eSelectCommands.h"
#include "game_ui/control/eSquadForming.h"
#include "geometry/spatial/eSpatialArea.h"
#include "geometry/spatial/eSpatialStorage.h"
#include "scene/eSceneIds.h"
#include "scene/eSceneQuant.h"
#include "tests/units/ActorTestSupport.h"
#include "units/actor/eSquad.h"
#include "units/inventory/eInventoryBox.h"
#include "units/inventory/eInventoryItem.h"
#include "units/inventory/eInventoryServices.h"
#include "units/weapons/eAmmo.h"
#include "units/weapons/eStuffWeapon.h"
#include "units/weapons/eWeaponPlace.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <set>
#include <vector>

namespace {

// A brain whose delayed orders can be read.
class eQueueBrain : public ActorTest::eRecBrain
{
public:
    std::vector<int32_t> Dues() const
    {
        std::vector<int32_t> dues;
        for (const eTimed& timed : m_timed)
            dues.push_back(timed.due);
        return dues;
    }
    std::vector<const eOrder*> Orders() const
    {
        std::vector<const eOrder*> orders;
        for (const eTimed& timed : m_timed)
            orders.push_back(timed.order);
        if (const eOrder* active = GetActiveOrder())
            orders.push_back(active);
        return orders;
    }
};

class eEventCount : public eEventable
{
public:
    explicit eEventCount(int32_t id) { Subscribe(id); }
    void OnEvent(eEventMessage&) override { ++count; }
    int count = 0;
};

class eHandlersTest : public ActorTest::eActorFixture
{
protected:
    void SetUp() override
    {
        eActorFixture::SetUp();
        Scene::RegisterSceneIds();
        eEventMessage(1008).Send();
        Interface::RegisterInterfaceCommands();
        Order::RegisterUnitStateOrders();
        XRnd::ResetAll();
    }
    void TearDown() override
    {
        Actor::eSquad::DestroyAll();
        Interface::ReleaseInterfaceCommands();
        actors.clear();
        eEventMessage(1010).Send();
        Scene::ReleaseSceneIds();
        eActorFixture::TearDown();
    }
    eActor* Unit(float x, float y, const char* tag = nullptr)
    {
        eRefPtr<eActor> actor = MakeActor(false);
        actor->SetBrain(new eQueueBrain());
        const uint16_t id = uint16_t(actors.size() + 1);
        actor->SetActorId(id);
        Scene::SetActorById(id, actor.Get());
        actor->Placement().T = Vector3(x, y, 0);
        actor->SetPlayer(0);
        actor->SetOperatable(true);
        actor->OnMessage({eEntity::MsgPrototypeCreated, 0, 0});
        if (tag)
            actor->GetGeneric().props.Add(tag);
        actors.push_back(actor);
        return actor.Get();
    }
    static eQueueBrain& Brain(eActor* actor) { return static_cast<eQueueBrain&>(*actor->GetBrain()); }
    static void Run(Interface::eControl& command)
    {
        Interface::WriteCommand(command);
        Interface::FlushCommands();
    }
    static Interface::eControl Command(uint8_t code, const std::vector<eActor*>& units, int value = -1)
    {
        Interface::eControl command(code, nullptr);
        command.SetUnits(units);
        if (value >= 0)
            command.SetValue(uint8_t(value));
        return command;
    }
    std::vector<eRefPtr<eActor>> actors;
};

} // namespace

TEST_F(eHandlersTest, AGroupsOrdersStartAtDifferentDelaysBelowOneSecondAndOneUnitsAtOnce)
{
    eActor* a = Unit(0, 0);
    eActor* b = Unit(40, 0);
    eActor* c = Unit(80, 0);
    Interface::eControl group(2, 0);
    group.SetUnits({a, b, c});
    Run(group);
    std::set<int32_t> dues;
    for (eActor* unit : {a, b, c}) {
        ASSERT_EQ(Brain(unit).Dues().size(), 1u) << "deferred";
        const int32_t due = Brain(unit).Dues().front() - eQuantControl::Instance().GetGameTime();
        EXPECT_GE(due, 1);
        EXPECT_LT(due, 1000);
        dues.insert(due);
        const auto* order = dynamic_cast<const Order::eMovementChange*>(Brain(unit).Orders().front());
        ASSERT_NE(order, nullptr);
        EXPECT_EQ(order->pose, 2);
        EXPECT_EQ(order->speed, 0);
    }
    EXPECT_EQ(dues.size(), 3u) << "not in lock step";

    eActor* alone = Unit(200, 0);
    Interface::eControl one(1, 1);
    one.SetUnits({alone});
    Run(one);
    EXPECT_TRUE(Brain(alone).Dues().empty()) << "one unit starts at once";
}

TEST_F(eHandlersTest, SettingCodesChangeEachUnitsBrain)
{
    eActor* a = Unit(0, 0);
    eActor* b = Unit(40, 0);
    const struct
    {
        uint8_t code;
        int value;
        int (*read)(const Actor::eBrain&);
        int expected;
    } cases[] = {
        {Interface::eControl::FireMode, 2, [](const Actor::eBrain& brain) { return brain.FireMode(); }, 2},
        {Interface::eControl::FireMode, 0, [](const Actor::eBrain& brain) { return brain.FireMode(); }, 0},
        {Interface::eControl::MoveMode, 1, [](const Actor::eBrain& brain) { return brain.MoveMode(); }, 1},
        {Interface::eControl::MoveSpeed, 1, [](const Actor::eBrain& brain) { return int(brain.IsSlow()); }, 1},
        {Interface::eControl::MoveSpeed, 0, [](const Actor::eBrain& brain) { return int(brain.IsSlow()); }, 0},
    };
    for (const auto& test : cases) {
        Interface::eControl command = Command(test.code, {a, b}, test.value);
        Run(command);
        for (eActor* unit : {a, b})
            EXPECT_EQ(test.read(*unit->GetBrain()), test.expected) << int(test.code) << " value " << test.value;
    }
}

// Value 2 toggles: one unit with nothing prepared makes the whole group prepare.
TEST_F(eHandlersTest, WeaponPrepareValueTwoOnAMixedGroupPreparesAll)
{
    eActor* ready = Unit(0, 0);
    eActor* idle = Unit(40, 0);
    ready->GetWeaponry().SelectPlace(0);
    idle->GetWeaponry().SelectPlace(-1);
    ASSERT_NE(ready->GetWeaponry().GetSelectedPlace(), nullptr);
    ASSERT_EQ(idle->GetWeaponry().GetSelectedPlace(), nullptr);
    Interface::eControl command = Command(Interface::eControl::WeaponPrepare, {ready, idle}, 2);
    Run(command);
    for (eActor* unit : {ready, idle}) {
        ASSERT_EQ(Brain(unit).Orders().size(), 1u);
        const auto* order = dynamic_cast<const Order::eWeaponPrepare*>(Brain(unit).Orders().front());
        ASSERT_NE(order, nullptr);
        EXPECT_EQ(order->prepare, 1);
    }
}

TEST_F(eHandlersTest, TheMachineGunCodeStepsToTheUnitsNextMachineGun)
{
    eActor* tank = Unit(0, 0);
    Actor::Weapon::eWeaponry& weaponry = tank->GetWeaponry();
    weaponry.AddPlace(eTag("mgun_coaxial"));
    weaponry.AddPlace(eTag("mgun_hull"));
    weaponry.SelectPlace(weaponry.FindWeaponPlace(eTag("mgun_coaxial")));
    for (const char* expected : {"mgun_hull", "mgun_coaxial", "mgun_hull"}) {
        Interface::eControl command = Command(Interface::eControl::MachineGun, {tank});
        Run(command);
        ASSERT_NE(weaponry.GetSelectedPlace(), nullptr);
        EXPECT_EQ(weaponry.GetSelectedPlace()->GetName(), eTag(expected));
    }
}

TEST_F(eHandlersTest, AFormedSquadKeepsTheFirstTenOfTwelve)
{
    std::vector<eActor*> twelve;
    for (int i = 0; i < 12; ++i)
        twelve.push_back(Unit(float(i) * 30.0f, 0));
    Actor::eSquad* squad = GameControl::FormSquad(twelve);
    ASSERT_NE(squad, nullptr);
    ASSERT_EQ(squad->members.size(), 10u);
    for (size_t i = 0; i < 10; ++i)
        EXPECT_EQ(squad->members[i].actor, twelve[i]);
    EXPECT_EQ(Actor::eSquad::OfActor(*twelve[10]), nullptr);
}

// A record may name a unit twice: he joins once and does not take the place
// of the tenth soldier.
TEST_F(eHandlersTest, AUnitNamedTwiceJoinsOnceAndTheTenthStillJoins)
{
    std::vector<eActor*> list;
    for (int i = 0; i < 10; ++i)
        list.push_back(Unit(float(i) * 30.0f, 0));
    list.insert(list.begin() + 1, list.front());
    Actor::eSquad* squad = GameControl::FormSquad(list);
    ASSERT_NE(squad, nullptr);
    EXPECT_EQ(squad->members.size(), 10u);
    EXPECT_EQ(Actor::eSquad::OfActor(*list.back()), squad);
}

TEST_F(eHandlersTest, TwoVehiclesMakeASquadWithoutLeaderAndEveryMemberLocked)
{
    eActor* first = Unit(0, 0, "vehicle");
    eActor* second = Unit(100, 0, "vehicle");
    std::vector<eActor*> list{first, second, Unit(0, 50), Unit(30, 50), Unit(60, 50)};
    eActor* outsider = Unit(500, 500);
    outsider->SetManualControlLock(true);
    Actor::eSquad* squad = GameControl::FormSquad(list);
    ASSERT_NE(squad, nullptr);
    EXPECT_EQ(squad->members.size(), 5u);
    EXPECT_EQ(squad->commander, nullptr);
    for (eActor* unit : list)
        EXPECT_TRUE(unit->HasActorFlag(eActor::FlagSelected));
    EXPECT_FALSE(outsider->HasActorFlag(eActor::FlagSelected)) << "the player's other units lose the lock";
}

TEST_F(eHandlersTest, WithNoFormerLeaderTheSoldierNearestTheMeanLeads)
{
    // Mean (40, 10): the third is 10 away, the others farther.
    std::vector<eActor*> list{Unit(0, 0), Unit(100, 0), Unit(40, 20), Unit(20, 20)};
    Actor::eSquad* squad = GameControl::FormSquad(list);
    ASSERT_NE(squad, nullptr);
    EXPECT_EQ(squad->commander, list[2]);
    EXPECT_TRUE(list[2]->HasActorFlag(eActor::FlagSelected));
    EXPECT_FALSE(list[0]->HasActorFlag(eActor::FlagSelected)) << "only the leader carries the lock";
}

// A record whose units are all gone by the time it runs forms nothing (the
// mean of no units would divide by zero).
TEST_F(eHandlersTest, AFormSquadRecordWhoseUnitsAreAllGoneDoesNothing)
{
    const std::vector<eActor*> list{Unit(0, 0), Unit(10, 0)};
    Interface::WriteCommand(Interface::eSelect(Interface::eSelect::FormSquad, &list, nullptr));
    Scene::SetActorById(1, nullptr);
    Scene::SetActorById(2, nullptr);
    const size_t before = Actor::eSquad::Count();
    Interface::FlushCommands();
    EXPECT_EQ(Actor::eSquad::Count(), before);
    EXPECT_EQ(Actor::eSquad::OfActor(*list[0]), nullptr);
}

TEST_F(eHandlersTest, MakingACommanderWithNobodyNearChangesNothing)
{
    eActor* lone = Unit(0, 0);
    Unit(1000, 0);
    eEventCount selectionChanged(1026);
    GameControl::MakeCommander(*lone);
    EXPECT_EQ(Actor::eSquad::OfActor(*lone), nullptr);
    EXPECT_EQ(selectionChanged.count, 0);
}

// The units near a point are those whose body box meets the sphere: one
// beyond it is not listed when two long arms filed in his cell of the
// storage (of a kind the query does not ask for) spread that cell's box
// over the sphere.
TEST_F(eHandlersTest, TheUnitsInASphereAreThoseWhoseBodyMeetsIt)
{
    eSpatialStorage& storage = *Scene::GetSpatialStorage(0);
    storage.Init(Box3({-4096, -4096, -1000}, {4096, 4096, 1000}), 2000);
    eBoundingHandler alongX(Vector3(-400, -5, 0), Vector3(400, 5, 30));
    eBoundingHandler alongY(Vector3(-5, -400, 0), Vector3(5, 400, 30));
    eSpatialArea armX(&storage, &alongX, eGameEntity::KindSensible, 0);
    eSpatialArea armY(&storage, &alongY, eGameEntity::KindSensible, 0);
    struct eCase
    {
        float x, y; // the unit's spot; the sphere of 50 around (200, 200)
        bool arms;
        bool listed;
    };
    const eCase cases[] = {
        {0, 0, false, false},
        {0, 0, true, false},
        {190, 145, true, true},
        {155, 155, true, true},
        {150, 150, true, false},
    };
    for (const eCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x << " " << c.y << (c.arms ? " with" : " without") << " arms");
        eActor* unit = Unit(c.x, c.y);
        eBoundingHandler body(Vector3(c.x - 10, c.y - 10, 0), Vector3(c.x + 10, c.y + 10, 30));
        eSpatialArea bodyArea(&storage, &body, eGameEntity::KindBody, 0);
        bodyArea.m_owner = static_cast<eGameEntity*>(unit);
        bodyArea.Insert();
        if (c.arms) {
            armX.Insert();
            armY.Insert();
        }
        const std::vector<eGameEntity*> found = Interface::EntitiesInSphere(Vector3(200, 200, 15), 50.0f);
        EXPECT_EQ(std::find(found.begin(), found.end(), unit) != found.end(), c.listed);
        if (c.arms) {
            armX.Remove();
            armY.Remove();
        }
        bodyArea.Remove();
    }
    storage.Clear();
}

// The crew panel's click on a seat: the soldier in that seat leaves his
// squad and the carrier; the crew in the other seats stays seated and his
// squad mate stays in the squad. A seat the carrier lacks changes nothing.
TEST_F(eHandlersTest, CrewPlaceFreesOnlyTheSoldierOfThatPlace)
{
    eActor* truck = Unit(0, 0, "vehicle");
    Entity::ePlacer& placer = truck->GetPlacer();
    std::vector<eActor*> crew;
    for (const char* name : {"driver", "cargo1", "cargo2"}) {
        Entity::ePlacer::ePlace place;
        place.name = eTag(name);
        const int index = placer.AddPlace(place);
        crew.push_back(Unit(0, 0));
        ASSERT_TRUE(placer.LinkToPlace(crew.back(), index));
    }
    Actor::eSquad* squad = Actor::eSquad::CreateRegistered();
    squad->AddMember(*crew[1]);
    squad->AddMember(*crew[2]);
    ASSERT_EQ(placer.GetPlaces()[2].occupant.Get(), crew[2]);

    Interface::eControl outside(Interface::eControl::CrewPlace, truck);
    outside.SetIndex(3);
    Run(outside);
    for (size_t i = 0; i < crew.size(); ++i)
        EXPECT_EQ(placer.GetPlaces()[i].occupant.Get(), crew[i]) << "no fourth place";
    EXPECT_EQ(squad->members.size(), 2u);

    Interface::eControl click(Interface::eControl::CrewPlace, truck);
    click.SetIndex(2);
    Run(click);
    EXPECT_EQ(placer.GetPlaces()[2].occupant.Get(), nullptr);
    EXPECT_EQ(placer.FindPlaceOfOccupant(*crew[2]), Entity::ePlacer::kInvalidPlace);
    EXPECT_EQ(Actor::eSquad::OfActor(*crew[2]), nullptr);
    EXPECT_EQ(Actor::eSquad::OfActor(*crew[1]), squad) << "his mate stays";
    EXPECT_EQ(placer.GetPlaces()[0].occupant.Get(), crew[0]);
    EXPECT_EQ(placer.GetPlaces()[1].occupant.Get(), crew[1]);
}

// A tow record hooks the couplable trailer whose "link1" is nearest the
// tractor's "link2"; one whose area lies wholly past 12 m is not looked at.
TEST_F(eHandlersTest, TowHooksTheNearestTrailerWithinTwelveMetres)
{
    // The hitch stands 2 m behind the tractor, the eye 1.5 m before the trailer.
    const eGameEntity* tractorKind = Define("tow_tractor", R"({actor {Props "tractor" "vehicle"}
      {Skeleton {Bone "b" {Bone "link2" {Position -40 0 0}}}} {Volume "v" {Bone "b"} {Position 0 0 6} {Box 40 20 12}}})");
    const eGameEntity* trailerKind = Define("tow_trailer", R"({actor {Props "trailer"}
      {Skeleton {Bone "b" {Bone "link1" {Position 30 0 0}}}} {Volume "v" {Bone "b"} {Position 0 0 6} {Box 20 20 12}}})");
    ASSERT_TRUE(tractorKind && trailerKind);
    const struct
    {
        const char* what;
        std::vector<float> metres; // from the hitch to each trailer's eye
        int hooked;                // index into metres, -1 none
    } cases[] = {
        {"5 and 8 m", {5, 8}, 0},
        {"8 and 5 m", {8, 5}, 1},
        {"8 m and past 12 m", {8, 13}, 0},
        {"past 12 m only", {13}, -1},
    };
    float row = -3000.0f;
    for (const auto& test : cases) {
        row += 1400.0f;
        eRefPtr<eActor> tractor(eActor::Cast(Spawn(*tractorKind, Vector3(0, row, 0)).Get()));
        ASSERT_TRUE(tractor) << test.what;
        tractor->SetOperatable(true);
        const uint16_t id = uint16_t(500 + (&test - cases)); // records name their units by id
        tractor->SetActorId(id);
        Scene::SetActorById(id, tractor.Get());
        std::vector<eRefPtr<eActor>> trailers;
        for (float metres : test.metres) {
            const float x = -40.0f - metres * 20.0f - 30.0f;
            trailers.emplace_back(eActor::Cast(Spawn(*trailerKind, Vector3(x, row, 0)).Get()));
            ASSERT_TRUE(trailers.back()) << test.what;
        }
        Interface::eControl tow = Command(Interface::eControl::Tow, {tractor.Get()}, 1);
        Run(tow);
        for (size_t i = 0; i < trailers.size(); ++i) {
            const bool hooked = int(i) == test.hooked;
            EXPECT_EQ(trailers[i]->GetCarrier(), hooked ? tractor.Get() : nullptr) << test.what << ", trailer " << i;
            if (hooked) {
                EXPECT_EQ(trailers[i]->GetPlaceLink().GetKind(), Entity::ePlaceLink::KindTowed) << test.what;
            }
        }
        if (test.hooked < 0)
            continue;
        // Value 0 lets it go again, where it stands.
        Interface::eControl unhook = Command(Interface::eControl::Tow, {tractor.Get()}, 0);
        Run(unhook);
        EXPECT_EQ(trailers[size_t(test.hooked)]->GetCarrier(), nullptr) << test.what;
    }
}

namespace {

Inventory::eBox* g_ammoBox = nullptr;

eStuff* AmmoKind(const char* tags)
{
    static std::vector<std::unique_ptr<eStuff>> kinds; // outlive every item of a test
    kinds.push_back(std::make_unique<eStuff>());
    kinds.back()->allTags.Parse(tags, ' ');
    kinds.back()->inventory.width = kinds.back()->inventory.height = 1;
    return kinds.back().get();
}

} // namespace

// Code 13 value 2 with a full rifle: a second fitting kind in the box is
// loaded in place of the first; with only the loaded kind there (in one
// stack or two, beside a kind the rifle does not take) it reloads, which a
// full rifle does not need, so it stays as it was.
TEST_F(eHandlersTest, NextAmmoWithOneFittingKindReloadsInsteadOfSwitching)
{
    static eStuffWeapon rifle;
    if (rifle.allTags.IsEmpty()) {
        rifle.OnCreated(); // its default parameter set
        rifle.typeWord = eTag("weapon_bullet"); // the kind that makes its aimer and shooter
        rifle.allTags.Parse("weapon to_hand rifle", ' ');
        rifle.filling.Parse("rifle_ammo", ' ');
        rifle.fillingAmount = 10;
    }
    eStuff* plain = AmmoKind("ammo bullet rifle_ammo");
    eStuff* tracer = AmmoKind("ammo bullet rifle_ammo tracer");
    eStuff* shells = AmmoKind("ammo shell");
    Inventory::InventoryServices().box = [](const eGameEntity&) { return g_ammoBox; };
    const struct
    {
        const char* what;
        std::vector<eStuff*> box;
        bool switches;
    } cases[] = {
        {"the loaded kind alone", {plain}, false},
        {"the loaded kind in two stacks", {plain, plain}, false},
        {"the loaded kind and a misfit", {shells, plain}, false},
        {"a second fitting kind", {plain, tracer}, true},
        {"a second fitting kind first", {tracer, plain}, true},
    };
    float x = 0.0f;
    for (const auto& test : cases) {
        eActor* unit = Unit(x += 40.0f, 0);
        Actor::Weapon::eWeaponry& weaponry = unit->GetWeaponry();
        Actor::Weapon::ePlace& place = *weaponry.GetPlaces().front();
        place.EnsureWeapon().SetItem(new Inventory::eItem(eStuffObject(&rifle, 1, plain, 10)), true);
        weaponry.RebuildWeapons();
        weaponry.SelectPlace(0);
        ASSERT_NE(place.GetWeapon(), nullptr) << test.what;
        Actor::Weapon::eAmmo& ammo = place.GetWeapon()->GetAmmo();
        ASSERT_EQ(ammo.GetAmount(), 10) << test.what;
        eRefPtr<Inventory::eBox> box = eRefPtr<Inventory::eBox>::Adopt(new Inventory::eBox());
        box->SetSize(4, 1);
        box->SetOwner(unit);
        int8_t cell = 0;
        for (eStuff* kind : test.box)
            box->Append(new Inventory::eItem(eStuffObject(kind, 30)), Inventory::eCell{cell++, 0});
        g_ammoBox = box.Get();

        Interface::eControl next = Command(Interface::eControl::WeaponAmmo, {unit}, 2);
        Run(next);
        EXPECT_TRUE(ammo.GetFlags() & Actor::Weapon::eAmmo::FlagCommanded) << test.what;
        EXPECT_EQ(ammo.IsBusy(), test.switches) << test.what;
        if (test.switches)
            EXPECT_EQ(ammo.GetAmmoInfo().stuff, tracer) << test.what << ": the other kind is loading";
        else {
            EXPECT_EQ(ammo.GetStuff(), plain) << test.what;
            EXPECT_EQ(ammo.GetAmount(), 10) << test.what;
        }
        g_ammoBox = nullptr;
    }
    Inventory::InventoryServices().box = nullptr;
}
