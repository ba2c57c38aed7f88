/*
 * Checks the Targa codec on files that eTarga assembles from header fields, an optional colour map
 * and pixel bytes, decoded and compared pixel by pixel. The cases cover true colour, grey and
 * mapped images, run-length packets, row order and interleaving, and the error for each kind of
 * broken file. The last two tests go the other way: surfaces, device bitmaps and raw grey data are
 * written out, then the header bytes and the decoded pixels are checked. Fields a test leaves
 * alone keep the defaults of eTarga.
 */
#include "tests/render/ImageTestSupport.h"
#include "TestSupport.h"

#include "io/eRepository.h"

#include <gtest/gtest.h>

namespace {

using namespace ImageTest;


class TGA : public Codecs
{
};

TEST_F(TGA, TrueColourDepths)
{
    // 24 bits, bottom-up: counts as alpha (every pixel carries 0xFF).
    eTarga t24;
    t24.width = 2;
    t24.height = 2;
    t24.depth = 24;
    // The id bytes lie between the header and the pixels; a reader that did not skip them would
    // shift every colour.
    t24.id = {'i', 'd'};
    // Pixels are stored blue, green, red and rows have no padding. The first six bytes are the
    // bottom row, so 1, 2, 3 becomes 0xFF030201 at (0, 1).
    t24.pixels = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    std::vector<uint8_t> file = t24.Bytes();
    bool alpha = false;
    ePixels p = Decode(file, "/t/a.tga", &alpha);
    EXPECT_EQ(p.at(0, 1), 0xFF030201u);
    EXPECT_EQ(p.at(1, 1), 0xFF060504u);
    EXPECT_EQ(p.at(0, 0), 0xFF090807u);
    EXPECT_TRUE(alpha);

    // 16 bits: 0x7FFF is 248 in each channel and alpha 255 (the attribute bit unused).
    eTarga t16;
    t16.width = 2;
    t16.depth = 16;
    // Little-endian words 0x7FFF and 0x001F. Five bits of 31 become 31 << 3 = 248.
    t16.pixels = {0xFF, 0x7F, 0x1F, 0x00};
    file = t16.Bytes();
    p = Decode(file, "/t/b.tga");
    EXPECT_EQ(p.at(0, 0), 0xFFF8F8F8u);
    EXPECT_EQ(p.at(1, 0), 0xFF0000F8u);

    // 32 bits keep their alpha; all zero alpha is no alpha. Top-to-bottom bit.
    eTarga t32;
    t32.height = 2;
    t32.descriptor = 0x20;
    t32.pixels = {1, 2, 3, 0, 4, 5, 6, 0};
    file = t32.Bytes();
    // alpha is still true from the 24-bit file, so the check below also proves that the decoder
    // clears it. The pixels keep their zero alpha bytes rather than being made opaque.
    p = Decode(file, "/t/c.tga", &alpha);
    EXPECT_EQ(p.at(0, 0), 0x00030201u);
    EXPECT_EQ(p.at(0, 1), 0x00060504u);
    EXPECT_FALSE(alpha);

    // 8-bit grey.
    eTarga grey;
    // Type 3 is uncompressed grey; the one byte is copied to all three colour channels.
    grey.type = 3;
    grey.depth = 8;
    grey.pixels = {0x40};
    file = grey.Bytes();
    p = Decode(file, "/t/d.tga");
    EXPECT_EQ(p.at(0, 0), 0xFF404040u);
}

TEST_F(TGA, RunLengthPacketsRunAcrossRows)
{
    eTarga t;
    // Type 10 is run-length coded true colour.
    t.type = 10;
    t.width = 3;
    t.height = 2;
    t.depth = 24;
    t.descriptor = 0x20;
    // 0x83: four copies of one value (three in row 0, one in row 1); 0x01: two raw values.
    t.pixels = {0x83, 0x10, 0x20, 0x30, 0x01, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06};
    std::vector<uint8_t> file = t.Bytes();
    const ePixels p = Decode(file, "/t/rle.tga");
    // The run fills row 0 and its fourth copy opens row 1, so the decoder must carry the remaining
    // count over the row end. Dropping it there would put the raw values one pixel too early.
    for (int x = 0; x < 3; ++x)
        EXPECT_EQ(p.at(x, 0), 0xFF302010u);
    EXPECT_EQ(p.at(0, 1), 0xFF302010u);
    EXPECT_EQ(p.at(1, 1), 0xFF030201u);
    EXPECT_EQ(p.at(2, 1), 0xFF060504u);

    // 0x03 and four values give those four pixels.
    eTarga raw;
    // Type 11 is run-length coded grey. The count is the low seven bits plus one, so 0x03 covers
    // four pixels.
    raw.type = 11;
    raw.width = 4;
    raw.depth = 8;
    raw.pixels = {0x03, 1, 2, 3, 4};
    file = raw.Bytes();
    const ePixels q = Decode(file, "/t/raw.tga");
    EXPECT_EQ(q.at(0, 0), 0xFF010101u);
    EXPECT_EQ(q.at(3, 0), 0xFF040404u);
}

TEST_F(TGA, InterleavedRows)
{
    // Two-way interleave, top first: file rows go to rows 0, 2, then 1, 3.
    eTarga t;
    t.type = 3;
    t.depth = 8;
    t.height = 4;
    // 0x20 puts the first row on top and 0x40 selects the two-way interleave.
    t.descriptor = 0x20 | 0x40;
    t.pixels = {10, 20, 30, 40};
    std::vector<uint8_t> file = t.Bytes();
    const ePixels p = Decode(file, "/t/i.tga");
    EXPECT_EQ(p.at(0, 0) & 0xFF, 10u);
    EXPECT_EQ(p.at(0, 2) & 0xFF, 20u);
    EXPECT_EQ(p.at(0, 1) & 0xFF, 30u);
    EXPECT_EQ(p.at(0, 3) & 0xFF, 40u);
}

TEST_F(TGA, ColourMappedImages)
{
    eTarga t;
    t.type = 1;
    t.width = 3;
    t.depth = 8;
    t.mapType = 1;
    // The map's first stored entry answers to index 2, so the pixels 2, 3, 2 pick entries 0, 1, 0.
    // Map entries are blue, green, red like pixels.
    t.mapFirst = 2;
    t.mapLength = 2;
    t.mapBits = 24;
    t.map = {0x11, 0x22, 0x33, 0x44, 0x55, 0x66};
    t.pixels = {2, 3, 2};
    std::vector<uint8_t> file = t.Bytes();
    ePixels p = Decode(file, "/t/m.tga");
    EXPECT_EQ(p.at(0, 0), 0xFF332211u);
    EXPECT_EQ(p.at(1, 0), 0xFF665544u);

    // 16-bit indices, run-length coded, with 32-bit entries.
    eTarga r;
    r.type = 9;
    r.width = 2;
    r.depth = 16;
    r.mapType = 1;
    r.mapFirst = 300;
    r.mapLength = 1;
    r.mapBits = 32;
    r.map = {1, 2, 3, 0x80};
    // 0x81 repeats the next value twice. That value is the little-endian index 0x012C = 300, which
    // is entry 0 once mapFirst is subtracted.
    r.pixels = {0x81, 0x2C, 0x01};
    file = r.Bytes();
    bool alpha = false;
    p = Decode(file, "/t/n.tga", &alpha);
    EXPECT_EQ(p.at(0, 0), 0x80030201u);
    EXPECT_EQ(p.at(1, 0), 0x80030201u);
    EXPECT_TRUE(alpha);
}

TEST_F(TGA, MalformedFiles)
{
    struct Case
    {
        const char* what;
        eTarga targa;
        const char* message;
    };
    std::vector<Case> cases;
    // Each case starts from a file with four pixel bytes, and change then spoils it. The parameter
    // is auto because every lambda passed in has its own type.
    auto add = [&](const char* what, const char* message, auto change) {
        eTarga t;
        t.pixels = {1, 2, 3, 4};
        change(t);
        cases.push_back({what, t, message});
    };
    add("type", "Unknown Targa image type", [](eTarga& t) { t.type = 4; });
    add("mapped without a map", "Mapped image with bad color map type", [](eTarga& t) {
        t.type = 1;
        t.depth = 8;
    });
    add("map entry size", "Unknown colormap pixel size", [](eTarga& t) {
        t.type = 1;
        t.depth = 8;
        t.mapType = 1;
        t.mapLength = 1;
        t.mapBits = 12;
        t.map = {0, 0};
    });
    add("pixel size", "Unknown pixel size", [](eTarga& t) { t.depth = 12; });
    // First index and length add up to 16383. No map bytes are supplied, so this error has to be
    // raised before the map is read, or the file would count as truncated instead.
    add("too many colours", "Too many colors in colormap", [](eTarga& t) {
        t.mapType = 1;
        t.mapFirst = 16000;
        t.mapLength = 383;
        t.mapBits = 8;
    });
    // Ten entries of three bytes need 30 bytes, but only the four pixel bytes follow the header.
    // The map is checked although the image does not use it.
    add("short map", "is truncated", [](eTarga& t) {
        t.mapType = 1;
        t.mapLength = 10;
        t.mapBits = 24;
    });
    // Two 32-bit pixels need eight bytes and four are there.
    add("short pixels", "is truncated", [](eTarga& t) { t.width = 2; });
    add("short run", "is truncated", [](eTarga& t) {
        t.type = 10;
        t.width = 9;
        t.pixels = {0x84, 1, 2, 3, 4}; // five pixels of nine
    });
    // Index 0xFFFF is far past the single entry.
    add("index beyond the map", "beyond the color map", [](eTarga& t) {
        t.type = 1;
        t.depth = 16;
        t.mapType = 1;
        t.mapLength = 1;
        t.mapBits = 8;
        t.map = {7};
        t.pixels = {0xFF, 0xFF};
    });
    for (Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<uint8_t> file = c.targa.Bytes();
        EXPECT_FATAL(Decode(file, "/t/bad.tga"), c.message);
    }

    // A zero width and an incomplete header are both caught by Open, before any surface is
    // involved.
    eTarga empty;
    empty.width = 0;
    std::vector<uint8_t> file = empty.Bytes();
    EXPECT_FATAL(Open(file, "/t/bad.tga"), "invalid size 0 x 1");
    // Three bytes of an 18-byte header.
    std::vector<uint8_t> stub = {0, 0, 2};
    EXPECT_FATAL(Open(stub, "/t/bad.tga"), "Image '/t/bad.tga' is truncated");
}

TEST_F(TGA, StoreAndStoreFromDeviceBitmap)
{
    const std::filesystem::path folder = TestSupport::ScratchFolder("tga-store");
    ePixels p(2, 2);
    p.at(0, 0) = 0x11223344;
    p.at(1, 0) = 0x55667788;
    p.at(0, 1) = 0x99AABBCC;
    p.at(1, 1) = 0xDDEEFF00;
    const std::string path = (folder / "s.tga").string();
    std::vector<uint8_t> file = Stored(path, p.buffer, {0, 0, 2, 2});
    // An 18-byte header and four pixels of four bytes, with no row padding and nothing after them.
    ASSERT_EQ(file.size(), 18u + 16);
    // Bytes 2, 16 and 17 are the image type, the pixel depth and the descriptor: uncompressed true
    // colour, 32 bits, rows bottom first.
    EXPECT_EQ(file[2], 2);
    EXPECT_EQ(file[16], 32);
    EXPECT_EQ(file[17], 0);
    EXPECT_EQ(Le32(file, 18), 0x99AABBCCu); // bottom row first
    EXPECT_EQ(Decode(file, "/t/s.tga").values, p.values);

    // Device bitmaps: 16 bits become 1-5-5-5 with the alpha bit, 32 bits three bytes.
    const uint16_t bits16[2] = {0xF800, 0x07E0};
    Bitmap::eDeviceBitmap dc;
    dc.width = 2;
    dc.height = 1;
    dc.bitsPerPixel = 16;
    dc.bits = reinterpret_cast<const uint8_t*>(bits16);
    dc.pitch = 4;
    const std::string path16 = (folder / "dc16.tga").string();
    file = StoredFromDC(path16, dc);
    ASSERT_FALSE(file.empty());
    ASSERT_EQ(file.size(), 18u + 4);
    EXPECT_EQ(file[16], 16);
    // Red 31 moves from bit 11 to bit 10, giving 0x7C00. Green loses its lowest bit, 63 becoming
    // 31, which gives 0x3E0.
    EXPECT_EQ(Le16(file, 18), 0x8000u | 0x7C00u);
    EXPECT_EQ(Le16(file, 20), 0x8000u | 0x3E0u);

    const uint32_t bits32[1] = {0x00ABCDEF};
    // Height 1 and pitch 4 carry over from the 16-bit bitmap and still fit: one pixel of four
    // bytes.
    dc.width = 1;
    dc.bitsPerPixel = 32;
    dc.bits = reinterpret_cast<const uint8_t*>(bits32);
    const std::string path32 = (folder / "dc32.tga").string();
    file = StoredFromDC(path32, dc);
    ASSERT_FALSE(file.empty());
    // The top byte is dropped on writing, so the pixel reads back opaque.
    ASSERT_EQ(file.size(), 18u + 3);
    EXPECT_EQ(file[16], 24);
    EXPECT_EQ(Decode(file, "/t/dc32.tga").at(0, 0), 0xFFABCDEFu);

    // 24 bits is a depth this writer produces but does not accept from a device bitmap.
    dc.bitsPerPixel = 24;
    EXPECT_TRUE(StoredFromDC((folder / "dc24.tga"), dc).empty());
}

TEST_F(TGA, RawTargaThroughTheRepository)
{
    const std::filesystem::path folder = TestSupport::ScratchFolder("tga-raw");
    // The repository's registrations are shared state, so it is reset before the test and again at
    // the end to leave no entry behind.
    IO::Repository::Reset();
    const std::string path = (folder / "raw.tga").string();
    // The file is registered under resource/ but written as /raw.tga below; the write has to
    // resolve to this entry for the bytes to land in the scratch folder.
    IO::Repository::RegisterFile(path, "resource/raw.tga");
    const uint8_t grey[6] = {1, 2, 3, 4, 5, 6};
    ASSERT_TRUE(Bitmap::WriteRawTGA("/raw.tga", 3, 2, 1, grey));
    std::vector<uint8_t> file = ReadFile(path);
    ASSERT_EQ(file.size(), 18u + 6);
    EXPECT_EQ(file[2], 3);
    EXPECT_EQ(file[16], 8);
    // Unlike the stored surface above, the raw writer sets the top-first bit and keeps the rows in
    // the order given.
    EXPECT_EQ(file[17], 0x20);
    const ePixels p = Decode(file, "/t/raw.tga");
    EXPECT_EQ(p.at(0, 0), 0xFF010101u); // top-left origin
    // The sixth value, at index 1 * 3 + 2, is the bottom right pixel.
    EXPECT_EQ(p.at(2, 1), 0xFF060606u);
    IO::Repository::Reset();
}

} // namespace
