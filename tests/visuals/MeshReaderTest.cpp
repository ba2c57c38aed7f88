// The chunked mesh reader: the asset tool's models read back, the end step
// (normals, colours, declarations, vertex ranges), the stride rule, the
// chunks it steps over, and one malformed file per check it makes.
#include "MeshTestSupport.h"

#include "io/eIOStreamMemory.h"
#include "render/images/eBitmap.h"
#include "render/eBumpMaterial.h"
#include "render/eMaterial.h"
#include "render/eMeshMaterials.h"

#include <limits>

using namespace MeshTest;
using MeshFile::eWriter;

namespace {

// TEST_F takes the suite name from the fixture class, so this empty derivation is what groups the
// tests below under MeshReader while their set-up stays that of eMeshFixture.
class MeshReader : public eMeshFixture
{
};

// The chunks of one sub-mesh over one triangle of 44-byte vertices.
std::string OneTriangle(const MeshFile::eSubMeshRecord& record)
{
    // The stride is that of the widest format the callers pass, 0x252: position 12, normal 12,
    // colour 4 and two texture sets of 8 bytes each make 44. The narrower 0x152 (36 bytes) and
    // 0x112 (32 bytes) fit too, because the reader refuses a stride only when it is below the
    // format's size.
    eVertexBytes v(44);
    v.Vertex({0, 0, 0}).Vertex({1, 0, 0}).Vertex({0, 1, 0});
    eWriter w;
    // The record has to come before the vertices: the reader refuses a "VERT" that precedes every
    // "MESH", and a "MESH" that follows "VERT". A record passed in here must describe triangle 0
    // alone, since only three indices follow.
    w.SubMesh(record);
    w.Vertices(v.count, v.stride, 0, v.bytes.data()).Indices({0, 1, 2});
    return w.bytes;
}

} // namespace

TEST_F(MeshReader, TheSoldierReadsWithItsSkinAndPalettes)
{
    // The demo files have to be mounted before the read, because the model's texture is looked up
    // while its sub-mesh material is being made.
    MountDemo();
    const std::string file = ReadDemoFile("mesh/demo/soldier.ply");
    ASSERT_EQ(file.substr(0, 4), "EPLY");
    // The four-byte "EPLY" tag is cut off here; Read takes the chunks that follow it, which is
    // also why the hand-written files in the other tests start straight with a chunk.
    MeshRef mesh = Read(file.substr(4), "/mesh/demo/soldier.ply");

    EXPECT_EQ(mesh->GetVertexCount(), 144);
    EXPECT_EQ(mesh->GetIndexCount(), 72 * 3);
    // The 44 bytes are position at 0, one blend weight at 12, the palette slots at 16, the normal
    // at 20, the colour at 32 and one texture pair at 36. The byte checks at the end of this test
    // rely on these offsets.
    EXPECT_EQ(mesh->GetVertexStride(), 44);
    // The file's format had its normal already; no room was added.
    EXPECT_EQ(mesh->GetVertexFormat(), 0x8158u);
    EXPECT_TRUE(Vector3::Equals(mesh->GetBoxMin(), Vector3(-2.0f, -5.5f, 0.0f)));
    EXPECT_TRUE(Vector3::Equals(mesh->GetBoxMax(), Vector3(2.0f, 5.5f, 35.5f)));
    ASSERT_NE(mesh->GetSkinBones(), nullptr);
    const std::vector<std::string> names = {"pelvis", "spine", "head", "arm_l", "arm_r", "leg_l", "leg_r"};
    ASSERT_EQ(mesh->GetSkinBones()->bones.size(), names.size());
    for (size_t i = 0; i < names.size(); ++i)
        EXPECT_EQ(mesh->GetSkinBones()->bones[i].name.Str(), names[i]);

    ASSERT_EQ(mesh->GetSubMeshes().size(), 2u);
    const eMultiMesh::eSMInfo& body = *mesh->GetSubMeshes()[0].info;
    const eMultiMesh::eSMInfo& head = *mesh->GetSubMeshes()[1].info;
    EXPECT_EQ(body.triangleCount, 60);
    EXPECT_EQ(head.firstTriangle, 60);
    EXPECT_EQ(head.triangleCount, 12);
    // The first entry equals the number of entries after it: 5 stands before 2, 4, 5, 6, 7, and
    // the head's 1 stands before 3. Bones count from one, so the head's 3 is the third name,
    // "head", and the body uses every bone but "pelvis" and "head".
    EXPECT_EQ(body.palette, (std::vector<uint8_t>{5, 2, 4, 5, 6, 7}));
    EXPECT_EQ(head.palette, (std::vector<uint8_t>{1, 3}));
    // Skinned with a colour: the renderer's vertex kind 1, and the reader's own flags.
    EXPECT_EQ(body.declaration, 1);
    // Both flags are masked out and compared together, since a plain truth test of the masked
    // value would pass with only one of them set.
    EXPECT_EQ(body.flags & (MeshFile::SubMeshDeclaration | MeshFile::SubMeshRead),
              MeshFile::SubMeshDeclaration | MeshFile::SubMeshRead);
    const Render::eMaterial* material = mesh->GetSubMeshes()[0].material;
    ASSERT_NE(material, nullptr);
    EXPECT_EQ(material->GetVertexType(), Render::eMaterial::VertexSkin);
    EXPECT_EQ(Render::MaterialTexturePaths(*material), std::vector<std::string>{"/texture/demo/soldier_uniform"});
    EXPECT_FALSE(mesh->HasFlag(eMultiMesh::FlagNoVertexColour));

    // The stored half colours come back doubled; the palette slot of the
    // right arm's first vertex (box 3, vertex 48) is intact.
    const std::vector<uint8_t> vertices = Vertices(*mesh);
    EXPECT_EQ(At<uint32_t>(vertices, 32), 0xFFFFFFFFu);
    // Slot 2 sits in the third byte of the slots. Counted from zero after the palette's leading
    // count, slot 2 of 2, 4, 5, 6, 7 is bone 5, the fifth name, "arm_r". A reader that moved or
    // doubled these bytes would tie the arm to another bone.
    EXPECT_EQ(At<uint32_t>(vertices, 48 * 44 + 16), 0x00020000u);
    EXPECT_EQ(At<float>(vertices, 12), 1.0f); // the blend weight
}

