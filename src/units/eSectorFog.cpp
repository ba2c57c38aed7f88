#include "units/eSectorFog.h"

#include "entity/eEntityServices.h"
#include "render/eFogOfWar.h"
#include "render/eParticleServices.h"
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
    // No sectors yet: the fog's test of an entity is the entity services' neutral one.
    Entity::EntityServices().fogOfWarActive = &FogActive;
    // Particles read the same switch; no sector hides a point yet.
    ParticleSystem::Services().fogActive = &FogActive;
}

void RemoveSectorFog()
{
    if (Render::Fog::FogServices().active == &FogActive)
        Render::Fog::FogServices().active = nullptr;
    if (Entity::EntityServices().fogOfWarActive == &FogActive)
        Entity::EntityServices().fogOfWarActive = nullptr;
    if (ParticleSystem::Services().fogActive == &FogActive)
        ParticleSystem::Services().fogActive = nullptr;
    eSectorFog::fogMode = 0;
}

} // namespace Visibility
