// Path builders: turning circles that shrink until they fit and collapse
// where the route runs straight, tangent lines between them, the car
// builder's direct curves and its manoeuvres in their order, and the ten
// two-point candidates.
#include "units/chassis/ePathBuilders.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

using Locomotion::Path;

constexpr float kPi = 3.14159265f;

// Every piece starts where the one before it ends.
void ExpectContinuous(const Path& path, const Vector2& from, const Vector2& to, float tolerance = 1e-2f)
{
    // A fatal assertion returns from this helper only. The calling test carries on, but the loop
    // below never runs on an empty path.
    ASSERT_FALSE(path.empty());
    Vector2 at = from;
    for (size_t i = 0; i < path.size(); ++i) {
        const Vector2 start = path.tasks[i].piece->Point(0.0f);
        EXPECT_NEAR(start.x, at.x, tolerance) << "piece " << i;
        EXPECT_NEAR(start.y, at.y, tolerance) << "piece " << i;
        // Point(0) and Point(1) are a piece's two ends. Carrying the end forward compares each
        // piece with its neighbour, and the first one with the given start.
        at = path.tasks[i].piece->Point(1.0f);
    }
    EXPECT_NEAR(at.x, to.x, tolerance);
    EXPECT_NEAR(at.y, to.y, tolerance);
}

// Runs the builder's steps in the order they depend on each other: set up, lay the circles, shrink
// those in conflict, drop those the cost refuses, then turn what is left into pieces. The builder
// belongs to the caller, so a test can look at the circles afterwards.
Path TurnCirclePath(const std::vector<Vector2>& route, const Locomotion::ePieceCost& cost,
                    Locomotion::eTurnCircleBuilder& builder)
{
    // 10 and 40 are the smallest and largest radius. Six sizes span them, 6 units apart.
    builder.Init(route, 10.0f, 40.0f);
    builder.BuildCircles();
    builder.ResolveConflicts();
    builder.CheckPassability(cost);
    Path path;
    Locomotion::AppendTurnCircles(path, builder);
    return path;
}

// A cost of 0 lets a piece pass. The tests that want a piece refused return 100000 instead.
const Locomotion::ePieceCost kOpen = [](const Trajectory::Basic&, float, float) { return 0.0f; };

TEST(TurnCircles, AStraightRouteCollapsesItsCircleAndRunsThroughThePoint)
{
    const std::vector<Vector2> route = {{0, 0}, {100, 0}, {200, 0}};
    Locomotion::eTurnCircleBuilder builder;
    const Path path = TurnCirclePath(route, kOpen, builder);
    // Every circle ends with no radius, so no arcs are appended and the three points give just two
    // lines, one for each leg.
    for (const Locomotion::TurnCircle& c : builder.GetCircles())
        EXPECT_EQ(c.radius, 0.0f);
    ASSERT_EQ(path.size(), 2u);
    EXPECT_NE(dynamic_cast<const Trajectory::Line*>(path.tasks[0].piece.get()), nullptr);
    ExpectContinuous(path, route.front(), route.back());
}

