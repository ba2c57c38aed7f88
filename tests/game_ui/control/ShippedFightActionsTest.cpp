// The fighting actions on units of the demo mission: the orders each kind
// gives (watched as they are given), who is offered "attack", who takes
// an aimed shot and when a rifle counts as able, and where a double-click
// of suppression fire aims.
#include "tests/scene_battle/SceneFixture.h"

#include "ai/orders/eFireSupportOrders.h"
#include "game_ui/control/eActionKindSupport.h"
#include "game_ui/control/ePlayerActions.h"
#include "scene/eSceneIds.h"
#include "units/actor/eActor.h"
#include "units/eOrder.h"
#include "units/inventory/eInventoryBox.h"
#include "units/inventory/eInventoryHolder.h"
#include "units/inventory/eInventoryItem.h"
#include "units/inventory/eInventoryLocation.h"
#include "units/inventory/eStuff.h"
#include "units/inventory/eStuffObject.h"
#include "units/weapons/eWeaponry.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

using namespace Interface::Action;
using Interface::Action::eTarget;

constexpr uint16_t kRifleman = 0x8000, kSecond = 0x8001, kEnemy = 0x8003;

struct eGiven
{
    eActor* unit;
    std::string order;
    int32_t mode;
    Vector3 centre;
    float radius;
};

class ShippedFightActions : public SceneTest::eShippedFixture
{
protected:
    void SetUp() override
    {
        eShippedFixture::SetUp();
        LoadActions();
        StartDemo();
        RunQuants(2);
        folder = TestSupport::ScratchFolder("shipped_fight_actions");
        SetOrderWatch([this](eActor& unit, eOrder& order, int32_t mode, int32_t) {
            eGiven record{&unit, order.GetName(), mode, Vector3(0, 0, 0), 0.0f};
            if (auto* fire = dynamic_cast<Order::eSuppressionFire*>(&order)) {
                record.centre = fire->centre;
                record.radius = fire->radius;
            }
            given.push_back(record);
        });
    }
    void TearDown() override
    {
        SetOrderWatch(nullptr);
        eShippedFixture::TearDown();
        ReleaseActions();
    }
    static eActor* Unit(uint16_t id) { return eActor::Cast(Scene::FindEntityById(id)); }
    // A kind read from a scratch file under the given name words.
    eStuff* MakeStuff(const char* words)
    {
        const std::filesystem::path path = folder / (std::string(words) + ".set");
        std::ofstream(path, std::ios::binary) << "{item {Mass 1} {Inventory {Size 1 1}}}";
        const std::string key = "/test/stuff/" + std::to_string(++count);
        IO::Repository::RegisterFile(path.string(), IO::RepositoryKey(key));
        eTags tags;
        tags.Parse(words, ' ');
        return Stuff::LoadStuff(tags, key);
    }
    static Inventory::eItem* Give(eActor& unit, eStuff* stuff, int32_t amount, bool inHand)
    {
        Inventory::eBox* box = Inventory::GetBox(&unit);
        if (!box || !stuff)
            return nullptr;
        auto* item = new Inventory::eItem(eStuffObject(stuff, amount));
        Inventory::eCell cell;
        if (box->FindPlace(*item, &cell, false) < 0) {
            delete item;
            return nullptr;
        }
        box->PutAt(item, cell, amount);
        if (inHand)
            item->SetHolder(Inventory::GetRightHandHolder(&unit));
        return item;
    }
    static eTarget AtActor(eActor* actor)
    {
        eTarget target;
        target.anchor.SetEntityPoint(actor->GetPosition(), actor, eTag());
        return target;
    }
    static eTarget AtPoint(const Vector3& point)
    {
        eTarget target;
        target.anchor.SetPoint(point);
        return target;
    }
    std::vector<eGiven> given;
    std::filesystem::path folder;
    int count = 0;
};

} // namespace

TEST_F(ShippedFightActions, AttackGivesEveryUnitItsOrder)
{
    eActor* enemy = Unit(kEnemy);
    ASSERT_NE(enemy, nullptr);
    const std::vector<eActor*> two{Unit(kRifleman), Unit(kSecond)};
    struct eCase
    {
        const char* action;
        bool atEnemy;
        const char* order;
    };
    const eCase cases[] = {
        {"attack", true, "eAttack"},
        // Open ground: an attack-move.
        {"attack", false, "eAdvance"},
        {"attack_ground", false, "eAttack"},
        {"suppression_fire", false, "eSuppressionFire"},
    };
    for (const eCase& c : cases) {
        SCOPED_TRACE(std::string(c.action) + (c.atEnemy ? " at the enemy" : " on the ground"));
        given.clear();
        const Interface::Action::eTarget target = c.atEnemy ? AtActor(enemy) : AtPoint(two[0]->GetPosition() + Vector3(200, 0, 0));
        ASSERT_TRUE(FindAction(c.action)->CanPerform(0, two[0], target));
        FindAction(c.action)->Perform(two, target, 0);
        ASSERT_EQ(given.size(), 2u);
        for (size_t i = 0; i < 2; ++i) {
            EXPECT_EQ(given[i].unit, two[i]);
            EXPECT_EQ(given[i].order, c.order);
            EXPECT_EQ(given[i].mode, 5) << "without Shift the orders replace the current ones";
        }
    }
    // Oneself is never the target.
    EXPECT_FALSE(FindAction("attack")->CanPerform(0, two[0], AtActor(two[0])));
}

