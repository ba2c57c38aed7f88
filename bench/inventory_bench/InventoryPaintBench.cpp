// The box view's frame: a 10 x 8 box of 40 items of four sizes (1 x 1 to
// 2 x 2), most stacked (the amount label at the top right) and every fourth
// filled (the filling label at the bottom left), drawn by the view as the
// desktop draws it, against the bound: the same cell plates, preview
// sprites and labels put through the same paint context at the same places
// in a plain loop from lists made once. Both run over the recording device
// (the processor's side of a frame) and end the frame the same way (layers
// and sprite batch emptied, unused labels evicted). "ratio
// inventory_view_paint" is the loop's time over the view's.
//
// What costs the difference: per cell, the view looks up the item that
// covers it, asks whether a drag is running and whether the item is
// reserved or held, and draws the plate through its picture viewer (which
// rebuilds the sprite's vertices for every draw); per item, it asks the
// drag again for the shown amount, finds the kind's preview and centres it
// from its frame, and formats the label texts anew, where the loop has
// every sprite, place and text at hand.
#include "bench/RatioReporter.h"

#include "game_ui/hud/eInterfaceSettings.h"
#include "game_ui/hud/eInventoryBoxView.h"
#include "gui/eDialogFactory.h"
#include "gui/ePaintContext.h"
#include "io/eIOInit.h"
#include "io/eRepository.h"
#include "io/resource/eResource.h"
#include "platform/gfx/eRecordingDevice.h"
#include "platform/system/eDesktop.h"
#include "render/eBatchSubmit.h"
#include "render/eLayer.h"
#include "render/eMaterial.h"
#include "render/ePipeline.h"
#include "render/eRenderDevice.h"
#include "render/eSpriteMesh.h"
#include "render/images/eImage.h"
#include "render/sprites/eSprite.h"
#include "render/text/eTextFont.h"
#include "render/text/eTextRender.h"
#include "units/inventory/eInventoryBox.h"
#include "units/inventory/eInventoryItem.h"
#include "units/inventory/eInventoryLocation.h"
#include "units/inventory/eStuff.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int kWide = 10, kHigh = 8, kItems = 40;

Point2i Screen() { return Point2i(1024, 768); }

class ePaintWorld
{
public:
    ePaintWorld()
    {
        // The shader cache goes to a user folder of this run.
        std::string folder = (std::filesystem::temp_directory_path() / "inventory_bench-XXXXXX").string();
        if (mkdtemp(folder.data())) {
            m_folder = folder;
            setenv("XDG_DOCUMENTS_DIR", folder.c_str(), 1);
        }
        Platform::SetHeadless(true);
        m_wrapper = std::make_unique<eRenderDevice>(&m_device, nullptr);
        SetRenderDevice(m_wrapper.get());
        RegisterResourceKinds();
        Bitmap::RegisterImageCodecs();
        Text::RegisterFontKeywords();
        // The cell plates and the fonts are the shipped ones.
        IO::MountFolder(std::string(TARRINE_SOURCE_DIR) + "/data/resource", "resource/");
        Render::RegisterLayerFactories();
        Render::RegisterMaterialKinds();
        Render::CreateSpriteMeshes();
        Render::InstallBatchSubmitters();
        TextRender::Startup();
        GUI::InstallPictureDrawer();
        m_pipeline = std::make_unique<Render::ePipeline>(true);

        const int sizes[][2] = {{1, 1}, {2, 1}, {1, 2}, {2, 2}};
        for (const auto& size : sizes) {
            eRefPtr<eStuff> kind = eRefPtr<eStuff>::Adopt(new eStuff());
            kind->inventory.width = int8_t(size[0]);
            kind->inventory.height = int8_t(size[1]);
            kind->inventory.weight = 1.0f;
            kind->serial = int32_t(m_kinds.size());
            eRefPtr<eSprite> preview = eRefPtr<eSprite>::Adopt(new eSprite());
            preview->CreateSurface({size[0] * 60, size[1] * 50}, 145, eSprite::BlendAlpha | eSprite::FlagAlphaSurface);
            m_kinds.push_back(kind);
            m_previews.push_back(preview);
        }
        Previews() = &m_previews;
        Stuff::SetInventoryPictureHook([](eStuff* kind, int type) -> eSprite* {
            if (type != 0 || !kind || !Previews() || size_t(kind->serial) >= Previews()->size())
                return nullptr;
            return (*Previews())[size_t(kind->serial)].Get();
        });

        m_box = eRefPtr<Inventory::eBox>::Adopt(new Inventory::eBox());
        m_box->SetSize(kWide, kHigh);
        m_box->SetStackWeight(1000.0f);
        // Small ones first, so forty fit: 16 single cells, 8 of each two-cell
        // kind and 8 of four cells make 16 + 32 + 32 = 80 cells.
        const int counts[] = {16, 8, 8, 8};
        int made = 0;
        for (size_t k = 0; k < m_kinds.size(); ++k)
            for (int i = 0; i < counts[k]; ++i, ++made) {
                auto* item = new Inventory::eItem(eStuffObject(m_kinds[k].Get(), 1 + made % 5));
                if (made % 4 == 0)
                    item->SetFilling(m_kinds[0].Get(), 30);
                Inventory::eCell at;
                if (m_box->FindPlace(*item, &at, false) == 0) {
                    delete item;
                    continue;
                }
                m_box->Append(item, at);
            }
        if (int(m_box->Items().size()) != kItems) {
            std::fprintf(stderr, "the box holds %zu items, not %d\n", m_box->Items().size(), kItems);
            std::abort();
        }
        m_root = GUI::NewDialog(nullptr, Screen(), {0, 0});
        m_view = GameControl::NewInventoryBoxView(m_root, m_box.Get(), {0, 0});
        if (!m_view->GetCellPicture(GameControl::eInventoryBoxView::CellDefault)) {
            std::fprintf(stderr, "the cell plates were not found under data/resource\n");
            std::abort();
        }
        // The loop's lists: what the view draws, read once.
        const Point2i cell = GameControl::InventoryCellSize();
        for (int y = 0; y < kHigh; ++y)
            for (int x = 0; x < kWide; ++x) {
                const int id = m_view->CellPictureFor({int8_t(x), int8_t(y)});
                GUI::eFXViewer::eAnimation* plate = m_view->GetCellPicture(id);
                m_sprites.push_back({plate->sprite, {x * cell.x, y * cell.y}});
            }
        for (Inventory::eItem* item : m_box->Items()) {
            eStuff* stuff = item->GetStuff();
            const Point2i origin{item->GetCell().x * cell.x, item->GetCell().y * cell.y};
            const Point2i size{stuff->inventory.width * cell.x, stuff->inventory.height * cell.y};
            eSprite* preview = stuff->GetInventoryPicture(0);
            const eIntRect frame = preview->GetFrameRect();
            m_sprites.push_back({preview, {origin.x + (size.x - frame.Width()) / 2, origin.y + (size.y - frame.Height()) / 2}});
            if (item->GetAmount() > 1)
                m_labels.push_back({item, 0, "<c(ffff00)>" + std::to_string(item->GetAmount()),
                                    {origin.x + size.x, origin.y}, TextRender::AlignRight});
            if (item->GetFillingAmount() != 0)
                m_labels.push_back({item, 1, std::to_string(item->GetFillingAmount()), {origin.x, origin.y + size.y},
                                    TextRender::AlignBottom});
        }
        // The first frame renders the labels; from then on both draw them
        // from their pages. Both sides must put as much into the batch.
        ViewFrame();
        PlainFrame();
        const size_t view = Vertices(&ePaintWorld::ViewFrame), plain = Vertices(&ePaintWorld::PlainFrame);
        if (view != plain || plain == 0) {
            std::fprintf(stderr, "the view drew %zu vertices, the loop %zu\n", view, plain);
            std::abort();
        }
    }
    ~ePaintWorld()
    {
        m_root->Destroy();
        m_box = nullptr;
        Stuff::SetInventoryPictureHook(nullptr);
        Previews() = nullptr;
        TextRender::Shutdown();
        m_sprites.clear();
        m_previews.clear();
        m_kinds.clear();
        m_pipeline->DestroyLayers();
        m_pipeline.reset();
        Render::RemoveBatchSubmitters();
        Render::ReleaseSpriteMeshes();
        Render::ReleaseMaterialKinds();
        Text::ReleaseFontKeywords();
        IO::Repository::Reset();
        SetRenderDevice(nullptr);
        if (!m_folder.empty())
            std::filesystem::remove_all(m_folder);
    }

