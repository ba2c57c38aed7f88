#include "core/eCRC32.h"

#include "core/eErrors.h"
#include "core/eFormat.h"
#include "core/eQuantControl.h"

#include <algorithm>
#include <immintrin.h>

namespace {

// Slice k holds the value of a byte followed by k zero bytes, so sixteen
// bytes are sixteen independent lookups instead of a chain of sixteen.
constexpr int kSlices = 16;

struct Tables
{
    constexpr Tables()
    {
        CRC32::BuildTable(slice[0]);
        for (int k = 1; k < kSlices; ++k)
            for (int i = 0; i < 256; ++i)
                slice[k][i] = (slice[k - 1][i] >> 8) ^ slice[0][slice[k - 1][i] & 0xFF];
    }
    uint32_t slice[kSlices][256] = {};
};

constexpr Tables s_tables;

uint32_t Load32(const uint8_t* p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

uint32_t UpdateSliced(const uint8_t* p, size_t n, uint32_t value)
{
    const auto& t = s_tables.slice;
    for (; n >= 16; p += 16, n -= 16) {
        const uint32_t a = Load32(p) ^ value, b = Load32(p + 4), c = Load32(p + 8), d = Load32(p + 12);
        value = t[15][a & 0xFF] ^ t[14][(a >> 8) & 0xFF] ^ t[13][(a >> 16) & 0xFF] ^ t[12][a >> 24] ^
                t[11][b & 0xFF] ^ t[10][(b >> 8) & 0xFF] ^ t[9][(b >> 16) & 0xFF] ^ t[8][b >> 24] ^
                t[7][c & 0xFF] ^ t[6][(c >> 8) & 0xFF] ^ t[5][(c >> 16) & 0xFF] ^ t[4][c >> 24] ^
                t[3][d & 0xFF] ^ t[2][(d >> 8) & 0xFF] ^ t[1][(d >> 16) & 0xFF] ^ t[0][d >> 24];
    }
    for (; n > 0; ++p, --n)
        value = t[0][(value ^ *p) & 0xFF] ^ (value >> 8);
    return value;
}

// Long runs fold 16-byte lanes with carry-less products (four lanes while 64
// bytes remain, then one), which keeps the remainder of the message modulo
// the polynomial; the last lane and the tail then go through the tables.
// A fold moves a lane's low and high halves D bytes on: each half times
// x^(8D+31) or x^(8D-33) modulo the polynomial, bit-reflected.
constexpr size_t kFoldMinimum = 64;
constexpr size_t kShortFoldMinimum = 16;
constexpr uint64_t kFold64Low = 0x8f352d95, kFold64High = 0x1d9513d7;
constexpr uint64_t kFold32Low = 0xf1da05aa, kFold32High = 0x81256527;
constexpr uint64_t kFold16Low = 0xae689191, kFold16High = 0xccaa009e;

bool HasCarrylessMultiply()
{
    static const bool has = __builtin_cpu_supports("pclmul");
    return has;
}

__attribute__((target("pclmul"))) inline __m128i Fold(__m128i lane, __m128i constants, __m128i next)
{
    return _mm_xor_si128(_mm_xor_si128(_mm_clmulepi64_si128(lane, constants, 0x00),
                                       _mm_clmulepi64_si128(lane, constants, 0x11)),
                         next);
}

// The register value of a last lane taken from 0, by products too: 128 bits
// folded to 64 (with the 32 zero bits the register appends), 64 to 32 by
// Barrett's reduction; the tables would take sixteen lookups for it.
constexpr uint64_t kReduce128 = 0xccaa009e, kReduce64 = 0x163cd6124;
constexpr uint64_t kBarrettQuotient = 0x1f7011641, kBarrettPolynomial = 0x1db710641;

__attribute__((target("pclmul"))) inline uint32_t ReduceLane(__m128i x)
{
    const __m128i low32 = _mm_set_epi32(0, 0, 0, -1);
    x = _mm_xor_si128(_mm_clmulepi64_si128(x, _mm_cvtsi64_si128(int64_t(kReduce128)), 0x00), _mm_srli_si128(x, 8));
    __m128i t = _mm_and_si128(x, low32);
    x = _mm_xor_si128(_mm_srli_si128(x, 4), _mm_clmulepi64_si128(t, _mm_cvtsi64_si128(int64_t(kReduce64)), 0x00));
    t = _mm_and_si128(_mm_clmulepi64_si128(_mm_and_si128(x, low32), _mm_cvtsi64_si128(int64_t(kBarrettQuotient)), 0x00),
                      low32);
    x = _mm_xor_si128(x, _mm_clmulepi64_si128(t, _mm_cvtsi64_si128(int64_t(kBarrettPolynomial)), 0x00));
    return uint32_t(_mm_cvtsi128_si32(_mm_srli_si128(x, 4)));
}

__attribute__((target("pclmul"))) uint32_t UpdateFolded(const uint8_t* p, size_t n, uint32_t value)
{
    const auto load = [](const uint8_t* at) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(at)); };
    __m128i x0 = _mm_xor_si128(load(p), _mm_cvtsi32_si128(int(value)));
    __m128i x1 = load(p + 16), x2 = load(p + 32), x3 = load(p + 48);
    p += 64;
    n -= 64;
    const __m128i by64 = _mm_set_epi64x(int64_t(kFold64High), int64_t(kFold64Low));
    for (; n >= 64; p += 64, n -= 64) {
        x0 = Fold(x0, by64, load(p));
        x1 = Fold(x1, by64, load(p + 16));
        x2 = Fold(x2, by64, load(p + 32));
        x3 = Fold(x3, by64, load(p + 48));
    }
    const __m128i by16 = _mm_set_epi64x(int64_t(kFold16High), int64_t(kFold16Low));
    __m128i x = Fold(Fold(Fold(x0, by16, x1), by16, x2), by16, x3);
    for (; n >= 16; p += 16, n -= 16)
        x = Fold(x, by16, load(p));
    return UpdateSliced(p, n, ReduceLane(x));
}

