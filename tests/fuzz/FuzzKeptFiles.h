// Small valid files the fuzz targets put beside the file they fuzz, so the
// fuzzed file's references have something real to reach.
#pragma once

#include <fstream>
#include <iterator>
#include <string>

namespace FuzzSupport {

// A 2 x 2 uncompressed 32-bit TGA.
inline std::string KeptTga()
{
    std::string file(18, '\0');
    file[2] = 2;
    file[12] = 2;
    file[14] = 2;
    file[16] = 32;
    file[17] = 8;
    for (int i = 0; i < 4; ++i)
        file += std::string("\x20\x40\x80\xFF", 4);
    return file;
}

// The glyph file of a valid 8-bit font of height 4 (a kept input of the
// glyph file target, without its two leading bytes of height and kind).
inline std::string KeptGlyphFile()
{
    std::ifstream in(std::string(TARRINE_SOURCE_DIR) + "/tests/fixtures/font_fuzz/hq_valid", std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return bytes.size() > 2 ? bytes.substr(2) : std::string();
}

} // namespace FuzzSupport
