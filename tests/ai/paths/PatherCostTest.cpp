// Straight-line costs on a 16 x 16 heightmap with three obstacle areas: the
// terrain factors, the obstacle rules, the sampling, the blocked answers
// and reports, the shortening of a probe, and the jitter that repeats for a
// seed.
#include "tests/ai/paths/PatherFixture.h"

#include "entity/physics/eBoarder.h"
#include "units/chassis/eLocomotionPath.h"
#include "units/chassis/eTrajectory.h"

#include <gtest/gtest.h>

#include <cmath>
#include <tuple>

using namespace PatherTest;

namespace {

// Kind 0 "crate": walkers pay 50, tanks nothing; a human obstacle that
// crushers roll over in battle. Kind 1 "wall": walkers pay 30; impregnable
// walls stop everyone who does not skip them.
const char kObstacles[] = R"({obstacles
  {crate {walker 50} {tank 40} {flag_human} {flag_crush_in_battle}}
  {wall {walker 30} {tank 30}}
})";

class PatherCost : public ePatherFixture
{
protected:
    void SetUp() override
    {
        ePatherFixture::SetUp();
        Obstacles(kObstacles);
        Ground();
        // A road column at x 80..89 and an impassable slope cell at (12, 12).
        for (int y = 0; y < 16; ++y)
            SetCell(8, y, Scene::PPRoad, 0);
        SetCell(12, 12, Scene::PPGround, 9);
        SetCell(13, 12, Scene::PPSwamp, 0);
        crateOwner = MakeActor();
        wallOwner = MakeActor();
        wallOwner->SetImpregnability(1);
        AddBox({40.0f, 40.0f}, {60.0f, 60.0f}, 0, crateOwner.Get());
        AddBox({100.0f, 40.0f}, {120.0f, 60.0f}, 255);
        AddBox({40.0f, 100.0f}, {60.0f, 120.0f}, 1, wallOwner.Get());
    }

    eRefPtr<eActor> crateOwner;
    eRefPtr<eActor> wallOwner;
};

} // namespace

TEST_F(PatherCost, StraightCostsFollowTerrainAndObstacleRules)
{
    eRefPtr<eActor> self = MakeActor();
    brain->settings = 1;
    const struct
    {
        const char* name;
        Vector2 a, b;
        uint8_t type;
        uint32_t flags;
        eActor* entity;
        float cost;
        int blocker;
    } cases[] = {
        {"a point on free ground", {20, 20}, {20, 20}, 0, 0, nullptr, 0.0f, 0},
        {"a point in the crate", {50, 50}, {50, 50}, 0, 0, nullptr, 50.0f, 0},
        {"flat ground", {10, 20}, {30, 20}, 0, 0, nullptr, 20.0f, 0},
        {"across the crate", {20, 50}, {70, 50}, 0, 0, nullptr, 100.0f, 0},
        {"the crate avoided as a human", {20, 50}, {70, 50}, 0, Pather::AvoidHumans, nullptr, 100000.0f, 1},
        {"the crate crushed in battle", {20, 50}, {70, 50}, 1, Pather::CrushInBattle, nullptr, 50.0f, 0},
        {"the crate's own entity", {20, 50}, {70, 50}, 0, 0, crateOwner.Get(), 50.0f, 0},
        {"an area of kind 255", {90, 50}, {130, 50}, 0, 0, nullptr, 40.0f, 0},
        {"an impregnable wall", {20, 110}, {70, 110}, 0, 0, nullptr, 100000.0f, 1},
        {"an impregnable wall skipped", {20, 110}, {70, 110}, 0, Pather::SkipImpregnable, nullptr, 80.0f, 0},
        {"the wall's circle reaches it", {50, 81}, {50, 81}, 1, 0, nullptr, 100000.0f, 1},
        {"the wall just out of reach", {50, 79}, {50, 79}, 0, 0, nullptr, 0.0f, 0},
        {"the impassable slope", {124, 124}, {124, 124}, 0, 0, nullptr, 100000.0f, 2},
        {"the swamp for the AI", {134, 124}, {134, 124}, 0, 0, nullptr, 0.0f, 0},
        {"the swamp under strict terrain", {134, 124}, {134, 124}, 0, Pather::StrictTerrain, nullptr, 100000.0f, 2},
        {"past the heightmap its border cell counts", {300, 300}, {300, 300}, 0, 0, nullptr, 0.0f, 0},
        {"a target that is no number", {20, 20}, {NAN, 20}, 0, 0, nullptr, 100000.0f, 2},
    };
    for (const auto& c : cases) {
        Pather::eAgent agent = Agent(c.type, c.flags);
        if (c.entity)
            agent.SetEntity(c.entity);
        Pather::eBlocker report;
        Pather::eLineProbe probe(agent, c.a, c.b);
        EXPECT_FLOAT_EQ(probe.Cost(&report), c.cost) << c.name;
        EXPECT_EQ(report.kind, c.blocker) << c.name;
    }
}

