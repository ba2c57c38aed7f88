// The move action's preparation of the units it sends, on the demo's blue
// squad (the first rifleman leads four): a leader sent alone starts his
// squad over (its task dropped, its step due 50 ms on, a new task of his
// move), a double click stands a lying soldier up before he runs while a
// plain click leaves his pose, the whole squad sent together walks at its
// leader's normal pace, "rotate" turns a unit toward the click and
// "accelerate" runs from standing.
#include "tests/scene_battle/SceneFixture.h"

#include "ai/orders/ePlayerMoveOrders.h"
#include "game_ui/control/eActionKindSupport.h"
#include "units/eOrder.h"
#include "game_ui/control/ePlayerActions.h"
#include "scene/eSceneIds.h"
#include "units/actor/eActor.h"
#include "units/actor/eSquad.h"
#include "units/actor/eTalkExtender.h"
#include "units/chassis/eChassis.h"
#include "units/chassis/eChassisFoot.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using namespace Interface::Action;

constexpr uint16_t kLeader = 0x8000, kSecond = 0x8001;

class ShippedMoveAction : public SceneTest::eShippedFixture
{
protected:
    void SetUp() override
    {
        eShippedFixture::SetUp();
        LoadActions();
        StartDemo();
        RunQuants(2);
    }
    void TearDown() override
    {
        eShippedFixture::TearDown();
        ReleaseActions();
    }
    static eActor* Unit(uint16_t id) { return eActor::Cast(Scene::FindEntityById(id)); }
    static Interface::Action::eTarget AtPoint(const Vector3& point)
    {
        Interface::Action::eTarget target;
        target.anchor.SetPoint(point);
        return target;
    }
};

} // namespace

TEST_F(ShippedMoveAction, ALeaderSentAloneStartsHisSquadOver)
{
    eActor* leader = Unit(kLeader);
    ASSERT_NE(leader, nullptr);
    Actor::eSquad* squad = Actor::eSquad::OfActor(*leader);
    ASSERT_NE(squad, nullptr);
    ASSERT_EQ(squad->commander, leader);
    ASSERT_GE(squad->members.size(), 2u);
    squad->stepTimer.Start(5000);
    squad->SetMoveTask(Order::eAdvance::Create(Vector2(0, 0)));
    const eOrder* before = squad->moveTask;
    const int32_t now = eQuantControl::Instance().GetGameTime();
    const Vector3 point = leader->GetPosition() + Vector3(300, 100, 0);
    FindAction("move")->Perform({leader}, AtPoint(point), 0);
    EXPECT_EQ(squad->stepTimer.GetDeadline(), now + 50) << "the squad's step comes due 50 ms on";
    ASSERT_NE(squad->moveTask, nullptr);
    EXPECT_NE(squad->moveTask, before) << "the old task went";
    EXPECT_STREQ(squad->moveTask->GetName(), "eAdvance");
}

TEST_F(ShippedMoveAction, ADoubleClickStandsASoldierUpBeforeHeRuns)
{
    eActor* soldier = Unit(kSecond);
    ASSERT_NE(soldier, nullptr);
    Actor::eChassis& chassis = soldier->GetChassis();
    ASSERT_EQ(chassis.owner, soldier);
    struct
    {
        uint8_t modifiers;
        int pose;
        int mode;
    } const rows[] = {
        {0, 1, 1},
        {ModDoubleClick, 0, 2},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(int(row.modifiers));
        chassis.SetPose(1);
        SetMovePace(*soldier, row.modifiers);
        EXPECT_EQ(chassis.requestedMovementType, row.pose);
        EXPECT_EQ(dynamic_cast<Actor::eChassisFoot&>(chassis).requestedMode, row.mode)
            << "the pace asked for (a lying soldier runs once he is up)";
    }
}

