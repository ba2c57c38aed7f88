// The terrain's hot paths against outside references on the same data:
// - height and normal queries on a 1025 x 1025 grid against a plain array
//   blended the same way (equal results, checked before timing);
// - segments of 100 to 4000 units, on the landscape (composed from a piece,
//   level 0 only) and on the piece itself with its level pyramid, against
//   Bullet's btHeightfieldTerrainShape raycast on the same heights (the
//   share of segments whose hit or miss agrees is printed before timing);
// - one grass frame with 100 visible clusters (culling, distance sort and
//   the index rewrite of every visible instance) against writing each of
//   the same instances' 3 x 4 transform, the per-frame bound of drawing
//   them instanced.
// Height and normal are timed interleaved with their reference. What costs
// the difference to the plain blend (about 0.65 and 0.8 of its speed): the
// query takes any point, so the truncation holds NaN and huge values to the
// grid's range, and the grid is found through the level list, checked for
// cells, at each call. The segments agree with Bullet's hits but for a few
// grazing ones (the walk samples a bilinear surface, Bullet two triangles a
// cell). The grass frame sorts its instances and copies 36 indices each,
// where an instanced draw writes 12 floats: about a quarter of the bound's speed.
#include "core/eConsoleVar.h"
#include "entity/terrain/eHeightmap.h"
#include "entity/terrain/eHeightmapFile.h"
#include "entity/terrain/eSceneGrass.h"
#include "entity/eSkeleton.h"
#include "entity/terrain/eTerritory.h"
#include "geometry/eMatrix.h"
#include "io/eIOStreamMemory.h"
#include "render/eCamera.h"
#include "scene/eSceneState.h"

#include "bench/RatioReporter.h"

#include <BulletCollision/CollisionShapes/btHeightfieldTerrainShape.h>
#include <BulletCollision/NarrowPhaseCollision/btRaycastCallback.h>
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <vector>

namespace {

constexpr int kSide = 1025;
constexpr int kCell = 10;

float Ground(float x, float y)
{
    return std::round(40.0f * std::sin(x * 0.0011f) * std::cos(y * 0.0013f) + 18.0f * std::sin((x + y) * 0.0031f) +
                      6.0f * std::sin(x * 0.011f) * std::sin(y * 0.009f));
}

struct eWorld
{
    eRefPtr<Terrain::eHeightmap> piece;
    std::vector<float> plain; // the same heights, row by row
    std::vector<Vector3> points;
    std::vector<std::pair<Vector3, Vector3>> segments;
    std::unique_ptr<btHeightfieldTerrainShape> bullet;
    float low = 0, high = 0;

    eWorld()
    {
        HeightmapFile::eWriter w;
        w.Header(kCell, 1, kSide, kSide, 0.0f, 0.0f);
        for (int j = 0; j < kSide; ++j)
            for (int i = 0; i < kSide; ++i) {
                const float h = Ground(float(i * kCell), float(j * kCell));
                w.Cell(int16_t(h), 1, 1);
                plain.push_back(h);
            }
        // The pyramid is built in a started scene.
        Scene::SetStarted(true);
        piece = eRefPtr<Terrain::eHeightmap>::Adopt(new Terrain::eHeightmap());
        IO::eBufferStream stream(w.bytes.data(), uint32_t(w.bytes.size()), -1);
        piece->Read(stream);
        Terrain::CreateTerritory();
        Terrain::GetTerritory()->GetHeightmap().Merge(*piece, Vector3(), Matrix34::Identity, nullptr);
        low = piece->minHeight, high = piece->maxHeight;
        // The raw heights (the reader lifted nothing: all are real ground).
        for (int j = 0; j < kSide; ++j)
            for (int i = 0; i < kSide; ++i)
                plain[size_t(j) * kSide + size_t(i)] = piece->GetLevel(0).At(i, j).height;

        std::mt19937 rng(5);
        std::uniform_real_distribution<float> where(0.0f, float((kSide - 1) * kCell));
        for (int k = 0; k < 4096; ++k)
            points.push_back({where(rng), where(rng), 0.0f});
        std::uniform_real_distribution<float> length(100.0f, 4000.0f), angle(0.0f, 6.2831853f), drop(20.0f, 300.0f);
        while (segments.size() < 1024) {
            const Vector3 from(where(rng), where(rng), high + 20.0f);
            const float l = length(rng), a = angle(rng);
            const Vector3 to = from + Vector3(std::cos(a) * l, std::sin(a) * l, -(high - low) - drop(rng));
            if (to.x < 0 || to.y < 0 || to.x > float((kSide - 1) * kCell) || to.y > float((kSide - 1) * kCell))
                continue;
            segments.push_back({from, to});
        }
        bullet = std::make_unique<btHeightfieldTerrainShape>(kSide, kSide, plain.data(), low, high, 2, false);
        bullet->setLocalScaling(btVector3(kCell, kCell, 1));
        bullet->buildAccelerator();
    }

