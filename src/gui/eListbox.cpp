/*
 * Shows a scrolling column of rows with one selection index, driven by mouse, keys, wheel and
 * typed text. Mouse input mapped to a row becomes a row notification, which reaches the list
 * through OnCommand and OnItemNotify and mostly ends in SetSelected. m_items holds the rows in
 * order, and a row's m_list points back to the list until the row leaves it. m_firstVisible is the
 * top row and is kept in step with the scroll bar's value. Changes mark the list dirty, and
 * PlaceRows makes the rows in view its children at the next paint.
 */
#include "gui/eListbox.h"

#include "core/eAnsiCase.h"
#include "core/eRectPacker.h"
#include "device/eDeviceInput.h"
#include "device/eKeyNames.h"
#include "gui/eContextMenu.h"
#include "gui/eDesktop.h"
#include "gui/eFocus.h"
#include "gui/eInputValidator.h"
#include "gui/ePaintContext.h"
#include "gui/eScroller.h"
#include "gui/eSkinner.h"
#include "io/eResourceName.h"

#include <algorithm>

namespace {

namespace In = Device::Input;

constexpr int kKeyEnter = 28, kKeyHome = 199, kKeyUp = 200, kKeyPrior = 201, kKeyEnd = 207, kKeyDown = 208,
              kKeyNext = 209;
constexpr int32_t kLeftButton = Input::kFirstMouseCode, kRightButton = Input::kFirstMouseCode << 1;
// Press, release, double press, move, enter, leave.
constexpr int32_t kRowMouseMask = In::kPressed | In::kReleased | In::kDoublePressed | In::kMotion | In::kEnter |
                                  In::kLeave;

// The row takes over the mouse input of a dialog and its descendants.
void MapInputToItem(eDialog* dialog, eListboxItem* row)
{
    dialog->MapMouseEvents(row, eListboxItem::kCommandMouse, kRowMouseMask);
    for (eDialog* child : dialog->Children())
        MapInputToItem(child, row);
}

} // namespace

// --- Rows.

eListboxItem::~eListboxItem()
{
    // m_list is cleared first, so List() already answers null while ForgetItem runs. A row taken
    // out by RemoveItem, Clear or the list's destructor has no m_list left and skips the call.
    if (eListbox* list = m_list) {
        m_list = nullptr;
        list->ForgetItem(this);
    }
}

eListbox* eListboxItem::List() const
{
    return m_list;
}

void eListboxItem::Refresh()
{
    MarkDirty();
}

int32_t eListboxItem::GetRow()
{
    return m_index;
}

void eListboxItem::SetSelected(bool on)
{
    if (on == m_selected)
        return;
    m_selected = on;
    Refresh();
}

void eListboxItem::OnCreate()
{
    eDialog::OnCreate();
    SetInputFlag(InputBufferPass, true);
    MapInputToItem(this, this);
    SetFlagBits(FlagOwnSkinner, true);
}

// Children that join after OnCreate are mapped here together with their descendants, so a press on
// a dialog inside the row still counts as a press on the row.
void eListboxItem::OnChildAdded(eDialog* child)
{
    eDialog::OnChildAdded(child);
    if (m_forwardChildInput)
        MapInputToItem(child, this);
}

void eListboxItem::OnCommand(const GUI::eCommandEvent& event)
{
    eDialog::OnCommand(event);
    if (event.kind != GUI::kCommandMouse || event.command != kCommandMouse)
        return;
    // The event flags sit in the upper 16 bits and the button in the lower 16: 0x00020001 would be
    // flag value 2 with button code 1. The chain below sends at most one notification, and motion
    // wins over the flags tested after it.
    const uint32_t flags = uint32_t(event.code) >> 16;
    const int32_t button = int32_t(event.code & 0xFFFF);
    // One dialog may be destroyed by its listeners: this row stays alive meanwhile.
    GUI::eDispatchScope scope(this);
    if (flags & In::kMotion)
        Notify(kNotifyMove);
    else if (flags & In::kEnter)
        Notify(kNotifyEnter);
    else if (flags & In::kLeave)
        Notify(kNotifyLeave);
    else if (flags & In::kPressed)
        Notify(button == kRightButton ? kNotifyRightPress : kNotifyLeftPress);
    else if (flags & In::kReleased)
        Notify(button == kRightButton ? kNotifyRightRelease : kNotifyLeftRelease);
    else if (flags & In::kDoublePressed) {
        // A quick second press on a row that is not selected is a press.
        if (button == kLeftButton && m_selected)
            Notify(kNotifyDoublePress);
        else
            Notify(button == kRightButton ? kNotifyRightPress : kNotifyLeftPress);
    }
}

