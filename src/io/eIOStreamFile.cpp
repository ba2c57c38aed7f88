#include "io/eIOStreamFile.h"

#include "core/eErrors.h"
#include "core/eFormat.h"
#include "core/eThreadStorage.h"
#include "platform/system/eFileSystem.h"
#include "platform/system/eRetryBox.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace IO {

namespace {
// Backups to delete at a normal exit; any thread may open files for writing.
using BackupList = Core::eCriticalResource<std::vector<std::string>>;

BackupList& Backups()
{
    static BackupList* list = new BackupList();
    return *list;
}

// Holds the list's lock for one scope.
struct BackupAccess
{
    BackupAccess() : list(Backups()) { list.Lock(); }
    ~BackupAccess() { list.Unlock(); }
    std::vector<std::string>& files() { return *list.Access(); }
    BackupList& list;
};

bool AskUser(const std::string& path, const std::string& reason)
{
    const std::string text = reason.empty() ? path : path + " (" + reason + ")";
    return Platform::AskRetryCancel("Error creating filestream", text.c_str());
}

OpenRetryHandler g_retryHandler = &AskUser;
} // namespace

OpenRetryHandler SetOpenRetryHandler(OpenRetryHandler handler)
{
    OpenRetryHandler previous = g_retryHandler;
    g_retryHandler = handler;
    return previous;
}

bool MakeBackup(const std::string& path)
{
    const std::string backup = path + ".backup";
    bool ok = true;
    // Made fresh and renamed into place: a link standing at the backup's
    // name is replaced, not written through.
    if (Platform::IsRegularFile(path) && !Platform::CopyToFreshFile(path, backup)) {
        Core::LogWarningString(__FILE__, __LINE__,
                               Core::format("Cannot make backup \"%1%\": %2%") % backup % Platform::LastErrorText());
        ok = false;
    }
    BackupAccess access;
    if (std::find(access.files().begin(), access.files().end(), backup) == access.files().end())
        access.files().push_back(backup);
    return ok;
}

void DeleteBackups()
{
    BackupAccess access;
    for (const std::string& file : access.files())
        Platform::RemoveFile(file);
    access.files().clear();
}

std::vector<std::string> GetBackupList()
{
    BackupAccess access;
    return access.files();
}

eFileStream::eFileStream(const std::string& path, uint16_t mode)
{
    if (!path.empty())
        Open(path, mode);
}

eFileStream::~eFileStream()
{
    // A destructor cannot pass a failure on: it is logged; callers that care call Close.
    m_flags &= uint16_t(~STREAM_THROW);
    Close();
}

void eFileStream::Open(const std::string& path, uint16_t mode)
{
    Close();
    m_flags = mode;
    m_path = path;
    m_openError.clear();
    m_writeFailed = false;
    const bool writes = (mode & STREAM_WRITE) != 0;
    if ((mode & (STREAM_WRITE | STREAM_TRUNCATE)) && !(mode & STREAM_NO_BACKUP))
        MakeBackup(path);

    // A file opened for reading tells its length at the open.
    int64_t openedLength = -1;
    for (;;) {
        if (!writes) {
            m_file = Platform::OpenFile(path, Platform::FILE_OPEN_READ, &openedLength);
        } else if (mode & STREAM_IN_PLACE) {
            m_file = Platform::OpenFile(path, Platform::FILE_OPEN_READ_WRITE |
                                                  ((mode & STREAM_TRUNCATE) ? unsigned(Platform::FILE_OPEN_TRUNCATE) : 0u));
        } else {
            // The target is only replaced by a successful Close. Through a link
            // the temporary goes beside the file it names. A rename needs only
            // the folder's write access, so the file's own is checked first.
            m_targetPath = Platform::ResolveLinks(path);
            if (Platform::IsRegularFile(m_targetPath) && !Platform::IsAccessible(m_targetPath, 2))
                m_file = -1;
            else
                m_file = Platform::CreateTemporaryBeside(m_targetPath, m_temporaryPath);
            if (m_file >= 0 && !(mode & STREAM_TRUNCATE) && Platform::IsRegularFile(path)) {
                const int old = Platform::OpenFile(path, Platform::FILE_OPEN_READ);
                bool copied = old >= 0;
                char chunk[65536];
                while (copied) {
                    const int64_t got = Platform::ReadFile(old, chunk, sizeof chunk);
                    if (got <= 0) {
                        copied = got == 0;
                        break;
                    }
                    copied = Platform::WriteFile(m_file, chunk, size_t(got));
                }
                if (old >= 0)
                    Platform::CloseFile(old);
                if (!copied) {
                    Platform::CloseFile(m_file);
                    Platform::RemoveFile(m_temporaryPath);
                    m_temporaryPath.clear();
                    m_file = -1;
                }
            }
        }
        if (m_file >= 0)
            break;
        m_openError = Platform::LastErrorText();
        if (!(mode & STREAM_THROW)) {
            m_flags |= STREAM_OPEN_FAILED;
            return;
        }
        if (!g_retryHandler || !g_retryHandler(path, m_openError))
            RAISE_FATAL(Core::format("%1% - open error! (%2%)") % path % m_openError);
    }

    const int64_t length = std::max<int64_t>(openedLength >= 0 ? openedLength : Platform::FileLength(m_file), 0);
    const uint32_t capacity = writes ? m_window : uint32_t(std::min<int64_t>(length, m_window));
    m_offset = 0;
    m_measured = length;
    Allocate(capacity, uint32_t(std::min<int64_t>(length, 0xFFFFFFFFll)));
    m_endOfData = length;
    Refill();
}

