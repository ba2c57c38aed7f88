// The tree view: a list box whose rows carry property paths.
//
// Rows whose path is a folder path open and close; closing one hides every
// row inside it (their row number becomes -1 and the list box skips them).
// Rows are added only by AddPath, which makes the missing folder rows on the
// way and keeps siblings in the order the sort options ask for; owners add
// many rows as one batch between setting and clearing the list's keep-indices
// flag, then RefreshRows numbers them. Flat mode shows one folder at a time
// under its ".." entry. Open folders survive a rebuild only through
// SaveState / RestoreState (eTreeViewState, kept by the owner). The rows are
// owned by the list; the connector lines are drawn over the rows into the
// tree view's own buffer. Main thread.
#pragma once

#include "data/eDDAPropertyPath.h"
#include "gui/eListbox.h"

#include <cstdint>
#include <vector>

class eCheckbox;
class ePictureDialog;
class eTreeView;

namespace GUI {

// What an owner keeps of a tree view between showings.
class eTreeViewState : public DDA::eServer
{
public:
    const char* GetClassName() const override { return "tree_view_state"; }
    void Describe() override;

    std::vector<DDA::ePropertyPath> closedFolders;
    DDA::ePropertyPath selected;
    bool selectedIsFolder = false;
    int32_t firstVisible = 0;
    bool expandAll = false;
    int32_t count = 0;

private:
    std::string m_selectedText;
};

} // namespace GUI

class eTreeViewItem : public eListboxItem
{
public:
    // Path flag beyond the folder (trailing) bit: the entry can be switched.
    static constexpr uint8_t kSwitchable = 0x2;
    static constexpr int32_t kNotifySwitched = 12;

    explicit eTreeViewItem(const DDA::ePropertyPath& path) : m_path(path) {}

    int32_t GetRow() override { return m_row; }
    // --- Added after those of eListboxItem, in this order.
    virtual void UpdateSwitch();
    virtual void UpdateOpenState();

    void SetOpen(bool on);
    bool IsOpen() const { return m_open; }
    void SetSwitched(bool on);
    bool IsSwitched() const { return m_switched; }
    bool IsFolder() const { return m_path.IsEmpty() || m_path.IsTrailing(); }
    bool IsSwitchable() const { return (m_path.flags & kSwitchable) != 0; }
    const DDA::ePropertyPath& Path() const { return m_path; }
    int Depth() const { return int(m_path.Size()); }
    eCheckbox* NodeButton() const { return m_nodeButton; }
    ePictureDialog* NodePicture() const { return m_nodePicture; }
    ePictureDialog* SwitchPicture() const { return m_switchPicture; }

private:
    friend class eTreeView;
    DDA::ePropertyPath m_path;
    eCheckbox* m_nodeButton = nullptr;
    ePictureDialog* m_switchPicture = nullptr;
    ePictureDialog* m_nodePicture = nullptr;
    int32_t m_row = -1;
    bool m_open = false;
    bool m_switched = true;
    bool m_switchAtFarEdge = false;
};

class eTreeView : public eListbox
{
public:
    enum eOption : uint16_t {
        OptionFoldersFirst = 0x1,
        OptionSortByPath = 0x2,
        OptionFlat = 0x8,
        OptionRowSkin = 0x10,
        OptionExpandAll = 0x20,
        OptionClickActivates = 0x40,
        OptionConnectors = 0x80,
        OptionNodeButtons = 0x100,
        OptionSwitchAtFarEdge = 0x200,
        OptionCtrlSwitch = 0x400,
        OptionActivateToggles = 0x800,
    };
    static constexpr uint16_t kSortMask = 0x7;
    enum eNotifyCode : int32_t {
        kNotifyLeafSelected = 8, kNotifyLeafActivated = 9, kNotifyFolderSelected = 10, kNotifyFlatFolder = 11,
        kNotifyFolders = 12, kNotifyExpandKey = 13, kNotifyReset = 14, kNotifySwitched = 15, kNotifyRowZero = 16,
    };
    enum eCommand : int32_t {
        kCommandRowZero = 16, kCommandActivated = 17, kCommandReleased = 18, kCommandSelected = 19,
        kCommandToggle = 20, kCommandSwitch = 21,
    };
    static constexpr int kIndent = 15;
    static constexpr int kConnectorHorizontal = 1, kConnectorVertical = 2;
    enum eKey : int {
        KeyItemNormal = 5, KeyItemSelected, KeyItemFocused, KeyFolderNormal, KeyFolderSelected, KeyFolderFocused,
    };
    static constexpr const char* kSwitchPicture = "/interface/skin/editor/treeitem_turn";
    static constexpr const char* kNodePicture = "/interface/skin/editor/treeitem_node";

