/*
 * Shows property paths as listbox rows, either as an indented tree whose folders open and close,
 * or flat, as the contents of the one folder held in m_root. In tree form the rows stand in
 * depth-first order, so a folder is directly followed by what lies beneath it, and finding a
 * parent, hiding, revealing and drawing connectors all rest on that order. A row's m_row is its
 * number among the shown rows, or -1 when it is not shown; m_visibleCount is their count. AddPath
 * keeps both up to date one row at a time, and UpdateRows counts them afresh after folders open or
 * close or a batch ends. Notifications from rows, node buttons and the listbox come back as
 * commands to OnCommand, which changes the tree and tells its listeners.
 */
#include "gui/eTreeView.h"

#include "core/eFormat.h"
#include "data/eDDABinders.h"
#include "data/eDDAContext.h"
#include "data/eSDLLexer.h"
#include "data/eSDLReader.h"
#include "data/eSDLWriter.h"
#include "device/eDeviceInput.h"
#include "device/eKeyNames.h"
#include "gui/eCheckbox.h"
#include "gui/eDesktop.h"
#include "gui/eFXDialog.h"
#include "gui/eFocus.h"
#include "gui/ePaintContext.h"
#include "gui/eQuietScope.h"
#include "io/eResourceName.h"

#include <algorithm>

namespace {

constexpr int kKeyBackslash = 43, kKeyMultiply = 55, kKeySubtract = 74, kKeyAdd = 78, kKeyDivide = 181;

// Draws the tree view's connector lines over its rows, inside its buffer.
class eConnectorLayer : public eDialog
{
public:
    explicit eConnectorLayer(eTreeView* tree) : m_tree(tree) {}
    void OnCreate() override
    {
        eDialog::OnCreate();
        // The layer is stretched over the rows, so it stays out of hit testing to leave the mouse
        // to them.
        SetInputFlag(InputHitTest, false);
        SetInputFlag(InputBufferPass, true);
    }
    void OnPaint(GUI::ePaintContext& context) override { m_tree->DrawConnectors(context); }

private:
    eTreeView* m_tree;
};

// A skin folder's picture: lower case, forward slashes (a repository name).
std::string PictureName(const std::string& folder, const char* file)
{
    // No separator goes between the two parts, so the skin's folder text has to end with its own
    // slash.
    std::string name = folder + file;
    IO::NormalizePath(name);
    return name;
}

// Keeps the first size names and marks the result as a folder. A path that is already short enough
// comes back unchanged, so a leaf stays a leaf: a/b/c cut to 2 gives a/b/, while a/b cut to 2
// stays a/b.
DDA::ePropertyPath Cut(const DDA::ePropertyPath& path, size_t size)
{
    DDA::ePropertyPath cut = path;
    if (cut.names.size() > size) {
        cut.names.resize(size);
        cut.SetTrailing(true);
    }
    return cut;
}

} // namespace

// --- Rows.

void eTreeViewItem::SetOpen(bool on)
{
    if (on == m_open)
        return;
    // Only this row's flag and mark change. The numbers of the rows beneath are stale until the
    // tree view runs UpdateRows, which callers do once after changing as many folders as they
    // need.
    m_open = on;
    UpdateOpenState();
}

// A real change travels through UpdateSwitch to the tree view, where it arrives as kCommandSwitch
// and goes out again as the tree's own kNotifySwitched. Setting the present value sends nothing.
void eTreeViewItem::SetSwitched(bool on)
{
    if (on == m_switched)
        return;
    m_switched = on;
    UpdateSwitch();
}

void eTreeViewItem::UpdateOpenState()
{
    if (m_nodeButton) {
        // The button's notification 3 is mapped to kCommandToggle, so one sent while the check is
        // set from code could toggle a folder again. The check is inverted: 0 stands for open, 1
        // for closed.
        GUI::eQuietScope quiet(*m_nodeButton);
        m_nodeButton->SetCheck(m_open ? 0 : 1);
    }
    Refresh();
}

void eTreeViewItem::UpdateSwitch()
{
    // Frame 0 on, frame 1 off.
    if (m_switchPicture)
        m_switchPicture->SetPicture(0, eTreeView::kSwitchPicture,
                                    GUI::eFXViewer::PictureFrame | (m_switched ? 0u : 1u));
    if (m_switchPicture)
        m_switchPicture->SetAnimation(0);
    Refresh();
    // Sent even when the row has no switch picture, and also on a first setup; CreateItem
    // therefore calls this within a quiet scope.
    Notify(kNotifySwitched);
}

// --- The tree view.

eTreeView::eTreeView()
{
    m_root.Clear();
}

eTreeView::~eTreeView() = default;

GUI::eStaticSkinner* eTreeView::GetStaticSkinner()
{
    // One skinner serves all tree views; it is constructed at the first call.
    static GUI::eStaticSkinner skinner(&eTreeView::InitSkinKeys);
    return &skinner;
}

