// One quant of 10,000 moving areas: every area moves a little and is updated,
// then the contact pass runs. The same moves go through Bullet's dynamic AABB
// tree broadphase (btDbvtBroadphase: setAabb per proxy, then the pair pass and
// a walk over the pairs). The figure is the ratio of the two times, reported
// by BM_Ratio as bullet_over_storage (Bullet's time over the storage's: above
// 1 when the storage is faster) and printed last.
#include "geometry/eBoundingVolumes.h"
#include "geometry/spatial/eSpatialArea.h"
#include "geometry/spatial/eSpatialStorage.h"

#include "bench/RatioReporter.h"

#include <BulletCollision/BroadphaseCollision/btDbvtBroadphase.h>
#include <BulletCollision/BroadphaseCollision/btOverlappingPairCache.h>
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <random>
#include <vector>

namespace {

// Two worlds, one on the storage and one on Bullet, are filled with the same boxes, and each quant
// steps every box, hands over its new bounds and then runs a single contact pass. Each world owns
// a Mover built from the same seed, so the two stay in step as long as both have run the same
// number of quants. Filling a world and its first contact pass happen in the constructor, outside
// the timed loops.
constexpr int kAreas = 10000;
constexpr float kWorld = 2000.0f;

// Deterministic motion shared by both sides.
struct Mover
{
    std::vector<Vector3> position, velocity, half;

    // The fixed seed and the order of the draws decide every box, so an added or reordered draw
    // changes the whole scene. Half sizes of 2 to 6 give boxes 4 to 12 wide, and all of them span
    // 0 to 10 in height.
    Mover()
    {
        std::mt19937 rng(42);
        std::uniform_real_distribution<float> where(0.0f, kWorld), speed(-0.6f, 0.6f), size(2.0f, 6.0f);
        for (int i = 0; i < kAreas; ++i) {
            position.push_back({where(rng), where(rng), 5.0f});
            velocity.push_back({speed(rng), speed(rng), 0.0f});
            half.push_back({size(rng), size(rng), 5.0f});
        }
    }
    void Step(int i)
    {
        Vector3& p = position[size_t(i)];
        Vector3& v = velocity[size_t(i)];
        p += v;
        // Only the velocity turns; the position is not clamped. With x at 1999.75 and a speed of
        // 0.5, a step ends at 2000.25, and the next one returns to 1999.75.
        if (p.x < 0.0f || p.x > kWorld)
            v.x = -v.x;
        if (p.y < 0.0f || p.y > kWorld)
            v.y = -v.y;
    }
    Box3 Box(int i) const { return Box3(position[size_t(i)] - half[size_t(i)], position[size_t(i)] + half[size_t(i)]); }
};

struct StorageWorld
{
    Mover mover;
    eSpatialStorage storage{0};
    // Held by pointer so that the addresses given to the areas survive growth of the vector.
    // Members are destroyed in reverse order, so the areas go before the boxes and the storage.
    std::vector<std::unique_ptr<eBoundingBox3>> boxes;
    std::vector<std::unique_ptr<eSpatialArea>> areas;

    StorageWorld()
    {
        storage.Init(Box3({0, 0, 0}, {kWorld, kWorld, 0}), 2000);
        for (int i = 0; i < kAreas; ++i) {
            boxes.push_back(std::make_unique<eBoundingBox3>(mover.Box(i)));
            areas.push_back(std::make_unique<eSpatialArea>(&storage, boxes.back().get(), 1u, 1u));
            areas.back()->SetListener(nullptr, eSpatialArea::NotifyBegin | eSpatialArea::NotifyEnd);
            areas.back()->m_flags |= eSpatialArea::KeepContacts;
            areas.back()->Insert(-1);
        }
        storage.UpdateCollisions();
    }
    ~StorageWorld()
    {
        // Runs before any member is destroyed, while the storage and the boxes still exist.
        for (auto& a : areas)
            a->Remove();
    }
    void Quant()
    {
        for (int i = 0; i < kAreas; ++i) {
            mover.Step(i);
            // Overwrites the box in place, since the area was given its address; Update follows
            // once the new bounds are there.
            static_cast<Box3&>(*boxes[size_t(i)]) = mover.Box(i);
            areas[size_t(i)]->Update();
        }
        storage.UpdateCollisions();
    }
};

struct BulletWorld
{
    Mover mover;
    btDbvtBroadphase broadphase;
    // The broadphase creates these and takes them back through destroyProxy; the vector owns
    // nothing.
    std::vector<btBroadphaseProxy*> proxies;
    // A running total over all quants, not the current number of pairs.
    size_t pairsSeen = 0;

