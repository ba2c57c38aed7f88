#include "platform/system/eMessageBox.h"
#include "platform/system/eUserFolder.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <sys/stat.h>

namespace {
// Puts an environment variable back when the test ends.
class EnvironmentGuard
{
public:
    explicit EnvironmentGuard(const char* name) : m_name(name)
    {
        const char* value = std::getenv(name);
        m_had = value != nullptr;
        m_value = value ? value : "";
    }
    ~EnvironmentGuard()
    {
        if (m_had)
            setenv(m_name, m_value.c_str(), 1);
        else
            unsetenv(m_name);
    }

private:
    const char* m_name;
    bool m_had;
    std::string m_value;
};
} // namespace

TEST(UserFolder, DocumentsThenMyGamesVelmorand)
{
    EnvironmentGuard documents("XDG_DOCUMENTS_DIR"), home("HOME");
    setenv("XDG_DOCUMENTS_DIR", "/data/Docs", 1);
    EXPECT_EQ(Platform::GetUserFolderPath(), "/data/Docs/My Games/Velmorand/");
    setenv("XDG_DOCUMENTS_DIR", "/data/Docs/", 1);
    EXPECT_EQ(Platform::GetUserFolderPath(), "/data/Docs/My Games/Velmorand/");
    unsetenv("XDG_DOCUMENTS_DIR");
    setenv("HOME", "/home/Player", 1);
    EXPECT_EQ(Platform::GetUserFolderPath(), "/home/Player/Documents/My Games/Velmorand/");
}

TEST(UserFolder, CreateFolderPathMakesEveryLevel)
{
    const std::string pattern = TestSupport::ScratchFolder("create_folder_path").string();
    const std::string path = pattern + "/a/B c/d/";
    EXPECT_TRUE(Platform::CreateFolderPath(path));
    struct stat info{};
    EXPECT_EQ(stat((std::string(pattern) + "/a/B c/d").c_str(), &info), 0);
    EXPECT_TRUE(Platform::CreateFolderPath(path)); // already there
    EXPECT_FALSE(Platform::CreateFolderPath("/proc/none/x/"));
    std::system(("rm -rf '" + pattern + "'").c_str());
}

TEST(MessageBox, HeadlessAnswersWithTheConfiguredAnswer)
{
    // ctest runs with SDL_VIDEODRIVER=dummy; force it for a direct run too.
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    testing::internal::CaptureStderr();
    Platform::SetHeadlessAnswer(Platform::eMessageBoxAnswer::No);
    EXPECT_EQ(Platform::ShowMessageBox("Error", "text", Platform::eMessageBoxIcon::Error),
              Platform::eMessageBoxAnswer::No);
    Platform::SetHeadlessAnswer(Platform::eMessageBoxAnswer::Ok);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Error: text\n");
}
