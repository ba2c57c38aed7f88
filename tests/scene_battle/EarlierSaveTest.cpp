// A saved game of the demo mission written by an earlier build (after 400
// quants, before the keyword lists were renumbered and split) loads, and
// the loaded game saved again at once gives the same files: readers and
// writers go by keyword names, never by ids, so a renumbering leaves saves
// as they were. The fixture is tests/fixtures/demo_save_earlier.
#include "SceneFixture.h"

#include "io/eIOStream.h"
#include "scene/battle/eSaveInfo.h"

#include <filesystem>
#include <memory>
#include <regex>

namespace {

constexpr const char* kSaves = "@/profiles/tester/save/";

std::string ReadFile(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

class EarlierSave : public SceneTest::eShippedFixture
{
};

} // namespace

TEST_F(EarlierSave, ASaveOfAnEarlierBuildLoadsAndSavesAgainTheSame)
{
    const std::filesystem::path fixture = std::filesystem::path(TARRINE_SOURCE_DIR) / "tests/fixtures/demo_save_earlier";
    const std::string folder = std::string(kSaves) + "earlier/";
    // Written through the repository, which knows the user folder's files.
    for (const char* file : {"status", "map.scn", "mission.scn", "game.scn"}) {
        const std::string text = ReadFile(fixture / file);
        ASSERT_FALSE(text.empty()) << file;
        std::unique_ptr<IO::eStream> out =
            IO::Repository::Open(folder + file, IO::STREAM_WRITE | IO::STREAM_TRUNCATE | IO::STREAM_THROW);
        ASSERT_NE(out, nullptr) << file;
        out->Write(text.data(), text.size());
    }

    Scene::eSaveList list(kSaves);
    const Scene::eSaveInfo* entry = list.Find(folder);
    ASSERT_NE(entry, nullptr);
    Scene::eManager* manager = entry->manager->Clone();
    Scene::InstallManager(manager);
    TestSupport::LogCapture log;
    manager->LoadGame();
    manager->BeginPlay();
    ASSERT_NE(Scene::GetScene(), nullptr);
    EXPECT_FALSE(log.Contains("unexpected token"));
    EXPECT_FALSE(log.Contains("can't spawn"));

    const std::string again = std::string(kSaves) + "again/";
    manager->SaveGame(again);
    ASSERT_TRUE(manager->SaveSucceeded());
    int sensors = 0, seeds = 0, sightPatches = 0, pathWords = 0;
    int weapons = 0;
    int rifles = 0;
    for (const char* file : {"map.scn", "mission.scn", "game.scn"}) {
        std::string earlier = ReadFile(fixture / file);
        EXPECT_FALSE(earlier.empty()) << file;
        // The cartridges' kind has since been named "bullet9.9mm.ammo": the old
        // name still finds it, and the save then writes the kind's full name.
        for (size_t at = 0; (at = earlier.find("{item \"9mm\"", at)) != std::string::npos; at += 16)
            earlier.replace(at, 11, "{item \"bullet9\" \"9mm\"");
        // The cottage's window volumes have since been its window extender's
        // to save from the start: written with no flags of their own.
        {
            const std::string plain = "{Volume \"window1\" {able}}";
            const size_t at = earlier.find(plain);
            EXPECT_EQ(at != std::string::npos, std::string(file) == "mission.scn") << file;
            if (at != std::string::npos)
                earlier.replace(at, plain.size(), "{Volume \"window1\"}");
        }
        // The truck has since carried a sensor on its cab and its gun one on
        // its mount: a sensing actor is active, so the load makes each one
        // (0x8007 and 0x8011, last in the list).
        const std::string active = " 32864 32816}";
        if (size_t at = earlier.find(active); at != std::string::npos)
            earlier.insert(at + active.size() - 1, " 32775 32785");
        // The truck's gun has since turned on a revolute mount bone under a
        // root of its own: its bones are saved by their new paths.
        {
            const std::string oldBones = "\t\t{Skeleton {BoneSave \"mg\"\r\n\t\t\t}\r\n\t\t\t{BoneSave \"mg mg_step\"\r\n"
                                         "\t\t\t}\r\n\t\t\t{BoneSave \"mg mg_seat\"\r\n\t\t\t}\r\n\t\t}\r\n";
            std::string newBones = "\t\t{Skeleton {BoneSave \"truck_mg\"\r\n\t\t\t}\r\n";
            for (const char* bone : {"traverse", "traverse mg", "traverse sight", "mg_step", "mg_seat"})
                newBones += std::string("\t\t\t{BoneSave \"truck_mg ") + bone + "\"\r\n\t\t\t}\r\n";
            newBones += "\t\t}\r\n";
            if (size_t at = earlier.find(oldBones); at != std::string::npos)
                earlier.replace(at, oldBones.size(), newBones);
        }
        // The sensors' pacing, which the earlier build did not save, is saved
        // now (a sensing unit draws for its periods every quant); the rest
        // is as it was.
        std::string saved = SceneTest::ReadUserFile(again + file);
        for (size_t at = 0; (at = saved.find("\t\t{Sensor {Pacing ", at)) != std::string::npos; ++sensors) {
            const size_t end = saved.find("\t\t}\r\n", at);
            ASSERT_NE(end, std::string::npos) << file;
            saved.erase(at, end + 5 - at);
        }
        // The units have since carried their weapons: the earlier save's
        // soldiers come back with a rifle in the hand place that starts
        // loading from the box (the rounds of the player's soldiers go into
        // their rifles, so the box lines of rounds are left out on both
        // sides), the rifle's world entity at the hand is saved and the box
        // names the rifle by it, and the truck's gun has its own inventory.
        const auto eraseAll = [](std::string& text, const std::string& what) {
            for (size_t at = 0; (at = text.find(what, at)) != std::string::npos;)
                text.erase(at, what.size());
        };
        for (size_t at = 0; (at = saved.find("\t\t{Weaponry {State", at)) != std::string::npos; ++weapons) {
            const size_t end = saved.find("\r\n", at);
            ASSERT_NE(end, std::string::npos) << file;
            saved.replace(at, end - at, "\t\t{Weaponry}");
        }
        for (size_t at = 0; (at = saved.find("\t{Entity \"rifle\" 0x", at)) != std::string::npos; ++rifles) {
            const size_t end = saved.find("\r\n\t}\r\n", at);
            ASSERT_NE(end, std::string::npos) << file;
            saved.erase(at, end + 6 - at);
        }
        for (size_t at = 0; (at = saved.find("{item 32", at)) != std::string::npos;) {
            const size_t end = saved.find(' ', at + 6);
            ASSERT_NE(end, std::string::npos) << file;
            saved.replace(at, end - at, "{item \"rifle\" \"weapon\"");
        }
        eraseAll(saved, "\t{Inventory 0x8011\r\n\t\t{box}{weapon \"mg\"}}\r\n");
        for (std::string* text : {&saved, &earlier})
            eraseAll(*text, "\t\t\t{item \"bullet9\" \"9mm\" \"ammo\" 30 {cell 2 2}}\r\n");
        // So are the seeds of the shapes' random inside points (drawn in
        // play, or by this load, from the synchronised generator).
        for (size_t at = 0; (at = saved.find("\t\t{InnerPoints ", at)) != std::string::npos; ++seeds) {
            const size_t end = saved.find("}\r\n", at);
            ASSERT_NE(end, std::string::npos) << file;
            saved.erase(at, end + 3 - at);
        }
        // The brains now write their whole block (settings, state word and
        // route) where the earlier build wrote a changed control alone: each
        // brain block is compared apart, by its presence.
        const auto dropBrains = [](std::string& text) {
            int count = 0;
            for (size_t at = 0; (at = text.find("\t{Brain 0x", at)) != std::string::npos; ++count) {
                size_t end = at + 1;
                for (int depth = 0; end < text.size(); ++end) {
                    depth += text[end] == '{' ? 1 : text[end] == '}' ? -1 : 0;
                    if (depth == 0)
                        break;
                }
                text.erase(at, end + 3 - at);
            }
            return count;
        };
        const int earlierBrains = dropBrains(earlier);
        const int savedBrains = dropBrains(saved);
        EXPECT_GE(savedBrains, earlierBrains) << file;
        // Each walking unit's chassis and where its state machine stands,
        // which the earlier build did not save, are saved now: the seven
        // soldiers' default paces give an empty chassis block, and a game
        // loaded and saved before its first quant has each machine entering
        // its start state.
        const auto added = [&](const std::string& line) {
            int count = 0;
            for (size_t at = 0; (at = saved.find(line, at)) != std::string::npos; ++count)
                saved.erase(at, line.size());
            return count;
        };
        const int chassis = added("\t\t{Chassis}\r\n");
        // Each sight patch's cells as built, which the earlier build did not save.
        int patches = 0;
        for (size_t at = 0; (at = saved.find("\t\t{SightPatch ", at)) != std::string::npos; ++patches)
            saved.erase(at, saved.find("}\r\n", at) + 3 - at);
        sightPatches += patches;
        // The clock, written now at the map file's head too.
        EXPECT_EQ(added("\t{Quant\r\n\t\t{scenequant 8020}\r\n\t}\r\n"), std::string(file) == "map.scn" ? 1 : 0)
            << file;
        // The stored covers' block, written now also when the base is empty.
        EXPECT_LE(added("\t{Covers\r\n\t}\r\n"), 1) << file;
        const int machines = added("\t\t{FsmState \"common\" 0 1 0 \"none\" {0}{2 \"linked\" \"linked\"}}\r\n");
        // The soldier's body volume, which his description has now.
        EXPECT_EQ(added("\t\t{Volume \"body\" {able}}\r\n"), std::string(file) == "mission.scn" ? 6 : 0) << file;
        // The mines' stuff part (the item a mine is), which the earlier
        // definition lacked: empty, as the earlier save named no item.
        int mineItems = 0;
        for (const char* miner : {"0", "1"}) {
            const std::string mine = std::string("{Miner ") + miner + "}\r\n\t\t}\r\n";
            const std::string withItem = mine + "\t\t{Extender \"stuff\"}\r\n";
            for (size_t at = 0; (at = saved.find(withItem, at)) != std::string::npos; ++mineItems)
                saved.replace(at, withItem.size(), mine);
        }
        EXPECT_EQ(mineItems, std::string(file) == "mission.scn" ? 2 : 0) << file;
        // The cottage's roof and interior bones, which its skeleton has now.
        EXPECT_EQ(added("\t\t\t{BoneSave \"cottage exterior\"\r\n\t\t\t}\r\n"), std::string(file) == "mission.scn" ? 1 : 0)
            << file;
        EXPECT_EQ(added("\t\t\t{BoneSave \"cottage interior\"\r\n\t\t\t}\r\n"), std::string(file) == "mission.scn" ? 1 : 0)
            << file;
        // The truck's two passenger seats, which its definition has now.
        for (const char* seat : {"seat1", "seat2"})
            EXPECT_EQ(added(std::string("\t\t\t{State \"") + seat + "\"}\r\n"), std::string(file) == "mission.scn" ? 1 : 0)
                << file << " " << seat;
        EXPECT_EQ(chassis, std::string(file) == "mission.scn" ? 7 : 0) << file;
        EXPECT_EQ(machines, chassis) << file;
        // Whether the obstacles are in the path networks, written now for
        // every entity static or with them in (after the link word, which
        // was left off when up to date): the land and the land patches,
        // which the network build does not enter, come back with them out.
        const std::regex pathWord("\\{Counters (?:-?[0-9]+ ){5}[01]\\}");
        pathWords += int(std::distance(std::sregex_iterator(saved.begin(), saved.end(), pathWord), std::sregex_iterator()));
        if (std::string(file) == "map.scn")
            EXPECT_NE(saved.find("{Counters 1 0 0 1 0 0}"), std::string::npos) << "the land, static but out";
        saved = std::regex_replace(saved, std::regex("\\{Counters ((?:-?[0-9]+ ){3}-?[0-9]+) 0 [01]\\}"), "{Counters $1}");
        saved = std::regex_replace(saved, std::regex("\\{Counters ((?:-?[0-9]+ ){3}-?[0-9]+) 1 [01]\\}"), "{Counters $1 1}");
        EXPECT_EQ(saved, earlier) << file;
    }
    // Each soldier with volumes (the six of the mission; the officer has
    // none) stamps his seen shape too.
    EXPECT_GT(pathWords, 0);
    EXPECT_EQ(sightPatches, 26) << "the sight patches of the map's and the mission's entities";
    EXPECT_EQ(sensors, 8) << "every soldier's sensor, the truck's and its gun's";
    EXPECT_GT(seeds, 0);
    EXPECT_EQ(weapons, 8) << "the seven soldiers' weaponries and the gun's";
    EXPECT_EQ(rifles, 7) << "a world entity for each soldier's rifle; the earlier gun has an empty box";
}
