// The option records: their files, Validate's repairs, what the live record
// pushes into the engine, backups, the paths other modules read and what a
// damaged file does.
#include "ProfileFixture.h"

#include "data/eDDAPack.h"
#include "data/eDDAParameter.h"
#include "data/eDDAPropertyPath.h"
#include "data/eDDAService.h"
#include "data/eDDAValue.h"
#include "profile/eKeys.h"
#include "profile/eOptions.h"
#include "profile/eGameProgress.h"
#include "profile/eSettings.h"

#include <memory>

namespace {

using namespace ProfileTest;

// Checks the options record from file to engine and back. LoadPlayer builds the live record from
// the default profile and lays a player's text over it; tests then read it by property path or by
// member. Setting a value through eParameter on the live record pushes it to the recording sound
// link, whereas the tests that assign members directly use that for edits to be undone by a
// restore. The live record, its backups, the recorder and SoundDeviceChanged are shared by the
// process, so tests clear the recorder or the flags before checking that a step pushes nothing.
class Options : public Fixture
{
protected:
    void SetUp() override
    {
        // The base goes first: it writes the built-in files that are mounted below, and it resets
        // the sound link, which would otherwise undo the recording one.
        Fixture::SetUp();
        InstallRecordingSoundLink();
        IO::MountRoot(std::string(), -1);
    }
    // The default profile's options, then a player's file over them.
    static void LoadPlayer(const std::string& text)
    {
        // The text is registered under a repository name, with no mount after it. Tests call this
        // many times with the same name, and each call puts its own text in place.
        IOTest::AddRepositoryFile("/player/options.set", text);
        // Starting anew from the default profile keeps one case's values out of the next. The
        // results of both loads are not checked, since some tests pass damaged text on purpose.
        User::LoadOptionsSection(User::OptionsFile, "/interface/profiles/default/", true);
        User::LoadOptionsSection(User::OptionsFile, "/player/", false);
    }
    template <class T> static T Get(const char* path)
    {
        // Reads by path, not by member, so the names that other modules use are tested along with
        // the values.
        return DDA::eParameter<T>(User::LiveOptions(), path).Get();
    }
};

TEST_F(Options, AFileChangesOnlyTheOptionsItNames)
{
    LoadPlayer("{options {sound {volume {effects 20}}}}");
    // Three layers show here: 20 from the player, 40 from the default profile, 50 from the record
    // itself. Naming one volume in the player's section does not reset its neighbours.
    EXPECT_FLOAT_EQ(Get<float>("sound/volume/effects"), 20.0f);
    EXPECT_FLOAT_EQ(Get<float>("sound/volume/narrator"), 40.0f) << "the default's";
    EXPECT_FLOAT_EQ(Get<float>("sound/volume/emotions"), 50.0f) << "neither file: the built-in value";
    EXPECT_EQ(Get<std::string>("sound/speaker_config"), "use_system_settings");
    EXPECT_EQ(User::LiveOptions().game.difficulty, eTag("normal"));
    EXPECT_EQ(Get<int>("sound/rate"), 44100) << "an enumeration reads as its value";
    EXPECT_TRUE(User::LiveOptions().live);
}

// A refused value does not return to the default profile's. Effects is 70 there, but 150 is
// repaired to 50; camera speed is 0.1 there, but 0.5 becomes 0.165, midway between the accepted
// 0.03 and 0.3. Difficulty likewise goes to easy, not to the profile's normal. Values on the edge,
// such as 0 and 100, are kept, and a speaker name in capitals is matched and put in small letters
// without counting as a repair.
TEST_F(Options, ValidateRepairsWhatIsOutOfRangeOrNotAChoice)
{
    struct Case
    {
        const char* file;  // the player's options
        const char* path;
        std::string want;  // the value's text after validation
        bool repaired;
    } cases[] = {
        {"{sound {volume {effects 150}}}", "sound/volume/effects", "50", true},
        {"{sound {volume {effects 100}}}", "sound/volume/effects", "100", false},
        {"{sound {volume {emotions -0.5}}}", "sound/volume/emotions", "50", true},
        {"{sound {volume {narrator 0}}}", "sound/volume/narrator", "0", false},
        {"{sound {rate 12345}}", "sound/rate", "44100", true},
        {"{sound {rate \"22_khz\"}}", "sound/rate", "22050", false},
        {"{sound {rate \"48_khz\"}}", "sound/rate", "44100", true},
        {"{sound {buffers \"64\"}}", "sound/buffers", "16", true},
        {"{sound {buffers \"8\"}}", "sound/buffers", "8", false},
        {"{sound {speaker_config \"HEADPHONES\"}}", "sound/speaker_config", "headphones", false},
        {"{sound {speaker_config \"quadrophony\"}}", "sound/speaker_config", "use_system_settings", true},
        {"{game {camera_scroll_speed 0.5}}", "game/camera_scroll_speed", "0.165", true},
        {"{game {camera_scroll_speed 0.03}}", "game/camera_scroll_speed", "0.03", false},
        {"{game {camera_scroll_speed 0.3}}", "game/camera_scroll_speed", "0.3", false},
        {"{game {difficulty ultra}}", "game/difficulty", "easy", true},
        {"{game {difficulty heroic}}", "game/difficulty", "heroic", false},
        {"{game {fog_of_war fog_dense}}", "game/fog_of_war", "fog_off", true},
        {"{game {fog_of_war fog_realistic}}", "game/fog_of_war", "fog_realistic", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        LoadPlayer(std::string("{options ") + c.file + "}");
        // Started after loading, so what it holds comes from the validation.
        TestSupport::LogCapture log;
        User::ValidateOptions();
        DDA::eValue value;
        DDA::ePropertyPath path(c.path);
        path.SetTrailing(false);
        ASSERT_TRUE(DDA::GetProperty(User::LiveOptions(), path, value, nullptr));
        DDA::eValue text = value;
        // Comparing texts lets one table cover numbers, names and enumerations alike.
        std::string got = DDA::ToString(text);
        EXPECT_EQ(got, c.want);
        // Compared in both directions: a repaired value must be reported with its path and file,
        // and a value that was kept must not be.
        EXPECT_EQ(log.Contains(std::string("Option \"") + c.path + "\" of \"/player/options.set\" was", 2), c.repaired);
    }
}

// Cleaning drops spaces in front, shrinks a run of spaces to one, turns tabs and control
// characters into spaces and removes angle brackets. One space at the end survives, as in "two
// words ". A single character is refused, and so is "--", which is long enough but has no letter.
TEST_F(Options, MultiplayerNamesAreCleanedAndFallBackToTheProfilesName)
{
    struct Case
    {
        std::string text;
        std::string cleaned;
        bool valid;
    } names[] = {
        {"  two   words  ", "two words ", true},
        {"!", "!", false},
        {"--", "--", false},
        {"ab<c>", "abc", true},
        {"a\tb\x01" "c", "a b c", true},
        {"x", "x", false},
        {"\"q\"@`~", "\"q\"@`~", true},
        {"J\xC3\xB6rg M\xC3\xBCller", "J\xC3\xB6rg M\xC3\xBCller", true}, // UTF-8 letters stay whole
        {"\xD0\x98\xD0\xB2\xD0\xB0\xD0\xBD!", "\xD0\x98\xD0\xB2\xD0\xB0\xD0\xBD!", true},
        {"\xC3\xA9", "\xC3\xA9", false}, // one character, though two bytes
    };
    for (const auto& n : names) {
        std::string text = n.text;
        // CleanName changes the text in place and returns whether the name can be used. The text
        // is cleaned even when the answer is no, so both are checked.
        EXPECT_EQ(User::CleanName(text), n.valid) << n.text;
        EXPECT_EQ(text, n.cleaned) << n.text;
    }

    // The fallback needs a profile to take the name from. Starting the game creates the one called
    // "Tester", after the text in createuser.lng.
    Start();
    // One name is unusable and is replaced by the profile's; the other is merely too long, and its
    // 20 digits are cut to 16.
    LoadPlayer(R"({options {multiplayer {userName "--"} {hostName "12345678901234567890"}}})");
    User::ValidateOptions();
    EXPECT_EQ(User::LiveOptions().multiplayer.userName, "Tester");
    EXPECT_EQ(User::LiveOptions().multiplayer.hostName, "1234567890123456");
    LoadPlayer(R"({options {multiplayer {hostName ""}}})");
    User::ValidateOptions();
    EXPECT_EQ(User::LiveOptions().multiplayer.hostName, "TesterHost");

    // Sixteen characters, not sixteen bytes, and no character cut apart.
    std::string twenty;
    for (int i = 0; i < 20; ++i)
        twenty += "\xC3\xA4";
    LoadPlayer("{options {multiplayer {userName \"a" + twenty + "\"}}}");
    User::ValidateOptions();
    // The "a" and 15 letters of two bytes make 16 characters in 31 bytes. A cut at 16 bytes would
    // take the "a", seven letters and half of the eighth.
    EXPECT_EQ(User::LiveOptions().multiplayer.userName, "a" + twenty.substr(0, 30));
}

TEST_F(Options, SetsOnTheLiveRecordReachTheEngineAndOnABackupNothing)
{
    LoadPlayer("{options}");
    DDA::eParameter<float>(User::LiveOptions(), "sound/volume/narrator").Set(30.0f);
    // Exactly one entry also shows that loading the two files pushed nothing; the Set alone did.
    ASSERT_EQ(Recorder().media.size(), 1u);
    EXPECT_EQ(Recorder().media[0].first, 1) << "the narration channel";
    // The record keeps volumes from 0 to 100, while the engine gets a fraction: 30 arrives as 0.3.
    EXPECT_FLOAT_EQ(Recorder().media[0].second, 0.3f);
    ASSERT_EQ(Recorder().groups.size(), 1u);
    EXPECT_EQ(Recorder().groups[0].first, 2) << "then sound volume group 2";
    EXPECT_FLOAT_EQ(Recorder().groups[0].second, 0.3f);
    DDA::eParameter<float>(User::LiveOptions(), "sound/volume/environment").Set(80.0f);
    EXPECT_EQ(Recorder().groups.size(), 3u) << "groups 3 and 4";
    EXPECT_FALSE(User::SoundDeviceChanged);
    // A new rate is not pushed through the link. It raises a flag instead, as it concerns the
    // sound device and not a volume.
    DDA::eParameter<int>(User::LiveOptions(), "sound/rate").Set(22050);
    EXPECT_TRUE(User::SoundDeviceChanged);

    // The flag and the recorder still hold what the live record caused. Both are cleared so that
    // the same kind of edits on the backup can be seen to leave no trace.
    User::ClearOptionChangeFlags();
    Recorder() = eSoundRecorder();
    User::eOptionsServer* backup = User::BackupOptions(User::MaskOptions);
    ASSERT_NE(backup, nullptr);
    EXPECT_FALSE(backup->live);
    DDA::eParameter<float>(*backup, "sound/volume/narrator").Set(90.0f);
    DDA::eParameter<int>(*backup, "sound/buffers").Set(32);
    EXPECT_TRUE(Recorder().groups.empty());
    EXPECT_TRUE(Recorder().media.empty());
    EXPECT_FALSE(User::SoundDeviceChanged);
}

TEST_F(Options, BackupAndRestoreUndoEditsWithoutReachingTheEngine)
{
    User::LoadOptionsSection(User::OptionsFile, "/interface/profiles/default/", true);
    User::LoadOptionsSection(User::KeysFile, "/interface/profiles/default/", true);
    // An empty mask names no record, so there is nothing to return.
    EXPECT_EQ(User::BackupOptions(0), nullptr);
    EXPECT_EQ(User::BackupOptions(User::MaskOptions), User::BackupOptions(User::MaskOptions)) << "made once";
    // With several bits set, a backup is made for each but one pointer is returned. A caller who
    // wants a certain record should ask with its bit alone.
    User::eOptionsServer* keys = User::BackupOptions(User::MaskKeys | User::MaskOptions);
    ASSERT_NE(keys, nullptr);
    EXPECT_STREQ(keys->GetClassName(), "User::eKeys") << "mask 5 gives the key bindings' backup";

    // The edits come after the last backup call, since a later call would take the edited values
    // as the ones to return to.
    DDA::eParameter<float>(User::LiveOptions(), "sound/volume/effects").Set(10.0f);
    User::LiveKeyBindings().values.Find("common/toggle_map")->value = "KEY_T";
    // The Set on effects has just been pushed, so the recorder is emptied before the restore is
    // watched.
    Recorder() = eSoundRecorder();
    User::RestoreOptions(User::MaskOptions | User::MaskKeys);
    EXPECT_FLOAT_EQ(User::LiveOptions().sound.volume[User::eSound::Effects], 70.0f);
    EXPECT_EQ(User::LiveKeyBindings().values.Find("common/toggle_map")->value, "KEY_M");
    EXPECT_TRUE(Recorder().groups.empty()) << "restored values are not pushed";
    EXPECT_TRUE(User::LiveOptions().live);
    EXPECT_TRUE(User::LiveOptions().sound.live);
}

TEST_F(Options, EveryBackupStartsFromTheDefaults)
{
    LoadPlayer(R"({options {mods "demo:1"}})");
    User::BackupOptions(User::MaskOptions);
    // The mods page empties the list; an empty list is not saved, so it does
    // not travel: a backup made from the live record must not keep the old one.
    User::LiveOptions().mods.clear();
    // The same record is handed out again but filled afresh from the live one. The cast holds
    // because the mask names the options alone.
    auto* backup = static_cast<User::eOptions*>(User::BackupOptions(User::MaskOptions));
    ASSERT_NE(backup, nullptr);
    EXPECT_TRUE(backup->mods.empty());
    EXPECT_FLOAT_EQ(backup->sound.volume[User::eSound::Narrator], 40.0f) << "the live value, not the built-in one";
    User::RestoreOptions(User::MaskOptions);
    EXPECT_TRUE(User::LiveOptions().mods.empty()) << "a cancel does not enable the mod again";
}

TEST_F(Options, ARestoreGivesBackExactlyWhatTheBackupHeld)
{
    // What a file leaves out (an empty list, an option hidden by another)
    // must come back on a cancel as well as what it holds.
    struct Case
    {
        const char* player;
        // Changes the members directly, without the push to the engine that a parameter's Set
        // makes.
        void (*edit)(User::eOptions&);
        bool (*restored)(const User::eOptions&);
        const char* what;
    } cases[] = {
        {"{options}", [](User::eOptions& o) { o.mods = {"added:1"}; },
         [](const User::eOptions& o) { return o.mods.empty(); }, "a mod enabled after an empty list"},
        {R"({options {mods "demo:1"}})", [](User::eOptions& o) { o.mods.clear(); },
         [](const User::eOptions& o) { return o.mods == std::vector<std::string>{"demo:1"}; }, "a list emptied"},
        {"{options}",
         [](User::eOptions& o) {
             o.game.autoAiming = true;
             o.game.autoAimVehicle = true;
         },
         [](const User::eOptions& o) { return !o.game.autoAiming && !o.game.autoAimVehicle; },
         "auto_aim_vehicle set while auto_aiming was off"},
        {"{options {game {aiming {auto_aiming 1} {auto_aim_vehicle 1}}}}",
         [](User::eOptions& o) {
             o.game.autoAiming = false;
             User::BackupOptions(User::MaskOptions); // the hidden value is part of the backup
             o.game.autoAimVehicle = false;
             o.game.autoAiming = true;
         },
         [](const User::eOptions& o) { return !o.game.autoAiming && o.game.autoAimVehicle; },
         "a hidden value held at the backup"},
    };
    for (const Case& c : cases) {
        LoadPlayer(c.player);
        // Taken before the edit, so this is the state to come back to, unless the edit makes a
        // later backup of its own, as the last case does.
        User::BackupOptions(User::MaskOptions);
        c.edit(User::LiveOptions());
        Recorder() = eSoundRecorder();
        User::RestoreOptions(User::MaskOptions);
        // In the last case auto-aiming is on when loaded and off at the second backup, with the
        // vehicle option still on beneath it. The restore must give off and on, although the
        // vehicle option has no path while auto-aiming is off.
        EXPECT_TRUE(c.restored(User::LiveOptions())) << c.what;
        // The restored record has to stay live in its sections too, or later edits would no longer
        // reach the engine.
        EXPECT_TRUE(User::LiveOptions().live && User::LiveOptions().game.live) << c.what;
        EXPECT_TRUE(Recorder().groups.empty() && Recorder().media.empty()) << c.what;
    }

    // A key binding unbound at the backup is unbound again.
    User::LoadOptionsSection(User::KeysFile, "/interface/profiles/default/", true);
    // Cleared before the backup, so the empty value is the one to return to, not the file's KEY_M.
    User::LiveKeyBindings().values.Find("common/toggle_map")->value.clear();
    User::BackupOptions(User::MaskKeys);
    User::LiveKeyBindings().values.Find("common/toggle_map")->value = "KEY_T";
    User::RestoreOptions(User::MaskKeys);
    EXPECT_EQ(User::LiveKeyBindings().values.Find("common/toggle_map")->value, "");
}

TEST_F(Options, PathsOtherModulesRead)
{
    LoadPlayer("{options {game {aiming {auto_aiming 0} {auto_aim_vehicle}}}}");
    DDA::eValue value;
    DDA::ePropertyPath vehicle("game/aiming/auto_aim_vehicle");
    vehicle.SetTrailing(false);
    // False here means that the path does not exist at the moment, not that the option is off: the
    // player's file switches it on. Readers must be ready for the path to come and go with
    // auto_aiming.
    EXPECT_FALSE(DDA::GetProperty(User::LiveOptions(), vehicle, value, nullptr)) << "only while auto_aiming is on";
    DDA::eParameter<bool>(User::LiveOptions(), "game/aiming/auto_aiming").Set(true);
    EXPECT_TRUE(DDA::GetProperty(User::LiveOptions(), vehicle, value, nullptr));

    DDA::ePropertyPath server("server_sound");
    server.SetTrailing(false);
    ASSERT_TRUE(DDA::GetProperty(User::LiveOptions(), server, value, nullptr));
    User::eSound* sound = nullptr;
    ASSERT_TRUE(DDA::UnpackRaw(&sound, value, DDA::TypeOf<User::eSound>(), sizeof sound)) << "typed as its class";
    // The value unpacks to the address of the live member, not to a copy, so it is valid no longer
    // than the live record is.
    EXPECT_EQ(sound, &User::LiveOptions().sound);
    // Neither file holds this text; it is asked from the sound link, here the recording one.
    EXPECT_EQ(Get<std::string>("sound/adapter"), "Test Adapter");
    EXPECT_TRUE(Get<bool>("game/threat_markers"));
}

TEST_F(Options, SavedFilesKeepFalseValuesOverADefaultThatIsTrue)
{
    // Both flags are on in the default profile. If saving left out false values, loading the saved
    // file over the defaults would switch them on again.
    LoadPlayer("{options {game {subtitles 0} {hints 0}} {mods \"demo:1\"}}");
    fs::create_directories("out");
    ASSERT_TRUE(User::SaveOptionsSection(User::OptionsFile, "out/"));
    const std::string text = IOTest::ReadText("out/options.set");
    EXPECT_EQ(text.rfind("{options", 0), 0u) << text;
    EXPECT_EQ(text.find("server_"), std::string::npos) << "references are not saved";
    EXPECT_EQ(text.find("adapter"), std::string::npos);
    // The saved file lies outside the mounted "resource" tree, so it is registered by hand under
    // the name that a load from "/out/" looks for.
    IO::Repository::RegisterFile("out/options.set", "resource/out/options.set");
    User::LoadOptionsSection(User::OptionsFile, "/interface/profiles/default/", true);
    User::LoadOptionsSection(User::OptionsFile, "/out/", false);
    EXPECT_FALSE(User::LiveOptions().game.subtitles);
    EXPECT_FALSE(User::LiveOptions().game.hints);
    EXPECT_EQ(User::LiveOptions().mods, (std::vector<std::string>{"demo:1"}));
    EXPECT_EQ(Get<int>("sound/buffers"), 16);
}

TEST_F(Options, ADamagedFileIsAWarningNamingItAndTheRestKeepsItsValues)
{
    const char* damaged[] = {
        "{options {sound {volume {effects 20}}}",          // the closing brace is missing
        "{options {sound {volume {effects 20} {narrator \"loud\"}}}}", // a text for a number
        "\x01\x02\xff garbage",
        "{keys {sound {volume {effects 20}}}}",            // another file's signature
    };
    for (const char* text : damaged) {
        SCOPED_TRACE(text);
        // Opened before loading, as the damage is reported by the load and not by the validation.
        TestSupport::LogCapture log;
        LoadPlayer(text);
        EXPECT_TRUE(log.Contains("Option file \"/player/options.set\" is damaged: ", 2));
        EXPECT_TRUE(User::LiveOptions().live);
        EXPECT_FLOAT_EQ(User::LiveOptions().sound.volume[User::eSound::Narrator], 40.0f) << "the default's value";
        // A partly read record must also pass through validation; nothing is checked after it.
        User::ValidateOptions();
    }
    // What was read before the damage stays.
    LoadPlayer("{options {sound {volume {effects 20} {narrator \"loud\"}}}}");
    // Effects stands before the bad narrator in the text, so it is already stored when reading
    // stops. A damaged file can thus leave a mixture of its own values and the defaults.
    EXPECT_FLOAT_EQ(User::LiveOptions().sound.volume[User::eSound::Effects], 20.0f);
}

TEST_F(Options, RecordsAreMadeByExactFileNameAndFreedTogether)
{
    const char* names[] = {"options", "keys", "settings", "game_progress"};
    const char* classes[] = {"User::eOptions", "User::eKeys", "User::eSettings", "User::eGameProgress"};
    // The table's order is the order of the file indexes, so names and classes are compared at the
    // same position.
    for (int i = 0; i < User::OptionsFileCount; ++i) {
        EXPECT_STREQ(User::GetOptionsFile(i).fileName, names[i]);
        // The caller owns a record made this way. It is separate from the live ones and is not
        // marked live.
        std::unique_ptr<User::eOptionsServer> record(User::CreateOptionsSection(names[i]));
        ASSERT_NE(record, nullptr);
        EXPECT_STREQ(record->GetClassName(), classes[i]);
        EXPECT_FALSE(record->live);
    }
    // File names must match letter for letter, unlike the names of actions in the keys file.
    EXPECT_EQ(User::CreateOptionsSection("Options"), nullptr);
    EXPECT_EQ(User::CreateOptionsSection("video"), nullptr);
    // Joined together, the four masks must give MaskAll, so that an operation on everything leaves
    // no file out.
    EXPECT_EQ(User::GetOptionsFile(0).mask | User::GetOptionsFile(1).mask | User::GetOptionsFile(2).mask |
                  User::GetOptionsFile(3).mask,
              User::MaskAll);

    EXPECT_FALSE(User::LoadOptionsSection(User::SettingsFile, "/nowhere/", true));
    // A failed load with recreate set still makes the record. Code that tests the pointer alone
    // would take it for a loaded one.
    ASSERT_NE(User::GetLiveRecord(User::SettingsFile), nullptr);
    EXPECT_FALSE(User::GetLiveRecord(User::SettingsFile)->live) << "nothing loaded: not live";
    User::FreeOptions();
    for (int i = 0; i < User::OptionsFileCount; ++i)
        EXPECT_EQ(User::GetLiveRecord(i), nullptr);
}

} // namespace
