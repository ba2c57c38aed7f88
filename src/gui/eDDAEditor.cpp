/*
 * Shows the entries of a reflected object as rows in a tree view, writes edited rows back, and
 * wraps the editor in a dialog box with buttons. Refresh drives the display: it saves the view
 * state, clears, lists the object's entries again and restores the state. Edits wait in the rows,
 * flagged as changed, until Apply or WriteAll sends them to the object. OnCommand routes events
 * between the editor itself, the collection part and the property part, and writes pending edits
 * before a command that restructures the list. The tree must exist before either part is created,
 * as both are given it.
 */
#include "gui/eDDAEditor.h"

#include "core/eErrors.h"
#include "core/eFormat.h"
#include "data/eDDABinders.h"
#include "data/eDDACheck.h"
#include "data/eDDAService.h"
#include "data/eSDLReader.h"
#include "data/eText.h"
#include "gui/eDDACollectionEditor.h"
#include "gui/eDDAValueEditor.h"
#include "gui/eDialogHandler.h"
#include "gui/eFocus.h"
#include "gui/eGroup.h"
#include "gui/eSkinner.h"

#include <algorithm>
#include <cstring>

namespace GUI {

namespace {

// The type checks stay off for a scope and come back on however it ends.
class eTypeChecksOff
{
public:
    // Remembering the former setting lets scopes nest: an inner one puts back "off", and only the
    // outermost turns the checks on again.
    eTypeChecksOff() : m_was(DDA::TypeChecksEnabled()) { DDA::SetTypeChecks(false); }
    ~eTypeChecksOff() { DDA::SetTypeChecks(m_was); }
    // Not copyable, since a copy's destructor would put the setting back a second time, possibly
    // too early.
    eTypeChecksOff(const eTypeChecksOff&) = delete;
    eTypeChecksOff& operator=(const eTypeChecksOff&) = delete;

private:
    bool m_was;
};

// A row value written as the entry's own text (see eDDAPropertyRow::byText).
bool LoadRowText(DDA::eServer& server, const eDDAPropertyRow& row)
{
    std::string quoted = "\"";
    for (const char* c = row.text.c_str(); *c; ++c) {
        // Quotes and backslashes are escaped so that they do not end or alter the string: a"b is
        // sent as "a\"b".
        if (*c == '"' || *c == '\\')
            quoted += '\\';
        quoted += *c;
    }
    quoted += '"';
    eSDLReader reader(eSDLSource{quoted});
    if (!DDA::LoadEntry(server, row.path, reader, false))
        return false;
    // Read back: an entry that keeps its value for a text it does not know
    // still handles the load.
    DDA::eValue value;
    DDA::eValueRequest request;
    request.code = DDA::Code::GetByPath | DDA::Code::WithText;
    request.target = row.path;
    request.slot = &value;
    server.Describe();
    return request.IsHandled() && std::strcmp(request.text.c_str(), row.text.c_str()) == 0;
}

void WarnNotSet(const eDDAPropertyRow& row, const DDA::eServer& target)
{
    Core::LogWarning(
        __FILE__, __LINE__,
        (Core::format("Property \"%1%\" of %2% was not set") % row.path.ToText() % target.GetClassName()).str().c_str());
}

} // namespace

// --- Settings and state.

DDA::ePropertyPath eDDAEditorSettings::MapPath(const DDA::ePropertyPath& path) const
{
    if (optionsB & BPathsAsTheyAre)
        return path;
    DDA::ePropertyPath mapped;
    if (!path.IsEmpty()) {
        DDA::ePropertyPath plain = path;
        plain.SetTrailing(false);
        mapped.Append(plain.ToText().c_str());
    }
    mapped.flags = path.flags;
    return mapped;
}

eDDAEditorSettings* NewDDAEditorSettings()
{
    return new eDDAEditorSettings();
}

void eDDAEditorState::Describe()
{
    tree.Describe();
    // A negative width means none was stored, and the Saved attribute depends on that.
    DDA::PropertyIntAttr("name_width", nameWidth, DDA::eAttributes(DDA::eAttributes::Saved, nameWidth >= 0));
}

// --- The editor.

eDDAEditor::eDDAEditor(eDDAEditorSettings* settings) : m_settings(settings)
{
    // Settings passed in stay the caller's and must outlive the editor. Without them the editor
    // makes its own, and m_settings points into m_ownSettings.
    if (!m_settings) {
        m_ownSettings.reset(NewDDAEditorSettings());
        m_settings = m_ownSettings.get();
        m_settings->optionsC |= eDDAEditorSettings::COwned;
    }
}

eDDAEditor::~eDDAEditor()
{
    // The rows' widgets live in the tree view, which goes with the children.
    m_collection.reset();
    m_properties.reset();
}

GUI::eStaticSkinner* eDDAEditor::GetStaticSkinner()
{
    // Built once, at the first call, and shared by all editors.
    static GUI::eStaticSkinner skinner(&eDDAEditor::InitSkinKeys);
    return &skinner;
}

void eDDAEditor::InitSkinKeys(GUI::eStaticSkinner& skinner)
{
    // The base class registers its keys first, so that they are found in this skinner too.
    eDialog::InitSkinKeys(skinner);
    skinner.AddIntKey(KeySelectionShrink, "dda_editor/item/selection_shrink");
    skinner.AddColorKey(KeySelectedFace, "dda_editor/item/face_color/selected");
    skinner.AddColorKey(KeyReadOnlyText, "dda_editor/item/ro_text_color");
}

// Gives the tree's rows the editor's selection colour and shrink, and other dialogs their own
// value. The type is tested before the key, as a plain number could mean something else in another
// class.
const eStyleValue& eDDAEditor::GetValue(const eDialog* dialog, int key)
{
    if (dialog != this && dynamic_cast<const eTreeViewItem*>(dialog)) {
        if (key == eListboxItem::KeyFaceSelected || key == eListboxItem::KeyFaceFocused)
            return GetStaticSkinValue(KeySelectedFace);
        if (key == eListboxItem::KeySelectionShrink)
            return GetStaticSkinValue(KeySelectionShrink);
    }
    return const_cast<eDialog*>(dialog)->GetStaticSkinValue(key);
}

void eDDAEditor::OnCreate()
{
    eDialog::OnCreate();
    eDDAEditorSettings& s = *m_settings;
    m_tree = NewTreeView(this, {0, 0}, 16, {0, 0});
    m_tree->SetSeparators((s.optionsA & eDDAEditorSettings::ASeparators) != 0);
    m_tree->SetAutoScrollBar(true);
    m_tree->MapNotify(this, -1, -1);
    m_tree->SetPosition(1, 1);
    if (s.optionsC & eDDAEditorSettings::CSkinned) {
        m_tree->SetBufferAlpha(true);
        m_tree->SetFillBackground(false);
    } else {
        m_frame = NewFrame(m_tree, -1);
        m_frame->SetPosition(0, 0);
    }
    // Space arrives as kCommandActivate, which OnCommand turns into the tree's own activation
    // notice.
    BindKey(kSpaceKey, kCommandActivate);
    if (s.optionsA & eDDAEditorSettings::AProperties) {
        m_properties = std::make_unique<eDDAProperties>(m_settings, this, m_tree);
        m_properties->Attach(kBaseCommand);
        m_tree->SetOption(eTreeView::OptionActivateToggles, false);
    }
    if (s.optionsA & eDDAEditorSettings::ACollection) {
        m_collection = std::make_unique<eDDACollectionEditor>(m_settings);
        m_collection->Attach(this, kBaseCommand, m_tree);
    }
    if (!(s.optionsB & eDDAEditorSettings::BKeepEnter))
        m_tree->SetListFlag(eListbox::ListEnterActivates, false);
    if (s.optionsB & eDDAEditorSettings::BKeepState) {
        // Without this setting m_state stays null, and SaveState(nullptr) does nothing.
        m_state = std::make_unique<eDDAEditorState>();
        m_tree->MapNotify(this, eTreeView::kNotifyFolders, kCommandSaveState);
    }
    if (s.optionsB & eDDAEditorSettings::BReadOnly)
        m_tree->SetOption(eTreeView::OptionCtrlSwitch, false);
}

// Fits the tree to whole rows and then the editor to the tree. With a row pitch of 18, a height of
// 100 gives a tree of 5 rows or 90, and an editor of 92 if the tree keeps that size. The final
// size can therefore differ from the one requested, and callers should read it back.
void eDDAEditor::OnSizeChanged()
{
    eDialog::OnSizeChanged();
    if (!m_tree || m_sizing)
        return;
    const int32_t pitch = m_settings->GetRowPitch();
    m_tree->SetItemHeight(m_settings->rowHeight);
    // A pitch of zero gives height zero instead of a division by zero.
    const int32_t height = pitch > 0 ? Height() / pitch * pitch : 0;
    m_tree->SetSize(Width(), height);
    m_tree->Layout();
    // Read after Layout, which may have changed the tree's size. The 2 added below leaves one
    // pixel on each side of a tree placed at 1, 1.
    const Point2i inner = m_tree->Size();
    // Stored without running this handler again.
    if (!m_sizing) {
        m_sizing = true;
        SetSize(inner.x + 2, inner.y + 2);
        m_sizing = false;
    }
    if (m_frame)
        m_frame->SetSize(inner.x + 2, inner.y + 2);
}

void eDDAEditor::SetServer(DDA::eServer* server)
{
    m_server = server;
    // The collection needs the new object before Refresh, which already lists its items.
    if (m_collection)
        m_collection->SetServer(server);
    Refresh(false);
}

// With keepState the view comes back as it was just before the call; otherwise the state held in
// m_state is used, if there is one.
void eDDAEditor::Refresh(bool keepState)
{
    // A pending edit must not fire on rows that are about to be replaced.
    KillTimer(eDDAProperties::kTimerEdit);
    eDDAEditorState kept;
    if (keepState)
        SaveState(&kept);
    Clear();
    if (m_server)
        Browse(*m_server);
    RestoreState(keepState ? &kept : m_state.get());
}

void eDDAEditor::Browse(DDA::eServer& server)
{
    if (!m_properties)
        return;
    std::vector<DDA::ePropertyRecord> entries;
    {
        // The request ends with these braces, so it is no longer active while rows are added.
        DDA::eListRequest request;
        request.code = DDA::Code::List | DDA::Code::WithText;
        request.list = &entries;
        server.Describe();
    }
    for (const DDA::ePropertyRecord& entry : entries)
        m_properties->AddRow(entry, false);
}

void eDDAEditor::Clear()
{
    // Saved while the rows still exist; after the clearing there would only be an empty tree to
    // store.
    SaveState(nullptr);
    if (m_properties)
        m_properties->ClearRows();
    m_tree->Clear();
}

void eDDAEditor::SaveState(eDDAEditorState* state)
{
    eDDAEditorState* target = state ? state : m_state.get();
    if (!target || !m_tree)
        return;
    m_tree->SaveState(target->tree);
    // Only a width that differs from the settings is stored, so an untouched column keeps
    // following them.
    if (m_properties && m_properties->NameWidth() != m_settings->nameWidth)
        target->nameWidth = m_properties->NameWidth();
}

void eDDAEditor::RestoreState(const eDDAEditorState* state)
{
    // The property part fills the tree if there is one, and the collection only when it is alone.
    // RefreshStates comes afterwards because it looks up rows that must already be there.
    if (m_properties)
        m_properties->Fill(state);
    else if (m_collection)
        m_collection->FillTree(state ? &state->tree : nullptr);
    if (m_collection)
        m_collection->RefreshStates();
    if (m_properties)
        m_properties->RefreshDisplay();
}

// Writes the changed rows to the given object, or to the shown one if null. A row that fails is
// logged and makes the result false, but the rows after it are still tried. The Changed flags stay
// set; ClearChanges removes them.
bool eDDAEditor::Apply(DDA::eServer* server)
{
    DDA::eServer* target = server ? server : m_server;
    if (!m_properties || !target)
        return m_properties == nullptr;
    m_properties->CloseEditor(true, false);
    bool all = true;
    for (eDDAPropertyRow& row : m_properties->Rows()) {
        if (!(row.flags & eDDAPropertyRow::Changed))
            continue;
        bool handled;
        if (row.byText) {
            handled = LoadRowText(*target, row);
        } else {
            DDA::ePropertyRecord record;
            record.path = row.path;
            record.value = row.value;
            handled = DDA::SetAndReadBack(*target, record);
        }
        if (!handled) {
            // A value the object did not take is never passed off as applied.
            WarnNotSet(row, *target);
            all = false;
        }
    }
    return all;
}

void eDDAEditor::ClearChanges()
{
    if (!m_properties)
        return;
    // The complement is computed as int, hence the cast back to the flag type. The row's value is
    // left alone.
    for (eDDAPropertyRow& row : m_properties->Rows())
        row.flags = uint8_t(row.flags & ~eDDAPropertyRow::Changed);
}

// The quiet flag is set just for the length of this Apply, and the type checks return at the inner
// brace, before the result is handed on.
bool eDDAEditor::ApplyChanges()
{
    m_settings->optionsC |= eDDAEditorSettings::CQuietApply;
    bool applied;
    {
        eTypeChecksOff off;
        applied = Apply(nullptr);
    }
    m_settings->optionsC &= uint8_t(~eDDAEditorSettings::CQuietApply);
    return applied;
}

void eDDAEditor::Commit()
{
    if (m_server)
        WriteAll(*m_server);
}

// Unlike Apply, this sends every row that holds a value, changed or not, in a single SetFromList
// request. Rows kept as text cannot join that list: they are loaded one by one, and only if
// changed.
void eDDAEditor::WriteAll(DDA::eServer& server)
{
    if (!m_properties)
        return;
    m_properties->CloseEditor(true, true);
    std::vector<DDA::ePropertyRecord> list;
    for (const eDDAPropertyRow& row : m_properties->Rows()) {
        if (row.byText) {
            if ((row.flags & eDDAPropertyRow::Changed) && !LoadRowText(server, row))
                WarnNotSet(row, server);
            continue;
        }
        list.push_back({row.path, row.value, row.text});
    }
    DDA::eListRequest request;
    request.code = DDA::Code::SetFromList;
    request.list = &list;
    server.Describe();
}

void eDDAEditor::OnTimer(int id)
{
    if (id == eDDAProperties::kTimerEdit) {
        // Stopped before the edit is processed, so the timer fires once and one started by
        // ProcessEdit is not killed.
        KillTimer(id);
        if (m_properties)
            m_properties->ProcessEdit();
        return;
    }
    eDialog::OnTimer(id);
}

void eDDAEditor::OnCommand(const eCommandEvent& event)
{
    // Commands 1 and 2 are the value editors' here, not the base's close and quit.
    if (event.command != eDDAValueEditor::kCommandWidget && event.command != eDDAValueEditor::kCommandBrowsed)
        eDialog::OnCommand(event);
    eDispatchScope scope(this);
    const bool fromTree = event.source == m_tree;
    // Notices from the tree skip these cases and go to the collection or the property part.
    if (!fromTree) {
        switch (event.command) {
        case kCommandApplyRefresh:
            if (m_server) {
                ApplyChanges();
                // The entries may change with the value: the rebuild runs with
                // the checks off, and they come back on however it ends.
                eTypeChecksOff off;
                Refresh(true);
            }
            Notify(kNotifyRefreshed);
            return;
        case kCommandApplied:
            if (m_settings->optionsB & eDDAEditorSettings::BApplyAtOnce) {
                ApplyChanges();
                Notify(kNotifyApplied);
            }
            return;
        case kCommandSaveState:
            SaveState(nullptr);
            return;
        case kCommandActivate: {
            // Passed on as if the tree itself had reported an activated leaf, so that key and tree
            // take the same way through the property part.
            eCommandEvent activation = event;
            activation.source = m_tree;
            activation.code = eTreeView::kNotifyLeafActivated;
            activation.command = -1;
            if (m_properties)
                m_properties->OnCommand(activation);
            return;
        }
        default:
            break;
        }
    }
    // The collection's commands come from keys, boxes and the tree view alike.
    if (m_collection && event.command >= kBaseCommand && event.command <= kBaseCommand + 118) {
        const int offset = event.command - kBaseCommand;
        // These offsets change the list's items or their order. Edits still waiting in the rows
        // are written first, because the rebuild reads the rows from the object again and paths
        // may mean other items afterwards.
        const bool structural = offset == 1 || offset == 3 || offset == 5 || offset == 7 || offset == 10 ||
                                offset == 11 || offset == 12 || (offset >= 18 && offset <= 117);
        if (structural)
            Commit();
        const int answer = m_collection->OnCommand(event);
        if (answer == 2) {
            Notify(kNotifyChanged);
        } else if (answer == 3) {
            // The tree is rebuilt before the new path can be opened in it, and the activation at
            // the end then works on the row just selected.
            Refresh(true);
            m_collection->Reselect();
            Notify(kNotifyChanged);
            if ((m_settings->optionsB & eDDAEditorSettings::BEditAdded) && (offset == 3 || offset == 10))
                SendCommand(kCommandActivate, this);
        }
        // Answer 0 means the collection did not take the command, which then goes on to the
        // property part.
        if (answer != 0)
            return;
    }
    if (m_properties)
        m_properties->OnCommand(event);
}

// --- The server box.

eDDAServerBox::eDDAServerBox() : eDialogBox(true)
{
    m_settings.optionsA = 0x0F;
    // Without BKeepEnter the editor's OnCreate turns off activation by Enter in the tree.
    m_settings.optionsB &= uint8_t(~eDDAEditorSettings::BKeepEnter);
}

void eDDAServerBox::OnCreate()
{
    eDialogBox::OnCreate();
    SetSize(m_settings.width, m_settings.height);
    if (!m_settings.title.empty())
        SetTitle(m_settings.title);
    const eIntRect client = GetClientRect();
    m_editor = new eDDAEditor(&m_settings);
    m_editor->SetParent(this);
    // Created before it is sized, as OnSizeChanged does nothing until the tree exists.
    m_editor->OnCreate();
    m_editor->SetPosition(client.left, client.top);
    m_editor->SetSize(m_settings.width, m_settings.height);
    // The editor may have rounded its height to whole rows, so the box is measured around the real
    // size: an editor of 302 by 202 with client.top 20 makes a box of 312 by 262. The buttons are
    // added once that size is set.
    SetSize(m_editor->Width() + 10, client.top + m_editor->Height() + 40);
    AddButtons(m_settings.buttons);
}

void eDDAServerBox::SetServer(DDA::eServer* server)
{
    m_server = server;
    if (m_editor)
        m_editor->SetServer(server);
    // A title from the settings stays; otherwise it follows the class name of the object, which is
    // empty for null.
    if (m_settings.title.empty())
        SetTitle((Core::format("Properties for \"%1%\"") % (server ? server->GetClassName() : "")).str());
    // Only the first call activates the box. The flag is cleared beforehand, so a nested call does
    // not activate it again.
    if (m_firstShow) {
        m_firstShow = false;
        Activate();
    }
}

void eDDAServerBox::Describe()
{
    eDialogBox::Describe();
    // A local copy is offered, so a new pointer reaches m_server only through SetServer, which
    // also updates the editor and title. An unchanged pointer causes no rebuild.
    DDA::eServer* shown = m_server;
    if (DDA::PropertyServerPtr("value", shown) && shown != m_server)
        SetServer(shown);
}

void eDDAServerBox::OnCommand(const eCommandEvent& event)
{
    // The rows are written before the base box handles OK. Other commands go to the base without a
    // commit.
    if (event.command == kCommandOk && m_editor)
        m_editor->Commit();
    eDialogBox::OnCommand(event);
}

eDialog* NewDDAServerBox()
{
    auto* box = new eDDAServerBox();
    box->SetName("server_box");
    return box;
}

} // namespace GUI
