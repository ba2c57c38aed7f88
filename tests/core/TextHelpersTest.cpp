/*
 * Checks conversion between values and text, the text predicates, splitting, escaping and the
 * tokenizer. Most tests walk a table of inputs with their expected results. The parsers tested
 * with null give zero, false or empty text for it, and the point and vector readers fill absent
 * components with zero. The tokenizer's current token is read through a static call, not through
 * the object that advances it.
 */
#include "core/eTextHelpers.h"
#include "core/eTokenizer.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cstdint>

#include <string>
#include <vector>

using namespace Core;

TEST(TextHelpers, NumberToText)
{
    // Halves round away from zero: 1.25 to one place gives 1.3, and -1.25 gives -1.3. Asking for 0
    // places does not round to a whole number; 2.5 stays 2.5.
    struct Case
    {
        std::string got, want;
    } cases[] = {
        {IntToText(255, true), "0xff"},
        {IntToText(-1, true), "0xffffffff"},
        {IntToText(-1), "-1"},
        {IntToText(0), "0"},
        {BoolToText(true), "1"},
        {BoolToText(false), "0"},
        {FloatToText(0.1f), "0.1"},
        {FloatToTextRounded(1.25f, 1), "1.3"},
        {FloatToTextRounded(-1.25f, 1), "-1.3"},
        {FloatToTextRounded(2.5f, 0), "2.5"},
        {FloatToTextRounded(2.5f, 7), "2.5"},
        {FloatToTextRounded(3.14159f, 2), "3.14"},
        {PointToText(3, -4), "3 -4"},
        {Vector2ToText(1.5f, 2), "1.5 2"},
        {Vector3ToText(1, 2, 3.25f), "1 2 3.25"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.got, c.want);
}

// Large finite values are whole numbers already: rounding keeps them.
TEST(TextHelpers, RoundingKeepsLargeFiniteValues)
{
    // From 8388608 (2^23) up a float has no fraction left to round. Scaling in float would also
    // overflow: 3.5e32 times 10^6 is 3.5e38, just past FLT_MAX, and would turn into infinity.
    const float values[] = {FLT_MAX, -FLT_MAX, 3e38f, 1e35f, 1e33f, -1e33f, 3.5e32f, 16777218.f, 8388608.5f};
    for (float value : values)
        for (int decimals = 1; decimals <= 6; ++decimals) {
            const std::string plain = FloatToText(value);
            EXPECT_EQ(FloatToTextRounded(value, decimals), plain) << value << " to " << decimals;
        }
    // This is the largest float that still has a fraction, so it does go through rounding; the six
    // printed digits then hide the change.
    EXPECT_EQ(std::string(FloatToTextRounded(8388607.5f, 1)), "8.38861e+06");
    // -0.125 times 100 is -12.5, which goes away from zero to -13.
    EXPECT_EQ(std::string(FloatToTextRounded(-0.125f, 2)), "-0.13");
}

// Decimal texts out of 32-bit range saturate as the C library's 32-bit reading does.
TEST(TextHelpers, DecimalReadingSaturates)
{
    // 4294967297 is 2^32 + 1: wrapping would give 1, saturating gives INT32_MAX. Hexadecimal with
    // the same value does wrap to 1.
    struct Case
    {
        const char* text;
        int32_t want;
    } cases[] = {
        {"2147483647", INT32_MAX},
        {"2147483648", INT32_MAX},
        {"4294967297", INT32_MAX},
        {"99999999999999999999999", INT32_MAX},
        {"-2147483648", INT32_MIN},
        {"-2147483649", INT32_MIN},
        {"-99999999999999999999999", INT32_MIN},
        {"3000000000", INT32_MAX},
        {"0x100000001", 1}, // hexadecimal keeps its low 32 bits
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ParseInt(c.text), c.want) << c.text;
        int x = 0, y = 0;
        ParsePoint((std::string("5 ") + c.text).c_str(), x, y);
        // Only the hexadecimal row has an x in second place. Every text here has at least two
        // characters, so index 1 is always readable.
        if (c.text[1] != 'x') {
            EXPECT_EQ(y, c.want) << c.text;
            // The number now comes first, so both components are checked for saturation.
            ParsePoint(c.text, x, y);
            EXPECT_EQ(x, c.want) << c.text;
        }
    }
}

