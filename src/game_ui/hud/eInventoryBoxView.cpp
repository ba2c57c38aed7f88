/*
 * Shows an inventory box as a grid and turns mouse input on it into inventory commands.
 * OnDragStart makes a payload for the pressed item; while a payload hovers, HoverTest writes
 * acceptance and amount into the payload and the drop cell, rearrange flag and highlight into the
 * view under the mouse. The drop stage builds an Exchange command from those results without
 * testing again, so it relies on the last hover. Painting reads the same state to choose cell
 * pictures and to subtract the dragged amount. ApplyBoxSize, called when the owner or box changes
 * and on Refresh, keeps size and visibility in step with the box.
 */
#include "game_ui/hud/eInventoryBoxView.h"

#include "core/eClockTicks.h"
#include "core/eEventMessage.h"
#include "core/eQuantControl.h"
#include "device/eDeviceInput.h"
#include "entity/eGameEntity.h"
#include "game_ui/control/eInterfaceCommands.h"
#include "game_ui/control/eInventoryCommand.h"
#include "game_ui/hud/eEntityTexts.h"
#include "game_ui/hud/eInterfaceSettings.h"
#include "gui/eDesktop.h"
#include "gui/eDragNDrop.h"
#include "gui/eHint.h"
#include "gui/ePaintContext.h"
#include "gui/eStuffInfo.h"
#include "io/eResourceName.h"
#include "render/sprites/eSprite.h"
#include "render/text/eTextRender.h"
#include "units/inventory/eInventoryBox.h"
#include "units/inventory/eInventoryItem.h"
#include "units/inventory/eInventoryLocation.h"
#include "units/inventory/eStuff.h"

#include <algorithm>
#include <string>

