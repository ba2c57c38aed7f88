// Key bindings: the keys file laid over the default profile's, lookups by
// action and by code, and what a bad file does.
#include "profile/eKeys.h"
#include "profile/eOptionSections.h"

#include "TestSupport.h"
#include "data/eDDAPack.h"
#include "data/eDDAPropertyPath.h"
#include "data/eDDAService.h"
#include "data/eDDATypeRegistry.h"
#include "device/eKeyNames.h"
#include "io/resource/eMountRoot.h"
#include "io/eResourceName.h"
#include "tests/io/IOTestSupport.h"
#include "tests/io/RepositoryTestFiles.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

namespace fs = std::filesystem;

const char* const kDefaults = R"({keys
	{"common/toggle_map" {value "KEY_M"}}
	{"common/weapon_reload" {value "CTRL + KEY_R"} {noedit}}
	{"control_camera/zoom_in" {value "KEY_ADD"} {single}}
	{"groups/select_1" {value "KEY_1"}}
	{"groups/add_1" {value "KEY_1"}}
	{"common/unbound" {value ""}}
}
)";

// Gives a test a scratch working folder with the default keys file mounted. Nothing is loaded yet:
// a test calls LoadOptionsSection itself, so that it can choose between a fresh record and a
// merge.
class Keys : public ::testing::Test
{
protected:
    // The working folder is changed first because Write uses relative paths. The registry and the
    // repository are reset before Write mounts the tree, and any live record left by an earlier
    // test is freed.
    void SetUp() override
    {
        m_previous = fs::current_path();
        fs::current_path(TestSupport::ScratchFolder("profile_keys"));
        DDA::ResetTypeRegistry();
        DDA::RegisterDataTypes();
        IOTest::ResetRepositoryFiles();
        User::FreeOptions();
        Write("default", kDefaults);
    }
    // The working folder goes back last, so that the records and the mounted files are released
    // while relative paths still lead into the scratch folder.
    void TearDown() override
    {
        User::FreeOptions();
        IOTest::ReleaseRepositoryFiles();
        fs::current_path(m_previous);
    }
    static void Write(const std::string& profile, const std::string& text)
    {
        IOTest::WriteText("resource/interface/profiles/" + profile + "/keys.set", text);
        // The file lies on disk under "resource/", but the loader is given the path below it,
        // "/interface/profiles/...". Mounting again after the write brings the new file into that
        // tree.
        IO::MountRoot(std::string(), -1);
    }
    // The slash at the end is needed: the file name is joined straight on, giving
    // "/interface/profiles/player/keys.set" as the warnings print it.
    static std::string Folder(const std::string& profile) { return "/interface/profiles/" + profile + "/"; }
    // Looks the action up anew at each call, so a check after a reload does not hold on to a
    // binding from before it.
    static const User::eKeyValue& Binding(const char* action)
    {
        const User::eKeyValue* binding = User::LiveKeyBindings().values.Find(action);
        EXPECT_NE(binding, nullptr) << action;
        // ASSERT_NE cannot be used in a function that returns a value, so a failed lookup is
        // recorded and this empty binding is returned. The caller's comparison then fails in the
        // ordinary way instead of going through a null pointer.
        static const User::eKeyValue none;
        return binding ? *binding : none;
    }

private:
    fs::path m_previous;
};

