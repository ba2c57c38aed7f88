#include "io/eInflateWhole.h"

#include <cstring>

namespace IO {

namespace {

// A table entry: bits 0-7 the bits it takes, 8-11 its extra bits (or a
// subtable's index bits), flags, and bits 16-31 its value (a literal, a
// length or distance base, a subtable's start).
constexpr uint32_t LITERAL = 1u << 12;
constexpr uint32_t END_OF_BLOCK = 1u << 13;
constexpr uint32_t SUBTABLE = 1u << 14;
constexpr uint32_t INVALID = 1u << 15;

constexpr unsigned LITLEN_BITS = 10;
constexpr unsigned DIST_BITS = 8;
constexpr unsigned CODELEN_BITS = 7;
// Room for the root and its subtables; a code that needs more is refused
// (zlib then inflates it).
constexpr unsigned LITLEN_ROOM = 2048;
constexpr unsigned DIST_ROOM = 512;
constexpr unsigned MAX_BITS = 15;

constexpr uint16_t LENGTH_BASE[29] = {3,  4,  5,  6,  7,  8,  9,  10,  11,  13,  15,  17,  19,  23, 27,
                                      31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};
constexpr uint8_t LENGTH_EXTRA[29] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                      2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
constexpr uint16_t DIST_BASE[30] = {1,    2,    3,    4,    5,    7,     9,     13,    17,    25,
                                    33,   49,   65,   97,   129,  193,   257,   385,   513,   769,
                                    1025, 1537, 2049, 3073, 4097, 6145,  8193,  12289, 16385, 24577};
constexpr uint8_t DIST_EXTRA[30] = {0, 0, 0, 0, 1, 1, 2, 2, 3,  3,  4,  4,  5,  5,  6,
                                    6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};
constexpr uint8_t CODELEN_ORDER[19] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};

// The entry makers are lambdas, so that each table's builder inlines its own.
const auto LitLenEntry = [](unsigned symbol, unsigned bits) -> uint32_t {
    if (symbol < 256)
        return symbol << 16 | LITERAL | bits;
    if (symbol == 256)
        return END_OF_BLOCK | bits;
    if (symbol < 286)
        return uint32_t(LENGTH_BASE[symbol - 257]) << 16 | uint32_t(LENGTH_EXTRA[symbol - 257]) << 8 | bits;
    return INVALID | bits; // 286 and 287 have fixed codes but mean nothing
};

const auto DistEntry = [](unsigned symbol, unsigned bits) -> uint32_t {
    if (symbol < 30)
        return uint32_t(DIST_BASE[symbol]) << 16 | uint32_t(DIST_EXTRA[symbol]) << 8 | bits;
    return INVALID | bits;
};

const auto CodeLenEntry = [](unsigned symbol, unsigned bits) -> uint32_t {
    return symbol << 16 | bits;
};

unsigned HighestBit(unsigned v)
{
    return 31u - unsigned(__builtin_clz(v));
}

// A lookup table for the canonical code of the lengths, indexed by the next
// rootBits bits of the stream (codes come bit-reversed), longer codes
// through subtables. Only a complete code is taken: zlib refuses an
// over-subscribed one, and the incomplete ones it takes are left to it.
template <class Entry>
bool BuildTable(uint32_t* table, unsigned room, const uint8_t* lengths, unsigned symbols, unsigned rootBits,
                Entry entry)
{
    unsigned count[MAX_BITS + 2] = {};
    for (unsigned s = 0; s < symbols; ++s)
        ++count[lengths[s]];
    count[0] = 0;
    int left = 1;
    for (unsigned len = 1; len <= MAX_BITS; ++len) {
        left = (left << 1) - int(count[len]);
        if (left < 0)
            return false;
    }
    if (left != 0)
        return false;
    unsigned offset[MAX_BITS + 2];
    offset[1] = 0;
    for (unsigned len = 1; len <= MAX_BITS; ++len)
        offset[len + 1] = offset[len] + count[len];
    uint16_t sorted[288];
    for (unsigned s = 0; s < symbols; ++s)
        if (lengths[s])
            sorted[offset[lengths[s]]++] = uint16_t(s);

    // Codes up to the root's width: each written once where its bits lead,
    // the table doubled (a shorter code ignores the next bit) as lengths grow.
    unsigned len = 1;
    unsigned n;
    while ((n = count[len]) == 0)
        ++len;
    unsigned code = 0; // bit-reversed
    unsigned end = 1u << len;
    unsigned next = 0;
    while (len <= rootBits) {
        do {
            table[code] = entry(sorted[next++], len);
            if (code == end - 1) {
                for (; len < rootBits; ++len) {
                    std::memcpy(table + end, table, end * sizeof(uint32_t));
                    end <<= 1;
                }
                return true;
            }
            const unsigned bit = 1u << HighestBit(code ^ (end - 1));
            code = (code & (bit - 1)) | bit;
        } while (--n);
        do {
            if (++len <= rootBits) {
                std::memcpy(table + end, table, end * sizeof(uint32_t));
                end <<= 1;
            }
        } while ((n = count[len]) == 0);
    }
    // Longer codes: a subtable for each root prefix, as wide as the codes
    // under that prefix need.
    const unsigned rootMask = (1u << rootBits) - 1;
    end = 1u << rootBits;
    unsigned prefix = ~0u;
    unsigned start = 0;
    for (;;) {
        if ((code & rootMask) != prefix) {
            prefix = code & rootMask;
            start = end;
            unsigned subBits = len - rootBits;
            unsigned used = n;
            while (used < (1u << subBits)) {
                ++subBits;
                if (rootBits + subBits > MAX_BITS)
                    return false;
                used = (used << 1) + count[rootBits + subBits];
            }
            end = start + (1u << subBits);
            if (end > room)
                return false;
            table[prefix] = start << 16 | SUBTABLE | subBits << 8 | rootBits;
        }
        const uint32_t e = entry(sorted[next++], len - rootBits);
        const unsigned stride = 1u << (len - rootBits);
        for (unsigned at = start + (code >> rootBits); at < end; at += stride)
            table[at] = e;
        if (code == (1u << len) - 1)
            return true;
        const unsigned bit = 1u << HighestBit(code ^ ((1u << len) - 1));
        code = (code & (bit - 1)) | bit;
        for (--n; n == 0;)
            n = count[++len];
    }
}

struct eFixedTables
{
    uint32_t litLen[LITLEN_ROOM];
    uint32_t dist[DIST_ROOM];
    bool made = false;

