// The grid search on three kinds of map at three sizes, against the bound
// of the same search done as a plain A* over a step-cost grid computed
// beforehand: the same cells, the same eight steps and their costs, the
// same heuristic, a binary heap. What the bound leaves out is the path
// planner's own work per step: the capsule query of the bucket grid and the
// obstacle rules for what it finds, the terrain lookup, and the setup of
// the region's nodes and bucket grid. Both costs are checked equal before
// the timing. The path's optimisation after the search (dbg_pathOptimize)
// is left off here, as the bound has none: its shortcut probes grow with the
// square of a long straight path's length.
//
// The line probes: 512 segments up to 30 m long at random over the maps
// of 100 and 500 m, our straight cost (the capsule query of the obstacle
// storage, the obstacle rules and the terrain samples every 16 units)
// against Detour's raycast on a Recast navmesh of the same walls eroded by
// the same radius (a nearest-polygon lookup and the walk over polygons).
//
// The network: a 2 x 2 km map of 2,000 boxes of 2 to 12 m at random, the
// soldier's network built over it against Recast building a navmesh of the
// same boxes standing 2.5 m tall (heightfield, filters, erosion, regions,
// contours, polygons, the Detour data); 1,000 searches between random free
// points (the network's exact-point goal: rebuild check, node lookup,
// best-first search, the path with smoothing and shortcuts) against
// Detour's findPath and findStraightPath between the same points. The
// network's path cost over the grid search's optimal cost of 20 of the
// pairs is printed as well (1 would be the grid's optimum).
//
// Maps (the walker, 0.5 m radius, on undefined ground of factor 1): "box",
// a square block a third of the map wide in the middle; "corridor", two
// walls 6 m apart across 80 % of the map, the way from one end to the
// other inside; "maze", seven walls across with an 8 m gap at alternate
// ends, from the bottom row to the top one.
#include "bench/RatioReporter.h"
#include "DetourReference.h"
#include "NetworkReference.h"

#include "ai/paths/eGridSearch.h"
#include "ai/paths/ePP_Network.h"
#include "ai/paths/ePP_NetworkSearch.h"
#include "ai/paths/ePP_Probe.h"
#include "ai/paths/ePP_Types.h"
#include "core/eConsoleVar.h"
#include "core/eRegistry.h"
#include "data/eSDLReader.h"
#include "entity/terrain/eTerritoryTypes.h"
#include "geometry/eBoundingAreas.h"
#include "geometry/spatial/eSpatialArea.h"
#include "geometry/spatial/eSpatialStorage.h"
#include "scene/eSceneClippers.h"
#include "scene/eSceneQuant.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <queue>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr float kMetre = 20.0f;
constexpr float kRadius = 10.0f;

struct eMap
{
    float size = 0.0f;
    std::vector<Box2> walls;
    Vector2 start, target;
};

eMap MakeMap(int kind, float metres)
{
    eMap map;
    const float s = metres * kMetre;
    map.size = s;
    if (kind == 0) {
        map.walls.push_back(Box2(Vector2(s / 3, s / 3), Vector2(2 * s / 3, 2 * s / 3)));
        map.start = Vector2(s * 0.1f + 3.0f, s * 0.5f + 5.0f);
        map.target = Vector2(s * 0.9f - 3.0f, s * 0.5f - 5.0f);
    } else if (kind == 1) {
        const float half = 3.0f * kMetre;
        map.walls.push_back(Box2(Vector2(s * 0.1f, s * 0.5f + half), Vector2(s * 0.9f, s * 0.5f + half + 20.0f)));
        map.walls.push_back(Box2(Vector2(s * 0.1f, s * 0.5f - half - 20.0f), Vector2(s * 0.9f, s * 0.5f - half)));
        map.start = Vector2(s * 0.12f + 3.0f, s * 0.5f + 1.0f);
        map.target = Vector2(s * 0.88f - 3.0f, s * 0.5f - 1.0f);
    } else {
        const float gap = 8.0f * kMetre;
        for (int k = 1; k < 8; ++k) {
            const float y = s * float(k) / 8.0f;
            if (k % 2)
                map.walls.push_back(Box2(Vector2(0.0f, y), Vector2(s - gap, y + 20.0f)));
            else
                map.walls.push_back(Box2(Vector2(gap, y), Vector2(s, y + 20.0f)));
        }
        map.start = Vector2(s * 0.5f + 3.0f, s / 16.0f + 5.0f);
        map.target = Vector2(s * 0.5f - 3.0f, s * 15.0f / 16.0f - 5.0f);
    }
    return map;
}

