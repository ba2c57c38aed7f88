// The demo's railway, laid along the top of the map's embankment:
// - "/entity/demo/rail_straight.def": a straight segment 80 long (link
//   points 40 either side of its origin, one path), its rails the view
//   "working", the same rails torn apart the view "broken";
// - "/entity/demo/rail_switch.def": a switch 80 long whose path 0 ("right")
//   runs straight on and whose path 1 ("left") curves off to the left
//   through three link points; its views "right" and "left" are the rails
//   of each way, "broken" their torn-up form and "working" a signal lamp
//   that only a one-path segment would light; its "switch" animation
//   ("/anim/demo/rail_switch.anm") slides the switch blade from the left
//   way (its first frame) to the straight one (its last).
// - "/entity/demo/locomotive.def" and "/entity/demo/rail_car.def": a small
//   shunting engine and a wagon on "railway" chassis, each resting on its
//   "pivot_front" and "pivot_back" bogies, coupled by their "link" bones;
//   the engine is a locomotive and slow (5 km/h), so that on the demo's
//   embankment it rolls a few metres by its saved gear and brakes before the
//   line's end.
// Sleepers ("bed") lie under both kinds in every state. The map gives the
// segments the ridge's height: railways are spawned before the land patches
// that raise the ground under them.
#include "eAssetTool.h"

#include <array>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

namespace AssetTool {

namespace {

using eBoxes = std::vector<std::array<float, 6>>;

constexpr float kHalfLength = 40.0f;
constexpr float kGauge = 5.0f; // from the middle to each rail
constexpr const char* kSteel = "/texture/demo/crate_metal";
constexpr const char* kWood = "/texture/demo/crate_wood";

// The left way: the circle from (-40, 0) through (0, 2) to (40, 8).
constexpr float kCurve[3][2] = {{-40.0f, 0.0f}, {0.0f, 2.0f}, {40.0f, 8.0f}};

void Rail(eBoxes& boxes, float x0, float x1, float y)
{
    boxes.push_back({x0, y - 0.8f, 1.0f, x1, y + 0.8f, 2.5f});
}

eBoxes Sleepers()
{
    eBoxes boxes;
    for (float x = -kHalfLength + 5.0f; x < kHalfLength; x += 10.0f)
        boxes.push_back({x - 2.0f, -kGauge - 4.0f, 0.0f, x + 2.0f, kGauge + 4.0f, 1.0f});
    return boxes;
}

eBoxes StraightRails()
{
    eBoxes boxes;
    for (float y : {-kGauge, kGauge})
        Rail(boxes, -kHalfLength, kHalfLength, y);
    return boxes;
}

// Both rails of the left way as short pieces along the circle.
eBoxes CurvedRails()
{
    const float ax = kCurve[0][0], ay = kCurve[0][1];
    const float dx1 = kCurve[1][0] - ax, dy1 = kCurve[1][1] - ay, dx2 = kCurve[2][0] - ax, dy2 = kCurve[2][1] - ay;
    const float h = dx1 * dx1 + dy1 * dy1, k = dx2 * dx2 + dy2 * dy2, f = 0.5f / (dx1 * dy2 - dx2 * dy1);
    const float cx = (dy2 * h - dy1 * k) * f + ax, cy = (dx1 * k - dx2 * h) * f + ay;
    const float radius = std::hypot(ax - cx, ay - cy);
    const float a0 = std::atan2(ay - cy, ax - cx), a1 = std::atan2(kCurve[2][1] - cy, kCurve[2][0] - cx);
    eBoxes boxes;
    constexpr int kPieces = 20;
    for (int i = 0; i < kPieces; ++i)
        for (float side : {-kGauge, kGauge}) {
            const float a = a0 + (a1 - a0) * (float(i) + 0.5f) / float(kPieces);
            const float r = radius - side;
            const float x = cx + r * std::cos(a), y = cy + r * std::sin(a);
            boxes.push_back({x - 2.2f, y - 0.8f, 1.0f, x + 2.2f, y + 0.8f, 2.5f});
        }
    return boxes;
}

// The straight rails torn at the middle, the ends bent up.
eBoxes TornRails()
{
    eBoxes boxes;
    for (float y : {-kGauge, kGauge}) {
        Rail(boxes, -kHalfLength, -12.0f, y);
        Rail(boxes, 12.0f, kHalfLength, y);
        boxes.push_back({-12.0f, y - 0.8f, 2.0f, -6.0f, y + 0.8f, 7.0f});
        boxes.push_back({6.0f, y - 0.8f, 3.0f, 10.0f, y + 2.8f, 5.0f});
    }
    return boxes;
}

// "blade" from 4 to the left (frame 0) to the straight way (frame 16), in
// three keys; no turn.
std::string SwitchAnimation()
{
    constexpr int kKeys = 3;
    return OneBoneAnimation("blade", kKeys, 8, [](int key) {
        return std::array<float, 6>{-30.0f, 4.0f * float(kKeys - 1 - key) / float(kKeys - 1), 0.0f, 0.0f, 0.0f, 0.0f};
    });
}

const char kStraight[] = R"({game_entity
  {Skeleton
    {Bone "rail_straight"
      {VolumeView "/mesh/demo/rail_bed.ply" "bed"}
      {VolumeView "/mesh/demo/rail_straight.ply" "working"}
      {VolumeView "/mesh/demo/rail_torn.ply" "broken"}
    }
  }
  {Constrain ground}
  {Extender "railway" {LinkPoint -40 0} {LinkPoint 40 0} {Path 0 1}}
}
)";

