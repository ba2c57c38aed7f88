// Refreshing a property editor on an object of 2,000 properties (20
// sections of 100 numbers): the browse, the rows, the tree, the row
// displays and the open value editor, against the bare list request with
// texts of the same object, the bound any refresh must read through.
#include "bench/RatioReporter.h"

#include "data/eDDABinders.h"
#include "data/eDDARequest.h"
#include "data/eDDAServer.h"
#include "data/eDDATypeRegistry.h"
#include "device/eWindowMain.h"
#include "gui/eDDAEditor.h"
#include "gui/eDDAValueEditor.h"
#include "gui/eDesktop.h"
#include "gui/eDialogFactory.h"
#include "io/eIOInit.h"
#include "platform/gfx/eRecordingDevice.h"
#include "platform/system/eDesktop.h"
#include "render/images/eBitmap.h"
#include "render/images/eImage.h"
#include "render/eMaterial.h"
#include "render/eRenderDevice.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// Value i of section s is stored at s * kPerSection + i, so value 7 of section 3 is element 307.
constexpr int kSections = 20, kPerSection = 100;

Point2i Screen() { return Point2i(640, 480); }

// The object under the editor. Its names are built once, so describing it formats no names; the
// hundred value names repeat in every section, and only the section tells two equal names apart.
struct eWide : DDA::eServer
{
    eWide()
    {
        for (int s = 0; s < kSections; ++s)
            sections.push_back("section" + std::to_string(s));
        for (int i = 0; i < kPerSection; ++i)
            names.push_back("value" + std::to_string(i));
        values.resize(size_t(kSections * kPerSection));
    }
    void Describe() override
    {
        for (int s = 0; s < kSections; ++s) {
            // The scope lives until the end of the if body, so the properties are declared while
            // their section is open; a scope that tests false skips all hundred.
            if (DDA::eSectionScope section{sections[size_t(s)].c_str()}) {
                for (int i = 0; i < kPerSection; ++i)
                    DDA::PropertyInt(names[size_t(i)].c_str(), values[size_t(s * kPerSection + i)]);
            }
        }
    }
    std::vector<std::string> sections, names;
    std::vector<int> values;
};

// Everything both benchmarks share. The device is declared before its wrapper, which takes its
// address, so it is built first and destroyed last.
struct eEditorWorld
{
    eEditorWorld() : wrapper(std::make_unique<eRenderDevice>(&device, nullptr))
    {
        // The scroll bar's pictures come from the shipped tree.
        SetRenderDevice(wrapper.get());
        IO::MountFolder(std::string(TARRINE_SOURCE_DIR) + "/data/resource", "resource/");
        Bitmap::RegisterImageCodecs();
        Bitmap::RegisterBitmapResources();
        Render::RegisterMaterialKinds();
        // Headless mode has to be on before the main window is created.
        Platform::SetHeadless(true);
        Device::MainWindow().Create();
        GUI::SetScreenSizeSource(&Screen);
        GUI::RegisterDialogClasses();
        DDA::RegisterDataTypes();
        GUI::RegisterPropertyEditor();
        root = GUI::NewDialog(nullptr, Screen(), {0, 0});
        // No splitter: its cursor is a resource kind this program does not load.
        settings.optionsA = GUI::eDDAEditorSettings::AProperties | GUI::eDDAEditorSettings::ASeparators;
        // The editor is given the address of the settings, so their options are filled in first
        // and they live beside it in this world.
        editor = new GUI::eDDAEditor(&settings);
        editor->SetParent(root);
        editor->OnCreate();
        editor->SetSize(400, 300);
        editor->SetServer(&object);
    }
    Gfx::eRecordingDevice device;
    std::unique_ptr<eRenderDevice> wrapper;
    eWide object;
    GUI::eDDAEditorSettings settings;
    eDialog* root = nullptr;
    GUI::eDDAEditor* editor = nullptr;
};

// Built on the first call, before either timed loop starts, and shared, so the bare request reads
// the very object that the editor shows.
eEditorWorld& World()
{
    static eEditorWorld world;
    return world;
}

void BM_EditorRefresh(benchmark::State& state)
{
    eEditorWorld& world = World();
    for (auto _ : state) {
        // The editor is kept between passes, so from the second pass on each refresh meets rows
        // that an earlier one has already built.
        world.editor->Refresh(true);
        benchmark::DoNotOptimize(world.editor->Tree()->ItemCount());
    }
}
BENCHMARK(BM_EditorRefresh)->Unit(benchmark::kMillisecond);

void BM_BareListRequest(benchmark::State& state)
{
    eEditorWorld& world = World();
    for (auto _ : state) {
        // The list is new in each pass, so its growth and release are part of the bound's time. It
        // is declared before the request that points to it and so outlives it.
        std::vector<DDA::ePropertyRecord> entries;
        DDA::eListRequest request;
        request.code = DDA::Code::List | DDA::Code::WithText;
        request.list = &entries;
        // Describe takes no argument: the request made above has to be alive here for the
        // properties to reach its list.
        world.object.Describe();
        benchmark::DoNotOptimize(entries.size());
    }
}
// The main function in GuiBench.cpp pairs this with BM_EditorRefresh by name, so renaming either
// function means changing the strings there.
BENCHMARK(BM_BareListRequest)->Unit(benchmark::kMillisecond);

} // namespace
