// Giving a soldier his breed: which steps each call applies, the kit during
// the scene's creation, the hands freed first, armour that does not fit,
// and the skill a breed's perks give with an item.
#include "ai/humans/eHuman.h"

#include "TestSupport.h"
#include "ai/humans/eHumanBreeds.h"
#include "ai/humans/eWeaponChoice.h"
#include "scene/eSceneState.h"
#include "tests/ai/humans/HumanBreedTestSupport.h"
#include "tests/io/RepositoryTestFiles.h"
#include "tests/units/inventory/InventoryTestSupport.h"
#include "units/chassis/eChassisFoot.h"
#include "units/inventory/eInventoryBox.h"
#include "units/inventory/eInventoryHolder.h"
#include "units/inventory/eInventoryItem.h"
#include "units/inventory/eInventoryLocation.h"

#include <gtest/gtest.h>

namespace {

using InventoryTest::Managers;
using InventoryTest::Spawned;
using InventoryTest::Submitted;

// Breeds and abilities come from set files that SetUp writes and the loader reads, so a test
// covers parsing and lookup by name as well as the giving itself. The loaded data, the brain hooks
// and the life state outlive a single test, which is why TearDown puts each of them back.
class HumanBreedUsage : public InventoryTest::eInventoryFixture
{
protected:
    void SetUp() override
    {
        eInventoryFixture::SetUp();
        // The ability kinds must be registered, and the files below written, before LoadGameData
        // reads them.
        Human::RegisterAbilityKinds();
        Put("/set/ability/demo.set", "{health {level \"tough\" 2}}");
        // An item without a number comes as one unit, so the grunt's kit is 1 bolt and 3 shells.
        // His two perks, stealth and health, are the 2 abilities counted in a later test.
        Put("/set/breed/grunt.set", "{breed {perks {stealth} {health \"tough\"}}"
                                    " {inventory {item \"bolt\"} {item \"shell ammo\" 3}}}");
        Put("/set/breed/knight.set", "{breed {armors {body \"plate armor\"}}}");
        Human::LoadGameData();
    }
    void TearDown() override
    {
        // One test installs a fixInventory hook and another leaves the life state at 2. Carried
        // over, either would change which kits the next test's soldiers get.
        Human::BreedBrainHooks() = Human::eBreedBrainHooks();
        Scene::SetLifeState(0);
        // Perks point into the abilities, so the loaded data goes before the ability kinds do.
        Human::ReleaseGameData();
        Human::ReleaseAbilityKinds();
        eInventoryFixture::TearDown();
    }
    // Makes a soldier with a box of the given size and an empty right hand. The counter gives each
    // one a prototype name of his own, so a test can make several; `right` then belongs to the man
    // made last.
    eHuman& Man(int width = 8, int height = 8)
    {
        const std::string name = "man_" + std::to_string(++men);
        eGameEntity* prototype = Define(name, "{human {Skeleton \"/mesh/t/soldier.bone\"} {Props \"human\"}}");
        eRefPtr<eGameEntity> made = Spawn(*prototype, Vector3(100, 50, 0));
        // The local reference ends with this method, while the caller goes on using the returned
        // soldier, so the list takes him as well.
        Spawned().emplace_back(made.Get());
        eHuman* human = dynamic_cast<eHuman*>(made.Get());
        EXPECT_NE(human, nullptr);
        human->SetChassis(new Actor::eChassisFoot());
        Manage(*human, width, height, 100);
        right = &AddHolder(*human, "hand_right");
        return *human;
    }
    Inventory::eBox& Box(eHuman& human) { return *Managers()[&human]->box; }

