#include "platform/system/eInstanceGuard.h"

#include "ChildProcess.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <csignal>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using Platform::SingleInstanceGuard;

namespace {
std::string TempLockPath()
{
    static int counter = 0;
    return (TestSupport::ScratchFolder("instance_guard_" + std::to_string(++counter)) / "sub/VorliskInstance").string();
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

// A lock file that may not be written is opened to read; a pipe in its
// place must not hold the start waiting for a writer.
TEST(InstanceGuard, AReadOnlyPipeInPlaceOfTheLockFileDoesNotHoldTheStart)
{
    const std::string path = TempLockPath();
    const std::string folder = path.substr(0, path.rfind('/'));
    ASSERT_EQ(::mkdir(folder.c_str(), 0755), 0);
    ASSERT_EQ(::mkfifo(path.c_str(), 0444), 0);
    ASSERT_EQ(::chmod(path.c_str(), 0444), 0);
    // The other user reaches the pipe through a handle of its folder taken
    // before the change of user, so no folder above this test's own scratch
    // folder needs its mode changed.
    const int handle = ::open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(handle, 0);
    const std::string reached = "/proc/self/fd/" + std::to_string(handle) + "/VorliskInstance";
    const pid_t parent = ::getpid();
    TestSupport::ChildProcess child;
    ASSERT_TRUE(child.Start([&] {
        // Root passes every permission check: the user "nobody" does not.
        if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0))
            ::_exit(77);
        TestSupport::ChildProcess::DieWithParent(parent);
        // The pipe must be there and not writable, or the read-only open is never tried.
        struct stat info{};
        if (::stat(reached.c_str(), &info) != 0 || !S_ISFIFO(info.st_mode) || ::access(reached.c_str(), W_OK) == 0)
            ::_exit(78);
        SingleInstanceGuard guard(reached);
        ::_exit(guard.IsAlreadyRunning() ? 1 : 0);
    }));
    const int code = child.Wait(std::chrono::seconds(5));
    ::close(handle);
    if (code == 77)
        GTEST_SKIP() << "no unprivileged user";
    EXPECT_NE(code, 78) << "the child did not reach the pipe as a file it may not write";
    EXPECT_EQ(code, 0) << "-1: the open waited for a writer";
}

TEST(InstanceGuard, ABlockNamingAnotherProgramIsNeverSignalled)
{
    const std::string path = TempLockPath();
    SingleInstanceGuard first(path);
    ASSERT_TRUE(first.HasBlock());
    first.SetWindow(9);
    TestSupport::ChildProcess sleeper;
    ASSERT_TRUE(sleeper.Start([] { execl("/bin/sleep", "sleep", "30", static_cast<char*>(nullptr)); }));
    const pid_t other = sleeper.Pid();
    usleep(100000); // let the child become "sleep"
    // A stale or edited block names a process of some other program.
    unsigned char pid[4];
    for (int i = 0; i < 4; ++i)
        pid[i] = (unsigned char)(uint32_t(other) >> (8 * i));
    const int file = open(path.c_str(), O_WRONLY);
    ASSERT_GE(file, 0);
    ASSERT_EQ(pwrite(file, pid, 4, 4), 4);
    close(file);

    SingleInstanceGuard second(path);
    ASSERT_TRUE(second.IsAlreadyRunning());
    EXPECT_FALSE(second.ActivateRunning());
    EXPECT_TRUE(sleeper.Running()); // still alive: no signal reached it
}

TEST(InstanceGuard, TheLockIsHeldWhenItsBlockCannotBeWritten)
{
    const std::string path = TempLockPath();
    int ready[2], done[2];
    ASSERT_EQ(pipe(ready), 0);
    ASSERT_EQ(pipe(done), 0);
    TestSupport::ChildProcess first;
    ASSERT_TRUE(first.Start([&] {
        // No byte may be written to any file: the disk is as good as full.
        const rlimit none{0, 0};
        signal(SIGXFSZ, SIG_IGN);
        setrlimit(RLIMIT_FSIZE, &none);
        SingleInstanceGuard guard(path);
        const char state = guard.HasBlock() && !guard.IsAlreadyRunning() ? 'y' : 'n';
        (void)!write(ready[1], &state, 1);
        char go = 0;
        (void)!read(done[0], &go, 1);
        _exit(0);
    }));
    close(ready[1]);
    close(done[0]);
    // Should the child die first, the read ends instead of waiting for ever.
    char state = 0;
    ASSERT_EQ(read(ready[0], &state, 1), 1);
    EXPECT_EQ(state, 'y');
    {
        SingleInstanceGuard second(path);
        EXPECT_TRUE(second.IsAlreadyRunning());
        // Nothing was stored: nothing to bring forward, and nothing stale is read.
        EXPECT_EQ(second.ReadWindow(), 0u);
        EXPECT_FALSE(second.ActivateRunning());
    }
    (void)!write(done[1], "x", 1);
    EXPECT_EQ(first.Wait(std::chrono::seconds(10)), 0);
    close(ready[0]);
    close(done[1]);
}
