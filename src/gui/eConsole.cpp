/*
 * Gathers log text from several threads into a bounded buffer of wrapped lines, and shows that
 * buffer in a dialog that also runs typed commands. ConsolePrint queues a text under a lock, and
 * FlushConsoleQueue, on one chosen thread, passes it to eConsoleBuffer::Print and asks the dialog
 * for a redraw. The queue's busy flag holds back text that arrives during printing or drawing, so
 * the lines do not change while they are read. Enabled, the dialog keeps the focus on its input
 * line and scrolls; disabled, it shows recent lines until their time is up. Buffer and history are
 * static and outlive the dialog.
 */
#include "gui/eConsole.h"

#include "core/eActiveTemplate.h"
#include "core/eActiveTemplateCommands.h"
#include "core/eClockTicks.h"
#include "core/eEventMessage.h"
#include "core/eLogStream.h"
#include "core/eRGBAColor.h"
#include "core/eRegistry.h"
#include "device/eDeviceInput.h"
#include "device/eKeyNames.h"
#include "gui/eDesktop.h"
#include "gui/eFocus.h"
#include "gui/eInputLine.h"
#include "gui/eListbox.h"
#include "gui/ePaintContext.h"
#include "gui/eSkinner.h"
#include "render/sprites/eSprite.h"
#include "render/text/eTextLayout.h"

#include <algorithm>
#include <mutex>
#include <thread>

