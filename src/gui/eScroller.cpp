/*
 * Implements a value control with a draggable thumb, and the scroll bar and slider built on it.
 * Outside a drag the value decides where the thumb stands; during a drag the pointer decides both,
 * and the thumb returns to the value's own place on release. Keys, track clicks, end buttons and
 * dragging all change the value through SetValue, which clamps and notifies. The subclasses supply
 * the length of the track's ends, from which the travel and the thumb position follow. The
 * orientation must be set before OnCreate, because the picture paths depend on it.
 */
#include "gui/eScroller.h"

#include "device/eDeviceInput.h"
#include "device/eKeyNames.h"
#include "gui/eButton.h"
#include "gui/eDesktop.h"
#include "gui/eFocus.h"
#include "gui/eSkinner.h"

#include <algorithm>
#include <limits>

// --- eScroller

std::string eScroller::PartPath(const char* name)
{
    return GetSkinText(kKeyFolder) + (m_vertical ? "v_" : "h_") + name;
}

void eScroller::OnCreate()
{
    ePictureDialog::OnCreate();
    SetInputFlag(InputFocusable, true);
    SetInputFlag(InputKeyRepeat, true);
    SetViewerFlag(ViewerFiltered, false);
    m_thumb = GUI::NewPictureStateButton(this, PartPath("point"), 0, 0);
    // The thumb's click comes back to OnCommand as kCommandThumb, which is what starts a drag.
    m_thumb->MapNotify(this, eButton::kNotifyClick, kCommandThumb);
    SetPicture(0, PartPath("background"), 0);
    SetAnimation(-1);
}

Point2i eScroller::PictureSize(int id) const
{
    const eAnimation* picture = FindAnimation(id);
    if (!picture)
        return {};
    const eIntRect rect = FrameRect(*picture);
    return {rect.Width(), rect.Height()};
}

// Needs an existing thumb; callers test m_thumb first.
int eScroller::ThumbStart() const
{
    return m_vertical ? m_thumb->Y() : m_thumb->X();
}

int eScroller::ThumbLength() const
{
    return m_vertical ? m_thumb->Height() : m_thumb->Width();
}

int eScroller::PointerAlongAxis() const
{
    const Point2i pointer = ToLocal(GUI::GetMousePosition());
    return m_vertical ? pointer.y : pointer.x;
}

// Pixels the thumb's start can move: a length of 200 with ends of 16 and a thumb of 20 gives 200 -
// 32 - 20 = 148. The result can be zero or negative on a short track, so callers check it before
// dividing or placing.
int eScroller::GetTravel()
{
    return m_length - 2 * GetEndLength() - (m_thumb ? ThumbLength() : 0);
}

float eScroller::ValueFraction() const
{
    if (m_maximum == m_minimum)
        return 0.0f;
    // Differences in 64 bits: the widest int32 range has one of 2^32 - 1.
    return float(int64_t(m_value) - m_minimum) / float(int64_t(m_maximum) - m_minimum);
}

void eScroller::PlaceThumb(float fraction)
{
    if (!m_thumb)
        return;
    const int travel = GetTravel();
    // A thumb filling the track stays at its start; a fraction past either
    // end (or NaN, at the start) stops there.
    const float placed = travel > 0 && fraction > 0.0f ? std::min(fraction, 1.0f) : 0.0f;
    // With ends of 16 and a travel of 148, a fraction of 0.5 puts the thumb at 16 + 74 = 90.
    const int position = int(float(GetEndLength()) + float(travel) * placed);
    if (m_vertical)
        m_thumb->SetPosition(0, position);
    else
        m_thumb->SetPosition(position, 0);
}

void eScroller::UpdateThumbState()
{
    if (!m_thumb)
        return;
    const bool quiet = m_thumb->HasFlag(FlagNoNotify);
    // The thumb is muted while its checked state is set, so that no click can come back through
    // OnCommand as a new grab. Its earlier flag is then restored.
    m_thumb->SetFlagBits(FlagNoNotify, true);
    m_thumb->SetChecked(m_dragging);
    m_thumb->SetFlagBits(FlagNoNotify, quiet);
    // While dragging, the scroller holds the mouse capture itself and the thumb is left out of hit
    // testing, so moves and the release are handled here.
    m_thumb->SetInputFlag(InputHitTest, !m_dragging);
    if (m_dragging)
        GUI::SetMouseCapture(this);
    else
        GUI::ReleaseMouseCapture(this);
    MarkDirty();
}

