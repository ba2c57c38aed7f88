// The scene manager: the only way a battle comes to exist.
//
// It knows which map and mission are played (its location), where the
// mission came from (its origin, kept through saves), at which difficulty
// and for which side, and where the current saved game lives. Load unloads
// the previous scene, mounts the map's "mod/" files over the resource tree
// and reloads the definition tables, owns the battle's statistics, offers "dl_" + the difficulty to the
// "mod" blocks of the scene files, reads the map file ("/map/<map>/map") and
// the mission file ("<mission>.mi" beside it), or a saved game's "map.scn",
// "mission.scn" and "game.scn", into a new scene and runs its load phases,
// all with weighted loading progress; BeginPlay starts play (event 1056,
// twice) once. Unload destroys the scene, releases the map's textures and
// puts the game's own tree back when scene mods were mounted. One manager
// is installed globally (CreateManager with the kind "default"); event 4
// (shutdown) unloads and uninstalls it. Main thread; Load runs with the
// synchronised mode pushed, so every draw made while the scene is built
// comes from the synchronised generator.
#pragma once

#include "core/eEventable.h"
#include "core/eTag.h"
#include "data/eDDAServer.h"
#include "scene/battle/eSceneStats.h"

#include <cstdint>
#include <string>

class eSDLWriter;

namespace Scene {

class eScene;

struct eLocation
{
    std::string map;
    std::string mission;
    std::string folder;

    // "/map/" + map + "/map", or map + "/map" for a map name that starts with '/'.
    std::string MapFile() const;
    // The map file's folder followed by the file name; empty for an empty name.
    std::string FolderFile(const std::string& file) const;
    std::string MissionFile() const;
    // The map file's folder as a disk path.
    std::string DiskFolder() const;
    // "map:mission", or the map alone.
    std::string Text() const;
    // "a/b:c", "a/b/c.mi" or "a/b/".
    void Parse(const std::string& text);
};

// The scene files of one load or save.
struct eSceneFileSet
{
    enum eFlag : uint8_t { NoEvents = 0x1, KeepScene = 0x2 };

    std::string mapFile;
    std::string missionFile;
    std::string gameFile;
    std::string terrainKey;
    std::string description;
    std::string baseFolder;
    uint8_t flags = 0;
};

class eManager : public DDA::eServer, public eEventable
{
public:
    eManager();
    ~eManager() override;

    void Describe() override;

    virtual void Start(const std::string& map, const std::string& mission, const std::string& folder, bool quantNow);
    virtual void Unload();
    virtual void SaveGame(const std::string& folder);
    virtual std::string GetScreenshotPath() const;
    virtual std::string GetMapPath() const;
    // The save's information file and screenshot; the saved-game
    // information installs the writer.
    virtual void WriteSaveInfo();
    virtual void LoadGame();
    virtual eManager* CreateInstance() const;
    void OnEvent(eEventMessage& message) override;

    // Every load of scene files goes through here: what the files' quant
    // block holds (generator, ids) is applied once the load is over.
    void Load(const eSceneFileSet* files);
    void BeginPlay();
    void Restart();
    eManager* Clone() const;
    void WriteSave(const std::string& folder);
    void BuildScenePaths(eSceneFileSet& files, const std::string& folder) const;
    void WriteSceneFiles(const eSceneFileSet& files);

    const eLocation& GetLocation() const { return m_location; }
    const eLocation& GetOrigin() const { return m_origin; }
    const eTag& Difficulty() const { return m_difficulty; }
    void SetDifficulty(const eTag& difficulty) { m_difficulty = difficulty; }
    const eTag& GetSide() const { return m_side; }
    void SetSide(const eTag& side) { m_side = side; }
    const std::string& GetKind() const { return m_kind; }
    const std::string& GetSaveFolder() const { return m_saveFolder; }
    void SetSaveFolder(const std::string& folder) { m_saveFolder = folder; }
    void SetMapPicture(const std::string& path) { m_mapPicture = path; }
    bool IsStarted() const { return m_started; }
    // The last SaveGame put a whole save in place of the folder.
    bool SaveSucceeded() const { return m_saveSucceeded; }
    Stats::eCollector& Statistics() { return m_statistics; }
    // Set when the briefing page started the load: the loading screen then shows only its bar.
    bool frontEndMark = false;

private:
    friend eManager* CreateManager(const std::string& kind, bool install);

    void LoadScenes(const eSceneFileSet& files);

    eLocation m_location;
    eLocation m_origin;
    eTag m_side;
    std::string m_mapPicture;
    std::string m_kind;
    eTag m_difficulty;
    std::string m_saveFolder;
    bool m_started = false;
    bool m_writeFailed = false;
    bool m_saveSucceeded = false;
    bool m_saving = false;
    Stats::eCollector m_statistics;
};

eManager* CreateManager(const std::string& kind, bool install);
void InstallManager(eManager* manager);
eManager* Manager();

// What the manager calls of the modules around it: the reload of the
// engine's definition tables after a change of the mounted files, the
// game's own tree mounted again with the player's mods. Each entry not installed
// does the plain thing written beside it.
struct eManagerServices
{
    // The entity data released and loaded again.
    void (*reloadDefinitions)() = nullptr;
    // IO::Remount, then the player's mods.
    void (*remountBase)() = nullptr;
};
eManagerServices& ManagerServices();

constexpr int32_t kEventShutdown = 4;
constexpr int32_t kEventStartedCleared = 1010;
constexpr int32_t kEventLoad = 1042;
constexpr int32_t kEventMapFile = 1040;
constexpr int32_t kEventMissionFile = 1041;

} // namespace Scene
