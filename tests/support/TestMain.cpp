#include "TestSupport.h"

#include "core/eErrors.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace {
void ThrowingFatalHandler(const char* message, const char* report)
{
    throw TestSupport::FatalError(message, report);
}
std::string g_userDir;
} // namespace

std::filesystem::path TestSupport::ScratchFolder(const std::string& name)
{
    const std::filesystem::path folder = std::filesystem::path(g_userDir) / "scratch" / name;
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    return folder;
}

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    // One user folder per test process: ctest runs tests side by side, and
    // they must neither share a log file nor touch the real user folder.
    std::filesystem::create_directories(TARRINE_TEST_USER_DIR);
    std::string userDir = std::string(TARRINE_TEST_USER_DIR) + "/run-XXXXXX";
    if (!mkdtemp(userDir.data()))
        return 1;
    setenv("XDG_DOCUMENTS_DIR", userDir.c_str(), 1);
    g_userDir = userDir;
    Core::SetFatalErrorHandler(&ThrowingFatalHandler);
    const int result = RUN_ALL_TESTS();
    std::error_code ignored;
    std::filesystem::remove_all(userDir, ignored);
    return result;
}
