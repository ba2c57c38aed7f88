// The page location tree over a small repository: which folders become
// locations, what their files give them, availability, the moves and the
// data errors.
#include "game_ui/frontend/eNavigation.h"

#include "core/eConsoleVar.h"
#include "core/eErrors.h"
#include "core/eRuntimeReset.h"
#include "game_ui/frontend/eGUIMedia.h"
#include "io/eRepository.h"
#include "io/eResourceName.h"
#include "profile/eGameProgress.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

namespace {

using GUI::Navigation::eDP_Location;

// Every test builds its own repository out of small files in a temporary folder. The location
// tree, the player's progress and the console switch are global, so both ends of a test have to
// put them back.
class Navigation : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ResetRuntimeState();
        IO::Repository::Reset();
        // The process id and the test's name keep the folders of tests running side by side apart.
        folder = std::filesystem::path(::testing::TempDir()) /
                 ("navigation_" + std::to_string(getpid()) + "_" +
                  ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(folder);
        GUI::Navigation::RegisterNavigation();
        // The variable is looked up once navigation is registered. The pointer leads to the live
        // value, so writing through it switches availability at once.
        openAll = Core::eConsoleVar::Find<int>("ui_openAllMissions");
    }
    void TearDown() override
    {
        *openAll = 0;
        // Progress outlives the fixture, and a level or a won mission left here would open
        // locations in a later test.
        User::LiveGameProgress().level = 0;
        User::LiveGameProgress().missions.Clear();
        GUI::Navigation::ReleaseNavigation();
        IO::Repository::Reset();
        std::filesystem::remove_all(folder);
    }
    void Put(const std::string& name, const std::string& text = std::string())
    {
        // Files on disk are named by a running number and just their repository key carries the
        // name under test. Names that differ in case or nest deeply therefore make no trouble for
        // the file system. Empty text is enough for map and .mi entries, whose names are what
        // matters here.
        const std::filesystem::path path = folder / std::to_string(++count);
        std::ofstream(path, std::ios::binary) << text;
        IO::Repository::RegisterFile(path.string(), IO::RepositoryKey(name));
    }
    // Returns the text of the fatal error, or an empty string if the action finishes. The
    // parameter is a plain function pointer, so a lambda passed here cannot capture anything.
    static std::string FatalOf(void (*action)())
    {
        try {
            const Core::eFatalErrorTrap trap;
            action();
        } catch (const Core::eTrappedError& error) {
            return error.what();
        }
        return std::string();
    }
    // Walks down from the root one name at a time, so {"c1", "m2"} finds child c1 and then its
    // child m2. The expectation names the step that is missing.
    static eDP_Location& At(std::initializer_list<const char*> path)
    {
        eDP_Location* at = GUI::Navigation::Root();
        for (const char* name : path) {
            at = at ? at->FindChild(eTag(name)) : nullptr;
            EXPECT_NE(at, nullptr) << name;
        }
        return *at;
    }

    std::filesystem::path folder;
    int count = 0;
    int* openAll = nullptr;
};

