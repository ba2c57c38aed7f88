// Control blocks: include, define, macro calls with arguments, arithmetic, mod.
#include "data/eSDLReader.h"

#include "SDLTestFiles.h"
#include "TestSupport.h"

#include <cmath>
#include <gtest/gtest.h>

namespace {

class SDLControl : public ::testing::Test
{
protected:
    // Every token the loader sees, as "kind:text".
    static std::vector<std::string> Tokens(eSDLReader& reader)
    {
        std::vector<std::string> out;
        for (;;) {
            eSDLLexer& lexer = reader.ReadToken(0);
            if (lexer.Kind() == SDL::kEnd)
                return out;
            out.push_back(std::to_string(lexer.Kind()) + ":" + lexer.Text());
        }
    }
    static std::vector<std::string> Tokens(const char* text)
    {
        eSDLReader reader{eSDLSource{text}};
        return Tokens(reader);
    }

    SDLTestFiles fs;
};

using V = std::vector<std::string>;

TEST_F(SDLControl, DefineAndCall)
{
    EXPECT_EQ(Tokens(R"((define "w" 2 (* 3 4)) ("w"))"), (V{"11:2", "10:12"}));
    EXPECT_EQ(Tokens(R"((define "e") ("e") 1)"), (V{"11:1"}));
    // A later define replaces the earlier one.
    EXPECT_EQ(Tokens(R"((define "w" 1) (define "w" 2) ("w"))"), (V{"11:2"}));
}

TEST_F(SDLControl, NamedAndPositionalArguments)
{
    EXPECT_EQ(Tokens(R"((define "pair" {a %x} {b %y}) ("pair" x(1) y(2)))"),
              (V{"4:", "1:a", "11:1", "5:", "4:", "1:b", "11:2", "5:"}));
    EXPECT_EQ(Tokens(R"((define "p" %1 %0) ("p" args 1 2))"), (V{"11:2", "11:1"}));
    EXPECT_EQ(Tokens(R"((define "p" %10) ("p" args 0 1 2 3 4 5 6 7 8 9 ten))"), (V{"1:ten"}));
    // A string argument keeps its quotes and escapes; the reader decodes it once.
    EXPECT_EQ(Tokens(R"((define "s" %0) ("s" args "a\"b"))"), (V{"3:a\"b"}));
    EXPECT_EQ(Tokens(R"((define "h" %0) ("h" args 0x10))"), (V{"11:16"}));
}

TEST_F(SDLControl, ArgumentErrors)
{
    EXPECT_FATAL(Tokens(R"((define "p" %x) ("p" x (1)))"), "'(' required");
    EXPECT_FATAL(Tokens(R"((define "p" %x) ("p" x(1))"), "')' required");
    EXPECT_FATAL(Tokens(R"((define "p" %0) ("p" args 1 2)"), "')' required");
    EXPECT_FATAL(Tokens(R"((define "p" %0) ("p" args 1 . 2))"), "')' required");
    EXPECT_FATAL(Tokens(R"((define "p" %0) ("p" 5))"), "')' required");
    EXPECT_FATAL(Tokens(R"(("nothing"))"), "define not found");
    EXPECT_FATAL(Tokens(R"((define "p" 1 2)"), "Block terminator expected!");
    EXPECT_FATAL(Tokens(R"((define "p" 1 , 2))"), "Block terminator expected!");
}

TEST_F(SDLControl, Arithmetic)
{
    EXPECT_EQ(Tokens("(+ 1 2 3)"), (V{"10:6"}));
    EXPECT_EQ(Tokens("(* 2 (+ 1 1))"), (V{"10:4"}));
    EXPECT_EQ(Tokens("(- 5)"), (V{"10:5"}));
    EXPECT_EQ(Tokens("(- 10 2.5 0.5)"), (V{"10:7"}));
    EXPECT_EQ(Tokens(R"((define "n" 3) (* ("n") 2))"), (V{"10:6"}));
    eSDLReader reader{eSDLSource{"(/ 1 0)"}};
    EXPECT_TRUE(std::isinf(reader.ReadFloat()));
    EXPECT_FATAL(Tokens("(+ 1 x)"), "Number expected!");
    EXPECT_FATAL(Tokens("(+ 1"), "Number expected!");
}