// Picks the look by the row's state: key 0 stands for the face and key 2 for the text, each mapped
// to a normal, disabled, selected or focused entry. Selection outranks disabling, so a selected
// row that is disabled keeps the selected look. A row without a list gets its value for the key
// unmapped, and keys other than these two and the shrink are looked up on the dialog passed in.
const GUI::eStyleValue& eListboxItem::GetValue(const eDialog* dialog, int key)
{
    if (key != 0 && key != 2 && key != KeySelectionShrink)
        return const_cast<eDialog*>(dialog)->GetStaticSkinValue(key);
    if (!m_list || key == KeySelectionShrink)
        return GetSkinValue(key);
    const bool focused = m_list->HasFocus();
    int mapped;
    if (m_selected)
        mapped = focused ? (key == 2 ? KeyTextFocused : KeyFaceFocused) : (key == 2 ? KeyTextSelected : KeyFaceSelected);
    else if (IsEnabledInTree())
        mapped = key == 2 ? KeyTextNormal : KeyFaceNormal;
    else
        mapped = key == 2 ? KeyTextDisabled : KeyFaceDisabled;
    return GetSkinValue(mapped);
}

void eListboxItem::OnPaint(GUI::ePaintContext& context)
{
    const int shrink = GetSkinColor(KeySelectionShrink);
    // Only a selected row paints a face; the others leave what is behind them showing.
    if (m_selected)
        context.FillRect({0, shrink, Width(), Height() - shrink}, uint32_t(GetSkinColor(0)));
    if (Text().empty())
        return;
    const int offset = GetSkinColor(KeyTextOffset);
    context.PushClip({offset, shrink, Width() - offset, Height() - shrink}, 0);
    context.DrawText(Text(), GetSkinText(2));
    context.Pop();
}

GUI::eStaticSkinner* eListboxItem::GetStaticSkinner()
{
    static GUI::eStaticSkinner skinner(&eListboxItem::InitSkinKeys);
    return &skinner;
}

void eListboxItem::InitSkinKeys(GUI::eStaticSkinner& skinner)
{
    eDialog::InitSkinKeys(skinner);
    skinner.AddTextStyleKey(KeyTextNormal, "listbox/item/text_style/normal");
    skinner.AddTextStyleKey(KeyTextSelected, "listbox/item/text_style/selected");
    skinner.AddTextStyleKey(KeyTextFocused, "listbox/item/text_style/focused");
    skinner.AddTextStyleKey(KeyTextDisabled, "listbox/item/text_style/disabled");
    skinner.AddColorKey(KeyFaceNormal, "listbox/item/face_color/normal");
    skinner.AddColorKey(KeyFaceSelected, "listbox/item/face_color/selected");
    skinner.AddColorKey(KeyFaceFocused, "listbox/item/face_color/focused");
    skinner.AddColorKey(KeyFaceDisabled, "listbox/item/face_color/disabled");
    skinner.AddIntKey(KeySelectionShrink, "listbox/item/selection_shrink");
    skinner.AddIntKey(KeyTextOffset, "listbox/item/text_offset");
}

// --- The list.

eListbox::eListbox() : m_typeAhead(GUI::g_fileNameValidator) {}

eListbox::~eListbox()
{
    // Rows out of view are no children: they go with the list.
    std::vector<eListboxItem*> rows;
    // With the rows swapped out and m_list cleared, a row's destructor does not call back into a
    // list that is being torn down.
    rows.swap(m_items);
    for (eListboxItem* row : rows) {
        row->m_list = nullptr;
        delete row;
    }
}

GUI::eStaticSkinner* eListbox::GetStaticSkinner()
{
    static GUI::eStaticSkinner skinner(&eListbox::InitSkinKeys);
    return &skinner;
}

void eListbox::InitSkinKeys(GUI::eStaticSkinner& skinner)
{
    eDialog::InitSkinKeys(skinner);
    skinner.AddColorKey(0, "listbox/face_color");
    skinner.AddTextStyleKey(KeyFolder, "listbox/folder");
}