namespace GameControl {

namespace {

constexpr int32_t kEventActiveUnit = 1001;
constexpr int32_t kLeftButton = 0x100;
constexpr int32_t kRightButton = 0x200;
// The drag stages OnDragNotify acts on; other values fall through to its default case and do
// nothing.
constexpr int kStageEnter = 0, kStageHover = 1, kStageLeave = 2, kStageDrop = 5, kStageEnded = 6;

// The order must follow eCellPicture, because OnCreate uses one index both as the animation id and
// as the position here.
const char* const kCellPictures[] = {"cancel", "accept", "busy", "busy_holder", "default"};

// The cell size comes from settings and is used as a divisor, so each side is kept at 1 or more: a
// setting of {0, 60} gives {1, 60}.
Point2i Cell()
{
    const Point2i cell = InventoryCellSize();
    return {std::max(1, cell.x), std::max(1, cell.y)};
}

// An item without a stuff description counts as one cell by one.
int ItemWidth(const eStuff* stuff) { return stuff ? stuff->inventory.width : 1; }
int ItemHeight(const eStuff* stuff) { return stuff ? stuff->inventory.height : 1; }

// An item that can no longer be carried by a drag.
bool IsLost(const Inventory::eItem* item)
{
    return !item || !item->GetStuff() || item->GetAmount() == 0 || item->IsReserved();
}

bool IsActiveActor(const eGameEntity* entity)
{
    return entity && (entity->GetKind() & eEntity::KindActor) && !entity->IsDead();
}

} // namespace

eInventoryBoxView::eInventoryBoxView() = default;

eInventoryBoxView::~eInventoryBoxView()
{
    TextRender::Forget(this);
    // Balances the reference taken in SetBox; a box reached through the owner was never referenced
    // here.
    if (m_box)
        m_box->Release();
}

void eInventoryBoxView::OnCreate()
{
    ePictureDialog::OnCreate();
    SetInputFlag(InputDraggable, true);
    for (int id = CellCancel; id <= CellDefault; ++id) {
        std::string path = std::string(kCellFolder) + kCellPictures[id];
        IO::NormalizePath(path);
        SetPicture(id, path, 0);
    }
    SetAnimation(-1);
    Subscribe(kEventActiveUnit);
    // With neither box nor owner set yet, this hides the view until SetBox or SetOwner supplies
    // one.
    ApplyBoxSize();
}

void eInventoryBoxView::OnEvent(eEventMessage& message)
{
    ePictureDialog::OnEvent(message);
    if (message.id == kEventActiveUnit)
        Refresh();
}

// An explicit box still wins over the new owner's, but the owner also decides whether drags and
// use commands are allowed.
void eInventoryBoxView::SetOwner(eGameEntity* owner)
{
    m_owner = owner;
    ApplyBoxSize();
}

// Null drops the explicit box and falls back to the owner's.
void eInventoryBoxView::SetBox(Inventory::eBox* box)
{
    // The new reference is taken before the old one is released, so setting the same box again
    // cannot destroy it in between.
    if (box)
        box->AddRef();
    if (m_box)
        m_box->Release();
    m_box = box;
    ApplyBoxSize();
}

eGameEntity* eInventoryBoxView::GetOwner() const { return m_owner.Get(); }

// The pointer is borrowed: no reference is added for the caller. Null means there is neither an
// explicit box nor a live owner with one.
Inventory::eBox* eInventoryBoxView::GetBox() const
{
    if (m_box)
        return m_box;
    if (eGameEntity* owner = m_owner.Get())
        return Inventory::GetBox(owner);
    return nullptr;
}

void eInventoryBoxView::ApplyBoxSize()
{
    Inventory::eBox* box = GetBox();
    // A change in cell counts triggers the resize. A box of 10 by 6 cells at 68 by 60 pixels makes
    // the view 680 by 360. Without a box the old counts stay, so a box of the same dimensions
    // coming back needs only to be shown.
    if (box && (box->GetWidth() != m_cellsWide || box->GetHeight() != m_cellsHigh)) {
        m_relayout = true;
        m_cellsWide = box->GetWidth();
        m_cellsHigh = box->GetHeight();
        const Point2i cell = Cell();
        const Point2i size{m_cellsWide * cell.x, m_cellsHigh * cell.y};
        if (size.x != Width() || size.y != Height())
            SetSize(size.x, size.y);
    }
    const bool visible = box != nullptr;
    if (visible != IsVisible())
        SetVisible(visible);
}

bool eInventoryBoxView::Refresh()
{
    m_relayout = false;
    ApplyBoxSize();
    m_paused = eQuantControl::Instance().IsPaused() ? 1 : 0;
    return !m_paused;
}

GUI::eFXViewer::eAnimation* eInventoryBoxView::GetCellPicture(int id)
{
    return FindAnimation(id);
}

// Maps a local pixel to a cell by truncating division: with 68 by 60 cells, (150, 70) is cell (2,
// 1).
Inventory::eCell eInventoryBoxView::CellAt(const Point2i& local) const
{
    const Point2i cell = Cell();
    // Integer division: a point left of or above the view gives -0 cells only
    // within one cell; callers check IsInside.
    return {int8_t(local.x / cell.x), int8_t(local.y / cell.y)};
}

Inventory::eCell eInventoryBoxView::CellUnderMouse() const
{
    return CellAt(ToLocal(GUI::GetMousePosition()));
}

GUI::DragNDrop::eStuffInfo* eInventoryBoxView::ActiveStuffDrag()
{
    GUI::DragNDrop::eGenericInfo* drag = GUI::DragNDrop::GetActive();
    // The kind is compared first because the downcast below is unchecked.
    if (!drag || drag->kind != GUI::DragNDrop::eStuffInfo::Kind())
        return nullptr;
    return static_cast<GUI::DragNDrop::eStuffInfo*>(drag);
}

// Distinguishes a drag that began in this view, whose item must be drawn reduced, from one merely
// passing over it.
GUI::DragNDrop::eStuffInfo* eInventoryBoxView::OwnDrag() const
{
    GUI::DragNDrop::eStuffInfo* drag = ActiveStuffDrag();
    return drag && drag->source == this ? drag : nullptr;
}

bool eInventoryBoxView::OnMouseDown(GUI::eInputEvent& event)
{
    // A double press of the left button counts as a right click.
    const bool rightClick = event.code == kRightButton ||
                            (event.code == kLeftButton && (event.flags & Device::Input::kDoublePressed));
    Inventory::eBox* box = GetBox();
    if (rightClick && box) {
        const Inventory::eCell cell = CellUnderMouse();
        Inventory::eItem* item = box->IsInside(cell) ? box->GetItemAt(cell) : nullptr;
        if (item && !item->IsReserved()) {
            // With commands switched off the view only notifies about the click and leaves the
            // action to the receiver.
            if (!m_issueCommands) {
                Notify(kNotifyItemClick);
            } else if (IsActiveActor(m_owner.Get())) {
                Interface::eInventory command(item->IsUsed() ? Interface::eInventory::Unmount
                                                             : Interface::eInventory::Use);
                command.SetSource(Inventory::eLocation::AtItem(item));
                Interface::WriteCommand(command);
            }
            // The click is consumed even when the owner is dead or not an actor and no command was
            // written.
            return true;
        }
    }
    return ePictureDialog::OnMouseDown(event);
}

// Needs a live owner even when an explicit box is set, and refuses empty cells and items that are
// reserved or used up.
void eInventoryBoxView::OnDragStart(int32_t button, const Point2i& pressScreen)
{
    // The GUI hands the press point on the screen.
    const Point2i pressPoint = ToLocal(pressScreen);
    Inventory::eBox* box = GetBox();
    if (button != kLeftButton || !m_owner.Get() || !box)
        return;
    const Inventory::eCell pressed = CellAt(pressPoint);
    Inventory::eItem* item = box->IsInside(pressed) ? box->GetItemAt(pressed) : nullptr;
    if (IsLost(item))
        return;
    const Inventory::eCell origin = item->GetCell();
    auto* payload = new GUI::DragNDrop::eStuffInfo(this, Inventory::eLocation::AtBoxCell(box, origin, -1));
    // Remembers which of the item's cells was grabbed, so that HoverTest can work back from the
    // mouse cell to the item's top left cell.
    payload->grabCell = {int8_t(pressed.x - origin.x), int8_t(pressed.y - origin.y)};
    const Point2i cell = Cell();
    // The offset runs from the press point back to the item's top left corner. For an item at cell
    // (2, 1) with 68 by 60 cells, a press at (220, 70) hits cell (3, 1): the grab cell is (1, 0)
    // and the offset is -(16 + 68) = -84 and -(10 + 0) = -10.
    payload->pictureOffset = {-(pressPoint.x % cell.x + payload->grabCell.x * cell.x),
                              -(pressPoint.y % cell.y + payload->grabCell.y * cell.y)};
    payload->button = kLeftButton;
    payload->Start();
}

// Looks for a place in order of preference: the whole item moved within its own box, the amount at
// the hovered cell, anywhere free, and last a place made by rearranging.
void eInventoryBoxView::HoverTest(GUI::DragNDrop::eStuffInfo& payload)
{
    // All results are cleared first, so each early return below leaves the payload refused with no
    // drop cell or highlight.
    payload.accepted = 0;
    payload.SetAmount(payload.GetDefaultAmount());
    m_rearrange = 0;
    m_dropCell = Inventory::eCell::None();
    m_highlight.clear();
    Inventory::eBox* box = GetBox();
    Inventory::eItem* item = payload.location.GetItem();
    if (!box || !item)
        return;
    eStuff* stuff = item->GetStuff();
    const int w = ItemWidth(stuff), h = ItemHeight(stuff);
    const Inventory::eCell mouse = CellUnderMouse();
    // Keeps the whole footprint inside the box: an item 3 wide in a box 10 wide, hovered at cell 9
    // with grab cell 0, starts at 7. The inner max keeps the upper bound from going negative when
    // the item is larger than the box.
    const Inventory::eCell origin{
        int8_t(std::clamp(mouse.x - payload.grabCell.x, 0, std::max(0, box->GetWidth() - w))),
        int8_t(std::clamp(mouse.y - payload.grabCell.y, 0, std::max(0, box->GetHeight() - h)))};
    Inventory::eCell found = Inventory::eCell::None();
    eGameEntity* owner = m_owner.Get();
    // An item is never put into its own inventory.
    const bool itself = owner && item->GetWorldEntity() == owner;
    if (!itself) {
        const int32_t whole = payload.HeldCount();
        // The amount was just set to the default, so this branch applies when the default is the
        // whole held count. It tests the real item; if that place fails, the search below still
        // runs.
        if (payload.location.IsBoxCell() && !payload.location.GetHolder() && payload.source == this &&
            payload.GetAmount() == whole && box->CanPlaceAt(*item, origin)) {
            payload.accepted = 1;
            payload.SetAmount(payload.GetDefaultAmount());
            found = origin;
        } else if (stuff) {
            // The probe is a separate item carrying just the amount to be moved, so the searches
            // do not alter the dragged one.
            eStuffObject description = item->GetDescription();
            description.amount = payload.GetDefaultAmount();
            Inventory::eItem probe(description, item->GetWorldEntity());
            int32_t fits = box->CountFitting(probe, origin);
            Inventory::eCell at = origin;
            if (fits == 0)
                fits = box->FindPlace(probe, &at, false);
            // Rearranging is tried just for drags coming from another source, and the flag must
            // reach the drop command, since the place found depends on it.
            if (fits == 0 && payload.source != this) {
                fits = box->FindPlaceAfterRearranging(probe, &at);
                if (fits != 0)
                    m_rearrange = 1;
            }
            if (fits != 0) {
                payload.accepted = 1;
                // Fewer may fit than were dragged: with 20 asked and 12 fitting, 12 are carried
                // and the source view goes on showing 8.
                payload.SetAmount(fits);
                found = at;
            }
        }
    }
    m_dropCell = found;
    // A refused payload still highlights the footprint under the mouse, which CellPictureFor then
    // draws with the cancel picture.
    const Inventory::eCell start = found.IsNone() ? origin : found;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const Inventory::eCell cell{int8_t(start.x + x), int8_t(start.y + y)};
            if (box->IsInside(cell))
                m_highlight.push_back(cell);
        }
}

