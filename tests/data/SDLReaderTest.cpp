// Reader: signatures, typed reads and their errors, tagged blocks, escapes.
#include "data/eSDLReader.h"

#include "core/eDebugStack.h"

#include "SDLTestFiles.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

namespace {

// Feeds short literal texts to eSDLReader, from an in-memory file table or straight from a string,
// and checks the values, token kinds and fatal errors that come back. The fixture installs the
// file table before each of its tests and removes it afterwards, so paths such as /set/a.patch are
// looked up there. A test that expects keyword IDs first hands a list to its reader with
// PushKeywords. Both lists hold Name under different IDs, 11 and 21, so the ID read tells which
// list classified the word.
eSDLKeyword* g_list = nullptr;
eSDLKeyword g_kwPosition(g_list, "Position", 10);
eSDLKeyword g_kwName(g_list, "Name", 11);
eSDLKeyword* g_inner = nullptr;
eSDLKeyword g_kwInnerName(g_inner, "Name", 21);
eSDLKeyword g_kwRadius(g_inner, "Radius", 20);

class SDLReader : public ::testing::Test
{
protected:
    SDLTestFiles fs;
};

TEST_F(SDLReader, SignatureIgnoresCaseAndIsChecked)
{
    fs.files["/set/a.patch"] = "{Patch 1}";
    fs.files["/set/b.patch"] = "{set 1}";
    // With a number in front there is no opening block to hold a signature, so the error differs
    // from that of a wrong word.
    fs.files["/set/c.patch"] = "5 {patch}";
    {
        // The constructor consumes the brace and the signature word, so the first read yields 1.
        // The closing brace is left for the destructor, which runs at the end of this scope.
        eSDLReader reader("/set/a.patch", "patch");
        EXPECT_EQ(reader.ReadInteger(), 1);
    }
    EXPECT_FATAL(eSDLReader("/set/b.patch", "patch"), "File signature mismatch (read 'set' instead of 'patch')");
    EXPECT_FATAL(eSDLReader("/set/c.patch", "patch"), "Not SDL file!");
}

// The word read must be the whole signature, in any case of A to Z; the
// word is lowered by the code page (a Latin-1 capital meets its small
// letter in the signature); a mismatch reports the word lowered.
TEST_F(SDLReader, TheSignatureIsTheWholeFirstWord)
{
    struct eCase
    {
        const char* text;
        const char* signature;
        const char* error; // null: it reads
    };
    // In the last Latin-1 row the file's byte C4 is lowered to E4 while the signature keeps its
    // C4, so the two differ. PATCH as a signature still matches because A to Z compare without
    // case.
    const eCase cases[] = {
        {"{pAtCh 1}", "patch", nullptr},
        {"{patch 1}", "PATCH", nullptr},
        {"{patc 1}", "patch", "File signature mismatch (read 'patc' instead of 'patch')"},
        {"{Patches 1}", "patch", "File signature mismatch (read 'patches' instead of 'patch')"},
        {"{PATCH_ 1}", "patch", "File signature mismatch (read 'patch_' instead of 'patch')"},
        {"{\xC4rger 1}", "\xE4rger", nullptr},
        {"{\xC4RGER 1}", "\xE4rger", nullptr},
        {"{\xC4rger 1}", "\xC4rger", "File signature mismatch (read '\xE4rger' instead of '\xC4rger')"},
        {"{\"patch\" 1}", "patch", "Identifier expected!"},
        {"{}", "patch", "Identifier expected!"},
    };
    for (const eCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.text << " against " << c.signature);
        fs.files["/set/t.patch"] = c.text;
        if (c.error) {
            EXPECT_FATAL(eSDLReader("/set/t.patch", c.signature), c.error);
            continue;
        }
        eSDLReader reader("/set/t.patch", c.signature);
        EXPECT_EQ(reader.ReadInteger(), 1);
    }
}

TEST_F(SDLReader, EndIsCheckedForFilesOnly)
{
    fs.files["/a.set"] = "1 2";
    fs.files["/s.set"] = "{sig 1";
    // The reader lives inside the lambda so that its destructor, which makes the end check, runs
    // within the guarded expression. After the 1 is read, the leftover 2 raises the error.
    auto readOne = [] {
        eSDLReader reader(std::string("/a.set"));
        reader.ReadInteger();
    };
    EXPECT_FATAL(readOne(), "End of SDL file expected");
    // Here the signature's block is still open after the 1, so a missing brace is reported instead
    // of leftover text.
    auto readSigned = [] {
        eSDLReader reader("/s.set", "sig");
        reader.ReadInteger();
    };
    EXPECT_FATAL(readSigned(), "Block terminator expected!");
    // A text source may be left half read: the 2 is still there when this reader is destroyed and
    // no error follows.
    eSDLReader text(eSDLSource{"1 2"});
    EXPECT_EQ(text.ReadInteger(), 1);
}

