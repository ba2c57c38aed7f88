// Saving a battle: what the three scene files receive, the save list and its
// status files, a save that fails or is cut short, save names, and the
// message history's block.
#include "SceneFixture.h"

#include "ChildReport.h"

#include "../render/ImageTestSupport.h"

#include "ai/humans/eHuman.h"
#include "animation/eView.h"
#include "core/XRnd.h"
#include "core/eErrors.h"
#include "core/eEventMessage.h"
#include "core/eEventable.h"
#include "data/eDDAService.h"
#include "data/eSDLReader.h"
#include "data/eSDLWriter.h"
#include "entity/eGameEntity.h"
#include "entity/interaction/eInteractionInfo.h"
#include "entity/eSkeleton.h"
#include "entity/physics/ePlacement.h"
#include "game_ui/control/eGameSave.h"
#include "io/eIOStreamFile.h"
#include "io/eIOStreamMemory.h"
#include "io/eResourceName.h"
#include "profile/eProfiles.h"
#include "render/sprites/eSprite.h"
#include "scene/battle/eMessageHistory.h"
#include "scene/battle/eSaveFolder.h"
#include "scene/battle/eSaveInfo.h"
#include "scene/eSceneIds.h"
#include "scene/eSceneValues.h"
#include "units/actor/eActor.h"
#include "visuals/eSpriteView.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <fstream>
#include <functional>
#include <sstream>

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

namespace {

using SceneTest::eSceneFixture;

std::string Written(void (Scene::eScene::*write)(eSDLWriter&))
{
    IO::eMemoryStream stream;
    {
        eSDLWriter writer(stream);
        (Scene::GetScene()->*write)(writer);
        writer.Close();
    }
    return std::string(reinterpret_cast<const char*>(stream.GetData()), size_t(stream.GetLength()));
}

// Writes a file into the user folder and registers its name.
void PutUserFile(const std::string& name, const std::string& text)
{
    const std::string disk = IO::ExpandPath(name);
    std::filesystem::create_directories(std::filesystem::path(disk).parent_path());
    std::ofstream(disk, std::ios::binary) << text;
    IO::Repository::RegisterFile(disk, IO::RepositoryKey(name));
}

constexpr const char* kSaves = "@/profiles/tester/save/";

void PutStatus(const std::string& name, const std::string& time, const std::string& type = "default")
{
    PutUserFile(std::string(kSaves) + name + "/status",
                "{saveinfo\r\n\t{time " + time + "}\r\n\t{game_version \"1.75.0\"}\r\n\t{type \"" + type +
                    "\"}\r\n\t{manager {difficulty \"hard\"}}\r\n}\r\n");
}

std::vector<std::string> Folders(const Scene::eSaveList& list)
{
    std::vector<std::string> names;
    for (const Scene::eSaveInfo& entry : list.Entries())
        names.push_back(entry.manager->GetSaveFolder().substr(std::string(kSaves).size()));
    return names;
}

// The profile "tester" is current for the scope's life.
using SceneTest::eTesterProfile;

bool Has(const std::string& text, const std::string& part)
{
    return text.find(part) != std::string::npos;
}

} // namespace

// ---- the writers

// The map's Land block may describe the land's own mesh; the land's state
// is written as it differs from itself, so the block's own text must come
// along, and only once however often the game is saved and loaded again.
TEST_F(eSceneFixture, ASavedMapKeepsItsLandsOwnDescriptionOnceAcrossSaves)
{
    std::string map = "{Land {Skeleton {Bone \"ground_mesh\"}}}";
    auto count = [](const std::string& text, const std::string& part) {
        int n = 0;
        for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
            ++n;
        return n;
    };
    for (int round = 0; round < 3; ++round) {
        Start(map);
        ASSERT_TRUE(Scene::GetLandEntity() && Scene::GetLandEntity()->GetSkeleton()) << round;
        EXPECT_NE(Scene::GetLandEntity()->GetSkeleton()->FindBone(eTag("ground_mesh")), nullptr) << round;
        map = Written(&Scene::eScene::WriteMapFile);
        EXPECT_EQ(count(map, "\"ground_mesh\""), 1) << round << "\n" << map;
        EXPECT_EQ(count(map, Scene::kLandStateMark), 1) << round << "\n" << map;
    }
}

TEST_F(eSceneFixture, TheWritersLeaveOutWhatTheyMust)
{
    struct eCase
    {
        const char* what;
        std::string map;
        std::string mission;
        std::function<void()> change;
        void (Scene::eScene::*file)(eSDLWriter&);
        std::vector<std::string> present;
        std::vector<std::string> absent;
    };
    const eCase cases[] = {
        {"storeable clear", "", "{Entity \"crate\" 0x8003}\n{Tags \"box\" 0x8003}",
         [] { Scene::FindEntityById(0x8003)->SetStoreable(false); }, &Scene::eScene::WriteMissionFile,
         {"{Fog 1}"}, {"crate", "Tags"}},
        {"a map entity's tags go into the mission file", "{Entity \"crate\" 0x5}\n{Tags \"depot\" 0x5}", "", [] {},
         &Scene::eScene::WriteMissionFile, {"{Tags \"depot\" 0x5}"}, {"Entity"}},
        {"the map file holds the map entity without its tags", "{Entity \"crate\" 0x5}\n{Tags \"depot\" 0x5}", "",
         [] {}, &Scene::eScene::WriteMapFile, {"{Entity \"crate\" 0x5"}, {"Tags"}},
        {"azimuth 0.000009", "", "{Fog 0}", [] { Scene::SetAzimuth(0.000009f); }, &Scene::eScene::WriteMissionFile,
         {"{Fog 0}"}, {"Azimuth"}},
        {"azimuth -0.00001", "", "{Fog 0}", [] { Scene::SetAzimuth(-0.00001f); }, &Scene::eScene::WriteMissionFile,
         {"{Azimuth -"}, {}},
        {"the player controller's block goes back into the game file", "", "{Control {Silhouettes}}", [] {},
         &Scene::eScene::WriteGameFile, {"{Camera", "{Control", "{Silhouettes}"}, {}},
        {"no Control in the mission file either", "", "{Control {Silhouettes}}", [] {},
         &Scene::eScene::WriteMissionFile, {}, {"Control"}},
        {"CurrentObjective -1", "", "{CurrentObjective 2}", [] { Scene::SetCurrentObjective(-1); },
         &Scene::eScene::WriteGameFile, {}, {"CurrentObjective"}},
        {"CurrentObjective 0", "", "{CurrentObjective 2}", [] { Scene::SetCurrentObjective(0); },
         &Scene::eScene::WriteGameFile, {"{CurrentObjective 0}"}, {}},
        {"the stored covers go back through the cover base, below their header", "",
         "{Covers {Sector {Name \"Gate\"} {Off} {Type \"open_lie\"} {Position 1 2}}}", [] {},
         &Scene::eScene::WriteMissionFile, {"{Covers\r\n", "{Name \"gate\"}", "{Off}", "{Type \"open_lie\"}"}, {}},
        {"an empty cover base still writes its block", "", "{Fog 1}", [] {}, &Scene::eScene::WriteMissionFile,
         {"{Covers\r\n"}, {"Sector"}},
        // Only Clips, Helpers, Land, Quant and the entity records break the
        // line after their header.
        {"the players on their header's line", "", "{Players {user 1} {count 2}}", [] {},
         &Scene::eScene::WriteMissionFile, {"{Players {"}, {"{Players\r"}},
        {"the mission's helpers below their header", "", "{Helpers {modifiers {file {name \"/x/a.mod\"}}}}", [] {},
         &Scene::eScene::WriteMissionFile, {"{Helpers\r\n\t{modifiers\r\n", "\"/x/a.mod\""}, {}},
        {"the map's edifices below their header", "{Helpers {edifice {\"e\"}} {modifiers {file {name \"/x/b.mod\"}}}}", "",
         [] {}, &Scene::eScene::WriteMapFile, {"{Helpers\r\n\t{edifice\r\n\t\t{\"e\"}"}, {"modifiers"}},
        {"the map's other helper sections go to the mission file",
         "{Helpers {edifice {\"e\"}} {modifiers {file {name \"/x/b.mod\"}}}}", "", [] {},
         &Scene::eScene::WriteMissionFile, {"{modifiers\r\n", "\"/x/b.mod\""}, {"edifice"}},
        {"no helpers, no block", "", "{Fog 1}", [] {}, &Scene::eScene::WriteMissionFile, {}, {"Helpers"}},
        {"the named squads on their header's line", "",
         "{Squads {Squad {Name \"alpha\"} {Id 0}} {Squad {Id 1} {Actors}}}", [] {}, &Scene::eScene::WriteMissionFile,
         {"{Squads {Squad {Name \"alpha\"}{Id 0}{Actors}{Placer}}"}, {"{Id 1}"}},
        {"the unnamed squads in the game file", "",
         "{Entity \"soldier\" {MID 3}} {Squads {Squad {Id 5} {Actors 3}}}", [] {}, &Scene::eScene::WriteGameFile,
         {"{Squads {Squad {Id 5}{Actors 3}{Placer}}"}, {}},
    };
    for (const eCase& c : cases) {
        SCOPED_TRACE(c.what);
        Start(c.map, c.mission.empty() ? "{Fog 1}" : c.mission);
        c.change();
        const std::string text = Written(c.file);
        for (const std::string& part : c.present)
            EXPECT_TRUE(Has(text, part)) << part << " in\n" << text;
        for (const std::string& part : c.absent)
            EXPECT_FALSE(Has(text, part)) << part << " in\n" << text;
        manager->Unload();
    }
}

