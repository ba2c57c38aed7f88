// The crush scan's escape search (rings of eight points around the unit,
// the first ring with a point outside every capsule wins) against the bound:
// the same ring points tested by a plain point-to-segment distance loop over
// flat arrays, with the same early exit and the same cost.
#include "ai/brains/eThreatScanners.h"
#include "bench/RatioReporter.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <vector>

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
          "reference_over_ours"}});
    std::fflush(stdout);
    return result;
}