void eScroller::UpdateSize()
{
    const Point2i background = PictureSize(0);
    if (m_vertical)
        SetSize(background.x, m_length);
    else
        SetSize(m_length, background.y);
}

void eScroller::SetValue(int32_t value)
{
    // With a maximum below the minimum, the minimum wins.
    value = std::max(m_minimum, std::min(value, m_maximum));
    if (value == m_value)
        return;
    m_value = value;
    // Listeners run before the thumb is moved, and a disabled scroller changes its value without
    // telling them.
    if (IsEnabled())
        Notify(kNotifyChanged);
    // During a drag the thumb is left to OnMouseMove, which places it by the pointer.
    if (!m_dragging)
        UpdateThumbFromValue();
    MarkDirty();
}

void eScroller::Refresh()
{
    // Passing the value to itself lets SetValue clamp it: 80 after a change of range to 0 to 50
    // becomes 50 and is notified. The thumb is updated below in any case, since a value still in
    // range has a new fraction.
    if (m_value < m_minimum || m_value > m_maximum)
        SetValue(m_value);
    UpdateThumbFromValue();
}

void eScroller::SetLength(int32_t pixels)
{
    if (pixels == m_length)
        return;
    m_length = pixels;
    UpdateSize();
    // The travel changed with the length: the thumb follows, unless dragged.
    if (!m_dragging)
        UpdateThumbFromValue();
}

void eScroller::SetRange(int32_t minimum, int32_t maximum)
{
    if (minimum == m_minimum && maximum == m_maximum)
        return;
    m_minimum = minimum;
    m_maximum = maximum;
    Refresh();
}

void eScroller::StepValue(int64_t delta)
{
    // A step past the int32 range stops at its end (then at the range's)
    // instead of wrapping round to the other end.
    const int64_t value = int64_t(m_value) + delta;
    SetValue(int32_t(std::clamp<int64_t>(value, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max())));
}

void eScroller::ChangeValue(int32_t value)
{
    if (value != m_value)
        SetValue(value);
}

void eScroller::SetDragging(bool on)
{
    if (on == m_dragging)
        return;
    m_dragging = on;
    UpdateThumbState();
}

// Ends a drag whose mouse capture has gone elsewhere, as its button release may never arrive here.
// It sends the same notification as a normal release, so listeners waiting for the end of the drag
// still get it. Handlers call it before they act on m_dragging.
void eScroller::EndLostDrag()
{
    if (!m_dragging || GUI::GetMouseCapture() == this)
        return;
    SetDragging(false);
    UpdateThumbFromValue();
    Notify(kNotifyReleased);
}

void eScroller::OnVisibleChanged()
{
    ePictureDialog::OnVisibleChanged();
    EndLostDrag();
}

void eScroller::OnEnabledChanged()
{
    ePictureDialog::OnEnabledChanged();
    EndLostDrag();
}

bool eScroller::OnMouseDown(GUI::eInputEvent& event)
{
    EndLostDrag();
    switch (event.code) {
    case kKeyHome: SetValue(m_minimum); return true;
    case kKeyEnd: SetValue(m_maximum); return true;
    case kKeyUp:
    case kKeyLeft: StepValue(-1); return true;
    case kKeyDown:
    case kKeyRight: StepValue(1); return true;
    // The page is widened before it is negated, because the lowest int32 has no int32 negative.
    case kKeyPrior: StepValue(-int64_t(m_page)); return true;
    case kKeyNext: StepValue(m_page); return true;
    case Input::kFirstMouseCode:
        // A click beyond the thumb's far end pages forward; any other click on the track pages
        // back.
        if (m_thumb && PointerAlongAxis() > ThumbStart() + ThumbLength())
            StepValue(m_page);
        else
            StepValue(-int64_t(m_page));
        return ePictureDialog::OnMouseDown(event);
    default: return ePictureDialog::OnMouseDown(event);
    }
}

