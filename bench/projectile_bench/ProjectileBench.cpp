// Projectiles in flight, one quant of 1,000 bullets.
//
// 2,500 crates (a box volume each) on a 50 x 50 grid in the scene's main
// spatial storage over flat ground; 1,000 bullets fly level through them in
// random headings, each relaunched where it ended so that 1,000 stay in
// flight. Ours: the scene's projectile step (the scene trace over the
// storage and the ground, each crossed entity's bullet volumes, the sorted
// crossings, free flight). The reference: Bullet's btCollisionWorld::rayTest
// (closest hit) over the same boxes in a dbvt broadphase and a
// btHeightfieldTerrainShape of the same ground, for the same 1,000 segments.
// Ratio bullet_over_quant: Bullet's time over ours. What ours pays beyond
// the ray itself: the arc's position each quant, the entity box test
// before its volumes, the hit records and the projectile lists.
#include "bench/RatioReporter.h"

#include "app/velmorand/eStartupTable.h"
#include "core/XRnd.h"
#include "core/eQuantControl.h"
#include "entity/eColliderProfiles.h"
#include "entity/eEntityRaw.h"
#include "entity/eGameEntity.h"
#include "entity/eMaterials.h"
#include "geometry/spatial/eSpatialStorage.h"
#include "io/eRepository.h"
#include "io/eResourceName.h"
#include "scene/battle/eSceneQueries.h"
#include "scene/eSceneClippers.h"
#include "scene/eSceneQuant.h"
#include "units/weapons/eBullet.h"
#include "units/weapons/eStuffBullet.h"

#include <BulletCollision/CollisionShapes/btHeightfieldTerrainShape.h>
#include <btBulletCollisionCommon.h>
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <memory>
#include <vector>

namespace {

constexpr int kSide = 50;
constexpr float kSpacing = 80.0f;
constexpr int kBullets = 1000;
// 50 crates at a spacing of 80 give a field 4000 units wide.
constexpr float kExtent = kSide * kSpacing;

void PutFile(const std::filesystem::path& folder, const std::string& name, const std::string& text)
{
    // The file is named by the hash of its resource name, so the slashes in a name such as
    // "/set/colliders.set" never become folders. The repository key still comes from the name
    // itself.
    const std::filesystem::path path = folder / std::to_string(std::hash<std::string>()(name));
    // The stream is a temporary that closes at the end of this statement, so the text is on disk
    // before the file is registered.
    std::ofstream(path, std::ios::binary) << text;
    IO::Repository::RegisterFile(path.string(), IO::RepositoryKey(name));
}

bool FlatGround(const Vector3& from, const Vector3& to, Vector3& hit)
{
    // Only a downward crossing of z = 0 counts. The test also makes the divisor below positive,
    // and a miss leaves hit untouched. From z = 3 to z = -1, t is 3 / 4.
    if (!(from.z >= 0.0f && to.z < 0.0f))
        return false;
    const float t = from.z / (from.z - to.z);
    hit = from + (to - from) * t;
    return true;
}

// Holds both versions of the same scene. Member order matters: the Bullet world keeps pointers to
// the configuration, dispatcher and broadphase, so it is declared after them and destroyed before
// them.
struct eField
{
    std::vector<eRefPtr<eGameEntity>> crates;
    eStuffBullet kind;
    btDefaultCollisionConfiguration configuration;
    btCollisionDispatcher dispatcher{&configuration};
    btDbvtBroadphase broadphase;
    btCollisionWorld world{&dispatcher, &broadphase, &configuration};
    // Bullet takes half extents, so 8 here matches the 16-unit box of the crate definition.
    btBoxShape box{btVector3(8, 8, 8)};
    // The heightfield shape reads these samples in place and does not copy them, so the vector
    // must not be resized or freed while ground exists.
    std::vector<float> heights;
    std::unique_ptr<btHeightfieldTerrainShape> ground;
    std::vector<std::unique_ptr<btCollisionObject>> objects;
    std::vector<std::pair<Vector3, Vector3>> segments;

