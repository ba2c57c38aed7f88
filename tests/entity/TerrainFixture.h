// Land pieces for tests: heightmap blocks written from a height function and
// read into a heightmap, and a territory whose ground is such a piece.
#pragma once

#include "entity/terrain/eHeightmap.h"
#include "entity/terrain/eHeightmapFile.h"
#include "entity/terrain/eTerritory.h"
#include "geometry/eMatrix.h"
#include "io/eIOStreamMemory.h"

#include <cmath>
#include <functional>
#include <string>

namespace TerrainTest {

using eHeightFn = std::function<float(float x, float y)>;

// A version-1 block of width x height cells whose cell (i, j) is the ground
// at world (x0 + cell i, y0 + cell j); codes (1, 1) unless the code function
// says otherwise.
inline std::string PieceBlock(int width, int height, float x0, float y0, const eHeightFn& ground, int cellSize = 10,
                              const std::function<std::pair<int, int>(int, int)>& codes = nullptr)
{
    HeightmapFile::eWriter w;
    w.Header(uint8_t(cellSize), 1, int16_t(width), int16_t(height), -x0, -y0);
    for (int j = 0; j < height; ++j)
        for (int i = 0; i < width; ++i) {
            const auto [pp, fx] = codes ? codes(i, j) : std::pair<int, int>(1, 1);
            w.Cell(int16_t(std::floor(ground(x0 + float(i * cellSize), y0 + float(j * cellSize)))), uint8_t(pp),
                   uint8_t(fx));
        }
    return w.bytes;
}

inline eRefPtr<Terrain::eHeightmap> ReadPiece(std::string bytes, const std::string& name = "/t/piece.hmp")
{
    eRefPtr<Terrain::eHeightmap> map = eRefPtr<Terrain::eHeightmap>::Adopt(new Terrain::eHeightmap());
    map->name = name;
    IO::eBufferStream stream(bytes.data(), uint32_t(bytes.size()), -1);
    map->Read(stream);
    return map;
}

// A fresh territory whose landscape is the piece merged unmoved.
inline void GroundFrom(int width, int height, float x0, float y0, const eHeightFn& ground)
{
    Terrain::CreateTerritory();
    eRefPtr<Terrain::eHeightmap> piece = ReadPiece(PieceBlock(width, height, x0, y0, ground));
    Terrain::GetTerritory()->GetHeightmap().Merge(*piece, Vector3(0, 0, 0), Matrix34::Identity, nullptr);
}

} // namespace TerrainTest
