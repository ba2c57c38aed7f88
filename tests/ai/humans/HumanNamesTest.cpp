// Soldier names from the language texts: the lists a nationality gets, unique
// pairs until they run out, registering saved names, a sequence of the
// generator's own that neither moves nor follows the synchronised one, the
// map's remap of a name and the editor's rename.
#include "ai/humans/eHumanNames.h"
#include "ai/humans/eHuman.h"
#include "ai/humans/eHumanBreeds.h"
#include "data/eDDABrowseItems.h"
#include "data/eDDAPack.h"
#include "data/eDDAPropertyPath.h"
#include "data/eDDAService.h"
#include "data/eDDAValue.h"
#include "data/eSDLWriter.h"
#include "io/eIOStreamMemory.h"
#include "tests/io/RepositoryTestFiles.h"
#include "tests/units/inventory/InventoryTestSupport.h"
#include "core/XRnd.h"
#include "data/eSDLReader.h"
#include "data/eText.h"
#include "io/eRepository.h"
#include "io/eResourceName.h"
#include "scene/eSceneIds.h"
#include "scene/eSceneItemRemap.h"
#include "TestSupport.h"
#include "tests/io/IOTestSupport.h"

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace {

// Gives the generator tests one small world: three first names and two last names for the
// nationality "demo", so six pairs in all. The text file goes through the repository, the language
// texts and then the generator's Load, each step reading what the one before it set up. The
// generator here is the fixture's own object, while the soldier fixtures further down work on the
// shared instance. The repository, texts, reader source and random generators are global, so they
// are reset on both sides of a test.
class HumanNames : public ::testing::Test
{
protected:
    void SetUp() override
    {
        IO::Repository::Reset();
        Lang::Reset();
        XRnd::ResetAll();
        // The reader gets its text through the repository, so this source has to be in place
        // before Lang::Load. Answering false reports that the path is not there.
        eSDLReader::SetFileSource([](const std::string& path, std::string& text) {
            if (!IO::Repository::Exists(path))
                return false;
            std::unique_ptr<IO::eStream> stream = IO::Repository::Open(path, IO::STREAM_READ);
            text.resize(size_t(stream->Size()));
            stream->Read(text.data(), text.size());
            return true;
        });
        // The raw string puts a backslash and an n into the file, and the line breaks between
        // names appear only when the text is read. The double break before Cid makes the empty
        // line, and "middle" is a key that is neither first nor last.
        const std::string key = IO::RepositoryKey("/interface/text/names.lng");
        IOTest::WriteText(key, R"({tags {"demo" {"first" "Ann\nBo\n\nCid"} {"last" "Xu\nYork"}}
                                          {"other" {"middle" "ignored"}}})");
        IO::Repository::RegisterFile(key, key);
        Lang::Load();
        // The lists are built from the loaded language texts, so this has to follow Lang::Load.
        names.Load();
    }
    void TearDown() override
    {
        names.Clear();
        // The file source is global and would otherwise go on answering readers of later tests
        // from this fixture's repository.
        eSDLReader::ResetFileSource();
        IO::Repository::Reset();
        Lang::Reset();
        XRnd::ResetAll();
    }
    // As a member it exists before SetUp writes the text file and goes only after TearDown has
    // run.
    IOTest::ScratchFolder scratch;
    Human::eNameGenerator names;
    const eTag demo{"demo"};
};

TEST_F(HumanNames, ListsComeFromTheTextsLineByLine)
{
    // The lists are answered by pointer and dereferenced below, so a null has to stop the test
    // here.
    ASSERT_NE(names.FirstNames(demo), nullptr);
    EXPECT_EQ(*names.FirstNames(demo), (std::vector<std::string>{"Ann", "Bo", "Cid"})) << "the empty line is skipped";
    EXPECT_EQ(*names.LastNames(demo), (std::vector<std::string>{"Xu", "York"}));
    EXPECT_EQ(names.ListNationalities(), std::vector<std::string>{"demo"}) << "a key of neither kind is ignored";
    // Loading draws nothing: the seed is still the starting value, which is also the one
    // ePlainNames begins with.
    EXPECT_EQ(names.Seed(), 0x12345678u);
}

TEST_F(HumanNames, ThreeByTwoListsGiveSixUniqueNamesThenNone)
{
    // Three first names times two last names give six pairs, so six insertions must all be new and
    // the seventh request must come back invalid.
    std::set<std::pair<int, int>> seen;
    for (int i = 0; i < 6; ++i) {
        const Human::eName name = names.Allocate(demo);
        ASSERT_TRUE(name.IsValid()) << i;
        EXPECT_TRUE(seen.insert({name.first, name.last}).second) << "pairs never repeat";
    }
    EXPECT_FALSE(names.Allocate(demo).IsValid());
    // A nationality without lists gives an invalid name too, the same answer as lists that have
    // run out.
    EXPECT_FALSE(names.Allocate(eTag("nowhere")).IsValid());
}

