// A Bullet collision world of boxes placed by the game's volume matrices:
// the outside reference the segment benches race against.
#pragma once

#include "geometry/eMatrix.h"

#include <btBulletCollisionCommon.h>

#include <memory>
#include <vector>

namespace BenchBullet {

struct eBoxWorld
{
    eBoxWorld()
        : configuration(std::make_unique<btDefaultCollisionConfiguration>()),
          dispatcher(std::make_unique<btCollisionDispatcher>(configuration.get())),
          broadphase(std::make_unique<btDbvtBroadphase>()),
          world(std::make_unique<btCollisionWorld>(dispatcher.get(), broadphase.get(), configuration.get()))
    {
    }
    ~eBoxWorld()
    {
        for (btCollisionObject* object : objects) {
            world->removeCollisionObject(object);
            delete object;
        }
    }
    eBoxWorld(const eBoxWorld&) = delete;
    eBoxWorld& operator=(const eBoxWorld&) = delete;

    // The shape (owned by the caller) where the matrix puts it; user is
    // what the ray tests report for it.
    void Add(btCollisionShape* shape, const Matrix34& m, void* user = nullptr)
    {
        auto* object = new btCollisionObject();
        object->setCollisionShape(shape);
        btTransform transform;
        transform.setIdentity();
        transform.setBasis(btMatrix3x3(m.X.x, m.Y.x, m.Z.x, m.X.y, m.Y.y, m.Z.y, m.X.z, m.Y.z, m.Z.z));
        transform.setOrigin(btVector3(m.T.x, m.T.y, m.T.z));
        object->setWorldTransform(transform);
        object->setUserPointer(user);
        world->addCollisionObject(object);
        objects.push_back(object);
    }

    std::unique_ptr<btDefaultCollisionConfiguration> configuration;
    std::unique_ptr<btCollisionDispatcher> dispatcher;
    std::unique_ptr<btDbvtBroadphase> broadphase;
    std::unique_ptr<btCollisionWorld> world;
    std::vector<btCollisionObject*> objects;
};

} // namespace BenchBullet
