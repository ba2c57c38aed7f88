#include "platform/system/eFileSystem.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string_view>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Platform {

namespace {
thread_local int t_lastError = 0;
thread_local Platform::eFolderReads* t_folderReads = nullptr;
// Not an errno value: a read of a pipe, device or socket is refused.
constexpr int kNotRegularFile = -1;

template <class T> T Failed(T value)
{
    t_lastError = errno;
    return value;
}

// Reads until n bytes, the end of the file or an error; a read cut short by a
// signal is made again. A file opened for reading keeps the open's
// non-blocking flag, which reads of a regular file ignore: should one still
// answer "try again", the flag goes and the read is made again.
template <class Read> int64_t ReadFully(FileHandle file, void* destination, size_t n, Read read)
{
    uint8_t* out = static_cast<uint8_t*>(destination);
    size_t done = 0;
    bool blocking = false;
    while (done < n) {
        const ssize_t got = read(out + done, n - done, done);
        if (got < 0) {
            if (errno == EINTR)
                continue;
            if ((errno == EAGAIN || errno == EWOULDBLOCK) && !blocking) {
                blocking = true;
                const int flags = ::fcntl(file, F_GETFL);
                if (flags != -1 && ::fcntl(file, F_SETFL, flags & ~O_NONBLOCK) == 0)
                    continue;
            }
            return Failed(int64_t(-1));
        }
        if (got == 0)
            break;
        done += size_t(got);
    }
    return int64_t(done);
}

// A whole read leaves the access time alone: the system then does not look
// whether it is due on every read. Only the file's owner may ask that; once
// an open is refused for it, the thread's reads go without.
thread_local bool t_accessTimeKept = false;

int ReadFlags()
{
    return O_RDONLY | O_NONBLOCK | O_CLOEXEC | (t_accessTimeKept ? 0 : O_NOATIME);
}

// By the full path; a refusal of the access-time flag alone is made again without it.
int OpenForReading(const std::string& path, int flags)
{
    for (;;) {
        const int fd = ::open(path.c_str(), flags);
        if (fd >= 0)
            return fd;
        if (errno == EPERM && (flags & O_NOATIME)) {
            t_accessTimeKept = true;
            flags &= ~O_NOATIME;
            continue;
        }
        if (errno != EINTR)
            return fd;
    }
}

} // namespace

FileHandle OpenFile(const std::string& path, unsigned how, int64_t* length)
{
    const bool reads = !(how & FILE_OPEN_READ_WRITE);
    int flags = O_CLOEXEC;
    if (reads)
        flags |= O_RDONLY | O_NONBLOCK; // a pipe would hold the open until a writer came
    else
        flags |= O_RDWR | O_CREAT;
    if (how & FILE_OPEN_TRUNCATE)
        flags |= O_TRUNC;
    int fd = reads && t_folderReads ? t_folderReads->Open(path, flags) : INVALID_FILE;
    while (fd < 0) {
        fd = ::open(path.c_str(), flags, 0666);
        if (fd < 0 && errno != EINTR)
            return Failed(INVALID_FILE);
    }
    struct stat st;
    const bool known = ::fstat(fd, &st) == 0;
    if (known && S_ISDIR(st.st_mode)) {
        ::close(fd);
        errno = EISDIR;
        return Failed(INVALID_FILE);
    }
    if (reads) {
        // Reading a pipe or a device could wait for ever, or never end.
        if (!known || !S_ISREG(st.st_mode)) {
            ::close(fd);
            t_lastError = kNotRegularFile;
            return INVALID_FILE;
        }
        // The non-blocking flag stays: a regular file's reads ignore it, and
        // clearing it would cost a call on every file read.
    }
    if (length)
        *length = known ? int64_t(st.st_size) : -1;
    return fd;
}

