// Facts about formats, vertex formats and primitives, and pixel conversion.
//
// Pitches are tight (no row padding). Compressed formats are measured in
// rows of 4 x 4 blocks. Conversion goes through 32-bit A8R8G8B8 values;
// a format without a conversion answers false. Pure functions, any thread.
#pragma once

#include "platform/gfx/eGfxEnums.h"

#include <cstdint>

namespace Gfx {

struct eFormatInfo
{
    eFormat format;
    const char* name;     // "A8R8G8B8"
    uint32_t bitsPerPixel; // per pixel; 4 or 8 for the block formats
    bool compressed;       // 4 x 4 blocks
    bool depth;
    bool stencil;
};

// Null for a format the layer does not know.
const eFormatInfo* FindFormatInfo(eFormat format);
const char* FormatName(eFormat format); // "UNKNOWN" when not known

// Bytes of one row (of blocks, for compressed formats) of the width.
uint32_t RowPitch(eFormat format, uint32_t width);
// Rows (of blocks) of the height.
uint32_t RowCount(eFormat format, uint32_t height);
uint32_t SurfaceBytes(eFormat format, uint32_t width, uint32_t height);
// Mip levels of a full chain down to 1 x 1.
uint32_t FullMipCount(uint32_t width, uint32_t height);

// Size of one vertex of an FVF, 0 for an FVF without a position.
uint32_t FVFVertexSize(uint32_t fvf);
// Vertices (or indices) that the primitive count of the type uses.
uint32_t PrimitiveVertexCount(ePrimitiveType type, uint32_t primitiveCount);

// Whether the format's pixels convert to and from A8R8G8B8.
bool CanConvertPixels(eFormat format);
// count pixels of one row; missing channels read as 0 (alpha as 0xFF).
bool DecodePixels(eFormat format, const uint8_t* source, uint32_t count, uint32_t* argb);
bool EncodePixels(eFormat format, const uint32_t* argb, uint32_t count, uint8_t* destination);
// One 4 x 4 block of DXT1 to DXT5 into 16 A8R8G8B8 values, row by row.
bool DecodeBlock(eFormat format, const uint8_t* block, uint32_t argb[16]);

} // namespace Gfx