TEST(TurnCircles, CornersTurnOnCirclesThroughTheRoutePoints)
{
    struct eCase
    {
        const char* name;
        std::vector<Vector2> route;
        bool smooth;
    };
    // The smooth flag is off only for the last route. Its legs of 5 units are shorter than the
    // smallest radius of 10, so its corners stay sharp and the check on directions is skipped.
    const eCase cases[] = {
        {"a right angle", {{0, 0}, {200, 0}, {200, 200}}, true},
        {"a zigzag whose circles turn opposite ways", {{0, 0}, {100, 0}, {130, 30}, {160, 0}, {300, 0}}, true},
        {"a hairpin", {{0, 0}, {100, 0}, {100, 20}, {0, 20}}, true},
        {"points too close for any circle: straight lines", {{0, 0}, {5, 0}, {5, 5}, {10, 5}}, false},
    };
    for (const eCase& c : cases) {
        SCOPED_TRACE(c.name);
        Locomotion::eTurnCircleBuilder builder;
        const Path path = TurnCirclePath(c.route, kOpen, builder);
        ExpectContinuous(path, c.route.front(), c.route.back());
        for (const Locomotion::TurnCircle& circle : builder.GetCircles()) {
            // Steps 0 to 5 choose a radius, and -1 stands for a circle that has collapsed to none.
            EXPECT_GE(circle.stepIndex, -1);
            EXPECT_LE(circle.stepIndex, 5);
            if (circle.radius > 0.0f) {
                EXPECT_FALSE(builder.IsCircleBad(circle));
                // The route point lies on the circle.
                EXPECT_NEAR(Vector2::Distance(circle.centre, circle.routePoint), circle.radius, 1e-3f);
            }
        }
        // The directions join without a kink at the arcs' ends.
        for (size_t i = 0; c.smooth && i + 1 < path.size(); ++i)
            EXPECT_GT(Vector2::Dot(path.tasks[i].piece->Direction(1), path.tasks[i + 1].piece->Direction(0)), 0.999f)
                << "between " << i << " and " << i + 1;
    }
    // The right angle keeps its largest circle: 40 units.
    Locomotion::eTurnCircleBuilder builder;
    // The returned path is not needed here; the call is made for the circles it leaves in the
    // builder. Index 1 is the circle at the corner, the middle point of the route.
    TurnCirclePath({{0, 0}, {200, 0}, {200, 200}}, kOpen, builder);
    EXPECT_EQ(builder.GetCircles()[1].stepIndex, 5);
    EXPECT_NEAR(builder.GetCircles()[1].radius, 40.0f, 1e-4f);
}

// A circle shrinks one step at a time while a neighbouring point lies inside
// it: at most six times, from its largest radius down to none.
TEST(TurnCircles, ACircleShrinksAtMostSixTimesUntilThePointIsOutside)
{
    struct eCase
    {
        const char* name;
        Vector2 point;
        int step;
    };
    // Radii 10, 16, 22, 28, 34 and 40 for steps 0 to 5; the centre above the route point.
    const eCase cases[] = {
        {"far away: no shrink", {0, -500}, 5},
        {"25 below: the largest radius under 25", {0, -25}, 2},
        {"10 below: the smallest circle", {0, -10}, 0},
        {"9 below: no circle", {0, -9}, -1},
        {"on the route point: six steps down to none", {0, 0}, -1},
        {"at the centre of the largest", {0, 40}, 1},
    };
    for (const eCase& c : cases) {
        Locomotion::TurnCircle circle;
        circle.routePoint = Vector2(0, 0);
        circle.offset = Vector2(0, 1);
        circle.minimumRadius = 10.0f;
        circle.radiusStep = 6.0f;
        // The step picks the radius from the minimum and the spacing, here 10 + 5 * 6 = 40, so the
        // fields above have to be filled in first.
        circle.SetStep(Locomotion::TurnCircle::kLargestStep);
        circle.ShrinkUntilOutside(c.point);
        EXPECT_EQ(circle.stepIndex, c.step) << c.name;
        EXPECT_GE(circle.stepIndex, -1) << c.name;
        if (c.step < 0) {
            EXPECT_EQ(circle.radius, 0.0f) << c.name;
        }
        // Shrinking again changes nothing.
        const int once = circle.stepIndex;
        circle.ShrinkUntilOutside(c.point);
        EXPECT_EQ(circle.stepIndex, once) << c.name;
    }
    // A route whose corner has its neighbours on it builds straight lines.
    Locomotion::eTurnCircleBuilder builder;
    // The repeated point makes a leg of no length, which has no direction of its own. The path
    // must still run from end to end without a gap.
    const Path path = TurnCirclePath({{0, 0}, {100, 0}, {100, 0}, {100, 100}}, kOpen, builder);
    ExpectContinuous(path, Vector2(0, 0), Vector2(100, 100));
    for (const Locomotion::TurnCircle& circle : builder.GetCircles())
        EXPECT_GE(circle.stepIndex, -1);
}

