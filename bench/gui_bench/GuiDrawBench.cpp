// A frame of a desktop of 500 dialogs against the bound of its drawing.
//
// The root (1024 x 768, drawn as the desktop is) holds 50 buffered panels of 96 x 64 pixels (clean
// after the first frame, so each only draws its buffer) and 450 picture
// dialogs of 16 x 16 pixels that each put one sprite on screen: 500 sprites
// reach the dialog layer's sprite batch every frame, through the tree walk,
// the clip frames and the buffers' validation. The bound submits the same
// 500 sprites straight to the dialog sprite batch at the same places. Both
// run over the recording device (the processor's side of a frame) and
// empty the layers and the batch after each frame. The counter
// "reference_over_ours" is the bound's time over the desktop's.
#include "bench/RatioReporter.h"

#include "gui/eDialog.h"
#include "gui/eDialogFactory.h"
#include "gui/eGUICursor.h"
#include "io/eIOInit.h"
#include "io/eRepository.h"
#include "gui/ePaintContext.h"
#include "platform/gfx/eRecordingDevice.h"
#include "platform/system/eDesktop.h"
#include "render/eBatchSubmit.h"
#include "render/eLayer.h"
#include "render/eMaterial.h"
#include "render/ePipeline.h"
#include "render/eRenderDevice.h"
#include "render/sprites/eSprite.h"
#include "render/eSpriteMesh.h"
#include "render/text/eTextRender.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <vector>

namespace {

Point2i Screen() { return Point2i(1024, 768); }

// A dialog that shows one picture, as picture dialogs do.
class ePicture : public eDialog
{
public:
    void OnPaint(GUI::ePaintContext& context) override { context.DrawPictureAt(*picture, {0, 0}); }
    eSprite* picture = nullptr;
};

class eBufferedPanel : public eDialog
{
public:
    void OnCreate() override
    {
        eDialog::OnCreate();
        SetBuffered(true);
    }
    void OnPaint(GUI::ePaintContext& context) override { context.FillRect({0, 0, Width(), Height()}, 0xFF304050u); }
};

class eDrawWorld
{
public:
    eDrawWorld()
    {
        // The shader cache goes to a user folder of this run.
        std::string folder = (std::filesystem::temp_directory_path() / "gui_bench-XXXXXX").string();
        if (mkdtemp(folder.data()))
            setenv("XDG_DOCUMENTS_DIR", folder.c_str(), 1);
        Platform::SetHeadless(true);
        if (!IO::Repository::Exists("/shader/simple_vs.fx"))
            IO::MountFolder(std::string(TARRINE_SOURCE_DIR) + "/data/resource/shader", "resource/shader/");
        m_wrapper = std::make_unique<eRenderDevice>(&m_device, nullptr);
        SetRenderDevice(m_wrapper.get());
        Render::RegisterLayerFactories();
        Render::RegisterMaterialKinds();
        Render::CreateSpriteMeshes();
        Render::InstallBatchSubmitters();
        m_pipeline = std::make_unique<Render::ePipeline>(true);
        m_picture = eRefPtr<eSprite>::Adopt(new eSprite());
        m_picture->CreateSurface({16, 16}, 145, eSprite::BlendAlpha | eSprite::FlagAlphaSurface);

        // A root of its own, drawn as GUI::Draw draws the desktop: the hit
        // benchmarks' desktop may live in the same process.
        GUI::InstallPictureDrawer();
        m_root = GUI::NewDialog(nullptr, Screen(), {0, 0});
        eDialog* desktop = m_root;
        for (int i = 0; i < 50; ++i) {
            auto* panel = new eBufferedPanel();
            panel->OnCreate();
            panel->SetParent(desktop);
            panel->SetSize(96, 64);
            panel->SetPosition((i % 10) * 100, (i / 10) * 70);
        }
        for (int i = 0; i < 450; ++i) {
            auto* picture = new ePicture();
            picture->OnCreate();
            picture->picture = m_picture.Get();
            picture->SetParent(desktop);
            picture->SetSize(16, 16);
            const Point2i at{(i % 50) * 20, 360 + (i / 50) * 20};
            picture->SetPosition(at);
            m_places.push_back(at);
        }
        for (int i = 0; i < 50; ++i)
            m_places.push_back({(i % 10) * 100, (i / 10) * 70});
        m_panel = eRefPtr<eSprite>::Adopt(new eSprite());
        m_panel->CreateSurface({96, 64}, 145, eSprite::BlendAlpha | eSprite::FlagAlphaSurface);
        // The first frame renders the buffers; from then on they are clean.
        DesktopFrame();
        if (Render::GetDialogSpriteMesh()->GetUsedVertices() != 0) {
            std::fprintf(stderr, "the sprite batch was not emptied after the frame\n");
            std::abort();
        }
    }
    ~eDrawWorld()
    {
        m_root->Destroy();
        TextRender::Shutdown();
        m_picture = nullptr;
        m_panel = nullptr;
        m_pipeline->DestroyLayers();
        m_pipeline.reset();
        Render::RemoveBatchSubmitters();
        Render::ReleaseSpriteMeshes();
        Render::ReleaseMaterialKinds();
        SetRenderDevice(nullptr);
    }

    void DesktopFrame()
    {
        GUI::ePaintContext context(m_pipeline.get(), Render::LayerDialog, Screen());
        m_root->Draw(context, false);
        GUI::DrawCursor(context);
        Finish();
    }
    void DirectSprites()
    {
        for (size_t i = 0; i < 450; ++i)
            m_picture->DrawAt(m_pipeline.get(), Render::LayerDialog, m_places[i]);
        for (size_t i = 450; i < m_places.size(); ++i)
            m_panel->DrawAt(m_pipeline.get(), Render::LayerDialog, m_places[i]);
        Finish();
    }

private:
    void Finish()
    {
        m_pipeline->ClearLayers();
        Render::ResetSpriteBatches();
    }

    Gfx::eRecordingDevice m_device;
    std::unique_ptr<eRenderDevice> m_wrapper;
    std::unique_ptr<Render::ePipeline> m_pipeline;
    eRefPtr<eSprite> m_picture;
    eRefPtr<eSprite> m_panel;
    std::vector<Point2i> m_places;
    eDialog* m_root = nullptr;
};

void BM_DesktopFrameVsDirectSprites(benchmark::State& state)
{
    eDrawWorld world;
    Bench::TimeInterleaved(state, 20, [&] { world.DesktopFrame(); }, [&] { world.DirectSprites(); });
    state.SetItemsProcessed(int64_t(state.iterations()) * 20 * 500);
}
BENCHMARK(BM_DesktopFrameVsDirectSprites)->Unit(benchmark::kMicrosecond);

} // namespace
