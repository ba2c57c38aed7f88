// The five simple bounding areas on the ground plane: axis-aligned and
// oriented rectangles, circle, capsule and swept polygon, plus eAreaRef, the
// record orders keep for a target area. All are plain values owned by their
// creator. Random inner points advance the current generator, so these are
// main-thread only.
#pragma once

#include "geometry/eBoundingObject.h"
#include "geometry/ePolygon2.h"
#include "geometry/eSegment.h"

#include <vector>

class eBoundingCapsule2;
class eBoundingObb2;
class eBoundingPolygon2;

class eBoundingBox2 : public eBoundingArea, public Box2
{
public:
    eBoundingBox2() = default;
    eBoundingBox2(const Vector2& mn, const Vector2& mx) : Box2(mn, mx) {}
    explicit eBoundingBox2(const Box2& box) : Box2(box) {}

    using Box2::ContainsPoint;
    using eBoundingArea::ContainsPoint;

    std::unique_ptr<eBoundingObject> Clone() const override;
    bool ContainsBox(const Box3& box) const override;
    int GetType() const override { return BoundingType::Box2; }
    void GetBox2(eBoundingBox2& out) const override;
    void GetCircle(eBoundingCircle2& out) const override;
    bool ContainsPoint2(const Vector2& p) const override { return Box2::ContainsPoint(p); }
    void SetCenter2(const Vector2& p) override;
    void Translate2(const Vector2& offset) override;
    void RandomInnerPoint(Vector2& out) const override;
    float Area() const override;

    // The overlap of a and b; false when it is empty (touching gives false).
    bool SetIntersection(const Box2& a, const Box2& b);
};

class eBoundingCircle2 : public eBoundingArea
{
public:
    Vector2 center;
    float radius = 0.0f;

    eBoundingCircle2() = default;
    eBoundingCircle2(const Vector2& c, float r) : center(c), radius(r) {}

    std::unique_ptr<eBoundingObject> Clone() const override;
    bool ContainsBox(const Box3& box) const override;
    int GetType() const override { return BoundingType::Circle2; }
    void GetBox2(eBoundingBox2& out) const override;
    void GetCircle(eBoundingCircle2& out) const override { out = *this; }
    bool ContainsPoint2(const Vector2& p) const override;
    void SetCenter2(const Vector2& p) override { center = p; }
    void Translate2(const Vector2& offset) override { center += offset; }
    void RandomInnerPoint(Vector2& out) const override;
    float Area() const override;

    void SetFromBox(const Box2& box);
    void SetFromObb(const eBoundingObb2& obb);
    void SetFromCapsule(const eBoundingCapsule2& capsule);
    void SetFromPolygon(const eBoundingPolygon2& polygon);
    void SetFromSphere(const eBoundingSphere3& sphere);
    // Encloses both; larger than the smallest such circle.
    void Merge(const eBoundingCircle2& other);
    // A circle covering the overlap of a and b; false when they do not meet.
    bool SetLens(const eBoundingCircle2& a, const eBoundingCircle2& b);
};

class eBoundingCapsule2 : public eBoundingArea
{
public:
    Segment2 segment;
    float radius = 0.0f;

    eBoundingCapsule2() = default;
    eBoundingCapsule2(const Vector2& start, const Vector2& end, float r) : segment(start, end), radius(r) {}

    std::unique_ptr<eBoundingObject> Clone() const override;
    int GetType() const override { return BoundingType::Capsule2; }
    void GetBox2(eBoundingBox2& out) const override;
    void GetCircle(eBoundingCircle2& out) const override;
    bool ContainsPoint2(const Vector2& p) const override;
    void SetCenter2(const Vector2& p) override;
    void Translate2(const Vector2& offset) override { segment.Translate(offset); }
};

class eBoundingObb2 : public eBoundingArea
{
public:
    Vector2 center;
    Vector2 axis{1.0f, 0.0f}; // unit length
    float halfLength = 5.0f;  // along the axis
    float halfWidth = 5.0f;   // along Side()

    eBoundingObb2() = default;
    eBoundingObb2(const Vector2& c, const Vector2& a, float l, float w) : center(c), axis(a), halfLength(l), halfWidth(w) {}

    Vector2 Side() const { return Vector2::Perpendicular(axis); }

    std::unique_ptr<eBoundingObject> Clone() const override;
    int GetType() const override { return BoundingType::Obb2; }
    void GetBox2(eBoundingBox2& out) const override;
    void GetCircle(eBoundingCircle2& out) const override;
    bool ContainsPoint2(const Vector2& p) const override;
    void SetCenter2(const Vector2& p) override { center = p; }
    void Translate2(const Vector2& offset) override { center += offset; }

    // c + La + Ws, c + La - Ws, c - La - Ws, c - La + Ws.
    void GetCorners(Vector2 out[4]) const;
    // 0 inside.
    float DistanceSquared(const Vector2& p) const;
};

class eBoundingPolygon2 : public eBoundingArea
{
public:
    ePolygonEdges polygon;
    float radius = 0.0f;

    enum class eCornerOrder { CounterClockwise, Clockwise, Concave };

    eBoundingPolygon2() = default;
    // Corners counter-clockwise; the reference point need not be the centroid.
    // Repeated and collinear corners are dropped (DropDegenerateCorners).
    eBoundingPolygon2(const std::vector<Vector2>& corners, const Vector2& reference, float r);

    std::unique_ptr<eBoundingObject> Clone() const override;
    int GetType() const override { return BoundingType::Polygon2; }
    void GetBox2(eBoundingBox2& out) const override;
    void GetCircle(eBoundingCircle2& out) const override;
    bool ContainsPoint2(const Vector2& p) const override;
    void SetCenter2(const Vector2& p) override { Translate2(p - polygon.reference); }
    void Translate2(const Vector2& offset) override { polygon.Translate(offset); }
    void RandomInnerPoint(Vector2& out) const override;
    float Area() const override;

    // How a corner list runs; the walks need a convex counter-clockwise one.
    // Collinear corners are allowed; fewer than three corners count as convex.
    static eCornerOrder ClassifyCorners(const std::vector<Vector2>& corners);
    // Removes repeated corners and corners on a straight side, which the walks
    // cannot settle on (their regions are empty); the outline is unchanged.
    // Returns how many were removed.
    static size_t DropDegenerateCorners(std::vector<Vector2>& corners);
    // How far a corner may lie off a straight side and still count as on it:
    // the rounding of coordinates as large as reach.
    static double StraightTolerance(double reach) { return 1e-3 + 1e-6 * reach; }
};

// A target area as the orders keep it: links to capsule or oriented
// rectangle areas (not owned) and the area's circle.
class eAreaRef
{
public:
    void Set(const eBoundingArea& area);
    // The nearest point of the area's spine (segment, rectangle spine or centre).
    Vector2 NearestAxisPoint(const Vector2& p) const;
    // Distance to the boundary, negative inside; q is the nearest boundary point.
    float SignedDistance(const Vector2& p, Vector2& q) const;

    const eBoundingCapsule2* capsule = nullptr;
    const eBoundingObb2* obb = nullptr;
    eBoundingCircle2 circle;
};
