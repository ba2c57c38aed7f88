// Text labels against SDL_ttf and the label pages' packing against
// stb_rect_pack.
//
// A frame shows 200 labels of the shipped default face at size 10 (DejaVu
// Sans at 10 points, 96 dots per inch): every label is selected, given its
// text and drawn, then the frame ends. "Stable" keeps the texts, so labels
// are drawn from their pages; "changing" gives every label a new text each
// frame, so each is laid out and drawn glyph by glyph on the CPU. The
// reference renders the same strings each frame with TTF_RenderUTF8_Blended
// of the same font file at the same pixel size (it keeps no cache, which is
// what the labels add). Packing: the measured label sizes placed into
// 512 x 512 pages, first page with room, by the pages' packer and by
// stb_rect_pack; the pages used are counters.
#include "bench/RatioReporter.h"

#include "core/eRectPacker.h"
#include "io/eIOInit.h"
#include "io/eRepository.h"
#include "io/resource/eResource.h"
#include "platform/gfx/eRecordingDevice.h"
#include "render/eRenderDevice.h"
#include "render/images/eImage.h"
#include "render/text/eTextFont.h"
#include "render/text/eTextLayout.h"
#include "render/text/eTextRender.h"

#include <SDL2/SDL_ttf.h>

#define STB_RECT_PACK_IMPLEMENTATION
#include <stb/stb_rect_pack.h>

#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int kLabels = 200;
constexpr int kPointSize = 10;

std::string LabelText(int i, int frame)
{
    static const char* names[] = {"Rifleman", "Sgt. Kowalski", "Anti-tank gun", "Medic", "Truck", "Officer"};
    return std::string(names[i % 6]) + " " + std::to_string(i) + (frame >= 0 ? " #" + std::to_string(frame) : "");
}

// The text system over the recording device with the shipped fonts.
struct eTextSystem
{
    eTextSystem()
    {
        wrapper = std::make_unique<eRenderDevice>(&device, nullptr);
        SetRenderDevice(wrapper.get());
        IO::Repository::Reset();
        RegisterResourceKinds();
        Bitmap::RegisterImageCodecs();
        Text::RegisterFontKeywords();
        IO::MountFolder(std::string(TARRINE_SOURCE_DIR) + "/data/resource", "resource/");
        TextRender::Startup();
        TextRender::SetPictureDrawer([](GUI::ePaintContext*, eSprite&, const Point2i&) {});
    }
    ~eTextSystem()
    {
        TextRender::Shutdown();
        Text::ReleaseFontKeywords();
        IO::Repository::Reset();
        SetRenderDevice(nullptr);
    }
    Gfx::eRecordingDevice device;
    std::unique_ptr<eRenderDevice> wrapper;
};

eTextSystem& System()
{
    static eTextSystem system;
    return system;
}

void Frame(int frame, bool changing)
{
    static const int owner = 0;
    for (int i = 0; i < kLabels; ++i) {
        TextRender::Select(&owner, i);
        TextRender::SetText("<s(10)>" + LabelText(i, changing ? frame : -1));
        TextRender::DrawInDialog(nullptr, {i, i}, 0x21);
    }
    TextRender::EndFrame();
}

void BM_LabelsStable(benchmark::State& state)
{
    System();
    int frame = 0;
    for (auto _ : state)
        Frame(frame++, false);
    state.SetItemsProcessed(state.iterations() * kLabels);
}
BENCHMARK(BM_LabelsStable);

void BM_LabelsChanging(benchmark::State& state)
{
    System();
    int frame = 0;
    for (auto _ : state)
        Frame(frame++, true);
    state.SetItemsProcessed(state.iterations() * kLabels);
}
BENCHMARK(BM_LabelsChanging);

TTF_Font* Reference()
{
    static TTF_Font* font = [] {
        TTF_Init();
        return TTF_OpenFontDPI(TEXT_BENCH_DEJAVU, kPointSize, 96, 96);
    }();
    return font;
}

