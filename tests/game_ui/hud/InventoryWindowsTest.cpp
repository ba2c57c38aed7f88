// The inventory windows and the reinforcement bar over the demo mission on
// the headless device: the box view's size, drags, hover rules, clicks and
// labels; the exchange window's closing rules, share-out flags and pause
// hold (which must go with the window on every path); the reinforcement
// bar's buttons, texts, opacity and clicks.
#include "tests/velmorand/GuiFrameFixture.h"
#include "tests/velmorand/SceneDataSteps.h"

#include "core/eEventMessage.h"
#include "core/eQuantControl.h"
#include "device/eDeviceInput.h"
#include "entity/eGameEntity.h"
#include "game_ui/control/eActionKinds.h"
#include "game_ui/control/eGameControl.h"
#include "game_ui/control/eInterfaceCommands.h"
#include "game_ui/control/eInventoryCommand.h"
#include "game_ui/control/ePlayerActions.h"
#include "game_ui/control/eSceneView.h"
#include "game_ui/control/eSelectCommands.h"
#include "game_ui/hud/eInterfaceSettings.h"
#include "game_ui/hud/eInventoryBoxView.h"
#include "game_ui/hud/eInventoryWindows.h"
#include "game_ui/hud/eItemBrowser.h"
#include "game_ui/hud/eReinforcementBar.h"
#include "gui/eButton.h"
#include "gui/eDesktop.h"
#include "gui/eDialogFactory.h"
#include "gui/eDragNDrop.h"
#include "gui/eStaticText.h"
#include "gui/eStuffInfo.h"
#include "io/eIOStreamMemory.h"
#include "platform/input/eInputDevice.h"
#include "profile/eSettings.h"
#include "render/text/eTextRender.h"
#include "scene/eSceneIds.h"
#include "scene/eSceneState.h"
#include "script/mission/eHelper.h"
#include "script/mission/eHelperReinforcement.h"
#include "units/actor/eActor.h"
#include "units/inventory/eInventoryBox.h"
#include "units/inventory/eInventoryItem.h"
#include "units/inventory/eInventoryLocation.h"
#include "units/inventory/eStuff.h"
#include "units/inventory/eStuffObject.h"

#include <gtest/gtest.h>

#include <limits>
#include <optional>

namespace {

using namespace GameControl;
using GUI::DragNDrop::eStuffInfo;

// Entity ids that the demo mission must hold. Unit() looks them up by id, and most callers use the
// result without a null check, so a scene without them crashes the tests rather than failing them.
constexpr uint16_t kRifleman = 0x8000, kSecond = 0x8001;
constexpr int32_t kLeft = 0x100, kRight = 0x200;

// The first pending inventory command, if any.
std::optional<Interface::eInventory> PendingInventory()
{
    // A pending command is read as framed bytes: the kind stands in byte 1 and the command's own
    // data begins at byte 2. Fewer than three bytes therefore cannot hold a command. Just the
    // front of the buffer is looked at: with another kind in front the result is empty, even if an
    // inventory command follows. Tests call ResetCommands() before the step they want to observe.
    const uint8_t* data = Interface::PendingData();
    const uint64_t size = Interface::PendingBytes();
    if (size < 3 || data[1] != Interface::KindInventory)
        return std::nullopt;
    // The stream covers the rest of the buffer after the two leading bytes, so 20 pending bytes
    // give a stream of 18. The const_cast is there because the stream takes a mutable pointer;
    // here it is used for reading alone.
    IO::eBufferStream in(const_cast<uint8_t*>(data + 2), uint32_t(size - 2), int64_t(size - 2));
    Interface::eInventory command;
    command.Read(in);
    return command;
}

// Same framing as PendingInventory(), but for operation commands. The two exclude each other: for
// one buffer at most one of them returns a value, because both test the same kind byte.
std::optional<Interface::eOperation> PendingOperation()
{
    const uint8_t* data = Interface::PendingData();
    const uint64_t size = Interface::PendingBytes();
    if (size < 3 || data[1] != Interface::KindOperation)
        return std::nullopt;
    IO::eBufferStream in(const_cast<uint8_t*>(data + 2), uint32_t(size - 2), int64_t(size - 2));
    Interface::eOperation command;
    command.Read(in);
    return command;
}

// Shared fixture for all tests below: a running demo scene, a root dialog that is the parent of
// the windows under test, and two item kinds of known size. Most tests skip the GUI's own dispatch
// and call the handlers (OnDragStart, OnDragNotify, OnMouseDown) directly, then read the queued
// command.
class InventoryWindows : public GuiFrameTest::GuiFrame
{
protected:
    void SetUp() override
    {
        GuiFrame::SetUp();
        GuiFrameTest::StartSceneData();
        Interface::Action::LoadActions();
        GuiFrameTest::StartDemoView(view);
        // A fatal assertion inside a helper leaves that helper alone, not SetUp(). Without this
        // check the lines below would go on with a scene that failed to start.
        if (HasFatalFailure())
            return;
        root = GUI::NewDialog(desktop, {1024, 768}, {0, 0});
        // Anything queued while the scene was starting is thrown away, so that the first command a
        // test finds is its own.
        Interface::ResetCommands();
        // Two kinds made by hand rather than taken from the game data, so their cell sizes are
        // fixed: narrow covers 2 x 1 cells, small covers 1 x 1.
        narrow = eRefPtr<eStuff>::Adopt(new eStuff());
        narrow->inventory.width = 2;
        narrow->inventory.height = 1;
        small = eRefPtr<eStuff>::Adopt(new eStuff());
        small->inventory.width = 1;
        small->inventory.height = 1;
    }
    void TearDown() override
    {
        // The order matters. The drag goes first, because it can still name a view as source or
        // target. Then the root goes with its windows, and the posted events are run so that
        // delayed destruction is finished. Only after that are the boxes released, since the views
        // were given raw pointers to them, and the scene data last.
        GUI::DragNDrop::ResetDragNDrop();
        // GoogleTest runs TearDown() even when SetUp() gave up early, and then root is still null.
        if (root)
            root->Destroy();
        GUI::ProcessPostedEvents();
        boxes.clear();
        view.reset();
        GuiFrameTest::StopSceneData();
        Interface::Action::ReleaseActions();
        GuiFrame::TearDown();
        // The quant control is a single shared instance. Resetting it keeps a pause or a clock
        // value of one test out of the next.
        eQuantControl::Instance().Reset();
    }
    static eActor* Unit(uint16_t id) { return eActor::Cast(Scene::FindEntityById(id)); }
    // The fixture keeps the reference in boxes, so the raw pointer returned stays good until
    // TearDown(). Width and height are narrowed to int8_t and must not exceed 127. The stack
    // weight of 1000 is a default that a test can replace, as the item browser test does.
    Inventory::eBox* MakeBox(int w, int h)
    {
        boxes.push_back(eRefPtr<Inventory::eBox>::Adopt(new Inventory::eBox()));
        Inventory::eBox* box = boxes.back().Get();
        box->SetSize(int8_t(w), int8_t(h));
        box->SetStackWeight(1000);
        return box;
    }
    eInventoryBoxView* MakeView(Inventory::eBox* box, eGameEntity* owner, const Point2i& at = {100, 100})
    {
        // A box of the view belongs to its owner, as every box in play does.
        if (box && owner)
            box->SetOwner(owner);
        // The view is made with the box as given, then gets its owner. With a null box and an
        // owner it shows the owner's own inventory; with neither it stays hidden.
        eInventoryBoxView* made = NewInventoryBoxView(root, box, at);
        made->SetOwner(owner);
        return made;
    }
    void MouseAt(const Point2i& screen)
    {
        // Injecting the position is not enough by itself: the poll that follows takes it over, so
        // the next call in the test already sees the new pointer position.
        Platform::Input::InjectCursorPosition(screen.x, screen.y);
        ::Input::PollDevices();
    }
    // The pointer over the middle of a cell of the view.
    void MouseOverCell(eInventoryBoxView& v, int x, int y)
    {
        // Aims at the centre so that rounding at a cell's edge cannot pick the neighbour. With
        // cells of 68 x 60 pixels, cell (2, 1) gives 2 * 68 + 34 = 170 and 60 + 30 = 90 in the
        // view's own coordinates, which ToScreen() then shifts to the screen.
        const Point2i cell = InventoryCellSize();
        MouseAt(v.ToScreen({x * cell.x + cell.x / 2, y * cell.y + cell.y / 2}));
    }
    static eStuffInfo* Drag()
    {
        // The kind is compared before the static_cast, so a drag of another type yields null just
        // as no drag does. Tests use null to mean that no item is being dragged.
        GUI::DragNDrop::eGenericInfo* drag = GUI::DragNDrop::GetActive();
        return drag && drag->kind == eStuffInfo::Kind() ? static_cast<eStuffInfo*>(drag) : nullptr;
    }