WholeRead ReadWholeFile(const std::string& path, std::string& out, uint64_t maxBytes, uint64_t* length)
{
    // Room for every text file the game ships in one read.
    constexpr size_t kFirstRead = 16384;
    // Only the threads that read files keep one.
    static thread_local std::unique_ptr<char[]> t_buffer;
    if (!t_buffer)
        t_buffer.reset(new char[kFirstRead]);
    char* const buffer = t_buffer.get();
    const int flags = ReadFlags();
    int fd = t_folderReads ? t_folderReads->Open(path, flags) : INVALID_FILE;
    if (fd < 0)
        fd = OpenForReading(path, flags);
    if (fd < 0)
        return Failed(WholeRead::OpenFailed);
    struct eClose
    {
        int fd;
        ~eClose() { ::close(fd); }
    } close{fd};
    // A read at an offset: a pipe, FIFO or socket refuses it at once, so
    // a short read below comes from a file that has an end.
    ssize_t got;
    do {
        got = ::pread(fd, buffer, kFirstRead, 0);
    } while (got < 0 && errno == EINTR);
    if (got < 0 && errno == EISDIR)
        return Failed(WholeRead::OpenFailed);
    if (got < 0 && errno == ESPIPE) {
        t_lastError = kNotRegularFile;
        return WholeRead::OpenFailed;
    }
    if (got < 0 && errno != EAGAIN && errno != EWOULDBLOCK)
        return Failed(WholeRead::ReadFailed);
    if (got > 0 && size_t(got) < kFirstRead && uint64_t(got) <= maxBytes) {
        if (length)
            *length = uint64_t(got);
        out.clear();
        out.reserve(size_t(got) + 1);
        out.assign(buffer, size_t(got));
        return WholeRead::Done;
    }
    struct stat st;
    if (::fstat(fd, &st) != 0)
        return Failed(WholeRead::OpenFailed);
    if (S_ISDIR(st.st_mode)) {
        t_lastError = EISDIR;
        return WholeRead::OpenFailed;
    }
    if (!S_ISREG(st.st_mode)) {
        t_lastError = kNotRegularFile;
        return WholeRead::OpenFailed;
    }
    // A file cut shorter since the read keeps what was read.
    const uint64_t size = std::max(uint64_t(st.st_size), uint64_t(std::max<ssize_t>(got, 0)));
    if (length)
        *length = size;
    if (size > maxBytes)
        return WholeRead::TooLarge;
    const size_t first = size_t(std::max<ssize_t>(got, 0));
    out.clear();
    out.reserve(size_t(size) + 1);
    out.assign(buffer, first);
    out.resize(size_t(size));
    if (size > first && ReadFileAt(fd, int64_t(first), out.data() + first, size_t(size) - first) != int64_t(size - first))
        return WholeRead::ReadFailed;
    return WholeRead::Done;
}

eFolderReads::eFolderReads()
{
    if (!t_folderReads) {
        t_folderReads = this;
        m_outer = true;
    }
}

eFolderReads::~eFolderReads()
{
    if (!m_outer)
        return;
    t_folderReads = nullptr;
    for (size_t i = 0; i < m_count; ++i)
        if (m_kept[i].handle >= 0)
            ::close(m_kept[i].handle);
}

