// The group-mesh pool: which sub-meshes are pooled, the group keys, the
// copies in world space (positions, normals, colours, texture sets, wind),
// placement in buffers of at most 65,535 indices, compaction, two streams,
// registration by pass and the reuse of last frame's index buffers.
#include "MeshTestSupport.h"

#include "render/eMaterial.h"
#include "visuals/ePoolDeclarations.h"

#include <cmath>

using namespace MeshTest;
using MeshFile::eWriter;
using eGroupMesh::eContext;
using eGroupMesh::eGroup;
using eGroupMesh::eItem;

namespace {

class GroupMesh : public eMeshFixture
{
protected:
    void SetUp() override
    {
        eMeshFixture::SetUp();
        PutTexture("/t/wood");
        PutTexture("/t/iron");
    }

    // A mesh of format 0x152 whose sub-meshes are fans over the same quad:
    // (0,0), (1,0), (0,1), (1,1) at height z, normal up, colour 0xFF80FF40.
    MeshRef Quads(const std::vector<uint32_t>& triangles, const char* texture = "/t/wood", float z = 0,
                  uint32_t flags = 0, uint16_t stride = 36)
    {
        eVertexBytes v(stride);
        const float corners[4][2] = {{0, 0}, {1, 0}, {0, 1}, {1, 1}};
        for (const auto& c : corners)
            v.Vertex({c[0], c[1], z, 0, 0, 1}, {0xFF80FF40u}, {c[0], c[1]});
        eWriter w;
        std::vector<uint16_t> indices;
        uint32_t first = 0;
        for (uint32_t count : triangles) {
            w.SubMesh(Record(0x152, first, count, flags, {texture}));
            for (uint32_t t = 0; t < count; ++t)
                indices.insert(indices.end(), t % 2 ? std::initializer_list<uint16_t>{2, 1, 3}
                                                    : std::initializer_list<uint16_t>{0, 1, 2});
            first += count;
        }
        w.Vertices(v.count, v.stride, MeshFile::VertexNoColourDoubling, v.bytes.data()).Indices(indices);
        return Read(w.bytes);
    }

    static eContext Placed(float x, float y, float z)
    {
        eContext context;
        context.world.T = Vector3(x, y, z);
        return context;
    }
    static const eItem& ItemOf(const eMultiMesh::eSubMesh& subMesh)
    {
        return subMesh.group->items.at(size_t(subMesh.item));
    }
    // The bytes of a buffer's stream.
    static std::vector<uint8_t> Stream(eGroupMesh::ePool& pool, int stream)
    {
        const size_t bytes = size_t(pool.usedVertices) * size_t(pool.strides[stream]);
        void* data = nullptr;
        pool.vertices[stream]->Lock(0, 0, &data, Gfx::LOCK_READONLY);
        std::vector<uint8_t> out(static_cast<uint8_t*>(data), static_cast<uint8_t*>(data) + bytes);
        pool.vertices[stream]->Unlock();
        return out;
    }
};

} // namespace

TEST_F(GroupMesh, OnlySmallStaticTexturedSubMeshesArePooled)
{
    // Half of r_meshGroupBatch (21845) is the largest sub-mesh pooled.
    MeshRef large = Quads({10922, 10923});
    eGroupMesh::PoolMesh(*large, eGroupMesh::ModeAdd, eContext());
    EXPECT_NE(large->GetSubMeshes()[0].group, nullptr);
    EXPECT_EQ(large->GetSubMeshes()[1].group, nullptr);
    EXPECT_TRUE(large->HasFlag(eMultiMesh::FlagPooled));

    PutTexture("/t/bump");
    struct Case
    {
        const char* what;
        MeshRef mesh;
        int32_t layer;
    };
    eVertexBytes v(24);
    v.Vertex({0, 0, 0, 0, 0, 1}).Vertex({1, 0, 0, 0, 0, 1}).Vertex({0, 1, 0, 0, 0, 1});
    eWriter untextured;
    untextured.SubMesh(Record(0x12, 0, 1)).Vertices(v.count, v.stride, 0, v.bytes.data()).Indices({0, 1, 2});
    eVertexBytes b(36);
    b.Vertex({0, 0, 0}).Vertex({1, 0, 0}).Vertex({0, 1, 0});
    eWriter bump;
    bump.SubMesh(Record(0x152, 0, 1, MeshFile::SubMeshBump, {"/t/wood", "/t/bump"}));
    bump.Vertices(b.count, b.stride, 0, b.bytes.data()).Indices({0, 1, 2});
    Case cases[] = {
        {"skinned", Quads({2}, "/t/wood", 0, MeshFile::SubMeshSkinned), -1},
        {"bump material", Read(bump.bytes), -1},
        {"no material", Read(untextured.bytes), -1},
        {"on the water layer", Quads({2}), 11},
    };
    for (Case& c : cases) {
        eContext context;
        context.layer = c.layer;
        eGroupMesh::PoolMesh(*c.mesh, eGroupMesh::ModeAdd, context);
        EXPECT_EQ(c.mesh->GetSubMeshes()[0].group, nullptr) << c.what;
        EXPECT_FALSE(c.mesh->HasFlag(eMultiMesh::FlagPooled)) << c.what;
    }

    // While a mission is played only the context's option adds new sub-meshes.
    Bone::Services().isSceneRunning = [] { return true; };
    MeshRef late = Quads({2});
    eGroupMesh::PoolMesh(*late, eGroupMesh::ModeAdd, eContext());
    EXPECT_EQ(late->GetSubMeshes()[0].group, nullptr);
    eContext forced;
    forced.options = eContext::AddWhileRunning;
    eGroupMesh::PoolMesh(*late, eGroupMesh::ModeAdd, forced);
    EXPECT_NE(late->GetSubMeshes()[0].group, nullptr);
}

