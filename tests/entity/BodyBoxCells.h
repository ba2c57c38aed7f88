// A unit's body box filed in the scene's storage for one case of a table,
// with two long arms (owned by nobody, of a kind the queries do not ask for)
// filed in the same cell when the case asks: the arms spread that cell's
// box 400 each way, so a query that took the cell's box for the body's
// would list a unit whose own box stays out of reach.
#pragma once

#include "entity/eGameEntity.h"
#include "entity/eZoneShapes.h"
#include "geometry/spatial/eSpatialArea.h"
#include "geometry/spatial/eSpatialStorage.h"
#include "scene/eSceneQuant.h"

namespace BodyBoxTest {

// The scene's first storage over the whole test world, holding nothing yet.
inline eSpatialStorage& EmptyStorage()
{
    eSpatialStorage& storage = *Scene::GetSpatialStorage(0);
    storage.Init(Box3({-4096, -4096, -1000}, {4096, 4096, 1000}), 2000);
    return storage;
}

// Filed for its scope: the body 10 each way around the spot and 30 high,
// the arms crossing at the spot.
class eFiledBody
{
public:
    eFiledBody(eSpatialStorage& storage, eGameEntity* owner, float x, float y, bool arms)
        : m_box(Vector3(x - 10, y - 10, 0), Vector3(x + 10, y + 10, 30)),
          m_alongX(Vector3(x - 400, y - 5, 0), Vector3(x + 400, y + 5, 30)),
          m_alongY(Vector3(x - 5, y - 400, 0), Vector3(x + 5, y + 400, 30)),
          m_body(&storage, &m_box, eGameEntity::KindBody, 0),
          m_armX(&storage, &m_alongX, eGameEntity::KindSensible, 0),
          m_armY(&storage, &m_alongY, eGameEntity::KindSensible, 0), m_arms(arms)
    {
        m_body.m_owner = owner;
        m_body.Insert();
        if (m_arms) {
            m_armX.Insert();
            m_armY.Insert();
        }
    }
    ~eFiledBody()
    {
        if (m_arms) {
            m_armX.Remove();
            m_armY.Remove();
        }
        m_body.Remove();
    }
    eFiledBody(const eFiledBody&) = delete;
    eFiledBody& operator=(const eFiledBody&) = delete;

    eSpatialArea& Body() { return m_body; }

private:
    eBoundingHandler m_box, m_alongX, m_alongY;
    eSpatialArea m_body, m_armX, m_armY;
    bool m_arms;
};

} // namespace BodyBoxTest
