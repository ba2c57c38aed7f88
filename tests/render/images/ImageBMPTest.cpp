#include "tests/render/ImageTestSupport.h"
#include "TestSupport.h"

#include "io/eIOSystem.h"

#include <gtest/gtest.h>

namespace {

using namespace ImageTest;

// A bitmap file: headers, optional masks, then the rows as given.
std::vector<uint8_t> MakeBMP(int width, int height, int bits, const std::vector<uint8_t>& rows,
                             const std::vector<uint32_t>& masks = {}, uint32_t compression = 0)
{
    const uint32_t offset = 54 + uint32_t(masks.size() * 4);
    eBytes b;
    b.u16(0x4D42).u32(0).u32(0).u32(offset);
    b.u32(40).u32(uint32_t(width)).u32(uint32_t(height)).u16(1).u16(uint32_t(bits)).u32(compression).u32(0);
    b.u32(0).u32(0).u32(0).u32(0);
    for (uint32_t m : masks)
        b.u32(m);
    return b.append(rows).v;
}

class BMP : public Codecs
{
};

TEST_F(BMP, TwentyFourBitsRowsBottomUpWithPadding)
{
    // 3 x 2: each row 9 bytes plus 3 of padding; the first row is the bottom one.
    eBytes rows;
    rows.u8(0x01).u8(0x02).u8(0x03).u8(0x11).u8(0x12).u8(0x13).u8(0x21).u8(0x22).u8(0x23).fill(3, 0xEE);
    rows.u8(0xA1).u8(0xA2).u8(0xA3).u8(0xB1).u8(0xB2).u8(0xB3).u8(0xC1).u8(0xC2).u8(0xC3).fill(3, 0xEE);
    std::vector<uint8_t> file = MakeBMP(3, 2, 24, rows.v);
    bool alpha = true;
    const ePixels p = Decode(file, "/t/a.bmp", &alpha);
    EXPECT_EQ(p.at(0, 1), 0xFF030201u);
    EXPECT_EQ(p.at(2, 1), 0xFF232221u);
    EXPECT_EQ(p.at(0, 0), 0xFFA3A2A1u);
    EXPECT_EQ(p.at(2, 0), 0xFFC3C2C1u);
    EXPECT_FALSE(alpha);
}

TEST_F(BMP, ThirtyTwoAndSixteenBitPixels)
{
    // 32 bits are taken as they are; a non-zero alpha byte marks alpha.
    eBytes rows32;
    rows32.u32(0x00102030).u32(0x80405060);
    std::vector<uint8_t> file32 = MakeBMP(2, 1, 32, rows32.v);
    bool alpha = false;
    ePixels p = Decode(file32, "/t/b.bmp", &alpha);
    EXPECT_EQ(p.at(0, 0), 0x00102030u);
    EXPECT_EQ(p.at(1, 0), 0x80405060u);
    EXPECT_TRUE(alpha);

    // 16 bits through the file's masks (R5G6B5 here) into the surface layout.
    eBytes rows16;
    rows16.u16(0xF800).u16(0x07E0);
    std::vector<uint8_t> file16 = MakeBMP(2, 1, 16, rows16.v, {0xF800, 0x7E0, 0x1F, 0}, 3);
    p = Decode(file16, "/t/c.bmp", &alpha);
    EXPECT_EQ(p.at(0, 0), 0x00F80000u);
    EXPECT_EQ(p.at(1, 0), 0x0000FC00u);
    EXPECT_FALSE(alpha);

    // Bit fields of three masks only, as most writers give them.
    std::vector<uint8_t> file565 = MakeBMP(2, 1, 16, rows16.v, {0xF800, 0x7E0, 0x1F}, 3);
    p = Decode(file565, "/t/c3.bmp", &alpha);
    EXPECT_EQ(p.at(0, 0), 0x00F80000u);
    EXPECT_EQ(p.at(1, 0), 0x0000FC00u);

    // Without masks 16-bit files hold five bits a channel, the top bit unused.
    eBytes rows555;
    rows555.u16(0x7C00).u16(0x801F);
    std::vector<uint8_t> file555 = MakeBMP(2, 1, 16, rows555.v);
    p = Decode(file555, "/t/d.bmp", &alpha);
    EXPECT_EQ(p.at(0, 0), 0x00F80000u);
    EXPECT_EQ(p.at(1, 0), 0x000000F8u);

    // 32-bit bit fields in another order go through their masks.
    eBytes rowsRGBA;
    rowsRGBA.u32(0x11223344);
    std::vector<uint8_t> fileRGBA = MakeBMP(1, 1, 32, rowsRGBA.v, {0xFF000000, 0xFF0000, 0xFF00, 0xFF}, 3);
    p = Decode(fileRGBA, "/t/e.bmp", &alpha);
    EXPECT_EQ(p.at(0, 0), 0x44112233u);
}

// 32-bit bit fields of three masks have no alpha channel: the pixels are
// opaque whatever the unused byte holds.
TEST_F(BMP, ThirtyTwoBitFieldsWithoutAnAlphaMaskAreOpaque)
{
    eBytes rows;
    rows.u32(0x00102030).u32(0x7F405060);
    struct Case
    {
        std::vector<uint32_t> masks;
        uint32_t first, second;
    } cases[] = {
        {{0xFF0000, 0xFF00, 0xFF}, 0xFF102030u, 0xFF405060u},
        {{0xFF0000, 0xFF00, 0xFF, 0}, 0xFF102030u, 0xFF405060u},
        {{0xFF, 0xFF00, 0xFF0000}, 0xFF302010u, 0xFF605040u},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.masks.size());
        bool alpha = true;
        std::vector<uint8_t> file = MakeBMP(2, 1, 32, rows.v, c.masks, 3);
        const ePixels p = Decode(file, "/t/f.bmp", &alpha);
        EXPECT_EQ(p.at(0, 0), c.first);
        EXPECT_EQ(p.at(1, 0), c.second);
        EXPECT_FALSE(alpha);
    }
}

