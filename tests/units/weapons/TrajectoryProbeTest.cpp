/*
 * Flies ballistic probes through a made-up world and checks their chord steps, the hits they
 * report, where they end and how their flags combine. The trace service is a plain function
 * pointer, so FakeTrace reaches the ground and walls through g_world, which the fixture points at
 * its own eWorld. A test shapes that world and the map box, calls Init, then sets fields such as
 * recorder or gravity, and last calls Run. What the run did is read from hits, path, the trace
 * count and the probe itself. Velocities are in units per millisecond.
 */
#include "units/weapons/eTrajectoryProbe.h"

#include "../ActorTestSupport.h"
#include "core/eConsoleVar.h"
#include "scene/eSceneClippers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

using Actor::Weapon::eTraceRecord;
using Actor::Weapon::eTrajectoryProbe;

// The fake world: the ground at z = 0 (when on), and vertical walls x = const,
// each standing for an entity; every chord traced is counted.
struct eWorld
{
    struct eWall
    {
        float x;
        eGameEntity* entity;
    };
    bool ground = true;
    std::vector<eWall> walls;
    int traces = 0;
};
eWorld* g_world = nullptr;

// Appends one chord's hits, nearest first, behind whatever the list holds, and returns whether
// this chord itself found something. Distances count from the chord's start, not from the muzzle.
bool FakeTrace(const Vector3& a, const Vector3& b, uint32_t, eGameEntity*, std::vector<eTraceRecord>& hits)
{
    ++g_world->traces;
    const Vector3 d = b - a;
    const float length = d.Length();
    std::vector<eTraceRecord> found;
    // Only a downward crossing counts, so a shot climbing from the ground does not hit it. From z
    // = 10 to z = -30, t is 10 / 40 = 0.25.
    if (g_world->ground && a.z >= 0.0f && b.z < 0.0f) {
        const float t = a.z / (a.z - b.z);
        eTraceRecord hit;
        hit.kind = eTraceRecord::KindTerrain;
        hit.point = a + d * t;
        hit.distance = length * t;
        found.push_back(hit);
    }
    for (const eWorld::eWall& wall : g_world->walls) {
        // A positive product means both ends lie on one side of the wall. The second test skips
        // chords parallel to it, which would divide by zero below; an end exactly on the wall
        // counts as a hit.
        if ((a.x - wall.x) * (b.x - wall.x) > 0.0f || a.x == b.x)
            continue;
        const float t = (wall.x - a.x) / (b.x - a.x);
        eTraceRecord hit;
        hit.kind = eTraceRecord::KindVolume;
        hit.point = a + d * t;
        hit.distance = length * t;
        hit.entity = wall.entity;
        found.push_back(hit);
    }
    // Walls may be listed in any order, so the hits are put in order along the chord here.
    std::stable_sort(found.begin(), found.end(),
                     [](const eTraceRecord& x, const eTraceRecord& y) { return x.distance < y.distance; });
    hits.insert(hits.end(), found.begin(), found.end());
    return !found.empty();
}

class TrajectoryProbe : public ActorTest::eActorFixture
{
protected:
    void SetUp() override
    {
        eActorFixture::SetUp();
        g_world = &world;
        Actor::Weapon::TraceServices().trace = &FakeTrace;
        // A wide box lets a shot run far; a test that must end sooner lowers max.x itself.
        Scene::Clippers().Common().world.min = Vector2(-100000.0f, -100000.0f);
        Scene::Clippers().Common().world.max = Vector2(100000.0f, 100000.0f);
    }
    void TearDown() override
    {
        // The service and the box outlive the fixture, so both are put back before the world they
        // relied on goes away.
        Actor::Weapon::TraceServices().trace = nullptr;
        Scene::Clippers().Common().world = eBoundingBox2();
        g_world = nullptr;
        Core::eConsoleVar::ResetValues();
        eActorFixture::TearDown();
    }

    eWorld world;
    std::vector<eTraceRecord> hits;
    std::vector<Vector3> path;
};

TEST_F(TrajectoryProbe, AtNormalGravityTheStepGrowsTo160MsAndStaysThere)
{
    world.ground = false;
    // With no ground to stop the shot, the box edge at x = 30000 ends it.
    Scene::Clippers().Common().world.max = Vector2(30000.0f, 100000.0f);
    eTrajectoryProbe probe;
    probe.Init(nullptr, hits, Vector3(0, 0, 500), Vector3(1.0f, 0, 0.2f));
    probe.recorder = &path;
    probe.Run();
    ASSERT_GT(path.size(), 8u);
    std::vector<int> steps;
    for (size_t i = 1; i < path.size() && steps.size() < 8; ++i)
        steps.push_back(int(std::lround(path[i].x - path[i - 1].x)));
    // At 1 unit/ms along x, the distance between recorded points equals the step in milliseconds.
    EXPECT_EQ(steps, (std::vector<int>{20, 40, 80, 160, 160, 160, 160, 160}));
}