// A shared text is read in place; the reader keeps it while it reads.
TEST_F(SDLReader, ReadsASharedText)
{
    auto text = std::make_shared<const std::string>("{Name \"a\\tb\"} 7 x");
    eSDLReader reader(text);
    // Dropping the test's own reference before the first read shows that the reader holds one
    // itself.
    text.reset();
    reader.PushKeywords(g_list);
    EXPECT_EQ(reader.OpenBlock(), 11);
    EXPECT_EQ(reader.ReadString(), "a\tb");
    reader.ReadBlockEnd();
    EXPECT_EQ(reader.ReadInteger(), 7);
    EXPECT_FATAL(reader.ReadInteger(), "Integer expected!\nline 1");
}

// A signed file missing its last brace: the report shows the last line of
// text and the marker after it.
TEST_F(SDLReader, ErrorAtTheEndShowsTheLastLine)
{
    fs.files["/set/open.set"] = "{sig\n\t{a 1}\n";
    // The error is caught by hand because the test looks at its report as well as its message.
    try {
        eSDLReader reader("/set/open.set", "sig");
        // The skip passes the inner block and reaches the end of the text with the signature's
        // block still open.
        reader.SkipBlock(false);
        ADD_FAILURE() << "no fatal error";
    } catch (const TestSupport::FatalError& e) {
        EXPECT_NE(std::string(e.what()).find("Block terminator expected!"), std::string::npos) << e.what();
        EXPECT_NE(e.report.find("2:\t\t{a 1}\n3:\t\xAB"), std::string::npos) << e.report;
    }
}

TEST_F(SDLReader, ErrorsNameFileAndLine)
{
    fs.files["/set/units.set"] = "1\n2\nname";
    auto read = [] {
        eSDLReader reader(std::string("/set/units.set"));
        reader.ReadInteger();
        reader.ReadInteger();
        // Two integers pass; the word on the third line fails, and the error names the line where
        // that token stands.
        reader.ReadInteger();
    };
    EXPECT_FATAL(read(), "Integer expected!\nfile \"/set/units.set\", line 3");
    EXPECT_FATAL(eSDLReader("/set/missing.set"), "File not found - /set/missing.set");
}

struct TypedCase
{
    const char* text;
    int which; // 0 integer, 1 float, 2 string, 3 identifier, 4 keyword, 5 block start, 6 block end, 7 '(' , 8 ')'
    const char* error;
};

// Needs no file table, since each case is read from a string.
class TypedReads : public ::testing::TestWithParam<TypedCase> {};

TEST_P(TypedReads, RefuseOtherTokens)
{
    const TypedCase& c = GetParam();
    eSDLReader reader{eSDLSource{c.text}};
    reader.PushKeywords(g_list);
    switch (c.which) {
    case 0: EXPECT_FATAL(reader.ReadInteger(), c.error); break;
    case 1: EXPECT_FATAL(reader.ReadFloat(), c.error); break;
    case 2: EXPECT_FATAL(reader.ReadString(), c.error); break;
    case 3: EXPECT_FATAL(reader.ReadIdentifier(), c.error); break;
    case 4: EXPECT_FATAL(reader.ReadKeyword(), c.error); break;
    case 5: EXPECT_FATAL(reader.ReadBlockStart(), c.error); break;
    case 6: EXPECT_FATAL(reader.ReadBlockEnd(), c.error); break;
    // Keyword 10 is Position. {Name} holds a listed keyword with another ID, 11, and {other} holds
    // no keyword at all, yet both give the same error.
    case 7: EXPECT_FATAL(reader.OpenBlock(10), c.error); break;
    // The kind is asked for directly here, so 12 gives the general "unexpected token" and not the
    // "String expected!" of ReadString.
    case 8: EXPECT_FATAL(reader.ReadToken(SDL::kString), c.error); break;
    }
}

// An integer read does not truncate: 2.5 is refused, not turned into 2.
INSTANTIATE_TEST_SUITE_P(
    Errors, TypedReads,
    ::testing::Values(TypedCase{"2.5", 0, "Integer expected!"}, TypedCase{"(+ 1 1)", 0, "Integer expected!"},
                      TypedCase{"abc", 1, "Number expected!"}, TypedCase{"abc", 2, "String expected!"},
                      TypedCase{"\"x\"", 3, "Identifier expected!"}, TypedCase{"other", 4, "unexpected token"},
                      TypedCase{"}", 5, "Block start expected!"}, TypedCase{"{", 6, "Block terminator expected!"},
                      TypedCase{"{Name}", 7, "Invalid block identifier!"},
                      TypedCase{"{other}", 7, "Invalid block identifier!"}, TypedCase{"12", 8, "unexpected token"},
                      TypedCase{".", 0, "Integer expected!"}));

