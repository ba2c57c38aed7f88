#include "ChildProcess.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace TestSupport {

void ChildProcess::DieWithParent(pid_t parent)
{
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    // The parent may have gone before the request was made.
    if (getppid() != parent)
        _exit(126);
}

bool ChildProcess::Start(const std::function<void()>& body)
{
    Kill();
    const pid_t parent = getpid();
    // Buffered output must not be written twice, once by each process.
    std::fflush(nullptr);
    const pid_t pid = fork();
    if (pid < 0)
        return false;
    if (pid == 0) {
        setpgid(0, 0);
        DieWithParent(parent);
        body();
        _exit(127);
    }
    // Both sides set the group: it exists whichever runs first.
    setpgid(pid, pid);
    m_pid = pid;
    return true;
}

bool ChildProcess::Running()
{
    if (m_pid <= 0)
        return false;
    siginfo_t info{};
    // Looks without reaping: the group keeps its id until the reap.
    if (waitid(P_PID, id_t(m_pid), &info, WEXITED | WNOHANG | WNOWAIT) != 0)
        return false;
    return info.si_pid == 0;
}

bool ChildProcess::Signal(int number)
{
    return m_pid > 0 && kill(m_pid, number) == 0;
}

int ChildProcess::Wait(std::chrono::milliseconds deadline)
{
    if (m_pid <= 0)
        return -1;
    const auto end = std::chrono::steady_clock::now() + deadline;
    while (Running()) {
        if (std::chrono::steady_clock::now() >= end) {
            Kill();
            return -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return Reap();
}

int ChildProcess::Reap()
{
    // Whatever the child left running in its group goes with it.
    kill(-m_pid, SIGKILL);
    int status = 0;
    pid_t reaped;
    do {
        reaped = waitpid(m_pid, &status, 0);
    } while (reaped < 0 && errno == EINTR);
    m_pid = -1;
    if (reaped < 0)
        return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

void ChildProcess::Kill()
{
    if (m_pid <= 0)
        return;
    kill(-m_pid, SIGKILL);
    kill(m_pid, SIGKILL);
    Reap();
}

} // namespace TestSupport
