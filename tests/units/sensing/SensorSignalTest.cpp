// What a sensor hears and passes on: every signal kind, position-only marks
// and the fifth mark, informing among six friends, a brain that clears the
// subjects in the middle of a call; the detection rules of detect.set and
// the sighting counts of two sensors of one player.
#include "tests/units/ActorTestSupport.h"

#include "TestSupport.h"
#include "core/XRnd.h"
#include "core/eQuantControl.h"
#include "data/eSDLReader.h"
#include "scene/eSceneValues.h"
#include "entity/eSkeleton.h"
#include "entity/physics/ePlacement.h"
#include "units/sensing/eActorSensor.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

using namespace ActorTest;
using Actor::eSensor;
using S = Actor::eSensorSubject;

namespace {

// World units per metre. Unit() and the detection rules take metres, while positions,
// uncertainties and the distance given to GetRevealTime are in world units.
constexpr float M = 20.0f;

class SensorSignal : public eActorFixture
{
protected:
    void SetUp() override
    {
        eActorFixture::SetUp();
        // Remembers whether the keywords were missing beforehand, so that TearDown releases them
        // only if this fixture registered them.
        m_ownKeywords = Actor::SensorKeywords() == nullptr;
        Actor::RegisterSensorKeywords();
        // Reveal deadlines are not set while the fog is off, so the tests need it on.
        Scene::SetFogMode(true);
        // A start time other than 0 lets the tests tell a stamped shotTime or lastInjury from one
        // never set.
        eQuantControl::Instance().SetGameTime(10000);
    }
    void TearDown() override
    {
        // The brain hooks are global. They go back to their defaults before the units are
        // released, so a test's lambda is not left installed for later calls.
        Actor::SensorBrainServices() = Actor::eSensorBrainServices();
        m_units.clear();
        eSensor::ClearDetectRules();
        eQuantControl::Instance().SetGameTime(0);
        if (m_ownKeywords)
            Actor::ReleaseSensorKeywords();
        eActorFixture::TearDown();
    }
    // An operatable unit of the player at the point (metres), with a sensor and a brain.
    eActor& Unit(int player, float x, float y)
    {
        eRefPtr<eActor> actor = eRefPtr<eActor>::Adopt(new eActor());
        actor->SetSensor(new eSensor());
        actor->SetBrain(new Actor::eBrain());
        actor->GetBrain()->settings |= Actor::eBrain::SettingTargetable;
        actor->SetPlayer(uint8_t(player));
        actor->SetOperatable(true);
        actor->Placement().T = Vector3(x * M, y * M, 0.0f);
        m_units.push_back(actor);
        // The list holds the reference, so the returned unit lives until m_units is cleared.
        // Adding more units may move the list's pointers but not the units themselves.
        return *actor;
    }
    // The rules are shared by all sensors, not owned by one, which is why TearDown has to clear
    // them.
    static void LoadRules(const std::string& text)
    {
        eSDLReader reader(eSDLSource{text});
        eSensor::LoadDetectRulesFrom(reader);
    }
    std::vector<eRefPtr<eActor>> m_units;
    bool m_ownKeywords = false;
};

// Kind 3 shows the effect of distance: at 50 m it only alerts, at 10 m it adds the threat zone, at
// 3 m the attack zone too. Kind 4 sets all the flags even at 50 m, and the injury with them, but
// does not alert.
TEST_F(SensorSignal, EveryKindFromAnEnemy)
{
    struct Case
    {
        int kind;
        float metres; // the enemy's (and the signal's) distance
        bool alerts;
        uint32_t relation;
        bool shotTime;
    } cases[] = {
        {1, 50, false, 0, false},
        {2, 50, true, 0, true},
        {3, 10, true, S::RF_THREATENED | S::RF_THREAT_ZONE, true},
        {3, 3, true, S::RF_THREATENED | S::RF_THREAT_ZONE | S::RF_ATTACK_ZONE, true},
        {3, 50, true, 0, true},
        {4, 50, false, S::RF_THREATENED | S::RF_THREAT_ZONE | S::RF_ATTACK_ZONE | S::RF_INJURED, true},
        {5, 10, true, S::RF_THREATENED | S::RF_THREAT_ZONE, true},
        {7, 50, false, 0, false},
    };
    // Each round makes a fresh owner and enemy, so no flags or times carry over from the kind
    // tried before.
    for (const Case& c : cases) {
        eActor& owner = Unit(0, 0, 0);
        eActor& enemy = Unit(1, c.metres, 0);
        eSensor& sensor = owner.GetSensor();
        // Set calm first, so that a sensor no longer calm afterwards was alerted by this signal.
        sensor.SetCalm(true);
        sensor.OnSignal(c.kind, enemy.GetPosition(), &enemy);
        const S* s = sensor.FindSubject(&enemy);
        ASSERT_NE(s, nullptr) << c.kind;
        EXPECT_EQ(!sensor.IsCalm(), c.alerts) << c.kind << " at " << c.metres;
        EXPECT_EQ(s->relation & (S::RF_THREATENED | S::RF_THREAT_ZONE | S::RF_ATTACK_ZONE | S::RF_INJURED),
                  c.relation)
            << c.kind << " at " << c.metres;
        EXPECT_TRUE(s->Has(S::SF_NOTICED | S::SF_POSITION)) << c.kind;
        EXPECT_EQ(s->shotTime != 0, c.shotTime) << c.kind;
        EXPECT_EQ(sensor.lastInjury != 0, c.kind == 4) << c.kind;
    }
}

// A shot shows the shooter, and the soldiers it carries, for the attack time.
TEST_F(SensorSignal, AShotRevealsTheShooterAndWhatItCarries)
{
    // One point at 0 m for 4 seconds. With a single point its value holds at any distance, so at
    // 30 m the deadline is 10000 + 4000 milliseconds.
    LoadRules(R"({"vehicle" "attack" {0 4}})");
    eActor& owner = Unit(0, 0, 0);
    eActor& tank = Unit(1, 30, 0);
    eActor& crew = Unit(1, 30, 0);
    ASSERT_TRUE(Entity::eLinkRequest(Entity::ePlaceLink::KindPlace, &crew, tank.EnsureSkeleton()).Execute());
    ASSERT_EQ(tank.GetPlaceLink().GetLinked().size(), 1u);
    owner.GetSensor().OnSignal(2, tank.GetPosition(), &tank);
    // Entry 0 belongs to the owner's player, who gains the sight. The crew sent no signal and gets
    // the same deadline through its link to the tank.
    EXPECT_EQ(tank.Reveal().entries[0].revealUntil, 10000 + 4000);
    EXPECT_EQ(crew.Reveal().entries[0].revealUntil, 10000 + 4000);
}

TEST_F(SensorSignal, IgnoredFromTheOwnerAndByAnOwnerOutOfAction)
{
    eActor& owner = Unit(0, 0, 0);
    eActor& enemy = Unit(1, 10, 0);
    owner.GetSensor().OnSignal(2, owner.GetPosition(), &owner);
    EXPECT_TRUE(owner.GetSensor().Subjects(eSensor::ST_THREAT).empty());
    // Done only after the first check, which must show that the owner's own signal is ignored
    // while the owner is still in action.
    owner.SetOperatable(false);
    owner.GetSensor().OnSignal(2, enemy.GetPosition(), &enemy);
    EXPECT_EQ(owner.GetSensor().FindSubject(&enemy), nullptr);
}

TEST_F(SensorSignal, MovementOfAnUnseenSourceNeverGrowsItsDoubt)
{
    eActor& owner = Unit(0, 0, 0);
    eActor& enemy = Unit(1, 40, 0);
    eSensor& sensor = owner.GetSensor();
    sensor.OnSignal(1, enemy.GetPosition(), &enemy);
    const S* s = sensor.FindSubject(&enemy);
    ASSERT_NE(s, nullptr);
    // The doubt is 0.3 of the distance: 0.3 * 40 * 20 = 240. At 80 m it would be 480, but the
    // smaller value is kept while the position still moves to the new place.
    EXPECT_FLOAT_EQ(s->uncertainty, 0.3f * 40 * M);
    enemy.Placement().T = Vector3(80 * M, 0, 0);
    sensor.OnSignal(1, enemy.GetPosition(), &enemy);
    EXPECT_FLOAT_EQ(s->uncertainty, 0.3f * 40 * M) << "farther away, the doubt stays";
    EXPECT_FLOAT_EQ(s->position.x, 80 * M);
}

TEST_F(SensorSignal, ADeathMarksThePlaceAndTheFifthMarkReplacesTheOldest)
{
    eActor& owner = Unit(0, 0, 0);
    eActor& enemy = Unit(1, 30, 0);
    eSensor& sensor = owner.GetSensor();
    for (int i = 0; i < 5; ++i) {
        // Moving the clock gives the marks different ages, so the one at 10 m is clearly the
        // oldest and the fifth death, at 14 m, takes its record.
        eQuantControl::Instance().SetGameTime(10000 + 100 * i);
        // A death with its source still gives a mark at the place of death.
        sensor.OnSignal(6, Vector3(float(10 + i) * M, 0, 0), i == 2 ? &enemy : nullptr);
    }
    const auto& threats = sensor.Subjects(eSensor::ST_THREAT);
    ASSERT_EQ(threats.size(), 4u);
    float nearest = 1e9f;
    for (const S* mark : threats) {
        EXPECT_TRUE(mark->Has(S::SF_MARK_ONLY | S::SF_NOTICED));
        EXPECT_FALSE(mark->Has(S::SF_RECON));
        // The owner stands at the origin, so x is the distance: the mark at 11 m, or 220 units,
        // has a doubt of 110.
        EXPECT_FLOAT_EQ(mark->uncertainty, 0.5f * mark->position.x);
        nearest = std::min(nearest, mark->position.x);
    }
    EXPECT_FLOAT_EQ(nearest, 11 * M) << "the first mark was reused for the fifth";
    EXPECT_EQ(sensor.FindSubject(&enemy), nullptr);
    // A mark placed directly obeys the same limit of four; threats refers to the sensor's own
    // list, so it shows the change.
    sensor.PlaceMark(Vector3(1, 2, 3), 40.0f, true);
    EXPECT_EQ(threats.size(), 4u);
}

// Five random tries among six friends, at most one informed; none beyond the range.
TEST_F(SensorSignal, InformingSixFriends)
{
    for (const float friendMetres : {10.0f, 30.0f}) {
        eActor& owner = Unit(0, 0, 0);
        eActor& enemy = Unit(1, 50, 0);
        eSensor& sensor = owner.GetSensor();
        std::vector<eActor*> friends;
        for (int i = 0; i < 6; ++i) {
            friends.push_back(&Unit(0, friendMetres, float(i)));
            S* f = sensor.CreateSubject(friends.back());
            f->SetPosition(friends.back()->GetPosition());
            sensor.Classify(f);
        }
        // The scan files them under the type they now have.
        sensor.Scan();
        ASSERT_EQ(sensor.Subjects(eSensor::ST_FRIEND).size(), 6u);
        // Gives the owner an enemy to pass on; until then it knows only its friends.
        sensor.OnSignal(2, enemy.GetPosition(), &enemy);
        sensor.Inform();
        int informed = 0;
        for (eActor* f : friends)
            if (const S* r = f->GetSensor().FindSubject(&enemy)) {
                ++informed;
                EXPECT_TRUE(r->Has(S::SF_POSITION));
                EXPECT_FLOAT_EQ(r->position.x, 50 * M);
            }
        // The 25 merely separates the two distances tried and is not a statement of the exact
        // range.
        EXPECT_EQ(informed, friendMetres < 25.0f ? 1 : 0) << "friends at " << friendMetres << " m";
        // Frees this round's units. The references and friend pointers above are invalid from here
        // on, and the next round makes its own.
        m_units.clear();
    }
}

// A brain told of a close friend clears its sensor: the call in progress
// reads no freed record and nothing is left held.
TEST_F(SensorSignal, ABrainClearingTheSubjectsDuringACall)
{
    // Taken before any unit exists. The units are still alive at the final comparison, so equal
    // counts mean the sensors gave their records back and did not just lose them on destruction.
    const int live = Actor::eSensorSubjectPool::GetLiveCount();
    eActor& owner = Unit(0, 0, 0);
    eActor& friendUnit = Unit(0, 2, 0);
    eActor& enemy = Unit(1, 30, 0);
    Actor::SensorBrainServices().friendClose = [](eActor& self, eActor&) { self.GetSensor().ClearSubjects(); };
    eSensor& sensor = owner.GetSensor();
    // The enemy is recorded first so that the clearing has something to wipe: after the friend's
    // signal from 2 m both subjects are gone.
    sensor.OnSignal(1, enemy.GetPosition(), &enemy);
    sensor.OnSignal(2, friendUnit.GetPosition(), &friendUnit);
    EXPECT_EQ(sensor.FindSubject(&friendUnit), nullptr);
    EXPECT_EQ(sensor.FindSubject(&enemy), nullptr);
    sensor.SetExternal(&friendUnit);
    EXPECT_EQ(sensor.GetExternal(), nullptr);
    sensor.Scan();
    EXPECT_EQ(Actor::eSensorSubjectPool::GetLiveCount(), live);
}

// Times are interpolated between points: human attack at 50 m is 10 + (2 - 10) * 50 / 100 = 6. The
// second vehicle block replaces the first and lists its points far to near, yet 25 m still gives
// 6, halfway between 8 and 4.
TEST_F(SensorSignal, DetectRulesTables)
{
    LoadRules(R"({"human" "attack" {0 10} {100 2}}
{"vehicle" "visible" {0 1}}
{"vehicle" "visible" {50 4} {0 8}})");
    struct Case
    {
        int mode, kind;
        float metres, seconds;
    } cases[] = {
        {1, 1, 0, 10}, {1, 1, 50, 6}, {1, 1, 400, 2}, {1, 1, -5, 10}, // ends held
        {0, 0, 25, 6}, {0, 0, 100, 4},                                // the second block alone
        {0, 1, 10, 0}, {1, 0, 10, 0},                                 // empty tables
    };
    for (const Case& c : cases)
        EXPECT_FLOAT_EQ(eSensor::GetRevealTime(c.mode, c.kind, c.metres * M), c.seconds)
            << c.mode << " " << c.kind << " " << c.metres;
}

TEST_F(SensorSignal, DetectWordsAreCaseSensitive)
{
    EXPECT_FATAL(LoadRules(R"({"Human" "attack" {0 10}})"), "unexpected token");
    EXPECT_FATAL(LoadRules(R"({"human" "Visible" {0 10}})"), "unexpected token");
    // A valid rule in front does not help: the unknown word in the second one still stops the
    // load.
    EXPECT_FATAL(LoadRules(R"({"human" "visible" {0 10}} {"tank" "visible" {0 1}})"), "unexpected token");
}

// Shown while either sensor of the player sees it; when the last loses it,
// the deadline set then decides. Nothing changes while the fog is off.
TEST_F(SensorSignal, TwoSensorsOfOnePlayer)
{
    LoadRules(R"({"vehicle" "visible" {0 3}} {"human" "visible" {0 3}})");
    eActor& a = Unit(0, 0, 0);
    eActor& b = Unit(0, 5, 0);
    eActor& enemy = Unit(1, 20, 0);
    // Each sensor keeps its own subject for the enemy, but both count into the one entry the enemy
    // holds for player 0.
    S* sa = a.GetSensor().CreateSubject(&enemy);
    S* sb = b.GetSensor().CreateSubject(&enemy);
    auto& entry = enemy.Reveal().entries[0];
    a.GetSensor().SetSighted(sa, true);
    b.GetSensor().SetSighted(sb, true);
    EXPECT_EQ(entry.observers, 2);
    a.GetSensor().SetSighted(sa, false);
    EXPECT_TRUE(entry.visible);
    // The clock moves before the last loss, so the deadline of 14000 shows that the 3 seconds run
    // from the loss and not from the first sighting.
    eQuantControl::Instance().SetGameTime(11000);
    b.GetSensor().SetSighted(sb, false);
    EXPECT_EQ(entry.observers, 0);
    EXPECT_EQ(entry.revealUntil, 11000 + 3000);
    EXPECT_TRUE(entry.visible);
    // Detaching uncounts a sighting once.
    a.GetSensor().SetSighted(sa, true);
    a.GetSensor().DetachEntity(sa);
    EXPECT_EQ(entry.observers, 0);

    Scene::SetFogMode(false);
    // With the fog off the request is dropped, not postponed: the deadline stays at 14000 even
    // after the fog is switched on again.
    a.GetSensor().RevealEntity(&enemy, 100.0f);
    EXPECT_EQ(entry.revealUntil, 11000 + 3000);
    Scene::SetFogMode(true);
    EXPECT_EQ(entry.revealUntil, 11000 + 3000);
}

} // namespace
