// Meshes: reading, adjacency and pooled drawing.
//
// - Parsing: a 256 x 256 grid in the chunked format (130,050 triangles in
//   two sub-meshes, 3.6 MB) read into a poly mesh with every check; the
//   reference copies the same bytes into buffers and nothing more, so
//   "ratio mesh_parse_vs_copy" tells how close the reader comes to a copy;
//   the MB/s are in the counters.
// - Adjacency: the mesh's neighbours across edges matched by position,
//   against meshoptimizer's meshopt_generateAdjacencyIndexBuffer on the same
//   grid (128 x 128, vertices split per quad so only positions join), in
//   "ratio mesh_adjacency".
// - 5,000 crates on the headless device: unpooled, every sub-mesh is a
//   primitive of its own; pooled, the crates register with the group-mesh
//   pool, which queues a few buffers. "ratio mesh_pool_queue" compares the
//   CPU time of queuing the frame (the crates, the pool, the layers'
//   primitives), "ratio mesh_pool_frame" whole frames drawn and read back
//   to wait for the GPU (on llvmpipe the vertex work, alike in both, weighs
//   most). The counter "draws" is the primitives the layers held.
#include "bench/RatioReporter.h"

#include "core/eConsoleVar.h"
#include "io/eIOStreamMemory.h"
#include "io/eIOInit.h"
#include "io/eRepository.h"
#include "io/resource/eResource.h"
#include "io/eResourceName.h"
#include "platform/gfx/eGfxDevice.h"
#include "platform/gfx/eRecordingDevice.h"
#include "platform/system/eDesktop.h"
#include "render/images/eBitmap.h"
#include "render/eCamera.h"
#include "render/eFrameServices.h"
#include "render/eHaze.h"
#include "render/images/eImage.h"
#include "render/eLayer.h"
#include "render/ePipeline.h"
#include "render/eRenderDevice.h"
#include "render/eSurface.h"
#include "visuals/eGroupMesh.h"
#include "visuals/eMeshAdjacency.h"
#include "visuals/eMeshFile.h"
#include "visuals/eMultiMesh.h"

#include <benchmark/benchmark.h>
#include <meshoptimizer.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