// The world the path planner reads: the obstacle storage holding the
// map's walls, the clipper's world box, one pather type.
class eWorld
{
public:
    explicit eWorld(const eMap& map)
    {
        const Box3 box(Vector3(0.0f, 0.0f, -1000.0f), Vector3(map.size, map.size, 1000.0f));
        Scene::GetSpatialStorage(1)->Clear();
        Scene::GetSpatialStorage(1)->Init(box, 2000);
        Scene::Clippers().Common().world = eBoundingBox2(Vector2(0.0f, 0.0f), Vector2(map.size, map.size));
        for (const Box2& wall : map.walls) {
            m_shapes.push_back(std::make_unique<eBoundingBox2>(wall));
            m_areas.push_back(std::make_unique<eSpatialArea>());
            eSpatialArea& area = *m_areas.back();
            area.Init(Scene::GetSpatialStorage(1), m_shapes.back().get(), 64, 0);
            area.m_level = 0;
            area.SetEnabled(true);
            area.Insert(-1);
        }
    }
    ~eWorld()
    {
        m_areas.clear();
        Scene::GetSpatialStorage(1)->Clear();
    }

private:
    std::vector<std::unique_ptr<eBoundingBox2>> m_shapes;
    std::vector<std::unique_ptr<eSpatialArea>> m_areas;
};

// The bound: the search's own cells with every step's cost computed first.
struct ePlainGrid
{
    int columns = 0, rows = 0;
    Vector2 first;
    std::vector<float> steps; // 8 per cell, 1e30 blocked
    int start = 0, goal = 0;
    Vector2 target;

    Vector2 Centre(int i) const { return first + Vector2(32.0f * float(i % columns), 32.0f * float(i / columns)); }
};

constexpr int kDx[8] = {0, 1, 1, 1, 0, -1, -1, -1};
constexpr int kDy[8] = {1, 1, 0, -1, -1, -1, 0, 1};

ePlainGrid MakePlainGrid(const Pather::eGridSearch& search, const Pather::eAgent& agent, const eMap& map)
{
    ePlainGrid grid;
    grid.columns = search.Columns();
    grid.rows = search.Rows();
    grid.first = search.CellCentre(0);
    grid.steps.assign(size_t(grid.columns) * size_t(grid.rows) * 8, 1e30f);
    grid.start = search.CellIndex(map.start);
    grid.goal = search.CellIndex(map.target);
    grid.target = map.target;
    std::vector<eSpatialArea*> found;
    for (int i = 0; i < grid.columns * grid.rows; ++i)
        for (int d = 0; d < 8; ++d) {
            const int c = i % grid.columns + kDx[d], r = i / grid.columns + kDy[d];
            if (c < 0 || r < 0 || c >= grid.columns || r >= grid.rows)
                continue;
            const Vector2 a = grid.Centre(i), b = grid.Centre(c + grid.columns * r);
            found.clear();
            Pather::QueryObstacles(eBoundingCapsule2(a, b, kRadius), found);
            const float obstacles = found.empty() ? 0.0f : Pather::ObstacleListCost(agent, found);
            if (obstacles < Pather::kImpassable)
                grid.steps[size_t(i) * 8 + size_t(d)] = (b - a).Length() + obstacles;
        }
    return grid;
}

float PlainAStar(const ePlainGrid& grid, std::vector<float>& g, std::vector<uint8_t>& closed)
{
    const size_t cells = size_t(grid.columns) * size_t(grid.rows);
    g.assign(cells, 1e30f);
    closed.assign(cells, 0);
    using eItem = std::pair<float, int>;
    std::priority_queue<eItem, std::vector<eItem>, std::greater<eItem>> open;
    g[size_t(grid.start)] = 0.0f;
    open.push({Vector2::Distance(grid.Centre(grid.start), grid.target), grid.start});
    while (!open.empty()) {
        const int i = open.top().second;
        open.pop();
        if (closed[size_t(i)])
            continue;
        closed[size_t(i)] = 1;
        if (i == grid.goal)
            return g[size_t(i)];
        const int col = i % grid.columns, row = i / grid.columns;
        for (int d = 0; d < 8; ++d) {
            const float step = grid.steps[size_t(i) * 8 + size_t(d)];
            if (step >= 1e29f)
                continue;
            const int j = col + kDx[d] + grid.columns * (row + kDy[d]);
            const float next = g[size_t(i)] + step;
            if (next < g[size_t(j)]) {
                g[size_t(j)] = next;
                closed[size_t(j)] = 0;
                open.push({next + Vector2::Distance(grid.Centre(j), grid.target), j});
            }
        }
    }
    return -1.0f;
}

