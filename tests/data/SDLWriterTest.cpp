// Writer: layout, escapes, numbers, optional blocks, file targets, round trips.
#include "data/eSDLWriter.h"

#include "SDLTestFiles.h"
#include "TestSupport.h"
#include "core/eTag.h"
#include "data/eSDLReader.h"
#include "io/eIOStreamMemory.h"

#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <gtest/gtest.h>
#include <random>

namespace {

// Drives eSDLWriter through its calls and compares the resulting text byte for byte, in several
// tests also handing it to eSDLReader to see that the values survive. Most tests go through Write,
// which supplies a memory stream, pushes the main keyword list, runs the given body, closes the
// writer and returns the bytes. The number tests near the end build the expected text with
// snprintf, so printf's format is the reference. The file target test swaps the writer's shared
// file opener and must put it back.
eSDLKeyword* g_list = nullptr;
eSDLKeyword g_kwPosition(g_list, "Position", 10);
eSDLKeyword g_kwItem(g_list, "Item", 11);
eSDLKeyword g_kwName(g_list, "Name", 12);
// A separate list whose ID 99 is absent from g_list, so a test can ask for a keyword that the
// pushed list lacks.
eSDLKeyword* g_other = nullptr;
eSDLKeyword g_kwOther(g_other, "Other", 99);

// Writes with a keyword list pushed and returns the text of Close.
template <class F> std::string Write(F body)
{
    IO::eMemoryStream out;
    {
        // The writer has its own scope so that it is gone before the stream it writes to is read.
        eSDLWriter writer(out);
        writer.PushKeywords(g_list);
        body(writer);
        EXPECT_TRUE(writer.Close());
    }
    // The length is passed explicitly, so a zero byte in the output would show up in a comparison
    // and not shorten the text.
    return std::string(reinterpret_cast<const char*>(out.GetData()), size_t(out.GetLength()));
}

TEST(SDLWriter, BlockWithNumbers)
{
    // A value brings its separating space in front of it, which is why the brace closes directly
    // after 2.5.
    EXPECT_EQ(Write([](eSDLWriter& w) {
                  w.OpenBlock(10);
                  w.WriteFloat(1);
                  w.WriteFloat(2.5f);
                  w.Apply(eSDLWriter::BlockEndLine);
              }),
              "{Position 1 2.5}\r\n");
}

TEST(SDLWriter, IndentationFollowsOpenBlocks)
{
    // Lines are indented with one tab for each block open at that point: one before Name, two
    // before 3. The last brace has none, because the block it closes no longer counts.
    EXPECT_EQ(Write([](eSDLWriter& w) {
                  w.OpenBlock(11);
                  w.Apply(eSDLWriter::EndLine);
                  w.OpenBlock(12);
                  w.Apply(eSDLWriter::EndLine);
                  w.WriteInteger(3);
                  w.Apply(eSDLWriter::BlockEndLine);
                  w.Apply(eSDLWriter::BlockEndLine);
              }),
              "{Item\r\n\t{Name\r\n\t\t3}\r\n}\r\n");
}

TEST(SDLWriter, OptionalBlocksVanishWhenEmpty)
{
    EXPECT_EQ(Write([](eSDLWriter& w) {
                  w.OpenBlock(11);
                  w.Apply(eSDLWriter::BlockEnd);
              }),
              "{Item}");
    // The first Name block is empty and goes away with its line break and tab. The second has the
    // same mark but holds a 1, so it stays.
    EXPECT_EQ(Write([](eSDLWriter& w) {
                  w.OpenBlock(11);
                  w.Apply(eSDLWriter::EndLine);
                  w.OpenBlock(12);
                  // The mark applies to the block just opened. Whether it is kept is settled at
                  // its end, when its content is known.
                  w.MarkOptional();
                  w.Apply(eSDLWriter::BlockEndLine);
                  w.OpenBlock(12);
                  w.MarkOptional();
                  w.WriteInteger(1);
                  w.Apply(eSDLWriter::BlockEndLine);
                  w.Apply(eSDLWriter::BlockEnd);
              }),
              "{Item\r\n\t{Name 1}\r\n}");
}

// The removed block took the separator before its '{': the values around it
// must not run together into one number.
TEST(SDLWriter, RemovedBlockKeepsNeighboursApart)
{
    auto removedBetween = [](bool lineBefore) {
        return Write([lineBefore](eSDLWriter& w) {
            w.OpenBlock(11);
            w.WriteInteger(1);
            if (lineBefore)
                w.Apply(eSDLWriter::EndLine);
            w.OpenBlock(12);
            w.MarkOptional();
            w.Apply(eSDLWriter::BlockEnd);
            w.WriteInteger(2);
            w.Apply(eSDLWriter::BlockEnd);
        });
    };
    EXPECT_EQ(removedBetween(false), "{Item 1 2}");
    // The line break before the removed block goes as well, and one space is left, so both
    // variants give the same text.
    EXPECT_EQ(removedBetween(true), "{Item 1 2}");
    // Reading the text back proves the point: two integers, 1 and 2, and not a single 12.
    std::string text = removedBetween(true);
    eSDLReader reader{eSDLSource{text}};
    reader.PushKeywords(g_list);
    EXPECT_EQ(reader.OpenBlock(11), 11);
    EXPECT_EQ(reader.ReadInteger(), 1);
    EXPECT_EQ(reader.ReadInteger(), 2);
    reader.ReadBlockEnd();
}

TEST(SDLWriter, StringsAreEscaped)
{
    EXPECT_EQ(Write([](eSDLWriter& w) { w.WriteString("\"a"); }), "\"\\\"a\"");
    // One backslash becomes two, and the line feed and tab become a backslash with a letter, so
    // the written string stays on one line.
    EXPECT_EQ(Write([](eSDLWriter& w) { w.WriteString("a\\b\n\t"); }), "\"a\\\\b\\n\\t\"");
    // The tag comes out in lower case although it was made from "Rifle".
    EXPECT_EQ(Write([](eSDLWriter& w) { w.WriteTag(eTag("Rifle")); }), "\"rifle\"");
}

// No escape form carries a zero byte, and the reader's text ends at one: the
// string is cut there with a warning, so the file still reads back whole.
TEST(SDLWriter, StringWithAZeroByteIsCutWithAWarning)
{
    TestSupport::LogCapture log;
    const std::string text = Write([](eSDLWriter& w) {
        w.OpenBlock(12);
        // The explicit length 5 keeps the zero and the two letters after it in the string; built
        // from the bare literal it would end at ab.
        w.WriteString(std::string("ab\0cd", 5));
        w.WriteInteger(7);
        w.Apply(eSDLWriter::BlockEndLine);
    });
    EXPECT_EQ(text, "{Name \"ab\" 7}\r\n");
    // The warning shows the zero byte as a backslash and a 0, so the logged line holds the whole
    // string.
    EXPECT_TRUE(log.Contains("Saving string \"ab\\0cd\" holding a zero byte. It was cut before the zero"));
    eSDLReader reader{eSDLSource{text}};
    reader.PushKeywords(g_list);
    EXPECT_EQ(reader.OpenBlock(12), 12);
    EXPECT_EQ(reader.ReadString(), "ab");
    // The closing quote is still written after the cut, so the next value is not swallowed by the
    // string.
    EXPECT_EQ(reader.ReadInteger(), 7);
    reader.ReadBlockEnd();
}

// The given floats, then finite floats of random bits up to 3,000 in all.
std::vector<float> WithRandomFiniteFloats(std::vector<float> values, uint32_t seed)
{
    // A fixed seed gives the same values on every run, so a failure can be repeated.
    std::mt19937 random(seed);
    while (values.size() < 3000) {
        // Random bits reach all exponents, subnormals included, which evenly spread values would
        // hardly touch. About one pattern in 256 is an infinity or a NaN; those are dropped, and
        // the loop goes on until the count is met.
        const uint32_t bits = uint32_t(random());
        float f;
        std::memcpy(&f, &bits, sizeof f);
        if (std::isfinite(f))
            values.push_back(f);
    }
    return values;
}

// Every finite float the writer takes reads back within its six digits.
TEST(SDLWriter, FloatsUpToTheTypeLimitsReadBack)
{
    TestSupport::LogCapture log;
    // The limits matter because rounding could push them out of range: FLT_MAX in six digits is
    // 3.40282e+38, just below the maximum, so it still reads back finite.
    const std::vector<float> values =
        WithRandomFiniteFloats({FLT_MAX, -FLT_MAX, 3.4e35f, 1e30f, FLT_MIN, -FLT_TRUE_MIN, 0.0f}, 11);
    const std::string text = Write([&](eSDLWriter& w) {
        for (float f : values)
            w.WriteFloat(f);
    });
    eSDLReader reader{eSDLSource{text}};
    for (float f : values) {
        const float back = reader.ReadFloat();
        ASSERT_TRUE(std::isfinite(back)) << f;
        // Six digits are off by at most half a unit in the last one, which for 1.00000 is 5e-6 of
        // the value. The added FLT_MIN gives room near zero, where subnormals are too coarse for a
        // relative bound.
        EXPECT_LE(std::fabs(back - f), std::fabs(f) * 5e-6f + FLT_MIN) << f;
    }
    EXPECT_FALSE(log.Contains("invalid floating number"));
}

// A negative zero written in six digits ("-0") reads back negative, so a
// value loaded and saved again writes the same text; as an integer it is 0.
TEST(SDLWriter, ANegativeZeroSavesTheSameAfterAReadBack)
{
    const std::string first = Write([](eSDLWriter& w) {
        w.WriteFloat(-0.0f);
        w.WriteFloat(0.0f);
    });
    EXPECT_EQ(first, "-0 0");
    eSDLReader reader{eSDLSource{first}};
    const float negative = reader.ReadFloat();
    const float positive = reader.ReadFloat();
    // The two zeros compare equal, so signbit is needed to tell them apart.
    EXPECT_TRUE(negative == 0.0f && std::signbit(negative));
    EXPECT_FALSE(std::signbit(positive));
    // Writes the values just read, not the original constants, so a sign lost in reading would
    // change the text.
    EXPECT_EQ(Write([&](eSDLWriter& w) {
                  w.WriteFloat(negative);
                  w.WriteFloat(positive);
              }),
              first);
    eSDLReader integer{eSDLSource{"-0"}};
    EXPECT_EQ(integer.ReadInteger(), 0);
}

// An exact float reads back to the same bits: its sign of zero too.
TEST(SDLWriter, ExactFloatsReadBackBitForBit)
{
    // 1910.6498 would become 1910.65 in six digits and read back as another float.
    const std::vector<float> values = WithRandomFiniteFloats({-0.0f, 0.0f, 1910.6498f, -FLT_TRUE_MIN, FLT_MAX, -1.0f}, 17);
    const std::string text = Write([&](eSDLWriter& w) {
        for (float f : values)
            w.WriteFloatExact(f);
    });
    // Searching backwards from position 0 is a test for a prefix. The exact form of negative zero
    // is "-0.0", where WriteFloat gives "-0"; positive zero is a plain 0 in both.
    EXPECT_EQ(text.rfind("-0.0 0 1910.6498 ", 0), 0u) << text.substr(0, 40);
    eSDLReader reader{eSDLSource{text}};
    for (float f : values) {
        const float back = reader.ReadFloat();
        uint32_t was, now;
        // The bits are compared because == would accept a zero of the wrong sign.
        std::memcpy(&was, &f, sizeof f);
        std::memcpy(&now, &back, sizeof back);
        ASSERT_EQ(now, was) << f;
    }
}

TEST(SDLWriter, Numbers)
{
    EXPECT_EQ(Write([](eSDLWriter& w) {
                  w.WriteFloat(1.0f / 3.0f);
                  w.WriteFloat(1e20f);
                  // The switch holds for one integer: the first 255 becomes 0xff and the next is
                  // decimal again. A negative number is written as its 32-bit pattern, so -1 gives
                  // 0xffffffff.
                  w.Apply(eSDLWriter::Hex);
                  w.WriteInteger(255);
                  w.WriteInteger(255);
                  w.Apply(eSDLWriter::Hex);
                  w.WriteInteger(-1);
                  w.WriteInteger(-7);
              }),
              "0.333333 1e+20 0xff 255 0xffffffff -7");
    // A NaN or an infinity is written as 0, so a number still stands in its place and the values
    // after it keep their positions.
    EXPECT_EQ(Write([](eSDLWriter& w) { w.WriteFloat(std::nanf("")); }), "0");
    EXPECT_EQ(Write([](eSDLWriter& w) { w.WriteFloat(INFINITY); }), "0");
}

TEST(SDLWriter, ControlBlockSpacing)
{
    // No space follows the opening parenthesis, but one precedes the closing one, unlike a closing
    // brace.
    EXPECT_EQ(Write([](eSDLWriter& w) {
                  w.Apply(eSDLWriter::ControlStart);
                  w.WriteWord("include");
                  w.WriteString("x");
                  w.Apply(eSDLWriter::ControlEnd);
              }),
              "(include \"x\" )");
}

TEST(SDLWriter, BlockTags)
{
    // WriteBlockTag puts its own hash before the tag, so "#" gives "##", the form the reader
    // treats as commented out. An empty tag writes nothing, not even the hash, and the next word
    // follows the brace directly.
    EXPECT_EQ(Write([](eSDLWriter& w) {
                  w.Apply(eSDLWriter::BlockStart);
                  w.WriteBlockTag("#");
                  w.WriteWord("x");
                  w.Apply(eSDLWriter::BlockEnd);
                  w.Apply(eSDLWriter::BlockStart);
                  w.WriteBlockTag("");
                  w.WriteWord("y");
                  w.Apply(eSDLWriter::BlockEnd);
              }),
              "{## x}{y}");
}

TEST(SDLWriter, UnknownKeywordIsFatal)
{
    IO::eMemoryStream out;
    eSDLWriter writer(out);
    // No list is pushed yet, so even 10 is unknown.
    EXPECT_FATAL(writer.WriteKeyword(10), "SDLWriter: Unknown keyword ID!");
    writer.PushKeywords(g_list);
    EXPECT_FATAL(writer.OpenBlock(99), "SDLWriter: Unknown keyword ID!");
    writer.PushKeywords(g_other);
    // With the second list pushed, 99 is found and the call passes.
    writer.WriteKeyword(99);
}

TEST(SDLWriter, UnmatchedBlockEndIsWrittenWithoutPopping)
{
    // With no block open, the end still writes its brace. The block opened next must come out as
    // if nothing had happened, with no stray indentation.
    EXPECT_EQ(Write([](eSDLWriter& w) {
                  w.Apply(eSDLWriter::BlockEnd);
                  w.OpenBlock(11);
                  w.Apply(eSDLWriter::BlockEnd);
              }),
              "}{Item}");
}

// A target that fails every write, standing for a full disk.
class FailingStream : public IO::eBufferStream
{
public:
    FailingStream() { Attach(m_block, sizeof m_block, 0); }
    // Sets the error flag and frees no space, so the failure shows once the text outgrows the
    // eight bytes, or at the latest at the flush in the commit callback.
    void Flush() override { m_flags |= IO::STREAM_ERROR; }

private:
    uint8_t m_block[8];
};

TEST(SDLWriter, FileTargetsReportFailure)
{
    std::string committed = "old";
    std::string pending;
    // Two callbacks replace the file system: the first opens a stream for a path, the second
    // decides at Close whether its content replaces the old. Both hold references to this test's
    // locals.
    eSDLWriter::SetFileOpener(
        [&](const std::string& path) -> std::unique_ptr<IO::eStream> {
            EXPECT_EQ(path, "/set/out.set");
            if (pending == "fail")
                return std::make_unique<FailingStream>();
            return std::make_unique<IO::eMemoryStream>();
        },
        [&](IO::eStream& stream) {
            stream.Flush();
            if (stream.HasError())
                return false; // nothing replaced
            // The cast is valid because the opener makes one other kind of stream, the failing
            // one, and that has already returned above.
            auto& memory = static_cast<IO::eMemoryStream&>(stream);
            committed.assign(reinterpret_cast<const char*>(memory.GetData()), size_t(memory.GetLength()));
            return true;
        });
    {
        // The path is given in mixed case and must reach the opener in lower case, which the check
        // in the opener confirms.
        eSDLWriter writer("/SET/Out.set");
        writer.WriteInteger(5);
        EXPECT_TRUE(writer.Close());
    }
    EXPECT_EQ(committed, "5");
    // The opener holds pending by reference, so this changes what the next writer gets.
    pending = "fail";
    {
        eSDLWriter writer("/set/out.set");
        writer.WriteString("a long text that cannot fit");
        EXPECT_FALSE(writer.Close());
    }
    // Still the 5 of the first writer: a failed Close leaves the earlier content in place.
    EXPECT_EQ(committed, "5");
    // Needed before returning, as the callbacks refer to locals that end with this test.
    eSDLWriter::ResetFileOpener();
}

// Every text but a backslash before n, r or t survives: the reader decodes
// the backslash pair first, as the format always has.
TEST(SDLWriter, RoundTripThroughTheReader)
{
    // A backslash before s survives: it is written as two, the reader joins them, and \s is no
    // escape. Before an n, the joined backslash and the letter would be read as a line feed, so no
    // text here has that.
    const std::vector<std::string> texts = {"", "plain", "q\"uote", "back\\slash", "tab\tnl\ncr\r",
                                            "\\\"", "\xC0\xFF bytes"};
    const std::string text = Write([&](eSDLWriter& w) {
        w.OpenBlock(11);
        for (const std::string& t : texts)
            w.WriteString(t);
        w.Apply(eSDLWriter::Hex);
        // Written as 0xfffffffe, which the reader must take as the 32-bit pattern of -2 and not as
        // a large positive number.
        w.WriteInteger(-2);
        // Its magnitude, 2147483648, is one more than INT32_MAX, so a reader that parsed the
        // digits into a signed 32-bit integer before negating would overflow.
        w.WriteInteger(INT32_MIN);
        w.WriteFloat(-1.5e-7f);
        w.WriteFloat(123456789.0f);
        w.Apply(eSDLWriter::BlockEndLine);
        w.OpenBlock(12);
        w.MarkOptional();
        w.Apply(eSDLWriter::BlockEndLine);
    });
    eSDLReader reader{eSDLSource{text}};
    reader.PushKeywords(g_list);
    EXPECT_EQ(reader.OpenBlock(11), 11);
    for (const std::string& t : texts)
        EXPECT_EQ(reader.ReadString(), t);
    EXPECT_EQ(reader.ReadInteger(), -2);
    EXPECT_EQ(reader.ReadInteger(), INT32_MIN);
    EXPECT_FLOAT_EQ(reader.ReadFloat(), -1.5e-7f);
    // The text is 1.23457e+08, about 200 away from the value written, hence the wide tolerance.
    EXPECT_NEAR(reader.ReadFloat(), 123456789.0f, 1e3f); // "%g" keeps six digits
    reader.ReadBlockEnd();
    // The empty optional Name block left nothing behind for the reader to find.
    EXPECT_FALSE(reader.Peek(SDL::kBlockStart));
}

} // namespace