void eListbox::OnCreate()
{
    ePictureDialog::OnCreate();
    eDialog::SetBuffered(true);
    SetInputFlag(InputSmallSurface, false);
    SetInputFlag(InputWheel, true);
    SetFillBackground(true);
    SetInputFlag(InputKeyRepeat, true);
    m_scrollBar = GUI::NewScrollBar(this, true);
    m_scrollBar->SetFocusable(false);
    m_scrollBar->SetVisible(false);
    m_scrollBar->MapNotify(this, eScroller::kNotifyChanged, -1);
    UpdateScrollRange();
    SetViewerFlag(ViewerFiltered, false);
    // A skin without a folder has no separator picture (nothing is loaded).
    const std::string folder = GetSkinText(KeyFolder);
    if (!folder.empty()) {
        // A repository name: the folder as the skin writes it, normalised.
        std::string name = folder + "separator";
        IO::NormalizePath(name);
        SetPicture(0, name, 0);
    }
    SetAnimation(-1);
}

// The width that the rows give up to the bar. It is 0 while the bar is hidden, and also for an
// external bar, which Layout does not place inside the list.
int32_t eListbox::BarWidth() const
{
    if (!m_scrollBar || !(m_listFlags & ListScrollBar) || (m_listFlags & ListExternalBar))
        return 0;
    return m_scrollBar->Width();
}

bool eListbox::HasFocus() const
{
    return GUI::GetKeyboardFocus() == this;
}

void eListbox::SetListFlag(uint16_t bit, bool on)
{
    m_listFlags = on ? uint16_t(m_listFlags | bit) : uint16_t(m_listFlags & ~bit);
}

// Tells whether the flag really changed, so that callers redo layout or numbering only then. Pass
// a single bit: with two, the test would already read true when either is set.
bool eListbox::ChangeListFlag(uint16_t bit, bool on)
{
    if (on == ((m_listFlags & bit) != 0))
        return false;
    SetListFlag(bit, on);
    return true;
}

void eListbox::SetFocusableByRows()
{
    SetFocusable(!m_items.empty());
}

// Rows before the given position keep their index, so a change at position 3 touches only rows 3
// and up. TypeAheadSearch and OnItemNotify select by this stored index and do not search m_items
// for the row.
void eListbox::Renumber(int32_t from)
{
    for (int32_t i = from; i < ItemCount(); ++i)
        m_items[size_t(i)]->SetIndex(i);
}

// The bar's visibility is settled before FollowEnd, which does nothing while ListScrollBar is off.
// Listeners run first, so the later steps read the row count afresh and take in what the listeners
// changed.
void eListbox::AfterRowsChanged()
{
    Notify(kNotifyRows);
    UpdateScrollBarVisibility();
    FollowEnd();
    SetFocusableByRows();
    MarkDirty();
}

eListboxItem* eListbox::AddItem(const std::string& text, int32_t position)
{
    auto* row = new eListboxItem();
    row->OnCreate();
    row->eDialog::SetBuffered(HasFlag(FlagBuffered));
    row->SetText(text);
    return InsertItem(row, position);
}

eListboxItem* eListbox::InsertItem(eListboxItem* row, int32_t position)
{
    // A position outside 0 to ItemCount() means the end: -1 with three rows inserts at 3.
    if (position < 0 || position > ItemCount())
        position = ItemCount();
    if (!row) {
        row = new eListboxItem();
        row->OnCreate();
    }
    m_items.insert(m_items.begin() + position, row);
    row->m_list = this;
    // Listeners of the notifications below may remove the row again.
    SoftLink<eListboxItem> made(row);
    row->SetSize(m_itemWidth, m_itemHeight);
    row->MapNotify(this, -1, -1);
    SetListFlag(ListPressed, false);
    UpdateScrollRange();
    // The selected row has moved down by one, so its index follows. With row 2 selected and an
    // insertion at 0, the same row is now at 3; it keeps its selected state, but kNotifySelected
    // is still sent.
    if (m_selected >= position)
        SetSelected(m_selected + 1);
    if (!(m_listFlags & ListKeepIndices))
        Renumber(position);
    AfterRowsChanged();
    // A removed row can outlive its removal until its destruction completes, so a live link is not
    // enough: m_list must still name this list. Callers have to expect null here.
    eListboxItem* live = made.Get();
    return live && live->m_list == this ? live : nullptr;
}

void eListbox::RemoveItem(int32_t index)
{
    if (index < 0 || index >= ItemCount())
        return;
    eListboxItem* row = m_items[size_t(index)];
    m_items.erase(m_items.begin() + index);
    // Cleared before Destroy, so that the row's destructor does not call ForgetItem for a row
    // already taken out.
    row->m_list = nullptr;
    row->SetVisible(false);
    row->Destroy();
    SetListFlag(ListPressed, false);
    if (index < m_selected) {
        SetSelected(m_selected - 1);
    } else if (index == m_selected) {
        // Position index now holds the following row. Resetting m_selected first makes SetSelected
        // see a change and select that row, or the one before it if the last row went: removing
        // row 2 of three selects 1. Removing the only row gives -1, and a neighbour that is not
        // selectable leaves the selection at -1.
        m_selected = -1;
        SetSelected(index == ItemCount() ? index - 1 : index);
    }
    ClampTop();
    Renumber(index);
    AfterRowsChanged();
}

