// The command panel's main grid refreshed after a selection change, and
// unit descriptions built for the hint box, on the demo battle.
//
// Refresh: a grid of 48 records (commands, selection states and toggles,
// half with a condition, a quarter asking for a cell) over the demo's
// selectable units (all of them selected; the demo has fewer than 100, so
// each is offered to the conditions as many times as it takes to stand for
// 100). The reference is a plain loop over the same 48 records that tests
// each record's condition tags against the same 100 unit entries and marks
// a free cell: the bound of any layout that reads every record and unit.
// Descriptions: 500 VehicleDescription builds over the demo's units, against
// a loop that reads the same fields (the tags the rules test, the weapon
// places it looks up and the type name).
//
// Where the difference goes (ratios about 0.6 for the refresh and 0.4 for
// the descriptions): every item's update (its action looked up in
// the selection's action list, the button's look, variant and checked
// state set, a selection state's hint rebuilt when its name changed), the
// squad expansion of the selection per item, the buttons moved and shown;
// for the descriptions, the language lookups of the class and label keys,
// the weapon place lookups by interned name and the text formatting.
#include "bench/RatioReporter.h"
#include "bench/ShippedScreen.h"

#include "app/velmorand/eStartupTable.h"
#include "data/eCoreInit.h"
#include "core/eClockTicks.h"
#include "core/eQuantControl.h"
#include "data/eText.h"
#include "device/eDeviceSoundManager.h"
#include "device/eDevices.h"
#include "device/eWindowMain.h"
#include "entity/eEntityRaw.h"
#include "entity/terrain/eTerrainServices.h"
#include "game_ui/control/eGameControl.h"
#include "game_ui/control/ePlayerActions.h"
#include "game_ui/control/eUnitSelection.h"
#include "game_ui/hud/eEntityTexts.h"
#include "game_ui/hud/eVehicleDescription.h"
#include "game_ui/hud/panel_control/eItemButton.h"
#include "game_ui/hud/panel_control/ePanelControl.h"
#include "game_ui/hud/panel_control/ePanelItems.h"
#include "gui/eDesktop.h"
#include "gui/eDialogFactory.h"
#include "gui/eGUI.h"
#include "gui/ePostedEvents.h"
#include "data/eSDLReader.h"
#include "units/inventory/eStuff.h"
#include "io/eIOInit.h"
#include "io/eRepository.h"
#include "platform/system/eDesktop.h"
#include "profile/ePanelItemsOptions.h"
#include "render/text/eTextRender.h"
#include "scene/battle/eSceneManager.h"
#include "scene/eSceneIds.h"
#include "units/actor/eActor.h"
#include "units/weapons/eWeaponry.h"

#include <array>
#include <vector>

