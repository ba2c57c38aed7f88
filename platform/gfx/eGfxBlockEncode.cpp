#include "platform/gfx/eGfxBlockEncode.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include <emmintrin.h>

namespace Gfx {

namespace {

// The decoder's arithmetic (DecodeBlock): 5- and 6-bit channels expanded to
// 8 bits, thirds and halves rounded to nearest.
constexpr int Expand5(int v) { return (v * 255 + 15) / 31; }
constexpr int Expand6(int v) { return (v * 255 + 31) / 63; }
constexpr int Third(int a, int b) { return (2 * a + b + 1) / 3; }
constexpr int Half(int a, int b) { return (a + b + 1) / 2; }
constexpr int Quantize5(int v) { return (v * 31 + 127) / 255; }
constexpr int Quantize6(int v) { return (v * 63 + 127) / 255; }

constexpr uint16_t Pack565(int r5, int g6, int b5) { return uint16_t(r5 << 11 | g6 << 5 | b5); }
uint16_t Quantize(const int c[3]) { return Pack565(Quantize5(c[0]), Quantize6(c[1]), Quantize5(c[2])); }

void Unpack565(uint16_t c, int out[3])
{
    out[0] = Expand5(c >> 11 & 31);
    out[1] = Expand6(c >> 5 & 63);
    out[2] = Expand5(c & 31);
}

// The endpoint pair whose two-thirds point (four-colour mode) or halfway
// point (three-colour mode) reproduces an 8-bit value best, the pair
// closest together on ties (a block of one colour keeps its palette
// tight): tables for 5-bit and for 6-bit channels.
struct eSingleColourTables
{
    uint8_t high5[256], low5[256], high6[256], low6[256];
    uint8_t halfHigh5[256], halfLow5[256], halfHigh6[256], halfLow6[256];

