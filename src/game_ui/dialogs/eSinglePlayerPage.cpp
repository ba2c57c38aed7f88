/*
 * Drives the single-player battle page on top of the generic in-game page. Engine events and bound
 * keys mostly end up in OnCommand, which handles the mission result, the pause, the single step
 * and the strategy map, and passes other commands to the base. The pause is held in the quant
 * control under the page's own address, so the page has to give it back before it goes away.
 * Registration at the end of the file makes the page and its in-game dialogs creatable by name.
 */
#include "game_ui/dialogs/eSinglePlayerPage.h"
#include "game_ui/dialogs/eFindEntityDialog.h"
#include "game_ui/dialogs/eGameSpeedDialog.h"
#include "game_ui/dialogs/eInfoEntityDialog.h"
#include "game_ui/dialogs/eMapDialogs.h"
#include "game_ui/dialogs/eMessageHistoryDialog.h"
#include "game_ui/dialogs/eObjectivesDialogs.h"
#include "game_ui/dialogs/ePaintThreats.h"
#include "game_ui/dialogs/eTalkDialogs.h"
#include "game_ui/dialogs/eViewEntityDialog.h"

#include "core/eErrors.h"
#include "core/eEventMessage.h"
#include "core/eLogStream.h"
#include "core/eQuantControl.h"
#include "core/eTimerQueue.h"
#include "data/eText.h"
#include "game_ui/hud/eMiniMap.h"
#include "game_ui/dialogs/eHintDialogs.h"
#include "game_ui/dialogs/eScenarioDialog.h"
#include "game_ui/dialogs/eSceneTimer.h"
#include "game_ui/dialogs/eShutter.h"
#include "gui/eDialogFactory.h"
#include "gui/ePages.h"
#include "scene/eLoadingProgress.h"

#include <algorithm>
#include <cctype>
#include <cstring>

namespace GameControl {

namespace {

constexpr int kLogChannel = 1;

void Log(const char* text)
{
    Core::eLogStream line(kLogChannel);
    line << text;
}

eDialog* MakePage()
{
    auto* page = new ePageSingleplayer();
    page->SetName("singleplayer");
    return page;
}
GUI::eDialogRecord g_record{"singleplayer", &MakePage};

// Walks the linked list of dialog records and compares names without regard to case. Lengths are
// compared first, so std::equal cannot read past the end of a shorter record name.
bool IsRegistered(const char* name)
{
    for (const GUI::eDialogRecord* record = GUI::FirstDialogRecord(); record; record = record->next)
        if (std::strlen(record->name) == std::strlen(name) &&
            std::equal(name, name + std::strlen(name), record->name,
                       [](char a, char b) { return std::tolower(uint8_t(a)) == std::tolower(uint8_t(b)); }))
            return true;
    return false;
}

} // namespace

void ePageSingleplayer::CreateInGameDialogs()
{
    ePageGeneric::CreateInGameDialogs();
    // The hint is optional: if it cannot be created the page goes on without it, and the layout
    // step looks it up by name again.
    if (eDialog* hint = GUI::CreateDialog("slowdown_hint", this))
        hint->SetName("slowdown_hint");
}

void ePageSingleplayer::LayoutInGameDialogs()
{
    ePageGeneric::LayoutInGameDialogs();
    if (eDialog* hint = FindDialog("slowdown_hint"))
        if (hint->X() != kCentre || hint->Y() != 30)
            hint->SetPosition(kCentre, 30);
}

void ePageSingleplayer::BindPageKeys()
{
    ePageGeneric::BindPageKeys();
    BindKey(kKeyPause, CommandPause);
}

void ePageSingleplayer::Detach()
{
    // The pause is keyed by this pointer, so it is taken back while the page is still whole,
    // before the base detaches it.
    eQuantControl::Instance().RemovePause(this);
    ePageGeneric::Detach();
}

void ePageSingleplayer::OnCreate()
{
    ePageGeneric::OnCreate();
    ShowMainBar(true);
    Scene::LoadingProgress().Step(Lang::GetText("loading/starting"), 0.0f);
    SyncPageState();
    for (int32_t id : {int32_t(EventStrategyMap), int32_t(EventReload), int32_t(EventGameMenu),
                       int32_t(EventGameMenuRequest)})
        Subscribe(id);
    // The time spent loading is not caught up by the timers.
    eTimerQueue::Instance().ResetTime();
    Activate();
}

void ePageSingleplayer::OnEvent(eEventMessage& message)
{
    switch (message.id) {
    case EventReload:
        // A pause left in place would carry over into the reloaded mission. This case returns
        // early, so the generic page does not see the reload event.
        eQuantControl::Instance().RemovePause(this);
        Log("Reloading game ...");
        GUI::ShowPage("mission_loading", true);
        Log("ok\n");
        return;
    // Goes through the command path, so the check for a registered page in OnCommand applies to
    // the event too.
    case EventStrategyMap: SendCommand(CommandStrategyMap, this); break;
    // The argument selects the menu's mode: b of 1 opens mode 2, any other value mode 1.
    case EventGameMenu: OpenGameMenu(message.b == 1 ? 2 : 1); break;
    case EventGameMenuRequest:
        SyncPageState();
        // A b of 0 opens mode 3 and a negative b mode 4; a positive b only syncs the page state.
        if (message.b <= 0)
            OpenGameMenu(message.b == 0 ? 3 : 4);
        break;
    default: break;
    }
    ePageGeneric::OnEvent(message);
}

void ePageSingleplayer::OnCommand(const GUI::eCommandEvent& event)
{
    switch (event.command) {
    case CommandCompleted:
    case CommandFailed:
        // The base handles the button first; then the leave event carries the outcome, 1 for
        // completed and 0 for failed.
        ePageGeneric::OnCommand(event);
        eEventMessage(EventLeaveMission, 0, event.command == CommandCompleted ? 1 : 0).Send();
        return;
    case CommandStep: {
        // Synchronous mode is held by the scope object for exactly this one quant and ends with
        // the return.
        eSyncModeScope synced(true);
        eQuantControl::Instance().RunQuant();
        return;
    }
    case CommandPause:
        // Pause works as a toggle. The pause, the Enter binding and m_suspended change together in
        // both branches; Enter must not stay bound after resuming, or it would run extra quants in
        // a running game.
        if (eQuantControl::Instance().IsPaused()) {
            eQuantControl::Instance().RemovePause(this);
            UnbindKey(kKeyEnter);
            m_suspended = false;
            Log("Quant: resumed\n");
        } else {
            eQuantControl::Instance().AddPause(this);
            BindKey(kKeyEnter, CommandStep);
            m_suspended = true;
            Log("Quant: suspended\n");
        }
        return;
    case CommandStrategyMap:
        // No page is registered under that name: showing it would end the
        // game, so the request is only reported and the battle goes on.
        if (!IsRegistered("strategy_map")) {
            Core::LogWarning("ui_singleplayer", __LINE__, "No page \"strategy_map\" to show; the battle goes on");
            return;
        }
        GUI::ShowPage("strategy_map", false);
        // Reached only when the target page is registered, so the battle is not left without a
        // page to follow it.
        LeavePage();
        return;
    default: ePageGeneric::OnCommand(event); return;
    }
}

} // namespace GameControl

