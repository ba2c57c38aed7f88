// A child process that a test starts and that never outlives the test.
//
// The child leads a process group of its own, and everything it starts stays
// in that group: ending the child ends the whole group, so a helper the child
// left behind cannot hold an inherited file or pipe open after the test. The
// child also dies with the test process (a test killed on its time limit
// takes it along). Every wait has a deadline; the destructor kills and reaps
// what is still running, so a failed assertion or an exception leaves nothing.
#pragma once

#include <chrono>
#include <functional>
#include <sys/types.h>

namespace TestSupport {

class ChildProcess
{
public:
    ChildProcess() = default;
    ~ChildProcess() { Kill(); }
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    // Forks; the child runs body, which should exec or _exit (returning
    // from it ends the child with code 127). False when fork failed.
    bool Start(const std::function<void()>& body);

    pid_t Pid() const { return m_pid; }
    // Started and not yet reaped: it may still run.
    bool Started() const { return m_pid > 0; }
    // True while the child has not ended.
    bool Running();
    // Sends a signal to the child alone (not its group).
    bool Signal(int number);

    // The exit code, 128 + the signal that ended it, or -1 when it did not
    // end within the deadline (it is then killed with its group).
    int Wait(std::chrono::milliseconds deadline);
    // Ends the child and its group now and reaps it; nothing when not started.
    void Kill();

    // In the child, after a change of user: the kernel forgets the parent's
    // death signal on a change of credentials, so it is asked for again.
    static void DieWithParent(pid_t parent);

private:
    int Reap();

    pid_t m_pid = -1;
};

} // namespace TestSupport
