// Inputs kept from fuzz runs of the structured text readers, replayed through
// the fuzz target's own body: each must end normally or with a fatal data
// error, never crash, hang or leave state behind.
#include "tests/fuzz/SDLFuzzBody.h"

#include "core/eDebugStack.h"
#include "io/eIOSystem.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>

namespace {

TEST(SDLFuzzReplay, KeptInputs)
{
    const std::filesystem::path folder = std::filesystem::path(TARRINE_FIXTURES_DIR) / "sdl_fuzz";
    ASSERT_TRUE(std::filesystem::is_directory(folder));
    const size_t depth = Core::eDebugStack::Get()->Depth();
    const std::string currentFolder = IO::CurrentFolder();
    int count = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        std::ifstream in(entry.path(), std::ios::binary);
        const std::string data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        SCOPED_TRACE(entry.path().filename().string());
        SDLFuzz::Run(reinterpret_cast<const uint8_t*>(data.data()), data.size());
        EXPECT_EQ(Core::eDebugStack::Get()->Depth(), depth);
        EXPECT_EQ(IO::CurrentFolder(), currentFolder);
        ++count;
    }
    EXPECT_GT(count, 0);
}

} // namespace
