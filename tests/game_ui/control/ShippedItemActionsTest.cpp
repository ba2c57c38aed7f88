// The item and first-aid actions on the demo mission: whom "heal" treats,
// what a unit of medicine heals, the fuel a container takes from a
// vehicle whose tank holds a part unit, what a pour from a lying can moves,
// that an armed mine is not collected and where a drop sends a carried body.
#include "tests/scene_battle/SceneFixture.h"

#include "ai/humans/eHumanTreatment.h"
#include "data/eSDLReader.h"
#include "game_ui/control/eActionKindSupport.h"
#include "game_ui/control/eActionKinds.h"
#include "game_ui/control/eCustomActionOrder.h"
#include "game_ui/control/ePlayerActions.h"
#include "scene/eSceneIds.h"
#include "units/actor/eActor.h"
#include "units/chassis/eChassis.h"
#include "units/chassis/eFuelBag.h"
#include "units/eOrder.h"
#include "units/extenders/eVitalityExtender.h"
#include "units/inventory/eInventoryBox.h"
#include "units/inventory/eInventoryHolder.h"
#include "units/inventory/eInventoryItem.h"
#include "units/inventory/eInventoryLocation.h"
#include "units/inventory/eInventoryServices.h"
#include "units/inventory/eStuff.h"
#include "units/inventory/eStuffObject.h"
#include "entity/eEntitySpawn.h"
#include "entity/eGameEntity.h"
#include "entity/extenders/eMineExtender.h"
#include "units/extenders/eStuffExtender.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace Interface::Action;

constexpr uint16_t kSoldiers[] = {0x8000, 0x8001, 0x8002};

class ShippedItemActions : public SceneTest::eShippedFixture
{
protected:
    void SetUp() override
    {
        eShippedFixture::SetUp();
        LoadActions();
        StartDemo();
        RunQuants(2);
        folder = TestSupport::ScratchFolder("shipped_item_actions");
    }
    void TearDown() override
    {
        SetOrderWatch(nullptr);
        eShippedFixture::TearDown();
        ReleaseActions();
    }
    // A kind of the given name read from the text, held by the caller.
    eActionRef Make(const char* name, const std::string& body)
    {
        const std::filesystem::path path = folder / std::to_string(++count);
        std::ofstream(path, std::ios::binary) << "{action " << body << "}";
        const std::string key = "/test/item" + std::to_string(count) + ".set";
        IO::Repository::RegisterFile(path.string(), IO::RepositoryKey(key));
        eGeneric* action = CreateItemAction(name);
        action->SetName(eTag(name));
        eSDLReader reader(key, "action");
        action->Load(reader);
        eActionRef held(action);
        return held;
    }
    static eActor* Unit(uint16_t id) { return eActor::Cast(Scene::FindEntityById(id)); }
    static Inventory::eItem* Give(eActor& unit, const char* kind, bool inHand)
    {
        Inventory::eBox* box = Inventory::GetBox(&unit);
        eStuff* stuff = Stuff::FindStuff(std::string(kind));
        if (!box || !stuff)
            return nullptr;
        auto* item = new Inventory::eItem(eStuffObject(stuff, 1));
        Inventory::eCell cell;
        if (box->FindPlace(*item, &cell, false) < 0) {
            delete item;
            return nullptr;
        }
        box->PutAt(item, cell, 1);
        if (inHand)
            item->SetHolder(Inventory::GetRightHandHolder(&unit));
        return item;
    }
    static void SetHealthShare(eActor& unit, float share)
    {
        Actor::eVitalityExtender* vitality = Actor::eVitalityExtender::OfEntity(&unit);
        vitality->SetHealth(vitality->GetMaxHealth() * share);
    }
    std::filesystem::path folder;
    int count = 0;
};

} // namespace

TEST_F(ShippedItemActions, HealTreatsTheBadlyWoundedFirst)
{
    eActionRef heal = Make("heal", "{Item \"medical\"}");
    std::vector<eActor*> units;
    for (uint16_t id : kSoldiers) {
        ASSERT_NE(Unit(id), nullptr);
        units.push_back(Unit(id));
        ASSERT_NE(Give(*Unit(id), "bandage", false), nullptr);
    }
    struct eCase
    {
        float shares[3];
        bool treated[3];
    };
    const eCase cases[] = {
        {{0.5f, 0.8f, 0.9f}, {true, false, false}},
        {{0.8f, 0.9f, 1.0f}, {true, true, false}},
        {{0.95f, 1.0f, 1.0f}, {false, false, false}},
    };
    for (const eCase& c : cases) {
        std::vector<eActor*> given;
        SetOrderWatch([&given](eActor& unit, eOrder& order, int32_t mode, int32_t) {
            EXPECT_STREQ(order.GetName(), "eHeal");
            EXPECT_EQ(mode, 5);
            given.push_back(&unit);
        });
        for (size_t i = 0; i < 3; ++i)
            SetHealthShare(*units[i], c.shares[i]);
        heal->PerformInstant(units);
        for (size_t i = 0; i < 3; ++i)
            EXPECT_EQ(std::find(given.begin(), given.end(), units[i]) != given.end(), c.treated[i])
                << c.shares[0] << " " << c.shares[1] << " " << c.shares[2] << ": soldier " << i;
    }
}