TEST_F(SDLControl, UngetOfResultEvaluatesTheFormAgain)
{
    eSDLReader reader{eSDLSource{"7 (+ 1 2) 9"}};
    EXPECT_EQ(reader.ReadInteger(), 7);
    EXPECT_TRUE(reader.Peek(SDL::kNumber));
    EXPECT_FLOAT_EQ(reader.ReadFloat(), 3.0f);
    EXPECT_EQ(reader.ReadInteger(), 9);
}

TEST_F(SDLControl, ModBlocks)
{
    const char* text = R"(1 (mod "dl_x" 2 {a {3}}) (mod not "dl_x" 4) 5)";
    EXPECT_EQ(Tokens(text), (V{"11:1", "11:4", "11:5"}));
    eSDLReader::LoadingModes().push_back("dl_x");
    EXPECT_EQ(Tokens(text), (V{"11:1", "11:2", "4:", "1:a", "4:", "11:3", "5:", "5:", "11:5"}));
    // Names compare exactly.
    EXPECT_EQ(Tokens(R"((mod "DL_X" 2) 5)"), (V{"11:5"}));
    EXPECT_FATAL(Tokens(R"((mod "dl_x" (mod "y" 1)))"), "Nested mods not supported");
    EXPECT_FATAL(Tokens(R"((mod maybe "dl_x" 1))"), "unexpected token");
}

TEST_F(SDLControl, ControlWords)
{
    fs.files["/x.set"] = "1";
    EXPECT_EQ(Tokens(R"((Include "/x.set"))"), (V{"11:1"}));
    EXPECT_FATAL(Tokens(R"((incl "/x.set"))"), "Invalid control block!");
    EXPECT_FATAL(Tokens("({)"), "Identifier expected!");
}

TEST_F(SDLControl, IncludeResolvesBesideTheIncludingFile)
{
    fs.files["/set/main.set"] = R"(1 (include "sub.set" v(8)) 3)";
    fs.files["/set/sub.set"] = "2 %v";
    eSDLReader reader("/set/main.set");
    EXPECT_EQ(Tokens(reader), (V{"11:1", "11:2", "11:8", "11:3"}));
}

// The tag after each block start, where a tag is set or cleared in a text
// below or above the one read on: a block without a tag clears the older tag
// whichever text holds it. The texts pass a number after each return, so the
// next block is read by the text below as it stands.
TEST_F(SDLControl, BlockTagsCarryAcrossIncludesAndMacros)
{
    struct Case
    {
        const char* main;
        const char* included;
        V tags;
    };
    const Case cases[] = {
        // Both tags cleared before the include, one set inside it.
        {R"({#s 0} {1} {1} (include "inc.set") 7 {3} {4})", "{#t 2}", {"s", "", "", "t", "", ""}},
        {R"({#t 1} (include "inc.set") 7 {3} {4})", "{2} {5}", {"t", "", "", "", ""}},
        {R"((define "m" {#u 2}) {#s 0} {1} {1} ("m") 7 {3} {4} {#v 4} ("m") 7 {5})", "",
         {"s", "", "", "u", "", "", "v", "u", ""}},
    };
    for (const Case& c : cases) {
        fs.files["/set/main.set"] = c.main;
        fs.files["/set/inc.set"] = c.included;
        eSDLReader reader("/set/main.set");
        V tags;
        for (;;) {
            const int32_t kind = reader.ReadToken(0).Kind();
            if (kind == SDL::kEnd)
                break;
            if (kind == SDL::kBlockStart)
                tags.push_back(reader.BlockTag());
        }
        EXPECT_EQ(tags, c.tags) << c.main;
    }
}

