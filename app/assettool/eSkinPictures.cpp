// The widget pictures of the skins and the start page's title.
//
// Below "/interface/skin/game/": the five-frame picture-button strip
// "button/button" (frames 0 normal, 1 under the mouse, 2 pressed, 3
// disabled, 4 keyboard focus), the ten-frame check marks "checkbox/check"
// (checked, unchecked with a picture box, third state, and the alternative
// checked and unchecked marks, each for a dark and then a light face), the
// five-frame radio marks "radio/radio", and the scroll bar's and slider's
// parts under "scrollbar/" and "slider/" in both orientations ("h_" and
// "v_": the thumb "point" and the arrows "prev" and "next" as five-frame
// strips, "background", "filler", "side1" and "side2" as single pictures).
// The dialog boxes' close button "dialogbox/close" (a cross on a small face)
// and the combo box's drop button "combobox/button" (an arrow down) are
// five-frame strips like the picture buttons; "progress/bar" is the
// progress bars' picture (lighter at the top), and "splitter/" holds the
// splitters' one-pixel lines "splitter_vertical" and "splitter_horizontal".
// The property editor's browse button "dda_editor/browse" (three dots on a
// picture-button face), the tree view's connector lines under "treeview/"
// and the tree rows' pictures under "/interface/skin/editor/": the node
// "treeitem_node" (a small box with a plus) and the two-frame switch
// "treeitem_turn" (frame 0 on, frame 1 off).
// A strip is a bitmap header listing one Targa picture per frame. The title
// "/interface/pages/start/title" is a banner with clear rounded corners.
#include "eAssetTool.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <string>

