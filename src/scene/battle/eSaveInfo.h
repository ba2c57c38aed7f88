// Saved-game information: the "status" file and the screenshot of each save
// folder, and the list of a profile's saves.
//
// Every save is a folder "<name>/" directly below the profile's save folder
// ("@/profiles/<profile>/save/"). Its "status" (signature "saveinfo") holds
// the time of the save (64-bit seconds since 1970; files that hold only the
// low 32 bits read too), the game version text, the manager's kind (an
// "editor" manager is written as "default") and the manager's own
// properties; "screenshot.jpg" is the battle drawn into the 1024 x 768
// screenshot target. The list reads every "<name>/status" one level below
// the save folder (nothing deeper, nothing at the folder itself, no folder
// starting with '.'), newest first, equal times in folder order; a damaged
// status is a warning naming the file and the save is left out. The list
// owns a manager per entry, never started nor installed. Main thread.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace Scene {

class eManager;

struct eSaveInfo
{
    // Borrowed while writing; the list's own while read.
    eManager* manager = nullptr;
    int64_t time = 0;
    std::string game_version;

    // The manager's save folder receives "status" and the screenshot; false
    // when either did not arrive.
    bool Write(eManager& running);
    // One "status" by its resource name; false, with a warning naming the
    // file and the fault, for a damaged file or a kind no manager has.
    bool Read(const std::string& path, std::unique_ptr<eManager>& owner);
};

// The running game's version text: "1.75." and the patch count.
std::string SaveVersionText();

// Draws the scene into the screenshot target and stores the target's
// 1024 x 768 rectangle at the path with ".jpg"; false without a device or
// when the file was not written.
bool SaveScreenshot(const std::string& path);
// The screenshot target is requested once at start-up.
void RegisterSaveScreenshot();
void ReleaseSaveScreenshot();

class eSaveList
{
public:
    // The current profile's save folder (empty list without a profile).
    eSaveList();
    // A save folder given as a resource name ending in '/'.
    explicit eSaveList(const std::string& folder);
    ~eSaveList();
    eSaveList(const eSaveList&) = delete;
    eSaveList& operator=(const eSaveList&) = delete;

    void Refresh();
    void Clear();
    // The entry whose manager's save folder is exactly this text, or null.
    const eSaveInfo* Find(const std::string& folder) const;
    // Deletes the found entry's folder (only a folder one level below the
    // save folder, never the save folder itself), then refreshes.
    bool Delete(const std::string& folder);
    std::string NextAutosaveName() const;

    const std::vector<eSaveInfo>& Entries() const { return m_entries; }
    const std::string& Folder() const { return m_folder; }

private:
    std::string m_folder;
    std::vector<eSaveInfo> m_entries;
    std::vector<std::unique_ptr<eManager>> m_managers;
};

// The profile's save folder, "@/profiles/<profile>/save/"; empty without a profile.
std::string ProfileSaveFolder();

} // namespace Scene
