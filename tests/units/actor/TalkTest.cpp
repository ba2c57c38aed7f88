// Unit speech without a scene: the phrase table read from "/set/talk.set",
// the variant a voice and language pick, the local generator's scope that
// gives the synchronised one back untouched, and the situation files with
// their priority order, talkers and reading errors.
#include "core/XRnd.h"
#include "core/eTag.h"
#include "data/eSDLReader.h"
#include "io/eRepository.h"
#include "io/eResourceName.h"
#include "units/actor/eTalkExtender.h"
#include "units/actor/eTalkScanner.h"
#include "TestSupport.h"
#include "tests/io/IOTestSupport.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

// Routes eSDLReader through IO::Repository, so the loaders see only text a test registered with
// Add. The talk table and situation lists are reached through free functions and outlive a fixture
// object, which is why both ends of a test clear shared state.
class Talk : public ::testing::Test
{
protected:
    void SetUp() override
    {
        IO::Repository::Reset();
        XRnd::ResetAll();
        // Returning false tells the reader that the path is not registered. Otherwise the whole
        // stream goes into text, which is resized first because Read writes straight into its
        // storage.
        eSDLReader::SetFileSource([](const std::string& path, std::string& text) {
            if (!IO::Repository::Exists(path))
                return false;
            std::unique_ptr<IO::eStream> stream = IO::Repository::Open(path, IO::STREAM_READ);
            text.resize(size_t(stream->Size()));
            stream->Read(text.data(), text.size());
            return true;
        });
    }
    void TearDown() override
    {
        // Without these releases, phrases and situations loaded by one test would still be there
        // for the next.
        Actor::ReleaseTalks();
        Actor::ReleaseTalkSituations();
        eSDLReader::ResetFileSource();
        IO::Repository::Reset();
        XRnd::ResetAll();
    }
    // The key serves both as the path written and as the registered name. Loops call this
    // repeatedly with one name and rely on the newest text being the one read.
    void Add(const std::string& name, const std::string& text)
    {
        const std::string key = IO::RepositoryKey(name);
        IOTest::WriteText(key, text);
        IO::Repository::RegisterFile(key, key);
    }
    IOTest::ScratchFolder scratch;
};

// "cover" and "Cover" differ only in case and count as one name, giving voices 1, 2, 2 and 3. With
// "never" and "silent" that makes three table entries from four blocks.
const char* const kVoices = R"({talks
  {talk "cover" {phrase {language "demo"} {text "one"} {voice 1}}
                {phrase {language "demo"} {text "two a"} {voice 2}}}
  {talk "Cover" {phrase {language "demo"} {text "two b"} {voice 2}}
                {phrase {language "demo"} {text "three"} {voice 3}}}
  {talk "never" {freq 0} {phrase {language "demo"} {text "x"} {voice 1}}}
  {talk "silent" {phrase {language "demo"} {text "no voice"}}}
})";

TEST_F(Talk, BlocksOfOneNameMergeAndAReloadReplacesTheTable)
{
    Add("/set/talk.set", kVoices);
    Actor::LoadTalks();
    // The second load shows replacement: if it appended instead, "cover" would hold 8 variants,
    // not 4.
    Actor::LoadTalks();
    ASSERT_EQ(Actor::TalkTable().size(), 3u);
    const Actor::eTalkPhrase& cover = Actor::TalkTable().at(eTag("cover"));
    EXPECT_EQ(cover.variants.at(eTag("demo")).size(), 4u) << "two blocks, one phrase, read once";
    EXPECT_EQ(Actor::TalkTable().at(eTag("never")).freq, 0.0f);
}

