/*
 * Edits one line of text in place and draws it with four static texts: before, inside and after
 * the selection, and the caret. Keys and mouse buttons both enter through OnMouseDown, which
 * changes the string through EditableText, compares it with a copy taken at the start and reports
 * one edit through OnTextEdited. That refreshes the completion list and notifies the owner.
 * SetText takes another path, OnTextChanged, which validates and puts the caret at the end. Caret,
 * selection and first visible character are indexes into the text, so code that shortens it must
 * bring them back in range.
 */
#include "gui/eInputLine.h"

#include "core/eAnsiCase.h"
#include "core/eFormat.h"
#include "core/eRGBAColor.h"
#include "device/eDeviceInput.h"
#include "device/eKeyNames.h"
#include "gui/eDesktop.h"
#include "gui/eFocus.h"
#include "gui/eFrontEndServices.h"
#include "gui/eGUI.h"
#include "gui/eInputCompletter.h"
#include "gui/eInputValidator.h"
#include "gui/eListbox.h"
#include "gui/ePaintContext.h"
#include "gui/eSkinner.h"
#include "gui/eStaticText.h"

#include <algorithm>
#include <cstdlib>
#include <limits>

namespace {

constexpr int32_t kKeyEscape = 1, kKeyBack = 14, kKeyTab = 15, kKeyReturn = 28, kKeyA = 30, kKeyC = 46,
                  kKeyV = 47, kKeyNumpadEnter = 156, kKeyHome = 199, kKeyUp = 200, kKeyPrior = 201,
                  kKeyLeft = 203, kKeyRight = 205, kKeyEnd = 207, kKeyDown = 208, kKeyNext = 209,
                  kKeyInsert = 210, kKeyDelete = 211;
// Buttons share the code range with keys and have one bit each, so kLeftButton also serves as a
// mask on HeldButtons.
constexpr int32_t kLeftButton = Input::kFirstMouseCode, kRightButton = Input::kFirstMouseCode << 1;
constexpr int kPartBefore = 0, kPartSelection = 1, kPartAfter = 2, kPartCaret = 3;
// The completion list: its row height and at most this many rows shown.
constexpr int kCompletionRow = 27, kCompletionRows = 10, kCompletionMinWidth = 150;

std::string ColouredStyle(const std::string& style, int32_t colour)
{
    // The colour is appended to the inside of a tag group; Markup adds the angle brackets later.
    return (Core::format("%1%c(%2%)") % style % ColorToText(eRGBAColor::FromWord(uint32_t(colour)))).str();
}

std::string Markup(const std::string& style, const std::string& text)
{
    // Style "abc" and text "hi" give "<abc>hi".
    return (Core::format("<%1%>%2%") % style % text).str();
}

// A text style from the skin is a whole tag group "<...>"; the line puts
// its inside into its own groups.
std::string StyleInside(std::string style)
{
    if (style.size() >= 2 && style.front() == '<' && style.back() == '>')
        style = style.substr(1, style.size() - 2);
    return style;
}

} // namespace

// The validator is used without a null test throughout, so it starts as the default one, and
// SetValidator puts that back for null.
eInputLine::eInputLine() : m_validator(GUI::g_defaultValidator) {}

eInputLine::~eInputLine()
{
    // The frame asks the line for its styles and may live longer, so it must stop pointing here.
    TakeBackSkinner(m_frame.Get());
    // The completion list is this line's alone: it goes with the line, so that
    // lines made and destroyed again and again leave no lists on the desktop.
    if (eListbox* list = CompletionList())
        list->Destroy();
}

eListbox* eInputLine::CompletionList() const
{
    return static_cast<eListbox*>(m_completionList.Get());
}

// --- Style.

GUI::eStaticSkinner* eInputLine::GetStaticSkinner()
{
    static GUI::eStaticSkinner skinner(&eInputLine::InitSkinKeys);
    return &skinner;
}

void eInputLine::InitSkinKeys(GUI::eStaticSkinner& skinner)
{
    eDialog::InitSkinKeys(skinner);
    skinner.AddTextStyleKey(KeyTextStyle, "inputline/text_style");
    skinner.AddColorKey(KeyReadOnlyText, "inputline/ro_text_color");
    skinner.AddColorKey(KeyDisabledText, "inputline/disabled_text_color");
    skinner.AddColorKey(KeyModalFrame, "inputline/modal_frame_color");
    skinner.AddTextStyleKey(KeyCursorChar, "inputline/cursor_char");
    skinner.AddTextStyleKey(KeyBlinkPeriod, "inputline/blink_period");
    skinner.AddColorKey(KeySelectionFace, "inputline/selection/face_color");
    skinner.AddColorKey(KeySelectionText, "inputline/selection/text_color");
    skinner.AddColorKey(KeyReadOnlySelectionFace, "inputline/selection/ro_face_color");
    skinner.AddColorKey(KeyReadOnlySelectionText, "inputline/selection/ro_text_color");
}

