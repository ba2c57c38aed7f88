// The demo's animal, a hare ("/entity/demo/hare.def"): a small actor on the
// base brain whose root state ("animal") wanders and
// runs off from danger; a foot chassis; a sensor that feels shots and hits
// around it; ten points of health. Its state machine
// ("/entity/demo/animal.fsm") declares the handler "animal" and the four
// states that handler plays ("stand", "idle", "walk", "dying") with "dead"
// after dying, and every request a foot chassis, a move order and the
// vitality make of it. Its skeleton ("/mesh/demo/hare.bone") carries one
// box mesh and the clips "walk" and "run" (the body bobbing, twice as fast
// running) and "death" (rolling onto its side).
#include "eAssetTool.h"

#include <array>
#include <cmath>
#include <string>

namespace AssetTool {

namespace {

constexpr int kGaitKeys = 9;
constexpr int kDeathKeys = 6;

std::string BobFile(int keyStep, float height)
{
    return OneBoneAnimation("body", kGaitKeys, keyStep, [height](int key) {
        const float phase = 6.2831853f * float(key) / float(kGaitKeys - 1);
        return std::array<float, 6>{0.0f, 0.0f, 3.0f + height * std::fabs(std::sin(phase)), 0.0f, 0.0f, 0.0f};
    });
}

std::string DeathFile()
{
    return OneBoneAnimation("body", kDeathKeys, 4, [](int key) {
        const float angle = 1.5707963f * float(key) / float(kDeathKeys - 1);
        return std::array<float, 6>{0.0f, 0.0f, 3.0f, std::sin(angle * 0.5f), 0.0f, 0.0f};
    });
}

const char kHareBone[] = R"({bone "hare"
  {VolumeView "/mesh/demo/hare.ply" "fur"}
  {Bone "body" {Position 0 0 3}}
  {Animation
    {sequence "walk" {file "/anim/demo/hare_walk.anm"}}
    {sequence "run" {file "/anim/demo/hare_run.anm"}}
    {sequence "death" {file "/anim/demo/hare_death.anm"}}
  }
}
)";

const char kAnimalFsm[] = R"({Fsm "animal"
  {start "stand"}
  {state "stand" {tag "stand"} {tag "up"} {tag "quick-up"} {tag "stop-move"} {tag "rotate"} {tag "stored"}
    {to "idle"} {to "walk"} {to "dying"}}
  {state "idle" {tag "idle"} {tag "up"} {tag "quick-up"} {tag "stop-move"} {tag "stored"} {to "stand"} {to "walk"} {to "dying"}}
  {state "walk" {tag "move"} {tag "switch-move"} {tag "rush"} {tag "step-aside-left"} {tag "step-aside-right"}
    {to "stand"} {to "dying"}}
  {state "dying" {tag "dying"} {transit "dead"}}
  {state "dead" {tag "dead"} {tag "dying"} {tag "stored"}}
  {request "idle"}
  {request "stop-move"}
  {request "move"}
  {request "switch-move"}
  {request "rush"}
  {request "rotate"}
  {request "up"}
  {request "quick-up"}
  {request "down"}
  {request "quick-down"}
  {request "squat"}
  {request "swim"}
  {request "step-aside-left"}
  {request "step-aside-right"}
  {request "dead" {priority 100} {interrupt}}
}
)";

const char kHare[] = R"({actor
  {Skeleton "/mesh/demo/hare.bone"}
  {LODClass "prop"}
  {Constrain ground}
  {Props "animal"}
  {PatherID "human"}
  {Brain "actor" {State "animal"}}
  {Chassis "foot"
    {Run {Slow 2 2 200} {Normal 3 3 250} {Fast 12 12 400} {Walk 2 2 120}}
  }
  {Sensor {visor "eye" {bone "hare"} {vision "soldier"}} {RecognizeTime 1} {RememberTime 20} {ThreatZone 15} {AttackZone 5}}
  {Body {Proper Body Sensible}}
  {Extension "/entity/demo/animal.fsm"}
  {Extender "vitality" {Health 10}}
  {Volume "fur"
    {Bone "hare"}
    {Position 0 0 3}
    {Box 8 4 6}
    {Material "flesh"}
    {Able clear {bullet}}
  }
}
)";

} // namespace

bool WriteAnimals(const std::string& gameFolder)
{
    return WriteFile(gameFolder, "resource/anim/demo/hare_walk.anm", BobFile(4, 1.0f)) &&
           WriteFile(gameFolder, "resource/anim/demo/hare_run.anm", BobFile(2, 2.0f)) &&
           WriteFile(gameFolder, "resource/anim/demo/hare_death.anm", DeathFile()) &&
           WriteFile(gameFolder, "resource/mesh/demo/hare.ply",
                     BoxesMesh({{-4.0f, -2.0f, 0.0f, 4.0f, 2.0f, 6.0f}, {3.0f, -1.0f, 4.0f, 6.0f, 1.0f, 9.0f}},
                               "/texture/demo/crate_wood")) &&
           WriteFile(gameFolder, "resource/mesh/demo/hare.bone", kHareBone) &&
           WriteFile(gameFolder, "resource/entity/demo/animal.fsm", kAnimalFsm) &&
           WriteFile(gameFolder, "resource/entity/demo/hare.def", kHare);
}

} // namespace AssetTool
