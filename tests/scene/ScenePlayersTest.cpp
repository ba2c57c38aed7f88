// Players and diplomacy: the Players block, the relation queries, names and
// colours, and the current player's change.
#include "core/eEventDispatcher.h"
#include "core/eEventable.h"
#include "data/eSDLReader.h"
#include "data/eSDLWriter.h"
#include "io/eIOStreamMemory.h"
#include "scene/eScenePlayers.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Players are global state, so each test starts from the defaults and leaves them behind. Read and
// Written use the same bare form, the sub-blocks without an enclosing block, which lets written
// text go straight back into Read.
class ePlayersTest : public ::testing::Test
{
protected:
    void SetUp() override { Scene::ResetPlayers(); }
    void TearDown() override
    {
        Scene::ResetPlayers();
        // A hook installed by one test would otherwise still be called in the next.
        Scene::PlayerHooks() = Scene::ePlayerHooks();
    }
    static void Read(const std::string& text)
    {
        eSDLReader reader(eSDLSource{text});
        Scene::ReadPlayers(reader);
    }
    static std::string Written()
    {
        IO::eMemoryStream stream(256);
        eSDLWriter writer(stream);
        Scene::WritePlayers(writer);
        // The writer is closed before the bytes are copied out, so the string holds the finished
        // text.
        writer.Close();
        return std::string(reinterpret_cast<const char*>(stream.GetData()), size_t(stream.GetLength()));
    }
};

// Counts the 1007 events sent from its construction on, so it has to exist before the changes it
// is to count.
struct eEventCount : eEventable
{
    int count = 0;
    eEventCount() { Subscribe(1007); }
    void OnEvent(eEventMessage&) override { ++count; }
};

} // namespace

TEST_F(ePlayersTest, AMissionWithoutPlayersPlaysEightMutualEnemiesWithoutAUser)
{
    EXPECT_EQ(Scene::GetPlayerCount(), 8);
    EXPECT_EQ(Scene::GetCurrentPlayer(), Scene::kNoPlayer);
    EXPECT_EQ(Scene::GetUserPlayer(), Scene::kNoPlayer);
    // The relations cover all 18 possible players even though the count is 8: 2 on the diagonal, 1
    // everywhere else.
    for (int a = 0; a < 18; ++a)
        for (int b = 0; b < 18; ++b)
            EXPECT_EQ(Scene::GetPlayerRelation(a, b), a == b ? 2 : 1) << a << " " << b;
    EXPECT_EQ(Scene::GetPlayerName(4), "player 4");
}

TEST_F(ePlayersTest, RelationQueriesNeverIndexBeyondThePlayers)
{
    // The diagonal is fixed: storing 0 for a player towards itself has no effect on the answer.
    Scene::SetPlayerRelation(3, 3, 0);
    EXPECT_EQ(Scene::GetPlayerRelation(3, 3), 2) << "a player is always its own ally";
    // Player 17 is the last valid one; a pair with either number outside 0 to 17 answers 0 and not
    // the default enemy relation 1.
    EXPECT_EQ(Scene::GetPlayerRelation(5, 18), 0);
    EXPECT_EQ(Scene::GetPlayerRelation(255, 0), 0);
    EXPECT_EQ(Scene::GetPlayerRelation(-1, 0), 0);
    EXPECT_EQ(Scene::GetPlayerColor(17), 0xffff9900u);
    EXPECT_EQ(Scene::GetPlayerColor(1), 0xffff0000u);
    EXPECT_EQ(Scene::GetRelationColor(0), 0xffffff00u);
    EXPECT_EQ(Scene::GetRelationColor(7), 0xffffffffu);
    EXPECT_EQ(Scene::GetPlayerName(30), "player 30");
}

TEST_F(ePlayersTest, ThePlayersBlockReadsUserCountAliasesAndDiplomacy)
{
    // The nine values form three rows of three, since the count is read first. Cell (2, 1) is
    // value 2 * 3 + 1 = 7 counted from zero, which is 2, while (1, 2) is value 5, which is 0:
    // relations need not be mutual.
    Read("{user 1} {count 3} {alias 0 \"Blue\"} {alias 2 \"Villagers\"} {diplomacy 2 1 0  1 2 0  0 2 2}");
    EXPECT_EQ(Scene::GetUserPlayer(), 1);
    EXPECT_EQ(Scene::GetPlayerCount(), 3);
    EXPECT_EQ(Scene::GetPlayerName(0), "Blue");
    EXPECT_EQ(Scene::GetPlayerName(1), "player 1");
    EXPECT_EQ(Scene::GetPlayerRelation(0, 1), 1);
    EXPECT_EQ(Scene::GetPlayerRelation(0, 2), 0);
    // Row i lists the relations of i to 0..count-1: cell (2, 1) is the third row's second.
    EXPECT_EQ(Scene::GetPlayerRelation(2, 1), 2);
    EXPECT_EQ(Scene::GetPlayerRelation(1, 2), 0);
    EXPECT_EQ(Scene::GetPlayerRelation(0, 5), 1) << "outside the count the defaults stay";
    // Every block starts from the defaults.
    Read("{count 4}");
    EXPECT_EQ(Scene::GetPlayerName(0), "player 0");
    EXPECT_EQ(Scene::GetPlayerRelation(0, 2), 1);
    EXPECT_EQ(Scene::GetUserPlayer(), Scene::kNoPlayer);
}