TEST_F(eSceneFixture, ASavedGameReadsBackWithItsEntitiesTagsAndValues)
{
    Start("{Entity \"crate\" 0x5 {Position 100 200}}\n{Tags \"depot\" 0x5}",
          "{Entity \"crate\" 0x8001 {Position 300 400} {Turn 45}}\n{Human \"rifleman\" 0x8002 {Position 10 20}}\n"
          "{Tags \"supply\" \"food\" 0x8001}\n{Covers {Sector {Name \"cover\"} {Position 1 2}}}");
    Scene::SetAzimuth(0.5f);
    Scene::SetCurrentObjective(3);
    Scene::MessageHistory().AddMessage(nullptr, "Hold the bridge");
    manager->BeginPlay();
    eQuantControl::Instance().RunQuant();
    manager->SaveGame(std::string(kSaves) + "one/");
    ASSERT_TRUE(manager->SaveSucceeded());
    const std::string mission = SceneTest::ReadUserFile(std::string(kSaves) + "one/mission.scn");
    EXPECT_TRUE(Has(mission, "{Tags \"depot\" 0x5}")) << mission;
    EXPECT_TRUE(Has(mission, "{Human \"rifleman\" 0x8002")) << mission;

    manager->Unload();
    EXPECT_TRUE(Scene::MessageHistory().Messages().empty()) << "unloading empties the history";
    // Restart would run a quant at once; the files are compared before any.
    manager->LoadGame();
    manager->BeginPlay();
    ASSERT_NE(Scene::GetScene(), nullptr);
    eGameEntity* depot = Scene::FindEntityById(0x5);
    eGameEntity* supply = Scene::FindEntityById(0x8001);
    ASSERT_NE(depot, nullptr);
    ASSERT_NE(supply, nullptr);
    EXPECT_EQ(depot->GetManager(), 1);
    EXPECT_EQ(supply->GetManager(), 2);
    EXPECT_TRUE(depot->GetTags().Contains(eTag("depot")));
    EXPECT_TRUE(supply->GetTags().Contains(eTag("food")));
    EXPECT_NEAR(supply->GetPosition().x, 300.0f, 0.01f);
    ASSERT_NE(Scene::FindEntityById(0x8002), nullptr);
    EXPECT_EQ(static_cast<eHuman*>(static_cast<eEntity*>(Scene::FindEntityById(0x8002)))->GetBreedName(),
              eTag("rifleman"));
    EXPECT_FLOAT_EQ(Scene::GetAzimuth(), 0.5f);
    EXPECT_EQ(Scene::GetCurrentObjective(), 3);
    ASSERT_EQ(Scene::MessageHistory().Messages().size(), 1u);
    EXPECT_EQ(Scene::MessageHistory().Messages()[0].text, "Hold the bridge");

    // Saved again at once, the scene files are the same bytes.
    manager->SaveGame(std::string(kSaves) + "two/");
    for (const char* file : {"map.scn", "mission.scn", "game.scn"})
        EXPECT_EQ(SceneTest::ReadUserFile(std::string(kSaves) + "two/" + file), SceneTest::ReadUserFile(std::string(kSaves) + "one/" + file)) << file;
}

// ---- failing saves

namespace {

class eBrokenStream : public IO::eBufferStream
{
public:
    eBrokenStream() { Attach(m_block, sizeof m_block, 0); }
    void Flush() override { m_flags |= IO::STREAM_ERROR; }

private:
    uint8_t m_block[8];
};

// Files the writer names by a path that fails go to a stream whose flush fails.
void FailWritesOf(std::function<bool(const std::string&)> fails)
{
    eSDLWriter::SetFileOpener(
        [fails](const std::string& path) -> std::unique_ptr<IO::eStream> {
            if (fails(path))
                return std::make_unique<eBrokenStream>();
            return IO::Repository::Open(path, IO::STREAM_WRITE | IO::STREAM_TRUNCATE | IO::STREAM_THROW);
        },
        [](IO::eStream& stream) {
            if (auto* file = dynamic_cast<IO::eFileStream*>(&stream))
                return file->Close();
            stream.Flush();
            return !stream.HasError();
        });
}

} // namespace

TEST_F(eSceneFixture, ASaveThatFailsOrIsCutShortLeavesTheOldSaveWhole)
{
    Start("", "{Entity \"crate\" 0x8001 {Position 300 400}}");
    const std::string folder = std::string(kSaves) + "slot/";
    manager->SaveGame(folder);
    ASSERT_TRUE(manager->SaveSucceeded());
    const std::string before = SceneTest::ReadUserFile(folder + "mission.scn");
    const std::string status = SceneTest::ReadUserFile(folder + "status");

    const Vector3 moved(900, 900, 0);
    Scene::FindEntityById(0x8001)->SetTransform(&moved, nullptr);
    FailWritesOf([](const std::string& path) { return path.find("game.scn") != std::string::npos; });
    {
        TestSupport::LogCapture log;
        manager->SaveGame(folder);
        EXPECT_TRUE(log.Contains("the previous save is kept"));
    }
    eSDLWriter::ResetFileOpener();
    EXPECT_FALSE(manager->SaveSucceeded());
    EXPECT_EQ(SceneTest::ReadUserFile(folder + "mission.scn"), before);
    EXPECT_EQ(SceneTest::ReadUserFile(folder + "status"), status);
    EXPECT_FALSE(std::filesystem::exists(IO::ExpandPath(Scene::StagingFolder(folder))));
    EXPECT_EQ(manager->GetSaveFolder(), folder);

    // A save killed half way leaves its staging folder behind: no save.
    PutUserFile(Scene::StagingFolder(folder) + "status", "{saveinfo {time 9");
    Scene::eSaveList list(kSaves);
    EXPECT_EQ(Folders(list), std::vector<std::string>{"slot/"});
    manager->SaveGame(folder);
    EXPECT_TRUE(manager->SaveSucceeded());
    EXPECT_NE(SceneTest::ReadUserFile(folder + "mission.scn"), before);
    EXPECT_TRUE(Has(SceneTest::ReadUserFile(folder + "mission.scn"), "{Position 900 900}"));
}

// ---- a disk that fills

