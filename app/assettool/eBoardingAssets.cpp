// The demo truck's boarding: the bones of its doors, cab and gun mount, the
// machine gun the mission attaches on the mount (its place "mg") with its
// own step and gunner's seat, and the truck's "Boarder" block. The left door holds one soldier more
// than the least used door and frees itself two seconds after a soldier
// went in; soldiers climb in there with the boarding animations (stepping
// up, crouching through, sitting down) putting their weapon away, and walk
// in on their own legs through the right door ("[fsm]"); from the cab they
// reach the driver's and the commander's seats and, over the mount, the
// gun's step and its seat. The gunner looks out over the cab roof (the
// "sight" bone, above the truck's hull), all round. The gun's place "mg" turns, needs its gunner
// (its crew is managed, so a target holds him in his seat; he loads it
// himself: no loader's place is asked for) and loses accuracy while the
// truck drives or the mount turns; the weapon and its rounds are in the
// gun's own box, the weapon used by the holder named after the place, so a
// save keeps it as it keeps a soldier's rifle.
#include "eAssetTool.h"

namespace AssetTool {

namespace {

// The mount's first bone turns the gun round its upright axis: a gun
// without it can only fire where it already points.
const char kGunBone[] = R"({bone "truck_mg"
  {Bone revolute "traverse"
    {Bone "mg" {VolumeView "/mesh/stuff/rifle.ply" "mg"}}
    {Bone "sight" {Position -4 0 18}}
  }
  {Bone "mg_step" {Position -8 0 0}}
  {Bone "mg_seat" {Position -6 0 2}}
}
)";

const char kGun[] = R"({actor
  {Skeleton "/mesh/demo/truck_mg.bone"}
  {Placer {Crew} {Place "gunner" {LinkBone "mg_seat"}}}
  {Sensor {visor "sight" {bone "sight"} {vision "gun_sight"}}}
  {Extender "inventory" {weapon "mg"} {box {size 6 4} {weight 40}}}
  {Weaponry
    {Place "mg" {Rotate} {LinkBone "mg"} {Gunner "gunner"} {Charger} {Barrels 2}
      {AccuracyByMotion {maxlinearspeed 20} {bylinearspeed 0.5} {maxangularspeed 45} {byangularspeed 0.5}
        {disordertime 1} {ordertime 2}}}
  }
  {Boarder
    {Door "mg_step"}
    {Link "mg_step" "gunner"}
  }
}
)";

} // namespace

std::string TruckBoardingBones()
{
    return "  {Bone \"door_l\" {Position 23 30 20}}\n"
           "  {Bone \"door_r\" {Position 23 -30 20}}\n"
           "  {Bone \"cab\" {Position 23 0 30}}\n"
           "  {Bone \"mount\" {Position -20 0 42}}\n";
}

std::string TruckBoardingPlaces()
{
    return " {Place \"mg\" {LinkBone \"mount\"} {Attach}}";
}

std::string TruckBoarder(const std::string& extraLinks)
{
    return R"(  {Boarder
    {Door "door_l" {Queue 1} {auto_release_time 2}}
    {Door "door_r" {Queue 1}}
    {Node "cab"}
    {Attach "mg"}
    {Anm "climb"
      {Forward {Begin "board_step_up" LinkBegin} {Loop "board_crouch"} {End "board_sit" LinkEnd} {Speed 1}}
      {Reverse {Loop "board_crouch"} {Speed 1}}
    }
    {Link "door_l" "cab" {Anm "climb"} {Forward {PutOff}} {Reverse {PutOn}}}
    {Link "door_r" "cab" {Anm "[fsm]"}}
    {Link "cab" "driver"}
    {Link "cab" "commander"}
    {Link "cab" "mg"}
)" + extraLinks + R"(  }
)";
}

bool WriteBoarding(const std::string& gameFolder)
{
    return WriteFile(gameFolder, "resource/mesh/demo/truck_mg.bone", kGunBone) &&
           WriteFile(gameFolder, "resource/entity/demo/truck_mg.def", kGun);
}

} // namespace AssetTool