// Long runs on processors with the 256-bit products: two lanes a register,
// eight lanes (128 bytes) folded side by side, which halves the product
// instructions of the four-lane loop. The registers are then folded onto
// each other 32 bytes at a time, the last one's halves 16 bytes, and the
// rest goes on as above.
constexpr size_t kWideFoldMinimum = 256;
constexpr uint64_t kFold128Low = 0x33fff533, kFold128High = 0x910eeec1;

bool HasWideCarrylessMultiply()
{
    // The folds after the wide loop use the 128-bit products; the runtime's
    // avx2 and vpclmulqdq bits are set only when the system saves the
    // 256-bit registers.
    static const bool has =
        __builtin_cpu_supports("vpclmulqdq") && __builtin_cpu_supports("avx2") && HasCarrylessMultiply();
    return has;
}

#define WIDE_TARGET __attribute__((target("avx2,vpclmulqdq,pclmul")))

WIDE_TARGET inline __m256i FoldWide(__m256i lanes, __m256i constants, __m256i next)
{
    return _mm256_xor_si256(_mm256_xor_si256(_mm256_clmulepi64_epi128(lanes, constants, 0x00),
                                             _mm256_clmulepi64_epi128(lanes, constants, 0x11)),
                            next);
}

WIDE_TARGET inline __m256i LoadWide(const uint8_t* at)
{
    return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at));
}

WIDE_TARGET uint32_t UpdateFoldedWide(const uint8_t* p, size_t n, uint32_t value)
{
    __m256i y0 = _mm256_xor_si256(LoadWide(p), _mm256_zextsi128_si256(_mm_cvtsi32_si128(int(value))));
    __m256i y1 = LoadWide(p + 32), y2 = LoadWide(p + 64), y3 = LoadWide(p + 96);
    p += 128;
    n -= 128;
    const __m256i by128 = _mm256_set_epi64x(int64_t(kFold128High), int64_t(kFold128Low), int64_t(kFold128High),
                                            int64_t(kFold128Low));
    for (; n >= 128; p += 128, n -= 128) {
        y0 = FoldWide(y0, by128, LoadWide(p));
        y1 = FoldWide(y1, by128, LoadWide(p + 32));
        y2 = FoldWide(y2, by128, LoadWide(p + 64));
        y3 = FoldWide(y3, by128, LoadWide(p + 96));
    }
    const __m256i by32 = _mm256_set_epi64x(int64_t(kFold32High), int64_t(kFold32Low), int64_t(kFold32High),
                                           int64_t(kFold32Low));
    const __m256i y = FoldWide(FoldWide(FoldWide(y0, by32, y1), by32, y2), by32, y3);
    const __m128i by16 = _mm_set_epi64x(int64_t(kFold16High), int64_t(kFold16Low));
    __m128i x = Fold(_mm256_castsi256_si128(y), by16, _mm256_extracti128_si256(y, 1));
    for (; n >= 16; p += 16, n -= 16)
        x = Fold(x, by16, _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)));
    return UpdateSliced(p, n, ReduceLane(x));
}
#undef WIDE_TARGET

