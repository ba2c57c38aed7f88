// The property editor: the reflected properties of any server as a tree of
// named rows with one value editor per row, written back by reflection
// requests by property path.
//
// eDDAEditor owns its tree view (a child), the property rows, an optional
// collection editor and an optional saved state, all shaped by one settings
// record (owned when the editor made it). A browse (the list request with
// texts) fills the rows; edits stay in the rows, marked changed, until
// Apply, ApplyChanges or Commit writes them, or at once for a row whose
// attributes ask for it. Apply answers false when the server did not take a
// value, logging the path, and still writes the other rows. The server must
// outlive the editor or be replaced with SetServer. eDDAServerBox shows one
// object in an editor inside a dialog box ("server_box"). Main thread.
#pragma once

#include "data/eDDAPropertyPath.h"
#include "data/eDDARequest.h"
#include "data/eDDAString.h"
#include "data/eDDAValue.h"
#include "gui/eDialogBox.h"
#include "gui/eTreeView.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class eDDAValueEditor;

namespace GUI {

class eDialogSplitter;
class eDDACollectionEditor;

struct eDDAPropertyRow;

struct eDDAEditorSettings
{
    enum eOptionA : uint8_t { ACollection = 0x1, AProperties = 0x2, ASeparators = 0x4, ASplitter = 0x8 };
    enum eOptionB : uint8_t {
        BApplyAtOnce = 0x1, BKeepEnter = 0x2, BPathsAsTheyAre = 0x4, BEditAdded = 0x8, BKeepState = 0x10,
        BReadOnly = 0x20, BDeleteFolders = 0x40, BNoBrowse = 0x80,
    };
    enum eOptionC : uint8_t { CMarkAddedClosed = 0x1, CActivateEditor = 0x2, CSkinned = 0x4, COwned = 0x8, CQuietApply = 0x10 };

    uint8_t optionsA = 0x0E;
    uint8_t optionsB = 0x04;
    uint8_t optionsC = 0x02;
    std::string title;
    int32_t width = 350;
    int32_t height = 300;
    int32_t nameWidth = 150;
    int32_t buttons = 3;
    int32_t rowHeight = 16;
    const char* labelPrefix = nullptr;
    // The text a row shows for its value where that is not the value's own
    // text (which stays what is written back); null shows the text.
    std::string (*formatRow)(const eDDAPropertyRow& row) = nullptr;

    int32_t GetRowPitch() const { return rowHeight + ((optionsA & ASeparators) ? 1 : 0); }
    // As it is with options B 0x4; otherwise its text as one name, the folder flag kept.
    DDA::ePropertyPath MapPath(const DDA::ePropertyPath& path) const;
};

eDDAEditorSettings* NewDDAEditorSettings();

class eDDAEditorState : public DDA::eServer
{
public:
    const char* GetClassName() const override { return "dda_editor_state"; }
    void Describe() override;

    eTreeViewState tree;
    int32_t nameWidth = -1;
};

struct eDDAPropertyRow
{
    enum eFlag : uint8_t { Differs = 0x1, Present = 0x2, Changed = 0x4 };

    DDA::ePropertyPath path;
    DDA::eValue value;
    DDA::eString text;
    uint8_t flags = 0;
    // The value is the text, written by a text load of the entry (choices of
    // a plain value class: only the entry knows how its names map).
    bool byText = false;

    const DDA::eAttributes& Attributes() const { return value.attributes; }
};

class eDDAEditor;

class eDDAProperties
{
public:
    static constexpr int kTimerEdit = 1;
    static constexpr int kKinds = 7;

    eDDAProperties(eDDAEditorSettings* settings, eDDAEditor* editor, eTreeView* tree);
    virtual ~eDDAProperties();

    void Attach(int32_t baseCommand);
    void AddRow(const DDA::ePropertyRecord& entry, bool replace);
    void Fill(const eDDAEditorState* state);
    void UpdateRow(int index);
    void UpdateLabel(eTreeViewItem* row);
    void RefreshDisplay();
    // The tree view's notifications, the splitter and the value editors' widgets.
    void OnCommand(const eCommandEvent& event);
    void ProcessEdit();
    // Closes the current row's editor; a pending edit is committed first.
    void CloseEditor(bool commit, bool rebuild);
    void OpenEditor();
    void CommitEdit();
    void ClearRows();