// The same where a tag is set out of the loader's sight (a mod branch taken
// or skipped, a skipped block, an unget of a block start) or where the reader
// goes on into another text.
TEST_F(SDLControl, BlockTagsSetWhereTheLoaderDoesNotLook)
{
    eSDLReader::LoadingModes().assign(1, "dl_t");
    // The steps come first, then every token to the end. 'r' reads a token,
    // 'u' ungets, 's' skips the block just opened, 'o' opens /set/b.set on the
    // same reader; each block start read and each unget or open notes the tag.
    struct Case
    {
        const char* main;
        const char* steps;
        V tags;
    };
    const Case cases[] = {
        {R"((mod "dl_t" {#m 1}) 7 {3} {4})", "", {"m", "", ""}},
        {R"((mod "zz" {#m 1}) 7 {3} {4})", "", {"", ""}},
        {R"((mod not "zz" 1 {#m 1}) {3} {4})", "", {"m", "", ""}},
        {"{a {#m 1}} {3} {4}", "rs", {"", "", ""}},
        {"{#s 1} {2}", "rrrru", {"s", "", "s", ""}},
        {"{1} {#s 2} {3}", "rrrru", {"", "s", "", "s", ""}},
        {"{#s 1} {2} {3}", "rrrru", {"s", "", "s", "", ""}},
        {"{#s 1}", "rrro", {"s", "s", "", "t", ""}},
        {"{1}", "rrro", {"", "", "", "t", ""}},
    };
    fs.files["/set/b.set"] = "{5} {#t 6} {7}";
    for (const Case& c : cases) {
        fs.files["/set/main.set"] = c.main;
        eSDLReader reader("/set/main.set");
        V tags;
        auto read = [&] {
            const int32_t kind = reader.ReadToken(0).Kind();
            if (kind == SDL::kBlockStart)
                tags.push_back(reader.BlockTag());
            return kind;
        };
        for (const char* step = c.steps; *step; ++step) {
            if (*step == 'u') {
                reader.UngetToken();
                tags.push_back(reader.BlockTag());
            } else if (*step == 's') {
                reader.SkipBlock(false);
            } else if (*step == 'o') {
                reader.OpenFile("/set/b.set");
                tags.push_back(reader.BlockTag());
            } else {
                read();
            }
        }
        while (read() != SDL::kEnd) {
        }
        EXPECT_EQ(tags, c.tags) << c.main << " " << c.steps;
    }
}

TEST_F(SDLControl, RelativeIncludesClimbFolders)
{
    fs.files["/set/units/main.set"] = R"(1 (include "../common.set") (include "./near.set"))";
    fs.files["/set/common.set"] = "2";
    fs.files["/set/units/near.set"] = "3";
    eSDLReader reader("/set/units/main.set");
    EXPECT_EQ(Tokens(reader), (V{"11:1", "11:2", "11:3"}));
}

TEST_F(SDLControl, IncludeErrors)
{
    fs.files["/set/self.set"] = R"(1 (include "self.set"))";
    fs.files["/set/a.set"] = R"((include "/set/b.set"))";
    fs.files["/set/b.set"] = R"((include "a.set"))";
    fs.files["/set/gone.set"] = R"((include "none.set"))";
    EXPECT_FATAL(Tokens(*std::make_unique<eSDLReader>("/set/self.set")), "File includes itself - /set/self.set");
    EXPECT_FATAL(Tokens(*std::make_unique<eSDLReader>("/set/a.set")), "File includes itself - /set/a.set");
    EXPECT_FATAL(Tokens(*std::make_unique<eSDLReader>("/set/gone.set")),
                 "File not found - /set/none.set\nfile \"/set/gone.set\", line 1");
}

TEST_F(SDLControl, RunawayRecursionIsAnErrorNotACrash)
{
    EXPECT_FATAL(Tokens(R"((define "r" ("r")) ("r"))"), "nested deeper than");
    EXPECT_FATAL(Tokens(std::string(100000, '(').c_str()), "nested deeper than");
    std::string sums;
    for (int i = 0; i < 1000; ++i)
        sums += "(+ 1 ";
    EXPECT_FATAL(Tokens(sums.c_str()), "nested deeper than");
}

TEST_F(SDLControl, MacroErrorsNameTheMacro)
{
    EXPECT_FATAL(Tokens(R"((define "M" 1 x) (+ ("M")))"), "Number expected!\nfile \"define 'm'\", line 1");
}

} // namespace

namespace {

TEST_F(SDLControl, DoublingArgumentsHitTheTextBudget)
{
    // Each call passes its argument twice to the next: the text doubles per level.
    EXPECT_FATAL(Tokens(R"((define "d" ("d" v(%v%v))) ("d" v(ab)))"), "bytes");
}

TEST_F(SDLControl, ExponentialMacrosHitTheExpansionBudget)
{
    // Each level calls the next twice: 2^21 calls in all.
    std::string text = "(define \"m21\" x)";
    for (int i = 20; i >= 0; --i)
        text += "(define \"m" + std::to_string(i) + "\" (\"m" + std::to_string(i + 1) + "\") (\"m" +
                std::to_string(i + 1) + "\"))";
    text += "(\"m0\")";
    EXPECT_FATAL(Tokens(text.c_str()), "More than 1000000 includes and macro calls in one text");
}

} // namespace