TEST_F(MeshReader, TheCrateReadsAndWritesItsSubMeshRecords)
{
    MountDemo();
    const std::string file = ReadDemoFile("mesh/demo/crate.ply");
    MeshRef mesh = Read(file.substr(4), "/mesh/demo/crate.ply");
    ASSERT_EQ(mesh->GetSubMeshes().size(), 3u);
    const char* textures[] = {"/texture/demo/crate_wood", "/texture/demo/crate_metal", "/texture/demo/crate_plate"};
    const int counts[] = {12, 24, 12};
    // Running first triangle: with counts of 12, 24 and 12 the sub-meshes start at 0, 12 and 36,
    // so they must lie end to end without gaps.
    int first = 0;
    for (size_t i = 0; i < 3; ++i) {
        const eMultiMesh::eSubMesh& subMesh = mesh->GetSubMeshes()[i];
        EXPECT_EQ(subMesh.info->format, 0x152u);
        EXPECT_EQ(subMesh.info->firstTriangle, first);
        EXPECT_EQ(subMesh.info->triangleCount, counts[i]);
        EXPECT_EQ(subMesh.info->declaration, 0);
        // A null material has to stop the test here, because the following lines dereference it.
        ASSERT_NE(subMesh.material, nullptr);
        EXPECT_EQ(Render::MaterialTexturePaths(*subMesh.material), std::vector<std::string>{textures[i]});
        // A texture without an alpha header is alpha-tested.
        EXPECT_EQ(subMesh.material->GetBlendMode(), Render::eMaterial::BlendTest);
        first += counts[i];
    }

    // A poly mesh writes nothing; the multi-mesh's reduced form (the big
    // mesh's) is the box and the first 16 bytes of each record with the texture paths.
    IO::eMemoryStream none;
    mesh->WriteChunks(none);
    EXPECT_EQ(none.GetLength(), 0u);
    IO::eMemoryStream out;
    // The qualified name bypasses virtual dispatch. Called plainly, as above, the poly mesh's own
    // override would run and write nothing.
    mesh->eMultiMesh::WriteChunks(out);
    eWriter expected;
    const float min[3] = {-8.3f, -8.3f, 0.0f}, max[3] = {8.4f, 8.3f, 14.0f};
    expected.Bounds(min, max);
    first = 0;
    for (size_t i = 0; i < 3; ++i) {
        // The record's flags are compared as the mesh holds them after reading, so SubMeshRead,
        // which the reader sets itself, is expected in the output. SubMeshDeclaration is not, as
        // these sub-meshes have declaration 0.
        expected.SubMesh(Record(0x152, uint32_t(first), uint32_t(counts[i]),
                                MeshFile::SubMeshNoOption1 | MeshFile::SubMeshRead, {textures[i]}));
        first += counts[i];
    }
    // The whole output is compared as one string, so a wrong order, an extra chunk or a missing
    // byte fails as surely as a wrong value does. Passing the length explicitly keeps zero bytes
    // from ending the string early.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(out.GetData()), size_t(out.GetLength())), expected.bytes);
}

TEST_F(MeshReader, VerticesWithoutNormalsGetRoomAndTheDefaultNormal)
{
    // Position and one texture set (0x102, 20 bytes): a quad whose two
    // triangles share vertices 1 and 2.
    eVertexBytes v(20);
    v.Vertex({0, 0, 0, 0.25f, 0.5f}).Vertex({1, 0, 0, 0.75f, 0.5f}).Vertex({0, 1, 0, 0.25f, 1.0f});
    v.Vertex({1, 1, 0, 0.75f, 1.0f});
    eWriter w;
    // The texture has to exist before Read, as the sub-mesh's material is made during the read;
    // writing the chunks does not need it.
    PutTexture("/t");
    w.SubMesh(Record(0x102, 0, 2, 0, {"/t"})).Vertices(v.count, v.stride, 0, v.bytes.data());
    w.Indices({0, 1, 2, 2, 1, 3});
    MeshRef mesh = Read(w.bytes);
    // The added normal takes 12 bytes, so 20 becomes 32, and the format gains bit 0x10: 0x102
    // turns into 0x112 for the mesh and for its sub-mesh alike.
    EXPECT_EQ(mesh->GetVertexStride(), 32);
    EXPECT_EQ(mesh->GetVertexFormat(), 0x112u);
    EXPECT_EQ(mesh->GetSubMeshes()[0].info->format, 0x112u);
    EXPECT_TRUE(mesh->HasFlag(eMultiMesh::FlagNormalsDone));
    EXPECT_TRUE(mesh->HasFlag(eMultiMesh::FlagNoVertexColour));
    const std::vector<uint8_t> bytes = Vertices(*mesh);
    const float uv[4][2] = {{0.25f, 0.5f}, {0.75f, 0.5f}, {0.25f, 1.0f}, {0.75f, 1.0f}};
    for (int i = 0; i < 4; ++i) {
        // The normal goes in right behind the position, at 12 to 23, which pushes the texture pair
        // from 12 to 24. A second move for the shared vertices 1 and 2 would shift their pair
        // again and leave wrong values there.
        const size_t at = size_t(i) * 32;
        EXPECT_EQ(At<float>(bytes, at + 12), 0.0f) << i;
        EXPECT_EQ(At<float>(bytes, at + 20), 1.0f) << i;
        // Moved once however many triangles use the vertex, and not overwritten by white.
        EXPECT_EQ(At<float>(bytes, at + 24), uv[i][0]) << i;
        EXPECT_EQ(At<float>(bytes, at + 28), uv[i][1]) << i;
    }
}

