// The HUD's containers, command panels, items and hints over the demo
// mission on the headless device: the bars' layout, the grid's cells by
// position, priority and order, the conditions, the pages, the front bar's
// cells and its editing, the buttons' looks, the selection states, the
// highlights' auto-off, the hint box's size and the unit description's
// rules; and what a player's list naming what no longer exists does.
#include "tests/velmorand/GuiFrameFixture.h"
#include "tests/velmorand/SceneDataSteps.h"

#include "core/eEventMessage.h"
#include "core/eQuantControl.h"
#include "game_ui/control/eControlCommand.h"
#include "game_ui/control/eControlSettings.h"
#include "game_ui/control/eGameControl.h"
#include "game_ui/control/eInterfaceCommands.h"
#include "game_ui/control/ePlayerActions.h"
#include "game_ui/control/eSceneView.h"
#include "game_ui/control/eUnitSelection.h"
#include "game_ui/hud/eControlBars.h"
#include "game_ui/hud/eHudHints.h"
#include "game_ui/hud/eVehicleDescription.h"
#include "game_ui/hud/panel_control/eItemButton.h"
#include "game_ui/hud/panel_control/ePanelControl.h"
#include "game_ui/hud/panel_control/ePanelItems.h"
#include "gui/eDialogFactory.h"
#include "io/eIOStreamMemory.h"
#include "io/eRepository.h"
#include "io/eResourceName.h"
#include "io/eIOInit.h"
#include "profile/ePanelItemsOptions.h"
#include "profile/eSettings.h"
#include "scene/eSceneIds.h"
#include "units/actor/eActor.h"
#include "units/actor/eSquad.h"
#include "units/inventory/eInventoryBox.h"
#include "units/inventory/eInventoryItem.h"
#include "units/inventory/eStuff.h"
#include "units/weapons/eWeapon.h"
#include "units/weapons/eWeaponry.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

using namespace GameControl;
using PanelControl::eItemButton;
using PanelControl::eItemOptions;
using PanelControl::eItemsOptions;

constexpr uint16_t kRifleman = 0x8000, kSecond = 0x8001, kSniper = 0x8002;

class CommandPanel : public GuiFrameTest::GuiFrame
{
protected:
    void SetUp() override
    {
        GuiFrame::SetUp();
        GuiFrameTest::StartSceneData();
        Interface::Action::LoadActions();
        GuiFrameTest::StartDemoView(view);
        if (HasFatalFailure())
            return;
        control = eGameControl::Instance();
        ASSERT_NE(control, nullptr);
        root = GUI::NewDialog(desktop, {1024, 768}, {0, 0});
        // The shipped pages stand aside; a test fills the ones it reads.
        for (int i = 1; i <= 3; ++i)
            PanelControl::GetItemsOptions(i)->Clear();
    }
    void TearDown() override
    {
        if (root)
            root->Destroy();
        GUI::ProcessPostedEvents();
        ControlSettings() = eControlSettings();
        view.reset();
        GuiFrameTest::StopSceneData();
        Interface::Action::ReleaseActions();
        GuiFrame::TearDown();
        eQuantControl::Instance().Reset();
    }
    static eActor* Unit(uint16_t id) { return eActor::Cast(Scene::FindEntityById(id)); }
    // The set's records replaced by these {name, x, y, priority, condition}.
    struct eRecord
    {
        const char* name;
        int x = -1, y = -1, priority = 0;
        const char* condition = nullptr;
    };
    static void Fill(eItemsOptions& set, std::initializer_list<eRecord> records)
    {
        set.Clear();
        for (const eRecord& r : records) {
            auto* record = new eItemOptions();
            record->name = r.name;
            record->position = {r.x, r.y};
            record->priority = r.priority;
            if (r.condition)
                record->condition.Add(r.condition);
            set.Append(record);
        }
    }
    template <class T> T* Make(const char* name)
    {
        return dynamic_cast<T*>(GUI::CreateDialog(name, root));
    }
    static std::vector<PanelControl::eItem*> ShownItems(const ePanelControl& panel)
    {
        std::vector<PanelControl::eItem*> shown;
        for (const auto& item : panel.Items())
            if (item->Button()->IsVisible())
                shown.push_back(item.get());
        return shown;
    }
    void Select(std::initializer_list<uint16_t> ids)
    {
        control->Selection().Clear();
        for (uint16_t id : ids)
            control->Selection().Select(Unit(id), true);
        control->Selection().UpdateState();
        eEventMessage(SceneEditor::eSelectionActor::kEventUnitSelectionChanged).Send();
    }