    eSingleColourTables()
    {
        Fill(31, Expand5, Third, high5, low5);
        Fill(63, Expand6, Third, high6, low6);
        Fill(31, Expand5, Half, halfHigh5, halfLow5);
        Fill(63, Expand6, Half, halfHigh6, halfLow6);
    }
    static void Fill(int top, int (*expand)(int), int (*point)(int, int), uint8_t* high, uint8_t* low)
    {
        for (int v = 0; v < 256; ++v) {
            int best = 1 << 30;
            for (int h = 0; h <= top; ++h)
                for (int l = 0; l <= top; ++l) {
                    const int error = std::abs(point(expand(h), expand(l)) - v) * 1024 +
                                      std::abs(expand(h) - expand(l));
                    if (error < best) {
                        best = error;
                        high[v] = uint8_t(h);
                        low[v] = uint8_t(l);
                    }
                }
        }
    }
};

const eSingleColourTables& SingleColour()
{
    static const eSingleColourTables tables;
    return tables;
}

struct eFit
{
    uint16_t c0 = 0, c1 = 0;
    uint32_t indices = 0;
};

// Bit i of the 16-bit mask to bit 2i.
uint32_t Spread(uint32_t x)
{
    x = (x | x << 8) & 0x00FF00FFu;
    x = (x | x << 4) & 0x0F0F0F0Fu;
    x = (x | x << 2) & 0x33333333u;
    x = (x | x << 1) & 0x55555555u;
    return x;
}

// Four-colour mode: every pixel of one colour. The endpoints whose
// two-thirds point is nearest it (index 2, or 3 when they swap places).
eFit FitOneColour(int r, int g, int b)
{
    const eSingleColourTables& t = SingleColour();
    const uint16_t high = Pack565(t.high5[r], t.high6[g], t.high5[b]);
    const uint16_t low = Pack565(t.low5[r], t.low6[g], t.low5[b]);
    eFit fit;
    if (high == low) {
        // Equal endpoints: index 0 shows the colour in either mode.
        fit.c0 = fit.c1 = high;
        return fit;
    }
    fit.c0 = std::max(high, low);
    fit.c1 = std::min(high, low);
    fit.indices = high > low ? 0xAAAAAAAAu : 0xFFFFFFFFu;
    return fit;
}

// ---- four-colour mode, four pixels a vector

struct eBlock
{
    __m128 c[3][4]; // channel, then pixels 4v .. 4v + 3
};

float Sum(__m128 v)
{
    v = _mm_add_ps(v, _mm_movehl_ps(v, v));
    v = _mm_add_ss(v, _mm_shuffle_ps(v, v, 1));
    return _mm_cvtss_f32(v);
}

// The four sums of four vectors at once.
__m128 Sums(__m128 a, __m128 b, __m128 c, __m128 d)
{
    _MM_TRANSPOSE4_PS(a, b, c, d);
    return _mm_add_ps(_mm_add_ps(a, b), _mm_add_ps(c, d));
}

// The indices of a fit nearest along the line of its endpoints (c0 > c1),
// with the summed squared error and each pixel's step (0 at c1 to 3 at c0).
struct eMatch
{
    uint32_t indices;
    float error;
    __m128 step[4];
    uint32_t above[3]; // the pixels above steps 0, 1 and 2
};

eMatch Match4(const eBlock& px, uint16_t c0, uint16_t c1)
{
    int palette[4][3];
    Unpack565(c0, palette[0]);
    Unpack565(c1, palette[1]);
    for (int ch = 0; ch < 3; ++ch) {
        palette[2][ch] = Third(palette[0][ch], palette[1][ch]);
        palette[3][ch] = Third(palette[1][ch], palette[0][ch]);
    }
    const int dir[3] = {palette[0][0] - palette[1][0], palette[0][1] - palette[1][1], palette[0][2] - palette[1][2]};
    auto dot = [&dir](const int* c) { return c[0] * dir[0] + c[1] * dir[1] + c[2] * dir[2]; };
    const int d0 = dot(palette[0]), d1 = dot(palette[1]), d2 = dot(palette[2]), d3 = dot(palette[3]);
    // Halfway between neighbouring stops (exact in floats: small integers and halves).
    const __m128 low = _mm_set1_ps(float(d1 + d3) * 0.5f);
    const __m128 middle = _mm_set1_ps(float(d3 + d2) * 0.5f);
    const __m128 high = _mm_set1_ps(float(d2 + d0) * 0.5f);
    const __m128 direction[3] = {_mm_set1_ps(float(dir[0])), _mm_set1_ps(float(dir[1])), _mm_set1_ps(float(dir[2]))};
    // The colour a step shows, as a line from c1 (the rounding of the two
    // thirds is within half a unit: close enough to compare fits).
    __m128 base[3], rise[3];
    for (int ch = 0; ch < 3; ++ch) {
        base[ch] = _mm_set1_ps(float(palette[1][ch]));
        rise[ch] = _mm_set1_ps(float(dir[ch]) / 3.0f);
    }
    const __m128 one = _mm_set1_ps(1.0f);
    eMatch match;
    __m128 error = _mm_setzero_ps();
    uint32_t* above = match.above;
    above[0] = above[1] = above[2] = 0;
    for (int v = 0; v < 4; ++v) {
        const __m128 d = _mm_add_ps(_mm_add_ps(_mm_mul_ps(px.c[0][v], direction[0]), _mm_mul_ps(px.c[1][v], direction[1])),
                                    _mm_mul_ps(px.c[2][v], direction[2]));
        const __m128 m1 = _mm_cmpgt_ps(d, low), m2 = _mm_cmpgt_ps(d, middle), m3 = _mm_cmpgt_ps(d, high);
        above[0] |= uint32_t(_mm_movemask_ps(m1)) << (4 * v);
        above[1] |= uint32_t(_mm_movemask_ps(m2)) << (4 * v);
        above[2] |= uint32_t(_mm_movemask_ps(m3)) << (4 * v);
        match.step[v] = _mm_add_ps(_mm_add_ps(_mm_and_ps(m1, one), _mm_and_ps(m2, one)), _mm_and_ps(m3, one));
        for (int ch = 0; ch < 3; ++ch) {
            const __m128 shown = _mm_add_ps(base[ch], _mm_mul_ps(match.step[v], rise[ch]));
            const __m128 e = _mm_sub_ps(px.c[ch][v], shown);
            error = _mm_add_ps(error, _mm_mul_ps(e, e));
        }
    }
    // Steps 0, 1, 2, 3 are the indices 1, 3, 2, 0.
    match.indices = Spread(~above[1] & 0xFFFFu) | Spread(above[0] & ~above[2] & 0xFFFFu) << 1;
    match.error = Sum(error);
    return match;
}

// Endpoints quantised and ordered for the mode (four colours: c0 > c1,
// three: c0 < c1); false when they fall together.
bool Order(const int a[3], const int b[3], bool fourColours, eFit& fit)
{
    const uint16_t ca = Quantize(a), cb = Quantize(b);
    if (ca == cb)
        return false;
    fit.c0 = fourColours ? std::max(ca, cb) : std::min(ca, cb);
    fit.c1 = fourColours ? std::min(ca, cb) : std::max(ca, cb);
    return true;
}

// Least-squares endpoints for the steps of a match; false when the steps
// leave them undetermined or they fall together.
bool Refine4(const eBlock& px, const float sum[3], const eMatch& match, eFit& out)
{
    // A pixel's weight of c0 in thirds is its step a, of c1 3 - a: the sums
    // of squares come from how many pixels stand on each step, the sums
    // with c1's weight from the channel sums.
    const int n1 = __builtin_popcount(match.above[0]), n2 = __builtin_popcount(match.above[1]);
    const int n3 = __builtin_popcount(match.above[2]);
    const int onStep[4] = {16 - n1, n1 - n2, n2 - n3, n3};
    const float saa = float(onStep[1] + 4 * onStep[2] + 9 * onStep[3]);
    const float sbb = float(9 * onStep[0] + 4 * onStep[1] + onStep[2]);
    const float sab = float(2 * onStep[1] + 2 * onStep[2]);
    const float det = saa * sbb - sab * sab;
    if (!(det > 0.5f))
        return false;
    __m128 ax[3] = {_mm_setzero_ps(), _mm_setzero_ps(), _mm_setzero_ps()};
    for (int v = 0; v < 4; ++v)
        for (int ch = 0; ch < 3; ++ch)
            ax[ch] = _mm_add_ps(ax[ch], _mm_mul_ps(match.step[v], px.c[ch][v]));
    alignas(16) float sums[4];
    _mm_store_ps(sums, Sums(ax[0], ax[1], ax[2], ax[2]));
    const float scale = 3.0f / det;
    int c0[3], c1[3];
    for (int ch = 0; ch < 3; ++ch) {
        const float sax = sums[ch], sbx = 3.0f * sum[ch] - sums[ch];
        c0[ch] = int(std::clamp((sax * sbb - sbx * sab) * scale, 0.0f, 255.0f) + 0.5f);
        c1[ch] = int(std::clamp((sbx * saa - sax * sab) * scale, 0.0f, 255.0f) + 0.5f);
    }
    return Order(c0, c1, true, out);
}

eFit FitFourColours(const uint32_t argb[16])
{
    // One colour: the table's endpoints.
    const __m128i rgbMask = _mm_set1_epi32(0x00FFFFFF);
    __m128i words[4];
    for (int v = 0; v < 4; ++v)
        words[v] = _mm_and_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(argb) + v), rgbMask);
    const __m128i first = _mm_shuffle_epi32(words[0], 0);
    int same = 0xFFFF;
    for (int v = 0; v < 4; ++v)
        same &= _mm_movemask_epi8(_mm_cmpeq_epi32(words[v], first));
    if (same == 0xFFFF)
        return FitOneColour(int(argb[0] >> 16 & 0xFF), int(argb[0] >> 8 & 0xFF), int(argb[0] & 0xFF));

