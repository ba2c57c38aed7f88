/*
 * Moves, measures and converts an axis-aligned box and three shapes made of a radius around a
 * core. A box bound is built from the core's points and widened by the radius; a sphere bound
 * takes the core's centre and its half extent plus the radius. Point tests of the radius shapes
 * compare the squared distance to the core with the squared radius, strictly, so a zero radius
 * contains nothing.
 */
#include "geometry/eBoundingVolumes.h"

#include <cmath>

// ---- box ----

std::unique_ptr<eBoundingObject> eBoundingBox3::Clone() const { return std::make_unique<eBoundingBox3>(*this); }

void eBoundingBox3::Translate(const Vector3& offset)
{
    min += offset;
    max += offset;
}

void eBoundingBox3::SetCenter(const Vector3& p)
{
    // Taken before min changes, because the half size is derived from both corners.
    const Vector3 half = HalfSize();
    min = p - half;
    max = p + half;
}

bool eBoundingBox3::ContainsBox(const Box3& b) const
{
    return min.x <= b.min.x && min.y <= b.min.y && min.z <= b.min.z && max.x >= b.max.x && max.y >= b.max.y &&
           max.z >= b.max.z;
}

void eBoundingBox3::GetSphere(eBoundingSphere3& out) const { out.SetFromBox(*this); }

void eBoundingBox3::SetTransformed(const Box3& box, const Matrix34& m)
{
    const Vector3 c = m.TransformPoint(box.Center());
    const Vector3 h = box.HalfSize();
    // Each new half size sums the absolute reach of the three turned box axes: half sizes (2, 1,
    // 1) turned 90 degrees about z become (1, 2, 1).
    const Vector3 n(std::fabs(m.X.x) * h.x + std::fabs(m.Y.x) * h.y + std::fabs(m.Z.x) * h.z,
                    std::fabs(m.X.y) * h.x + std::fabs(m.Y.y) * h.y + std::fabs(m.Z.y) * h.z,
                    std::fabs(m.X.z) * h.x + std::fabs(m.Y.z) * h.y + std::fabs(m.Z.z) * h.z);
    min = c - n;
    max = c + n;
}

bool eBoundingBox3::IntersectsSphere(const eBoundingSphere3& sphere) const
{
    return Box3::DistanceSquared(sphere.center) < sphere.radius * sphere.radius;
}

// ---- sphere ----

void eBoundingSphere3::GetBox3(eBoundingBox3& out) const
{
    const Vector3 r(radius, radius, radius);
    out.min = center - r;
    out.max = center + r;
}

std::unique_ptr<eBoundingObject> eBoundingSphere3::Clone() const { return std::make_unique<eBoundingSphere3>(*this); }

bool eBoundingSphere3::ContainsBox(const Box3& b) const
{
    // The sum bounds the distance to the farthest corner, so true is certain but false is not:
    // radius 5 at the origin rejects a box centred at (3, 0, 0) with half sizes (1, 2, 2), as 3 +
    // 3 > 5, though its farthest corner is about 4.9 away.
    return Vector3::Distance(center, b.Center()) + b.HalfSize().Length() <= radius;
}

bool eBoundingSphere3::ContainsPoint(const Vector3& p) const { return Vector3::DistanceSq(p, center) < radius * radius; }

void eBoundingSphere3::SetFromBox(const Box3& box)
{
    center = box.Center();
    radius = box.HalfSize().Length();
}

void eBoundingSphere3::Merge(const eBoundingSphere3& other)
{
    const float h = Vector3::Distance(center, other.center);
    if (h > 0.00001f) {
        // The share of the way to the other centre where the enclosing sphere sits: radii 1 and 2
        // with centres 5 apart give 0.6, so the centre moves 3 and the radius becomes 4. Below 0
        // this sphere already holds the other; above 1 the other holds this one.
        const float m = (other.radius + h - radius) / (2.0f * h);
        if (m < 0.0f)
            return;
        if (m <= 1.0f) {
            center = center + (other.center - center) * m;
            radius = radius + h * m;
            return;
        }
        *this = other;
        return;
    }
    // Centres this close would divide by almost nothing above, so the larger radius wins in place.
    if (other.radius > radius)
        radius = other.radius;
}

// ---- capsule ----