    std::unique_ptr<eSceneView> view;
    eGameControl* control = nullptr;
    eDialog* root = nullptr;
};

} // namespace

// The main bar's layout on a 1024-pixel screen and command bar 1's cells.
TEST_F(CommandPanel, TheBarsStandBesideEachOtherAndBarOneTakesWholeCells)
{
    eDialog* bar = GUI::CreateDialog("gc_main_bar", root);
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->Size(), root->Size());
    eDialog* control2 = bar->FindDialog("gc_control2");
    eDialog* control1 = bar->FindDialog("gc_control1");
    ASSERT_TRUE(control1 && control2);
    const int w = control2->Width();
    EXPECT_EQ(control2->X(), 1024 - w);
    EXPECT_EQ(control1->X(), 250);
    EXPECT_EQ(control1->Width(), 1024 - w - 245) << "overlapping bar 2 by 5 pixels";
    EXPECT_EQ(control1->Y() + control1->Height(), 768);
    EXPECT_NE(bar->FindDialog("gc_hint_view"), nullptr);

    const struct
    {
        int width, slots, x, cells;
    } cases[] = {{1000, 897, 56, 23}, {300, 195, 57, 5}, {78, 0, 44, 0}};
    for (const auto& c : cases) {
        control1->SetWidth(c.width);
        eDialog* slots = control1->FindDialog("bkg_cp");
        EXPECT_EQ(slots->Width(), c.slots) << c.width;
        EXPECT_EQ(slots->X(), c.x) << c.width;
        auto* front = dynamic_cast<eCP_CommandFront*>(slots->FindDialog("gc_cp_front"));
        ASSERT_NE(front, nullptr);
        EXPECT_EQ(front->CellCount(), c.cells) << c.width;
        EXPECT_GE(PanelControl::GetItemsOptions(0)->Size(), size_t(c.cells)) << "padded to its cells";
    }
}

// The grid's first pass gives a contested cell to the lowest priority
// value, the second fills free cells in rows; what finds no cell is hidden.
TEST_F(CommandPanel, TheGridPlacesByCellPriorityAndOrder)
{
    eItemsOptions& main = *PanelControl::GetItemsOptions(1);
    Fill(main, {{"gc_cp_browse_back", 1, 0, 5}, {"gc_cp_browse_back", 1, 0, 2}, {"gc_cp_state_objectives"}});
    auto* grid = Make<eCP_CommandRight>("gc_cp_main");
    ASSERT_NE(grid, nullptr);
    const auto& items = grid->Items();
    ASSERT_EQ(items.size(), 3u);
    EXPECT_FALSE(items[0]->Button()->IsVisible()) << "priority 5 loses the cell";
    EXPECT_TRUE(items[1]->Button()->IsVisible());
    EXPECT_EQ(items[1]->Button()->Position(), (Point2i{44, 0}));
    EXPECT_EQ(items[2]->Button()->Position(), (Point2i{0, 0})) << "the first free cell";
    EXPECT_EQ(items[2]->Button()->Size(), (Point2i{40, 40}));
    grid->Destroy();

    // Seventeen shown items on sixteen cells: rows first (x within a row).
    Fill(main, {});
    for (int i = 0; i < 17; ++i)
        main.Append([] {
            auto* record = new eItemOptions();
            record->name = "gc_cp_state_objectives";
            return record;
        }());
    grid = Make<eCP_CommandRight>("gc_cp_main");
    std::vector<PanelControl::eItem*> shown = ShownItems(*grid);
    EXPECT_EQ(shown.size(), 16u);
    EXPECT_FALSE(grid->Items()[16]->Button()->IsVisible());
    EXPECT_EQ(grid->Items()[1]->Button()->Position(), (Point2i{44, 0}));
    EXPECT_EQ(grid->Items()[4]->Button()->Position(), (Point2i{0, 44}));
    // A position outside the grid is never a free cell.
    Fill(main, {{"gc_cp_state_objectives", 4, 0}});
    grid->Reset();
    EXPECT_FALSE(grid->Items()[0]->Button()->IsVisible());
}

