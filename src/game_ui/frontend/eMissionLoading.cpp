/*
 * Runs a mission's briefing as a small state machine driven by two commands: kCommandBegin, sent
 * when the page is shown, and kCommandNext, sent by keys, mouse releases and the end of a video.
 * Leaving the strategic video loads the mission through StartLocationMission, which takes scene,
 * picture and side from the navigation's current location. From a successful load on, the page
 * holds one pause and the hidden-scene flag; HandOver gives both back at the end, Detach when the
 * page goes earlier. StartMissionDirectly uses the same page with a one-shot flag that makes
 * OnCommand skip the videos.
 */
#include "game_ui/frontend/eMissionLoading.h"

#include "core/eErrors.h"
#include "device/eDeviceInput.h"
#include "core/eEventable.h"
#include "core/eLogStream.h"
#include "core/eQuantControl.h"
#include "core/eTags.h"
#include "data/eDDAParameter.h"
#include "game_ui/frontend/eMenuWidgets.h"
#include "game_ui/frontend/eMissionLists.h"
#include "game_ui/frontend/eNavigation.h"
#include "game_ui/frontend/eVideoDialog.h"
#include "gui/eDialogFactory.h"
#include "gui/eFXDialog.h"
#include "gui/eGroup.h"
#include "gui/eMenuSkinScope.h"
#include "gui/ePages.h"
#include "gui/eStaticText.h"
#include "io/eRepository.h"
#include "profile/eOptions.h"
#include "scene/battle/eSceneDraw.h"
#include "scene/battle/eScene.h"
#include "scene/battle/eSceneManager.h"
#include "scene/dialogs/eTipDialog.h"
#include "scene/eSceneTips.h"

#include <algorithm>
#include <cctype>
#include <memory>

namespace FrontEnd {

namespace Nav = GUI::Navigation;

namespace {

constexpr int kLogChannel = 1;
constexpr uint32_t kBandColour = 0x80000000u;
constexpr uint32_t kBlindColour = 0xFF000000u;
constexpr int kBandHeight = 120;

void Log(const std::string& text)
{
    Core::eLogStream line(kLogChannel);
    line << text;
    line.EndLine();
}

// Writes the start of play and the unloading of the mission to the log;
// the loading screen writes the steps.
class eMissionLog final : public eEventable
{
public:
    eMissionLog()
    {
        Subscribe(Scene::kEventPlayBegins);
        Subscribe(Scene::kEventSceneDestroyed);
    }

    void OnEvent(eEventMessage& message) override
    {
        // m_mission keeps the text StartLocationMission stored last; while it is still empty, a
        // destroyed scene is not logged.
        if (message.id == Scene::kEventPlayBegins && message.b != 0)
            Log("Play begins: " + m_mission);
        else if (message.id == Scene::kEventSceneDestroyed && !m_mission.empty())
            Log("Mission unloaded: " + m_mission);
    }

