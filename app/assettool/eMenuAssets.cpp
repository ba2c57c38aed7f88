// The menu pages' pictures: the header (wire and logo), the bottom strip
// with the maker's logo, the numbered menu buttons, the status bar and its
// back button, the pieces of the mission path, the small logo of the
// background page, the demo campaign's medal and the mission preview.
// Each piece has a colour of its own, so a read-back tells them apart.
#include "eAssetTool.h"

#include <string>

namespace AssetTool {

namespace {

uint32_t Fill(uint32_t colour, int x, int y, int width, int height)
{
    // A one-pixel darker rim keeps the shapes visible on any background.
    const bool rim = x == 0 || y == 0 || x == width - 1 || y == height - 1;
    return rim ? (colour & 0xFF000000u) | ((colour >> 1) & 0x007F7F7Fu) : colour;
}

bool Plain(const std::string& game, const std::string& path, int width, int height, uint32_t colour)
{
    return WritePicture(game, path, width, height,
                        [=](int x, int y) { return Fill(colour, x, y, width, height); });
}

} // namespace

bool WriteMenuPictures(const std::string& game)
{
    bool ok = Plain(game, "/interface/pages/main/wire", 64, 4, 0xFFB0A070u) &&
              Plain(game, "/interface/pages/main/logo", 384, 96, 0xFFC8A040u) &&
              Plain(game, "/interface/pages/main/bottom", 256, 120, 0xFF283040u) &&
              Plain(game, "/interface/pages/main/maker", 128, 40, 0xFF6080A0u) &&
              Plain(game, "/interface/pages/main/video_bkg", 64, 48, 0xFF101010u) &&
              Plain(game, "/interface/pages/common/statusbar_left", 32, 32, 0xFF404858u) &&
              // Drawn across the bar: one colour without a rim.
              WritePicture(game, "/interface/pages/common/statusbar_center", 8, 32,
                           [](int, int) { return 0xFF303848u; }) &&
              Plain(game, "/interface/pages/common/statusbar_right", 32, 32, 0xFF404858u) &&
              Plain(game, "/interface/pages/common/back", 140, 32, 0xFF586070u) &&
              Plain(game, "/interface/pages/missions/preview", 256, 192, 0xFF506040u) &&
              Plain(game, "/interface/logo_small", 96, 48, 0xFFC8A040u) &&
              Plain(game, "/map/single/demo/medal_big", 64, 64, 0xFFD0B030u);
    for (int i = 0; ok && i < 6; ++i)
        ok = Plain(game, "/interface/pages/main/button/" + std::to_string(i), 300, 44, 0xFF3A5078u);
    for (const char* piece : {"start0", "start1", "cycle0", "cycle1", "end0", "end1"})
        ok = ok && Plain(game, std::string("/interface/pages/missions/button/") + piece, 300, 40, 0xFF4A6048u);
    return ok;
}

} // namespace AssetTool