void eTreeView::InitSkinKeys(GUI::eStaticSkinner& skinner)
{
    eListbox::InitSkinKeys(skinner);
    skinner.AddTextStyleKey(KeyFolder, "treeview/folder");
    // The order is tied to the arithmetic in GetValue: three item entries, then three folder
    // entries, both as normal, selected, focused. Reordering the table or the keys after
    // KeyItemNormal would give rows the wrong look.
    static const char* const kKeys[6][2] = {
        {"treeview/item/face_color/normal", "treeview/item/text_style/normal"},
        {"treeview/item/face_color/selected", "treeview/item/text_style/selected"},
        {"treeview/item/face_color/focused", "treeview/item/text_style/focused"},
        {"treeview/folder/face_color/normal", "treeview/folder/text_style/normal"},
        {"treeview/folder/face_color/selected", "treeview/folder/text_style/selected"},
        {"treeview/folder/face_color/focused", "treeview/folder/text_style/focused"},
    };
    for (int i = 0; i < 6; ++i) {
        skinner.AddColorKey(KeyItemNormal + i, kKeys[i][0]);
        skinner.AddTextStyleKey(KeyItemNormal + i, kKeys[i][1]);
    }
}

// Picks the look of a row from its kind, its selection and the focus of the tree view. A selected
// folder in a focused tree gives offset 3 + 2 = 5, the focused folder entry. Other dialogs, and
// keys other than 0 and 2, fall back to the dialog's own static value. Rows ask here only when
// OptionRowSkin made the tree view their skinner.
const GUI::eStyleValue& eTreeView::GetValue(const eDialog* dialog, int key)
{
    const auto* row = dynamic_cast<const eTreeViewItem*>(dialog);
    if (!row || (key != 0 && key != 2))
        return const_cast<eDialog*>(dialog)->GetStaticSkinValue(key);
    int index = KeyItemNormal + (row->IsFolder() ? 3 : 0);
    if (row->IsSelected())
        index += HasFocus() ? 2 : 1;
    return GetStaticSkinValue(index);
}

void eTreeView::OnCreate()
{
    eListbox::OnCreate();
    // The listbox's own notifications are routed back to the same object as commands, so that
    // OnCommand handles them beside those from the rows and node buttons.
    MapNotify(this, kNotifyActivated, kCommandActivated);
    MapNotify(this, kNotifyReleased, kCommandReleased);
    MapNotify(this, kNotifySelected, kCommandSelected);
    // As with the separator: a skin without a folder draws no connectors.
    const std::string folder = GetSkinText(KeyFolder);
    if (!folder.empty()) {
        SetPicture(kConnectorHorizontal, PictureName(folder, "connector_horizontal"), 0);
        SetPicture(kConnectorVertical, PictureName(folder, "connector_vertical"), 0);
    }
    SetAnimation(-1);
    m_connectors = new eConnectorLayer(this);
    m_connectors->OnCreate();
    m_connectors->SetParent(this);
}

void eTreeView::OnPaint(GUI::ePaintContext& context)
{
    eListbox::OnPaint(context);
    // Over the rows placed just now.
    if (m_connectors) {
        // Placing rows can append children after the layer. It has to be the last child to lie
        // over them, so it is appended again whenever it has lost that place.
        if (Children().back() != m_connectors)
            AddChild(m_connectors);
        m_connectors->SetPosition(0, 0);
        m_connectors->SetSize(ItemWidth(), Height());
    }
}

void eTreeView::Clear()
{
    eListbox::Clear();
    m_visibleCount = 0;
    UpdateRowLayout();
}

void eTreeView::RefreshRows()
{
    eListbox::RefreshRows();
    // AddPath leaves rows unnumbered during a batch, so the one full count is made by the first
    // call after the batch.
    if (InBatch())
        return;
    UpdateRows();
    SetFocusable(m_visibleCount > 0);
}

// Empties the list and lets the listeners of kNotifyReset fill it again through AddPath. A flat
// view below the top first gets a row for its own root folder, which serves as the way up.
void eTreeView::Reset()
{
    Clear();
    const bool batch = InBatch();
    if (IsFlat() && !m_root.IsEmpty()) {
        DDA::ePropertyPath entry = m_root;
        entry.SetTrailing(true);
        eTreeViewItem* row = CreateItem(entry);
        AddFolderControls(row);
        InsertItem(row, 0);
    }
    // The refill runs as a batch, so rows are not numbered one by one. Afterwards the flag returns
    // to the state found on entry: if the caller had a batch running, it goes on, and RefreshRows
    // below leaves the numbering for later.
    SetListFlag(ListKeepIndices, true);
    Notify(kNotifyReset);
    SetListFlag(ListKeepIndices, batch);
    RefreshRows();
}

// --- Paths.

DDA::ePropertyPath eTreeView::FolderOf(const DDA::ePropertyPath& path)
{
    // A folder is its own folder, so a/b/ gives a/b/, while the leaf a/b gives a/. The empty path
    // comes back as it is.
    if (path.IsEmpty() || path.IsTrailing())
        return path;
    DDA::ePropertyPath folder = path;
    folder.RemoveLast();
    folder.SetTrailing(true);
    return folder;
}