const char kSwitch[] = R"({game_entity
  {Skeleton
    {Bone "rail_switch"
      {VolumeView "/mesh/demo/rail_bed.ply" "bed"}
      {VolumeView "/mesh/demo/rail_straight.ply" "right"}
      {VolumeView "/mesh/demo/rail_curve.ply" "left"}
      {VolumeView "/mesh/demo/rail_torn.ply" "broken"}
      {Bone "lamp" {Position 0 -14 0} {VolumeView "/mesh/demo/rail_lamp.ply" "working" {Visible 0}}}
      {Bone "blade" {Position -30 0 0} {VolumeView "/mesh/demo/rail_blade.ply" "blade"}}
      {Animation
        {sequence "switch" {file "/anim/demo/rail_switch.anm"}}
      }
    }
  }
  {Constrain ground}
  {Extender "railway"
    {LinkPoint -40 0} {LinkPoint 40 0} {LinkPoint 0 2} {LinkPoint 40 8}
    {Path 0 1}
    {Path 0 2 3}
  }
}
)";

// The engine: 5 m long, bogies 3 m apart, its coupler at the back.
const char kLocomotive[] = R"({actor
  {Skeleton
    {Bone "locomotive"
      {VolumeView "/mesh/demo/locomotive.ply" "body"}
      {Bone "pivot_front" {Position 30 0 4}}
      {Bone "pivot_back" {Position -30 0 4}}
      {Bone "link_back" {Position -45 0 10}}
    }
  }
  {Constrain ground}
  {Props "vehicle" "steel"}
  {ObstacleId "vehicle"}
  {Volume "hull" {Bone "locomotive"} {Position 0 0 22} {Box 80 24 30}}
  {Chassis "railway"
    {Locomotion {MaxSpeed 10} {StartTime 3} {BrakeTime 1.5} {StopTime 8}}
    {Speed {Slow 5} {Normal 5} {Fast 5}}
    {Locomotive 1}
  }
  {Brain "actor"}
  {AutoOperatable 1}
}
)";

// The wagon: 4 m long, couplers at both ends.
const char kRailCar[] = R"({actor
  {Skeleton
    {Bone "rail_car"
      {VolumeView "/mesh/demo/rail_car.ply" "body"}
      {Bone "pivot_front" {Position 25 0 4}}
      {Bone "pivot_back" {Position -25 0 4}}
      {Bone "link_front" {Position 35 0 10}}
      {Bone "link_back" {Position -35 0 10}}
    }
  }
  {Constrain ground}
  {Props "vehicle" "steel"}
  {ObstacleId "vehicle"}
  {Volume "hull" {Bone "rail_car"} {Position 0 0 18} {Box 60 24 22}}
  {Chassis "railway"
    {Locomotion {MaxSpeed 10} {StartTime 3} {BrakeTime 1.5} {StopTime 8}}
    {Speed {Slow 5} {Normal 5} {Fast 5}}
  }
  {Brain "actor"}
}
)";

eBoxes LocomotiveBoxes()
{
    return {{-45, -10, 3, 45, 10, 12}, {-40, -12, 12, 10, 12, 34}, {10, -9, 12, 42, 9, 26}, {30, -2, 26, 36, 2, 40}};
}

eBoxes RailCarBoxes()
{
    return {{-35, -10, 3, 35, 10, 10}, {-32, -12, 10, 32, 12, 28}};
}

} // namespace

bool WriteRailway(const std::string& gameFolder)
{
    return WriteFile(gameFolder, "resource/mesh/demo/rail_bed.ply", BoxesMesh(Sleepers(), kWood)) &&
           WriteFile(gameFolder, "resource/mesh/demo/rail_straight.ply", BoxesMesh(StraightRails(), kSteel)) &&
           WriteFile(gameFolder, "resource/mesh/demo/rail_curve.ply", BoxesMesh(CurvedRails(), kSteel)) &&
           WriteFile(gameFolder, "resource/mesh/demo/rail_torn.ply", BoxesMesh(TornRails(), kSteel)) &&
           WriteFile(gameFolder, "resource/mesh/demo/rail_lamp.ply", BoxesMesh({{-1, -1, 0, 1, 1, 10}}, kSteel)) &&
           WriteFile(gameFolder, "resource/mesh/demo/rail_blade.ply", BoxesMesh({{0, -6, 2.5f, 24, 6, 3.5f}}, kSteel)) &&
           WriteFile(gameFolder, "resource/anim/demo/rail_switch.anm", SwitchAnimation()) &&
           WriteFile(gameFolder, "resource/entity/demo/rail_straight.def", kStraight) &&
           WriteFile(gameFolder, "resource/entity/demo/rail_switch.def", kSwitch) &&
           WriteFile(gameFolder, "resource/mesh/demo/locomotive.ply", BoxesMesh(LocomotiveBoxes(), kSteel)) &&
           WriteFile(gameFolder, "resource/mesh/demo/rail_car.ply", BoxesMesh(RailCarBoxes(), kWood)) &&
           WriteFile(gameFolder, "resource/entity/demo/locomotive.def", kLocomotive) &&
           WriteFile(gameFolder, "resource/entity/demo/rail_car.def", kRailCar);
}

} // namespace AssetTool