    float PlainHeight(float x, float y) const
    {
        const float c = float(kCell);
        const int cx = int(x) / kCell, cy = int(y) / kCell;
        auto at = [this](int i, int j) {
            i = std::clamp(i, 0, kSide - 1), j = std::clamp(j, 0, kSide - 1);
            return plain[size_t(j) * kSide + size_t(i)];
        };
        const float fx = x / c - float(cx), fy = y / c - float(cy);
        const float a = at(cx, cy) + (at(cx, cy + 1) - at(cx, cy)) * fy;
        const float b = at(cx + 1, cy) + (at(cx + 1, cy + 1) - at(cx + 1, cy)) * fy;
        return a + (b - a) * fx;
    }
    Vector3 PlainNormal(float x, float y) const
    {
        Vector3 n(PlainHeight(x - 5, y) - PlainHeight(x + 5, y), PlainHeight(x, y - 5) - PlainHeight(x, y + 5), 10.0f);
        Vector3::Normalize(n);
        return n;
    }
    // Bullet's nearest hit along the segment, as a fraction; 2 for none.
    float BulletHit(const Vector3& from, const Vector3& to) const
    {
        const float mid = (low + high) * 0.5f, half = float((kSide - 1) * kCell) * 0.5f;
        const btVector3 a(from.x - half, from.y - half, from.z - mid), b(to.x - half, to.y - half, to.z - mid);
        struct eNearest : btTriangleRaycastCallback
        {
            eNearest(const btVector3& a, const btVector3& b) : btTriangleRaycastCallback(a, b) {}
            btScalar reportHit(const btVector3&, btScalar fraction, int, int) override
            {
                nearest = std::min(nearest, float(fraction));
                return fraction;
            }
            float nearest = 2.0f;
        } callback(a, b);
        bullet->performRaycast(&callback, a, b);
        return callback.nearest;
    }
};

eWorld& World()
{
    static eWorld world;
    return world;
}

void Check()
{
    eWorld& w = World();
    for (const Vector3& p : w.points) {
        if (w.piece->GetHeight(p, 0) != w.PlainHeight(p.x, p.y) ||
            !Vector3::Equals(w.piece->GetNormal(p, 0), w.PlainNormal(p.x, p.y))) {
            std::fprintf(stderr, "height or normal differs from the plain blend at %f %f\n", p.x, p.y);
            std::exit(1);
        }
    }
    int agree = 0, agreeLand = 0;
    for (const auto& [from, to] : w.segments) {
        Vector3 hit;
        const bool bullet = w.BulletHit(from, to) <= 1.0f;
        agree += w.piece->Intersect(from, to, &hit, w.piece->LastLevel()) == bullet;
        agreeLand += Terrain::GetTerritory()->IntersectRay(from, to, hit) == bullet;
    }
    std::printf("segments whose hit agrees with Bullet: piece %d of %zu, landscape %d of %zu\n", agree,
                w.segments.size(), agreeLand, w.segments.size());
}

void BM_Height(benchmark::State& state)
{
    eWorld& w = World();
    float sum = 0;
    for (auto _ : state)
        for (const Vector3& p : w.points)
            sum += w.piece->GetHeight(p, 0);
    benchmark::DoNotOptimize(sum);
}

void BM_HeightPlain(benchmark::State& state)
{
    eWorld& w = World();
    float sum = 0;
    for (auto _ : state)
        for (const Vector3& p : w.points)
            sum += w.PlainHeight(p.x, p.y);
    benchmark::DoNotOptimize(sum);
}

void BM_Normal(benchmark::State& state)
{
    eWorld& w = World();
    float sum = 0;
    for (auto _ : state)
        for (const Vector3& p : w.points)
            sum += w.piece->GetNormal(p, 0).z;
    benchmark::DoNotOptimize(sum);
}

void BM_NormalPlain(benchmark::State& state)
{
    eWorld& w = World();
    float sum = 0;
    for (auto _ : state)
        for (const Vector3& p : w.points)
            sum += w.PlainNormal(p.x, p.y).z;
    benchmark::DoNotOptimize(sum);
}

void BM_SegmentPiece(benchmark::State& state)
{
    eWorld& w = World();
    int hits = 0;
    Vector3 hit;
    for (auto _ : state)
        for (const auto& [from, to] : w.segments)
            hits += w.piece->Intersect(from, to, &hit, w.piece->LastLevel());
    benchmark::DoNotOptimize(hits);
}

void BM_SegmentLandscape(benchmark::State& state)
{
    eWorld& w = World();
    int hits = 0;
    Vector3 hit;
    for (auto _ : state)
        for (const auto& [from, to] : w.segments)
            hits += Terrain::GetTerritory()->IntersectRay(from, to, hit);
    benchmark::DoNotOptimize(hits);
}

void BM_SegmentBullet(benchmark::State& state)
{
    eWorld& w = World();
    float sum = 0;
    for (auto _ : state)
        for (const auto& [from, to] : w.segments)
            sum += w.BulletHit(from, to);
    benchmark::DoNotOptimize(sum);
}

// ---- grass: 100 clusters in view, each cell with a 30-vertex tuft.
struct eGrassWorld
{
    eRefPtr<Scene::Grass::eManager> grass = eRefPtr<Scene::Grass::eManager>::Adopt(new Scene::Grass::eManager());
    eCamera cameras[2];
    std::vector<float> transforms;

