// The four simple bounding volumes: the axis-aligned box and the swept-sphere
// volumes (sphere, capsule, lozenge), each a radius around a core (point,
// segment, rectangle). Plain values owned by their creator; main thread.
#pragma once

#include "geometry/eBoundingObject.h"
#include "geometry/eRectangle3.h"
#include "geometry/eSegment.h"

class eBoundingBox3 : public eBoundingVolume, public Box3
{
public:
    eBoundingBox3() = default;
    eBoundingBox3(const Vector3& mn, const Vector3& mx) : Box3(mn, mx) {}
    explicit eBoundingBox3(const Box3& box) : Box3(box) {}

    void GetBox3(eBoundingBox3& out) const override { out = *this; }
    std::unique_ptr<eBoundingObject> Clone() const override;
    void Translate(const Vector3& offset) override;
    void SetCenter(const Vector3& p) override;
    bool ContainsBox(const Box3& b) const override;
    // Boundary inside.
    bool ContainsPoint(const Vector3& p) const override { return Box3::ContainsPoint(p); }
    int GetType() const override { return BoundingType::Box3; }
    void GetSphere(eBoundingSphere3& out) const override;

    // The axis-aligned box around box moved by m.
    void SetTransformed(const Box3& box, const Matrix34& m);
    float DistanceSquared(const Vector3& p) const { return Box3::DistanceSquared(p); }
    bool Intersects(const eBoundingBox3& other) const { return Box3::Intersects(other); }
    // Strictly below the squared radius: a touching sphere does not count.
    bool IntersectsSphere(const eBoundingSphere3& sphere) const;
};

// A radius around a core; a point whose distance to the core is below the
// radius is inside.
class eBoundingSSV3 : public eBoundingVolume
{
public:
    float radius = 0.0f;

protected:
    eBoundingSSV3() = default;
    explicit eBoundingSSV3(float r) : radius(r) {}
};

class eBoundingSphere3 : public eBoundingSSV3
{
public:
    Vector3 center;

    eBoundingSphere3() = default;
    eBoundingSphere3(const Vector3& c, float r) : eBoundingSSV3(r), center(c) {}

    void GetBox3(eBoundingBox3& out) const override;
    std::unique_ptr<eBoundingObject> Clone() const override;
    void Translate(const Vector3& offset) override { center += offset; }
    void SetCenter(const Vector3& p) override { center = p; }
    bool ContainsBox(const Box3& b) const override;
    // Boundary outside.
    bool ContainsPoint(const Vector3& p) const override;
    int GetType() const override { return BoundingType::Sphere3; }
    void GetSphere(eBoundingSphere3& out) const override { out = *this; }

    void SetFromBox(const Box3& box);
    // Grows to the smallest sphere enclosing both.
    void Merge(const eBoundingSphere3& other);
};

class eBoundingCapsule3 : public eBoundingSSV3
{
public:
    Segment3 segment;

    eBoundingCapsule3() = default;
    eBoundingCapsule3(const Vector3& start, const Vector3& end, float r) : eBoundingSSV3(r), segment(start, end) {}

    void GetBox3(eBoundingBox3& out) const override;
    std::unique_ptr<eBoundingObject> Clone() const override;
    void Translate(const Vector3& offset) override { segment.Translate(offset); }
    void SetCenter(const Vector3& p) override;
    bool ContainsPoint(const Vector3& p) const override;
    int GetType() const override { return BoundingType::Capsule3; }
    void GetSphere(eBoundingSphere3& out) const override;
};

class eBoundingLozenge3 : public eBoundingSSV3
{
public:
    Rectangle3 rectangle;

    eBoundingLozenge3() = default;

    void GetBox3(eBoundingBox3& out) const override;
    std::unique_ptr<eBoundingObject> Clone() const override;
    void Translate(const Vector3& offset) override { rectangle.origin += offset; }
    void SetCenter(const Vector3& p) override;
    bool ContainsPoint(const Vector3& p) const override;
    int GetType() const override { return BoundingType::Lozenge3; }
    void GetSphere(eBoundingSphere3& out) const override;

    // Squared distance from p to the rectangle core.
    float DistanceSquared(const Vector3& p) const;
    // Axes from the text block's angles, in degrees: psi about z, then theta about y.
    void SetAngles(float psiDegrees, float thetaDegrees);
    void GetCorners(Vector3 out[4]) const;
};
