// Locomotion paths: appending pieces, the stops marked where the sense of
// driving changes or the path kinks, the cursor walking by distance across
// stops and zero-length pieces, and the statistics that weigh a path.
#include "units/chassis/eLocomotionPath.h"

#include <gtest/gtest.h>

#include <cmath>
#include <utility>

namespace {

using Locomotion::Path;
using Locomotion::PathCursor;
using Locomotion::Task;

// Single-precision pi, so sums built on it, such as pi plus pi / 2, carry float rounding and are
// compared with a tolerance.
constexpr float kPi = 3.14159265f;

// The angle is in radians, measured from the x axis towards y. Polar(pi / 2, 10, {10, 0}) gives
// (10, 10) up to rounding.
Vector2 Polar(float angle, float length, const Vector2& from)
{
    return Vector2(from.x + length * std::cos(angle), from.y + length * std::sin(angle));
}

// Two 10-unit lines meeting at the given kink.
Path Kinked(float kink)
{
    // The second line starts exactly where the first ends, so the join differs only in direction.
    // The path is 20 units long at any kink, which lets the tests work out stop distances without
    // knowing the angle.
    Path path;
    path.AppendLine(0, {0, 0}, {10, 0});
    path.AppendLine(1, {10, 0}, Polar(kink, 10, {10, 0}));
    return path;
}

// Covers the two ways a piece can be added: the arc and IfDistinct calls report whether they
// appended anything, while the plain AppendLine returns a reference to the piece it added.
TEST(LocomotionPath, AppendingSkipsCoincidingEnds)
{
    Path path;
    // These ends lie about 0.000005 apart and those of the next call 0.000009. Both count as
    // coinciding, so each call returns false and the path stays empty.
    EXPECT_FALSE(path.AppendArc(0, {10, 0}, {10.000005f, 0}, {0, 0}, 10, true));
    EXPECT_FALSE(path.AppendLineIfDistinct(0, {1, 1}, {1, 1.000009f}));
    EXPECT_TRUE(path.empty());
    EXPECT_TRUE(path.AppendArc(3, {10, 0}, {0, 10}, {0, 0}, 10, true));
    EXPECT_TRUE(path.AppendLineIfDistinct(4, {0, 10}, {-5, 10}));
    Trajectory::Line& line = path.AppendLine(300, {-5, 10}, {-5, 10});
    EXPECT_EQ(line.GetLength(), 0.0f) << "a plain append keeps even a zero-length line";
    ASSERT_EQ(path.size(), 3u);
    EXPECT_EQ(path.tasks[0].GetRouteIndex(), 3);
    EXPECT_EQ(path.tasks[2].GetRouteIndex(), 300 & 0xff) << "the route index is the low byte";
    // 300 is 256 + 44. The route index keeps 44, and the 256 must not spill into the bits above
    // the low byte, which hold the task's flags.
    EXPECT_EQ(path.tasks[2].flags & ~0xffu, 0u);
    EXPECT_EQ(path.tasks[0].stopDistance, 0.0f);
    EXPECT_FALSE(path.AppendPiece(0, nullptr));
    // Three pieces make 0 to 2 the valid indices. One past the end and one before the start both
    // answer null.
    EXPECT_EQ(path.At(3), nullptr);
    EXPECT_EQ(path.At(-1), nullptr);
}

TEST(LocomotionPath, TasksMoveTheirPiecesWithoutCopies)
{
    // A task is the sole holder of its piece, so copying is ruled out at compile time and a task
    // can only change places by being moved.
    static_assert(!std::is_copy_constructible_v<Task>);
    static_assert(std::is_nothrow_move_constructible_v<Task>);
    Path path;
    for (int i = 0; i < 100; ++i)
        path.AppendLine(i, {float(i), 0}, {float(i + 1), 0});
    const Trajectory::Basic* first = path.tasks.front().piece.get();
    // Queue moves from either end keep each piece in exactly one task.
    Task moved = std::move(path.tasks.front());
    // The moved-from task is still in the queue until this line. It has given its piece away, so
    // it has to go before the queue is used again; 100 less one plus one leaves 100.
    path.tasks.pop_front();
    path.tasks.push_back(std::move(moved));
    EXPECT_EQ(path.tasks.back().piece.get(), first);
    EXPECT_EQ(path.size(), 100u);
}

TEST(LocomotionPath, StopsAtKinksReversalsAndTheEnd)
{
    struct eCase
    {
        const char* name;
        float kink;
        bool reverseSecond;
        bool firstStops, secondStartsFromRest;
    };
    // The kink that forces a stop lies somewhere between 0.001 and 0.01 rad. The last row
    // separates the two flags: a change of driving sense marks a stop at the end of the first
    // task, but only a kink makes the next one start from rest.
    const eCase cases[] = {
        {"straight on", 0.0f, false, false, false},
        {"a kink of 0.001 rad is driven through", 0.001f, false, false, false},
        {"a kink of 0.01 rad stops", 0.01f, false, true, true},
        {"a kink of pi stops", kPi, false, true, true},
        {"backing out the way it came: a stop, no kink", 0.0f, true, true, false},
    };
    for (const eCase& c : cases) {
        SCOPED_TRACE(c.name);
        Path path = Kinked(c.kink);
        if (c.reverseSecond) {
            // Backing out the way it came: the travel turns round, the facing does not.
            path.tasks.pop_back();
            // The line runs from x = 10 back to 0, and the reversed mode turns its direction round
            // again, so the vehicle still faces along +x as on the first line.
            path.AppendLine(1, {10, 0}, {0, 0}).SetReversed(true);
        }
        path.MarkStops();
        EXPECT_TRUE(path.tasks[0].IsStartFromRest());
        EXPECT_EQ(path.tasks[0].IsStopAtEnd(), c.firstStops);
        EXPECT_EQ(path.tasks[1].IsStartFromRest(), c.secondStartsFromRest);
        EXPECT_TRUE(path.tasks[1].IsStopAtEnd());
        // stopDistance is measured from the start of the path. With a stop at the join the first
        // task reads 10; without one it looks on to the path's end at 20.
        EXPECT_NEAR(path.tasks[0].stopDistance, c.firstStops ? 10.0f : 20.0f, 1e-4f);
        EXPECT_NEAR(path.tasks[1].stopDistance, 20.0f, 1e-4f);
    }
    Path empty;
    empty.MarkStops();
    EXPECT_TRUE(empty.empty());
}

TEST(LocomotionPath, StopDistancesRunToTheNextStop)
{
    // Four sides of a square, each corner a stop, plus a straight run on.
    Path path;
    path.AppendLine(0, {0, 0}, {5, 0});
    path.AppendLine(0, {5, 0}, {10, 0});
    path.AppendLine(0, {10, 0}, {10, 10});
    path.AppendLine(0, {10, 10}, {0, 10});
    path.MarkStops();
    // The distances add up from the path's start, not from the previous stop. The first two lines
    // are straight on and share the corner 10 units in; each later side adds 10.
    const float expected[] = {10, 10, 20, 30};
    for (int i = 0; i < 4; ++i)
        EXPECT_NEAR(path.tasks[size_t(i)].stopDistance, expected[i], 1e-4f) << i;
}

TEST(LocomotionPath, ReverseModesTwiceRestoresThePath)
{
    Path path;
    path.AppendLine(0, {0, 0}, {1, 0});
    path.AppendLine(0, {1, 0}, {2, 0});
    path.AppendLine(0, {2, 0}, {3, 0});
    // The first piece keeps mode 0, forward; 1 is reversed and 2 sideways. Modes 0 and 1 swap, but
    // 2 turns into 1, so the checks after the second call cover only the first two tasks.
    path.tasks[1].piece->mode = 1;
    path.tasks[2].piece->mode = 2;
    path.ReverseModes();
    EXPECT_EQ(path.tasks[0].piece->mode, 1);
    EXPECT_EQ(path.tasks[1].piece->mode, 0);
    EXPECT_EQ(path.tasks[2].piece->mode, 1) << "a sideways piece becomes reversed";
    // Direction follows the mode: the line still runs towards +x, but its facing is now -x.
    EXPECT_NEAR(path.tasks[0].piece->Direction(0).x, -1.0f, 1e-6f);
    path.ReverseModes();
    EXPECT_EQ(path.tasks[0].piece->mode, 0);
    EXPECT_EQ(path.tasks[1].piece->mode, 1);
}

TEST(LocomotionPath, CursorAdvancesAndStepsBack)
{
    Path path;
    path.AppendLine(0, {0, 0}, {10, 0});
    path.AppendLine(0, {10, 0}, {10, 0}); // no length: crossed, never divided by
    path.AppendLine(0, {10, 0}, {10, 30});
    // index names the task, t is the fraction covered of its piece, and travelled is the distance
    // from the path's start.
    PathCursor cursor;
    cursor.Reset(path);
    EXPECT_NEAR(cursor.total, 40.0f, 1e-5f);
    struct eCase
    {
        float by;
        int index;
        float t, travelled;
    };
    // Each row goes on from where the last one left the cursor. From 15, going back 12 uses 5 on
    // the last line, crosses the empty piece, and takes 7 from the first, leaving 3 and t = 0.3.
    // The 100 and the -50 are cut off at the path's ends, 40 and 0.
    const eCase steps[] = {
        {5, 0, 0.5f, 5},   {10, 2, 5.0f / 30, 15}, {100, 2, 1, 40}, {-25, 2, 5.0f / 30, 15},
        {-12, 0, 0.3f, 3}, {-50, 0, 0, 0},         // a distance used up at a task's end leaves the cursor on the next
        {10, 1, 0, 10},    {-0.5f, 0, 0.95f, 9.5f},
    };
    for (const eCase& s : steps) {
        cursor.Advance(s.by);
        EXPECT_EQ(cursor.index, s.index) << s.by;
        EXPECT_NEAR(cursor.t, s.t, 1e-5f) << s.by;
        EXPECT_NEAR(cursor.travelled, s.travelled, 1e-4f) << s.by;
        EXPECT_TRUE(std::isfinite(cursor.t));
    }
    Vector2 p;
    ASSERT_TRUE(cursor.GetPoint(p));
    EXPECT_NEAR(p.x, 9.5f, 1e-5f);
    cursor.Advance(1000);
    EXPECT_TRUE(cursor.IsAtEnd());
    EXPECT_TRUE(cursor.IsAtStop() == false) << "the path has no stops marked";
}

TEST(LocomotionPath, ACursorPastItsTasksReadsNothing)
{
    Path path;
    path.AppendLine(0, {0, 0}, {10, 0});
    PathCursor cursor;
    cursor.Reset(path);
    cursor.index = 5; // a chassis may move the index on
    // The odd start value shows that a failed read leaves the caller's point as it was.
    Vector2 p(-3, -3);
    EXPECT_EQ(cursor.CurrentTask(), nullptr);
    EXPECT_EQ(cursor.CurrentPiece(), nullptr);
    EXPECT_FALSE(cursor.GetPoint(p));
    EXPECT_FALSE(cursor.GetDirection(p));
    EXPECT_EQ(p.x, -3.0f);
    EXPECT_EQ(cursor.DistanceToStop(), 0.0f);
    EXPECT_FALSE(cursor.IsAtStop());
    float d = 5.0f;
    // Step takes the remaining distance by reference and zeroes it when there is no task, so a
    // caller looping until the distance is used up comes to an end.
    cursor.Step(d);
    EXPECT_EQ(d, 0.0f);
    cursor.Advance(20.0f);
    float rest = 20.0f;
    cursor.AdvanceToStop(rest);
    EXPECT_TRUE(cursor.IsAtEnd()) << "no task left to walk";
    // An empty path: nothing to walk.
    Path empty;
    PathCursor none;
    none.Reset(empty);
    none.Advance(3.0f);
    EXPECT_EQ(none.travelled, 0.0f);
    EXPECT_EQ(none.CurrentPiece(), nullptr);
    EXPECT_TRUE(none.IsAtEnd());
}

TEST(LocomotionPath, ADistanceThatIsNoNumberLeavesTheCursorWhereItWas)
{
    Path path;
    path.AppendLine(0, {0, 0}, {10, 0});
    path.AppendLine(0, {10, 0}, {20, 0});
    PathCursor cursor;
    cursor.Reset(path);
    cursor.Advance(5.0f);
    // A NaN added to t or travelled would spread into every later sum. It is dropped instead, and
    // the advance by 10 further down goes from 5 to 15 as if nothing had happened.
    cursor.Advance(NAN);
    float d = NAN;
    cursor.Step(d);
    EXPECT_EQ(d, 0.0f);
    EXPECT_EQ(cursor.index, 0);
    EXPECT_NEAR(cursor.t, 0.5f, 1e-6f);
    EXPECT_NEAR(cursor.travelled, 5.0f, 1e-6f);
    cursor.Advance(10.0f);
    EXPECT_EQ(cursor.index, 1);
    EXPECT_NEAR(cursor.travelled, 15.0f, 1e-5f);
    EXPECT_FALSE(cursor.IsAtEnd());
}

TEST(LocomotionPath, AdvanceToStopHaltsAtTheEndOfAStopTask)
{
    // With the extra line the path is 30 units long and has two stops: the corner at 10 and the
    // end at 30. The join at 20 runs straight on.
    Path path = Kinked(kPi / 2);
    path.AppendLine(2, Polar(kPi / 2, 10, {10, 0}), Polar(kPi / 2, 20, {10, 0}));
    path.MarkStops();
    PathCursor cursor;
    cursor.Reset(path);
    float d = 25.0f;
    // Of the 25 units 10 are used up to the corner, and the other 15 come back in d. Unlike
    // Advance, which moves on to the next task at such a boundary, this leaves the cursor on the
    // stopping task with t at 1.
    cursor.AdvanceToStop(d);
    EXPECT_EQ(cursor.index, 0);
    EXPECT_EQ(cursor.t, 1.0f);
    EXPECT_NEAR(d, 15.0f, 1e-4f);
    EXPECT_TRUE(cursor.IsAtStop());
    EXPECT_NEAR(cursor.DistanceToStop(), 0.0f, 1e-4f);
    // At a stop it stays; the chassis moves on by the task index.
    d = 15.0f;
    cursor.AdvanceToStop(d);
    EXPECT_EQ(cursor.index, 0);
    EXPECT_EQ(cursor.t, 1.0f);
    EXPECT_EQ(d, 15.0f);
    // Leaving a stop takes both changes: the next index and t back at 0. The 15 units then cover
    // the 10 of task 1 and 5 of task 2, hence t = 0.5 with 5 left to the stop.
    ++cursor.index;
    cursor.t = 0.0f;
    cursor.AdvanceToStop(d);
    EXPECT_EQ(cursor.index, 2);
    EXPECT_NEAR(cursor.t, 0.5f, 1e-5f);
    EXPECT_EQ(d, 0.0f);
    EXPECT_NEAR(cursor.DistanceToStop(), 5.0f, 1e-4f);
    d = 50.0f;
    cursor.AdvanceToStop(d);
    EXPECT_TRUE(cursor.IsAtEnd());
    EXPECT_TRUE(cursor.IsAtStop());
}

TEST(LocomotionPath, StatisticsCountLengthsSwitchesAndKinks)
{
    Path path;
    path.AppendLine(0, {0, 0}, {10, 0});
    path.AppendLine(0, {10, 0}, {20, 0});
    path.AppendLine(0, {20, 0}, {20, 5});
    // The middle line is still travelled towards +x but faces -x, so it counts into reverseLength
    // and gives a switch at each of its ends.
    path.tasks[1].piece->SetReversed(true);
    Locomotion::PathStatistics stats;
    stats.Compute(path, {1, 0});
    // The statistics keep the path's address and not a copy, so the pointer is only good while
    // that path lives.
    EXPECT_EQ(stats.path, &path);
    EXPECT_NEAR(stats.forwardLength, 15.0f, 1e-5f);
    EXPECT_NEAR(stats.reverseLength, 10.0f, 1e-5f);
    EXPECT_EQ(stats.switches, 2);
    // Forward to reversed faces about (pi), then reversed to up (pi / 2).
    EXPECT_NEAR(stats.kinkAngle, kPi + kPi / 2, 1e-4f);
    // Starting against the first piece adds pi.
    stats.Compute(Kinked(0.0f), {-1, 0});
    EXPECT_NEAR(stats.kinkAngle, kPi, 1e-4f);
    // The same object held two switches before; zero here shows that Compute starts its sums
    // afresh on each call.
    EXPECT_EQ(stats.switches, 0);
    Path empty;
    stats.Compute(empty, {1, 0});
    EXPECT_EQ(stats.forwardLength + stats.reverseLength + stats.kinkAngle, 0.0f);
}

} // namespace
