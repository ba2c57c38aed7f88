/*
 * Translates shape type names into their one-byte codes and supplies the 3-D box and typed cloning
 * that the area and volume kinds share. Null or unknown text yields 0, a code of no family.
 */
#include "geometry/eBoundingObject.h"

#include "core/eAnsiCase.h"
#include "geometry/eBoundingAreas.h"
#include "geometry/eBoundingVolumes.h"

namespace {

struct eTypeName
{
    const char* name;
    int code;
};

// Box3 and HandlerBox have no entry, so text cannot name them.
constexpr eTypeName kTypeNames[] = {
    {"Box2", BoundingType::Box2},
    {"Circle2", BoundingType::Circle2},
    {"Capsule2", BoundingType::Capsule2},
    {"Obb2", BoundingType::Obb2},
    {"Polygon2", BoundingType::Polygon2},
    {"CompoundArea", BoundingType::CompoundArea},
    {"Sphere3", BoundingType::Sphere3},
    {"Capsule3", BoundingType::Capsule3},
    {"Lozenge3", BoundingType::Lozenge3},
    {"CompoundVolume", BoundingType::CompoundVolume},
};

} // namespace

int eBoundingObject::TypeFromName(const char* name)
{
    if (!name)
        return 0;
    for (const eTypeName& t : kTypeNames)
        if (Core::AnsiEqualNoCase(t.name, name))
            return t.code;
    return 0;
}

void eBoundingArea::GetBox3(eBoundingBox3& out) const
{
    eBoundingBox2 box;
    GetBox2(box);
    out.min = {box.min.x, box.min.y, -1e38f};
    out.max = {box.max.x, box.max.y, 1e38f};
}

std::unique_ptr<eBoundingArea> eBoundingArea::CloneArea() const
{
    // Ownership passes through release without a copy; the cast relies on an area's Clone
    // returning an area.
    return std::unique_ptr<eBoundingArea>(static_cast<eBoundingArea*>(Clone().release()));
}

std::unique_ptr<eBoundingVolume> eBoundingVolume::CloneVolume() const
{
    return std::unique_ptr<eBoundingVolume>(static_cast<eBoundingVolume*>(Clone().release()));
}
