// Particles: the manager's quant and the sorted layer's depth sort.
//
// - Update: 40,000 particles of one mover (gravity, almost no damping, a
//   ground bounce that keeps their energy) ageing by a quant each update,
//   through eParticleManager::Update; the bound is a plain loop over arrays
//   of the same numbers doing the same arithmetic (ground test, bounce,
//   move, damping, gravity, lifetime, stage), in "ratio particle_update".
//   What the manager pays beyond it: a linked list of 136-byte records
//   instead of packed arrays (two or three cache lines a particle against
//   28 bytes), the mover reached through each particle's pointer (a call
//   into another unit), the ground asked for each particle through the
//   terrain and water hooks where the bound reads one height, and the
//   per-record flag tests of the stages.
// - Sort: 40,000 depth keys of 16 bits sorted back to front (stable, two
//   counting passes) against std::sort of the same entries, in
//   "ratio particle_depth_sort".
#include "bench/RatioReporter.h"

#include "core/XRnd.h"
#include "core/eQuantControl.h"
#include "data/eSDLReader.h"
#include "render/particles/eParticleManager.h"
#include "render/particles/eParticleServices.h"
#include "render/particles/eParticleSystem.h"

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

using namespace ParticleSystem;

namespace {

constexpr int kCount = 40000;
constexpr float kGravity = -0.0025f;
constexpr float kRestitution = 1.0f;
constexpr float kDampingTime = 1.0e6f;

// The starting numbers both sides use: heights, horizontal and falling speeds.
struct eStart
{
    std::vector<Vector3> position, velocity;
    std::vector<int32_t> lifetime;
    eStart()
    {
        std::mt19937 random(7);
        std::uniform_real_distribution<float> unit(0.0f, 1.0f);
        for (int i = 0; i < kCount; ++i) {
            position.push_back({unit(random) * 100, unit(random) * 100, 1 + unit(random) * 20});
            velocity.push_back({unit(random) - 0.5f, unit(random) - 0.5f, -0.3f - unit(random) * 0.3f});
            lifetime.push_back(1000000000 + i);
        }
    }
};
const eStart& Start()
{
    static eStart start;
    return start;
}

void BM_ParticleUpdate(benchmark::State& state)
{
    eQuantControl::Instance().SetQuantPeriod(20);
    eSDLReader::SetFileSource([](const std::string&, std::string& text) {
        text = "{fxmanager}";
        return true;
    });
    Services().hasTerrain = [] { return true; };
    Services().terrainHeight = [](float, float) { return 0.0f; };
    eRefPtr<eMover> mover = eRefPtr<eMover>::Adopt(new eMover());
    mover->flags = eMover::FlagCollide;
    mover->restitution = kRestitution;
    mover->gravity = kGravity;
    mover->dampingTime = kDampingTime;
    mover->wind = 0;
    eRefPtr<eParticleManager> manager = eRefPtr<eParticleManager>::Adopt(new eParticleManager());
    const eStart& start = Start();
    for (int i = 0; i < kCount; ++i)
        manager->AddParticle(nullptr, {nullptr, mover.Get(), nullptr}, start.lifetime[size_t(i)],
                             start.position[size_t(i)], start.velocity[size_t(i)], 0, false, true);
    for (auto _ : state)
        manager->Update();
    benchmark::DoNotOptimize(manager->Newest()->position);
    state.SetItemsProcessed(int64_t(state.iterations()) * kCount);
    manager.Reset();
    Services() = eParticleServices();
    eSDLReader::ResetFileSource();
}
BENCHMARK(BM_ParticleUpdate)->Unit(benchmark::kMicrosecond);

void BM_ParticleUpdateBound(benchmark::State& state)
{
    const eStart& start = Start();
    std::vector<float> x, y, z, vx, vy, vz;
    std::vector<int32_t> life;
    std::vector<uint32_t> flags(kCount, 0);
    for (int i = 0; i < kCount; ++i) {
        x.push_back(start.position[size_t(i)].x);
        y.push_back(start.position[size_t(i)].y);
        z.push_back(start.position[size_t(i)].z);
        vx.push_back(start.velocity[size_t(i)].x);
        vy.push_back(start.velocity[size_t(i)].y);
        vz.push_back(start.velocity[size_t(i)].z);
        life.push_back(start.lifetime[size_t(i)]);
    }
    volatile float groundHeight = 0.0f;
    for (auto _ : state) {
        const int32_t dt = 20;
        const float factor = std::exp(-float(dt) / kDampingTime);
        const float h = groundHeight;
        for (size_t i = 0; i < size_t(kCount); ++i) {
            if (h > z[i]) {
                z[i] = h;
                if (flags[i] & 1) {
                    vz[i] = -kRestitution * vz[i];
                    if (vx[i] * vx[i] + vy[i] * vy[i] + vz[i] * vz[i] < 0.0009f) {
                        vx[i] = vy[i] = vz[i] = 0;
                        flags[i] |= 4;
                    }
                    flags[i] |= 8;
                }
            }
            flags[i] |= 1;
            x[i] += vx[i] * float(dt);
            y[i] += vy[i] * float(dt);
            z[i] += vz[i] * float(dt);
            vx[i] *= factor;
            vy[i] *= factor;
            vz[i] = vz[i] * factor + float(dt) * kGravity;
            life[i] -= dt;
            if (life[i] < 1)
                flags[i] |= 2;
        }
    }
    benchmark::DoNotOptimize(z.data());
    state.SetItemsProcessed(int64_t(state.iterations()) * kCount);
}
BENCHMARK(BM_ParticleUpdateBound)->Unit(benchmark::kMicrosecond);

std::vector<eDepthEntry> DepthKeys()
{
    std::mt19937 random(11);
    std::uniform_int_distribution<uint32_t> key(0, 65535);
    std::vector<eDepthEntry> entries;
    for (int i = 0; i < kCount; ++i)
        entries.push_back({key(random), reinterpret_cast<Particle*>(uintptr_t(i + 1))});
    return entries;
}

void BM_DepthSort(benchmark::State& state)
{
    const std::vector<eDepthEntry> keys = DepthKeys();
    std::vector<eDepthEntry> entries, scratch;
    for (auto _ : state) {
        entries = keys;
        SortBackToFront(entries, scratch);
        benchmark::DoNotOptimize(entries.data());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kCount);
}
BENCHMARK(BM_DepthSort)->Unit(benchmark::kMicrosecond);

void BM_DepthSortStd(benchmark::State& state)
{
    const std::vector<eDepthEntry> keys = DepthKeys();
    std::vector<eDepthEntry> entries;
    for (auto _ : state) {
        entries = keys;
        std::sort(entries.begin(), entries.end(), [](const eDepthEntry& a, const eDepthEntry& b) { return a.key > b.key; });
        benchmark::DoNotOptimize(entries.data());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kCount);
}
BENCHMARK(BM_DepthSortStd)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv)
{
    return Bench::RunWithRatios(argc, argv,
                                {{"particle_update", "BM_ParticleUpdate", "BM_ParticleUpdateBound"},
                                 {"particle_depth_sort", "BM_DepthSort", "BM_DepthSortStd"}});
}