// Compares names only, without regard to the trailing mark. A path contains itself and the empty
// path contains any path, so callers that mean strictly beneath compare the sizes as well.
bool eTreeView::Contains(const DDA::ePropertyPath& prefix, const DDA::ePropertyPath& path)
{
    if (prefix.Size() > path.Size())
        return false;
    for (size_t i = 0; i < prefix.Size(); ++i)
        if (!(prefix.names[i] == path.names[i]))
            return false;
    return true;
}

// A result of 0 means the options set no order between the two. FindInsertPosition moves on past
// equals, so without sorting options new rows follow their siblings in the order they were added.
int eTreeView::CompareItems(const DDA::ePropertyPath& a, const DDA::ePropertyPath& b) const
{
    if (HasOption(OptionFoldersFirst)) {
        const bool folderA = a.IsEmpty() || a.IsTrailing(), folderB = b.IsEmpty() || b.IsTrailing();
        if (folderA != folderB)
            return folderA ? -1 : 1;
    }
    if (HasOption(OptionSortByPath)) {
        if (a < b)
            return -1;
        if (b < a)
            return 1;
    }
    return 0;
}

int32_t eTreeView::FindParentFolder(const DDA::ePropertyPath& folder, bool& visible) const
{
    // Tells whether a row put into the found folder would be shown: it turns false if that folder
    // or one of its ancestors is closed, and stays true when no folder is found and -1 is
    // returned.
    visible = true;
    // The rows form a tree in list order: the last folder row containing the
    // folder is the deepest, and the others that contain it are its
    // ancestors, the nearest earlier row of each smaller depth.
    int32_t found = -1;
    for (int32_t i = ItemCount() - 1; i >= 0; --i) {
        eTreeViewItem* row = Row(i);
        // A folder row with the empty path contains everything and would match any search, so it
        // is passed over.
        if (row->IsFolder() && !row->Path().IsEmpty() && Contains(row->Path(), folder)) {
            found = i;
            break;
        }
    }
    if (found < 0)
        return -1;
    size_t depth = Row(found)->Path().Size();
    if (!Row(found)->IsOpen())
        visible = false;
    // Climbs by taking the nearest earlier row of smaller depth. From a/b/c/ at depth 3 it skips
    // a/b/d/ and its contents, takes a/b/ at depth 2, then a/ at depth 1, where the climb ends.
    for (int32_t i = found - 1; i >= 0 && depth > 1; --i) {
        eTreeViewItem* row = Row(i);
        if (row->Path().Size() >= depth)
            continue;
        depth = row->Path().Size();
        if (row->IsFolder() && !row->IsOpen())
            visible = false;
    }
    return found;
}

eTreeView::eInsertPosition eTreeView::FindInsertPosition(const DDA::ePropertyPath& path) const
{
    eInsertPosition position;
    const int32_t parent = FindParentFolder(FolderOf(path), position.visible);
    size_t level = 1;
    int32_t index = 0;
    if (parent >= 0) {
        level = Row(parent)->Path().Size() + 1;
        index = parent + 1;
    }
    // Siblings are compared at their own level, so a deeper path is judged by the folder that will
    // stand there. With only a/ present, a/b/c is compared as a/b/ with the direct children of a/.
    const DDA::ePropertyPath cut = Cut(path, level);
    // Rows deeper than level are stepped over without comparing, so a new row never splits a
    // sibling from its contents. A shallower row marks the end of the parent's contents.
    for (; index < ItemCount(); ++index) {
        const DDA::ePropertyPath& other = Row(index)->Path();
        if (other.Size() < level)
            break;
        if (other.Size() == level && CompareItems(cut, other) < 0)
            break;
    }
    position.index = index;
    // Hidden rows carry -1 and are skipped. AddPath numbers the first new shown row one above the
    // number found here.
    for (int32_t i = index - 1; i >= 0; --i) {
        if (Row(i)->GetRow() >= 0) {
            position.row = Row(i)->GetRow();
            break;
        }
    }
    return position;
}

std::string eTreeView::MakeLabel(const eTreeViewItem& row, const std::string& label) const
{
    if (IsFlat())
        return label;
    // At the same depth a leaf's text starts one level further left than a folder's, which leaves
    // room for the node mark: at depth 2 a folder's text is at 2 * kIndent + 2 and a leaf's at
    // kIndent + 2.
    const int indent = (row.IsFolder() ? row.Depth() : row.Depth() - 1) * kIndent + 2;
    return "<x(" + std::to_string(indent) + ")>" + label;
}

