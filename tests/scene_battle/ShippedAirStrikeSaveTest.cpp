// The test aircraft over the demo map saved while it climbs, while it flies
// a strike and while its wreck falls (run dry), then loaded: the loaded game
// runs to the unsaved game's checksums quant by quant. A falling wreck looks
// at its parts at its 0.4 s beat and damps as a plain body once down.
#include "SceneFixture.h"
#include "TreeStatesScope.h"

#include "ai/orders/eAirAttackOrder.h"
#include "core/eQuantControl.h"
#include "device/eDeviceSoundPlayback.h"
#include "entity/interaction/eInteractionEntity.h"
#include "entity/interaction/eInteractionEntityInfo.h"
#include "entity/interaction/eInteractionInfo.h"
#include "entity/eEntitySpawn.h"
#include "entity/eGameEntity.h"
#include "entity/physics/eBodySimulator.h"
#include "scene/eSceneIds.h"
#include "units/actor/eActor.h"
#include "units/actor/eActorComponent.h"
#include "units/chassis/eChassisAirborne.h"
#include "units/chassis/eChassisManager.h"
#include "units/eBrain.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

constexpr const char* kSaves = "@/profiles/tester/save/";
constexpr int kOrderAt = 200;
constexpr int kQuants = 900;

using SceneTest::eTesterProfile;

eActor* Aircraft()
{
    // The one this test spawns, not the mission's own (0x80F0).
    for (const auto& [id, actor] : Scene::ActorsById())
        if (actor && actor->GetSlotId() != int16_t(0x80F0))
            if (Actor::eChassisManager* manager = Actor::eChassisManager::OfEntity(actor))
                if (manager->HasAirborne())
                    return actor;
    return nullptr;
}

class ShippedAirStrikeSave : public SceneTest::eShippedFixture
{
protected:
    struct eRun
    {
        std::vector<uint32_t> sums;
        std::vector<int> modes;
        std::vector<int> states;
        std::vector<bool> falling;
        std::vector<float> heights;
    };

    // Checksums, flight modes and strike states of every quant after the
    // aircraft's spawn; saved and loaded before quant `saveAt` when not
    // negative. With `crashAt` not negative the strike is not given and the
    // aircraft runs dry at that quant: it falls as a wreck.
    eRun Run(int saveAt, const std::string& folder, int crashAt = -1)
    {
        eRun run;
        Scene::eManager* manager = BeginDemo();
        EXPECT_NE(manager, nullptr);
        if (!manager)
            return run;
        EXPECT_TRUE(WaitOutTheStartReload());
        eEntitySpawn("aircraft").SetPosition2(1500, 400).SpawnGameEntity();
        eActor* plane = Aircraft();
        EXPECT_NE(plane, nullptr);
        if (!plane)
            return run;
        Actor::eChassisManager* chassis = Actor::eChassisManager::OfEntity(plane);
        chassis->airborneCurrent = 1;
        chassis->SwitchAirborne();
        auto* air = dynamic_cast<Actor::eChassisAirborne*>(&plane->GetChassis());
        EXPECT_NE(air, nullptr);
        if (!air)
            return run;
        air->SetTargetAltitude(40.0f);
        air->speed = air->GetMaxSpeed();
        for (int q = 0; q < kQuants; ++q) {
            if (q == saveAt) {
                manager = SaveAndContinue(*manager, kSaves, folder);
                EXPECT_NE(manager, nullptr);
                if (!manager)
                    return run;
            }
            if (q == crashAt)
                if (eActor* now = Aircraft())
                    if (auto* flying = dynamic_cast<Actor::eChassisAirborne*>(&now->GetChassis()))
                        flying->fuel.remain = 0.0f;
            if (q == kOrderAt && crashAt < 0) {
                Order::eAirAttack::eDescriptor strike;
                strike.passes = 1;
                strike.randomWeapon = false;
                strike.targetWaypoint = eTag("p1");
                if (eActor* now = Aircraft())
                    now->AddOrder(Order::eAirAttack::Create(strike), eActor::OrderMode{1, 0});
            }
            eQuantControl::Instance().RunQuant();
            run.sums.push_back(Scene::GetScene()->GetQuantChecksum());
            eActor* now = Aircraft();
            const auto* flying = now ? dynamic_cast<const Actor::eChassisAirborne*>(&now->GetChassis()) : nullptr;
            run.modes.push_back(flying ? flying->airborneMode : -1);
            run.falling.push_back(now && now->IsSimulating());
            run.heights.push_back(now ? now->GetPosition().z : 0.0f);
            const auto* order = now && now->GetBrain()
                                    ? dynamic_cast<const Order::eAirAttack*>(now->GetBrain()->GetCurrentOrder())
                                    : nullptr;
            run.states.push_back(order ? order->state : -1);
        }
        Scene::Manager()->Unload();
        return run;
    }
    eTesterProfile profile;
};

} // namespace

