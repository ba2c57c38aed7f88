// The menu-styled file dialogs: eOpenDialog picks an item of a list and
// shows its picture and facts; eSaveDialog adds a name field and asks
// before overwriting. What the items are comes from the accessor the
// concrete dialog makes, which lists, describes, deletes and turns names
// into paths. The dialog tells its parent 3 for back and 4 for accept.
// A typed name is checked as typed (no path of it): empty, dots only, or
// holding '/', '\\' or ':' is refused with "open_dialogs/msg_invalid_name".
// Main thread.
#pragma once

#include "gui/eDialog.h"

#include <memory>
#include <string>
#include <vector>

class eInputLine;
class eListbox;
class ePictureDialog;

namespace FrontEnd {

class eOpenDialog : public eDialog
{
public:
    static constexpr int32_t kNotifyBack = 3, kNotifyAccept = 4;
    enum eCommand : int32_t {
        CommandBack = 5, CommandSelected = 6, CommandAccept = 7, CommandOverwrite = 8, CommandDelete = 9,
        CommandDeleteConfirmed = 10, CommandChanged = 11,
    };

    struct eItem
    {
        std::string name;
        std::string display;
        bool valid = true;
    };
    struct eRow
    {
        std::string key;
        std::string value;
        bool flag = true;
    };

    class eItemAccessor
    {
    public:
        virtual ~eItemAccessor();
        virtual void RemoveItem(const std::string& name);
        virtual std::string GetItemPath(const std::string& name);
        virtual std::string GetItemDisplayName(const std::string& path);
        virtual void EnumerateItems(std::vector<eItem>& items) = 0;
        virtual void DescribeItem(std::vector<eRow>& rows, std::string& picture, const std::string& name) = 0;
        virtual bool ItemExists(const std::string& path) = 0;
    };

    ~eOpenDialog() override;
    void OnCreate() override;
    void OnCommand(const GUI::eCommandEvent& event) override;

    // --- Added after those of eDialog, in this order.
    virtual std::string GetTargetPath();
    virtual std::string GetDialogText(int index);
    virtual eItemAccessor* CreateAccessor() = 0;
    virtual int CreateExtraControls(eDialog* client);
    virtual void UpdateButtons();

    void FillList();
    eItemAccessor* Accessor() const { return m_accessor.get(); }
    eListbox* List() const { return m_list; }
    eDialog* Info() const { return m_info; }
    eDialog* AcceptButton() const { return m_accept; }
    eDialog* DeleteButton() const { return m_delete; }
    ePictureDialog* Preview() const { return m_preview; }
    // The selected item's name, empty for none.
    std::string SelectedName() const;
    const std::vector<eRow>& Rows() const { return m_rows; }

protected:
    virtual void SelectionChanged();

    std::unique_ptr<eItemAccessor> m_accessor;
    eListbox* m_list = nullptr;
    eDialog* m_info = nullptr;
    eDialog* m_accept = nullptr;
    eDialog* m_delete = nullptr;
    ePictureDialog* m_preview = nullptr;
    std::vector<eItem> m_items;
    std::vector<eRow> m_rows;
};

class eSaveDialog : public eOpenDialog
{
public:
    static constexpr int kMaxName = 20;

    void OnCommand(const GUI::eCommandEvent& event) override;
    std::string GetTargetPath() override;
    int CreateExtraControls(eDialog* client) override;

    eInputLine* NameField() const { return m_name; }

protected:
    void SelectionChanged() override;
    eInputLine* m_name = nullptr;
};

// A name a player may give a save: one plain folder name.
bool IsValidTypedName(const std::string& name);

} // namespace FrontEnd
