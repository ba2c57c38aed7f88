/*
 * Builds a drop-down choice from an input line and a picture button, both children, and a list box
 * that has no parent until it opens, when it becomes a modal child of the desktop. The list holds
 * the rows and the selection, while the input line carries a copy of the chosen text. The helpers
 * report to OnCommand, which tells them apart by source and answers with SetDropped or the combo's
 * own notifications. Select is the route that changes the choice, the text and the listeners
 * together; moving the list's selection directly is used for mere highlighting. OnCreate has to
 * come before any sizing, because Layout uses the input line without a check.
 */
#include "gui/eCombobox.h"

#include "core/eTextHelpers.h"
#include "device/eDeviceInput.h"
#include "device/eKeyNames.h"
#include "gui/eButton.h"
#include "gui/eDesktop.h"
#include "gui/eFocus.h"
#include "gui/eGroup.h"
#include "gui/eInputLine.h"
#include "gui/ePaintContext.h"
#include "gui/eSkinner.h"

#include <algorithm>

namespace {

constexpr int kKeyEscape = 1, kKeyEnter = 28, kKeyUp = 200, kKeyDown = 208;
constexpr int kLeftButton = 256;
constexpr int32_t kAllCodes = -1, kCommandAny = -1;
constexpr uint16_t kPressFlags = 0x1 | 0x4;

} // namespace

eCombobox::eCombobox() = default;

eCombobox::~eCombobox()
{
    // SetFrame made this combo the frame's skinner, so the frame must let go of it before the
    // combo's memory is gone.
    TakeBackSkinner(m_frame.Get());
    // A combo deleted without Destroy still takes its list with it.
    if (eListbox* list = m_list.Get())
        list->Destroy();
}

void eCombobox::OnCreate()
{
    eDialog::OnCreate();
    SetFillBackground(true);
    SetBuffered(true);
    SetInputFlag(InputFocusable, true);
    SetInputFlag(InputKeyRepeat, true);
    SetInputFlag(InputWheel, true);
    m_comboFlags |= ComboDropFrame;

    // Without a parent the list is neither drawn nor deleted with the combo's children, which is
    // why the destructor and Detach destroy it explicitly.
    eListbox* list = GUI::NewListbox(nullptr, {0, 0}, 16, {0, 0});
    list->SetScrollBarShown(false);
    list->SetAutoScrollBar(false);
    // Three routes lead from the list to OnCommand: its notifications, its mouse events and the
    // Escape key. OnCommand separates them by the command's kind.
    list->MapNotify(this, kAllCodes, kCommandAny);
    list->MapMouseEvents(this, kCommandAny, 0);
    list->BindKey(kKeyEscape, kCommandAny, this);
    m_list = list;

    // A read-only combo has the input line too, only hidden: GetText reads the text from it and
    // Layout takes the field's width from it.
    m_input = GUI::NewInputLine(this, 0, {0, 0});
    m_input->MapNotify(this, kAllCodes, kCommandAny);
    m_input->SetVisible(IsEditable());
    m_input->SetPosition(2, 0);

    const std::string picture = GetSkinText(KeyButton);
    m_button = GUI::NewPictureButton(this, picture, 0, 0);
    m_button->MapNotify(this, eButton::kNotifyClick, kCommandAny);

    // The list has no rows yet, so UpdateButton leaves the button disabled until OnCommand hears
    // of rows.
    m_comboFlags |= ComboButton;
    UpdateButton();
}

GUI::eStaticSkinner* eCombobox::GetStaticSkinner()
{
    static GUI::eStaticSkinner skinner(&eCombobox::InitSkinKeys);
    return &skinner;
}

void eCombobox::InitSkinKeys(GUI::eStaticSkinner& skinner)
{
    eDialog::InitSkinKeys(skinner);
    skinner.AddTextStyleKey(KeyButton, "combobox/button");
    skinner.AddColorKey(KeyModalFrame, "inputline/modal_frame_color");
    skinner.AddTextStyleKey(KeyDropOffset, "combobox/drop_offset");
}

