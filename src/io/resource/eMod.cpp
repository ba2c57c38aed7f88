/*
 * Turns the folders below "mods/" into a list of described mods and mounts the ones the player's
 * option names. LoadMods must come before ApplyMods, which matches option entries to loaded mods
 * by name and lets each match mount itself through MountRoot. While it mounts, the mod is the
 * repository's mount handler and collects the keys it brings. The list, the option access and the
 * change hooks share one static state that nothing here locks.
 */
#include "io/resource/eMod.h"

#include "core/eErrors.h"
#include "core/eFormat.h"
#include "core/eLogStream.h"
#include "core/eTextHelpers.h"
#include "data/eSDLReader.h"
#include "data/eSDLText.h"
#include "io/eIOSystem.h"
#include "io/eIOInit.h"
#include "io/resource/eMountRoot.h"
#include "io/eResourceName.h"

namespace Mod {

namespace {

// Head of the list that the three keywords below are linked into; null until RegisterModKeywords
// has run, which must therefore come before a "mod.info" is read.
eSDLKeyword* g_modKeywords = nullptr;
eSDLKeyword g_nameKeyword;
eSDLKeyword g_descKeyword;
eSDLKeyword g_deleteKeyword;

struct ModState
{
    std::vector<eRefPtr<eMod>> loaded;
    eModsOption* option = nullptr;
    eChangeHooks hooks;
};

// Built on the first call, so the state is ready even when another file's static initialiser asks
// for it.
ModState& State()
{
    static ModState state;
    return state;
}

void LogLine(const std::string& text)
{
    Core::eLogStream log(1);
    log << text;
    log.EndLine();
}

std::vector<std::string> ReadOption()
{
    eModsOption* option = State().option;
    return option ? option->Get() : std::vector<std::string>();
}

} // namespace

std::string eDescriptor::ToText() const
{
    return name + ":" + Core::IntToText(number);
}

eDescriptor eDescriptor::Parse(const std::string& text)
{
    eDescriptor d;
    std::string tail;
    if (!Core::SplitAtChar(text, d.name, tail, ':'))
    {
        d.name = text;
        return d;
    }
    d.number = Core::ParseInt(tail.c_str());
    return d;
}

// The name comes from the folder, not from "mod.info": "mods/Modern/" loses its slash first, so
// that a file-name part is left, and becomes "modern". Patches are counted from 1 up to the first
// gap, so a folder with "1.pat", "2.pat" and "4.pat" has 2.
eMod::eMod(const std::string& folder) : m_folder(folder)
{
    std::string withoutSlash = folder;
    if (!withoutSlash.empty() && withoutSlash.back() == '/')
        withoutSlash.pop_back();
    m_descriptor.name = IO::SplitPath(withoutSlash, IO::SPLIT_FILE_NAME);
    IO::NormalizePath(m_descriptor.name);
    int count = 0;
    while (IO::System::IsAccessible(folder + Core::IntToText(count + 1) + ".pat", 0))
        ++count;
    m_patchCount = count;
    m_descriptor.number = count;
}

eSDLKeywordList eMod::Keywords()
{
    return g_modKeywords;
}

// Handles one block of "mod.info". Negative phases and blocks that do not start with a mod
// keyword, such as "Extension", go to the base. The mod keywords are popped before that, since the
// base pushes its own list and each push here needs its pop on the way out.
void eMod::LoadBlock(int phase, eSDLReader& reader)
{
    if (phase < 0)
    {
        eResource::LoadBlock(phase, reader);
        return;
    }
    reader.PushKeywords(Keywords());
    if (!reader.Peek(SDL::kKeyword))
    {
        reader.PopKeywords();
        eResource::LoadBlock(phase, reader);
        return;
    }
    switch (reader.ReadKeyword())
    {
    case KeywordName: {
        const std::string name = reader.ReadString();
        // Folded as the folder's name was, so names beyond ASCII compare alike.
        std::string folded = name;
        IO::NormalizePath(folded);
        // Through the reader, so the report names the "mod.info" and its line.
        if (folded != m_descriptor.name)
            reader.RaiseError(__FILE__, __LINE__, (Core::format("Invalid mod name for \"%s\"!") % name).str());
        m_name = name;
        break;
    }
    case KeywordDesc:
        m_desc = reader.ReadString();
        break;
    case KeywordDelete: {
        std::string path = reader.ReadString();
        IO::NormalizePath(path);
        // A name that keys to the root ("", "resource//") would name the whole
        // tree; only a path ending in '/' removes a folder.
        if (path.empty()) {
            Core::LogWarning(__FILE__, __LINE__,
                             Core::format("Mod \"%1%\": an empty \"Delete\" path removes nothing") % m_descriptor.name);
            break;
        }
        if (IO::RepositoryKey(IO::MakeResourceName(path)).empty()) {
            Core::LogWarning(__FILE__, __LINE__,
                             Core::format("Mod \"%1%\": the \"Delete\" path \"%2%\" names every file and removes nothing") %
                                 m_descriptor.name % path);
            break;
        }
        // Only noted here; the names leave the repository when Apply runs, so a mod that is loaded
        // but not enabled deletes nothing.
        m_deleteList.push_back(path);
        break;
    }
    default:
        break;
    }
    reader.PopKeywords();
}

void eMod::OnRegister(const std::string& key)
{
    m_broughtNames.push_back(key);
}

// The deletions come first, because run after the mounting they would also remove files the mod
// itself brings. Clearing the brought names keeps a second Apply from listing them twice. The
// descriptor's number becomes the count really mounted: with 3 patches and a limit of 1 it drops
// to 1, while GetPatchCount still says 3.
void eMod::Apply(int limit)
{
    for (const std::string& path : m_deleteList)
        IO::Repository::Remove(IO::MakeResourceName(path));
    m_broughtNames.clear();
    IO::Repository::PushMountHandler(this);
    m_descriptor.number = IO::MountRoot(m_folder, limit);
    IO::Repository::PopMountHandler();
    m_applied = true;
}

void SetModsOption(eModsOption* option)
{
    State().option = option;
}

eModsOption* GetModsOption()
{
    return State().option;
}

void SetChangeHooks(const eChangeHooks& hooks)
{
    State().hooks = hooks;
}

// Starts from an empty list, so a repeated call does not add the same mods twice. The mods are
// only described here; ApplyMods mounts their trees.
void LoadMods()
{
    ReleaseMods();
    for (IO::System::eFindFile find("mods/", "*.*"); find.IsFound(); find.Next())
    {
        if (!find.IsFolder() || find.GetName() == "." || find.GetName() == "..")
            continue;
        // The disk folder keeps its case; the mod's name is the normalised one.
        LoadMod("mods/" + find.GetName() + "/");
    }
}

void LoadMod(const std::string& folder)
{
    IO::System::eFindFile info(folder, "mod.info");
    const std::string path = folder + "mod.info";
    if (!info.IsFound() || !info.IsFile()) {
        // A pipe in its place is said, as the mounting says it, not read.
        if (info.IsOther())
            IO::SkipOther(path);
        return;
    }
    eRefPtr<eMod> mod = eRefPtr<eMod>::Adopt(new eMod(folder));
    // The disk path keeps the folder's case ("mods/Modern/"); the key is the
    // normalised name the reader looks up.
    std::string key = path;
    IO::NormalizePath(key);
    // Puts this one file into the repository ahead of the mod's tree, because the reader below
    // opens it by resource name and not from the disk.
    IO::MountPath(path, key);
    eSDLReader reader(IO::MakeResourceName(path), "mod");
    mod->Load(reader);
    State().loaded.push_back(mod);
}

void ReleaseMods()
{
    State().loaded.clear();
}

const std::vector<eRefPtr<eMod>>& GetLoadedMods()
{
    return State().loaded;
}

// Works through the option's entries in order, as later mounts override earlier ones. An entry
// asking for more patches than the mod has is skipped: "modern:3" does nothing for a mod with 2,
// "modern:1" mounts its tree with one patch, and plain "modern" parses as 0 and mounts the tree
// without patches. Entries whose name matches no loaded mod are passed over.
bool ApplyMods()
{
    std::vector<eRefPtr<eMod>>& loaded = State().loaded;
    // Cleared for all mods first, so that a mod dropped from the option since the last run no
    // longer shows as applied.
    for (eRefPtr<eMod>& mod : loaded)
        mod->SetApplied(false);

    bool applied = false;
    for (const std::string& entry : ReadOption())
    {
        const eDescriptor wanted = eDescriptor::Parse(entry);
        for (eRefPtr<eMod>& mod : loaded)
        {
            if (mod->GetDescriptor().name != wanted.name)
                continue;
            // Against the patches the mod has: an earlier, smaller limit has
            // lowered the descriptor's number to what it mounted then.
            if (mod->GetPatchCount() >= wanted.number)
            {
                mod->Apply(wanted.number);
                applied = true;
            }
            // The first mod of that name settles the entry, whether or not it was applied.
            break;
        }
    }
    LogLine(IO::Repository::Summary());
    return applied;
}

// Returns the option's entries whose mod is loaded, in the option's order and with the option's
// number. The patch count is not compared, so an entry that ApplyMods skips for too few patches is
// still listed.
std::vector<eDescriptor> GetEnabledMods()
{
    std::vector<eDescriptor> enabled;
    for (const std::string& entry : ReadOption())
    {
        const eDescriptor d = eDescriptor::Parse(entry);
        for (const eRefPtr<eMod>& mod : State().loaded)
            if (mod->GetDescriptor().name == d.name)
            {
                enabled.push_back(d);
                break;
            }
    }
    return enabled;
}

// Replaces the whole option with the given list, whose order becomes the order of applying. It
// mounts nothing; ChangeMods does the switch.
void SaveEnabledMods(const std::vector<eDescriptor>& descriptors)
{
    eModsOption* option = State().option;
    if (!option)
        return;
    std::vector<std::string> entries;
    for (const eDescriptor& d : descriptors)
        entries.push_back(d.ToText());
    option->Set(entries);
    option->Save();
}

// The order matters: media stop before the names they may be playing from are dropped, and the
// reload comes last, on the fresh tree. Remount brings back the game's files alone, so the enabled
// mods return only through the reload hook.
void ChangeMods()
{
    const eChangeHooks& hooks = State().hooks;
    if (hooks.stopMedia)
        hooks.stopMedia();
    IO::Remount();
    if (hooks.reloadAfterModChange)
        hooks.reloadAfterModChange();
}

// Nine characters are just enough for "mods/old_". A file from "mods/Old_Units/" is cut and folded
// to "mods/old_" and gives 2, one from "mods/Modern/" gives "mods/mode" and so 1. An empty or
// shorter disk path fails the first comparison and gives 0.
int ClassifyPath(const std::string& name)
{
    // Mod folders keep their disk case ("mods/Old_Units/"), so the prefix is
    // compared the way the folder names are matched: without letter case.
    std::string prefix = IO::Repository::GetDiskPath(name).substr(0, 9);
    IO::NormalizePath(prefix);
    if (prefix.compare(0, 5, "mods/") != 0)
        return 0;
    return prefix == "mods/old_" ? 2 : 1;
}

// The first group shows the loaded mods, with "+" for those applied and the number Apply last
// recorded. The second repeats the option's raw entries, so a name without a loaded mod can still
// be seen there.
std::vector<std::string> GetModsStatus()
{
    std::vector<std::string> lines;
    lines.push_back("Mods loaded:");
    for (const eRefPtr<eMod>& mod : State().loaded)
        lines.push_back("  " + mod->GetDescriptor().ToText() + " " + (mod->IsApplied() ? "+" : ""));
    lines.push_back("Mods applied:");
    for (const std::string& entry : ReadOption())
        lines.push_back("  " + entry);
    return lines;
}

void LogModsStatus()
{
    for (const std::string& line : GetModsStatus())
        LogLine(line);
}

void RegisterModKeywords()
{
    eSDLKeyword::Register(g_nameKeyword, g_modKeywords, "Name", eMod::KeywordName);
    eSDLKeyword::Register(g_descKeyword, g_modKeywords, "Desc", eMod::KeywordDesc);
    eSDLKeyword::Register(g_deleteKeyword, g_modKeywords, "Delete", eMod::KeywordDelete);
}

void ReleaseModKeywords()
{
    eSDLKeyword::Release(g_modKeywords);
}

} // namespace Mod
