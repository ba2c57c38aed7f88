/*
 * Exercises the language text store from file path to looked-up string. Each fixture test writes
 * small .lng and .set files into a scratch folder, registers them in the repository, then calls
 * Lang::Load, which reads them through the file source installed in SetUp. Texts, repository, file
 * source and talk table are process-wide, so SetUp and TearDown both reset them, and a changed
 * file shows only after another Load.
 */
#include "data/eText.h"
#include "ai/brains/eTalkTable.h"
#include "data/eSDLReader.h"
#include "io/eIOStream.h"
#include "io/eRepository.h"
#include "io/eResourceName.h"
#include "TestSupport.h"
#include "tests/io/IOTestSupport.h"

#include <gtest/gtest.h>

#include <ctime>

namespace {
struct LangTexts : ::testing::Test
{
    void SetUp() override
    {
        IO::Repository::Reset();
        Lang::Reset();
        RegisterTalkTable();
        // Routes the reader to the repository, so a test's registered files are the ones Load
        // sees. False tells the reader that the path does not exist.
        eSDLReader::SetFileSource([](const std::string& path, std::string& text) {
            if (!IO::Repository::Exists(path))
                return false;
            std::unique_ptr<IO::eStream> stream = IO::Repository::Open(path, IO::STREAM_READ);
            text.resize(size_t(stream->Size()));
            stream->Read(text.data(), text.size());
            return true;
        });
        // A talk table without entries, because Load reads this file too; tests that care about
        // talks overwrite it.
        Add("/set/talk.set", "{talks }");
    }
    void TearDown() override
    {
        eSDLReader::ResetFileSource();
        IO::Repository::Reset();
        Lang::Reset();
        ReleaseTalkTable();
    }
    // File and registration share the normalized key. Adding the same name again replaces the
    // text, which the talk table test relies on.
    void Add(const std::string& name, const std::string& text)
    {
        const std::string key = IO::RepositoryKey(name);
        IOTest::WriteText(key, text);
        IO::Repository::RegisterFile(key, key);
    }
    IOTest::ScratchFolder scratch;
};

// std::tm counts years from 1900 and months from 0, so March 2011 becomes 111 and 2. A tm_isdst of
// -1 lets mktime work out daylight saving, which keeps the test independent of the machine's time
// zone.
int64_t LocalTime(int year, int month, int day, int hour, int minute, int second)
{
    std::tm t{};
    t.tm_year = year - 1900;
    t.tm_mon = month - 1;
    t.tm_mday = day;
    t.tm_hour = hour;
    t.tm_min = minute;
    t.tm_sec = second;
    t.tm_isdst = -1;
    return int64_t(std::mktime(&t));
}
} // namespace

// A file whose name starts with # adds nothing of its own, so its texts belong directly to the
// folder: units/#common.lng gives "units", and at the root the prefix is empty.
TEST(LangPrefix, FromFilePath)
{
    EXPECT_EQ(Lang::FilePrefix("/interface/text/units/tanks.lng"), "units/tanks");
    EXPECT_EQ(Lang::FilePrefix("/interface/text/units/#common.lng"), "units");
    EXPECT_EQ(Lang::FilePrefix("/interface/text/#root.lng"), "");
    EXPECT_EQ(Lang::FilePrefix("/interface/text/menu.lng"), "menu");
}

TEST_F(LangTexts, KeysFromFoldersNamesAndBlocks)
{
    // Adjacent strings are joined, so "T-" and "34" read as T-34, and the loose string after tags
    // is skipped. Lookups ignore case.
    Add("/interface/text/units/tanks.lng", "{tags \"comment\" {\"T34\" {\"Name\" \"T-\" \"34\"}} }");
    Add("/interface/text/units/#common.lng", "{tags {\"Ok\" \"OK\"} }");
    Add("/interface/text/menu.lng", "{tags {\"start\" \"Start\"} }");
    Add("/interface/text/other.txt", "not a language file");
    Lang::Load();
    EXPECT_STREQ(Lang::GetText("units/tanks/t34/name"), "T-34");
    EXPECT_STREQ(Lang::GetText("units/ok"), "OK");
    EXPECT_STREQ(Lang::FindText("MENU/start"), "Start");
    EXPECT_EQ(Lang::FindText("Menu/Missing"), nullptr);
    // GetText falls back to the key as the caller spelled it, while FindText returns null for a
    // missing key.
    EXPECT_STREQ(Lang::GetText("Menu/Start2"), "Menu/Start2");
    EXPECT_STREQ(Lang::GetText(nullptr), "");
}

