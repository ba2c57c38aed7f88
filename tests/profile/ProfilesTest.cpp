// Player profiles in a user folder of the test's own: the first start, the
// overlay over "default", the case rules, create, select, delete, the last
// user, the reset from "safe" and the names that are refused.
#include "ProfileFixture.h"

#include "ChildReport.h"

#include "core/eErrors.h"
#include "data/eDDAParameter.h"
#include "io/resource/eMod.h"
#include "profile/eGameProgress.h"
#include "profile/eKeys.h"
#include "profile/eOptions.h"
#include "profile/eSettings.h"
#include "platform/system/eSignals.h"

#include <cstdlib>
#include <map>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using namespace ProfileTest;

// Runs the profile code against real files: a test seeds the user's profile folder, brings the
// profiles up with Start or Restart, then compares the live records, the list of names, the log
// and the bytes on disk. Order matters: what a start must find, such as "lastuser" or a player's
// folder, is written before it, and folders added behind the list's back are picked up by a
// Restart. The current profile and the live records are shared by all the calls, so a check on
// them depends on which start, selection or copy came last.
class Profiles : public Fixture
{
};

// With no "lastuser" on disk the start falls back to the user "Tester". The folder is named in
// lower case, so the capitals survive only in "lastuser" and in the settings' name.
TEST_F(Profiles, TheFirstStartWritesTheLastUserAndCreatesThatProfile)
{
    Start();
    // The file is one quoted name ended by CR LF, and it is compared byte for byte.
    EXPECT_EQ(ReadUser("lastuser"), "\"Tester\"\r\n");
    EXPECT_EQ(User::GetCurrentUserName(), "Tester");
    ASSERT_NE(User::GetCurrentProfile(), nullptr);
    EXPECT_EQ(User::GetCurrentProfile()->name, "Tester");
    for (const char* file : {"options.set", "keys.set", "settings.set", "game_progress.set"})
        EXPECT_TRUE(fs::is_regular_file(UserProfiles() + "tester/" + file)) << file;
    EXPECT_TRUE(fs::is_directory(UserProfiles() + "tester/save"));
    EXPECT_NE(ReadUser("tester/settings.set").find("{name Tester}"), std::string::npos) << ReadUser("tester/settings.set");
    // "default" and "safe" come from the built-in files, so three names are listed although only
    // the player's profile was created.
    EXPECT_EQ(Names(), (std::vector<std::string>{"Tester", "default", "safe"}));

    // The second start finds it through "lastuser" and creates nothing.
    TestSupport::LogCapture log;
    Restart();
    EXPECT_EQ(User::GetCurrentUserName(), "Tester");
    EXPECT_FALSE(log.Contains("created"));
    EXPECT_EQ(Names().size(), 3u);
}

TEST_F(Profiles, APlayersFilesAreLaidOverTheDefaultProfile)
{
    // Only one binding is given: "common/toggle_map" must come from this file and
    // "common/weapon_reload" from the default, which shows that the overlay works per binding and
    // not per file.
    WriteUser("anna", "keys", R"({keys {"common/toggle_map" {value "KEY_T"}}})");
    WriteUser("anna", "options", "{options {game {hints 0}}}");
    WriteUser("anna", "settings", "{settings {name Anna}}");
    IOTest::WriteText(UserProfiles() + "lastuser", "\"Anna\"");
    Start();
    ASSERT_EQ(User::GetCurrentUserName(), "Anna");
    const User::eOptions& options = User::LiveOptions();
    EXPECT_FALSE(options.game.hints) << "the player's value";
    EXPECT_FLOAT_EQ(options.sound.volume[User::eSound::Effects], 70.0f) << "no sound section: the default's";
    EXPECT_EQ(options.game.difficulty, eTag("normal"));
    EXPECT_EQ(User::LiveKeyBindings().values.Find("common/toggle_map")->value, "KEY_T");
    EXPECT_EQ(User::LiveKeyBindings().values.Find("common/weapon_reload")->value, "KEY_R");
    EXPECT_TRUE(User::LiveSettings().highlightSilhouettes) << "false is never written, so the default's true stays";
    EXPECT_EQ(User::LiveSettings().name, "Anna");
    EXPECT_TRUE(User::LiveOptions().live);
}

