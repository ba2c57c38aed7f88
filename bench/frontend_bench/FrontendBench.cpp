// The text scroller's step through a long text against its bound; the
// page location tree and the loading screen's step against theirs.
//
// A 400 x 300 scroller holds a 10,000-line text in the shipped 21-point face
// and has scrolled into the middle of it; one step moves every label in the
// window up by a pixel, hands the labels of lines that leave back to the
// pool and takes one for a line that comes in, and updates the two partial
// lines. The reference is the least such a step can do: a plain loop moving
// ceil(h / lh) + 2 labels (the scroller's own bound) by one pixel each.
//
// The options window's Apply writes the profile's "options" and "keys"
// files; its bound is writing the same bytes into the same two files the
// same safe way (a file beside the target, synced, renamed over it). What
// the save adds is turning the records into text through the reflection
// layer and the structured-text writer.
//
// Navigation::Build over 10,000 names under "/map/" (ten campaigns of a
// hundred missions, each a "map" and nine ".mi" files) against a tree of
// std::map nodes made from the same names' folders: the build also reads
// each location's files again to find its pictures, description and
// missions, and sorts the missions. 10,000 loading steps with the loading
// screen's template subscribed (a redraw hook that does nothing) against
// the same steps with no screen: the screen adds the event's dispatch, a
// clock read per step and its one pump call.
//
// The load page's list of 1,000 saves: the saved-game accessor lists the
// profile's saves (reading every "status" through the structured-text
// reader into a scene manager each) and describes every one, against the
// I/O bound: std::filesystem walking the same folders and reading the same
// "status" bytes. What the list adds is parsing the text and the reflected
// manager description, and the description's text look-ups.
//
// The damage reports' paint over 1,000 entries of 200 units (five
// components each): pruning, grouping by unit and expiry, the repeated-text
// test and each entry's line (formatted once, when it was reported) added
// to its unit's label, against the bound of the list's own order:
// std::stable_sort of the same entries by unit and expiry and one pass over
// them. What the paint adds is the prune, the repeated-text comparisons and
// each label's text built up line by line.
#include "bench/RatioReporter.h"
#include "data/eCoreInit.h"
#include "app/velmorand/eStartupTable.h"
#include "game_ui/dialogs/eDamageReport.h"
#include "game_ui/frontend/eLoadSavePages.h"
#include "core/eQuantControl.h"
#include "core/eReferenced.h"
#include "units/actor/eActor.h"
#include <algorithm>
#include <functional>
#include "game_ui/frontend/eNavigation.h"
#include "game_ui/frontend/eSceneIODialog.h"
#include "game_ui/frontend/eTextScroller.h"
#include "io/eIOInit.h"
#include "io/eRepository.h"
#include "io/eResourceName.h"
#include "io/resource/eResource.h"
#include "platform/gfx/eRecordingDevice.h"
#include "platform/system/eFileSystem.h"
#include "profile/eOptionSections.h"
#include "profile/eProfiles.h"
#include "render/eRenderDevice.h"
#include "render/images/eImage.h"
#include "render/text/eTextFont.h"
#include "render/text/eTextRender.h"
#include "scene/eLoadingProgress.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int kLines = 10000;
constexpr Point2i kWindow{400, 300};

struct eSystem
{
    eSystem()
    {
        wrapper = std::make_unique<eRenderDevice>(&device, nullptr);
        SetRenderDevice(wrapper.get());
        IO::Repository::Reset();
        RegisterResourceKinds();
        Bitmap::RegisterImageCodecs();
        Text::RegisterFontKeywords();
        IO::MountFolder(std::string(TARRINE_SOURCE_DIR) + "/data/resource", "resource/");
        // The skins the scroller is made under.
        Core::ReadConfiguration();
        TextRender::Startup();
        TextRender::SetPictureDrawer([](GUI::ePaintContext*, eSprite&, const Point2i&) {});
        std::string text;
        for (int i = 0; i < kLines; ++i)
            text += "Line " + std::to_string(i) + "\n\n";
        scroller = eTextScroller::Create(nullptr, 50, "", -1.0f);
        scroller->SetScrollByTimer(false);
        scroller->SetSize(kWindow.x, kWindow.y);
        scroller->SetText(text);
        // Into the middle of the text.
        for (int i = 0; i < 200000 && scroller->Offset() > -scroller->LineHeight() * int(scroller->LineCount()) / 2; ++i)
            scroller->Step();
        const size_t bound = size_t(std::ceil(double(kWindow.y) / scroller->LineHeight())) + 2;
        for (size_t i = 0; i < bound; ++i) {
            auto* label = new eTextScroller::eLine();
            label->OnCreate();
            label->SetSize(kWindow.x, scroller->LineHeight());
            label->SetText("Line");
            labels.push_back(label);
        }
    }
    eTextScroller* scroller = nullptr;
    std::vector<eDialog*> labels;
    int y = 0;
    Gfx::eRecordingDevice device;
    std::unique_ptr<eRenderDevice> wrapper;
};