    eGrassWorld()
    {
        Scene::Grass::Pattern pattern;
        pattern.name = "bench";
        pattern.models.emplace_back();
        Scene::Grass::Model& model = pattern.models.back();
        model.built = true;
        model.vertices.assign(24, Scene::Grass::eGrassVertex{});
        for (int i = 0; i < 36; ++i)
            model.indices.push_back(uint16_t(i % 24));
        model.triangleCount = 12;
        model.box = Box3(Vector3(-7, -7, 0), Vector3(7, 7, 18));
        Scene::Grass::Patterns().push_back(pattern);
        // 10 x 10 clusters of 20 x 20 cells (4000 units a side), one tuft a cell.
        grass->ResetToBox(Box2(Vector2(0, 0), Vector2(4000, 4000)));
        for (Scene::Grass::Cell& cell : grass->cells)
            cell.flags = Scene::Grass::Cell::FlagGrass;
        grass->UpdateArea({0, 0, 200, 200});
        for (int k = 0; k < 2; ++k) {
            cameras[k].SetViewportSize(1024, 768);
            cameras[k].SetFov(1.2f);
            cameras[k].SetNearOverride(10);
            cameras[k].SetFarOverride(20000);
            cameras[k].LookAt(Vector3(2000.0f + float(k), -2500.0f, 3000.0f), Vector3(2000, 2000, 0), 0, true);
        }
        Scene::Grass::r_grassDistance.value = 100000.0f;
        transforms.resize(200 * 200 * 12);
    }
};

eGrassWorld& GrassWorld()
{
    static eGrassWorld world;
    return world;
}

void BM_GrassFrame(benchmark::State& state)
{
    eGrassWorld& g = GrassWorld();
    int k = 0;
    for (auto _ : state)
        g.grass->PrepareFrame(g.cameras[k++ & 1]);
    state.counters["clusters"] = g.grass->VisibleClusters();
}

void BM_GrassInstanceBound(benchmark::State& state)
{
    eGrassWorld& g = GrassWorld();
    const Vector3 eye = g.cameras[0].GetEye();
    for (auto _ : state) {
        float* out = g.transforms.data();
        for (int y = 0; y < g.grass->height; ++y)
            for (int x = 0; x < g.grass->width; ++x) {
                const Vector2 c = g.grass->Centre(x, y);
                const float angle = float(g.grass->At(x, y).rotation) * Scene::Grass::eManager::kTurnStep;
                const float cs = std::cos(angle), sn = std::sin(angle);
                const float d = (Vector3(c.x, c.y, 0.0f) - eye).LengthSq();
                const float row[12] = {cs, -sn, 0, c.x, sn, cs, 0, c.y, 0, 0, 1, d};
                std::copy(row, row + 12, out);
                out += 12;
            }
        benchmark::DoNotOptimize(g.transforms.data());
    }
}

// Both blends in each iteration, timed apart, so the machine's load hits both alike.
void BM_HeightInterleaved(benchmark::State& state)
{
    eWorld& w = World();
    float sum = 0;
    Bench::TimeInterleaved(
        state, 4,
        [&] {
            for (const Vector3& p : w.points)
                sum += w.piece->GetHeight(p, 0);
        },
        [&] {
            for (const Vector3& p : w.points)
                sum += w.PlainHeight(p.x, p.y);
        });
    benchmark::DoNotOptimize(sum);
}

void BM_NormalInterleaved(benchmark::State& state)
{
    eWorld& w = World();
    float sum = 0;
    Bench::TimeInterleaved(
        state, 2,
        [&] {
            for (const Vector3& p : w.points)
                sum += w.piece->GetNormal(p, 0).z;
        },
        [&] {
            for (const Vector3& p : w.points)
                sum += w.PlainNormal(p.x, p.y).z;
        });
    benchmark::DoNotOptimize(sum);
}

BENCHMARK(BM_HeightInterleaved);
BENCHMARK(BM_NormalInterleaved);
BENCHMARK(BM_Height);
BENCHMARK(BM_HeightPlain);
BENCHMARK(BM_Normal);
BENCHMARK(BM_NormalPlain);
BENCHMARK(BM_SegmentPiece);
BENCHMARK(BM_SegmentLandscape);
BENCHMARK(BM_SegmentBullet);
BENCHMARK(BM_GrassFrame);
BENCHMARK(BM_GrassInstanceBound);

} // namespace

int main(int argc, char** argv)
{
    Check();
    return Bench::RunWithRatios(argc, argv,
                                {{"segment_piece_vs_bullet_heightfield", "BM_SegmentPiece", "BM_SegmentBullet"},
                                 {"segment_landscape_vs_bullet_heightfield", "BM_SegmentLandscape", "BM_SegmentBullet"},
                                 {"grass_frame_vs_instance_write_bound", "BM_GrassFrame", "BM_GrassInstanceBound"}},
                                {{"height_vs_plain_bilinear", "BM_HeightInterleaved", "reference_over_ours"},
                                 {"normal_vs_plain_bilinear", "BM_NormalInterleaved", "reference_over_ours"}});
}
