// Integers at and around the limits of their types: a number that fits reads
// as written, one that does not is an error naming the file and the line,
// never a wrapped value.
#include "data/eSDLReader.h"
#include "geometry/eSDLTypes.h"

#include "SDLTestFiles.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

namespace {

enum class Read { Integer, Unsigned, Colour, OptionalBool, Float };

struct RangeCase
{
    Read read;
    std::string text;
    int64_t value;         // the value read (as the type's bits for unsigned reads)
    std::string error;     // empty when the number fits
};

std::string Expected(const RangeCase& c)
{
    return std::string("Integer out of range: ") + c.error + "\nfile \"/set/limits.set\", line 2";
}

class IntegerLimits : public ::testing::TestWithParam<RangeCase>
{
protected:
    SDLTestFiles fs;
};

int64_t ReadOne(Read read, eSDLReader& reader)
{
    switch (read) {
    case Read::Integer: return reader.ReadInteger();
    case Read::Unsigned: return reader.ReadUnsigned();
    case Read::Colour: {
        int32_t colour = 0;
        SDL::ReadIntegerOrText(reader, colour);
        return uint32_t(colour);
    }
    case Read::OptionalBool: return reader.ReadOptionalBool() ? 1 : 0;
    case Read::Float: return int64_t(reader.ReadFloat());
    }
    return 0;
}

TEST_P(IntegerLimits, FitOrFailWithFileAndLine)
{
    const RangeCase& c = GetParam();
    // On the second line, with a block after it, so the line is not the last.
    fs.files["/set/limits.set"] = "; limits\n" + c.text + "\n{}\n";
    auto read = [&] {
        eSDLReader reader(std::string("/set/limits.set"));
        const int64_t value = ReadOne(c.read, reader);
        reader.ReadBlockStart();
        reader.ReadBlockEnd();
        return value;
    };
    if (!c.error.empty()) {
        EXPECT_FATAL(read(), Expected(c));
        return;
    }
    EXPECT_EQ(read(), c.value) << c.text;
}

std::string Digits(size_t count) { return std::string(count, '9'); }

RangeCase Fits(Read read, std::string text, int64_t value) { return {read, std::move(text), value, {}}; }
RangeCase Fails(Read read, std::string text, std::string error) { return {read, std::move(text), 0, std::move(error)}; }

INSTANTIATE_TEST_SUITE_P(
    Limits, IntegerLimits,
    ::testing::Values(
        Fits(Read::Integer, "2147483647", INT32_MAX), Fits(Read::Integer, "+2147483647", INT32_MAX),
        Fails(Read::Integer, "2147483648", "2147483648 (from -2147483648 to 2147483647)"),
        Fits(Read::Integer, "-2147483648", INT32_MIN),
        Fails(Read::Integer, "-2147483649", "-2147483649 (from -2147483648 to 2147483647)"),
        Fails(Read::Integer, "99999999999", "99999999999 (from -2147483648 to 2147483647)"),
        Fails(Read::Integer, "4294967295", "4294967295 (from -2147483648 to 2147483647)"),
        Fails(Read::Integer, "-9223372036854775809", "-9223372036854775809 (from -2147483648 to 2147483647)"),
        Fails(Read::Integer, Digits(300), Digits(24) + "... (300 characters) (from -2147483648 to 2147483647)"),
        // Leading zeros make a long text, not a large number.
        Fits(Read::Integer, "000000000000042", 42), Fits(Read::Integer, "-0000000002147483648", INT32_MIN),
        // Hexadecimal fills 32 bits and wraps beyond them, as the format reads it.
        Fits(Read::Integer, "0xFFFFFFFF", -1), Fits(Read::Integer, "0x7fffffff", INT32_MAX),
        Fits(Read::Integer, "0x80000000", INT32_MIN), Fits(Read::Integer, "0x100000000", 0),
        Fits(Read::Integer, "0x123456789", 0x23456789),
        Fits(Read::Unsigned, "4294967295", 0xFFFFFFFFu), Fits(Read::Unsigned, "0xFFFFFFFF", 0xFFFFFFFFu),
        Fits(Read::Unsigned, "-1", 0xFFFFFFFFu), Fits(Read::Unsigned, "-2147483648", 0x80000000u),
        Fits(Read::Unsigned, "2147483648", 0x80000000u),
        Fails(Read::Unsigned, "4294967296", "4294967296 (from -2147483648 to 4294967295)"),
        Fails(Read::Unsigned, "-2147483649", "-2147483649 (from -2147483648 to 4294967295)"),
        Fits(Read::Colour, "4294967295", 0xFFFFFFFFu), Fits(Read::Colour, "-16777216", 0xFF000000u),
        Fails(Read::Colour, "4294967296", "4294967296 (from -2147483648 to 4294967295)"),
        Fits(Read::OptionalBool, "2147483647", 1),
        Fails(Read::OptionalBool, "2147483648", "2147483648 (from -2147483648 to 2147483647)"),
        // Read as a float, a wide integer is the number written, not its wrapped bits.
        Fits(Read::Float, "99999999999", 99999997952), Fits(Read::Float, "2147483648", 2147483648),
        Fits(Read::Float, "-2147483649", -2147483648), Fits(Read::Float, "(+ 99999999999 1)", 99999997952)));

// The magnitude of a digit run against a limit's digits, exactly, however long
// the run: leading zeros dropped, then longer is larger, else by the digits.
int CompareMagnitude(std::string digits, const std::string& limit)
{
    const size_t first = digits.find_first_not_of('0');
    digits = first == std::string::npos ? "0" : digits.substr(first);
    if (digits.size() != limit.size())
        return digits.size() < limit.size() ? -1 : 1;
    return digits.compare(limit);
}

// Random decimals of 1 to 40 digits, signed or not, some with leading zeros,
// some ending the file without a line feed: exactly those inside the type's
// range read, as the number written; the others are the range error. Read as
// a float each is the C library's double reading of the text.
TEST(IntegerLimitsReference, RandomDecimalsReadExactlyWhenTheyFit)
{
    SDLTestFiles fs;
    std::mt19937 random(20261227);
    struct Type
    {
        Read read;
        const char* negativeLimit; // magnitude of the lowest value
        const char* positiveLimit;
    };
    const Type types[] = {{Read::Integer, "2147483648", "2147483647"}, {Read::Unsigned, "2147483648", "4294967295"}};
    for (int n = 0; n < 4000; ++n) {
        static const char* const kSigns[] = {"", "-", "+"};
        std::string text = kSigns[random() % 3];
        std::string digits(random() % 4 == 0 ? random() % 15 : 0, '0');
        for (unsigned count = 1 + random() % 40; count > 0; --count)
            digits += char('0' + random() % 10);
        text += digits;
        const bool negative = text[0] == '-';
        fs.files["/set/random.set"] = n % 2 ? text : text + "\n";
        for (const Type& type : types) {
            const bool fits = CompareMagnitude(digits, negative ? type.negativeLimit : type.positiveLimit) <= 0;
            auto read = [&] {
                eSDLReader reader(std::string("/set/random.set"));
                return ReadOne(type.read, reader);
            };
            if (!fits) {
                EXPECT_FATAL(read(), "Integer out of range: ");
                continue;
            }
            // Inside the range strtoll is exact; unsigned reads give the word's bits.
            const long long number = std::strtoll(text.c_str(), nullptr, 10);
            EXPECT_EQ(read(), type.read == Read::Unsigned ? int64_t(uint32_t(number)) : number) << text;
        }
        eSDLReader reader(std::string("/set/random.set"));
        EXPECT_EQ(reader.ReadFloat(), float(std::strtod(text.c_str(), nullptr))) << text;
    }
}

// A number from an included file or a macro body is named by where it is written.
TEST(IntegerLimitsWhere, IncludedFilesAndMacrosNameTheirText)
{
    SDLTestFiles fs;
    fs.files["/set/outer.set"] = "1\n(include \"inner.set\")\n";
    fs.files["/set/inner.set"] = "\n\n5000000000\n";
    fs.files["/set/macro.set"] = "(define \"big\"\n 7 -3000000000) (\"big\")";
    struct Case
    {
        const char* path;
        const char* error;
    };
    for (const Case& c :
         {Case{"/set/outer.set", "Integer out of range: 5000000000 (from -2147483648 to 2147483647)\n"
                                 "file \"/set/inner.set\", line 3"},
          Case{"/set/macro.set", "Integer out of range: -3000000000 (from -2147483648 to 2147483647)\n"
                                 "file \"define 'big'\", line 2"}}) {
        auto read = [&] {
            eSDLReader reader{std::string(c.path)};
            EXPECT_EQ(reader.ReadInteger(), std::string(c.path) == "/set/outer.set" ? 1 : 7);
            reader.ReadInteger();
        };
        EXPECT_FATAL(read(), c.error);
    }
}

// A narrow range read as written: hexadecimal past 32 bits and decimals past
// 32 or 64 bits are outside it, never their low bits and never an error; a
// number after a peek (from the push-back slot) reads the same.
TEST(IntegerLimitsNarrow, ANumberIsInsideTheRangeOnlyAsWritten)
{
    struct Case
    {
        const char* text;
        bool inside;
        int64_t value;
    };
    const Case cases[] = {
        {"0", true, 0},
        {"65535", true, 65535},
        {"0xffff", true, 0xFFFF},
        {"0x0000000000ffff", true, 0xFFFF},
        {"65536", false, 65536},
        {"0x18000", false, 0x18000},
        {"-32768", false, -32768},
        {"0x100008000", false, 0x100008000},
        {"0x1000000000008000", false, 0x1000000000008000},
        {"0x10000000000000000", false, INT64_MAX},
        {"0x", true, 0},
        {"99999999999", false, 99999999999},
        {"99999999999999999999", false, INT64_MAX},
        {"-99999999999999999999", false, INT64_MIN},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        for (bool peek : {false, true}) {
            eSDLReader reader(eSDLSource{c.text});
            if (peek) {
                ASSERT_TRUE(reader.Peek(SDL::kInteger));
            }
            int64_t value = 0;
            EXPECT_EQ(reader.ReadIntegerIn(0, 0xFFFF, value), c.inside);
            EXPECT_EQ(value, c.value);
        }
        // The run reader's test and read in one give the same answers.
        eSDLReader reader(eSDLSource{c.text});
        int64_t value = 0;
        bool inside = !c.inside;
        ASSERT_TRUE(reader.ReadNextIntegerIn(0, 0xFFFF, value, inside));
        EXPECT_EQ(inside, c.inside);
        EXPECT_EQ(value, c.value);
    }
    // The widest range holds every 64-bit number and nothing past it, in
    // either spelling.
    const Case widest[] = {
        {"0x7fffffffffffffff", true, INT64_MAX},
        {"0x8000000000000000", false, INT64_MAX},
        {"0xffffffffffffffff", false, INT64_MAX},
        {"9223372036854775807", true, INT64_MAX},
        {"9223372036854775808", false, INT64_MAX},
        {"-9223372036854775808", true, INT64_MIN},
        {"-9223372036854775809", false, INT64_MIN},
    };
    for (const Case& c : widest) {
        SCOPED_TRACE(c.text);
        eSDLReader reader(eSDLSource{c.text});
        int64_t value = 0;
        EXPECT_EQ(reader.ReadIntegerIn(INT64_MIN, INT64_MAX, value), c.inside);
        EXPECT_EQ(value, c.value);
    }
    eSDLReader words(eSDLSource{"word"});
    EXPECT_FATAL(([&] {
                     int64_t value = 0;
                     words.ReadIntegerIn(0, 1, value);
                 }()),
                 "Integer expected!");
}

// A run of numbers ends at the first other token, which stays to be read;
// a real in the run is no integer.
TEST(IntegerLimitsNarrow, ARunOfNumbersEndsAtTheNextTokenAndRefusesAReal)
{
    eSDLReader reader(eSDLSource{"1 0x10 -3 65536 }"});
    std::vector<int64_t> values;
    std::vector<bool> inside;
    int64_t value = 0;
    bool in = false;
    while (reader.ReadNextIntegerIn(0, 0xFFFF, value, in)) {
        values.push_back(value);
        inside.push_back(in);
    }
    EXPECT_EQ(values, (std::vector<int64_t>{1, 16, -3, 65536}));
    EXPECT_EQ(inside, (std::vector<bool>{true, true, false, false}));
    EXPECT_TRUE(reader.Peek(SDL::kBlockEnd));
    reader.ReadBlockEnd();
    EXPECT_FALSE(reader.ReadNextIntegerIn(0, 1, value, in)) << "at the end";

    eSDLReader reals(eSDLSource{"4 2.5"});
    EXPECT_FATAL(([&] {
                     while (reals.ReadNextIntegerIn(0, 9, value, in)) {
                     }
                 }()),
                 "Integer expected!");
}

} // namespace