eSystem& System()
{
    static eSystem* system = new eSystem();
    return *system;
}

void BM_ScrollerStep(benchmark::State& state)
{
    eSystem& s = System();
    Bench::TimeInTurn(
        state, 16, 64, [&] { s.scroller->Step(); },
        [&] {
            // The bound: each label of the window one pixel up.
            --s.y;
            const int lh = s.scroller->LineHeight();
            int y = s.y % lh;
            for (eDialog* label : s.labels) {
                label->SetPosition(0, y);
                y += lh;
            }
        });
}
BENCHMARK(BM_ScrollerStep)->Iterations(2000);

// The default profile's options and keys as the live records, saved into a
// folder of the benchmark's own.
struct eProfileFiles
{
    eProfileFiles()
    {
        System();
        User::LoadOptionsSections("/interface/profiles/default/", User::MaskOptions | User::MaskKeys, true);
        const char* tmp = std::getenv("TMPDIR");
        folder = std::string(tmp && *tmp ? tmp : "/tmp") + "/frontend_bench_profile_" + std::to_string(::getpid()) + "/";
        Platform::MakeFolder(folder);
        User::SaveOptionsSections(folder, User::MaskOptions | User::MaskKeys);
        for (const char* name : {"options.set", "keys.set"}) {
            std::ifstream in(folder + name, std::ios::binary);
            bytes.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
            targets.push_back(folder + name);
        }
    }
    std::string folder;
    std::vector<std::string> targets;
    std::vector<std::string> bytes;
};

void BM_ApplySaves(benchmark::State& state)
{
    static eProfileFiles* files = new eProfileFiles();
    Bench::TimeInTurn(
        state, 2, 4, [&] { User::SaveOptionsSections(files->folder, User::MaskOptions | User::MaskKeys); },
        [&] {
            for (size_t i = 0; i < files->targets.size(); ++i) {
                std::string temporary;
                const Platform::FileHandle file = Platform::CreateTemporaryBeside(files->targets[i], temporary);
                Platform::WriteFile(file, files->bytes[i].data(), files->bytes[i].size());
                Platform::SyncFile(file);
                Platform::CloseFile(file);
                Platform::RenameFile(temporary, files->targets[i]);
            }
        });
}
BENCHMARK(BM_ApplySaves)->Iterations(200);
void RegisterMapNames()
{
    static bool done = false;
    if (done)
        return;
    done = true;
    for (int c = 0; c < 10; ++c)
        for (int m = 0; m < 100; ++m) {
            const std::string folder = "/map/bench" + std::to_string(c) + "/m" + std::to_string(m) + "/";
            IO::Repository::RegisterFile("/nonexistent/map", IO::RepositoryKey(folder + "map"));
            for (int k = 0; k < 9; ++k)
                IO::Repository::RegisterFile("/nonexistent/mi", IO::RepositoryKey(folder + "x" + std::to_string(k) + ".mi"));
        }
}

void BM_NavigationBuild(benchmark::State& state)
{
    RegisterMapNames();
    for (auto _ : state) {
        GUI::Navigation::Build();
        benchmark::DoNotOptimize(GUI::Navigation::Root());
    }
    GUI::Navigation::Reset();
}
BENCHMARK(BM_NavigationBuild)->Unit(benchmark::kMillisecond);

struct eFolderNode
{
    std::map<std::string, eFolderNode> children;
};