TEST_F(ShippedItemActions, AUnitOfMedicineHealsOnePercent)
{
    eActor* patient = Unit(kSoldiers[0]);
    Actor::eVitalityExtender* vitality = Actor::eVitalityExtender::OfEntity(patient);
    ASSERT_NE(vitality, nullptr);
    const float maximum = vitality->GetMaxHealth();
    SetHealthShare(*patient, 0.9f);
    EXPECT_FLOAT_EQ(Human::Treat(*patient, 4.0f), 4.0f);
    EXPECT_NEAR(vitality->GetHealth(), maximum * 0.94f, maximum * 1e-4f);
    // Only what is missing is used.
    EXPECT_NEAR(Human::Treat(*patient, 50.0f), 6.0f, 1e-3f);
    EXPECT_NEAR(vitality->GetHealth(), maximum, maximum * 1e-4f);
    EXPECT_FLOAT_EQ(Human::Treat(*patient, 10.0f), 0.0f);
}

TEST_F(ShippedItemActions, APartUnitOfFuelIsAskedForWhole)
{
    eActor* soldier = Unit(kSoldiers[0]);
    // The first vehicle of the demo with a tank.
    eActor* truck = nullptr;
    for (const auto& [id, actor] : Scene::ActorsById())
        if (actor && actor->GetChassis().IsPresent() && actor->GetChassis().IsVehicle() && actor->GetChassis().GetFuelBag()) {
            truck = actor;
            break;
        }
    ASSERT_TRUE(soldier && truck);
    Actor::eFuelBag* fuel = truck->GetChassis().GetFuelBag();
    Inventory::eItem* canteen = Give(*soldier, "canteen", true);
    ASSERT_NE(canteen, nullptr);
    canteen->SetFilling(canteen->GetFillingStuff(), 0);
    fuel->remain = 2.3f;
    eActionRef pour = Make("pour_in", "");
    Interface::Action::eTarget target;
    target.anchor.SetEntityPoint(truck->GetPosition(), truck, eTag());
    std::unique_ptr<Order::eCustomActionOrder> order(
        Order::NewCustomActionOrder(target, static_cast<eCustom*>(pour.Get())));
    auto pourIn = [&] { static_cast<eCustom*>(pour.Get())->OnInstructionsDone(*order, soldier, target); };
    // No kind of stuff holds this fuel, or the can refuses it: the tank keeps it.
    for (const char* kinds : {"test petrol", "bandage"}) {
        fuel->kinds.Clear();
        fuel->kinds.Parse(kinds, ' ');
        pourIn();
        EXPECT_FLOAT_EQ(fuel->remain, 2.3f) << kinds;
        EXPECT_EQ(canteen->GetFillingAmount(), 0) << kinds;
    }
    fuel->kinds.Clear();
    fuel->kinds.Parse("water", ' ');
    pourIn();
    // 2.3 + 0.99999 asks for 3; the tank gives its 2.3, of which the can keeps 2 whole units.
    EXPECT_FLOAT_EQ(fuel->remain, 0.0f);
    EXPECT_EQ(canteen->GetFillingAmount(), 2);
}

namespace {

// An item lying in the world: a spawned entity of the kind's own with its
// stuff record set.
eGameEntity* Lay(const char* definition, const char* kind, const Vector3& at)
{
    auto* entity = static_cast<eGameEntity*>(eEntitySpawn(definition).SetPosition(at).SpawnGameEntity());
    Entity::eStuffExtender* stuff = entity ? Entity::eStuffExtender::OfEntity(entity) : nullptr;
    eStuff* kindStuff = Stuff::FindStuff(std::string(kind));
    if (!stuff || !kindStuff)
        return nullptr;
    if (!stuff->GetItem() || stuff->GetItem()->GetStuff() != kindStuff)
        stuff->SetItem(new Inventory::eItem(eStuffObject(kindStuff, 1)), true);
    return entity;
}

Interface::Action::eTarget AtEntity(eGameEntity& entity)
{
    Interface::Action::eTarget target;
    target.anchor.SetEntityPoint(entity.GetPosition(), &entity, eTag());
    return target;
}

} // namespace

