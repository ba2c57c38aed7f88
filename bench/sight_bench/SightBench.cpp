// The sight grid's hot paths against outside references on the same data:
// - 100,000 sight lines (eye and target up to 64 cells apart) over a
//   2048 x 2048 visibility heightmap, each walked cell by cell until a cell
//   rises to the line, against libtcod's Bresenham walk over the same grid
//   with the same height test on a plain byte array: "ratio
//   sight_lines_vs_libtcod". The share of lines whose answer agrees is
//   printed before timing (both take the cell each step's straight line
//   passes through; a line passing exactly between two cells may take the
//   other one in libtcod's walk).
// - taking one patch out from among eight overlapping ones and putting it
//   back, against the bound of rebuilding the blocks it touches from the
//   terrain and writing every patch there again: "ratio
//   patch_removal_vs_rebuild".
// The lines come out about 1.15 times libtcod's speed: both pay the same
// division for the line's height at each step; past the uncover distance
// the walk reads the levels alone. The patch removal is about twice the
// bound's speed: only the patches written after the removed one are
// restored and written again, each cell of theirs once, where the bound
// writes the blocks' terrain and every patch there.
#include "entity/eGameEntityServices.h"
#include "entity/terrain/eHeightmap.h"
#include "entity/terrain/eHeightmapFile.h"
#include "entity/terrain/eTerritory.h"
#include "geometry/eMatrix.h"
#include "io/eIOStreamMemory.h"
#include "scene/eSceneState.h"
#include "units/sensing/eSightField.h"
#include "units/sensing/eVisibilityHeightmap.h"

#include "bench/RatioReporter.h"

#include <benchmark/benchmark.h>
#include <libtcod/bresenham.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <random>
#include <vector>

namespace {

// 1434 samples of 10 units make 2048 cells of 7.
constexpr int kSamples = 1434;
constexpr int kLines = 100000;

struct eWorld
{
    std::vector<std::pair<Vector3, Vector3>> lines;
    std::vector<uint8_t> levels; // the grid's levels, row by row
    int32_t width = 0;
    float base = 0, scale = 1, originX = 0, originY = 0;
    std::vector<Entity::eVisibilityPatch> patches;
    std::vector<uint8_t> terrainLevels;

    eWorld()
    {
        HeightmapFile::eWriter w;
        w.Header(10, 1, kSamples, kSamples, 0.0f, 0.0f);
        for (int j = 0; j < kSamples; ++j)
            for (int i = 0; i < kSamples; ++i) {
                const float x = float(i) * 10.0f, y = float(j) * 10.0f;
                const float h = 40.0f * std::sin(x * 0.0011f) * std::cos(y * 0.0013f) +
                                25.0f * std::sin((x + y) * 0.0071f) + 8.0f * std::sin(x * 0.031f) * std::sin(y * 0.029f);
                w.Cell(int16_t(h), 1, 1);
            }
        Scene::SetStarted(true);
        eRefPtr<Terrain::eHeightmap> piece = eRefPtr<Terrain::eHeightmap>::Adopt(new Terrain::eHeightmap());
        IO::eBufferStream stream(w.bytes.data(), uint32_t(w.bytes.size()), -1);
        piece->Read(stream);
        Terrain::CreateTerritory();
        Terrain::GetTerritory()->GetHeightmap().Merge(*piece, Vector3(), Matrix34::Identity, nullptr);
        eVisibilityHeightmap& map = eVisibilityHeightmap::Instance();
        map.Build();
        width = map.Width();
        base = map.Base(), scale = map.Scale(), originX = map.OriginX(), originY = map.OriginY();
        for (int32_t cy = 0; cy < map.Height(); ++cy)
            for (int32_t cx = 0; cx < map.Width(); ++cx)
                terrainLevels.push_back(map.Level(cx, cy));

        // Eight overlapping roofs around one spot, placed in turn.
        patches.resize(8);
        for (int k = 0; k < 8; ++k) {
            Entity::eVisibilityPatch& patch = patches[size_t(k)];
            const int32_t x0 = 1000 + 3 * k, y0 = 1000 + 2 * k;
            for (int32_t cy = y0; cy < y0 + 30; ++cy)
                for (int32_t cx = x0; cx < x0 + 30; ++cx) {
                    Entity::eVisibilityPatch::eCell cell;
                    cell.cx = cx, cell.cy = cy;
                    cell.level = uint8_t(std::min(255.0f, float(map.Level(cx, cy)) + 20.0f + float(k)));
                    cell.kind = k % 3 == 0 ? 1 : 2;
                    patch.cells.push_back(cell);
                }
            patch.x0 = x0, patch.y0 = y0, patch.x1 = x0 + 29, patch.y1 = y0 + 29;
            map.AddPatch(patch);
        }
        for (int32_t cy = 0; cy < map.Height(); ++cy)
            for (int32_t cx = 0; cx < map.Width(); ++cx)
                levels.push_back(map.Level(cx, cy));

        std::mt19937 rng(11);
        std::uniform_real_distribution<float> where(500.0f, 7.0f * float(width) - 500.0f);
        std::uniform_real_distribution<float> offset(-64.0f * 7.0f, 64.0f * 7.0f), lift(2.0f, 40.0f);
        while (lines.size() < size_t(kLines)) {
            const float x = where(rng), y = where(rng);
            const float tx = x + offset(rng), ty = y + offset(rng);
            const float ground = Terrain::GetTerritory()->GetHeight(x, y);
            const float targetGround = Terrain::GetTerritory()->GetHeight(tx, ty);
            lines.push_back({Vector3(x, y, ground + lift(rng)), Vector3(tx, ty, targetGround + lift(rng))});
        }
    }