TEST_F(HumanNames, RegisterAnswersEachCase)
{
    // The indices would fit the demo lists, so only the nationality can be what is refused.
    EXPECT_EQ(names.Register({1, 1, 1}, eTag("nowhere")), Human::eNameGenerator::NoLists);
    // Valid first indices run from 0 to 2 and last ones from 0 to 1, so 3 is one past the end; the
    // next line tries a negative index.
    EXPECT_EQ(names.Register({3, 0, 1}, demo), Human::eNameGenerator::OutOfRange);
    EXPECT_EQ(names.Register({0, -1, 1}, demo), Human::eNameGenerator::OutOfRange);
    EXPECT_EQ(names.Register({2, 1, 1}, demo), Human::eNameGenerator::Registered);
    EXPECT_EQ(names.Register({2, 1, 1}, demo), Human::eNameGenerator::AlreadyUsed);
    // Registering the same pair twice is refused until it is released, so the third attempt
    // succeeds again.
    names.Release({2, 1, 1}, demo);
    EXPECT_EQ(names.Register({2, 1, 1}, demo), Human::eNameGenerator::Registered);
    EXPECT_EQ(names.GetNames({2, 1, 1}, demo), std::make_pair(std::string("Cid"), std::string("York")));
}

TEST_F(HumanNames, NamesRepeatWhateverTheSynchronisedGeneratorDid)
{
    std::vector<std::pair<int, int>> first;
    // A seed and a count chosen for the test make it visible if an allocation draws from this
    // generator while it is the current one.
    XRnd::synced.Restore(77u, 5);
    XRnd::SetCurrent(&XRnd::synced);
    for (int i = 0; i < 4; ++i) {
        const Human::eName name = names.Allocate(demo);
        first.push_back({name.first, name.last});
    }
    EXPECT_EQ(XRnd::synced.Seed(), 77u) << "the synchronised sequence is left as it was";
    EXPECT_EQ(XRnd::synced.Count(), 5u);
    // Nine draws move the current, synchronised generator well away from where the first run found
    // it, so a name sequence that followed it would come out different below.
    for (int i = 0; i < 9; ++i)
        XRnd::Draw("rnd:test");
    // Loading again frees the four taken pairs and puts the generator's own seed back to its
    // start. Both are needed for the same four names: a later seed or a used pair would change the
    // walk.
    names.Clear();
    names.Load();
    for (int i = 0; i < 4; ++i) {
        const Human::eName name = names.Allocate(demo);
        EXPECT_EQ(std::make_pair(name.first, name.last), first[size_t(i)]) << i;
    }
    XRnd::SetCurrent(&XRnd::local);
}

// A copy looks its lists up in its own map: a copy made after a lookup
// takes pairs from its own rows, never from its original's.
TEST_F(HumanNames, ACopyTakesPairsFromItsOwnLists)
{
    ASSERT_TRUE(names.Allocate(demo).IsValid());
    Human::eNameGenerator copy(names);
    int copied = 0, original = 0;
    // The copy is emptied first: if it marked pairs in its original's rows, the original would
    // have none left to give and its count below would be 0.
    while (copy.Allocate(demo).IsValid())
        ++copied;
    while (names.Allocate(demo).IsValid())
        ++original;
    EXPECT_EQ(copied, 5) << "six pairs, one taken before the copy";
    EXPECT_EQ(original, 5) << "the copy's names left the original's pairs free";
}

// A name is drawn as a local scope seeded with the generator's own seed
// would draw it: with the local instance current it is left as it was; with
// the synchronised one current the local one ends two steps on that sequence.
TEST_F(HumanNames, TheLocalGeneratorEndsWhereALocalScopeLeavesIt)
{
    // Seed 5 and count 9 are marks to recognise: the first allocation must leave both, since the
    // local instance is the current one.
    XRnd::local.Restore(5u, 9);
    names.Allocate(demo);
    EXPECT_EQ(XRnd::local.Seed(), 5u);
    EXPECT_EQ(XRnd::local.Count(), 9u);
    XRnd::SetCurrent(&XRnd::synced);
    names.Allocate(demo);
    XRnd::SetCurrent(&XRnd::local);
    // An allocation takes two steps, one for the first name it starts from and one for the last.
    // The local instance therefore ends on the generator's own seed, with its count up from 9 to
    // 11.
    EXPECT_EQ(XRnd::local.Seed(), names.Seed());
    EXPECT_EQ(XRnd::local.Count(), 11u);
}

