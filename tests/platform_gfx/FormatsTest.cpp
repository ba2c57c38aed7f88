/*
 * Checks the pixel and block codecs and the size arithmetic against literal expected values, with
 * no device involved. The pixel test hands the encoder's bytes on to the decoder, so one table
 * covers both directions. The block test only decodes, starting from fixed blocks whose endpoint
 * order selects the mode. The tests share no state and can run in any order.
 */
#include "platform/gfx/eGfxFormats.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace Gfx;

TEST(GfxFormats, PixelsConvertThroughA8R8G8B8)
{
    struct Case
    {
        eFormat format;
        uint32_t argb;
        uint32_t encoded; // little-endian bytes of one pixel
        // Differs from argb where the format drops bits. One alpha bit splits between 0x7F and
        // 0x80, giving 0 or 0xFF; four bits turn 0x80 into 8, which widens to 0x88; formats
        // without alpha decode as opaque.
        uint32_t decoded;
    };
    const Case cases[] = {
        {FMT_A8R8G8B8, 0x80FF8040u, 0x80FF8040u, 0x80FF8040u},
        {FMT_X8R8G8B8, 0x00123456u, 0x00123456u, 0xFF123456u},
        {FMT_A8B8G8R8, 0x80FF8040u, 0x804080FFu, 0x80FF8040u},
        {FMT_R5G6B5, 0xFFFF0000u, 0xF800u, 0xFFFF0000u},
        {FMT_R5G6B5, 0xFF00FF00u, 0x07E0u, 0xFF00FF00u},
        {FMT_A1R5G5B5, 0x80FF0000u, 0xFC00u, 0xFFFF0000u},
        {FMT_A1R5G5B5, 0x7F0000FFu, 0x001Fu, 0x000000FFu},
        {FMT_X1R5G5B5, 0x000000FFu, 0x801Fu, 0xFF0000FFu},
        {FMT_A4R4G4B4, 0x80FF8040u, 0x8F84u, 0x88FF8844u},
        {FMT_A8, 0x7F123456u, 0x7Fu, 0x7F000000u},
        {FMT_L8, 0xFF808080u, 0x80u, 0xFF808080u},
        {FMT_A8L8, 0x40FFFFFFu, 0x40FFu, 0x40FFFFFFu},
    };
    for (const Case& c : cases) {
        const uint32_t bytes = FindFormatInfo(c.format)->bitsPerPixel / 8;
        uint8_t buffer[4] = {};
        ASSERT_TRUE(EncodePixels(c.format, &c.argb, 1, buffer)) << FormatName(c.format);
        uint32_t encoded = 0;
        // Copies only the pixel's own bytes into a zeroed value, so on a little-endian host a
        // 16-bit pixel compares as 0xF800 with nothing above it.
        std::memcpy(&encoded, buffer, bytes);
        EXPECT_EQ(encoded, c.encoded) << FormatName(c.format);
        uint32_t decoded = 0;
        ASSERT_TRUE(DecodePixels(c.format, buffer, 1, &decoded));
        EXPECT_EQ(decoded, c.decoded) << FormatName(c.format);
    }
    uint32_t out = 0;
    uint8_t buffer[16] = {};
    // A block format has no single pixels to convert, so the call must fail rather than return
    // something.
    EXPECT_FALSE(DecodePixels(FMT_DXT1, buffer, 1, &out));
    EXPECT_FALSE(EncodePixels(FMT_R32F, &out, 1, buffer));
}

