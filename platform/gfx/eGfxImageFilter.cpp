/*
 * Resample turns a source pixel grid into a destination of another size by the filter code. Box
 * averages whole footprints in integers and hands an exact halving to BoxHalve, which sums four
 * pixels at once with Mean4. The tent and linear filters first build one eTaps per axis, and
 * Separable then applies the across taps to every source row and the down taps to the result. Any
 * other code picks single source pixels. The functions share no state, and the destination must
 * already have room for the full output.
 */
#include "platform/gfx/eGfxImageFilter.h"

#include "platform/gfx/eGfxSurfaceCopy.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace Gfx {

namespace {

constexpr uint32_t kEvenBytes = 0x00FF00FFu;

// Four pixels' channels summed two at a time in 16-bit lanes: no lane can
// carry into its neighbour (4 x 255 + 2 < 65536).
inline uint32_t Mean4(uint32_t a, uint32_t b, uint32_t c, uint32_t d)
{
    // Alternate channels get a 16-bit lane each, and the added 2 per lane rounds half up: 1, 2, 2,
    // 2 sum to 7, and (7 + 2) >> 2 is 2. The shift pushes two bits of the upper lane into the
    // lower one, so the mask on return is needed.
    const uint32_t even = ((a & kEvenBytes) + (b & kEvenBytes) + (c & kEvenBytes) + (d & kEvenBytes) + 0x00020002u) >> 2;
    const uint32_t odd = (((a >> 8) & kEvenBytes) + ((b >> 8) & kEvenBytes) + ((c >> 8) & kEvenBytes) +
                          ((d >> 8) & kEvenBytes) + 0x00020002u) >> 2;
    return (even & kEvenBytes) | ((odd & kEvenBytes) << 8);
}

inline float Channel(uint32_t pixel, int shift)
{
    return float((pixel >> shift) & 0xFFu);
}

inline uint32_t Pack(const float sum[4], float weight)
{
    uint32_t out = 0;
    for (int c = 0; c < 4; ++c) {
        // Dividing by the weight here lets taps cut off at an image edge keep full brightness.
        const float value = weight > 0.0f ? sum[c] / weight : 0.0f;
        out |= uint32_t(std::clamp(int(value + 0.5f), 0, 255)) << (c * 8);
    }
    return out;
}

// The mean of the source pixels each destination pixel's footprint covers,
// every destination pixel taking at least one.
void Box(const uint32_t* source, int sw, int sh, int ss, uint32_t* destination, int dw, int dh, int ds)
{
    if (sw == 2 * dw && sh == 2 * dh) {
        BoxHalve(source, sw, sh, ss, destination, ds);
        return;
    }
    for (int y = 0; y < dh; ++y) {
        const int y0 = int(int64_t(y) * sh / dh);
        // Taking at least one pixel keeps count above zero when enlarging: 2 rows to 4 give the
        // ranges 0..1, 0..1, 1..2, 1..2, ends exclusive. Shrinking 5 to 2 gives 0..2 and 2..5.
        const int y1 = std::max(y0 + 1, int(int64_t(y + 1) * sh / dh));
        for (int x = 0; x < dw; ++x) {
            const int x0 = int(int64_t(x) * sw / dw);
            const int x1 = std::max(x0 + 1, int(int64_t(x + 1) * sw / dw));
            uint64_t sum[4] = {0, 0, 0, 0};
            for (int sy = y0; sy < y1; ++sy)
                for (int sx = x0; sx < x1; ++sx) {
                    const uint32_t p = source[size_t(sy) * size_t(ss) + size_t(sx)];
                    for (int c = 0; c < 4; ++c)
                        sum[c] += (p >> (c * 8)) & 0xFFu;
                }
            const uint64_t count = uint64_t(y1 - y0) * uint64_t(x1 - x0);
            uint32_t out = 0;
            for (int c = 0; c < 4; ++c)
                out |= uint32_t((sum[c] + count / 2) / count) << (c * 8);
            destination[size_t(y) * size_t(ds) + size_t(x)] = out;
        }
    }
}

// One axis of a separable filter: for each destination position, the source
// taps and their weights.
struct eTaps
{
    // Source index of the first tap; weights[i][k] belongs to source position first[i] + k. The
    // weights need not add up to one, since Separable divides by their sum.
    std::vector<int> first;
    std::vector<std::vector<float>> weights;
};

// Shrinking 8 to 4 gives scale and radius 2; position 0 has its centre at 0.5 and takes pixels 0,
// 1 and 2 with weights 0.75, 0.75 and 0.25. When enlarging, the radius stays 1, so no position
// falls between taps.
eTaps TentTaps(int sourceSize, int destinationSize)
{
    eTaps taps;
    const float scale = float(sourceSize) / float(destinationSize);
    const float radius = std::max(1.0f, scale);
    for (int i = 0; i < destinationSize; ++i) {
        const float centre = (float(i) + 0.5f) * scale - 0.5f;
        const int lo = std::max(0, int(std::ceil(centre - radius)));
        const int hi = std::min(sourceSize - 1, int(std::floor(centre + radius)));
        std::vector<float> weights;
        for (int s = lo; s <= hi; ++s)
            weights.push_back(std::max(0.0f, 1.0f - std::fabs(float(s) - centre) / radius));
        if (weights.empty() || hi < lo) {
            taps.first.push_back(std::clamp(int(centre + 0.5f), 0, sourceSize - 1));
            taps.weights.push_back({1.0f});
        } else {
            taps.first.push_back(lo);
            taps.weights.push_back(std::move(weights));
        }
    }
    return taps;
}

eTaps LinearTaps(int sourceSize, int destinationSize)
{
    eTaps taps;
    const float scale = float(sourceSize) / float(destinationSize);
    for (int i = 0; i < destinationSize; ++i) {
        // The clamp makes positions outside the outer pixel centres repeat the edge pixel.
        // Enlarging 2 to 4 gives centres 0, 0.25, 0.75 and 1; shrinking 8 to 2 reads only pixels
        // 1, 2, 5 and 6.
        const float centre = std::clamp((float(i) + 0.5f) * scale - 0.5f, 0.0f, float(sourceSize - 1));
        const int lo = std::min(int(centre), sourceSize - 1);
        const float t = centre - float(lo);
        taps.first.push_back(lo);
        // A second tap at lo + 1 is added only inside the source, as Separable reads the taps
        // without a range check.
        if (lo + 1 < sourceSize && t > 0.0f)
            taps.weights.push_back({1.0f - t, t});
        else
            taps.weights.push_back({1.0f});
    }
    return taps;
}

void Separable(const eTaps& across, const eTaps& down, const uint32_t* source, int sw, int sh, int ss,
               uint32_t* destination, int dw, int dh, int ds)
{
    // Rows first, into floats, then columns.
    std::vector<float> rows(size_t(dw) * size_t(sh) * 4);
    for (int y = 0; y < sh; ++y)
        for (int x = 0; x < dw; ++x) {
            float sum[4] = {0, 0, 0, 0}, weight = 0;
            const std::vector<float>& w = across.weights[size_t(x)];
            for (size_t k = 0; k < w.size(); ++k) {
                const uint32_t p = source[size_t(y) * size_t(ss) + size_t(across.first[size_t(x)]) + k];
                for (int c = 0; c < 4; ++c)
                    sum[c] += w[k] * Channel(p, c * 8);
                weight += w[k];
            }
            float* at = &rows[(size_t(y) * size_t(dw) + size_t(x)) * 4];
            for (int c = 0; c < 4; ++c)
                at[c] = weight > 0 ? sum[c] / weight : 0.0f;
        }
    (void)sw;
    // The row results are still unrounded here, so rounding happens once, in Pack.
    for (int y = 0; y < dh; ++y)
        for (int x = 0; x < dw; ++x) {
            float sum[4] = {0, 0, 0, 0}, weight = 0;
            const std::vector<float>& w = down.weights[size_t(y)];
            for (size_t k = 0; k < w.size(); ++k) {
                const float* at = &rows[((size_t(down.first[size_t(y)]) + k) * size_t(dw) + size_t(x)) * 4];
                for (int c = 0; c < 4; ++c)
                    sum[c] += w[k] * at[c];
                weight += w[k];
            }
            destination[size_t(y) * size_t(ds) + size_t(x)] = Pack(sum, weight);
        }
}

} // namespace

