// Save folders on disk: the names a player may give a save, the staging
// folder a save is written into, and putting a finished save in place.
//
// A save is written whole into a staging folder beside its own (".<name>.new"
// in the same save folder), its files synced, and then takes the old folder's
// place in one exchange (two renames where the file system cannot swap), so a
// failure or a kill at any point leaves the previous save of that name whole.
// Folders whose names begin with '.' are never saves. Paths are resource
// names ("@/profiles/<profile>/save/<name>/"); the repository's names follow
// each move. Main thread.
#pragma once

#include <string>

namespace Scene {

// False for an empty name, ".", "..", a name holding '/', '\\' or ':', one
// starting with '.', one longer than 250 bytes (its staging folder's name
// would not fit), and anything else that is not one plain file name.
bool IsValidSaveName(const std::string& name);

// "<parent>/.<leaf>.new/" for "<parent>/<leaf>/".
std::string StagingFolder(const std::string& folder);
// Removes a staging folder and its names (nothing for another folder).
void ClearStaging(const std::string& staging);
// Syncs the staging folder and moves it over the save folder; false, with a
// warning naming the folder, when the move failed (the old save stays).
bool CommitStaging(const std::string& staging, const std::string& folder);
// Puts back every save that a kill between the two renames left under its
// retired name (".<name>.old" without "<name>"), removes retired folders
// whose save is in place, and removes staging folders a killed save left
// (all but the one of the save being written). The save list runs it before
// it reads.
void RecoverSaveFolders(const std::string& saves);
// The staging folder of the save being written (empty: none), which
// RecoverSaveFolders leaves alone.
void SetStagingInUse(const std::string& staging);
// 0: folders are exchanged when the file system can; 1: always the two
// renames; 2: the two renames, stopping after the first as a kill would.
void FailFolderExchangeForTests(int mode);
// Deletes a save folder with its contents and names, and every disk folder
// beside it whose name differs from its own only in case.
void DeleteSaveFolder(const std::string& folder);
// Registers every file of a disk folder under the resource folder's names.
void RegisterFolderFiles(const std::string& folder);

} // namespace Scene
