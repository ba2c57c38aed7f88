/*
 * Builds small display widgets and computes the places of their parts. The titled group derives
 * its frame and client area from the caption's height, again after each change of size or text.
 * The progress bars keep a value and a maximum, turn them into fractions with Fraction and into
 * pixel rectangles with RangeRect, then paint those. Their setters store the field first and leave
 * the follow-up and the repaint to a virtual handler. The factory functions that construct a
 * widget themselves run OnCreate before any other setting, as later calls rely on what it makes.
 */
#include "gui/eGroup.h"

#include "gui/eDialogFactory.h"
#include "gui/eInputLine.h"
#include "gui/eSkinner.h"
#include "gui/eStaticText.h"
#include "render/sprites/eSprite.h"

#include <algorithm>
#include <cmath>

// --- eGroup

void eGroup::OnCreate()
{
    eDialog::OnCreate();
    m_frame = GUI::NewDialog(this, {0, 0}, {0, 0});
    m_frame->SetInputFlag(InputHitTest, false);
    m_frame->SetFlagBits(FlagFrame, true);
    m_caption = GUI::NewStaticText(this, "", {0, 0});
    m_caption->SetFillBackground(true);
    m_caption->Show(false);
    // As the caption's skinner, the group answers its style requests through GetValue, where key 2
    // gives the group's own text style.
    m_caption->SetSkinner(this);
    m_client = GUI::NewDialog(this, {0, 0}, {0, 0});
}

const GUI::eStyleValue& eGroup::GetValue(const eDialog* dialog, int key)
{
    // Key 2 is looked up on the group whichever dialog asks; other keys come from the asking
    // dialog's own static skin.
    if (key == 2)
        return GetSkinValue(2);
    return const_cast<eDialog*>(dialog)->GetStaticSkinValue(key);
}

GUI::eStaticSkinner* eGroup::GetStaticSkinner()
{
    static GUI::eStaticSkinner skinner(&eGroup::InitSkinKeys);
    return &skinner;
}

void eGroup::InitSkinKeys(GUI::eStaticSkinner& skinner)
{
    eDialog::InitSkinKeys(skinner);
    skinner.AddTextStyleKey(2, "group/text_style");
}

void eGroup::OnTextChanged()
{
    eDialog::OnTextChanged();
    // A text change before OnCreate has made the caption stops here, since there is nothing to lay
    // out yet.
    if (!m_caption)
        return;
    if (m_caption->Text() != Text())
        m_caption->SetText(Text());
    // The caption takes its new size before OnSizeChanged, which reads its height to place the
    // frame and the client.
    m_caption->SetSize(-1, -1);
    m_caption->Show(!Text().empty());
    OnSizeChanged();
}

void eGroup::OnSizeChanged()
{
    eDialog::OnSizeChanged();
    if (!m_caption)
        return;
    m_caption->SetPosition(kCentre, 0);
    // Half the caption's height is the unit of the layout. With a caption 20 high in a 200 x 100
    // group, a is 10: the frame goes to (0, 10) with 200 x 90, the client to (10, 30) with 180 x
    // 60. A hidden caption still counts with its height.
    const int32_t a = m_caption->Height() / 2;
    m_frame->SetPosition(0, a);
    m_frame->SetSize(Width(), Height() - a);
    m_client->SetPosition(a, 3 * a);
    m_client->SetSize(Width() - 2 * a, Height() - 4 * a);
}

Point2i eGroup::GetNaturalSize()
{
    const Point2i client = m_client ? m_client->GetNaturalSize() : Point2i{};
    const int32_t caption = m_caption ? m_caption->Height() : 0;
    // The reverse of OnSizeChanged: a client of 180 x 60 and a caption 20 high ask for 200 x 100.
    // With an odd caption height the halves there round down, so the client ends up slightly
    // larger than it asked.
    return {client.x + caption, client.y + 2 * caption};
}

// --- eProgressBar

void eProgressBar::SetVertical(bool on)
{
    if (on == m_vertical)
        return;
    m_vertical = on;
    OnOrientationChanged();
}

void eProgressBar::SetMaximum(float maximum)
{
    if (maximum == m_maximum)
        return;
    m_maximum = maximum;
    OnMaximumChanged();
}

void eProgressBar::SetValue(float value)
{
    if (value == m_value)
        return;
    // The raw value is stored first and OnValueChanged lowers it, so an override that skips the
    // base handler also skips the limit.
    m_value = value;
    OnValueChanged();
}

void eProgressBar::SetColor(uint32_t colour)
{
    if (colour == m_colour)
        return;
    m_colour = colour;
    OnColorChanged();
}

