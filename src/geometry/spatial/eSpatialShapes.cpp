/*
 * Answers the storage's questions about bounding objects by forwarding to the geometry classes,
 * and picks for each pair the intersection routine that the type codes call for.
 */
#include "geometry/spatial/eSpatialShapes.h"

#include "geometry/eBoundingAreas.h"
#include "geometry/eBoundingObject.h"
#include "geometry/eBoundingVolumes.h"

#include <cmath>

namespace SpatialShapes {

int GetType(const eBoundingObject* object) { return int(object->GetType()); }

void GetBox(const eBoundingObject* object, Box3& out)
{
    eBoundingBox3 box;
    object->GetBox3(box);
    out = box;
}

bool ContainsBox(const eBoundingObject* object, const Box3& box) { return object->ContainsBox(box); }

bool Intersect(const eBoundingObject* a, const eBoundingObject* b)
{
    return eBoundingObject::Intersect(a->GetType(), *a, b->GetType(), *b);
}

namespace {

namespace BT = BoundingType;

bool BoxMeets(const Box3& box, const eBoundingObject& other)
{
    const int code = other.GetType();
    // The casts rest on the type code being checked first, and each branch builds the box in the
    // form its routine takes.
    if (BT::Family(code) == BT::AreaFamily) {
        const eBoundingBox2 flat(box.min.XY(), box.max.XY());
        return eBoundingArea::Intersect(BT::Box2, flat, code, static_cast<const eBoundingArea&>(other));
    }
    if (code == BT::Sphere3 || code == BT::Box3) {
        const eBoundingBox3 solid(box.min, box.max);
        return eBoundingVolume::IntersectVolumes(BT::Box3, solid, code, static_cast<const eBoundingVolume&>(other));
    }
    // Whatever is left is reduced to its own box, so a shape can count as met where only the
    // corner of that box is touched.
    Box3 outer;
    GetBox(&other, outer);
    return box.Intersects(outer);
}

} // namespace

bool Meet(const eBoundingObject* zone, const eBoundingObject* shape)
{
    const bool anyZone = BT::Family(zone->GetType()) == BT::AnyFamily;
    const bool anyShape = BT::Family(shape->GetType()) == BT::AnyFamily;
    if (!anyZone && !anyShape)
        return Intersect(zone, shape);
    Box3 box;
    // When both sides are of AnyFamily, the zone supplies the box and the shape is the other side.
    GetBox(anyZone ? zone : shape, box);
    return BoxMeets(box, anyZone ? *shape : *zone);
}

bool IsFiniteSize(const Box3& box)
{
    // One infinite or NaN coordinate makes the whole sum infinite or NaN, so a single test covers
    // all six.
    return std::isfinite((box.max.x - box.min.x) + (box.max.y - box.min.y) + (box.max.z - box.min.z));
}

std::unique_ptr<eBoundingObject> MakeSphere(const Vector3& centre, float radius)
{
    return std::make_unique<eBoundingSphere3>(centre, radius);
}

} // namespace SpatialShapes
