/*
 * Holds one ordered table of start-up steps, each a name with a function that sets something up
 * and one that undoes it, and the two loops that run the table forwards and backwards. Most of the
 * small functions before the table join layers: a lower layer offers a hook, and the hook is
 * filled here with a function from a layer above, so the lower one needs no knowledge of the
 * upper. The undoing half empties those hooks again. A counter of finished steps is shared by both
 * loops and decides what is left to release. A row's position therefore fixes both when it is set
 * up and what is still standing when it is undone.
 */
#include "app/velmorand/eStartupTable.h"

#include "ai/paths/eCoverModule.h"
#include "ai/eFsmHandlers.h"
#include "ai/paths/ePatherCommands.h"
#include "ai/paths/ePatherObstacles.h"
#include "ai/paths/ePP_Network.h"
#include "ai/paths/ePP_Probe.h"
#include "ai/brains/eTalkTable.h"
#include "animation/eBoneViewCommands.h"
#include "animation/eAnimationQueue.h"
#include "animation/eBinaryAnimation.h"
#include "animation/eBone.h"
#include "animation/eIkBone.h"
#include "animation/eView.h"
#include "app/velmorand/eEngineStart.h"
#include "core/eNetworkVariables.h"
#include "render/eRenderSwitches.h"
#include "entity/physics/ePhysicsSwitches.h"
#include "entity/interaction/eInteractionSwitches.h"
#include "entity/terrain/eTerrainSwitches.h"
#include "entity/extenders/eExtenderSwitches.h"
#include "units/damage/eDamageSwitches.h"
#include "units/weapons/eWeaponSwitches.h"
#include "units/weapons/eWeaponry.h"
#include "units/sensing/eSensingSwitches.h"
#include "units/chassis/eChassisSwitches.h"
#include "ai/paths/ePathSwitches.h"
#include "entity/extenders/eLandExtender.h"
#include "ai/brains/eBrainSwitches.h"
#include "ai/humans/eHumanSwitches.h"
#include "ai/humans/eHumanTables.h"
#include "script/mission/eMissionSwitches.h"
#include "scene/eSceneSwitches.h"
#include "gui/eGuiSwitches.h"
#include "game_ui/hud/eControlBars.h"
#include "game_ui/control/eCustomActionOrder.h"
#include "game_ui/control/eControlSwitches.h"
#include "game_ui/frontend/eFrontEndSwitches.h"
#include "core/eActiveTemplateCommands.h"
#include "data/eCoreInit.h"
#include "data/eText.h"
#include "core/eVersion.h"
#include "data/eDDAFunction.h"
#include "data/eDDATypeRegistry.h"
#include "entity/eEntityCommands.h"
#include "entity/interaction/eInteraction.h"
#include "entity/eEntityRaw.h"
#include "entity/environment/eEnvironmentLight.h"
#include "entity/extenders/eEntityExtenders.h"
#include "entity/extenders/eExtenderFunctions.h"
#include "entity/eEntity.h"
#include "entity/eGameEntity.h"
#include "entity/eGameEntityServices.h"
#include "entity/eSkeleton.h"
#include "entity/eGameEntityFunctions.h"
#include "entity/eMorphAmount.h"
#include "entity/environment/eSkySettings.h"
#include "entity/terrain/eTerrainServices.h"
#include "units/actor/eFsm.h"
#include "units/inventory/eInventoryServices.h"
#include "units/inventory/eStuff.h"
#include "geometry/trace/eTraceVolume.h"
#include "io/eIOInit.h"
#include "core/eEngineThreads.h"
#include "core/eErrors.h"
#include "core/eLogStream.h"
#include "core/eProfilerMemory.h"
#include "core/eQuantControl.h"
#include "device/eDeviceInput.h"
#include "device/eDeviceScreen.h"
#include "device/eDeviceMedia.h"
#include "device/eDeviceSoundManager.h"
#include "device/eDevices.h"
#include "device/eUnits.h"
#include "device/eWindowMain.h"
#include "geometry/eBoundingObject.h"
#include "game_ui/control/eDefaultFocus.h"
#include "game_ui/dialogs/eDamageReport.h"
#include "game_ui/frontend/eNavigation.h"
#include "game_ui/frontend/eSceneIODialog.h"
#include "game_ui/control/eGameControl.h"
#include "scene/battle/eCarryOver.h"
#include "game_ui/control/eGameSave.h"
#include "game_ui/frontend/eFrontEndGui.h"
#include "game_ui/frontend/eGUIMedia.h"
#include "game_ui/control/eInterfaceCommands.h"
#include "game_ui/control/eSceneView.h"
#include "game_ui/frontend/eShutdownManager.h"
#include "game_ui/frontend/eStartPage.h"
#include "game_ui/frontend/eOptionsPage.h"
#include "game_ui/control/eControlCommand.h"
#include "game_ui/control/eControlSettings.h"
#include "gui/eConsole.h"
#include "script/events/eScriptCore.h"
#include "gui/eGUICursor.h"
#include "gui/eDesktop.h"
#include "gui/eGUI.h"
#include "gui/eDialogFactory.h"
#include "gui/eDDAValueEditor.h"
#include "gui/eFocus.h"
#include "gui/ePostedEvents.h"
#include "gui/eScreenshots.h"
#include "io/resource/eMod.h"
#include "io/resource/eMountRoot.h"
#include "io/resource/eResource.h"
#include "platform/gfx/eGfxDevice.h"
#include "platform/system/eDebugOutput.h"
#include "platform/system/eInstanceGuard.h"
#include "profile/eOptions.h"
#include "profile/eScreenVideoSettings.h"
#include "render/eFpuControl.h"
#include "render/eCamera.h"
#include "render/eFrameServices.h"
#include "render/images/eBitmap.h"
#include "render/images/eBitmapManager.h"
#include "render/particles/eParticleManager.h"
#include "render/images/eImage.h"
#include "render/eMaterialServices.h"
#include "render/ePipeline.h"
#include "render/eRenderCommands.h"
#include "render/eRenderDevice.h"
#include "render/eShadows.h"
#include "render/sprites/eSprite.h"
#include "render/text/eTextFont.h"
#include "render/text/eTextRender.h"
#include "render/eRenderOptions.h"
#include "scene/eCameraShaker.h"
#include "scene/eSceneFader.h"
#include "scene/eSceneMusic.h"
#include "scene/eSceneQuant.h"
#include "scene/battle/eEntityManager.h"
#include "scene/battle/eSceneHooks.h"
#include "scene/battle/eSceneManager.h"
#include "scene/dialogs/eTipDialog.h"
#include "script/commands/eConditionTermKinds.h"
#include "script/commands/eHelperSelectionEngineStd.h"
#include "script/mission/eHelper.h"
#include "script/mission/eMineCommands.h"
#include "units/chassis/eChassisFunctions.h"
#include "units/actor/eExtenderHooks.h"
#include "units/sensing/eSectorFog.h"
#include "units/sensing/eSensingStartup.h"
#include "units/inventory/eStuffViews.h"
#include "units/eUnitCommands.h"
#include "scene/eSceneState.h"
#include "visuals/eBigPolyView.h"
#include "visuals/eGroupMesh.h"
#include "visuals/eMeshServices.h"
#include "visuals/ePolyView.h"
#include "visuals/eShapeMesh.h"
#include "visuals/eViewFactory.h"

