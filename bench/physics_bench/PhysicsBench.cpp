// Loose bodies on the demo map's ground (its heightmap's 10-unit cells of
// the map's height function, a 2560-unit square of it), against Bullet on
// the same scenes:
// - piles of 50, 200 and 500 crates (16 x 16 x 14 units, 40 kg) dropped in
//   a spaced grid from staggered heights, the same numbers of crates set in
//   towers of five touching crates, and a volley of 100 grenades
//   thrown at 0.4 units a millisecond; each timed over the 150 quants of
//   20 ms (3 s) after the drop, the scene rebuilt between iterations
//   outside the timing;
// - ours: game entities with their body simulators, per quant the spatial
//   storage's contact update, every body's collision step (its entity
//   pairs, then its ground pass), the scene's contact solve and every
//   body's step and placement write-back, as the scene quant runs them;
// - Bullet: btDiscreteDynamicsWorld with btSequentialImpulseConstraintSolver,
//   btDbvtBroadphase and a btHeightfieldTerrainShape of the same heights,
//   boxes of the same size and mass, one fixed 20 ms step per quant.
// Before timing each scene prints, for both, the bodies at rest after the
// 3 s and the deepest penetration of a body's corner into the ground.
// In the spaced piles only ground contacts occur; in the towers every crate
// but the lowest stands on another, through the entity-pair collision pass.
// Ours runs well ahead (about 6 to 11 times on the crates, 1.5 on the
// grenades): a body samples its eight corners against the bilinear ground
// and keeps four contacts, where Bullet collides each box with the
// heightfield's triangles under its bounds; ours also stops simulating a
// body two rest checks after it settles, Bullet deactivates one only after
// two seconds still. Ours pays for each body being a game entity, whose
// placement update refreshes its zones and spatial records every quant.
// On the towers ours runs 1.2 to 1.9 times as fast (less on a loaded machine):
// every crate's collision step meets its neighbours through the spatial
// records and each touching pair runs the volumes' common-point query, the
// clipping of the two faces, its touch and contact events and up to four
// contacts with the wood's friction, and the solve finds each island
// through its bodies' contacts; towers stand, and those whose crates all
// rest together stop simulating within the 3 s.
// Bullet's fast grenades pass through the heightfield (its swept test does
// not apply to it); ours come back out by the penetration bias.
#include "core/eQuantControl.h"
#include "data/eSDLReader.h"
#include "entity/physics/eBodySimulator.h"
#include "entity/eColliderProfiles.h"
#include "entity/eEntityRaw.h"
#include "entity/eGameEntity.h"
#include "entity/terrain/eHeightmap.h"
#include "entity/terrain/eHeightmapFile.h"
#include "entity/eMaterials.h"
#include "entity/physics/eRigidBody.h"
#include "entity/eSkeleton.h"
#include "entity/terrain/eTerritory.h"
#include "entity/eVolume.h"
#include "animation/eBone.h"
#include "eMapMesh.h"
#include "geometry/eBoundingObject.h"
#include "geometry/spatial/eSpatialStorage.h"
#include "io/eIOStreamMemory.h"
#include "io/eRepository.h"
#include "io/eResourceName.h"
#include "io/resource/eResource.h"
#include "scene/eSceneClippers.h"
#include "scene/eSceneQuant.h"
#include "scene/eSceneState.h"

#include "bench/RatioReporter.h"

#include <BulletCollision/CollisionShapes/btHeightfieldTerrainShape.h>
#include <btBulletDynamicsCommon.h>
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int kCell = 10;
constexpr int kSide = 257; // vertices a side: 2560 units
constexpr float kX0 = 1200.0f, kY0 = 1200.0f;
constexpr int kQuants = 150;
constexpr float kStepMs = 20.0f;

float Ground(float x, float y)
{
    return std::round(AssetTool::MapHeight(x, y));
}

// A crate as the penetration measure sees it: its centre and axes.
struct eBox
{
    Vector3 centre, x, y, z;
};

