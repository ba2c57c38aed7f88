// The scrolling list: a column of rows of equal height, one of them
// selected, with keyboard navigation, mouse selection, a vertical scroll
// bar, the wheel, optional one-pixel separators, type-ahead search and a
// context menu on the right button.
//
// Rows are eListboxItem dialogs kept in insertion order and owned by the
// list; only the rows in view are its children (painting attaches them at
// their places and detaches the others), so a row may carry children of
// its own whose mouse input it takes over. The list notifies 3 (every
// SetSelected, changed or not), 4 (rows inserted, removed or cleared),
// 5 (activation: Enter, or a double press on the selected row), 6 (left
// release over a row) and 7 (right release, just before the context menu).
// A selection that names a row that cannot be selected is refused. Timers
// 1 (the pressed state after leaving a row) and 2 (the type-ahead text, 1000
// ms) belong to the list. Main thread.
#pragma once

#include "gui/eFXDialog.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

class eScrollBar;
class eListbox;

namespace GUI {
class eInputValidator;
}

class eListboxItem : public eDialog
{
public:
    static constexpr int32_t kCommandMouse = 3;

    // A row deleted while its list still holds it leaves the list quietly.
    ~eListboxItem() override;
    enum eRowNotify : int32_t {
        kNotifyMove = 4, kNotifyEnter = 5, kNotifyLeave = 6, kNotifyLeftPress = 7, kNotifyRightPress = 8,
        kNotifyDoublePress = 9, kNotifyLeftRelease = 10, kNotifyRightRelease = 11,
    };
    enum eKey : int {
        KeyTextNormal = 4, KeyTextSelected, KeyTextFocused, KeyTextDisabled,
        KeyFaceNormal, KeyFaceSelected, KeyFaceFocused, KeyFaceDisabled,
        KeySelectionShrink, KeyTextOffset,
    };

    // --- Added after those of eDialog, in this order.
    virtual void Refresh();
    // The row's place among the shown rows.
    virtual int32_t GetRow();

    void OnCommand(const GUI::eCommandEvent& event) override;
    void OnCreate() override;
    void OnPaint(GUI::ePaintContext& context) override;
    void OnChildAdded(eDialog* child) override;
    GUI::eStaticSkinner* GetStaticSkinner() override;
    const GUI::eStyleValue& GetValue(const eDialog* dialog, int key) override;
    static void InitSkinKeys(GUI::eStaticSkinner& skinner);

    bool IsSelected() const { return m_selected; }
    void SetSelected(bool on);
    bool IsSelectable() const { return m_selectable; }
    void SetSelectable(bool on) { m_selectable = on; }
    int32_t GetIndex() const { return m_index; }
    void SetIndex(int32_t index) { m_index = index; }
    bool ForwardsChildInput() const { return m_forwardChildInput; }
    void SetForwardChildInput(bool on) { m_forwardChildInput = on; }
    // The list the row belongs to (its parent while shown), else null.
    eListbox* List() const;

private:
    friend class eListbox;
    bool m_selected = false;
    bool m_selectable = true;
    int32_t m_index = -1;
    bool m_forwardChildInput = true;
    eListbox* m_list = nullptr;
};

class eListbox : public ePictureDialog
{
public:
    enum eListFlag : uint16_t {
        ListPressed = 0x1,
        ListSeparators = 0x2,
        ListScrollBar = 0x4,
        ListExternalBar = 0x8,
        ListLayout = 0x10,
        ListAutoScrollBar = 0x20,
        ListFollowEnd = 0x40,
        ListClickDeselects = 0x80,
        ListEnterActivates = 0x100,
        ListKeepIndices = 0x200,
        ListTypeAhead = 0x400,
    };
    enum eNotifyCode : int32_t {
        kNotifySelected = 3, kNotifyRows = 4, kNotifyActivated = 5, kNotifyReleased = 6, kNotifyContextMenu = 7,
    };
    // FindStep flags.
    static constexpr int kStepForward = 0x1, kStepBack = 0x2, kStepPage = 0x10;
    static constexpr int kPressTimer = 1, kTypeAheadTimer = 2;
    static constexpr int kTypeAheadMs = 1000;
    static constexpr int KeyFolder = 4;

    eListbox();
    ~eListbox() override;

    void OnTimer(int id) override;
    void OnSizeChanged() override;
    void OnCreate() override;
    void OnCommand(const GUI::eCommandEvent& event) override;
    bool OnMouseDown(GUI::eInputEvent& event) override;
    void OnPaint(GUI::ePaintContext& context) override;
    void OnRightClick() override;
    void OnFocusChanged() override;
    void OnMouseWheel(int steps) override;
    void Detach() override;
    GUI::eStaticSkinner* GetStaticSkinner() override;
    static void InitSkinKeys(GUI::eStaticSkinner& skinner);

