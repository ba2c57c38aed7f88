// The menu page locations and the loading screen's pictures: the pages
// "main" and "login" under "/interface/pages/", each with its "background"
// picture and an "interface" file of "Location" blocks, the campaign
// "demo" under "/map/single/" described the same way, and the default
// loading picture "/interface/splash" with the loading bar's picture.
#include "eAssetTool.h"

#include <cstdint>
#include <string>

namespace AssetTool {

namespace {

const char kMainInterface[] = R"({Location
  {enableLogo 1}
  {enableCopyright 1}
  {background {text "main/title"}}
}
)";

const char kLoginInterface[] = R"({Location
  {enableLogo 1}
  {background {text "login/title"}}
}
)";

// The campaign's missions open one after the other; the first needs no level.
const char kCampaignInterface[] = R"({Location
  {level 0}
}
{Location "demo"
  {level 0}
  {level_set 1}
  {side "blue"}
  {outro {text "mission/single/demo/demo/outro"}}
}
{Location "outpost"
  {level 1}
  {level_set 2}
  {side "blue"}
}
)";

constexpr uint32_t kBarFace = 0xFF3C5A32u;

uint32_t Dusk(int x, int y)
{
    const uint32_t r = uint32_t(40 + (x * 60) / 256);
    const uint32_t g = uint32_t(50 + (y * 40) / 192);
    return 0xFF000000u | (r << 16) | (g << 8) | 90u;
}

uint32_t Dawn(int x, int y)
{
    const uint32_t r = uint32_t(120 + (y * 80) / 192);
    const uint32_t g = uint32_t(90 + (x * 40) / 256);
    return 0xFF000000u | (r << 16) | (g << 8) | 60u;
}

// A dark field with a lighter band across the middle, so a read-back tells it from black.
uint32_t Splash(int x, int y)
{
    (void)x;
    const bool band = y > 80 && y < 112;
    return band ? 0xFF8C7850u : 0xFF30303Cu;
}

// The game-over bar's pieces: rounded ends and a tile stretched under the button.
bool WriteGameOverBar(const std::string& gameFolder)
{
    const auto end = [](bool left) {
        return [left](int x, int y) {
            const int edge = left ? x : 15 - x;
            const bool cut = edge < 4 && (y < 4 - edge || y > 43 + edge);
            return cut ? 0x00000000u : (edge == 0 ? 0xFFC8A040u : kBarFace);
        };
    };
    return WritePicture(gameFolder, "/interface/scene/controlbar/bkg_complete_left", 16, 48, end(true)) &&
           WritePicture(gameFolder, "/interface/scene/controlbar/bkg_complete_tile", 8, 48,
                        [](int, int y) { return y == 0 || y == 47 ? 0xFFC8A040u : kBarFace; }) &&
           WritePicture(gameFolder, "/interface/scene/controlbar/bkg_complete_right", 16, 48, end(false));
}

} // namespace

bool WritePages(const std::string& gameFolder)
{
    return WritePicture(gameFolder, "/interface/pages/main/background", 256, 192, &Dusk) &&
           WriteFile(gameFolder, "resource/interface/pages/main/interface", kMainInterface) &&
           WritePicture(gameFolder, "/interface/pages/login/background", 256, 192, &Dawn) &&
           WriteFile(gameFolder, "resource/interface/pages/login/interface", kLoginInterface) &&
           WriteFile(gameFolder, "resource/map/single/demo/interface", kCampaignInterface) &&
           WritePicture(gameFolder, "/interface/splash", 256, 192, &Splash) &&
           // The loading bar's picture, tinted by the bar's colour.
           WritePicture(gameFolder, "/interface/pages/common/progress_bar", 8, 8, [](int, int) { return 0xFFFFFFFFu; }) &&
           WriteGameOverBar(gameFolder);
}

} // namespace AssetTool