    eBlock px;
    const __m128i byte = _mm_set1_epi32(0xFF);
    for (int v = 0; v < 4; ++v) {
        px.c[0][v] = _mm_cvtepi32_ps(_mm_and_si128(_mm_srli_epi32(words[v], 16), byte));
        px.c[1][v] = _mm_cvtepi32_ps(_mm_and_si128(_mm_srli_epi32(words[v], 8), byte));
        px.c[2][v] = _mm_cvtepi32_ps(_mm_and_si128(words[v], byte));
    }
    // Sums and the covariance (times 16 squared): exact in floats for 8-bit channels.
    __m128 s[3], p[6];
    for (int ch = 0; ch < 3; ++ch)
        s[ch] = _mm_add_ps(_mm_add_ps(px.c[ch][0], px.c[ch][1]), _mm_add_ps(px.c[ch][2], px.c[ch][3]));
    static constexpr int kPairs[6][2] = {{0, 0}, {0, 1}, {0, 2}, {1, 1}, {1, 2}, {2, 2}};
    for (int k = 0; k < 6; ++k) {
        p[k] = _mm_setzero_ps();
        for (int v = 0; v < 4; ++v)
            p[k] = _mm_add_ps(p[k], _mm_mul_ps(px.c[kPairs[k][0]][v], px.c[kPairs[k][1]][v]));
    }
    alignas(16) float sums[12];
    _mm_store_ps(sums, Sums(s[0], s[1], s[2], p[0]));
    _mm_store_ps(sums + 4, Sums(p[1], p[2], p[3], p[4]));
    _mm_store_ps(sums + 8, Sums(p[5], p[5], p[5], p[5]));
    const float sum[3] = {sums[0], sums[1], sums[2]};
    float cov[6];
    for (int k = 0; k < 6; ++k)
        cov[k] = 16.0f * sums[3 + k] - sum[kPairs[k][0]] * sum[kPairs[k][1]];