    std::string m_mission;
};

// Made on first use, which is in StartLocationMission ahead of Start, so the subscriptions are in
// place before the mission loads.
eMissionLog& MissionLog()
{
    static std::unique_ptr<eMissionLog> log;
    if (!log)
        log = std::make_unique<eMissionLog>();
    return *log;
}

eDialog* MakePage() { return new eDP_MissionLoading(); }
// One static record serves both registering and unregistering; its name is the one
// StartMissionDirectly passes to ShowPage.
GUI::eDialogRecord g_record{"mission_loading", &MakePage};

std::string Lower(std::string text)
{
    // The byte goes through unsigned char because std::tolower is undefined for negative values
    // other than EOF, and a plain char may be negative.
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return text;
}

// Keeps the scene undrawn while the mission loads.
struct eHiddenScene
{
    eHiddenScene() { Scene::HiddenSceneFlag() = true; }
    // Puts the flag to false, not back to its former value, so StartMission has to raise it again
    // after the load.
    ~eHiddenScene() { Scene::HiddenSceneFlag() = false; }
};

// The next briefing page shown starts its mission at once.
bool g_direct = false;

} // namespace

bool StartMissionDirectly(const std::string& mission)
{
    // Checked first because GoToScene raises a fatal error for a mission that no location holds,
    // while here a warning and false are enough.
    if (!Nav::FindSceneLocation(mission)) {
        Core::LogWarning("eMissionLoading", __LINE__,
                         "Mission " + mission + " not started: no page location holds it");
        return false;
    }
    Nav::GoToScene(mission);
    // Raised before the page is shown, since OnCommand reads it on the kCommandBegin that
    // ShowScript sends.
    g_direct = true;
    GUI::ShowPage("mission_loading", true);
    // A page that could not be shown leaves the next briefing to the player.
    g_direct = false;
    return true;
}

// Makes the checks that can fail first, then sets up the manager and starts it last, so that
// difficulty, picture and side are known before Start. Without a current location or a map file it
// returns before a manager is created.
bool StartLocationMission()
{
    const Nav::eDP_Location* location = Nav::Current();
    if (!location)
        return false;
    Scene::eLocation scene;
    scene.Parse(location->scene);
    if (!IO::Repository::Exists(scene.MapFile())) {
        Core::LogWarning("eMissionLoading", __LINE__,
                         "Mission " + location->scene + " not started: its map file " + scene.MapFile() +
                             " is not found");
        return false;
    }
    Scene::eManager* manager = Scene::CreateManager("default", true);
    if (!manager)
        return false;
    // Stored before Start, so that events of this load are logged under the new mission's name.
    MissionLog().m_mission = scene.Text();
    manager->SetDifficulty(DDA::eParameter<eTag>(User::LiveOptions(), kDifficultyOption).Get());
    manager->SetMapPicture(Lower(location->background.picture));
    manager->SetSide(location->side);
    // The briefing started this load: the loading screen shows only its bar.
    manager->frontEndMark = true;
    Log("Mission: " + scene.Text());
    Log("Difficulty: " + manager->Difficulty().Str());
    {
        // The inner block limits the hiding to Start itself; the destructor also ends it when
        // Start leaves by an exception.
        eHiddenScene hidden;
        manager->Start(scene.map, scene.mission, scene.folder, false);
    }
    return true;
}

eDP_MissionLoading::~eDP_MissionLoading() = default;

std::string eDP_MissionLoading::VideoPath(const std::string& name) const
{
    const Nav::eDP_Location* location = Nav::Current();
    // Path() ends in '/', so the location single/camp/m1 and the name "strategic" give
    // "/video/mission/single/camp/m1/strategic"; without a location "/video/mission/strategic"
    // remains.
    return "/video/mission/" + (location ? Lower(location->Path()) : std::string()) + name;
}

// Navigation must already stand on the mission, because picture, texts and tip are read from the
// current location once, here. A null location is allowed for at each use.
void eDP_MissionLoading::OnCreate()
{
    eMainMenuPage::OnCreate();
    GUI::eMenuSkinScope skin(true);
    m_state = StateIdle;
    const Nav::eDP_Location* location = Nav::Current();
    ePictureDialog* picture = GUI::NewPictureDialog(this, location ? location->PreviewPath() : "", {0, 0});
    picture->SetName("preview");
    picture->SetViewerFlag(GUI::eFXViewer::ViewerStretch, true);
    picture->SetSize(-1, -1);
    picture->FitToParent(2, {0, 0});
    eDialog* bar = MakeStatusBar();
    NewPanel(this, {Width(), kBandHeight}, {0, 0}, kBandColour)->SetName("top_band");
    // The lower band rests on the status bar: with the bar at y 700 it starts at 700 - 120 = 580.
    m_band = NewPanel(this, {Width(), kBandHeight}, {0, bar->Y() - kBandHeight}, kBandColour);
    m_band->SetName("band");
    const std::string prefix = location ? location->TextPath() : std::string();
    const struct
    {
        const char* style;
        const char* key;
        int y;
    } lines[] = {{"briefing/name_style", "name_big", 13}, {"briefing/date_style", "date", 57},
                 {"briefing/place_style", "place", 77}};
    for (const auto& line : lines) {
        // Style text and wording are joined into one string. For single/camp/m1 the date line
        // looks up "mission/single/camp/m1/date".
        eStaticText* label =
            GUI::NewMenuText(m_band, MenuText(line.style) + MenuText(prefix + line.key), GUI::Placement::At({0, line.y}));
        label->SetName(line.key);
        label->SetPosition(kCentre, line.y);
    }
    // The tip may be tied to the mission by its own name.
    eTags context;
    context.Insert(eTag("single"));
    if (location && location->name.Str() != "single")
        context.Insert(location->name);
    if (eDialog* tip = GUI::CreateDialog("tip_dialog", this)) {
        // Text, size, position, in this order: the position needs the final height. On a page 768
        // high, a tip of 60 starts at 768 - 60 - 184 = 524.
        tip->SetText(Scene::PickTip(context));
        tip->SetSize(-1, -1);
        tip->SetPosition(kCentre, Height() - tip->Height() - 184);
    }
    // Covers the whole page and stays hidden until ShowVideoLayer shows it together with a video.
    m_blind = NewPanel(this, {Width(), Height()}, {0, 0}, kBlindColour);
    m_blind->SetName("blind");
    m_blind->Show(false);
    eProgressBar* progress =
        GUI::NewPictureProgressBar(this, false, "/interface/pages/common/progress_bar", {Width(), kStatusBarHeight},
                                   {0, Height() - kStatusBarHeight});
    progress->SetMaximum(100.0f);
    // Value equals maximum, so the bar stands full: it is a prompt to go on and measures nothing.
    progress->SetValue(100.0f);
    progress->SetName("continue");
    eStaticText* caption = GUI::NewMenuText(progress, MenuText("briefing/continue"), GUI::Placement::At({0, 0}));
    caption->SetPosition(kCentre, kCentre);
    m_continue = progress;
    m_continue->Show(false);
    for (int32_t key : {kKeySpaceBinding, kKeyEscapeBinding, kKeyEnterBinding, kKeyNumpadEnterBinding})
        BindKey(key, kCommandNext);
    // Mouse releases and the keys above send the same command as the end of a video, so OnCommand
    // treats skipping and finishing alike.
    MapMouseEvents(this, kCommandNext, Device::Input::kReleased);
}

void eDP_MissionLoading::ShowScript()
{
    eMainMenuPage::ShowScript();
    SendCommand(kCommandBegin, this);
}

void eDP_MissionLoading::PlayMissionVideo(const std::string& name)
{
    // One dialog is made on first need and reused for the later videos, so its notification is
    // mapped just once.
    if (!m_video) {
        m_video = eVideoDialog::Make(this, {0, 0}, {0, 0});
        m_video->SetName("video");
        m_video->MapNotify(this, eVideoDialog::NotifyFinished, kCommandNext);
    }
    const std::string path = VideoPath(name);
    Log("Briefing video: " + path);
    m_video->Open(path);
    // Drops the fitted size of the previous video before Size() is read. On a 1024 by 768 page the
    // new one is then fitted into 1024 by 688.
    m_video->SetSize(-1, -1);
    const Point2i size = GUI::FitSize({Width(), Height() - 80}, m_video->Size(), 1);
    m_video->SetSize(size.x, size.y);
    m_video->SetPosition(kCentre, kCentre);
}

void eDP_MissionLoading::ShowVideoLayer(bool on)
{
    m_blind->Show(on);
    if (!m_video)
        return;
    // Stopped as well as hidden, since the dialog is kept for the next video.
    if (!on)
        m_video->Stop();
    m_video->Show(on);
}

void eDP_MissionLoading::StartMission()
{
    ++m_starts;
    const bool started = StartLocationMission();
    // m_paused pairs one AddPause with one RemovePause. A failed start takes no pause and leaves
    // the scene drawn.
    if (started && !m_paused) {
        eQuantControl::Instance().AddPause(this);
        m_paused = true;
    }
    // Nothing drawn until the hand-over.
    Scene::HiddenSceneFlag() = started;
}

void eDP_MissionLoading::OnCommand(const GUI::eCommandEvent& event)
{
    if (event.command == kCommandBegin) {
        if (g_direct) {
            // Lowered before the start, so one request gives one direct start.
            g_direct = false;
            m_state = StateIdle;
            StartMission();
            // m_paused is set only after a successful start, so a failed one does not hand over.
            if (m_paused)
                HandOver();
            return;
        }
        m_state = StateStrategic;
        PlayMissionVideo("strategic");
        ShowVideoLayer(true);
        return;
    }
    if (event.command != kCommandNext) {
        eMainMenuPage::OnCommand(event);
        return;
    }
    // The first kCommandNext loads the mission and ends in StateLoaded; three more pass through
    // StateStart and StateTactical to HandOver. In StateIdle the command reaches the default and
    // is ignored.
    switch (m_state) {
    case StateStrategic:
        ShowVideoLayer(false);
        // Keys pressed during the load find the idle state: the mission starts once.
        m_state = StateIdle;
        StartMission();
        m_continue->Show(true);
        m_state = StateLoaded;
        return;
    case StateLoaded:
        m_continue->Show(false);
        m_state = StateStart;
        PlayMissionVideo("start");
        ShowVideoLayer(true);
        return;
    case StateStart:
        ShowVideoLayer(false);
        m_state = StateTactical;
        PlayMissionVideo("tactical");
        ShowVideoLayer(true);
        return;
    case StateTactical:
        ShowVideoLayer(false);
        m_state = StateIdle;
        Log("Briefing video finished");
        HandOver();
        return;
    default: return;
    }
}

void eDP_MissionLoading::HandOver()
{
    // The quant runs while the pause is still held. Pause and flag are then released before the
    // battle page is shown, and with m_paused cleared a later Detach does not remove the pause
    // twice.
    eQuantControl::Instance().RunQuant();
    if (m_paused) {
        m_paused = false;
        eQuantControl::Instance().RemovePause(this);
    }
    Scene::HiddenSceneFlag() = false;
    const Scene::eManager* manager = Scene::Manager();
    Log("Battle begins: " + (manager ? manager->GetLocation().Text() : std::string()));
    GUI::ShowPage("singleplayer", true);
}

void eDP_MissionLoading::Detach()
{
    // Holds when the page goes between a successful load and HandOver; without this release the
    // game would stay paused and undrawn.
    if (m_paused) {
        m_paused = false;
        eQuantControl::Instance().RemovePause(this);
        Scene::HiddenSceneFlag() = false;
    }
    eMainMenuPage::Detach();
}

void RegisterMissionLoading()
{
    GUI::RegisterDialog(g_record);
}

void ReleaseMissionLoading()
{
    GUI::UnregisterDialog(g_record);
}

} // namespace FrontEnd