namespace GUI {

namespace {

// Log lines on their way to the buffer.
struct eConsoleQueue
{
    // Guards the three members below. The line buffer has no lock of its own; FlushConsoleQueue
    // relies on the printer thread instead.
    std::mutex lock;
    // Trimmed at the front while a burst outruns the main thread.
    std::deque<std::string> texts;
    // The thread that first calls Queue becomes the printer, so the first use has to be on the
    // main thread, or a later ResetConsoleBuffer has to name it.
    std::thread::id printer = std::this_thread::get_id();
    // Printing or drawing: what arrives meanwhile waits in the queue.
    bool busy = false;
};

eConsoleQueue& Queue()
{
    static eConsoleQueue queue;
    return queue;
}

void SetQueueBusy(bool on)
{
    eConsoleQueue& queue = Queue();
    std::lock_guard<std::mutex> guard(queue.lock);
    queue.busy = on;
}

// A burst from other threads larger than the buffer itself keeps its newest texts.
constexpr size_t kMaxQueued = 4 * eConsoleBuffer::kMaxLines;

eConsole* DesktopConsole()
{
    // Looked up by name each time, so no pointer is left behind when the dialog is deleted. The
    // result is null without a desktop, or when the dialog found is of another type.
    eDesktop* desktop = GetDesktop();
    return desktop ? dynamic_cast<eConsole*>(desktop->FindDialog("console")) : nullptr;
}

// The default skin's console text style, read without changing the current skin.
std::string DefaultConsoleStyle()
{
    const eRegistryNode* node =
        eRegistryNode::Root().FindChild(std::string(GetSkinsPath()) + "/default_skin/console/text_style");
    return node ? node->Value() : std::string();
}

} // namespace

// --- The buffer.

eConsoleBuffer::eConsoleBuffer()
{
    m_lines.push_back(eLine{kLineStart, 0});
    // This mark is the length of the line's leading tags; text beyond it means the line already
    // holds something.
    m_lastLineStart = m_lines.back().text.size();
    // The empty first entry means Up beyond the oldest command ends on an empty line.
    m_history.emplace_back();
}

void eConsoleBuffer::NewLine()
{
    // An expiry of 0 means not yet timed; the console's Draw sets the real time when it first sees
    // text in the line.
    m_lines.push_back(eLine{kLineStart, 0});
    m_lastLineStart = m_lines.back().text.size();
    m_lastWidth = 0;
    m_lastPlain = true;
    m_pendingNewLine = false;
    // One line is added per call, so dropping one from the front is enough to keep the limit.
    if (m_lines.size() > kMaxLines)
        m_lines.erase(m_lines.begin());
}

namespace {
// A glyph of the line: one character, or a doubled '<' for '<'; 0 for a tag or a tab.
char GlyphOf(std::string_view unit)
{
    // The doubled form is how the markup writes a literal '<', so it counts as one visible
    // character.
    if (unit.size() == 2 && unit[0] == '<' && unit[1] == '<')
        return '<';
    return unit.size() == 1 && unit[0] != '<' && unit[0] != '\t' ? unit[0] : 0;
}

// A group of one colour item, "<c(...)>": it moves no pen and changes no font.
bool IsColourGroup(std::string_view unit)
{
    // In "<c(1,2,3)>", 10 characters long, the first ')' is at 8, which is the size less 2. A
    // group with a second item closes its first bracket earlier and fails this test.
    return unit.size() > 5 && unit.substr(0, 3) == "<c(" && unit.find(')') == unit.size() - 2 && unit.back() == '>';
}
} // namespace

int eConsoleBuffer::Advance(char glyph)
{
    // The unsigned index keeps characters above 127 from becoming negative. A value of -1 means
    // not read yet, and the layout is only built on the first such miss.
    int& advance = m_advances[uint8_t(glyph)];
    if (advance < 0) {
        if (!m_layout) {
            m_layout = std::make_shared<Text::eLayout>();
            m_layout->Begin(m_style.c_str());
        }
        advance = m_layout->Advance(uint8_t(glyph));
    }
    return advance;
}

int eConsoleBuffer::Measure(std::string_view piece)
{
    // Glyphs under colour groups alone lay out one after the other: the line's
    // width grows by each one's advance, as measuring the whole line gives it.
    if (const char glyph = GlyphOf(piece); glyph != 0 && m_lastPlain)
        return m_lastWidth + Advance(glyph);
    // After a tab or a tag that is not a pure colour, advances no longer add up, so the whole line
    // is measured together with the new piece.
    return MeasureText(m_lines.back().text + std::string(piece), m_style).x;
}

void eConsoleBuffer::Append(std::string_view unit)
{
    if (unit.empty())
        return;
    m_lines.back().text += unit;
    // Once the line is not plain its running width is no longer kept up, and Measure stops using
    // it until a new line or a carriage return resets both.
    if (!m_lastPlain)
        return;
    if (const char glyph = GlyphOf(unit))
        m_lastWidth += Advance(glyph);
    else if (!IsColourGroup(unit))
        m_lastPlain = false;
}

void eConsoleBuffer::Print(const std::string& text)
{
    m_style = DefaultConsoleStyle();
    // Advances are read again with each text: the fonts or the style may have changed.
    m_advances.fill(-1);
    m_layout.reset();
    for (size_t i = 0; i < text.size();) {
        const char c = text[i];
        if (c == '\n') {
            // A line break is only noted and takes effect when more text comes, so a text ending
            // in one leaves no blank line at the bottom. For "a\n\nb" the second break makes the
            // empty line and b opens the third.
            if (m_pendingNewLine)
                NewLine();
            m_pendingNewLine = true;
            ++i;
            continue;
        }
        if (c == '\r') {
            // A carriage return starts the same line over. The leading tags are erased too, so the
            // mark goes back to 0.
            m_lines.back().text.clear();
            m_lastLineStart = 0;
            m_lastWidth = 0;
            m_lastPlain = true;
            ++i;
            continue;
        }
        if (m_pendingNewLine)
            NewLine();
        // A unit is one character, a doubled '<' or a whole tag, so wrapping cannot cut a tag in
        // two.
        const size_t length = MarkupUnitLength(text, i);
        const std::string_view unit = std::string_view(text).substr(i, length);
        i += length;
        const bool tag = unit.size() > 1 && unit[1] != '<';
        // A tag takes no room; a line holding nothing but its leading tags takes
        // the unit however wide it is, so an over-wide character cannot loop.
        if (!tag && m_lines.back().text.size() > m_lastLineStart && Measure(unit) > kLineWidth) {
            // The colour in force is repeated on the continuation line, because each line is drawn
            // by itself.
            const std::string colour = LastColorTag(m_lines.back().text);
            NewLine();
            Append(colour);
            // The repeated colour counts as a leading tag. Otherwise the fresh line would look
            // filled, and an over-wide character would wrap again.
            m_lastLineStart = m_lines.back().text.size();
            // Spaces at the break are dropped: if "abc   def" wraps at the first space, the next
            // line begins with "def".
            if (unit.size() == 1 && unit[0] == ' ') {
                while (i < text.size() && text[i] == ' ')
                    ++i;
                continue;
            }
        }
        Append(unit);
        // A tag directly after the leading tags joins them. With the mark at 10 and a tag of 12,
        // the line is 22 long and the mark moves to 22.
        if (tag && m_lines.back().text.size() == m_lastLineStart + unit.size())
            m_lastLineStart = m_lines.back().text.size();
    }
}

void eConsoleBuffer::AddToHistory(const std::string& command)
{
    // A repeated command moves to the newest place instead of appearing twice.
    m_history.erase(std::remove(m_history.begin(), m_history.end(), command), m_history.end());
    m_history.push_back(command);
    if (m_history.size() > kMaxHistory)
        m_history.erase(m_history.begin());
}

eConsoleBuffer& ConsoleBuffer()
{
    static eConsoleBuffer buffer;
    return buffer;
}

void ResetConsoleBuffer()
{
    // The buffer is replaced without a lock, so this belongs on the thread that prints and draws.
    // The caller also becomes the printer thread.
    ConsoleBuffer() = eConsoleBuffer();
    eConsoleQueue& queue = Queue();
    std::lock_guard<std::mutex> guard(queue.lock);
    queue.texts.clear();
    queue.printer = std::this_thread::get_id();
    queue.busy = false;
}

void FlushConsoleQueue()
{
    eConsoleQueue& queue = Queue();
    std::deque<std::string> texts;
    {
        std::lock_guard<std::mutex> guard(queue.lock);
        // Busy stops re-entry: a text logged from inside Print comes back here through
        // ConsolePrint and must wait. Texts from another thread stay queued until the printer
        // thread flushes.
        if (queue.busy || queue.texts.empty() || std::this_thread::get_id() != queue.printer)
            return;
        queue.busy = true;
        // The texts are taken out under the lock but printed without it, since printing may log
        // and so lock the same mutex, which is not recursive.
        texts.swap(queue.texts);
    }
    for (const std::string& text : texts)
        ConsoleBuffer().Print(text);
    {
        std::lock_guard<std::mutex> guard(queue.lock);
        queue.busy = false;
    }
    if (eConsole* console = DesktopConsole())
        console->RequestRedraw();
    // Lines logged while printing (a warning of the text system) come next.
    bool more = false;
    {
        std::lock_guard<std::mutex> guard(queue.lock);
        more = !queue.texts.empty();
    }
    // The flag is clear again by now, so the call can go through; it ends once a pass leaves
    // nothing queued.
    if (more)
        FlushConsoleQueue();
}

void ConsolePrint(const std::string& text)
{
    eConsoleQueue& queue = Queue();
    {
        std::lock_guard<std::mutex> guard(queue.lock);
        queue.texts.push_back(text);
        // Each call adds one text, so removing the oldest one keeps the limit.
        if (queue.texts.size() > kMaxQueued)
            queue.texts.pop_front();
    }
    FlushConsoleQueue();
}

std::string LastColorTag(const std::string& line)
{
    std::string found;
    for (size_t i = 0; i < line.size();) {
        // Walking by whole units matters: in "<<c(1)>" the doubled '<' is consumed first, and the
        // rest is then plain text and no colour tag.
        const size_t length = MarkupUnitLength(line, i);
        if (length > 5 && line.compare(i, 3, "<c(") == 0 && line.compare(i + length - 2, 2, ")>") == 0)
            found = line.substr(i, length);
        i += length;
    }
    return found;
}

// --- Completion.

int eATCompletter::Complete(int mode, const std::string& text, std::vector<std::string>& candidates)
{
    candidates.clear();
    const size_t space = text.find(' ');
    // Only the first word is completed. With a space present the result is its position and the
    // list stays empty: "set x" returns 3.
    if (space != std::string::npos)
        return int(space);
    if ((mode != 0 && mode != 1) || text.empty())
        return mode;
    candidates = ActiveTemplate::CompleteCommandName(text);
    return mode;
}

eDialog* NewConsole()
{
    return new eConsole();
}

} // namespace GUI

