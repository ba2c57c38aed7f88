// A long text rolling up through a fixed window one pixel per step, like
// closing credits; notification 3 when the last line has left the top.
//
// The text is the dialog's own, wrapped to its width in its text style
// ("<f(impact)s(21)c(0 0 0)>" unless set) and split into lines spaced by
// the tallest line's height times the interval (1.5 when negative), at
// least 1 pixel. The lines are drawn through a pool of at most
// ceil(height / line height) + 2 labels, reused as lines scroll past, so a
// step costs the same for any text length. Scrolling runs on timer 1 every
// "speed" ms (50 when negative at construction) or, with "scroll_by_timer"
// cleared, one step per painted frame. Setting the text again, even the same
// text, restarts from the bottom. Registered as "text_scroller". Main thread.
#pragma once

#include "gui/eDialog.h"
#include "gui/eStaticText.h"

#include <cstdint>
#include <string>
#include <vector>

class eTextScroller : public eDialog
{
public:
    static constexpr const char* kDefaultStyle = "<f(impact)s(21)c(0 0 0)>";
    static constexpr int kDefaultSpeed = 50;
    static constexpr float kDefaultInterval = 1.5f;
    static constexpr int32_t kNotifyFinished = 3;
    static constexpr int kStepTimer = 1, kFinishTimer = 2;
    // Far beyond any window, and small enough that a line's y plus its height stays an int.
    static constexpr int kMaxLineHeight = 1 << 24;

    class eLine : public eStaticText
    {
    public:
        void OnPaint(GUI::ePaintContext& context) override;
        int drawOffset = 0;
    };

    eTextScroller(int speed, const std::string& textStyle, float interval);
    ~eTextScroller() override;

    void OnCreate() override;
    void OnTextChanged() override;
    // The same text again restarts it from the bottom too.
    void OnTextSetAgain() override;
    void OnTimer(int id) override;
    void OnPaint(GUI::ePaintContext& context) override;
    void Describe() override;
    const char* GetClassName() const override { return "text_scroller"; }
    // The lines' style: the scroller's text style at index 2.
    const GUI::eStyleValue& GetValue(const eDialog* dialog, int key) override;

    static eTextScroller* Create(eDialog* parent, int speed, const std::string& textStyle, float interval);
    static eTextScroller* CreateWithText(eDialog* parent, const std::string& text, const Point2i& size, int speed,
                                         const std::string& textStyle, float interval);

    void Step();
    void Layout();

    const std::string& TextStyle() const;
    int Speed() const { return m_speed; }
    int Offset() const { return m_offset; }
    int LineHeight() const { return m_lineHeight; }
    size_t LineCount() const { return m_lines.size(); }
    size_t LabelCount() const;
    bool ScrollsByTimer() const { return m_scrollByTimer; }
    void SetScrollByTimer(bool on) { m_scrollByTimer = on; }
    eLine* TopLine() const { return m_top; }
    eLine* BottomLine() const { return m_bottom; }
    // The label showing a line in full, or null.
    eLine* LabelOf(size_t line) const { return line < m_lines.size() ? m_lines[line].label : nullptr; }

private:
    struct eEntry
    {
        std::string text;
        eLine* label = nullptr;
    };
    eLine* MakeLine();
    void Rebuild();

    eLine* m_top = nullptr;
    eLine* m_bottom = nullptr;
    std::vector<eLine*> m_pool;
    std::vector<eEntry> m_lines;
    float m_interval;
    std::string m_textStyle;
    int m_speed;
    int m_offset = 0;
    int m_lineHeight = 1;
    bool m_scrollByTimer = true;
    // The last line has left the top: the finished notification is on its way.
    bool m_finished = false;
    // The lines that reached into the window at the last pass.
    int64_t m_shownFirst = 0;
    int64_t m_shownLast = -1;
};

namespace FrontEnd {
void RegisterTextScroller();
void ReleaseTextScroller();
} // namespace FrontEnd
