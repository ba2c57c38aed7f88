// Mounting: filling the repository from folders and packs on disk.
//
// A folder's files and sub-folders are filed under a mount point, a pack's
// entries too (".pak" files met in a folder are mounted as packs); a later
// registration of a key replaces the earlier one. Loose files keep their
// disk path as found; only keys are lower-cased. Only regular files and
// folders are mounted: anything else (a pipe, a device, a dangling link) is
// skipped with a warning naming it. Whole roots with their patches and
// localisation are mounted by io/resource/eMountRoot.h, which reads the
// patch files. Main thread only; must not overlap other repository use.
#pragma once

#include <string>

namespace IO {

void MountPath(const std::string& diskPath, const std::string& mountPoint);
void MountFolder(const std::string& diskFolder, const std::string& mountPoint);
void RegisterDiskFile(const std::string& diskPath, const std::string& key);
bool IsSkippedExtension(const std::string& extension);
// The warning for a path that is neither a regular file nor a folder.
void SkipOther(const std::string& diskPath);

// Folder nesting below one mount point (symbolic-link loops end here).
constexpr int MAX_MOUNT_DEPTH = 64;

// The io module's start-up registration and its release.
void RegisterFileLayer();
void ReleaseFileLayer();

} // namespace IO
