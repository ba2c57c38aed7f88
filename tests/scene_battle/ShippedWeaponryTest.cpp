// The demo mission's weapons in the real quant loop: every soldier's rifle
// sits in its hand place, linked at the hand bone, and loads from the box
// once the recharge time has passed, with the reload sound; a save taken
// while they load comes back loading; the truck's gun is mounted in its
// turning place with its gunner's request and loads when asked to fire; a
// grenade in hand adds the hand that throws; the ammunition loads from a
// squad mate, waits on a refused Reload, and a flamethrower burns its tank.
#include "SceneFixture.h"
#include "TreeStatesScope.h"

#include "io/eRepository.h"

#include <filesystem>
#include <fstream>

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
#include "units/actor/eFsm.h"
#include "units/actor/eSquad.h"
#include "units/eBrain.h"
#include "units/inventory/eInventoryHolder.h"
#include "units/inventory/eInventoryItem.h"
#include "units/inventory/eInventoryLocation.h"
#include "units/inventory/eStuffObject.h"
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
    // A new item of the kind put in the soldier's box and taken into his
    // right hand.
    static Inventory::eItem* TakeIntoHand(uint16_t id, const char* kind)
    {
        eGameEntity* soldier = Scene::FindEntityById(id);
        Inventory::eBox* box = Inventory::GetBox(soldier);
        eStuff* stuff = Stuff::FindStuff(std::string(kind));
        if (!box || !stuff)
            return nullptr;
        Inventory::eItem* item = new Inventory::eItem(eStuffObject(stuff, 1));
        Inventory::eCell cell;
        if (box->FindPlace(*item, &cell, false) < 0) {
            delete item;
            return nullptr;
        }
        box->PutAt(item, cell, 1);
        item->SetHolder(Inventory::GetRightHandHolder(soldier));
        return item;
    }
    // Every stack of the kind taken out of the box.
    static void TakeAllOut(uint16_t id, const char* kind)
    {
        Inventory::eBox* box = Inventory::GetBox(Scene::FindEntityById(id));
        std::vector<Inventory::eItem*> found;
        for (Inventory::eItem* item : box->Items())
            if (item->GetStuff() == Stuff::FindStuff(std::string(kind)))
                found.push_back(item);
        for (Inventory::eItem* item : found) {
            box->Remove(item);
            item->DestroyEntity();
            delete item;
        }
    }
    static int32_t CountIn(uint16_t id, const char* kind)
    {
        int32_t count = 0;
        for (const Inventory::eItem* item : Inventory::GetBox(Scene::FindEntityById(id))->Items())
            if (item->GetStuff() == Stuff::FindStuff(std::string(kind)))
                count += item->GetAmount();
        return count;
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

// A rifle emptied and not yet loading when the game is saved comes back
// empty and idle: the load puts the rifle in its hand place again, which
// must not start a loading the saved game had not begun (its soldier's
// brain starts it in its own time, as in the unsaved game).
TEST_F(ShippedWeaponry, ARifleSavedEmptyAndIdleIsNotLoadedByTheLoad)
{
    StartDemo();
    ASSERT_TRUE(WaitOutTheStartReload());
    const uint16_t id = kSoldiers[0];
    Actor::Weapon::eAmmo& ammo = WeaponryOf(id)->GetCurrentWeapon()->GetAmmo();
    ASSERT_FALSE(ammo.IsBusy());
    Inventory::eItem* rifle = ammo.GetSupplyItem();
    ASSERT_NE(rifle, nullptr);
    rifle->SetFilling(rifle->GetFillingStuff(), 0);
    ASSERT_EQ(ammo.GetAmount(), 0);
    const std::string one = "@/profiles/tester/save/empty-rifle/";
    const std::string two = "@/profiles/tester/save/empty-rifle2/";
    ASSERT_TRUE(SaveAndReload(one));
    EXPECT_EQ(AmmoOf(id).GetAmount(), 0);
    EXPECT_FALSE(AmmoOf(id).IsBusy()) << "no loading of its own at the load";
    Scene::Manager()->SaveGame(two);
    ASSERT_TRUE(Scene::Manager()->SaveSucceeded());
    for (const char* file : {"map.scn", "mission.scn", "game.scn"})
        EXPECT_EQ(SceneTest::ReadUserFile(two + file), SceneTest::ReadUserFile(one + file)) << file;
}

// A loading or unloading the soldier's state machine took on leaves no
// taken request behind when it ends: a game loaded from a save (which keeps
// the request only with a loading under way) would not have it, and the two
// games would differ in the weapon's state.
TEST_F(ShippedWeaponry, AFinishedLoadingOrUnloadingLeavesNoTakenRequestBehind)
{
    using Actor::Weapon::eAmmo;
    StartDemo();
    struct eCase
    {
        uint16_t busy;
        uint16_t taken;
    };
    for (const eCase& kind : {eCase{eAmmo::FlagLoading, eAmmo::FlagReloadAccepted},
                              eCase{eAmmo::FlagUnloading, eAmmo::FlagUnloadAccepted}}) {
        SCOPED_TRACE(kind.busy);
        const uint16_t id = kSoldiers[0];
        if (kind.busy == eAmmo::FlagUnloading) {
            ASSERT_GT(AmmoOf(id).GetAmount(), 0);
            ASSERT_TRUE(WeaponryOf(id)->GetCurrentWeapon()->GetAmmo().Unload());
        }
        // The arms take the request on in the quant they finish, which
        // ends the loading there.
        int ended = 0;
        for (int quant = 0; quant < 400 && ended == 0; ++quant) {
            const bool wasBusy = (AmmoOf(id).GetFlags() & kind.busy) != 0;
            RunQuants(1);
            const uint16_t flags = AmmoOf(id).GetFlags();
            if (wasBusy && !(flags & kind.busy)) {
                ++ended;
                EXPECT_EQ(flags & kind.taken, 0) << "quant " << quant;
            }
        }
        EXPECT_EQ(ended, 1);
    }
}

// Ended at once right after the load, before any quant restarted it, a
// saved loading puts its rounds in as a running one does: the rifle is not
// left busy, and no restart comes after it.
TEST_F(ShippedWeaponry, ASavedLoadingEndedAtOnceAfterTheLoadPutsItsRoundsIn)
{
    StartDemo();
    RunQuants(60);
    for (uint16_t id : kSoldiers)
        ASSERT_TRUE(AmmoOf(id).IsBusy()) << id;
    ASSERT_TRUE(SaveAndReload("@/profiles/tester/save/ended/"));
    for (uint16_t id : kSoldiers) {
        WeaponryOf(id)->GetCurrentWeapon()->GetAmmo().FinishNow();
        EXPECT_FALSE(AmmoOf(id).IsBusy()) << id;
        EXPECT_EQ(AmmoOf(id).GetAmount(), 30) << id;
    }
    RunQuants(5);
    for (uint16_t id : kSoldiers) {
        EXPECT_FALSE(AmmoOf(id).IsBusy()) << id << ": no restart after the end";
        EXPECT_EQ(AmmoOf(id).GetAmount(), 30) << id;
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

// The mission's gun, manned and under its brain, is able to act from the
// spawn, which loads it from the rounds its box holds (taking none, as any
// unit not under the player): loading before the first quant, loaded
// within 135 quants, and then the trigger holds.
TEST_F(ShippedWeaponry, TheMannedTrucksGunLoadsAtTheStart)
{
    StartDemo();
    Actor::eWeapon* gun = WeaponryOf(kGun)->GetCurrentWeapon();
    ASSERT_NE(gun, nullptr);
    const std::string box = BoxOf(kGun);
    EXPECT_NE(box.find("9mm ammo x60"), std::string::npos) << box;
    EXPECT_EQ(gun->GetAmmo().GetAmount(), 0);
    EXPECT_TRUE(gun->GetAmmo().IsBusy()) << "able to act from the spawn";
    RunQuants(135);
    EXPECT_FALSE(gun->GetAmmo().IsBusy());
    EXPECT_EQ(gun->GetAmmo().GetAmount(), 30);
    EXPECT_EQ(BoxOf(kGun), box);
    gun->GetShooter().Update(true);
    EXPECT_TRUE(gun->GetShooter().firing) << "loaded, the trigger holds";
}

// The gun's crew is managed: while it has a target its gunner request is
// held in the truck gun's placer, a save keeps the hold, and the first
// quant without a target gives it up. Asking for no loader's place, the
// gun still loads with its crew managed.
TEST_F(ShippedWeaponry, TheTrucksGunHoldsItsGunnerWhileItHasATarget)
{
    StartDemo();
    RunQuants(5);
    const auto held = [] {
        const Actor::eWeapon* gun = WeaponryOf(kGun)->GetCurrentWeapon();
        const int32_t id = gun->GetPlace().GetGunnerRequest().id;
        for (const auto& request : eActor::Cast(Scene::FindEntityById(kGun))->GetPlacer().GetCrewRequests())
            if (request.id == id)
                return request.hold ? 1 : 2;
        return 0;
    };
    const eTarget target(Vector3(1450.0f, 1700.0f, 0.0f));
    Actor::eWeapon* gun = WeaponryOf(kGun)->GetCurrentWeapon();
    ASSERT_NE(gun, nullptr);
    ASSERT_TRUE(gun->CanAim());
    ASSERT_TRUE(eActor::Cast(Scene::FindEntityById(kGun))->GetPlacer().IsCrewManaged());
    EXPECT_EQ(held(), 0);
    gun->AimAt(target);
    RunQuants(3);
    EXPECT_EQ(held(), 1) << "held while the gun has its target";
    ASSERT_TRUE(SaveAndReload("@/profiles/tester/save/gunner/"));
    EXPECT_EQ(held(), 1) << "a save keeps the hold";
    gun = WeaponryOf(kGun)->GetCurrentWeapon();
    gun->AimAt(target);
    RunQuants(3);
    EXPECT_EQ(held(), 1);
    gun->Reset(1);
    RunQuants(1);
    EXPECT_EQ(held(), 0) << "given up in the first quant without a target";
    gun->GetShooter().Update(true);
    EXPECT_TRUE(gun->GetAmmo().IsBusy()) << "no loader's place stops the loading";
}

// A manned gun saved with its weapon emptied comes back operable as it was:
// its gunner's link at the load's end is no new start, which would load the
// weapon the game as it ran leaves empty.
TEST_F(ShippedWeaponry, AMannedGunSavedEmptyIsNotLoadedByTheLoad)
{
    StartDemo();
    RunQuants(140);
    eActor* unit = eActor::Cast(Scene::FindEntityById(kGun));
    ASSERT_NE(unit, nullptr);
    Actor::eWeapon* gun = WeaponryOf(kGun)->GetCurrentWeapon();
    ASSERT_NE(gun, nullptr);
    ASSERT_EQ(gun->GetAmmo().GetAmount(), 30);
    ASSERT_TRUE(gun->GetAmmo().Unload());
    for (int q = 0; q < 400 && gun->GetAmmo().IsBusy(); ++q)
        RunQuants(1);
    ASSERT_EQ(gun->GetAmmo().GetAmount(), 0);
    RunQuants(5);
    ASSERT_FALSE(gun->GetAmmo().IsBusy()) << "unsaved, nothing loads it";
    ASSERT_TRUE(unit->IsOperatable());
    // The emptied belt still takes its rounds' kind: the gun's brain loads
    // from the box only a kind other than the weapon's, so a load that lost
    // it started a loading the running game never did.
    ASSERT_NE(gun->GetAmmo().GetStuff(), nullptr);
    // By name: the load may lay the kinds out anew.
    const std::string kind = gun->GetAmmo().GetStuff()->GetName();
    ASSERT_TRUE(SaveAndReload("@/profiles/tester/save/emptied/"));
    unit = eActor::Cast(Scene::FindEntityById(kGun));
    ASSERT_NE(unit, nullptr);
    EXPECT_TRUE(unit->IsOperatable());
    gun = WeaponryOf(kGun)->GetCurrentWeapon();
    ASSERT_NE(gun, nullptr);
    ASSERT_NE(gun->GetAmmo().GetStuff(), nullptr) << "the emptied belt's kind came back";
    EXPECT_EQ(gun->GetAmmo().GetStuff()->GetName(), kind);
    RunQuants(5);
    EXPECT_EQ(gun->GetAmmo().GetAmount(), 0);
    EXPECT_FALSE(gun->GetAmmo().IsBusy()) << "loaded, nothing loads it either";
}

// A grenade taken into the hand adds the hand that throws to the end of
// the list, built on the hand place and loaded with one grenade of that
// kind; a second kind loads the same weapon; an empty hand takes it out of
// the list and resets it.
TEST_F(ShippedWeaponry, AGrenadeInHandAddsTheThrowerHandAndAnEmptyHandTakesItAway)
{
    StartDemo();
    RunQuants(5);
    constexpr uint16_t kSoldier = 0x8000;
    Actor::Weapon::eWeaponry* weaponry = WeaponryOf(kSoldier);
    ASSERT_NE(weaponry, nullptr);
    EXPECT_EQ(weaponry->GetThrowerHand(), nullptr) << "nothing throwable in hand yet";
    Inventory::eItem* frag = TakeIntoHand(kSoldier, "frag grenade");
    ASSERT_NE(frag, nullptr);
    Actor::eWeapon* thrower = weaponry->GetThrowerHand();
    ASSERT_NE(thrower, nullptr);
    ASSERT_FALSE(weaponry->GetWeapons().empty());
    EXPECT_EQ(weaponry->GetWeapons().back(), thrower);
    EXPECT_EQ(std::count(weaponry->GetWeapons().begin(), weaponry->GetWeapons().end(), thrower), 1);
    EXPECT_EQ(&thrower->GetPlace(), weaponry->GetPlaces()[0]);
    EXPECT_EQ(thrower->GetActor(), eActor::Cast(Scene::FindEntityById(kSoldier)));
    EXPECT_EQ(thrower->GetItem()->GetFillingStuff(), frag->GetStuff());
    EXPECT_EQ(thrower->GetItem()->GetFillingAmount(), 1);
    EXPECT_FLOAT_EQ(thrower->GetRange(), 35.0f * 20.0f) << "the frag grenade's range";

    Inventory::eItem* fire = TakeIntoHand(kSoldier, "incendiary grenade");
    ASSERT_NE(fire, nullptr);
    EXPECT_EQ(weaponry->GetThrowerHand(), thrower);
    EXPECT_EQ(std::count(weaponry->GetWeapons().begin(), weaponry->GetWeapons().end(), thrower), 1);
    EXPECT_EQ(thrower->GetItem()->GetFillingStuff(), fire->GetStuff());
    EXPECT_FLOAT_EQ(thrower->GetRange(), 30.0f * 20.0f);

    thrower->AimAt(eTarget(Vector3(1450.0f, 1700.0f, 0.0f)));
    fire->SetHolder(nullptr);
    EXPECT_EQ(std::count(weaponry->GetWeapons().begin(), weaponry->GetWeapons().end(), thrower), 0);
    EXPECT_FALSE(thrower->HasTarget()) << "reset with the hand emptied";
    RunQuants(2);
    EXPECT_EQ(weaponry->GetThrowerHand(), thrower);
}

// The rifle back in its place beside a grenade in hand: the two weapons
// share the place, whose motion is still sampled once a quant. The grenade
// leaving the hand while the weapons run (here from the rifle's Prepare
// request) takes the hand that throws out of the list only at the end of
// the quant; it is still walked meanwhile.
const Actor::Weapon::eWeaponry* g_walked = nullptr;
Inventory::eItem* g_leaving = nullptr;
size_t g_listedDuringWalk = 0;

TEST_F(ShippedWeaponry, AGrenadeLeavingTheHandDuringTheWeaponsStepWaitsForTheEndOfTheQuant)
{
    // The list's walk is the weaponry's own; the soldier's idle state would
    // ask for its prepared stance and keep the rifle from asking for its own.
    SceneTest::eTreeStatesScope tree(false);
    StartDemo();
    RunQuants(5);
    constexpr uint16_t kSoldier = 0x8000;
    Actor::Weapon::eWeaponry* weaponry = WeaponryOf(kSoldier);
    Inventory::eItem* rifle = weaponry->GetCurrentWeapon()->GetItem();
    ASSERT_NE(rifle, nullptr);
    RunQuants(10);
    const size_t alone = weaponry->GetPlaces()[0]->GetAccuracyRecord().linear.Size();
    ASSERT_GT(alone, 0u);

    Inventory::eItem* frag = TakeIntoHand(kSoldier, "frag grenade");
    ASSERT_NE(frag, nullptr);
    Actor::eWeapon* thrower = weaponry->GetThrowerHand();
    ASSERT_NE(thrower, nullptr);
    weaponry->SetPlaceItem(eTag("hand_right"), *rifle, true);
    ASSERT_EQ(weaponry->GetWeapons().size(), 2u);
    ASSERT_EQ(weaponry->GetWeapons().back(), thrower);
    RunQuants(10);
    EXPECT_EQ(weaponry->GetPlaces()[0]->GetAccuracyRecord().linear.Size(), alone) << "one sample a quant";

    g_walked = weaponry;
    g_leaving = frag;
    g_listedDuringWalk = 0;
    Actor::eFsm::SetRequestObserver([](const Actor::eFsm&, int32_t, const eTag& name, int32_t, const std::string&, bool) {
        if (!g_leaving || name != eTag("hold-rifle"))
            return;
        Inventory::eItem* item = g_leaving;
        g_leaving = nullptr;
        item->SetHolder(nullptr);
        g_listedDuringWalk = g_walked->GetWeapons().size();
    });
    // Turning on the spot, no hold state: the rifle asks for its Prepare state.
    eActor::Cast(Scene::FindEntityById(kSoldier))->GetFsm().SetState(eTag("rotate"));
    weaponry->GetCurrentWeapon()->AimAt(eTarget(Vector3(1450.0f, 1700.0f, 0.0f)));
    RunQuants(1);
    Actor::eFsm::SetRequestObserver(nullptr);
    ASSERT_EQ(g_leaving, nullptr) << "the rifle asked for its Prepare state";
    EXPECT_EQ(g_listedDuringWalk, 2u) << "the list stays while it is walked";
    ASSERT_EQ(weaponry->GetWeapons().size(), 1u);
    EXPECT_NE(weaponry->GetWeapons().front(), thrower);
    EXPECT_EQ(weaponry->GetThrowerHand(), thrower) << "kept, not deleted";
}

// A rifle that asked for its hold state and then goes from the hand to the
// box takes its request with it: left behind, it would keep the soldier's
// arms in the rifle's pose with nothing in them.
TEST_F(ShippedWeaponry, ARiflePutAwayWhileItAsksForItsHoldStateTakesTheRequestAlong)
{
    SceneTest::eTreeStatesScope tree(false);
    StartDemo();
    RunQuants(5);
    constexpr uint16_t kSoldier = 0x8000;
    eActor* soldier = eActor::Cast(Scene::FindEntityById(kSoldier));
    Actor::Weapon::eWeaponry* weaponry = WeaponryOf(kSoldier);
    Inventory::eItem* rifle = weaponry->GetCurrentWeapon()->GetItem();
    ASSERT_NE(rifle, nullptr);
    const eTag hold("hold-rifle");
    // Turning on the spot, no hold state: the rifle asks for it.
    soldier->GetFsm().SetState(eTag("rotate"));
    weaponry->GetCurrentWeapon()->AimAt(eTarget(Vector3(1450.0f, 1700.0f, 0.0f)));
    RunQuants(1);
    ASSERT_GE(soldier->GetFsm().GetRequestStatus(hold), 2) << "asked for";

    Inventory::eBox* box = Inventory::GetBox(soldier);
    ASSERT_NE(box, nullptr);
    rifle->SetHolder(nullptr);
    Inventory::eCell cell;
    ASSERT_GE(box->FindPlace(*rifle, &cell, false), 0);
    box->PutAt(rifle, cell, 1);
    RunQuants(1);
    ASSERT_EQ(weaponry->GetCurrentWeapon(), nullptr) << "the hand is empty";
    EXPECT_LT(soldier->GetFsm().GetRequestStatus(hold), 2) << "no active request is left";
    RunQuants(5);
    EXPECT_LT(soldier->GetFsm().GetRequestStatus(hold), 2) << "nor made again";
}

// Saved with a grenade in hand, the game comes back with the hand that
// throws at the end of the list, loaded with that kind, and saves the same.
TEST_F(ShippedWeaponry, ASaveWithAGrenadeInHandComesBackWithTheThrowerHandLoaded)
{
    StartDemo();
    RunQuants(5);
    constexpr uint16_t kSoldier = 0x8001;
    ASSERT_NE(TakeIntoHand(kSoldier, "frag grenade"), nullptr);
    RunQuants(2);
    const size_t count = WeaponryOf(kSoldier)->GetWeapons().size();
    const std::string one = "@/profiles/tester/save/thrower/";
    const std::string two = "@/profiles/tester/save/thrower2/";
    ASSERT_TRUE(SaveAndReload(one));
    Actor::Weapon::eWeaponry* weaponry = WeaponryOf(kSoldier);
    ASSERT_NE(weaponry, nullptr);
    Actor::eWeapon* thrower = weaponry->GetThrowerHand();
    ASSERT_NE(thrower, nullptr) << "the grenade is in hand after the load";
    EXPECT_EQ(weaponry->GetWeapons().size(), count);
    EXPECT_EQ(weaponry->GetWeapons().back(), thrower);
    EXPECT_EQ(thrower->GetItem()->GetFillingStuff()->GetName(), "frag grenade");
    EXPECT_EQ(thrower->GetActor(), eActor::Cast(Scene::FindEntityById(kSoldier)));
    Scene::Manager()->SaveGame(two);
    ASSERT_TRUE(Scene::Manager()->SaveSucceeded());
    for (const char* file : {"map.scn", "mission.scn", "game.scn"})
        EXPECT_EQ(SceneTest::ReadUserFile(two + file), SceneTest::ReadUserFile(one + file)) << file;
}

// Pulling the trigger tells the soldier's squad what his weapon aims at.
TEST_F(ShippedWeaponry, PullingTheTriggerTellsTheSquadTheTarget)
{
    StartDemo();
    RunQuants(5);
    constexpr uint16_t kSoldier = 0x8000;
    eActor* soldier = eActor::Cast(Scene::FindEntityById(kSoldier));
    Actor::eSquad* squad = Actor::eSquad::OfActor(*soldier);
    ASSERT_NE(squad, nullptr);
    ASSERT_TRUE(squad->target.IsNone());
    const eTarget target(Vector3(1450.0f, 1700.0f, 0.0f));
    WeaponryOf(kSoldier)->GetCurrentWeapon()->AimAt(target);
    WeaponryOf(kSoldier)->SetTrigger(true);
    EXPECT_FALSE(squad->target.IsNone());
    EXPECT_EQ(squad->target.GetStoredPosition().x, 1450.0f);
    EXPECT_EQ(squad->target.GetStoredPosition().y, 1700.0f);
    EXPECT_EQ(squad->targetExpiry, eQuantControl::Instance().GetGameTime() + Actor::eSquad::kTargetTime);
    WeaponryOf(kSoldier)->SetTrigger(false);
}

// A blue soldier (human, under his player) whose only matching rounds are
// ten in a squad mate's box, needing thirty: he loads the ten and the mate
// loses them.
TEST_F(ShippedWeaponry, TenRoundsFromASquadMateLoadAndLeaveTheMatesBox)
{
    StartDemo();
    RunQuants(205);
    constexpr uint16_t kSoldier = 0x8000, kMate = 0x8060;
    eActor* soldier = eActor::Cast(Scene::FindEntityById(kSoldier));
    ASSERT_TRUE(soldier->IsBrainMode1());
    ASSERT_EQ(Actor::eSquad::OfActor(*soldier), Actor::eSquad::OfActor(*eActor::Cast(Scene::FindEntityById(kMate))));
    for (const Actor::eSquad::eMember& member : Actor::eSquad::OfActor(*soldier)->members)
        TakeAllOut(member.actor->GetSlotId(), "9mm ammo");
    Inventory::eBox* mate = Inventory::GetBox(Scene::FindEntityById(kMate));
    Inventory::eItem* ten = new Inventory::eItem(eStuffObject(Stuff::FindStuff(std::string("9mm ammo")), 10));
    Inventory::eCell cell;
    ASSERT_GE(mate->FindPlace(*ten, &cell, false), 0);
    mate->PutAt(ten, cell, 10);
    ASSERT_EQ(CountIn(kMate, "9mm ammo"), 10) << BoxOf(kMate);

    Actor::eWeapon* rifle = WeaponryOf(kSoldier)->GetCurrentWeapon();
    rifle->GetItem()->SetFilling(nullptr, 0);
    Actor::Weapon::eAmmo& supply = rifle->GetAmmo();
    ASSERT_TRUE(supply.IsEmpty());
    supply.AutoReload();
    ASSERT_TRUE(supply.IsBusy());
    EXPECT_EQ(supply.GetLoadingAmount(), 10);
    EXPECT_EQ(CountIn(kMate, "9mm ammo"), 0) << "taken from the mate";
    RunQuants(150);
    EXPECT_FALSE(supply.IsBusy());
    EXPECT_EQ(supply.GetAmount(), 10);
}

// While the state machine refuses the Reload request (a state it cannot
// leave for it) the loading waits past its time without end; let go, it
// ends at once, its time long passed.
TEST_F(ShippedWeaponry, LoadingWaitsWhileTheReloadRequestIsRefused)
{
    StartDemo();
    RunQuants(205);
    constexpr uint16_t kSoldier = 0x8002;
    eActor* soldier = eActor::Cast(Scene::FindEntityById(kSoldier));
    Actor::eWeapon* rifle = WeaponryOf(kSoldier)->GetCurrentWeapon();
    rifle->GetItem()->SetFilling(nullptr, 0);
    Actor::Weapon::eAmmo& supply = rifle->GetAmmo();
    soldier->GetFsm().SetState(eTag("dead"));
    supply.AutoReload();
    ASSERT_TRUE(supply.IsBusy());
    RunQuants(500);
    EXPECT_TRUE(supply.IsBusy()) << "10 s past a 2.5 s loading, still waiting";
    EXPECT_FALSE(supply.GetFlags() & Actor::Weapon::eAmmo::FlagReloadAccepted);
    EXPECT_EQ(supply.GetAmount(), 0);
    soldier->GetFsm().SetState(eTag("idle"));
    // Let go, the arms play the loading and the state machine takes the
    // request on as they finish it: the time long passed, the rounds are in
    // as the arms leave the loading, not a loading's time later.
    int quants = 0, armsDone = -1, loaded = -1;
    while ((loaded < 0 || armsDone < 0) && quants < 300) {
        RunQuants(1);
        ++quants;
        if (armsDone < 0 && quants > 1 && !Reloading(*soldier))
            armsDone = quants;
        if (loaded < 0 && !supply.IsBusy())
            loaded = quants;
    }
    EXPECT_FALSE(supply.IsBusy());
    EXPECT_GT(armsDone, 100) << "the arms play the whole loading";
    EXPECT_LE(std::abs(loaded - armsDone), 1) << "its time long passed, it ends once accepted";
    EXPECT_EQ(supply.GetAmount(), 30);
}

// A loading ended at once before the state machine took its request on
// (the mission's rifles loaded by hand, an item leaving the weapon) leaves
// no request behind: the soldier plays no loading afterwards.
TEST_F(ShippedWeaponry, ALoadingEndedBeforeTheArmsTookItOnPlaysNoLoadingAfterwards)
{
    StartDemo();
    constexpr uint16_t kSoldier = 0x8003;
    eActor* soldier = eActor::Cast(Scene::FindEntityById(kSoldier));
    ASSERT_NE(soldier, nullptr);
    Actor::Weapon::eAmmo& supply = WeaponryOf(kSoldier)->GetCurrentWeapon()->GetAmmo();
    ASSERT_TRUE(supply.IsBusy()) << "the rifles load as the mission starts";
    ASSERT_FALSE(Reloading(*soldier)) << "his arms have not taken the loading on yet";
    supply.FinishNow();
    EXPECT_FALSE(supply.IsBusy());
    EXPECT_EQ(supply.GetAmount(), 30);
    for (int q = 0; q < 50; ++q) {
        RunQuants(1);
        ASSERT_FALSE(Reloading(*soldier)) << "quant " << q;
    }
}

// A flamethrower in a soldier's hand place never loads: each shot burns one
// unit of the first tank in his box, and a weapon without a tank has none.
TEST_F(ShippedWeaponry, AFlamethrowersShotsUseTheTankInTheBox)
{
    StartDemo();
    RunQuants(5);
    const std::filesystem::path folder = TestSupport::ScratchFolder("flamethrower");
    const auto kind = [&](const std::string& name, const char* text) {
        std::ofstream(folder / name, std::ios::binary) << text;
        const std::string key = "/set/stuff/" + name;
        IO::Repository::RegisterFile((folder / name).string(), IO::RepositoryKey(key));
        return Stuff::LoadStuff(Stuff::WordsOfFileName(key), key);
    };
    eStuff* flame = kind("flame.weapon", "{weapon_flame {Range 10 30} {RecoveryTime 0.5} {RechargeTime 2}}");
    eStuff* fuel = kind("fuel.balloon", "{item {Tag \"stackable\"} {Inventory {Size 1 1}}}");
    constexpr uint16_t kSoldier = 0x8003;
    ASSERT_NE(flame, nullptr);
    ASSERT_NE(fuel, nullptr);
    Actor::Weapon::eWeaponry* weaponry = WeaponryOf(kSoldier);
    Actor::Weapon::ePlace& place = *weaponry->GetPlaces()[0];
    place.DropWeapon();
    place.EnsureWeapon().SetItem(new Inventory::eItem(eStuffObject(flame, 1)), true);
    weaponry->RebuildWeapons();
    Actor::eWeapon* weapon = place.GetWeapon();
    ASSERT_NE(weapon, nullptr);
    Actor::Weapon::eAmmo& supply = weapon->GetAmmo();
    EXPECT_EQ(supply.GetSupplyItem(), nullptr) << "no tank in the box yet";
    EXPECT_TRUE(supply.IsEmpty());

    Inventory::eBox* box = Inventory::GetBox(Scene::FindEntityById(kSoldier));
    Inventory::eItem* tank = new Inventory::eItem(eStuffObject(fuel, 40));
    Inventory::eCell cell;
    ASSERT_GE(box->FindPlace(*tank, &cell, false), 0);
    box->PutAt(tank, cell, 40);
    ASSERT_EQ(supply.GetSupplyItem(), tank);
    EXPECT_EQ(supply.GetAmount(), 40);
    EXPECT_EQ(supply.GetStuff(), fuel);
    supply.OnShot();
    supply.OnShot();
    EXPECT_EQ(tank->GetAmount(), 38) << "one unit of the tank a shot";
    EXPECT_EQ(supply.GetAmount(), 38);
    EXPECT_EQ(supply.GetRemainingTime(), 500);
    EXPECT_FALSE(supply.CanLoad());
    supply.AutoReload();
    EXPECT_FALSE(supply.IsBusy()) << "a flamethrower never loads";
    EXPECT_EQ(tank->GetAmount(), 38);
}

} // namespace
