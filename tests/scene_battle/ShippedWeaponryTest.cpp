// The demo mission's weapons in the real quant loop: every soldier's rifle
// sits in its hand place, linked at the hand bone, and loads from the box
// once the recharge time has passed, with the reload sound; a save taken
// while they load comes back loading; the truck's gun is mounted in its
// turning place with its gunner's request and loads when asked to fire.
#include "SceneFixture.h"

#include "device/eDeviceSoundManager.h"
#include "scene/battle/eSaveInfo.h"
#include "scene/battle/eSceneManager.h"
#include "units/inventory/eInventoryBox.h"
#include "units/inventory/eInventoryManager.h"
#include "units/inventory/eStuff.h"
#include "units/weapons/eWeaponMechanics.h"

#include "entity/eGameEntity.h"
#include "scene/eSceneIds.h"
#include "units/actor/eActor.h"
#include "units/inventory/eInventoryItem.h"
#include "units/weapons/eAmmo.h"
#include "units/weapons/eWeapon.h"
#include "units/weapons/eWeaponPlace.h"
#include "units/weapons/eWeaponry.h"

namespace {

class ShippedWeaponry : public SceneTest::eShippedFixture
{
protected:
    static Actor::Weapon::eWeaponry* WeaponryOf(uint16_t id)
    {
        eActor* actor = eActor::Cast(Scene::FindEntityById(id));
        return actor ? dynamic_cast<Actor::Weapon::eWeaponry*>(&actor->GetWeaponry()) : nullptr;
    }
    static const Actor::Weapon::eAmmo& AmmoOf(uint16_t id)
    {
        return WeaponryOf(id)->GetCurrentWeapon()->GetAmmo();
    }
    // Each box item as name, amount, cell and entity id (0 without one).
    static std::string BoxOf(uint16_t id)
    {
        Inventory::eBox* box = Inventory::GetBox(Scene::FindEntityById(id));
        if (!box)
            return "-";
        std::string text;
        for (const Inventory::eItem* item : box->Items()) {
            const eGameEntity* entity = item->GetWorldEntity();
            text += (item->GetStuff() ? item->GetStuff()->GetName() : std::string("?")) + " x" +
                    std::to_string(item->GetAmount()) + " @" + std::to_string(item->GetCell().x) + "," +
                    std::to_string(item->GetCell().y) + " #" + std::to_string(entity ? entity->GetSlotId() : 0) +
                    "; ";
        }
        return text;
    }
    static ::testing::AssertionResult SaveAndReload(const std::string& folder)
    {
        Scene::Manager()->SaveGame(folder);
        if (!Scene::Manager()->SaveSucceeded())
            return ::testing::AssertionFailure() << "saving " << folder;
        Scene::Manager()->Unload();
        Scene::eSaveList list("@/profiles/tester/save/");
        const Scene::eSaveInfo* entry = list.Find(folder);
        if (!entry)
            return ::testing::AssertionFailure() << "no save " << folder;
        Scene::eManager* copy = entry->manager->Clone();
        Scene::InstallManager(copy);
        copy->LoadGame();
        copy->BeginPlay();
        return ::testing::AssertionSuccess();
    }
    static constexpr uint16_t kSoldiers[] = {0x8000, 0x8001, 0x8002, 0x8003, 0x8004};
    static constexpr uint16_t kGun = 0x8011;
};

TEST_F(ShippedWeaponry, EveryRifleIsLinkedAtItsHandAndLoadsFromTheBox)
{
    StartDemo();
    RunQuants(5);
    const uint16_t soldiers[] = {0x8000, 0x8001, 0x8002, 0x8003, 0x8004};
    for (uint16_t id : soldiers) {
        Actor::Weapon::eWeaponry* weaponry = WeaponryOf(id);
        ASSERT_NE(weaponry, nullptr) << id;
        ASSERT_EQ(weaponry->GetPlaces().size(), 1u) << id;
        const Actor::Weapon::ePlace& place = *weaponry->GetPlaces()[0];
        EXPECT_EQ(place.GetName().Str(), "hand_right");
        ASSERT_NE(place.GetWeapon(), nullptr) << id;
        ASSERT_NE(place.GetWeapon()->GetItem(), nullptr) << id;
        EXPECT_TRUE(place.GetState() & Actor::Weapon::ePlace::StateLinked) << id;
    }
    // RechargeTime 2.5 s at 20 ms a quant, and the state machine's answer.
    RunQuants(200);
    for (uint16_t id : soldiers) {
        const Actor::eWeapon* weapon = WeaponryOf(id)->GetCurrentWeapon();
        ASSERT_NE(weapon, nullptr) << id;
        EXPECT_EQ(weapon->GetAmmo().GetAmount(), 30) << id << " flags " << weapon->GetAmmo().GetFlags();
    }
}

TEST_F(ShippedWeaponry, TheTrucksGunTurnsInItsPlaceWithAGunnerRequest)
{
    StartDemo();
    RunQuants(2);
    Actor::Weapon::eWeaponry* weaponry = WeaponryOf(0x8011);
    ASSERT_NE(weaponry, nullptr);
    const Actor::Weapon::ePlace* place = weaponry->FindWeaponPlace(eTag("mg"));
    ASSERT_NE(place, nullptr);
    EXPECT_TRUE(place->HasFlag(Actor::Weapon::ePlace::FlagRotate));
    EXPECT_EQ(place->barrels, 2);
    EXPECT_GE(place->GetGunnerRequest().id, 0) << "registered with the gun's placer";
    ASSERT_NE(place->GetWeapon(), nullptr);
    EXPECT_TRUE(place->GetState() & Actor::Weapon::ePlace::StateLinked);
    EXPECT_NEAR(place->GetAccuracyRecord().byAngularSpeed, 0.5f, 1e-6f);
}

// The rifles start loading with the mission (the soldiers act from the
// start), and each start plays the reload sound at the soldier: the sound
// manager has read the reload folder and holds a buffer for its file.
TEST_F(ShippedWeaponry, TheRiflesStartLoadingWithTheMissionAndPlayTheReloadSound)
{
    StartDemo();
    RunQuants(2);
    for (uint16_t id : kSoldiers)
        EXPECT_TRUE(AmmoOf(id).IsBusy()) << id;
    const Device::Sound::eManager& sounds = Device::Sound::GetManager();
    const Device::Sound::eSoundFolder* reload = nullptr;
    for (const auto& [name, folder] : sounds.GetFolders())
        if (name.find("weapon/reload") != std::string::npos)
            reload = &folder;
    ASSERT_NE(reload, nullptr) << "the reload folder was never asked for";
    size_t buffers = 0;
    for (const auto& cached : sounds.GetCache())
        buffers += cached.folder == reload;
    EXPECT_EQ(buffers, 1u) << "one cached file, played by every soldier";
}

// Saved while the rifles load: the load brings each rifle back into its box
// on the same world entity, resumes the loading with the time it had left
// (never a fresh one that would take the box's rounds a second time),
// saved again at once writes the same files, and the loading ends.
TEST_F(ShippedWeaponry, ASaveWhileTheRiflesLoadComesBackLoadingAndSavesTheSame)
{
    StartDemo();
    RunQuants(60);
    std::vector<std::string> boxes;
    std::vector<int32_t> left;
    for (uint16_t id : kSoldiers) {
        ASSERT_TRUE(AmmoOf(id).IsBusy()) << id;
        boxes.push_back(BoxOf(id));
        left.push_back(AmmoOf(id).GetRemainingTime());
        EXPECT_NE(boxes.back().find("rifle weapon x1 @0,0 #"), std::string::npos) << boxes.back();
    }
    const std::string one = "@/profiles/tester/save/loading/";
    const std::string two = "@/profiles/tester/save/loading2/";
    ASSERT_TRUE(SaveAndReload(one));
    for (size_t i = 0; i < std::size(kSoldiers); ++i) {
        const uint16_t id = kSoldiers[i];
        EXPECT_EQ(BoxOf(id), boxes[i]) << id;
        EXPECT_TRUE(AmmoOf(id).IsBusy()) << id;
    }
    Scene::Manager()->SaveGame(two);
    ASSERT_TRUE(Scene::Manager()->SaveSucceeded());
    for (const char* file : {"map.scn", "mission.scn", "game.scn"})
        EXPECT_EQ(SceneTest::ReadUserFile(two + file), SceneTest::ReadUserFile(one + file)) << file;
    RunQuants(1);
    for (size_t i = 0; i < std::size(kSoldiers); ++i)
        EXPECT_LE(AmmoOf(kSoldiers[i]).GetRemainingTime(), left[i]) << kSoldiers[i];
    RunQuants(150);
    for (size_t i = 0; i < std::size(kSoldiers); ++i) {
        const uint16_t id = kSoldiers[i];
        EXPECT_FALSE(AmmoOf(id).IsBusy()) << id;
        EXPECT_EQ(AmmoOf(id).GetAmount(), 30) << id;
        EXPECT_EQ(BoxOf(id), boxes[i]) << id << ": no rounds taken twice";
    }
}

// A rifle's rounds weigh with it: the blue side's loading takes them out of
// the box as the mission starts and the red side's takes none, so a loaded
// rifle adds its rounds to every bearer's load; each rifle weighs its item,
// and a load from a save weighs every bearer as the unsaved game does (the
// energy a walk spends reads that load).
TEST_F(ShippedWeaponry, ALoadedRifleWeighsItsRoundsBeforeAndAfterASave)
{
    StartDemo();
    const auto carried = [](uint16_t id) { return Scene::FindEntityById(id)->GetInventoryMass(); };
    std::vector<float> before;
    for (uint16_t id : kSoldiers)
        before.push_back(carried(id));
    RunQuants(205);
    const eStuff* rounds = Stuff::FindStuff(std::string("9mm ammo"));
    ASSERT_NE(rounds, nullptr);
    std::vector<float> loaded;
    for (size_t i = 0; i < std::size(kSoldiers); ++i) {
        const uint16_t id = kSoldiers[i];
        ASSERT_EQ(AmmoOf(id).GetAmount(), 30) << id;
        const Inventory::eItem* rifle = WeaponryOf(id)->GetCurrentWeapon()->GetItem();
        ASSERT_NE(rifle->GetWorldEntity(), nullptr) << id;
        EXPECT_FLOAT_EQ(rifle->GetWorldEntity()->GetOwnMass(), rifle->GetDescription().GetWeight()) << id;
        EXPECT_NEAR(carried(id), before[i] + 30.0f * rounds->mass, 1e-4f) << id;
        loaded.push_back(carried(id));
    }
    ASSERT_TRUE(SaveAndReload("@/profiles/tester/save/weighed/"));
    for (size_t i = 0; i < std::size(kSoldiers); ++i)
        EXPECT_EQ(carried(kSoldiers[i]), loaded[i]) << kSoldiers[i];
}

// The gun has no brain, so nothing marks it able to act and no insertion
// loads it: it loads when its trigger asks it to fire empty, from the
// rounds its box holds (taking none, as any unit not under the player).
TEST_F(ShippedWeaponry, TheTrucksGunLoadsWhenAskedToFireEmpty)
{
    StartDemo();
    RunQuants(5);
    Actor::eWeapon* gun = WeaponryOf(kGun)->GetCurrentWeapon();
    ASSERT_NE(gun, nullptr);
    const std::string box = BoxOf(kGun);
    EXPECT_NE(box.find("9mm ammo x60"), std::string::npos) << box;
    EXPECT_EQ(gun->GetAmmo().GetAmount(), 0);
    EXPECT_FALSE(gun->GetAmmo().IsBusy()) << "nothing loads a gun nobody fires";
    gun->GetShooter().Update(true);
    EXPECT_TRUE(gun->GetAmmo().IsBusy());
    RunQuants(130);
    EXPECT_EQ(gun->GetAmmo().GetAmount(), 30);
    EXPECT_EQ(BoxOf(kGun), box);
    gun->GetShooter().Update(true);
    EXPECT_TRUE(gun->GetShooter().firing) << "loaded, the trigger holds";
}

} // namespace
