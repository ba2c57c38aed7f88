// The moving-unit registry's conflict rules and the path chaining and
// measuring operations, as tables of cases.
#include "tests/ai/paths/PatherFixture.h"

#include "ai/paths/ePP_Prediction.h"
#include "core/eQuantControl.h"
#include "entity/eGameEntityServices.h"

#include <gtest/gtest.h>

namespace {

using Pather::ePrediction;
using Pather::ePredictionRegistry;

// Tests run at game time 10000, which is also when the tracks start, as Track is given no time of
// its own. Each test registers tracks for actors the fixture keeps alive, then asks the shared
// registry who has to wait.
class PatherPrediction : public PatherTest::ePatherFixture
{
protected:
    void SetUp() override
    {
        ePatherFixture::SetUp();
        Pather::InstallPatherServices();
        eQuantControl::Instance().SetGameTime(10000);
    }
    void TearDown() override
    {
        // The registry is shared between tests, so it is emptied first, while the actors its
        // records belong to are still held.
        ePredictionRegistry::Get().Reset();
        Pather::RemovePatherServices();
        actors.clear();
        ePatherFixture::TearDown();
    }

    // The slot id is set by hand because it settles ties between equal priorities. The returned
    // reference stays valid when the list grows, since the list holds counted pointers and not the
    // actors themselves.
    eActor& Actor(int16_t id, int chassisKind)
    {
        eRefPtr<eActor> actor = MakeActor(false);
        actor->SetSlotId(id);
        kinds.push_back(chassisKind);
        actors.push_back(actor);
        return *actor;
    }
    // A straight track from a to b sampled every 100 ms over 3 s.
    ePrediction Track(eActor& actor, int kind, const Vector2& a, const Vector2& b, int priority = 0,
                      bool alwaysFirst = false)
    {
        ePrediction p(actor, 100, alwaysFirst);
        p.chassisKind = kind;
        p.priority = priority;
        p.radius = 10.0f;
        // 31 points make 30 steps of 100 ms, so the last point falls at 3000 ms. From (0,0) to
        // (300,0) that is 10 units a step.
        for (int i = 0; i <= 30; ++i)
            p.points.push_back(a + (b - a) * (float(i) / 30.0f));
        return p;
    }

