/*
 * Checks PNG and JPEG reading and writing through the codec layer and through the platform decoder
 * beneath it. Some inputs are assembled by hand: PngOf joins checksummed chunks into a one-row
 * PNG, CmykJpeg drives libjpeg, and DecodedPixel passes either kind of file straight to
 * Platform::ImageFiles::Decode. The other tests store a surface or a device bitmap in a scratch
 * folder and decode the bytes that come back, so a writer and its reader are tested together. PNG
 * results are compared exactly, while JPEG colours are allowed a small error per channel.
 */
#include "tests/render/ImageTestSupport.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include "platform/image/eImageFiles.h"

#include <cstdio>
#include <cstdlib>
#include <csetjmp>
#include <cstring>

#include <jpeglib.h>
#include <zlib.h>

namespace {

using namespace ImageTest;

class ImageFiles : public Codecs
{
};

// Appends the most significant byte first, the order PNG uses for its integers: 1 becomes 00 00 00
// 01.
void PutBig32(std::vector<uint8_t>& out, uint32_t v)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(uint8_t(v >> shift));
}

// The length field counts the data alone, but the CRC covers the type and the data, so both are
// joined in body before the sum is taken. The type must supply at least four characters.
void PngChunk(std::vector<uint8_t>& out, const char* type, const std::vector<uint8_t>& data)
{
    PutBig32(out, uint32_t(data.size()));
    std::vector<uint8_t> body(type, type + 4);
    body.insert(body.end(), data.begin(), data.end());
    out.insert(out.end(), body.begin(), body.end());
    PutBig32(out, uint32_t(crc32(0, body.data(), uInt(body.size()))));
}

// A PNG of one row of samples as stored (big-endian when 16-bit), with a
// gAMA chunk when gamma is not 0.
std::vector<uint8_t> PngOf(int width, int depth, int colourType, const std::vector<uint16_t>& samples,
                           uint32_t gamma = 0)
{
    std::vector<uint8_t> out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    std::vector<uint8_t> header;
    PutBig32(header, uint32_t(width));
    PutBig32(header, 1);
    // After depth and colour type come the compression, filter and interlace methods, all 0:
    // deflate, the standard filters, no interlacing.
    header.insert(header.end(), {uint8_t(depth), uint8_t(colourType), 0, 0, 0});
    PngChunk(out, "IHDR", header);
    // The chunk has to stand before IDAT. Its value is the gamma times 100000, so 45455 means
    // about 1/2.2.
    if (gamma) {
        std::vector<uint8_t> g;
        PutBig32(g, gamma);
        PngChunk(out, "gAMA", g);
    }
    // Each PNG row starts with a filter byte; 0 means the samples follow unchanged.
    std::vector<uint8_t> row = {0};
    // At depth 16 the sample 0x1234 goes out as 0x12, 0x34. At depth 8 only the low byte is
    // written, so samples must stay below 256.
    for (uint16_t sample : samples) {
        if (depth == 16)
            row.push_back(uint8_t(sample >> 8));
        row.push_back(uint8_t(sample));
    }
    // compressBound gives the worst case size. compress then replaces packedSize with the real
    // one, and without the resize unused bytes would end up in IDAT.
    std::vector<uint8_t> packed(compressBound(uLong(row.size())));
    uLongf packedSize = uLongf(packed.size());
    compress(packed.data(), &packedSize, row.data(), uLong(row.size()));
    packed.resize(packedSize);
    PngChunk(out, "IDAT", packed);
    PngChunk(out, "IEND", {});
    return out;
}

// The index counts pixels row by row, y * width + x. A failed decode is reported without stopping
// the test, and an index past the end gives 0, so the caller's own comparison still runs.
uint32_t DecodedPixel(const std::vector<uint8_t>& file, Platform::ImageFiles::eKind kind, size_t index = 0)
{
    Platform::ImageFiles::eInfo info;
    std::vector<uint32_t> pixels;
    std::string error;
    EXPECT_TRUE(Platform::ImageFiles::Decode(kind, file.data(), file.size(), info, pixels, error)) << error;
    return index < pixels.size() ? pixels[index] : 0;
}

struct JpegWriteError
{
    jpeg_error_mgr manager;
    std::jmp_buf jump;
};

