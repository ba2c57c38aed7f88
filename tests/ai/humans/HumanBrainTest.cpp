// The soldier's brain on a plain actor: the tactic step's table (cover
// factor, the morale 70 edge, no_advance and no_retreat, the way back from
// retreat), morale changes, sharing, the health cap and recovery, fear by
// health, the stance rule in hold and the fatal attack posture without an
// enemy; the roots by state name, and own orders pre-empting the tree; a
// freed unit's records read as no unit.
#include "ai/humans/eHumanBrain.h"
#include "ai/humans/eHumanStates.h"

#include "TestSupport.h"
#include "core/XRnd.h"
#include "core/eCRC32.h"
#include "core/eErrors.h"
#include "core/eQuantControl.h"
#include "data/eSDLReader.h"
#include "data/eSDLWriter.h"
#include "io/eIOStreamMemory.h"
#include "scene/eSceneIds.h"
#include "scene/eSceneState.h"
#include "tests/units/ActorTestSupport.h"
#include "units/actor/eActor.h"
#include "units/actor/eActorCover.h"
#include "units/extenders/eVitalityExtender.h"
#include "units/sensing/eActorSensor.h"

#include <cmath>
#include <cstring>
#include <string>

#include <gtest/gtest.h>

namespace {

class ePoseChassis : public ActorTest::eRecChassis
{
public:
    int GetCurrentPose() const override { return pose; }
    int pose = 0;
};

class HumanBrain : public ActorTest::eActorFixture
{
protected:
    void SetUp() override
    {
        eActorFixture::SetUp();
        Actor::RegisterVitality();
        actor = MakeActor(false);
        actor->SetChassis(poseChassis = new ePoseChassis());
        actor->SetBrain(mind = new Actor::eHumanBrain());
        eQuantControl::Instance().SetGameTime(100000);
    }
    void TearDown() override
    {
        actor.Reset();
        eActorFixture::TearDown();
    }
    static void Advance(int32_t ms) { eQuantControl::Instance().SetGameTime(GetGameTime() + ms); }
    Actor::eVitalityExtender& Vitality()
    {
        actor->GetOrCreateExtender(eTag("vitality"));
        return *Actor::eVitalityExtender::OfEntity(actor.Get());
    }

    eRefPtr<eActor> actor;
    ePoseChassis* poseChassis = nullptr;
    Actor::eHumanBrain* mind = nullptr;
};

} // namespace

TEST_F(HumanBrain, TheTacticFollowsStrengthMoraleAndCover)
{
    EXPECT_EQ(mind->GetTactic(), Actor::eHumanBrain::TacticHold);
    const struct
    {
        int start;
        float morale, own, enemy;
        int coverClass;
        bool noAdvance, noRetreat;
        int tactic;
        const char* why;
    } rows[] = {
        {2, 71, 10, 1, 0, false, false, 4, "far stronger: advance hard"},
        {2, 71, 5, 2, 0, false, false, 3, "stronger: advance"},
        {2, 70, 10, 1, 0, false, false, 2, "morale 70 does not advance"},
        {2, 100, 5, 2, 1, false, false, 2, "a wall weighs the enemy 1.5 times"},
        {2, 100, 5, 2, 2, false, false, 2, "so does a low cover"},
        {2, 100, 5, 2, 3, false, false, 3, "a bush does not"},
        {2, 100, 1, 3, 0, false, false, 0, "outnumbered: retreat"},
        {2, 100, 1, 3, 1, false, false, 2, "behind a wall he holds longer"},
        {2, 40, 10, 5, 0, false, false, 1, "low morale falls back"},
        {2, 20, 10, 5, 0, false, false, 0, "broken morale retreats"},
        {2, 100, 10, 1, 0, true, false, 2, "no_advance holds"},
        {2, 20, 1, 9, 0, true, true, 2, "both set: always hold"},
        {0, 50, 2, 4, 0, false, false, 2, "numbers back: the retreat ends"},
        {0, 50, 1, 3, 1, false, false, 0, "the way back ignores the cover"},
    };
    for (const auto& row : rows) {
        mind->tactic = row.start;
        mind->morale = row.morale;
        mind->ownStrength = row.own;
        mind->enemyStrength = row.enemy;
        mind->rules.noAdvance = row.noAdvance;
        mind->rules.noRetreat = row.noRetreat;
        cover->place.cover_class = uint8_t(row.coverClass);
        // The strength estimate is not due: the rows' numbers stand.
        mind->strengthTimer.SetDeadline(GetGameTime() + 1000);
        mind->UpdateTactic();
        EXPECT_EQ(mind->GetTactic(), row.tactic) << row.why;
    }
    // Ending a retreat lifts morale by 5.
    mind->tactic = 0;
    mind->morale = 50.0f;
    mind->ownStrength = 2.0f;
    mind->enemyStrength = 4.0f;
    cover->place.cover_class = 0;
    mind->UpdateTactic();
    EXPECT_FLOAT_EQ(mind->GetMorale(), 55.0f);
}

