/*
 * Runs the battle page, from making the scene view and in-game dialogs to unloading the scene.
 * OnCreate puts the view at the bottom, lays the dialogs over it and subscribes to the engine
 * events that OnEvent then turns into calls. A game result starts a delay on the game clock, after
 * which the bar, the profile's record and the game-over dialog follow. Leaving goes through
 * LeavePage, and Detach drops the view before the scene is unloaded. Live() holds the current page
 * for code that has no pointer to it, and an empty m_view tells several methods that the page is
 * going.
 */
#include "game_ui/dialogs/ePageGeneric.h"

#include "core/eEventMessage.h"
#include "core/eFormat.h"
#include "core/eQuantControl.h"
#include "core/eLogStream.h"
#include "data/eText.h"
#include "game_ui/control/eSceneControl.h"
#include "game_ui/control/eSceneView.h"
#include "game_ui/dialogs/eGameOver.h"
#include "game_ui/frontend/eMainMenus.h"
#include "game_ui/frontend/eNavigation.h"
#include "game_ui/hud/panels/eActorBars.h"
#include "game_ui/frontend/eTextScroller.h"
#include "gui/eDesktop.h"
#include "gui/eDialogFactory.h"
#include "gui/eFXDialog.h"
#include "gui/eFocus.h"
#include "gui/eGUI.h"
#include "gui/eGUICursor.h"
#include "gui/eListbox.h"
#include "gui/ePages.h"
#include "game_ui/dialogs/eShutter.h"
#include "gui/eStandardBoxes.h"
#include "profile/eGameProgress.h"
#include "profile/eOptionSections.h"
#include "profile/eProfiles.h"
#include "scene/battle/eSceneManager.h"
#include "scene/battle/eSceneStats.h"
#include "scene/eSceneClippers.h"
#include "scene/eScenePlayers.h"
#include "scene/eSceneSignal.h"
#include "scene/eSceneValues.h"

