#include "core/eTag.h"
#include "core/eTags.h"
#include "core/eAnsiCase.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

eTags Set(const char* text)
{
    eTags tags;
    tags.Parse(text, ' ');
    return tags;
}

} // namespace

TEST(Tag, CaseFoldsToOneEntry)
{
    eTag a("Tank"), b(std::string("TANK")), c("tank");
    EXPECT_EQ(a, b);
    EXPECT_EQ(a, c);
    EXPECT_STREQ(a.CStr(), "tank");
    EXPECT_NE(a, eTag("tanks"));
    // Code page 1252 capitals fold too; UTF-8 bytes stay as they are.
    EXPECT_EQ(eTag("\xC4RGER"), eTag("\xE4rger"));
    EXPECT_EQ(eTag("\x8A"), eTag("\x9A"));
    EXPECT_NE(eTag("\xD7"), eTag("\xF7"));
}

// Short names are found by their hash words, long ones through a folded
// copy: every length folds to one entry, and names that differ only in a
// zero byte, in length or in their last byte stay apart.
TEST(Tag, NamesOfEveryLengthFoldToOneEntry)
{
    std::vector<size_t> lengths;
    for (size_t n = 1; n <= 40; ++n)
        lengths.push_back(n);
    for (size_t n : {247, 248, 249, 256, 300})
        lengths.push_back(n);
    for (size_t n : lengths) {
        std::string upper, lower;
        for (size_t i = 0; i < n; ++i) {
            // 1252 capitals that form no UTF-8 sequence with their neighbours.
            const char c = "AbC\xC4_\x8A" "9"[i % 7];
            upper += c;
            lower += char(Core::AnsiToLower((unsigned char)c));
        }
        const eTag a(upper), b(lower), c(lower.c_str());
        EXPECT_EQ(a, b) << n;
        EXPECT_EQ(a, c) << n;
        EXPECT_EQ(a.Str(), lower) << n;
        std::string longer = lower + '\x01';
        EXPECT_NE(a, eTag(longer)) << n;
        std::string zeroEnded = lower + '\0';
        EXPECT_NE(a, eTag(zeroEnded)) << n;
        EXPECT_EQ(eTag(zeroEnded).Str(), zeroEnded) << n;
        std::string otherLast = lower;
        otherLast.back() = 'q';
        EXPECT_NE(a, eTag(otherLast)) << n;
    }
    // UTF-8 letters keep their bytes at every length: only ASCII folds.
    for (size_t n : lengths) {
        std::string upper, lower;
        while (upper.size() < n) {
            upper += "A\xC3\x84\xD0\x98\xE6\x97\xA5";
            lower += "a\xC3\x84\xD0\x98\xE6\x97\xA5";
        }
        const eTag a(upper), b(lower);
        EXPECT_EQ(a, b) << n;
        EXPECT_EQ(a.Str(), lower) << n;
        std::string folded = upper;
        Core::AnsiLowerInPlace(folded);
        EXPECT_EQ(folded, lower) << n;
    }
    // A purge between makings gives a new entry with the same text.
    EXPECT_GT(eTag::PurgeUnused(), 0);
    EXPECT_STREQ(eTag("AbC").CStr(), "abc");
}

TEST(Tag, EmptyForms)
{
    const char* null = nullptr;
    for (const eTag& tag : {eTag(), eTag(null), eTag(""), eTag(std::string()), eTag::Empty()}) {
        EXPECT_EQ(tag, eTag::Empty());
        EXPECT_STREQ(tag.CStr(), "");
        EXPECT_TRUE(tag.IsEmpty());
    }
    eTag t("x");
    t = null;
    EXPECT_TRUE(t.IsEmpty());
}

TEST(Tag, ReferenceCountsAndPurge)
{
    eTag::PurgeUnused();
    eTagTable& table = eTagTable::Instance();
    const eTag::Entry* first = nullptr;
    {
        eTag a("purge_me");
        first = a.GetEntry();
        EXPECT_EQ(table.CountOf("purge_me"), 1);
        eTag b(a), c;
        c = a;
        EXPECT_EQ(table.CountOf("purge_me"), 3);
        c = a; // same entry: no change
        EXPECT_EQ(table.CountOf("purge_me"), 3);
    }
    // The last release keeps the entry until a purge.
    EXPECT_EQ(table.CountOf("purge_me"), 0);
    EXPECT_EQ(eTag::PurgeUnused(), 1);
    EXPECT_EQ(table.CountOf("purge_me"), -1);
    EXPECT_EQ(eTag::PurgeUnused(), 0);
    // The empty entry survives purges even when no tag holds it.
    EXPECT_GE(table.CountOf(""), 1);
    EXPECT_EQ(eTag("").GetEntry(), table.EmptyEntry());
    eTag again("purge_me");
    EXPECT_EQ(table.CountOf("purge_me"), 1);
    (void)first;
}

TEST(Tag, OrderIsByteWise)
{
    EXPECT_LT(eTag("abc"), eTag("abd"));
    EXPECT_LT(eTag("ab"), eTag("abc"));
    EXPECT_LT(eTag("z"), eTag("\xE4")); // high bytes sort after ASCII
}

TEST(Tag, FormatterTakesTags)
{
    EXPECT_EQ((Core::format("bone %1% missing") % eTag("Head")).str(), "bone head missing");
}

