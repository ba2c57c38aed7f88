// The profiles shipped in data/: they load without a warning, need no repair,
// and the default keys file binds every action the game control asks for in
// the stored text form; the language files hold the video texts.
#include "ProfileFixture.h"

#include "device/eKeyNames.h"
#include "profile/eKeys.h"
#include "profile/eOptions.h"

namespace {

using namespace ProfileTest;

// The tests run against the folder as it ships: the fixture moves the working directory to data
// and mounts a root there, so paths such as /interface/profiles/default/ lead to the real files.
class ShippedProfiles : public Fixture
{
protected:
    void SetUp() override
    {
        Fixture::SetUp();
        InstallRecordingSoundLink();
        // Read in place: nothing below writes into the game folder.
        fs::current_path(TARRINE_SOURCE_DIR "/data");
        // The order counts: first the working directory, then the mount, then the language texts,
        // which the tests look up afterwards.
        IO::MountRoot(std::string(), -1);
        Lang::Load();
    }
};

TEST_F(ShippedProfiles, LoadWithoutWarningsAndNeedNoRepair)
{
    // The capture starts before the profiles are looked for, so a warning from the search counts
    // as well as one from loading or repair.
    TestSupport::LogCapture log;
    User::InitProfiles();
    // These two checks stop the test, because the loop below uses the found profiles without
    // asking again.
    ASSERT_NE(User::FindProfile("default"), nullptr);
    ASSERT_NE(User::FindProfile("safe"), nullptr);
    for (const char* profile : {"default", "safe"}) {
        // Each profile is validated right after its own load; a repair is logged on channel 2, so
        // the scan of the log finds it.
        User::FindProfile(profile)->LoadOptions(User::MaskAll, true);
        User::ValidateOptions();
    }
    for (const auto& line : log.Lines())
        EXPECT_NE(line.channel, 2) << line.text;
    EXPECT_EQ(User::GetCurrentUserName(), Lang::GetText("createuser/default_user_name"));
}

// The texts the render options ask with and the video options show.
TEST_F(ShippedProfiles, TheVideoTextsAreInTheLanguageFiles)
{
    // FindText answers null for a text that is missing, which is what has to be told here.
    for (const char* key : {"fail_minimum_reqirements", "fail_minimum_memory", "options/video/display_hz"})
        EXPECT_NE(Lang::FindText(key), nullptr) << key;
    EXPECT_STREQ(Lang::GetText("options/video/display_hz"), "Hz");
}

TEST_F(ShippedProfiles, TheDefaultKeysBindEveryActionInTheStoredForm)
{
    User::LoadOptionsSection(User::KeysFile, "/interface/profiles/default/", true);
    const User::eKeyValues& values = User::LiveKeyBindings().values;
    for (size_t i = 0; i < values.Size(); ++i) {
        const User::eKeyValue& binding = *values.Item(i);
        // An action with an empty value has no key text to compare, but it still counts as present
        // in the two checks at the end.
        if (binding.value.empty())
            continue;
        std::string unknown;
        // The text goes to a code and back and must come out letter for letter, so a spelling that
        // parses but is not the one the game writes fails too.
        const int code = Input::ParseKeyNames(binding.value, &unknown);
        EXPECT_EQ(unknown, "") << binding.name.CStr();
        EXPECT_EQ(Input::KeyComboToString(code, false), binding.value) << binding.name.CStr();
    }

    std::vector<std::string> asked = {
        "common/weapon_reload", "common/weapon_unload", "common/weapon_prepare", "common/center_active",
        "common/prev_unit", "common/next_unit", "common/toggle_attack", "common/toggle_position",
        "common/toggle_autotargetting", "common/slowdown", "common/stuff_highlight", "common/corpses_highlight",
        "common/toggle_objectives", "common/toggle_message_history", "common/toggle_equipment",
        "common/set_commander", "common/dismiss_squad", "common/toggle_map", "common/toggle_map_control",
        "common/game_menu", "control_manual/toggle", "control_manual/modify", "control_manual/next_ammo",
        "control_manual/next_mgun", "control_manual/next_weapon", "control_manual/forward",
        "control_manual/backward", "control_manual/left", "control_manual/right", "control_manual/fire",
        "control_human/stay_lie", "control_human/pose_up", "control_human/pose_down",
        "control_human/drop_from_hands", "multiplayer/leave_unit", "multiplayer/chat_team", "multiplayer/chat_all",
        "multiplayer/show_statistics", "multiplayer/show_user_guide", "control_camera/scroll_forward",
        "control_camera/scroll_backward", "control_camera/scroll_left", "control_camera/scroll_right",
        "control_camera/zoom_in", "control_camera/zoom_out", "control_camera/rotate_left",
        "control_camera/rotate_right", "control_camera/increase_view", "control_camera/decrease_view"};
    for (const char* action : {"cancel", "emit", "examine", "drop", "attack", "attack_melee", "rotate",
                               "throw_ap_grenade", "throw_at_grenade", "throw_sk_grenade", "aimed_shot",
                               "bazooka_shot", "suppression_fire", "heal", "call_ally", "use"})
        asked.push_back(std::string("actions/") + action);
    // Nine groups with two actions each add 18 names to the 49 listed and the 16 under actions/,
    // 83 in all.
    for (int n = 1; n <= 9; ++n) {
        asked.push_back("groups/assign_" + std::to_string(n));
        asked.push_back("groups/select_" + std::to_string(n));
    }
    for (const std::string& action : asked)
        EXPECT_NE(values.Find(action.c_str()), nullptr) << action;
    // Every asked name was found above, so equal counts mean the file holds nothing else. This
    // works only while the list has no name twice.
    EXPECT_EQ(values.Size(), asked.size()) << "nothing the game does not ask for";
}

} // namespace