// A listed name is the folder's name unless the settings hold the same name in other capitals.
// Folder "anna" with the name "Anna" is listed as "Anna", while "carl" with "Bob" stays "carl", so
// a settings file cannot make a profile pass for another.
TEST_F(Profiles, ListedNamesKeepTheSettingsCapitalsAndSortByteWise)
{
    struct Case
    {
        const char* folder;
        const char* settingsName;
        const char* listed;
    } cases[] = {
        {"anna", "Anna", "Anna"},   // capitals of the same name
        {"carl", "Bob", "carl"},    // another name: the folder's
        {"dora", "", "dora"},       // none
        {"emil", "EMIL", "EMIL"},
    };
    for (const Case& c : cases) {
        WriteUser(c.folder, "keys", "{keys}");
        WriteUser(c.folder, "settings", std::string("{settings {name \"") + c.settingsName + "\"}}");
    }
    // No "lastuser" was seeded, so this start also creates "Tester": four seeded folders, that one
    // and the two built-in profiles make seven names.
    Start();
    // Byte-wise: capitals first.
    EXPECT_EQ(Names(), (std::vector<std::string>{"Anna", "EMIL", "Tester", "carl", "default", "dora", "safe"}));

    const size_t before = Names().size();
    // The typed spelling only serves to find the profile. "ANNA" finds the folder "anna", and the
    // listed spelling "Anna" is what becomes current and goes into "lastuser".
    ASSERT_TRUE(User::SelectProfile("ANNA"));
    EXPECT_EQ(User::GetCurrentUserName(), "Anna") << "found ignoring case";
    EXPECT_EQ(Names().size(), before) << "no second profile";
    EXPECT_EQ(ReadUser("lastuser"), "\"Anna\"\r\n");
}

// A player's folder that lost its keys file (deleted, or a pipe in its
// place) is still the player's: only the missing file is made, from the
// built-in default, with a warning; the others are read as they stand.
TEST_F(Profiles, AProfileFolderWithoutItsKeysKeepsItsOtherFiles)
{
    // Both cases run in one test, so the folder is emptied at the top of each pass, and the second
    // pass needs Restart because the profiles are already up from the first.
    for (const bool fifo : {false, true}) {
        SCOPED_TRACE(fifo);
        fs::remove_all(UserProfiles());
        const std::string options = "{options {game {hints 0}}}\n";
        const std::string progress = "{game_progress {level 4} {missions {\"won\" {completed} {time 5}}}}\n";
        WriteUser("player", "options", options);
        WriteUser("player", "game_progress", progress);
        // Opening a pipe for reading blocks until somebody writes to it, so a start that opened
        // "keys.set" without looking at its type would hang here.
        if (fifo) {
            ASSERT_EQ(::mkfifo((UserProfiles() + "player/keys.set").c_str(), 0644), 0);
        }
        IOTest::WriteText(UserProfiles() + "lastuser", "\"Player\"");
        TestSupport::LogCapture log;
        if (fifo)
            Restart();
        else
            Start();
        EXPECT_FALSE(log.Contains("created")) << "no new profile over the player's files";
        EXPECT_TRUE(log.Contains("Profile \"player\" had no \"keys.set\": it is made from the built-in profile", 2));
        EXPECT_EQ(User::GetCurrentUserName(), "player") << "no settings file with the capitals: the folder's name";
        EXPECT_EQ(ReadUser("player/options.set"), options);
        EXPECT_EQ(ReadUser("player/game_progress.set"), progress);
        // In the second pass this also shows that the pipe was replaced by a real file, not
        // written into.
        EXPECT_TRUE(fs::is_regular_file(UserProfiles() + "player/keys.set"));
        EXPECT_NE(ReadUser("player/keys.set").find("KEY_R"), std::string::npos) << ReadUser("player/keys.set");
        EXPECT_FALSE(User::LiveOptions().game.hints) << "the player's own options are read";
        // The level comes from the player's progress file, so that file was loaded as well as left
        // unchanged on disk.
        EXPECT_EQ(User::GetProgressLevel(), 4);
    }
}