    eField()
    {
        Velmorand::RunStartupRegistrations();
        const std::filesystem::path folder = std::filesystem::temp_directory_path() / "projectile_bench";
        std::filesystem::create_directories(folder);
        PutFile(folder, "/set/colliders.set", "{colliders {\"default\"}}");
        PutFile(folder, "/set/material.set", "{materials {steel}}");
        // The volume is centred 8 above the crate's origin and spans z 0 to 16. The Bullet object
        // below is raised by the same 8.
        PutFile(folder, "/entity/crate.def", R"({game_entity {Skeleton {Bone "b"}} {Props "steel"}
          {Volume "body" {Bone "b"} {Position 0 0 8} {Box 16 16 16}}})");
        Entity::LoadColliderProfiles();
        Entity::LoadMaterials();
        Entity::RegisterDefinition("/entity/crate.def");
        Scene::RegisterQuant();
        for (int k = 0; k < 2; ++k)
            Scene::GetSpatialStorage(k)->Init(Box3({-200, -200, -1000}, {kExtent + 200, kExtent + 200, 1000}), 2000);
        Scene::GroundQueries().intersect = &FlatGround;
        Scene::Clippers().Common().world.min = Vector2(-100.0f, -100.0f);
        Scene::Clippers().Common().world.max = Vector2(kExtent + 100.0f, kExtent + 100.0f);
        // Refill() multiplies velocities by the same 20 to get the reference segments, so the two
        // numbers must change together.
        eQuantControl::Instance().SetQuantPeriod(20);
        auto* prototype = static_cast<eGameEntity*>(Entity::FindRawEntity("crate"));
        for (int i = 0; i < kSide * kSide; ++i) {
            eRefPtr<eGameEntity> crate = eRefPtr<eGameEntity>::Adopt(static_cast<eGameEntity*>(prototype->CreateInstance()));
            crate->CopyFrom(*prototype, eResource::AcquireCopy);
            // Crates stand at cell centres: i = 51 is column 1, row 1, at (120, 120), and the last
            // one is at 3960, 40 short of the edge.
            const Vector3 at(40.0f + float(i % kSide) * kSpacing, 40.0f + float(i / kSide) * kSpacing, 0.0f);
            crate->Placement().T = at;
            crate->Spawn();
            crates.push_back(crate);
            btTransform transform;
            transform.setIdentity();
            transform.setOrigin(btVector3(at.x, at.y, at.z + 8.0f));
            auto object = std::make_unique<btCollisionObject>();
            object->setCollisionShape(&box);
            object->setWorldTransform(transform);
            world.addCollisionObject(object.get());
            objects.push_back(std::move(object));
        }
        // The same flat ground as a 65 x 65 heightfield over the field.
        heights.assign(65 * 65, 0.0f);
        // 65 samples a side make 64 cells, each scaled to 62.5 units. Bullet centres a heightfield
        // on its origin, in height at the middle of the -1 to 1 range, so the origin at (2000,
        // 2000, 0) lays it over 0 to 4000 at z = 0.
        ground = std::make_unique<btHeightfieldTerrainShape>(65, 65, heights.data(), 1.0f, -1.0f, 1.0f, 2, PHY_FLOAT, false);
        ground->setLocalScaling(btVector3(kExtent / 64.0f, kExtent / 64.0f, 1.0f));
        btTransform transform;
        transform.setIdentity();
        transform.setOrigin(btVector3(kExtent * 0.5f, kExtent * 0.5f, 0.0f));
        auto object = std::make_unique<btCollisionObject>();
        object->setCollisionShape(ground.get());
        object->setWorldTransform(transform);
        world.addCollisionObject(object.get());
        objects.push_back(std::move(object));
        world.updateAabbs();
        // The definition files are needed only while the crates are set up, so nothing after this
        // may read them.
        std::filesystem::remove_all(folder);
    }
    ~eField()
    {
        // The world holds raw pointers to the objects, so they are taken out before the members
        // are destroyed.
        for (const std::unique_ptr<btCollisionObject>& object : objects)
            world.removeCollisionObject(object.get());
    }

    void Launch()
    {
        const float u = XRnd::Fraction("rnd:bench"), v = XRnd::Fraction("rnd:bench"), w = XRnd::Fraction("rnd:bench");
        const float heading = 6.2831853f * w;
        Actor::eBullet* bullet = Actor::eBullet::Create(nullptr, &kind);
        // With u from 0 to 1 the height runs from 8 to 14, within the crates' 0 to 16. A speed of
        // 16 over 20 time units covers 320 units, four grid spacings.
        bullet->Launch(Vector3(u * kExtent, v * kExtent, 8.0f + 6.0f * u),
                       Vector3(16.0f * std::cos(heading), 16.0f * std::sin(heading), 0.0f), 0.0f);
    }
    // Must run before the quant: it tops the list up to 1,000, then saves each bullet's coming
    // path as a straight segment, since the quant moves the bullets.
    void Refill()
    {
        while (Actor::eBullet::All().size() < size_t(kBullets))
            Launch();
        segments.clear();
        for (const Actor::eBullet* bullet : Actor::eBullet::All())
            segments.emplace_back(bullet->GetPosition(), bullet->GetPosition() + bullet->Velocity() * 20.0f);
    }
    size_t BulletQuant()
    {
        size_t hits = 0;
        for (const auto& [from, to] : segments) {
            const btVector3 a(from.x, from.y, from.z), b(to.x, to.y, to.z);
            // The callback stores the closest hit so far, so each ray needs a fresh one.
            btCollisionWorld::ClosestRayResultCallback result(a, b);
            world.rayTest(a, b, result);
            hits += result.hasHit() ? 1 : 0;
        }
        return hits;
    }
};

// Kept between calls, because the library may call the benchmark several times while it looks for
// an iteration count. main() frees it.
std::unique_ptr<eField> g_field;

void BM_QuantRatio(benchmark::State& state)
{
    if (!g_field)
        g_field = std::make_unique<eField>();
    eField& field = *g_field;
    double ours = 0, bullet = 0;
    for (auto _ : state) {
        field.Refill();
        const auto t0 = std::chrono::steady_clock::now();
        Actor::eBullet::QuantAll();
        const auto t1 = std::chrono::steady_clock::now();
        // Using the hit count keeps the ray tests from being optimised away.
        benchmark::DoNotOptimize(field.BulletQuant());
        const auto t2 = std::chrono::steady_clock::now();
        ours += std::chrono::duration<double>(t1 - t0).count();
        bullet += std::chrono::duration<double>(t2 - t1).count();
    }
    // The time the library prints for this benchmark includes the refill and both sides; only this
    // counter compares them.
    state.counters["bullet_over_quant"] = ours > 0 ? bullet / ours : 0;
}
BENCHMARK(BM_QuantRatio)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv)
{
    const int result =
        Bench::RunWithRatios(argc, argv, {}, {{"projectiles_vs_bullet_raytest", "BM_QuantRatio", "bullet_over_quant"}});
    if (g_field) {
        // Bullets were created with a pointer to the field's kind, so they go before the field.
        // The field's crates go before the definitions they were made from.
        Actor::eBullet::DestroyAll();
        g_field.reset();
        Entity::ClearDefinitions(true);
        Scene::ReleaseQuant();
        Entity::ClearMaterials();
        Velmorand::RunStartupReleases();
    }
    return result;
}
