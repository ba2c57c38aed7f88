// The demo soldier's state machine, "/entity/demo/soldier.fsm": one "Fsm"
// block that the soldier's definition takes in with {Extension ...}.
//
// Handler "human"; two parts (the body's pose and what the hands hold);
// "common" enters standing; every state leads to "dying" once, "dying" to
// "dead"; the states the inventory operations ask for carry their names
// ("pick-item", "mount-rifle", "unmount-rifle", "switch-weapon",
// "ground-drop", the hold switches "hold-rifle" and "hold-nothing", and
// "board" and "board-begin" on the boarding state, which only boarding
// enters, and "walk" with "move", where a boarding walk puts a soldier who
// goes on his own legs); a soldier
// knocked down lies down and gets up, one kicked staggers on the spot
// ("knock-down", "kick", and "stop-move" on the standing state), one thrown
// by a blast flies lying ("throwoff") and stands up where he lands; subset
// "standing" shuts the crouching states out of the walk and "free" lets
// them in again; the rifle's own actions are states and requests of their
// own ("reload-rifle", "unload-rifle", "fire-rifle" with "recoil"), its
// Prepare is the "hold-rifle" switch and the rifle-holding states carry
// "can-aim"; a standing soldier lets orders play animations on him
// ("animation"). The description's end checks find nothing to report.
#include "eAssetTool.h"

namespace AssetTool {

namespace {

const char kSoldierFsm[] = R"({Fsm "human"
  {split 2}
  {start "common"}
  {state "common" {split "stand" "nothing"} {transit "stand"} {to "dying"}}
  {state "stand" {tag "idle"} {tag "stand"} {tag "hold-nothing"} {tag "stop-move"} {tag "animation"} {split "stand" "nothing"}
    {to "walk"} {to "crouch"} {to "pick-item"} {to "mount-rifle"} {to "knock-down"} {to "kick"} {to "throwoff"} {to "dying"}}
  {state "crouch" {tag "idle"} {tag "crouch"} {tag "hold-nothing"} {split "crouch" "nothing"}
    {to "stand"} {to "throwoff"} {to "dying"}}
  {state "stand-rifle" {tag "idle"} {tag "stand"} {tag "hold-rifle"} {tag "can-aim"} {split "stand" "rifle"}
    {to "crouch-rifle"} {to "unmount-rifle"} {to "reload-rifle"} {to "unload-rifle"} {to "fire-rifle"} {to "switch-weapon"} {to "ground-drop"} {to "throwoff"} {to "dying"}}
  {state "crouch-rifle" {tag "idle"} {tag "crouch"} {tag "hold-rifle"} {tag "can-aim"} {split "crouch" "rifle"}
    {to "stand-rifle"} {to "throwoff"} {to "dying"}}
  {state "pick-item" {tag "pick-item"} {split "stand" "nothing"} {transit "stand"} {to "dying"}}
  {state "mount-rifle" {tag "mount-rifle"} {split "stand" "rifle"} {transit "stand-rifle"} {to "dying"}}
  {state "unmount-rifle" {tag "unmount-rifle"} {split "stand" "nothing"} {transit "stand"} {to "dying"}}
  {state "reload-rifle" {tag "reload-rifle"} {split "stand" "rifle"} {transit "stand-rifle"} {to "dying"}}
  {state "unload-rifle" {tag "unload-rifle"} {split "stand" "rifle"} {transit "stand-rifle"} {to "dying"}}
  {state "fire-rifle" {tag "fire-rifle"} {tag "can-aim"} {split "stand" "rifle"} {transit "stand-rifle"} {to "dying"}}
  {state "switch-weapon" {tag "switch-weapon"} {split "stand" "rifle"} {transit "stand-rifle"} {to "dying"}}
  {state "ground-drop" {tag "ground-drop"} {split "stand" "nothing"} {transit "stand"} {to "dying"}}
  {state "boarding" {tag "board"} {tag "board-begin"} {split "stand" "nothing"} {transit "stand"} {to "dying"}}
  {state "walk" {tag "walk"} {tag "move"} {split "stand" "nothing"} {to "stand"} {to "boarding"} {to "dying"}}
  {state "dying" {tag "dying"} {split "down" "nothing"} {transit "dead"}}
  {state "dead" {tag "dead"} {tag "dying"} {split "down" "nothing"}}
  {state "knock-down" {tag "knock-down"} {split "down" "nothing"} {transit "stand"} {to "dying"}}
  {state "kick" {tag "kick"} {split "stand" "nothing"} {transit "stand"} {to "dying"}}
  {state "throwoff" {tag "throwoff"} {split "down" "nothing"} {transit "stand"} {to "dying"}}
  {switch "hold" {link "stand" "stand-rifle"} {link "crouch" "crouch-rifle"}}
  {subset "standing" {disable "crouch"}}
  {subset "free" from "standing" {enable "crouch"}}
  {request "idle"}
  {request "crouch" {priority 1}}
  {request "dead" {priority 100} {interrupt}}
  {request "pick-item"}
  {request "mount-rifle"}
  {request "unmount-rifle"}
  {request "switch-weapon"}
  {request "reload-rifle"}
  {request "unload-rifle"}
  {request "fire-rifle"}
  {request "recoil"}
  {request "ground-drop"}
  {request "hold-rifle" {switch "hold" 1}}
  {request "hold-nothing" {switch "hold" 0}}
  {request "knock-down" {priority 50}}
  {request "kick" {priority 10}}
  {request "throwoff" {priority 60}}
  {request "stop-move"}
  {request "board-begin"}
  {request "move"}
  {request "animation"}
}
)";

} // namespace

bool WriteStateMachines(const std::string& gameFolder)
{
    return WriteFile(gameFolder, "resource/entity/demo/soldier.fsm", kSoldierFsm);
}

} // namespace AssetTool