TEST_F(BMP, NegativeHeightIsStoredTopFirst)
{
    eBytes rows;
    rows.u32(0x01).u32(0x02);
    std::vector<uint8_t> file = MakeBMP(1, -2, 32, rows.v);
    std::unique_ptr<Bitmap::eImage> image = Open(file, "/t/top.bmp");
    EXPECT_EQ(image->GetSize(), Point2i(1, 2));
    const ePixels p = Decode(file, "/t/top.bmp");
    EXPECT_EQ(p.at(0, 0), 0x01u);
    EXPECT_EQ(p.at(0, 1), 0x02u);
}

TEST_F(BMP, DecodesIntoItsPlaceInALargerBlock)
{
    eBytes rows;
    rows.u32(0xA).u32(0xB).u32(0xC).u32(0xD); // 2 x 2, rows bottom first
    std::vector<uint8_t> file = MakeBMP(2, 2, 32, rows.v);
    std::unique_ptr<Bitmap::eImage> image = Open(file, "/t/f.bmp");
    ePixels block(4, 3, 0);
    image->LoadToSurface(block.buffer, {2, 1, 4, 3});
    EXPECT_EQ(block.at(2, 2), 0xAu);
    EXPECT_EQ(block.at(3, 1), 0xDu);
    EXPECT_EQ(block.at(1, 1), 0u);
    EXPECT_EQ(block.at(2, 0), 0u);

    std::unique_ptr<Bitmap::eImage> again = Open(file, "/t/f.bmp");
    EXPECT_FATAL(again->LoadToSurface(block.buffer, {3, 1, 4, 3}), "does not fit");
}

TEST_F(BMP, MalformedFiles)
{
    eBytes rows;
    rows.fill(12);
    struct Case
    {
        const char* what;
        std::vector<uint8_t> file;
        const char* message;
    };
    std::vector<Case> cases = {
        {"not BM", [] { auto f = MakeBMP(1, 1, 32, {0, 0, 0, 0}); f[0] = 'X'; return f; }(), "is not a BMP image"},
        {"too short", {'B', 'M', 0}, "is not a BMP image"},
        {"8 bits", MakeBMP(1, 1, 8, {0, 0, 0, 0}), "Unsupported BMP image format - /t/bad.bmp"},
        {"no info header", {'B', 'M', 0, 0, 0, 0, 0, 0, 0, 0, 54, 0, 0, 0, 40, 0}, "is truncated"},
        {"zero width", MakeBMP(0, 1, 32, rows.v), "invalid size 0 x 1"},
        {"huge", MakeBMP(100000, 1, 32, rows.v), "invalid size 100000 x 1"},
        {"data offset past the end", [] { auto f = MakeBMP(1, 1, 32, {}); f[10] = 200; return f; }(), "is truncated"},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_FATAL(Open(c.file, "/t/bad.bmp"), c.message);
    }
    // Rows that stop short of the height.
    std::vector<uint8_t> shortRows = MakeBMP(3, 2, 24, rows.v);
    std::unique_ptr<Bitmap::eImage> image = Open(shortRows, "/t/short.bmp");
    ePixels p(3, 2);
    EXPECT_FATAL(image->LoadToSurface(p.buffer, {0, 0, 3, 2}), "Image '/t/short.bmp' is truncated");
}