// Numbers are written as printf writes them ("%g", "%d", "0x%x"): over
// edge values and a sweep of float bit patterns the text is the same bytes.
TEST(SDLWriter, NumbersAreTheTextPrintfGives)
{
    // Several of these sit where "%g" changes form: 123456 still fits six digits, 1234567 becomes
    // 1.23457e+06, and 999999.5 rounds up to 1e+06.
    std::vector<float> floats = {0.0f, -0.0f, 1.0f, -1.0f, 0.5f, 1e-5f, -1e-5f, 9e-6f, 123456.0f, 1234567.0f,
                                 999999.5f, 1e38f, FLT_MAX, -FLT_MAX, FLT_MIN, FLT_TRUE_MIN, 0.1f, 100.01f,
                                 1.0f / 3.0f, 45.0f};
    std::mt19937 random(7);
    for (int i = 0; i < 20000; ++i) {
        uint32_t bits = random();
        float value;
        std::memcpy(&value, &bits, sizeof value);
        if (std::isfinite(value))
            floats.push_back(value);
        // Adds plain amounts in hundredths from -10000 to 10000, which random bits seldom produce.
        // The cast to int comes before the subtraction because random() is unsigned.
        floats.push_back(float(int(random() % 2000001) - 1000000) / 100.0f);
    }
    std::vector<int32_t> integers = {0, 1, -1, 9, 10, INT32_MAX, INT32_MIN, 65535, 0x8001};
    for (int i = 0; i < 2000; ++i)
        integers.push_back(int32_t(random()));
    std::string expected;
    char text[64];
    for (float value : floats) {
        std::snprintf(text, sizeof text, "%g ", double(value));
        expected += text;
    }
    for (int32_t value : integers) {
        std::snprintf(text, sizeof text, "%d 0x%x ", value, uint32_t(value));
        expected += text;
    }
    // Each expected number ends in a space, while the writer puts spaces only between numbers, so
    // the last one is taken off.
    expected.pop_back();
    const std::string written = Write([&](eSDLWriter& w) {
        for (float value : floats)
            w.WriteFloat(value);
        for (int32_t value : integers) {
            w.WriteInteger(value);
            // Has to be applied for each value, since the switch is used up by one integer.
            w.Apply(eSDLWriter::Hex);
            w.WriteInteger(value);
        }
    });
    EXPECT_EQ(written, expected);
}

