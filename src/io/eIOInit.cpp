#include "io/eIOInit.h"

#include "core/eErrors.h"
#include "core/eFormat.h"
#include "core/eVersion.h"
#include "data/eSDLLexer.h"
#include "data/eSDLReader.h"
#include "io/eIOStreamCrypt.h"
#include "io/eIOSystem.h"
#include "io/eIoStreamZip.h"
#include "io/eRepository.h"
#include "io/eResourceName.h"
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
    if (extension == ".pak") {
        MountPack(diskPath, key);
        return;
    }
    Repository::RegisterFile(diskPath, key);
}

namespace {
// Opening a pipe or a device would wait for a writer that never comes.
void SkipOther(const std::string& diskPath)
{
    Core::LogWarningString(__FILE__, __LINE__,
                           Core::format("Not mounted: \"%1%\" is neither a regular file nor a folder") % diskPath);
}

void MountFolderAt(const std::string& diskFolder, const std::string& mountPoint, int depth)
{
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
    if (find.IsFile())
        RegisterDiskFile(path, mountPoint);
    else if (find.IsFolder())
        MountFolder(path + "/", mountPoint);
    else
        SkipOther(path);
}

void ApplyPatchFile(const std::string& patchName, const std::string& mountPoint, int n)
{
    eSDLReader reader(patchName, "patch");
    // Patch paths are resource names below the mount point: they may not leave it.
    const auto inside = [&](const std::string& text) {
        std::string path = mountPoint + text;
        NormalizePath(path);
        RepositoryKey(MakeResourceName(path));
        return path;
    };
    while (reader.Peek(SDL::kBlockStart)) {
        reader.ReadBlockStart();
        const std::string block = reader.ReadIdentifier(true);
        if (block == "id") {
            if (reader.ReadInteger() != n)
                RAISE_FATAL(Core::format("Wrong patch %d version") % n);
        } else if (block == "delete") {
            const std::string path = inside(reader.ReadString());
            Repository::Remove(MakeResourceName(path));
        } else if (block == "remap") {
            const std::string source = inside(reader.ReadString());
            const std::string target = inside(reader.ReadString());
            Repository::Remap(source, target);
        }
        reader.ReadBlockEnd();
    }
}

int ApplyPatches(const std::string& root, const std::string& mountPoint, int limit)
{
    int n = 1;
    for (; limit < 0 || n <= limit; ++n) {
        const std::string patch = root + std::to_string(n) + ".pat";
        if (!System::IsAccessible(patch, 0))
            return n - 1;
        if (!Platform::IsRegularFile(patch)) {
            SkipOther(patch);
            return n - 1;
        }
        MountPack(patch, mountPoint);
        std::string patchName;
        {
            eFileFinder finder(MakeResourceName(mountPoint), ".patch");
            if (!finder.IsFound())
                RAISE_FATAL(Core::format("Wrong patch %d") % n);
            patchName = finder.GetName();
        }
        ApplyPatchFile(patchName, mountPoint, n);
        Repository::Remove(patchName);
    }
    return n - 1;
}

int MountRoot(const std::string& root, int patchLimit)
{
    if (System::IsAccessible(root + GetResourceRootPack(), 0))
        MountPath(root + GetResourceRootPack(), GetResourceRootFolder());
    MountPath(root + GetResourceRootFolder(), GetResourceRootFolder());
    const int count = ApplyPatches(root, GetResourceRootFolder(), patchLimit);
    static const std::string texts = "resource/interface/text/";
    if (System::IsAccessible(root + "localization.pak", 0))
        MountPath(root + "localization.pak", texts);
    MountPath(root + "localization/", texts);
    return count;
}

int MountAll()
{
    const int patches = MountRoot(std::string(), -1);
    Core::SetBuildNumber(patches);
    return patches;
}

int Remount()
{
    Repository::Remove("resource/");
    return MountAll();
}

void RegisterFileLayer()
{
    LoadCryptKeyFromSettings();
}

void ReleaseFileLayer()
{
    Repository::Shutdown();
}

} // namespace IO
