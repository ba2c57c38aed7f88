/*
 * Passes segment queries to a trace callback held in one global struct, and tests the map bounds
 * by clipping a copy of the end point; with no callback set, the hit list stays untouched.
 */
#include "units/weapons/eWeaponTrace.h"

#include "entity/eGameEntity.h"
#include "scene/eSceneClippers.h"

namespace Actor::Weapon {

namespace {
eTraceServices g_services;
}

eTraceServices& TraceServices()
{
    return g_services;
}

bool TraceSegment(const Vector3& start, const Vector3& end, uint32_t flags, eGameEntity* own,
                  std::vector<eTraceRecord>& hits)
{
    return g_services.trace ? g_services.trace(start, end, flags, own, hits) : false;
}

bool SegmentLeavesMap(const eGameEntity* entity, const Vector3& start, const Vector3& end)
{
    Vector3 clipped = end;
    return Scene::Clippers().ForEntity(entity).ClipSegment(start, clipped);
}

} // namespace Actor::Weapon
