/*
 * Times the camera's ground lift and the minimap's fog fill, with and without its upload, each
 * beside a hand-written loop doing comparable work. Every benchmark first makes sure the demo
 * mission is started, since ground and fog are read from its world; the two that upload also open
 * one shared headless device. Mission and device then stay up from one benchmark to the next. The
 * entry point pairs the timings into ratios, closes the device and takes the mission down last.
 */
#include "bench/RatioReporter.h"
#include "bench/ShippedGame.h"

#include "entity/terrain/eHeightmap.h"
#include "entity/terrain/eTerritory.h"
#include "game_ui/control/eSceneView.h"
#include "game_ui/hud/eMiniMap.h"
#include "units/sensing/eSectorFog.h"
#include "platform/gfx/eGfxDevice.h"
#include "platform/gfx/eRecordingDevice.h"
#include "platform/system/eDesktop.h"
#include "render/eRenderDevice.h"
#include "render/eSurface.h"
#include "render/sprites/eSprite.h"

#include <epoxy/gl.h>
#include <memory>

#include <algorithm>
#include <cstdio>
#include <cmath>
#include <vector>

namespace {

constexpr float kRadius = 30.0f;

bool g_started = false;

// The benchmark library may call one benchmark function several times while it settles the
// iteration count, so the flag keeps the mission from being started again. Call it ahead of the
// timed loop, or the start is timed too.
void StartDemo()
{
    if (!g_started)
        BenchGame::StartMission(20, "single/demo/demo", "demo");
    g_started = true;
}

// Eye positions spread over the map at a fixed height, so that successive lifts read different
// ground. Step 450 gives x = 1000 + 50 * 17 = 1850 and y = 1200 + 150 * 13 = 3150; the pairs
// repeat after 1200 steps.
Vector3 EyeAt(int i)
{
    return Vector3(1000.0f + float(i % 400) * 17.0f, 1200.0f + float(i % 300) * 13.0f, 250.0f);
}

void BM_CameraLift(benchmark::State& state)
{
    StartDemo();
    const std::vector<Vector3> samples = eSceneView::BuildLiftSamples();
    int i = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(eSceneView::LiftHeight(EyeAt(i++), kRadius, samples));
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(samples.size()));
}
BENCHMARK(BM_CameraLift);

// The same lift over a plain float copy of the ground, sampled bilinearly.
void BM_PlainBilinear(benchmark::State& state)
{
    StartDemo();
    const Terrain::eHeightmap::Level& level = Terrain::GetTerritory()->GetHeightmap().GetLevel(0);
    // Heights are converted to float before timing starts, so the loop pays for sampling only.
    std::vector<float> grid(level.cells.size());
    for (size_t c = 0; c < grid.size(); ++c)
        grid[c] = float(level.cells[c].height);
    const float cell = float(level.cellSize);
    auto height = [&](float x, float y) {
        // Stopping at width - 2 keeps the right-hand neighbour inside the row: with 5 columns fx
        // ends at 3 and row[1] is column 4. Points further out take the height of that border. The
        // level needs at least two cells each way.
        const float fx = std::clamp(x / cell, 0.0f, float(level.width - 2));
        const float fy = std::clamp(y / cell, 0.0f, float(level.height - 2));
        const int ix = int(fx), iy = int(fy);
        const float tx = fx - float(ix), ty = fy - float(iy);
        const float* row = grid.data() + size_t(iy) * size_t(level.width) + size_t(ix);
        const float a = row[0] + (row[1] - row[0]) * tx;
        const float b = row[level.width] + (row[level.width + 1] - row[level.width]) * tx;
        return a + (b - a) * ty;
    };
    const std::vector<Vector3> samples = eSceneView::BuildLiftSamples();
    int i = 0;
    for (auto _ : state) {
        const Vector3 eye = EyeAt(i++);
        float g0 = 0.0f, best = -1e30f;
        for (size_t s = 0; s < samples.size(); ++s) {
            const Vector3& d = samples[s];
            const float g = height(eye.x + kRadius * d.x, eye.y + kRadius * d.y);
            // The first sample's ground is the base that the others are blended toward, so it has
            // to be read before any of them is weighed.
            if (s == 0)
                g0 = g;
            // The ground's difference from the base fades with the sample's horizontal distance.
            // For d = (0.6, 0, -0.8), g0 = 100 and g = 150 the blended ground is 100 + 50 * 0.4 =
            // 120, the sample point lies at 250 - 24 = 226, and the gap is -106. If that is the
            // largest gap, the result is 250 - 106 = 144, the eye height that puts this point
            // exactly on the blended ground.
            best = std::max(best, g0 + (g - g0) * (1.0f - std::sqrt(d.x * d.x + d.y * d.y)) - (eye.z + kRadius * d.z));
        }
        benchmark::DoNotOptimize(eye.z + best);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(samples.size()));
}
BENCHMARK(BM_PlainBilinear);

