// The S3TC block encoder: blocks encoded and decoded again with the
// engine's decoder. One colour is reproduced as near as 5:6:5 endpoints
// allow, two exact endpoint colours exactly; four-colour mode never leaks
// the transparent index; DXT1 cut-outs keep their holes; DXT5 alpha keeps
// its extremes; images repeat their edges into partial blocks.
#include "platform/gfx/eGfxBlockEncode.h"
#include "platform/gfx/eGfxFormats.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <random>
#include <vector>

using namespace Gfx;

namespace {

using eBlock = std::array<uint32_t, 16>;

eBlock RoundTrip(eFormat format, const eBlock& in, std::array<uint8_t, 16>* bytes = nullptr)
{
    std::array<uint8_t, 16> block{};
    EXPECT_TRUE(EncodeBlock(format, in.data(), block.data()));
    eBlock out{};
    EXPECT_TRUE(DecodeBlock(format, block.data(), out.data()));
    if (bytes)
        *bytes = block;
    return out;
}

int Channel(uint32_t argb, int shift) { return int(argb >> shift & 0xFF); }

int MaxColourError(const eBlock& a, const eBlock& b)
{
    int worst = 0;
    for (int i = 0; i < 16; ++i)
        for (int shift : {0, 8, 16})
            worst = std::max(worst, std::abs(Channel(a[size_t(i)], shift) - Channel(b[size_t(i)], shift)));
    return worst;
}

double ColourRmse(const eBlock& a, const eBlock& b)
{
    double sum = 0;
    for (int i = 0; i < 16; ++i)
        for (int shift : {0, 8, 16}) {
            const double d = Channel(a[size_t(i)], shift) - Channel(b[size_t(i)], shift);
            sum += d * d;
        }
    return std::sqrt(sum / 48);
}

uint16_t Read16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }

} // namespace

TEST(BlockEncode, OneColourIsAsNearAsTheEndpointsAllow)
{
    // Every channel value of every channel: the two-thirds point of the
    // table's endpoints is within one unit.
    for (int v = 0; v < 256; ++v)
        for (int shift : {0, 8, 16}) {
            eBlock in;
            in.fill(0xFF000000u | uint32_t(v) << shift | uint32_t(255 - v) << (shift == 16 ? 0 : shift + 8));
            for (eFormat format : {FMT_DXT1, FMT_DXT5}) {
                const eBlock out = RoundTrip(format, in);
                ASSERT_LE(MaxColourError(in, out), 1) << "value " << v << " shift " << shift;
                EXPECT_EQ(out[0] >> 24, 0xFFu);
            }
        }
}

TEST(BlockEncode, TwoExactEndpointColoursComeBackExactly)
{
    // Both are 5:6:5 colours; the encoder finds them as the block's extremes.
    const uint32_t a = 0xFF000000u | 0xFF << 16 | 0x82 << 8 | 0x00, b = 0xFF000000u | 0x21 << 16 | 0x04 << 8 | 0xDE;
    eBlock in;
    for (int i = 0; i < 16; ++i)
        in[size_t(i)] = (i % 3 == 0) ? a : b;
    for (eFormat format : {FMT_DXT1, FMT_DXT5})
        EXPECT_EQ(RoundTrip(format, in), in) << FormatName(format);
}

TEST(BlockEncode, FourColourModeNeverShowsTheTransparentIndex)
{
    std::mt19937 random(59);
    // Of a gradient's error, what four evenly spaced levels leave of its
    // widest channel's range (at most a tenth) plus the 5:6:5 rounding.
    double worstGradient = 0;
    for (int n = 0; n < 2000; ++n) {
        eBlock in;
        const bool gradient = n % 2 == 0;
        const uint32_t from = random() | 0xFF000000u, to = random() | 0xFF000000u;
        for (int i = 0; i < 16; ++i) {
            if (gradient) {
                uint32_t mixed = 0xFF000000u;
                for (int shift : {0, 8, 16})
                    mixed |= uint32_t(Channel(from, shift) + (Channel(to, shift) - Channel(from, shift)) * i / 15)
                             << shift;
                in[size_t(i)] = mixed;
            } else {
                in[size_t(i)] = random() | 0xFF000000u;
            }
        }
        std::array<uint8_t, 16> bytes;
        const eBlock dxt1 = RoundTrip(FMT_DXT1, in, &bytes);
        for (uint32_t pixel : dxt1)
            ASSERT_EQ(pixel >> 24, 0xFFu) << "opaque block " << n << " decoded a hole";
        // DXT5 colours: c0 > c1, or equal endpoints shown by index 0 alone.
        RoundTrip(FMT_DXT5, in, &bytes);
        const uint16_t c0 = Read16(bytes.data() + 8), c1 = Read16(bytes.data() + 10);
        const uint32_t indices = uint32_t(bytes[12] | bytes[13] << 8 | bytes[14] << 16) | uint32_t(bytes[15]) << 24;
        ASSERT_TRUE(c0 > c1 || (c0 == c1 && indices == 0)) << "block " << n;
        if (gradient) {
            int range = 0;
            for (int shift : {0, 8, 16})
                range = std::max(range, std::abs(Channel(from, shift) - Channel(to, shift)));
            worstGradient = std::max(worstGradient, ColourRmse(in, dxt1) - 0.1 * range);
        }
    }
    EXPECT_LT(worstGradient, 3.0);
}

