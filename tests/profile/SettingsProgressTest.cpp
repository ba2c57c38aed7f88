// The interface settings and the game progress: overlays over the default
// profile, lists by path, the dropped passwords, mission results and times.
#include "ProfileFixture.h"

#include "data/eDDAIdList.h"
#include "data/eDDAPack.h"
#include "data/eDDAParameter.h"
#include "data/eDDAPropertyPath.h"
#include "data/eDDAService.h"
#include "data/eDDATypeRegistry.h"
#include "data/eDDAValue.h"
#include "profile/eGameProgress.h"
#include "profile/eSettings.h"

namespace {

using namespace ProfileTest;

// Tests two option records, the interface settings and the game progress, without starting a
// profile. Load puts a player's text over the built-in default in the live record, the test reads
// or changes that record, and Saved writes it out and returns the text. A round trip registers the
// written file and loads it again. The live records and the time source outlive a test, so Load
// begins from a fresh record and the time source is cleared on both sides.
class SettingsAndProgress : public Fixture
{
protected:
    void SetUp() override
    {
        // The base comes first, because the mount reads the game folder that it prepares.
        Fixture::SetUp();
        IO::MountRoot(std::string(), -1);
        User::SetTimeSource(nullptr);
    }
    void TearDown() override
    {
        // The time source is a plain pointer shared by the whole process, so FixedNow would
        // otherwise go on stamping the missions of later tests.
        User::SetTimeSource(nullptr);
        Fixture::TearDown();
    }
    // The order is fixed: the default is read with true, which begins a fresh record, then the
    // player's text with false, which lays it over. Swapped, the player's values would be lost.
    static void Load(int index, const std::string& player)
    {
        const char* file = User::GetOptionsFile(index).fileName;
        IOTest::AddRepositoryFile(std::string("/player/") + file + ".set", player);
        User::LoadOptionsSection(index, "/interface/profiles/default/", true);
        User::LoadOptionsSection(index, "/player/", false);
    }
    // The folder is made first and may already exist. What comes back is the text on disk, so the
    // checks see what a later start would read.
    static std::string Saved(int index)
    {
        fs::create_directories("out");
        EXPECT_TRUE(User::SaveOptionsSection(index, "out/"));
        return IOTest::ReadText(std::string("out/") + User::GetOptionsFile(index).fileName + ".set");
    }
    static DDA::ePropertyPath Path(const char* text)
    {
        DDA::ePropertyPath path(text);
        path.SetTrailing(false);
        return path;
    }
};

TEST_F(SettingsAndProgress, FalseSwitchesAreNotWrittenSoTheDefaultsTrueStays)
{
    // Reading and writing differ: an explicit 0 is read as false, but the writer leaves out false
    // switches. After a round trip highlight_silhouettes is therefore the default's true again,
    // while the bar, written as "squads 0", stays false.
    Load(User::SettingsFile, "{settings {highlight_silhouettes 0} {bar {squads 0}}}");
    EXPECT_FALSE(User::LiveSettings().highlightSilhouettes) << "read as written";
    const std::string text = Saved(User::SettingsFile);
    EXPECT_EQ(text.find("highlight_silhouettes"), std::string::npos) << text;
    EXPECT_NE(text.find("squads 0"), std::string::npos) << "the bars are always written\n" << text;
    // Writing into "out/" is not enough: the loader finds files through the repository, so the new
    // one has to be registered first.
    IO::Repository::RegisterFile("out/settings.set", "resource/out/settings.set");
    User::LoadOptionsSection(User::SettingsFile, "/interface/profiles/default/", true);
    User::LoadOptionsSection(User::SettingsFile, "/out/", false);
    EXPECT_TRUE(User::LiveSettings().highlightSilhouettes);
    EXPECT_FALSE(User::LiveSettings().barSquads);
}

TEST_F(SettingsAndProgress, PanelItemsKeepRepeatedNamesAndTheirFields)
{
    Load(User::SettingsFile, R"({settings
        {panel_control_front {"move" {position 2 1} {condition "infantry" "armed"} {priority 3}} {"empty"} {"empty"}}
        {panel_control_front_default {"attack"}}})");
    const GameControl::PanelControl::eItemsOptions& front = User::LiveSettings().panelControlFront;
    // Names are not keys in this list: both "empty" items stay, in the order of the file. Merging
    // them by name would shift the panel.
    ASSERT_EQ(front.Size(), 3u);
    EXPECT_EQ(front.Item(0)->name, eTag("move"));
    EXPECT_EQ(front.Item(0)->position, (tPoint2<int>{2, 1}));
    EXPECT_TRUE(front.Item(0)->condition.Contains(eTag("armed")));
    EXPECT_EQ(front.Item(0)->priority, 3);
    EXPECT_EQ(front.Item(2)->name, eTag("empty"));
    EXPECT_EQ(User::LiveSettings().panelControlFrontDefault.Size(), 1u);

