// The version record: product name, version text, edition and build text of
// the running build.
//
// Start-up sets the build number (from the resource mounting) and the build
// text (from the program file) once, before the version lines are logged;
// until then the version is "1.75.0" and the build text "unknown". The
// product name is the localised text of "product_name", or the key itself
// while no language text provides it (the game's lookup answers with the
// built-in name until the texts are read). Main thread only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace Core {

void SetBuildNumber(int number);
int GetBuildNumber();
// Keeps at most 127 characters.
void SetBuildText(const char* text);
const char* GetBuildText();
const char* GetEdition();
const char* GetProductName();
// The name the program carries itself, for what is shown before any text is read.
const char* GetBuiltInProductName();
// "1.75." followed by the build number; rebuilt on every call.
const char* GetVersionText();

// The four lines of "s_version": "Product: ", "Version: ", "Edition: ", "Built  : ".
std::vector<std::string> GetVersionLines();
// Writes them on log channel 0 (the action of "s_version").
void LogVersion();
// The console command "s_version".
void RegisterVersionCommands();

// "year.month.day hour:minute - 0xCHECKSUM" for a UTC time in seconds since 1970.
std::string FormatBuildText(int64_t utcSeconds, uint32_t checksum);

// Sets the build text from the program file's UTC time stamp and the CRC-32
// of its bytes; the text stays as it was when the file cannot be read.
bool ReadBuildDate();
bool ReadBuildDate(const std::string& programPath);

// Where the product name comes from; the language texts install theirs.
// The lookup returns null for a key it does not know.
using TextLookup = const char* (*)(const char* key);
void SetProductTextLookup(TextLookup lookup);

// Back to the start-up state (tests).
void ResetVersionRecord();

} // namespace Core
