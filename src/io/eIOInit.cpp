/*
 * Walks disk paths and files what it finds in the repository. MountPath sends a file straight to
 * RegisterDiskFile and a folder through MountFolder, whose recursive walk hands the files it meets
 * to RegisterDiskFile as well; there the extension decides between skipping, mounting as a pack
 * and registering as a loose file.
 */
#include "io/eIOInit.h"

#include "core/eErrors.h"
#include "core/eFormat.h"
#include "io/eIOStreamCrypt.h"
#include "io/eIOSystem.h"
#include "io/eIoStreamZip.h"
#include "io/eRepository.h"
#include "io/eResourceName.h"
#include "io/eScriptFiles.h"
#include "platform/system/eFileSystem.h"

namespace IO {

bool IsSkippedExtension(const std::string& extension)
{
    static const char* const skipped[] = {".backup", ".scc", ".s_tmp", ".s_msg", ".org", ".s_bcp", ".msg", ".txt"};
    std::string lower = extension;
    NormalizePath(lower);
    for (const char* s : skipped)
        if (lower == s)
            return true;
    return false;
}

void RegisterDiskFile(const std::string& diskPath, const std::string& key)
{
    std::string extension = SplitPath(diskPath, SPLIT_EXTENSION);
    NormalizePath(extension);
    if (IsSkippedExtension(extension))
        return;
    // The return keeps the pack file itself from being registered as a loose file too.
    if (extension == ".pak") {
        MountPack(diskPath, key);
        return;
    }
    Repository::RegisterFile(diskPath, key);
}

// Opening a pipe or a device would wait for a writer that never comes.
void SkipOther(const std::string& diskPath)
{
    Core::LogWarningString(__FILE__, __LINE__,
                           Core::format("Not mounted: \"%1%\" is neither a regular file nor a folder") % diskPath);
}

namespace {

void MountFolderAt(const std::string& diskFolder, const std::string& mountPoint, int depth)
{
    // The starting folder is depth 0, so folders down to depth 64 are read and one at 65 is fatal.
    if (depth > MAX_MOUNT_DEPTH)
        RAISE_FATAL(Core::format("Folder %1% is nested more than %2% levels deep") % diskFolder % MAX_MOUNT_DEPTH);
    for (System::eFindFile find(diskFolder, "*.*"); find.IsFound(); find.Next()) {
        // The key is normalised; the disk path keeps the name as found.
        const std::string& diskName = find.GetName();
        std::string name = diskName;
        NormalizePath(name);
        if (find.IsFile()) {
            RegisterDiskFile(diskFolder + diskName, mountPoint + name);
        } else if (find.IsFolder() && name != ".svn") {
            // A folder named .svn fails the test above and is passed over with its contents.
            MountFolderAt(diskFolder + diskName + "/", mountPoint + name + "/", depth + 1);
        } else if (find.IsOther()) {
            SkipOther(diskFolder + diskName);
        }
    }
}
} // namespace

void MountFolder(const std::string& diskFolder, const std::string& mountPoint)
{
    std::string folder = diskFolder;
    if (!folder.empty() && folder.back() != '/')
        folder.push_back('/');
    std::string point = mountPoint;
    // An empty mount point stays empty, so the keys below it start without a slash.
    if (!point.empty() && point.back() != '/')
        point.push_back('/');
    MountFolderAt(folder, point, 0);
}

void MountPath(const std::string& diskPath, const std::string& mountPoint)
{
    std::string path = diskPath;
    if (!path.empty() && path.back() == '/')
        path.pop_back();
    System::eFindFile find(std::string(), path);
    if (!find.IsFound())
        return;
    // A file takes mountPoint as its whole key, a folder takes it as a prefix: file "a/b.cfg"
    // mounted at "x" becomes "x", while c.cfg in folder "a" becomes "x/c.cfg".
    if (find.IsFile())
        RegisterDiskFile(path, mountPoint);
    else if (find.IsFolder())
        MountFolder(path + "/", mountPoint);
    else
        SkipOther(path);
}

void RegisterFileLayer()
{
    LoadCryptKeyFromSettings();
    InstallScriptFiles();
}

void ReleaseFileLayer()
{
    RemoveScriptFiles();
    Repository::Shutdown();
}

} // namespace IO
