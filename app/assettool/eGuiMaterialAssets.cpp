// The interface materials' data: the sepia toning picture
// "/interface/scene/minimap/sepia" (256 x 4, each column the tone of one
// brightness from black on the left to white on the right), one material
// file of each interface kind ("/interface/material/progress.mtl" over the
// progress mask "progress_mask", whose alpha grows from left to right so
// that Alpharef sets how much of it shows; "/interface/material/grayscale.mtl"
// over the start page's title) and the start page title's own sepia material
// "/interface/pages/start/title.mtl". The frame sheets' tab pictures under
// "/interface/skin/game/sheet_menu/": active and passive caps and middles
// (the active ones lighter and 2 pixels taller) and the divider line.
#include "eAssetTool.h"

#include <algorithm>
#include <cstdint>
#include <string>

namespace AssetTool {

namespace {

constexpr int kToneWidth = 256;

uint32_t Argb(int a, int r, int g, int b)
{
    return uint32_t(a) << 24 | uint32_t(r) << 16 | uint32_t(g) << 8 | uint32_t(b);
}

// Warm browns toward an old paper white.
uint32_t Tone(int brightness)
{
    return Argb(255, 40 + brightness * 200 / 255, 24 + brightness * 196 / 255, 10 + brightness * 170 / 255);
}

const char kProgressMaterial[] = R"(; The progress mask: Alpharef out of 255 of it shows, from the left.
{material "gui.progress"
	{Diffuse "/interface/material/progress_mask"}
	{Blend BLEND}
	{Alpharef 127}
}
)";

const char kGrayscaleMaterial[] = R"(; The start page's title without its colours.
{material "gui.grayscale"
	{Diffuse "/interface/pages/start/title"}
	{Blend BLEND}
}
)";

const char kTitleMaterial[] = R"(; The start page's title, toned like an old photograph.
{material "gui.sepia"
	{Diffuse "/interface/pages/start/title"}
	{Blend BLEND}
}
)";

// A tab part: a face with a light top edge; caps round off their outer corner.
uint32_t TabPixel(bool active, int part, int x, int y, int width, int height)
{
    const int top = active ? 0 : 2;
    if (y < top)
        return 0;
    if (part != 1) {
        // The cap's outer column stops short of the top corner.
        const int outer = part == 0 ? 0 : width - 1;
        if (x == outer && y < top + 2)
            return 0;
    }
    if (y == top || (part == 0 && x == 0) || (part == 2 && x == width - 1))
        return active ? Argb(255, 0xE8, 0xD8, 0xA0) : Argb(255, 0x8A, 0x9A, 0xA8);
    const int shade = (active ? 0x50 : 0x30) - (y - top) * 16 / std::max(1, height - top);
    return Argb(255, shade, shade + 10, shade + 20);
}

bool WriteSheetTabs(const std::string& game)
{
    const std::string folder = "/interface/skin/game/sheet_menu/";
    constexpr int kHeight = 22, kCap = 6, kCentre = 8;
    const char* names[3] = {"left", "center", "right"};
    for (bool active : {true, false})
        for (int part = 0; part < 3; ++part) {
            const int width = part == 1 ? kCentre : kCap;
            const std::string name = std::string(active ? "active_" : "passive_") + names[part];
            if (!WritePicture(game, folder + name, width, kHeight,
                              [=](int x, int y) { return TabPixel(active, part, x, y, width, kHeight); }))
                return false;
        }
    return WritePicture(game, folder + "divider", 8, kHeight,
                        [](int, int y) { return y == kHeight - 1 ? Argb(255, 0xE8, 0xD8, 0xA0) : 0u; });
}

} // namespace

bool WriteGuiMaterials(const std::string& gameFolder)
{
    return WritePicture(gameFolder, "/interface/scene/minimap/sepia", kToneWidth, 4,
                        [](int x, int) { return Tone(x); }) &&
           WritePicture(gameFolder, "/interface/material/progress_mask", 64, 8,
                        [](int x, int y) {
                            const int shade = y == 0 || y == 7 ? 0x60 : 0xC0;
                            return Argb(1 + x * 254 / 63, 0x30, shade, 0x40);
                        }) &&
           WriteFile(gameFolder, "resource/interface/material/progress.mtl", kProgressMaterial) &&
           WriteFile(gameFolder, "resource/interface/material/grayscale.mtl", kGrayscaleMaterial) &&
           WriteFile(gameFolder, "resource/interface/pages/start/title.mtl", kTitleMaterial) &&
           WriteSheetTabs(gameFolder);
}

} // namespace AssetTool
