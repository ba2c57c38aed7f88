/*
 * Tests the version record: the texts for version, build, edition and product name, the build text
 * derived from a program file's date and CRC, and the version log file. Setters change a record
 * shared by the whole process, and the getters and GetVersionLines read from it. For that reason
 * the fixture resets it around each of its tests, while the BuildText test calls only the
 * formatting function and needs no fixture.
 */
#include "core/eVersion.h"
#include "io/eVersionLog.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <cstring>
#include <string>
#include <vector>

namespace {

class Version : public ::testing::Test
{
protected:
    void SetUp() override { Core::ResetVersionRecord(); }
    void TearDown() override { Core::ResetVersionRecord(); }
};

TEST_F(Version, StartUpStateBeforeTheBuildIsKnown)
{
    EXPECT_STREQ(Core::GetVersionText(), "1.75.0");
    EXPECT_STREQ(Core::GetBuildText(), "unknown");
    EXPECT_STREQ(Core::GetEdition(), "standard");
    EXPECT_STREQ(Core::GetProductName(), "product_name");
}

TEST_F(Version, BuildNumberEntersTheVersionText)
{
    Core::SetBuildNumber(3);
    EXPECT_STREQ(Core::GetVersionText(), "1.75.3");
}

TEST_F(Version, BuildTextKeepsAtMost127Characters)
{
    const std::string longText(300, 'x');
    // An overlong text is cut, not refused.
    Core::SetBuildText(longText.c_str());
    EXPECT_EQ(std::strlen(Core::GetBuildText()), 127u);
}

TEST_F(Version, ProductNameComesFromTheLanguageTexts)
{
    Core::SetProductTextLookup([](const char* key) -> const char* {
        return std::strcmp(key, "product_name") == 0 ? "Velmorand" : nullptr;
    });
    EXPECT_STREQ(Core::GetProductName(), "Velmorand");
    // When the lookup has no text for the key, the key itself serves as the product name.
    Core::SetProductTextLookup([](const char*) -> const char* { return nullptr; });
    EXPECT_STREQ(Core::GetProductName(), "product_name");
}

TEST_F(Version, VersionLines)
{
    Core::SetBuildNumber(12);
    // Second 0 is the start of 1970 in UTC, and the checksum is padded to eight hex digits:
    // 0xABCDEF becomes 0x00ABCDEF.
    Core::SetBuildText(Core::FormatBuildText(0, 0xABCDEF).c_str());
    const auto lines = Core::GetVersionLines();
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0], "Product: product_name");
    EXPECT_EQ(lines[1], "Version: 1.75.12");
    EXPECT_EQ(lines[2], "Edition: standard");
    EXPECT_EQ(lines[3], "Built  : 1970.01.01 00:00 - 0x00ABCDEF");
}

TEST_F(Version, BuildTextFromTheProgramFile)
{
    // The test program stands in for the game's executable.
    ASSERT_TRUE(Core::ReadBuildDate());
    const std::string text = Core::GetBuildText();
    // Date and checksum change with each build of the test program, so only the layout is
    // compared: 16 characters of date and time, then the separator at offset 16.
    ASSERT_EQ(text.size(), std::string("2026.12.21 15:48 - 0x00000000").size()) << text;
    EXPECT_EQ(text.substr(16, 5), " - 0x");
}

TEST_F(Version, UnreadableProgramFileKeepsUnknown)
{
    // An empty path and a missing file both fail without touching the build text.
    EXPECT_FALSE(Core::ReadBuildDate(""));
    EXPECT_FALSE(Core::ReadBuildDate("/nonexistent/velmorand"));
    EXPECT_STREQ(Core::GetBuildText(), "unknown");
    EXPECT_EQ(Core::GetVersionLines()[3], "Built  : unknown");
}

TEST_F(Version, ChecksumIsTheCrcOfTheFile)
{
    const std::string path = (TestSupport::ScratchFolder("version_program") / "program.bin").string();
    FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fputs("123456789", f); // CRC-32 check value 0xCBF43926
    // The file must be closed before it is read back, or the digits could still sit in the stdio
    // buffer and the checksum would cover an empty file.
    std::fclose(f);
    ASSERT_TRUE(Core::ReadBuildDate(path));
    EXPECT_NE(std::string(Core::GetBuildText()).find(" - 0xCBF43926"), std::string::npos) << Core::GetBuildText();
    std::remove(path.c_str());
}

TEST_F(Version, VersionLogIsAFixedBlock)
{
    namespace fs = std::filesystem;
    const fs::path folder = TestSupport::ScratchFolder("version_log_test");
    const fs::path previous = fs::current_path();
    // The log path is relative, so the working directory decides where it is written.
    fs::current_path(folder);
    EXPECT_FALSE(Core::WriteVersionLog()); // no "log/" folder to write into
    fs::create_directories("log");
    ASSERT_TRUE(Core::WriteVersionLog());
    ASSERT_TRUE(Core::WriteVersionLog()); // truncated, not appended
    // Two appended blocks would make 288 bytes.
    EXPECT_EQ(fs::file_size("log/ibv.log"), 144u);
    EXPECT_FALSE(fs::exists("log/ibv.log.backup"));
    // The working directory belongs to the whole process, so it is restored before the scratch
    // folder is deleted.
    fs::current_path(previous);
    fs::remove_all(folder);
}

TEST(BuildText, UtcDateAndChecksum)
{
    struct Case
    {
        long long seconds;
        unsigned checksum;
        const char* text;
    } cases[] = {
        {951782400 + 3600 * 13 + 60 * 7, 0xDEADBEEF, "2000.02.29 13:07 - 0xDEADBEEF"},
        {1798761599, 1, "2026.12.31 23:59 - 0x00000001"},
        {4107542400, 0, "2100.03.01 00:00 - 0x00000000"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Core::FormatBuildText(c.seconds, c.checksum), c.text);
}

} // namespace