    int GetSelectedRow() const;
    eTreeViewItem* FindRowItem(int index) const;
    std::vector<eDDAPropertyRow>& Rows() { return m_rows; }
    eDDAValueEditor* EditorFor(int index) const;
    int32_t NameWidth() const { return m_nameWidth; }
    void SetNameWidth(int32_t width);
    eDialogSplitter* Splitter() const { return m_splitter; }
    int CurrentRow() const { return m_current; }
    int PendingRow() const { return m_pending; }

private:
    eDDAEditorSettings* m_settings;
    eDDAEditor* m_editor;
    eTreeView* m_tree;
    int32_t m_baseCommand = 41;
    std::vector<eDDAPropertyRow> m_rows;
    // The tree row of each property row as the last fill made it.
    std::vector<SoftLink<eTreeViewItem>> m_items;
    std::array<std::unique_ptr<eDDAValueEditor>, kKinds> m_editors;
    int m_current = -1;
    eDialogSplitter* m_splitter = nullptr;
    int m_pending = -1;
    int32_t m_nameWidth = 150;
    uint16_t m_reportRow = 0;
    uint16_t m_reportFlags = 0;
};

class eDDAEditor : public eDialog
{
public:
    enum eCommand : int32_t {
        kCommandApplyRefresh = 3, kCommandApplied = 5, kCommandActivate = 6, kCommandSaveState = 7,
        kCommandSplitter = 8, kBaseCommand = 41,
    };
    enum eNotifyCode : int32_t { kNotifyRefreshed = 3, kNotifyChanged = 4, kNotifyApplied = 5 };
    enum eKey : int { KeySelectionShrink = 4, KeySelectedFace = 5, KeyReadOnlyText = 6 };
    static constexpr int32_t kSpaceKey = 57;

    explicit eDDAEditor(eDDAEditorSettings* settings = nullptr);
    ~eDDAEditor() override;

    void OnTimer(int id) override;
    void OnSizeChanged() override;
    void OnCreate() override;
    void OnCommand(const eCommandEvent& event) override;
    GUI::eStaticSkinner* GetStaticSkinner() override;
    static void InitSkinKeys(GUI::eStaticSkinner& skinner);
    const eStyleValue& GetValue(const eDialog* dialog, int key) override;

    void SetServer(DDA::eServer* server);
    DDA::eServer* Server() const { return m_server; }
    void Refresh(bool keepState);
    void Browse(DDA::eServer& server);
    void Clear();
    void SaveState(eDDAEditorState* state);
    void RestoreState(const eDDAEditorState* state);
    bool Apply(DDA::eServer* server);
    void ClearChanges();
    bool ApplyChanges();
    void Commit();
    void WriteAll(DDA::eServer& server);

    eDDAEditorSettings& Settings() { return *m_settings; }
    eDDAProperties* Properties() const { return m_properties.get(); }
    eTreeView* Tree() const { return m_tree; }
    eDDAEditorState* OwnState() const { return m_state.get(); }
    eDDACollectionEditor* Collection() const { return m_collection.get(); }
    eDialog* Frame() const { return m_frame; }

private:
    eDDAEditorSettings* m_settings;
    std::unique_ptr<eDDAEditorSettings> m_ownSettings;
    DDA::eServer* m_server = nullptr;
    std::unique_ptr<eDDAProperties> m_properties;
    eTreeView* m_tree = nullptr;
    std::unique_ptr<eDDAEditorState> m_state;
    std::unique_ptr<eDDACollectionEditor> m_collection;
    eDialog* m_frame = nullptr;
    bool m_sizing = false;
};

class eDDAServerBox : public eDialogBox
{
public:
    eDDAServerBox();
    void OnCreate() override;
    void OnCommand(const eCommandEvent& event) override;
    void Describe() override;
    const char* GetClassName() const override { return "server_box"; }

    void SetServer(DDA::eServer* server);
    eDDAEditor* Editor() const { return m_editor; }
    eDDAEditorSettings& Settings() { return m_settings; }

private:
    eDDAEditorSettings m_settings;
    eDDAEditor* m_editor = nullptr;
    DDA::eServer* m_server = nullptr;
    bool m_firstShow = true;
};

eDialog* NewDDAServerBox();

} // namespace GUI
