// The eyes of the demo units: "/set/vision/settings.set" (custom terms, the
// states the human and vehicle ranges stand for), "/set/vision/vision.set"
// (the "soldier" and "vehicle" profiles, with rules, modifiers and a wide
// curve, "sentry" for a post that sees far ahead and "gun_sight" for a
// mounted gun whose gunner scans all round) and
// "/set/unmasking.set" (how fast a disguised soldier is seen through: by
// its pose, and at once by the weapon in its hands), and "/set/detect.set"
// (how long a unit stays shown once out of sight or after it attacked).
#include "eAssetTool.h"

namespace AssetTool {

namespace {

const char kSettings[] = R"({terms
  {rifle_fire firing "rifle"}
  {armoured actor "steel"}
}
{ranges
  {human {stand}}
  {vehicle {still}}
}
)";

// Radii in metres, angles in degrees. A soldier is seen far when he stands
// and moves, less when he stands still, least when he crawls; firing makes
// him easy to see, sneaking harder.
const char kVisions[] = R"({visions
  {"soldier"
    {h_fov 140}
    {v_fov 100}
    {uncover 6}
    {radius 60}
    {rules
      {stand 1.0 {still 0.6}}
      {squat 0.6}
      {crawl 0.3 {still 0.2}}
    }
    {mods
      {firing 2}
      {stealth 0.6}
      {rifle_fire 1.2}
    }
  }
  {"vehicle"
    {h_fov 120}
    {v_fov 60}
    {uncover 3}
    {wide 2}
    {radius 45}
    {rules
      {stand 1.0 {still 0.8}}
      {crawl 0.4}
    }
    {mods
      {armoured 1.5}
      {stealth 0.8}
    }
  }
  {"sentry"
    {h_fov 90}
    {v_fov 60}
    {radius 80}
  }
  {"gun_sight"
    {h_fov 360}
    {v_fov 60}
    {uncover 3}
    {radius 55}
    {rules
      {stand 1.0 {still 0.9}}
      {crawl 0.4}
    }
  }
  {"cover-detector"
    {h_fov 360}
    {v_fov 120}
    {radius 60}
  }
}
)";

const char kUnmasking[] = R"({unmasking
  {Profile "default"
    {Rule {Not Pose "sneak"} {Range 2 30} {Time 3 20}}
    {Rule {Item "weapon"} {Instant 3} {Range 5 40} {Time 2 10}}
  }
  {Profile "watchful"
    {Rule {True} {Instant 1}}
    {Rule {Or {Speed 12} {Not Pose "sneak"}} {Range 2 40} {Time 1 8}}
  }
}
)";

// How long a unit stays shown after it was last seen, and after it fired,
// by the distance in metres: a soldier seen near is remembered longer, a
// vehicle longer than a soldier; a shot gives a soldier away for a while.
const char kDetect[] = R"({detect
  {"human" "visible" {0 6} {30 4} {60 2}}
  {"vehicle" "visible" {0 10} {60 6} {120 3}}
  {"human" "attack" {0 8} {50 5} {150 2}}
  {"vehicle" "attack" {0 12} {100 8} {200 4}}
}
)";

} // namespace

bool WriteVision(const std::string& gameFolder)
{
    return WriteFile(gameFolder, "resource/set/vision/settings.set", kSettings) &&
           WriteFile(gameFolder, "resource/set/vision/vision.set", kVisions) &&
           WriteFile(gameFolder, "resource/set/unmasking.set", kUnmasking) &&
           WriteFile(gameFolder, "resource/set/detect.set", kDetect);
}

} // namespace AssetTool
