// The controller's mouse: presses, moves and releases resolved into
// selections and context actions, the hover and its cursor, and the paint.
#include "game_ui/control/eGameControl.h"
#include "game_ui/control/eDirectControl.h"
#include "ai/paths/eCoverMarkers.h"
#include "core/eClockTicks.h"
#include "game_ui/control/eGhosts.h"

#include "device/eKeyNames.h"
#include "game_ui/control/eActionVisuals.h"
#include "game_ui/control/eControlSettings.h"
#include "game_ui/control/eSelectCommands.h"
#include "game_ui/control/eUnitSelection.h"
#include "game_ui/control/eInterfaceCommands.h"
#include "game_ui/control/eInventoryCommand.h"
#include "game_ui/control/ePlayerActions.h"
#include "game_ui/hud/eInterfaceSettings.h"
#include "geometry/eMatrix.h"
#include "gui/eDesktop.h"
#include "render/eCamera.h"
#include "gui/eDragNDrop.h"
#include "gui/eStuffInfo.h"
#include "gui/eGUICursor.h"
#include "scene/eScenePlayers.h"
#include "scene/eSceneState.h"
#include "units/actor/eActor.h"
#include "units/actor/eSquad.h"
#include "render/sprites/eSprite.h"
#include "units/weapons/eAmmo.h"
#include "units/weapons/eStuffWeapon.h"
#include "units/weapons/eWeapon.h"
#include "units/sensing/eFogObserved.h"

#include <algorithm>
#include <cstdlib>