// Conditions over the selection: "single" counts the squad the leader
// stands for, "commander" the leader himself; an inactive item shows only
// with "disabled"; a new selection always opens the main page.
TEST_F(CommandPanel, ConditionsAndPagesFollowTheSelection)
{
    Fill(*PanelControl::GetItemsOptions(1), {{"gc_cp_state_objectives", -1, -1, 0, "single"},
                                             {"gc_cp_state_map", -1, -1, 0, "commander"},
                                             {"gc_cp_dummy"},
                                             {"gc_cp_dummy", -1, -1, 0, "disabled"}});
    Fill(*PanelControl::GetItemsOptions(2), {{"gc_cp_browse_back"}});
    auto* grid = Make<eCP_CommandRight>("gc_cp_main");
    ASSERT_NE(grid, nullptr);
    const auto visible = [&](size_t i) { return grid->Items()[i]->Button()->IsVisible(); };
    Select({kRifleman});
    ASSERT_TRUE(Unit(kRifleman)->GetBrain()->IsSquadLeader());
    EXPECT_FALSE(visible(0)) << "the leader stands for his squad: not single";
    EXPECT_TRUE(visible(1)) << "but he is its commander";
    EXPECT_FALSE(visible(2)) << "an empty slot is never active";
    EXPECT_TRUE(visible(3)) << "shown inactive with \"disabled\"";
    EXPECT_TRUE(grid->Items()[3]->Button()->IsInactive());
    Select({kSniper});
    EXPECT_EQ(visible(0), !Unit(kSniper)->GetBrain() || !Unit(kSniper)->GetBrain()->IsSquadLeader());

    eEventMessage(PanelControl::kEventGridPage, 1).Send();
    EXPECT_EQ(grid->CurrentSet(), PanelControl::GetItemsOptions(2));
    EXPECT_TRUE(visible(4)) << "the attack page's back button";
    EXPECT_FALSE(visible(3));
    Select({kRifleman, kSecond});
    EXPECT_EQ(grid->CurrentSet(), PanelControl::GetItemsOptions(1)) << "back on the main page";
    EXPECT_FALSE(visible(4));
}

// The front bar: one row of 39-pixel cells, an explicit position never
// honoured, a drop copies from the grid, swaps within the bar, and a drag
// into empty space leaves an empty slot.
TEST_F(CommandPanel, TheFrontBarCopiesSwapsAndEmptiesItsSlots)
{
    eItemsOptions& front = *PanelControl::GetItemsOptions(0);
    Fill(front, {{"gc_cp_state_objectives", 0, 0}, {"gc_cp_state_map"}, {"gc_cp_state_map_control"}});
    Fill(*PanelControl::GetItemsOptions(1), {{"gc_cp_state_message_history"}});
    auto* bar = Make<eCP_CommandFront>("gc_cp_front");
    ASSERT_NE(bar, nullptr);
    bar->SetSize(200, 40);
    EXPECT_EQ(bar->CellCount(), 5);
    ASSERT_EQ(front.Size(), 5u) << "padded with empty slots";
    EXPECT_EQ(front.Item(4)->name, eTag("gc_cp_dummy"));
    EXPECT_FALSE(bar->Items()[0]->Button()->IsVisible()) << "a position is never honoured in the front bar";
    EXPECT_EQ(bar->Items()[1]->Button()->Position(), (Point2i{0, 0}));
    EXPECT_EQ(bar->Items()[2]->Button()->Position(), (Point2i{39, 0}));
    EXPECT_EQ(bar->Items()[1]->Button()->Size(), (Point2i{35, 35}));
    EXPECT_EQ(bar->Size(), (Point2i{200, 40})) << "its natural size is its size";

    auto* grid = Make<eCP_CommandRight>("gc_cp_main");
    PanelControl::eItem* fromGrid = grid->Items()[0].get();
    bar->OnFrontDrop(fromGrid, bar->Items()[1].get());
    EXPECT_EQ(front.Item(1)->name, eTag("gc_cp_state_message_history")) << "copied";
    EXPECT_EQ(PanelControl::GetItemsOptions(1)->Item(0)->name, eTag("gc_cp_state_message_history")) << "kept";
    bar->OnFrontDrop(bar->Items()[1].get(), bar->Items()[2].get());
    EXPECT_EQ(front.Item(1)->name, eTag("gc_cp_state_map_control"));
    EXPECT_EQ(front.Item(2)->name, eTag("gc_cp_state_message_history")) << "swapped";
    bar->OnFrontDrop(bar->Items()[2].get(), bar->Items()[2].get());
    EXPECT_EQ(front.Item(2)->name, eTag("gc_cp_state_message_history")) << "onto itself: unchanged";
    bar->OnFrontDrop(bar->Items()[2].get(), nullptr);
    EXPECT_EQ(front.Item(2)->name, eTag("gc_cp_dummy")) << "dragged off: an empty slot";
}

