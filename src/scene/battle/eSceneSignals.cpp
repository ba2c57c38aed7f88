#include "scene/battle/eSceneSignals.h"

#include "entity/eGameEntity.h"
#include "geometry/eBoundingVolumes.h"
#include "geometry/spatial/eSpatialArea.h"
#include "scene/eSceneQuant.h"
#include "scene/eSceneSignal.h"
#include "units/actor/eActor.h"

#include <algorithm>
#include <vector>

namespace Scene {

namespace {

// Reused from call to call; a signal handled inside a handler gets its own.
struct eLists
{
    std::vector<eSpatialArea*> found;
    std::vector<eGameEntity*> reached;
    std::vector<eGameEntity*> sorted;
};
std::vector<eLists>& Lists()
{
    static std::vector<eLists> lists;
    return lists;
}
size_t g_depth = 0;

float Outside(float v, const eProjection& extent)
{
    return v < extent.begin ? extent.begin - v : v > extent.end ? v - extent.end : 0.0f;
}

// The point's distance to the box the storage files the area by, squared.
float DistanceSquaredToBox(const Vector3& p, const eProjection (&box)[3])
{
    const float dx = Outside(p.x, box[0]), dy = Outside(p.y, box[1]), dz = Outside(p.z, box[2]);
    return dx * dx + dy * dy + dz * dz;
}

// An entity met twice (a zone in two cells, two zones) keeps its first
// place; duplicates are rare, so a sorted copy finds whether there are any.
void DropRepeats(eLists& lists)
{
    std::vector<eGameEntity*>& sorted = lists.sorted;
    sorted.assign(lists.reached.begin(), lists.reached.end());
    std::sort(sorted.begin(), sorted.end());
    if (std::adjacent_find(sorted.begin(), sorted.end()) == sorted.end())
        return;
    std::vector<eGameEntity*>& reached = lists.reached;
    size_t kept = 0;
    for (size_t i = 0; i < reached.size(); ++i)
        if (std::find(reached.begin(), reached.begin() + std::ptrdiff_t(kept), reached[i]) ==
            reached.begin() + std::ptrdiff_t(kept))
            reached[kept++] = reached[i];
    reached.resize(kept);
}

} // namespace

void DeliverSignal(const eSignalRecord& given)
{
    eSignalRecord record = given;
    if (record.source && !dynamic_cast<eActor*>(record.source))
        record.source = nullptr;
    if (eSpatialStorage* storage = GetSpatialStorage(0)) {
        if (Lists().size() <= g_depth)
            Lists().resize(g_depth + 1);
        eLists& lists = Lists()[g_depth];
        lists.found.clear();
        lists.reached.clear();
        eBoundingSphere3 sphere(record.position, record.strength);
        eSpatialArea probe(storage, &sphere, 0, eGameEntity::KindSensible);
        probe.QueryIntersecting(lists.found);
        const float reach = record.strength * record.strength;
        for (eSpatialArea* area : lists.found) {
            // The storage answers a body box (the pair code that meets every
            // shape) by its cells: the zone's own box decides, as the point's
            // distance to it. The area is at hand; the entity is read after.
            if (!area)
                continue;
            if (DistanceSquaredToBox(record.position, area->m_projection) > reach)
                continue;
            eGameEntity* entity = static_cast<eGameEntity*>(area->m_owner);
            if (!entity || !entity->IsListening() || static_cast<SoftLinkable*>(entity) == record.source)
                continue;
            const float bias = entity->HasGeneric() ? entity->GetGeneric().hearingBias : 0.0f;
            if (bias < record.strength)
                lists.reached.push_back(entity);
        }
        DropRepeats(lists);
        // The storage answers in the order its cells were filled, which a
        // loaded game fills otherwise; the handlers' effects depend on who
        // hears first (a later reveal overrides an earlier one), so they
        // hear in the order of their ids, the same in a loaded game.
        std::stable_sort(lists.reached.begin(), lists.reached.end(), [](const eGameEntity* a, const eGameEntity* b) {
            return uint16_t(a->GetSlotId()) < uint16_t(b->GetSlotId());
        });
        // The handlers may emit signals of their own: the next depth's lists
        // serve them, and this depth's may move when those grow.
        std::vector<eGameEntity*> reached = std::move(lists.reached);
        ++g_depth;
        for (eGameEntity* entity : reached)
            entity->OnSignal(record);
        --g_depth;
        Lists()[g_depth].reached = std::move(reached);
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
