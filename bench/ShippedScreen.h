// The game on the headless device as the front end brings it up, and the
// demo mission started on it; taken down again in the game's shutdown order
// so nothing is left for the exit. For the benches that draw or drive the
// interface over a running battle.
#pragma once

#include "app/velmorand/eStartupTable.h"
#include "core/eClockTicks.h"
#include "core/eQuantControl.h"
#include "data/eCoreInit.h"
#include "data/eSDLReader.h"
#include "data/eText.h"
#include "device/eDeviceSoundManager.h"
#include "device/eDevices.h"
#include "device/eWindowMain.h"
#include "entity/eEntityRaw.h"
#include "entity/environment/eEnvironmentPresets.h"
#include "entity/terrain/eTerrainServices.h"
#include "game_ui/control/ePlayerActions.h"
#include "gui/eGUI.h"
#include "io/eIOInit.h"
#include "io/eRepository.h"
#include "platform/system/eDesktop.h"
#include "render/images/eBitmapManager.h"
#include "render/text/eTextRender.h"
#include "scene/battle/eSceneManager.h"
#include "units/inventory/eStuff.h"

#include <cstdint>
#include <string>

namespace BenchGame {

// With the environment, the textures and sky are up as in the game's
// battle; a bench that never draws the scene leaves them out.
inline Scene::eManager* StartDemoOnScreen(int64_t (*clock)(), int quantMs, bool environment)
{
    Platform::SetHeadless(true);
    SetClockSource(clock);
    Velmorand::RunStartupRegistrations();
    IO::Repository::Reset();
    IO::MountFolder(std::string(TARRINE_SOURCE_DIR) + "/data/resource", "resource/");
    Core::ReadConfiguration();
    Lang::Load();
    Device::CreateMainWindow();
    Device::CreateDevices();
    TextRender::Startup();
    GUI::Startup();
    GUI::ApplyDefaultSkin();
    // An inactive window would have the loading screen wait for it.
    Device::SetMainWindowActive(true);
    Entity::LoadEntityData();
    Terrain::LoadTerrainData();
    if (environment) {
        BitmapManager::LoadTextureMap();
        Scene::StartEnvironment();
    }
    Device::Sound::GetManager().ReadSoundSet();
    // The player actions, before the HUD's command panel reads its pages.
    Interface::Action::LoadActions();
    eQuantControl::Instance().SetQuantPeriod(quantMs);
    Scene::ManagerServices().remountBase = [] {};
    Scene::eManager* manager = Scene::CreateManager("default", true);
    manager->SetDifficulty(eTag("normal"));
    manager->Start("single/demo/demo", "demo", "", true);
    return manager;
}

// The bench closes its own pages and dialogs first.
inline void ReleaseDemoOnScreen(bool environment)
{
    if (Scene::Manager())
        Scene::Manager()->Unload();
    Scene::InstallManager(nullptr);
    eSDLReader::ResetThreadState();
    Terrain::ReleaseTerrainData();
    Entity::ReleaseEntityData();
    if (environment)
        Scene::StopEnvironment();
    Stuff::UnloadAll();
    Interface::Action::ReleaseActions();
    GUI::Shutdown();
    TextRender::Shutdown();
    IO::Repository::ReleaseResources();
    Device::ReleaseScreenAndInput();
    Device::CloseMainWindow();
    Velmorand::RunStartupReleases();
    IO::Repository::Reset();
}

} // namespace BenchGame