    std::vector<eRefPtr<eActor>> actors;
    std::vector<int> kinds;
};

// Two tracks crossing at (150, 0) at the same moment.
TEST_F(PatherPrediction, WhoWaitsAtACrossing)
{
    struct eCase
    {
        const char* name;
        int kindA, kindB;
        int priorityA, priorityB;
        bool firstB;
        bool waitsA, waitsB;
    };
    // Both tracks reach (150, 0) after 1500 ms, so only kinds, priorities and the always-first
    // mark decide. In the third case both wait: a because b is always first, b because its own
    // priority is lower.
    const eCase cases[] = {
        {"equal priorities: the smaller id waits", 2, 3, 0, 0, false, true, false},
        {"the lower priority waits", 2, 3, 5, 1, false, false, true},
        {"an always-first track makes even the higher priority wait", 2, 3, 5, 1, true, true, true},
        {"two foot units never wait for each other", 1, 1, 0, 0, false, false, false},
        {"two trains never wait for each other", 4, 4, 0, 0, false, false, false},
        {"a foot unit and a vehicle do", 1, 2, 0, 0, false, true, false},
    };
    // Ids keep rising across the cases and a is made before b, so a has the smaller id in each of
    // them.
    int16_t id = 1;
    for (const eCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Without this, the tracks of earlier cases would still cross at the same place and time
        // and could make the new units wait.
        ePredictionRegistry::Get().Reset();
        eActor& a = Actor(id++, c.kindA);
        eActor& b = Actor(id++, c.kindB);
        ePredictionRegistry::Get().Register(Track(a, c.kindA, {0, 0}, {300, 0}, c.priorityA));
        ePredictionRegistry::Get().Register(Track(b, c.kindB, {150, -150}, {150, 150}, c.priorityB, c.firstB));
        EXPECT_EQ(ePredictionRegistry::Get().ShouldWait(a), c.waitsA);
        EXPECT_EQ(ePredictionRegistry::Get().ShouldWait(b), c.waitsB);
    }
}

TEST_F(PatherPrediction, PositionsConflictTimesAndRefresh)
{
    eActor& a = Actor(1, 2);
    eActor& b = Actor(2, 3);
    const Vector3 place(-40.0f, 5.0f, 0.0f);
    a.SetTransform(&place, nullptr);
    ePrediction pa = Track(a, 2, {0, 0}, {300, 0});
    Vector2 at;
    ASSERT_TRUE(pa.PositionAt(9000, at)) << "before the start: the unit's own place";
    EXPECT_EQ(at.x, a.GetPosition().x);
    // Halfway between the samples at 0 and 100 ms the position is interpolated between x = 0 and x
    // = 10.
    ASSERT_TRUE(pa.PositionAt(10050, at));
    EXPECT_NEAR(at.x, 5.0f, 0.001f);
    EXPECT_TRUE(pa.PositionAt(10000 + 2950, at));
    EXPECT_FALSE(pa.PositionAt(10000 + 3050, at)) << "past the last point there is no answer";

    ePredictionRegistry& registry = ePredictionRegistry::Get();
    registry.Register(pa);
    // A slow unit lingering at the crossing.
    registry.Register(Track(b, 3, {150, -15}, {150, 15}));
    int32_t first = 0;
    ASSERT_TRUE(registry.EarliestConflict(*registry.Find(a), *registry.Find(b), first));
    EXPECT_GE(first, 10000);
    // Unit a reaches x = 150 at 11500, while b is near the crossing during its whole track.
    EXPECT_LE(first, 11600);

    // A second later the waiting unit's schedule slides on: the meeting too.
    eQuantControl::Instance().SetGameTime(10800);
    // Sliding a's track by 800 ms moves its arrival at x = 150 from 11500 to 12300. That is still
    // before b's last point at 13000, so there is a later meeting to find.
    registry.Refresh(a);
    int32_t later = 0;
    ASSERT_TRUE(registry.EarliestConflict(*registry.Find(a), *registry.Find(b), later));
    EXPECT_GT(later, first);
}

TEST_F(PatherPrediction, TracksWithoutPointsAndGoneActorsConflictWithNothing)
{
    eActor& a = Actor(1, 2);
    eActor& b = Actor(2, 3);
    ePredictionRegistry& registry = ePredictionRegistry::Get();
    ePrediction empty(a, 100, false);
    empty.chassisKind = 2;
    registry.Register(empty);
    // The always-first mark would make a wait at any conflict, so a false answer can only come
    // from a's missing points.
    registry.Register(Track(b, 3, {0, 0}, {300, 0}, 0, true));
    EXPECT_FALSE(registry.ShouldWait(a)) << "no points: no box, no conflict";

    registry.Register(Track(a, 2, {150, -150}, {150, 150}));
    // Shows that b does hold a up, so that the change after b leaves proves something.
    ASSERT_TRUE(registry.ShouldWait(a));
    // The other actor leaves the scene: its track goes with it, and nothing
    // reads it afterwards.
    ASSERT_TRUE(Entity::GameEntityServices().leaveMovingRegistry);
    Entity::GameEntityServices().leaveMovingRegistry(b);
    EXPECT_EQ(registry.Find(b), nullptr);
    EXPECT_FALSE(registry.ShouldWait(a));
    // The chassis's removal takes only its own actor's record.
    Pather::RemovePrediction(b);
    // b's record was already gone, so removing it again has to leave a's alone.
    EXPECT_NE(registry.Find(a), nullptr);
    Pather::RemovePrediction(a);
    EXPECT_EQ(registry.Find(a), nullptr);
}

TEST_F(PatherPrediction, AFixedEntryInTheWayMakesTheUnitWait)
{
    eActor& a = Actor(1, 2);
    eActor& post = Actor(2, 0);
    const Vector3 place(30.0f, 0.0f, 0.0f);
    post.SetTransform(&place, nullptr);
    ePredictionRegistry& registry = ePredictionRegistry::Get();
    registry.Register(Track(a, 2, {0, 0}, {300, 0}));
    // The entry names the standing entity, the unit it concerns and a radius. post has no track,
    // so only this entry can hold a up; a's track passes its place at (30, 0) after 300 ms.
    registry.FixedEntries().push_back({&post, &a, 5.0f});
    EXPECT_TRUE(registry.ShouldWait(a));
    // Before "::" the name lookup ignores functions, so Actor means the namespace here and not the
    // fixture's helper.
    a.GetChassis().state |= Actor::eChassis::StateNoFixedEntries;
    EXPECT_FALSE(registry.ShouldWait(a)) << "the exempt unit";
    // The exemption is lifted first, so that the last check depends on the removed entry alone.
    a.GetChassis().state = 0;
    registry.RemoveEntity(post);
    EXPECT_TRUE(registry.FixedEntries().empty());
    EXPECT_FALSE(registry.ShouldWait(a));
}

// Points run from goal to start, with z as the cost counted from the start, so the first point
// carries the cost of the whole path. The empty check is needed because front() on an empty list
// is undefined.
Pather::ePath PathOf(std::initializer_list<Vector3> points, bool done = true)
{
    Pather::ePath path;
    path.points = points;
    path.done = done;
    path.cost = path.points.empty() ? 0.0f : path.points.front().z;
    return path;
}

TEST(PatherPathChain, ChainingAndDuplicates)
{
    // Goal first: from (0,0) to (10,0); the continuation from (10,0) to (10,20).
    Pather::ePath path = PathOf({{10, 0, 10}, {0, 0, 0}});
    // The continuation's costs are raised by the 10 already spent: (10,20) gets 20 + 10 = 30 and
    // goes to the front, while its own (10,0) is dropped.
    path.Chain(PathOf({{10, 20, 20}, {10, 0, 0}}));
    ASSERT_EQ(path.points.size(), 3u) << "the joint is not repeated";
    EXPECT_EQ(path.points[0].z, 30.0f) << "costs stay counted from the start";
    EXPECT_EQ(path.cost, 30.0f);

    struct eCase
    {
        const char* name;
        Pather::ePath continuation;
        bool done;
    };
    const eCase unchanged[] = {
        {"a continuation not done", PathOf({{10, 20, 20}, {10, 0, 0}}, false), true},
        {"a continuation of one point", PathOf({{10, 20, 20}}), true},
        {"a path not done", PathOf({{10, 20, 20}, {10, 0, 0}}), false},
    };
    for (const eCase& c : unchanged) {
        SCOPED_TRACE(c.name);
        Pather::ePath p = PathOf({{10, 0, 10}, {0, 0, 0}}, c.done);
        p.Chain(c.continuation);
        EXPECT_EQ(p.points.size(), 2u);
    }

    // The costs differ within each pair, so points are compared by place only.
    Pather::ePath repeated = PathOf({{5, 5, 3}, {5, 5, 2}, {1, 1, 1}, {1, 1, 0}});
    repeated.DropDuplicates();
    EXPECT_EQ(repeated.points.size(), 2u);
    Pather::ePath same = PathOf({{5, 5, 3}, {5, 5, 2}, {5, 5, 0}});
    same.DropDuplicates();
    EXPECT_EQ(same.points.size(), 3u) << "one point would be left: the list stays";
}

TEST(PatherPathChain, MeasuringAndPointsFromTheStart)
{
    const Pather::ePath path = PathOf({{10, 20, 30}, {10, 0, 10}, {10, 0, 10}, {0, 0, 0}});
    EXPECT_FLOAT_EQ(path.Length(), 30.0f);
    EXPECT_EQ(PathOf({{10, 0, 10}, {0, 0, 0}}, false).Length(), 0.0f);
    struct eCase
    {
        float distance;
        bool found;
        Vector2 point;
    };
    // The distance is measured from the start, the last point of the list. 25 uses up the 10 along
    // x and goes 15 up, giving (10, 15). The full length of 30 already finds nothing, and the
    // repeated point adds no length.
    const eCase cases[] = {
        {0.0f, true, {0, 0}}, {5.0f, true, {5, 0}}, {10.0f, true, {10, 0}},
        {25.0f, true, {10, 15}}, {30.0f, false, {0, 0}}, {45.0f, false, {0, 0}},
    };
    for (const eCase& c : cases) {
        SCOPED_TRACE(c.distance);
        Vector2 out(-1, -1);
        ASSERT_EQ(path.PointFromEnd(c.distance, out), c.found);
        if (c.found) {
            EXPECT_NEAR(out.x, c.point.x, 0.0001f);
            EXPECT_NEAR(out.y, c.point.y, 0.0001f);
        }
    }
}

} // namespace
