// The environment's share of the fog of war and the water: a new vision-range
// factor (or switching it) empties the cached visor meshes, the same one keeps
// them; the territory's water level reaches the water reflection.
#include "entity/environment/eEnvironmentLight.h"
#include "entity/terrain/eTerrainServices.h"
#include "render/eFogOfWar.h"
#include "visuals/eVisorMeshes.h"
#include "render/eMaterial.h"
#include "render/eWaterReflection.h"
#include "visuals/eMultiMesh.h"

#include <gtest/gtest.h>

using namespace Scene::Environment;

TEST(VisionRange, AChangedFactorOrSwitchEmptiesTheVisorMeshesAndTheSameOneKeepsThem)
{
    Render::RegisterMaterialKinds();
    Render::Fog::Reset();
    ResetLight();
    struct Step
    {
        bool enabled;
        float factor;
        bool cleared;
        float reads;
    } steps[] = {{false, 1.0f, false, 1.0f}, {true, 1.5f, true, 1.5f}, {true, 1.5f, false, 1.5f},
                 {true, 0.5f, true, 0.5f},   {false, 0.5f, true, 1.0f}, {false, 0.5f, false, 1.0f}};
    for (const Step& s : steps) {
        Render::Fog::GetSectorMesh(Render::Fog::VisorKey(1, 2), 0, Matrix34::Identity, 100.0f, 1.0f, 1.0f, false,
                                   100.0f);
        ASSERT_EQ(Render::Fog::VisorMeshCount(), 1u);
        ApplyVisionRange(s.enabled, s.factor);
        EXPECT_EQ(Render::Fog::VisorMeshCount(), s.cleared ? 0u : 1u) << s.enabled << " " << s.factor;
        EXPECT_FLOAT_EQ(GetVisionRangeFactor(), s.reads);
    }
    ResetLight();
    Render::Fog::Reset();
}

TEST(VisionRange, TheTerritorysWaterLevelIsTheReflectionsOnlyWhileATerritoryExists)
{
    Terrain::RegisterTerrainCommands();
    auto* level = Render::WaterReflectionServices().waterLevel;
    ASSERT_NE(level, nullptr);
    float z = 1.0f;
    Terrain::ClearTerritory();
    EXPECT_FALSE(level(z));
    Terrain::SetWaterLevel(-12.5f);
    EXPECT_TRUE(level(z));
    EXPECT_FLOAT_EQ(z, -12.5f);
    Terrain::ClearTerritory();
    Render::ResetWaterReflection();
}