bool Hidden(const Vector3& point)
{
    return Visibility::eSectorFog::TestPoint(point);
}

// The fog texture of a picture of side n is a quarter of it on each side.
void BM_FogFill(benchmark::State& state)
{
    StartDemo();
    // An argument of 1024 gives 256 texels a side, 262144 bytes per fill.
    const int side = int(state.range(0)) / 4;
    std::vector<uint32_t> texels(size_t(side) * size_t(side));
    for (auto _ : state) {
        GameControl::eMiniMap::FillFog(texels.data(), side, side, Vector2(0, 0), Vector2(10240, 10240), 0xA0808080u,
                                       0x00808080u, &Hidden);
        benchmark::DoNotOptimize(texels.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(texels.size() * 4));
}
BENCHMARK(BM_FogFill)->Arg(1024)->Arg(2048)->Unit(benchmark::kMicrosecond);

void BM_FogPlainLoop(benchmark::State& state)
{
    StartDemo();
    const int side = int(state.range(0)) / 4;
    std::vector<uint32_t> texels(size_t(side) * size_t(side));
    // World distance between texels: 40 for 256 a side, 20 for 512. Points are taken at each
    // texel's low corner, so the last one lies a step short of 10240.
    const float step = 10240.0f / float(side);
    for (auto _ : state) {
        uint32_t* out = texels.data();
        for (int j = 0; j < side; ++j)
            for (int i = 0; i < side; ++i)
                *out++ = Visibility::eSectorFog::TestPoint(Vector3(float(i) * step, float(j) * step, 0.0f))
                             ? 0xA0808080u
                             : 0x00808080u;
        benchmark::DoNotOptimize(texels.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(texels.size() * 4));
}
BENCHMARK(BM_FogPlainLoop)->Arg(1024)->Arg(2048)->Unit(benchmark::kMicrosecond);

// The headless device the fog texture lives on, made once.
struct eHeadless
{
    Gfx::eSystem* system = nullptr;
    Gfx::eDevice* device = nullptr;
    std::unique_ptr<eRenderDevice> render;

    // The render device is set last and doubles as the mark of a finished opening, so later calls
    // return at once. On failure the caller has to skip its benchmark.
    bool Open()
    {
        if (render)
            return true;
        Platform::SetHeadless(true);
        system = Gfx::CreateSystem();
        if (!system)
            return false;
        Gfx::ePresentParameters p = Gfx::DefaultPresentParameters(64, 64);
        if (Gfx::Failed(system->CreateDevice(0, Gfx::DEVTYPE_HAL, nullptr, 0, &p, &device)))
            return false;
        render = std::make_unique<eRenderDevice>(device, nullptr);
        SetRenderDevice(render.get());
        return true;
    }
    // Undoes the opening in reverse: the global pointer is cleared before its object goes, and the
    // render device goes before the device it was built on. The null tests cover a device that was
    // never opened or only partly.
    void Close()
    {
        SetRenderDevice(nullptr);
        render.reset();
        if (device)
            device->Release();
        if (system)
            system->Release();
        device = nullptr;
        system = nullptr;
    }
} g_device;

// The minimap's whole step: the fog filled and uploaded through the fog
// sprite's surface, finished on the device.
void BM_FogFillUpload(benchmark::State& state)
{
    StartDemo();
    if (!g_device.Open()) {
        state.SkipWithError("no headless device");
        return;
    }
    const int side = int(state.range(0)) / 4;
    eRefPtr<eSprite> fog = eRefPtr<eSprite>::Adopt(new eSprite());
    fog->CreateSurface({side, side}, 145, 0x30000);
    eSurface* surface = fog->GetSurface();
    if (!surface) {
        state.SkipWithError("no fog surface");
        return;
    }
    std::vector<uint32_t> texels(size_t(side) * size_t(side));
    for (auto _ : state) {
        GameControl::eMiniMap::FillFog(texels.data(), side, side, Vector2(0, 0), Vector2(10240, 10240), 0xA0808080u,
                                       0x00808080u, &Hidden);
        GameControl::eMiniMap::UploadFog(*surface, texels.data(), {side, side});
        // Waits until the device has finished the upload; without it the loop would time little
        // more than queuing the commands.
        glFinish();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(texels.size() * 4));
}
BENCHMARK(BM_FogFillUpload)->Arg(1024)->Arg(2048)->Unit(benchmark::kMicrosecond);

// The bound: the plain loop and one glTexSubImage2D into a texture of the same size.
void BM_FogLoopTexSubImage(benchmark::State& state)
{
    StartDemo();
    if (!g_device.Open()) {
        state.SkipWithError("no headless device");
        return;
    }
    const int side = int(state.range(0)) / 4;
    GLuint texture = 0;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    // Storage is allocated once, outside the timing, and the loop only replaces its contents. This
    // format reads each 32-bit word as alpha, red, green, blue from the top byte down, so
    // 0xA0808080 is grey with alpha 0xA0.
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, side, side, 0, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, nullptr);
    std::vector<uint32_t> texels(size_t(side) * size_t(side));
    const float step = 10240.0f / float(side);
    for (auto _ : state) {
        uint32_t* out = texels.data();
        for (int j = 0; j < side; ++j)
            for (int i = 0; i < side; ++i)
                *out++ = Visibility::eSectorFog::TestPoint(Vector3(float(i) * step, float(j) * step, 0.0f))
                             ? 0xA0808080u
                             : 0x00808080u;
        glBindTexture(GL_TEXTURE_2D, texture);
        glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, side, side, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, texels.data());
        glFinish();
    }
    glDeleteTextures(1, &texture);
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(texels.size() * 4));
}
BENCHMARK(BM_FogLoopTexSubImage)->Arg(1024)->Arg(2048)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv)
{
    // Names must match the registered benchmarks, including the "/1024" the library appends for an
    // argument.
    const int result =
        Bench::RunWithRatios(argc, argv,
                             {{"camera_lift_vs_bilinear", "BM_CameraLift", "BM_PlainBilinear"},
                              {"fog_fill_1024_vs_loop", "BM_FogFill/1024", "BM_FogPlainLoop/1024"},
                              {"fog_fill_2048_vs_loop", "BM_FogFill/2048", "BM_FogPlainLoop/2048"},
                              {"fog_upload_1024_vs_texsubimage", "BM_FogFillUpload/1024", "BM_FogLoopTexSubImage/1024"},
                              {"fog_upload_2048_vs_texsubimage", "BM_FogFillUpload/2048", "BM_FogLoopTexSubImage/2048"}});
    std::fflush(stdout);
    g_device.Close();
    // When a filter leaves out every benchmark, the mission was never started and there is nothing
    // of it to release.
    if (!g_started)
        return result;
    // The unload is reached through the installed manager, so it comes before the manager is
    // replaced by null.
    if (Scene::Manager())
        Scene::Manager()->Unload();
    Scene::InstallManager(nullptr);
    Entity::ReleaseEntityData();
    Velmorand::RunStartupReleases();
    return result;
}