TEST_F(MeshReader, WidenedVerticesKeepTheirBlendWeightsAndColours)
{
    // Position with three blend weights and a colour (0x4A, 28 bytes), no normal.
    eVertexBytes v(28);
    v.Vertex({0, 0, 0, 0.5f, 0.25f, 0.25f}, {0xFF408040u});
    v.Vertex({1, 0, 0, 0.5f, 0.25f, 0.25f}, {0xFF408040u});
    v.Vertex({0, 1, 0, 0.5f, 0.25f, 0.25f}, {0xFF408040u});
    eWriter w;
    // Doubling is switched off so that it cannot have a part in the colour checked below; the
    // white can then come only from the widening.
    w.SubMesh(Record(0x4A, 0, 1)).Vertices(v.count, v.stride, MeshFile::VertexNoColourDoubling, v.bytes.data());
    w.Indices({0, 1, 2});
    MeshRef mesh = Read(w.bytes);
    EXPECT_EQ(mesh->GetVertexStride(), 40);
    const std::vector<uint8_t> bytes = Vertices(*mesh);
    for (int i = 0; i < 3; ++i) {
        // Old layout: position 0, weights 12 to 23, colour 24. New layout: position 0, weights 12
        // to 23, normal 24 to 35, colour 36. The weights stay where they were because the normal
        // is put behind them, not directly behind the position.
        const size_t at = size_t(i) * 40;
        EXPECT_EQ(At<float>(bytes, at + 12), 0.5f) << i;
        EXPECT_EQ(At<float>(bytes, at + 20), 0.25f) << i;
        EXPECT_EQ(At<float>(bytes, at + 32), 1.0f) << i; // the normal's z behind the weights
        // The colour behind the normal becomes opaque white.
        EXPECT_EQ(At<uint32_t>(bytes, at + 36), 0xFFFFFFFFu) << i;
    }
}

TEST_F(MeshReader, StoredColoursAreDoubledUnlessTheVerticesSayNot)
{
    struct Case
    {
        uint32_t format;
        std::initializer_list<float> before; // position (with blend weights) and normal
        size_t colour;                       // where the colour lies
    };
    const Case cases[] = {
        {0x152, {0, 0, 0, 0, 0, 1}, 24},
        // Three blend weights put the normal at 24 and the colour at 36.
        {0x15A, {0, 0, 0, 0.5f, 0.25f, 0.25f, 0, 0, 1}, 36},
    };
    for (const Case& c : cases) {
        for (const bool doubling : {true, false}) {
            SCOPED_TRACE(testing::Message() << std::hex << c.format << " " << doubling);
            // The stride is computed from the format, giving 36 for 0x152 and 48 for 0x15A. Both
            // formats already hold a normal, so the reader adds no room and the offsets in the
            // table hold for the result as well.
            const uint16_t stride = uint16_t(GetVertexSize(c.format));
            eVertexBytes v(stride);
            for (int i = 0; i < 3; ++i)
                v.Vertex(c.before, {0x20407F80u}, {0, 0});
            eWriter w;
            w.SubMesh(Record(c.format, 0, 1, 0, {"/t"}));
            w.Vertices(v.count, v.stride, doubling ? 0 : MeshFile::VertexNoColourDoubling, v.bytes.data());
            w.Indices({0, 1, 2});
            PutTexture("/t");
            MeshRef mesh = Read(w.bytes);
            const std::vector<uint8_t> bytes = Vertices(*mesh);
            // The first and the last vertex are checked, which catches a pass that stops one short
            // or steps by a wrong stride. Each channel doubles and stops at 0xFF: 0x80 would be
            // 0x100 and gives 0xFF, 0x7F gives 0xFE, 0x40 gives 0x80.
            for (size_t i : {0u, 2u}) {
                // Blue 0x80, green 0x7F, red 0x40; alpha 0x20 is left alone.
                EXPECT_EQ(At<uint32_t>(bytes, i * stride + c.colour), doubling ? 0x2080FEFFu : 0x20407F80u);
                // The normal in front of it is untouched.
                EXPECT_EQ(At<float>(bytes, i * stride + c.colour - 4), 1.0f);
            }
        }
    }
}

