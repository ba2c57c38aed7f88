#include "scene/eSceneState.h"

#include "animation/eBoneStateAnimationAction.h"
#include "core/eEngineThreads.h"
#include "core/eQuantControl.h"
#include "render/images/eBitmapManager.h"
#include "render/eHaze.h"
#include "render/eShadows.h"
#include "scene/eSceneDebugLines.h"
#include "scene/eSceneParticles.h"
#include "visuals/eGroupMesh.h"

namespace Scene {

namespace {
int g_lifeState = NoScene;
bool g_started = false;
bool g_gameControl = false;
int32_t g_frameCounter = 0;
uint32_t g_saveContent = 0;
int g_entityKindFilter = 0;

void StartFresh()
{
    Core::SetRequestedRenderDivisor(1);
    eQuantControl::Instance().ResetGameTime();
}
} // namespace

int GetLifeState() { return g_lifeState; }
uint32_t GetSaveContentMask() { return g_saveContent; }
void SetSaveContentMask(uint32_t mask) { g_saveContent = mask; }
int32_t GetFrameCounter() { return g_frameCounter; }
void AdvanceFrameCounter() { ++g_frameCounter; }
void SetLifeState(int state) { g_lifeState = state; }

void BeginSceneInit()
{
    g_lifeState = Loading;
    g_started = false;
    g_frameCounter = 0;
    StartFresh();
    CreateDebugLines();
}

void EndLoadPhases()
{
    g_lifeState = Loaded;
    // The casters of the loaded map may stand higher than any before.
    Render::Shadow::UpdateMaxCasterHeight();
}

void BeginSceneDestroy()
{
    g_lifeState = Destroying;
    g_started = false;
    StartFresh();
    // The next scene's environment switches it on again.
    Render::Haze().SetEnabled(false);
}

void EndSceneDestroy()
{
    g_lifeState = NoScene;
    // The pool's groups belong to the scene that filled them; so do the mesh
    // changes its animations queued for a frame that will not come.
    eGroupMesh::ClearGroups();
    Bone::DropMeshAnimations(nullptr);
    DestroyDebugLines();
    // The batches hold sprites of the common textures: the manager goes first.
    ReleaseParticleManager();
    BitmapManager::ReleaseCommonTextures();
}

void LoadMapTextures(const std::string& mapName)
{
    BitmapManager::LoadCommonTextures(mapName);
    // The manager comes with the map, after the groups its batches look up.
    ParticleManager();
}

namespace {
int g_runMode = RunGame;
} // namespace

int GetRunMode() { return g_runMode; }
void SetRunMode(int mode) { g_runMode = mode; }

bool IsStarted() { return g_started; }
void SetStarted(bool started) { g_started = started; }

bool HasGameControl() { return g_gameControl; }

int GetEntityKindFilter() { return g_entityKindFilter; }
void SetEntityKindFilter(int kind) { g_entityKindFilter = kind; }
void SetGameControlExists(bool exists) { g_gameControl = exists; }

} // namespace Scene
