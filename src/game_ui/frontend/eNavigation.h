// The page location tree: the menu pages under "/interface/pages/" and the
// maps under "/map/", one location per folder, read again with every data
// reload.
//
// Every folder below the two roots is a location (a menu, a campaign, a
// mission), except folders named "background" or "mod". A location takes
// its background picture from a file "background.*" in its folder, the
// scene shown behind its menu from the missions of its "background/"
// folder, its missions from the ".mi" files beside a "map" entry, and
// the rest from the "Location" blocks of an "interface" file in its folder.
// One location is current; the moving operations and the history change
// it. The tree owns its locations and their clip trees; a rebuild or Reset
// deletes them, so callers keep names, not pointers, across a reload.
// A bad "interface" file or a move to a location that does not exist is a
// fatal data error. Main thread.
#pragma once

#include "core/eTag.h"
#include "data/eDDAServer.h"

#include <array>
#include <memory>
#include <string>
#include <vector>

namespace GUI {

class eMediaClip;

namespace Navigation {

struct eLocationSection
{
    eLocationSection();
    ~eLocationSection();
    eLocationSection(eLocationSection&&) noexcept;
    eLocationSection& operator=(eLocationSection&&) noexcept;

    std::string scene;
    std::string picture;
    std::string text;
    std::string video;
    std::string audio;
    std::unique_ptr<eMediaClip> media;
};

class eDP_Location : public DDA::eServer
{
public:
    static constexpr int kMoods = 13;
    static const std::array<const char*, kMoods> kMoodNames;

    eDP_Location(eDP_Location* parent, const eTag& name);
    ~eDP_Location() override;
    eDP_Location(const eDP_Location&) = delete;
    eDP_Location& operator=(const eDP_Location&) = delete;

    const char* GetClassName() const override { return "GUI::Navigation::eDP_Location"; }
    void Describe() override;

    eDP_Location* FindChild(const eTag& name) const;
    eDP_Location* FindOrCreateChild(const eTag& name);
    bool IsCompleted() const;
    bool IsAvailable() const;
    eTag NextAvailableSibling() const;
    std::string Path() const;
    std::string TextPath() const;
    std::string DisplayName() const;
    std::string Folder() const;
    std::string PreviewPath() const;
    std::string MapPath(const std::string& text) const;

    // Scanning and loading (Build runs them on the root).
    void ScanFolder(const std::string& folder);
    void Load();

    eDP_Location* GetParent() const { return parent; }
    const std::vector<std::unique_ptr<eDP_Location>>& Children() const { return children; }

    eLocationSection background;
    eLocationSection intro;
    eLocationSection outro;
    std::array<std::string, kMoods> music;
    std::string scene;
    std::vector<std::string> missions;
    int level = 0;
    int level_set = 0;
    bool demo = false;
    bool cooperative = true;
    eTag difficulty;
    eTag side;
    bool enableLogo = false;
    bool enableCopyright = false;
    bool enableShutter = false;
    eTag name;
    eDP_Location* parent = nullptr;
    std::vector<std::unique_ptr<eDP_Location>> children;
    std::string folder;

private:
    void ReadDescription(const std::string& file);
};

// Deletes the old tree and the history, scans "/interface/pages/" then
// "/map/" into a new root named "root", which becomes current.
void Build();
// No tree, no current location, no history.
void Reset();

// Null before Build and after Reset.
eDP_Location* Root();
eDP_Location* Current();
bool IsAtRoot();

void GoToChild(const std::string& name);
void GoToParent();
void GoToRoot();
// The location whose missions hold the scene manager's mission.
void GoToScene();
// The location whose missions hold the scene ("map:mission").
void GoToScene(const std::string& scene);
// The location whose missions hold the scene ("map:mission"); null when
// none does (a mission of a mod no longer mounted) or there is no tree.
eDP_Location* FindSceneLocation(const std::string& scene);
void PushHistory();
void PopHistory();
size_t HistorySize();

// The missions of a folder: "<folder relative to /map/>:<base name>" of
// each ".mi" file directly in it, when it lies under "/map/" and holds "map";
// sorted in byte order.
std::vector<std::string> GatherMissions(const std::string& folder);

// The GUI's front-end hooks and the reload hooks call these.
void Load();
void Release();
// The page script's "navigation enter": a missing child is fatal there.
bool Enter(const std::string& name);
void Exit();

void RegisterNavigation();
void ReleaseNavigation();

} // namespace Navigation
} // namespace GUI