const GUI::eStyleValue& eInputLine::GetValue(const eDialog* dialog, int key)
{
    // The frame asks through the line, which is its skinner. It gets the modal colour while a
    // modal line has the focus, which is why focus changes mark the frame dirty.
    if (key == KeyFrame)
        return GetSkinValue(IsModal() && GUI::GetKeyboardFocus() == this ? KeyModalFrame : KeyFrame);
    return const_cast<eDialog*>(dialog)->GetStaticSkinValue(key);
}

std::string eInputLine::TextStyle()
{
    return GetSkinText(KeyTextStyle);
}

char eInputLine::GetCursorChar()
{
    const std::string& text = GetSkinText(KeyCursorChar);
    return text.empty() ? '|' : text[0];
}

int eInputLine::GetBlinkPeriod()
{
    const std::string& text = GetSkinText(KeyBlinkPeriod);
    // The skin gives seconds as text: "0.3" becomes 300 ms. Text that is no number reads as 0 and
    // falls to the default below.
    const double milliseconds = std::strtod(text.c_str(), nullptr) * 1000.0;
    // A skin without a period (none, not a number, below a millisecond)
    // blinks at half a second; one past the int range stops at its end.
    if (!(milliseconds >= 1.0))
        return 500;
    return int(std::min<double>(milliseconds, std::numeric_limits<int>::max()));
}

// --- Creation.

void eInputLine::OnCreate()
{
    eDialog::OnCreate();
    SetInputFlag(InputFocusable, true);
    SetInputFlag(InputKeyRepeat, true);
    SetFillBackground(true);
    for (eStaticText*& part : m_parts) {
        part = GUI::NewStaticText(this, std::string(), Point2i(0, 0));
        // The parts take their styles from the line through GetValue.
        part->SetSkinner(this);
    }
}

void eInputLine::OnBufferAlphaChanged()
{
    eDialog::OnBufferAlphaChanged();
    // The flag may change before OnCreate has made the parts, hence the null test.
    for (eStaticText* part : m_parts)
        if (part)
            part->SetBufferAlpha(HasFlag(FlagBufferAlpha));
}

Point2i eInputLine::GetNaturalSize()
{
    return {Width(), GUI::TextLineHeight(TextStyle())};
}

void eInputLine::Detach()
{
    SetLineFlag(LineModal, false);
    // The frame is a sibling and may outlive the line.
    TakeBackSkinner(m_frame.Get());
    eDialog::Detach();
}

// --- Settings.

void eInputLine::SetLineFlag(uint8_t bit, bool on)
{
    const uint8_t flags = on ? uint8_t(m_lineFlags | bit) : uint8_t(m_lineFlags & ~bit);
    if (flags == m_lineFlags)
        return;
    m_lineFlags = flags;
    MarkDirty();
}

void eInputLine::SetReadOnlyLook(bool on)
{
    SetLineFlag(LineReadOnlyLook, on);
}

uint8_t eInputLine::UpdateReadOnlyLook()
{
    // The caller gets the whole flag byte as it was before, not just the read-only bit.
    const uint8_t old = m_lineFlags;
    SetLineFlag(LineReadOnlyLook, IsReadOnly());
    return old;
}

void eInputLine::SetValidator(GUI::eInputValidator* validator)
{
    m_validator = validator ? validator : GUI::g_defaultValidator;
    // The text already in the line is filtered and cut at once, without an edit notification.
    Validate();
}

void eInputLine::SetCompleter(GUI::eInputCompletter* completer)
{
    m_completer.reset(completer);
}

void eInputLine::SetFrame(eDialog* frame)
{
    // The old frame gets its skinner back first; setting the same frame again leaves it bound.
    if (m_frame.Get() != frame)
        TakeBackSkinner(m_frame.Get());
    m_frame = frame;
    if (frame) {
        frame->SetSkinner(this);
        frame->MarkDirty();
    }
}

void eInputLine::SetBuffered(bool on)
{
    // The parts must exist, so this may be called only after OnCreate.
    for (eStaticText* part : m_parts)
        part->SetBuffered(on);
}

// --- Selection and caret.

std::pair<int32_t, int32_t> eInputLine::GetSelection() const
{
    // The anchor may lie on either side of the moving end, so the pair is sorted. Without a
    // selection both are -1.
    return {std::min(m_anchor, m_selectionEnd), std::max(m_anchor, m_selectionEnd)};
}

bool eInputLine::HasSelection() const
{
    // Equal indexes count as no selection even when they are not -1, as after Shift+Right and then
    // Shift+Left.
    return m_anchor != m_selectionEnd;
}

void eInputLine::ClearSelection()
{
    m_anchor = m_selectionEnd = -1;
    MarkDirty();
}

void eInputLine::SetSelection(int32_t anchor, int32_t end)
{
    const int32_t length = int32_t(Text().size());
    m_anchor = std::max(0, std::min(anchor, length));
    // A negative end means the end of the text, so (0, -1) selects everything; on an empty text
    // that is no selection. The caret stays where it is.
    m_selectionEnd = end < 0 ? length : std::min(end, length);
    MarkDirty();
}

void eInputLine::SetCaret(int32_t index)
{
    m_caret = index;
    ClampCaret();
    ShowCaret();
}