TEST_F(ShippedAirStrikeSave, AnAircraftSavedInFlightAndMidStrikeLoadsToTheUnsavedChecksums)
{
    const eRun unsaved = Run(-1, std::string());
    ASSERT_EQ(unsaved.sums.size(), size_t(kQuants));
    // The save points: taking off, climbing, and each strike leg it reaches.
    std::vector<int> points;
    for (int q = 1; q < kQuants; ++q)
        if (unsaved.modes[q] != unsaved.modes[q - 1] || unsaved.states[q] != unsaved.states[q - 1])
            points.push_back(q + 3);
    points.push_back(kOrderAt / 2);
    bool striking = false;
    for (int state : unsaved.states)
        striking = striking || state == Order::eAirAttack::StateApproach;
    ASSERT_TRUE(striking) << "the strike started";
    for (int at : points) {
        if (at >= kQuants)
            continue;
        SCOPED_TRACE("saved before quant " + std::to_string(at) + " (mode " + std::to_string(unsaved.modes[at - 1]) +
                     ", strike state " + std::to_string(unsaved.states[at - 1]) + ")");
        const eRun loaded = Run(at, std::string(kSaves) + "air_strike_" + std::to_string(at) + "/");
        ASSERT_EQ(loaded.sums.size(), unsaved.sums.size());
        for (int q = at; q < kQuants; ++q)
            if (loaded.sums[q] != unsaved.sums[q]) {
                ADD_FAILURE() << "quant " << q << " differs";
                break;
            }
    }
}

// Under the soldier tree: the loaded aircraft starts its engine hum again,
// which sent its soldiers' sensors a start signal the unsaved game never
// sent (they took the aircraft in as a new subject).
TEST_F(ShippedAirStrikeSave, AnAircraftSavedWithItsEngineHummingSendsNoNewSignalOnTheLoad)
{
    SceneTest::eTreeStatesScope tree(true);
    const eRun unsaved = Run(-1, std::string());
    const eRun loaded = Run(150, std::string(kSaves) + "air_hum/");
    ASSERT_EQ(unsaved.sums.size(), size_t(kQuants));
    ASSERT_EQ(loaded.sums.size(), unsaved.sums.size());
    for (int q = 150; q < kQuants; ++q)
        ASSERT_EQ(loaded.sums[size_t(q)], unsaved.sums[size_t(q)]) << "quant " << q << " differs";
}

TEST_F(ShippedAirStrikeSave, AWreckSavedAsItFallsLoadsToTheUnsavedChecksums)
{
    // Run dry once it has climbed some 25 m above its field: a fall of more
    // than 20 m is then plainly a fall, whatever slope it lands on.
    constexpr int kCrashAt = 200;
    const eRun unsaved = Run(-1, std::string(), kCrashAt);
    ASSERT_EQ(unsaved.sums.size(), size_t(kQuants));
    ASSERT_TRUE(unsaved.falling[kCrashAt + 2]) << "run dry, it falls as a body";
    EXPECT_LT(unsaved.heights.back(), unsaved.heights[kCrashAt] - 20.0f * 20.0f) << "the wreck came down";
    for (int at : {kCrashAt + 1, kCrashAt + 2, kCrashAt + 40}) {
        SCOPED_TRACE("saved before quant " + std::to_string(at));
        const eRun loaded = Run(at, std::string(kSaves) + "air_wreck_" + std::to_string(at) + "/", kCrashAt);
        ASSERT_EQ(loaded.sums.size(), unsaved.sums.size());
        for (int q = at; q < kQuants; ++q)
            if (loaded.sums[q] != unsaved.sums[q]) {
                ADD_FAILURE() << "quant " << q << " differs";
                break;
            }
    }
}