TEST_F(PatherCost, ARoadHalvesTheSpeedFactorAndSamplesSit16Apart)
{
    // 15 units: one sample (the end), no draw; 16 units: two, one draw.
    const Pather::eAgent agent = Agent(0);
    const uint32_t before = XRnd::Current().Count();
    EXPECT_FLOAT_EQ(Pather::eLineProbe(agent, {82, 10}, {82, 25}).Cost(), 30.0f) << "road: factor 2";
    EXPECT_EQ(XRnd::Current().Count(), before);
    EXPECT_FLOAT_EQ(Pather::eLineProbe(agent, {82, 10}, {82, 26}).Cost(), 32.0f);
    EXPECT_EQ(XRnd::Current().Count(), before + 1);
}

TEST_F(PatherCost, TheJitterRepeatsForASeed)
{
    const Pather::eAgent agent = Agent(0);
    auto cost = [&](uint32_t seed) {
        XRnd::Current().SetSeed(seed);
        return Pather::eLineProbe(agent, {10, 5}, {150, 27}).Cost();
    };
    const float first = cost(1234);
    EXPECT_EQ(cost(1234), first);
    bool differs = false;
    for (uint32_t seed = 1; seed < 20 && !differs; ++seed)
        differs = cost(seed) != first;
    EXPECT_TRUE(differs) << "the samples move with the seed across the road's edges";
}

TEST_F(PatherCost, FreeFractionStopsShortOfTheEntity)
{
    const Pather::eAgent agent = Agent(0);
    Pather::eLineProbe probe(agent, {20, 50}, {80, 50});
    probe.FreeFraction(crateOwner.Get());
    // The 10-unit circle may come no nearer than x 30: 10/64 of the way.
    EXPECT_FLOAT_EQ(probe.End().x, 20.0f + 60.0f * 10.0f / 64.0f);
    Pather::eLineProbe touching(agent, {31, 50}, {80, 50});
    touching.FreeFraction(crateOwner.Get());
    EXPECT_EQ(touching.End().x, 31.0f);
    Pather::eLineProbe other(agent, {20, 50}, {80, 50});
    other.FreeFraction(wallOwner.Get());
    EXPECT_EQ(other.End().x, 80.0f) << "no area of that entity on the way";
}

TEST_F(PatherCost, BlockedSpotsAndSearchesForFreeOnes)
{
    const Pather::eAgent agent = Agent(0, Pather::AvoidHumans);
    EXPECT_TRUE(Pather::IsBlocked(agent, {50, 50}));
    EXPECT_FALSE(Pather::IsBlocked(agent, {20, 20}));
    EXPECT_TRUE(Pather::IsBlocked(agent, {NAN, NAN}));
    EXPECT_TRUE(Pather::IsSegmentBlocked(agent, {20, 50}, {70, 50}));
    EXPECT_TRUE(Pather::IsSectorBlocked(agent, {50, 50}, {1, 0}, 5.0f, 10)) << "every try lands in the crate";
    EXPECT_TRUE(Pather::IsSectorBlocked(agent, {20, 20}, {1, 0}, 5.0f, 0));
    EXPECT_FALSE(Pather::IsSectorBlocked(agent, {20, 20}, {1, 0}, 5.0f, 3));
    Vector2 reached;
    const float cost = Pather::ReachableCost(agent, {10, 50}, {70, 50}, reached);
    EXPECT_LT(reached.x, 30.0f) << "the last sample before the crate";
    EXPECT_FLOAT_EQ(cost, reached.x - 10.0f);
}

