#include "entity/eEntityFunctions.h"

#include "entity/eEntityServices.h"
#include "entity/eGameEntity.h"
#include "entity/eZoneShapes.h"
#include "geometry/eBoundingObject.h"
#include "geometry/eBoundingVolumes.h"
#include "geometry/spatial/eSpatialArea.h"
#include "geometry/spatial/eSpatialStorage.h"
#include "scene/eSceneQuant.h"

#include <cmath>
#include <memory>
#include <vector>

namespace Entity {

namespace {

// What the free-place search tests at each point.
struct eFreePlaceTest
{
    Vector3 center;
    float radius = 0.0f;
    eGameEntity* entity = nullptr;
    bool actor = false;
    bool obstacle = false;
    const eBoundingObject* local = nullptr;
    std::unique_ptr<eBoundingObject> world;
    float step = 0.0f;
};

std::vector<eSpatialArea*>& Found()
{
    static std::vector<eSpatialArea*> list;
    return list;
}

float EnclosingRadius(const eBoundingObject& shape, bool sphere)
{
    eBoundingBox3 box;
    shape.GetBox3(box);
    const Vector3 half = (box.max - box.min) * 0.5f;
    return std::sqrt(half.x * half.x + half.y * half.y + (sphere ? half.z * half.z : 0.0f));
}

// Another entity's zone meets the footprint in the storage.
bool Blocked(eSpatialStorage* storage, eBoundingObject& shape, uint32_t type, uint32_t filter, const eGameEntity* self)
{
    if (!storage)
        return false;
    std::vector<eSpatialArea*>& found = Found();
    found.clear();
    eSpatialArea probe(storage, &shape, type, filter);
    probe.QueryIntersecting(found);
    for (const eSpatialArea* area : found)
        if (area->m_owner != self)
            return true;
    return false;
}

bool IsFree(eFreePlaceTest& test, const Vector3& point)
{
    MoveBoundingObject(*test.local, point, *test.world);
    if (test.radius > 0.00001f) {
        eBoundingBox3 box;
        test.world->GetBox3(box);
        const float dx = std::fmax(std::fmax(box.min.x - test.center.x, test.center.x - box.max.x), 0.0f);
        const float dy = std::fmax(std::fmax(box.min.y - test.center.y, test.center.y - box.max.y), 0.0f);
        if (dx * dx + dy * dy < test.radius * test.radius)
            return false;
    }
    if (test.obstacle) {
        if (Blocked(Scene::GetSpatialStorage(1), *test.world, 128, 64, test.entity))
            return false;
        return !test.actor || ChassisAccepts(*test.entity, point);
    }
    return !Blocked(Scene::GetSpatialStorage(0), *test.world, 0, eGameEntity::KindBody, test.entity);
}

} // namespace

bool FindFreePlace(eEntity& entity, Vector3& point, float exclusionRadius)
{
    if (!(entity.GetKind() & eEntity::KindGameEntity))
        return false;
    eGameEntity& game = static_cast<eGameEntity&>(entity);
    eFreePlaceTest test;
    test.center = point;
    test.radius = exclusionRadius;
    test.entity = &game;
    test.actor = (entity.GetKind() & eEntity::KindActor) != 0;
    eGameEntity::eZone* obstacle = game.FindObstacleZone();
    const bool vehicle = EntityServices().isVehicle && EntityServices().isVehicle(entity);
    eGameEntity::eZone& zone = (obstacle && !vehicle) ? *obstacle : game.GetBodyZone();
    test.obstacle = obstacle != nullptr;
    test.local = zone.GetLocalShape();
    if (!test.local)
        return false;
    const eBoundingObject* world = zone.GetWorldShape();
    test.world = world ? world->Clone() : test.local->Clone();
    test.step = EnclosingRadius(*test.local, !obstacle || vehicle);

    if (IsFree(test, point))
        return true;
    const float x0 = point.x, y0 = point.y, s = test.step;
    if (s <= 0.0f)
        return false;
    for (int n = 1; n <= 50; ++n) {
        for (int i = -(n - 1); i <= n - 1; ++i) {
            const float y = y0 + float(i) * s;
            for (float x : {x0 - float(n) * s, x0 + float(n) * s}) {
                if (IsFree(test, Vector3(x, y, 0.0f))) {
                    point = Vector3(x, y, 0.0f);
                    return true;
                }
            }
        }
        for (int i = -n; i <= n; ++i) {
            const float x = x0 + float(i) * s;
            for (float y : {y0 - float(n) * s, y0 + float(n) * s}) {
                if (IsFree(test, Vector3(x, y, 0.0f))) {
                    point = Vector3(x, y, 0.0f);
                    return true;
                }
            }
        }
    }
    return false;
}

bool IsDestroyed(const eEntity* entity)
{
    if (!entity || !(entity->GetKind() & eEntity::KindGameEntity))
        return false;
    static const eTag destroyed("destroyed");
    if (static_cast<const eGameEntity*>(entity)->GetTags().Contains(destroyed))
        return true;
    if (!(entity->GetKind() & eEntity::KindActor))
        return false;
    for (const char* name : {"body", "turret"}) {
        bool partless = false;
        const int state = ComponentState(*entity, name, partless);
        if (state == 2 || (state == 1 && partless))
            return true;
    }
    return false;
}

} // namespace Entity
