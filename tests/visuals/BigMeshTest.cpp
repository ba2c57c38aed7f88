// The big mesh: reading and writing with and without the stored grid, the
// cell grid against brute force over every triangle, the end step's
// conversions and warnings, one malformed file per check the reader makes,
// the editing operations and compaction.
#include "BigMeshFixtures.h"

#include "io/eIOStreamMemory.h"
#include "render/eMeshMaterials.h"

#include <algorithm>
#include <map>
#include <set>

using namespace MeshTest;

namespace {

// Builds small meshes from specs, reads them through ReadBig, changes or saves them and reads the
// bytes back. The two Expect helpers recompute cell lists and cell boxes from the triangles alone,
// so they can judge a grid after reading as well as after compaction. Removing a triangle only
// flags its group entry and takes it out of its cell; vertices and indices stay until Compact
// runs. Tests that count triangles, vertices or groups depend on that difference.
class BigMesh : public eMeshFixture
{
protected:
    void SetUp() override
    {
        eMeshFixture::SetUp();
        for (const char* texture : {"/t/ground", "/t/grass", "/t/dirt", "/t/wall"})
            PutTexture(texture);
    }

    // Returns the whole file including its four leading bytes "BPLY"; ReadBig expects the chunks
    // alone, so callers cut those off with substr(4). The compact form is not a pure read: it
    // compacts the given mesh before writing, and later checks on that mesh see the result.
    static std::string Saved(eBigMesh& mesh, bool compact = false)
    {
        IO::eMemoryStream out;
        if (compact)
            mesh.SaveCompact(out);
        else
            mesh.Save(out);
        return std::string(reinterpret_cast<const char*>(out.GetData()), size_t(out.GetLength()));
    }

    // The grid's answer for every cell against the centroids of all live triangles.
    static void ExpectCellsHoldTheirCentroids(const eBigMesh& mesh)
    {
        const eBigMesh::eGrid& grid = mesh.GetGrid();
        std::map<std::pair<int32_t, int32_t>, std::vector<int32_t>> expected;
        for (int32_t t = 0; t < mesh.GetTriangleCount(); ++t)
            if (IsLive(mesh, t))
                expected[CellOfPoint(mesh, CentroidOf(mesh, t))].push_back(t);
        for (int32_t y = grid.y0; y < grid.y1; ++y)
            for (int32_t x = grid.x0; x < grid.x1; ++x) {
                // The copy is sorted because the cells' order is not the subject here. A triangle
                // listed twice, or listed though removed, still makes the vectors differ.
                std::vector<int32_t> listed = grid.Cell(x, y).triangles;
                std::sort(listed.begin(), listed.end());
                EXPECT_EQ(listed, (expected[{x, y}])) << "cell " << x << ", " << y;
            }
    }

    static void ExpectCellBoxesAroundTheirCorners(const eBigMesh& mesh)
    {
        const eBigMesh::eGrid& grid = mesh.GetGrid();
        float lowest = 1e38f, highest = -1e38f;
        for (const eBigMesh::eCell& cell : grid.cells) {
            if (cell.triangles.empty()) {
                EXPECT_TRUE(Vector3::Equals(cell.box.min, Vector3()) && Vector3::Equals(cell.box.max, Vector3()));
                continue;
            }
            Box3 box;
            bool first = true;
            for (int32_t t : cell.triangles) {
                Vector3 corners[3];
                mesh.GetTriangle(t, corners);
                for (const Vector3& c : corners) {
                    // The box starts at the first corner and not at its default value, which could
                    // pull in a point that no triangle has. The heights below are gathered from
                    // filled cells only, so at least one cell must hold a triangle for them to
                    // mean anything.
                    if (first)
                        box = Box3(c, c);
                    box.AddPoint(c);
                    first = false;
                }
            }
            EXPECT_TRUE(Vector3::Equals(cell.box.min, box.min) && Vector3::Equals(cell.box.max, box.max));
            lowest = std::min(lowest, box.min.z);
            highest = std::max(highest, box.max.z);
        }
        EXPECT_EQ(grid.lowest, lowest);
        EXPECT_EQ(grid.highest, highest);
    }

    // Gives 9 x 7 = 63 vertices and 8 x 6 x 2 = 96 triangles, split evenly into two sub-meshes of
    // 48. The height varies with x and y, so cell boxes differ in z too.
    static eBigSpec Hills()
    {
        return GridSpec(8, 6, 100.0f, Vector2(-50.0f, -50.0f), 2,
                        [](float x, float y) { return 10.0f * std::sin(x * 0.01f) + 0.02f * y; });
    }
};

uint32_t Read32(const std::string& bytes, size_t at)
{
    // The offset into the string need not be a multiple of four, so the bytes are copied instead
    // of being read through a cast pointer.
    uint32_t v;
    std::memcpy(&v, bytes.data() + at, 4);
    return v;
}

void Write32(std::string& bytes, size_t at, uint32_t v)
{
    std::memcpy(bytes.data() + at, &v, 4);
}

} // namespace