float OursOnce(const Pather::eAgent& agent, const eMap& map, Pather::eGridSearch& search, Pather::ePath& path)
{
    Pather::Goal::eSinglePoint goal(path, agent, map.start, map.target);
    search.Run(goal);
    return path.done ? path.cost : -1.0f;
}

const float kSizes[3] = {100.0f, 500.0f, 2000.0f};
const char* const kKinds[3] = {"box", "corridor", "maze"};

void BM_Grid(benchmark::State& state)
{
    const eMap map = MakeMap(int(state.range(0)), kSizes[state.range(1)]);
    eWorld world(map);
    Pather::eAgent agent;
    agent.SetType(0);
    Pather::dbg_pathOptimize.value = 0;
    for (auto _ : state) {
        Pather::ePath path;
        Pather::eGridSearch search;
        benchmark::DoNotOptimize(OursOnce(agent, map, search, path));
    }
}

void BM_PlainAStar(benchmark::State& state)
{
    const eMap map = MakeMap(int(state.range(0)), kSizes[state.range(1)]);
    eWorld world(map);
    Pather::eAgent agent;
    agent.SetType(0);
    Pather::ePath path;
    Pather::eGridSearch search;
    Pather::dbg_pathOptimize.value = 0;
    const float ours = OursOnce(agent, map, search, path);
    const ePlainGrid grid = MakePlainGrid(search, agent, map);
    std::vector<float> g;
    std::vector<uint8_t> closed;
    const float bound = PlainAStar(grid, g, closed);
    if (std::fabs(ours - bound) > 1e-3f * std::max(1.0f, bound)) {
        state.SkipWithError("the costs differ");
        std::printf("%s %g m: ours %g, plain %g\n", kKinds[state.range(0)], double(kSizes[state.range(1)]),
                    double(ours), double(bound));
        return;
    }
    for (auto _ : state)
        benchmark::DoNotOptimize(PlainAStar(grid, g, closed));
}

std::vector<std::pair<Vector2, Vector2>> Segments(const eMap& map)
{
    std::vector<std::pair<Vector2, Vector2>> segments;
    uint32_t seed = 12345;
    auto next = [&] {
        seed = seed * 1664525u + 1013904223u;
        return float(seed >> 8) / 16777216.0f;
    };
    while (segments.size() < 512) {
        const Vector2 a(map.size * (0.05f + 0.9f * next()), map.size * (0.05f + 0.9f * next()));
        const float angle = 6.2831853f * next(), length = 30.0f * kMetre * next();
        Vector2 b = a + Vector2(std::cos(angle), std::sin(angle)) * length;
        b.x = std::clamp(b.x, 1.0f, map.size - 2.0f);
        b.y = std::clamp(b.y, 1.0f, map.size - 2.0f);
        bool inWall = false;
        for (const Box2& w : map.walls)
            inWall = inWall || (a.x > w.min.x - 30 && a.x < w.max.x + 30 && a.y > w.min.y - 30 && a.y < w.max.y + 30);
        if (!inWall)
            segments.push_back({a, b});
    }
    return segments;
}

void BM_Probe(benchmark::State& state)
{
    const eMap map = MakeMap(int(state.range(0)), kSizes[state.range(1)]);
    eWorld world(map);
    Pather::eAgent agent;
    agent.SetType(0);
    const auto segments = Segments(map);
    for (auto _ : state)
        for (const auto& [a, b] : segments)
            benchmark::DoNotOptimize(Pather::eLineProbe(agent, a, b).Cost());
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(segments.size()));
}

void BM_DetourRaycast(benchmark::State& state)
{
    const eMap map = MakeMap(int(state.range(0)), kSizes[state.range(1)]);
    eDetourReference detour(map.size, map.walls, kRadius);
    if (!detour.Ready()) {
        state.SkipWithError("no navmesh");
        return;
    }
    const auto segments = Segments(map);
    for (auto _ : state)
        for (const auto& [a, b] : segments)
            benchmark::DoNotOptimize(detour.Raycast(a, b));
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(segments.size()));
}

