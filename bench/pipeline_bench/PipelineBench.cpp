// A frame of 10,000 primitives: made, queued into four layers, sorted and
// drawn to a recording device, then returned at the layers' clear. Beside
// it, the two hot parts against outside references on the same work: the
// primitive pool against std::pmr::unsynchronized_pool_resource (10,000
// primitives made and destroyed a frame), and the layers' key sort against
// std::stable_sort on the same keys (the opaque layers' material-depth keys
// and the alpha layer's depth keys). The figures are the reference's time
// over ours in the same run: "ratio <name> <value>" lines at the end (above
// 1 when ours is faster).
#include "core/eErrors.h"
#include "io/eIOInit.h"
#include "platform/gfx/eRecordingDevice.h"
#include "render/eCamera.h"
#include "render/eLayer.h"
#include "render/eLayerSort.h"
#include "render/eMaterial.h"
#include "render/ePipeline.h"
#include "render/ePrimitive.h"
#include "render/eRenderDevice.h"

#include "bench/RatioReporter.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <memory_resource>
#include <random>
#include <string>
#include <stdexcept>
#include <vector>

using namespace Render;

namespace {

constexpr int kPrimitives = 10000;

void Throw(const char* message, const char*)
{
    throw std::runtime_error(message);
}

// --- making and destroying a frame's primitives ----------------------------------

void Fill(ePrimitive& p, int i)
{
    p.layer = i & 3;
    p.stateKey = uint16_t(0x100 | (i % 7));
    p.depthKey = uint16_t(i * 7919);
    p.primitiveCount = 2;
}

// The layers give their primitives back in their sorted order, not in the
// order they were made: both allocators see the same shuffled releases.
const std::vector<int>& ReleaseOrder()
{
    static const std::vector<int> order = [] {
        std::vector<int> order(kPrimitives);
        for (int i = 0; i < kPrimitives; ++i)
            order[size_t(i)] = i;
        std::shuffle(order.begin(), order.end(), std::mt19937(7));
        return order;
    }();
    return order;
}

void PoolFrame(std::vector<ePrimitive*>& frame)
{
    for (int i = 0; i < kPrimitives; ++i) {
        ePrimitive* p = new ePrimitive();
        Fill(*p, i);
        frame.push_back(p);
    }
    benchmark::DoNotOptimize(frame.data());
    for (int i : ReleaseOrder())
        delete frame[size_t(i)];
    frame.clear();
}

void PmrFrame(std::pmr::unsynchronized_pool_resource& resource, std::vector<ePrimitive*>& frame)
{
    for (int i = 0; i < kPrimitives; ++i) {
        void* memory = resource.allocate(sizeof(ePrimitive), alignof(ePrimitive));
        ePrimitive* p = new (memory) ePrimitive();
        Fill(*p, i);
        frame.push_back(p);
    }
    benchmark::DoNotOptimize(frame.data());
    for (int i : ReleaseOrder()) {
        ePrimitive* p = frame[size_t(i)];
        p->~ePrimitive();
        resource.deallocate(p, sizeof(ePrimitive), alignof(ePrimitive));
    }
    frame.clear();
}

void BM_PrimitivePool(benchmark::State& state)
{
    std::vector<ePrimitive*> frame;
    frame.reserve(kPrimitives);
    for (auto _ : state)
        PoolFrame(frame);
    state.SetItemsProcessed(int64_t(state.iterations()) * kPrimitives);
}
BENCHMARK(BM_PrimitivePool)->Unit(benchmark::kMicrosecond);

void BM_PmrPoolResource(benchmark::State& state)
{
    std::pmr::unsynchronized_pool_resource resource;
    std::vector<ePrimitive*> frame;
    frame.reserve(kPrimitives);
    for (auto _ : state)
        PmrFrame(resource, frame);
    state.SetItemsProcessed(int64_t(state.iterations()) * kPrimitives);
}
BENCHMARK(BM_PmrPoolResource)->Unit(benchmark::kMicrosecond);

// --- the layers' sorts --------------------------------------------------------------

// The keys of a frame's opaque layer: 24 pass keys, 150 textures, any depth;
// and of the alpha layer: depth only, farthest first.
std::vector<eSortEntry> MakeKeys(bool depthOnly)
{
    static std::vector<eOperation> operations(kPrimitives);
    std::mt19937 random(depthOnly ? 12 : 1);
    std::vector<eSortEntry> entries(kPrimitives);
    for (int i = 0; i < kPrimitives; ++i) {
        const uint16_t depth = uint16_t(random());
        const uint64_t key = depthOnly ? uint64_t(65535u - depth)
                                       : MaterialSortKey(0x1000101u + uint32_t(random() % 24) * 0x10000u,
                                                         uint16_t(random() % 150), depth);
        entries[size_t(i)] = {key, &operations[size_t(i)]};
    }
    return entries;
}

void SortOurs(eKeySort& sort, std::vector<eSortEntry>& entries)
{
    sort.Sort(entries.data(), entries.size());
    benchmark::DoNotOptimize(entries.data());
}

void SortStable(std::vector<eSortEntry>& entries)
{
    std::stable_sort(entries.begin(), entries.end(),
                     [](const eSortEntry& a, const eSortEntry& b) { return a.key < b.key; });
    benchmark::DoNotOptimize(entries.data());
}

void BM_LayerSort(benchmark::State& state)
{
    const std::vector<eSortEntry> keys = MakeKeys(state.range(0) != 0);
    eKeySort sort;
    std::vector<eSortEntry> entries;
    for (auto _ : state) {
        entries = keys;
        SortOurs(sort, entries);
    }
    state.SetLabel(state.range(0) ? "alpha depth" : "material depth");
}
BENCHMARK(BM_LayerSort)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

void BM_StableSort(benchmark::State& state)
{
    const std::vector<eSortEntry> keys = MakeKeys(state.range(0) != 0);
    std::vector<eSortEntry> entries;
    for (auto _ : state) {
        entries = keys;
        SortStable(entries);
    }
    state.SetLabel(state.range(0) ? "alpha depth" : "material depth");
}
BENCHMARK(BM_StableSort)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// --- the whole frame ----------------------------------------------------------------

struct eFrameWorld
{
    Gfx::eRecordingDevice device;
    std::unique_ptr<eRenderDevice> wrapper;
    std::unique_ptr<ePipeline> pipeline;
    std::vector<std::unique_ptr<eMaterial>> materials;