TEST_F(BigMesh, AFileWithoutGridIsFiledByCentroidsAndSavesItsGrid)
{
    eBigSpec spec = Hills();
    spec.textures = {"/t/grass", "/t/dirt"};
    BigRef mesh = ReadBig(spec.Chunks());
    EXPECT_EQ(mesh->GetVertexCount(), 63);
    EXPECT_EQ(mesh->GetTriangleCount(), 96);
    EXPECT_EQ(mesh->GetVertexStride(), 36);
    EXPECT_EQ(mesh->GetVertexFormat(), 0x152u);
    // Sized to the vertices' plane extent, -50 to 750 by -50 to 550, in cells of 256.
    const eBigMesh::eGrid& grid = mesh->GetGrid();
    EXPECT_EQ(grid.cellSize, 256.0f);
    // The upper ends are exclusive: -50 / 256 rounds down to -1, while 750 / 256 and 550 / 256
    // both round down to 2 and give 3. That makes 4 x 4 cells.
    EXPECT_EQ((std::vector<int32_t>{grid.x0, grid.y0, grid.x1, grid.y1}), (std::vector<int32_t>{-1, -1, 3, 3}));
    ASSERT_EQ(grid.groups.size(), 96u);
    for (size_t t = 0; t < 96; ++t)
        EXPECT_EQ(grid.groups[t], t < 48 ? 0 : 1);
    ExpectCellsHoldTheirCentroids(*mesh);
    ExpectCellBoxesAroundTheirCorners(*mesh);
    EXPECT_TRUE(mesh->rebuildMark);
    EXPECT_TRUE(mesh->GetBasis().IsValid());

    // Two triangles removed, then saved with the grid and read back.
    Vector3 corners[3];
    // One triangle from each sub-mesh. The removed flag is added to the group entry and the
    // sub-mesh number stays readable under it, which is why 70 is expected as the flag combined
    // with 1 after the round trip.
    for (int32_t t : {5, 70}) {
        mesh->GetTriangle(t, corners);
        mesh->GetGrid().RemoveTriangle(corners, t);
    }
    const std::string file = Saved(*mesh);
    ASSERT_EQ(file.substr(0, 4), "BPLY");
    EXPECT_NE(file.find("InfG"), std::string::npos);
    BigRef again = ReadBig(file.substr(4));
    EXPECT_EQ(again->GetVertexBytes(), mesh->GetVertexBytes());
    // The indices of the two removed triangles are still written; only the group list in the grid
    // chunk tells that they are gone.
    EXPECT_EQ(again->GetIndices(), mesh->GetIndices());
    EXPECT_EQ(again->GetGrid().groups, mesh->GetGrid().groups);
    EXPECT_EQ(again->GetGrid().groups[5], eBigMesh::kRemoved);
    EXPECT_EQ(again->GetGrid().groups[70], eBigMesh::kRemoved | 1);
    for (size_t c = 0; c < grid.cells.size(); ++c)
        EXPECT_EQ(again->GetGrid().cells[c].triangles, grid.cells[c].triangles);
    ExpectCellsHoldTheirCentroids(*again);
    EXPECT_EQ(again->GetSubMeshes().size(), 2u);
    EXPECT_EQ(again->GetBasis().axisA.x, 64.0f);
    EXPECT_EQ(again->GetBasis().textureB.y, 1.0f);
}

TEST_F(BigMesh, AStoredGridKeepsItsRectangleAndGroups)
{
    // Triangles 1 and 2 trade sub-meshes through the group list; triangle 3
    // is stored removed. The rectangle reaches a cell beyond the vertices.
    eBigSpec spec = GridSpec(2, 1, 100.0f);
    spec.counts = {2, 2};
    spec.textures = {"/t/grass", "/t/dirt"};
    spec.grid = true;
    const int32_t rectangle[4] = {-1, 0, 1, 1};
    std::copy(rectangle, rectangle + 4, spec.rectangle);
    // By the counts, triangles 0 and 1 would belong to sub-mesh 0 and triangles 2 and 3 to
    // sub-mesh 1. The stored list says otherwise for 1 and 2, and the list must win.
    spec.groups = {0, 1, 0, uint16_t(1 | eBigMesh::kRemoved)};
    BigRef mesh = ReadBig(spec.Chunks());
    const eBigMesh::eGrid& grid = mesh->GetGrid();
    EXPECT_EQ((std::vector<int32_t>{grid.x0, grid.y0, grid.x1, grid.y1}), (std::vector<int32_t>{-1, 0, 1, 1}));
    EXPECT_EQ(grid.groups, spec.groups);
    // Every centroid lies in cell (0, 0); the removed triangle is in none.
    EXPECT_TRUE(grid.Cell(-1, 0).triangles.empty());
    EXPECT_EQ(grid.Cell(0, 0).triangles, (std::vector<int32_t>{0, 1, 2}));
}

