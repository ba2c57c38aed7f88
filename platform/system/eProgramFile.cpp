/*
 * Finds the running program's path and a file's modification time through readlink and stat.
 */
#include "platform/system/eProgramFile.h"

#include <sys/stat.h>
#include <unistd.h>

#include <climits>

namespace Platform {

std::string GetProgramPath()
{
    char buffer[PATH_MAX];
    const ssize_t length = readlink("/proc/self/exe", buffer, sizeof(buffer) - 1);
    if (length <= 0)
        return std::string();
    // readlink writes no terminating zero, so the length it returns sets the string's end.
    return std::string(buffer, size_t(length));
}

bool GetFileModifiedTime(const std::string& path, int64_t& utcSeconds)
{
    struct stat info;
    if (stat(path.c_str(), &info) != 0)
        return false;
    utcSeconds = int64_t(info.st_mtime);
    return true;
}

} // namespace Platform