TEST_F(ShippedAirStrikeSave, AFallingWrecksBrokenWingCountsAtItsNextCheckAndItsBodyDampsLessUntilDown)
{
    Scene::eManager* manager = BeginDemo();
    ASSERT_NE(manager, nullptr);
    eEntitySpawn("aircraft").SetPosition2(1500, 400).SpawnGameEntity();
    eActor* plane = Aircraft();
    ASSERT_NE(plane, nullptr);
    Actor::eChassisManager* chassis = Actor::eChassisManager::OfEntity(plane);
    chassis->airborneCurrent = 1;
    chassis->SwitchAirborne();
    auto* air = dynamic_cast<Actor::eChassisAirborne*>(&plane->GetChassis());
    ASSERT_NE(air, nullptr);
    air->SetTargetAltitude(40.0f);
    air->speed = air->GetMaxSpeed();
    eQuantControl& control = eQuantControl::Instance();
    const auto run = [&control] {
        control.RunQuant();
        return Aircraft();
    };
    for (int q = 0; q < 150; ++q)
        ASSERT_NE(run(), nullptr);
    air = dynamic_cast<Actor::eChassisAirborne*>(&Aircraft()->GetChassis());
    ASSERT_NE(air, nullptr);
    air->fuel.remain = 0.0f;
    eActor* wreck = nullptr;
    for (int q = 0; q < 10 && !(wreck && wreck->IsSimulating()); ++q)
        wreck = run();
    ASSERT_TRUE(wreck && wreck->IsSimulating()) << "run dry, it falls";
    air = dynamic_cast<Actor::eChassisAirborne*>(&wreck->GetChassis());
    ASSERT_NE(air, nullptr);
    ASSERT_TRUE(air->wreckCheckTimer.IsArmed());
    EXPECT_EQ(wreck->GetSimulator()->GetBody().GetLinearDamping(), 20000.0f) << "in the air";
    ASSERT_TRUE(air->wreckParts & Actor::eChassisAirborne::WingLeft);

    // Right after a check: the broken wing shows at the next one, not before.
    int32_t deadline = air->wreckCheckTimer.GetDeadline();
    while (deadline - control.GetGameTime() < 300) {
        run();
        deadline = air->wreckCheckTimer.GetDeadline();
    }
    Actor::eComponent* wing = wreck->FindComponent(eTag("wingleft"));
    ASSERT_NE(wing, nullptr);
    Actor::eComponentGeneric::SetState(*wing, Actor::eComponentGeneric::StateBroken);
    int quants = 0;
    while ((air->wreckParts & Actor::eChassisAirborne::WingLeft) && quants < 100) {
        EXPECT_LT(control.GetGameTime(), deadline) << "a check came before its beat";
        run();
        ++quants;
    }
    EXPECT_GE(control.GetGameTime(), deadline);
    EXPECT_LE(control.GetGameTime(), deadline + 2 * int32_t(control.GetQuantPeriod()));
    EXPECT_GT(quants, 5) << "not looked at every quant";
    EXPECT_EQ(air->wreckCheckTimer.GetDeadline(), deadline + 400) << "then every 0.4 s";

    // Down, it damps as any body.
    for (int q = 0; q < 1500 && wreck->IsSimulating() && !wreck->IsGrounded(); ++q)
        run();
    ASSERT_TRUE(wreck->IsGrounded()) << "the wreck came down";
    if (wreck->IsSimulating())
        EXPECT_EQ(wreck->GetSimulator()->GetBody().GetLinearDamping(), 2000.0f);
    Scene::Manager()->Unload();
}