TEST_F(GroupMesh, SubMeshesThatDrawAlikeShareAGroup)
{
    MeshRef a = Quads({2});
    MeshRef b = Quads({2}, "/t/wood", 5);
    MeshRef iron = Quads({2}, "/t/iron");
    MeshRef scaled = Quads({2});
    eGroupMesh::PoolMesh(*a, eGroupMesh::ModeAdd, Placed(0, 0, 0));
    eGroupMesh::PoolMesh(*b, eGroupMesh::ModeAdd, Placed(10, 0, 0));
    eGroupMesh::PoolMesh(*iron, eGroupMesh::ModeAdd, Placed(20, 0, 0));
    eContext half = Placed(30, 0, 0);
    half.scale = 0.5f;
    eGroupMesh::PoolMesh(*scaled, eGroupMesh::ModeAdd, half);
    EXPECT_EQ(a->GetSubMeshes()[0].group, b->GetSubMeshes()[0].group);
    EXPECT_NE(a->GetSubMeshes()[0].group, iron->GetSubMeshes()[0].group);
    EXPECT_NE(a->GetSubMeshes()[0].group, scaled->GetSubMeshes()[0].group);
    EXPECT_EQ(eGroupMesh::Groups().size(), 3u);

    // The key's packed word: options, layer, flag 0x1 clear, wind, stride.
    eContext context;
    context.options = 0x81;
    context.layer = 4;
    const eGroupMesh::eKey key = eGroupMesh::MakeKey(*a, a->GetSubMeshes()[0], context);
    EXPECT_EQ(key.packed, 0x81u << 18 | 4u << 10 | 1u << 9 | 36u);
    EXPECT_EQ(key.format, 0x152u);
    EXPECT_EQ(key.colourValue, 0xFFFFFFFFu);
    EXPECT_NE(key.textures[0], 0u);
    EXPECT_EQ(key.textures[1], 0u);
    // Groups are drawn by the packed word first.
    eGroupMesh::eKey low = key, high = key;
    low.packed = 1;
    high.format = 0;
    EXPECT_TRUE(low < high);

    // An automatic layer follows the blend mode: alpha-tested textures on layer 4.
    const eGroup& group = *a->GetSubMeshes()[0].group;
    EXPECT_EQ(group.layer, 4);
    EXPECT_EQ(group.depthKey, 0xFFFF);
    EXPECT_NE(group.material, a->GetSubMeshes()[0].material);
}

// Strides that share their low byte (292 and 36) are no group of one: the
// whole-vertex copy would use the group's stride for the other mesh.
TEST_F(GroupMesh, MeshesOfStridesAlikeInTheLowByteGoToSeparateGroups)
{
    MeshRef narrow = Quads({2});
    MeshRef wide = Quads({2}, "/t/wood", 7, 0, 292);
    eGroupMesh::PoolMesh(*narrow, eGroupMesh::ModeAdd, eContext());
    eGroupMesh::PoolMesh(*wide, eGroupMesh::ModeAdd, eContext());
    const eGroup* narrowGroup = narrow->GetSubMeshes()[0].group;
    const eGroup* wideGroup = wide->GetSubMeshes()[0].group;
    ASSERT_NE(narrowGroup, nullptr);
    ASSERT_NE(wideGroup, nullptr);
    EXPECT_NE(narrowGroup, wideGroup);
    EXPECT_EQ(wideGroup->buffers[0]->strides[0], 292);
    const std::vector<uint8_t> bytes = Stream(*wideGroup->buffers[0], 0);
    EXPECT_EQ(At<float>(bytes, 3 * 292 + 8), 7.0f) << "the wide mesh's last vertex, at its own stride";
}