TEST_F(Keys, APlayersFileReplacesOnlyTheBindingsItNames)
{
    // The last argument chooses the mode: true builds the record anew from this file, false lays
    // the file over what is already live.
    ASSERT_TRUE(User::LoadOptionsSection(User::KeysFile, Folder("default"), true));
    EXPECT_TRUE(User::LiveKeyBindings().live);
    ASSERT_EQ(User::LiveKeyBindings().values.Size(), 6u);
    Write("player", R"({keys {"common/toggle_map" {value "SHIFT + KEY_M"}} {"common/weapon_reload" {value "KEY_F5"}}})");
    ASSERT_TRUE(User::LoadOptionsSection(User::KeysFile, Folder("player"), false));

    const User::eKeyValues& values = User::LiveKeyBindings().values;
    // Two of the six names come again in the player's file. Appending them would give 8 entries;
    // updating in place leaves 6.
    ASSERT_EQ(values.Size(), 6u) << "names are unique: the player's bindings update the defaults";
    EXPECT_EQ(Binding("common/toggle_map").value, "SHIFT + KEY_M");
    EXPECT_EQ(Binding("common/weapon_reload").value, "KEY_F5");
    EXPECT_TRUE(Binding("common/weapon_reload").noedit) << "a file without noedit leaves it as the default has it";
    EXPECT_EQ(Binding("control_camera/zoom_in").value, "KEY_ADD");
    EXPECT_TRUE(Binding("control_camera/zoom_in").single);
    EXPECT_EQ(values.ItemName(values.At(0)), "common/toggle_map") << "the list keeps the default's order";

    ASSERT_TRUE(User::LoadOptionsSection(User::KeysFile, Folder("default"), true));
    EXPECT_EQ(Binding("common/toggle_map").value, "KEY_M") << "recreate starts from empty bindings";
}

// A failed load has two outcomes. Over a loaded record it changes nothing. With no record before
// it, LiveKeyBindings still returns one, but not marked live.
TEST_F(Keys, AMissingFileLeavesTheBindingsAlone)
{
    ASSERT_TRUE(User::LoadOptionsSection(User::KeysFile, Folder("default"), true));
    EXPECT_FALSE(User::LoadOptionsSection(User::KeysFile, Folder("nobody"), false));
    EXPECT_EQ(User::LiveKeyBindings().values.Size(), 6u);
    User::FreeOptions();
    EXPECT_FALSE(User::LoadOptionsSection(User::KeysFile, Folder("nobody"), true));
    EXPECT_FALSE(User::LiveKeyBindings().live) << "nothing loaded: not live";
}

TEST_F(Keys, CodesOfActions)
{
    ASSERT_TRUE(User::LoadOptionsSection(User::KeysFile, Folder("default"), true));
    // A code is the key's number with the modifier's bit joined on: 19 is KEY_R, and CTRL adds
    // kCtrl.
    EXPECT_EQ(User::GetKeyBindingCode("common/weapon_reload"), Input::kCtrl | 19);
    EXPECT_EQ(User::GetKeyBindingCode("control_camera/zoom_in"), 78);
    EXPECT_EQ(User::GetKeyBindingCode("Common/Toggle_Map"), 50) << "action names are interned";
    // An action that exists without a key gives 0, while an action that does not exist is a fatal
    // error, as the next check shows. Callers may therefore ask about unbound actions but not
    // about unknown ones.
    EXPECT_EQ(User::GetKeyBindingCode("common/unbound"), 0);
    EXPECT_FATAL(User::GetKeyBindingCode("common/missing"),
                 "Property \"common/missing/value\" not found in class \"User::eKeys\"");
}

TEST_F(Keys, FindByCodeTakesTheFirstOtherThanTheOneSkipped)
{
    ASSERT_TRUE(User::LoadOptionsSection(User::KeysFile, Folder("default"), true));
    // Code 2 is KEY_1, which two actions share. With an empty tag nothing is skipped and the first
    // in list order is found; passing that one's name below leads to the second.
    const User::eKeyValue* found = User::FindKeyBindingByCode(2, eTag());
    ASSERT_NE(found, nullptr);
    EXPECT_STREQ(found->name.CStr(), "groups/select_1");
    found = User::FindKeyBindingByCode(2, eTag("groups/select_1"));
    ASSERT_NE(found, nullptr);
    EXPECT_STREQ(found->name.CStr(), "groups/add_1");
    found = User::FindKeyBindingByCode(Input::kCtrl | 19, eTag());
    ASSERT_NE(found, nullptr) << "the code's text: CTRL + KEY_R";
    EXPECT_STREQ(found->name.CStr(), "common/weapon_reload");
    // The modifier is part of the match: KEY_R is bound with CTRL, so SHIFT with the same key
    // finds nothing.
    EXPECT_EQ(User::FindKeyBindingByCode(Input::kShift | 19, eTag()), nullptr);
    // The defaults hold "common/unbound" with an empty value, which is the entry a nameless code
    // could match by mistake.
    EXPECT_EQ(User::FindKeyBindingByCode(86, eTag()), nullptr) << "an empty text never matches a code with no name";
}

