#include "app/velmorand/eEngineStart.h"

#include "ai/humans/eHumanBreeds.h"
#include "ai/brains/eTalkTable.h"
#include "ai/brains/eTargetSelector.h"
#include "ai/brains/eTargetingData.h"
#include "app/velmorand/eStartupTable.h"
#include "core/eActiveTemplate.h"
#include "core/eClockTicks.h"
#include "core/eConsoleVar.h"
#include "core/eEventMessage.h"
#include "data/eCoreInit.h"
#include "core/eEngineThreads.h"
#include "core/eLogStream.h"
#include "core/eRegistry.h"
#include "data/eText.h"
#include "core/eTimerQueue.h"
#include "core/eVersion.h"
#include "device/eDeviceInput.h"
#include "device/eDeviceMedia.h"
#include "device/eDeviceScreen.h"
#include "device/eDeviceSoundManager.h"
#include "device/eDeviceWindowSplash.h"
#include "device/eDevices.h"
#include "device/eUnits.h"
#include "device/eWindowMain.h"
#include "entity/eEntityCommands.h"
#include "entity/eEntityRaw.h"
#include "entity/extenders/eEnumeratorExtender.h"
#include "scene/battle/eEntityManager.h"
#include "scene/battle/eScene.h"
#include "entity/environment/eEnvironmentPresets.h"
#include "entity/terrain/eTerrainServices.h"
#include "game_ui/control/eControlSettings.h"
#include "game_ui/hud/eInterfaceSettings.h"
#include "game_ui/frontend/eGUIMedia.h"
#include "game_ui/dialogs/eSinglePlayerPage.h"
#include "game_ui/frontend/eNavigation.h"
#include "gui/eGUI.h"
#include "io/resource/eMountRoot.h"
#include "io/resource/eMod.h"
#include "io/eRepository.h"
#include "platform/system/eClock.h"
#include "platform/system/eInstanceGuard.h"
#include "platform/system/eSignals.h"
#include "platform/system/eThreadPriority.h"
#include "platform/window/eSplashWindow.h"
#include "platform/window/eWindow.h"
#include "profile/eProfiles.h"
#include "profile/eStoreClient.h"
#include "render/images/eBitmap.h"
#include "render/images/eBitmapManager.h"
#include "render/eRenderDevice.h"
#include "render/text/eTextRender.h"
#include "render/eRenderOptions.h"
#include "render/sprites/eSpriteClock.h"
#include "scene/battle/eSceneManager.h"
#include "scene/eSceneTips.h"
#include "units/sensing/eActorVision.h"
#include "units/sensing/eSensingData.h"
#include "units/inventory/eStuff.h"
#include "units/weapons/eWeaponDamageCurve.h"