TEST_F(HumanBrain, MoraleChangesClampAndRecoverAfterALoss)
{
    mind->ChangeMorale(25.0f);
    EXPECT_FLOAT_EQ(mind->GetMorale(), 100.0f);
    EXPECT_EQ(mind->moraleRecoveryEnd, 0) << "a rise never pauses recovery";
    mind->ChangeMorale(-130.0f);
    EXPECT_FLOAT_EQ(mind->GetMorale(), 0.0f);
    EXPECT_EQ(mind->moraleRecoveryEnd, GetGameTime() + 10000);
    mind->ChangeMorale(std::nanf(""));
    EXPECT_FLOAT_EQ(mind->GetMorale(), 0.0f);

    // No recovery during the 10 s after a loss, then 50 points a minute.
    mind->RecoverMorale();
    EXPECT_FLOAT_EQ(mind->GetMorale(), 0.0f);
    Advance(10000);
    for (int step = 0; step < 120; ++step) {
        mind->RecoverMorale();
        Advance(500);
    }
    EXPECT_NEAR(mind->GetMorale(), 50.0f, 0.01f);
}

TEST_F(HumanBrain, SharingMovesBothAQuarterOfTheGap)
{
    eRefPtr<eActor> mate = MakeActor(false);
    auto* other = new Actor::eHumanBrain();
    mate->SetBrain(other);
    mind->morale = 80.0f;
    other->morale = 40.0f;
    mind->ShareMorale(*mate);
    EXPECT_FLOAT_EQ(mind->GetMorale(), 70.0f);
    EXPECT_FLOAT_EQ(other->GetMorale(), 50.0f);
    // A brain of another kind shares nothing.
    eRefPtr<eActor> crate = MakeActor(true);
    mind->ShareMorale(*crate);
    EXPECT_FLOAT_EQ(mind->GetMorale(), 70.0f);
}

TEST_F(HumanBrain, MoraleNeverStaysAboveHealth)
{
    Actor::eVitalityExtender& vitality = Vitality();
    vitality.SetMaxHealth(200.0f);
    vitality.SetRawHealth(90.0f);
    mind->ClampMorale();
    EXPECT_FLOAT_EQ(mind->GetMorale(), 45.0f);
    EXPECT_EQ(mind->moraleRecoveryEnd, GetGameTime() + 10000) << "the cut is a loss";
    vitality.SetRawHealth(-20.0f);
    mind->ClampMorale();
    EXPECT_FLOAT_EQ(mind->GetMorale(), 0.0f);
}

TEST_F(HumanBrain, FearComesWithWounds)
{
    EXPECT_FALSE(mind->IsAfraid()) << "no vitality, no fear";
    Actor::eVitalityExtender& vitality = Vitality();
    vitality.SetMaxHealth(100.0f);
    vitality.SetRawHealth(5.0f);
    EXPECT_TRUE(mind->IsAfraid());
    vitality.SetRawHealth(60.0f);
    EXPECT_FALSE(mind->IsAfraid());
    // Between 0.1 and 0.3 a draw decides: across many, both answers come,
    // and below 0.2 more often.
    const auto count = [&](float health) {
        vitality.SetRawHealth(health);
        int afraid = 0;
        for (int i = 0; i < 400; ++i)
            afraid += mind->IsAfraid() ? 1 : 0;
        return afraid;
    };
    const int low = count(15.0f), high = count(25.0f);
    EXPECT_GT(low, 220);
    EXPECT_LT(low, 340);
    EXPECT_GT(high, 70);
    EXPECT_LT(high, 170);
    // The player's soldier is never afraid for himself.
    mind->settings = (mind->settings & ~3u) | 1u;
    vitality.SetRawHealth(5.0f);
    EXPECT_FALSE(mind->IsAfraid());
}