TEST_F(Keys, UnknownKeyNamesAndActionsWarnWithFileAndLine)
{
    ASSERT_TRUE(User::LoadOptionsSection(User::KeysFile, Folder("default"), true));
    Write("player", "{keys\n{\"common/toggle_map\" {value \"CTRL + KEY_MM\"}}\n{\"common/new_thing\" {value \"KEY_N\"}}\n}");
    // Capturing starts after the default file is loaded, so the messages checked here belong to
    // the player's file.
    TestSupport::LogCapture log;
    // Bad entries do not fail the load. An unreadable key leaves the earlier binding, and an
    // unknown action is added, which makes 6 + 1 = 7.
    ASSERT_TRUE(User::LoadOptionsSection(User::KeysFile, Folder("player"), false));
    EXPECT_TRUE(log.Contains("Key binding \"common/toggle_map\": unknown key name \"KEY_MM\" in \"CTRL + KEY_MM\"; "
                             "the binding stays \"KEY_M\" (/interface/profiles/player/keys.set, 2)", 2));
    EXPECT_TRUE(log.Contains("Unknown key binding \"common/new_thing\": it is kept (/interface/profiles/player/keys.set, 3)", 2));
    EXPECT_EQ(Binding("common/toggle_map").value, "KEY_M") << "the default's binding stays";
    EXPECT_EQ(Binding("common/new_thing").value, "KEY_N") << "nothing of the file is lost";
    EXPECT_EQ(User::LiveKeyBindings().values.Size(), 7u);

    TestSupport::LogCapture quiet;
    ASSERT_TRUE(User::LoadOptionsSection(User::KeysFile, Folder("default"), true));
    EXPECT_TRUE(quiet.Lines().empty()) << "the first file's actions are all new, and none is unknown";
}

TEST_F(Keys, AnActionNamedInOtherLettersIsTheSameBinding)
{
    ASSERT_TRUE(User::LoadOptionsSection(User::KeysFile, Folder("default"), true));
    Write("player", R"({keys {"Common/Toggle_Map" {value "KEY_T"}}})");
    TestSupport::LogCapture log;
    ASSERT_TRUE(User::LoadOptionsSection(User::KeysFile, Folder("player"), false));
    EXPECT_TRUE(log.Lines().empty()) << "not a new action";
    EXPECT_EQ(User::LiveKeyBindings().values.Size(), 6u) << "the default's binding is updated, not shadowed";
    EXPECT_EQ(User::GetKeyBindingCode("common/toggle_map"), 20);

    DDA::ePropertyPath path;
    // The action's name contains a slash of its own, so it is appended as one step and "value" as
    // the next.
    path.Append("COMMON/TOGGLE_MAP");
    path.Append("value");
    path.SetTrailing(false);
    DDA::eValue value;
    DDA::Pack(std::string("KEY_Y"), value);
    // The type passed along is that of the packed text. The path is in capitals, so this shows
    // that property access finds the binding by the same rule as the file does.
    ASSERT_TRUE(DDA::SetProperty(User::LiveKeyBindings(), path, value, DDA::TypeOf<std::string>()));
    EXPECT_EQ(Binding("common/toggle_map").value, "KEY_Y");
}

TEST_F(Keys, AFileOfAnotherKindIsRefusedWithAWarning)
{
    ASSERT_TRUE(User::LoadOptionsSection(User::KeysFile, Folder("default"), true));
    Write("player", "{options {\"common/toggle_map\" {value \"KEY_T\"}}}");
    TestSupport::LogCapture log;
    // The result is true although the content is refused: the file was found, and the damage is
    // told by the warning alone. The entry inside is a valid one, so a reader that ignored the
    // opening word would bind KEY_T.
    EXPECT_TRUE(User::LoadOptionsSection(User::KeysFile, Folder("player"), false));
    EXPECT_TRUE(log.Contains("Option file \"/interface/profiles/player/keys.set\" is damaged: File signature mismatch", 2));
    EXPECT_EQ(Binding("common/toggle_map").value, "KEY_M") << "the default's binding stays";
    EXPECT_TRUE(User::LiveKeyBindings().live);
}