namespace {

enum class eFullDisk { FileSizeLimit, SmallTmpfs };

constexpr size_t kPage = 4096;

size_t PagesOf(const std::string& text)
{
    return (text.size() + kPage - 1) / kPage;
}

// In a child process (the limits and mounts die with it): a whole save, then
// one onto a disk with room for the status and the map file and a part of
// the mission file, so that the write of that file comes back short and
// then fails; then room again. Returns what went wrong, one line each;
// "skip: " and the reason when the disk cannot be made here.
std::string SaveOntoAFullDisk(Scene::eManager& manager, eFullDisk how)
{
    std::string problems;
    const auto check = [&problems](bool ok, const std::string& what) {
        if (!ok)
            problems += what + "\n";
    };
    const std::string folder = std::string(kSaves) + "slot/";
    const std::string disk = IO::ExpandPath(kSaves);
    std::filesystem::create_directories(disk);
    if (how == eFullDisk::SmallTmpfs &&
        (unshare(CLONE_NEWNS) != 0 || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
         mount("tmpfs", disk.c_str(), "tmpfs", 0, "size=256k") != 0))
        return std::string("skip: no tmpfs can be mounted here: ") + std::strerror(errno);
    if (!GameControl::SaveGame("slot"))
        return "the first save failed\n";
    std::map<std::string, std::string> before;
    for (const char* file : {"status", "map.scn", "mission.scn", "game.scn"})
        before[file] = SceneTest::ReadUserFile(folder + file);
    check(PagesOf(before["mission.scn"]) >= 2, "the mission file fits one page: no short write");
    const Vector3 moved(900, 900, 0);
    Scene::FindEntityById(0x8001)->SetTransform(&moved, nullptr);

    const std::string filler = disk + "filler";
    const char* reason = nullptr;
    if (how == eFullDisk::FileSizeLimit) {
        reason = "File too large";
        const size_t limit = std::max(before["status"].size(), before["map.scn"].size()) + 64;
        check(before["mission.scn"].size() > limit, "the mission file fits the limit");
        TestSupport::LimitFileSize(limit);
    } else {
        reason = "No space left on device";
        const int file = open(filler.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        static const char page[kPage] = {};
        off_t size = 0;
        for (ssize_t put; (put = write(file, page, sizeof page)) > 0;)
            size += put;
        check(errno == ENOSPC, "filling the tmpfs ended otherwise");
        const off_t room = off_t((PagesOf(before["status"]) + PagesOf(before["map.scn"]) + 1) * kPage);
        check(ftruncate(file, size / off_t(kPage) * off_t(kPage) - room) == 0, "the filler cannot be cut");
        close(file);
    }

    bool saved = true;
    {
        TestSupport::LogCapture log;
        saved = GameControl::SaveGame("slot");
        check(log.Contains("mission.scn") && log.Contains(reason), "no warning names the file and the reason");
        check(log.Contains("the previous save is kept"), "the failed save is not reported");
    }
    check(!saved, "the save onto the full disk succeeded");
    for (const auto& [file, text] : before)
        check(SceneTest::ReadUserFile(folder + file) == text, file + " of the previous save changed");
    check(!std::filesystem::exists(IO::ExpandPath(Scene::StagingFolder(folder))), "the staging folder stays");
    check(manager.GetSaveFolder() == folder, "the save folder is " + manager.GetSaveFolder());
    for (const auto& entry : std::filesystem::recursive_directory_iterator(disk))
        check(entry.path().string().find(".s_tmp") == std::string::npos, entry.path().string() + " is left");

    // Room again: play goes on and the next save is whole.
    if (how == eFullDisk::FileSizeLimit)
        TestSupport::LiftFileSizeLimit();
    else
        std::filesystem::remove(filler);
    eQuantControl::Instance().RunQuant();
    check(GameControl::SaveGame("slot"), "the save after room was made failed");
    check(Has(SceneTest::ReadUserFile(folder + "mission.scn"), "{Position 900 900}"), "the new save is not in place");
    return problems;
}

// Enough crates that the mission file takes a few pages.
std::string ManyCrates()
{
    std::string mission;
    for (int i = 0; i < 150; ++i) {
        char line[80];
        std::snprintf(line, sizeof line, "{Entity \"crate\" 0x%x {Position %d %d}}\n", 0x8001 + i, 100 + 40 * (i % 15),
                      100 + 40 * (i / 15));
        mission += line;
    }
    return mission;
}

} // namespace

// A full disk during a save is a failed save, never the game's end: a write
// that comes back short fails its file, the save is reported, the previous
// save stays whole, the staging folder goes and play goes on.
TEST_F(eSceneFixture, ASaveOntoADiskThatFillsIsReportedAndPlayGoesOn)
{
    Start("", ManyCrates());
    const eTesterProfile profile;
    EXPECT_EQ(TestSupport::RunInChild([&] { return SaveOntoAFullDisk(*manager, eFullDisk::FileSizeLimit); }), "");
}

// The same where the file system itself runs out of room.
TEST_F(eSceneFixture, ASaveOntoAFullFileSystemIsReportedAndPlayGoesOn)
{
    Start("", ManyCrates());
    const eTesterProfile profile;
    const std::string problems = TestSupport::RunInChild([&] { return SaveOntoAFullDisk(*manager, eFullDisk::SmallTmpfs); });
    if (problems.rfind("skip: ", 0) == 0)
        GTEST_SKIP() << problems;
    EXPECT_EQ(problems, "");
}

// Where the file system cannot swap two folders, the save takes two renames.
TEST_F(eSceneFixture, TheTwoRenameFallbackAndAKillBetweenItsRenamesLoseNoSave)
{
    struct eExchangeBack
    {
        ~eExchangeBack() { Scene::FailFolderExchangeForTests(0); }
    } back;
    Start("", "{Entity \"crate\" 0x8001 {Position 300 400}}");
    const std::string folder = std::string(kSaves) + "slot/";
    const std::string retired = IO::ExpandPath(std::string(kSaves) + ".slot.old");
    manager->SaveGame(folder);
    ASSERT_TRUE(manager->SaveSucceeded());
    const std::string first = SceneTest::ReadUserFile(folder + "mission.scn");

    Scene::FailFolderExchangeForTests(1);
    const Vector3 moved(900, 900, 0);
    Scene::FindEntityById(0x8001)->SetTransform(&moved, nullptr);
    manager->SaveGame(folder);
    ASSERT_TRUE(manager->SaveSucceeded());
    const std::string second = SceneTest::ReadUserFile(folder + "mission.scn");
    EXPECT_TRUE(Has(second, "{Position 900 900}")) << second;
    EXPECT_FALSE(std::filesystem::exists(retired));
    EXPECT_FALSE(std::filesystem::exists(IO::ExpandPath(Scene::StagingFolder(folder))));
    // The repository reads the new files under the save's own names.
    EXPECT_TRUE(IO::Repository::Exists(folder + "mission.scn"));
    EXPECT_FALSE(IO::Repository::Exists(Scene::StagingFolder(folder) + "mission.scn"));

    // Killed between the renames: the save is gone from its name, the old
    // one sits under the retired name; the list puts it back and shows it.
    Scene::FailFolderExchangeForTests(2);
    const Vector3 again(100, 100, 0);
    Scene::FindEntityById(0x8001)->SetTransform(&again, nullptr);
    manager->SaveGame(folder);
    EXPECT_FALSE(manager->SaveSucceeded());
    ASSERT_TRUE(std::filesystem::exists(retired));
    ASSERT_FALSE(std::filesystem::exists(IO::ExpandPath(folder)));
    Scene::FailFolderExchangeForTests(0);
    {
        TestSupport::LogCapture log;
        Scene::eSaveList list(kSaves);
        EXPECT_EQ(Folders(list), std::vector<std::string>{"slot/"});
        EXPECT_TRUE(log.Contains("put back"));
    }
    EXPECT_FALSE(std::filesystem::exists(retired));
    EXPECT_EQ(SceneTest::ReadUserFile(folder + "mission.scn"), second);
    EXPECT_TRUE(IO::Repository::Exists(folder + "status"));

    // Killed after the second rename: the new save is in place, the retired
    // one is only left over and goes.
    std::filesystem::create_directories(retired);
    std::ofstream(retired + "/status") << "{saveinfo {time 1} {type \"default\"}}";
    Scene::eSaveList list(kSaves);
    EXPECT_EQ(Folders(list), std::vector<std::string>{"slot/"});
    EXPECT_FALSE(std::filesystem::exists(retired));
    EXPECT_EQ(SceneTest::ReadUserFile(folder + "mission.scn"), second);
    EXPECT_NE(first, second);
}

TEST_F(eSceneFixture, ASaveAskedForDuringASaveIsRefused)
{
    Start("", "{Entity \"crate\" 0x8001 {Position 300 400}}");
    class eSaveOnSave : public eEventable
    {
    public:
        eSaveOnSave() { Subscribe(1037); }
        void OnEvent(eEventMessage&) override { Scene::Manager()->SaveGame(std::string(kSaves) + "inner/"); }
    };
    TestSupport::LogCapture log;
    {
        const eSaveOnSave handler;
        manager->SaveGame(std::string(kSaves) + "outer/");
    }
    EXPECT_TRUE(manager->SaveSucceeded());
    EXPECT_TRUE(log.Contains("a save is already running"));
    EXPECT_TRUE(Has(SceneTest::ReadUserFile(std::string(kSaves) + "outer/mission.scn"), "{Position 300 400}"));
    EXPECT_FALSE(std::filesystem::exists(IO::ExpandPath(std::string(kSaves) + "inner")));
    EXPECT_EQ(Folders(Scene::eSaveList(kSaves)), std::vector<std::string>{"outer/"});
}

TEST_F(eSceneFixture, SaveNamesDifferingOnlyInCaseAreOneSave)
{
    Start("", "{Fog 1}");
    const eTesterProfile profile;
    {
        TestSupport::LogCapture log;
        EXPECT_TRUE(GameControl::SaveGame("Alpha"));
        EXPECT_FALSE(log.Contains("overwrite"));
    }
    const Scene::eSaveList first(kSaves);
    ASSERT_EQ(first.Entries().size(), 1u);
    EXPECT_EQ(manager->GetSaveFolder(), first.Entries()[0].manager->GetSaveFolder());
    EXPECT_NE(first.Find(std::string(kSaves) + "alpha/"), nullptr);
    for (const char* name : {"alpha", "ALPHA"}) {
        SCOPED_TRACE(name);
        TestSupport::LogCapture log;
        EXPECT_TRUE(GameControl::SaveGame(name));
        EXPECT_TRUE(log.Contains("Saving (overwrite)"));
    }
    EXPECT_EQ(Scene::eSaveList(kSaves).Entries().size(), 1u);
}

TEST_F(eSceneFixture, SaveNamesThatLeaveTheSaveFolderAreRefused)
{
    Start("", "{Fog 1}");
    const eTesterProfile profile;
    const std::string saves = Scene::ProfileSaveFolder();
    const std::vector<std::string> refused = {".",      "..",    "../x",   "a/b",
                                              "a\\b",   "c:",    "/abs",   ".hidden",
                                              " lead",  "tab\tx", std::string(251, 'n')};
    for (const std::string& name : refused) {
        SCOPED_TRACE(name);
        TestSupport::LogCapture log;
        EXPECT_FALSE(GameControl::SaveGame(name));
        EXPECT_TRUE(log.Contains("refused"));
    }
    EXPECT_FALSE(std::filesystem::exists(IO::ExpandPath("@/profiles/tester/x")));
    EXPECT_FALSE(std::filesystem::exists(IO::ExpandPath("@/profiles/tester/save/a")));
    EXPECT_TRUE(GameControl::SaveGame("manual"));
    EXPECT_TRUE(std::filesystem::exists(IO::ExpandPath(saves + "manual/game.scn")));
    for (const std::string& name : {std::string("Ünïcödé"), std::string("with space"), std::string("trailing."),
                                    std::string(250, 'y')}) {
        SCOPED_TRACE(name);
        EXPECT_TRUE(GameControl::SaveGame(name));
        EXPECT_NE(Scene::eSaveList(saves).Find(saves + name + "/"), nullptr);
    }

    // The mission's autosave request saves at the next quant, under autosave1.
    ASSERT_NE(GameControl::Autosave(), nullptr);
    eEventMessage(GameControl::kEventAutosaveRequest).Send();
    EXPECT_FALSE(std::filesystem::exists(IO::ExpandPath(saves + "autosave1/status")));
    eQuantControl::Instance().RunQuant();
    EXPECT_TRUE(std::filesystem::exists(IO::ExpandPath(saves + "autosave1/status")));

    // A request whose battle ends before its quant saves nothing later.
    eEventMessage(GameControl::kEventAutosaveRequest).Send();
    manager->Unload();
    Start("", "{Fog 1}");
    eQuantControl::Instance().RunQuant();
    EXPECT_FALSE(std::filesystem::exists(IO::ExpandPath(saves + "autosave2")));
    EXPECT_FALSE(GameControl::Autosave()->IsPending());
}

// ---- the save list

TEST_F(eSceneFixture, TheSaveListIsNewestFirstAndReadsOnlyOneLevelDown)
{
    PutStatus("old", "100");
    PutStatus("b_equal", "500");
    PutStatus("a_equal", "500");
    PutStatus("future", "2208988800"); // 2040: past the 32-bit seconds
    PutStatus("negative", "-5");
    PutUserFile(std::string(kSaves) + "status", "{saveinfo {time 1}}");
    PutUserFile(std::string(kSaves) + "deep/er/status", "{saveinfo {time 2}}");
    PutUserFile(std::string(kSaves) + "broken/status", "{saveinfo {time }");
    PutStatus("tool", "7", "editor");
    TestSupport::LogCapture log;
    Scene::eSaveList list(kSaves);
    EXPECT_EQ(Folders(list), (std::vector<std::string>{"future/", "a_equal/", "b_equal/", "old/", "negative/"}));
    EXPECT_TRUE(log.Contains("broken/status")) << "a damaged status is a warning naming the file";
    EXPECT_TRUE(log.Contains("tool/status"));
    EXPECT_EQ(list.Entries()[0].time, 2208988800);
    EXPECT_EQ(list.Entries()[0].manager->Difficulty(), eTag("hard"));
    EXPECT_EQ(list.Entries()[0].game_version, "1.75.0");
    EXPECT_EQ(list.Entries()[4].time, -5);

    // Deleting removes one save's folder and nothing else.
    EXPECT_FALSE(list.Delete(kSaves));
    EXPECT_TRUE(list.Delete(std::string(kSaves) + "old/"));
    EXPECT_FALSE(std::filesystem::exists(IO::ExpandPath(std::string(kSaves) + "old")));
    EXPECT_TRUE(std::filesystem::exists(IO::ExpandPath(std::string(kSaves) + "status")));
    EXPECT_TRUE(std::filesystem::exists(IO::ExpandPath(std::string(kSaves) + "deep/er/status")));
    EXPECT_EQ(list.Entries().size(), 4u);

    Scene::eSaveList empty("@/profiles/nobody/save/");
    EXPECT_TRUE(empty.Entries().empty());
    EXPECT_EQ(empty.NextAutosaveName(), "autosave1");
}

TEST_F(eSceneFixture, TheNextAutosaveFollowsTheNewestAutosave)
{
    struct eCase
    {
        std::vector<std::pair<std::string, std::string>> saves; // name, time
        std::string next;
    };
    const eCase cases[] = {
        {{{"autosave2", "30"}, {"autosave5", "20"}, {"manual", "40"}}, "autosave3"},
        {{{"autosave5", "30"}, {"autosave1", "20"}}, "autosave1"},
        {{{"manual", "30"}}, "autosave1"},
        {{{"autosave0", "30"}}, "autosave1"},
        {{{"autosave-4", "30"}}, "autosave1"},
        {{{"autosave", "30"}}, "autosave1"},
        {{{"autosave0x3", "30"}}, "autosave4"},
        {{{"autosave4294967297", "30"}}, "autosave1"},
        {{{"autosave99999999999999999999", "30"}}, "autosave1"},
        {{{"autosave-9223372036854775808", "30"}}, "autosave1"},
    };
    int round = 0;
    for (const eCase& c : cases) {
        const std::string folder = "@/profiles/round" + std::to_string(++round) + "/save/";
        for (const auto& [name, time] : c.saves)
            PutUserFile(folder + name + "/status", "{saveinfo {time " + time + "} {type \"default\"}}");
        Scene::eSaveList list(folder);
        EXPECT_EQ(list.NextAutosaveName(), c.next) << round;
    }
}

TEST_F(eSceneFixture, AStatusKeepsTheManagersSettingsAndTheTimeInFull)
{
    Start("", "{Fog 1}");
    manager->SetDifficulty(eTag("hard"));
    const std::string folder = std::string(kSaves) + "kept/";
    manager->SaveGame(folder);
    const std::string status = SceneTest::ReadUserFile(folder + "status");
    EXPECT_TRUE(Has(status, "{type default}")) << status;
    EXPECT_TRUE(Has(status, "{difficulty hard}")) << status;
    Scene::eSaveList list(kSaves);
    const Scene::eSaveInfo* entry = list.Find(folder);
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->manager->Difficulty(), eTag("hard"));
    EXPECT_EQ(entry->game_version, Scene::SaveVersionText());
    EXPECT_GT(entry->time, int64_t(1700000000));
    EXPECT_EQ(list.Find(std::string(kSaves) + "Kept/"), nullptr) << "the folder text is compared exactly";
}

