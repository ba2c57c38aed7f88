// The cover search on the demo mission's sandbag line and low wall.
//
// - BM_CoverProbes: the outline walker's horizontal probes (seven heights at
//   points along both faces of each obstacle, 1.5 m across it) through the
//   cover probe, against Bullet's btCollisionWorld::rayTest over boxes of
//   the same volumes in a dynamic AABB tree, both sides in each iteration
//   and timed apart; both must give the same answers first.
// - BM_CoverSearchCached against BM_CoverSearchWalked: a soldier's search by
//   the sandbags served from the cover cache, and the same search walking
//   the outlines again (the work the cache saves).
// Figures on the development machine: probes about 5.0 times Bullet's speed
// (the probe keeps the two volumes of the area in a flat list, Bullet walks
// its tree and builds a callback per ray); the cached search about 3.8
// times the walked one.
#include "bench/BulletBoxes.h"
#include "bench/RatioReporter.h"
#include "bench/ShippedGame.h"

#include "ai/paths/eCoverCache.h"
#include "ai/paths/eCoverRequest.h"
#include "app/velmorand/eStartupTable.h"
#include "core/eQuantControl.h"
#include "core/eRegistry.h"
#include "entity/eEntityRaw.h"
#include "entity/eGameEntity.h"
#include "entity/eVolume.h"
#include "geometry/eBoundingAreas.h"
#include "io/eIOInit.h"
#include "io/eRepository.h"
#include "scene/battle/eScene.h"
#include "scene/battle/eSceneManager.h"
#include "scene/eCoverProbe.h"
#include "scene/eSceneIds.h"

#include <btBulletCollisionCommon.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr float kU = Cover::LengthUnit;

using BenchGame::Mount;

bool g_made = false;

struct eSegment
{
    Vector3 from, to;
};

struct eField
{
    eField()
    {
        manager = BenchGame::MakeManager(20, false);
        manager->Start("single/demo/demo", "demo", "", true);
        g_made = true;
        // The entities take their places in the storages in the first quants.
        for (int q = 0; q < 3; ++q)
            eQuantControl::Instance().RunQuant();
        for (uint16_t id : {uint16_t(0x8014), uint16_t(0x8015)})
            if (eGameEntity* entity = dynamic_cast<eGameEntity*>(Scene::FindEntityById(id)))
                obstacles.push_back(entity);
        rifleman = dynamic_cast<eGameEntity*>(Scene::FindEntityById(0x8000));
        area = eBoundingBox2(Vector2(900, 1150), Vector2(1100, 1350));
        // Along both faces of each obstacle, 0.35 m off, every 0.1 m, with
        // the walker's seven heights, each probe 1.5 m across the face.
        for (eGameEntity* obstacle : obstacles) {
            const Vector3 at = obstacle->GetPlacement().T;
            for (float side : {-1.0f, 1.0f})
                // Off the grid of the volumes' faces: a segment lying in a
                // face is a tie that each side may call either way.
                for (float x = -2.2f * kU + 1.0f; x <= 2.2f * kU; x += 0.1f * kU)
                    for (float h : Cover::kProbeHeights) {
                        const float y0 = at.y + side * (0.35f * kU + 7.0f);
                        const float ground = Cover::ProbeServices().groundHeight(Vector2(at.x + x, y0));
                        segments.push_back({Vector3(at.x + x, y0, ground + h),
                                            Vector3(at.x + x, y0 - side * 1.5f * kU, ground + h)});
                    }
        }
        BuildBullet();
    }
    void BuildBullet()
    {
        // The volumes as the definitions give them: sandbags 80 x 14 x 20,
        // the low wall 60 x 10 x 10, each standing on its bone.
        const btVector3 halves[2] = {btVector3(40, 7, 10), btVector3(30, 5, 5)};
        for (size_t i = 0; i < obstacles.size(); ++i) {
            // Brought up to date as the probe's query does before reading it.
            Entity::eVolume& volume = *obstacles[i]->GetVolumes().Items().front();
            volume.UpdateWorldTransform();
            const Matrix34& m = volume.GetWorldMatrix();
            shapes.push_back(std::make_unique<btBoxShape>(halves[i]));
            shapes.back()->setMargin(0.0f);
            bullet.Add(shapes.back().get(), m);
        }
        bullet.world->updateAabbs();
    }
    bool BulletHits(const eSegment& s) const
    {
        const btVector3 from(s.from.x, s.from.y, s.from.z), to(s.to.x, s.to.y, s.to.z);
        btCollisionWorld::ClosestRayResultCallback callback(from, to);
        bullet.world->rayTest(from, to, callback);
        return callback.hasHit();
    }

    Scene::eManager* manager = nullptr;
    std::vector<eGameEntity*> obstacles;
    eGameEntity* rifleman = nullptr;
    eBoundingBox2 area;
    std::vector<eSegment> segments;
    // Declared before the world, so they outlive it.
    std::vector<std::unique_ptr<btBoxShape>> shapes;
    BenchBullet::eBoxWorld bullet;
};

eField& Field()
{
    static eField field;
    return field;
}

void BM_CoverProbes(benchmark::State& state)
{
    eField& field = Field();
    if (field.obstacles.size() != 2) {
        state.SkipWithError("the demo's sandbags and low wall are missing");
        return;
    }
    const Cover::eProbe probe(Cover::eProbe::kFlags, field.area, nullptr);
    size_t hits = 0;
    for (const eSegment& s : field.segments) {
        const bool ours = probe.HitsSegment(s.from, s.to);
        if (ours != field.BulletHits(s)) {
            std::fprintf(stderr, "disagree at (%g %g %g)-(%g %g %g): ours %d\n", s.from.x, s.from.y, s.from.z, s.to.x,
                         s.to.y, s.to.z, int(ours));
            state.SkipWithError("the probe and Bullet disagree on a segment");
            return;
        }
        hits += ours ? 1 : 0;
    }
    Bench::TimeInterleaved(
        state, 1,
        [&] {
            for (const eSegment& s : field.segments)
                benchmark::DoNotOptimize(probe.HitsSegment(s.from, s.to));
        },
        [&] {
            for (const eSegment& s : field.segments)
                benchmark::DoNotOptimize(field.BulletHits(s));
        });
    state.counters["segments"] = double(field.segments.size());
    state.counters["hits"] = double(hits);
}

void Search(eField& field, bool cached)
{
    Cover::eRequest request(field.rifleman, Vector2(1000, 1320), 3.0f * kU);
    request.use_cache = cached;
    request.evaluate = request.terrain_pass = request.bush_pass = false;
    request.Search();
    benchmark::DoNotOptimize(request.results.data());
}

void BM_CoverSearchCached(benchmark::State& state)
{
    eField& field = Field();
    Search(field, true); // fills the cells
    for (auto _ : state)
        Search(field, true);
}

void BM_CoverSearchWalked(benchmark::State& state)
{
    eField& field = Field();
    for (auto _ : state)
        Search(field, false);
}

BENCHMARK(BM_CoverProbes)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CoverSearchCached)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CoverSearchWalked)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv)
{
    const int result = Bench::RunWithRatios(argc, argv, {{"cover_search_cache_vs_walk", "BM_CoverSearchCached", "BM_CoverSearchWalked"}},
                                            {{"cover_probes_vs_bullet", "BM_CoverProbes", "reference_over_ours"}});
    if (!g_made)
        return result;
    Scene::InstallManager(nullptr);
    Entity::ReleaseEntityData();
    Velmorand::RunStartupReleases();
    return result;
}
