// Path tasks: the straight line while it costs at most 1.3 times its
// length, the search past that, the human target rings turned by the
// actor's id, the area tasks, and what a clone keeps.
#include "tests/ai/paths/PatherFixture.h"

#include "ai/paths/eGridSearch.h"
#include "ai/paths/ePP_Tasks.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>

using namespace PatherTest;

namespace {

class PatherTasks : public ePatherFixture
{
protected:
    void SetUp() override
    {
        ePatherFixture::SetUp();
        GroundGrid(48, Flat, [](int, int) { return eCellClasses{Scene::PPGround, 0}; });
        Obstacles("{obstacles {crate {walker 50} {tank 40} {flag_human}}}");
    }
};

} // namespace

TEST_F(PatherTasks, TheStraightLineStandsUntilItCostsTooMuch)
{
    const Pather::eAgent agent = Agent(1);
    Pather::Task::ePoint task({300, 100}, false);
    Pather::ePath path;
    ASSERT_TRUE(task.Plan(agent, path, {100, 100}));
    EXPECT_EQ(path.points.size(), 2u);
    EXPECT_FLOAT_EQ(path.cost, 200.0f);

    // 40 more on 200 is within 1.3 times: still straight.
    AddBox({190, 90}, {210, 110}, 0);
    ASSERT_TRUE(task.Plan(agent, path, {100, 100}));
    EXPECT_EQ(path.points.size(), 2u);
    EXPECT_FLOAT_EQ(path.cost, 240.0f);

    // A second crate: 280 > 260, so the search goes round.
    AddBox({240, 90}, {260, 110}, 0);
    ASSERT_TRUE(task.Plan(agent, path, {100, 100}));
    EXPECT_GT(path.points.size(), 2u);
    EXPECT_LT(path.cost, 280.0f);
    EXPECT_EQ(path.points.back().x, 100.0f);
}

TEST_F(PatherTasks, AStartOnItsTargetGivesTwoEqualPoints)
{
    Pather::Task::ePointExact task({150, 150});
    Pather::ePath path;
    ASSERT_TRUE(task.Plan(Agent(1), path, {150, 150}));
    ASSERT_EQ(path.points.size(), 2u);
    EXPECT_EQ(path.cost, 0.0f);
    EXPECT_EQ(path.points[0].x, path.points[1].x);
}

TEST_F(PatherTasks, HumansAskingForATakenSpotTryRingsTurnedByTheirId)
{
    AddBox({190, 190}, {210, 210}, 0);
    const Vector2 taken(200, 200);
    Vector2 found[2];
    for (int i = 0; i < 2; ++i) {
        eRefPtr<eActor> actor = MakeActor();
        actor->SetActorId(uint16_t(i * 3));
        Pather::eAgent agent;
        agent.SetEntity(actor.Get());
        found[i] = Pather::Task::AdjustHumanTarget(agent, {100, 200}, taken);
        Pather::eAgent avoid = agent;
        avoid.flags |= Pather::AvoidHumans;
        EXPECT_FALSE(Pather::IsBlocked(avoid, found[i]));
        // On a ring of 2k radii.
        const float rings = Vector2::Distance(found[i], taken) / (2.0f * agent.profile->radius);
        EXPECT_NEAR(rings, std::round(rings), 1e-3f);
        EXPECT_GE(rings, 1.0f);
    }
    EXPECT_FALSE(found[0] == found[1]) << "two units asking for one spot try different ones";

    // Farther than 10 m the target stands; other types never move it.
    const Pather::eAgent walker = Agent(0);
    EXPECT_TRUE(Pather::Task::AdjustHumanTarget(walker, {-100, 200}, taken) == taken);
    EXPECT_TRUE(Pather::Task::AdjustHumanTarget(Agent(1), {100, 200}, taken) == taken);
}

TEST_F(PatherTasks, AreaTasksEnterAndLeave)
{
    const eBoundingCircle2 area({300.0f, 300.0f}, 60.0f);
    const Pather::eAgent agent = Agent(1);
    Pather::Task::eAreaInside inside(area);
    EXPECT_TRUE(inside.AcceptsPoint({300, 320}));
    EXPECT_FALSE(inside.AcceptsPoint({100, 100}));
    Pather::ePath path;
    ASSERT_TRUE(inside.Plan(agent, path, {310, 300}));
    EXPECT_EQ(path.cost, 0.0f) << "already inside";
    ASSERT_TRUE(inside.Plan(agent, path, {100, 300}));
    const Vector2 entry = path.points.front().XY();
    EXPECT_TRUE(area.ContainsPoint2(entry));
    EXPECT_LT(Vector2::Distance(entry, {240, 300}), 9.0f) << "just inside the edge";

    Pather::Task::eAreaOutside outside(area);
    EXPECT_TRUE(outside.AcceptsPoint({300, 300}));
    ASSERT_TRUE(outside.Plan(agent, path, {300, 300}));
    EXPECT_FALSE(area.ContainsPoint2(path.points.front().XY()));
    EXPECT_EQ(path.points.back().x, 300.0f);
}

TEST_F(PatherTasks, ClonesStartAfresh)
{
    Pather::Task::ePoint task({10, 20}, false);
    task.optimize = false;
    task.costLimit = 7.0f;
    std::unique_ptr<Pather::Task::eGeneric> copy(task.Clone());
    auto* point = dynamic_cast<Pather::Task::ePoint*>(copy.get());
    ASSERT_NE(point, nullptr);
    EXPECT_TRUE(point->nearestByRule);
    EXPECT_TRUE(point->optimize);
    EXPECT_EQ(point->costLimit, 100000.0f);
    Vector2 target;
    point->GetTargetPoint(target);
    EXPECT_TRUE(target == Vector2(10, 20));
}

TEST_F(PatherTasks, ATargetThatIsNoNumberGivesNoPath)
{
    // Clamped into the box, such a target would send the unit to a map
    // corner; for a human it fell through the rings to a stay-put path.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    for (uint8_t type : {uint8_t(0), uint8_t(1)})
        for (const Vector2& target : {Vector2(nan, 100), Vector2(100, nan), Vector2(inf, 100), Vector2(-inf, -inf)}) {
            Pather::ePath path;
            path.done = true;
            Pather::Task::ePoint point(target, true);
            EXPECT_FALSE(point.Plan(Agent(type), path, {100, 100})) << int(type) << " " << target.x << " " << target.y;
            EXPECT_FALSE(path.done);
            EXPECT_TRUE(path.points.empty());
            Pather::Task::ePointExact exact(target);
            EXPECT_FALSE(exact.Plan(Agent(type), path, {100, 100})) << int(type);
            // Nor from a start that is no number.
            Pather::Task::ePoint back({100, 100}, true);
            EXPECT_FALSE(back.Plan(Agent(type), path, target)) << int(type);
        }
}
