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
// ("animation"). The foot chassis's requests each have their state: the
// postures "up" and "quick-up" (standing), "down" and "quick-down" (lying;
// he crawls one state on), "squat" (crouching) and "swim" (swimming, where
// he turns; he swims on one state further); "move" and "switch-move" on the walks, one of them with
// the rifle held; "rush" (a strafe motion) and "rotate" (turning on the spot). Only a
// "swim" request leads into swimming: a turn asked on land, where "swim" is one
// step away as "rotate" is, would otherwise wade in and be called back out by
// the posture every quant, never turning; a swimmer turns where he swims. A walking
// soldier asks one standing in his way to "step-aside-left" or "step-aside-right";
// the machine knows both requests (an unknown one is fatal) and no state takes them
// yet, so he is only pushed aside. The description's end checks find nothing to report.
#include "eAssetTool.h"

namespace AssetTool {

namespace {

const char kSoldierFsm[] = R"({Fsm "human"
  {split 2}
  {start "common"}
  {state "common" {split "stand" "nothing"} {transit "stand"} {to "dying"}}
  {state "stand" {tag "idle"} {tag "stand"} {tag "up"} {tag "quick-up"} {tag "hold-nothing"} {tag "stop-move"} {tag "animation"} {tag "look-out"} {tag "peep-left-in"} {tag "look-left-in"} {tag "look-sleft-in"} {tag "peep-right-in"} {tag "look-right-in"} {tag "look-sright-in"} {tag "snipe"} {split "stand" "nothing"}
    {to "walk"} {to "rush"} {to "rotate"} {to "crouch"} {to "lie"} {to "swim"} {to "pick-item"} {to "mount-rifle"} {to "knock-down"} {to "kick"} {to "throwoff"} {to "dying"}}
  {state "crouch" {tag "idle"} {tag "crouch"} {tag "squat"} {tag "squat-cover"} {tag "squat-hide"} {tag "hold-nothing"} {split "crouch" "nothing"}
    {to "stand"} {to "lie"} {to "swim"} {to "throwoff"} {to "dying"}}
  {state "lie" {tag "idle"} {tag "lie"} {tag "down"} {tag "quick-down"} {tag "hold-nothing"} {split "lie" "nothing"}
    {to "crawl"} {to "stand"} {to "crouch"} {to "swim"} {to "throwoff"} {to "dying"}}
  {state "crawl" {tag "lie"} {tag "move"} {tag "switch-move"} {split "lie" "nothing"} {to "lie"} {to "swim"} {to "dying"}}
  {state "swim" {tag "swim"} {tag "rotate"} {tag "hold-nothing"} {condition "swim"} {split "swim" "nothing"}
    {to "swim-move"} {to "stand"} {to "lie"} {to "crouch"} {to "dying"}}
  {state "swim-move" {tag "swim"} {tag "move"} {tag "switch-move"} {tag "rush"} {tag "rotate"} {split "swim" "nothing"} {to "swim"} {to "stand"} {to "dying"}}
  {state "stand-rifle" {tag "idle"} {tag "stand"} {tag "up"} {tag "quick-up"} {tag "hold-rifle"} {tag "can-aim"} {split "stand" "rifle"}
    {to "walk-rifle"} {to "rush"} {to "rotate"} {to "crouch-rifle"} {to "lie"} {to "swim"} {to "unmount-rifle"} {to "reload-rifle"} {to "unload-rifle"} {to "fire-rifle"} {to "switch-weapon"} {to "ground-drop"} {to "throwoff"} {to "dying"}}
  {state "crouch-rifle" {tag "idle"} {tag "crouch"} {tag "squat"} {tag "hold-rifle"} {tag "can-aim"} {split "crouch" "rifle"}
    {to "stand-rifle"} {to "lie"} {to "swim"} {to "throwoff"} {to "dying"}}
  {state "pick-item" {tag "pick-item"} {split "stand" "nothing"} {transit "stand"} {to "dying"}}
  {state "mount-rifle" {tag "mount-rifle"} {split "stand" "rifle"} {transit "stand-rifle"} {to "dying"}}
  {state "unmount-rifle" {tag "unmount-rifle"} {split "stand" "nothing"} {transit "stand"} {to "dying"}}
  {state "reload-rifle" {tag "reload-rifle"} {split "stand" "rifle"} {transit "stand-rifle"} {to "dying"}}
  {state "unload-rifle" {tag "unload-rifle"} {split "stand" "rifle"} {transit "stand-rifle"} {to "dying"}}
  {state "fire-rifle" {tag "fire-rifle"} {tag "can-aim"} {split "stand" "rifle"} {transit "stand-rifle"} {to "dying"}}
  {state "switch-weapon" {tag "switch-weapon"} {split "stand" "rifle"} {transit "stand-rifle"} {to "dying"}}
  {state "ground-drop" {tag "ground-drop"} {split "stand" "nothing"} {transit "stand"} {to "dying"}}
  {state "boarding" {tag "board"} {tag "board-begin"} {split "stand" "nothing"} {transit "stand"} {to "dying"}}
  {state "walk" {tag "walk"} {tag "move"} {tag "switch-move"} {split "stand" "nothing"} {to "stand"} {to "swim"} {to "lie"} {to "boarding"} {to "dying"}}
  {state "walk-rifle" {tag "walk"} {tag "move"} {tag "switch-move"} {tag "hold-rifle"} {split "stand" "rifle"} {to "stand-rifle"} {to "swim"} {to "lie"} {to "dying"}}
  {state "rush" {tag "rush"} {split "stand" "nothing"} {to "stand"} {to "stand-rifle"} {to "swim"} {to "dying"}}
  {state "rotate" {tag "rotate"} {split "stand" "nothing"} {to "stand"} {to "stand-rifle"} {to "dying"}}
  {state "dying" {tag "dying"} {split "down" "nothing"} {transit "dead"}}
  {state "dead" {tag "dead"} {tag "dying"} {split "down" "nothing"}}
  {state "knock-down" {tag "knock-down"} {split "down" "nothing"} {transit "stand"} {to "dying"}}
  {state "kick" {tag "kick"} {split "stand" "nothing"} {transit "stand"} {to "dying"}}
  {state "throwoff" {tag "throwoff"} {split "down" "nothing"} {transit "stand"} {to "dying"}}
  {switch "hold" {link "stand" "stand-rifle"} {link "crouch" "crouch-rifle"} {link "walk" "walk-rifle"}}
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
  {request "up"}
  {request "quick-up"}
  {request "down"}
  {request "quick-down"}
  {request "squat"}
  {request "swim" {priority 5}}
  {request "switch-move"}
  {request "rush"}
  {request "rotate"}
  {request "step-aside-left"}
  {request "step-aside-right"}
  {request "animation"}
  {request "look-out"}
  {request "peep-left-in"}
  {request "look-left-in"}
  {request "look-sleft-in"}
  {request "peep-right-in"}
  {request "look-right-in"}
  {request "look-sright-in"}
  {request "snipe"}
  {request "squat-cover"}
  {request "squat-hide"}
}
)";

} // namespace

bool WriteStateMachines(const std::string& gameFolder)
{
    return WriteFile(gameFolder, "resource/entity/demo/soldier.fsm", kSoldierFsm);
}

} // namespace AssetTool
