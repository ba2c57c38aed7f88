// Segments in the plane and in space: start, end, unit direction and length.
// Direction and length are derived when a segment is set and kept in step by
// every operation that moves it. A degenerate segment has length 0 and the
// fallback direction ((1, 0) in the plane, (0, 0, 1) in space).
#pragma once

#include "core/eVector.h"

struct Segment3
{
    Vector3 start, end;
    Vector3 direction{0.0f, 0.0f, 1.0f};
    float length = 0.0f;

    Segment3() = default;
    Segment3(const Vector3& s, const Vector3& e) { Set(s, e); }

    void Set(const Vector3& s, const Vector3& e);
    Vector3 PointAt(float t) const { return start + direction * t; }
    Vector3 Midpoint() const { return PointAt(length * 0.5f); }
    float DistanceSquared(const Vector3& p) const;
    void Translate(const Vector3& v) { start += v; end += v; }
};

struct Segment2
{
    Vector2 start, end;
    Vector2 direction{1.0f, 0.0f};
    float length = 0.0f;

    Segment2() = default;
    Segment2(const Vector2& s, const Vector2& e) { Set(s, e); }

    void Set(const Vector2& s, const Vector2& e);
    // The map-plane shadow of a 3-D segment; the length is stored even when
    // it is too small for a direction.
    void SetFromCapsule(const Segment3& s);
    Vector2 PointAt(float t) const { return start + direction * t; }
    Vector2 Midpoint() const { return PointAt(length * 0.5f); }
    // Projection clamped to the segment, squared distance to it.
    float DistanceSquared(const Vector2& p) const;
    void Translate(const Vector2& v) { start += v; end += v; }
};