void eBoundingCapsule3::GetBox3(eBoundingBox3& out) const
{
    // Both corners start on a real point because AddPoint moves one side per axis and needs min <=
    // max.
    out.min = segment.start;
    out.max = segment.start;
    out.AddPoint(segment.end);
    out.Inflate(radius);
}

std::unique_ptr<eBoundingObject> eBoundingCapsule3::Clone() const { return std::make_unique<eBoundingCapsule3>(*this); }

void eBoundingCapsule3::SetCenter(const Vector3& p)
{
    // Only the ends are rewritten below, as a shift alters neither direction nor length.
    const Vector3 half = segment.direction * (segment.length * 0.5f);
    segment.start = p - half;
    segment.end = p + half;
}

bool eBoundingCapsule3::ContainsPoint(const Vector3& p) const { return segment.DistanceSquared(p) < radius * radius; }

void eBoundingCapsule3::GetSphere(eBoundingSphere3& out) const
{
    out.center = segment.Midpoint();
    out.radius = segment.length * 0.5f + radius;
}

// ---- lozenge ----

void eBoundingLozenge3::GetCorners(Vector3 out[4]) const
{
    const Rectangle3& r = rectangle;
    out[0] = r.PointAt(0.0f, 0.0f);
    out[1] = r.PointAt(r.length0, 0.0f);
    out[2] = r.PointAt(r.length0, r.length1);
    out[3] = r.PointAt(0.0f, r.length1);
}

void eBoundingLozenge3::GetBox3(eBoundingBox3& out) const
{
    Vector3 c[4];
    GetCorners(c);
    out.min = c[0];
    out.max = c[0];
    for (int i = 1; i < 4; ++i)
        out.AddPoint(c[i]);
    out.Inflate(radius);
}

std::unique_ptr<eBoundingObject> eBoundingLozenge3::Clone() const { return std::make_unique<eBoundingLozenge3>(*this); }

void eBoundingLozenge3::SetCenter(const Vector3& p)
{
    // The origin is a corner: sides 4 and 2 along x and y, centred on zero, put it at (-2, -1, 0).
    rectangle.origin = p - rectangle.axes.X * (rectangle.length0 * 0.5f) - rectangle.axes.Y * (rectangle.length1 * 0.5f);
}

float eBoundingLozenge3::DistanceSquared(const Vector3& p) const
{
    const Vector3 local = rectangle.ToLocal(p);
    // Clamping to the sides finds the nearest core point; the offset along the normal is left out
    // here but still counts in the distance.
    const float s = local.x < 0.0f ? 0.0f : (local.x > rectangle.length0 ? rectangle.length0 : local.x);
    const float t = local.y < 0.0f ? 0.0f : (local.y > rectangle.length1 ? rectangle.length1 : local.y);
    return Vector3::DistanceSq(p, rectangle.PointAt(s, t));
}

bool eBoundingLozenge3::ContainsPoint(const Vector3& p) const { return DistanceSquared(p) < radius * radius; }

void eBoundingLozenge3::GetSphere(eBoundingSphere3& out) const
{
    // The half diagonal: the larger half side alone leaves the corners outside
    // the sphere, and compounds rely on their sphere enclosing every part.
    out.center = rectangle.Center();
    const float a = rectangle.length0 * 0.5f, b = rectangle.length1 * 0.5f;
    out.radius = radius + std::sqrt(a * a + b * b);
}

void eBoundingLozenge3::SetAngles(float psiDegrees, float thetaDegrees)
{
    const float psi = psiDegrees * 0.017453292f, theta = thetaDegrees * 0.017453292f;
    const float cp = std::cos(psi), sp = std::sin(psi), ct = std::cos(theta), st = std::sin(theta);
    const Vector3 rows[3] = {{cp, sp, 0.0f}, {-sp, cp, 0.0f}, {0.0f, 0.0f, 1.0f}};
    Vector3 turned[3];
    for (int i = 0; i < 3; ++i) {
        const Vector3& r = rows[i];
        // The turn about y comes second, and the order matters: with both angles at 90 the first
        // row ends at (0, 1, 0), while the reverse order would give (0, 0, -1).
        turned[i] = {ct * r.x + st * r.z, r.y, ct * r.z - st * r.x};
    }
    rectangle.axes = Matrix3(turned[0], turned[1], turned[2]);
}