    Inventory::eHolder* right = nullptr;
    int men = 0;
};

// Flags 14 and 13 differ only in their two lowest bits. With the same name 14 is ignored and 13
// applies the breed again, but 13 hands out the kit only while the scene is being created.
TEST_F(HumanBreedUsage, TheSameNameDoesNothingUnlessRefreshedAndARefreshKeepsTheKit)
{
    eHuman& man = Man();
    man.SetBreed(eTag("grunt"), 14);
    EXPECT_TRUE(man.IsStealthMode()) << "the Stealth perk";
    EXPECT_EQ(Units(Box(man), "shell ammo"), 3);
    EXPECT_EQ(Units(Box(man), "bolt"), 1);

    // Stealth and kit are undone by hand first; otherwise the checks below would pass on what the
    // first call left behind.
    man.SetStealthMode(false);
    Box(man).ReleaseAll();
    man.SetBreed(eTag("grunt"), 14);
    EXPECT_FALSE(man.IsStealthMode()) << "same name, no refresh: nothing";
    man.SetBreed(eTag("grunt"), 13);
    EXPECT_TRUE(man.IsStealthMode()) << "13 applies the senses again";
    EXPECT_EQ(Units(Box(man)), 0) << "but outside the scene's creation not the kit";

    // During the creation a soldier without a kit of his own gets the breed's.
    Scene::SetLifeState(2);
    // The box is still empty from the release above, so the 3 shells can only come from this call.
    man.SetBreed(eTag("grunt"), 13);
    EXPECT_EQ(Units(Box(man), "shell ammo"), 3);
}

TEST_F(HumanBreedUsage, ABusyRightHandIsFreedFirstAndTheKitFollows)
{
    eHuman& man = Man();
    Inventory::eItem* held = Item("canteen", 1);
    Box(man).Append(held, {0, 0});
    // The canteen keeps its place in the box list but now occupies the right hand, which is what
    // makes SetBreed wait.
    held->SetHolder(right);
    man.SetBreed(eTag("grunt"), 14);
    ASSERT_FALSE(Submitted().empty());
    EXPECT_EQ(Submitted().back().name, "FreeHands");
    // SetBreed asks for the hands to be freed and parks its flags instead of giving half a breed.
    // The order is only recorded here, so the test empties the hand itself.
    EXPECT_EQ(man.GetPendingBreedFlags(), 14u);
    EXPECT_EQ(Units(Box(man), "shell ammo"), 0) << "nothing yet";

    held->SetHolder(nullptr);
    // The soldier's next quant finds the hand empty, applies the parked flags and clears them, so
    // the kit is given once.
    man.Quant();
    EXPECT_EQ(man.GetPendingBreedFlags(), 0u);
    EXPECT_EQ(Units(Box(man), "shell ammo"), 3);
}

TEST_F(HumanBreedUsage, AFixedInventoryIsKeptAndAnUnknownBreedWarns)
{
    // The hook answers true for every soldier. It holds back the items only: the stealth perk of
    // the same breed still applies.
    Human::BreedBrainHooks().fixInventory = [](const eHuman&) { return true; };
    eHuman& man = Man();
    man.SetBreed(eTag("grunt"), 14);
    EXPECT_EQ(Units(Box(man)), 0);
    EXPECT_TRUE(man.IsStealthMode());

    TestSupport::LogCapture log;
    man.SetBreed(eTag("nobody"), 14);
    EXPECT_TRUE(log.Contains("Unknown breed"));
    EXPECT_EQ(man.GetSkin(), "skeleton");
    // The unknown name replaces the old one, so he ends with no breed rather than staying a grunt.
    EXPECT_EQ(man.GetBreed(), nullptr);
}

TEST_F(HumanBreedUsage, ArmourThatDoesNotFitIsDeletedWithAWarning)
{
    const Human::eBreed& knight = *Human::Breeds().Item(size_t(Human::Breeds().Find("knight")));
    // These checks, and the one for the body holder below, rule out other reasons for the warning:
    // the armour's kind is known and there is a place to wear it. What is left is the box of 1 by
    // 1.
    ASSERT_EQ(knight.armorName[Human::eBreed::ArmorBody], "plate armor");
    ASSERT_EQ(knight.ArmorStuff(Human::eBreed::ArmorBody), Kind("plate armor"));
    eHuman& man = Man(1, 1);
    AddHolder(man, "armor", "body");
    ASSERT_NE(Inventory::GetHolder(&man, eTag("body")), nullptr);
    TestSupport::LogCapture log;
    man.SetBreed(eTag("knight"), 14);
    EXPECT_TRUE(log.Contains("Can't put armor plate armor to"));
    // The armour is not left lying in the box when it cannot be worn.
    EXPECT_EQ(Units(Box(man)), 0);

    // The same breed with the default box of 8 by 8 and the same kind of holder: only the room
    // differs, and now the armour ends up on the body.
    eHuman& roomy = Man();
    Inventory::eHolder& body = AddHolder(roomy, "armor", "body");
    roomy.SetBreed(eTag("knight"), 14);
    ASSERT_NE(body.GetItem(), nullptr);
    EXPECT_EQ(body.GetItem()->GetStuff(), Kind("plate armor"));
}

// The breeds' perks point into the abilities: a release of the ability
// kinds (the start-up release before a second game in one process) or a
// reload of the abilities alone takes the breeds with it, so a soldier
// asks no perk of an ability that is gone; the next load brings both back.
TEST_F(HumanBreedUsage, TheBreedsGoWithTheAbilitiesTheyPointInto)
{
    eHuman& man = Man();
    // Naming the breed is enough for lookups of perks; the steps SetBreed would take are not
    // needed here.
    man.AssignBreedName(eTag("grunt"));
    ASSERT_NE(man.GetBreed(), nullptr);
    ASSERT_EQ(man.GetAbilities().Size(), 2u);
    for (const char* step : {"the kinds released", "the abilities reloaded"}) {
        SCOPED_TRACE(step);
        if (std::string(step) == "the kinds released") {
            Human::ReleaseAbilityKinds();
            // The kinds are registered again at once because LoadGameData at the end of the pass
            // has to read ability blocks.
            Human::RegisterAbilityKinds();
        } else {
            Human::LoadAbilities();
        }
        EXPECT_EQ(Human::Breeds().Size(), 0u);
        EXPECT_EQ(man.GetBreed(), nullptr);
        EXPECT_EQ(man.GetAbilities().Size(), 0u);
        // Without a breed the base value comes back as it went in, 100 for 100.
        EXPECT_FLOAT_EQ(Human::ApplyHealthAbility(man, 100.0f), 100.0f) << "no perk asked";
        Human::LoadGameData();
        // The soldier keeps the name, not a pointer to the breed, so he gets the newly loaded one
        // without being assigned again.
        EXPECT_NE(man.GetBreed(), nullptr) << "found again by name";
        EXPECT_EQ(man.GetAbilities().Size(), 2u);
    }
}

TEST_F(HumanBreedUsage, ItemSkillComesFromTheFirstMatchingPerkWithALevel)
{
    // All three levels carry the same accuracy, so a difference in skill below comes from the
    // level's rank: \"c\" gives 1.0, while \"a\" gives the same 0.5 as no perk at all.
    Put("/set/ability/w.set", "{rifle from \"weapon\" {item \"rifle\"} {level \"a\" {default {accuracy 1}}}"
                              " {level \"b\" {default {accuracy 1}}} {level \"c\" {default {accuracy 1}}}}");
    Put("/set/breed/sniper.set", "{breed {perks {rifle \"c\"}}}");
    Put("/set/breed/novice.set", "{breed {perks {rifle \"a\"}}}");
    // SetUp has already loaded once; this second load takes in the files just written.
    Human::LoadGameData();
    eHuman& man = Man();
    Inventory::eItem* rifle = Item("rifle", 1);
    Box(man).Append(rifle, {0, 0});
    EXPECT_FLOAT_EQ(Human::GetItemSkill(man, *rifle), 0.5f) << "no breed";
    man.AssignBreedName(eTag("sniper"));
    EXPECT_FLOAT_EQ(Human::GetItemSkill(man, *rifle), 1.0f) << "level 3 of 3";
    man.AssignBreedName(eTag("novice"));
    EXPECT_FLOAT_EQ(Human::GetItemSkill(man, *rifle), 0.5f) << "below the second level";
    Inventory::eItem* bolt = Item("bolt", 1);
    Box(man).Append(bolt, {5, 0});
    man.AssignBreedName(eTag("sniper"));
    EXPECT_FLOAT_EQ(Human::GetItemSkill(man, *bolt), 0.5f) << "no perk for it";
}

} // namespace