TEST_F(ShippedMoveAction, ASquadSentWholeWalksAtItsLeadersPace)
{
    eActor* leader = Unit(kLeader);
    ASSERT_NE(leader, nullptr);
    Actor::eSquad* squad = Actor::eSquad::OfActor(*leader);
    ASSERT_NE(squad, nullptr);
    std::vector<eActor*> units;
    for (const Actor::eSquad::eMember& member : squad->members)
        units.push_back(member.actor);
    ASSERT_GE(units.size(), 2u);
    for (eActor* unit : units)
        unit->GetChassis().movementMode = 2;
    const Vector3 point = leader->GetPosition() + Vector3(300, 100, 0);
    FindAction("move")->Perform(units, AtPoint(point), 0);
    EXPECT_EQ(Actor::eSquad::OfActor(*leader), squad) << "the squad they form exactly";
    for (eActor* unit : units)
        EXPECT_EQ(unit->GetChassis().movementMode, 1) << "the walk of the leader's normal pace";
}

// "rotate" turns each unit toward what was clicked unless that is himself;
// "accelerate" stands a lying soldier up and asks for the run.
TEST_F(ShippedMoveAction, RotateTurnsTowardTheClickAndAccelerateRunsFromStanding)
{
    eActor* soldier = Unit(kSecond);
    ASSERT_NE(soldier, nullptr);
    std::vector<std::pair<eActor*, std::string>> given;
    SetOrderWatch([&given](eActor& unit, eOrder& order, int32_t, int32_t) { given.emplace_back(&unit, order.GetName()); });
    Interface::Action::eTarget self;
    self.anchor.SetEntityPoint(soldier->GetPosition(), soldier, eTag());
    struct
    {
        const char* what;
        Interface::Action::eTarget target;
        size_t orders;
    } const rows[] = {
        {"a point", AtPoint(soldier->GetPosition() + Vector3(0, 200, 0)), 1},
        {"himself", self, 0},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        given.clear();
        FindAction("rotate")->Perform({soldier}, row.target, 0);
        ASSERT_EQ(given.size(), row.orders);
        if (row.orders)
            EXPECT_EQ(given[0].second, "eLookAt");
    }
    SetOrderWatch(nullptr);

    Actor::eChassis& chassis = soldier->GetChassis();
    chassis.SetPose(1);
    FindAction("accelerate")->Perform({soldier}, AtPoint(soldier->GetPosition()), 0);
    EXPECT_EQ(chassis.requestedMovementType, 0) << "up first";
    EXPECT_EQ(dynamic_cast<Actor::eChassisFoot&>(chassis).requestedMode, 2) << "then the run";
}

// Every unit "move" starts hands his talk the event 2 (he says he is off),
// the lone soldier and each member of a group the squad does not move alike;
// a unit the squad moves gets nothing of its own.
TEST_F(ShippedMoveAction, AUnitSentOffTellsHisTalkEventTwo)
{
    eActor* leader = Unit(kLeader);
    eActor* soldier = Unit(kSecond);
    ASSERT_NE(leader, nullptr);
    ASSERT_NE(soldier, nullptr);
    auto talkOf = [](eActor& unit) { return dynamic_cast<Actor::eTalkExtender*>(unit.FindExtender(eTag("talk"))); };
    Actor::eTalkExtender* talk = talkOf(*soldier);
    ASSERT_NE(talk, nullptr) << "the demo's riflemen talk";
    ASSERT_TRUE(Actor::CanTalk(*soldier));
    ASSERT_NE(talk->Scanner().LastEvent(), 2) << "nothing said it before";
    const Vector3 point = soldier->GetPosition() + Vector3(200, 50, 0);
    FindAction("move")->Perform({soldier}, AtPoint(point), 0);
    EXPECT_EQ(talk->Scanner().LastEvent(), 2) << "a lone soldier sent off";

    // The whole squad sent together: the squad moves its members, none is started.
    Actor::eSquad* squad = Actor::eSquad::OfActor(*leader);
    ASSERT_NE(squad, nullptr);
    std::vector<eActor*> units;
    for (const Actor::eSquad::eMember& member : squad->members)
        if (member.actor) {
            units.push_back(member.actor);
            if (Actor::eTalkExtender* mate = talkOf(*member.actor))
                mate->Scanner().OnEvent(1, 0);
        }
    ASSERT_GE(units.size(), 2u);
    FindAction("move")->Perform(units, AtPoint(point), 0);
    for (eActor* unit : units)
        if (Actor::eTalkExtender* mate = talkOf(*unit))
            EXPECT_EQ(mate->Scanner().LastEvent(), 1) << "a member the squad moves";
}