const GUI::eStyleValue& eCombobox::GetValue(const eDialog* dialog, int key)
{
    // Key 1 is the one value the combo answers itself for a dialog it skins, such as the frame
    // from SetFrame; it changes colour while the combo is modal. Other keys come from that
    // dialog's own static skin.
    if (key == 1)
        return GetSkinValue(IsModal() ? KeyModalFrame : 1);
    return const_cast<eDialog*>(dialog)->GetStaticSkinValue(key);
}

int32_t eCombobox::DropOffset()
{
    // The gap between field and open list is a number kept as text in the skin; an empty text
    // means no gap.
    const std::string& text = GetSkinText(KeyDropOffset);
    return text.empty() ? 0 : Core::StringToInt(text.c_str());
}

bool eCombobox::ButtonShown() const
{
    return m_button && HasComboFlag(ComboButton);
}

// --- Rows

eListboxItem* eCombobox::AddItem(const std::string& text, int32_t position)
{
    eListbox* list = m_list.Get();
    if (!list)
        return nullptr;
    // Null when a listener removed the row meanwhile.
    eListboxItem* row = list->AddItem(text, position);
    // OnCommand uses this message to move the highlight of an open list along with the mouse.
    if (row)
        row->MapNotify(this, eListboxItem::kNotifyEnter, kCommandAny);
    return row;
}

eListboxItem* eCombobox::InsertItem(eListboxItem* row, int32_t position)
{
    eListbox* list = m_list.Get();
    if (!list)
        return nullptr;
    // The returned pointer replaces the caller's, since the row may be gone once the list has told
    // its listeners.
    row = list->InsertItem(row, position);
    if (row)
        row->MapNotify(this, eListboxItem::kNotifyEnter, kCommandAny);
    return row;
}

eListboxItem* eCombobox::GetItem(int32_t index) const
{
    eListbox* list = m_list.Get();
    return list ? list->GetItem(index) : nullptr;
}

int32_t eCombobox::FindItem(const std::string& text, bool byName) const
{
    eListbox* list = m_list.Get();
    return list ? list->FindItem(text, byName) : -1;
}

int32_t eCombobox::GetCount() const
{
    eListbox* list = m_list.Get();
    return list ? list->ItemCount() : 0;
}

int32_t eCombobox::GetSelected() const
{
    eListbox* list = m_list.Get();
    return list ? list->Selected() : -1;
}

// --- Choice

void eCombobox::Select(int32_t index)
{
    eListbox* list = m_list.Get();
    // Choosing the current row again is silent. SetDropped has to work around this when it closes
    // with a choice.
    if (!list || index == list->Selected())
        return;
    list->SetSelected(index);
    // The list refuses a row that is not there or cannot be selected: then
    // nothing was chosen and nothing is told.
    if (list->Selected() != index)
        return;
    eListboxItem* row = list->GetItem(-1);
    // The text is set before any notification goes out, so a listener calling GetText reads the
    // new choice. Without a row the line is emptied. An editable combo sends 5 first and then 3.
    if (m_input)
        m_input->SetText(row ? row->Text() : std::string());
    MarkDirty();
    if (IsEditable()) {
        if (m_input)
            m_input->MarkDirty();
        Notify(kNotifyText);
    }
    Notify(kNotifySelected);
}

void eCombobox::SetText(const std::string& text, bool byName)
{
    if (m_input && m_input->Text() != text)
        m_input->SetText(text);
    if (m_input)
        m_input->MarkDirty();
    Notify(kNotifyText);
    const int32_t found = FindItem(text, byName);
    // Free text that matches no row leaves an editable combo's selection alone. A read-only one
    // hands -1 to Select, which drops the present choice.
    if (IsEditable() && found < 0)
        return;
    // Notifications are held off during Select, so the caller's text is reported once, by the 5
    // above, and no 3 follows. The earlier flag is put back so that a combo already silenced stays
    // silent.
    const bool quiet = HasFlag(FlagNoNotify);
    SetFlagBits(FlagNoNotify, true);
    Select(found);
    SetFlagBits(FlagNoNotify, quiet);
}

const std::string& eCombobox::GetText() const
{
    static const std::string empty;
    return m_input ? m_input->Text() : empty;
}

