/*
 * Replaces a save as one whole folder, so that an interrupted save does not mix old and new files.
 * The new files go into a dot-named sibling folder, which CommitStaging syncs to disk and then
 * moves to the save's name by exchange or rename. After an exchange the staging name holds the old
 * save, and ClearStaging deletes it. RecoverSaveFolders later tidies what a killed run left, and
 * must be told through SetStagingInUse which staging folder to leave alone. Disk folders and
 * repository entries are changed together, since the repository does not follow a rename by
 * itself.
 */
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
// The staging and retired folders are named "." + name + ".new"/".old": a
// longer name could be given but never saved.
constexpr size_t kLongestSaveName = 255 - 5;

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
    // The slash is stripped first so that it does not count as the separator: "saves/a/" gives
    // parent "saves/" and leaf "a". A name without a slash has an empty parent.
    const std::string bare = WithoutSlash(folder);
    const size_t slash = bare.rfind('/');
    parent = slash == std::string::npos ? std::string() : bare.substr(0, slash + 1);
    leaf = slash == std::string::npos ? bare : bare.substr(slash + 1);
}

// 0 is normal running. Any other value skips the exchange and forces the two-rename path, and 2
// also stops between those renames, as a kill there would.
int g_exchangeFailure = 0;
// Compared as plain text with base + entry + "/", so it must be spelled as StagingFolder returns
// it, trailing slash included.
std::string g_stagingInUse;

std::string Sibling(const std::string& folder, const char* suffix)
{
    std::string parent, leaf;
    SplitFolder(folder, parent, leaf);
    return parent + "." + leaf + suffix + "/";
}

// The save name of a ".<name><suffix>" leaf, or empty.
std::string SiblingOwner(const std::string& leaf, const char* suffix)
{
    const std::string tail = suffix;
    // At least one character must lie between the dot and the suffix. ".a.new" has 6 characters
    // against a bound of 5 and gives "a"; ".new" gives none.
    if (leaf.size() <= 1 + tail.size() || leaf[0] != '.' ||
        leaf.compare(leaf.size() - tail.size(), tail.size(), tail) != 0)
        return std::string();
    return leaf.substr(1, leaf.size() - 1 - tail.size());
}

bool IsStaging(const std::string& folder)
{
    std::string parent, leaf;
    SplitFolder(folder, parent, leaf);
    return !SiblingOwner(leaf, kStagingSuffix).empty();
}

void SyncFiles(const std::string& disk)
{
    // File contents go to disk before the folder's own entries, and both before any rename, so the
    // save's name does not come to point at unwritten data. Only files directly in the folder are
    // synced.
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

// Disk folders beside the save's whose names differ from its own only in
// case: the start-up mount files them under the save's lower-case name.
void DeleteCaseTwins(const std::string& folder)
{
    std::string parent, leaf;
    SplitFolder(IO::ExpandPath(WithSlash(folder)), parent, leaf);
    for (const Platform::FolderEntry& entry : Platform::ListFolder(parent)) {
        // The save's own folder is passed over by exact name. With leaf "a", a folder "A"
        // normalises to "a" and is deleted.
        if (!entry.isFolder || entry.isLink || entry.name == leaf)
            continue;
        std::string name = entry.name;
        IO::NormalizePath(name);
        if (name == leaf)
            IO::System::DeleteFolder(parent + entry.name + "/", true);
    }
}

} // namespace

bool IsValidSaveName(const std::string& name)
{
    // A leading dot is refused because it marks staging and retired folders, which
    // RecoverSaveFolders would delete or rename.
    if (name.empty() || name == "." || name == ".." || name[0] == '.' || name.size() > kLongestSaveName)
        return false;
    if (name.find_first_of("/\\:") != std::string::npos)
        return false;
    return IO::IsValidName(name);
}

std::string StagingFolder(const std::string& folder)
{
    return Sibling(folder, kStagingSuffix);
}

void DeleteSaveFolder(const std::string& folder)
{
    DeleteCaseTwins(folder);
    DeleteDiskFolder(folder);
}

void ClearStaging(const std::string& staging)
{
    // Anything but a ".<name>.new" folder is left alone, so a save's own path passed here deletes
    // nothing.
    if (!IsStaging(staging))
        return;
    DeleteDiskFolder(staging);
}

