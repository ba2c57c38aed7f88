// The fixed textures the renderer and the bitmaps ask for by name:
// "/texture/common/checker" (shown for missing textures), "/texture/common/
// dummy" (the plain texture of r_modeSimple), the default environment cube
// "/texture/common/environment/default" and a four-frame animated texture
// "/texture/common/animated" with its header, and the tile of the visor
// outlines on the ground "/interface/scene/visor_border" (a white band
// fading out to both edges). DDS files are uncompressed
// A8R8G8B8 with full mip chains; the frames are 32-bit Targa files.
#include "eAssetTool.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace AssetTool {

namespace {

void Put32(std::string& out, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(char(v >> (8 * i)));
}

void Put16(std::string& out, uint32_t v)
{
    out.push_back(char(v));
    out.push_back(char(v >> 8));
}

// One mip level: width x height ARGB values, top row first.
struct eLevel
{
    int width;
    int height;
    std::vector<uint32_t> pixels;
};

// The next level: each pixel the average of its 2 x 2 block.
eLevel Halve(const eLevel& level)
{
    eLevel half{std::max(1, level.width / 2), std::max(1, level.height / 2), {}};
    half.pixels.resize(size_t(half.width) * half.height);
    for (int y = 0; y < half.height; ++y)
        for (int x = 0; x < half.width; ++x) {
            uint32_t sum[4] = {};
            for (int dy = 0; dy < 2; ++dy)
                for (int dx = 0; dx < 2; ++dx) {
                    const int sx = std::min(level.width - 1, x * 2 + dx), sy = std::min(level.height - 1, y * 2 + dy);
                    const uint32_t p = level.pixels[size_t(sy) * level.width + sx];
                    for (int c = 0; c < 4; ++c)
                        sum[c] += p >> (8 * c) & 0xFF;
                }
            uint32_t out = 0;
            for (int c = 0; c < 4; ++c)
                out |= (sum[c] + 2) / 4 << (8 * c);
            half.pixels[size_t(y) * half.width + x] = out;
        }
    return half;
}

std::vector<eLevel> MipChain(eLevel top)
{
    std::vector<eLevel> chain{std::move(top)};
    while (chain.back().width > 1 || chain.back().height > 1)
        chain.push_back(Halve(chain.back()));
    return chain;
}

// faces: 1 for a plain texture, 6 for a cube map (+x, -x, +y, -y, +z, -z).
std::string DDS(const std::vector<std::vector<eLevel>>& faces)
{
    const eLevel& top = faces[0][0];
    const uint32_t levels = uint32_t(faces[0].size());
    std::string out = "DDS ";
    Put32(out, 124);
    Put32(out, 0x1 | 0x2 | 0x4 | 0x8 | 0x1000 | 0x20000); // caps, height, width, pitch, pixel format, mip count
    Put32(out, uint32_t(top.height));
    Put32(out, uint32_t(top.width));
    Put32(out, uint32_t(top.width) * 4);
    Put32(out, 0);
    Put32(out, levels);
    out.append(44, '\0');
    Put32(out, 32);
    Put32(out, 0x41); // RGB with alpha
    Put32(out, 0);
    Put32(out, 32);
    Put32(out, 0xFF0000);
    Put32(out, 0xFF00);
    Put32(out, 0xFF);
    Put32(out, 0xFF000000);
    Put32(out, 0x1000 | 0x8 | 0x400000); // texture, complex, mipmap
    Put32(out, faces.size() == 6 ? 0x200 | 0xFC00 : 0);
    Put32(out, 0);
    Put32(out, 0);
    Put32(out, 0);
    for (const std::vector<eLevel>& face : faces)
        for (const eLevel& level : face)
            for (uint32_t p : level.pixels)
                Put32(out, p);
    return out;
}

// A 32-bit Targa, top row first.
std::string TGA(const eLevel& image)
{
    std::string out;
    out.push_back(0);
    out.push_back(0);
    out.push_back(2);
    out.append(9, '\0');
    Put16(out, uint32_t(image.width));
    Put16(out, uint32_t(image.height));
    out.push_back(32);
    out.push_back(0x20 | 8);
    for (uint32_t p : image.pixels)
        Put32(out, p);
    return out;
}

eLevel Paint(int width, int height, const std::function<uint32_t(int x, int y)>& colour)
{
    eLevel level{width, height, std::vector<uint32_t>(size_t(width) * height)};
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            level.pixels[size_t(y) * width + x] = colour(x, y);
    return level;
}

uint32_t Argb(float r, float g, float b)
{
    auto channel = [](float v) { return uint32_t(std::clamp(v, 0.0f, 1.0f) * 255.0f + 0.5f); };
    return 0xFF000000u | channel(r) << 16 | channel(g) << 8 | channel(b);
}

// The sky seen along a direction: dark ground, a pale horizon, blue above.
uint32_t Sky(float x, float y, float z)
{
    const float length = std::sqrt(x * x + y * y + z * z);
    const float up = z / length;
    if (up < 0.0f)
        return Argb(0.30f + 0.1f * up, 0.27f + 0.1f * up, 0.22f + 0.1f * up);
    return Argb(0.75f - 0.45f * up, 0.82f - 0.32f * up, 0.90f - 0.05f * up);
}

std::string EnvironmentCube()
{
    constexpr int side = 32;
    std::vector<std::vector<eLevel>> faces;
    for (int face = 0; face < 6; ++face)
        faces.push_back(MipChain(Paint(side, side, [face](int px, int py) {
            // Cube face coordinates in -1..1 through the texel centres.
            const float s = (px + 0.5f) / side * 2.0f - 1.0f, t = (py + 0.5f) / side * 2.0f - 1.0f;
            switch (face) {
            case 0: return Sky(1, -t, -s);
            case 1: return Sky(-1, -t, s);
            case 2: return Sky(s, 1, t);
            case 3: return Sky(s, -1, -t);
            case 4: return Sky(s, -t, 1);
            default: return Sky(-s, -t, -1);
            }
        })));
    return DDS(faces);
}

// Frame n lights quadrant n of a dark square, clockwise from the top left.
eLevel AnimationFrame(int n)
{
    constexpr int side = 64;
    return Paint(side, side, [n](int x, int y) {
        const int quadrant = y < side / 2 ? (x < side / 2 ? 0 : 1) : (x < side / 2 ? 3 : 2);
        const bool edge = x == 0 || y == 0 || x == side - 1 || y == side - 1;
        if (edge)
            return 0xFFFFFFFFu;
        return quadrant == n ? Argb(1.0f, 0.8f, 0.2f) : Argb(0.15f, 0.15f, 0.2f);
    });
}

// The wound decals of "/set/material.set": two scorch stages (a soft dark
// round mark, the heavy one nearly black with a red-hot rim) and a bullet
// hole with its bright rim, alpha falling off to the edge.
bool WriteDecalTextures(const std::string& gameFolder)
{
    auto round = [](uint32_t rgb, float edge, uint32_t rimRgb) {
        return TGA(Paint(32, 32, [=](int x, int y) {
            const float dx = (float(x) + 0.5f) / 16.0f - 1.0f, dy = (float(y) + 0.5f) / 16.0f - 1.0f;
            const float r = std::sqrt(dx * dx + dy * dy);
            if (r >= 1.0f)
                return 0x00000000u;
            const uint32_t alpha = uint32_t(std::clamp(255.0f * (1.0f - r * r), 0.0f, 255.0f));
            return alpha << 24 | (r > edge ? rimRgb : rgb);
        }));
    };
    const std::string folder = "resource/texture/decal/";
    return WriteFile(gameFolder, folder + "scorch_light.tga", round(0x202020u, 2.0f, 0)) &&
           WriteFile(gameFolder, folder + "scorch_heavy.tga", round(0x080604u, 0.8f, 0xC03010u)) &&
           WriteFile(gameFolder, folder + "hole.tga", round(0x000000u, 2.0f, 0)) &&
           WriteFile(gameFolder, folder + "hole_rim.tga", round(0x606060u, 0.6f, 0xB0B0A0u));
}

} // namespace

