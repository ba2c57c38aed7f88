// The sky dome on the real headless device: its first part is not lit, and
// the dome is queued for the water reflection as well, so water that
// reflects shows the sky mirrored in place of the reflection's clear colour.
#include "tests/visuals/MeshGLFixture.h"

#include "tests/render/PipelineGLSupport.h"
#include "tests/render/VisibleNode.h"

#include "entity/environment/eSkySettings.h"
#include "render/eCamera.h"
#include "render/eFrameServices.h"
#include "render/eMaterial.h"
#include "render/eMaterialServices.h"
#include "render/ePipeline.h"
#include "render/ePrimitive.h"
#include "render/eRenderOptions.h"
#include "render/eVideoMesh.h"
#include "render/eWaterMaterial.h"
#include "render/eWaterReflection.h"
#include "visuals/eMeshFile.h"
#include "visuals/eMultiMesh.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace MeshTest;
namespace E = Scene::Environment;

namespace {

// Renders the sky dome and a reflecting water plane on a headless device and judges the result
// from the pixels read back. The fixture loads the sky's files, turns water reflection on and
// replaces the scene's water queries with one flat surface at height zero. Frame then prepares the
// reflection, queues the sky and the water, draws the pipeline and returns the image. The main
// test compares a frame with the sky on against one with it off, so any difference must come from
// the mirrored dome.
class SkyGL : public eMeshGLFixture
{
protected:
    void SetUp() override
    {
        // The base fixture goes first, because everything below needs its device and file setup.
        eMeshGLFixture::SetUp();
        MountShippedFiles({"interface/scene/sky/sky.ply", "interface/scene/sky/sky.mtl", "interface/scene/sky/sky.tga",
                           "texture/common/checker.dds", "texture/common/environment/default.dds"});
        Render::SetMaterialOptions(true, true, true, true);
        Render::SetWaterReflection(2);
        Render::CreateReflectionTarget();
        // Stands in for the scene's water level, since no scene is loaded; zero matches the plane
        // built below.
        Render::WaterReflectionServices().waterLevel = [](float& level) {
            level = 0.0f;
            return true;
        };
        // Reports one surface of 6000 by 6000 units, the same extent as the plane's vertices, so
        // the reflection covers all the water that is drawn.
        Render::WaterReflectionServices().waterSurfaces = [](SpatialPyramid::eViewObject&,
                                                             std::vector<Render::eWaterSurface>& out) {
            out.push_back({Box3({-3000, -3000, 0}, {3000, 3000, 0}), Matrix34::Identity});
        };
        // Looks down from a height of 400 at the origin, so the water fills the view and the sky
        // can appear only as a reflection.
        Look({0, -40, 400}, {0, 0, 0}, 0.8f, 12000);
        E::CreateSkyObjects();
        Put("/t/lake.mtl", "{material water {EnvAmount 1} {Color 255} {Blend NONE}}");
        water = eRefPtr<Render::eMaterial>::Adopt(Render::eMaterial::FromFile("/t/lake.mtl", 1, 3));
        plane = eRefPtr<eVideoMesh>::Adopt(new eVideoMesh());
        // Room for a single quad: four corners and six indices, which make two triangles.
        plane->Create(0x152, 4, 6);
        const float s = 3000.0f;
        const PipelineTest::eVertex152 v[4] = {{-s, -s, 0, 0, 0, 1, 0xFFFFFFFF, 0, 0},
                                               {s, -s, 0, 0, 0, 1, 0xFFFFFFFF, 1, 0},
                                               {-s, s, 0, 0, 0, 1, 0xFFFFFFFF, 0, 1},
                                               {s, s, 0, 0, 0, 1, 0xFFFFFFFF, 1, 1}};
        PipelineTest::FillVertices(*plane, v);
        PipelineTest::FillQuadIndices(*plane);
    }
    void TearDown() override
    {
        // Sky, mesh and material are released before the base teardown, while the device they were
        // made on still exists.
        E::DestroySkyObjects();
        plane.Reset();
        water.Reset();
        // Drops the lambdas installed in SetUp, so later tests do not see this water.
        Render::ResetWaterReflection();
        Render::ReleaseReflectionTarget();
        Render::SetWaterReflection(0);
        Render::SetMaterialOptions(false, false, false, false);
        Render::ReleaseSharedEnvironmentMap();
        eMeshGLFixture::TearDown();
    }
    // One frame: the sky as the scene draws it, then the water over the whole view.
    std::vector<uint32_t> Frame()
    {
        Render::PrepareFramePipeline();
        Render::ePipeline& pipeline = Render::GetFramePipeline();
        RenderTest::eVisibleNode node;
        std::vector<SpatialPyramid::eViewObject*> visible = {&node};
        // The reflection is prepared before the sky is drawn, so that the dome can be queued for
        // it as well as for the main view.
        EXPECT_TRUE(Render::e_LAYER_WATER_REFLECTION::Prepare(visible));
        E::DrawSky(&pipeline);
        auto* primitive = new Render::ePrimitive();
        primitive->layer = Render::LayerWater;
        primitive->SetMesh(plane.Get());
        primitive->SetMaterial(water.Get());
        // Two triangles, matching the six indices; the vertex format is taken from the mesh so
        // that the two agree.
        primitive->primitiveCount = 2;
        primitive->SetVertexFormat(plane->GetVertexFormat());
        primitive->stateKey = water->StateKey(0);
        water->PreparePrimitive(*primitive);
        primitive->Submit(pipeline);
        Render::DrawFramePipeline();
        return ReadBack();
    }
    // Applies a fresh parameter set, so everything but the enable flag is at its default.
    static void SetSky(bool enable)
    {
        E::eSkyParameters sky;
        sky.enable = enable;
        sky.Apply();
    }

