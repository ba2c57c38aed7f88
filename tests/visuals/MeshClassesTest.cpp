// The mesh classes: construction, copies (shared records and buffers, own
// materials), growth, clearing, the settled stamp, the blend-texture
// warning, the transit mesh and the matrix layouts of shader constants.
#include "MeshTestSupport.h"

#include "render/eMaterial.h"
#include "visuals/eTransitMesh.h"

using namespace MeshTest;
using MeshFile::eWriter;

namespace {

class MeshClasses : public eMeshFixture
{
protected:
    // Three textured sub-meshes over one quad, with a skin list.
    MeshRef ThreeSubMeshes()
    {
        PutTexture("/t/a");
        eVertexBytes v(36);
        v.Vertex({0, 0, 0, 0, 0, 1}, {0xFFFFFFFFu}).Vertex({1, 0, 0, 0, 0, 1}, {0xFFFFFFFFu});
        v.Vertex({0, 1, 0, 0, 0, 1}, {0xFFFFFFFFu}).Vertex({1, 1, 0, 0, 0, 1}, {0xFFFFFFFFu});
        eWriter w;
        const float min[3] = {0, 0, 0}, max[3] = {1, 1, 0};
        w.Bounds(min, max).Skin({"bone"});
        // The first triangle is 0, 1, 0, so sub-meshes 0 and 2 draw the same one. The
        // blend-texture flag is multiplied by 0 except for the third, which gives CheckBlendTex
        // exactly one sub-mesh to warn about.
        for (uint32_t i = 0; i < 3; ++i)
            w.SubMesh(Record(0x152, i % 2, 1, MeshFile::SubMeshBlendTexture * (i == 2), {"/t/a"}));
        w.Vertices(v.count, v.stride, 0, v.bytes.data()).Indices({0, 1, 2, 2, 1, 3});
        return Read(w.bytes);
    }
};

} // namespace

TEST_F(MeshClasses, ANewMultiMeshIsEmptyAndSettled)
{
    MeshRef mesh = MeshRef::Adopt(new ePolyMesh(true));
    EXPECT_EQ(mesh->GetFlags(), uint32_t(eMultiMesh::FlagSettled));
    EXPECT_EQ(mesh->GetMeshFlags() & eVideoMesh::SystemMemory, eVideoMesh::SystemMemory);
    EXPECT_EQ(mesh->GetIndicesPerPrimitive(), 3);
    EXPECT_EQ(mesh->GetVertexStride(), 0);
    EXPECT_TRUE(mesh->GetSubMeshes().empty());
    EXPECT_EQ(mesh->GetSkinBones(), nullptr);
    // Counted as unchanged for long.
    EXPECT_EQ(mesh->GetLastChange(), -1 - Visuals::r_meshGroupStableFrames.value);
    // A copy of a system-memory poly mesh is one too.
    eRefPtr<eResource> empty = eRefPtr<eResource>::Adopt(mesh->CreateEmpty());
    // typeid of the object gives its dynamic type, though the pointer is an eResource; the cast
    // below is valid only if it is an ePolyMesh.
    EXPECT_EQ(typeid(*empty), typeid(ePolyMesh));
    EXPECT_TRUE(static_cast<ePolyMesh*>(empty.Get())->GetMeshFlags() & eVideoMesh::SystemMemory);
}

TEST_F(MeshClasses, CopiesShareRecordsSkinAndBuffersAndOwnTheirMaterials)
{
    MeshRef mesh = ThreeSubMeshes();
    // Built before the copy, so the comparison below is about an adjacency that exists already and
    // is handed on.
    mesh->GetAdjacency();
    mesh->SetFlag(eMultiMesh::FlagWind | eMultiMesh::FlagAttached | eMultiMesh::FlagPooled, true);
    // Copying takes two steps: an empty mesh of the same class, then CopyFrom, whose options pick
    // the buffers to duplicate. With 0 both buffers are shared.
    MeshRef copy = MeshRef::Adopt(static_cast<ePolyMesh*>(mesh->CreateEmpty()));
    copy->CopyFrom(*mesh, 0);
    ASSERT_EQ(copy->GetSubMeshes().size(), 3u);
    for (size_t i = 0; i < 3; ++i) {
        const eMultiMesh::eSubMesh& from = mesh->GetSubMeshes()[i];
        const eMultiMesh::eSubMesh& to = copy->GetSubMeshes()[i];
        EXPECT_EQ(to.info, from.info);
        // One reference from each mesh: a change to the record through one is seen by the other.
        EXPECT_EQ(from.info->GetRefCount(), 2);
        ASSERT_NE(to.material, nullptr);
        EXPECT_NE(to.material, from.material);
        EXPECT_EQ(to.material->GetFlags(), from.material->GetFlags());
        // A copy starts without a group and with item -1, the value a new transit mesh has as
        // well.
        EXPECT_EQ(to.group, nullptr);
        EXPECT_EQ(to.item, -1);
    }
    EXPECT_EQ(copy->GetSkinBones(), mesh->GetSkinBones());
    EXPECT_EQ(copy->GetAdjacency(), mesh->GetAdjacency());
    EXPECT_EQ(copy->GetVertexBuffer(), mesh->GetVertexBuffer());
    EXPECT_EQ(copy->GetIndexBuffer(), mesh->GetIndexBuffer());
    EXPECT_TRUE(Vector3::Equals(copy->GetBoxMax(), Vector3(1, 1, 0)));
    // The wind, attachment and colour flags come along; the pool state does not.
    EXPECT_TRUE(copy->HasFlag(eMultiMesh::FlagWind));
    EXPECT_TRUE(copy->HasFlag(eMultiMesh::FlagAttached));
    EXPECT_FALSE(copy->HasFlag(eMultiMesh::FlagPooled));

    // With the buffer copy options the copy has buffers of its own, equal in content.
    MeshRef deep = MeshRef::Adopt(static_cast<ePolyMesh*>(mesh->CreateEmpty()));
    deep->CopyFrom(*mesh, eVideoMesh::CopyVertices | eVideoMesh::CopyIndices);
    EXPECT_NE(deep->GetVertexBuffer(), mesh->GetVertexBuffer());
    EXPECT_NE(deep->GetIndexBuffer(), mesh->GetIndexBuffer());
    EXPECT_EQ(Vertices(*deep), Vertices(*mesh));
}