void ProbeArguments(benchmark::internal::Benchmark* b)
{
    for (int kind = 0; kind < 3; ++kind)
        for (int size = 0; size < 2; ++size)
            b->Args({kind, size});
    b->Unit(benchmark::kMicrosecond);
}

void Arguments(benchmark::internal::Benchmark* b)
{
    for (int kind = 0; kind < 3; ++kind)
        for (int size = 0; size < 3; ++size)
            b->Args({kind, size});
    b->Unit(benchmark::kMillisecond);
}

// ---- the network

constexpr float kNetSize = 40000.0f;
constexpr uint8_t kSoldier = 1;

struct eNetMap
{
    eMap map;
    std::vector<std::unique_ptr<eBoundingBox2>> shapes;
    std::vector<Pather::eNetwork::Seed> seeds;
    std::vector<std::pair<Vector2, Vector2>> pairs;
};

eNetMap& NetMap()
{
    static eNetMap net = [] {
        eNetMap m;
        m.map.size = kNetSize;
        std::mt19937 draw(2026);
        std::uniform_real_distribution<float> at(0.0f, kNetSize - 300.0f), side(40.0f, 240.0f);
        for (int i = 0; i < 2000; ++i) {
            const Vector2 lo(at(draw), at(draw));
            const Box2 box(lo, lo + Vector2(side(draw), side(draw)));
            m.map.walls.push_back(box);
            m.shapes.push_back(std::make_unique<eBoundingBox2>(box));
            m.seeds.push_back({m.shapes.back().get(), nullptr, 0});
        }
        return m;
    }();
    return net;
}

void NetWorld()
{
    Scene::Clippers().Common().world = eBoundingBox2(Vector2(0, 0), Vector2(kNetSize, kNetSize));
    Scene::Clippers().Common().pather = eBoundingBox2(Vector2(0, 0), Vector2(kNetSize, kNetSize));
}

// The soldier's entry of the network table, which the goals search.
Pather::eNetwork& BuiltNetwork()
{
    if (Pather::eNetwork* built = Pather::GetNetwork(kSoldier))
        return *built;
    NetWorld();
    auto n = std::make_unique<Pather::eNetwork>();
    n->world = Box2(Vector2(0, 0), Vector2(kNetSize, kNetSize));
    n->Build(kSoldier, &NetMap().seeds);
    Pather::SetNetwork(kSoldier, std::move(n));
    return *Pather::GetNetwork(kSoldier);
}

eRecastNetwork& BuiltRecast()
{
    static std::unique_ptr<eRecastNetwork> recast = [] {
        auto r = std::make_unique<eRecastNetwork>();
        r->Build(kNetSize, NetMap().map.walls, kRadius);
        return r;
    }();
    return *recast;
}

// 1,000 pairs of points free on both sides, at least 100 m apart.
const std::vector<std::pair<Vector2, Vector2>>& SearchPairs()
{
    eNetMap& m = NetMap();
    if (!m.pairs.empty())
        return m.pairs;
    Pather::eNetwork& net = BuiltNetwork();
    Pather::eAgent agent;
    agent.SetType(kSoldier);
    std::mt19937 draw(7);
    std::uniform_real_distribution<float> at(100.0f, kNetSize - 100.0f);
    float length = 0.0f;
    while (m.pairs.size() < 1000) {
        const Vector2 a(at(draw), at(draw)), b(at(draw), at(draw));
        if (Vector2::Distance(a, b) < 2000.0f || net.IsPointBlocked(agent, a) || net.IsPointBlocked(agent, b) ||
            !BuiltRecast().FindPath(a, b, length))
            continue;
        m.pairs.push_back({a, b});
    }
    return m.pairs;
}

float NetworkPath(const Vector2& a, const Vector2& b)
{
    Pather::eAgent agent;
    agent.SetType(kSoldier);
    Pather::ePath path;
    Pather::Network::Goal::ePointExact goal(agent, path, a, b);
    goal.Run();
    return path.done ? path.cost : -1.0f;
}

void BM_NetworkBuild(benchmark::State& state)
{
    NetWorld();
    for (auto _ : state) {
        Pather::eNetwork net;
        net.world = Box2(Vector2(0, 0), Vector2(kNetSize, kNetSize));
        net.Build(kSoldier, &NetMap().seeds);
        benchmark::DoNotOptimize(net.nodes.size());
        state.counters["nodes"] = double(net.nodes.size());
    }
}