    // The principal axis by power iteration from the row of largest variance.
    float axis[3];
    if (cov[0] >= cov[3] && cov[0] >= cov[5])
        axis[0] = cov[0], axis[1] = cov[1], axis[2] = cov[2];
    else if (cov[3] >= cov[5])
        axis[0] = cov[1], axis[1] = cov[3], axis[2] = cov[4];
    else
        axis[0] = cov[2], axis[1] = cov[4], axis[2] = cov[5];
    for (int iteration = 0; iteration < 3; ++iteration) {
        const float x = cov[0] * axis[0] + cov[1] * axis[1] + cov[2] * axis[2];
        const float y = cov[1] * axis[0] + cov[3] * axis[1] + cov[4] * axis[2];
        const float z = cov[2] * axis[0] + cov[4] * axis[1] + cov[5] * axis[2];
        const float m = std::max(std::fabs(x), std::max(std::fabs(y), std::fabs(z)));
        if (!(m > 0.0f))
            break;
        const float inverse = 1.0f / m;
        axis[0] = x * inverse, axis[1] = y * inverse, axis[2] = z * inverse;
    }

    // The pixels furthest apart along the axis are the first endpoints.
    const __m128 ax = _mm_set1_ps(axis[0]), ay = _mm_set1_ps(axis[1]), az = _mm_set1_ps(axis[2]);
    __m128 along[4];
    __m128 lowest = _mm_set1_ps(1e30f), highest = _mm_set1_ps(-1e30f);
    for (int v = 0; v < 4; ++v) {
        along[v] = _mm_add_ps(_mm_add_ps(_mm_mul_ps(px.c[0][v], ax), _mm_mul_ps(px.c[1][v], ay)),
                              _mm_mul_ps(px.c[2][v], az));
        lowest = _mm_min_ps(lowest, along[v]);
        highest = _mm_max_ps(highest, along[v]);
    }
    lowest = _mm_min_ps(lowest, _mm_shuffle_ps(lowest, lowest, _MM_SHUFFLE(2, 3, 0, 1)));
    lowest = _mm_min_ps(lowest, _mm_shuffle_ps(lowest, lowest, _MM_SHUFFLE(1, 0, 3, 2)));
    highest = _mm_max_ps(highest, _mm_shuffle_ps(highest, highest, _MM_SHUFFLE(2, 3, 0, 1)));
    highest = _mm_max_ps(highest, _mm_shuffle_ps(highest, highest, _MM_SHUFFLE(1, 0, 3, 2)));
    uint32_t atLowest = 0, atHighest = 0;
    for (int v = 0; v < 4; ++v) {
        atLowest |= uint32_t(_mm_movemask_ps(_mm_cmpeq_ps(along[v], lowest))) << (4 * v);
        atHighest |= uint32_t(_mm_movemask_ps(_mm_cmpeq_ps(along[v], highest))) << (4 * v);
    }
    auto colourOf = [argb](uint32_t mask, int out[3]) {
        const uint32_t c = argb[__builtin_ctz(mask)];
        out[0] = int(c >> 16 & 0xFF), out[1] = int(c >> 8 & 0xFF), out[2] = int(c & 0xFF);
    };
    int a[3], b[3];
    colourOf(atHighest, a);
    colourOf(atLowest, b);
    eFit best;
    if (!Order(a, b, true, best)) {
        // Nearly one colour: the table's endpoints for the mean.
        auto mean = [&sum](int ch) { return std::clamp(int(sum[ch] / 16.0f + 0.5f), 0, 255); };
        return FitOneColour(mean(0), mean(1), mean(2));
    }
    eMatch match = Match4(px, best.c0, best.c1);
    best.indices = match.indices;
    // Refit to the chosen steps while that lowers the error.
    for (int step = 0; step < 2 && match.error > 0.0f; ++step) {
        eFit refined;
        if (!Refine4(px, sum, match, refined) || (refined.c0 == best.c0 && refined.c1 == best.c1))
            break;
        const eMatch again = Match4(px, refined.c0, refined.c1);
        if (!(again.error < match.error))
            break;
        match = again;
        best = refined;
        best.indices = match.indices;
    }
    return best;
}

