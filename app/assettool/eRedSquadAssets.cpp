// The demo mission's red squad: three riflemen with rifles on the open
// ground east of the blue squad, 60 to 80 m away, with the house and the
// crates between them. They walk 12 m west, into the truck gun's sight,
// as the named squad "red_squad" led by the first of them. Their actors
// keep the 42 to 44 they are given (the aircraft has 41).
#include "eAssetTool.h"

#include <string>

namespace AssetTool {

namespace {

const char kRedSquad[] = R"(  {Human "rifleman" 0x80B8 {MID 42} {Position 2700 1440} {Player 1} {Skin "red"} {Brain {Orders {eMoveTask 2450 1440}}}}
  {Human "rifleman" 0x80B9 {MID 43} {Position 2740 1480} {Player 1} {Skin "red"} {Brain {Orders {eMoveTask 2490 1480}}}}
  {Human "rifleman" 0x80BA {MID 44} {Position 2700 1520} {Player 1} {Skin "red"} {Brain {Orders {eMoveTask 2450 1520}}}}
  {Inventory 0x80B8 {box {item "rifle weapon" {cell 0 0} {user "hand_right"}} {item "9mm ammo" 30 {cell 2 2}} {item "helmet head" {cell 0 2} {user "head"}}}}
  {Inventory 0x80B9 {box {item "rifle weapon" {cell 0 0} {user "hand_right"}} {item "9mm ammo" 30 {cell 2 2}} {item "helmet head" {cell 0 2} {user "head"}}}}
  {Inventory 0x80BA {box {item "rifle weapon" {cell 0 0} {user "hand_right"}} {item "9mm ammo" 30 {cell 2 2}} {item "helmet head" {cell 0 2} {user "head"}}}}
)";

// A squads block of its own, read after the blue squad's.
const char kRedSquadBlock[] = R"(  {Squads
    {Squad {Name "red_squad"} {Id 1} {Actors 42 43 44} {Commander 42}}
  }
)";

} // namespace

std::string WithRedSquad(const std::string& mission)
{
    // After every other unit, so the actors read before keep the names
    // they are given in reading order.
    const size_t end = mission.rfind('}');
    return mission.substr(0, end) + kRedSquad + kRedSquadBlock + mission.substr(end);
}

} // namespace AssetTool
