// The textures the shipped material files name ("/material/*.mtl"), under
// "/texture/material/": stone, leaves with a cut-out alpha, dirt whose alpha
// lets grass through, grass, a lightmap, metal with its reflection mask,
// the stone's normal and specular maps, the water's ripple normals, and a
// four-frame flag animated one texture per frame (its ".ebm" header).
// 32-bit Targa files, 64 x 64 (the flag frames 32 x 32).
#include "eAssetTool.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>

namespace AssetTool {

namespace {

uint32_t Argb(int a, int r, int g, int b)
{
    auto byte = [](int v) { return uint32_t(std::clamp(v, 0, 255)); };
    return byte(a) << 24 | byte(r) << 16 | byte(g) << 8 | byte(b);
}

// A repeatable value noise in 0..1 over integer cells.
float Noise(int x, int y, int seed)
{
    uint32_t h = uint32_t(x) * 374761393u + uint32_t(y) * 668265263u + uint32_t(seed) * 2246822519u;
    h = (h ^ (h >> 13)) * 1274126177u;
    return float((h ^ (h >> 16)) & 0xFFFF) / 65535.0f;
}

// Noise smoothed over cells of the size, wrapping at 64 so the textures tile.
float Smooth(int x, int y, int cell, int seed)
{
    const int cells = 64 / cell;
    const float fx = float(x) / cell, fy = float(y) / cell;
    const int x0 = int(fx), y0 = int(fy);
    const float tx = fx - x0, ty = fy - y0;
    auto at = [&](int cx, int cy) { return Noise(cx % cells, cy % cells, seed); };
    const float top = at(x0, y0) * (1 - tx) + at(x0 + 1, y0) * tx;
    const float bottom = at(x0, y0 + 1) * (1 - tx) + at(x0 + 1, y0 + 1) * tx;
    return top * (1 - ty) + bottom * ty;
}

uint32_t Stone(int x, int y)
{
    // Courses of blocks with darker joints.
    const int row = y / 16;
    const int shifted = (x + (row % 2) * 16) % 64;
    const bool joint = y % 16 == 0 || shifted % 32 == 0;
    const int grey = int(110 + 60 * Smooth(x, y, 8, 1)) - (joint ? 50 : 0);
    return Argb(255, grey + 8, grey, grey - 10);
}

uint32_t Leaves(int x, int y)
{
    // Four overlapping round leaves; between them nothing (alpha 0).
    const int centres[4][2] = {{18, 18}, {46, 20}, {20, 46}, {44, 44}};
    for (const auto& c : centres) {
        const int dx = x - c[0], dy = y - c[1];
        if (dx * dx + dy * dy < 14 * 14) {
            const int shade = int(60 * Smooth(x, y, 8, 2));
            return Argb(255, 40 + shade / 2, 110 + shade, 30);
        }
    }
    return Argb(0, 40, 90, 30);
}

uint32_t Dirt(int x, int y)
{
    const float patch = Smooth(x, y, 16, 3);
    const int brown = int(90 + 50 * Smooth(x, y, 4, 4));
    return Argb(patch > 0.5f ? 255 : 0, brown + 30, brown, brown - 40);
}

uint32_t Grass(int x, int y)
{
    const int green = int(120 + 70 * Smooth(x, y, 4, 5));
    return Argb(255, green / 3, green, green / 4);
}

uint32_t Lightmap(int x, int y)
{
    // Bright in the middle, darker toward the edges, as light through a window falls.
    const float dx = (x - 31.5f) / 32.0f, dy = (y - 31.5f) / 32.0f;
    const int light = int(255 * std::clamp(1.0f - 0.6f * std::sqrt(dx * dx + dy * dy), 0.3f, 1.0f));
    return Argb(255, light, light, light - 20);
}

uint32_t Metal(int x, int y)
{
    const int grey = int(120 + 30 * Smooth(x, y, 32, 6) + 10 * Noise(x, y, 7));
    return Argb(255, grey - 10, grey, grey + 15);
}

uint32_t MetalMask(int x, int)
{
    // Polished bands between dull ones.
    return (x / 8) % 2 ? Argb(255, 255, 255, 255) : Argb(255, 60, 60, 60);
}

// A normal map as the texture stores it: each axis from -1..1 into 0..255.
uint32_t Normal(float nx, float ny)
{
    const float nz = std::sqrt(std::max(0.0f, 1.0f - nx * nx - ny * ny));
    return Argb(255, int(127.5f + 127.5f * nx), int(127.5f + 127.5f * ny), int(127.5f + 127.5f * nz));
}

uint32_t StoneNormal(int x, int y)
{
    // The joints of the stone's courses slope down into their groove.
    const int row = y / 16;
    const int shifted = (x + (row % 2) * 16) % 64;
    const float tilt = 0.6f;
    if (y % 16 == 0)
        return Normal(0.0f, -tilt);
    if (y % 16 == 1)
        return Normal(0.0f, tilt);
    if (shifted % 32 == 0)
        return Normal(-tilt, 0.0f);
    if (shifted % 32 == 1)
        return Normal(tilt, 0.0f);
    return Normal(0.2f * (Smooth(x, y, 8, 8) - 0.5f), 0.2f * (Smooth(x, y, 8, 9) - 0.5f));
}

uint32_t StoneSpecular(int x, int y)
{
    // Worn faces shine, the joints do not.
    const int row = y / 16;
    const bool joint = y % 16 == 0 || (x + (row % 2) * 16) % 32 == 0;
    const int shine = joint ? 20 : int(120 + 100 * Smooth(x, y, 16, 10));
    return Argb(255, shine, shine, shine);
}

uint32_t WaterRipples(int x, int y)
{
    // Crossing waves that wrap at the texture's edges.
    const float k = 2.0f * 3.14159265f / 64.0f;
    return Normal(0.35f * std::sin(k * float(2 * x + y)), 0.35f * std::cos(k * float(x - 3 * y)));
}

uint32_t FlagFrame(int frame, int x, int y)
{
    // Stripes shifted by the frame, in the four colours of the frames.
    static const uint32_t colours[4] = {0xFFC02020u, 0xFF20A040u, 0xFF2040C0u, 0xFFE0C020u};
    const bool stripe = ((x + y / 2 + frame * 4) / 8) % 2 == 0;
    return stripe ? colours[frame] : (colours[frame] & 0xFF7F7F7Fu) | 0xFF000000u;
}

} // namespace

bool WriteMaterialTextures(const std::string& gameFolder)
{
    const std::string folder = "resource/texture/material/";
    struct
    {
        const char* name;
        uint32_t (*paint)(int, int);
    } textures[] = {{"stone.tga", &Stone},   {"leaves.tga", &Leaves},     {"dirt.tga", &Dirt},
                    {"grass.tga", &Grass},   {"lightmap.tga", &Lightmap}, {"metal.tga", &Metal},
                    {"metal_mask.tga", &MetalMask}, {"stone_normal.tga", &StoneNormal},
                    {"stone_specular.tga", &StoneSpecular}, {"water_ripples.tga", &WaterRipples}};
    for (const auto& texture : textures)
        if (!WriteFile(gameFolder, folder + texture.name, PaintTarga(64, 64, texture.paint)))
            return false;
    std::string header = "{bitmap\n  {TextureAnimation 1}\n  {Animation Play Loop}\n";
    for (int frame = 0; frame < 4; ++frame) {
        const std::string name = "flag0" + std::to_string(frame + 1) + ".tga";
        header += "  {Frame \"" + name + "\" 200}\n";
        const auto paint = [frame](int x, int y) { return FlagFrame(frame, x, y); };
        if (!WriteFile(gameFolder, folder + name, PaintTarga(32, 32, paint)))
            return false;
    }
    header += "}\n";
    return WriteFile(gameFolder, folder + "flag.ebm", header);
}

} // namespace AssetTool