// ---- the weapon choice

#include "ai/brains/eTargetSelector.h"
#include "ai/humans/eHumanBrain.h"
#include "ai/orders/eWeaponOrders.h"
#include "core/eQuantControl.h"
#include "units/eOrderComplex.h"
#include "units/sensing/eActorSensor.h"
#include "units/eBrain.h"
#include "units/weapons/eBullet.h"

namespace {

// Adds weapons, ammunition and one infantry enemy to the soldiers above. The man stands at x 100
// and the enemy at x 200, so the distance of 100 lies within every weapon's range of 10 to 200.
// The subject is filled in by hand, so the choice can be tested without a sensor.
class WeaponChoice : public HumanBreedUsage
{
protected:
    void SetUp() override
    {
        HumanBreedUsage::SetUp();
        // The bullet module must be there before LoadAll reads the weapon_bullet and bullet
        // blocks.
        Actor::RegisterBulletModule();
        PutStuff("carbine.weapon", "{weapon_bullet {Range 10 200} {Speed 800} {Filling \"b9\" 30} {Inventory {Size 2 1} {Weight 1}}}");
        PutStuff("locked.weapon", "{weapon_bullet {Range 10 200} {Speed 800} {Filling \"b9\" 1} {AmmoLocked} {Inventory {Size 2 1} {Weight 1}}}");
        PutStuff("tube.weapon", "{weapon_bullet {Tag \"rocketlauncher\"} {Range 10 200} {Speed 800} {Filling \"shell\" 1} {Inventory {Size 2 1} {Weight 1}}}");
        PutStuff("b9.ammo", "{bullet {Tag \"stackable\"} {Inventory {Size 1 1} {Weight 1}}}");
        Stuff::LoadAll();
        // Shells are worth something against infantry; b9 rounds only the catch-all.
        eSDLReader reader(eSDLSource{std::string("{infantry {\"shell\"}}")});
        eTargetSelectAmmo::Load(reader);
        enemy = eRefPtr<eActor>::Adopt(new eActor());
        enemy->Placement().T = Vector3(200.0f, 50.0f, 0.0f);
        eSDLReader cls(eSDLSource{std::string("{TargetClass \"infantry\"}")});
        // The ammunition table is keyed by target class, so the enemy needs his class for the
        // shell entry to count.
        enemy->Load(cls);
        subject.actor = enemy.Get();
        subject.entity = enemy.Get();
        subject.link = enemy.Get();
        subject.position = enemy->Placement().T;
        subject.state = Actor::eSensorSubject::SF_POSITION | Actor::eSensorSubject::SF_SEEN;
        subject.relation = Actor::eSensorSubject::RF_CLASSIFIED | Actor::eSensorSubject::RF_THREAT;
    }
    void TearDown() override
    {
        // The clock and the ammunition table are shared by all tests. A clock left at 5000 would
        // shift any deadline a later test sets up.
        eQuantControl::Instance().SetGameTime(0);
        eTargetSelector::ClearAll();
        enemy = nullptr;
        Actor::ReleaseBulletModule();
        HumanBreedUsage::TearDown();
    }
    // An item of the kind in the box, loaded with amount of filling.
    Inventory::eItem* Carried(eHuman& man, const char* kind, int x, const char* filling = nullptr, int amount = 0)
    {
        // A filling with amount 0 makes an empty weapon that still remembers what it was loaded
        // with, which the tests of empty weapons rely on.
        Inventory::eItem* item = filling ? new Inventory::eItem(eStuffObject(Kind(kind), 1, Kind(filling), amount))
                                         : Item(kind, 1);
        // Weapons are 2 cells wide and lie in row 0, so x has to move by at least 2 from one
        // weapon to the next.
        Box(man).Append(item, {int8_t(x), 0});
        return item;
    }
    Human::eWeaponChoice Chooser(eHuman& man)
    {
        Human::eWeaponChoice choice;
        choice.Init(man, subject);
        // Set after Init, so that this value stands whatever Init does to the field.
        choice.rangeCheck = 0;
        return choice;
    }

