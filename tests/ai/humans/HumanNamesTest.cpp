// Soldier names from the language texts: the lists a nationality gets, unique
// pairs until they run out, registering saved names, and a sequence of the
// generator's own that neither moves nor follows the synchronised one.
#include "ai/humans/eHumanNames.h"
#include "core/XRnd.h"
#include "data/eSDLReader.h"
#include "data/eText.h"
#include "io/eRepository.h"
#include "io/eResourceName.h"
#include "TestSupport.h"
#include "tests/io/IOTestSupport.h"

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace {

class HumanNames : public ::testing::Test
{
protected:
    void SetUp() override
    {
        IO::Repository::Reset();
        Lang::Reset();
        XRnd::ResetAll();
        eSDLReader::SetFileSource([](const std::string& path, std::string& text) {
            if (!IO::Repository::Exists(path))
                return false;
            std::unique_ptr<IO::eStream> stream = IO::Repository::Open(path, IO::STREAM_READ);
            text.resize(size_t(stream->Size()));
            stream->Read(text.data(), text.size());
            return true;
        });
        const std::string key = IO::RepositoryKey("/interface/text/names.lng");
        IOTest::WriteText(key, R"({tags {"demo" {"first" "Ann\nBo\n\nCid"} {"last" "Xu\nYork"}}
                                          {"other" {"middle" "ignored"}}})");
        IO::Repository::RegisterFile(key, key);
        Lang::Load();
        names.Load();
    }
    void TearDown() override
    {
        names.Clear();
        eSDLReader::ResetFileSource();
        IO::Repository::Reset();
        Lang::Reset();
        XRnd::ResetAll();
    }
    IOTest::ScratchFolder scratch;
    Human::eNameGenerator names;
    const eTag demo{"demo"};
};

TEST_F(HumanNames, ListsComeFromTheTextsLineByLine)
{
    ASSERT_NE(names.FirstNames(demo), nullptr);
    EXPECT_EQ(*names.FirstNames(demo), (std::vector<std::string>{"Ann", "Bo", "Cid"})) << "the empty line is skipped";
    EXPECT_EQ(*names.LastNames(demo), (std::vector<std::string>{"Xu", "York"}));
    EXPECT_EQ(names.ListNationalities(), std::vector<std::string>{"demo"}) << "a key of neither kind is ignored";
    EXPECT_EQ(names.Seed(), 0x12345678u);
}

TEST_F(HumanNames, ThreeByTwoListsGiveSixUniqueNamesThenNone)
{
    std::set<std::pair<int, int>> seen;
    for (int i = 0; i < 6; ++i) {
        const Human::eName name = names.Allocate(demo);
        ASSERT_TRUE(name.IsValid()) << i;
        EXPECT_TRUE(seen.insert({name.first, name.last}).second) << "pairs never repeat";
    }
    EXPECT_FALSE(names.Allocate(demo).IsValid());
    EXPECT_FALSE(names.Allocate(eTag("nowhere")).IsValid());
}

TEST_F(HumanNames, RegisterAnswersEachCase)
{
    EXPECT_EQ(names.Register({1, 1, 1}, eTag("nowhere")), Human::eNameGenerator::NoLists);
    EXPECT_EQ(names.Register({3, 0, 1}, demo), Human::eNameGenerator::OutOfRange);
    EXPECT_EQ(names.Register({0, -1, 1}, demo), Human::eNameGenerator::OutOfRange);
    EXPECT_EQ(names.Register({2, 1, 1}, demo), Human::eNameGenerator::Registered);
    EXPECT_EQ(names.Register({2, 1, 1}, demo), Human::eNameGenerator::AlreadyUsed);
    names.Release({2, 1, 1}, demo);
    EXPECT_EQ(names.Register({2, 1, 1}, demo), Human::eNameGenerator::Registered);
    EXPECT_EQ(names.GetNames({2, 1, 1}, demo), std::make_pair(std::string("Cid"), std::string("York")));
}

TEST_F(HumanNames, NamesRepeatWhateverTheSynchronisedGeneratorDid)
{
    std::vector<std::pair<int, int>> first;
    XRnd::synced.Restore(77u, 5);
    XRnd::SetCurrent(&XRnd::synced);
    for (int i = 0; i < 4; ++i) {
        const Human::eName name = names.Allocate(demo);
        first.push_back({name.first, name.last});
    }
    EXPECT_EQ(XRnd::synced.Seed(), 77u) << "the synchronised sequence is left as it was";
    EXPECT_EQ(XRnd::synced.Count(), 5u);
    for (int i = 0; i < 9; ++i)
        XRnd::Draw("rnd:test");
    names.Clear();
    names.Load();
    for (int i = 0; i < 4; ++i) {
        const Human::eName name = names.Allocate(demo);
        EXPECT_EQ(std::make_pair(name.first, name.last), first[size_t(i)]) << i;
    }
    XRnd::SetCurrent(&XRnd::local);
}

} // namespace