void eCombobox::Clear()
{
    // Closing must come before the rows go: SetDropped returns at once on an empty list and would
    // leave it open.
    if (m_dropped)
        SetDropped(false, -1);
    eListbox* list = m_list.Get();
    // Read before the list is cleared; 3 is sent only when a choice was really lost.
    const bool had = list && list->Selected() >= 0;
    if (list)
        list->Clear();
    if (m_input)
        m_input->Clear();
    MarkDirty();
    if (had)
        Notify(kNotifySelected);
}

void eCombobox::SetDropped(bool open, int32_t index)
{
    // Modal editing ends before the list gets the modal state for itself.
    if (IsModal())
        SetModal(false);
    eListbox* list = m_list.Get();
    // An empty list can be neither opened nor closed here, so a caller that empties the list has
    // to close it first.
    if (!list || list->ItemCount() == 0)
        return;
    m_dropped = open;
    // With 20 rows and the default of 6 the list opens 6 rows high; with 3 rows it is only 3 high.
    const int32_t rows = std::min(list->ItemCount(), m_dropRows);
    int32_t code;
    if (open) {
        // Moving the mouse over the rows changes the list's selection, so the real choice is kept
        // here for a cancelled close and for drawing the field.
        m_indexAtDrop = list->Selected();
        list->SetSize(Width(), list->ItemHeight() * rows);
        list->SetAutoScrollBar(true);
        list->Layout();
        const int32_t d = DropOffset();
        int32_t y;
        GUI::eDesktop* desktop = GUI::GetDesktop();
        const int32_t desktopHeight = desktop ? desktop->Height() : GUI::GetScreenSize().y;
        // For example, a field whose lower edge is at screen y 600 on a desktop 600 high, with a
        // list of 96 and a gap of 2, needs 698. That exceeds 600, so y becomes -98 and the list
        // ends 2 above the field.
        if (HasComboFlag(ComboUpward) || desktopHeight < ToScreen({0, Height()}).y + list->Height() + d)
            y = -(list->Height() + d);
        else
            y = Height() + d;
        // The parent is set before the position, because the position is in the desktop's
        // coordinates: y is relative to the combo, goes to the screen and then into the desktop.
        list->SetParent(desktop);
        const Point2i at = ToScreen({0, y});
        list->SetPosition(desktop ? desktop->ToLocal(at) : at);
        list->SetModal(true);
        if (HasComboFlag(ComboDropFrame))
            m_dropFrame = GUI::NewFrame(list, -1);
        code = kNotifyOpened;
    } else {
        list->SetAutoScrollBar(false);
        list->SetScrollBarShown(false);
        list->Layout();
        list->SetModal(false);
        list->SetParent(nullptr);
        // A row that is not there is no choice: the old selection stays.
        if (index < 0 || index >= list->ItemCount() || index == m_indexAtDrop) {
            // Set on the list directly, so that taking back the highlight tells listeners nothing
            // of a new choice.
            list->SetSelected(m_indexAtDrop);
        } else {
            // Hovering has normally selected the chosen row already, and Select ignores an index
            // that is current. Opened at 1 and closed on 4, the list goes from 4 to -1 and back to
            // 4, and that last step sets the text and sends 3.
            list->SetSelected(-1);
            Select(index);
        }
        if (eDialog* frame = m_dropFrame.Get())
            frame->Destroy();
        m_dropFrame = nullptr;
        code = kNotifyClosed;
    }
    // Opened or closed is told before the keyboard focus moves, 6 after it.
    Notify(code);
    if (m_button)
        m_button->MarkDirty();
    // The member is read again instead of the parameter, since a listener of the notification
    // above may have opened or closed the list meanwhile.
    if (m_dropped)
        GUI::SetKeyboardFocus(list);
    else if (HasInputFlag(InputFocusable))
        GUI::SetKeyboardFocus(this);
    MarkDirty();
    Notify(kNotifyDropChanged);
}

// --- Commands and keys

