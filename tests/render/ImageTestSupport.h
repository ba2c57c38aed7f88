// Shared by the image tests: byte builders for hand-made files, pixel blocks
// in memory and codecs opened over bytes.
#pragma once

#include "io/eIOStreamMemory.h"
#include "render/images/eImage.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

namespace ImageTest {

struct eBytes
{
    std::vector<uint8_t> v;

    eBytes& u8(uint32_t x)
    {
        v.push_back(uint8_t(x));
        return *this;
    }
    eBytes& u16(uint32_t x) { return u8(x).u8(x >> 8); }
    eBytes& u32(uint32_t x) { return u16(x).u16(x >> 16); }
    eBytes& fill(size_t n, uint8_t x = 0)
    {
        v.insert(v.end(), n, x);
        return *this;
    }
    eBytes& append(const std::vector<uint8_t>& other)
    {
        v.insert(v.end(), other.begin(), other.end());
        return *this;
    }
};

// A Targa file by its header fields.
struct eTarga
{
    int type = 2;
    int width = 1;
    int height = 1;
    int depth = 32;
    int descriptor = 0;
    int mapType = 0;
    int mapFirst = 0;
    int mapLength = 0;
    int mapBits = 0;
    std::vector<uint8_t> id;
    std::vector<uint8_t> map;
    std::vector<uint8_t> pixels;

    std::vector<uint8_t> Bytes() const
    {
        eBytes b;
        b.u8(uint32_t(id.size())).u8(uint32_t(mapType)).u8(uint32_t(type));
        b.u16(uint32_t(mapFirst)).u16(uint32_t(mapLength)).u8(uint32_t(mapBits));
        b.u16(0).u16(0).u16(uint32_t(width)).u16(uint32_t(height)).u8(uint32_t(depth)).u8(uint32_t(descriptor));
        return b.append(id).append(map).append(pixels).v;
    }

    // The file of a plain white 32-bit picture, as a resource's bytes.
    static std::string White(int w, int h)
    {
        eTarga t;
        t.width = w;
        t.height = h;
        t.pixels.assign(size_t(w) * size_t(h) * 4, 0xFF);
        const std::vector<uint8_t> bytes = t.Bytes();
        return std::string(bytes.begin(), bytes.end());
    }
};


// A DDS file by its header fields (DXT1 4 x 4 unless changed).
struct eDDS
{
    uint32_t width = 4;
    uint32_t height = 4;
    uint32_t mips = 1;
    uint32_t caps = 0x1000;
    uint32_t caps2 = 0;
    uint32_t pixelFlags = 0x4; // FourCC
    uint32_t fourCC = Gfx::FMT_DXT1;
    uint32_t bits = 0;
    uint32_t masks[4] = {};
    uint32_t headerSize = 124;
    std::vector<uint8_t> data;

    std::vector<uint8_t> Bytes() const
    {
        eBytes b;
        b.u32(0x20534444).u32(headerSize).u32(0x1007).u32(height).u32(width).u32(0).u32(0).u32(mips);
        b.fill(44);
        b.u32(32).u32(pixelFlags).u32(fourCC).u32(bits);
        for (uint32_t m : masks)
            b.u32(m);
        b.u32(caps).u32(caps2).u32(0).u32(0).u32(0);
        return b.append(data).v;
    }
};


// A w x h 32-bit top-down Targa of one colour.
inline std::vector<uint8_t> SolidTga(int width, int height, uint32_t colour)
{
    eTarga t;
    t.width = width;
    t.height = height;
    t.descriptor = 0x20;
    for (int i = 0; i < width * height; ++i)
        t.pixels.insert(t.pixels.end(),
                        {uint8_t(colour), uint8_t(colour >> 8), uint8_t(colour >> 16), uint8_t(colour >> 24)});
    return t.Bytes();
}

// An uncompressed DDS of the bit count with the masks red, green, blue and
// alpha (alpha pixels when the alpha mask is not 0); no data yet.
inline eDDS MaskedDDS(uint32_t width, uint32_t height, uint32_t bits, const std::array<uint32_t, 4>& masks)
{
    eDDS d;
    d.width = width;
    d.height = height;
    d.pixelFlags = masks[3] ? 0x41 : 0x40;
    d.fourCC = 0;
    d.bits = bits;
    for (int i = 0; i < 4; ++i)
        d.masks[i] = masks[size_t(i)];
    return d;
}
inline constexpr std::array<uint32_t, 4> kArgbMasks{0xFF0000, 0xFF00, 0xFF, 0xFF000000};

// ARGB pixels with a buffer that views them.
struct ePixels
{
    std::vector<uint32_t> values;
    ePixelBuffer buffer;

    ePixels(int width, int height, uint32_t fill = 0xDEADBEEF) : values(size_t(width) * height, fill)
    {
        buffer.data = reinterpret_cast<uint8_t*>(values.data());
        buffer.width = width;
        buffer.height = height;
        buffer.pitch = width * 4;
    }
    uint32_t at(int x, int y) const { return values[size_t(y) * buffer.width + x]; }
    uint32_t& at(int x, int y) { return values[size_t(y) * buffer.width + x]; }
};

// A reader over the bytes, which must outlive it.
inline std::unique_ptr<Bitmap::eImage> Open(std::vector<uint8_t>& bytes, const std::string& name)
{
    auto stream = std::make_unique<IO::eBufferStream>(bytes.data(), uint32_t(bytes.size()), int64_t(bytes.size()));
    return Bitmap::OpenImageStream(std::move(stream), name);
}

// Opens and decodes the whole image into a block of its own size.
inline ePixels Decode(std::vector<uint8_t>& bytes, const std::string& name, bool* alpha = nullptr)
{
    std::unique_ptr<Bitmap::eImage> image = Open(bytes, name);
    const Point2i size = image->GetSize();
    ePixels pixels(size.x, size.y);
    image->LoadToSurface(pixels.buffer, {0, 0, size.x, size.y});
    if (alpha)
        *alpha = image->HasAlpha();
    return pixels;
}

inline std::vector<uint8_t> ReadFile(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Stores the rectangle of the pixels into a disk file (its extension picks
// the codec) and gives the file's bytes back.
inline std::vector<uint8_t> Stored(const std::filesystem::path& path, const ePixelBuffer& pixels, const eIntRect& rect,
                                   const ePixelFormat* format = nullptr)
{
    std::unique_ptr<Bitmap::eImage> writer = Bitmap::OpenImageFile(path.string());
    writer->Store(pixels, rect, format);
    EXPECT_TRUE(writer->Close());
    return ReadFile(path);
}

// Stores a device bitmap the same way; empty when the codec refused it.
inline std::vector<uint8_t> StoredFromDC(const std::filesystem::path& path, const Bitmap::eDeviceBitmap& bitmap)
{
    std::unique_ptr<Bitmap::eImage> writer = Bitmap::OpenImageFile(path.string());
    if (!writer->StoreFromDC(bitmap, {0, 0, bitmap.width, bitmap.height}, nullptr))
        return {};
    EXPECT_TRUE(writer->Close());
    return ReadFile(path);
}

inline uint32_t Le32(const std::vector<uint8_t>& b, size_t at)
{
    return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 3]) << 24;
}
inline uint32_t Le16(const std::vector<uint8_t>& b, size_t at) { return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8; }

// Every image test runs with the codecs registered and an empty colour map.
class Codecs : public ::testing::Test
{
protected:
    void SetUp() override { Bitmap::RegisterImageCodecs(); }
    void TearDown() override
    {
        Bitmap::ReleaseImageCodecs();
        Bitmap::ResetTargaColorMap();
    }
};

} // namespace ImageTest