// ---- the message history

TEST_F(eSceneFixture, TheMessageHistoryColoursItsSpeakersAndRoundTrips)
{
    Start("", "{Players {user 0} {count 2} {diplomacy 2 1 1 2}}\n"
              "{Human \"rifleman\" 0x8001 {Player 0}}\n{Human \"rifleman\" 0x8002 {Player 1}}\n"
              "{Entity \"truck\" 0x8003 {Player 0}}");
    for (uint16_t id : {0x8001, 0x8002, 0x8003})
        eActor::Cast(Scene::FindEntityById(id))->SetOperatable(true);
    SceneTest::eEventLog events({Scene::kEventMessageHistoryChanged});
    Scene::eMessageHistory& history = Scene::MessageHistory();
    history.AddMessage(Scene::FindEntityById(0x8001), "Moving up");
    history.AddMessage(Scene::FindEntityById(0x8002), "Contact!");
    history.AddMessage(Scene::FindEntityById(0x8003), "Engine running");
    EXPECT_EQ(events.Count(Scene::kEventMessageHistoryChanged), 3);
    ASSERT_EQ(history.Messages().size(), 3u);
    EXPECT_EQ(history.Messages()[0].author, "<c(green)>rifleman");
    EXPECT_FALSE(history.Messages()[0].portrait.empty());
    EXPECT_EQ(history.Messages()[1].author, "<c(ff8080ff)>rifleman");
    EXPECT_TRUE(history.Messages()[2].author.empty());
    EXPECT_TRUE(history.Messages()[2].portrait.empty());

    IO::eMemoryStream stream;
    {
        eSDLWriter writer(stream);
        DDA::SaveAll(history, writer);
        writer.Close();
    }
    const std::string text(reinterpret_cast<const char*>(stream.GetData()), size_t(stream.GetLength()));
    EXPECT_TRUE(Has(text, "message_0") && Has(text, "message_1") && Has(text, "message_2")) << text;
    const std::vector<Scene::eMessageInfo> saved = history.Messages();
    history.Clear();
    eSDLReader reader(std::make_shared<const std::string>(text));
    DDA::Load(history, reader);
    ASSERT_EQ(history.Messages().size(), 3u);
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(history.Messages()[i].text, saved[i].text);
        EXPECT_EQ(history.Messages()[i].author, saved[i].author);
        EXPECT_EQ(history.Messages()[i].portrait, saved[i].portrait);
    }
}

