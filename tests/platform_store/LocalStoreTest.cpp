#include "platform/store/eLocalStore.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <unistd.h>
#include <vector>

namespace Store = Platform::Store;

namespace {
struct LocalStore : ::testing::Test
{
    void SetUp() override
    {
        home = std::filesystem::temp_directory_path() / ("store_" + std::to_string(::getpid()));
        std::filesystem::create_directories(home);
        ::setenv("XDG_DOCUMENTS_DIR", home.c_str(), 1);
        Store::SetCallbackHandler([this](Store::eCallback kind, bool ok) { calls.emplace_back(kind, ok); });
    }
    void TearDown() override
    {
        Store::Shutdown();
        Store::SetCallbackHandler(nullptr);
        ::unsetenv("XDG_DOCUMENTS_DIR");
        std::filesystem::remove_all(home);
    }
    std::filesystem::path home;
    std::vector<std::pair<Store::eCallback, bool>> calls;
};
} // namespace

TEST_F(LocalStore, StatsAndAchievementsSurviveARestart)
{
    ASSERT_TRUE(Store::Init());
    EXPECT_FALSE(Store::Init());
    EXPECT_TRUE(Store::SetStat("kills", 12));
    EXPECT_TRUE(Store::SetStat("distance", 2.5f));
    EXPECT_FALSE(Store::SetStat("kills", 1.0f)); // a stat keeps its type
    EXPECT_FALSE(Store::SetStat("bad name", 1));
    EXPECT_TRUE(Store::SetAchievement("first_blood"));
    Store::Shutdown();

    ASSERT_TRUE(Store::Init());
    int kills = 0;
    float distance = 0;
    bool achieved = false;
    EXPECT_TRUE(Store::GetStat("kills", kills));
    EXPECT_EQ(kills, 12);
    EXPECT_TRUE(Store::GetStat("distance", distance));
    EXPECT_FLOAT_EQ(distance, 2.5f);
    EXPECT_FALSE(Store::GetStat("kills", distance));
    EXPECT_TRUE(Store::GetAchievement("first_blood", achieved));
    EXPECT_TRUE(achieved);
    EXPECT_TRUE(Store::GetAchievement("never", achieved));
    EXPECT_FALSE(achieved);
}

TEST_F(LocalStore, CallbacksArriveOnTheNextPass)
{
    ASSERT_TRUE(Store::Init());
    EXPECT_TRUE(calls.empty());
    Store::RunCallbacks();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].first, Store::eCallback::StatsReceived);
    EXPECT_TRUE(Store::StoreStats());
    Store::RunCallbacks();
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[1], std::make_pair(Store::eCallback::StatsStored, true));
    Store::RunCallbacks();
    EXPECT_EQ(calls.size(), 2u);
}

TEST_F(LocalStore, DamagedLinesAreSkippedAndAFailedWriteKeepsTheOldFile)
{
    std::filesystem::create_directories(home / "My Games/Velmorand/store");
    {
        std::ofstream f(Store::StatsFilePath());
        f << "int good 5\ngarbage\nint\nachievement done 1\n";
    }
    ASSERT_TRUE(Store::Init());
    int good = 0;
    EXPECT_TRUE(Store::GetStat("good", good));
    EXPECT_EQ(good, 5);

    // A folder where the temporary file would go makes the write fail.
    std::filesystem::create_directories(Store::StatsFilePath() + ".tmp");
    Store::SetStat("good", 6);
    EXPECT_FALSE(Store::StoreStats());
    Store::RunCallbacks();
    EXPECT_EQ(calls.back(), std::make_pair(Store::eCallback::StatsStored, false));
    std::ifstream f(Store::StatsFilePath());
    std::string first;
    std::getline(f, first);
    EXPECT_EQ(first, "int good 5");
    // The write at shutdown fails the same way and says so.
    EXPECT_FALSE(Store::Shutdown());
    EXPECT_TRUE(Store::Shutdown()); // not running: nothing to write
    std::filesystem::remove_all(Store::StatsFilePath() + ".tmp");
}
