// The four option files of a profile and their process-wide live records.
//
// In table order (the order of every loop over them): "options" (mask bit 4),
// "keys" (1), "settings" (2) and "game_progress" (8); 15 names all four. The
// live record of a file is made by its first load (the typed accessors make
// an empty one on first use) and lives until FreeOptions; loading with
// recreate replaces it. Two backups, of the options and of the key bindings,
// are made on first use by BackupOptions with `live` false; copies between
// records carry only the saved properties, save the options' backup and
// restore, which carry every value. The pending-change flags are for
// the option pages: the option records set them, the pages clear and read
// them. Main thread only.
#pragma once

#include <memory>
#include <string>

namespace User {

class eOptionsServer;

enum eOptionsFile : int { OptionsFile = 0, KeysFile = 1, SettingsFile = 2, GameProgressFile = 3, OptionsFileCount = 4 };

constexpr int MaskKeys = 1;
constexpr int MaskSettings = 2;
constexpr int MaskOptions = 4;
constexpr int MaskGameProgress = 8;
constexpr int MaskAll = 15;

struct eOptionsFileEntry
{
    const char* fileName; // also the block signature
    int mask;
};
const eOptionsFileEntry& GetOptionsFile(int index);

// A new record with its built-in defaults for a file name compared exactly
// with the table; null for any other name. The caller owns it.
eOptionsServer* CreateOptionsSection(const std::string& fileName);

// One file, or every file of the mask in table order, into the live records;
// recreate starts from a fresh record. False when the file does not exist.
bool LoadOptionsSection(int index, const std::string& folder, bool recreate);
void LoadOptionsSections(const std::string& folder, int mask, bool recreate);
// A record apart from the live ones: the file's built-in defaults with the
// file laid over them when it exists, not live. Another profile's files are
// read this way, so the current player's records stay as they are.
std::unique_ptr<eOptionsServer> LoadOptionsRecord(int index, const std::string& folder);
// The live record of one file, or of every file of the mask; false when a
// file was not written.
bool SaveOptionsSection(int index, const std::string& folder);
bool SaveOptionsSections(const std::string& folder, int mask);

// Copies the live records into the backups (bit 4 options, bit 1 key
// bindings) and returns the backup made last: the key bindings' when bit 1
// is given, else the options'; null for neither. The options' backup holds
// every value, also those a file leaves out (an empty mods list, an option
// hidden while the one it depends on is off).
eOptionsServer* BackupOptions(int mask);
// The backups back into the live records, options first, so the records
// hold exactly what they held at the backup; the setters do not push the
// restored values into the engine.
void RestoreOptions(int mask);
// Validate on every live record that exists, in table order.
void ValidateOptions();
// The four live records, then the two backups.
void FreeOptions();

// Null until the file's first load or the typed accessor's first use.
eOptionsServer* GetLiveRecord(int index);
// Changes whenever a live record is made or freed: what is bound to one
// binds again.
unsigned LiveRecordsGeneration();

extern bool VideoModeChanged;
extern bool TextureDetailChanged;
extern bool SoundDeviceChanged;
extern bool ModsChanged;
// The four flags cleared (tests, and the pages when they open).
void ClearOptionChangeFlags();

} // namespace User
