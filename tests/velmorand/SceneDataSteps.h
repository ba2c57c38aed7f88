// What a test that loads the demo mission on the headless device starts
// before the mission and stops after it, in the order the game does.
#pragma once

#include "scene/eSceneFader.h"
#include "core/eQuantControl.h"
#include "data/eSDLReader.h"
#include "device/eDeviceSoundManager.h"
#include "entity/eEntityRaw.h"
#include "entity/environment/eEnvironmentPresets.h"
#include "entity/terrain/eTerrainServices.h"
#include "game_ui/control/ePlayerActions.h"
#include "game_ui/control/eSceneView.h"
#include "device/eDeviceScreen.h"
#include "render/images/eBitmapManager.h"
#include "scene/battle/eScene.h"
#include "scene/battle/eSceneManager.h"
#include "scene/eLoadingProgress.h"
#include "units/inventory/eStuff.h"

#include <gtest/gtest.h>

#include <memory>

namespace GuiFrameTest {

// After the GUI's start-up.
inline void StartSceneData()
{
    Entity::LoadEntityData();
    Terrain::LoadTerrainData();
    // As the game's start-up: the map's common textures hold the grass.
    BitmapManager::LoadTextureMap();
    // The shipped presets, so the mission's "Environment" block finds its own.
    Scene::StartEnvironment();
    // As the game's start-up: the loudness table before any sound plays
    // (the rifles' reload at the mission start).
    Device::Sound::GetManager().ReadSoundSet();
    // As the game's start-up: the player actions, before the HUD's command
    // panel reads its pages of actions.
    Interface::Action::LoadActions();
    eQuantControl::Instance().SetQuantPeriod(20);
    Scene::ManagerServices().remountBase = [] {};
}

// After StartSceneData: the shipped demo mission at normal difficulty and a
// scene view over the whole screen. A failure is fatal to the calling test.
inline void StartDemoView(std::unique_ptr<eSceneView>& view)
{
    Scene::eManager* manager = Scene::CreateManager("default", true);
    ASSERT_NE(manager, nullptr);
    manager->SetDifficulty(eTag("normal"));
    manager->Start("single/demo/demo", "demo", "", true);
    ASSERT_NE(Scene::GetScene(), nullptr);
    // The demo fades in from black over its first second; these frames are read at once.
    Scene::Fader::Reset();
    view = std::make_unique<eSceneView>();
    view->SetRect(0, 0, Device::Screen::Instance().Width(), Device::Screen::Instance().Height());
}

// Before the GUI's shutdown.
inline void StopSceneData()
{
    if (Scene::Manager())
        Scene::Manager()->Unload();
    Scene::InstallManager(nullptr);
    Scene::LoadingProgress() = Scene::eLoadingProgress();
    eSDLReader::ResetThreadState();
    Terrain::ReleaseTerrainData();
    Entity::ReleaseEntityData();
    Scene::StopEnvironment();
    // As the game's shutdown: the item kinds' cursors hold device
    // textures, so they go before the screen device does.
    Stuff::UnloadAll();
    Interface::Action::ReleaseActions();
}

} // namespace GuiFrameTest
