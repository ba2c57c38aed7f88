// The fight order over scripted children: the approach to 35 units, the
// close to the blow's own distance, the strike whose hit time (over the
// melee speed) is pushed back until the animation has begun and lands at
// the latest when it ends, no blow for the pair, its failures, and the
// blows' facing test; the opponent picked at a point among the enemies the
// sensor knows.
#include "ai/orders/eFightOrder.h"

#include "tests/units/ActorTestSupport.h"
#include "ai/humans/eHuman.h"
#include "ai/humans/eHumanFight.h"
#include "entity/eVolume.h"
#include "tests/ai/humans/HumanBreedTestSupport.h"
#include "tests/io/RepositoryTestFiles.h"
#include "units/weapons/eWeaponTrace.h"
#include "ai/orders/eAnimationOrders.h"
#include "ai/orders/eAttackOrders.h"
#include "ai/orders/eBindOrders.h"
#include "core/XRnd.h"
#include "core/eQuantControl.h"
#include "data/eSDLReader.h"
#include "data/eSDLWriter.h"
#include "io/eIOStreamMemory.h"
#include "scene/eSceneState.h"
#include "units/sensing/eActorSensor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>

namespace {

// A child that answers what the test says.
class eScripted : public eSingleOrder
{
public:
    // The answer is fixed for the child's life; a test changes what the fight sees by putting a
    // new child in its place.
    explicit eScripted(int answer) : m_answer(answer) {}
    // Phase 2 gets Done whatever the script says, so a child told to keep Running still ends in
    // that phase; the other phases get the scripted answer.
    int Process(int phase) override { return phase == 2 ? Done : m_answer; }

private:
    int m_answer;
};

// Both men face +x, the soldier at 0 and the enemy at 40 on the x axis, so unless a test moves
// them the soldier stands behind his opponent and the Back entry of a blow is the one that fits.
class FightOrder : public ActorTest::eActorFixture
{
protected:
    // The order matters: the base fixture comes first, the punch file has to be in place before
    // LoadBlows reads it, and s_struck can be set only once the enemy exists.
    void SetUp() override
    {
        eActorFixture::SetUp();
        Human::RegisterHumanModule();
        Order::RegisterAttackOrders();
        eQuantControl::Instance().SetQuantPeriod(20);
        // The clock starts at 10000 and not at 0 because a fight's hitTime of 0 stands for no hit
        // armed.
        eQuantControl::Instance().SetGameTime(10000);
        IOTest::ResetRepositoryFiles();
        // A punch from the front or behind on a standing man, 0.5 s in.
        IOTest::AddRepositoryFile("/set/blow/punch.set",
                                  "{blow {Distance Medium} {Self {Animation \"punch\"} {enable_items \"hands_empty\"}}"
                                  " {Opponent {Orientation Front} {Movement Stand} {Damage 7 0.5}}"
                                  " {Opponent {Orientation Back} {Movement Stand} {Damage 7 0.5}} {tags \"basic\"}}");
        Human::LoadBlows();
        soldier = Soldier({0.0f, 0.0f, 0.0f});
        enemy = Soldier({40.0f, 0.0f, 0.0f});
        // The segment between their bodies meets the one it aims at first.
        Actor::Weapon::TraceServices().trace = [](const Vector3&, const Vector3& end, uint32_t, eGameEntity* own,
                                                  std::vector<Actor::Weapon::eTraceRecord>& hits) {
            Actor::Weapon::eTraceRecord hit;
            hit.kind = Actor::Weapon::eTraceRecord::KindVolume;
            // With s_struck null the trace still reports a hit, but one naming no entity, which is
            // how a test puts a wall between the two men.
            hit.entity = s_struck && s_struck != own ? s_struck : nullptr;
            hit.point = end;
            hits.push_back(hit);
            return true;
        };
        s_struck = enemy.Get();
    }
    void TearDown() override
    {
        // Orders are stopped and freed while their owner and target still exist; the men go next,
        // and the game data and human module they were made with go after them.
        for (std::unique_ptr<eOrder>& order : orders)
            order->Stop();
        orders.clear();
        soldier.Reset();
        enemy.Reset();
        Actor::Weapon::TraceServices().trace = nullptr;
        s_struck = nullptr;
        Human::ReleaseGameData();
        IOTest::ReleaseRepositoryFiles();
        Human::ReleaseHumanModule();
        eActorFixture::TearDown();
    }
    // A soldier facing +x.
    static eRefPtr<eHuman> Soldier(const Vector3& at)
    {
        eRefPtr<eHuman> human = eRefPtr<eHuman>::Adopt(new eHuman());
        human->Placement().X = Vector3(1.0f, 0.0f, 0.0f);
        human->Placement().T = at;
        // The volume gets its owner before the move, since body is empty once the list has taken
        // it.
        auto body = std::make_unique<Entity::eVolume>(eTag("body"));
        body->SetOwner(human.Get());
        human->GetVolumes().Append(std::move(body));
        human->SetAbleFlag(Actor::AbleFight, true);
        human->SetDrawn(true);
        return human;
    }
    // Hands the order to the fixture, which stops and frees it in TearDown, and makes the soldier
    // its owner. The returned pointer is for looking at and driving the order, not for deleting
    // it.
    Order::eFight* Own(Order::eFight* order)
    {
        orders.emplace_back(order);
        order->SetOwner(soldier.Get());
        return order;
    }
    // Gives -1 when the current child is no tight bind, so a fight in the wrong state fails the
    // distance comparison instead of reading through a null pointer.
    static float BindDistance(const Order::eFight& fight)
    {
        const auto* bind = dynamic_cast<const Order::eBindTight*>(fight.GetChild());
        return bind ? bind->distance : -1.0f;
    }
    // Moves the clock by one period, 20 ms here, without running any order; the test calls Execute
    // itself.
    static void NextQuant()
    {
        eQuantControl& quant = eQuantControl::Instance();
        quant.SetGameTime(quant.GetGameTime() + quant.GetQuantPeriod());
    }
    static int Now() { return eQuantControl::Instance().GetGameTime(); }
    // Looks for the whole recorded line, whose 7 matches the Damage 7 of punch.set: change the
    // damage there and this text has to follow. It searches all recorded calls, so it tells that a
    // blow has landed, not when.
    static bool Struck()
    {
        const auto& calls = ActorTest::Calls();
        return std::find(calls.begin(), calls.end(), "event blow opponent =7") != calls.end();
    }

