// MD5 message digest (RFC 1321), used to turn the pack pass phrase into a key.
//
// Not for security decisions: it only derives the pack cipher key. Plain
// value type: Update any number of times, then Final once.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

namespace IO {

class eMD5
{
public:
    eMD5();
    void Update(const void* data, size_t n);
    std::array<uint8_t, 16> Final();

    static std::array<uint8_t, 16> Digest(const std::string& text);
    static std::string ToHex(const std::array<uint8_t, 16>& digest);

private:
    void Block(const uint8_t block[64]);

    uint32_t m_state[4];
    uint64_t m_length = 0;
    uint8_t m_pending[64];
    size_t m_pendingSize = 0;
};

} // namespace IO
