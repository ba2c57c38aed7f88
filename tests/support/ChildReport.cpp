/*
 * Runs a function in a forked child and brings its text back through a pipe. The parent drains the
 * pipe until end of file, and only then waits for the exit code, because a child with more text
 * than the pipe holds would block in write and never exit. The file-size helpers change the limits
 * of the process that calls them, so they belong in such a child.
 */
#include "ChildReport.h"

#include "ChildProcess.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <exception>
#include <poll.h>
#include <sys/resource.h>
#include <unistd.h>

namespace TestSupport {

std::string RunInChild(const std::function<std::string()>& body, std::chrono::milliseconds deadline)
{
    int report[2];
    if (pipe(report) != 0)
        return "no pipe for the child's report";
    ChildProcess child;
    const bool started = child.Start([&] {
        close(report[0]);
        std::string text;
        try {
            text = body();
        } catch (const std::exception& error) {
            text = std::string("stopped by: ") + error.what();
        } catch (...) {
            text = "stopped by an exception";
        }
        // A write may take only part of the text, so the loop goes on from what was accepted.
        for (size_t done = 0; done < text.size();) {
            const ssize_t put = write(report[1], text.data() + done, text.size() - done);
            if (put <= 0)
                break;
            done += size_t(put);
        }
        _exit(0);
    });
    // While the parent held its own write end, read would never report the end of the file.
    close(report[1]);
    if (!started) {
        close(report[0]);
        return "the child could not be started";
    }
    // The report is read within the deadline too: a child that hangs with
    // the pipe open is ended, not waited for until the test's own limit.
    const auto end = std::chrono::steady_clock::now() + deadline;
    std::string text;
    char chunk[4096];
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
        pollfd ready{report[0], POLLIN, 0};
        const int polled = left.count() > 0 ? poll(&ready, 1, int(left.count())) : 0;
        if (polled < 0 && errno == EINTR)
            continue;
        if (polled <= 0) {
            child.Kill();
            close(report[0]);
            return text + "the child did not end within " + std::to_string(deadline.count()) + " ms";
        }
        const ssize_t got = read(report[0], chunk, sizeof chunk);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break;
        text.append(chunk, size_t(got));
    }
    close(report[0]);
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
    // A child that closed its pipe just before the deadline still gets a second to exit: with 10
    // ms left, the wait is 1000 ms.
    const int code = child.Wait(std::max(left, std::chrono::milliseconds(1000)));
    if (code != 0)
        text += "the child ended with " + std::to_string(code);
    return text;
}

void LimitFileSize(uint64_t bytes)
{
    signal(SIGXFSZ, SIG_IGN);
    rlimit limit{};
    getrlimit(RLIMIT_FSIZE, &limit);
    // Only the soft limit moves; the hard one stays, so LiftFileSizeLimit can raise it again
    // without privileges.
    limit.rlim_cur = rlim_t(bytes);
    setrlimit(RLIMIT_FSIZE, &limit);
}

void LiftFileSizeLimit()
{
    rlimit limit{};
    getrlimit(RLIMIT_FSIZE, &limit);
    limit.rlim_cur = limit.rlim_max;
    setrlimit(RLIMIT_FSIZE, &limit);
}

} // namespace TestSupport