TEST_F(ShippedFightActions, AttackIsOfferedOnlyWithAWeaponOrMissileInHand)
{
    eActor* rifleman = Unit(kRifleman);
    ASSERT_NE(rifleman, nullptr);
    eGeneric* attack = FindAction("attack");
    ASSERT_FALSE(rifleman->GetWeaponry().GetPlaces().empty());
    EXPECT_TRUE(attack->IsAvailableFor(rifleman));
    Inventory::eItem* bandage = Give(*rifleman, Stuff::FindStuff(std::string("bandage")), 1, true);
    ASSERT_NE(bandage, nullptr);
    ASSERT_EQ(Inventory::GetRightHandStuff(rifleman), bandage->GetStuff());
    EXPECT_FALSE(attack->IsAvailableFor(rifleman)) << "a bandage is no weapon";
    EXPECT_TRUE(FindAction("suppression_fire")->IsAvailableFor(rifleman)) << "suppression does not ask for the hand";
}

TEST_F(ShippedFightActions, TheAimedShotPicksTheShooterAndNeedsALivingTarget)
{
    eActor* rifleman = Unit(kRifleman);
    eActor* second = Unit(kSecond);
    eActor* enemy = Unit(kEnemy);
    ASSERT_TRUE(rifleman && second && enemy);
    eStuff* sniperRifle = MakeStuff("sniper rifle weapon");
    eStuff* ammo = MakeStuff("rifle ammo");
    ASSERT_TRUE(sniperRifle && ammo);
    auto* shot = static_cast<eActionSquad*>(FindAction("aimed_shot"));

    // An empty rifle: able only once a mate nearby carries rifle ammunition.
    Inventory::eItem* empty = Give(*second, sniperRifle, 1, false);
    ASSERT_NE(empty, nullptr);
    ASSERT_EQ(empty->GetFillingAmount(), 0);
    EXPECT_FALSE(shot->IsUnitAble(second));
    ASSERT_NE(Give(*rifleman, ammo, 5, false), nullptr);
    EXPECT_TRUE(shot->IsUnitAble(second)) << "the squad's ammunition counts";

    // At a point: nothing but the cancel.
    const std::vector<eActor*> two{rifleman, second};
    shot->Perform(two, AtPoint(enemy->GetPosition()), 0);
    EXPECT_TRUE(given.empty());

    // Both able; the one tagged "sniping" is the last choice even when nearer.
    Inventory::eItem* loaded = Give(*rifleman, sniperRifle, 1, false);
    ASSERT_NE(loaded, nullptr);
    loaded->SetFilling(ammo, 3);
    eTags tags = rifleman->GetTags();
    tags.Insert(eTag("sniping"));
    rifleman->SetTags(tags);
    Interface::Action::eTarget target = AtActor(enemy);
    target.anchor.SetEntityPoint(rifleman->GetPosition(), enemy, eTag());
    shot->Perform(two, target, 0);
    ASSERT_EQ(given.size(), 1u);
    EXPECT_EQ(given[0].unit, second);
    EXPECT_EQ(given[0].order, "eAimedShot");
}

TEST_F(ShippedFightActions, SuppressionDoubleClickFiresAtTheMeanPosition)
{
    eActor* rifleman = Unit(kRifleman);
    eActor* second = Unit(kSecond);
    ASSERT_TRUE(rifleman && second);
    const float z = rifleman->GetPosition().z;
    for (auto [unit, x] : {std::pair{rifleman, 0.0f}, std::pair{second, 100.0f}}) {
        unit->Placement().T = Vector3(x, 0, z);
        unit->UpdatePlacementAll();
    }
    FindAction("suppression_fire")->PerformOnDoubleClick({rifleman, second});
    ASSERT_EQ(given.size(), 2u);
    for (const eGiven& g : given) {
        EXPECT_EQ(g.order, "eSuppressionFire");
        EXPECT_FLOAT_EQ(g.centre.x, 50.0f);
        EXPECT_FLOAT_EQ(g.centre.y, 0.0f);
        EXPECT_FLOAT_EQ(g.radius, 600.0f);
        EXPECT_EQ(g.mode, 5);
    }
}
