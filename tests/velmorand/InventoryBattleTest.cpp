// The inventory windows and the reinforcement bar in the running demo
// battle on the headless device, driven by injected SDL input: I opens the
// active rifleman's equipment popup at its place with his kit drawn
// (pixels read back); his canteen dragged onto the battlefield is dropped
// at the next quant; an examination between two riflemen opens the
// exchange with both boxes, and his canteen dragged across moves over;
// a click on the mortar's button calls it. Frames are kept in the test's
// scratch folder.
#include "DemoBattleFixture.h"
#include "GuiFrameFixture.h"
#include "SceneDataSteps.h"
#include "PendingRecords.h"

#include "core/eEngineThreads.h"
#include "core/eEventMessage.h"
#include "core/eQuantControl.h"
#include "game_ui/control/eControlCommand.h"
#include "game_ui/control/eGameControl.h"
#include "game_ui/control/eManualCommand.h"
#include "game_ui/control/eInterfaceCommands.h"
#include "game_ui/control/eInventoryCommand.h"
#include "game_ui/control/eSelectCommands.h"
#include "game_ui/control/eUnitSelection.h"
#include "game_ui/dialogs/ePageGeneric.h"
#include "game_ui/dialogs/eSinglePlayerPage.h"
#include "game_ui/hud/eInterfaceSettings.h"
#include "game_ui/hud/eInventoryBoxView.h"
#include "game_ui/hud/eInventoryWindows.h"
#include "game_ui/hud/eReinforcementBar.h"
#include "game_ui/hud/panels/eActorBars.h"
#include "gui/eButton.h"
#include "gui/eDesktop.h"
#include "gui/eDragNDrop.h"
#include "gui/eScreenshots.h"
#include "io/eIOStreamMemory.h"
#include "platform/input/eInputDevice.h"
#include "scene/eSceneIds.h"
#include "units/actor/eActor.h"
#include "units/inventory/eInventoryBox.h"
#include "units/inventory/eInventoryItem.h"
#include "units/inventory/eInventoryLocation.h"
#include "units/inventory/eStuff.h"

#include <filesystem>
#include <functional>
#include <memory>

namespace {

using namespace GuiFrameTest;

constexpr uint16_t kRifleman = 0x8000, kSecond = 0x8001;
constexpr int kKeyI = 23;

// The helpers work on two levels. Mouse helpers inject input, poll it and let the GUI clock run;
// what the windows decide then waits as a pending record, which PendingCode reads. The boxes
// change only when a test calls quants.Execute(), so each test can check the record first and its
// effect afterwards.
class InventoryBattle : public DemoBattleFrame
{
protected:
    void SetUp() override
    {
        EnterTheDemoBattle("inventory_tester", "inventory_battle");
        // A failed ASSERT inside a called function returns from that function only, so SetUp has
        // to look for the failure itself. GoogleTest then skips the test body but still runs
        // TearDown.
        if (HasFatalFailure())
            return;
        RunFor(400);
    }
    static eActor* Unit(uint16_t id) { return eActor::Cast(Scene::FindEntityById(id)); }
    // Selects without the mouse. Clear comes first so that the unit stands alone, and the event
    // goes out last so that its listeners find the finished selection. The 100 ms are ten clock
    // steps in which the windows can follow.
    void Select(uint16_t id)
    {
        control->Selection().Clear();
        control->Selection().Select(Unit(id), true);
        control->Selection().Update();
        eEventMessage(SceneEditor::eSelectionActor::kEventUnitSelectionChanged).Send();
        RunFor(100);
    }
    void MoveTo(const Point2i& at)
    {
        Platform::Input::InjectCursorPosition(at.x, at.y);
        Input::PollDevices();
        RunFor(20);
    }
    void Button(bool down)
    {
        // Every press and release gets a stamp 300 later than the one before, so the presses of
        // two clicks in a row lie 600 apart. These stamps run on their own count: g_now moves only
        // 20 ms per call.
        Platform::Input::InjectMouseButton(0, down, stamp += 300);
        Input::PollDevices();
        RunFor(20);
    }
    // Press, move in steps (so the drag starts and the targets follow), release.
    // True when the drag ran until the release.
    bool DragFromTo(const Point2i& from, const Point2i& to)
    {
        // From {100, 100} to {700, 400} the pointer stops at {250, 175}, {400, 250}, {550, 325}
        // and {700, 400}. Multiplying before dividing makes the last step land exactly on the
        // target. The active drag has to be read before the button goes up, because the release
        // ends it.
        MoveTo(from);
        Button(true);
        for (int step = 1; step <= 4; ++step)
            MoveTo({from.x + (to.x - from.x) * step / 4, from.y + (to.y - from.y) * step / 4});
        const bool dragging = GUI::DragNDrop::GetActive() != nullptr;
        Button(false);
        return dragging;
    }
    void Click(const Point2i& at)
    {
        MoveTo(at);
        Button(true);
        Button(false);
    }
    // Copies the file that the latest Frame() wrote, so a test calls Frame() first. A picture of
    // the same name from an earlier run is replaced.
    void Keep(const char* name)
    {
        std::filesystem::copy_file(GUI::GetScreenshotPath("frame.png"), scratch / name,
                                   std::filesystem::copy_options::overwrite_existing);
    }
    // Screen position of a cell's centre. If cells were 40 by 40, cell {2, 1} would give {100, 60}
    // inside the view, which ToScreen then moves to the screen.
    static Point2i CellMiddle(const GameControl::eInventoryBoxView& view, Inventory::eCell cell)
    {
        const Point2i size = GameControl::InventoryCellSize();
        return view.ToScreen({cell.x * size.x + size.x / 2, cell.y * size.y + size.y / 2});
    }
    // The first match in the box's own order, or null. Items without stuff are passed over, so the
    // predicate can take a reference.
    static Inventory::eItem* FindItem(Inventory::eBox& box, const std::function<bool(const eStuff&)>& wanted)
    {
        for (Inventory::eItem* item : box.Items())
            if (item->GetStuff() && wanted(*item->GetStuff()))
                return item;
        return nullptr;
    }
    // Adds up amounts, not items: stacks of 3 and 2 count as 5. Kinds are compared by pointer,
    // which lets the same kind be counted in two boxes.
    static int32_t CountOf(Inventory::eBox& box, eStuff* kind)
    {
        int32_t total = 0;
        for (Inventory::eItem* item : box.Items())
            if (item->GetStuff() == kind)
                total += item->GetAmount();
        return total;
    }
    // The code of the first pending record of the kind (0 when none); the
    // records before it are read through their own classes.
    static int PendingCode(int wanted)
    {
        // The earliest match wins, so the tests call Interface::ResetCommands() just before the
        // action they examine; otherwise an older record of that kind could answer instead.
        for (const auto& command : TestSupport::PendingRecords())
            if (command->GetKind() == wanted)
                return command->code;
        return 0;
    }
    // Depth first, with the root itself tried before its children; derived classes match too. A
    // null root gives null, so a missing page ends in the caller's ASSERT_NE.
    template <class T> static T* FindUnder(eDialog* root)
    {
        if (!root)
            return nullptr;
        if (auto* found = dynamic_cast<T*>(root))
            return found;
        for (eDialog* child : root->Children())
            if (T* found = FindUnder<T>(child))
                return found;
        return nullptr;
    }
    Core::eQuantThread quants;
};

} // namespace

