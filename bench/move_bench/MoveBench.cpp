// The moving-unit registry against its bound.
//
// 500 units drive straight tracks across a 2 km square (a point every
// 100 ms for 3 s); each asks the registry whether it must give way. The
// bound tests every pair's track segments over the same 0.8 s (four 200 ms
// steps) with no boxes and no rules. What the difference costs: the map
// walk and the box test per pair (which spare most segment tests), the
// overhang extension, the conflict list and the priority rules; the bound
// does no early stop either, so the registry can come out ahead.
#include "bench/RatioReporter.h"

#include "ai/paths/ePP_Prediction.h"
#include "core/eQuantControl.h"
#include "geometry/eDistance3.h"
#include "units/actor/eActor.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace {

constexpr int kUnits = 500;
constexpr int kPoints = 30;

struct eTracks
{
    eTracks()
    {
        uint32_t seed = 12345;
        const auto next = [&seed] {
            seed = seed * 1664525u + 1013904223u;
            return float(seed >> 8) / 16777216.0f;
        };
        for (int i = 0; i < kUnits; ++i) {
            actors.push_back(eRefPtr<eActor>::Adopt(new eActor()));
            actors.back()->SetSlotId(int16_t(i + 1));
            Pather::ePrediction p;
            p.actor = actors.back().Get();
            p.step = 100;
            p.radius = 20.0f;
            p.chassisKind = 2 + (i & 1);
            p.priority = i % 3;
            const Vector2 from(next() * 40000.0f, next() * 40000.0f);
            const Vector2 velocity((next() - 0.5f) * 40.0f, (next() - 0.5f) * 40.0f);
            for (int k = 0; k < kPoints; ++k)
                p.points.push_back(from + velocity * float(k));
            tracks.push_back(p);
            Pather::ePredictionRegistry::Get().Register(p);
        }
    }
    ~eTracks() { Pather::ePredictionRegistry::Get().Reset(); }

    std::vector<eRefPtr<eActor>> actors;
    std::vector<Pather::ePrediction> tracks;
};

void BM_ShouldWaitVsAllPairs(benchmark::State& state)
{
    eQuantControl::Instance().SetGameTime(0);
    eTracks world;
    uint32_t sink = 0;
    Bench::TimeInTurn(
        state, 1, 2,
        [&] {
            for (const auto& actor : world.actors)
                sink += Pather::ePredictionRegistry::Get().ShouldWait(*actor) ? 1u : 0u;
        },
        [&] {
            for (const Pather::ePrediction& a : world.tracks) {
                bool meets = false;
                for (const Pather::ePrediction& b : world.tracks) {
                    if (&a == &b)
                        continue;
                    const float reach = (a.radius + b.radius) * (a.radius + b.radius);
                    for (int k = 0; k < 4; ++k) {
                        const Segment2 sa(a.points[size_t(2 * k)], a.points[size_t(2 * k + 2)]);
                        const Segment2 sb(b.points[size_t(2 * k)], b.points[size_t(2 * k + 2)]);
                        meets = meets || SegmentDistanceSquared2(sa, sb) <= reach;
                    }
                }
                sink += meets ? 1u : 0u;
            }
        });
    benchmark::DoNotOptimize(sink);
}

BENCHMARK(BM_ShouldWaitVsAllPairs)->Iterations(20);

} // namespace

int main(int argc, char** argv)
{
    const int result = Bench::RunWithRatios(
        argc, argv, {}, {{"should_wait_500_vs_all_pairs", "BM_ShouldWaitVsAllPairs", "reference_over_ours"}});
    std::fflush(stdout);
    return result;
}
