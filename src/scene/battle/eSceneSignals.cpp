#include "scene/battle/eSceneSignals.h"

#include "entity/eGameEntity.h"
#include "geometry/eBoundingVolumes.h"
#include "geometry/spatial/eSpatialArea.h"
#include "scene/eSceneQuant.h"
#include "scene/eSceneSignal.h"
#include "units/eActor.h"

#include <algorithm>
#include <vector>

namespace Scene {

namespace {

// Reused from call to call; a signal handled inside a handler gets its own.
std::vector<std::vector<eSpatialArea*>>& Lists()
{
    static std::vector<std::vector<eSpatialArea*>> lists;
    return lists;
}
size_t g_depth = 0;

} // namespace

void DeliverSignal(const eSignalRecord& given)
{
    eSignalRecord record = given;
    if (record.source && !dynamic_cast<eActor*>(record.source))
        record.source = nullptr;
    if (eSpatialStorage* storage = GetSpatialStorage(0)) {
        if (Lists().size() <= g_depth)
            Lists().resize(g_depth + 1);
        std::vector<eSpatialArea*>& found = Lists()[g_depth];
        found.clear();
        eBoundingSphere3 sphere(record.position, record.strength);
        eSpatialArea probe(storage, &sphere, 0, eGameEntity::KindSensible);
        probe.QueryIntersecting(found);
        std::vector<eGameEntity*> reached;
        for (eSpatialArea* area : found) {
            // The storage answers by its cells and boxes: the distance decides.
            eGameEntity* entity = area ? static_cast<eGameEntity*>(area->m_owner) : nullptr;
            if (!entity || Vector3::Distance(entity->GetPosition(), record.position) > record.strength || static_cast<SoftLinkable*>(entity) == record.source || !entity->IsListening())
                continue;
            const float bias = entity->HasGeneric() ? entity->GetGeneric().hearingBias : 0.0f;
            if (!(bias < record.strength))
                continue;
            if (std::find(reached.begin(), reached.end(), entity) == reached.end())
                reached.push_back(entity);
        }
        ++g_depth;
        for (eGameEntity* entity : reached)
            entity->OnSignal(record);
        --g_depth;
    }
    OfferToListeners(record);
}

void InstallSignals()
{
    SetSignalReceiver(&DeliverSignal);
}

void RemoveSignals()
{
    SetSignalReceiver(nullptr);
}

} // namespace Scene
