// The demo soldier's state machine, "/entity/demo/soldier.fsm": one "Fsm"
// block that the soldier's definition takes in with {Extension ...}.
// Repairing ("repair") and bandaging ("heal-head", "heal-leg",
// "heal-hand") are done squatting.
//
// Handler "human", which plays what each state and layer name means; two
// layers, the legs (0: "stand", "walk_all") and the arms (1: "none",
// "aim_prepare", "recoil", "reload", "unload", "inventory_in",
// "inventory_out"). "common" leads through "stand" (the stance poses) to
// "idle", where the soldier fidgets, looks around and smokes; a barrel
// against a wall is pulled back ("stand_holdback_in", held in
// "stand_holdback" under "hold-back") and brought forward
// ("stand_holdback_out", "stop-hold-back") back to idle; held back he
// still walks ("walk_holdback", arms back over the gait), brings the rifle
// forward on the way ("walk_holdback_out") and stops held back; walking plays
// the gait; "fire-rifle" aims ("stand_aim_prepare") and each shot recoils
// ("stand_recoil"); a throw winds up ("stand_throw_begin", "aim-throw", the
// hand's aim) and lets go ("stand_throw_end", "throw", the state a thrown
// item's kind asks for at its release), back to idle; the postures go
// through their transitions ("squat_from_stand", "lie_from_stand",
// "swim_in_from_stand" and back). Every state leads to one
// dying state of its posture ("stand_dying", "squat_dying", "lie_dying",
// "swim_dying"), each to "dead"; a knock-down falls ("stand_knock_down"),
// lies ("knock_down") and gets up; a kick staggers ("stand_kick"); a blast
// throws ("throwoff", "throwoff_end"; at once, from any state, even while
// he drops what he held): the flight pose holds until the body touches
// down, the landing ("down" in the chain "throwoff") lies until the slide
// stops, and only then he gets up; "throwoff" is entered only when a throw
// asks for it, so no other walk passes through it; "down" is the landing
// posture a game loaded mid-slide is put in; boarding passes "boarding" into
// "board". The requests the other modules make keep their names: the
// inventory's ("pick-item", "mount-rifle", "unmount-rifle", "switch-weapon",
// "ground-drop", the holds "hold-rifle" and "hold-nothing", which every
// standing state carries, as the hands' kind picks the poses), the
// weapon's ("fire-rifle", "aim-rifle", "recoil", "reload-rifle",
// "unload-rifle", "can-aim", the throwing hand's "aim-throw" and "throw"), the chassis's postures and moves, boarding's, the grenade
// reactions ("grenade-cover", "grenade-lie": dropping flat or crouching
// where the blast finds the soldier prepared; "flee", the run from a
// grenade, cuts short the loading of a weapon: walking at once, the
// loading goes on by its time) and the
// vitality's. The subsets "default", "with_weapon", "with_bazooka",
// "with_item" and "on_board" follow what the hands hold. The description's
// end checks find nothing to report.
#include "eAssetTool.h"