TEST_F(PatherCost, PathsAreOptimisedFromTheStartEnd)
{
    Pather::ePath path;
    path.agent = Agent(0);
    path.done = true;
    // Goal first: a detour around nothing collapses to goal and start.
    path.points = {{60, 20, 80}, {40, 10, 55}, {30, 20, 40}, {10, 20, 0}};
    path.Optimize();
    ASSERT_EQ(path.points.size(), 2u);
    EXPECT_EQ(path.points[0].x, 60.0f);
    EXPECT_EQ(path.points[1].x, 10.0f);
    // Around the crate the corner stays.
    path.agent = Agent(0, Pather::AvoidHumans);
    path.points = {{70, 70, 120}, {30, 70, 60}, {30, 30, 0}};
    path.Optimize();
    EXPECT_EQ(path.points.size(), 3u);
    path.points = {{70, 70, 120}, {30, 30, 0}};
    path.Smooth();
    EXPECT_EQ(path.points.size(), 2u);
}

TEST_F(PatherCost, TrajectoriesAreCostedPieceByPieceAndAheadOfACursor)
{
    const Pather::eAgent agent = Agent(0, Pather::AvoidHumans);
    const Trajectory::Line first({10, 20}, {75, 20});
    const Trajectory::Line second({75, 20}, {75, 80});
    const Trajectory::Line through({75, 80}, {20, 50});
    int count = -1;
    EXPECT_FLOAT_EQ(Pather::TrajectoryCost(agent, {&first, &second}, count), 125.0f);
    EXPECT_EQ(count, 2);
    EXPECT_EQ(Pather::TrajectoryCost(agent, {&first, &second, &through}, count), 100000.0f);
    EXPECT_EQ(count, 2) << "the crate stops the third piece";
    EXPECT_EQ(Pather::TrajectoryElementCost(agent, first, 0.5f, 0.5f), 0.0f);
    // A bound a rounding past the end (a line's parameter is not clamped)
    // still ends the walk at the end.
    EXPECT_NEAR(Pather::TrajectoryElementCost(agent, first, 0.0f, 1.0000001f), 65.0f, 5.0f);
    EXPECT_NEAR(Pather::TrajectoryElementCost(agent, first, 0.5f, 3.0f), 32.5f, 5.0f);
    EXPECT_EQ(Pather::TrajectoryElementCost(agent, first, 1.5f, 3.0f), 0.0f);

    Locomotion::Path pieces;
    pieces.AppendLine(0, {10, 20}, {75, 20});
    pieces.AppendLine(0, {75, 20}, {75, 80});
    for (const auto& [distance, covered, cost] : {std::tuple{100.0f, 100.0f, 100.0f}, {500.0f, 125.0f, 125.0f}}) {
        Locomotion::PathCursor cursor;
        cursor.Reset(pieces);
        float done = -1.0f;
        // The step over the corner is its chord, a little shorter.
        const float ahead = Pather::TrajectoryCostAhead(agent, cursor, distance, done);
        EXPECT_LE(ahead, cost + 1e-3f) << distance;
        EXPECT_GT(ahead, cost - 5.0f) << distance;
        EXPECT_NEAR(done, covered, 1e-3f) << distance;
    }
    Locomotion::Path blocked;
    blocked.AppendLine(0, {75, 80}, {20, 50});
    Locomotion::PathCursor cursor;
    cursor.Reset(blocked);
    Pather::eBlocker report;
    float done = 0.0f;
    EXPECT_GE(Pather::TrajectoryCostAhead(agent, cursor, 200.0f, done, &report), 100000.0f);
    EXPECT_EQ(report.kind, Pather::eBlocker::Obstacle);
    EXPECT_EQ(report.entity, crateOwner.Get());
    EXPECT_LT(done, 45.0f);
}

