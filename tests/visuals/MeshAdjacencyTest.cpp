// Triangle adjacency: neighbours across shared and open edges, winding,
// the position tolerance, crowded edges, triangles outside the buffers,
// and the mesh's one shared adjacency.
#include "MeshTestSupport.h"

#include "visuals/eMeshAdjacency.h"

#include <algorithm>
#include <random>

using namespace MeshTest;

namespace {

// Marks an edge without a neighbour. In the lists below, entry t * 3 + k belongs to the edge of
// triangle t that runs from corner k to corner (k + 1) % 3.
constexpr uint16_t N = eMultiMesh::eAdjacency::kNone;

struct eCase
{
    const char* what;
    std::vector<Vector3> positions;
    std::vector<uint16_t> indices;
    // Each range is a first triangle and a triangle count, not index positions: {1, 1} is the one
    // triangle whose corners start at index 3.
    std::vector<Visuals::eAdjacencyRange> ranges;
    std::vector<uint16_t> expected;
};

std::vector<uint16_t> Build(const eCase& c, int32_t& triangles)
{
    std::vector<float> xyz;
    for (const Vector3& p : c.positions)
        xyz.insert(xyz.end(), {p.x, p.y, p.z});
    // The input keeps plain pointers into xyz and c.indices, so both have to outlive the
    // BuildAdjacency call; the result goes to a vector of its own.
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

// p0 to p3 are the corners of a unit square at z = 0, cut along p1-p2 into two triangles; p4 lies
// above p3 and gives that edge a third triangle.
const Vector3 p0(0, 0, 0), p1(1, 0, 0), p2(0, 1, 0), p3(1, 1, 0), p4(1, 1, 1);

} // namespace

TEST(MeshAdjacency, NeighboursAcrossEdgesRunTheOtherWay)
{
    // The tolerance lies between the two: offsets of 0.000005 on every axis still count as the
    // same place, 0.00002 on x alone does not.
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
        {"0 and -0 are one coordinate", {p0, p1, p2, p3, Vector3(-0.0f, 1, -0.0f)}, {0, 1, 2, 4, 1, 3}, {{0, 2}},
         {N, 1, N, 0, N, N}},
        // x values 0, 0.000008 and 0.000016 chain: each is close to the next, the ends are not.
        {"positions chained closer than the tolerance",
         {p0, p2, Vector3(0.000008f, 0, 0), Vector3(0.000008f, 1, 0), Vector3(-1, 0.5f, 0), Vector3(1, 0.5f, 0),
          Vector3(0.000016f, 5, 0), Vector3(0.000016f, 6, 0), Vector3(1, 5, 0)},
         {0, 1, 4, 3, 2, 5, 6, 7, 8},
         {{0, 3}},
         {1, N, N, 0, N, N, N, N, N}},
        // Triangle 0 fills the key of 0-1 with itself twice, so only triangle 1 finds it there.
        {"a triangle with a repeated corner", {p0, p1, p2}, {0, 0, 1, 1, 0, 2}, {{0, 2}}, {N, N, N, 0, N, N}},
    };
    for (const eCase& c : cases) {
        int32_t triangles = -1;
        EXPECT_EQ(Build(c, triangles), c.expected) << c.what;
        // Left-out triangles keep their three entries: one real triangle plus a range past the
        // buffer gives a count of 2 and six entries, all N.
        EXPECT_EQ(size_t(triangles) * 3, c.expected.size()) << c.what;
    }
}

TEST(MeshAdjacency, AClosedBoxHasANeighbourAcrossEveryEdge)
{
    // The crate's planks: six faces of four vertices each, split at every
    // corner, so only positions join the faces.
    std::vector<Vector3> positions;
    std::vector<uint16_t> indices;
    // All faces wind the same way round the box, so two faces meeting at an edge run along it in
    // opposite directions, which the adjacency needs to join them.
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

// The neighbours found edge by edge, searching every recorded edge: what
// the ordered edge map gives when closeness within the tolerance groups
// the positions cleanly.
std::vector<uint16_t> SearchNeighbours(const eCase& c)
{
    auto same = [](const Vector3& a, const Vector3& b) { return Visuals::EdgeCompare(a, b) == 0; };
    // k may be 3, which wraps to corner 0 and closes the triangle: edge 2 runs from corner 2 to
    // corner 0.
    auto corner = [&](size_t t, size_t k) { return c.positions[c.indices[t * 3 + k % 3]]; };
    struct eRecord
    {
        Vector3 greater, lesser;
        std::vector<size_t> triangles; // the first two
    };
    std::vector<eRecord> records;
    auto find = [&](const Vector3& a, const Vector3& b) -> eRecord* {
        for (eRecord& r : records)
            if (same(r.greater, a) && same(r.lesser, b))
                return &r;
        return nullptr;
    };
    // Puts the greater end first whichever way the edge runs, so edge 1-2 of one triangle and 2-1
    // of the next reach the same record. Ends that compare equal keep the order given.
    auto key = [](const Vector3& p, const Vector3& q) {
        return Visuals::EdgeCompare(p, q) >= 0 ? std::pair(p, q) : std::pair(q, p);
    };
    size_t total = 0;
    for (const Visuals::eAdjacencyRange& range : c.ranges) {
        total += size_t(range.count);
        for (int j = 0; j < range.count; ++j)
            for (size_t k = 0; k < 3; ++k) {
                const size_t t = size_t(range.first + j);
                const auto [a, b] = key(corner(t, k), corner(t, k + 1));
                eRecord* r = find(a, b);
                if (!r)
                    r = &records.emplace_back(eRecord{a, b, {}});
                // A later triangle is not recorded, so the first two never find it, though it can
                // still find one of them. A triangle with a repeated corner can take both places
                // itself.
                if (r->triangles.size() < 2)
                    r->triangles.push_back(t);
            }
    }
    // Indexed by triangle number, so the ranges have to cover triangles 0 to total - 1 without a
    // gap.
    std::vector<uint16_t> out(total * 3, N);
    for (size_t t = 0; t < total; ++t)
        for (size_t k = 0; k < 3; ++k) {
            const Vector3 from = corner(t, k), to = corner(t, k + 1);
            const auto [a, b] = key(from, to);
            std::vector<size_t> gathered;
            // With ends well apart only the first order finds a record. Ends within the tolerance
            // can match in both orders, and one record holding two triangles is then gathered
            // twice: four entries, so the edge stays open.
            for (const eRecord* r : {find(a, b), find(b, a)})
                if (r)
                    gathered.insert(gathered.end(), r->triangles.begin(), r->triangles.end());
            if (gathered.size() > 2)
                continue;
            // The later record is tried first. For the third triangle on edge 1-2 that is triangle
            // 1, which runs the same way and is passed over, then triangle 0, which joins.
            for (size_t i = gathered.size(); i-- > 0;) {
                const size_t h = gathered[i];
                bool joined = false;
                for (size_t m = 0; m < 3 && h != t && !joined; ++m)
                    joined = same(corner(h, m), to) && same(corner(h, m + 1), from);
                if (joined) {
                    out[t * 3 + k] = uint16_t(h);
                    break;
                }
            }
        }
    return out;
}

} // namespace

