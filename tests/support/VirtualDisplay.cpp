#include "VirtualDisplay.h"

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
        _exit(127);
    });
    close(displayPipe[1]);
    char number[16] = {};
    ssize_t got = 0;
    pollfd ready{displayPipe[0], POLLIN, 0};
    if (poll(&ready, 1, 20000) == 1)
        got = read(displayPipe[0], number, sizeof number - 1);
    close(displayPipe[0]);
    if (got <= 0) {
        m_server.Kill();
        return m_name;
    }
    const std::string text(number, size_t(got));
    m_name = ":" + text.substr(0, text.find('\n'));
    return m_name;
}

} // namespace TestSupport