    eFrameWorld()
    {
        device.SetVideoMemoryBudget(0);
        wrapper = std::make_unique<eRenderDevice>(&device, nullptr);
        SetRenderDevice(wrapper.get());
        RegisterLayerFactories();
        // The materials compile their shader variants from the shipped sources.
        IO::MountFolder(std::string(TARRINE_SOURCE_DIR) + "/data/resource/shader", "resource/shader/");
        PerspectiveCamera.SetFov(1.0f);
        PerspectiveCamera.LookAt({0, -500, 500}, {0, 0, 0}, 0, true);
        pipeline = std::make_unique<ePipeline>(false);
        for (int i = 0; i < 24; ++i) {
            materials.push_back(std::make_unique<eMaterial>());
            materials.back()->SetBlendMode(i % 4);
        }
    }
    ~eFrameWorld()
    {
        pipeline.reset();
        SetRenderDevice(nullptr);
    }

    void Frame()
    {
        static constexpr int32_t kLayers[4] = {LayerEntityOpaque, LayerEntityAlphaTest, LayerAlpha, LayerDialog};
        for (int i = 0; i < kPrimitives; ++i) {
            ePrimitive* p = new ePrimitive();
            Fill(*p, i);
            p->layer = kLayers[i & 3];
            p->SetMaterial(materials[size_t(i % 24)].get());
            p->stateKey = materials[size_t(i % 24)]->StateKey(0);
            p->Submit(*pipeline);
        }
        pipeline->RenderLayers(true);
        device.calls.clear();
    }
};

void BM_Frame(benchmark::State& state)
{
    eFrameWorld world;
    for (auto _ : state)
        world.Frame();
    state.SetItemsProcessed(int64_t(state.iterations()) * kPrimitives);
}
BENCHMARK(BM_Frame)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    Core::SetFatalErrorHandler(&Throw);
    benchmark::Initialize(&argc, argv);
    Bench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    const struct
    {
        const char* name;
        const char* reference;
        const char* ours;
    } ratios[] = {
        {"primitive_pool", "BM_PmrPoolResource", "BM_PrimitivePool"},
        {"opaque_layer_sort", "BM_StableSort/0", "BM_LayerSort/0"},
        {"alpha_layer_sort", "BM_StableSort/1", "BM_LayerSort/1"},
    };
    // The console report may leave its last line open; the ratio lines start fresh.
    std::printf("\n");
    for (const auto& ratio : ratios) {
        const auto reference = reporter.seconds.find(ratio.reference), ours = reporter.seconds.find(ratio.ours);
        if (reference != reporter.seconds.end() && ours != reporter.seconds.end() && ours->second > 0)
            std::printf("ratio %s %.3f\n", ratio.name, reference->second / ours->second);
    }
    return 0;
}
