// The general formation pass of a squad (eSquad::Placer::Run: five rounds
// of clusters pulled together, the group kept inside its radius and too
// close discs pushed apart) over 5, 20 and 50 members scattered over a
// field, against the same five rounds of a brute-force all-pairs separation
// of the same discs written with glm. Both start from the same discs each
// time, timed in turns. What the placement pays beyond the reference: the
// cluster search (a flood over the pairs) in the first rounds and, while
// the group is scattered, the closest pair of every cluster (all pairs
// with their exact gaps, a square root each), and the radius limit's
// centroid and farthest point (a square root per disc) every round; the
// separation itself is the same all-pairs walk, both sides taking the
// square root only for pairs near enough to push.
#include "bench/RatioReporter.h"

#include "units/actor/eSquad.h"

#include <glm/geometric.hpp>
#include <glm/vec2.hpp>

#include <cstdint>
#include <cstdio>
#include <vector>

namespace {

using Actor::eSquad;

constexpr float kMin = 1.7f * 20.0f;
constexpr float kMax = 4.5f * 20.0f;
constexpr float kRadius = 7.0f * 20.0f;

// Members spread over 60 m x 60 m in a few groups, the same on every run.
eSquad::ePoints Scatter(int count)
{
    uint32_t seed = 12345u + uint32_t(count);
    const auto next = [&seed] {
        seed = seed * 1664525u + 1013904223u;
        return float(seed >> 8) / 16777216.0f;
    };
    eSquad::ePoints points;
    for (int i = 0; i < count; ++i) {
        const float group = float(i % 3) * 400.0f;
        points.push_back({group + next() * 200.0f, group * 0.5f + next() * 200.0f, 5.0f + next() * 5.0f});
    }
    return points;
}

struct eDisc
{
    glm::vec2 centre;
    float radius;
};

// Five rounds of pushing every pair closer than the minimum gap apart.
void SeparateAllPairs(std::vector<eDisc>& discs, std::vector<glm::vec2>& moved)
{
    for (int round = 0; round < 5; ++round) {
        for (size_t i = 0; i < discs.size(); ++i) {
            glm::vec2 push(0.0f);
            int count = 0;
            for (size_t j = 0; j < discs.size(); ++j) {
                if (j == i)
                    continue;
                const glm::vec2 d = discs[i].centre - discs[j].centre;
                const float reach = kMin + discs[i].radius + discs[j].radius;
                const float squared = glm::dot(d, d);
                if (squared >= reach * reach)
                    continue;
                const float distance = glm::sqrt(squared);
                const glm::vec2 u = distance > 0.0f ? d / distance : glm::vec2(1.0f, 0.0f);
                push += u * (0.5f * (1.1f * kMin - (distance - discs[i].radius - discs[j].radius)));
                ++count;
            }
            moved[i] = count ? discs[i].centre + push / float(count) : discs[i].centre;
        }
        for (size_t i = 0; i < discs.size(); ++i)
            discs[i].centre = moved[i];
    }
}

// Both sides from the same discs in each iteration, timed apart in turns
// (the machine's load hits both alike).
void BM_FormationVsGlmSeparation(benchmark::State& state)
{
    const eSquad::ePoints start = Scatter(int(state.range(0)));
    eSquad::ePoints points;
    eSquad::Placer placer;
    std::vector<eDisc> first;
    for (const eSquad::ePoint& p : start)
        first.push_back({glm::vec2(p.x, p.y), p.radius});
    std::vector<eDisc> discs;
    std::vector<glm::vec2> moved(first.size());
    Bench::TimeInterleaved(
        state, 16,
        [&] {
            points = start;
            placer.Run(points, kMin, kMax, kRadius);
            benchmark::DoNotOptimize(points.data());
        },
        [&] {
            discs = first;
            SeparateAllPairs(discs, moved);
            benchmark::DoNotOptimize(discs.data());
        });
}

BENCHMARK(BM_FormationVsGlmSeparation)->Arg(5)->Arg(20)->Arg(50);

} // namespace

int main(int argc, char** argv)
{
    const int result = Bench::RunWithRatios(
        argc, argv, {},
        {{"squad_place_5_vs_glm_separation", "BM_FormationVsGlmSeparation/5", "reference_over_ours"},
         {"squad_place_20_vs_glm_separation", "BM_FormationVsGlmSeparation/20", "reference_over_ours"},
         {"squad_place_50_vs_glm_separation", "BM_FormationVsGlmSeparation/50", "reference_over_ours"}});
    std::fflush(stdout);
    return result;
}
