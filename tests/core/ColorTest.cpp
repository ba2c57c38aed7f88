// Colour names, hexadecimal and decimal forms, scaling and the ratio ramps.
#include "core/eRGBAColor.h"

#include <gtest/gtest.h>

namespace {

// The word holds alpha in its top byte, while the text puts it last, so 0x80FF0000 is written
// ff000080. A colour that has a name gives the name instead of the digits.
TEST(Color, ToText)
{
    EXPECT_STREQ(ColorToText(eRGBAColor::FromWord(0xFF0000F0)), "blue");
    EXPECT_STREQ(ColorToText(eRGBAColor::FromWord(0xFF0000FF)), "0000ffff");
    EXPECT_STREQ(ColorToText(eRGBAColor::FromWord(0x80FF0000)), "ff000080");
    EXPECT_STREQ(ColorToText(eRGBAColor::FromWord(0xFF000000)), "black");
}

TEST(Color, FromText)
{
    struct Case
    {
        const char* text;
        uint32_t word;
    };
    // Missing hex digits count as zero on the right (12a is 12 a0 00) and a non-hex letter counts
    // as digit 0, so purple keeps only its final e. Seven decimal digits are read as one decimal
    // number: 1234567 is 0x12D687, and its low byte 87 becomes red. In the same way 300 wraps to
    // 2C.
    const Case cases[] = {
        {"Yellow", 0xFFFFFF00},   {"dgred", 0xFF7F0000},   {"255 128 0", 0xFFFF8000},
        {"10 20 30 40", 0x280A141E}, {"300 -1", 0xFF2CFF00}, {"ff8000", 0xFFFF8000},
        {"0xff8000", 0xFFFF8000}, {"0Xff8000", 0xFFFF8000}, {"ff800080", 0x80FF8000},
        {"", 0xFF000000},         {"12a", 0xFF12A000},     {"dead", 0xFFDEAD00},
        {"0x", 0xFF000000},       {"0xf", 0xFFF00000},     {"ff80008", 0xFFFF8000},
        {"purple", 0xFF00000E},   {"zz11zz", 0xFF001100}, {"02030401", 0x01020304}, {"1234567", 0xFF870000},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ColorFromText(c.text).AsWord(), c.word) << '"' << c.text << '"';
    // A null pointer gives word 0, with zero alpha, while the empty string gives opaque black.
    EXPECT_EQ(ColorFromText(nullptr).AsWord(), 0u);
}

// Eight digits that happen to be decimal are still the written hex form.
TEST(Color, TextRoundTrip)
{
    const uint32_t words[] = {0xFF0000F0, 0x01020304, 0xFFFFFFFF, 0x00000000, 0x7F123456};
    for (uint32_t w : words)
        EXPECT_EQ(ColorFromText(ColorToText(eRGBAColor::FromWord(w))).AsWord(), w);
}

TEST(Color, Scale)
{
    eRGBAColor c(200, 100, 255, 10);
    c.Scale(2.0f);
    EXPECT_EQ(c, eRGBAColor(255, 200, 255, 20));
    eRGBAColor d(255, 255, 255, 255);
    d.Scale(0.5f);
    // 127.5 is cut to 127, not rounded up.
    EXPECT_EQ(d, eRGBAColor(127, 127, 127, 127));
    eRGBAColor e(1, 2, 3, 4);
    e.Scale(-1.0f);
    // A negative product ends at 255, not at 0.
    EXPECT_EQ(e, eRGBAColor(255, 255, 255, 255));
}

TEST(Color, Ramps)
{
    EXPECT_EQ(RatioToBandColor(0.5f), eRGBAColor(178, 178, 0));
    EXPECT_EQ(RatioToBandColor(0.6666667f), eRGBAColor(178, 178, 0));
    EXPECT_EQ(RatioToBandColor(0.7f), eRGBAColor(131, 31, 31));
    EXPECT_EQ(RatioToBandColor(0.2f), eRGBAColor(0, 153, 0));
    EXPECT_EQ(RatioToRampColor(-1.0f), eRGBAColor(0, 255, 0));
    EXPECT_EQ(RatioToRampColor(0.33333334f), eRGBAColor(0, 127, 0));
    // Each third of this ramp fades from 255 to 127. 0.5 lies halfway through the second third, so
    // 255 - 0.5 * 128 = 191.
    EXPECT_EQ(RatioToRampColor(0.5f), eRGBAColor(191, 191, 0));
    EXPECT_EQ(RatioToRampColor(0.6666667f), eRGBAColor(127, 127, 0));
    EXPECT_EQ(RatioToRampColor(0.9f), eRGBAColor(165, 0, 0));
    EXPECT_EQ(RatioToRampColor(1.0f), eRGBAColor(127, 0, 0));
}

} // namespace
