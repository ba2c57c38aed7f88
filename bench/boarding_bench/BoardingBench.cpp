// The boarder's route search (eBoarder::SearchRoute): 64 queries between
// random vertices of a 200-vertex graph whose vertices sit on bones spread
// over a vehicle-sized box, each linked both ways to its four nearest
// neighbours and a few far ones, against a textbook Dijkstra with a binary
// heap over the same edges and the same costs (1 plus the distance between
// the bones). "ratio boarding_route_search" is Dijkstra's time over the
// boarder's.
//
// What the two do differently: the boarder's search is first in, first
// out with relaxation and stops at the first dequeue of the target, so it
// often finishes before the whole graph is settled, but it may queue a
// vertex more than once, reads the bones' world positions as it goes and
// clears every vertex's distance first; Dijkstra settles vertices in cost
// order from precomputed edge weights and stops when the target is settled.
//
// EmitBench.cpp adds the emit order's quant on 100 buses against the same
// boarder calls in a plain loop ("ratio boarding_emit_quant").
#include "bench/RatioReporter.h"
#include "bench/boarding_bench/EmitBench.h"

#include "animation/eBone.h"
#include "entity/physics/eBoarder.h"

#include <algorithm>
#include <cstdio>
#include <cmath>
#include <cstdint>
#include <functional>
#include <queue>
#include <utility>
#include <vector>

namespace {

constexpr int kVertices = 200;
constexpr int kQueries = 64;

uint32_t g_seed = 12345;
uint32_t Next()
{
    g_seed = g_seed * 1664525u + 1013904223u;
    return g_seed >> 8;
}

struct eGraph
{
    // The root owns its children once they are parented.
    eRefPtr<eBone> root;
    std::vector<Entity::eBoarder::eVertex> vertices;
    // Dijkstra's adjacency: target and weight.
    std::vector<std::vector<std::pair<int, float>>> adjacent;
    std::vector<std::pair<int, int>> queries;

    eGraph()
    {
        root = eRefPtr<eBone>::Adopt(new eBone());
        std::vector<Vector3> points;
        for (int i = 0; i < kVertices; ++i) {
            eBone* bone = new eBone();
            bone->SetParent(root.Get());
            Matrix34 local;
            local.T = Vector3(float(Next() % 1200) * 0.1f, float(Next() % 500) * 0.1f, float(Next() % 400) * 0.1f);
            bone->SetLocalMatrix(local);
            points.push_back(bone->GetWorldPosition());
            Entity::eBoarder::eVertex vertex;
            vertex.bone = bone;
            vertices.push_back(vertex);
        }
        adjacent.resize(kVertices);
        auto link = [&](int a, int b) {
            if (a == b)
                return;
            for (const auto& [t, w] : adjacent[size_t(a)])
                if (t == b)
                    return;
            const float weight = 1.0f + (points[size_t(a)] - points[size_t(b)]).Length();
            adjacent[size_t(a)].push_back({b, weight});
            adjacent[size_t(b)].push_back({a, weight});
            vertices[size_t(a)].edges.push_back({b, nullptr, 0, eTag()});
            vertices[size_t(b)].edges.push_back({a, nullptr, 0, eTag()});
        };
        for (int a = 0; a < kVertices; ++a) {
            std::vector<std::pair<float, int>> nearest;
            for (int b = 0; b < kVertices; ++b)
                if (b != a)
                    nearest.push_back({(points[size_t(a)] - points[size_t(b)]).Length(), b});
            std::partial_sort(nearest.begin(), nearest.begin() + 4, nearest.end());
            for (int k = 0; k < 4; ++k)
                link(a, nearest[size_t(k)].second);
            if (Next() % 8 == 0)
                link(a, int(Next() % kVertices));
        }
        for (int q = 0; q < kQueries; ++q)
            queries.push_back({int(Next() % kVertices), int(Next() % kVertices)});
    }

    // Textbook Dijkstra: the first vertex on a cheapest route.
    int Dijkstra(int from, int to) const
    {
        if (from == to)
            return from;
        std::vector<float> distance(size_t(kVertices), -1.0f);
        std::vector<int> predecessor(size_t(kVertices), -1);
        std::vector<char> settled(size_t(kVertices), 0);
        using eItem = std::pair<float, int>;
        std::priority_queue<eItem, std::vector<eItem>, std::greater<eItem>> heap;
        distance[size_t(from)] = 0.0f;
        heap.push({0.0f, from});
        while (!heap.empty()) {
            const auto [d, v] = heap.top();
            heap.pop();
            if (settled[size_t(v)])
                continue;
            settled[size_t(v)] = 1;
            if (v == to) {
                int step = to;
                while (predecessor[size_t(step)] != from)
                    step = predecessor[size_t(step)];
                return step;
            }
            for (const auto& [t, w] : adjacent[size_t(v)]) {
                const float cost = d + w;
                if (distance[size_t(t)] < 0.0f || cost < distance[size_t(t)]) {
                    distance[size_t(t)] = cost;
                    predecessor[size_t(t)] = v;
                    heap.push({cost, t});
                }
            }
        }
        return -1;
    }
};

eGraph& Graph()
{
    static eGraph graph;
    return graph;
}

void BM_RouteSearch(benchmark::State& state)
{
    eGraph& graph = Graph();
    int found = 0;
    Bench::TimeInterleaved(
        state, 4,
        [&] {
            for (const auto& [from, to] : graph.queries)
                found += Entity::eBoarder::SearchRoute(graph.vertices, from, to, nullptr) >= 0;
        },
        [&] {
            for (const auto& [from, to] : graph.queries)
                found += graph.Dijkstra(from, to) >= 0;
        });
    state.counters["found"] = double(found);
}
BENCHMARK(BM_RouteSearch)->Unit(benchmark::kMicrosecond);

BENCHMARK(BoardingBench::EmitQuant)->Name("BM_EmitQuant")->Unit(benchmark::kMicrosecond)->Iterations(200);
BENCHMARK(BoardingBench::BoardQuant)->Name("BM_BoardQuant")->Unit(benchmark::kMicrosecond)->Iterations(100);

} // namespace

int main(int argc, char** argv)
{
    const int rc = Bench::RunWithRatios(argc, argv, {},
                                        {{"boarding_route_search", "BM_RouteSearch", "reference_over_ours"},
                                         {"boarding_emit_quant", "BM_EmitQuant", "reference_over_ours"},
                                         {"boarding_board_quant", "BM_BoardQuant", "reference_over_ours"}});
    std::fflush(stdout);
    BoardingBench::ReleaseEmitWorld();
    return rc;
}