// The row is made and wired to the tree view but not yet in the list; the caller inserts it, and
// for a folder calls AddFolderControls first.
eTreeViewItem* eTreeView::CreateItem(const DDA::ePropertyPath& path)
{
    auto* row = new eTreeViewItem(path);
    row->OnCreate();
    row->eDialog::SetBuffered(HasFlag(FlagBuffered));
    row->SetInputFlag(InputHintFromNotify, true);
    row->MapNotify(this, 0, kCommandRowZero);
    row->MapNotify(this, eTreeViewItem::kNotifySwitched, kCommandSwitch);
    row->m_switchAtFarEdge = HasOption(OptionSwitchAtFarEdge);
    if (HasOption(OptionRowSkin))
        row->SetSkinner(this);
    row->SetText(MakeLabel(*row, path.IsEmpty() ? std::string() : path.names.back().text));
    if (!IsFlat() && row->IsSwitchable()) {
        const int x = (row->IsFolder() ? row->Depth() : row->Depth() - 1) * kIndent;
        row->m_switchPicture = GUI::NewPictureDialog(row, "", {x, eDialog::kCentre});
        // The row's switch notification is already mapped to the tree view, so without the quiet
        // scope building a row would be reported to listeners as a switch.
        GUI::eQuietScope quiet(*row);
        row->UpdateSwitch();
        row->m_switchPicture->SetSize(-1, -1);
        row->m_switchPicture->SetPosition(x, eDialog::kCentre);
    }
    return row;
}

void eTreeView::AddFolderControls(eTreeViewItem* row)
{
    if (IsFlat()) {
        // In a flat view open marks just the row of the root folder itself, which ToggleSelection
        // reads as the way up. Its label is one dot more than its names: a/ shows two dots, a/b/
        // three.
        row->m_open = row->Path().SameNames(m_root);
        if (row->m_open)
            row->SetText(std::string(row->Path().Size() + 1, '.'));
        return;
    }
    row->m_open = HasOption(OptionExpandAll);
    // The node mark starts 15 pixels left of the folder's text, which MakeLabel puts at Depth() *
    // kIndent + 2.
    const Point2i at{row->Depth() * kIndent - 13, eDialog::kCentre};
    if (HasOption(OptionNodeButtons)) {
        eCheckbox* button = GUI::NewCheckbox(row, "", at);
        button->SetTogglesOnPress(true);
        button->SetPictureBox(true);
        button->SetAltMarks(true);
        button->SetSkinner(row);
        // The toggle command carries no row of its own: ToggleSelection acts on the selected row.
        button->MapNotify(this, 3, kCommandToggle);
        row->m_nodeButton = button;
        GUI::eQuietScope quiet(*button);
        button->SetCheck(row->m_open ? 0 : 1);
        button->SetPosition(at);
    } else {
        row->m_nodePicture = GUI::NewPictureDialog(row, kNodePicture, at);
        row->m_nodePicture->SetSize(-1, -1);
        row->m_nodePicture->SetPosition(at);
    }
}