namespace {

// The demo mission's own strike: the strike state of its aircraft each quant
// and the checksums, saved and loaded before quant `saveAt` when not negative
// (then saved once more into `again` right after the load).
// The first line two texts differ on, with its neighbours, or empty.
std::string FirstDifference(const std::string& a, const std::string& b)
{
    size_t i = 0;
    while (i < a.size() && i < b.size() && a[i] == b[i])
        ++i;
    if (i == a.size() && i == b.size())
        return std::string();
    const size_t from = a.rfind('\n', i) == std::string::npos ? 0 : a.rfind('\n', i);
    const size_t back = from > 300 ? from - 300 : 0;
    return "was: " + a.substr(back, i - back + 200) + "\n  now: " + b.substr(back, i - back + 200);
}

struct eMissionRun
{
    std::vector<uint32_t> sums;
    std::vector<int> states;
};

class ShippedMissionStrikeSave : public SceneTest::eShippedFixture
{
protected:
    static constexpr int kLength = 1600;
    eMissionRun Run(int saveAt, const std::string& folder, const std::string& again)
    {
        eMissionRun run;
        Scene::eManager* manager = BeginDemo();
        EXPECT_NE(manager, nullptr);
        if (!manager)
            return run;
        for (int q = 0; q < kLength; ++q) {
            if (q == saveAt) {
                manager = SaveAndContinue(*manager, kSaves, folder);
                EXPECT_NE(manager, nullptr);
                if (!manager)
                    return run;
                manager->SaveGame(again);
                EXPECT_TRUE(manager->SaveSucceeded());
            }
            eQuantControl::Instance().RunQuant();
            run.sums.push_back(Scene::GetScene()->GetQuantChecksum());
            eActor* plane = eActor::Cast(Scene::FindEntityById(0x80F0));
            const auto* order = plane && plane->GetBrain()
                                    ? dynamic_cast<const Order::eAirAttack*>(plane->GetBrain()->GetCurrentOrder())
                                    : nullptr;
            run.states.push_back(order ? order->state : -1);
        }
        Scene::Manager()->Unload();
        return run;
    }
    eTesterProfile profile;
};

} // namespace

// Saved while the mission's aircraft waits, as it starts its strike and on
// each leg: the loaded game saves the same text again at once and runs to the
// unsaved game's checksums.
// Saved before quant 506 (strike state 1), the aircraft banked by about
// 1e-37: a bank that small was not saved, so the loaded one turned a few
// bits otherwise from the next quant on.
TEST_F(ShippedMissionStrikeSave, TheMissionsStrikeSavedOnEachLegLoadsAsItWasAndToTheUnsavedChecksums)
{
    const eMissionRun unsaved = Run(-1, std::string(), std::string());
    ASSERT_EQ(unsaved.sums.size(), size_t(kLength));
    std::vector<int> points{200};
    // Each leg's start, and the strike's end (the aircraft taken away).
    for (int q = 1; q + 5 < kLength; ++q)
        if (unsaved.states[q] != unsaved.states[q - 1])
            points.push_back(q + 5);
    ASSERT_GE(points.size(), 5u) << "the strike flew its legs and ended";
    ASSERT_EQ(unsaved.states.back(), -1) << "the strike ended";
    for (int at : points) {
        if (at >= kLength - 10)
            continue;
        SCOPED_TRACE("saved before quant " + std::to_string(at) + " (strike state " +
                     std::to_string(unsaved.states[at - 1]) + ")");
        const std::string folder = std::string(kSaves) + "mission_strike_" + std::to_string(at) + "/";
        const std::string again = std::string(kSaves) + "mission_strike_again_" + std::to_string(at) + "/";
        const eMissionRun loaded = Run(at, folder, again);
        ASSERT_EQ(loaded.sums.size(), unsaved.sums.size());
        for (const char* file : {"map.scn", "mission.scn", "game.scn"})
            EXPECT_EQ(FirstDifference(SceneTest::ReadUserFile(folder + file), SceneTest::ReadUserFile(again + file)),
                      std::string())
                << file;
        for (int q = at; q < kLength; ++q)
            if (loaded.sums[q] != unsaved.sums[q]) {
                ADD_FAILURE() << "quant " << q << " differs";
                break;
            }
    }
}

