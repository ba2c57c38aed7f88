/*
 * Carries a bounding shape from a source object into an existing destination object of the same
 * type, by a plain offset or by a whole matrix. The two public functions at the end wrap their
 * argument in a small carrier, and one shared switch on the type tag asks that carrier to place
 * the points, boxes and polygons. Radii are taken over unchanged either way. Compound shapes
 * recurse through their parts, so the destination must already hold a matching tree of parts
 * before the call.
 */
#include "entity/eZoneShapes.h"

#include "core/eErrors.h"
#include "geometry/eBoundingAreas.h"
#include "geometry/eCompoundBounds.h"
#include "geometry/eMatrix.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

namespace BT = BoundingType;

// The cast is unchecked: it relies on the type tag having been compared and switched on first.
template <class T> const T& As(const eBoundingObject& o)
{
    return static_cast<const T&>(o);
}
template <class T> T& As(eBoundingObject& o)
{
    return static_cast<T&>(o);
}

void CheckTypes(const eBoundingObject& source, const eBoundingObject& destination)
{
    if (source.GetType() != destination.GetType())
        Core::RaiseFatalError("eZoneShapes", __LINE__, "bounding objects type doesn't match");
}

// The point goes in with z = 0 and the resulting z is dropped, so a tilt out of the plane shortens
// distances. The matrix's translation is included, so a direction has to be taken as the
// difference of two placed points.
Vector2 Place2(const Vector2& p, const Matrix34& m)
{
    Vector3 out;
    Matrix34::TransformPoint(out, Vector3(p.x, p.y, 0.0f), m);
    return out.XY();
}

Vector3 Place3(const Vector3& p, const Matrix34& m)
{
    Vector3 out;
    Matrix34::TransformPoint(out, p, m);
    return out;
}

// The box around a 2-D box's four corners placed by the matrix.
eBoundingBox2 PlaceBox2(const eBoundingBox2& box, const Matrix34& m)
{
    // All four corners are needed, since a turn can make any of them the extreme one. A box from
    // -1 to 1 turned by 45 degrees becomes about -1.41 to 1.41; turning that result back gives -2
    // to 2, so repeated placing widens the box.
    const Vector2 corners[4] = {box.min, {box.max.x, box.min.y}, box.max, {box.min.x, box.max.y}};
    eBoundingBox2 out;
    for (int i = 0; i < 4; ++i) {
        const Vector2 p = Place2(corners[i], m);
        // The first corner seeds both ends, so the result does not depend on what a new box holds.
        if (i == 0) {
            out.min = out.max = p;
        } else {
            out.min = Vector2(std::min(out.min.x, p.x), std::min(out.min.y, p.y));
            out.max = Vector2(std::max(out.max.x, p.x), std::max(out.max.y, p.y));
        }
    }
    return out;
}

// Compound parts are carried part by part into the destination's own parts.
void CheckParts(size_t a, size_t b)
{
    if (a != b)
        Core::RaiseFatalError("eZoneShapes", __LINE__, "bounding objects type doesn't match");
}

// A translation: what the types keep (radii, axes, sizes) is copied.
struct eMove
{
    Vector3 offset;
    static constexpr const char* kUnsupported = "move not supported for this bounding object";

    Vector2 Point2(const Vector2& p) const { return p + offset.XY(); }
    Vector3 Point3(const Vector3& p) const { return p + offset; }
    eBoundingBox2 Box2(const eBoundingBox2& box) const
    {
        eBoundingBox2 out = box;
        out.Translate2(offset.XY());
        return out;
    }
    void Obb(const eBoundingObb2& s, eBoundingObb2& d) const
    {
        d.center = Point2(s.center);
        d.axis = s.axis;
        d.halfLength = s.halfLength;
        d.halfWidth = s.halfWidth;
    }
    void Polygon(const eBoundingPolygon2& s, eBoundingPolygon2& d) const
    {
        d = s;
        d.Translate2(offset.XY());
    }
    void HandlerBox(const eBoundingHandler& s, eBoundingHandler& d) const
    {
        d.min = s.min + offset;
        d.max = s.max + offset;
    }
};

// A whole placement: 2-D points go as (x, y, 0) and keep x and y.
struct ePlace
{
    const Matrix34& m;
    static constexpr const char* kUnsupported = "rotate not supported for this bounding object";