namespace FrontEnd {

eSceneView* BattleSceneView()
{
    GameControl::ePageGeneric* page = GameControl::BattlePage();
    return page ? page->View() : nullptr;
}

void CloseBattlePage()
{
    // Does nothing when no battle page is open, so it can be called at shutdown in either state.
    if (GameControl::ePageGeneric* page = GameControl::BattlePage())
        page->Destroy();
}

void RegisterSinglePlayerPage()
{
    // Names must be registered before a page or dialog is created by name. A dialog added here
    // needs its counterpart in ReleaseSinglePlayerPage.
    GUI::RegisterDialog(GameControl::g_record);
    GameControl::RegisterMiniMap();
    GameControl::RegisterShutter();
    GameControl::RegisterHintDialogs();
    GameControl::RegisterSceneTimer();
    GameControl::RegisterScenarioDialog();
    GameControl::RegisterTalkDialogs();
    GameControl::RegisterMessageHistoryDialog();
    GameControl::RegisterObjectivesDialogs();
    GameControl::RegisterGameSpeedDialog();
    GameControl::RegisterMapDialogs();
    GameControl::RegisterViewEntityDialog();
    GameControl::RegisterInfoEntityDialog();
    GameControl::RegisterPaintThreats();
    SceneEditor::RegisterFindEntityDialog();
}

void ReleaseSinglePlayerPage()
{
    // Undoes the registrations in exactly the reverse order, with the page's own record last.
    SceneEditor::ReleaseFindEntityDialog();
    GameControl::ReleasePaintThreats();
    GameControl::ReleaseInfoEntityDialog();
    GameControl::ReleaseViewEntityDialog();
    GameControl::ReleaseMapDialogs();
    GameControl::ReleaseGameSpeedDialog();
    GameControl::ReleaseObjectivesDialogs();
    GameControl::ReleaseMessageHistoryDialog();
    GameControl::ReleaseTalkDialogs();
    GameControl::ReleaseScenarioDialog();
    GameControl::ReleaseSceneTimer();
    GameControl::ReleaseHintDialogs();
    GameControl::ReleaseShutter();
    GameControl::ReleaseMiniMap();
    GUI::UnregisterDialog(GameControl::g_record);
}

} // namespace FrontEnd
