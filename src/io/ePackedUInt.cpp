/*
 * Writes and reads 32-bit values in one to five bytes, small values taking the fewest. The first
 * byte carries the length marker and, below five bytes, the value's top bits; the rest follow low
 * byte first. 300 (0x12C) becomes 0x81 0x2C.
 */
#include "io/ePackedUInt.h"

#include "io/eIOStream.h"

void WritePackedUInt(IO::eStream& stream, uint32_t v)
{
    uint8_t bytes[5];
    int n;
    if (v < 0x80) {
        bytes[0] = uint8_t(v);
        n = 1;
    } else if (v <= 0x3FFF) {
        bytes[0] = uint8_t((v >> 8) | 0x80);
        bytes[1] = uint8_t(v);
        n = 2;
    } else if (v <= 0x1FFFFF) {
        bytes[0] = uint8_t((v >> 16) | 0xC0);
        bytes[1] = uint8_t(v);
        bytes[2] = uint8_t(v >> 8);
        n = 3;
    } else if (v <= 0xFFFFFFF) {
        bytes[0] = uint8_t((v >> 24) | 0xE0);
        bytes[1] = uint8_t(v);
        bytes[2] = uint8_t(v >> 8);
        bytes[3] = uint8_t(v >> 16);
        n = 4;
    } else {
        bytes[0] = 0xF0;
        bytes[1] = uint8_t(v);
        bytes[2] = uint8_t(v >> 8);
        bytes[3] = uint8_t(v >> 16);
        bytes[4] = uint8_t(v >> 24);
        n = 5;
    }
    stream.Write(bytes, size_t(n));
}

uint32_t ReadPackedUInt(IO::eStream& stream)
{
    const uint8_t b = stream.ReadU8();
    static const uint8_t masks[4] = {0xF0, 0xE0, 0xC0, 0x80};
    static const int follow[4] = {4, 3, 2, 1};
    for (int m = 0; m < 4; ++m) {
        // Longest marker first, since 0xF0 would also pass the shorter tests.
        if ((b & masks[m]) != masks[m])
            continue;
        const int n = follow[m];
        uint32_t value = 0;
        for (int i = 0; i < n; ++i)
            value |= uint32_t(stream.ReadU8()) << (8 * i);
        // For 0x81 0x2C this adds 1 << 8 to 0x2C, giving 300. Five-byte values skip it, as a shift
        // by 32 is undefined.
        if (n < 4)
            value |= uint32_t(b & uint8_t(~masks[m])) << (8 * n);
        return value;
    }
    return b;
}
