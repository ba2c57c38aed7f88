// The demo truck's machine gun under the vehicle brain with the mission's
// gunner: once its sight has a Red rifleman it turns onto him and fires
// within 20 s, the same way in two runs, also with the soldiers' tree on.
#include "MannedGun.h"
#include "SceneFixture.h"

#include "ai/brains/eVehicleBrain.h"
#include "ai/humans/eHumanLocations.h"
#include "core/eQuantControl.h"
#include "entity/physics/ePlacement.h"
#include "scene/battle/eScene.h"
#include "scene/battle/eSceneManager.h"
#include "scene/eSceneIds.h"
#include "units/actor/eActor.h"
#include "units/inventory/eInventoryBox.h"
#include "units/inventory/eInventoryItem.h"
#include "units/inventory/eInventoryLocation.h"
#include "units/inventory/eStuff.h"
#include "units/sensing/eActorSensor.h"
#include "units/weapons/eWeapon.h"
#include "units/weapons/eWeaponMechanics.h"
#include "units/weapons/eWeaponry.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>
#include <vector>

namespace {

constexpr uint16_t kGun = 0x8011;
constexpr uint16_t kSpareGunner = 0x8000;
// The far Red rifleman, brought onto the open ground 27 m south-east of the
// gun, clear of the house, the crates and the smoke, and the Red walker.
constexpr uint16_t kRed = 0x8003;
constexpr uint16_t kReds[] = {kRed, 0x8012, 0x80B8, 0x80B9, 0x80BA};
constexpr int kQuantMs = 20;

bool IsRed(const eActor* actor)
{
    for (uint16_t id : kReds)
        if (actor && Scene::FindEntityById(id) == actor)
            return true;
    return false;
}

// The gun aims at a point on the man (a part or his ground), not at him.
bool NearARed(const Vector3& point)
{
    for (uint16_t id : kReds)
        if (const eGameEntity* red = Scene::FindEntityById(id)) {
            const Vector3 at = red->GetPosition();
            if (std::hypot(point.x - at.x, point.y - at.y) < 60.0f)
                return true;
        }
    return false;
}

class ShippedVehicleGunner : public SceneTest::eShippedFixture
{
protected:
    struct eRun
    {
        std::vector<uint32_t> checksums;
        int sightAt = -1;
        int firedAt = -1;
        bool aimedAtRed = false;
    };
    static eActor* Gun() { return eActor::Cast(Scene::FindEntityById(kGun)); }
    static eGameEntity* Gunner()
    {
        eActor* gun = Gun();
        return gun && !gun->GetPlacer().GetPlaces().empty() ? gun->GetPlacer().GetPlaces()[0].occupant.Get() : nullptr;
    }
    // The truck's gun under the vehicle brain with a Blue gunner at it (the
    // mission's, or the first rifleman when the mission has none), and a Red
    // rifleman of the far patrol brought into its sight.
    static void ManTheGun()
    {
        SceneTest::ManTheGun(Gun(), kSpareGunner);
        if (::testing::Test::HasFatalFailure())
            return;
        ASSERT_NE(Gunner(), nullptr);
        eActor* red = eActor::Cast(Scene::FindEntityById(kRed));
        ASSERT_NE(red, nullptr);
        red->Placement().T = Vector3(1900.0f, 1050.0f, red->GetPosition().z);
        red->UpdatePlacementAll();
    }
    static void Observe(eRun& run, int q)
    {
        eActor* gun = Gun();
        if (!gun)
            return;
        if (run.sightAt < 0)
            for (const Actor::eSensorSubject* s : gun->GetSensor().Subjects(Actor::eSensor::ST_THREAT))
                if (IsRed(s->actor) && s->Has(Actor::eSensorSubject::SF_SEEN))
                    run.sightAt = q;
        Actor::eWeapon* weapon = gun->GetWeaponry().GetCurrentWeapon();
        if (run.firedAt < 0 && weapon && weapon->GetShooter().shotCount > 0) {
            run.firedAt = q;
            run.aimedAtRed = IsRed(weapon->GetTarget().GetActor()) || NearARed(weapon->GetTarget().GetPosition());
        }
    }
    eRun Run(int quants)
    {
        eRun run;
        StartDemo();
        ManTheGun();
        for (int q = 0; q < quants; ++q) {
            RunQuants(1);
            run.checksums.push_back(Scene::GetScene()->GetQuantChecksum());
            Observe(run, q);
        }
        Scene::Manager()->Unload();
        return run;
    }
    void ExpectASaveMidBurstToGoOnAsUnsaved(const std::string& folder)
    {
        const eRun unsaved = Run(800);
        ASSERT_GE(unsaved.firedAt, 0);
        ASSERT_LT(unsaved.firedAt + 40, 800);
        const int saveAt = unsaved.firedAt + 2;

        eRun run;
        StartDemo();
        ManTheGun();
        for (int q = 0; q < 800; ++q) {
            RunQuants(1);
            if (q == saveAt)
                ASSERT_NE(SaveAndContinue(*Scene::Manager(), "@/profiles/tester/save/",
                                          "@/profiles/tester/save/" + folder),
                          nullptr);
            run.checksums.push_back(Scene::GetScene()->GetQuantChecksum());
        }
        Scene::Manager()->Unload();
        for (int q = saveAt + 1; q < 800; ++q)
            ASSERT_EQ(run.checksums[size_t(q)], unsaved.checksums[size_t(q)]) << "quant " << q;
    }
};

// The same with the soldiers' tree running them.
class ShippedVehicleGunnerTree : public ShippedVehicleGunner
{
protected:
    void SetUp() override
    {
        ShippedVehicleGunner::SetUp();
        m_treeWas = Human::TreeStatesOn();
        Human::SetTreeStatesOn(true);
    }
    void TearDown() override
    {
        Human::SetTreeStatesOn(m_treeWas);
        ShippedVehicleGunner::TearDown();
    }
    // The switch as the fixture found it, put back when the case ends.
    bool m_treeWas = true;
};

TEST_F(ShippedVehicleGunner, TheTruckGunFiresAtARedRiflemanWithinTwentySecondsOfSightingHim)
{
    const eRun run = Run(1500);
    ASSERT_GE(run.sightAt, 0) << "the gun never saw a Red rifleman";
    ASSERT_GE(run.firedAt, 0) << "seen at quant " << run.sightAt << ", never fired";
    EXPECT_LE((run.firedAt - run.sightAt) * kQuantMs, 20000);
    EXPECT_TRUE(run.aimedAtRed) << "the first burst goes at a Red rifleman";
}

// The demo as it ships, nobody moved: the red squad walks in from the east;
// once the gun's sight has one of them it turns onto the nearest red
// rifleman it sees and fires at him in bursts, each followed by a pause of
// 0.2 to 0.7 s in which it holds its fire.
TEST_F(ShippedVehicleGunner, InTheDemoTheTruckGunFiresBurstsAtTheNearestRedRiflemanOnceTheSquadIsSeen)
{
    constexpr uint16_t kSquad[] = {0x80B8, 0x80B9, 0x80BA};
    StartDemo();
    eActor* gun = Gun();
    ASSERT_NE(gun, nullptr);
    ASSERT_NE(Gunner(), nullptr) << "the mission seats a gunner";
    auto* brain = dynamic_cast<Actor::eVehicleBrain*>(gun->GetBrain());
    ASSERT_NE(brain, nullptr) << "the mission gives the gun the vehicle brain";
    int sightAt = -1, firedAt = -1;
    const eActor* firstTarget = nullptr;
    const eActor* nearestAtFire = nullptr;
    std::vector<int32_t> shotTimes;
    // Each pause: the time it was set and its end.
    std::vector<std::pair<int32_t, int32_t>> pauses;
    int lastShots = 0;
    int32_t lastBurstEnd = 0;
    for (int q = 0; q < 3000 && (firedAt < 0 || q < firedAt + 500); ++q) {
        RunQuants(1);
        const int32_t now = GetGameTime();
        // The nearest live red soldier the gun sees now.
        const eActor* nearest = nullptr;
        float nearestDistance = 0.0f;
        bool squadSeen = false;
        for (const Actor::eSensorSubject* subject : gun->GetSensor().Subjects(Actor::eSensor::ST_THREAT)) {
            if (!IsRed(subject->actor) || !subject->Has(Actor::eSensorSubject::SF_SEEN) ||
                Entity::IsDead(subject->actor, false))
                continue;
            for (uint16_t id : kSquad)
                squadSeen = squadSeen || Scene::FindEntityById(id) == subject->actor;
            const Vector3 d = subject->actor->GetPosition() - gun->GetPosition();
            const float distance = std::hypot(d.x, d.y);
            if (!nearest || distance < nearestDistance) {
                nearest = subject->actor;
                nearestDistance = distance;
            }
        }
        if (sightAt < 0 && squadSeen)
            sightAt = q;
        const Actor::eWeapon* weapon = gun->GetWeaponry().GetCurrentWeapon();
        if (!weapon)
            continue;
        const int shots = weapon->GetShooter().shotCount;
        if (shots > lastShots) {
            shotTimes.push_back(now);
            if (firedAt < 0) {
                firedAt = q;
                firstTarget = weapon->GetTarget().GetActor();
                nearestAtFire = nearest;
            }
        }
        lastShots = shots;
        if (!brain->gunSlots.empty()) {
            const int32_t end = brain->gunSlots.front().burstEnd;
            if (end != lastBurstEnd && shots > 0)
                pauses.emplace_back(now, end);
            lastBurstEnd = end;
        }
    }
    ASSERT_GE(sightAt, 0) << "the gun never saw the red squad";
    ASSERT_GE(firedAt, 0) << "seen at quant " << sightAt << ", never fired";
    EXPECT_LE((firedAt - sightAt) * kQuantMs, 20000);
    ASSERT_NE(firstTarget, nullptr) << "the first burst goes at a man";
    EXPECT_EQ(firstTarget, nearestAtFire) << "the nearest red rifleman in sight";
    // Several bursts, each pause drawn in 0.2 to 0.7 s, no shot inside one,
    // and a burst after each pause but the last.
    ASSERT_GE(pauses.size(), 3u) << shotTimes.size() << " shots";
    for (size_t i = 0; i < pauses.size(); ++i) {
        const auto [set, end] = pauses[i];
        EXPECT_GE(end - set, 200) << "pause " << i;
        EXPECT_LE(end - set, 700) << "pause " << i;
        for (int32_t shot : shotTimes)
            EXPECT_FALSE(shot > set && shot < end) << "a shot at " << shot << " inside pause " << i;
        if (i + 1 < pauses.size())
            EXPECT_TRUE(std::any_of(shotTimes.begin(), shotTimes.end(),
                                    [&](int32_t shot) { return shot >= end && shot <= pauses[i + 1].first; }))
                << "no burst after pause " << i;
    }
    Scene::Manager()->Unload();
}

TEST_F(ShippedVehicleGunner, TwoRunsOfTheGunnerGiveTheSameChecksums)
{
    const eRun a = Run(800);
    const eRun b = Run(800);
    EXPECT_EQ(a.checksums, b.checksums);
    EXPECT_EQ(a.firedAt, b.firedAt);
}

// The gun's box holds 60 rounds beside the loaded ones: the brain's gun slot
// lists them, at their cell, as a kind it may load.
TEST_F(ShippedVehicleGunner, TheGunsSlotListsTheRoundsInItsBox)
{
    StartDemo();
    ManTheGun();
    RunQuants(5);
    auto* brain = dynamic_cast<Actor::eVehicleBrain*>(Gun()->GetBrain());
    ASSERT_NE(brain, nullptr);
    ASSERT_FALSE(brain->gunSlots.empty());
    const Inventory::eBox* box = Inventory::GetBox(Gun());
    ASSERT_NE(box, nullptr);
    const Inventory::eItem* rounds = nullptr;
    for (const Inventory::eItem* item : box->Items())
        if (item->GetStuff() && item->GetStuff()->allTags.Contains(eTag("ammo")))
            rounds = item;
    ASSERT_NE(rounds, nullptr) << "the demo gun's box carries its rounds";
    bool listed = false;
    for (const auto& kind : brain->gunSlots.front().ammoKinds)
        if (kind.stuff == rounds->GetStuff() && kind.location.GetCell() == rounds->GetCell() &&
            kind.location.GetAmount() == rounds->GetAmount())
            listed = true;
    EXPECT_TRUE(listed);
    Scene::Manager()->Unload();
}

// The gunner, held at the gun for its target, keeps that state through the
// load: linking him into the seat again does not set him boarding anew.
TEST_F(ShippedVehicleGunner, AGameSavedInTheMiddleOfABurstGoesOnAsTheUnsavedGame)
{
    ExpectASaveMidBurstToGoOnAsUnsaved("gunner-burst/");
}

// A unit the mission gives another brain kind than its definition's (the
// crewed gun's definition has a soldier's brain) keeps that kind through a saved game,
// with the gunnery state a quant reads and its look_around setting.
TEST_F(ShippedVehicleGunner, AGunGivenTheVehicleBrainKeepsItAndItsGunneryThroughASave)
{
    constexpr uint16_t kCrewedGun = 0x8042;
    StartDemo();
    eActor* gun = eActor::Cast(Scene::FindEntityById(kCrewedGun));
    ASSERT_NE(gun, nullptr);
    auto* brain = dynamic_cast<Actor::eVehicleBrain*>(gun->GetBrain());
    ASSERT_NE(brain, nullptr) << "the mission's kind, not its definition's";
    RunQuants(5);
    const int32_t now = GetGameTime();
    brain->lookAround = true;
    brain->dangerUntil = now + 12345;
    brain->cannonIdleSince = now - 777;
    brain->retargetDelay.SetDeadline(now + 2500);
    brain->crewHit = true;
    brain->lastEnemyValid = true;
    brain->lastEnemyPosition = Vector3(2500.0f, 1700.0f, 3.5f);
    brain->lastEnemyRadius = 60.0f;
    ASSERT_TRUE(SaveAndReload("@/profiles/tester/save/vehicle-brain-kind/"));
    gun = eActor::Cast(Scene::FindEntityById(kCrewedGun));
    ASSERT_NE(gun, nullptr);
    const auto* loaded = dynamic_cast<const Actor::eVehicleBrain*>(gun->GetBrain());
    ASSERT_NE(loaded, nullptr) << "the saved kind comes back, not the definition's";
    EXPECT_TRUE(loaded->lookAround);
    EXPECT_EQ(loaded->dangerUntil, now + 12345);
    EXPECT_EQ(loaded->cannonIdleSince, now - 777);
    EXPECT_EQ(loaded->retargetDelay.GetDeadline(), now + 2500);
    EXPECT_TRUE(loaded->crewHit);
    EXPECT_TRUE(loaded->lastEnemyValid);
    EXPECT_EQ(loaded->lastEnemyPosition.x, 2500.0f);
    EXPECT_EQ(loaded->lastEnemyPosition.z, 3.5f);
    EXPECT_EQ(loaded->lastEnemyRadius, 60.0f);
    Scene::Manager()->Unload();
}

// The gunner sits in the gun's seat with a proper frame, also while the gun
// holds him for its target and turns (a mirrored one, Y negated, is drawn
// and saved inside out).
TEST_F(ShippedVehicleGunnerTree, TheGunnerHeldForATargetKeepsAProperFrame)
{
    StartDemo();
    ManTheGun();
    int firedAt = -1;
    for (int q = 0; q < 800; ++q) {
        RunQuants(1);
        const eGameEntity* gunner = Gunner();
        ASSERT_NE(gunner, nullptr);
        const Matrix3& frame = gunner->GetPlacement();
        ASSERT_GT(frame.Determinant(), 0.5f) << "quant " << q;
        const Actor::eWeapon* weapon = Gun()->GetWeaponry().GetCurrentWeapon();
        if (firedAt < 0 && weapon && weapon->GetShooter().shotCount > 0)
            firedAt = q;
    }
    EXPECT_GE(firedAt, 0);
    Scene::Manager()->Unload();
}

// Once the gun has turned onto its target, a saved game puts its weapon back
// where it was turned to (the weapon, saved without a placement of its own,
// is linked as the gun spawns, before the gun's bones turn back), and saving
// the loaded game at once writes the same scene files as the first save (the
// truck's passengers lie where they fell or crawl on from there).
TEST_F(ShippedVehicleGunnerTree, ALoadedGameKeepsTheTurnedWeaponAndSavesTheSameFiles)
{
    constexpr uint16_t kWeapon = 0x801D;
    StartDemo();
    ManTheGun();
    int firedAt = -1;
    for (int q = 0; q < 800 && (firedAt < 0 || q < firedAt + 10); ++q) {
        RunQuants(1);
        const Actor::eWeapon* weapon = Gun()->GetWeaponry().GetCurrentWeapon();
        if (firedAt < 0 && weapon && weapon->GetShooter().shotCount > 0)
            firedAt = q;
    }
    ASSERT_GE(firedAt, 0);
    const eGameEntity* weapon = Scene::FindEntityById(kWeapon);
    ASSERT_NE(weapon, nullptr);
    const Matrix34 turned = weapon->GetPlacement();
    const std::string first = "@/profiles/tester/save/gunner-turned-1/";
    const std::string second = "@/profiles/tester/save/gunner-turned-2/";
    ASSERT_TRUE(SaveAndReload(first));
    weapon = Scene::FindEntityById(kWeapon);
    ASSERT_NE(weapon, nullptr);
    const Matrix34& loaded = weapon->GetPlacement();
    const Vector3 rows[][2] = {{loaded.X, turned.X}, {loaded.Y, turned.Y}, {loaded.Z, turned.Z}, {loaded.T, turned.T}};
    for (const auto& row : rows) {
        EXPECT_NEAR(row[0].x, row[1].x, 0.001f);
        EXPECT_NEAR(row[0].y, row[1].y, 0.001f);
        EXPECT_NEAR(row[0].z, row[1].z, 0.001f);
    }
    Scene::Manager()->SaveGame(second);
    ASSERT_TRUE(Scene::Manager()->SaveSucceeded());
    for (const char* file : {"map.scn", "mission.scn", "game.scn"})
        EXPECT_EQ(SceneTest::ReadUserFile(second + file), SceneTest::ReadUserFile(first + file)) << file;
    Scene::Manager()->Unload();
}

TEST_F(ShippedVehicleGunnerTree, AGameSavedInTheMiddleOfABurstGoesOnAsTheUnsavedGame)
{
    ExpectASaveMidBurstToGoOnAsUnsaved("gunner-burst-tree/");
}

} // namespace