TEST_F(InventoryBattle, IOpensThePopupAndTheCanteenDraggedOntoTheFieldIsDropped)
{
    // The popup's first place depends on the desktop's height: play on a
    // 1024 x 768 one, whatever the device was started with.
    eDialog* desktop = GUI::GetDesktop();
    ASSERT_NE(desktop, nullptr);
    const Point2i desktopSize = desktop->Size();
    desktop->SetSize(1024, 768);
    RunFor(20);
    // Puts the old size back on every way out, including the early return of a failed ASSERT. It
    // runs before TearDown, while the desktop still exists.
    struct eRestore
    {
        eDialog* desktop;
        Point2i size;
        ~eRestore() { desktop->SetSize(size.x, size.y); }
    } restore{desktop, desktopSize};
    Select(kRifleman);
    ASSERT_EQ(control->GetActiveEntity(), Unit(kRifleman));
    Tap(kKeyI);
    RunFor(100);
    GameControl::eActorBar* bar = GameControl::eActorBar::Current();
    ASSERT_NE(bar, nullptr);
    ASSERT_TRUE(bar->IsEquipmentShown()) << "I opened the popup; wish " << GameControl::eActorBar::PopupWish()
                                         << " unit " << (bar->Unit() ? bar->Unit()->GetActorId() : 0) << " shown " << bar->IsShown();
    auto* popup = dynamic_cast<GameControl::eEquipmentBar*>(bar->Equipment());
    ASSERT_NE(popup, nullptr);
    EXPECT_EQ(popup->ToScreen({0, 0}), (Point2i{54, 52})) << "the popup's first place on a desktop of 768 lines";
    GameControl::eInventoryBoxView* view = popup->BoxView();
    Inventory::eBox* box = Inventory::GetBox(Unit(kRifleman));
    ASSERT_EQ(view->GetBox(), box);
    EXPECT_TRUE(view->IsVisibleInTree());

    std::vector<uint32_t> pixels = Frame();
    Keep("popup.png");
    // An empty cell shows the "default" plate's colour.
    Inventory::eCell empty = Inventory::eCell::None();
    // Row by row; both loop conditions stop at the first free cell. A full box leaves the cell at
    // None, and the assertion below ends the test.
    for (int8_t y = 0; y < box->GetHeight() && empty.IsNone(); ++y)
        for (int8_t x = 0; x < box->GetWidth() && empty.IsNone(); ++x)
            if (!box->GetItemAt({x, y}))
                empty = {x, y};
    ASSERT_FALSE(empty.IsNone());
    const Point2i inside = view->ToScreen({empty.x * GameControl::InventoryCellSize().x + 5,
                                           empty.y * GameControl::InventoryCellSize().y + 5});
    // Near ignores alpha and allows 24 per channel, so red 0x30 (48) passes from 24 to 72.
    EXPECT_TRUE(Near(At(pixels, inside.x, inside.y), 0xFF303840u, 24)) << std::hex << At(pixels, inside.x, inside.y);

    Inventory::eItem* canteen = FindItem(*box, [](const eStuff& s) { return s.allTags.Join(' ').find("canteen") != std::string::npos; });
    ASSERT_NE(canteen, nullptr);
    // Kept for the counts after the quant, so that the item itself need not be touched once it has
    // left the box.
    eStuff* kind = canteen->GetStuff();
    ASSERT_FALSE(canteen->IsReserved());
    Interface::ResetCommands();
    ASSERT_TRUE(DragFromTo(CellMiddle(*view, canteen->GetCell()), {700, 400})) << "the press on the canteen started a drag";
    EXPECT_EQ(PendingCode(Interface::KindInventory), Interface::eInventory::Drop) << "the drop travels as a command";
    EXPECT_EQ(CountOf(*box, kind), 1) << "nothing moves before the quant";
    quants.Execute();
    RunFor(50);
    EXPECT_EQ(CountOf(*box, kind), 0) << "the canteen lies on the ground";
    Frame();
    Keep("dropped.png");
}