namespace {

// A side x side grid of quads at z = sin(x) cos(y), format 0x152.
struct eGrid
{
    std::vector<float> vertices; // 9 floats a vertex (the colour's bits in the seventh)
    std::vector<uint16_t> indices;
    int vertexCount = 0;
};

// Shared corners, or four vertices of its own per quad (split).
eGrid MakeGrid(int side, bool split)
{
    eGrid grid;
    auto vertex = [&](int x, int y) {
        const float colour = [] {
            const uint32_t c = 0xFF808080u;
            float f;
            std::memcpy(&f, &c, 4);
            return f;
        }();
        const float fx = float(x), fy = float(y);
        grid.vertices.insert(grid.vertices.end(), {fx, fy, std::sin(fx * 0.1f) * std::cos(fy * 0.1f), 0, 0, 1, colour,
                                                   fx / float(side), fy / float(side)});
        return uint16_t(grid.vertexCount++);
    };
    if (!split) {
        for (int y = 0; y <= side; ++y)
            for (int x = 0; x <= side; ++x)
                vertex(x, y);
    }
    for (int y = 0; y < side; ++y) {
        for (int x = 0; x < side; ++x) {
            uint16_t a, b, c, d;
            if (split) {
                a = vertex(x, y), b = vertex(x + 1, y), c = vertex(x, y + 1), d = vertex(x + 1, y + 1);
            } else {
                a = uint16_t(y * (side + 1) + x), b = uint16_t(a + 1), c = uint16_t(a + side + 1), d = uint16_t(c + 1);
            }
            grid.indices.insert(grid.indices.end(), {a, b, c, c, b, d});
        }
    }
    return grid;
}

std::string GridFile(const eGrid& grid)
{
    MeshFile::eWriter w;
    const float min[3] = {0, 0, -1}, max[3] = {255, 255, 1};
    w.Bounds(min, max);
    const uint32_t triangles = uint32_t(grid.indices.size() / 3);
    MeshFile::eSubMeshRecord r;
    r.format = 0x52; // no texture set, no material: the reader's own work is measured
    r.triangleCount = triangles / 2;
    w.SubMesh(r);
    r.firstTriangle = triangles / 2;
    r.triangleCount = triangles - triangles / 2;
    w.SubMesh(r);
    w.Vertices(uint32_t(grid.vertexCount), 36, 0, grid.vertices.data());
    w.Indices(grid.indices);
    return w.bytes;
}

// The renderer on a recording device: buffers with CPU copies and no draws.
struct eRecordingRenderer
{
    eRecordingRenderer() : wrapper(&device, nullptr) { SetRenderDevice(&wrapper); }
    ~eRecordingRenderer() { SetRenderDevice(nullptr); }
    Gfx::eRecordingDevice device;
    eRenderDevice wrapper;
};

void BM_MeshParse(benchmark::State& state)
{
    eRecordingRenderer renderer;
    std::string file = GridFile(MakeGrid(255, false));
    for (auto _ : state) {
        eRefPtr<ePolyMesh> mesh = eRefPtr<ePolyMesh>::Adopt(new ePolyMesh(false));
        IO::eBufferStream stream(file.data(), uint32_t(file.size()), -1);
        mesh->ReadChunks(stream, "/bench/grid.ply");
        benchmark::DoNotOptimize(mesh->GetVertexBuffer());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(file.size()));
}
BENCHMARK(BM_MeshParse)->Unit(benchmark::kMillisecond);

// The least a reader must do: the vertex and index bytes into device buffers.
void BM_MeshCopy(benchmark::State& state)
{
    eRecordingRenderer renderer;
    const eGrid grid = MakeGrid(255, false);
    const std::string file = GridFile(grid);
    for (auto _ : state) {
        eRefPtr<eVideoMesh> mesh = eRefPtr<eVideoMesh>::Adopt(new eVideoMesh());
        mesh->Create(0x152, grid.vertexCount, int32_t(grid.indices.size())); // 36 bytes, as stored
        std::memcpy(mesh->LockVertices(eVideoMesh::LockWrite, 0, 0), grid.vertices.data(), size_t(grid.vertexCount) * 36);
        mesh->UnlockVertices();
        std::memcpy(mesh->LockIndices(eVideoMesh::LockWrite, 0, 0), grid.indices.data(), grid.indices.size() * 2);
        mesh->UnlockIndices();
        benchmark::DoNotOptimize(mesh->GetVertexBuffer());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(file.size()));
}
BENCHMARK(BM_MeshCopy)->Unit(benchmark::kMillisecond);

const eGrid& AdjacencyGrid()
{
    static const eGrid grid = MakeGrid(128, true);
    return grid;
}

void BM_MeshAdjacency(benchmark::State& state)
{
    const eGrid& grid = AdjacencyGrid();
    Visuals::eAdjacencyInput input;
    input.vertices = reinterpret_cast<const uint8_t*>(grid.vertices.data());
    input.vertexCount = grid.vertexCount;
    input.stride = 36;
    input.indices = grid.indices.data();
    input.indexCount = int32_t(grid.indices.size());
    const std::vector<Visuals::eAdjacencyRange> ranges = {{0, input.indexCount / 3}};
    std::vector<uint16_t> neighbours;
    int32_t triangles = 0;
    for (auto _ : state) {
        Visuals::BuildAdjacency(input, ranges, neighbours, triangles);
        benchmark::DoNotOptimize(neighbours.data());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * triangles);
}
BENCHMARK(BM_MeshAdjacency)->Unit(benchmark::kMillisecond);

void BM_MeshAdjacencyMeshopt(benchmark::State& state)
{
    const eGrid& grid = AdjacencyGrid();
    const std::vector<unsigned int> indices(grid.indices.begin(), grid.indices.end());
    std::vector<unsigned int> adjacency(indices.size() * 2);
    for (auto _ : state) {
        meshopt_generateAdjacencyIndexBuffer(adjacency.data(), indices.data(), indices.size(), grid.vertices.data(),
                                             size_t(grid.vertexCount), 36);
        benchmark::DoNotOptimize(adjacency.data());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(indices.size() / 3));
}
BENCHMARK(BM_MeshAdjacencyMeshopt)->Unit(benchmark::kMillisecond);

// ---- 5,000 crates on the headless device

constexpr int kProps = 5000;
constexpr int kSide = 256;

eSurface* g_back = nullptr;
eSurface* g_depth = nullptr;
eSurface* BackBuffer() { return g_back; }
eSurface* Depth() { return g_depth; }

class eCrateScene
{
public:
    eCrateScene()
    {
        Platform::SetHeadless(true);
        m_system = Gfx::CreateSystem();
        Gfx::ePresentParameters parameters = Gfx::DefaultPresentParameters(kSide, kSide);
        if (!m_system || Gfx::Failed(m_system->CreateDevice(0, Gfx::DEVTYPE_HAL, nullptr, 0, &parameters, &m_device)))
            return;
        m_wrapper = std::make_unique<eRenderDevice>(m_device, nullptr);
        SetRenderDevice(m_wrapper.get());
        Gfx::eSurface* back = nullptr;
        Gfx::eSurface* depth = nullptr;
        m_device->GetBackBuffer(0, 0, Gfx::BACKBUFFER_TYPE_MONO, &back);
        m_device->GetDepthStencilSurface(&depth);
        g_back = eSurface::FromDXSurface(back, eSurface::BackBufferFormat);
        g_depth = eSurface::FromDXSurface(depth, eSurface::BackBufferFormat);
        Render::PipelineServices().backBuffer = &BackBuffer;
        Render::PipelineServices().backBufferDepth = &Depth;
        Render::RegisterLayerFactories();
        Render::SetFilterLevel(1);
        Bitmap::RegisterImageCodecs();
        RegisterResourceKinds();
        Bitmap::RegisterBitmapResources();
        const std::filesystem::path root = std::filesystem::path(TARRINE_SOURCE_DIR) / "data/resource";
        // The materials' shader sources, as the game mounts them.
        IO::MountFolder((root / "shader").string(), "resource/shader/");
        for (const char* part : {"mesh/demo", "texture/demo"})
            for (const auto& entry : std::filesystem::directory_iterator(root / part))
                IO::Repository::RegisterFile(entry.path().string(), IO::RepositoryKey("/" + std::string(part) + "/" +
                                                                                     entry.path().filename().string()));
        std::ifstream in(root / "mesh/demo/crate.ply", std::ios::binary);
        std::string file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        eRefPtr<ePolyMesh> prototype = eRefPtr<ePolyMesh>::Adopt(new ePolyMesh(false));
        IO::eBufferStream stream(file.data() + 4, uint32_t(file.size() - 4), -1);
        prototype->ReadChunks(stream, "/mesh/demo/crate.ply");
        for (int i = 0; i < kProps; ++i) {
            m_props.push_back(eRefPtr<ePolyMesh>::Adopt(static_cast<ePolyMesh*>(prototype->CreateEmpty())));
            m_props.back()->CopyFrom(*prototype, 0);
            Matrix34 world;
            world.T = Vector3(float(i % 100) * 20.0f, float(i / 100) * 20.0f, 0.0f);
            m_worlds.push_back(world);
        }
        eCamera& camera = Render::PerspectiveCamera;
        camera.SetViewportSize(kSide, kSide);
        camera.SetFov(1.2f);
        camera.SetNearOverride(10);
        camera.SetFarOverride(5000);
        camera.LookAt({1000, -600, 1400}, {1000, 500, 0}, 0, true);
    }
    ~eCrateScene()
    {
        eGroupMesh::ClearGroups();
        m_props.clear();
        Render::DestroyFramePipeline();
        Render::ReleaseDeviceBoundObjects();
        IO::Repository::Reset();
        if (g_back)
            g_back->Release();
        if (g_depth)
            g_depth->Release();
        g_back = g_depth = nullptr;
        SetRenderDevice(nullptr);
        m_wrapper.reset();
        if (m_device)
            m_device->Release();
        if (m_system)
            m_system->Release();
    }
    bool IsReady() const { return m_wrapper != nullptr; }