void eInventoryBoxView::OnDragNotify(int stage)
{
    GUI::DragNDrop::eStuffInfo* payload = ActiveStuffDrag();
    // Handled before the payload checks, so the view is refreshed even if the owner or payload is
    // already gone.
    if (stage == kStageEnded) {
        Refresh();
        return;
    }
    if (!m_owner.Get() || !payload || payload->location.IsEmpty()) {
        // The active drag may be of another kind, for which payload is null, so the refusal is
        // written through the generic pointer.
        if ((stage == kStageEnter || stage == kStageDrop) && GUI::DragNDrop::GetActive())
            GUI::DragNDrop::GetActive()->accepted = 0;
        return;
    }
    switch (stage) {
    case kStageEnter:
    case kStageLeave:
        m_highlight.clear();
        break;
    case kStageHover:
        HoverTest(*payload);
        break;
    case kStageDrop: {
        m_highlight.clear();
        Inventory::eBox* box = GetBox();
        // A drop is ignored unless the last hover accepted it and left a cell to put it in.
        if (!payload->accepted || !box || m_dropCell.IsNone())
            break;
        Interface::eInventory command(Interface::eInventory::Exchange);
        Inventory::eLocation source = payload->location;
        // The command must move the amount settled by the last hover, which can be less than the
        // item holds.
        source.SetAmount(payload->GetAmount());
        command.SetSource(source);
        command.SetTarget(Inventory::eLocation::AtBoxCell(box, m_dropCell, -1));
        if (m_rearrange)
            command.mask |= Interface::eInventory::Rearrange;
        Interface::WriteCommand(command);
        break;
    }
    default:
        break;
    }
}

