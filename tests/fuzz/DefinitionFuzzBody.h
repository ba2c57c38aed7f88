// What the entity-definition fuzz target does with one input; the regular
// tests replay the inputs a run found through the same function. The input
// is a ".def" file, registered as "probe" and again as "other" (so a
// "SkeletonSrc" or an item can name a second definition, or itself); a map
// places a "probe" and a mission a "probe" with an id, the battle is played
// a quant, saved and unloaded. Each must end normally or in a fatal data
// error, never crash, hang or leak.
#pragma once

#include "SceneFuzzWorld.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>

namespace DefinitionFuzz {

inline void Run(const uint8_t* data, size_t size, const std::filesystem::path& folder)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    {
        FuzzWorld::eWorld world(folder, {{"/entity/fuzz/probe.def", text}, {"/entity/fuzz/other.def", text}});
        if (world.Start("{map\n{Land}\n{Entity \"probe\" {Position 10 10}}\n}\n",
                        "{mission\n{Players {user 1} {count 2}}\n{Entity \"probe\" 0x8001 {Position 30 40} {Player 1}}\n}\n") &&
            Scene::GetScene())
            FuzzWorld::Guarded([&] { world.manager->SaveGame("@/fuzz/save/one/"); });
    }
    std::error_code ignored;
    std::filesystem::remove_all(IO::ExpandPath("@/fuzz/"), ignored);
}

} // namespace DefinitionFuzz