// Adds a row for the path and for the folders above it that have none yet. Returns the last row
// made, or null when nothing was added, when the path lies outside a flat view's root, or when a
// listener took a new row away again.
eTreeViewItem* eTreeView::AddPath(const DDA::ePropertyPath& path)
{
    if (IsFlat() && !Contains(m_root, path))
        return nullptr;
    const eInsertPosition position = FindInsertPosition(path);
    DDA::ePropertyPath ancestor;
    if (IsFlat())
        ancestor = m_root;
    else if (position.index > 0)
        ancestor = Row(position.index - 1)->Path();
    // Shortens the preceding row's path to the part shared with the new one; the names after it
    // still need rows. With a/b/x before the insert position and a/c/y to add, it becomes a/b/,
    // then a/, and rows for a/c/ and a/c/y follow. The empty path contains everything, so the loop
    // ends.
    while (!Contains(ancestor, path)) {
        ancestor.RemoveLast();
        ancestor.SetTrailing(true);
    }
    const bool leaf = !path.IsEmpty() && !path.IsTrailing();
    // Folders made on the way to a switchable path become switchable too, since insert copies this
    // bit to every row it makes.
    const uint8_t switchable = path.flags & eTreeViewItem::kSwitchable;
    int32_t index = position.index;
    int32_t rowNumber = position.row;
    bool visible = position.visible && !InBatch();
    eTreeViewItem* made = nullptr;
    bool inserted = false, gone = false, disturbed = false;
    int32_t count = ItemCount();
    // Works on the shared index, rowNumber and visible, and moves them on, so that the next call
    // puts its row directly beneath the one just made.
    auto insert = [&](const DDA::ePropertyPath& rowPath) {
        DDA::ePropertyPath copy = rowPath;
        copy.flags = uint8_t((copy.flags & ~eTreeViewItem::kSwitchable) | switchable);
        eTreeViewItem* row = CreateItem(copy);
        if (row->IsFolder())
            AddFolderControls(row);
        inserted = true;
        const int32_t shown = m_visibleCount;
        // Listeners of the selection and of the rows may remove the row, or
        // others, while it goes in: nothing more is added after a lost row,
        // and the next one goes after the row wherever it now stands.
        if (!InsertItem(row, index)) {
            gone = true;
            made = nullptr;
            return;
        }
        // Rows the listeners took away or added, or folders they opened or
        // closed, leave the row numbers counted so far behind: they are
        // counted again once the path is in.
        if (++count != ItemCount() || index >= ItemCount() || Items()[size_t(index)] != row ||
            m_visibleCount != shown || row->m_row != -1) {
            disturbed = true;
            count = ItemCount();
        }
        if (index >= ItemCount() || Items()[size_t(index)] != row)
            index = int32_t(std::find(Items().begin(), Items().end(), row) - Items().begin());
        if (visible) {
            // Takes the next number and moves the shown rows behind it up by one: a new row 3
            // turns the old 3 and 4 into 4 and 5. Hidden rows keep -1.
            row->m_row = ++rowNumber;
            for (int32_t i = index + 1; i < ItemCount(); ++i)
                if (Row(i)->m_row >= 0)
                    ++Row(i)->m_row;
            ++m_visibleCount;
        }
        // Whatever is added next lies inside this folder, so a closed one leaves the rest of the
        // path unnumbered.
        if (row->IsFolder() && !row->IsOpen())
            visible = false;
        ++index;
        made = row;
    };
    // A folder and a leaf may have the same names. With a/b/ present, the leaf a/b lacks no names
    // and the loop below would run from 2 to 2, so its row is added here.
    if (leaf && ancestor.SameNames(path) && (ancestor.IsEmpty() || ancestor.IsTrailing())) {
        insert(path);
    } else {
        for (size_t k = ancestor.Size(); k < path.Size(); ++k) {
            if (leaf && k + 1 == path.Size()) {
                insert(path);
                break;
            }
            DDA::ePropertyPath step = Cut(path, k + 1);
            step.SetTrailing(true);
            // A flat view shows one level: with root a/, both a/b/c and a/b/d come down to a/b/,
            // which gets a single row, and the loop stops after that first step.
            if (!(IsFlat() && FindItem(step)))
                insert(step);
            if (IsFlat() || gone)
                break;
        }
    }
    // The numbers kept by insert hold as long as no listener interfered, and then the layout is
    // enough. Otherwise all rows are counted again.
    if (inserted && !InBatch()) {
        if (disturbed || gone)
            UpdateRows();
        else
            UpdateRowLayout();
    }
    return made;
}

eTreeViewItem* eTreeView::FindItem(const DDA::ePropertyPath& path) const
{
    for (eListboxItem* item : Items()) {
        auto* row = static_cast<eTreeViewItem*>(item);
        // The names alone are not enough, since the folder a/b/ and the leaf a/b can both have
        // rows.
        if (row->Path().SameNames(path) && row->IsFolder() == (path.IsEmpty() || path.IsTrailing()))
            return row;
    }
    return nullptr;
}

// --- Selection and folders.

void eTreeView::SelectPath(const DDA::ePropertyPath& path, bool showFolder)
{
    if (path.IsEmpty()) {
        SetSelected(-1);
        return;
    }
    // A flat view has rows only for the folder it shows, so it has to move to the path's folder
    // before the row can be found.
    if (IsFlat() && showFolder)
        SetRoot(FolderOf(path));
    eTreeViewItem* row = FindItem(path);
    SetSelected(row ? row->GetIndex() : -1);
    if (!IsFlat())
        RevealSelection();
}

void eTreeView::SetRoot(const DDA::ePropertyPath& path)
{
    if (path.SameNames(m_root) && path.flags == m_root.flags)
        return;
    // Set before Reset, which reads it for the root row and whose listeners need it to choose what
    // to add.
    m_root = path;
    Reset();
}

void eTreeView::GoToRoot()
{
    DDA::ePropertyPath empty;
    SetRoot(empty);
    SetSelected(FindStep(-1, kStepForward));
}

void eTreeView::SetExpandAll(bool on)
{
    // The option also decides whether folders added later start open, so it is kept in step with
    // the rows changed here.
    SetOption(OptionExpandAll, on);
    if (!IsFlat()) {
        for (eListboxItem* item : Items()) {
            auto* row = static_cast<eTreeViewItem*>(item);
            if (row->IsFolder())
                row->SetOpen(on);
        }
        UpdateRows();
    }
    Notify(IsFlat() ? kNotifyFlatFolder : kNotifyFolders);
}

void eTreeView::ToggleSelection()
{
    // A press on a node button also marks the list as pressed. Were the flag left set, OnCommand
    // could take the release for a click on the folder and activate it, undoing the toggle just
    // made.
    SetListFlag(ListPressed, false);
    eTreeViewItem* row = SelectedRow();
    if (!row)
        return;
    if (!IsFlat()) {
        row->SetOpen(!row->IsOpen());
        UpdateRows();
        Notify(kNotifyFolders);
        return;
    }
    // A copy, because SetRoot rebuilds the list and the row with its path does not outlive that.
    const DDA::ePropertyPath selected = row->Path();
    // The open row is the shown folder itself, so toggling goes up and selects the folder just
    // left: from a/b/ the view moves to a/ with the row a/b/ selected.
    if (row->IsOpen()) {
        DDA::ePropertyPath up = selected;
        up.RemoveLast();
        up.SetTrailing(true);
        SetRoot(up);
        SelectPath(selected, false);
    } else if (row->IsFolder()) {
        OpenPath(selected);
    }
    Notify(kNotifyFlatFolder);
}

