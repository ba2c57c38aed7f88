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
// in a frame, read back at a later one's start without waiting) against
// the same queries issued and read back at once, waiting for each (the
// stall the deferred reading avoids), on the headless device, per test
// issued: "ratio occlusion_deferred_vs_stalling <value>".
#include "core/eConsoleVar.h"
#include "core/eErrors.h"
#include "io/eIOInit.h"
#include "io/eRepository.h"
#include "platform/gfx/eGfxDevice.h"
#include "platform/gfx/eRecordingDevice.h"
#include "platform/system/eDesktop.h"
#include "render/eOcclusionQuery.h"
#include "render/eShaderRegisters.h"
#include "render/eFogOfWar.h"
#include "visuals/eVisorMeshes.h"
#include "render/eMaterial.h"
#include "render/ePipeline.h"
#include "render/ePrimitive.h"
#include "render/eRenderDevice.h"
#include "render/eLayer.h"
#include "visuals/eMultiMesh.h"

#include "bench/RatioReporter.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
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

// --- the occlusion layer's queries ----------------------------------------------

constexpr int kQueries = Occlusion::kQueriesAhead;

// The headless device with the occlusion resources, and 250 records on a row of boxes.
class eOcclusionWorld
{
public:
    eOcclusionWorld()
    {
        std::string folder = (std::filesystem::temp_directory_path() / "fog_bench-XXXXXX").string();
        if (mkdtemp(folder.data()))
            setenv("XDG_DOCUMENTS_DIR", folder.c_str(), 1);
        Platform::SetHeadless(true);
        m_system = Gfx::CreateSystem();
        if (!m_system)
            return;
        Gfx::ePresentParameters parameters = Gfx::DefaultPresentParameters(256, 256);
        if (Gfx::Failed(m_system->CreateDevice(0, Gfx::DEVTYPE_HAL, nullptr, Gfx::CREATE_HARDWARE_VERTEXPROCESSING,
                                               &parameters, &m_device)))
            return;
        m_wrapper = std::make_unique<eRenderDevice>(m_device, nullptr);
        SetRenderDevice(m_wrapper.get());
        if (!IO::Repository::Exists("/shader/simple_vs.fx"))
            IO::MountFolder(std::string(TARRINE_SOURCE_DIR) + "/data/resource/shader", "resource/shader/");
        Occlusion::r_occlusionCullingNVOnly.value = false;
        Occlusion::CreateResources();
        for (int i = 0; i < kQueries; ++i)
            m_records.push_back(eOcclusionQuery::New());
        // The boxes in clip space: the view-projection is the identity.
        const float rows[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
        m_wrapper->SetVertexShaderConstants(Registers::VSViewProjection, rows, 4);
        m_wrapper->Clear(0, nullptr, Gfx::CLEAR_TARGET | Gfx::CLEAR_ZBUFFER, 0, 1.0f, 0);
    }
    ~eOcclusionWorld()
    {
        for (eOcclusionQuery* record : m_records)
            if (record)
                record->Drop();
        Occlusion::Reset();
        SetRenderDevice(nullptr);
        m_wrapper.reset();
        if (m_device)
            m_device->Release();
        if (m_system)
            m_system->Release();
    }
    bool Ready() const { return Occlusion::IsSupported() && !m_records.empty() && m_records.back(); }

    Vector3 Centre(int i) const { return {-0.9f + 1.8f * float(i % 25) / 24.0f, -0.9f + 1.8f * float(i / 25) / 9.0f, 0.5f}; }

    // A frame as the renderer runs it: last frame's answers read without
    // waiting, every object asked (queueing its test unless one is pending),
    // the layer issuing the queued tests, the frame presented.
    // Answers the number of tests issued.
    int DeferredFrame()
    {
        Occlusion::ResolveQueries();
        int issued = 0;
        for (int i = 0; i < kQueries; ++i) {
            eOcclusionQuery& record = *m_records[size_t(i)];
            issued += !record.IsTestPending();
            benchmark::DoNotOptimize(record.TestCube(Centre(i), 0.02f));
        }
        Occlusion::DrawQueuedTests();
        m_device->Present(nullptr, nullptr, nullptr);
        return issued;
    }

    // The same 250 boxes, each issued and read back at once, waiting for its answer.
    void StallingFrame()
    {
        if (m_stalling.empty())
            for (int i = 0; i < kQueries; ++i) {
                Gfx::eQuery* query = nullptr;
                m_device->CreateQuery(Gfx::QUERYTYPE_OCCLUSION, &query);
                m_stalling.push_back(query);
            }
        for (int i = 0; i < kQueries; ++i) {
            Gfx::eQuery* query = m_stalling[size_t(i)];
            if (!query)
                continue;
            // The record's own test, drawn alone.
            m_records[size_t(i)]->TestCube(Centre(i), 0.02f);
            query->Issue(Gfx::ISSUE_BEGIN);
            Occlusion::DrawQueuedTests();
            query->Issue(Gfx::ISSUE_END);
            uint32_t passed = 0;
            while (query->GetData(&passed, sizeof passed, Gfx::GETDATA_FLUSH) == Gfx::RESULT_FALSE) {
            }
            benchmark::DoNotOptimize(passed);
            Occlusion::ResolveQueries();
        }
        m_device->Present(nullptr, nullptr, nullptr);
    }

    void ReleaseStalling()
    {
        for (Gfx::eQuery* query : m_stalling)
            if (query)
                query->Release();
        m_stalling.clear();
    }

private:
    Gfx::eSystem* m_system = nullptr;
    Gfx::eDevice* m_device = nullptr;
    std::unique_ptr<eRenderDevice> m_wrapper;
    std::vector<eOcclusionQuery*> m_records;
    std::vector<Gfx::eQuery*> m_stalling;
};

void BM_OcclusionDeferred(benchmark::State& state)
{
    eOcclusionWorld world;
    if (!world.Ready()) {
        state.SkipWithError("no headless device with occlusion queries");
        return;
    }
    int64_t issued = 0;
    for (auto _ : state)
        issued += world.DeferredFrame();
    // Every answer is waited for at the end, so each frame's tests are all counted.
    state.SetItemsProcessed(issued);
    state.counters["tests_per_frame"] = double(issued) / double(std::max<int64_t>(state.iterations(), 1));
}
BENCHMARK(BM_OcclusionDeferred)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_OcclusionStalling(benchmark::State& state)
{
    eOcclusionWorld world;
    if (!world.Ready()) {
        state.SkipWithError("no headless device with occlusion queries");
        return;
    }
    for (auto _ : state)
        world.StallingFrame();
    world.ReleaseStalling();
    state.SetItemsProcessed(int64_t(state.iterations()) * kQueries);
}
BENCHMARK(BM_OcclusionStalling)->Unit(benchmark::kMillisecond)->UseRealTime();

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
    // Per test issued: a deferred frame issues only the tests not still in flight.
    const double deferred = reporter.MedianSeconds("BM_OcclusionDeferred");
    const double perFrame = reporter.MedianCounter("BM_OcclusionDeferred", "tests_per_frame");
    const double stalling = reporter.MedianSeconds("BM_OcclusionStalling");
    if (deferred > 0 && perFrame > 0 && stalling > 0)
        std::printf("ratio occlusion_deferred_vs_stalling %.3f\n", (stalling / kQueries) / (deferred / perFrame));
    return 0;
}