TEST(GfxFormats, BlockDecodingFollowsTheEndColoursAndModes)
{
    // DXT1, c0 > c1: four colours. Indices row 0: 0 1 2 3.
    const uint8_t opaque[8] = {0x00, 0xF8, 0x1F, 0x00, 0xE4, 0, 0, 0};
    uint32_t texels[16];
    ASSERT_TRUE(DecodeBlock(FMT_DXT1, opaque, texels));
    EXPECT_EQ(texels[0], 0xFFFF0000u);
    EXPECT_EQ(texels[1], 0xFF0000FFu);
    // Index 2 lies a third of the way from c0 to c1: red 2 * 255 / 3 = 170 (0xAA), blue 255 / 3 =
    // 85 (0x55).
    EXPECT_EQ(texels[2], 0xFFAA0055u);
    EXPECT_EQ(texels[3], 0xFF5500AAu);
    EXPECT_EQ(texels[4], 0xFFFF0000u); // row 1 indices are 0
    // c0 <= c1: index 3 is transparent black, index 2 the midpoint.
    const uint8_t punch[8] = {0x1F, 0x00, 0x00, 0xF8, 0xE4, 0, 0, 0};
    ASSERT_TRUE(DecodeBlock(FMT_DXT1, punch, texels));
    // The midpoint rounds up: (255 + 0 + 1) / 2 = 128, or 0x80.
    EXPECT_EQ(texels[2], 0xFF800080u);
    EXPECT_EQ(texels[3], 0x00000000u);
    // DXT5 with a0 > a1: eight alphas; texel 0 index 0 (a0), texel 1 index 1 (a1), texel 2 index 2.
    uint8_t dxt5[16] = {0xFF, 0x00, 0x88, 0x00, 0, 0, 0, 0, 0x00, 0xF8, 0x00, 0xF8, 0, 0, 0, 0};
    ASSERT_TRUE(DecodeBlock(FMT_DXT5, dxt5, texels));
    EXPECT_EQ(texels[0], 0xFFFF0000u);
    EXPECT_EQ(texels[1], 0x00FF0000u);
    // Six parts a0 and one part a1, rounded: (1530 + 3) / 7 = 219.
    EXPECT_EQ(texels[2] >> 24, (6u * 255 + 3) / 7);
    // DXT3: explicit 4-bit alpha, low nibble first.
    uint8_t dxt3[16] = {0x0F, 0, 0, 0, 0, 0, 0, 0, 0x00, 0xF8, 0x00, 0xF8, 0, 0, 0, 0};
    ASSERT_TRUE(DecodeBlock(FMT_DXT3, dxt3, texels));
    EXPECT_EQ(texels[0] >> 24, 0xFFu);
    EXPECT_EQ(texels[1] >> 24, 0u);
}

TEST(GfxFormats, SizesOfRowsVerticesAndPrimitives)
{
    EXPECT_EQ(RowPitch(FMT_A8R8G8B8, 5), 20u);
    EXPECT_EQ(RowPitch(FMT_R5G6B5, 5), 10u);
    // Compressed rows count whole blocks: 5 pixels need 2 blocks, of 8 bytes in DXT1 and 16 in
    // DXT5.
    EXPECT_EQ(RowPitch(FMT_DXT1, 5), 16u);
    EXPECT_EQ(RowPitch(FMT_DXT5, 5), 32u);
    EXPECT_EQ(RowCount(FMT_DXT5, 5), 2u);
    EXPECT_EQ(SurfaceBytes(FMT_DXT1, 4, 4), 8u);
    // The longer side decides: 256 halves down to 1 in 9 levels, while the shorter stays at 1 once
    // it gets there.
    EXPECT_EQ(FullMipCount(256, 64), 9u);
    EXPECT_EQ(FullMipCount(1, 1), 1u);

    struct FVFCase
    {
        uint32_t fvf, size;
    };
    // Sizes add up by element: a transformed position of 16 bytes and a colour of 4 give 20. With
    // FVF_TEX2, set 1 widened to three floats gives 12 + 8 + 12 = 32. A code without a position
    // has size 0.
    for (const FVFCase& c : {FVFCase{0x152, 36}, FVFCase{FVF_XYZRHW | FVF_DIFFUSE, 20},
                             FVFCase{FVF_XYZ | FVF_TEX2 | FVF_TEXCOORDSIZE(3, 1), 32},
                             FVFCase{FVF_XYZB2 | FVF_LASTBETA_UBYTE4 | FVF_NORMAL, 32},
                             FVFCase{FVF_XYZ | FVF_DIFFUSE | FVF_SPECULAR | FVF_PSIZE, 24},
                             FVFCase{FVF_DIFFUSE, 0}})
        EXPECT_EQ(FVFVertexSize(c.fvf), c.size) << std::hex << c.fvf;

    EXPECT_EQ(PrimitiveVertexCount(PT_TRIANGLELIST, 2), 6u);
    EXPECT_EQ(PrimitiveVertexCount(PT_TRIANGLESTRIP, 2), 4u);
    EXPECT_EQ(PrimitiveVertexCount(PT_TRIANGLEFAN, 3), 5u);
    EXPECT_EQ(PrimitiveVertexCount(PT_LINELIST, 3), 6u);
    EXPECT_EQ(PrimitiveVertexCount(PT_LINESTRIP, 3), 4u);
    EXPECT_EQ(PrimitiveVertexCount(PT_POINTLIST, 3), 3u);
    // No primitives need no vertices; the strip's rule of count + 2 would give 2 here.
    EXPECT_EQ(PrimitiveVertexCount(PT_TRIANGLESTRIP, 0), 0u);
    EXPECT_STREQ(FormatName(FMT_DXT3), "DXT3");
    EXPECT_STREQ(FormatName(eFormat(12345)), "UNKNOWN");
}
