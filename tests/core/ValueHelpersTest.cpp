// Float spreads, bit arrays and the typed set access check.
#include "core/eBitArray.h"
#include "core/eFloatSpread.h"
#include "core/eSet.h"

#include "TestSupport.h"
#include "data/eSDLReader.h"
#include "data/eSDLWriter.h"
#include "io/eIOStreamMemory.h"

#include <gtest/gtest.h>
#include <string>

namespace {

// Two numbers in plain text are the bounds of a range, stored as centre and half-width: "10 20"
// becomes 15 and 5. ToText converts back to bounds and writes a single number when the spread is
// 0.
TEST(FloatSpread, TextForms)
{
    eFloatSpread s;
    s.FromText("10 20");
    EXPECT_FLOAT_EQ(s.centre, 15.0f);
    EXPECT_FLOAT_EQ(s.spread, 5.0f);
    EXPECT_EQ(s.ToText(), "10 20");
    s.FromText("7");
    EXPECT_FLOAT_EQ(s.centre, 7.0f);
    EXPECT_FLOAT_EQ(s.spread, 0.0f);
    EXPECT_EQ(s.ToText(), "7");
    EXPECT_FLOAT_EQ(TextToFloat("abc"), 0.0f);
}

// Here the numbers are centre and spread themselves, not bounds. The spread is optional, and Read
// has to stop in front of "x" so that the next ReadIdentifier still finds it. An empty block gives
// 0.
TEST(FloatSpread, StructuredText)
{
    eSDLReader reader{eSDLSource{"{a 3} {b 4 0.5 x} {c}"}};
    eFloatSpread s;
    reader.ReadBlockStart();
    reader.ReadIdentifier();
    s.Read(reader);
    EXPECT_FLOAT_EQ(s.centre, 3.0f);
    EXPECT_FLOAT_EQ(s.spread, 0.0f);
    reader.ReadBlockEnd();
    reader.ReadBlockStart();
    reader.ReadIdentifier();
    s.Read(reader);
    EXPECT_FLOAT_EQ(s.centre, 4.0f);
    EXPECT_FLOAT_EQ(s.spread, 0.5f);
    EXPECT_EQ(reader.ReadIdentifier(), "x");
    reader.ReadBlockEnd();
    reader.ReadBlockStart();
    reader.ReadIdentifier();
    s.Read(reader);
    EXPECT_FLOAT_EQ(s.centre, 0.0f);
    reader.ReadBlockEnd();

    IO::eMemoryStream out;
    {
        eSDLWriter writer(out);
        eFloatSpread{2.0f, 0.0f}.Write(writer);
        eFloatSpread{2.0f, 0.25f}.Write(writer);
    }
    // A spread of 0 is left out, so the first value writes only "2".
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(out.GetData()), size_t(out.GetLength())), "2 2 0.25");
}

TEST(BitArray, SetAndSearch)
{
    eBitArray bits;
    bits.Init(100);
    // On an empty array the lowest bound is the size and the highest is -1, so a loop between them
    // runs zero times.
    EXPECT_EQ(bits.Lowest(), 100);
    EXPECT_EQ(bits.Highest(), -1);
    EXPECT_EQ(bits.FindNextSet(-1), -1);
    // 31, 32 and 64 sit at the edges of 32-bit words, where a search has to cross into the next
    // word.
    for (int i : {3, 31, 32, 64, 99})
        bits.Set(i, true);
    // Setting a set bit again must not raise the count.
    bits.Set(31, true);
    EXPECT_EQ(bits.Count(), 5);
    std::vector<int> found;
    for (int i = eBitArray::Begin(&bits, 0); i >= 0; i = bits.FindNextSet(i))
        found.push_back(i);
    EXPECT_EQ(found, (std::vector<int>{3, 31, 32, 64, 99}));
    EXPECT_EQ(eBitArray::Begin(&bits, 40), 64);
    // A negative start is returned unchanged, and a null array gives -1, so a loop on i >= 0 ends
    // at once.
    EXPECT_EQ(eBitArray::Begin(&bits, -5), -5);
    EXPECT_EQ(eBitArray::Begin(nullptr, 0), -1);

    bits.Set(99, false);
    bits.Set(99, false);
    EXPECT_EQ(bits.Count(), 4);
    EXPECT_EQ(bits.FindNextSet(64), -1);
    EXPECT_EQ(bits.Highest(), 99); // a bound, not exact
}

TEST(Set, CheckAccess)
{
    eSet::CheckAccess("x", &typeid(int), &typeid(int));
    // A null set type stands for an unknown entry and is reported differently from a type
    // mismatch.
    EXPECT_FATAL(eSet::CheckAccess("x", &typeid(int), nullptr), "set access \"x\" failed: unknown");
    EXPECT_FATAL(eSet::CheckAccess("y", &typeid(float), &typeid(std::string)),
                 "set access \"y\" failed: requested type float, set type string");
}

} // namespace
