// The collection editor: the part of a property editor that edits an object
// which is itself a reflected list of items, optionally in folders.
//
// Every command works through the list object's vector requests, addressed
// by the current path (rebuilt from the selected tree row at every command,
// so it never holds a stale row): the list decides what is allowed and its
// answers (the handled bit, the capability word, the resulting path) are
// all the editor relies on. A request the list leaves unhandled changes
// nothing in the tree. Deleting an item the list guards asks first. Owned by
// its property editor; the list object must outlive it or be replaced with
// SetServer. Main thread.
#pragma once

#include "data/eDDAPropertyPath.h"

#include <cstdint>
#include <string>
#include <vector>

class eDialog;
class eTreeView;

namespace DDA {
class eServer;
}

namespace GUI {

struct eCommandEvent;
struct eDDAEditorSettings;
class eTreeViewState;

class eDDACollectionEditor
{
public:
    enum eCapability : uint32_t {
        CapAskCopyName = 0x02, CapAddItems = 0x04, CapAddFolders = 0x08, CapRename = 0x10, CapDelete = 0x20,
        CapSwitch = 0x40, CapConfirmDelete = 0x80, CapMove = 0x100, CapCopy = 0x200, CapNoAdd = 0x400,
        CapExists = 0x10000,
    };
    enum eAnswer : int { NotMine = 0, Done = 1, Changed = 2, Rebuild = 3 };
    static constexpr int kLastOffset = 118;

    explicit eDDACollectionEditor(eDDAEditorSettings* settings);

    void Attach(eDialog* editor, int32_t baseCommand, eTreeView* tree);
    void SetServer(DDA::eServer* server) { m_server = server; }
    int OnCommand(const eCommandEvent& event);
    void FillTree(const eTreeViewState* state);
    void RefreshStates();
    void Reselect();

    const DDA::ePropertyPath& CurrentPath() const { return m_path; }
    // The capability word of the current path as the last command saw it.
    uint32_t Capabilities() const { return m_capabilities; }

    // The confirmation texts of the delete commands.
    static std::string ItemQuestion(const std::string& name);
    static std::string FolderQuestion(const std::string& folder, const std::vector<std::string>& items);

private:
    bool Request(uint32_t code, int argument = 0, const std::string& text = std::string(),
                 std::vector<DDA::ePropertyPath>* paths = nullptr, bool takePath = false);
    std::vector<DDA::ePropertyPath> ListItems(const DDA::ePropertyPath& target);
    std::vector<DDA::ePropertyPath> ItemsInFolder(const DDA::ePropertyPath& folder);
    void QueryCapabilities();
    bool Exists() const { return (m_capabilities & CapExists) != 0; }
    std::string LastName() const;
    int AskName(int offset);
    int AddItem();
    int Delete();
    int AddKind(int kind);

    eDDAEditorSettings* m_settings;
    eDialog* m_editor = nullptr;
    int32_t m_base = 41;
    eTreeView* m_tree = nullptr;
    DDA::eServer* m_server = nullptr;
    DDA::ePropertyPath m_path;
    uint32_t m_capabilities = 0;
    std::string m_askDialog;
};

} // namespace GUI