// --- The dialog.

namespace {

constexpr int kKeyEnter = 28, kKeyNumpadEnter = 156, kKeyHome = 199, kKeyUp = 200, kKeyPrior = 201,
              kKeyEnd = 207, kKeyDown = 208, kKeyNext = 209;
constexpr int32_t kConsoleSurfaceKind = 145;
constexpr uint32_t kConsoleSpriteFlags = 0x100040;

// Scroll operations.
enum : int { ScrollDown = 0, ScrollDownPage, ScrollUp, ScrollUpPage, ScrollEnd, ScrollTop };
constexpr int kPageLines = 7;

} // namespace

eConsole::eConsole() = default;
eConsole::~eConsole() = default;

GUI::eStaticSkinner* eConsole::GetStaticSkinner()
{
    static GUI::eStaticSkinner skinner(&eConsole::InitSkinKeys);
    return &skinner;
}

void eConsole::InitSkinKeys(GUI::eStaticSkinner& skinner)
{
    eDialog::InitSkinKeys(skinner);
    skinner.AddColorKey(KeyFace, "console/face_color");
    skinner.AddColorKey(KeySelectionText, "console/sel_text_color");
    skinner.AddTextStyleKey(KeyTextStyle, "console/text_style");
}

const GUI::eStyleValue& eConsole::GetValue(const eDialog* dialog, int key)
{
    // The input line asks the console for its style, as OnCreate makes the console its skinner.
    // These two keys are translated to the console's own; the rest come from the input line's
    // static skin.
    if (key == eInputLine::KeyTextStyle)
        return GetStaticSkinValue(KeyTextStyle);
    if (key == eInputLine::KeySelectionText)
        return GetStaticSkinValue(KeySelectionText);
    return const_cast<eDialog*>(dialog)->GetStaticSkinValue(key);
}

