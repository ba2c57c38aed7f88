/*
 * Chooses the picture a command button shows and carries commands from button to button by
 * dragging. A right-button drag creates an eItemDragInfo, the button under it records the dragged
 * item as its candidate and previews it, and the end of the drag sends kEventFrontDrop. The button
 * itself changes no slot: the front bar does that when it receives the event.
 */
#include "game_ui/hud/panel_control/eItemButton.h"

#include "core/eClockTicks.h"
#include "core/eEventMessage.h"
#include "core/eRectPacker.h"
#include "game_ui/hud/panel_control/ePanelItems.h"
#include "gui/eDesktop.h"
#include "gui/ePaintContext.h"

#include <algorithm>
#include <cstdlib>

namespace GameControl::PanelControl {

namespace {

constexpr int32_t kRightButton = 512;

eItemDragInfo* ActiveItemDrag()
{
    return dynamic_cast<eItemDragInfo*>(GUI::DragNDrop::GetActive());
}

} // namespace

void eItemButton::LoadLooks(const std::string& path)
{
    SetViewerFlag(GUI::eFXViewer::ViewerFiltered, false);
    Clear();
    const auto add = [&](int id, int subImage) {
        RemoveAnimation(id);
        GUI::eFXViewer::SetPicture(id, path, GUI::eFXViewer::PictureFrame | uint32_t(subImage));
    };
    // Looks of neighbouring variants share ids, so the order of loading decides. Id 9 is first
    // look 4 of variant 1 (sub-image 7) and then look 0 of variant 2 (sub-image 8).
    for (int v = 1; v <= 3; ++v) {
        add(4 * v + 1, 4 * v);
        add(4 * v + 3, 4 * v + 1);
        add(4 * v + 2, 4 * v + 2);
        add(4 * v + 5, 4 * v + 3);
    }
    for (int look = 0; look < 5; ++look)
        add(GUI::kButtonPictureIds[look], look);
    UpdateState();
}

// Must match the ids given out in LoadLooks: look 1 of variant 2 is animation 10. In variant 0 a
// look without a picture falls back to StateMouse.
int eItemButton::AnimationFor(int32_t look) const
{
    if (m_variant > 0)
        return look + 4 * m_variant + 1;
    return HasAnimation(look) ? look : int(StateMouse);
}

void eItemButton::Click()
{
    if (!m_inactive)
        eButton::Click();
}

// Every state refresh passes through here, so an inactive button keeps the disabled look until
// SetInactive(false).
void eItemButton::UpdateState()
{
    if (m_inactive)
        SetVisualState(StateDisabled);
    else
        ePictureStatebutton::UpdateState();
}

void eItemButton::SetVisualState(int32_t state)
{
    eButton::SetVisualState(state);
    SetAnimation(AnimationFor(state));
}

void eItemButton::SetInactive(bool on)
{
    m_inactive = on;
    UpdateState();
}

void eItemButton::SetVariant(int variant)
{
    if (variant == m_variant)
        return;
    m_variant = variant;
    RefreshLook();
}

void eItemButton::OnDragStart(int32_t button, const Point2i&)
{
    if (button != kRightButton || !m_item)
        return;
    // The payload holds a plain pointer to the item, so the item has to live as long as the drag.
    auto* drag = new eItemDragInfo(m_item);
    drag->source = this;
    drag->button = kRightButton;
    drag->Start();
}

void eItemButton::OnDragNotify(int stage)
{
    eItemDragInfo* drag = ActiveItemDrag();
    // Drags of another kind, and buttons whose item takes no drops, get the base behaviour.
    if (!drag || !m_item || !m_item->TakesDrops()) {
        ePictureStatebutton::OnDragNotify(stage);
        return;
    }
    switch (stage) {
    case 0:
        drag->accepted = 1;
        m_candidate = drag->item;
        MarkDirty();
        break;
    case 1:
        drag->accepted = 1;
        break;
    case 2:
        drag->accepted = 0;
        m_candidate = nullptr;
        MarkDirty();
        break;
    case 5:
        if (drag->accepted && m_candidate)
            eEventMessage(kEventFrontDrop, eEventMessage::FromPointer(m_candidate), eEventMessage::FromPointer(m_item))
                .Send();
        m_candidate = nullptr;
        MarkDirty();
        break;
    // No button accepted the drag, so this button's own item is sent as the source without a
    // target, which empties its slot on the front bar.
    case 6:
        if (!drag->accepted)
            eEventMessage(kEventFrontDrop, eEventMessage::FromPointer(m_item), 0).Send();
        break;
    default:
        ePictureStatebutton::OnDragNotify(stage);
        break;
    }
}

void eItemButton::OnPaint(GUI::ePaintContext& context)
{
    // While a command is held over the button, that command's picture replaces the button's own
    // and fills its whole area.
    if (m_candidate && m_candidate->Button()) {
        const eIntRect rect = context.GetClientRect();
        m_candidate->Button()->DrawAnimation(context, rect.left, rect.top, rect.Width(), rect.Height(), 0);
        return;
    }
    GUI::eFXViewer::Draw(context);
}

// Halving the time and folding it around 256 gives a triangle wave: 0 ms gives 256, clamped to
// 255; 256 ms gives 128; 512 ms gives 0, raised to 20. The upper clamp matters because the value
// must fit one byte.
int eItemDragInfo::Opacity(int64_t ms)
{
    const int64_t phase = (ms / 2) % 512;
    const int value = int(std::llabs(256 - phase));
    return std::clamp(value, 20, 255);
}

bool eItemDragInfo::Draw(GUI::ePaintContext& context)
{
    if (eItemButton* button = item ? item->Button() : nullptr) {
        if (const GUI::eFXViewer::eAnimation* picture = button->FindAnimation(0)) {
            const eIntRect frame = GUI::eFXViewer::FrameRect(*picture);
            const Point2i mouse = GUI::GetMousePosition();
            const int64_t ms = (ClockNow() - ProcessStartTicks()) / std::max<int64_t>(1, TicksPerMs());
            // The opacity goes into the top byte: 128 gives 0x80FFFFFF.
            const uint32_t alpha = uint32_t(Opacity(ms)) << 24;
            button->DrawAnimation(context, mouse.x - frame.Width() / 2, mouse.y - frame.Height() / 2, frame.Width(),
                                  frame.Height(), 0, alpha | 0x00FFFFFFu);
        }
    }
    return GUI::DragNDrop::eGenericInfo::Draw(context);
}

} // namespace GameControl::PanelControl
