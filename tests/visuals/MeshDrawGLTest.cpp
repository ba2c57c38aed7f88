// The demo crate on the real headless device: drawn sub-mesh by sub-mesh
// through multi-mesh drawing and drawn from the group-mesh pool, the two
// frames read back pixel for pixel.
#include "MeshGLFixture.h"

#include "render/images/eBitmap.h"
#include "render/eBumpMaterial.h"
#include "render/eMeshMaterials.h"
#include "render/eRenderOptions.h"

#include <utility>

using namespace MeshTest;

namespace {
// Draws one piece of geometry by two routes under the same camera and world, and compares the
// frames pixel for pixel. Exact equality is wanted, so anything that differs between the routes,
// such as a world matrix or an option, shows up as a count of differing pixels. Both tests first
// prove that the intended route was taken, since two equal pictures alone would not show it.
class MeshDrawGL : public eMeshGLFixture
{
};
} // namespace

TEST_F(MeshDrawGL, TheCrateLooksTheSameDrawnDirectlyAndFromThePool)
{
    MountDemo();
    // The first four bytes are the file's tag; Read takes the chunks that follow it.
    mesh = Read(ReadDemoFile("mesh/demo/crate.ply").substr(4), "/mesh/demo/crate.ply");
    // Seen from above and aside, 45 degrees wide.
    eCamera& camera = Render::PerspectiveCamera;
    camera.SetViewportSize(kSide, kSide);
    camera.SetFov(0.785398f);
    camera.SetNearOverride(1);
    camera.SetFarOverride(500);
    camera.LookAt({36, -28, 30}, {2, -1, 6}, 0, true);
    Matrix34 world;
    // The same x and y as the camera's target, so the crate stands in mid-picture. Being off the
    // origin, it also tests that the pool applies the world matrix.
    world.T = Vector3(2, -1, 0);

    Render::PrepareFramePipeline();
    mesh->Render(&Render::GetFramePipeline(), world, false, -1, 0);
    Render::DrawFramePipeline();
    const std::vector<uint32_t> direct = ReadBack();

    eGroupMesh::eContext context;
    context.world = world;
    // The pooled copy is built under context.world, so this must be the matrix of the direct draw
    // or the two frames would be shifted against each other.
    eGroupMesh::PoolMesh(*mesh, eGroupMesh::ModeAdd, context);
    // Without this a mesh refused by the pool would be drawn directly twice, and the comparison
    // would pass without testing anything.
    ASSERT_TRUE(mesh->HasFlag(eMultiMesh::FlagPooled));
    for (const eMultiMesh::eSubMesh& subMesh : mesh->GetSubMeshes())
        ASSERT_NE(subMesh.group, nullptr);
    // Settled since it was made: the sub-meshes register with their groups and queue nothing themselves.
    Render::PrepareFramePipeline();
    mesh->Render(&Render::GetFramePipeline(), world, false, -1, 0);
    EXPECT_FALSE(Render::GetFramePipeline().FindLayer(Render::LayerEntityAlphaTest)->HasWork());
    // Only here do the registered sub-meshes become work in the layer, so it has to come between
    // Render and DrawFramePipeline.
    eGroupMesh::DrawGroups(&Render::GetFramePipeline());
    EXPECT_TRUE(Render::GetFramePipeline().FindLayer(Render::LayerEntityAlphaTest)->HasWork());
    Render::DrawFramePipeline();
    const std::vector<uint32_t> pooled = ReadBack();

    // The crate fills a good part of the picture.
    const uint32_t background = direct[0];
    int covered = 0;
    for (uint32_t p : direct)
        covered += p != background;
    // At least 513 of the 4096 pixels must differ from the top left one; two empty frames would
    // otherwise match.
    EXPECT_GT(covered, kSide * kSide / 8);
    size_t differing = 0;
    for (size_t i = 0; i < direct.size(); ++i)
        differing += direct[i] != pooled[i];
    EXPECT_EQ(differing, 0u);
}

