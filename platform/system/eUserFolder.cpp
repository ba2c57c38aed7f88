/*
 * Works out the user folder's path from the environment and, on request, makes a folder path level
 * by level, parents first. The two entry points share no state.
 */
#include "platform/system/eUserFolder.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Platform {

namespace {
std::string DocumentsFolder()
{
    if (const char* documents = std::getenv("XDG_DOCUMENTS_DIR"); documents && *documents)
        return documents;
    const char* home = std::getenv("HOME");
    if (!home || !*home) {
        if (const passwd* entry = getpwuid(getuid()))
            home = entry->pw_dir;
    }
    return std::string(home ? home : ".") + "/Documents";
}
} // namespace

std::string GetUserFolderPath()
{
    std::string path = DocumentsFolder();
    if (path.empty() || path.back() != '/')
        path += '/';
    return path + "My Games/Velmorand/";
}

bool CreateFolderPath(const std::string& path, std::string* reason)
{
    const auto failed = [reason](int error) {
        if (reason)
            *reason = std::strerror(error);
        return false;
    };
    if (path.empty())
        return failed(ENOENT);
    // Starts at 1 so a leading '/' is not made as a folder itself: "/a/b" makes "/a", then "/a/b".
    for (size_t at = 1; at <= path.size(); ++at) {
        if (at != path.size() && path[at] != '/')
            continue;
        const std::string part = path.substr(0, at);
        // EEXIST comes back for a plain file too, so the stat after the loop must confirm that the
        // whole path is a folder.
        if (mkdir(part.c_str(), 0755) != 0 && errno != EEXIST)
            return failed(errno);
    }
    struct stat info{};
    if (stat(path.c_str(), &info) != 0)
        return failed(errno);
    return S_ISDIR(info.st_mode) || failed(ENOTDIR);
}

} // namespace Platform