// Each section read names its message: the next position appends, an
// earlier one is read again, any other name (a gap, another spelling of a
// number) is no message.
TEST(MessageHistory, ABlockReadsBackByTheNumbersItsSectionsName)
{
    const struct
    {
        const char* block;
        std::vector<std::string> texts;
    } cases[] = {
        {"{message_0 {text \"a\"}} {message_1 {text \"b\"}} {message_2 {text \"c\"}}", {"a", "b", "c"}},
        {"{message_1 {text \"x\"}} {message_0 {text \"a\"}} {message_2 {text \"y\"}}", {"a"}},
        {"{message_0 {text \"a\"}} {message_01 {text \"x\"}} {message_+1 {text \"y\"}} {message_ {text \"z\"}}"
         " {message_18446744073709551617 {text \"w\"}} {message_1 {text \"b\"}}",
         {"a", "b"}},
        {"{message_0 {text \"a\"} {author \"<c(green)>me\"}} {message_0 {text \"again\"}}", {"again"}},
    };
    Scene::eMessageHistory& history = Scene::MessageHistory();
    for (const auto& each : cases) {
        SCOPED_TRACE(each.block);
        history.Clear();
        eSDLReader reader(std::make_shared<const std::string>(each.block));
        TestSupport::LogCapture log;
        DDA::Load(history, reader);
        std::vector<std::string> texts;
        for (const Scene::eMessageInfo& message : history.Messages())
            texts.push_back(message.text);
        EXPECT_EQ(texts, each.texts);
    }
    EXPECT_EQ(history.Messages()[0].author, "<c(green)>me") << "a section read again keeps what it does not name";
    history.Clear();
}

TEST_F(eSceneFixture, ACarriedEntityWithoutStateOfItsOwnIsLeftToItsCarrier)
{
    Put("/entity/t/cart.def", R"({game_entity {Skeleton {Bone "b" {Bone "seat_bone"}}}
  {Placer {Place "seat" {LinkBone "seat_bone"}} {Place "inner"}}})");
    Start("", "{Entity \"cart\" 0x8001}\n{Entity \"crate\" 0x8002}\n{Entity \"crate\" 0x8003}\n"
              "{Link 0x8002 {0x8001 \"seat\"}}\n{Link 0x8003 {0x8001 \"inner\"}}\n{Tags \"crew\" 0x8003}");
    ASSERT_NE(Scene::FindEntityById(0x8002)->GetPlaceLink().GetCarrier(), nullptr);
    const std::string text = Written(&Scene::eScene::WriteMissionFile);
    EXPECT_FALSE(Has(text, "0x8002")) << text;
    EXPECT_TRUE(Has(text, "{Entity \"crate\" 0x8003")) << text;
    EXPECT_TRUE(Has(text, "{Link 0x8003 {0x8001 \"inner\"}}")) << text;
    EXPECT_TRUE(Has(text, "{Tags \"crew\" 0x8003}")) << text;
}

TEST_F(eSceneFixture, TowedGunsAndSeatedCrewAreLinkedAgainAfterASavedGameIsRead)
{
    eTesterProfile profile;
    Put("/entity/t/tractor.def", R"({game_entity {Skeleton {Bone "b" {Bone "link2"}}}
  {Placer {Place "seat" {LinkBone "b"}} {Place "inside"}}})");
    Put("/entity/t/field_gun.def", R"({game_entity {Skeleton {Bone "b" {Bone "link1"}}}})");
    Start("", "{Entity \"tractor\" 0x8001 {Position 0 0}}\n{Entity \"field_gun\" 0x8002 {Position -60 0}}\n"
              "{Entity \"crate\" 0x8003}\n{Entity \"crate\" 0x8004}\n"
              "{LinkTrailer 0x8002 0x8001}\n{Link 0x8003 {0x8001 \"seat\"}}\n{Link 0x8004 {0x8001 \"inside\"}}");
    eGameEntity* gun = Scene::FindEntityById(0x8002);
    ASSERT_NE(gun, nullptr);
    ASSERT_EQ(gun->GetCarrier(), Scene::FindEntityById(0x8001));
    EXPECT_EQ(gun->GetPlaceLink().GetKind(), Entity::ePlaceLink::KindTowed);
    manager->BeginPlay();
    // Mid-tow: both have moved on from where the mission put them.
    eGameEntity* pulling = Scene::FindEntityById(0x8001);
    pulling->Placement().T = Vector3(300, 120, pulling->GetPosition().z);
    pulling->UpdatePlacement(1, 0);
    gun->Placement().T = Vector3(250, 110, gun->GetPosition().z);
    gun->UpdatePlacement(1, 0);
    const Vector3 tractorAt = pulling->GetPosition();
    const Vector3 gunAt = gun->GetPosition();
    manager->SaveGame(std::string(kSaves) + "towing/");
    ASSERT_TRUE(manager->SaveSucceeded());
    const std::string mission = SceneTest::ReadUserFile(std::string(kSaves) + "towing/mission.scn");
    EXPECT_TRUE(Has(mission, "{LinkTrailer 0x8002 0x8001}")) << mission;

    manager->Unload();
    manager->LoadGame();
    manager->BeginPlay();
    eGameEntity* tractor = Scene::FindEntityById(0x8001);
    gun = Scene::FindEntityById(0x8002);
    ASSERT_TRUE(tractor && gun);
    EXPECT_EQ(gun->GetCarrier(), tractor);
    EXPECT_EQ(gun->GetPlaceLink().GetKind(), Entity::ePlaceLink::KindTowed);
    EXPECT_EQ(tractor->GetPlaceLink().FindLinkedByPlaceKind(), gun);
    EXPECT_NEAR(Vector3::Distance(tractor->GetPosition(), tractorAt), 0.0f, 0.01f);
    EXPECT_NEAR(Vector3::Distance(gun->GetPosition(), gunAt), 0.0f, 0.01f) << "the trailer stays where it was towed";
    ASSERT_NE(Scene::FindEntityById(0x8003), nullptr);
    ASSERT_NE(Scene::FindEntityById(0x8004), nullptr);
    EXPECT_EQ(Scene::FindEntityById(0x8003)->GetCarrier(), tractor);
    EXPECT_EQ(Scene::FindEntityById(0x8004)->GetCarrier(), tractor);
    EXPECT_TRUE(Scene::FindEntityById(0x8004)->IsInactive()) << "inside the tractor, hidden";
    EXPECT_EQ(tractor->GetPlaceLink().GetLinked().size(), 3u) << "each linked once";
}