    void ViewFrame()
    {
        GUI::ePaintContext context(m_pipeline.get(), Render::LayerDialog, Screen());
        m_root->Draw(context, false);
        Finish();
    }
    void PlainFrame()
    {
        GUI::ePaintContext context(m_pipeline.get(), Render::LayerDialog, Screen());
        for (const ePlaced& placed : m_sprites)
            context.DrawPictureAt(*placed.sprite, placed.at);
        for (const eLabel& label : m_labels) {
            TextRender::Select(label.owner, label.slot);
            TextRender::SetText(label.text);
            TextRender::DrawInDialog(&context, label.at, label.align);
        }
        Finish();
    }
    size_t Sprites() const { return m_sprites.size(); }
    size_t Labels() const { return m_labels.size(); }

private:
    struct ePlaced
    {
        eSprite* sprite;
        Point2i at;
    };
    struct eLabel
    {
        const void* owner;
        int slot;
        std::string text;
        Point2i at;
        int align;
    };
    static std::vector<eRefPtr<eSprite>>*& Previews()
    {
        static std::vector<eRefPtr<eSprite>>* previews = nullptr;
        return previews;
    }
    // The batch's vertices of one frame, counted before the frame ends.
    size_t Vertices(void (ePaintWorld::*frame)())
    {
        m_counting = true;
        (this->*frame)();
        m_counting = false;
        const size_t used = m_counted;
        Finish();
        return used;
    }
    void Finish()
    {
        if (m_counting) {
            m_counted = size_t(Render::GetDialogSpriteMesh()->GetUsedVertices());
            return;
        }
        TextRender::EndFrame();
        m_pipeline->ClearLayers();
        Render::ResetSpriteBatches();
    }

    std::string m_folder;
    Gfx::eRecordingDevice m_device;
    std::unique_ptr<eRenderDevice> m_wrapper;
    std::unique_ptr<Render::ePipeline> m_pipeline;
    std::vector<eRefPtr<eStuff>> m_kinds;
    std::vector<eRefPtr<eSprite>> m_previews;
    eRefPtr<Inventory::eBox> m_box;
    eDialog* m_root = nullptr;
    GameControl::eInventoryBoxView* m_view = nullptr;
    std::vector<ePlaced> m_sprites;
    std::vector<eLabel> m_labels;
    bool m_counting = false;
    size_t m_counted = 0;
};

void BM_ViewPaint(benchmark::State& state)
{
    ePaintWorld world;
    Bench::TimeInterleaved(state, 20, [&] { world.ViewFrame(); }, [&] { world.PlainFrame(); });
    state.counters["sprites"] = double(world.Sprites());
    state.counters["labels"] = double(world.Labels());
}
BENCHMARK(BM_ViewPaint)->Unit(benchmark::kMicrosecond);

} // namespace
