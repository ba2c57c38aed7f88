#include "io/eIOSystem.h"

#include "core/eErrors.h"
#include "core/eFormat.h"
#include "core/eThreadStorage.h"
#include "platform/system/eFileSystem.h"

#include <algorithm>
#include <cctype>

namespace IO {
namespace System {

bool MatchListingMask(const std::string& name, const std::string& mask)
{
    if (mask == "*.*" || mask == "*")
        return true;
    // Iterative glob with one backtrack point; case-insensitive like the listings it imitates.
    size_t n = 0, m = 0, starMask = std::string::npos, starName = 0;
    while (n < name.size()) {
        if (m < mask.size() && (mask[m] == '?' ||
                                std::tolower((unsigned char)mask[m]) == std::tolower((unsigned char)name[n]))) {
            ++n;
            ++m;
        } else if (m < mask.size() && mask[m] == '*') {
            starMask = m++;
            starName = n;
        } else if (starMask != std::string::npos) {
            m = starMask + 1;
            n = ++starName;
        } else {
            return false;
        }
    }
    while (m < mask.size() && mask[m] == '*')
        ++m;
    return m == mask.size();
}

void eFindFile::Find(const std::string& folder, const std::string& mask)
{
    Close();
    std::string full = folder + mask;
    const size_t slash = full.find_last_of('/');
    const std::string dir = slash == std::string::npos ? std::string() : full.substr(0, slash + 1);
    const std::string pattern = slash == std::string::npos ? full : full.substr(slash + 1);
    if (pattern.find_first_of("*?") == std::string::npos) {
        if (!pattern.empty() && Platform::IsAccessible(full, 0))
            m_entries.push_back({pattern, Platform::IsFolder(full), Platform::IsRegularFile(full)});
        return;
    }
    for (Platform::FolderEntry& e : Platform::ListFolder(dir))
        if (MatchListingMask(e.name, pattern))
            m_entries.push_back({std::move(e.name), e.isFolder, e.isRegular});
    // Sorted like the listings the data was made with, so mounting repeats
    // exactly (two names differing only in case file one key in a fixed order).
    std::sort(m_entries.begin(), m_entries.end(), [](const Entry& a, const Entry& b) { return a.name < b.name; });
}

void eFindFile::Next()
{
    if (m_index < m_entries.size())
        ++m_index;
}

bool eFindFile::IsFile() const
{
    return IsFound() && m_entries[m_index].isRegular;
}

bool eFindFile::IsOther() const
{
    return IsFound() && !m_entries[m_index].isFolder && !m_entries[m_index].isRegular;
}

bool eFindFile::IsFolder() const
{
    if (!IsFound() || !m_entries[m_index].isFolder)
        return false;
    const std::string& name = m_entries[m_index].name;
    return name != "." && name != "..";
}

const std::string& eFindFile::GetName() const
{
    static const std::string none;
    return IsFound() ? m_entries[m_index].name : none;
}

void eFindFile::Close()
{
    m_entries.clear();
    m_index = 0;
}

bool IsAccessible(const std::string& path, int mode)
{
    return Platform::IsAccessible(path, mode);
}

void DeleteFile(const std::string& path)
{
    Platform::RemoveFile(path);
}

bool CopyFile(const std::string& source, const std::string& target)
{
    if (!Platform::IsRegularFile(source))
        return false;
    // Copying a file onto itself would empty it first.
    if (Platform::IsSameFile(source, target)) {
        Core::LogWarningString(__FILE__, __LINE__,
                               Core::format("Cannot copy \"%1%\" onto itself (\"%2%\")") % source % target);
        return false;
    }
    return Platform::CopyFileContents(source, target);
}

bool CreatePath(const std::string& path)
{
    if (path.empty() || Platform::IsAccessible(path, 0))
        return true;
    size_t scan = 0;
    const size_t colon = path.find(':');
    if (colon != std::string::npos)
        scan = colon + 2;
    while (scan <= path.size()) {
        const size_t slash = path.find('/', scan);
        const std::string folder = path.substr(0, slash);
        // An empty component is the root of an absolute path or a doubled slash.
        if (!folder.empty() && folder.back() != '/' &&
            Platform::MakeFolder(folder) == Platform::MakeFolderResult::Failed)
            return false;
        if (slash == std::string::npos)
            break;
        scan = slash + 1;
    }
    return true;
}

void DeleteFolder(const std::string& path, bool withContents)
{
    std::string folder = path;
    if (folder.empty() || folder.back() != '/')
        folder.push_back('/');
    if (withContents) {
        for (const Platform::FolderEntry& e : Platform::ListFolder(folder)) {
            if (e.name == "." || e.name == "..")
                continue;
            // A link is removed itself: what it points to is not ours to empty.
            if (e.isFolder && !e.isLink)
                DeleteFolder(folder + e.name, true);
            else
                Platform::RemoveFile(folder + e.name);
        }
    }
    Platform::RemoveFolder(folder);
}

void RemoveEmptyFolders(const std::string& path)
{
    std::string folder = path;
    if (!folder.empty() && folder.back() != '/')
        folder.push_back('/');
    for (const Platform::FolderEntry& e : Platform::ListFolder(folder)) {
        if (!e.isFolder || e.isLink || e.name == "." || e.name == "..")
            continue;
        const std::string sub = folder + e.name + "/";
        RemoveEmptyFolders(sub);
        DeleteFolder(sub, false);
    }
}

} // namespace System

namespace System {
// One thread's stack of current folders; a new one holds the game folder.
// Folders above the depth are kept for their memory: files read in a row
// push and pop a folder each, and the next push reuses the last one's room.
struct ePaths
{
    std::vector<std::string> folders{std::string()};
    size_t depth = 1;
};
} // namespace System

namespace {
System::ePaths& FolderStack()
{
    static Core::eThreadStorage<System::ePaths> stacks;
    return *stacks.Get();
}
} // namespace

void PushFolder(const std::string& folder)
{
    System::ePaths& stack = FolderStack();
    if (stack.depth < stack.folders.size())
        stack.folders[stack.depth].assign(folder);
    else
        stack.folders.push_back(folder);
    ++stack.depth;
}

void PopFolder()
{
    System::ePaths& stack = FolderStack();
    if (stack.depth > 0)
        --stack.depth;
}

std::string CurrentFolder()
{
    const System::ePaths& stack = FolderStack();
    return stack.depth == 0 ? std::string() : stack.folders[stack.depth - 1];
}

void ResetFolders()
{
    System::ePaths& stack = FolderStack();
    stack.folders.assign(1, std::string());
    stack.depth = 1;
}

} // namespace IO