TEST_F(MeshReader, TheLargestSubMeshFormatSetsTheMeshFormat)
{
    struct Case
    {
        uint32_t first, second, format;
    };
    // Sizes 24 and 36: the larger; 36 and 36: the later one.
    const Case cases[] = {{0x142, 0x152, 0x152}, {0x152, 0x142, 0x152}, {0x152, 0x116, 0x116}};
    for (const Case& c : cases) {
        // All the cases share one stride of 36 bytes, the size of the largest format in each pair.
        // The 24-byte 0x142 has no normal but fits once widened, as 24 + 12 is exactly 36.
        eVertexBytes v(36);
        v.Vertex({0, 0, 0}).Vertex({1, 0, 0}).Vertex({0, 1, 0});
        eWriter w;
        PutTexture("/t");
        // Both records name the same single triangle, which the reader accepts; only their formats
        // and their order matter here.
        w.SubMesh(Record(c.first, 0, 1, 0, {"/t"})).SubMesh(Record(c.second, 0, 1, 0, {"/t"}));
        w.Vertices(v.count, v.stride, 0, v.bytes.data()).Indices({0, 1, 2});
        MeshRef mesh = Read(w.bytes);
        // Each expected format already contains 0x10, so the OR changes nothing in these cases:
        // the mesh takes the larger format as it stands, and the stride stays at 36.
        EXPECT_EQ(mesh->GetVertexFormat(), c.format | 0x10) << std::hex << c.first << " " << c.second;
        EXPECT_EQ(mesh->GetVertexStride(), 36);
    }
}

TEST_F(MeshReader, StoredAdjacencyAndShadowsAreSteppedOver)
{
    eWriter w;
    // The two chunks count in different units: ten adjacency entries take 60 bytes, six apiece,
    // while ten shadow entries take 10. A skip of the wrong length would leave the reader inside
    // the filler, where the next four bytes are no chunk id, and the read would fail.
    w.Id(MeshFile::kAdjacency).U32(10);
    w.Raw(std::string(60, 'A').data(), 60);
    w.Id(MeshFile::kShadow).U32(10);
    w.Raw(std::string(10, 'S').data(), 10);
    w.bytes += TinyChunks();
    MeshRef mesh = Read(w.bytes);
    EXPECT_EQ(mesh->GetSubMeshes().size(), 1u);
    EXPECT_EQ(mesh->GetIndexCount(), 3);
    EXPECT_FALSE(mesh->HasAdjacency());
}

TEST_F(MeshReader, MirrorMarksTheMeshAndTheSubMeshesReadBeforeIt)
{
    eVertexBytes v(24);
    v.Vertex({0, 0, 0, 0, 0, 1}).Vertex({1, 0, 0, 0, 0, 1}).Vertex({0, 1, 0, 0, 0, 1});
    eWriter w;
    // The mirror chunk sits between two otherwise equal records, so a difference in their flags
    // can come only from their place: the first is marked, the second is not, while the mesh as a
    // whole counts as mirrored.
    w.SubMesh(Record(0x12, 0, 1)).Mirror().SubMesh(Record(0x12, 0, 1));
    // The vertex chunk's own flag is the one that becomes FlagAttached on the mesh; it has nothing
    // to do with the mirror chunk.
    w.Vertices(v.count, v.stride, MeshFile::VertexMeshFlag80, v.bytes.data()).Indices({0, 1, 2});
    MeshRef mesh = Read(w.bytes);
    EXPECT_TRUE(mesh->HasFlag(eMultiMesh::FlagMirrored));
    EXPECT_TRUE(mesh->HasFlag(eMultiMesh::FlagAttached));
    EXPECT_TRUE(mesh->GetSubMeshes()[0].info->flags & MeshFile::SubMeshMirrored);
    EXPECT_FALSE(mesh->GetSubMeshes()[1].info->flags & MeshFile::SubMeshMirrored);
}

TEST_F(MeshReader, DeclarationsFollowTheMaterialAndTheFlags)
{
    PutTexture("/d");
    PutTexture("/b");
    struct Case
    {
        uint32_t format;
        uint32_t flags;
        std::vector<std::string> names;
        int declaration;
    };
    using namespace MeshFile;
    const Case cases[] = {
        // Bump material with bump data: skinned without colour 7, with 6; two sets 5; one set 3 or 4.
        {0x112, SubMeshBump | SubMeshSkinned, {"/d", "/b"}, 7},
        {0x152, SubMeshBump | SubMeshSkinned, {"/d", "/b"}, 6},
        {0x252, SubMeshBump, {"/d", "/b"}, 5},
        {0x152, SubMeshBump, {"/d", "/b"}, 3},
        {0x112, SubMeshBump, {"/d", "/b"}, 4},
        // Not a bump material: skinned gives 1 or 2, else none.
        {0x152, SubMeshSkinned, {"/d"}, 1},
        {0x112, SubMeshSkinned, {"/d"}, 2},
        {0x152, 0, {"/d"}, 0},
        // A specular map alone makes no bump material.
        {0x152, SubMeshSpecular, {"/d", "/b"}, 0},
    };
    // The flag and the number must agree: SubMeshDeclaration is set exactly when the declaration
    // is not 0. A bump sub-mesh of format 0x112 that is also skinned gets 7, without the skinning
    // 4, and with only the skinning 2.
    for (const Case& c : cases) {
        const std::string bytes = OneTriangle(Record(c.format, 0, 1, c.flags, c.names));
        MeshRef mesh = Read(bytes);
        const eMultiMesh::eSMInfo& info = *mesh->GetSubMeshes()[0].info;
        EXPECT_EQ(info.declaration, c.declaration) << std::hex << c.format << " " << c.flags;
        EXPECT_EQ((info.flags & SubMeshDeclaration) != 0, c.declaration != 0) << std::hex << c.flags;
    }
}