void eInputLine::ClampCaret()
{
    m_caret = std::max(0, std::min(m_caret, int32_t(Text().size())));
    ScrollToCaret(false);
}

void eInputLine::ShowCaret()
{
    // The blink starts over in its visible phase, so the caret stays solid for a full period after
    // each move or edit.
    m_lineFlags |= LineCaretPhase;
    SetTimer(kBlinkTimer, GetBlinkPeriod());
    MarkDirty();
}

// --- Text.

void eInputLine::OnTextChanged()
{
    // Validation comes first, so that the base handler sees the filtered text. Changes made
    // directly through EditableText do not come through here.
    Validate();
    eDialog::OnTextChanged();
    ClearSelection();
    MarkDirty();
    // Old indexes mean nothing in the new text. The view starts at 0 and ClampCaret scrolls it
    // until the caret at the end fits.
    m_firstVisible = 0;
    m_caret = int32_t(Text().size());
    ClampCaret();
}

int eInputLine::LengthLimit() const
{
    int limit = m_validator->MaxLength();
    // A negative length of the line's own is no limit of its own (and lifts no validator's).
    if (m_maxLength > 0)
        limit = std::min(limit, int(m_maxLength));
    return limit;
}

size_t eInputLine::Room() const
{
    const int limit = LengthLimit();
    if (limit <= 0)
        return std::string::npos;
    // With limit 10 and 7 characters the room is 3. A text already over the limit gives 0, where a
    // plain unsigned subtraction would wrap to a huge number.
    return size_t(limit) > Text().size() ? size_t(limit) - Text().size() : 0;
}

void eInputLine::ApplyLengthLimit()
{
    const int limit = LengthLimit();
    std::string& text = EditableText();
    if (limit > 0 && size_t(limit) < text.size())
        text.resize(size_t(limit));
    if (m_caret > int32_t(text.size()))
        m_caret = int32_t(text.size());
}

void eInputLine::Validate()
{
    // Filtering comes before cutting, so characters the validator removes do not use up the limit.
    m_validator->Filter(EditableText());
    ApplyLengthLimit();
}

void eInputLine::OnTextEdited()
{
    UpdateCompletion(0);
    Notify(kNotifyEdited);
}

void eInputLine::Clear()
{
    // Noted before the text is emptied, so clearing an empty line reports no edit.
    const bool had = !Text().empty();
    EditableText().clear();
    m_caret = m_firstVisible = 0;
    ClearSelection();
    MarkDirty();
    if (had)
        OnTextEdited();
}

// This does not look at the read-only state; the caller decides. OnMouseDown erases selections
// itself, because its own check at the end reports the edit and a call here would report it twice.
void eInputLine::DeleteSelection()
{
    const auto [start, end] = GetSelection();
    if (start < 0 || start == end)
        return;
    EditableText().erase(size_t(start), size_t(end - start));
    ClearSelection();
    MarkDirty();
    m_caret = start;
    ClampCaret();
    OnTextEdited();
}

void eInputLine::CopySelection()
{
    // A password's characters never reach the clipboard.
    if (IsPassword() || !HasSelection())
        return;
    const auto [start, end] = GetSelection();
    GUI::CopyToClipboard(Text().substr(size_t(start), size_t(end - start)));
}

void eInputLine::Paste()
{
    if (IsReadOnly())
        return;
    const std::string before = Text();
    if (HasSelection()) {
        const auto [start, end] = GetSelection();
        // The selection goes before the room is measured, so the characters it held make place for
        // the pasted ones. It is removed even when the clipboard has nothing usable.
        EditableText().erase(size_t(start), size_t(end - start));
        m_caret = start;
        ClearSelection();
    }
    std::string pasted = GUI::PasteFromClipboard();
    // Only what the validator takes moves the caret; a paste into a line near
    // its limit is cut to the room left, never the text after the caret.
    m_validator->Filter(pasted);
    // With limit 10, text "abcdefgh" and the caret at 2, pasting "12345" has room for 2: the text
    // becomes "ab12cdefgh" and the caret 4.
    if (pasted.size() > Room())
        pasted.resize(Room());
    m_caret = std::max(0, std::min(m_caret, int32_t(Text().size())));
    EditableText().insert(size_t(m_caret), pasted);
    m_caret += int32_t(pasted.size());
    // The pasted part passed the filter alone; the joined text must pass as well.
    Validate();
    ScrollToCaret(false);
    if (Text() != before)
        OnTextEdited();
    MarkDirty();
}

// --- Measuring.

const std::array<int, 256>& eInputLine::Advances()
{
    const std::string style = TextStyle();
    // The 256 widths are measured again only when the text style differs from the cached one.
    // Positions in the line are sums of these single widths.
    if (!m_advancesValid || style != m_advanceStyle) {
        for (int code = 0; code < 256; ++code)
            m_advances[size_t(code)] = GUI::TextAdvance(uint8_t(code), style);
        m_advanceStyle = style;
        m_advancesValid = true;
    }
    return m_advances;
}