TEST_F(HumanBrain, InHoldTheStanceOnlyGoesDown)
{
    const struct
    {
        int current, wanted;
        bool hold, allowed;
    } rows[] = {
        {0, 1, true, true},  {0, 2, true, true},  {2, 1, true, true},  {2, 0, true, false},
        {1, 0, true, false}, {1, 2, true, false}, {1, 0, false, true}, {2, 0, false, true},
    };
    for (const auto& row : rows) {
        poseChassis->pose = row.current;
        mind->SetMoveMode(row.hold ? 1 : 0);
        EXPECT_EQ(mind->CanTakePose(row.wanted), row.allowed)
            << row.current << " -> " << row.wanted << (row.hold ? " in hold" : "");
    }
    // Away from his post he changes nothing.
    mind->SetMoveMode(0);
    mind->flags |= Actor::eBrain::FlagAway;
    EXPECT_FALSE(mind->CanTakePose(1));
}

TEST_F(HumanBrain, AnAttackPostureNeedsAnEnemy)
{
    int stance = 5;
    EXPECT_THROW(mind->FindAttackPosition(stance), TestSupport::FatalError);
}

TEST_F(HumanBrain, TheFirePauseLastsAWhile)
{
    for (int i = 0; i < 50; ++i) {
        mind->StartFirePause();
        const int32_t pause = mind->firePauseEnd - GetGameTime();
        EXPECT_GE(pause, 300);
        EXPECT_LE(pause, 1100);
    }
    EXPECT_EQ(mind->longPauseEnd, 0) << "only a rocket launcher's shot pauses long";
    mind->rocketLauncher = true;
    for (int i = 0; i < 50; ++i) {
        mind->StartFirePause();
        const int32_t pause = mind->longPauseEnd - GetGameTime();
        EXPECT_GE(pause, 8000);
        EXPECT_LE(pause, 14000);
    }
    mind->rocketLauncher = false;
    // The first arm deadline wins.
    mind->ArmAfter(2.0f);
    mind->ArmAfter(9.0f);
    EXPECT_EQ(mind->armDeadline, GetGameTime() + 2000);
}

TEST_F(HumanBrain, TheRootsComeByStateNameAndOwnOrdersPreemptTheTree)
{
    if (!Actor::eBrainState::Find("soldier"))
        Human::RegisterHumanStates();
    mind->Start();
    Actor::eBrainState* root = mind->GetRootState();
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->Name(), "soldier");
    EXPECT_NE(dynamic_cast<Human::eHS_RootSoldier*>(root), nullptr);

    // Nothing to pre-empt (in cover, the bare test world's impassable
    // ground is no obstacle to escape from): the table runs to its end.
    cover->place.cover_class = 1;
    // The held place stays valid (the bare world has no cover search).
    Actor::CoverServices().check = [](eActor&, Cover::ePlace&) { return 0; };
    root->CheckTransitions();
    Actor::CoverServices().check = nullptr;
    EXPECT_EQ(root->Label(), "");
    // The player's or the script's orders run instead of the tree.
    mind->QueueOrder(new ActorTest::eCountOrder(), {1, 0});
    root->CheckTransitions();
    EXPECT_EQ(root->Label(), "interface");

    eRefPtr<eActor> villager = MakeActor(false);
    auto* calm = new Actor::eHumanBrain();
    calm->stateName = "civilian";
    villager->SetBrain(calm);
    calm->Start();
    ASSERT_NE(calm->GetRootState(), nullptr);
    EXPECT_EQ(calm->GetRootState()->Name(), "civilian");
}