// A player's list naming an item or a condition term that no longer exists
// (a removed mod's) warns, naming the profile file, and leaves that slot
// empty; the shipped pages keep both fatal.
TEST_F(CommandPanel, UnknownNamesAreWarningsInTheProfileAndFatalInThePages)
{
    PanelControl::ReleaseItemsOptions();
    eItemsOptions& front = User::LiveSettings().panelControlFront;
    Fill(front, {{"move"}, {"mod_flamethrower"}, {"gc_cp_state_map", -1, -1, 0, "amphibious"}});
    TestSupport::LogCapture log;
    PanelControl::LoadItemsOptions();
    EXPECT_TRUE(log.Contains("unknown control panel item \"mod_flamethrower\"")) << "warned";
    EXPECT_TRUE(log.Contains("unknown condition term \"amphibious\""));
    EXPECT_TRUE(log.Contains("settings.set"));
    EXPECT_EQ(front.Item(0)->name, eTag("move"));
    EXPECT_EQ(front.Item(1)->name, eTag("gc_cp_dummy"));
    EXPECT_EQ(front.Item(2)->name, eTag("gc_cp_dummy"));
    EXPECT_NE(Make<eCP_CommandFront>("gc_cp_front"), nullptr) << "the mission starts";

    Fill(*PanelControl::GetItemsOptions(1), {{"mod_flamethrower"}});
    EXPECT_FATAL(GUI::CreateDialog("gc_cp_main", root), "Unknown control panel item : \"mod_flamethrower\"");
    Fill(*PanelControl::GetItemsOptions(1), {{"gc_cp_state_map", -1, -1, 0, "amphibious"}});
    EXPECT_FATAL(GUI::CreateDialog("gc_cp_main", root), "Unknown condition term : \"amphibious\"");
    Fill(*PanelControl::GetItemsOptions(1), {});
}

// Looks by variant, the inactive look, and the drag picture's pulse.
TEST_F(CommandPanel, ButtonsShowTheirLookOfTheVariantAndInactiveIgnoresClicks)
{
    Fill(*PanelControl::GetItemsOptions(1), {{"gc_cp_state_objectives"}});
    auto* grid = Make<eCP_CommandRight>("gc_cp_main");
    eItemButton* button = grid->Items()[0]->Button();
    const struct
    {
        int variant, look, id, subImage;
    } looks[] = {{0, 0, 0, 0}, {0, 2, 2, 1}, {0, 1, 1, 2}, {0, 4, 4, 3}, {1, 0, 5, 4},
                 {2, 4, 13, 12}, {3, 1, 14, 14}, {3, 4, 17, 15}, {1, 4, 9, 8}};
    for (const auto& c : looks) {
        button->SetVariant(c.variant);
        button->SetVisualState(c.look);
        EXPECT_EQ(button->CurrentAnimation(), c.id) << c.variant << "/" << c.look;
        ASSERT_NE(button->FindAnimation(c.id), nullptr);
        EXPECT_EQ(button->FindAnimation(c.id)->frame, c.subImage) << c.variant << "/" << c.look;
    }
    EXPECT_EQ(button->FindAnimation(8), nullptr);
    EXPECT_EQ(button->FindAnimation(16), nullptr);

    // A strip of two pictures: focus and "on" fall back to the mouse's.
    namespace fs = std::filesystem;
    const fs::path folder = TestSupport::ScratchFolder("two_looks");
    const fs::path strips = folder / "interface/scene/panel_control";
    fs::create_directories(strips);
    const fs::path shipped = fs::path(TARRINE_SOURCE_DIR) / "data/resource/interface/scene/panel_control";
    for (const char* frame : {"stub_0.tga", "stub_1.tga"})
        fs::copy_file(shipped / frame, strips / frame, fs::copy_options::overwrite_existing);
    std::ofstream(strips / "two.ebm") << "{bitmap\n  {Frame \"stub_0.tga\"}\n  {Frame \"stub_1.tga\"}\n}\n";
    IO::MountFolder(folder.string(), "resource/");
    button->LoadLooks("/interface/scene/panel_control/two");
    EXPECT_NE(button->FindAnimation(0), nullptr);
    EXPECT_NE(button->FindAnimation(2), nullptr);
    EXPECT_EQ(button->FindAnimation(1), nullptr) << "no third sub-image";
    button->SetVariant(0);
    for (int look : {1, 3})
        EXPECT_EQ(button->AnimationFor(look), 2) << look;

    button->SetInactive(true);
    EXPECT_EQ(button->VisualState(), eButton::StateDisabled);
    EXPECT_TRUE(button->IsEnabled()) << "inactive, not disabled";
    int clicks = 0;
    struct eListener : eDialog
    {
        int* count;
        void OnCommand(const GUI::eCommandEvent&) override { ++*count; }
    } listener;
    listener.count = &clicks;
    button->MapNotify(&listener, eButton::kNotifyClick, 7);
    button->Click();
    EXPECT_EQ(clicks, 0);
    button->SetInactive(false);
    button->Click();
    EXPECT_EQ(clicks, 1);

    const struct
    {
        int64_t ms;
        int opacity;
    } pulse[] = {{0, 255}, {512, 20}, {1024, 255}, {256, 128}, {500, 20}};
    for (const auto& p : pulse)
        EXPECT_EQ(PanelControl::eItemDragInfo::Opacity(p.ms), p.opacity) << p.ms;
}

