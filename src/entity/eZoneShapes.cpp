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
    const Vector2 corners[4] = {box.min, {box.max.x, box.min.y}, box.max, {box.min.x, box.max.y}};
    eBoundingBox2 out;
    for (int i = 0; i < 4; ++i) {
        const Vector2 p = Place2(corners[i], m);
        if (i == 0) {
            out.min = out.max = p;
        } else {
            out.min = Vector2(std::min(out.min.x, p.x), std::min(out.min.y, p.y));
            out.max = Vector2(std::max(out.max.x, p.x), std::max(out.max.y, p.y));
        }
    }
    return out;
}

// Compound parts are moved part by part into the destination's own parts.
void CheckParts(size_t a, size_t b)
{
    if (a != b)
        Core::RaiseFatalError("eZoneShapes", __LINE__, "bounding objects type doesn't match");
}

} // namespace

std::unique_ptr<eBoundingObject> eBoundingHandler::Clone() const
{
    return std::make_unique<eBoundingHandler>(min, max);
}

void MoveBoundingObject(const eBoundingObject& source, const Vector3& offset, eBoundingObject& destination)
{
    CheckTypes(source, destination);
    const Vector2 offset2 = offset.XY();
    switch (source.GetType()) {
    case BT::Circle2: {
        const auto& s = As<eBoundingCircle2>(source);
        auto& d = As<eBoundingCircle2>(destination);
        d.center = s.center + offset2;
        d.radius = s.radius;
        break;
    }
    case BT::Capsule2: {
        const auto& s = As<eBoundingCapsule2>(source);
        auto& d = As<eBoundingCapsule2>(destination);
        d.segment.Set(s.segment.start + offset2, s.segment.end + offset2);
        d.radius = s.radius;
        break;
    }
    case BT::Obb2: {
        const auto& s = As<eBoundingObb2>(source);
        auto& d = As<eBoundingObb2>(destination);
        d.center = s.center + offset2;
        d.axis = s.axis;
        d.halfLength = s.halfLength;
        d.halfWidth = s.halfWidth;
        break;
    }
    case BT::Polygon2: {
        auto& d = As<eBoundingPolygon2>(destination);
        d = As<eBoundingPolygon2>(source);
        d.Translate2(offset2);
        break;
    }
    case BT::CompoundArea: {
        const auto& s = As<eCompoundArea>(source);
        auto& d = As<eCompoundArea>(destination);
        CheckParts(s.Parts().size(), d.Parts().size());
        for (size_t i = 0; i < s.Parts().size(); ++i)
            MoveBoundingObject(*s.Parts()[i], offset, *d.Parts()[i]);
        eBoundingCircle2 circle = s.Circle();
        circle.center += offset2;
        eBoundingBox2 box = s.Box();
        box.Translate2(offset2);
        d.SetBound(circle, box, s.Position() + offset2);
        break;
    }
    case BT::Sphere3: {
        const auto& s = As<eBoundingSphere3>(source);
        auto& d = As<eBoundingSphere3>(destination);
        d.center = s.center + offset;
        d.radius = s.radius;
        break;
    }
    case BT::Capsule3: {
        const auto& s = As<eBoundingCapsule3>(source);
        auto& d = As<eBoundingCapsule3>(destination);
        d.segment.Set(s.segment.start + offset, s.segment.end + offset);
        d.radius = s.radius;
        break;
    }
    case BT::CompoundVolume: {
        const auto& s = As<eCompoundVolume>(source);
        auto& d = As<eCompoundVolume>(destination);
        CheckParts(s.Parts().size(), d.Parts().size());
        for (size_t i = 0; i < s.Parts().size(); ++i)
            MoveBoundingObject(*s.Parts()[i], offset, *d.Parts()[i]);
        eBoundingSphere3 sphere = s.Sphere();
        sphere.center += offset;
        d.SetBound(sphere, s.Position() + offset);
        break;
    }
    case BT::HandlerBox: {
        const auto& s = As<eBoundingHandler>(source);
        auto& d = As<eBoundingHandler>(destination);
        d.min = s.min + offset;
        d.max = s.max + offset;
        break;
    }
    default:
        Core::RaiseFatalError("eZoneShapes", __LINE__, "move not supported for this bounding object");
    }
}