void eConsole::OnCreate()
{
    eDialog::OnCreate();
    SetInputFlag(InputHitTest, false);
    SetInputFlag(InputFocusable, true);
    SetInputFlag(InputKeyRepeat, true);
    // Focus changes elsewhere arrive as this event, and OnEvent then brings the focus back to the
    // line.
    Subscribe(GUI::kEventFocusChanged);
    m_inputLine = GUI::NewInputLine(this, 0, Point2i(0, 0));
    m_inputLine->SetCompleter(new GUI::eATCompletter());
    m_inputLine->SetVisible(false);
    m_inputLine->SetSkinner(this);
    m_inputLine->SetFillBackground(false);
    m_inputLine->SetInputFlag(InputHitTest, false);
    // The typed text lies on the console's own face.
    m_inputLine->SetBufferAlpha(true);
    // The prompt's measured size sets the row height and the line's left edge, so it has to be
    // known before anything is sized or placed.
    const Point2i prompt = GUI::MeasureText(kPrompt, GetSkinText(KeyTextStyle));
    m_promptWidth = prompt.x;
    m_lineHeight = prompt.y;
    SetSize(kWidth, kRows * m_lineHeight);
    // With rows 14 high and 16 of them the console is 224 high; the line starts at 209, is 15 high
    // and ends exactly at the bottom.
    m_inputLine->SetPosition(m_promptWidth + 1, Height() - m_lineHeight - 1);
    m_inputLine->SetSize(kWidth - m_promptWidth - 2, m_lineHeight + 1);
    // The console starts closed. This can run OnEnabledChanged, which uses the input line, so it
    // has to follow its creation.
    SetEnabled(false);
}

void eConsole::OnSizeChanged()
{
    eDialog::OnSizeChanged();
    // The surface follows at the next draw (drawing needs the device).
    m_spriteStale = true;
    m_redraw = 1;
}

void eConsole::OnEnabledChanged()
{
    eDialog::OnEnabledChanged();
    if (IsEnabled()) {
        m_inputLine->SetVisible(true);
        eDialog* focus = GUI::GetKeyboardFocus();
        // If the line already has the focus there is nothing new to remember, and the dialog noted
        // earlier stays.
        if (focus != m_inputLine)
            m_previousFocus = focus;
        GUI::SetKeyboardFocus(m_inputLine);
    } else {
        // A remembered dialog that went away, was hidden or can no longer take
        // the focus leaves it where closing put it (the game's default focus).
        if (eDialog* previous = m_previousFocus.Get(); GUI::CanTakeFocus(previous) && previous->IsVisibleInTree())
            GUI::SetKeyboardFocus(previous);
        // The focus could move away above without being pulled back, because KeepFocusOnLine does
        // nothing while the console is disabled.
        m_inputLine->SetVisible(false);
    }
    // Opening and closing both return the view to the newest line.
    if (m_pinned)
        SetPinned(false);
    RequestRedraw();
}