bool eScroller::OnMouseUp(GUI::eInputEvent& event)
{
    if (event.code == Input::kFirstMouseCode) {
        SetDragging(false);
        UpdateThumbFromValue();
        // Sent for every release of this button, also when no drag was under way, for example
        // after a click on the track.
        Notify(kNotifyReleased);
    }
    return ePictureDialog::OnMouseUp(event);
}

void eScroller::OnMouseMove()
{
    ePictureDialog::OnMouseMove();
    EndLostDrag();
    if (!m_dragging)
        return;
    const int travel = GetTravel();
    float fraction = 0.0f;
    // The grab offset is taken off so that the fraction describes the thumb's start, not the
    // pointer. Pointer 95, offset 5, end 16 and travel 148 give 74 / 148 = 0.5.
    if (travel > 0)
        fraction = std::clamp(float(PointerAlongAxis() - m_grabOffset - GetEndLength()) / float(travel), 0.0f, 1.0f);
    // The added 0.5 makes the later truncation round to the nearest step for values from 0 up: 3.6
    // becomes 4.1 and then 4.
    const float unrounded = float(m_minimum) + fraction * float(int64_t(m_maximum) - m_minimum) + 0.5f;
    // Clamped as double because float cannot hold the largest int32: it rounds up to 2^31, and
    // converting that to int32 would be undefined.
    const int32_t value = int32_t(std::clamp<double>(unrounded, std::numeric_limits<int32_t>::min(),
                                                     std::numeric_limits<int32_t>::max()));
    if (value != m_value)
        SetValue(value);
    // Placed by the fraction and not by the rounded value, so the thumb follows the pointer
    // smoothly even when the range has few steps.
    PlaceThumb(fraction);
}

void eScroller::OnCommand(const GUI::eCommandEvent& event)
{
    ePictureDialog::OnCommand(event);
    if (event.command != kCommandThumb || !m_thumb)
        return;
    // Remembers where on the thumb it was grabbed; without this its start would jump to the
    // pointer on the first move.
    m_grabOffset = PointerAlongAxis() - ThumbStart();
    if (!m_dragging) {
        m_dragging = true;
        UpdateThumbState();
    }
}

void eScroller::OnFocusChanged()
{
    MarkDirty();
}

void eScroller::OnPaint(GUI::ePaintContext& context)
{
    GUI::eFXViewer::Draw(context);
    const int e = GetEndLength();
    if (m_vertical)
        DrawAnimation(context, 0, e, Width(), Height() - 2 * e, 0);
    else
        DrawAnimation(context, e, 0, Width() - 2 * e, Height(), 0);
}

// --- eScrollBar

void eScrollBar::OnCreate()
{
    eScroller::OnCreate();
    m_previous = GUI::NewPictureAutoButton(this, PartPath("prev"), 0, 0);
    m_previous->MapNotify(this, eButton::kNotifyClick, kCommandPrevious);
    m_next = GUI::NewPictureAutoButton(this, PartPath("next"), 0, 0);
    m_next->MapNotify(this, eButton::kNotifyClick, kCommandNext);
    // The base OnCreate ran before the buttons existed, when the end length was 0. The thumb is
    // placed again now that the buttons take up room.
    UpdateThumbFromValue();
}

void eScrollBar::OnSizeChanged()
{
    eScroller::OnSizeChanged();
    // The size can change before OnCreate has made the buttons, hence the null tests.
    if (m_previous)
        m_previous->SetPosition(0, 0);
    if (m_next)
        m_next->SetPosition(kFarEdge, kFarEdge);
}

void eScrollBar::OnCommand(const GUI::eCommandEvent& event)
{
    eScroller::OnCommand(event);
    if (event.command == kCommandPrevious)
        StepValue(-1);
    else if (event.command == kCommandNext)
        StepValue(1);
}

int eScrollBar::GetEndLength()
{
    if (!m_previous)
        return 0;
    // The previous button's extent is used for both ends of the track.
    return m_vertical ? m_previous->Height() : m_previous->Width();
}

