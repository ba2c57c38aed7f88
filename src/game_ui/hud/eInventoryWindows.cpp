/*
 * Shows a unit's inventory in a framed bar and lets two units swap items through a window holding
 * two such bars. Event 1021 hands two entity pointers to Open, which builds the bars, registers
 * the window as receiver on both units and starts a distance timer. Clicks reach OnCommand as
 * command numbers, and WriteMove turns them into inventory commands; no box is changed directly
 * here. The timer, a delivery, a scene reset, a right click and the close button share one closing
 * branch, which m_closed lets run once. Units are held by soft links and tested again, since they
 * can go while the window is open.
 */
#include "game_ui/hud/eInventoryWindows.h"

#include "core/eEventMessage.h"
#include "core/eQuantControl.h"
#include "core/eTag.h"
#include "device/eDeviceInput.h"
#include "entity/eGameEntity.h"
#include "game_ui/control/eGameControl.h"
#include "game_ui/control/eInterfaceCommands.h"
#include "game_ui/control/eInventoryCommand.h"
#include "game_ui/control/ePlayerActions.h"
#include "game_ui/control/eSceneView.h"
#include "game_ui/control/eSelectCommands.h"
#include "game_ui/frontend/eFrameView.h"
#include "game_ui/hud/eInventoryBoxView.h"
#include "game_ui/hud/panels/eActorBars.h"
#include "game_ui/hud/panels/ePanelActor.h"
#include "gui/eButton.h"
#include "gui/eDesktop.h"
#include "gui/eDialogFactory.h"
#include "gui/eDialogHandler.h"
#include "gui/eDragNDrop.h"
#include "gui/eFXDialog.h"
#include "gui/eStuffInfo.h"
#include "io/eResourceName.h"
#include "scene/eScenePlayers.h"
#include "scene/eSceneSignal.h"
#include "units/actor/eActor.h"
#include "units/inventory/eInventoryBox.h"
#include "units/inventory/eInventoryLocation.h"

#include <string>