    eRefPtr<eActor> enemy;
    Actor::eSensorSubject subject;
};

TEST_F(WeaponChoice, AnEmptyRifleIsScoredWithTheBoxMagazineOrItsOldFilling)
{
    eHuman& man = Man();
    Inventory::eItem* carbine = Carried(man, "carbine weapon", 0, "shell ammo", 0);
    {
        Human::eWeaponChoice choice = Chooser(man);
        choice.Consider(carbine);
        EXPECT_EQ(choice.best, carbine) << "no magazine: the old shells are what it would fire";
    }
    man.SetBrain(new Actor::eBrain());
    // The low two bits of settings say whose soldier he is, and 1 is the player's. The mask clears
    // them and leaves the other bits alone.
    man.GetBrain()->settings = (man.GetBrain()->settings & ~3u) | 1u;
    {
        Human::eWeaponChoice choice = Chooser(man);
        choice.Consider(carbine);
        EXPECT_EQ(choice.best, nullptr) << "the player's soldier does not count on rounds he lacks";
    }
    man.GetBrain()->settings &= ~3u;
    Carried(man, "b9 ammo", 3);
    {
        Human::eWeaponChoice choice = Chooser(man);
        choice.Consider(carbine);
        // The magazine he would really load replaces the remembered shells in the scoring. Since
        // b9 is not listed for infantry, the weapon that won in the first case now loses.
        EXPECT_EQ(choice.best, nullptr) << "a b9 magazine in the box: scored with b9, only the catch-all";
    }
}

TEST_F(WeaponChoice, AnEmptyAmmoLockedWeaponIsNeverChosenAndTiesKeepTheEarlierItem)
{
    eHuman& man = Man();
    Inventory::eItem* locked = Carried(man, "locked weapon", 0, "shell ammo", 0);
    // Unlike the empty carbine above, a locked weapon gets nothing for its remembered shells: its
    // skill is 0 and the box pass below skips it.
    EXPECT_FLOAT_EQ(Human::GetItemSkill(man, *locked), 0.0f);
    Inventory::eItem* first = Carried(man, "carbine weapon", 2, "shell ammo", 30);
    Inventory::eItem* second = Carried(man, "carbine weapon", 4, "shell ammo", 30);
    Human::eWeaponChoice choice = Chooser(man);
    choice.ConsiderBox();
    // Both carbines score the same, so the later one does not displace the first.
    EXPECT_EQ(choice.best, first);
    EXPECT_GE(choice.bestPriority, 0);

    // In the right hand, the later one wins the tie over the box.
    second->SetHolder(right);
    Human::eWeaponChoice order;
    order.Init(man, subject);
    order.ChooseForOrder();
    EXPECT_EQ(order.held, second);
    EXPECT_EQ(order.best, second);
    // The hand already gave an answer, so the order never reached its last pass.
    EXPECT_EQ(order.fallback, 0);
}

// A launcher fired a moment ago waits in the box for its long pause: the
// brain's choice passes it over, the one in the hand and the attack order's
// last pass do not look at the pause, and once it is over the box offers it
// again.
TEST_F(WeaponChoice, ALauncherInItsLongPauseStaysInTheBox)
{
    eHuman& man = Man();
    // The long pause is kept in the human brain, so a plain brain would not do here.
    auto* mind = new Actor::eHumanBrain();
    man.SetBrain(mind);
    Inventory::eItem* tube = Carried(man, "tube weapon", 0, "shell ammo", 1);
    eQuantControl::Instance().SetGameTime(5000);
    struct Row
    {
        int32_t pauseEnd;
        bool expected;
        const char* why;
    } rows[] = {
        {0, true, "never fired"},
        {9000, false, "the pause runs"},
        {5000, true, "the pause ends now"},
        {4000, true, "the pause is over"},
    };
    // A new choice for each row, so that no winner is carried over. At time 5000 an end of 9000
    // blocks the launcher and an end of 5000 does not: the pause counts only while its end lies
    // ahead.
    for (const Row& row : rows) {
        mind->longPauseEnd = row.pauseEnd;
        Human::eWeaponChoice choice = Chooser(man);
        choice.ConsiderBox();
        EXPECT_EQ(choice.best == tube, row.expected) << row.why;
    }

    mind->longPauseEnd = 9000;
    Human::eWeaponChoice order;
    order.Init(man, subject);
    order.ChooseForOrder();
    EXPECT_EQ(order.best, tube) << "the order's last pass ignores the pause";
    // A fallback of 1 shows that the tube came from the last pass, after the ordinary ones had
    // turned it down.
    EXPECT_EQ(order.fallback, 1);

    // The pause still runs until 9000, so only the move from box to hand explains the different
    // answer.
    tube->SetHolder(right);
    Human::eWeaponChoice brain;
    brain.Init(man, subject);
    brain.ChooseForBrain();
    EXPECT_EQ(brain.best, tube) << "held, it is no box pass";
}

// The brain asks the choice against its enemy and takes up what it names.
TEST_F(WeaponChoice, TheBrainMountsTheChosenWeaponAgainstItsEnemy)
{
    eHuman& man = Man();
    auto* mind = new Actor::eHumanBrain();
    man.SetBrain(mind);
    man.SetSensor(new Actor::eSensor());
    Actor::eHumanBrain::ePickupPlan plan;
    EXPECT_FALSE(mind->MountWeapon(plan)) << "no enemy: nothing to choose against";

    // The brain works with records of its own sensor, so the enemy gets one there, with position
    // and relation taken from the fixture's subject.
    Actor::eSensorSubject* foe = man.GetSensor().CreateSubject(enemy.Get());
    foe->SetPosition(subject.position);
    foe->relation = subject.relation;
    Actor::eHumanBrain::Hold(mind->enemy, foe);
    EXPECT_FALSE(mind->MountWeapon(plan)) << "an empty box";
    EXPECT_EQ(plan.order, nullptr);

    Inventory::eItem* carbine = Carried(man, "carbine weapon", 0, "shell ammo", 30);
    ASSERT_TRUE(mind->MountWeapon(plan));
    EXPECT_STREQ(plan.name, "mount_weapon");
    ASSERT_NE(plan.order, nullptr);
    // Taking the weapon must be the first step of the order.
    auto* take = dynamic_cast<Order::eWeaponTake*>(plan.order->Front());
    EXPECT_NE(take, nullptr) << "the order takes the carbine into the hands";

    // A fresh plan, because the first one still holds its order and would hide whether this call
    // added one.
    Actor::eHumanBrain::ePickupPlan held;
    carbine->SetHolder(right);
    EXPECT_FALSE(mind->MountWeapon(held)) << "what he holds is the choice";
    EXPECT_EQ(held.order, nullptr);
    // The brain lets go of the record before the sensor clears its list.
    Actor::eHumanBrain::Hold(mind->enemy, nullptr);
    man.GetSensor().ClearSubjects();
}

} // namespace