void eTreeView::RevealSelection()
{
    eTreeViewItem* selected = SelectedRow();
    if (!selected)
        return;
    bool opened = false;
    size_t depth = selected->Path().Size();
    // The same climb as in FindParentFolder, opening the closed ancestors it meets. The rows have
    // to be counted again before EnsureVisible, since the selected row may have had no number
    // until now.
    for (int32_t i = selected->GetIndex() - 1; i >= 0 && depth > 1; --i) {
        eTreeViewItem* row = Row(i);
        if (row->Path().Size() >= depth)
            continue;
        depth = row->Path().Size();
        if (row->IsFolder() && !row->IsOpen()) {
            row->SetOpen(true);
            opened = true;
        }
    }
    if (opened) {
        UpdateRows();
        Notify(kNotifyFolders);
    }
    EnsureVisible(Selected());
}

// Numbers the shown rows in a single pass, remembering the outermost closed folder while inside
// it. With a/ open, a/b/ closed, then a/b/x and a/c, the numbers are 0, 1, -1 and 2, and
// m_visibleCount is 3.
void eTreeView::UpdateRows()
{
    m_visibleCount = 0;
    const DDA::ePropertyPath* closed = nullptr;
    for (eListboxItem* item : Items()) {
        auto* row = static_cast<eTreeViewItem*>(item);
        // The size test keeps a leaf a/b shown after the closed folder a/b/: it has the same names
        // but does not lie inside.
        if (closed && Contains(*closed, row->Path()) && row->Path().Size() > closed->Size()) {
            row->m_row = -1;
            continue;
        }
        closed = nullptr;
        row->m_row = m_visibleCount++;
        if (row->IsFolder() && !row->IsOpen())
            closed = &row->Path();
    }
    UpdateRowLayout();
    if (IsClean())
        Invalidate();
}

// --- Commands and keys.

void eTreeView::OnCommand(const GUI::eCommandEvent& event)
{
    eListbox::OnCommand(event);
    // A listener may destroy the tree view.
    GUI::eDispatchScope scope(this);
    eTreeViewItem* row = SelectedRow();
    switch (event.command) {
    case kCommandRowZero: {
        // The record is passed on with its other fields as they came; only the code and the source
        // change, so listeners see the tree view as the sender.
        GUI::eCommandEvent forwarded = event;
        forwarded.code = kNotifyRowZero;
        forwarded.source = this;
        NotifyRecord(forwarded);
        break;
    }
    case kCommandActivated:
        // With the option off, activating a folder is reported through the same notification as a
        // leaf.
        if (HasOption(OptionActivateToggles) && row && row->IsFolder())
            SendCommand(kCommandToggle, this);
        else
            Notify(kNotifyLeafActivated);
        break;
    case kCommandReleased:
        if (!row)
            break;
        if (HasOption(OptionCtrlSwitch) && row->IsSwitchable() && (GUI::GetKeyModifiers() & Input::kCtrl))
            row->SetSwitched(!row->IsSwitched());
        // Needs the press to be still pending; ToggleSelection clears it, so a release after a
        // toggle does not activate the folder as well.
        if (row->IsFolder() && HasOption(OptionClickActivates) && (ListFlags() & ListPressed))
            SendCommand(kCommandActivated, this);
        break;
    case kCommandSelected:
        if (row)
            Notify(row->IsFolder() ? kNotifyFolderSelected : kNotifyLeafSelected);
        break;
    case kCommandToggle:
        // Without node buttons the toggle command does nothing, whether it comes from a key or
        // from an activation.
        if (HasOption(OptionNodeButtons) && row)
            ToggleSelection();
        break;
    case kCommandSwitch:
        Notify(kNotifySwitched);
        break;
    default:
        break;
    }
}

bool eTreeView::OnMouseDown(GUI::eInputEvent& event)
{
    const bool ctrl = (event.modifiers & Input::kCtrl) != 0;
    eTreeViewItem* row = SelectedRow();
    switch (event.code) {
    case kKeyBackslash:
        // Backslash counts only with Ctrl and then acts like the divide key; alone it goes on to
        // the listbox.
        if (!ctrl)
            break;
        [[fallthrough]];
    case kKeyDivide:
        if (IsFlat())
            GoToRoot();
        return true;
    case kKeyMultiply:
        if (!IsFlat()) {
            SetExpandAll(!HasOption(OptionExpandAll));
            Notify(kNotifyExpandKey);
        }
        return true;
    // The key is consumed even when there is nothing to close, so it does not reach the listbox;
    // the add key below does the same for opening.
    case kKeySubtract:
        if (!IsFlat() && row && row->IsFolder() && row->IsOpen())
            SendCommand(kCommandToggle, this);
        return true;
    case kKeyAdd:
        if (!IsFlat() && row && row->IsFolder() && !row->IsOpen())
            SendCommand(kCommandToggle, this);
        return true;
    default:
        break;
    }
    return eListbox::OnMouseDown(event);
}