void BM_FolderMapTree(benchmark::State& state)
{
    RegisterMapNames();
    for (auto _ : state) {
        eFolderNode root;
        for (const char* top : {"/interface/pages/", "/map/"}) {
            const std::string prefix = top;
            for (IO::eFileFinder finder(prefix, std::string()); finder.IsFound(); finder.Next()) {
                const std::string& name = finder.GetName();
                eFolderNode* at = &root;
                size_t begin = prefix.size();
                for (size_t slash = name.find('/', begin); slash != std::string::npos;
                     begin = slash + 1, slash = name.find('/', begin))
                    at = &at->children[name.substr(begin, slash - begin)];
            }
        }
        benchmark::DoNotOptimize(root.children.size());
    }
}
BENCHMARK(BM_FolderMapTree)->Unit(benchmark::kMillisecond);

class eBenchScreen : public FrontEnd::eSceneIODialog<eDialog>
{
};

void NoRedraw() {}
void NoPump() {}

void LoadSteps(benchmark::State& state, bool screen)
{
    const FrontEnd::eSceneIOServices saved = FrontEnd::SceneIOServices();
    FrontEnd::SceneIOServices() = {&NoRedraw, &NoPump};
    for (auto _ : state) {
        Scene::eLoadingProgress& progress = Scene::LoadingProgress();
        progress = Scene::eLoadingProgress();
        progress.BeginLoading();
        progress.AddTotal(10000.0f);
        if (screen) {
            auto* dialog = new eBenchScreen();
            dialog->OnCreate();
        }
        for (int i = 0; i < 10000; ++i)
            progress.Step("step", 1.0f);
        progress.End();
    }
    FrontEnd::SceneIOServices() = saved;
}

void BM_LoadStepsWithScreen(benchmark::State& state) { LoadSteps(state, true); }
void BM_LoadStepsWithoutScreen(benchmark::State& state) { LoadSteps(state, false); }
BENCHMARK(BM_LoadStepsWithScreen);
BENCHMARK(BM_LoadStepsWithoutScreen);

constexpr int kSaves = 1000;

// 1,000 saves of the demo mission under a profile of a scratch user folder.
struct eSaves
{
    eSaves()
    {
        root = std::filesystem::temp_directory_path() / ("frontend_bench_" + std::to_string(getpid()));
        std::filesystem::create_directories(root / "docs");
        setenv("XDG_DOCUMENTS_DIR", (root / "docs").c_str(), 1);
        Velmorand::RunStartupRegistrations();
        static User::eProfile bench("bench");
        User::SetCurrentProfile(bench);
        for (int i = 0; i < kSaves; ++i) {
            const std::string name = "@/profiles/bench/save/save" + std::to_string(i) + "/status";
            const std::string disk = IO::ExpandPath(name);
            std::filesystem::create_directories(std::filesystem::path(disk).parent_path());
            std::ofstream(disk, std::ios::binary)
                << "{saveinfo\r\n\t{time " << 1700000000 + i
                << "}\r\n\t{game_version \"1.75.0\"}\r\n\t{type \"default\"}\r\n\t{manager {origin "
                   "\"single/demo/demo:demo\"} {difficulty \"hard\"} {side \"blue\"}}\r\n}\r\n";
            IO::Repository::RegisterFile(disk, IO::RepositoryKey(name));
        }
        folder = std::filesystem::path(IO::ExpandPath("@/profiles/bench/save/"));
    }
    std::filesystem::path root;
    std::filesystem::path folder;
};

// Made once and taken down at exit before the statics it registered go.
eSaves& Saves()
{
    static eSaves* saves = [] {
        auto* made = new eSaves();
        std::atexit([] {
            User::ShutdownProfiles();
            IO::Repository::Reset();
            Velmorand::RunStartupReleases();
            std::filesystem::remove_all(Saves().root);
        });
        return made;
    }();
    return *saves;
}

