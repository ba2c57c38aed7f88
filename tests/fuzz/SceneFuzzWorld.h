// The battle world the scene-level fuzz targets load their input into: the
// game's start-up table registered, a small resource tree written into a
// scratch folder (the definition tables, a few definitions, the land), the
// scene manager installed without its remount. Everything goes with the
// world, even after a load that ended in a fatal data error, so one input
// leaves nothing for the next. Shared by the fuzz targets and the replay of
// their kept inputs.
#pragma once

#include "app/velmorand/eStartupTable.h"
#include "core/eConsoleVar.h"
#include "core/eQuantControl.h"
#include "core/eRegistry.h"
#include "core/XRnd.h"
#include "data/eSDLReader.h"
#include "entity/eEntityRaw.h"
#include "io/eIOInit.h"
#include "io/eIOSystem.h"
#include "io/eRepository.h"
#include "io/eResourceName.h"
#include "scene/battle/eScene.h"
#include "scene/battle/eSceneManager.h"
#include "scene/eLoadingProgress.h"

#include <exception>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>

namespace FuzzWorld {

inline const std::map<std::string, std::string>& BaseFiles()
{
    static const std::map<std::string, std::string> files = {
        {"/set/colliders.set", R"({colliders {"default" {ColliderId "object"}}})"},
        {"/set/material.set", R"({materials {wood}})"},
        {"/set/level_of_detail.set", R"({levelofdetail {"prop" {distance 400}}})"},
        {"/set/fxmanager.set", R"({fxmanager})"},
        {"/set/pather.set", R"({pathers {Profile "human" {Terrain "undef" 1 "ground" 1}}})"},
        {"/set/damage_report.set", R"({damage_reports})"},
        {"/entity/demo/crate.def", R"({game_entity {Props "wood"}})"},
        {"/entity/demo/stone.def", R"({entity})"},
        {"/entity/demo/soldier.def", R"({entity human {Props "human"}})"},
        {"/entity/demo/truck.def", R"({actor {Props "vehicle"}})"},
        {Scene::kLandDefinition, R"({land {Extender "land"}})"},
    };
    return files;
}

// Runs the body, taking a fatal data error (the handler's exception) as the end of it.
template <class F> bool Guarded(F&& body)
{
    try {
        body();
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

class eWorld
{
public:
    // The files go below folder, which the caller owns; files named in
    // extra replace or add to the base tree.
    explicit eWorld(const std::filesystem::path& folder, const std::map<std::string, std::string>& extra = {})
        : m_folder(folder)
    {
        Velmorand::RunStartupRegistrations();
        IO::Repository::Reset();
        std::filesystem::create_directories(m_folder);
        for (const auto& [name, text] : BaseFiles())
            if (!extra.count(name))
                Put(name, text);
        for (const auto& [name, text] : extra)
            Put(name, text);
        eRegistryKey("editor/human_model").SetValue("soldier");
        eRegistryKey("editor/view/cover").SetValue("crate");
        Scene::ManagerServices().reloadDefinitions = [] {
            Entity::ReleaseEntityData();
            Entity::LoadEntityData();
        };
        Scene::ManagerServices().remountBase = [] {};
        eQuantControl::Instance().ResetGameTime();
        eQuantControl::Instance().SetQuantPeriod(20);
        XRnd::ResetAll();
        manager = Scene::CreateManager("default", true);
    }
    ~eWorld()
    {
        Guarded([] {
            if (Scene::Manager())
                Scene::Manager()->Unload();
        });
        Scene::InstallManager(nullptr);
        Scene::LoadingProgress() = Scene::eLoadingProgress();
        eSDLReader::ResetThreadState();
        IO::ResetFolders();
        Entity::ReleaseEntityData();
        Velmorand::RunStartupReleases();
        eRegistry::Reset();
        eQuantControl::Instance().Reset();
        Core::eConsoleVar::ResetValues();
        IO::Repository::Reset();
        Scene::ManagerServices() = Scene::eManagerServices();
        std::error_code ignored;
        std::filesystem::remove_all(m_folder, ignored);
    }
    eWorld(const eWorld&) = delete;
    eWorld& operator=(const eWorld&) = delete;

    void Put(const std::string& name, const std::string& text)
    {
        const std::filesystem::path path = m_folder / std::to_string(++m_count);
        std::ofstream(path, std::ios::binary) << text;
        IO::Repository::RegisterFile(path.string(), IO::RepositoryKey(name));
    }
    // A user file ("@/..."), written where the game would find it.
    static void PutUserFile(const std::string& name, const std::string& text)
    {
        const std::string disk = IO::ExpandPath(name);
        std::filesystem::create_directories(std::filesystem::path(disk).parent_path());
        std::ofstream(disk, std::ios::binary) << text;
        IO::Repository::RegisterFile(disk, IO::RepositoryKey(name));
    }
    // The map "/map/t/map" and, when given, the mission "/map/t/m.mi", as
    // the texts stand (their signature blocks included), started and run a quant.
    bool Start(const std::string& map, const std::string& mission = std::string())
    {
        Put("/map/t/map", map);
        if (!mission.empty())
            Put("/map/t/m.mi", mission);
        return Guarded([&] {
            manager->Start("t", mission.empty() ? "" : "m", "", false);
            eQuantControl::Instance().RunQuant();
        });
    }

    Scene::eManager* manager = nullptr;

private:
    std::filesystem::path m_folder;
    int m_count = 0;
};

} // namespace FuzzWorld