void eFileStream::WriteFailed(const char* what)
{
    m_writeFailed = true;
    const std::string message = Core::format("%1% - %2% error: %3%") % m_path % what % Platform::LastErrorText();
    m_flags |= STREAM_ERROR;
    if (m_flags & STREAM_THROW)
        Core::RaiseFatalError(__FILE__, __LINE__, message.c_str());
    Core::LogWarningString(__FILE__, __LINE__, message);
}

bool eFileStream::Close()
{
    if (m_file < 0)
        return !m_writeFailed;
    if (m_flags & (STREAM_MODIFIED | STREAM_WRITE))
        Flush();
    const int file = m_file;
    m_file = -1;
    const bool writes = (m_flags & STREAM_WRITE) != 0;
    if (writes && !m_writeFailed && !Platform::SyncFile(file))
        WriteFailed("sync");
    if (!Platform::CloseFile(file) && writes && !m_writeFailed)
        WriteFailed("write");
    if (!m_temporaryPath.empty()) {
        if (!m_writeFailed && !Platform::RenameFile(m_temporaryPath, m_targetPath))
            WriteFailed("rename");
        if (m_writeFailed)
            Platform::RemoveFile(m_temporaryPath);
        m_temporaryPath.clear();
    }
    return !m_writeFailed;
}

void eFileStream::SetEnd()
{
    m_endOfData = m_position;
    Flush();
    if (m_file >= 0 && (m_flags & STREAM_WRITE) && !Platform::ResizeFile(m_file, int64_t(Tell())))
        WriteFailed("write");
}

void eFileStream::Flush()
{
    if (m_file >= 0 && m_position > 0 && (m_flags & STREAM_WRITE) && !m_writeFailed) {
        const size_t n = size_t(std::min<int64_t>(m_position, m_capacity));
        if (!Platform::SeekFile(m_file, m_offset) || !Platform::WriteFile(m_file, m_buffer, n))
            WriteFailed("write");
    }
    m_flags &= uint16_t(~STREAM_MODIFIED);
}

// The window is always re-read from the file, also when only writing, so a
// flush never writes stale bytes of an earlier window.
void eFileStream::MakeRoom()
{
    if (m_flags & STREAM_MODIFIED)
        Flush();
    Refill();
}

void eFileStream::Refill()
{
    eStream::Refill();
    ReadWindow();
}

void eFileStream::ReadWindow()
{
    if (m_file < 0 || !m_buffer || m_capacity == 0 || m_offset < 0)
        return;
    const int64_t got = Platform::ReadFileAt(m_file, m_offset, m_buffer, m_capacity);
    if (got < 0) {
        Fail(__FILE__, __LINE__, "Invalid read location!");
        return;
    }
    // The file ends before the data this window should hold (someone cut
    // it): the data ends where the file does, and the rest of the window is
    // zeros, not what an earlier window left there.
    const int64_t expected = std::clamp<int64_t>(m_endOfData, 0, m_capacity);
    if (got < expected) {
        std::memset(m_buffer + got, 0, size_t(m_capacity - got));
        m_endOfData = got;
    }
}

// A file opened only for reading may be cut while its window is held: the
// bytes it no longer has are not handed out from the window either.
void eFileStream::ConfirmData()
{
    if (m_file < 0 || !m_buffer || (m_flags & STREAM_WRITE))
        return;
    // Reads go by offset, so the file position is free to measure with.
    const int64_t length = Platform::FileLengthBySeek(m_file);
    if (length >= 0)
        m_measured = length;
    if (length < 0 || length >= m_offset + m_endOfData)
        return;
    const int64_t end = std::max<int64_t>(length - m_offset, 0);
    if (end < int64_t(m_capacity))
        std::memset(m_buffer + end, 0, size_t(int64_t(m_capacity) - end));
    m_endOfData = end;
}

int64_t eFileStream::ReadDirect(uint64_t position, void* destination, size_t n)
{
    if (m_file < 0 || position > uint64_t(INT64_MAX))
        return -1;
    const int64_t got = Platform::ReadFileAt(m_file, int64_t(position), destination, n);
    if (got >= 0 && uint64_t(got) < n)
        ConfirmData();
    return got;
}

std::string eFileStream::GetStateText() const
{
    return "FileStream '" + m_path + "'" + eStream::GetStateText();
}

eFileStreamHandle::eFileStreamHandle(const std::string& path, uint16_t mode)
    : owns(true), stream(new eFileStream(path, mode))
{
}

eFileStreamHandle::~eFileStreamHandle()
{
    if (owns)
        delete stream;
}

} // namespace IO
