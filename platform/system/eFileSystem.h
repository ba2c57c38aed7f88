// Disk files and folders for the engine's file layer, over POSIX.
//
// Paths are used exactly as given: nothing here changes their case or
// separators. Every call reports failure to its caller (false, -1 or an
// empty result) and never raises; LastErrorText describes the last failure
// of the calling thread. Callable from any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace Platform {

using FileHandle = int;
constexpr FileHandle INVALID_FILE = -1;

enum FileOpen : unsigned
{
    FILE_OPEN_READ = 0,
    FILE_OPEN_READ_WRITE = 1, // created when missing
    FILE_OPEN_TRUNCATE = 2,
};

// Read-only, only a regular file opens: a pipe, device or socket is refused
// at once ("not a regular file") instead of holding the caller.
// With length, the file's length at the open goes there (-1 unknown).
FileHandle OpenFile(const std::string& path, unsigned how, int64_t* length = nullptr);
// A whole file's bytes into out for a reader that keeps them. The first
// read is at offset 0, which a pipe, FIFO or socket refuses ("not a regular
// file") before any byte is taken. A read that comes back short is the whole
// file (a regular file reads short only at its end; a signal cuts such a
// read only when it ends the process): open, one read, close. A seekable
// device whose first read is short is taken at that (a terminal or a pipe
// refuses the offset).
// Nothing read, the first read filled or a read that would wait ask the
// handle what it is: only a regular file is read on, to its length at that
// moment; a device is refused ("not a regular file"); a folder fails as a
// folder. Over maxBytes the length goes to *length and nothing is read.
// out keeps room for one byte more (a terminator).
enum class WholeRead { Done, OpenFailed, ReadFailed, TooLarge };
WholeRead ReadWholeFile(const std::string& path, std::string& out, uint64_t maxBytes, uint64_t* length = nullptr);

// While one lives on a thread, the files that thread opens for reading are
// opened relative to a handle of their folder, kept for the scope only: the
// system then walks one name per file instead of the whole path. A folder
// handle is opened the first time a folder is met (at most eight are kept);
// any open that fails relative to one is made again by the full path, so
// every failure is the one the full path gives now. A folder replaced
// (renamed away, a link swapped) while the scope lives still serves the
// files it held when the scope met it: after the batch, Replaced tells
// whether any kept folder is no longer the one its path names, and the
// caller then reads the batch again by full paths. Keep a scope to one
// batch of reads (one loader's pass over a folder). Scopes may nest: the
// outermost one does the work.
class eFolderReads
{
public:
    eFolderReads();
    ~eFolderReads();
    eFolderReads(const eFolderReads&) = delete;
    eFolderReads& operator=(const eFolderReads&) = delete;

    // The relative open of path, or INVALID_FILE for the caller to open it by
    // its full path.
    FileHandle Open(const std::string& path, int flags);
    // True when a kept folder's path now names another folder (or nothing),
    // so files opened through it may not be the ones the path gives now. An
    // inner scope answers for the outermost one, whose handles it used.
    bool Replaced() const;

private:
    struct eKept
    {
        std::string folder;
        int handle = -1;
    };
    static constexpr size_t kMaxKept = 8;
    eKept m_kept[kMaxKept];
    size_t m_count = 0;
    bool m_outer = false;
};

// While one lives, the thread's reads go by their full paths even inside a
// folder-reads scope (for the second pass after Replaced).
class eFullPathReads
{
public:
    eFullPathReads();
    ~eFullPathReads();
    eFullPathReads(const eFullPathReads&) = delete;
    eFullPathReads& operator=(const eFullPathReads&) = delete;

private:
    eFolderReads* m_saved;
};

// A new file beside target (same folder), for a write that is renamed over it.
FileHandle CreateTemporaryBeside(const std::string& target, std::string& temporaryPath);
// Bytes read (fewer only at the end of the file), or -1.
int64_t ReadFile(FileHandle file, void* destination, size_t n);
// The same at an offset, leaving the file position alone (one system call).
int64_t ReadFileAt(FileHandle file, int64_t offset, void* destination, size_t n);
// Writes all n bytes or fails.
bool WriteFile(FileHandle file, const void* source, size_t n);
bool SeekFile(FileHandle file, int64_t offset);
int64_t FileLength(FileHandle file);
// The same by placing the file position at its end: a cheaper system call,
// for handles read only at offsets (ReadFileAt).
int64_t FileLengthBySeek(FileHandle file);
// Makes or empties a regular file and opens it to be written through stdio.
// A pipe, device or socket in its place is refused at once (opening a pipe
// would wait for a reader), with the reason in *reason.
std::FILE* CreateWriteStream(const std::string& path, std::string* reason);
// The length of the file a path names (links followed), or -1.
int64_t FileSize(const std::string& path);
bool ResizeFile(FileHandle file, int64_t length);
bool SyncFile(FileHandle file);
bool CloseFile(FileHandle file);

bool RenameFile(const std::string& from, const std::string& to);
// Swaps two existing paths (files or folders) in one step; false where the
// file system cannot (the caller then falls back to two renames).
bool ExchangePaths(const std::string& a, const std::string& b);
// Flushes a folder's entries (new names, renames) to the disk.
bool SyncFolder(const std::string& path);
bool RemoveFile(const std::string& path);
// Copies over an existing target; false on any failure, also when the
// target is the source itself (nothing is touched then).
bool CopyFileContents(const std::string& source, const std::string& target);
// Copies into a new file made beside target and renamed over it: whatever
// stood at target (a link included) is replaced, never written through. The
// copy is writable by its owner; false, with nothing left behind, on failure.
bool CopyToFreshFile(const std::string& source, const std::string& target);
// mode: 0 existence, else a mask of 2 write, 4 read (the access() bits).
bool IsAccessible(const std::string& path, int mode);
// The path with symbolic links of its last component followed (a relative
// link resolves against the link's folder); the path itself when it is no
// link, and the last name reached when a link dangles or loops.
std::string ResolveLinks(const std::string& path);
// True when both paths name one existing file (same device and inode), as a
// hard or symbolic link to it does.
bool IsSameFile(const std::string& a, const std::string& b);
bool IsFolder(const std::string& path);
// A regular file (also through links): not a folder, pipe, socket or device.
bool IsRegularFile(const std::string& path);
void ClearReadOnly(const std::string& path);

enum class MakeFolderResult { Created, Exists, Failed };
MakeFolderResult MakeFolder(const std::string& path);
bool RemoveFolder(const std::string& path);

struct FolderEntry
{
    std::string name; // as the file system gives it
    bool isFolder = false;  // a link to a folder counts as one
    bool isRegular = false; // a regular file, or a link to one
    bool isLink = false;    // a symbolic link (to anything)
};
// Every entry of a folder, "." and ".." included, in the order the system
// returns them; empty when the folder cannot be read.
std::vector<FolderEntry> ListFolder(const std::string& folder);

// The process's working folder (the game folder), or "" when unknown.
std::string WorkingFolder();

std::string LastErrorText();

} // namespace Platform