    const std::string text = Saved(User::SettingsFile);
    EXPECT_EQ(text.find("panel_control_front_default"), std::string::npos) << "never written\n" << text;
    EXPECT_EQ(text.find("{position -1 -1}"), std::string::npos) << "no fixed cell is not written\n" << text;
    IO::Repository::RegisterFile("out/settings.set", "resource/out/settings.set");
    // Loaded with true and with no default below it, so all three items must come from the saved
    // file.
    User::LoadOptionsSection(User::SettingsFile, "/out/", true);
    const GameControl::PanelControl::eItemsOptions& loaded = User::LiveSettings().panelControlFront;
    ASSERT_EQ(loaded.Size(), 3u);
    EXPECT_EQ(loaded.Item(0)->position, (tPoint2<int>{2, 1}));
    EXPECT_EQ(loaded.Item(0)->condition.Join(' '), "infantry armed");
    // An item without a cell is saved without a position, and the missing field is read back as
    // NoCell.
    EXPECT_EQ(loaded.Item(1)->position, GameControl::PanelControl::eItemOptions::NoCell);
}

TEST_F(SettingsAndProgress, IntegerListsByPathAreOneTextOfNumbers)
{
    Load(User::SettingsFile, "{settings {mp {friends 12 7 300} {rates \"a b\" \"c\"}}}");
    DDA::eValue value;
    ASSERT_TRUE(DDA::GetProperty(User::LiveSettings(), Path("mp/friends"), value, nullptr));
    EXPECT_STREQ(DDA::ToString(value), "12 7 300");

    DDA::eValue text;
    // The type must be set before FromString, which reads the text according to it.
    text.SetType(DDA::TypeOf<eIdInString<int>>());
    DDA::FromString(text, "5 x 9");
    ASSERT_TRUE(DDA::SetProperty(User::LiveSettings(), Path("mp/friends"), text, nullptr));
    // A word that is no number becomes 0 and keeps its place, so "5 x 9" gives 5, 0, 9 and not two
    // entries.
    EXPECT_EQ(User::LiveSettings().mp.friends.ids, (std::vector<int>{5, 0, 9})) << "the whole list is replaced";
    EXPECT_EQ(User::LiveSettings().mp.rates, (std::vector<std::string>{"a b", "c"}));
    EXPECT_NE(Saved(User::SettingsFile).find("{friends 5 0 9}"), std::string::npos);
}

TEST_F(SettingsAndProgress, OnlineAccountsKeepTheirNamesAndNoPassword)
{
    WriteBuiltIn("default", "settings", R"({settings {mp {gs_users {"Anna" {password "00ff"}} {"Bob"}}}})");
    // SetUp mounted the root before this built-in file was written, so it is mounted again to take
    // the file in.
    IO::MountRoot(std::string(), -1);
    TestSupport::LogCapture log;
    Load(User::SettingsFile, R"({settings {mp {gs_users {"Anna" {password "0123456789abcdef0123456789abcdef"}} {"anna"}}}})");
    EXPECT_TRUE(log.Lines().empty()) << "an old file loads without complaint";
    const Multiplayer::eGSUsers& users = User::LiveSettings().mp.users;
    // Account names are compared with their case, unlike profile names: the default's two, with
    // "Anna" matched, and the new "anna" make three.
    ASSERT_EQ(users.Size(), 3u) << "Anna updated in place, anna is another account";
    EXPECT_EQ(users.Item(0)->name, "Anna");
    EXPECT_EQ(users.Item(1)->name, "Bob");
    EXPECT_EQ(users.Item(2)->name, "anna");
    const std::string text = Saved(User::SettingsFile);
    EXPECT_EQ(text.find("password"), std::string::npos) << text;
    EXPECT_EQ(text.find("0123"), std::string::npos) << text;
    EXPECT_NE(text.find("\"Bob\""), std::string::npos) << text;
}

// Cut to 32 bits this value would be 5000000000 - 4294967296 = 705032704, so a time narrowed
// anywhere on the way fails the comparison.
int64_t FixedNow()
{
    return int64_t(5000000000); // past 2038: needs more than 32 bits
}