// Called from the row's destructor, so the row is only unlinked here and never used or deleted.
// Unlike RemoveItem it calls neither SetSelected nor Notify: if the selected row goes, the
// selection stays at -1.
void eListbox::ForgetItem(eListboxItem* row)
{
    const auto found = std::find(m_items.begin(), m_items.end(), row);
    if (found == m_items.end())
        return;
    const int32_t index = int32_t(found - m_items.begin());
    m_items.erase(found);
    if (index < m_selected)
        --m_selected;
    else if (index == m_selected)
        m_selected = -1;
    SetListFlag(ListPressed, false);
    ClampTop();
    Renumber(index);
    SetFocusableByRows();
    MarkDirty();
}

// Moves the view back by one row when it reaches past the end, which fits the loss of a single
// row. With 4 visible rows and the top at 6, going from 10 rows to 9 gives 9 < 10 and a top of 5.
// A short list stays at 0.
void eListbox::ClampTop()
{
    if (GetRowCount() < m_firstVisible + m_visibleRows)
        m_firstVisible = std::max(m_firstVisible - 1, 0);
    UpdateScrollRange();
}

void eListbox::Clear()
{
    // The list is already empty when the first row is destroyed, and the cleared m_list keeps the
    // rows from calling ForgetItem.
    std::vector<eListboxItem*> rows;
    rows.swap(m_items);
    for (eListboxItem* row : rows) {
        row->m_list = nullptr;
        row->Show(false);
        row->Destroy();
    }
    SetListFlag(ListPressed, false);
    m_selected = -1;
    m_firstVisible = 0;
    UpdateScrollRange();
    // The index is -1 already, so this only repaints and sends kNotifySelected, ahead of
    // kNotifyRows.
    SetSelected(-1);
    Notify(kNotifyRows);
    UpdateScrollBarVisibility();
    SetFocusable(false);
    MarkDirty();
}

void eListbox::Detach()
{
    // The rows go with FlagNoNotify set. The earlier value is put back afterwards, so a list that
    // was already quiet stays quiet.
    const bool quiet = HasFlag(FlagNoNotify);
    SetFlagBits(FlagNoNotify, true);
    Clear();
    SetFlagBits(FlagNoNotify, quiet);
    ePictureDialog::Detach();
}

// Returns the first exact match or -1. Case counts here, unlike in TypeAheadSearch.
int32_t eListbox::FindItem(const std::string& text, bool byName) const
{
    for (int32_t i = 0; i < ItemCount(); ++i) {
        const eListboxItem* row = m_items[size_t(i)];
        if ((byName ? row->Name() : row->Text()) == text)
            return i;
    }
    return -1;
}

// A negative index asks for the selected row; the result is null when nothing is selected or the
// index is past the end.
eListboxItem* eListbox::GetItem(int32_t index) const
{
    if (index < 0)
        return m_selected >= 0 && m_selected < ItemCount() ? m_items[size_t(m_selected)] : nullptr;
    return index < ItemCount() ? m_items[size_t(index)] : nullptr;
}

int32_t eListbox::GetRowCount()
{
    return ItemCount();
}

// An index out of range or a row that is not selectable leaves the selection as it was, and -1
// clears it. The notification is sent in all these cases, even without a change, so listeners must
// not take it as proof of one. With ListFollowEnd the view does not move to the selected row.
void eListbox::SetSelected(int32_t index)
{
    const bool valid = index == -1 || (index >= 0 && index < ItemCount() && m_items[size_t(index)]->IsSelectable());
    if (index != m_selected && valid) {
        if (eListboxItem* old = m_selected >= 0 ? GetItem(m_selected) : nullptr)
            old->SetSelected(false);
        m_selected = index;
        if (eListboxItem* row = index >= 0 ? m_items[size_t(index)] : nullptr)
            row->SetSelected(true);
        if (!(m_listFlags & ListFollowEnd))
            EnsureVisible(m_selected);
    }
    MarkDirty();
    Notify(kNotifySelected);
}