void RegisterFolderFiles(const std::string& folder)
{
    const std::string name = WithSlash(folder);
    const std::string disk = WithSlash(IO::ExpandPath(name));
    // Each file is found on disk by its expanded path but keyed by the unexpanded one. Subfolders
    // and links are not registered.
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
    } else if (g_exchangeFailure == 0 && Platform::ExchangePaths(from, to)) {
        // The staging name now holds the old save, which the caller clears.
        moved = true;
    } else {
        const std::string retired = WithoutSlash(IO::ExpandPath(Sibling(folder, kRetiredSuffix)));
        // A retired folder left from an earlier run would block the rename, as a folder cannot be
        // renamed onto one that has files.
        IO::System::DeleteFolder(retired + "/", true);
        if (Platform::RenameFile(to, retired)) {
            // A kill here leaves the old save under its retired name, which
            // RecoverSaveFolders puts back.
            if (g_exchangeFailure == 2)
                return false;
            // Between the two renames no folder bears the save's name. If the second fails, the
            // old save gets its name back; the retired copy is deleted only once the new one is in
            // place.
            moved = Platform::RenameFile(from, to);
            if (!moved)
                Platform::RenameFile(retired, to);
            else
                IO::System::DeleteFolder(retired + "/", true);
        }
    }
    // The renames are changes to the parent folder, so that is what must be synced for them to
    // last.
    Platform::SyncFolder(parent);
    if (!moved) {
        Core::LogWarning("eSaveFolder", __LINE__,
                         Core::format("Save \"%1%\" not put in place (%2%): the previous save is kept") % folder %
                             Platform::LastErrorText());
        return false;
    }
    // The old save under another case of its name is replaced too.
    DeleteCaseTwins(folder);
    // Entries under both names describe the folders as they were before the move. They are dropped
    // before the new files are registered, or files only the old save had would stay listed.
    IO::Repository::Remove(WithSlash(folder));
    IO::Repository::Remove(staging);
    RegisterFolderFiles(folder);
    return true;
}

void RecoverSaveFolders(const std::string& saves)
{
    const std::string base = WithSlash(saves);
    const std::string disk = WithSlash(IO::ExpandPath(base));
    for (const Platform::FolderEntry& entry : Platform::ListFolder(disk)) {
        if (!entry.isFolder || entry.isLink)
            continue;
        // A save killed before its staging folder was put in place: the old
        // save is whole, the staging folder only takes room.
        const std::string staged = SiblingOwner(entry.name, kStagingSuffix);
        // A kill between the two renames leaves ".a.new" and ".a.old" but no "a". The staging
        // folder is deleted here and the old save restored below, in whichever order the two are
        // listed.
        if (!staged.empty() && IsValidSaveName(staged)) {
            const std::string staging = base + entry.name + "/";
            if (staging != g_stagingInUse) {
                DeleteDiskFolder(staging);
                Core::LogWarning("eSaveFolder", __LINE__,
                                 Core::format("\"%1%\" left by an interrupted save removed") % staging);
            }
            continue;
        }
        const std::string name = SiblingOwner(entry.name, kRetiredSuffix);
        if (name.empty() || !IsValidSaveName(name))
            continue;
        const std::string retired = disk + entry.name;
        const std::string folder = base + name + "/";
        // Whether the save's name exists tells how far the commit got: present, the retired copy
        // is surplus; absent, it is the only save left to restore.
        if (Platform::IsFolder(disk + name)) {
            // The new save was put in place; only the old one's removal was cut short.
            IO::System::DeleteFolder(retired + "/", true);
            IO::Repository::Remove(base + entry.name + "/");
            continue;
        }
        if (!Platform::RenameFile(retired, disk + name)) {
            Core::LogWarning("eSaveFolder", __LINE__,
                             Core::format("Save \"%1%\" left under \"%2%\" by an interrupted save could not be "
                                          "put back (%3%)") %
                                 folder % retired % Platform::LastErrorText());
            // The retired folder stays on disk, so the next recovery tries again.
            continue;
        }
        Platform::SyncFolder(disk);
        IO::Repository::Remove(base + entry.name + "/");
        IO::Repository::Remove(folder);
        RegisterFolderFiles(folder);
        Core::LogWarning("eSaveFolder", __LINE__,
                         Core::format("Save \"%1%\" put back after an interrupted save") % folder);
    }
}

void SetStagingInUse(const std::string& staging)
{
    g_stagingInUse = staging;
}

void FailFolderExchangeForTests(int mode)
{
    g_exchangeFailure = mode;
}

} // namespace Scene