// Whichever generator is current, the synchronised one keeps its seed and
// count while the name generator's own sequence moves on.
TEST_F(HumanNames, TheSynchronisedGeneratorNeverMovesWhicheverIsCurrent)
{
    for (XRnd* current : {&XRnd::local, &XRnd::synced}) {
        SCOPED_TRACE(current == &XRnd::local ? "local current" : "synchronised current");
        // Restored in each pass, so the second pass does not rest on what the first one left.
        XRnd::synced.Restore(77u, 3);
        const uint32_t before = names.Seed();
        XRnd::SetCurrent(current);
        EXPECT_TRUE(names.Allocate(demo).IsValid());
        EXPECT_EQ(&XRnd::Current(), current) << "the current generator stays current";
        // Undone before the remaining checks, so that neither the next pass nor a later test
        // starts with the synchronised generator current.
        XRnd::SetCurrent(&XRnd::local);
        EXPECT_NE(names.Seed(), before) << "its own sequence moved on";
        EXPECT_EQ(XRnd::synced.Seed(), 77u);
        EXPECT_EQ(XRnd::synced.Count(), 3u);
    }
}

// The plain walk the generator's word scan replaces: pairs in order from the
// drawn start, first names outermost, both wrapping, one flag at a time.
class ePlainNames
{
public:
    // One flag for each pair, laid out row by row with the first name as the row: with 65 last
    // names the pair (1, 2) is flag 67.
    ePlainNames(int firsts, int lasts) : m_firsts(firsts), m_lasts(lasts), m_used(size_t(firsts * lasts)) {}
    // The walk tries each pair once at most. With 3 x 2 lists and a start of (2, 1) the order is
    // (2, 1), (2, 0), (0, 1), (0, 0), (1, 1), (1, 0). When all are used it answers (-1, -1), the
    // pair an invalid name carries.
    std::pair<int, int> Allocate()
    {
        XRnd own;
        own.SetSeed(m_seed);
        // The first name's start is drawn before the last name's; swapping the two steps would
        // give other pairs from the same seed.
        const int f0 = int(own.Step() % uint32_t(m_firsts)), l0 = int(own.Step() % uint32_t(m_lasts));
        // Stored before the walk, so the sequence moves on by two steps even when no pair is free.
        // The generator must do the same, or the two would part at the first allocation after a
        // full list.
        m_seed = own.Seed();
        for (int c = 0; c < m_firsts; ++c)
            for (int i = 0; i < m_lasts; ++i) {
                const int f = (c + f0) % m_firsts, l = (i + l0) % m_lasts;
                if (!m_used[size_t(f * m_lasts + l)]) {
                    m_used[size_t(f * m_lasts + l)] = true;
                    return {f, l};
                }
            }
        return {-1, -1};
    }
    // Answers whether the pair was free. It checks no range, so callers pass indices inside the
    // lists.
    bool Register(int f, int l)
    {
        if (m_used[size_t(f * m_lasts + l)])
            return false;
        // The assignment yields the true it has just stored, so one line both marks the pair and
        // answers.
        return m_used[size_t(f * m_lasts + l)] = true;
    }
    void Release(int f, int l) { m_used[size_t(f * m_lasts + l)] = false; }

private:
    int m_firsts, m_lasts;
    std::vector<bool> m_used;
    // Has to equal the seed the generator has after Load, as both must start on the same sequence.
    uint32_t m_seed = 0x12345678u;
};

