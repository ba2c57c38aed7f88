// The demo map's ground, "/map/demo/land.ply": the big-mesh terrain of
// eMapMesh (320 x 320 quads, 512 m a side, six buildings) and its four
// textures beside it: grass, the road's dirt, plastered walls, roof tiles.
#include "eAssetTool.h"
#include "eMapMesh.h"

#include <cstdint>
#include <string>

namespace AssetTool {

namespace {

// A repeatable speckle from the pixel's coordinates.
uint32_t Speckle(int x, int y)
{
    uint32_t h = uint32_t(x) * 73856093u ^ uint32_t(y) * 19349663u;
    h ^= h >> 13;
    h *= 0x5bd1e995u;
    return (h ^ (h >> 15)) & 0x1F;
}

uint32_t Argb(uint32_t r, uint32_t g, uint32_t b)
{
    return 0xFF000000u | r << 16 | g << 8 | b;
}

uint32_t Grass(int x, int y)
{
    const uint32_t s = Speckle(x, y);
    return Argb(60 + s, 110 + s * 2, 40 + s / 2);
}

uint32_t Dirt(int x, int y)
{
    const uint32_t s = Speckle(x, y);
    return Argb(120 + s * 2, 95 + s, 60 + s / 2);
}

uint32_t Wall(int x, int y)
{
    const uint32_t s = Speckle(x, y) / 2;
    const bool joint = y % 16 == 0 || (x + (y / 16) * 8) % 32 == 0;
    return joint ? Argb(150, 140, 125) : Argb(215 + s, 205 + s, 185 + s);
}

uint32_t Roof(int x, int y)
{
    const uint32_t s = Speckle(x, y) / 2;
    const bool gap = y % 8 == 0 || (x + (y / 8) * 4) % 16 == 0;
    return gap ? Argb(90, 30, 25) : Argb(165 + s, 60 + s, 45);
}

} // namespace

bool WriteMaps(const std::string& gameFolder)
{
    struct eTexture
    {
        const char* file;
        uint32_t (*colour)(int x, int y);
    };
    const eTexture textures[] = {{"grass.tga", &Grass}, {"dirt.tga", &Dirt}, {"wall.tga", &Wall}, {"roof.tga", &Roof}};
    bool ok = WriteFile(gameFolder, "resource/map/demo/land.ply", MapMeshFile(eMapLayout()));
    for (const eTexture& texture : textures)
        ok = ok && WriteFile(gameFolder, std::string("resource/map/demo/") + texture.file,
                             PaintTarga(64, 64, texture.colour));
    return ok;
}

} // namespace AssetTool
