// Scratch folders and small file helpers for the file-layer tests.
#pragma once

#include "ChildProcess.h"
#include "TestSupport.h"

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>

#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace IOTest {

// A fresh folder of this test process, removed at the end of the test; the
// process works inside it while it exists, like the game in its folder.
class ScratchFolder
{
public:
    ScratchFolder()
    {
        static int counter = 0;
        m_path = TestSupport::ScratchFolder("io_" + std::to_string(++counter));
        m_previous = std::filesystem::current_path();
        std::filesystem::current_path(m_path);
    }
    ~ScratchFolder()
    {
        std::filesystem::current_path(m_previous);
        std::error_code ignored;
        std::filesystem::remove_all(m_path, ignored);
    }
    std::string Path() const { return m_path.string() + "/"; }

private:
    std::filesystem::path m_path;
    std::filesystem::path m_previous;
};

inline void WriteText(const std::string& path, const std::string& text)
{
    const std::filesystem::path p(path);
    if (p.has_parent_path())
        std::filesystem::create_directories(p.parent_path());
    std::ofstream out(path, std::ios::binary);
    out << text;
}

inline std::string ReadText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

constexpr int kNoUnprivilegedUser = 77;

// Runs body (returning an exit code) as the user "nobody" in a child process
// when this process is root, who passes every permission check; directly
// otherwise. kNoUnprivilegedUser when the switch is not possible.
template <class F> int RunUnprivileged(F body)
{
    if (::geteuid() != 0)
        return body();
    const pid_t parent = ::getpid();
    TestSupport::ChildProcess child;
    if (!child.Start([&] {
            if (::setgid(65534) != 0 || ::setuid(65534) != 0)
                ::_exit(kNoUnprivilegedUser);
            TestSupport::ChildProcess::DieWithParent(parent);
            int code = 1;
            try {
                code = body();
            } catch (...) {
            }
            ::_exit(code);
        }))
        return kNoUnprivilegedUser;
    const int code = child.Wait(std::chrono::seconds(60));
    return code > 127 ? -1 : code;
}

inline bool Exists(const std::string& path)
{
    return std::filesystem::exists(path);
}

// A pipe made in the scratch folder for a test that opens it to read. Should
// that open still wait after two seconds, its writing end is opened and
// closed again, so a missing guard fails the test instead of hanging it.
class WatchedPipe
{
public:
    explicit WatchedPipe(std::string path) : m_path(std::move(path))
    {
        m_made = ::mkfifo(m_path.c_str(), 0600) == 0;
        m_watch = std::thread([this] {
            const auto start = std::chrono::steady_clock::now();
            while (!m_done) {
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
                if (std::chrono::steady_clock::now() - start < std::chrono::seconds(2))
                    continue;
                // Succeeds only while someone waits to read.
                const int writer = ::open(m_path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
                if (writer >= 0)
                    ::close(writer);
            }
        });
    }
    ~WatchedPipe()
    {
        m_done = true;
        m_watch.join();
    }
    bool Made() const { return m_made; }

private:
    std::string m_path;
    bool m_made = false;
    std::atomic<bool> m_done{false};
    std::thread m_watch;
};

} // namespace IOTest