int eInputLine::CharWidth(char c)
{
    // The cast to uint8_t keeps characters above 127 from becoming negative indexes where char is
    // signed.
    return Advances()[uint8_t(IsPassword() ? '*' : c)];
}

// Measures the characters from "from" up to but not including "to". An end past the text is cut to
// it, and a reversed range gives 0.
int eInputLine::TextWidth(size_t from, size_t to)
{
    const std::string& text = Text();
    to = std::min(to, text.size());
    const std::array<int, 256>& advances = Advances();
    // A password is measured as asterisks, like OnPaint draws it. The comparison keeps the
    // unsigned subtraction from wrapping.
    if (IsPassword())
        return to > from ? int(to - from) * advances[uint8_t('*')] : 0;
    int width = 0;
    for (size_t i = from; i < to; ++i)
        width += advances[uint8_t(text[i])];
    return width;
}

void eInputLine::ScrollToCaret(bool extraContext)
{
    const int32_t length = int32_t(Text().size());
    if (length == 0 || m_firstVisible >= length)
        m_firstVisible = 0;
    if (length == 0)
        return;
    const int glyph = Advances()[uint8_t(GetCursorChar())];
    // This is the caret's right edge, counted from the start of the text and not of the view.
    const int caretX = TextWidth(0, size_t(m_caret)) + glyph;
    int firstX = TextWidth(0, size_t(m_firstVisible));
    if (caretX - firstX > Width()) {
        // Leading characters leave the view until the caret fits. With 10 pixel characters, a 4
        // pixel caret, width 100 and the caret at index 15, caretX is 154 and the first visible
        // index becomes 6.
        while (m_firstVisible < length && caretX - firstX > Width())
            firstX += CharWidth(Text()[size_t(m_firstVisible++)]);
    } else if (caretX - firstX > glyph) {
        return;
    } else {
        // The caret is at or before the first visible character, so the view moves left until it
        // starts at the caret.
        while (m_firstVisible > 0 && caretX - firstX < glyph)
            firstX -= CharWidth(Text()[size_t(--m_firstVisible)]);
        if (extraContext)
            m_firstVisible = std::max(0, m_firstVisible - 8);
    }
}

int32_t eInputLine::CharIndexAtMouse()
{
    const int x = ToLocal(GUI::GetMousePosition()).x;
    const std::string& text = Text();
    int sum = 0;
    // Counting starts at the first visible character, because x is measured from the line's left
    // edge. With 10 pixel characters and first index 6, x 25 gives index 8. A pointer left of the
    // line gives the first visible index, one past the text gives its length.
    for (size_t i = size_t(std::max(m_firstVisible, 0)); i < text.size(); ++i) {
        sum += CharWidth(text[i]);
        if (sum > x)
            return int32_t(i);
    }
    return int32_t(text.size());
}

bool eInputLine::IsWordChar(char c)
{
    return Core::IsAnsiAlphaNumeric((unsigned char)c);
}

int32_t eInputLine::FindWordBoundary(int direction) const
{
    const std::string& text = Text();
    int32_t i = m_caret;
    const int32_t length = int32_t(text.size());
    // To the left, spaces are skipped and then one run of word characters or of other signs: in
    // "foo bar" followed by two spaces, 9 leads to 4.
    if (direction < 0) {
        while (i > 0 && text[size_t(i - 1)] == ' ')
            --i;
        if (i > 0 && IsWordChar(text[size_t(i - 1)])) {
            while (i > 0 && IsWordChar(text[size_t(i - 1)]))
                --i;
        } else {
            while (i > 0 && text[size_t(i - 1)] != ' ' && !IsWordChar(text[size_t(i - 1)]))
                --i;
        }
        return i;
    }
    // To the right, the spaces after the run are skipped too, so the caret lands on the next word:
    // "foo  bar" goes from 0 to 5.
    while (i < length && text[size_t(i)] == ' ')
        ++i;
    if (i < length && IsWordChar(text[size_t(i)])) {
        while (i < length && IsWordChar(text[size_t(i)]))
            ++i;
    } else {
        while (i < length && text[size_t(i)] != ' ' && !IsWordChar(text[size_t(i)]))
            ++i;
    }
    while (i < length && text[size_t(i)] == ' ')
        ++i;
    return i;
}

// This erases without notifying or repainting, which OnMouseDown does afterwards. Its steps differ
// from FindWordBoundary: of other signs it takes one at a time, so "a--" becomes "a-", and to the
// right it leaves the spaces after the word. The caret must lie within the text.
void eInputLine::DeleteWord(int direction)
{
    if (IsReadOnly())
        return;
    std::string& text = EditableText();
    const int32_t length = int32_t(text.size());
    if (direction < 0) {
        int32_t i = m_caret;
        while (i > 0 && text[size_t(i - 1)] == ' ')
            --i;
        if (i > 0) {
            if (IsWordChar(text[size_t(i - 1)])) {
                while (i > 0 && IsWordChar(text[size_t(i - 1)]))
                    --i;
            } else {
                --i;
            }
        }
        text.erase(size_t(i), size_t(m_caret - i));
        m_caret = i;
        return;
    }
    int32_t i = m_caret;
    while (i < length && text[size_t(i)] == ' ')
        ++i;
    if (i < length) {
        if (IsWordChar(text[size_t(i)])) {
            while (i < length && IsWordChar(text[size_t(i)]))
                ++i;
        } else {
            ++i;
        }
    }
    text.erase(size_t(m_caret), size_t(i - m_caret));
}