TEST_F(HumanBrain, TheDangerIsTheMostAlarmingAllyAndTheLastOneCountsFiveMore)
{
    Scene::SetStarted(true);
    Actor::eSensor& sensor = actor->GetSensor();
    auto& threats = const_cast<std::vector<Actor::eSensorSubject*>&>(sensor.Subjects(Actor::eSensor::ST_THREAT));
    auto& allies = const_cast<std::vector<Actor::eSensorSubject*>&>(sensor.Subjects(Actor::eSensor::ST_FRIEND));
    std::vector<eRefPtr<eActor>> bodies;
    auto ally = [&](uint32_t relation) {
        bodies.push_back(MakeActor(false));
        Actor::eSensorSubject* s = sensor.CreateSubject(bodies.back().Get());
        threats.erase(std::find(threats.begin(), threats.end(), s));
        s->relation = relation;
        s->StoreType(Actor::eSensor::ST_FRIEND);
        allies.push_back(s);
        return s;
    };
    Actor::eSensorSubject* a = ally(Actor::eSensorSubject::RF_FRIEND);
    Actor::eSensorSubject* b = ally(Actor::eSensorSubject::RF_FRIEND);
    Actor::eSensorSubject* own = ally(Actor::eSensorSubject::RF_FRIEND | Actor::eSensorSubject::RF_SAME_SIDE);
    own->unmaskProgress = 100.0f;

    const struct
    {
        float a, b;
        Actor::eSensorSubject* chosen;
    } rows[] = {
        {40.0f, 43.0f, b}, // the higher value
        {46.0f, 43.0f, b}, // b counts 48 as the last danger
        {48.5f, 43.0f, a}, // strictly above 48
        {0.0f, 0.0f, nullptr}, // no alarm: no danger
        {0.0f, 2.0f, b},
    };
    for (const auto& row : rows) {
        a->unmaskProgress = row.a;
        b->unmaskProgress = row.b;
        mind->ChooseDanger();
        EXPECT_EQ(mind->GetDanger(), row.chosen) << row.a << " " << row.b;
    }
    Scene::SetStarted(false);
    mind->ChooseDanger();
    EXPECT_EQ(mind->GetDanger(), nullptr);
    sensor.ClearSubjects();
}

TEST_F(HumanBrain, TheSyncStreamCarriesEnemySuspectAndAlarmAfterTheBase)
{
    eRefPtr<eActor> foe = MakeActor(false);
    eRefPtr<eActor> lurker = MakeActor(false);
    foe->SetActorId(0x1234);
    lurker->SetActorId(0x0ABC);
    Actor::eSensor& sensor = actor->GetSensor();
    Actor::eHumanBrain::Hold(mind->enemy, sensor.CreateSubject(foe.Get()));
    Actor::eHumanBrain::Hold(mind->suspect, sensor.CreateSubject(lurker.Get()));
    mind->enemyAlarm = true;

    auto put = [](eSyncer& s, uint32_t v, int n) {
        for (int i = 0; i < n; ++i) {
            const uint8_t b = uint8_t(v >> (8 * i));
            s.Add(&b, 1);
        }
    };
    auto wants = [&](uint16_t enemy, uint16_t suspect, bool alarm) {
        eSyncer want;
        mind->Actor::eBrain::WriteSyncState(want);
        put(want, enemy, 2);
        put(want, suspect, 2);
        put(want, alarm ? 1u : 0u, 1);
        uint32_t bits = 0;
        std::memcpy(&bits, &mind->morale, 4);
        put(want, bits, 4);
        put(want, uint32_t(mind->tactic), 4);
        put(want, uint32_t(mind->firePauseEnd), 4);
        put(want, uint32_t(mind->moraleRecoveryEnd), 4);
        put(want, uint32_t(mind->pickupTimer.GetDeadline()), 4);
        put(want, uint32_t(mind->strengthTimer.GetDeadline()), 4);
        return want.GetCrc();
    };
    eSyncer got;
    mind->WriteSyncState(got);
    EXPECT_EQ(got.GetCrc(), wants(0x1234, 0x0ABC, true));

    // Without them: zeros.
    Actor::eHumanBrain::Hold(mind->enemy, nullptr);
    Actor::eHumanBrain::Hold(mind->suspect, nullptr);
    mind->enemyAlarm = false;
    eSyncer none;
    mind->WriteSyncState(none);
    EXPECT_EQ(none.GetCrc(), wants(0, 0, false));
    EXPECT_NE(none.GetCrc(), got.GetCrc());
    sensor.ClearSubjects();
}

