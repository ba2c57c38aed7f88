// One quant of 200 trucks on the demo mission's heightmap: each copies the
// convoy truck's wheel chassis and drives a circle under its keys: the
// speed controller, the arc, the body fitted on its support points and the
// collision track, as the game runs it.
//
// The outside reference: Bullet's btRaycastVehicle, 200 of them with four
// wheels each on a btHeightfieldTerrainShape sampled from the same ground,
// stepped 20 ms (one quant) with engine force and steering held.
//
// The same work on both sides: a vehicle stands on the ground through its
// wheels alone. Ours samples the ground under its support points and fits
// the body to them; Bullet casts a ray per wheel into the heightfield and
// springs the body on them. Bullet's chassis boxes collide with nothing
// (no box against the heightfield's triangles, no pairs between trucks),
// as our bodies touch nothing in the chassis's quant: what is left is each
// side's drive, wheel contacts and integration of 200 vehicles.
#include "bench/RatioReporter.h"
#include "bench/ShippedGame.h"

#include "app/velmorand/eStartupTable.h"
#include "core/eQuantControl.h"
#include "core/eRegistry.h"
#include "entity/eEntityRaw.h"
#include "entity/terrain/eTerrainServices.h"
#include "entity/terrain/eTerritory.h"
#include "io/eIOInit.h"
#include "io/eRepository.h"
#include "scene/battle/eScene.h"
#include "scene/battle/eSceneManager.h"
#include "scene/eSceneIds.h"
#include "units/actor/eActor.h"
#include "units/chassis/eChassisWheel.h"

#include <BulletDynamics/Vehicle/btRaycastVehicle.h>
#include <BulletCollision/CollisionShapes/btHeightfieldTerrainShape.h>
#include <btBulletDynamicsCommon.h>
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int kTrucks = 200;
constexpr int kQuantMs = 20;
constexpr uint16_t kConvoyTruck = 0x8080;
// The field the trucks circle on, in world units (20 a metre).
constexpr float kLeft = 1200.0f, kBottom = 2200.0f;
constexpr int kColumns = 20;
constexpr float kSpacing = 160.0f;

using BenchGame::Mount;

BenchGame::eLazyDemo g_demo(kQuantMs);

Vector2 StartOf(int i)
{
    return Vector2(kLeft + kSpacing * float(i % kColumns), kBottom + kSpacing * float(i / kColumns));
}

struct eTrucks
{
    eTrucks()
    {
        eActor* truck = eActor::Cast(Scene::FindEntityById(kConvoyTruck));
        const auto* prototype = truck ? dynamic_cast<const Actor::eChassisWheel*>(&truck->GetChassis()) : nullptr;
        if (!prototype)
            return;
        for (int i = 0; i < kTrucks; ++i) {
            eRefPtr<eActor> actor = eRefPtr<eActor>::Adopt(new eActor());
            actor->SetOperatable(true);
            auto* wheel = new Actor::eChassisWheel();
            wheel->CopyFrom(*prototype, 0);
            wheel->driverPlaces.places = eTags();
            actor->SetChassis(wheel);
            const Vector2 at = StartOf(i);
            actor->Placement().T = Vector3(at.x, at.y, Terrain::GetTerritory()->GetHeight(at.x, at.y));
            wheel->SetPlacement(at, Vector2(1.0f, 0.0f));
            // Full throttle, the wheel held over: a circle on the spot's slopes.
            wheel->manualBits = Actor::eChassis::ManualControl | Actor::eChassis::ManualForward | Actor::eChassis::ManualTurnA;
            actors.push_back(actor);
            wheels.push_back(wheel);
        }
    }
    void Quant()
    {
        for (Actor::eChassisWheel* wheel : wheels) {
            wheel->fuel.remain = wheel->fuel.volume;
            wheel->Quant();
        }
    }
    std::vector<eRefPtr<eActor>> actors;
    std::vector<Actor::eChassisWheel*> wheels;
};

