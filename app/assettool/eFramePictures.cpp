// The frame views' pictures: the twenty pictures of each of the seven kinds
// under "/interface/skin/game/frame/<kind>/".
//
// Every kind has a border of its own width (the "top_left" picture's size is
// the frame's border on every side): gold lines for the windows, a thin grey
// line for the controls, and the soft shadow falling to the lower right for
// "shadow" (3 pixels, its top and left parts clear). The "client" picture is
// the dark face tiled inside the border ("shadow": clear). "close" is a
// five-frame button strip (a cross); "dirt" is a faint smudge that the
// "window2" kind draws behind its upper left corner. Pictures a kind does not
// draw are still written (a clear pixel) so every kind has all twenty.
#include "eAssetTool.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <string>

namespace AssetTool {

namespace {

constexpr uint32_t kClear = 0;
using Paint = std::function<uint32_t(int x, int y)>;

struct eKind
{
    const char* name;
    int border;
    uint32_t line;  // the border's colour
    uint32_t face;  // the client's colour
};

const eKind kKinds[] = {
    {"control", 2, 0xFF8A9AA8u, 0xC0101820u},      {"control_popup", 2, 0xFF8A9AA8u, 0xE0101820u},
    {"window", 4, 0xFFC8A860u, 0xD810161Cu},       {"window_popup", 4, 0xFFC8A860u, 0xF010161Cu},
    {"shadow", 3, 0, 0},                           {"window1", 4, 0xFFC8A860u, 0xD810161Cu},
    {"window2", 4, 0xFFC8A860u, 0xE010161Cu},
};

// The shadow's darkness by its distance from the lit edge: 0 nearest.
constexpr uint32_t kShadowAlpha[3] = {0x70, 0x40, 0x18};

uint32_t Shadow(float strength)
{
    return uint32_t(std::lround(std::clamp(strength, 0.0f, 255.0f))) << 24;
}

// A border band: the line on its outer pixel, darker gold inward.
uint32_t Band(const eKind& kind, int fromOutside)
{
    if (fromOutside == 0)
        return kind.line;
    const uint32_t a = 0xFFu - uint32_t(fromOutside) * 0x30u;
    return a << 24 | ((kind.line & 0xFFFFFFu) >> 1 & 0x7F7F7Fu);
}

bool WriteShadow(const std::string& game, const std::string& folder)
{
    constexpr int w = 3;
    auto edge = [](int distance) { return Shadow(float(kShadowAlpha[distance])); };
    // The shadow fades in along the lit sides of the corners it shares.
    auto fade = [](int along) { return float(along + 1) / float(w + 1); };
    const struct
    {
        const char* name;
        int width, height;
        Paint colour;
    } pictures[] = {
        {"top", 1, w, [](int, int) { return kClear; }},
        {"left", w, 1, [](int, int) { return kClear; }},
        {"top_left", w, w, [](int, int) { return kClear; }},
        {"right", w, 1, [&](int x, int) { return edge(x); }},
        {"bottom", 1, w, [&](int, int y) { return edge(y); }},
        {"top_right", w, w, [&](int x, int y) { return Shadow(float(kShadowAlpha[x]) * fade(y)); }},
        {"bottom_left", w, w, [&](int x, int y) { return Shadow(float(kShadowAlpha[y]) * fade(x)); }},
        {"bottom_right", w, w, [&](int x, int y) { return Shadow(float(kShadowAlpha[std::max(x, y)])); }},
    };
    for (const auto& picture : pictures)
        if (!WritePicture(game, folder + picture.name, picture.width, picture.height, picture.colour))
            return false;
    return true;
}

bool WriteBorder(const std::string& game, const std::string& folder, const eKind& kind)
{
    const int b = kind.border;
    auto band = [&](int d) { return Band(kind, d); };
    const struct
    {
        const char* name;
        int width, height;
        Paint colour;
    } pictures[] = {
        {"top", 1, b, [&](int, int y) { return band(y); }},
        {"bottom", 1, b, [&](int, int y) { return band(b - 1 - y); }},
        {"left", b, 1, [&](int x, int) { return band(x); }},
        {"right", b, 1, [&](int x, int) { return band(b - 1 - x); }},
        {"top_left", b, b, [&](int x, int y) { return band(std::min(x, y)); }},
        {"top_right", b, b, [&](int x, int y) { return band(std::min(b - 1 - x, y)); }},
        {"bottom_left", b, b, [&](int x, int y) { return band(std::min(x, b - 1 - y)); }},
        {"bottom_right", b, b, [&](int x, int y) { return band(std::min(b - 1 - x, b - 1 - y)); }},
    };
    for (const auto& picture : pictures)
        if (!WritePicture(game, folder + picture.name, picture.width, picture.height, picture.colour))
            return false;
    return true;
}

// Five frames: normal, under the mouse, pressed, disabled, keyboard focus.
bool WriteClose(const std::string& game, const std::string& path)
{
    constexpr int side = 16;
    const uint32_t ink[5] = {0xFFC8A860u, 0xFFFFE8A0u, 0xFF8A7440u, 0xFF6C665Cu, 0xFFF0D890u};
    const std::string name = path.substr(path.rfind('/') + 1);
    std::string header = "{bitmap\n";
    for (int frame = 0; frame < 5; ++frame) {
        const std::string file = name + "_" + std::to_string(frame);
        const bool ok = WritePicture(game, path + "_" + std::to_string(frame), side, side, [&](int x, int y) {
            const bool cross = (std::abs(x - y) <= 1 || std::abs(x + y - (side - 1)) <= 1) && x > 2 && x < side - 3;
            return cross ? ink[frame] : 0xC010161Cu;
        });
        if (!ok)
            return false;
        header += "  {Frame \"" + file + ".tga\"}\n";
    }
    header += "}\n";
    return WriteFile(game, "resource" + path + ".ebm", header);
}

bool WriteKind(const std::string& game, const eKind& kind)
{
    const std::string path = std::string("/interface/skin/game/frame/") + kind.name + "/";
    const bool shadow = kind.border == 3 && kind.line == 0;
    if (!(shadow ? WriteShadow(game, path) : WriteBorder(game, path, kind)))
        return false;
    const Paint clear = [](int, int) { return kClear; };
    const Paint face = [&](int, int) { return kind.face; };
    const Paint gold = [&](int, int y) { return y == 0 ? kind.line : 0xC0302818u; };
    const struct
    {
        const char* name;
        int width, height;
        Paint colour;
    } pictures[] = {
        {"client", 8, 8, shadow ? clear : face},
        {"title_center", 4, 20, shadow ? clear : gold},
        {"title_left", 6, 20, shadow ? clear : gold},
        {"title_right", 6, 20, shadow ? clear : gold},
        {"top_left_corner", 8, 8, shadow ? clear : Paint([&](int x, int y) { return x < 2 || y < 2 ? kind.line : kClear; })},
        {"top_right_corner", 8, 8, shadow ? clear : Paint([&](int x, int y) { return x > 5 || y < 2 ? kind.line : kClear; })},
        {"bottom_left_corner", 8, 8, shadow ? clear : Paint([&](int x, int y) { return x < 2 || y > 5 ? kind.line : kClear; })},
        {"bottom_right_corner", 8, 8, shadow ? clear : Paint([&](int x, int y) { return x > 5 || y > 5 ? kind.line : kClear; })},
        {"header", 16, 24, shadow ? clear : Paint([&](int, int y) { return y == 23 ? kind.line : 0xC0202830u; })},
        {"title", 64, 20, shadow ? clear : gold},
        // A faint warm smudge, strongest at its centre.
        {"dirt", 164, 216, shadow ? clear : Paint([](int x, int y) {
             const float dx = (float(x) - 82.0f) / 82.0f, dy = (float(y) - 108.0f) / 108.0f;
             const float d = std::max(0.0f, 1.0f - std::sqrt(dx * dx + dy * dy));
             return uint32_t(std::lround(d * 40.0f)) << 24 | 0x302010u;
         })},
    };
    for (const auto& picture : pictures)
        if (!WritePicture(game, path + picture.name, picture.width, picture.height, picture.colour))
            return false;
    return WriteClose(game, path + "close");
}

} // namespace

bool WriteFramePictures(const std::string& gameFolder)
{
    for (const eKind& kind : kKinds)
        if (!WriteKind(gameFolder, kind))
            return false;
    return true;
}

} // namespace AssetTool
