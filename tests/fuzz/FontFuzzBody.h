// What the glyph file fuzz target does with one input; the regular tests
// replay the kept inputs through the same function. Byte 0 is the height the
// description would give, byte 1 chooses the kind (even: 1-bit, odd: 8-bit),
// the rest is the glyph file. A file the check accepts has every glyph drawn
// at the edges of a clip that reaches past the pixels; no write may land
// outside them, and nothing may read past the file.
#pragma once

#include "render/text/eTextFont.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace FontFuzz {

// True when the glyph file was accepted.
inline bool Run(const uint8_t* data, size_t size)
{
    if (size < 2)
        return false;
    std::unique_ptr<eFont> font;
    if (data[1] & 1)
        font = std::make_unique<eFontHQ>();
    else
        font = std::make_unique<eFontMono>();
    font->SetHeight(data[0]);
    // The parser gets a copy of exactly the file, so reading past it is caught.
    const std::vector<uint8_t> file(data + 2, data + size);
    if (!font->ParseGlyphs(file.data(), file.size()))
        return false;
    constexpr int kSide = 40, kGuard = 8, kPitch = (kSide + 2 * kGuard) * 4;
    std::vector<uint32_t> pixels(size_t(kSide + 2 * kGuard) * (kSide + 2 * kGuard), 0xA5A5A5A5u);
    Text::ePixels target{reinterpret_cast<uint8_t*>(pixels.data() + (kSide + 2 * kGuard) * kGuard + kGuard), kPitch,
                         kSide, kSide};
    const eIntRect clip{-20, -20, kSide + 20, kSide + 20};
    const Point2i at[] = {{0, 0}, {10, 10}, {35, 50}, {55, 55}, {20, 58}};
    for (int code = 0; code < 256; ++code)
        for (const Point2i& p : at)
            font->DrawGlyphPixels(p, uint8_t(code), 0xFF123456u, target, clip);
    for (int y = 0; y < kSide + 2 * kGuard; ++y)
        for (int x = 0; x < kSide + 2 * kGuard; ++x) {
            const bool inside = x >= kGuard && x < kGuard + kSide && y >= kGuard && y < kGuard + kSide;
            if (!inside && pixels[size_t(y) * (kSide + 2 * kGuard) + x] != 0xA5A5A5A5u)
                __builtin_trap();
        }
    return true;
}

} // namespace FontFuzz
