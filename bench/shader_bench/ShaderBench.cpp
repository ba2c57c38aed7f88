// Start-up of the shader variants the demo tree uses: every shipped material
// file under "/material/" drawn in the situations the game draws in (layers,
// lights, shadows, fog, vertex inputs and types), on the headless OpenGL
// device. "cold" is the first start after the shader sources changed (the
// reference: what a start-up costs without a valid cache): the cache is
// thrown away and every variant compiled by the driver; each cold run
// changes a shared source file so no cache, the driver's own included, can
// serve it. "warm" starts with the cache the last start wrote, so the
// variants are loaded as program binaries. The driver's own cache lives in
// this run's folder. "ratio shader_startup" is the cold time over the warm
// time (above 1: the cache saves start-up time).
#include "bench/RatioReporter.h"

#include "io/eIOInit.h"
#include "io/eIOSystem.h"
#include "io/eRepository.h"
#include "io/resource/eResource.h"
#include "io/eResourceName.h"
#include "platform/gfx/eGfxDevice.h"
#include "platform/gfx/eRecordingDevice.h"
#include "platform/system/eDesktop.h"
#include "render/images/eBitmap.h"
#include "render/eFrameServices.h"
#include "render/images/eImage.h"
#include "render/eMaterial.h"
#include "render/eMaterialServices.h"
#include "render/ePrimitive.h"
#include "render/eRenderDevice.h"
#include "render/eRenderOptions.h"
#include "render/eShaders.h"
#include "tests/render/MaterialSituations.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

using namespace Render;
namespace fs = std::filesystem;

namespace {

struct eWorld
{
    Gfx::eSystem* system = nullptr;
    Gfx::eDevice* device = nullptr;
    std::unique_ptr<eRenderDevice> wrapper;
    std::vector<eRefPtr<eMaterial>> materials;
    std::string userFolder;
    std::string sources;
    int changes = 0;
};

eWorld& World()
{
    static eWorld world;
    return world;
}

bool OpenWorld()
{
    eWorld& world = World();
    if (world.wrapper)
        return true;
    // Our cache, the driver's and the shader sources all in a folder of this run.
    std::string folder = (fs::temp_directory_path() / "shader_bench-XXXXXX").string();
    if (!mkdtemp(folder.data()))
        return false;
    world.userFolder = folder;
    setenv("XDG_DOCUMENTS_DIR", folder.c_str(), 1);
    setenv("MESA_SHADER_CACHE_DIR", (folder + "/driver_cache").c_str(), 1);
    world.sources = folder + "/shader";
    fs::copy(fs::path(TARRINE_SOURCE_DIR) / "data/resource/shader", world.sources);
    Platform::SetHeadless(true);
    world.system = Gfx::CreateSystem();
    if (!world.system)
        return false;
    Gfx::ePresentParameters parameters = Gfx::DefaultPresentParameters(64, 64);
    if (Gfx::Failed(world.system->CreateDevice(0, Gfx::DEVTYPE_HAL, nullptr, Gfx::CREATE_HARDWARE_VERTEXPROCESSING,
                                               &parameters, &world.device)))
        return false;
    world.wrapper = std::make_unique<eRenderDevice>(world.device, nullptr);
    SetRenderDevice(world.wrapper.get());
    RegisterResourceKinds();
    Bitmap::RegisterBitmapResources();
    Bitmap::RegisterImageCodecs();
    RegisterMaterialKinds();
    IO::MountFolder(std::string(TARRINE_SOURCE_DIR) + "/data/resource", "resource/");
    IO::MountFolder(world.sources, "resource/shader/");
    SetMaterialOptions(true, true, true, true);
    for (const fs::directory_entry& file : fs::directory_iterator(fs::path(TARRINE_SOURCE_DIR) / "data/resource/material"))
        if (file.path().extension() == ".mtl")
            world.materials.push_back(eRefPtr<eMaterial>::Adopt(
                eMaterial::FromFile("/material/" + file.path().filename().string(), 1, 3)));
    return true;
}

// Every variant of every demo material in every situation; the number found.
int StartUpVariants()
{
    int found = 0;
    for (const eRefPtr<eMaterial>& material : World().materials)
        for (const RenderTest::eMaterialSituation& s : RenderTest::kMaterialSituations)
            RenderTest::ForEachVariant(*material, s, [&](int, Gfx::eVertexShader* vs, Gfx::ePixelShader* ps) {
                found += (vs != nullptr) + (ps != nullptr);
            });
    return found;
}

// A new version of the shared source: every variant's text differs.
void ChangeSources()
{
    std::FILE* file = std::fopen((World().sources + "/common.fxh").c_str(), "a");
    if (file) {
        std::fprintf(file, "// version %d\n", ++World().changes);
        std::fclose(file);
    }
}

void BM_ColdStart(benchmark::State& state)
{
    if (!OpenWorld()) {
        state.SkipWithError("no headless device");
        return;
    }
    int variants = 0;
    for (auto _ : state) {
        state.PauseTiming();
        ReleaseDeviceBoundObjects();
        ChangeSources();
        state.ResumeTiming();
        Shader::Init();
        variants = StartUpVariants();
    }
    state.counters["variants"] = variants;
}

void BM_WarmStart(benchmark::State& state)
{
    if (!OpenWorld()) {
        state.SkipWithError("no headless device");
        return;
    }
    // One cold start fills the cache the warm starts load.
    ReleaseDeviceBoundObjects();
    ChangeSources();
    Shader::Init();
    StartUpVariants();
    int variants = 0;
    double initSeconds = 0;
    for (auto _ : state) {
        state.PauseTiming();
        ReleaseDeviceBoundObjects();
        state.ResumeTiming();
        const auto t0 = std::chrono::steady_clock::now();
        Shader::Init();
        initSeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        variants = StartUpVariants();
    }
    state.counters["init_ms"] = initSeconds * 1000 / double(state.iterations());
    state.counters["variants"] = variants;
    state.counters["cached"] = double(Shader::VertexShaders().Size() + Shader::PixelShaders().Size());
}

BENCHMARK(BM_ColdStart)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_WarmStart)->Unit(benchmark::kMillisecond)->Iterations(10);

} // namespace

int main(int argc, char** argv)
{
    const int result = Bench::RunWithRatios(argc, argv, {{"shader_startup", "BM_WarmStart", "BM_ColdStart"}});
    eWorld& world = World();
    world.materials.clear();
    ReleaseDeviceBoundObjects();
    IO::Repository::Reset();
    SetRenderDevice(nullptr);
    world.wrapper.reset();
    if (world.device)
        world.device->Release();
    if (world.system)
        world.system->Release();
    if (!world.userFolder.empty()) {
        std::error_code ignored;
        fs::remove_all(world.userFolder, ignored);
    }
    return result;
}