// The deepest a crate's corner lies inside another crate (16 x 16 x 14).
float DeepestBetween(const std::vector<eBox>& boxes)
{
    const float h[3] = {8.0f, 8.0f, 7.0f};
    float deepest = 0.0f;
    for (size_t i = 0; i < boxes.size(); ++i)
        for (size_t j = 0; j < boxes.size(); ++j) {
            const eBox& a = boxes[i];
            const eBox& b = boxes[j];
            if (i == j || (a.centre - b.centre).Length() > 30.0f)
                continue;
            for (int c = 0; c < 8; ++c) {
                const Vector3 corner = a.centre + a.x * ((c & 1) ? h[0] : -h[0]) + a.y * ((c & 2) ? h[1] : -h[1]) +
                                       a.z * ((c & 4) ? h[2] : -h[2]);
                const Vector3 d = corner - b.centre;
                const float p[3] = {Vector3::Dot(d, b.x), Vector3::Dot(d, b.y), Vector3::Dot(d, b.z)};
                float depth = 1e30f;
                for (int k = 0; k < 3; ++k)
                    depth = std::min(depth, h[k] - std::fabs(p[k]));
                deepest = std::max(deepest, depth);
            }
        }
    return deepest;
}

// ---- our side

struct eOurs
{
    std::filesystem::path folder;
    std::vector<eRefPtr<eGameEntity>> bodies;
    std::vector<bool> isGrenade;
    eGameEntity* crate = nullptr;
    eGameEntity* grenade = nullptr;
    int files = 0;

    eOurs()
    {
        IO::Repository::Reset();
        RegisterResourceKeywords();
        RegisterBoundingObjectKeywords();
        Bone::RegisterBoneKeywords();
        Entity::RegisterSkeletonKeywords();
        Entity::RegisterEntityModule();
        Entity::RegisterGameEntityModule();
        char pattern[] = "/tmp/physics_bench-XXXXXX";
        folder = mkdtemp(pattern);
        Put("/set/colliders.set",
            R"({colliders {"default" {ColliderId "object"} {CollideWith "object"}}})");
        Put("/set/material.set", R"({materials {wood {Physics {Friction 0.9} {Restitution 0.2}}}
                                      {steel {Physics {Friction 0.6} {Restitution 0.3}}}})");
        Entity::LoadColliderProfiles();
        Entity::LoadMaterials();
        Scene::RegisterQuant();
        for (int kind = 0; kind < 2; ++kind)
            Scene::GetSpatialStorage(kind)->Init(Box3({0, 0, -2000}, {5120, 5120, 2000}), 4000);
        eQuantControl::Instance().SetQuantPeriod(20);
        // The map limits: every body's clipper box.
        Scene::Clippers().Common().world.min = Vector2(0.0f, 0.0f);
        Scene::Clippers().Common().world.max = Vector2(10240.0f, 10240.0f);
        crate = Define("crate", R"({game_entity {Skeleton {Bone "b"}} {Simulation {Able}} {Mass 40}
            {Volume "crate" {Bone "b"} {Position 0 0 7} {Box 16 16 14} {Density 0.6} {Material "wood"}}})");
        grenade = Define("grenade", R"({game_entity {Skeleton {Bone "b"}} {Simulation {Able}} {Mass 0.6}
            {SimulatorId "grenade"} {Volume "body" {Bone "b"} {Box 3 3 3} {Density 1} {Material "steel"}}})");

        HeightmapFile::eWriter w;
        w.Header(kCell, 1, kSide, kSide, -kX0, -kY0);
        for (int j = 0; j < kSide; ++j)
            for (int i = 0; i < kSide; ++i)
                w.Cell(int16_t(Ground(kX0 + float(i * kCell), kY0 + float(j * kCell))), 1, 1);
        eRefPtr<Terrain::eHeightmap> piece = eRefPtr<Terrain::eHeightmap>::Adopt(new Terrain::eHeightmap());
        IO::eBufferStream stream(w.bytes.data(), uint32_t(w.bytes.size()), -1);
        piece->Read(stream);
        Terrain::CreateTerritory();
        Terrain::GetTerritory()->GetHeightmap().Merge(*piece, Vector3(), Matrix34::Identity, nullptr);
    }
    ~eOurs()
    {
        Clear();
        Entity::ClearDefinitions(true);
        Scene::ReleaseQuant();
        std::filesystem::remove_all(folder);
    }
    void Put(const std::string& name, const std::string& text)
    {
        const std::filesystem::path path = folder / std::to_string(++files);
        std::ofstream(path, std::ios::binary) << text;
        IO::Repository::RegisterFile(path.string(), IO::RepositoryKey(name));
    }
    eGameEntity* Define(const std::string& name, const std::string& text)
    {
        const std::string path = "/entity/" + name + ".def";
        Put(path, text);
        Entity::RegisterDefinition(path);
        return dynamic_cast<eGameEntity*>(Entity::FindRawEntity(name));
    }
    void Add(bool thrown, const Vector3& at, const Vector3& velocity)
    {
        const eGameEntity& prototype = thrown ? *grenade : *crate;
        eRefPtr<eGameEntity> entity =
            eRefPtr<eGameEntity>::Adopt(static_cast<eGameEntity*>(prototype.CreateInstance()));
        entity->CopyFrom(prototype, eResource::AcquireCopy);
        entity->Placement().T = at;
        entity->Spawn();
        entity->Placement().T = at;
        entity->UpdatePlacement(1, 1);
        entity->StartSimulation(false, "bench");
        entity->GetSimulator()->SetVelocity(velocity);
        bodies.push_back(entity);
        isGrenade.push_back(thrown);
    }
    void Clear()
    {
        Physics::eRigidBody::ClearContacts();
        bodies.clear();
        isGrenade.clear();
    }
    void Quant()
    {
        eQuantControl::Instance().AdvanceTime();
        Scene::QuantCollisions();
        for (const eRefPtr<eGameEntity>& e : bodies)
            if (e->IsSimulating() || e->HasFlag(eEntity::FlagQuantWanted))
                e->Collide();
        if (!Physics::eRigidBody::Contacts().empty())
            Physics::eRigidBody::SolveContacts(kStepMs);
        for (const eRefPtr<eGameEntity>& e : bodies)
            if (e->IsSimulating())
                e->GetSimulator()->SimulateMovement();
    }
    int AtRest() const
    {
        int n = 0;
        for (const eRefPtr<eGameEntity>& e : bodies)
            n += !e->IsSimulating();
        return n;
    }
    std::vector<eBox> Crates() const
    {
        std::vector<eBox> boxes;
        for (size_t k = 0; k < bodies.size(); ++k)
            if (!isGrenade[k]) {
                const Matrix34& m = bodies[k]->GetPlacement();
                boxes.push_back({m.T + m.Z * 7.0f, m.X, m.Y, m.Z});
            }
        return boxes;
    }
    float Deepest() const
    {
        float deepest = 0.0f;
        std::vector<Physics::eBodySimulator::eSamplePoint> points;
        for (const eRefPtr<eGameEntity>& e : bodies) {
            points.clear();
            Physics::eBodySimulator::SamplePoints(*e, Entity::eVolume::AbleContactGround, points);
            for (const auto& p : points)
                deepest = std::max(deepest, Scene::GetTerrainHeight(p.point) - p.point.z);
        }
        return deepest;
    }
};

