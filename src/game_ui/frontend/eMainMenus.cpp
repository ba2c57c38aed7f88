/*
 * Builds the main, single-player, multiplayer and in-game menus in code and runs them by command
 * numbers: a button's click is mapped to a number that the same page's OnCommand handles. The
 * numbers are local to a page, so 266 loads a game in one menu and opens the guides in another.
 * Changing pages means moving the navigation tree, pushing the page history where a way back is
 * wanted, and showing the next page by name. The in-game menu also holds a pause, the mouse
 * capture and a view flag from OnCreate until Detach. The saved-game functions in between serve
 * both the continue button and the load page.
 */
#include "game_ui/frontend/eMainMenus.h"

#include "core/eErrors.h"
#include "core/eEventDispatcher.h"
#include "device/eDeviceInput.h"
#include "core/eEventMessage.h"
#include "core/eFormat.h"
#include "core/eLogStream.h"
#include "core/eQuantControl.h"
#include "core/eRegistry.h"
#include "core/eVersion.h"
#include "game_ui/control/eGameControl.h"
#include "game_ui/control/eSceneView.h"
#include "game_ui/frontend/eBackgroundPage.h"
#include "game_ui/frontend/eMenuWidgets.h"
#include "game_ui/frontend/eMissionLists.h"
#include "game_ui/frontend/eNavigation.h"
#include "game_ui/frontend/eOptionsPage.h"
#include "gui/eDesktop.h"
#include "gui/eDialogFactory.h"
#include "gui/eFXDialog.h"
#include "gui/eFocus.h"
#include "gui/eMenuSkinScope.h"
#include "gui/ePages.h"
#include "gui/eStaticText.h"
#include "platform/window/eOpenURL.h"
#include "profile/eGameProgress.h"
#include "profile/eProfiles.h"
#include "scene/battle/eSaveInfo.h"
#include "scene/battle/eScene.h"
#include "scene/battle/eSceneManager.h"
#include "core/eTags.h"

