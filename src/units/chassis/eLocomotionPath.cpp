/*
 * Keeps a path as a queue of owned pieces and walks it by distance. Pieces are appended first;
 * MarkStops then sets the stop flags and turns piece lengths into stop distances measured from the
 * path's start, and a cursor is Reset on the finished path. The cursor's state is a task index, a
 * parameter t from 0 to 1 within that task and the distance travelled, which Step changes
 * together. PathStatistics measures the same pieces in a separate pass that needs no stops.
 */
#include "units/chassis/eLocomotionPath.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace Locomotion {

namespace {

// The kink below which consecutive pieces are driven through without a stop.
const float kStraightCosine = float(std::cos(0.0049999999));

bool Coincide(const Vector2& a, const Vector2& b)
{
    return std::fabs(a.x - b.x) <= 0.00001f && std::fabs(a.y - b.y) <= 0.00001f;
}

} // namespace

// ---- Path

bool Path::AppendArc(int routeIndex, const Vector2& start, const Vector2& end, const Vector2& centre, float radius,
                     bool counterclockwise)
{
    // A full circle has equal ends too, so it is refused just like an empty arc.
    if (Coincide(start, end))
        return false;
    return AppendPiece(routeIndex, std::make_unique<Trajectory::Arc>(start, end, centre, radius, counterclockwise));
}

Trajectory::Line& Path::AppendLine(int routeIndex, const Vector2& start, const Vector2& end)
{
    auto line = std::make_unique<Trajectory::Line>(start, end);
    // The reference outlives the move below because the task takes over the heap object itself,
    // not a copy of it.
    Trajectory::Line& piece = *line;
    AppendPiece(routeIndex, std::move(line));
    return piece;
}

bool Path::AppendLineIfDistinct(int routeIndex, const Vector2& start, const Vector2& end)
{
    if (Coincide(start, end))
        return false;
    AppendLine(routeIndex, start, end);
    return true;
}

bool Path::AppendPiece(int routeIndex, std::unique_ptr<Trajectory::Basic> piece)
{
    if (!piece)
        return false;
    // Task keeps the low eight bits of the index, so -1 would be stored as 255.
    tasks.emplace_back(routeIndex);
    tasks.back().piece = std::move(piece);
    return true;
}

// Flags are set here but not cleared, so the queue should be complete before the call.
void Path::MarkStops()
{
    if (tasks.empty())
        return;
    tasks.front().SetFlag(Task::StartFromRest, true);
    for (size_t i = 0; i + 1 < tasks.size(); ++i) {
        const Trajectory::Basic& a = *tasks[i].piece;
        const Trajectory::Basic& b = *tasks[i + 1].piece;
        if (a.IsReversed() != b.IsReversed())
            tasks[i].SetFlag(Task::StopAtEnd, true);
        // A kink flags the tasks on both sides, while a change of driving sense alone flags just
        // the task before it.
        if (Vector2::Dot(a.Direction(1.0f), b.Direction(0.0f)) < kStraightCosine) {
            tasks[i].SetFlag(Task::StopAtEnd, true);
            tasks[i + 1].SetFlag(Task::StartFromRest, true);
        }
    }
    tasks.back().SetFlag(Task::StopAtEnd, true);
    // From the back: each task's stop distance is the length up to the end of
    // its next stop (the last task always stops).
    std::vector<float> through(tasks.size());
    float sum = 0.0f;
    for (size_t i = 0; i < tasks.size(); ++i) {
        sum += tasks[i].piece->GetLength();
        through[i] = sum;
    }
    // Lengths 10, 20 and 30 with a stop after the second give through = 10, 30, 60 and stop
    // distances 30, 30, 60. DistanceToStop subtracts the distance travelled, so 12 along the path
    // it returns 18.
    float stop = through.back();
    for (size_t i = tasks.size(); i-- > 0;) {
        if (tasks[i].IsStopAtEnd())
            stop = through[i];
        tasks[i].stopDistance = stop;
    }
}

void Path::ReverseModes()
{
    // All pieces flip together, so the places where the driving sense changes stay where they
    // were.
    for (Task& task : tasks)
        task.piece->mode = task.piece->mode == Trajectory::Basic::ModeReversed ? Trajectory::Basic::ModeAlong
                                                                               : Trajectory::Basic::ModeReversed;
}

float Path::TotalLength() const
{
    float sum = 0.0f;
    for (const Task& task : tasks)
        sum += task.piece->GetLength();
    return sum;
}

const Task* Path::At(int index) const
{
    return index >= 0 && size_t(index) < tasks.size() ? &tasks[size_t(index)] : nullptr;
}

Task* Path::At(int index)
{
    return index >= 0 && size_t(index) < tasks.size() ? &tasks[size_t(index)] : nullptr;
}

// ---- PathCursor

void PathCursor::Reset(const Path& walked)
{
    path = &walked;
    index = 0;
    t = 0.0f;
    travelled = 0.0f;
    total = walked.TotalLength();
}