namespace GameControl {

namespace {

// Turns raw button and mouse events into selection changes and unit orders, and chooses the cursor
// and overlays that go with them. A press resolves the action under the mouse into m_current and
// m_target, moves may raise m_actionDrag, and the release reads that stored state to decide what
// to issue. So a release acts on what was under the mouse at the press, while box corners, drag
// end points and plain picks use the mouse position at release. Hovering resolves an action the
// same way but into a scratch target, so it leaves the pending press alone.
constexpr int32_t kKeyMask = 0xFFFFFF;
constexpr int32_t kLeft = 0x100;
constexpr int32_t kRight = 0x200;

bool IsSelectButton(int32_t button)
{
    // The mask drops everything above the low 24 bits, so flag bits up there do not hide the
    // button: 0x01000100 & 0xFFFFFF is still 0x100.
    return (button & kKeyMask) == kLeft;
}

bool IsActionButton(int32_t button)
{
    return (button & kKeyMask) == kRight;
}

bool ShiftHeld()
{
    // Read live at each call, so a click counts Shift as it is at the release, not as it was at
    // the press.
    return (GUI::GetKeyModifiers() & Input::kShift) != 0;
}

bool IsShiftKey(int32_t button)
{
    return (button & kKeyMask) == 0x2A || (button & kKeyMask) == 0x36;
}

bool SceneReady()
{
    return Scene::GetLifeState() == Scene::Loaded;
}

uint32_t BoxFlags()
{
    // The two sets differ in bit 0x10 alone, which is included until the scene has started.
    return Scene::IsStarted() ? 0x6Fu : 0x7Fu;
}

} // namespace

// Resolves a pixel to an action in order of priority: a forced action, then plain selecting when
// nothing is selected and the target is a bare point, then the best candidate for the target.
// PickTarget has to run first because the later choices read the target it fills.
Interface::Action::eGeneric* eGameControl::FindActionAt(const Point2i& pixel, Interface::Action::eTarget& target)
{
    using namespace Interface::Action;
    const bool selected = m_selection->GetCount() > 0;
    PickTarget(pixel, target, m_forced.Get(), selected ? &m_selection->GetActions() : nullptr);
    if (eGeneric* forced = m_forced.Get()) {
        if (forced->CanPerform(Scene::GetCurrentPlayer(), eActor::Cast(GetActiveEntity()), target))
            return forced;
        // A forced action that cannot be performed here gives "none" and does not fall back to the
        // ordinary actions, so the forced mode stays in charge of the pixel.
        return FindAction("none");
    }
    std::vector<eGeneric*> candidates = m_selection->GetActions();
    eGeneric* select = FindAction("select");
    if (!selected && target.anchor.GetKind() == eAnchor::KindPoint)
        return select;
    // Select is offered even if the selection's own actions lack it, and the search keeps it from
    // being listed twice. The list is a copy, so the selection's actions stay unchanged.
    if (select && std::find(candidates.begin(), candidates.end(), select) == candidates.end())
        candidates.push_back(select);
    return PickAction(target, candidates, false);
}

void eGameControl::OnMouseMove(const Point2i& position)
{
    eSceneControl::OnMouseMove(position);
    // The distance is tested per axis and strictly, so a move of exactly kDragThreshold still
    // counts as a click. Moving back towards the start does not lower the flag again.
    if (m_dragState == DragAction && m_current && m_current->HasAimFlag(Interface::Action::AimAbleDrag) &&
        (std::abs(position.x - m_dragStart.x) > kDragThreshold || std::abs(position.y - m_dragStart.y) > kDragThreshold))
        m_actionDrag = true;
    UpdateHover();
}

bool eGameControl::OnButtonDown(int32_t button)
{
    // The box cursor depends on Shift, so it is refreshed without waiting for a mouse move. The
    // key itself is not consumed: the method goes on and returns false for it.
    if (IsShiftKey(button))
        UpdateHover();
    if ((IsSelectButton(button) || IsActionButton(button)) && (button & kDoublePress)) {
        // Returns before a new action is looked up, so m_current and m_target are not overwritten
        // and the double click applies to the action already found.
        m_doubleClick = true;
        return true;
    }
    // While one button's drag is open, a press of the other is ignored and cannot replace the
    // pending action.
    if (m_dragState != DragIdle)
        return false;
    const Point2i mouse = GUI::GetMousePosition();
    if (IsSelectButton(button)) {
        BeginDrag();
        m_current = FindActionAt(mouse, m_target);
        return true;
    }
    if (IsActionButton(button) && m_selection->GetCount() > 0) {
        BeginDrag();
        m_actionDrag = false;
        // Set after BeginDrag, so that DragAction is the state that stands; OnMouseMove raises
        // m_actionDrag in this state alone.
        m_dragState = DragAction;
        m_current = FindActionAt(mouse, m_target);
        static const eTag kSelect("select");
        if (m_current && m_current->GetName() == kSelect && m_target.anchor.GetEntity())
            m_target.anchor.SetPoint(m_target.anchor.GetEntity()->GetPosition());
        return true;
    }
    return false;
}

void eGameControl::IssueDoubleClickForm()
{
    // Actions with their own double-click form are issued with the extra flag. Others, and a
    // missing m_current, become "accelerate" at the same target.
    if (m_current && m_current->HasAimFlag(Interface::Action::AimDoubleClickAction))
        IssueAction(m_current.Get(), m_target, true);
    else
        IssueAction(Interface::Action::FindAction("accelerate"), m_target);
}

void eGameControl::PlainLeftClick(bool shift)
{
    struct
    {
        bool rts, actionByLeftClick;
    } const options{ControlSettings().rtsStyleSelection, ControlSettings().actionByLeftClick};
    const Point2i mouse = GUI::GetMousePosition();
    eActor* own = PickActor(mouse, false);
    // Taken before any Clear below, so a click that empties a selection can be told from one that
    // found it empty.
    const bool wasEmpty = m_selection->GetCount() == 0;
    if (options.rts) {
        m_selection->Clear();
        if (own) {
            Actor::eSquad* squad = Actor::eSquad::OfActor(*own);
            // A member of a squad of four, say, is selected through a written FormSquad command
            // naming that unit alone; a unit without a squad, or alone in one, is selected
            // directly.
            if (squad && squad->members.size() != 1) {
                const std::vector<eActor*> alone{own};
                Interface::WriteCommand(Interface::eSelect(Interface::eSelect::FormSquad, &alone, nullptr));
            } else {
                m_selection->Select(own, true);
            }
        }
    } else {
        if (!(shift && options.actionByLeftClick))
            m_selection->Clear();
        // Until the scene has started any picked actor may be selected; afterwards it must be
        // controllable by the current player.
        if (own && (eActor::IsControllableBy(own, Scene::GetCurrentPlayer()) || !Scene::IsStarted())) {
            if (shift)
                m_selection->Select(own, !m_selection->Contains(own));
            else
                m_selection->Select(own, true);
        } else {
            // Dropping the pick makes a click on a foreign unit count as a click on nothing in the
            // fog step below.
            own = nullptr;
        }
    }
    // Under direct control the fog shows what the controlled unit sees.
    if (!own) {
        // It takes two clicks to observe a unit while others are selected: the first empties the
        // selection and resets the observed actor, the second finds it empty and picks one.
        if (wasEmpty && m_selection->GetCount() == 0 && !GetManualUnit())
            Visibility::SetObservedActor(PickActor(mouse, true));
        else
            Visibility::SetObservedActor(nullptr);
    }
    m_selection->Update();
}

// The branches run from most to least specific, and the first match wins. A finished box outranks
// a forced action, which outranks both double-click meanings. With actionByLeftClick off and units
// selected, a click whose action is not select falls through to PlainLeftClick and gives no order.
void eGameControl::ResolveLeftRelease(int32_t button)
{
    (void)button;
    static const eTag kSelect("select");
    const bool rts = ControlSettings().rtsStyleSelection;
    const bool leftAction = ControlSettings().actionByLeftClick;
    const bool shift = ShiftHeld();
    const bool selected = m_selection->GetCount() > 0;
    if (m_dragState == DragBox) {
        m_selection->BoxSelect(GetDragScreenBox(), BoxFlags(), shift);
    } else if (m_forced) {
        IssueAction(m_current.Get(), m_target);
    } else if (m_doubleClick && leftAction && selected) {
        IssueDoubleClickForm();
    } else if (m_doubleClick) {
        // Without a double-click order to give, a double click on a unit already in the selection
        // makes it the commander; on anything else it does nothing.
        if (eActor* own = PickActor(GUI::GetMousePosition(), false))
            if (m_selection->Contains(own))
                Interface::WriteCommand(Interface::eSelect(Interface::eSelect::MakeCommander, own, false, nullptr));
    } else if (m_dragState == DragPressed && (leftAction || (m_current && m_current->GetName() == kSelect)) &&
               selected) {
        IssueAction(m_current.Get(), m_target);
    } else if (m_dragState == DragPressed) {
        (void)rts;
        PlainLeftClick(shift);
    }
    // Comes last because the branches above read m_dragState.
    EndDrag();
}

void eGameControl::ResolveRightRelease()
{
    static const eTag kSelect("select");
    const bool leftAction = ControlSettings().actionByLeftClick;
    const bool isSelect = m_current && m_current->GetName() == kSelect;
    if (m_dragState == DragBox) {
    } else if (!m_actionDrag && m_forced) {
        // The first right click without a drag just cancels the forced action. It is tested before
        // the empty-selection branch, so it also works with no units selected.
        m_forced = nullptr;
    } else if (!m_actionDrag && leftAction) {
        m_selection->Clear();
    } else if (m_selection->GetCount() == 0 && !m_forced) {
    } else if (m_doubleClick && !leftAction) {
        IssueDoubleClickForm();
    } else if (m_doubleClick) {
    } else if (m_actionDrag && m_dragState == DragAction && isSelect) {
        // A right drag that began on select turns the units: the point under the mouse at release
        // becomes the target of "rotate". The copy keeps m_target as it was.
        Interface::Action::eTarget rotate = m_target;
        rotate.anchor.SetPoint(PickGround(GUI::GetMousePosition()));
        IssueAction(Interface::Action::FindAction("rotate"), rotate);
    } else if (m_actionDrag) {
        Interface::Action::eTarget dragged = m_target;
        // The press gave the first point, the release gives the second, so the action receives
        // both ends of the drag.
        dragged.anchor.SetSecondPoint(PickGround(GUI::GetMousePosition()));
        IssueAction(m_current.Get(), dragged);
    } else if (!isSelect) {
        IssueAction(m_current.Get(), m_target);
    }
    EndDrag();
}

bool eGameControl::OnButtonUp(int32_t button)
{
    const bool doubleClick = m_doubleClick;
    const bool actionDrag = m_actionDrag;
    if (IsShiftKey(button))
        UpdateHover();
    if (IsSelectButton(button)) {
        ResolveLeftRelease(button);
    } else if (IsActionButton(button)) {
        ResolveRightRelease();
    } else {
        m_doubleClick = doubleClick;
        m_actionDrag = actionDrag;
        return false;
    }
    // Cleared after the resolvers have read them; otherwise the next plain click would be taken
    // for a double click or a drag.
    m_doubleClick = false;
    m_actionDrag = false;
    return true;
}

// For the attack action the weapon of the active unit decides the cursor: its reload sprite while
// it is busy, its aim sprite otherwise. Without a weapon or a matching sprite, and for other
// actions, the action's own cursor is used.
eSprite* eGameControl::GetAttackCursor(Interface::Action::eGeneric* action, int state) const
{
    if (!action)
        return nullptr;
    const eActor* unit = eActor::Cast(GetActiveEntity());
    const Actor::eWeapon* weapon = unit && action == Interface::Action::FindAction("attack") ? SelectedWeapon(*unit) : nullptr;
    if (!weapon)
        return action->GetCursor(state);
    constexpr int32_t kReloadShown = 350;
    const eStuffWeapon::eStuffWeaponParams& params = weapon->GetParams();
    const Actor::Weapon::eAmmo& ammo = weapon->GetAmmo();
    const int32_t remaining = ammo.GetRemainingTime();
    if (ammo.IsBusyOrTimed() || remaining > kReloadShown) {
        if (eSprite* reload = params.GetCursorReloading()) {
            // The larger of the two keeps the fraction from going below zero when the remaining
            // time exceeds the timer. With a duration of 4000 and 1000 remaining, the animation
            // stands at 1 - 0.25 = 0.75.
            const int32_t total = std::max(ammo.GetTimerDuration(), remaining);
            if (total > 0)
                reload->SetAnimationSpan(total, 1.0f - float(remaining) / float(total));
            return reload;
        }
    } else if (eSprite* aim = params.GetCursor()) {
        return aim;
    }
    return action->GetCursor(state);
}

void eGameControl::UpdateHover()
{
    // An action's highlight lasts while the action under the mouse sets it
    // again; a pinned one keeps its half second.
    if (!m_highlight.pinned)
        ClearHighlight();
    // Reset before the early returns, so no entity stays hovered while the scene is not ready, in
    // a cutscene or during a box drag.
    m_hovered = nullptr;
    if (!SceneReady())
        return;
    Interface::Action::eGeneric* select = Interface::Action::FindAction("select");
    if (m_cutScene) {
        m_cursor = select ? select->GetCursor() : nullptr;
        return;
    }
    if (m_dragState == DragBox) {
        // Made on first use, as the actions' cursors are.
        if (ShiftHeld() && !m_addCursor)
            m_addCursor = GUI::LoadSprite("/interface/cursor/add");
        m_cursor = ShiftHeld() && m_addCursor ? m_addCursor : (select ? select->GetCursor() : nullptr);
        return;
    }
    // A separate target, because m_target still belongs to a press that may be waiting for its
    // release.
    Interface::Action::eTarget scratch;
    Interface::Action::eGeneric* action = FindActionAt(GUI::GetMousePosition(), scratch);
    m_hovered = scratch.anchor.GetEntity();
    m_cursor = action ? GetAttackCursor(action) : nullptr;
    // Under direct control its own cursor (a soldier's aim mode) comes first.
    if (GetManualUnit())
        if (eManualControl* manual = DirectControls().Current())
            if (eSprite* cursor = manual->GetCursor())
                m_cursor = cursor;
}

void eGameControl::Paint(Render::ePipeline* context)
{
    eSceneControl::Paint(context);
    if (m_actionDrag && m_current) {
        // Builds the same second point as the release does, so the preview shows the order that
        // letting go now would give.
        Interface::Action::eTarget dragged = m_target;
        dragged.anchor.SetSecondPoint(PickGround(GUI::GetMousePosition()));
        PaintActionDrag(context, dragged);
    }
    Interface::Action::DrawGhosts(context);
    if (GetManualUnit()) {
        if (eManualControl* manual = DirectControls().Current())
            manual->Draw(context);
        if (v_aimTarget.value != 0)
            PaintAimTarget(context);
    }
    PaintDebugViews(context);
    PaintCoverMarks(context);
    PaintCoverWalls(context);
    if (eActor* active = eActor::Cast(GetActiveEntity()))
        PaintAimingSector(context, *active, active->GetPlacement(), 1);
}

bool eGameControl::PaintAimTarget(Render::ePipeline* context) const
{
    // Half a metre across either way, facing the camera.
    constexpr float kHalfSize = 10.0f;
    constexpr int kOverlayLayer = 18;
    eSprite* mark = eSettings::Instance().aimSpot[eSettings::AimTarget];
    if (!mark || !Render::CurrentCamera || !context)
        return false;
    // The sprite is scaled by its half width: a frame 32 wide gives 16, and 10 / 16 = 0.625 brings
    // it to 10 units either way. The same factor on both axes keeps its proportions, and the floor
    // of 1 prevents a division by zero.
    const float half = std::max(float(mark->GetFrameRect().Width()) * 0.5f, 1.0f);
    Matrix34 world;
    world.X = Render::CurrentCamera->GetRight() * (kHalfSize / half);
    world.Y = Render::CurrentCamera->GetUp() * (kHalfSize / half);
    world.Z = Render::CurrentCamera->GetForward();
    world.T = m_aimPoint;
    mark->RebuildVertices();
    mark->Render(context, kOverlayLayer, world, nullptr);
    return true;
}

int eGameControl::PaintCoverMarks(Render::ePipeline* context) const
{
    // The first mark is the clicked place, the rest its squad's.
    constexpr uint32_t kFirstColour = 0xFF00FF00u, kOtherColour = 0xFF00A0FFu;
    // All marks share one stamp, so their animation runs in step.
    const float seconds = float(TicksToSeconds(ClockNow() - m_markerStamp));
    int drawn = 0;
    for (size_t i = 0; i < m_coverMarks.size(); ++i)
        if (Cover::DrawPlaceMarker(context, m_coverMarks[i], i == 0 ? 0.33f : 0.25f, i == 0 ? kFirstColour : kOtherColour,
                                   seconds))
            ++drawn;
    return drawn;
}

bool eGameControl::OnDrag(int kind)
{
    using GUI::DragNDrop::eStuffInfo;
    GUI::DragNDrop::eGenericInfo* drag = GUI::DragNDrop::GetActive();
    // The kind check comes before the cast below, which is valid for this kind of drag alone;
    // other drags are left unhandled.
    if (!drag || drag->kind != eStuffInfo::Kind())
        return false;
    const Inventory::eLocation& where = static_cast<eStuffInfo*>(drag)->location;
    // Worked out anew on each call, so the drop at kind 5 does not rely on an earlier acceptance.
    // A refused item still returns true, as the drag was handled here.
    const bool allowed = GetActiveEntity() && !where.IsReserved() && !where.IsEmpty();
    if (kind == 1) {
        drag->accepted = allowed ? 1 : 0;
        if (allowed) {
            Interface::Action::eGeneric* drop = Interface::Action::FindAction(eTag("drop"));
            m_cursor = drop ? drop->GetCursor() : nullptr;
        }
    } else if (kind == 5 && allowed) {
        Interface::eInventory command(Interface::eInventory::Drop);
        command.SetSource(where);
        Interface::WriteCommand(command);
    }
    return true;
}

} // namespace GameControl