TEST_F(Navigation, FoldersFilesAndDescriptionsMakeTheTree)
{
    Put("/interface/pages/main/background.tga");
    Put("/interface/pages/main/background/ignored.tga");
    // The block without a name describes the folder's own location, while the one named "login"
    // adds a child to it.
    Put("/interface/pages/main/interface",
        "{Location {scene \"x:y\"} {level 3} {enableLogo 1}\n"
        "  {background {media {file \"/music/a\" 30}}} {music {won \"/music/w\"}}}\n"
        "{Location \"login\" {side \"red\"}}\n");
    Put("/interface/pages/main/mod/entity/x.def");
    Put("/map/c1/m2/map");
    // b is registered before a, and z before y below, so the expected order can come from sorting
    // and not from registration.
    Put("/map/c1/m2/b.mi");
    Put("/map/c1/m2/a.mi");
    Put("/map/c1/m2/sub/c.mi");
    Put("/map/c1/background/map");
    Put("/map/c1/background/z.mi");
    Put("/map/c1/background/y.mi");
    // This folder has a mission but no map entry beside it, so its location exists without a
    // scene.
    Put("/map/c1/nomap/q.mi");
    GUI::Navigation::Build();

    ASSERT_NE(GUI::Navigation::Root(), nullptr);
    EXPECT_TRUE(GUI::Navigation::IsAtRoot());
    EXPECT_EQ(GUI::Navigation::Root()->name.Str(), "root");
    EXPECT_EQ(GUI::Navigation::Root()->folder, "/map/");

    eDP_Location& main = At({"main"});
    EXPECT_EQ(main.FindChild(eTag("background")), nullptr) << "background/ never becomes a location";
    EXPECT_EQ(main.FindChild(eTag("mod")), nullptr);
    // The picture is kept without its extension.
    EXPECT_EQ(main.background.picture, "/interface/pages/main/background");
    // The map scan looked at /map/main/ again: no scene there, whatever the file said.
    EXPECT_EQ(main.scene, "");
    EXPECT_TRUE(main.missions.empty());
    EXPECT_EQ(main.level, 3);
    EXPECT_TRUE(main.enableLogo);
    ASSERT_NE(main.background.media, nullptr);
    ASSERT_EQ(main.background.media->children.size(), 1u);
    EXPECT_EQ(main.background.media->children[0]->time, 30);
    EXPECT_EQ(main.music[3], "/music/w");
    EXPECT_EQ(At({"main", "login"}).side.Str(), "red") << "a named block makes its child";

    eDP_Location& m2 = At({"c1", "m2"});
    // A mission is named by its folder below /map/, a colon and the file name without .mi. The
    // first of the sorted list also becomes the location's scene.
    EXPECT_EQ(m2.missions, (std::vector<std::string>{"c1/m2:a", "c1/m2:b"}));
    EXPECT_EQ(m2.scene, "c1/m2:a");
    EXPECT_EQ(At({"c1", "m2", "sub"}).missions.size(), 0u) << "no map entry in sub/";
    EXPECT_EQ(At({"c1", "nomap"}).scene, "");
    EXPECT_EQ(At({"c1"}).background.scene, "c1/background:y");
    EXPECT_EQ(At({"c1"}).FindChild(eTag("background")), nullptr);

    EXPECT_EQ(m2.Path(), "c1/m2/");
    EXPECT_EQ(m2.TextPath(), "mission/c1/m2/");
    EXPECT_EQ(m2.Folder(), "/map/c1/m2/");
    // A plain name is taken as relative to the location's folder, while one that starts with a
    // slash is returned unchanged.
    EXPECT_EQ(m2.MapPath("land.hmp"), "/map/c1/m2/land.hmp");
    EXPECT_EQ(m2.MapPath("/x/y"), "/x/y");
    EXPECT_EQ(m2.DisplayName(), "m2");
    EXPECT_EQ(m2.PreviewPath(), "/interface/pages/missions/preview");
    EXPECT_EQ(GUI::Navigation::Root()->Path(), "");
}

TEST_F(Navigation, AvailabilityFollowsLevelCompletionAndTheSwitch)
{
    for (const char* name : {"/map/c/m1/map", "/map/c/m1/a.mi", "/map/c/m2/map", "/map/c/m2/a.mi", "/map/c/m3/map",
                             "/map/c/m3/a.mi"})
        Put(name);
    // m1 alone asks for a level. m2 and m3 have no description and depend on the sibling before
    // them being completed.
    Put("/map/c/m1/interface", "{Location {level 1}}");
    GUI::Navigation::Build();
    eDP_Location& m1 = At({"c", "m1"});
    eDP_Location& m2 = At({"c", "m2"});
    eDP_Location& m3 = At({"c", "m3"});

    struct eCase
    {
        int level;
        bool m1Won;
        int openAll;
        bool m1, m2, m3;
    };
    const eCase cases[] = {
        {0, false, 0, false, false, false}, // level too low for m1; m2 waits for m1
        {1, false, 0, true, false, false},  // the first child needs only the level
        {1, true, 0, true, true, false},
        {0, false, 1, true, true, true},    // the switch opens everything
    };
    for (const eCase& c : cases) {
        // The case is packed into one number for the failure message: level 1, m1 won and the
        // switch off reads 110.
        SCOPED_TRACE(c.level * 100 + int(c.m1Won) * 10 + c.openAll);
        User::LiveGameProgress().level = c.level;
        // Results stay recorded from one case to the next. Without clearing them, m1 would still
        // count as won in the last case, which follows one where it was.
        User::LiveGameProgress().missions.Clear();
        User::eMissionResult won;
        won.completed = true;
        if (c.m1Won)
            User::RecordMissionResult("c/m1:a", won);
        *openAll = c.openAll;
        EXPECT_EQ(m1.IsCompleted(), c.m1Won);
        EXPECT_EQ(m1.IsAvailable(), c.m1);
        EXPECT_EQ(m2.IsAvailable(), c.m2);
        EXPECT_EQ(m3.IsAvailable(), c.m3);
    }
    *openAll = 1;
    // With the switch on, m2 counts as available although m1 is not completed in the last case.
    EXPECT_EQ(m1.NextAvailableSibling().Str(), "m2");
    EXPECT_TRUE(m3.NextAvailableSibling().IsEmpty()) << "the last child has none";
}