// Lists of every shape around a word's width, filled past full with names
// given back and saved names registered between: each answer is the plain
// walk's.
TEST_F(HumanNames, AllocationMatchesThePlainWalkOverListShapes)
{
    // Last name counts of 63, 64 and 65 lie just below, at and above 64, and 130 is two times 64
    // with 2 left over. One-element lists check the wrapping where there is nothing to wrap to.
    const std::pair<int, int> shapes[] = {{1, 1}, {3, 2}, {1, 64}, {2, 65}, {64, 1}, {5, 63}, {7, 130}, {100, 100}};
    for (const auto& [firsts, lasts] : shapes) {
        std::string first, last;
        // The doubled backslash writes the two characters of the escape into the file: three first
        // names become F0\nF1\nF2, which the reader splits into lines.
        for (int i = 0; i < firsts; ++i)
            first += (i ? "\\n" : "") + std::string("F") + std::to_string(i);
        for (int i = 0; i < lasts; ++i)
            last += (i ? "\\n" : "") + std::string("L") + std::to_string(i);
        const std::string key = IO::RepositoryKey("/interface/text/names.lng");
        IOTest::WriteText(key, "{tags {\"demo\" {\"first\" \"" + first + "\"} {\"last\" \"" + last + "\"}}}");
        Lang::Reset();
        Lang::Load();
        // There is no Clear between shapes: Load alone must replace the lists, drop the used flags
        // of the last shape and restart the seed, or the fresh plain walk would disagree.
        names.Load();
        // Shows that the new text arrived, before thousands of steps are compared against lists of
        // the wrong shape.
        ASSERT_EQ(names.LastNames(demo)->size(), size_t(lasts));
        ePlainNames plain(firsts, lasts);
        // The pairs taken at the moment, each once, so a release always gives back a pair that
        // both sides have marked.
        std::vector<std::pair<int, int>> held;
        // A small fixed sequence of the test's own chooses the operations: each run does the same
        // ones, and no game generator is touched for it. The unsigned product simply wraps.
        uint32_t pick = 99;
        // There are 40 steps more than pairs, so the 1 x 1 shape gets 41 steps for its single pair
        // and must answer many requests while it is full.
        const int steps = firsts * lasts + 40;
        for (int step = 0; step < steps; ++step) {
            pick = pick * 1103515245u + 12345u;
            SCOPED_TRACE(std::to_string(firsts) + " x " + std::to_string(lasts) + " step " + std::to_string(step));
            // With nothing held there is nothing to give back; the remainder 0 then falls through
            // to the allocation at the end.
            if (pick % 7 == 0 && !held.empty()) {
                // The index comes from higher bits, as the low bits of such a sequence repeat
                // after short periods.
                const size_t at = (pick >> 8) % held.size();
                names.Release({held[at].first, held[at].second, 1}, demo);
                plain.Release(held[at].first, held[at].second);
                held.erase(held.begin() + long(at));
            } else if (pick % 7 == 1) {
                // Both indices are reduced to the lists' sizes, so the only answers possible below
                // are Registered and AlreadyUsed.
                const int f = int((pick >> 8) % uint32_t(firsts)), l = int((pick >> 20) % uint32_t(lasts));
                const bool registered = names.Register({f, l, 1}, demo) == Human::eNameGenerator::Registered;
                ASSERT_EQ(registered, plain.Register(f, l));
                // A refused pair already stands in the list; adding it again would later release
                // it twice.
                if (registered)
                    held.push_back({f, l});
            } else {
                const Human::eName name = names.Allocate(demo);
                const std::pair<int, int> expected = plain.Allocate();
                // This compares failures as well: with all pairs used, both sides must answer (-1,
                // -1).
                ASSERT_EQ(std::make_pair(name.first, name.last), expected);
                if (name.IsValid())
                    held.push_back(expected);
            }
        }
    }
}

// Soldiers taking names from a scene's lists as their breed is applied.
class SoldierNames : public InventoryTest::eInventoryFixture
{
protected:
    void SetUp() override
    {
        eInventoryFixture::SetUp();
        Lang::Reset();
        // The ability kinds are registered before LoadGameData reads the ability set, and TearDown
        // releases the two in the opposite order.
        Human::RegisterAbilityKinds();
        Put("/set/ability/demo.set", "{health {level \"tough\" 2}}");
        Put("/set/breed/private.set", "{breed {nationality \"demo\"}}");
        // No lists exist for "elsewhere", so soldiers of this breed stand for an unknown
        // nationality.
        Put("/set/breed/stranger.set", "{breed {nationality \"elsewhere\"}}");
        // Two first names and one last name leave only (0, 0) Ann Xu and (1, 0) Bo Xu. With so
        // few, a test can say which name must be left over.
        Put("/interface/text/names.lng", R"({tags {"demo" {"first" "Ann\nBo"} {"last" "Xu"}}})");
        Human::LoadGameData();
        Lang::Load();
        // Soldiers take their names from the shared instance, so that one is loaded here, and
        // TearDown must clear it for the tests that follow.
        Human::eNameGenerator::Instance().Load();
    }
    void TearDown() override
    {
        Human::eNameGenerator::Instance().Clear();
        Human::ReleaseGameData();
        Human::ReleaseAbilityKinds();
        Lang::Reset();
        eInventoryFixture::TearDown();
    }
    // Makes a soldier the way a load does: the saved name is read first, then the breed is
    // applied, which settles the name. Without a valid saved name he gets a free pair, if there is
    // one.
    eHuman& Man(const char* breed, const Human::eName& saved = Human::eName())
    {
        // The counter gives each soldier a prototype name of his own within the test.
        const std::string name = "named_" + std::to_string(++men);
        eGameEntity* prototype = Define(name, "{human {Skeleton \"/mesh/t/soldier.bone\"} {Props \"human\"}}");
        eRefPtr<eGameEntity> made = Spawn(*prototype, Vector3(100, 50, 0));
        // The local pointer ends with this method; the list of spawned entities is what the
        // returned reference relies on.
        InventoryTest::Spawned().emplace_back(made.Get());
        eHuman* human = dynamic_cast<eHuman*>(made.Get());
        EXPECT_NE(human, nullptr);
        if (saved.IsValid()) {
            // The saved form is two indices and a word only for shared names: {1, 0, 1} becomes "1
            // 0" and {1, 0, 0} becomes "1 0 not_unique".
            const std::string text = std::to_string(saved.first) + " " + std::to_string(saved.last) +
                                     (saved.unique ? "" : " not_unique");
            eSDLReader reader(eSDLSource{text});
            human->ReadNameId(reader);
        }
        // The saved name has to be read by now, because applying the breed is what registers or
        // replaces it.
        human->SetBreed(eTag(breed), 0);
        return *human;
    }
    int men = 0;
};