void eCombobox::OnCommand(const GUI::eCommandEvent& event)
{
    eDialog::OnCommand(event);
    eListbox* list = m_list.Get();
    if (event.source && event.source == m_button) {
        // Index -1 means no choice, so a second press of the button cancels.
        SetDropped(!m_dropped, -1);
        return;
    }
    if (list && event.source == list) {
        if (event.kind == GUI::kCommandKey) {
            SetDropped(false, -1);
            Notify(kNotifyCancelled);
        } else if (event.kind == GUI::kCommandMouse) {
            // The flags sit in the upper 16 bits of the code: 0x00040000 shifts down to 0x4 and
            // cancels, while 0x00020000 gives 0x2 and is ignored.
            if ((uint32_t(event.code) >> 16) & kPressFlags) {
                SetDropped(false, -1);
                Notify(kNotifyCancelled);
            }
        } else if (event.code == eListbox::kNotifyRows) {
            if (m_dropped)
                SetDropped(false, -1);
            if (m_button)
                m_button->SetEnabled(IsEnabled() && list->ItemCount() > 0);
        } else if (event.code == eListbox::kNotifyActivated || event.code == eListbox::kNotifyReleased) {
            // Whichever of the two messages comes first closes the list and resets m_dropped, so
            // the other cannot choose a second time.
            if (m_dropped)
                SetDropped(false, list->Selected());
        }
        return;
    }
    if (m_input && event.source == m_input) {
        if (event.code == eInputLine::kNotifyEdited) {
            Notify(kNotifyText);
        } else if (event.code == eInputLine::kNotifyActivated) {
            Notify(kNotifyEditBegan);
            // A disabled combo has a read-only input line and so does not start modal editing.
            // OnModalChanged also refuses it when the combo is not editable.
            if (HasComboFlag(ComboModalEdit) && !m_input->IsReadOnly())
                SetModal(true);
        }
        return;
    }
    if (m_dropped && list && event.code == eListboxItem::kNotifyEnter) {
        // The cast and the owner check keep out other sources that use the same code number and
        // rows belonging to another list. This only highlights; the field and its listeners wait
        // for the close.
        if (auto* row = dynamic_cast<eListboxItem*>(event.source); row && row->List() == list)
            list->SetSelected(row->GetIndex());
    }
}

bool eCombobox::OnMouseDown(GUI::eInputEvent& event)
{
    eListbox* list = m_list.Get();
    switch (event.code) {
    case kKeyEscape:
        if (IsModal()) {
            // Escape and Enter both notify while the combo is still modal, then end the mode.
            Notify(kNotifyCancelled);
            SetModal(false);
            return true;
        }
        break;
    case kKeyEnter:
        if (IsModal()) {
            if (m_input)
                m_input->SetSelection(0, -1);
            Notify(kNotifyEditDone);
            SetModal(false);
            return true;
        }
        break;
    case kKeyUp:
        // With flag 0x8 the arrows leave the choice to the listener and the selection does not
        // move.
        if (HasComboFlag(ComboArrowNotify))
            Notify(kNotifyUp);
        else if (list)
            Select(list->FindStep(list->Selected(), eListbox::kStepBack));
        return true;
    case kKeyDown:
        // Alt must be the only modifier held; Ctrl+Alt+Down falls through to the plain Down
        // handling.
        if ((event.modifiers & Input::kModifierBits) == Input::kAlt) {
            if (!m_dropped)
                SetDropped(true, -1);
        } else if (HasComboFlag(ComboArrowNotify)) {
            Notify(kNotifyDown);
        } else if (list) {
            Select(list->FindStep(list->Selected(), eListbox::kStepForward));
        }
        return true;
    case kLeftButton:
        // In an editable combo a click on the field goes to the base class; there the button or
        // Alt+Down opens the list.
        if (IsEditable())
            break;
        SetDropped(true, -1);
        return true;
    default:
        break;
    }
    return eDialog::OnMouseDown(event);
}

void eCombobox::OnMouseWheel(int steps)
{
    eListbox* list = m_list.Get();
    if (m_dropped || !list)
        return;
    // From row 3 of 5, three steps give 6, clamped to 4. With nothing selected, one step gives 0.
    // An empty list also gives 0, which the test against the row count then rejects.
    const int32_t next = std::clamp(list->Selected() + steps, 0, std::max(list->ItemCount() - 1, 0));
    if (next != list->Selected() && next >= 0 && next < list->ItemCount())
        Select(next);
}

