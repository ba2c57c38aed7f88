/*
 * Turns key, box and tree commands into requests on a list object and tells the caller how much of
 * its display is out of date. OnCommand first rebuilds m_path and m_capabilities from the selected
 * row, and the helpers it calls rely on that query. Commands that need a name or a yes come in
 * pairs: the first opens a box, whose OK or Yes sends the next offset back through OnCommand.
 * After a Rebuild answer the tree is filled again by FillTree and RefreshStates, which put m_path
 * back after borrowing it, and Reselect then opens the path the list answered with.
 */
#include "gui/eDDACollectionEditor.h"

#include "data/eDDAVector.h"
#include "device/eKeyNames.h"
#include "gui/eDDAEditor.h"
#include "gui/eDesktop.h"
#include "gui/eDialogBox.h"
#include "gui/eDialogFactory.h"
#include "gui/eQuietScope.h"
#include "gui/eStandardBoxes.h"
#include "gui/eTreeView.h"

#include <algorithm>

namespace GUI {

namespace {

constexpr int kKeyDelete = 211, kKeyInsert = 210, kKeyR = 19, kKeyC = 46, kKeyUp = 200, kKeyDown = 208;

// The empty path counts as a folder: it addresses the top of the list, as in FillTree.
bool IsFolderPath(const DDA::ePropertyPath& path)
{
    return path.IsEmpty() || path.IsTrailing();
}

} // namespace

eDDACollectionEditor::eDDACollectionEditor(eDDAEditorSettings* settings) : m_settings(settings)
{
    m_path.flags = 1;
}

void eDDACollectionEditor::Attach(eDialog* editor, int32_t baseCommand, eTreeView* tree)
{
    // Compared before the members are overwritten, so attaching the same editor or tree again does
    // not bind its keys and notices twice.
    const bool newEditor = editor != m_editor, newTree = tree != m_tree;
    m_editor = editor;
    m_base = baseCommand;
    m_tree = tree;
    // The numbers added to m_base are the case labels of OnCommand. With a base of 41, Alt+Up
    // arrives as command 52, offset 11. Plain Delete goes through the question of case 0,
    // Alt+Delete straight to case 1.
    if (newEditor && editor) {
        editor->BindKey(kKeyDelete, m_base + 0);
        editor->BindKey(kKeyDelete | Input::kAlt, m_base + 1);
        editor->BindKey(kKeyInsert, m_base + 2);
        editor->BindKey(kKeyR | Input::kAlt, m_base + 4);
        editor->BindKey(kKeyC | Input::kAlt, m_base + 6);
        editor->BindKey(kKeyInsert | Input::kAlt, m_base + 9);
        editor->BindKey(kKeyUp | Input::kAlt, m_base + 11);
        editor->BindKey(kKeyDown | Input::kAlt, m_base + 12);
    }
    if (newTree && tree && editor) {
        tree->MapNotify(editor, eListbox::kNotifyContextMenu, m_base + 8);
        tree->MapNotify(editor, eTreeView::kNotifySwitched, m_base + 13);
        tree->MapNotify(editor, eTreeView::kNotifyFolders, m_base + 16);
        tree->MapNotify(editor, eTreeView::kNotifyExpandKey, m_base + 17);
    }
}

// Sends one request about m_path and returns whether the list handled it. With takePath a handled
// request also moves m_path to the path the list answered with, which may differ from the one
// asked for.
bool eDDACollectionEditor::Request(uint32_t code, int argument, const std::string& text,
                                   std::vector<DDA::ePropertyPath>* paths, bool takePath)
{
    if (!m_server)
        return false;
    DDA::eVectorRequest request;
    request.code = code;
    request.target = m_path;
    request.argument = argument;
    request.text = text;
    request.paths = paths;
    // The request is not passed along: it has to be alive and completely filled in before Describe
    // runs, and the answers are read from the same object afterwards.
    m_server->Describe();
    // An unhandled VectorInfo clears both answers, so nothing allowed for an earlier row carries
    // over to this one.
    if (code == DDA::Code::VectorInfo) {
        m_capabilities = request.IsHandled() ? request.info : 0;
        m_askDialog = request.IsHandled() ? request.text : std::string();
    }
    if (request.IsHandled() && takePath)
        m_path = request.target;
    return request.IsHandled();
}

// Request addresses m_path, so the target is swapped in for one call and the current path put
// back. Without a server the result is empty.
std::vector<DDA::ePropertyPath> eDDACollectionEditor::ListItems(const DDA::ePropertyPath& target)
{
    std::vector<DDA::ePropertyPath> paths;
    const DDA::ePropertyPath kept = m_path;
    m_path = target;
    Request(DDA::Code::ListItemPaths, 0, std::string(), &paths);
    m_path = kept;
    return paths;
}

std::vector<DDA::ePropertyPath> eDDACollectionEditor::ItemsInFolder(const DDA::ePropertyPath& folder)
{
    std::vector<DDA::ePropertyPath> inside;
    // The size test drops the folder's own entry, which leaves only paths with at least one name
    // more than the folder. Case 0 of OnCommand counts on that when it cuts the folder's names
    // off.
    for (const DDA::ePropertyPath& path : ListItems(folder))
        if (path.Size() > folder.Size() && eTreeView::Contains(folder, path))
            inside.push_back(path);
    return inside;
}

// Rebuilds the path from the selected row, asks the list what it allows there, then adjusts the
// answer to the settings. The order of the adjustments matters: read-only comes after the folder
// deletion right and takes it away again.
void eDDACollectionEditor::QueryCapabilities()
{
    m_path.Clear();
    if (eTreeViewItem* row = m_tree ? m_tree->SelectedRow() : nullptr) {
        if (m_settings->optionsB & eDDAEditorSettings::BPathsAsTheyAre) {
            m_path = row->Path();
        } else {
            // Here the list knows its items by one whole text, while the tree shows that text
            // split into levels. The row's names are joined again without the trailing mark, and
            // whether the row is a folder is set afterwards.
            DDA::ePropertyPath plain = row->Path();
            plain.SetTrailing(false);
            m_path.names.clear();
            m_path.Append(plain.ToText().c_str());
            m_path.SetTrailing(row->IsFolder());
        }
    }
    Request(DDA::Code::VectorInfo);
    uint32_t caps = m_capabilities;
    if ((m_settings->optionsB & eDDAEditorSettings::BDeleteFolders) && !m_path.IsEmpty() && IsFolderPath(m_path))
        caps |= CapDelete;
    // Read-only drops the low byte, move and copy, then puts back the bits that only say how to
    // ask. For example 0x103FE becomes 0x10082: the item still exists and still wants its
    // questions, but add, rename, delete, switch, move and copy are gone.
    if (m_settings->optionsB & eDDAEditorSettings::BReadOnly)
        caps = (caps & ~0xFFu & ~uint32_t(CapMove | CapCopy)) | (caps & (CapConfirmDelete | CapAskCopyName | 0x01));
    // In this mode folders come from the splitting of texts and are no items of the list. Without
    // CapExists, Delete takes its folder branch for them, and rename, copy and move refuse.
    if (!(m_settings->optionsB & eDDAEditorSettings::BPathsAsTheyAre) && IsFolderPath(m_path))
        caps &= ~uint32_t(CapExists);
    m_capabilities = caps;
}

std::string eDDACollectionEditor::LastName() const
{
    return m_path.IsEmpty() ? std::string() : m_path.names.back().text;
}

std::string eDDACollectionEditor::ItemQuestion(const std::string& name)
{
    return "Are you sure to delete item \"" + name + "\"";
}

// Folder "a" with items x and y gives a second line "Items: [x, y]"; without items the question
// stays on one line.
std::string eDDACollectionEditor::FolderQuestion(const std::string& folder, const std::vector<std::string>& items)
{
    std::string text = "Are you sure to delete folder \"" + folder + "\" ?";
    if (items.empty())
        return text;
    text += "\nItems: [";
    for (size_t i = 0; i < items.size(); ++i)
        text += (i ? ", " : "") + items[i];
    return text + "]";
}

// Gets a name for the command at offset in the way the list asked for in its VectorInfo answer: no
// box at all, the plain input box for "input", or a dialog created by that name.
int eDDACollectionEditor::AskName(int offset)
{
    if (m_askDialog.empty()) {
        // The editor is the source here, which OnCommand takes to mean that no name was typed.
        m_editor->SendCommand(m_base + offset, m_editor);
        return Done;
    }
    eDialogBox* box = nullptr;
    if (m_askDialog == "input") {
        box = NewInputBox("Name:", LastName());
    } else {
        eDialog* dialog = CreateDialog(m_askDialog.c_str(), GetDesktop());
        box = dynamic_cast<eDialogBox*>(dialog);
        // Only an eDialogBox can send the OK mapped below, so another kind of dialog is destroyed
        // and the command ends.
        if (!box) {
            if (dialog)
                dialog->Destroy();
            return Done;
        }
    }
    if (box->GetTitle().empty())
        box->SetTitle("Add item");
    // OK comes back with the box as event source, and OnCommand reads the name from the box's
    // text.
    box->MapNotify(m_editor, eDialogBox::kCommandOk, m_base + offset);
    return Done;
}

int eDDACollectionEditor::AddItem()
{
    // The path is taken back from the list, so that the mark below and the later Reselect go to
    // the item as it was really added.
    if (!Request(DDA::Code::AddItem, 0, std::string(), nullptr, true))
        return Done;
    if (m_settings->optionsC & eDDAEditorSettings::CMarkAddedClosed)
        Request(DDA::Code::MarkItem, 1);
    return Rebuild;
}

// Checks the right again, because command 1 also arrives directly from its key, without the
// question of case 0.
int eDDACollectionEditor::Delete()
{
    if (!(m_capabilities & CapDelete))
        return Done;
    if (Exists()) {
        DDA::ePropertyPath folder = eTreeView::FolderOf(m_path);
        std::vector<DDA::ePropertyPath> before = ListItems(m_path);
        size_t index = before.size();
        for (size_t i = 0; i < before.size(); ++i)
            if (before[i].SameNames(m_path))
                index = i;
        if (!Request(DDA::Code::RemoveItem))
            return Done;
        // m_path still names the removed item here. The selection moves to whatever took its
        // place: of three items, removing index 1 selects the former third, and removing index 2
        // selects the new last one. An emptied list falls back to the folder.
        std::vector<DDA::ePropertyPath> after = ListItems(m_path);
        if (index < after.size())
            m_path = after[index];
        else if (!after.empty())
            m_path = after.back();
        else
            m_path = folder;
        return Rebuild;
    }
    if ((m_settings->optionsB & eDDAEditorSettings::BDeleteFolders) && !m_path.IsEmpty()) {
        const DDA::ePropertyPath folder = m_path;
        // One at a time: the list renumbers after every removal.
        for (std::vector<DDA::ePropertyPath> inside = ItemsInFolder(folder); !inside.empty();
             inside = ItemsInFolder(folder)) {
            m_path = inside.front();
            // A refused removal has to end the loop, since the same item would come first in the
            // next listing again.
            if (!Request(DDA::Code::RemoveItem))
                break;
        }
        m_path = folder;
        m_path.RemoveLast();
        m_path.SetTrailing(true);
        return Rebuild;
    }
    return Done;
}

// Adds an item named after one of the names the list offers, picked by its index in that list.
int eDDACollectionEditor::AddKind(int kind)
{
    std::vector<DDA::eInlineString> kinds;
    {
        // The braces end this request before AddItem makes its own; the names are kept in the
        // vector outside.
        DDA::eVectorRequest request;
        request.code = DDA::Code::FreeNames;
        request.target = m_path;
        request.names = &kinds;
        if (m_server)
            m_server->Describe();
    }
    if (kind < 0 || size_t(kind) >= kinds.size())
        return Done;
    // Appending opens a new level below the current path. Otherwise the last name is overwritten,
    // and the new item becomes a sibling of the selected one.
    if (!Exists() || (m_capabilities & CapAddFolders))
        m_path.Append("");
    m_path.names.back().text = kinds[size_t(kind)].c_str();
    m_path.names.back().index = -1;
    m_path.SetTrailing(false);
    return AddItem();
}

// NotMine lets the caller pass the event on; the other answers mean it was dealt with here. Done
// leaves the display as it is, Changed reports a new value, and Rebuild asks for a refill.
int eDDACollectionEditor::OnCommand(const eCommandEvent& event)
{
    const int offset = event.command - m_base;
    if (offset < 0 || offset > kLastOffset || !m_server)
        return NotMine;
    QueryCapabilities();
    const bool readOnly = (m_settings->optionsB & eDDAEditorSettings::BReadOnly) != 0;
    // A box's text is the name typed; the editor itself sends no name.
    const bool sender = event.source && event.source != m_editor;
    const std::string text = sender ? event.source->Text() : std::string();
    switch (offset) {
    case 0:
        if (!(m_capabilities & CapDelete))
            return Done;
        if (Exists()) {
            if (!(m_capabilities & CapConfirmDelete))
                return Delete();
            NewConfirmBox(ItemQuestion(LastName()))->MapNotify(m_editor, eDialogBox::kCommandYes, m_base + 1);
        } else if (m_settings->optionsB & eDDAEditorSettings::BDeleteFolders) {
            std::vector<std::string> names;
            // The items are shown relative to the folder: for a folder of one name, an item of
            // three names is listed by its last two.
            for (const DDA::ePropertyPath& path : ItemsInFolder(m_path)) {
                DDA::ePropertyPath relative;
                relative.names.assign(path.names.begin() + std::ptrdiff_t(m_path.Size()), path.names.end());
                relative.SetTrailing(path.IsTrailing());
                names.push_back(relative.ToText());
            }
            NewConfirmBox(FolderQuestion(m_path.ToText(), names))
                ->MapNotify(m_editor, eDialogBox::kCommandYes, m_base + 1);
        }
        return Done;
    case 1:
        return Delete();
    case 2:
        if (!(m_capabilities & CapAddItems) || (m_capabilities & CapNoAdd))
            return Done;
        return AskName(3);
    case 3: {
        // An empty name from a box cancels the add, whereas an empty text from the editor itself
        // goes on, leaving the name to the list.
        if (sender && text.empty())
            return Done;
        if (m_settings->optionsB & eDDAEditorSettings::BPathsAsTheyAre) {
            // With an existing item selected the new name replaces its last one, making a sibling;
            // otherwise it is added one level below the current path.
            if (Exists() && !m_path.IsEmpty())
                m_path.names.back() = {text, -1};
            else if (sender || !m_path.IsEmpty())
                m_path.Append(text.c_str());
            else
                m_path.Append("");
        } else {
            m_path.names.clear();
            m_path.Append(text.c_str());
        }
        m_path.SetTrailing(false);
        return AddItem();
    }
    case 4:
        if (!(m_capabilities & CapRename) || !Exists())
            return Done;
        {
            eInputBox* box = NewInputBox("New name:", LastName());
            box->SetTitle("Rename item");
            box->MapNotify(m_editor, eDialogBox::kCommandOk, m_base + 5);
        }
        return Done;
    case 5:
        if (text.empty() || !Exists())
            return Done;
        // Rename and copy share one request: argument 0 renames, 1 copies.
        return Request(DDA::Code::RenameItem, 0, text, nullptr, true) ? Rebuild : Done;
    case 6:
        if (!(m_capabilities & CapCopy) || !Exists())
            return Done;
        if (m_capabilities & CapAskCopyName) {
            eInputBox* box = NewInputBox("New name:", LastName());
            box->SetTitle("Copy item name");
            box->MapNotify(m_editor, eDialogBox::kCommandOk, m_base + 7);
            return Done;
        }
        return Request(DDA::Code::RenameItem, 1, LastName(), nullptr, true) ? Rebuild : Done;
    case 7:
        if (text.empty() || !Exists())
            return Done;
        return Request(DDA::Code::RenameItem, 1, text, nullptr, true) ? Rebuild : Done;
    case 9:
        if (!(m_capabilities & CapAddFolders) || (m_capabilities & CapNoAdd))
            return Done;
        return AskName(10);
    case 10:
        if (text.empty())
            return Done;
        m_path.Append(text.c_str());
        m_path.SetTrailing(true);
        return AddItem();
    case 11:
    case 12:
        if (!Exists() || !(m_capabilities & CapMove))
            return Done;
        return Request(DDA::Code::MoveItem, offset == 12 ? 1 : 0, std::string(), nullptr, true) ? Rebuild : Done;
    case 13: {
        eTreeViewItem* row = m_tree->SelectedRow();
        if (!row)
            return Done;
        // When the switch is not allowed or not handled, the row is shown switched on again and
        // Done is returned, so no change is reported.
        if (Exists() && !readOnly && (m_capabilities & CapSwitch) && Request(DDA::Code::EnableItem, row->IsSwitched()))
            return Changed;
        eQuietScope quiet(*m_tree);
        row->SetSwitched(true);
        return Done;
    }
    case 14:
    case 15:
        if (eTreeViewItem* row = m_tree->SelectedRow())
            row->SetSwitched(offset == 14);
        return Changed;
    case 16:
        if ((m_settings->optionsB & eDDAEditorSettings::BPathsAsTheyAre) && !m_path.IsEmpty())
            if (eTreeViewItem* row = m_tree->SelectedRow())
                Request(DDA::Code::MarkItem, row->IsOpen() ? 0 : 1);
        return Done;
    case 17:
        if (m_settings->optionsB & eDDAEditorSettings::BPathsAsTheyAre)
            Request(DDA::Code::MarkAll, m_tree->HasOption(eTreeView::OptionExpandAll) ? 0 : 1);
        return Done;
    default:
        // Offset 18 is the first offered name, index 0, and 118 the last that can be reached,
        // index 100.
        if (offset >= 18 && offset <= kLastOffset)
            return AddKind(offset - 18);
        return Done;
    }
}

void eDDACollectionEditor::FillTree(const eTreeViewState* state)
{
    if (!m_tree)
        return;
    std::vector<DDA::ePropertyPath> paths = ListItems(DDA::ePropertyPath());
    {
        eQuietScope quiet(*m_tree);
        m_tree->Clear();
        for (const DDA::ePropertyPath& path : paths)
            m_tree->AddPath(m_settings->MapPath(path));
    }
    // Restored only once the rows exist and the quiet scope has ended.
    if (state)
        m_tree->RestoreState(*state);
}

// Brings the list's disabled items and closed folders into a tree that is already filled. Rows the
// list does not name keep their switch.
void eDDACollectionEditor::RefreshStates()
{
    if (!m_tree || !m_server)
        return;
    eQuietScope quiet(*m_tree);
    // Both listings are asked of the whole list, with an empty path. The current path is put back
    // at the end because Reselect needs it after a rebuild.
    const DDA::ePropertyPath kept = m_path;
    m_path.Clear();
    std::vector<DDA::ePropertyPath> off;
    Request(DDA::Code::ListDisabled, 0, std::string(), &off);
    for (const DDA::ePropertyPath& path : off) {
        DDA::ePropertyPath mapped = m_settings->MapPath(path);
        mapped.SetTrailing(false);
        if (eTreeViewItem* row = m_tree->FindItem(mapped))
            row->SetSwitched(false);
    }
    std::vector<DDA::ePropertyPath> closed;
    Request(DDA::Code::ListMarked, 0, std::string(), &closed);
    if (!closed.empty()) {
        // Only the closed folders are replaced; the rest of the saved state goes back unchanged.
        // With no marks in the list, the tree keeps its own open and closed folders.
        eTreeViewState state;
        m_tree->SaveState(state);
        state.closedFolders.clear();
        for (const DDA::ePropertyPath& path : closed) {
            DDA::ePropertyPath folder = m_settings->MapPath(path);
            folder.SetTrailing(true);
            state.closedFolders.push_back(folder);
        }
        m_tree->RestoreState(state);
    }
    m_path = kept;
}

// Has to run after the refill and before the next command, which rebuilds m_path from the selected
// row.
void eDDACollectionEditor::Reselect()
{
    if (m_tree)
        m_tree->OpenPath(m_settings->MapPath(m_path));
}

} // namespace GUI
