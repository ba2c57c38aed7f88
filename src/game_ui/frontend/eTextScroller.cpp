/*
 * Scrolls a wrapped text upwards through a window, one pixel per step, with few labels however
 * long the text is. Rebuild splits the text into entries and makes the labels; Step lowers
 * m_offset, driven by a timer or by painting, and Layout hands labels to the lines now visible.
 * Lines wholly inside borrow a label from m_pool, while the lines cut by the upper and lower edges
 * are drawn through m_top and m_bottom. Labels take their text style from the scroller, which is
 * their skinner. When the last line has left, one notification is sent.
 */
#include "game_ui/frontend/eTextScroller.h"

#include "data/eDDABinders.h"
#include "gui/eDialogFactory.h"
#include "gui/eMenuSkinScope.h"
#include "gui/ePaintContext.h"
#include "render/text/eTextWrap.h"

#include <algorithm>
#include <cstdio>

namespace {

eDialog* CreateTextScroller()
{
    // The negative numbers and the empty style ask for the defaults; Describe can replace them
    // later.
    return new eTextScroller(-1, std::string(), -1.0f);
}
GUI::eDialogRecord g_scrollerRecord{"text_scroller", &CreateTextScroller};

} // namespace

void eTextScroller::eLine::OnPaint(GUI::ePaintContext& context)
{
    char prefix[40];
    // The label itself stays in place at the window's edge and the markup shifts the text inside
    // it, by a negative amount at the top edge.
    std::snprintf(prefix, sizeof prefix, "<x(0)y(%d)>", drawOffset);
    context.DrawText(prefix + Text(), GetSkinText(2));
}

// A negative speed is replaced at once, while a negative interval and an empty style are kept and
// resolved when read. Speed is the timer delay in milliseconds, so a larger value scrolls slower:
// 40 gives about 25 pixels a second.
eTextScroller::eTextScroller(int speed, const std::string& textStyle, float interval)
    : m_interval(interval)
    , m_textStyle(textStyle)
    , m_speed(speed < 0 ? kDefaultSpeed : speed)
{
}

eTextScroller::~eTextScroller() = default;

const std::string& eTextScroller::TextStyle() const
{
    static const std::string fallback = kDefaultStyle;
    return m_textStyle.empty() ? fallback : m_textStyle;
}

const GUI::eStyleValue& eTextScroller::GetValue(const eDialog* dialog, int key)
{
    // Key 2 is the text style that eLine::OnPaint asks for. The answer is a reference to a holder
    // shared by all scrollers, so it has to be used before the next request.
    if (key != 2)
        return dialog == this ? GetStaticSkinValue(key) : GUI::eSkinner::GetValue(dialog, key);
    // One holder for every answer, rewritten on each request.
    static GUI::eStyleValue holder;
    holder = GUI::eStyleValue();
    holder.text = TextStyle();
    return holder;
}

void eTextScroller::OnCreate()
{
    GUI::eMenuSkinScope skin(true);
    eDialog::OnCreate();
    SetFlagBits(FlagOwnSkinner, true);
    SetInputFlag(InputHitTest, false);
}

eTextScroller* eTextScroller::Create(eDialog* parent, int speed, const std::string& textStyle, float interval)
{
    auto* scroller = new eTextScroller(speed, textStyle, interval);
    scroller->SetParent(parent);
    scroller->OnCreate();
    return scroller;
}

eTextScroller* eTextScroller::CreateWithText(eDialog* parent, const std::string& text, const Point2i& size, int speed,
                                             const std::string& textStyle, float interval)
{
    eTextScroller* scroller = Create(parent, speed, textStyle, interval);
    // The size has to come before the text: setting the text runs Rebuild, which wraps to the
    // width and makes pool labels for the height.
    scroller->SetSize(size.x, size.y);
    scroller->SetText(text);
    return scroller;
}

