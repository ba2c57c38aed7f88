/*
 * Enciphers and deciphers 16-byte blocks with byte tables that are computed at run time. T() hands
 * out one shared set, SetKey expands the key through its S-box into eleven 16-byte round keys, and
 * the two block functions walk those keys in opposite directions. SetKey has to run before either
 * of them, since both just read the schedule.
 */
#include "io/eAES128.h"

#include <cstring>

namespace IO {

namespace {
struct Tables
{
    uint8_t sbox[256];
    uint8_t inverse[256];
    uint8_t mul9[256], mul11[256], mul13[256], mul14[256];

    // Multiplies in GF(2^8) by shifting and adding: a doubles on each turn, and 0x1B folds back
    // the bit that leaves the byte. Times(0x80, 2) doubles 0x80 to 0x1B and returns that.
    static uint8_t Times(uint8_t a, uint8_t b)
    {
        uint8_t product = 0;
        while (b) {
            if (b & 1)
                product ^= a;
            a = uint8_t((a << 1) ^ ((a & 0x80) ? 0x1B : 0));
            b >>= 1;
        }
        return product;
    }

    Tables()
    {
        // The S-box from the multiplicative inverse in GF(2^8) and the affine map.
        for (int x = 0; x < 256; ++x) {
            // Zero has no inverse and keeps 0 here, which makes sbox[0] 0x63.
            uint8_t inv = 0;
            for (int y = 1; y < 256 && x; ++y)
                if (Times(uint8_t(x), uint8_t(y)) == 1) {
                    inv = uint8_t(y);
                    break;
                }
            uint8_t s = inv;
            // XORs in the inverse rotated left by 1 to 4 bits; for x = 1 that gives 0x1F, and 0x63
            // turns it into 0x7C.
            for (int r = 1; r < 5; ++r)
                s ^= uint8_t((inv << r) | (inv >> (8 - r)));
            sbox[x] = uint8_t(s ^ 0x63);
        }
        for (int x = 0; x < 256; ++x) {
            inverse[sbox[x]] = uint8_t(x);
            mul9[x] = Times(uint8_t(x), 9);
            mul11[x] = Times(uint8_t(x), 11);
            mul13[x] = Times(uint8_t(x), 13);
            mul14[x] = Times(uint8_t(x), 14);
        }
    }
};

const Tables& T()
{
    static const Tables tables;
    return tables;
}

inline uint8_t XTime(uint8_t a)
{
    return uint8_t((a << 1) ^ ((a & 0x80) ? 0x1B : 0));
}
} // namespace

void eAES128::SetKey(const uint8_t key[16])
{
    const Tables& t = T();
    std::memcpy(m_roundKeys, key, 16);
    uint8_t rcon = 1;
    for (int i = 16; i < 176; i += 4) {
        uint8_t w[4];
        std::memcpy(w, m_roundKeys + i - 4, 4);
        if (i % 16 == 0) {
            // w[0] is overwritten before w[3] needs its old value.
            const uint8_t first = w[0];
            w[0] = uint8_t(t.sbox[w[1]] ^ rcon);
            w[1] = t.sbox[w[2]];
            w[2] = t.sbox[w[3]];
            w[3] = t.sbox[first];
            rcon = XTime(rcon);
        }
        for (int j = 0; j < 4; ++j)
            m_roundKeys[i + j] = uint8_t(m_roundKeys[i - 16 + j] ^ w[j]);
    }
}

void eAES128::EncryptBlock(uint8_t b[16]) const
{
    const Tables& t = T();
    for (int i = 0; i < 16; ++i)
        b[i] ^= m_roundKeys[i];
    for (int round = 1; round <= 10; ++round) {
        uint8_t s[16];
        // SubBytes and ShiftRows together: column-major state, row r shifted left by r.
        for (int c = 0; c < 4; ++c)
            for (int r = 0; r < 4; ++r)
                s[c * 4 + r] = t.sbox[b[((c + r) % 4) * 4 + r]];
        // The tenth round leaves the columns unmixed, so DecryptBlock can go from removing the
        // last key straight to unshifting the rows.
        if (round != 10) {
            for (int c = 0; c < 4; ++c) {
                uint8_t* col = s + c * 4;
                const uint8_t a0 = col[0], a1 = col[1], a2 = col[2], a3 = col[3];
                // a0 ^ all leaves a1 ^ a2 ^ a3, so adding the doubled a0 ^ a1 yields 2*a0 ^ 3*a1 ^
                // a2 ^ a3 without a multiplication table.
                const uint8_t all = uint8_t(a0 ^ a1 ^ a2 ^ a3);
                col[0] = uint8_t(a0 ^ all ^ XTime(uint8_t(a0 ^ a1)));
                col[1] = uint8_t(a1 ^ all ^ XTime(uint8_t(a1 ^ a2)));
                col[2] = uint8_t(a2 ^ all ^ XTime(uint8_t(a2 ^ a3)));
                col[3] = uint8_t(a3 ^ all ^ XTime(uint8_t(a3 ^ a0)));
            }
        }
        for (int i = 0; i < 16; ++i)
            b[i] = uint8_t(s[i] ^ m_roundKeys[round * 16 + i]);
    }
}

void eAES128::DecryptBlock(uint8_t b[16]) const
{
    const Tables& t = T();
    for (int i = 0; i < 16; ++i)
        b[i] ^= m_roundKeys[160 + i];
    for (int round = 9; round >= 0; --round) {
        uint8_t s[16];
        // InvShiftRows and InvSubBytes: row r shifted right by r.
        for (int c = 0; c < 4; ++c)
            for (int r = 0; r < 4; ++r)
                s[((c + r) % 4) * 4 + r] = t.inverse[b[c * 4 + r]];
        // The round key comes off before the columns are unmixed, because encryption mixed first
        // and added the key afterwards.
        for (int i = 0; i < 16; ++i)
            s[i] ^= m_roundKeys[round * 16 + i];
        // Key 0 was added before the first round's mixing, so at round 0 there is no mix left to
        // undo.
        if (round != 0) {
            for (int c = 0; c < 4; ++c) {
                uint8_t* col = s + c * 4;
                const uint8_t a0 = col[0], a1 = col[1], a2 = col[2], a3 = col[3];
                col[0] = uint8_t(t.mul14[a0] ^ t.mul11[a1] ^ t.mul13[a2] ^ t.mul9[a3]);
                col[1] = uint8_t(t.mul9[a0] ^ t.mul14[a1] ^ t.mul11[a2] ^ t.mul13[a3]);
                col[2] = uint8_t(t.mul13[a0] ^ t.mul9[a1] ^ t.mul14[a2] ^ t.mul11[a3]);
                col[3] = uint8_t(t.mul11[a0] ^ t.mul13[a1] ^ t.mul9[a2] ^ t.mul14[a3]);
            }
        }
        std::memcpy(b, s, 16);
    }
}

} // namespace IO
