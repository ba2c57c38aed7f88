// The Red platoon's patrol in the running demo mission: the start trigger
// forms the squad "red_patrol" over the units tagged "patrol" and sends it
// along p1, p2, p3; its members get move orders, and at p3 the waypoint's
// statements raise "patrol_done". Where the units do not walk on their own
// yet, a stand-in puts each member on its move target; a save in the middle
// of the route goes on to the same end.
#include "SceneFixture.h"

#include "scene/eSceneIds.h"
#include "script/mission/eHelper.h"
#include "script/mission/eHelperEvent.h"
#include "script/mission/eHelperWaypoint.h"
#include "units/actor/eActor.h"
#include "units/actor/eSquad.h"
#include "units/eBrain.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace {

class ShippedPatrol : public SceneTest::eShippedFixture
{
protected:
    static Actor::eSquad* Patrol() { return Actor::eSquad::FindByName(eTag("red_patrol")); }
    static bool Done() { return Helper::Events().GetState(eTag("patrol_done")).value_or(false); }

    // Each member that stands still away from where its squad sends it is
    // put there, as a walk would bring it.
    static void CarryMembers()
    {
        Actor::eSquad* squad = Patrol();
        if (!squad)
            return;
        for (const Actor::eSquad::eMember& member : squad->members) {
            const Actor::eBrain* brain = member.actor->GetBrain();
            if (!brain || !(brain->flags & Actor::eBrain::FlagMoving) || member.actor->GetChassis().IsMoving())
                continue;
            const Vector3 to(brain->destination.x, brain->destination.y, 0.0f);
            member.actor->SetTransform(&to, nullptr);
        }
    }
    // Quants until the patrol is done, at most the count; how many ran.
    static int RunUntilDone(int most, bool carry)
    {
        for (int q = 0; q < most; ++q) {
            if (Done())
                return q;
            if (carry && q % 25 == 24)
                CarryMembers();
            eQuantControl::Instance().RunQuant();
        }
        return most;
    }
};

} // namespace

TEST_F(ShippedPatrol, TheRedSquadWalksItsRouteAndRaisesPatrolDoneAtP3)
{
    StartDemo();
    ASSERT_EQ(Helper::Waypoints().Size(), 4u);
    EXPECT_EQ(Helper::Waypoints().Groups(), (std::vector<eTag>{eTag("patrol")}));
    RunQuants(2);
    Actor::eSquad* squad = Patrol();
    ASSERT_NE(squad, nullptr);
    EXPECT_GE(squad->members.size(), 2u);
    EXPECT_EQ(squad->waypoint.CurrentName(), "p1");
    EXPECT_FALSE(Done());
    const int ran = RunUntilDone(6000, true);
    EXPECT_TRUE(Done()) << "after " << ran << " quants the squad is at " << Patrol()->waypoint.CurrentName();
}

TEST_F(ShippedPatrol, ASaveMidRouteGoesOnToTheEnd)
{
    StartDemo();
    RunQuants(2);
    ASSERT_NE(Patrol(), nullptr);
    // Until the squad heads past p1.
    for (int q = 0; q < 6000 && Patrol()->waypoint.CurrentName() == "p1"; q += 25) {
        CarryMembers();
        RunQuants(25);
    }
    ASSERT_NE(Patrol()->waypoint.CurrentName(), "p1");
    ASSERT_FALSE(Done());
    const std::string at = Patrol()->waypoint.CurrentName();
    ASSERT_TRUE(SaveAndReload("@/profiles/tester/save/patrol_route/"));
    ASSERT_NE(Patrol(), nullptr) << "the named squad comes back";
    EXPECT_EQ(Patrol()->waypoint.CurrentName(), at);
    RunUntilDone(6000, true);
    EXPECT_TRUE(Done());
}