namespace Velmorand {

namespace {
// Owned by the table's first row, which creates the object and deletes it; InstanceGuard() only
// lends the pointer out.
Platform::SingleInstanceGuard* g_guard = nullptr;

// This and the small functions after it have the plain signatures that the hooks take. Only their
// addresses are stored during wiring, so the object behind a hook is looked up when the hook is
// called, not when it is installed.
bool IsMainWindowActive() { return Device::IsMainWindowActive(); }
// A member call on the screen object needs a free function around it before it can serve as a
// plain hook.
void RequestScreenReset() { Device::Screen::Instance().RequestReset(); }
// The portable layer's notes (graphics, sound) go to log channel 3.
void LogPlatformMessage(const char* text)
{
    // A stream is made for each message and its line ended at once, so separate messages do not
    // run together on one line.
    Core::eLogStream log(3);
    log << text;
    log.EndLine();
}
void ReadBufferedInput() { Input::PollDevices(); }
void SaveMovieFrame(const std::string& name) { GUI::SaveScreenshot(name); }
// The scene lies under the world markers, and they under the desktop's dialogs.
void DrawDesktopIntoFrame()
{
    GameControl::DrawCurrentSceneView(&Render::GetFramePipeline());
    eSpriteMarkers::Instance().Draw(&Render::GetFramePipeline());
    GUI::Draw(Render::GetFramePipeline());
}
// Serves as the release of the "sprite markers" row. That row stands after the texture manager's,
// so the markers are cleared while the texture manager is still registered.
void ClearSpriteMarkers() { eSpriteMarkers::Instance().Clear(); }

// The pipelines reach the screen and the scene view, which lie above the renderer.
eSurface* ScreenBackBuffer() { return Device::Screen::Instance().BackBuffer(); }
eSurface* ScreenDepthStencil() { return Device::Screen::Instance().DepthStencil(); }
bool ScreenWasReset() { return Device::Screen::Instance().WasDeviceReset(); }
// The materials read the submitting entity's morph amount and the sky's texture.
int SubmittingMorphAmount() { return Entity::CurrentMorphAmount; }
// Asks the environment on every call, so a changed sky texture is picked up without wiring the
// materials again.
std::string SkyEnvironmentTexture() { return Scene::Environment::GetEnvironmentTexture(); }
// The shadows ask whether the scene is loaded and whether video memory is short.
bool ScreenLowVideoMemory()
{
    // With no current device the answer is false: a missing device counts as not short of memory,
    // and the pointer is not followed.
    const auto* device = Device::Screen::Instance().CurrentDevice();
    return device && device->lowVideoMemory;
}
// Fills three separate service records: the pipeline's own, the materials' and the shadows'.
// DisconnectPipeline has to empty the same three, so a hook added to a fourth record needs a
// matching reset there.
void ConnectPipeline()
{
    // Registration comes first and the hooks follow; DisconnectPipeline keeps the mirror order and
    // releases the pipeline last.
    Render::RegisterPipeline();
    Render::ePipelineServices& services = Render::PipelineServices();
    services.backBuffer = &ScreenBackBuffer;
    services.backBufferDepth = &ScreenDepthStencil;
    services.screenJustReset = &ScreenWasReset;
    services.sceneViewRect = &GameControl::GetSceneViewRect;
    Render::MaterialServices().morphAmount = &SubmittingMorphAmount;
    Render::MaterialServices().skyEnvironmentTexture = &SkyEnvironmentTexture;
    // The scene's function already has the signature the hook wants, so it goes in directly with
    // no wrapper.
    Render::Shadow::ShadowServices().sceneState = &Scene::GetLifeState;
    Render::Shadow::ShadowServices().lowVideoMemory = &ScreenLowVideoMemory;
}
void DisconnectPipeline()
{
    // Assigning a freshly built record drops all its hooks in one step, so a hook added later to
    // this record is cleared here without a line of its own.
    Render::PipelineServices() = Render::ePipelineServices();
    Render::MaterialServices() = Render::eMaterialServices();
    Render::Shadow::ShadowServices() = Render::Shadow::eShadowServices();
    // Released after the hooks are emptied, so from here on nothing in the pipeline can call up to
    // the screen or the scene view through them.
    Render::ReleasePipeline();
}

// The render options read the player's options and the screen's system, and
// the screen reads its mode settings from the video options.
DDA::eServer* LiveUserOptions() { return &User::LiveOptions(); }
// The system is fetched from the screen at each call, so the render options do not hold on to a
// pointer taken at start-up.
Gfx::eSystem* ScreenSystem() { return Device::Screen::Instance().GetSystem(); }
// Gives the render options a format even while there is no screen device, when the answer is
// FMT_UNKNOWN. Callers have to expect that value.
Gfx::eFormat ScreenDisplayFormat()
{
    const Device::eScreen& screen = Device::Screen::Instance();
    // The device test comes first because the mode is asked for only when a device exists.
    return screen.CurrentDevice() ? screen.GetMode(-1).format : Gfx::FMT_UNKNOWN;
}
// The order is variables, then hooks, then installation, and last the screen's own source of video
// settings. DisconnectRenderOptions undoes the last three in reverse; the variables stay
// registered, as there is no call here that removes them.
void ConnectRenderOptions()
{
    Render::RegisterRenderOptionsVariables();
    Render::eRenderOptionsServices& services = Render::RenderOptionsServices();
    services.userOptions = &LiveUserOptions;
    services.system = &ScreenSystem;
    services.displayFormat = &ScreenDisplayFormat;
    // Installed only once the three hooks are filled, so the options can already reach the
    // player's settings, the system and the display format during installation.
    Render::InstallRenderOptions();
    // This one runs the other way: the screen asks the profile for its mode settings. It is set on
    // the class, not on an object, so it needs no existing screen.
    Device::eScreen::SetVideoSettingsSource(&User::ReadScreenVideoSettings);
}
void DisconnectRenderOptions()
{
    Device::eScreen::SetVideoSettingsSource(nullptr);
    // The options are removed while their hooks are still in place; emptying the record first
    // would leave the removal without them.
    Render::RemoveRenderOptions();
    Render::RenderOptionsServices() = Render::eRenderOptionsServices();
}

// Fills the record through which the core's engine tasks reach input, GUI, animation, rendering
// and the screen. The assignments only store addresses, so their order here does not matter. The
// order in which the tasks call them is not decided here.
void WireEngineTasks()
{
    Core::eEngineTaskServices& services = Core::EngineTaskServices();
    services.isApplicationActive = &IsMainWindowActive;
    services.readInput = &ReadBufferedInput;
    services.dispatchGuiInput = &GUI::ProcessPostedEvents;
    services.commitAnimationUpdates = &Animation::CommitAnimationUpdates;
    services.prepareFramePipeline = &Render::PrepareFramePipeline;
    // The three layers of the picture, scene, markers and GUI, go through this single hook, so
    // their stacking order is kept in DrawDesktopIntoFrame and nowhere else.
    services.drawDesktop = &DrawDesktopIntoFrame;
    services.saveScreenshot = &SaveMovieFrame;
    services.drawPipeline = &Render::DrawFramePipeline;
    services.endTextFrame = &TextRender::EndFrame;
    services.updateSceneView = &GameControl::UpdateCurrentSceneView;
    services.prepareScreen = &Device::Screen::GetReady;
    services.presentScreen = &Device::Screen::Present;
    services.hasDesktop = &GUI::HasDesktop;
}

// Lets the core's error handling and the platform layer reach the window, the devices and the log
// without depending on them. The row comes after those of the window and screen variables, so on
// the way out these hooks are withdrawn before those rows are released.
void ConnectDevicesToErrors()
{
    Core::SetApplicationActiveFunction(&Device::SetMainWindowActive);
    // The error path can let go of all devices through this one call, without going through the
    // table's releases.
    Core::SetShutdownDevicesFunction(&Device::ReleaseAll);
    Core::SetDeviceResetRequester(&RequestScreenReset);
    Platform::SetMessageSink(&LogPlatformMessage);
}
// Must name every hook that ConnectDevicesToErrors sets. They are four separate setters rather
// than one record, so a hook forgotten here would go on pointing at a device function after the
// release.
void DisconnectDevicesFromErrors()
{
    Core::SetApplicationActiveFunction(nullptr);
    Core::SetShutdownDevicesFunction(nullptr);
    Core::SetDeviceResetRequester(nullptr);
    Platform::SetMessageSink(nullptr);
}

// Replacing the whole record clears all hooks together, whichever of them WireEngineTasks has set.
void ReleaseEngineTasks() { Core::EngineTaskServices() = Core::eEngineTaskServices(); }

// Runs once per pass through the table. A second call without a close between would overwrite the
// pointer and lose the first guard.
void OpenInstanceGuard() { g_guard = new Platform::SingleInstanceGuard(); }
void CloseInstanceGuard()
{
    delete g_guard;
    // Cleared after the delete so that InstanceGuard() hands out null and not a dead pointer.
    g_guard = nullptr;
}

// Kept only so that the release can delete the object; no other code reads this pointer, as it is
// local to this source file.
GUI::eShutdownManager* g_shutdownManager = nullptr;
void CreateShutdownManager() { g_shutdownManager = new GUI::eShutdownManager(); }
void DestroyShutdownManager()
{
    delete g_shutdownManager;
    // Nulled so that a repeated destroy would delete a null pointer, which does nothing.
    g_shutdownManager = nullptr;
}

// The classes that resource creation makes by kind.
void RegisterResourceObjects()
{
    // ReleaseResourceObjects undoes these four in the opposite order, so a new kind goes at the
    // end here and at the start there. The "resource kinds" row runs before this one.
    Animation::RegisterAnimationResources();
    Visuals::RegisterPolyViewResources();
    Device::Sound::RegisterSoundResources();
    Bitmap::RegisterBitmapResources();
}
void ReleaseResourceObjects()
{
    Bitmap::ReleaseBitmapResources();
    Device::Sound::ReleaseSoundResources();
    Visuals::ReleasePolyViewResources();
    Animation::ReleaseAnimationResources();
}

// The profiles lie above the devices: the sound manager gets the options record,
// and the sound options push their volumes into it and list its speakers.
void ConnectSoundOptions()
{
    // The lambda captures nothing and returns the live options by reference, so each call reaches
    // the current record and no copy that could go stale.
    Device::Sound::SetOptionsRecord([]() -> DDA::eServer& { return User::LiveOptions(); });
    User::eSoundLink link;
    link.speakerConfigCount = &Device::Sound::GetSpeakerConfigCount;
    link.speakerConfigName = &Device::Sound::GetSpeakerConfigName;
    link.adapterText = &Device::Sound::GetAdapterDescription;
    // Looks the sound manager up at the moment a volume is pushed, so setting the link does not
    // touch the manager.
    link.setVolumeGroup = [](int group, float volume) { Device::Sound::GetManager().SetChannelVolume(group, volume); };
    // Media channels have their own manager and numbering, separate from the sound groups on the
    // line before; the number is passed on unchanged.
    link.setMediaChannel = [](int channel, float volume) { Device::Media::GetManager().SetChannelVolume(channel, volume); };
    User::SetSoundLink(link);
}
void DisconnectSoundOptions()
{
    // An empty link goes in first, which stops the options from pushing volumes, and then the
    // sound side loses its options record: the reverse of the connecting order.
    User::SetSoundLink(User::eSoundLink());
    Device::Sound::SetOptionsRecord(nullptr);
}

// The group list first, then "global" for everything no later group takes.
void PushGlobalGroup()
{
    // The groups have to exist before one of them can be pushed. PopGlobalGroup keeps the mirror
    // order, popping first and releasing the list after.
    Memory::RegisterGroups();
    Memory::Stack::Push(Memory::global);
}
// At exit the stack must hold "global" alone: a group left open is fatal.
void PopGlobalGroup()
{
    Memory::Stack::Pop(Memory::global);
    Memory::ReleaseGroups();
}

// The device layer gets the GUI's entry point for input events. The row stands after those for the
// GUI's variables, dialogs and keyboard focus, so events start to flow only when these are
// registered, and stop before they are released.
void ConnectInputDelivery() { Device::Input::SetDelivery(&GUI::DeliverInputEvent); }
// The GUI reads the player's video options for its display-mode change.
void ConnectGuiOptions() { GUI::GuiServices().userOptions = &LiveUserOptions; }
// Resets the whole GUI record and not just userOptions, so another hook placed in the same record
// would go with it.
void DisconnectGuiOptions() { GUI::GuiServices() = GUI::eGuiServices(); }
// The keyboard focus falls back to the game's dialogs, which lie above the GUI.
void ConnectDefaultFocus() { GUI::SetDefaultFocusSource(&GameControl::GetDefaultFocus); }
void DisconnectDefaultFocus() { GUI::SetDefaultFocusSource(nullptr); }
void DisconnectInputDelivery() { Device::Input::SetDelivery(nullptr); }

void ConnectConsole()
{
    // The thread that registers is the one that prints into the console buffer.
    GUI::ResetConsoleBuffer();
    // Set after the buffer is reset, so no line printed through the sink can be wiped by that
    // reset.
    Core::SetConsoleLineSink(&GUI::ConsolePrint);
}
void DisconnectConsole() { Core::SetConsoleLineSink(nullptr); }

// The quant control saves no address of its own accord; it calls back into the renderer through
// this hook until DisconnectFpuRestore sets it to null.
void ConnectFpuRestore() { eQuantControl::Instance().SetFpuRestoreHook(&Render::RestoreFpuControlWord); }
void DisconnectFpuRestore() { eQuantControl::Instance().SetFpuRestoreHook(nullptr); }

// The views ask through this hook whether it is night, so they need not know the environment. It
// is set after the view factory is registered and cleared before the factory is released.
void ConnectNightViews() { Views::SetNightQuery(&Scene::Environment::IsNight); }

// The meshes read the scene, the screen and the environment through hooks.
bool IsMissionPlayed() { return Scene::GetLifeState() == Scene::Loaded; }
bool UsesSoftwareVertexProcessing()
{
    // The mask leaves either zero or the flag's own bit. The comparison turns that into a plain
    // yes or no, whatever the other flags are.
    return (Device::Screen::Instance().Flags() & Device::eScreen::kSoftwareVertexProcessing) != 0;
}
// Fills two records: the whole mesh record and a single field of the bones'. The row follows those
// of the mesh modules, so on the way out the hooks go before the modules do.
void ConnectMeshServices()
{
    Visuals::eMeshServices& services = Visuals::MeshServices();
    services.sceneFrame = &Scene::GetFrameCounter;
    services.softwareVertexProcessing = &UsesSoftwareVertexProcessing;
    services.windStrength = &Scene::Environment::GetWindStrength;
    // Here "running" means that the scene's state is exactly Loaded; any other state, such as one
    // still on the way there, answers false.
    Bone::Services().isSceneRunning = &IsMissionPlayed;
}
void DisconnectMeshServices()
{
    Visuals::MeshServices() = Visuals::eMeshServices();
    // Only this one field is cleared, unlike the mesh record above it, so anything else kept in
    // the bones' record survives.
    Bone::Services().isSceneRunning = nullptr;
}
void DisconnectNightViews() { Views::SetNightQuery(nullptr); }

// Game entities find obstacle classes in the path networks' table and
// enter, remove and switch their obstacle copies in every network (fires
// too); land that changes marks its terrain changed in them.
void ConnectPathObstacles()
{
    // The obstacle class lookup and the three obstacle calls share one record, while the terrain
    // hook lives in the land's own record. Both have to be emptied on release.
    Entity::eGameEntityServices& services = Entity::GameEntityServices();
    services.obstacleClassId = &Pather::ObstacleClassId;
    services.addPathObstacle = &Pather::AddObstacle;
    services.removePathObstacle = &Pather::RemoveObstacle;
    services.updatePathObstacle = &Pather::UpdateObstacle;
    Entity::LandServices().updateAreaCosts = &Pather::MarkTerrainChangedInNetworks;
}
// Cuts the entities off first and only then destroys the networks, so no entity can enter or move
// an obstacle in a network that is going away. The "path planning" row comes later in the table,
// so its release has already run when this one starts.
void DisconnectPathObstacles()
{
    Entity::ResetGameEntityServices();
    Entity::LandServices().updateAreaCosts = nullptr;
    // The networks go before the obstacle data is reset.
    Pather::DestroyNetworks();
    Pather::ResetObstacles();
}

// The scene manager reloads the definition tables after mounting a map's
// mods, and mounts the game's own tree again when it unloads them.
void ReloadDefinitionTables()
{
    // Fetched once and tested at both uses, since the tables can be reloaded when no entity
    // manager exists. In that case only the data itself is released and loaded.
    Entity::eManager* manager = Entity::GetEntityManager();
    // The old definitions are released before the groups are cleared and the new ones loaded, so
    // the two sets do not exist side by side.
    Entity::ReleaseEntityData();
    if (manager)
        manager->ClearGroups();
    // Reads from whatever tree is mounted now, which is why the map's mods must be mounted before
    // this function is called.
    Entity::LoadEntityData();
    // A mod may bring its own entity manager settings.
    if (manager)
        manager->Reload();
    // The remaining game data follows last, when the entity definitions and the manager's settings
    // are already the new ones.
    ReloadGameData();
}
void RemountGameTree()
{
    // The base tree is mounted first and the mods applied on top of it. The other way round, the
    // remount would come after the mods and they would not be laid over the fresh tree.
    IO::Remount();
    Mod::ApplyMods();
}
// Gives the scene manager two calls: one to rebuild the definitions and one to return to the
// game's own tree. They are separate, so RemountGameTree by itself reloads no definitions.
void ConnectSceneManager()
{
    Scene::eManagerServices& services = Scene::ManagerServices();
    services.reloadDefinitions = &ReloadDefinitionTables;
    services.remountBase = &RemountGameTree;
}
void DisconnectSceneManager() { Scene::ManagerServices() = Scene::eManagerServices(); }

// Cursors of item specials are interface pictures.
void ConnectStuffCursors() { Stuff::SetCursorLoader(&GUI::LoadSprite); }
void DisconnectStuffCursors() { Stuff::SetCursorLoader(nullptr); }

// Fills the empty side of a row: mostly the release of things that need no undoing, and once the
// registration, for the sprite markers. Thanks to it both loops can call the pointers without
// testing for null.
void Nothing() {}

} // namespace

// Lies outside the unnamed namespace because the header offers it to other code. Within the table
// it is undone by ActiveTemplate::ResetCommands, one call for all the commands, so a module added
// here needs no release line of its own. Swapping two lines changes which of two tied completions
// is listed first.
void RegisterConsoleCommands()
{
    // In the order of the command table: completion ties list the later one
    // first. The engine's own two come first, then the modules in link order.
    Render::RegisterEngineRenderCommands();
    Bone::RegisterBoneViewCommands();
    Render::RegisterTextSurfaceCommands();
    ActiveTemplate::RegisterCoreCommands();
    Entity::RegisterInteractionCommands();
    Core::RegisterCoreInitCommands();
    Mod::RegisterModCommands();
    Render::RegisterRenderCommands();
    Entity::RegisterPlacementCommands();
    Actor::RegisterUnitCommands();
    Actor::RegisterPatherCommands();
    Helper::RegisterMineCommands();
    Terrain::RegisterTerrainCommands();
    Core::RegisterVersionCommands();
    // Runs here, with the commands, and so well before the "sensing and vision" row registers its
    // module.
    Visibility::InstallSectorFog();
}

namespace {

void ConnectModChanges()
{
    // Starts as an empty record; only the reload hook is filled, and any other keeps its default.
    // DisconnectModChanges sets an empty record again.
    Mod::eChangeHooks hooks;
    hooks.reloadAfterModChange = &ReloadAfterModChange;
    Mod::SetChangeHooks(hooks);
}
void DisconnectModChanges() { Mod::SetChangeHooks(Mod::eChangeHooks()); }

// The core asks the renderer to set up its cameras through this hook, so the camera settings can
// be read without the core knowing the renderer.
void ConnectCameraSettings() { Core::SetCameraSettingsReader(&Render::ConfigureCameras); }
void DisconnectCameraSettings() { Core::SetCameraSettingsReader(nullptr); }

// A report made before the texts are read (a broken registry) still names the game.
const char* ProductText(const char* key)
{
    // A text that is found wins, whether or not loading has finished.
    if (const char* text = Lang::FindText(key))
        return text;
    // Tells two kinds of miss apart. Before the texts are loaded, a key gives the built-in product
    // name, whatever the key is. Once they are loaded, an unknown key gives null, so the caller
    // must be ready for that.
    return Lang::IsLoaded() ? nullptr : Core::GetBuiltInProductName();
}
void ConnectProductName() { Core::SetProductTextLookup(&ProductText); }
void DisconnectProductName() { Core::SetProductTextLookup(nullptr); }

// The function objects that scripts store, known by name.
void RegisterReflectionFunctions()
{
    // Needs the "reflection types" row before it. ResetFunctionRegistry then drops all three
    // groups at once, ahead of the reset of the types.
    Entity::RegisterGameEntityFunctions();
    Entity::RegisterExtenderFunctions();
    Actor::RegisterChassisFunctions();
}

// One row of the table. It holds only a literal and two function addresses, so the table is ready
// before any code runs and needs no constructor. A new row goes after all it relies on, since it
// is then also released before them. Work that needs state must keep it in a variable of its own,
// as the instance guard does, because the functions take no arguments.
struct eRegistration
{
    // A string literal that lives as long as the program, so an observer may keep the pointer.
    const char* name;
    void (*registerFunction)();
    // Must not be null, because the release loop calls it untested; a row with nothing to undo
    // names Nothing.
    void (*releaseFunction)();
};

// In order; releases run backwards.
const eRegistration kTable[] = {
    // First of all, so a running game stays visible to a second start until
    // the very last release.
    {"single-instance guard", &OpenInstanceGuard, &CloseInstanceGuard},
    {"memory groups", &PushGlobalGroup, &PopGlobalGroup},
    {"log switches", &Core::RegisterLogVariables, &Nothing},
    {"reflection types", &DDA::RegisterDataTypes, &DDA::ResetTypeRegistry},
    {"reflection functions", &RegisterReflectionFunctions, &DDA::ResetFunctionRegistry},
    {"file layer", &IO::RegisterFileLayer, &IO::ReleaseFileLayer},
    {"engine start-up variables", &RegisterEngineStartVariables, &Nothing},
    {"trace volume variables", &TraceVolume::RegisterConsoleVars, &Nothing},
    {"console commands", &RegisterConsoleCommands, &ActiveTemplate::ResetCommands},
    {"mod changes", &ConnectModChanges, &DisconnectModChanges},
    {"product name text", &ConnectProductName, &DisconnectProductName},
    {"camera settings", &ConnectCameraSettings, &DisconnectCameraSettings},
    {"talk table", &RegisterTalkTable, &ReleaseTalkTable},
    {"error variables", &Core::RegisterErrorVariables, &Nothing},
    {"engine task variables", &Core::RegisterEngineThreadVariables, &Nothing},
    {"render device variables", &Render::RegisterRenderDeviceVariables, &Nothing},
    {"sound variables and keywords", &Device::Sound::RegisterSoundVariables, &Device::Sound::ReleaseSoundModule},
    {"sound options", &ConnectSoundOptions, &DisconnectSoundOptions},
    {"window variables", &Device::RegisterWindowVariables, &Nothing},
    {"screen variables", &Device::RegisterScreenVariables, &Nothing},
    {"render pipeline", &ConnectPipeline, &DisconnectPipeline},
    {"render options", &ConnectRenderOptions, &DisconnectRenderOptions},
    {"unit constants", &Units::Compute, &Nothing},
    {"scene file keywords", &Scene::RegisterSceneFileKeywords, &Scene::ReleaseSceneFileKeywords},
    {"scene quant and spatial storages", &Scene::RegisterQuant, &Scene::ReleaseQuant},
    {"music and narration", &Device::Media::RegisterMediaModule, &Device::Media::ReleaseMediaModule},
    {"GUI media clips", &GUI::CreateMedia, &GUI::DestroyMedia},
    {"console lines", &ConnectConsole, &DisconnectConsole},
    {"event-script keywords", &Script::RegisterStandardKeywords, &Script::ReleaseStandardKeywords},
    {"GUI variables", &GUI::RegisterGuiVariables, &Nothing},
    {"dialog classes", &GUI::RegisterDialogClasses, &GUI::ReleaseDialogClasses},
    {"property editor", &GUI::RegisterPropertyEditor, &GUI::ReleasePropertyEditor},
    {"load tip dialog", &Scene::RegisterTipDialog, &Scene::ReleaseTipDialog},
    {"front end for the GUI", &FrontEnd::ConnectGui, &FrontEnd::DisconnectGui},
    {"front end dialog classes", &FrontEnd::RegisterDialogClasses, &FrontEnd::ReleaseDialogClasses},
    {"options window", &GUI::Page::Options::RegisterOptionsDialogs, &GUI::Page::Options::ReleaseOptionsDialogs},
    {"game control settings", &GameControl::InstallControlSettings, &GameControl::RemoveControlSettings},
    {"scene load and save screens", &FrontEnd::RegisterSceneIODialogs, &FrontEnd::ReleaseSceneIODialogs},
    {"options for the GUI", &ConnectGuiOptions, &DisconnectGuiOptions},
    {"default keyboard focus", &ConnectDefaultFocus, &DisconnectDefaultFocus},
    {"input delivery", &ConnectInputDelivery, &DisconnectInputDelivery},
    {"engine task services", &WireEngineTasks, &ReleaseEngineTasks},
    {"devices for the error path", &ConnectDevicesToErrors, &DisconnectDevicesFromErrors},
    {"floating-point restore", &ConnectFpuRestore, &DisconnectFpuRestore},
    {"shutdown manager", &CreateShutdownManager, &DestroyShutdownManager},
    {"bounding-object keywords", &RegisterBoundingObjectKeywords, &ReleaseBoundingObjectKeywords},
    {"resource kinds", &RegisterResourceKinds, &ReleaseResourceKinds},
    {"resource objects", &RegisterResourceObjects, &ReleaseResourceObjects},
    {"mod keywords", &Mod::RegisterModKeywords, &Mod::ReleaseModKeywords},
    {"image codecs", &Bitmap::RegisterImageCodecs, &Bitmap::ReleaseImageCodecs},
    {"texture manager", &BitmapManager::RegisterBitmapManager, &BitmapManager::ReleaseBitmapManager},
    {"particle variables", &ParticleSystem::RegisterParticleVariables, &Nothing},
    {"sprite markers", &Nothing, &ClearSpriteMarkers},
    {"font keywords", &Text::RegisterFontKeywords, &Text::ReleaseFontKeywords},
    {"bone and view keywords", &Bone::RegisterBoneKeywords, &Bone::ReleaseBoneKeywords},
    {"IK bones", &Bone::RegisterIkBones, &Bone::ReleaseIkBones},
    {"skeleton keywords", &Entity::RegisterSkeletonKeywords, &Entity::ReleaseSkeletonKeywords},
    {"view factory", &Visuals::RegisterViewFactory, &Visuals::ReleaseViewFactory},
    {"night-only views", &ConnectNightViews, &DisconnectNightViews},
    {"camera of moving animations", &GameControl::ConnectAnimationCamera, &GameControl::DisconnectAnimationCamera},
    {"meshes and the group-mesh pool", &Visuals::RegisterMeshModule, &Visuals::ReleaseMeshModule},
    {"big meshes", &Visuals::RegisterBigMeshModule, &Visuals::ReleaseBigMeshModule},
    {"shape meshes and ribbons", &Visuals::RegisterShapeMeshes, &Visuals::ReleaseShapeMeshes},
    {"mesh services", &ConnectMeshServices, &DisconnectMeshServices},
    {"entities", &Entity::RegisterEntityModule, &Entity::ReleaseEntityModule},
    {"game entities", &Entity::RegisterGameEntityModule, &Entity::ReleaseGameEntityModule},
    {"entity extenders", &Entity::RegisterEntityExtenders, &Entity::ReleaseEntityExtenders},
    {"extender hooks of actors", &Actor::InstallExtenderHooks, &Actor::ReleaseExtenderHooks},
    {"interaction", &Interaction::RegisterInteractionModule, &Interaction::ReleaseInteractionModule},
    {"path obstacles of game entities", &ConnectPathObstacles, &DisconnectPathObstacles},
    {"path planning", &Pather::RegisterPatherModule, &Pather::ReleasePatherModule},
    {"cover search", &Cover::RegisterCoverModule, &Cover::ReleaseCoverModule},
    {"state machine keywords", &Actor::RegisterFsmModule, &Actor::ReleaseFsmModule},
    {"item kinds and damage effects", &Stuff::RegisterStuffModule, &Stuff::ReleaseStuffModule},
    {"sensing and vision", &Visibility::RegisterSensingModule, &Visibility::ReleaseSensingModule},
    {"item kind cursors", &ConnectStuffCursors, &DisconnectStuffCursors},
    {"inventory holders and boxes", &Inventory::RegisterInventoryModule, &Inventory::ReleaseInventoryModule},
    {"item preview pictures", &Stuff::RegisterViewManager, &Stuff::ReleaseViewManager},
    {"state machine handlers", &Human::RegisterFsmHandlers, &Nothing},
    {"human animation names, held items and abilities", &Human::RegisterHumanTables, &Human::ReleaseHumanTables},
    {"scene fader keywords", &Scene::Fader::RegisterFaderKeywords, &Scene::Fader::ReleaseFaderKeywords},
    {"camera shaker", &Scene::RegisterCameraShaker, &Scene::ReleaseCameraShaker},
    {"interface commands", &Interface::RegisterInterfaceCommands, &Interface::ReleaseInterfaceCommands},
    {"towing by order", &Interface::InstallHitching, &Interface::RemoveHitching},
    {"damage reports", &DamageReport::Install, &DamageReport::Remove},
    {"battle scene", &Scene::RegisterBattleScene, &Scene::ReleaseBattleScene},
    // After the order classes the battle scene registers.
    {"custom action order", &Order::RegisterCustomActionOrder, &Nothing},
    {"mission helpers", &Helper::RegisterMissionHelpers, &Helper::ReleaseMissionHelpers},
    {"mission selection", &Helper::Selection::RegisterSelectionKinds, &Helper::Selection::ReleaseSelectionKinds},
    {"condition terms", &Helper::RegisterConditionTerms, &Helper::ReleaseConditionTerms},
    {"scene manager", &ConnectSceneManager, &DisconnectSceneManager},
    {"autosave", &GameControl::CreateAutosave, &GameControl::DestroyAutosave},
    {"carry-over store", &Scene::CreateCarryOverStorage, &Scene::DestroyCarryOverStorage},
    {"page locations", &GUI::Navigation::RegisterNavigation, &GUI::Navigation::ReleaseNavigation},
    {"game control's held units", &GameControl::ConnectGameControl, &GameControl::DisconnectGameControl},
    {"HUD bars, hints and command panel", &GameControl::RegisterHud, &GameControl::ReleaseHud},
    // Variables kept settable by name before any code reads them, by module.
    {"network variables nothing reads yet", &Core::RegisterNetworkVariables, &Nothing},
    {"render switches nothing reads yet", &Render::RegisterRenderSwitches, &Nothing},
    {"physics switches nothing reads yet", &Physics::RegisterPhysicsSwitches, &Nothing},
    {"interaction switches nothing reads yet", &Interaction::RegisterInteractionSwitches, &Nothing},
    {"terrain switches nothing reads yet", &Terrain::RegisterTerrainSwitches, &Nothing},
    {"extender switches nothing reads yet", &Entity::RegisterExtenderSwitches, &Nothing},
    {"damage switches nothing reads yet", &Damage::RegisterDamageSwitches, &Nothing},
    {"weapon switches nothing reads yet", &Units::RegisterWeaponSwitches, &Nothing},
    {"weaponry and weapon places", &Actor::Weapon::RegisterWeaponry, &Actor::Weapon::ReleaseWeaponry},
    {"sensing switches nothing reads yet", &Visibility::RegisterSensingSwitches, &Nothing},
    {"chassis switches nothing reads yet", &Actor::RegisterChassisSwitches, &Nothing},
    {"path switches nothing reads yet", &Pather::RegisterPathSwitches, &Nothing},
    {"brain switches nothing reads yet", &Actor::RegisterBrainSwitches, &Nothing},
    {"human switches nothing reads yet", &Human::RegisterHumanSwitches, &Nothing},
    {"mission switches nothing reads yet", &Helper::RegisterMissionSwitches, &Nothing},
    {"scene switches nothing reads yet", &Scene::RegisterSceneSwitches, &Nothing},
    {"GUI switches nothing reads yet", &GUI::RegisterGuiSwitches, &Nothing},
    {"control switches nothing reads yet", &GameControl::RegisterControlSwitches, &Nothing},
    {"front end switches nothing reads yet", &FrontEnd::RegisterFrontEndSwitches, &Nothing},
};
} // namespace

namespace {
// Worked out by the compiler from the table, so adding a row needs no change here. With 8-byte
// pointers a row takes 24 bytes, and a table of three rows would give 72 / 24 = 3.
constexpr size_t kEntries = sizeof kTable / sizeof kTable[0];
// Entries whose registration has run and whose release has not: a second
// call of either side does nothing, and an error part-way releases only
// what was built.
size_t g_built = 0;
// Null means that nobody listens, and both loops test for it on each row, so an observer can be
// set or removed between two rows.
StartupObserver g_observer = nullptr;
} // namespace

// Walks the table from the first row to the last and counts each finished step in g_built, which
// is what RunStartupReleases works from.
void RunStartupRegistrations()
{
    // The count is also above zero after a run that broke off part-way, so a further call neither
    // starts again nor picks up where it stopped. Only after RunStartupReleases has brought it
    // back to zero does the table run anew.
    if (g_built != 0)
        return;
    for (const eRegistration& entry : kTable) {
        // Told before the step runs, so if a registration fails, the last name the observer got is
        // the one at fault.
        if (g_observer)
            g_observer(entry.name, false);
        entry.registerFunction();
        // Raised only after the registration has returned. If the third row throws, the count is
        // still 2, and the releases undo the second row and then the first but leave the third
        // alone. A registration that can throw must therefore clean up its own half-done work.
        ++g_built;
    }
}

// Can be called after a full or a broken-off start, and with nothing built the loop does not run
// at all.
void RunStartupReleases()
{
    while (g_built > 0) {
        // The count drops before the release is called. With 3 built, index 2 is taken and the
        // count already stands at 2, so if that release led back into this function, the loop
        // would go on with index 1 and not release index 2 twice.
        const eRegistration& entry = kTable[--g_built];
        entry.releaseFunction();
        // Told after the release, so the observer must not use the module just named, nor those of
        // later rows. By the final calls the file layer and the memory groups are gone too.
        if (g_observer)
            g_observer(entry.name, true);
    }
}

// To see every registration, set the observer before RunStartupRegistrations; rows already passed
// are not reported again. Passing null switches the reports off, and handing the returned value
// back in restores the earlier observer.
StartupObserver SetStartupObserver(StartupObserver observer)
{
    const StartupObserver previous = g_observer;
    g_observer = observer;
    return previous;
}

// Gives the size of the whole table, not how many rows are currently built, so the answer is the
// same before, during and after start-up.
size_t StartupEntryCount()
{
    return kEntries;
}

// The caller borrows the guard and must not delete it. A pointer kept past the releases is dead,
// so ask again rather than store it.
Platform::SingleInstanceGuard* InstanceGuard()
{
    return g_guard;
}

} // namespace Velmorand
