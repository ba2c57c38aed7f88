// The pixel formats surfaces know, by their device format numbers.
//
// For each format the table gives its name, the surface flags a wrapped
// surface of that format receives, its bits per pixel and its channel masks
// (red, green, blue, alpha). Any other number is "UNKNOWN" with flags 0 and
// the default masks. Constant data; any thread.
#pragma once

#include <cstdint>

namespace Render {

constexpr uint32_t MakeFourCC(char a, char b, char c, char d)
{
    return uint32_t(uint8_t(a)) | uint32_t(uint8_t(b)) << 8 | uint32_t(uint8_t(c)) << 16 | uint32_t(uint8_t(d)) << 24;
}

enum eFormat : uint32_t
{
    FORMAT_UNKNOWN = 0,
    FORMAT_A8R8G8B8 = 21,
    FORMAT_X8R8G8B8 = 22,
    FORMAT_R5G6B5 = 23,
    FORMAT_X1R5G5B5 = 24,
    FORMAT_A1R5G5B5 = 25,
    FORMAT_A4R4G4B4 = 26,
    FORMAT_D16_LOCKABLE = 70,
    FORMAT_D32 = 71,
    FORMAT_D15S1 = 73,
    FORMAT_D24S8 = 75,
    FORMAT_D24X8 = 77,
    FORMAT_D16 = 80,
    FORMAT_INDEX16 = 101,
    FORMAT_R16F = 111,
    FORMAT_R32F = 114,
    FORMAT_DXT1 = MakeFourCC('D', 'X', 'T', '1'),
    FORMAT_DXT2 = MakeFourCC('D', 'X', 'T', '2'),
    FORMAT_DXT3 = MakeFourCC('D', 'X', 'T', '3'),
    FORMAT_DXT4 = MakeFourCC('D', 'X', 'T', '4'),
    FORMAT_DXT5 = MakeFourCC('D', 'X', 'T', '5'),
};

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

const eFormatInfo& GetFormatInfo(uint32_t format);
inline bool IsCompressedFormat(uint32_t format)
{
    return format == FORMAT_DXT1 || format == FORMAT_DXT2 || format == FORMAT_DXT3 || format == FORMAT_DXT4 ||
           format == FORMAT_DXT5;
}
// Bytes of one 4 x 4 block of a compressed format: 8 for DXT1, else 16.
inline int CompressedBlockBytes(uint32_t format) { return format == FORMAT_DXT1 ? 8 : 16; }

} // namespace Render