TEST(Tags, SetOperationsKeepOrder)
{
    eTags s = Set("c a b");
    EXPECT_EQ(s.Join(' '), "c a b");
    s.Add("A");
    EXPECT_EQ(s.Join(' '), "c a b");
    s.Add("");
    EXPECT_EQ(s.Join(' '), "c a b");
    s.Add("-x");
    EXPECT_EQ(s.Join(' '), "c a b");
    s.Add("-A");
    EXPECT_EQ(s.Join(','), "c,b");
    s.AddAll(Set("d c e"));
    EXPECT_EQ(s.Join(' '), "c b d e");
    s.RemoveAll(Set("b x e"));
    EXPECT_EQ(s.Join(' '), "c d");
    s.AddAll(Set("f g h"));
    s.Erase(1);
    EXPECT_EQ(s.Join(' '), "c f g h");
    s.Erase(1, 3);
    EXPECT_EQ(s.Join(' '), "c h");
    EXPECT_EQ(eTags().Join(' '), "");
}

// The name table is built before every static object and destroyed after
// them all, so tags in a list made before the first tag die while it lives.
TEST(Tags, TableOutlivesEveryContainerOfTags)
{
    const std::string command = std::string("ASAN_OPTIONS=detect_leaks=0 '") + TAG_EXIT_PROBE + "' 2>&1";
    std::FILE* pipe = popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string output;
    char buffer[512];
    while (size_t got = std::fread(buffer, 1, sizeof buffer, pipe))
        output.append(buffer, got);
    EXPECT_EQ(pclose(pipe), 0) << output;
    EXPECT_EQ(output.find("AddressSanitizer"), std::string::npos) << output;
}

// A set combined with itself: removing empties it, adding keeps it.
TEST(Tags, SetOperationsWithItself)
{
    eTags s;
    s.Parse("a b c", ' ');
    s.AddAll(s);
    EXPECT_EQ(s.Join(' '), "a b c");
    s.RemoveAll(s);
    EXPECT_TRUE(s.IsEmpty()) << s.Join(' ');
}

TEST(Tags, Containment)
{
    const eTags s = Set("a b c");
    EXPECT_TRUE(s.ContainsAll(eTags()));
    EXPECT_FALSE(s.ContainsAny(eTags()));
    EXPECT_TRUE(s.ContainsAll(Set("c a")));
    EXPECT_FALSE(s.ContainsAll(Set("a d")));
    EXPECT_TRUE(s.ContainsAny(Set("d b")));
    EXPECT_FALSE(s.ContainsAny(Set("d e")));
}

TEST(Tags, ParseSkipsEmptyPartsAndCancels)
{
    struct Case { const char* text; char separator; const char* joined; };
    const Case cases[] = {
        {"", ',', ""},
        {",,a,,b,", ',', "a b"},
        {"a,b,-a", ',', "b"},
        {"-a,a", ',', "a"},
        {"a,-,b", ',', "a b"},
        {"One two ONE", ' ', "one two"},
    };
    for (const Case& c : cases) {
        eTags tags = Set("old");
        tags.Parse(c.text, c.separator);
        EXPECT_EQ(tags.Join(' '), c.joined) << c.text;
    }
}

TEST(Tags, ReadBodyRules)
{
    struct Case { const char* start; const char* keyword; std::vector<std::string> strings; const char* result; };
    const std::string clear = "clear";
    const Case cases[] = {
        {"", nullptr, {"a b c"}, "a b c"},
        {"", nullptr, {"a b -a"}, "b"},       // the lone string cancels its own piece
        {"a", nullptr, {"-a"}, "a"},          // ...and removes nothing from the set
        {"a", nullptr, {"x", "-a"}, "x"},     // two strings: each one name
        {"a", nullptr, {"b c", "d"}, "a b c d"}, // the first of several is one name
        {"a b", "clear", {"x"}, "x"},
        {"a b", "Clear", {}, ""},
        {"a b", "CLEAR", {"a", "c"}, "a c"},
        {"q", nullptr, {}, "q"},
    };
    for (const Case& c : cases) {
        eTags tags = Set(c.start);
        std::string keyword = c.keyword ? c.keyword : "";
        tags.ReadBody(c.keyword ? &keyword : nullptr, c.strings);
        EXPECT_EQ(tags.Join(' '), c.result) << c.start << " / " << (c.keyword ? c.keyword : "");
    }
    (void)clear;
}

TEST(Tags, ReadBodyRejectsOtherKeywords)
{
    eTags tags = Set("a");
    const std::string reset = "reset";
    EXPECT_FATAL(tags.ReadBody(&reset, {"x"}), "unexpected token");
}

TEST(Tags, WriteWithDeltasRebuildsTheSet)
{
    const eTags base = Set("a b c");
    struct Case { const char* set; std::vector<std::string> written; };
    const Case cases[] = {
        {"a b c", {}},
        {"c d a", {"d", "-b"}},
        {"", {"-a", "-b", "-c"}},
        {"x y", {"x", "y", "-a", "-b", "-c"}},
    };
    for (const Case& c : cases) {
        const eTags set = Set(c.set);
        const std::vector<std::string> written = set.WriteStrings(&base);
        EXPECT_EQ(written, c.written) << c.set;
        // Two or more strings over a copy of the base give the same members.
        if (written.size() >= 2) {
            eTags rebuilt = base;
            rebuilt.ReadBody(nullptr, written);
            EXPECT_TRUE(rebuilt.ContainsAll(set) && set.ContainsAll(rebuilt)) << c.set;
        }
    }
    EXPECT_EQ(Set("b a").WriteStrings(), (std::vector<std::string>{"b", "a"}));
}
