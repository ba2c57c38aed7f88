// Player profiles: named folders of the user folder holding a player's four
// option files and a "save/" folder for saved games.
//
// "@/profiles/<name>/" on disk is the user folder's "profiles/<name>/" (the
// name lower-cased); the built-in profiles "default" (the starting values of
// every new profile and of every switch) and "safe" (the reset switch's
// working configuration) come from "/interface/profiles/" of the game's tree
// and are moved under "@/profiles/" at start-up, where they replace user
// files of the same names. A folder is a profile when it holds "keys.set".
// The list is sorted byte-wise (capitals first) and searched ignoring case;
// a profile keeps the capitals of its "settings" name. The current profile's
// options are its files laid over "default"'s; "@/profiles/lastuser" holds
// the last user's name for the next start; a built-in name found there
// gives the default user, as the built-in profiles are never written. The
// command line's reset from "safe" runs once a start, not again when the
// engine reads the profiles after a change of the mods, and keeps the
// player's name in the settings it copies.
//
// Names become paths, so a name with a separator, "..", a leading dot, a
// control character, leading or trailing blanks, more than 64 bytes, or the
// names "lastuser" and "lastuser.backup" (files beside the profiles) is
// refused before any path is made, whether typed, read from "lastuser" or
// from a settings file. The built-in profiles are never
// written or deleted, and a deletion never leaves the profiles folder.
// Main thread only.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace User {

constexpr const char* kDefaultProfile = "default";
constexpr const char* kSafeProfile = "safe";
constexpr size_t MaxProfileNameBytes = 64;

class eProfile
{
public:
    explicit eProfile(std::string profileName) : name(std::move(profileName)) {}

    // "@/profiles/" + (other when not empty, else this name) + "/" + the
    // relative path, normalised.
    std::string GetPath(const std::string& relative, const std::string& other = std::string()) const;
    // The "save/" folder and the sub-path, always ending in "/".
    std::string GetSavePath(const std::string& subPath) const;
    void LoadOptions(int mask, bool recreate) const;
    // Into the other profile's folder when other is not empty; false when a
    // file was not written or the target is a built-in profile.
    bool SaveOptions(int mask, const std::string& other = std::string()) const;
    // The folder and everything in it; false when it is refused.
    bool DeleteFolder() const;

    std::string name;
};

bool IsValidProfileName(const std::string& name);
bool IsBuiltInProfile(const std::string& name);

// Start-up: mounts the profiles, builds the list, resets from "safe" when the
// command line asks for it and selects the last user.
void InitProfiles();
// Forgets every profile and frees the option records.
void ShutdownProfiles();

// By name, the current user name when empty; a missing profile is created
// from "default". False when the name is refused.
bool SelectProfile(const std::string& name);
void SetCurrentProfile(eProfile& profile);
// The folder and its four files from "default", read into records of their
// own: the profile is not made current and the current player's records stay
// as they are. Fatal "Default profile not found" without "default"; null for a
// refused name. An existing profile of that name is returned as it is. When
// the files cannot be written the profile lives in memory only, with a warning.
eProfile* CreateProfile(const std::string& name);
// False when the name is not in the list, is built in, its folder is refused
// or could not be deleted whole (the profile then stays, with what is left).
bool DeleteProfile(const std::string& name);
// Ignoring case, first match in list order.
eProfile* FindProfile(const std::string& name);
void GetProfileNames(std::vector<std::string>& names);
// The files of the mask from the named profile into fresh live records, then
// saved into the current user's folder.
void CopyOptionsFromProfile(const std::string& name, int mask);

const std::string& GetCurrentUserName();
// Null before the first selection and after the current profile was deleted.
eProfile* GetCurrentProfile();

} // namespace User