// A sub-mesh owns the one reference its material was made with: the mesh's
// end is the material's, whatever kind the reader made.
TEST_F(MeshReader, EachSubMeshMaterialGoesWithItsMesh)
{
    PutTexture("/d");
    PutTexture("/b");
    using namespace MeshFile;
    const struct
    {
        uint32_t format;
        uint32_t flags;
        std::vector<std::string> names;
    } cases[] = {
        {0x152, SubMeshBump, {"/d", "/b"}},
        {0x152, SubMeshBump | SubMeshSpecular, {"/d", "/b", "/b"}},
        {0x112, SubMeshBump | SubMeshSkinned, {"/d", "/b"}},
        {0x152, SubMeshSpecular, {"/d", "/b"}},
        {0x152, 0, {"/d"}},
        {0x252, SubMeshTwoTextures, {"/d", "/b"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.format) + " " + std::to_string(c.flags));
        const std::string bytes = OneTriangle(Record(c.format, 0, 1, c.flags, c.names));
        MeshRef mesh = Read(bytes);
        // This plain pointer holds no reference, so it is valid only while the mesh lives or until
        // the AddRef below.
        Render::eMaterial* material = mesh->GetSubMeshes()[0].material;
        ASSERT_NE(material, nullptr);
        EXPECT_EQ(material->GetRefCount(), 1) << "the sub-mesh's reference alone";
        {
            // Used as a model is: a copy, the pool for a frame.
            eRefPtr<eResource> copy = eRefPtr<eResource>::Adopt(mesh->CreateEmpty());
            copy->CopyFrom(*mesh, eVideoMesh::CopyVertices | eVideoMesh::CopyIndices);
            eGroupMesh::PoolMesh(*mesh, eGroupMesh::ModeAdd, eGroupMesh::eContext());
            eGroupMesh::RegisterPooled(*mesh, 0x4, 100);
            eGroupMesh::DrawGroups(nullptr);
            mesh->Render(nullptr, Matrix34::Identity, false, -1, 0x300);
            // The groups are emptied before the count is checked, so that a reference still held
            // afterwards would be a leak and not just a mesh waiting in the pool.
            eGroupMesh::ClearGroups();
        }
        EXPECT_EQ(material->GetRefCount(), 1) << "after its use, the sub-mesh's reference alone";
        // The test's own reference raises the count to 2 and keeps the material alive past the
        // mesh. After Reset the count must be back at 1; without this line GetRefCount would be
        // called on a destroyed object.
        material->AddRef();
        mesh.Reset();
        EXPECT_EQ(material->GetRefCount(), 1) << "the mesh gave its reference back";
        material->Release();
    }
}

// A sub-mesh refused while its material is being made (a texture name that
// is no name) leaves nothing behind: the material goes, and with it its
// reference to the texture it had already taken.
TEST_F(MeshReader, AMaterialRefusedWhileMadeLeavesNothingBehind)
{
    PutTexture("/d");
    using namespace MeshFile;
    // Get leaves the test with a reference that it gives back at the end. The count is taken after
    // it, so it is part of the baseline for each of the three reads.
    eBitmap* texture = Bitmap::Get("/d");
    ASSERT_NE(texture, nullptr);
    const int before = texture->GetRefCount();
    for (const uint32_t flags : {uint32_t(SubMeshBump), uint32_t(SubMeshBump | SubMeshSpecular), uint32_t(SubMeshTwoTextures)}) {
        SCOPED_TRACE(flags);
        // The first name is good on purpose: its texture is taken before the second name is
        // refused, so there is a reference that could be lost. The third name serves the kind that
        // reads three; the others are refused before they would reach it.
        const std::string bytes = OneTriangle(Record(0x252, 0, 1, flags, {"/d", "///bad", "///bad"}));
        EXPECT_FATAL(Read(bytes), "a rooted path is not allowed");
        EXPECT_EQ(texture->GetRefCount(), before);
    }
    texture->Release();
}

TEST_F(MeshReader, ASpecularValueIsTheBumpKindsGreyHighlight)
{
    using namespace MeshFile;
    // Out-of-range and unreadable values give no highlight beyond full white, none below black.
    const struct
    {
        // The value is clamped to 0..1 and spread over red, green and blue with full alpha: 0.5
        // gives 0x80 in each. Infinity ends at white and NaN at black. Both need their own case,
        // since converting either to an integer unclamped is undefined in C++.
        float value;
        uint32_t colour;
    } cases[] = {
        {0.0f, 0xFF000000u},          {0.5f, 0xFF808080u},   {1.0f, 0xFFFFFFFFu},
        {2.0f, 0xFFFFFFFFu},          {-1.0f, 0xFF000000u},  {std::numeric_limits<float>::quiet_NaN(), 0xFF000000u},
        {std::numeric_limits<float>::infinity(), 0xFFFFFFFFu},
    };
    PutTexture("/d");
    PutTexture("/s");
    for (const auto& c : cases) {
        eSubMeshRecord record = Record(0x152, 0, 1, SubMeshSpecular, {"/d", "/s"});
        record.specular = c.value;
        const std::string bytes = OneTriangle(record);
        MeshRef mesh = Read(bytes);
        // The cast also proves the kind: a specular map alone must already make an
        // eBumpSpecularMaterial, even though such a sub-mesh gets no bump declaration.
        const auto* bump = dynamic_cast<const Render::eBumpSpecularMaterial*>(mesh->GetSubMeshes()[0].material);
        ASSERT_NE(bump, nullptr) << c.value;
        EXPECT_EQ(bump->GetSpecularColour(), c.colour) << c.value;
    }
}