TEST_F(GroupMesh, CopiesAreInWorldSpaceWithSharedVerticesOnce)
{
    MeshRef mesh = Quads({2});
    // A quarter turn about z, then a move.
    eContext context;
    Matrix34::SetRotationZ(context.world, 1.5707964f);
    context.world.T = Vector3(100, 200, 3);
    eGroupMesh::PoolMesh(*mesh, eGroupMesh::ModeAdd, context);
    const eMultiMesh::eSubMesh& subMesh = mesh->GetSubMeshes()[0];
    const eItem& item = ItemOf(subMesh);
    // Six indices over four distinct vertices.
    EXPECT_EQ(item.indexCount, 6);
    EXPECT_EQ(item.vertexCount, 4);
    eGroupMesh::ePool& pool = *subMesh.group->buffers.at(item.buffer);
    EXPECT_EQ(pool.usedVertices, 4);
    EXPECT_EQ(pool.indexCopy, (std::vector<uint16_t>{0, 1, 2, 2, 1, 3}));
    const std::vector<uint8_t> bytes = Stream(pool, 0);
    // Vertex (1, 0, 0) turns to (0, 1, 0), then moves.
    EXPECT_NEAR(At<float>(bytes, 36 + 0), 100, 0.0001f);
    EXPECT_NEAR(At<float>(bytes, 36 + 4), 201, 0.0001f);
    EXPECT_NEAR(At<float>(bytes, 36 + 8), 3, 0.0001f);
    // The normal up stays up; colour and texture set are the source's.
    EXPECT_NEAR(At<float>(bytes, 36 + 20), 1, 0.0001f);
    EXPECT_EQ(At<uint32_t>(bytes, 36 + 24), 0xFF80FF40u);
    EXPECT_EQ(At<float>(bytes, 36 + 28), 1.0f);

    // A second mesh in the same buffer: indices rebased behind the first.
    MeshRef next = Quads({1});
    eGroupMesh::PoolMesh(*next, eGroupMesh::ModeAdd, Placed(0, 0, 0));
    ASSERT_EQ(next->GetSubMeshes()[0].group, subMesh.group);
    EXPECT_EQ(ItemOf(next->GetSubMeshes()[0]).firstVertex, 4);
    EXPECT_EQ(ItemOf(next->GetSubMeshes()[0]).firstIndex, 6);
    EXPECT_EQ(pool.indexCopy, (std::vector<uint16_t>{0, 1, 2, 2, 1, 3, 4, 5, 6}));
}

TEST_F(GroupMesh, NormalsFollowTheInverseTransposeAndCompress)
{
    // A tilted normal under a non-uniform scale: the inverse transpose keeps it perpendicular.
    eVertexBytes v(36);
    const float n = 1 / std::sqrt(2.0f);
    for (int i = 0; i < 3; ++i)
        v.Vertex({float(i == 1), float(i == 2), 0, n, 0, n}, {0xFFFFFFFFu}, {0, 0});
    eWriter w;
    w.SubMesh(Record(0x152, 0, 1, 0, {"/t/wood"})).Vertices(v.count, v.stride, 0, v.bytes.data()).Indices({0, 1, 2});
    MeshRef mesh = Read(w.bytes);
    eContext stretched;
    Matrix34::Scaling(stretched.world, Vector3(2, 1, 1));
    eGroupMesh::PoolMesh(*mesh, eGroupMesh::ModeAdd, stretched);
    eGroupMesh::ePool& pool = *mesh->GetSubMeshes()[0].group->buffers[0];
    const std::vector<uint8_t> bytes = Stream(pool, 0);
    // (n, 0, n) through diag(1/2, 1, 1), normalised: (1, 0, 2) / sqrt(5).
    EXPECT_NEAR(At<float>(bytes, 12), 1 / std::sqrt(5.0f), 0.0001f);
    EXPECT_NEAR(At<float>(bytes, 20), 2 / std::sqrt(5.0f), 0.0001f);

    // Packed: (z, y, x, 255), each from [-1, 1] to [0, 255]; up is 255, 127, 127, 255.
    // A new group: the compression is chosen when a group is made.
    eGroupMesh::ClearGroups();
    Visuals::r_compressNormals.value = true;
    MeshRef up = Quads({1});
    eGroupMesh::PoolMesh(*up, eGroupMesh::ModeAdd, eContext());
    const eGroup& group = *up->GetSubMeshes()[0].group;
    EXPECT_EQ(group.format, 0x1C2u); // the normal's bit gone, the specular's in
    EXPECT_TRUE(group.flags & eGroup::CompressedNormals);
    EXPECT_TRUE(group.material->GetFlags() & Render::eMaterial::FlagCompressedNormals);
    const std::vector<uint8_t> packed = Stream(*group.buffers[0], 0);
    const eVertexLayout layout(group.strides[0], group.format);
    EXPECT_EQ(group.strides[0], 28);
    EXPECT_EQ(At<uint32_t>(packed, layout.specular), 0xFF7F7FFFu);
    EXPECT_EQ(At<uint32_t>(packed, layout.diffuse), 0xFF80FF40u);
    EXPECT_EQ(At<float>(packed, 28 + layout.texture[0]), 1.0f); // vertex 1's u
}