void eProgressBar::OnOrientationChanged()
{
    MarkDirty();
}

void eProgressBar::OnColorChanged()
{
    MarkDirty();
}

void eProgressBar::LowerToMaximum()
{
    // With the value at 80, a maximum lowered from 100 to 50 leaves 50, and raising it again does
    // not bring 80 back. No OnValueChanged is called for this.
    if (m_value > m_maximum)
        m_value = m_maximum;
}

void eProgressBar::OnMaximumChanged()
{
    LowerToMaximum();
    MarkDirty();
}

void eProgressBar::OnValueChanged()
{
    LowerToMaximum();
    MarkDirty();
}

float eProgressBar::Fraction(float value) const
{
    // No maximum (or not a number) fills nothing rather than dividing by zero.
    if (!(m_maximum > 0.0f))
        return 0.0f;
    // The result may be below 0 or above 1; RangeRect does the clamping.
    return value / m_maximum;
}

bool eProgressBar::RangeRect(float from, float to, eIntRect& rect) const
{
    // Outside the bar or backward is clamped: nothing below 0, nothing past
    // the end, and a range that ends before it starts is empty.
    from = std::clamp(std::isnan(from) ? 0.0f : from, 0.0f, 1.0f);
    to = std::clamp(std::isnan(to) ? 0.0f : to, 0.0f, 1.0f);
    if (to < from)
        to = from;
    const int32_t extent = m_vertical ? Height() : Width();
    // Both ends round down the same way, so ranges that share a fraction meet without gap or
    // overlap. On 200 pixels, 0.25 to 0.5 gives 50 to 100, while 0 to 0.004 gives no pixel and
    // returns false with rect untouched. A vertical bar counts from the bottom: the same range
    // covers y 100 to 150.
    const int32_t t = int32_t(to * float(extent));
    const int32_t f = int32_t(from * float(extent));
    if (t == 0 || t <= f)
        return false;
    rect = m_vertical ? eIntRect{0, Height() - t, Width(), Height() - f} : eIntRect{f, 0, t, Height()};
    return true;
}

void eProgressBar::DrawRange(GUI::ePaintContext& context, float from, float to, uint32_t colour)
{
    eIntRect rect;
    if (RangeRect(from, to, rect))
        DrawAnimation(context, rect.left, rect.top, rect.Width(), rect.Height(), 0, colour);
}

std::vector<eProgressBar::eRange> eProgressBar::Ranges() const
{
    std::vector<eRange> ranges;
    eIntRect rect;
    if (RangeRect(0.0f, Fraction(m_value), rect))
        ranges.push_back({rect, m_colour});
    return ranges;
}

void eProgressBar::OnPaint(GUI::ePaintContext& context)
{
    DrawRange(context, 0.0f, Fraction(m_value), m_colour);
}

// --- eProgressBarMulti

void eProgressBarMulti::AddSegment(uint32_t colour, float value)
{
    // The value is a position on the bar's scale, not a length, and is capped by the maximum in
    // force now. A later change of the maximum leaves it as stored.
    m_segments.push_back({colour, std::min(value, m_maximum)});
    MarkDirty();
}

// This hides the base method and does not override it, so a call through an eProgressBar pointer
// gives the value's range alone.
std::vector<eProgressBar::eRange> eProgressBarMulti::Ranges() const
{
    std::vector<eRange> ranges = eProgressBar::Ranges();
    float b = Fraction(m_value);
    eIntRect rect;
    // With maximum 100, value 30 and segments 50, 40 and 80, the ranges are 30 to 50, nothing,
    // then 50 to 80.
    for (const eSegment& segment : m_segments) {
        const float end = Fraction(segment.value);
        if (RangeRect(b, end, rect))
            ranges.push_back({rect, segment.colour});
        // A segment before the one before adds nothing and moves nothing back.
        b = std::max(b, end);
    }
    return ranges;
}

void eProgressBarMulti::OnPaint(GUI::ePaintContext& context)
{
    for (const eRange& range : Ranges())
        DrawAnimation(context, range.rect.left, range.rect.top, range.rect.Width(), range.rect.Height(), 0,
                      range.colour);
}

// --- eColorView

const GUI::eStyleValue& eColorView::GetValue(const eDialog* dialog, int key)
{
    if (key == 0)
        return m_style;
    return const_cast<eDialog*>(dialog)->GetStaticSkinValue(key);
}

void eColorView::SetColor(uint32_t colour)
{
    if (uint32_t(m_style.value) == colour)
        return;
    m_style.value = int32_t(colour);
    MarkDirty();
}

