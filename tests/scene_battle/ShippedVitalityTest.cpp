// The demo mission's soldiers live by their vitality: a wounded one regains
// health every 0.3 s, a killed one goes through the death sequence, the
// officer is knocked out instead, and a saved game keeps health and death.
#include "SceneFixture.h"

#include "core/eQuantControl.h"
#include "entity/eStatsCause.h"
#include "scene/battle/eSaveInfo.h"
#include "scene/battle/eScene.h"
#include "scene/battle/eSceneManager.h"
#include "scene/eSceneIds.h"
#include "units/actor/eActor.h"
#include "units/actor/eFsm.h"
#include "units/extenders/eVitalityExtender.h"
#include "units/sensing/eActorSensor.h"

#include <cmath>

namespace {

using Actor::eVitalityExtender;

class ShippedVitality : public SceneTest::eShippedFixture
{
protected:
    static eActor* Unit(uint16_t id) { return eActor::Cast(Scene::FindEntityById(id)); }
    static eVitalityExtender& Life(uint16_t id)
    {
        eVitalityExtender* vitality = eVitalityExtender::OfEntity(Unit(id));
        EXPECT_NE(vitality, nullptr) << id;
        return *vitality;
    }
};

TEST_F(ShippedVitality, AWoundedSoldierRegainsHealthEveryThreeTenthsOfASecond)
{
    StartDemo();
    RunQuants(5);
    eVitalityExtender& life = Life(0x8000);
    ASSERT_GT(life.GetRegeneration(), 0.0f);
    life.SetRawHealth(40.0f);
    float last = life.GetRawHealth();
    int steps = 0;
    for (int quant = 0; quant < 150; ++quant) {
        RunQuants(1);
        if (life.GetRawHealth() != last)
            ++steps;
        last = life.GetRawHealth();
    }
    // 3 s of game time: ten steps of regeneration x 0.3 each.
    EXPECT_GE(steps, 9);
    EXPECT_LE(steps, 11);
    EXPECT_GT(last, 40.0f);
    EXPECT_LT(last, life.GetRawMaxHealth());
    EXPECT_GE(Unit(0x8000)->GetStateVersion(), steps) << "each step tells the sensors";
}

TEST_F(ShippedVitality, AKilledSoldierGoesThroughTheDeathSequenceAndTheOfficerIsKnockedOut)
{
    StartDemo();
    RunQuants(5);
    eActor* rifleman = Unit(0x8003);
    ASSERT_NE(rifleman, nullptr);
    eRefPtr<eGameEntity> held(rifleman);
    ASSERT_TRUE(rifleman->IsOperatable());
    Life(0x8003).Kill();
    EXPECT_TRUE(Life(0x8003).IsDead());
    EXPECT_FALSE(rifleman->IsOperatable());
    EXPECT_FALSE(rifleman->HasFlag(Actor::AbleSelect));
    ASSERT_NE(rifleman->GetBrain(), nullptr);
    EXPECT_NE(rifleman->GetBrain()->flags & Actor::eBrain::FlagSuspended, 0u);
    EXPECT_TRUE(rifleman->GetFogMark()) << "an enemy of the player keeps the fog mark of its body";
    const float energy = Life(0x8003).GetEnergy();
    RunQuants(50);
    EXPECT_FLOAT_EQ(Life(0x8003).GetEnergy(), energy) << "the dead neither rest nor tire";

    eActor* officer = Unit(0x8006);
    ASSERT_NE(officer, nullptr);
    ASSERT_TRUE(officer->HasFlag(Actor::AblePersonage));
    Life(0x8006).Kill();
    EXPECT_FALSE(Life(0x8006).IsDead());
    EXPECT_TRUE(Life(0x8006).IsSenseless() && Life(0x8006).IsDying());
    RunQuants(20);
    Life(0x8006).SetSenseless(false, false);
    EXPECT_FLOAT_EQ(Life(0x8006).GetHealth(), 0.5f * Life(0x8006).GetMaxHealth()) << "revived at half health";
}

// The player's company is under the player's command: a hit on one of its
// soldiers, or by one, shows the health bar; two enemies fighting show none.
TEST_F(ShippedVitality, AHitOnOrByThePlayersSoldierShowsTheHealthBar)
{
    StartDemo();
    RunQuants(5);
    eActor* own = Unit(0x8000);
    eActor* enemy = Unit(0x8003);
    eActor* otherEnemy = Unit(0x8004);
    ASSERT_TRUE(own && enemy && otherEnemy);
    EXPECT_TRUE(own->IsBrainMode1());
    EXPECT_TRUE(Unit(0x8002)->IsBrainMode1());
    EXPECT_TRUE(enemy->IsBrainMode0());

    enemy->OnDamaged(1u << 23, otherEnemy);
    EXPECT_EQ(enemy->GetStatusBar().GetDeadline(), 0) << "hit between two enemies";
    own->OnDamaged(0, nullptr);
    EXPECT_GT(own->GetStatusBar().GetDeadline(), 0) << "the player's soldier is hit";
    EXPECT_TRUE(Life(0x8000).Wants(eGameEntity::EventRender));
    Scene::Stats::CurrentCause().party.SetEntity(own);
    enemy->OnDamaged(1u << 23, own);
    Scene::Stats::CurrentCause().Clear();
    EXPECT_GT(enemy->GetStatusBar().GetDeadline(), 0) << "the player's soldier hits";
}

TEST_F(ShippedVitality, ASavedGameKeepsHealthAndDeath)
{
    StartDemo();
    RunQuants(5);
    Life(0x8001).SetRawHealth(37.0f);
    Life(0x8001).SetEnergy(55.0f);
    Life(0x8004).Kill();
    Life(0x8006).Kill();
    const std::string folder = "@/profiles/tester/save/vitality/";
    ASSERT_TRUE(SaveAndReload(folder));
    ASSERT_NE(Unit(0x8001), nullptr);
    // Regeneration may have run a step since the load.
    EXPECT_NEAR(Life(0x8001).GetRawHealth(), 37.0f, 0.2f);
    EXPECT_NEAR(Life(0x8001).GetEnergy(), 55.0f, 0.2f);
    EXPECT_TRUE(Life(0x8004).IsDead());
    EXPECT_FALSE(Unit(0x8004)->IsOperatable());
    EXPECT_TRUE(Life(0x8006).IsSenseless() && Life(0x8006).IsDying()) << "the officer still lies dying";
    EXPECT_FALSE(Life(0x8000).IsDead());
}

// The player's command of his soldiers comes from the mission's brain block;
// the saved game keeps it (it was lost, and with it the health bar), and the
// enemy stays the AI's.
TEST_F(ShippedVitality, ALoadedPlayersSoldierKeepsHisCommandAndHealthBar)
{
    StartDemo();
    RunQuants(5);
    ASSERT_TRUE(Unit(0x8000)->IsBrainMode1());
    const std::string folder = "@/profiles/tester/save/control/";
    ASSERT_TRUE(SaveAndReload(folder));
    eActor* own = Unit(0x8000);
    ASSERT_NE(own, nullptr);
    EXPECT_TRUE(own->IsBrainMode1());
    EXPECT_TRUE(Unit(0x8002)->IsBrainMode1());
    EXPECT_TRUE(Unit(0x8003)->IsBrainMode0());
    own->OnDamaged(0, nullptr);
    EXPECT_GT(own->GetStatusBar().GetDeadline(), 0) << "the loaded soldier's health bar";
}

} // namespace

