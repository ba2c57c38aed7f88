// Player mods: folders under "mods/" with a "mod.info" and a resource tree of
// the game's shape, mounted over the game's tree when enabled.
//
// LoadMods finds and describes every mod at start-up; the player's option
// "mods" lists the enabled ones as descriptors ("name:patches") in the order
// they are applied, so a later mod overrides an earlier one and every mod
// overrides the game. A mod may delete names of the tree before its own
// files are mounted. Applying is undone only by remounting the game's tree.
// The option lives in the player's options; the profile module installs the
// access to it (SetModsOption). Main thread only.
#pragma once

#include "io/eRepository.h"
#include "io/resource/eResource.h"

#include <cstdint>
#include <string>
#include <vector>

namespace Mod {

struct eDescriptor
{
    std::string name;   // the folder's name, lower case
    int32_t number = 0; // patches

    // "name:number".
    std::string ToText() const;
    // Splits at the first ':'; no ':' gives the whole text as name and 0.
    static eDescriptor Parse(const std::string& text);
};

class eMod : public eResource, public IO::Repository::eMountHandler
{
public:
    static constexpr int KeywordName = 271;
    static constexpr int KeywordDesc = 272;
    static constexpr int KeywordDelete = 273;

    // folder: "mods/" + the folder's name + "/".
    explicit eMod(const std::string& folder);

    void LoadBlock(int phase, eSDLReader& reader) override;
    void OnRegister(const std::string& key) override;
    // Deletes the listed names, then mounts the mod's tree with at most limit
    // patches (negative: all) and records how many were mounted.
    void Apply(int limit);

    const eDescriptor& GetDescriptor() const { return m_descriptor; }
    int GetPatchCount() const { return m_patchCount; }
    const std::string& GetName() const { return m_name; }
    const std::string& GetDesc() const { return m_desc; }
    const std::string& GetFolder() const { return m_folder; }
    bool IsApplied() const { return m_applied; }
    void SetApplied(bool applied) { m_applied = applied; }
    const std::vector<std::string>& GetBroughtNames() const { return m_broughtNames; }
    const std::vector<std::string>& GetDeleteList() const { return m_deleteList; }

    static eSDLKeywordList Keywords();

private:
    eDescriptor m_descriptor;
    int m_patchCount = 0;
    std::string m_name;
    std::string m_desc;
    std::string m_folder;
    bool m_applied = false;
    std::vector<std::string> m_broughtNames;
    std::vector<std::string> m_deleteList;
};

// Where the option "mods" is read and saved; installed by the profile module.
class eModsOption
{
public:
    virtual ~eModsOption() = default;
    virtual std::vector<std::string> Get() const = 0;
    virtual void Set(const std::vector<std::string>& entries) = 0;
    // Saves the option section that holds "mods" (section mask 4).
    virtual void Save() = 0;
};
// Null: no option is reachable and no mod is enabled.
void SetModsOption(eModsOption* option);
eModsOption* GetModsOption();

// What changing the mods needs of the front end and the engine start-up.
struct eChangeHooks
{
    void (*stopMedia)() = nullptr;            // front-end media, at once
    void (*reloadAfterModChange)() = nullptr; // release, remount mods, reload engine data
};
void SetChangeHooks(const eChangeHooks& hooks);

void LoadMods();
// Loads the mod of a folder that holds "mod.info"; others are ignored.
void LoadMod(const std::string& folder);
void ReleaseMods();
const std::vector<eRefPtr<eMod>>& GetLoadedMods();

// Applies the enabled mods in the option's order; true when any was applied.
bool ApplyMods();
std::vector<eDescriptor> GetEnabledMods();
void SaveEnabledMods(const std::vector<eDescriptor>& descriptors);
void ChangeMods();

// 0 for a name not mounted from "mods/", 2 from "mods/old_", 1 otherwise.
int ClassifyPath(const std::string& name);

// The lines of the console command "s_mods" and the command's action, which
// writes them on log channel 1.
std::vector<std::string> GetModsStatus();
void LogModsStatus();

// The mod keyword list ("Name", "Desc", "Delete") and the console command
// "s_mods"; part of the io registration.
void RegisterModKeywords();
void ReleaseModKeywords();
void RegisterModCommands();

} // namespace Mod
