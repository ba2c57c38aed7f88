// The lexer's transitions and token kinds, case by case.
#include "data/eSDLLexer.h"
#include "data/eSDLKeywordTable.h"

#include "TestSupport.h"

#include <cctype>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

namespace {

struct Tok
{
    int32_t kind;
    std::string text;
    int32_t value = 0;
    float real = 0.0f;
    bool checkValue = false;
};

Tok T(int32_t kind, std::string text) { return Tok{kind, std::move(text)}; }
Tok I(std::string text, int32_t value) { return Tok{SDL::kInteger, std::move(text), value, float(value), true}; }
Tok R(std::string text, float real, int32_t value) { return Tok{SDL::kReal, std::move(text), value, real, true}; }

std::vector<Tok> Lex(const std::string& source, const eSDLKeywordStack& keywords = {})
{
    eSDLLexer lexer("", source, keywords, {});
    std::vector<Tok> out;
    while (lexer.NextToken()) {
        out.push_back(Tok{lexer.Kind(), lexer.Text(), lexer.Value(), lexer.Real(), false});
        if (lexer.Kind() == SDL::kInvalid)
            break; // an invalid byte is never consumed
    }
    return out;
}

struct LexCase
{
    const char* source;
    std::vector<Tok> expected;
};

class LexerCases : public ::testing::TestWithParam<LexCase> {};

TEST_P(LexerCases, GivesTokens)
{
    const LexCase& c = GetParam();
    std::vector<Tok> got = Lex(c.source);
    ASSERT_EQ(got.size(), c.expected.size()) << "source: " << c.source;
    for (size_t i = 0; i < got.size(); ++i) {
        EXPECT_EQ(got[i].kind, c.expected[i].kind) << c.source << " token " << i;
        EXPECT_EQ(got[i].text, c.expected[i].text) << c.source << " token " << i;
        if (c.expected[i].checkValue) {
            EXPECT_EQ(got[i].value, c.expected[i].value) << c.source << " token " << i;
            EXPECT_FLOAT_EQ(got[i].real, c.expected[i].real) << c.source << " token " << i;
        }
    }
}

using namespace SDL;

INSTANTIATE_TEST_SUITE_P(
    Transitions, LexerCases,
    ::testing::Values(
        LexCase{"pos = 1.5", {T(kIdentifier, "pos"), R("1.5", 1.5f, 1)}},
        LexCase{"-12", {I("-12", -12)}},
        LexCase{"- 12", {T(kOperator, "-"), I("12", 12)}},
        LexCase{"+7", {I("+7", 7)}},
        LexCase{"* /", {T(kOperator, "*"), T(kOperator, "/")}},
        LexCase{"0x1F", {I("31", 31)}},
        LexCase{"0xffffffff", {I("-1", -1)}},
        LexCase{"0X1F", {I("0", 0), T(kIdentifier, "X1F")}},
        LexCase{"0x", {I("0", 0)}},
        LexCase{"-0x10", {I("-0", 0), T(kIdentifier, "x10")}},
        LexCase{"1e5", {R("1e5", 1e5f, 100000)}},
        LexCase{"1.5E-3", {R("1.5E-3", 1.5e-3f, 0)}},
        LexCase{"2.", {R("2.", 2.0f, 2)}},
        LexCase{"07", {I("07", 7)}},
        // A lone '0' ends before 'e', 'E' and any name byte but 'x'; a '0'
        // after a sign or another digit is an ordinary digit.
        LexCase{"0e5", {I("0", 0), T(kIdentifier, "e5")}},
        LexCase{"0E", {I("0", 0), T(kIdentifier, "E")}},
        LexCase{"0_", {I("0", 0), T(kIdentifier, "_")}},
        LexCase{"0xg", {I("0", 0), T(kIdentifier, "g")}},
        LexCase{"0.e5", {R("0.e5", 0.0f, 0)}},
        LexCase{"00e1", {R("00e1", 0.0f, 0)}},
        LexCase{"-0e5", {R("-0e5", -0.0f, 0)}},
        LexCase{"00x1", {I("00", 0), T(kIdentifier, "x1")}},
        LexCase{"+0x", {I("+0", 0), T(kIdentifier, "x")}},
        LexCase{"10x1", {I("10", 10), T(kIdentifier, "x1")}},
        LexCase{"1x", {I("1", 1), T(kIdentifier, "x")}},
        LexCase{"0.5", {R("0.5", 0.5f, 0)}},
        LexCase{".5", {T(kInvalid, "")}},
        LexCase{"1e+-5", {R("1e+-5", 1.0f, 1)}},
        LexCase{"3.9 -3.9", {R("3.9", 3.9f, 3), R("-3.9", -3.9f, -3)}},
        LexCase{"5e9", {R("5e9", 5e9f, INT32_MIN)}},
        LexCase{"1e999 -1e999", {R("1e999", HUGE_VALF, INT32_MIN), R("-1e999", -HUGE_VALF, INT32_MIN)}},
        LexCase{"1e-999 0.1e-400", {R("1e-999", 0.0f, 0), R("0.1e-400", 0.0f, 0)}},
        LexCase{"\"a\\\"b\"", {T(kString, "a\\\"b")}},
        LexCase{"\"\"", {T(kString, "")}},
        LexCase{"\"ab\ncd\"", {T(kInvalid, "ab")}},
        LexCase{"\"abc", {}},
        LexCase{"; note\nx", {T(kIdentifier, "x")}},
        LexCase{"x ; note", {T(kIdentifier, "x")}},
        LexCase{"{ a}", {T(kBlockStart, ""), T(kIdentifier, "a"), T(kBlockEnd, "")}},
        LexCase{"{#a", {T(kBlockStart, "a")}},
        LexCase{"{##old 1}", {T(kBlockStart, "#old"), I("1", 1), T(kBlockEnd, "")}},
        LexCase{"{#", {T(kBlockStart, "")}},
        LexCase{"{#a-b+c#9 x", {T(kBlockStart, "a-b+c#9"), T(kIdentifier, "x")}},
        LexCase{"{a", {T(kBlockStart, ""), T(kIdentifier, "a")}},
        LexCase{"(x)", {T(kControlStart, ""), T(kIdentifier, "x"), T(kControlEnd, "")}},
        LexCase{"%name", {T(kIdentifier, "%name")}},
        LexCase{"ab%cd", {T(kIdentifier, "ab"), T(kIdentifier, "%cd")}},
        LexCase{"a_1\xC0\xFFz", {T(kIdentifier, "a_1\xC0\xFFz")}},
        LexCase{"1,2", {I("1", 1), T(kInvalid, "")}},
        LexCase{"12abc", {I("12", 12), T(kIdentifier, "abc")}},
        LexCase{"\"a\\\nb\"", {T(kString, "a\\\nb")}},
        LexCase{"abc\0def", {T(kIdentifier, "abc")}}));

TEST(SDLLexer, ZeroByteEndsTheText)
{
    const std::string source("abc\0def", 7);
    eSDLKeywordStack keywords;
    eSDLLexer lexer("", source, keywords, {});
    ASSERT_TRUE(lexer.NextToken());
    EXPECT_EQ(lexer.Text(), "abc");
    EXPECT_FALSE(lexer.NextToken());
    EXPECT_EQ(lexer.Kind(), kEnd);
}

TEST(SDLLexer, KeywordsComeFromTheTopListOnly)
{
    static eSDLKeyword* lower = nullptr;
    static eSDLKeyword* upper = nullptr;
    static eSDLKeyword radius(lower, "Radius", 20);
    static eSDLKeyword name(upper, "Name", 30);

    eSDLKeywordStack keywords{lower};
    std::vector<Tok> got = Lex("RADIUS Radius radius Name", keywords);
    ASSERT_EQ(got.size(), 4u);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(got[i].kind, kKeyword);
        EXPECT_EQ(got[i].value, 20);
    }
    EXPECT_EQ(got[0].text, "RADIUS");
    EXPECT_EQ(got[3].kind, kIdentifier);

