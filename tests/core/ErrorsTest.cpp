/*
 * Checks the text and the log lines that fatal errors, warnings and D3D errors produce. A fatal
 * error ends in a C++ exception here, TestSupport::FatalError by default or eTrappedError while a
 * trap lives, so a test can catch it and go on. Warnings do not throw, and LogCapture collects
 * their lines instead. The debug stack outlives a single test, so tests whose text depends on its
 * frames clear it first.
 */
#include "core/eDebugStack.h"
#include "core/eErrors.h"
#include "core/eFormat.h"
#include "core/eThreadStorage.h"
#include "core/eVersionLines.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace Core;

namespace {
// Plays the file being read, with a fixed name and line. The warnings below are expected to quote
// these two, but not the context text.
class FakeReader : public eDebugStackFile
{
public:
    std::string GetDebugName() const override { return "/set/talk.set"; }
    int GetDebugLine() const override { return 12; }
    std::string GetDebugContextText() const override { return "12: >bad"; }
};

// what() carries the bare message, while the report adds place, stack and version lines. If
// nothing is thrown, the empty result makes the caller's comparison fail.
std::string ReportOf(const char* file, int line, const char* message)
{
    try {
        RaiseFatalError(file, line, message);
    } catch (const TestSupport::FatalError& e) {
        EXPECT_EQ(std::string(e.what()), message);
        return e.report;
    }
    return "";
}

// The parentheses matter: braces would choose the character list and give the two characters "B-"
// instead of 66 dashes.
const std::string kRule(66, '-');
} // namespace

TEST(FatalError, ReportLayout)
{
    eDebugStack::Get()->Clear();
    eDebugStack::Get()->Push("main");
    eDebugStack::Get()->Push("scene:quant");
    const std::string report = ReportOf("eSDLReader", 287, "String expected!");
    // Frames run from the outermost inwards and the marks shrink on the way: two for main, one for
    // scene:quant.
    EXPECT_EQ(report, "String expected! (eSDLReader, 287)\n" + kRule + "\n>> main\n> scene:quant\n\n" +
                          VersionLines());
    // The directories of a path are dropped. The 15 characters compared end right after the line
    // number, before the stack.
    EXPECT_EQ(ReportOf("/work/src/io/eFile.cpp", 5, "x").substr(0, 15), "x (eFile.cpp, 5");
    eDebugStack::Get()->Clear();
}

TEST(FatalError, ReportGoesToTheLogOnChannelFour)
{
    TestSupport::LogCapture capture;
    EXPECT_FATAL(RAISE_FATAL(format("Shared object still reserved by %1%") % "me"),
                 "Shared object still reserved by me");
    ASSERT_GE(capture.Lines().size(), 2u);
    EXPECT_EQ(capture.Lines()[0].channel, 4);
    EXPECT_EQ(capture.Lines()[0].text, "\n***************** Exception *****************\n");
    EXPECT_EQ(capture.Lines()[1].channel, 4);
    // Finding the text at position 0 is a prefix test. It stops before the line number, which
    // shifts whenever code above is edited.
    EXPECT_EQ(capture.Lines()[1].text.rfind("Shared object still reserved by me (ErrorsTest.cpp, ", 0), 0u);
    EXPECT_FALSE(IsFatalErrorInProgress());
}

TEST(Warning, NamesTheFileBeingRead)
{
    FakeReader reader;
    eDebugStack::Get()->Clear();
    eDebugStack::Get()->PushFile(&reader);
    TestSupport::LogCapture capture;
    LogWarningString("eTalk.cpp", 40, std::string("message"));
    // The stack was given the address of a local reader, so it is emptied before the reader goes.
    // One warning is under the repeat limit, so no count line joins it.
    eDebugStack::Get()->Clear();
    ASSERT_EQ(capture.Lines().size(), 1u);
    const std::string& text = capture.Lines()[0].text;
    EXPECT_EQ(text.substr(text.find(']')), "] message (/set/talk.set, 12)\n");
}

