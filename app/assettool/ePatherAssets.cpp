// The pather types of the demo, "/set/pather.set", in type id order:
// - "human" (id 0, every soldier): 0.5 m radius, plans by the human rules,
//   wades shallow water, and keeps out of swamps under strict terrain
//   (a unit the player drives) while the AI may cross them;
// - "vehicle" (the truck and the guns): 1.5 m radius, may crush what is
//   flagged so in battle, climbs no slope of 12 degrees or more (height
//   classes 2 and up: the embankment's flanks);
// - "aircraft": always flies the straight line, over everything;
// - "human_flying" (a soldier's body thrown or falling, never a unit's own
//   type): the straight line at the human's radius, over any ground but
//   "no_pass" and the rises a walking soldier takes; obstacles hold it
//   (they list no cost for it).
// The obstacle kinds' costs per type are in "/set/registry.reg".
#include "eAssetTool.h"

#include <string>

namespace AssetTool {

namespace {

const char kPathers[] = R"({pathers
  {Profile "human"
    {Human}
    {Network}
    {Radius 0.5}
    {Height 0 0 0 0.1 0.2 0.4 0.7 1 1.5 2 -1 -1 -1 -1 -1}
    {Terrain
      "ground" 1
      "road" 1
      "shallow_water" 0.5
      "water" 0.3
      "deep_water" 0
      "no_pass" 0
      "swamp" 0.4 0
    }
  }
  {Profile "vehicle"
    {BattleCrusher}
    {Radius 1.5}
    {Priority 1}
    {Height 0 0.5 -1 -1 -1 -1 -1 -1 -1 -1 -1 -1 -1 -1 -1}
    {Terrain
      "ground" 1
      "road" 1
      "shallow_water" 0.6
      "water" 0
      "deep_water" 0
      "no_pass" 0
      "swamp" 0.3 0
    }
  }
  {Profile "aircraft"
    {LinearPath}
    {SkipImpregnable}
    {Radius 3}
    {Height 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0}
    {Terrain
      "undef" 1
      "ground" 1
      "road" 1
      "shallow_water" 1
      "water" 1
      "deep_water" 1
      "no_pass" 1
      "swamp" 1
    }
  }
  {Profile "human_flying"
    {LinearPath}
    {Radius 0.5}
    {Height 0 0 0 0 0 0 0 0 0 0 -1 -1 -1 -1 -1}
    {Terrain
      "undef" 1
      "ground" 1
      "road" 1
      "shallow_water" 1
      "water" 1
      "deep_water" 1
      "no_pass" 0
      "swamp" 1
    }
  }
}
)";

} // namespace

bool WritePathers(const std::string& gameFolder)
{
    return WriteFile(gameFolder, "resource/set/pather.set", kPathers);
}

} // namespace AssetTool