TEST(TurnCircles, ImpassableArcsCollapseToStraightLines)
{
    const std::vector<Vector2> route = {{0, 0}, {200, 0}, {200, 200}};
    // Only arcs are priced out. The lines cost 1 and not 0, which shows that a small cost still
    // counts as passable.
    const Locomotion::ePieceCost noArcs = [](const Trajectory::Basic& piece, float, float) {
        return dynamic_cast<const Trajectory::Arc*>(&piece) ? 100000.0f : 1.0f;
    };
    Locomotion::eTurnCircleBuilder builder;
    const Path path = TurnCirclePath(route, noArcs, builder);
    // The refused circle goes all the way to -1 and not to a smaller radius, since an arc of any
    // size costs the same here. The two legs then meet in the corner.
    EXPECT_EQ(builder.GetCircles()[1].stepIndex, -1);
    ASSERT_EQ(path.size(), 2u);
    ExpectContinuous(path, route.front(), route.back());
}

TEST(TurnCircles, AStartFacingTurnsOnTheFirstCircle)
{
    const std::vector<Vector2> route = {{0, 0}, {0, 300}};
    Locomotion::eTurnCircleBuilder builder;
    builder.Init(route, 10.0f, 40.0f);
    // The facing has to be given after Init and before BuildCircles, because it is what lets the
    // first route point have a turning circle at all.
    builder.SetStartDirection({1, 0});
    builder.BuildCircles();
    builder.ResolveConflicts();
    Path path;
    Locomotion::AppendTurnCircles(path, builder);
    EXPECT_TRUE(builder.GetCircles()[0].counterclockwise) << "the end lies to the left";
    EXPECT_GT(builder.GetCircles()[0].radius, 0.0f);
    ExpectContinuous(path, route.front(), route.back());
    EXPECT_NEAR(path.tasks[0].piece->Direction(0).x, 1.0f, 1e-3f);
    // Too short a route leaves nothing to build.
    const std::vector<Vector2> single = {{1, 1}};
    // The builder is used again on purpose: it still holds the circles of the longer route, and
    // Init with a single point must leave none of them to append.
    builder.Init(single, 10.0f, 40.0f);
    builder.BuildCircles();
    builder.ResolveConflicts();
    Path none;
    Locomotion::AppendTurnCircles(none, builder);
    EXPECT_TRUE(none.empty());
}

// Records the kind of every piece the car builder tests.
struct eCostLog
{
    // Each entry is F or R for the driving sense, the kind of piece, then the sweep in whole
    // degrees or the length in whole units, as in "Farc-30" or "Rline20".
    std::vector<std::string> pieces;
    bool curvesPass = true;
    bool linesPass = true;

    Locomotion::ePieceCost Cost()
    {
        // The function refers to this log through its address, so the log must stay in place for
        // as long as a builder may call it.
        return [this](const Trajectory::Basic& piece, float, float) {
            if (const auto* arc = dynamic_cast<const Trajectory::Arc*>(&piece)) {
                pieces.push_back(std::string(piece.IsReversed() ? "R" : "F") + "arc" +
                                 std::to_string(int(std::lround(arc->GetSweep() * 180.0f / kPi))));
                // Arcs pass whatever the switches say; linesPass governs lines, and curvesPass
                // governs whatever is neither an arc nor a line.
                return 0.0f;
            }
            if (dynamic_cast<const Trajectory::Line*>(&piece)) {
                pieces.push_back(std::string(piece.IsReversed() ? "R" : "F") + "line" +
                                 std::to_string(int(std::lround(piece.GetLength()))));
                return linesPass ? 0.0f : 100000.0f;
            }
            // Pieces that reach this line, the builder's curves, are not logged. An empty log
            // therefore means that no line or arc was tried, not that nothing was costed.
            return curvesPass ? 0.0f : 100000.0f;
        };
    }
};

