/*
 * Gives the command handlers stateless helpers for tag tests, order placement, a spatial query,
 * point serialisation and box listing. Both listings return an entity or item once, in the order
 * first met, so the result does not depend on pointer values. WritePoint and ReadPoint are a pair:
 * their field order must change together.
 */
#include "game_ui/control/eCommandUnits.h"

#include "core/eTag.h"
#include "entity/eGameEntity.h"
#include "geometry/eBoundingVolumes.h"
#include "geometry/spatial/eSpatialArea.h"
#include "geometry/spatial/eSpatialShapes.h"
#include "io/eIOStream.h"
#include "scene/eSceneQuant.h"
#include "units/inventory/eInventoryBox.h"

#include <algorithm>

namespace Interface {

bool HasTag(const eGameEntity& entity, const char* tag)
{
    return entity.HasGeneric() && entity.GetGeneric().props.Contains(eTag(tag));
}

eActor::OrderMode GroupPlacement(int32_t mode, size_t units)
{
    eActor::OrderMode placement;
    placement.flags = mode;
    // A lone unit starts without a random delay.
    if (units > 1)
        placement.SetRandomDelay();
    return placement;
}

std::vector<eGameEntity*> EntitiesInSphere(const Vector3& centre, float radius)
{
    std::vector<eGameEntity*> entities;
    eSpatialStorage* storage = Scene::GetSpatialStorage(0);
    if (!storage)
        return entities;
    // The probe area is given the sphere's address, so the sphere must stay alive until the query
    // and the tests below are done.
    eBoundingSphere3 sphere(centre, radius);
    std::vector<eSpatialArea*> found;
    eSpatialArea probe(storage, &sphere, 0, eGameEntity::KindBody);
    probe.QueryIntersecting(found);
    for (const eSpatialArea* area : found) {
        auto* entity = static_cast<eGameEntity*>(area->m_owner);
        if (!entity || !(entity->GetKind() & eEntity::KindGameEntity))
            continue;
        // The storage lists a body box by its cell: its own box decides.
        if (!SpatialShapes::Meet(area->m_object, &sphere))
            continue;
        // One entity can own several matching areas; the search keeps its first.
        if (std::find(entities.begin(), entities.end(), entity) == entities.end())
            entities.push_back(entity);
    }
    return entities;
}

void WritePoint(IO::eStream& stream, const Vector3& point)
{
    stream.WriteFloat(point.x);
    stream.WriteFloat(point.y);
    stream.WriteFloat(point.z);
}

Vector3 ReadPoint(IO::eStream& stream)
{
    Vector3 point;
    point.x = stream.ReadFloat();
    point.y = stream.ReadFloat();
    point.z = stream.ReadFloat();
    return point;
}

std::vector<Inventory::eItem*> ItemsByCell(const Inventory::eBox& box)
{
    std::vector<Inventory::eItem*> items;
    // An item covering cells {0, 0} and {1, 0} is met twice and listed once, at {0, 0}.
    for (int8_t y = 0; y < box.GetHeight(); ++y)
        for (int8_t x = 0; x < box.GetWidth(); ++x)
            if (Inventory::eItem* item = box.GetItemAt(Inventory::eCell{x, y}))
                if (std::find(items.begin(), items.end(), item) == items.end())
                    items.push_back(item);
    return items;
}

} // namespace Interface
