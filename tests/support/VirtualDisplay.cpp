/*
 * Runs an X server as a child process and learns through a pipe which display number it chose; an
 * empty name is the one sign of failure, whether the pipe, the launch or the answer failed.
 */
#include "VirtualDisplay.h"

#include <chrono>
#include <poll.h>
#include <unistd.h>

namespace TestSupport {

std::string VirtualDisplay::Start(int width, int height)
{
    m_name.clear();
    int displayPipe[2];
    if (pipe(displayPipe) != 0)
        return m_name;
    const std::string screen = std::to_string(width) + "x" + std::to_string(height) + "x24";
    m_server.Start([&] {
        close(displayPipe[0]);
        const std::string fd = std::to_string(displayPipe[1]);
        execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", screen.c_str(), "-nolisten", "tcp",
               "-noreset", static_cast<char*>(nullptr));
        // Reached only when execlp fails; _exit skips the exit handlers and stream buffers copied
        // from the parent.
        _exit(127);
    });
    // The parent's copy of the write end must go, or a server that dies early would never give end
    // of file and the loop would wait the full 20 seconds.
    close(displayPipe[1]);
    // The number and its newline may come in two writes: the pipe stays open
    // for the second, or the server fails writing it and ends.
    std::string text;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (text.find('\n') == std::string::npos && text.size() < 16) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
        pollfd ready{displayPipe[0], POLLIN, 0};
        char chunk[16];
        if (left.count() <= 0 || poll(&ready, 1, int(left.count())) != 1)
            break;
        const ssize_t got = read(displayPipe[0], chunk, sizeof chunk);
        if (got <= 0)
            break;
        text.append(chunk, size_t(got));
    }
    close(displayPipe[0]);
    if (text.find('\n') == std::string::npos) {
        m_server.Kill();
        return m_name;
    }
    m_name = ":" + text.substr(0, text.find('\n'));
    return m_name;
}

} // namespace TestSupport
