// The user folder on disk: where the log, profiles, saves and the instance
// lock live.
//
// $XDG_DOCUMENTS_DIR, else $HOME/Documents (the password database's home when
// HOME is unset), then "My Games/Velmorand/". Read from the environment at each
// call, so tests can point it elsewhere. The folder is not created here.
#pragma once

#include <string>

namespace Platform {

// Ends with '/'.
std::string GetUserFolderPath();

// Creates every missing folder of the path; false when one could not be made,
// with the system's reason in *reason when asked for.
bool CreateFolderPath(const std::string& path, std::string* reason = nullptr);

} // namespace Platform
