// Store achievements over the local store client: the table, unlocking only
// after the stats arrived, the debugger texts and persistence across a
// restart of the client.
#include "profile/eStoreClient.h"

#include "TestSupport.h"
#include "platform/system/eDebugOutput.h"
#include "script/commands/eCmdAchievement.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace Store = Platform::Store;

class Achievements : public ::testing::Test
{
protected:
    void SetUp() override
    {
        std::filesystem::remove_all(std::filesystem::path(Store::StatsFilePath()).parent_path());
        Platform::SetDebugOutputSink([](const char* text, void* self) {
            static_cast<Achievements*>(self)->debug.push_back(text);
        }, this);
    }
    void TearDown() override
    {
        Steam::Shutdown();
        Platform::SetDebugOutputSink(nullptr, nullptr);
        std::filesystem::remove_all(std::filesystem::path(Store::StatsFilePath()).parent_path());
    }
    bool Saw(const std::string& text) const
    {
        for (const std::string& line : debug)
            if (line == text)
                return true;
        return false;
    }
    std::vector<std::string> debug;
};

TEST(AchievementTable, SixtyEightNamesWithoutOneFour)
{
    const Steam::eAchievement* table = Steam::GetAchievementTable();
    struct Case
    {
        int id;
        const char* name;
    } cases[] = {{0, "NEW_ACHIEVEMENT_1_0"},  {3, "NEW_ACHIEVEMENT_1_3"},  {4, "NEW_ACHIEVEMENT_1_5"},
                 {30, "NEW_ACHIEVEMENT_1_31"}, {31, "NEW_ACHIEVEMENT_2_0"}, {62, "NEW_ACHIEVEMENT_2_31"},
                 {63, "NEW_ACHIEVEMENT_3_0"},  {67, "NEW_ACHIEVEMENT_3_4"}};
    for (const Case& c : cases) {
        EXPECT_EQ(table[c.id].id, c.id);
        EXPECT_STREQ(table[c.id].apiName, c.name);
    }
    for (int i = 0; i < Steam::kAchievementCount; ++i)
        EXPECT_STRNE(table[i].apiName, "NEW_ACHIEVEMENT_1_4");
    EXPECT_STREQ(table[Steam::kClientAchievementCount - 1].apiName, "NEW_ACHIEVEMENT_3_0") << "the last one read back";
}

TEST_F(Achievements, UnlockedOnlyAfterTheStatsArriveAndKeptAcrossARestart)
{
    ASSERT_TRUE(Steam::Init());
    Steam::CSteamAchievements* client = Steam::GetAchievements();
    ASSERT_NE(client, nullptr);
    EXPECT_EQ(client->GetGameID(), uint64_t(Store::GetAppID()));
    EXPECT_FALSE(client->SetAchievement("NEW_ACHIEVEMENT_1_0")) << "no stats yet";
    Helper::eCmd_achievement command;
    command.name = "NEW_ACHIEVEMENT_1_1";
    command.Run();
    bool achieved = true;
    ASSERT_TRUE(Store::GetAchievement("NEW_ACHIEVEMENT_1_1", achieved));
    EXPECT_FALSE(achieved) << "the command did nothing before the stats";

    Steam::RunCallbacks();
    EXPECT_TRUE(Saw("Received stats and achievements from Steam\n"));
    ASSERT_TRUE(client->HasStats());
    command.name = "NEW_ACHIEVEMENT_3_2"; // beyond the 64 records read back
    command.Run();
    Steam::RunCallbacks();
    EXPECT_TRUE(Saw("Stored stats for Steam\n"));
    EXPECT_TRUE(Saw("Stored Achievement for Steam\n"));
    ASSERT_TRUE(Store::GetAchievement("NEW_ACHIEVEMENT_3_2", achieved));
    EXPECT_TRUE(achieved);
    EXPECT_TRUE(client->SetAchievement("NEW_ACHIEVEMENT_1_0"));

    Steam::Shutdown();
    EXPECT_EQ(Steam::GetAchievements(), nullptr);
    Steam::UnlockAchievement("NEW_ACHIEVEMENT_2_0"); // no client: nothing
    ASSERT_TRUE(Steam::Init());
    Steam::RunCallbacks();
    const Steam::eAchievement* table = Steam::GetAchievementTable();
    EXPECT_TRUE(table[0].achieved) << "read back after the restart";
    EXPECT_STREQ(table[0].displayName, "NEW_ACHIEVEMENT_1_0");
    EXPECT_FALSE(table[31].achieved);
    ASSERT_TRUE(Store::GetAchievement("NEW_ACHIEVEMENT_3_2", achieved));
    EXPECT_TRUE(achieved);
}

TEST_F(Achievements, AnotherGamesCallbacksAreIgnoredAndFailuresOnlyWritten)
{
    ASSERT_TRUE(Steam::Init());
    Steam::CSteamAchievements* client = Steam::GetAchievements();
    ASSERT_NE(client, nullptr);
    Store::eCallbackData other;
    other.gameId = client->GetGameID() + 1;
    other.result = Store::ResultFail;
    client->OnUserStatsReceived(other);
    client->OnUserStatsStored(other);
    client->OnAchievementStored(other);
    other.result = Store::ResultOK;
    client->OnUserStatsReceived(other);
    EXPECT_TRUE(debug.empty());
    EXPECT_FALSE(client->HasStats());

    Store::eCallbackData failed;
    failed.gameId = client->GetGameID();
    failed.result = Store::ResultFail;
    client->OnUserStatsReceived(failed);
    client->OnUserStatsStored(failed);
    EXPECT_EQ(debug, (std::vector<std::string>{"RequestStats - failed, 2\n", "StatsStored - failed, 2\n"}));
    EXPECT_FALSE(client->HasStats()) << "nothing is retried";
}

} // namespace