void eCombobox::OnModalChanged()
{
    const bool mayStay = HasComboFlag(ComboModalEdit) && HasComboFlag(ComboEditable);
    if (!mayStay) {
        // Without both flags the modal state is refused: the bit is cleared first, so the base
        // handler already sees a combo that is not modal.
        SetFlagBits(FlagModal, false);
        eDialog::OnModalChanged();
    } else {
        eDialog::OnModalChanged();
        if (m_input && IsModal()) {
            m_input->SetSelection(0, -1);
            GUI::SetKeyboardFocus(m_input);
        } else if (m_input) {
            GUI::SetKeyboardFocus(nullptr);
            m_input->ClearSelection();
            m_input->MarkDirty();
        }
    }
    MarkDirty();
}

// --- Size

void eCombobox::SetItemSize(int32_t width, int32_t height)
{
    // The input line starts at x 2, so taking 2 off makes it end exactly at the given width. A
    // width of 100 gives 98 from x 2, and Layout then puts the button at 100.
    if (m_input)
        m_input->SetSize(width - 2, height);
    if (eListbox* list = m_list.Get())
        list->SetItemSize(width, height);
    Layout();
}

void eCombobox::SetComboSize(const Point2i& size)
{
    // The given width includes a visible button: 118 with a button 18 wide leaves 100 for the
    // item.
    SetItemSize(size.x - (ButtonShown() && m_button->IsVisible() ? m_button->Width() : 0), size.y);
}

void eCombobox::Layout()
{
    eListbox* list = m_list.Get();
    const bool button = ButtonShown() && m_button->IsVisible();
    const int32_t c = std::max(list ? list->ItemHeight() : 0, button ? m_button->Height() : 0);
    if (button)
        m_button->SetPosition(m_input->X() + m_input->Width(), (c - m_button->Height()) / 2);
    m_input->SetPosition(2, (c - m_input->Height()) / 2);
    ApplyDropRows();
    SetSize(m_input->X() + m_input->Width() + (button ? m_button->Width() : 0), c);
}

void eCombobox::FitItemHeight()
{
    eListbox* list = m_list.Get();
    if (!list)
        return;
    int32_t height = 0;
    for (eListboxItem* row : list->Items()) {
        // A row needs room for its text and for the lower edge of its children: a child 20 high at
        // y 2 asks for 22.
        height = std::max(height, row->MeasureText(row->Text()).y);
        for (const eDialog* child : row->Children())
            height = std::max(height, child->Y() + child->Height());
    }
    SetItemSize(list->ItemWidth(), height);
}

void eCombobox::SetDropRows(int32_t rows)
{
    // An open list shows at least one row (none would hold the input unseen).
    m_dropRows = std::max(rows, int32_t(1));
    ApplyDropRows();
}

void eCombobox::ApplyDropRows()
{
    eListbox* list = m_list.Get();
    if (!list)
        return;
    // This is the full height whatever the number of rows; SetDropped cuts it down to the rows
    // present on opening.
    list->SetSize(list->ItemWidth(), list->RowPitch() * m_dropRows);
    list->Layout();
}

// --- Settings

void eCombobox::SetComboFlag(uint8_t bit, bool on)
{
    m_comboFlags = on ? uint8_t(m_comboFlags | bit) : uint8_t(m_comboFlags & ~bit);
    if (bit & ComboButton)
        UpdateButton();
    if (bit & ComboEditable)
        UpdateEditable();
}

void eCombobox::UpdateEditable()
{
    if (m_input)
        m_input->SetVisible(IsEditable());
    MarkDirty();
}

void eCombobox::UpdateButton()
{
    if (!m_button)
        return;
    eListbox* list = m_list.Get();
    m_button->SetEnabled(list && list->ItemCount() > 0);
    m_button->SetVisible(HasComboFlag(ComboButton));
}

void eCombobox::SetValidator(GUI::eInputValidator* validator)
{
    if (m_input)
        m_input->SetValidator(validator);
}

void eCombobox::SetTypeAhead(bool on)
{
    if (eListbox* list = m_list.Get())
        list->SetTypeAhead(on);
}

