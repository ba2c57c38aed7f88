// The fighting actions on units of the demo mission: the orders each kind
// gives (watched as they are given), who is offered "attack", who takes
// an aimed shot and when a rifle counts as able, and where a double-click
// of suppression fire aims.
#include "tests/scene_battle/SceneFixture.h"

#include "ai/humans/eHumanBrain.h"
#include "ai/orders/eAttackOrders.h"
#include "ai/orders/eFireSupportOrders.h"
#include "game_ui/control/eActionKindSupport.h"
#include "game_ui/control/eGameControl.h"
#include "game_ui/control/ePlayerActions.h"
#include "scene/eSceneIds.h"
#include "units/actor/eActor.h"
#include "units/extenders/eVitalityExtender.h"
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

// Ids of units the demo mission places. The tests look them up afresh through Unit, which can give
// null, so each test asserts the pointers it uses first.
constexpr uint16_t kRifleman = 0x8000, kSecond = 0x8001, kEnemy = 0x8003;

// One order as the watch saw it. The name is copied, so a record can be read whatever becomes of
// the order. The centre is filled for eSuppressionFire and eWeaponShot, the radius for the former
// and the tags for the latter; for other orders they stay zero or empty and prove nothing.
struct eGiven
{
    eActor* unit;
    std::string order;
    int32_t mode;
    Vector3 centre;
    float radius;
    eTags tags;
};

// Starts the demo mission for each test and collects the orders given to units in one list, in the
// order they come. Tests act through the registered actions and then read the list, which keeps
// growing until a test clears it.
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
        // Set only after the mission has started and two quants have run, so the list begins empty
        // for the test's own orders. The callback holds the fixture's address and must not outlive
        // it.
        SetOrderWatch([this](eActor& unit, eOrder& order, int32_t mode, int32_t) {
            eGiven record{&unit, order.GetName(), mode, Vector3(0, 0, 0), 0.0f, eTags()};
            if (auto* fire = dynamic_cast<Order::eSuppressionFire*>(&order)) {
                record.centre = fire->centre;
                record.radius = fire->radius;
            }
            if (auto* shot = dynamic_cast<Order::eWeaponShot*>(&order)) {
                record.centre = shot->target.GetPosition();
                record.tags = shot->weaponTags;
            }
            given.push_back(record);
        });
    }
    void TearDown() override
    {
        // The watch goes first, so that orders given while the scene is taken down are not written
        // into this fixture's list.
        SetOrderWatch(nullptr);
        eShippedFixture::TearDown();
        ReleaseActions();
    }
    static eActor* Unit(uint16_t id) { return eActor::Cast(Scene::FindEntityById(id)); }
    // A kind read from a scratch file under the given name words.
    eStuff* MakeStuff(const char* words)
    {
        // The words serve twice: whole as the file name, and split at spaces as the kind's tags.
        // "rifle ammo" gives the file "rifle ammo.set" and the two tags "rifle" and "ammo".
        const std::filesystem::path path = folder / (std::string(words) + ".set");
        // The unnamed stream closes at the end of this statement, so the text is fully on disk
        // before the file is registered and loaded.
        std::ofstream(path, std::ios::binary) << "{item {Mass 1} {Inventory {Size 1 1}}}";
        // The counter gives each call a key of its own, "/test/stuff/1", then "/test/stuff/2", so
        // two kinds made in one test do not replace one another in the repository.
        const std::string key = "/test/stuff/" + std::to_string(++count);
        IO::Repository::RegisterFile(path.string(), IO::RepositoryKey(key));
        eTags tags;
        tags.Parse(words, ' ');
        return Stuff::LoadStuff(tags, key);
    }
    // Puts a new item into the unit's box and returns it, still in the box, so callers must not
    // delete it. Null means no box, no stuff or no room. With inHand the item is held in the right
    // hand as well.
    static Inventory::eItem* Give(eActor& unit, eStuff* stuff, int32_t amount, bool inHand)
    {
        Inventory::eBox* box = Inventory::GetBox(&unit);
        if (!box || !stuff)
            return nullptr;
        auto* item = new Inventory::eItem(eStuffObject(stuff, amount));
        Inventory::eCell cell;
        // A negative result means no room. The item belongs to nobody yet at that point, so it is
        // deleted here.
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
        // The list adds up across cases; without this the second case would find four orders
        // instead of two.
        given.clear();
        // One target is shared by both units. The ground point is measured from the first unit
        // alone, 200 along x.
        const Interface::Action::eTarget target = c.atEnemy ? AtActor(enemy) : AtPoint(two[0]->GetPosition() + Vector3(200, 0, 0));
        ASSERT_TRUE(FindAction(c.action)->CanPerform(0, two[0], target));
        FindAction(c.action)->Perform(two, target, 0);
        // Fatal, because the loop below indexes both records. It also expects the orders in the
        // same sequence as the units were passed.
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
    // The baseline: with his own weapon attack is offered, so the refusal further down comes from
    // the bandage.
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
    // IsUnitAble is called through eActionSquad. The cast is unchecked and holds only while the
    // registered "aimed_shot" is of that type.
    auto* shot = static_cast<eActionSquad*>(FindAction("aimed_shot"));

    // An empty rifle: able only once a mate nearby carries rifle ammunition.
    Inventory::eItem* empty = Give(*second, sniperRifle, 1, false);
    ASSERT_NE(empty, nullptr);
    ASSERT_EQ(empty->GetFillingAmount(), 0);
    EXPECT_FALSE(shot->IsUnitAble(second));
    // The ammunition goes to the other man's box, while the rifle stays empty, so the change from
    // unable to able can come only from the mate.
    ASSERT_NE(Give(*rifleman, ammo, 5, false), nullptr);
    EXPECT_TRUE(shot->IsUnitAble(second)) << "the squad's ammunition counts";

    // At a point: nothing but the cancel.
    const std::vector<eActor*> two{rifleman, second};
    // The point is the enemy's own position, but the target names no entity, and so no order may
    // follow.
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
    // The anchor still names the enemy, but its point is moved onto the rifleman. He is at
    // distance zero from it, so a choice by nearness alone would take him; getting the second man
    // shows that the tag weighs more.
    target.anchor.SetEntityPoint(rifleman->GetPosition(), enemy, eTag());
    shot->Perform(two, target, 0);
    ASSERT_EQ(given.size(), 1u);
    EXPECT_EQ(given[0].unit, second);
    EXPECT_EQ(given[0].order, "eAimedShot");

    // At him dead (no "target" tag on him): nothing but the cancel again.
    ASSERT_FALSE(enemy->GetTags().Contains(eTag("target")));
    Actor::eVitalityExtender::OfEntity(enemy)->Kill();
    ASSERT_TRUE(Entity::IsDead(enemy, false));
    // Drops the shot recorded above. The same target is used again, so the enemy's death is what
    // differs.
    given.clear();
    shot->Perform(two, target, 0);
    EXPECT_TRUE(given.empty()) << "a dead soldier is no target";
}

