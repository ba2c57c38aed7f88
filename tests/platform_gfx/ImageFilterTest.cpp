// The surface copy's resampling filters over ARGB pixels: the box mean is
// exact per channel with halves rounded up, a flat picture stays flat under
// every filter, and an edge blends under the smoothing ones but not under
// point. Random pictures of odd sizes and one-pixel sides are checked against
// plain per-pixel references computed in doubles.
#include "platform/gfx/eGfxImageFilter.h"
#include "platform/gfx/eGfxSurfaceCopy.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

using namespace Gfx;

namespace {

uint8_t Channel(uint32_t pixel, int shift)
{
    return uint8_t(pixel >> shift);
}

TEST(GfxImageFilter, TheBoxHalvingIsTheRoundedMeanOfEachBlockInEveryChannel)
{
    struct Case
    {
        uint32_t block[4];
        uint32_t mean;
    };
    const Case cases[] = {
        {{0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu}, 0xFFFFFFFFu}, // no carry between channels
        {{0x00000000u, 0x00000000u, 0x00000000u, 0x00000000u}, 0x00000000u},
        {{0x01010101u, 0x01010101u, 0x00000000u, 0x00000000u}, 0x01010101u}, // 2 / 4 rounds up
        {{0x01010101u, 0x00000000u, 0x00000000u, 0x00000000u}, 0x00000000u}, // 1 / 4 rounds down
        {{0xFF000000u, 0x00FF0000u, 0x0000FF00u, 0x000000FFu}, 0x40404040u}, // 255 / 4 = 63.75
        {{0x80FF0010u, 0x7F000020u, 0x80FF0030u, 0x7F000041u}, 0x80800028u},
    };
    for (const Case& c : cases) {
        const uint32_t source[4] = {c.block[0], c.block[1], c.block[2], c.block[3]};
        uint32_t out = 0xDEADBEEFu;
        BoxHalve(source, 2, 2, 2, &out, 1);
        EXPECT_EQ(out, c.mean) << std::hex << c.block[0];
    }
    // An odd last column and row are dropped; strides are kept.
    std::vector<uint32_t> wide(5 * 3, 0x10203040u);
    std::vector<uint32_t> half(4, 0u);
    BoxHalve(wide.data(), 5, 3, 5, half.data(), 4);
    EXPECT_EQ(half[0], 0x10203040u);
    EXPECT_EQ(half[1], 0x10203040u);
    EXPECT_EQ(half[2], 0u) << "nothing past the halved width";
}

TEST(GfxImageFilter, FlatStaysFlatAndAnEdgeBlendsOnlyUnderTheSmoothingFilters)
{
    struct Case
    {
        uint32_t filter;
        bool blends;
    };
    const Case cases[] = {{IMAGEFILTER_BOX, true},
                          {IMAGEFILTER_TRIANGLE, true},
                          {IMAGEFILTER_LINEAR, true},
                          {IMAGEFILTER_POINT, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.filter);
        // 12 x 1 flat grey to 5 x 1 (a ratio that is not a halving).
        const std::vector<uint32_t> flat(12, 0xFF808080u);
        std::vector<uint32_t> out(5, 0u);
        Resample(c.filter, flat.data(), 12, 1, 12, out.data(), 5, 1, 5);
        for (uint32_t p : out)
            EXPECT_EQ(p, 0xFF808080u);

        // Black then white, 8 x 2 to 3 x 1: the middle pixel straddles the edge.
        std::vector<uint32_t> edge(16, 0xFF000000u);
        for (int y = 0; y < 2; ++y)
            for (int x = 4; x < 8; ++x)
                edge[size_t(y) * 8 + size_t(x)] = 0xFFFFFFFFu;
        std::vector<uint32_t> three(3, 0u);
        Resample(c.filter, edge.data(), 8, 2, 8, three.data(), 3, 1, 3);
        EXPECT_EQ(Channel(three[0], 0), 0) << "far from the edge";
        EXPECT_EQ(Channel(three[2], 0), 255);
        const uint8_t middle = Channel(three[1], 0);
        if (c.blends) {
            EXPECT_GT(middle, 0);
            EXPECT_LT(middle, 255);
        } else {
            EXPECT_TRUE(middle == 0 || middle == 255);
        }
        EXPECT_EQ(Channel(three[1], 24), 255) << "alpha untouched";
    }
    // The box mean over a 3 x 1 footprint: (0 + 0 + 255) / 3 rounds to 85.
    const uint32_t row[3] = {0xFF000000u, 0xFF000000u, 0xFFFFFFFFu};
    uint32_t one = 0;
    Resample(IMAGEFILTER_BOX, row, 3, 1, 3, &one, 1, 1, 1);
    EXPECT_EQ(one, 0xFF555555u);
}

// References: every destination pixel on its own, each channel in doubles.
struct eReference
{
    const std::vector<uint32_t>& source;
    int sw, sh, ss;

