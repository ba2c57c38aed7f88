// The in-game console: one global buffer of marked-up lines fed by the log,
// and the dialog "console" on the desktop that shows it.
//
// The buffer keeps at most 500 lines (oldest dropped) and 128 typed
// commands (no duplicates, an empty oldest entry first); lines are broken
// where they would pass 800 pixels in the default skin's console text
// style, the new line taking the colour of the old, and markup ('<<', tag
// groups) is never split. Log lines may come from any thread: ConsolePrint
// queues them under a lock and the main thread prints them into the buffer
// (at once when it is the caller, else at the console's next draw), so the
// buffer itself is main-thread only and nothing prints into it while it is
// being drawn.
//
// The dialog is 800 pixels wide and 16 lines high with an input line behind
// the prompt "> ". Open (enabled, the desktop toggles it), it shows the
// history with scrolling and runs typed lines in the console's
// active-template context; closed, it shows each new line for 5 seconds at
// the top, the newest 16 at most. It renders into its own surface only when
// something changed. Main thread.
#pragma once

#include "core/eReferenced.h"
#include "core/eSoftLink.h"
#include "gui/eDialog.h"
#include "gui/eInputCompletter.h"

#include <array>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class eInputLine;
class eSprite;

namespace Text {
class eLayout;
}

namespace GUI {

class eConsoleBuffer
{
public:
    static constexpr size_t kMaxLines = 500;
    static constexpr size_t kMaxHistory = 128;
    static constexpr int kLineWidth = 800;
    static constexpr const char* kLineStart = "<c(ffffff)>";

    struct eLine
    {
        std::string text;
        int64_t expiry = 0; // clock ticks; 0 = not shown yet
    };

    eConsoleBuffer();

    void Print(const std::string& text);
    void NewLine();
    void AddToHistory(const std::string& command);

    const std::deque<eLine>& Lines() const { return m_lines; }
    std::deque<eLine>& MutableLines() { return m_lines; }
    const std::vector<std::string>& History() const { return m_history; }
    int HistoryCursor() const { return m_historyCursor; }
    void SetHistoryCursor(int cursor) { m_historyCursor = cursor; }
    bool PendingNewLine() const { return m_pendingNewLine; }

private:
    // The width of the last line with a piece appended.
    int Measure(std::string_view piece);
    void Append(std::string_view unit);
    int Advance(char glyph);

    std::deque<eLine> m_lines;
    bool m_pendingNewLine = false;
    std::vector<std::string> m_history;
    int m_historyCursor = 0;
    // Bytes of tags that begin the last line (the colour groups it started with).
    size_t m_lastLineStart = 0;
    std::string m_style;
    // The last line's width while it holds only glyphs and colour groups.
    int m_lastWidth = 0;
    bool m_lastPlain = true;
    std::array<int, 256> m_advances{};
    // The style begun once for the advances of one text.
    std::shared_ptr<Text::eLayout> m_layout;
};

eConsoleBuffer& ConsoleBuffer();
// A fresh buffer, the queue emptied, the calling thread the one that prints (tests, start-up).
void ResetConsoleBuffer();
// The log's console sink: queued, and printed at once on the printing thread.
void ConsolePrint(const std::string& text);
// Prints what other threads queued (main thread).
void FlushConsoleQueue();
// The last colour group of a marked-up line ("<c(...)>"), empty when none.
std::string LastColorTag(const std::string& line);

// Completes active-template names: commands, ranked by the fuzzy score.
class eATCompletter : public eInputCompletter
{
public:
    int Complete(int mode, const std::string& text, std::vector<std::string>& candidates) override;
};

// The desktop's dialog class "console".
eDialog* NewConsole();

} // namespace GUI

class eConsole : public eDialog
{
public:
    static constexpr int kRows = 16;
    static constexpr int kWidth = 800;
    static constexpr int kShowSeconds = 5;
    static constexpr const char* kPrompt = "> ";
    enum eKey : int { KeyFace = 0, KeyTextStyle = 2, KeySelectionText = 4 };

    eConsole();
    ~eConsole() override;

    // --- Added after those of eDialog.
    virtual void ScrollToEnd();

    void OnCreate() override;
    void OnSizeChanged() override;
    void OnEnabledChanged() override;
    void OnFocusChanged() override;
    void OnEvent(eEventMessage& message) override;
    void Draw(GUI::ePaintContext& context, bool bufferPass) override;
    bool OnMouseDown(GUI::eInputEvent& event) override;
    GUI::eStaticSkinner* GetStaticSkinner() override;
    const GUI::eStyleValue& GetValue(const eDialog* dialog, int key) override;
    static void InitSkinKeys(GUI::eStaticSkinner& skinner);

    void RequestRedraw();
    void SetPinned(bool on);
    bool IsPinned() const { return m_pinned != 0; }
    // 0 down one, 1 down seven, 2 up one, 3 up seven, 4 to the end, 5 to the top.
    void Scroll(int operation);
    int ScrollLine() const { return m_scrollLine; }
    // The first line the closed console shows, -1 for none.
    int FirstTimedLine() const;
    void Submit(const std::string& text);
    const std::string& PendingInput() const { return m_pendingInput; }

    eInputLine* InputLine() const { return m_inputLine; }
    eSprite* Sprite() const { return m_sprite.Get(); }
    int PromptWidth() const { return m_promptWidth; }
    int LineHeight() const { return m_lineHeight; }

private:
    void KeepFocusOnLine();
    void Render(GUI::ePaintContext& context, int firstTimed);

    int m_promptWidth = 0;
    int m_lineHeight = 0;
    eInputLine* m_inputLine = nullptr;
    eRefPtr<eSprite> m_sprite;
    int m_scrollLine = 0;
    std::string m_pendingInput;
    uint8_t m_redraw = 0;
    uint8_t m_pinned = 0;
    SoftLink<eDialog> m_previousFocus;
    bool m_spriteStale = true;
    int m_lastFirstTimed = -2;
};
