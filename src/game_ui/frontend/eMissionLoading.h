// The least front end of a mission: what the loading page does until the
// menu pages exist. It starts a mission through the installed scene manager
// (made as "default" when none is installed), with the player's difficulty,
// shows a load tip in a "tip_dialog" on the desktop and writes the tip, each
// loading step, the start of play and the unloading to the log (channel 1),
// gives the battle a scene view over the whole desktop once it is
// loaded, and plays the briefing video over it. The game
// starts the shipped demo mission ("demo:demo") this way when it leaves the
// start page. Main thread.
#pragma once

#include <string>

class eSceneView;

namespace FrontEnd {

// "map:mission" or "map/mission.mi"; false, with a warning, when the map
// file is not found or no manager could be made.
bool StartMission(const std::string& location);
// The mission's scene view, null before a mission was started.
eSceneView* MissionSceneView();
// Drops the scene view and the tip dialog (shutdown and tests).
void EndMissionFrontEnd();

constexpr const char* kDemoMission = "demo:demo";
// Played over the battle once the mission is loaded, with its subtitles.
constexpr const char* kBriefingVideo = "/video/briefing.avi";

} // namespace FrontEnd