// Occupants the definitions' places spawned come back from the save once,
// a carrier's own and those of a carrier in its place (linked back only once
// every entity is spawned): on a saved game's load the places spawn nothing
// the save holds.
TEST_F(eSceneFixture, OccupantsSpawnedByTheirPlacesAreNotSpawnedAgainWhenTheSaveIsRead)
{
    eTesterProfile profile;
    Put("/entity/t/wagon.def", R"({game_entity {Skeleton {Bone "b" {Bone "seat_bone"}}}
  {Placer {Place "load" {LinkBone "seat_bone"} {Entity "bin"}} {Place "spare" {Entity "crate"}}}})");
    Put("/entity/t/bin.def", R"({game_entity {Skeleton {Bone "r"}} {Placer {Place "in" {Entity "crate"}}}})");
    Start("", "{Entity \"wagon\" 0x8001 {Position 0 0}}");
    const auto count = [](const char* definition) {
        int found = 0;
        for (const eRefPtr<eEntity>& entity : Scene::GetScene()->GetEntities())
            found += entity->GetDefinitionName() == definition && !entity->IsDead() ? 1 : 0;
        return found;
    };
    ASSERT_EQ(count("crate"), 2) << "the places spawn a crate each";
    ASSERT_EQ(count("bin"), 1);
    manager->BeginPlay();
    manager->SaveGame(std::string(kSaves) + "wagon/");
    ASSERT_TRUE(manager->SaveSucceeded());
    manager->Unload();
    manager->LoadGame();
    manager->BeginPlay();
    eGameEntity* wagon = Scene::FindEntityById(0x8001);
    ASSERT_NE(wagon, nullptr);
    EXPECT_EQ(count("crate"), 2);
    EXPECT_EQ(count("bin"), 1);
    const eGameEntity* bin = wagon->GetPlacer().GetPlaces()[0].occupant.Get();
    ASSERT_NE(bin, nullptr);
    EXPECT_EQ(bin->GetDefinitionName(), "bin");
    ASSERT_NE(bin->GetPlacer().GetPlaces()[0].occupant.Get(), nullptr);
    EXPECT_EQ(bin->GetPlacer().GetPlaces()[0].occupant->GetDefinitionName(), "crate");
    ASSERT_NE(wagon->GetPlacer().GetPlaces()[1].occupant.Get(), nullptr);
}

// A human outside a vehicle's seat keeps no skeleton state in a save, whether
// it is written by its breed or, an officer, by its own definition.
TEST_F(eSceneFixture, AHumanOfItsOwnDefinitionLeavesItsSkeletonOutOfASave)
{
    Put("/entity/t/officer.def", R"({entity human {Props "human"}})");
    Start("", "{Human \"rifleman\" 0x8001}\n{Entity \"officer\" 0x8002}");
    Scene::SetSaveContentMask(0x12F);
    const std::string text = Written(&Scene::eScene::WriteMissionFile);
    Scene::SetSaveContentMask(0);
    EXPECT_TRUE(Has(text, "{Entity \"officer\" 0x8002")) << text;
    EXPECT_TRUE(Has(text, "{Human \"rifleman\" 0x8001")) << text;
    EXPECT_FALSE(Has(text, "{Skeleton")) << text;
}

// ---- probes of the list and the staged save

// A hundred saves with times in no order, some equal: the list against a
// plain sort by time (newest first, equal times by folder name), and the next
// autosave after the newest autosave among them.
TEST_F(eSceneFixture, AHundredSavesListNewestFirstAgainstAPlainSort)
{
    const std::string folder = "@/profiles/hundred/save/";
    std::vector<std::pair<int64_t, std::string>> saves;
    uint32_t state = 12345;
    for (int i = 0; i < 100; ++i) {
        state = state * 1103515245u + 12345u;
        const int64_t time = int64_t((state >> 8) % 40) * 100000000 - 1000000000; // equal times, past 2038, negative
        const std::string name = i < 5 ? "autosave" + std::to_string(i + 1) : "save" + std::to_string(i);
        saves.emplace_back(time, name);
        PutUserFile(folder + name + "/status",
                    "{saveinfo {time " + std::to_string(time) + "} {game_version \"1.75.0\"} {type \"default\"}}");
    }
    std::vector<std::pair<int64_t, std::string>> expected = saves;
    std::sort(expected.begin(), expected.end(), [](const auto& a, const auto& b) {
        return a.first != b.first ? a.first > b.first : a.second < b.second;
    });
    const Scene::eSaveList list(folder);
    ASSERT_EQ(list.Entries().size(), 100u);
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(list.Entries()[i].manager->GetSaveFolder(), folder + expected[i].second + "/") << i;
        EXPECT_EQ(list.Entries()[i].time, expected[i].first) << i;
    }
    std::string next = "autosave1";
    for (const auto& [time, name] : expected)
        if (name.compare(0, 8, "autosave") == 0) {
            const int n = std::stoi(name.substr(8)) + 1;
            next = "autosave" + std::to_string(n > 5 ? 1 : n);
            break;
        }
    EXPECT_EQ(list.NextAutosaveName(), next);
}

// The mission's autosave requests, one after another in the running game,
// fill autosave1 to autosave5 and then start again at autosave1, however
// fast they come: each save is listed newer than the one before.
TEST_F(eSceneFixture, AutosavesRotatePastFiveInTheRunningGame)
{
    Start("", "{Entity \"crate\" 0x8001 {Position 300 400}}");
    const eTesterProfile profile;
    const std::string saves = Scene::ProfileSaveFolder();
    std::filesystem::remove_all(IO::ExpandPath(saves));
    ASSERT_NE(GameControl::Autosave(), nullptr);
    const std::vector<std::string> order = {"autosave1", "autosave2", "autosave3", "autosave4",
                                            "autosave5", "autosave1", "autosave2"};
    for (size_t i = 0; i < order.size(); ++i) {
        SCOPED_TRACE(i);
        const Vector3 moved(float(100 + i), 100, 0);
        Scene::FindEntityById(0x8001)->SetTransform(&moved, nullptr);
        eEventMessage(GameControl::kEventAutosaveRequest).Send();
        eQuantControl::Instance().RunQuant();
        const Scene::eSaveList list(saves);
        ASSERT_FALSE(list.Entries().empty());
        EXPECT_EQ(list.Entries()[0].manager->GetSaveFolder(), saves + order[i] + "/");
        EXPECT_TRUE(Has(SceneTest::ReadUserFile(saves + order[i] + "/mission.scn"),
                        "{Position " + std::to_string(100 + i) + " 100}"));
        EXPECT_EQ(list.Entries().size(), std::min<size_t>(i + 1, 5));
    }
}

