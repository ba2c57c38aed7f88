/*
 * Checks typed values from storage to text: how their bytes are held, when two are equal, how they
 * convert to and from strings, and how they pack and unpack. Most tests take one path: a value
 * gets its type through SetType, Pack or SetText, goes through FromString, ToString or an
 * unpacking call, and the result is compared with a literal. Type checking is a switch kept
 * outside the value. While it is on, a mismatch is expected as a fatal error; after
 * SetTypeChecks(false) the same call returns false, so a test that wants the return value of a
 * mismatch turns it off first.
 */
#include "DDATestServer.h"
#include "TestSupport.h"

#include "core/eRGBAColor.h"
#include "core/tPoint2.h"
#include "io/eIOStreamMemory.h"
#include "io/eResourceName.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <random>
#include <thread>
#include <vector>

using namespace DDATest;

namespace {

class DDAValue : public Fixture {};

eValue IntValue(int v)
{
    eValue value;
    Pack(v, value);
    return value;
}

eValue FloatValue(float v)
{
    eValue value;
    Pack(v, value);
    return value;
}

TEST_F(DDAValue, StorageMovesToHeapAndKeepsItsBlock)
{
    eValue value;
    // 12 bytes still fit inline, while the 14 bytes of the text below do not.
    Pack(Vector3(1, 2, 3), value);
    EXPECT_TRUE(value.IsInline());
    EXPECT_EQ(value.Length(), 12u);

    value.SetText("thirteen byte", TypeOf<std::string>()); // 13 characters and the zero
    EXPECT_FALSE(value.IsInline());
    EXPECT_EQ(value.Length(), 14u);

    Pack(42, value);
    EXPECT_FALSE(value.IsInline()) << "a value that once needed the heap keeps its block";
    EXPECT_EQ(value.Length(), 4u);
    // Equality looks at type and content, not at where the bytes live: value is on the heap here
    // and IntValue(42) is inline.
    EXPECT_TRUE(value == IntValue(42));

    eValue copy = value;
    EXPECT_TRUE(copy.IsInline()) << "a copy of up to 12 bytes is inline";
    EXPECT_TRUE(copy == value);

    // Reset gives up the heap block, which packing a small value over it did not.
    value.Reset();
    EXPECT_EQ(value.Type(), nullptr);
    EXPECT_EQ(value.Length(), 0u);
    EXPECT_TRUE(value.IsInline());
}

TEST_F(DDAValue, Equality)
{
    // Floats compare with a tolerance: a difference of 0.000005 counts as equal, one of 0.00002
    // does not. The type counts too, so int 1 and float 1 differ.
    EXPECT_TRUE(FloatValue(1.0f) == FloatValue(1.000005f));
    EXPECT_FALSE(FloatValue(1.0f) == FloatValue(1.00002f));
    EXPECT_FALSE(IntValue(1) == FloatValue(1.0f));
    EXPECT_FALSE(IntValue(1) == IntValue(2));
    eValue a, b;
    // One text is the start of the other, so comparing only the shared characters would wrongly
    // call them equal.
    a.SetText("abc", TypeOf<std::string>());
    b.SetText("abcd", TypeOf<std::string>());
    EXPECT_FALSE(a == b);
    b.SetText("abc", TypeOf<std::string>());
    EXPECT_TRUE(a == b);
}

TEST_F(DDAValue, StringHolders)
{
    // A default string, a null text and an empty text all end in the shared state; a text with
    // characters leaves it.
    eString empty;
    EXPECT_TRUE(empty.IsShared());
    eString text("abc");
    EXPECT_FALSE(text.IsShared());
    text.Assign(nullptr);
    EXPECT_TRUE(text.IsShared());
    text.Assign("x");
    text.Assign("");
    EXPECT_TRUE(text.IsShared());
    text.Assign("self");
    // The source is the string's own buffer, so Assign must not free or overwrite it before the
    // characters are copied.
    text.Assign(text.c_str());
    EXPECT_STREQ(text.c_str(), "self");

    // 26 characters and the zero make 27 bytes, the longest text that stays inline. One more
    // character moves it to the heap, and a shorter text does not bring it back.
    eInlineString small(std::string(26, 'a').c_str());
    EXPECT_TRUE(small.IsInline());
    EXPECT_EQ(small.Length(), 27u);
    eInlineString big(std::string(27, 'b').c_str());
    EXPECT_FALSE(big.IsInline());
    EXPECT_EQ(std::string(big.c_str()), std::string(27, 'b'));
    big.Assign("short");
    EXPECT_FALSE(big.IsInline());
    EXPECT_STREQ(big.c_str(), "short");
    eInlineString copy = big;
    EXPECT_TRUE(copy == big);
    // The order is by character code and not by letter: 'B' is 0x42 and 'a' is 0x61.
    EXPECT_TRUE(eInlineString("B") < eInlineString("a"));
}

// One row: text is parsed into a value of this type, and shown is what ToString must then give,
// which may differ from text.
struct ConversionCase
{
    DDA::TypeDescriptor type;
    const char* text;
    const char* shown;
};

TEST_F(DDAValue, FromStringAndToString)
{
    // Numbers are read as far as they are valid and the rest is ignored, so "12abc" gives 12. The
    // bool rows give 0 for "0" and for empty text, but the word "false" counts as true. Missing or
    // unreadable components become 0: "4 x" gives "4 0 0". A float is rounded to four decimals and
    // gets no trailing zeros.
    const ConversionCase cases[] = {
        {TypeOf<int>(), "0x1F", "31"},
        {TypeOf<int>(), "0X1f", "31"},
        {TypeOf<int>(), "12abc", "12"},
        {TypeOf<int>(), "", "0"},
        {TypeOf<int>(), "-7", "-7"},
        {TypeOf<bool>(), "0", "0"},
        {TypeOf<bool>(), "", "0"},
        {TypeOf<bool>(), "false", "1"},
        {TypeOf<bool>(), "2", "1"},
        {TypeOf<float>(), "0.123456", "0.1235"},
        {TypeOf<float>(), "2.5", "2.5"},
        {TypeOf<float>(), "-1.25e1x", "-12.5"},
        {TypeOf<std::string>(), "Some Text", "Some Text"},
        {TypeOf<eString>(), "other", "other"},
        {TypeOf<eTag>(), "MiXed", "mixed"},
        {TypeOf<tPoint2<int>>(), "640 -480", "640 -480"},
        {TypeOf<tPoint2<int>>(), "12", "12 0"},
        {TypeOf<Vector2>(), "1.5", "1.5 0"},
        {TypeOf<Vector3>(), "1 2.25 -3", "1 2.25 -3"},
        {TypeOf<Vector3>(), "4 x", "4 0 0"},
        {TypeOf<eRGBAColor>(), "RED", "red"},
        {TypeOf<eRGBAColor>(), "10203040", "10203040"},
    };
    for (const ConversionCase& c : cases) {
        eValue value;
        // The type has to be set first, because FromString picks the conversion by it and stops on
        // a value without one.
        value.SetType(c.type);
        FromString(value, c.text);
        EXPECT_EQ(value.Type(), c.type) << c.text;
        EXPECT_STREQ(ToString(value), c.shown) << TypeName(c.type) << " from '" << c.text << "'";
    }
    // A null text is read like an empty one.
    eValue null;
    null.SetType(TypeOf<int>());
    FromString(null, nullptr);
    EXPECT_STREQ(ToString(null), "0");
}

TEST_F(DDAValue, IntegerTextFollowsAttributes)
{
    eValue value = IntValue(-1);
    // Hexadecimal shows the 32-bit pattern, so -1 appears without a sign.
    value.attributes.Set(eAttributes::Hexadecimal, true);
    EXPECT_STREQ(ToString(value), "0xffffffff");

    // The null pointer ends the list, so the valid indices are 0 to 2; 3 lies just past them and
    // -1 before them.
    const char* const names[] = {"zero", "one", "two", nullptr};
    eAttributes choices = EnumValue(names);
    struct { int v; const char* shown; } cases[] = {{1, "one"}, {3, "{invalid}"}, {-1, "{invalid}"}};
    for (auto& c : cases) {
        eValue v = IntValue(c.v);
        v.attributes = choices;
        EXPECT_STREQ(ToString(v), c.shown) << c.v;
        // Free input wins even over a valid index: 1 is now shown as "1" and not as "one".
        v.attributes.Set(eAttributes::FreeInput, true);
        EXPECT_STREQ(ToString(v), std::to_string(c.v).c_str()) << "free input shows the number";
    }

    // No choice source: every index is invalid.
    eValue none = IntValue(0);
    // The mode is put together by hand because EnumValue would attach a name list. Index 0, valid
    // in the list above, has nothing to refer to here.
    none.attributes.SetValueMode(eAttributes::ValueChoiceIndex);
    none.attributes.Set(eAttributes::HasChoices, true);
    none.attributes.Set(eAttributes::FreeInput, false);
    EXPECT_STREQ(ToString(none), "{invalid}");
}

TEST_F(DDAValue, TextInChoiceTextModeShowsTheChoice)
{
    const char* const names[] = {"Alpha", "Beta", nullptr};
    eValue value;
    value.SetText("Beta", TypeOf<std::string>());
    value.attributes = BrowseAttr(nullptr, nullptr);
    value.attributes.SetChoices(eAttributes::ChoiceNameList, names, nullptr);
    EXPECT_STREQ(ToString(value), "Beta");
    // A text that is not among the choices is shown as it is, unlike an int index outside the
    // list, which gives "{invalid}".
    value.SetText("gamma", TypeOf<std::string>());
    EXPECT_STREQ(ToString(value), "gamma");
}

TEST_F(DDAValue, RegistryErrors)
{
    EXPECT_FATAL(RegisterType(TypeOf<int>(), nullptr, nullptr), "Type already registered");
    eValue value;
    EXPECT_FATAL(FromString(value, "1"), "DDA::FromString() failed: unregistered type unknown");
    // double has a name for the message but no conversion, while the value before had no type at
    // all and was reported as unknown.
    value.SetType(TypeOf<double>());
    EXPECT_FATAL(ToString(value), "DDA::ToString() failed: unregistered type double");
    EXPECT_STREQ(TypeName(TypeOf<std::string>()), "string");
    // A name can be registered alone, without conversion functions.
    RegisterTypeName("ePlayerId", TypeOf<short>());
    EXPECT_STREQ(TypeName(TypeOf<short>()), "ePlayerId");
}

TEST_F(DDAValue, TypeChecksStopOrFail)
{
    eValue untyped;
    int target = 5;
    EXPECT_FATAL(Unpack(target, untyped), "Type mismatch when Unpack\nRequired type: 'int'\nEncounted type: 'unknown'");

    float f = 0;
    EXPECT_FATAL(Unpack(f, IntValue(3)), "Required type: 'float'\nEncounted type: 'int'");

    std::string text;
    EXPECT_FATAL(UnpackStr(text, IntValue(3)), "Type mismatch when UnpackStr");

    // With checks off, the same mismatches only return false. The int target keeps its 5, but the
    // text targets are cleared, so a caller that ignores the result sees an old number or an empty
    // text.
    SetTypeChecks(false);
    EXPECT_FALSE(Unpack(target, untyped));
    EXPECT_EQ(target, 5);
    text = "old";
    EXPECT_FALSE(UnpackStr(text, IntValue(3)));
    EXPECT_EQ(text, "");
    eTag tag("something");
    EXPECT_FALSE(UnpackStr(tag, IntValue(3)));
    EXPECT_TRUE(tag.IsEmpty());
    // GetText answers a mismatch with an empty string and not with null.
    EXPECT_STREQ(IntValue(3).GetText(TypeOf<std::string>()), "");
}

TEST_F(DDAValue, PackAndUnpackRoundTrip)
{
    eValue value;
    Pack(Vector2(1.5f, -2), value);
    Vector2 v2;
    EXPECT_TRUE(Unpack(v2, value));
    EXPECT_EQ(v2, Vector2(1.5f, -2));

    // A tag is stored as text with its zero, so four letters take 5 bytes. It comes back equal to
    // the lower-case name.
    Pack(eTag("Name"), value);
    EXPECT_EQ(value.Length(), 5u);
    eTag tag;
    EXPECT_TRUE(Unpack(tag, value));
    EXPECT_EQ(tag, eTag("name"));

    Pack(std::string("hello"), value);
    eString held;
    // Checks are off for this one call, since the mismatch would otherwise be fatal.
    SetTypeChecks(false);
    EXPECT_FALSE(UnpackStr(held, value)) << "std::string and eString are different types";
    SetTypeChecks(true);
    std::string back;
    EXPECT_TRUE(UnpackStr(back, value));
    EXPECT_EQ(back, "hello");

    Pack(eRGBAColor(1, 2, 3, 4), value);
    // This must stop the test on failure, because the next lines read the bytes by index.
    ASSERT_EQ(value.Length(), 4u);
    EXPECT_EQ(value.Data()[0], 3) << "blue first in memory";
    EXPECT_EQ(value.Data()[2], 1);

    bool flag = false;
    Pack(true, value);
    EXPECT_TRUE(Unpack(flag, value));
    EXPECT_TRUE(flag);
}

TEST_F(DDAValue, ResourceNamesAreNormalised)
{
    // The expected text comes from NormalizePath itself, so the test keeps both in step without
    // fixing the normal form.
    std::string normalised = "Set\\Units/Tank.SET";
    IO::NormalizePath(normalised);
    eValue value;
    value.SetType(TypeOf<IO::eResourceName>());
    FromString(value, "Set\\Units/Tank.SET");
    EXPECT_STREQ(ToString(value), normalised.c_str());

    // A value packed by hand from raw text is normalised again on unpacking.
    value.SetText("A/B", TypeOf<IO::eResourceName>());
    IO::eResourceName name;
    EXPECT_TRUE(Unpack(name, value));
    EXPECT_EQ(name.Str(), IO::eResourceName("A/B").Str());
}

TEST_F(DDAValue, StreamPackingReadsInPlace)
{
    IO::eMemoryStream out(16);
    out.WriteU32(2);
    out.WriteString("alpha");
    out.WriteString("beta");
    eValue value;
    PackStream(value, out, TypeOf<std::vector<std::string>>());
    // A 4-byte count, then each string with its zero: 4 + 6 + 5 = 15.
    EXPECT_EQ(value.Length(), 4u + 6u + 5u);

    IO::eBufferStream in;
    ASSERT_TRUE(UnpackStream(value, in, TypeOf<std::vector<std::string>>()));
    EXPECT_EQ(in.ReadU32(), 2u);
    EXPECT_EQ(in.ReadString(), "alpha");
    EXPECT_EQ(in.ReadString(), "beta");
    EXPECT_EQ(in.Remaining(), 0u);

    EXPECT_FATAL(UnpackStream(IntValue(1), in, TypeOf<std::vector<std::string>>()), "Type mismatch when Unpack");
}

TEST_F(DDAValue, UnpackRefusesAValueShorterThanItsType)
{
    eValue unterminated;
    // The literal does have a zero as its fourth byte, but the stored length of 3 leaves it out.
    unterminated.SetRaw("abc", TypeOf<std::string>(), 3);
    std::string text = "old";
    EXPECT_FALSE(UnpackStr(text, unterminated)) << "no read past the stored bytes";
    EXPECT_EQ(text, "");
    EXPECT_STREQ(unterminated.GetText(TypeOf<std::string>()), "");

    eValue value;
    value.SetType(TypeOf<Vector3>()); // a descriptor without bytes
    Vector3 v(1, 2, 3);
    // The type matches, so checks can stay on; the missing bytes alone cause the refusal, and the
    // vector keeps its old content.
    EXPECT_FALSE(Unpack(v, value));
    EXPECT_EQ(v, Vector3(1, 2, 3));
}

// Every text kind refuses bytes without their terminating zero (or no bytes).
TEST_F(DDAValue, EveryTextKindRefusesAnUnterminatedText)
{
    for (uint32_t length : {3u, 0u}) {
        // The targets start with "old" so that a refusal which failed to clear them would show
        // below.
        std::string text = "old";
        eString held("old");
        eTag tag("old");
        IO::eResourceName name("old");
        eValue value;
        value.SetRaw("abc", TypeOf<std::string>(), length);
        EXPECT_FALSE(UnpackStr(text, value)) << length;
        value.SetRaw("abc", TypeOf<eString>(), length);
        EXPECT_FALSE(UnpackStr(held, value)) << length;
        value.SetRaw("abc", TypeOf<eTag>(), length);
        EXPECT_FALSE(Unpack(tag, value)) << length;
        value.SetRaw("abc", TypeOf<IO::eResourceName>(), length);
        EXPECT_FALSE(Unpack(name, value)) << length;
        EXPECT_EQ(text, "");
        EXPECT_STREQ(held.c_str(), "");
        EXPECT_TRUE(tag.IsEmpty());
        EXPECT_EQ(name.Str(), "");
    }
}

// Text forms hold up to the limits of each type: large floats keep their
// magnitude, out-of-range integer texts saturate.
TEST_F(DDAValue, TextRoundTripUpToTheTypeLimits)
{
    // Decimal text beyond the range stops at the limit, but hexadecimal text is taken as a bit
    // pattern, so "0xffffffff" gives -1 and not INT32_MAX.
    const struct
    {
        const char* text;
        int want;
    } ints[] = {{"2147483647", INT32_MAX}, {"3000000000", INT32_MAX}, {"-2147483648", INT32_MIN},
                {"-3000000000", INT32_MIN}, {"0xffffffff", -1}};
    for (const auto& c : ints) {
        eValue value;
        value.SetType(TypeOf<int>());
        FromString(value, c.text);
        int got = 0;
        ASSERT_TRUE(Unpack(got, value));
        EXPECT_EQ(got, c.want) << c.text;
        // The shown text is parsed again, so the limits must survive both directions.
        eValue back;
        back.SetType(TypeOf<int>());
        FromString(back, ToString(value));
        EXPECT_TRUE(back == value) << c.text;
    }

    // Random bit patterns reach every exponent.
    std::mt19937 random(7);
    // The generator has a fixed seed, so each run adds the same 4000 patterns to these chosen
    // values.
    std::vector<float> floats = {FLT_MAX, -FLT_MAX, 3.4e35f, 1e35f, 1e33f, FLT_MIN, 0.f, 1e-5f, 0.5f, -2.25f};
    for (int i = 0; i < 4000; ++i) {
        const uint32_t bits = uint32_t(random());
        float f;
        // Copying the bytes avoids a pointer cast, which would break the aliasing rules.
        std::memcpy(&f, &bits, sizeof f);
        floats.push_back(f);
    }
    for (float f : floats) {
        // Infinities and NaN cannot be held to a tolerance.
        if (!std::isfinite(f))
            continue;
        // The text is copied before the temporary value dies at the end of the statement.
        const std::string shown = ToString(FloatValue(f));
        eValue back;
        back.SetType(TypeOf<float>());
        FromString(back, shown.c_str());
        float read = 0;
        ASSERT_TRUE(Unpack(read, back));
        // A text rounded up beyond FLT_MAX would read back as infinity. The error allowed below is
        // the larger of a relative and an absolute bound: 5e-5 for 0.5, but 5e27 for 1e33.
        ASSERT_TRUE(std::isfinite(read)) << f << " shown as " << shown;
        // Four decimals, then six significant digits.
        EXPECT_LE(std::fabs(read - f), std::max(std::fabs(f) * 5e-6f, 5e-5f)) << f << " shown as " << shown;
    }
}

// Conversion texts belong to the calling thread.
TEST_F(DDAValue, ColourTextsOfTwoThreadsStayApart)
{
    // Each thread has its own red and its own counter, so a text from the other thread shows as a
    // wrong first byte and the counters need no lock.
    auto convert = [](uint8_t red, int* wrong) {
        char want[16];
        for (int i = 0; i < 20000; ++i) {
            eValue value;
            Pack(eRGBAColor(red, uint8_t(i), 0x12, 0x34), value);
            // Text runs red, green, blue, alpha, unlike the bytes in memory. The cast wraps i
            // after 255, as it does in the colour above.
            std::snprintf(want, sizeof want, "%02x%02x1234", red, uint8_t(i));
            if (std::strcmp(ToString(value), want) != 0)
                ++*wrong;
        }
    };
    int wrongA = 0, wrongB = 0;
    std::thread a(convert, uint8_t(0xa1), &wrongA);
    std::thread b(convert, uint8_t(0xb2), &wrongB);
    // The counters may be read only after both joins.
    a.join();
    b.join();
    EXPECT_EQ(wrongA, 0);
    EXPECT_EQ(wrongB, 0);
}

} // namespace