std::string PaintTarga(int width, int height, const std::function<uint32_t(int x, int y)>& colour)
{
    return TGA(Paint(width, height, colour));
}

bool WriteFixedTextures(const std::string& gameFolder)
{
    const std::string folder = "resource/texture/common/";
    const std::string checker = DDS({MipChain(Paint(64, 64, [](int x, int y) {
        return ((x / 8 + y / 8) & 1) ? 0xFFFF00FFu : 0xFF202020u;
    }))});
    const std::string dummy = TGA(Paint(4, 4, [](int, int) { return 0xFFFFFFFFu; }));
    std::string header = "{bitmap\n  {Animation Play Loop}\n";
    for (int n = 1; n <= 4; ++n)
        header += "  {Frame \"animated0" + std::to_string(n) + ".tga\" 250}\n";
    header += "}\n";
    bool ok = WriteFile(gameFolder, folder + "checker.dds", checker) &&
              WriteFile(gameFolder, folder + "dummy.tga", dummy) &&
              WriteFile(gameFolder, folder + "environment/default.dds", EnvironmentCube()) &&
              WriteFile(gameFolder, folder + "animated.ebm", header);
    for (int n = 1; ok && n <= 4; ++n)
        ok = WriteFile(gameFolder, folder + "animated0" + std::to_string(n) + ".tga", TGA(AnimationFrame(n - 1)));
    const std::string border = TGA(Paint(32, 16, [](int, int y) {
        const float across = std::fabs((float(y) + 0.5f) / 8.0f - 1.0f);
        const uint32_t alpha = uint32_t(std::clamp(255.0f * (1.0f - across * across), 0.0f, 255.0f));
        return alpha << 24 | 0x00FFFFFFu;
    }));
    ok = ok && WriteFile(gameFolder, "resource/interface/scene/visor_border.tga", border);
    return ok && WriteDecalTextures(gameFolder);
}

} // namespace AssetTool