TEST_F(MeshDrawGL, ABumpSubMeshDrawsAsTheBumpKindLikeTheSameMaterialFile)
{
    Render::SetMaterialOptions(true, true, true, true);
    struct eOptionsBack
    {
        // Runs also when a failed ASSERT leaves the test early, so the switches don't stay on for
        // later tests.
        ~eOptionsBack() { Render::SetMaterialOptions(false, false, false, false); }
    } optionsBack;
    PutTexture("/t/stone", 0xFF80A060);
    PutTexture("/t/normal", 0xFF8080FF); // straight up in tangent space
    PutTexture("/t/shine", 0xFFFFFFFFu);
    // The record's specular value 1 is a white highlight at full power.
    Put("/t/stone.mtl", "{material bump {Diffuse \"/t/stone\"} {Bump \"/t/normal\"} {Specular \"/t/shine\"} "
                        "{Color \"FFFFFFFF\"}}");
    // A quad of format 0x152 with its tangents after the standard elements.
    auto quad = [](const MeshFile::eSubMeshRecord& record) {
        // 52 bytes: six floats (24), one colour word (4), then 24 for the texture coordinates and
        // the tangent.
        eVertexBytes v(52);
        for (const auto& [x, y] : {std::pair{-10.0f, -10.0f}, {10.0f, -10.0f}, {10.0f, 10.0f}, {-10.0f, 10.0f}}) {
            const float u = x > 0 ? 1.0f : 0.0f, w = y > 0 ? 1.0f : 0.0f;
            v.Vertex({x, y, 0, 0, 0, 1}, {0xFFFFFFFFu});
            const float after[] = {u, w, 1, 0, 0, 1};
            // Vertex has already padded the record with zeros up to the stride; this fills its
            // last 24 bytes, from byte 28 on in the first vertex.
            std::memcpy(&v.bytes[v.bytes.size() - 24], after, sizeof(after));
        }
        MeshFile::eWriter w;
        const float min[3] = {-10, -10, 0}, max[3] = {10, 10, 0};
        w.Bounds(min, max).SubMesh(record).Vertices(v.count, v.stride, 0, v.bytes.data()).Indices({0, 1, 2, 0, 2, 3});
        return w.bytes;
    };
    using namespace MeshFile;
    MeshFile::eSubMeshRecord fromTextures =
        Record(0x152, 0, 2, SubMeshBump | SubMeshSpecular, {"/t/stone", "/t/normal", "/t/shine"});
    fromTextures.specular = 1.0f;
    mesh = Read(quad(fromTextures));
    MeshRef fromFile = Read(quad(Record(0x152, 0, 2, SubMeshBump | SubMeshMaterialName, {"/t/stone.mtl"})));

    const eMultiMesh::eSubMesh& subMesh = mesh->GetSubMeshes()[0];
    auto* bump = dynamic_cast<Render::eBumpSpecularMaterial*>(subMesh.material);
    ASSERT_NE(bump, nullptr);
    ASSERT_NE(bump->GetBitmap(0), nullptr);
    EXPECT_EQ(bump->GetBitmap(0)->GetName(), "/t/stone");
    ASSERT_TRUE(bump->Bump().GetBitmap() && bump->Specular().GetBitmap());
    EXPECT_EQ(bump->Bump().GetBitmap()->GetName(), "/t/normal");
    EXPECT_EQ(bump->Specular().GetBitmap()->GetName(), "/t/shine");
    EXPECT_EQ(bump->GetSpecularColour(), 0xFFFFFFFFu);
    EXPECT_TRUE(Render::IsBumpMaterial(*bump));
    EXPECT_EQ(bump->StateKey(0) >> 8, Render::eBumpSpecularMaterial::kTechnique);
    EXPECT_EQ(subMesh.info->declaration, 3);
    ASSERT_NE(dynamic_cast<Render::eBumpSpecularMaterial*>(fromFile->GetSubMeshes()[0].material), nullptr);

    eCamera& camera = Render::PerspectiveCamera;
    camera.SetViewportSize(kSide, kSide);
    camera.SetFov(0.785398f);
    camera.SetNearOverride(1);
    camera.SetFarOverride(500);
    // At distance 30 and 45 degrees the view reaches about 12.4 units to each side, so the quad's
    // 10 cover the middle pixel and leave a border.
    camera.LookAt({0, -1, 30}, {0, 0, 0}, 0, true);
    auto draw = [&](eMultiMesh& drawn) {
        Render::PrepareFramePipeline();
        drawn.Render(&Render::GetFramePipeline(), Matrix34(), false, -1, 0);
        Render::DrawFramePipeline();
        return ReadBack();
    };
    const std::vector<uint32_t> meshPixels = draw(*mesh);
    const std::vector<uint32_t> filePixels = draw(*fromFile);
    const uint32_t middle = meshPixels[size_t(kSide / 2) * kSide + kSide / 2];
    // ReadBack sets the alpha of every pixel to 0xFF, so only the masked colour can show a black
    // middle.
    EXPECT_NE(middle & 0xFFFFFFu, 0u) << std::hex << middle;
    size_t differing = 0;
    for (size_t i = 0; i < meshPixels.size(); ++i)
        differing += meshPixels[i] != filePixels[i];
    EXPECT_EQ(differing, 0u);
    // With the bump and specular switches off it draws as the base kind: not the same picture.
    Render::SetMaterialOptions(false, false, false, false);
    EXPECT_NE(draw(*mesh)[size_t(kSide / 2) * kSide + kSide / 2], middle);
}
