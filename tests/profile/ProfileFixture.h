// A game folder of the test's own with built-in profiles written into it, an
// empty "profiles/" folder in the process's user folder, and every module the
// profiles touch reset before and after.
#pragma once

#include "TestSupport.h"
#include "core/eRegistry.h"
#include "data/eText.h"
#include "data/eDDATypeRegistry.h"
#include "io/resource/eMountRoot.h"
#include "io/resource/eMod.h"
#include "io/eResourceName.h"
#include "profile/eOptionSections.h"
#include "profile/eProfiles.h"
#include "profile/eSoundOptions.h"
#include "tests/io/IOTestSupport.h"
#include "tests/io/RepositoryTestFiles.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace ProfileTest {

namespace fs = std::filesystem;

// The default profile's files: what every test starts from.
inline const char* const kDefaultOptions = R"({options
	{sound {speaker_config "use_system_settings"} {rate "44_khz"} {buffers "16"} {volume {effects 70} {narrator 40}}}
	{game {difficulty normal} {hints} {subtitles} {camera_scroll_speed 0.1}}
})";
// The same action names as in the keys tests, but here the reload key has no modifier.
inline const char* const kDefaultKeys = R"({keys
	{"common/toggle_map" {value "KEY_M"}}
	{"common/weapon_reload" {value "KEY_R"}}
})";
// A flag written without a value, such as {squads}, counts as switched on.
inline const char* const kDefaultSettings = R"({settings {bar {squads} {reinf}} {highlight_silhouettes}})";
inline const char* const kDefaultProgress = R"({game_progress {level 1} {missions {"intro" {completed} {time 100}}}})";

// A sound side that records what the options push into it.
struct eSoundRecorder
{
    // Pairs of number and volume in the order they arrived, so a test can check order as well as
    // count.
    std::vector<std::pair<int, float>> groups;
    std::vector<std::pair<int, float>> media;
};
inline eSoundRecorder& Recorder()
{
    // A static inside an inline function is one object for the whole program, so the link's
    // functions and the tests see the same recorder.
    static eSoundRecorder recorder;
    return recorder;
}
inline void InstallRecordingSoundLink()
{
    User::eSoundLink link;
    // Must equal the number of names in the table below, which is indexed without a check.
    link.speakerConfigCount = [] { return 3; };
    link.speakerConfigName = [](int i) {
        static const char* const names[] = {"use_system_settings", "headphones", "stereo_speakers"};
        return names[i];
    };
    link.adapterText = [] { return std::string("Test Adapter"); };
    // The functions capture nothing and go through Recorder(), so assigning a new recorder empties
    // it without the link being installed again.
    link.setVolumeGroup = [](int group, float volume) { Recorder().groups.emplace_back(group, volume); };
    link.setMediaChannel = [](int channel, float volume) { Recorder().media.emplace_back(channel, volume); };
    User::SetSoundLink(link);
    // Emptied last, so that anything pushed while the link was being set does not count.
    Recorder() = eSoundRecorder();
}

class Fixture : public ::testing::Test
{
protected:
    // Leaves the files on disk but neither mounts nor loads them. A test calls Start for the whole
    // game, or mounts the tree itself when it needs just the option records.
    void SetUp() override
    {
        m_previous = fs::current_path();
        // The folder carries the test's name, which keeps the files of different tests apart.
        m_game = TestSupport::ScratchFolder(std::string("profile_") +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::current_path(m_game);
        ResetModules();
        // The user folder is not part of the scratch folder, so profiles left by an earlier run
        // have to be deleted here.
        fs::remove_all(UserProfiles());
        WriteBuiltIn("default", "options", kDefaultOptions);
        WriteBuiltIn("default", "keys", kDefaultKeys);
        WriteBuiltIn("default", "settings", kDefaultSettings);
        WriteBuiltIn("default", "game_progress", kDefaultProgress);
        // The "safe" profile has different speakers and no game_progress file, so it can be told
        // from the default one and shows a profile that is not complete.
        WriteBuiltIn("safe", "options", "{options {sound {speaker_config \"stereo_speakers\"}}}");
        WriteBuiltIn("safe", "keys", "{keys}");
        WriteBuiltIn("safe", "settings", "{settings}");
        IOTest::WriteText("resource/interface/text/createuser.lng",
                          "{tags \"\" {\"default_user_name\" \"Tester\"}}");
    }
    void TearDown() override
    {
        // Profiles are shut down before the modules they use are reset, and their folder is
        // removed after that, so that nothing written at shutdown stays behind.
        User::ShutdownProfiles();
        ResetModules();
        fs::remove_all(UserProfiles());
        fs::current_path(m_previous);
    }

    // Runs before and after each test. The data types are registered again at once, because the
    // records cannot be read or written without them.
    static void ResetModules()
    {
        User::FreeOptions();
        User::ClearOptionChangeFlags();
        User::SetSoundLink(User::eSoundLink());
        Mod::SetModsOption(nullptr);
        DDA::ResetTypeRegistry();
        DDA::RegisterDataTypes();
        IOTest::ResetRepositoryFiles();
        eRegistry::Reset();
        Lang::Reset();
    }

    static void WriteBuiltIn(const std::string& profile, const std::string& file, const std::string& text)
    {
        IOTest::WriteText("resource/interface/profiles/" + profile + "/" + file + ".set", text);
    }
    // A profile of the user folder as a player left it.
    static void WriteUser(const std::string& folder, const std::string& file, const std::string& text)
    {
        IOTest::WriteText(UserProfiles() + folder + "/" + file + ".set", text);
    }
    static std::string UserProfiles() { return IO::GetUserFolder() + "profiles/"; }
    static std::string ReadUser(const std::string& path) { return IOTest::ReadText(UserProfiles() + path); }

    // The game's start: the tree mounted, the texts read, the profiles up.
    static void Start()
    {
        // The order matters: the texts are found through the mounted tree, and the profiles come
        // up after the texts because the default user name is one of them.
        IO::MountRoot(std::string(), -1);
        LoadTexts();
        User::InitProfiles();
    }
    static void LoadTexts() { Lang::LoadFile("/interface/text/createuser.lng"); }
    // A second start of the game in the same user folder.
    static void Restart()
    {
        // The files in the user folder stay, so the second start finds what the first one saved.
        // The repository is emptied because Start mounts the tree again.
        User::ShutdownProfiles();
        IOTest::ResetRepositoryFiles();
        Start();
    }

    static std::vector<std::string> Names()
    {
        std::vector<std::string> names;
        User::GetProfileNames(names);
        return names;
    }

    fs::path m_game;

private:
    fs::path m_previous;
};

} // namespace ProfileTest
