// Scratch folders and small file helpers for the file-layer tests.
#pragma once

#include "ChildProcess.h"
#include "TestSupport.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include <cstdio>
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

} // namespace IOTest
