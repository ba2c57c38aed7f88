// One frame's culling of the map's big mesh: the cells in the camera
// frustum and every pool item's gathering of their triangles into its index
// buffer, on a one-million-triangle map made by the asset tool's map
// generator. The reference tests every triangle's box against the same
// frustum and gathers the indices of those it keeps. Counters: cells and
// triangles kept per frame. The ratio is the reference's time over ours.
#include "bench/RatioReporter.h"

#include "eMapMesh.h"

#include "io/eIOStreamMemory.h"
#include "io/eRepository.h"
#include "io/eResourceName.h"
#include "io/resource/eResource.h"
#include "platform/gfx/eRecordingDevice.h"
#include "render/images/eBitmap.h"
#include "render/eCamera.h"
#include "render/images/eImage.h"
#include "render/eRenderDevice.h"
#include "visuals/eBigMesh.h"
#include "visuals/eBigMeshPoolItem.h"
#include "visuals/eBigMeshQuery.h"

#include <cstdio>
#include <memory>
#include <vector>

namespace {

struct eMap
{
    Gfx::eRecordingDevice device;
    std::unique_ptr<eRenderDevice> wrapper;
    eRefPtr<eBigMesh> mesh;
    std::vector<eRefPtr<eBigMeshPoolItem>> items;

    eMap()
    {
        wrapper = std::make_unique<eRenderDevice>(&device, nullptr);
        SetRenderDevice(wrapper.get());
        // The map's textures as the asset tool wrote them.
        Bitmap::RegisterImageCodecs();
        RegisterResourceKinds();
        Bitmap::RegisterBitmapResources();
        const std::string data = TARRINE_SOURCE_DIR "/data/resource";
        IO::Repository::RegisterFile(data + "/texture/common/checker.dds",
                                     IO::RepositoryKey("/texture/common/checker.dds"));
        for (const char* texture : {"grass", "dirt", "wall", "roof"})
            IO::Repository::RegisterFile(data + "/map/demo/" + texture + ".tga",
                                         IO::RepositoryKey(std::string("/map/demo/") + texture + ".tga"));
        // 708 x 708 quads of 1.6 m: 1,002,528 terrain triangles and the buildings.
        AssetTool::eMapLayout layout;
        layout.quadsPerSide = 708;
        std::string file = AssetTool::MapMeshFile(layout);
        IO::eBufferStream stream(file.data() + 4, uint32_t(file.size() - 4), -1);
        mesh = eRefPtr<eBigMesh>::Adopt(new eBigMesh());
        mesh->ReadChunks(stream, "/bench/land.ply");
        const std::vector<eBigMeshPoolItem::eRange> runs =
            eBigMeshPoolItem::Partition(*mesh, mesh->GetTriangleCount());
        for (size_t k = 0; k < runs.size(); ++k) {
            items.push_back(eRefPtr<eBigMeshPoolItem>::Adopt(new eBigMeshPoolItem(*mesh, int32_t(k))));
            items.back()->Rebuild(runs[k]);
        }
        // A battle camera: 40 degrees down over the middle of the map.
        eCamera& camera = Render::PerspectiveCamera;
        camera.SetViewportSize(1280, 720);
        camera.SetFov(0.8f);
        camera.SetNearOverride(20);
        camera.SetFarOverride(6000);
        camera.LookAt({9000, 6500, 2600}, {11300, 10000, 0}, 0, true);
        Render::CurrentCamera = &camera;
        device.calls.clear();
    }
};

eMap& Map()
{
    static eMap map;
    return map;
}

void BM_CellCullingAndGathering(benchmark::State& state)
{
    eMap& map = Map();
    eBigMeshQuery visible;
    int64_t cells = 0, triangles = 0;
    for (auto _ : state) {
        visible.FromFrustum(*map.mesh, Matrix34::Identity);
        triangles = 0;
        for (const eRefPtr<eBigMeshPoolItem>& item : map.items) {
            item->BuildIndices(visible, Matrix34::Identity);
            triangles += item->GetIndexCount() / 3;
        }
        cells = int64_t(visible.Cells().size());
        map.device.calls.clear();
    }
    state.counters["cells_kept"] = double(cells);
    state.counters["triangles_kept"] = double(triangles);
    state.counters["triangles"] = double(map.mesh->GetTriangleCount());
}
BENCHMARK(BM_CellCullingAndGathering)->Unit(benchmark::kMillisecond);

void BM_BruteForceFrustum(benchmark::State& state)
{
    eMap& map = Map();
    const eViewFrustum& frustum = Render::CurrentCamera->GetFrustum();
    const eBigMesh& mesh = *map.mesh;
    std::vector<uint32_t> kept;
    kept.reserve(size_t(mesh.GetIndexCount()));
    for (auto _ : state) {
        kept.clear();
        Vector3 corners[3];
        for (int32_t t = 0; t < mesh.GetTriangleCount(); ++t) {
            mesh.GetTriangle(t, corners);
            Box3 box(corners[0], corners[0]);
            box.AddPoint(corners[1]);
            box.AddPoint(corners[2]);
            if (!frustum.IntersectsBox(box))
                continue;
            const uint32_t* indices = &mesh.GetIndices()[size_t(t) * 3];
            kept.insert(kept.end(), indices, indices + 3);
        }
        benchmark::DoNotOptimize(kept.data());
    }
    state.counters["triangles_kept"] = double(kept.size() / 3);
}
BENCHMARK(BM_BruteForceFrustum)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    return Bench::RunWithRatios(argc, argv,
                                {{"bigmesh_cell_culling_vs_brute_force", "BM_CellCullingAndGathering",
                                  "BM_BruteForceFrustum"}});
}