    eTreeView();
    ~eTreeView() override;

    void OnCreate() override;
    void OnPaint(GUI::ePaintContext& context) override;
    void OnCommand(const GUI::eCommandEvent& event) override;
    bool OnMouseDown(GUI::eInputEvent& event) override;
    void OnRightPress() override;
    GUI::eStaticSkinner* GetStaticSkinner() override;
    static void InitSkinKeys(GUI::eStaticSkinner& skinner);
    // The rows' skin source (option 0x10): face colours and text styles by state.
    const GUI::eStyleValue& GetValue(const eDialog* dialog, int key) override;
    void RefreshRows() override;
    void Clear() override;
    int32_t GetRowCount() override { return m_visibleCount; }
    // --- Added after those of eListbox.
    virtual void Reset();

    // The row made last for the path; null when none was made or a listener
    // removed it again.
    eTreeViewItem* AddPath(const DDA::ePropertyPath& path);
    eTreeViewItem* FindItem(const DDA::ePropertyPath& path) const;
    eTreeViewItem* Row(int32_t index) const { return static_cast<eTreeViewItem*>(GetItem(index)); }
    eTreeViewItem* SelectedRow() const { return Row(-1); }
    void SelectPath(const DDA::ePropertyPath& path, bool showFolder);
    void OpenPath(const DDA::ePropertyPath& path) { SelectPath(path, true); }
    void SetRoot(const DDA::ePropertyPath& path);
    void GoToRoot();
    void SetExpandAll(bool on);
    void ToggleSelection();
    void RevealSelection();
    void UpdateRows();
    void SaveState(GUI::eTreeViewState& state);
    void RestoreState(const GUI::eTreeViewState& state);
    // Null: the path's last name.
    void UpdateItemText(eTreeViewItem* row, const char* label);
    // Lines from every open folder to its children (option 0x80, not flat).
    void DrawConnectors(GUI::ePaintContext& context);

    uint16_t Options() const { return m_options; }
    bool HasOption(uint16_t bit) const { return (m_options & bit) != 0; }
    void SetOption(uint16_t bit, bool on) { m_options = on ? uint16_t(m_options | bit) : uint16_t(m_options & ~bit); }
    uint16_t SortMode() const { return m_options & kSortMask; }
    bool IsFlat() const { return HasOption(OptionFlat); }
    const DDA::ePropertyPath& RootPath() const { return m_root; }
    int32_t VisibleRowCount() const { return m_visibleCount; }

    // A path's folder: the path itself for a folder path, else less its last name.
    static DDA::ePropertyPath FolderOf(const DDA::ePropertyPath& path);
    // The prefix's names lead the path's.
    static bool Contains(const DDA::ePropertyPath& prefix, const DDA::ePropertyPath& path);
    // Sibling order: negative, 0 or positive.
    int CompareItems(const DDA::ePropertyPath& a, const DDA::ePropertyPath& b) const;

private:
    struct eInsertPosition
    {
        int32_t index = 0;
        int32_t row = -1;
        bool visible = true;
    };
    eInsertPosition FindInsertPosition(const DDA::ePropertyPath& path) const;
    int32_t FindParentFolder(const DDA::ePropertyPath& folder, bool& visible) const;
    eTreeViewItem* CreateItem(const DDA::ePropertyPath& path);
    void AddFolderControls(eTreeViewItem* row);
    std::string MakeLabel(const eTreeViewItem& row, const std::string& label) const;
    void RunQuiet(void (*action)(eTreeView&));
    bool InBatch() const { return (ListFlags() & ListKeepIndices) != 0; }

    uint16_t m_options = 0xDA0;
    int32_t m_visibleCount = 0;
    DDA::ePropertyPath m_root;
    eDialog* m_connectors = nullptr;
};

namespace GUI {

eTreeView* NewTreeView(eDialog* parent, const Point2i& size, int32_t rowHeight, const Point2i& position);

} // namespace GUI
