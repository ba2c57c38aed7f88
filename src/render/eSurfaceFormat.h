// What surfaces know of each device format: its name, the surface flags a
// wrapped surface of that format receives, its bits per pixel and its
// channel masks (red, green, blue, alpha). Any other format is "UNKNOWN"
// with flags 0 and the default masks. Constant data; any thread.
#pragma once

#include "platform/gfx/eGfxEnums.h"

#include <cstdint>

namespace Render {

struct eChannelMasks
{
    uint32_t red = 0xFF;
    uint32_t green = 0xFF00;
    uint32_t blue = 0xFF0000;
    uint32_t alpha = 0;

    uint32_t All() const { return red | green | blue | alpha; }
    bool operator==(const eChannelMasks&) const = default;
};

struct eFormatInfo
{
    const char* name;
    uint32_t flags; // the surface flags of a wrapped surface
    int bits;       // per pixel
    eChannelMasks masks;
};

const eFormatInfo& GetFormatInfo(Gfx::eFormat format);
// DXT1 to DXT5.
bool IsCompressedFormat(Gfx::eFormat format);
// Bytes of one 4 x 4 block of a compressed format: 8 for DXT1, else 16.
inline int CompressedBlockBytes(Gfx::eFormat format) { return format == Gfx::FMT_DXT1 ? 8 : 16; }

} // namespace Render
