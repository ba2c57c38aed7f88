#include "tests/render/ImageTestSupport.h"
#include "TestSupport.h"


#include <gtest/gtest.h>

namespace {

using namespace ImageTest;


class DDS : public Codecs
{
};

// One 4 x 4 block of a format as a file, decoded.
ePixels DecodeBlockFile(uint32_t format, const std::vector<uint8_t>& block)
{
    eDDS d;
    d.fourCC = format;
    d.data = block;
    std::vector<uint8_t> file = d.Bytes();
    return Decode(file, "/t/block.dds");
}

TEST_F(DDS, CompressedBlocks)
{
    // DXT1, four-colour mode (c0 > c1): red, blue and the two thirds between.
    // Indices row by row: 0 1 2 3 in every row.
    eBytes block;
    block.u16(0xF800).u16(0x001F).u32(0xE4E4E4E4);
    ePixels p = DecodeBlockFile(Gfx::FMT_DXT1, block.v);
    EXPECT_EQ(p.at(0, 0), 0xFFFF0000u);
    EXPECT_EQ(p.at(1, 0), 0xFF0000FFu);
    EXPECT_EQ(p.at(2, 0), 0xFFAA0055u); // two thirds red, one third blue
    EXPECT_EQ(p.at(3, 0), 0xFF5500AAu);
    EXPECT_EQ(p.at(3, 3), 0xFF5500AAu);

    // Three-colour mode (c0 <= c1): the midpoint and transparent black.
    eBytes three;
    three.u16(0x001F).u16(0xF800).u32(0xE4E4E4E4);
    p = DecodeBlockFile(Gfx::FMT_DXT1, three.v);
    EXPECT_EQ(p.at(2, 0), 0xFF800080u);
    EXPECT_EQ(p.at(3, 0), 0x00000000u);

    // DXT3: four explicit alpha bits a pixel; the colours always in four-colour mode.
    eBytes dxt3;
    dxt3.u32(0x76543210).u32(0xFEDCBA98).u16(0x001F).u16(0xF800).u32(0);
    p = DecodeBlockFile(Gfx::FMT_DXT3, dxt3.v);
    EXPECT_EQ(p.at(0, 0), 0x000000FFu);
    EXPECT_EQ(p.at(1, 0), 0x110000FFu);
    EXPECT_EQ(p.at(3, 3), 0xFF0000FFu);

    // DXT5: eight interpolated alphas when a0 > a1, six and 0, 255 otherwise.
    // Indices 0, 1, 2, 7 for the first four pixels (three bits each).
    eBytes dxt5;
    dxt5.u8(200).u8(60).u8(0x88).u8(0x0E).u8(0).u8(0).u8(0).u8(0).u16(0xFFFF).u16(0xFFFF).u32(0);
    p = DecodeBlockFile(Gfx::FMT_DXT5, dxt5.v);
    EXPECT_EQ(p.at(0, 0) >> 24, 200u);
    EXPECT_EQ(p.at(1, 0) >> 24, 60u);
    EXPECT_NEAR(double(p.at(2, 0) >> 24), (6 * 200.0 + 60) / 7, 0.5);
    EXPECT_NEAR(double(p.at(3, 0) >> 24), (200 + 6 * 60.0) / 7, 0.5);
    EXPECT_EQ(p.at(0, 0) & 0xFFFFFF, 0xFFFFFFu);
    eBytes six;
    six.u8(60).u8(200).u8(0x88).u8(0x0E).u8(0).u8(0).u8(0).u8(0).u16(0).u16(0).u32(0);
    p = DecodeBlockFile(Gfx::FMT_DXT5, six.v);
    EXPECT_NEAR(double(p.at(2, 0) >> 24), (4 * 60.0 + 200) / 5, 0.5);
    EXPECT_EQ(p.at(3, 0) >> 24, 255u); // index 7
}

TEST_F(DDS, LoadsTheTopLevel)
{
    // 6 x 6 DXT1 with a second level: 2 x 2 blocks of 8 bytes on top.
    eDDS d;
    d.width = 6;
    d.height = 6;
    d.mips = 2;
    eBytes data;
    for (int i = 0; i < 4; ++i)
        data.u16(i == 3 ? 0x07E0 : 0xF800).u16(0).u32(0); // index 0 everywhere
    data.u16(0x001F).u16(0).u32(0);                         // the 3 x 3 level
    d.data = data.v;
    std::vector<uint8_t> file = d.Bytes();
    bool alpha = false;
    const ePixels p = Decode(file, "/t/a.dds", &alpha);
    EXPECT_EQ(p.buffer.width, 6);
    EXPECT_EQ(p.at(0, 0), 0xFFFF0000u);
    EXPECT_EQ(p.at(5, 5), 0xFF00FF00u);
    EXPECT_EQ(p.at(4, 4), 0xFF00FF00u);
    EXPECT_EQ(p.at(3, 3), 0xFFFF0000u);
    EXPECT_TRUE(alpha); // always, for DDS

    // Uncompressed: masks and alpha as the pixel format says; rows padded to four bytes.
    eDDS rgb = MaskedDDS(1, 2, 16, {0xF800, 0x7E0, 0x1F, 0}); // RGB, no alpha pixels
    rgb.data = {0x00, 0xF8, 0, 0, 0x1F, 0x00, 0, 0};
    file = rgb.Bytes();
    ePixels q = Decode(file, "/t/b.dds");
    EXPECT_EQ(q.at(0, 0), 0xFFF80000u);
    EXPECT_EQ(q.at(0, 1), 0xFF0000F8u);

    eDDS argb = MaskedDDS(1, 2, 32, kArgbMasks);
    argb.data = {1, 2, 3, 4, 5, 6, 7, 8};
    file = argb.Bytes();
    q = Decode(file, "/t/c.dds");
    EXPECT_EQ(q.at(0, 0), 0x04030201u);

    eDDS grey = rgb;
    grey.pixelFlags = 0x20000;
    grey.bits = 8;
    grey.masks[0] = 0xFF;
    grey.data = {0x30, 0, 0, 0, 0x60, 0, 0, 0};
    file = grey.Bytes();
    q = Decode(file, "/t/d.dds");
    EXPECT_EQ(q.at(0, 1), 0xFF606060u);
}

TEST_F(DDS, MalformedFilesAndStore)
{
    std::vector<uint8_t> notDDS = {'D', 'D', 'X', ' ', 0, 0};
    EXPECT_FATAL(Open(notDDS, "/t/bad.dds"), "Resource '/t/bad.dds' is not a DDS image");
    eDDS wrongSize;
    wrongSize.headerSize = 100;
    std::vector<uint8_t> file = wrongSize.Bytes();
    EXPECT_FATAL(Open(file, "/t/bad.dds"), "Resource '/t/bad.dds' is not a valid DDS image");
    std::vector<uint8_t> cut(file.begin(), file.begin() + 60);
    EXPECT_FATAL(Open(cut, "/t/bad.dds"), "is not a valid DDS image");
    eDDS zero;
    zero.width = 0;
    file = zero.Bytes();
    EXPECT_FATAL(Open(file, "/t/bad.dds"), "invalid size 0 x 4");

    eDDS shortData; // 4 x 4 DXT1 needs 8 bytes
    shortData.data = {1, 2, 3};
    file = shortData.Bytes();
    EXPECT_FATAL(Decode(file, "/t/short.dds"), "Image '/t/short.dds' is truncated");

    eDDS unknown;
    unknown.fourCC = Gfx::MakeFourCC('A', 'T', 'I', '2');
    unknown.data.assign(16, 0);
    file = unknown.Bytes();
    EXPECT_FATAL(Decode(file, "/t/ati.dds"), "cannot be decoded");

    const std::filesystem::path folder = TestSupport::ScratchFolder("dds-store");
    ePixels p(1, 1);
    std::unique_ptr<Bitmap::eImage> writer = Bitmap::OpenImageFile((folder / "x.dds").string());
    EXPECT_FATAL(writer->Store(p.buffer, {0, 0, 1, 1}, nullptr), "Store is not implemented for DDS image format");
    EXPECT_TRUE(writer->CanMakeTexture());
}

} // namespace
