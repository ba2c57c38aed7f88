// The heightmap block and the grass map block as bytes: writers that lay a
// block out field by field, for the asset tool and the tests.
//
// Heightmap block, little-endian: cell size (byte), version (byte), width
// and height (int16), offset x and y (float); version 2 then carries the
// string maps "MAP0" (terrain_pp names) and "MAP1" (terrain_fx names), each
// a tag, an entry count byte and {code byte, length-prefixed name} entries,
// and the marker "GRID"; then the cells row by row: int16 height and two
// code bytes (versions 1 and 2) or one legacy code byte (version 0).
//
// Grass map block: "GRAS", optionally "PMAP" with a uint32 count and the
// pattern names, the cell rectangle (four int32), the cell size (float) and
// four bytes per cell. The writers know nothing of the engine and write
// what they are told, malformed layouts included; the engine's readers
// check everything.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace HeightmapFile {

class eWriter
{
public:
    void U8(uint8_t v) { bytes.push_back(char(v)); }
    void U16(uint16_t v) { Raw(&v, 2); }
    void I16(int16_t v) { Raw(&v, 2); }
    void U32(uint32_t v) { Raw(&v, 4); }
    void I32(int32_t v) { Raw(&v, 4); }
    void F32(float v) { Raw(&v, 4); }
    void Tag(const char (&tag)[5]) { bytes.append(tag, 4); }
    // One length byte, or 255 and a three-byte length.
    void String(const std::string& text)
    {
        if (text.size() < 255) {
            U8(uint8_t(text.size()));
        } else {
            U8(255);
            const uint32_t n = uint32_t(text.size());
            U8(uint8_t(n)), U8(uint8_t(n >> 8)), U8(uint8_t(n >> 16));
        }
        bytes += text;
    }

    void Header(uint8_t cellSize, uint8_t version, int16_t width, int16_t height, float offsetX, float offsetY)
    {
        U8(cellSize), U8(version), I16(width), I16(height), F32(offsetX), F32(offsetY);
    }
    // A string map: its tag and {code, name} entries.
    void Map(const char (&tag)[5], const std::vector<std::pair<uint8_t, std::string>>& entries)
    {
        Tag(tag);
        U8(uint8_t(entries.size()));
        for (const auto& [code, name] : entries)
            U8(code), String(name);
    }
    void Grid() { Tag("GRID"); }
    void Cell(int16_t height, uint8_t ppCode, uint8_t fxCode) { I16(height), U8(ppCode), U8(fxCode); }
    void LegacyCell(int16_t height, uint8_t code) { I16(height), U8(code); }

    std::string bytes;

private:
    void Raw(const void* p, size_t n) { bytes.append(static_cast<const char*>(p), n); }
};

// One grass map cell as stored: pattern in bits 0-11 and model in bits 12-15
// of the first word, then the rotation and the flags (8: grass).
struct eGrassCell
{
    uint16_t patternAndModel = 0;
    uint8_t rotation = 0;
    uint8_t flags = 0;
};

inline std::string GrassMap(const std::vector<std::string>* patterns, int32_t x0, int32_t y0, int32_t x1, int32_t y1,
                            float cellSize, const std::vector<eGrassCell>& cells)
{
    eWriter w;
    w.Tag("GRAS");
    if (patterns) {
        w.Tag("PMAP");
        w.U32(uint32_t(patterns->size()));
        for (const std::string& name : *patterns)
            w.String(name);
    }
    w.I32(x0), w.I32(y0), w.I32(x1), w.I32(y1);
    w.F32(cellSize);
    for (const eGrassCell& cell : cells)
        w.U16(cell.patternAndModel), w.U8(cell.rotation), w.U8(cell.flags);
    return w.bytes;
}

} // namespace HeightmapFile