    static btVector3 V(const Vector3& v) { return btVector3(v.x, v.y, v.z); }

    BulletWorld()
    {
        for (int i = 0; i < kAreas; ++i) {
            const Box3 b = mover.Box(i);
            // Group 1 with a mask of all bits lets every pair through the filter.
            proxies.push_back(broadphase.createProxy(V(b.min), V(b.max), 0, nullptr, 1, -1, nullptr));
        }
        broadphase.calculateOverlappingPairs(nullptr);
    }
    ~BulletWorld()
    {
        for (btBroadphaseProxy* p : proxies)
            broadphase.destroyProxy(p, nullptr);
    }
    void Quant()
    {
        for (int i = 0; i < kAreas; ++i) {
            mover.Step(i);
            const Box3 b = mover.Box(i);
            broadphase.setAabb(proxies[size_t(i)], V(b.min), V(b.max), nullptr);
        }
        broadphase.calculateOverlappingPairs(nullptr);
        // The contact pass: visit every pair once, as the storage does.
        btBroadphasePairArray& pairs = broadphase.getOverlappingPairCache()->getOverlappingPairArray();
        for (int k = 0; k < pairs.size(); ++k)
            pairsSeen += pairs[k].m_pProxy0 != nullptr;
    }
};

void BM_SpatialStorageQuant(benchmark::State& state)
{
    StorageWorld world;
    for (auto _ : state)
        world.Quant();
    // Read after the loop, so it is the count of the last quant. The two single benchmarks may run
    // different numbers of quants and so end at different points of the motion.
    state.counters["pairs"] = double(world.storage.GetCollisionTable().GetPairCount());
}
BENCHMARK(BM_SpatialStorageQuant)->Unit(benchmark::kMillisecond);

void BM_BulletDbvtQuant(benchmark::State& state)
{
    BulletWorld world;
    for (auto _ : state)
        world.Quant();
    state.counters["pairs"] = double(world.broadphase.getOverlappingPairCache()->getNumOverlappingPairs());
}
BENCHMARK(BM_BulletDbvtQuant)->Unit(benchmark::kMillisecond);

// Both sides in one iteration, timed separately.
void BM_Ratio(benchmark::State& state)
{
    StorageWorld storage;
    BulletWorld bullet;
    double storageSeconds = 0, bulletSeconds = 0;
    using Clock = std::chrono::steady_clock;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        storage.Quant();
        const auto t1 = Clock::now();
        bullet.Quant();
        const auto t2 = Clock::now();
        storageSeconds += std::chrono::duration<double>(t1 - t0).count();
        bulletSeconds += std::chrono::duration<double>(t2 - t1).count();
    }
    // A ratio of sums, not a mean of ratios: 2 and 4 ms against 6 and 6 ms give 12 / 6 = 2.
    state.counters["bullet_over_storage"] = storageSeconds > 0 ? bulletSeconds / storageSeconds : 0;
}
BENCHMARK(BM_Ratio)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    // No benchmark pairs are passed, because the figure comes ready-made in a counter; both
    // strings must match the benchmark's name and its counter key.
    return Bench::RunWithRatios(argc, argv, {}, {{"spatial_storage_vs_bullet_dbvt", "BM_Ratio", "bullet_over_storage"}});
}
