// What the shared fuzz target of the smaller formats does with one input;
// the regular tests replay the inputs a run found through the same function.
// The first byte picks the file the rest stands for, each read by the code
// the game reads it with, in the battle world:
//   0 the registry ("/set/registry.reg"), loaded;
//   1 the physical materials ("/set/material.set"),
//   2 the particle effects ("/set/fxmanager.set"),
//   3 a bone description (".bone", the crate's skeleton),
//   4 a view description (".view", on the crate's bone),
//     each read by a battle with a crate that is played a quant and saved;
//   5 the texture map ("/texture/texturemap") with the map's common set looked up,
//   6 the texture quality presets ("/texture/texturequality"), one selected and asked,
//   7 the texture aliases ("/set/textures.set"), loaded and asked,
//   8 a common texture set (".etf"), read with one image of the tree,
//   9 a font description (".font") beside a glyph file of the tree, loaded and looked up.
// Each must end normally or in a fatal data error, never crash, hang or leak.
#pragma once

#include "SceneFuzzWorld.h"

#include "render/images/eBitmapManager.h"
#include "render/text/eTextFont.h"
#include "FuzzKeptFiles.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <map>
#include <string>

namespace OtherFuzz {

inline constexpr const char* kBone = "/mesh/fuzz/probe.bone";
inline constexpr const char* kView = "/mesh/fuzz/probe.view";
inline constexpr const char* kCrate = "{game_entity {Props \"wood\"} {Skeleton \"/mesh/fuzz/probe.bone\"}}";
inline constexpr const char* kMap = "{map\n{Land}\n{Entity \"crate\" 0x5 {Position 10 10}}\n}\n";

inline void Battle(FuzzWorld::eWorld& world)
{
    if (world.Start(kMap) && Scene::GetScene())
        FuzzWorld::Guarded([&] { world.manager->SaveGame("@/fuzz/save/one/"); });
}

inline void Run(const uint8_t* data, size_t size, const std::filesystem::path& folder)
{
    if (size == 0)
        return;
    const std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);
    const int format = data[0] % 10;
    std::map<std::string, std::string> files;
    switch (format) {
    case 0: files["/set/registry.reg"] = text; break;
    case 1: files["/set/material.set"] = text; break;
    case 2: files["/set/fxmanager.set"] = text; break;
    case 3:
        files["/entity/demo/crate.def"] = kCrate;
        files[kBone] = text;
        break;
    case 4:
        files["/entity/demo/crate.def"] = kCrate;
        files[kBone] = "{bone \"crate\" {View \"/mesh/fuzz/probe.view\"} {Bone \"lid\" {Position 0 0 2}}}";
        files[kView] = text;
        break;
    case 5: files["/texture/texturemap"] = text; break;
    case 6: files["/texture/texturequality"] = text; break;
    case 7: files["/set/textures.set"] = text; break;
    case 8:
        files["/texture/fuzz.etf"] = text;
        files["/texture/common/a.tga"] = FuzzSupport::KeptTga();
        break;
    case 9:
        files["/interface/font/fuzz.font"] = text;
        files["/interface/font/one.bin"] = FuzzSupport::KeptGlyphFile();
        break;
    }
    {
        FuzzWorld::eWorld world(folder, files);
        switch (format) {
        case 0: FuzzWorld::Guarded([] { eRegistry::Load("/set/registry.reg"); }); break;
        case 1:
        case 2:
        case 3:
        case 4: Battle(world); break;
        case 5:
            FuzzWorld::Guarded([] {
                BitmapManager::LoadTextureMap();
                BitmapManager::LoadCommonTextures("t");
            });
            break;
        case 6:
            FuzzWorld::Guarded([] {
                BitmapManager::LoadQualityPresets(uint64_t(256) << 20);
                BitmapManager::SelectQualityPreset("low");
                BitmapManager::GetQualityLevel("/texture/common/a");
            });
            break;
        case 7:
            FuzzWorld::Guarded([] {
                BitmapManager::LoadTextureAliases();
                BitmapManager::FindAlias("#a");
            });
            break;
        case 8:
            FuzzWorld::Guarded([] { BitmapManager::ReadCommonTextureFile("/texture/fuzz.etf"); });
            BitmapManager::ReleaseCommonTextures();
            break;
        case 9:
            FuzzWorld::Guarded([] {
                Text::LoadFonts();
                Text::FindFont(8, eTag(Text::kDefaultFace), 0);
            });
            Text::ReleaseFonts();
            break;
        }
    }
    std::error_code ignored;
    std::filesystem::remove_all(IO::ExpandPath("@/fuzz/"), ignored);
}

} // namespace OtherFuzz
