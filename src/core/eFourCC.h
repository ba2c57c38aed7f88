// Four-letter ids of binary files ("EANM", "RIFF"): the four bytes in file
// order read as one little-endian 32-bit word.
#pragma once

#include <cstdint>

namespace Core {

constexpr uint32_t FourCC(const char (&id)[5])
{
    return uint32_t(uint8_t(id[0])) | uint32_t(uint8_t(id[1])) << 8 | uint32_t(uint8_t(id[2])) << 16 |
           uint32_t(uint8_t(id[3])) << 24;
}

} // namespace Core
