// Localised texts: every text the player reads, looked up by key.
//
// One process-wide table filled from every ".lng" file under
// "/interface/text/". A key is the file's folder and name (a name starting
// with '#' adds only its folder) and the nested block names, lower-cased and
// joined with '/'. A key with no entry shows as itself. Loading only adds or
// replaces entries; entry blocks nest at most 64 deep. After the last file
// Load rebuilds the unit speech table through the loader its owner installs
// (the talk module lies above). Main thread.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace Lang {

void Load();
// What rebuilds the unit speech table at the end of Load; null: nothing.
void SetTalkTableLoader(void (*loader)());
// Whether Load has run to its end since the last Reset.
bool IsLoaded();
// Null when there is no entry; the text stays valid until the table changes.
const char* FindText(const char* key);
// Every entry whose key begins with the prefix, in key order.
void ForEachText(const std::string& prefix, const std::function<void(const std::string&, const std::string&)>& visit);
// The entry's text, the empty text for null, else the key as passed.
const char* GetText(const char* key);
// A time (seconds since 1970) as the player's date text.
std::string FormatTime(int64_t time);

// The key prefix of a file under "/interface/text/".
std::string FilePrefix(const std::string& path);
// Reads one ".lng" file's entries into the table.
void LoadFile(const std::string& path);
// Empties the table and the month list (tests).
void Reset();

} // namespace Lang