    int32_t Cell(float v, float origin) const { return int32_t((v + 3.5f - origin) / 7.0f); }

    // The same test over libtcod's walk: the line's height at each step
    // against the cell's level.
    bool TcodClear(const Vector3& a, const Vector3& b) const
    {
        const int32_t ax = Cell(a.x, originX), ay = Cell(a.y, originY);
        const int32_t bx = Cell(b.x, originX), by = Cell(b.y, originY);
        if (ax == bx && ay == by)
            return true;
        const float start = (a.z - base) * scale, end = (b.z - base) * scale;
        const int32_t steps = std::max(std::abs(bx - ax), std::abs(by - ay));
        TCOD_bresenham_data_t data;
        TCOD_line_init_mt(ax, ay, bx, by, &data);
        int x = ax, y = ay;
        for (int32_t n = 1; !TCOD_line_step_mt(&x, &y, &data); ++n)
            if (start + (end - start) * float(n) / float(steps) <= float(levels[size_t(y) * size_t(width) + size_t(x)]))
                return false;
        return true;
    }
};

eWorld& World()
{
    static eWorld world;
    return world;
}

void BM_SightLines(benchmark::State& state)
{
    const eWorld& world = World();
    for (auto _ : state) {
        int clear = 0;
        for (const auto& [a, b] : world.lines)
            clear += Visibility::LineClear(a, b, 0.0f);
        benchmark::DoNotOptimize(clear);
    }
    state.SetItemsProcessed(state.iterations() * int64_t(world.lines.size()));
}
BENCHMARK(BM_SightLines)->Unit(benchmark::kMillisecond);

void BM_SightLinesLibtcod(benchmark::State& state)
{
    const eWorld& world = World();
    for (auto _ : state) {
        int clear = 0;
        for (const auto& [a, b] : world.lines)
            clear += world.TcodClear(a, b);
        benchmark::DoNotOptimize(clear);
    }
    state.SetItemsProcessed(state.iterations() * int64_t(world.lines.size()));
}
BENCHMARK(BM_SightLinesLibtcod)->Unit(benchmark::kMillisecond);

void BM_PatchRemoval(benchmark::State& state)
{
    eWorld& world = World();
    eVisibilityHeightmap& map = eVisibilityHeightmap::Instance();
    Entity::eVisibilityPatch& patch = world.patches[2];
    for (auto _ : state) {
        map.RemovePatch(patch);
        map.AddPatch(patch);
    }
    benchmark::DoNotOptimize(map.Level(1010, 1010));
}
BENCHMARK(BM_PatchRemoval);

// The bound: the blocks the patch touches rebuilt from the terrain, with
// every other patch there written again, then the patch itself.
void BM_PatchRebuild(benchmark::State& state)
{
    eWorld& world = World();
    const Entity::eVisibilityPatch& removed = world.patches[2];
    std::vector<uint8_t> levels = world.levels;
    std::vector<uint8_t> kinds(levels.size(), 0);
    const int32_t w = world.width;
    const int32_t bx0 = removed.x0 / 10, by0 = removed.y0 / 10, bx1 = removed.x1 / 10, by1 = removed.y1 / 10;
    auto write = [&](const Entity::eVisibilityPatch& patch) {
        for (const Entity::eVisibilityPatch::eCell& cell : patch.cells) {
            if (cell.cx / 10 < bx0 || cell.cx / 10 > bx1 || cell.cy / 10 < by0 || cell.cy / 10 > by1)
                continue;
            const size_t at = size_t(cell.cy) * size_t(w) + size_t(cell.cx);
            levels[at] = std::max(levels[at], cell.level);
            if (kinds[at] != 1)
                kinds[at] = uint8_t(cell.kind);
        }
    };
    for (auto _ : state) {
        for (int32_t cy = by0 * 10; cy < by1 * 10 + 10; ++cy)
            for (int32_t cx = bx0 * 10; cx < bx1 * 10 + 10; ++cx) {
                const size_t at = size_t(cy) * size_t(w) + size_t(cx);
                levels[at] = world.terrainLevels[at];
                kinds[at] = 0;
            }
        for (const Entity::eVisibilityPatch& patch : world.patches)
            if (&patch != &removed)
                write(patch);
        write(removed);
        benchmark::ClobberMemory();
    }
    benchmark::DoNotOptimize(levels[size_t(1010) * size_t(w) + 1010]);
}
BENCHMARK(BM_PatchRebuild);

} // namespace

int main(int argc, char** argv)
{
    eWorld& world = World();
    int agree = 0;
    for (const auto& [a, b] : world.lines)
        agree += Visibility::LineClear(a, b, 0.0f) == world.TcodClear(a, b);
    std::printf("lines agreeing with libtcod's walk: %.4f\n", double(agree) / double(world.lines.size()));
    return Bench::RunWithRatios(argc, argv,
                                {{"sight_lines_vs_libtcod", "BM_SightLines", "BM_SightLinesLibtcod"},
                                 {"patch_removal_vs_rebuild", "BM_PatchRemoval", "BM_PatchRebuild"}});
}
