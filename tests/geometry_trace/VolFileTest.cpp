// ".VOL" loading: the prepared polyhedron, the face tree and every check of
// the reader on a malformed file.
#include "geometry/trace/ePolyhedron.h"
#include "io/eIOStreamMemory.h"
#include "io/eRepository.h"
#include "io/eResourceName.h"

#include "TestSupport.h"
#include "VolBuilder.h"
#include "core/XRnd.h"
#include "tests/fuzz/VolFuzzBody.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

using namespace TraceVolume;

namespace {

// Takes the bytes by value, so each call has its own writable buffer, which outlives the stream
// reading from it. The name stands in for a file path, and the malformed-file test expects to find
// it in the error text.
void LoadBytes(ePolyhedron& p, std::vector<uint8_t> bytes, const std::string& name)
{
    IO::eBufferStream stream(bytes.data(), uint32_t(bytes.size()), int64_t(bytes.size()));
    p.Load(stream, name);
}

// Counts the subtree recursively; a null child adds 0, so a lone leaf counts as 1 and a missing
// tree as 0.
size_t CountNodes(const FaceNode* node)
{
    return node ? 1 + CountNodes(node->front.get()) + CountNodes(node->back.get()) : 0;
}

} // namespace

TEST(VolFile, CubeFileRoundTrip)
{
    VolBuilder b = VolBuilder::Cube(1.0f, 50, -20, 7);
    const std::string path = (TestSupport::ScratchFolder("vol_roundtrip") / "cube.vol").string();
    {
        // The inner scope closes the stream, so the bytes are flushed to disk before Load opens
        // the file.
        std::ofstream out(path, std::ios::binary);
        out.write(reinterpret_cast<const char*>(b.bytes.data()), std::streamsize(b.bytes.size()));
    }
    // Maps the real scratch path to the key that Load is given below.
    IO::Repository::RegisterFile(path, IO::RepositoryKey("/volumes/cube.vol"));
    ePolyhedron p;
    p.Load("/volumes/cube.vol");
    // The registration is global, so it is dropped before the file it points to is deleted.
    IO::Repository::Reset();
    std::remove(path.c_str());

    ASSERT_EQ(p.GetFaces().size(), 12u);
    EXPECT_EQ(p.GetVertices().size(), 8u);
    // The edge is 2 * 1.0, so the volume is 2 * 2 * 2 = 8. The faces are wound into the solid, and
    // the sign must come out positive for that winding.
    EXPECT_NEAR(p.GetVolume(), 8.0f, 1e-3f);
    // Centred on the mean of inner points, which lie inside the cube.
    const Vector3 offset = p.GetCentreOffset();
    // The inner points lie within 1 of the cube's centre on each axis, so their mean does too;
    // hence the wide tolerance.
    EXPECT_NEAR(offset.x, 50, 1);
    EXPECT_NEAR(offset.y, -20, 1);
    EXPECT_NEAR(offset.z, 7, 1);
    EXPECT_TRUE(p.GetBoundingBox().ContainsPoint(Vector3::Zero));
    EXPECT_NEAR(p.GetBoundingBox().max.x - p.GetBoundingBox().min.x, 2.0f, 1e-4f);
    EXPECT_EQ(p.GetInnerPoints().size(), 16u);
    for (const Vector3& q : p.GetInnerPoints())
        EXPECT_TRUE(p.GetBoundingBox().ContainsPoint(q));
    // Sides 1..6 became 0..5, two triangles each.
    for (size_t k = 0; k < 12; ++k)
        EXPECT_EQ(p.GetFaces()[k].side, int32_t(k / 2));
    // Coplanar triangles share a node: six nodes for a cube.
    EXPECT_EQ(CountNodes(p.GetTree()), 6u);
    EXPECT_EQ(p.GetTree()->faces.size(), 2u);
}