namespace {

constexpr int kRecords = 48;
constexpr int kUnits = 100;
constexpr int kDescriptions = 500;

// The GUI's clock stands still, so the loading screen never waits on it.
int64_t g_now = 1;
int64_t Clock() { return g_now; }

struct eDemo
{
    eDemo()
    {
        BenchGame::StartDemoOnScreen(&Clock, 20, false);
        control = GameControl::eGameControl::Instance();
        for (const auto& [id, actor] : Scene::ActorsById())
            if (control->SelectEntity(actor, true))
                units.push_back(actor);
        control->Selection().UpdateState();
        FillGrid();
        root = GUI::NewDialog(GUI::GetDesktop(), {1024, 768}, {0, 0});
        grid = dynamic_cast<GameControl::eCP_CommandRight*>(GUI::CreateDialog("gc_cp_main", root));
        for (int i = 0; i < kUnits; ++i)
            offered.push_back(units[size_t(i) % units.size()]);
    }
    void FillGrid()
    {
        using GameControl::PanelControl::eItemOptions;
        static const char* const names[] = {"move", "rotate", "cover", "cancel", "gc_cp_state_pose",
                                            "gc_cp_state_fire", "gc_cp_state_move", "gc_cp_state_objectives"};
        static const char* const terms[] = {"human", "single", "multiple", "vehicle", "disabled", "cannon"};
        for (int i = 1; i <= 3; ++i)
            GameControl::PanelControl::GetItemsOptions(i)->Clear();
        GameControl::PanelControl::eItemsOptions& main = *GameControl::PanelControl::GetItemsOptions(1);
        for (int i = 0; i < kRecords; ++i) {
            auto* record = new eItemOptions();
            record->name = names[i % 8];
            if (i % 2)
                record->condition.Add(terms[(i / 2) % 6]);
            if (i % 4 == 0)
                record->position = {(i / 4) % 4, (i / 16) % 4};
            record->priority = i % 3;
            main.Append(record);
        }
    }
    GameControl::eGameControl* control = nullptr;
    std::vector<eActor*> units;
    std::vector<eActor*> offered;
    eDialog* root = nullptr;
    GameControl::eCP_CommandRight* grid = nullptr;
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

void BM_GridRefresh(benchmark::State& state)
{
    eDemo& demo = Demo();
    const GameControl::PanelControl::eItemsOptions& set = *GameControl::PanelControl::GetItemsOptions(1);
    size_t shown = 0;
    int marked = 0;
    Bench::TimeInterleaved(
        state, 4,
        [&] {
            demo.grid->Refresh();
            shown = 0;
            for (const auto& item : demo.grid->Items())
                shown += item->Button()->IsVisible() ? 1 : 0;
        },
        [&] {
            std::array<uint8_t, 16> cells{};
            marked = 0;
            for (size_t r = 0; r < set.Size(); ++r) {
                const auto* record = set.Item(r);
                bool pass = true;
                for (const eTag& term : record->condition) {
                    bool any = false;
                    for (const eActor* unit : demo.offered)
                        any = any || unit->GetTags().Contains(term);
                    pass = pass && (any || demo.offered.size() > 1);
                }
                if (pass)
                    for (uint8_t& cell : cells)
                        if (!cell) {
                            cell = 1;
                            ++marked;
                            break;
                        }
            }
            benchmark::DoNotOptimize(marked);
        });
    state.counters["shown"] = double(shown);
}

void BM_Descriptions(benchmark::State& state)
{
    eDemo& demo = Demo();
    size_t texts = 0, fields = 0;
    Bench::TimeInterleaved(
        state, 1,
        [&] {
            texts = 0;
            for (int i = 0; i < kDescriptions; ++i) {
                GameControl::VehicleDescription description(*demo.units[size_t(i) % demo.units.size()]);
                texts += description.typeName.size() + description.primaryWeapon.size();
            }
        },
        [&] {
            fields = 0;
            static const eTag kTags[] = {eTag("marine"), eTag("tank"), eTag("human"), eTag("car"), eTag("moto")};
            static const eTag kGun("gun");
            for (int i = 0; i < kDescriptions; ++i) {
                eActor& unit = *demo.units[size_t(i) % demo.units.size()];
                for (const eTag& tag : kTags)
                    fields += unit.GetTags().Contains(tag) ? 1 : 0;
                fields += unit.GetWeaponry().FindWeaponPlace(kGun) ? 1 : 0;
                fields += GameControl::GetEntityTypeName(unit).size();
            }
            benchmark::DoNotOptimize(fields);
        });
    state.counters["texts"] = double(texts);
}

BENCHMARK(BM_GridRefresh)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Descriptions)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv)
{
    const int result =
        Bench::RunWithRatios(argc, argv, {},
                             {{"panel_grid_refresh_vs_plain_loop", "BM_GridRefresh", "reference_over_ours"},
                              {"panel_descriptions_vs_plain_loop", "BM_Descriptions", "reference_over_ours"}});
    std::fflush(stdout);
    if (eDemo* demo = Slot()) {
        demo->root->Destroy();
        GUI::ProcessPostedEvents();
        BenchGame::ReleaseDemoOnScreen(false);
        delete demo;
        Slot() = nullptr;
    }
    return result;
}