TEST_F(PatherCost, TheUnitsHooksAnswerWithTheActorsAgent)
{
    Pather::InstallPatherServices();
    eRefPtr<eActor> actor = MakeActor();
    // The squads' spots: the reachable end of the line, short of the wall.
    const Vector2 reached = Pather::ProbeStraight(*actor, {20, 110}, {70, 110});
    EXPECT_LT(reached.x, 30.0f);
    EXPECT_GE(reached.x, 20.0f);
    EXPECT_TRUE(Pather::ProbeStraight(*actor, {20, 20}, {70, 20}) == Vector2(70, 20)) << "a free line is reached";
    // Direct control's step: the line's cost, impassable through the wall.
    EXPECT_GE(Pather::LineCost(*actor, {20, 110}, {70, 110}), 100000.0f);
    EXPECT_LT(Pather::LineCost(*actor, {20, 20}, {21, 20}), 100000.0f);
    // A door's exit spot three radii out: free on open ground, not in the wall.
    auto& exitSpot = Entity::BoarderServices().exitSpotPassable;
    ASSERT_NE(exitSpot, nullptr);
    EXPECT_TRUE(exitSpot(*actor, {50, 20, 0}, {0, 1, 0}, 3.0f));
    EXPECT_FALSE(exitSpot(*actor, {50, 80, 0}, {0, 1, 0}, 3.0f));
    EXPECT_EQ(Pather::FindTypeId("tank"), 1);
    EXPECT_EQ(Pather::FindTypeId("plane"), 255);
    // A path piece costs the actor's way: through the wall it is impassable.
    EXPECT_LT(Pather::PieceCost(*actor, Trajectory::Line({20, 20}, {70, 20}), 0.0f, 1.0f), 100000.0f);
    EXPECT_GE(Pather::PieceCost(*actor, Trajectory::Line({20, 110}, {70, 110}), 0.0f, 1.0f), 100000.0f);
    Pather::RemovePatherServices();
    EXPECT_EQ(Pather::FindTypeId("tank"), 255) << "no path planning, no type";
    EXPECT_EQ(Pather::PieceCost(*actor, Trajectory::Line({20, 110}, {70, 110}), 0.0f, 1.0f), 0.0f)
        << "no path planning: all passable";
}

namespace {

// A soldier as the obstacle test sees one: an actor of the human kind.
class eTestSoldier : public eActor
{
public:
    eTestSoldier() { m_kind |= KindHuman; }
};

} // namespace

// A door's exit spot with a soldier standing on it is not free, whatever
// his side: the agent walks through friends, but a unit let out there
// would land inside him. One beside the spot, an actor that is no
// soldier and the unit let out himself leave it free.
TEST_F(PatherCost, ADoorsExitSpotIsTakenByASoldierStandingOnIt)
{
    Pather::InstallPatherServices();
    eRefPtr<eActor> actor = MakeActor();
    actor->SetPlayer(0);
    auto& exitSpot = Entity::BoarderServices().exitSpotPassable;
    ASSERT_NE(exitSpot, nullptr);
    // Three radii of 10 out from the door at (20, 20): the spot is (20, 50).
    const Vector3 door(20, 20, 0);
    const Vector3 outward(0, 1, 0);
    ASSERT_TRUE(exitSpot(*actor, door, outward, 3.0f));
    const struct
    {
        const char* name;
        bool soldier;
        int player;
        Vector2 at;
        bool free;
        bool inactive = false;
    } cases[] = {
        {"a friend on the spot", true, 0, {20.0f, 50.0f}, false},
        {"a foe on the spot", true, 1, {20.0f, 50.0f}, false},
        {"a friend at the spot's rim", true, 0, {20.0f, 61.0f}, false},
        {"a friend just beside it", true, 0, {20.0f, 65.0f}, true},
        {"an actor that is no soldier", false, 0, {20.0f, 50.0f}, true},
        {"an inactive soldier on the spot", true, 0, {20.0f, 50.0f}, true, true},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        eRefPtr<eActor> other = test.soldier ? eRefPtr<eActor>::Adopt(new eTestSoldier()) : MakeActor(false);
        other->SetPlayer(test.player);
        other->SetInactive(test.inactive);
        const Vector2 half(2.0f, 2.0f);
        eSpatialArea& area = AddBox(test.at - half, test.at + half, 0, other.Get());
        EXPECT_EQ(exitSpot(*actor, door, outward, 3.0f), test.free);
        area.Remove();
    }
    // The unit let out is never in his own way.
    eSpatialArea& own = AddBox({18.0f, 48.0f}, {22.0f, 52.0f}, 0, actor.Get());
    EXPECT_TRUE(exitSpot(*actor, door, outward, 3.0f));
    own.Remove();
    Pather::RemovePatherServices();
}

TEST_F(PatherCost, PointsFarOffTheMapAreBlockedAndReachNothing)
{
    // A line of 100000 units or more costs at least that: blocked, though
    // its sample count would overflow (it read as free before).
    const Pather::eAgent agent = Agent(0);
    for (const Vector2& far : {Vector2(1e30f, 1e30f), Vector2(-1e12f, 20.0f), Vector2(20.0f, 2e5f)}) {
        EXPECT_TRUE(Pather::IsBlocked(agent, far)) << far.x << " " << far.y;
        Pather::eLineProbe probe(agent, far, {20, 20});
        EXPECT_EQ(probe.Cost(), 100000.0f) << far.x;
    }
    // Just off the box the line back into it is still costed.
    EXPECT_FALSE(Pather::IsBlocked(agent, {4200.0f, 20.0f}));

    // Toward a point that is no number nothing is reached; toward one far
    // off the walk goes as far as the costs allow.
    Vector2 reached(-1, -1);
    EXPECT_EQ(Pather::ReachableCost(agent, {20, 20}, {NAN, 20}, reached), 0.0f);
    EXPECT_TRUE(reached == Vector2(20, 20));
    const float cost = Pather::ReachableCost(agent, {20, 20}, {20.0f, 1e30f}, reached);
    EXPECT_GT(reached.y, 1000.0f);
    EXPECT_GT(cost, 1000.0f);
    EXPECT_LT(cost, 100000.0f);
}

