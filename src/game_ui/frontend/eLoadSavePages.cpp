/*
 * Puts a saved-game dialog on a menu page and turns its accept and back notifications into page
 * commands. The accessor feeds the dialog from the save list and finds an entry again by its
 * lower-cased folder. Loading runs in steps, kAccept, kLoadConfirmed and kLoad, and the last two
 * look the selected save up afresh. MakeDialog pushes the navigation history and makes the page
 * modal, so each way out has to undo both, through Leave or within kLoad.
 */
#include "game_ui/frontend/eLoadSavePages.h"

#include "core/eEventMessage.h"
#include "core/eFormat.h"
#include "core/eVersion.h"
#include "data/eText.h"
#include "game_ui/control/eGameControl.h"
#include "game_ui/control/eGameSave.h"
#include "game_ui/frontend/eBackgroundPage.h"
#include "game_ui/frontend/eGUIMedia.h"
#include "game_ui/frontend/eMainMenus.h"
#include "game_ui/frontend/eNavigation.h"
#include "gui/eDialogFactory.h"
#include "gui/eFocus.h"
#include "gui/eInputLine.h"
#include "gui/eMenuSkinScope.h"
#include "gui/ePages.h"
#include "scene/battle/eSaveInfo.h"
#include "scene/battle/eSceneManager.h"

#include <algorithm>
#include <cctype>

