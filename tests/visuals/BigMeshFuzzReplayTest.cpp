// Replays the big-mesh fuzz inputs kept under tests/fixtures/bigmesh_fuzz/,
// and a saved map with each of its fields broken in turn:
// each must load and then be used, or end in a fatal data error; never a
// crash or a read beside an array.
#include "BigMeshFixtures.h"

#include "tests/fuzz/BigMeshFuzzBody.h"

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

using namespace MeshTest;

namespace {
class BigMeshFuzzReplay : public eMeshFixture
{
};
} // namespace

TEST_F(BigMeshFuzzReplay, KeptInputsAreHandled)
{
    IO::Repository::RegisterFile(TARRINE_SOURCE_DIR "/data/resource/texture/common/checker.dds",
                                 IO::RepositoryKey("/texture/common/checker.dds"));
    const std::filesystem::path folder = std::filesystem::path(TARRINE_FIXTURES_DIR) / "bigmesh_fuzz";
    int loaded = 0, refused = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        std::ifstream in(entry.path(), std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        ++(BigMeshFuzz::Run(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()) ? loaded : refused);
        // As the fuzz target does: nothing of one input is left for the next.
        MeshFuzz::PurgeCaches();
    }
    // The kept inputs hold meshes that load and broken files.
    EXPECT_GT(loaded, 0);
    EXPECT_GT(refused, 0);
}

TEST_F(BigMeshFuzzReplay, EveryFieldOfASavedMapCorruptedIsHandled)
{
    IO::Repository::RegisterFile(TARRINE_SOURCE_DIR "/data/resource/texture/common/checker.dds",
                                 IO::RepositoryKey("/texture/common/checker.dds"));
    for (const char* texture : {"/t/grass", "/t/dirt"})
        PutTexture(texture);
    // Two sub-meshes, the basis, vertices, indices and the grid.
    eBigSpec spec = GridSpec(4, 3, 100.0f, Vector2(-150.0f, -120.0f));
    spec.counts = {10, 14};
    spec.textures = {"/t/grass", "/t/dirt"};
    IO::eMemoryStream out;
    ReadBig(spec.Chunks())->Save(out);
    const std::string file(reinterpret_cast<const char*>(out.GetData()), size_t(out.GetLength()));
    // Each field (and each pair of half fields) set to the values that break counts and indices.
    int loaded = 0, refused = 0;
    for (size_t at = 4; at + 4 <= file.size(); at += 2) {
        uint32_t original;
        std::memcpy(&original, file.data() + at, 4);
        for (const uint32_t value : {0u, 1u, 3u, 0xFFFFFFFFu, 0x7FFFFFFFu, 0x80000000u, 0x10000u, original + 1,
                                     original - 1}) {
            std::string bytes = file;
            std::memcpy(bytes.data() + at, &value, 4);
            ++(BigMeshFuzz::Run(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()) ? loaded : refused);
        }
    }
    EXPECT_GT(loaded, 0);
    EXPECT_GT(refused, 0);
}