void eTreeView::OnRightPress()
{
    SetSelected(-1);
}

// --- Captions.

void eTreeView::UpdateItemText(eTreeViewItem* row, const char* label)
{
    if (IsFlat() || !row)
        return;
    const std::string text = label ? label : (row->Path().IsEmpty() ? "" : row->Path().names.back().text);
    if (!row->IsFolder()) {
        row->SetText(MakeLabel(*row, text));
        return;
    }
    eTreeViewItem* next = Row(row->GetIndex() + 1);
    // Contents follow their folder directly, so looking at the next row is enough. The size test
    // rules out a leaf with the folder's own names.
    const bool children = next && next->Path().Size() > row->Path().Size() && Contains(row->Path(), next->Path());
    if (row->m_nodeButton)
        row->m_nodeButton->SetVisible(children);
    if (row->m_nodePicture)
        row->m_nodePicture->SetVisible(children);
    // A folder without contents hides its node mark and its text moves one level left, in line
    // with a leaf of the same depth. This reflects the rows at the time of the call, so it has to
    // be called again when the contents change.
    const int depth = row->Depth() - (children ? 0 : 1);
    row->SetText("<x(" + std::to_string(depth * kIndent + 2) + ")>" + text);
}

// --- Connectors. Pictures blitted into a buffer are not scaled, so the line
// pictures are repeated over the line's length: the same for a 1-pixel line.

void eTreeView::DrawConnectors(GUI::ePaintContext& context)
{
    if (!IsVisible() || !HasFlag(FlagBuffered) || !HasOption(OptionConnectors) || IsFlat())
        return;
    const int32_t first = FirstVisible(), last = FirstVisible() + VisibleRows() - 1;
    const int32_t pitch = RowPitch();
    const int32_t count = ItemCount();
    for (int32_t f = 0; f < count; ++f) {
        eTreeViewItem* folder = Row(f);
        if (!folder->IsFolder() || folder->GetRow() < 0 || !folder->IsOpen())
            continue;
        const size_t e = folder->Path().Size();
        int32_t lastChild = -1, end = f + 1;
        // Runs through the folder's whole contents and remembers the last direct child, where the
        // vertical line has to end.
        for (; end < count && Row(end)->Path().Size() > e; ++end)
            if (Row(end)->Path().Size() == e + 1)
                lastChild = end;
        if (lastChild < 0)
            continue;
        const int32_t rf = folder->GetRow(), rc = Row(lastChild)->GetRow();
        // The line spans the rows from the folder to its last child; it is skipped only when both
        // ends lie on the same side of the view, as a line crossing the whole view still shows.
        if ((rf < first && rc < first) || (rf > last && rc > last))
            continue;
        const int x = int(e) * kIndent - 7;
        for (int32_t i = f + 1; i <= lastChild; ++i) {
            eTreeViewItem* row = Row(i);
            const int32_t r = row->GetRow();
            if (r < first || r > last)
                continue;
            const int y = pitch * (r - first);
            // Contents of a subfolder only let the line pass, a middle child adds a branch, and
            // the last child ends the line at its branch. With a pitch of 16 the last vertical
            // piece covers pixels 0 to 6 of the row and the branch lies on pixel 7.
            if (row->Path().Size() > e + 1) {
                DrawAnimationTiled(context, x, y, 1, pitch, kConnectorVertical);
            } else if (i != lastChild) {
                DrawAnimationTiled(context, x, y, 1, pitch, kConnectorVertical);
                DrawAnimationTiled(context, x, y + pitch / 2 - 1, 8, 1, kConnectorHorizontal);
            } else {
                DrawAnimationTiled(context, x, y, 1, pitch / 2 - 1, kConnectorVertical);
                DrawAnimationTiled(context, x, y + pitch / 2 - 1, 8, 1, kConnectorHorizontal);
            }
        }
    }
}

// --- Saved state.

void eTreeView::SaveState(GUI::eTreeViewState& state)
{
    state.firstVisible = FirstVisible();
    state.expandAll = HasOption(OptionExpandAll);
    state.count = ItemCount();
    eTreeViewItem* selected = SelectedRow();
    state.selected = selected ? selected->Path() : DDA::ePropertyPath();
    state.selectedIsFolder = state.selected.IsEmpty() || state.selected.IsTrailing();
    for (eListboxItem* item : Items()) {
        auto* row = static_cast<eTreeViewItem*>(item);
        if (!row->IsFolder())
            continue;
        // The list is brought up to date rather than rebuilt, so a closed folder that has no row
        // at the moment keeps its entry.
        auto listed = std::find_if(state.closedFolders.begin(), state.closedFolders.end(),
                                   [&](const DDA::ePropertyPath& p) { return p.SameNames(row->Path()); });
        if (!row->IsOpen() && listed == state.closedFolders.end())
            state.closedFolders.push_back(row->Path());
        else if (row->IsOpen() && listed != state.closedFolders.end())
            state.closedFolders.erase(listed);
    }
}