    keywords.push_back(upper);
    got = Lex("radius name", keywords);
    EXPECT_EQ(got[0].kind, kIdentifier);
    EXPECT_EQ(got[1].kind, kKeyword);

    EXPECT_EQ(Lex("Radius", {})[0].kind, kIdentifier);
    EXPECT_EQ(Lex("Radius", {nullptr})[0].kind, kIdentifier);
}

TEST(SDLLexer, ATextMovedInIsTakenOverNotCopied)
{
    // A file's text may be hundreds of megabytes: the lexer must not hold a second copy.
    std::string text = std::string(40, ' ') + "{file 1}";
    text.reserve(text.size() + 1);
    const char* bytes = text.data();
    eSDLKeywordStack keywords;
    eSDLLexer lexer("/set/file.set", std::move(text), keywords, {});
    EXPECT_EQ(lexer.SourceBegin(), bytes);
    EXPECT_EQ(lexer.SourceSize(), 49u); // with its terminator
    lexer.NextToken();
    EXPECT_EQ(lexer.Kind(), kBlockStart);
}

// A shared text is read where it lies, to its last byte, as a text of the
// lexer's own is: a name of sixteen bytes right at its end is still a keyword.
TEST(SDLLexer, ASharedTextIsReadInPlace)
{
    static eSDLKeyword* list = nullptr;
    static eSDLKeyword sixteen(list, "abcdefghijklmnop", 7);
    const eSDLKeywordStack keywords{list};
    const std::string text = "{file 0x1F \"a\\\"b\" -2.5e1} ABCDEFGHIJKLMNOP";
    auto shared = std::make_shared<const std::string>(text);
    const char* bytes = shared->data();
    eSDLLexer lexer(shared, keywords);
    shared.reset(); // the lexer keeps it
    EXPECT_EQ(lexer.SourceBegin(), bytes);
    EXPECT_EQ(lexer.SourceSize(), text.size() + 1); // with its terminator
    eSDLLexer own("", text, keywords, {});
    for (;;) {
        const bool more = lexer.NextToken();
        ASSERT_EQ(more, own.NextToken());
        EXPECT_EQ(lexer.Kind(), own.Kind());
        EXPECT_EQ(lexer.Text(), own.Text().view());
        EXPECT_EQ(lexer.Value(), own.Value());
        EXPECT_EQ(lexer.Real(), own.Real());
        EXPECT_EQ(lexer.Cursor() - lexer.SourceBegin(), own.Cursor() - own.SourceBegin());
        if (!more)
            break;
    }
    EXPECT_EQ(lexer.Kind(), kEnd);
    EXPECT_EQ(lexer.PushBack().kind, kKeyword);
    EXPECT_EQ(lexer.PushBack().value, 7);
    EXPECT_EQ(lexer.GetContextText(), own.GetContextText());
}