// ---- three-colour mode (DXT1 blocks with transparent pixels)

// The opaque pixels of a block; the others show index 3.
struct eOpaque
{
    int c[16][3];
    int at[16];
    int count = 0;
};

int Distance(const int a[3], const int b[3])
{
    const int dr = a[0] - b[0], dg = a[1] - b[1], db = a[2] - b[2];
    return dr * dr + dg * dg + db * db;
}

// Nearest along the line of the endpoints (c0 <= c1); the error when asked.
int Match3(const eOpaque& px, eFit& fit)
{
    int palette[3][3];
    Unpack565(fit.c0, palette[0]);
    Unpack565(fit.c1, palette[1]);
    for (int ch = 0; ch < 3; ++ch)
        palette[2][ch] = Half(palette[0][ch], palette[1][ch]);
    const int dir[3] = {palette[0][0] - palette[1][0], palette[0][1] - palette[1][1], palette[0][2] - palette[1][2]};
    auto dot = [&dir](const int* c) { return c[0] * dir[0] + c[1] * dir[1] + c[2] * dir[2]; };
    const int d0 = dot(palette[0]), d1 = dot(palette[1]), d2 = dot(palette[2]);
    static constexpr uint32_t kIndex[3] = {1, 2, 0};
    uint32_t indices = 0xFFFFFFFFu;
    int error = 0;
    for (int k = 0; k < px.count; ++k) {
        const int d = 2 * dot(px.c[k]);
        const uint32_t index = kIndex[int(d > d1 + d2) + int(d > d2 + d0)];
        indices &= ~(uint32_t(index ^ 3u) << (2 * px.at[k]));
        error += Distance(px.c[k], palette[index]);
    }
    fit.indices = indices;
    return error;
}