// A file that repeats one warning says it a bounded number of times; when
// its frame goes, the rest is counted in one line. Past a bound of lines
// for the whole file, every other warning is counted alike.
TEST(Warning, RepeatsFromOneFileAreCountedOnce)
{
    FakeReader reader;
    eDebugStack::Get()->Clear();
    const auto texts = [](const TestSupport::LogCapture& capture) {
        std::vector<std::string> out;
        for (const TestSupport::LogCapture::Line& line : capture.Lines())
            out.push_back(line.text.substr(line.text.find(']') + 2));
        return out;
    };
    {
        TestSupport::LogCapture capture;
        eDebugStack::Get()->PushFile(&reader);
        // Only the first kRepeatedWarningLimit of these are logged at once. The others wait as a
        // number until the Pop below writes the "... and N more" line.
        for (int i = 0; i < 1000; ++i)
            LogWarningString("eDDA.cpp", 1, std::string("Property \"a/\" is obsolete"));
        LogWarningString("eDDA.cpp", 1, std::string("another"));
        eDebugStack::Get()->Pop();
        LogWarningString("eDDA.cpp", 1, std::string("Property \"a/\" is obsolete")); // no file: said
        std::vector<std::string> expected(kRepeatedWarningLimit, "Property \"a/\" is obsolete (/set/talk.set, 12)\n");
        expected.push_back("another (/set/talk.set, 12)\n");
        expected.push_back("Property \"a/\" is obsolete ... and " + std::to_string(1000 - kRepeatedWarningLimit) +
                           " more (/set/talk.set)\n");
        expected.push_back("Property \"a/\" is obsolete (eDDA.cpp, 1)\n");
        EXPECT_EQ(texts(capture), expected);
    }
    {
        TestSupport::LogCapture capture;
        eDebugStack::Get()->PushFile(&reader);
        // Each text differs, so the repeat limit never applies and only the limit per file does.
        // The 300 beyond it become the single extra line.
        for (int i = 0; i < kFileWarningLimit + 300; ++i)
            LogWarningString("eDDA.cpp", 1, "Property \"p" + std::to_string(i) + "/\" is obsolete");
        eDebugStack::Get()->Pop();
        const std::vector<std::string> said = texts(capture);
        ASSERT_EQ(said.size(), size_t(kFileWarningLimit) + 1);
        EXPECT_EQ(said.back(), "... and 300 more warnings (/set/talk.set)\n");
    }
}

TEST(D3DError, LogsBothChannels)
{
    eDebugStack::Get()->Clear();
    TestSupport::LogCapture capture;
    ReportD3DError("src/render/eDevice.cpp", 9, "D3DERR_DEVICELOST");
    ASSERT_EQ(capture.Lines().size(), 7u);
    EXPECT_EQ(capture.Lines()[0].text, "\n***************** D3D Error *****************\n");
    EXPECT_EQ(capture.Lines()[4].text, "D3DERR_DEVICELOST (eDevice.cpp, 9)\n");
    EXPECT_EQ(capture.Lines()[5].channel, 3);
    EXPECT_EQ(capture.Lines()[6].text, "<c(red)>D3DERR_DEVICELOST (eDevice.cpp, 9)\n");
}

TEST(ThreadStorageError, OverflowMessage)
{
    EXPECT_FATAL(RaiseThreadStorageOverflow(11), "Thread Storage Overflow : 11");
}

TEST(FatalErrorTrap, ThrowsTheMessageAndReportsNothingWhileItLives)
{
    TestSupport::LogCapture capture;
    try {
        eFatalErrorTrap outer;
        {
            eFatalErrorTrap inner;
        }
        // The inner trap is gone; the outer still holds.
        RaiseFatalError("x.cpp", 1, "damaged file");
        ADD_FAILURE() << "not thrown";
    } catch (const eTrappedError& e) {
        EXPECT_STREQ(e.what(), "damaged file");
    }
    // This must come before the last check, whose untrapped error may write to the same capture.
    EXPECT_TRUE(capture.Lines().empty()) << "no report, no exception banner";
    EXPECT_FALSE(IsFatalErrorInProgress());
    // Without a trap the error is fatal again (the test handler throws).
    EXPECT_FATAL(RaiseFatalError("x.cpp", 2, "again"), "again");
}