// A unit freed while the records of him are still listed (the sensor lets
// them go at its next pass, and a command may run the brain before): the
// danger skips his record, and the sync stream writes no id for an enemy
// held through it.
TEST_F(HumanBrain, ARecordWhoseUnitIsFreedIsNoDangerAndNoEnemyId)
{
    Scene::SetStarted(true);
    Actor::eSensor& sensor = actor->GetSensor();
    auto& threats = const_cast<std::vector<Actor::eSensorSubject*>&>(sensor.Subjects(Actor::eSensor::ST_THREAT));
    auto& allies = const_cast<std::vector<Actor::eSensorSubject*>&>(sensor.Subjects(Actor::eSensor::ST_FRIEND));
    eRefPtr<eActor> stranger = MakeActor(false);
    Actor::eSensorSubject* alarming = sensor.CreateSubject(stranger.Get());
    threats.erase(std::find(threats.begin(), threats.end(), alarming));
    alarming->relation = Actor::eSensorSubject::RF_FRIEND;
    alarming->StoreType(Actor::eSensor::ST_FRIEND);
    alarming->unmaskProgress = 60.0f;
    allies.push_back(alarming);
    mind->ChooseDanger();
    ASSERT_EQ(mind->GetDanger(), alarming);
    eSyncer none;
    mind->WriteSyncState(none);
    eRefPtr<eActor> foe = MakeActor(false);
    foe->SetActorId(0x1234);
    Actor::eHumanBrain::Hold(mind->enemy, sensor.CreateSubject(foe.Get()));
    eSyncer named;
    mind->WriteSyncState(named);
    ASSERT_NE(named.GetCrc(), none.GetCrc()) << "the enemy's id is written";

    stranger.Reset();
    foe.Reset();
    ASSERT_NE(alarming->actor, nullptr) << "the records still hold the pointers";
    ASSERT_NE(mind->enemy->actor, nullptr);
    eSyncer freed;
    mind->WriteSyncState(freed);
    EXPECT_EQ(freed.GetCrc(), none.GetCrc()) << "as without an enemy";
    Actor::eHumanBrain::Hold(mind->enemy, nullptr);
    mind->ChooseDanger();
    EXPECT_EQ(mind->GetDanger(), nullptr);
    Scene::SetStarted(false);
    sensor.ClearSubjects();
}

// Where he last aimed goes with a game save: hit, he weighs whether he can
// still hit it from a lower stance, and a loaded soldier had none. A save
// without it (an older one) reads as no target.
TEST_F(HumanBrain, TheLastAimGoesWithAGameSave)
{
    const auto save = [](const Actor::eBrain& brain) {
        Scene::SetSaveContentMask(uint32_t(Scene::SaveGameState));
        IO::eMemoryStream stream(1024);
        {
            eSDLWriter writer(stream);
            brain.Save(writer, nullptr);
            writer.Close();
        }
        Scene::SetSaveContentMask(0);
        return std::string(reinterpret_cast<const char*>(stream.GetData()), size_t(stream.GetLength()));
    };
    const auto load = [](Actor::eBrain& brain, const std::string& text) {
        eSDLReader reader(eSDLSource{text});
        brain.Load(reader);
    };
    // The brain block's own keywords.
    Actor::RegisterBrainKinds();
    mind->target.SetPoint(Vector3(2450.5f, 1440.25f, 3.0f));
    const std::string game = save(*mind);
    ASSERT_NE(game.find("HumanMind"), std::string::npos) << game;
    Actor::eHumanBrain loaded;
    load(loaded, game);
    ASSERT_EQ(loaded.target.GetType(), eTarget::TypePoint) << game;
    EXPECT_EQ(loaded.target.GetPosition().x, 2450.5f);
    EXPECT_EQ(loaded.target.GetPosition().y, 1440.25f);
    EXPECT_EQ(loaded.target.GetPosition().z, 3.0f);
    EXPECT_EQ(save(loaded), game);

    // The block dropped, as an older save has it.
    std::string older = game;
    const size_t block = older.find("{2 ");
    ASSERT_NE(block, std::string::npos) << game;
    older.erase(block, older.find('}', block) + 1 - block);
    Actor::eHumanBrain old;
    old.target.SetPoint(Vector3(1.0f, 2.0f, 3.0f));
    load(old, older);
    EXPECT_TRUE(old.target.IsNone()) << older;

    // An aim at a soldier the load makes later: kept by id, written as the
    // linked aim, and linked at the next update.
    Scene::RegisterSceneIds();
    constexpr uint16_t kFoe = 0x77;
    eRefPtr<eActor> foe = eRefPtr<eActor>::Adopt(new eActor());
    foe->SetActorId(kFoe);
    Scene::SetActorById(kFoe, foe.Get());
    mind->target.SetActor(foe.Get(), eTag());
    const std::string aimed = save(*mind);
    mind->target.Clear();
    Scene::EraseActorById(kFoe);
    load(*mind, aimed);
    EXPECT_TRUE(mind->target.IsNone()) << "no such soldier yet";
    EXPECT_EQ(save(*mind), aimed);
    Scene::SetActorById(kFoe, foe.Get());
    mind->Update();
    EXPECT_EQ(mind->target.GetActor(), foe.Get()) << aimed;
    mind->target.Clear();
    Scene::EraseActorById(kFoe);
    Scene::ReleaseSceneIds();
}