// The view that started the drag does the cancelling, from its own paint; the payload is not
// touched after End.
void eInventoryBoxView::CancelLostDrag()
{
    GUI::DragNDrop::eStuffInfo* payload = OwnDrag();
    if (!payload || !IsLost(payload->location.GetItem()))
        return;
    payload->accepted = 0;
    payload->End();
}

// Subtracts what a drag from this view carries: 30 with 10 dragged shows 20. The floor of 0 covers
// an item whose amount has dropped below the dragged one.
int32_t eInventoryBoxView::ShownAmount(const Inventory::eItem& item) const
{
    GUI::DragNDrop::eStuffInfo* payload = OwnDrag();
    if (payload && payload->location.GetItem() == &item)
        return std::max(0, item.GetAmount() - payload->GetAmount());
    return item.GetAmount();
}

// The checks run by priority: drag highlight, empty cell, item wholly in the drag, reserved blink,
// then used or plain busy.
int eInventoryBoxView::CellPictureFor(Inventory::eCell cell) const
{
    Inventory::eBox* box = GetBox();
    GUI::DragNDrop::eStuffInfo* payload = ActiveStuffDrag();
    if (payload && payload->target == this &&
        std::find(m_highlight.begin(), m_highlight.end(), cell) != m_highlight.end())
        return payload->accepted ? CellAccept : CellCancel;
    const Inventory::eItem* item = box ? box->GetItemAt(cell) : nullptr;
    if (!item)
        return CellDefault;
    GUI::DragNDrop::eStuffInfo* own = OwnDrag();
    // An item dragged whole leaves its cells looking empty; a partial drag keeps them busy.
    if (own && own->location.GetItem() == item && own->GetAmount() == item->GetAmount())
        return CellDefault;
    if (item->IsReserved()) {
        const int64_t ms = int64_t(TicksToMs(ClockNow() - ProcessStartTicks()));
        // At 350 ms the remainder is 150, at or past 100, so the cell is drawn empty; at 250 ms it
        // is 50 and the busy picture shows. The phase comes from the process clock, so reserved
        // items blink together.
        if (ms % kBlinkMs >= kBlinkMs / 2)
            return CellDefault;
    }
    return item->IsUsed() ? CellBusyHolder : CellBusy;
}