namespace FrontEnd {

namespace Nav = GUI::Navigation;

namespace {

constexpr int kLogChannel = 1;
constexpr int32_t kEventDesktopResized = 136;
constexpr int32_t kEventSceneDestroyed = 1010;
// Also sent by the save page after saving; the two constants must stay equal.
constexpr int32_t kEventCloseMenu = 132;
constexpr int32_t kEventCloseMenuBoxes = 1014;
constexpr int32_t kEventRestartMission = 1016;
constexpr int32_t kEventLeaveMission = 1015;
constexpr uint32_t kModalKeepsInput = 0x1000;
constexpr int32_t kEscapeCode = 0x01;

void Log(const std::string& text)
{
    Core::eLogStream line(kLogChannel);
    line << text;
    line.EndLine();
}

void ShowPageNamed(const std::string& name, const char* tags = nullptr)
{
    eTags scripts;
    // Given "credits", the set holds "page" and "credits"; without tags it stays empty.
    if (tags)
        for (const char* t : {"page", tags})
            scripts.Insert(eTag(t));
    GUI::ShowPage(name, scripts, true);
}

eDialog* ButtonColumn(eDialog* page)
{
    eDialog* column = GUI::NewDialog(page, {-1, -1}, {0, 0});
    column->SetName("buttons");
    return column;
}

// To be called once the buttons are in the column, because its size is settled first and centring
// depends on it.
void PlaceColumn(eDialog* column, const eDialog* logo)
{
    column->SetSize(-1, -1);
    column->SetPosition(eDialog::kCentre, BelowLogo(logo, 25, 0) + 56);
}

// Holds what the continue button last chose: "load game " or "new game " with the scene or mission
// name, or an empty string when it found nothing. Being static, it outlives the page.
std::string& LastContinueText()
{
    static std::string text;
    return text;
}

// A front-end setting of the configuration, or its default.
std::string Setting(const char* name, const char* fallback)
{
    const eRegistryKey root(true);
    const eRegistryKey section(root, "frontend");
    if (!section.Exists())
        return fallback;
    return section.GetString(name, fallback);
}

void SendEngineEvent(int32_t id, intptr_t a)
{
    eEventMessage message;
    message.id = id;
    message.a = a;
    eEventDispatcher::Instance().Dispatch(message);
}

template <class T>
eDialog* Make()
{
    return new T();
}
GUI::eDialogRecord g_records[] = {{"main", &Make<eDP_MainMenu>},
                                  {"mainSingle", &Make<eDP_MainMenuSingle>},
                                  {"mainMulti", &Make<eDP_MainMenuMulti>},
                                  {"game_menu", &Make<eDP_GameMenu>}};

} // namespace

// Returns a reference, so callers set the mode through it. It has to be set before the menu builds
// its dialogs: modes 0 and 3 have a back button, mode 0 alone has options, and mode 4 shows the
// version.
int& GameMenuMode()
{
    static int mode = 0;
    return mode;
}

void MakeVersionLabel(eDialog* page)
{
    const std::string text =
        Core::format(MenuText("version_string")) % MenuText("product_name") % Core::GetVersionText();
    eStaticText* label = GUI::NewMenuText(page, text, GUI::Placement::At({10, 0}));
    label->SetName("version");
    // Placed after creation since the label's height is needed: a page 600 high and a label 20
    // high give y = 575.
    label->SetPosition(10, page->Height() - label->Height() - 5);
}

// The configured address takes precedence over the fallback. A machine without a browser counts as
// success; a refused or failed address is logged as a warning and gives false.
bool OpenWebPage(const char* setting, const char* fallback)
{
    const std::string url = Setting(setting, fallback);
    switch (Platform::OpenURL(url)) {
    case Platform::eOpenURLResult::Opened: Log("Web page opened: " + url); return true;
    case Platform::eOpenURLResult::Headless: Log("Web page (no browser here): " + url); return true;
    case Platform::eOpenURLResult::Refused:
        Core::LogWarning("eMainMenus", __LINE__,
                         Core::format("The setting \"frontend/%1%\" is no http or https address: \"%2%\"") % setting %
                             url);
        return false;
    case Platform::eOpenURLResult::Failed:
        Core::LogWarning("eMainMenus", __LINE__, "The web page " + url + " could not be opened");
        return false;
    }
    // Reached only for a result outside the four cases above.
    return false;
}

// --- Saved games.

std::string SaveScene(const Scene::eSaveInfo& save)
{
    if (!save.manager)
        return std::string();
    // A listed save's manager knows its mission by its origin until it is loaded.
    const std::string location = save.manager->GetLocation().Text();
    return location.empty() ? save.manager->GetOrigin().Text() : location;
}

bool IsSaveLoadable(const Scene::eSaveInfo& save)
{
    // The manager is tested first because SaveScene and the location search below need it. The
    // version text has to match exactly; there is no range of accepted versions.
    if (!save.manager || save.game_version != Scene::SaveVersionText())
        return false;
    // A save of a mission that no location holds (its mod went) would end
    // in a fatal error after the load: it is refused before.
    return Nav::FindSceneLocation(SaveScene(save)) != nullptr;
}

// A loadable save of a mission already completed does not qualify, so the continue button moves on
// to an unfinished mission instead.
bool QualifiesForContinue(const Scene::eSaveInfo& save)
{
    return IsSaveLoadable(save) && !User::GetMissionResult(SaveScene(save)).completed;
}

// The save must have a manager and a known location, so callers check IsSaveLoadable first. The
// background scene is closed before the new manager is installed, and the navigation moves to the
// mission after the battle page is shown.
void LoadSavedGame(const Scene::eSaveInfo& save)
{
    if (auto* background = dynamic_cast<eBackgroundPage*>(BackgroundPage()))
        background->CloseScene();
    // Taken as a copy before any page changes, so the last step no longer depends on the save,
    // which may belong to the dialog of the calling page.
    const std::string scene = SaveScene(save);
    // A clone is installed because the original belongs to a save list that can be short-lived;
    // the continue button's list is a local variable.
    Scene::eManager* manager = save.manager->Clone();
    Scene::InstallManager(manager);
    manager->Restart();
    GUI::PushPageHistory("");
    GUI::ShowPage("singleplayer", true);
    Nav::GoToScene(scene);
}

// --- Main menu.

void eDP_MainMenu::OnCreate()
{
    Nav::GoToRoot();
    Nav::GoToChild("main");
    eMainMenuPage::OnCreate();
    // Positions and widths are computed once from the page size, so OnEvent rebuilds the dialogs
    // when the desktop is resized.
    Subscribe(kEventDesktopResized);
}

void eDP_MainMenu::CreateDialogs()
{
    GUI::eMenuSkinScope skin(true);
    // This method runs again on each resize. Without the removal a second set of dialogs would
    // pile up on the first.
    DestroyChildrenKeepBackground();
    eMainMenuPage::CreateDialogs();
    ePictureDialog* bottom = GUI::NewPictureDialog(this, "/interface/pages/main/bottom", {0, 0});
    bottom->SetName("bottom");
    bottom->SetViewerFlag(GUI::eFXViewer::ViewerStretch, true);
    // The first call settles the picture's height, and the second keeps it while stretching the
    // picture to the page's width.
    bottom->SetSize(-1, -1);
    bottom->SetSize(Width(), bottom->Height());
    bottom->SetPosition(0, kFarEdge);
    const std::string makerLogo = Setting("maker_logo", "maker");
    ePictureDialog* maker = GUI::NewPictureDialog(bottom, "/interface/pages/main/" + makerLogo, {0, 0});
    maker->SetSize(-1, -1);
    maker->SetPosition(kCentre, 50);
    MakeVersionLabel(this);
    ePictureDialog* logo = MakeMenuHeader(this);

    eDialog* profile = GUI::NewDialog(this, {-1, -1}, {0, 0});
    profile->SetName("profile");
    const std::string name = Core::format(MenuText("profile_string")) % User::GetCurrentUserName();
    eTextbutton* who = GUI::NewTextButton(profile, name, {0, 0});
    who->SetName("name");
    // The second line overlaps the first by 5: a name button 30 high puts it at y = 25. Its final
    // place is set below, when the group has its size and the two can be centred in it.
    eTextbutton* change = GUI::NewTextButton(profile, MenuText("change_profile"), {0, who->Height() - 5});
    change->SetName("change_profile");
    who->MapNotify(this, eButton::kNotifyClick, 270);
    change->MapNotify(this, eButton::kNotifyClick, 270);
    profile->SetSize(-1, -1);
    who->SetPosition(kCentre, 0);
    change->SetPosition(kCentre, who->Height() - 5);
    profile->SetPosition(kCentre, BelowLogo(logo, 15, 0));

    eDialog* column = ButtonColumn(this);
    // A command of 0 marks an entry that is shown but disabled and gets no click mapping.
    const struct
    {
        const char* key;
        int32_t command;
    } buttons[] = {{"button/single", 264}, {"button/multiplayer", 0}, {"button/buy", 267},
                   {"button/options", 268}, {"button/credits", 269}, {"button/exit", 1}};
    for (int i = 0; i < 6; ++i) {
        eMenuPictureTextButton* button = MakeMenuButton(column, MenuText(buttons[i].key), i);
        // Skips the seven characters of "button/", so "button/exit" names the dialog "exit". A key
        // in this table must keep that prefix.
        button->SetName(buttons[i].key + 7);
        if (buttons[i].command == 0)
            button->SetEnabled(false);
        else
            button->MapNotify(this, eButton::kNotifyClick, buttons[i].command);
    }
    PlaceColumn(column, logo);
}

void eDP_MainMenu::OnCommand(const GUI::eCommandEvent& event)
{
    switch (event.command) {
    case kCommandBack: SendCommand(GUI::kCommandClose, this); return;
    case 264:
        GUI::PushPageHistory("");
        Nav::GoToParent();
        ShowPageNamed("mainSingle");
        return;
    case 267: OpenWebPage("shop_url", "https://velmorand.example.org/shop"); return;
    case 268: GUI::Page::Options::OpenOptions(); return;
    case 269:
        Nav::GoToParent();
        GUI::PushPageHistory("");
        ShowPageNamed("credits", "credits");
        return;
    // Unlike 264 and 269, this case pushes nothing on the page history before it shows the start
    // page.
    case 270:
        Nav::GoToParent();
        ShowPageNamed("start");
        return;
    default: eMainMenuPage::OnCommand(event); return;
    }
}

void eDP_MainMenu::OnEvent(eEventMessage& message)
{
    if (message.id == kEventDesktopResized) {
        // The base handles the resize first, so the rebuild works with the state it leaves.
        // ShowScript follows because the new dialogs have not been through it yet.
        eMainMenuPage::OnEvent(message);
        CreateDialogs();
        ShowScript();
        return;
    }
    eMainMenuPage::OnEvent(message);
}

// --- Single player.

const std::string& eDP_MainMenuSingle::LastContinue()
{
    return LastContinueText();
}

void eDP_MainMenuSingle::OnCreate()
{
    eMainMenuPage::OnCreate();
    Nav::GoToRoot();
    Nav::GoToChild("main");
}

void eDP_MainMenuSingle::CreateDialogs()
{
    GUI::eMenuSkinScope skin(true);
    eMainMenuPage::CreateDialogs();
    MakeVersionLabel(this);
    ePictureDialog* logo = MakeMenuHeader(this);
    eDialog* column = ButtonColumn(this);
    const struct
    {
        const char* key;
        int32_t command;
    } buttons[] = {{"button/single_continue", 264}, {"button/single_campaigns", 265}, {"button/single_load", 266}};
    for (int i = 0; i < 3; ++i) {
        eMenuPictureTextButton* button = MakeMenuButton(column, MenuText(buttons[i].key), i);
        button->SetName(buttons[i].key + 7);
        button->MapNotify(this, eButton::kNotifyClick, buttons[i].command);
    }
    PlaceColumn(column, logo);
    MakeStatusBarWithBack();
    SetStatusTitle(MenuText("statusbar/single_player"));
}

void eDP_MainMenuSingle::OnCommand(const GUI::eCommandEvent& event)
{
    switch (event.command) {
    case kCommandBack:
        Nav::GoToParent();
        GUI::PageBack(true);
        return;
    case 265:
        // The page stands at "main", and "single" is its sibling, so the path goes up to the
        // parent before it goes down.
        Nav::GoToParent();
        GUI::PushPageHistory("");
        Nav::GoToChild("single");
        ShowPageNamed("campaigns_list");
        return;
    case 266:
        Nav::GoToParent();
        GUI::PushPageHistory("");
        ShowPageNamed("load_game");
        return;
    // Looks at the first entry of the save list only; an older save is not tried when that one
    // does not qualify. Then the first mission in tree order that is available and not completed
    // is started as a new game.
    case 264: {
        LastContinueText().clear();
        Scene::eSaveList saves;
        const std::vector<Scene::eSaveInfo>& entries = saves.Entries();
        if (!entries.empty() && QualifiesForContinue(entries.front())) {
            const std::string scene = SaveScene(entries.front());
            LastContinueText() = "load game " + scene;
            Log(LastContinueText());
            Nav::GoToParent();
            // The entry belongs to the local list, which lives until this case ends, so it is
            // still valid during the load.
            LoadSavedGame(entries.front());
            return;
        }
        Nav::GoToParent();
        Nav::GoToChild("single");
        // The navigation stands at "single" here, so its children are the campaigns and theirs are
        // the missions. The tree position changes inside the loops only right before the return.
        for (const auto& campaign : Nav::Current()->Children())
            for (const auto& mission : campaign->Children())
                if (mission->IsAvailable() && !mission->IsCompleted()) {
                    LastContinueText() = "new game " + mission->name.Str();
                    Log(LastContinueText());
                    Nav::GoToChild(campaign->name.Str());
                    Nav::GoToChild(mission->name.Str());
                    GUI::PushPageHistory("");
                    ShowPageNamed("mission_loading");
                    return;
                }
        // Nothing to continue: the navigation goes back to "main", the page stays open, and
        // LastContinue is empty.
        Nav::GoToParent();
        Nav::GoToChild("main");
        return;
    }
    default: eMainMenuPage::OnCommand(event); return;
    }
}

// --- Multiplayer.

void eDP_MainMenuMulti::OnCreate()
{
    eMainMenuPage::OnCreate();
    Nav::GoToRoot();
    Nav::GoToChild("main");
}

void eDP_MainMenuMulti::CreateDialogs()
{
    GUI::eMenuSkinScope skin(true);
    eMainMenuPage::CreateDialogs();
    MakeVersionLabel(this);
    ePictureDialog* logo = MakeMenuHeader(this);
    eDialog* column = ButtonColumn(this);
    // The first two entries are disabled and have no command mapped, so only the guides button and
    // the way back do anything here.
    MakeMenuButton(column, MenuText("button/multiplayer_lan"), 0)->SetEnabled(false);
    MakeMenuButton(column, MenuText("button/multiplayer_inet"), 1)->SetEnabled(false);
    MakeMenuButton(column, MenuText("button/guides"), 2)->MapNotify(this, eButton::kNotifyClick, 266);
    PlaceColumn(column, logo);
    MakeStatusBarWithBack();
    SetStatusTitle(MenuText("statusbar/multi_player"));
}

void eDP_MainMenuMulti::OnCommand(const GUI::eCommandEvent& event)
{
    if (event.command == kCommandBack) {
        Nav::GoToParent();
        GUI::PageBack(true);
        return;
    }
    if (event.command == 266) {
        OpenWebPage("guides_url", "https://velmorand.example.org/guides");
        return;
    }
    eMainMenuPage::OnCommand(event);
}

// --- In-game menu.

void eDP_GameMenu::OnCreate()
{
    SetFlagBits(kModalKeepsInput, true);
    SetFocusable(true);
    // The pause is registered under this menu's pointer and removed in Detach under the same
    // pointer. m_paused records that it is held.
    eQuantControl::Instance().AddPause(this);
    m_paused = true;
    // The battle gives the mouse up to the menu while it stands.
    m_capture = GUI::GetMouseCapture();
    // The holder is remembered before the release so that Detach can return the capture to it.
    if (eDialog* holder = m_capture.Get())
        GUI::ReleaseMouseCapture(holder);
    if (eSceneView* view = eSceneView::Current()) {
        // Keeps the flag's earlier value, so Detach restores a view that was already ignoring the
        // mouse to that state instead of switching the mouse on.
        m_viewLock = (view->StateFlags() & eSceneView::kStateIgnoreMouse) != 0;
        view->SetStateFlag(eSceneView::kStateIgnoreMouse, true);
    }
    eMainMenuPage::OnCreate();
    SetModal(true);
    Subscribe(kEventSceneDestroyed);
    Subscribe(kEventCloseMenu);
    Subscribe(kEventCloseMenuBoxes);
    Subscribe(kEventDesktopResized);
    // Escape is taken by its press and release instead.
    UnbindKey(kKeyEscapeBinding);
}

void eDP_GameMenu::CreateDialogs()
{
    GUI::eMenuSkinScope skin(true);
    // As in the main menu, the dialogs are rebuilt on a resize, so the old ones have to go first.
    DestroyChildrenKeepBackground();
    eMainMenuPage::CreateDialogs();
    ePictureDialog* logo = MakeMenuHeader(this);
    eDialog* buttons = GUI::NewDialog(this, {-1, -1}, {0, 0});
    buttons->SetName("bkg");
    eDialog* difficultyText = nullptr;
    const Scene::eManager* manager = Scene::Manager();
    // Without a manager, or with a difficulty that has no text, both lines are left out and the
    // buttons move up under the logo.
    if (const char* key = manager ? DifficultyTextKey(manager->Difficulty()) : nullptr) {
        eStaticText* title = GUI::NewMenuText(this, MenuText("missions/current_difficulty"),
                                              GUI::Placement::At({0, logo->Y() + logo->Height() + 6}));
        title->SetPosition(kCentre, title->Y());
        difficultyText = GUI::NewMenuText(this, MenuText(key), GUI::Placement::At({0, title->Y() + title->Height()}));
        difficultyText->SetName("difficulty");
        difficultyText->SetPosition(kCentre, difficultyText->Y());
    }
    const int mode = GameMenuMode();
    int n = 0;
    // n counts the buttons actually added, so a skipped entry leaves no gap: save gets index 1 in
    // mode 0, after back, but index 0 in mode 4.
    auto add = [&](const char* key, int32_t command) {
        eMenuPictureTextButton* button = MakeMenuButton(buttons, MenuText(key), n++);
        button->MapNotify(this, eButton::kNotifyClick, command);
        return button;
    };
    if (mode == 0 || mode == 3)
        add("button/back", 264)->SetName("BACK");
    if (mode == 4) {
        eStaticText* version = GUI::NewMenuText(this, std::string("<c(FFFFFF)>") + Core::GetVersionText(),
                                                GUI::Placement::At({0, 0}));
        version->SetName("version");
        version->SetPosition(0, kFarEdge);
    }
    add("button/save", 265)->SetName("save");
    add("button/load", 266)->SetName("load");
    add("button/restart", 269)->SetName("restart");
    if (mode == 0)
        add("button/options", 267)->SetName("options");
    add("button/exit", 271)->SetName("exit");
    buttons->SetSize(-1, -1);
    const bool tall = IsTallDesktop();
    // With a difficulty text ending at 200 the buttons start at 246 on a tall desktop and at 221
    // otherwise. With a logo ending at 100 and no text they start at 156 or 131.
    const int y = difficultyText ? difficultyText->Y() + difficultyText->Height() + (tall ? 46 : 21)
                                 : logo->Y() + logo->Height() + (tall ? 56 : 31);
    buttons->SetPosition(kCentre, y);
}

void eDP_GameMenu::OpenPage(const std::string& name)
{
    // An Escape still pending is dropped; its timer would otherwise send the back command while
    // another page is on top.
    KillTimer(1);
    m_escapePressed = false;
    GUI::PushPageHistory("");
    GUI::ShowPage(name, false);
}

void eDP_GameMenu::OnCommand(const GUI::eCommandEvent& event)
{
    switch (event.command) {
    case kCommandBack:
        // Back acts through the BACK button and does what its click does. In modes without that
        // button, neither this command nor Escape closes the menu.
        if (eDialog* back = FindDialog("bkg/BACK"))
            back->Notify(eButton::kNotifyClick);
        return;
    case 264: GUI::PageBack(true); return;
    case 265: OpenPage("save_game"); return;
    case 266:
        // Lets the scene-destroyed handler tell a load started from this menu from other causes.
        // ShowScript clears it when the menu is shown again, as after a cancelled load.
        m_loadRequested = true;
        eRegistryKey("temp/show_allsaves").SetValue("0");
        OpenPage("load_game");
        return;
    case 267: GUI::Page::Options::OpenOptions(); return;
    case 268: GUI::PageBack(true); return;
    // Restart and exit take two steps: the question answers with the next number, 270 or 272,
    // which closes the menu before the event goes out.
    case 269: MenuQuestion(this, MenuText("main_menu/restart_confirm"), 270); return;
    case 270:
        GUI::PageBack(true);
        SendEngineEvent(kEventRestartMission, 0);
        return;
    case 271: MenuQuestion(this, MenuText("main_menu/exit_confirm"), 272); return;
    case 272:
        GUI::PageBack(true);
        SendEngineEvent(kEventLeaveMission, 0);
        return;
    default: eMainMenuPage::OnCommand(event); return;
    }
}

// Keys reach a focused dialog through its press and release handlers.
bool eDP_GameMenu::OnMouseDown(GUI::eInputEvent& event)
{
    if (event.kind == Device::Input::kKindKey && event.code == kEscapeCode) {
        // The press is only noted; the release acts on it.
        m_escapePressed = true;
        return true;
    }
    return eMainMenuPage::OnMouseDown(event);
}

bool eDP_GameMenu::OnMouseUp(GUI::eInputEvent& event)
{
    if (event.kind == Device::Input::kKindKey && event.code == kEscapeCode) {
        // A release without a press seen here, such as that of an Escape which opened the menu, is
        // swallowed without effect. The zero timer puts the back command off until after this
        // input handler has returned.
        if (m_escapePressed) {
            m_escapePressed = false;
            SetTimer(1, 0);
        }
        return true;
    }
    return eMainMenuPage::OnMouseUp(event);
}

void eDP_GameMenu::OnTimer(int id)
{
    if (id == 1) {
        // Stopped first, so one Escape sends one back command.
        KillTimer(1);
        SendCommand(kCommandBack, this);
        return;
    }
    eMainMenuPage::OnTimer(id);
}

void eDP_GameMenu::OnEvent(eEventMessage& message)
{
    switch (message.id) {
    case kEventSceneDestroyed:
        // The menu removes itself only when its own load request destroyed the scene. In other
        // cases the event is ignored here.
        if (m_loadRequested) {
            GUI::PopPageHistory();
            GUI::PopPageHistory();
            Destroy();
        }
        return;
    case kEventCloseMenu: GUI::PageBack(true); return;
    case kEventCloseMenuBoxes:
        // The event is sent on with 1 before the menu closes. This menu receives that one too, and
        // the test keeps it from answering again and looping.
        if (message.a <= 0) {
            SendEngineEvent(kEventCloseMenuBoxes, 1);
            GUI::PageBack(true);
        }
        return;
    case kEventDesktopResized:
        eMainMenuPage::OnEvent(message);
        CreateDialogs();
        return;
    default: eMainMenuPage::OnEvent(message); return;
    }
}

void eDP_GameMenu::ShowScript()
{
    eMainMenuPage::ShowScript();
    m_loadRequested = false;
    // The menu itself takes the focus so that Escape reaches its press and release handlers.
    GUI::SetKeyboardFocus(this);
}

// Gives back what OnCreate took: the mouse capture, the view's flag and the pause. The capture
// reference and m_paused are cleared before their calls, so a repeated Detach does not return the
// capture or remove the pause twice.
void eDP_GameMenu::Detach()
{
    eMainMenuPage::Detach();
    // The holder may be null, either because nothing held the mouse when the menu opened or
    // because the capture was already returned.
    if (eDialog* holder = m_capture.Get()) {
        m_capture = nullptr;
        GUI::SetMouseCapture(holder);
    }
    if (eSceneView* view = eSceneView::Current())
        view->SetStateFlag(eSceneView::kStateIgnoreMouse, m_viewLock);
    if (m_paused) {
        m_paused = false;
        eQuantControl::Instance().RemovePause(this);
    }
}

void RegisterMainMenus()
{
    for (GUI::eDialogRecord& record : g_records)
        GUI::RegisterDialog(record);
}

void ReleaseMainMenus()
{
    for (GUI::eDialogRecord& record : g_records)
        GUI::UnregisterDialog(record);
}

} // namespace FrontEnd
