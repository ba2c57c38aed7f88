// PNG and JPEG files in memory, through libpng and libjpeg-turbo.
//
// Pixels are 32-bit ARGB values (alpha in the top byte, blue in the lowest),
// rows top first, width values per row. Library errors come back as false
// with the library's message in `error`; no error unwinds through the
// caller's frames. Each call is independent; any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace Platform::ImageFiles {

enum class eKind
{
    PNG,
    JPEG,
};

struct eInfo
{
    int width = 0;
    int height = 0;
};

bool ReadInfo(eKind kind, const uint8_t* data, size_t size, eInfo& info, std::string& error);
// The whole image; `pixels` gets width x height values.
bool Decode(eKind kind, const uint8_t* data, size_t size, eInfo& info, std::vector<uint32_t>& pixels,
            std::string& error);
// `pitch` counts pixels from one row to the next. PNG keeps the alpha
// channel when asked; JPEG never has one.
bool Encode(eKind kind, const uint32_t* pixels, int width, int height, int pitch, bool withAlpha,
            std::vector<uint8_t>& file, std::string& error);

} // namespace Platform::ImageFiles
