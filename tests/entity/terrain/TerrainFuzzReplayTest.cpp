// Replays the heightmap and grass map fuzz inputs kept under
// tests/fixtures/heightmap_fuzz/ and grassmap_fuzz/: each must end in a
// handled error or a clean read, never a crash.
#include "tests/fuzz/TerrainFuzzBody.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

namespace {

int Replay(const char* name, void (*run)(const uint8_t*, size_t))
{
    const std::filesystem::path folder = std::filesystem::path(TARRINE_FIXTURES_DIR) / name;
    int replayed = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        std::ifstream in(entry.path(), std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        run(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
        ++replayed;
    }
    return replayed;
}

} // namespace

TEST(TerrainFuzzReplay, KeptInputsAreHandled)
{
    EXPECT_GT(Replay("heightmap_fuzz", &TerrainFuzz::RunHeightmap), 3);
    EXPECT_GT(Replay("grassmap_fuzz", &TerrainFuzz::RunGrassMap), 1);
}