// Names that share their first eight bytes, or all of a shorter name's, are
// told apart by every byte and by their length: in the middle of a text and
// right at its end, where fewer than sixteen bytes follow a name.
TEST(SDLLexer, NamesSharingChunksWithKeywordsAreToldApart)
{
    static eSDLKeyword* list = nullptr;
    static eSDLKeyword eight(list, "abcdefgh", 1);
    static eSDLKeyword nine(list, "abcdefghi", 2);
    static eSDLKeyword sixteen(list, "abcdefgh12345678", 3);
    static eSDLKeyword two(list, "ab", 4);
    const eSDLKeywordStack keywords{list};
    const struct
    {
        const char* name;
        int32_t id; // 0: an identifier
    } cases[] = {
        {"abcdefgh", 1}, {"ABCDEFGH", 1}, {"abcdefghi", 2}, {"abcdefgh1", 0}, {"abcdefgh12345678", 3},
        {"abcdefgh1234567", 0}, {"abcdefgh123456789", 0}, {"abcdefgH12345678", 3}, {"ab", 4}, {"Ab", 4},
        {"a", 0}, {"abc", 0}, {"abcdefg", 0}, {"abcdefgh12345679", 0},
    };
    for (const auto& c : cases) {
        for (const std::string& text : {std::string(c.name) + " {x 1 2 3 4 5 6 7 8}", std::string("x ") + c.name}) {
            const std::vector<Tok> got = Lex(text, keywords);
            const Tok& token = got[text[0] == 'x' ? 1 : 0];
            EXPECT_EQ(token.kind, c.id ? SDL::kKeyword : SDL::kIdentifier) << text;
            EXPECT_EQ(token.text, c.name) << text;
            if (c.id) {
                EXPECT_EQ(token.value, c.id) << text;
            }
        }
    }
}

