// The player actions' demo data: one ".set" file per built-in action under
// "/interface/action/" (its cursor and button, and the flags that are data:
// "select", "rotate", "mine" and "barricade" may be dragged; the items a throw, a mine
// or a barricade line needs; "plant" is a custom action on the "use" button
// with its target rule and instructions), a 32 x 32 cursor per action and the "add" cursor
// of Shift box selection, and the four pictures the drag preview is built
// of under "/interface/scene/action_visual/".
#include "eAssetTool.h"

#include <cmath>
#include <cstdint>
#include <string>

namespace AssetTool {

namespace {

const char* const kActions[] = {
    "none", "select", "disable", "move", "rotate", "cover", "accelerate", "cancel", "drop", "pour_in",
    "pour_out", "board", "emit", "enter", "repair", "collect", "examine", "care", "injection", "attach",
    "detach", "reinforce", "throw_ap_grenade", "throw_at_grenade", "throw_sk_grenade", "aimed_shot",
    "bazooka_shot", "suppression_fire", "advance", "attack", "attack_ground", "attack_melee", "heal",
    "call_ally", "mine", "barricade", "barbwire", "hedgehog", "plant",
};

constexpr int kSide = 32;

// A ring with a cross inside whose tilt and size tell the actions apart.
uint32_t CursorPixel(int index, int x, int y)
{
    const float dx = float(x) - 15.5f, dy = float(y) - 15.5f;
    const float r = std::sqrt(dx * dx + dy * dy);
    const float ring = 6.0f + float(index % 7);
    if (std::fabs(r - ring) < 1.0f)
        return 0xFFFFFFFFu;
    if (std::fabs(r - ring) < 2.0f)
        return 0xFF000000u;
    const float angle = float(index) * 0.3f;
    const float u = dx * std::cos(angle) + dy * std::sin(angle), v = -dx * std::sin(angle) + dy * std::cos(angle);
    if ((std::fabs(u) < 1.0f || std::fabs(v) < 1.0f) && r < ring - 2.0f)
        return 0xFFFFFFFFu;
    return 0;
}

std::string ActionFile(const std::string& name)
{
    // "plant" sits on the panel's "use" button and takes its key.
    std::string text = name == "plant" ? "{action\n  {Cursor}\n  {Button \"use\"}\n" : "{action\n  {Cursor}\n  {Button}\n";
    // "select" under the press point may be dragged too: a right drag from
    // an own unit turns the selection toward the release point.
    if (name == "rotate" || name == "select")
        text += "  {AbleDrag}\n";
    // The throw is made with the grenade the box holds, not one in hand; a
    // double click on its panel button makes every able soldier throw at
    // what he is engaging.
    if (name == "throw_ap_grenade")
        text += "  {Item \"frag grenade\"}\n  {item_in_box}\n  {NotifyDoubleClick}\n";
    if (name == "mine")
        text += "  {Item \"mine\"}\n  {item_in_box}\n  {ShowCount}\n  {AbleDrag}\n";
    // A line of barricades, 2 m apart; with Shift one piece at a time.
    if (name == "barricade")
        text += "  {Item \"barricade\"}\n  {item_in_box}\n  {AbleDrag}\n  {entity \"barricade\"}\n  {spacing 2}\n"
                "  {able_enqueue}\n";
    // A custom action: the soldier takes the sapling from his box into his
    // hand (unchecked: it is not in hand yet), stoops over the spot and
    // plants it; what grows is what grows around. Not asked for in hand, so
    // the panel and its key offer the action before he holds it.
    if (name == "plant")
        text += "  {Item \"sapling\"}\n  {item_in_box}\n  {target ground}\n"
                "  {instructions\n    {take_item nocheck}\n    {animation \"stand_pick_small_begin\" fsm}\n"
                "    {plant \"bush\" default \"bush8\"}\n  }\n";
    return text + "}\n";
}

bool WriteCursor(const std::string& gameFolder, const std::string& name, int index)
{
    const std::string base = "resource/interface/cursor/" + name;
    const std::string header = "{bitmap\n  {Axis 16 16}\n  {Cursor 1}\n  {Frame \"" + name + ".tga\"}\n}\n";
    return WriteFile(gameFolder, base + ".tga",
                     PaintTarga(kSide, kSide, [index](int x, int y) { return CursorPixel(index, x, y); })) &&
           WriteFile(gameFolder, base + ".ebm", header);
}

// A strip 64 x 8: dashes, dots, a bar or an arrow head.
uint32_t VisualPixel(const std::string& kind, int x, int y)
{
    const bool middle = y >= 2 && y <= 5;
    if (kind == "dashed_line")
        return middle && (x % 16) < 10 ? 0xFFFFFFFFu : 0;
    if (kind == "dotted_line")
        return middle && (x % 8) < 3 ? 0xFFFFFFFFu : 0;
    if (kind == "basis")
        return y >= 1 && y <= 6 ? 0xFFFFFFFFu : 0;
    // arrow: a wedge toward +x
    return std::abs(y - 4) * 8 <= (64 - x) / 2 ? 0xFFFFFFFFu : 0;
}

} // namespace

bool WriteActionAssets(const std::string& gameFolder)
{
    bool ok = true;
    int index = 0;
    for (const char* action : kActions) {
        ok = ok && WriteFile(gameFolder, std::string("resource/interface/action/") + action + ".set", ActionFile(action));
        ok = ok && WriteCursor(gameFolder, action, index++);
    }
    ok = ok && WriteCursor(gameFolder, "add", index);
    for (const char* kind : {"dashed_line", "dotted_line", "basis", "arrow"}) {
        const std::string base = std::string("resource/interface/scene/action_visual/") + kind;
        const std::string header = std::string("{bitmap\n  {Frame \"") + kind + ".tga\"}\n}\n";
        ok = ok && WriteFile(gameFolder, base + ".tga",
                             PaintTarga(64, 8, [kind](int x, int y) { return VisualPixel(kind, x, y); })) &&
             WriteFile(gameFolder, base + ".ebm", header);
    }
    return ok;
}

} // namespace AssetTool
