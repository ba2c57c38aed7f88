// The demo crate on the real headless device: drawn sub-mesh by sub-mesh
// through multi-mesh drawing and drawn from the group-mesh pool, the two
// frames read back pixel for pixel.
#include "MeshGLFixture.h"

using namespace MeshTest;

namespace {
class MeshDrawGL : public eMeshGLFixture
{
};
} // namespace

TEST_F(MeshDrawGL, TheCrateLooksTheSameDrawnDirectlyAndFromThePool)
{
    MountDemo();
    mesh = Read(ReadDemoFile("mesh/demo/crate.ply").substr(4), "/mesh/demo/crate.ply");
    // Seen from above and aside, 45 degrees wide.
    eCamera& camera = Render::PerspectiveCamera;
    camera.SetViewportSize(kSide, kSide);
    camera.SetFov(0.785398f);
    camera.SetNearOverride(1);
    camera.SetFarOverride(500);
    camera.LookAt({36, -28, 30}, {2, -1, 6}, 0, true);
    Matrix34 world;
    world.T = Vector3(2, -1, 0);

    Render::PrepareFramePipeline();
    mesh->Render(&Render::GetFramePipeline(), world, false, -1, 0);
    Render::DrawFramePipeline();
    const std::vector<uint32_t> direct = ReadBack();

    eGroupMesh::eContext context;
    context.world = world;
    eGroupMesh::PoolMesh(*mesh, eGroupMesh::ModeAdd, context);
    ASSERT_TRUE(mesh->HasFlag(eMultiMesh::FlagPooled));
    for (const eMultiMesh::eSubMesh& subMesh : mesh->GetSubMeshes())
        ASSERT_NE(subMesh.group, nullptr);
    // Settled since it was made: the sub-meshes register with their groups and queue nothing themselves.
    Render::PrepareFramePipeline();
    mesh->Render(&Render::GetFramePipeline(), world, false, -1, 0);
    EXPECT_FALSE(Render::GetFramePipeline().FindLayer(Render::LayerEntityAlphaTest)->HasWork());
    eGroupMesh::DrawGroups(&Render::GetFramePipeline());
    EXPECT_TRUE(Render::GetFramePipeline().FindLayer(Render::LayerEntityAlphaTest)->HasWork());
    Render::DrawFramePipeline();
    const std::vector<uint32_t> pooled = ReadBack();

    // The crate fills a good part of the picture.
    const uint32_t background = direct[0];
    int covered = 0;
    for (uint32_t p : direct)
        covered += p != background;
    EXPECT_GT(covered, kSide * kSide / 8);
    size_t differing = 0;
    for (size_t i = 0; i < direct.size(); ++i)
        differing += direct[i] != pooled[i];
    EXPECT_EQ(differing, 0u);
}