TEST(VolFile, SideBytesMapToSides)
{
    VolBuilder b = VolBuilder::Cube(1.0f);
    // Adds a second SIDE block after the cube's own; the values expected below are those of this
    // later block.
    b.Sides({0, 9, 1, 6, 7, 2, 3, 4, 5, 6, 255, 1});
    ePolyhedron p;
    LoadBytes(p, b.bytes, "sides.vol");
    // Bytes 1 to 6 become 0 to 5, 0 becomes -1, and anything above 6 (here 7, 9 and 255) falls
    // back to side 0.
    const int32_t want[12] = {-1, 0, 0, 5, 0, 1, 2, 3, 4, 5, 0, 0};
    for (size_t k = 0; k < 12; ++k)
        EXPECT_EQ(p.GetFaces()[k].side, want[k]) << k;
}

TEST(VolFile, AFaceAcrossANodePlaneGoesToBothSides)
{
    // Root face in z = 0; a second face spans z -1 .. 1; a third lies in z = 0 too.
    VolBuilder b;
    b.Vertices({0, 0, 0, 1, 0, 0, 0, 1, 0, 5, 5, -1, 6, 5, 1, 5, 6, 1, 3, 3, 0, 4, 3, 0, 3, 4, 0});
    b.Indices({0, 1, 2, 3, 4, 5, 6, 7, 8});
    b.Sides({1, 2, 3});
    ePolyhedron p;
    TestSupport::LogCapture log; // an open surface has no inside
    LoadBytes(p, b.bytes, "open.vol");
    const FaceNode* root = p.GetTree();
    ASSERT_NE(root, nullptr);
    // Faces 0 and 2 both lie in z = 0, so they share the root.
    EXPECT_EQ(root->faces.size(), 2u);
    ASSERT_TRUE(root->front && root->back);
    // The spanning face has one vertex at z = -1 and two at z = 1. It is not cut: both children
    // refer to the same face.
    EXPECT_EQ(root->front->faces[0], root->back->faces[0]);
    EXPECT_EQ(root->front->parent, root);
}

TEST(VolFile, MalformedFilesAreFatalAndNameTheFile)
{
    const VolBuilder cube = VolBuilder::Cube(1.0f);
    struct Case
    {
        const char* name;
        std::vector<uint8_t> bytes;
        const char* message;
    };
    // The chained calls return a reference to a temporary builder; taking it by value copies it
    // while it is still alive.
    auto with = [](VolBuilder b) { return b.bytes; };
    std::vector<uint8_t> truncatedId = cube.bytes;
    // A complete cube followed by two of the four bytes of a further block identifier.
    truncatedId.insert(truncatedId.end(), {'V', 'E'});
    // The count claims 3 vertices, which is 36 bytes, but only one vertex of 12 bytes follows.
    std::vector<uint8_t> shortVertices = with(VolBuilder().Id("VERT").U32(3).F(1).F(2).F(3));
    // Each row breaks one rule. In "negative.vol" the count 0xFFFFFFF0 reads as -16 when signed;
    // in "indexcount.vol" 6 indices need 12 bytes and 6 are present; in "badindex.vol" index 3 is
    // one past the last of 3 vertices. The builder writes the header word itself, so only the
    // first row fails on the header.
    const Case cases[] = {
        {"empty.vol", {1, 2}, "no header"},
        {"unknown.vol", with(VolBuilder().Id("NORM").U32(0)), "Invalid block in .VOL file!"},
        {"indexfirst.vol", with(VolBuilder().Indices({0, 1, 2}).Vertices({0, 0, 0, 1, 0, 0, 0, 1, 0})), "INDX block before VERT"},
        {"vertcount.vol", shortVertices, "Vertex count beyond the end"},
        {"negative.vol", with(VolBuilder().Id("VERT").U32(0xFFFFFFF0u)), "Negative count"},
        {"nocount.vol", with(VolBuilder().Id("SIDE")), "block without a count"},
        {"indexcount.vol", with(VolBuilder().Vertices({0, 0, 0, 1, 0, 0, 0, 1, 0}).Id("INDX").U32(6).U16(0).U16(1).U16(2)), "Index count beyond the end"},
        {"badindex.vol", with(VolBuilder().Vertices({0, 0, 0, 1, 0, 0, 0, 1, 0}).Indices({0, 1, 3}).Sides({1})), "Vertex index beyond the vertex count"},
        // A later, shorter vertex list leaves indices pointing past it.
        {"shrunk.vol", with(VolBuilder::Cube(1.0f).Vertices({0, 0, 0})), "Vertex index beyond the vertex count"},
        {"sidecount.vol", with(VolBuilder().Vertices({0, 0, 0, 1, 0, 0, 0, 1, 0}).Indices({0, 1, 2}).Id("SIDE").U32(5)), "Side count beyond the end"},
        {"fewsides.vol", with(VolBuilder::Cube(1.0f).Sides({1, 2, 3})), "Fewer sides than faces"},
        {"nofaces.vol", with(VolBuilder().Vertices({0, 0, 0})), "No faces"},
        {"nan.vol", with(VolBuilder().Vertices({0, 0, std::nanf("")})), "not a finite number"},
        {"truncid.vol", truncatedId, "partial block identifier"},
    };
    for (const Case& c : cases) {
        ePolyhedron p;
        try {
            LoadBytes(p, c.bytes, c.name);
            // Reached only when Load returns normally. The failure is non-fatal, so the remaining
            // rows still run.
            ADD_FAILURE() << c.name << " loaded";
        } catch (const TestSupport::FatalError& e) {
            const std::string text = e.what();
            EXPECT_NE(text.find(c.message), std::string::npos) << c.name << ": " << text;
            EXPECT_NE(text.find(c.name), std::string::npos) << text;
        }
    }
}

