// The cover icons the HUD loads for the thirteen cover types:
// "/interface/scene/cover/<type>" and its alternate "<type>_e", 16 x 16;
// each type gets its own hue so a misplaced icon shows.
#include "eAssetTool.h"

#include <cstdint>
#include <cstdlib>
#include <string>

namespace AssetTool {

namespace {

const char* const kCoverTypes[] = {
    "none",        "look_left",  "look_right", "look_2way", "snipe_cover", "squat_lie",   "hide_stand",
    "hide_squat",  "open_lie",   "bush_stand", "bush_squat", "bush_lie",   "terrain_lie",
};

uint32_t Hue(int type)
{
    const uint32_t r = uint32_t(60 + (type * 53) % 196);
    const uint32_t g = uint32_t(60 + (type * 97) % 196);
    const uint32_t b = uint32_t(60 + (type * 151) % 196);
    return 0xff000000u | r << 16 | g << 8 | b;
}

} // namespace

bool WriteCoverAssets(const std::string& gameFolder)
{
    bool ok = true;
    for (int type = 0; type < 13 && ok; ++type) {
        const uint32_t colour = Hue(type);
        const std::string path = std::string("/interface/scene/cover/") + kCoverTypes[type];
        // A filled shield; the alternate is its outline.
        ok = WritePicture(gameFolder, path, 16, 16,
                          [colour](int x, int y) { return std::abs(x - 8) < 6 - y / 4 + 2 && y > 1 && y < 15 ? colour : 0u; }) &&
             WritePicture(gameFolder, path + "_e", 16, 16, [colour](int x, int y) {
                 const int half = 6 - y / 4 + 2;
                 const int d = std::abs(x - 8);
                 return y > 1 && y < 15 && d < half && (d >= half - 2 || y < 4 || y > 12) ? colour : 0u;
             });
    }
    return ok;
}

} // namespace AssetTool