// A huge options file of unknown blocks: each reading says the warning a
// few times and then counts the rest in one line.
TEST_F(Profiles, AWarningRepeatedThroughAnOptionsFileIsCountedOnce)
{
    std::string options = "{options\n";
    for (int i = 0; i < 50000; ++i)
        options += "{a 1}\n";
    options += "}\n";
    WriteUser("anna", "keys", "{keys}");
    WriteUser("anna", "options", options);
    IOTest::WriteText(UserProfiles() + "lastuser", "\"anna\"");
    TestSupport::LogCapture log;
    Start();
    ASSERT_EQ(User::GetCurrentUserName(), "anna");
    // The number of readings is not fixed here, so the test checks a ratio: each count line must
    // be matched by kRepeatedWarningLimit ordinary lines. Two readings, for instance, give two
    // count lines and twice the limit of ordinary ones.
    int said = 0, counted = 0;
    for (const TestSupport::LogCapture::Line& line : log.Lines()) {
        // An ordinary warning has " (" right after "obsolete", the count line has " ... and"
        // there, so the two searches do not count the same line twice.
        if (line.text.find("Property \"a/\" is obsolete (") != std::string::npos)
            ++said;
        if (line.text.find("Property \"a/\" is obsolete ... and " + std::to_string(50000 - Core::kRepeatedWarningLimit) +
                           " more (") != std::string::npos)
            ++counted;
    }
    EXPECT_GE(counted, 1);
    EXPECT_EQ(said, counted * Core::kRepeatedWarningLimit);
    // The cap covers the whole log, so no other message may be repeated for each of the 50000
    // blocks either.
    EXPECT_LE(log.Lines().size(), 100u);
}

// A quit asked for while a profile is read ends the reading at once: what
// was read stays for this run, and a record read only in part is never
// written back over the player's file.
TEST_F(Profiles, AQuitDuringTheReadingStopsItAndNothingReadInPartIsWritten)
{
    // The player's value stands behind 200000 unknown blocks. A reading that went on to the end
    // would set hints to false, so a value still true shows that it stopped before.
    std::string options = "{options\n";
    for (int i = 0; i < 200000; ++i)
        options += "{a 1}\n";
    options += "{game {hints 0}}\n}\n";
    WriteUser("anna", "keys", "{keys}");
    WriteUser("anna", "options", options);
    IOTest::WriteText(UserProfiles() + "lastuser", "\"anna\"");
    // The quit is flagged before Start, so it is already pending when the first file is read.
    Platform::SignalQuitForTests();
    TestSupport::LogCapture log;
    Start();
    // Cleared before the first ASSERT, which may leave the test early: a flag left set would cut
    // short the readings of the tests that follow in this process.
    Platform::ResetSignalFlags();
    ASSERT_EQ(User::GetCurrentUserName(), "anna");
    EXPECT_TRUE(log.Contains("Option file \"@/profiles/anna/options.set\" was read only in part: the game is quitting"));
    EXPECT_TRUE(User::LiveOptions().game.hints) << "the reading stopped before the player's value";
    // The live record still has the default's hints, so a save now would replace the player's 0.
    // The refusal is checked three ways: the result, the warning and the unchanged bytes.
    EXPECT_FALSE(User::GetCurrentProfile()->SaveOptions(User::MaskOptions));
    EXPECT_TRUE(log.Contains("Option file \"@/profiles/anna/options.set\" is not written: it was read only in part", 2));
    EXPECT_EQ(ReadUser("anna/options.set"), options);
}

// A disk that fills while a player's files are written: each write that
// comes back short fails its file with a warning naming it and the reason,
// the files on disk stay as they were, no temporary is left, and the files
// are written once there is room again.
TEST_F(Profiles, FilesWrittenOntoAFullDiskKeepTheOldOnes)
{
    Start();
    // Created while there is still room, so that in the child selecting "Zed" is a change to an
    // existing profile.
    ASSERT_NE(User::CreateProfile("Zed"), nullptr);
    std::map<std::string, std::string> before;
    for (const char* file : {"lastuser", "tester/options.set", "tester/keys.set", "tester/settings.set",
                             "tester/game_progress.set"})
        before[file] = ReadUser(file);
    // The limit is set in a child process so that it cannot hinder this one. A failed EXPECT in a
    // child would not count here, so the child gathers its findings as text, and an empty report
    // means that all went well.
    const std::string report = TestSupport::RunInChild([&] {
        std::string problems;
        TestSupport::LogCapture log;
        // The limit is below even the shortest file involved: "lastuser" for "Zed" takes seven
        // bytes, five for the quoted name and two for the line end.
        TestSupport::LimitFileSize(3);
        if (User::GetCurrentProfile()->SaveOptions(User::MaskAll))
            problems += "the options were written onto the full disk\n";
        // Selecting has to write "lastuser" too, so this brings the failure of that file into the
        // log beside those of the four option files.
        User::SelectProfile("Zed");
        for (const char* named : {"lastuser", "options.set", "keys.set", "settings.set", "game_progress.set"})
            if (!log.Contains(named))
                problems += std::string("no warning names ") + named + "\n";
        if (!log.Contains("File too large"))
            problems += "no warning gives the reason\n";
        for (const auto& [file, text] : before)
            if (ReadUser(file) != text)
                problems += file + " changed\n";
        // Text goes into a temporary file with ".s_tmp" in its name first. A write that fails has
        // to remove it, and the whole tree is searched because "lastuser" lies above the profile
        // folders.
        for (const auto& entry : fs::recursive_directory_iterator(UserProfiles()))
            if (entry.path().string().find(".s_tmp") != std::string::npos)
                problems += entry.path().string() + " is left\n";
        TestSupport::LiftFileSizeLimit();
        // "Zed" was already selected under the limit, so going to "Tester" and back makes the last
        // selection a real change, whose name must reach the disk.
        User::SelectProfile("Tester");
        User::SelectProfile("Zed");
        if (ReadUser("lastuser") != "\"Zed\"\r\n" || !User::GetCurrentProfile()->SaveOptions(User::MaskAll))
            problems += "not written once there is room\n";
        return problems;
    });
    EXPECT_EQ(report, "");
}

