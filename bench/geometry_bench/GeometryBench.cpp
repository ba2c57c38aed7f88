// The pair dispatch on a mix of area and volume pairs, and the frustum's
// 26-axis box test against the six-plane test (the reference: the cheapest
// conservative cull) over the same random boxes. The ratio (the six-plane
// test's time over the exact test's) is printed last.
#include "geometry/eCompoundBounds.h"
#include "geometry/eViewFrustum.h"

#include "bench/RatioReporter.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <random>
#include <vector>

namespace {

// Makes one shape from the generator's next numbers, flat when area is set and solid otherwise,
// and hands ownership to the caller. A solid's height is scaled to -10..10, which keeps the
// volumes near the plane of the areas.
std::unique_ptr<eBoundingObject> RandomShape(std::mt19937& rng, bool area)
{
    std::uniform_real_distribution<float> pos(-50, 50), size(0.5f, 6), unit(0, 1);
    const Vector2 c(pos(rng), pos(rng));
    // A float distribution can round up to its upper bound, and 1 * 4 would give 4; the remainder
    // folds that back to 0, so kind stays in 0..3.
    const int kind = int(unit(rng) * 4) % 4;
    if (area) {
        switch (kind) {
        // Sizes are at least 0.5, so the second corner lies beyond the first on both axes.
        case 0: return std::make_unique<eBoundingBox2>(c, c + Vector2(size(rng), size(rng)));
        case 1: return std::make_unique<eBoundingCircle2>(c, size(rng));
        case 2: return std::make_unique<eBoundingCapsule2>(c, c + Vector2(size(rng), size(rng)), size(rng) * 0.3f);
        default: {
            const float a = unit(rng) * 6.2831853f;
            return std::make_unique<eBoundingObb2>(c, Vector2(std::cos(a), std::sin(a)), size(rng), size(rng));
        }
        }
    }
    const Vector3 p(c.x, c.y, pos(rng) * 0.2f);
    switch (kind) {
    case 0: return std::make_unique<eBoundingSphere3>(p, size(rng));
    case 1: return std::make_unique<eBoundingCapsule3>(p, p + Vector3(size(rng), size(rng), size(rng)), size(rng) * 0.3f);
    case 2: {
        auto l = std::make_unique<eBoundingLozenge3>();
        l->SetAngles(unit(rng) * 360, unit(rng) * 30);
        l->rectangle.origin = p;
        l->rectangle.length0 = size(rng);
        l->rectangle.length1 = size(rng);
        l->radius = size(rng) * 0.3f;
        return l;
    }
    // Kind 3 is a sphere again, at half the radius, so about half of the volumes are spheres.
    default: return std::make_unique<eBoundingSphere3>(p, size(rng) * 0.5f);
    }
}

void BM_DispatchMixedPairs(benchmark::State& state)
{
    std::mt19937 rng(1);
    std::vector<std::unique_ptr<eBoundingObject>> shapes;
    for (int i = 0; i < 512; ++i)
        shapes.push_back(RandomShape(rng, i % 2 == 0));
    // The codes are read before the loop so that only the dispatch and the pair test are timed.
    std::vector<int> codes;
    for (const auto& s : shapes)
        codes.push_back(s->GetType());
    size_t i = 0, met = 0;
    for (auto _ : state) {
        // With 512 shapes, 7i + 3 has the opposite parity to i, so each pair joins an area with a
        // volume and no shape meets itself: i = 0 gives shapes 0 and 3, i = 1 gives 1 and 10.
        const size_t a = i % shapes.size(), b = (i * 7 + 3) % shapes.size();
        met += eBoundingObject::Intersect(codes[a], *shapes[a], codes[b], *shapes[b]);
        ++i;
    }
    benchmark::DoNotOptimize(met);
    state.SetItemsProcessed(int64_t(state.iterations()));
}
BENCHMARK(BM_DispatchMixedPairs);

struct FrustumFixture
{
    Matrix44 viewProjection, inverse;
    eViewFrustum frustum;
    std::vector<Box3> boxes;

    FrustumFixture()
    {
        // A camera at the origin looking along +x, 90 degrees wide, depth 1..500.
        Matrix44 view;
        // Vectors are rows here: world x becomes depth, y goes to the right and z goes up.
        view.m[0] = 0; view.m[1] = 0; view.m[2] = 1;
        view.m[4] = 1; view.m[5] = 0; view.m[6] = 0;
        view.m[8] = 0; view.m[9] = 1; view.m[10] = 0;
        Matrix44 proj;
        for (float& v : proj.m)
            v = 0;
        const float n = 1, f = 500;
        proj.m[0] = 1;
        proj.m[5] = 1;
        // Depth maps to 0..1 after the division by w, which is the view depth: at 1 it gives
        // 500/499 - 500/499 = 0, at 500 it gives 500/500 = 1.
        proj.m[10] = f / (f - n);
        proj.m[11] = 1;
        proj.m[14] = -n * f / (f - n);
        Matrix44::Multiply(viewProjection, view, proj);
        Matrix44::Invert(inverse, viewProjection);
        frustum.Build(viewProjection, inverse);
        std::mt19937 rng(2);
        // The spread reaches behind the camera and past the far plane, so both tests meet boxes to
        // reject.
        std::uniform_real_distribution<float> pos(-600, 600), size(1, 40);
        for (int i = 0; i < 4096; ++i) {
            const Vector3 mn(pos(rng), pos(rng), pos(rng) * 0.2f);
            boxes.emplace_back(mn, mn + Vector3(size(rng), size(rng), size(rng)));
        }
    }
};

void BM_FrustumBoxExact(benchmark::State& state)
{
    // Built on the first call and kept for later runs; the fixed seed gives the six-plane
    // benchmark's own fixture the same boxes.
    static const FrustumFixture fixture;
    size_t i = 0, visible = 0;
    for (auto _ : state) {
        // The mask wraps the index because there are exactly 4096 boxes, a power of two.
        visible += fixture.frustum.IntersectsBox(fixture.boxes[i++ & 4095]);
    }
    benchmark::DoNotOptimize(visible);
    state.SetItemsProcessed(int64_t(state.iterations()));
}
BENCHMARK(BM_FrustumBoxExact);

void BM_FrustumBoxPlanes(benchmark::State& state)
{
    static const FrustumFixture fixture;
    size_t i = 0, visible = 0;
    for (auto _ : state) {
        // Negated to count the boxes kept, as the exact test does. A box near a frustum edge can
        // miss the frustum without lying wholly outside one plane, so this count may be higher.
        visible += !fixture.frustum.BoxOutsidePlanes(fixture.boxes[i++ & 4095]);
    }
    benchmark::DoNotOptimize(visible);
    state.SetItemsProcessed(int64_t(state.iterations()));
}
BENCHMARK(BM_FrustumBoxPlanes);

} // namespace

int main(int argc, char** argv)
{
    return Bench::RunWithRatios(argc, argv,
                                {{"frustum_box_exact_vs_six_planes", "BM_FrustumBoxExact", "BM_FrustumBoxPlanes"}});
}