namespace {

// The next signal of the mission aircraft's engine loop, 0 while it is silent.
int32_t MissionAircraftHum()
{
    eActor* plane = eActor::Cast(Scene::FindEntityById(0x80F0));
    Interaction::eEntityHandler* handler = plane ? plane->GetInteraction() : nullptr;
    if (!handler)
        return 0;
    for (const Interaction::eEntityHandler::eLinkedSound& sound : handler->LinkedSounds())
        if (sound.name == eTag("engine") && Device::Sound::IsLooping(sound.handle))
            return Device::Sound::NextSignalAt(sound.handle);
    return 0;
}

} // namespace

// The mission's aircraft hums once its engine runs, and raises no "engine
// on" again after a load: the loaded game's hum goes on all the same, on
// the unsaved game's beat.
TEST_F(ShippedMissionStrikeSave, TheMissionsAircraftHumsOnAfterALoad)
{
    constexpr int kAfter = 20;
    std::vector<int32_t> unsaved;
    Scene::eManager* manager = BeginDemo();
    ASSERT_NE(manager, nullptr);
    int saveAt = -1;
    for (int q = 0; q < kLength && (saveAt < 0 || q < saveAt + kAfter); ++q) {
        eQuantControl::Instance().RunQuant();
        unsaved.push_back(MissionAircraftHum());
        if (saveAt < 0 && unsaved.back() != 0)
            saveAt = q + 10;
    }
    Scene::Manager()->Unload();
    ASSERT_GE(saveAt, 0) << "the engine hummed";
    manager = BeginDemo();
    ASSERT_NE(manager, nullptr);
    for (int q = 0; q < saveAt + kAfter; ++q) {
        if (q == saveAt) {
            manager = SaveAndContinue(*manager, kSaves, std::string(kSaves) + "mission_hum/");
            ASSERT_NE(manager, nullptr);
        }
        eQuantControl::Instance().RunQuant();
        if (q >= saveAt)
            ASSERT_EQ(MissionAircraftHum(), unsaved[size_t(q)]) << "quant " << q;
    }
    Scene::Manager()->Unload();
}

// The hum a loaded game started again is the engine's own loop: an "engine
// on" raised later in play starts it over as it does in the unsaved game,
// on a new beat.
TEST_F(ShippedMissionStrikeSave, AnEngineOnRaisedAfterTheLoadStartsTheHumOverAsInTheUnsavedGame)
{
    constexpr int kAfter = 30, kRaise = 10;
    const auto raise = [] {
        eActor* plane = eActor::Cast(Scene::FindEntityById(0x80F0));
        ASSERT_NE(plane, nullptr);
        Interaction::eInfo info(plane);
        plane->RaiseInteraction(plane->GetInteractionType().Fixed(Interaction::FixedEngineOn), "engine on", info);
    };
    std::vector<int32_t> unsaved;
    Scene::eManager* manager = BeginDemo();
    ASSERT_NE(manager, nullptr);
    int saveAt = -1;
    for (int q = 0; q < kLength && (saveAt < 0 || q < saveAt + kAfter); ++q) {
        if (saveAt >= 0 && q == saveAt + kRaise)
            raise();
        eQuantControl::Instance().RunQuant();
        unsaved.push_back(MissionAircraftHum());
        if (saveAt < 0 && unsaved.back() != 0)
            saveAt = q + 10;
    }
    Scene::Manager()->Unload();
    ASSERT_GE(saveAt, 0) << "the engine hummed";
    ASSERT_NE(unsaved[size_t(saveAt + kRaise)], unsaved[size_t(saveAt + kRaise - 1)]) << "started over";
    manager = BeginDemo();
    ASSERT_NE(manager, nullptr);
    for (int q = 0; q < saveAt + kAfter; ++q) {
        if (q == saveAt) {
            manager = SaveAndContinue(*manager, kSaves, std::string(kSaves) + "mission_hum_again/");
            ASSERT_NE(manager, nullptr);
        }
        if (q == saveAt + kRaise)
            raise();
        eQuantControl::Instance().RunQuant();
        if (q >= saveAt)
            ASSERT_EQ(MissionAircraftHum(), unsaved[size_t(q)]) << "quant " << q;
    }
    Scene::Manager()->Unload();
}