TEST_F(MeshReader, BumpSubMeshMaterialsCopyAndLoseTheirBumpMapWhole)
{
    using namespace MeshFile;
    PutTexture("/d");
    PutTexture("/b");
    PutTexture("/s");
    const struct
    {
        uint32_t flags;
        // The names in the record are packed, the material's slots are fixed: diffuse 0, bump 1,
        // specular 2. With SubMeshSpecular alone the second name, "/s", therefore lands in slot 2
        // and slot 1 stays unset.
        std::vector<std::string> names;
        const char* bump;
        const char* specular;
    } cases[] = {
        {SubMeshBump | SubMeshSpecular, {"/d", "/b", "/s"}, "/b", "/s"},
        {SubMeshSpecular, {"/d", "/s"}, "", "/s"},
        {SubMeshBump, {"/d", "/b"}, "/b", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.names.size());
        eSubMeshRecord record = Record(0x152, 0, 1, c.flags, c.names);
        record.specular = 0.5f;
        const std::string bytes = OneTriangle(record);
        MeshRef mesh = Read(bytes);
        Render::eMaterial& read = *mesh->GetSubMeshes()[0].material;
        // Acquire returns an eResource with a reference for the caller, hence the cast and Adopt.
        // The copy must be a separate object, or clearing its bump map below would change the
        // material that the mesh still uses.
        eRefPtr<Render::eMaterial> copy = eRefPtr<Render::eMaterial>::Adopt(
            static_cast<Render::eMaterial*>(read.Acquire(eResource::AcquireCopy)));
        ASSERT_NE(copy.Get(), &read);
        const auto* bump = dynamic_cast<const Render::eBumpSpecularMaterial*>(copy.Get());
        ASSERT_NE(bump, nullptr);
        // The record holds a specular value only with a specular map.
        EXPECT_EQ(bump->GetSpecularColour(), *c.specular ? 0xFF808080u : 0xFF000000u);
        EXPECT_EQ(copy->GetFlags(), read.GetFlags());
        EXPECT_EQ(Render::IsBumpMaterial(*copy), *c.bump != 0);
        for (int slot = 0; slot < 3; ++slot)
            EXPECT_EQ(Render::MaterialTextureName(*copy, slot), Render::MaterialTextureName(read, slot)) << slot;
        EXPECT_EQ(Render::MaterialTextureName(*copy, 1), c.bump);
        EXPECT_EQ(Render::MaterialTextureName(*copy, 2), c.specular);

        // Without its normal map it keeps the diffuse and specular maps.
        Render::ClearBumpTexture(*copy);
        EXPECT_FALSE(Render::IsBumpMaterial(*copy));
        EXPECT_EQ(Render::MaterialTextureName(*copy, 0), "/d");
        EXPECT_EQ(Render::MaterialTextureName(*copy, 1), "");
        EXPECT_EQ(Render::MaterialTextureName(*copy, 2), c.specular);
        EXPECT_EQ(Render::MaterialTextureName(read, 1), c.bump) << "the copy's own slots";
    }
}

TEST_F(MeshReader, MaterialsFollowTheRecordsNames)
{
    using namespace MeshFile;
    // The textures are registered under lower-case names with forward slashes. "/M/Plain" and
    // "\\M\\named" in the cases below find them only because the reader brings names into that
    // form first.
    for (const char* name : {"/m/plain", "/m/second", "/m/named"})
        PutTexture(name);
    struct Case
    {
        uint32_t format;
        uint32_t flags;
        std::vector<std::string> names;
        std::vector<std::string> textures;
        int blend;
    };
    const Case cases[] = {
        {0x152, 0, {"/M/Plain"}, {"/m/plain"}, Render::eMaterial::BlendTest},
        {0x152, SubMeshAdditive, {"/m/plain"}, {"/m/plain"}, Render::eMaterial::BlendBlend},
        {0x252, 0, {"/m/plain", "/m/second"}, {"/m/plain", "/m/second"}, Render::eMaterial::BlendTest},
        // Two textures asked for by the flag keep the blend material's own mode.
        {0x152, SubMeshTwoTextures, {"/m/plain", ""}, {"/m/plain", ""}, Render::eMaterial::BlendBlend},
        {0x152, SubMeshTwoTextures, {"/m/plain", "/m/second"}, {"/m/plain", "/m/second"},
         Render::eMaterial::BlendNone},
        {0x152, SubMeshMaterialName, {"\\M\\named"}, {"/m/named"}, Render::eMaterial::BlendTest},
    };
    for (const Case& c : cases) {
        const std::string bytes = OneTriangle(Record(c.format, 0, 1, c.flags, c.names));
        MeshRef mesh = Read(bytes);
        const Render::eMaterial* material = mesh->GetSubMeshes()[0].material;
        ASSERT_NE(material, nullptr) << c.names[0];
        EXPECT_EQ(Render::MaterialTexturePaths(*material), c.textures) << c.names[0];
        EXPECT_EQ(material->GetBlendMode(), c.blend) << c.names[0] << " " << c.flags;
    }
    // No texture set and no naming flags: no material and no names read.
    eVertexBytes v(24);
    v.Vertex({0, 0, 0, 0, 0, 1}).Vertex({1, 0, 0, 0, 0, 1}).Vertex({0, 1, 0, 0, 0, 1});
    eWriter w;
    // Were a name expected for this record, the reader would take the start of the "VERT" chunk
    // for it, so the read succeeding at all shows that none was read.
    w.SubMesh(Record(0x12, 0, 1)).Vertices(v.count, v.stride, 0, v.bytes.data()).Indices({0, 1, 2});
    EXPECT_EQ(Read(w.bytes)->GetSubMeshes()[0].material, nullptr);
}