TEST_F(SoldierNames, ATakenSavedNameIsReplacedUnlessSharedAndUnknownNationsGetNone)
{
    TestSupport::LogCapture log;
    // The order of the soldiers matters: the first holds Bo Xu, the second is pushed on to Ann Xu,
    // the third only shares, and so the fourth finds both pairs used.
    eHuman& first = Man("private", {1, 0, 1});
    EXPECT_EQ(first.GetFullName(), "Bo Xu") << "the saved name is registered";
    eHuman& unique = Man("private", {1, 0, 1});
    EXPECT_EQ(unique.GetFullName(), "Ann Xu") << "taken: a new one";
    EXPECT_TRUE(log.Contains("Name \"Bo Xu\" for"));
    eHuman& shared = Man("private", {1, 0, 0});
    EXPECT_EQ(shared.GetFullName(), "Bo Xu") << "not_unique keeps the shared name";
    eHuman& last = Man("private");
    EXPECT_FALSE(last.GetNameId().IsValid()) << "two names, both used";
    EXPECT_TRUE(log.Contains("Can't allocate name for"));
    eHuman& stranger = Man("stranger");
    EXPECT_FALSE(stranger.GetNameId().IsValid());
    EXPECT_TRUE(log.Contains("Unknown nationality for"));

    // Applying the breed again keeps the soldier's own name.
    first.SetBreed(eTag("private"), eHuman::BreedRefresh);
    EXPECT_EQ(first.GetFullName(), "Bo Xu");
}

// A removed soldier gives his pair back; one who only shared a pair frees
// nothing, its holder still has it.
TEST_F(SoldierNames, ARemovedSoldierGivesHisNameBackButASharerDoesNot)
{
    TestSupport::LogCapture log;
    eHuman& holder = Man("private");
    eHuman& other = Man("private");
    ASSERT_TRUE(holder.GetNameId().IsValid());
    ASSERT_TRUE(other.GetNameId().IsValid());
    const std::string held = holder.GetFullName();
    // Same pair with the flag cleared: the next soldier carries the holder's name without owning
    // it.
    Human::eName shared = holder.GetNameId();
    shared.unique = 0;
    eHuman& sharer = Man("private", shared);
    EXPECT_EQ(sharer.GetFullName(), held);
    sharer.Finalize();
    // Both pairs still have their owners, so a new soldier gets a name only if the sharer's
    // removal wrongly freed one.
    EXPECT_FALSE(Man("private").GetNameId().IsValid()) << "the sharer freed the holder's pair";
    holder.Finalize();
    EXPECT_FALSE(holder.GetNameId().IsValid());
    // This soldier takes the pair that came back, and the one after him gets none: the removal
    // freed exactly one.
    EXPECT_EQ(Man("private").GetFullName(), held);
    EXPECT_FALSE(Man("private").GetNameId().IsValid());
}

// The map's remap table turns a name's "first last" text into another
// pair (a number it leaves out is 0) before the name is registered.
TEST_F(SoldierNames, TheMapsRemapGivesANameItsPairBeforeItIsRegistered)
{
    // The value "0" lacks its second number and so reads as (0, 0), Ann Xu; " 1 " reads as (1, 0),
    // Bo Xu. The key "-1 -1" is the text of a soldier who has no name yet.
    Put("/maps/t/remap.set", R"({item_remap {"1 0" "0"} {"-1 -1" " 1 "}})");
    Scene::ReadItemRemap("/maps/t/remap.set");
    ASSERT_EQ(Scene::ItemRemapCount(), 2u);
    eHuman& saved = Man("private", {1, 0, 0});
    EXPECT_EQ(saved.GetFullName(), "Ann Xu") << "1 0 read back as 0 and a missing 0";
    EXPECT_EQ(saved.GetNameId().unique, 0) << "he keeps his unique flag";
    eHuman& fresh = Man("private");
    EXPECT_EQ(fresh.GetFullName(), "Bo Xu") << "no name at all is a text of the table too";
    Scene::ClearItemRemap();
    // The same saved name as the first soldier's, but with the table empty it stays (1, 0). Its
    // cleared flag lets him share the pair that is already taken.
    eHuman& plain = Man("private", {1, 0, 0});
    EXPECT_EQ(plain.GetFullName(), "Bo Xu") << "outside a load the table is empty";
}