// A save that stops at any of its files leaves the old save as it was and no
// staging folder; one killed before it was put in place leaves a staging
// folder that the next look at the list clears.
TEST_F(eSceneFixture, ASaveStoppedAtEachOfItsFilesKeepsTheOldSave)
{
    Start("", "{Entity \"crate\" 0x8001 {Position 300 400}}");
    const std::string folder = std::string(kSaves) + "steps/";
    manager->SaveGame(folder);
    ASSERT_TRUE(manager->SaveSucceeded());
    std::map<std::string, std::string> before;
    for (const char* file : {"status", "map.scn", "mission.scn", "game.scn"})
        before[file] = SceneTest::ReadUserFile(folder + file);
    const Vector3 moved(900, 900, 0);
    Scene::FindEntityById(0x8001)->SetTransform(&moved, nullptr);
    struct eOpenerBack
    {
        ~eOpenerBack() { eSDLWriter::ResetFileOpener(); }
    } back;
    for (const char* failing : {"status", "map.scn", "mission.scn", "game.scn"}) {
        SCOPED_TRACE(failing);
        const std::string name = failing;
        FailWritesOf([name](const std::string& path) {
            return path.size() >= name.size() && path.compare(path.size() - name.size(), name.size(), name) == 0;
        });
        manager->SaveGame(folder);
        EXPECT_FALSE(manager->SaveSucceeded());
        for (const auto& [file, text] : before)
            EXPECT_EQ(SceneTest::ReadUserFile(folder + file), text) << file;
        EXPECT_FALSE(std::filesystem::exists(IO::ExpandPath(Scene::StagingFolder(folder))));
        EXPECT_EQ(manager->GetSaveFolder(), folder);
    }
    eSDLWriter::ResetFileOpener();

    // A fatal error half way (a file that cannot be opened) unwinds through
    // the save: the old save stays, the staging folder goes.
    eSDLWriter::SetFileOpener(
        [](const std::string& path) -> std::unique_ptr<IO::eStream> {
            if (path.find("mission.scn") != std::string::npos)
                return nullptr;
            return IO::Repository::Open(path, IO::STREAM_WRITE | IO::STREAM_TRUNCATE | IO::STREAM_THROW);
        },
        nullptr);
    {
        const Core::eFatalErrorTrap trap;
        EXPECT_THROW(manager->SaveGame(folder), Core::eTrappedError);
    }
    eSDLWriter::ResetFileOpener();
    EXPECT_FALSE(manager->SaveSucceeded());
    EXPECT_FALSE(std::filesystem::exists(IO::ExpandPath(Scene::StagingFolder(folder))));
    EXPECT_EQ(manager->GetSaveFolder(), folder);
    for (const auto& [file, text] : before)
        EXPECT_EQ(SceneTest::ReadUserFile(folder + file), text) << file;
    manager->SaveGame(folder);
    EXPECT_TRUE(manager->SaveSucceeded()) << "a save after it runs";

    // Killed with the staging folder written whole or in part: the list
    // shows the old save and clears what the kill left.
    PutUserFile(Scene::StagingFolder(folder) + "status", "{saveinfo {time 9} {type \"default\"}}");
    PutUserFile(Scene::StagingFolder(folder) + "mission.scn", "{mission");
    PutUserFile(std::string(kSaves) + ".gone.new/status", "{saveinfo {time 9");
    {
        const Scene::eSaveList list(kSaves);
        EXPECT_NE(list.Find(folder), nullptr);
        EXPECT_EQ(list.Find(Scene::StagingFolder(folder)), nullptr);
    }
    EXPECT_FALSE(std::filesystem::exists(IO::ExpandPath(Scene::StagingFolder(folder))));
    EXPECT_FALSE(std::filesystem::exists(IO::ExpandPath(std::string(kSaves) + ".gone.new")));
    EXPECT_FALSE(IO::Repository::Exists(Scene::StagingFolder(folder) + "status"));
    EXPECT_TRUE(Has(SceneTest::ReadUserFile(folder + "mission.scn"), "{Position 900 900}"));
}

// A status cut short at any byte, or broken in its values, is a warning
// naming the file, never a stop; the other saves are listed.
TEST_F(eSceneFixture, AStatusCutShortOrBrokenIsAWarningNamingIt)
{
    const std::string whole = "{saveinfo\r\n\t{time 1798000000}\r\n\t{game_version \"1.75.0\"}\r\n\t{type \"default\"}"
                              "\r\n\t{manager\r\n\t\t{difficulty \"hard\"}\r\n\t}\r\n}\r\n";
    std::vector<std::string> broken;
    for (size_t cut = 0; cut + 4 < whole.size(); ++cut)
        broken.push_back(whole.substr(0, cut));
    for (const char* text : {"{savinfo {time 1} {type \"default\"}}", "{saveinfo {time x} {type \"default\"}}",
                             "{saveinfo {time 1 2} {type \"default\"}}", "{saveinfo {time 99999999999999999999}}",
                             "{saveinfo {type \"default\"} {manager {difficulty}}}", "saveinfo", "\x01\x02\x03",
                             "{saveinfo {type \"nothing\"}}", "{saveinfo {time 1} {type \"default\"}} trailing"})
        broken.push_back(text);
    int round = 0;
    for (const std::string& text : broken) {
        SCOPED_TRACE(text);
        const std::string folder = "@/profiles/cut" + std::to_string(++round) + "/save/";
        PutUserFile(folder + "bad/status", text);
        PutUserFile(folder + "good/status", whole);
        TestSupport::LogCapture log;
        const Scene::eSaveList list(folder);
        const bool listed = list.Find(folder + "bad/") != nullptr;
        EXPECT_TRUE(listed || log.Contains(folder + "bad/status")) << "neither read nor named";
        EXPECT_NE(list.Find(folder + "good/"), nullptr);
    }
}

// A save folder on disk whose name has capitals (copied in by hand, or from
// a system that kept them) is the save of the lower-case name: deleting it
// removes it from the disk, and overwriting it leaves one folder, the new
// save, so the old one cannot come back at the next start.
TEST_F(eSceneFixture, ASaveFolderWithCapitalsOnDiskIsTheSaveOfItsName)
{
    Start("", "{Entity \"crate\" 0x8001 {Position 300 400}}");
    const std::string saves = "@/profiles/capitals/save/";
    const std::string disk = IO::ExpandPath(saves);
    // As the start-up mount registers it: the key lower case, the disk path as found.
    const auto putCapitalised = [&](const std::string& shown, const std::string& file, const std::string& text) {
        std::filesystem::create_directories(disk + shown);
        std::ofstream(disk + shown + "/" + file, std::ios::binary) << text;
        std::string key = shown;
        IO::NormalizePath(key);
        IO::Repository::RegisterFile(disk + shown + "/" + file, IO::RepositoryKey(saves + key + "/" + file));
    };
    putCapitalised("Gamma", "status", "{saveinfo {time 100} {type \"default\"}}");
    {
        Scene::eSaveList list(saves);
        ASSERT_NE(list.Find(saves + "gamma/"), nullptr);
        EXPECT_TRUE(list.Delete(saves + "gamma/"));
        EXPECT_TRUE(list.Entries().empty());
    }
    EXPECT_FALSE(std::filesystem::exists(disk + "Gamma"));

    putCapitalised("Delta", "status", "{saveinfo {time 100} {type \"default\"}}");
    putCapitalised("Delta", "mission.scn", "{mission {Fog 1}}");
    manager->SaveGame(saves + "delta/");
    ASSERT_TRUE(manager->SaveSucceeded());
    std::vector<std::string> folders;
    for (const auto& entry : std::filesystem::directory_iterator(disk))
        folders.push_back(entry.path().filename().string());
    EXPECT_EQ(folders, std::vector<std::string>{"delta"});
    EXPECT_TRUE(Has(SceneTest::ReadUserFile(saves + "delta/mission.scn"), "{Position 300 400}"));
}

// Texts with quotes, line breaks, backslashes, braces and colour markup come
// back from a saved game's message history as they were. (A backslash before
// an 'n', 'r' or 't' reads back as that control character: the format's
// escapes are decoded one kind after another.)
TEST_F(eSceneFixture, TheMessageHistoryKeepsAnyTextThroughASave)
{
    Start("", "{Fog 1}");
    const std::vector<std::string> texts = {"\"quoted\" {braced}", "two\r\nlines\tand a tab", "back\\slash",
                                            "<c(green)>Sgt. O'Neil</c>: \xc3\x9c" "ber", "", " leading and trailing "};
    for (const std::string& text : texts)
        Scene::MessageHistory().Append({text, "<c(ff8080ff)>" + text, "/interface/" + text});
    manager->SaveGame(std::string(kSaves) + "texts/");
    ASSERT_TRUE(manager->SaveSucceeded());
    manager->Unload();
    manager->LoadGame();
    const std::vector<Scene::eMessageInfo>& back = Scene::MessageHistory().Messages();
    ASSERT_EQ(back.size(), texts.size());
    for (size_t i = 0; i < texts.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(back[i].text, texts[i]);
        EXPECT_EQ(back[i].author, "<c(ff8080ff)>" + texts[i]);
        EXPECT_EQ(back[i].portrait, "/interface/" + texts[i]);
    }
}