namespace AssetTool {

namespace {

using Painter = std::function<uint32_t(int frame, int x, int y)>;

constexpr uint32_t kClear = 0;

// Fill and border colours of a widget face per button state frame.
struct eFace
{
    uint32_t fill, border;
};
constexpr eFace kFaces[5] = {
    {0xFF2F3A46u, 0xFF8A9AA8u}, // normal
    {0xFF3F5A74u, 0xFFC8D8E8u}, // under the mouse
    {0xFF1A222Bu, 0xFF6A7A88u}, // pressed
    {0xFF2A2C2Eu, 0xFF505458u}, // disabled
    {0xFF2F3A46u, 0xFFE8C860u}, // keyboard focus
};

// Inside a rectangle with corners rounded by the radius (pixel centres).
bool InRounded(int x, int y, int width, int height, float radius)
{
    const float px = float(x) + 0.5f, py = float(y) + 0.5f;
    const float cx = std::clamp(px, radius, float(width) - radius);
    const float cy = std::clamp(py, radius, float(height) - radius);
    const float dx = px - cx, dy = py - cy;
    return dx * dx + dy * dy <= radius * radius;
}

bool OnEdge(int x, int y, int width, int height)
{
    return x == 0 || y == 0 || x == width - 1 || y == height - 1;
}

// A rounded face with a one-pixel border of the frame's state colours.
uint32_t Face(int frame, int x, int y, int width, int height, float radius)
{
    if (!InRounded(x, y, width, height, radius))
        return kClear;
    const bool border = !InRounded(x - 1, y, width, height, radius) || !InRounded(x + 1, y, width, height, radius) ||
                        !InRounded(x, y - 1, width, height, radius) || !InRounded(x, y + 1, width, height, radius) ||
                        OnEdge(x, y, width, height);
    return border ? kFaces[frame].border : kFaces[frame].fill;
}

// One Targa picture per frame ("<name>_<n>.tga") and the header listing them.
bool WriteStrip(const std::string& game, const std::string& path, int frames, int width, int height,
                const Painter& paint)
{
    const std::string name = path.substr(path.rfind('/') + 1);
    std::string header = "{bitmap\n";
    for (int frame = 0; frame < frames; ++frame) {
        const std::string file = name + "_" + std::to_string(frame);
        if (!WritePicture(game, path + "_" + std::to_string(frame), width, height,
                          [&](int x, int y) { return paint(frame, x, y); }))
            return false;
        header += "  {Frame \"" + file + ".tga\"}\n";
    }
    header += "}\n";
    return WriteFile(game, "resource" + path + ".ebm", header);
}

// An arrow head pointing along the direction (0 up, 1 down, 2 left, 3 right)
// inside a square side x side.
bool InArrow(int direction, int x, int y, int side)
{
    const int c = side / 2;
    int along = 0, across = 0;
    switch (direction) {
    case 0: along = y; across = x; break;
    case 1: along = side - 1 - y; across = x; break;
    case 2: along = x; across = y; break;
    default: along = side - 1 - x; across = y; break;
    }
    const int tip = side / 3;
    const int depth = along - tip;
    return depth >= 0 && depth < side / 3 && std::abs(across - c) <= depth;
}

uint32_t MarkColour(bool lightFace)
{
    // Light marks on dark faces, dark marks on light ones.
    return lightFace ? 0xFF202830u : 0xFFF0E8D0u;
}

// The check picture's ten frames, 13 x 13, even frames for a dark face.
uint32_t Check(int frame, int x, int y)
{
    constexpr int side = 13;
    const uint32_t mark = MarkColour((frame & 1) != 0);
    const int kind = frame / 2;
    switch (kind) {
    case 0: { // checked: a tick
        const bool shortStroke = x >= 2 && x <= 5 && std::abs(y - (x + 4)) <= 1;
        const bool longStroke = x >= 5 && x <= 10 && std::abs(y - (14 - x)) <= 1;
        return shortStroke || longStroke ? mark : kClear;
    }
    case 1: // unchecked with a picture box: the empty box
        return OnEdge(x, y, side, side) ? mark : kClear;
    case 2: // third state: a square
        return x >= 3 && x <= 9 && y >= 3 && y <= 9 ? mark : kClear;
    case 3: // alternative checked: a cross in the box
        return OnEdge(x, y, side, side) || ((x == y || x == side - 1 - y) && x > 1 && x < side - 2) ? mark : kClear;
    default: // alternative unchecked: the box with a dot
        return OnEdge(x, y, side, side) || (x == 6 && y == 6) ? mark : kClear;
    }
}

// A radio mark per state: a ring, filled when pressed (selected).
uint32_t Radio(int frame, int x, int y)
{
    constexpr float centre = 6.5f;
    const float dx = float(x) + 0.5f - centre, dy = float(y) + 0.5f - centre;
    const float distance = std::sqrt(dx * dx + dy * dy);
    if (distance > 6.5f)
        return kClear;
    if (distance > 5.0f)
        return kFaces[frame].border;
    if (frame == 2 && distance <= 3.0f)
        return 0xFFF0E8D0u;
    return kFaces[frame].fill;
}

bool WriteScrollParts(const std::string& game)
{
    const std::string scroll = "/interface/skin/game/scrollbar/";
    const std::string slider = "/interface/skin/game/slider/";
    constexpr uint32_t kTrack = 0xC0141A20u, kTrackEdge = 0xFF404A54u, kFiller = 0xFFB89848u, kCap = 0xFF8A9AA8u;
    bool ok = true;
    for (int vertical = 0; vertical < 2; ++vertical) {
        const std::string o = vertical ? "v_" : "h_";
        // The track: darker along its long edges.
        auto track = [vertical](int x, int y) {
            const int across = vertical ? x : y;
            return across == 0 || across == 15 ? kTrackEdge : kTrack;
        };
        ok = ok && WritePicture(game, scroll + o + "background", 16, 16, track);
        ok = ok && WritePicture(game, slider + o + "background", 16, 16, track);
        // The scroll bar's thumb and arrows.
        const int thumbW = vertical ? 16 : 24, thumbH = vertical ? 24 : 16;
        ok = ok && WriteStrip(game, scroll + o + "point", 5, thumbW, thumbH,
                              [=](int f, int x, int y) { return Face(f, x, y, thumbW, thumbH, 3.0f); });
        for (int next = 0; next < 2; ++next) {
            const int direction = vertical ? (next ? 1 : 0) : (next ? 3 : 2);
            ok = ok && WriteStrip(game, scroll + o + (next ? "next" : "prev"), 5, 16, 16, [=](int f, int x, int y) {
                const uint32_t face = Face(f, x, y, 16, 16, 2.0f);
                return face != kClear && InArrow(direction, x, y, 16) ? 0xFFF0E8D0u : face;
            });
        }
        // The slider's thumb, filler and end caps.
        const int knobW = vertical ? 16 : 10, knobH = vertical ? 10 : 16;
        ok = ok && WriteStrip(game, slider + o + "point", 5, knobW, knobH,
                              [=](int f, int x, int y) { return Face(f, x, y, knobW, knobH, 2.0f); });
        ok = ok && WritePicture(game, slider + o + "filler", 16, 16, [vertical](int x, int y) {
            const int across = vertical ? x : y;
            return across >= 3 && across <= 12 ? kFiller : kClear;
        });
        const int capW = vertical ? 16 : 4, capH = vertical ? 4 : 16;
        for (const char* side : {"side1", "side2"})
            ok = ok && WritePicture(game, slider + o + side, capW, capH, [](int, int) { return kCap; });
    }
    return ok;
}

// The banner: a dark olive field darkening downward, a gold rim and a
// chevron emblem at its centre.
uint32_t Title(int x, int y)
{
    constexpr int width = 384, height = 96;
    if (!InRounded(x, y, width, height, 12.0f))
        return kClear;
    if (!InRounded(x - 3, y - 3, width - 6, height - 6, 9.0f))
        return 0xFFC8A860u;
    const int dx = std::abs(x - width / 2), dy = y - height / 2;
    const bool chevron = dx < 60 && std::abs(dy + 10 - dx / 2) <= 5;
    if (chevron)
        return 0xFFE8D090u;
    const int shade = 72 - y * 40 / height;
    return 0xFF000000u | uint32_t(shade) << 16 | uint32_t(shade + 8) << 8 | uint32_t(shade / 2);
}

bool WriteDialogParts(const std::string& game)
{
    const std::string skin = "/interface/skin/game/";
    constexpr uint32_t kMark = 0xFFF0E8D0u;
    auto close = [](int f, int x, int y) {
        const uint32_t face = Face(f, x, y, 12, 12, 2.0f);
        const bool cross = x >= 3 && x <= 8 && (x == y || x == 11 - y);
        return face != kClear && cross ? kMark : face;
    };
    auto drop = [](int f, int x, int y) {
        const uint32_t face = Face(f, x, y, 16, 16, 2.0f);
        return face != kClear && InArrow(1, x, y, 16) ? kMark : face;
    };
    auto bar = [](int, int y) {
        const int shade = 0xE0 - y * 6;
        return 0xFF000000u | uint32_t(shade) << 16 | uint32_t(shade) << 8 | uint32_t(shade);
    };
    auto line = [](int x, int y) { return (x + y) % 2 ? 0xFF404A54u : 0xFF8A9AA8u; };
    return WriteStrip(game, skin + "dialogbox/close", 5, 12, 12, close) &&
           WriteStrip(game, skin + "combobox/button", 5, 16, 16, drop) &&
           WritePicture(game, skin + "progress/bar", 16, 16, bar) &&
           WritePicture(game, skin + "splitter/splitter_vertical", 1, 8, line) &&
           WritePicture(game, skin + "splitter/splitter_horizontal", 8, 1, line);
}

bool WriteEditorParts(const std::string& game)
{
    const std::string skin = "/interface/skin/game/";
    const std::string editor = "/interface/skin/editor/";
    constexpr uint32_t kMark = 0xFFF0E8D0u, kLine = 0xFF8A9AA8u;
    auto browse = [](int f, int x, int y) {
        const uint32_t face = Face(f, x, y, 16, 16, 2.0f);
        const bool dot = y >= 10 && y <= 11 && (x == 4 || x == 5 || x == 7 || x == 8 || x == 10 || x == 11);
        return face != kClear && dot ? kMark : face;
    };
    auto node = [](int x, int y) {
        if (OnEdge(x, y, 9, 9))
            return kLine;
        return (x == 4 && y >= 2 && y <= 6) || (y == 4 && x >= 2 && x <= 6) ? kMark : kClear;
    };
    auto turn = [](int f, int x, int y) {
        if (OnEdge(x, y, 11, 11))
            return kLine;
        const bool inner = x >= 3 && x <= 7 && y >= 3 && y <= 7;
        return inner ? (f == 0 ? 0xFF60C060u : 0xFF603030u) : kClear;
    };
    return WriteStrip(game, skin + "dda_editor/browse", 5, 16, 16, browse) &&
           WritePicture(game, skin + "treeview/connector_horizontal", 8, 1, [](int, int) { return kLine; }) &&
           WritePicture(game, skin + "treeview/connector_vertical", 1, 8, [](int, int) { return kLine; }) &&
           WritePicture(game, editor + "treeitem_node", 9, 9, node) &&
           WriteStrip(game, editor + "treeitem_turn", 2, 11, 11, turn);
}

} // namespace

// The options window's background: a dark panel with a lighter rim, its
// title strip a shade brighter; the frame inside it sits at (104, 128). The
// mods page's arrows point right and left in a light triangle.
static bool WriteOptionsPictures(const std::string& game)
{
    constexpr int kWidth = 800, kHeight = 580;
    auto panel = [](int x, int y) -> uint32_t {
        if (x < 100 || y < 124 || x >= 783 || y >= 567)
            return 0;
        if (x < 102 || y < 126 || x >= 781 || y >= 565)
            return 0xFFB0A070u;
        return y < 211 ? 0xF0383830u : 0xF0202420u;
    };
    auto arrow = [](bool right) {
        return [right](int x, int y) -> uint32_t {
            const int along = right ? x : 23 - x;
            const int half = std::abs(y - 12);
            return along >= 4 && along <= 20 && half <= (20 - along) * 3 / 4 ? 0xFFE0D090u : 0;
        };
    };
    return WritePicture(game, "/interface/pages/options/bkg", kWidth, kHeight, panel) &&
           WritePicture(game, "/interface/pages/multi/order_right", 24, 24, arrow(true)) &&
           WritePicture(game, "/interface/pages/multi/order_left", 24, 24, arrow(false));
}

bool WriteSkinPictures(const std::string& gameFolder)
{
    const std::string skin = "/interface/skin/game/";
    return WriteStrip(gameFolder, skin + "button/button", 5, 96, 24,
                      [](int f, int x, int y) { return Face(f, x, y, 96, 24, 4.0f); }) &&
           WriteStrip(gameFolder, skin + "checkbox/check", 10, 13, 13, &Check) &&
           WriteStrip(gameFolder, skin + "radio/radio", 5, 13, 13, &Radio) && WriteScrollParts(gameFolder) &&
           WriteDialogParts(gameFolder) && WriteEditorParts(gameFolder) &&
           WritePicture(gameFolder, "/interface/pages/start/title", 384, 96, &Title) && WriteOptionsPictures(gameFolder);
}

} // namespace AssetTool
