// The active-template language's script files, read from the repository:
// installs the language's file services (core/eActiveTemplate.h), which name
// a typed path as a resource name and hand over a script's lines, found as
// named or else under "/at/". RegisterFileLayer installs them at start-up and
// ReleaseFileLayer removes them. Main thread.
#pragma once

namespace IO {

void InstallScriptFiles();
void RemoveScriptFiles();

} // namespace IO