// A 16 x 16 JPEG of one CMYK colour, stored inverted as Adobe's tools write
// it (255: no ink), as CMYK or YCCK.
std::vector<uint8_t> CmykJpeg(uint8_t c, uint8_t m, uint8_t y, uint8_t k, bool ycck)
{
    jpeg_compress_struct info;
    JpegWriteError error;
    // The error manager must be in place before jpeg_create_compress, which may already report
    // through it.
    info.err = jpeg_std_error(&error.manager);
    // With a null buffer and size 0, jpeg_mem_dest makes the library allocate the output and hand
    // it to the caller.
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    jpeg_create_compress(&info);
    jpeg_mem_dest(&info, &buffer, &size);
    info.image_width = 16;
    info.image_height = 16;
    info.input_components = 4;
    info.in_color_space = JCS_CMYK;
    // The defaults depend on in_color_space, so that is set first. The stored colour space is
    // chosen afterwards because jpeg_set_defaults would overwrite it; for CMYK and YCCK this also
    // turns on the Adobe marker.
    jpeg_set_defaults(&info);
    jpeg_set_colorspace(&info, ycck ? JCS_YCCK : JCS_CMYK);
    jpeg_set_quality(&info, 100, TRUE);
    jpeg_start_compress(&info, TRUE);
    // One row serves all 16 scanlines, since the picture has a single colour. Each ink is inverted
    // here: 255 (full ink) is stored as 0.
    std::vector<uint8_t> row;
    for (int x = 0; x < 16; ++x)
        row.insert(row.end(), {uint8_t(255 - c), uint8_t(255 - m), uint8_t(255 - y), uint8_t(255 - k)});
    while (info.next_scanline < info.image_height) {
        JSAMPROW line = row.data();
        jpeg_write_scanlines(&info, &line, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    // The bytes are copied out before the library's malloc'ed buffer is freed.
    std::vector<uint8_t> file(buffer, buffer + size);
    std::free(buffer);
    return file;
}

// Extensions are matched without regard to case. Once the codecs are released, even .bmp is
// unknown.
TEST_F(ImageFiles, CodecsByExtension)
{
    EXPECT_NE(Bitmap::CreateImage(".PNG"), nullptr);
    EXPECT_NE(Bitmap::CreateImage(".Tga"), nullptr);
    EXPECT_FATAL(Bitmap::CreateImage(".gif"), "Unknown image type - .gif");
    Bitmap::ReleaseImageCodecs();
    EXPECT_FATAL(Bitmap::CreateImage(".bmp"), "Unknown image type - .bmp");
}

TEST_F(ImageFiles, PngRoundTripKeepsEveryValue)
{
    const std::filesystem::path folder = TestSupport::ScratchFolder("png-round");
    ePixels p(5, 3);
    // Every pixel gets a different mix of bytes, so swapped channels or rows would show. The first
    // is 0x10203040 ^ 0x9E3779B9 = 0x8E1749F9, whose partial alpha has to survive too.
    for (int i = 0; i < 15; ++i)
        p.values[i] = 0x10203040u * uint32_t(i + 1) ^ 0x9E3779B9u;
    const std::string path = (folder / "a.png").string();
    std::vector<uint8_t> file = Stored(path, p.buffer, {0, 0, 5, 3});
    bool alpha = true;
    const ePixels back = Decode(file, "/t/a.png", &alpha);
    EXPECT_EQ(back.values, p.values);
    EXPECT_FALSE(alpha); // PNG and JPG never report alpha

    // An opaque layout is written without alpha: it reads back as 0xFF.
    p.buffer.format = Gfx::FMT_X8R8G8B8;
    // The rectangle is left, top, right, bottom with the last two exclusive, so this stores 2 x 2
    // pixels and (0, 0) of the result is (1, 1) of the source.
    file = Stored(path, p.buffer, {1, 1, 3, 3});
    const ePixels opaque = Decode(file, "/t/a.png");
    ASSERT_EQ(opaque.buffer.width, 2);
    EXPECT_EQ(opaque.at(0, 0), p.at(1, 1) | 0xFF000000u);
    EXPECT_EQ(opaque.at(1, 1), p.at(2, 2) | 0xFF000000u);

    // A 16-bit source is widened on the way out.
    std::vector<uint16_t> r565 = {0xF800, 0x07E0};
    // The buffer only points into r565, which therefore has to outlive it. The pitch is in bytes:
    // two pixels of two bytes.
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
    // Channels are shifted up without filling the low bits: red 31 becomes 31 << 3 = 0xF8 and
    // green 63 becomes 63 << 2 = 0xFC, not 0xFF.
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
    // FF D8 is the marker that opens every JPEG file.
    EXPECT_EQ(file[0], 0xFF);
    EXPECT_EQ(file[1], 0xD8);
    const ePixels back = Decode(file, "/t/a.jpg");
    // JPEG is lossy, so even a flat colour may come back slightly off. Alpha is not stored, and
    // must read as exactly 0xFF.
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
    // The red row was given second and so must come out on top. If the writer kept the device's
    // order, blue would be here.
    EXPECT_EQ(p.at(0, 0), 0xFFF80000u);
    EXPECT_EQ(p.at(1, 1), 0xFF0000F8u);

    // A depth of 8 bits is refused, which the helper shows as an empty result.
    dc.bitsPerPixel = 8;
    EXPECT_TRUE(StoredFromDC((folder / "dc8.png"), dc).empty());
}

// The stored values, scaled to 8 bits as other decoders do: no gamma change
// for 16-bit data nor for a gAMA chunk that is not sRGB's.
TEST_F(ImageFiles, PngSamplesDecodeAsStoredWithoutAGammaChange)
{
    using Platform::ImageFiles::eKind;
    struct Case
    {
        const char* what;
        std::vector<uint8_t> file;
        uint32_t pixel;
    };
    // Samples are listed red, green, blue, alpha, while the expected pixel has alpha on top:
    // 0xC000 in last place becomes the leading 0xC0. Scaling 16 bits to 8 takes 0x1234 to 0x12. A
    // gamma correction would shift middle values such as 0x40.
    const Case cases[] = {
        {"16-bit grey", PngOf(1, 16, 0, {0x8000}), 0xFF808080u},
        {"16-bit grey and alpha", PngOf(1, 16, 4, {0x4000, 0x8000}), 0x80404040u},
        {"16-bit colour", PngOf(1, 16, 2, {0x1234, 0x8000, 0xFFFF}), 0xFF1280FFu},
        {"16-bit colour and alpha", PngOf(1, 16, 6, {0x2000, 0x4000, 0x6000, 0xC000}), 0xC0204060u},
        {"8-bit colour, linear gAMA", PngOf(1, 8, 2, {0x40, 0x80, 0xC0}, 100000), 0xFF4080C0u},
        {"8-bit grey, gAMA 1/1.8", PngOf(1, 8, 0, {0x40}, 55556), 0xFF404040u},
        {"8-bit colour and alpha, sRGB gAMA", PngOf(1, 8, 6, {0x10, 0x20, 0x30, 0x40}, 45455), 0x40102030u},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DecodedPixel(c.file, eKind::PNG), c.pixel) << c.what;
}

// Adobe's inverted CMYK (and YCCK) comes out as the colours it means.
TEST_F(ImageFiles, CmykAndYcckJpegsDecodeToTheirColours)
{
    using Platform::ImageFiles::eKind;
    struct Case
    {
        uint8_t c, m, y, k;
        uint32_t pixel;
    };
    // Each channel is (255 - ink) * (255 - k) / 255. For inks 128, 64, 0 with no black that gives
    // 127, 191, 255, hence 0x7FBFFF; black 128 alone gives 127 in all three.
    const Case cases[] = {
        {0, 0, 0, 0, 0xFFFFFFFFu},       {255, 0, 0, 0, 0xFF00FFFFu}, {0, 255, 0, 0, 0xFFFF00FFu},
        {0, 0, 255, 0, 0xFFFFFF00u},     {0, 0, 0, 255, 0xFF000000u}, {0, 0, 0, 128, 0xFF7F7F7Fu},
        {128, 64, 0, 0, 0xFF7FBFFFu},
    };
    for (const bool ycck : {false, true})
        for (const Case& c : cases) {
            SCOPED_TRACE(std::to_string(c.c) + " " + std::to_string(c.m) + " " + std::to_string(c.y) + " " +
                         std::to_string(c.k) + (ycck ? " YCCK" : " CMYK"));
            // Index 8 * 16 + 8 is pixel (8, 8), near the middle of the 16 x 16 picture.
            const uint32_t pixel = DecodedPixel(CmykJpeg(c.c, c.m, c.y, c.k, ycck), eKind::JPEG, 8 * 16 + 8);
            EXPECT_EQ(pixel >> 24, 0xFFu);
            for (int shift : {0, 8, 16})
                EXPECT_NEAR(int((pixel >> shift) & 0xFF), int((c.pixel >> shift) & 0xFF), 3) << shift;
        }
}

TEST_F(ImageFiles, BrokenFilesAreClearErrors)
{
    // Only the first four of the eight signature bytes are right.
    std::vector<uint8_t> junk = {0x89, 'P', 'N', 'G', 1, 2, 3, 4, 5};
    EXPECT_FATAL(Open(junk, "/t/bad.png"), "Image '/t/bad.png' cannot be read");
    // This begins like a JPEG but holds no frame header, so there is no size to read.
    std::vector<uint8_t> notJpeg = {0xFF, 0xD8, 0xFF, 0x00, 1, 2};
    EXPECT_FATAL(Open(notJpeg, "/t/bad.jpg"), "Image '/t/bad.jpg' cannot be read");
    std::vector<uint8_t> empty;
    EXPECT_FATAL(Open(empty, "/t/empty.png"), "cannot be read");

    // A file cut after its header: the size reads, the pixels do not.
    const std::filesystem::path folder = TestSupport::ScratchFolder("png-cut");
    ePixels p(64, 64);
    for (size_t i = 0; i < p.values.size(); ++i)
        p.values[i] = uint32_t(i * 2654435761u);
    const std::string path = (folder / "cut.png").string();
    std::vector<uint8_t> file = Stored(path, p.buffer, {0, 0, 64, 64});
    // IHDR comes first and survives the cut, but the end of the pixel data is lost. Open therefore
    // succeeds, and the error must come from LoadToSurface.
    file.resize(file.size() / 2);
    std::unique_ptr<Bitmap::eImage> image = Open(file, "/t/cut.png");
    EXPECT_EQ(image->GetSize(), Point2i(64, 64));
    ePixels target(64, 64);
    EXPECT_FATAL(image->LoadToSurface(target.buffer, {0, 0, 64, 64}), "Image '/t/cut.png' cannot be decoded");
}

} // namespace