TEST(BlockEncode, DXT1CutOutsKeepTheirHoles)
{
    eBlock in;
    for (int i = 0; i < 16; ++i)
        in[size_t(i)] = (i % 4 < 2) ? 0x00FFFFFFu : (0xFF000000u | uint32_t(i * 12) << 16 | 0x4080);
    const eBlock out = RoundTrip(FMT_DXT1, in);
    for (int i = 0; i < 16; ++i) {
        if (i % 4 < 2) {
            EXPECT_EQ(out[size_t(i)], 0u) << i; // transparent black
        } else {
            EXPECT_EQ(out[size_t(i)] >> 24, 0xFFu) << i;
            // Three colours over reds from 24 to 180: at most a quarter of that apart.
            EXPECT_LE(std::abs(Channel(out[size_t(i)], 16) - i * 12), 39) << i;
            EXPECT_LE(std::abs(Channel(out[size_t(i)], 8) - 0x40), 4) << i;
        }
    }
    eBlock clear;
    clear.fill(0x10FF0000u);
    for (uint32_t pixel : RoundTrip(FMT_DXT1, clear))
        EXPECT_EQ(pixel >> 24, 0u);
}

TEST(BlockEncode, ACutOutOfOneColourIsAsNearAsTheHalfwayPointAllows)
{
    // Three-colour mode shows the point halfway between its endpoints: the
    // nearest any pair of 5- or 6-bit endpoints gives, found by trying them all.
    auto nearest = [](int v, int top, int (*expand)(int)) {
        int best = 255;
        for (int h = 0; h <= top; ++h)
            for (int l = 0; l <= top; ++l)
                best = std::min(best, std::abs((expand(h) + expand(l) + 1) / 2 - v));
        return best;
    };
    auto expand5 = [](int v) { return (v * 255 + 15) / 31; };
    auto expand6 = [](int v) { return (v * 255 + 31) / 63; };
    for (int v = 0; v < 256; ++v) {
        const int allowed[3] = {nearest(v, 31, expand5), nearest(v, 63, expand6), nearest(v, 31, expand5)};
        eBlock in;
        for (int i = 0; i < 16; ++i)
            in[size_t(i)] = (i % 5 == 0) ? 0u : 0xFF000000u | uint32_t(v) << 16 | uint32_t(v) << 8 | uint32_t(v);
        const eBlock out = RoundTrip(FMT_DXT1, in);
        for (int i = 0; i < 16; ++i) {
            if (i % 5 == 0) {
                ASSERT_EQ(out[size_t(i)], 0u) << "value " << v << " pixel " << i;
                continue;
            }
            ASSERT_EQ(out[size_t(i)] >> 24, 0xFFu);
            for (int c = 0; c < 3; ++c)
                ASSERT_LE(std::abs(Channel(out[size_t(i)], 16 - 8 * c) - v), allowed[c])
                    << "value " << v << " channel " << c;
        }
    }
}

TEST(BlockEncode, DXT5AlphaKeepsItsExtremesAndSteps)
{
    eBlock in;
    for (int i = 0; i < 16; ++i)
        in[size_t(i)] = uint32_t(i * 17) << 24 | 0x808080u; // 0, 17, ... 255
    const eBlock out = RoundTrip(FMT_DXT5, in);
    EXPECT_EQ(out[0] >> 24, 0u);
    EXPECT_EQ(out[15] >> 24, 255u);
    for (int i = 0; i < 16; ++i)
        EXPECT_LE(std::abs(int(out[size_t(i)] >> 24) - i * 17), 19) << i; // half of a seventh of the range
    for (uint32_t alpha : {0u, 77u, 255u}) {
        eBlock flat;
        flat.fill(alpha << 24 | 0x336699u);
        EXPECT_EQ(RoundTrip(FMT_DXT5, flat)[7] >> 24, alpha);
    }
}

TEST(BlockEncode, ImagesRepeatTheirEdgesIntoPartialBlocks)
{
    // 5 x 3: a second column of blocks and a fourth row the encoder makes up.
    std::vector<uint32_t> image(15);
    for (int i = 0; i < 15; ++i)
        image[size_t(i)] = (i % 5 == 4) ? 0xFF00FF00u : 0xFFFF0000u;
    std::vector<uint8_t> blocks(16, 0xCD);
    ASSERT_TRUE(EncodeImage(FMT_DXT1, image.data(), 5, 3, 5, blocks.data(), 16));
    eBlock left{}, right{};
    DecodeBlock(FMT_DXT1, blocks.data(), left.data());
    DecodeBlock(FMT_DXT1, blocks.data() + 8, right.data());
    for (uint32_t pixel : left)
        EXPECT_EQ(pixel, 0xFFFF0000u);
    for (uint32_t pixel : right)
        EXPECT_EQ(pixel, 0xFF00FF00u); // the fifth column, repeated
    EXPECT_FALSE(EncodeImage(FMT_DXT3, image.data(), 5, 3, 5, blocks.data(), 16));
}
