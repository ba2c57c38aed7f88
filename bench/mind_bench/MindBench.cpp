// The crush scan's escape search (rings of eight points around the unit,
// the first ring with a point outside every capsule wins) against the bound:
// the same ring points tested by a plain point-to-segment distance loop over
// flat arrays, with the same early exit and the same cost.
//
// The 200-soldier battle: the demo mission with 100 blue and 100 red
// riflemen spawned at five fronts of 20 against 20, 30 m apart, the
// soldiers' tree on, so that each one's sensor keeps 20 to 50 subjects (his
// enemies and his friends).
// Every measured round runs one game quant untimed, then times all 200
// brains' update and quant once more, as the game runs them when every
// sensor pulses in the same quant (the worst quant). The bound is the 20 ms
// quant itself: "ratio mind_200_brains_mean_vs_quant" is 20 ms over the
// mean time of that step, "..._p99_vs_quant" 20 ms over its 99th
// percentile. The heap allocations of the timed step are counted and
// reported per quant (the counter "allocs_per_quant"), with the fewest and
// most subjects a soldier keeps.
#include "ai/brains/eThreatScanners.h"
#include "ai/humans/eHumanLocations.h"
#include "bench/RatioReporter.h"
#include "bench/ShippedGame.h"

#include "entity/eEntitySpawn.h"
#include "scene/battle/eScene.h"
#include "scene/eSceneIds.h"
#include "units/actor/eActor.h"
#include "units/eBrain.h"
#include "units/sensing/eActorSensor.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <new>
#include <string>
#include <vector>

namespace {

std::atomic<long long> g_allocations{0};

void* CountedAlloc(std::size_t size)
{
    g_allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(size ? size : 1))
        return p;
    throw std::bad_alloc();
}

} // namespace

void* operator new(std::size_t size) { return CountedAlloc(size); }
void* operator new[](std::size_t size) { return CountedAlloc(size); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }

namespace {

using eCapsule = Actor::eCrushScanner::eCapsule;

constexpr float kStep = 10.0f;

float SquaredCost(const Vector2& from, const Vector2& to, void*)
{
    const float dx = to.x - from.x, dy = to.y - from.y;
    return dx * dx + dy * dy;
}

// Movers crossing the unit's spot from every side, each a chain of short
// segments grown by the unit's and the mover's widths.
std::vector<eCapsule> MakeCapsules(int movers, int segments)
{
    std::vector<eCapsule> capsules;
    uint32_t seed = 12345u;
    const auto next = [&] {
        seed = seed * 1664525u + 1013904223u;
        return float(seed >> 8) / 16777216.0f;
    };
    for (int m = 0; m < movers; ++m) {
        const float angle = next() * 6.2831853f;
        Vector2 at(std::cos(angle) * 200.0f * next(), std::sin(angle) * 200.0f * next());
        const Vector2 heading(-std::cos(angle), -std::sin(angle));
        for (int s = 0; s < segments; ++s) {
            const Vector2 to(at.x + heading.x * 15.0f, at.y + heading.y * 15.0f);
            capsules.push_back({at, to, 30.0f + 10.0f * next()});
            at = to;
        }
    }
    return capsules;
}

struct eFlat
{
    std::vector<float> ax, ay, dx, dy, r2;
};

eFlat Flatten(const std::vector<eCapsule>& capsules)
{
    eFlat flat;
    for (const eCapsule& c : capsules) {
        flat.ax.push_back(c.start.x);
        flat.ay.push_back(c.start.y);
        flat.dx.push_back(c.end.x - c.start.x);
        flat.dy.push_back(c.end.y - c.start.y);
        flat.r2.push_back(c.radius * c.radius);
    }
    return flat;
}

bool BruteEscape(const Vector2& origin, const eFlat& flat, Vector2& best, float& bestCost)
{
    bestCost = 1e30f;
    const int rings = std::max(1, int(200.0f / kStep));
    const size_t n = flat.ax.size();
    for (int i = 0; i <= rings; ++i) {
        for (int k = 0; k < 8; ++k) {
            const float angle = float(k) * 0.78539816f;
            const float px = origin.x + std::cos(angle) * float(i) * kStep;
            const float py = origin.y + std::sin(angle) * float(i) * kStep;
            bool covered = false;
            for (size_t j = 0; j < n && !covered; ++j) {
                const float ox = px - flat.ax[j], oy = py - flat.ay[j];
                const float len2 = flat.dx[j] * flat.dx[j] + flat.dy[j] * flat.dy[j];
                float t = len2 > 0.0f ? (ox * flat.dx[j] + oy * flat.dy[j]) / len2 : 0.0f;
                t = t < 0.0f ? 0.0f : (t > 1.0f ? 1.0f : t);
                const float ex = ox - t * flat.dx[j], ey = oy - t * flat.dy[j];
                covered = ex * ex + ey * ey < flat.r2[j];
            }
            if (covered)
                continue;
            const float c = SquaredCost(origin, Vector2(px, py), nullptr);
            if (c < bestCost) {
                bestCost = c;
                best = Vector2(px, py);
            }
        }
        if (bestCost < 1e30f)
            return true;
    }
    return false;
}

void BM_CrushEscapeVsBruteSegments(benchmark::State& state)
{
    const std::vector<eCapsule> capsules = MakeCapsules(int(state.range(0)), int(state.range(1)));
    const eFlat flat = Flatten(capsules);
    const Vector2 origin(0.0f, 0.0f);
    float sink = 0.0f;
    Bench::TimeInTurn(
        state, 2, 20,
        [&] {
            Vector2 best(0.0f, 0.0f);
            float cost = 0.0f;
            Actor::FindCrushEscape(origin, kStep, capsules, &SquaredCost, nullptr, best, cost);
            sink += best.x + cost;
        },
        [&] {
            Vector2 best(0.0f, 0.0f);
            float cost = 0.0f;
            BruteEscape(origin, flat, best, cost);
            sink += best.x + cost;
        });
    benchmark::DoNotOptimize(sink);
}

BENCHMARK(BM_CrushEscapeVsBruteSegments)->Args({1, 10})->Args({10, 20})->Args({50, 40})->Iterations(50);

// ---- the 200-soldier battle

constexpr int kFronts = 5;
constexpr int kPerFront = 20; // a side's soldiers at one front
constexpr int kSoldiers = 2 * kFronts * kPerFront;
constexpr uint16_t kBlueRifleman = 0x8001;
constexpr uint16_t kRedRifleman = 0x8003;
constexpr int kWarmUp = 150;
constexpr double kQuantSeconds = 0.020;

struct eBattle
{
    eBattle()
    {
        Human::SetTreeStatesOn(true);
        manager = BenchGame::StartMission(20, "single/demo/demo", "demo");
        // Five fronts 90 m apart, each 20 blue facing 20 red 30 m away: a
        // soldier sees his own front's men and a few of the next.
        for (int front = 0; front < kFronts; ++front) {
            const float x = 1500.0f + 1800.0f * float(front);
            Side(kBlueRifleman, x, 2400.0f);
            Side(kRedRifleman, x, 2400.0f + 3.0f * 60.0f + 600.0f);
        }
        // Past the start-up poses, into sight of each other and the fight.
        for (int q = 0; q < kWarmUp; ++q)
            eQuantControl::Instance().RunQuant();
    }
    // One side of a front in a block of 5 by 4, 3 m apart.
    void Side(uint16_t model, float x, float y)
    {
        eActor* rifleman = eActor::Cast(Scene::FindEntityById(model));
        if (!rifleman)
            return;
        const std::string definition = rifleman->GetDefinitionName();
        const uint8_t player = rifleman->GetPlayer();
        for (int i = 0; i < kPerFront; ++i) {
            eEntitySpawn spawn(definition);
            spawn.SetPosition2(x + 60.0f * float(i % 5), y + 60.0f * float(i / 5));
            eEntity* made = spawn.SpawnHuman();
            if (!made)
                continue;
            eActor* soldier = static_cast<eActor*>(made);
            soldier->SetPlayer(player);
            soldiers.push_back(eRefPtr<eActor>(soldier));
        }
    }
    // The fewest and most subjects a soldier's sensor keeps.
    void CountSubjects(int& fewest, int& most) const
    {
        fewest = 1 << 30;
        most = 0;
        for (const eRefPtr<eActor>& soldier : soldiers) {
            int n = 0;
            for (int type = 0; type < Actor::eSensor::kTypes; ++type)
                n += int(soldier->GetSensor().Subjects(type).size());
            fewest = std::min(fewest, n);
            most = std::max(most, n);
        }
    }
    Scene::eManager* manager = nullptr;
    std::vector<eRefPtr<eActor>> soldiers;
};

std::unique_ptr<eBattle> g_battle;

void BM_Brains200(benchmark::State& state)
{
    if (!g_battle)
        g_battle = std::make_unique<eBattle>();
    eBattle& battle = *g_battle;
    if (battle.soldiers.size() != size_t(kSoldiers)) {
        state.SkipWithError("the demo riflemen did not spawn");
        return;
    }
    std::vector<double> times;
    long long allocations = 0;
    for (auto _ : state) {
        state.PauseTiming();
        eQuantControl::Instance().RunQuant();
        const long long before = g_allocations.load(std::memory_order_relaxed);
        state.ResumeTiming();
        const auto start = std::chrono::steady_clock::now();
        for (eRefPtr<eActor>& soldier : battle.soldiers)
            if (Actor::eBrain* brain = soldier->GetBrain()) {
                brain->Update();
                brain->Quant();
            }
        const auto end = std::chrono::steady_clock::now();
        state.PauseTiming();
        allocations += g_allocations.load(std::memory_order_relaxed) - before;
        times.push_back(std::chrono::duration<double>(end - start).count());
        state.ResumeTiming();
    }
    if (times.empty())
        return;
    double sum = 0.0;
    for (double t : times)
        sum += t;
    const double mean = sum / double(times.size());
    std::sort(times.begin(), times.end());
    const double p99 = times[std::min(times.size() - 1, size_t(double(times.size()) * 0.99))];
    int fewest = 0, most = 0;
    battle.CountSubjects(fewest, most);
    state.counters["mean_ms"] = mean * 1000.0;
    state.counters["p99_ms"] = p99 * 1000.0;
    state.counters["quant_over_mean"] = kQuantSeconds / mean;
    state.counters["quant_over_p99"] = kQuantSeconds / p99;
    state.counters["allocs_per_quant"] = double(allocations) / double(times.size());
    state.counters["subjects_min"] = fewest;
    state.counters["subjects_max"] = most;
}

BENCHMARK(BM_Brains200)->Iterations(500);

} // namespace

int main(int argc, char** argv)
{
    const int result = Bench::RunWithRatios(
        argc, argv, {},
        {{"crush_escape_1x10_vs_brute_segments", "BM_CrushEscapeVsBruteSegments/1/10",
          "reference_over_ours"},
         {"crush_escape_10x20_vs_brute_segments", "BM_CrushEscapeVsBruteSegments/10/20",
          "reference_over_ours"},
         {"crush_escape_50x40_vs_brute_segments", "BM_CrushEscapeVsBruteSegments/50/40",
          "reference_over_ours"},
         {"mind_200_brains_mean_vs_quant", "BM_Brains200", "quant_over_mean"},
         {"mind_200_brains_p99_vs_quant", "BM_Brains200", "quant_over_p99"}});
    std::fflush(stdout);
    if (!g_battle)
        return result;
    Scene::eManager* manager = g_battle->manager;
    g_battle->soldiers.clear();
    g_battle.reset();
    if (manager)
        manager->Unload();
    Scene::InstallManager(nullptr);
    Terrain::ReleaseTerrainData();
    Entity::ReleaseEntityData();
    Velmorand::RunStartupReleases();
    Human::SetTreeStatesOn(false);
    return result;
}