FileHandle eFolderReads::Open(const std::string& path, int flags)
{
    // memrchr rather than a byte loop, whose exit moves with each name's length.
    const void* last = ::memrchr(path.data(), '/', path.size());
    if (!last)
        return INVALID_FILE;
    const size_t slash = size_t(static_cast<const char*>(last) - path.data());
    if (slash + 1 == path.size())
        return INVALID_FILE;
    const char* name = path.c_str() + slash + 1;
    // "." or ".." (as the system reads the name: up to its first zero byte).
    if (name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0')))
        return INVALID_FILE;
    const std::string_view folder(path.data(), slash == 0 ? 1 : slash);
    int handle = -1;
    size_t i = 0;
    while (i < m_count && m_kept[i].folder != folder)
        ++i;
    if (i < m_count) {
        handle = m_kept[i].handle;
    } else if (m_count < kMaxKept) {
        eKept& kept = m_kept[m_count++];
        kept.folder.assign(folder);
        do {
            kept.handle = ::open(kept.folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
        } while (kept.handle < 0 && errno == EINTR);
        // A folder that does not open is remembered too: its files go by their full path.
        handle = kept.handle;
    }
    if (handle < 0)
        return INVALID_FILE;
    int fd;
    do {
        fd = ::openat(handle, name, flags, 0666);
    } while (fd < 0 && errno == EINTR);
    return fd < 0 ? INVALID_FILE : fd;
}

bool eFolderReads::Replaced() const
{
    if (!m_outer)
        return t_folderReads && t_folderReads != this && t_folderReads->Replaced();
    for (size_t i = 0; i < m_count; ++i) {
        if (m_kept[i].handle < 0)
            continue;
        struct stat kept, now;
        if (::fstat(m_kept[i].handle, &kept) != 0 || ::stat(m_kept[i].folder.c_str(), &now) != 0 ||
            kept.st_dev != now.st_dev || kept.st_ino != now.st_ino)
            return true;
    }
    return false;
}

eFullPathReads::eFullPathReads() : m_saved(t_folderReads)
{
    t_folderReads = nullptr;
}

eFullPathReads::~eFullPathReads()
{
    t_folderReads = m_saved;
}

std::FILE* CreateWriteStream(const std::string& path, std::string* reason)
{
    const auto refuse = [reason](const std::string& why) -> std::FILE* {
        if (reason)
            *reason = why;
        return nullptr;
    };
    int fd;
    do {
        fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NONBLOCK | O_CLOEXEC, 0666);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        t_lastError = errno;
        // A pipe with no reader, or a socket.
        return refuse(errno == ENXIO ? "not a regular file" : std::strerror(errno));
    }
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return refuse("not a regular file");
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    std::FILE* file = ::fdopen(fd, "wb");
    if (!file) {
        t_lastError = errno;
        ::close(fd);
        return refuse(std::strerror(t_lastError));
    }
    return file;
}

FileHandle CreateTemporaryBeside(const std::string& target, std::string& temporaryPath)
{
    // The ".s_tmp" ending keeps a leftover from a crash out of the mounted tree.
    std::string pattern = target + ".XXXXXX.s_tmp";
    int fd = ::mkstemps(pattern.data(), 6);
    if (fd < 0)
        return Failed(INVALID_FILE);
    ::fcntl(fd, F_SETFD, FD_CLOEXEC);
    // mkstemp makes the file private; give it the target's permissions.
    struct stat st;
    mode_t mode = 0644;
    if (::stat(target.c_str(), &st) == 0)
        mode = st.st_mode & 07777;
    ::fchmod(fd, mode);
    temporaryPath = pattern;
    return fd;
}

int64_t ReadFile(FileHandle file, void* destination, size_t n)
{
    return ReadFully(file, destination, n,
                     [file](uint8_t* out, size_t want, size_t) { return ::read(file, out, want); });
}

int64_t ReadFileAt(FileHandle file, int64_t offset, void* destination, size_t n)
{
    return ReadFully(file, destination, n, [file, offset](uint8_t* out, size_t want, size_t done) {
        return ::pread(file, out, want, off_t(offset + int64_t(done)));
    });
}

bool WriteFile(FileHandle file, const void* source, size_t n)
{
    const uint8_t* in = static_cast<const uint8_t*>(source);
    while (n > 0) {
        const ssize_t put = ::write(file, in, n);
        if (put < 0) {
            if (errno == EINTR)
                continue;
            return Failed(false);
        }
        in += put;
        n -= size_t(put);
    }
    return true;
}

bool SeekFile(FileHandle file, int64_t offset)
{
    if (::lseek(file, off_t(offset), SEEK_SET) < 0)
        return Failed(false);
    return true;
}

int64_t FileLength(FileHandle file)
{
    struct stat st;
    if (::fstat(file, &st) != 0)
        return Failed(int64_t(-1));
    return int64_t(st.st_size);
}

int64_t FileLengthBySeek(FileHandle file)
{
    const off_t end = ::lseek(file, 0, SEEK_END);
    if (end < 0)
        return FileLength(file); // not a seekable file: no cheaper answer
    return int64_t(end);
}

int64_t FileSize(const std::string& path)
{
    struct stat st;
    if (::stat(path.c_str(), &st) != 0)
        return Failed(int64_t(-1));
    return int64_t(st.st_size);
}

bool ResizeFile(FileHandle file, int64_t length)
{
    if (::ftruncate(file, off_t(length)) != 0)
        return Failed(false);
    return true;
}

bool SyncFile(FileHandle file)
{
    if (::fsync(file) != 0)
        return Failed(false);
    return true;
}

bool CloseFile(FileHandle file)
{
    if (::close(file) != 0)
        return Failed(false);
    return true;
}

bool RenameFile(const std::string& from, const std::string& to)
{
    if (::rename(from.c_str(), to.c_str()) != 0)
        return Failed(false);
    return true;
}

bool ExchangePaths(const std::string& a, const std::string& b)
{
    if (::renameat2(AT_FDCWD, a.c_str(), AT_FDCWD, b.c_str(), RENAME_EXCHANGE) != 0)
        return Failed(false);
    return true;
}

bool SyncFolder(const std::string& path)
{
    const int folder = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder < 0)
        return Failed(false);
    const bool synced = ::fsync(folder) == 0;
    const int error = errno;
    ::close(folder);
    if (!synced) {
        errno = error;
        return Failed(false);
    }
    return true;
}

