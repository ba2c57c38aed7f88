/*
 * Tests how the command line becomes registry keys below "cmdline", how s_select lists repository
 * files, and in which order ReadConfiguration rebuilds the registry. SetCommandLine joins an
 * argument array into one line, which ReadCommandLine then parses when called without a text of
 * its own. A token with a leading dash opens an option, and the tokens after it become its value
 * and numbered children. Bad tokens show up only as log lines, which the fixture captures.
 */
#include "core/eActiveTemplate.h"
#include "core/eActiveTemplateCommands.h"
#include "data/eCoreInit.h"
#include "core/eEventDispatcher.h"
#include "core/eEventable.h"
#include "core/eLogStream.h"
#include "core/eRegistry.h"
#include "io/eRepository.h"
#include "io/eResourceName.h"
#include "data/eSDLReader.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {
struct Captured
{
    std::vector<std::pair<int, std::string>> lines;
    // The log takes a plain function and an untyped pointer, so the instance comes back through
    // self.
    static void Observe(int channel, const std::string& line, void* self)
    {
        static_cast<Captured*>(self)->lines.emplace_back(channel, line);
    }
};

// The registry and the log streams are shared by the whole process, so they are reset after each
// test. The log is given the address of captured, which therefore has to live as long as lines are
// observed.
struct CommandLine : ::testing::Test
{
    void SetUp() override { Core::SetLogLineObserver(&Captured::Observe, &captured); }
    void TearDown() override
    {
        eRegistry::Reset();
        Core::ResetLogStreams();
    }
    std::string Value(const char* path) { return eRegistryKey(path).GetValue(); }
    Captured captured;
};
} // namespace

TEST_F(CommandLine, OptionsValuesAndChildren)
{
    Core::ReadCommandLine("\"/games/velmorand\" -map a b c -replay");
    // The first token after an option is its value; further ones become children counted from 0.
    // The root key holds the module path, not the program path given in the line.
    EXPECT_EQ(Value("cmdline/map"), "a");
    EXPECT_EQ(Value("cmdline/map/0"), "b");
    EXPECT_EQ(Value("cmdline/map/1"), "c");
    EXPECT_TRUE(eRegistryKey("cmdline/replay").Exists());
    EXPECT_EQ(Value("cmdline/replay"), "");
    EXPECT_EQ(Value("cmdline"), Core::GetModulePath());
}

TEST_F(CommandLine, RepeatedOptionEmptiesValueKeepsChildren)
{
    Core::ReadCommandLine("\"prog\" -a x -b -a y");
    EXPECT_EQ(Value("cmdline/a"), "y");
    EXPECT_EQ(Value("cmdline/b"), "");
    // If the old value x had stayed, y would have been stored as child 0.
    EXPECT_EQ(eRegistryKey("cmdline/a").ChildCount(), 0u);
}

TEST_F(CommandLine, ProgramPathOnlyAndStrayTokens)
{
    Core::ReadCommandLine("\"C:/path with blanks/prog\"");
    EXPECT_EQ(eRegistryKey("cmdline").ChildCount(), 0u);
    EXPECT_TRUE(captured.lines.empty());

    // "stray" precedes the first option, so it has no key to go to. It is logged on channel 2 and
    // parsing goes on.
    Core::ReadCommandLine("prog stray -opt v");
    EXPECT_EQ(Value("cmdline/opt"), "v");
    ASSERT_EQ(captured.lines.size(), 1u);
    EXPECT_EQ(captured.lines[0].first, 2);
    EXPECT_NE(captured.lines[0].second.find("Wrong command line parameter \"stray\""), std::string::npos);
}

TEST_F(CommandLine, OptionsTheTreeCannotHoldAreWarnedNotFatal)
{
    // A slash separates key levels, so each of these would need a level with an empty name.
    for (const char* bad : {"-", "-a/", "-/a", "-a//b"}) {
        captured.lines.clear();
        Core::ReadCommandLine(std::string("prog ") + bad + " v -ok w");
        ASSERT_EQ(captured.lines.size(), 2u) << bad;
        EXPECT_NE(captured.lines[0].second.find(std::string("Wrong command line parameter \"") + bad + "\""),
                  std::string::npos) << bad;
        // No option is current after it, so its value is a stray token too.
        EXPECT_NE(captured.lines[1].second.find("Wrong command line parameter \"v\""), std::string::npos) << bad;
        EXPECT_EQ(Value("cmdline/ok"), "w") << bad;
        // The bare "-" names no option; its value must not end up in the root key.
        EXPECT_EQ(Value("cmdline"), Core::GetModulePath()) << bad;
    }
}

TEST_F(CommandLine, UnclosedQuotedProgramPathStaysInTheLine)
{
    // Without the closing quote nothing is cut, so the first token is stray.
    Core::ReadCommandLine("\"prog -a x");
    EXPECT_EQ(Value("cmdline/a"), "x");
    ASSERT_EQ(captured.lines.size(), 1u);
    // The token keeps its opening quote, hence the two quotes in a row in the message.
    EXPECT_NE(captured.lines[0].second.find("Wrong command line parameter \"\"prog\""), std::string::npos);
}