TEST_F(SettingsAndProgress, AMissionOnceWonStaysWon)
{
    User::SetTimeSource(&FixedNow);
    Load(User::GameProgressFile, "{game_progress}");
    User::eMissionResult won;
    won.completed = true;
    won.outro = "Victory";
    won.stat = "3 kills";
    User::RecordMissionResult("m1", won);
    User::eMissionResult lost;
    lost.outro = "Defeat";
    // A later result replaces the outro, the stat and the time, even with empty text, but
    // completed only ever goes from false to true.
    User::RecordMissionResult("m1", lost);
    const User::eMissionResult& stored = User::GetMissionResult("m1");
    EXPECT_TRUE(stored.completed);
    EXPECT_EQ(stored.outro, "Defeat");
    EXPECT_EQ(stored.stat, "");
    EXPECT_EQ(stored.time, FixedNow());

    // Missions are told apart by case, so "M1" gets an entry of its own and does not inherit the
    // victory of "m1".
    User::RecordMissionResult("M1", lost);
    EXPECT_EQ(User::LiveGameProgress().missions.Size(), 3u) << "intro from default, m1 and M1";
    EXPECT_FALSE(User::GetMissionResult("M1").completed);
    // A mission without an entry gives an empty result, so callers need not check that it was
    // played.
    const User::eMissionResult& never = User::GetMissionResult("never played");
    EXPECT_FALSE(never.completed);
    EXPECT_EQ(never.time, 0);
    EXPECT_TRUE(never.outro.empty() && never.stat.empty());
    EXPECT_TRUE(User::GetMissionResult("intro").completed) << "the default's entry stays under the player's file";
}

TEST_F(SettingsAndProgress, AnEntryReadWithoutCompletedIsNotCompleted)
{
    // The default profile's "intro" is won at time 100.
    Load(User::GameProgressFile, R"({game_progress {missions {"intro" {time 200}} {"fresh" {outro "x"}}}})");
    // Reading an entry clears completed unless the text names it, while a field such as time keeps
    // its value when left out. The default's victory is therefore dropped here.
    EXPECT_FALSE(User::GetMissionResult("intro").completed) << "the player's entry, though the default's is won";
    EXPECT_EQ(User::GetMissionResult("intro").time, 200);
    EXPECT_FALSE(User::GetMissionResult("fresh").completed);
    EXPECT_EQ(User::GetMissionResult("fresh").time, 0);

    Load(User::GameProgressFile, R"({game_progress {missions {"intro" {completed}}}})");
    EXPECT_TRUE(User::GetMissionResult("intro").completed);
    // 100 is the default's time and not the 200 of the first load, because Load begins the record
    // afresh.
    EXPECT_EQ(User::GetMissionResult("intro").time, 100) << "without a time: the time the entry had";
}

TEST_F(SettingsAndProgress, LevelsOnlyRiseAndTimesKeepAllTheirBits)
{
    User::SetTimeSource(&FixedNow);
    // An old file holds only the low 32 bits: a negative value sign-extends.
    Load(User::GameProgressFile, R"({game_progress {level 3} {missions {"old" {time -1294967296}}}})");
    EXPECT_EQ(User::GetProgressLevel(), 3);
    // Raising takes the higher of the two levels: 3 with 2 stays 3, and 3 with 5 becomes 5.
    User::RaiseProgressLevel(2);
    EXPECT_EQ(User::GetProgressLevel(), 3);
    User::RaiseProgressLevel(5);
    EXPECT_EQ(User::GetProgressLevel(), 5);
    // The time 3000000000 kept in 32 signed bits is 3000000000 - 4294967296 = -1294967296. The
    // loader hands it on as it stands and does not turn it back.
    EXPECT_EQ(User::GetMissionResult("old").time, int64_t(-1294967296));

    User::eMissionResult result;
    result.completed = true;
    User::RecordMissionResult("late", result);
    const std::string text = Saved(User::GameProgressFile);
    EXPECT_NE(text.find("{time 5000000000}"), std::string::npos) << text;
    IO::Repository::RegisterFile("out/game_progress.set", "resource/out/game_progress.set");
    // Only the saved file is read here, so the level 5 and the full time must have been written to
    // it.
    User::LoadOptionsSection(User::GameProgressFile, "/out/", true);
    EXPECT_EQ(User::GetMissionResult("late").time, FixedNow());
    EXPECT_TRUE(User::GetMissionResult("late").completed);
    EXPECT_EQ(User::GetProgressLevel(), 5);
}

} // namespace
