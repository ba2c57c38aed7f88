/*
 * Checks the path of a log line from building to output. Text is gathered in an eLogStream through
 * << and AddColor, and goes to the console sink and the log file when the stream object is
 * destroyed, so the tests use temporaries or inner blocks to force the write. The console receives
 * the text with its colour tags, while the file gets it stripped and with CR LF line ends.
 * Streams, switches and the sink are shared state, which is why the fixture resets the streams
 * around its tests.
 */
#include "core/eErrors.h"
#include "core/eFormat.h"
#include "core/eLogStream.h"
#include "core/eRGBAColor.h"
#include "TestSupport.h"
#include "tests/io/IOTestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <vector>

using namespace Core;

namespace {
// The sink is a plain function without a context argument, so the lines it receives have to gather
// outside the fixture.
std::vector<std::string> g_console;
void CollectConsole(const std::string& line)
{
    g_console.push_back(line);
}

class LogStreamTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ResetLogStreams();
        g_console.clear();
        SetConsoleLineSink(&CollectConsole);
    }
    void TearDown() override { ResetLogStreams(); }
};
} // namespace

TEST(LogLines, ClockStampAndTags)
{
    // 65000 ms is one minute and five seconds. The next case shows that a part of a second is
    // dropped, not rounded: 59.999 s stays 59.
    EXPECT_EQ(FormatClockStamp(65000), "[00:01:05]");
    EXPECT_EQ(FormatClockStamp(3600000 + 59999), "[01:00:59]");
    struct Case
    {
        // The doubled "<<" stands for one literal "<", so four of them leave two. A ">" outside a
        // tag is ordinary text and stays.
        std::string line, file;
    } cases[] = {
        {"<c(magenta)>[00:01:05] x", "[00:01:05] x"},
        {"a<<b>c", "a<b>c"},
        {"<c(red)>alert", "alert"},
        {"one\ntwo\n", "one\r\ntwo\r\n"},
        {"x > y", "x > y"},
        {"<<<<", "<<"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(StripColorTags(c.line), c.file) << c.line;
}

TEST_F(LogStreamTest, ChannelPrefixesAndDoubling)
{
    {
        // Channel 2 starts its text with a colour tag and a time stamp. The stamp varies, so the
        // test pins just the start and the space before the message.
        eLogStream line(2);
        EXPECT_EQ(line.Text().rfind("<c(magenta)>[", 0), 0u);
        EXPECT_EQ(line.Text().back(), ' ');
    }
    EXPECT_EQ(eLogStream(3).Text(), "<c(red)>");
    EXPECT_EQ(eLogStream(0).Text(), "");
    // A channel number outside the range, above or below, becomes 4.
    EXPECT_EQ(eLogStream(9).Channel(), 4);
    EXPECT_EQ(eLogStream(-1).Channel(), 4);
    eLogStream built(1);
    // << doubles a "<" in the text so that it can't be read as a tag, while AddColor writes a real
    // one.
    built << "a<b>c";
    built.AddColor("red") << "x";
    built.EndLine();
    EXPECT_EQ(built.Text(), "a<<b>c<c(red)>x\n");
}

TEST_F(LogStreamTest, FileGetsStrippedCrLfLines)
{
    { eLogStream(0) << "Enabling Low Fragmentation Heap " << "failed"; }
    { eLogStream(1).AddColor("red") << "alert\n"; }
    { eLogStream(2) << "one\ntwo\n"; }
    const std::string path = LogFilePath();
    ASSERT_NE(path, "");
    EXPECT_NE(path.find("My Games/Velmorand/log/game.log"), std::string::npos);
    const std::string file = IOTest::ReadText(path);
    // The first stream wrote no newline, so the second one's text follows directly: 32 + 6 + 5 =
    // 43 characters, with the red tag gone.
    EXPECT_EQ(file.substr(0, 43), "Enabling Low Fragmentation Heap failedalert");
    EXPECT_NE(file.find("] one\r\ntwo\r\n"), std::string::npos);
}

TEST_F(LogStreamTest, ConsoleSwitchesPerChannel)
{
    con_debugs.value = 1;
    // Channels 2 and 3 put a prefix before the text, so two bare "c" lines can't have come from
    // them.
    for (int channel = 0; channel <= 4; ++channel)
        eLogStream(channel) << "c";
    // Defaults: messages on; debugs switched on here; warnings and errors off; 4 never.
    EXPECT_EQ(g_console, (std::vector<std::string>{"c", "c"}));
    con_warnings.value = 1;
    con_errors.value = 1;
    con_messages.value = 0;
    // With the list emptied, "m" is dropped because messages are now off, and "e" arrives with its
    // tag intact.
    g_console.clear();
    eLogStream(0) << "m";
    eLogStream(3) << "e";
    eLogStream(4) << "r";
    EXPECT_EQ(g_console, (std::vector<std::string>{"<c(red)>e"}));
}

TEST_F(LogStreamTest, NoFileWhileFileLoggingIsOff)
{
    con_file.value = 0;
    // Text written while the switch is off is dropped, not held back: after switching on, the file
    // holds "kept" alone.
    eLogStream(0) << "lost";
    EXPECT_EQ(LogFilePath(), "");
    con_file.value = 1;
    eLogStream(0) << "kept";
    ASSERT_NE(LogFilePath(), "");
    EXPECT_EQ(IOTest::ReadText(LogFilePath()), "kept");
}

TEST_F(LogStreamTest, WarningNamesSourceOrFileBeingRead)
{
    TestSupport::LogCapture capture;
    LogWarning("src/sdl/eSDLReader.cpp", 287, "message");
    ASSERT_EQ(capture.Lines().size(), 1u);
    EXPECT_EQ(capture.Lines()[0].channel, 2);
    const std::string& text = capture.Lines()[0].text;
    // The folders are cut from the source path, leaving the file name and line number.
    EXPECT_NE(text.find("] message (eSDLReader.cpp, 287)\n"), std::string::npos);
    LOG_WARNING(format("w %1%") % 3);
    // The macro supplies its own file and line. The number is left out of the check because it
    // moves with edits.
    EXPECT_TRUE(capture.Contains("w 3 (LogStreamTest.cpp, ", 2));
}

TEST_F(LogStreamTest, ColourValuesTagByTheirTextForm)
{
    eLogStream line(0);
    line.AddColor(eRGBAColor::Red) << "alert";
    line.AddColor(eRGBAColor::FromWord(0x12345678));
    // The expected tag is built with ColorToText, so this ties AddColor to that function without
    // fixing how an unnamed colour is spelled.
    EXPECT_EQ(line.Text(), std::string("<c(red)>alert<c(") + ColorToText(eRGBAColor::FromWord(0x12345678)) + ")>");
    EXPECT_EQ(StripColorTags(line.Text()), "alert");
}

namespace {
// Lets the sink log once. Without this count its own line would call the sink again, without end.
int g_nestedLines = 0;
void LoggingSink(const std::string& line)
{
    g_console.push_back(line);
    // A console that reports its own trouble must not lock the log up.
    if (g_nestedLines++ == 0)
        eLogStream(0) << "from the console";
}
} // namespace

TEST_F(LogStreamTest, ConsoleMayLogWhileALineIsWritten)
{
    g_nestedLines = 0;
    SetConsoleLineSink(&LoggingSink);
    eLogStream(0) << "outer";
    EXPECT_EQ(g_console, (std::vector<std::string>{"outer", "from the console"}));
    // The outer text reaches the file ahead of the nested one, and both are complete.
    EXPECT_EQ(IOTest::ReadText(LogFilePath()), "outerfrom the console");
}

TEST_F(LogStreamTest, AnUnusableUserFolderIsReportedOnStderrOnce)
{
    const std::filesystem::path scratch = TestSupport::ScratchFolder("log-folder");
    // A file where the documents folder should be: no folder can be made below it.
    std::ofstream(scratch / "file") << "x";
    // A folder where the log file should be.
    std::filesystem::create_directories(scratch / "docs/My Games/Velmorand/log/game.log");
    // A pipe with no reader, which a plain open would wait on for ever.
    std::filesystem::create_directories(scratch / "piped/My Games/Velmorand/log");
    ASSERT_EQ(::mkfifo((scratch / "piped/My Games/Velmorand/log/game.log").c_str(), 0600), 0);
    const std::string file = (scratch / "file").string();
    const std::string docs = (scratch / "docs").string();
    const std::string piped = (scratch / "piped").string();
    struct Case
    {
        std::string documents, expected;
    } cases[] = {
        {file, "Velmorand: cannot make the folder \"" + file +
                   "/My Games/Velmorand/log/\": Not a directory; the game goes on without a log file\n"},
        {docs, "Velmorand: cannot write the log file \"" + docs +
                   "/My Games/Velmorand/log/game.log\": Is a directory; the game goes on without a log file\n"},
        {piped, "Velmorand: cannot write the log file \"" + piped +
                    "/My Games/Velmorand/log/game.log\": not a regular file; the game goes on without a log file\n"},
    };
    const char* saved = std::getenv("XDG_DOCUMENTS_DIR");
    // Copied at once, because the setenv calls below may invalidate the pointer from getenv.
    const std::string previous = saved ? saved : "";
    for (const Case& c : cases) {
        // Makes the next write try the folder afresh and allows one new report, so the cases don't
        // affect one another.
        ResetLogStreams();
        setenv("XDG_DOCUMENTS_DIR", c.documents.c_str(), 1);
        ::testing::internal::CaptureStderr();
        eLogStream(0) << "first\n";
        // This second write fails as well but must add nothing to stderr, as the expected text
        // holds one message.
        eLogStream(2) << "second\n";
        const std::string err = ::testing::internal::GetCapturedStderr();
        setenv("XDG_DOCUMENTS_DIR", previous.c_str(), 1);
        EXPECT_EQ(err, c.expected);
        EXPECT_EQ(LogFilePath(), "");
    }
}