void BM_SaveListDescribed(benchmark::State& state)
{
    Saves();
    size_t rows = 0;
    for (auto _ : state) {
        FrontEnd::eGameAccessor accessor;
        std::vector<FrontEnd::eOpenDialog::eItem> items;
        accessor.EnumerateItems(items);
        for (const FrontEnd::eOpenDialog::eItem& item : items) {
            std::vector<FrontEnd::eOpenDialog::eRow> described;
            std::string picture;
            accessor.DescribeItem(described, picture, item.name);
            rows += described.size();
        }
    }
    benchmark::DoNotOptimize(rows);
    if (rows != size_t(state.iterations()) * kSaves * 4)
        state.SkipWithError("not every save was listed and described");
}
BENCHMARK(BM_SaveListDescribed)->Unit(benchmark::kMillisecond);

void BM_StatusFilesRead(benchmark::State& state)
{
    const std::filesystem::path folder = Saves().folder;
    size_t bytes = 0;
    for (auto _ : state) {
        for (const auto& entry : std::filesystem::directory_iterator(folder)) {
            std::ifstream in(entry.path() / "status", std::ios::binary);
            const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            bytes += text.size();
        }
    }
    benchmark::DoNotOptimize(bytes);
}
BENCHMARK(BM_StatusFilesRead)->Unit(benchmark::kMillisecond);

constexpr int kReportUnits = 200;
constexpr int kReportsPerUnit = 5;

// 200 units of five reports each; nothing expires (game time stands).
struct eReports
{
    eReports()
    {
        Saves();
        eQuantControl::Instance().SetGameTime(1000);
        const char* components[kReportsPerUnit] = {"engine", "wheel", "gun", "turret", "track"};
        for (int i = 0; i < kReportUnits; ++i) {
            units.push_back(eRefPtr<eActor>::Adopt(new eActor()));
            for (const char* component : components)
                DamageReport::ReportMessage(*units.back(), eTag(component), std::string(component) + " hit %1%");
        }
    }
    std::vector<eRefPtr<eActor>> units;
};

eReports& Reports()
{
    static eReports* reports = new eReports();
    return *reports;
}

void BM_ReportPaint(benchmark::State& state)
{
    Reports();
    // The dialog keeps its labels from one paint to the next; so does this.
    std::vector<DamageReport::eLabel> drawn;
    size_t labels = 0;
    for (auto _ : state) {
        DamageReport::BuildLabels(nullptr, drawn);
        labels += drawn.size();
    }
    benchmark::DoNotOptimize(labels);
    if (labels != size_t(state.iterations()) * kReportUnits)
        state.SkipWithError("not one label per unit");
}
BENCHMARK(BM_ReportPaint);

void BM_ReportSortAndPass(benchmark::State& state)
{
    Reports();
    const std::vector<DamageReport::eEntry>& entries = DamageReport::Entries();
    std::vector<const DamageReport::eEntry*> order;
    size_t seen = 0;
    for (auto _ : state) {
        order.clear();
        for (const DamageReport::eEntry& entry : entries)
            order.push_back(&entry);
        std::stable_sort(order.begin(), order.end(), [](const DamageReport::eEntry* a, const DamageReport::eEntry* b) {
            const eGameEntity* ua = a->unit.Get();
            const eGameEntity* ub = b->unit.Get();
            if (ua != ub)
                return std::less<const eGameEntity*>()(ua, ub);
            return a->expiry < b->expiry;
        });
        for (const DamageReport::eEntry* entry : order)
            seen += entry->text ? entry->text->size() : 0;
    }
    benchmark::DoNotOptimize(seen);
}
BENCHMARK(BM_ReportSortAndPass);

} // namespace

int main(int argc, char** argv)
{
    return Bench::RunWithRatios(argc, argv,
                                {{"navigation_build_vs_map_tree", "BM_NavigationBuild", "BM_FolderMapTree"},
                                 {"load_steps_with_screen_vs_without", "BM_LoadStepsWithScreen",
                                  "BM_LoadStepsWithoutScreen"},
                                 {"save_list_described_vs_status_files_read", "BM_SaveListDescribed",
                                  "BM_StatusFilesRead"},
                                 {"damage_report_paint_vs_sort_and_pass", "BM_ReportPaint", "BM_ReportSortAndPass"}},
                                {{"scroller_step_vs_label_loop", "BM_ScrollerStep", "reference_over_ours"},
                                 {"apply_saves_vs_same_bytes_written", "BM_ApplySaves", "reference_over_ours"}});
}