// Bullet's vehicles on the same ground, in metres.
struct eBullet
{
    eBullet()
    {
        const Terrain::eTerritory& territory = *Terrain::GetTerritory();
        // One sample a metre over the field and a margin around it.
        const float margin = 400.0f;
        origin = Vector2(kLeft - margin, kBottom - margin);
        side = int((kSpacing * float(kColumns) + 2.0f * margin) / 20.0f) + 1;
        heights.resize(size_t(side) * size_t(side));
        float low = 1e30f, high = -1e30f;
        for (int j = 0; j < side; ++j)
            for (int i = 0; i < side; ++i) {
                const float h = territory.GetHeight(origin.x + 20.0f * float(i), origin.y + 20.0f * float(j)) / 20.0f;
                heights[size_t(j) * size_t(side) + size_t(i)] = h;
                low = std::min(low, h);
                high = std::max(high, h);
            }
        ground = std::make_unique<btHeightfieldTerrainShape>(side, side, heights.data(), low, high, 2, false);
        ground->buildAccelerator();
        config = std::make_unique<btDefaultCollisionConfiguration>();
        dispatcher = std::make_unique<btCollisionDispatcher>(config.get());
        broadphase = std::make_unique<btDbvtBroadphase>();
        solver = std::make_unique<btSequentialImpulseConstraintSolver>();
        world = std::make_unique<btDiscreteDynamicsWorld>(dispatcher.get(), broadphase.get(), solver.get(), config.get());
        world->setGravity(btVector3(0, 0, -9.81f));
        // The heightfield is centred on its origin: between its low and high.
        btTransform at;
        at.setIdentity();
        const float half = float(side - 1) * 0.5f;
        at.setOrigin(btVector3(half, half, (low + high) * 0.5f));
        groundBody = std::make_unique<btRigidBody>(0.0f, nullptr, ground.get());
        groundBody->setWorldTransform(at);
        world->addRigidBody(groundBody.get());
        box = std::make_unique<btBoxShape>(btVector3(2.5f, 1.2f, 0.8f));
        // Springs that carry the 4 t truck on its wheels alone.
        tuning.m_suspensionStiffness = 20.0f;
        tuning.m_suspensionDamping = 2.3f;
        tuning.m_suspensionCompression = 4.4f;
        tuning.m_maxSuspensionForce = 40000.0f;
        raycaster = std::make_unique<btDefaultVehicleRaycaster>(world.get());
        btVector3 inertia;
        box->calculateLocalInertia(4000.0f, inertia);
        for (int i = 0; i < kTrucks; ++i) {
            const Vector2 start = StartOf(i);
            const float x = (start.x - origin.x) / 20.0f, y = (start.y - origin.y) / 20.0f;
            const float z = territory.GetHeight(start.x, start.y) / 20.0f + 1.5f;
            btTransform place;
            place.setIdentity();
            place.setOrigin(btVector3(x, y, z));
            motions.push_back(std::make_unique<btDefaultMotionState>(place));
            btRigidBody::btRigidBodyConstructionInfo info(4000.0f, motions.back().get(), box.get(), inertia);
            bodies.push_back(std::make_unique<btRigidBody>(info));
            btRigidBody* body = bodies.back().get();
            body->setActivationState(DISABLE_DEACTIVATION);
            // A group no filter takes and a mask of none: the wheels' rays hit
            // the ground, the box touches nothing.
            world->addRigidBody(body, int(btBroadphaseProxy::CharacterFilter), 0);
            vehicles.push_back(std::make_unique<btRaycastVehicle>(tuning, body, raycaster.get()));
            btRaycastVehicle* vehicle = vehicles.back().get();
            vehicle->setCoordinateSystem(1, 2, 0);
            world->addVehicle(vehicle);
            for (const float fx : {2.0f, -2.0f})
                for (const float fy : {1.3f, -1.3f})
                    vehicle->addWheel(btVector3(fx, fy, -0.3f), btVector3(0, 0, -1), btVector3(0, -1, 0), 0.6f, 0.45f,
                                      tuning, fx > 0.0f);
            for (int w = 0; w < 4; ++w) {
                vehicle->applyEngineForce(w >= 2 ? 6000.0f : 0.0f, w);
                if (w < 2)
                    vehicle->setSteeringValue(0.5f, w);
            }
        }
    }
    ~eBullet()
    {
        for (auto& vehicle : vehicles)
            world->removeVehicle(vehicle.get());
        for (auto& body : bodies)
            world->removeRigidBody(body.get());
        world->removeRigidBody(groundBody.get());
    }
    void Quant() { world->stepSimulation(float(kQuantMs) / 1000.0f, 1, float(kQuantMs) / 1000.0f); }

