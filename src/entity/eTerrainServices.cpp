#include "entity/eTerrainServices.h"

#include "core/eActiveTemplateCommands.h"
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

namespace {
bool g_hasTerritory = false;
float g_waterLevel = 0.0f;
} // namespace

void SetWaterLevel(float level)
{
    g_hasTerritory = true;
    g_waterLevel = level;
}

void ClearTerritory()
{
    g_hasTerritory = false;
    g_waterLevel = 0.0f;
}

bool GetWaterLevel(float& level)
{
    level = g_waterLevel;
    return g_hasTerritory;
}

void RegisterTerrainCommands()
{
    ActiveTemplate::RegisterCommand("ed_separateGrass", &SeparateGrass, "");
    Render::WaterReflectionServices().waterLevel = &GetWaterLevel;
    Entity::InstallWaterSurfaces();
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