namespace {

// Every length of number, written one by one and as runs of ids: the text
// printf gives, spaced as single numbers are, also after a line break, a
// pending hexadecimal switch and past the buffer's first size.
TEST(SDLWriter, NumbersOfEveryLengthAndRunsOfIdsAreThePrintfText)
{
    std::vector<int32_t> integers;
    // For 1000 this tries 999, 1000, 1001 and 1999 with both signs, so each digit count is met at
    // its edges. The 64-bit type is needed because power reaches 10000000000 before the loop ends.
    for (int64_t power = 1; power <= 1000000000; power *= 10)
        for (int64_t near : {power - 1, power, power + 1, 2 * power - 1})
            for (int64_t signed_ : {near, -near})
                if (signed_ >= INT32_MIN && signed_ <= INT32_MAX)
                    integers.push_back(int32_t(signed_));
    for (int32_t v = 0; v < 100000; v += 7)
        integers.push_back(v);
    std::string expected;
    char text[32];
    for (int32_t value : integers) {
        std::snprintf(text, sizeof text, "%d ", value);
        expected += text;
    }
    expected.pop_back();
    EXPECT_EQ(Write([&](eSDLWriter& w) {
                  for (int32_t value : integers)
                      w.WriteInteger(value);
              }),
              expected);

    std::vector<uint16_t> ids;
    for (uint32_t v = 0; v <= 0xFFFF; v += 13)
        ids.push_back(uint16_t(v));
    // Steps of 13 stop at 65533, so the largest ID is added by hand.
    ids.push_back(0xFFFF);
    std::string idText;
    for (uint16_t id : ids)
        idText += " " + std::to_string(id);
    EXPECT_EQ(Write([&](eSDLWriter& w) {
                  w.OpenBlock(11);
                  w.WriteIntegers(ids.data(), ids.size());
                  // A run of no IDs writes nothing, not even a space: the brace still follows the
                  // last ID directly.
                  w.WriteIntegers(ids.data(), 0);
                  w.Apply(eSDLWriter::BlockEndLine);
                  // The first number after a line break has no space before it, in a run as for a
                  // single number.
                  w.WriteIntegers(ids.data(), 2);
                  w.Apply(eSDLWriter::Hex);
                  // A pending switch applies to the first ID of the run alone: 13 is written as
                  // 0xd and 26 in decimal.
                  w.WriteIntegers(ids.data() + 1, 2);
              }),
              "{Item" + idText + "}\r\n0 13 0xd 26");
}

} // namespace