// Only the last list pushed classifies names; popping it gives the names
// back to the list under it, and popping that one to none.
TEST_F(SDLReader, NamesAreClassifiedByTheLastListPushedAndAPopTakesItsListAway)
{
    // Seven words, one for each classification checked below, so the eighth read meets the end.
    eSDLReader reader{eSDLSource{"Name Radius Name Radius Name Radius Name"}};
    const auto next = [&reader] {
        // ReadToken(0) accepts a token of any kind. The ID is taken for keywords only, so every
        // plain word compares equal to the same pair.
        const eSDLLexer& t = reader.ReadToken(0);
        return std::pair<int, int32_t>(t.Kind(), t.Kind() == SDL::kKeyword ? t.Value() : 0);
    };
    using Token = std::pair<int, int32_t>;
    const Token plain{SDL::kIdentifier, 0};
    reader.PushKeywords(g_list);
    EXPECT_EQ(next(), Token(SDL::kKeyword, 11));
    EXPECT_EQ(next(), plain);
    reader.PushKeywords(g_inner);
    EXPECT_EQ(next(), Token(SDL::kKeyword, 21));
    EXPECT_EQ(next(), Token(SDL::kKeyword, 20));
    reader.PopKeywords();
    EXPECT_EQ(next(), Token(SDL::kKeyword, 11));
    EXPECT_EQ(next(), plain);
    reader.PopKeywords();
    EXPECT_EQ(next(), plain);
    reader.PopKeywords(); // nothing left to pop
    EXPECT_EQ(next().first, SDL::kEnd);
}

TEST_F(SDLReader, TypedReads)
{
    eSDLReader reader{eSDLSource{"2 7 Position {Position 1} name ABC }"}};
    reader.PushKeywords(g_list);
    // A float read accepts a number written as an integer.
    EXPECT_FLOAT_EQ(reader.ReadFloat(), 2.0f);
    EXPECT_EQ(reader.ReadInteger(), 7);
    // An ID of 0 matches any keyword, while another value must match exactly. Peeking consumes
    // nothing, so ReadKeyword below still gets Position.
    EXPECT_TRUE(reader.Peek(SDL::kKeyword, 0));
    EXPECT_TRUE(reader.Peek(SDL::kKeyword, 10));
    EXPECT_FALSE(reader.Peek(SDL::kKeyword, 11));
    // A keyword also passes as an identifier; a plain word does not pass as a keyword.
    EXPECT_TRUE(reader.Peek(SDL::kIdentifier));
    EXPECT_EQ(reader.ReadKeyword(), 10);
    EXPECT_EQ(reader.OpenBlock(10), 10);
    // After OpenBlock the current token has a kind of its own, standing for the brace and keyword
    // together.
    EXPECT_EQ(reader.CurrentLexer().Kind(), SDL::kBlockOpened);
    EXPECT_EQ(reader.ReadInteger(), 1);
    reader.ReadBlockEnd();
    EXPECT_EQ(reader.ReadKeyword(), 11); // "name" matches "Name"
    // The true argument asks for the word in lower case, so ABC comes back as abc.
    EXPECT_EQ(reader.ReadIdentifier(true), "abc");
    EXPECT_TRUE(reader.ReadOptionalBool()); // before '}': nothing consumed
    reader.ReadBlockEnd();
}

TEST_F(SDLReader, OptionalBool)
{
    eSDLReader reader{eSDLSource{"0 5 1.5"}};
    EXPECT_FALSE(reader.ReadOptionalBool());
    // Any nonzero integer counts as true, so 5 does. The 1.5 after it is refused, not rounded.
    EXPECT_TRUE(reader.ReadOptionalBool());
    EXPECT_FATAL(reader.ReadOptionalBool(), "Integer expected!");
}

TEST_F(SDLReader, PlainIdentifierIsNotAKeyword)
{
    eSDLReader reader{eSDLSource{"Position"}};
    // No list has been pushed, so even a word that g_list knows stays a plain identifier.
    EXPECT_FALSE(reader.Peek(SDL::kKeyword, 0));
    EXPECT_TRUE(reader.Peek(SDL::kIdentifier));
}