TEST(SDLLexer, UngetRestoresOneTokenAndRescans)
{
    static eSDLKeyword* list = nullptr;
    static eSDLKeyword pos(list, "pos", 11);
    eSDLKeywordStack keywords;
    eSDLLexer lexer("", "a\npos c", keywords, {});
    lexer.NextToken();
    lexer.NextToken();
    EXPECT_EQ(lexer.Kind(), kIdentifier);
    EXPECT_EQ(lexer.Line(), 2);
    lexer.UngetToken();
    lexer.UngetToken(); // only one level
    EXPECT_EQ(lexer.Text(), "a");
    EXPECT_EQ(lexer.Line(), 1);
    // Re-reading classifies with the list now on top.
    keywords.push_back(list);
    lexer.NextToken();
    EXPECT_EQ(lexer.Kind(), kKeyword);
    EXPECT_EQ(lexer.Value(), 11);
    lexer.NextToken();
    EXPECT_EQ(lexer.Text(), "c");
}

// Short decimals take a shortcut of their own: every real reads as the C
// library reads the text into a double, then held as a float.
TEST(SDLLexer, RealsReadAsTheCLibraryReadsThem)
{
    const char* const texts[] = {"0.25", "-1.5", "+2.5", "2.", "-0.0", "0.1", "0.3", "1.005", "87.5", "0.333333",
                                 "123456789012345.5", "12345678901234.56", "0.000000000000000000000001",
                                 "1234567890.123456789", "9007199254740993.0", "1e5", "1.5E-3", "1e+-5", "5e9",
                                 "-3.9", "3.9", "2147483648.0", "-2147483649.0", "1e39", "1e-50"};
    for (const char* text : texts) {
        const std::vector<Tok> got = Lex(text);
        ASSERT_EQ(got.size(), 1u) << text;
        ASSERT_EQ(got[0].kind, SDL::kReal) << text;
        const std::string digits = text[0] == '+' ? text + 1 : text;
        const float want = float(std::strtod(digits.c_str(), nullptr));
        EXPECT_EQ(std::signbit(got[0].real), std::signbit(want)) << text;
        EXPECT_EQ(got[0].real, want) << text;
        const int32_t value = (want >= -2147483648.0f && want < 2147483648.0f) ? int32_t(want) : INT32_MIN;
        EXPECT_EQ(got[0].value, value) << text;
    }
}

// Keyword answers are remembered, but never past a change of the lists.
TEST(SDLLexer, AKeywordRegisteredAfterALookupIsFound)
{
    static eSDLKeyword* list = nullptr;
    static eSDLKeyword first(list, "first", 40);
    static eSDLKeyword later;
    const eSDLKeywordStack keywords{list};
    EXPECT_EQ(Lex("Later", keywords)[0].kind, SDL::kIdentifier);
    eSDLKeyword::Register(later, list, "later", 41);
    const eSDLKeywordStack grown{list};
    std::vector<Tok> got = Lex("Later first", grown);
    EXPECT_EQ(got[0].kind, SDL::kKeyword);
    EXPECT_EQ(got[0].value, 41);
    EXPECT_EQ(got[1].value, 40);
    eSDLKeyword::Release(list);
    EXPECT_EQ(Lex("Later", {list})[0].kind, SDL::kIdentifier);
    eSDLKeyword::Register(first, list, "first", 40);
}

// A token a reader changed (lowered, decoded) comes back changed from the
// push-back slot; one left alone comes back as read.
TEST(SDLLexer, PushBackKeepsTheTextAsTheReaderLeftIt)
{
    eSDLKeywordStack keywords;
    eSDLLexer lexer("", "NAME Other 7", keywords, {});
    lexer.NextToken();
    for (char& c : lexer.Text())
        c = char(std::tolower((unsigned char)c));
    lexer.NextToken();
    EXPECT_EQ(lexer.PushBack().text, "name");
    EXPECT_EQ(lexer.PushBack().kind, SDL::kIdentifier);
    lexer.UngetToken();
    EXPECT_EQ(lexer.Text(), "name");
    lexer.NextToken();
    EXPECT_EQ(lexer.Text(), "Other");
    lexer.NextToken();
    EXPECT_EQ(lexer.PushBack().text, "Other");
    lexer.UngetToken();
    EXPECT_EQ(lexer.Text(), "Other");
}

TEST(SDLLexer, LinesCountLineFeedsOnly)
{
    eSDLKeywordStack keywords;
    eSDLLexer cr("", "a\rb\rc", keywords, {});
    while (cr.NextToken()) {}
    EXPECT_EQ(cr.Line(), 1);
    eSDLLexer lf("", "a\r\nb\n\"x\\\ny\" c", keywords, {});
    while (lf.NextToken()) {}
    EXPECT_EQ(lf.Line(), 4);
}

