#include "units/sensing/eSectorFog.h"

#include "entity/eEntity.h"
#include "entity/eEntityServices.h"
#include "entity/eSkeleton.h"
#include "render/eFogOfWar.h"
#include "render/particles/eParticleServices.h"
#include "scene/eSceneState.h"

namespace Visibility {

int eSectorFog::fogMode = 0;

namespace {
bool FogActive()
{
    return Scene::GetLifeState() == Scene::Loaded && eSectorFog::fogMode == 1;
}
} // namespace

namespace {
uint32_t g_markLists = 0;
}

void EnsureMarkList(int player)
{
    // The timed marks come with the sensors; the list of a player only exists.
    if (player >= 0 && player < 18)
        g_markLists |= 1u << player;
}

bool HasMarkList(int player)
{
    return player >= 0 && player < 18 && (g_markLists >> player) & 1u;
}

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
    g_markLists = 0;
}

bool IsEntityVisible(const eGameEntity& entity)
{
    (void)entity;
    return eSectorFog::fogMode == 1;
}

bool IsFogOfWarOn()
{
    return Entity::FogOfWarActive();
}

eVisorServices& VisorServices()
{
    static eVisorServices services;
    return services;
}

bool IsPointUnseen(const eEntity& entity)
{
    const eSkeleton* skeleton = entity.GetSkeleton();
    const Vector3 centre = skeleton ? skeleton->GetViewBox().Center() : entity.GetPosition();
    return !VisorServices().seesPoint || !VisorServices().seesPoint(centre);
}

} // namespace Visibility