TEST(VolFile, MissingFileIsFatal)
{
    ePolyhedron p;
    // Clears the registrations first, so the key cannot resolve to anything left by another test.
    IO::Repository::Reset();
    EXPECT_FATAL(p.Load("/volumes/nothing.vol"), "nothing.vol");
}

TEST(VolFile, ANewIndexBlockDropsTheOldFaceTree)
{
    ePolyhedron p;
    LoadBytes(p, VolBuilder::Cube(1.0f).bytes, "cube.vol");
    ASSERT_NE(p.GetTree(), nullptr);
    // The tree's nodes point into the face list that the block replaces.
    std::vector<uint8_t> block = VolBuilder().Indices({0, 1, 2}).bytes;
    // Drops the 4-byte header word and the 4-byte identifier, because ReadBlock gets the
    // identifier as an argument and starts reading at the count. What remains is 4 + 3 * 2 = 10
    // bytes.
    block.erase(block.begin(), block.begin() + 8); // keep the count and the indices
    IO::eBufferStream stream(block.data(), uint32_t(block.size()), int64_t(block.size()));
    // Calls the block reader directly instead of Load, so the state right after the face list is
    // replaced can be checked.
    ASSERT_TRUE(p.ReadBlock(stream, ePolyhedron::BlockId("INDX")));
    EXPECT_EQ(p.GetTree(), nullptr);
    EXPECT_EQ(p.GetFaces().size(), 1u);
    TraceResult r;
    // This line would have crossed the loaded cube; with the tree gone, the trace must report 0
    // rather than walk stale nodes.
    EXPECT_EQ(p.TraceLine({Matrix34::Identity, Matrix34::Identity}, {-5, 0.1f, 0.2f}, {1, 0, 0}, r), 0);
}

// The inputs kept from fuzz runs of the reader, through the target's own body:
// each loads and answers, or is a fatal data error.
TEST(VolFile, KeptFuzzInputsLoadOrAreFatal)
{
    int count = 0;
    for (const auto& entry :
         std::filesystem::directory_iterator(std::filesystem::path(TARRINE_FIXTURES_DIR) / "vol_fuzz")) {
        std::ifstream in(entry.path(), std::ios::binary);
        // The extra parentheses around the first iterator keep this from being parsed as a
        // function declaration.
        const std::string data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        // Adds the input's file name to any failure reported while it runs.
        SCOPED_TRACE(entry.path().filename().string());
        VolFuzz::Run(reinterpret_cast<const uint8_t*>(data.data()), data.size());
        ++count;
    }
    // Without this check an empty fixture folder would let the test pass having run nothing.
    EXPECT_GT(count, 0);
}
