#include "units/eSectorFog.h"

#include "render/eFogOfWar.h"
#include "scene/eSceneState.h"

namespace Visibility {

int eSectorFog::fogMode = 0;

namespace {
bool FogActive()
{
    return Scene::GetLifeState() == Scene::Loaded && eSectorFog::fogMode == 1;
}
} // namespace

void OnSectorFogReset()
{
    Render::Fog::ClearVisorMeshes();
}

void InstallSectorFog()
{
    Render::Fog::FogServices().active = &FogActive;
}

void RemoveSectorFog()
{
    if (Render::Fog::FogServices().active == &FogActive)
        Render::Fog::FogServices().active = nullptr;
    eSectorFog::fogMode = 0;
}

} // namespace Visibility
