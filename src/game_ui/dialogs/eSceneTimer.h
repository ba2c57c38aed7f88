// The mission's countdown ("scene_timer"): the caption and the minutes and
// seconds between now and the mission timer's end, in the talk text style
// on a dark, slightly transparent plate at the top of the screen.
//
// It shows while the mission timer is armed and updates every 100 ms of
// real time; past the end the time counts up again until the mission
// clears the timer. A game result hides it until the timer is set again
// or play starts. It takes no mouse input. Main thread.
#pragma once

#include "game_ui/dialogs/eTalkPlate.h"

#include <cstdint>
#include <string>

class eStaticText;

namespace GameControl {

class eSceneTimer : public eTalkPlate
{
public:
    static constexpr int kStepMs = 100;

    void OnCreate() override;
    void OnEvent(eEventMessage& message) override;
    void OnTimer(int id) override;

    void Step();
    // "<caption> mm:ss " for the time between now and the end.
    static std::string FormatText(const std::string& caption, int32_t now, int32_t end);
    eStaticText* Line() const { return m_line; }

private:
    eStaticText* m_line = nullptr;
};

void RegisterSceneTimer();
void ReleaseSceneTimer();

} // namespace GameControl