TEST_F(InventoryBattle, AnExaminationOpensTheExchangeAndACanteenDraggedAcrossMoves)
{
    Select(kRifleman);
    eActor* a = Unit(kRifleman);
    eActor* b = Unit(kSecond);
    control->BeginExamination(a, b, false);
    RunFor(100);
    auto* exchange = FindUnder<GameControl::eInventoryExchange>(GUI::GetDesktop());
    ASSERT_NE(exchange, nullptr) << "event 1021 made the window";
    ASSERT_TRUE(exchange->IsShown());
    ASSERT_NE(exchange->LeftBar(), nullptr);
    GameControl::eInventoryBoxView* left = exchange->LeftBar()->BoxView();
    GameControl::eInventoryBoxView* right = exchange->RightBar()->BoxView();
    EXPECT_EQ(left->GetBox(), Inventory::GetBox(a));
    EXPECT_EQ(right->GetBox(), Inventory::GetBox(b));
    EXPECT_TRUE(left->IsVisibleInTree());
    EXPECT_TRUE(right->IsVisibleInTree());
    Frame();
    Keep("exchange.png");

    Inventory::eBox& from = *left->GetBox();
    Inventory::eBox& to = *right->GetBox();
    // The variable named ammo holds the canteen; the search is for any tag text containing that
    // word.
    Inventory::eItem* ammo = FindItem(from, [](const eStuff& s) { return s.allTags.Join(' ').find("canteen") != std::string::npos; });
    // Gathered only for the failure message, with "?" for an item without stuff.
    std::string kit;
    for (Inventory::eItem* item : from.Items())
        kit += (item->GetStuff() ? item->GetStuff()->allTags.Join(' ') : std::string("?")) + "; ";
    ASSERT_NE(ammo, nullptr) << kit;
    eStuff* kind = ammo->GetStuff();
    // Both numbers are read before the drag, since the exchange changes them: with 1 there and 1
    // carried, 2 are expected.
    const int32_t before = CountOf(to, kind), carried = ammo->GetAmount();
    // Onto the far cell of the right box, wherever a place is found.
    Interface::ResetCommands();
    ASSERT_TRUE(DragFromTo(CellMiddle(*left, ammo->GetCell()), CellMiddle(*right, {int8_t(to.GetWidth() - 1), int8_t(to.GetHeight() - 1)})));
    EXPECT_EQ(PendingCode(Interface::KindInventory), Interface::eInventory::Exchange);
    quants.Execute();
    RunFor(50);
    EXPECT_EQ(CountOf(to, kind), before + carried) << "the canteen moved across";
    EXPECT_EQ(CountOf(from, kind), 0);
    Frame();
    Keep("exchanged.png");
    // Closing ends the pairing and leaves the game running.
    exchange->SendCommand(GameControl::eInventoryExchange::CommandCloseButton, exchange);
    RunFor(50);
    EXPECT_FALSE(eQuantControl::Instance().IsPaused());
}

TEST_F(InventoryBattle, AClickOnTheMortarCallsIt)
{
    // Together with SetUp's 400 ms the interface has run for a full second before the bar is
    // looked up.
    RunFor(600);
    auto* bar = FindUnder<GameControl::eReinforcementBar>(GameControl::BattlePage());
    ASSERT_NE(bar, nullptr);
    ASSERT_TRUE(bar->IsShown()) << "the demo offers its reinforcements";
    ePictureStatebutton* mortar = bar->Button("mortar");
    ASSERT_NE(mortar, nullptr);
    ASSERT_TRUE(mortar->IsShown());
    // The returned pixels are not needed here; the call writes the picture that Keep copies.
    Frame();
    Keep("reinforcements.png");
    Interface::ResetCommands();
    Click(mortar->ToScreen({mortar->Width() / 2, mortar->Height() / 2}));
    // The test ends at the pending record: no quant is run, so the call itself is not carried out
    // here.
    EXPECT_EQ(PendingCode(Interface::KindOperation), Interface::eOperation::CallReinforcement);
}