    Vector2 origin;
    int side = 0;
    std::vector<float> heights;
    std::unique_ptr<btHeightfieldTerrainShape> ground;
    std::unique_ptr<btDefaultCollisionConfiguration> config;
    std::unique_ptr<btCollisionDispatcher> dispatcher;
    std::unique_ptr<btDbvtBroadphase> broadphase;
    std::unique_ptr<btSequentialImpulseConstraintSolver> solver;
    std::unique_ptr<btDiscreteDynamicsWorld> world;
    std::unique_ptr<btRigidBody> groundBody;
    std::unique_ptr<btBoxShape> box;
    std::unique_ptr<btDefaultVehicleRaycaster> raycaster;
    btRaycastVehicle::btVehicleTuning tuning;
    std::vector<std::unique_ptr<btDefaultMotionState>> motions;
    std::vector<std::unique_ptr<btRigidBody>> bodies;
    std::vector<std::unique_ptr<btRaycastVehicle>> vehicles;
};

std::unique_ptr<eTrucks> g_trucks;
std::unique_ptr<eBullet> g_bullet;

void BM_VehicleQuantVsBulletRaycastVehicle(benchmark::State& state)
{
    g_demo.Manager();
    if (!Terrain::GetTerritory() || !Terrain::GetTerritory()->HasHeightmap()) {
        state.SkipWithError("the map's heightmap did not load");
        return;
    }
    if (!g_trucks)
        g_trucks = std::make_unique<eTrucks>();
    eTrucks& trucks = *g_trucks;
    if (trucks.wheels.size() != size_t(kTrucks)) {
        state.SkipWithError("the convoy truck is missing");
        return;
    }
    if (!g_bullet)
        g_bullet = std::make_unique<eBullet>();
    eBullet& bullet = *g_bullet;
    const Vector3 before = trucks.actors[0]->GetPosition();
    Bench::TimeInTurn(
        state, 2, 8, [&] { trucks.Quant(); }, [&] { bullet.Quant(); });
    const Vector3 after = trucks.actors[0]->GetPosition();
    if (std::hypot(after.x - before.x, after.y - before.y) < 1.0f)
        state.SkipWithError("the trucks did not drive");
    state.counters["speed_kmh"] = double(trucks.wheels[0]->speed * 180.0f);
    state.counters["bullet_kmh"] = double(bullet.vehicles[0]->getCurrentSpeedKmHour());
    // Bullet's wheels on the ground at the end: its rays still hit the field.
    int onGround = 0;
    for (const auto& vehicle : bullet.vehicles)
        for (int w = 0; w < vehicle->getNumWheels(); ++w)
            onGround += vehicle->getWheelInfo(w).m_raycastInfo.m_isInContact ? 1 : 0;
    state.counters["bullet_wheels_down"] = double(onGround);
    if (onGround < kTrucks * 4 / 2)
        state.SkipWithError("Bullet's trucks left the ground");
}

BENCHMARK(BM_VehicleQuantVsBulletRaycastVehicle)->Iterations(60);

} // namespace

int main(int argc, char** argv)
{
    const int result = Bench::RunWithRatios(
        argc, argv, {},
        {{"vehicle_quant_200_vs_bullet_raycast_vehicle", "BM_VehicleQuantVsBulletRaycastVehicle", "reference_over_ours"}});
    std::fflush(stdout);
    g_bullet.reset();
    g_trucks.reset();
    g_demo.Release();
    return result;
}
