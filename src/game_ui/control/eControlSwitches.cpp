/*
 * Registers the console variables defined here along with v_showSooterSpreading, then calls the
 * registration functions for picking, action visuals, the camera and vehicle actions, and installs
 * the ghost hooks.
 */
#include "game_ui/control/eControlSwitches.h"

#include "core/eConsoleVar.h"
#include "game_ui/control/eActionKinds.h"
#include "game_ui/control/eActionVisuals.h"
#include "game_ui/control/eDirectControl.h"
#include "game_ui/control/eGhosts.h"
#include "game_ui/control/eSceneView.h"

#include <initializer_list>

namespace GameControl {

namespace {
Core::eConsoleVarInt cam_follow("cam_follow", 1);
Core::eConsoleVarFloat cam_followPosition("cam_followPosition", 0.6f);
Core::eConsoleVarInt v_entitySelection("v_entitySelection", 1);
} // namespace

void RegisterControlSwitches()
{
    // The element type is spelled out because integer and float variables share this list through
    // their base class pointer.
    for (Core::eConsoleVar* variable : std::initializer_list<Core::eConsoleVar*>{
             &cam_follow, &cam_followPosition, &v_entitySelection, &v_showSooterSpreading})
        variable->Register();
    RegisterPickingSwitches();
    RegisterActionVisualSwitches();
    RegisterCameraSwitches();
    Interface::Action::RegisterVehicleActionSwitches();
    Interface::Action::InstallGhostHooks();
}

} // namespace GameControl
