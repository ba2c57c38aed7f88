// AES-128 block cipher (FIPS-197): 128-bit key, 16-byte blocks, 10 rounds.
//
// A key schedule object enciphers and deciphers single blocks in place;
// chaining, if any, is the caller's. Plain value type, no global state.
#pragma once

#include <cstdint>

namespace IO {

class eAES128
{
public:
    eAES128() = default;
    explicit eAES128(const uint8_t key[16]) { SetKey(key); }

    void SetKey(const uint8_t key[16]);
    void EncryptBlock(uint8_t block[16]) const;
    void DecryptBlock(uint8_t block[16]) const;

private:
    uint8_t m_roundKeys[176] = {};
};

} // namespace IO