namespace FrontEnd {

namespace Nav = GUI::Navigation;

namespace {
constexpr int32_t kAccept = 262, kBack = 263, kLoadConfirmed = 264, kLoad = 265;
constexpr int32_t kEventCloseMenu = 132;

std::string Lower(std::string text)
{
    // The lambda takes unsigned char because std::tolower is undefined for the negative values a
    // plain char can hold.
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return text;
}

template <class T>
eDialog* Make()
{
    return new T();
}
GUI::eDialogRecord g_records[] = {{"load_game", &Make<eDP_LoadGame>}, {"save_game", &Make<eDP_SaveGame>}};

// Both pages: the location kept, the tree at "main", the dialog centred and the page modal.
template <class D>
D* MakeDialog(eMainMenuPage* page)
{
    // This push is matched by the PopHistory in Leave or in the kLoad step. A new way out of the
    // page needs its own pop.
    Nav::PushHistory();
    Nav::GoToRoot();
    Nav::GoToChild("main");
    auto* dialog = new D();
    {
        // The inner block limits the menu skin to the building of the dialog.
        GUI::eMenuSkinScope skin(true);
        dialog->SetParent(page);
        dialog->OnCreate();
    }
    dialog->MapNotify(page, eOpenDialog::kNotifyAccept, kAccept);
    dialog->MapNotify(page, eOpenDialog::kNotifyBack, kBack);
    dialog->SetPosition(eDialog::kCentre, eDialog::kCentre);
    page->SetModal(true);
    return dialog;
}

void Leave(eMainMenuPage* page)
{
    Nav::PopHistory();
    page->SetModal(false);
    GUI::PageBack(true);
}
} // namespace

// --- Accessor.

eGameAccessor::eGameAccessor() : m_saves(std::make_unique<Scene::eSaveList>())
{
    Index();
}
eGameAccessor::~eGameAccessor() = default;

// The map holds pointers into the entries of m_saves, so it has to be rebuilt after each Refresh.
// Entries without a manager are left out, which lets users of Find read the manager untested. If
// two folders differ only in case, emplace keeps the first.
void eGameAccessor::Index()
{
    m_byFolder.clear();
    for (const Scene::eSaveInfo& save : m_saves->Entries())
        if (save.manager)
            m_byFolder.emplace(Lower(save.manager->GetSaveFolder()), &save);
}

// Returns null for an unknown folder. The pointer is good until the list is refreshed.
const Scene::eSaveInfo* eGameAccessor::Find(const std::string& folder) const
{
    const auto found = m_byFolder.find(Lower(folder));
    return found == m_byFolder.end() ? nullptr : found->second;
}

void eGameAccessor::RemoveItem(const std::string& name)
{
    // Only a listed save: a folder directly under "save/" whose "status" was read.
    if (const Scene::eSaveInfo* save = Find(name))
        m_saves->Delete(save->manager->GetSaveFolder());
    // Refresh and Index run even when nothing was deleted, so the list follows the disk. The entry
    // found above must not be used past this point.
    m_saves->Refresh();
    Index();
}

std::string eGameAccessor::GetItemPath(const std::string& name)
{
    if (name.empty() || m_saves->Folder().empty())
        return std::string();
    return m_saves->Folder() + name + "/";
}

// "@/save/Battle.01/" is lower-cased, loses its last slash, then its parents, and ends as
// "battle". The dot is searched after the parents are gone, so one in a parent folder does no
// harm, and a leading dot, as in ".auto", is kept.
std::string eGameAccessor::GetItemDisplayName(const std::string& path)
{
    std::string text = Lower(path);
    if (!text.empty() && text.back() == '/')
        text.pop_back();
    const size_t slash = text.rfind('/');
    if (slash != std::string::npos)
        text.erase(0, slash + 1);
    const size_t dot = text.rfind('.');
    if (dot != std::string::npos && dot > 0)
        text.erase(dot);
    return text;
}

// Takes every save; a derived accessor can override it to narrow the list.
bool eGameAccessor::AcceptsItem(const Scene::eSaveInfo&)
{
    return true;
}

void eGameAccessor::EnumerateItems(std::vector<eOpenDialog::eItem>& items)
{
    for (const Scene::eSaveInfo& save : m_saves->Entries()) {
        if (!save.manager || !AcceptsItem(save))
            continue;
        const std::string folder = save.manager->GetSaveFolder();
        // The folder is the item's name, so what the dialog reports as selected can be passed back
        // to Find. The last value marks whether the save may be loaded, but the item is listed
        // either way.
        items.push_back({folder, GetItemDisplayName(folder), IsSaveLoadable(save)});
    }
}

void eGameAccessor::DescribeItem(std::vector<eOpenDialog::eRow>& rows, std::string& picture, const std::string& name)
{
    const Scene::eSaveInfo* save = Find(name);
    // For an unknown name the rows and the picture are left untouched.
    if (!save)
        return;
    rows.push_back({MenuText("save_load_game/txt_time"), Lang::FormatTime(save->time), true});
    std::string map = save->manager->GetOrigin().map;
    std::string campaign = map;
    // The campaign is the map's parent folder. A map "west/01" gives "west/" and the text keys
    // "mission/west/campaign/name" and "mission/west/01/name"; a map without a slash gives
    // "mission/campaign/name".
    while (!campaign.empty() && campaign.back() == '/')
        campaign.pop_back();
    const size_t slash = campaign.rfind('/');
    campaign = slash == std::string::npos ? std::string() : campaign.substr(0, slash + 1);
    rows.push_back({MenuText("save_load_game/txt_campaign"), MenuText("mission/" + campaign + "campaign/name"), true});
    rows.push_back({MenuText("save_load_game/txt_mission"), MenuText("mission/" + map + "/name"), true});
    rows.push_back({MenuText("save_load_game/txt_version"), save->game_version, true});
    // The name is appended without a separator, which relies on the save folder ending in a slash.
    picture = save->manager->GetSaveFolder() + "screenshot";
}

bool eGameAccessor::ItemExists(const std::string& path)
{
    return Find(path) != nullptr;
}

// --- Dialogs.

std::string eLoadGameDialog::GetDialogText(int index)
{
    // The position selects the text, so the order must stay the same as in eSaveGameDialog. The
    // second entry is null because loading has no name to type, and it yields an empty string.
    static const char* const keys[] = {"save_load_game/title_load", nullptr, "save_load_game/lbl_load_list",
                                       "save_load_game/lbl_game_info", "button/load", "open_dialogs/msg_apply",
                                       "open_dialogs/msg_delete"};
    return index >= 0 && index < 7 && keys[index] ? MenuText(keys[index]) : std::string();
}

eOpenDialog::eItemAccessor* eLoadGameDialog::CreateAccessor()
{
    return new eGameAccessor();
}

std::string eSaveGameDialog::GetDialogText(int index)
{
    static const char* const keys[] = {"save_load_game/title_save", "save_load_game/lbl_save_name",
                                       "save_load_game/lbl_save_list", "save_load_game/lbl_game_info",
                                       "button/save", "save_load_game/save_overwrite", "open_dialogs/msg_delete"};
    return index >= 0 && index < 7 ? MenuText(keys[index]) : std::string();
}

eOpenDialog::eItemAccessor* eSaveGameDialog::CreateAccessor()
{
    return new eGameAccessor();
}

// --- Pages.

void eDP_LoadGame::OnCreate()
{
    eMainMenuPage::OnCreate();
    m_dialog = MakeDialog<eLoadGameDialog>(this);
}

void eDP_LoadGame::OnCommand(const GUI::eCommandEvent& event)
{
    switch (event.command) {
    // Without a running game the confirmation is sent at once, so both cases go through the same
    // check in kLoadConfirmed.
    case kAccept:
        if (GameControl::IsGameRunning())
            MenuQuestion(this, MenuText("save_load_game/game_progress_lost"), kLoadConfirmed);
        else
            SendCommand(kLoadConfirmed, this);
        return;
    case kLoadConfirmed: {
        // The cast holds because CreateAccessor of this dialog returns an eGameAccessor.
        auto* accessor = static_cast<eGameAccessor*>(m_dialog->Accessor());
        const Scene::eSaveInfo* save = accessor->Find(m_dialog->SelectedName());
        if (!save)
            return;
        // Another version, or a mission no location holds: nothing is loaded.
        if (!IsSaveLoadable(*save)) {
            MenuMessage(this, "save_load_game/load_invalid_version_failed", "dialog_box/title_error");
            return;
        }
        SendCommand(kLoad, this);
        return;
    }
    case kLoad: {
        auto* accessor = static_cast<eGameAccessor*>(m_dialog->Accessor());
        const Scene::eSaveInfo* save = accessor->Find(m_dialog->SelectedName());
        if (!save || !IsSaveLoadable(*save))
            return;
        // Navigation, media and the modal state are released before the load starts. The page
        // history is then emptied and "main" put at its bottom, so the pages the player came
        // through are no longer in it.
        Nav::PopHistory();
        if (GUI::eMedia* media = GUI::eMedia::Instance())
            media->StopCurrent(false);
        SetModal(false);
        // The battle page of a running game goes with its scene.
        if (eDialogPage* battle = GUI::GetPage("singleplayer", true))
            battle->Destroy();
        while (GUI::PageHistorySize() > 0)
            GUI::PopPageHistory();
        GUI::PushPageHistory("main");
        LoadSavedGame(*save);
        return;
    }
    case kBack: Leave(this); return;
    default: eMainMenuPage::OnCommand(event); return;
    }
}

void eDP_SaveGame::OnCreate()
{
    eMainMenuPage::OnCreate();
    m_dialog = MakeDialog<eSaveGameDialog>(this);
}

// The focus goes to the name field after the base has shown the page, so the player can type a
// name directly.
void eDP_SaveGame::ShowScript()
{
    eMainMenuPage::ShowScript();
    if (m_dialog && m_dialog->NameField())
        GUI::SetKeyboardFocus(m_dialog->NameField());
}

void eDP_SaveGame::OnCommand(const GUI::eCommandEvent& event)
{
    switch (event.command) {
    case kAccept:
        // The name is read before kBack is sent, while the dialog that owns the field still
        // stands. The event afterwards is the one eDP_GameMenu answers with PageBack, so the game
        // menu closes along with this page.
        GameControl::SaveGame(m_dialog->NameField()->Text());
        SendCommand(kBack, this);
        eEventMessage(kEventCloseMenu).Send();
        return;
    case kBack: Leave(this); return;
    default: eMainMenuPage::OnCommand(event); return;
    }
}

void RegisterLoadSavePages()
{
    for (GUI::eDialogRecord& record : g_records)
        GUI::RegisterDialog(record);
}

void ReleaseLoadSavePages()
{
    for (GUI::eDialogRecord& record : g_records)
        GUI::UnregisterDialog(record);
}

} // namespace FrontEnd