// CreateProfile fills the new folder from "default" but puts the given name, capitals included,
// into the settings. Making the profile current is left to SelectProfile.
TEST_F(Profiles, CreatingMakesTheFoldersAndFourFilesWithoutSelecting)
{
    Start();
    User::eProfile* zed = User::CreateProfile("Zed");
    ASSERT_NE(zed, nullptr);
    EXPECT_TRUE(fs::is_directory(UserProfiles() + "zed/save"));
    EXPECT_NE(ReadUser("zed/settings.set").find("{name Zed}"), std::string::npos);
    EXPECT_NE(ReadUser("zed/game_progress.set").find("\"intro\""), std::string::npos) << "from default";
    EXPECT_EQ(User::GetCurrentUserName(), "Tester") << "not made current";
    EXPECT_EQ(User::FindProfile("zed"), zed);
    // The name is matched ignoring case, and the same pointer comes back, so a caller may create
    // without first asking whether the profile exists.
    EXPECT_EQ(User::CreateProfile("ZED"), zed) << "an existing profile is returned as it is";
    EXPECT_EQ(zed->GetSavePath("slot1"), "@/profiles/zed/save/slot1/");
    // The second argument takes the place of the profile's own name and is lower-cased too. The
    // path is only put together: no profile "Other" was created.
    EXPECT_EQ(zed->GetPath("keys.set", "Other"), "@/profiles/other/keys.set");
}

// The new profile's files are made while another player's records are live. The mission "m1" and
// the changed hints are set first, so that any mixing shows in either direction: the default's
// values in the player's records, or the player's in the new files.
TEST_F(Profiles, CreatingAProfileLeavesTheCurrentPlayersRecordsAlone)
{
    Start();
    ASSERT_EQ(User::GetCurrentUserName(), "Tester");
    User::eMissionResult won;
    won.completed = true;
    User::RecordMissionResult("m1", won);
    ASSERT_TRUE(User::GetCurrentProfile()->SaveOptions(User::MaskGameProgress));
    // Not saved yet: if CreateProfile read the player's files again, hints would go back to true
    // and the check below would notice.
    User::LiveOptions().game.hints = false;

    ASSERT_NE(User::CreateProfile("Zed"), nullptr);
    EXPECT_TRUE(User::GetMissionResult("m1").completed) << "the live progress is still the current player's";
    EXPECT_FALSE(User::LiveOptions().game.hints);
    EXPECT_EQ(User::LiveSettings().name, "Tester");
    EXPECT_EQ(ReadUser("zed/game_progress.set").find("\"m1\""), std::string::npos) << "from default only";
    EXPECT_NE(ReadUser("zed/settings.set").find("{name Zed}"), std::string::npos);
    EXPECT_NE(ReadUser("zed/options.set").find("hints"), std::string::npos) << "the default's true";

    // The current player's next save keeps their own records.
    ASSERT_TRUE(User::GetCurrentProfile()->SaveOptions(User::MaskAll));
    EXPECT_NE(ReadUser("tester/game_progress.set").find("\"m1\""), std::string::npos);
    EXPECT_NE(ReadUser("tester/settings.set").find("{name Tester}"), std::string::npos);
    // A bare "{hints}" would stand for true, as "{completed}" does for a mission, so finding it
    // would mean that the default's value was saved over the player's.
    EXPECT_EQ(ReadUser("tester/options.set").find("{hints}"), std::string::npos) << ReadUser("tester/options.set");
}

