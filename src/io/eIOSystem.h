// File-system helpers of the engine and the per-thread current folder.
//
// Disk paths are plain texts as the callers built them and are used exactly
// as given (never lower-cased). None of these operations raises an error:
// deletions report nothing, CreatePath and CopyFile answer false. Each
// thread has its own folder stack, against which relative resource names
// expand; a fresh thread's current folder is the empty folder (the game folder).
#pragma once

#include <string>
#include <vector>

namespace IO {
namespace System {

// One listing of a disk folder. A mask without wildcards names one entry.
class eFindFile
{
public:
    eFindFile() = default;
    eFindFile(const std::string& folder, const std::string& mask) { Find(folder, mask); }
    ~eFindFile() { Close(); }

    void Find(const std::string& folder, const std::string& mask);
    void Next();
    bool IsFound() const { return m_index < m_entries.size(); }
    // A regular file (or a link to one).
    bool IsFile() const;
    bool IsFolder() const;
    // Neither: a pipe, socket, device or dangling link, which no one may open.
    bool IsOther() const;
    const std::string& GetName() const;
    void Close();

private:
    struct Entry
    {
        std::string name;
        bool isFolder;
        bool isRegular;
    };
    std::vector<Entry> m_entries;
    size_t m_index = 0;
};

bool IsAccessible(const std::string& path, int mode);
void DeleteFile(const std::string& path);
// False when the source is missing or the copy failed; a target that is the
// source itself (same file, also through a link) is left alone with a warning.
bool CopyFile(const std::string& source, const std::string& target);
// Creates every missing folder along the path ("/" separated).
bool CreatePath(const std::string& path);
void DeleteFolder(const std::string& path, bool withContents);
void RemoveEmptyFolders(const std::string& path);

// Windows-style listing mask: '*' any run, '?' one character, "*.*" all.
bool MatchListingMask(const std::string& name, const std::string& mask);

} // namespace System

void PushFolder(const std::string& folder);
void PopFolder();
std::string CurrentFolder();
// Empties the calling thread's folder stack (tests).
void ResetFolders();

} // namespace IO