// --- Editing sessions.

void eInputLine::Activate()
{
    if (IsModal() && !IsReadOnly()) {
        // With the mouse captured, a press outside the line still arrives in HandleMouseButton,
        // which then ends the session.
        GUI::SetMouseCapture(this);
        if (eDialog* frame = m_frame.Get())
            frame->MarkDirty();
        SetSelection(0, -1);
    }
    Notify(kNotifyActivated);
    GUI::SetKeyboardFocus(this);
}

// Ends an editing session; true means the key is used up. A modal line gives up capture and focus
// before it notifies, so the listener finds the session over and may set a new focus. A line with
// idle notification sends the code and keeps the focus. Any other line sends kNotifyReturn,
// whatever the code, and lets the key go on.
bool eInputLine::Finish(int32_t code)
{
    if (IsModal()) {
        GUI::ReleaseMouseCapture(this);
        GUI::SetKeyboardFocus(nullptr);
        Notify(code);
        return true;
    }
    if (HasIdleNotify()) {
        Notify(code);
        return true;
    }
    Notify(kNotifyReturn);
    return false;
}

void eInputLine::OnFocusChanged()
{
    eDialog::OnFocusChanged();
    const bool focused = GUI::GetKeyboardFocus() == this;
    if (!focused)
        ClearSelection();
    else if (IsModal())
        Activate();
    // Runs after Activate, whose selection of the whole text survives, since gaining focus moves
    // just the caret.
    UpdateCaretOnFocus();
    if (eDialog* frame = m_frame.Get())
        frame->MarkDirty();
}

void eInputLine::OnVisibleChanged()
{
    eDialog::OnVisibleChanged();
    UpdateCaretOnFocus();
    // The list on the desktop does not outstay a line that went out of sight (a closed console).
    if (!IsVisibleInTree())
        HideCompletion();
}

void eInputLine::UpdateCaretOnFocus()
{
    if (GUI::GetKeyboardFocus() == this && IsVisibleInTree()) {
        m_caret = int32_t(Text().size());
        ClampCaret();
        ShowCaret();
    } else {
        ClearSelection();
        KillTimer(kBlinkTimer);
        m_lineFlags &= uint8_t(~LineCaretPhase);
    }
}

void eInputLine::OnEnabledChanged()
{
    eDialog::OnEnabledChanged();
    if (IsEnabled())
        UpdateCompletion(0);
    else
        HideCompletion();
}

void eInputLine::OnTimer(int id)
{
    if (id == kBlinkTimer) {
        // The phase flips and the period is read anew, so a changed skin takes effect at the next
        // blink.
        m_lineFlags ^= LineCaretPhase;
        SetTimer(kBlinkTimer, GetBlinkPeriod());
        MarkDirty();
        return;
    }
    if (id == kIdleTimer) {
        // Each key or button sets this timer anew in OnMouseDown, so the notification comes once
        // input has paused.
        Notify(kNotifyIdle);
        return;
    }
    eDialog::OnTimer(id);
}

void eInputLine::OnCommand(const GUI::eCommandEvent& event)
{
    eDialog::OnCommand(event);
    // UpdateCompletion maps the list's activation to this command, so choosing an entry there does
    // the same as Tab here.
    if (event.command == kCommandAcceptCompletion)
        UpdateCompletion(1);
}

// --- Completion.

bool eInputLine::IsCompletionShown() const
{
    const eListbox* list = CompletionList();
    return list && list->IsVisible() && list->Parent();
}

void eInputLine::HideCompletion()
{
    eListbox* list = CompletionList();
    if (!list)
        return;
    list->SetVisible(false);
    // A click in the list focused it: typing goes on in the line (or, when the
    // line cannot take it, wherever no focus leads), never in the hidden list.
    if (GUI::GetKeyboardFocus() == list)
        GUI::SetKeyboardFocus(GUI::CanTakeFocus(this) && IsVisibleInTree() ? this : nullptr);
}

