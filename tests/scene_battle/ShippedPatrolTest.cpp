// The Red platoon's patrol in the running demo mission: the start trigger
// forms the squad "red_patrol" over the units tagged "patrol" and sends it
// along p1, p2, p3; its members walk there on their own move orders, and at
// p3 the waypoint's statements raise "patrol_done". A save in the middle of
// the route goes on quant for quant as the unsaved game.
#include "SceneFixture.h"

#include "scene/eSceneIds.h"
#include "script/mission/eHelper.h"
#include "script/mission/eHelperEvent.h"
#include "script/mission/eHelperWaypoint.h"
#include "units/actor/eActor.h"
#include "units/actor/eSquad.h"
#include "units/eBrain.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

namespace {

constexpr int kMostQuants = 6000;

class ShippedPatrol : public SceneTest::eShippedFixture
{
protected:
    static Actor::eSquad* Patrol() { return Actor::eSquad::FindByName(eTag("red_patrol")); }
    static bool Done() { return Helper::Events().GetState(eTag("patrol_done")).value_or(false); }
    static std::string At()
    {
        const Actor::eSquad* squad = Patrol();
        return squad ? squad->waypoint.CurrentName() : std::string("(no squad)");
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
    ASSERT_GE(squad->members.size(), 2u);
    EXPECT_EQ(At(), "p1");
    EXPECT_FALSE(Done());
    const Vector3 start = squad->members.front().actor->GetPosition();
    std::vector<std::string> visited{At()};
    // Each member's way, quant by quant: a walk takes small steps, where a
    // unit put on its target would jump.
    std::map<const eActor*, Vector3> was;
    float longestStep = 0.0f, leaderWay = 0.0f;
    int quants = 0;
    for (; quants < kMostQuants && !Done(); ++quants) {
        for (const Actor::eSquad::eMember& member : Patrol()->members)
            was[member.actor] = member.actor->GetPosition();
        eQuantControl::Instance().RunQuant();
        ASSERT_NE(Patrol(), nullptr);
        if (visited.back() != At())
            visited.push_back(At());
        for (const Actor::eSquad::eMember& member : Patrol()->members) {
            const auto found = was.find(member.actor);
            if (found == was.end())
                continue;
            const float step = (member.actor->GetPosition() - found->second).Length();
            longestStep = std::max(longestStep, step);
            if (member.actor == Patrol()->members.front().actor)
                leaderWay += step;
        }
    }
    EXPECT_TRUE(Done()) << "the squad is at " << At() << " after " << quants << " quants";
    EXPECT_LT(longestStep, 10.0f) << "no member is carried to its target";
    EXPECT_GT(leaderWay, 100.0f) << "the leader walked the route";
    ASSERT_GE(visited.size(), 3u);
    EXPECT_EQ(visited[0], "p1");
    EXPECT_EQ(visited[1], "p2");
    EXPECT_EQ(visited[2], "p3");
    const Vector3 end = Patrol()->members.front().actor->GetPosition();
    EXPECT_GT((end - start).Length(), 20.0f) << "the leader left where he stood";
}

TEST_F(ShippedPatrol, ASaveMidRouteGoesOnQuantForQuantAsTheUnsavedGame)
{
    // The unsaved walk: each quant's checksum, and the quant the squad first
    // heads past p1.
    std::vector<uint32_t> plain;
    int pastP1 = -1;
    StartDemo();
    RunQuants(2);
    ASSERT_NE(Patrol(), nullptr);
    for (int q = 0; q < kMostQuants && !Done(); ++q) {
        eQuantControl::Instance().RunQuant();
        plain.push_back(Scene::GetScene()->GetQuantChecksum());
        if (pastP1 < 0 && At() != "p1")
            pastP1 = q;
    }
    ASSERT_TRUE(Done());
    ASSERT_GE(pastP1, 0);
    Scene::Manager()->Unload();

    // Saved some quants past p1, on the way to p2.
    const int saveAt = pastP1 + 20;
    ASSERT_LT(saveAt, int(plain.size()));
    StartDemo();
    RunQuants(2);
    RunQuants(saveAt);
    const std::string at = At();
    ASSERT_NE(at, "p1");
    ASSERT_FALSE(Done());
    ASSERT_TRUE(SaveAndReload("@/profiles/tester/save/patrol_route/"));
    ASSERT_NE(Patrol(), nullptr) << "the named squad comes back";
    EXPECT_EQ(At(), at);
    int q = saveAt;
    for (; q < int(plain.size()) && !Done(); ++q) {
        eQuantControl::Instance().RunQuant();
        ASSERT_EQ(Scene::GetScene()->GetQuantChecksum(), plain[size_t(q)]) << "quant " << q << " after the load";
    }
    EXPECT_TRUE(Done());
    EXPECT_EQ(q, int(plain.size())) << "the loaded game ends the route on the same quant";
}