TEST_F(GroupMesh, ContextColoursReplaceOrMultiplyTheVertexColour)
{
    struct Case
    {
        uint32_t options;
        uint32_t colour;
    };
    // Vertex colour 0xFF80FF40; context colour 0x80402010.
    const Case cases[] = {
        {eContext::ReplaceColour, 0xFF402010u},
        {eContext::ReplaceColour | eContext::ReplaceAlpha, 0x80402010u},
        {eContext::MultiplyColour, 0x80202004u},
        {eContext::MultiplyAlpha, 0x8080FF40u},
        {0, 0xFF80FF40u},
    };
    for (const Case& c : cases) {
        MeshRef mesh = Quads({1});
        eContext context;
        context.colour = 0x80402010u;
        context.options = c.options;
        eGroupMesh::PoolMesh(*mesh, eGroupMesh::ModeAdd, context);
        const eMultiMesh::eSubMesh& subMesh = mesh->GetSubMeshes()[0];
        const eItem& item = ItemOf(subMesh);
        const std::vector<uint8_t> bytes = Stream(*subMesh.group->buffers[item.buffer], 0);
        EXPECT_EQ(At<uint32_t>(bytes, size_t(item.firstVertex) * 36 + 24), c.colour) << std::hex << c.options;
        eGroupMesh::ClearGroups();
    }
}

TEST_F(GroupMesh, WindGroupsCarryHeightAndPhase)
{
    MeshRef mesh = Quads({1}, "/t/wood", 8);
    mesh->SetFlag(eMultiMesh::FlagWind, true);
    eContext context = Placed(10000, 10000 - 50 * 3.14159265f, 0);
    context.scale = 2;
    eGroupMesh::PoolMesh(*mesh, eGroupMesh::ModeAdd, context);
    const eGroup& group = *mesh->GetSubMeshes()[0].group;
    EXPECT_EQ(group.format, 0x252u);
    EXPECT_TRUE(group.flags & eGroup::Wind);
    EXPECT_EQ(group.material->GetVertexType(), Render::eMaterial::VertexWindGlobal);
    const std::vector<uint8_t> bytes = Stream(*group.buffers[0], 0);
    EXPECT_EQ(group.strides[0], 44);
    // The second set: the height over the scale, then the place's phase sin(pi / 2).
    EXPECT_FLOAT_EQ(At<float>(bytes, 36), 4.0f);
    EXPECT_NEAR(At<float>(bytes, 40), 1.0f, 0.0001f);
    EXPECT_EQ(At<float>(bytes, 28), 0.0f); // the first set copied

    // Turning the wind off takes the mesh out of the pool.
    mesh->SetWind(false);
    EXPECT_FALSE(mesh->HasFlag(eMultiMesh::FlagPooled));
    EXPECT_EQ(mesh->GetSubMeshes()[0].group, nullptr);
    EXPECT_EQ(mesh->GetSubMeshes()[0].material->GetVertexType(), Render::eMaterial::VertexPlain);
    // On an unpooled mesh it touches no group.
    const size_t groups = eGroupMesh::Groups().size();
    mesh->SetWind(true);
    EXPECT_EQ(eGroupMesh::Groups().size(), groups);
    EXPECT_EQ(mesh->GetSubMeshes()[0].material->GetVertexType(), Render::eMaterial::VertexWind);
}