TEST_F(Talk, TheVoiceNumberPicksItsVoiceAmongTheLanguagesVariants)
{
    Add("/set/talk.set", kVoices);
    Actor::LoadTalks();
    const eTag demo("demo");
    // Voices 1 to 3: voice number 7 wants 7 mod 3 + 1 = 2; -1 wants 0 + 1.
    for (int i = 0; i < 20; ++i) {
        const Actor::eTalkVariant* seven = Actor::ChooseTalkVariant(eTag("cover"), demo, 7);
        ASSERT_NE(seven, nullptr);
        // Both "two a" and "two b" have voice 2, so only the voice is checked, not the text.
        EXPECT_EQ(seven->voice, 2);
    }
    // Voice number 3 wants 3 mod 3 + 1 = 1, and a single variant has that voice, so its text can
    // be checked exactly.
    const Actor::eTalkVariant* first = Actor::ChooseTalkVariant(eTag("cover"), demo, 3);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->text, "one");
    // In C++ -1 % 3 is -1, so adding 1 gives voice 0, which no variant has.
    EXPECT_EQ(Actor::ChooseTalkVariant(eTag("cover"), demo, -1), nullptr) << "no voice drawn yet: voice 0 wanted";
    EXPECT_EQ(Actor::ChooseTalkVariant(eTag("cover"), eTag("other"), 1), nullptr) << "no variants in the language";
    EXPECT_EQ(Actor::ChooseTalkVariant(eTag("missing"), demo, 1), nullptr);
    EXPECT_EQ(Actor::ChooseTalkVariant(eTag("silent"), demo, 1), nullptr) << "no positive voice: never said";
    int said = 0;
    // Voice number 0 wants 0 mod 1 + 1 = 1, which "never" does have, so a null result here comes
    // from its frequency and not from a missing voice.
    for (int i = 0; i < 50; ++i)
        said += Actor::ChooseTalkVariant(eTag("never"), demo, 0) ? 1 : 0;
    EXPECT_EQ(said, 0) << "freq 0 passes only on a draw of exactly 0";
}

TEST_F(Talk, SpeechInTheLocalScopeLeavesTheSynchronisedGeneratorAsItWas)
{
    Add("/set/talk.set", kVoices);
    Actor::LoadTalks();
    // A known seed and count make a stray draw visible: one number taken from this generator would
    // move the count off 17.
    XRnd::synced.Restore(0xCAFEu, 17);
    XRnd* before = XRnd::SetCurrent(&XRnd::synced);
    const int ring = XRndTagRing::Position();
    {
        // The inner block ends the scope object's life before the checks below, as its destructor
        // is what makes the synchronised generator current again. Voice numbers 0 to 9 reach all
        // three voices.
        const eRandom::LocalScope local;
        for (int i = 0; i < 10; ++i)
            Actor::ChooseTalkVariant(eTag("cover"), eTag("demo"), i);
        EXPECT_FALSE(XRnd::IsSyncedCurrent());
    }
    EXPECT_TRUE(XRnd::IsSyncedCurrent());
    EXPECT_EQ(XRnd::synced.Seed(), 0xCAFEu);
    EXPECT_EQ(XRnd::synced.Count(), 17u);
    EXPECT_EQ(XRndTagRing::Position(), ring) << "no tag recorded off the synchronised generator";
    // Hands back the generator that was current before the test.
    XRnd::SetCurrent(before);
}

TEST_F(Talk, ReadingErrorsNameTheFileAndLine)
{
    struct eCase
    {
        const char* text;
        const char* error;
    };
    const eCase cases[] = {
        {"{talks\n{phrase \"x\"} }", "unexpected token"},
        {"{talks\n{talk \"x\" {voice 1}} }", "unexpected token"},
        {"{talks\n{talk \"x\" {phrase {freq 1}}} }", "unexpected token"},
        {"{talks\n{talk \"x\" {phrase {loudness 1}}} }", "Invalid block identifier!"},
    };
    for (const eCase& one : cases) {
        Add("/set/talk.set", one.text);
        SCOPED_TRACE(one.text);
        // Each expectation checks one part of the message, so the failing load runs twice: once
        // for the reason, once for the file and line.
        EXPECT_FATAL(Actor::LoadTalks(), one.error);
        EXPECT_FATAL(Actor::LoadTalks(), "file \"/set/talk.set\", line 2");
    }
}

