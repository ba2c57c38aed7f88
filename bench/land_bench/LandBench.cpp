// Land patches and pieces: how fast a patch's mesh goes into the grid and
// how close a whole-map merge comes to copying its bytes.
//
// - BM_Rasterize: a 40 x 25 quad grid (2,000 triangles) over 1,000 x 1,000
//   units of a 512 x 512 heightmap, rasterised by the patch code (each
//   triangle visits only the samples of its own box); BM_RasterizeBrute
//   tests every sample under the mesh against every triangle, in the same
//   order, so both write the same heights (checked before timing).
// - BM_Merge: a 512 x 512 piece merged into a landscape of the same grid;
//   BM_MergeMemcpy copies the same 1 MiB of cells. The merge's per-cell cost
//   (the inverse placement, the bilinear sample of the piece, the higher-
//   ground test) is what separates it from the bound.
#include "bench/RatioReporter.h"

#include "entity/terrain/eHeightmap.h"
#include "entity/extenders/eLandPatchExtender.h"
#include "geometry/eMatrix.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

using Terrain::eHeightmap;

struct eMesh
{
    std::vector<Vector3> points;
    std::vector<uint16_t> indices;
};

// A rolling sheet of 40 x 25 quads from (500, 500) to (1500, 1500).
const eMesh& Mesh()
{
    static const eMesh mesh = [] {
        eMesh m;
        const int nx = 40, ny = 25;
        for (int j = 0; j <= ny; ++j)
            for (int i = 0; i <= nx; ++i) {
                const float x = 500.0f + 1000.0f * float(i) / float(nx), y = 500.0f + 1000.0f * float(j) / float(ny);
                m.points.push_back({x, y, 30.0f * std::sin(x * 0.01f) * std::cos(y * 0.013f) - 10.0f});
            }
        for (int j = 0; j < ny; ++j)
            for (int i = 0; i < nx; ++i) {
                const uint16_t a = uint16_t(j * (nx + 1) + i), b = uint16_t(a + 1), c = uint16_t(a + nx + 1),
                               d = uint16_t(c + 1);
                m.indices.insert(m.indices.end(), {a, b, d, a, d, c});
            }
        return m;
    }();
    return mesh;
}

eRefPtr<eHeightmap> Grid(int side)
{
    eRefPtr<eHeightmap> map = eRefPtr<eHeightmap>::Adopt(new eHeightmap());
    map->Grow({side, side}, {0, 0}, false);
    return map;
}

// Every sample under the mesh's box against every triangle, in triangle order.
void RasterizeBrute(eHeightmap& map, const eMesh& mesh)
{
    eHeightmap::Level& l = map.EditLevel(0);
    const float c = float(l.cellSize);
    float minX = 1e30f, minY = 1e30f, maxX = -1e30f, maxY = -1e30f;
    for (const Vector3& p : mesh.points)
        minX = std::min(minX, p.x), minY = std::min(minY, p.y), maxX = std::max(maxX, p.x), maxY = std::max(maxY, p.y);
    const int x0 = std::max(0, int(minX / c)), x1 = std::min(l.width - 1, int(maxX / c) + 1);
    const int y0 = std::max(0, int(minY / c)), y1 = std::min(l.height - 1, int(maxY / c) + 1);
    for (size_t t = 0; t + 2 < mesh.indices.size(); t += 3) {
        const Vector3 &a = mesh.points[mesh.indices[t]], &b = mesh.points[mesh.indices[t + 1]],
                      &p = mesh.points[mesh.indices[t + 2]];
        const Vector3 n = Vector3::Cross(b - a, p - a);
        const float area = (b.x - a.x) * (p.y - a.y) - (b.y - a.y) * (p.x - a.x);
        for (int j = y0; j <= y1; ++j)
            for (int i = x0; i <= x1; ++i) {
                const float x = float(i) * c, y = float(j) * c;
                const float e0 = (b.x - a.x) * (y - a.y) - (b.y - a.y) * (x - a.x);
                const float e1 = (p.x - b.x) * (y - b.y) - (p.y - b.y) * (x - b.x);
                const float e2 = (a.x - p.x) * (y - p.y) - (a.y - p.y) * (x - p.x);
                const bool inside = area >= 0.0f ? (e0 >= 0.0f && e1 >= 0.0f && e2 >= 0.0f)
                                                 : (e0 <= 0.0f && e1 <= 0.0f && e2 <= 0.0f);
                if (!inside)
                    continue;
                const float h = a.z - (n.x * (x - a.x) + n.y * (y - a.y)) / n.z;
                l.At(i, j).height = int16_t(std::clamp(h, -32768.0f, 32767.0f));
            }
    }
}

