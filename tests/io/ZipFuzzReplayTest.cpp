// Replays the zip fuzz inputs kept under tests/fixtures/zip_fuzz/: each must
// end in a handled error or a clean read, never a crash.
#include "tests/fuzz/ZipFuzzBody.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

TEST(ZipFuzzReplay, KeptInputsAreHandled)
{
    const std::filesystem::path folder = std::filesystem::path(TARRINE_FIXTURES_DIR) / "zip_fuzz";
    int replayed = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        std::ifstream in(entry.path(), std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        ZipFuzz::Run(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
        ++replayed;
    }
    EXPECT_GT(replayed, 0);
    EXPECT_EQ(IO::Repository::Count(), 0u);
}