    Vector2 Point2(const Vector2& p) const { return Place2(p, m); }
    Vector3 Point3(const Vector3& p) const { return Place3(p, m); }
    eBoundingBox2 Box2(const eBoundingBox2& box) const { return PlaceBox2(box, m); }
    void Obb(const eBoundingObb2& s, eBoundingObb2& d) const
    {
        const Vector2 centre = Point2(s.center);
        // Subtracting the placed centre cancels the translation and leaves the half axis as the
        // matrix turns and scales it. With axis (1, 0), half length 2 and a scale of 3, along is
        // (6, 0), giving half length 6 and axis (1, 0).
        const Vector2 along = Point2(s.center + s.axis * s.halfLength) - centre;
        const Vector2 across = Point2(s.center + s.Side() * s.halfWidth) - centre;
        d.center = centre;
        d.halfLength = along.Length();
        d.halfWidth = across.Length();
        // A zero length cannot be normalised, so the source axis is kept as it was.
        d.axis = d.halfLength > 0.0f ? along * (1.0f / d.halfLength) : s.axis;
    }
    void Polygon(const eBoundingPolygon2& s, eBoundingPolygon2& d) const
    {
        // One buffer per thread keeps its capacity between calls; it still holds the previous
        // polygon's corners and must be cleared first.
        static thread_local std::vector<Vector2> corners;
        corners.clear();
        for (int i = 0; i < s.polygon.count; ++i)
            corners.push_back(Point2(s.polygon.Corner(i)));
        // A mirroring placement turns the winding: it is put back counter-clockwise.
        if (corners.size() >= 3) {
            // The sign of the cross product gives the turn direction. Corners (0,0), (1,0), (1,1)
            // mirrored in x become (0,0), (-1,0), (-1,1), so the product is -1 and the order is
            // reversed.
            const Vector2 a = corners[1] - corners[0], b = corners[2] - corners[0];
            if (a.x * b.y - a.y * b.x < 0.0f)
                std::reverse(corners.begin(), corners.end());
        }
        d.radius = s.radius;
        d.polygon.Build(corners, Point2(s.polygon.reference));
    }
    void HandlerBox(const eBoundingHandler& s, eBoundingHandler& d) const
    {
        const Vector3 centre = Point3((s.min + s.max) * 0.5f);
        const Vector3 h = (s.max - s.min) * 0.5f;
        // The absolute values add up how far each half side reaches along each world axis, giving
        // the upright box around the turned one without visiting eight corners. With X = (0,1,0),
        // Y = (-1,0,0), Z = (0,0,1), half sizes (2,1,3) become (1,2,3).
        const Vector3 half(std::fabs(m.X.x) * h.x + std::fabs(m.Y.x) * h.y + std::fabs(m.Z.x) * h.z,
                           std::fabs(m.X.y) * h.x + std::fabs(m.Y.y) * h.y + std::fabs(m.Z.y) * h.z,
                           std::fabs(m.X.z) * h.x + std::fabs(m.Y.z) * h.y + std::fabs(m.Z.z) * h.z);
        d.min = centre - half;
        d.max = centre + half;
    }
};

// Comparing the tags first makes every cast below valid for both objects.
template <class Carry> void CarryShape(const eBoundingObject& source, const Carry& carry, eBoundingObject& destination)
{
    CheckTypes(source, destination);
    switch (source.GetType()) {
    case BT::Circle2: {
        const auto& s = As<eBoundingCircle2>(source);
        auto& d = As<eBoundingCircle2>(destination);
        d.center = carry.Point2(s.center);
        d.radius = s.radius;
        break;
    }
    case BT::Capsule2: {
        const auto& s = As<eBoundingCapsule2>(source);
        auto& d = As<eBoundingCapsule2>(destination);
        d.segment.Set(carry.Point2(s.segment.start), carry.Point2(s.segment.end));
        d.radius = s.radius;
        break;
    }
    case BT::Obb2:
        carry.Obb(As<eBoundingObb2>(source), As<eBoundingObb2>(destination));
        break;
    case BT::Polygon2:
        carry.Polygon(As<eBoundingPolygon2>(source), As<eBoundingPolygon2>(destination));
        break;
    case BT::CompoundArea: {
        const auto& s = As<eCompoundArea>(source);
        auto& d = As<eCompoundArea>(destination);
        // The counts are compared before the loop because the destination's parts are indexed by
        // the source's count. Parts pair up by index, and the recursive call compares each pair's
        // types.
        CheckParts(s.Parts().size(), d.Parts().size());
        for (size_t i = 0; i < s.Parts().size(); ++i)
            CarryShape(*s.Parts()[i], carry, *d.Parts()[i]);
        // The compound's own bound is carried like a shape of its own, not rebuilt from the placed
        // parts.
        eBoundingCircle2 circle = s.Circle();
        circle.center = carry.Point2(circle.center);
        d.SetBound(circle, carry.Box2(s.Box()), carry.Point2(s.Position()));
        break;
    }
    case BT::Sphere3: {
        const auto& s = As<eBoundingSphere3>(source);
        auto& d = As<eBoundingSphere3>(destination);
        d.center = carry.Point3(s.center);
        d.radius = s.radius;
        break;
    }
    case BT::Capsule3: {
        const auto& s = As<eBoundingCapsule3>(source);
        auto& d = As<eBoundingCapsule3>(destination);
        d.segment.Set(carry.Point3(s.segment.start), carry.Point3(s.segment.end));
        d.radius = s.radius;
        break;
    }
    case BT::CompoundVolume: {
        const auto& s = As<eCompoundVolume>(source);
        auto& d = As<eCompoundVolume>(destination);
        CheckParts(s.Parts().size(), d.Parts().size());
        for (size_t i = 0; i < s.Parts().size(); ++i)
            CarryShape(*s.Parts()[i], carry, *d.Parts()[i]);
        eBoundingSphere3 sphere = s.Sphere();
        sphere.center = carry.Point3(sphere.center);
        d.SetBound(sphere, carry.Point3(s.Position()));
        break;
    }
    case BT::HandlerBox:
        carry.HandlerBox(As<eBoundingHandler>(source), As<eBoundingHandler>(destination));
        break;
    // A type without a case ends here, with the message of the carrier in use.
    default:
        Core::RaiseFatalError("eZoneShapes", __LINE__, Carry::kUnsupported);
    }
}

} // namespace

std::unique_ptr<eBoundingObject> eBoundingHandler::Clone() const
{
    return std::make_unique<eBoundingHandler>(min, max);
}

// For 2-D shapes only the offset's x and y count.
void MoveBoundingObject(const eBoundingObject& source, const Vector3& offset, eBoundingObject& destination)
{
    CarryShape(source, eMove{offset}, destination);
}

// The matrix's translation applies as well as its rotation. The carrier keeps only a reference to
// the matrix, which is enough because it lives no longer than this call.
void RotateBoundingObject(const eBoundingObject& source, const Matrix34& matrix, eBoundingObject& destination)
{
    CarryShape(source, ePlace{matrix}, destination);
}
