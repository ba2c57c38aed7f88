/*
 * Turns a mouse drag on a handle into a move, a resize or a split change. The base class receives
 * the press, moves and release, keeps the press point and the dragging flag, and passes control to
 * the virtual StartDrag, Drag and EndDrag. The Drag overrides compute from the state at the press
 * plus the whole mouse travel, so snapping or limiting one move does not build up in the next. The
 * EndDrag overrides finish their own work before calling the base, which clears the flag they
 * test.
 */
#include "gui/eDialogHandler.h"

#include "gui/eDesktop.h"
#include "gui/eDialogLayout.h"
#include "gui/eFocus.h"
#include "gui/eGUICursor.h"
#include "gui/ePaintContext.h"
#include "gui/eSkinner.h"
#include "render/sprites/eSprite.h"

#include <algorithm>

namespace GUI {

namespace {

// Working outlines and lines run outside the handle itself: they go on the
// screen layer of the pass, unclipped (nothing inside a buffer).
template <class F>
void DrawOnScreen(ePaintContext& context, F draw)
{
    if (context.GetTarget() || !context.GetRenderContext())
        return;
    // The new context spans the whole screen, so the callback draws in screen coordinates, which
    // callers get from ToScreen.
    ePaintContext screen(context.GetRenderContext(), context.GetLayer(), GetScreenSize());
    draw(screen);
}

Point2i DesktopSize()
{
    eDesktop* desktop = GetDesktop();
    return desktop ? desktop->Size() : GetScreenSize();
}

} // namespace

// --- eDialogHandler

void eDialogHandler::OnCreate()
{
    eDialog::OnCreate();
    Subscribe(kEventModalChanged);
}

void eDialogHandler::OnEvent(eEventMessage& message)
{
    eDialog::OnEvent(message);
    // This also arrives when no drag is running; EndDrag and its overrides test m_dragging first,
    // so an idle handle changes nothing.
    if (message.id == kEventModalChanged)
        EndDrag(true);
}

void eDialogHandler::OnLeftPress()
{
    // Reported before StartDrag, so a target that the listener sets or moves is the one measured
    // for the drag.
    Notify(kNotifyPress);
    StartDrag();
}

void eDialogHandler::OnMouseMove()
{
    eDialog::OnMouseMove();
    Notify(kNotifyMove);
    Drag();
}

void eDialogHandler::OnLeftClick()
{
    // A release sent by a modal change's input reset ends the drag as that
    // change would: cancelled.
    EndDrag(IsModalInputReset());
    // Reported after EndDrag, so a listener already sees the final size or split.
    Notify(kNotifyRelease);
}

void eDialogHandler::StartDrag()
{
    m_pressPoint = GetMousePosition();
    m_dragging = true;
    // The capture keeps moves and the release coming here once the pointer leaves the small
    // handle.
    SetMouseCapture(this);
}

void eDialogHandler::Drag()
{
}

void eDialogHandler::EndDrag(bool)
{
    // A drag ended by a modal change may still be followed by the release; this test keeps that
    // second call from releasing a capture that is no longer this handle's.
    if (!m_dragging)
        return;
    ReleaseMouseCapture(this);
    m_dragging = false;
}

// The link gives null both when no target was set and after its dialog was destroyed; the parent
// is the target in both cases.
eDialog* eDialogHandler::GetTarget() const
{
    eDialog* target = m_target.Get();
    return target ? target : Parent();
}

// --- eDialogMover

void eDialogMover::StartDrag()
{
    eDialogHandler::StartDrag();
    if (eDialog* target = GetTarget())
        m_startPosition = target->Position();
}

void eDialogMover::Drag()
{
    eDialog* target = GetTarget();
    if (!m_dragging || !target)
        return;
    // Start position plus travel: a target at (100, 50), pressed at (400, 300) with the mouse now
    // at (430, 290), is proposed at (130, 40).
    const Point2i mouse = GetMousePosition();
    Point2i position{m_startPosition.x + mouse.x - m_pressPoint.x, m_startPosition.y + mouse.y - m_pressPoint.y};
    if (target->HasInputFlag(InputSnapTarget))
        position = SnapMove(target, eIntRect{position.x, position.y, position.x + target->Width(),
                                             position.y + target->Height()});
    // Limited after snapping, so a snap cannot carry the target past the limit. On a desktop 1024
    // wide, x stops at 1009.
    const Point2i desktop = DesktopSize();
    position.x = std::min(position.x, desktop.x - kEdgeKeep);
    position.y = std::min(position.y, desktop.y - kEdgeKeep);
    if (position != target->Position())
        target->SetPosition(position);
}

// --- eDialogResizer

eDialogResizer::eDialogResizer() = default;
// Defined here because the header only forward-declares eSprite, while dropping m_cursor needs the
// full type.
eDialogResizer::~eDialogResizer() = default;

void eDialogResizer::OnCreate()
{
    eDialogHandler::OnCreate();
    SetSize(kSide, kSide);
    MoveToCorner();
    m_cursor = eRefPtr<eSprite>::Adopt(LoadSprite("/interface/cursor/resizer"));
}

bool eDialogResizer::ApplyCursor()
{
    SetCursor(m_cursor.Get());
    return true;
}

void eDialogResizer::Detach()
{
    eDialogHandler::Detach();
    m_cursor = nullptr;
}

eStaticSkinner* eDialogResizer::GetStaticSkinner()
{
    static eStaticSkinner skinner(&eDialogResizer::InitSkinKeys);
    return &skinner;
}

void eDialogResizer::InitSkinKeys(eStaticSkinner& skinner)
{
    // The base keys are needed as well: OnPaint reads colour 1, which is not added here.
    eDialog::InitSkinKeys(skinner);
    skinner.AddColorKey(KeyColorWorking, "resizer/color_working");
}

void eDialogResizer::StartDrag()
{
    eDialogHandler::StartDrag();
    // The working size starts as the present size, so a press released without a move finds
    // nothing to change in EndDrag.
    if (eDialog* target = GetTarget())
        m_startSize = m_workingSize = target->Size();
}

void eDialogResizer::Drag()
{
    eDialog* target = GetTarget();
    if (!m_dragging || !target)
        return;
    // Only the outline follows the mouse until the release, so each move needs a repaint.
    MarkDirty();
    const Point2i mouse = GetMousePosition();
    m_workingSize = {m_startSize.x + mouse.x - m_pressPoint.x, m_startSize.y + mouse.y - m_pressPoint.y};
    if (target->HasInputFlag(InputSnapTarget))
        m_workingSize = SnapResize(target, eIntRect{target->X(), target->Y(), target->X() + m_workingSize.x,
                                                    target->Y() + m_workingSize.y});
    // Clamped last, so a snapped size still keeps to the limits.
    ClampSize();
}

void eDialogResizer::EndDrag(bool cancelled)
{
    if (m_dragging) {
        // A cancelled drag keeps what was dragged so far.
        if (eDialog* target = GetTarget(); target && target->Size() != m_workingSize)
            target->SetSize(m_workingSize.x, m_workingSize.y);
        // Moved only after the target has its new size, since that size decides where the corner
        // is.
        MoveToCorner();
        m_workingSize = {};
    }
    eDialogHandler::EndDrag(cancelled);
}

// Without a drag this touches only the working size, which the next StartDrag overwrites; the
// target is not resized.
void eDialogResizer::OnMinSizeChanged()
{
    ClampSize();
}

void eDialogResizer::OnMaxSizeChanged()
{
    ClampSize();
}

void eDialogResizer::ClampSize()
{
    // std::clamp needs an upper bound not below the lower one, so the least size wins a conflict:
    // least 200 and greatest 100 give 200.
    m_workingSize.x = std::clamp(m_workingSize.x, m_minSize.x, std::max(m_minSize.x, m_maxSize.x));
    m_workingSize.y = std::clamp(m_workingSize.y, m_minSize.y, std::max(m_minSize.y, m_maxSize.y));
}

void eDialogResizer::OnPaint(ePaintContext& context)
{
    const uint32_t frame = uint32_t(GetSkinColor(1));
    // Four diagonals, each shorter than the one before: on a side of 15 they run from (14, 0)-(0,
    // 14) to (14, 9)-(9, 14).
    for (int offset = 0; offset <= 9; offset += 3)
        context.DrawLineXY({Width() - 1, offset}, {offset, Height() - 1}, frame);
    if (!m_dragging || !Parent())
        return;
    const uint32_t working = uint32_t(GetSkinColor(KeyColorWorking));
    const Point2i origin = Parent()->ToScreen({0, 0});
    DrawOnScreen(context, [&](ePaintContext& screen) {
        // Three rectangles, each one pixel inside the last, make a thick outline. For a size of
        // 300x200 at (100, 50) the first is (100, 50, 400, 250), the second (101, 51, 399, 249).
        for (int shrink = 0; shrink < 3; ++shrink)
            screen.DrawRect({origin.x + shrink, origin.y + shrink, origin.x + m_workingSize.x - shrink,
                             origin.y + m_workingSize.y - shrink},
                            working);
    });
}

// --- eDialogSplitter

eDialogSplitter::eDialogSplitter(int orientation) : m_orientation(orientation)
{
}

eDialogSplitter::~eDialogSplitter() = default;

void eDialogSplitter::OnCreate()
{
    eDialogHandler::OnCreate();
    const char* name = IsVertical() ? "splitter_vertical" : "splitter_horizontal";
    // Only the thickness is fixed here; the length starts at 0 and is left to whoever places the
    // splitter.
    if (IsVertical())
        SetSize(5, 0);
    else
        SetSize(0, 5);
    // A skin without a folder has no picture (nothing is loaded).
    if (const std::string folder = GetSkinText(KeyFolder); !folder.empty())
        SetPicture(0, folder + name, 0);
    SetAnimation(-1);
    m_cursor = eRefPtr<eSprite>::Adopt(LoadSprite("/interface/cursor/splitter"));
}

bool eDialogSplitter::ApplyCursor()
{
    GUI::SetCursor(m_cursor.Get());
    return true;
}

void eDialogSplitter::Detach()
{
    eDialogHandler::Detach();
    m_cursor = nullptr;
}

eStaticSkinner* eDialogSplitter::GetStaticSkinner()
{
    static eStaticSkinner skinner(&eDialogSplitter::InitSkinKeys);
    return &skinner;
}

void eDialogSplitter::InitSkinKeys(eStaticSkinner& skinner)
{
    eDialog::InitSkinKeys(skinner);
    skinner.AddTextStyleKey(KeyFolder, "splitter/folder");
    skinner.AddColorKey(KeyColorWorking, "splitter/color_working");
}

void eDialogSplitter::SetPosition(int32_t position)
{
    if (position == m_position)
        return;
    m_position = position;
    // The split runs through the middle of the 5-pixel handle: position 100 puts it on pixels 98
    // to 102.
    if (IsVertical())
        eDialog::SetPosition(position - 2, Y());
    else
        eDialog::SetPosition(X(), position - 2);
}

void eDialogSplitter::Drag()
{
    if (!m_dragging)
        return;
    MarkDirty();
    const Point2i mouse = GetMousePosition();
    const int32_t delta = IsVertical() ? mouse.x - m_pressPoint.x : mouse.y - m_pressPoint.y;
    const int32_t extent = Parent() ? (IsVertical() ? Parent()->Width() : Parent()->Height()) : 0;
    // The limits are turned into offsets from the present split. With a parent 400 wide, a split
    // at 100 and distances of 5, the offset stays within -95 to 295, so a travel of 350 gives a
    // split at 395.
    const int32_t low = m_leastNear - m_position, high = extent - m_leastFar - m_position;
    m_offset = delta < low ? low : (delta > high ? high : delta);
}

void eDialogSplitter::EndDrag(bool cancelled)
{
    if (m_dragging) {
        // The handle itself moves only here. A cancelled drag just drops the offset, which leaves
        // m_position as it was.
        if (!cancelled)
            SetPosition(m_position + m_offset);
        m_offset = 0;
    }
    eDialogHandler::EndDrag(cancelled);
}

void eDialogSplitter::OnPaint(ePaintContext& context)
{
    eFXDialog<eDialogHandler>::OnPaint(context);
    if (IsVertical())
        DrawAnimationTiled(context, 2, 0, 1, Height(), 0);
    else
        DrawAnimationTiled(context, 0, 2, Width(), 1, 0);
    if (!m_dragging || !Parent())
        return;
    const uint32_t working = uint32_t(GetSkinColor(KeyColorWorking));
    const Point2i parent = Parent()->ToScreen({0, 0});
    const Point2i self = ToScreen({0, 0});
    DrawOnScreen(context, [&](ePaintContext& screen) {
        // The handle has not moved yet, so the line is placed from the parent's origin: parent at
        // x 200, split 100 and offset 30 fill columns 329 to 331.
        for (int k = 0; k < 3; ++k) {
            if (IsVertical())
                screen.DrawVLine({parent.x + m_position + m_offset - 1 + k, self.y}, Height(), working);
            else
                screen.DrawHLine({self.x, parent.y + m_position + m_offset - 1 + k}, Width(), working);
        }
    });
}

} // namespace GUI