// Mode 0 refills and shows the list for the current text; mode 1 puts the chosen entry into the
// line. The completer is asked in both modes, and no candidates means the list is hidden.
void eInputLine::UpdateCompletion(int mode)
{
    if (!m_completer)
        return;
    std::vector<std::string> candidates;
    m_completer->Complete(mode, Text(), candidates);
    eListbox* list = CompletionList();
    if (candidates.empty()) {
        HideCompletion();
        return;
    }
    if (mode == 1) {
        // Accepting needs a list in view; without one there is no entry to take.
        eListboxItem* item = IsCompletionShown() ? list->GetItem(-1) : nullptr;
        if (!item)
            return;
        const std::string before = Text();
        SetText(item->Text() + " ");
        m_caret = int32_t(Text().size());
        ClearSelection();
        ClampCaret();
        // Hidden before the edit is reported, because OnTextEdited may open the list again for the
        // new text.
        HideCompletion();
        // The validator may have cut the entry back to the old text; then nothing was edited.
        if (Text() != before)
            OnTextEdited();
        return;
    }
    GUI::eDesktop* desktop = GUI::GetDesktop();
    if (!desktop)
        return;
    int holder = 0;
    // Each return from here on must restore the skin, including the one after a failed creation.
    GUI::SelectSkin(holder, "main_menu_skin");
    if (!list) {
        list = GUI::NewMenuListbox(desktop, Point2i(0, 0));
        if (!list)
            return GUI::RestoreSkin(holder);
        list->SetFillBackground(true);
        list->SetName("input_completter");
        // Mapped once, when the list is made; later updates reuse the same list.
        list->MapNotify(this, eListbox::kNotifyActivated, kCommandAcceptCompletion);
        m_completionList = list;
    }
    list->SetParent(nullptr);
    desktop->AddChild(list);
    // The list is a child of the desktop, so the line's place is converted to screen coordinates;
    // the list stands 7 pixels below the line.
    const Point2i at = ToScreen(Point2i(0, 0));
    list->SetPosition(at.x, at.y + Height() + 7);
    list->Clear();
    int widest = 0;
    const std::string style = list->GetSkinText(2);
    for (const std::string& candidate : candidates) {
        GUI::AddMenuListText(list, candidate);
        widest = std::max(widest, GUI::MeasureText(candidate, style).x);
    }
    const int rows = std::min(int(candidates.size()), kCompletionRows);
    // 3 candidates give a height of 81, 25 stop at ten rows and 270. A widest text of 90 gives the
    // minimum width 150, one of 200 gives 220.
    list->SetSize(std::max(kCompletionMinWidth, widest + 20), kCompletionRow * rows);
    list->Layout();
    // The best candidate comes first, so Tab takes it unless the arrow keys moved on.
    list->SetSelected(0);
    list->SetVisible(true);
    GUI::RestoreSkin(holder);
}

// --- Keys and mouse.