TEST(CarPathBuilder, AStraightRouteIsDirectCurvesOnly)
{
    const std::vector<Vector2> route = {{0, 0}, {100, 0}, {200, 0}, {300, 0}};
    eCostLog log;
    Path path;
    Locomotion::eCarPathBuilder builder;
    builder.Init(path, route, route[0], {1, 0}, 50.0f, 40.0f, log.Cost());
    // The two flags allow driving forward and in reverse. Even with both allowed, a route straight
    // ahead needs no manoeuvre.
    builder.Build(20.0f, true, true);
    EXPECT_TRUE(log.pieces.empty()) << "no manoeuvre was tried";
    ASSERT_EQ(path.size(), 3u);
    for (size_t i = 0; i < path.size(); ++i) {
        EXPECT_NE(dynamic_cast<const Trajectory::Hermite*>(path.tasks[i].piece.get()), nullptr);
        // A curve carries the index of the route point it starts from, so the last of four points
        // never appears as an index.
        EXPECT_EQ(path.tasks[i].GetRouteIndex(), int(i));
    }
    ExpectContinuous(path, route.front(), route.back());
}

// Consecutive direct curves share their tangent at the route point between
// them (the previous point and the bias carry over); after a reversed
// segment the forward curve starts from the facing, not against it.
TEST(CarPathBuilder, CurvesJoinWithoutAKinkInTheFacing)
{
    struct eCase
    {
        const char* name;
        std::vector<Vector2> route;
        bool reverseFirst;
        size_t pieces;
    };
    // The second route has two segments but gives three pieces, because backing to its first point
    // takes more than one. The vehicle faces +x while that point lies at -x.
    const eCase cases[] = {
        {"a bend: direct curves only", {{0, 0}, {100, 0}, {200, 60}, {300, 60}}, false, 3},
        {"backing to the first point, then on forward", {{0, 0}, {-100, 0}, {0, 100}}, true, 3},
    };
    for (const eCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Forward pieces ending on the first route point are refused where
        // the first segment must be driven in reverse.
        const Vector2 first = c.route[1];
        // The refusal is narrow: forward pieces are turned away only if they end within 1 unit of
        // the first route point. Forward pieces that end elsewhere still pass, so the builder is
        // free in its manoeuvres.
        const Locomotion::ePieceCost cost = [&](const Trajectory::Basic& piece, float, float) {
            const bool ends = Vector2::Distance(piece.Point(1.0f), first) < 1.0f;
            return c.reverseFirst && ends && !piece.IsReversed() ? 100000.0f : 0.0f;
        };
        Path path;
        Locomotion::eCarPathBuilder builder;
        builder.Init(path, c.route, c.route[0], {1, 0}, 20.0f, 5.0f, cost);
        builder.Build(20.0f, true, true);
        // This has to be a fatal check, since the code below takes the last piece and the one
        // before it without testing the size again.
        ASSERT_EQ(path.size(), c.pieces);
        ExpectContinuous(path, c.route.front(), c.route.back());
        const Trajectory::Basic& last = *path.tasks.back().piece;
        EXPECT_NE(dynamic_cast<const Trajectory::Hermite*>(&last), nullptr);
        EXPECT_FALSE(last.IsReversed());
        EXPECT_EQ(path.tasks.back().GetRouteIndex(), int(c.route.size()) - 2);
        EXPECT_EQ(path.tasks[path.size() - 2].piece->IsReversed(), c.reverseFirst);
        // Direction gives the facing, not the travel, so going from reverse to forward passes as
        // long as the nose keeps its line. A dot product of 0.999 allows about 2.6 degrees.
        for (size_t i = 0; i + 1 < path.size(); ++i)
            EXPECT_GT(Vector2::Dot(path.tasks[i].piece->Direction(1), path.tasks[i + 1].piece->Direction(0)), 0.999f)
                << "between " << i << " and " << i + 1;
    }
}

