/*
 * Checks the image codecs end to end: finding one by file extension, storing pixels to disk and
 * decoding them again, and failing on damaged input. The fixture registers the codecs before a
 * test and releases them after it. In the round trips Stored writes a scratch file and returns its
 * bytes, which Decode then opens from memory; the "/t/" names are therefore just labels, which
 * also turn up in the error texts.
 */
#include "ImageTestSupport.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

using namespace ImageTest;

class ImageFiles : public Codecs
{
};

TEST_F(ImageFiles, CodecsByExtension)
{
    // Mixed-case extensions must match, so the lookup cannot depend on case.
    EXPECT_NE(Bitmap::CreateImage(".PNG"), nullptr);
    EXPECT_NE(Bitmap::CreateImage(".Tga"), nullptr);
    EXPECT_FATAL(Bitmap::CreateImage(".gif"), "Unknown image type - .gif");
    // TearDown releases the codecs once more, so a second release has to be harmless.
    Bitmap::ReleaseImageCodecs();
    EXPECT_FATAL(Bitmap::CreateImage(".bmp"), "Unknown image type - .bmp");
}

TEST_F(ImageFiles, PngRoundTripKeepsEveryValue)
{
    const std::filesystem::path folder = TestSupport::ScratchFolder("png-round");
    ePixels p(5, 3);
    // Scattered bits give the pixels differing alpha and colour bytes, so a swapped channel or
    // lost alpha would show.
    for (int i = 0; i < 15; ++i)
        p.values[i] = 0x10203040u * uint32_t(i + 1) ^ 0x9E3779B9u;
    const std::string path = (folder / "a.png").string();
    std::vector<uint8_t> file = Stored(path, p.buffer, {0, 0, 5, 3});
    // Starts as true so that the false below can only have come from the decoder.
    bool alpha = true;
    const ePixels back = Decode(file, "/t/a.png", &alpha);
    EXPECT_EQ(back.values, p.values);
    EXPECT_FALSE(alpha); // PNG and JPG never report alpha

    // An opaque layout is written without alpha: it reads back as 0xFF.
    p.buffer.format = Gfx::FMT_X8R8G8B8;
    // Right and bottom are exclusive: {1, 1, 3, 3} is a 2 x 2 cut whose pixel (0, 0) is the
    // source's (1, 1).
    file = Stored(path, p.buffer, {1, 1, 3, 3});
    const ePixels opaque = Decode(file, "/t/a.png");
    ASSERT_EQ(opaque.buffer.width, 2);
    EXPECT_EQ(opaque.at(0, 0), p.at(1, 1) | 0xFF000000u);
    EXPECT_EQ(opaque.at(1, 1), p.at(2, 2) | 0xFF000000u);

    // A 16-bit source is widened on the way out.
    std::vector<uint16_t> r565 = {0xF800, 0x07E0};
    ePixelBuffer narrow;
    narrow.data = reinterpret_cast<uint8_t*>(r565.data());
    narrow.width = 2;
    narrow.height = 1;
    narrow.pitch = 4;
    narrow.bytesPerPixel = 2;
    narrow.format = Gfx::FMT_R5G6B5;
    narrow.layout = ePixelFormat::FromFormat(Gfx::FMT_R5G6B5);
    file = Stored(path, narrow, {0, 0, 2, 1});
    const ePixels wide = Decode(file, "/t/a.png");
    // Widening shifts without filling the low bits: red 31 << 3 is 0xF8 and green 63 << 2 is 0xFC,
    // not 0xFF.
    EXPECT_EQ(wide.at(0, 0), 0xFFF80000u);
    EXPECT_EQ(wide.at(1, 0), 0xFF00FC00u);
}

TEST_F(ImageFiles, JpegRoundTripIsClose)
{
    const std::filesystem::path folder = TestSupport::ScratchFolder("jpg-round");
    ePixels p(16, 16, 0xFF3060A0);
    const std::string path = (folder / "a.jpg").string();
    std::vector<uint8_t> file = Stored(path, p.buffer, {0, 0, 16, 16});
    ASSERT_GT(file.size(), 2u);
    EXPECT_EQ(file[0], 0xFF);
    EXPECT_EQ(file[1], 0xD8);
    const ePixels back = Decode(file, "/t/a.jpg");
    // JPEG is lossy, so blue, green and red may each be off by up to 3 even in a flat picture.
    for (int shift : {0, 8, 16}) {
        const int got = int(back.at(7, 7) >> shift & 0xFF), want = int(0xFF3060A0u >> shift & 0xFF);
        EXPECT_LE(std::abs(got - want), 3) << shift;
    }
    EXPECT_EQ(back.at(7, 7) >> 24, 0xFFu);
}

TEST_F(ImageFiles, DeviceBitmapsAreStoredUpright)
{
    const std::filesystem::path folder = TestSupport::ScratchFolder("png-dc");
    // Rows bottom first: the first row given is the picture's last row.
    const uint16_t bits[4] = {0x001F, 0x001F, 0xF800, 0xF800};
    Bitmap::eDeviceBitmap dc;
    dc.width = 2;
    dc.height = 2;
    dc.bitsPerPixel = 16;
    dc.bits = reinterpret_cast<const uint8_t*>(bits);
    dc.pitch = 4;
    const std::string path = (folder / "dc.png").string();
    std::vector<uint8_t> file = StoredFromDC(path, dc);
    ASSERT_FALSE(file.empty());
    const ePixels p = Decode(file, "/t/dc.png");
    // The red row was given last and must come out on top.
    EXPECT_EQ(p.at(0, 0), 0xFFF80000u);
    EXPECT_EQ(p.at(1, 1), 0xFF0000F8u);

    // The codec refuses 8 bits per pixel, which the helper reports as an empty result.
    dc.bitsPerPixel = 8;
    EXPECT_TRUE(StoredFromDC((folder / "dc8.png"), dc).empty());
}

TEST_F(ImageFiles, BrokenFilesAreClearErrors)
{
    std::vector<uint8_t> junk = {0x89, 'P', 'N', 'G', 1, 2, 3, 4, 5};
    EXPECT_FATAL(Open(junk, "/t/bad.png"), "Image '/t/bad.png' cannot be read");
    std::vector<uint8_t> notJpeg = {0xFF, 0xD8, 0xFF, 0x00, 1, 2};
    EXPECT_FATAL(Open(notJpeg, "/t/bad.jpg"), "Image '/t/bad.jpg' cannot be read");
    std::vector<uint8_t> empty;
    EXPECT_FATAL(Open(empty, "/t/empty.png"), "cannot be read");

    // A file cut after its header: the size reads, the pixels do not.
    const std::filesystem::path folder = TestSupport::ScratchFolder("png-cut");
    ePixels p(64, 64);
    // Noise compresses badly, so half of the file still holds the header but lacks much of the
    // pixel data.
    for (size_t i = 0; i < p.values.size(); ++i)
        p.values[i] = uint32_t(i * 2654435761u);
    const std::string path = (folder / "cut.png").string();
    std::vector<uint8_t> file = Stored(path, p.buffer, {0, 0, 64, 64});
    file.resize(file.size() / 2);
    std::unique_ptr<Bitmap::eImage> image = Open(file, "/t/cut.png");
    // Opening must succeed here; the damage only shows when the pixels are decoded.
    EXPECT_EQ(image->GetSize(), Point2i(64, 64));
    ePixels target(64, 64);
    EXPECT_FATAL(image->LoadToSurface(target.buffer, {0, 0, 64, 64}), "Image '/t/cut.png' cannot be decoded");
}

} // namespace
