// What the soldier fuzz target does with one input; the regular tests
// replay the inputs a run found through the same function. A battle holds
// a soldier with a human brain, the talk and inventory extenders; the first
// byte picks what the rest stands for, each read by the code the game reads
// it with:
//   0 the phrase table ("/set/talk.set"), read as the language texts have
//     it read, each phrase then chosen in two languages;
//   1 a talk situation ("/set/talk/fuzz/probe.set"), read with the game data
//     the battle starts with, the soldier its talker;
//   2 the soldier tree's "HumanTree" block of a saved game's brain,
//   3 the running inventory operations' block of a saved game's inventory,
//   4 the human's "Physics" block of a saved game,
//     each put in the first soldier's rows of a game the battle saved (its
//     tree full), which is loaded, played a quant and saved again.
// Each must end normally or in a fatal data error, never crash, hang or leak.
#pragma once

#include "SceneFuzzWorld.h"

#include "ai/brains/eTalkTable.h"
#include "ai/brains/eTargetingData.h"
#include "ai/humans/eHumanLocations.h"
#include "units/actor/eTalkExtender.h"
#include "units/actor/eTalkScanner.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>

namespace SoldierFuzz {

inline constexpr const char* kSave = "@/fuzz/save/one/";
inline constexpr const char* kAgain = "@/fuzz/save/again/";
inline constexpr const char* kSoldier =
    "{entity human {Props \"human\"} "
    "{Skeleton {Bone \"soldier\" {Bone \"head\"} {Bone \"right_hand\"} {Bone \"left_hand\"}}} {Brain \"human\"} "
    "{Extender \"vitality\" {Health 100}} "
    "{Extender \"talk\" {talker \"fuzz\"}} "
    "{Extender \"inventory\" {hand_right} {hand_left} {box {size 6 4} {weight 10}}}}";
inline constexpr const char* kMap = "{map\n{Land}\n{Entity \"crate\" 0x5 {Position 10 10}}\n}\n";
inline constexpr const char* kMission =
    "{mission\n{Players {user 1} {count 2}}\n"
    "{Human \"rifleman\" 0x8002 {Position 10 20} {Player 0}}\n"
    "{Human \"rifleman\" 0x8003 {Position 30 20} {Player 1}}\n}\n";

// Game time past the quiet a talker keeps after his spawn (5 s give or take 2).
inline constexpr int32_t kTalkTime = 8000;

enum eKind : int { KindPhrases, KindSituation, KindTree, KindOperations, KindPhysics, KindCount };

// The end of the block that opens at text[open] ('{'), past quoted strings; npos when unclosed.
inline size_t BlockEnd(const std::string& text, size_t open)
{
    int depth = 0;
    for (size_t i = open; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '"') {
            for (++i; i < text.size() && text[i] != '"'; ++i)
                if (text[i] == '\\')
                    ++i;
        } else if (c == '{') {
            ++depth;
        } else if (c == '}' && --depth == 0) {
            return i;
        }
    }
    return std::string::npos;
}

// The text of a saved game's "mission.scn" with the input put where the
// kind's block goes in the first soldier's rows, or empty when the save has
// no place for it.
inline std::string Splice(const std::string& mission, int kind, const std::string& text)
{
    const char* row = kind == KindTree ? "{Brain 0x8002" : kind == KindOperations ? "{Inventory 0x8002" : "{Human \"rifleman\" 0x8002";
    const size_t open = mission.find(row);
    const size_t end = open == std::string::npos ? open : BlockEnd(mission, open);
    if (end == std::string::npos)
        return std::string();
    if (kind != KindTree) {
        const std::string block = kind == KindOperations ? "{operations " : "{Physics ";
        return mission.substr(0, end) + block + text + "}" + mission.substr(end);
    }
    const size_t tree = mission.find("{HumanTree", open);
    const size_t treeEnd = tree < end ? BlockEnd(mission, tree) : std::string::npos;
    if (treeEnd == std::string::npos)
        return std::string();
    const size_t body = tree + std::string("{HumanTree").size();
    return mission.substr(0, body) + " " + text + mission.substr(treeEnd);
}

inline std::string ReadUserFile(const std::string& name)
{
    std::ifstream in(IO::ExpandPath(name), std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

inline bool Reload(FuzzWorld::eWorld& world, int kind, const std::string& text)
{
    // The soldiers' full trees in the save.
    Human::SetTreeStatesOn(true);
    if (!world.Start(kMap, kMission) || !Scene::GetScene())
        return false;
    if (!FuzzWorld::Guarded([&] { world.manager->SaveGame(kSave); }) || !world.manager->SaveSucceeded())
        return false;
    const std::string mission = Splice(ReadUserFile(std::string(kSave) + "mission.scn"), kind, text);
    if (mission.empty())
        return false;
    const bool loaded = FuzzWorld::Guarded([&] {
        world.manager->Unload();
        world.PutUserFile(std::string(kSave) + "mission.scn", mission);
        world.manager->SetSaveFolder(kSave);
        world.manager->LoadGame();
        world.manager->BeginPlay();
        eQuantControl::Instance().RunQuant();
    });
    return loaded && Scene::GetScene() && FuzzWorld::Guarded([&] { world.manager->SaveGame(kAgain); }) &&
           world.manager->SaveSucceeded();
}

// True when the input read cleanly and the battle went on with it (the
// replay checks the kept inputs that should).
inline bool Run(const uint8_t* data, size_t size, const std::filesystem::path& folder)
{
    if (size == 0)
        return false;
    bool read = false;
    const std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);
    const int kind = data[0] % KindCount;
    std::map<std::string, std::string> files = {{"/entity/demo/soldier.def", kSoldier}};
    if (kind == KindPhrases)
        files["/set/talk.set"] = text;
    else if (kind == KindSituation)
        files["/set/talk/fuzz/probe.set"] = text;
    {
        FuzzWorld::eWorld world(folder, files);
        switch (kind) {
        case KindPhrases:
            read = FuzzWorld::Guarded([] {
                LoadTalkTable();
                for (const auto& [name, phrase] : Actor::TalkTable())
                    for (const char* language : {"demo", "fuzz"})
                        for (int voice : {0, 1, 7})
                            Actor::ChooseTalkVariant(name, eTag(language), voice);
            });
            ReleaseTalkKeywords();
            break;
        case KindSituation:
            read = FuzzWorld::Guarded([] { Actor::LoadTalkScannerData(); }) && world.Start(kMap, kMission) &&
                   Scene::GetScene();
            // Past the first quiet after the spawn, so the situations are asked.
            while (read && GetGameTime() < kTalkTime)
                read = FuzzWorld::Guarded([] { eQuantControl::Instance().RunQuant(); });
            break;
        default: read = Reload(world, kind, text); break;
        }
        if (kind == KindSituation) {
            FuzzWorld::Guarded([] {
                if (Scene::Manager())
                    Scene::Manager()->Unload();
            });
            Actor::ReleaseTalkScannerData();
        }
    }
    std::error_code ignored;
    std::filesystem::remove_all(IO::ExpandPath("@/fuzz/"), ignored);
    return read;
}

} // namespace SoldierFuzz
