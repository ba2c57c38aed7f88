// One frame of the entity preview against its bound, on the headless GL
// device over the running demo mission (a program of its own: the other
// front-end benches draw on the recording device).
//
// Ours is the preview of the demo rifleman by id (his bone tree copied and
// dressed with his rifle) drawn into its 450 x 450 target: the clear, the
// root's turn, the camera set four radii off, the light swapped into the
// environment for the drawing and given back, the pipeline on the target,
// the views queued and every layer rendered. The bound is the draw pass of
// the same skeleton into the same target with the same camera: the clear,
// the pipeline, the views and the layers, nothing else. Both wait for the
// device (an event query) so that the drawing itself is timed. What the
// preview adds is the turn and camera update and the swap of the renderer
// state around the drawing.
#include "bench/RatioReporter.h"
#include "bench/ShippedScreen.h"

#include "app/velmorand/eStartupTable.h"
#include "core/eClockTicks.h"
#include "core/eQuantControl.h"
#include "data/eCoreInit.h"
#include "data/eSDLReader.h"
#include "data/eText.h"
#include "device/eDeviceSoundManager.h"
#include "device/eDevices.h"
#include "device/eWindowMain.h"
#include "entity/eEntityRaw.h"
#include "entity/eSkeleton.h"
#include "entity/terrain/eTerrainServices.h"
#include "game_ui/dialogs/eViewEntityDialog.h"
#include "gui/eGUI.h"
#include "gui/ePostedEvents.h"
#include "io/eIOInit.h"
#include "io/eRepository.h"
#include "platform/gfx/eGfxDevice.h"
#include "platform/system/eDesktop.h"
#include "render/eCamera.h"
#include "render/ePipeline.h"
#include "render/eRenderDevice.h"
#include "render/eSurface.h"
#include "platform/gfx/eGfxTypes.h"
#include "render/eTarget.h"
#include "render/text/eTextRender.h"
#include "scene/battle/eSceneManager.h"
#include "units/inventory/eStuff.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <string>

namespace {

constexpr uint16_t kRifleman = 0x8000;

int64_t g_now = 1;
int64_t Clock() { return g_now; }

struct eDemo
{
    eDemo()
    {
        BenchGame::StartDemoOnScreen(&Clock, 20, false);
        preview = new GameControl::eViewEntityDialog();
        preview->OnCreate();
        preview->ShowEntity(kRifleman);
        if (RenderDevice())
            RenderDevice()->GetDevice()->CreateQuery(Gfx::QUERYTYPE_EVENT, &query);
    }
    // Until the device has done what was sent.
    void Wait()
    {
        if (!query)
            return;
        query->Issue(Gfx::ISSUE_END);
        int done = 0;
        while (query->GetData(&done, sizeof(done), Gfx::GETDATA_FLUSH) != Gfx::RESULT_OK) {
        }
    }
    bool Ready() const { return preview && preview->Skeleton() && query && RenderDevice(); }

    GameControl::eViewEntityDialog* preview = nullptr;
    Gfx::eQuery* query = nullptr;
};

eDemo*& Slot()
{
    static eDemo* demo = nullptr;
    return demo;
}

eDemo& Demo()
{
    if (!Slot())
        Slot() = new eDemo();
    return *Slot();
}

// The target's pixels off its corner's colour, read back through a plain
// surface: the soldier is really drawn. -1 when the device reads nothing.
int DrawnPixels(Render::eTarget& target)
{
    Gfx::eDevice* device = RenderDevice()->GetDevice();
    Gfx::eSurface* source = target.GetSurface()->GetDXSurface();
    Gfx::eSurfaceDesc desc{};
    Gfx::eSurface* plain = nullptr;
    if (!source || Gfx::Failed(source->GetDesc(&desc)) ||
        Gfx::Failed(device->CreateOffscreenPlainSurface(desc.Width, desc.Height, Gfx::FMT_A8R8G8B8,
                                                        Gfx::POOL_SYSTEMMEM, &plain, nullptr)))
        return -1;
    int drawn = -1;
    Gfx::eLockedRect locked{};
    if (!Gfx::Failed(device->GetRenderTargetData(source, plain)) &&
        !Gfx::Failed(plain->LockRect(&locked, nullptr, Gfx::LOCK_READONLY))) {
        const auto* bytes = static_cast<const uint8_t*>(locked.pBits);
        const auto at = [&](int x, int y) {
            return *reinterpret_cast<const uint32_t*>(bytes + int64_t(locked.Pitch) * y + 4 * int64_t(x));
        };
        const eIntRect rect = target.GetRect();
        const uint32_t corner = at(rect.left, rect.top);
        drawn = 0;
        for (int y = rect.top; y < rect.bottom; ++y)
            for (int x = rect.left; x < rect.right; ++x)
                drawn += at(x, y) != corner;
        plain->UnlockRect();
    }
    plain->Release();
    return drawn;
}

void BM_PreviewFrame(benchmark::State& state)
{
    eDemo& demo = Demo();
    if (!demo.Ready() || !demo.preview->RenderTarget()) {
        state.SkipWithError("no headless device or no demo rifleman (build the data first)");
        return;
    }
    eSkeleton* skeleton = demo.preview->Skeleton();
    Render::eTarget* target = Render::TargetManager().GetTarget(*demo.preview->Request());
    state.counters["pixels_drawn"] = double(DrawnPixels(*target));
    eCamera camera = demo.preview->Camera();
    Bench::TimeInterleaved(
        state, 4,
        [&] {
            demo.preview->RenderTarget();
            demo.Wait();
        },
        [&] {
            // The bound: the same skeleton drawn into the same target.
            target->Clear(0u, 1.0f, 0);
            eCamera* was = Render::CurrentCamera;
            Render::CurrentCamera = &camera;
            const eIntRect rect = target->GetRect();
            Render::ePipeline pipeline(false);
            pipeline.SetTarget(target->GetSurface(), target->GetDepth());
            pipeline.SetViewport({rect.left, rect.top, rect.right, rect.bottom});
            pipeline.Activate(true);
            skeleton->Draw(&pipeline);
            pipeline.RenderLayers(true);
            pipeline.DestroyLayers();
            Render::CurrentCamera = was;
            demo.Wait();
        });
}
BENCHMARK(BM_PreviewFrame)->Unit(benchmark::kMillisecond)->Iterations(100);

} // namespace

int main(int argc, char** argv)
{
    const int result = Bench::RunWithRatios(
        argc, argv, {}, {{"entity_preview_frame_vs_draw_pass", "BM_PreviewFrame", "reference_over_ours"}});
    std::fflush(stdout);
    if (eDemo* demo = Slot()) {
        if (demo->query)
            demo->query->Release();
        demo->preview->Destroy();
        GUI::ProcessPostedEvents();
        BenchGame::ReleaseDemoOnScreen(false);
        delete demo;
        Slot() = nullptr;
    }
    return result;
}
