/*
 * Ties terrain into the engine at start-up: it registers console variables and a command, hooks up
 * services that other systems call, and loads or releases the terrain types and grass patterns.
 * The water level lives in the scene's territory, which SetWaterLevel creates when there is none
 * and ClearTerritory drops. The water level and territory services look the territory up when they
 * are called, so they can be installed before a scene exists.
 */
#include "entity/terrain/eTerrainServices.h"

#include "entity/environment/eEnvironmentWeather.h"

#include "core/eActiveTemplateCommands.h"
#include "core/eConsoleVar.h"
#include "entity/eEntity.h"
#include "entity/eEntityServices.h"
#include "entity/environment/eEnvironmentLight.h"
#include "entity/terrain/eHeightmap.h"
#include "entity/extenders/eLandExtender.h"
#include "entity/terrain/eSceneGrass.h"
#include "io/eRepository.h"
#include "entity/terrain/eTerritory.h"
#include "entity/terrain/eTerritoryTypes.h"
#include "entity/terrain/eWaterSurfaces.h"
#include "render/eWaterReflection.h"

namespace Terrain {

void SeparateGrass(ActiveTemplate::eParser&)
{
    if (Scene::Grass::eManager* grass = Scene::Grass::LandscapeGrass())
        grass->SeparateGrass();
}

void LoadTerrainData()
{
    // The interaction data will load the terrain types once it exists.
    if (IO::Repository::Exists(Scene::kTerrainsFile))
        Scene::LoadTerrainTypes();
    if (IO::Repository::Exists(Scene::Grass::kPatternsFile))
        Scene::Grass::LoadPatterns();
}

void ReleaseTerrainData()
{
    Scene::Grass::ClearPatterns();
    Scene::ClearTerrainTypes();
}

void SetWaterLevel(float level)
{
    // A level can be set before any land arrives, so the territory is made on demand.
    if (!GetTerritory())
        CreateTerritory();
    GetTerritory()->waterLevel = level;
}

void ClearTerritory()
{
    ReleaseTerritory();
}

bool GetWaterLevel(float& level)
{
    // Without a territory the caller still gets a defined 0 along with false.
    const eTerritory* territory = GetTerritory();
    level = territory ? territory->waterLevel : 0.0f;
    return territory != nullptr;
}

void RegisterTerrainCommands()
{
    Scene::RegisterTerrainTypeVariables();
    v_hmapLod.Register();
    v_hmapLevel.Register();
    v_hmapEx.Register();
    Scene::Grass::RegisterGrassVariables();
    Scene::Environment::RegisterWeatherVariables();
    Scene::Environment::InstallWind();
    ActiveTemplate::RegisterCommand("ed_separateGrass", &SeparateGrass, "");
    Render::WaterReflectionServices().waterLevel = &GetWaterLevel;
    Entity::InstallWaterSurfaces();
    InstallTerritoryServices();
}

} // namespace Terrain