// Three-colour mode, every opaque pixel of one colour: index 2, the point
// halfway between the table's endpoints (either order shows it).
eFit FitOneColourHalf(const eOpaque& px, const int c[3])
{
    const eSingleColourTables& t = SingleColour();
    const uint16_t high = Pack565(t.halfHigh5[c[0]], t.halfHigh6[c[1]], t.halfHigh5[c[2]]);
    const uint16_t low = Pack565(t.halfLow5[c[0]], t.halfLow6[c[1]], t.halfLow5[c[2]]);
    eFit fit;
    fit.c0 = std::min(high, low);
    fit.c1 = std::max(high, low);
    fit.indices = 0xFFFFFFFFu;
    for (int k = 0; k < px.count; ++k)
        fit.indices &= ~(1u << (2 * px.at[k]));
    return fit;
}

bool Refine3(const eOpaque& px, const eFit& fit, eFit& out)
{
    // Each index's weight of c0 in halves.
    static constexpr int kWeight[4] = {2, 0, 1, 0};
    int aa = 0, bb = 0, ab = 0, ax[3] = {}, bx[3] = {};
    for (int k = 0; k < px.count; ++k) {
        const int a = kWeight[fit.indices >> (2 * px.at[k]) & 3], b = 2 - a;
        aa += a * a;
        bb += b * b;
        ab += a * b;
        for (int ch = 0; ch < 3; ++ch) {
            ax[ch] += a * px.c[k][ch];
            bx[ch] += b * px.c[k][ch];
        }
    }
    const int det = aa * bb - ab * ab;
    if (det == 0)
        return false;
    const float scale = 2.0f / float(det);
    int c0[3], c1[3];
    for (int ch = 0; ch < 3; ++ch) {
        c0[ch] = int(std::clamp(float(ax[ch] * bb - bx[ch] * ab) * scale, 0.0f, 255.0f) + 0.5f);
        c1[ch] = int(std::clamp(float(bx[ch] * aa - ax[ch] * ab) * scale, 0.0f, 255.0f) + 0.5f);
    }
    return Order(c0, c1, false, out);
}

eFit FitThreeColours(const eOpaque& px)
{
    int lo[3] = {255, 255, 255}, hi[3] = {0, 0, 0}, first = 0, last = 0;
    // The opaque pixels furthest apart along their widest channel.
    for (int k = 0; k < px.count; ++k)
        for (int ch = 0; ch < 3; ++ch) {
            lo[ch] = std::min(lo[ch], px.c[k][ch]);
            hi[ch] = std::max(hi[ch], px.c[k][ch]);
        }
    int widest = 0;
    for (int ch = 1; ch < 3; ++ch)
        if (hi[ch] - lo[ch] > hi[widest] - lo[widest])
            widest = ch;
    for (int k = 0; k < px.count; ++k) {
        if (px.c[k][widest] < px.c[first][widest])
            first = k;
        if (px.c[k][widest] > px.c[last][widest])
            last = k;
    }
    eFit best;
    if (!Order(px.c[first], px.c[last], false, best)) {
        // (Nearly) one colour: the halfway point of the table's endpoints for the mean.
        int mean[3] = {0, 0, 0};
        for (int k = 0; k < px.count; ++k)
            for (int ch = 0; ch < 3; ++ch)
                mean[ch] += px.c[k][ch];
        for (int ch = 0; ch < 3; ++ch)
            mean[ch] = (2 * mean[ch] + px.count) / (2 * px.count);
        return FitOneColourHalf(px, mean);
    }
    int error = Match3(px, best);
    for (int step = 0; step < 2 && error > 0; ++step) {
        eFit refined;
        if (!Refine3(px, best, refined) || (refined.c0 == best.c0 && refined.c1 == best.c1))
            break;
        const int again = Match3(px, refined);
        if (again >= error)
            break;
        error = again;
        best = refined;
    }
    return best;
}

void WriteColourBlock(const eFit& fit, uint8_t* out)
{
    out[0] = uint8_t(fit.c0);
    out[1] = uint8_t(fit.c0 >> 8);
    out[2] = uint8_t(fit.c1);
    out[3] = uint8_t(fit.c1 >> 8);
    for (int i = 0; i < 4; ++i)
        out[4 + i] = uint8_t(fit.indices >> (8 * i));
}