TEST(TextHelpers, TextToValue)
{
    EXPECT_EQ(ParseInt("0X1f"), 31);
    // A letter that is no hexadecimal digit counts as a zero digit and does not end the number: 1
    // * 16 + 0 = 16. ParseHex below reads "fFz1" as ff01 for the same reason, while decimal
    // reading stops at the first letter.
    EXPECT_EQ(ParseInt("0x1g"), 16);
    EXPECT_EQ(ParseInt(nullptr), 0);
    EXPECT_EQ(ParseInt("12abc"), 12);
    EXPECT_EQ(ParseInt("  -7"), -7);
    EXPECT_EQ(ParseInt("0xffffffff"), -1);
    EXPECT_EQ(StringToInt("9"), 9);
    EXPECT_EQ(ParseHex("fFz1"), 0xff01u);
    // Nine digits are one too many for 32 bits, so the leading 1 is shifted out.
    EXPECT_EQ(ParseHex("123456789"), 0x23456789u);
    EXPECT_FLOAT_EQ(ParseFloat("2.5x"), 2.5f);
    EXPECT_FLOAT_EQ(ParseFloat(nullptr), 0.f);
    EXPECT_FALSE(ParseBool("0"));
    EXPECT_FALSE(ParseBool(""));
    EXPECT_FALSE(ParseBool(nullptr));
    // Words have no meaning here: "no" is true because it is neither null, empty nor "0".
    EXPECT_TRUE(ParseBool("no"));
    EXPECT_STREQ(ParseText(nullptr), "");
    EXPECT_EQ(ParseString(nullptr), "");

    int x = -1, y = -1;
    // The missing second number sets y to 0 instead of leaving the -1.
    ParsePoint("7", x, y);
    EXPECT_EQ(x, 7);
    EXPECT_EQ(y, 0);
    float a = -1, b = -1, c = -1;
    ParseVector3("1  2 3 4", a, b, c);
    EXPECT_EQ(a, 1.f);
    EXPECT_EQ(b, 2.f);
    EXPECT_EQ(c, 3.f);
    ParseVector2(nullptr, a, b);
    EXPECT_EQ(a, 0.f);
    EXPECT_EQ(b, 0.f);
}

TEST(TextHelpers, Predicates)
{
    struct Case
    {
        const char* text;
        bool identifier, digits, number;
    } cases[] = {
        {nullptr, false, false, false}, {"", false, false, false},  {"_a1", true, false, false},
        {"1a", false, false, false},    {"123", false, true, true}, {"1.5", false, false, true},
        {"a-b", false, false, false},
    };
    for (const Case& c : cases) {
        // A std::string must not be built from a null pointer, so the null row gets a label of its
        // own.
        const std::string label = c.text ? c.text : "(null)";
        EXPECT_EQ(IsIdentifier(c.text), c.identifier) << label;
        EXPECT_EQ(IsDigits(c.text), c.digits) << label;
        EXPECT_EQ(IsNumberText(c.text), c.number) << label;
    }
}

TEST(TextHelpers, SplitAtChar)
{
    std::string head, tail = "kept";
    EXPECT_TRUE(SplitAtChar("a:b:c", head, tail, ':'));
    EXPECT_EQ(head, "a");
    EXPECT_EQ(tail, "b:c");
    tail = "kept";
    // Without a separator the head takes the whole text and the tail is left untouched.
    EXPECT_FALSE(SplitAtChar("abc", head, tail, ':'));
    EXPECT_EQ(head, "abc");
    EXPECT_EQ(tail, "kept");
    std::string same = "x=y";
    // Source and head are the same string, so the tail must be taken before the head overwrites
    // it.
    EXPECT_TRUE(SplitAtChar(same, same, tail, '='));
    EXPECT_EQ(same, "x");
    EXPECT_EQ(tail, "y");
}

TEST(TextHelpers, EscapeRoundTrip)
{
    std::string text = "a\\b\"c\nd\re\tf";
    EscapeText(text, eEscape::Escape);
    EXPECT_EQ(text, "a\\\\b\\\"c\\nd\\re\\tf");
    EscapeText(text, eEscape::Unescape);
    EXPECT_EQ(text, "a\\b\"c\nd\re\tf");

    // The first pair makes one backslash of two, the third then reads backslash-n.
    std::string tricky = "\\\\n";
    EscapeText(tricky, eEscape::Unescape);
    // A single scan from left to right would leave a backslash and an n. Replacing pair by pair
    // over the whole text gives one newline, so unescaping is not the inverse of every text.
    EXPECT_EQ(tricky, "\n");
}

TEST(Tokenizer, SkipsRunsOfDelimiters)
{
    std::vector<std::string> tokens;
    // The constructor already reads the first token, so Next comes after the use. An empty token
    // marks the end, which is unambiguous because runs of delimiters never yield one.
    for (eTokenizer t("  a,,b ", " ,"); *eTokenizer::Token(); t.Next())
        tokens.push_back(eTokenizer::Token());
    EXPECT_EQ(tokens, (std::vector<std::string>{"a", "b"}));

    eTokenizer empty("", " ");
    EXPECT_STREQ(eTokenizer::Token(), "");
}

TEST(Tokenizer, LongTokenIsNotCut)
{
    const std::string longToken(20000, 'k');
    eTokenizer t(longToken + " z", " ");
    EXPECT_EQ(std::string(eTokenizer::Token()), longToken);
    t.Next();
    EXPECT_STREQ(eTokenizer::Token(), "z");
}