void eConsole::KeepFocusOnLine()
{
    if (!IsEnabled() || !m_inputLine)
        return;
    eDialog* focus = GUI::GetKeyboardFocus();
    // This also ends the recursion: setting the focus below reports another change, which arrives
    // here with the line focused.
    if (focus == m_inputLine)
        return;
    // The line's own completion list (a click in it) is part of the console, not a dialog to go back to.
    if (focus && !focus->IsInSubtreeOf(this) && focus != m_inputLine->CompletionList())
        m_previousFocus = focus;
    // Not while the console is being destroyed: the GUI is letting go of its line.
    if (GUI::CanTakeFocus(m_inputLine))
        GUI::SetKeyboardFocus(m_inputLine);
}

void eConsole::OnFocusChanged()
{
    eDialog::OnFocusChanged();
    KeepFocusOnLine();
}

void eConsole::OnEvent(eEventMessage& message)
{
    eDialog::OnEvent(message);
    if (message.id == GUI::kEventFocusChanged)
        KeepFocusOnLine();
}

void eConsole::ScrollToEnd()
{
    // m_scrollLine is the index of the lowest text line shown. While pinned it stays, so new
    // output does not move what is being read.
    if (!m_pinned)
        m_scrollLine = int(GUI::ConsoleBuffer().Lines().size()) - 1;
}

void eConsole::SetPinned(bool on)
{
    if (uint8_t(on) == m_pinned)
        return;
    m_pinned = uint8_t(on);
    // Pinning leaves the view where it is; unpinning jumps to the newest line.
    ScrollToEnd();
}

void eConsole::RequestRedraw()
{
    ScrollToEnd();
    m_redraw = 1;
    MarkDirty();
}

void eConsole::Scroll(int operation)
{
    const int n = int(GUI::ConsoleBuffer().Lines().size());
    // With fewer lines than rows there is nothing worth scrolling to.
    if (n < kRows)
        return;
    auto down = [&] {
        if (m_scrollLine < n - 1)
            ++m_scrollLine;
    };
    auto up = [&] {
        if (m_scrollLine >= kRows - 1)
            --m_scrollLine;
    };
    switch (operation) {
    case ScrollDown: down(); break;
    case ScrollDownPage: for (int k = 0; k < kPageLines; ++k) down(); break;
    case ScrollUp: up(); break;
    case ScrollUpPage: for (int k = 0; k < kPageLines; ++k) up(); break;
    // As many steps as there are lines is enough from any position; the limits in the step
    // functions absorb the excess.
    case ScrollEnd: for (int k = 0; k < n - 1; ++k) down(); break;
    case ScrollTop: for (int k = 0; k < n - 1; ++k) up(); break;
    default: break;
    }
}

int eConsole::FirstTimedLine() const
{
    const std::deque<GUI::eConsoleBuffer::eLine>& lines = GUI::ConsoleBuffer().Lines();
    const int n = int(lines.size());
    const int64_t now = ClockNow();
    // A line not yet timed has expiry 0 and counts as recent.
    auto expired = [&](const GUI::eConsoleBuffer::eLine& line) { return line.expiry != 0 && now >= line.expiry; };
    // Nothing has expired yet: every line is recent, of which the newest 16 fit.
    if (!expired(lines.front()))
        return std::max(0, n - kRows);
    // Searches back from the newest line for the nearest expired one and starts just after it. Of
    // 40 lines with 37 expired and 38 and 39 live the result is 38; if 39 itself has expired it is
    // -1, nothing to show.
    for (int k = n - 1, walked = 0; k >= 0 && walked < kRows; --k, ++walked) {
        if (expired(lines[size_t(k)]))
            return k == n - 1 ? -1 : k + 1;
    }
    // None of the newest 16 has expired, so they fill the rows: with 40 lines the first shown is
    // 24.
    return n >= kRows ? n - kRows : -1;
}