TEST_F(Profiles, DeletingRemovesTheFolderAndNothingElse)
{
    Start();
    ASSERT_NE(User::CreateProfile("Zed"), nullptr);
    ASSERT_TRUE(User::DeleteProfile("zed"));
    EXPECT_FALSE(fs::exists(UserProfiles() + "zed"));
    EXPECT_EQ(User::FindProfile("Zed"), nullptr);
    EXPECT_FALSE(User::DeleteProfile("Zed")) << "no longer in the list";
    // The built-in profiles are in the list, yet they are refused, and their files must still be
    // there afterwards.
    EXPECT_FALSE(User::DeleteProfile("default"));
    EXPECT_FALSE(User::DeleteProfile("safe"));
    EXPECT_TRUE(fs::exists(m_game / "resource/interface/profiles/default/keys.set"));

    // A profile folder that is a link: the link goes, what it names stays.
    const fs::path outside = m_game / "outside";
    IOTest::WriteText((outside / "keep.txt").string(), "mine");
    IOTest::WriteText((outside / "keys.set").string(), "{keys}");
    // A removal that followed the link would empty the folder outside, "keep.txt" included. The
    // link is made directly on disk, so the Restart is needed before FindProfile can know of it.
    fs::create_directory_symlink(outside, UserProfiles() + "linked");
    Restart();
    ASSERT_NE(User::FindProfile("linked"), nullptr);
    EXPECT_TRUE(User::DeleteProfile("linked"));
    // symlink_status looks at the link itself. A plain exists would follow it and would also say
    // false for a link left dangling.
    EXPECT_FALSE(fs::exists(fs::symlink_status(UserProfiles() + "linked")));
    EXPECT_EQ(IOTest::ReadText((outside / "keep.txt").string()), "mine");

    // The current profile may go; there is none current afterwards.
    EXPECT_TRUE(User::DeleteProfile("Tester"));
    // Deleting the current profile selects no other in its place, so after it callers of
    // GetCurrentProfile must expect null until one is selected.
    EXPECT_EQ(User::GetCurrentProfile(), nullptr);
}

TEST_F(Profiles, ANameBeyondAsciiKeepsItsLettersOnDisk)
{
    Start();
    for (const char* name : {"\xC3\x84rger", "\xD0\x98\xD0\xB2\xD0\xB0\xD0\xBD", "Caf\xC3\xA9 Noir"}) {
        ASSERT_NE(User::CreateProfile(name), nullptr) << name;
        // Only ASCII is lower-cased; the UTF-8 letters stay what they were.
        std::string folder = name;
        // Worked out by hand instead of with tolower, whose result depends on the locale.
        // "Caf\xC3\xA9 Noir" becomes "caf\xC3\xA9 noir": C and N change, and the two bytes of the
        // letter between them stay.
        for (char& c : folder)
            if (c >= 'A' && c <= 'Z')
                c = char(c - 'A' + 'a');
        EXPECT_TRUE(fs::is_regular_file(UserProfiles() + folder + "/keys.set")) << folder;
    }
    Restart();
    // std::string compares bytes as unsigned, so names that begin with 0xC3 or 0xD0 come after all
    // the ASCII ones, 0xC3 before 0xD0.
    EXPECT_EQ(Names(), (std::vector<std::string>{"Caf\xC3\xA9 Noir", "Tester", "default", "safe", "\xC3\x84rger",
                                                 "\xD0\x98\xD0\xB2\xD0\xB0\xD0\xBD"}));
    // The lookup folds ASCII letters only, so the typed name has to carry the same two bytes for
    // the accented letter.
    ASSERT_TRUE(User::SelectProfile("CAF\xC3\xA9 NOIR"));
    EXPECT_EQ(User::GetCurrentUserName(), "Caf\xC3\xA9 Noir");
    EXPECT_TRUE(User::DeleteProfile("\xC3\x84rger"));
    EXPECT_FALSE(fs::exists(UserProfiles() + "\xC3\x84rger"));
    EXPECT_TRUE(fs::exists(UserProfiles() + "\xD0\x98\xD0\xB2\xD0\xB0\xD0\xBD"));
}