// Commands: a click toggles the forced action; a double click of an action
// with "NotifyDoubleClick" also sends it with value 2 and drops the forced
// action 200 ms later; under direct control every command is inactive.
TEST_F(CommandPanel, CommandsForceTheirActionAndDoubleClicksNotify)
{
    Select({kRifleman});
    Fill(*PanelControl::GetItemsOptions(1), {{"rotate"}});
    auto* grid = Make<eCP_CommandRight>("gc_cp_main");
    auto* command = dynamic_cast<PanelControl::eCommand*>(grid->Items()[0].get());
    ASSERT_NE(command, nullptr);
    Interface::Action::eGeneric* rotate = Interface::Action::FindAction("rotate");
    ASSERT_FALSE(command->Button()->IsInactive());
    command->OnClick(0);
    EXPECT_EQ(control->GetForcedAction(), rotate);
    EXPECT_TRUE(command->Button()->IsChecked());
    command->OnClick(0);
    EXPECT_EQ(control->GetForcedAction(), nullptr);

    rotate->SetFlag(Interface::Action::FlagNotifyDoubleClick, true);
    Interface::ResetCommands();
    command->OnClick(0);
    command->OnClick(1);
    rotate->SetFlag(Interface::Action::FlagNotifyDoubleClick, false);
    EXPECT_GT(Interface::PendingBytes(), 0u) << "the action sent with value 2";
    EXPECT_EQ(Interface::PendingData()[1], Interface::KindControl);
    EXPECT_EQ(Interface::PendingData()[2], Interface::eControl::Action);
    EXPECT_EQ(control->GetForcedAction(), rotate);
    RunFor(210);
    EXPECT_EQ(control->GetForcedAction(), nullptr) << "dropped 200 ms later";
}