TEST_F(PatherCost, APieceAskedPastItsEndStopsThere)
{
    const Trajectory::Line line({10, 20}, {75, 20});
    // It looped for ever once the parameter was held at 1.
    EXPECT_NEAR(Pather::TrajectoryElementCost(Agent(0), line, 0.0f, 2.0f), 65.0f, 1e-3f);
}

TEST_F(PatherCost, APointTestAnswersAsTheProbeFromThePointToItself)
{
    // Random points over the map, its obstacles' edges, off the bounds and
    // beyond the heightmap; every agent form; the probe's radius given or
    // the profile's. The point test must answer as the line probe from the
    // point to itself does, with the same draws.
    eRefPtr<eActor> self = MakeActor();
    brain->settings = 1;
    std::vector<Vector2> points = {{50, 50}, {20, 20}, {124, 124}, {134, 124}, {4200, 20}, {-5000, 30},
                                   {1e30f, 1e30f}, {NAN, 20}, {20, INFINITY}, {40, 40}, {60, 60}, {50, 81}};
    XRnd picks;
    picks.SetSeed(77);
    for (int i = 0; i < 3000; ++i) {
        const float x = float(picks.Step() % 2000) * 0.1f - 20.0f, y = float(picks.Step() % 2000) * 0.1f - 20.0f;
        points.push_back({x, y});
    }
    const uint32_t flags[] = {0, Pather::AvoidHumans, Pather::StrictTerrain, Pather::SkipImpregnable,
                              Pather::CrushInBattle, Pather::IgnoreDamaging};
    eActor* entities[] = {nullptr, self.Get(), crateOwner.Get()};
    size_t blocked = 0, free = 0;
    // Synchronised, so each side's tags are seen too.
    XRnd* const previous = XRnd::SetCurrent(&XRnd::synced);
    for (uint8_t type : {uint8_t(0), uint8_t(1)})
        for (uint32_t flag : flags)
            for (eActor* entity : entities)
                for (float radius : {-1.0f, 0.0f, 3.0f, 6.0f, 30.0f}) {
                    Pather::eAgent agent = Agent(type, flag);
                    if (entity)
                        agent.SetEntity(entity);
                    Pather::eProfile narrow = *agent.profile;
                    Pather::eAgent within = agent;
                    if (radius >= 0.0f) {
                        narrow.radius = radius;
                        within.profile = &narrow;
                    }
                    for (const Vector2& p : points) {
                        const uint32_t before = XRnd::Current().Count();
                        const int ring = XRndTagRing::Position();
                        const bool ours = radius >= 0.0f ? Pather::IsBlockedWithin(agent, p, radius)
                                                         : Pather::IsBlocked(agent, p);
                        const uint32_t drawn = XRnd::Current().Count() - before;
                        const int tagged = (XRndTagRing::Position() - ring) & (XRndTagRing::Size - 1);
                        Pather::eLineProbe probe(within, p, p);
                        const uint32_t probeBefore = XRnd::Current().Count();
                        const int probeRing = XRndTagRing::Position();
                        const bool theirs = probe.Cost() >= Pather::kImpassable;
                        ASSERT_EQ(ours, theirs) << "at (" << p.x << ", " << p.y << ") type " << int(type) << " flags "
                                                << flag << " radius " << radius;
                        ASSERT_EQ(drawn, XRnd::Current().Count() - probeBefore) << p.x << " " << p.y;
                        ASSERT_EQ(tagged, (XRndTagRing::Position() - probeRing) & (XRndTagRing::Size - 1))
                            << p.x << " " << p.y;
                        (ours ? blocked : free) += 1;
                    }
                }
    XRnd::SetCurrent(previous);
    // Both answers were met many times.
    EXPECT_GT(blocked, 10000u);
    EXPECT_GT(free, 10000u);
}