// A soldier who holds a pair and is named again gives back the pair he
// holds, not the one asked for or the one the remap table turns his into:
// else another soldier's pair is freed under him and the held one is lost.
TEST_F(SoldierNames, NamedAgainHeGivesBackThePairHeHoldsNotTheNewOne)
{
    struct Case
    {
        const char* name;
        // True asks for (0, 0), Ann's pair, outright; false names him again without a request, so
        // that his own pair goes through the remap table.
        bool request;
        const char* remap;
    };
    const Case cases[] = {
        {"a requested name", true, nullptr},
        {"a remapped name", false, R"({item_remap {"1 0" "0 0"}})"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Human::eNameGenerator& generator = Human::eNameGenerator::Instance();
        eHuman& ann = Man("private", {0, 0, 1});
        eHuman& bo = Man("private", {1, 0, 1});
        ASSERT_EQ(ann.GetFullName(), "Ann Xu");
        ASSERT_EQ(bo.GetFullName(), "Bo Xu");
        // Read only after both soldiers have their names; earlier, the table would already have
        // turned Bo's saved pair into Ann's.
        if (c.remap) {
            Put("/maps/t/remap.set", c.remap);
            Scene::ReadItemRemap("/maps/t/remap.set");
        }
        TestSupport::LogCapture log;
        // Either way he ends up wanting (0, 0), which Ann holds. He gives back (1, 0), is refused,
        // and is allocated the only free pair, which is (1, 0) again.
        if (c.request)
            bo.AssignName({0, 0, 1});
        else
            bo.AssignName();
        Scene::ClearItemRemap();
        EXPECT_TRUE(log.Contains("already assigned, trying to reassign"));
        EXPECT_EQ(ann.GetFullName(), "Ann Xu");
        EXPECT_EQ(bo.GetFullName(), "Bo Xu") << "the one pair free is the one he gave back";
        // Both pairs must still be marked. A refused registration changes nothing, so asking is
        // harmless to the soldiers.
        EXPECT_EQ(generator.Register({0, 0, 1}, eTag("demo")), Human::eNameGenerator::AlreadyUsed);
        EXPECT_EQ(generator.Register({1, 0, 1}, eTag("demo")), Human::eNameGenerator::AlreadyUsed);
        ann.ReleaseName();
        bo.ReleaseName();
        // With both names given back the test can take each pair itself, which would fail for a
        // pair left marked without an owner.
        EXPECT_EQ(generator.Register({0, 0, 1}, eTag("demo")), Human::eNameGenerator::Registered);
        EXPECT_EQ(generator.Register({1, 0, 1}, eTag("demo")), Human::eNameGenerator::Registered)
            << "no pair is left taken by nobody";
        // Undoes the test's own registrations, so the next case can again give both saved pairs to
        // its soldiers.
        generator.Release({0, 0, 1}, eTag("demo"));
        generator.Release({1, 0, 1}, eTag("demo"));
    }
}

// The editor's rename: the unique holder of the requested name gives it up
// and takes a new one; a sharer keeps it; an invalid request changes nothing.
TEST_F(SoldierNames, ChangeNameTakesTheNameFromItsUniqueHolderWhoGetsANewOne)
{
    // The two soldiers use up both pairs, so a rename to the other's name can only end in a swap.
    eHuman& holder = Man("private");
    eHuman& renamed = Man("private");
    const Human::eName wanted = holder.GetNameId();
    ASSERT_TRUE(wanted.IsValid());
    const std::string held = holder.GetFullName(), own = renamed.GetFullName();
    ASSERT_NE(held, own);
    Human::eName shared = wanted;
    shared.unique = 0;
    eHuman& sharer = Man("private", shared);
    ASSERT_EQ(sharer.GetFullName(), held);
    const uint16_t ids[] = {0xF901, 0xF902, 0xF903};
    // All three are entered as actors for the rename, and the ids are erased at the end because
    // they refer to soldiers of this test alone.
    Scene::SetActorById(ids[0], &holder);
    Scene::SetActorById(ids[1], &renamed);
    Scene::SetActorById(ids[2], &sharer);

    TestSupport::LogCapture log;
    renamed.ChangeName(Human::eName());
    EXPECT_TRUE(log.Contains("Can't change name for human : "));
    EXPECT_EQ(renamed.GetFullName(), own) << "an invalid request changes nothing";

    renamed.ChangeName(wanted);
    EXPECT_EQ(renamed.GetFullName(), held);
    EXPECT_TRUE(log.Contains("Reassigning name \"" + held + "\" for human : "));
    EXPECT_EQ(holder.GetFullName(), own) << "the holder got the one pair left free";
    EXPECT_EQ(sharer.GetFullName(), held) << "a sharer keeps the shared name";
    // The pair changed hands without becoming free: the registration is refused because the
    // renamed soldier owns it now.
    EXPECT_EQ(Human::eNameGenerator::Instance().Register(wanted, eTag("demo")),
              Human::eNameGenerator::AlreadyUsed);
    for (uint16_t id : ids)
        Scene::EraseActorById(id);
}

TEST_F(SoldierNames, TheSavedFormReadsBackAndRefusesOtherWords)
{
    eHuman& man = Man("private", {1, 0, 0});
    eSDLReader bad(eSDLSource{"1 0 shared"});
    // After the two indices only the word not_unique is accepted; another word ends the game
    // instead of being skipped.
    EXPECT_FATAL(man.ReadNameId(bad), "unexpected token");
    eSDLReader good(eSDLSource{"0 0"});
    man.ReadNameId(good);
    EXPECT_EQ(man.GetNameId().first, 0);
    // He was made with the flag cleared, so reading a form without the word must set it to 1, not
    // leave it as it was.
    EXPECT_EQ(man.GetNameId().unique, 1);
}

// The editor's section "name": choices from the soldier's nationality, and
// each set renames him through ChangeName with the other two values kept.
class SoldierNameSection : public SoldierNames
{
protected:
    // The base loads its 2 x 1 lists first. They are then replaced by 3 x 2 ones, which leave
    // enough free pairs for a displaced holder; the base's TearDown clears these as well.
    void SetUp() override
    {
        SoldierNames::SetUp();
        Put("/interface/text/names.lng", R"({tags {"demo" {"first" "Ann\nBo\nCid"} {"last" "Xu\nYork"}}})");
        Human::eNameGenerator::Instance().Clear();
        Lang::Reset();
        Lang::Load();
        Human::eNameGenerator::Instance().Load();
    }
    static DDA::ePropertyPath Path(const char* where)
    {
        DDA::ePropertyPath path(where);
        path.SetTrailing(false);
        return path;
    }
    // Joins the choices with single spaces, as in "Ann Bo Cid"; a property that offers none gives
    // an empty string.
    static std::string Choices(eHuman& man, const char* where)
    {
        DDA::eValue value;
        EXPECT_TRUE(DDA::GetProperty(man, Path(where), value, nullptr)) << where;
        const DDA::eBrowseItems& items = DDA::GetBrowseItems(value.attributes, 0);
        std::string listed;
        for (int i = 0; i < items.Size(); ++i)
            listed += std::string(i ? " " : "") + items.Text(i);
        return listed;
    }
    static int Get(eHuman& man, const char* where)
    {
        DDA::eValue value;
        EXPECT_TRUE(DDA::GetProperty(man, Path(where), value, nullptr)) << where;
        // Neither an index nor the -1 of a missing name, so a value that was not unpacked shows up
        // in the comparison.
        int number = -2;
        // The flag travels as a bool and the two indices as int, so it is unpacked by its own type
        // and turned into 0 or 1; Set packs by the same split.
        if (std::string(where) == "name/unique") {
            bool flag = false;
            DDA::Unpack(flag, value);
            number = flag ? 1 : 0;
        } else {
            DDA::Unpack(number, value);
        }
        return number;
    }
    static void Set(eHuman& man, const char* where, int number)
    {
        DDA::eValue value;
        if (std::string(where) == "name/unique")
            DDA::Pack(number != 0, value);
        else
            DDA::Pack(number, value);
        EXPECT_TRUE(DDA::SetProperty(man, Path(where), value, nullptr)) << where;
    }
};

TEST_F(SoldierNameSection, ASetRenamesWithTheOtherValuesKeptAndTakesThePairFromItsUniqueHolder)
{
    struct Case
    {
        const char* name;
        Human::eName holder, renamed;
        const char* property;
        int value;
        const char* becomes;   // his full name afterwards (null: a newly allocated one)
        int unique;            // his unique flag afterwards
        bool holderRenamed;    // the holder of (0, 0) gave his pair up
        const char* logged;    // a warning the set gives, or null
    };
    // The holder starts on (0, 0) in each row. In the first, (1, 1) with first set to 2 becomes
    // (2, 1), Cid York. In the third, (1, 0) becomes (0, 0) and displaces a unique holder. In the
    // fourth the holder's flag is 0, so he is not displaced and the renamed soldier gets another
    // pair. In the last, 7 is outside three first names, so a new pair is allocated.
    const Case cases[] = {
        {"first name changed, pair free", {0, 0, 1}, {1, 1, 1}, "name/first", 2, "Cid York", 1, false, nullptr},
        {"last name changed, pair free", {0, 0, 1}, {1, 1, 1}, "name/last", 0, "Bo Xu", 1, false, nullptr},
        {"the unique holder's pair", {0, 0, 1}, {1, 0, 1}, "name/first", 0, "Ann Xu", 1, true,
         "Reassigning name \"Ann Xu\" for human : "},
        {"a holder without the unique flag keeps it", {0, 0, 0}, {0, 1, 1}, "name/last", 0, nullptr, 1, false,
         "already assigned, trying to reassign"},
        {"unique cleared keeps the pair", {0, 0, 1}, {1, 1, 1}, "name/unique", 0, "Bo York", 0, false, nullptr},
        {"not unique, onto a unique holder's pair", {0, 0, 1}, {0, 1, 0}, "name/last", 0, "Ann Xu", 0, true,
         "Reassigning name \"Ann Xu\" for human : "},
        {"an index out of the lists", {0, 0, 1}, {1, 1, 1}, "name/first", 7, nullptr, 1, false,
         "Incorrect name for"},
    };
    uint16_t id = 0xF910;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        eHuman& holder = Man("private", c.holder);
        eHuman& renamed = Man("private", c.renamed);
        const std::string held = holder.GetFullName();
        ASSERT_EQ(held, "Ann Xu");
        // Elements of a braced list are evaluated from left to right, so the holder gets the lower
        // id; counting on keeps the ids of different cases apart.
        const uint16_t ids[] = {id++, id++};
        Scene::SetActorById(ids[0], &holder);
        Scene::SetActorById(ids[1], &renamed);
        ASSERT_EQ(Get(renamed, "name/first"), c.renamed.first);
        ASSERT_EQ(Get(renamed, "name/unique"), c.renamed.unique);

        TestSupport::LogCapture log;
        Set(renamed, c.property, c.value);
        if (c.becomes)
            EXPECT_EQ(renamed.GetFullName(), c.becomes);
        else {
            EXPECT_TRUE(renamed.GetNameId().IsValid()) << "a new name was allocated";
            // Which pair he gets is up to the allocation; it only must not be the holder's, which
            // is still taken.
            EXPECT_NE(renamed.GetFullName(), held);
        }
        EXPECT_EQ(renamed.GetNameId().unique, c.unique);
        if (c.logged)
            EXPECT_TRUE(log.Contains(c.logged)) << c.logged;
        if (c.holderRenamed) {
            EXPECT_TRUE(holder.GetNameId().IsValid());
            EXPECT_NE(holder.GetFullName(), held) << "the holder took another pair";
            // The displaced holder must have been given a free pair, not the one just taken from
            // him.
            EXPECT_NE(holder.GetFullName(), renamed.GetFullName());
        } else {
            EXPECT_EQ(holder.GetFullName(), held) << "the holder keeps his name";
        }
        EXPECT_EQ(Get(renamed, "name/first"), renamed.GetNameId().first) << "a get reads the new pair";
        EXPECT_EQ(Get(renamed, "name/last"), renamed.GetNameId().last);

        // Both pairs held stay taken; once given back, nothing is left taken by nobody.
        Human::eNameGenerator& generator = Human::eNameGenerator::Instance();
        holder.ReleaseName();
        renamed.ReleaseName();
        // All six pairs are tried. Each is released straight after it was registered, so the next
        // case starts with every pair free.
        for (int f = 0; f < 3; ++f)
            for (int l = 0; l < 2; ++l) {
                EXPECT_EQ(generator.Register({f, l, 1}, eTag("demo")), Human::eNameGenerator::Registered) << f << l;
                generator.Release({f, l, 1}, eTag("demo"));
            }
        for (uint16_t erased : ids)
            Scene::EraseActorById(erased);
    }
}