void eConsole::Submit(const std::string& text)
{
    auto echo = [&] {
        Core::eLogStream line(0);
        line.AddColor(eRGBAColor(127, 127, 0, 255)) << kPrompt << text;
        line.EndLine();
    };
    // A closing backslash continues the command on the next entry: "set a\" followed by "1" runs
    // as "set a 1". Until then the text is echoed but neither run nor put in the history.
    if (!text.empty() && text.back() == '\\') {
        m_pendingInput += text.substr(0, text.size() - 1) + " ";
        echo();
        return;
    }
    m_pendingInput += text;
    GUI::ConsoleBuffer().AddToHistory(m_pendingInput);
    // Echoed before running, so the command's own output appears below it.
    echo();
    ActiveTemplate::eContext& executor = ActiveTemplate::ConsoleContext();
    // A result left over from an earlier command would otherwise be printed as this one's.
    executor.result.clear();
    // The command runs from a local copy with the pending text already cleared, so whatever it
    // does to the console, the next entry starts fresh.
    const std::string command = m_pendingInput;
    m_pendingInput.clear();
    ActiveTemplate::Execute(executor, command);
    if (!executor.result.empty()) {
        Core::eLogStream line(0);
        line.AddColor(eRGBAColor(255, 0, 0, 255)) << executor.result;
        line.EndLine();
    }
}

bool eConsole::OnMouseDown(GUI::eInputEvent& event)
{
    const int32_t modifiers = event.modifiers & Input::kModifierBits;
    // The test is for Ctrl alone; Ctrl with Shift counts as neither ctrl nor none.
    const bool ctrl = modifiers == Input::kCtrl;
    const bool none = modifiers == 0;
    GUI::eConsoleBuffer& buffer = GUI::ConsoleBuffer();
    auto showHistory = [&](int cursor) {
        buffer.SetHistoryCursor(cursor);
        m_inputLine->SetText(buffer.History()[size_t(cursor)]);
    };
    // Holds the console while a typed command runs (it may close the GUI's dialogs).
    GUI::eDispatchScope scope(this);
    switch (event.code) {
    case kKeyEnter:
    case kKeyNumpadEnter:
        if (!m_inputLine->Text().empty()) {
            // Copied first, because the next statement empties the line's own text.
            const std::string typed = m_inputLine->Text();
            m_inputLine->Clear();
            Submit(typed);
            // One past the newest entry: with 5 entries the cursor is 5, and the next Up shows
            // entry 4.
            buffer.SetHistoryCursor(int(buffer.History().size()));
        }
        SetPinned(false);
        ScrollToEnd();
        break;
    case kKeyHome:
        if (ctrl) {
            // Pinning has to come before RequestRedraw, which otherwise scrolls to the end and
            // undoes the move.
            SetPinned(true);
            Scroll(ScrollTop);
            RequestRedraw();
        }
        break;
    case kKeyUp:
        // Plain Up walks the history and consumes the key; at the oldest entry the key goes on to
        // the base class.
        if (none && buffer.HistoryCursor() > 0) {
            showHistory(buffer.HistoryCursor() - 1);
            return true;
        }
        if (ctrl) {
            SetPinned(true);
            Scroll(ScrollUp);
            RequestRedraw();
            return true;
        }
        break;
    case kKeyPrior:
        SetPinned(true);
        Scroll(ctrl ? ScrollTop : ScrollUpPage);
        RequestRedraw();
        break;
    case kKeyEnd:
        if (ctrl) {
            SetPinned(false);
            RequestRedraw();
        }
        break;
    case kKeyDown:
        // With 5 entries a cursor of 3 moves to 4. At 4, or at 5 just after a command, there is
        // nothing newer and the key is passed on.
        if (none && buffer.HistoryCursor() >= 0 && buffer.HistoryCursor() < int(buffer.History().size()) - 1) {
            showHistory(buffer.HistoryCursor() + 1);
            return true;
        }
        if (ctrl) {
            SetPinned(true);
            Scroll(ScrollDown);
            RequestRedraw();
            return true;
        }
        break;
    case kKeyNext:
        SetPinned(true);
        Scroll(ctrl ? ScrollEnd : ScrollDownPage);
        RequestRedraw();
        break;
    default:
        break;
    }
    return eDialog::OnMouseDown(event);
}