void eCombobox::SetFrame(eDialog* frame)
{
    // The former frame gives up the combo as its skinner first. Setting the same frame again skips
    // that.
    if (m_frame.Get() != frame)
        TakeBackSkinner(m_frame.Get());
    m_frame = frame;
    if (frame)
        frame->SetSkinner(this);
}

// --- State handlers

void eCombobox::OnEnabledChanged()
{
    eDialog::OnEnabledChanged();
    if (m_button)
        m_button->SetEnabled(IsEnabled());
    // A closed list keeps its own enabled state; only an open one follows the combo.
    if (eListbox* list = m_list.Get(); list && m_dropped)
        list->SetEnabled(IsEnabled());
    if (m_input)
        m_input->SetReadOnly(!IsEnabled());
}

void eCombobox::OnBufferAlphaChanged()
{
    eDialog::OnBufferAlphaChanged();
    const bool alpha = HasFlag(FlagBufferAlpha);
    // The list is not a child of the combo, so drawing settings like this one have to be handed on
    // to it.
    if (eListbox* list = m_list.Get())
        list->SetBufferAlpha(alpha);
    if (m_input)
        m_input->SetBufferAlpha(alpha);
}

void eCombobox::OnBackgroundChanged()
{
    eDialog::OnBackgroundChanged();
    if (eListbox* list = m_list.Get())
        list->SetFillBackground(HasFlag(FlagFillBackground));
}

void eCombobox::OnFocusChanged()
{
    // DrawSelection shows the row as selected only while the combo has the focus, so the field
    // must be drawn again on each change.
    eDialog::OnFocusChanged();
    if (eListbox* list = m_list.Get())
        list->MarkDirty();
    MarkDirty();
}

void eCombobox::Detach()
{
    // Clear below would otherwise send notifications to listeners in the middle of the teardown.
    SetFlagBits(FlagNoNotify, true);
    Clear();
    if (eListbox* list = m_list.Get())
        list->Destroy();
    // With the link emptied, the destructor does not destroy the list a second time.
    m_list = nullptr;
    // The frame is a sibling and may outlive the combo.
    TakeBackSkinner(m_frame.Get());
    eDialog::Detach();
}

// --- Drawing

void eCombobox::DrawSelection(GUI::ePaintContext& context, bool bufferPass)
{
    eListbox* list = m_list.Get();
    if (IsEditable() || !list)
        return;
    // While the list is open its selection follows the mouse; the field goes on showing the choice
    // from before.
    const int32_t index = m_dropped ? m_indexAtDrop : list->Selected();
    if (index < 0 || index >= list->ItemCount())
        return;
    eListboxItem* row = list->GetItem(index);
    // The row is borrowed: drawn in the combo's frame with the combo's focus
    // and enabled state, then given its own back.
    const bool selected = row->IsSelected(), enabled = row->IsEnabled();
    row->SetSelected(GUI::GetKeyboardFocus() == this);
    row->SetEnabled(IsEnabled());
    row->Draw(context, bufferPass);
    row->SetSelected(selected);
    row->SetEnabled(enabled);
}

void eCombobox::OnPaint(GUI::ePaintContext& context)
{
    DrawSelection(context, HasInputFlag(InputBufferPass));
}

void eCombobox::Draw(GUI::ePaintContext& context, bool bufferPass)
{
    eDialog::Draw(context, bufferPass);
    // A buffered combo gets its row through OnPaint instead. Here it is drawn after the base
    // class, so it lies on top of the background.
    if (IsVisible() && !HasFlag(FlagBuffered))
        DrawSelection(context, bufferPass);
}

namespace GUI {

eCombobox* NewCombobox(eDialog* parent, const Point2i& size, const Point2i& position)
{
    auto* combo = new eCombobox();
    combo->OnCreate();
    combo->SetParent(parent);
    combo->SetPosition(position);
    // The size comes last: it subtracts the button's width and places the input line, and both
    // exist only after OnCreate.
    combo->SetComboSize(size);
    return combo;
}

eDialog* NewComboFrame(eCombobox* combo, int margin)
{
    eDialog* frame = NewFrame(combo, margin);
    combo->SetFrame(frame);
    return frame;
}

} // namespace GUI