namespace {

// The extremes and random integers, decimal and after the hexadecimal
// switch, with line breaks between some: the printf text, whichever byte of
// the buffer a number starts on as it grows past its first sizes.
TEST(SDLWriter, ExtremeAndRandomIntegersAreThePrintfTextAcrossBufferGrowth)
{
    std::mt19937 random(20270101);
    std::vector<int32_t> values = {INT32_MIN, INT32_MAX, INT32_MIN + 1, INT32_MAX - 1, -1, 0, 1, -10, 10};
    // Shifting by 0 to 31 bits gives numbers of all lengths; unshifted ones would nearly all have
    // nine or ten digits. The varied lengths also move the place in the buffer where a number
    // starts.
    for (int i = 0; i < 20000; ++i)
        values.push_back(int32_t(random() >> (random() % 32)) * (random() % 2 ? 1 : -1));
    values.push_back(INT32_MIN);
    std::string expected;
    // Follows the writer's spacing rule: a number gets a space in front unless it opens the text
    // or comes straight after a line break.
    bool spaceDue = false;
    const std::string written = Write([&](eSDLWriter& w) {
        char text[32];
        for (size_t i = 0; i < values.size(); ++i) {
            // The cycles of 7 and 101 share no factor, so hexadecimal and line break also meet on
            // one number, first at index 353.
            const bool hex = i % 7 == 3, lineBreak = i % 101 == 50;
            if (lineBreak) {
                w.Apply(eSDLWriter::EndLine);
                expected += "\r\n";
                spaceDue = false;
            }
            if (hex)
                w.Apply(eSDLWriter::Hex);
            w.WriteInteger(values[i]);
            if (hex)
                std::snprintf(text, sizeof text, "0x%x", unsigned(values[i]));
            else
                std::snprintf(text, sizeof text, "%d", values[i]);
            expected += (spaceDue ? " " : "") + std::string(text);
            spaceDue = true;
        }
    });
    EXPECT_EQ(written, expected);
}

} // namespace
