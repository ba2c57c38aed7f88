// Shared by the image tests: byte builders for hand-made files, pixel blocks
// in memory and codecs opened over bytes.
#pragma once

#include "io/eIOStreamMemory.h"
#include "render/eImage.h"

#include <gtest/gtest.h>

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
