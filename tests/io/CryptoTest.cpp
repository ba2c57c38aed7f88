// AES-128 and MD5 against their published test vectors.
#include "io/eAES128.h"
#include "io/eMD5.h"

#include <gtest/gtest.h>

#include <string>

namespace {
// Two lower-case digits a byte, the high half first, so 0xc4 gives "c4". The published values
// below are written the same way and can be compared as text.
std::string Hex(const uint8_t* bytes, size_t n)
{
    static const char digits[] = "0123456789abcdef";
    std::string text;
    for (size_t i = 0; i < n; ++i) {
        text.push_back(digits[bytes[i] >> 4]);
        text.push_back(digits[bytes[i] & 15]);
    }
    return text;
}

void FromHex(const char* hex, uint8_t* out)
{
    // Stops at the terminator, so the text must have an even number of digits and out must have
    // room for half as many bytes.
    for (size_t i = 0; hex[2 * i]; ++i)
        out[i] = uint8_t(std::stoi(std::string(hex + 2 * i, 2), nullptr, 16));
}
} // namespace

TEST(AES128, FipsVectors)
{
    struct Case { const char* key; const char* plain; const char* cipher; };
    const Case cases[] = {
        {"000102030405060708090a0b0c0d0e0f", "00112233445566778899aabbccddeeff", "69c4e0d86a7b0430d8cdb78070b4c55a"},
        {"2b7e151628aed2a6abf7158809cf4f3c", "3243f6a8885a308d313198a2e0370734", "3925841d02dc09fbdc118597196a0b32"},
        {"2b7e151628aed2a6abf7158809cf4f3c", "6bc1bee22e409f96e93d7e117393172a", "3ad77bb40d7a3660a89ecaf32466ef97"},
    };
    for (const Case& c : cases) {
        uint8_t key[16], block[16];
        FromHex(c.key, key);
        FromHex(c.plain, block);
        IO::eAES128 aes(key);
        aes.EncryptBlock(block);
        EXPECT_EQ(Hex(block, 16), c.cipher);
        // Works in place on the block just encrypted, with the same key object, so the plain text
        // must come back from the cipher's own result.
        aes.DecryptBlock(block);
        EXPECT_EQ(Hex(block, 16), c.plain);
    }
}

TEST(MD5, RfcTestSuite)
{
    struct Case { std::string text; const char* digest; };
    // The lengths matter: MD5 adds at least 9 bytes of padding and length, so 26 letters fit one
    // 64-byte block, 62 characters spill into a second, and 80 digits fill one before the padding
    // starts.
    const Case cases[] = {
        {"", "d41d8cd98f00b204e9800998ecf8427e"},
        {"a", "0cc175b9c0f1b6a831c399e269772661"},
        {"abc", "900150983cd24fb0d6963f7d28e17f72"},
        {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
        {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", "d174ab98d277d9f5a5611c2c9f419d9f"},
        {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
         "57edf4a22be3c955ac49da2e2107b67a"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(IO::eMD5::ToHex(IO::eMD5::Digest(c.text)), c.digest) << c.text;
    IO::eMD5 pieces; // split updates across the 64-byte block edge
    const std::string text = cases[6].text;
    pieces.Update(text.data(), 63);
    // The first of these 17 bytes completes the block and the other 16 begin the next.
    pieces.Update(text.data() + 63, text.size() - 63);
    EXPECT_EQ(IO::eMD5::ToHex(pieces.Final()), cases[6].digest);
}