TEST_F(GroupMesh, RemovedItemsLeaveAtTheNextCompaction)
{
    MeshRef a = Quads({2});
    MeshRef b = Quads({2}, "/t/wood", 1);
    MeshRef c = Quads({1}, "/t/wood", 2);
    for (eMultiMesh* mesh : {a.Get(), b.Get(), c.Get()})
        eGroupMesh::PoolMesh(*mesh, eGroupMesh::ModeAdd, eContext());
    eGroup& group = *a->GetSubMeshes()[0].group;
    eGroupMesh::ePool& pool = *group.buffers[0];
    EXPECT_EQ(pool.usedVertices, 4 + 4 + 3);

    eGroupMesh::PoolMesh(*b, eGroupMesh::ModeRemove, eContext());
    EXPECT_FALSE(b->HasFlag(eMultiMesh::FlagPooled));
    EXPECT_EQ(b->GetSubMeshes()[0].item, -1);
    EXPECT_TRUE(group.flags & eGroup::NeedsCompaction);
    EXPECT_EQ(group.items.size(), 3u); // still there until something is added

    MeshRef d = Quads({1}, "/t/wood", 3);
    eGroupMesh::PoolMesh(*d, eGroupMesh::ModeAdd, eContext());
    EXPECT_FALSE(group.flags & eGroup::NeedsCompaction);
    ASSERT_EQ(group.items.size(), 3u);
    // c moved down into b's place: its vertices, its indices rebased, its item renumbered.
    const eItem& moved = ItemOf(c->GetSubMeshes()[0]);
    EXPECT_EQ(c->GetSubMeshes()[0].item, 1);
    EXPECT_EQ(moved.firstVertex, 4);
    EXPECT_EQ(moved.firstIndex, 6);
    EXPECT_EQ(ItemOf(d->GetSubMeshes()[0]).firstVertex, 7);
    EXPECT_EQ(pool.usedVertices, 4 + 3 + 3);
    EXPECT_EQ(pool.indexCopy, (std::vector<uint16_t>{0, 1, 2, 2, 1, 3, 4, 5, 6, 7, 8, 9}));
    const std::vector<uint8_t> bytes = Stream(pool, 0);
    EXPECT_EQ(At<float>(bytes, 4 * 36 + 8), 2.0f); // c's height, now at vertex 4
    EXPECT_EQ(At<float>(bytes, 7 * 36 + 8), 3.0f);

    // A stale item not re-added by then is dropped too.
    eGroupMesh::PoolMesh(*a, eGroupMesh::ModeStale, eContext());
    EXPECT_TRUE(a->HasFlag(eMultiMesh::FlagPooled));
    eGroupMesh::PoolMesh(*d, eGroupMesh::ModeRemove, eContext());
    MeshRef e = Quads({1});
    eGroupMesh::PoolMesh(*e, eGroupMesh::ModeAdd, eContext());
    EXPECT_EQ(a->GetSubMeshes()[0].group, nullptr);
    EXPECT_EQ(ItemOf(c->GetSubMeshes()[0]).firstVertex, 0);
    EXPECT_EQ(c->GetSubMeshes()[0].item, 0);

    // A destroyed mesh leaves the pool with it.
    const size_t before = group.items.size();
    e.Reset();
    MeshRef f = Quads({1});
    eGroupMesh::PoolMesh(*f, eGroupMesh::ModeAdd, eContext());
    EXPECT_EQ(group.items.size(), before);
}

TEST_F(GroupMesh, AReAddedCopyOfAnotherShapeMovesInsteadOfOverwriting)
{
    MeshRef a = Quads({2});
    MeshRef b = Quads({1}, "/t/wood", 1);
    eGroupMesh::PoolMesh(*a, eGroupMesh::ModeAdd, eContext());
    eGroupMesh::PoolMesh(*b, eGroupMesh::ModeAdd, eContext());
    // The same shape is copied again in place.
    eGroupMesh::PoolMesh(*a, eGroupMesh::ModeAdd, Placed(0, 0, 7));
    EXPECT_EQ(ItemOf(a->GetSubMeshes()[0]).firstVertex, 0);
    eGroupMesh::ePool& pool = *a->GetSubMeshes()[0].group->buffers[0];
    EXPECT_EQ(At<float>(Stream(pool, 0), 8), 7.0f);
    // One triangle fewer: the copy takes a new place behind b, whose vertices stay.
    a->GetSubMeshes()[0].info->triangleCount = 1;
    eGroupMesh::PoolMesh(*a, eGroupMesh::ModeAdd, Placed(0, 0, 9));
    const eItem& moved = ItemOf(a->GetSubMeshes()[0]);
    EXPECT_EQ(moved.vertexCount, 3);
    EXPECT_EQ(ItemOf(b->GetSubMeshes()[0]).firstVertex, 0); // compacted down, intact
    EXPECT_EQ(moved.firstVertex, 3);
    const std::vector<uint8_t> bytes = Stream(pool, 0);
    EXPECT_EQ(At<float>(bytes, 8), 1.0f);          // b's height
    EXPECT_EQ(At<float>(bytes, 3 * 36 + 8), 9.0f); // a's new copy
    EXPECT_EQ(pool.usedVertices, 6);
}

