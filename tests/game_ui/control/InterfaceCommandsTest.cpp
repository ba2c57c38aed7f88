// The interface command stream: records written for the next quant, run in
// order with their player's local mark, commands a handler writes waiting
// for the quant after, records of kinds nobody registered passed over, and
// a code without a handler row the fatal error.
#include "core/eQuantControl.h"
#include "game_ui/control/eInterfaceCommands.h"
#include "io/eIOStreamMemory.h"
#include "scene/eScenePlayers.h"
#include "TestSupport.h"
#include "tests/fuzz/CommandsFuzzBody.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace {

struct eRun
{
    int code;
    bool local;
};
std::vector<eRun> g_runs;

class eProbeCommand : public Interface::eCommand
{
public:
    explicit eProbeCommand(uint8_t code = 0) : eCommand(code) {}
    int GetKind() const override { return Interface::KindControl; }
    uint16_t GetMask() const override { return mask; }
    void SetMask(uint16_t value) override { mask = value; }
    uint16_t mask = 0;
};

void Execute(Interface::eCommand& command)
{
    g_runs.push_back({command.code, command.local});
    // The first answers with a command of its own, for the next quant.
    if (command.code == 1)
        Interface::WriteCommand(eProbeCommand(2));
}

class eCommandsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        g_runs.clear();
        Scene::ResetPlayers();
        Scene::SetCurrentPlayer(0);
        Interface::RegisterInterfaceCommands();
        Interface::SetCommandKind(Interface::KindControl,
                                  {[]() -> Interface::eCommand* { return new eProbeCommand(); }, &Execute});
    }
    void TearDown() override
    {
        Interface::ReleaseInterfaceCommands();
        Scene::ResetPlayers();
    }
};

} // namespace

TEST_F(eCommandsTest, ACommandWrittenWhileCommandsRunWaitsForTheNextQuant)
{
    Interface::WriteCommand(eProbeCommand(1));
    Interface::WriteCommand(eProbeCommand(3));
    EXPECT_EQ(Interface::PendingBytes(), 2u * 5u);
    EXPECT_TRUE(g_runs.empty()) << "nothing runs before the quant";
    Interface::FlushCommands();
    ASSERT_EQ(g_runs.size(), 2u);
    EXPECT_EQ(g_runs[0].code, 1);
    EXPECT_EQ(g_runs[1].code, 3);
    EXPECT_TRUE(g_runs[0].local);
    EXPECT_EQ(Interface::PendingBytes(), 5u) << "the answer waits";
    Interface::FlushCommands();
    ASSERT_EQ(g_runs.size(), 3u);
    EXPECT_EQ(g_runs[2].code, 2);
    EXPECT_EQ(Interface::PendingBytes(), 0u);
}

TEST_F(eCommandsTest, OtherPlayersRecordsAreNotLocalAndUnknownKindsArePassedOver)
{
    IO::eMemoryStream stream(64);
    const uint8_t records[] = {
        3, 9,                // another player's record of a kind nobody registered: its header only
        3, 1, 7, 0x34, 0x12, // another player's control command, code 7
        0, 1, 8, 0, 0,       // the current player's, code 8
    };
    stream.Write(records, sizeof records);
    stream.Seek(0, IO::SEEK_FROM_START);
    Interface::ExecuteCommands(stream, 0);
    ASSERT_EQ(g_runs.size(), 2u);
    EXPECT_EQ(g_runs[0].code, 7);
    EXPECT_FALSE(g_runs[0].local);
    EXPECT_EQ(g_runs[1].code, 8);
    EXPECT_TRUE(g_runs[1].local);
}

TEST_F(eCommandsTest, ACodeWithoutAHandlerRowIsFatal)
{
    static const Interface::eCommandHandler table[] = {{&Execute, 1}, {&Execute, 2}, {nullptr, 0}};
    EXPECT_EQ(Interface::FindCommandHandler(table, 2), &Execute);
    try {
        Interface::FindCommandHandler(table, 3);
        FAIL() << "no error";
    } catch (const std::exception& error) {
        EXPECT_NE(std::string(error.what()).find("Undefined Interface::Command handler (3)!"), std::string::npos)
            << error.what();
    }
}

// A record the stream's end (or the given length) cuts is refused before it
// runs, with the records before it run; so is a length past the stream.
TEST_F(eCommandsTest, ACutRecordIsAFatalErrorAndNeverRuns)
{
    struct eCase
    {
        const char* name;
        std::vector<uint8_t> bytes;
        uint64_t length;
        size_t runs;
        const char* error;
    };
    const eCase cases[] = {
        {"a lone header byte", {0}, 0, 0, "record at byte 0 runs past the end of its stream (byte 1)"},
        {"control cut in its mask", {0, 1, 7, 0x34}, 0, 0, "record at byte 0 runs past"},
        {"select lock cut before its id", {0, 5, 6, 0, 0}, 0, 0, "record at byte 0 runs past"},
        {"a whole record, then a cut one", {0, 1, 8, 0, 0, 0, 1}, 0, 1, "record at byte 5 runs past the end of its stream (byte 7)"},
        {"a unit list without its closing 0", {0, 5, 3, 0, 0, 5, 0}, 0, 0, "record at byte 0 runs past"},
        {"a length ending inside a record", {0, 1, 8, 0, 0, 0, 1, 9, 0, 0}, 3, 0, "record at byte 0 runs past the end of its stream (byte 3)"},
        {"a length past the stream", {0, 1, 8, 0, 0}, 10, 0, "10 bytes asked for at byte 0, only 5 there"},
        {"a whole range of a longer stream", {0, 1, 8, 0, 0, 0, 1, 9, 0, 0}, 5, 1, nullptr},
        {"a kind nobody registered, cut after its header", {0, 9, 0, 1, 8, 0, 0}, 0, 1, nullptr},
    };
    for (const eCase& test : cases) {
        g_runs.clear();
        std::vector<uint8_t> bytes = test.bytes;
        IO::eBufferStream stream(bytes.data(), uint32_t(bytes.size()), int64_t(bytes.size()));
        std::string error;
        try {
            Interface::ExecuteCommands(stream, test.length);
        } catch (const std::exception& raised) {
            error = raised.what();
        }
        EXPECT_EQ(g_runs.size(), test.runs) << test.name;
        EXPECT_LE(stream.Tell(), bytes.size()) << test.name;
        if (test.error) {
            EXPECT_NE(error.find(test.error), std::string::npos) << test.name << ": " << error;
        } else {
            EXPECT_EQ(error, "") << test.name;
            EXPECT_EQ(stream.Tell(), test.length ? test.length : bytes.size()) << test.name;
        }
    }
}

TEST(CommandsFuzzReplay, KeptFuzzInputsAndTheirCutsRunToTheirEndOrAreRefused)
{
    int replayed = 0;
    for (const auto& entry :
         std::filesystem::directory_iterator(std::filesystem::path(TARRINE_FIXTURES_DIR) / "commands_fuzz")) {
        std::ifstream in(entry.path(), std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        // Whole, and cut after every byte.
        for (size_t size = bytes.size(); size > 0; --size)
            if (!CommandsFuzz::Run(reinterpret_cast<const uint8_t*>(bytes.data()), size)) {
                ADD_FAILURE() << entry.path() << " cut to " << size << " bytes";
                break;
            }
        ++replayed;
    }
    EXPECT_GE(replayed, 16);
}
