// The common base of the option records and the reading and writing of one
// option file.
//
// An option record is a reflected server whose one description serves its
// file, get and set by property path, copying and the option pages. `live`
// is set only on the process-wide records the engine uses: property setters
// push a new value into the engine only while it is set, and loading clears
// it for the load's duration. An option file is the folder, the file name
// and ".set"; its one top block is named by the file name (the signature).
// A missing file is not an error: the record keeps what it has. Loading over
// a record that already holds values changes only what the file names.
// Writes replace the file only when complete. Main thread only.
#pragma once

#include "data/eDDAServer.h"

#include <string>

namespace User {

class eOptionsServer : public DDA::eServer
{
public:
    bool live = false;

    // After `live` changed.
    virtual void OnLiveChanged() {}
    // Repairs every value out of its range or not among its choices.
    virtual void Validate() = 0;
};

// The file's path: folder + file name + ".set".
std::string OptionsFilePath(const std::string& folder, const char* fileName);
// False when the repository has no such file (the record is left alone).
bool LoadOptionsFile(eOptionsServer& record, const std::string& folder, const char* fileName);
// Every saved property inside the signature block; false when the file was not written.
bool SaveOptionsFile(eOptionsServer& record, const std::string& folder, const char* fileName);

} // namespace User