namespace {

// What a range read answers for an integer token's text, worked out from the
// text alone: a decimal as written (held to 64 bits), "0x" and its digits as
// written (past the signed 64-bit range outside every range).
struct RangeAnswer
{
    bool inside;
    int64_t value;
};

RangeAnswer ReferenceOf(const std::string& text, int64_t low, int64_t high)
{
    if (text.size() >= 2 && text[0] == '0' && text[1] == 'x') {
        uint64_t number = 0;
        bool beyond = false;
        for (size_t i = 2; i < text.size(); ++i) {
            const char c = text[i];
            const uint64_t digit = c <= '9' ? uint64_t(c - '0') : uint64_t((c | 0x20) - 'a' + 10);
            if (number >> 60)
                beyond = true;
            number = number << 4 | digit;
        }
        if (beyond || number > uint64_t(INT64_MAX))
            return {false, INT64_MAX};
        return {int64_t(number) >= low && int64_t(number) <= high, int64_t(number)};
    }
    int64_t value = 0;
    if (!SDL::IntegerInRange(text, INT64_MIN, INT64_MAX, value))
        return {false, text[0] == '-' ? INT64_MIN : INT64_MAX};
    return {value >= low && value <= high, value};
}

std::string RandomIntegerText(std::mt19937& random)
{
    static const char kHex[] = "0123456789abcdefABCDEF";
    if (random() % 4 == 0) {
        std::string text = "0x";
        for (unsigned count = random() % 20; count > 0; --count)
            text += kHex[random() % 22];
        return text;
    }
    static const char* const kSigns[] = {"", "-", "+"};
    std::string text = kSigns[random() % 3];
    text += std::string(random() % 3 == 0 ? random() % 6 : 0, '0');
    for (unsigned count = 1 + random() % 12; count > 0; --count)
        text += char('0' + random() % 10);
    return text;
}

// Runs of random integers of every form (signs, leading zeros, 1 to 12
// digits around the 9- and 10-character edge, hexadecimal of any length, "-0")
// between blanks, line breaks and comments, read one by one, after a peek or
// as a run: each range answer and value is the one the text gives.
TEST(IntegerLimitsNarrow, EveryFormOfIntegerReadsInRangeAsItsTextSays)
{
    std::mt19937 random(20270101);
    static const char* const kGaps[] = {" ", "\t", "\n", "  ; a comment 12\n", "\r\n ", " ;\n\n"};
    static const int64_t kBounds[] = {INT64_MIN, -2147483648LL, -1, 0, 1, 9, 999999999, 0xFFFF, 2147483647LL,
                                      4294967295LL, INT64_MAX};
    for (int n = 0; n < 3000; ++n) {
        std::vector<std::string> texts;
        std::string source = kGaps[random() % 6];
        for (unsigned count = 1 + random() % 6; count > 0; --count) {
            texts.push_back(random() % 16 == 0 ? "-0" : RandomIntegerText(random));
            source += texts.back() + kGaps[random() % 6];
        }
        source += "}";
        int64_t low = kBounds[random() % 11], high = kBounds[random() % 11];
        if (low > high)
            std::swap(low, high);
        const int how = int(random() % 3);
        eSDLReader reader(eSDLSource{source});
        for (const std::string& text : texts) {
            SCOPED_TRACE(source + " / " + text + " in " + std::to_string(low) + ".." + std::to_string(high));
            const RangeAnswer answer = ReferenceOf(text, low, high);
            int64_t value = 0;
            bool inside = false;
            if (how == 2) {
                ASSERT_TRUE(reader.ReadNextIntegerIn(low, high, value, inside));
            } else {
                if (how == 1) {
                    ASSERT_TRUE(reader.Peek(SDL::kNumber));
                }
                inside = reader.ReadIntegerIn(low, high, value);
            }
            EXPECT_EQ(inside, answer.inside);
            EXPECT_EQ(value, answer.value);
        }
        int64_t value = 0;
        bool inside = false;
        EXPECT_FALSE(reader.ReadNextIntegerIn(low, high, value, inside)) << source;
        EXPECT_TRUE(reader.Peek(SDL::kBlockEnd)) << source;
    }
}

} // namespace