TEST_F(BMP, StoreWritesBitFieldsAndPaddedRows)
{
    const std::filesystem::path folder = TestSupport::ScratchFolder("bmp-store");
    ePixels p(3, 2);
    p.at(0, 0) = 0x80010203;
    p.at(1, 0) = 0x80040506;
    p.at(2, 0) = 0x80070809;
    p.at(0, 1) = 0xFF0A0B0C;
    p.at(1, 1) = 0xFF0D0E0F;
    p.at(2, 1) = 0xFF101112;

    // In the source's own layout: 32 bits, bit fields, masks behind the headers.
    const std::string own = (folder / "own.bmp").string();
    std::vector<uint8_t> file = Stored(own, p.buffer, {0, 0, 3, 2});
    ASSERT_EQ(file.size(), 70u + 2 * 12);
    EXPECT_EQ(Le32(file, 10), 70u);
    EXPECT_EQ(Le32(file, 14), 40u);
    EXPECT_EQ(Le16(file, 28), 32u);
    EXPECT_EQ(Le32(file, 30), 3u);
    EXPECT_EQ(Le32(file, 54), 0xFF0000u);
    EXPECT_EQ(Le32(file, 66), 0xFF000000u);
    EXPECT_EQ(Le32(file, 70), 0xFF0A0B0Cu); // the bottom row first
    bool alpha = false;
    const ePixels back = Decode(file, "/t/own.bmp", &alpha);
    EXPECT_EQ(back.values, p.values);
    EXPECT_TRUE(alpha);

    // In 24 bits: each row of three pixels is 9 bytes and three bytes 0xFF.
    ePixelFormat rgb; // red 0xFF, green 0xFF00, blue 0xFF0000
    rgb.SetSwitches(ePixelFormat::ConvertOnRead | ePixelFormat::ConvertFromSource);
    const std::string narrow = (folder / "narrow.bmp").string();
    file = Stored(narrow, p.buffer, {0, 0, 3, 2}, &rgb);
    ASSERT_EQ(file.size(), 70u + 2 * 12);
    EXPECT_EQ(Le16(file, 28), 24u);
    const uint8_t firstRow[12] = {0x0A, 0x0B, 0x0C, 0x0D, 0x0E, 0x0F, 0x10, 0x11, 0x12, 0xFF, 0xFF, 0xFF};
    EXPECT_TRUE(std::equal(firstRow, firstRow + 12, file.begin() + 70));
}

TEST_F(BMP, StoreFromDeviceBitmapKeepsItsRows)
{
    const std::filesystem::path folder = TestSupport::ScratchFolder("bmp-dc");
    const uint32_t bits[4] = {0x00112233, 0x00445566, 0x00778899, 0x00AABBCC};
    Bitmap::eDeviceBitmap dc;
    dc.width = 2;
    dc.height = 2;
    dc.bits = reinterpret_cast<const uint8_t*>(bits);
    dc.pitch = 8;
    const std::string path = (folder / "dc.bmp").string();
    std::vector<uint8_t> file = StoredFromDC(path, dc);
    ASSERT_FALSE(file.empty());
    ASSERT_EQ(file.size(), 70u + 16);
    EXPECT_EQ(Le32(file, 2), 70u + 16);
    EXPECT_EQ(Le32(file, 34), 16u);
    const ePixels p = Decode(file, "/t/dc.bmp");
    // The device's first row is the bottom one; its bit fields have no alpha mask: opaque.
    EXPECT_EQ(p.at(0, 1), 0xFF112233u);
    EXPECT_EQ(p.at(1, 0), 0xFFAABBCCu);
}

} // namespace