TEST_F(Keys, SavedFilesHoldEveryValueAndOnlyTrueFlags)
{
    ASSERT_TRUE(User::LoadOptionsSection(User::KeysFile, Folder("default"), true));
    const std::string folder = "@/profiles/tester/";
    // The folder is made on disk before saving. ExpandPath turns the "@/" form into the real path
    // that the file functions need.
    fs::create_directories(IO::ExpandPath(folder));
    ASSERT_TRUE(User::SaveOptionsSection(User::KeysFile, folder));
    const std::string text = IOTest::ReadText(IO::ExpandPath(folder + "keys.set"));
    EXPECT_EQ(text.rfind("{keys", 0), 0u) << text;
    EXPECT_NE(text.find("\"common/unbound\""), std::string::npos) << "an empty value is saved too";
    EXPECT_EQ(text.find("server_groups"), std::string::npos);
    // Counts the places where the word occurs. Of the six bindings just "common/weapon_reload" has
    // the flag, so a file that also wrote false flags would give more than 1.
    size_t flags = 0;
    for (size_t at = text.find("noedit"); at != std::string::npos; at = text.find("noedit", at + 1))
        ++flags;
    EXPECT_EQ(flags, 1u) << "noedit only where it is true\n" << text;

    // Freed first, so that the values checked below can come from nowhere but the saved file.
    User::FreeOptions();
    ASSERT_TRUE(User::LoadOptionsSection(User::KeysFile, folder, true));
    EXPECT_EQ(User::LiveKeyBindings().values.Size(), 6u);
    EXPECT_EQ(Binding("common/weapon_reload").value, "CTRL + KEY_R");
    EXPECT_TRUE(Binding("common/weapon_reload").noedit);
    EXPECT_TRUE(Binding("control_camera/zoom_in").single);
    EXPECT_FALSE(Binding("control_camera/zoom_in").noedit);
    EXPECT_EQ(Binding("common/unbound").value, "");
}

TEST_F(Keys, ACopyCarriesTheBindingsBothWays)
{
    ASSERT_TRUE(User::LoadOptionsSection(User::KeysFile, Folder("default"), true));
    User::eKeys backup;
    DDA::Copy(backup, User::LiveKeyBindings());
    ASSERT_EQ(backup.values.Size(), 6u);
    // The mark of the live record is not copied with the bindings, so a backup does not pass for
    // the live one.
    EXPECT_FALSE(backup.live);
    User::LiveKeyBindings().values.Find("common/toggle_map")->value = "KEY_T";
    // The way back must overwrite the edited KEY_T and keep the flags, as a cancelled edit would
    // need.
    DDA::Copy(User::LiveKeyBindings(), backup);
    EXPECT_EQ(Binding("common/toggle_map").value, "KEY_M");
    EXPECT_TRUE(Binding("common/weapon_reload").noedit);
}

TEST_F(Keys, ThePropertyPathsOfABinding)
{
    ASSERT_TRUE(User::LoadOptionsSection(User::KeysFile, Folder("default"), true));
    DDA::ePropertyPath path;
    path.Append("common/toggle_map");
    path.Append("value");
    path.SetTrailing(false);
    DDA::eValue value;
    ASSERT_TRUE(DDA::GetProperty(User::LiveKeyBindings(), path, value, nullptr));
    // "server_groups" can be read as a property, yet the saving test shows that it is not written
    // to the file.
    DDA::ePropertyPath list("server_groups");
    list.SetTrailing(false);
    DDA::eValue server;
    EXPECT_TRUE(DDA::GetProperty(User::LiveKeyBindings(), list, server, nullptr)) << "the list itself";
}

} // namespace