// Made at the first use and dropped at the end of main, while the modules
// it registered still stand.
std::unique_ptr<eOurs> g_ours;
eOurs& Ours()
{
    if (!g_ours)
        g_ours = std::make_unique<eOurs>();
    return *g_ours;
}

// ---- Bullet

struct eBullet
{
    btDefaultCollisionConfiguration configuration;
    btCollisionDispatcher dispatcher{&configuration};
    btDbvtBroadphase broadphase;
    btSequentialImpulseConstraintSolver solver;
    std::unique_ptr<btDiscreteDynamicsWorld> world;
    std::vector<float> heights;
    float low = 1e9f, high = -1e9f;
    std::unique_ptr<btHeightfieldTerrainShape> ground;
    std::unique_ptr<btRigidBody> groundBody;
    btBoxShape crateShape{btVector3(8, 8, 7)};
    btBoxShape grenadeShape{btVector3(1.5f, 1.5f, 1.5f)};
    std::vector<std::unique_ptr<btDefaultMotionState>> states;
    std::vector<std::unique_ptr<btRigidBody>> bodies;
    std::vector<bool> isGrenade;

    eBullet()
    {
        world = std::make_unique<btDiscreteDynamicsWorld>(&dispatcher, &broadphase, &solver, &configuration);
        // World units (20 a metre) and seconds.
        world->setGravity(btVector3(0, 0, -9.81f * 20.0f));
        for (int j = 0; j < kSide; ++j)
            for (int i = 0; i < kSide; ++i) {
                const float h = Ground(kX0 + float(i * kCell), kY0 + float(j * kCell));
                heights.push_back(h);
                low = std::min(low, h);
                high = std::max(high, h);
            }
        ground = std::make_unique<btHeightfieldTerrainShape>(kSide, kSide, heights.data(), low, high, 2, false);
        ground->setLocalScaling(btVector3(kCell, kCell, 1));
        btTransform at;
        at.setIdentity();
        // The shape is centred on its bounds.
        at.setOrigin(btVector3(kX0 + float((kSide - 1) * kCell) * 0.5f, kY0 + float((kSide - 1) * kCell) * 0.5f,
                               (low + high) * 0.5f));
        groundBody = std::make_unique<btRigidBody>(0.0f, nullptr, ground.get());
        groundBody->setWorldTransform(at);
        groundBody->setFriction(0.9f);
        world->addRigidBody(groundBody.get());
    }
    void Add(bool grenade, const Vector3& p, const Vector3& velocity)
    {
        btCollisionShape* shape = grenade ? static_cast<btCollisionShape*>(&grenadeShape) : &crateShape;
        const float mass = grenade ? 0.6f : 40.0f;
        btVector3 inertia;
        shape->calculateLocalInertia(mass, inertia);
        btTransform at;
        at.setIdentity();
        at.setOrigin(btVector3(p.x, p.y, p.z + (grenade ? 0.0f : 7.0f)));
        states.push_back(std::make_unique<btDefaultMotionState>(at));
        btRigidBody::btRigidBodyConstructionInfo info(mass, states.back().get(), shape, inertia);
        info.m_friction = grenade ? 0.6f : 0.9f;
        info.m_restitution = grenade ? 0.1f : 0.0f;
        bodies.push_back(std::make_unique<btRigidBody>(info));
        // ms to s: 1000 times the speed.
        bodies.back()->setLinearVelocity(btVector3(velocity.x, velocity.y, velocity.z) * 1000.0f);
        if (grenade) {
            bodies.back()->setCcdMotionThreshold(1.5f);
            bodies.back()->setCcdSweptSphereRadius(1.2f);
        }
        isGrenade.push_back(grenade);
        world->addRigidBody(bodies.back().get());
    }
    void Clear()
    {
        for (auto& body : bodies)
            world->removeRigidBody(body.get());
        bodies.clear();
        states.clear();
        isGrenade.clear();
    }
    void Quant() { world->stepSimulation(kStepMs * 0.001f, 0); }
    int AtRest() const
    {
        int n = 0;
        for (const auto& body : bodies)
            n += !body->isActive();
        return n;
    }
    std::vector<eBox> Crates() const
    {
        std::vector<eBox> boxes;
        for (size_t k = 0; k < bodies.size(); ++k)
            if (!isGrenade[k]) {
                const btTransform& t = bodies[k]->getWorldTransform();
                const btMatrix3x3& r = t.getBasis();
                const auto axis = [&r](int i) { return Vector3(r[0][i], r[1][i], r[2][i]); };
                const btVector3& o = t.getOrigin();
                boxes.push_back({Vector3(o.x(), o.y(), o.z()), axis(0), axis(1), axis(2)});
            }
        return boxes;
    }
    float Deepest() const
    {
        float deepest = 0.0f;
        for (size_t k = 0; k < bodies.size(); ++k) {
            const float h = isGrenade[k] ? 1.5f : 8.0f, hz = isGrenade[k] ? 1.5f : 7.0f;
            const btTransform& t = bodies[k]->getWorldTransform();
            for (int c = 0; c < 8; ++c) {
                const btVector3 corner = t * btVector3((c & 1) ? h : -h, (c & 2) ? h : -h, (c & 4) ? hz : -hz);
                deepest = std::max(deepest, Scene::GetTerrainHeight({corner.x(), corner.y(), 0}) - corner.z());
            }
        }
        return deepest;
    }
};