void BoxHalve(const uint32_t* source, int width, int height, int sourceStride, uint32_t* destination,
              int destinationStride)
{
    const int dw = width / 2, dh = height / 2;
    for (int y = 0; y < dh; ++y) {
        const uint32_t* top = source + size_t(2 * y) * size_t(sourceStride);
        const uint32_t* bottom = top + sourceStride;
        uint32_t* out = destination + size_t(y) * size_t(destinationStride);
        for (int x = 0; x < dw; ++x)
            out[x] = Mean4(top[2 * x], top[2 * x + 1], bottom[2 * x], bottom[2 * x + 1]);
    }
}

void Resample(uint32_t filter, const uint32_t* source, int sw, int sh, int ss, uint32_t* destination, int dw,
              int dh, int ds)
{
    switch (filter) {
    case IMAGEFILTER_BOX:
        Box(source, sw, sh, ss, destination, dw, dh, ds);
        return;
    case IMAGEFILTER_TRIANGLE:
        Separable(TentTaps(sw, dw), TentTaps(sh, dh), source, sw, sh, ss, destination, dw, dh, ds);
        return;
    case IMAGEFILTER_LINEAR:
        Separable(LinearTaps(sw, dw), LinearTaps(sh, dh), source, sw, sh, ss, destination, dw, dh, ds);
        return;
    default:
        // 4 pixels to 2 picks 0 and 2: positions are scaled from the pixel's left edge and rounded
        // down.
        for (int y = 0; y < dh; ++y) {
            const int sy = int(int64_t(y) * sh / dh);
            for (int x = 0; x < dw; ++x)
                destination[size_t(y) * size_t(ds) + size_t(x)] =
                    source[size_t(sy) * size_t(ss) + size_t(int64_t(x) * sw / dw)];
        }
    }
}

} // namespace Gfx
