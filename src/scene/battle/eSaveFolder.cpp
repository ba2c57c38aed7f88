#include "scene/battle/eSaveFolder.h"

#include "core/eErrors.h"
#include "core/eFormat.h"
#include "io/eIOSystem.h"
#include "io/eRepository.h"
#include "io/eResourceName.h"
#include "platform/system/eFileSystem.h"

namespace Scene {

namespace {

constexpr const char* kStagingSuffix = ".new";
constexpr const char* kRetiredSuffix = ".old";

std::string WithSlash(std::string folder)
{
    if (folder.empty() || folder.back() != '/')
        folder.push_back('/');
    return folder;
}

std::string WithoutSlash(std::string folder)
{
    while (!folder.empty() && folder.back() == '/')
        folder.pop_back();
    return folder;
}

// "<parent>/" and "<leaf>" of a folder name.
void SplitFolder(const std::string& folder, std::string& parent, std::string& leaf)
{
    const std::string bare = WithoutSlash(folder);
    const size_t slash = bare.rfind('/');
    parent = slash == std::string::npos ? std::string() : bare.substr(0, slash + 1);
    leaf = slash == std::string::npos ? bare : bare.substr(slash + 1);
}

std::string Sibling(const std::string& folder, const char* suffix)
{
    std::string parent, leaf;
    SplitFolder(folder, parent, leaf);
    return parent + "." + leaf + suffix + "/";
}

bool IsStaging(const std::string& folder)
{
    std::string parent, leaf;
    SplitFolder(folder, parent, leaf);
    const std::string suffix = kStagingSuffix;
    return leaf.size() > 1 + suffix.size() && leaf[0] == '.' &&
           leaf.compare(leaf.size() - suffix.size(), suffix.size(), suffix) == 0;
}

void SyncFiles(const std::string& disk)
{
    for (const Platform::FolderEntry& entry : Platform::ListFolder(disk)) {
        if (!entry.isRegular || entry.isLink)
            continue;
        const Platform::FileHandle file = Platform::OpenFile(disk + entry.name, Platform::FILE_OPEN_READ);
        if (file == Platform::INVALID_FILE)
            continue;
        Platform::SyncFile(file);
        Platform::CloseFile(file);
    }
    Platform::SyncFolder(disk);
}

void DeleteDiskFolder(const std::string& folder)
{
    IO::System::DeleteFolder(WithSlash(IO::ExpandPath(folder)), true);
    IO::Repository::Remove(WithSlash(folder));
}

} // namespace

bool IsValidSaveName(const std::string& name)
{
    if (name.empty() || name == "." || name == ".." || name[0] == '.')
        return false;
    if (name.find_first_of("/\\:") != std::string::npos)
        return false;
    return IO::IsValidName(name);
}

std::string StagingFolder(const std::string& folder)
{
    return Sibling(folder, kStagingSuffix);
}

void ClearStaging(const std::string& staging)
{
    if (!IsStaging(staging))
        return;
    DeleteDiskFolder(staging);
}

void RegisterFolderFiles(const std::string& folder)
{
    const std::string name = WithSlash(folder);
    const std::string disk = WithSlash(IO::ExpandPath(name));
    for (const Platform::FolderEntry& entry : Platform::ListFolder(disk))
        if (entry.isRegular && !entry.isLink)
            IO::Repository::RegisterFile(disk + entry.name, IO::RepositoryKey(name + entry.name));
}

bool CommitStaging(const std::string& staging, const std::string& folder)
{
    const std::string from = WithoutSlash(IO::ExpandPath(staging));
    const std::string to = WithoutSlash(IO::ExpandPath(WithSlash(folder)));
    std::string parent, leaf;
    SplitFolder(to, parent, leaf);
    SyncFiles(from + "/");
    bool moved = false;
    if (!Platform::IsFolder(to)) {
        moved = Platform::RenameFile(from, to);
    } else if (Platform::ExchangePaths(from, to)) {
        // The staging name now holds the old save, which the caller clears.
        moved = true;
    } else {
        const std::string retired = WithoutSlash(IO::ExpandPath(Sibling(folder, kRetiredSuffix)));
        IO::System::DeleteFolder(retired + "/", true);
        if (Platform::RenameFile(to, retired)) {
            moved = Platform::RenameFile(from, to);
            if (!moved)
                Platform::RenameFile(retired, to);
            else
                IO::System::DeleteFolder(retired + "/", true);
        }
    }
    Platform::SyncFolder(parent);
    if (!moved) {
        Core::LogWarning("eSaveFolder", __LINE__,
                         Core::format("Save \"%1%\" not put in place (%2%): the previous save is kept") % folder %
                             Platform::LastErrorText());
        return false;
    }
    IO::Repository::Remove(WithSlash(folder));
    IO::Repository::Remove(staging);
    RegisterFolderFiles(folder);
    return true;
}

} // namespace Scene
