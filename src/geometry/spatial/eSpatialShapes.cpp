#include "geometry/spatial/eSpatialShapes.h"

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

bool IsFiniteSize(const Box3& box)
{
    return std::isfinite((box.max.x - box.min.x) + (box.max.y - box.min.y) + (box.max.z - box.min.z));
}

std::unique_ptr<eBoundingObject> MakeSphere(const Vector3& centre, float radius)
{
    return std::make_unique<eBoundingSphere3>(centre, radius);
}

} // namespace SpatialShapes