TEST_F(MeshReader, SoftwareVertexProcessingGivesEachSubMeshItsVertexRange)
{
    eVertexBytes v(24);
    for (int i = 0; i < 6; ++i)
        v.Vertex({float(i), 0, 0, 0, 0, 1});
    eWriter w;
    w.SubMesh(Record(0x12, 0, 1)).SubMesh(Record(0x12, 1, 1));
    // Triangle 0 uses vertices 1, 3, 2: the lowest is 1 and the span up to 3 is 3. Triangle 1 uses
    // 5, 4, 3: first 3, span 3. Neither list starts with its highest and lowest in order, and
    // vertex 0 is unused, so a range that simply began at 0 would fail.
    w.Vertices(v.count, v.stride, 0, v.bytes.data()).Indices({1, 3, 2, 5, 4, 3});
    // The first read has to happen before the service is replaced: with hardware processing no
    // range is worked out and the span stays 0.
    MeshRef hardware = Read(w.bytes);
    EXPECT_EQ(hardware->GetSubMeshes()[1].info->vertexSpan, 0);
    Visuals::MeshServices().softwareVertexProcessing = [] { return true; };
    MeshRef software = Read(w.bytes);
    EXPECT_EQ(software->GetSubMeshes()[0].info->firstVertex, 1);
    EXPECT_EQ(software->GetSubMeshes()[0].info->vertexSpan, 3);
    EXPECT_EQ(software->GetSubMeshes()[1].info->firstVertex, 3);
    EXPECT_EQ(software->GetSubMeshes()[1].info->vertexSpan, 3);
}