namespace GUI {

eDialog* NewFrame(eDialog* dialog, int margin)
{
    // Style key 3 is a size in pixels here, although it is read through GetSkinColor.
    if (margin < 0)
        margin = dialog->GetSkinColor(3);
    // The dialog must have its parent, size and place by now. A 100 x 20 dialog at (10, 10) with
    // margin 2 gets a 104 x 24 frame at (8, 8).
    eDialog* frame = NewDialog(dialog->Parent(), {dialog->Width() + 2 * margin, dialog->Height() + 2 * margin},
                               {dialog->X() - margin, dialog->Y() - margin});
    frame->SetInputFlag(eDialog::InputHitTest, false);
    frame->SetFlagBits(eDialog::FlagFrame, true);
    return frame;
}

eDialog* NewInputLineFrame(eInputLine* line, int margin)
{
    eDialog* frame = NewFrame(line, margin);
    // SetFrame makes the line the frame's skinner, which lets the frame colour follow the line's
    // focus.
    line->SetFrame(frame);
    return frame;
}

eGroup* NewGroup(eDialog* parent, const std::string& caption, const Point2i& position)
{
    auto* group = new eGroup();
    // OnCreate must come before SetText, or OnTextChanged would find no caption to fill.
    group->OnCreate();
    group->SetParent(parent);
    group->SetInputFlag(eDialog::InputHitTest, false);
    if (group->Text() != caption)
        group->SetText(caption);
    group->SetPosition(position);
    return group;
}

eColorView* NewColorView(eDialog* parent, const Point2i& size, uint32_t colour, const Point2i& position)
{
    auto* view = new eColorView();
    view->OnCreate();
    view->SetParent(parent);
    view->SetPosition(position);
    view->SetSize(size.x, size.y);
    view->SetFillBackground(true);
    view->SetColor(colour);
    // SetColor returns early when the colour is already the stored one, so the repaint is asked
    // for here as well.
    view->MarkDirty();
    view->SetFlagBits(eDialog::FlagOwnSkinner | eDialog::FlagFrame, true);
    view->SetInputFlag(eDialog::InputHitTest, false);
    return view;
}

void InitProgressBar(const Point2i& size, eProgressBar* bar, const std::string& picture, eDialog* parent,
                     bool vertical, const Point2i& position)
{
    bar->OnCreate();
    bar->SetParent(parent);
    bar->SetSize(size.x, size.y);
    bar->SetPosition(position);
    bar->SetVertical(vertical);
    if (!picture.empty()) {
        bar->SetPicture(0, picture, 0x1800000);
    } else {
        // Adopt takes over the reference CreateSolidSprite hands out, and this function gives it
        // up at the end of the block.
        eRefPtr<eSprite> solid = eRefPtr<eSprite>::Adopt(CreateSolidSprite());
        bar->AddAnimation(0, solid.Get());
    }
    // OnPaint names picture 0 itself and does not depend on the animation selected here.
    bar->SetAnimation(-1);
}

eProgressBar* NewPictureProgressBar(eDialog* parent, bool vertical, const std::string& picture, const Point2i& size,
                                    const Point2i& position)
{
    auto* bar = new eProgressBar();
    InitProgressBar(size, bar, picture, parent, vertical, position);
    return bar;
}

eProgressBar* NewProgressBar(eDialog* parent, bool vertical, uint32_t colour, const Point2i& size,
                             const Point2i& position)
{
    auto* bar = new eProgressBar();
    InitProgressBar(size, bar, "", parent, vertical, position);
    bar->SetColor(colour);
    return bar;
}

eProgressBarMulti* NewProgressBarMulti(eDialog* parent, bool vertical, uint32_t colour, const Point2i& size,
                                       const Point2i& position)
{
    auto* bar = new eProgressBarMulti();
    InitProgressBar(size, bar, "", parent, vertical, position);
    bar->SetColor(colour);
    return bar;
}

eStaticText* AddLabel(eDialog* dialog, const std::string& text, bool beside)
{
    eStaticText* label = NewStaticText(dialog->Parent(), text, dialog->Position());
    if (beside) {
        // The dialog moves while the label still stands at the original y. A 24 high dialog at
        // (10, 50) with a 60 x 16 label goes to (74, 50), then the label to (10, 54). A label
        // taller than the dialog rises above it instead.
        dialog->SetPosition(label->X() + label->Width() + 4, label->Y());
        label->SetPosition(label->X(), label->Y() + (dialog->Height() - label->Height()) / 2);
    } else {
        dialog->SetPosition(label->X(), label->Y() + label->Height() + 4);
    }
    return label;
}

} // namespace GUI
