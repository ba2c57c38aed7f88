// The thrown soldier's flight trace against an outside reference on the
// same ground: 512 arcs (launch speeds of 2 to 8 m/s, 10 to 70 degrees up,
// any heading) from points of the demo map's own heightmap
// ("/map/demo/land.hmp", with its embankment), traced by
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
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <memory>
#include <random>
#include <vector>

namespace {

constexpr float kStep = 20.0f;

std::vector<char> ReadDemoHeightmap()
{
    const std::string path = std::string(TARRINE_SOURCE_DIR) + "/data/resource/map/demo/land.hmp";
    std::ifstream in(path, std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (bytes.empty()) {
        std::fprintf(stderr, "%s: no heightmap (build the demo assets first)\n", path.c_str());
        std::exit(1);
    }
    return bytes;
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
    int side = 0, cell = 0;
    float offsetX = 0.0f, offsetY = 0.0f;

    eWorld()
    {
        std::vector<char> bytes = ReadDemoHeightmap();
        Scene::SetStarted(true);
        piece = eRefPtr<Terrain::eHeightmap>::Adopt(new Terrain::eHeightmap());
        IO::eBufferStream stream(bytes.data(), uint32_t(bytes.size()), -1);
        piece->Read(stream);
        Terrain::CreateTerritory();
        Terrain::GetTerritory()->GetHeightmap().Merge(*piece, Vector3(), Matrix34::Identity, nullptr);
        const Terrain::eHeightmap::Level& ground = piece->GetLevel(0);
        side = ground.width;
        cell = ground.cellSize;
        if (ground.height != side) {
            std::fprintf(stderr, "the demo heightmap is not square: %d x %d cells\n", ground.width, ground.height);
            std::exit(1);
        }
        // The grid's corner lies at minus the offset in world units.
        offsetX = piece->offsetX, offsetY = piece->offsetY;
        low = piece->minHeight, high = piece->maxHeight;
        plain.resize(size_t(side) * size_t(side));
        for (int j = 0; j < side; ++j)
            for (int i = 0; i < side; ++i)
                plain[size_t(j) * size_t(side) + size_t(i)] = ground.At(i, j).height;
        bullet = std::make_unique<btHeightfieldTerrainShape>(side, side, plain.data(), low, high, 2, false);
        bullet->setLocalScaling(btVector3(float(cell), float(cell), 1));
        bullet->buildAccelerator();
        human = eRefPtr<eHuman>::Adopt(new eHuman());

        std::mt19937 rng(11);
        const float edge = float((side - 1) * cell);
        std::uniform_real_distribution<float> where(0.2f * edge, 0.8f * edge), speed(0.04f, 0.16f),
            up(0.17f, 1.22f), heading(0.0f, 6.2831853f);
        while (arcs.size() < 512) {
            const float x = where(rng) - offsetX, y = where(rng) - offsetY;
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
        const float mid = (low + high) * 0.5f, half = float((side - 1) * cell) * 0.5f;
        Vector3 p = arc.start, v = arc.velocity;
        for (float t = 0.0f; t < 20000.0f; t += kStep) {
            Vector3 next = p + v * kStep;
            next.z -= 0.5f * Human::kGravity * kStep * kStep;
            const btVector3 a(p.x + offsetX - half, p.y + offsetY - half, p.z - mid),
                b(next.x + offsetX - half, next.y + offsetY - half, next.z - mid);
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