TEST_F(SoldierNameSection, TheChoicesAreTheNationalitysListsAndNoneWithoutLists)
{
    eHuman& man = Man("private");
    EXPECT_EQ(Choices(man, "name/first"), "Ann Bo Cid");
    EXPECT_EQ(Choices(man, "name/last"), "Xu York");

    TestSupport::LogCapture log;
    eHuman& stranger = Man("stranger");
    EXPECT_EQ(Choices(stranger, "name/first"), "");
    EXPECT_EQ(Choices(stranger, "name/last"), "");
    // Without lists the set ends in the same warning as an invalid request to ChangeName, and he
    // stays without a name.
    Set(stranger, "name/first", 0);
    EXPECT_FALSE(stranger.GetNameId().IsValid()) << "no lists: no name to take";
    EXPECT_TRUE(log.Contains("Can't change name for human : "));
}

// The section never goes into the entity's saved properties: the name is
// written once, as "NameId".
TEST_F(SoldierNameSection, TheSectionIsNotWrittenWithTheProperties)
{
    eHuman& man = Man("private", {2, 1, 0});
    ASSERT_EQ(man.GetFullName(), "Cid York");
    IO::eMemoryStream stream;
    {
        // The writer is closed and gone before the stream's bytes are looked at.
        eSDLWriter writer(stream);
        DDA::SaveAll(man, writer);
        writer.Close();
    }
    const std::string text(reinterpret_cast<const char*>(stream.GetData()), size_t(stream.GetLength()));
    // Shows that something was written at all; on empty text the two checks below would pass
    // without meaning anything.
    ASSERT_NE(text.find("breed"), std::string::npos) << "the properties were written: " << text;
    EXPECT_EQ(text.find("first"), std::string::npos) << text;
    EXPECT_EQ(text.find("unique"), std::string::npos) << text;
}

} // namespace
