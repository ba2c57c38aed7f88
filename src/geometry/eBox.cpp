/*
 * Grows boxes, measures distances to them, places them by a matrix and clips lines against them.
 * Distances clamp the point to the box and measure to the clamped point, which gives 0 inside.
 * Placed bounds come from the eight transformed corners, gathered one at a time. Of the two line
 * tests, LineClip collects hits on the face planes, while RayBox narrows one interval axis by
 * axis; neither limits the line to its start or end.
 */
#include "geometry/eBox.h"

#include "geometry/eMatrix.h"

#include <algorithm>
#include <cmath>

float Box2::DistanceSquared(const Box2& box, const Vector2& p)
{
    const float cx = p.x < box.min.x ? box.min.x : (p.x > box.max.x ? box.max.x : p.x);
    const float cy = p.y < box.min.y ? box.min.y : (p.y > box.max.y ? box.max.y : p.y);
    return (p.x - cx) * (p.x - cx) + (p.y - cy) * (p.y - cy);
}

Box2& Box2::Union(Box2& box, const Box2& o)
{
    box.min.x = std::fmin(box.min.x, o.min.x);
    box.min.y = std::fmin(box.min.y, o.min.y);
    box.max.x = std::fmax(box.max.x, o.max.x);
    box.max.y = std::fmax(box.max.y, o.max.y);
    return box;
}

Box2& Box2::AddPoint(Box2& box, const Vector2& p)
{
    // One side at most moves per axis, so the box must already have min <= max; an inverted box
    // would not close around its first point.
    if (p.x < box.min.x) box.min.x = p.x;
    else if (p.x > box.max.x) box.max.x = p.x;
    if (p.y < box.min.y) box.min.y = p.y;
    else if (p.y > box.max.y) box.max.y = p.y;
    return box;
}

void Box3::Inflate(float d)
{
    // The full size changes by 2d per axis; a negative d beyond the half size turns the box inside
    // out.
    min -= Vector3(d, d, d);
    max += Vector3(d, d, d);
}

void Box3::AddPoint(const Vector3& p)
{
    if (p.x < min.x) min.x = p.x;
    else if (p.x > max.x) max.x = p.x;
    if (p.y < min.y) min.y = p.y;
    else if (p.y > max.y) max.y = p.y;
    if (p.z < min.z) min.z = p.z;
    else if (p.z > max.z) max.z = p.z;
}

void Box3::AddBox(const Box3& b)
{
    min.x = std::fmin(min.x, b.min.x);
    min.y = std::fmin(min.y, b.min.y);
    min.z = std::fmin(min.z, b.min.z);
    max.x = std::fmax(max.x, b.max.x);
    max.y = std::fmax(max.y, b.max.y);
    max.z = std::fmax(max.z, b.max.z);
}

static float ClampAxis(float v, float lo, float hi) { return v < lo ? lo : (v > hi ? hi : v); }

float Box3::DistanceSquared(const Vector3& p) const
{
    const Vector3 c(ClampAxis(p.x, min.x, max.x), ClampAxis(p.y, min.y, max.y), ClampAxis(p.z, min.z, max.z));
    return Vector3::DistanceSq(p, c);
}

void Box3::GetCorners(const Matrix34& m, Vector3 out[8]) const
{
    const Vector3 c = m.TransformPoint(Center());
    const Vector3 h = HalfSize();
    // Half axes in placed space, so the corners need only sums instead of eight transforms.
    const Vector3 ex = m.X * h.x, ey = m.Y * h.y, ez = m.Z * h.z;
    out[0] = c - ex - ey - ez;
    out[1] = c + ex - ey - ez;
    out[2] = c + ex + ey - ez;
    out[3] = c - ex + ey - ez;
    out[4] = c - ex + ey + ez;
    out[5] = c - ex - ey + ez;
    out[6] = c + ex - ey + ez;
    out[7] = c + ex + ey + ez;
}

static float Axis(const Vector3& v, int i) { return i == 0 ? v.x : (i == 1 ? v.y : v.z); }

void Box3::LineClip::Try(int axis, float plane)
{
    // The division relies on Run having skipped axes where the direction is almost zero.
    const float t = (plane - Axis(m_start, axis)) / Axis(m_direction, axis);
    const Vector3 p = m_start + m_direction * t;
    for (int other = 0; other < 3; ++other) {
        if (other == axis)
            continue;
        const float v = Axis(p, other);
        // The point must lie within the face on the other two axes; its border counts as a hit.
        if (v < Axis(m_box.min, other) || v > Axis(m_box.max, other))
            return;
    }
    m_hit = true;
    if (t < m_low) m_low = t;
    if (t > m_high) m_high = t;
}

bool Box3::LineClip::Run()
{
    for (int axis = 0; axis < 3; ++axis) {
        // A line parallel to these two planes cannot cross them; the other axes' faces decide. The
        // negated test skips NaN too.
        if (!(std::fabs(Axis(m_direction, axis)) > 0.00001f))
            continue;
        Try(axis, Axis(m_box.min, axis));
        Try(axis, Axis(m_box.max, axis));
    }
    return m_hit;
}

Box3 Box3::TransformCorners(const Box3& box, const Matrix34& m)
{
    Vector3 corners[8];
    box.GetCorners(m, corners);
    Box3 out(corners[0], corners[0]);
    for (int i = 1; i < 8; ++i)
        out.AddPoint(corners[i]);
    return out;
}

bool RayBox(const Vector3& origin, const Vector3& direction, const Box3& box, float& entry, float& exit)
{
    entry = -1e30f;
    exit = 1e30f;
    const float o[3] = {origin.x, origin.y, origin.z};
    const float d[3] = {direction.x, direction.y, direction.z};
    const float lo[3] = {box.min.x, box.min.y, box.min.z};
    const float hi[3] = {box.max.x, box.max.y, box.max.z};
    for (int axis = 0; axis < 3; ++axis) {
        if (std::fabs(d[axis]) < 1e-12f) {
            // Parallel to this slab: the origin is between its planes for the whole line or for
            // none of it.
            if (o[axis] < lo[axis] || o[axis] > hi[axis])
                return false;
            continue;
        }
        float t0 = (lo[axis] - o[axis]) / d[axis];
        float t1 = (hi[axis] - o[axis]) / d[axis];
        // A negative direction meets the high plane first: origin 1, direction -2 and slab 3 to 5
        // give -1 and -2, swapped to -2 and -1. Both lie behind the origin and still count, so
        // callers wanting hits ahead must check exit.
        if (t0 > t1)
            std::swap(t0, t1);
        entry = std::max(entry, t0);
        exit = std::min(exit, t1);
        // The slabs' intervals no longer overlap. Equal values pass, so touching an edge is a hit.
        if (entry > exit)
            return false;
    }
    return true;
}
