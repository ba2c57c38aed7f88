#include "scene/eSceneState.h"

namespace Scene {

namespace {
int g_lifeState = NoScene;
} // namespace

int GetLifeState() { return g_lifeState; }
void SetLifeState(int state) { g_lifeState = state; }

} // namespace Scene
