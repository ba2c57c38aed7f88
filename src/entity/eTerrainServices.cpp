/*
 * Connects the terrain code with the console, the scene and the water reflection.
 * RegisterTerrainCommands installs the variables, the grass command and the service pointers; the
 * functions behind them look up the territory or the landscape's grass at each call, so they cope
 * with none being there. The water level lives in the territory and is lost with it.
 */
#include "entity/eTerrainServices.h"

#include "core/eActiveTemplateCommands.h"
#include "core/eConsoleVar.h"
#include "entity/eEntity.h"
#include "entity/eEntityServices.h"
#include "entity/eHeightmap.h"
#include "entity/eLandExtender.h"
#include "entity/eSceneGrass.h"
#include "io/eRepository.h"
#include "entity/eTerritory.h"
#include "entity/eTerritoryTypes.h"
#include "entity/eWaterSurfaces.h"
#include "render/eWaterReflection.h"

namespace Terrain {

Core::eConsoleVarInt v_hmapMode("v_hmapMode", 0, "the heightmap overlay: 2 heights, 3 terrain types, 4 slope classes");
Core::eConsoleVarInt v_hmapLand("v_hmapLand", 0, "the heightmap overlay shows the land entity's own heightmap");

void DrawHeightmapOverlay(Render::ePipeline* pipeline)
{
    // Other values draw nothing; 2, 3 and 4 become draw modes 0, 1 and 2.
    if (v_hmapMode.value < 2 || v_hmapMode.value > 4)
        return;
    const int mode = v_hmapMode.value - 2;
    // This branch returns even when no land heightmap is found, so the landscape is not drawn in
    // its place.
    if (v_hmapLand.value) {
        const Entity::eEntityServices& services = Entity::EntityServices();
        const eEntity* land = services.landEntity ? services.landEntity() : nullptr;
        if (const Entity::eLandHeightmapExtender* extender = Entity::eLandHeightmapExtender::OfEntity(land))
            if (eHeightmap* own = extender->GetHeightmap())
                own->DrawDebug(pipeline, land->GetPosition(), mode);
        return;
    }
    if (eTerritory* territory = GetTerritory())
        territory->DrawDebug(pipeline, mode);
}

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
    // The level may be set before a territory exists. A later CreateTerritory puts a fresh one in
    // its place, with the level back at 0.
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
    const eTerritory* territory = GetTerritory();
    // The result tells a level of 0 from no territory.
    level = territory ? territory->waterLevel : 0.0f;
    return territory != nullptr;
}

void RegisterTerrainCommands()
{
    Scene::RegisterTerrainTypeVariables();
    v_hmapLod.Register();
    v_hmapLevel.Register();
    v_hmapEx.Register();
    v_hmapMode.Register();
    v_hmapLand.Register();
    Scene::Grass::RegisterGrassVariables();
    ActiveTemplate::RegisterCommand("ed_separateGrass", &SeparateGrass, "");
    Render::WaterReflectionServices().waterLevel = &GetWaterLevel;
    Entity::InstallWaterSurfaces();
    InstallTerritoryServices();
}

} // namespace Terrain