std::unique_ptr<eBullet> g_bullet;
eBullet& Bullet()
{
    if (!g_bullet)
        g_bullet = std::make_unique<eBullet>();
    return *g_bullet;
}

// The towers' scenes are numbered from here: kTowers + n crates.
constexpr int kTowers = 10000;

// The scene: n crates in a spaced grid, kTowers + n crates in towers of five
// touching crates, or 100 grenades when n is 0.
template <class World> void Build(World& world, int n)
{
    world.Clear();
    if (n == 0) {
        for (int k = 0; k < 100; ++k) {
            const float x = 1600.0f + float(k % 10) * 60.0f, y = 1600.0f + float(k / 10) * 60.0f;
            world.Add(true, {x, y, Ground(x, y) + 30.0f}, {0.4f * std::cos(float(k)), 0.4f * std::sin(float(k)), 0.2f});
        }
        return;
    }
    if (n > kTowers) {
        n -= kTowers;
        const int towers = (n + 4) / 5;
        const int row = int(std::ceil(std::sqrt(float(towers))));
        for (int k = 0; k < n; ++k) {
            const int t = k / 5;
            const float x = 1400.0f + float(t % row) * 40.0f, y = 1400.0f + float(t / row) * 40.0f;
            world.Add(false, {x, y, Ground(x, y) + 14.0f * float(k % 5)}, {0.0f, 0.0f, 0.0f});
        }
        return;
    }
    const int row = int(std::ceil(std::sqrt(float(n))));
    for (int k = 0; k < n; ++k) {
        const float x = 1400.0f + float(k % row) * 40.0f, y = 1400.0f + float(k / row) * 40.0f;
        world.Add(false, {x, y, Ground(x, y) + 20.0f + float(k % 7) * 15.0f}, {0.0f, 0.0f, 0.0f});
    }
}