    std::unique_ptr<eSceneView> view;
    eDialog* root = nullptr;
    eRefPtr<eStuff> narrow, small;
    // Owns the boxes made by MakeBox(). It holds references, not the objects, so growing the
    // vector does not move a box that a view already points at.
    std::vector<eRefPtr<Inventory::eBox>> boxes;
};

// ---- the box view

TEST_F(InventoryWindows, TheViewIsAsLargeAsItsBoxAndHiddenWithoutOne)
{
    // Each cell adds 68 pixels of width and 60 of height with no border: 4 x 3 cells give 4 * 68 =
    // 272 by 3 * 60 = 180.
    const struct
    {
        int w, h;
        Point2i pixels;
    } cases[] = {{4, 3, {272, 180}}, {1, 1, {68, 60}}, {10, 8, {680, 480}}};
    for (const auto& c : cases) {
        // No owner is given on purpose. With one, the view could fall back on the owner's
        // inventory when its box is taken away, and would not hide.
        eInventoryBoxView* v = MakeView(MakeBox(c.w, c.h), nullptr);
        EXPECT_EQ(v->Size(), c.pixels) << c.w << " x " << c.h;
        EXPECT_TRUE(v->IsVisible());
        v->SetBox(nullptr);
        EXPECT_FALSE(v->IsVisible()) << "no box, nothing shown";
    }
    eInventoryBoxView* owned = MakeView(nullptr, Unit(kRifleman));
    EXPECT_TRUE(owned->IsVisible()) << "the owner's own box";
    EXPECT_EQ(owned->GetBox(), Inventory::GetBox(Unit(kRifleman)));
}

TEST_F(InventoryWindows, AnItemGrabbedByItsRightCellKeepsThatCellUnderThePointerAndNeverHangsOut)
{
    Inventory::eBox* box = MakeBox(4, 3);
    // The item is two cells wide and starts at (1, 1), so it covers (1, 1) and (2, 1).
    box->Append(new Inventory::eItem(eStuffObject(narrow.Get(), 1)), {1, 1});
    eInventoryBoxView* v = MakeView(box, Unit(kRifleman));
    const Point2i cell = InventoryCellSize();
    // The grab lies in the item's second cell, 10 pixels right and 5 down from that cell's corner.
    // The grab cell is therefore (1, 0), and the picture has to start one cell further left: -(10
    // + 68) = -78 across and -5 down.
    v->OnDragStart(kLeft, v->ToScreen({2 * cell.x + 10, cell.y + 5}));
    eStuffInfo* drag = Drag();
    ASSERT_NE(drag, nullptr);
    EXPECT_EQ(drag->grabCell.x, 1);
    EXPECT_EQ(drag->grabCell.y, 0);
    EXPECT_EQ(drag->pictureOffset, Point2i(-(10 + cell.x), -5));
    // The target is set by hand because the test calls the view's handler itself instead of
    // letting the GUI find the dialog under the pointer.
    drag->target = v;
    // The drop cell is the pointer's cell minus the grab cell, then held inside the box. (2, 1)
    // less (1, 0) gives (1, 1), and (3, 2) gives (2, 2), where the item just fills columns 2 and
    // 3. (0, 0) would give column -1 and is pulled back to (0, 0).
    const struct
    {
        int mx, my;
        int8_t x, y;
    } cases[] = {{2, 1, 1, 1}, {3, 2, 2, 2}, {0, 0, 0, 0}};
    for (const auto& c : cases) {
        MouseOverCell(*v, c.mx, c.my);
        v->OnDragNotify(1);
        EXPECT_TRUE(drag->accepted) << c.mx << "," << c.my;
        EXPECT_EQ(v->DropCell(), (Inventory::eCell{c.x, c.y})) << c.mx << "," << c.my;
        EXPECT_EQ(v->HighlightCells().size(), 2u);
    }
    // The drop asks to move it to the cell found; nothing moves yet.
    v->OnDragNotify(5);
    // The last case left the pointer over (0, 0), so that is the target cell expected here. The
    // item is still found at (1, 1), because the drop just queues a command.
    const auto command = PendingInventory();
    ASSERT_TRUE(command);
    EXPECT_EQ(command->code, Interface::eInventory::Exchange);
    EXPECT_EQ(command->target.GetCell(), (Inventory::eCell{0, 0}));
    EXPECT_EQ(box->GetItemAt({1, 1})->GetCell(), (Inventory::eCell{1, 1}));
}

TEST_F(InventoryWindows, APartOfAStackShowsWhatStaysAndAWholeStackLeavesItsCellsEmpty)
{
    Inventory::eBox* box = MakeBox(2, 1);
    box->Append(new Inventory::eItem(eStuffObject(small.Get(), 10)), {0, 0});
    Inventory::eItem* stack = box->GetItemAt({0, 0});
    eInventoryBoxView* v = MakeView(box, Unit(kRifleman));
    v->OnDragStart(kLeft, v->ToScreen({5, 5}));
    eStuffInfo* drag = Drag();
    ASSERT_NE(drag, nullptr);
    // The amount shown is the stack less what the drag holds. A drag started without a key takes
    // all 10 pieces, so 0 remain and the cell is drawn as a free one. With one piece in the drag,
    // 10 - 1 = 9 stay and the cell counts as busy again.
    EXPECT_EQ(v->ShownAmount(*stack), 0);
    EXPECT_EQ(v->CellPictureFor({0, 0}), eInventoryBoxView::CellDefault) << "dragged whole";
    drag->SetAmount(1); // what Shift gives
    EXPECT_EQ(v->ShownAmount(*stack), 9);
    EXPECT_EQ(v->CellPictureFor({0, 0}), eInventoryBoxView::CellBusy);
}

TEST_F(InventoryWindows, AnItemThatFitsOnlyAfterRearrangingIsTakenFromAnotherViewOnly)
{
    // A 3 x 1 box with a small item in the middle: the two-cell item needs it moved.
    Inventory::eBox* target = MakeBox(3, 1);
    target->Append(new Inventory::eItem(eStuffObject(small.Get(), 1)), {1, 0});
    Inventory::eBox* from = MakeBox(2, 1);
    from->SetOwner(Unit(kSecond));
    from->Append(new Inventory::eItem(eStuffObject(narrow.Get(), 1)), {0, 0});
    eInventoryBoxView* v = MakeView(target, Unit(kRifleman));
    eInventoryBoxView* other = MakeView(from, Unit(kSecond), {500, 100});
    MouseOverCell(*v, 0, 0);
    // The first pass comes from another view and may rearrange the target. The second pass names
    // the target view itself as the source while the item, its location and the pointer stay the
    // same, so the source view alone decides the different outcome.
    for (eInventoryBoxView* source : {other, v}) {
        // The drag is allocated here and becomes the active one through Start(). ResetDragNDrop()
        // at the end of the pass ends it, so the next pass begins without a drag.
        auto* drag = new eStuffInfo(source, Inventory::eLocation::AtBoxCell(from, {0, 0}, -1));
        drag->Start();
        drag->target = v;
        v->OnDragNotify(1);
        EXPECT_EQ(drag->accepted != 0, source == other);
        EXPECT_EQ(v->Rearranges(), source == other);
        if (source == other) {
            v->OnDragNotify(5);
            const auto command = PendingInventory();
            ASSERT_TRUE(command);
            // The rearrangement is not carried out by the view. It travels as a bit in the
            // command's mask, so a drop that needs it must set the bit.
            EXPECT_TRUE(command->mask & Interface::eInventory::Rearrange);
            Interface::ResetCommands();
        }
        GUI::DragNDrop::ResetDragNDrop();
    }
}

TEST_F(InventoryWindows, AnItemIsNeverPutIntoItsOwnInventory)
{
    eActor* owner = Unit(kRifleman);
    eInventoryBoxView* v = MakeView(MakeBox(4, 3), owner);
    // A free item whose world entity is the owner himself (a backpack and its contents).
    auto* drag = new eStuffInfo(nullptr, Inventory::eLocation::AtItem(new Inventory::eItem(eStuffObject(small.Get(), 1), owner)));
    drag->Start();
    drag->target = v;
    MouseOverCell(*v, 0, 0);
    v->OnDragNotify(1);
    EXPECT_FALSE(drag->accepted);
    // The drop is sent although the item was refused a moment ago. The handler has to check
    // acceptance itself and queue nothing, even if a drop reaches it.
    v->OnDragNotify(5);
    EXPECT_FALSE(PendingInventory());
}

TEST_F(InventoryWindows, RightClicksUseOrUnmountAndLeaveReservedItemsAlone)
{
    eActor* owner = Unit(kRifleman);
    Inventory::eBox* box = Inventory::GetBox(owner);
    ASSERT_NE(box, nullptr);
    eInventoryBoxView* v = MakeView(nullptr, owner);
    // Its address serves as the key of the reservation. The same address must be given again to
    // release the item; the value is never read.
    const int token = 0;
    // His kit as the demo gives it: something worn and something only carried.
    Inventory::eCell worn = Inventory::eCell::None(), carried = Inventory::eCell::None();
    // Picks one worn and one carried item and notes their cells, not the items. Reserved items are
    // skipped, since they would make the first two cases fail for the wrong reason. If several
    // qualify, the last one found is used.
    for (Inventory::eItem* item : box->Items()) {
        if (item->IsReserved())
            continue;
        (item->IsUsed() ? worn : carried) = item->GetCell();
    }
    ASSERT_FALSE(worn.IsNone());
    ASSERT_FALSE(carried.IsNone());
    struct eCase
    {
        const char* what;
        Inventory::eCell cell;
        bool reserve;
        int code; // 0: none
    } cases[] = {
        {"a worn item", worn, false, Interface::eInventory::Unmount},
        {"a carried item", carried, false, Interface::eInventory::Use},
        {"a reserved item", carried, true, 0},
    };
    // Each pass starts with an empty command buffer. The clicks just queue commands, so the kit
    // stays as it is and the same cell can serve both the plain and the reserved case.
    for (const eCase& c : cases) {
        Interface::ResetCommands();
        ASSERT_NE(box->GetItemAt(c.cell), nullptr) << c.what;
        ASSERT_FALSE(box->GetItemAt(c.cell)->IsReserved()) << c.what;
        if (c.reserve)
            box->ReserveItemAt(eSharedObject::RequestFor(&token), c.cell);
        MouseOverCell(*v, c.cell.x, c.cell.y);
        Device::Input::eEvent press(Device::Input::kKindMouse);
        press.code = kRight;
        press.flags = Device::Input::kPressed;
        // OnMouseDown() takes the cell from the polled pointer position, as the event itself is
        // given no coordinates here. That is why MouseOverCell() has to come first.
        v->OnMouseDown(press);
        const auto command = PendingInventory();
        if (c.code == 0) {
            EXPECT_FALSE(command) << c.what;
        } else {
            ASSERT_TRUE(command) << c.what;
            EXPECT_EQ(command->code, c.code) << c.what;
            EXPECT_EQ(command->source.GetItem(), box->GetItemAt(c.cell)) << c.what;
        }
        // Released before the test ends, because the reservation is keyed by the address of a
        // local variable.
        if (c.reserve)
            box->UnreserveAt(eSharedObject::RequestFor(&token), c.cell);
    }
}

// A dead soldier's popup shows a disabled box view and his items take no
// use or unmount; a locked bar of the same soldier (in an exchange) stays
// enabled.
TEST_F(InventoryWindows, ADeadSoldiersPopupIsDisabledAndALockedBarIsNot)
{
    eActor* owner = Unit(kRifleman);
    eEquipmentBar* bar = NewEquipmentBar(root, owner);
    eInventoryBoxView* v = bar->BoxView();
    ASSERT_NE(v, nullptr);
    EXPECT_TRUE(v->IsEnabled()) << "alive";
    Inventory::eBox* box = Inventory::GetBox(owner);
    Inventory::eItem* carried = nullptr;
    // Looks for an item that is neither reserved nor worn, the sort for which a right click on a
    // living owner queues a Use command. An empty result after his death is then due to the death
    // and not to the choice of item.
    for (Inventory::eItem* item : box->Items())
        if (!item->IsReserved() && !item->IsUsed())
            carried = item;
    ASSERT_NE(carried, nullptr);
    owner->SendMessage(eEntity::MsgDestroyRequest);
    ASSERT_TRUE(owner->IsDead());
    // The bar is checked after this event has gone out, not right after the death itself.
    eEventMessage(1004).Send();
    EXPECT_FALSE(v->IsEnabled()) << "dead";
    Interface::ResetCommands();
    MouseOverCell(*v, carried->GetCell().x, carried->GetCell().y);
    Device::Input::eEvent press(Device::Input::kKindMouse);
    press.code = kRight;
    press.flags = Device::Input::kPressed;
    v->OnMouseDown(press);
    EXPECT_FALSE(PendingInventory()) << "a dead soldier uses nothing";
    // Locking alone brings the view back: the owner is still dead at this point, so the lock must
    // win over his state.
    bar->SetLocked(true);
    EXPECT_TRUE(v->IsEnabled()) << "locked";
    // The death is undone before the teardown, so that the actor does not go into it still marked
    // as dead.
    owner->ClearDeadBit();
}

TEST_F(InventoryWindows, ADragIsCancelledWhenItsItemEmptiesOrIsReserved)
{
    const int token = 0;
    // Two ways in which the dragged stack becomes unusable while the drag is running: its amount
    // falls to 0, or someone else reserves its cell. Each pass uses a new box and view.
    for (bool reserve : {false, true}) {
        Inventory::eBox* box = MakeBox(2, 1);
        box->Append(new Inventory::eItem(eStuffObject(small.Get(), 5)), {0, 0});
        eInventoryBoxView* v = MakeView(box, Unit(kRifleman));
        v->OnDragStart(kLeft, v->ToScreen({5, 5}));
        ASSERT_NE(Drag(), nullptr);
        if (reserve)
            box->ReserveItemAt(eSharedObject::RequestFor(&token), {0, 0});
        else
            box->GetItemAt({0, 0})->SetAmount(0);
        (void)desktop;
        // Nothing tells the drag directly that its item has changed. The test renders one frame
        // and expects the drag to be gone after it.
        Core::RenderFrame();
        EXPECT_EQ(Drag(), nullptr) << (reserve ? "reserved" : "emptied");
        if (reserve)
            box->UnreserveAt(eSharedObject::RequestFor(&token), {0, 0});
        // The views of both passes are created at the same place under the same root, so the first
        // has to go before the second is made.
        v->Destroy();
    }
}

TEST_F(InventoryWindows, AStackOfTwoWithThirtyInsideIsLabelledTwoAndThirty)
{
    Inventory::eBox* box = MakeBox(3, 2);
    eStuff* canteen = Stuff::FindStuff(std::string("canteen"));
    ASSERT_NE(canteen, nullptr);
    // The item carries two separate numbers: 2 pieces in the stack and a filling of 30. Different
    // digits are chosen so that a mix-up of the two labels shows in the text.
    auto* item = new Inventory::eItem(eStuffObject(small.Get(), 2));
    item->SetFillingAsGiven(canteen, 30);
    box->Append(item, {0, 0});
    MakeView(box, nullptr);
    // The labels are looked up per item and index, 0 for the count and 1 for the filling. They are
    // searched for only after a frame has been drawn.
    Core::RenderFrame();
    TextRender::eLabelInfo count, filling;
    ASSERT_TRUE(TextRender::FindLabel(item, 0, count));
    ASSERT_TRUE(TextRender::FindLabel(item, 1, filling));
    EXPECT_NE(count.text.find('2'), std::string::npos) << count.text;
    EXPECT_EQ(count.text.find("30"), std::string::npos) << count.text;
    EXPECT_EQ(filling.text, "30");
}

// ---- the exchange window

class Exchange : public InventoryWindows
{
protected:
    // Creates the window under root and hands it the opening event directly, with the two units as
    // pointers in the event. The check on the pointer is an EXPECT with a separate return, because
    // GoogleTest's ASSERT macros work only in functions that return void. Callers must test for
    // null.
    eInventoryExchange* Open(uint16_t first, uint16_t second)
    {
        auto* made = dynamic_cast<eInventoryExchange*>(GUI::CreateDialog("inventory_exchange", root));
        EXPECT_NE(made, nullptr);
        if (!made)
            return nullptr;
        eEventMessage begin(1021, eEventMessage::FromPointer<eGameEntity>(Unit(first)),
                            eEventMessage::FromPointer<eGameEntity>(Unit(second)));
        made->OnEvent(begin);
        return made;
    }
    static void Place(eGameEntity* unit, const Vector3& at) { unit->SetTransform(&at, nullptr); }
    static void Command(eDialog* dialog, int32_t command) { dialog->SendCommand(command, dialog); }
};

TEST_F(Exchange, ItShowsBothBoxesAndClosesTenUnitsPastTheStartDistance)
{
    eActor* a = Unit(kRifleman);
    eActor* b = Unit(kSecond);
    // The units start 30 apart along one axis, so the window should close beyond 30 + 10 = 40. The
    // test looks at both sides of that limit, at 39 and at 41.
    Place(a, {1000.0f, 1000.0f, 0.0f});
    Place(b, {1030.0f, 1000.0f, 0.0f});
    // A soft link instead of a plain pointer, because the window can close and destroy itself
    // while the test runs. The link then reads as null, where a raw pointer would dangle.
    SoftLink<eDialog> window = Open(kRifleman, kSecond);
    ASSERT_TRUE(window.Get());
    auto* exchange = static_cast<eInventoryExchange*>(window.Get());
    EXPECT_TRUE(exchange->IsShown());
    EXPECT_NEAR(exchange->StartDistance(), 30.0f, 0.5f) << "the ground's height aside";
    ASSERT_NE(exchange->LeftBar(), nullptr);
    EXPECT_EQ(exchange->LeftBar()->BoxView()->GetBox(), Inventory::GetBox(a));
    EXPECT_EQ(exchange->RightBar()->BoxView()->GetBox(), Inventory::GetBox(b));
    EXPECT_EQ(exchange->LeftBar()->X() + exchange->LeftBar()->Width() - 10, 327);
    Place(b, {1039.0f, 1000.0f, 0.0f});
    // The distance is not checked at the moment a unit moves. The scene has to run on for a while
    // before the window can react, for the case that stays open as well as for the one that
    // closes.
    RunFor(250);
    ASSERT_TRUE(window.Get()) << "39 units apart: still in reach";
    EXPECT_TRUE(window->IsShown());
    Place(b, {1041.0f, 1000.0f, 0.0f});
    RunFor(250);
    // Closing may leave the window hidden for a moment before it is destroyed, so either state
    // counts as closed.
    EXPECT_TRUE(!window.Get() || !window->IsShown()) << "41 units apart: closed";
    const auto end = PendingOperation();
    ASSERT_TRUE(end);
    EXPECT_EQ(end->code, Interface::eOperation::EndExamination);
}

// A second opening of the same window (the event handed on twice) is
// ignored: otherwise a unit keeps a receiver that points at the window
// after it has gone.
TEST_F(Exchange, ASecondOpeningIsIgnoredAndNoReceiverOutlivesTheWindow)
{
    // The units may already have receivers of their own, so the test compares with these starting
    // counts and not with fixed numbers. One window adds exactly one receiver to each unit.
    const size_t first = Unit(kRifleman)->ReceiverCount(), second = Unit(kSecond)->ReceiverCount();
    SoftLink<eDialog> window = Open(kRifleman, kSecond);
    ASSERT_TRUE(window.Get());
    auto* exchange = static_cast<eInventoryExchange*>(window.Get());
    eEquipmentBar* left = exchange->LeftBar();
    eEventMessage again(1021, eEventMessage::FromPointer<eGameEntity>(Unit(kRifleman)),
                        eEventMessage::FromPointer<eGameEntity>(Unit(kSecond)));
    exchange->OnEvent(again);
    EXPECT_EQ(exchange->LeftBar(), left) << "one set of bars";
    EXPECT_EQ(Unit(kRifleman)->ReceiverCount(), first + 1);
    EXPECT_EQ(Unit(kSecond)->ReceiverCount(), second + 1);
    Command(exchange, eInventoryExchange::CommandCloseButton);
    // The close command only asks for destruction. The window is really gone, and its receivers
    // with it, after the posted events have been run.
    GUI::ProcessPostedEvents();
    EXPECT_FALSE(window.Get());
    EXPECT_EQ(Unit(kRifleman)->ReceiverCount(), first);
    EXPECT_EQ(Unit(kSecond)->ReceiverCount(), second);
}

TEST_F(Exchange, ADeliveryOrARightClickOutsideClosesIt)
{
    const size_t receivers = Unit(kSecond)->ReceiverCount();
    // The window is opened anew for each way of closing. The count must be back at its starting
    // value after the first pass, or the check at the start of the second fails.
    for (int way = 0; way < 2; ++way) {
        SoftLink<eDialog> window = Open(kRifleman, kSecond);
        ASSERT_EQ(Unit(kSecond)->ReceiverCount(), receivers + 1);
        ASSERT_TRUE(window.Get());
        if (way == 0) {
            Unit(kSecond)->Deliver(1);
        } else {
            Device::Input::eEvent release(Device::Input::kKindMouse);
            release.code = kRight;
            release.flags = Device::Input::kReleased;
            // The event is marked as outside the window by this flag and not by a pointer
            // position, since the handler is called directly.
            release.outside = true;
            window->OnMouseUp(release);
        }
        GUI::ProcessPostedEvents();
        EXPECT_TRUE(!window.Get() || !window->IsShown()) << way;
        EXPECT_EQ(Unit(kSecond)->ReceiverCount(), receivers) << "its receivers went with it";
    }
}

TEST_F(Exchange, MovesCarryTheShareOutFlagsOfTheirDirection)
{
    eInventoryExchange* exchange = Open(kRifleman, kSecond);
    ASSERT_NE(exchange, nullptr);
    const uint16_t kShare = Interface::eInventory::ShareOut, kSquad = Interface::eInventory::ShareInSquad;
    // The direction decides the flags: whatever goes from right to left carries both bits,
    // whatever goes from left to right carries ShareOut alone. Whether the whole box or a single
    // item moves makes no difference to them.
    const struct
    {
        int32_t command;
        bool fromLeft;
        bool whole;
        uint16_t flags;
    } cases[] = {
        {eInventoryExchange::CommandAllRightToLeft, false, true, uint16_t(kShare | kSquad)},
        {eInventoryExchange::CommandAllLeftToRight, true, true, kShare},
        {eInventoryExchange::CommandRightItem, false, false, uint16_t(kShare | kSquad)},
        {eInventoryExchange::CommandLeftItem, true, false, kShare},
    };
    for (const auto& c : cases) {
        Interface::ResetCommands();
        eEquipmentBar* from = c.fromLeft ? exchange->LeftBar() : exchange->RightBar();
        ASSERT_FALSE(from->BoxView()->GetBox()->Items().empty());
        // The single-item commands act on what lies under the pointer, so the pointer is put over
        // an item that surely exists in the source box. The whole-box commands are sent from the
        // same position.
        const Inventory::eCell cell = from->BoxView()->GetBox()->Items().back()->GetCell();
        MouseOverCell(*from->BoxView(), cell.x, cell.y);
        Command(exchange, c.command);
        const auto command = PendingInventory();
        ASSERT_TRUE(command) << c.command << " at " << from->BoxView()->ToScreen({0, 0}).x << ","
                             << from->BoxView()->ToScreen({0, 0}).y << " cell " << int(from->BoxView()->CellUnderMouse().x)
                             << "," << int(from->BoxView()->CellUnderMouse().y) << " mouse " << GUI::GetMousePosition().x
                             << "," << GUI::GetMousePosition().y;
        EXPECT_EQ(command->code, Interface::eInventory::Exchange) << c.command;
        // Masked down to the two bits in question, so that other bits of the command do not
        // disturb the comparison.
        EXPECT_EQ(command->mask & (kShare | kSquad), c.flags) << c.command;
        EXPECT_EQ(command->source.IsWholeBox(), c.whole) << c.command;
        EXPECT_EQ(command->source.GetBox(), from->BoxView()->GetBox()) << c.command;
    }
    Interface::ResetCommands();
    Inventory::eBox* left = exchange->LeftBar()->BoxView()->GetBox();
    Inventory::eCell empty = Inventory::eCell::None();
    // Finds the first free cell row by row. The test on empty in both loop conditions stops the
    // inner and the outer loop as soon as one is found. A completely full box would leave the cell
    // at None and fail the assertion below.
    for (int8_t y = 0; y < left->GetHeight() && empty.IsNone(); ++y)
        for (int8_t x = 0; x < left->GetWidth() && empty.IsNone(); ++x)
            if (!left->GetItemAt({x, y}))
                empty = {x, y};
    ASSERT_FALSE(empty.IsNone());
    MouseOverCell(*exchange->LeftBar()->BoxView(), empty.x, empty.y);
    Command(exchange, eInventoryExchange::CommandLeftItem);
    EXPECT_FALSE(PendingInventory()) << "nothing under the pointer";
}

TEST_F(Exchange, PauseHoldsOnlyItsOwnPauseAndTheHoldGoesWithTheWindow)
{
    eQuantControl& quant = eQuantControl::Instance();
    eInventoryExchange* exchange = Open(kRifleman, kSecond);
    ASSERT_NE(exchange, nullptr);
    Command(exchange, eInventoryExchange::CommandPause);
    EXPECT_TRUE(quant.IsPaused());
    Command(exchange, eInventoryExchange::CommandPause);
    EXPECT_FALSE(quant.IsPaused()) << "the second press resumes";

    const int menu = 0;
    // Pauses are held per key, here the address of a local. While the menu holds one, the window's
    // button must not add its own, otherwise the game would stay paused after RemovePause() for
    // the menu.
    quant.AddPause(&menu);
    Command(exchange, eInventoryExchange::CommandPause);
    EXPECT_TRUE(quant.IsPaused()) << "a menu's pause stays";
    quant.RemovePause(&menu);
    EXPECT_FALSE(quant.IsPaused()) << "and the window took none of its own";

    // Every way the window goes takes its hold along.
    for (int way = 0; way < 3; ++way) {
        // Each pass gives the window a parent of its own, so that the third way can destroy the
        // parent and take the window down without the window being asked to close.
        eDialog* parent = GUI::NewDialog(root, {1024, 768}, {0, 0});
        auto* window = dynamic_cast<eInventoryExchange*>(GUI::CreateDialog("inventory_exchange", parent));
        ASSERT_NE(window, nullptr);
        eEventMessage begin(1021, eEventMessage::FromPointer<eGameEntity>(Unit(kRifleman)),
                            eEventMessage::FromPointer<eGameEntity>(Unit(kSecond)));
        window->OnEvent(begin);
        Command(window, eInventoryExchange::CommandPause);
        // Fatal on purpose: if the window had not paused the game, the check after closing would
        // pass without proving anything.
        ASSERT_TRUE(quant.IsPaused()) << way;
        if (way == 0)
            Command(window, eInventoryExchange::CommandCloseButton);
        else if (way == 1)
            eEventMessage(1013).Send();
        else
            parent->Destroy();
        GUI::ProcessPostedEvents();
        EXPECT_FALSE(quant.IsPaused()) << "way " << way;
        // In the third way the parent is already gone and must not be touched again.
        if (way != 2)
            parent->Destroy();
        GUI::ProcessPostedEvents();
    }
}

TEST_F(Exchange, ADragLetGoOutsideItsDialogsFallsToTheGroundAndOverABarItIsLeftToTheBar)
{
    eInventoryExchange* exchange = Open(kRifleman, kSecond);
    ASSERT_NE(exchange, nullptr);
    eInventoryBoxView* left = exchange->LeftBar()->BoxView();
    Inventory::eBox* box = left->GetBox();
    Inventory::eItem* carried = nullptr;
    for (Inventory::eItem* item : box->Items())
        if (!item->IsReserved())
            carried = item;
    ASSERT_NE(carried, nullptr);
    const struct
    {
        const char* where;
        bool overBar;
    } cases[] = {{"below the window", false}, {"over the right bar", true}};
    for (const auto& c : cases) {
        Interface::ResetCommands();
        auto* drag = new eStuffInfo(left, Inventory::eLocation::AtBoxCell(box, carried->GetCell(), -1));
        drag->Start();
        eDialog* right = exchange->RightBar();
        // The centre of the right bar stands for a place where another dialog takes the drop. The
        // fixed point (20, 700) is meant to lie outside the window and its bars.
        MouseAt(c.overBar ? right->ToScreen({right->Width() / 2, right->Height() / 2}) : Point2i{20, 700});
        exchange->OnDragNotify(1);
        // Over a bar the window neither accepts the drag nor queues a command, because the bar
        // handles the drop itself. If both answered, one release would cause two commands.
        EXPECT_EQ(drag->accepted != 0, !c.overBar) << c.where;
        exchange->OnDragNotify(5);
        const auto command = PendingInventory();
        EXPECT_EQ(command.has_value(), !c.overBar) << c.where;
        if (command) {
            EXPECT_EQ(command->code, Interface::eInventory::Drop) << c.where;
        }
        GUI::DragNDrop::ResetDragNDrop();
    }
}

// ---- the reinforcement bar

class Reinforcements : public InventoryWindows
{
protected:
    // Adds a bar over the demo's reinforcement records to the base fixture. The scene is marked as
    // started and the user setting is switched on before the bar is created. The tests then change
    // the records directly and call Update() to see the result.
    void SetUp() override
    {
        InventoryWindows::SetUp();
        if (HasFatalFailure())
            return;
        ASSERT_TRUE(Helper::MissionHelpersRegistered());
        list = &Helper::Reinforcements();
        ASSERT_GE(list->Size(), 2u) << "the demo's convoy and mortar";
        wasStarted = Scene::IsStarted();
        Scene::SetStarted(true);
        User::LiveSettings().barReinforcements = true;
        bar = dynamic_cast<eReinforcementBar*>(GUI::CreateDialog("reinforcement_bar", root));
        ASSERT_NE(bar, nullptr);
    }
    void TearDown() override
    {
        // The flag is put back before the base class takes the scene data down. If SetUp() stopped
        // early, wasStarted still has its default of false.
        Scene::SetStarted(wasStarted);
        InventoryWindows::TearDown();
    }
    Helper::eReinforcement& Record(size_t i) { return *list->Item(i); }
    ePictureStatebutton* ButtonOf(size_t i) { return bar->Button(Record(i).name.CStr()); }
    // Uses the button without a null check, so the record must already have one; update the bar
    // first. The cast gives null when the child is missing or is not a text.
    eStaticText* Child(size_t i, const char* name) { return dynamic_cast<eStaticText*>(ButtonOf(i)->FindDialog(name)); }

