#include "ChildReport.h"

#include "ChildProcess.h"

#include <chrono>
#include <csignal>
#include <exception>
#include <sys/resource.h>
#include <unistd.h>

namespace TestSupport {

std::string RunInChild(const std::function<std::string()>& body)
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
        for (size_t done = 0; done < text.size();) {
            const ssize_t put = write(report[1], text.data() + done, text.size() - done);
            if (put <= 0)
                break;
            done += size_t(put);
        }
        _exit(0);
    });
    close(report[1]);
    std::string text;
    char chunk[4096];
    for (ssize_t got; started && (got = read(report[0], chunk, sizeof chunk)) > 0;)
        text.append(chunk, size_t(got));
    close(report[0]);
    if (!started)
        return "the child could not be started";
    const int code = child.Wait(std::chrono::seconds(120));
    if (code != 0)
        text += "the child ended with " + std::to_string(code);
    return text;
}

void LimitFileSize(uint64_t bytes)
{
    signal(SIGXFSZ, SIG_IGN);
    rlimit limit{};
    getrlimit(RLIMIT_FSIZE, &limit);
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