// Scrolls by the least amount that brings the row into view. With 5 visible rows and the top at 0,
// row 7 gives 7 - 5 + 1 = 3, so rows 3 to 7 show. The bar is set only if its value differs, since
// its change notification comes back through OnCommand.
void eListbox::EnsureVisible(int32_t index)
{
    if (index < 0 || index >= ItemCount())
        return;
    eListboxItem* row = m_items[size_t(index)];
    const int32_t r = row->GetRow();
    if (r < m_firstVisible)
        m_firstVisible = std::max(r, 0);
    else if (r >= m_firstVisible + m_visibleRows)
        m_firstVisible = std::max(r - m_visibleRows + 1, 0);
    if ((m_listFlags & ListScrollBar) && m_scrollBar && m_scrollBar->GetValue() != m_firstVisible)
        m_scrollBar->SetValue(m_firstVisible);
    MarkDirty();
}

// Finds the next selectable row in the given direction and returns m_selected when there is none,
// so callers can pass the result straight to SetSelected. A start of -1 or ItemCount() lets the
// search begin at the first or last row.
int32_t eListbox::FindStep(int32_t index, int flags)
{
    const int direction = (flags & kStepForward) ? 1 : -1;
    auto step = [&](int32_t from) {
        for (int32_t i = from + direction; i >= 0 && i < ItemCount(); i += direction) {
            eListboxItem* row = m_items[size_t(i)];
            if (row->IsSelectable() && row->GetRow() >= 0)
                return i;
        }
        return m_selected;
    };
    if (!(flags & kStepPage))
        return step(index);
    int32_t reached = index;
    // A page is up to m_visibleRows single steps, where m_selected coming back means that no row
    // is left. With 10 rows, 4 visible and row 2 selected, page down reaches 6; from row 8 it
    // reaches 9 and stops.
    for (int32_t k = 0; k < m_visibleRows; ++k) {
        const int32_t next = step(reached);
        if (next == m_selected)
            break;
        reached = next;
    }
    return reached != index ? reached : m_selected;
}

void eListbox::SetSeparators(bool on)
{
    if (ChangeListFlag(ListSeparators, on))
        Refresh();
}

void eListbox::Refresh()
{
    MarkDirty();
}

void eListbox::RefreshRows()
{
    if (!(m_listFlags & ListKeepIndices))
        Renumber(0);
}

// Turning the flag off renumbers all rows by their position; turning it on leaves the stored
// indices as they are.
void eListbox::SetKeepIndices(bool on)
{
    if (ChangeListFlag(ListKeepIndices, on))
        RefreshRows();
}

void eListbox::SetItemSize(int32_t width, int32_t height)
{
    if (width == m_itemWidth && height == m_itemHeight)
        return;
    m_itemWidth = width;
    m_itemHeight = height;
    OnItemSizeChanged();
}

void eListbox::ResizeItems()
{
    for (eListboxItem* row : m_items)
        row->SetSize(m_itemWidth, m_itemHeight);
    MarkDirty();
}

void eListbox::OnItemSizeChanged()
{
    ResizeItems();
}

void eListbox::OnVisibleRowsChanged()
{
    // The view restarts at the top and then moves only as far as the selection needs: with 4
    // visible rows and row 6 selected, the top becomes 3.
    m_firstVisible = 0;
    if (!(m_listFlags & ListFollowEnd))
        EnsureVisible(m_selected);
    UpdateScrollRange();
}

void eListbox::SetAutoScrollBar(bool on)
{
    if (ChangeListFlag(ListAutoScrollBar, on))
        UpdateScrollBarVisibility();
}

void eListbox::SetTypeAhead(bool on)
{
    SetListFlag(ListTypeAhead, on);
}

// The previous bar is destroyed unless the same one is passed again. ListExternalBar makes
// BarWidth 0 and keeps Layout from moving the bar, so its place is up to the caller. The bar may
// be null, as the code that uses m_scrollBar tests it.
void eListbox::SetScrollBar(eScrollBar* bar)
{
    if (m_scrollBar && m_scrollBar != bar)
        m_scrollBar->Destroy();
    m_scrollBar = bar;
    SetListFlag(ListScrollBar | ListExternalBar, true);
    UpdateScrollRange();
    if (bar)
        bar->MapNotify(this, eScroller::kNotifyChanged, -1);
}

void eListbox::SetScrollBarShown(bool on)
{
    if (ChangeListFlag(ListScrollBar, on))
        ApplyScrollBarFlag();
}