TEST(MeshAdjacency, RandomMeshesMatchAnEdgeByEdgeSearch)
{
    // Corners on a small lattice, some split a little within the tolerance
    // or given -0: shared, open, crowded and degenerate edges all occur.
    std::mt19937 random(11);
    // Gives 0 to n - 1; n must be above 0 because of the modulo.
    auto pick = [&](int n) { return int(random() % uint32_t(n)); };
    int joined = 0;
    for (int trial = 0; trial < 300; ++trial) {
        eCase c{"random", {}, {}, {}, {}};
        const int vertices = 3 + pick(30);
        for (int i = 0; i < vertices; ++i) {
            float xyz[3];
            for (float& f : xyz) {
                // Two copies of a lattice point differ by about 0.000008 at most on an axis,
                // inside the tolerance, while lattice points are 1 apart, so closeness groups them
                // cleanly as SearchNeighbours needs.
                f = float(pick(3)) + 0.000004f * float(pick(3) - 1);
                if (f == 0.0f && pick(2))
                    f = -0.0f;
            }
            c.positions.emplace_back(xyz[0], xyz[1], xyz[2]);
        }
        const int triangles = 1 + pick(40);
        for (int i = 0; i < 3 * triangles; ++i)
            c.indices.push_back(uint16_t(pick(vertices)));
        // Splits the triangles into consecutive ranges with no gap or overlap; the loop condition
        // keeps pick's argument at 1 or more.
        for (int first = 0; first < triangles;) {
            const int count = 1 + pick(triangles - first);
            c.ranges.push_back({first, count});
            first += count;
        }
        int32_t count = 0;
        const std::vector<uint16_t> built = Build(c, count);
        ASSERT_EQ(built, SearchNeighbours(c)) << trial;
        joined += int(std::count_if(built.begin(), built.end(), [](uint16_t n) { return n != N; }));
    }
    // Without this the comparison would also pass if neither side joined anything.
    EXPECT_GT(joined, 1000); // the meshes do join
}

namespace {
class MeshAdjacencyOfMeshes : public eMeshFixture
{
};
} // namespace

TEST_F(MeshAdjacencyOfMeshes, BuiltOnceAndSharedByCopies)
{
    // The stride of 24 differs from the packed 12 used above, so the build has to step by the
    // mesh's own stride.
    eVertexBytes v(24);
    v.Vertex({0, 0, 0, 0, 0, 1}).Vertex({1, 0, 0, 0, 0, 1}).Vertex({0, 1, 0, 0, 0, 1}).Vertex({1, 1, 0, 0, 0, 1});
    MeshFile::eWriter w;
    w.SubMesh(Record(0x12, 0, 2)).Vertices(v.count, v.stride, 0, v.bytes.data()).Indices({0, 1, 2, 2, 1, 3});
    MeshRef mesh = Read(w.bytes);
    // Nothing is built on reading; the first GetAdjacency does it and later calls return the same
    // object.
    EXPECT_FALSE(mesh->HasAdjacency());
    eMultiMesh::eAdjacency* adjacency = mesh->GetAdjacency();
    ASSERT_NE(adjacency, nullptr);
    EXPECT_EQ(adjacency->triangleCount, 2);
    EXPECT_EQ(adjacency->neighbours, (std::vector<uint16_t>{N, 1, N, 0, N, N}));
    EXPECT_EQ(mesh->GetAdjacency(), adjacency);
    MeshRef copy = MeshRef::Adopt(static_cast<ePolyMesh*>(mesh->Acquire(eResource::AcquireCopy)));
    EXPECT_NE(copy.Get(), mesh.Get());
    EXPECT_EQ(copy->GetAdjacency(), adjacency);
    // One reference for each mesh; the plain pointer held here counts for none.
    EXPECT_EQ(adjacency->GetRefCount(), 2);
}
