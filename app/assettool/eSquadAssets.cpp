// The demo mission's squad: a fourth rifleman of the first player beside
// the other three, and the "Squads" block that makes the four of them the
// named squad "blue_squad", led by the first rifleman. Actors are named by
// their ids: the mission's first three soldiers take 1 to 3 as they are
// read, the fourth keeps the 40 it is given.
#include "eAssetTool.h"

#include <string>

namespace AssetTool {

namespace {

const char kSquadUnits[] = R"(  {Human "rifleman" 0x8060 {MID 40} {Position 1340 1380} {Player 0}}
  {Inventory 0x8060 {box {item "rifle weapon" {cell 0 0} {user "hand_right"}} {item "9mm ammo" 30 {cell 2 2}} {item "canteen" filled {cell 5 0}} {item "helmet head" {cell 0 2} {user "head"}}}}
)";

const char kSquads[] = R"(  {Squads
    {Squad {Name "blue_squad"} {Id 0} {Actors 1 2 3 40} {Commander 1}}
  }
)";

} // namespace

std::string WithDemoSquad(const std::string& mission)
{
    const std::string squads = kSquads;
    // Units before the blocks that name them; the squad after every unit.
    const size_t end = mission.rfind('}');
    return mission.substr(0, end) + kSquadUnits + squads + mission.substr(end);
}

} // namespace AssetTool
