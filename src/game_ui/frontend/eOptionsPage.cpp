/*
 * Runs the options window, whose tabs edit the live options while a backup is kept for going back.
 * A change on a tab is committed to the live options at once and enables Apply. Apply saves the
 * options, lets the pages put them into effect, then closes the window and opens a new one. The
 * page memory carries the position, the tab and a pending display question across that step. The
 * new window then asks whether to keep the mode, and "no" or no answer restores the backup, which
 * for this reason is not renewed while the question is open.
 */
#include "game_ui/frontend/eOptionsPage.h"

#include "core/eFormat.h"
#include "core/eErrors.h"
#include "core/eMainLoop.h"
#include "data/eDDAPropertyPath.h"
#include "data/eText.h"
#include "device/eDeviceScreen.h"
#include "game_ui/frontend/eIPListBrowser.h"
#include "game_ui/frontend/eKeyBrowser.h"
#include "game_ui/frontend/eMenuWidgets.h"
#include "game_ui/frontend/eOptionsMods.h"
#include "game_ui/frontend/eOptionsSectionPages.h"
#include "gui/eButton.h"
#include "gui/eDDAEditor.h"
#include "gui/eDesktop.h"
#include "gui/eDialogEvents.h"
#include "gui/eDialogFactory.h"
#include "gui/eDialogHandler.h"
#include "gui/eFXDialog.h"
#include "gui/eFocus.h"
#include "gui/eFrameSheet.h"
#include "gui/eGUI.h"
#include "gui/eGUICursor.h"
#include "gui/eMenuSkinScope.h"
#include "gui/eRadiogroup.h"
#include "gui/eStaticText.h"
#include "io/eResourceName.h"
#include "profile/eOptionSections.h"
#include "profile/eProfiles.h"
#include "profile/eVideoOptions.h"
#include "render/text/eTextWrap.h"
#include "scene/battle/eScene.h"