TEST(SDLLexer, ParenTextRules)
{
    eSDLKeywordStack keywords;
    eSDLLexer lexer("", "x(1 (2)y", keywords, {});
    lexer.NextToken();
    EXPECT_EQ(lexer.ReadParenText(), "1 (2");
    lexer.NextToken();
    EXPECT_EQ(lexer.Text(), "y");

    eSDLLexer spaced("", "x (1)", keywords, {});
    spaced.NextToken();
    EXPECT_FATAL(spaced.ReadParenText(), "'(' required");
    eSDLLexer open("", "x(1", keywords, {});
    open.NextToken();
    EXPECT_FATAL(open.ReadParenText(), "')' required");
}

TEST(SDLLexer, ContextTextMarksTheCursor)
{
    eSDLKeywordStack keywords;
    eSDLLexer lexer("", "a\r\nb c\nd\ne\nf\ng\nh\n", keywords, {});
    lexer.NextToken();
    lexer.NextToken();
    EXPECT_EQ(lexer.GetContextText(), "2:\tb\xAB c\n3:\td\n4:\te\n5:\tf\n6:\tg\n");
}

// Read to the end of a text that ends with a line break, the cursor sits on
// an empty last line: the line before it comes first, then the marker.
TEST(SDLLexer, ContextTextAtTheEndOfTheText)
{
    eSDLKeywordStack keywords;
    const struct
    {
        const char* source;
        const char* context;
    } cases[] = {
        {"abc\n", "1:\tabc\n2:\t\xAB"},
        {"abc", "1:\tabc\xAB"},
        {"x\r\nabc\r\n", "2:\tabc\n3:\t\xAB"},
        {"abc\n\n", "2:\t\n3:\t\xAB"},
        {"", "1:\t\xAB"},
    };
    for (const auto& c : cases) {
        eSDLLexer lexer("", c.source, keywords, {});
        while (lexer.NextToken()) {
        }
        EXPECT_EQ(lexer.GetContextText(), c.context) << c.source;
    }
}

TEST(SDLLexer, ContextTextCutsLongLines)
{
    eSDLKeywordStack keywords;
    const std::string text = std::string(10000, 'a') + " b " + std::string(10000, 'c') + "\nd";
    eSDLLexer lexer("", text, keywords, {});
    lexer.NextToken();
    const std::string context = lexer.GetContextText();
    EXPECT_LT(context.size(), 700u);
    EXPECT_EQ(context.substr(0, 6), "1:\t...");
    EXPECT_NE(context.find(std::string(128, 'a') + "\xAB b "), std::string::npos);
    EXPECT_NE(context.find("c...\n2:\td"), std::string::npos);
}

TEST(SDLLexer, SubstitutesGreatestKeyFirst)
{
    eSDLKeywordStack keywords;
    eSDLArguments args;
    for (int i = 0; i < 11; ++i)
        args[std::to_string(i)] = "v" + std::to_string(i);
    args["x"] = "%1";
    eSDLLexer lexer("", "%10 %1 %x \"%0\"", keywords, args);
    std::vector<std::string> texts;
    while (lexer.NextToken())
        texts.push_back(lexer.Text());
    // %x expands to %1 first ('x' sorts after the digits), which "1" then matches.
    EXPECT_EQ(texts, (std::vector<std::string>{"v10", "v1", "v1", "v0"}));
}

TEST(SDLLexer, MacroLexerName)
{
    eSDLKeywordStack keywords;
    eSDLDefine define{"My\\Macro", 3, "1 2"};
    eSDLLexer lexer(define, keywords, {});
    EXPECT_EQ(lexer.Name(), "define 'my/macro'");
    EXPECT_FALSE(lexer.IsFile());
}

} // namespace

namespace {

using namespace SDL;

// Names of every length the keyword tables hold and beyond, some sharing
// their first eight bytes, one registered twice (the first node wins).
struct KeywordNames
{
    eSDLKeyword* list = nullptr;
    std::vector<std::unique_ptr<eSDLKeyword>> nodes;
    std::vector<std::string> names;

