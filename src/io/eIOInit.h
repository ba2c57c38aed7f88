// Mounting: filling the repository from a root folder.
//
// A root (the game folder, or a mod's folder) may hold "resource.pak", the
// loose folder "resource/", numbered patches "1.pat", "2.pat", ... and the
// localisation "localization.pak" and "localization/". They are mounted in
// that order and every later registration of a key replaces the earlier one.
// Each patch pack holds one ".patch" file (signature "patch") whose "id",
// "delete" and "remap" blocks are applied as written. Loose files keep their
// disk path as found; only keys are lower-cased. Only regular files and
// folders are mounted: anything else (a pipe, a device, a dangling link) is
// skipped with a warning naming it. Main thread only; must not
// overlap other repository use.
#pragma once

#include <string>

namespace IO {

// The game folder with every patch; the patch count becomes the build number.
int MountAll();
// Drops every name under "resource/" and mounts the game folder again.
int Remount();
// Returns the number of patches applied; limit < 0 means no limit.
int MountRoot(const std::string& root, int patchLimit);
int ApplyPatches(const std::string& root, const std::string& mountPoint, int limit);
void MountPath(const std::string& diskPath, const std::string& mountPoint);
void MountFolder(const std::string& diskFolder, const std::string& mountPoint);
void RegisterDiskFile(const std::string& diskPath, const std::string& key);
bool IsSkippedExtension(const std::string& extension);

// Applies one patch file (already in the repository) for patch number n.
void ApplyPatchFile(const std::string& patchName, const std::string& mountPoint, int n);

// Folder nesting below one mount point (symbolic-link loops end here).
constexpr int MAX_MOUNT_DEPTH = 64;

// The io module's start-up registration and its release.
void RegisterFileLayer();
void ReleaseFileLayer();

} // namespace IO