TEST_F(BigMesh, CentroidsOutsideTheStoredRectangleAreFiledInItsNearestCell)
{
    eBigSpec spec = GridSpec(4, 1, 300.0f);
    spec.grid = true;
    // A single cell, x from 256 to 512, for a strip that runs from 0 to 1200. The centroids lie in
    // columns 0 to 4, so most of them fall outside and have to be clamped into column 1.
    const int32_t rectangle[4] = {1, 0, 2, 1};
    std::copy(rectangle, rectangle + 4, spec.rectangle);
    spec.groups.assign(8, 0);
    BigRef mesh = ReadBig(spec.Chunks());
    const eBigMesh::eGrid& grid = mesh->GetGrid();
    ASSERT_EQ(grid.cells.size(), 1u);
    EXPECT_EQ(grid.Cell(1, 0).triangles.size(), 8u);
    // Removal looks in the same clamped cell.
    Vector3 corners[3];
    mesh->GetTriangle(7, corners);
    // The centroid of triangle 7 lies beyond x = 1000. If removal did not clamp as filing does, it
    // would look outside the grid and leave the triangle listed.
    mesh->GetGrid().RemoveTriangle(corners, 7);
    EXPECT_EQ(grid.Cell(1, 0).triangles.size(), 7u);
    EXPECT_EQ(grid.groups[7], eBigMesh::kRemoved);
}

TEST_F(BigMesh, AnEmptySubMeshKeepsItsPlaceThroughSave)
{
    eBigSpec spec = GridSpec(2, 1, 50.0f);
    spec.counts = {2, 0, 2};
    spec.textures = {"/t/grass", "/t/dirt", "/t/wall"};
    BigRef mesh = ReadBig(spec.Chunks());
    ASSERT_EQ(mesh->GetSubMeshes().size(), 3u);
    // Number 1 is not used by any triangle, and the last two keep number 2. Dropping the empty
    // record would shift the later sub-meshes away from their group numbers.
    EXPECT_EQ(mesh->GetGrid().groups, (std::vector<uint16_t>{0, 0, 2, 2}));
    const std::string file = Saved(*mesh);
    // Written with the count -1 (the record's third word), kept 0 in memory.
    const size_t second = file.find("MESH", file.find("MESH") + 4);
    ASSERT_NE(second, std::string::npos);
    EXPECT_EQ(Read32(file, second + 12), 0xFFFFFFFFu);
    EXPECT_EQ(mesh->GetSubMeshes()[1].info->triangleCount, 0);
    BigRef again = ReadBig(file.substr(4));
    ASSERT_EQ(again->GetSubMeshes().size(), 3u);
    EXPECT_EQ(again->GetSubMeshes()[1].info->triangleCount, 0);
    EXPECT_EQ(again->GetGrid().groups, (std::vector<uint16_t>{0, 0, 2, 2}));
}