    explicit KeywordNames(int salt)
    {
        const std::string stem = "abcdefghijklmnopqrstu";
        for (size_t length = 1; length <= stem.size(); ++length)
            names.push_back(stem.substr(0, length));
        names.insert(names.end(), {"abcdefghZ", "abcdefghY_1", "Twice", "twice", "x\xC0y", "mIxEd_Case"});
        for (size_t i = 0; i < names.size(); ++i) {
            nodes.push_back(std::make_unique<eSDLKeyword>());
            eSDLKeyword::Register(*nodes.back(), list, names[i].c_str(), int32_t(salt * 100 + i + 1));
        }
    }
    ~KeywordNames() { eSDLKeyword::Release(list); }
};

std::string Flipped(std::string text, unsigned pattern)
{
    for (size_t i = 0; i < text.size(); ++i)
        if ((pattern >> (i % 8)) & 1u)
            text[i] = char(std::isupper((unsigned char)text[i]) ? std::tolower((unsigned char)text[i])
                                                                 : std::toupper((unsigned char)text[i]));
    return text;
}

} // namespace

// The lexer's keyword lookup against the list's walk, for names of every
// length in any case, read well before the end of the text and right at it,
// also when lexers of many lists on one thread take turns.
TEST(SDLLexer, KeywordLookupMatchesTheWalk)
{
    std::vector<std::unique_ptr<KeywordNames>> lists;
    for (int salt = 1; salt <= 12; ++salt)
        lists.push_back(std::make_unique<KeywordNames>(salt));
    std::vector<std::string> probes;
    for (const std::string& name : lists[0]->names)
        for (unsigned pattern : {0u, 1u, 0x55u, 0xFFu})
            probes.push_back(Flipped(name, pattern));
    probes.insert(probes.end(), {"abcdefghX", "abcdefghijklmnopqrstuv", "abc1", "z", "mixed_cas", "x\xE0y"});

    std::string text;
    for (const std::string& probe : probes)
        text += probe + " ";
    for (int round = 0; round < 2; ++round) {
        // Every lexer reads a few names, then the next list's lexer does.
        std::vector<eSDLKeywordStack> stacks;
        std::vector<std::unique_ptr<eSDLLexer>> lexers;
        for (const auto& list : lists)
            stacks.push_back(eSDLKeywordStack{list->list});
        for (size_t i = 0; i < lists.size(); ++i)
            lexers.push_back(std::make_unique<eSDLLexer>("", text, stacks[i], eSDLArguments{}));
        for (size_t p = 0; p < probes.size(); ++p)
            for (size_t i = 0; i < lists.size(); ++i) {
                eSDLLexer& lexer = *lexers[(i + round) % lists.size()];
                const eSDLKeyword* list = lists[(i + round) % lists.size()]->list;
                ASSERT_TRUE(lexer.NextToken());
                const int32_t id = eSDLKeyword::FindId(list, probes[p].c_str());
                EXPECT_EQ(lexer.Kind(), id ? kKeyword : kIdentifier) << probes[p];
                if (id) {
                    EXPECT_EQ(lexer.Value(), id) << probes[p];
                }
                EXPECT_EQ(lexer.Text(), probes[p]);
            }
    }
    // A name right before the end of the text.
    for (const std::string& probe : probes) {
        const eSDLKeywordStack stack{lists[3]->list};
        std::vector<Tok> got = Lex(probe, stack);
        ASSERT_EQ(got.size(), 1u) << probe;
        const int32_t id = eSDLKeyword::FindId(lists[3]->list, probe.c_str());
        EXPECT_EQ(got[0].kind, id ? kKeyword : kIdentifier) << probe;
        if (id) {
            EXPECT_EQ(got[0].value, id) << probe;
        }
    }
}

