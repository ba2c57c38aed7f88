// Locomotion paths: a queue of tasks, each owning one path piece, the stops
// marked on them, and the cursor with which chassis and movement orders walk
// a path by distance.
//
// A task owns its piece and is move-only, so the queue's moves never
// duplicate a piece and each piece is deleted once. A cursor or statistics
// record holds its path without owning it and must not outlive a change of
// the path. A cursor whose task index lies past the queue (a chassis may
// move the index on) reads no task: its piece queries answer nothing and
// its steps do not move. Main thread, inside quants.
#pragma once

#include "units/chassis/eTrajectory.h"

#include <cstdint>
#include <deque>
#include <memory>

namespace Locomotion {

class Task
{
public:
    enum eFlag : uint32_t { RouteIndexMask = 0xff, StopAtEnd = 0x100, StartFromRest = 0x200 };

    explicit Task(int routeIndex = 0) : flags(uint32_t(routeIndex) & RouteIndexMask) {}
    virtual ~Task() = default;
    Task(Task&&) noexcept = default;
    Task& operator=(Task&&) noexcept = default;
    Task(const Task&) = delete;
    Task& operator=(const Task&) = delete;

    int GetRouteIndex() const { return int(flags & RouteIndexMask); }
    bool IsStopAtEnd() const { return (flags & StopAtEnd) != 0; }
    bool IsStartFromRest() const { return (flags & StartFromRest) != 0; }
    void SetFlag(eFlag flag, bool on) { flags = on ? (flags | flag) : (flags & ~uint32_t(flag)); }

    std::unique_ptr<Trajectory::Basic> piece;
    float stopDistance = 0.0f;
    uint32_t flags = 0;
};

class Path
{
public:
    using Tasks = std::deque<Task>;

    Path() = default;
    Path(Path&&) noexcept = default;
    Path& operator=(Path&&) noexcept = default;
    Path(const Path&) = delete;
    Path& operator=(const Path&) = delete;

    // An arc, unless start and end coincide within 0.00001 in both coordinates.
    bool AppendArc(int routeIndex, const Vector2& start, const Vector2& end, const Vector2& centre, float radius,
                   bool counterclockwise);
    Trajectory::Line& AppendLine(int routeIndex, const Vector2& start, const Vector2& end);
    bool AppendLineIfDistinct(int routeIndex, const Vector2& start, const Vector2& end);
    // Any piece; a null piece is refused (false).
    bool AppendPiece(int routeIndex, std::unique_ptr<Trajectory::Basic> piece);

    // Stops where the driving sense changes, where consecutive pieces kink by
    // more than 0.005 rad, and at the end; then every task's stop distance.
    void MarkStops();
    // Along pieces become reversed and reversed ones along.
    void ReverseModes();
    float TotalLength() const;

    bool empty() const { return tasks.empty(); }
    size_t size() const { return tasks.size(); }
    void clear() { tasks.clear(); }
    // The task at the index, null outside the queue.
    const Task* At(int index) const;
    Task* At(int index);

    Tasks tasks;
};

class PathCursor
{
public:
    void Reset(const Path& path);
    // Moves within the current task or onto a neighbour; what is left of the
    // distance is written back.
    void Step(float& distance);
    void Advance(float distance);
    // Advances, but stops at the end of a task that must come to rest.
    void AdvanceToStop(float& distance);
    bool IsAtStop() const;
    // On the last task's end, or with no task left to walk at the index.
    bool IsAtEnd() const;

    const Task* CurrentTask() const;
    const Trajectory::Basic* CurrentPiece() const;
    float DistanceToStop() const;
    // The current piece at the cursor's parameter; false (out untouched) with no piece.
    bool GetDirection(Vector2& out) const;
    bool GetPoint(Vector2& out) const;

    int32_t index = 0;
    float t = 0.0f;
    float travelled = 0.0f;
    float total = 0.0f;
    const Path* path = nullptr;
};

struct PathStatistics
{
    void Compute(const Path& measured, const Vector2& initialDirection);

    const Path* path = nullptr;
    float forwardLength = 0.0f;
    float reverseLength = 0.0f;
    int32_t switches = 0;
    float kinkAngle = 0.0f;
};

} // namespace Locomotion
