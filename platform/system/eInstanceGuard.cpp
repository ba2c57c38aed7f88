#include "platform/system/eInstanceGuard.h"

#include "platform/system/eUserFolder.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Platform {

namespace {
const size_t kBlockSize = 256;

void PutWord(unsigned char* at, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        at[i] = (unsigned char)(value >> (8 * i));
}

uint32_t GetWord(const unsigned char* at)
{
    return uint32_t(at[0]) | uint32_t(at[1]) << 8 | uint32_t(at[2]) << 16 | uint32_t(at[3]) << 24;
}

std::string ProgramOf(const std::string& process)
{
    char path[4096];
    const ssize_t length = readlink(("/proc/" + process + "/exe").c_str(), path, sizeof path - 1);
    return length > 0 ? std::string(path, size_t(length)) : std::string();
}

// The signal's default action ends a process: only a process running this
// same program (which handles it) is ever sent one.
bool RunsThisProgram(pid_t process)
{
    const std::string own = ProgramOf("self");
    return !own.empty() && ProgramOf(std::to_string(process)) == own;
}
} // namespace

std::string SingleInstanceGuard::DefaultPath()
{
    return GetUserFolderPath() + "VorliskInstance";
}

SingleInstanceGuard::SingleInstanceGuard()
{
    Open(DefaultPath());
}

SingleInstanceGuard::SingleInstanceGuard(const std::string& lockFilePath)
{
    Open(lockFilePath);
}

SingleInstanceGuard::~SingleInstanceGuard()
{
    Close();
}

void SingleInstanceGuard::Open(const std::string& lockFilePath)
{
    Close();
    const size_t slash = lockFilePath.rfind('/');
    if (slash != std::string::npos)
        CreateFolderPath(lockFilePath.substr(0, slash + 1));
    m_file = open(lockFilePath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    // A lock file that may not be written (read-only, or on a read-only
    // disk) still takes the lock; only the block goes unwritten.
    const bool writable = m_file >= 0;
    // Non-blocking, so a pipe in its place cannot hold the start waiting for a writer.
    if (m_file < 0 && (errno == EACCES || errno == EPERM || errno == EROFS))
        m_file = open(lockFilePath.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (m_file < 0)
        return;
    // Only a regular file holds a lock and a block; anything else is no lock file.
    struct stat info{};
    if (fstat(m_file, &info) != 0 || !S_ISREG(info.st_mode)) {
        close(m_file);
        m_file = -1;
        return;
    }
    if (flock(m_file, LOCK_EX | LOCK_NB) != 0) {
        m_alreadyRunning = errno == EWOULDBLOCK;
        if (!m_alreadyRunning) {
            close(m_file);
            m_file = -1;
        }
        return;
    }
    // The lock is what keeps a second instance out: it is held whether or not
    // the block can be written. The block goes over the old one before the
    // file is cut to size, so a full disk still takes it; when it cannot be
    // written, the file is emptied (that needs no space), so no stale window
    // or process is read from it.
    if (!writable)
        return;
    unsigned char block[kBlockSize] = {};
    PutWord(block + 4, uint32_t(getpid()));
    if (pwrite(m_file, block, kBlockSize, 0) == ssize_t(kBlockSize))
        (void)!ftruncate(m_file, off_t(kBlockSize));
    else
        (void)!ftruncate(m_file, 0);
}

void SingleInstanceGuard::Close()
{
    if (m_file >= 0)
        close(m_file);
    m_file = -1;
    m_alreadyRunning = false;
}

void SingleInstanceGuard::SetWindow(uint32_t windowId)
{
    if (m_file < 0 || m_alreadyRunning)
        return;
    unsigned char word[4];
    PutWord(word, windowId);
    (void)!pwrite(m_file, word, 4, 0);
}

bool SingleInstanceGuard::ReadBlock(uint32_t& windowId, uint32_t& processId) const
{
    unsigned char block[8] = {};
    if (m_file < 0 || pread(m_file, block, 8, 0) != 8)
        return false;
    windowId = GetWord(block);
    processId = GetWord(block + 4);
    return true;
}

uint32_t SingleInstanceGuard::ReadWindow() const
{
    uint32_t windowId = 0, processId = 0;
    return ReadBlock(windowId, processId) ? windowId : 0;
}

bool SingleInstanceGuard::ActivateRunning() const
{
    uint32_t windowId = 0, processId = 0;
    if (!ReadBlock(windowId, processId) || windowId == 0 || processId == 0)
        return false;
    if (pid_t(processId) == getpid() || !RunsThisProgram(pid_t(processId)))
        return false;
    return kill(pid_t(processId), SIGUSR1) == 0;
}

} // namespace Platform
