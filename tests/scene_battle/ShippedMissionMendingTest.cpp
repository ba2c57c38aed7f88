// The demo mission's own mending: its mechanic takes his repair kit to the
// truck parked south of the start and mends its broken engine, its wounded
// rifleman bandages himself, each with its log line; a game saved in the
// middle of the repair loads to the unsaved game's checksums.
#include "SceneFixture.h"

#include "TestSupport.h"
#include "core/eQuantControl.h"
#include "scene/eSceneIds.h"
#include "units/actor/eActor.h"
#include "units/actor/eActorComponent.h"
#include "units/extenders/eVitalityExtender.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

constexpr uint16_t kTruck = 0x80C4;
constexpr uint16_t kMechanic = 0x80C5;
constexpr uint16_t kWounded = 0x80C6;
constexpr const char* kSaves = "@/profiles/tester/save/";

Actor::eComponent* Engine()
{
    eActor* truck = eActor::Cast(Scene::FindEntityById(kTruck));
    return truck ? truck->FindComponent(eTag("engine")) : nullptr;
}

float Health(uint16_t id)
{
    const Actor::eVitalityExtender* vitality = Actor::eVitalityExtender::OfEntity(Scene::FindEntityById(id));
    return vitality ? vitality->GetHealth() : -1.0f;
}

class ShippedMissionMending : public SceneTest::eShippedFixture
{
protected:
    SceneTest::eTesterProfile profile;
};

TEST_F(ShippedMissionMending, TheMechanicMendsTheEngineAndTheWoundedBandagesHimself)
{
    TestSupport::LogCapture log;
    StartDemo();
    ASSERT_NE(Engine(), nullptr);
    EXPECT_EQ(Engine()->state, Actor::eComponentGeneric::StateBroken) << "the engine starts broken";
    const float wounded = Health(kWounded);
    ASSERT_GT(wounded, 0.0f);
    ASSERT_LT(wounded, 95.0f) << "the rifleman starts wounded";
    ASSERT_TRUE(WaitOutTheStartReload());
    // A bandage gives 30 points in about 3 s; the regeneration alone gives
    // 0.5 a second, far short of full within the limit only if the engine
    // is mended first. The engine takes 30 s of work after the walk.
    int q = 0;
    for (; q < 3500 && (Engine()->state != Actor::eComponentGeneric::StateWork || Health(kWounded) < 99.0f);
         ++q)
        RunQuants(1);
    EXPECT_EQ(Engine()->state, Actor::eComponentGeneric::StateWork) << "mended within 70 s";
    EXPECT_GE(Health(kWounded), 99.0f) << "the bandage's points took him to full health";
    const std::string mechanic = eEntity::GetDebugName(Scene::FindEntityById(kMechanic));
    const std::string truck = eEntity::GetDebugName(Scene::FindEntityById(kTruck));
    EXPECT_TRUE(log.Contains("Repair " + mechanic + ": engine of " + truck + " mended"));
    EXPECT_TRUE(log.Contains("Heal " + eEntity::GetDebugName(Scene::FindEntityById(kWounded)) + ": a bandage at "));
}

// The checksums of every quant, saved and continued before quant saveAt
// when it is not negative; work[q] tells whether the engine was being worked on.
struct eRun
{
    std::vector<uint32_t> sums;
    std::vector<bool> work;
};

class ShippedMissionMendingSave : public SceneTest::eShippedFixture
{
protected:
    static eRun Run(int length, int saveAt, const std::string& folder)
    {
        eRun run;
        Scene::eManager* manager = BeginDemo();
        EXPECT_NE(manager, nullptr);
        if (!manager)
            return run;
        for (int q = 0; q < length; ++q) {
            if (q == saveAt) {
                manager = SaveAndContinue(*manager, kSaves, folder);
                EXPECT_NE(manager, nullptr);
                if (!manager)
                    return run;
            }
            eQuantControl::Instance().RunQuant();
            run.sums.push_back(Scene::GetScene()->GetQuantChecksum());
            const Actor::eComponent* engine = Engine();
            run.work.push_back(engine && (engine->flags & Actor::eComponent::FlagRepair));
        }
        Scene::Manager()->Unload();
        return run;
    }
    SceneTest::eTesterProfile profile;
};

TEST_F(ShippedMissionMendingSave, AGameSavedMidRepairLoadsToTheUnsavedChecksums)
{
    constexpr int kLength = 1400;
    const eRun unsaved = Run(kLength, -1, std::string());
    ASSERT_EQ(unsaved.sums.size(), size_t(kLength));
    int begun = -1;
    for (int q = 0; q < kLength && begun < 0; ++q)
        if (unsaved.work[q])
            begun = q;
    ASSERT_GE(begun, 0) << "the repair began";
    const int at = begun + 200;
    ASSERT_LT(at + 200, kLength);
    ASSERT_TRUE(unsaved.work[at]) << "still under way";
    const eRun loaded = Run(kLength, at, std::string(kSaves) + "mission_mending/");
    ASSERT_EQ(loaded.sums.size(), unsaved.sums.size());
    for (int q = at; q < kLength; ++q)
        if (loaded.sums[q] != unsaved.sums[q]) {
            ADD_FAILURE() << "quant " << q << " differs (saved before " << at << ")";
            break;
        }
}

} // namespace