TEST_F(LangTexts, LaterFileWinsAndBrokenFileIsFatal)
{
    // All three files reach the key a/k: by file name, by folder, and by a block inside a root
    // file. The one enumerated last decides.
    Add("/interface/text/a.lng", "{tags {\"k\" \"first\"} }");
    Add("/interface/text/a/#x.lng", "{tags {\"k\" \"second\"} }"); // enumerated after a.lng
    Add("/interface/text/#b.lng", "{tags {\"a\" {\"k\" \"zeroth\"}} }"); // before a.lng
    Lang::Load();
    EXPECT_STREQ(Lang::GetText("a/k"), "second");

    // The inner block closes but tags does not.
    Add("/interface/text/c.lng", "{tags {\"open\" \"no end\" }");
    EXPECT_FATAL(Lang::Load(), "/interface/text/c.lng");
}

TEST_F(LangTexts, LoadRebuildsTheTalkTableAndChecksItsBlocks)
{
    // Names compare without case, so "A" repeats "a" and two entries remain.
    Add("/set/talk.set", "{talks {talk \"a\"} {talk \"b\" {freq 0.5}} {talk \"A\"} }");
    Lang::Load();
    EXPECT_EQ(TalkTableSize(), 2);
    Add("/set/talk.set", "{talks {talk \"a\"} }");
    Lang::Load();
    EXPECT_EQ(TalkTableSize(), 1);

    Add("/set/talk.set", "{talks {talk \"a\"}\n{phrase} }");
    // One fatal message holds both the reason and the file; each call checks one part, and the
    // second shows that the load fails again.
    EXPECT_FATAL(Lang::Load(), "unexpected token");
    EXPECT_FATAL(Lang::Load(), "/set/talk.set");
}

TEST_F(LangTexts, NestingDepthIsLimited)
{
    // Builds depth blocks named n inside tags, with the text in the innermost one.
    auto nested = [](int depth) {
        std::string text = "{tags ";
        for (int i = 0; i < depth; ++i)
            text += "{\"n\" ";
        text += "\"deep\"";
        for (int i = 0; i < depth; ++i)
            text += "}";
        return text + "}";
    };
    // 64 is the last depth accepted, and 65 below the first refused.
    Add("/interface/text/ok.lng", nested(64));
    Lang::Load();
    std::string key = "ok";
    for (int i = 0; i < 64; ++i)
        key += "/n";
    EXPECT_STREQ(Lang::GetText(key.c_str()), "deep");

    for (int depth : {65, 100000}) {
        Add("/interface/text/deep.lng", nested(depth));
        SCOPED_TRACE(depth);
        EXPECT_FATAL(Lang::Load(), "text blocks nested deeper than 64 levels");
        EXPECT_FATAL(Lang::Load(), "/interface/text/deep.lng");
    }
}

TEST_F(LangTexts, FormatTimeWithMonthsAndWithout)
{
    const int64_t t = LocalTime(2011, 3, 5, 14, 7, 9);
    // No time texts are loaded yet, so the built-in English form is used.
    EXPECT_EQ(Lang::FormatTime(t), "Sat Mar 05 14:07:09 2011");

    Lang::Reset();
    // The format picks its parts by number: 1 year, 2 month name, 3 day, 4 hour, 5 minute. Numbers
    // are not padded, hence 5 and 14:7.
    Add("/interface/text/time.lng",
        "{tags {\"month\" \"Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec\"} {\"format\" \"%3%.%2%.%1% %4%:%5%\"} }");
    Lang::Load();
    EXPECT_EQ(Lang::FormatTime(t), "5.Mar.2011 14:7");
}

TEST_F(LangTexts, ElevenMonthsAreFatal)
{
    Add("/interface/text/time.lng", "{tags {\"month\" \"Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov\"} }");
    // Loading accepts the short list; the months are counted only when a time is formatted.
    Lang::Load();
    EXPECT_FATAL(Lang::FormatTime(0), "Must be 12 months in localization \"time/month\"");
}
