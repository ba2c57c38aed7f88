// The actor state machine under a request storm.
//
// A machine of N states (100 and 500) in a ring with two more transitions a
// state, one of N/5 tags on each, and one action request per tag, read from
// its text with the do-nothing handler. The storm asks for 1,000 tags in a
// fixed random order; each is asked until the action answers true, with one
// Update a quant: the request is scheduled (candidates by priority, the
// breadth-first path from the current state), the machine walks the path
// state by state with its handler calls and arrival checks, and the second
// ask finishes the action and schedules again. The reference walks the same
// storm over a next-state table computed beforehand with the same search
// (the next step from every state towards every tag), so it does only the
// walk: "ratio fsm_storm_<N>" is the table's time over the machine's, and
// both sides are checked to end every request in the same state.
//
// What the machine pays beyond the table is its own work: a search over the
// graph for every request (stamped marks, a queue of indices, tag tests by
// identity; it visits up to every state where the table reads one entry
// computed beforehand), the request bookkeeping of activation, arrival and
// finishing, and the phase steps and arrival checks of each state on the way.
#include "bench/RatioReporter.h"

#include "core/eTag.h"
#include "data/eSDLReader.h"
#include "io/resource/eResource.h"
#include "units/actor/eFsm.h"

#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr int kStormLength = 1000;

struct eGraph
{
    int states = 0;
    int tags = 0;
    std::vector<std::vector<int32_t>> transitions;
    std::vector<int32_t> tagOf;
    std::vector<int32_t> storm;
};

eGraph MakeGraph(int states)
{
    eGraph graph;
    graph.states = states;
    graph.tags = states / 5;
    std::mt19937 random(uint32_t(states) * 7919u);
    graph.transitions.resize(size_t(states));
    graph.tagOf.resize(size_t(states));
    for (int i = 0; i < states; ++i) {
        graph.transitions[size_t(i)] = {int32_t((i + 1) % states), int32_t((i * 7 + 3) % states),
                                        int32_t(random() % uint32_t(states))};
        graph.tagOf[size_t(i)] = int32_t(random() % uint32_t(graph.tags));
    }
    // Every tag on at least one state.
    for (int t = 0; t < graph.tags; ++t)
        graph.tagOf[size_t(t * 5)] = t;
    for (int i = 0; i < kStormLength; ++i)
        graph.storm.push_back(int32_t(random() % uint32_t(graph.tags)));
    return graph;
}

std::string TagName(int tag)
{
    return "t" + std::to_string(tag);
}

std::string Describe(const eGraph& graph)
{
    std::string text = "{start \"s0\"}\n";
    for (int i = 0; i < graph.states; ++i) {
        text += "{state \"s" + std::to_string(i) + "\" {tag \"" + TagName(graph.tagOf[size_t(i)]) + "\"}";
        for (const int32_t target : graph.transitions[size_t(i)])
            text += " {to \"s" + std::to_string(target) + "\"}";
        text += "}\n";
    }
    for (int t = 0; t < graph.tags; ++t)
        text += "{request \"" + TagName(t) + "\"}\n";
    return text;
}