// Lists whose names the first hash layout puts in one slot ("armor" and
// "weapon" among these nine), and a list too long to give every name a slot
// of its own, find each name in any case and nothing else.
TEST(SDLLexer, KeywordLayoutsFindEveryName)
{
    std::vector<std::string> small{"unit", "pos", "hp", "armor", "tags", "weapon", "id", "ammo", "spread"};
    std::vector<std::string> large;
    for (int i = 0; i < 300; ++i)
        large.push_back("name" + std::to_string(i * 7919 % 1000));
    for (const std::vector<std::string>* names : {&small, &large}) {
        eSDLKeyword* list = nullptr;
        std::vector<std::unique_ptr<eSDLKeyword>> nodes;
        for (size_t i = 0; i < names->size(); ++i) {
            nodes.push_back(std::make_unique<eSDLKeyword>());
            eSDLKeyword::Register(*nodes.back(), list, (*names)[i].c_str(), int32_t(i + 1));
        }
        std::string text;
        std::vector<std::string> probes;
        for (const std::string& name : *names)
            for (const std::string& probe : {name, Flipped(name, 0x55u), name + "s", name.substr(0, name.size() - 1)})
                probes.push_back(probe);
        for (const std::string& probe : probes)
            text += probe + " ";
        const eSDLKeywordStack stack{list};
        const std::vector<Tok> got = Lex(text, stack);
        ASSERT_EQ(got.size(), probes.size());
        for (size_t i = 0; i < probes.size(); ++i) {
            const int32_t id = SDL::Keywords::Walk(list, probes[i].data(), probes[i].size());
            EXPECT_EQ(got[i].kind, id ? kKeyword : kIdentifier) << probes[i];
            if (id) {
                EXPECT_EQ(got[i].value, id) << probes[i];
            }
        }
        // Each name as registered is its own keyword.
        for (size_t i = 0; i < names->size(); ++i) {
            EXPECT_EQ(got[4 * i].kind, kKeyword) << (*names)[i];
            EXPECT_EQ(got[4 * i].value, int32_t(i + 1)) << (*names)[i];
        }
        eSDLKeyword::Release(list);
    }
}

// A file's blocks may take turns among many lists: each list's table is built
// once, not again whenever the tables of other lists were used in between.
TEST(SDLLexer, ManyListsTakingTurnsKeepTheirTables)
{
    std::vector<std::unique_ptr<KeywordNames>> lists;
    for (int salt = 1; salt <= 24; ++salt)
        lists.push_back(std::make_unique<KeywordNames>(salt));
    std::vector<eSDLKeywordStack> stacks;
    for (const auto& list : lists)
        stacks.push_back(eSDLKeywordStack{list->list});
    std::vector<std::unique_ptr<eSDLLexer>> lexers;
    for (eSDLKeywordStack& stack : stacks)
        lexers.push_back(std::make_unique<eSDLLexer>("", "abc Twice mIxEd_Case TWICE", stack, eSDLArguments{}));
    for (auto& lexer : lexers)
        ASSERT_TRUE(lexer->NextToken());
    const uint64_t built = SDL::Keywords::TablesBuilt();
    for (const char* name : {"Twice", "mIxEd_Case", "TWICE"})
        for (size_t i = 0; i < lexers.size(); ++i) {
            ASSERT_TRUE(lexers[i]->NextToken());
            EXPECT_EQ(lexers[i]->Kind(), kKeyword) << name;
            EXPECT_EQ(lexers[i]->Value(), eSDLKeyword::FindId(lists[i]->list, name)) << name;
        }
    EXPECT_EQ(SDL::Keywords::TablesBuilt(), built);
}

