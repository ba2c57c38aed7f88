#include "platform/system/eInstanceGuard.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <unistd.h>

using Platform::SingleInstanceGuard;

namespace {
std::string TempLockPath()
{
    char pattern[] = "/tmp/velmorand-guard-XXXXXX";
    const char* folder = mkdtemp(pattern);
    return std::string(folder ? folder : "/tmp") + "/sub/VorliskInstance";
}
} // namespace

TEST(InstanceGuard, SecondOpenSeesTheFirstAndReadsItsWindow)
{
    const std::string path = TempLockPath();
    SingleInstanceGuard first(path);
    ASSERT_TRUE(first.HasBlock());
    EXPECT_FALSE(first.IsAlreadyRunning());
    EXPECT_EQ(first.ReadWindow(), 0u);

    SingleInstanceGuard second(path);
    EXPECT_TRUE(second.IsAlreadyRunning());
    // No window stored yet: nothing to bring forward.
    EXPECT_FALSE(second.ActivateRunning());

    first.SetWindow(0x1234u);
    EXPECT_EQ(second.ReadWindow(), 0x1234u);
    // A second instance never writes the block.
    second.SetWindow(7);
    EXPECT_EQ(first.ReadWindow(), 0x1234u);

    first.Close();
    SingleInstanceGuard third(path);
    EXPECT_FALSE(third.IsAlreadyRunning());
    EXPECT_EQ(third.ReadWindow(), 0u);
}

TEST(InstanceGuard, NoBlockWhenTheFileCannotBeMade)
{
    SingleInstanceGuard guard("/proc/no-such-place/VorliskInstance");
    EXPECT_FALSE(guard.HasBlock());
    EXPECT_FALSE(guard.IsAlreadyRunning());
    guard.SetWindow(5);
    EXPECT_EQ(guard.ReadWindow(), 0u);
}
