/*
 * Starts a mission through the scene manager, then gives the loaded scene a view over the desktop
 * and a briefing video. StartMission runs the whole path in one call: it checks the map file, gets
 * or makes the manager, loads with scene drawing hidden, then builds the view, installs the
 * look-at hook and opens the video. What must outlive that call sits in one static state object,
 * which the hook and MissionSceneView read and EndMissionFrontEnd empties.
 */
#include "game_ui/frontend/eDemoStart.h"

#include "core/eErrors.h"
#include "core/eEventable.h"
#include "core/eSoftLink.h"
#include "core/eLogStream.h"
#include "game_ui/control/eSceneView.h"
#include "game_ui/frontend/eVideoDialog.h"
#include "scene/battle/eSceneDraw.h"
#include "gui/eDesktop.h"
#include "gui/eDialog.h"
#include "gui/eDialogEvents.h"
#include "gui/eDialogFactory.h"
#include "io/eRepository.h"
#include "profile/eOptions.h"
#include "render/eCamera.h"
#include "scene/battle/eSceneManager.h"
#include "scene/battle/eScene.h"
#include "scene/eSceneClippers.h"

#include <memory>

namespace FrontEnd {

namespace {

constexpr int kLogChannel = 1;

void Log(const std::string& text)
{
    Core::eLogStream line(kLogChannel);
    line << text;
    line.EndLine();
}

// Writes the start of play and the unloading of the mission to the log;
// the loading screen writes the steps.
class eDemoLog final : public eEventable
{
public:
    eDemoLog()
    {
        Subscribe(Scene::kEventPlayBegins);
        Subscribe(Scene::kEventSceneDestroyed);
    }

    void OnEvent(eEventMessage& message) override
    {
        // A play event whose a is 0 fails this test and the next one too, so it writes nothing.
        if (message.id == Scene::kEventPlayBegins && message.a != 0)
            Log("Play begins: " + m_mission);
        else if (message.id == Scene::kEventSceneDestroyed)
            Log("Mission unloaded: " + m_mission);
    }

    std::string m_mission;
};

// The mission's briefing video over the desktop; it goes when the video ends.
class eBriefingVideo final : public eDialog
{
public:
    static constexpr int kCommandFinished = 262;

    void OnCommand(const GUI::eCommandEvent& event) override
    {
        if (event.command == kCommandFinished) {
            Log("Briefing video finished");
            Destroy();
            return;
        }
        eDialog::OnCommand(event);
    }
};

struct eFrontEnd
{
    std::unique_ptr<eDemoLog> progress;
    std::unique_ptr<eSceneView> view;
    SoftLink<eDialog> briefing;
};

eFrontEnd& State()
{
    // Built on the first call and kept until the program ends, so the free functions here share
    // one view, one listener and one video page.
    static eFrontEnd state;
    return state;
}

void LookAt(const Vector3& point)
{
    if (State().view)
        State().view->LookAt(point);
}

void ShowBriefingVideo()
{
    GUI::eDesktop* desktop = GUI::GetDesktop();
    // Without a desktop or a video file the mission simply goes on: StartMission still returns
    // true.
    if (!desktop || !IO::Repository::Exists(kBriefingVideo))
        return;
    auto* page = new eBriefingVideo();
    page->OnCreate();
    page->SetParent(desktop);
    // The page covers the whole desktop, so it is taken out of hit testing to leave the mouse to
    // what lies beneath.
    page->SetInputFlag(eDialog::InputHitTest, false);
    page->SetSize(desktop->Width(), desktop->Height());
    eVideoDialog* video = eVideoDialog::Make(page, {0, 0}, {0, 0});
    // The end of the video comes back to the page as its own command, on which the page destroys
    // itself. It is mapped before Open, so an early end is not missed.
    video->MapNotify(page, eVideoDialog::NotifyFinished, eBriefingVideo::kCommandFinished);
    Log(std::string("Briefing video: ") + kBriefingVideo);
    video->Open(kBriefingVideo);
    State().briefing = page;
}

} // namespace

bool StartMission(const std::string& text)
{
    Scene::eLocation location;
    location.Parse(text);
    // Tested before anything is changed: a wrong mission text leaves the running mission, its view
    // and the log listener as they were.
    if (!IO::Repository::Exists(location.MapFile())) {
        Core::LogWarning("eMissionLoading", __LINE__,
                         "Mission " + text + " not started: its map file " + location.MapFile() + " is not found");
        return false;
    }
    Scene::eManager* manager = Scene::Manager();
    if (!manager)
        manager = Scene::CreateManager("default", true);
    if (!manager)
        return false;
    eFrontEnd& state = State();
    if (!state.progress)
        state.progress = std::make_unique<eDemoLog>();
    state.progress->m_mission = location.Text();
    // No briefing page started this load: the loading screen takes the whole screen.
    manager->frontEndMark = false;
    manager->SetDifficulty(User::LiveOptions().game.difficulty);
    Log("Mission: " + location.Text());
    Log("Difficulty: " + manager->Difficulty().Str());
    // The old view goes before the load replaces its scene. Until the new one is made,
    // MissionSceneView returns null and LookAt does nothing.
    state.view.reset();
    {
        // A scene half loaded is not drawn.
        struct eHidden
        {
            // Tied to the block, so the flag is cleared on every way out of it, an exception from
            // Start included.
            eHidden() { Scene::HiddenSceneFlag() = true; }
            ~eHidden() { Scene::HiddenSceneFlag() = false; }
        } hidden;
        manager->Start(location.map, location.mission, location.folder, true);
    }
    state.view = std::make_unique<eSceneView>();
    if (GUI::eDesktop* desktop = GUI::GetDesktop())
        state.view->SetRect(0, 0, desktop->Width(), desktop->Height());
    Scene::ClipperServices().lookAt = &LookAt;
    ShowBriefingVideo();
    return true;
}

eSceneView* MissionSceneView()
{
    // The pointer is only lent: the next successful start replaces the view, and
    // EndMissionFrontEnd deletes it.
    return State().view.get();
}

void EndMissionFrontEnd()
{
    eFrontEnd& state = State();
    // Only the hook installed here is removed; a function that something else has put there since
    // stays.
    if (Scene::ClipperServices().lookAt == &LookAt)
        Scene::ClipperServices().lookAt = nullptr;
    state.view.reset();
    if (eDialog* dialog = state.briefing) {
        // Cleared before Destroy, so nothing that runs during the destruction can reach the page
        // through the state.
        state.briefing = nullptr;
        dialog->Destroy();
    }
    state.progress.reset();
}

} // namespace FrontEnd
