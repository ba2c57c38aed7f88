/*
 * Builds and runs the menu's open and save dialogs around an item accessor that the concrete
 * dialog supplies. OnCreate makes the accessor, lays out the controls and fills the list; from
 * then on buttons, keys and list notifications arrive as commands in OnCommand. A selection
 * rebuilds the picture and the facts, and an accepted target is only announced by a notification,
 * so the loading or saving itself is left to the listener. The entries of m_items and the list
 * rows share one order, so an index into one serves the other.
 */
#include "game_ui/frontend/eFileDialogs.h"

#include "core/eFormat.h"
#include "game_ui/frontend/eFrameView.h"
#include "game_ui/frontend/eMenuDialogBox.h"
#include "game_ui/frontend/eMenuPage.h"
#include "game_ui/frontend/eMenuWidgets.h"
#include "gui/eDialogFactory.h"
#include "gui/eFXDialog.h"
#include "gui/eInputLine.h"
#include "gui/eInputValidator.h"
#include "gui/eListbox.h"
#include "gui/eMenuSkinScope.h"
#include "gui/eStaticText.h"
#include "scene/battle/eSaveFolder.h"

#include <algorithm>

namespace FrontEnd {

namespace {
constexpr int32_t kKeyDelete = int32_t(0x80000000u | 0xD3u);
constexpr const char* kInvalid = "<c(200 20 20)>";
} // namespace

// Uses the save folder's own rule, so the dialog and the folder cannot disagree on which names are
// allowed.
bool IsValidTypedName(const std::string& name)
{
    return Scene::IsValidSaveName(name);
}

eOpenDialog::eItemAccessor::~eItemAccessor() = default;
// The defaults suit items whose name, path and display text are the same, and removing does
// nothing; an accessor overrides what differs.
void eOpenDialog::eItemAccessor::RemoveItem(const std::string&) {}
std::string eOpenDialog::eItemAccessor::GetItemPath(const std::string& name) { return name; }
std::string eOpenDialog::eItemAccessor::GetItemDisplayName(const std::string& path) { return path; }

eOpenDialog::~eOpenDialog() = default;

std::string eOpenDialog::GetDialogText(int index)
{
    // Only the overwrite and delete questions have a text here. Indexes 0 to 4, the window title,
    // the labels and the accept button, stay empty unless the concrete dialog supplies them.
    if (index == 5)
        return MenuText("open_dialogs/msg_apply");
    if (index == 6)
        return MenuText("open_dialogs/msg_delete");
    return std::string();
}

int eOpenDialog::CreateExtraControls(eDialog*)
{
    // The result is the y at which the list's label starts. A dialog that puts controls above the
    // list returns a larger one.
    return 6;
}

void eOpenDialog::OnCreate()
{
    GUI::eMenuSkinScope skin(true);
    eDialog::OnCreate();
    // The dialog owns the accessor from here on. It must exist before FillList, which uses it
    // without a test.
    m_accessor.reset(CreateAccessor());
    eFrameView* window = eFrameView::NewWindow(this, {718, 367}, GetDialogText(0));
    window->SetName("window");
    eDialog* client = window->ClientDialog();

    m_preview = GUI::NewPictureDialog(client, "", {11, 12});
    m_preview->SetName("preview");
    m_preview->SetViewerFlag(GUI::eFXViewer::ViewerStretch, true);
    m_preview->SetSize(280, 210);
    const int o = CreateExtraControls(client);
    eStaticText* listLabel = GUI::NewMenuText(client, GetDialogText(2), GUI::Placement::At({306, o}));
    GUI::Placement framed;
    framed.flags = GUI::Placement::FlagWrap;
    framed.frameKind = eFrameView::KindControl;
    // The list gets what is left under its label, less a margin of 12: a client 367 high with a
    // label of 20 and o of 6 leaves 329.
    const int listHeight = client->Height() - listLabel->Height() - o - 12;
    m_list = GUI::NewMenuListbox(client, {256, std::max(listHeight, 20)}, framed);
    m_list->SetName("list");
    // The list sits inside a frame of its own, so the frame is what has to be moved; its bottom
    // edge ends 12 above the client's.
    if (eFrameView* frame = eFrameView::Of(m_list))
        frame->SetPosition(306, client->Height() - 12 - frame->Height());
    m_list->MapNotify(this, 3, CommandSelected);
    m_list->MapNotify(this, 5, CommandAccept);

    GUI::NewMenuText(client, GetDialogText(3), GUI::Placement::At({11, 229}));
    m_info = GUI::NewDialog(client, {280, 101}, {11, 254});
    m_info->SetName("info");

    eTextbutton* back = GUI::NewTextButton(client, MenuText("button/back"), {0, 0});
    back->SetName("back");
    back->MapNotify(this, 3, CommandBack);
    BindKey(kKeyEscapeBinding, CommandBack);
    if (window->CloseButton())
        window->CloseButton()->MapNotify(this, 3, CommandBack);
    eTextbutton* remove = GUI::NewTextButton(client, MenuText("button/delete"), {0, 0});
    remove->SetName("delete");
    remove->MapNotify(this, 3, CommandDelete);
    BindKey(kKeyDelete, CommandDelete);
    eTextbutton* accept = GUI::NewTextButton(client, GetDialogText(4), {0, 0});
    accept->SetName("accept");
    accept->MapNotify(this, 3, CommandAccept);
    BindKey(kKeyEnterBinding, CommandAccept);
    BindKey(kKeyNumpadEnterBinding, CommandAccept);
    // Stacked up from the client's bottom right corner.
    const int right = 306 - 10;
    // The right edge is 296, so a button 100 wide starts at 196. Each button needs the y of the
    // one placed before it, so the order counts.
    back->SetPosition(right - back->Width(), client->Height() - back->Height());
    remove->SetPosition(right - remove->Width(), back->Y() - remove->Height());
    accept->SetPosition(right - accept->Width(), remove->Y() - accept->Height());
    // Both members must be set before FillList, whose UpdateButtons uses them without a test.
    m_delete = remove;
    m_accept = accept;
    m_delete->SetEnabled(false);
    m_accept->SetEnabled(false);
    SetSize(-1, -1);
    SetPosition(kCentre, kCentre);
    FillList();
}

void eOpenDialog::FillList()
{
    // The accessor adds to the vector it is given, so the old items go first. Rows are then added
    // in the same order, which keeps the indexes matched.
    m_items.clear();
    m_accessor->EnumerateItems(m_items);
    m_list->Clear();
    for (const eItem& item : m_items) {
        // An invalid item stays in the list and can be selected; only its shown text gets the
        // colour tag, not its name.
        GUI::AddListItem(m_list, item.valid ? item.display : kInvalid + item.display);
        if (eListboxItem* row = m_list->GetItem(m_list->ItemCount() - 1))
            row->SetName(item.name);
    }
    UpdateButtons();
}

std::string eOpenDialog::SelectedName() const
{
    const int index = m_list ? m_list->Selected() : -1;
    return index >= 0 && size_t(index) < m_items.size() ? m_items[size_t(index)].name : std::string();
}

std::string eOpenDialog::GetTargetPath()
{
    // With nothing selected the accessor is asked about an empty name, and an empty answer is what
    // keeps accept disabled.
    return m_accessor->GetItemPath(SelectedName());
}

void eOpenDialog::UpdateButtons()
{
    m_delete->SetEnabled(m_list->Selected() >= 0);
    // GetTargetPath is virtual: here it follows the selection, in the save dialog the typed name.
    // Delete follows the selection in both.
    m_accept->SetEnabled(!GetTargetPath().empty());
}

void eOpenDialog::SelectionChanged()
{
    // The old panel goes with all its texts, and the picture too, so an empty selection leaves
    // both areas blank.
    m_info->DestroyChildren();
    m_preview->RemoveAnimation(0);
    m_rows.clear();
    const std::string name = SelectedName();
    if (!name.empty()) {
        std::string picture;
        m_accessor->DescribeItem(m_rows, picture, name);
        if (!picture.empty()) {
            m_preview->SetPicture(0, picture, 0);
            m_preview->SetSize(280, 210);
        }
        eDialog* panel = GUI::NewDialog(m_info, {m_info->Width(), m_info->Height()}, {0, 0});
        int y = 0;
        int keyRight = 0;
        // The values are placed in a second pass, because their column depends on the widest key.
        // Keys 60 and 85 wide at x 3 give a keyRight of 88, so the values start at 98 and a panel
        // 280 wide leaves them 182.
        std::vector<eStaticText*> values;
        for (const eRow& row : m_rows) {
            eStaticText* key = GUI::NewMenuText(panel, row.key + ":", GUI::Placement::At({3, y}));
            eStaticText* value = GUI::NewMenuText(panel, row.value, GUI::Placement::At({0, y}));
            value->SetName("value");
            keyRight = std::max(keyRight, key->X() + key->Width());
            values.push_back(value);
            y += std::max(key->Height(), value->Height()) + 2;
        }
        for (eStaticText* value : values) {
            value->SetPosition(keyRight + 10, value->Y());
            value->SetSize(std::max(0, panel->Width() - keyRight - 10), value->Height());
        }
    }
    UpdateButtons();
}

void eOpenDialog::OnCommand(const GUI::eCommandEvent& event)
{
    switch (event.command) {
    case CommandBack: Notify(kNotifyBack); return;
    case CommandSelected: SelectionChanged(); return;
    case CommandAccept:
        // Tested again although the button is disabled without a target: the Enter keys and the
        // list send this command too.
        if (!GetTargetPath().empty())
            Notify(kNotifyAccept);
        return;
    case CommandDelete: {
        const int index = m_list->Selected();
        if (index < 0)
            return;
        const std::string text =
            Core::format(GetDialogText(6)) % m_accessor->GetItemDisplayName(m_items[size_t(index)].name);
        // Nothing is deleted yet; a yes comes back as CommandDeleteConfirmed.
        MenuQuestion(this, text, CommandDeleteConfirmed);
        return;
    }
    case CommandDeleteConfirmed: {
        // The answer is a command of its own, so the selection is read anew instead of being
        // carried over from the question.
        const int index = m_list->Selected();
        if (index < 0)
            return;
        m_accessor->RemoveItem(m_items[size_t(index)].name);
        FillList();
        // The row that moved up takes the selection. Deleting the last of five, index 4, selects
        // index 3; an emptied list gives -1, which is no selection.
        m_list->SetSelected(std::min(index, m_list->ItemCount() - 1));
        SelectionChanged();
        return;
    }
    default: eDialog::OnCommand(event); return;
    }
}

// --- Save dialog.

int eSaveDialog::CreateExtraControls(eDialog* client)
{
    eStaticText* label = GUI::NewMenuText(client, GetDialogText(1), GUI::Placement::At({306, 6}));
    GUI::Placement framed;
    framed.flags = GUI::Placement::FlagWrap;
    framed.frameKind = eFrameView::KindControl;
    m_name = GUI::NewMenuInputLine(client, 256, framed);
    m_name->SetName("name");
    // When the field was wrapped in a frame the frame is what gets placed, otherwise the field
    // itself.
    eDialog* placed = eFrameView::Of(m_name) ? static_cast<eDialog*>(eFrameView::Of(m_name)) : m_name;
    placed->SetPosition(306, label->Y() + label->Height() + 2);
    // The field is handed a pointer only, so the validator is static: it outlives every dialog and
    // they all share it.
    static GUI::eInputFileNameValidator validator;
    m_name->SetValidator(&validator);
    m_name->SetMaxLength(kMaxName);
    m_name->MapNotify(this, 3, CommandChanged);
    // The list's label starts right under the name field.
    return placed->Y() + placed->Height() + 2;
}

std::string eSaveDialog::GetTargetPath()
{
    return m_accessor->GetItemPath(m_name ? m_name->Text() : std::string());
}

void eSaveDialog::SelectionChanged()
{
    const int index = m_list->Selected();
    // The field is filled before the base call, because the UpdateButtons in there reads the
    // target from it. With no selection the typed text is kept.
    if (index >= 0 && size_t(index) < m_items.size())
        m_name->SetText(m_items[size_t(index)].display);
    eOpenDialog::SelectionChanged();
}

void eSaveDialog::OnCommand(const GUI::eCommandEvent& event)
{
    switch (event.command) {
    case CommandAccept: {
        // The typed name itself is checked: a path made of "." or ".." would
        // pass as a folder and reach the whole save folder.
        const std::string typed = m_name->Text();
        if (!IsValidTypedName(typed)) {
            MenuMessage(this, "open_dialogs/msg_invalid_name", "dialog_box/title_error");
            return;
        }
        const std::string path = GetTargetPath();
        if (m_accessor->ItemExists(path)) {
            // The question shows the name as typed. A yes comes back as CommandOverwrite, which
            // accepts without repeating the checks.
            MenuQuestion(this, Core::format(GetDialogText(5)) % typed, CommandOverwrite);
            return;
        }
        Notify(kNotifyAccept);
        return;
    }
    case CommandOverwrite: Notify(kNotifyAccept); return;
    case CommandChanged: UpdateButtons(); return;
    default: eOpenDialog::OnCommand(event); return;
    }
}

} // namespace FrontEnd