namespace {

TEST_F(SDLControl, ArithmeticAcrossTextsNeverPointsIntoAClosedOne)
{
    // The inner form's record points into the macro body, gone by the outer ')'.
    const char* text = R"((define "n" (+ 1 2)) (+ ("n") 3) 9)";
    EXPECT_EQ(Tokens(text), (V{"10:6", "11:9"}));
    eSDLReader reader{eSDLSource{text}};
    EXPECT_TRUE(reader.Peek(SDL::kNumber));
    reader.ReadToken(0);

    // A form opened at the end of an included file and closed after it.
    fs.files["/part.set"] = "(+ 1";
    fs.files["/main.set"] = R"((include "/part.set") 2) 9)";
    eSDLReader across("/main.set");
    EXPECT_FLOAT_EQ(across.ReadFloat(), 3.0f);
    EXPECT_EQ(across.ReadInteger(), 9);
}

} // namespace

namespace {

TEST_F(SDLControl, IncludeFanOutHitsTheIncludedTextBudget)
{
    // 1000 x 1000 includes of an 1100-byte file: 1.1 GB of text if nothing stopped it.
    std::string thousand;
    for (int i = 0; i < 1000; ++i)
        thousand += "(include \"/leaf.set\")";
    fs.files["/leaf.set"] = std::string(1100, ' ');
    fs.files["/mid.set"] = thousand;
    std::string top;
    for (int i = 0; i < 1000; ++i)
        top += "(include \"/mid.set\")";
    fs.files["/top.set"] = top;
    EXPECT_FATAL(Tokens(*std::make_unique<eSDLReader>("/top.set")), "Includes brought more than 1073741824 bytes");
}

} // namespace

namespace {

TEST_F(SDLControl, MacroCallAsTheLastOperand)
{
    struct Case
    {
        const char* text;
        V tokens;
    };
    const Case cases[] = {
        {R"((define "n" 3) (* 2 ("n")) 5 7)", {"10:6", "11:5", "11:7"}},
        {R"((define "n" 3) (+ ("n") ("n")) 5)", {"10:6", "11:5"}},
        {R"((define "n" 3) (+ 1 ("n") 1) 5)", {"10:5", "11:5"}},
        {R"((define "n" 3) (define "m" ("n")) (- 10 ("m")) 5)", {"10:7", "11:5"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Tokens(c.text), c.tokens) << c.text;
}

TEST_F(SDLControl, PeekOverAFormKeepsItsValue)
{
    // Forms that end in another text than they began in, and a nested form.
    fs.files["/across.set"] = R"((include "/part.set") 2) 9)";
    fs.files["/part.set"] = "(+ 1";
    fs.files["/macro.set"] = R"((define "n" (+ 1 2)) (+ ("n") 3) 9)";
    fs.files["/nested.set"] = R"((* 2 (+ 1 1)) 9)";
    const std::pair<const char*, float> cases[] = {{"/across.set", 3.0f}, {"/macro.set", 6.0f}, {"/nested.set", 4.0f}};
    for (const auto& [path, value] : cases) {
        eSDLReader reader(path);
        EXPECT_TRUE(reader.Peek(SDL::kNumber)) << path;
        EXPECT_TRUE(reader.Peek(SDL::kNumber)) << path;
        EXPECT_FLOAT_EQ(reader.ReadFloat(), value) << path;
        EXPECT_EQ(reader.ReadInteger(), 9) << path;
    }
}

TEST_F(SDLControl, DefineInsideAModBlockEndsIt)
{
    eSDLReader::LoadingModes() = {"x", "y"};
    EXPECT_EQ(Tokens(R"((mod "x" (define "a" 1) (mod "y" 2)) 3)"), (V{"11:2", "11:3"}));
    // A ')' nested in the body counts too.
    EXPECT_EQ(Tokens(R"((mod "x" (define "a" (+ 1 1)) (mod "y" ("a"))) 3)"), (V{"10:2", "11:3"}));
}

} // namespace