namespace GameControl {

namespace Nav = GUI::Navigation;

namespace {

constexpr int32_t kEventPlayBegins = 1056;

// Set in OnCreate, cleared in Detach and in the destructor, and there only by the page it points
// to, so an old page going late cannot clear a newer one.
ePageGeneric*& Live()
{
    static ePageGeneric* page = nullptr;
    return page;
}

// A plain function, because the scene's services keep its address. It finds the page through
// Live() and does nothing when there is no page or view.
void LookAt(const Vector3& point)
{
    if (Live() && Live()->View())
        Live()->View()->LookAt(point);
}

// Made by registered name under the parent; null for a name without a factory.
eDialog* Create(const char* name, eDialog* parent)
{
    return GUI::CreateDialog(name, parent);
}

// A name with no dialog is skipped, since some of the dialogs may not be registered.
void Place(eDialog* parent, const char* name, int32_t x, int32_t y)
{
    eDialog* child = parent->FindDialog(name);
    if (child && (child->X() != x || child->Y() != y))
        child->SetPosition(x, y);
}

// Removing and adding the child again makes it the last of its siblings, which puts it on top. The
// parent is read first, while the child still belongs to it.
void ToFront(eDialog* parent, const char* name)
{
    eDialog* child = parent->FindDialog(name);
    if (!child || !child->Parent())
        return;
    eDialog* owner = child->Parent();
    owner->RemoveChild(child);
    owner->AddChild(child);
}

std::string LangText(const std::string& key)
{
    return Lang::GetText(key.c_str());
}

} // namespace

ePageGeneric::ePageGeneric()
{
    // The player controller is the scene control while the battle shows.
    eSceneControl::SetCurrent(eTag("game_manager"));
}

ePageGeneric::~ePageGeneric()
{
    // Whatever path ends the page, its pause goes with it.
    eQuantControl::Instance().RemovePause(this);
    if (Live() == this)
        Live() = nullptr;
}

void ePageGeneric::OnCreate()
{
    // The scene view is the bottom child: every in-game window lies over it.
    m_view = eSceneView::Create(this);
    Live() = this;
    // A drag on the scene keeps the mouse on the scene view while it runs,
    // so its release reaches the scene control too.
    eSceneControl::SetCaptureDialog(m_view.Get());
    Scene::ClipperServices().lookAt = &LookAt;
    eDialogPage::OnCreate();
    // The letterbox lies over the scene, under every in-game dialog.
    if (eDialog* shutter = Create("shutter_dialog", this))
        shutter->SetName("shutter");
    SetShutterOn(this, false);
    // No message or outro shows yet: a battle left in the middle of one
    // (a reload, a saved game loaded) must not leave the scene's letterbox
    // flag set, or the next message would never switch the bars on.
    if (Scene::IsShutterOn())
        Scene::SetShutter(false);
    CreateInGameDialogs();
    LayoutInGameDialogs();
    ShowMainBar(true);
    for (int32_t id : {int32_t(EventLeaveMission), int32_t(EventGameResult), int32_t(EventGameOver),
                       int32_t(EventSceneDestroying), int32_t(EventShutdown), int32_t(EventMainBar),
                       int32_t(EventShutter), int32_t(EventDesktopResized), kEventPlayBegins})
        Subscribe(id);
    // A message the mission began before this page (its first quant) put the
    // letterbox on while the page was not yet listening.
    if (Scene::IsShutterOn()) {
        ShowMainBar(false);
        SetShutterOn(this, true);
    }
    if (!GUI::GetKeyboardFocus())
        GUI::SetKeyboardFocus(nullptr);
    // 0 means that the mission has no result yet; 1 is a win and other values count as a loss. No
    // delay is started here, so the game-over dialog does not open again.
    const int32_t result = Scene::GameProgress().result;
    if (result != 0) {
        // A game loaded after its end: the bar only.
        BuildGameOverBar(result == 1);
        RecordResult(result == 1);
    }
}

void ePageGeneric::ShowScript()
{
    eDialogPage::ShowScript();
    GUI::SetKeyboardFocus(nullptr);
}

// The order matters: the hook and the view go first, then the base page, then the scene, and last
// its controller. Until the scene is unloaded, nothing may be left here that could still draw it
// or call into it.
void ePageGeneric::Detach()
{
    // The equipment popup goes with the page, not with whatever shows next.
    if (eActorBar* bar = eActorBar::Current())
        bar->ShowEquipment(nullptr);
    eQuantControl::Instance().RemovePause(this);
    // Cleared only if it is still this file's function, so a replacement set by other code
    // survives.
    if (Scene::ClipperServices().lookAt == &LookAt)
        Scene::ClipperServices().lookAt = nullptr;
    DropView();
    if (Live() == this) {
        Live() = nullptr;
        eSceneControl::SetCaptureDialog(nullptr);
    }
    eDialogPage::Detach();
    if (Scene::eManager* manager = Scene::Manager())
        manager->Unload();
    // The controller goes with the battle page; the next page makes a new one.
    eSceneControl::Destroy(eTag("game_manager"));
}

// The page is destroyed here, so neither the rest of this method nor a caller may touch a member
// afterwards. LeaveMission takes what it needs into locals first.
void ePageGeneric::LeavePage()
{
    // Busy while the scene goes (the detach unloads it).
    GUI::SetCursorId(1);
    DropView();
    Deactivate();
    if (GUI::GetCurrentPage() == this)
        GUI::SetCurrentPage(nullptr);
    Destroy();
    GUI::ResetCursorId();
}

eSceneView* ePageGeneric::View() const
{
    return m_view.Get();
}

// May be called twice, as LeavePage does it before Detach; the second call finds the handle empty.
// From then on ShowMainBar and the shutter and resize events leave the dialogs alone.
void ePageGeneric::DropView()
{
    if (eSceneView* view = m_view.Get())
        view->Drop();
    m_view = nullptr;
}

// The menu page is opened by name and takes no argument, so the mode is left for it in
// FrontEnd::GameMenuMode() beforehand.
void ePageGeneric::OpenGameMenu(int mode)
{
    FrontEnd::GameMenuMode() = mode;
    GUI::PushPageHistory("");
    GUI::ShowPage("game_menu", false);
}

// The dialogs are made in groups because each group is created under a different skin, which is
// put back before the next one.
void ePageGeneric::CreateInGameDialogs()
{
    // The HUD bar is not registered yet: CreateDialog gives nothing for it.
    Create("gc_main_bar", this);
    BindPageKeys();
    Create("notification_hint", this);
    {
        int was = 0;
        GUI::SelectSkin(was, "main_menu_skin");
        for (const char* name : {"scene_timer", "scenario", "objectives", "objective_progress", "damage_report",
                                 "map_control"})
            Create(name, this);
        GUI::RestoreSkin(was);
    }
    {
        int was = 0;
        GUI::SelectSkin(was, "main_menu_skin_small");
        for (const char* name : {"message_history", "map", "mp_unit_info"})
            Create(name, this);
        GUI::RestoreSkin(was);
    }
    for (const char* name : {"objective_hint", "pause_hint"})
        Create(name, this);
    if (eDialog* bar = Create("gc_minimap_bar", this))
        bar->SetName("gc_minimap_bar");
}

// Also runs when the desktop is resized, so positions are set again for the new size. The windows
// raised last are listed from bottom to top: message_history ends up above the other three.
void ePageGeneric::LayoutInGameDialogs()
{
    Place(this, "scene_timer", kCentre, 24);
    Place(this, "objective_progress", kCentre, 65);
    Place(this, "objectives", kCentre, kCentre);
    Place(this, "map_control", kCentre, kCentre);
    Place(this, "message_history", kCentre, kCentre);
    Place(this, "objective_hint", kCentre, 106);
    Place(this, "pause_hint", kCentre, 0);
    Place(this, "gc_minimap_bar", kFarEdge, 0);
    for (const char* name : {"map", "map_control", "objectives", "message_history"})
        ToFront(this, name);
}

void ePageGeneric::BindPageKeys()
{
    BindKey(kKeyEscape, CommandEscape);
}

// Returns true only when nothing here used the key, and the caller then opens the game menu. One
// press closes one thing: a running outro first, then the first open window in the list. The map
// is not among them and stays open.
bool ePageGeneric::HandleEscape()
{
    if (m_outroActive) {
        SendCommand(CommandEndOutro, this);
        return false;
    }
    for (const char* name : {"message_history", "objectives", "map_control"}) {
        eDialog* window = FindDialog(name);
        if (window && window->IsShown()) {
            window->Show(false);
            return false;
        }
    }
    // The HUD's unit bars with their pop-up panels come with the HUD.
    return true;
}

void ePageGeneric::ShowMainBar(bool on)
{
    if (!m_view)
        return;
    if (eDialog* bar = FindDialog("gc_main_bar"))
        bar->Show(on);
}

// Fills four values in the order the statistics text takes them: enemy men, enemy vehicles, lost
// men, lost vehicles. Players whose relation to the current one is 2 are added together, so two of
// them with 3 and 4 enemy men give 7. The caller's array must have room for four.
void ePageGeneric::SumSideCasualties(int32_t sums[4])
{
    sums[0] = sums[1] = sums[2] = sums[3] = 0;
    const Scene::Stats::eCollector& collector = Scene::Stats::GetCollector();
    const int me = Scene::GetCurrentPlayer();
    for (int i = 0; i < Scene::GetPlayerCount(); ++i) {
        if (Scene::GetPlayerRelation(me, i) != 2)
            continue;
        const Scene::Stats::eCasualtyProcessor* player = collector.GetCasualtyProcessor(i);
        if (!player)
            continue;
        using Counter = Scene::Stats::eCasualtyProcessor;
        sums[0] += player->man[Counter::Enemy];
        sums[1] += player->vehicle[Counter::Enemy];
        sums[2] += player->man[Counter::Lost];
        sums[3] += player->vehicle[Counter::Lost];
    }
}

void ePageGeneric::BuildGameOverBar(bool won)
{
    GameControl::BuildGameOverBar(this, won);
}

// Writes the result into the profile: the outro text, the casualty line and, for a win at a known
// location, the raised progress level. The profile is saved last, so that it contains all of
// these.
void ePageGeneric::RecordResult(bool won)
{
    Scene::FogModeStack::SetTop(false);
    User::eMissionResult record;
    record.completed = won;
    const Nav::eDP_Location* location = Nav::Current();
    // The text is looked up under the location's own path; without a location the bare key is
    // used.
    const std::string key =
        (location ? location->TextPath() : std::string()) + (won ? "outro_completed" : "outro_failed");
    record.outro = LangText(m_resultText) + "\n\n" + LangText(key);
    int32_t sums[4];
    SumSideCasualties(sums);
    record.stat = (Core::format(LangText("gameover/stats")) % sums[0] % sums[1] % sums[2] % sums[3]).str();
    if (won && location)
        User::RaiseProgressLevel(location->level_set);
    const Scene::eManager* manager = Scene::Manager();
    User::RecordMissionResult(manager ? manager->GetLocation().Text() : std::string(), record);
    if (const User::eProfile* profile = User::GetCurrentProfile())
        profile->SaveOptions(User::MaskGameProgress);
}

// Does nothing for a location without an outro text. Otherwise the fade is made first, so that the
// text scrolls above it.
void ePageGeneric::StartOutro()
{
    const Nav::eDP_Location* location = Nav::Current();
    if (!location || location->outro.text.empty())
        return;
    GUI::eFadeDialog* fade = GUI::CreateFadeDialog(this, 0.6f);
    fade->SetName("fade");
    // The text gets the space between the two bars: a page 768 high with bars of 100 leaves 568.
    const int32_t h = Height() - 2 * ShutterFrame(this);
    eTextScroller* scroller = eTextScroller::CreateWithText(
        this, LangText(location->outro.text), {600, h}, -1, std::string(), -1.0f);
    scroller->SetPosition(kCentre, kCentre);
    SetShutterOn(this, true);
    scroller->MapNotify(this, 3, CommandEndOutro);
    // EndOutro finds the fade and the scroller by these names.
    scroller->SetName("scroll");
    m_outroActive = 1;
    Scene::SetShutter(true);
}

// Reached from the scroller, the Escape key and the end of the scene, so it may come twice or with
// no outro running. The check then also keeps it from switching off a letterbox that a message has
// put on.
void ePageGeneric::EndOutro()
{
    if (!m_outroActive)
        return;
    m_outroActive = 0;
    for (const char* name : {"fade", "scroll"})
        if (eDialog* child = FindDialog(name))
            child->Destroy();
    Scene::SetShutter(false);
}

void ePageGeneric::OnCommand(const GUI::eCommandEvent& event)
{
    switch (event.command) {
    case CommandEndMission: {
        eSelectBox* box = GUI::NewSelectBox("End mission", {"win", "lose"}, "win");
        box->MapNotify(this, 3, CommandEndChosen);
        return;
    }
    case CommandEndChosen: {
        auto* box = dynamic_cast<eSelectBox*>(event.source);
        // Stays the answer when the command does not come from a select box or no item is
        // selected.
        std::string chosen = "win";
        if (box && box->List())
            if (const eDialog* item = box->List()->GetItem(box->List()->Selected()))
                chosen = item->Text();
        SetGameResult(chosen == "win", chosen);
        return;
    }
    case CommandOutro: StartOutro(); return;
    case CommandEndOutro: EndOutro(); return;
    case CommandEscape:
        if (HandleEscape()) {
            SyncPageState();
            OpenGameMenu(0);
        }
        return;
    default: eDialogPage::OnCommand(event); return;
    }
}

void ePageGeneric::OnEvent(eEventMessage& message)
{
    eDialogPage::OnEvent(message);
    // Once play begins nothing holds the focus: the default, the scene view, takes it.
    if (message.id == kEventPlayBegins && !GUI::GetKeyboardFocus() && Live() == this)
        GUI::SetKeyboardFocus(nullptr);
    switch (message.id) {
    // The page is gone after this call, so the handler returns at once.
    case EventShutdown: LeavePage(); return;
    case EventShutter: {
        // The flag travels in the first word.
        const bool on = message.a != 0;
        ShowMainBar(!on);
        if (m_view)
            SetShutterOn(this, on);
        return;
    }
    case EventDesktopResized:
        if (m_view) {
            LayoutInGameDialogs();
        }
        return;
    case EventSceneDestroying:
        if (eDialog* bar = FindDialog(kGameOverBarName))
            bar->Destroy();
        // The game-over dialog is looked up on the desktop, not on this page, so it has to be
        // removed separately from the bar.
        if (GUI::eDesktop* desktop = GUI::GetDesktop())
            if (eDialog* dialog = desktop->FindDialog(kGameOverDialogName))
                dialog->Destroy();
        SendCommand(CommandEndOutro, this);
        // Cancels a game-over still waiting; a quant that arrives later finds 0 and does nothing.
        m_gameOverAt = 0;
        return;
    case EventLeaveMission: LeaveMission(message.b != 0); return;
    case EventGameResult: {
        m_resultText = GameResultText(message);
        // The result goes to the log as the game-over dialog names it.
        Core::eLogStream line(1);
        line << Lang::GetText(message.b != 0 ? "gameover/mission_completed" : "gameover/mission_failed");
        line.EndLine();
        // The delay is given in seconds and the clock counts milliseconds: 2 seconds from 10000
        // would be due at 12000. Another result before then starts the wait again.
        m_gameOverAt = eQuantControl::Instance().GetGameTime() + int32_t(kGameOverDelay * 1000.0f);
        // Quants are subscribed to only while a game-over is waiting.
        Subscribe(EventQuant);
        return;
    }
    case EventQuant:
        if (m_gameOverAt != 0 && eQuantControl::Instance().GetGameTime() >= m_gameOverAt) {
            // Ended before the event is posted, so that one result gives one game-over.
            Subscribe(EventQuant, false);
            m_gameOverAt = 0;
            eEventMessage(EventGameOver).Post(this);
        }
        return;
    case EventGameOver: {
        // The outcome is read from the scene's progress, not from the message, which is posted
        // without one.
        const bool won = Scene::GameProgress().result == 1;
        BuildGameOverBar(won);
        RecordResult(won);
        const Scene::eManager* manager = Scene::Manager();
        ShowGameOverDialog(manager ? manager->GetLocation().Text() : std::string());
        return;
    }
    case EventMainBar: ShowMainBar(message.b != 0); return;
    default: return;
    }
}

// Ends the battle and chooses the page that follows: the next mission when going on and one is
// available, otherwise the previous page. With an empty page history there is nothing to go back
// to, so command 2 is sent to this page and it is not left here.
void ePageGeneric::LeaveMission(bool goOn)
{
    eQuantControl::Instance().RemovePause(this);
    if (GUI::PageHistorySize() == 0) {
        SendCommand(2, this);
        return;
    }
    if (goOn) {
        const Nav::eDP_Location* location = Nav::Current();
        // Found before GoToParent, which moves the current location away from the mission whose
        // siblings are wanted. The tag is a copy, so it is still there once the page is gone.
        const eTag next = location ? location->NextAvailableSibling() : eTag();
        Nav::GoToParent();
        LeavePage();
        if (next.Str().empty()) {
            GUI::PageBack(false);
        } else {
            Nav::GoToChild(next.Str());
            GUI::ShowPage("mission_loading", false);
        }
        return;
    }
    Nav::GoToParent();
    LeavePage();
    GUI::PageBack(false);
}

// Null when no battle page exists, so callers have to check.
ePageGeneric* BattlePage()
{
    return Live();
}

} // namespace GameControl