TEST_F(BigMesh, EverySubMeshRecordReadsBackAsWritten)
{
    // One triangle each: records whose flags announce a specular value, a
    // bump or specular map, a material name or a bone palette.
    using namespace MeshFile;
    struct Case
    {
        uint32_t flags;
        float specular;
        std::vector<std::string> names;
        std::vector<uint8_t> palette;
    };
    // No two cases have the same list of textures. Compaction merges sub-meshes with equal
    // textures, so a repeated list would make the compact file come back with fewer records than
    // expected. The 3 x 1 quads give exactly the six triangles that the six records need.
    const Case cases[] = {
        {SubMeshBump | SubMeshSpecular, 0.75f, {"/t/ground", "/t/grass", "/t/dirt"}, {}},
        {SubMeshSpecular, 0.25f, {"/t/dirt", "/t/wall"}, {}},
        {SubMeshBump, 0.0f, {"/t/grass", "/t/wall"}, {}},
        {SubMeshPalette, 0.0f, {"/t/wall"}, {0, 0}},
        {SubMeshMaterialName, 0.0f, {"/t/grass"}, {}},
        {0, 0.0f, {"/t/ground"}, {}},
    };
    const eBigSpec grid = GridSpec(3, 1, 50.0f);
    MeshFile::eWriter w;
    for (size_t s = 0; s < std::size(cases); ++s) {
        eSubMeshRecord record = Record(0x152, uint32_t(s), 1, cases[s].flags, cases[s].names);
        record.specular = cases[s].specular;
        record.palette = cases[s].palette;
        w.SubMesh(record);
    }
    eVertexBytes v(36);
    for (const Vector3& p : grid.positions)
        v.Vertex({p.x, p.y, p.z, 0, 0, 1}, {0xFFFFFFFFu}, {0, 0});
    w.BigVertices(v.count, v.stride, v.bytes.data()).WideIndices(grid.indices);
    BigRef mesh = ReadBig(w.bytes);
    // The reference is the mesh as it stands at the time of the call, while the specular value is
    // checked against the case itself, so a value lost already on the first read is noticed too.
    auto expectSame = [&](const eBigMesh& read, const char* how) {
        SCOPED_TRACE(how);
        ASSERT_EQ(read.GetSubMeshes().size(), std::size(cases));
        for (size_t s = 0; s < std::size(cases); ++s) {
            const eMultiMesh::eSubMesh& a = mesh->GetSubMeshes()[s];
            const eMultiMesh::eSubMesh& b = read.GetSubMeshes()[s];
            EXPECT_EQ(b.info->flags, a.info->flags) << s;
            EXPECT_EQ(b.info->specular, cases[s].specular) << s;
            EXPECT_EQ(b.info->palette, a.info->palette) << s;
            EXPECT_EQ(b.info->triangleCount, 1) << s;
            ASSERT_TRUE(a.material && b.material) << s;
            EXPECT_EQ(Render::MaterialTexturePaths(*b.material), Render::MaterialTexturePaths(*a.material)) << s;
        }
    };
    expectSame(*ReadBig(Saved(*mesh).substr(4)), "saved");
    // This comes last because the compact save changes the mesh that both comparisons use as
    // reference.
    expectSame(*ReadBig(Saved(*mesh, true).substr(4)), "saved compact");
}

TEST_F(BigMesh, TwoTextureSetsAreDroppedWithAWarning)
{
    PutTexture("/t/detail");
    // Position, normal, colour and two texture sets: 44 bytes.
    eVertexBytes v(44);
    v.Vertex({0, 0, 0, 0, 0, 1}, {0xFF102030u}, {0.0f, 0.0f, 5.0f, 5.0f});
    v.Vertex({10, 0, 0, 0, 0, 1}, {0xFF102030u}, {1.0f, 0.0f, 6.0f, 5.0f});
    v.Vertex({0, 10, 0, 0, 0, 1}, {0xFF102030u}, {0.0f, 1.0f, 5.0f, 6.0f});
    MeshFile::eWriter w;
    w.SubMesh(Record(0x252, 0, 1, 0, {"/t/grass", "/t/detail"}));
    w.BigVertices(v.count, v.stride, v.bytes.data()).WideIndices({0, 1, 2});
    TestSupport::LogCapture log;
    BigRef mesh = ReadBig(w.bytes);
    EXPECT_TRUE(log.Contains("BigMesh structure is obsolete. Resave map.", 2));
    EXPECT_EQ(mesh->GetVertexStride(), 36);
    EXPECT_EQ(mesh->GetVertexFormat(), 0x152u);
    EXPECT_EQ(mesh->GetVertexBytes().size(), 3u * 36u);
    EXPECT_EQ(mesh->GetSubMeshes()[0].info->format, 0x152u);
    EXPECT_TRUE(mesh->GetSubMeshes()[0].info->flags & MeshFile::SubMeshTwoTextures);
    // Each vertex keeps its first 36 bytes: the first texture set survives.
    for (uint32_t i = 0; i < 3; ++i)
        EXPECT_EQ(mesh->GetVertexBytes()[i * 36], uint8_t(v.bytes[i * 44])) << i;
    // Byte 28 of a vertex is its first texture coordinate, after 24 bytes of position and normal
    // and 4 of colour. Vertex 1 now starts at 36, no longer at 44, and must show 1 from the first
    // set; 6 would mean that the second set was kept.
    EXPECT_EQ(At<float>(mesh->GetVertexBytes(), 36 + 28), 1.0f);
    EXPECT_EQ(At<uint32_t>(mesh->GetVertexBytes(), 2 * 36 + 24), 0xFF102030u);
}