void ReferenceFrame(int frame, bool changing)
{
    const SDL_Color white{255, 255, 255, 255};
    for (int i = 0; i < kLabels; ++i) {
        SDL_Surface* surface = TTF_RenderUTF8_Blended(Reference(), LabelText(i, changing ? frame : -1).c_str(), white);
        benchmark::DoNotOptimize(surface);
        SDL_FreeSurface(surface);
    }
}

void BM_SdlTtfStable(benchmark::State& state)
{
    if (!Reference()) {
        state.SkipWithError("no DejaVu Sans");
        return;
    }
    int frame = 0;
    for (auto _ : state)
        ReferenceFrame(frame++, false);
    state.SetItemsProcessed(state.iterations() * kLabels);
}
BENCHMARK(BM_SdlTtfStable);

void BM_SdlTtfChanging(benchmark::State& state)
{
    if (!Reference()) {
        state.SkipWithError("no DejaVu Sans");
        return;
    }
    int frame = 0;
    for (auto _ : state)
        ReferenceFrame(frame++, true);
    state.SetItemsProcessed(state.iterations() * kLabels);
}
BENCHMARK(BM_SdlTtfChanging);

// The measured sizes of 2000 changing labels.
const std::vector<Point2i>& LabelSizes()
{
    static const std::vector<Point2i> sizes = [] {
        System();
        std::vector<Point2i> out;
        Text::eLayout layout;
        layout.Begin("s(10)");
        for (int i = 0; i < 2000; ++i)
            out.push_back(layout.Layout(LabelText(i, i * 7)).Measure(false));
        return out;
    }();
    return sizes;
}

void BM_PackPages(benchmark::State& state)
{
    const std::vector<Point2i>& sizes = LabelSizes();
    size_t pages = 0;
    for (auto _ : state) {
        std::vector<eRectPacker> packers;
        for (const Point2i& size : sizes) {
            eIntRect rect{0, 0, size.x, size.y};
            bool placed = false;
            for (eRectPacker& packer : packers)
                if ((placed = packer.Insert(rect)))
                    break;
            if (!placed) {
                packers.emplace_back(0);
                packers.back().AddFree({0, 0, 512, 512});
                packers.back().Insert(rect);
            }
        }
        pages = packers.size();
    }
    state.counters["pages"] = double(pages);
}
BENCHMARK(BM_PackPages);

void BM_StbRectPack(benchmark::State& state)
{
    const std::vector<Point2i>& sizes = LabelSizes();
    size_t pages = 0;
    for (auto _ : state) {
        // Page by page: what one page does not take goes on to the next.
        std::vector<stbrp_rect> rects(sizes.size());
        for (size_t i = 0; i < sizes.size(); ++i)
            rects[i] = {int(i), sizes[i].x, sizes[i].y, 0, 0, 0};
        std::vector<stbrp_node> nodes(512);
        pages = 0;
        while (!rects.empty()) {
            stbrp_context context;
            stbrp_init_target(&context, 512, 512, nodes.data(), int(nodes.size()));
            stbrp_pack_rects(&context, rects.data(), int(rects.size()));
            ++pages;
            std::vector<stbrp_rect> rest;
            for (const stbrp_rect& r : rects)
                if (!r.was_packed)
                    rest.push_back(r);
            if (rest.size() == rects.size())
                break;
            rects.swap(rest);
        }
    }
    state.counters["pages"] = double(pages);
}
BENCHMARK(BM_StbRectPack);

} // namespace

int main(int argc, char** argv)
{
    return Bench::RunWithRatios(argc, argv,
                                {{"labels_stable_vs_sdl_ttf", "BM_LabelsStable", "BM_SdlTtfStable"},
                                 {"labels_changing_vs_sdl_ttf", "BM_LabelsChanging", "BM_SdlTtfChanging"},
                                 {"page_packing_vs_stb_rect_pack", "BM_PackPages", "BM_StbRectPack"}});
}