bool RemoveFile(const std::string& path)
{
    if (::unlink(path.c_str()) != 0)
        return Failed(false);
    return true;
}

namespace {
// Copies what is left of in into out; neither is closed.
bool CopyBytes(FileHandle in, FileHandle out)
{
    char buffer[65536];
    for (;;) {
        const int64_t got = ReadFile(in, buffer, sizeof buffer);
        if (got < 0)
            return false;
        if (got == 0)
            return true;
        if (!WriteFile(out, buffer, size_t(got)))
            return false;
    }
}
} // namespace

bool CopyToFreshFile(const std::string& source, const std::string& target)
{
    const FileHandle in = OpenFile(source, FILE_OPEN_READ);
    if (in == INVALID_FILE)
        return false;
    std::string temporary;
    const FileHandle out = CreateTemporaryBeside(target, temporary);
    if (out == INVALID_FILE) {
        ::close(in);
        return false;
    }
    struct stat from = {};
    if (::fstat(in, &from) == 0)
        ::fchmod(out, (from.st_mode & 07777) | S_IWUSR);
    bool ok = CopyBytes(in, out);
    ::close(in);
    if (!CloseFile(out))
        ok = false;
    if (ok && !RenameFile(temporary, target))
        ok = false;
    if (!ok) {
        const int error = t_lastError;
        ::unlink(temporary.c_str());
        t_lastError = error;
    }
    return ok;
}

bool CopyFileContents(const std::string& source, const std::string& target)
{
    const FileHandle in = OpenFile(source, FILE_OPEN_READ);
    if (in == INVALID_FILE)
        return false;
    // Opened without truncation, so a target that is the source (through a
    // link, or the same name) is recognised before it is emptied.
    const FileHandle out = OpenFile(target, FILE_OPEN_READ_WRITE);
    if (out == INVALID_FILE) {
        ::close(in);
        return false;
    }
    struct stat from = {}, to = {};
    const bool known = ::fstat(in, &from) == 0 && ::fstat(out, &to) == 0;
    const bool same = known && from.st_dev == to.st_dev && from.st_ino == to.st_ino;
    if (!known || same || ::ftruncate(out, 0) != 0) {
        if (same)
            errno = EINVAL;
        t_lastError = errno;
        ::close(in);
        ::close(out);
        return false;
    }
    bool ok = CopyBytes(in, out);
    ::close(in);
    if (!CloseFile(out))
        ok = false;
    return ok;
}