TEST_F(BigMesh, AnUnevenBasisIsResetWithAWarningAndAZeroAxisIsNotSaved)
{
    eBigSpec spec = GridSpec(1, 1, 10.0f);
    spec.basis = false;
    std::string chunks = spec.Chunks();
    MeshFile::eWriter basis;
    const float uneven[12] = {1, 2, 10, 5, 3, 4, 0.5f, 0.25f, 2, 3, 1, 1};
    basis.Basis(uneven);
    TestSupport::LogCapture log;
    BigRef mesh = ReadBig(basis.bytes + chunks);
    EXPECT_TRUE(log.Contains("Invalid mesh basis!", 2));
    const eBigMesh::eBasis& b = mesh->GetBasis();
    // The reset keeps the x part of axis A and turns its y part into axis B, moving the origin to
    // match: origin y = 2 + 5 = 7, A = (10, 0), B = (0, -5). The texture side goes the same way:
    // 0.25 + 3 = 3.25, then (2, 0) and (0, -3). The stored axis B and texture B are not used.
    EXPECT_EQ(b.origin.y, 7.0f);
    EXPECT_TRUE(b.axisA.x == 10.0f && b.axisA.y == 0.0f && b.axisB.x == 0.0f && b.axisB.y == -5.0f);
    EXPECT_EQ(b.textureOrigin.y, 3.25f);
    EXPECT_TRUE(b.textureA.x == 2.0f && b.textureA.y == 0.0f && b.textureB.x == 0.0f && b.textureB.y == -3.0f);

    MeshFile::eWriter zero;
    // Axis A is (0, 0) here. Such a basis is read without a warning and kept as it is, but it
    // counts as invalid and the save leaves out its chunk.
    const float flat[12] = {0, 0, 0, 0, 0, 1, 0, 0, 1, 0, 0, 1};
    zero.Basis(flat);
    TestSupport::LogCapture quiet;
    BigRef invalid = ReadBig(zero.bytes + chunks);
    EXPECT_FALSE(quiet.Contains("Invalid mesh basis!"));
    EXPECT_FALSE(invalid->GetBasis().IsValid());
    EXPECT_EQ(invalid->GetBasis().axisB.y, 1.0f);
    EXPECT_EQ(Saved(*invalid).find("BAS2"), std::string::npos);
    EXPECT_NE(Saved(*mesh).find("BAS2"), std::string::npos);
}