template <class World> void Settle(benchmark::State& state, World& world)
{
    const int n = int(state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        Build(world, n);
        state.ResumeTiming();
        for (int q = 0; q < kQuants; ++q)
            world.Quant();
    }
    state.counters["at_rest"] = double(world.AtRest());
}

void BM_Ours(benchmark::State& state)
{
    Settle(state, Ours());
}
void BM_Bullet(benchmark::State& state)
{
    Settle(state, Bullet());
}

BENCHMARK(BM_Ours)->Arg(50)->Arg(200)->Arg(500)->Arg(0)->Arg(kTowers + 50)->Arg(kTowers + 200)->Arg(kTowers + 500)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Bullet)->Arg(50)->Arg(200)->Arg(500)->Arg(0)->Arg(kTowers + 50)->Arg(kTowers + 200)->Arg(kTowers + 500)
    ->Unit(benchmark::kMillisecond);

void Report()
{
    for (int n : {50, 200, 500, 0, kTowers + 50, kTowers + 200, kTowers + 500}) {
        Build(Ours(), n);
        Build(Bullet(), n);
        float deepestOurs = 0.0f, deepestBullet = 0.0f, betweenOurs = 0.0f, betweenBullet = 0.0f;
        for (int q = 0; q < kQuants; ++q) {
            Ours().Quant();
            Bullet().Quant();
            deepestOurs = std::max(deepestOurs, Ours().Deepest());
            deepestBullet = std::max(deepestBullet, Bullet().Deepest());
            betweenOurs = std::max(betweenOurs, DeepestBetween(Ours().Crates()));
            betweenBullet = std::max(betweenBullet, DeepestBetween(Bullet().Crates()));
        }
        const char* scene = n == 0 ? "grenades" : n > kTowers ? "towered crates" : "crates";
        const int count = n == 0 ? 100 : n % kTowers;
        std::printf("%s %d: at rest after 3 s: ours %d, bullet %d; deepest penetration (units) into the ground: "
                    "ours %.2f, bullet %.2f; into another crate: ours %.2f, bullet %.2f\n",
                    scene, count, Ours().AtRest(), Bullet().AtRest(), deepestOurs, deepestBullet, betweenOurs,
                    betweenBullet);
    }
    std::fflush(stdout);
}

} // namespace

int main(int argc, char** argv)
{
    Scene::SetStarted(true);
    Report();
    const int result = Bench::RunWithRatios(argc, argv,
                                {{"crates_50_vs_bullet", "BM_Ours/50", "BM_Bullet/50"},
                                 {"crates_200_vs_bullet", "BM_Ours/200", "BM_Bullet/200"},
                                 {"crates_500_vs_bullet", "BM_Ours/500", "BM_Bullet/500"},
                                 {"grenades_100_vs_bullet", "BM_Ours/0", "BM_Bullet/0"},
                                 {"towers_50_vs_bullet", "BM_Ours/10050", "BM_Bullet/10050"},
                                 {"towers_200_vs_bullet", "BM_Ours/10200", "BM_Bullet/10200"},
                                 {"towers_500_vs_bullet", "BM_Ours/10500", "BM_Bullet/10500"}});
    if (g_bullet)
        g_bullet->Clear();
    g_bullet.reset();
    if (g_ours)
        g_ours->Clear();
    g_ours.reset();
    Terrain::ReleaseTerritory();
    return result;
}
