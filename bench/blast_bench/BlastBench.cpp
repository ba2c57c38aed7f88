// The blast wave's two searches.
//
// Start over 10,000 crates on a 100 x 100 grid in the scene's main spatial
// storage: the wave asks the storage for the areas that meet its sphere,
// then gathers the volumes of those entities and sends its rays; against a
// brute-force scan that measures the distance from the centre to every
// volume of every entity and keeps those within r1 (the gathering alone,
// no rays). Ratio brute_over_start: the scan's time over the whole Start's.
//
// One ray's crossings through 500 volumes (spheres and boxes in a row with
// gaps), the wave's own walk: every volume's analytic trace along the ray,
// the crossings sorted by distance; against Bullet's
// btCollisionWorld::rayTest with an all-hits callback on the same shapes in
// a dbvt broadphase, sorted the same way. Ratio bullet_over_trace.
// What each side pays: the wave tests every volume (the list it holds is
// only the targets near the centre, so there is no tree to walk), where
// Bullet walks its tree to the candidates and runs its convex ray test
// (GJK for boxes) on each.
#include "bench/RatioReporter.h"

#include "app/velmorand/eStartupTable.h"
#include "entity/eEntityRaw.h"
#include "entity/eGameEntity.h"
#include "entity/eMaterials.h"
#include "entity/eColliderProfiles.h"
#include "entity/eVolume.h"
#include "geometry/spatial/eSpatialStorage.h"
#include "geometry/trace/eTraceShapes.h"
#include "io/eRepository.h"
#include "io/eResourceName.h"
#include "scene/eSceneQuant.h"
#include "units/damage/eBlastwave.h"

#include <btBulletCollisionCommon.h>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <vector>

namespace {

constexpr int kSide = 100;
constexpr float kSpacing = 40.0f;

void PutFile(const std::filesystem::path& folder, const std::string& name, const std::string& text)
{
    const std::filesystem::path path = folder / std::to_string(std::hash<std::string>()(name));
    std::ofstream(path, std::ios::binary) << text;
    IO::Repository::RegisterFile(path.string(), IO::RepositoryKey(name));
}

struct eCrateField
{
    std::vector<eRefPtr<eGameEntity>> crates;
    Vector3 centre;

    eCrateField()
    {
        Velmorand::RunStartupRegistrations();
        const std::filesystem::path folder = std::filesystem::temp_directory_path() / "blast_bench";
        std::filesystem::create_directories(folder);
        PutFile(folder, "/set/colliders.set", "{colliders {\"default\"}}");
        PutFile(folder, "/set/material.set", "{materials {steel}}");
        PutFile(folder, "/entity/crate.def", R"({game_entity {Skeleton {Bone "b"}} {Props "steel"}
          {Volume "body" {Bone "b"} {Position 0 0 8} {Box 16 16 16}}
          {Volume "lid" {Bone "b"} {Position 0 0 18} {Sphere 4}}})");
        Entity::LoadColliderProfiles();
        Entity::LoadMaterials();
        Entity::RegisterDefinition("/entity/crate.def");
        Scene::RegisterQuant();
        for (int kind = 0; kind < 2; ++kind)
            Scene::GetSpatialStorage(kind)->Init(Box3({-200, -200, -1000}, {4400, 4400, 1000}), 2000);
        auto* prototype = static_cast<eGameEntity*>(Entity::FindRawEntity("crate"));
        for (int i = 0; i < kSide * kSide; ++i) {
            eRefPtr<eGameEntity> crate = eRefPtr<eGameEntity>::Adopt(static_cast<eGameEntity*>(prototype->CreateInstance()));
            crate->CopyFrom(*prototype, eResource::AcquireCopy);
            crate->Placement().T = Vector3(10.0f + float(i % kSide) * kSpacing, 10.0f + float(i / kSide) * kSpacing, 0.0f);
            crate->Spawn();
            crates.push_back(crate);
        }
        centre = Vector3(10.0f + 50.5f * kSpacing, 10.0f + 50.5f * kSpacing, 10.0f);
        std::filesystem::remove_all(folder);
    }
};

std::unique_ptr<eCrateField> g_field;

eCrateField& Field()
{
    if (!g_field)
        g_field = std::make_unique<eCrateField>();
    return *g_field;
}

Damage::eEffectBlastwave* Wave(const Vector3& at)
{
    Damage::eEffectDescBlastwave desc;
    desc.energy = 10.0f;
    desc.r0 = 20.0f;
    desc.r1 = 200.0f;
    auto* wave = static_cast<Damage::eEffectBlastwave*>(desc.CreateEffect());
    wave->position = at;
    return wave;
}

// Every volume of every entity within r1 of the centre.
size_t BruteGather(const eCrateField& field, float r1)
{
    size_t found = 0;
    for (const eRefPtr<eGameEntity>& crate : field.crates)
        for (const std::unique_ptr<Entity::eVolume>& volume : crate->GetVolumes().Items()) {
            volume->Refresh();
            TraceVolume::SurfaceResult surface;
            const int inside = volume->GetShape()->NearestSurface(volume->GetPlacement(), field.centre, surface);
            const Vector3 d = surface.point - field.centre;
            if (inside == 1 || d.x * d.x + d.y * d.y + d.z * d.z <= r1 * r1)
                ++found;
        }
    return found;
}