// A save writes every entity's manager bits, so an entity the mission put
// into a place of another is saved and comes back in its place.
TEST_F(eSceneFixture, ACarriedEntityThatItsPlaceDoesNotMakeSurvivesASave)
{
    Put("/entity/t/cart.def", R"({game_entity {Skeleton {Bone "b" {Bone "seat_bone"}}}
  {Placer {Place "seat" {LinkBone "seat_bone"}} {Place "inner"}}})");
    Start("", "{Entity \"cart\" 0x8001}\n{Entity \"crate\" 0x8002}\n{Link 0x8002 {0x8001 \"seat\"}}");
    ASSERT_NE(Scene::FindEntityById(0x8002)->GetPlaceLink().GetCarrier(), nullptr);
    manager->SaveGame(std::string(kSaves) + "carried/");
    ASSERT_TRUE(manager->SaveSucceeded());
    manager->Unload();
    manager->LoadGame();
    eGameEntity* crate = Scene::FindEntityById(0x8002);
    ASSERT_NE(crate, nullptr);
    EXPECT_EQ(crate->GetPlaceLink().GetCarrier(), Scene::FindEntityById(0x8001));
}

// The entity a carrier's definition spawns into a place comes back once
// after a save, whether the save keeps it (a tag of its own) or leaves it
// to its carrier to spawn again.
TEST_F(eSceneFixture, AnOccupantTheDefinitionSpawnsComesBackOnceAfterASave)
{
    eTesterProfile profile;
    Put("/entity/t/cart.def", R"({game_entity {Skeleton {Bone "b" {Bone "seat_bone"}}}
  {Placer {Place "cargo" {LinkBone "seat_bone"} {Entity "crate"}} {Place "hold" {Entity "crate"}}}})");
    for (const bool tagged : {false, true}) {
        Start("", "{Entity \"cart\" 0x8001}");
        manager->BeginPlay();
        eGameEntity* cart = Scene::FindEntityById(0x8001);
        ASSERT_NE(cart, nullptr);
        const Entity::ePlacer& placer = cart->GetPlacer();
        ASSERT_NE(placer.GetPlaces()[0].occupant.Get(), nullptr);
        if (tagged) {
            eTags tags;
            tags.Insert(eTag("spare"));
            placer.GetPlaces()[0].occupant->SetTags(tags);
        }
        manager->SaveGame(std::string(kSaves) + "spawned/");
        ASSERT_TRUE(manager->SaveSucceeded());
        manager->Unload();
        manager->LoadGame();
        manager->BeginPlay();
        cart = Scene::FindEntityById(0x8001);
        ASSERT_NE(cart, nullptr);
        int crates = 0;
        for (const eRefPtr<eEntity>& entity : Scene::GetScene()->GetEntities())
            if (entity->GetDefinitionName() == "crate" && !entity->IsDead())
                ++crates;
        EXPECT_EQ(crates, 2) << tagged;
        for (const Entity::ePlacer::ePlace& place : cart->GetPlacer().GetPlaces()) {
            ASSERT_NE(place.occupant.Get(), nullptr) << tagged;
            EXPECT_EQ(place.occupant->GetCarrier(), cart) << tagged;
        }
        if (tagged) {
            EXPECT_TRUE(cart->GetPlacer().GetPlaces()[0].occupant->GetTags().Contains(eTag("spare")));
        }
        manager->Unload();
    }
}

// The phases a load draws for what it makes (a sprite's seed) come from far
// away in the sequence, never from the stretch that play draws next: the
// generator goes back to its saved place at the load's end, and a loaded
// sprite whose seed play drew again soon after shared its look with a thing
// play made. The map's entities are made before the mission's quant block
// is read, from wherever the generator stood before the load.
TEST_F(eSceneFixture, ALoadedSpritesSeedIsNotOnePlayDrawsSoonAfter)
{
    Put("/t/glow.tga", ImageTest::eTarga::White(8, 8));
    Put("/t/glow.ebm", R"({bitmap {Axis 4 4} {Frame "glow.tga"}})");
    Put("/entity/t/glow.def",
        R"({game_entity {Skeleton {Bone "b" {SpriteView {Name "g"} {Sprite "/t/glow.ebm" {light 0.5 0.4}}}}}})");
    const auto seedOf = [](uint16_t id) {
        uint32_t seed = 0;
        eGameEntity* entity = Scene::FindEntityById(id);
        EXPECT_NE(entity, nullptr) << id;
        if (entity)
            entity->GetSkeleton()->ForEachView(eView::TypeSprite, [&](eView& view) {
                if (const auto* sprite = dynamic_cast<const eSpriteView*>(&view); sprite && sprite->GetSprite())
                    seed = sprite->GetSprite()->GetSeed();
            });
        return seed;
    };
    Start("{Entity \"glow\" 0x5 {Position 100 200}}", "{Entity \"glow\" 0x8001 {Position 300 400}}");
    manager->BeginPlay();
    eQuantControl::Instance().RunQuant();
    manager->SaveGame(std::string(kSaves) + "glow/");
    ASSERT_TRUE(manager->SaveSucceeded());
    // Play goes on a little before the game is loaded again.
    for (int i = 0; i < 50; ++i)
        XRnd::synced.Step();
    manager->Unload();
    manager->LoadGame();
    manager->BeginPlay();
    XRnd next = XRnd::synced;
    for (const uint16_t id : {uint16_t(0x5), uint16_t(0x8001)}) {
        const uint32_t seed = seedOf(id);
        XRnd play = next;
        for (int draw = 1; draw <= 1000; ++draw)
            ASSERT_NE(play.Step(), seed) << "entity " << id << ": play draws its seed again at draw " << draw;
    }
    manager->Unload();
}

// ---- events of an entity's set-up at a saved game's load

namespace {

int CountLines(const TestSupport::LogCapture& log, const std::string& text)
{
    int n = 0;
    for (const TestSupport::LogCapture::Line& line : log.Lines())
        n += line.text.find(text) != std::string::npos;
    return n;
}

} // namespace

// An entity's texmods are put on as it is set up, which raises their event:
// once at a new mission, but a saved game's load put them on again and ran
// the event's actions a second time (twice here, where the save also names
// the texmod its views took). In play after the load the event is raised.
TEST_F(eSceneFixture, ATexModOfTheDefinitionRaisesItsEventAtANewMissionButNotAgainAtALoad)
{
    Put("/entity/t/figure.def", R"({game_entity {Skeleton {Bone "b"}} {TexMod "burnt"} {Props "figure"}})");
    Put("/set/interaction_entity/entity.set", R"({entities {"figure" {on "texmod_changed" {con "figure: texmod"}} {on "scorch" {tex_mod "charred"}}}})");
    Put("/set/interaction_terrain/effects.set", "{effects}");
    {
        TestSupport::LogCapture first;
        Start("{Entity \"figure\" 0x10 {Position 100 100}}");
        manager->BeginPlay();
        EXPECT_EQ(CountLines(first, "figure: texmod"), 1);
    }
    eQuantControl::Instance().RunQuant();
    manager->SaveGame(std::string(kSaves) + "texmod/");
    ASSERT_TRUE(manager->SaveSucceeded());
    manager->Unload();
    TestSupport::LogCapture log;
    manager->LoadGame();
    manager->BeginPlay();
    eGameEntity* figure = Scene::FindEntityById(0x10);
    ASSERT_NE(figure, nullptr);
    EXPECT_EQ(CountLines(log, "figure: texmod"), 0);
    Interaction::eInfo(figure).RaiseMappedEvent("scorch");
    EXPECT_EQ(CountLines(log, "figure: texmod"), 1);
    manager->Unload();
}
