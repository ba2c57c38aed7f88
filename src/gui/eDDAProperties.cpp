// The property rows of the editor: the browsed entries, their tree rows and
// the edit cycle of the value editor of the current row.
#include "gui/eDDAEditor.h"

#include "data/eText.h"
#include "gui/eDDAValueEditor.h"
#include "gui/eDialogHandler.h"
#include "gui/eFocus.h"
#include "gui/eMenuSkinScope.h"
#include "gui/ePaintContext.h"
#include "gui/eSkinner.h"

#include <algorithm>

namespace GUI {


// Makes one value editor per kind, not per row; EditorFor points the right one at a row whenever
// it is needed. The editors must be registered by now, as a name not found leaves its slot null
// and rows of that kind without a display.
eDDAProperties::eDDAProperties(eDDAEditorSettings* settings, eDDAEditor* editor, eTreeView* tree)
    : m_settings(settings), m_editor(editor), m_tree(tree), m_nameWidth(settings->nameWidth)
{
    for (int kind = 0; kind < kKinds; ++kind)
        m_editors[size_t(kind)].reset(CreateValueEditor(ValueEditorName(kind)));
}

eDDAProperties::~eDDAProperties() = default;

void eDDAProperties::Attach(int32_t baseCommand)
{
    m_baseCommand = baseCommand;
    // Without the splitter option m_splitter stays null, which is why its other uses test it
    // first.
    if (!(m_settings->optionsA & eDDAEditorSettings::ASplitter))
        return;
    m_splitter = new eDialogSplitter(eDialogSplitter::kVertical);
    m_splitter->SetParent(m_editor);
    m_splitter->OnCreate();
    m_splitter->SetLeastDistances(45, 50);
    // This places the widget itself, one pixel down; the next call sets where the split stands.
    m_splitter->eDialog::SetPosition(0, 1);
    m_splitter->SetPosition(m_nameWidth);
    m_splitter->MapNotify(m_editor, eDialogHandler::kNotifyRelease, eDDAEditor::kCommandSplitter);
    // A skinned editor keeps its name column fixed: the splitter can be neither dragged nor hit.
    if (m_settings->optionsC & eDDAEditorSettings::CSkinned) {
        m_splitter->SetEnabled(false);
        m_splitter->SetInputFlag(eDialog::InputHitTest, false);
    }
}

// Widgets already built keep their old place until RefreshDisplay rebuilds them.
void eDDAProperties::SetNameWidth(int32_t width)
{
    m_nameWidth = width;
    if (m_splitter)
        m_splitter->SetPosition(width);
}

// With replace set, this only overwrites a row that exists and never adds one. Without it a new
// path becomes a row, and a path met again is compared: the row keeps its first value, is marked
// Present, and also Differs when the values are not equal.
void eDDAProperties::AddRow(const DDA::ePropertyRecord& entry, bool replace)
{
    if (entry.value.attributes.GetEditorKind() == DDA::eAttributes::EditorHidden)
        return;
    for (eDDAPropertyRow& row : m_rows) {
        // A folder and a leaf of the same names count as two rows.
        if (!row.path.SameNames(entry.path) || row.path.IsTrailing() != entry.path.IsTrailing())
            continue;
        if (replace) {
            row.value = entry.value;
            row.text = entry.text;
            // Also drops the Changed mark, so an edit not yet written gives way to the new value.
            row.flags = 0;
        } else {
            row.flags |= eDDAPropertyRow::Present;
            if (row.value != entry.value)
                row.flags |= eDDAPropertyRow::Differs;
        }
        return;
    }
    if (replace)
        return;
    eDDAPropertyRow row;
    row.path = entry.path;
    row.value = entry.value;
    row.text = entry.text;
    m_rows.push_back(std::move(row));
}

void eDDAProperties::ClearRows()
{
    // Must come before the rows go, since closing writes a pending edit into its row. The display
    // is not rebuilt, as it is about to be replaced.
    CloseEditor(true, false);
    m_rows.clear();
    m_items.clear();
    m_current = -1;
    m_pending = -1;
    if (m_splitter)
        m_splitter->SetHeight(0);
}

// Builds the tree from the rows and ties the two together by name: the tree item of row 12 is
// named "12", and items without a property get an empty name. GetSelectedRow, FindRowItem and
// UpdateLabel all rely on this.
void eDDAProperties::Fill(const eDDAEditorState* state)
{
    const bool skinned = (m_settings->optionsC & eDDAEditorSettings::CSkinned) != 0;
    m_tree->Clear();
    m_tree->SetListFlag(eListbox::ListKeepIndices, true);
    std::vector<eTreeViewItem*> named;
    m_items.assign(m_rows.size(), SoftLink<eTreeViewItem>());
    for (size_t i = 0; i < m_rows.size(); ++i) {
        DDA::ePropertyPath path = m_rows[i].path;
        const bool marker = m_rows[i].Attributes().Has(DDA::eAttributes::PathStep);
        if (marker || (!path.IsEmpty() && path.names.back().text.empty())) {
            // Shown on its folder's own row.
            path.RemoveLast();
            path.SetTrailing(true);
        }
        path = m_settings->MapPath(path);
        eTreeViewItem* item;
        {
            eMenuSkinScope skin(skinned);
            item = m_tree->AddPath(path);
        }
        // When AddPath gives no item, the one already standing for the path is used.
        if (!item)
            item = m_tree->FindItem(path);
        // The first property to reach an item keeps it. A later one gets no item, so EditorFor
        // returns null for it and it has no display.
        if (item && std::find(named.begin(), named.end(), item) == named.end()) {
            item->SetName(std::to_string(i));
            named.push_back(item);
            m_items[i] = item;
        }
    }
    m_tree->SetListFlag(eListbox::ListKeepIndices, false);
    m_tree->RefreshRows();
    // Rows made on the way (folders) carry no property.
    for (eListboxItem* row : m_tree->Items())
        if (std::find(named.begin(), named.end(), row) == named.end())
            row->SetName("");
    if (skinned)
        for (eListboxItem* row : m_tree->Items())
            row->SetSkinner(m_editor);
    if (!state)
        return;
    if (state->nameWidth >= 0) {
        int32_t width = state->nameWidth;
        // Keeps to the splitter's least distances of 45 and 50. The inner max keeps the upper
        // bound from falling below the lower, which std::clamp requires: an editor 80 wide gives
        // 30, raised to 45.
        if (m_splitter)
            width = std::clamp(width, 45, std::max(45, m_editor->Width() - 50));
        SetNameWidth(width);
    }
    // Comes last because the saved tree state can only be applied to rows that exist.
    m_tree->RestoreState(state->tree);
}

// Gives -1 for no selection, for a folder without a property and for a number outside the rows.
int eDDAProperties::GetSelectedRow() const
{
    eTreeViewItem* row = m_tree->SelectedRow();
    if (!row || row->Name().empty())
        return -1;
    const int index = std::atoi(row->Name().c_str());
    return index >= 0 && size_t(index) < m_rows.size() ? index : -1;
}

// Tries the item remembered by Fill first, but trusts it only while it still belongs to this tree
// and carries the row's number. Otherwise the whole tree is searched by name.
eTreeViewItem* eDDAProperties::FindRowItem(int index) const
{
    const std::string name = std::to_string(index);
    if (index >= 0 && size_t(index) < m_items.size()) {
        eTreeViewItem* item = m_items[size_t(index)].Get();
        if (item && item->List() == m_tree && item->Name() == name)
            return item;
    }
    for (eListboxItem* row : m_tree->Items())
        if (row->Name() == name)
            return static_cast<eTreeViewItem*>(row);
    return nullptr;
}

// Editors are shared by all rows of a kind, so the returned one is bound to this row only until
// the next call for the same kind. Returns null for a bad index or a row without an item.
eDDAValueEditor* eDDAProperties::EditorFor(int index) const
{
    if (index < 0 || size_t(index) >= m_rows.size())
        return nullptr;
    // The editor writes the committed value into the row, so it needs it without const.
    eDDAPropertyRow& row = const_cast<eDDAPropertyRow&>(m_rows[size_t(index)]);
    int kind = row.Attributes().GetEditorKind();
    // Kind 7 is left open: its value shows as plain text.
    if (kind >= kKinds)
        kind = DDA::eAttributes::EditorPlain;
    eDDAValueEditor* editor = m_editors[size_t(kind)].get();
    eTreeViewItem* item = FindRowItem(index);
    if (!editor || !item)
        return nullptr;
    editor->Bind(m_editor, item, &row, index, (m_settings->optionsB & eDDAEditorSettings::BKeepEnter) ? 1 : 0);
    // These flags must be set after Bind, which resets them.
    editor->SetFlag(eDDAValueEditor::FlagNoBrowse, (m_settings->optionsB & eDDAEditorSettings::BNoBrowse) != 0);
    editor->SetFlag(eDDAValueEditor::FlagSkinned, (m_settings->optionsC & eDDAEditorSettings::CSkinned) != 0);
    editor->SetLabelPrefix(m_settings->labelPrefix);
    return editor;
}

void eDDAProperties::UpdateRow(int index)
{
    eTreeViewItem* item = FindRowItem(index);
    if (!item)
        return;
    // The check box is a child of the row itself, not of the background, so both are removed. Any
    // editing widget inside the background goes too, so an unsaved edit must be committed first.
    for (const char* name : {"background", "check"})
        if (eDialog* widget = item->FindDialog(name))
            widget->Destroy();
    if (eDDAValueEditor* editor = EditorFor(index))
        editor->BuildView(m_nameWidth - 1);
    item->Invalidate();
}

void eDDAProperties::UpdateLabel(eTreeViewItem* row)
{
    if (!row)
        return;
    const DDA::ePropertyPath& path = row->Path();
    std::string label = path.IsEmpty() ? std::string() : path.names.back().text;
    // With a prefix the label is a language text, looked up by the prefix and the full path
    // without its folder flag.
    if (m_settings->labelPrefix) {
        DDA::ePropertyPath plain = path;
        plain.SetTrailing(false);
        const std::string key = std::string(m_settings->labelPrefix) + plain.ToText();
        label = Lang::GetText(key.c_str());
    }
    m_tree->UpdateItemText(row, label.c_str());
    // The caption fitted into the name column; the full label as the hint.
    const std::string caption = row->Text();
    const int width = m_nameWidth - 2;
    if (row->MeasureText(caption).x > width) {
        row->SetHint(label);
        std::string cut = caption;
        // Cuts by markup unit, not by byte, and keeps at least one unit however narrow the column
        // is.
        while (GUI::CountMarkupUnits(cut) > 1 && row->MeasureText(cut + "..").x > width)
            GUI::DropMarkupUnit(cut, 1);
        row->SetText(cut + "..");
    }
    const int index = row->Name().empty() ? -1 : std::atoi(row->Name().c_str());
    // The colour code is added after the cut, so it is neither measured nor shortened.
    if ((m_settings->optionsC & eDDAEditorSettings::CSkinned) && index >= 0 && size_t(index) < m_rows.size() &&
        m_rows[size_t(index)].Attributes().Has(DDA::eAttributes::ReadOnly)) {
        char colour[16];
        std::snprintf(colour, sizeof colour, "%08x", uint32_t(m_editor->GetSkinColor(eDDAEditor::KeyReadOnlyText)));
        row->SetText(std::string("<c(") + colour + ")>" + row->Text());
    }
}

// Rebuilds the value widgets, the labels and the splitter height, then reopens the editor of the
// selected row. Close the editor first, as OnCommand does, since UpdateRow destroys the widget
// that holds an edit.
void eDDAProperties::RefreshDisplay()
{
    for (size_t i = 0; i < m_rows.size(); ++i)
        UpdateRow(int(i));
    for (eListboxItem* row : m_tree->Items())
        UpdateLabel(static_cast<eTreeViewItem*>(row));
    // With rows 16 high and separators on, the pitch is 17, so ten rows give a splitter 170 high.
    if (m_splitter)
        m_splitter->SetHeight(m_settings->GetRowPitch() * std::min(m_tree->VisibleRows(), m_tree->VisibleRowCount()));
    if (!m_rows.empty() && m_current < 0 && m_tree->Selected() < 0)
        m_tree->SetSelected(m_tree->FindStep(-1, eListbox::kStepForward));
    CloseEditor(true, false);
    OpenEditor();
}

void eDDAProperties::OpenEditor()
{
    m_current = GetSelectedRow();
    eDDAValueEditor* editor = EditorFor(m_current);
    if (!editor)
        return;
    // Removes widgets left from an earlier opening, so that the row never holds two under the same
    // name.
    editor->Close();
    editor->Open();
    editor->Update();
}

// Writes the pending edit into its row, rebuilds the row and sends kCommandApplied. The value is
// not sent to the server here; the Changed mark records that it still has to be.
void eDDAProperties::CommitEdit()
{
    if (m_pending < 0 || size_t(m_pending) >= m_rows.size()) {
        m_pending = -1;
        return;
    }
    const int index = m_pending;
    // Cleared before the work starts, so that a nested call finds nothing left to commit.
    m_pending = -1;
    eDDAPropertyRow& row = m_rows[size_t(index)];
    if (eDDAValueEditor* editor = EditorFor(index)) {
        editor->Commit();
        editor->Close();
    }
    row.flags = uint8_t((row.flags & ~eDDAPropertyRow::Differs) | eDDAPropertyRow::Changed);
    UpdateRow(index);
    m_editor->SendCommand(eDDAEditor::kCommandApplied, m_editor);
}

// Forgets the current row and closes its widgets. With rebuild set the commit goes through
// CommitEdit; without it the row's text is refreshed in place and no kCommandApplied is sent.
void eDDAProperties::CloseEditor(bool commit, bool rebuild)
{
    const int current = m_current;
    // A change its editor reported that the next tick has not taken yet is
    // this row's edit: committed now, while its widget still holds it.
    if (commit && current >= 0 && int(m_reportRow) == current && (m_reportFlags & eDDAValueEditor::FlagChanged))
        m_pending = current;
    if (commit && m_pending >= 0) {
        if (rebuild) {
            CommitEdit();
        } else {
            // Written into the row without rebuilding its display.
            const int index = m_pending;
            m_pending = -1;
            eDDAPropertyRow& row = m_rows[size_t(index)];
            if (eDDAValueEditor* editor = EditorFor(index)) {
                editor->Commit();
                editor->ShowValue();
            }
            row.flags = uint8_t((row.flags & ~eDDAPropertyRow::Differs) | eDDAPropertyRow::Changed);
        }
    }
    m_current = -1;
    if (eDDAValueEditor* editor = EditorFor(current))
        editor->Close();
}

void eDDAProperties::OnCommand(const eCommandEvent& event)
{
    if (event.source == m_tree) {
        const int selected = GetSelectedRow();
        switch (event.code) {
        case eListbox::kNotifySelected:
            if (m_tree->Selected() < 0)
                CloseEditor(true, true);
            break;
        case eListbox::kNotifyRows:
            CloseEditor(true, true);
            break;
        case eTreeView::kNotifyLeafSelected:
        case eTreeView::kNotifyFolderSelected:
            // Selecting the open row again must not close its editor and lose the place in it.
            if (selected == m_current && m_current >= 0)
                break;
            CloseEditor(true, true);
            OpenEditor();
            break;
        case eTreeView::kNotifyLeafActivated:
            if ((m_settings->optionsC & eDDAEditorSettings::CActivateEditor) && m_current >= 0) {
                eDDAValueEditor* editor = EditorFor(m_current);
                if (editor && editor->CanActivate())
                    editor->Activate();
            }
            break;
        case eTreeView::kNotifyFolders:
            CloseEditor(true, true);
            RefreshDisplay();
            break;
        default:
            break;
        }
        return;
    }
    if (m_splitter && event.source == m_splitter && event.command == eDDAEditor::kCommandSplitter) {
        // The edit is committed while its widget still exists, because the new width rebuilds each
        // row.
        CloseEditor(true, true);
        SetNameWidth(m_splitter->GetPosition());
        RefreshDisplay();
        return;
    }
    eDDAValueEditor* editor = EditorFor(m_current);
    if (!editor || !editor->OnCommand(event))
        return;
    // The report is copied and handled on the timer, not here: ProcessEdit may close the editor
    // and so destroy the widget whose notification is still running.
    uint16_t flags = editor->Flags();
    if (flags & eDDAValueEditor::FlagCancelled) {
        flags = uint16_t(flags & ~eDDAValueEditor::FlagCancelled);
        // Nothing is left to commit, and the report stored below replaces an earlier one of a
        // change not yet taken.
        m_pending = -1;
    }
    m_reportRow = uint16_t(m_current);
    m_reportFlags = flags;
    editor->ClearFlags(eDDAValueEditor::FlagChanged | eDDAValueEditor::FlagCommit | eDDAValueEditor::FlagFocusBack |
                       eDDAValueEditor::FlagFocusTree | eDDAValueEditor::FlagCancelled);
    m_editor->SetTimer(kTimerEdit, 0);
}

void eDDAProperties::ProcessEdit()
{
    // The request to apply holds for one tick and is set again below only for a row that needs it.
    m_settings->optionsC &= uint8_t(~eDDAEditorSettings::CQuietApply);
    const int index = m_reportRow;
    const uint16_t flags = m_reportFlags;
    // Cleared first, so that CloseEditor does not take the same report for a new edit.
    m_reportFlags = 0;
    const bool changed = (flags & eDDAValueEditor::FlagChanged) && size_t(index) < m_rows.size();
    // A row closed since its report was committed when it closed.
    const bool open = index == m_current;
    if (changed) {
        if (open)
            m_pending = index;
        if (m_rows[size_t(index)].Attributes().Has(DDA::eAttributes::Restructures))
            m_settings->optionsC |= eDDAEditorSettings::CQuietApply;
    }
    if (flags & eDDAValueEditor::FlagFocusBack) {
        // Focus goes to the tree when the editor asks for that, or when no dialog holds it;
        // another dialog that has taken it meanwhile keeps it.
        if ((flags & eDDAValueEditor::FlagFocusTree) || !GetKeyboardFocus())
            SetKeyboardFocus(m_tree);
    }
    if ((flags & eDDAValueEditor::FlagCommit) && open) {
        // Closing commits the edit made pending above, and the row is opened again with the value
        // it now holds.
        CloseEditor(true, true);
        OpenEditor();
    }
    if (changed) {
        m_editor->Notify(eDDAEditor::kNotifyChanged);
        // Comes after the commit, so that on a finished edit the row already holds the new value
        // when it is applied.
        if (m_settings->optionsC & eDDAEditorSettings::CQuietApply)
            m_editor->SendCommand(eDDAEditor::kCommandApplyRefresh, m_editor);
    }
}

} // namespace GUI