TEST_F(SDLReader, CommentedOutBlocksAreInvisible)
{
    // The ## block disappears whole, with its nested {3}. The block with a single hash is an
    // ordinary one whose tag y is kept apart from its identifier c.
    const char* text = "{a 1} {##x 1 2 {3}} {#y c 4} {b 5}";
    eSDLReader reader{eSDLSource{text}};
    std::vector<std::string> seen;
    // Peek has to step over the commented block, or the loop would stop after a.
    while (reader.Peek(SDL::kBlockStart)) {
        reader.ReadBlockStart();
        // The empty tag of b, read after the tagged c, shows that a block start without a tag
        // clears the previous one.
        seen.push_back(reader.ReadIdentifier() + ":" + reader.BlockTag());
        reader.ReadInteger();
        reader.ReadBlockEnd();
    }
    EXPECT_EQ(seen, (std::vector<std::string>{"a:", "c:y", "b:"}));

    eSDLReader filtered{eSDLSource{"{##x 1 2 {3}}"}};
    // With this filter pushed the same block becomes readable. The first hash introduces the tag
    // and the second stays in it, giving "#x".
    filtered.PushTagFilter(1);
    filtered.ReadBlockStart();
    EXPECT_EQ(filtered.BlockTag(), "#x");
    filtered.SkipBlock(false);
}

TEST_F(SDLReader, TaggedBlockWithSecondHashIsSkipped)
{
    // The second hash need not follow the first directly: one inside the tag hides the block too,
    // so the first value read is the 2 behind it.
    eSDLReader reader{eSDLSource{"{#a#b 1} 2"}};
    EXPECT_EQ(reader.ReadInteger(), 2);
}

TEST_F(SDLReader, UngetRestoresTheBlockTag)
{
    eSDLReader reader{eSDLSource{"{#one x} {#two y}"}};
    reader.ReadBlockStart();
    reader.ReadIdentifier();
    reader.ReadBlockEnd();
    // Peek reads ahead into the second block, whose tag is two. Putting the token back must also
    // bring back the tag of the last block really read.
    EXPECT_TRUE(reader.Peek(SDL::kBlockStart));
    EXPECT_EQ(reader.BlockTag(), "one");
}

TEST_F(SDLReader, StringEscapes)
{
    // Backslash pairs first: "\\n" (three characters) reads as a line feed.
    eSDLReader reader{eSDLSource{R"("a\"b" "\\n" "\q\t" "x\ry\\")"}};
    EXPECT_EQ(reader.ReadString(), "a\"b");
    EXPECT_EQ(reader.ReadString(), "\n");
    // An unknown escape keeps its backslash: \q stays two characters, while \t becomes a tab.
    EXPECT_EQ(reader.ReadString(), "\\q\t");
    EXPECT_EQ(reader.ReadString(), "x\ry\\");
}

TEST_F(SDLReader, SkipBlockNeedsItsTerminator)
{
    eSDLReader reader{eSDLSource{"{a {b (c} d"}};
    reader.ReadBlockStart();
    EXPECT_FATAL(reader.SkipBlock(false), "Block terminator expected!");
    // A lone dot stops the skip with the same error, although the closing brace follows it.
    eSDLReader stray{eSDLSource{"{a . }"}};
    stray.ReadBlockStart();
    EXPECT_FATAL(stray.SkipBlock(false), "Block terminator expected!");
}

TEST_F(SDLReader, DeeplyNestedCommentsDoNotRecurse)
{
    // Builds one commented block with 99,999 blocks nested in it. A skip that called itself for
    // each level would need as many stack frames.
    std::string text(100000, '{');
    text.insert(1, "##");
    text += std::string(100000, '}');
    text += " 7";
    eSDLReader reader{eSDLSource{text}};
    EXPECT_EQ(reader.ReadInteger(), 7);
}

} // namespace

namespace {

TEST_F(SDLReader, DebugStackNamesTheFileBeingRead)
{
    // The include gives a bare name, which is resolved beside the including file, to
    // /set/inner.set.
    fs.files["/set/outer.set"] = "1\n(include \"inner.set\") 4";
    fs.files["/set/inner.set"] = "2\n3";
    // The depth is compared with its starting value, not with zero, because the stack is reached
    // through a global Get and may already hold entries.
    const size_t depth = Core::eDebugStack::Get()->Depth();
    {
        eSDLReader reader("/set/outer.set");
        reader.ReadInteger();
        reader.ReadInteger();
        reader.ReadInteger();
        EXPECT_NE(Core::eDebugStack::Get()->GetFilePath().find("/set/inner.set, 2"), std::string::npos)
            << Core::eDebugStack::Get()->GetFilePath();
        reader.ReadInteger();
        // Reading the 4 leaves the included file, so its entry is gone and only the outer file's
        // remains.
        EXPECT_EQ(Core::eDebugStack::Get()->Depth(), depth + 1);
    }
    // The reader's destructor removes the last entry.
    EXPECT_EQ(Core::eDebugStack::Get()->Depth(), depth);
}

} // namespace
