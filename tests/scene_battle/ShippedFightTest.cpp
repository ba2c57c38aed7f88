// The demo loads its "/set/blow/" blows and its breeds with their perks,
// and its soldiers read their abilities through those breeds.
#include "SceneFixture.h"

#include "ai/humans/eHuman.h"
#include "ai/humans/eHumanBreeds.h"
#include "ai/humans/eHumanFight.h"
#include "ai/orders/eFightOrder.h"
#include "data/eSDLReader.h"
#include "entity/eEntitySpawn.h"
#include "entity/physics/eBodySimulator.h"
#include "scene/battle/eScene.h"
#include "scene/battle/eSceneManager.h"
#include "scene/eSceneIds.h"
#include "scene/eSceneState.h"
#include "units/eBrain.h"
#include "units/actor/eActor.h"
#include "units/inventory/eInventoryBox.h"
#include "units/inventory/eInventoryHolder.h"
#include "units/inventory/eInventoryItem.h"
#include "units/inventory/eInventoryLocation.h"
#include "units/inventory/eInventoryManager.h"
#include "units/inventory/eStuff.h"

#include <gtest/gtest.h>

#include <map>
#include <vector>
#include <string>

namespace {

class ShippedFight : public SceneTest::eShippedFixture
{
protected:
    static eHuman* Soldier(uint16_t id) { return dynamic_cast<eHuman*>(Scene::FindEntityById(id)); }
    static std::map<std::string, int> BoxByName(eHuman& soldier)
    {
        std::map<std::string, int> kit;
        for (const Inventory::eItem* item : Inventory::GetBox(&soldier)->Items())
            kit[item->GetStuff()->GetName()] += item->GetAmount();
        return kit;
    }
};

TEST_F(ShippedFight, TheDemoLoadsItsBlowsAndBreedsWithTheirPerks)
{
    StartDemo();
    std::vector<std::string> names;
    for (const Human::eBlow* blow : Human::Blows())
        names.push_back(blow->name.Str());
    EXPECT_EQ(names, (std::vector<std::string>{"butt", "fist"}));
    for (const char* breed : {"rifleman", "sniper", "officer"}) {
        const int index = Human::Breeds().Find(breed);
        ASSERT_GE(index, 0) << breed;
        const Human::eBreed& found = *Human::Breeds().Item(size_t(index));
        EXPECT_EQ(found.behaviour.Str(), "soldier") << breed;
        EXPECT_EQ(found.perks.Size(), 4u) << breed;
        EXPECT_EQ(found.inHands, 0) << breed;
    }
    eHuman* rifleman = Soldier(0x8000);
    ASSERT_NE(rifleman, nullptr);
    ASSERT_NE(rifleman->GetBreed(), nullptr);
    Human::eParams_Melee melee;
    EXPECT_TRUE(rifleman->GetAbilities().Query(Human::eAbilities::KindMelee, *rifleman, melee));
    EXPECT_EQ(Human::eParams_Melee::StrokesText(melee.strokes), "fist butt basic");
}

} // namespace

