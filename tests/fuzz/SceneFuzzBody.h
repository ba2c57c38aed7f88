// What the scene-file fuzz target does with one input; the regular tests
// replay the inputs a run found through the same function. The first byte
// picks the file the rest stands for: 0 a map file, 1 a mission file (".mi")
// on a map with land, 2 a saved game's "game.scn", 3 its "mission.scn" (the
// other files of the save written by the game itself). Whatever loads is
// played a quant, saved and unloaded; every input is also read as a save's
// "status". Each must end normally or in a fatal data error, never crash,
// hang or leak.
#pragma once

#include "SceneFuzzWorld.h"

#include "scene/battle/eSaveInfo.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

namespace SceneFuzz {

inline constexpr const char* kSave = "@/fuzz/save/one/";
inline constexpr const char* kAgain = "@/fuzz/save/again/";
inline constexpr const char* kStatus = "@/fuzz/save/status/status";
inline constexpr const char* kMap = "{map\n{Land}\n{Entity \"crate\" 0x5 {Position 10 10}}\n}\n";
inline constexpr const char* kMission =
    "{mission\n{Players {user 1} {count 2}}\n{Entity \"crate\" 0x8001 {Position 30 40}}\n"
    "{Human \"rifleman\" 0x8002 {Position 10 20}}\n{Tags \"supply\" 0x8001}\n}\n";

// A saved game of the fixed map and mission, with one of its files replaced.
inline bool LoadSaveWith(FuzzWorld::eWorld& world, const std::string& file, const std::string& text)
{
    if (!world.Start(kMap, kMission))
        return false;
    if (!FuzzWorld::Guarded([&] { world.manager->SaveGame(kSave); }) || !world.manager->SaveSucceeded())
        return false;
    return FuzzWorld::Guarded([&] {
        world.manager->Unload();
        world.PutUserFile(std::string(kSave) + file, text);
        world.manager->SetSaveFolder(kSave);
        world.manager->LoadGame();
        world.manager->BeginPlay();
        eQuantControl::Instance().RunQuant();
    });
}

inline void Run(const uint8_t* data, size_t size, const std::filesystem::path& folder)
{
    if (size == 0)
        return;
    const std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);
    {
        FuzzWorld::eWorld world(folder);
        bool loaded = false;
        switch (data[0] & 3) {
        case 0: loaded = world.Start(text); break;
        case 1: loaded = world.Start(kMap, text); break;
        case 2: loaded = LoadSaveWith(world, "game.scn", text); break;
        case 3: loaded = LoadSaveWith(world, "mission.scn", text); break;
        }
        if (loaded && Scene::GetScene())
            FuzzWorld::Guarded([&] { world.manager->SaveGame(kAgain); });
        FuzzWorld::Guarded([&] {
            world.PutUserFile(kStatus, text);
            Scene::eSaveInfo info;
            std::unique_ptr<Scene::eManager> owner;
            info.Read(kStatus, owner);
        });
    }
    std::error_code ignored;
    std::filesystem::remove_all(IO::ExpandPath("@/fuzz/"), ignored);
}

} // namespace SceneFuzz
