// Replays the mesh reader fuzz inputs kept under tests/fixtures/mesh_fuzz/:
// each must load, and then be used, or end in a fatal data error; never a
// crash or a read beside a buffer.
#include "MeshTestSupport.h"

#include "tests/fuzz/MeshFuzzBody.h"

#include <filesystem>
#include <fstream>
#include <iterator>

using namespace MeshTest;

namespace {
class MeshFuzzReplay : public eMeshFixture
{
};
} // namespace

TEST_F(MeshFuzzReplay, KeptInputsAreHandled)
{
    IO::Repository::RegisterFile(TARRINE_SOURCE_DIR "/data/resource/texture/common/checker.dds",
                                 IO::RepositoryKey("/texture/common/checker.dds"));
    const std::filesystem::path folder = std::filesystem::path(TARRINE_FIXTURES_DIR) / "mesh_fuzz";
    int loaded = 0, refused = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        std::ifstream in(entry.path(), std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        ++(MeshFuzz::Run(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()) ? loaded : refused);
        // As the fuzz target does: nothing of one input is left for the next.
        MeshFuzz::PurgeCaches();
    }
    // The kept inputs hold meshes that load and broken files.
    EXPECT_GT(loaded, 0);
    EXPECT_GT(refused, 0);
}