// The selection states cycle over the summary: fire mode 2 everywhere
// shows "fire/back" and a click sends 0; the highlight switches itself off
// after 5 s unless switched off by hand first.
TEST_F(CommandPanel, SelectionStatesCycleAndHighlightsSwitchThemselvesOff)
{
    Select({kRifleman, kSecond});
    Interface::eControl fire{uint8_t(Interface::eControl::FireMode)};
    fire.SetValue(2);
    Interface::IssueControl(fire);
    for (int i = 0; i < 3; ++i)
        eQuantControl::Instance().RunQuant();
    control->Selection().UpdateState();
    ASSERT_EQ(control->Selection().GetState(1), 1) << "both in fire mode 2";
    Fill(*PanelControl::GetItemsOptions(1),
         {{"gc_cp_state_fire"}, {"gc_cp_state_highlight_stuff"}, {"gc_cp_state_reload"}});
    auto* grid = Make<eCP_CommandRight>("gc_cp_main");
    auto* state = dynamic_cast<PanelControl::eStateSelection*>(grid->Items()[0].get());
    ASSERT_NE(state, nullptr);
    EXPECT_EQ(state->CurrentIndex(), 2);
    EXPECT_EQ(std::string(state->GetHintName()), "fire/back");
    EXPECT_EQ(state->Button()->Variant(), 2);
    EXPECT_EQ(state->NextIndex(), 0) << "the cycle wraps";
    state->OnClick(0);
    for (int i = 0; i < 3; ++i)
        eQuantControl::Instance().RunQuant();
    control->Selection().UpdateState();
    EXPECT_EQ(control->Selection().GetState(2), 1) << "fire mode 0 sent";

    // Reload unloads only when every unit reports a loaded weapon.
    auto* reload = dynamic_cast<PanelControl::eStateSelection*>(grid->Items()[2].get());
    ASSERT_NE(reload, nullptr);
    EXPECT_EQ(reload->CurrentIndex() == 1, control->Selection().GetState(17) == 1);

    PanelControl::eItem* highlight = grid->Items()[1].get();
    highlight->OnClick(0);
    EXPECT_TRUE(control->HighlightSwitch(2));
    RunFor(4900);
    EXPECT_TRUE(control->HighlightSwitch(2));
    RunFor(200);
    EXPECT_FALSE(control->HighlightSwitch(2)) << "off after 5 s";
    EXPECT_FALSE(highlight->Button()->IsChecked()) << "and released";
    highlight->OnClick(0);
    highlight->OnClick(0);
    EXPECT_FALSE(control->HighlightSwitch(2));
    RunFor(5100);
    EXPECT_FALSE(control->HighlightSwitch(2)) << "off by hand stays off";
}

// The hint box: at least 305 pixels, 5 more than its lines; never shown with
// hints off; a unit's description with only a type shows one line.
TEST_F(CommandPanel, TheHintBoxSizesToItsLinesAndFollowsTheOption)
{
    auto* hintView = dynamic_cast<eGC_HintView*>(GUI::CreateDialog("gc_hint_view", root));
    ASSERT_NE(hintView, nullptr);
    for (int width : {120, 400}) {
        hintView->DestroyChildren();
        GUI::NewDialog(hintView, {width, 30}, {5, 0});
        hintView->Place();
        EXPECT_EQ(hintView->Width(), width == 120 ? 305 : 405) << width;
        EXPECT_EQ(hintView->Height(), 35);
        EXPECT_EQ(hintView->X(), 1024 - hintView->Width() - 155);
        EXPECT_EQ(hintView->Y(), 768 - 35 - 185);
    }
    Fill(*PanelControl::GetItemsOptions(1), {{"gc_cp_state_objectives"}});
    auto* grid = Make<eCP_CommandRight>("gc_cp_main");
    eItemButton* button = grid->Items()[0]->Button();
    ASSERT_NE(button->FindDialog("gc_hint"), nullptr);
    auto* provider = dynamic_cast<eGC_Hint*>(button->FindDialog("gc_hint"));
    hintView->DestroyChildren();
    ASSERT_TRUE(provider->Fill(*hintView));
    eDialog* title = hintView->FindDialog("title");
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(title->Text().find("actionbar/key_hint"), std::string::npos);
    EXPECT_NE(title->Text().find("Objectives"), std::string::npos) << title->Text();

    ControlSettings().hints = false;
    hintView->Poll();
    EXPECT_FALSE(hintView->IsVisible());
}

// The unit description's rules.
TEST_F(CommandPanel, TheUnitDescriptionsRangesCrewAndSpeed)
{
    using R = std::array<float, 4>;
    EXPECT_EQ(VehicleDescription::Ranges(1000.0f), (R{10, 30, 70, 1000}));
    EXPECT_EQ(VehicleDescription::Ranges(50.0f), (R{10, 30, 70, 90}));
    EXPECT_EQ(VehicleDescription::Ranges(5000.0f), (R{10, 30, 70, 3400}));
    const struct
    {
        int crew, total;
        const char* text;
    } crews[] = {{3, 5, "3 (5)"}, {5, 5, "5"}, {0, 5, "5"}, {0, 0, ""}, {2, 0, "2"}};
    for (const auto& c : crews)
        EXPECT_EQ(VehicleDescription::CrewText(c.crew, c.total), c.text) << c.crew << "/" << c.total;
    EXPECT_EQ(VehicleDescription::SpeedText(0.25f), "45") << "a truck at 0.25 units per ms";
    EXPECT_EQ(VehicleDescription::SpeedText(0.001f), "");

    eActor* rifleman = Unit(kRifleman);
    VehicleDescription soldier(*rifleman);
    EXPECT_FALSE(soldier.typeName.empty());
    EXPECT_EQ(soldier.maxSpeed, "") << "no speed for infantry";
    EXPECT_EQ(soldier.crewText, "");
    EXPECT_FALSE(rifleman->GetTags().Contains(eTag("human"))) << "the kind's tag, not the soldier's own";
    EXPECT_EQ(soldier.classText, "Infantryman") << "the class comes from the kind's tags";
}

