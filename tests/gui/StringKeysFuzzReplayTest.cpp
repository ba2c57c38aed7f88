// Replays the key-list fuzz inputs kept under tests/fixtures/stringkeys_fuzz/
// (counts beyond the bytes, lengths past the end, the long-length form), each
// whole and cut at every byte: taken keys lie inside the bytes and pack back
// the same, and a cut value is refused.
#include "tests/fuzz/StringKeysFuzzBody.h"

#include "data/eDDATypeRegistry.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

TEST(StringKeysFuzzReplay, KeptInputsKeepTheReadersPromises)
{
    const std::filesystem::path folder = std::filesystem::path(TARRINE_FIXTURES_DIR) / "stringkeys_fuzz";
    int replayed = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        std::ifstream in(entry.path(), std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        for (size_t cut = 0; cut <= bytes.size(); ++cut)
            EXPECT_TRUE(StringKeysFuzz::Run(reinterpret_cast<const uint8_t*>(bytes.data()), cut))
                << entry.path().filename() << " cut at " << cut;
        ++replayed;
    }
    EXPECT_GE(replayed, 6);
    // A count of 2^32 - 1 over two keys is refused, not filled in.
    std::ifstream in(folder / "huge_count", std::ios::binary);
    const std::string huge((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    DDA::eValue value;
    value.SetRaw(reinterpret_cast<const uint8_t*>(huge.data()), DDA::TypeOf<std::vector<eStringKey>>(),
                 uint32_t(huge.size()));
    std::vector<eStringKey> keys;
    EXPECT_FALSE(GUI::UnpackStringKeys(keys, value));
}