// Crosses at most one task boundary per call and leaves the rest in d for the caller's loop. With
// L = 10, t = 0.8 and d = 5, s is 8: the cursor lands on the next task at t = 0, travelled grows
// by 2 and d becomes 3.
void PathCursor::Step(float& d)
{
    const Trajectory::Basic* piece = CurrentPiece();
    // A distance that is no number moves nothing: it would leave t and the
    // distance travelled NaN for good.
    if (!piece || std::isnan(d)) {
        d = 0.0f;
        return;
    }
    const int last = int(path->size()) - 1;
    const float L = piece->GetLength();
    const float s = L * t;
    if (d >= 0.0f && s + d >= L) {
        if (index >= last) {
            // Taking the total instead of adding the remainder keeps rounding errors out of the
            // final value. The excess distance is dropped, which also ends the loops of the
            // callers.
            travelled = total;
            t = 1.0f;
            d = 0.0f;
            return;
        }
        ++index;
        t = 0.0f;
        travelled += L - s;
        d -= L - s;
    } else if (d < 0.0f && s + d < 0.0f) {
        if (index <= 0) {
            travelled = 0.0f;
            t = 0.0f;
            d = 0.0f;
            return;
        }
        // Going back, the cursor lands on the end of the previous task; with s = 3 and d = -5,
        // travelled falls by 3 and -2 is left.
        --index;
        t = 1.0f;
        travelled -= s;
        d += s;
    } else {
        // Here L > 0: a piece without length is always left by one of the branches above.
        t = (s + d) / L;
        travelled += d;
        d = 0.0f;
    }
}

void PathCursor::Advance(float distance)
{
    // This ends because Step zeroes the distance at either end of the path, without a piece and
    // for NaN.
    while (distance != 0.0f)
        Step(distance);
}

void PathCursor::AdvanceToStop(float& distance)
{
    while (distance > 0.0f) {
        Step(distance);
        // Step has already crossed onto the next task, so the cursor is put back on the end of the
        // stopping one and the unused distance stays with the caller. A cursor already resting
        // there comes straight back as well; to drive on, the caller must move it to the next
        // task.
        if (t == 0.0f && IsAtStop()) {
            --index;
            t = 1.0f;
            return;
        }
    }
}

bool PathCursor::IsAtStop() const
{
    if (!path)
        return false;
    // Exact comparison works because Step assigns 1 and 0 literally at task boundaries. The same
    // stop can be seen from either side: t = 1 on the stopping task or t = 0 on its successor.
    if (t == 1.0f) {
        const Task* task = path->At(index);
        return task && task->IsStopAtEnd();
    }
    if (t == 0.0f && index > 0) {
        const Task* previous = path->At(index - 1);
        return previous && previous->IsStopAtEnd();
    }
    return false;
}

bool PathCursor::IsAtEnd() const
{
    // No task left to walk (an empty path, an index moved past the queue) is the end too.
    if (!path || index < 0)
        return false;
    const size_t count = path->size();
    return size_t(index) >= count || (size_t(index) + 1 == count && t >= 1.0f);
}

const Task* PathCursor::CurrentTask() const
{
    return path ? path->At(index) : nullptr;
}

const Trajectory::Basic* PathCursor::CurrentPiece() const
{
    const Task* task = CurrentTask();
    return task ? task->piece.get() : nullptr;
}

float PathCursor::DistanceToStop() const
{
    const Task* task = CurrentTask();
    return task ? task->stopDistance - travelled : 0.0f;
}

bool PathCursor::GetDirection(Vector2& out) const
{
    const Trajectory::Basic* piece = CurrentPiece();
    if (!piece)
        return false;
    piece->GetDirection(t, out);
    return true;
}

bool PathCursor::GetPoint(Vector2& out) const
{
    const Trajectory::Basic* piece = CurrentPiece();
    if (!piece)
        return false;
    piece->GetPoint(t, out);
    return true;
}

// ---- PathStatistics

void PathStatistics::Compute(const Path& measured, const Vector2& initialDirection)
{
    path = &measured;
    forwardLength = 0.0f;
    reverseLength = 0.0f;
    switches = 0;
    kinkAngle = 0.0f;
    if (measured.empty())
        return;
    Vector2 r = initialDirection;
    // The first piece's own sense is the baseline, so a path that starts in reverse does not count
    // that as a switch. Forward, reverse, forward gives 2.
    bool reverse = measured.tasks.front().piece->IsReversed();
    for (const Task& task : measured.tasks) {
        const Trajectory::Basic& piece = *task.piece;
        if (piece.IsReversed())
            reverseLength += piece.GetLength();
        else
            forwardLength += piece.GetLength();
        if (piece.IsReversed() != reverse) {
            ++switches;
            reverse = piece.IsReversed();
        }
        const Vector2 d = piece.Direction(0.0f);
        // Differences up to 0.01 per coordinate count as smooth. The first comparison is with the
        // initial direction, so a turn needed before setting off is included.
        if (std::fabs(r.x - d.x) > 0.01f || std::fabs(r.y - d.y) > 0.01f)
            kinkAngle += std::acos(std::clamp(Vector2::Dot(r, d), -1.0f, 1.0f));
        r = piece.Direction(1.0f);
    }
}

} // namespace Locomotion