TEST_F(BigMesh, MalformedFilesAreFatalErrorsNamingTheFile)
{
    const eBigSpec good = GridSpec(2, 2, 100.0f);
    const std::string chunks = good.Chunks();
    const size_t vert = chunks.find("VERT");
    const size_t ind4 = chunks.find("IND4");
    // The rectangle is given as x0, y0, x1, y1 with exclusive upper ends. All else stays as in the
    // good spec, so the expected message can only come from the grid under test.
    auto withGrid = [&](std::vector<int32_t> rect, std::vector<uint16_t> groups) {
        eBigSpec spec = good;
        spec.grid = true;
        std::copy(rect.begin(), rect.end(), spec.rectangle);
        spec.groups = std::move(groups);
        return spec.Chunks();
    };
    auto changed = [&](auto edit) {
        eBigSpec spec = good;
        edit(spec);
        return spec.Chunks();
    };
    auto patched = [&](size_t at, uint32_t value) {
        std::string bytes = chunks;
        // Overwrites one word and leaves the length alone. The cases use it for the stride, 8
        // bytes behind the start of the VERT tag, and for the index count directly behind the IND4
        // tag.
        Write32(bytes, at, value);
        return bytes;
    };
    struct Case
    {
        std::string bytes;
        const char* message;
    };
    const Case cases[] = {
        {withGrid({2, 0, 1, 3}, std::vector<uint16_t>(8, 0)), "rectangle (2, 0) to (1, 3) is empty or inverted"},
        {withGrid({0, 0, 0, 5}, std::vector<uint16_t>(8, 0)), "is empty or inverted"},
        {withGrid({0, 0, 2000, 2000}, std::vector<uint16_t>(8, 0)), "grid of 2000 x 2000 cells"},
        {withGrid({0, 0, 2, 2}, std::vector<uint16_t>(7, 0)), "group list of 7 entries for 8 triangles"},
        {withGrid({0, 0, 2, 2}, {0, 0, 0, 0, 0, 5, 0, 0}), "Triangle 5 names sub-mesh 5 of 1"},
        {changed([](eBigSpec& s) { s.indices[4] = 9; }), "Index 9 at 4 is not below the 9 vertices"},
        {changed([](eBigSpec& s) { s.positions[3].y = std::nanf(""); }), "vertex 3 lies at no finite position"},
        {changed([](eBigSpec& s) { s.positions[0].x = -3e9f; }), "Big mesh spans"},
        // A stored grid does not let the vertices spread wider than a grid can.
        {changed([](eBigSpec& s) {
             // The rectangle and the group list are valid by themselves, with one entry for each
             // of the 8 triangles, so the reading gets as far as the check of the vertices'
             // extent.
             s.positions[0].x = -3e9f;
             s.grid = true;
             s.rectangle[2] = s.rectangle[3] = 1;
             s.groups.assign(8, 0);
         }),
         "Big mesh spans"},
        {changed([](eBigSpec& s) { s.counts = {3}; }), "Sub-meshes cover 3 of the 8 triangles"},
        {chunks.substr(0, vert + 40), "Truncated \"VERT\" chunk"},
        {chunks.substr(0, ind4 + 10), "Truncated \"IND4\" chunk"},
        {patched(vert + 8, 8), "Vertex stride 8 in .PLY file"},
        {patched(ind4 + 4, 0x80000000u), "2147483648 indices"},
        {chunks + "XXXX", "Invalid chunk in .PLY file!"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        try {
            ReadBig(c.bytes, "/t/bad.ply");
            ADD_FAILURE() << "read without an error";
        } catch (const TestSupport::FatalError& e) {
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
            // The reader's frame of the debug stack names the file.
            EXPECT_NE(e.report.find("file \"/t/bad.ply\""), std::string::npos) << e.report;
        }
    }
    // A stride too small for the sub-meshes' format.
    eVertexBytes narrow(24);
    // These vertices hold position and normal only, 24 bytes, while the format named by the
    // sub-mesh also asks for a colour (4) and a texture set (8).
    for (int i = 0; i < 9; ++i)
        narrow.Vertex({float(i), float(i % 3), 0, 0, 0, 1});
    MeshFile::eWriter small;
    small.SubMesh(Record(0x152, 0, 8, 0, {"/t/ground"}));
    small.BigVertices(narrow.count, narrow.stride, narrow.bytes.data()).WideIndices(good.indices);
    EXPECT_FATAL(ReadBig(small.bytes, "/t/bad.ply"), "Vertex stride 24 below the 36 bytes of vertex format 0x152");
    // Sub-meshes out of order name the gap.
    MeshFile::eWriter gap;
    // The first record covers triangles 0 and 1, so the second would have to start at 2. Format
    // 0x12 fits the stride of 24, which keeps the stride check from answering first.
    gap.SubMesh(Record(0x12, 0, 2)).SubMesh(Record(0x12, 3, 5));
    eVertexBytes v(24);
    for (int i = 0; i < 9; ++i)
        v.Vertex({float(i), float(i % 3), 0, 0, 0, 1});
    gap.BigVertices(v.count, v.stride, v.bytes.data()).WideIndices(good.indices);
    EXPECT_FATAL(ReadBig(gap.bytes, "/t/bad.ply"), "Sub-mesh 1 starts at triangle 3; the sub-meshes before it end at 2");
}

TEST_F(BigMesh, AFileCutShortAnywhereIsRefusedNamingIt)
{
    // Every chunk kind: sub-meshes, basis, vertices, indices and the grid.
    eBigSpec spec = GridSpec(3, 2, 100.0f);
    spec.counts = {5, 7};
    spec.textures = {"/t/grass", "/t/dirt"};
    const std::string file = Saved(*ReadBig(spec.Chunks()));
    const size_t grid = file.find("InfG");
    ASSERT_NE(grid, std::string::npos);
    // Each length from the bare four leading bytes up to one byte less than the file is tried. The
    // grid is the last chunk, so a cut right before its tag leaves complete chunks, and the groups
    // then follow from the counts 5 and 7. Any other cut ends inside a chunk or lacks one.
    for (size_t length = 4; length < file.size(); ++length) {
        try {
            const BigRef read = ReadBig(file.substr(4, length - 4), "/t/short.ply");
            // Only the file without its grid is whole: the sub-meshes then say which triangle is whose.
            EXPECT_EQ(length, grid);
            EXPECT_EQ(read->GetTriangleCount(), 12);
        } catch (const TestSupport::FatalError& e) {
            EXPECT_NE(e.report.find("file \"/t/short.ply\""), std::string::npos) << length << ": " << e.report;
        }
    }
}

TEST_F(BigMesh, AMeshWithoutExtentHasAnEmptyGridAndStillSaves)
{
    eBigSpec spec = GridSpec(2, 1, 100.0f);
    for (Vector3& p : spec.positions)
        p = Vector3(7.0f, 7.0f, 1.0f);
    BigRef mesh = ReadBig(spec.Chunks());
    const eBigMesh::eGrid& grid = mesh->GetGrid();
    EXPECT_TRUE(grid.IsEmpty());
    EXPECT_EQ((std::vector<int32_t>{grid.x0, grid.y0, grid.x1, grid.y1}), (std::vector<int32_t>{0, 0, 0, 0}));
    EXPECT_EQ(grid.groups.size(), 4u);
    // An inverted range means that there are no cells, so a loop from x0 up to and including x1
    // does not run at all. The group list still has its 4 entries, since the triangles exist
    // without being filed.
    const eBigMesh::eCellRect rect = grid.GetCellRange(Box2(Vector2(0, 0), Vector2(10, 10)));
    EXPECT_LT(rect.x1, rect.x0);
    // The all-zero rectangle of the grid reads back.
    BigRef again = ReadBig(Saved(*mesh).substr(4));
    // The all-zero rectangle is the one empty rectangle shown to be accepted; (0, 0) to (0, 5) is
    // refused in the malformed files above.
    EXPECT_TRUE(again->GetGrid().IsEmpty());
    EXPECT_EQ(again->GetGrid().groups.size(), 4u);
}

TEST_F(BigMesh, RemovingKeepsTheOrderOfACellAndLeavesOtherListsAlone)
{
    // One cell holds all eight triangles of a small grid.
    BigRef mesh = ReadBig(GridSpec(2, 2, 50.0f).Chunks());
    eBigMesh::eGrid& grid = mesh->GetGrid();
    ASSERT_EQ(grid.cells.size(), 1u);
    const Box3 before = grid.cells[0].box;
    Vector3 corners[3];
    mesh->GetTriangle(2, corners);
    grid.RemoveTriangle(corners, 2);
    EXPECT_EQ(grid.cells[0].triangles, (std::vector<int32_t>{0, 1, 3, 4, 5, 6, 7}));
    // Again, or with the corners of another triangle: no list changes.
    grid.RemoveTriangle(corners, 2);
    EXPECT_EQ(grid.cells[0].triangles.size(), 7u);
    // Emptied, the cell keeps its box until the boxes are updated.
    for (int32_t t : {0, 1, 3, 4, 5, 6, 7}) {
        mesh->GetTriangle(t, corners);
        grid.RemoveTriangle(corners, t);
    }
    EXPECT_TRUE(grid.cells[0].triangles.empty());
    EXPECT_TRUE(Vector3::Equals(grid.cells[0].box.max, before.max));
    // The rectangle covers the whole mesh. Removal does not shrink a cell's box, so it may be
    // larger than its triangles until this call; a cell without triangles then gets the zero box.
    mesh->UpdateCellBoxes(Box2(Vector2(0, 0), Vector2(100, 100)));
    EXPECT_TRUE(Vector3::Equals(grid.cells[0].box.min, Vector3()) && Vector3::Equals(grid.cells[0].box.max, Vector3()));
}

TEST_F(BigMesh, CompactionKeepsTheLiveTrianglesAndMergesSameTextures)
{
    // Rows of grass, dirt and grass again: the third row joins the first.
    eBigSpec spec = GridSpec(4, 3, 100.0f, Vector2(), 3, [](float x, float y) { return x * 0.1f + y * 0.05f; });
    spec.textures = {"/t/grass", "/t/dirt", "/t/grass"};
    BigRef mesh = ReadBig(spec.Chunks());
    const std::string texture[3] = {"/t/grass", "/t/dirt", "/t/grass"};
    // Three quads of the first row go, and one triangle of each other row:
    // vertices 0, 1, 2 and 15 are used no more.
    Vector3 corners[3];
    // The rows hold triangles 0 to 7, 8 to 15 and 16 to 23. After this, 2 remain in the first, 7
    // in the second and 6 in the third, so grass ends with 2 + 6 = 8 and dirt with 7.
    for (int32_t t : {0, 1, 2, 3, 4, 5, 9, 17, 20}) {
        mesh->GetTriangle(t, corners);
        mesh->GetGrid().RemoveTriangle(corners, t);
    }
    using Triangle = std::pair<std::string, std::vector<float>>;
    // A triangle is described by its texture and its corners in order, not by its number, because
    // compaction renumbers triangles, vertices and sub-meshes. The caller passes the names that
    // fit the numbering of the moment; the multiset keeps equal triangles apart and ignores their
    // order.
    auto live = [](const eBigMesh& m, const std::string* names) {
        std::multiset<Triangle> out;
        for (int32_t t = 0; t < m.GetTriangleCount(); ++t) {
            if (!IsLive(m, t))
                continue;
            Vector3 c[3];
            m.GetTriangle(t, c);
            out.insert({names[m.GetGrid().groups[size_t(t)]],
                        {c[0].x, c[0].y, c[0].z, c[1].x, c[1].y, c[1].z, c[2].x, c[2].y, c[2].z}});
        }
        return out;
    };
    const std::multiset<Triangle> before = live(*mesh, texture);
    // Copied before compaction, because these slots are overwritten or cut off by it.
    const Vector3 ten = mesh->Position(10), last = mesh->Position(19), second = mesh->Position(18);

    mesh->Compact();
    ASSERT_EQ(mesh->GetSubMeshes().size(), 2u);
    const std::string after[2] = {"/t/grass", "/t/dirt"};
    EXPECT_EQ(Render::MaterialTexturePaths(*mesh->GetSubMeshes()[0].material), std::vector<std::string>{"/t/grass"});
    EXPECT_EQ(live(*mesh, after), before);
    EXPECT_EQ(mesh->GetTriangleCount(), 15);
    EXPECT_EQ(mesh->GetSubMeshes()[0].info->firstTriangle, 0);
    EXPECT_EQ(mesh->GetSubMeshes()[0].info->triangleCount, 8);
    EXPECT_EQ(mesh->GetSubMeshes()[1].info->firstTriangle, 8);
    EXPECT_EQ(mesh->GetSubMeshes()[1].info->triangleCount, 7);
    // The holes took the highest vertices; the others kept their numbers.
    EXPECT_EQ(mesh->GetVertexCount(), 16);
    std::vector<int> uses(size_t(mesh->GetVertexCount()), 0);
    for (uint32_t i : mesh->GetIndices())
        ++uses[i];
    EXPECT_EQ(std::count(uses.begin(), uses.end(), 0), 0);
    EXPECT_TRUE(Vector3::Equals(mesh->Position(10), ten));
    // Of 20 vertices the holes are 0, 1, 2 and 15. The last vertex, 19, goes to 0 and the one
    // before it, 18, to 1; the count ends at 16. Vertex 10 was in use and below the new end, so it
    // does not move.
    EXPECT_TRUE(Vector3::Equals(mesh->Position(0), last));
    EXPECT_TRUE(Vector3::Equals(mesh->Position(1), second));
    ExpectCellsHoldTheirCentroids(*mesh);
    ExpectCellBoxesAroundTheirCorners(*mesh);
    EXPECT_TRUE(mesh->rebuildMark);

    // The compact form has no grid and reads back to the same mesh.
    const std::string file = Saved(*mesh, true);
    EXPECT_EQ(file.find("InfG"), std::string::npos);
    BigRef again = ReadBig(file.substr(4));
    EXPECT_EQ(again->GetIndices(), mesh->GetIndices());
    EXPECT_EQ(again->GetVertexBytes(), mesh->GetVertexBytes());
    // The groups can be rebuilt without the grid chunk because each sub-mesh now owns one unbroken
    // run of triangles and none is flagged as removed.
    EXPECT_EQ(again->GetGrid().groups, mesh->GetGrid().groups);
}

TEST_F(BigMesh, CompactingAMeshWithEveryTriangleRemovedLeavesOneEmptySubMesh)
{
    eBigSpec spec = GridSpec(2, 2, 100.0f, Vector2(), 2);
    spec.textures = {"/t/grass", "/t/dirt"};
    BigRef mesh = ReadBig(spec.Chunks());
    Vector3 corners[3];
    for (int32_t t = 0; t < 8; ++t) {
        mesh->GetTriangle(t, corners);
        mesh->GetGrid().RemoveTriangle(corners, t);
    }
    // The compact save is what empties the mesh here; the checks that follow look at the mesh
    // itself, not at the file. One sub-mesh without triangles stays, and that form must be
    // readable again.
    const std::string file = Saved(*mesh, true);
    ASSERT_EQ(mesh->GetSubMeshes().size(), 1u);
    EXPECT_EQ(mesh->GetSubMeshes()[0].info->triangleCount, 0);
    EXPECT_EQ(mesh->GetVertexCount(), 0);
    EXPECT_EQ(mesh->GetIndexCount(), 0);
    EXPECT_TRUE(mesh->GetGrid().IsEmpty());
    BigRef again = ReadBig(file.substr(4));
    EXPECT_EQ(again->GetTriangleCount(), 0);
    EXPECT_EQ(again->GetSubMeshes().size(), 1u);
}

TEST_F(BigMesh, GrowingWhileLockedIsAFatalErrorNotAWriteIntoAMovedArray)
{
    BigRef mesh = ReadBig(GridSpec(1, 1, 10.0f).Chunks());
    {
        const eVideoMesh::eLocker lock(*mesh);
        // Growing the array can move it to other memory, and the pointer handed out by the lock
        // would then point at freed bytes. The refused call adds nothing: the count below is 4 + 3
        // = 7, not 10.
        EXPECT_FATAL(mesh->AddVertices(3), "added while the vertices are locked");
    }
    mesh->AddVertices(3);
    mesh->AddIndices(6);
    EXPECT_EQ(mesh->GetVertexCount(), 7);
    ASSERT_EQ(mesh->GetVertexBytes().size(), 7u * 36u);
    // The three new vertices start at byte 4 x 36 = 144 and are zeroed. The new indices are zero
    // as well, so until they are filled they all name vertex 0, which exists.
    EXPECT_TRUE(std::all_of(mesh->GetVertexBytes().begin() + 4 * 36, mesh->GetVertexBytes().end(),
                            [](uint8_t b) { return b == 0; }));
    EXPECT_EQ(mesh->GetIndexCount(), 12);
    EXPECT_EQ(mesh->GetIndices().back(), 0u);
}
