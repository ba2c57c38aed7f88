/*
 * Checks the text of a crash report in two ways: by filling a crash record by hand and formatting
 * it, and by letting a child process really crash and matching its exit code and error output.
 * Crashes by signal end with code 1, fatal errors raised by the program with code 2. The death
 * tests use the fast style, where the child is a fork that goes on from the test itself.
 */
#include "core/eDebugStack.h"
#include "core/eErrors.h"
#include "core/eFormat.h"
#include "core/eVersion.h"
#include "platform/system/eCrashHandler.h"
#include "platform/system/eUserFolder.h"

#include <gtest/gtest.h>

#include <csignal>
#include <unistd.h>
#include <fstream>
#include <sstream>
#include <string>

using namespace Platform;

namespace {
// The string is built from the returned length. The capacity must not exceed the 1024 bytes of the
// local buffer.
std::string Describe(const eCrashRecord& record, size_t capacity = 1024)
{
    char text[1024];
    const size_t length = DescribeCrash(record, text, 0, capacity);
    return std::string(text, length);
}
} // namespace

TEST(CrashReport, AccessViolationWrite)
{
    eCrashRecord record;
    record.code = 0xC0000005u;
    record.address = 0x10002000u;
    record.hasAccess = true;
    record.write = true;
    record.accessAddress = 0;
    // Each register gets its index plus one, so the expected text also fixes their order: index 3
    // prints as edx=00000004, index 6 as esp=00000007.
    for (int i = 0; i < 8; ++i)
        record.registers[i] = uint64_t(i + 1);
    EXPECT_EQ(Describe(record), "eip=10002000\t EXCEPTION_ACCESS_VIOLATION\t write at 0x00000000"
                                "\neax=00000001\t ebx=00000002\t ecx=00000003\t edx=00000004"
                                "\nesi=00000005\t edi=00000006\t esp=00000007\t ebp=00000008");
}

TEST(CrashReport, CodesAndBounds)
{
    eCrashRecord record;
    record.code = 0xE06D7363u;
    // A code without a name is printed as a signed 32-bit number: 0xE06D7363 is 3765269347, less
    // 4294967296 gives -529697949.
    EXPECT_EQ(Describe(record).substr(0, 24), "eip=00000000\t -529697949");
    record.code = 0xC0000094u;
    EXPECT_EQ(Describe(record).substr(14, 28), "EXCEPTION_INT_DIVIDE_BY_ZERO");
    record.code = 0xC0000005u;
    record.hasAccess = true;
    // An address wider than 32 bits is printed in full, not cut to eight digits.
    record.accessAddress = 0x7fff12345678ull;
    EXPECT_NE(Describe(record).find("\t read at 0x7fff12345678"), std::string::npos);
    EXPECT_EQ(CrashCodeName(0xC00000FDu), std::string("EXCEPTION_STACK_OVERFLOW"));
    EXPECT_EQ(CrashCodeName(1), nullptr);
    // A capacity of 8 leaves seven characters of text.
    EXPECT_EQ(Describe(record, 8), "eip=000");
}

TEST(CrashReportDeathTest, SignalEndsWithExitCodeOne)
{
    GTEST_FLAG_SET(death_test_style, "fast");
    EXPECT_EXIT(
        {
            Core::eDebugStack::Get()->Push("scene:quant");
            Core::InstallExceptionFilter();
            std::raise(SIGFPE);
        },
        ::testing::ExitedWithCode(1),
        "Program will be terminated\\.\neip=[0-9a-f]+\t EXCEPTION_FLT_INVALID_OPERATION\neax=.*> scene:quant");
}

TEST(FatalErrorDeathTest, GameHandlerLogsShowsAndExitsWithTwo)
{
    // Forked as is, so the child writes into this process's user folder.
    GTEST_FLAG_SET(death_test_style, "fast");
    // With no handler set, the message goes to the error output and the child exits with 2.
    EXPECT_EXIT(
        {
            Core::SetFatalErrorHandler(nullptr);
            RAISE_FATAL(Core::format("Broken %1%") % "file");
        },
        ::testing::ExitedWithCode(2), "Exception: Broken file \\(CrashReportTest.cpp, [0-9]+\\)\n-{66}\n");
    // The child's log holds the banner and the report, line ends as CR LF.
    std::ifstream in(Platform::GetUserFolderPath() + "log/game.log", std::ios::binary);
    std::stringstream log;
    log << in.rdbuf();
    EXPECT_NE(log.str().find("\r\n***************** Exception *****************\r\nBroken file (CrashReportTest.cpp, "),
              std::string::npos)
        << log.str();
}

namespace {
// Knows a single key and answers nullptr for the others.
const char* ProductText(const char* key)
{
    return std::string(key) == "product_name" ? "Velmorand" : nullptr;
}
} // namespace

TEST(CrashReportDeathTest, ReportShowsTheVersionRecordAtCrashTime)
{
    GTEST_FLAG_SET(death_test_style, "fast");
    EXPECT_EXIT(
        {
            Core::InstallExceptionFilter();
            // Start-up fills the record after the filter is installed.
            Core::SetBuildNumber(3);
            Core::SetBuildText("2024.05.06 07:08 - 0x0000ABCD");
            Core::SetProductTextLookup(&ProductText);
            std::raise(SIGILL);
        },
        ::testing::ExitedWithCode(1), "\nVelmorand - v1\\.75\\.3 - standard\n2024\\.05\\.06 07:08 - 0x0000ABCD\n");
}

// A SIGSEGV sent with kill comes from no memory access, so the line ends after the exception name,
// without a "read at" or "write at" part.
TEST(CrashReportDeathTest, SegvSentByAProcessHasNoAccessAddress)
{
    GTEST_FLAG_SET(death_test_style, "fast");
    EXPECT_EXIT(
        {
            Core::InstallExceptionFilter();
            kill(getpid(), SIGSEGV);
        },
        ::testing::ExitedWithCode(1), "\t EXCEPTION_ACCESS_VIOLATION\neax=");
}