void BM_RecastBuild(benchmark::State& state)
{
    for (auto _ : state) {
        eRecastNetwork recast;
        if (!recast.Build(kNetSize, NetMap().map.walls, kRadius))
            state.SkipWithError("recast build failed");
    }
}

void BM_NetworkSearch(benchmark::State& state)
{
    NetWorld();
    BuiltNetwork();
    const auto& pairs = SearchPairs();
    for (auto _ : state)
        for (const auto& [a, b] : pairs)
            benchmark::DoNotOptimize(NetworkPath(a, b));
    // Network cost over the grid's optimum on 20 of the pairs.
    double network = 0.0, grid = 0.0;
    eWorld world(NetMap().map);
    NetWorld();
    for (size_t i = 0; i < 20; ++i) {
        const auto& [a, b] = pairs[i];
        Pather::eAgent walker;
        walker.SetType(0);
        Pather::ePath path;
        Pather::Goal::eSinglePoint goal(path, walker, a, b);
        Pather::eGridSearch search;
        search.Run(goal);
        const float ours = NetworkPath(a, b);
        if (path.done && ours > 0.0f) {
            network += ours;
            grid += path.cost;
        }
    }
    state.counters["network_over_grid"] = grid > 0.0 ? network / grid : 0.0;
}

void BM_DetourFindPath(benchmark::State& state)
{
    const auto& pairs = SearchPairs();
    eRecastNetwork& recast = BuiltRecast();
    float length = 0.0f;
    for (auto _ : state)
        for (const auto& [a, b] : pairs)
            benchmark::DoNotOptimize(recast.FindPath(a, b, length));
}

BENCHMARK(BM_NetworkBuild)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_RecastBuild)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_NetworkSearch)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_DetourFindPath)->Unit(benchmark::kMillisecond)->Iterations(3);

BENCHMARK(BM_Grid)->Apply(Arguments);
BENCHMARK(BM_PlainAStar)->Apply(Arguments);
BENCHMARK(BM_Probe)->Apply(ProbeArguments);
BENCHMARK(BM_DetourRaycast)->Apply(ProbeArguments);

} // namespace

int main(int argc, char** argv)
{
    const std::string pathers = R"({pathers {Profile "walker" {Radius 0.5} {Terrain "undef" 1 "ground" 1}}
      {Profile "soldier" {Network} {Radius 0.5} {Terrain "undef" 1 "ground" 1}}})";
    eSDLReader::SetFileSource([&](const std::string& path, std::string& text) {
        if (path != Pather::kProfilesFile)
            return false;
        text = pathers;
        return true;
    });
    Scene::LoadBuiltInTerrainTypes();
    Pather::RegisterTypesModule();
    Pather::LoadProfiles();
    eRegistryKey("obstacles/wall").GetOrCreateNode();
    Pather::LoadObstacles();
    Scene::RegisterQuant();
    Pather::RegisterNetworkVariables();
    std::vector<Bench::RatioPair> pairs;
    for (int kind = 0; kind < 3; ++kind)
        for (int size = 0; size < 3; ++size) {
            const std::string args = "/" + std::to_string(kind) + "/" + std::to_string(size);
            pairs.push_back({std::string("grid_") + kKinds[kind] + "_" + std::to_string(int(kSizes[size])) +
                                 "m_vs_plain_astar",
                             "BM_Grid" + args, "BM_PlainAStar" + args});
        }
    for (int kind = 0; kind < 3; ++kind)
        for (int size = 0; size < 2; ++size) {
            const std::string args = "/" + std::to_string(kind) + "/" + std::to_string(size);
            pairs.push_back({std::string("probe_") + kKinds[kind] + "_" + std::to_string(int(kSizes[size])) +
                                 "m_vs_detour_raycast",
                             "BM_Probe" + args, "BM_DetourRaycast" + args});
        }
    pairs.push_back({"network_build_2km_vs_recast_navmesh", "BM_NetworkBuild", "BM_RecastBuild"});
    pairs.push_back({"network_1000_searches_vs_detour_findpath", "BM_NetworkSearch", "BM_DetourFindPath"});
    const std::vector<Bench::RatioCounter> counters = {
        {"network_cost_over_grid_optimal", "BM_NetworkSearch", "network_over_grid"}};
    const int result = Bench::RunWithRatios(argc, argv, pairs, counters);
    Pather::DestroyNetworks();
    Scene::ReleaseQuant();
    Pather::ReleaseTypesModule();
    return result;
}
