// The fog-of-war layer works only while a scene is loaded and the sector
// fog's mode is 1; a reset of the sector fog empties the visor meshes.
#include "render/eFogOfWar.h"
#include "visuals/eVisorMeshes.h"
#include "render/eMaterial.h"
#include "scene/eSceneState.h"
#include "units/sensing/eSectorFog.h"
#include "visuals/eMultiMesh.h"

#include <gtest/gtest.h>

TEST(SectorFog, TheFogLayerWorksInModeOneOfALoadedSceneOnly)
{
    Render::Fog::Reset();
    Visibility::InstallSectorFog();
    Render::Fog::e_LAYER_FOGOFWAR layer;
    struct Case
    {
        int life;
        int mode;
        bool work;
    } cases[] = {{Scene::NoScene, 1, false}, {Scene::Loading, 1, false}, {Scene::Loaded, 0, false},
                 {Scene::Loaded, 2, false},  {Scene::Loaded, 1, true},   {Scene::Destroying, 1, false}};
    for (const Case& c : cases) {
        Scene::SetLifeState(c.life);
        Visibility::eSectorFog::fogMode = c.mode;
        EXPECT_EQ(layer.HasWork(), c.work) << c.life << " " << c.mode;
    }
    Scene::SetLifeState(Scene::NoScene);
    Visibility::RemoveSectorFog();
    EXPECT_FALSE(layer.HasWork());
}

TEST(SectorFog, AResetEmptiesTheVisorMeshes)
{
    Render::RegisterMaterialKinds();
    Render::Fog::Reset();
    Render::Fog::GetSectorMesh(Render::Fog::VisorKey(7, 0), 0, Matrix34::Identity, 100.0f, 1.0f, 1.0f, false, 100.0f);
    ASSERT_EQ(Render::Fog::VisorMeshCount(), 1u);
    Visibility::OnSectorFogReset();
    EXPECT_EQ(Render::Fog::VisorMeshCount(), 0u);
    Render::Fog::Reset();
}