bool eInputLine::OnMouseDown(GUI::eInputEvent& event)
{
    // These copies decide at the end whether the text changed or just the caret moved. The cases
    // below therefore edit without notifying.
    const std::string before = Text();
    const int32_t caretBefore = m_caret;
    if (HasIdleNotify())
        SetTimer(kIdleTimer, kIdleMs);
    const int32_t modifiers = event.modifiers & Input::kModifierBits;
    const bool shift = (modifiers & Input::kShift) != 0;
    const bool ctrl = (modifiers & Input::kCtrl) != 0;
    const bool alt = (modifiers & Input::kAlt) != 0;
    const int32_t code = event.code;
    // Holds the line across notifications whose listeners may destroy it.
    GUI::eDispatchScope scope(this);
    bool handled = false;

    switch (code) {
    case kKeyEscape:
        if (Finish(kNotifyCancel))
            return true;
        break;
    case kKeyReturn:
    case kKeyNumpadEnter:
        if (Finish(kNotifyCommit))
            return true;
        break;
    // A selection goes first, whatever the modifiers. Otherwise Ctrl deletes a word, Alt the whole
    // text, and no modifier one character.
    case kKeyBack:
        if (IsReadOnly())
            break;
        if (HasSelection()) {
            const auto [start, end] = GetSelection();
            EditableText().erase(size_t(start), size_t(end - start));
            m_caret = start;
            m_anchor = m_selectionEnd = -1;
        } else if (ctrl) {
            DeleteWord(-1);
        } else if (alt) {
            EditableText().clear();
            m_caret = 0;
        } else if (m_caret > 0) {
            EditableText().erase(size_t(m_caret - 1), 1);
            --m_caret;
        }
        break;
    case kKeyTab:
        // With a completer set, Tab is used up even when there is nothing to accept.
        if (m_completer) {
            UpdateCompletion(1);
            return true;
        }
        break;
    case kKeyHome:
        if (!ctrl && !alt)
            m_caret = 0;
        break;
    case kKeyEnd:
        if (!ctrl && !alt)
            m_caret = int32_t(Text().size());
        break;
    case kKeyLeft:
        m_caret = ctrl ? FindWordBoundary(-1) : std::max(0, m_caret - 1);
        break;
    case kKeyRight:
        m_caret = ctrl ? FindWordBoundary(1) : std::min(int32_t(Text().size()), m_caret + 1);
        break;
    case kKeyDelete:
        if (HasSelection()) {
            // Shift+Delete copies before it erases. On a read-only line it copies and erases
            // nothing.
            if (shift)
                CopySelection();
            if (!IsReadOnly()) {
                const auto [start, end] = GetSelection();
                EditableText().erase(size_t(start), size_t(end - start));
                m_caret = start;
                m_anchor = m_selectionEnd = -1;
            }
        } else if (!IsReadOnly()) {
            if (ctrl)
                DeleteWord(1);
            else if (m_caret < int32_t(Text().size()))
                EditableText().erase(size_t(m_caret), 1);
        }
        break;
    case kLeftButton:
        return HandleMouseButton(event);
    case kRightButton:
        // A press outside cancels and returns false so it can go on to others; one inside is
        // swallowed.
        if (!HitTest(ToLocal(GUI::GetMousePosition()))) {
            Finish(kNotifyCancel);
            return false;
        }
        return true;
    default:
        break;
    }

    // The modifiers are compared as a whole, so Ctrl+Shift+V is not a paste.
    if (modifiers != 0) {
        if (modifiers == Input::kShift && code == kKeyInsert) {
            Paste();
            return true;
        }
        if (modifiers == Input::kCtrl) {
            if (code == kKeyA) {
                SetSelection(0, -1);
                return true;
            }
            if (code == kKeyC || code == kKeyInsert) {
                CopySelection();
                return true;
            }
            if (code == kKeyV) {
                Paste();
                return true;
            }
        }
    } else if (IsCompletionShown()) {
        eListbox* list = CompletionList();
        int step = 0;
        switch (code) {
        case kKeyUp: step = eListbox::kStepBack; break;
        case kKeyPrior: step = eListbox::kStepBack | eListbox::kStepPage; break;
        case kKeyDown: step = eListbox::kStepForward; break;
        case kKeyNext: step = eListbox::kStepForward | eListbox::kStepPage; break;
        default: break;
        }
        // Keys that do not move through the list, such as Left or a letter, go on to the editing
        // below.
        if (step != 0) {
            list->SetSelected(list->FindStep(list->Selected(), step));
            return true;
        }
    }

    // Home and End with Ctrl or Alt do nothing here: they are left to the owner
    // (the console scrolls with them).
    const bool homeOrEnd = (code == kKeyHome || code == kKeyEnd) && !ctrl && !alt;
    // These keys count as handled even when they change nothing, so Backspace in an empty line
    // does not reach the owner. With Shift held they count only when text or caret changed.
    const bool editingKey =
        !shift && (code == kKeyBack || homeOrEnd || code == kKeyLeft || code == kKeyRight || code == kKeyDelete);
    bool typed = false;
    char c = 0;
    // A full line takes no character (the limit would cut the end of its text
    // instead), unless it replaces a selection.
    if (!editingKey && !IsReadOnly() && code < Input::kFirstMouseCode &&
        m_validator->TranslateKey(code, event.modifiers, c) && (HasSelection() || Room() > 0)) {
        typed = true;
        if (HasSelection()) {
            const auto [start, end] = GetSelection();
            EditableText().erase(size_t(start), size_t(end - start));
            m_caret = start;
            m_anchor = m_selectionEnd = -1;
        }
        m_caret = std::max(0, std::min(m_caret, int32_t(Text().size())));
        EditableText().insert(size_t(m_caret), 1, c);
        ++m_caret;
        ApplyLengthLimit();
    }

    const bool changed = Text() != before;
    if (changed) {
        OnTextEdited();
        ShowCaret();
        handled = true;
    } else if (editingKey || m_caret != caretBefore) {
        ShowCaret();
        handled = true;
    }
    if (handled && !typed) {
        // Shift moves the selection's end; a cut (Shift+Delete) leaves none.
        if (shift && !changed) {
            // The first shifted move anchors where the caret was. From 5, two steps left give
            // anchor 5 and end 3, which GetSelection reports as 3 to 5.
            if (m_anchor == -1)
                m_anchor = caretBefore;
            m_selectionEnd = m_caret;
        } else if (!shift) {
            m_anchor = m_selectionEnd = -1;
        }
    }
    ScrollToCaret(true);
    MarkDirty();
    if (handled)
        return true;
    // Whatever neither changed the line nor counts as an editing key goes to the base class.
    return eDialog::OnMouseDown(event);
}

bool eInputLine::HandleMouseButton(GUI::eInputEvent& event)
{
    const bool focused = GUI::GetKeyboardFocus() == this;
    if (event.flags & Device::Input::kDoublePressed) {
        if (focused) {
            m_caret = int32_t(Text().size());
            SetSelection(0, -1);
        } else {
            Activate();
            m_caret = CharIndexAtMouse();
        }
        MarkDirty();
        return true;
    }
    if (!HitTest(ToLocal(GUI::GetMousePosition()))) {
        // Returning false after the session has ended lets the same click reach what lies outside.
        Finish(CommitsOnOutsideClick() ? kNotifyCommit : kNotifyCancel);
        return false;
    }
    if (!focused)
        Activate();
    m_caret = CharIndexAtMouse();
    // Must follow Activate, which selects the whole text of a modal line.
    ClearSelection();
    m_lineFlags |= LineSelecting;
    // The capture keeps the moves of a drag coming when the pointer leaves the line.
    GUI::SetMouseCapture(this);
    ShowCaret();
    return true;
}

