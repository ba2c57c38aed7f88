// The HUD's demo pictures: the control bars under
// "/interface/scene/controlbar/" and one button strip per player action and
// panel state under "/interface/scene/panel_control/". A strip holds 16
// sub-images, four variants of four looks (normal, under the mouse, on,
// disabled); each picture has a colour of its own, brighter under the mouse,
// darker when on, grey when disabled, and each variant a different number of
// bars, so a read-back tells picture, look and variant apart. "stub" stands
// in for a missing picture and "bkg_count" sits under a command's count.
#include "eAssetTool.h"

#include <cstdint>
#include <string>

namespace AssetTool {

namespace {

constexpr int kStripSide = 32;
constexpr uint32_t kClear = 0;

const char* const kButtons[] = {
    // the player actions
    "none", "select", "disable", "move", "rotate", "cover", "accelerate", "cancel", "drop", "pour_in", "pour_out",
    "board", "emit", "enter", "repair", "collect", "examine", "care", "injection", "attach", "detach", "reinforce",
    "throw_ap_grenade", "throw_at_grenade", "throw_sk_grenade", "aimed_shot", "bazooka_shot", "suppression_fire",
    "advance", "attack", "attack_ground", "attack_melee", "heal", "call_ally", "mine", "barricade", "barbwire",
    "hedgehog", "use",
    // the panel's states
    "human/pose", "fire", "speed", "vehicle/mount", "weapon_prepare", "weapon_reload", "vehicle/attach",
    "squad/control", "manual_control", "inventory", "objectives", "message_history", "map", "map_control",
    "leave_unit", "game_menu", "highlight_stuff", "highlight_corpses", "highlight_silhouettes", "cp_attack", "cp_use",
    "cp_back", "dummy", "stub",
};

// A colour per name: its hash spread over the hue circle, never dark.
uint32_t NameColour(const std::string& name)
{
    uint32_t hash = 2166136261u;
    for (unsigned char c : name)
        hash = (hash ^ c) * 16777619u;
    const uint32_t r = 64 + (hash & 0xBF), g = 64 + ((hash >> 8) & 0xBF), b = 64 + ((hash >> 16) & 0xBF);
    return 0xFF000000u | (r << 16) | (g << 8) | b;
}

uint32_t Scale(uint32_t colour, int percent)
{
    uint32_t out = colour & 0xFF000000u;
    for (int shift : {0, 8, 16}) {
        const int channel = int((colour >> shift) & 0xFF) * percent / 100;
        out |= uint32_t(channel > 255 ? 255 : channel) << shift;
    }
    return out;
}

// Sub-image 4v + look: looks 0 normal, 1 under the mouse, 2 on, 3 disabled.
uint32_t StripPixel(uint32_t colour, int frame, int x, int y)
{
    const int variant = frame / 4, look = frame % 4;
    const int last = kStripSide - 1;
    if (x == 0 || y == 0 || x == last || y == last)
        return 0xFF101010u;
    uint32_t face = colour;
    if (look == 1)
        face = Scale(colour, 130);
    else if (look == 2)
        face = Scale(colour, 60);
    else if (look == 3)
        face = 0xFF606060u;
    // variant + 1 light bars across the bottom
    if (y > 24 && y < 29 && x > 3 && x < 28 && ((x - 4) / 6) <= variant && (x - 4) % 6 < 4)
        return 0xFFF0F0F0u;
    return face;
}

bool WriteStrip(const std::string& gameFolder, const std::string& path, uint32_t colour, int frames)
{
    const std::string name = path.substr(path.rfind('/') + 1);
    std::string header = "{bitmap\n";
    for (int frame = 0; frame < frames; ++frame) {
        const std::string file = name + "_" + std::to_string(frame);
        if (!WritePicture(gameFolder, path + "_" + std::to_string(frame), kStripSide, kStripSide,
                          [&](int x, int y) { return StripPixel(colour, frame, x, y); }))
            return false;
        header += "  {Frame \"" + file + ".tga\"}\n";
    }
    header += "}\n";
    return WriteFile(gameFolder, "resource" + path + ".ebm", header);
}

// A bar face: a dark plate with a gold rim, transparent where outside.
bool WritePlate(const std::string& gameFolder, const char* name, int width, int height, uint32_t face, int opaqueRows)
{
    return WritePicture(gameFolder, std::string("/interface/scene/controlbar/") + name, width, height,
                        [=](int x, int y) -> uint32_t {
                            if (y >= opaqueRows)
                                return kClear;
                            const bool rim = x == 0 || y == 0 || x == width - 1 || y == opaqueRows - 1;
                            return rim ? 0xFFC8A040u : face;
                        });
}

} // namespace

bool WriteHudPictures(const std::string& gameFolder)
{
    constexpr uint32_t kFace = 0xFF2A3440u;
    bool ok = WritePlate(gameFolder, "bkg_unit", 250, 170, kFace, 170) &&
              // the group bar's lower part stays clear above the front bar
              WritePlate(gameFolder, "bkg_group", 320, 140, kFace, 86) &&
              WritePlate(gameFolder, "bkg_control2", 220, 224, kFace, 224) &&
              WritePlate(gameFolder, "ammo/bkg", 200, 40, kFace, 40) &&
              WritePlate(gameFolder, "bkg_control1_tile", 8, 48, 0xFF222A34u, 48) &&
              WritePlate(gameFolder, "bkg_control1_left", 24, 48, kFace, 48) &&
              WritePlate(gameFolder, "bkg_control1_right", 24, 40, kFace, 40) &&
              WritePlate(gameFolder, "bkg_control1", 39, 40, 0xFF182028u, 40) &&
              WritePlate(gameFolder, "off_left", 16, 32, kFace, 32) &&
              WritePlate(gameFolder, "off_right", 16, 32, kFace, 32);
    for (const char* name : kButtons) {
        const std::string path = std::string("/interface/scene/panel_control/") + name;
        ok = ok && WriteStrip(gameFolder, path, NameColour(name), 16);
    }
    ok = ok && WritePicture(gameFolder, "/interface/scene/panel_control/bkg_count", 8, 8,
                            [](int, int) { return 0xC0000000u; });
    return ok;
}

} // namespace AssetTool