// A machine gun off its place is looked for in the box by its place tag,
// stack by stack; an empty stack (a reservation) ends the search.
TEST_F(CommandPanel, AMachineGunOffItsPlaceIsFoundInTheBoxByItsPlaceTag)
{
    eActor* rifleman = Unit(kRifleman);
    ASSERT_FALSE(rifleman->GetWeaponry().GetWeapons().empty());
    Inventory::eItem* rifle = rifleman->GetWeaponry().GetWeapons().front()->GetItem();
    ASSERT_NE(rifle, nullptr);
    eStuff* stuff = rifle->GetStuff();
    const eTag mgun("mgun1");
    auto item = [&](int amount, const char* user) {
        auto* made = amount ? new Inventory::eItem(eStuffObject(stuff, amount))
                            : Inventory::eItem::MakePlaceholder(eStuffObject(stuff, 1));
        made->SetUser(eTag(user));
        return made;
    };
    struct eCase
    {
        const char* name;
        std::vector<std::pair<int, const char*>> cells; // amount, place tag; amount -1 an empty cell
        int found;                                      // the cell found, -1 none
    } const cases[] = {
        {"the second stack", {{1, "gun"}, {1, "mgun1"}}, 1},
        {"past an empty cell", {{-1, ""}, {1, "mgun1"}}, 1},
        {"the first of two", {{1, "mgun1"}, {1, "mgun1"}}, 0},
        {"a reservation ends it", {{1, "gun"}, {0, ""}, {1, "mgun1"}}, -1},
        {"another place's gun only", {{1, "mgun2"}}, -1},
        {"an empty box", {}, -1},
    };
    // One stack beside the other, each as wide as the kind.
    const int w = std::max<int>(1, stuff->inventory.width), h = std::max<int>(1, stuff->inventory.height);
    for (const eCase& c : cases) {
        Inventory::eBox box;
        box.SetSize(int8_t(std::max<size_t>(c.cells.size(), 1) * size_t(w)), int8_t(h));
        box.SetStackWeight(1);
        std::vector<Inventory::eItem*> placed;
        for (size_t x = 0; x < c.cells.size(); ++x) {
            Inventory::eItem* made = c.cells[x].first < 0 ? nullptr : item(c.cells[x].first, c.cells[x].second);
            if (made)
                box.Append(made, {int8_t(int(x) * w), 0});
            placed.push_back(made);
        }
        Inventory::eItem* found = VehicleDescription::FindPlaceItem(&box, mgun);
        EXPECT_EQ(found, c.found < 0 ? nullptr : placed[size_t(c.found)]) << c.name;
    }
    EXPECT_EQ(VehicleDescription::FindPlaceItem(nullptr, mgun), nullptr);
}