// Pouring from a can lying on the ground into the one in hand moves what
// the hand's can has room for and leaves the rest where it lay.
TEST_F(ShippedItemActions, PouringInMovesOnlyWhatTheContainerHasRoomFor)
{
    struct eCase
    {
        int32_t lying, held;
        int32_t lyingAfter, heldAfter;
    };
    // The fuel can holds 20.
    const eCase cases[] = {
        {20, 15, 15, 20}, // 5 of room: 5 moved, 15 left
        {3, 15, 0, 18},   // room to spare: all of it
    };
    eActor* soldier = Unit(kSoldiers[0]);
    ASSERT_NE(soldier, nullptr);
    eActionRef pour = Make("pour_in", "");
    for (const eCase& c : cases) {
        SCOPED_TRACE(std::to_string(c.lying) + " into " + std::to_string(c.held));
        eGameEntity* lying = Lay("canteen", "fuel can", soldier->GetPosition() + Vector3(30, 0, 0));
        ASSERT_NE(lying, nullptr);
        Inventory::eItem* source = Entity::eStuffExtender::OfEntity(lying)->GetItem();
        ASSERT_TRUE(source && source->GetStuff() && source->GetStuff()->fillingAmount == 20);
        eStuff* diesel = Stuff::FindStuff(std::string("diesel"));
        ASSERT_NE(diesel, nullptr);
        source->SetFilling(diesel, c.lying);
        Inventory::eItem* can = Give(*soldier, "fuel can", true);
        ASSERT_NE(can, nullptr);
        can->SetFilling(diesel, c.held);
        const Interface::Action::eTarget target = AtEntity(*lying);
        ASSERT_TRUE(pour->CanPerform(0, soldier, target));
        std::unique_ptr<Order::eCustomActionOrder> order(
            Order::NewCustomActionOrder(target, static_cast<eCustom*>(pour.Get())));
        static_cast<eCustom*>(pour.Get())->OnInstructionsDone(*order, soldier, target);
        EXPECT_EQ(source->GetFillingAmount(), c.lyingAfter);
        EXPECT_EQ(can->GetFillingAmount(), c.heldAfter);
        can->SetHolder(nullptr);
        lying->SendMessage(eEntity::MsgDestroyRequest);
        RunQuants(1);
    }
}

// A mine lying armed is not collected; disarmed, it may be.
TEST_F(ShippedItemActions, AMinedMineIsNotCollected)
{
    eActor* soldier = Unit(kSoldiers[0]);
    ASSERT_NE(soldier, nullptr);
    eGameEntity* mine = Lay("mine", "antipersonnel mine", soldier->GetPosition() + Vector3(30, 0, 0));
    ASSERT_NE(mine, nullptr);
    // The demo's mine kind is laid, not picked up: marked collectable here.
    eTags tags = mine->GetTags();
    tags.Insert(eTag("collectable"));
    mine->SetTags(tags);
    Entity::eMineExtender* extender = Entity::eMineExtender::OfEntity(mine);
    ASSERT_NE(extender, nullptr);
    eGeneric* collect = FindAction("collect");
    ASSERT_NE(collect, nullptr);
    extender->SetMined(true);
    EXPECT_FALSE(collect->CanPerform(0, soldier, AtEntity(*mine)));
    extender->SetMined(false);
    EXPECT_TRUE(collect->CanPerform(0, soldier, AtEntity(*mine)));
}

namespace {

std::string g_submitted;
int NoteSubmitted(const char* name, eGameEntity&, const Inventory::eLocation&, const Inventory::eLocation&,
                  Inventory::eParams*)
{
    g_submitted = name;
    return 1;
}

} // namespace

// What "drop" asks once its list has run: a held item goes into the box
// under the cursor, or to the ground without one; a carried body always
// goes to the ground, a box under the cursor or not.
TEST_F(ShippedItemActions, ADroppedBodyGoesToTheGroundWhateverIsUnderTheCursor)
{
    eActor* soldier = Unit(kSoldiers[0]);
    eActor* mate = Unit(kSoldiers[1]);
    ASSERT_TRUE(soldier && mate && Inventory::GetBox(mate));
    eActionRef drop = Make("drop", "");
    eStuff* bandage = Stuff::FindStuff(std::string("bandage"));
    ASSERT_NE(bandage, nullptr);
    ASSERT_FALSE(bandage->nameTags.Contains(eTag("human")));
    Inventory::eItem* held = Give(*soldier, "bandage", true);
    ASSERT_NE(held, nullptr);
    struct eCase
    {
        const char* what;
        bool body;
        bool atBox;
        const char* asked;
    };
    const eCase cases[] = {
        {"an item over a box", false, true, "XChange"},
        {"an item over the ground", false, false, "DropToGround"},
        {"a body over a box", true, true, "DropToGround"},
    };
    Inventory::eInventoryServices& services = Inventory::InventoryServices();
    const auto submit = services.submit;
    services.submit = &NoteSubmitted;
    for (const eCase& c : cases) {
        SCOPED_TRACE(c.what);
        // The bandage stands in for a carried body by the body's tag.
        if (c.body)
            bandage->nameTags.Insert(eTag("human"));
        Interface::Action::eTarget target;
        if (c.atBox)
            target = AtEntity(*mate);
        else
            target.anchor.SetPoint(soldier->GetPosition() + Vector3(40, 0, 0));
        std::unique_ptr<Order::eCustomActionOrder> order(
            Order::NewCustomActionOrder(target, static_cast<eCustom*>(drop.Get())));
        g_submitted.clear();
        static_cast<eCustom*>(drop.Get())->OnInstructionsDone(*order, soldier, target);
        EXPECT_EQ(g_submitted, c.asked);
        bandage->nameTags.Remove(eTag("human"));
    }
    services.submit = submit;
}
