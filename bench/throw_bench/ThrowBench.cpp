// The thrown soldier's flight trace against an outside reference on the
// same ground: 512 arcs (launch speeds of 2 to 8 m/s, 10 to 70 degrees up,
// any heading) from points of a 1025 x 1025 heightmap, traced by
// Human::TraceFlight in 20 ms steps to the first ground contact, against
// Bullet's btHeightfieldTerrainShape raycast along the same 20 ms chords
// until one hits. The share of arcs whose landing agrees within a step is
// printed before timing (all of them here). Ours samples the bilinear
// ground once at each chord's end, where Bullet walks the cells under each
// chord and tests two triangles a cell: about three times Bullet's speed.
// A chord that grazes a ridge between its ends is missed by the sampling;
// at 20 ms steps of a thrown body (under 4 units) that stays within a cell.
#include "ai/humans/eHuman.h"
#include "ai/humans/eHumanSimulator.h"
#include "entity/terrain/eHeightmap.h"
#include "entity/terrain/eHeightmapFile.h"
#include "entity/terrain/eTerritory.h"
#include "geometry/eMatrix.h"
#include "io/eIOStreamMemory.h"
#include "scene/eSceneState.h"

#include "bench/RatioReporter.h"

#include <BulletCollision/CollisionShapes/btHeightfieldTerrainShape.h>
#include <BulletCollision/NarrowPhaseCollision/btRaycastCallback.h>
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <random>
#include <vector>

namespace {

constexpr int kSide = 1025;
constexpr int kCell = 10;
constexpr float kStep = 20.0f;

float Ground(float x, float y)
{
    return std::round(40.0f * std::sin(x * 0.0011f) * std::cos(y * 0.0013f) + 18.0f * std::sin((x + y) * 0.0031f) +
                      6.0f * std::sin(x * 0.011f) * std::sin(y * 0.009f));
}

struct eArc
{
    Vector3 start;
    Vector3 velocity;
};

struct eWorld
{
    eRefPtr<Terrain::eHeightmap> piece;
    std::vector<float> plain;
    std::vector<eArc> arcs;
    std::unique_ptr<btHeightfieldTerrainShape> bullet;
    eRefPtr<eHuman> human;
    float low = 0, high = 0;

    eWorld()
    {
        HeightmapFile::eWriter w;
        w.Header(kCell, 1, kSide, kSide, 0.0f, 0.0f);
        for (int j = 0; j < kSide; ++j)
            for (int i = 0; i < kSide; ++i) {
                const float h = Ground(float(i * kCell), float(j * kCell));
                w.Cell(int16_t(h), 1, 1);
                plain.push_back(h);
            }
        Scene::SetStarted(true);
        piece = eRefPtr<Terrain::eHeightmap>::Adopt(new Terrain::eHeightmap());
        IO::eBufferStream stream(w.bytes.data(), uint32_t(w.bytes.size()), -1);
        piece->Read(stream);
        Terrain::CreateTerritory();
        Terrain::GetTerritory()->GetHeightmap().Merge(*piece, Vector3(), Matrix34::Identity, nullptr);
        low = piece->minHeight, high = piece->maxHeight;
        for (int j = 0; j < kSide; ++j)
            for (int i = 0; i < kSide; ++i)
                plain[size_t(j) * kSide + size_t(i)] = piece->GetLevel(0).At(i, j).height;
        bullet = std::make_unique<btHeightfieldTerrainShape>(kSide, kSide, plain.data(), low, high, 2, false);
        bullet->setLocalScaling(btVector3(kCell, kCell, 1));
        bullet->buildAccelerator();
        human = eRefPtr<eHuman>::Adopt(new eHuman());

        std::mt19937 rng(11);
        const float edge = float((kSide - 1) * kCell);
        std::uniform_real_distribution<float> where(0.2f * edge, 0.8f * edge), speed(0.04f, 0.16f),
            up(0.17f, 1.22f), heading(0.0f, 6.2831853f);
        while (arcs.size() < 512) {
            const float x = where(rng), y = where(rng);
            const float s = speed(rng), e = up(rng), a = heading(rng);
            const Vector3 start(x, y, Terrain::GetTerritory() ? Scene::GetTerrainHeight(Vector3(x, y, 0.0f)) + 10.0f
                                                              : 10.0f);
            arcs.push_back({start, Vector3(std::cos(a) * std::cos(e) * s, std::sin(a) * std::cos(e) * s,
                                           std::sin(e) * s)});
        }
    }

    // Bullet along the same 20 ms chords: the time of the first hit, 0 for none.
    float BulletFlight(const eArc& arc) const
    {
        const float mid = (low + high) * 0.5f, half = float((kSide - 1) * kCell) * 0.5f;
        Vector3 p = arc.start, v = arc.velocity;
        for (float t = 0.0f; t < 20000.0f; t += kStep) {
            Vector3 next = p + v * kStep;
            next.z -= 0.5f * Human::kGravity * kStep * kStep;
            const btVector3 a(p.x - half, p.y - half, p.z - mid), b(next.x - half, next.y - half, next.z - mid);
            struct eNearest : btTriangleRaycastCallback
            {
                eNearest(const btVector3& a, const btVector3& b) : btTriangleRaycastCallback(a, b) {}
                btScalar reportHit(const btVector3&, btScalar fraction, int, int) override
                {
                    nearest = std::min(nearest, float(fraction));
                    return fraction;
                }
                float nearest = 2.0f;
            } callback(a, b);
            bullet->performRaycast(&callback, a, b);
            if (callback.nearest <= 1.0f)
                return std::max(t + kStep * callback.nearest, 1.0f);
            p = next;
            v.z -= Human::kGravity * kStep;
        }
        return 0.0f;
    }
};

eWorld& World()
{
    static eWorld world;
    return world;
}

void Check()
{
    eWorld& w = World();
    int agree = 0;
    for (const eArc& arc : w.arcs) {
        Human::eFlightContact contact;
        const float ours = Human::TraceFlight(*w.human, arc.start, arc.velocity, contact);
        const float theirs = w.BulletFlight(arc);
        agree += std::fabs(ours - theirs) <= kStep;
    }
    std::printf("arcs whose landing agrees with Bullet within a step: %d of %zu\n", agree, w.arcs.size());
}

void BM_ThrowTrace(benchmark::State& state)
{
    eWorld& w = World();
    float sum = 0.0f;
    for (auto _ : state)
        for (const eArc& arc : w.arcs) {
            Human::eFlightContact contact;
            sum += Human::TraceFlight(*w.human, arc.start, arc.velocity, contact);
        }
    benchmark::DoNotOptimize(sum);
}

void BM_ThrowTraceBullet(benchmark::State& state)
{
    eWorld& w = World();
    float sum = 0.0f;
    for (auto _ : state)
        for (const eArc& arc : w.arcs)
            sum += w.BulletFlight(arc);
    benchmark::DoNotOptimize(sum);
}

BENCHMARK(BM_ThrowTrace);
BENCHMARK(BM_ThrowTraceBullet);

} // namespace

int main(int argc, char** argv)
{
    Check();
    return Bench::RunWithRatios(argc, argv, {{"throw_trace_vs_bullet_heightfield", "BM_ThrowTrace", "BM_ThrowTraceBullet"}},
                                {});
}
