// Axis-aligned boxes in the plane (Box2) and in space (Box3), plus the
// line-against-box clip. Boxes are not normalised on construction; the
// operations keep min <= max by construction. Plain values, any thread.
#pragma once

#include "core/eVector.h"

struct Matrix34;

struct Box2
{
    Vector2 min, max;

    constexpr Box2() = default;
    constexpr Box2(const Vector2& mn, const Vector2& mx) : min(mn), max(mx) {}

    // Boundary inside.
    constexpr bool ContainsPoint(const Vector2& p) const
    {
        return min.x <= p.x && p.x <= max.x && min.y <= p.y && p.y <= max.y;
    }
    // Touching counts.
    constexpr bool Overlaps(const Box2& o) const
    {
        return o.min.x <= max.x && min.x <= o.max.x && o.min.y <= max.y && min.y <= o.max.y;
    }
    constexpr Vector2 Center() const { return {(min.x + max.x) * 0.5f, (min.y + max.y) * 0.5f}; }

    static float DistanceSquared(const Box2& box, const Vector2& p);
    static Box2& Union(Box2& box, const Box2& other);
    // Per axis: below the min lowers it, otherwise above the max raises it.
    static Box2& AddPoint(Box2& box, const Vector2& p);
};

struct Box3
{
    Vector3 min, max;

    constexpr Box3() = default;
    constexpr Box3(const Vector3& mn, const Vector3& mx) : min(mn), max(mx) {}

    void Inflate(float d);
    constexpr Vector3 Center() const
    {
        return {(min.x + max.x) * 0.5f, (min.y + max.y) * 0.5f, (min.z + max.z) * 0.5f};
    }
    constexpr Vector3 HalfSize() const
    {
        return {(max.x - min.x) * 0.5f, (max.y - min.y) * 0.5f, (max.z - min.z) * 0.5f};
    }
    // Boundary inside.
    constexpr bool ContainsPoint(const Vector3& p) const
    {
        return min.x <= p.x && p.x <= max.x && min.y <= p.y && p.y <= max.y && min.z <= p.z && p.z <= max.z;
    }
    // Exact comparison.
    constexpr bool IsPoint() const { return Vector3::Equals(min, max); }
    void AddPoint(const Vector3& p);
    void AddBox(const Box3& b);
    // Touching counts.
    constexpr bool Intersects(const Box3& o) const
    {
        return o.min.x <= max.x && min.x <= o.max.x && o.min.y <= max.y && min.y <= o.max.y && o.min.z <= max.z &&
               min.z <= o.max.z;
    }
    // 0 inside.
    float DistanceSquared(const Vector3& p) const;
    // Corners of the box placed by m, in the order (-,-,-), (+,-,-), (+,+,-),
    // (-,+,-), (-,+,+), (-,-,+), (+,-,+), (+,+,+).
    void GetCorners(const Matrix34& m, Vector3 out[8]) const;
    // The box around the eight corners placed by m.
    static Box3 TransformCorners(const Box3& box, const Matrix34& m);

    // The stretch of a line (start + t * direction) that runs inside a box.
    class LineClip
    {
    public:
        LineClip(const Vector3& start, const Vector3& direction, const Box3& box)
            : m_start(start), m_direction(direction), m_box(box) {}
        // Hit flag; then Low() and High() bound the parameters inside the box.
        bool Run();
        bool Hit() const { return m_hit; }
        float Low() const { return m_low; }
        float High() const { return m_high; }

    private:
        void Try(int axis, float plane);

        bool m_hit = false;
        float m_low = 1e38f;
        float m_high = -1e38f;
        const Vector3& m_start;
        const Vector3& m_direction;
        const Box3& m_box;
    };
};

// The slab test of a ray against a box: the entry and exit distances along
// the direction (negative behind the origin); false when it misses.
bool RayBox(const Vector3& origin, const Vector3& direction, const Box3& box, float& entry, float& exit);

// Whether the segment from a to a + d meets the box grown by the margin on
// every side (inverse: 1 / d per axis, 0 where d is 0). Each bound enters
// through one monotone sum and product, so a box inside another never
// meets a segment that the outer one does not.
inline bool SegmentMeetsGrownBox(const Vector3& a, const Vector3& d, const Vector3& inverse, const Box3& box,
                                 float margin)
{
    float t0 = 0.0f, t1 = 1.0f;
    for (int axis = 0; axis < 3; ++axis) {
        const float pa = (&a.x)[axis], lo = (&box.min.x)[axis] - margin, hi = (&box.max.x)[axis] + margin;
        if ((&d.x)[axis] == 0.0f) {
            if (pa < lo || pa > hi)
                return false;
            continue;
        }
        const float inv = (&inverse.x)[axis];
        float ta = (lo - pa) * inv, tb = (hi - pa) * inv;
        if (ta > tb) {
            const float swap = ta;
            ta = tb;
            tb = swap;
        }
        t0 = t0 > ta ? t0 : ta;
        t1 = t1 < tb ? t1 : tb;
        if (t0 > t1)
            return false;
    }
    return true;
}
