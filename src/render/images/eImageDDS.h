// The DDS header and its pixel decoding, shared by the DDS codec and the
// texture it builds. Main thread.
#pragma once

#include "platform/gfx/eGfxEnums.h"

#include <cstdint>

namespace Bitmap::DDS {

constexpr uint32_t kMagic = 0x20534444; // "DDS "
constexpr uint32_t kHeaderSize = 124;

constexpr uint32_t kCapsMipmap = 0x400000;
constexpr uint32_t kCaps2Cubemap = 0x200;
constexpr uint32_t kCaps2Volume = 0x200000;

constexpr uint32_t kPixelAlphaPixels = 0x1;
constexpr uint32_t kPixelAlpha = 0x2;
constexpr uint32_t kPixelFourCC = 0x4;
constexpr uint32_t kPixelRGB = 0x40;
constexpr uint32_t kPixelLuminance = 0x20000;

// The 124 bytes behind the magic, as fields.
struct eHeader
{
    uint32_t size = 0;
    uint32_t flags = 0;
    uint32_t height = 0;
    uint32_t width = 0;
    uint32_t pitchOrLinearSize = 0;
    uint32_t depth = 0;
    uint32_t mipMapCount = 0;
    uint32_t pixelSize = 0;
    uint32_t pixelFlags = 0;
    uint32_t fourCC = 0;
    uint32_t bitCount = 0;
    uint32_t redMask = 0;
    uint32_t greenMask = 0;
    uint32_t blueMask = 0;
    uint32_t alphaMask = 0;
    uint32_t caps = 0;
    uint32_t caps2 = 0;
    uint32_t caps3 = 0;
    uint32_t caps4 = 0;

    void Parse(const uint8_t bytes[kHeaderSize]);
};

// Bytes of one level: compressed levels in 4 x 4 blocks, uncompressed rows
// rounded up to four bytes.
uint64_t LevelBytes(Gfx::eFormat format, uint32_t bitCount, uint32_t width, uint32_t height);
uint64_t RowBytes(Gfx::eFormat format, uint32_t bitCount, uint32_t width);

} // namespace Bitmap::DDS
