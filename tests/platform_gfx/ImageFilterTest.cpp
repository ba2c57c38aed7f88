// The surface copy's resampling filters over ARGB pixels: the box mean is
// exact per channel with halves rounded up, a flat picture stays flat under
// every filter, and an edge blends under the smoothing ones but not under point.
#include "platform/gfx/eGfxImageFilter.h"
#include "platform/gfx/eGfxSurfaceCopy.h"

#include <gtest/gtest.h>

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

} // namespace
