// Replays the ".anm" fuzz inputs kept under tests/fixtures/anm_fuzz/: each
// must load or end in a handled error, never a crash or a read past its bytes.
#include "tests/fuzz/AnimationFuzzBody.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

TEST(AnimationFuzzReplay, KeptInputsAreHandled)
{
    const std::filesystem::path folder = std::filesystem::path(TARRINE_FIXTURES_DIR) / "anm_fuzz";
    int loaded = 0, refused = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        std::ifstream in(entry.path(), std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        const bool ok = AnimationFuzz::Run(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
        ++(ok ? loaded : refused);
    }
    // The kept inputs hold files that load and broken ones.
    EXPECT_GT(loaded, 0);
    EXPECT_GT(refused, 0);
}