    eRefPtr<eHuman> soldier, enemy;
    // Owns the orders handed over by Own; they point at the men above, so TearDown empties this
    // list before it releases them.
    std::vector<std::unique_ptr<eOrder>> orders;
    IOTest::ScratchFolder scratch;
    // Static because the trace function set in SetUp captures nothing and could not reach a member
    // of the fixture.
    static eGameEntity* s_struck;
};
eGameEntity* FightOrder::s_struck = nullptr;

// Melee agility 2 for the soldier.
void GiveAgility(eHuman& soldier)
{
    // The first text defines the level "quick", the second gives it to the soldier. His blows then
    // play at speed 2, which halves the time to the hit.
    HumanTest::GivePerks(soldier, "{melee {level \"quick\" {agility 2}}}", "{melee \"quick\"}");
}

// Walks one fight through approach, close and strike. The real children are never run: each is
// replaced by a scripted one, and the next Execute acts on its answer.
TEST_F(FightOrder, ClosesToTheBlowsDistanceAndLandsAtTheHitTimeOverTheMeleeSpeed)
{
    GiveAgility(*soldier);
    Order::eFight* fight = Own(Order::eFight::Create(enemy.Get()));
    ASSERT_EQ(fight->Execute(), eOrder::Running);
    EXPECT_EQ(fight->state, Order::eFight::StateApproach);
    EXPECT_FLOAT_EQ(BindDistance(*fight), 35.0f);

    // Replacing the bind with a child that is Done plays the soldier's arrival, so the next
    // Execute moves the fight on to closing in.
    fight->SetChild(new eScripted(eOrder::Done));
    ASSERT_EQ(fight->Execute(), eOrder::Running);
    EXPECT_EQ(fight->state, Order::eFight::StateClose);
    EXPECT_FLOAT_EQ(BindDistance(*fight), 29.0f) << "a standing opponent: the blow's own distance";

    fight->SetChild(new eScripted(eOrder::Done));
    ASSERT_EQ(fight->Execute(), eOrder::Running);
    EXPECT_EQ(fight->state, Order::eFight::StateStrike);
    const auto* animation = dynamic_cast<const Order::ePlayAnimation*>(fight->GetChild());
    ASSERT_NE(animation, nullptr);
    EXPECT_EQ(animation->GetAnimation(), "punch");
    EXPECT_FLOAT_EQ(animation->GetSpeed(), 2.0f);
    // The clock has not moved since SetUp, so this is 10000 + 500 / 2 = 10250.
    EXPECT_EQ(fight->hitTime, Now() + 250) << "0.5 s at speed 2";

    // No state listing "animation" yet: the hit waits, pushed back each quant.
    fight->SetChild(new eScripted(eOrder::Running));
    // Twenty quants of 20 ms make 400 ms, well past the 250 ms first set. A hit time that stood
    // still would have come due in this loop; pushed back, it ends at 10400 + 250 = 10650.
    for (int quant = 0; quant < 20; ++quant) {
        NextQuant();
        ASSERT_EQ(fight->Execute(), eOrder::Running);
        EXPECT_EQ(fight->hitTime, Now() + 250);
    }
    EXPECT_FALSE(Struck());

    // The animation ends with the hit still armed: it lands then, and the
    // next blow closes in again.
    fight->SetChild(new eScripted(eOrder::Done));
    // One Execute does three things here: it lands the armed hit, clears hitTime so the same blow
    // can't land twice, and starts closing in for the next one without a new approach.
    ASSERT_EQ(fight->Execute(), eOrder::Running);
    EXPECT_TRUE(Struck());
    EXPECT_EQ(fight->hitTime, 0);
    EXPECT_EQ(fight->state, Order::eFight::StateClose);
    EXPECT_FLOAT_EQ(BindDistance(*fight), 29.0f);
}

TEST_F(FightOrder, WithoutABlowForThePairTheSoldierKeepsApproaching)
{
    // Drops the punch loaded in SetUp, so the pair has no blow to choose.
    Human::FreeBlows();
    EXPECT_FALSE(Human::CanFight(*soldier));
    Order::eFight* fight = Own(Order::eFight::Create(enemy.Get()));
    ASSERT_EQ(fight->Execute(), eOrder::Running);
    // A finished approach would lead to the close if there were a blow; without one a new bind at
    // 35 is made every round and the fight neither fails nor moves on.
    for (int round = 0; round < 3; ++round) {
        fight->SetChild(new eScripted(eOrder::Done));
        ASSERT_EQ(fight->Execute(), eOrder::Running);
        EXPECT_EQ(fight->state, Order::eFight::StateApproach);
        EXPECT_FLOAT_EQ(BindDistance(*fight), 35.0f);
    }
}

TEST_F(FightOrder, FailsAgainstNoOneHimselfNoEnemyNearAPointAndAFailedBind)
{
    Order::eFight* himself = Own(Order::eFight::Create(soldier.Get()));
    EXPECT_EQ(himself->Execute(), eOrder::Failed);

    // His sensor knows nobody.
    Order::eFight* atPoint = Own(Order::eFight::CreateAtPoint(Vector3(30.0f, 0.0f, 0.0f), 200.0f));
    EXPECT_EQ(atPoint->Execute(), eOrder::Failed);
    EXPECT_TRUE(atPoint->target.IsNone());

    Order::eFight* nobody = Own(Order::eFight::Create(nullptr));
    EXPECT_EQ(nobody->Execute(), eOrder::Failed);

    // The first Execute has to succeed, so that the failure that follows can come from the bind
    // alone.
    Order::eFight* bound = Own(Order::eFight::Create(enemy.Get()));
    ASSERT_EQ(bound->Execute(), eOrder::Running);
    bound->SetChild(new eScripted(eOrder::Failed));
    EXPECT_EQ(bound->Execute(), eOrder::Failed);

    // Only a soldier fights.
    eRefPtr<eActor> plain = eRefPtr<eActor>::Adopt(new eActor());
    // Own is not used, as it would make the soldier the owner.
    Order::eFight* notSoldier = Order::eFight::Create(enemy.Get());
    orders.emplace_back(notSoldier);
    notSoldier->SetOwner(plain.Get());
    EXPECT_EQ(notSoldier->Execute(), eOrder::Failed);
    // The plain actor is released at the end of this test, before TearDown runs, so his order is
    // freed here and not left to be stopped without its owner.
    orders.pop_back();
}

// A fight at a point picks among the enemies his sensor knows there. One
// freed while his record is still listed (the sensor lets it go at its next
// pass) is nobody to pick.
TEST_F(FightOrder, AtAPointAnEnemyFreedWithHisRecordStillListedIsNotPicked)
{
    auto* sensor = new Actor::eSensor();
    soldier->SetSensor(sensor);
    eRefPtr<eHuman> foe = Soldier({30.0f, 0.0f, 0.0f});
    // Different players make the two men enemies; the pick at a point is among enemies.
    soldier->SetPlayer(0);
    foe->SetPlayer(1);
    Actor::eSensorSubject* record = sensor->CreateSubject(foe.Get());
    // No sensor pass runs in this test, so the place and time of the sighting are written by hand.
    record->position = foe->Placement().T;
    record->sightTime = Now();
    Order::eFight* seen = Own(Order::eFight::CreateAtPoint(Vector3(30.0f, 0.0f, 0.0f), 200.0f));
    ASSERT_EQ(seen->Execute(), eOrder::Running);
    EXPECT_EQ(seen->target.GetActor(), foe.Get());

    // Gives up the test's own reference, which frees the man although the first fight still
    // targets him and the record still lists him.
    foe.Reset();
    // The pointer is compared with null and not followed: the man behind it is gone.
    ASSERT_NE(record->actor, nullptr) << "the record still holds the pointer";
    Order::eFight* freed = Own(Order::eFight::CreateAtPoint(Vector3(30.0f, 0.0f, 0.0f), 200.0f));
    EXPECT_EQ(freed->Execute(), eOrder::Failed);
    EXPECT_TRUE(freed->target.IsNone());
    // Drops the record with its stale pointer before TearDown releases the soldier and his sensor.
    sensor->ClearSubjects();
}

TEST_F(FightOrder, ABlowReachesOnlyWithin45DegreesOfTheAttackersFacing)
{
    const Human::eBlow* blow = Human::ChooseBlow(*soldier, *enemy);
    ASSERT_NE(blow, nullptr);
    struct eCase
    {
        float degrees;
        bool hits;
    };
    // The limit itself still hits: 45 degrees to either side passes and 46 does not.
    const eCase cases[] = {{0.0f, true}, {44.0f, true}, {-44.0f, true}, {45.0f, true}, {-45.0f, true}, {46.0f, false}, {90.0f, false}, {180.0f, false}};
    for (const eCase& c : cases) {
        const float a = c.degrees * 3.14159265f / 180.0f;
        // Places the enemy on a circle of 30 units around the soldier, who stands at 0 facing +x;
        // 46 degrees gives about (20.8, 21.6). The distance stays the same, so the angle alone
        // decides.
        enemy->Placement().T = Vector3(30.0f * std::cos(a), 30.0f * std::sin(a), 0.0f);
        EXPECT_EQ(blow->CanHit(*soldier, *enemy), c.hits) << c.degrees << " degrees";
    }
    // 61 units is out of every case's reach, whatever the blow's class.
    enemy->Placement().T = Vector3(61.0f, 0.0f, 0.0f);
    EXPECT_FALSE(blow->CanHit(*soldier, *enemy));
    // Reach is a matter of its own: the punch closes in to 29 units, yet it can still hit at 60,
    // the limit included.
    enemy->Placement().T = Vector3(60.0f, 0.0f, 0.0f);
    EXPECT_TRUE(blow->CanHit(*soldier, *enemy));
    EXPECT_FLOAT_EQ(Human::GetBlowDistance(0), 17.0f);
    EXPECT_FLOAT_EQ(Human::GetBlowDistance(1), 29.0f);
    EXPECT_FLOAT_EQ(Human::GetBlowDistance(2), 35.0f);
}

TEST_F(FightOrder, AnAttackOnASoldierWithinTheBrainsFightDistanceTurnsToMelee)
{
    auto* brain = new ActorTest::eRecBrain();
    soldier->SetBrain(brain);
    // The constant is in metres and positions are in units, 20 to the metre.
    brain->SetConstant(eTag("fight/distance"), 3.0f);
    enemy->SetOperatable(true);
    struct eCase
    {
        Vector3 at;
        bool fights;
    };
    // 3 m is 60 units; 2 m above the ground nobody is fought.
    const eCase cases[] = {{{50.0f, 0.0f, 0.0f}, true},
                           {{0.0f, 59.0f, 0.0f}, true},
                           {{61.0f, 0.0f, 0.0f}, false},
                           {{30.0f, 0.0f, 39.0f}, true},
                           {{30.0f, 0.0f, 41.0f}, false}};
    for (const eCase& c : cases) {
        // The second place is straight to his side, so facing does not matter for the turn to
        // melee. The last is about 50.8 units away, within the 60, and is refused for its height
        // alone, 41 being over 40.
        enemy->Placement().T = c.at;
        Order::eAttack* attack = Order::eAttack::Create(eTarget(enemy.Get(), eTag()), false);
        orders.emplace_back(attack);
        attack->SetOwner(soldier.Get());
        // Put back to 1 every round, because a case that fights leaves him at 0 and would spoil
        // the check of the next one.
        soldier->GetChassis().SetPose(1);
        // Without a weapon he fights or has nothing to attack with.
        const int answer = attack->Execute();
        const bool fights = dynamic_cast<const Order::eFight*>(attack->GetChild()) != nullptr;
        EXPECT_EQ(fights, c.fights) << c.at.x << " " << c.at.y << " " << c.at.z;
        // He stands up to fight, and stays down when he does not.
        EXPECT_EQ(soldier->GetChassis().movementType, c.fights ? 0 : 1);
        EXPECT_EQ(soldier->GetChassis().requestedMovementType, c.fights ? 0 : 1);
        EXPECT_EQ(answer, c.fights ? eOrder::Running : eOrder::Failed);
    }
    // Knowing no blow he would only chase him.
    Human::FreeBlows();
    // The same place as the first case, which did fight, so the missing blows are the one
    // difference.
    enemy->Placement().T = Vector3(50.0f, 0.0f, 0.0f);
    Order::eAttack* attack = Order::eAttack::Create(eTarget(enemy.Get(), eTag()), false);
    orders.emplace_back(attack);
    attack->SetOwner(soldier.Get());
    EXPECT_EQ(attack->Execute(), eOrder::Failed);
    EXPECT_EQ(attack->GetChild(), nullptr);
}

// Returns what the order saves under the content mask in force, so a test sets the mask before
// calling this and puts it back afterwards.
std::string Written(const eOrder& order)
{
    IO::eMemoryStream stream;
    eSDLWriter writer(stream);
    order.Save(writer);
    // The writer is closed before the bytes are taken, and its answer is checked, so a failed
    // write shows here and not as a puzzling error when the text is read.
    EXPECT_TRUE(writer.Close());
    return std::string(reinterpret_cast<const char*>(stream.GetData()), size_t(stream.GetLength()));
}

TEST_F(FightOrder, AFightSavedMidStrikeLoadsWithItsBlowHitTimeAndAnimation)
{
    Order::eFight* fight = Own(Order::eFight::Create(enemy.Get()));
    fight->Execute();
    // The first Execute began the approach; the two finished children carry the fight to the close
    // and then to the strike.
    for (int step = 0; step < 2; ++step) {
        fight->SetChild(new eScripted(eOrder::Done));
        fight->Execute();
    }
    ASSERT_EQ(fight->state, Order::eFight::StateStrike);
    // A copy through text starts afresh; a saved game goes on.
    EXPECT_EQ(Written(*fight).find('{'), std::string::npos);
    // The mask is shared by everything that saves, so it is set for this one write and cleared at
    // once. With it the fight also writes the block in braces that holds its progress.
    Scene::SetSaveContentMask(Scene::SaveGameState);
    const std::string saved = Written(*fight);
    Scene::SetSaveContentMask(0);
    Order::eFight loaded;
    eSDLReader reader(eSDLSource{saved});
    loaded.Load(reader);
    EXPECT_TRUE(loaded.IsResumed());
    EXPECT_EQ(loaded.state, Order::eFight::StateStrike);
    EXPECT_EQ(loaded.hitTime, fight->hitTime);
    EXPECT_EQ(loaded.blow, fight->blow);
    const auto* animation = dynamic_cast<const Order::ePlayAnimation*>(loaded.GetChild());
    ASSERT_NE(animation, nullptr);
    EXPECT_EQ(animation->GetAnimation(), "punch");
    // It goes on from the strike: the blow lands as its animation ends. No
    // world here to find his id in, so the opponent is given back by hand.
    loaded.target.SetActor(enemy.Get(), eTag::Empty());
    // The owner is not part of what Load gives back, so he is set before the order runs.
    loaded.SetOwner(soldier.Get());
    loaded.SetChild(new eScripted(eOrder::Done));
    EXPECT_EQ(loaded.Execute(), eOrder::Running);
    EXPECT_TRUE(Struck());
    EXPECT_EQ(loaded.state, Order::eFight::StateClose);
    // This order lives on the stack and not in the fixture's list, so it is stopped here, while
    // both men still exist.
    loaded.Stop();
}

TEST_F(FightOrder, AnOpponentGoneMidStrikeFailsTheFightWithoutAHit)
{
    Order::eFight* fight = Own(Order::eFight::Create(enemy.Get()));
    fight->Execute();
    for (int step = 0; step < 2; ++step) {
        fight->SetChild(new eScripted(eOrder::Done));
        fight->Execute();
    }
    ASSERT_EQ(fight->state, Order::eFight::StateStrike);
    // Without an armed hit the last check would pass for the wrong reason.
    ASSERT_NE(fight->hitTime, 0);
    // The child keeps running, so the failure can come only from the lost opponent and not from
    // the animation.
    fight->SetChild(new eScripted(eOrder::Running));
    // What his removal from the world tells those holding him.
    enemy->Deliver(7);
    enemy.Reset();
    EXPECT_EQ(fight->Execute(), eOrder::Failed);
    EXPECT_FALSE(Struck());
}

TEST_F(FightOrder, ASavedFightWithANonPositiveOrBrokenMeleeSpeedIsRefused)
{
    // Agility 2 makes the saved speed a plain "2", which the loop looks for before it swaps the
    // word.
    GiveAgility(*soldier);
    Order::eFight* fight = Own(Order::eFight::Create(enemy.Get()));
    fight->Execute();
    Scene::SetSaveContentMask(Scene::SaveGameState);
    const std::string saved = Written(*fight);
    Scene::SetSaveContentMask(0);
    // The block reads state, hit time, radius, speed: swap the speed word.
    const size_t open = saved.find('{');
    ASSERT_NE(open, std::string::npos);
    // Zero is tried in two spellings, as it has to be caught as a number and not as a text.
    for (const char* speed : {"0", "-1", "0.0"}) {
        std::string bad = saved;
        size_t at = open + 1;
        // Each round goes to the start of a word and then to the blank after it, so three rounds
        // pass state, hit time and radius. In a block starting "{0 0 0 2 " the position runs 1, 2,
        // 4, 6, and the search after the loop stops at 7, on the speed.
        for (int word = 0; word < 3; ++word) {
            at = bad.find_first_not_of(" \t\n", at);
            at = bad.find_first_of(" \t\n", at);
        }
        at = bad.find_first_not_of(" \t\n", at);
        const size_t end = bad.find_first_of(" \t\n", at);
        // Fails the test if the order of the saved words changes, where otherwise another field
        // would be spoilt and the throw would prove nothing about the speed.
        ASSERT_EQ(bad.substr(at, end - at), "2") << saved;
        bad.replace(at, end - at, speed);
        Order::eFight broken;
        eSDLReader reader(eSDLSource{bad});
        EXPECT_THROW(broken.Load(reader), std::exception) << speed;
    }
}

TEST_F(FightOrder, ItsRegisteredNameMakesAFightWithNoTarget)
{
    std::unique_ptr<eOrder> made(eOrder::CreateByName("eFight"));
    ASSERT_NE(made, nullptr);
    // Nobody owns this fight, so it is looked at but not executed.
    EXPECT_STREQ(made->GetName(), "eFight");
    EXPECT_TRUE(static_cast<Order::eFight&>(*made).target.IsNone());
}

} // namespace