namespace {

// A rifleman spawned by his breed's name, as the game's spawn requests make one.
eHuman* SpawnRifleman(const Vector3& at, const Vector3& facing, uint8_t player)
{
    eEntitySpawn spawn;
    spawn.SetHumanModel(eTag("rifleman")).SetPosition(at).SetDirection(facing);
    eHuman* made = dynamic_cast<eHuman*>(spawn.Spawn());
    if (made)
        made->SetPlayer(player);
    return made;
}

TEST_F(ShippedFight, ARiflemanSpawnedByHisBreedGetsHisKitWithTheRifleInHand)
{
    StartDemo();
    eHuman* rifleman = SpawnRifleman(Vector3(1300.0f, 1500.0f, 0.0f), Vector3(1, 0, 0), 0);
    ASSERT_NE(rifleman, nullptr);
    EXPECT_EQ(rifleman->GetBreedName().Str(), "rifleman");
    for (int q = 0; q < 50 && !Inventory::GetRightHandStuff(rifleman); ++q)
        RunQuants(1);
    const eStuff* held = Inventory::GetRightHandStuff(rifleman);
    ASSERT_NE(held, nullptr) << "in_hands 0: the rifle";
    EXPECT_TRUE(held->allTags.Contains(eTag("rifle")));
    std::map<std::string, int> kit;
    for (const Inventory::eItem* item : Inventory::GetBox(rifleman)->Items())
        kit[item->GetStuff()->GetName()] += item->GetAmount();
    EXPECT_EQ(kit.count("bandage"), 1u);
    EXPECT_EQ(kit.count("frag grenade"), 1u);
    ASSERT_EQ(kit.count("helmet head"), 1u);
    const Inventory::eHolder* head = Inventory::GetHolder(rifleman, eTag("head"));
    ASSERT_NE(head, nullptr);
    ASSERT_NE(head->GetItem(), nullptr) << "his helmet is worn";
    EXPECT_EQ(head->GetItem()->GetStuff()->GetName(), "helmet head");
    ASSERT_EQ(kit.count("bullet9 9mm ammo"), 1u);
    EXPECT_GE(kit["bullet9 9mm ammo"], 60);
    EXPECT_LE(kit["bullet9 9mm ammo"], 120) << "90 +- 30 rounds";
}

// The map's soldiers keep the inventory their entries give.
TEST_F(ShippedFight, MapSoldiersWithAnInventoryOfTheirOwnKeepIt)
{
    StartDemo();
    struct Row
    {
        uint16_t id;
        const char* who;
        bool rifleInHand;
        std::map<std::string, int> kit; // the box by item name and amount
    } rows[] = {
        {0x8012, "the red walker (a canteen)", false, {{"canteen", 1}}},
        {0x80B0, "the convoy's rider (a canteen)", false, {{"canteen", 1}}},
        {0x80A6, "the villager (a canteen)", false, {{"canteen", 1}}},
        // His thirty rounds are in the rifle: it loads as the mission starts.
        {0x8000, "a blue rifleman (his rifle, canteen, helmet)", true,
         {{"rifle weapon", 1}, {"canteen", 1}, {"helmet head", 1}}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.who);
        eHuman* soldier = Soldier(row.id);
        ASSERT_NE(soldier, nullptr);
        const eStuff* held = Inventory::GetRightHandStuff(soldier);
        EXPECT_EQ(held != nullptr && held->allTags.Contains(eTag("rifle")), row.rifleInHand);
        EXPECT_EQ(BoxByName(*soldier), row.kit);
    }
}

// As a scene is made, a soldier copied from the model takes his breed's kit
// unless his own text gave him an inventory (the model's own block does not
// count: the copy has read none).
TEST_F(ShippedFight, DuringSceneCreationASoldierWithoutAnInventoryOfHisOwnTakesHisBreedsKit)
{
    StartDemo();
    const uint32_t refresh = eHuman::BreedRefresh | eHuman::BreedSkin | eHuman::BreedSenses;
    struct Row
    {
        const char* own; // the soldier's own inventory text, or null
        bool kit;
    } rows[] = {{nullptr, true}, {R"({box {item "canteen" filled {cell 5 0}}})", false}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.own ? row.own : "no inventory of his own");
        eHuman* soldier = dynamic_cast<eHuman*>(eEntitySpawn("soldier").SetPosition2(1300, 1600).Spawn());
        ASSERT_NE(soldier, nullptr);
        if (row.own) {
            eSDLReader reader(eSDLSource{row.own});
            Inventory::eManager::OfEntity(soldier)->Load(reader);
        }
        const int state = Scene::GetLifeState();
        Scene::SetLifeState(Scene::Loading);
        soldier->SetBreed(eTag("rifleman"), refresh);
        Scene::SetLifeState(state);
        const std::map<std::string, int> box = BoxByName(*soldier);
        EXPECT_EQ(box.count("bandage"), row.kit ? 1u : 0u);
        EXPECT_EQ(box.count("frag grenade"), row.kit ? 1u : 0u);
        EXPECT_EQ(box.count("canteen"), row.kit ? 0u : 1u);
        // Out of scene creation the refresh leaves the inventory alone.
        Inventory::GetBox(soldier)->ReleaseAll();
        soldier->SetBreed(eTag("rifleman"), refresh);
        EXPECT_TRUE(BoxByName(*soldier).empty());
    }
}

// A soldier thrown with his kit on him: his body was set up with the kit's
// weight. A load sets bodies up before the inventories come back, and then
// again when the rifle is linked into his hand; the saved body keeps both
// the moments and the mass it ran with.
TEST_F(ShippedFight, AThrownSoldierWithHisKitFliesOnWithHisMassAfterALoad)
{
    constexpr uint16_t kRifleman = 0x8000;
    const auto body = [] {
        eHuman* soldier = Soldier(kRifleman);
        Physics::eBodySimulator* simulator = soldier ? soldier->GetSimulator() : nullptr;
        return simulator && soldier->IsSimulating() ? &simulator->GetBody() : nullptr;
    };
    const auto run = [&](bool save, float& mass, Vector3& inertia) {
        std::vector<uint32_t> sums;
        StartDemo();
        eHuman* soldier = Soldier(kRifleman);
        EXPECT_NE(soldier, nullptr);
        if (!soldier)
            return sums;
        EXPECT_GT(soldier->GetInventoryMass(), 0.0f) << "his rifle and helmet weigh";
        EXPECT_TRUE(soldier->StartSimulation(true, "thrown"));
        soldier->GetSimulator()->SetVelocity(Vector3(0.3f, 0.1f, 0.4f));
        RunQuants(3);
        if (save)
            EXPECT_TRUE(SaveAndReload("@/profiles/tester/save/thrown-with-kit/"));
        if (const Physics::eRigidBody* b = body()) {
            mass = b->GetMass();
            inertia = b->GetInertia();
        }
        for (int q = 0; q < 40; ++q) {
            RunQuants(1);
            sums.push_back(Scene::GetScene()->GetQuantChecksum());
        }
        Scene::Manager()->Unload();
        return sums;
    };
    float unsavedMass = 0.0f, loadedMass = 0.0f;
    Vector3 unsavedInertia, loadedInertia;
    const std::vector<uint32_t> unsaved = run(false, unsavedMass, unsavedInertia);
    const std::vector<uint32_t> loaded = run(true, loadedMass, loadedInertia);
    ASSERT_GT(unsavedMass, 0.0f) << "in flight when saved";
    EXPECT_EQ(loadedMass, unsavedMass);
    EXPECT_EQ(loadedInertia.x, unsavedInertia.x);
    EXPECT_EQ(loadedInertia.y, unsavedInertia.y);
    EXPECT_EQ(loadedInertia.z, unsavedInertia.z);
    ASSERT_EQ(loaded.size(), unsaved.size());
    for (size_t q = 0; q < unsaved.size(); ++q)
        ASSERT_EQ(loaded[q], unsaved[q]) << "quant " << q << " after the load";
}