double TimeStart(eCrateField& field)
{
    const auto t0 = std::chrono::steady_clock::now();
    eRefPtr<Damage::eEffectBlastwave> wave = eRefPtr<Damage::eEffectBlastwave>::Adopt(Wave(field.centre));
    wave->Start();
    benchmark::DoNotOptimize(wave->Targets().size());
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

void BM_StartRatio(benchmark::State& state)
{
    eCrateField& field = Field();
    double start = 0, brute = 0;
    for (auto _ : state) {
        start += TimeStart(field);
        const auto t0 = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(BruteGather(field, 200.0f));
        brute += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    }
    state.counters["brute_over_start"] = start > 0 ? brute / start : 0;
}
BENCHMARK(BM_StartRatio)->Unit(benchmark::kMicrosecond);

// ---- one ray through 500 volumes

constexpr int kVolumes = 500;

struct eRow
{
    std::vector<eRefPtr<TraceVolume::eConvex>> shapes;
    std::vector<TraceVolume::Placement> placements;
    btDefaultCollisionConfiguration configuration;
    btCollisionDispatcher dispatcher{&configuration};
    btDbvtBroadphase broadphase;
    btCollisionWorld world{&dispatcher, &broadphase, &configuration};
    std::vector<std::unique_ptr<btCollisionShape>> btShapes;
    std::vector<std::unique_ptr<btCollisionObject>> objects;

    eRow()
    {
        for (int i = 0; i < kVolumes; ++i) {
            // Along x with a slight wobble off the ray, every third a sphere.
            const Vector3 at(30.0f * float(i), std::sin(float(i)) * 3.0f, std::cos(float(i)) * 3.0f);
            Matrix34 world34 = Matrix34::Identity;
            world34.T = at;
            placements.push_back(TraceVolume::Placement::FromWorld(world34));
            btTransform transform;
            transform.setIdentity();
            transform.setOrigin(btVector3(at.x, at.y, at.z));
            if (i % 3 == 0) {
                shapes.push_back(eRefPtr<TraceVolume::eConvex>::Adopt(new TraceVolume::eSphere(8.0f)));
                btShapes.push_back(std::make_unique<btSphereShape>(8.0f));
            } else {
                shapes.push_back(eRefPtr<TraceVolume::eConvex>::Adopt(new TraceVolume::eBox(Vector3(16, 16, 16))));
                btShapes.push_back(std::make_unique<btBoxShape>(btVector3(8, 8, 8)));
            }
            auto object = std::make_unique<btCollisionObject>();
            object->setCollisionShape(btShapes.back().get());
            object->setWorldTransform(transform);
            world.addCollisionObject(object.get());
            objects.push_back(std::move(object));
        }
        world.updateAabbs();
    }
    ~eRow()
    {
        for (const std::unique_ptr<btCollisionObject>& object : objects)
            world.removeCollisionObject(object.get());
    }
};

struct eCrossing
{
    float distance;
    int face;
};

size_t TraceRow(const eRow& row, std::vector<eCrossing>& crossings)
{
    crossings.clear();
    const Vector3 origin(-50.0f, 0.0f, 0.0f), direction(1.0f, 0.0f, 0.0f);
    for (size_t i = 0; i < row.shapes.size(); ++i) {
        TraceVolume::TraceResult result;
        const int answer = row.shapes[i]->TraceLine(row.placements[i], origin, direction, result);
        if (answer == 1)
            crossings.push_back({result.exit, result.exitSide});
        else if (answer == 2)
            crossings.push_back({result.entry, result.entrySide});
    }
    std::stable_sort(crossings.begin(), crossings.end(),
                     [](const eCrossing& a, const eCrossing& b) { return a.distance < b.distance; });
    return crossings.size();
}

size_t BulletRow(eRow& row, std::vector<float>& fractions)
{
    const btVector3 from(-50.0f, 0.0f, 0.0f), to(-50.0f + 30.0f * kVolumes + 100.0f, 0.0f, 0.0f);
    btCollisionWorld::AllHitsRayResultCallback hits(from, to);
    row.world.rayTest(from, to, hits);
    fractions.assign(hits.m_hitFractions.size(), 0.0f);
    for (int i = 0; i < hits.m_hitFractions.size(); ++i)
        fractions[size_t(i)] = hits.m_hitFractions[i];
    std::stable_sort(fractions.begin(), fractions.end());
    return fractions.size();
}

void BM_RayRatio(benchmark::State& state)
{
    eRow row;
    std::vector<eCrossing> crossings;
    std::vector<float> fractions;
    if (TraceRow(row, crossings) != BulletRow(row, fractions))
        state.SkipWithError("the two sides found different crossings");
    double ours = 0, bullet = 0;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(TraceRow(row, crossings));
        const auto t1 = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(BulletRow(row, fractions));
        const auto t2 = std::chrono::steady_clock::now();
        ours += std::chrono::duration<double>(t1 - t0).count();
        bullet += std::chrono::duration<double>(t2 - t1).count();
    }
    state.counters["crossings"] = double(crossings.size());
    state.counters["bullet_over_trace"] = ours > 0 ? bullet / ours : 0;
}
BENCHMARK(BM_RayRatio)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv)
{
    const int result = Bench::RunWithRatios(argc, argv, {},
                                            {{"blast_start_vs_brute_scan", "BM_StartRatio", "brute_over_start"},
                                             {"blast_ray_vs_bullet_raytest", "BM_RayRatio", "bullet_over_trace"}});
    if (g_field) {
        g_field.reset();
        Entity::ClearDefinitions(true);
        Scene::ReleaseQuant();
        Entity::ClearMaterials();
        Velmorand::RunStartupReleases();
    }
    return result;
}