void eInventoryBoxView::OnPaint(GUI::ePaintContext& context)
{
    ePictureDialog::OnPaint(context);
    // Must precede the drawing, so that no amount is subtracted for a drag that has lost its item.
    CancelLostDrag();
    Inventory::eBox* box = GetBox();
    if (!box)
        return;
    const Point2i cell = Cell();
    // Cells are painted before the items so that pictures spanning several cells lie on top.
    for (int y = 0; y < box->GetHeight(); ++y)
        for (int x = 0; x < box->GetWidth(); ++x) {
            const Inventory::eCell at{int8_t(x), int8_t(y)};
            DrawAnimation(context, x * cell.x, y * cell.y, cell.x, cell.y, CellPictureFor(at));
        }
    for (Inventory::eItem* item : box->Items()) {
        const int32_t shown = ShownAmount(*item);
        eStuff* stuff = item->GetStuff();
        if (shown <= 0 || !stuff)
            continue;
        const Point2i origin{item->GetCell().x * cell.x, item->GetCell().y * cell.y};
        const Point2i size{ItemWidth(stuff) * cell.x, ItemHeight(stuff) * cell.y};
        if (eSprite* picture = stuff->GetInventoryPicture(0)) {
            // Centres the picture at its own size in the item's area: a 100 by 40 frame on 136 by
            // 60 pixels is moved by 18 and 10.
            const eIntRect frame = picture->GetFrameRect();
            context.DrawPictureAt(*picture, {origin.x + (size.x - frame.Width()) / 2,
                                             origin.y + (size.y - frame.Height()) / 2});
        }
        // A single piece gets no number. The count and the filling below are selected under
        // different indices, 0 and 1, as two texts of the same item.
        if (shown > 1) {
            TextRender::Select(item, 0);
            TextRender::SetText("<c(ffff00)>" + std::to_string(shown));
            TextRender::DrawInDialog(&context, {origin.x + size.x, origin.y}, TextRender::AlignRight);
        }
        if (item->GetFillingAmount() != 0) {
            TextRender::Select(item, 1);
            TextRender::SetText(std::to_string(item->GetFillingAmount()));
            TextRender::DrawInDialog(&context, {origin.x, origin.y + size.y}, TextRender::AlignBottom);
        }
    }
}

void eInventoryBoxView::GetHintText(std::string& text)
{
    Inventory::eBox* box = GetBox();
    const Inventory::eCell cell = CellUnderMouse();
    const Inventory::eItem* item = box && box->IsInside(cell) ? box->GetItemAt(cell) : nullptr;
    if (!item) {
        text.clear();
        return;
    }
    // Gives the item's full amount, without the reduction ShownAmount makes during a drag.
    text = GetItemText(item->GetStuff(), item->GetAmount(), item->GetFillingStuff(), item->GetFillingAmount());
}

void eInventoryBoxView::OnMouseMove()
{
    Inventory::eBox* box = GetBox();
    const Inventory::eCell cell = CellUnderMouse();
    Inventory::eItem* item = box && box->IsInside(cell) ? box->GetItemAt(cell) : nullptr;
    // The stored pointer is compared and never dereferenced, so it may outlive its item. Moving
    // between cells of one item changes nothing; moving onto an empty cell does.
    if (item != m_hovered) {
        m_hovered = item;
        // A hint already shown for this view is updated in place; otherwise the pending one is
        // cancelled and started again for the new item.
        if (GUI::GetHintOwner() == this) {
            GUI::RefreshHint(this);
        } else {
            GUI::CancelHint();
            GUI::RestartHint();
        }
    }
    ePictureDialog::OnMouseMove();
}

// SetBox takes its own reference, so the caller keeps and releases its own.
eInventoryBoxView* NewInventoryBoxView(eDialog* parent, Inventory::eBox* box, const Point2i& position)
{
    auto* view = new eInventoryBoxView();
    view->SetParent(parent);
    view->OnCreate();
    view->SetBox(box);
    view->SetPosition(position);
    return view;
}

} // namespace GameControl
