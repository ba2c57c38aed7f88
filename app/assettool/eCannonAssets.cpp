// The demo's crewed gun ("/entity/demo/crewed_gun.def"): an actor with the
// gun's places (gunner and commander fire it, driver1 and driver2 push it,
// seat1 and seat2 ride when it is towed), the revolute "basis" that
// traverses the barrel (30 degrees each way when deployed), the
// "pivot_front" bone whose ground the gun watches, and its "close"
// sequence, the barrel folding back over the trail, played forwards to
// fold and backwards to deploy. Its crew pushes with "walk" and fires and
// aims with "aim", the soldier's own animations.
#include "eAssetTool.h"

#include <array>
#include <cmath>
#include <cstdint>
#include <string>

namespace AssetTool {

namespace {

// 1.6 s at the normal speed of a frame a quant, a key every 8.
constexpr int kCloseKeys = 11;
constexpr int kCloseKeyStep = 8;

// The barrel's turn about the sideways axis, from level to folded back.
std::string CloseFile()
{
    return OneBoneAnimation("barrel", kCloseKeys, kCloseKeyStep, [](int key) {
        const float angle = -1.2f * float(key) / float(kCloseKeys - 1);
        return std::array<float, 6>{8.0f, 0.0f, 4.0f, 0.0f, std::sin(angle * 0.5f), 0.0f};
    });
}

const char kGunBone[] = R"({bone "gun"
  {VolumeView "/mesh/demo/field_gun.ply" "carriage"}
  {Bone revolute "basis" {Position 6 0 16} {Speed2 40} {Limits -180 180}
    {Bone "barrel" {Position 8 0 4}}
  }
  {Bone "pivot_front" {Position 30 0 0}}
  {Bone "p_gunner" {Position -6 10 0}}
  {Bone "p_commander" {Position -14 -10 0}}
  {Bone "p_driver1" {Position -26 10 0}}
  {Bone "p_driver2" {Position -26 -10 0}}
  {Bone "p_seat1" {Position 0 6 18}}
  {Bone "p_seat2" {Position 0 -6 18}}
  {Animation
    {sequence "close" {file "/anim/demo/crewed_gun_close.anm"}}
  }
}
)";

const char kGun[] = R"({actor
  {Skeleton "/mesh/demo/crewed_gun.bone"}
  {Constrain ground}
  {Props "cannon" "steel"}
  {ObstacleId "vehicle"}
  {PatherID "vehicle"}
  {Brain "human"}
  {Volume "carriage" {Bone "gun"} {Position -4 0 14} {Box 44 28 22}}
  {Placer
    {Place "gunner" {LinkBone "p_gunner"}}
    {Place "commander" {LinkBone "p_commander"}}
    {Place "driver1" {LinkBone "p_driver1"}}
    {Place "driver2" {LinkBone "p_driver2"}}
    {Place "seat1" {LinkBone "p_seat1"}}
    {Place "seat2" {LinkBone "p_seat2"}}
  }
  {Extender "cannon"
    {state "fire"}
    {rotate_bone "basis"}
    {rotate_ik_Limit 30}
    {animation {switch "close"} {move "walk" "walk"} {fire "aim" "aim"} {aim "aim" "aim"} {reload "aim"}}
    {attack {workers "gunner" "commander"}}
    {move {workers "driver1" "driver2"}}
    {trailing {workers "seat1" "seat2"}}
  }
}
)";

} // namespace

bool WriteCannons(const std::string& gameFolder)
{
    return WriteFile(gameFolder, "resource/anim/demo/crewed_gun_close.anm", CloseFile()) &&
           WriteFile(gameFolder, "resource/mesh/demo/crewed_gun.bone", kGunBone) &&
           WriteFile(gameFolder, "resource/entity/demo/crewed_gun.def", kGun);
}

} // namespace AssetTool