TEST_F(Profiles, ADeletionThatFailsKeepsTheProfile)
{
    Start();
    ASSERT_NE(User::CreateProfile("Zed"), nullptr);
    // An immutable file cannot be removed, not even by the superuser.
    const std::string kept = UserProfiles() + "zed/keys.set";
    // Setting the flag takes a file system that knows it and enough rights. Where either is
    // lacking the deletion would succeed, so the test is skipped.
    if (std::system(("chattr +i '" + kept + "' 2>/dev/null").c_str()) != 0)
        GTEST_SKIP() << "no immutable files here";
    // The destructor takes the flag off however the test ends, and before TearDown runs. Without
    // that the file and its folder could not be removed by the clean-up or by a later run.
    struct eMutableAgain
    {
        std::string path;
        ~eMutableAgain() { (void)std::system(("chattr -i '" + path + "'").c_str()); }
    } again{kept};
    TestSupport::LogCapture log;
    EXPECT_FALSE(User::DeleteProfile("Zed"));
    EXPECT_TRUE(log.Contains("could not be deleted whole: the profile stays", 2));
    EXPECT_NE(User::FindProfile("zed"), nullptr);
    EXPECT_TRUE(IO::Repository::Exists("@/profiles/zed/keys.set")) << "what is left can still be read";
    // Deletion is not all or nothing: "options.set" is gone while "keys.set" stays. The profile
    // therefore has to stay in the list and its remaining files reachable, or nobody could try the
    // deletion again.
    EXPECT_FALSE(IO::Repository::Exists("@/profiles/zed/options.set"));
}

