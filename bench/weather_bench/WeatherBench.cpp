// The weather: one quant and one frame of 2000 airborne rain drops.
//
// - Ours: eVisualizer::Update (region, budget, sway, every drop moved, the
//   private random sequence swapped in and out) and eVisualizer::Draw
//   (every drop projected, its quad built through the particle system's
//   quad builder into the locked batch, the batch submitted), on the
//   recording device, over the shipped "rain.fx".
// - Reference: glm moving the same 2000 positions by the same sway and
//   velocity, projecting each by the view-projection and writing the same
//   8000 36-byte vertices of a camera-facing quad, in
//   "ratio weather_vs_glm".
// What ours pays beyond it, per quant of 2000 drops (shares of our time):
// the trace orientation of each drop along its fall, made four at a time
// but still five square roots and five divisions a drop where the
// reference writes a fixed camera-facing quad (about a fifth); the
// particle system's general quad builder per drop (animator and colour
// checks, the corner transform through a full 3x4 matrix; about a quarter);
// the on-screen test through the full view-projection with its division;
// the per-drop move with its lifetime and stage bookkeeping (under a
// tenth); the frame's primitive submitted and rendered through the
// layers (about a tenth). The region and ground quad each quant (eight
// inverse projections, four ray casts) cost about 1%; the clipper's clamp
// runs only on spawns, which this measure does not have.
#include "bench/RatioReporter.h"

#include "core/XRnd.h"
#include "core/eQuantControl.h"
#include "entity/environment/eEnvironmentWeather.h"
#include "geometry/eBoundingAreas.h"
#include "io/eIOInit.h"
#include "platform/gfx/eRecordingDevice.h"
#include "render/eCamera.h"
#include "render/eLayer.h"
#include "io/resource/eResource.h"
#include "render/images/eBitmap.h"
#include "render/images/eImage.h"
#include "render/eMaterial.h"
#include "render/eMaterialKeywords.h"
#include "render/ePipeline.h"
#include "render/eRenderDevice.h"
#include "render/eSpriteMesh.h"
#include "scene/eSceneClippers.h"

#include <glm/glm.hpp>
#include <glm/gtc/type_ptr.hpp>

#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <vector>

namespace E = Scene::Environment;

namespace {

constexpr int kDrops = 2000;

struct eWorld
{
    Gfx::eRecordingDevice device;
    std::unique_ptr<eRenderDevice> wrapper;
    std::unique_ptr<Render::ePipeline> pipeline;

