// The game's own shipped tree mounted and one scene manager made, as the
// benches that run the shipped missions start.
#pragma once

#include "app/velmorand/eStartupTable.h"
#include "core/eQuantControl.h"
#include "core/eRegistry.h"
#include "device/eDeviceSoundManager.h"
#include "entity/eEntityRaw.h"
#include "entity/terrain/eTerrainServices.h"
#include "io/eIOInit.h"
#include "io/eRepository.h"
#include "scene/battle/eSceneManager.h"

#include <string>

namespace BenchGame {

inline void Mount()
{
    IO::Repository::Reset();
    IO::MountFolder(std::string(TARRINE_SOURCE_DIR) + "/data/resource", "resource/");
}

// The registrations, the shipped tree, the definitions (with the terrain's
// when asked) and a manager that quants at quantMs.
inline Scene::eManager* MakeManager(int quantMs, bool terrain)
{
    Velmorand::RunStartupRegistrations();
    Mount();
    eRegistry::Load();
    Entity::LoadEntityData();
    if (terrain)
        Terrain::LoadTerrainData();
    // The loudness table before any sound plays (the rifles load, with their
    // sound, as a mission starts).
    Device::Sound::GetManager().ReadSoundSet();
    Scene::ManagerServices().remountBase = &Mount;
    eQuantControl::Instance().SetQuantPeriod(quantMs);
    return Scene::CreateManager("default", true);
}

// The shipped mission started at normal difficulty.
inline Scene::eManager* StartMission(int quantMs, const char* map, const char* mission)
{
    Scene::eManager* manager = MakeManager(quantMs, true);
    manager->SetDifficulty(eTag("normal"));
    manager->Start(map, mission, "", true);
    return manager;
}

// The demo mission, started the first time a bench asks for it, so that a run
// filtered to other benches never loads it; Release takes down only what was
// made.
class eLazyDemo
{
public:
    explicit eLazyDemo(int quantMs) : m_quantMs(quantMs) {}

    Scene::eManager* Manager()
    {
        if (!m_manager)
            m_manager = StartMission(m_quantMs, "single/demo/demo", "demo");
        return m_manager;
    }

    void Release()
    {
        if (!m_manager)
            return;
        m_manager->Unload();
        Scene::InstallManager(nullptr);
        Terrain::ReleaseTerrainData();
        Entity::ReleaseEntityData();
        Velmorand::RunStartupReleases();
        m_manager = nullptr;
    }

private:
    int m_quantMs;
    Scene::eManager* m_manager = nullptr;
};

} // namespace BenchGame
