// The demo mission's field props: a medkit and a fuel can lying by the
// start, a blue rifleman west of it who follows no one and cannot be picked
// until a leader recruits him ("recruit", no "select"), and barricade pieces
// and a mine in his box and in a red patrol rifleman's (none in the blue
// squad's, whose members' boxes the player's kinds are tested with).
#include "eAssetTool.h"

#include <string>

namespace AssetTool {

namespace {

const char kFieldProps[] = R"(  {Entity "bandage" 0x80D0 {Position 1280 1430} {Extender "stuff" {Item "field medkit" filled}}}
  {Entity "canteen" 0x80D1 {Position 1490 1400} {Extender "stuff" {Item "fuel can" filled}}}
  {Human "rifleman" 0x80D2 {Position 1000 1500} {Player 0} {Able "-select" "recruit"}}
  {Inventory 0x80D2 {box {item "rifle weapon" {cell 0 0} {user "hand_right"}} {item "9mm ammo" 30 {cell 2 2}} {item "helmet head" {cell 0 2} {user "head"}}}}
)";

// Added to the boxes their own blocks filled.
const char kFortifierKit[] = R"( {item "barricade item" 3} {item "mine antipersonnel"})";

std::string WithKitIn(const std::string& mission, const char* id)
{
    const std::string head = std::string("{Inventory ") + id + " {box ";
    const size_t at = mission.find(head);
    if (at == std::string::npos)
        return mission;
    // The box block's end: its items are blocks inside it.
    size_t i = at + head.size();
    int depth = 1;
    for (; i < mission.size() && depth > 0; ++i)
        depth += mission[i] == '{' ? 1 : mission[i] == '}' ? -1 : 0;
    const size_t boxEnd = i - 1;
    return mission.substr(0, boxEnd) + kFortifierKit + mission.substr(boxEnd);
}

} // namespace

std::string WithFieldProps(const std::string& mission)
{
    const size_t end = mission.rfind('}');
    std::string text = mission.substr(0, end) + kFieldProps + mission.substr(end);
    for (const char* rifleman : {"0x80D2", "0x8004"})
        text = WithKitIn(text, rifleman);
    return text;
}

} // namespace AssetTool