    Helper::eReinforcements* list = nullptr;
    eReinforcementBar* bar = nullptr;
    bool wasStarted = false;
};

TEST_F(Reinforcements, ARunningCallShowsItsCountdownOpaqueAndCentred)
{
    Helper::eReinforcement& r = Record(0);
    // With a delay of 75 seconds and a start 10000 milliseconds ago, 65 seconds remain, shown as
    // 1:05.
    r.delay = 75.0f;
    r.state = Helper::eReinforcement::Working;
    r.started = eQuantControl::Instance().GetGameTime() - 10000;
    bar->Update();
    ePictureStatebutton* button = ButtonOf(0);
    ASSERT_NE(button, nullptr);
    EXPECT_TRUE(button->IsVisible());
    EXPECT_FALSE(button->IsEnabled()) << "not available while running";
    // The top byte of the colour is its opacity. A running call is disabled but stays fully
    // opaque, unlike a record that is disabled for lack of points, which is drawn at 128.
    EXPECT_EQ(button->Colour() >> 24, 255u);
    eStaticText* time = Child(0, "time");
    ASSERT_NE(time, nullptr);
    EXPECT_TRUE(time->IsVisible());
    EXPECT_NE(time->Text().find("1:05"), std::string::npos) << time->Text();
    EXPECT_EQ(time->X(), (button->Width() - time->Width()) / 2);
    // Fractions are cut off, so 65.9 shows as 1:05. Minutes are not turned into hours: 3600
    // seconds read 60:00. The upper limit is the largest 32-bit integer, 2147483647 = 35791394 *
    // 60 + 7, and infinity lands there too. Negative values and NaN show as 0:00.
    const struct
    {
        float remaining;
        const char* text;
    } times[] = {{65.9f, "1:05"}, {-3.0f, "0:00"}, {0.0f, "0:00"}, {3600.0f, "60:00"},
                 // A mission's absurd delay or a broken value never wraps negative.
                 {1e12f, "35791394:07"}, {std::numeric_limits<float>::infinity(), "35791394:07"},
                 {std::numeric_limits<float>::quiet_NaN(), "0:00"}};
    for (const auto& t : times)
        EXPECT_EQ(eReinforcementBar::TimeText(t.remaining), t.text) << t.remaining;
}

TEST_F(Reinforcements, TooFewPointsDisableAndHalveARecordAndHideItsAmount)
{
    // One point against a price of 5: the record itself is available, so its button stays visible,
    // but it cannot be paid for. Raising the points to 10 below changes nothing else, which shows
    // that the points alone switch the button, its opacity and the amount.
    list->scoreCurrent = 1;
    Record(0).state = Helper::eReinforcement::Available;
    Record(0).score = 5;
    bar->Update();
    ePictureStatebutton* button = ButtonOf(0);
    ASSERT_NE(button, nullptr);
    EXPECT_TRUE(button->IsVisible());
    EXPECT_FALSE(button->IsEnabled());
    EXPECT_EQ(button->Colour() >> 24, 128u);
    EXPECT_FALSE(Child(0, "amount")->IsVisible());
    list->scoreCurrent = 10;
    bar->Update();
    EXPECT_TRUE(button->IsEnabled());
    EXPECT_EQ(button->Colour() >> 24, 255u);
    EXPECT_TRUE(Child(0, "amount")->IsVisible());
    EXPECT_NE(Child(0, "amount")->Text().find('5'), std::string::npos);
}

TEST_F(Reinforcements, CountsDecideRoomAndTheAvailableLine)
{
    list->scoreCurrent = 10;
    Record(0).count = 1;
    Record(1).count = 3;
    bar->Update();
    // The position with both buttons shown is kept, to be compared after the first button has
    // disappeared.
    const int second = ButtonOf(1)->Y();
    EXPECT_GT(second, ButtonOf(0)->Y());
    EXPECT_NE(ButtonOf(1)->Hint().find("3"), std::string::npos) << ButtonOf(1)->Hint();
    const std::string once = ButtonOf(0)->Hint();
    Record(1).count = -1;
    bar->Update();
    EXPECT_TRUE(Record(1).IsAvailable()) << "a negative count never runs out";
    EXPECT_EQ(ButtonOf(1)->Hint().find("Calls left"), std::string::npos) << ButtonOf(1)->Hint();
    Record(0).count = 0;
    bar->Update();
    EXPECT_FALSE(ButtonOf(0)->IsVisible());
    // The second button moves up by the height of the hidden one plus a gap of 2: with a height of
    // 40 it would go from 100 to 58. The hidden button still reports its height, so it can be used
    // here.
    EXPECT_EQ(ButtonOf(1)->Y(), ButtonOf(0)->Height() > 0 ? second - ButtonOf(0)->Height() - 2 : second)
        << "the button below moves up";
    (void)once;
}

TEST_F(Reinforcements, AllHiddenLeavesTheBarEmptyAndHidden)
{
    // The record objects stay in the list; just their state changes. The bar has to work out anew
    // at each Update() whether anything is left to show.
    for (size_t i = 0; i < list->Size(); ++i)
        Record(i).state = Helper::eReinforcement::Hidden;
    bar->Update();
    EXPECT_TRUE(bar->IsEmpty());
    EXPECT_FALSE(bar->IsVisible());
    Record(1).state = Helper::eReinforcement::Available;
    list->scoreCurrent = 10;
    bar->Update();
    EXPECT_FALSE(bar->IsEmpty());
    EXPECT_TRUE(bar->IsVisible());
    eDialog* desktopDialog = GUI::GetDesktop();
    // The bar is anchored by its lower right corner, 12 pixels from the desktop's right edge and
    // 200 above its bottom. Its size depends on the buttons shown, so the position has to follow
    // whenever it changes from empty to filled.
    EXPECT_EQ(bar->X() + bar->Width(), desktopDialog->Width() - 12);
    EXPECT_EQ(bar->Y() + bar->Height(), desktopDialog->Height() - 200);
}

TEST_F(Reinforcements, AClickCallsAtOnceOrArmsTheReinforceAction)
{
    list->scoreCurrent = 10;
    bar->Update();
    // The mortar lands nowhere: operation 11 with its index.
    Interface::ResetCommands();
    GUI::eCommandEvent click;
    // The bar tells the buttons apart by the source of the event, since the command is the same
    // for each of them. The record's index is then what goes into the operation's number.
    click.command = eReinforcementBar::CommandClick;
    click.source = ButtonOf(1);
    bar->OnCommand(click);
    const auto call = PendingOperation();
    ASSERT_TRUE(call);
    EXPECT_EQ(call->code, Interface::eOperation::CallReinforcement);
    EXPECT_EQ(call->number, 1);
    // The convoy lands at a waypoint: the player picks the place.
    Interface::ResetCommands();
    click.source = ButtonOf(0);
    bar->OnCommand(click);
    // Choosing a place takes a second step by the player, so the click queues nothing yet. It only
    // remembers index 0 and forces the "reinforce" action on the game control.
    EXPECT_FALSE(PendingOperation());
    EXPECT_EQ(Interface::Action::ChosenReinforcement(), 0);
    eGameControl* control = eGameControl::Instance();
    ASSERT_NE(control, nullptr);
    EXPECT_EQ(control->GetForcedAction(), Interface::Action::FindAction("reinforce"));
    // The choice is kept outside the bar and would outlast this part of the test, so it is taken
    // back by hand.
    Interface::Action::ChooseReinforcement(-1);
    // Not available: nothing.
    list->scoreCurrent = 0;
    Interface::ResetCommands();
    click.source = ButtonOf(1);
    bar->OnCommand(click);
    EXPECT_FALSE(PendingOperation());
}

} // namespace