TEST_F(MeshClasses, GrowingKeepsOrDiscardsTheContents)
{
    MeshRef mesh = ThreeSubMeshes();
    const std::vector<uint8_t> before = Vertices(*mesh);
    // The argument is the number to add, 4 + 2 = 6, and false keeps the contents.
    mesh->GrowVertices(2, false);
    EXPECT_EQ(mesh->GetVertexCount(), 6);
    const std::vector<uint8_t> after = Vertices(*mesh);
    EXPECT_TRUE(std::equal(before.begin(), before.end(), after.begin()));
    mesh->GrowIndices(3, false);
    EXPECT_EQ(mesh->GetIndexCount(), 9);
    const uint16_t* indices = mesh->LockIndices(eVideoMesh::LockRead, 0, 0);
    // The indices are copied out while the lock is held; of the nine, only the six from before the
    // growth have known values.
    EXPECT_EQ(std::vector<uint16_t>(indices, indices + 6), (std::vector<uint16_t>{0, 1, 2, 2, 1, 3}));
    mesh->UnlockIndices();
    mesh->GrowVertices(1, true);
    EXPECT_EQ(mesh->GetVertexCount(), 7);
    // Discarding leaves zeros in the old vertices as well as in the new one: 7 * 36 = 252 bytes.
    EXPECT_EQ(Vertices(*mesh), std::vector<uint8_t>(7 * 36, 0));
    mesh->GrowVertices(0, false);
    EXPECT_EQ(mesh->GetVertexCount(), 7);
}

TEST_F(MeshClasses, ClearingTheLastSubMeshEmptiesTheMesh)
{
    MeshRef mesh = ThreeSubMeshes();
    mesh->ClearToLastSubMesh();
    // The buffers go for the whole mesh, although only the last record is emptied: the earlier
    // sub-meshes keep their materials, and the last one stays in the list.
    EXPECT_EQ(mesh->GetVertexBuffer(), nullptr);
    EXPECT_EQ(mesh->GetIndexBuffer(), nullptr);
    EXPECT_EQ(mesh->GetVertexCount(), 0);
    EXPECT_EQ(mesh->GetIndexCount(), 0);
    const eMultiMesh::eSubMesh& last = mesh->GetSubMeshes().back();
    EXPECT_EQ(last.material, nullptr);
    EXPECT_EQ(last.info->triangleCount, 0);
    EXPECT_EQ(last.info->format, 0u);
    EXPECT_NE(mesh->GetSubMeshes()[0].material, nullptr);
}

TEST_F(MeshClasses, StampsOffsetsAndTheBlendTextureWarning)
{
    int32_t frame = 40;
    // Returns its own 40 because it captures nothing, so this number and frame have to be changed
    // together.
    Visuals::MeshServices().sceneFrame = [] { return int32_t(40); };
    MeshRef mesh = ThreeSubMeshes();
    mesh->MarkChanged();
    EXPECT_EQ(mesh->GetLastChange(), frame);
    mesh->MarkSettled();
    // With a variable value of 10 the stamp would be -11: at frame 0 the mesh already counts as
    // unchanged for 11 frames, more than the variable's 10.
    EXPECT_EQ(mesh->GetLastChange(), -1 - Visuals::r_meshGroupStableFrames.value);
    mesh->SetTextureOffset(true, 0.5f, 0.25f);
    EXPECT_TRUE(mesh->HasFlag(eMultiMesh::FlagTextureOffset));
    EXPECT_EQ(mesh->GetTextureOffset()[0], 0.5f);
    EXPECT_EQ(mesh->GetTextureOffset()[1], 0.25f);
    mesh->SetTextureOffset(false, 0, 0);
    EXPECT_FALSE(mesh->HasFlag(eMultiMesh::FlagTextureOffset));

    // Started after the mesh is made, so messages from reading it are not counted.
    TestSupport::LogCapture log;
    mesh->CheckBlendTex(0);
    int warnings = 0;
    for (const TestSupport::LogCapture::Line& line : log.Lines())
        warnings += line.channel == 2 && line.text.find("BlendTex technique not supported") != std::string::npos;
    EXPECT_EQ(warnings, 1); // only the third sub-mesh has the technique
}