// Expects ListScrollBar to be set beforehand, because BarWidth depends on it. The list's own bar
// takes its room from the rows and the outer width stays: with a width of 200 and a bar of 16 the
// rows get 184, and Layout adds up 184 + 16 again.
void eListbox::ApplyScrollBarFlag()
{
    const bool shown = (m_listFlags & ListScrollBar) != 0;
    if (m_scrollBar)
        m_scrollBar->SetVisible(shown);
    if (shown && !(m_listFlags & ListExternalBar))
        SetItemSize(Width() - BarWidth(), m_itemHeight);
    else if (!(m_listFlags & ListExternalBar))
        SetItemSize(Width(), m_itemHeight);
    Layout();
}

void eListbox::UpdateScrollBarVisibility()
{
    if (!(m_listFlags & ListAutoScrollBar))
        return;
    const bool shown = m_visibleRows < GetRowCount();
    // This test also ends the recursion: ApplyScrollBarFlag calls Layout, which comes back here,
    // and by then the flag matches.
    if (shown == ((m_listFlags & ListScrollBar) != 0))
        return;
    SetListFlag(ListScrollBar, shown);
    ApplyScrollBarFlag();
}

void eListbox::UpdateScrollRange()
{
    if (!(m_listFlags & ListScrollBar) || !m_scrollBar)
        return;
    m_scrollBar->SetPage(m_visibleRows);
    // The bar's value is the top row, so its maximum is the last top that still fills the view: 10
    // rows with 4 visible give 0 to 6.
    m_scrollBar->SetRange(0, std::max(GetRowCount() - m_visibleRows, 0));
}

void eListbox::FollowEnd()
{
    if ((m_listFlags & (ListFollowEnd | ListScrollBar)) != (ListFollowEnd | ListScrollBar) || !m_scrollBar)
        return;
    if (GetRowCount() <= m_visibleRows)
        return;
    // Follows only if the view was at the end before one row was added. With 4 visible rows and
    // the bar at 6, an 11th row gives 11 - 4 = 7 = 6 + 1, and the view moves on. A list scrolled
    // further up stays where it is.
    if (GetRowCount() - m_visibleRows == m_scrollBar->GetValue() + 1)
        EnsureVisible(ItemCount() - 1);
}

void eListbox::UpdateRowLayout()
{
    ClampTop();
    UpdateScrollBarVisibility();
    MarkDirty();
}

// Derives the outer size from the rows, the reverse of OnSizeChanged, which returns early while
// ListLayout is set so that the two do not feed each other. The height becomes a whole number of
// rows: a list 100 high with a pitch of 18 has 5 visible rows and shrinks to 90.
void eListbox::Layout()
{
    SetListFlag(ListLayout, true);
    SetSize(m_itemWidth + BarWidth(), RowPitch() * m_visibleRows);
    if (m_scrollBar && !(m_listFlags & ListExternalBar)) {
        m_scrollBar->SetPosition(m_itemWidth, 0);
        m_scrollBar->SetLength(Height());
    }
    SetListFlag(ListLayout, false);
    UpdateScrollBarVisibility();
    UpdateScrollRange();
}

void eListbox::OnSizeChanged()
{
    ePictureDialog::OnSizeChanged();
    if (m_listFlags & ListLayout)
        return;
    const int32_t width = Width() - BarWidth();
    if (width != m_itemWidth) {
        m_itemWidth = width;
        OnItemSizeChanged();
    }
    // A list without a row height shows 0 rows, and the test also avoids dividing by the pitch in
    // that case. A row that fits only in part is not counted.
    const int32_t rows = m_itemHeight > 0 ? Height() / RowPitch() : 0;
    if (rows != m_visibleRows) {
        m_visibleRows = rows;
        OnVisibleRowsChanged();
    }
}

void eListbox::SetViewState(int32_t firstVisible, int32_t selected)
{
    const bool quiet = HasFlag(FlagNoNotify);
    SetFlagBits(FlagNoNotify, true);
    // Selecting comes first because it may scroll; the requested top row then overrides that. It
    // is clamped so that the view does not run past the end: 3 rows with 5 visible give max(0, -2)
    // = 0.
    SetSelected(selected);
    m_firstVisible = std::max(0, std::min(firstVisible, GetRowCount() - m_visibleRows));
    if ((m_listFlags & ListScrollBar) && m_scrollBar)
        m_scrollBar->SetValue(m_firstVisible);
    SetFlagBits(FlagNoNotify, quiet);
    MarkDirty();
}

void eListbox::SetSearchText(const std::string& text)
{
    if (text == m_searchText)
        return;
    m_searchText = text;
    TypeAheadSearch();
}

