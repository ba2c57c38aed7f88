/*
 * Keeps the list of player profiles and decides which one is current. InitProfiles mounts the
 * profile folders, collects and sorts the profiles, reads the last user's name and ends by
 * selecting it. Selecting finds or creates the profile, loads the default profile into the live
 * option records and lays the player's files over them. All of it shares the one state behind
 * State(): the list owns the profiles and the current pointer only refers into it. A new profile
 * is filled through records apart from the live ones, while CopyOptionsFromProfile goes through
 * the live records.
 */
#include "profile/eProfiles.h"

#include "core/eAnsiCase.h"
#include "core/eErrors.h"
#include "core/eFormat.h"
#include "core/eLogStream.h"
#include "core/eRegistry.h"
#include "data/eText.h"
#include "data/eSDLReader.h"
#include "data/eSDLWriter.h"
#include "io/eIOInit.h"
#include "io/eIOStream.h"
#include "io/eIOStreamFile.h"
#include "io/eIOSystem.h"
#include "io/eRepository.h"
#include "io/eResourceName.h"
#include "platform/system/eFileSystem.h"
#include "profile/eModsOption.h"
#include "profile/eOptionSections.h"
#include "profile/eSettings.h"

#include <algorithm>
#include <memory>

namespace User {

namespace {

constexpr const char* kLastUser = "@/profiles/lastuser";
constexpr const char* kBuiltInFolder = "/interface/profiles/";
// When even the translated default name cannot be a profile's.
constexpr const char* kFallbackUserName = "Player";

struct eProfiles
{
    // Owned one by one, so a profile stays where it is when the list is sorted.
    std::vector<std::unique_ptr<eProfile>> list;
    // Refers to a profile owned by the list, so it must be cleared before that profile goes. It is
    // null until a selection succeeds and after the current profile is deleted; currentUser keeps
    // the name then.
    eProfile* current = nullptr;
    std::string currentUser;
    // The engine reads the list again after every change of the mods; the
    // command line's reset belongs to its start alone.
    bool resetDone = false;
    // The name "lastuser" could not be written with: not tried (and said) again.
    std::string lastUserUnwritten;
};

eProfiles& State()
{
    static eProfiles state;
    return state;
}

void LogLine(const std::string& text)
{
    Core::eLogStream log(1);
    log << text;
    log.EndLine();
}

void SortList()
{
    // Names are compared byte by byte, so capitals come before small letters: "Zulu" stands before
    // "alpha".
    std::sort(State().list.begin(), State().list.end(),
              [](const std::unique_ptr<eProfile>& a, const std::unique_ptr<eProfile>& b) { return a->name < b->name; });
}

std::string ProfilesDiskFolder()
{
    return IO::GetUserFolder() + "profiles/";
}

// Built-in files become "profiles/<profile>/<file>" and replace the user's.
void MoveBuiltInProfiles()
{
    // The keys are gathered first, so the remapping below does not change the repository under a
    // running finder.
    std::vector<std::string> keys;
    for (IO::eFileFinder finder(kBuiltInFolder, ""); finder.IsFound(); finder.Next())
        keys.push_back(finder.GetKey());
    for (const std::string& key : keys) {
        const std::string file = IO::SplitPath(key, IO::SPLIT_FILE_NAME);
        // Once its trailing slash is gone, the folder's last part can be split off like a file
        // name, and that part is the profile.
        std::string folder = IO::SplitPath(key, IO::SPLIT_FOLDER);
        if (!folder.empty() && folder.back() == '/')
            folder.pop_back();
        const std::string profile = IO::SplitPath(folder, IO::SPLIT_FILE_NAME);
        std::string target = "profiles/" + profile + "/" + file;
        IO::NormalizePath(target);
        IO::Repository::Remap(key, target);
    }
}

// The key of an option file in a profile folder: "profiles/<folder>/<file>.set".
bool SplitOptionFileKey(const std::string& key, std::string& folder, int& file)
{
    static const std::string prefix = "profiles/";
    if (key.compare(0, prefix.size(), prefix) != 0)
        return false;
    // For "profiles/player1/keys.set" the prefix is 9 long and the next slash is at 16, which
    // gives the folder "player1". Refused are "profiles/lastuser" (no second slash),
    // "profiles//keys.set" (empty folder) and anything deeper, such as a file below "save/".
    const size_t slash = key.find('/', prefix.size());
    if (slash == std::string::npos || slash == prefix.size() || key.find('/', slash + 1) != std::string::npos)
        return false;
    const std::string name = key.substr(slash + 1);
    for (int i = 0; i < OptionsFileCount; ++i) {
        // The comparison is exact, capitals included; a ".set" file that is not in the table does
        // not count as an option file.
        if (name == std::string(GetOptionsFile(i).fileName) + ".set") {
            folder = key.substr(prefix.size(), slash - prefix.size());
            file = i;
            return true;
        }
    }
    return false;
}

// A profile folder that lost its keys file keeps the player's other files:
// the keys are copied from the built-in default beside them, never made by
// creating the profile anew over them.
void MakeMissingKeys(const std::string& folder, const std::string& sibling)
{
    static const std::string keys = std::string(GetOptionsFile(KeysFile).fileName) + ".set";
    const std::string source = std::string("@/profiles/") + kDefaultProfile + "/" + keys;
    // The sibling is an option file already found in this profile, so its place on disk tells
    // where the new keys file belongs.
    const std::string disk = IO::SplitPath(IO::Repository::GetDiskPath(sibling), IO::SPLIT_FOLDER) + keys;
    // Stays false when the built-in keys do not exist, which leads to the second warning just as a
    // failed copy does.
    bool made = false;
    if (IO::Repository::Exists(source)) {
        try {
            Core::eFatalErrorTrap trap;
            std::unique_ptr<IO::eStream> in = IO::Repository::Open(source, IO::STREAM_READ);
            std::string text(size_t(in->Remaining()), '\0');
            if (!text.empty())
                in->Read(text.data(), text.size());
            IO::eFileStream out(disk, IO::STREAM_WRITE | IO::STREAM_TRUNCATE);
            out.Write(text.data(), text.size());
            // Close counts as part of the writing: the file is mounted only when the reading had
            // no error and the closing succeeded.
            made = !in->HasError() && out.Close();
        } catch (const Core::eTrappedError&) {
            made = false;
        }
    }
    if (made) {
        // The file was written straight to disk, so it is mounted under its key for the loads that
        // follow in this run.
        std::string key = "profiles/" + folder + "/" + keys;
        IO::NormalizePath(key);
        IO::MountPath(disk, key);
        Core::LogWarning(__FILE__, __LINE__,
            Core::format("Profile \"%1%\" had no \"%2%\": it is made from the built-in profile") % folder % keys);
    } else {
        Core::LogWarning(__FILE__, __LINE__,
            Core::format("Profile \"%1%\" has no \"%2%\" and it could not be made (\"%3%\"): the built-in keys "
                         "are used") % folder % keys % disk);
    }
}

// Profile folders are exactly "profiles/<name>/" holding an option file;
// one without its "keys.set" gets it made.
void CollectProfiles()
{
    // Three lists with one entry per folder, matched by index: whatever is erased from one must be
    // erased from all.
    std::vector<std::string> folders;
    std::vector<bool> hasKeys;
    std::vector<std::string> siblings;
    for (IO::eFileFinder finder("@/profiles/", ".set"); finder.IsFound(); finder.Next()) {
        std::string folder;
        int file = 0;
        if (!SplitOptionFileKey(finder.GetKey(), folder, file))
            continue;
        // Only the last folder is compared, so this relies on the finder giving all files of one
        // folder in a row.
        if (folders.empty() || folders.back() != folder) {
            folders.push_back(folder);
            hasKeys.push_back(false);
            siblings.push_back("@/" + finder.GetKey());
        }
        if (file == KeysFile)
            hasKeys.back() = true;
    }
    // The index moves on only when a folder is kept; after an erase the next folder already stands
    // at the same index.
    for (size_t i = 0; i < folders.size();) {
        // The game's own profiles are never written; one without keys is none.
        const bool builtInWithoutKeys = !hasKeys[i] && IsBuiltInProfile(folders[i]);
        if (builtInWithoutKeys || !IsValidProfileName(folders[i])) {
            // A built-in folder without keys is dropped without a word; only an unusable name is
            // worth a warning.
            if (!builtInWithoutKeys)
                Core::LogWarning(__FILE__, __LINE__,
                    Core::format("Profile folder \"%1%\" is ignored: its name cannot be a profile's") % folders[i]);
            folders.erase(folders.begin() + ptrdiff_t(i));
            hasKeys.erase(hasKeys.begin() + ptrdiff_t(i));
            siblings.erase(siblings.begin() + ptrdiff_t(i));
            continue;
        }
        if (!hasKeys[i])
            MakeMissingKeys(folders[i], siblings[i]);
        ++i;
    }
    for (const std::string& folder : folders) {
        // A passing profile under the folder's name, used only to build the path its settings are
        // read from.
        eProfile profile(folder);
        const std::unique_ptr<eOptionsServer> settings = LoadOptionsRecord(SettingsFile, profile.GetPath(""));
        const std::string& shown = static_cast<const eSettings&>(*settings).name;
        // Folders are lower case; the settings keep the player's capitals.
        std::string name = folder;
        // The shown name may differ from the folder in capitals only, because GetPath builds the
        // path from the profile's name. Folder "player1" with the settings name "Player1" is
        // listed as "Player1"; with the name "Other" it stays "player1".
        if (!shown.empty() && shown != folder && Core::AnsiEqualNoCase(shown.c_str(), folder.c_str()) &&
            IsValidProfileName(shown))
            name = shown;
        State().list.push_back(std::make_unique<eProfile>(name));
    }
}

void WriteLastUser(const std::string& name)
{
    std::string& unwritten = State().lastUserUnwritten;
    if (!unwritten.empty() && unwritten == name)
        return;
    // Noted as failed before the attempt and cleared only after a successful Close, so every early
    // return leaves it set. A different name is still tried.
    unwritten = name;
    if (!IO::System::CreatePath(ProfilesDiskFolder())) {
        Core::LogWarning(__FILE__, __LINE__,
            Core::format("\"%1%\" was not written: its folder \"%2%\" cannot be made: %3%") % kLastUser %
                ProfilesDiskFolder() % Platform::LastErrorText());
        return;
    }
    try {
        Core::eFatalErrorTrap trap;
        eSDLWriter writer(kLastUser);
        writer.WriteString(name);
        writer.Apply(eSDLWriter::EndLine);
        // A false result throws nothing: it falls through to the last warning, and the name stays
        // marked as unwritten.
        if (writer.Close()) {
            unwritten.clear();
            return;
        }
    } catch (const Core::eTrappedError& error) {
        Core::LogWarning(__FILE__, __LINE__, Core::format("\"%1%\" was not written: %2%") % kLastUser % error.what());
        return;
    }
    Core::LogWarning(__FILE__, __LINE__, Core::format("\"%1%\" was not written") % kLastUser);
}

std::string DefaultUserName()
{
    // A translation is used only when a player could own that name: one that is invalid or matches
    // a built-in profile gives way to "Player".
    const std::string translated = Lang::GetText("createuser/default_user_name");
    return IsValidProfileName(translated) && !IsBuiltInProfile(translated) ? translated : kFallbackUserName;
}

// The first quoted string of "lastuser"; a damaged file or a name that
// cannot be a profile's gives the default user name.
std::string ReadLastUser()
{
    std::string name;
    try {
        Core::eFatalErrorTrap trap;
        std::unique_ptr<IO::eStream> stream = IO::Repository::Open(kLastUser, IO::STREAM_READ);
        eSDLReader reader(*stream);
        name = reader.ReadString();
    } catch (const Core::eTrappedError& error) {
        Core::LogWarning(__FILE__, __LINE__, Core::format("\"%1%\" is damaged: %2%") % kLastUser % error.what());
        return DefaultUserName();
    }
    if (!IsValidProfileName(name)) {
        Core::LogWarning(__FILE__, __LINE__,
            Core::format("The last user \"%1%\" of \"%2%\" cannot be a profile's name; \"%3%\" is used") % name %
                kLastUser % DefaultUserName());
        return DefaultUserName();
    }
    // A built-in profile is never written: as the current one it would lose
    // every option and result of the session.
    if (IsBuiltInProfile(name)) {
        Core::LogWarning(__FILE__, __LINE__,
            Core::format("The last user \"%1%\" of \"%2%\" is a built-in profile; \"%3%\" is used") % name %
                kLastUser % DefaultUserName());
        return DefaultUserName();
    }
    return name;
}

// The second text says what follows from the missing profile and ends the warning; the caller
// decides whether to go on.
bool NeedBuiltIn(const char* name, const char* forWhat)
{
    if (FindProfile(name))
        return true;
    Core::LogWarning(__FILE__, __LINE__, Core::format("The built-in profile \"%1%\" is missing: %2%") % name % forWhat);
    return false;
}

// Their files are the game's own: writing them would change shipped data.
bool CanWrite(const std::string& target)
{
    if (IsBuiltInProfile(target)) {
        Core::LogWarning(__FILE__, __LINE__, Core::format("The built-in profile \"%1%\" is not written") % target);
        return false;
    }
    // An invalid name is refused without a warning here, unlike a built-in one.
    return IsValidProfileName(target);
}

// The files of the mask read from one profile and written into another's
// folder through records apart from the live ones, so the current player's
// records stay as they are; the settings carry the target's name.
bool CopyProfileFiles(const eProfile& source, const std::string& target, int mask)
{
    // Checked once, before any file is read, so a refused target gets no file at all.
    if (!CanWrite(target))
        return false;
    const std::string folder = source.GetPath("", target);
    bool all = true;
    for (int i = 0; i < OptionsFileCount; ++i) {
        const eOptionsFileEntry& file = GetOptionsFile(i);
        if (!(mask & file.mask))
            continue;
        // A file the source does not have still gives a record with the built-in defaults, so the
        // target receives every file of the mask.
        const std::unique_ptr<eOptionsServer> record = LoadOptionsRecord(i, source.GetPath(""));
        if (i == SettingsFile)
            static_cast<eSettings&>(*record).name = target;
        // The save stands before "&& all" so that it runs even after an earlier failure: one
        // unwritten file does not keep the others from being written.
        all = SaveOptionsFile(*record, folder, file.fileName) && all;
    }
    return all;
}

} // namespace

std::string eProfile::GetPath(const std::string& relative, const std::string& other) const
{
    // A given other name replaces this profile's own, so a source profile can build a path in its
    // target's folder. For "player1" and "save/" the text is "@/profiles/player1/save/" before it
    // is normalized.
    std::string path = "@/profiles/" + (other.empty() ? name : other) + "/" + relative;
    IO::NormalizePath(path);
    return path;
}

std::string eProfile::GetSavePath(const std::string& subPath) const
{
    std::string path = GetPath("save/" + subPath);
    // The result is always a folder path ending in a slash: the sub-path "slot1" gives one ending
    // in "save/slot1/".
    if (path.empty() || path.back() != '/')
        path.push_back('/');
    return path;
}

void eProfile::LoadOptions(int mask, bool recreate) const
{
    LoadOptionsSections(GetPath(""), mask, recreate);
}

bool eProfile::SaveOptions(int mask, const std::string& other) const
{
    // The target is checked, not this profile: a built-in profile may save under a player's name,
    // as CopyOptionsFromProfile does.
    if (!CanWrite(other.empty() ? name : other))
        return false;
    return SaveOptionsSections(GetPath("", other), mask);
}

bool eProfile::DeleteFolder() const
{
    if (!IsValidProfileName(name) || IsBuiltInProfile(name))
        return false;
    const std::string folder = GetPath("");
    // The checks below work on the real disk path, since that is what gets deleted.
    const std::string disk = IO::ExpandPath(folder);
    const std::string profiles = ProfilesDiskFolder();
    // The one folder below "profiles/" and nothing else.
    if (IO::GetUserFolder().empty() || disk.size() <= profiles.size() || disk.compare(0, profiles.size(), profiles) != 0 ||
        disk.find('/', profiles.size()) != disk.size() - 1) {
        Core::LogWarning(__FILE__, __LINE__,
            Core::format("Profile folder \"%1%\" lies outside \"%2%\": it is not deleted") % disk % profiles);
        return false;
    }
    // The bare folder name without its closing slash, as the folder listing gives it: 15 - 11 - 1
    // = 3 characters, "one", in the example above.
    const std::string leaf = disk.substr(profiles.size(), disk.size() - profiles.size() - 1);
    for (const Platform::FolderEntry& entry : Platform::ListFolder(profiles)) {
        // A link is removed itself: what it points to is not the profile's.
        if (entry.name == leaf && entry.isLink) {
            Platform::RemoveFile(profiles + entry.name);
            IO::Repository::Remove(folder);
            return true;
        }
    }
    IO::System::Delete(folder);
    // Success is judged by whether the folder is gone from the disk, not by anything Delete
    // reports.
    if (!Platform::IsAccessible(disk, 0))
        return true;
    // Something could not be removed: the profile stays, with what is left.
    IO::MountFolder(disk, IO::RepositoryKey(folder));
    Core::LogWarning(__FILE__, __LINE__,
        Core::format("Profile folder \"%1%\" could not be deleted whole: the profile stays") % disk);
    return false;
}

bool IsValidProfileName(const std::string& name)
{
    // The limit counts bytes, and a name of exactly MaxProfileNameBytes still passes.
    if (name.empty() || name.size() > MaxProfileNameBytes || name.front() == '.')
        return false;
    // The name becomes part of a path, so two dots in a row are refused anywhere in it, even in
    // "a..b".
    if (name.find("..") != std::string::npos)
        return false;
    // "profiles/lastuser" is the last user's file, and the file stream keeps
    // the one before beside it: a folder cannot take either name.
    if (Core::AnsiEqualNoCase(name.c_str(), "lastuser") || Core::AnsiEqualNoCase(name.c_str(), "lastuser.backup"))
        return false;
    return IO::IsValidName(name);
}

bool IsBuiltInProfile(const std::string& name)
{
    // Capitals are ignored as in FindProfile, so a built-in profile is recognized however its name
    // is typed.
    return Core::AnsiEqualNoCase(name.c_str(), kDefaultProfile) || Core::AnsiEqualNoCase(name.c_str(), kSafeProfile);
}

void InitProfiles()
{
    eProfiles& state = State();
    // The list is built anew at each call, so profile pointers from before are no longer valid;
    // current goes with them.
    state.list.clear();
    state.current = nullptr;
    if (!IO::GetUserFolder().empty())
        IO::MountFolder(ProfilesDiskFolder(), "profiles/");
    // Runs after the mount, so that the built-in files win over the user's under the same key, and
    // before CollectProfiles, which must find both kinds.
    MoveBuiltInProfiles();
    CollectProfiles();
    SortList();
    // Gives a first start a "lastuser" file for ReadLastUser to read; an existing one is left
    // alone here, even if damaged.
    if (!IO::Repository::Exists(kLastUser))
        WriteLastUser(DefaultUserName());
    state.currentUser = ReadLastUser();
    InstallModsOption();
    // Done before the selection at the end, which then reads the files written here. The mask adds
    // up to 4 + 1 + 2 = 7, so the game progress (8) is not reset.
    if (!state.resetDone && eRegistryKey("cmdline/reset_options").Exists() &&
        NeedBuiltIn(kSafeProfile, "the options are not reset"))
        CopyOptionsFromProfile(kSafeProfile, MaskOptions | MaskKeys | MaskSettings);
    // Set even when no reset was asked for or the safe profile is missing, so a later call does
    // not reset in the middle of a session.
    state.resetDone = true;
    // The empty name stands for currentUser, just read above.
    SelectProfile(std::string());
}

void ShutdownProfiles()
{
    eProfiles& state = State();
    state.list.clear();
    state.current = nullptr;
    state.currentUser.clear();
    // With this cleared, the next InitProfiles counts as a new start and obeys the command line's
    // reset again.
    state.resetDone = false;
    state.lastUserUnwritten.clear();
    RemoveModsOption();
    FreeOptions();
}

bool SelectProfile(const std::string& requested)
{
    // A copy, not a reference: SetCurrentProfile assigns currentUser while this call is still
    // running.
    const std::string name = requested.empty() ? State().currentUser : requested;
    if (!IsValidProfileName(name)) {
        Core::LogWarning(__FILE__, __LINE__, Core::format("\"%1%\" cannot be a profile's name") % name);
        return false;
    }
    // An unknown but valid name is not an error: the profile is created from the default one.
    eProfile* profile = FindProfile(name);
    if (!profile)
        profile = CreateProfile(name);
    if (!profile)
        return false;
    SetCurrentProfile(*profile);
    return true;
}

void SetCurrentProfile(eProfile& profile)
{
    eProfiles& state = State();
    // The default profile goes in first, into fresh records, so an option the player's files leave
    // out takes its value from there and not from the player before.
    if (eProfile* base = FindProfile(kDefaultProfile))
        base->LoadOptions(MaskAll, true);
    else
        NeedBuiltIn(kDefaultProfile, "the options start from the built-in values");
    state.current = &profile;
    // Recreate must be false here: fresh records would throw away the default profile's values
    // that were just loaded.
    profile.LoadOptions(MaskAll, false);
    state.currentUser = profile.name;
    WriteLastUser(profile.name);
    // Comes after both loads, so the repairs apply to the values that will be used and not to ones
    // the player's files replace.
    ValidateOptions();
    LogLine("Profile \"" + profile.name + "\" is current");
}

eProfile* CreateProfile(const std::string& name)
{
    eProfile* base = FindProfile(kDefaultProfile);
    // Without the default profile there is nothing to copy from, so this is fatal here, while
    // SetCurrentProfile only warns.
    if (!base)
        Core::RaiseFatalError("eUserProfiles", __LINE__, "Default profile not found");
    if (!IsValidProfileName(name)) {
        Core::LogWarning(__FILE__, __LINE__, Core::format("\"%1%\" cannot be a profile's name") % name);
        return nullptr;
    }
    // Capitals do not make a new profile: asking for "PLAYER1" returns an existing "Player1" with
    // its files untouched.
    if (eProfile* existing = FindProfile(name))
        return existing;
    auto profile = std::make_unique<eProfile>(name);
    // Making the save folder also makes the profile's folder above it.
    IO::System::CreatePath(IO::ExpandPath(profile->GetSavePath("")));
    const bool written = CopyProfileFiles(*base, name, MaskAll);
    // Taken before the move into the list. It stays valid afterwards, since sorting moves only the
    // owning pointers and not the profiles.
    eProfile* created = profile.get();
    // The profile is listed even when its files could not be written, so the player can still use
    // it for this session.
    State().list.push_back(std::move(profile));
    SortList();
    if (written)
        LogLine("Profile \"" + name + "\" created");
    else
        Core::LogWarning(__FILE__, __LINE__,
            Core::format("Profile \"%1%\" could not be written into \"%2%\": its options last only until the game "
                         "ends") % name % IO::ExpandPath(created->GetPath("")));
    return created;
}

bool DeleteProfile(const std::string& name)
{
    eProfiles& state = State();
    eProfile* profile = FindProfile(name);
    // The folder goes first: if it cannot be deleted, the list entry and the current pointer stay
    // as they were.
    if (!profile || !profile->DeleteFolder())
        return false;
    // Cleared before the erase below destroys the profile. The live records and currentUser are
    // not touched, so a new selection is up to the caller.
    if (state.current == profile)
        state.current = nullptr;
    state.list.erase(std::find_if(state.list.begin(), state.list.end(),
                                  [profile](const std::unique_ptr<eProfile>& p) { return p.get() == profile; }));
    return true;
}

eProfile* FindProfile(const std::string& name)
{
    // The returned pointer lasts until the profile is deleted or the list is cleared by
    // InitProfiles or ShutdownProfiles; creating other profiles does not move it.
    for (const std::unique_ptr<eProfile>& profile : State().list)
        if (Core::AnsiEqualNoCase(profile->name.c_str(), name.c_str()))
            return profile.get();
    return nullptr;
}

void GetProfileNames(std::vector<std::string>& names)
{
    // Whatever the caller's list held is dropped; the names come in the list's sorted order.
    names.clear();
    for (const std::unique_ptr<eProfile>& profile : State().list)
        names.push_back(profile->name);
}

void CopyOptionsFromProfile(const std::string& name, int mask)
{
    eProfile* source = FindProfile(name);
    // An unknown source changes nothing and gives no warning; InitProfiles asks NeedBuiltIn first
    // for that reason.
    if (!source)
        return;
    // The files become the current player's: the live records take them, so
    // the player's next save keeps them; the settings keep the player's name.
    source->LoadOptions(mask, true);
    // The load has just put the source's name into the live settings; it must be replaced before
    // the save, or the player's file would carry the wrong name.
    if (mask & MaskSettings)
        LiveSettings().name = State().currentUser;
    // Saves the live records, not the source's files, so the load above has to come first. The
    // second name sends them into the current player's folder.
    source->SaveOptions(mask, State().currentUser);
}

const std::string& GetCurrentUserName()
{
    // A reference to the shared state: it shows the new name after a change of profile, so copy it
    // to keep the old one.
    return State().currentUser;
}

eProfile* GetCurrentProfile()
{
    // May be null even while a current user name is set, for example after the current profile is
    // deleted.
    return State().current;
}

} // namespace User
