#include "scene/eSceneState.h"

#include "core/eEngineThreads.h"
#include "core/eQuantControl.h"
#include "scene/eSceneDebugLines.h"

namespace Scene {

namespace {
int g_lifeState = NoScene;
bool g_started = false;
bool g_gameControl = false;

void StartFresh()
{
    Core::SetRequestedRenderDivisor(1);
    eQuantControl::Instance().ResetGameTime();
}
} // namespace

int GetLifeState() { return g_lifeState; }
void SetLifeState(int state) { g_lifeState = state; }

void BeginSceneInit()
{
    g_lifeState = Loading;
    g_started = false;
    StartFresh();
    CreateDebugLines();
}

void EndLoadPhases()
{
    g_lifeState = Loaded;
}

void BeginSceneDestroy()
{
    g_lifeState = Destroying;
    g_started = false;
    StartFresh();
}

void EndSceneDestroy()
{
    g_lifeState = NoScene;
    DestroyDebugLines();
}

bool IsStarted() { return g_started; }
void SetStarted(bool started) { g_started = started; }

bool HasGameControl() { return g_gameControl; }
void SetGameControlExists(bool exists) { g_gameControl = exists; }

} // namespace Scene