void eTextScroller::Describe()
{
    eDialog::Describe();
    // A new style or interval changes the wrapping and line height only at the next Rebuild; a new
    // speed counts from the next time the step timer is set.
    DDA::PropertyString("text_style", m_textStyle);
    DDA::PropertyFloat("interval", m_interval);
    DDA::PropertyInt("speed", m_speed);
    DDA::PropertyBool("scroll_by_timer", m_scrollByTimer);
}

eTextScroller::eLine* eTextScroller::MakeLine()
{
    auto* line = new eLine();
    line->SetSkinner(this);
    line->OnCreate();
    line->SetParent(this);
    line->SetSize(Width(), m_lineHeight);
    line->SetVisible(false);
    return line;
}

size_t eTextScroller::LabelCount() const
{
    size_t count = 0;
    // Counts the two edge labels as well as the pooled ones, whether lent out or free.
    for (const eDialog* child : Children())
        count += dynamic_cast<const eLine*>(child) != nullptr;
    return count;
}

void eTextScroller::Rebuild()
{
    KillTimer(kStepTimer);
    KillTimer(kFinishTimer);
    // The pool and the entries hold plain pointers to child labels, so they are emptied before the
    // children are destroyed.
    m_pool.clear();
    m_lines.clear();
    m_top = m_bottom = nullptr;
    DestroyChildren();
    const std::string& style = TextStyle();
    const std::string wrapped = Text::WrapLines(Text(), style.c_str(), Width(), 0, false);
    int tallest = 0;
    // The test includes the end of the string, so an empty text still gives one empty entry, and
    // "a\n" gives two, "a" and an empty one.
    for (size_t start = 0; start <= wrapped.size();) {
        size_t end = wrapped.find('\n', start);
        if (end == std::string::npos)
            end = wrapped.size();
        eEntry entry;
        entry.text = wrapped.substr(start, end - start);
        tallest = std::max(tallest, GUI::MeasureText(entry.text, style).y);
        m_lines.push_back(std::move(entry));
        start = end + 1;
    }
    // The tallest line sets one spacing for all, which lets Layout compute the place of line i as
    // m_offset + i * m_lineHeight. An interval of 1.25 and a tallest line of 16 give 20 pixels.
    const float interval = m_interval < 0.0f ? kDefaultInterval : m_interval;
    // At least one pixel: a zero spacing would fill the pool below for ever.
    // At most kMaxLineHeight, so a huge interval stays a huge spacing instead
    // of an int that overflows (a NaN counts as no spacing).
    const float spacing = interval * float(tallest);
    m_lineHeight = spacing >= 1.0f ? int(std::min(spacing, float(kMaxLineHeight))) : 1;
    // The first line starts just below the window, so nothing shows until the first step.
    m_offset = Height();
    m_finished = false;
    m_shownFirst = 0;
    m_shownLast = -1;
    m_top = MakeLine();
    m_top->SetPosition(0, 0);
    m_bottom = MakeLine();
    m_bottom->SetPosition(0, kFarEdge);
    // Rounds up: height 100 with lines of 30 makes 4 labels, while at most 3 lines fit wholly
    // inside, so the pool does not run out.
    for (int y = 0; y < Height(); y += m_lineHeight)
        m_pool.push_back(MakeLine());
    Layout();
    if (m_scrollByTimer)
        SetTimer(kStepTimer, m_speed);
}

void eTextScroller::OnTextChanged()
{
    eDialog::OnTextChanged();
    Rebuild();
}

void eTextScroller::OnTextSetAgain()
{
    Rebuild();
}

namespace {
// Floor division for a negative numerator too.
int64_t FloorDiv(int64_t a, int64_t b)
{
    // Plain division rounds towards zero and would turn -1 / 30 into 0; this gives -1. The divisor
    // must be positive.
    return a >= 0 ? a / b : -((-a + b - 1) / b);
}
} // namespace