namespace Velmorand {

namespace {
Core::eConsoleVarInt s_fixMediaPriority("s_fixMediaPriority", 0, "not 0: the main thread runs below normal priority");

void SetWindowInGuard(uint32_t windowId)
{
    if (Platform::SingleInstanceGuard* guard = InstanceGuard())
        guard->SetWindow(windowId);
}

void LogCommandLine()
{
    Core::eLogStream log(1);
    log << Core::GetCommandLine();
    log.EndLine();
}

void RemountMods()
{
    IO::Remount();
    Mod::ApplyMods();
}

// The texture map and the aliases of '#' names, before anything asks for a
// texture; the quality presets once the screen knows its video memory.
void LoadTextureNames()
{
    BitmapManager::LoadTextureMap();
    BitmapManager::LoadTextureAliases();
}
void LoadQualityPresets()
{
    const Device::eScreen::eDeviceInfo* device = Device::Screen::Instance().CurrentDevice();
    BitmapManager::LoadQualityPresets(device ? device->videoMemory : 0);
}

// The device was made before the profile was read: the player's video
// options take over from what the apply found then.
void ApplyPlayersVideoOptions()
{
    if (RenderDevice())
        Render::ReadVideoOptions();
}
} // namespace

void RegisterEngineStartVariables()
{
    s_fixMediaPriority.Register();
}

int HoldSplash(int64_t t0, SplashClock now, SplashSleep sleep, SplashStop stop)
{
    int sleeps = 0;
    while (double(now() - t0) / 1e9 < kSplashSeconds && !(stop && stop())) {
        sleep(20 * 1000000LL);
        ++sleeps;
    }
    return sleeps;
}

void StartEngine()
{
    InitClock();
    const int64_t t0 = Platform::MonotonicNanoseconds();

    Steam::Init();

    if (const uint32_t splash = Device::SplashWindow().Start())
        SetWindowInGuard(splash);
    Device::SplashWindow().SetStatus("Mounting resources...");
    Mod::LoadMods();
    IO::MountAll();

    Device::SplashWindow().SetStatus("Starting engine...");
    LogCommandLine();
    Core::ReadConfiguration();
    Core::ReadBuildDate();
    Lang::Load();
    Core::LogVersionLines();
    ActiveTemplate::ExecuteFile("initialize.at");
    LoadTextureNames();

    Device::CreateMainWindow();
    SetWindowInGuard(Device::GetMainWindow());
    Device::CreateDevices();
    LoadQualityPresets();
    TextRender::Startup();

    Scene::StartEnvironment();
    Device::SplashWindow().SetStatus("Reading entity definitions...");
    Entity::LoadEntityData();
    if (Entity::eManager* manager = Entity::GetEntityManager())
        manager->Reload();
    Device::SplashWindow().SetStatus("Reading game data...");
    LoadGameData();
    Scene::TipList().Load();

    eTimerQueue::Instance().ResetTime();
    ActiveTemplate::ExecuteFile("startup.at");

    if (eRegistryKey("cmdline/replay").Exists() && *Core::eConsoleVar::Find<int>("s_shotMovie") != 0)
        Render::SetSpritesFollowGameTime(true);
    Units::Compute();

    User::InitProfiles();
    ApplyPlayersVideoOptions();
    GameControl::ReadControlSettings();
    Device::Sound::GetManager().Startup();
    Device::Media::GetManager().Init();
    Core::CreateEngineThreads();
    if (s_fixMediaPriority.value != 0)
        Platform::LowerThreadPriority();

    // Only a splash on a screen is held up; headless there is nothing to wait
    // for. A quit asked for meanwhile is not kept waiting for the picture.
    if (!Platform::IsWindowSystemHeadless()) {
        HoldSplash(
            t0, &Platform::MonotonicNanoseconds,
            [](int64_t nanoseconds) {
                Platform::SleepNanoseconds(nanoseconds);
                Platform::PumpSplashWindow();
            },
            &Platform::QuitSignalled);
    }

    Device::MainWindow().Activate();
    Device::SplashWindow().SetStatus(nullptr);
    Device::SplashWindow().Close();
    SetWindowInGuard(Device::GetMainWindow());
}

void ShutdownEngine()
{
    // The application shuts down: the mission is unloaded in order first.
    eEventMessage(Scene::kEventShutdown).Send();
    FrontEnd::CloseBattlePage();
    ReleaseEngineData();
    Scene::StopEnvironment();
    GUI::Shutdown();
    Core::DestroyEngineThreads();
    // The text pages and layers are device surfaces: they go before the screen.
    TextRender::Shutdown();
    // Cached pictures (cursors, skin and page pictures) hold device
    // textures: they are released while the device still exists.
    IO::Repository::ReleaseResources();
    // The screen device and the input go now; the window itself only after
    // the store client, as the last step.
    Device::ReleaseScreenAndInput();
    eRegistry::Reset();
    eTimerQueue::Instance().Clear();
    User::ShutdownProfiles();
    Mod::ReleaseMods();
    IO::Repository::Shutdown();
    Steam::Shutdown();
    Device::CloseMainWindow();
}

namespace {

void ReleaseTablesButTargets()
{
    Entity::ReleaseEnumeratorGroups();
    eWeaponDamageCurve::ReleaseData();
    Stuff::UnloadAll();
    Actor::Vision::Release();
    Actor::ReleaseSensorSettings();
    Actor::ReleaseTalkScannerData();
    Human::ReleaseGameData();
}

void LoadTablesButTargets()
{
    // The number groups first: every other set may name them.
    Entity::LoadEnumeratorGroups();
    eWeaponDamageCurve::LoadData();
    Stuff::LoadAll();
    Actor::Vision::Load();
    Actor::LoadSensorSettings();
    Actor::LoadTalkScannerData();
    Human::LoadGameData();
}

} // namespace

void ReleaseGameData()
{
    ReleaseTablesButTargets();
    eTargetSelector::ClearAll();
}

void LoadGameData()
{
    LoadTablesButTargets();
    eTargetSelector::LoadAll();
}

void ReloadGameData()
{
    // A scene load runs this before the scene's own initialisation: the
    // target rules a mission designer keeps there must not go here first.
    const bool keepTargets = Scene::ed_missionDesign.value != 0 && eTargetSelector::IsLoaded();
    ReleaseTablesButTargets();
    if (!keepTargets)
        eTargetSelector::ClearAll();
    LoadTablesButTargets();
    if (!keepTargets)
        eTargetSelector::LoadAll();
}

void ReleaseEngineData()
{
    // The locations own the clip trees: the clip stops before its tree goes.
    if (GUI::eMedia* media = GUI::eMedia::Instance())
        media->StopCurrent(true);
    GUI::Navigation::Reset();
    // The textures go before the devices.
    BitmapManager::ReleaseCommonTextures();
    BitmapManager::ClearQualityPresets();
    // The checker names are set up again by the first texture asked for.
    Bitmap::ResetBitmapNames();
    Terrain::ReleaseTerrainData();
    Entity::ReleaseEntityData();
    if (Entity::eManager* manager = Entity::GetEntityManager())
        manager->ClearGroups();
    Interaction::ReleaseTables();
    GameControl::ReleaseInterfaceSettings();
    ReleaseGameData();
    TextRender::ReleaseFonts();
    Device::Media::GetManager().Shutdown();
    Device::Sound::GetManager().Shutdown();
}

void ReloadEngineData()
{
    Core::ReadConfiguration();
    LoadTextureNames();
    LoadQualityPresets();
    User::InitProfiles();
    ApplyPlayersVideoOptions();
    GameControl::ReadControlSettings();
    Device::Sound::GetManager().Startup();
    Device::Media::GetManager().Init();
    Lang::Load();
    TextRender::ReloadFonts();
    GameControl::LoadInterfaceSettings();
    LoadGameData();
    Entity::LoadEntityData();
    if (Entity::eManager* manager = Entity::GetEntityManager())
        manager->Reload();
    Scene::TipList().Clear();
    Scene::TipList().Load();
    Interaction::LoadTables();
    Terrain::LoadTerrainData();
    // The tree follows the files just mounted; before the desktop there is none to rebuild.
    if (GUI::HasDesktop())
        GUI::Navigation::Build();
}

void ReloadAfterModChange()
{
    ReleaseEngineData();
    RemountMods();
    ReloadEngineData();
}

} // namespace Velmorand