bool IsAccessible(const std::string& path, int mode)
{
    int how = F_OK;
    if (mode & 2)
        how |= W_OK;
    if (mode & 4)
        how |= R_OK;
    if (::access(path.c_str(), how) != 0)
        return Failed(false);
    return true;
}

std::string ResolveLinks(const std::string& path)
{
    std::string current = path;
    for (int hops = 0; hops < 40; ++hops) {
        struct stat st;
        if (::lstat(current.c_str(), &st) != 0 || !S_ISLNK(st.st_mode))
            return current;
        std::string target(size_t(st.st_size > 0 ? st.st_size : 256) + 1, '\0');
        const ssize_t n = ::readlink(current.c_str(), target.data(), target.size());
        if (n < 0 || size_t(n) >= target.size())
            return current;
        target.resize(size_t(n));
        if (target.empty())
            return current;
        if (target[0] != '/') {
            const size_t slash = current.rfind('/');
            if (slash != std::string::npos)
                target = current.substr(0, slash + 1) + target;
        }
        current = target;
    }
    return current;
}

bool IsSameFile(const std::string& a, const std::string& b)
{
    struct stat x, y;
    return ::stat(a.c_str(), &x) == 0 && ::stat(b.c_str(), &y) == 0 && x.st_dev == y.st_dev && x.st_ino == y.st_ino;
}

bool IsFolder(const std::string& path)
{
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool IsRegularFile(const std::string& path)
{
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

void ClearReadOnly(const std::string& path)
{
    struct stat st;
    if (::stat(path.c_str(), &st) == 0)
        ::chmod(path.c_str(), (st.st_mode & 07777) | S_IWUSR);
}

MakeFolderResult MakeFolder(const std::string& path)
{
    if (::mkdir(path.c_str(), 0777) == 0)
        return MakeFolderResult::Created;
    if (errno == EEXIST && IsFolder(path))
        return MakeFolderResult::Exists;
    // A file where the folder would be.
    t_lastError = errno == EEXIST ? ENOTDIR : errno;
    return MakeFolderResult::Failed;
}

bool RemoveFolder(const std::string& path)
{
    if (::rmdir(path.c_str()) != 0)
        return Failed(false);
    return true;
}

std::vector<FolderEntry> ListFolder(const std::string& folder)
{
    std::vector<FolderEntry> entries;
    DIR* dir = ::opendir(folder.empty() ? "." : folder.c_str());
    if (!dir) {
        t_lastError = errno;
        return entries;
    }
    std::string base = folder;
    if (!base.empty() && base.back() != '/')
        base.push_back('/');
    while (const dirent* e = ::readdir(dir)) {
        FolderEntry entry;
        entry.name = e->d_name;
        if (e->d_type == DT_DIR) {
            entry.isFolder = true;
        } else if (e->d_type == DT_REG) {
            entry.isRegular = true;
        } else if (e->d_type == DT_UNKNOWN || e->d_type == DT_LNK) {
            struct stat st;
            entry.isLink = e->d_type == DT_LNK ||
                           (::lstat((base + entry.name).c_str(), &st) == 0 && S_ISLNK(st.st_mode));
            if (::stat((base + entry.name).c_str(), &st) == 0) {
                entry.isFolder = S_ISDIR(st.st_mode);
                entry.isRegular = S_ISREG(st.st_mode);
            }
        }
        entries.push_back(std::move(entry));
    }
    ::closedir(dir);
    return entries;
}

std::string WorkingFolder()
{
    std::string folder(4096, '\0');
    while (!::getcwd(folder.data(), folder.size())) {
        if (errno != ERANGE || folder.size() > (1u << 20))
            return Failed(std::string());
        folder.resize(folder.size() * 2);
    }
    folder.resize(std::strlen(folder.c_str()));
    return folder;
}

std::string LastErrorText()
{
    if (t_lastError == kNotRegularFile)
        return "not a regular file";
    return std::strerror(t_lastError);
}

} // namespace Platform