// A saved game gives each soldier the box he had: one whose breed kit was
// spent is not kitted again by the load's scene creation.
TEST_F(ShippedFight, ALoadedSoldierKeepsTheBoxHeHadAndIsNotKittedAgain)
{
    StartDemo();
    eHuman* rifleman = SpawnRifleman(Vector3(1300.0f, 1500.0f, 0.0f), Vector3(1, 0, 0), 0);
    ASSERT_NE(rifleman, nullptr);
    RunQuants(20);
    const uint16_t id = rifleman->GetSlotId();
    Inventory::GetBox(rifleman)->ReleaseAll();
    RunQuants(1);
    ASSERT_TRUE(BoxByName(*rifleman).empty());
    ASSERT_TRUE(SaveAndReload("@/profiles/tester/save/spent-kit/"));
    eHuman* loaded = Soldier(id);
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(loaded->GetBreedName().Str(), "rifleman");
    RunQuants(5);
    EXPECT_TRUE(BoxByName(*loaded).empty()) << "no bandage, grenade or rounds from the breed again";
    Scene::Manager()->Unload();
}

TEST_F(ShippedFight, TwoSoldiersOfOppositeSidesTradeBlowsUntilOneIsKnockedDown)
{
    StartDemo();
    // On the open ground beside the blue riflemen, 1.5 m apart, face to face.
    const Vector3 at(1300.0f, 1500.0f, 0.0f);
    eHuman* blue = SpawnRifleman(at, Vector3(1, 0, 0), 0);
    eHuman* red = SpawnRifleman(at + Vector3(30.0f, 0.0f, 0.0f), Vector3(-1, 0, 0), 1);
    ASSERT_TRUE(blue && red);
    RunQuants(10);
    ASSERT_NE(Inventory::GetRightHandStuff(blue), nullptr) << "his breed's rifle in hand";
    EXPECT_TRUE(Human::CanFight(*blue));
    // The blow's trace runs from body volume to body volume: the rifle butt answers.
    const Human::eBlow* chosen = Human::ChooseBlow(*blue, *red);
    ASSERT_NE(chosen, nullptr);
    EXPECT_EQ(chosen->name.Str(), "butt");

    blue->GetBrain()->SetOrder(Order::eFight::Create(red));
    red->GetBrain()->SetOrder(Order::eFight::Create(blue));
    eHuman* down = nullptr;
    for (int q = 0; q < 600 && !down; ++q) {
        RunQuants(1);
        for (eHuman* one : {blue, red})
            if (one->GetKillFlags() & 0x20u)
                down = one;
    }
    ASSERT_NE(down, nullptr) << "a blow knocks one of them down";
    EXPECT_TRUE(down->IsKnockDownArmed());
    EXPECT_EQ(down->GetKillFlags() & 0x0Fu, 0x0Fu);
    EXPECT_NE(down->GetKillFlags() & 0xC0u, 0u) << "the side the blow came from";
}

} // namespace

namespace {

// A new breed for a rifleman with his rifle in hand waits for his hands;
// saved meanwhile, the game loads back still waiting, and the kit follows.
TEST_F(ShippedFight, ABreedWaitingForTheHandsIsSavedAndItsKitFollowsAfterTheLoad)
{
    StartDemo();
    RunQuants(5);
    eHuman* rifleman = Soldier(0x8000);
    ASSERT_NE(rifleman, nullptr);
    ASSERT_NE(Inventory::GetRightHandStuff(rifleman), nullptr);
    rifleman->SetBreed(eTag("sniper"), eHuman::BreedInventory | eHuman::BreedSkin | eHuman::BreedSenses);
    ASSERT_EQ(rifleman->GetPendingBreedFlags(), 14u);
    ASSERT_TRUE(SaveAndReload("@/profiles/tester/save/pending-breed/"));

    rifleman = Soldier(0x8000);
    ASSERT_NE(rifleman, nullptr);
    EXPECT_EQ(rifleman->GetBreedName().Str(), "sniper");
    EXPECT_EQ(rifleman->GetPendingBreedFlags(), 14u) << "still waiting for his hands";
    for (int q = 0; q < 300 && rifleman->GetPendingBreedFlags(); ++q)
        RunQuants(1);
    EXPECT_EQ(rifleman->GetPendingBreedFlags(), 0u) << "the hands were freed and the kit came";
}

} // namespace
