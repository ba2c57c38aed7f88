// The water views the reflection finds in a skeleton: poly views on the water
// layer whose mesh has a water-material part, each under its bone's world
// matrix, a bone's views before its children's, one surface per view.
#include "animation/eBone.h"
#include "entity/eSkeleton.h"
#include "entity/terrain/eWaterSurfaces.h"
#include "render/eLayer.h"
#include "render/eMaterial.h"
#include "render/eRenderOptions.h"
#include "render/eWaterMaterial.h"
#include "visuals/eMultiMesh.h"
#include "visuals/ePolyView.h"
#include "tests/render/ShaderSources.h"

#include <gtest/gtest.h>

namespace {

// A poly view on the layer whose mesh has parts of the materials, with a box up to size.
ePolyView* View(int layer, std::initializer_list<Render::eMaterial*> parts, float size)
{
    auto* mesh = new ePolyMesh(false);
    for (Render::eMaterial* material : parts)
        eMultiMesh::SetSubMeshMaterial(mesh->AddSubMesh(), material);
    mesh->SetBox({0, 0, 0}, {size, size, 1});
    auto* view = new ePolyView();
    view->SetLayer(layer);
    view->SetMesh(mesh);
    return view;
}

} // namespace

TEST(WaterSurfaces, WaterViewsOfTheTreeEachGiveTheirBoxAndTheirBonesPlace)
{
    RenderTest::eShippedResources resources;
    // The water kind draws as water (technique 15) with a cube map and a reflection mode.
    Render::SetWaterReflection(1);
    eRefPtr<Render::eMaterial> water = eRefPtr<Render::eMaterial>::Adopt(Render::eMaterial::Create("water"));
    eRefPtr<Render::eMaterial> plain = eRefPtr<Render::eMaterial>::Adopt(Render::eMaterial::Create("simple"));
    auto* special = static_cast<Render::eWaterMaterial*>(water.Get());
    special->SetFlags(special->GetFlags() & ~Render::eMaterial::FlagSharedEnvironment);
    special->OwnEnvironment().SetByName("/texture/common/environment/default", 1, 0);
    ASSERT_EQ(water->StateKey(0) >> 8, Render::eWaterMaterial::kTechnique);

    eRefPtr<eSkeleton> skeleton = eRefPtr<eSkeleton>::Adopt(new eSkeleton());
    eBone* child = new eBone();
    child->SetParent(skeleton.Get());
    Matrix34 moved = Matrix34::Identity;
    moved.T = {100, 0, 5};
    child->SetLocalMatrix(moved);
    // On the root: a water view with two water parts (one surface), one on another layer,
    // one on the water layer without a water part; on the child: a water view.
    skeleton->AttachView(View(Render::LayerWater, {plain.Get(), water.Get(), water.Get()}, 10));
    skeleton->AttachView(View(Render::LayerEntityOpaque, {water.Get()}, 20));
    skeleton->AttachView(View(Render::LayerWater, {plain.Get()}, 30));
    child->AttachView(View(Render::LayerWater, {water.Get()}, 40));

    std::vector<Render::eWaterSurface> surfaces;
    Entity::InstallWaterSurfaces();
    Render::WaterReflectionServices().waterSurfaces(*skeleton, surfaces);
    ASSERT_EQ(surfaces.size(), 2u);
    EXPECT_FLOAT_EQ(surfaces[0].bounds.max.x, 10);
    EXPECT_FLOAT_EQ(surfaces[0].world.T.x, 0);
    EXPECT_FLOAT_EQ(surfaces[1].bounds.max.x, 40);
    EXPECT_FLOAT_EQ(surfaces[1].world.T.x, 100);
    EXPECT_FLOAT_EQ(surfaces[1].world.T.z, 5);
    Render::ResetWaterReflection();
    Render::SetWaterReflection(0);
}