    double At(int x, int y, int c) const { return double((source[size_t(y) * size_t(ss) + size_t(x)] >> (c * 8)) & 0xFFu); }

    // The mean of the whole source pixels of an integer footprint, halves up.
    uint32_t BoxBlock(int x0, int y0, int fx, int fy) const
    {
        uint32_t out = 0;
        for (int c = 0; c < 4; ++c) {
            double sum = 0;
            for (int y = y0; y < y0 + fy; ++y)
                for (int x = x0; x < x0 + fx; ++x)
                    sum += At(x, y, c);
            out |= uint32_t(std::floor(sum / (fx * fy) + 0.5)) << (c * 8);
        }
        return out;
    }

    // A tent as wide as the scale (at least one pixel) around the centre of
    // the destination pixel, over the pixels inside the picture.
    static std::vector<double> Tent(int n, int dn, int i)
    {
        const double scale = double(n) / dn, radius = std::max(1.0, scale);
        const double centre = (i + 0.5) * scale - 0.5;
        std::vector<double> w(size_t(n), 0.0);
        for (int s = 0; s < n; ++s)
            w[size_t(s)] = std::max(0.0, 1.0 - std::fabs(s - centre) / radius);
        return w;
    }
    // Bilinear: the two pixels around the centre, clamped to the picture.
    static std::vector<double> Linear(int n, int dn, int i)
    {
        const double centre = std::clamp((i + 0.5) * double(n) / dn - 0.5, 0.0, double(n - 1));
        std::vector<double> w(size_t(n), 0.0);
        const int lo = int(std::floor(centre));
        const double t = centre - lo;
        w[size_t(lo)] += 1.0 - t;
        if (lo + 1 < n)
            w[size_t(lo + 1)] += t;
        return w;
    }
    uint32_t Weighted(const std::vector<double>& wx, const std::vector<double>& wy) const
    {
        uint32_t out = 0;
        for (int c = 0; c < 4; ++c) {
            double sum = 0, weight = 0;
            for (int y = 0; y < sh; ++y)
                for (int x = 0; x < sw; ++x) {
                    const double w = wx[size_t(x)] * wy[size_t(y)];
                    sum += w * At(x, y, c);
                    weight += w;
                }
            out |= uint32_t(std::clamp(int(std::floor(sum / weight + 0.5)), 0, 255)) << (c * 8);
        }
        return out;
    }
};

int Largest(uint32_t a, uint32_t b)
{
    int most = 0;
    for (int c = 0; c < 32; c += 8)
        most = std::max(most, std::abs(int((a >> c) & 0xFFu) - int((b >> c) & 0xFFu)));
    return most;
}

TEST(GfxImageFilter, RandomPicturesOfOddSizesMatchPlainReferences)
{
    std::mt19937 random(78);
    std::uniform_int_distribution<uint32_t> pixel;
    // Sizes with one-pixel and odd sides, halvings, integer ratios, ratios
    // that are not whole, and enlargements.
    struct Size
    {
        int sw, sh, dw, dh;
    };
    std::vector<Size> sizes = {{1, 1, 1, 1}, {2, 2, 1, 1}, {1, 2, 1, 1}, {2, 1, 1, 1}, {3, 3, 1, 1},
                               {5, 7, 2, 3}, {7, 5, 3, 2},  {1, 9, 1, 4},  {9, 1, 4, 1}, {6, 9, 2, 3},
                               {12, 8, 5, 3}, {7, 7, 3, 5}, {3, 2, 7, 5},  {1, 1, 4, 3}, {13, 11, 13, 11},
                               {40, 26, 20, 13}, {15, 10, 4, 7}};
    std::uniform_int_distribution<int> side(1, 33);
    for (int i = 0; i < 30; ++i) {
        const int sw = side(random), sh = side(random);
        sizes.push_back({sw, sh, std::max(1, sw / 2), std::max(1, sh / 2)});
        sizes.push_back({sw, sh, side(random), side(random)});
    }
    for (const Size& size : sizes) {
        SCOPED_TRACE(testing::Message() << size.sw << " x " << size.sh << " to " << size.dw << " x " << size.dh);
        const int ss = size.sw + 3; // rows longer than the picture
        std::vector<uint32_t> source(size_t(ss) * size_t(size.sh));
        for (uint32_t& p : source)
            p = pixel(random);
        const eReference reference{source, size.sw, size.sh, ss};
        const int ds = size.dw + 2;
        std::vector<uint32_t> out(size_t(ds) * size_t(size.dh), 0x12345678u);
        auto at = [&](int x, int y) { return out[size_t(y) * size_t(ds) + size_t(x)]; };

        // The halving: every whole 2 x 2 block, exactly.
        if (size.sw / 2 >= 1 && size.sh / 2 >= 1) {
            const int hs = size.sw / 2 + 2;
            std::vector<uint32_t> half(size_t(hs) * size_t(size.sh / 2), 0x12345678u);
            BoxHalve(source.data(), size.sw, size.sh, ss, half.data(), hs);
            int wrong = 0;
            for (int y = 0; y < size.sh / 2; ++y) {
                for (int x = 0; x < size.sw / 2; ++x)
                    wrong += half[size_t(y) * size_t(hs) + size_t(x)] != reference.BoxBlock(2 * x, 2 * y, 2, 2);
                for (int x = size.sw / 2; x < hs; ++x)
                    wrong += half[size_t(y) * size_t(hs) + size_t(x)] != 0x12345678u;
            }
            EXPECT_EQ(wrong, 0) << "halving";
        }

        // The box mean: exact where the ratio is whole on both axes; otherwise
        // every channel within the range of the pixels the footprint touches.
        Resample(IMAGEFILTER_BOX, source.data(), size.sw, size.sh, ss, out.data(), size.dw, size.dh, ds);
        const bool whole = size.sw % size.dw == 0 && size.sh % size.dh == 0;
        int wrong = 0;
        for (int y = 0; y < size.dh; ++y)
            for (int x = 0; x < size.dw; ++x) {
                if (whole) {
                    const int fx = size.sw / size.dw, fy = size.sh / size.dh;
                    wrong += at(x, y) != reference.BoxBlock(x * fx, y * fy, fx, fy);
                    continue;
                }
                const int x0 = std::min(size.sw - 1, int(std::floor(double(x) * size.sw / size.dw)));
                const int x1 = std::max(x0 + 1, int(std::ceil(double(x + 1) * size.sw / size.dw)));
                const int y0 = std::min(size.sh - 1, int(std::floor(double(y) * size.sh / size.dh)));
                const int y1 = std::max(y0 + 1, int(std::ceil(double(y + 1) * size.sh / size.dh)));
                for (int c = 0; c < 4; ++c) {
                    double low = 255, high = 0;
                    for (int sy = y0; sy < std::min(y1, size.sh); ++sy)
                        for (int sx = x0; sx < std::min(x1, size.sw); ++sx) {
                            low = std::min(low, reference.At(sx, sy, c));
                            high = std::max(high, reference.At(sx, sy, c));
                        }
                    const double got = double((at(x, y) >> (c * 8)) & 0xFFu);
                    wrong += got < low || got > high;
                }
            }
        EXPECT_EQ(wrong, 0) << "box";

        // Triangle and linear: within one step of the reference in doubles
        // (the filter sums in floats).
        struct Smooth
        {
            uint32_t filter;
            std::vector<double> (*weights)(int, int, int);
        };
        for (const Smooth& smooth : {Smooth{IMAGEFILTER_TRIANGLE, &eReference::Tent},
                                     Smooth{IMAGEFILTER_LINEAR, &eReference::Linear}}) {
            std::fill(out.begin(), out.end(), 0x12345678u);
            Resample(smooth.filter, source.data(), size.sw, size.sh, ss, out.data(), size.dw, size.dh, ds);
            int worst = 0;
            for (int y = 0; y < size.dh; ++y) {
                const std::vector<double> wy = smooth.weights(size.sh, size.dh, y);
                for (int x = 0; x < size.dw; ++x)
                    worst = std::max(worst, Largest(at(x, y), reference.Weighted(smooth.weights(size.sw, size.dw, x), wy)));
                for (int x = size.dw; x < ds; ++x)
                    EXPECT_EQ(at(x, y), 0x12345678u) << "nothing past the row";
            }
            EXPECT_LE(worst, 1) << "filter " << smooth.filter;
        }
    }
}

} // namespace