TEST_F(ePlayersTest, CountsAreClampedAndDiplomacyBeforeACountUsesEight)
{
    const struct
    {
        const char* text;
        int count;
    } cases[] = {{"{count 20}", 18}, {"{count -1}", 0}, {"{count 8}", 8}};
    for (const auto& c : cases) {
        Read(c.text);
        EXPECT_EQ(Scene::GetPlayerCount(), c.count) << c.text;
    }
    // 64 values: the value of player 1 to player 2 is the eleventh.
    std::string diplomacy = "{diplomacy";
    // With eight to a row, index 10 is row 1, column 2. Were the later count of 3 used as the
    // width, the same value would land in row 3, column 1.
    for (int k = 0; k < 64; ++k)
        diplomacy += k == 1 * 8 + 2 ? " 0" : " 2";
    Read(diplomacy + "} {count 3}");
    EXPECT_EQ(Scene::GetPlayerCount(), 3);
    EXPECT_EQ(Scene::GetPlayerRelation(1, 2), 0);
    EXPECT_EQ(Scene::GetPlayerRelation(2, 1), 2);
    // The default here would be 1, so the 2 shows that the cell was stored and that the smaller
    // count read afterwards did not wipe it.
    EXPECT_EQ(Scene::GetPlayerRelation(7, 6), 2);
}

TEST_F(ePlayersTest, BadCellsAndAliasNumbersAreWarningsNamingTheFileNeverIndices)
{
    TestSupport::LogCapture log;
    // With two players the values fill (0, 0), (0, 1), (1, 0) and (1, 1), so 7 and -1 fall on the
    // two cells off the diagonal. Reading goes on after each refused value.
    Read("{count 2} {alias 18 \"far\"} {alias -3 \"negative\"} {diplomacy 2 7  -1 2}");
    EXPECT_TRUE(log.Contains("no player 18 for alias \"far\"", 2));
    EXPECT_TRUE(log.Contains("no player -3 for alias \"negative\"", 2));
    EXPECT_TRUE(log.Contains("relation 7 of player 0 to 1 is not 0, 1 or 2", 2));
    EXPECT_TRUE(log.Contains("relation -1 of player 1 to 0", 2));
    EXPECT_TRUE(log.Contains("line 1", 2));
    EXPECT_EQ(Scene::GetPlayerRelation(0, 1), 1) << "a refused cell keeps the default";
    EXPECT_EQ(Scene::GetPlayerRelation(1, 0), 1);
    EXPECT_EQ(Scene::GetPlayerAlias(17), "");
}

TEST_F(ePlayersTest, AUserNumberThatIsNoPlayerIsAWarningAndLeavesNoUser)
{
    // 18 is the first number past the last player. 256 would become player 0 and 300 player 44 if
    // cut to eight bits before the range check, so the check has to see the full number.
    for (const char* value : {"18", "256", "-1", "300"}) {
        TestSupport::LogCapture log;
        Read(std::string("{user ") + value + "}");
        EXPECT_EQ(Scene::GetUserPlayer(), Scene::kNoPlayer) << value;
        EXPECT_TRUE(log.Contains(std::string("no player ") + value + " for the user", 2)) << value;
        EXPECT_TRUE(log.Contains("line 1", 2)) << value;
    }
    // The user is checked against the 18 possible players, not against the count, which is still 8
    // here.
    Read("{user 17}");
    EXPECT_EQ(Scene::GetUserPlayer(), 17);
}

// Bad values only warn, but a key the block does not know stops the reading with a fatal error.
TEST_F(ePlayersTest, AnUnknownKeyIsFatal)
{
    EXPECT_FATAL(Read("{allies 3}"), "unexpected token");
}

TEST_F(ePlayersTest, TheDefaultsWriteNothingAndChangesWriteTheirSubBlocks)
{
    EXPECT_EQ(Written(), "");
    // Each value differs from its default, user 0 included, as having no user is kNoPlayer and not
    // 0.
    Read("{user 0} {count 2} {alias 1 \"Red\"} {diplomacy 2 0 0 2}");
    const std::string text = Written();
    EXPECT_NE(text.find("{user 0}"), std::string::npos) << text;
    EXPECT_NE(text.find("{count 2}"), std::string::npos) << text;
    EXPECT_NE(text.find("{alias 1 \"Red\"}"), std::string::npos) << text;
    EXPECT_NE(text.find("diplomacy"), std::string::npos) << text;
    // Reading resets the players first, so what is found afterwards comes from the written text
    // alone.
    Read(text);
    EXPECT_EQ(Scene::GetPlayerRelation(0, 1), 0);
    EXPECT_EQ(Scene::GetPlayerName(1), "Red");
    // All mutual enemies and 8 players: neither diplomacy nor count.
    Read("{user 3}");
    EXPECT_EQ(Written().find("diplomacy"), std::string::npos);
    EXPECT_EQ(Written().find("count"), std::string::npos);
}

TEST_F(ePlayersTest, SettingTheCurrentPlayerTellsTheSceneAndSends1007OnlyOnAChange)
{
    eEventCount events;
    // Being static, the counter can be reached by a lambda without captures; it is zeroed below in
    // case the test runs again in the same process.
    static int told = 0;
    told = 0;
    Scene::PlayerHooks().currentPlayerChanged = [] { ++told; };
    // The reset left kNoPlayer as the current player, so the first call is a change; the second
    // sets the same number and neither calls the hook nor sends the event.
    Scene::SetCurrentPlayer(2);
    Scene::SetCurrentPlayer(2);
    EXPECT_EQ(events.count, 1);
    EXPECT_EQ(told, 1);
    EXPECT_TRUE(Scene::IsCurrentPlayer(2));
    Scene::SetCurrentPlayer(0);
    EXPECT_EQ(events.count, 2);
}
