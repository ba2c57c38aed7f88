/*
 * Checks pixel formats built from channel masks, from the format table through to single pixels.
 * Shifts, widths and byte counts are derived from the masks, and conversion and reading rest on
 * them in turn. Expected values are written out as numbers, so a change in rounding or widening
 * shows up as a failed case.
 */
#include "render/images/ePixelFormat.h"
#include "render/eSurfaceFormat.h"

#include <gtest/gtest.h>

namespace {

using namespace Render;
using namespace Gfx;

TEST(PixelFormat, FormatTable)
{
    struct Case
    {
        Gfx::eFormat format;
        const char* name;
        uint32_t flags;
        int bits;
        eChannelMasks masks;
        int bytes; // bytes per pixel by the masks
    };
    // Formats listed without colour masks share this default set, for which the byte count is 3
    // whatever the bits column says: D24S8 has 32 bits and still gives 3.
    const eChannelMasks def{};
    const Case cases[] = {
        {FMT_A8R8G8B8, "A8R8G8B8", 1, 32, {0xFF0000, 0xFF00, 0xFF, 0xFF000000}, 4},
        {FMT_X8R8G8B8, "X8R8G8B8", 4, 32, {0xFF0000, 0xFF00, 0xFF, 0xFF000000}, 4},
        {FMT_R5G6B5, "R5G6B5", 4, 16, {0xF800, 0x7E0, 0x1F, 0}, 2},
        {FMT_X1R5G5B5, "X1R5G5B5", 0, 16, {0x7C00, 0x3E0, 0x1F, 0x8000}, 2},
        {FMT_A1R5G5B5, "A1R5G5B5", 1, 16, {0x7C00, 0x3E0, 0x1F, 0x8000}, 2},
        {FMT_A4R4G4B4, "A4R4G4B4", 2, 16, {0xF00, 0xF0, 0xF, 0xF000}, 2},
        {FMT_D24S8, "D24S8", 2, 32, def, 3},
        {FMT_D16, "D16", 1, 16, def, 3},
        {FMT_R32F, "R32F", 4, 32, def, 3},
        {FMT_DXT1, "DXT1", 0x400, 4, def, 3},
        {FMT_DXT5, "DXT5", 0x400, 8, def, 3},
        {Gfx::eFormat(12345), "UNKNOWN", 0, 0, def, 3},
    };
    for (const Case& c : cases) {
        // A value outside the table still yields an entry, named UNKNOWN with zero bits, so the
        // reference can be used without a check.
        const eFormatInfo& info = GetFormatInfo(c.format);
        EXPECT_STREQ(info.name, c.name);
        EXPECT_EQ(info.flags, c.flags) << c.name;
        EXPECT_EQ(info.bits, c.bits) << c.name;
        EXPECT_EQ(info.masks, c.masks) << c.name;
        EXPECT_EQ(ePixelFormat::FromFormat(c.format).BytesPerPixel(), c.bytes) << c.name;
    }
    EXPECT_EQ(uint32_t(FMT_DXT1), 0x31545844u);
}

TEST(PixelFormat, ShiftsAndWidthsFromMasks)
{
    // The shift is the position of a mask's lowest set bit and the width is its number of bits:
    // 0x7E0 starts at bit 5 and is 6 wide. An empty mask, like alpha here, gives 0 for both.
    const ePixelFormat f = ePixelFormat::FromFormat(FMT_R5G6B5);
    EXPECT_EQ(f.Shift(ePixelFormat::Red), 11);
    EXPECT_EQ(f.Width(ePixelFormat::Red), 5);
    EXPECT_EQ(f.Shift(ePixelFormat::Green), 5);
    EXPECT_EQ(f.Width(ePixelFormat::Green), 6);
    EXPECT_EQ(f.Shift(ePixelFormat::Alpha), 0);
    EXPECT_EQ(f.Width(ePixelFormat::Alpha), 0);
    EXPECT_EQ(f.BitCount(), 16);
}

TEST(PixelFormat, ConvertPixel)
{
    const ePixelFormat argb = ePixelFormat::ARGB();
    const ePixelFormat r565 = ePixelFormat::FromFormat(FMT_R5G6B5);
    const ePixelFormat a1 = ePixelFormat::FromFormat(FMT_A1R5G5B5);
    const ePixelFormat a4 = ePixelFormat::FromFormat(FMT_A4R4G4B4);
    const ePixelFormat wide(eChannelMasks{0x3FF00000, 0xFFC00, 0x3FF, 0xC0000000}); // 10-bit channels
    struct Case
    {
        uint32_t value;
        const ePixelFormat* from;
        const ePixelFormat* to;
        uint32_t expected;
    };
    // Channels are shifted to the target width without rounding. Narrowing drops low bits: in
    // 0x12345678 red 0x34 >> 3 is 6, green 0x56 >> 2 is 21 and blue 0x78 >> 3 is 15. Widening
    // fills with zeros, so a full 5-bit 0x1F becomes 0xF8, not 0xFF.
    const Case cases[] = {
        {0xFFFF, &r565, &argb, 0x00F8FCF8},     // no alpha channel: alpha 0
        {0xF800, &r565, &argb, 0x00F80000},
        {0x12345678, &argb, &r565, 6 << 11 | 21 << 5 | 15},
        {0x8000 | 0x7C00, &a1, &argb, 0xFFF80000}, // a one-bit alpha is all or nothing
        {0x7C00, &a1, &argb, 0x00F80000},
        {0x80FF8040, &argb, &a1, 0x8000 | 0x1F << 10 | 0x10 << 5 | 0x8},
        {0x7FFFFFFF, &argb, &a1, 0x7FFF},
        {0xF0A0, &a4, &argb, 0xF000A000}, // widened by shifting: 0xF becomes 0xF0
        {0xC0000000 | 0x3FF00000, &wide, &argb, 0xC0FF0000},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ePixelFormat::ConvertPixel(c.value, *c.from, *c.to), c.expected) << std::hex << c.value;
}

TEST(PixelFormat, ReadPixelSwitches)
{
    // The first byte is the lowest, so 0x11 ends up as blue.
    const uint8_t pixel[4] = {0x11, 0x22, 0x33, 0x00}; // 0x00332211
    ePixelFormat plain = ePixelFormat::ARGB();
    EXPECT_EQ(plain.ReadPixel(pixel, 4), 0x00332211u);
    plain.SetSwitches(ePixelFormat::ForceAlpha);
    EXPECT_EQ(plain.ReadPixel(pixel, 4), 0xFF332211u);

    const ePixelFormat argb = ePixelFormat::ARGB();
    ePixelFormat r565 = ePixelFormat::FromFormat(FMT_R5G6B5);
    r565.SetSource(&argb);
    // The bytes are taken as the source format and the result is in the reader's own: 6, 8 and 2
    // pack to 0x3102.
    r565.SetSwitches(ePixelFormat::ConvertOnRead | ePixelFormat::ConvertFromSource);
    EXPECT_EQ(r565.ReadPixel(pixel, 4), (0x33u >> 3) << 11 | (0x22u >> 2) << 5 | (0x11u >> 3));
    // Pixels narrower than four bytes read only their own bytes.
    const uint8_t narrow[2] = {0xFF, 0xFF};
    EXPECT_EQ(argb.ReadPixel(narrow, 2), 0xFFFFu);
}

} // namespace