namespace GUI::Page::Options {

namespace {

// The order here is the order of the tabs and also the order in which the pages are committed and
// applied.
constexpr eTab kTabs[kTabCount] = {
    {"options_video", "options/video/title"}, {"options_audio", "options/audio/title"},
    {"options_game", "options/game/title"},   {"options_keys", "options/keys/title"},
    {"options_mods", "options/mods/title"},
};
constexpr const char* kModsTab = "options_mods";
// Backup, restore and save share this mask. If they differed, a cancel could leave some saved
// options without their old values.
constexpr int kOptionsMask = User::MaskOptions | User::MaskKeys;
constexpr float kFade = 0.6f;
constexpr const char* kBackground = "/interface/pages/options/bkg";
constexpr const char* kCloseButton = "/interface/skin/game/frame/window2/close";
constexpr Point2i kFrameSize{675, 435}, kFramePosition{104, 128};
constexpr Point2i kMoverSize{675, 83};
constexpr Point2i kClosePosition{754, 133};
constexpr Point2i kSheetPosition{17, 31};
constexpr Point2i kPageAreaPosition{0, 64}, kPageAreaSize{640, 384 - 64};

// Lives outside the window because each Apply replaces the window object.
eOptionsPageMemory g_memory;

eDialog* MakeOptions() { return new eDP_Options(); }
eDialogRecord g_optionsRecord{eDP_Options::kName, &MakeOptions};

std::string Tr(const char* key) { return Lang::GetText(key); }

} // namespace

eOptionsPageMemory& PageMemory() { return g_memory; }
void ResetPageMemory() { g_memory = eOptionsPageMemory(); }
// The index must lie from 0 to kTabCount - 1.
const eTab& TabAt(int index) { return kTabs[index]; }

// --- eSubPage

void eSubPage::OnCreate()
{
    // The page takes its parent's size first, so that a derived page can place its controls
    // against the edges.
    eDialog::OnCreate();
    if (eDialog* parent = Parent())
        SetSize(parent->Width(), parent->Height());
}

// Child controls report edits with kCommandChanged. MarkChanged passes them on as kNotifyChanged,
// which the options window receives as kSubPageChanged.
void eSubPage::OnCommand(const eCommandEvent& event)
{
    if (event.command == kCommandChanged) {
        MarkChanged();
        return;
    }
    eDialog::OnCommand(event);
}

void eSubPage::Apply(bool)
{
    m_changed = false;
}

// Passing false sets the mark without telling the window. RestoreBackup needs this: a notification
// would make the window commit the pages' edited rows over the options just restored.
void eSubPage::MarkChanged(bool notify)
{
    m_changed = true;
    if (notify)
        Notify(kNotifyChanged);
}

// --- eSubPageDDA

void eSubPageDDA::OnCreate()
{
    eSubPage::OnCreate();
    eDDAEditorSettings& settings = *NewDDAEditorSettings();
    settings.optionsA = 14;
    settings.rowHeight = 32;
    settings.optionsC |= eDDAEditorSettings::CSkinned | eDDAEditorSettings::COwned;
    // Runs after the defaults above, so a page can replace them, and before the editor is built
    // from the settings.
    SetupPresentation(settings);
    m_editor = new eDDAEditor(&settings);
    m_editor->SetParent(this);
    m_editor->OnCreate();
    m_editor->SetSize(kEditorWidth, kEditorHeight);
    m_editor->MapNotify(this, eDDAEditor::kNotifyChanged, kCommandChanged);
    if (eTreeView* tree = m_editor->Tree())
        tree->MapNotify(this, 3, kCommandDescription);
    {
        // The small skin is meant for the description alone, so it is put back right after the
        // text is made.
        int was = 0;
        SelectSkin(was, "main_menu_skin_small");
        m_description = NewMenuText(this, "", Placement());
        m_description->SetSize(kDescriptionWidth, kDescriptionHeight);
        m_description->SetPosition(kFarEdge, 0);
        RestoreSkin(was);
    }
    // The server goes in first, so that the view state is applied to an editor that already has
    // its contents. A page without a server keeps an empty editor.
    if (DDA::eServer* server = GetServer())
        m_editor->SetServer(server);
    m_editor->RestoreState(GetViewState());
}

void eSubPageDDA::OnCommand(const eCommandEvent& event)
{
    if (event.command == kCommandDescription) {
        ShowDescription();
        return;
    }
    eSubPage::OnCommand(event);
}

// Gives an empty string when there is no editor, no property list or no valid selected row; the
// callers take that as "nothing to describe".
std::string eSubPageDDA::SelectedPath() const
{
    if (!m_editor || !m_editor->Properties())
        return std::string();
    const int row = m_editor->Properties()->GetSelectedRow();
    std::vector<eDDAPropertyRow>& rows = m_editor->Properties()->Rows();
    if (row < 0 || size_t(row) >= rows.size())
        return std::string();
    return rows[size_t(row)].path.ToText();
}

// A prefix "a/" and a path "b/c" give "a/b/c#desc". A null prefix counts as empty, and an empty
// path is returned as it is, so a bare "#desc" is never looked up.
std::string eSubPageDDA::DescriptionKey() const
{
    const std::string path = SelectedPath();
    if (path.empty())
        return path;
    const char* prefix = m_editor->Settings().labelPrefix;
    return std::string(prefix ? prefix : "") + path + "#desc";
}

void eSubPageDDA::ShowDescription()
{
    if (!m_description)
        return;
    const std::string key = DescriptionKey();
    const char* text = key.empty() ? nullptr : Lang::FindText(key.c_str());
    // A row without a description clears the field; otherwise the text of the row selected before
    // would stay.
    if (!text) {
        m_description->SetText("");
        return;
    }
    const std::string style = m_description->GetSkinText(2);
    m_description->SetText(Text::WrapLines(text, style.c_str(), m_description->Width(), 0, false));
}

void eSubPageDDA::Detach()
{
    // Saved before the base class detaches the page, while the editor still has its state.
    // OnCreate restores it through the same GetViewState.
    if (m_editor)
        m_editor->SaveState(GetViewState());
    eSubPage::Detach();
}

void eSubPageDDA::Commit()
{
    // Only the rows the player edited: the others may be older than the live record.
    if (!m_editor)
        return;
    // The window commits all pages when one of them changes. Clearing after applying keeps a later
    // commit from writing the same rows again over newer values.
    m_editor->ApplyChanges();
    m_editor->ClearChanges();
}

// --- eTimeoutDlg

void eTimeoutDlg::OnCreate()
{
    eMenuSkinScope skin(true);
    eMenuDialogBox::OnCreate();
    SetFadeShown(true);
    ShowFade();
    if (m_text) {
        m_text->SetText(Tr("options/timeout/question"));
        m_text->SetSize(-1, -1);
        m_text->SetPosition(kCentre, 20);
    }
    m_countdown = NewMenuText(m_client, "", Placement());
    m_countdown->SetSkinner(this);
    m_countdown->SetName("countdown");
    SetTitle(Tr("dialog_box/title_confirm"));
    AddButtons(ButtonYes | ButtonNo, kCentre);
    // The first call shows the starting number and sets the timer; from then on OnTimer drives the
    // countdown.
    Step();
    // Without a "yes" button the box itself takes the keyboard focus, so keys do not stay with the
    // window behind it.
    if (eDialog* yes = m_buttonBar ? m_buttonBar->FindDialog("yes") : nullptr)
        SetKeyboardFocus(yes);
    else
        SetKeyboardFocus(this);
    if (Parent())
        Parent()->AddChild(this);
}

// Shows the number, then lowers it. Starting at 2, the box shows 2, one step later 1, and at the
// next step OnTimer finds 0 and closes it, so 0 is never shown. The timer is set anew in each
// step, and the text is measured and centred again because its width can change.
void eTimeoutDlg::Step()
{
    SetTimer(kTimer, kStepMs);
    if (m_countdown) {
        m_countdown->SetText(Core::format(Tr("options/timeout/text")) % m_remaining);
        m_countdown->SetSize(-1, -1);
        m_countdown->SetPosition(kCentre, kCentre);
    }
    --m_remaining;
}

void eTimeoutDlg::OnEvent(eEventMessage& message)
{
    // Closing the menu boxes must not drop the question silently and leave an
    // unconfirmed mode in force: the options window answers it (it reverts).
    if (message.id == kEventCloseMenuBoxes)
        return;
    eMenuDialogBox::OnEvent(message);
}

// Running out closes the box with kCommandNo, which the options window maps to kRevert just like
// the "no" button.
void eTimeoutDlg::OnTimer(int id)
{
    if (id != kTimer) {
        eMenuDialogBox::OnTimer(id);
        return;
    }
    // One second after the last number shown: no answer counts as "no".
    if (m_remaining <= 0)
        Close(kCommandNo);
    else
        Step();
}

// --- eDP_Options

eDP_Options::eDP_Options() : eDialogBox(false) {}
eDP_Options::~eDP_Options() = default;

eSubPage* eDP_Options::FindSubPage(const std::string& name) const
{
    for (eSubPage* page : m_pages)
        if (page->Name() == name)
            return page;
    return nullptr;
}

void eDP_Options::OnCreate()
{
    eMenuSkinScope skin(true);
    eDialogBox::OnCreate();
    // These four events can close the window from outside; OnEvent decides which of them do.
    Subscribe(kEventSceneCreated);
    Subscribe(kEventSceneDestroying);
    Subscribe(kEvent1112);
    Subscribe(kEventCloseMenuBoxes);
    SetFlagBits(FlagFillBackground | FlagFrame, false);
    SetFlagBits(FlagOwnSkinner, true);
    CreateFadeDialog(this, kFade);

    std::string picture = kBackground;
    IO::NormalizePath(picture);
    eDialog* background = NewPictureDialog(this, picture, {0, 0});
    background->SetName("bkg");
    background->SetInputFlag(InputHitTest, true);
    eDialog* frame = NewDialog(background, kFrameSize, kFramePosition);
    frame->SetName("frame");
    eStaticText* title = NewMenuText(frame, Tr("options/title"), Placement());
    title->SetPosition(kCentre, 5);
    auto* mover = new eDialogMover();
    mover->SetParent(frame);
    mover->OnCreate();
    mover->SetSize(kMoverSize.x, kMoverSize.y);
    mover->SetPosition(0, 0);
    // The strip lies on the frame, but its target is the whole window, so dragging it takes the
    // background, tabs and buttons along.
    mover->SetTarget(this);
    ePicturebutton* close = NewPictureButton(background, kCloseButton, kClosePosition.x, kClosePosition.y);
    close->SetName("close");
    close->MapNotify(this, 3, kCancel);

    m_sheet = NewMenuSheet(frame, Placement::At(kSheetPosition));
    if (eDialog* tabs = m_sheet->GetTabs())
        tabs->SetPosition(0, 0);
    eDialog* area = m_sheet->GetPageHolder();
    area->SetPosition(kPageAreaPosition);
    area->SetSize(kPageAreaSize.x, kPageAreaSize.y);
    for (const eTab& tab : kTabs) {
        // The cast also turns a failed creation into null, so a tab that is missing or not an
        // eSubPage is left out and the others still work.
        auto* page = dynamic_cast<eSubPage*>(CreateDialog(tab.name, area));
        if (!page)
            continue;
        m_sheet->AddPage(page, Tr(tab.title));
        page->SetSize(area->Width(), area->Height());
        page->MapNotify(this, eSubPage::kNotifyChanged, kSubPageChanged);
        m_pages.push_back(page);
    }
    m_sheet->SetSize(-1, -1);
    // The remembered tab can be selected only once the pages are in the sheet.
    if (auto* group = static_cast<eRadiogroup*>(m_sheet->GetTabs()))
        group->Select(g_memory.tab);
    // Applying mods remounts the resource tree, so the tab is not offered while a scene exists or
    // a network game runs. The page stays in m_pages and still gets Apply calls.
    if (Scene::GetScene() || Core::IsNetworkGame())
        m_sheet->SetPageVisible(kModsTab, false);

    eTextbutton* cancel = NewTextButton(m_sheet, Tr("button/cancel"), {0, 0});
    cancel->SetName("cancel");
    cancel->SetPosition(kFarEdge, kFarEdge);
    cancel->MapNotify(this, 3, kCancel);
    m_apply = NewTextButton(m_sheet, Tr("button/apply"), {0, 0});
    m_apply->SetName("apply");
    // Puts Apply directly above Cancel. In a sheet 400 high with two buttons of 30, it starts at
    // 400 - 30 - 30 = 340.
    m_apply->SetPosition(kFarEdge, m_sheet->Height() - m_apply->Height() - cancel->Height());
    m_apply->MapNotify(this, 3, kApply);
    BindKey(kKeyEnter, kApply, this);
    m_apply->SetEnabled(false);

    SetSize(-1, -1);
    // The size comes first, because a remembered kCentre can only be worked out from the final
    // size.
    SetPosition(g_memory.x, g_memory.y);

    // The last Apply changed the display mode. The backup still holds the options from before it
    // and is left alone, since kRevert needs them.
    if (g_memory.confirmPending) {
        m_confirm = new eTimeoutDlg(kConfirmSeconds);
        // The box belongs to the desktop and not to this window, so it does not go away with it.
        // Paths that drop the window while the question is open destroy the box themselves.
        m_confirm->SetParent(GetDesktop());
        m_confirm->OnCreate();
        m_confirm->MapNotify(this, kCommandYes, kKeep);
        m_confirm->MapNotify(this, kCommandNo, kRevert);
        m_confirm->MapNotify(this, kCommandCancel, kRevert);
    } else {
        User::BackupOptions(kOptionsMask);
    }
    // Cleared once read, so the question is asked once per Apply. The change flags start at false
    // to record only what is done in this window.
    g_memory.confirmPending = false;
    User::VideoModeChanged = false;
    User::TextureDetailChanged = false;
    User::ModsChanged = false;
}

void eDP_Options::OnEvent(eEventMessage& message)
{
    const bool closes = message.id == kEventSceneCreated || message.id == kEventSceneDestroying ||
                        message.id == kEvent1112 || (message.id == kEventCloseMenuBoxes && message.a != 0);
    // Has to come before the test below, which would otherwise hand this message to the base
    // class.
    if (message.id == kEventCloseMenuBoxes && message.a == 0)
        return;
    if (!closes) {
        eDialogBox::OnEvent(message);
        return;
    }
    // A second closing event must not restore the options or destroy the window again.
    if (m_closing)
        return;
    m_closing = true;
    // An unconfirmed display mode never outlives the question: the options
    // as they were before the apply come back before the window goes.
    if (m_confirm) {
        eTimeoutDlg* confirm = m_confirm;
        // Cleared here so that Detach, which runs later, does not destroy the box a second time.
        m_confirm = nullptr;
        confirm->Destroy();
        RestoreBackup();
    }
    eDispatchScope scope(this);
    Destroy();
}

void eDP_Options::UpdateApplyButton()
{
    if (m_apply && m_apply->IsEnabled() != m_changed)
        m_apply->SetEnabled(m_changed);
}

// Returns false when no profile is selected or writing fails. Only kApply acts on the result; the
// restoring paths go on regardless, since the live options are already back.
bool eDP_Options::Save()
{
    User::eProfile* profile = User::GetCurrentProfile();
    if (!profile) {
        Core::LogWarning(__FILE__, __LINE__, "Options were not saved: no player profile is selected");
        return false;
    }
    // Restored backups hold what the records held, repairs not yet made
    // included (the multiplayer names come back empty): never saved unrepaired.
    User::ValidateOptions();
    if (profile->SaveOptions(kOptionsMask))
        return true;
    Core::LogWarning(__FILE__, __LINE__,
                     Core::format("Options of \"%1%\" were not saved: the options stay as set") % profile->name);
    return false;
}

void eDP_Options::ApplyAll(bool cancelling)
{
    for (eSubPage* page : m_pages)
        page->Apply(cancelling);
}

void eDP_Options::RestoreBackup()
{
    // Apply has already saved the rejected options, so the restored ones must be saved over them.
    // The pages are then marked as changed so that those which check the mark put the old values
    // into effect. The mods page goes by User::ModsChanged instead.
    User::RestoreOptions(kOptionsMask);
    Save();
    for (eSubPage* page : m_pages)
        page->MarkChanged(false);
    ApplyAll(false);
}

void eDP_Options::RememberTab()
{
    // With no tab selected the earlier index is kept. The cast relies on the sheet's tab bar being
    // a radio group.
    if (m_sheet)
        if (auto* group = static_cast<eRadiogroup*>(m_sheet->GetTabs()); group && group->selectedIndex >= 0)
            g_memory.tab = group->selectedIndex;
}

void eDP_Options::Reopen()
{
    // The closed window detaches at the next tick: the new one must already know the tab.
    RememberTab();
    // The new window is made after this one is out of the way (the close is deferred).
    CreateTopDialog(kName);
}

void eDP_Options::Revert()
{
    // Only forgotten, not destroyed: either the box is closing after its own answer or kCancel has
    // destroyed it already.
    m_confirm = nullptr;
    // The display size may change back, so the old coordinates may no longer fit the screen.
    g_memory.x = g_memory.y = kCentre;
    RestoreBackup();
    eDispatchScope scope(this);
    RememberTab();
    Close(kCommandCancel);
    Reopen();
}

void eDP_Options::OnCommand(const eCommandEvent& event)
{
    switch (event.command) {
    // Commits every page, so the live options hold all edits before Apply validates and saves
    // them.
    case kSubPageChanged:
        for (eSubPage* page : m_pages)
            page->Commit();
        if (!m_changed) {
            m_changed = true;
            UpdateApplyButton();
        }
        return;
    case kApply: {
        // The Enter key sends kApply directly, past the button, so the disabled state has to be
        // checked here too.
        if (!m_apply || !m_apply->IsEnabled())
            return;
        SetCursorId(1);
        g_memory.confirmPending = false;
        g_memory.x = X();
        g_memory.y = Y();
        bool confirm = false;
        if (User::VideoModeChanged) {
            const Device::eScreen::eDeviceInfo* device = Device::Screen::Instance().CurrentDevice();
            const int selected = User::GetLiveScreenMode();
            // Both indexes are checked before use; if either is out of range, no question is
            // asked. Going from 1024x768 to 800x600 asks and centres the window, as its position
            // may lie off the new screen. A change of refresh rate from 60 to 75 asks but keeps
            // the position.
            if (device && selected >= 0 && size_t(selected) < device->modes.size() && device->currentMode >= 0 &&
                size_t(device->currentMode) < device->modes.size()) {
                const Device::eScreen::eDisplayMode& now = device->modes[size_t(device->currentMode)];
                const Device::eScreen::eDisplayMode& next = device->modes[size_t(selected)];
                if (now.width != next.width || now.height != next.height) {
                    g_memory.x = g_memory.y = kCentre;
                    confirm = true;
                } else if (now.refresh != next.refresh) {
                    confirm = true;
                }
            }
        }
        User::ValidateOptions();
        if (!Save()) {
            // Nothing is applied over an unsaved state: the window stays,
            // Apply stays enabled, and a second Apply tries again.
            g_memory.x = g_memory.y = kCentre;
            ResetCursorId();
            return;
        }
        // Set only after a successful save, and before the new window is made, because its
        // OnCreate reads the flag.
        g_memory.confirmPending = confirm;
        ApplyAll(false);
        eDispatchScope scope(this);
        RememberTab();
        Close(kCommandOk);
        Reopen();
        ResetCursorId();
        return;
    }
    case kCancel:
        g_memory.x = X();
        g_memory.y = Y();
        if (m_confirm) {
            // A cancel while the question is open answers it with "no".
            eTimeoutDlg* confirm = m_confirm;
            m_confirm = nullptr;
            confirm->Destroy();
            Revert();
            return;
        }
        // Edits went straight into the live options, so a cancel has to bring the backup back and
        // save it. Without a change the two already agree.
        if (m_changed) {
            User::RestoreOptions(kOptionsMask);
            Save();
            ApplyAll(true);
        }
        {
            eDispatchScope scope(this);
            RememberTab();
            Close(kCommandCancel);
        }
        return;
    case kKeep:
        m_confirm = nullptr;
        // The confirmed options become the new backup, so a later cancel returns to them and not
        // to the old display mode.
        User::BackupOptions(kOptionsMask);
        return;
    case kRevert:
        Revert();
        return;
    default:
        eDialogBox::OnCommand(event);
    }
}

void eDP_Options::Detach()
{
    // Covers closings that bypass the commands. The question box would otherwise outlive the
    // window and send its answer to an object that is gone.
    RememberTab();
    if (m_confirm) {
        eTimeoutDlg* confirm = m_confirm;
        m_confirm = nullptr;
        confirm->Destroy();
    }
    eDialogBox::Detach();
}

eDialog* OpenOptions()
{
    // A closed window can still be found on the desktop until it is really destroyed. It is passed
    // over, and a new one is made in its place.
    if (eDialog* desktop = GetDesktop())
        if (eDialog* open = desktop->FindDialog(eDP_Options::kName); open && !open->HasFlag(eDialog::FlagDestroyPending))
            return open;
    return CreateTopDialog(eDP_Options::kName);
}

void RegisterOptionsDialogs()
{
    RegisterDialog(g_optionsRecord);
    RegisterSectionPages();
    RegisterModsPage();
    RegisterKeyBrowser();
    RegisterIPListBrowsers();
}

// Releases in the reverse order of registration and resets the page memory, so a later
// registration starts with the default tab and position.
void ReleaseOptionsDialogs()
{
    ReleaseIPListBrowsers();
    ReleaseKeyBrowser();
    ReleaseModsPage();
    ReleaseSectionPages();
    UnregisterDialog(g_optionsRecord);
    ResetPageMemory();
}

} // namespace GUI::Page::Options