    eWorld()
    {
        device.SetVideoMemoryBudget(0);
        wrapper = std::make_unique<eRenderDevice>(&device, nullptr);
        SetRenderDevice(wrapper.get());
        Render::RegisterLayerFactories();
        Bitmap::RegisterImageCodecs();
        RegisterResourceKinds();
        Bitmap::RegisterBitmapResources();
        Render::RegisterMaterialKeywords();
        Render::RegisterMaterialKinds();
        IO::MountFolder(std::string(TARRINE_SOURCE_DIR) + "/data/resource/shader", "resource/shader/");
        IO::MountFolder(std::string(TARRINE_SOURCE_DIR) + "/data/resource/interface", "resource/interface/");
        IO::MountFolder(std::string(TARRINE_SOURCE_DIR) + "/data/resource/texture", "resource/texture/");
        eCamera& camera = Render::PerspectiveCamera;
        camera.SetViewportSize(1280, 720);
        camera.SetFov(1.0f);
        camera.SetNearOverride(1);
        camera.SetFarOverride(3000);
        camera.LookAt({0, -800, 900}, {0, 0, 0}, 0, true);
        Render::CurrentCamera = &camera;
        Scene::Clippers().EnsureDefault();
        Scene::Clippers().Item(0)->world = eBoundingBox2(Vector2(-100000, -100000), Vector2(100000, 100000));
        Scene::Clippers().BuildCommon();
        Scene::Clippers().SetForAllPlayers(eTag("[auto]"));
        pipeline = std::make_unique<Render::ePipeline>(false);
        E::CreateWeather();
        E::eWeatherParameters set;
        set.enable = true;
        set.density = 1000.0f;
        set.fx = "rain";
        set.Apply();
    }
    ~eWorld()
    {
        E::DestroyWeather();
        pipeline.reset();
        SetRenderDevice(nullptr);
    }
    // Every record airborne inside the view, high enough never to land.
    void Fill()
    {
        E::eVisualizer& weather = *E::GetWeather()->Visualizer();
        weather.SetSavedCamera(Render::CurrentCamera->GetViewProjection(), Render::CurrentCamera->GetTarget());
        XRnd::SetCurrent(&XRnd::local);
        int i = 0;
        for (E::eWeatherParticle& p : weather.Particles()) {
            p = E::eWeatherParticle{};
            p.position = Vector3(float(i % 50) * 8.0f - 200.0f, float(i / 50) * 8.0f - 160.0f, 400.0f);
            p.velocity = Vector3(0.2f, -0.1f, -0.001f);
            p.SetAlive(true);
            weather.AssignSprite(p);
            ++i;
        }
    }
};

void BM_Weather(benchmark::State& state)
{
    eWorld world;
    world.Fill();
    E::eVisualizer& weather = *E::GetWeather()->Visualizer();
    for (auto _ : state) {
        weather.Update();
        weather.Draw(world.pipeline.get());
        world.pipeline->RenderLayers(true);
        world.device.calls.clear();
        state.PauseTiming();
        world.Fill();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kDrops);
}
BENCHMARK(BM_Weather)->Unit(benchmark::kMicrosecond);

void BM_WeatherGlm(benchmark::State& state)
{
    eWorld world;
    const Matrix44& m = Render::CurrentCamera->GetViewProjection();
    // Our row-vector matrix read as glm's columns: glm's M * v is our v * M.
    const glm::mat4 viewProjection = glm::make_mat4(m.m);
    std::vector<glm::vec3> positions(kDrops), velocities(kDrops, glm::vec3(0.2f, -0.1f, -0.001f));
    for (int i = 0; i < kDrops; ++i)
        positions[size_t(i)] = glm::vec3(float(i % 50) * 8.0f - 200.0f, float(i / 50) * 8.0f - 160.0f, 400.0f);
    std::vector<eSpriteVertex> vertices(size_t(kDrops) * 4);
    const glm::vec3 sway(1.0f, 0.5f, 0.0f);
    const glm::vec3 right(1, 0, 0), up(0, 0, 1);
    for (auto _ : state) {
        int written = 0;
        for (int i = 0; i < kDrops; ++i) {
            glm::vec3& p = positions[size_t(i)];
            p += sway + velocities[size_t(i)];
            const glm::vec4 clip = viewProjection * glm::vec4(p, 1.0f);
            const float x = clip.x / clip.w, y = clip.y / clip.w;
            if (x < -1.1f || x > 1.1f || y < -1.1f || y > 1.1f)
                continue;
            const float corners[4][4] = {{-2, -2, 0, 0}, {-2, 2, 0, 1}, {2, -2, 1, 0}, {2, 2, 1, 1}};
            for (const auto& c : corners) {
                const glm::vec3 v = p + right * c[0] + up * c[1];
                eSpriteVertex& out = vertices[size_t(written++)];
                out.position = Vector3(v.x, v.y, v.z);
                out.normal = Vector3(0, 0, 1);
                out.colour = 0xFFFFFFFFu;
                out.u = c[2];
                out.v = c[3];
            }
        }
        benchmark::DoNotOptimize(vertices.data());
        benchmark::ClobberMemory();
        state.PauseTiming();
        for (int i = 0; i < kDrops; ++i)
            positions[size_t(i)] = glm::vec3(float(i % 50) * 8.0f - 200.0f, float(i / 50) * 8.0f - 160.0f, 400.0f);
        state.ResumeTiming();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kDrops);
}
BENCHMARK(BM_WeatherGlm)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv)
{
    return Bench::RunWithRatios(argc, argv, {{"weather_vs_glm", "BM_Weather", "BM_WeatherGlm"}});
}