TEST_F(CommandLine, ArgvBecomesQuotedCommandLine)
{
    const char* argv[] = {"/opt/velmorand", "-log", "x"};
    Core::SetCommandLine(3, argv);
    // The program path is quoted even without blanks; plain arguments are not.
    EXPECT_EQ(Core::GetCommandLine(), "\"/opt/velmorand\" -log x");
    Core::ReadCommandLine();
    EXPECT_EQ(Value("cmdline/log"), "x");
}

TEST_F(CommandLine, EachArgumentStaysOneValueBlanksAndAll)
{
    const char* argv[] = {"/opt/velmorand", "-replay", "my saved game.rpl", "-map", "a b", "c", ""};
    Core::SetCommandLine(7, argv);
    // Arguments with blanks are quoted so that parsing yields the same tokens again. The empty one
    // needs quotes too, or it would vanish from the line.
    EXPECT_EQ(Core::GetCommandLine(), "\"/opt/velmorand\" -replay \"my saved game.rpl\" -map \"a b\" c \"\"");
    Core::ReadCommandLine();
    EXPECT_EQ(Value("cmdline/replay"), "my saved game.rpl");
    // Unquoted, "saved" and "game.rpl" would have become children 0 and 1.
    EXPECT_EQ(eRegistryKey("cmdline/replay").ChildCount(), 0u);
    EXPECT_EQ(Value("cmdline/map"), "a b");
    EXPECT_EQ(Value("cmdline/map/0"), "c");
    EXPECT_EQ(Value("cmdline/map/1"), "");
    EXPECT_TRUE(captured.lines.empty());
    Core::SetCommandLine(0, nullptr);
}

TEST_F(CommandLine, SelectListsRepositoryNames)
{
    IO::Repository::Reset();
    for (const char* name : {"/textures/a.dds", "/textures/b.tga", "/textures/sub/c.dds", "/other/d.dds"})
        IO::Repository::RegisterFile("unused", IO::RepositoryKey(name));
    ActiveTemplate::ResetCommands();
    Core::RegisterCoreInitCommands();
    ActiveTemplate::eContext context;
    // The first argument is a prefix, completed with a leading slash, and the second a suffix.
    // b.tga fails the suffix and /other/d.dds the prefix, while files in subfolders count.
    ActiveTemplate::Execute(context, "s_select \"textures/\" \".dds\"");
    // The names go to the log on channel 1, not into the command's result.
    EXPECT_EQ(context.result, "");
    std::vector<std::string> lines;
    for (const auto& [channel, line] : captured.lines) {
        EXPECT_EQ(channel, 1);
        lines.push_back(line);
    }
    EXPECT_EQ(lines, (std::vector<std::string>{"Select /textures/ .dds\n", "/textures/a.dds\n", "/textures/sub/c.dds\n"}));
    ActiveTemplate::ResetCommands();
    IO::Repository::Reset();
}

namespace {
// What each step of reading the configuration saw of the tree.
std::vector<std::string> g_steps;
// Reports which marker keys exist at the time of the call, for example "file+cmdline" once both
// sources have been read.
std::string Seen()
{
    std::string seen = eRegistryKey("from_file").Exists() ? "file" : "-";
    seen += eRegistryKey("cmdline/opt").Exists() ? "+cmdline" : "";
    seen += eRegistryKey("stale").Exists() ? "+stale" : "";
    return seen;
}
struct RegistryReadListener : eEventable
{
    void OnEvent(eEventMessage& message) override { g_steps.push_back(std::to_string(message.id) + ":" + Seen()); }
};
void CameraReader() { g_steps.push_back("cameras:" + Seen()); }
} // namespace

TEST_F(CommandLine, ConfigurationIsRebuiltFileThenEventThenCommandLineThenCameras)
{
    std::string file = "{registry {from_file 1}}";
    // The text is captured by reference, so assigning to file later changes what the next read
    // gets.
    eSDLReader::SetFileSource([&file](const std::string& path, std::string& text) {
        if (path != "/set/registry.reg")
            return false;
        text = file;
        return true;
    });
    const char* argv[] = {"/opt/velmorand", "-opt", "v"};
    Core::SetCommandLine(3, argv);
    Core::SetCameraSettingsReader(&CameraReader);
    RegistryReadListener listener;
    eEventDispatcher::Instance().AddSubscriber(&listener, 999);
    // This key must be gone in both recorded steps, which shows that the tree is emptied before
    // the file is read.
    eRegistryKey("stale").SetValue("x");
    g_steps.clear();

    Core::ReadConfiguration();
    // Listeners of event 999 run when the file's keys exist but the command line's do not yet; the
    // camera reader sees both.
    EXPECT_EQ(g_steps, (std::vector<std::string>{"999:file", "cameras:file+cmdline"}));
    EXPECT_EQ(Value("cmdline/opt"), "v");

    file = "{set {from_file 1}}";
    // The name of the outermost block serves as the signature and has to be "registry".
    EXPECT_FATAL(Core::ReadConfiguration(), "File signature mismatch (read 'set' instead of 'registry')");

    // The listener and the file text are locals, so the dispatcher and the file source must let go
    // of them before the test returns.
    eEventDispatcher::Instance().RemoveSubscriber(&listener, 999);
    Core::SetCameraSettingsReader(nullptr);
    Core::SetCommandLine(0, nullptr);
    eSDLReader::ResetFileSource();
}