GUI::eStaticSkinner* eScrollBar::GetStaticSkinner()
{
    // One skinner, created on first use, serves all scroll bars.
    static GUI::eStaticSkinner skinner(&eScrollBar::InitSkinKeys);
    return &skinner;
}

void eScrollBar::InitSkinKeys(GUI::eStaticSkinner& skinner)
{
    eDialog::InitSkinKeys(skinner);
    // PartPath reads this key. The slider binds the same key to its own folder, so the shared code
    // finds different pictures for each.
    skinner.AddTextStyleKey(kKeyFolder, "scrollbar/folder");
}

// --- eSlider

void eSlider::OnCreate()
{
    eScroller::OnCreate();
    SetPicture(PictureFiller, PartPath("filler"), 0);
    SetPicture(PictureFirstEnd, PartPath("side1"), 0);
    SetPicture(PictureSecondEnd, PartPath("side2"), 0);
    SetAnimation(-1);
    UpdateThumbFromValue();
}

bool eSlider::OnMouseDown(GUI::eInputEvent& event)
{
    // Keys arrive here as well as mouse buttons, so this test also stops a disabled slider from
    // being changed by keyboard.
    if (!IsEnabled())
        return false;
    return eScroller::OnMouseDown(event);
}

void eSlider::OnMouseMove()
{
    if (IsEnabled())
        eScroller::OnMouseMove();
}

void eSlider::OnEnabledChanged()
{
    // The base goes first so that a drag that lost its capture is ended before the thumb is
    // hidden.
    eScroller::OnEnabledChanged();
    const bool enabled = IsEnabled();
    if (m_thumb)
        m_thumb->Show(enabled);
    SetInputFlag(InputFocusable, enabled);
    SetInputFlag(InputHitTest, enabled);
}

int eSlider::GetEndLength()
{
    const Point2i end = PictureSize(PictureFirstEnd);
    return m_vertical ? end.y : end.x;
}

void eSlider::OnPaint(GUI::ePaintContext& context)
{
    eScroller::OnPaint(context);
    const int e = GetEndLength();
    const int w = Width(), h = Height();
    const float f = ValueFraction();
    // An empty filler (the value at the minimum) draws nothing rather than
    // its picture at its natural size.
    if (m_vertical) {
        // The filler covers the value's share of the track between the ends: a height of 220 with
        // ends of 10 and a fraction of 0.25 gives 50 pixels, starting at 10. The ends are drawn
        // after it.
        const int filled = int(f * float(h - 2 * e));
        if (filled > 0)
            DrawAnimation(context, 0, e, w, filled, PictureFiller);
        DrawAnimation(context, 0, 0, w, e, PictureFirstEnd);
        DrawAnimation(context, 0, h - e, w, e, PictureSecondEnd);
    } else {
        const int filled = int(f * float(w - 2 * e));
        if (filled > 0)
            DrawAnimation(context, e, 0, filled, h, PictureFiller);
        DrawAnimation(context, 0, 0, e, h, PictureFirstEnd);
        DrawAnimation(context, w - e, 0, e, h, PictureSecondEnd);
    }
}

GUI::eStaticSkinner* eSlider::GetStaticSkinner()
{
    static GUI::eStaticSkinner skinner(&eSlider::InitSkinKeys);
    return &skinner;
}

void eSlider::InitSkinKeys(GUI::eStaticSkinner& skinner)
{
    eDialog::InitSkinKeys(skinner);
    skinner.AddTextStyleKey(kKeyFolder, "slider/folder");
}

namespace GUI {

namespace {
template <class S> S* NewScroller(eDialog* parent, bool vertical)
{
    auto* scroller = new S();
    // Set before OnCreate, which builds the picture paths with the "v_" or "h_" prefix.
    scroller->SetVertical(vertical);
    scroller->SetParent(parent);
    scroller->OnCreate();
    return scroller;
}
} // namespace

eScrollBar* NewScrollBar(eDialog* parent, bool vertical)
{
    return NewScroller<eScrollBar>(parent, vertical);
}

eSlider* NewSlider(eDialog* parent, bool vertical)
{
    return NewScroller<eSlider>(parent, vertical);
}

} // namespace GUI
