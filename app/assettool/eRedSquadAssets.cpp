// The demo mission's red squad: three riflemen with rifles on the open
// ground east of the blue squad, 68 to 72 m away, with the house and the
// crates between them. They advance 22 m west, into the truck gun's sight
// (55 m), as the named squad "red_squad" led by the first of them.
#include "eAssetTool.h"

#include <string>

namespace AssetTool {

namespace {

const char kRedSquad[] = R"(  {Human "rifleman" 0x80B8 {MID 41} {Position 2700 1440} {Player 1} {Skin "red"} {Brain {Orders {eMoveTask 2250 1440}}}}
  {Human "rifleman" 0x80B9 {MID 42} {Position 2740 1480} {Player 1} {Skin "red"} {Brain {Orders {eMoveTask 2290 1480}}}}
  {Human "rifleman" 0x80BA {MID 43} {Position 2700 1520} {Player 1} {Skin "red"} {Brain {Orders {eMoveTask 2250 1520}}}}
  {Inventory 0x80B8 {box {item "rifle weapon" {cell 0 0} {user "hand_right"}} {item "9mm ammo" 30 {cell 2 2}} {item "helmet head" {cell 0 2} {user "head"}}}}
  {Inventory 0x80B9 {box {item "rifle weapon" {cell 0 0} {user "hand_right"}} {item "9mm ammo" 30 {cell 2 2}} {item "helmet head" {cell 0 2} {user "head"}}}}
  {Inventory 0x80BA {box {item "rifle weapon" {cell 0 0} {user "hand_right"}} {item "9mm ammo" 30 {cell 2 2}} {item "helmet head" {cell 0 2} {user "head"}}}}
)";

// A squads block of its own, read after the blue squad's.
const char kRedSquadBlock[] = R"(  {Squads
    {Squad {Name "red_squad"} {Id 1} {Actors 41 42 43} {Commander 41}}
  }
)";

} // namespace

std::string WithRedSquad(const std::string& mission)
{
    // At the end, after every other unit: the actors read before keep the
    // names they are given in reading order.
    const size_t end = mission.rfind('}');
    return mission.substr(0, end) + kRedSquad + kRedSquadBlock + mission.substr(end);
}

} // namespace AssetTool