// The machine's search, run once per (state, tag) beforehand: the states
// of the path, first step first, laid end to end.
struct eTable
{
    explicit eTable(const eGraph& graph) : tags(graph.tags)
    {
        const int n = graph.states;
        first.resize(size_t(n) * size_t(tags) + 1);
        std::vector<int32_t> distance(size_t(n), -1), predecessor(size_t(n), -1), queue, path;
        for (int from = 0; from < n; ++from) {
            for (int tag = 0; tag < tags; ++tag) {
                first[size_t(from) * size_t(tags) + size_t(tag)] = uint32_t(steps.size());
                std::fill(distance.begin(), distance.end(), -1);
                queue.assign(1, from);
                distance[size_t(from)] = 0;
                for (size_t head = 0; head < queue.size(); ++head) {
                    const int32_t at = queue[head];
                    if (graph.tagOf[size_t(at)] == tag) {
                        path.clear();
                        for (int32_t step = at; step != from; step = predecessor[size_t(step)])
                            path.push_back(step);
                        steps.insert(steps.end(), path.rbegin(), path.rend());
                        break;
                    }
                    const std::vector<int32_t>& out = graph.transitions[size_t(at)];
                    for (size_t i = out.size(); i-- > 0;) {
                        const int32_t target = out[i];
                        if (distance[size_t(target)] == -1 || distance[size_t(target)] > distance[size_t(at)] + 1) {
                            distance[size_t(target)] = distance[size_t(at)] + 1;
                            predecessor[size_t(target)] = at;
                            queue.push_back(target);
                        }
                    }
                }
            }
        }
        first.back() = uint32_t(steps.size());
    }
    // The storm walked state by state; the final state of each request into ends.
    void Storm(const eGraph& graph, std::vector<int32_t>* ends)
    {
        for (const int32_t tag : graph.storm) {
            const size_t at = size_t(current) * size_t(tags) + size_t(tag);
            for (uint32_t i = first[at]; i < first[at + 1]; ++i)
                current = steps[i];
            if (ends)
                ends->push_back(current);
        }
    }
    int tags;
    std::vector<uint32_t> first;
    std::vector<int32_t> steps;
    int32_t current = 0;
};

struct eMachine
{
    explicit eMachine(const eGraph& graph)
    {
        RegisterResourceKeywords();
        Actor::RegisterFsmModule();
        const std::string text = Describe(graph);
        eSDLReader reader(eSDLSource{text});
        machine.Load(reader);
        for (int t = 0; t < graph.tags; ++t)
            tags.push_back(eTag(TagName(t)));
        machine.AttachActor(nullptr);
        machine.Update();
    }
    // One storm; the final state of each request into ends.
    void Storm(const eGraph& graph, std::vector<int32_t>* ends)
    {
        for (const int32_t tag : graph.storm) {
            while (!machine.Request(Actor::Fsm::KindAction, tags[size_t(tag)], Actor::Fsm::ChainStart,
                                    Actor::Fsm::kNoChain))
                machine.Update();
            // States are numbered by first mention; the name holds the graph's number.
            if (ends)
                ends->push_back(int32_t(std::stoi(machine.GetCurrentState()->name.Str().substr(1))));
        }
    }
    Actor::eFsm machine;
    std::vector<eTag> tags;
};

const eGraph& Graph(int states)
{
    static const eGraph small = MakeGraph(100), large = MakeGraph(500);
    return states == 100 ? small : large;
}

void BM_FsmStorm(benchmark::State& state)
{
    const eGraph& graph = Graph(int(state.range(0)));
    eMachine machine(graph);
    {
        // Both sides end every request in the same state.
        eMachine check(graph);
        eTable table(graph);
        std::vector<int32_t> ours, theirs;
        check.Storm(graph, &ours);
        table.Storm(graph, &theirs);
        if (ours != theirs) {
            state.SkipWithError("the machine and the table disagree");
            return;
        }
    }
    for (auto _ : state)
        machine.Storm(graph, nullptr);
    state.SetItemsProcessed(state.iterations() * kStormLength);
}

void BM_TableStorm(benchmark::State& state)
{
    const eGraph& graph = Graph(int(state.range(0)));
    eTable table(graph);
    for (auto _ : state) {
        table.Storm(graph, nullptr);
        benchmark::DoNotOptimize(table.current);
    }
    state.SetItemsProcessed(state.iterations() * kStormLength);
}

BENCHMARK(BM_FsmStorm)->Arg(100)->Arg(500);
BENCHMARK(BM_TableStorm)->Arg(100)->Arg(500);

} // namespace

int main(int argc, char** argv)
{
    return Bench::RunWithRatios(argc, argv,
                                {{"fsm_storm_100", "BM_FsmStorm/100", "BM_TableStorm/100"},
                                 {"fsm_storm_500", "BM_FsmStorm/500", "BM_TableStorm/500"}});
}