void EncodeDXT1(const uint32_t argb[16], uint8_t* out)
{
    // Alpha of 128 and above is the top bit of every word.
    int opaque = 0;
    for (int v = 0; v < 4; ++v)
        opaque |= _mm_movemask_ps(_mm_castsi128_ps(_mm_loadu_si128(reinterpret_cast<const __m128i*>(argb) + v)))
                  << (4 * v);
    if (opaque == 0xFFFF) {
        WriteColourBlock(FitFourColours(argb), out);
        return;
    }
    eOpaque px;
    for (int i = 0; i < 16; ++i)
        if ((argb[i] >> 24) >= 128) {
            px.c[px.count][0] = int(argb[i] >> 16 & 0xFF);
            px.c[px.count][1] = int(argb[i] >> 8 & 0xFF);
            px.c[px.count][2] = int(argb[i] & 0xFF);
            px.at[px.count++] = i;
        }
    eFit fit;
    if (px.count == 0) {
        fit.indices = 0xFFFFFFFFu; // c0 == c1 == 0: three-colour mode, all transparent
    } else {
        fit = FitThreeColours(px);
    }
    WriteColourBlock(fit, out);
}

void EncodeAlpha(const uint32_t argb[16], uint8_t* out)
{
    int lo = 255, hi = 0;
    for (int i = 0; i < 16; ++i) {
        const int a = int(argb[i] >> 24);
        lo = std::min(lo, a);
        hi = std::max(hi, a);
    }
    std::memset(out, 0, 8);
    out[0] = uint8_t(hi);
    out[1] = uint8_t(lo);
    if (hi == lo)
        return;
    // Eight-value mode (a0 > a1): the position along lo..hi in sevenths,
    // rounded, then its index (0 is hi, 1 is lo, 2 to 7 from hi down).
    static constexpr uint64_t kIndex[8] = {1, 7, 6, 5, 4, 3, 2, 0};
    const float steps = 7.0f / float(hi - lo);
    uint64_t bits = 0;
    for (int i = 0; i < 16; ++i) {
        const int position = int(float(int(argb[i] >> 24) - lo) * steps + 0.5f);
        bits |= kIndex[std::min(position, 7)] << (3 * i);
    }
    for (int i = 0; i < 6; ++i)
        out[2 + i] = uint8_t(bits >> (8 * i));
}

void EncodeDXT5(const uint32_t argb[16], uint8_t* out)
{
    EncodeAlpha(argb, out);
    // Always four-colour mode: equal endpoints come with index 0 only.
    WriteColourBlock(FitFourColours(argb), out + 8);
}

} // namespace

bool EncodeBlock(eFormat format, const uint32_t argb[16], uint8_t* block)
{
    switch (format) {
    case FMT_DXT1: EncodeDXT1(argb, block); return true;
    case FMT_DXT5: EncodeDXT5(argb, block); return true;
    default: return false;
    }
}

bool EncodeImage(eFormat format, const uint32_t* argb, uint32_t width, uint32_t height, uint32_t pitch,
                 uint8_t* blocks, uint32_t blockPitch)
{
    if (format != FMT_DXT1 && format != FMT_DXT5)
        return false;
    const uint32_t blockBytes = format == FMT_DXT1 ? 8 : 16;
    uint32_t gathered[16];
    for (uint32_t by = 0; by < (height + 3) / 4; ++by) {
        uint8_t* out = blocks + size_t(by) * blockPitch;
        for (uint32_t bx = 0; bx < (width + 3) / 4; ++bx, out += blockBytes) {
            for (uint32_t y = 0; y < 4; ++y) {
                const uint32_t* row = argb + size_t(std::min(by * 4 + y, height - 1)) * pitch;
                if (bx * 4 + 4 <= width) {
                    std::memcpy(gathered + y * 4, row + bx * 4, 16);
                } else {
                    for (uint32_t x = 0; x < 4; ++x)
                        gathered[y * 4 + x] = row[std::min(bx * 4 + x, width - 1)];
                }
            }
            EncodeBlock(format, gathered, out);
        }
    }
    return true;
}

} // namespace Gfx