    // --- Added after those of ePictureDialog, in this order.
    virtual void ApplyScrollBarFlag();
    virtual void UpdateScrollBarVisibility();
    virtual void FollowEnd();
    virtual void ResizeItems();
    virtual void OnItemSizeChanged();
    virtual void OnVisibleRowsChanged();
    virtual void Refresh();
    virtual void RefreshRows();
    virtual void TypeAheadSearch();
    virtual void Clear();
    virtual void OnItemNotify(const GUI::eCommandEvent& event);
    virtual int32_t GetRowCount();

    // --- Rows. A negative position appends. Both give the new row, or null
    // when a listener of the notifications they send removed it meanwhile.
    eListboxItem* AddItem(const std::string& text, int32_t position);
    // Null makes an empty row.
    eListboxItem* InsertItem(eListboxItem* row, int32_t position);
    void RemoveItem(int32_t index);
    // By name or by text, exactly; -1 when none.
    int32_t FindItem(const std::string& text, bool byName) const;
    // A negative index gives the selected row or null.
    eListboxItem* GetItem(int32_t index) const;
    int32_t ItemCount() const { return int32_t(m_items.size()); }
    const std::vector<eListboxItem*>& Items() const { return m_items; }

    void SetSelected(int32_t index);
    int32_t Selected() const { return m_selected; }
    void EnsureVisible(int32_t index);
    int32_t FindStep(int32_t index, int flags);

    // --- Settings.
    void SetSeparators(bool on);
    void SetKeepIndices(bool on);
    void SetItemSize(int32_t width, int32_t height);
    void SetItemHeight(int32_t height) { SetItemSize(m_itemWidth, height); }
    void SetAutoScrollBar(bool on);
    void SetTypeAhead(bool on);
    void SetScrollBar(eScrollBar* bar);
    void SetScrollBarShown(bool on);
    void SetListFlag(uint16_t bit, bool on);
    // Fits the list to whole rows and places its own bar.
    void Layout();
    // After the number of shown rows changed: scroll range, bar and top row.
    void UpdateRowLayout();
    // The rows in view become children at their places, the others are detached (painting).
    void PlaceRows();

    std::pair<int32_t, int32_t> GetViewState() const { return {m_firstVisible, m_selected}; }
    void SetViewState(int32_t firstVisible, int32_t selected);

    uint16_t ListFlags() const { return m_listFlags; }
    int32_t ItemWidth() const { return m_itemWidth; }
    int32_t ItemHeight() const { return m_itemHeight; }
    int32_t RowPitch() const { return m_itemHeight + ((m_listFlags & ListSeparators) ? 1 : 0); }
    int32_t VisibleRows() const { return m_visibleRows; }
    int32_t FirstVisible() const { return m_firstVisible; }
    eScrollBar* ScrollBar() const { return m_scrollBar; }
    // The list holds the keyboard focus.
    bool HasFocus() const;
    const std::string& SearchText() const { return m_searchText; }
    void SetSearchText(const std::string& text);

private:
    friend class eListboxItem;
    int32_t BarWidth() const;
    void UpdateScrollRange();
    void ClampTop();
    void SetFocusableByRows();
    void Renumber(int32_t from);
    // A row going without RemoveItem (deleted directly): out of the array,
    // the selection kept on its row (none when it was this one), and no
    // notification (a destructor calls it).
    void ForgetItem(eListboxItem* row);
    // Notification 4, the bar, the end followed, focusable while rows remain.
    void AfterRowsChanged();
    // True when the flag took a new value.
    bool ChangeListFlag(uint16_t bit, bool on);

    std::vector<eListboxItem*> m_items;
    eScrollBar* m_scrollBar = nullptr;
    int32_t m_itemWidth = 0, m_itemHeight = 0;
    int32_t m_visibleRows = 0;
    int32_t m_selected = -1;
    int32_t m_firstVisible = 0;
    GUI::eInputValidator* m_typeAhead;
    std::string m_searchText;
    uint16_t m_listFlags = ListEnterActivates;
};

namespace GUI {

// Created, parented, placed, the item height, the size fitted to whole rows,
// then the scroll bar on.
eListbox* NewListbox(eDialog* parent, const Point2i& size, int32_t itemHeight, const Point2i& position);

} // namespace GUI
