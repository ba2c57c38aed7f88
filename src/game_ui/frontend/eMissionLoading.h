// The briefing page "mission_loading": between choosing a mission and
// playing it.
//
// Over the mission's preview it shows the mission's name, date and place and
// a load tip, plays the video "strategic" of the mission (under
// "/video/mission/<location path>"), starts the mission through a new scene
// manager "default" (the difficulty option, the location's scene, picture and
// side; the loading screen shows only its bar over the page), then waits
// with the continue bar, plays "start" and "tactical" and hands over to the
// battle page "singleplayer". Any key, click or video end moves on one
// state (2, 0, 1, 3, 4); the mission starts exactly once per showing, and
// from its load until the hand-over the game stays paused and undrawn.
// The start of play and the unloading go to the log (channel 1).
// Main thread.
#pragma once

#include "game_ui/frontend/eMenuPage.h"

#include <string>

class eProgressBar;
class eVideoDialog;

namespace FrontEnd {

class eDP_MissionLoading : public eMainMenuPage
{
public:
    enum eState : int { StateIdle = 0, StateLoaded = 1, StateStrategic = 2, StateStart = 3, StateTactical = 4 };
    static constexpr int32_t kCommandNext = 264;
    static constexpr int32_t kCommandBegin = 265;

    ~eDP_MissionLoading() override;
    void OnCreate() override;
    void OnCommand(const GUI::eCommandEvent& event) override;
    void ShowScript() override;
    void Detach() override;

    int State() const { return m_state; }
    int StartCount() const { return m_starts; }
    eDialog* ContinueBar() const { return m_continue; }
    eVideoDialog* Video() const { return m_video; }
    // "/video/mission/<path>" + the name.
    std::string VideoPath(const std::string& name) const;

private:
    void HandOver();
    void PlayMissionVideo(const std::string& name);
    void ShowVideoLayer(bool on);
    void StartMission();

    int m_state = StateIdle;
    int m_starts = 0;
    bool m_paused = false;
    eDialog* m_band = nullptr;
    eDialog* m_blind = nullptr;
    eVideoDialog* m_video = nullptr;
    eDialog* m_continue = nullptr;
};

// Starts the current page location's mission as the briefing does; false,
// with a warning, when its map file is not found.
bool StartLocationMission();

// The briefing page over the location that holds the mission ("map:mission"),
// which starts it at once and hands over to the battle without its videos
// or the continue bar. False, with a warning naming the mission, when no
// page location holds it.
bool StartMissionDirectly(const std::string& mission);

void RegisterMissionLoading();
void ReleaseMissionLoading();

} // namespace FrontEnd
