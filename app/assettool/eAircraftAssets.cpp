// The aircraft (the demo mission parks one, 0x80F0, by the south-west corner
// for its strike at the first wave; tests spawn more):
// - "/entity/demo/aircraft.def": a small ground-attack plane of kind
//   "airborne" on a wheel chassis for the ground and an airborne one for the
//   air (the manager switches between them), with the airborne brain, the
//   "airborne" wreck simulator, a weapon place "bomb" (armed by the mission) and the
//   wreck's four breakable parts "wingleft", "wingright", "body_back" and
//   "engine";
// - its skeleton: a nose wheel under "pivot_front", the two main wheels
//   under "pivot_back", flaps, ailerons, elevators (the right one turned by
//   half) and a rudder as revolute bones.
#include "eAssetTool.h"

#include <array>
#include <string>
#include <vector>

namespace AssetTool {

namespace {

constexpr const char* kPaint = "/texture/demo/truck_paint";

std::vector<std::array<float, 6>> AircraftBoxes()
{
    return {
        {-60, -6, 12, 50, 6, 26},   // fuselage
        {50, -5, 14, 62, 5, 24},    // engine cowling
        {-5, -80, 20, 20, 80, 23},  // wings
        {-60, -24, 22, -48, 24, 24}, // tail plane
        {-60, -1, 24, -48, 1, 44},  // fin
        {40, -1, 0, 44, 1, 12},     // nose leg
        {-4, -31, 0, 0, -29, 14},   // main legs
        {-4, 29, 0, 0, 31, 14},
    };
}

const char kAircraftBone[] = R"({bone "aircraft"
  {VolumeView "/mesh/demo/aircraft.ply" "body"}
  {Bone "basis" {Parameters "wheelradius=0.3"}}
  {Bone "pivot_front" {Position 42 0 0} {Bone "support_nose" {Position 0 0 6}}}
  {Bone "pivot_back" {Position -2 0 0} {Bone "support_left" {Position 0 30 6}} {Bone "support_right" {Position 0 -30 6}}}
  {Bone "engine" {Position 56 0 19}}
  {Bone "bomb" {Position 10 0 10}}
  {Bone "cockpit" {Position 20 0 30}}
  {Bone revolute "flap_left" {Position -4 40 21}}
  {Bone revolute "flap_right" {Position -4 -40 21}}
  {Bone revolute "aileron_left" {Position -4 70 21}}
  {Bone revolute "aileron_right" {Position -4 -70 21}}
  {Bone revolute "elevator_left" {Position -58 14 23}}
  {Bone revolute "elevator_right" {Position -58 -14 23} {Parameters "factor=0.5"}}
  {Bone revolute "rudder" {Position -58 0 34}}
}
)";

// 250 km/h in the air and 18 m turns; 60 km/h rolling on the ground.
const char kAircraft[] = R"({actor
  {Skeleton "/mesh/demo/aircraft.bone"}
  {Props "vehicle" "steel" "airborne"}
  {SimulatorId "airborne"}
  {Mass 2000}
  {Simulation {Able}}
  {PatherID "aircraft"}
  {ObstacleId "vehicle"}
  {TargetClass "vehicle"}
  {Sensor {visor "cockpit" {bone "cockpit"} {vision "vehicle"}}}
  {Volume "hull" {Bone "aircraft"} {Position -5 0 19} {Box 110 12 14}}
  {Volume "engine" {Bone "engine"} {Box 12 10 10} {Component "engine"}}
  {Volume "wingleft" {Bone "aircraft"} {Position 8 45 21} {Box 25 70 3} {Component "wingleft"}}
  {Volume "wingright" {Bone "aircraft"} {Position 8 -45 21} {Box 25 70 3} {Component "wingright"}}
  {Volume "body_back" {Bone "aircraft"} {Position -50 0 22} {Box 20 12 10} {Component "body_back"}}
  {Component "engine" {RepairTime 30}}
  {Component "wingleft" {RepairTime 30}}
  {Component "wingright" {RepairTime 30}}
  {Component "body_back" {RepairTime 30}}
  {Extender "inventory" {weapon "bomb"} {box {size 6 4} {weight 40}}}
  {Weaponry {Place "bomb" {LinkBone "bomb"} {Charger}}}
  {Brain "airborne" {State "airborne"}}
  {Chassis "wheel"
    {Locomotion {MaxSpeed 60} {MaxSpeedAtMaxTurn 20} {StartTime 4} {BrakeTime 2} {StopTime 6}
      {TurnRadius 10} {TurnTime 6}}
    {FuelBag {Fuel "diesel"} {Rate 30} {Volume 200} {Remain 200}}}
  {Chassis "airborne"
    {Locomotion {MaxSpeed 250} {MaxSpeedAtMaxTurn 200} {StartTime 6} {BrakeTime 4} {StopTime 8}
      {TurnRadius 18} {TurnTime 4}}
    {FuelBag {Fuel "diesel"} {Rate 30} {Volume 200} {Remain 200}}
    {sideSlopeSpeed 60} {maxSideSlope 45} {maxElevationSpeed 8} {elevationAcceleration 6}}
}
)";

} // namespace

bool WriteAircraft(const std::string& gameFolder)
{
    return WriteFile(gameFolder, "resource/mesh/demo/aircraft.ply", BoxesMesh(AircraftBoxes(), kPaint)) &&
           WriteFile(gameFolder, "resource/mesh/demo/aircraft.bone", kAircraftBone) &&
           WriteFile(gameFolder, "resource/entity/demo/aircraft.def", kAircraft);
}

} // namespace AssetTool
