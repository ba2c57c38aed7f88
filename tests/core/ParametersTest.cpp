/*
 * Checks how a text such as "a=1;b" is parsed into a map from lower-case names to optional values,
 * and how those values are then found, changed and copied. Values are char pointers owned by the
 * eParameters object, where null means a name without a value. Changes go through SetValue on a
 * slot obtained from Get or Find, so the buffer and the map entry stay in step.
 */
#include "core/eParameters.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>

namespace {

using Expected = std::map<std::string, std::optional<std::string>>;

// Turns null into nullopt, so that a missing value and an empty string compare as different.
Expected Contents(const eParameters& params)
{
    Expected out;
    for (const auto& [name, value] : params.GetMap())
        out[name.Str()] = value ? std::optional<std::string>(value) : std::nullopt;
    return out;
}

struct ParseCase
{
    const char* text;
    Expected expected;
};

class ParametersParse : public ::testing::TestWithParam<ParseCase> {};

TEST_P(ParametersParse, GivesTheNamedValues)
{
    eParameters params;
    params.Parse(GetParam().text);
    EXPECT_EQ(Contents(params), GetParam().expected) << "'" << GetParam().text << "'";
}

const std::nullopt_t none = std::nullopt;

// Spaces after "=" are skipped, but those before ";" belong to the value, so "a=1 ;b" gives "1 ".
// An empty value is null at the end of the text and "" before a ";". A repeated name takes the
// later value, though a later bare name leaves the earlier value alone.
INSTANTIATE_TEST_SUITE_P(
    Cases, ParametersParse,
    ::testing::Values(ParseCase{"", {}}, ParseCase{" \t ", {}},
                      ParseCase{"Limit=30; Axis=x", {{"limit", "30"}, {"axis", "x"}}},
                      ParseCase{"a b;c", {{"a", none}, {"b", none}, {"c", none}}},
                      ParseCase{"a=1 ;b", {{"a", "1 "}, {"b", none}}},
                      ParseCase{"a=", {{"a", none}}}, ParseCase{"a=   ", {{"a", none}}},
                      ParseCase{"a=;b", {{"a", ""}, {"b", none}}},
                      ParseCase{"a=1;", {{"a", "1"}}},
                      ParseCase{"A=1; a=2", {{"a", "2"}}},
                      ParseCase{"a=1; a", {{"a", "1"}}},
                      ParseCase{"x = long value here;y=2", {{"x", "long value here"}, {"y", "2"}}},
                      ParseCase{"n_1 = a=b", {{"n_1", "a=b"}}}));

TEST(Parameters, MalformedTextIsFatal)
{
    // One ";" may end the text, but a ";" with no item before it is refused, even if spaces stand
    // there.
    for (const char* text : {"a;;b", ";a", "a; ;b", "a.b", "a-b", "=1", "a=1;;"})
    {
        eParameters params;
        EXPECT_FATAL(params.Parse(text), "Invalid bone params");
    }
}

TEST(Parameters, NamesAreOrderedByText)
{
    eParameters params;
    params.Parse("zeta alpha Mid");
    std::string order;
    for (const auto& entry : params.GetMap())
        order += entry.first.Str() + ",";
    EXPECT_EQ(order, "alpha,mid,zeta,");
}

TEST(Parameters, ParseReplacesEarlierContents)
{
    eParameters params;
    params.Parse("a=1;b=2");
    params.Parse("c");
    EXPECT_EQ(Contents(params), (Expected{{"c", none}}));
    EXPECT_EQ(params.Find(eTag("a")), nullptr);
}

TEST(Parameters, FindGetAndSetValue)
{
    eParameters params;
    EXPECT_EQ(params.Find(eTag("speed")), nullptr);
    // Get adds the missing name with a null value and returns the slot by reference, so SetValue
    // can swap the buffer inside the map.
    char*& slot = params.Get(eTag("Speed"));
    EXPECT_EQ(slot, nullptr);
    ASSERT_NE(params.Find(eTag("speed")), nullptr);

    eParameters::SetValue(slot, "fast");
    char* buffer = slot;
    eParameters::SetValue(slot, "ok"); // shorter: written over the old buffer
    EXPECT_EQ(slot, buffer);
    EXPECT_STREQ(slot, "ok");
    eParameters::SetValue(slot, "much faster");
    EXPECT_STREQ(*params.Find(eTag("speed")), "much faster");
    // The source lies inside the buffer being replaced, so it must not be freed or overwritten
    // before it is read. Skipping "much " takes 5 characters.
    eParameters::SetValue(slot, slot + 5); // a tail of the old value
    EXPECT_STREQ(slot, "faster");
    // Null clears the value but keeps the name: Find still returns a slot.
    eParameters::SetValue(slot, nullptr);
    EXPECT_EQ(*params.Find(eTag("speed")), nullptr);
}

TEST(Parameters, CopiesOwnTheirValues)
{
    eParameters a;
    a.Parse("k=v");
    eParameters b(a);
    // Changing the original must leave the copy's text alone, so the two can't share a buffer.
    eParameters::SetValue(*a.Find(eTag("k")), "changed");
    EXPECT_STREQ(*b.Find(eTag("k")), "v");
}

} // namespace