    eFixedTables()
    {
        uint8_t lengths[288];
        std::memset(lengths, 8, 144);
        std::memset(lengths + 144, 9, 112);
        std::memset(lengths + 256, 7, 24);
        std::memset(lengths + 280, 8, 8);
        uint8_t distLengths[32];
        std::memset(distLengths, 5, 32);
        made = BuildTable(litLen, LITLEN_ROOM, lengths, 288, LITLEN_BITS, LitLenEntry) &&
               BuildTable(dist, DIST_ROOM, distLengths, 32, DIST_BITS, DistEntry);
    }
};

const eFixedTables& FixedTables()
{
    static const eFixedTables tables;
    return tables;
}

// The bit reader: bits come from the low end; whole bytes are loaded, eight
// at a time where eight are readable. Past the readable bytes it reads
// zeros and counts them, so the bits taken are known at the end.
struct eBits
{
    const uint8_t* start;
    const uint8_t* p;
    const uint8_t* limit;
    uint64_t buffer = 0;
    unsigned count = 0; // bits in the buffer
    size_t beyond = 0;  // zero bytes read past the limit

    // At least 56 bits in the buffer.
    void Refill()
    {
        if (limit - p >= 8) {
            uint64_t word;
            std::memcpy(&word, p, 8);
            buffer |= word << count;
            p += (63 - count) >> 3;
            count |= 56;
            return;
        }
        while (count <= 56) {
            if (p < limit)
                buffer |= uint64_t(*p++) << count;
            else
                ++beyond;
            count += 8;
        }
    }
    uint32_t Peek(unsigned bits) const { return uint32_t(buffer & ((uint64_t(1) << bits) - 1)); }
    void Drop(unsigned bits)
    {
        buffer >>= bits;
        count -= bits;
    }
    uint32_t Take(unsigned bits)
    {
        const uint32_t v = Peek(bits);
        Drop(bits);
        return v;
    }
    // Bytes taken, the current one counted once any of its bits is.
    size_t BitsTaken() const { return size_t(p - start + std::ptrdiff_t(beyond)) * 8 - count; }
};

bool ReadDynamicTables(eBits& bits, uint32_t* litLen, uint32_t* dist)
{
    bits.Refill();
    const unsigned litLenCount = bits.Take(5) + 257;
    const unsigned distCount = bits.Take(5) + 1;
    const unsigned codeLenCount = bits.Take(4) + 4;
    if (litLenCount > 286 || distCount > 30)
        return false;
    uint8_t codeLenLengths[19] = {};
    for (unsigned i = 0; i < codeLenCount; ++i) {
        if (bits.count < 3)
            bits.Refill();
        codeLenLengths[CODELEN_ORDER[i]] = uint8_t(bits.Take(3));
    }
    uint32_t codeLen[1u << CODELEN_BITS];
    if (!BuildTable(codeLen, 1u << CODELEN_BITS, codeLenLengths, 19, CODELEN_BITS, CodeLenEntry))
        return false;
    uint8_t lengths[286 + 30];
    const unsigned total = litLenCount + distCount;
    for (unsigned i = 0; i < total;) {
        bits.Refill();
        const uint32_t e = codeLen[bits.Peek(CODELEN_BITS)];
        bits.Drop(e & 0xFF);
        const unsigned symbol = e >> 16;
        if (symbol < 16) {
            lengths[i++] = uint8_t(symbol);
            continue;
        }
        unsigned repeat;
        uint8_t value = 0;
        if (symbol == 16) {
            if (i == 0)
                return false;
            value = lengths[i - 1];
            repeat = 3 + bits.Take(2);
        } else if (symbol == 17) {
            repeat = 3 + bits.Take(3);
        } else {
            repeat = 11 + bits.Take(7);
        }
        if (repeat > total - i)
            return false;
        std::memset(lengths + i, value, repeat);
        i += repeat;
    }
    if (lengths[256] == 0)
        return false;
    return BuildTable(litLen, LITLEN_ROOM, lengths, litLenCount, LITLEN_BITS, LitLenEntry) &&
           BuildTable(dist, DIST_ROOM, lengths + litLenCount, distCount, DIST_BITS, DistEntry);
}

// One Huffman-coded block, up to its end code.
bool InflateBlock(eBits& bits, const uint32_t* litLen, const uint32_t* dist, uint8_t* const first, uint8_t*& at,
                  uint8_t* const end)
{
    uint8_t* out = at;
    for (;;) {
        // A symbol with its extra bits and distance takes at most 48 bits.
        if (bits.count < 48)
            bits.Refill();
        uint32_t e = litLen[bits.Peek(LITLEN_BITS)];
        if (e & SUBTABLE) {
            bits.Drop(LITLEN_BITS);
            e = litLen[(e >> 16) + bits.Peek((e >> 8) & 0xF)];
        }
        bits.Drop(e & 0xFF);
        if (e & LITERAL) {
            if (out == end)
                return false;
            *out++ = uint8_t(e >> 16);
            continue;
        }
        if (e & (END_OF_BLOCK | INVALID)) {
            at = out;
            return !(e & INVALID);
        }
        const size_t length = (e >> 16) + bits.Take((e >> 8) & 0xF);
        e = dist[bits.Peek(DIST_BITS)];
        if (e & SUBTABLE) {
            bits.Drop(DIST_BITS);
            e = dist[(e >> 16) + bits.Peek((e >> 8) & 0xF)];
        }
        bits.Drop(e & 0xFF);
        if (e & INVALID)
            return false;
        const size_t distance = (e >> 16) + bits.Take((e >> 8) & 0xF);
        if (distance > size_t(out - first) || length > size_t(end - out))
            return false;
        const uint8_t* from = out - distance;
        uint8_t* const stop = out + length;
        if (distance >= 8) {
            // Eight bytes a step, the last step running past the copy into
            // the slack; a step reads only bytes written before it.
            do {
                std::memcpy(out, from, 8);
                out += 8;
                from += 8;
            } while (out < stop);
        } else if (distance == 1) {
            std::memset(out, *from, length);
        } else {
            for (uint8_t* o = out; o < stop;)
                *o++ = *from++;
        }
        out = stop;
    }
}

} // namespace