TEST_F(MeshReader, EveryMalformedFileIsAFatalErrorNamingIt)
{
    // Three vertices of 24 bytes, position and normal, 72 bytes in all. The cases below count on
    // that size.
    const std::string triangle = [] {
        eVertexBytes v(24);
        v.Vertex({0, 0, 0, 0, 0, 1}).Vertex({1, 0, 0, 0, 0, 1}).Vertex({0, 1, 0, 0, 0, 1});
        return v.bytes;
    }();
    auto vertices = [&](eWriter& w, uint16_t stride = 24) { w.Vertices(3, stride, 0, triangle.data()); };
    struct Case
    {
        const char* what;
        std::string bytes;
        const char* message;
    };
    std::vector<Case> cases;
    // The bytes are copied into the case, so each writer can end with its block; nothing is read
    // until the loop at the end.
    auto add = [&](const char* what, eWriter& w, const char* message) { cases.push_back({what, w.bytes, message}); };
    {
        eWriter w;
        w.SubMesh(Record(0x12, 0, 2));
        vertices(w);
        w.Indices({0, 1, 2});
        add("triangles beyond the indices", w, "Sub-mesh 0 reaches triangle 2, beyond the 1");
    }
    {
        eWriter w;
        w.SubMesh(Record(0x12, 0, 1));
        vertices(w);
        w.Indices({0, 1, 3});
        add("an index beyond the vertices", w, "Index 3 at 2 is not below the 3 vertices");
    }
    {
        eWriter w;
        w.SubMesh(Record(0x12, 0, 1));
        // Only 60 of the 72 bytes are written, 3 times 20, so the chunk is complete in itself and
        // the stride is its one fault.
        w.Vertices(3, 20, 0, triangle.data());
        w.Indices({0, 1, 2});
        add("a stride below the format", w, "Vertex stride 20 below the 24 bytes of vertex format 0x12");
    }
    {
        eWriter w;
        MeshFile::eSubMeshRecord r = Record(0x12, 0, 1, MeshFile::SubMeshPalette);
        // One entry above the limit of 25. The file may end with the record, since the palette's
        // length is refused while the record is being read.
        r.palette.assign(26, 1);
        w.SubMesh(r);
        add("a palette of 26 bones", w, "Bone palette of 26 entries in .PLY file; at most 25 fit");
    }
    {
        eWriter w;
        MeshFile::eSubMeshRecord r = Record(0x12, 0, 1, MeshFile::SubMeshPalette | MeshFile::SubMeshSkinned);
        // A count of 1 followed by bone 3. Bones count from one, so with the two names "a" and "b"
        // the highest allowed is 2.
        r.palette = {1, 3};
        w.Skin({"a", "b"}).SubMesh(r);
        vertices(w);
        w.Indices({0, 1, 2});
        add("a palette naming a bone the skin lacks", w, "Sub-mesh 0 names skin bone 3 of 2");
    }
    {
        eWriter w;
        w.SubMesh(Record(0x12, 0, 1)).Indices({0, 1, 2});
        add("no vertices", w, "No \"VERT\" chunk in .PLY file");
    }
    {
        eWriter w;
        w.SubMesh(Record(0x12, 0, 1));
        vertices(w);
        add("no indices", w, "No \"INDX\" chunk in .PLY file");
    }
    {
        eWriter w;
        vertices(w);
        add("vertices before any record", w, "\"VERT\" before any \"MESH\" in .PLY file");
    }
    {
        eWriter w;
        w.SubMesh(Record(0x12, 0, 1));
        vertices(w);
        w.SubMesh(Record(0x12, 0, 1));
        add("a record after the vertices", w, "\"MESH\" after \"VERT\" in .PLY file");
    }
    {
        eWriter w;
        w.SubMesh(Record(0x12, 0, 1));
        // The header claims four vertices, 4 times 24 = 96 bytes, but the data holds three, 72
        // bytes. The check has to come before the copy, which would otherwise run past the end of
        // the file.
        w.Id(MeshFile::kVertices).U32(4).U16(24).U16(0).Raw(triangle.data(), triangle.size());
        add("vertices beyond the file", w, "Truncated \"VERT\" chunk in .PLY file: 96 bytes needed, 72 left");
    }
    {
        eWriter w;
        w.SubMesh(Record(0x12, 0, 1));
        vertices(w);
        w.Id(MeshFile::kIndices).U32(4).U16(0);
        add("indices beyond the file", w, "Truncated \"INDX\" chunk");
    }
    {
        eWriter w;
        // Format 0x152 has a texture set, so a name follows the record: the length byte promises
        // 40 characters and only 5 are there.
        w.SubMesh(Record(0x152, 0, 1)).U8(40).Raw("short", 5);
        add("a name beyond the file", w, "Truncated \"MESH\" chunk");
    }
    {
        eWriter w;
        // The count is checked against the bytes left, none here, so a huge count cannot lead to a
        // thousand reads beyond the end.
        w.Id(MeshFile::kSkin).U32(1000);
        add("more skin names than bytes", w, "Truncated \"SKIN\" chunk");
    }
    {
        eWriter w;
        w.Id(MeshFile::kBounds).Float(1);
        add("a short box", w, "Truncated \"BNDS\" chunk");
    }
    {
        eWriter w;
        // The fixed part of a record is 16 bytes, and only its first four, the format, are
        // present.
        w.Id(MeshFile::kMesh).U32(0x12);
        add("a short record", w, "Truncated \"MESH\" chunk");
    }
    {
        eWriter w;
        w.SubMesh(Record(0x12, 0, 1)).Id(MeshFile::ChunkId("BONE"));
        add("an unknown chunk", w, "Invalid chunk in .PLY file!");
    }
    {
        eWriter w;
        w.SubMesh(Record(0x12, 0, 1)).Raw("VE", 2);
        add("a cut chunk id", w, "Truncated chunk id in .PLY file");
    }
    {
        eWriter w;
        w.SubMesh(Record(0x110, 0, 1));
        add("a format without position", w, "Sub-mesh vertex format 0x110 has no position");
    }
    {
        eWriter w;
        // Indices of 16 bits run from 0 to 65535 and so reach 65536 vertices. No vertex data
        // follows the header, yet the message is about the count: that check comes before the one
        // for truncation.
        w.SubMesh(Record(0x12, 0, 1)).Id(MeshFile::kVertices).U32(70000).U16(24).U16(0);
        add("more vertices than 16 bits reach", w, "70000 vertices in .PLY file; 16-bit indices reach 65536");
    }
    {
        // The mesh has normals, so no room is added; the normal-less sub-mesh would not fit its widening.
        eWriter w;
        PutTexture("/t");
        // The larger format, 0x12 with 24 bytes, sets the mesh's format and has a normal. The
        // second sub-mesh would grow from 20 to 32 bytes, more than the stride of 24, and writing
        // its normals would run into the next vertex.
        w.SubMesh(Record(0x12, 0, 1)).SubMesh(Record(0x102, 0, 1, 0, {"/t"}));
        vertices(w);
        w.Indices({0, 1, 2});
        add("a sub-mesh whose normal does not fit", w, "Sub-mesh 1 of vertex format 0x102 needs 32 bytes");
    }
    {
        eWriter w;
        // 0x80000000 is one above the largest 32-bit int; stored as an int it would turn negative
        // and could slip past a check against the upper end.
        w.SubMesh(Record(0x12, 0x80000000u, 1));
        add("a first triangle beyond the int range", w, "out of range in .PLY file");
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A fatal error reaches the test as an exception, so the line after Read runs only if the
        // file was wrongly accepted. The message is searched for as a part, which lets some cases
        // give only its beginning.
        try {
            Read(c.bytes, "/bad/mesh.ply");
            ADD_FAILURE() << "read without an error";
        } catch (const TestSupport::FatalError& e) {
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
            // The report names the file and how far the reader got.
            EXPECT_NE(e.report.find("file \"/bad/mesh.ply\""), std::string::npos) << e.report;
            EXPECT_NE(e.report.find("read up to byte "), std::string::npos) << e.report;
        }
    }
    // The engine's own message, byte for byte.
    eWriter w;
    // The count of 24 checked below is made up of 4 bytes for the "MESH" id, 16 for a record
    // without names or palette, and 4 for the unknown id, which has been read by the time it is
    // refused.
    w.SubMesh(Record(0x12, 0, 1)).Id(MeshFile::ChunkId("BONE"));
    try {
        Read(w.bytes, "/bad/mesh.ply");
        ADD_FAILURE() << "read without an error";
    } catch (const TestSupport::FatalError& e) {
        EXPECT_STREQ(e.what(), "Invalid chunk in .PLY file!");
        EXPECT_NE(e.report.find("read up to byte 24 of 24"), std::string::npos) << e.report;
    }
}