void eTreeView::RestoreState(const GUI::eTreeViewState& state)
{
    GUI::eQuietScope quiet(*this);
    for (eListboxItem* item : Items()) {
        auto* row = static_cast<eTreeViewItem*>(item);
        // All folders open first, then the listed ones close, so a folder missing from the saved
        // list ends up open whatever expandAll says.
        if (row->IsFolder())
            row->SetOpen(true);
    }
    for (const DDA::ePropertyPath& path : state.closedFolders) {
        DDA::ePropertyPath folder = path;
        // FindItem tells folders from leaves by the trailing mark, so it is set here whatever the
        // stored path carries.
        folder.SetTrailing(true);
        if (eTreeViewItem* row = FindItem(folder))
            row->SetOpen(false);
    }
    SetOption(OptionExpandAll, state.expandAll);
    DDA::ePropertyPath selected = state.selected;
    selected.SetTrailing(state.selectedIsFolder);
    if (!selected.IsEmpty() && FindItem(selected))
        OpenPath(selected);
    UpdateRows();
    if (ItemCount() > 0) {
        // Uses m_visibleCount, hence the UpdateRows before it. With 30 shown rows and 10 fitting,
        // a saved 25 is held to 20; with only 5 shown rows the limit is negative and the view
        // starts at 0.
        const int32_t top = std::max(0, std::min(state.firstVisible, m_visibleCount - VisibleRows()));
        SetViewState(state.firstVisible < 0 ? 0 : top, Selected());
    }
}

namespace GUI {

void eTreeViewState::Describe()
{
    switch (DDA::Custom("closed_folders", !closedFolders.empty())) {
    case DDA::eContext::KindTextLoad: {
        eSDLReader& reader = *DDA::CurrentContext()->Reader();
        // An entry is a path string followed by one index for each name, so a/b/ is followed by
        // two integers. Surplus numbers are read and dropped, and missing ones leave the parsed
        // indices as they were.
        while (reader.Peek(SDL::kString)) {
            DDA::ePropertyPath path(reader.ReadString().c_str());
            for (size_t i = 0; reader.Peek(SDL::kInteger) || reader.Peek(SDL::kNumber); ++i) {
                const int32_t index = reader.ReadInteger();
                if (i < path.Size())
                    path.names[i].index = index;
            }
            // Loading adds to what the list already holds, so a path with the same names and
            // trailing mark is not entered twice.
            const bool listed = std::any_of(closedFolders.begin(), closedFolders.end(), [&](const DDA::ePropertyPath& p) {
                return p.SameNames(path) && p.IsTrailing() == path.IsTrailing();
            });
            if (!listed)
                closedFolders.push_back(path);
        }
        break;
    }
    case DDA::eContext::KindTextSave: {
        eSDLWriter& writer = *DDA::CurrentContext()->Writer();
        for (const DDA::ePropertyPath& path : closedFolders) {
            writer.WriteString(path.ToText());
            for (const DDA::ePathName& name : path.names)
                writer.WriteInteger(name.index);
        }
        break;
    }
    default:
        break;
    }
    // The path passes through a text member so that the same lines serve both ways: when saving,
    // the text is written and parsed back; when loading, the property replaces the text before it
    // is parsed.
    m_selectedText = selected.ToText();
    DDA::PropertyStringAttr("selected", m_selectedText, DDA::eAttributes(DDA::eAttributes::Saved, true));
    selected.Parse(m_selectedText.c_str());
    DDA::PropertyBoolAttr("selectedFolder", selectedIsFolder, DDA::eAttributes(DDA::eAttributes::Saved, true));
    DDA::PropertyBoolAttr("expandFolders", expandAll, DDA::eAttributes(DDA::eAttributes::Saved, true));
    DDA::PropertyIntAttr("firstVisible", firstVisible, DDA::eAttributes(DDA::eAttributes::Saved, firstVisible != 0));
    DDA::PropertyIntAttr("count", count, DDA::eAttributes(DDA::eAttributes::Saved, count != 0));
}

eTreeView* NewTreeView(eDialog* parent, const Point2i& size, int32_t rowHeight, const Point2i& position)
{
    auto* tree = new eTreeView();
    // Comes first because it sets up the command mappings and the connector layer that later calls
    // and painting rely on.
    tree->OnCreate();
    tree->SetParent(parent);
    tree->SetPosition(position);
    tree->SetItemHeight(rowHeight);
    tree->SetSize(size.x, size.y);
    tree->Layout();
    tree->SetScrollBarShown(true);
    return tree;
}

} // namespace GUI
