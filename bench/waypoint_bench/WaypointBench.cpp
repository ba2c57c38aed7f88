// Waypoint routes: a thousand walkers each step along a ring of waypoints
// whose transitions are weighted (the draw, the way back and the step of
// the iterator), against the bound of a plain weighted pick over the same
// weights with the same generator; and the predecessor search over a chain
// of 10,000 waypoints with a back edge at every step, against Boost Graph's
// depth_first_visit stopped at the edge that reaches the target.
#include "bench/RatioReporter.h"

#include "app/velmorand/eStartupTable.h"
#include "core/XRnd.h"
#include "script/mission/eHelper.h"
#include "script/mission/eHelperWaypoint.h"
#include "units/actor/eWaypointIterator.h"

#include <boost/graph/adjacency_list.hpp>
#include <boost/graph/depth_first_search.hpp>

#include <string>
#include <vector>

namespace {

// Walker i starts at ring waypoint i % kRing, so 1000 walkers over 64 waypoints put 16 on each of
// the first 40 and 15 on each of the rest.
constexpr int kRing = 64;
constexpr int kWalkers = 1000;
constexpr int kChain = 10000;

std::string Name(const char* prefix, int i)
{
    return prefix + std::to_string(i);
}

// Each ring waypoint leads back (weight 1), on by one (weight 3) and on by
// two (weight 2).
void MakeRing()
{
    for (int i = 0; i < kRing; ++i) {
        Helper::eWaypoint& w = Helper::Waypoints().Create(Name("r", i));
        // Adding kRing before the modulo keeps the way back from going negative: waypoint 0 leads
        // to 63, 1 and 2. Targets are held as ids, so a transition can name a waypoint that a
        // later pass creates.
        const int to[] = {(i + kRing - 1) % kRing, (i + 1) % kRing, (i + 2) % kRing};
        const int weight[] = {1, 3, 2};
        for (int k = 0; k < 3; ++k) {
            Helper::eTransition& t = w.transitions.emplace_back();
            t.target = Helper::eRemapableId(Name("r", to[k]));
            t.weight = weight[k];
        }
    }
}

// The forward transition goes in before the one back to c0, the same order in which the Boost
// graph gets its edges, so both searches are given the same shape. The last waypoint has only the
// way back, and c0 also leads to itself.
void MakeChain()
{
    for (int i = 0; i < kChain; ++i) {
        Helper::eWaypoint& w = Helper::Waypoints().Create(Name("c", i));
        if (i + 1 < kChain)
            w.transitions.emplace_back().target = Helper::eRemapableId(Name("c", i + 1));
        w.transitions.emplace_back().target = Helper::eRemapableId("c0");
    }
}

void BM_StepVersusPlainPick(benchmark::State& state)
{
    std::vector<Helper::eWaypointIterator> walkers(kWalkers);
    for (int i = 0; i < kWalkers; ++i)
        walkers[size_t(i)].Start(eTag(Name("r", i % kRing)), nullptr);
    // The bound: indices and weights in arrays, one draw and one pass a step.
    struct ePlain
    {
        // The source of the last step is kept so that the pick can leave out the way back; -1
        // matches no index, so the first step draws from all three targets.
        int at, from;
    };
    std::vector<ePlain> plain(kWalkers);
    for (int i = 0; i < kWalkers; ++i)
        plain[size_t(i)] = {i % kRing, -1};
    XRnd generator;
    size_t moved = 0, bound = 0;
    // Walkers and plain entries live outside the two lambdas, so each pass goes on from where the
    // last one left them.
    Bench::TimeInterleaved(
        state, 1,
        [&] {
            for (Helper::eWaypointIterator& walker : walkers) {
                walker.Advance();
                moved += walker.current != nullptr;
            }
        },
        [&] {
            for (ePlain& p : plain) {
                const int to[] = {(p.at + kRing - 1) % kRing, (p.at + 1) % kRing, (p.at + 2) % kRing};
                const int weight[] = {1, 3, 2};
                // Sums only the weights still open. At 5 coming from 4, the targets are 4, 6 and 7
                // and the sum is 3 + 2 = 5; coming from 3 by a step of two, nothing is left out
                // and it is 6. At most one target is dropped, so the sum is at least 3 and the
                // modulo below never divides by zero.
                int sum = 0;
                for (int k = 0; k < 3; ++k)
                    if (to[k] != p.from)
                        sum += weight[k];
                const uint32_t r = generator.Step() % uint32_t(sum);
                int running = 0;
                for (int k = 0; k < 3; ++k) {
                    if (to[k] == p.from)
                        continue;
                    // With 6 and 7 open, a draw of 0 to 2 takes 6 and 3 or 4 takes 7. The draw is
                    // below the sum, so some target is always reached. The skip here must match
                    // the one in the summing loop.
                    running += weight[k];
                    if (int(r) < running) {
                        p.from = p.at;
                        p.at = to[k];
                        break;
                    }
                }
                bound += p.at >= 0;
            }
        });
    benchmark::DoNotOptimize(moved);
    benchmark::DoNotOptimize(bound);
    state.counters["walkers"] = kWalkers;
}

// Boost takes visitors by value, so the result goes out through a reference to the caller's
// variable. size_t(-1) means nothing found yet, and testing for it keeps the first edge that
// reaches the target.
struct eStopAt : boost::default_dfs_visitor
{
    eStopAt(size_t target, size_t& found) : target(target), found(found) {}
    template <class Edge, class Graph> void examine_edge(Edge e, const Graph& g)
    {
        if (found == size_t(-1) && boost::target(e, g) == target)
            found = boost::source(e, g);
    }
    size_t target;
    size_t& found;
};

void BM_PredecessorVersusBoostGraph(benchmark::State& state)
{
    using eGraph = boost::adjacency_list<boost::vecS, boost::vecS, boost::directedS>;
    eGraph graph(kChain);
    for (int i = 0; i < kChain; ++i) {
        if (i + 1 < kChain)
            boost::add_edge(size_t(i), size_t(i + 1), graph);
        boost::add_edge(size_t(i), 0, graph);
    }
    const Helper::eWaypoint* first = Helper::Waypoints().Find(Helper::eRemapableId("c0"));
    const Helper::eRemapableId last(Name("c", kChain - 1));
    std::vector<boost::default_color_type> colours(kChain);
    std::string ours;
    size_t theirs = 0;
    Bench::TimeInterleaved(
        state, 1, [&] { ours = first->FindPredecessor(last).Str(); },
        [&] {
            // depth_first_visit does not reset the colours itself. Left black from the previous
            // pass, vertex 1 would not be entered again and the target would never be reached.
            std::fill(colours.begin(), colours.end(), boost::white_color);
            size_t found = size_t(-1);
            eStopAt visitor(size_t(kChain - 1), found);
            boost::depth_first_visit(
                graph, 0, visitor,
                boost::make_iterator_property_map(colours.begin(), boost::get(boost::vertex_index, graph)),
                [&found](size_t, const eGraph&) { return found != size_t(-1); });
            // The terminator is asked as each vertex is discovered and, once true, skips that
            // vertex's edges; vertices already on the stack still finish theirs.
            theirs = found;
        });
    // Only c9998 leads to c9999, so both searches must answer 9998.
    if (ours != Name("c", kChain - 2) || theirs != size_t(kChain - 2))
        state.SkipWithError("the searches disagree");
}

BENCHMARK(BM_StepVersusPlainPick)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PredecessorVersusBoostGraph)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv)
{
    Velmorand::RunStartupRegistrations();
    Helper::RegisterMissionHelpers();
    // The benchmarks look waypoints up by name, so ring and chain must exist before they run.
    MakeRing();
    MakeChain();
    // Each benchmark times both sides itself, so a ratio names just one; the strings must follow
    // any renaming of the functions. The result is held so that the clean-up runs before
    // returning.
    const int result =
        Bench::RunWithRatios(argc, argv, {},
                             {{"waypoint_step_vs_plain_pick", "BM_StepVersusPlainPick", "reference_over_ours"},
                              {"waypoint_predecessor_vs_boost_graph", "BM_PredecessorVersusBoostGraph",
                               "reference_over_ours"}});
    Helper::Waypoints().Clear();
    Velmorand::RunStartupReleases();
    return result;
}