TEST_F(Navigation, MovesHistoryAndTheFatalTexts)
{
    Put("/map/c/m1/map");
    Put("/map/c/m1/a.mi");
    GUI::Navigation::Build();
    GUI::Navigation::GoToChild("c");
    // The history now holds c. The moves that follow do not touch it, so PopHistory can return
    // there from the root and leave the history empty.
    GUI::Navigation::PushHistory();
    GUI::Navigation::GoToChild("m1");
    EXPECT_EQ(GUI::Navigation::Current()->Path(), "c/m1/");
    GUI::Navigation::GoToParent();
    GUI::Navigation::GoToParent();
    EXPECT_TRUE(GUI::Navigation::IsAtRoot());
    GUI::Navigation::GoToParent();
    EXPECT_TRUE(GUI::Navigation::IsAtRoot()) << "back at the root stays at the root";
    GUI::Navigation::PopHistory();
    EXPECT_EQ(GUI::Navigation::Current()->Path(), "c/");
    EXPECT_EQ(GUI::Navigation::HistorySize(), 0u);

    EXPECT_EQ(FatalOf([] { GUI::Navigation::GoToChild("nowhere"); }), "Page location \"nowhere\" not found");
    EXPECT_EQ(GUI::Navigation::Current()->Path(), "c/") << "a failed move leaves the location";
    // No scene manager: no mission to look for.
    EXPECT_EQ(FatalOf([] { GUI::Navigation::GoToScene(); }), "Location not found: ");

    GUI::Navigation::Reset();
    EXPECT_EQ(GUI::Navigation::Current(), nullptr);
    // c exists in the tree, but after Reset there is no current location to look under, so the
    // same error appears.
    EXPECT_EQ(FatalOf([] { GUI::Navigation::GoToChild("c"); }), "Page location \"c\" not found");
}