TEST_F(Talk, SituationsBelongToTheirFoldersTalkerAndSortByPriority)
{
    Add("/set/talk/demo/a_low.set", "{talk {Priority 5} {Condition}}");
    Add("/set/talk/demo/b_low.set", "{talk {Priority 5} {Timeout 2 1} {Condition}}");
    Add("/set/talk/demo/c_high.set", "{talk {Priority 9} {Immediate} {Condition {health_level 0.3}}}");
    Add("/set/talk/plain.set", "{talk {Condition {seen enemy human 3}}}");
    Actor::LoadTalkSituations();
    const uint32_t generation = Actor::TalkSituationsGeneration();
    // The folder under "/set/talk" names the talker, and "Demo" finds "demo" because case does not
    // matter. A file directly in "/set/talk" belongs to the empty tag, looked up further down.
    const Actor::eSituationList* demo = Actor::FindTalkSituations(eTag("Demo"));
    ASSERT_NE(demo, nullptr);
    ASSERT_EQ(demo->size(), 3u);
    // The highest priority comes first, although this file is the last of the three by name.
    EXPECT_EQ((*demo)[0]->name, "c_high");
    EXPECT_EQ((*demo)[1]->name, "a_low") << "equal priorities keep the load order";
    EXPECT_EQ((*demo)[2]->name, "b_low");
    EXPECT_EQ((*demo)[2]->timeout[0], 2.0f);
    EXPECT_EQ((*demo)[2]->timeout[1], 1.0f);
    EXPECT_TRUE((*demo)[0]->immediate);
    const Actor::eSituationList* plain = Actor::FindTalkSituations(eTag());
    ASSERT_NE(plain, nullptr);
    // The cast gives null if the first child is another kind of condition, so it is asserted
    // before use. In "seen enemy human 3" the words become filter bits and the number becomes the
    // count.
    const auto* seen = dynamic_cast<const Actor::eConditionSeenUnits*>((*plain)[0]->condition->children[0].get());
    ASSERT_NE(seen, nullptr);
    EXPECT_EQ(seen->filter, Actor::eConditionSeenUnits::FilterEnemy | Actor::eConditionSeenUnits::FilterHuman);
    EXPECT_EQ(seen->count, 3);
    // The generation was saved before this reload, so the two values can be compared. The list
    // pointers taken above are not used again after it.
    Actor::LoadTalkSituations();
    EXPECT_NE(Actor::TalkSituationsGeneration(), generation) << "scanners look their lists up again";
}

TEST_F(Talk, SeenWordsSetTheFilterInOrder)
{
    struct eCase
    {
        const char* words;
        int filter;
    };
    using S = Actor::eConditionSeenUnits;
    // Order matters because "enemy" replaces the filter while "tank" adds to it: "tank enemy" ends
    // as enemy alone, "enemy tank" keeps both bits. With no words the filter stays at FilterAny.
    const eCase cases[] = {
        {"", S::FilterAny},
        {"tank enemy", S::FilterEnemy},
        {"enemy tank", S::FilterEnemy | S::FilterTank},
        {"ally vehicle human", S::FilterAlly | S::FilterVehicle | S::FilterHuman},
    };
    for (const eCase& one : cases) {
        Add("/set/talk/t/s.set", std::string("{talk {Condition {seen ") + one.words + "}}}");
        Actor::LoadTalkSituations();
        const auto* seen = dynamic_cast<const Actor::eConditionSeenUnits*>(
            (*Actor::FindTalkSituations(eTag("t")))[0]->condition->children[0].get());
        ASSERT_NE(seen, nullptr);
        EXPECT_EQ(seen->filter, one.filter) << one.words;
        // No row gives a number, so the count is the default of 1.
        EXPECT_EQ(seen->count, 1);
    }
}

TEST_F(Talk, SituationFileErrorsAreFatalWithTheFile)
{
    struct eCase
    {
        const char* text;
        const char* error;
    };
    // A Condition block is required exactly once. It may be empty, so the last row fails on its
    // unknown "Loudness" block and not on the bare "{Condition}".
    const eCase cases[] = {
        {"{talk {Priority 1}}", "Condition must be defined"},
        {"{talk {Condition} {Condition}}", "Condition already defined"},
        {"{talk {Condition {loud 1}}}", "unknown talk situation condition"},
        {"{talk {Condition {seen enemy big}}}", "unexpected token"},
        {"{talk {Loudness 1} {Condition}}", "Invalid block identifier!"},
    };
    for (const eCase& one : cases) {
        Add("/set/talk/t/bad.set", one.text);
        SCOPED_TRACE(one.text);
        EXPECT_FATAL(Actor::LoadTalkSituations(), one.error);
        EXPECT_FATAL(Actor::LoadTalkSituations(), "/set/talk/t/bad.set");
    }
}

// Ids 1 to 26 bound the phrases checked here, with null expected just outside at 0 and 27.
// EXPECT_STREQ compares the characters, not the pointers.
TEST_F(Talk, EventPhrasesFollowTheirIds)
{
    EXPECT_EQ(Actor::TalkEventPhrase(0), nullptr);
    EXPECT_STREQ(Actor::TalkEventPhrase(20), "cover");
    EXPECT_STREQ(Actor::TalkEventPhrase(11), "ally die");
    EXPECT_STREQ(Actor::TalkEventPhrase(22), "inventory full");
    EXPECT_STREQ(Actor::TalkEventPhrase(26), "i am rambo");
    EXPECT_EQ(Actor::TalkEventPhrase(27), nullptr);
}

} // namespace