// The demo as it ships: once the truck gun fires at the red squad, a hit on
// its gunner stands the gun down. The brain lets go of its attack and holds
// its fire for as long as the crew is in danger (at least ten seconds), with
// no other gunner to take over.
TEST_F(ShippedVehicleGunner, InTheDemoAHitOnTheGunnerStandsTheTruckGunDown)
{
    StartDemo();
    eActor* gun = Gun();
    ASSERT_NE(gun, nullptr);
    auto* gunner = eActor::Cast(Gunner());
    ASSERT_NE(gunner, nullptr) << "the mission seats a gunner";
    auto* brain = dynamic_cast<Actor::eVehicleBrain*>(gun->GetBrain());
    ASSERT_NE(brain, nullptr);
    const auto shots = [&gun] {
        const Actor::eWeapon* weapon = gun->GetWeaponry().GetCurrentWeapon();
        return weapon ? weapon->GetShooter().shotCount : 0;
    };
    int q = 0;
    for (; q < 3000 && shots() == 0; ++q)
        RunQuants(1);
    ASSERT_GT(shots(), 0) << "the gun never fired";
    // Firing in bursts: give it one more second to show it goes on.
    const int firstShots = shots();
    RunQuants(50);
    ASSERT_GT(shots(), firstShots) << "the gun fires on unhit";
    Actor::eWeapon* weapon = gun->GetWeaponry().GetCurrentWeapon();
    ASSERT_NE(weapon, nullptr);
    // Hit by a Red soldier still in the fight (one out of action is no threat).
    eActor* attacker = nullptr;
    for (uint16_t id : kReds)
        if (eActor* red = eActor::Cast(Scene::FindEntityById(id)); !attacker && red && !Entity::IsDead(red, false))
            attacker = red;
    ASSERT_NE(attacker, nullptr);
    ASSERT_FALSE(brain->crewInDanger) << "nobody hit yet";

    const int32_t hitAt = GetGameTime();
    gunner->OnDamaged(1u << 23, attacker);
    // The gunner's sensor and the gun's crew check take it in within a second.
    int32_t downAt = -1;
    for (int k = 0; k < 50 && downAt < 0; ++k) {
        RunQuants(1);
        if (brain->crewInDanger)
            downAt = GetGameTime();
    }
    ASSERT_GE(downAt, 0) << "the hit gunner put the crew in no danger";
    EXPECT_GE(brain->dangerUntil, hitAt + 10000) << "danger for 10 to 20 s";
    EXPECT_LE(brain->dangerUntil, downAt + 20000);
    EXPECT_NE(weapon->GetRequester(), 2) << "the brain's attack (requester 2) is let go";
    const int heldShots = shots();
    for (int k = 0; k < 8000 / kQuantMs; ++k) {
        RunQuants(1);
        ASSERT_LE(shots(), heldShots) << "fired " << GetGameTime() - hitAt << " ms after the hit";
    }
    Scene::Manager()->Unload();
}