// Selects the first row whose text begins with the typed text, ignoring case, and searches from
// the top each time. Without a match the selection stays and the typed text is kept.
void eListbox::TypeAheadSearch()
{
    if (m_searchText.empty())
        return;
    for (eListboxItem* row : m_items) {
        const std::string& text = row->Text();
        if (text.size() < m_searchText.size())
            continue;
        bool same = true;
        for (size_t i = 0; i < m_searchText.size() && same; ++i)
            same = Core::AnsiToLower((unsigned char)text[i]) == Core::AnsiToLower((unsigned char)m_searchText[i]);
        if (same) {
            SetSelected(row->GetIndex());
            // Leaving the loop at once matters: listeners of SetSelected may have changed m_items,
            // which would break the iteration.
            break;
        }
    }
    // Each change of the text restarts the wait, so the text is cleared only after kTypeAheadMs
    // without a further change.
    KillTimer(kTypeAheadTimer);
    SetTimer(kTypeAheadTimer, kTypeAheadMs);
}

void eListbox::OnTimer(int id)
{
    if (id == kPressTimer) {
        SetListFlag(ListPressed, false);
        return;
    }
    if (id == kTypeAheadTimer) {
        m_searchText.clear();
        KillTimer(kTypeAheadTimer);
        return;
    }
    ePictureDialog::OnTimer(id);
}

// Takes keys as well as mouse buttons: codes below Input::kFirstMouseCode are keys. Enter and the
// navigation keys are consumed here; typed characters and button presses also go on to the base
// class.
bool eListbox::OnMouseDown(GUI::eInputEvent& event)
{
    const bool noModifiers = (event.modifiers & Input::kModifierBits) == 0;
    if (event.code == kKeyEnter && (m_listFlags & ListEnterActivates) && GetItem(-1)) {
        Notify(kNotifyActivated);
        return true;
    }
    // The step of a navigation key; Up and Down only without modifiers.
    int32_t from = m_selected;
    int flags = 0;
    bool plainOnly = false;
    switch (event.code) {
    case kKeyHome: from = -1; flags = kStepForward; break;
    case kKeyUp: flags = kStepBack; plainOnly = true; break;
    case kKeyPrior: flags = kStepPage | kStepBack; break;
    case kKeyEnd: from = ItemCount(); flags = kStepBack; break;
    case kKeyDown: flags = kStepForward; plainOnly = true; break;
    case kKeyNext: flags = kStepPage | kStepForward; break;
    default: break;
    }
    // Up or Down with a modifier held is not consumed and falls through to the code below. A step
    // that finds no row still counts as handled and sends kNotifySelected again.
    if (flags != 0 && (!plainOnly || noModifiers)) {
        SetSelected(FindStep(from, flags));
        return true;
    }
    if (event.code == kLeftButton && !m_items.empty() && IsVisible() && IsEnabled() && Parent())
        GUI::SetKeyboardFocus(this);
    if ((m_listFlags & ListTypeAhead) && event.code < Input::kFirstMouseCode) {
        // Only characters that the validator accepts extend the search text, so other keys leave a
        // search in progress untouched.
        char c = 0;
        if (m_typeAhead->TranslateKey(event.code, event.modifiers, c))
            SetSearchText(m_searchText + c);
    }
    return ePictureDialog::OnMouseDown(event);
}

void eListbox::OnCommand(const GUI::eCommandEvent& event)
{
    ePictureDialog::OnCommand(event);
    // The bar is told apart by its source before the command is looked at, because it is mapped
    // with -1 just like the rows in InsertItem. Scrolling therefore still works while the list is
    // disabled, whereas row notifications are dropped.
    if (event.source && event.source == m_scrollBar) {
        if (event.code == eScroller::kNotifyChanged) {
            m_firstVisible = m_scrollBar->GetValue();
            MarkDirty();
        }
        return;
    }
    if (event.command < 0 && IsEnabled())
        OnItemNotify(event);
}