TEST_F(MeshClasses, RefreshPreloadsTheBuffersOfUnpooledMeshes)
{
    MeshRef mesh = ThreeSubMeshes();
    Render::Preload::Begin();
    mesh->Refresh();
    // One for the vertex buffer and one for the index buffer; the new mesh further down has
    // neither and adds nothing.
    EXPECT_EQ(Render::Preload::PendingCount(), 2u);
    Render::Preload::Flush();
    MeshRef empty = MeshRef::Adopt(new ePolyMesh(false));
    Render::Preload::Begin();
    empty->Refresh();
    EXPECT_EQ(Render::Preload::PendingCount(), 0u);
    Render::Preload::Flush();
}

TEST_F(MeshClasses, ATransitMeshHoldsOneSubMeshAndSharesADecalsBuffers)
{
    eRefPtr<eTransitMesh> transit = eRefPtr<eTransitMesh>::Adopt(new eTransitMesh(true));
    ASSERT_EQ(transit->GetSubMeshes().size(), 1u);
    EXPECT_NE(transit->GetSubMesh().info, nullptr);
    EXPECT_EQ(transit->GetSubMesh().item, -1);
    EXPECT_TRUE(transit->GetMeshFlags() & eVideoMesh::SystemMemory);
    EXPECT_EQ(transit->GetIndicesPerPrimitive(), 3);

    // A flat decal's quad: the transit mesh takes the decal mesh's buffers.
    eRefPtr<eVideoMesh> decal = eRefPtr<eVideoMesh>::Adopt(new eVideoMesh());
    decal->Create(0x152, 4, 6);
    Gfx::eVertexBuffer* vertices = decal->GetVertexBuffer();
    // Read before the copy, so the test does not depend on how many references the decal mesh
    // itself holds.
    const uint32_t before = vertices->RefCount();
    transit->CopyFrom(*decal, 0);
    EXPECT_EQ(transit->GetVertexBuffer(), vertices);
    EXPECT_EQ(vertices->RefCount(), before + 1);
    EXPECT_EQ(transit->GetVertexStride(), 36);
    ASSERT_EQ(transit->GetSubMeshes().size(), 1u);
    // This drops the pointer's reference and with it the transit mesh, unlike clipped->Reset()
    // below, which empties a mesh that lives on. vertices stays valid because decal still holds
    // the buffer.
    transit.Reset();
    // Only the transit mesh's own reference went.
    EXPECT_EQ(vertices->RefCount(), before);
    EXPECT_EQ(decal->GetVertexBuffer(), vertices);

    // Reset before filling empties it.
    eRefPtr<eTransitMesh> clipped = eRefPtr<eTransitMesh>::Adopt(new eTransitMesh(false));
    clipped->Create(0x152, 3, 3);
    clipped->GetSubMesh().info->triangleCount = 1;
    clipped->Reset();
    EXPECT_EQ(clipped->GetVertexBuffer(), nullptr);
    EXPECT_EQ(clipped->GetSubMesh().info->triangleCount, 0);
}

TEST(MatrixLayouts, ShaderConstantsTakeTheTransposedRows)
{
    Matrix34 m({1, 2, 3}, {4, 5, 6}, {7, 8, 9}, {10, 11, 12});
    float rows[12];
    Matrix34::TransposeToRows(rows, m);
    // Each row takes one component of the four vectors, so the fourth vector, 10, 11, 12, ends up
    // as the last number of the three rows.
    const float expected[12] = {1, 4, 7, 10, 2, 5, 8, 11, 3, 6, 9, 12};
    EXPECT_TRUE(std::equal(rows, rows + 12, expected));

    float three[9] = {1, 2, 3, 4, 5, 6, 7, 8, 9};
    TransposeInPlace3(three);
    const float threeT[9] = {1, 4, 7, 2, 5, 8, 3, 6, 9};
    EXPECT_TRUE(std::equal(three, three + 9, threeT));
    float four[16];
    for (int i = 0; i < 16; ++i)
        four[i] = float(i);
    TransposeInPlace4(four);
    // Place r * 4 + c must hold what stood at c * 4 + r: place 6 (r = 1, c = 2) holds 9.
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            EXPECT_EQ(four[r * 4 + c], float(c * 4 + r));

    EXPECT_TRUE(Matrix34::Identity.IsRightHanded());
    Matrix34 mirrored;
    // Turning one axis round flips the sign of the determinant, from 1 to -1 with the other two
    // axes as in the identity.
    mirrored.Y = Vector3(0, -1, 0);
    EXPECT_FALSE(mirrored.IsRightHanded());
}