namespace GameControl {

namespace {

constexpr int32_t kEventActiveUnit = 1001;
constexpr int32_t kEventActorChanged = 1004;
constexpr int32_t kEventSceneReset = 1013;
constexpr int32_t kEventExchangeBegins = 1021;
constexpr int32_t kEventExchangeEnds = 1022;
constexpr int32_t kEventShutter = 116;
constexpr int32_t kEventBarShown = 1201;
constexpr int32_t kRightButton = 0x200;
constexpr uint32_t kDeliveryMask = 7;
constexpr int kFrameStyle = 5;
constexpr int kStageEnter = 0, kStageHover = 1, kStageDrop = 5;
constexpr Point2i kBackground{327, 52};
constexpr int kBarY = 52;
constexpr int kOverlap = 10;

std::string Picture(const char* name)
{
    // The folder constant ends in a slash, so the name is appended as it is: "bkg" gives
    // "/interface/scene/exchangebar/bkg", which NormalizePath then rewrites in place.
    std::string path = std::string(eInventoryExchange::kFolder) + name;
    IO::NormalizePath(path);
    return path;
}

// Null is accepted and counts as inactive. The kind is a set of bits, so it is masked rather than
// compared.
bool IsActiveActor(const eGameEntity* entity)
{
    return entity && (entity->GetKind() & eEntity::KindActor) && !entity->IsDead();
}

// Share out to the target when it is an active soldier.
bool SharesOutTo(eGameEntity* target)
{
    if (!IsActiveActor(target))
        return false;
    const eActor* actor = eActor::Cast(target);
    return actor && ePanelActor::HasUnitTag(*actor, "human");
}

} // namespace

// ---- equipment bar

eEquipmentBar::~eEquipmentBar() = default;

eGameEntity* eEquipmentBar::GetUnit() const { return m_unit.Get(); }

// The result can be null, for instance when the unit is not an actor; UpdateEnabled takes that as
// a reason to stay enabled.
eActor* eEquipmentBar::UnitActor() const
{
    return eActor::Cast(m_unit.Get());
}

// NewEquipmentBar runs this before SetParent, SetUnit and SetLocked, so the view starts without an
// owner and m_locked still has its default of 0.
void eEquipmentBar::OnCreate()
{
    eDialog::OnCreate();
    m_frame = eFrameView::Make(this, kFrameStyle, std::string(), {0, 0});
    if (m_frame) {
        m_frame->AttachDragBar();
        if (ePicturebutton* close = m_frame->CloseButton()) {
            close->Show(!m_locked);
            close->MapNotify(this, eButton::kNotifyClick, kCommandClose);
        }
    }
    SetInputFlag(InputSnapTarget, true);
    m_view = new eInventoryBoxView();
    m_view->OnCreate();
    // The view goes into the frame's client dialog when there is one, because SetUnit sizes that
    // dialog to the view. Without a frame the bar itself is the parent.
    m_view->SetParent(m_frame && m_frame->ClientDialog() ? m_frame->ClientDialog() : this);
    ShowMoveHandle(false);
    if (!m_locked)
        eEventMessage(kEventBarShown, eEventMessage::FromPointer(this)).Send();
    Subscribe(kEventActorChanged);
    Subscribe(kEventActiveUnit);
}

// Works from the inside out: the view gets its owner, the client dialog takes the view's size, and
// the bar takes the frame's natural size. Each step reads what the one before it set, and Open
// relies on the final width to place the bars.
void eEquipmentBar::SetUnit(eGameEntity* unit)
{
    m_unit = unit;
    if (m_view)
        m_view->SetOwner(unit);
    UpdateEnabled(UnitActor());
    if (m_frame && m_frame->ClientDialog() && m_view)
        m_frame->ClientDialog()->SetSize(m_view->Width(), m_view->Height());
    SetSize(-1, -1);
    if (m_frame) {
        const Point2i size = m_frame->GetNaturalSize();
        SetSize(size.x, size.y);
    }
}

// A locked bar hides its close button, stays usable for a dead unit and is not announced when it
// is enabled again. The enabled state depends on the lock, so it is worked out anew here.
void eEquipmentBar::SetLocked(bool locked)
{
    m_locked = locked ? 1 : 0;
    if (m_frame && m_frame->CloseButton())
        m_frame->CloseButton()->Show(!m_locked);
    UpdateEnabled(UnitActor());
}

void eEquipmentBar::UpdateEnabled(eActor* unit)
{
    if (!m_view)
        return;
    // An unlocked bar with a dead actor gives false; locking the same bar gives true, so a body's
    // box can still be used. Only the view is switched, not the bar around it.
    const bool enabled = m_locked || !unit || !unit->IsDead();
    if (m_view->IsEnabled() != enabled)
        m_view->SetEnabled(enabled);
}

// Returns false during a pause and leaves m_refreshPending set, which OnPaint uses to try again.
// The flag is cleared only after the view has been refreshed.
bool eEquipmentBar::Refresh()
{
    if (eQuantControl::Instance().IsPaused()) {
        m_refreshPending = 1;
        return false;
    }
    if (m_view)
        m_view->Refresh();
    UpdateEnabled(UnitActor());
    m_refreshPending = 0;
    return true;
}

void eEquipmentBar::ShowMoveHandle(bool visible)
{
    if (m_frame && m_frame->DragBar())
        m_frame->DragBar()->Show(visible);
}

// Neither branch looks at which unit the event concerns, so the bar reacts to both events for
// every unit. A change of active unit reloads the contents; a changed actor only needs the enabled
// state checked.
void eEquipmentBar::OnEvent(eEventMessage& message)
{
    eDialog::OnEvent(message);
    if (message.id == kEventActiveUnit)
        Refresh();
    else if (message.id == kEventActorChanged)
        UpdateEnabled(UnitActor());
}

void eEquipmentBar::OnEnabledChanged()
{
    eDialog::OnEnabledChanged();
    // The contents may have changed while the bar was disabled, so they are reloaded before an
    // unlocked bar announces itself again.
    if (IsEnabled()) {
        Refresh();
        if (!m_locked)
            eEventMessage(kEventBarShown, eEventMessage::FromPointer(this)).Send();
    }
}

void eEquipmentBar::OnPaint(GUI::ePaintContext& context)
{
    // A refresh refused during a pause runs at the first frame after it.
    if (m_refreshPending)
        Refresh();
    eDialog::OnPaint(context);
}

void eEquipmentBar::OnCommand(const GUI::eCommandEvent& event)
{
    if (event.command == kCommandClose) {
        // The bar does not close itself; it passes the click on as kNotifyClose and leaves the
        // decision to whoever mapped that notification.
        Notify(kNotifyClose);
        return;
    }
    eDialog::OnCommand(event);
}

// OnCreate has to come before SetUnit: with no view yet, SetUnit would store the unit but the view
// would get no owner, and there would be no frame to measure.
eEquipmentBar* NewEquipmentBar(eDialog* parent, eGameEntity* unit)
{
    auto* bar = new eEquipmentBar();
    bar->OnCreate();
    bar->SetParent(parent);
    bar->SetUnit(unit);
    return bar;
}

eDialog* MakeEquipmentPopup(eActor& unit, eDialog* parent)
{
    // The bar is left unlocked, so unlike the two bars of the exchange it keeps its close button.
    eEquipmentBar* bar = NewEquipmentBar(parent, &unit);
    bar->ShowMoveHandle(true);
    return bar;
}

// ---- exchange window

eInventoryExchange::eInventoryExchange() : eDialogBox(false) {}

eGameEntity* eInventoryExchange::FirstUnit() const { return m_first.Get(); }
eGameEntity* eInventoryExchange::SecondUnit() const { return m_second.Get(); }

eInventoryExchange::~eInventoryExchange()
{
    // However the window goes, no unit keeps a receiver that points at it
    // and the game is not left paused in its name.
    Shutdown();
    ReleasePause();
}

// Runs from the closing command and again from the destructor. The links are not cleared, because
// the closing branch still reads them for its end event, so Remove can be called twice on the same
// unit.
void eInventoryExchange::Shutdown()
{
    if (eGameEntity* first = m_first.Get())
        first->Remove(this);
    if (eGameEntity* second = m_second.Get())
        second->Remove(this);
    KillTimer(kDistanceTimer);
}

void eInventoryExchange::ReleasePause()
{
    // The flag pairs one AddPause with one RemovePause, so this does nothing when the window holds
    // no pause.
    if (m_holdsPause) {
        eQuantControl::Instance().RemovePause(this);
        m_holdsPause = false;
    }
}

void eInventoryExchange::OnCreate()
{
    eDialogBox::OnCreate();
    SetInputFlag(InputHitTest, false);
    // The window is created hidden and not modal; Open shows it once there are two units to show.
    SetVisible(false);
    SetModal(false);
    BindKey(kPauseKey, CommandPause);
    Subscribe(kEventShutter);
    Subscribe(kEventSceneReset);
}

void eInventoryExchange::Open(eGameEntity* first, eGameEntity* second)
{
    // Once only: a second opening would leave a receiver on a unit that
    // outlives the window, and a second set of bars.
    if (!first || !second || m_opened || m_closed)
        return;
    m_opened = true;
    m_first = first;
    m_second = second;
    // Shutdown undoes both registrations through the soft links, so the links must be stored
    // before this point.
    first->Add(kDeliveryMask, this);
    second->Add(kDeliveryMask, this);
    m_startDistance = (first->GetPosition() - second->GetPosition()).Length();
    // The boxes are plain pointers taken from the units, so WriteMove tests the unit links before
    // it uses them.
    m_leftBox = Inventory::GetBox(first);
    m_rightBox = Inventory::GetBox(second);
    m_background = GUI::NewPictureDialog(this, Picture("bkg"), kBackground);
    const struct
    {
        const char* name;
        int x;
        int32_t command;
    } buttons[] = {{"all_right_to_left", 23, CommandAllRightToLeft},
                   {"close", 54, CommandCloseButton},
                   {"all_left_to_right", 85, CommandAllLeftToRight}};
    for (const auto& b : buttons) {
        ePicturebutton* button = GUI::NewPictureButton(m_background, Picture(b.name), b.x, 17);
        button->SetName(b.name);
        button->MapNotify(this, eButton::kNotifyClick, b.command);
    }
    m_leftBar = NewEquipmentBar(this, first);
    m_leftBar->SetLocked(true);
    // The bar overlaps the background by 10. With the background at 327 and a bar 200 wide, it
    // starts at 327 - 200 + 10 = 137 and ends at 337.
    m_leftBar->SetPosition(m_background->X() - m_leftBar->Width() + kOverlap, kBarY);
    // The click comes to this window as CommandLeftItem instead, because only the window knows the
    // other box that the item should go to.
    m_leftBar->BoxView()->SetIssueCommands(false);
    m_leftBar->BoxView()->MapNotify(this, eInventoryBoxView::kNotifyItemClick, CommandLeftItem);
    m_rightBar = NewEquipmentBar(this, second);
    m_rightBar->SetLocked(true);
    m_rightBar->SetPosition(m_background->X() + m_background->Width() - kOverlap, kBarY);
    m_rightBar->BoxView()->SetIssueCommands(false);
    m_rightBar->BoxView()->MapNotify(this, eInventoryBoxView::kNotifyItemClick, CommandRightItem);
    // Measured only now, after the background and both bars have been put in place.
    const Point2i size = GetNaturalSize();
    SetSize(size.x, size.y);
    if (eSceneView* view = eSceneView::Current())
        view->LookAt(first->GetPosition());
    Show(true);
    // The first check comes almost at once; OnTimer then sets the regular interval of 200.
    SetTimer(kDistanceTimer, 1);
    SetModal(true);
    if (Scene::IsShutterOn())
        SetShutter(true);
}

// Hiding ends nothing: the receivers, the timer and a held pause stay as they are, and the shutter
// going off brings the window back. Modality is dropped as well, so that an invisible window does
// not stay modal.
void eInventoryExchange::SetShutter(bool on)
{
    SetVisible(!on);
    if (m_leftBar)
        m_leftBar->SetVisible(!on);
    if (m_rightBar)
        m_rightBar->SetVisible(!on);
    SetModal(!on);
}

void eInventoryExchange::OnEvent(eEventMessage& message)
{
    eDialogBox::OnEvent(message);
    switch (message.id) {
    case kEventExchangeBegins:
        Open(eEventMessage::ToPointer<eGameEntity>(message.a), eEventMessage::ToPointer<eGameEntity>(message.b));
        break;
    case kEventShutter:
        // Before Open there is no first unit, and a shutter going off would otherwise show an
        // empty window.
        if (IsEnabled() && m_first.Get())
            SetShutter(message.a != 0);
        break;
    case kEventSceneReset:
        SendCommand(CommandClose, this);
        break;
    default:
        break;
    }
}

// Compares the growth in distance, not the distance itself. Units that opened at 15 part at
// anything above 25; exactly 25 still holds, and moving closer gives a negative growth that does
// not close the window.
void eInventoryExchange::OnTimer(int id)
{
    eDialogBox::OnTimer(id);
    if (id != kDistanceTimer)
        return;
    SetTimer(kDistanceTimer, kDistanceMs);
    eGameEntity* first = m_first.Get();
    eGameEntity* second = m_second.Get();
    // A unit that went is out of reach.
    if (!first || !second ||
        (first->GetPosition() - second->GetPosition()).Length() - m_startDistance > kSeparation)
        SendCommand(CommandCloseButton, this);
}

void eInventoryExchange::OnDelivery(const Entity::Delivery::eEvent&)
{
    SendCommand(CommandCloseButton, this);
}

// Tells the free area from the bars and the background. The mouse is converted to window
// coordinates and then to each child's own: a local point (400, 60) over a child at (327, 52) is
// tested as (73, 8).
bool eInventoryExchange::ChildUnderMouse()
{
    const Point2i local = ToLocal(GUI::GetMousePosition());
    for (eDialog* child : Children()) {
        if (!child->IsVisible())
            continue;
        const Point2i at{local.x - child->X(), local.y - child->Y()};
        if (child->HitTest(at))
            return true;
    }
    return false;
}

bool eInventoryExchange::OnMouseUp(GUI::eInputEvent& event)
{
    // A release outside the window closes it without a hit test. Over a visible child the right
    // button goes to the base class instead.
    if (event.code == kRightButton && (event.outside || !ChildUnderMouse())) {
        SendCommand(CommandClose, this);
        return true;
    }
    return eDialogBox::OnMouseUp(event);
}

void eInventoryExchange::OnDragNotify(int stage)
{
    GUI::DragNDrop::eGenericInfo* drag = GUI::DragNDrop::GetActive();
    // The kind is compared before the cast below, since the generic drag does not otherwise tell
    // its payload type.
    if (!drag || drag->kind != GUI::DragNDrop::eStuffInfo::Kind() || (stage != kStageHover && stage != kStageDrop)) {
        eDialogBox::OnDragNotify(stage);
        return;
    }
    auto* payload = static_cast<GUI::DragNDrop::eStuffInfo*>(drag);
    if (stage == kStageHover) {
        payload->accepted = ChildUnderMouse() ? 0 : 1;
        return;
    }
    // The mouse is tested again at the drop, as it may have moved onto a child since the last
    // hover set the flag.
    if (payload->accepted && !ChildUnderMouse()) {
        Interface::eInventory command(Interface::eInventory::Drop);
        command.SetSource(payload->location);
        Interface::WriteCommand(command);
    }
    (void)kStageEnter;
}

// The target is the whole opposite box in both modes; only the source differs, being either a full
// box or the item under the mouse.
void eInventoryExchange::WriteMove(bool fromLeft, bool wholeBox)
{
    eEquipmentBar* fromBar = fromLeft ? m_leftBar : m_rightBar;
    Inventory::eBox* from = fromLeft ? m_leftBox : m_rightBox;
    Inventory::eBox* to = fromLeft ? m_rightBox : m_leftBox;
    eGameEntity* target = fromLeft ? m_second.Get() : m_first.Get();
    if (!from || !to || !m_first.Get() || !m_second.Get())
        return;
    Inventory::eLocation source;
    if (wholeBox) {
        source = Inventory::eLocation::AtBox(from);
    } else {
        // The command carries no cell, so it is read from the mouse position. IsInside runs before
        // GetItemAt, so no cell outside the box is looked up.
        const Inventory::eCell cell = fromBar ? fromBar->BoxView()->CellUnderMouse() : Inventory::eCell::None();
        Inventory::eItem* item = from->IsInside(cell) ? from->GetItemAt(cell) : nullptr;
        if (!item)
            return;
        // Uses the item's own cell rather than the clicked one, so the source does not depend on
        // which part of the item was hit.
        source = Inventory::eLocation::AtBoxCell(from, item->GetCell(), -1);
    }
    Interface::eInventory command(Interface::eInventory::Exchange);
    command.SetSource(source);
    command.SetTarget(Inventory::eLocation::AtBox(to));
    // The bits add up: a move to the left towards a living human carries both, while a move to the
    // right never has ShareInSquad.
    if (SharesOutTo(target))
        command.mask |= Interface::eInventory::ShareOut;
    // Towards the first unit the stack is shared among his squad as well.
    if (!fromLeft)
        command.mask |= Interface::eInventory::ShareInSquad;
    Interface::WriteCommand(command);
}

void eInventoryExchange::OnCommand(const GUI::eCommandEvent& event)
{
    int32_t command = event.command;
    switch (command) {
    case CommandCloseToo:
        // The base Close further down receives this value, so 9 is reported as 3, while the close
        // button keeps its 4.
        command = CommandClose;
        [[fallthrough]];
    case CommandClose:
    case CommandCloseButton: {
        if (m_closed)
            return;
        // Set before anything else, so a second close command sent during the steps below stops at
        // the test above.
        m_closed = true;
        Shutdown();
        ReleasePause();
        SetVisible(false);
        eGameControl* control = eGameControl::Instance();
        if (control) {
            // Only a forced "examine" is cancelled; any other forced action stays in force.
            Interface::Action::eGeneric* examine = Interface::Action::FindAction("examine");
            if (examine && control->GetForcedAction() == examine)
                control->CancelForcedAction(examine);
        }
        Interface::eOperation end(Interface::eOperation::EndExamination);
        end.SetPlayer(Scene::GetCurrentPlayer());
        Interface::WriteCommand(end);
        eEventMessage(kEventExchangeEnds, 0, 0, eEventMessage::FromPointer(m_first.Get()),
                      eEventMessage::FromPointer(m_second.Get()))
            .Send();
        // Comes last, after the end event has read both unit links; no member is touched after it.
        Close(command);
        return;
    }
    case CommandLeftItem:
        WriteMove(true, false);
        return;
    case CommandRightItem:
        WriteMove(false, false);
        return;
    case CommandAllRightToLeft:
        WriteMove(false, true);
        return;
    case CommandAllLeftToRight: {
        WriteMove(true, true);
        return;
    }
    case CommandPause: {
        eQuantControl& quant = eQuantControl::Instance();
        // If something else paused the game, ReleasePause finds no hold of this window and the
        // game stays paused. The key adds a hold only when the game is running.
        if (quant.IsPaused()) {
            ReleasePause();
        } else {
            quant.AddPause(this);
            m_holdsPause = true;
        }
        return;
    }
    default:
        eDialogBox::OnCommand(event);
        return;
    }
}

// ---- registration

namespace {

eDialog* MakeExchange()
{
    auto* exchange = new eInventoryExchange();
    exchange->SetName("inventory_exchange");
    return exchange;
}

// The records have static lifetime, and the same objects are passed to registration and to
// release.
GUI::eDialogRecord g_windows[] = {
    {"inventory_exchange", &MakeExchange},
};

} // namespace

void RegisterInventoryWindows()
{
    for (GUI::eDialogRecord& record : g_windows)
        GUI::RegisterDialog(record);
    eActorBar::SetEquipmentFactory(&MakeEquipmentPopup);
    // The I key toggles the popup of the bar that refreshed last.
    eGameControl::SetEquipmentToggle([] {
        if (eActorBar* bar = eActorBar::Current())
            bar->SendCommand(eActorBar::CommandEquipment, nullptr);
    });
}

// Takes back both hooks as well as the dialog records, so nothing set by RegisterInventoryWindows
// remains.
void ReleaseInventoryWindows()
{
    eGameControl::SetEquipmentToggle(nullptr);
    eActorBar::SetEquipmentFactory(nullptr);
    for (GUI::eDialogRecord& record : g_windows)
        GUI::UnregisterDialog(record);
}

} // namespace GameControl
