// Triangle adjacency: neighbours across shared and open edges, winding,
// the position tolerance, crowded edges, triangles outside the buffers,
// and the mesh's one shared adjacency.
#include "MeshTestSupport.h"

#include "visuals/eMeshAdjacency.h"

using namespace MeshTest;

namespace {

constexpr uint16_t N = eMultiMesh::eAdjacency::kNone;

struct eCase
{
    const char* what;
    std::vector<Vector3> positions;
    std::vector<uint16_t> indices;
    std::vector<Visuals::eAdjacencyRange> ranges;
    std::vector<uint16_t> expected;
};

std::vector<uint16_t> Build(const eCase& c, int32_t& triangles)
{
    std::vector<float> xyz;
    for (const Vector3& p : c.positions)
        xyz.insert(xyz.end(), {p.x, p.y, p.z});
    Visuals::eAdjacencyInput input;
    input.vertices = reinterpret_cast<const uint8_t*>(xyz.data());
    input.vertexCount = int32_t(c.positions.size());
    input.stride = 12;
    input.indices = c.indices.data();
    input.indexCount = int32_t(c.indices.size());
    std::vector<uint16_t> neighbours;
    Visuals::BuildAdjacency(input, c.ranges, neighbours, triangles);
    return neighbours;
}

const Vector3 p0(0, 0, 0), p1(1, 0, 0), p2(0, 1, 0), p3(1, 1, 0), p4(1, 1, 1);

} // namespace

TEST(MeshAdjacency, NeighboursAcrossEdgesRunTheOtherWay)
{
    const Vector3 near(0.000005f, 0.000005f, 0.000005f);
    const Vector3 far(0.00002f, 0, 0);
    const eCase cases[] = {
        {"two triangles sharing edge 1-2 in opposite directions",
         {p0, p1, p2, p3},
         {0, 1, 2, 2, 1, 3},
         {{0, 2}},
         {N, 1, N, 0, N, N}},
        {"the same winding on the shared edge", {p0, p1, p2, p3}, {0, 1, 2, 1, 2, 3}, {{0, 2}}, {N, N, N, N, N, N}},
        {"split vertices within the tolerance",
         {p0, p1, p2, p3, p2 + near, p1 + near},
         {0, 1, 2, 4, 5, 3},
         {{0, 2}},
         {N, 1, N, 0, N, N}},
        {"split vertices beyond the tolerance",
         {p0, p1, p2, p3, p2 + far, p1},
         {0, 1, 2, 4, 5, 3},
         {{0, 2}},
         {N, N, N, N, N, N}},
        // The third is not recorded for the edge: the first two keep each
        // other, and the third finds the first across its own edge.
        {"a third triangle on a used edge",
         {p0, p1, p2, p3, p4},
         {0, 1, 2, 2, 1, 3, 2, 1, 4},
         {{0, 3}},
         {N, 1, N, 0, N, N, 0, N, N}},
        {"sub-meshes numbered by their place in the index buffer",
         {p0, p1, p2, p3},
         {0, 1, 2, 2, 1, 3},
         {{0, 1}, {1, 1}},
         {N, 1, N, 0, N, N}},
        {"a triangle naming a vertex that is not there is left out",
         {p0, p1, p2, p3},
         {0, 1, 2, 2, 1, 9},
         {{0, 2}},
         {N, N, N, N, N, N}},
        {"a sub-mesh past the index buffer is left out", {p0, p1, p2}, {0, 1, 2}, {{0, 1}, {5, 1}}, {N, N, N, N, N, N}},
    };
    for (const eCase& c : cases) {
        int32_t triangles = -1;
        EXPECT_EQ(Build(c, triangles), c.expected) << c.what;
        EXPECT_EQ(size_t(triangles) * 3, c.expected.size()) << c.what;
    }
}

TEST(MeshAdjacency, AClosedBoxHasANeighbourAcrossEveryEdge)
{
    // The crate's planks: six faces of four vertices each, split at every
    // corner, so only positions join the faces.
    std::vector<Vector3> positions;
    std::vector<uint16_t> indices;
    const int faces[6][4][3] = {{{1, 0, 0}, {1, 1, 0}, {1, 1, 1}, {1, 0, 1}}, {{0, 1, 0}, {0, 0, 0}, {0, 0, 1}, {0, 1, 1}},
                                {{1, 1, 0}, {0, 1, 0}, {0, 1, 1}, {1, 1, 1}}, {{0, 0, 0}, {1, 0, 0}, {1, 0, 1}, {0, 0, 1}},
                                {{0, 0, 1}, {1, 0, 1}, {1, 1, 1}, {0, 1, 1}}, {{0, 1, 0}, {1, 1, 0}, {1, 0, 0}, {0, 0, 0}}};
    for (const auto& face : faces) {
        const uint16_t base = uint16_t(positions.size());
        for (const auto& corner : face)
            positions.emplace_back(float(corner[0]), float(corner[1]), float(corner[2]));
        indices.insert(indices.end(), {base, uint16_t(base + 1), uint16_t(base + 2), base, uint16_t(base + 2),
                                       uint16_t(base + 3)});
    }
    const eCase box{"box", positions, indices, {{0, 12}}, {}};
    int32_t triangles = 0;
    const std::vector<uint16_t> neighbours = Build(box, triangles);
    ASSERT_EQ(triangles, 12);
    for (size_t i = 0; i < neighbours.size(); ++i) {
        ASSERT_NE(neighbours[i], N) << i;
        // Adjacency goes both ways.
        const uint16_t h = neighbours[i];
        const uint16_t t = uint16_t(i / 3);
        const bool back = neighbours[h * 3u] == t || neighbours[h * 3u + 1] == t || neighbours[h * 3u + 2] == t;
        EXPECT_TRUE(back) << t << " -> " << h;
    }
}

namespace {
class MeshAdjacencyOfMeshes : public eMeshFixture
{
};
} // namespace

TEST_F(MeshAdjacencyOfMeshes, BuiltOnceAndSharedByCopies)
{
    eVertexBytes v(24);
    v.Vertex({0, 0, 0, 0, 0, 1}).Vertex({1, 0, 0, 0, 0, 1}).Vertex({0, 1, 0, 0, 0, 1}).Vertex({1, 1, 0, 0, 0, 1});
    MeshFile::eWriter w;
    w.SubMesh(Record(0x12, 0, 2)).Vertices(v.count, v.stride, 0, v.bytes.data()).Indices({0, 1, 2, 2, 1, 3});
    MeshRef mesh = Read(w.bytes);
    EXPECT_FALSE(mesh->HasAdjacency());
    eMultiMesh::eAdjacency* adjacency = mesh->GetAdjacency();
    ASSERT_NE(adjacency, nullptr);
    EXPECT_EQ(adjacency->triangleCount, 2);
    EXPECT_EQ(adjacency->neighbours, (std::vector<uint16_t>{N, 1, N, 0, N, N}));
    EXPECT_EQ(mesh->GetAdjacency(), adjacency);
    MeshRef copy = MeshRef::Adopt(static_cast<ePolyMesh*>(mesh->Acquire(eResource::AcquireCopy)));
    EXPECT_NE(copy.Get(), mesh.Get());
    EXPECT_EQ(copy->GetAdjacency(), adjacency);
    EXPECT_EQ(adjacency->GetRefCount(), 2);
}