TEST_F(Navigation, BadDescriptionFilesNameFileAndLine)
{
    const struct
    {
        const char* text;
        const char* expected;
    } cases[] = {
        {"{Location {level 1}}\n{Place {level 2}}", "unexpected token"},
        {"{Location {level 1}}\n\"loose\"", "unexpected token"},
        {"{Location {background {media {file \"a\" {file \"b\"}}}}}", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // All cases use the same repository name, so the previous file has to go before the next
        // is registered.
        IO::Repository::Reset();
        Put("/interface/pages/p/interface", c.text);
        const std::string message = FatalOf(&GUI::Navigation::Build);
        if (*c.expected == 0) {
            EXPECT_EQ(message, "");
            continue;
        }
        EXPECT_NE(message.find(c.expected), std::string::npos) << message;
        EXPECT_NE(message.find("/interface/pages/p/interface"), std::string::npos) << message;
        EXPECT_NE(message.find("line 2"), std::string::npos) << message;
    }
    // Clips nest only so deep.
    std::string deep;
    // One clip more than MaxDepth is opened, and the matching number of braces closes them, so
    // nothing but the depth can be at fault. The three braces added later close media, background
    // and Location.
    for (int i = 0; i <= GUI::eMedia::MaxDepth; ++i)
        deep += "{file \"a\" ";
    deep += std::string(size_t(GUI::eMedia::MaxDepth) + 1, '}');
    IO::Repository::Reset();
    Put("/interface/pages/p/interface", "{Location {background {media " + deep + "}}}");
    const std::string message = FatalOf(&GUI::Navigation::Build);
    EXPECT_NE(message.find("nest deeper"), std::string::npos) << message;
    EXPECT_NE(message.find("/interface/pages/p/interface"), std::string::npos) << message;
}

TEST_F(Navigation, OddTreesKeepTheirShape)
{
    // Dots and capitals in names, a folder named only by what lies deeper, a
    // file directly in a scanned root, a mission beside no map.
    Put("/map/Camp.A/V1.0/map");
    // Just the last extension is cut off, in any case, and the rest becomes lower case:
    // Night.Raid.MI turns into night.raid. The dots inside folder names stay as well.
    Put("/map/Camp.A/V1.0/Night.Raid.MI");
    Put("/map/Camp.A/Background/map");
    Put("/map/Camp.A/Background/x.mi");
    Put("/map/readme.txt");
    Put("/map/lone/a.mi");
    std::string deep = "/map/deep";
    // Forty folders nest here with files in the last one alone, so the 39 between it and "deep"
    // must be made from the path of what lies below them.
    for (int i = 0; i < 40; ++i)
        deep += "/d" + std::to_string(i);
    Put(deep + "/map");
    Put(deep + "/m.mi");
    GUI::Navigation::Build();

    eDP_Location& camp = At({"camp.a"});
    EXPECT_EQ(camp.FindChild(eTag("background")), nullptr) << "the folder's case does not matter";
    EXPECT_EQ(camp.background.scene, "camp.a/background:x");
    eDP_Location& v1 = At({"Camp.A", "V1.0"});
    EXPECT_EQ(v1.missions, (std::vector<std::string>{"camp.a/v1.0:night.raid"}));
    EXPECT_EQ(v1.Folder(), "/map/camp.a/v1.0/");
    EXPECT_TRUE(At({"lone"}).missions.empty());
    EXPECT_TRUE(GUI::Navigation::Root()->missions.empty());

    // The walk stops at the first missing child, and the assertion after it ends the test before
    // the pointer is used.
    eDP_Location* at = &At({"deep"});
    for (int i = 0; i < 40 && at; ++i)
        at = at->FindChild(eTag("d" + std::to_string(i)));
    ASSERT_NE(at, nullptr);
    EXPECT_EQ(at->Folder(), deep + "/");
    // Path leaves out the scanned root, which Folder includes. Putting "/map/" in front has to
    // give the same text.
    EXPECT_EQ("/map/" + at->Path(), deep + "/");
    ASSERT_EQ(at->missions.size(), 1u);
    EXPECT_TRUE(at->Children().empty());

    // Moves take names in any case; history survives failed moves and
    // a rebuild empties it.
    GUI::Navigation::GoToChild("CAMP.A");
    GUI::Navigation::PushHistory();
    GUI::Navigation::GoToChild("v1.0");
    GUI::Navigation::PushHistory();
    GUI::Navigation::GoToRoot();
    // Going to the root keeps both entries, camp.a below v1.0. They come back last in, first out,
    // so v1.0 is popped first.
    EXPECT_EQ(GUI::Navigation::HistorySize(), 2u);
    GUI::Navigation::PopHistory();
    EXPECT_EQ(GUI::Navigation::Current(), &v1);
    GUI::Navigation::PopHistory();
    EXPECT_EQ(GUI::Navigation::Current(), &camp);
    GUI::Navigation::PopHistory();
    EXPECT_EQ(GUI::Navigation::Current(), &camp) << "an empty history moves nothing";
    // This entry gives the rebuild something to discard. After Build the test looks at the history
    // size and the root alone, because the locations it holds references to belong to the tree
    // before the rebuild.
    GUI::Navigation::PushHistory();
    GUI::Navigation::Build();
    EXPECT_EQ(GUI::Navigation::HistorySize(), 0u);
    EXPECT_TRUE(GUI::Navigation::IsAtRoot());
}

} // namespace