TEST(CarPathBuilder, ManoeuvresAreTriedInTheirOrder)
{
    // A point behind the vehicle: no curve passes, every manoeuvre's own piece does.
    const std::vector<Vector2> route = {{0, 0}, {-100, 0}};
    struct eCase
    {
        bool forward, reverse;
        std::vector<std::string> expected;
    };
    // Each sense tries a short line and two 30 degree arcs, then the line at double length and 60
    // degree arcs, and last the 90 degree arcs. Driving in reverse swaps which side comes first.
    // The short line is the 20 handed to Build.
    const eCase cases[] = {
        {true, false, {"Fline20", "Farc-30", "Farc30", "Fline40", "Farc-60", "Farc60", "Farc-90", "Farc90"}},
        {false, true, {"Rline20", "Rarc30", "Rarc-30", "Rline40", "Rarc60", "Rarc-60", "Rarc90", "Rarc-90"}},
    };
    for (const eCase& c : cases) {
        eCostLog log;
        log.curvesPass = false;
        Path path;
        Locomotion::eCarPathBuilder builder;
        builder.Init(path, route, route[0], {1, 0}, 50.0f, 40.0f, log.Cost());
        builder.Build(20.0f, c.forward, c.reverse);
        EXPECT_EQ(log.pieces, c.expected);
        // Each manoeuvre's own piece passed, but no curve could follow it to the route point, so
        // none of the attempts may leave anything in the path.
        EXPECT_TRUE(path.empty());
    }
    // A manoeuvre whose own piece is impassable is not tried again in the segment.
    eCostLog log;
    log.curvesPass = false;
    log.linesPass = false;
    Path path;
    Locomotion::eCarPathBuilder builder;
    builder.Init(path, route, route[0], {1, 0}, 50.0f, 40.0f, log.Cost());
    builder.Build(20.0f, true, false);
    // The refusal of "Fline20" rules out the 40 unit line as well, which leaves seven entries and
    // not eight. The arcs passed at 30 degrees, so they come back at 60 and 90.
    EXPECT_EQ(log.pieces, (std::vector<std::string>{"Fline20", "Farc-30", "Farc30", "Farc-60", "Farc60", "Farc-90",
                                                    "Farc90"}));
    // The lists above show three manoeuvres in each driving sense, six in all. An index of 6 is
    // answered with an exception.
    EXPECT_THROW(builder.Manoeuvre(6, 1.0f), std::exception);
}

TEST(CarPathBuilder, ATightTurnGetsAManoeuvreAndACurve)
{
    const std::vector<Vector2> route = {{0, 0}, {0, 60}};
    Path path;
    Locomotion::eCarPathBuilder builder;
    // The end lies square to the left of the facing, only 60 units off. The cost refuses nothing,
    // so any limit on the curves comes from the builder itself.
    builder.Init(path, route, route[0], {1, 0}, 30.0f, 30.0f, kOpen);
    builder.Build(20.0f, true, true);
    ASSERT_GE(path.size(), 1u);
    ExpectContinuous(path, route.front(), route.back(), 0.05f);
    for (const Locomotion::Task& task : path.tasks) {
        // Lines and arcs from a manoeuvre are passed over; the drivable check applies to the
        // curves alone.
        if (const auto* curve = dynamic_cast<const Trajectory::Hermite*>(task.piece.get())) {
            EXPECT_TRUE(builder.IsCurveDrivable(*curve));
        }
    }
}

TEST(TwoPointCandidates, TenPathsFromTheStartToTheEnd)
{
    std::vector<Path> candidates;
    Locomotion::BuildTwoPointCandidates({0, 0}, {0, 300}, {1, 0}, 40.0f, candidates);
    ASSERT_EQ(candidates.size(), 10u);
    for (size_t i = 0; i < candidates.size(); ++i) {
        // The candidates are numbered from 1 in messages and comments but from 0 in the vector, so
        // candidates[6] below is the seventh.
        SCOPED_TRACE(i + 1);
        ExpectContinuous(candidates[i], {0, 0}, {0, 300});
    }
    EXPECT_EQ(candidates[0].size(), 1u);
    EXPECT_TRUE(candidates[1].tasks[0].piece->IsReversed());
    // Left circle, its own sense, to the exit: leaves along the tangent.
    const Path& left = candidates[6];
    ASSERT_EQ(left.size(), 2u);
    EXPECT_GT(Vector2::Dot(left.tasks[0].piece->Direction(1), left.tasks[1].piece->Direction(0)), 0.999f);
    EXPECT_NEAR(left.tasks[0].piece->Direction(0).x, 1.0f, 1e-3f);
}

