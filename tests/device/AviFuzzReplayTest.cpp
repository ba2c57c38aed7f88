// Replays the AVI fuzz inputs kept under tests/fixtures/avi_fuzz/ (the seeds
// and what fuzz runs found): each is taken or refused with a reason, and the
// chunk readers hand out no more than asked and end.
#include "tests/fuzz/AviFuzzBody.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

TEST(AviFuzzReplay, KeptInputsKeepTheReadersPromises)
{
    const std::filesystem::path folder = std::filesystem::path(TARRINE_FIXTURES_DIR) / "avi_fuzz";
    int replayed = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        std::ifstream in(entry.path(), std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        EXPECT_TRUE(AviFuzz::Run(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()))
            << entry.path().filename();
        // Every prefix too: each is a truncated file.
        for (size_t cut = 0; cut < bytes.size(); cut += 7)
            EXPECT_TRUE(AviFuzz::Run(reinterpret_cast<const uint8_t*>(bytes.data()), cut))
                << entry.path().filename() << " cut at " << cut;
        ++replayed;
    }
    EXPECT_GE(replayed, 4);
    EXPECT_EQ(IO::Repository::Count(), 0u);
}