    eRefPtr<Render::eMaterial> water;
    eRefPtr<eVideoMesh> plane;
};

// Adds red, green and blue and ignores alpha, giving a range of 0 to 765.
int Brightness(uint32_t p)
{
    return int(p >> 16 & 0xFF) + int(p >> 8 & 0xFF) + int(p & 0xFF);
}

} // namespace

TEST_F(SkyGL, TheDomesFirstPartIsNotLit)
{
    ASSERT_NE(E::GetSky(), nullptr);
    ASSERT_TRUE(E::GetSky()->HasDome());
    const eMultiMesh* mesh = E::GetSky()->Mesh();
    ASSERT_NE(mesh, nullptr);
    ASSERT_FALSE(mesh->GetSubMeshes().empty());
    EXPECT_EQ(mesh->GetSubMeshes()[0].info->flags & MeshFile::SubMeshRead, 0u);
}

TEST_F(SkyGL, WaterThatReflectsShowsTheSkyDomeMirrored)
{
    // Checked first, because without a real reflection the two frames would say nothing about the
    // dome.
    ASSERT_TRUE(static_cast<Render::eWaterMaterial*>(water.Get())->RealReflection());
    SetSky(false);
    const std::vector<uint32_t> bare = Frame();
    SetSky(true);
    const std::vector<uint32_t> sky = Frame();
    ASSERT_EQ(sky.size(), bare.size());
    int changed = 0, blue = 0;
    for (size_t i = 0; i < sky.size(); ++i) {
        // A pixel counts as changed when its summed channels differ by more than 30 of 765, which
        // ignores small rendering differences.
        changed += std::abs(Brightness(sky[i]) - Brightness(bare[i])) > 30 ? 1 : 0;
        // Blue must exceed red by more than 20, so grey or white pixels do not count.
        blue += int(sky[i] & 0xFF) > int(sky[i] >> 16 & 0xFF) + 20 ? 1 : 0;
    }
    // Three quarters of the picture must change, so a dome seen only at an edge fails. A failure
    // prints the centre pixel of both frames.
    EXPECT_GT(changed, kSide * kSide * 3 / 4) << std::hex << sky[kSide * kSide / 2 + kSide / 2] << " "
                                              << bare[kSide * kSide / 2 + kSide / 2];
    EXPECT_GT(blue, kSide * kSide * 3 / 4) << "the mirrored sky is blue overhead";
    // The reflection copy leaves the mesh-queue mode as it found it.
    EXPECT_EQ(Render::CollectState().mode, uint32_t(Render::eCollectState::ModeMain));
}