void eTextScroller::Layout()
{
    if (!m_top || !m_bottom)
        return;
    const int height = Height();
    const int64_t lh = m_lineHeight;
    const int64_t count = int64_t(m_lines.size());
    // Only lines that reach into the window now, or held a label after the
    // last pass, can change: every other line is wholly outside and has none.
    const int64_t first = std::max<int64_t>(0, FloorDiv(-lh - m_offset, lh));
    const int64_t last = std::min<int64_t>(count - 1, FloorDiv(height - 1 - int64_t(m_offset), lh));
    const int64_t from = std::min(first, m_shownFirst), to = std::max(last, m_shownLast);
    bool crossedTop = false, crossedBottom = false;
    for (int64_t i = std::max<int64_t>(0, from); i <= std::min(to, count - 1); ++i) {
        eEntry& line = m_lines[size_t(i)];
        const int y = int(int64_t(m_offset) + i * lh);
        const bool topInside = y >= 0 && y <= height - 1;
        // A line ending exactly at the lower edge counts as cut: with height 100 and line height
        // 30, y 70 uses m_bottom and y 69 a pooled label.
        const bool bottomInside = y + m_lineHeight >= 0 && y + m_lineHeight <= height - 1;
        if (topInside && bottomInside) {
            if (!line.label && !m_pool.empty()) {
                line.label = m_pool.back();
                m_pool.pop_back();
                line.label->SetVisible(true);
                line.label->SetText(line.text);
            }
            if (line.label && line.label->Position() != Point2i(0, y))
                line.label->SetPosition(0, y);
        } else {
            // Lines are visited from the top down, so a label given back at the upper edge is free
            // again for a line entering below in the same pass.
            if (line.label) {
                line.label->SetVisible(false);
                m_pool.push_back(line.label);
                line.label = nullptr;
            }
            // Lines are one line height apart, so at most one is cut by each edge at a time and a
            // single label per edge is enough.
            if (bottomInside && !topInside) {
                m_top->SetText(line.text);
                if (m_top->drawOffset != y) {
                    m_top->drawOffset = y;
                    m_top->MarkDirty();
                }
                crossedTop = true;
            } else if (topInside && !bottomInside) {
                m_bottom->SetText(line.text);
                const int offset = y - m_bottom->Y();
                if (m_bottom->drawOffset != offset) {
                    m_bottom->drawOffset = offset;
                    m_bottom->MarkDirty();
                }
                crossedBottom = true;
            }
        }
    }
    m_shownFirst = first;
    m_shownLast = last;
    m_top->SetVisible(crossedTop);
    m_bottom->SetVisible(crossedBottom);
}

void eTextScroller::Step()
{
    // Once finished, later painted frames step no more: one notification per text.
    if (m_finished)
        return;
    // True once the last line's end reaches the top edge: 3 lines of 20 in a window 100 high run
    // from offset 100 to -60, which is 160 steps.
    if (-int64_t(m_offset) >= int64_t(m_lines.size()) * m_lineHeight) {
        m_finished = true;
        // Step may be running inside OnPaint, so the notification is left to a timer and its
        // receiver does not run in the middle of painting.
        SetTimer(kFinishTimer, 0);
        return;
    }
    --m_offset;
    Layout();
    if (m_scrollByTimer)
        SetTimer(kStepTimer, m_speed);
}

void eTextScroller::OnTimer(int id)
{
    if (id == kStepTimer) {
        // A step timer still pending after scroll_by_timer was switched off is ignored, since
        // painting does the steps then.
        if (m_scrollByTimer)
            Step();
    } else if (id == kFinishTimer) {
        Notify(kNotifyFinished);
    } else {
        eDialog::OnTimer(id);
    }
}

void eTextScroller::OnPaint(GUI::ePaintContext& context)
{
    eDialog::OnPaint(context);
    // Without the timer each paint moves the text by one pixel, so the pace follows the frame rate
    // and m_speed has no effect.
    if (!m_scrollByTimer)
        Step();
}

namespace FrontEnd {

void RegisterTextScroller()
{
    GUI::RegisterDialog(g_scrollerRecord);
}

void ReleaseTextScroller()
{
    GUI::UnregisterDialog(g_scrollerRecord);
}

} // namespace FrontEnd
