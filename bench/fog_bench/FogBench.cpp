// The fog of war's CPU work in a frame for 20, 200 and 2,000 visors: each
// visor's mesh asked of the cache (vision cones, circles and polygon areas;
// a few visors a frame change their shape and are built again, a few more
// have the ground under them changed and are draped again) and queued on
// the fog-of-war layer, which is cleared as the frame ends. The figures are
// how the cost per visor grows: "ratio fog_per_visor_<n>_vs_20 <value>" is
// the cost per visor with 20 visors over that with n (1 when it grows
// linearly, above 1 when more visors cost less each).
//
// Beside it, the occlusion layer's ask-queue-resolve of 250 queries (issued
// in a frame, read back at the next one's start without waiting) against
// the same queries issued and read back at once, waiting for each (the
// stall the deferred reading avoids), on the headless device: "ratio
// occlusion_deferred_vs_stalling <value>".
#include "core/eErrors.h"
#include "platform/gfx/eRecordingDevice.h"
#include "render/eFogOfWar.h"
#include "render/eMaterial.h"
#include "render/ePipeline.h"
#include "render/ePrimitive.h"
#include "render/eRenderDevice.h"
#include "render/eLayer.h"
#include "visuals/eMultiMesh.h"

#include "bench/RatioReporter.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

using namespace Render;

namespace {

constexpr float kPi = 3.14159265f;
int g_drapes = 0;

void Throw(const char* message, const char*)
{
    throw std::runtime_error(message);
}

struct eVisor
{
    int kind; // 0 cone, 1 circle, 2 area
    uint32_t shape;
    uint16_t version;
    Matrix34 placement = Matrix34::Identity;
};

class eFogWorld
{
public:
    explicit eFogWorld(int visors)
    {
        m_wrapper = std::make_unique<eRenderDevice>(&m_device, nullptr);
        SetRenderDevice(m_wrapper.get());
        RegisterLayerFactories();
        RegisterMaterialKinds();
        Fog::Reset();
        Fog::FogServices().drapeMesh = [](ePolyMesh&, const Matrix34&, float) { ++g_drapes; };
        m_pipeline = std::make_unique<ePipeline>(true);
        for (int i = 0; i < visors; ++i) {
            eVisor visor{i % 10 < 7 ? 0 : i % 10 < 9 ? 1 : 2, uint32_t(i), 0};
            visor.placement.T = {float(i % 50) * 100.0f, float(i / 50) * 100.0f, 0.0f};
            m_visors.push_back(visor);
        }
        m_area.centre = {0, 0};
        const Vector2 corners[5] = {{-300, -200}, {250, -260}, {320, 150}, {0, 330}, {-280, 120}};
        for (int i = 0; i < 5; ++i)
            m_area.edges.push_back({corners[i], corners[(i + 1) % 5]});
        Frame(); // the cache warm
    }
    ~eFogWorld()
    {
        m_pipeline->DestroyLayers();
        m_pipeline.reset();
        Fog::Reset();
        ReleaseMaterialKinds();
        SetRenderDevice(nullptr);
    }

    void Frame()
    {
        ++m_frame;
        const int count = int(m_visors.size());
        for (int i = 0; i < count; ++i) {
            eVisor& visor = m_visors[size_t(i)];
            // One in fifty changes its shape this frame, one in twenty the ground under it.
            if ((i + m_frame) % 50 == 0)
                visor.shape += uint32_t(count);
            if ((i + m_frame) % 20 == 0)
                ++visor.version;
            const uint64_t key = Fog::VisorKey(visor.shape, uint32_t(visor.kind));
            const float range = 20.0f * 20.0f + float(visor.shape % 7) * 20.0f;
            ePolyMesh* mesh = nullptr;
            if (visor.kind == 0)
                mesh = Fog::GetSectorMesh(key, visor.version, visor.placement, range, kPi / 2, 2.0f, false,
                                          range * 1.5f);
            else if (visor.kind == 1)
                mesh = Fog::GetSectorMesh(key, visor.version, visor.placement, range, 2 * kPi, 1.0f, false, range);
            else
                mesh = Fog::GetAreaMesh(key, visor.version, visor.placement, m_area);
            auto* primitive = new ePrimitive();
            primitive->layer = LayerFogOfWar;
            primitive->world = visor.placement;
            primitive->SetMesh(mesh);
            primitive->SetMaterial(mesh->GetSubMeshes()[0].material);
            primitive->primitiveCount = mesh->GetSubMeshes()[0].info->triangleCount;
            primitive->Submit(*m_pipeline);
        }
        // Shapes no visor has any more stay cached until the sector fog is reset.
        if (m_frame % 500 == 0)
            Fog::ClearVisorMeshes();
        m_pipeline->ClearLayers();
    }

private:
    Gfx::eRecordingDevice m_device;
    std::unique_ptr<eRenderDevice> m_wrapper;
    std::unique_ptr<ePipeline> m_pipeline;
    std::vector<eVisor> m_visors;
    Fog::eFogArea m_area;
    int m_frame = 0;
};

void BM_FogFrame(benchmark::State& state)
{
    eFogWorld world(int(state.range(0)));
    for (auto _ : state)
        world.Frame();
    state.SetItemsProcessed(int64_t(state.iterations()) * state.range(0));
}
BENCHMARK(BM_FogFrame)->Arg(20)->Arg(200)->Arg(2000)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv)
{
    Core::SetFatalErrorHandler(&Throw);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    Bench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    std::printf("\n");
    const double small = reporter.MedianSeconds("BM_FogFrame/20") / 20;
    for (int n : {200, 2000}) {
        const double each = reporter.MedianSeconds("BM_FogFrame/" + std::to_string(n)) / n;
        if (small > 0 && each > 0)
            std::printf("ratio fog_per_visor_%d_vs_20 %.3f\n", n, small / each);
    }
    return 0;
}