namespace {

// A soldier handed back to the AI is saved so ({Control 0} against the
// mission's 1 is not the definition's, so it is the brain's own), comes
// back so, and saving again at once writes the same files.
TEST_F(ShippedVitality, SavedLoadedAndSavedAgainTheBrainsWriteTheSameText)
{
    StartDemo();
    RunQuants(5);
    Unit(0x8001)->GetBrain()->settings &= ~3u;
    const std::string one = "@/profiles/tester/save/one/";
    const std::string two = "@/profiles/tester/save/two/";
    ASSERT_TRUE(SaveAndReload(one));
    EXPECT_TRUE(Unit(0x8001)->IsBrainMode0());
    EXPECT_TRUE(Unit(0x8000)->IsBrainMode1());
    EXPECT_TRUE(Unit(0x8002)->IsBrainMode1());
    Scene::Manager()->SaveGame(two);
    ASSERT_TRUE(Scene::Manager()->SaveSucceeded());
    const std::string mission = SceneTest::ReadUserFile(one + "mission.scn");
    EXPECT_NE(mission.find("{Brain 0x8000"), std::string::npos) << mission;
    for (const char* file : {"map.scn", "mission.scn", "game.scn"})
        EXPECT_EQ(SceneTest::ReadUserFile(two + file), SceneTest::ReadUserFile(one + file)) << file;
}

} // namespace

// The wounded rifleman heals in small steps, each counted for the sensors
// that watch his arms; the mechanic beside him keeps that count as the stamp
// of what it knows of them. Saved and loaded, he comes back with the count:
// one quant on, the mechanic's record holds the stamp the unsaved game's
// does, so it does not look at his arms again (and choose afresh) there.
TEST_F(ShippedVitality, ALoadedSoldierKeepsTheCountOfHisHealthChangesHisWatchersCompare)
{
    constexpr uint16_t kWounded = 0x80C6;
    constexpr uint16_t kMechanic = 0x80C5;
    constexpr int kSaveAt = 200;
    const auto stamp = [&]() {
        const Actor::eSensorSubject* record = Unit(kMechanic)->GetSensor().FindSubject(Unit(kWounded));
        return record ? int(record->armsStamp) : -2;
    };
    StartDemo();
    RunQuants(kSaveAt);
    const uint16_t before = Unit(kWounded)->GetStateVersion();
    ASSERT_GT(before, 1) << "he healed a few steps";
    RunQuants(1);
    const uint16_t unsaved = Unit(kWounded)->GetStateVersion();
    const int unsavedStamp = stamp();
    ASSERT_NE(unsavedStamp, -2) << "the mechanic knows him";
    Scene::Manager()->Unload();

    StartDemo();
    RunQuants(kSaveAt);
    ASSERT_TRUE(SaveAndReload("@/profiles/tester/save/vitality-version/"));
    EXPECT_EQ(Unit(kWounded)->GetStateVersion(), before);
    RunQuants(1);
    EXPECT_EQ(Unit(kWounded)->GetStateVersion(), unsaved);
    EXPECT_EQ(stamp(), unsavedStamp);
    Scene::Manager()->Unload();
}
