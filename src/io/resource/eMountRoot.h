// Mounting a root: the game folder or a mod's folder, with its patches.
//
// A root may hold "resource.pak", the loose folder "resource/", numbered
// patches "1.pat", "2.pat", ... and the localisation "localization.pak" and
// "localization/". They are mounted in that order and every later
// registration of a key replaces the earlier one. Each patch pack holds one
// ".patch" file (signature "patch") whose "id", "delete" and "remap" blocks
// are applied as written; the patch files are read with the structured-text
// reader, which is why this sits above both the file layer and the reader.
// Main thread only; must not overlap other repository use.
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
// Applies one patch file (already in the repository) for patch number n.
void ApplyPatchFile(const std::string& patchName, const std::string& mountPoint, int n);

} // namespace IO