bool InflateWhole(const uint8_t* in, size_t n, size_t readable, uint8_t* out, size_t size)
{
    const eFixedTables& fixed = FixedTables();
    if (!fixed.made || readable < n)
        return false;
    eBits bits{in, in, in + readable};
    uint8_t* const first = out;
    uint8_t* const end = out + size;
    uint32_t litLen[LITLEN_ROOM];
    uint32_t dist[DIST_ROOM];
    for (bool last = false; !last;) {
        bits.Refill();
        last = bits.Take(1) != 0;
        const unsigned type = bits.Take(2);
        if (type == 0) {
            // Stored: from the next whole byte, a length and its complement.
            bits.Drop(bits.count & 7);
            const size_t at = bits.BitsTaken() / 8;
            if (at > n || n - at < 4)
                return false;
            const unsigned length = unsigned(in[at] | in[at + 1] << 8);
            const unsigned check = unsigned(in[at + 2] | in[at + 3] << 8);
            if (length != (~check & 0xFFFF) || length > n - at - 4 || length > size_t(end - out))
                return false;
            std::memcpy(out, in + at + 4, length);
            out += length;
            bits = eBits{in, in + at + 4 + length, in + readable};
            continue;
        }
        if (type == 1) {
            if (!InflateBlock(bits, fixed.litLen, fixed.dist, first, out, end))
                return false;
        } else if (type == 2) {
            if (!ReadDynamicTables(bits, litLen, dist) || !InflateBlock(bits, litLen, dist, first, out, end))
                return false;
        } else {
            return false;
        }
    }
    return out == end && bits.BitsTaken() <= n * 8;
}

} // namespace IO