namespace AssetTool {

namespace {

const char kSoldierFsm[] = R"({Fsm "human"
  {split 2}
  {start "common"}
  {state "common" {split "stand" "none"} {transit "stand"} {to "stand_dying"}}
  {state "stand" {tag "idle-prepare"} {split "stand" "none"} {transit "idle"} {to "stand_dying"}}
  {state "idle" {tag "idle"} {tag "stand"} {tag "up"} {tag "quick-up"} {tag "hold-nothing"} {tag "hold-rifle"} {tag "can-aim"} {tag "stop-move"} {tag "animation"} {tag "stored"} {tag "look-out"} {tag "peep-left-in"} {tag "look-left-in"} {tag "look-sleft-in"} {tag "peep-right-in"} {tag "look-right-in"} {tag "look-sright-in"} {tag "snipe"} {split "stand" "none"}
    {to "walk"} {to "rush"} {to "rotate"} {to "squat_from_stand"} {to "lie_from_stand"} {to "swim_in_from_stand"} {to "stand_pickup"} {to "mount-rifle"} {to "unmount-rifle"} {to "reload-rifle"} {to "unload-rifle"} {to "stand_aim_prepare"} {to "stand_throw_begin"} {to "switch-weapon"} {to "stand_drop"} {to "stand_knock_down"} {to "stand_kick"} {to "throwoff"} {to "stand_animation"} {to "stand_holdback_in"} {to "grenade_lie"} {to "grenade_cover"} {to "stand_dying"}}
  {state "stand_holdback_in" {tag "hold-rifle"} {split "stand_holdback_in" "holdback_in"} {transit "stand_holdback"} {to "stand_dying"}}
  {state "stand_holdback" {tag "hold-back"} {tag "hold-rifle"} {tag "stop-move"} {tag "stored"} {split "stand_holdback_in" "holdback_in"}
    {to "stand_holdback_out"} {to "walk_holdback"} {to "stand_knock_down"} {to "stand_kick"} {to "throwoff"} {to "stand_dying"}}
  {state "walk_holdback" {tag "walk"} {tag "move"} {tag "hold-back"} {tag "hold-rifle"} {split "walk_all" "holdback_in"}
    {to "stand_holdback"} {to "walk_holdback_out"} {to "stand_dying"}}
  {state "walk_holdback_out" {tag "walk"} {tag "move"} {tag "stop-hold-back"} {tag "hold-rifle"} {split "walk_all" "holdback_out"} {transit "walk"} {to "stand_dying"}}
  {state "stand_holdback_out" {tag "stop-hold-back"} {tag "hold-rifle"} {split "stand_holdback_out" "holdback_out"} {transit "idle"} {to "stand_dying"}}
  {state "stand_animation" {tag "animation"} {split "stand" "none"} {transit "stand"} {to "stand_dying"}}
  {state "squat_from_stand" {split "stand" "none"} {transit "squat"} {to "squat_dying"}}
  {state "squat_to_stand" {split "stand" "none"} {transit "stand"} {to "stand_dying"}}
  {state "squat" {tag "idle"} {tag "crouch"} {tag "squat"} {tag "repair"} {tag "heal-head"} {tag "heal-leg"} {tag "heal-hand"} {tag "squat-cover"} {tag "squat-hide"} {tag "hold-nothing"} {tag "hold-rifle"} {tag "can-aim"} {tag "stored"} {split "stand" "none"}
    {to "squat_to_stand"} {to "squat_to_lie"} {to "grenade_cover"} {to "throwoff"} {to "squat_dying"}}
  {state "squat_to_lie" {split "stand" "none"} {transit "lie"} {to "lie_dying"}}
  {state "squat_from_lie" {split "stand" "none"} {transit "squat"} {to "squat_dying"}}
  {state "lie_from_stand" {split "stand" "none"} {transit "lie"} {to "lie_dying"}}
  {state "stand_from_lie" {split "stand" "none"} {transit "stand"} {to "stand_dying"}}
  {state "lie" {tag "idle"} {tag "lie"} {tag "down"} {tag "quick-down"} {tag "hold-nothing"} {tag "hold-rifle"} {tag "stored"} {split "stand" "none"}
    {to "crawl"} {to "stand_from_lie"} {to "squat_from_lie"} {to "lie_kick"} {to "grenade_lie"} {to "throwoff"} {to "lie_dying"}}
  {state "grenade_lie" {tag "grenade-lie"} {tag "stored"} {split "stand" "none"} {to "stand_from_lie"} {to "throwoff"} {to "lie_dying"}}
  {state "grenade_cover" {tag "grenade-cover"} {tag "stored"} {split "stand" "none"} {to "squat_to_stand"} {to "throwoff"} {to "squat_dying"}}
  {state "crawl" {tag "lie"} {tag "move"} {tag "switch-move"} {split "stand" "none"} {to "lie"} {to "lie_dying"}}
  {state "lie_kick" {split "stand" "none"} {transit "lie"} {to "lie_dying"}}
  {state "swim_in_from_stand" {split "stand" "none"} {transit "swim_idle"} {to "swim_dying"}}
  {state "swim_idle" {tag "swim"} {tag "rotate"} {tag "hold-nothing"} {tag "stored"} {split "stand" "none"}
    {to "swim"} {to "swim_out_to_stand"} {to "swim_dying"}}
  {state "swim" {tag "swim"} {tag "move"} {tag "switch-move"} {tag "rush"} {split "stand" "none"} {to "swim_idle"} {to "swim_dying"}}
  {state "swim_out_to_stand" {split "stand" "none"} {transit "stand"} {to "stand_dying"}}
  {state "stand_pickup" {tag "pick-item"} {split "stand" "none"} {transit "stand"} {to "stand_dying"}}
  {state "stand_drop" {tag "ground-drop"} {split "stand" "none"} {transit "stand"} {to "throwoff"} {to "stand_dying"}}
  {state "mount-rifle" {tag "mount-rifle"} {split "stand" "inventory_out"} {transit "stand"} {to "stand_dying"}}
  {state "unmount-rifle" {tag "unmount-rifle"} {split "stand" "inventory_in"} {transit "stand"} {to "stand_dying"}}
  {state "switch-weapon" {tag "switch-weapon"} {split "stand" "inventory_in"} {transit "stand"} {to "stand_dying"}}
  {state "reload-rifle" {tag "reload-rifle"} {split "stand" "reload"} {transit "stand"} {to "stand_dying"}}
  {state "unload-rifle" {tag "unload-rifle"} {split "stand" "unload"} {transit "stand"} {to "stand_dying"}}
  {state "stand_aim_prepare" {tag "fire-rifle"} {tag "aim-rifle"} {tag "can-aim"} {tag "hold-rifle"} {split "stand" "aim_prepare"} {to "stand_recoil"} {to "idle"} {to "stand_dying"}}
  {state "stand_recoil" {tag "recoil"} {tag "fire-rifle"} {tag "aim-rifle"} {tag "can-aim"} {tag "hold-rifle"} {split "stand" "recoil"} {transit "stand_aim_prepare"} {to "stand_dying"}}
  {state "stand_throw_begin" {tag "aim-throw"} {tag "hold-nothing"} {tag "hold-rifle"} {split "stand" "none"} {to "stand_throw_end"} {to "idle"} {to "stand_dying"}}
  {state "stand_throw_end" {tag "throw"} {tag "hold-nothing"} {tag "hold-rifle"} {split "stand" "none"} {transit "idle"} {to "stand_dying"}}
  {state "walk" {tag "walk"} {tag "move"} {tag "flee"} {tag "switch-move"} {tag "hold-nothing"} {tag "hold-rifle"} {split "walk_all" "none"} {to "stand"} {to "swim_in_from_stand"} {to "lie_from_stand"} {to "boarding"} {to "grenade_lie"} {to "grenade_cover"} {to "stand_dying"}}
  {state "rush" {tag "rush"} {split "stand" "none"} {to "stand"} {to "swim_in_from_stand"} {to "grenade_lie"} {to "grenade_cover"} {to "stand_dying"}}
  {state "rotate" {tag "rotate"} {split "stand" "none"} {to "stand"} {to "stand_dying"}}
  {state "boarding" {tag "board"} {tag "board-begin"} {split "stand" "none"} {transit "stand"} {to "board"} {to "stand_dying"}}
  {state "board" {tag "board"} {split "stand" "none"} {to "boarding"} {to "stand_dying"}}
  {state "stand_kick" {tag "kick"} {split "stand" "none"} {transit "stand"} {to "stand_dying"}}
  {state "stand_knock_down" {tag "knock-down"} {split "stand" "none"} {transit "knock_down"} {to "stand_dying"}}
  {state "knock_down" {tag "keep-knock-down"} {tag "stored"} {split "stand" "none"} {to "stand_from_lie"} {to "lie_dying"}}
  {state "throwoff" {tag "throwoff"} {tag "stored"} {condition "throwoff"} {split "stand" "none"} {to "throwoff_end"} {to "swim_idle"} {to "lie_dying"}}
  {state "throwoff_end" {tag "down"} {split "stand" "none"} {to "stand_from_lie"} {to "down"} {to "lie_dying"}}
  {state "down" {split "stand" "none"} {to "stand_from_lie"} {to "lie_dying"}}
  {state "stand_dying" {tag "dying"} {split "stand" "none"} {transit "dead"}}
  {state "squat_dying" {tag "dying"} {split "stand" "none"} {transit "dead"}}
  {state "lie_dying" {tag "dying"} {split "stand" "none"} {transit "dead"}}
  {state "swim_dying" {tag "dying"} {split "stand" "none"} {transit "dead"}}
  {state "dead" {tag "dead"} {tag "dying"} {tag "stored"} {split "stand" "none"}}
  {subset "default"}
  {subset "with_weapon"}
  {subset "with_bazooka"}
  {subset "with_item" {disable "squat"} {disable "lie"}}
  {subset "on_board" {disable "walk"}}
  {request "idle"}
  {request "idle-prepare"}
  {request "crouch" {priority 1}}
  {request "dead" {priority 100} {interrupt}}
  {request "pick-item"}
  {request "mount-rifle"}
  {request "unmount-rifle"}
  {request "switch-weapon"}
  {request "reload-rifle"}
  {request "unload-rifle"}
  {request "fire-rifle"}
  {request "aim-rifle"}
  {request "recoil"}
  {request "aim-throw"}
  {request "throw"}
  {request "ground-drop"}
  {request "grenade-cover"}
  {request "grenade-lie"}
  {request "hold-rifle"}
  {request "hold-nothing"}
  {request "knock-down" {priority 50}}
  {request "keep-knock-down" {priority 50}}
  {request "kick" {priority 10}}
  {request "throwoff" {priority 60} {interrupt}}
  {request "flee" {priority 40} {interrupt}}
  {request "stop-move"}
  {request "board-begin"}
  {request "move"}
  {request "up"}
  {request "quick-up"}
  {request "down"}
  {request "quick-down"}
  {request "squat"}
  {request "repair"}
  {request "heal-head"}
  {request "heal-leg"}
  {request "heal-hand"}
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
  {request "hold-back"}
  {request "stop-hold-back"}
}
)";

} // namespace

bool WriteStateMachines(const std::string& gameFolder)
{
    return WriteFile(gameFolder, "resource/entity/demo/soldier.fsm", kSoldierFsm);
}

} // namespace AssetTool
