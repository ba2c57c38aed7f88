// The road the running game still takes from the start page straight into
// the demo mission, until the start page leads into the menus. It starts a mission through the installed scene manager
// (made as "default" when none is installed), with the player's difficulty,
// leaves the load to the loading screen (eSceneIODialog.h: picture, tip,
// bar and music), writes the start of play and the unloading to the log (channel 1),
// gives the battle a scene view over the whole desktop once it is
// loaded, and plays the briefing video over it. The game
// starts the shipped demo mission ("single/demo/demo:demo") this way when it leaves the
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
// Drops the scene view and the briefing video (shutdown and tests).
void EndMissionFrontEnd();

constexpr const char* kDemoMission = "single/demo/demo:demo";
// Played over the battle once the mission is loaded, with its subtitles.
constexpr const char* kBriefingVideo = "/video/briefing.avi";

} // namespace FrontEnd