void eListbox::OnItemNotify(const GUI::eCommandEvent& event)
{
    auto* row = dynamic_cast<eListboxItem*>(event.source);
    if (!row)
        return;
    // The index is read before any notification goes out, because a listener may remove the row.
    const int32_t index = row->GetIndex();
    // Owners may remove rows or destroy the list from their notifications.
    GUI::eDispatchScope scope(this);
    switch (event.code) {
    // Handles a press held while the pointer moves to another row. Leaving a row starts the press
    // timer; entering the next one before it fires stops the timer and selects that row. Otherwise
    // OnTimer drops the press.
    case eListboxItem::kNotifyEnter:
        KillTimer(kPressTimer);
        if (m_listFlags & ListPressed) {
            SetListFlag(ListPressed, false);
            SetSelected(index);
        }
        break;
    case eListboxItem::kNotifyLeave:
        SetTimer(kPressTimer, 0);
        break;
    case eListboxItem::kNotifyLeftPress:
        SetListFlag(ListPressed, true);
        // With ListClickDeselects, pressing the selected row clears the selection. Any other left
        // press falls through and selects the row, as a right press does.
        if ((m_listFlags & ListClickDeselects) && index == m_selected) {
            SetSelected(-1);
            GUI::SetKeyboardFocus(this);
            break;
        }
        [[fallthrough]];
    case eListboxItem::kNotifyRightPress:
        SetSelected(index);
        GUI::SetKeyboardFocus(this);
        break;
    case eListboxItem::kNotifyDoublePress:
        Notify(kNotifyActivated);
        break;
    case eListboxItem::kNotifyLeftRelease:
        Notify(kNotifyReleased);
        SetListFlag(ListPressed, false);
        break;
    case eListboxItem::kNotifyRightRelease:
        // The release can come from another row than the press, so the row under the pointer is
        // selected before the menu opens.
        SetSelected(index);
        GUI::ShowContextMenu(this);
        break;
    default:
        break;
    }
}

void eListbox::OnRightClick()
{
    GUI::ShowContextMenu(this);
}

void eListbox::OnFocusChanged()
{
    ePictureDialog::OnFocusChanged();
    // The selected row's face follows the focus.
    if (eListboxItem* row = GetItem(-1))
        row->Refresh();
    MarkDirty();
}

void eListbox::OnMouseWheel(int steps)
{
    if (GetRowCount() < m_visibleRows)
        return;
    // Positive steps move towards the end. With 10 rows, 4 visible and the top at 5, three steps
    // give min(8, 6) = 6. The selection does not change.
    const int32_t top = std::max(0, std::min(m_firstVisible + steps, GetRowCount() - m_visibleRows));
    if (top < 0 || top == m_firstVisible)
        return;
    m_firstVisible = top;
    if ((m_listFlags & ListScrollBar) && m_scrollBar)
        m_scrollBar->SetValue(top);
    MarkDirty();
}

// Only rows in view are children of the list; the others wait in m_items without a parent.
// Positions count from the top row: with a pitch of 18 and a top of 3, row 5 lies at y = 36.
void eListbox::PlaceRows()
{
    const int32_t pitch = RowPitch();
    for (eListboxItem* row : m_items) {
        const int32_t r = row->GetRow();
        // A row destroyed from its own handler stays out of the tree until it goes.
        if (r >= m_firstVisible && r < m_firstVisible + m_visibleRows && !row->HasFlag(FlagDestroyPending)) {
            row->SetPosition(0, (r - m_firstVisible) * pitch);
            if (row->Parent() != this)
                AddChild(row);
        } else if (row->Parent() == this) {
            RemoveChild(row);
        }
    }
}

void eListbox::OnPaint(GUI::ePaintContext& context)
{
    // Rows must be placed before the base class paints, or the frame would still show the children
    // of the previous scroll position.
    PlaceRows();
    ePictureDialog::OnPaint(context);
    if (!(m_listFlags & ListSeparators) || m_items.empty())
        return;
    DrawAnimationTiled(context, 0, 0, m_itemWidth, 1, 0);
    for (int32_t k = 0; k < ItemCount(); ++k) {
        // Lines belong to places in the view and not to certain rows, so m_firstVisible plays no
        // part. With a row height of 20 and a pitch of 21 they fall at 20, 41 and so on, up to the
        // list's height or one per item.
        const int32_t y = m_itemHeight + k * RowPitch();
        if (y >= Height())
            break;
        DrawAnimationTiled(context, 0, y, m_itemWidth, 1, 0);
    }
}

namespace GUI {

// The order matters: OnCreate makes the scroll bar, and the row height must be known before
// SetSize, since OnSizeChanged derives the visible rows from it. Layout then trims the height to
// whole rows, and showing the bar last narrows the rows while the outer width stays.
eListbox* NewListbox(eDialog* parent, const Point2i& size, int32_t itemHeight, const Point2i& position)
{
    auto* list = new eListbox();
    list->OnCreate();
    list->SetParent(parent);
    list->SetPosition(position);
    list->SetItemHeight(itemHeight);
    list->SetSize(size.x, size.y);
    list->Layout();
    list->SetScrollBarShown(true);
    return list;
}

} // namespace GUI