namespace {

// Blows read from their files for the landing tests.
class Blows : public FightOrder
{
protected:
};

} // namespace

// The side the blow comes from and whether it knocks down choose the dying
// fall; a sure chance stays sure whatever the abilities say.
TEST_F(Blows, ALandedBlowSetsKillFlagsBySideAndKnockDown)
{
    // The target stands at 40 facing +x, so an attacker at 80 is in front and one at 0 behind. The
    // low four bits are the same in all rows; 0x40 goes with a blow from the front, 0x80 with one
    // from behind, 0x10 with no knock-down and 0x20 with one: 0x80 + 0x20 + 0x0F = 0xAF. The last
    // two rows lie on either side of the chance at which resistance stops counting.
    const struct
    {
        const char* name;
        float attackerX;
        const char* chance;
        const char* defenderPerk;
        uint32_t flags;
    } cases[] = {
        {"front, no knock-down", 80.0f, "0", "", 0x5F},
        {"behind, knocked down", 0.0f, "1", "", 0xAF},
        {"0.99 ignores a full resistance", 0.0f, "0.99", "{avoidance \"wall\"}", 0xAF},
        {"0.98 with a full resistance never knocks", 0.0f, "0.98", "{avoidance \"wall\"}", 0x9F},
    };
    HumanTest::DefineAbilities("{avoidance {level \"wall\" {knockdown_melee 1}}}");
    int serial = 0;
    for (const auto& c : cases) {
        const std::string path = "/set/blow/case" + std::to_string(++serial) + ".set";
        // Both orientations carry the same chance, so the side is decided by where the attacker
        // stands and not by the file.
        IOTest::AddRepositoryFile(path, std::string("{blow {Self {Animation \"kick\"} {enable_items \"hands_empty\"}}"
                                                    " {Opponent {Orientation Front} {Movement Stand} {Damage 3 0.2}"
                                                    " {knock_down_chance ") +
                                            c.chance + "} {knock_down_time 2}}"
                                                       " {Opponent {Orientation Back} {Movement Stand} {Damage 3 0.2}"
                                                       " {knock_down_chance " +
                                            c.chance + "} {knock_down_time 2}} {tags \"basic\"}}");
        // Blows from the round before are freed here, so the pointer is fetched anew each time and
        // not kept across rounds.
        Human::FreeBlows();
        const Human::eBlow* blow = Human::LoadBlowFile(path);
        ASSERT_NE(blow, nullptr);
        // A new man for each case, so that kill flags and an armed knock-down do not carry over.
        eRefPtr<eHuman> target = Soldier({40.0f, 0.0f, 0.0f});
        if (*c.defenderPerk)
            HumanTest::GivePerks(*target, "", c.defenderPerk);
        soldier->Placement().T = Vector3(c.attackerX, 0.0f, 0.0f);
        // Turns the attacker towards the target: at 80 he faces -x, at 0 he faces +x. Facing away
        // he would be outside the 45 degrees and the blow could not hit.
        soldier->Placement().X = Vector3(c.attackerX > 40.0f ? -1.0f : 1.0f, 0.0f, 0.0f);
        ASSERT_TRUE(blow->CanHit(*soldier, *target)) << c.name;
        // Each case starts from the same point of the random sequence, so its result does not hang
        // on how many draws the earlier ones made.
        XRnd::Current().Restore(12345, 0);
        blow->Apply(*soldier, *target);
        EXPECT_EQ(target->GetKillFlags(), c.flags) << c.name;
        // Armed in all four rows, those without a knock-down included, so the kill flags are what
        // tells the two apart.
        EXPECT_EQ(target->IsKnockDownArmed(), true) << c.name;
    }
}