void eInputLine::OnMouseMove()
{
    eDialog::OnMouseMove();
    if (!(m_lineFlags & LineSelecting) || !(Device::Input::Mouse().HeldButtons() & kLeftButton))
        return;
    const int32_t previous = m_caret;
    m_caret = CharIndexAtMouse();
    // On the first move the old caret is the index of the press. A press at 3 dragged to 7 selects
    // 3 to 7, and dragging back past 3 leaves the anchor there.
    if (m_anchor == -1)
        m_anchor = previous;
    m_selectionEnd = m_caret;
    if (m_caret != previous)
        ShowCaret();
    ScrollToCaret(true);
    MarkDirty();
}

void eInputLine::OnLeftClick()
{
    eDialog::OnLeftClick();
    if (!(m_lineFlags & LineSelecting))
        return;
    // A modal line holds the capture for its whole session, so the end of a drag must not release
    // it.
    if (!IsModal())
        GUI::ReleaseMouseCapture(this);
    m_lineFlags &= uint8_t(~LineSelecting);
}

// --- Painting.

void eInputLine::SetPart(int index, const std::string& markup, const Point2i& position, const Point2i& size,
                         bool shown)
{
    eStaticText* part = m_parts[index];
    if (!part)
        return;
    // Painting runs this for all four parts each time, so text, place and size are written only
    // where they differ.
    if (part->Text() != markup)
        part->SetText(markup);
    if (part->Position() != position)
        part->SetPosition(position);
    if (part->Size() != size)
        part->SetSize(size.x, size.y);
    part->SetVisible(shown);
}

void eInputLine::OnPaint(GUI::ePaintContext& context)
{
    const std::string style = StyleInside(TextStyle());
    const std::string& text = Text();
    // The parts receive asterisks in place of a password, never its characters.
    const std::string shown = IsPassword() ? std::string(text.size(), '*') : text;
    const int32_t first = std::max(0, std::min(m_firstVisible, int32_t(shown.size())));
    int32_t last = first;
    for (int sum = 0; last < int32_t(shown.size());) {
        const int w = CharWidth(shown[size_t(last)]);
        // Characters are taken while their sum stays below the width: 10 pixel characters in a
        // width of 100 show 9.
        if (sum + w >= Width())
            break;
        sum += w;
        ++last;
    }
    const bool readOnlyLook = HasReadOnlyLook();
    const std::string plainStyle = readOnlyLook ? ColouredStyle(style, GetSkinColor(KeyReadOnlyText)) : style;
    auto slice = [&](int32_t a, int32_t b) { return shown.substr(size_t(a), size_t(std::max(0, b - a))); };

    auto [s0, s1] = GetSelection();
    // The selection is cut to the visible part: 3 to 8 with 6 to 15 in view leaves 6 to 8. No
    // selection, -1 on both ends, gives s1 below s0 and takes the plain branch.
    s0 = std::max(s0, first);
    s1 = std::min(s1, last);
    const int height = Height();
    if (IsEnabled() && s0 < s1) {
        const int x0 = TextWidth(size_t(first), size_t(s0));
        const int selectedWidth = TextWidth(size_t(s0), size_t(s1));
        const int32_t selectedText = GetSkinColor(readOnlyLook ? KeyReadOnlySelectionText : KeySelectionText);
        SetPart(kPartBefore, Markup(plainStyle, slice(first, s0)), {0, 0}, {x0, height}, first < last);
        SetPart(kPartSelection, Markup(ColouredStyle(style, selectedText), slice(s0, s1)), {x0, 0},
                {selectedWidth, height}, true);
        SetPart(kPartAfter, Markup(plainStyle, slice(s1, last)), {x0 + selectedWidth, 0},
                {std::max(0, Width() - x0 - selectedWidth), height}, true);
        const int32_t face = GetSkinColor(readOnlyLook ? KeyReadOnlySelectionFace : KeySelectionFace);
        context.FillRect({x0, 0, x0 + selectedWidth - 1, height}, uint32_t(face));
    } else {
        std::string partStyle = style;
        // The disabled colour goes before the read-only one.
        if (!IsEnabled())
            partStyle = ColouredStyle(style, GetSkinColor(KeyDisabledText));
        else if (readOnlyLook)
            partStyle = plainStyle;
        SetPart(kPartBefore, Markup(partStyle, slice(first, last)), {0, 0}, Size(), first < last);
        SetPart(kPartSelection, std::string(), {0, 0}, {0, 0}, false);
        SetPart(kPartAfter, std::string(), {0, 0}, {0, 0}, false);
    }
    const bool caretShown = (m_lineFlags & LineCaretPhase) && GUI::GetKeyboardFocus() == this;
    const std::string caret = Markup(style, std::string(1, GetCursorChar()));
    // A caret left of the view is measured from the first visible character, which gives x 0.
    const int caretX = TextWidth(size_t(first), size_t(std::max(first, m_caret)));
    SetPart(kPartCaret, caret, {caretX, 0}, {-1, -1}, caretShown);
}

namespace GUI {

eInputLine* NewInputLine(eDialog* parent, int width, const Point2i& position)
{
    auto* line = new eInputLine();
    line->OnCreate();
    line->SetParent(parent);
    line->SetPosition(position);
    // The height is that of one line of the text style, so the caller chooses just the width.
    line->SetSize(width, line->GetNaturalSize().y);
    return line;
}

} // namespace GUI
