// What the image reader fuzz targets do with one input; the regular tests
// replay the inputs a run found through the same function. The bytes are read
// as a file of the given extension and, when its header passes, decoded into
// a block of its size. Every bad file must end as the fatal handler's
// exception, never a crash, an overrun or a hang.
#pragma once

#include "io/eIOStreamMemory.h"
#include "render/images/eImage.h"

#include <cstddef>
#include <cstdint>
#include <exception>
#include <memory>
#include <string>
#include <vector>

namespace ImageFuzz {

// Decoding larger images only spends the fuzzer's memory.
constexpr int64_t kMaxPixels = int64_t(1) << 22;

// True when the image decoded; false when it was refused with an error.
inline bool Run(const uint8_t* data, size_t size, const char* extension)
{
    Bitmap::RegisterImageCodecs();
    // Colour-mapped Targa files share one map; each input starts from an empty one.
    Bitmap::ResetTargaColorMap();
    std::vector<uint8_t> bytes(data, data + size);
    try {
        auto stream = std::make_unique<IO::eBufferStream>(bytes.data(), uint32_t(bytes.size()), int64_t(bytes.size()));
        std::unique_ptr<Bitmap::eImage> image =
            Bitmap::OpenImageStream(std::move(stream), std::string("/fuzz/input") + extension);
        const Point2i size2 = image->GetSize();
        if (int64_t(size2.x) * size2.y > kMaxPixels)
            return false;
        // One spare row and column around the image catch writes beside it.
        const int width = size2.x + 2, height = size2.y + 2;
        std::vector<uint32_t> pixels(size_t(width) * height, 0xA5A5A5A5u);
        ePixelBuffer target;
        target.data = reinterpret_cast<uint8_t*>(pixels.data());
        target.width = width;
        target.height = height;
        target.pitch = width * 4;
        image->LoadToSurface(target, {1, 1, width - 1, height - 1});
        for (int x = 0; x < width; ++x)
            if (pixels[size_t(x)] != 0xA5A5A5A5u || pixels[size_t(height - 1) * width + x] != 0xA5A5A5A5u)
                __builtin_trap();
        for (int y = 0; y < height; ++y)
            if (pixels[size_t(y) * width] != 0xA5A5A5A5u || pixels[size_t(y) * width + width - 1] != 0xA5A5A5A5u)
                __builtin_trap();
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

} // namespace ImageFuzz