TEST_F(GroupMesh, ABufferNeverHoldsMoreThan65535Indices)
{
    Visuals::r_meshGroupBatch.value = 40000; // 120,000 indices would wrap 16 bits
    std::vector<MeshRef> meshes;
    for (int i = 0; i < 3; ++i) {
        meshes.push_back(Quads({10000}));
        eGroupMesh::PoolMesh(*meshes.back(), eGroupMesh::ModeAdd, eContext());
    }
    const eGroup& group = *meshes[0]->GetSubMeshes()[0].group;
    ASSERT_EQ(group.buffers.size(), 2u);
    EXPECT_EQ(group.buffers[0]->usedIndices, 60000);
    EXPECT_EQ(group.buffers[1]->usedIndices, 30000);
    EXPECT_EQ(ItemOf(meshes[2]->GetSubMeshes()[0]).buffer, 1);
    for (const eGroupMesh::ePool* pool : group.buffers)
        EXPECT_LE(pool->usedIndices, 65535);
}

TEST_F(GroupMesh, TwoStreamsSplitPositionsFromTheRest)
{
    Visuals::r_meshGroupStreams.value = true;
    MeshRef mesh = Quads({1});
    mesh->GetSubMeshes()[0].material->SetBlendMode(Render::eMaterial::BlendNone);
    eGroupMesh::PoolMesh(*mesh, eGroupMesh::ModeAdd, Placed(0, 0, 5));
    const eGroup& group = *mesh->GetSubMeshes()[0].group;
    ASSERT_TRUE(group.flags & eGroup::TwoStreams);
    EXPECT_EQ(group.streamFormats[0], 0x2u);
    EXPECT_EQ(group.streamFormats[1], 0x150u);
    EXPECT_EQ(group.declarationKind, Render::PoolOpaqueOneSet);
    EXPECT_EQ(group.layer, 1);
    eGroupMesh::ePool& pool = *group.buffers[0];
    const std::vector<uint8_t> positions = Stream(pool, 0);
    const std::vector<uint8_t> rest = Stream(pool, 1);
    EXPECT_EQ(pool.strides[0], 12);
    EXPECT_EQ(pool.strides[1], 24);
    EXPECT_EQ(At<float>(positions, 12 + 0), 1.0f);
    EXPECT_EQ(At<float>(positions, 12 + 8), 5.0f);
    EXPECT_EQ(At<float>(rest, 24 + 8), 1.0f);          // normal z
    EXPECT_EQ(At<uint32_t>(rest, 24 + 12), 0xFF80FF40u); // colour
    EXPECT_EQ(At<float>(rest, 24 + 16), 1.0f);          // u
    // The stream layout matches its declaration.
    const Gfx::eVertexElement* elements = Render::PoolDeclarationElements(group.declarationKind);
    EXPECT_EQ(elements[1].Stream, 1);
    EXPECT_EQ(elements[3].Offset, 16);

    // A blended material keeps texture set 0 beside the position.
    MeshRef glass = Quads({1}, "/t/iron");
    glass->GetSubMeshes()[0].material->SetBlendMode(Render::eMaterial::BlendBlend);
    eGroupMesh::PoolMesh(*glass, eGroupMesh::ModeAdd, eContext());
    const eGroup& blended = *glass->GetSubMeshes()[0].group;
    EXPECT_EQ(blended.streamFormats[0], 0x102u);
    EXPECT_EQ(blended.streamFormats[1], 0x50u);
    EXPECT_EQ(blended.declarationKind, Render::PoolBlendedOneSet);
    EXPECT_EQ(blended.layer, 12);
    EXPECT_EQ(At<float>(Stream(*blended.buffers[0], 0), 20 + 12), 1.0f);
}

