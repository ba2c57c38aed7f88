/*
 * Derives direction and length from the two ends, then measures squared distance by projecting a
 * point onto the unit direction and clamping at the ends.
 */
#include "geometry/eSegment.h"

#include <cmath>

void Segment3::Set(const Vector3& s, const Vector3& e)
{
    // By value first: the arguments may be this segment's own ends, swapped.
    const Vector3 from = s, to = e;
    start = from;
    end = to;
    length = Vector3::NormalizeFrom(direction, to - from, 1.0f);
}

float Segment3::DistanceSquared(const Vector3& p) const
{
    // With a unit direction, t is a distance along the segment: from (0, 0, 0) to (10, 0, 0), the
    // point (12, 1, 0) gives t = 12, past the end, so the result is 4 + 1 = 5.
    const float t = Vector3::Dot(p - start, direction);
    if (t < 0.0f)
        return Vector3::DistanceSq(p, start);
    if (t > length)
        return Vector3::DistanceSq(p, end);
    return Vector3::DistanceSq(p, PointAt(t));
}

void Segment2::Set(const Vector2& s, const Vector2& e)
{
    const Vector2 from = s, to = e;
    start = from;
    end = to;
    length = Vector2::NormalizeFrom(direction, to - from, 1.0f);
}

void Segment2::SetFromCapsule(const Segment3& s)
{
    start = s.start.XY();
    end = s.end.XY();
    const Vector2 d = end - start;
    length = d.Length();
    // Too short a shadow takes the X axis, which keeps the division away from zero.
    direction = length > 0.00001f ? d * (1.0f / length) : Vector2::UnitX;
}

float Segment2::DistanceSquared(const Vector2& p) const
{
    float t = Vector2::Dot(p - start, direction);
    t = t < 0.0f ? 0.0f : (t > length ? length : t);
    const Vector2 d = PointAt(t) - p;
    return d.LengthSq();
}
