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
// a record that already holds values changes only what the file names. A
// damaged file (bad text, a wrong signature, values of the wrong kind) is a
// warning naming it, never a fatal error: what was read before the damage
// stays and the rest keeps its earlier values, which Validate then repairs.
// A quit signalled while a file is read ends the reading at once; a record
// read only in part keeps what it has for the run but is never written.
// Writes replace the file only when complete; a failed write is a warning
// and a false result. Main thread only.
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
    // Around every file read into the record (begin true, then false).
    virtual void OnFileLoad(bool begin) { (void)begin; }

    // The file last read into the record: repair warnings name it.
    std::string source;
    // A quit ended a reading into the record: it is never written.
    bool readInPart = false;
};

// Sets `live` and tells the record.
void SetLive(eOptionsServer& record, bool live);

// The file's path: folder + file name + ".set".
std::string OptionsFilePath(const std::string& folder, const char* fileName);
// False when the repository has no such file (the record is left alone).
bool LoadOptionsFile(eOptionsServer& record, const std::string& folder, const char* fileName);
// Every saved property inside the signature block; false when the file was not written.
bool SaveOptionsFile(eOptionsServer& record, const std::string& folder, const char* fileName);

// The warning of a repair made by Validate: the option's path, its old and its new text.
void ReportRepair(const eOptionsServer& record, const char* path, const std::string& was, const std::string& now);

} // namespace User
