/*
 * Runs the start page's sequence and registers the front end's dialog classes. ShowScript runs at
 * each showing and picks the next step from m_state, kept per page, and g_firstStart, kept for the
 * process. The steps end in Continue, which destroys the page, draws a wait window, reloads the
 * mods and opens the main menu. A mission from the command line bypasses the steps and is started
 * after that menu opens.
 */
#include "game_ui/frontend/eUnitInfoDialog.h"
#include "game_ui/frontend/eStartPage.h"

#include "core/eRegistry.h"
#include "game_ui/dialogs/eSinglePlayerPage.h"
#include "game_ui/frontend/eCreditsPages.h"
#include "game_ui/frontend/eFPSChangerDialog.h"
#include "game_ui/frontend/eFrameView.h"
#include "game_ui/frontend/eLoadSavePages.h"
#include "game_ui/frontend/eMainMenus.h"
#include "game_ui/frontend/eMenuPage.h"
#include "game_ui/frontend/eMenuWidgets.h"
#include "game_ui/frontend/eMissionLists.h"
#include "game_ui/frontend/eMissionLoading.h"
#include "game_ui/frontend/eProfilePage.h"
#include "game_ui/frontend/eTestPage.h"
#include "game_ui/frontend/eTextScroller.h"
#include "gui/eDesktop.h"
#include "gui/eDialogEvents.h"
#include "gui/eDialogFactory.h"
#include "gui/eGUI.h"
#include "gui/eMenuSkinScope.h"
#include "gui/ePages.h"
#include "gui/eStaticText.h"
#include "io/resource/eMod.h"

#include <algorithm>
#include <string>

namespace FrontEnd {

namespace {
eDialog* MakeStartPage() { return new eDP_Start(); }
GUI::eDialogRecord g_startRecord{"start", &MakeStartPage};

bool g_firstStart = true;

constexpr int kWaitBorderX = 20;
constexpr int kWaitBorderY = 30;
constexpr int kWaitMinWidth = 250;

// "prepare_resources" in a frame window, drawn once while the data reloads.
void DrawWaitWindow()
{
    GUI::eDesktop* desktop = GUI::GetDesktop();
    if (!desktop)
        return;
    GUI::eMenuSkinScope skin(true);
    eFrameView* window = eFrameView::NewWindow(desktop, {300, 100}, MenuText("dialog_box/title_wait"));
    if (!window)
        return;
    window->SetBorderSize({window->BorderSize().x + kWaitBorderX, window->BorderSize().y + kWaitBorderY});
    eDialog* client = window->ClientDialog();
    eStaticText* label = GUI::NewMenuText(client, MenuText("prepare_resources"), GUI::Placement::At({0, 0}));
    label->SetName("prepare_resources");
    // The text sets the width, but not below 250: a label 180 wide gives 250, one 320 wide gives
    // 320.
    client->SetSize(std::max(label->Width(), kWaitMinWidth), client->Height());
    label->SetPosition(eDialog::kCentre, eDialog::kCentre);
    window->SetPosition(eDialog::kCentre, eDialog::kCentre);
    // Continue goes straight on to the reload without returning to the main loop, so the frame is
    // drawn here by hand. The window serves that one frame and is destroyed right after.
    GUI::RenderNow();
    window->Destroy();
}
} // namespace

eDP_Start::~eDP_Start() = default;

bool eDP_Start::FirstStart()
{
    return g_firstStart;
}

void eDP_Start::ResetFirstStart()
{
    g_firstStart = true;
}

std::string CommandLineMission()
{
    const eRegistryKey key("cmdline/mission");
    // A missing key and an empty value both come out as an empty string, which the callers take as
    // no mission.
    return key.Exists() ? key.GetValue() : std::string();
}

void eDP_Start::ShowScript()
{
    eDialogPage::ShowScript();
    // A mission asked for on the command line goes past the intro.
    if (!CommandLineMission().empty()) {
        Continue();
        return;
    }
    // A page made after the first start goes from StateNew to StateIntroShown here, and the switch
    // then opens the profile page in the same call. On the first start the first call shows the
    // intro; the second finds StateIntroShown with g_firstStart still true and continues.
    if (!g_firstStart && m_state == StateNew)
        m_state = StateIntroShown;
    switch (m_state) {
    case StateNew:
        // Stored before the other page opens, so the next showing of this page takes the following
        // step.
        m_state = StateIntroShown;
        GUI::PushPageHistory("");
        GUI::ShowPage("intro_video", false);
        return;
    case StateIntroShown:
        m_state = StateProfileShown;
        if (!g_firstStart) {
            GUI::PushPageHistory("");
            GUI::ShowPage("create_user", false);
            return;
        }
        Continue();
        return;
    case StateProfileShown: Continue(); return;
    default: return;
    }
}

void eDP_Start::Continue()
{
    // Read before the reload, which may read the configuration anew.
    const std::string mission = CommandLineMission();
    // From here on a new start page leads to the profile page first, unless a mission is named.
    g_firstStart = false;
    // Kept alive on the dispatch stack until the sequence is done.
    GUI::eDispatchScope scope(this);
    Destroy();
    GUI::SetResolution(1 | 4);
    DrawWaitWindow();
    Mod::ChangeMods();
    Mod::LogModsStatus();
    GUI::ShowPage("main", false);
    // Comes after the reload, so the mission is started from data that already includes the
    // player's mods.
    if (!mission.empty())
        StartMissionDirectly(mission);
}

void RegisterDialogClasses()
{
    GUI::RegisterDialog(g_startRecord);
    RegisterTestPage();
    GUI::RegisterFPSChanger();
    RegisterTextScroller();
    RegisterMenuPages();
    RegisterMainMenus();
    RegisterMissionLists();
    RegisterMissionLoading();
    RegisterSinglePlayerPage();
    RegisterProfilePage();
    RegisterCreditsPages();
    RegisterLoadSavePages();
    MultiplayerGUI::RegisterUnitInfoDialog();
}

void ReleaseDialogClasses()
{
    // Exact reverse of the registration order; a new class needs its line mirrored in both lists.
    // The button skinners have no counterpart above and go last, once the classes are
    // unregistered.
    MultiplayerGUI::ReleaseUnitInfoDialog();
    ReleaseLoadSavePages();
    ReleaseCreditsPages();
    ReleaseProfilePage();
    ReleaseSinglePlayerPage();
    ReleaseMissionLoading();
    ReleaseMissionLists();
    ReleaseMainMenus();
    ReleaseMenuPages();
    ReleaseTextScroller();
    GUI::ReleaseFPSChanger();
    ReleaseTestPage();
    GUI::UnregisterDialog(g_startRecord);
    GUI::eMenuButtonSkinner::ReleaseAll();
}

} // namespace FrontEnd
