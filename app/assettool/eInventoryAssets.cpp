// The inventory windows' demo pictures: the box view's cell pictures under
// "/interface/scene/equipment/cell/" (68 x 60, the default cell), the
// exchange window's background and buttons under
// "/interface/scene/exchangebar/" and the item browser's three filter
// buttons there ("w", "a", "s"). Each picture has a colour of its own, so a
// read-back tells empty, covered, equipped and highlighted cells apart.
#include "eAssetTool.h"

#include <cstdint>
#include <string>

namespace AssetTool {

namespace {

// A plate with a one-pixel dark rim, so neighbouring cells stay apart.
bool Plate(const std::string& game, const std::string& path, int w, int h, uint32_t face)
{
    return WritePicture(game, path, w, h, [=](int x, int y) {
        return (x == 0 || y == 0 || x == w - 1 || y == h - 1) ? 0xFF101010u : face;
    });
}

} // namespace

bool WriteInventoryPictures(const std::string& game)
{
    const std::string cell = "/interface/scene/equipment/cell/";
    bool ok = Plate(game, cell + "default", 68, 60, 0xFF303840u) && Plate(game, cell + "busy", 68, 60, 0xFF5A6470u) &&
              Plate(game, cell + "busy_holder", 68, 60, 0xFF806030u) && Plate(game, cell + "accept", 68, 60, 0xFF30A040u) &&
              Plate(game, cell + "cancel", 68, 60, 0xFFB03030u);
    const std::string bar = "/interface/scene/exchangebar/";
    ok = ok && Plate(game, bar + "bkg", 130, 60, 0xFF2A2A30u) &&
         Plate(game, bar + "all_right_to_left", 24, 24, 0xFF4080C0u) && Plate(game, bar + "close", 24, 24, 0xFFC04040u) &&
         Plate(game, bar + "all_left_to_right", 24, 24, 0xFF40C080u) && Plate(game, bar + "w", 16, 16, 0xFFC0A040u) &&
         Plate(game, bar + "a", 16, 16, 0xFFA0C040u) && Plate(game, bar + "s", 16, 16, 0xFF40A0C0u);
    return ok;
}

} // namespace AssetTool