void eConsole::Render(GUI::ePaintContext& context, int firstTimed)
{
    eSprite& sprite = *m_sprite;
    // A closed console is cleared to 0 and blended with alpha, so only its text covers the picture
    // behind it.
    sprite.Clear(IsEnabled() ? uint32_t(GetSkinColor(KeyFace)) : 0u);
    context.PushTarget(sprite);
    const std::string style = GetSkinText(KeyTextStyle);
    const std::deque<GUI::eConsoleBuffer::eLine>& lines = GUI::ConsoleBuffer().Lines();
    const int h = m_lineHeight;
    auto drawLine = [&](const std::string& text, const eIntRect& clip) {
        context.PushClip(clip, 0);
        context.DrawText(text, style);
        context.Pop();
    };
    if (IsEnabled()) {
        int bottom = Height() - h;
        // Open, the lines are filled in upwards from the scroll position, leaving the lowest row
        // to the prompt. The minimum keeps the index valid if the buffer has become shorter since
        // the last scroll.
        for (int i = std::min(m_scrollLine, int(lines.size()) - 1); i >= 0; --i) {
            const int top = bottom - h;
            if (top < 0)
                break;
            drawLine(lines[size_t(i)].text, {0, top, Width(), bottom});
            bottom = top;
        }
        const int lineTop = m_inputLine->Y();
        drawLine(kPrompt, {0, lineTop, m_promptWidth + 1, lineTop + m_inputLine->Height()});
    } else if (firstTimed >= 0) {
        // Closed, the recent lines run downwards from the top, oldest first.
        for (int i = firstTimed, k = 0; i < int(lines.size()); ++i, ++k)
            drawLine(lines[size_t(i)].text, {0, k * h, Width(), (k + 1) * h});
    }
    context.Pop();
    m_redraw = 0;
}

void eConsole::Draw(GUI::ePaintContext& context, bool bufferPass)
{
    // Texts other threads have queued are printed first, so they can appear in this very frame.
    GUI::FlushConsoleQueue();
    if (bufferPass || !IsVisible() || Width() <= 0 || Height() <= 0) {
        eDialog::Draw(context, bufferPass);
        return;
    }
    std::deque<GUI::eConsoleBuffer::eLine>& lines = GUI::ConsoleBuffer().MutableLines();
    const int64_t now = ClockNow();
    // A line's time begins at the first draw that finds text in it, not when it was logged. Text
    // added to the line later does not extend it.
    for (GUI::eConsoleBuffer::eLine& line : lines)
        if (line.expiry == 0 && line.text != GUI::eConsoleBuffer::kLineStart)
            line.expiry = now + MsToTicks(float(kShowSeconds * 1000));
    const int first = FirstTimedLine();
    // Lines that expire change the picture without anything being printed, so the start index is
    // compared with the last draw's.
    if (first != m_lastFirstTimed)
        m_redraw = 1;
    m_lastFirstTimed = first;
    const bool shown = m_redraw || IsEnabled() || first >= 0;
    // A new surface has no content yet, so replacing it also forces a redraw.
    if (m_spriteStale) {
        auto* sprite = new eSprite();
        sprite->CreateSurface(Size(), kConsoleSurfaceKind, kConsoleSpriteFlags);
        sprite->SetBlend(eSprite::BlendAlpha);
        m_sprite = eRefPtr<eSprite>::Adopt(sprite);
        m_spriteStale = false;
        m_redraw = 1;
    }
    // The surface keeps the text between frames and is only filled again after a change.
    if (m_redraw) {
        // Lines logged while the text is drawn wait in the queue.
        GUI::SetQueueBusy(true);
        Render(context, first);
        GUI::SetQueueBusy(false);
    }
    if (shown)
        context.DrawPictureAt(*m_sprite, {0, 0});
    // Drawn after the picture, so the input line, a child, lies on top of the console's face.
    eDialog::Draw(context, bufferPass);
    // Texts held back while the flag was set are printed now; their redraw request makes them
    // visible at the next draw.
    GUI::FlushConsoleQueue();
}
