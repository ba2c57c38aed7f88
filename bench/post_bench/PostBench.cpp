// Packing the render targets of a frame into the 1024 x 1024 atlas: the
// target manager's atlas (best area fit over the free rectangles, each
// request in the order it came, as a repack after a release does it)
// against stb_rect_pack's skyline packer on the same sizes in the same run.
// The sizes are those the interface asks for: unit views, the entity
// information and preview pictures, text buffers. Counters: the targets
// each packer placed and the share of the atlas they cover. The figures are
// stb_rect_pack's time over ours ("ratio atlas_pack_<n> <value>", last).
#include "bench/RatioReporter.h"
#include "render/eTarget.h"

#include <benchmark/benchmark.h>

#define STB_RECT_PACK_IMPLEMENTATION
#include <stb/stb_rect_pack.h>

#include <cstdint>
#include <vector>

namespace {

constexpr int kSide = Render::eTargetManager::kAtlasSide;

struct Size
{
    int w, h;
};

// n requests drawn from the interface's sizes with a fixed seed.
std::vector<Size> Requests(int n)
{
    static const Size kKinds[] = {{64, 64}, {96, 96}, {128, 96}, {48, 48}, {256, 32}, {128, 32},
                                  {192, 192}, {256, 256}, {80, 120}, {32, 32}, {160, 64}, {200, 150}};
    std::vector<Size> sizes;
    uint32_t state = 2024;
    for (int i = 0; i < n; ++i) {
        state = state * 1664525u + 1013904223u;
        sizes.push_back(kKinds[(state >> 16) % (sizeof kKinds / sizeof kKinds[0])]);
    }
    return sizes;
}

void Report(benchmark::State& state, const std::vector<Size>& sizes, int placed, long long area)
{
    state.counters["placed"] = placed;
    state.counters["requested"] = double(sizes.size());
    state.counters["covered_%"] = 100.0 * double(area) / (double(kSide) * kSide);
}

void BM_TargetAtlas(benchmark::State& state)
{
    const std::vector<Size> sizes = Requests(int(state.range(0)));
    Render::eTargetAtlas atlas(kSide);
    int placed = 0;
    long long area = 0;
    for (auto _ : state) {
        atlas.Reset();
        placed = 0;
        area = 0;
        for (const Size& size : sizes) {
            eIntRect rect;
            if (atlas.Place(size.w, size.h, rect)) {
                ++placed;
                area += (long long)size.w * size.h;
            }
        }
        benchmark::DoNotOptimize(atlas.FreeRects().data());
    }
    Report(state, sizes, placed, area);
}
BENCHMARK(BM_TargetAtlas)->Arg(16)->Arg(48)->Arg(96);

// The reference: stb_rect_pack over the same sizes, its nodes made once.
void BM_StbRectPack(benchmark::State& state)
{
    const std::vector<Size> sizes = Requests(int(state.range(0)));
    std::vector<stbrp_node> nodes(kSide);
    std::vector<stbrp_rect> rects(sizes.size());
    int placed = 0;
    long long area = 0;
    for (auto _ : state) {
        for (size_t i = 0; i < sizes.size(); ++i) {
            rects[i] = {};
            rects[i].id = int(i);
            rects[i].w = sizes[i].w;
            rects[i].h = sizes[i].h;
        }
        stbrp_context context;
        stbrp_init_target(&context, kSide, kSide, nodes.data(), int(nodes.size()));
        stbrp_pack_rects(&context, rects.data(), int(rects.size()));
        placed = 0;
        area = 0;
        for (const stbrp_rect& rect : rects)
            if (rect.was_packed) {
                ++placed;
                area += (long long)rect.w * rect.h;
            }
        benchmark::DoNotOptimize(rects.data());
    }
    Report(state, sizes, placed, area);
}
BENCHMARK(BM_StbRectPack)->Arg(16)->Arg(48)->Arg(96);

} // namespace

int main(int argc, char** argv)
{
    return Bench::RunWithRatios(argc, argv,
                                {{"atlas_pack_16", "BM_TargetAtlas/16", "BM_StbRectPack/16"},
                                 {"atlas_pack_48", "BM_TargetAtlas/48", "BM_StbRectPack/48"},
                                 {"atlas_pack_96", "BM_TargetAtlas/96", "BM_StbRectPack/96"}});
}
