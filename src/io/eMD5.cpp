/*
 * Computes MD5 digests of input that may arrive in pieces of any size. Update gathers bytes in a
 * 64-byte buffer and hands each full one to Block, which folds it into the four-word state. Final
 * sends the padding and the bit length through Update too, then reads the state out, so an object
 * serves one message only.
 */
#include "io/eMD5.h"

#include <algorithm>
#include <cstring>

namespace IO {

namespace {
constexpr uint32_t K[64] = {
    0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a, 0xa8304613, 0xfd469501,
    0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be, 0x6b901122, 0xfd987193, 0xa679438e, 0x49b40821,
    0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa, 0xd62f105d, 0x02441453, 0xd8a1e681, 0xe7d3fbc8,
    0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed, 0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a,
    0xfffa3942, 0x8771f681, 0x6d9d6122, 0xfde5380c, 0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70,
    0x289b7ec6, 0xeaa127fa, 0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665,
    0xf4292244, 0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
    0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1, 0xf7537e82, 0xbd3af235, 0x2ad7d2bb, 0xeb86d391,
};
constexpr int S[64] = {
    7, 12, 17, 22, 7, 12, 17, 22, 7, 12, 17, 22, 7, 12, 17, 22, 5, 9, 14, 20, 5, 9, 14, 20, 5, 9, 14, 20, 5, 9, 14, 20,
    4, 11, 16, 23, 4, 11, 16, 23, 4, 11, 16, 23, 4, 11, 16, 23, 6, 10, 15, 21, 6, 10, 15, 21, 6, 10, 15, 21, 6, 10, 15, 21,
};

// n must stay within 1 to 31, as a shift by 32 is undefined; S holds 4 to 23.
inline uint32_t Rotate(uint32_t x, int n)
{
    return (x << n) | (x >> (32 - n));
}
} // namespace

eMD5::eMD5()
    : m_state{0x67452301, 0xefcdab89, 0x98badcfe, 0x10325476}
{
}

void eMD5::Block(const uint8_t block[64])
{
    uint32_t m[16];
    // Built low byte first from single bytes, so neither the host's byte order nor the block's
    // alignment matters.
    for (int i = 0; i < 16; ++i)
        m[i] = uint32_t(block[i * 4]) | uint32_t(block[i * 4 + 1]) << 8 | uint32_t(block[i * 4 + 2]) << 16 |
               uint32_t(block[i * 4 + 3]) << 24;
    uint32_t a = m_state[0], b = m_state[1], c = m_state[2], d = m_state[3];
    for (int i = 0; i < 64; ++i) {
        uint32_t f;
        int g;
        if (i < 16) {
            f = (b & c) | (~b & d);
            g = i;
        } else if (i < 32) {
            f = (d & b) | (~d & c);
            // Each round takes all sixteen words in its own order: steps 16, 17 and 18 use words
            // 1, 6 and 11.
            g = (5 * i + 1) % 16;
        } else if (i < 48) {
            f = b ^ c ^ d;
            g = (3 * i + 5) % 16;
        } else {
            f = c ^ (b | ~d);
            g = (7 * i) % 16;
        }
        const uint32_t next = d;
        d = c;
        c = b;
        b = b + Rotate(a + f + K[i] + m[g], S[i]);
        a = next;
    }
    m_state[0] += a;
    m_state[1] += b;
    m_state[2] += c;
    m_state[3] += d;
}

void eMD5::Update(const void* data, size_t n)
{
    const uint8_t* in = static_cast<const uint8_t*>(data);
    m_length += n;
    while (n > 0) {
        // At most 63 bytes are pending here, so take is at least 1. With 60 pending, 10 new bytes
        // go in as 4, then 6.
        const size_t take = std::min(n, size_t(64) - m_pendingSize);
        std::memcpy(m_pending + m_pendingSize, in, take);
        m_pendingSize += take;
        in += take;
        n -= take;
        if (m_pendingSize == 64) {
            Block(m_pending);
            m_pendingSize = 0;
        }
    }
}

std::array<uint8_t, 16> eMD5::Final()
{
    // Taken first, because Update counts the padding into m_length as well.
    const uint64_t bits = m_length * 8;
    static const uint8_t pad[64] = {0x80};
    // Fills up to byte 56 of a block, leaving room for the 8 length bytes. At least one byte is
    // added: 55 pending take 1, 56 take 64 and run into another block.
    const size_t padding = m_pendingSize < 56 ? 56 - m_pendingSize : 120 - m_pendingSize;
    Update(pad, padding);
    uint8_t length[8];
    for (int i = 0; i < 8; ++i)
        length[i] = uint8_t(bits >> (8 * i));
    Update(length, 8);
    std::array<uint8_t, 16> digest;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            digest[size_t(i * 4 + j)] = uint8_t(m_state[i] >> (8 * j));
    return digest;
}

std::array<uint8_t, 16> eMD5::Digest(const std::string& text)
{
    eMD5 md5;
    md5.Update(text.data(), text.size());
    return md5.Final();
}

std::string eMD5::ToHex(const std::array<uint8_t, 16>& digest)
{
    static const char hex[] = "0123456789abcdef";
    std::string text;
    for (const uint8_t byte : digest) {
        text.push_back(hex[byte >> 4]);
        text.push_back(hex[byte & 15]);
    }
    return text;
}

} // namespace IO