void RotateBoundingObject(const eBoundingObject& source, const Matrix34& matrix, eBoundingObject& destination)
{
    CheckTypes(source, destination);
    switch (source.GetType()) {
    case BT::Circle2: {
        const auto& s = As<eBoundingCircle2>(source);
        auto& d = As<eBoundingCircle2>(destination);
        d.center = Place2(s.center, matrix);
        d.radius = s.radius;
        break;
    }
    case BT::Capsule2: {
        const auto& s = As<eBoundingCapsule2>(source);
        auto& d = As<eBoundingCapsule2>(destination);
        d.segment.Set(Place2(s.segment.start, matrix), Place2(s.segment.end, matrix));
        d.radius = s.radius;
        break;
    }
    case BT::Obb2: {
        const auto& s = As<eBoundingObb2>(source);
        auto& d = As<eBoundingObb2>(destination);
        const Vector2 centre = Place2(s.center, matrix);
        const Vector2 along = Place2(s.center + s.axis * s.halfLength, matrix) - centre;
        const Vector2 across = Place2(s.center + s.Side() * s.halfWidth, matrix) - centre;
        d.center = centre;
        d.halfLength = along.Length();
        d.halfWidth = across.Length();
        d.axis = d.halfLength > 0.0f ? along * (1.0f / d.halfLength) : s.axis;
        break;
    }
    case BT::Polygon2: {
        const auto& s = As<eBoundingPolygon2>(source);
        auto& d = As<eBoundingPolygon2>(destination);
        static thread_local std::vector<Vector2> corners;
        corners.clear();
        for (int i = 0; i < s.polygon.count; ++i)
            corners.push_back(Place2(s.polygon.Corner(i), matrix));
        if (corners.size() >= 3) {
            const Vector2 a = corners[1] - corners[0], b = corners[2] - corners[0];
            if (a.x * b.y - a.y * b.x < 0.0f)
                std::reverse(corners.begin(), corners.end());
        }
        d.radius = s.radius;
        d.polygon.Build(corners, Place2(s.polygon.reference, matrix));
        break;
    }
    case BT::CompoundArea: {
        const auto& s = As<eCompoundArea>(source);
        auto& d = As<eCompoundArea>(destination);
        CheckParts(s.Parts().size(), d.Parts().size());
        for (size_t i = 0; i < s.Parts().size(); ++i)
            RotateBoundingObject(*s.Parts()[i], matrix, *d.Parts()[i]);
        eBoundingCircle2 circle = s.Circle();
        circle.center = Place2(circle.center, matrix);
        d.SetBound(circle, PlaceBox2(s.Box(), matrix), Place2(s.Position(), matrix));
        break;
    }
    case BT::Sphere3: {
        const auto& s = As<eBoundingSphere3>(source);
        auto& d = As<eBoundingSphere3>(destination);
        d.center = Place3(s.center, matrix);
        d.radius = s.radius;
        break;
    }
    case BT::Capsule3: {
        const auto& s = As<eBoundingCapsule3>(source);
        auto& d = As<eBoundingCapsule3>(destination);
        d.segment.Set(Place3(s.segment.start, matrix), Place3(s.segment.end, matrix));
        d.radius = s.radius;
        break;
    }
    case BT::CompoundVolume: {
        const auto& s = As<eCompoundVolume>(source);
        auto& d = As<eCompoundVolume>(destination);
        CheckParts(s.Parts().size(), d.Parts().size());
        for (size_t i = 0; i < s.Parts().size(); ++i)
            RotateBoundingObject(*s.Parts()[i], matrix, *d.Parts()[i]);
        eBoundingSphere3 sphere = s.Sphere();
        sphere.center = Place3(sphere.center, matrix);
        d.SetBound(sphere, Place3(s.Position(), matrix));
        break;
    }
    case BT::HandlerBox: {
        const auto& s = As<eBoundingHandler>(source);
        auto& d = As<eBoundingHandler>(destination);
        const Vector3 centre = Place3((s.min + s.max) * 0.5f, matrix);
        const Vector3 h = (s.max - s.min) * 0.5f;
        const Vector3 half(std::fabs(matrix.X.x) * h.x + std::fabs(matrix.Y.x) * h.y + std::fabs(matrix.Z.x) * h.z,
                           std::fabs(matrix.X.y) * h.x + std::fabs(matrix.Y.y) * h.y + std::fabs(matrix.Z.y) * h.z,
                           std::fabs(matrix.X.z) * h.x + std::fabs(matrix.Y.z) * h.y + std::fabs(matrix.Z.z) * h.z);
        d.min = centre - half;
        d.max = centre + half;
        break;
    }
    default:
        Core::RaiseFatalError("eZoneShapes", __LINE__, "rotate not supported for this bounding object");
    }
}