TEST_F(Blows, SeveralCandidatesDrawOnceAndOneDrawsNothing)
{
    IOTest::AddRepositoryFile("/set/blow/jab.set", "{blow {Self {Animation \"jab\"} {enable_items \"hands_empty\"}}"
                                                   " {Opponent {Orientation Back} {Movement Stand}} {tags \"basic\"}}");
    IOTest::AddRepositoryFile("/set/blow/kick.set", "{blow {Self {Animation \"kick\"} {enable_items \"hands_empty\"}}"
                                                    " {Opponent {Orientation Back} {Movement Stand Squat}} {tags \"leg\"}}");
    Human::LoadBlows();
    // Punch from SetUp, jab and kick: loading a second time does not add the punch twice.
    ASSERT_EQ(Human::Blows().size(), 3u);
    // The draw is counted on the synchronised generator; the one in use before is kept and put
    // back below.
    XRnd* previous = XRnd::SetCurrent(&XRnd::synced);
    XRnd::Current().Restore(5, 0);
    // Taken before the draw, as this is the slot the draw's tag will go into.
    const int ring = XRndTagRing::Position();
    EXPECT_NE(Human::ChooseBlow(*soldier, *enemy), nullptr);
    EXPECT_EQ(XRnd::Current().Count(), 1u) << "jab and punch are both basic";
    // The mask wraps the position: from the last slot, Size - 1, the next one is 0.
    EXPECT_EQ(XRndTagRing::Position(), (ring + 1) & (XRndTagRing::Size - 1)) << "the draw's tag, once";
    EXPECT_STREQ(XRndTagRing::Entry(ring), "rnd:h.fgt.apb.sbd");
    XRnd::SetCurrent(previous);
    // With strokes "leg" he knows the kick and no longer the basic blows, so one candidate is left
    // and there is nothing to draw for.
    HumanTest::GivePerks(*soldier, "{melee {level \"kicker\" {strokes \"leg\"}}}", "{melee \"kicker\"}");
    XRnd::Current().Restore(5, 0);
    const Human::eBlow* only = Human::ChooseBlow(*soldier, *enemy);
    ASSERT_NE(only, nullptr);
    EXPECT_EQ(only->animation.Str(), "kick");
    EXPECT_EQ(XRnd::Current().Count(), 0u);
    EXPECT_TRUE(Human::CanFight(*soldier));
    // Within 2 units nobody is struck; a wall between them stops the blow.
    enemy->Placement().T = Vector3(1.0f, 0.0f, 0.0f);
    EXPECT_EQ(Human::ChooseBlow(*soldier, *enemy), nullptr);
    // Back to the distance at which a blow was found above, so that the missing blow can be put
    // down to the wall.
    enemy->Placement().T = Vector3(40.0f, 0.0f, 0.0f);
    s_struck = nullptr;
    EXPECT_EQ(Human::ChooseBlow(*soldier, *enemy), nullptr);
}

TEST_F(Blows, ABadBlowFileIsFatalWithItsWord)
{
    // Each text has one word the reader does not know, at a different place: inside Self, as an
    // orientation, after a valid movement, inside Opponent, and directly in the blow.
    const char* texts[] = {
        "{blow {Self {Sound \"x\"}}}",
        "{blow {Opponent {Orientation Left}}}",
        "{blow {Opponent {Movement Stand Fly}}}",
        "{blow {Opponent {Weight 3}}}",
        "{blow {Reach 3}}",
    };
    for (const char* text : texts) {
        // The same path is written again each round, so the load below reads the newest text.
        IOTest::AddRepositoryFile("/set/blow/bad.set", text);
        EXPECT_FATAL(Human::LoadBlowFile("/set/blow/bad.set"), "unexpected token");
    }
    // A wrong outermost word is told apart from a wrong word inside the block and has its own
    // message.
    IOTest::AddRepositoryFile("/set/blow/odd.set", "{stroke}");
    EXPECT_FATAL(Human::LoadBlowFile("/set/blow/odd.set"), "Wrong file signature");
}