TEST_F(GroupMesh, RegistrationsPickThePassesAndTheDepthKey)
{
    MeshRef a = Quads({1});
    MeshRef b = Quads({1}, "/t/wood", 1);
    eGroupMesh::PoolMesh(*a, eGroupMesh::ModeAdd, eContext());
    eGroupMesh::PoolMesh(*b, eGroupMesh::ModeAdd, eContext());
    eGroup& group = *a->GetSubMeshes()[0].group;
    eGroupMesh::RegisterPooled(*a, 0x1 | 0x4, 300);
    eGroupMesh::RegisterPooled(*b, 0x4 | 0x10 | 0x20, 200);
    eGroupMesh::RegisterPooled(*b, 0x8, 100);
    EXPECT_EQ(group.registrations[0].size(), 1u);
    EXPECT_EQ(group.registrations[2].size(), 1u);
    EXPECT_EQ(group.registrations[3].size(), 1u);
    EXPECT_EQ(group.registrations[3 + 3].size(), 1u); // extra bits 0x30
    EXPECT_EQ(group.registrations[1].size(), 0u);
    // Opaque groups keep the nearest key.
    EXPECT_EQ(group.depthKey, 100);
}

TEST_F(GroupMesh, TheSameRegistrationsTwiceRebuildNoIndexBuffer)
{
    MeshRef a = Quads({2});
    MeshRef b = Quads({1}, "/t/wood", 1);
    eGroupMesh::PoolMesh(*a, eGroupMesh::ModeAdd, eContext());
    eGroupMesh::PoolMesh(*b, eGroupMesh::ModeAdd, eContext());
    eGroup& group = *a->GetSubMeshes()[0].group;
    eGroupMesh::ePool& pool = *group.buffers[0];
    auto frame = [&](bool withB) {
        eGroupMesh::RegisterPooled(*a, 0x4, 10);
        if (withB)
            eGroupMesh::RegisterPooled(*b, 0x4, 20);
        eGroupMesh::DrawGroups(nullptr);
    };
    auto passIndices = [&] {
        void* data = nullptr;
        pool.passes[2].indices->Lock(0, 0, &data, Gfx::LOCK_READONLY);
        std::vector<uint16_t> out(static_cast<uint16_t*>(data), static_cast<uint16_t*>(data) + 9);
        pool.passes[2].indices->Unlock();
        return out;
    };
    frame(true);
    ASSERT_NE(pool.passes[2].indices, nullptr);
    EXPECT_EQ(passIndices(), (std::vector<uint16_t>{0, 1, 2, 2, 1, 3, 4, 5, 6}));
    ASSERT_EQ(pool.passes[2].ranges.size(), 1u);
    EXPECT_EQ(pool.passes[2].ranges[0].triangles, 3);

    // Mark the built buffer: an unchanged frame leaves the mark, a changed one rebuilds.
    void* data = nullptr;
    pool.passes[2].indices->Lock(0, 2, &data, 0);
    *static_cast<uint16_t*>(data) = 77;
    pool.passes[2].indices->Unlock();
    frame(true);
    EXPECT_EQ(passIndices()[0], 77);
    frame(false);
    EXPECT_EQ(passIndices()[0], 0);
    EXPECT_EQ(pool.passes[2].ranges[0].triangles, 2);
    EXPECT_TRUE(group.registrations[2].empty());
    EXPECT_EQ(group.previous[2].size(), 1u);
}

TEST_F(GroupMesh, AMeshDestroyedWhileRegisteredLeavesNoRegistrationBehind)
{
    MeshRef kept = Quads({2});
    MeshRef gone = Quads({1}, "/t/wood", 1);
    eGroupMesh::PoolMesh(*kept, eGroupMesh::ModeAdd, eContext());
    eGroupMesh::PoolMesh(*gone, eGroupMesh::ModeAdd, eContext());
    eGroup& group = *kept->GetSubMeshes()[0].group;
    ASSERT_EQ(gone->GetSubMeshes()[0].group, &group);
    const eMultiMesh::eSubMesh* goneSubMesh = &gone->GetSubMeshes()[0];
    auto names = [&](const std::vector<eGroupMesh::eRegistration>& list) {
        return std::count_if(list.begin(), list.end(), [&](const auto& r) { return r.subMesh == goneSubMesh; });
    };
    // Last frame drew both; this frame both are registered, then one mesh goes.
    eGroupMesh::RegisterPooled(*kept, 0x4, 10);
    eGroupMesh::RegisterPooled(*gone, 0x4, 20);
    eGroupMesh::DrawGroups(nullptr);
    eGroupMesh::RegisterPooled(*kept, 0x4, 10);
    eGroupMesh::RegisterPooled(*gone, 0x4, 20);
    gone.Reset();
    // Nothing names the freed sub-mesh: the draw reads no freed memory and
    // no later sub-mesh at the same address passes for it.
    EXPECT_EQ(names(group.registrations[2]), 0);
    EXPECT_EQ(names(group.previous[2]), 0);
    ASSERT_EQ(group.registrations[2].size(), 1u);
    eGroupMesh::DrawGroups(nullptr);
    ASSERT_EQ(group.buffers[0]->passes[2].ranges.size(), 1u);
    EXPECT_EQ(group.buffers[0]->passes[2].ranges[0].triangles, 2);
}

