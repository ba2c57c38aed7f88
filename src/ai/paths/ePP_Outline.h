// Obstacle outlines and the segment cuts the network build is made of.
//
// An outline is a convex polygon listed counter-clockwise (inside on the left
// of every edge), already grown by the unit's margin, so that a unit's centre
// may go anywhere outside it. Segments are a start and a direction (end =
// start + direction); a direction of exactly (0, 0) is an empty segment. The
// tolerance of every side test is 0.01 world units.
#pragma once

#include "core/eVector.h"

#include <cstdint>
#include <vector>

class eBoundingArea;

namespace Pather {

inline constexpr float kNetTolerance = 0.01f;

struct eSegment
{
    Vector2 start;
    Vector2 direction;
    int32_t obstacle = -1;

    static eSegment FromPoints(const Vector2& a, const Vector2& b, int32_t obstacle = -1)
    {
        return {a, b - a, obstacle};
    }
    bool IsEmpty() const { return direction.x == 0.0f && direction.y == 0.0f; }
    Vector2 End() const { return start + direction; }
    Vector2 Midpoint() const { return start + direction * 0.5f; }
    Vector2 PointAt(float t) const { return start + direction * t; }
    void MakeEmpty() { direction = Vector2(0.0f, 0.0f); }
};

using eOutline = std::vector<Vector2>;

// Empty for compound areas and kinds with no flat shape.
void AreaToOutline(const eBoundingArea& area, float margin, eOutline& out);
// Keeps the part where normal . (X - point) >= 0.
void ClipSegmentToHalfPlane(eSegment& segment, const Vector2& point, const Vector2& normal);
// Cuts away what lies inside the outline of obstacle k: the segment keeps one
// outside part, the second piece gets another or is left empty.
void ClipSegmentByOutline(int32_t k, const eOutline& outline, eSegment& segment, eSegment& second);
// As above, where a segment lying along one of the outline's edges is cut
// only when its obstacle goes first (the plain form: a lower index).
void ClipSegmentByOutlineFirst(bool segmentFirst, const eOutline& outline, eSegment& segment, eSegment& second);
// Inside or on an edge, no tolerance.
bool IsInsideOutline(const eOutline& outline, const Vector2& point);
// b + 2 pi k for the smallest k >= 0 that is not below a.
float NormalizeAngleAbove(float a, float b);
// (1, 0) for a direction too short to have one.
Vector2 UnitOr(const Vector2& v);

} // namespace Pather
