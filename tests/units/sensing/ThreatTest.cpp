// Threat assessment over a sensor's lists and the rate tables behind it: a
// subject's threat by distance and age, the friends' and enemies' sums,
// the force balance, the safest of sixteen directions, and the hit-point
// and attack-rate rows read from the configuration tree.
#include "tests/units/ActorTestSupport.h"

#include "TestSupport.h"
#include "core/eQuantControl.h"
#include "core/eRegistry.h"
#include "units/sensing/eActorSensor.h"
#include "units/weapons/eHitPoints.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

using namespace ActorTest;
using Actor::eSensor;
using Actor::Weapon::eRates;
using S = Actor::eSensorSubject;

namespace {

constexpr float M = 20.0f;

class Threat : public eActorFixture
{
protected:
    void SetUp() override
    {
        eActorFixture::SetUp();
        m_ownKeywords = Actor::SensorKeywords() == nullptr;
        Actor::RegisterSensorKeywords();
        eQuantControl::Instance().SetGameTime(100000);
        eRegistry::Reset();
        // The owner's own hit points: 1 against the human class.
        eRegistryKey("hitpoints/unit/human").SetValue("1");
        eRegistryKey("hitpoints/unit/tank").SetValue("0");
        Actor::Weapon::LoadHitPointsTable();
        Actor::Weapon::LoadAttackRateTable();
    }
    void TearDown() override
    {
        m_units.clear();
        Actor::Weapon::ClearRateTables();
        eRegistry::Reset();
        eQuantControl::Instance().SetGameTime(0);
        if (m_ownKeywords)
            Actor::ReleaseSensorKeywords();
        eActorFixture::TearDown();
    }
    eActor& Unit(int player, float x, float y)
    {
        eRefPtr<eActor> actor = eRefPtr<eActor>::Adopt(new eActor());
        actor->SetSensor(new eSensor());
        actor->SetBrain(new Actor::eBrain());
        actor->GetBrain()->settings |= Actor::eBrain::SettingTargetable;
        actor->SetPlayer(uint8_t(player));
        actor->SetOperatable(true);
        actor->Placement().T = Vector3(x * M, y * M, 0.0f);
        eTags tags;
        tags.Add("unit");
        actor->SetTags(tags);
        m_units.push_back(actor);
        return *actor;
    }
    // The owner knows the unit where it stands, classified and filed by type.
    static void Know(eSensor& sensor, eActor& unit)
    {
        S* s = sensor.CreateSubject(&unit);
        s->SetPosition(unit.GetPosition());
        sensor.Classify(s);
    }
    // After the scan has filed the records: their arms as the test wants them.
    static void Arm(eSensor& sensor, eActor& unit, float rate, float range, eRates hitPoints = {1.0f, 0.0f})
    {
        S* s = sensor.FindSubject(&unit);
        ASSERT_NE(s, nullptr);
        s->attackRates[0] = rate;
        s->attackRates[1] = 0.0f;
        s->range = range;
        s->hitPoints[0] = hitPoints.human;
        s->hitPoints[1] = hitPoints.tank;
        s->positionTime = GetGameTime();
    }
    std::vector<eRefPtr<eActor>> m_units;
    bool m_ownKeywords = false;
};

TEST_F(Threat, OneSubjectByDistanceAndAge)
{
    struct Case
    {
        float metres; // from the subject to the point
        float ageSeconds;
        float range; // world units
        float expected; // share of the rates
    };
    const Case cases[] = {
        {50, 30, 50 * M, 0.5f}, // at its range, half a minute old: half
        {0, 0, 50 * M, 2.0f},   // at the subject, fresh: twice
        {100, 0, 50 * M, 0.0f}, // twice its range: nothing
        {150, 0, 50 * M, 0.0f},
        {10, 60, 50 * M, 0.0f}, // a minute old: nothing
        {10, 90, 50 * M, 0.0f},
        {10, 0, 0.0f, 0.0f},    // no range: no threat, and no NaN
        {0, 0, 0.0f, 0.0f},
    };
    for (const Case& c : cases) {
        S s;
        s.position = Vector3(0, 0, 7 * M);
        s.positionTime = GetGameTime() - int32_t(c.ageSeconds * 1000.0f);
        s.range = c.range;
        s.attackRates[0] = 2.0f;
        s.attackRates[1] = 4.0f;
        const eRates t = s.GetThreatAt(Vector3(c.metres * M, 0, 0));
        EXPECT_FLOAT_EQ(t.human, 2.0f * c.expected) << c.metres << " m, " << c.ageSeconds << " s";
        EXPECT_FLOAT_EQ(t.tank, 4.0f * c.expected) << c.metres << " m, " << c.ageSeconds << " s";
    }
}

TEST_F(Threat, SumsOfFriendsAndEnemies)
{
    eActor& owner = Unit(0, 0, 0);
    eActor& mate = Unit(0, 10, 0);
    eActor& fallen = Unit(0, -10, 0);
    eActor& enemy = Unit(1, 30, 0);
    eSensor& sensor = owner.GetSensor();
    for (eActor* unit : {&mate, &fallen, &enemy})
        Know(sensor, *unit);
    sensor.Scan();
    ASSERT_EQ(sensor.Subjects(eSensor::ST_FRIEND).size(), 2u);
    Arm(sensor, mate, 1.0f, 100 * M);
    Arm(sensor, fallen, 1.0f, 100 * M);
    Arm(sensor, enemy, 3.0f, 100 * M);
    sensor.FindSubject(&fallen)->relation |= S::RF_OUT_OF_ACTION;
    sensor.attackRates[0] = 0.5f;
    // At the owner: each friend at 10 m of 100 m counts 1.9 times, the
    // fallen one too; the owner itself at its default 10 m range twice.
    const eRates friends = sensor.GetThreatAt(owner.GetPosition(), true);
    EXPECT_NEAR(friends.human, 1.9f + 1.9f + 0.5f * 2.0f, 1e-5f);
    const eRates enemies = sensor.GetThreatAt(owner.GetPosition(), false);
    EXPECT_NEAR(enemies.human, 3.0f * 1.7f, 1e-5f);
    // The owner's own record is current: it counts as long as the game runs.
    eQuantControl::Instance().SetGameTime(900000);
    sensor.FindSubject(&mate)->positionTime = GetGameTime();
    sensor.FindSubject(&fallen)->positionTime = GetGameTime();
    EXPECT_NEAR(sensor.GetThreatAt(owner.GetPosition(), true).human, 1.9f + 1.9f + 1.0f, 1e-5f);
}

TEST_F(Threat, ForceBalance)
{
    struct Case
    {
        bool withFriend;
        eRates enemyHitPoints;
        float strength;
    };
    // Own rate 0.5 (+1 for the friend) against the enemy's hit points;
    // without enemy hit points each divisor is below 0.1: 10.
    const Case cases[] = {{false, {0, 0}, 10.0f}, {false, {2, 0}, 0.25f}, {true, {3, 0}, 0.5f}};
    for (const Case& c : cases) {
        m_units.clear();
        eActor& owner = Unit(0, 0, 0);
        eActor& enemy = Unit(1, 20, 0);
        eActor& mate = Unit(0, 0, 40);
        eSensor& sensor = owner.GetSensor();
        Know(sensor, enemy);
        if (c.withFriend)
            Know(sensor, mate);
        sensor.Scan();
        Arm(sensor, enemy, 1.0f, 40 * M, c.enemyHitPoints);
        if (c.withFriend)
            Arm(sensor, mate, 1.0f, 40 * M);
        sensor.attackRates[0] = 0.5f;
        const eSensor::eForceBalance balance = sensor.GetForceBalance();
        EXPECT_FLOAT_EQ(balance.strength, c.strength) << c.enemyHitPoints.human;
        // The enemy's threat at the owner (20 m of 40 m: 1.5) over the
        // owner's hit point; a friend it reaches takes its share.
        const float g = 1.5f;
        if (!c.withFriend) {
            EXPECT_FLOAT_EQ(balance.danger, g);
        } else {
            const float atMate = 2.0f - std::sqrt(20.0f * 20.0f + 40.0f * 40.0f) / 40.0f;
            EXPECT_NEAR(balance.danger, g * g / (g + atMate), 1e-5f);
        }
    }
}

TEST_F(Threat, SafestDirection)
{
    struct Case
    {
        bool enemy;
        bool mate;
        bool mateOutOfAction;
        Vector2 expected; // metres
    };
    // 10 m away. Nothing known: +x. An enemy at +x: away from him, -x. A
    // friend to the south-west besides: the ninth of sixteen, leaning to
    // him. An out-of-action friend gives no support.
    const float a9 = 9.0f * 6.2831855f / 16.0f;
    const Case cases[] = {
        {false, false, false, {10, 0}},
        {true, false, false, {-10, 0}},
        {true, true, true, {-10, 0}},
        {true, true, false, {10.0f * std::cos(a9), 10.0f * std::sin(a9)}},
    };
    for (const Case& c : cases) {
        m_units.clear();
        eActor& owner = Unit(0, 0, 0);
        eActor& enemy = Unit(1, 30, 0);
        eActor& mate = Unit(0, -30, -30);
        eSensor& sensor = owner.GetSensor();
        if (c.enemy)
            Know(sensor, enemy);
        if (c.mate)
            Know(sensor, mate);
        sensor.Scan();
        if (c.enemy)
            Arm(sensor, enemy, 1.0f, 40 * M);
        if (c.mate) {
            Arm(sensor, mate, 1.0f, 40 * M);
            if (c.mateOutOfAction)
                sensor.FindSubject(&mate)->relation |= S::RF_OUT_OF_ACTION;
        }
        const Vector2 p = sensor.FindSafestDirection(10 * M);
        EXPECT_NEAR(p.x, c.expected.x * M, 0.01f) << c.enemy << c.mate << c.mateOutOfAction;
        EXPECT_NEAR(p.y, c.expected.y * M, 0.01f) << c.enemy << c.mate << c.mateOutOfAction;
        EXPECT_TRUE(std::isfinite(p.x) && std::isfinite(p.y));
    }
}

// An enemy without a weapon range still leaves the search a finite answer.
TEST_F(Threat, AnEnemyWithoutRangeThreatensNothing)
{
    eActor& owner = Unit(0, 0, 0);
    eActor& enemy = Unit(1, 20, 0);
    eSensor& sensor = owner.GetSensor();
    Know(sensor, enemy);
    sensor.Scan();
    Arm(sensor, enemy, 5.0f, 0.0f);
    const Vector2 p = sensor.FindSafestDirection(10 * M);
    EXPECT_TRUE(std::isfinite(p.x) && std::isfinite(p.y));
    // Only the distance term is left: away from him.
    EXPECT_NEAR(p.x, -10 * M, 0.01f);
    EXPECT_FLOAT_EQ(sensor.GetForceBalance().danger, 0.0f);
}

// The three queries over many subjects against a straight reading of their
// rules: random places, ages, ranges (some none), rates and hit points;
// fallen friends and enemies, an unclassified place and a mark only.
TEST_F(Threat, QueriesMatchAStraightReadingOfTheirRules)
{
    std::mt19937 random(5);
    std::uniform_real_distribution<float> place(-60.0f, 60.0f), unit(0.0f, 1.0f);
    for (int round = 0; round < 20; ++round) {
        m_units.clear();
        eActor& owner = Unit(0, 0, 0);
        eSensor& sensor = owner.GetSensor();
        std::vector<eActor*> known;
        for (int i = 0; i < 14; ++i) {
            eActor& other = Unit(i < 6 ? 0 : 1, place(random), place(random));
            Know(sensor, other);
            known.push_back(&other);
        }
        sensor.Scan();
        for (size_t i = 0; i < known.size(); ++i) {
            S* s = sensor.FindSubject(known[i]);
            ASSERT_NE(s, nullptr);
            s->attackRates[0] = 2.0f * unit(random);
            s->attackRates[1] = unit(random) < 0.5f ? 0.0f : unit(random);
            s->range = i % 5 == 4 ? 0.0f : (5.0f + 60.0f * unit(random)) * M;
            s->hitPoints[0] = unit(random);
            s->hitPoints[1] = unit(random) < 0.5f ? 0.0f : 2.0f * unit(random);
            s->positionTime = GetGameTime() - int32_t(80000.0f * unit(random));
            if (i % 4 == 1)
                s->relation |= S::RF_OUT_OF_ACTION;
            if (i == 7)
                s->state |= S::SF_MARK_ONLY;
            if (i == 8)
                s->relation &= ~uint32_t(S::RF_CLASSIFIED | S::RF_THREAT);
            if (i == 9)
                s->relation &= ~uint32_t(S::RF_THREAT);
        }
        sensor.attackRates[0] = unit(random);
        sensor.attackRates[1] = unit(random);
        const std::vector<S*>& threats = sensor.Subjects(eSensor::ST_THREAT);
        const std::vector<S*>& friends = sensor.Subjects(eSensor::ST_FRIEND);
        const int32_t now = GetGameTime();
        const auto horizontal = [](const Vector3& a, const Vector3& b) {
            return std::sqrt((a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y));
        };
        const auto threatAt = [&](const S& t, const Vector3& p) {
            if (!(t.range > 0.0f))
                return eRates{};
            const double d = horizontal(t.position, p) / t.range;
            const double factor = 2.0 - std::min(d, 2.0);
            const double age = std::clamp((now - t.positionTime) / 1000.0 / 60.0, 0.0, 1.0);
            return eRates{float(t.attackRates[0] * (1.0 - age) * factor), float(t.attackRates[1] * (1.0 - age) * factor)};
        };
        const auto ttd = [](const eRates& a, const eRates& b) {
            const float x = b.human < 0.1f ? 10.0f : a.human / b.human;
            const float y = b.tank < 0.1f ? 10.0f : a.tank / b.tank;
            return std::min(x, y);
        };
        const auto hostile = [](const S& t) {
            return !t.HasRelation(S::RF_OUT_OF_ACTION) &&
                   (t.HasRelation(S::RF_THREAT) || (!t.HasRelation(S::RF_CLASSIFIED) && t.Has(S::SF_POSITION)));
        };
        const auto supporting = [](const S& f) {
            return !f.HasRelation(S::RF_OUT_OF_ACTION) && f.HasRelation(S::RF_FRIEND);
        };
        const Vector3 here = owner.GetPosition();
        const eRates self{1.0f, 0.0f};
        // The sums: every friend (and the owner, fresh at its 10 m), the enemies that threaten.
        eRates friendSum{2.0f * sensor.attackRates[0], 2.0f * sensor.attackRates[1]};
        for (const S* f : friends) {
            const eRates t = threatAt(*f, here);
            friendSum.human += t.human;
            friendSum.tank += t.tank;
        }
        eRates enemySum;
        for (const S* t : threats)
            if (t->HasRelation(S::RF_THREAT) || (!t->HasRelation(S::RF_CLASSIFIED) && t->Has(S::SF_POSITION))) {
                const eRates r = threatAt(*t, here);
                enemySum.human += r.human;
                enemySum.tank += r.tank;
            }
        const eRates gotFriends = sensor.GetThreatAt(here, true);
        const eRates gotEnemies = sensor.GetThreatAt(here, false);
        EXPECT_NEAR(gotFriends.human, friendSum.human, 1e-4f) << round;
        EXPECT_NEAR(gotFriends.tank, friendSum.tank, 1e-4f) << round;
        EXPECT_NEAR(gotEnemies.human, enemySum.human, 1e-4f) << round;
        EXPECT_NEAR(gotEnemies.tank, enemySum.tank, 1e-4f) << round;
        // The balance.
        eRates enemyHitPoints;
        float danger = 0.0f;
        for (const S* t : threats) {
            if (!hostile(*t) || t->Has(S::SF_MARK_ONLY))
                continue;
            enemyHitPoints.human += t->hitPoints[0];
            enemyHitPoints.tank += t->hitPoints[1];
            const float g = ttd(threatAt(*t, here), self);
            float total = g;
            for (const S* f : friends)
                if (supporting(*f))
                    total += ttd(threatAt(*t, f->position), self);
            if (total > 0.0f)
                danger += g * g / total;
        }
        eRates firepower{sensor.attackRates[0], sensor.attackRates[1]};
        for (const S* f : friends)
            if (supporting(*f)) {
                firepower.human += f->attackRates[0];
                firepower.tank += f->attackRates[1];
            }
        const eSensor::eForceBalance balance = sensor.GetForceBalance();
        EXPECT_NEAR(balance.strength, ttd(firepower, enemyHitPoints), 1e-4f) << round;
        EXPECT_NEAR(balance.danger, danger, 1e-3f) << round;
        // The direction: the best score of sixteen, the lowest index of equals.
        const float r = 10 * M;
        float threat[16], support[16];
        for (int i = 0; i < 16; ++i) {
            const double a = i * 2.0 * 3.14159265358979 / 16.0;
            const Vector3 p(here.x + r * float(std::cos(a)), here.y + r * float(std::sin(a)), here.z);
            support[i] = 0.0f;
            for (const S* f : friends)
                if (supporting(*f)) {
                    const float d = horizontal(f->position, p);
                    support[i] = std::max(support[i], d < 10 * M ? 1.0f : 10 * M / d);
                }
            threat[i] = 0.0f;
            for (const S* t : threats)
                if (hostile(*t))
                    threat[i] += ttd(threatAt(*t, p), self) - 0.001f * horizontal(t->position, p);
        }
        const float minT = *std::min_element(threat, threat + 16), maxT = *std::max_element(threat, threat + 16);
        const float minS = *std::min_element(support, support + 16), maxS = *std::max_element(support, support + 16);
        std::vector<float> scores;
        for (int i = 0; i < 16; ++i)
            scores.push_back((maxT - minT > 0.0f ? (maxT - threat[i]) / (maxT - minT) : 1.0f) *
                             (maxS - minS > 0.0f ? (support[i] - minS) / (maxS - minS) : 1.0f));
        const float best = *std::max_element(scores.begin(), scores.end());
        const Vector2 got = sensor.FindSafestDirection(r);
        const float angle = std::atan2(got.y - here.y, got.x - here.x);
        const int index = int(std::lround((angle < 0.0f ? angle + 6.2831855f : angle) * 16.0f / 6.2831855f)) % 16;
        EXPECT_NEAR(scores[size_t(index)], best, 1e-4f) << round << " chose " << index;
        EXPECT_NEAR(std::hypot(got.x - here.x, got.y - here.y), r, 0.01f);
    }
}

// ---- the rate tables

class RateTables : public Threat
{
protected:
    static void Row(const char* table, const char* name, const char* human, const char* tank)
    {
        const std::string at = std::string(table) + "/" + name;
        eRegistryNode* node = eRegistryNode::Root().CreatePath(table, false)->AddChild(name, true);
        if (human)
            node->AddChild("human", true)->SetValue(human);
        if (tank)
            node->AddChild("tank", true)->SetValue(tank);
        (void)at;
    }
    eRefPtr<eActor> Tagged(std::initializer_list<const char*> words)
    {
        eRefPtr<eActor> actor = eRefPtr<eActor>::Adopt(new eActor());
        eTags tags;
        for (const char* word : words)
            tags.Add(word);
        actor->SetTags(tags);
        return actor;
    }
};

TEST_F(RateTables, TheFirstMatchingRowWins)
{
    eRegistry::Reset();
    Row("hitpoints", "tank", "0", "2");
    Row("hitpoints", "light tank", "0", "1");
    Row("hitpoints", "vehicle", "0.5", "3");
    Row("hitpoints", "vehicle steel", "9", "9");
    Actor::Weapon::LoadHitPointsTable();
    struct Case
    {
        std::initializer_list<const char*> tags;
        eRates expected;
    };
    const Case cases[] = {
        {{"light", "tank", "amphibious"}, {0, 2}}, // "tank" comes first
        {{"tank"}, {0, 2}},
        {{"steel", "vehicle"}, {0.5f, 3}}, // the first of two matching rows
        {{"light"}, {0, 0}},
        {{}, {0, 0}},
    };
    for (const Case& c : cases) {
        const eRates r = Actor::Weapon::GetTargetHitPoints(Tagged(c.tags).Get());
        EXPECT_FLOAT_EQ(r.human, c.expected.human);
        EXPECT_FLOAT_EQ(r.tank, c.expected.tank);
    }
    // The light tank row on its own: both words needed.
    eRegistry::Reset();
    Row("hitpoints", "light tank", "0", "1");
    Actor::Weapon::LoadHitPointsTable();
    EXPECT_FLOAT_EQ(Actor::Weapon::GetTargetHitPoints(Tagged({"light", "tank", "amphibious"}).Get()).tank, 1.0f);
    EXPECT_FLOAT_EQ(Actor::Weapon::GetTargetHitPoints(Tagged({"tank"}).Get()).tank, 0.0f);
    EXPECT_FLOAT_EQ(Actor::Weapon::GetTargetHitPoints(nullptr).human, 0.0f);
}

TEST_F(RateTables, ARowWithoutAValueIsFatalNamingItsNode)
{
    eRegistry::Reset();
    Row("attackrate", "rifle", "1", nullptr);
    EXPECT_FATAL(Actor::Weapon::LoadAttackRateTable(), "Registry node 'attackrate/rifle/tank' not found");
    eRegistry::Reset();
    Row("hitpoints", "truck", nullptr, "1");
    EXPECT_FATAL(Actor::Weapon::LoadHitPointsTable(), "Registry node 'hitpoints/truck/human' not found");
    // No key at all: an empty table.
    eRegistry::Reset();
    Actor::Weapon::LoadAttackRateTable();
    EXPECT_TRUE(Actor::Weapon::AttackRateTable().empty());
}

TEST_F(RateTables, TimeToDestroy)
{
    struct Case
    {
        eRates a, b;
        float expected;
    };
    const Case cases[] = {
        {{3, 8}, {0.05f, 2}, 4.0f},  // the human divisor below 0.1 gives 10
        {{3, 8}, {1, 0}, 3.0f},
        {{3, 8}, {0, 0}, 10.0f},
        {{1, 1}, {0.1f, 0.1f}, 10.0f},
    };
    for (const Case& c : cases)
        EXPECT_FLOAT_EQ(Actor::Weapon::GetTimeToDestroy(c.a, c.b), c.expected);
}

} // namespace