// A stale item compacted away while registered takes its registrations with
// it, as a removal does: none outlives its item.
TEST_F(GroupMesh, AStaleItemCompactedAwayLeavesNoRegistrationBehind)
{
    MeshRef a = Quads({2});
    MeshRef c = Quads({1}, "/t/wood", 1);
    eGroupMesh::PoolMesh(*a, eGroupMesh::ModeAdd, eContext());
    eGroupMesh::PoolMesh(*c, eGroupMesh::ModeAdd, eContext());
    eGroup& group = *a->GetSubMeshes()[0].group;
    const eMultiMesh::eSubMesh* stale = &a->GetSubMeshes()[0];
    eGroupMesh::RegisterPooled(*a, 0x4, 10);
    eGroupMesh::PoolMesh(*a, eGroupMesh::ModeStale, eContext());
    eGroupMesh::PoolMesh(*c, eGroupMesh::ModeRemove, eContext());
    MeshRef d = Quads({1}, "/t/wood", 2);
    eGroupMesh::PoolMesh(*d, eGroupMesh::ModeAdd, eContext()); // compacts
    EXPECT_EQ(a->GetSubMeshes()[0].group, nullptr);
    for (int pass = 0; pass < eGroupMesh::kPassCount; ++pass)
        for (const eGroupMesh::eRegistration& registration : group.registrations[pass])
            EXPECT_NE(registration.subMesh, stale) << "pass " << pass;
    a.Reset();
    eGroupMesh::RegisterPooled(*d, 0x4, 20);
    eGroupMesh::DrawGroups(nullptr);
    ASSERT_EQ(group.buffers[0]->passes[2].ranges.size(), 1u);
    EXPECT_EQ(group.buffers[0]->passes[2].ranges[0].triangles, 1) << "d alone is drawn";
}

TEST_F(GroupMesh, ClearingThePoolLetsGoOfItsMeshes)
{
    MeshRef mesh = Quads({1});
    eGroupMesh::PoolMesh(*mesh, eGroupMesh::ModeAdd, eContext());
    ASSERT_NE(mesh->GetSubMeshes()[0].group, nullptr);
    eGroupMesh::ClearGroups();
    EXPECT_TRUE(eGroupMesh::Groups().empty());
    EXPECT_EQ(mesh->GetSubMeshes()[0].group, nullptr);
    EXPECT_EQ(mesh->GetSubMeshes()[0].item, -1);
}

TEST_F(GroupMesh, PoolDeclarationsFollowTheDeviceEvents)
{
    Render::RegisterPoolDeclarations();
    eEventMessage(103).Send();
    for (int i = 0; i < Render::PoolDeclarationCount; ++i)
        EXPECT_EQ(Render::PoolDeclaration(i), nullptr);
    eEventMessage(104).Send();
    std::vector<Gfx::eVertexDeclaration*> first;
    for (int i = 0; i < Render::PoolDeclarationCount; ++i) {
        ASSERT_NE(Render::PoolDeclaration(i), nullptr);
        first.push_back(Render::PoolDeclaration(i));
        first.back()->AddRef();
    }
    eEventMessage(103).Send();
    eEventMessage(104).Send();
    for (int i = 0; i < Render::PoolDeclarationCount; ++i) {
        ASSERT_NE(Render::PoolDeclaration(i), nullptr);
        // The first four were released: only this test's reference is left.
        EXPECT_EQ(first[size_t(i)]->RefCount(), 1u);
        first[size_t(i)]->Release();
    }
    Render::UnregisterPoolDeclarations();
    EXPECT_EQ(Render::PoolDeclaration(0), nullptr);
}