    void Pool(bool on)
    {
        eGroupMesh::ClearGroups();
        for (size_t i = 0; i < m_props.size(); ++i) {
            if (!on) {
                eGroupMesh::PoolMesh(*m_props[i], eGroupMesh::ModeRemove, eGroupMesh::eContext());
                continue;
            }
            eGroupMesh::eContext context;
            context.world = m_worlds[i];
            eGroupMesh::PoolMesh(*m_props[i], eGroupMesh::ModeAdd, context);
        }
    }
    // One frame; answers the primitives the layers drew.
    // One frame; answers the primitives the layers held. Without drawing,
    // the queued frame is dropped: what collecting the crates costs.
    size_t Frame(bool draw)
    {
        Render::PrepareFramePipeline();
        Render::ePipeline& pipeline = Render::GetFramePipeline();
        for (size_t i = 0; i < m_props.size(); ++i)
            m_props[i]->Render(&pipeline, m_worlds[i], false, -1, 0);
        eGroupMesh::DrawGroups(&pipeline);
        size_t draws = 0;
        for (const Render::eLayer* layer : pipeline.Layers())
            draws += layer->Queue().size();
        if (!draw) {
            pipeline.ClearLayers();
            return draws;
        }
        Render::DrawFramePipeline();
        // Reading a pixel back waits for the GPU to finish the frame.
        Gfx::eLockedRect locked{};
        const Gfx::eRect one{0, 0, 1, 1};
        if (!Gfx::Failed(g_back->GetDXSurface()->LockRect(&locked, &one, Gfx::LOCK_READONLY)))
            g_back->GetDXSurface()->UnlockRect();
        return draws;
    }

private:
    Gfx::eSystem* m_system = nullptr;
    Gfx::eDevice* m_device = nullptr;
    std::unique_ptr<eRenderDevice> m_wrapper;
    std::vector<eRefPtr<ePolyMesh>> m_props;
    std::vector<Matrix34> m_worlds;
};

void DrawCrates(benchmark::State& state, bool pooled, bool draw)
{
    eCrateScene scene;
    if (!scene.IsReady()) {
        state.SkipWithError("no headless device");
        return;
    }
    scene.Pool(pooled);
    size_t draws = scene.Frame(true); // the first frame uploads the buffers and textures
    for (auto _ : state)
        draws = scene.Frame(draw);
    state.counters["draws"] = double(draws);
}

void BM_CratesQueuedUnpooled(benchmark::State& state)
{
    DrawCrates(state, false, false);
}
BENCHMARK(BM_CratesQueuedUnpooled)->Unit(benchmark::kMillisecond);

void BM_CratesQueuedPooled(benchmark::State& state)
{
    DrawCrates(state, true, false);
}
BENCHMARK(BM_CratesQueuedPooled)->Unit(benchmark::kMillisecond);

void BM_CratesDrawnUnpooled(benchmark::State& state)
{
    DrawCrates(state, false, true);
}
BENCHMARK(BM_CratesDrawnUnpooled)->Unit(benchmark::kMillisecond);

void BM_CratesDrawnPooled(benchmark::State& state)
{
    DrawCrates(state, true, true);
}
BENCHMARK(BM_CratesDrawnPooled)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    return Bench::RunWithRatios(argc, argv,
                                {{"mesh_parse_vs_copy", "BM_MeshParse", "BM_MeshCopy"},
                                 {"mesh_adjacency", "BM_MeshAdjacency", "BM_MeshAdjacencyMeshopt"},
                                 {"mesh_pool_queue", "BM_CratesQueuedPooled", "BM_CratesQueuedUnpooled"},
                                 {"mesh_pool_frame", "BM_CratesDrawnPooled", "BM_CratesDrawnUnpooled"}});
}
