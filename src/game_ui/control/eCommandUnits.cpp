#include "game_ui/control/eCommandUnits.h"

#include "core/eTag.h"
#include "entity/eGameEntity.h"
#include "geometry/eBoundingVolumes.h"
#include "geometry/spatial/eSpatialArea.h"
#include "scene/eSceneQuant.h"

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
    eBoundingSphere3 sphere(centre, radius);
    std::vector<eSpatialArea*> found;
    eSpatialArea probe(storage, &sphere, 0, eGameEntity::KindBody);
    probe.QueryIntersecting(found);
    for (const eSpatialArea* area : found) {
        auto* entity = static_cast<eGameEntity*>(area->m_owner);
        if (!entity || !(entity->GetKind() & eEntity::KindGameEntity))
            continue;
        if (std::find(entities.begin(), entities.end(), entity) == entities.end())
            entities.push_back(entity);
    }
    return entities;
}

} // namespace Interface
