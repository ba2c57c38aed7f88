/*
 * Builds the resource tree from a root in layers, each mounted over the one before: pack, loose
 * folder, numbered patches, localisation. MountAll does this for the game folder, and mods reuse
 * MountRoot with their own folder and patch limit. A patch is a pack whose files are mounted first
 * and whose instructions then delete or remap names.
 */
#include "io/resource/eMountRoot.h"

#include "core/eErrors.h"
#include "core/eFormat.h"
#include "core/eVersion.h"
#include "data/eSDLLexer.h"
#include "data/eSDLReader.h"
#include "io/eIOInit.h"
#include "io/eIOSystem.h"
#include "io/eIoStreamZip.h"
#include "io/eRepository.h"
#include "io/eResourceName.h"
#include "platform/system/eFileSystem.h"

namespace IO {

// Blocks take effect in file order, so a "delete" ahead of a "remap" has already removed its name.
// The "id" must equal n, which catches a pack renamed to another number.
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

// Stops at the first missing number, at one that is no regular file, or after the limit. With
// "1.pat" and "2.pat" a limit of 1 ends the loop at n = 2 and returns 1; a limit of 0 applies
// none.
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
            // The inner scope ends the finder before the patch starts changing the repository.
            eFileFinder finder(MakeResourceName(mountPoint), ".patch");
            if (!finder.IsFound())
                RAISE_FATAL(Core::format("Wrong patch %d") % n);
            patchName = finder.GetName();
        }
        ApplyPatchFile(patchName, mountPoint, n);
        // Takes the instruction file out again, so the search for the next pack's ".patch" cannot
        // find this one.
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
    // Mounted after the patches, so localised texts replace patched ones of the same key.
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

// Dropping the names first also gets rid of those only a mod had brought, which mounting over them
// would leave behind.
int Remount()
{
    Repository::Remove("resource/");
    return MountAll();
}

} // namespace IO
