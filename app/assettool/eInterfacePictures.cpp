// The GUI's own pictures: the mouse cursors under "/interface/cursor/"
// (default, busy, hold, grenade_aim, resizer, splitter: 32 x 32 Targa pictures, each with
// a header giving its hot spot as the bitmap's axis), then the frame views'
// pictures. Every cursor is white with a black outline on transparent pixels.
// The four aim marks of direct control ("/interface/scene/aim_spot/": busy,
// ground, normal, target) are 24 x 24 white rings told apart by what lies
// inside; the HUD settings tint them by the aim's state.
#include "eAssetTool.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace AssetTool {

namespace {

constexpr int kSide = 32;
constexpr uint32_t kWhite = 0xFFFFFFFFu, kBlack = 0xFF000000u, kClear = 0;

struct ePoint
{
    float x, y;
};

bool InPolygon(const std::vector<ePoint>& polygon, float x, float y)
{
    bool inside = false;
    for (size_t i = 0, j = polygon.size() - 1; i < polygon.size(); j = i++) {
        const ePoint& a = polygon[i];
        const ePoint& b = polygon[j];
        if ((a.y > y) != (b.y > y) && x < (b.x - a.x) * (y - a.y) / (b.y - a.y) + a.x)
            inside = !inside;
    }
    return inside;
}

// A mask of the shape's pixels, then white inside and black on its outer rim.
std::string PaintShape(const std::function<bool(int x, int y)>& shape)
{
    std::vector<uint8_t> mask(kSide * kSide);
    for (int y = 0; y < kSide; ++y)
        for (int x = 0; x < kSide; ++x)
            mask[size_t(y) * kSide + x] = shape(x, y) ? 1 : 0;
    auto at = [&](int x, int y) { return x >= 0 && y >= 0 && x < kSide && y < kSide && mask[size_t(y) * kSide + x]; };
    return PaintTarga(kSide, kSide, [&](int x, int y) -> uint32_t {
        if (!at(x, y))
            return kClear;
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx)
                if (!at(x + dx, y + dy) || x == 0 || y == 0 || x == kSide - 1 || y == kSide - 1)
                    return kBlack;
        return kWhite;
    });
}

// A polygon's pixels by their centres.
std::function<bool(int, int)> Polygon(std::vector<ePoint> polygon)
{
    return [polygon](int x, int y) { return InPolygon(polygon, float(x) + 0.5f, float(y) + 0.5f); };
}

struct eCursor
{
    const char* name;
    int hotX, hotY;
    std::function<bool(int, int)> shape;
};

std::vector<eCursor> Cursors()
{
    // Double arrows along an axis, through the centre.
    auto doubleArrow = [](bool diagonal) {
        std::vector<ePoint> arrow = {{2, 16},  {9, 9},   {9, 13},  {23, 13}, {23, 9},
                                     {30, 16}, {23, 23}, {23, 19}, {9, 19},  {9, 23}};
        if (diagonal)
            for (ePoint& p : arrow) {
                // Turned by 45 degrees about the centre.
                const float x = p.x - 16, y = p.y - 16, c = std::sqrt(0.5f);
                p = {16 + (x - y) * c, 16 + (x + y) * c};
            }
        return Polygon(arrow);
    };
    return {
        {"default", 1, 1, Polygon({{1, 1}, {1, 23}, {7, 18}, {11, 27}, {15, 25}, {11, 17}, {18, 17}})},
        // An hourglass.
        {"busy", 16, 16, Polygon({{7, 2}, {25, 2}, {25, 6}, {18, 16}, {25, 26}, {25, 30}, {7, 30}, {7, 26}, {14, 16}, {7, 6}})},
        // A closed hand: the fist's block with four knuckles on top.
        {"hold", 16, 16,
         [](int x, int y) {
             const bool palm = x >= 8 && x <= 24 && y >= 12 && y <= 27;
             const int knuckle = (x - 8) % 4;
             const bool fingers = x >= 8 && x <= 23 && y >= 7 && y < 12 && knuckle != 3;
             const bool thumb = x >= 4 && x < 8 && y >= 14 && y <= 21;
             return palm || fingers || thumb;
         }},
        // The grenade's aim: a ring with a cross and the throw's arc above.
        {"grenade_aim", 16, 16,
         [](int x, int y) {
             const float dx = float(x) - 15.5f, dy = float(y) - 17.5f;
             const float r = std::sqrt(dx * dx + dy * dy);
             const bool ring = r >= 8.0f && r <= 10.5f;
             const bool cross = (std::fabs(dx) < 1.0f || std::fabs(dy) < 1.0f) && r < 5.5f;
             const float ax = float(x) - 15.5f, ay = float(y) - 16.0f;
             const float arc = std::sqrt(ax * ax + ay * ay * 4.0f);
             const bool over = y < 7 && arc >= 13.0f && arc <= 15.5f;
             return ring || cross || over;
         }},
        {"resizer", 16, 16, doubleArrow(true)},
        // A horizontal double arrow over a bar.
        {"splitter", 16, 16,
         [arrow = doubleArrow(false)](int x, int y) { return arrow(x, y) || (x >= 14 && x <= 17 && y >= 4 && y <= 27); }},
    };
}

} // namespace

namespace {

constexpr int kAimSide = 24;

// A ring; busy is broken into dashes, ground has a cross, target a dot.
uint32_t AimPixel(const std::string& kind, int x, int y)
{
    const float dx = float(x) - 11.5f, dy = float(y) - 11.5f;
    const float r = std::sqrt(dx * dx + dy * dy);
    if (std::fabs(r - 9.0f) < 1.2f) {
        if (kind == "busy" && (int(std::atan2(dy, dx) * 4.0f + 16.0f) % 2) == 0)
            return kClear;
        return kWhite;
    }
    if (kind == "ground" && r < 6.0f && (std::fabs(dx) < 0.8f || std::fabs(dy) < 0.8f))
        return kWhite;
    if (kind == "target" && r < 2.5f)
        return kWhite;
    return kClear;
}

} // namespace

bool WriteInterfacePictures(const std::string& gameFolder)
{
    bool ok = true;
    for (const char* kind : {"busy", "ground", "normal", "target"}) {
        const std::string base = std::string("resource/interface/scene/aim_spot/") + kind;
        const std::string header = std::string("{bitmap\n  {Frame \"") + kind + ".tga\"}\n}\n";
        ok = ok && WriteFile(gameFolder, base + ".tga",
                             PaintTarga(kAimSide, kAimSide, [kind](int x, int y) { return AimPixel(kind, x, y); })) &&
             WriteFile(gameFolder, base + ".ebm", header);
    }
    for (const eCursor& cursor : Cursors()) {
        const std::string base = std::string("resource/interface/cursor/") + cursor.name;
        const std::string header = "{bitmap\n  {Axis " + std::to_string(cursor.hotX) + " " + std::to_string(cursor.hotY) +
                                   "}\n  {Cursor 1}\n  {Frame \"" + cursor.name + ".tga\"}\n}\n";
        ok = ok && WriteFile(gameFolder, base + ".tga", PaintShape(cursor.shape)) &&
             WriteFile(gameFolder, base + ".ebm", header);
    }
    return ok && WriteFramePictures(gameFolder);
}

} // namespace AssetTool