TEST_F(TrajectoryProbe, AnArcThatWouldPassTheCeilingGoesOnDescendingAtTheSameHeightUntraced)
{
    world.ground = true;
    eTrajectoryProbe probe;
    // Up at 2 units/ms: the apex (about 10200) lies far above the ceiling of 1000.
    probe.Init(nullptr, hits, Vector3(0, 0, 0.5f), Vector3(0.1f, 0, 2.0f));
    probe.recorder = &path;
    probe.Run();
    ASSERT_EQ(hits.size(), 1u);
    EXPECT_EQ(hits[0].kind, uint32_t(eTraceRecord::KindTerrain));
    // The landing point of the full analytic arc.
    const float flight = 2.0f * 2.0f / eTrajectoryProbe::kGravity;
    EXPECT_NEAR(hits[0].point.x, 0.1f * flight, 3.0f);
    // No recorded point lies above the ceiling, and one chord jumps across it.
    bool jumped = false;
    for (size_t i = 0; i < path.size(); ++i) {
        // One full step of 160 ms at 2 units/ms may overshoot the ceiling before the probe
        // notices.
        EXPECT_LE(path[i].z, 1000.0f + 2.0f * 160.0f);
        // An ordinary step covers at most 0.1 x 160 = 16 units along x, so more than 100 can only
        // be the jump.
        if (i > 0 && path[i].x - path[i - 1].x > 0.1f * 1000.0f)
            jumped = true;
    }
    EXPECT_TRUE(jumped);
}

// A long shot whose jump over the ceiling would come down beyond the map's
// edge ends there, with nothing hit: from outside, no later chord would be
// seen to leave, and the probe ran on until its floats stood still.
TEST_F(TrajectoryProbe, AJumpOverTheCeilingPastTheMapsEdgeEndsTheProbe)
{
    world.ground = true;
    eTrajectoryProbe probe;
    probe.Init(nullptr, hits, Vector3(0, 0, 0.5f), Vector3(15.0f, 0, 1.4f));
    probe.recorder = &path;
    probe.Run();
    EXPECT_TRUE(hits.empty());
    ASSERT_FALSE(path.empty());
    EXPECT_LT(path.size(), 2000u);
}

TEST_F(TrajectoryProbe, EveryActorOnThePathIsReportedOnlyWithTheCollectAllFlag)
{
    world.ground = false;
    Scene::Clippers().Common().world.max = Vector2(3000.0f, 100000.0f);
    eRefPtr<eActor> near = MakeActor(), far = MakeActor();
    eRefPtr<eGameEntity> crate = eRefPtr<eGameEntity>::Adopt(new eGameEntity());
    // Listed out of order, and the crate at 300 is no actor: it must neither be reported nor hide
    // the actors behind it.
    world.walls = {{900.0f, far.Get()}, {300.0f, crate.Get()}, {500.0f, near.Get()}};
    struct Case
    {
        uint32_t flags;
        std::vector<eGameEntity*> expected;
    };
    for (const Case& c : {Case{0, {near.Get()}}, Case{eTrajectoryProbe::FlagAllActors, {near.Get(), far.Get()}}}) {
        eTrajectoryProbe probe;
        probe.Init(near.Get(), hits, Vector3(0, 0, 500), Vector3(2.0f, 0, 0));
        // Passing 0 adds nothing, so the first case runs with the default flags.
        probe.SetFlags(c.flags);
        probe.Run();
        std::vector<eGameEntity*> found;
        for (const eTraceRecord& hit : hits)
            found.push_back(hit.entity);
        EXPECT_EQ(found, c.expected) << c.flags;
        if (!hits.empty()) {
            // The distance runs along the path and the point lies on the wall.
            EXPECT_NEAR(hits[0].point.x, 500.0f, 0.5f);
            EXPECT_NEAR(hits[0].distance, 500.0f, 1.0f);
        }
    }
}

TEST_F(TrajectoryProbe, ShotsThatCannotFlyAnArcReportNothing)
{
    struct Case
    {
        const char* name;
        Vector3 start, velocity;
    };
    for (const Case& c : {Case{"straight up", Vector3(0, 0, 10), Vector3(0, 0, 1)},
                          Case{"at the ceiling", Vector3(0, 0, 1000), Vector3(1, 0, 0)}}) {
        eTrajectoryProbe probe;
        probe.Init(nullptr, hits, c.start, c.velocity);
        // A stale record put in after Init shows that Run empties the list even when it refuses
        // the shot and traces nothing.
        hits.push_back(eTraceRecord());
        probe.Run();
        EXPECT_TRUE(hits.empty()) << c.name;
        EXPECT_EQ(world.traces, 0) << c.name;
    }
}

TEST_F(TrajectoryProbe, WithoutGravityTheStepStopsAtItsCapAndTheProbeEndsAtTheMapBox)
{
    world.ground = false;
    eTrajectoryProbe probe;
    // The climb is slight: at x = 100000 the shot is at z = 110, well below the ceiling, so only
    // the map's edge can end it.
    probe.Init(nullptr, hits, Vector3(0, 0, 10), Vector3(1.0f, 0, 0.001f));
    probe.gravity = 0.0f;
    probe.Run();
    EXPECT_EQ(probe.step, eTrajectoryProbe::kMaxStep);
    EXPECT_GT(probe.elapsed, 0);
    // Covering 100000 units in under 40 chords needs steps far longer than the 160 ms reached
    // under gravity.
    EXPECT_LT(world.traces, 40);
    EXPECT_GE(probe.current.x, 100000.0f);
}

TEST_F(TrajectoryProbe, SetFlagsReplacesWithTheLowBitsAndAddsOtherwise)
{
    eTrajectoryProbe probe;
    EXPECT_EQ(probe.flags, 24579u);
    probe.SetFlags(0x100000);
    EXPECT_EQ(probe.flags, 24579u | 0x100000u);
    probe.SetFlags(1076738);
    // This value lacks bit 0, which the default has, so merely adding it would leave that bit set
    // and fail.
    EXPECT_EQ(probe.flags, 1076738u);
}

} // namespace