// Each tangent point's line to the end touches the circle there: driving the
// circle's own sense at the exit heads for the end, at the entry away from it.
TEST(TwoPointCandidates, TheTangentPointsLeadToTheEndEachItsWay)
{
    const Vector2 end(120, 200);
    for (bool ccw : {false, true}) {
        SCOPED_TRACE(ccw);
        Locomotion::TurnCircle circle;
        // The second argument points from the start to the centre. With a radius of 40 the
        // counterclockwise circle is centred on (0, 40) and the clockwise one on (0, -40).
        circle.InitBeside({0, 0}, ccw ? Vector2(0, 1) : Vector2(0, -1), ccw, 40.0f);
        circle.TangentToPoint(end);
        // Tangent points exist only if the end is outside the circle. It is 200 units from the
        // first centre and about 268 from the second, both well beyond 40.
        ASSERT_TRUE(circle.entryValid && circle.exitValid);
        EXPECT_GT(Vector2::Distance(circle.entry, circle.exit), 1.0f);
        for (const Vector2& p : {circle.entry, circle.exit}) {
            EXPECT_NEAR(Vector2::Distance(p, circle.centre), 40.0f, 1e-3f);
            const Vector2 radial = Vector2::Subtract(p, circle.centre);
            // A tangent stands square to the radius at the point of contact, so the product should
            // vanish. The tolerance looks wide, but the vectors are 40 and about 196 or more units
            // long.
            EXPECT_NEAR(Vector2::Dot(radial, Vector2::Subtract(end, p)), 0.0f, 1e-1f);
        }
        // Turns the radius by a quarter in the circle's own sense to get the direction of travel.
        // At the lowest point of a counterclockwise circle r is (0, -40), which gives (40, 0), a
        // drive towards +x.
        auto heading = [&](const Vector2& p) {
            const Vector2 r = Vector2::Subtract(p, circle.centre);
            const Vector2 along = ccw ? Vector2(-r.y, r.x) : Vector2(r.y, -r.x);
            return Vector2::Dot(along, Vector2::Subtract(end, p));
        };
        EXPECT_GT(heading(circle.exit), 0.0f);
        EXPECT_LT(heading(circle.entry), 0.0f);
    }
}

TEST(TwoPointCandidates, DegenerateEndsReduceToLines)
{
    // The end inside the right circle: candidates 3 to 6 lose their arcs.
    std::vector<Path> inside;
    // Facing +x, the right circle of radius 40 is centred on (0, -40), which is exactly the end.
    // No tangent reaches it, so each of the four becomes a single line.
    Locomotion::BuildTwoPointCandidates({0, 0}, {0, -40}, {1, 0}, 40.0f, inside);
    for (size_t i = 2; i < 6; ++i) {
        ASSERT_EQ(inside[i].size(), 1u) << i + 1;
        EXPECT_NE(dynamic_cast<const Trajectory::Line*>(inside[i].tasks[0].piece.get()), nullptr);
    }
    std::vector<Path> same;
    Locomotion::BuildTwoPointCandidates({5, 5}, {5, 5}, {1, 0}, 40.0f, same);
    ASSERT_EQ(same[0].size(), 1u);
    // With start and end the same, the first candidate still holds one piece of no length, so a
    // caller can count on finding a task there.
    EXPECT_EQ(same[0].tasks[0].piece->GetLength(), 0.0f);
}

} // namespace