// Runs of one to three lanes (a placement's 48 bytes, above all): the
// lanes before the last are folded onto it side by side, each by its own
// distance; the tail through the tables.
__attribute__((target("pclmul"))) uint32_t UpdateFoldedShort(const uint8_t* p, size_t n, uint32_t value)
{
    const auto load = [](const uint8_t* at) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(at)); };
    const __m128i by16 = _mm_set_epi64x(int64_t(kFold16High), int64_t(kFold16Low));
    const __m128i first = _mm_xor_si128(load(p), _mm_cvtsi32_si128(int(value)));
    __m128i x;
    if (n >= 48) {
        const __m128i by32 = _mm_set_epi64x(int64_t(kFold32High), int64_t(kFold32Low));
        x = _mm_xor_si128(Fold(first, by32, load(p + 32)), Fold(load(p + 16), by16, _mm_setzero_si128()));
        p += 48;
        n -= 48;
    } else if (n >= 32) {
        x = Fold(first, by16, load(p + 16));
        p += 32;
        n -= 32;
    } else {
        x = first;
        p += 16;
        n -= 16;
    }
    return UpdateSliced(p, n, ReduceLane(x));
}

} // namespace

namespace CRC32 {

const uint32_t* Table()
{
    return s_tables.slice[0];
}

uint32_t Update(const void* bytes, size_t length, uint32_t value)
{
    const uint8_t* p = static_cast<const uint8_t*>(bytes);
    if (length >= kWideFoldMinimum && HasWideCarrylessMultiply())
        return UpdateFoldedWide(p, length, value);
    if (length >= kFoldMinimum && HasCarrylessMultiply())
        return UpdateFolded(p, length, value);
    if (length >= kShortFoldMinimum && HasCarrylessMultiply())
        return UpdateFoldedShort(p, length, value);
    return UpdateSliced(p, length, value);
}

eWay WidestWay()
{
    return HasWideCarrylessMultiply() ? eWay::WideProducts : HasCarrylessMultiply() ? eWay::Products : eWay::Tables;
}

uint32_t UpdateUpTo(eWay widest, const void* bytes, size_t length, uint32_t value)
{
    const uint8_t* p = static_cast<const uint8_t*>(bytes);
    const eWay way = std::min(widest, WidestWay());
    if (length >= kWideFoldMinimum && way == eWay::WideProducts)
        return UpdateFoldedWide(p, length, value);
    if (length >= kFoldMinimum && way >= eWay::Products)
        return UpdateFolded(p, length, value);
    if (length >= kShortFoldMinimum && way >= eWay::Products)
        return UpdateFoldedShort(p, length, value);
    return UpdateSliced(p, length, value);
}

} // namespace CRC32

eSyncer& eSyncer::AddLong(const void* bytes, size_t length)
{
    if (length < kBuffer) {
        MakeRoom(length);
        std::memcpy(m_buffer + m_fill, bytes, length);
        m_fill += uint32_t(length);
    } else {
        Flush();
        m_crc = CRC32::Update(bytes, length, m_crc);
    }
    return *this;
}

void eSyncer::MakeRoom(size_t length)
{
    const uint32_t lanes = m_fill & ~15u;
    if (lanes) {
        m_crc = CRC32::Update(m_buffer, lanes, m_crc);
        m_fill -= lanes;
        std::memmove(m_buffer, m_buffer + lanes, m_fill);
    }
    if (length > kBuffer - m_fill)
        Flush();
}

void eSyncer::Check(uint32_t expected) const
{
    if (GetCrc() != expected)
        Core::RaiseFatalErrorFormat("eSyncer", 44, Core::format("Q%d: out of sync") % GetGameTime());
}


void eSyncer::Trace(const char* source, int line, const char* expression, int64_t value)
{
    TraceText(source, line, expression, std::to_string(value));
}

void eSyncer::TraceText(const char* source, int line, const char* expression, const std::string& value)
{
    if (s_traceSink)
        s_traceSink(std::string(source) + "(" + std::to_string(line) + ") " + expression + " = " + value + "\r\n");
}

std::string eSyncer::BinaryText(const void* bytes, size_t length)
{
    static const char kDigits[] = "0123456789ABCDEF";
    std::string text = "<";
    const uint8_t* p = static_cast<const uint8_t*>(bytes);
    for (size_t i = 0; i < length; ++i) {
        text += kDigits[p[i] >> 4];
        text += kDigits[p[i] & 0xF];
    }
    text += ">";
    return text;
}