// ---- the item browser

namespace {

using GameControl::ListedKinds;

// Searches the joined text of all tags, so a part of a tag is enough: a tag such as "light_weapon"
// matches "weapon". Contains() is asked for a tag instead. The kind must not be null; the count
// over the registered kinds tests that first.
bool Tagged(eStuff* kind, const char* tag) { return kind->allTags.Join(' ').find(tag) != std::string::npos; }

TEST_F(InventoryWindows, TheBrowserListsKindsByItsFilters)
{
    // An empty filter does not mean everything. It lists the kinds that have neither the weapon
    // nor the ammo tag, while a filter with a tag lists the kinds that match it.
    const std::vector<eStuff*> other = ListedKinds(eTag());
    const std::vector<eStuff*> weapons = ListedKinds(eTag("weapon"));
    ASSERT_FALSE(other.empty());
    ASSERT_FALSE(weapons.empty());
    for (eStuff* kind : other)
        EXPECT_FALSE(kind->allTags.Contains(eTag("weapon")) || kind->allTags.Contains(eTag("ammo"))) << kind->GetName();
    for (eStuff* kind : weapons)
        EXPECT_TRUE(Tagged(kind, "weapon")) << kind->GetName();
    // Counts the expected kinds independently of ListedKinds(), straight from the registry. Kinds
    // marked NoView and those tagged "pattern" or "build_in" are left out, so the list must be
    // neither too short nor too long.
    size_t tagged = 0;
    for (eStuff* kind : Stuff::Registered())
        if (kind && Tagged(kind, "weapon") && !kind->inventory.noView && !kind->allTags.Contains(eTag("pattern")) &&
            !kind->allTags.Contains(eTag("build_in")))
            ++tagged;
    EXPECT_EQ(weapons.size(), tagged) << "every kind whose tags hold \"weapon\" anywhere";
    // A kind marked NoView is never listed.
    eStuff* hidden = weapons.front();
    hidden->inventory.noView = 1;
    for (const eTag& filter : {eTag(), eTag("weapon")})
        for (eStuff* kind : ListedKinds(filter))
            EXPECT_NE(kind, hidden);
    hidden->inventory.noView = 0;
    // The list is sorted by description, compared as plain strings. Equal descriptions may stand
    // next to each other in either order.
    for (size_t i = 1; i < other.size(); ++i)
        EXPECT_LE(std::string(other[i - 1]->GetDescription()), std::string(other[i]->GetDescription()));
}

// A kind dragged from the list is a new item of 1000 pieces: without a
// key the box takes as many as fit (here a place holds 10), with Shift one;
// an empty selection drags nothing.
TEST_F(InventoryWindows, AKindDraggedFromTheListFillsTheBoxByTheKeys)
{
    // The panel is put together by hand: OnCreate() first, so that its list exists, then the
    // parent. From there on it belongs to root and goes with it.
    auto* panel = new GameControl::eAllInventory();
    panel->OnCreate();
    panel->SetParent(root);
    GameControl::eInventoryListbox* list = panel->List();
    int32_t row = -1;
    // Takes the first kind that fits an empty 4 x 3 box. The weight must be above zero, because
    // the stack limit below is a multiple of it and a weightless kind would give no limit.
    for (size_t i = 0; i < list->Kinds().size() && row < 0; ++i) {
        const eStuff* kind = list->Kinds()[i];
        if (kind->inventory.weight > 0.0f && kind->inventory.width >= 1 && kind->inventory.width <= 4 &&
            kind->inventory.height >= 1 && kind->inventory.height <= 3)
            row = int32_t(i);
    }
    ASSERT_GE(row, 0) << "a listed kind that fits a 4 x 3 box";
    eStuff* kind = list->Kinds()[size_t(row)];
    Inventory::eBox* box = MakeBox(4, 3);
    // The limit is set at the weight of ten and a half pieces. Ten fit and an eleventh does not,
    // and the half piece keeps float rounding from turning the result into 9 or 11.
    box->SetStackWeight(kind->inventory.weight * 10.5f);
    eInventoryBoxView* v = MakeView(box, Unit(kRifleman));

    list->SetSelected(-1);
    list->OnDragStart(kLeft, list->ToScreen({5, 5}));
    EXPECT_EQ(Drag(), nullptr) << "nothing chosen, nothing dragged";

    constexpr uint8_t kLeftShift = 42;
    // A time stamp for the injected keys. It grows by 1000 with each one, so the release (3000) is
    // always later than the press (2000).
    uint32_t stamp = 1000;
    const struct
    {
        bool shift;
        int32_t amount;
    } cases[] = {{false, 10}, {true, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.shift ? "Shift" : "no key");
        if (c.shift) {
            Platform::Input::InjectKey(kLeftShift, true, stamp += 1000);
            ::Input::PollDevices();
        }
        list->SetSelected(row);
        list->OnDragStart(kLeft, list->ToScreen({5, 5}));
        eStuffInfo* drag = Drag();
        ASSERT_NE(drag, nullptr);
        EXPECT_EQ(drag->source, list);
        EXPECT_TRUE(drag->location.IsFreeItem());
        EXPECT_EQ(drag->location.GetStuff(), kind);
        EXPECT_EQ(drag->HeldCount(), 1000);
        // A new item has no cell at which it was grabbed, so its middle is used, with the division
        // rounded down: a width of 3 gives cell 1, a width of 1 gives cell 0.
        EXPECT_EQ(drag->grabCell.x, kind->inventory.width / 2);
        EXPECT_EQ(drag->grabCell.y, kind->inventory.height / 2);
        // The drag reads the keys on its timer. Calling it directly makes the state of Shift known
        // before the view is asked, without waiting for time to pass.
        drag->OnTimer(eStuffInfo::kPollTimer); // the keys are read
        drag->target = v;
        MouseOverCell(*v, 0, 0);
        v->OnDragNotify(1);
        EXPECT_TRUE(drag->accepted);
        // The drag still offers 1000 pieces, but the view cuts the amount to what one place can
        // hold: 10 without a key. With Shift the wish is for a single piece, which is below that
        // limit.
        EXPECT_EQ(drag->GetAmount(), c.amount);
        EXPECT_EQ(v->DropCell(), (Inventory::eCell{0, 0})) << "pulled back into the box";
        Interface::ResetCommands();
        v->OnDragNotify(5);
        const auto command = PendingInventory();
        ASSERT_TRUE(command);
        EXPECT_EQ(command->code, Interface::eInventory::Exchange);
        EXPECT_EQ(command->source.GetStuff(), kind);
        EXPECT_EQ(command->source.GetAmount(), c.amount);
        // A command names the box by its entity.
        EXPECT_EQ(command->target.GetEntity(), Unit(kRifleman));
        EXPECT_EQ(command->target.GetCell(), (Inventory::eCell{0, 0}));
        EXPECT_TRUE(box->Items().empty()) << "nothing changes before the quant";
        GUI::DragNDrop::ResetDragNDrop();
        // The key is let go again, so that Shift does not stay pressed for whatever runs next.
        if (c.shift) {
            Platform::Input::InjectKey(kLeftShift, false, stamp += 1000);
            ::Input::PollDevices();
        }
    }
}

TEST_F(InventoryWindows, AnInventoryItemDroppedOnARowGoesToTheCollectorAndANewOneDoesNothing)
{
    // The drop onto a row sends the item to this collector, so the test makes no sense without
    // one.
    ASSERT_NE(GameControl::GarbageCollector(), nullptr);
    auto* panel = new GameControl::eAllInventory();
    panel->OnCreate();
    panel->SetParent(root);
    ASSERT_GT(panel->List()->ItemCount(), 0);
    auto* row = dynamic_cast<GameControl::eInventoryListbox::eAcceptItem*>(panel->List()->GetItem(0));
    ASSERT_NE(row, nullptr);
    Inventory::eBox* box = Inventory::GetBox(Unit(kRifleman));
    Inventory::eItem* carried = nullptr;
    for (Inventory::eItem* item : box->Items())
        if (!item->IsReserved() && !item->IsUsed())
            carried = item;
    ASSERT_NE(carried, nullptr);
    // The row accepts both drags, so the pointer looks the same to the player. Only the item that
    // lies in a real inventory leads to a command; the new one exists nowhere yet, and there is
    // nothing to move.
    for (bool fromBox : {true, false}) {
        Interface::ResetCommands();
        Inventory::eLocation where = fromBox ? Inventory::eLocation::AtItem(carried)
                                             : Inventory::eLocation::AtItem(new Inventory::eItem(eStuffObject(small.Get(), 5)));
        auto* drag = new eStuffInfo(nullptr, where);
        drag->Start();
        row->OnDragNotify(1);
        EXPECT_TRUE(drag->accepted);
        row->OnDragNotify(5);
        const auto command = PendingInventory();
        EXPECT_EQ(command.has_value(), fromBox);
        if (command) {
            EXPECT_EQ(command->code, Interface::eInventory::Exchange);
            EXPECT_EQ(command->source.GetItem(), carried);
        }
        GUI::DragNDrop::ResetDragNDrop();
    }
}

} // namespace