// A name becomes a folder beside "lastuser", so the check refuses whatever could lead elsewhere or
// collide with that file. The length limit is inclusive, 64 passes and 65 does not. "lastuser" is
// refused in any capitals, alone or followed by a dot, while "lastuser2" is an ordinary name.
TEST_F(Profiles, NamesThatWouldBecomeOtherPathsAreRefused)
{
    struct Case
    {
        std::string name;
        bool valid;
    } cases[] = {
        {"Anna", true},
        {"Player 1", true},
        {std::string(64, 'x'), true},
        {std::string(65, 'x'), false},
        {"", false},
        {"a/b", false},
        {"a\\b", false},
        {"..", false},
        {"../x", false},
        {"a..b", false},
        {".hidden", false},
        {"tab\tname", false},
        {std::string("nul") + char(1), false},
        {" lead", false},
        {"trail ", false},
        {"c:x", false},
        {"lastuser", false},
        {"LastUser", false},
        {"lastuser.BACKUP", false}, // the last user's earlier file lies beside it
        {"lastuser2", true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(User::IsValidProfileName(c.name), c.valid) << '"' << c.name << '"';

    Start();
    const std::vector<std::string> before = Names();
    // SelectProfile and CreateProfile check the name themselves, so a caller need not have asked
    // IsValidProfileName. A refusal gives false or null with a warning, and neither the list nor
    // the current user changes.
    for (const char* name : {"../escape", "a/b", ".x"}) {
        TestSupport::LogCapture log;
        EXPECT_FALSE(User::SelectProfile(name)) << name;
        EXPECT_EQ(User::CreateProfile(name), nullptr) << name;
        EXPECT_TRUE(log.Contains("cannot be a profile's name", 2)) << name;
    }
    EXPECT_EQ(Names(), before);
    // From the profiles folder "../escape" leads one level up, into the user folder, so this is
    // where a stray folder would turn up.
    EXPECT_FALSE(fs::exists(IO::GetUserFolder() + "escape"));
    EXPECT_EQ(User::GetCurrentUserName(), "Tester") << "nothing switched";
}

TEST_F(Profiles, ALastUserOrSettingsNameThatCannotBeAProfileIsNotUsed)
{
    // The text of "lastuser" is held to the same rules as a typed name. Two steps up from the
    // profiles folder would be beside the user folder, which is the place checked below.
    IOTest::WriteText(UserProfiles() + "lastuser", "\"../../outside\"");
    TestSupport::LogCapture log;
    Start();
    EXPECT_TRUE(log.Contains("The last user \"../../outside\"", 2));
    EXPECT_EQ(User::GetCurrentUserName(), "Tester");
    EXPECT_FALSE(fs::exists(IO::GetUserFolder() + "../outside"));

    // A built-in profile is never the player's: it is never written.
    for (const char* builtIn : {"\"default\"", "\"SAFE\""}) {
        IOTest::WriteText(UserProfiles() + "lastuser", builtIn);
        TestSupport::LogCapture refused;
        Restart();
        EXPECT_TRUE(refused.Contains("is a built-in profile; \"Tester\" is used", 2)) << builtIn;
        EXPECT_EQ(User::GetCurrentUserName(), "Tester") << builtIn;
        // The refused name is replaced on disk, so the next start finds a usable one. "SAFE" shows
        // that the comparison with the built-in names ignores case.
        EXPECT_EQ(ReadUser("lastuser"), "\"Tester\"\r\n");
    }

    // A damaged "lastuser" is the same: the default user.
    IOTest::WriteText(UserProfiles() + "lastuser", "{broken");
    TestSupport::LogCapture damaged;
    Restart();
    EXPECT_TRUE(damaged.Contains("is damaged", 2));
    EXPECT_EQ(User::GetCurrentUserName(), "Tester");
}

TEST_F(Profiles, TheResetSwitchCopiesSafeIntoThePlayersFolder)
{
    WriteUser("anna", "keys", R"({keys {"common/toggle_map" {value "KEY_T"}}})");
    WriteUser("anna", "options", R"({options {sound {speaker_config "headphones"}} {mods "demo:1"}})");
    IOTest::WriteText(UserProfiles() + "lastuser", "\"anna\"");
    IO::MountRoot(std::string(), -1);
    // The switch must be set before InitProfiles, which acts on it while it loads the last user.
    // That is why this test goes through the steps of a start one by one.
    eRegistryKey("cmdline/reset_options").SetValue("");
    LoadTexts();
    User::InitProfiles();
    EXPECT_EQ(User::LiveOptions().sound.speakerConfig, "stereo_speakers");
    EXPECT_TRUE(User::LiveOptions().mods.empty());
    // The reset replaces the player's binding with nothing, so the one from "default" shows
    // through: KEY_T gives way to KEY_M.
    EXPECT_EQ(User::LiveKeyBindings().values.Find("common/toggle_map")->value, "KEY_M") << "safe's keys are empty";
    EXPECT_NE(ReadUser("anna/options.set").find("stereo_speakers"), std::string::npos);
    EXPECT_EQ(ReadUser("anna/options.set").find("demo"), std::string::npos);
}

TEST_F(Profiles, OptionsCopiedFromAProfileAreThePlayersLiveOnesToo)
{
    // Copied into the current player's folder, the files are theirs: the live
    // records take them, or the player's next save writes the old values back.
    Start();
    DDA::eParameter<std::string>(User::LiveOptions(), "sound/speaker_config").Set("headphones");
    User::LiveSettings().highlightSilhouettes = false;
    // Saved first, so that both the file and the live record hold "headphones" and the copy has to
    // change both.
    ASSERT_TRUE(User::GetCurrentProfile()->SaveOptions(User::MaskOptions | User::MaskSettings));
    User::CopyOptionsFromProfile("safe", User::MaskOptions);
    EXPECT_EQ(User::LiveOptions().sound.speakerConfig, "stereo_speakers");
    EXPECT_TRUE(User::LiveOptions().live);
    // A false switch is left out of the saved file, so reading the settings again would bring back
    // the default's true. A value still false shows that they were not touched.
    EXPECT_FALSE(User::LiveSettings().highlightSilhouettes) << "a file outside the mask stays as it was";
    EXPECT_NE(ReadUser("tester/options.set").find("stereo_speakers"), std::string::npos);
    // This save is the real test of the live record: if it still held "headphones", the file just
    // copied would be overwritten here.
    ASSERT_TRUE(User::GetCurrentProfile()->SaveOptions(User::MaskAll));
    EXPECT_NE(ReadUser("tester/options.set").find("stereo_speakers"), std::string::npos) << ReadUser("tester/options.set");
    EXPECT_NE(ReadUser("tester/settings.set").find("{name Tester}"), std::string::npos);

    // The settings copied keep the player's name.
    User::CopyOptionsFromProfile("safe", User::MaskSettings);
    // The name says whose profile it is, so it has to survive the copy both in the live record and
    // in the file. Otherwise the listed capitals would be lost.
    EXPECT_EQ(User::LiveSettings().name, "Tester");
    EXPECT_NE(ReadUser("tester/settings.set").find("{name Tester}"), std::string::npos);
}

TEST_F(Profiles, TheResetHappensOnceAStartAndKeepsThePlayersName)
{
    WriteUser("anna", "keys", "{keys}");
    WriteUser("anna", "settings", "{settings {name Anna}}");
    IOTest::WriteText(UserProfiles() + "lastuser", "\"Anna\"");
    eRegistryKey("cmdline/reset_options").SetValue("");
    Start();
    EXPECT_EQ(User::LiveOptions().sound.speakerConfig, "stereo_speakers");
    EXPECT_EQ(User::LiveSettings().name, "Anna") << "the player's name stays in the settings";
    EXPECT_NE(ReadUser("anna/settings.set").find("{name Anna}"), std::string::npos) << ReadUser("anna/settings.set");

    // The engine reads the profiles again after a change of the mods: what
    // the player set since the start is not reset a second time.
    DDA::eParameter<std::string>(User::LiveOptions(), "sound/speaker_config").Set("headphones");
    ASSERT_TRUE(User::GetCurrentProfile()->SaveOptions(User::MaskOptions));
    // Called again without a new start. The switch is still set, so that the reset has been done
    // must be remembered apart from it.
    User::InitProfiles();
    EXPECT_EQ(User::LiveOptions().sound.speakerConfig, "headphones");

    // A new start with the switch resets again, and the capitals stay.
    Restart();
    EXPECT_EQ(User::LiveOptions().sound.speakerConfig, "stereo_speakers");
    EXPECT_EQ(User::GetCurrentUserName(), "Anna");
    EXPECT_EQ(Names(), (std::vector<std::string>{"Anna", "default", "safe"}));
}

TEST_F(Profiles, AProfileThatCannotBeWrittenIsAWarningNotACreation)
{
    Start();
    // A plain file stands where the folder has to go, so the folder cannot be made and none of the
    // profile's files can be written.
    IOTest::WriteText(UserProfiles() + "zed", "a file where the folder would be");
    TestSupport::LogCapture log;
    User::eProfile* zed = User::CreateProfile("Zed");
    // A pointer other than null therefore does not prove that the files exist. Only the warning,
    // and the missing "created" line, tell of the failure.
    ASSERT_NE(zed, nullptr) << "the game goes on with it";
    EXPECT_TRUE(log.Contains("Profile \"Zed\" could not be written into ", 2));
    EXPECT_TRUE(log.Contains("zed/\" cannot be made: Not a directory", 2));
    EXPECT_FALSE(log.Contains("Profile \"Zed\" created"));
    EXPECT_EQ(IOTest::ReadText(UserProfiles() + "zed"), "a file where the folder would be");
}

TEST_F(Profiles, BuiltInProfilesAreNeverWritten)
{
    Start();
    const std::string shipped = IOTest::ReadText("resource/interface/profiles/default/options.set");
    ASSERT_TRUE(User::SelectProfile("default"));
    TestSupport::LogCapture log;
    EXPECT_FALSE(User::GetCurrentProfile()->SaveOptions(User::MaskAll));
    EXPECT_TRUE(log.Contains("The built-in profile \"default\" is not written", 2));
    EXPECT_EQ(IOTest::ReadText("resource/interface/profiles/default/options.set"), shipped);
    EXPECT_FALSE(fs::exists(UserProfiles() + "default"));

    // The built-in files replace a user's files of the same names.
    WriteUser("default", "options", "{options {game {difficulty heroic}}}");
    Restart();
    ASSERT_TRUE(User::SelectProfile("default"));
    EXPECT_EQ(User::LiveOptions().game.difficulty, eTag("normal"));
}

TEST_F(Profiles, WithoutTheDefaultProfileCreatingIsFatal)
{
    // Taken away before the root is mounted. Start is not used, because the failure has to happen
    // inside EXPECT_FATAL.
    fs::remove_all("resource/interface/profiles/default");
    IO::MountRoot(std::string(), -1);
    LoadTexts();
    // The first start has to create "Tester" from "default". Without that source there is nothing
    // to make a profile from, so the start ends instead of going on with empty records.
    EXPECT_FATAL(User::InitProfiles(), "Default profile not found");
}

TEST_F(Profiles, TheModsOptionFollowsTheCurrentProfile)
{
    WriteUser("anna", "keys", "{keys}");
    WriteUser("anna", "options", R"({options {mods "demo:1" "other:0"}})");
    Start();
    // Fetched once and used again after the switch to "anna": the object stays the same and is
    // bound to the new record, so its holders need not fetch it again on a change of profile.
    Mod::eModsOption* option = Mod::GetModsOption();
    ASSERT_NE(option, nullptr);
    EXPECT_TRUE(option->Get().empty()) << "Tester has none";

    ASSERT_TRUE(User::SelectProfile("anna"));
    EXPECT_EQ(option->Get(), (std::vector<std::string>{"demo:1", "other:0"})) << "bound again to the new record";
    // Set replaces the whole list, so "other:0" is gone. Save then writes into the folder of the
    // profile that is current now, not of the one the option began with.
    option->Set({"demo:1"});
    option->Save();
    EXPECT_NE(ReadUser("anna/options.set").find("{mods \"demo:1\"}"), std::string::npos) << ReadUser("anna/options.set");
    EXPECT_EQ(User::LiveOptions().mods, (std::vector<std::string>{"demo:1"}));

    // The option goes with the profiles, so the pointer taken above must not be used after this
    // call.
    User::ShutdownProfiles();
    EXPECT_EQ(Mod::GetModsOption(), nullptr);
}

} // namespace