TEST_F(ShippedFightActions, SuppressionDoubleClickFiresAtTheMeanPosition)
{
    eActor* rifleman = Unit(kRifleman);
    eActor* second = Unit(kSecond);
    ASSERT_TRUE(rifleman && second);
    const float z = rifleman->GetPosition().z;
    // Both stand at y 0 and the same height, at x 0 and 100. The mean is x 50, which is neither
    // man's own place, so aiming at one of them would fail.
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

TEST_F(ShippedFightActions, ThrowDoubleClickThrowsAtWhatEachBrainEngages)
{
    eActor* rifleman = Unit(kRifleman);
    eActor* second = Unit(kSecond);
    ASSERT_TRUE(rifleman && second);
    Actor::eHumanBrain* brains[2] = {Actor::HumanBrainOf(rifleman), Actor::HumanBrainOf(second)};
    ASSERT_TRUE(brains[0] && brains[1]);
    eGeneric* throwing = FindAction("throw_ap_grenade");
    ASSERT_NE(throwing, nullptr);
    eStuff* grenade = MakeStuff("frag grenade");
    ASSERT_NE(grenade, nullptr);
    // The two aims lie on different sides at different distances, so a recorded centre tells whose
    // brain supplied the target.
    const Vector3 aims[2] = {rifleman->GetPosition() + Vector3(300, 40, 0), second->GetPosition() + Vector3(-250, 0, 0)};
    // In each row a unit throws exactly when it has both a grenade and a target. In the second row
    // each man has only one of the two, so nobody throws.
    struct eCase
    {
        const char* what;
        bool grenade[2];
        bool engaging[2];
        bool throws[2];
    };
    // Grenades are handed out cumulatively: a case's grenades stay for the next.
    const eCase cases[] = {
        {"nobody has a grenade", {false, false}, {true, true}, {false, false}},
        {"a grenade but no target", {true, false}, {false, true}, {false, false}},
        {"one able and engaging", {true, false}, {true, true}, {true, false}},
        {"both able, one engaging", {true, true}, {false, true}, {false, true}},
        {"both able and engaging", {true, true}, {true, true}, {true, true}},
    };
    bool handed[2] = {false, false};
    eActor* units[2] = {rifleman, second};
    for (const eCase& c : cases) {
        SCOPED_TRACE(c.what);
        for (int i = 0; i < 2; ++i) {
            // Nothing takes a grenade back, so a unit's grenade column may go from false to true
            // down the table but not back. No quant is run between cases, so the orders given do
            // not use the grenades up.
            if (c.grenade[i] && !handed[i]) {
                ASSERT_NE(Give(*units[i], grenade, 1, false), nullptr);
                handed[i] = true;
            }
            // Set for both units in every case, or a target from the case before would remain. A
            // default target stands for engaging nobody.
            brains[i]->target = c.engaging[i] ? ::eTarget(aims[i]) : ::eTarget();
        }
        given.clear();
        GameControl::eGameControl* control = GameControl::eGameControl::Instance();
        if (control)
            control->SetForcedActionQuietly(throwing);
        throwing->PerformOnDoubleClick({rifleman, second});
        if (control)
            EXPECT_NE(control->GetForcedAction(), throwing) << "the double click ends the forced throw";
        std::vector<const eGiven*> shots;
        for (const eGiven& g : given)
            shots.push_back(&g);
        // Counts only the units that should throw, so it pairs them with the records. When only
        // the second man throws, the first is skipped and record 0 is checked against the second.
        size_t expected = 0;
        for (int i = 0; i < 2; ++i) {
            if (!c.throws[i])
                continue;
            ASSERT_LT(expected, shots.size());
            const eGiven& g = *shots[expected++];
            EXPECT_EQ(g.unit, units[i]);
            EXPECT_EQ(g.order, "eWeaponShot");
            EXPECT_EQ(g.mode, 5);
            EXPECT_FLOAT_EQ(g.centre.x, aims[i].x);
            EXPECT_FLOAT_EQ(g.centre.y, aims[i].y);
            EXPECT_TRUE(g.tags.Contains(eTag("frag")) && g.tags.Contains(eTag("grenade")));
        }
        // Catches orders beyond the expected ones; in the first two cases, where the loop checks
        // nothing, it demands that none were given.
        EXPECT_EQ(shots.size(), expected);
    }
}