// What callers read of a token and of the push-back slot, through reads,
// ungets and the end: a token that is no number keeps the number before it,
// a changed text stays changed in the slot, an unget leaves the slot the
// taken-back text with no position, and the end keeps the last text.
TEST(SDLLexer, TokenFieldsAcrossReadsUngetsAndTheEnd)
{
    static eSDLKeyword* list = nullptr;
    static eSDLKeyword name(list, "name", 7);
    const eSDLKeywordStack keywords{list};
    eSDLLexer lexer("", "2.5 name \"a\\\"b\"\n0x1F", keywords, {});
    struct Want
    {
        int32_t kind;
        const char* text;
        float real;
        int32_t value;
        int32_t line;
    };
    auto expect = [&](const Want& current, const Want& pushed, bool pushedPlaced, const char* step) {
        SCOPED_TRACE(step);
        EXPECT_EQ(lexer.Kind(), current.kind);
        EXPECT_EQ(lexer.Text(), current.text);
        EXPECT_EQ(lexer.Real(), current.real);
        EXPECT_EQ(lexer.Value(), current.value);
        EXPECT_EQ(lexer.Line(), current.line);
        const eSDLParserState& slot = lexer.PushBack();
        EXPECT_EQ(slot.kind, pushed.kind);
        EXPECT_EQ(slot.text, pushed.text);
        EXPECT_EQ(slot.real, pushed.real);
        EXPECT_EQ(slot.value, pushed.value);
        EXPECT_EQ(slot.line, pushed.line);
        EXPECT_EQ(slot.cursor != nullptr, pushedPlaced);
    };
    const Want real{kReal, "2.5", 2.5f, 2, 1};
    const Want keyword{kKeyword, "name", 2.5f, 7, 1};
    const Want decoded{kString, "decoded", 2.5f, 7, 1};
    const Want hex{kInteger, "31", 31.0f, 31, 2};
    lexer.NextToken();
    lexer.NextToken();
    expect(keyword, real, true, "a keyword keeps the real before it");
    lexer.NextToken();
    lexer.Text() = std::string("decoded");
    lexer.NextToken();
    expect(hex, decoded, true, "the slot keeps a changed text");
    lexer.UngetToken();
    expect(decoded, {kString, "31", 2.5f, 7, 1}, false, "after an unget");
    lexer.UngetToken();
    expect(decoded, {kString, "31", 2.5f, 7, 1}, false, "a second unget does nothing");
    EXPECT_TRUE(lexer.NextToken());
    expect(hex, decoded, true, "read again");
    EXPECT_FALSE(lexer.NextToken());
    expect({kEnd, "31", 31.0f, 31, 2}, hex, true, "the end keeps the last text and number");
    EXPECT_FALSE(lexer.NextToken());
    expect({kEnd, "31", 31.0f, 31, 2}, {kEnd, "31", 31.0f, 31, 2}, true, "and stays");
    lexer.UngetToken();
    lexer.UngetToken();
    expect({kEnd, "31", 31.0f, 31, 2}, {kEnd, "31", 31.0f, 31, 1}, false, "an unget at the end");
}

// The decimal texts of hexadecimal numbers outlive the next number's, in
// the push-back slot too.
TEST(SDLLexer, HexadecimalTextsSurviveUnget)
{
    eSDLKeywordStack keywords;
    eSDLLexer lexer("", "0x10 0xFFFFFFFF 0x 7", keywords, {});
    ASSERT_TRUE(lexer.NextToken());
    EXPECT_EQ(lexer.Text(), "16");
    ASSERT_TRUE(lexer.NextToken());
    EXPECT_EQ(lexer.Text(), "-1");
    EXPECT_EQ(lexer.PushBack().text, "16");
    lexer.UngetToken();
    EXPECT_EQ(lexer.Text(), "16");
    EXPECT_EQ(lexer.Value(), 16);
    ASSERT_TRUE(lexer.NextToken());
    EXPECT_EQ(lexer.Text(), "-1");
    ASSERT_TRUE(lexer.NextToken());
    EXPECT_EQ(lexer.Text(), "0");
    EXPECT_EQ(lexer.PushBack().text, "-1");
    ASSERT_TRUE(lexer.NextToken());
    EXPECT_EQ(lexer.Text(), "7");
    EXPECT_EQ(lexer.PushBack().text, "0");
    lexer.UngetToken();
    EXPECT_EQ(lexer.Text(), "0");
    EXPECT_EQ(lexer.Kind(), kInteger);
}

// The end keeps the last number's decimal text; a caller that moves the
// cursor back and reads the numbers again must not change it under the
// push-back slot.
TEST(SDLLexer, TheEndKeepsAHexadecimalTextOfItsOwn)
{
    eSDLKeywordStack keywords;
    eSDLLexer lexer("", "0x1F 0x20", keywords, {});
    ASSERT_TRUE(lexer.NextToken());
    ASSERT_TRUE(lexer.NextToken());
    ASSERT_FALSE(lexer.NextToken());
    EXPECT_EQ(lexer.Text(), "32");
    lexer.SetCursor(lexer.SourceBegin());
    ASSERT_TRUE(lexer.NextToken());
    EXPECT_EQ(lexer.Text(), "31");
    EXPECT_EQ(lexer.PushBack().kind, kEnd);
    EXPECT_EQ(lexer.PushBack().text, "32");
    lexer.UngetToken();
    EXPECT_EQ(lexer.Kind(), kEnd);
    EXPECT_EQ(lexer.Text(), "32");
    ASSERT_TRUE(lexer.NextToken());
    EXPECT_EQ(lexer.Text(), "31");
    ASSERT_TRUE(lexer.NextToken());
    EXPECT_EQ(lexer.Text(), "32");
    EXPECT_EQ(lexer.PushBack().text, "31");
}
