/*
 * Checks the text formatter, which takes its arguments one by one through the % operator and
 * converts to a string. It accepts numbered places such as %1% and printf directives such as %05d.
 * Tables of fixed cases pin down where it departs from printf: a doubled percent sign stays
 * doubled, and a directive that cannot be served stays in the text. Two generated tables then
 * compare the remaining behaviour with snprintf.
 */
#include "core/eErrors.h"
#include "core/eFormat.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>

using Core::format;

TEST(Format, PositionalAndPrintf)
{
    EXPECT_EQ((format("Unit %1% of %2%, %1% again") % "A" % 3).str(), "Unit A of 3, A again");
    // With too few arguments the directives left over stay as written.
    EXPECT_EQ((format("%d items (%s)") % 5).str(), "5 items (%s)");
    // Inserted text is not scanned again: the %d that came in with the first argument does not
    // take "b".
    EXPECT_EQ((format("%s (%s)") % "a%d" % "b").str(), "a%d (b)");
}

// A numbered place has no conversion letter, so the argument's type decides the form. Unsigned
// 4000000000 prints as signed 32-bit, 4000000000 - 4294967296 = -294967296, whereas %u in the next
// table prints it unsigned. An argument no place asks for is dropped, like "y", and a place
// without an argument stays.
TEST(Format, PositionalForms)
{
    struct Case
    {
        std::string got, want;
    } cases[] = {
        {format("%1% and %3%") % "x" % "y" % "z", "x and z"},
        {format("value %1%") % -5, "value -5"},
        {format("value %1%") % 4000000000u, "value -294967296"},
        {format("%1%%1%") % "ab", "abab"},
        {format("f=%1%") % 0.5f, "f=0.5"},
        {format("d=%1%") % 1e20, "d=1e+20"},
        {format("n=%1%") % std::string("str"), "n=str"},
        {format("big=%1%") % 5000000000LL, "big=5000000000"},
        {format("size=%1%") % size_t(7), "size=7"},
        {format("keep %2% %1%") % "a", "keep %2% a"},
        {format("pct %% %1%") % 1, "pct %% 1"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.got, c.want);
}

// The argument's own width counts, not the directive's: a plain %d prints 5000000000 in full.
// 1.005 gives 1.00 because the nearest double lies slightly below 1.005. A null text pointer gives
// an empty string.
TEST(Format, PrintfForms)
{
    struct Case
    {
        std::string got, want;
    } cases[] = {
        {format("%d%% done") % 7, "7%% done"},
        {format("100%% %d") % 1, "100%% 1"},
        {format("%05d|%-4s|%x") % 42 % "ab" % 255, "00042|ab  |ff"},
        {format("%.2f m") % 1.005, "1.00 m"},
        {format("%g") % 0.25f, "0.25"},
        {format("%u") % 4000000000u, "4000000000"},
        {format("%d") % -1, "-1"},
        {format("%ld and %lu") % 3L % 4UL, "3 and 4"},
        {format("%d") % 5000000000LL, "5000000000"},
        {format("%c") % int('Q'), "Q"},
        {format("%c|") % long('R'), "R|"},
        {format("%s") % (const char*)nullptr, ""},
        {format("tail %") % 1, "tail %"},
        {format("no directive") % 1, "no directive"},
        {format("%s") % "50%", "50%"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.got, c.want);
}

// Here the argument's kind must suit the letter: %f refuses the integer 3 and %d refuses 2.5, with
// no conversion between them. %n, a width taken from an argument and an enormous width are refused
// as well.
TEST(Format, DirectiveThatDoesNotFitStaysLiteral)
{
    struct Case
    {
        std::string got, want;
    } cases[] = {
        {format("%s items") % 5, "%s items"},
        {format("%d items") % "five", "%d items"},
        {format("%f") % 3, "%f"},
        {format("%d") % 2.5, "%d"},
        {format("%n") % 1, "%n"},
        {format("%*d") % 3, "%*d"},
        {format("%q") % 3, "%q"},
        // Each argument uses up one directive: the mismatch does not shift the rest.
        {format("%s %d") % 5 % 6, "%s 6"},
        {format("%99999999d") % 1, "%99999999d"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.got, c.want);
}

// Integer directives against the C library over a generated table of flags,
// widths, precisions, length modifiers, conversions and values. The formatter
// reads the argument at its own width, so the reference is given the same
// width: "ll" for 64-bit values, the modifier as written for "h" and "hh".
TEST(Format, IntegerDirectivesMatchTheCLibrary)
{
    const char* const flags[] = {"", "-", "+", " ", "#", "0", "-+", "0#", "+ "};
    const char* const widths[] = {"", "1", "7"};
    const char* const precisions[] = {"", ".", ".0", ".4"};
    const char* const lengths[] = {"", "h", "hh", "l", "ll"};
    const char conversions[] = "diouxX";
    const int64_t values[] = {0, 1, -1, 7, -42, 127, 128, 255, 256, -128, -129, 32767, 32768, 65535, 65536,
                              70000, -70000, INT32_MAX, INT32_MIN, 0x12345678, 5000000000LL, INT64_MIN, INT64_MAX};
    // The loops make 9 x 3 x 4 x 5 x 6 x 23 = 74520 comparisons, so failures are counted and only
    // the first ten are printed.
    int mismatches = 0, compared = 0;
    for (const char* flag : flags)
        for (const char* width : widths)
            for (const char* precision : precisions)
                for (const char* length : lengths)
                    for (const char* conversion = conversions; *conversion; ++conversion)
                        for (int64_t value : values) {
                            const std::string body = std::string("%") + flag + width + precision;
                            const std::string spec = body + length + *conversion;
                            // h and hh use only the low bits, so cutting the value to 32 bits for
                            // the reference changes nothing. 5000000000 is 0x12A05F200, and %hd
                            // prints its low 16 bits, 0xF200, as -3584 either way.
                            const bool narrow = length[0] == 'h';
                            // True for the values that do not fit in 32 bits: 5000000000,
                            // INT64_MIN and INT64_MAX. They are passed as long long, the others as
                            // int.
                            const bool wide = value != int64_t(int32_t(value));
                            char want[128];
                            if (narrow)
                                std::snprintf(want, sizeof want, spec.c_str(), int(int32_t(value)));
                            else if (wide)
                                std::snprintf(want, sizeof want, (body + "ll" + *conversion).c_str(), (long long)value);
                            else
                                std::snprintf(want, sizeof want, (body + *conversion).c_str(), int(value));
                            const std::string got = wide ? format(spec) % (long long)value : format(spec) % int(value);
                            ++compared;
                            // The counter rises only on a mismatch, since && skips its right side
                            // when the texts agree.
                            if (got != want && ++mismatches <= 10)
                                ADD_FAILURE() << spec << " of " << value << ": got '" << got << "', want '" << want << "'";
                        }
    EXPECT_EQ(mismatches, 0) << "of " << compared;
}

// Floating and text directives against the C library: ties of the decimal
// rounding (0.125, 2.5, 1.005, 0.0005), signed zeros, huge, tiny and
// non-finite values, under flags, widths and precisions.
TEST(Format, FloatingAndTextDirectivesMatchTheCLibrary)
{
    const char* const flags[] = {"", "-", "+", " ", "#", "0", "-0", "+0"};
    const char* const widths[] = {"", "1", "9", "24"};
    const char* const precisions[] = {"", ".", ".0", ".1", ".2", ".3", ".9", ".12", ".30"};
    const char conversions[] = "feEgGaA";
    const double values[] = {0.0, -0.0, 1.0, -1.0, 0.125, 0.375, 2.5, -2.5, 1.005, 0.0005, 87.5, 1e-7, 123456.789,
                             -98765.4321, 1e15, 1.5e300, 5e-324, 1099511627775.75, 4294967296.5, 1.0 / 3.0,
                             HUGE_VAL, -HUGE_VAL, std::nan("")};
    int mismatches = 0;
    for (const char* flag : flags)
        for (const char* width : widths)
            for (const char* precision : precisions) {
                const std::string body = std::string("%") + flag + width + precision;
                for (const char* conversion = conversions; *conversion; ++conversion)
                    for (double value : values) {
                        // The closing bar makes padding on the right visible and shows that the
                        // text after a directive is kept.
                        const std::string spec = body + *conversion + "|";
                        // The longest result is 1.5e300 under "+" and ".30": a sign, 301 digits,
                        // the point, 30 decimals and the bar, 334 characters in all.
                        char want[512];
                        std::snprintf(want, sizeof want, spec.c_str(), value);
                        const std::string got = format(spec) % value;
                        if (got != want && ++mismatches <= 10)
                            ADD_FAILURE() << spec << " of " << value << ": got '" << got << "', want '" << want << "'";
                    }
                // A precision cuts text instead of rounding it: %.3s of the longest one leaves "a
                // t". The conversion letters play no part, so this loop stands beside theirs.
                for (const char* text : {"", "ab", "a text of some length"}) {
                    const std::string spec = body + "s|";
                    char want[512];
                    std::snprintf(want, sizeof want, spec.c_str(), text);
                    const std::string got = format(spec) % text;
                    if (got != want && ++mismatches <= 10)
                        ADD_FAILURE() << spec << " of '" << text << "': got '" << got << "', want '" << want << "'";
                }
            }
    EXPECT_EQ(mismatches, 0);
}

TEST(Format, ResultLongerThanTheScratchBufferIsKeptWhole)
{
    const std::string longText(20000, 'x');
    const std::string filled = format("<%s>") % longText;
    // Comparing the whole string catches a cut as well as a lost closing bracket.
    EXPECT_EQ(filled, "<" + longText + ">");

    const std::string padded = format("%9000d|") % 7;
    ASSERT_EQ(padded.size(), 9001u);
    // The number fills positions 0 to 8999 and the bar is at 9000. The tail from 8990 is therefore
    // nine spaces, the 7 and the bar.
    EXPECT_EQ(padded.substr(8990), "         7|");
}

TEST(Format, ConvertsToText)
{
    // f is a named object so that it outlives the pointer taken from it below. A temporary would
    // be gone by the time the text is compared.
    const format f = format("%1%") % "x";
    const std::string& asString = f;
    const char* asText = f;
    EXPECT_EQ(asString, "x");
    EXPECT_STREQ(asText, "x");
}

TEST(Errors, FatalThrowsInTests)
{
    // The macro takes a format object directly, and the exception carries the finished text.
    EXPECT_FATAL(RAISE_FATAL(format("Bad %1%") % "thing"), "Bad thing");
}
