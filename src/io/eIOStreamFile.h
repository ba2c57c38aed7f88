// IO::eFileStream: the byte stream on a disk file.
//
// A file opened for writing is written to a temporary file beside it and
// renamed over the target when Close succeeds, so a failed write never
// leaves a half-written file in place of a good one; write, sync and rename
// errors set the error flag, are returned by Close and are fatal with
// throw-on-error. A target that cannot be written (a read-only file) fails
// the open as writing it in place would; a symbolic link is followed, so the
// file it names is replaced and the link stays. STREAM_IN_PLACE writes the
// file itself (logs that must survive a crash). A read that finds the file
// shorter than it was (truncated by someone else) gives zeros and the error
// flag, never bytes of an earlier window. Opening for writing first copies the old file to
// path + ".backup"; backups are deleted at a normal shutdown.
// A stream is used by one thread at a time; the backup list is locked.
#pragma once

#include "io/eIOStream.h"

#include <algorithm>
#include <string>
#include <vector>

namespace IO {

class eFileStream : public eStream
{
public:
    static constexpr uint32_t WINDOW = 32768;

    eFileStream() = default;
    eFileStream(const std::string& path, uint16_t mode);
    ~eFileStream() override;

    void Open(const std::string& path, uint16_t mode);
    // Window for the next Open (rounded up to 16 bytes); random readers such
    // as the zip reader use a small one.
    void SetWindowSize(uint32_t bytes) { m_window = bytes < 16 ? 16 : (bytes + 15) / 16 * 16; }
    // False when the data did not reach the file (the target is left as it was).
    bool Close();
    bool IsOpen() const { return m_file >= 0; }
    const std::string& GetPath() const { return m_path; }
    // The system's reason when the last Open failed, else empty.
    const std::string& GetOpenError() const { return m_openError; }

    void SetEnd() override;
    void Flush() override;
    void MakeRoom() override;
    void Refill() override;
    void ConfirmData() override;
    std::string GetStateText() const override;

    // Up to n bytes at a position straight from the file, past the window
    // and leaving it alone: what the file holds at this moment, so no check
    // of its length comes first. Fewer bytes where the file ends; when it
    // ends sooner than it did (someone cut it) the end of data is lowered to
    // its new end, as the next windowed read would find it. -1 when the
    // file cannot be read.
    virtual int64_t ReadDirect(uint64_t position, void* destination, size_t n);
    // The file's length as last measured (at open, by ConfirmData, by a
    // short direct read), never past Size: a cut before the window's start
    // leaves the window's end of data at 0 there, Size at the window's start.
    uint64_t KnownLength() const { return m_measured >= 0 ? std::min(Size(), uint64_t(m_measured)) : Size(); }

protected:
    void ReadWindow();
    void WriteFailed(const char* what);

    std::string m_path;
    // What the temporary is renamed over: the path with its links followed.
    std::string m_targetPath;
    std::string m_temporaryPath;
    std::string m_openError;
    int m_file = -1;
    int64_t m_measured = -1;
    uint32_t m_window = WINDOW;
    bool m_writeFailed = false;
};

// Owns the stream it made; a borrowed stream is left alone.
struct eFileStreamHandle
{
    eFileStreamHandle() = default;
    eFileStreamHandle(const std::string& path, uint16_t mode);
    explicit eFileStreamHandle(eFileStream* borrowed) : stream(borrowed) {}
    ~eFileStreamHandle();
    eFileStreamHandle(const eFileStreamHandle&) = delete;
    eFileStreamHandle& operator=(const eFileStreamHandle&) = delete;

    bool owns = false;
    eFileStream* stream = nullptr;
};

// Copies path to path + ".backup" and lists it for deletion at exit;
// false (with a warning) when an existing file could not be copied.
bool MakeBackup(const std::string& path);
// Deletes every listed backup and empties the list.
void DeleteBackups();
std::vector<std::string> GetBackupList();

// Asked when a throwing open fails, with the system's reason: true retries,
// false gives the fatal "%1% - open error!" followed by the reason. The
// default shows the Retry/Cancel box "Error creating filestream" with the
// path and the reason (headless: on stderr, then cancel unless told
// otherwise).
using OpenRetryHandler = bool (*)(const std::string& path, const std::string& reason);
OpenRetryHandler SetOpenRetryHandler(OpenRetryHandler handler);

} // namespace IO
