#include "entity/eTerrainServices.h"

#include "core/eActiveTemplateCommands.h"
#include "entity/eTerritory.h"
#include "entity/eWaterSurfaces.h"
#include "render/eWaterReflection.h"

namespace Terrain {

namespace {
// The land entity the editor has selected; there is no land entity type yet.
void* SelectedLand()
{
    return nullptr;
}
} // namespace

void SeparateGrass(ActiveTemplate::eParser&)
{
    if (!SelectedLand())
        return;
}

void SetWaterLevel(float level)
{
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
    level = territory ? territory->waterLevel : 0.0f;
    return territory != nullptr;
}

void RegisterTerrainCommands()
{
    ActiveTemplate::RegisterCommand("ed_separateGrass", &SeparateGrass, "");
    Render::WaterReflectionServices().waterLevel = &GetWaterLevel;
    Entity::InstallWaterSurfaces();
    InstallTerritoryServices();
}

} // namespace Terrain

namespace eSceneGrass {

namespace {
int g_loaded = 0;
}

void LoadData()
{
    // Materials come from the grass definitions of the land; none exist yet.
    g_loaded = 0;
}

void ReleaseData()
{
    g_loaded = 0;
}

int LoadedMaterials()
{
    return g_loaded;
}

} // namespace eSceneGrass