void Check()
{
    eRefPtr<eHeightmap> ours = Grid(512), brute = Grid(512);
    Point2i first{0, 0}, last{-1, -1};
    Entity::RasterizeLand(*ours, Mesh().points, Mesh().indices, {}, first, last);
    RasterizeBrute(*brute, Mesh());
    const auto& a = ours->GetLevel(0).cells;
    const auto& b = brute->GetLevel(0).cells;
    for (size_t i = 0; i < a.size(); ++i)
        if (a[i].height != b[i].height) {
            std::fprintf(stderr, "land_bench: the raster and the brute force differ at cell %zu\n", i);
            std::exit(1);
        }
}

void BM_Rasterize(benchmark::State& state)
{
    eRefPtr<eHeightmap> map = Grid(512);
    for (auto _ : state) {
        Point2i first{0, 0}, last{-1, -1};
        Entity::RasterizeLand(*map, Mesh().points, Mesh().indices, {}, first, last);
        benchmark::DoNotOptimize(map->GetLevel(0).cells.data());
    }
}

void BM_RasterizeBrute(benchmark::State& state)
{
    eRefPtr<eHeightmap> map = Grid(512);
    for (auto _ : state) {
        RasterizeBrute(*map, Mesh());
        benchmark::DoNotOptimize(map->GetLevel(0).cells.data());
    }
}

// A 512 x 512 piece of rolling ground, as a land entity carries it.
eRefPtr<eHeightmap> Piece()
{
    eRefPtr<eHeightmap> piece = Grid(512);
    eHeightmap::Level& l = piece->EditLevel(0);
    for (int j = 0; j < l.height; ++j)
        for (int i = 0; i < l.width; ++i)
            l.At(i, j).height = int16_t(40.0f * std::sin(float(i) * 0.05f) * std::cos(float(j) * 0.04f));
    return piece;
}

void BM_Merge(benchmark::State& state)
{
    eRefPtr<eHeightmap> piece = Piece();
    eRefPtr<eHeightmap> land = Grid(512);
    for (auto _ : state) {
        // Below every height of the piece, so each cell is written.
        for (eHeightmap::Cell& cell : land->EditLevel(0).cells)
            cell.height = eHeightmap::kNoGround;
        land->Merge(*piece, Vector3(0, 0, 0), Matrix34::Identity, nullptr, "bench");
        benchmark::DoNotOptimize(land->GetLevel(0).cells.data());
    }
}

void BM_MergeMemcpy(benchmark::State& state)
{
    eRefPtr<eHeightmap> piece = Piece();
    eRefPtr<eHeightmap> land = Grid(512);
    const size_t bytes = piece->GetLevel(0).cells.size() * sizeof(eHeightmap::Cell);
    for (auto _ : state) {
        for (eHeightmap::Cell& cell : land->EditLevel(0).cells)
            cell.height = eHeightmap::kNoGround;
        std::memcpy(land->EditLevel(0).cells.data(), piece->GetLevel(0).cells.data(), bytes);
        benchmark::DoNotOptimize(land->GetLevel(0).cells.data());
    }
}

BENCHMARK(BM_Rasterize);
BENCHMARK(BM_RasterizeBrute);
BENCHMARK(BM_Merge);
BENCHMARK(BM_MergeMemcpy);

} // namespace

int main(int argc, char** argv)
{
    Check();
    return Bench::RunWithRatios(argc, argv,
                                {{"land_raster_vs_every_sample_every_triangle", "BM_Rasterize", "BM_RasterizeBrute"},
                                 {"heightmap_merge_512_vs_memcpy_bound", "BM_Merge", "BM_MergeMemcpy"}});
}