// The squad button by the squad state: nothing selected leaves it inactive;
// several units with no active one form a squad (variant 1); an active
// squad leader dismisses his squad (variant 0).
TEST_F(CommandPanel, TheSquadButtonFormsOrDismissesBySquadState)
{
    Fill(*PanelControl::GetItemsOptions(1), {{"gc_cp_squad_control"}});
    auto* grid = Make<eCP_CommandRight>("gc_cp_main");
    ASSERT_EQ(grid->Items().size(), 1u);
    PanelControl::eItem* squad = grid->Items()[0].get();
    auto run = [] {
        for (int i = 0; i < 3; ++i)
            eQuantControl::Instance().RunQuant();
    };
    Select({});
    squad->Update();
    EXPECT_TRUE(squad->Button()->IsInactive()) << "no selection";

    Select({kRifleman, kSniper});
    squad->Update();
    ASSERT_FALSE(squad->Button()->IsInactive());
    EXPECT_EQ(squad->Button()->Variant(), 1);
    squad->OnClick(0);
    run();
    Actor::eSquad* formed = Actor::eSquad::OfActor(*Unit(kRifleman));
    ASSERT_NE(formed, nullptr);
    EXPECT_EQ(formed, Actor::eSquad::OfActor(*Unit(kSniper))) << "one squad of the two";
    ASSERT_NE(formed->commander, nullptr);
    const auto selectOnly = [&](eActor* unit) {
        control->Selection().Clear();
        control->Selection().Select(unit, true);
        control->Selection().UpdateState();
        eEventMessage(SceneEditor::eSelectionActor::kEventUnitSelectionChanged).Send();
        squad->Update();
    };
    // The member that does not lead is named commander.
    eActor* member = formed->commander == Unit(kRifleman) ? Unit(kSniper) : Unit(kRifleman);
    selectOnly(member);
    EXPECT_EQ(squad->Button()->Variant(), 1) << "an active unit that does not lead";
    squad->OnClick(0);
    run();
    ASSERT_EQ(Actor::eSquad::OfActor(*member), formed);
    EXPECT_EQ(formed->commander, member) << "named commander";

    selectOnly(member);
    EXPECT_EQ(squad->Button()->Variant(), 0) << "the active unit leads";
    squad->OnClick(0);
    run();
    Actor::eSquad* after = Actor::eSquad::OfActor(*Unit(kRifleman));
    EXPECT_TRUE(!after || after != Actor::eSquad::OfActor(*Unit(kSniper)) || after->members.size() < 2)
        << "dismissed";
}

// A command button made before the actions are reloaded acts with the
// rebuilt registry's action of its name: it stays active for the selection,
// its click forces that action and its double click sends that action's
// index (a mod sorted before it moved it); once the action's file is gone
// the button is inactive and a click forces nothing.
TEST_F(CommandPanel, AButtonClickedAfterAReloadActsWithTheRebuiltActionOfItsName)
{
    using namespace Interface::Action;
    const std::filesystem::path folder = TestSupport::ScratchFolder("button_after_reload");
    const auto put = [&](const std::string& name, const char* text) {
        const std::filesystem::path file = folder / name;
        std::ofstream(file, std::ios::binary) << text;
        IO::Repository::RegisterFile(file.string(), IO::RepositoryKey("/interface/action/" + name));
    };
    put("sabotage.set", "{action {Cursor} {Button} {target ground}}");
    LoadActions();
    Select({kRifleman});
    Fill(*PanelControl::GetItemsOptions(1), {{"sabotage"}});
    auto* grid = Make<eCP_CommandRight>("gc_cp_main");
    ASSERT_FALSE(grid->Items().empty());
    auto* command = dynamic_cast<PanelControl::eCommand*>(grid->Items()[0].get());
    ASSERT_NE(command, nullptr);
    command->Update();
    ASSERT_FALSE(command->Button()->IsInactive()) << "the rifleman may sabotage";
    const int oldIndex = FindAction("sabotage")->GetIndex();

    put("aardvark.set", "{action {Cursor} {target ground}}");
    LoadActions();
    eGeneric* now = FindAction("sabotage");
    ASSERT_NE(now, nullptr);
    ASSERT_EQ(now->GetIndex(), oldIndex + 1) << "the new mod sorts first";
    command->Update();
    EXPECT_FALSE(command->Button()->IsInactive());
    command->OnClick(0);
    EXPECT_EQ(control->GetForcedAction(), now);
    command->Update();
    EXPECT_TRUE(command->Button()->IsChecked());
    now->SetFlag(FlagNotifyDoubleClick, true);
    Interface::ResetCommands();
    command->OnClick(1);
    ASSERT_GT(Interface::PendingBytes(), 2u) << "the double click's record";
    std::vector<uint8_t> bytes(Interface::PendingData() + 2, Interface::PendingData() + Interface::PendingBytes());
    IO::eBufferStream stream(bytes.data(), uint32_t(bytes.size()), int64_t(bytes.size()));
    Interface::eControl record;
    record.Read(stream);
    EXPECT_EQ(record.action, now->GetIndex()) << "not the old index, now another action's";
    control->SetForcedAction(nullptr);

    IO::Repository::Remove(IO::RepositoryKey("/interface/action/sabotage.set"));
    LoadActions();
    ASSERT_EQ(FindAction("sabotage"), nullptr);
    command->Update();
    EXPECT_TRUE(command->Button()->IsInactive());
    command->OnClick(0);
    EXPECT_EQ(control->GetForcedAction(), nullptr);
    IO::Repository::Remove(IO::RepositoryKey("/interface/action/aardvark.set"));
}
