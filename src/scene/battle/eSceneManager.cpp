#include "scene/battle/eSceneManager.h"

#include "core/XRnd.h"
#include "core/eAnsiCase.h"
#include "core/eConsoleVar.h"
#include "core/eDebugStack.h"
#include "core/eErrors.h"
#include "core/eEventMessage.h"
#include "core/eFormat.h"
#include "core/eProfilerMemory.h"
#include "core/eQuantControl.h"
#include "data/eDDABinders.h"
#include "data/eDDAService.h"
#include "data/eSDLReader.h"
#include "data/eSDLWriter.h"
#include "data/eText.h"
#include "entity/environment/eEnvironmentPresets.h"
#include "entity/eEntityRaw.h"
#include "entity/eGameEntity.h"
#include "io/eIOSystem.h"
#include "io/eRepository.h"
#include "io/eResourceName.h"
#include "io/resource/eMod.h"
#include "io/resource/eMountRoot.h"
#include "scene/battle/eScene.h"
#include "scene/battle/eMessageHistory.h"
#include "scene/battle/eSaveInfo.h"
#include "scene/battle/eSaveFolder.h"
#include "scene/battle/eSceneDifficulty.h"
#include "scene/battle/eScenePreload.h"
#include "scene/eLoadingProgress.h"
#include "scene/eSceneClippers.h"
#include "scene/eSceneItemRemap.h"
#include "scene/eSceneKeywords.h"
#include "scene/eScenePlayers.h"
#include "scene/eSceneIds.h"
#include "scene/eSceneState.h"
#include "scene/eSceneValues.h"

#include <algorithm>
#include <optional>
#include <vector>

namespace Scene {

namespace {

// The loading-progress record opened for the scope's life, ended however the
// scope ends.
class eProgressScope
{
public:
    eProgressScope() { LoadingProgress().BeginLoading(); }
    ~eProgressScope() { LoadingProgress().End(); }
    eProgressScope(const eProgressScope&) = delete;
    eProgressScope& operator=(const eProgressScope&) = delete;
};

// What a load sets for its own duration, put back when a fatal error a trap
// catches stops it halfway: the next load of the same process must not find
// this load's difficulty mode, its item remap or an open progress record left
// over. Each part is let go where the load ends it.
struct eLoadUndo
{
    std::string addedMode;
    bool remapRead = false;
    // Ended after the mode and the remap (a member outlives the body).
    std::optional<eProgressScope> progress;

    ~eLoadUndo()
    {
        if (!addedMode.empty())
            RemoveMode();
        if (remapRead)
            ClearItemRemap();
    }
    void RemoveMode()
    {
        eSDLReader::eLoadingModes& modes = eSDLReader::LoadingModes();
        modes.erase(std::remove(modes.begin(), modes.end(), addedMode), modes.end());
        addedMode.clear();
    }
};

eManager* g_installed = nullptr;

std::string Normal(std::string text)
{
    IO::NormalizePath(text);
    return text;
}

std::string WithoutTrailingSlash(std::string text)
{
    if (!text.empty() && text.back() == '/')
        text.pop_back();
    return text;
}

void Step(const char* key, float weight)
{
    LoadingProgress().Step(Lang::GetText(key), weight);
}

void ReloadDefinitions()
{
    if (ManagerServices().reloadDefinitions) {
        ManagerServices().reloadDefinitions();
        return;
    }
    Entity::ReleaseEntityData();
    Entity::LoadEntityData();
}

void RemountBase()
{
    if (ManagerServices().remountBase) {
        ManagerServices().remountBase();
        return;
    }
    IO::Remount();
    Mod::ApplyMods();
}

// Each file under the map's "mod/" folder stands in for the file of the same
// path under the resource root; true when any was mounted.
bool MountSceneMods(const std::string& modFolder)
{
    std::vector<std::string> names;
    for (IO::eFileFinder finder(modFolder, ""); finder.IsFound(); finder.Next())
        names.push_back(finder.GetName());
    if (names.empty())
        return false;
    // The step's weight joins the total too, or a map with mods ends past 100%.
    LoadingProgress().AddTotal(3.0f);
    Step("loading/apply_scene_mod", 3.0f);
    for (const std::string& name : names) {
        const std::string below = name.substr(modFolder.size());
        IO::Repository::Remap(IO::RepositoryKey(name), IO::RepositoryKey("/" + below));
    }
    return true;
}

// A formatted frame of the debug stack for a scope.
struct eTextFrame
{
    explicit eTextFrame(const std::string& text) { Core::eDebugStack::Get()->PushText(text); }
    ~eTextFrame() { Core::eDebugStack::Get()->Pop(); }
    eTextFrame(const eTextFrame&) = delete;
    eTextFrame& operator=(const eTextFrame&) = delete;
};

// Pops the thread's folder however the file's reading ends.
struct eFolderScope
{
    explicit eFolderScope(const std::string& folder) { IO::PushFolder(folder); }
    ~eFolderScope() { IO::PopFolder(); }
    eFolderScope(const eFolderScope&) = delete;
    eFolderScope& operator=(const eFolderScope&) = delete;
};

// The current scene reads one scene file.
void ReadSceneFile(eScene& scene, const std::string& path, const char* signature, const char* frameText,
                   const std::string& baseFolder, int source, int32_t event, bool events)
{
    const eTextFrame frame((Core::format(frameText) % path).str());
    SetLoadSource(source);
    if (events && event != 0)
        eEventMessage(event, 0, 0).Send();
    {
        eSDLReader reader(path, signature);
        {
            const eFolderScope folder(baseFolder);
            scene.Load(reader);
        }
        if (events && event != 0)
            eEventMessage(event, 0, 1).Send();
    }
}

// Writes one scene file: the signature block around the scene's writer.
// False, with the reason logged, when the file did not arrive.
bool WriteSceneFile(const std::string& path, const char* signature, void (eScene::*write)(eSDLWriter&))
{
    eScene* scene = GetScene();
    if (!scene) {
        Core::LogWarning("eSceneManager", __LINE__, Core::format("%1% not written: no scene is loaded") % path);
        return false;
    }
    eSDLWriter writer(path);
    writer.Apply(eSDLWriter::BlockStart);
    writer.WriteWord(signature);
    writer.Apply(eSDLWriter::EndLine);
    (scene->*write)(writer);
    writer.Apply(eSDLWriter::BlockEndLine);
    return writer.Close();
}

} // namespace

// ---- eLocation

std::string eLocation::MapFile() const
{
    if (!map.empty() && map[0] == '/')
        return map + "/map";
    return "/map/" + map + "/map";
}

std::string eLocation::FolderFile(const std::string& file) const
{
    if (file.empty())
        return std::string();
    return IO::SplitPath(MapFile(), IO::SPLIT_FOLDER) + file;
}

std::string eLocation::MissionFile() const
{
    return FolderFile(mission) + ".mi";
}

std::string eLocation::DiskFolder() const
{
    return IO::SplitPath(IO::Repository::GetDiskPath(MapFile()), IO::SPLIT_FOLDER);
}

std::string eLocation::Text() const
{
    if (!map.empty() && !mission.empty())
        return map + ":" + mission;
    return map;
}

void eLocation::Parse(const std::string& text)
{
    const size_t colon = text.find(':');
    if (colon != std::string::npos) {
        map = Normal(text.substr(0, colon));
        mission = Normal(text.substr(colon + 1));
    } else {
        const std::string normal = Normal(text);
        if (IO::SplitPath(normal, IO::SPLIT_EXTENSION) == ".mi") {
            mission = IO::SplitPath(normal, IO::SPLIT_BASE_NAME);
            map = WithoutTrailingSlash(IO::SplitPath(normal, IO::SPLIT_FOLDER));
        } else {
            map = WithoutTrailingSlash(normal);
            mission.clear();
        }
    }
    folder = IO::SplitPath(MapFile(), IO::SPLIT_FOLDER);
}

// ---- eManager

eManager::eManager()
{
    m_statistics.Reset(GetPlayerCount());
}

eManager::~eManager()
{
    if (g_installed == this)
        g_installed = nullptr;
}

void eManager::Describe()
{
    // A custom entry: a plain one reports a set but not a text load, so a
    // copy (which goes through the text form) lost the origin.
    if (DDA::CustomPropertyString("origin", m_origin.Text()))
        m_origin.Parse(DDA::ReadString());
    DDA::PropertyTag("difficulty", m_difficulty);
    DDA::PropertyTag("side", m_side);
}

eManager* eManager::CreateInstance() const
{
    return new eManager();
}

eManager* eManager::Clone() const
{
    eManager* copy = CreateInstance();
    DDA::Copy(*copy, const_cast<eManager&>(*this));
    copy->m_saveFolder = m_saveFolder;
    copy->m_kind = m_kind;
    return copy;
}

void eManager::Start(const std::string& map, const std::string& mission, const std::string& folder, bool quantNow)
{
    m_location = eLocation{map, mission, folder};
    m_origin = m_location;
    Load(nullptr);
    BeginPlay();
    if (quantNow)
        eQuantControl::Instance().RunQuant();
}

void eManager::Load(const eSceneFileSet* given)
{
    Memory::Scope group(Memory::scene_reload);
    Unload();
    eSceneFileSet files;
    if (given) {
        files = *given;
    } else {
        if (!m_location.map.empty())
            files.mapFile = m_location.MapFile();
        files.terrainKey = m_location.map;
        if (!m_location.mission.empty())
            files.missionFile = m_location.MissionFile();
        files.baseFolder = m_location.DiskFolder();
    }
    const bool events = !(files.flags & eSceneFileSet::NoEvents);
    if (events)
        eEventMessage(kEventLoad, 0, 0).Send();
    if (m_location.mission.empty())
        SetCurrentPlayer(0);
    eQuantControl::Instance().ForgetLoadedRandom();
    ForgetLoadedIds();
    // Left by a load that stopped half way: an entity of the same id read
    // now would take up fields its own file does not set.
    eGameEntity::ClearRestoredVelocities();
    eLoadUndo undo;
    eSyncModeScope sync(true);
    undo.progress.emplace();
    LoadingProgress().AddTotal(5.0f);
    const std::string mode = "dl_" + std::string(m_difficulty.CStr());
    eSDLReader::eLoadingModes& modes = eSDLReader::LoadingModes();
    if (std::find(modes.begin(), modes.end(), mode) == modes.end()) {
        modes.push_back(mode);
        undo.addedMode = mode;
    }
    undo.remapRead = true;
    LoadItemRemap();
    Difficulty::LoadAll();
    {
        // A saved game's entities come back as they were saved: what they
        // would draw anew at their spawn (random details) stays as the file
        // has it.
        const eSavedGameLoadScope savedGame(!files.gameFile.empty() || IsSavedGameLoad());
        // What is made before the quant block puts the generator half the
        // sequence from its saved place (the map's entities) draws a quarter
        // of it from where the generator stands: that is just past the saved
        // place when the game was saved in this run, and those values would
        // come again in play once the load's end puts the generator back.
        if (IsSavedGameLoad())
            XRnd::synced.Restore(XRnd::Ahead(XRnd::synced.Seed(), 30), XRnd::synced.Count());
        LoadScenes(files);
        sync.End();
        if (eScene* scene = GetScene())
            scene->RunLoadPhases();
    }
    ClearItemRemap();
    undo.remapRead = false;
    Step("loading/purging_resources", 1.0f);
    IO::Repository::Purge();
    Preload();
    Step("loading/interface", 1.0f);
    if (!undo.addedMode.empty())
        undo.RemoveMode();
    undo.progress.reset();
    // Play goes on with the saved sequence, whatever the load drew.
    eQuantControl::Instance().RestoreLoadedRandom();
    RestoreLoadedIds();
    if (events)
        eEventMessage(kEventLoad, 0, 1).Send();
}

void eManager::LoadScenes(const eSceneFileSet& files)
{
    LoadingProgress().AddTotal(4.0f);
    Step("loading/parsing_files", 0.0f);
    for (const std::string* path : {&files.mapFile, &files.missionFile, &files.gameFile})
        if (!path->empty())
            LoadingProgress().CountFile(*path);
    if (MountSceneMods(m_location.FolderFile("mod/")))
        SetSceneModState(2);
    ReloadDefinitions();
    const bool events = !(files.flags & eSceneFileSet::NoEvents);
    if (!(files.flags & eSceneFileSet::KeepScene)) {
        LoadingProgress().AddTotal(5.0f);
        Step("loading/prepare_scene", 5.0f);
        eScene* scene = new eScene();
        try {
            scene->Init();
        } catch (...) {
            // Stopped half way (a damaged setting): the manager's unload
            // still takes it down in order, instead of losing it.
            SetScene(scene);
            throw;
        }
        SetScene(scene);
    }
    eScene* scene = GetScene();
    if (!scene)
        return;
    Environment::Presets().ApplyPreset(eTag());
    if (!files.mapFile.empty()) {
        Step("loading/landscape", 1.0f);
        LoadMapTextures(files.terrainKey);
        ReadSceneFile(*scene, files.mapFile, "map", "world: load map \"%1%\"", files.baseFolder, LoadMapFile,
                      kEventMapFile, events);
    }
    if (!files.missionFile.empty())
        ReadSceneFile(*scene, files.missionFile, "mission", "world: load mission \"%1%\"", files.baseFolder,
                      LoadMissionFile, kEventMissionFile, events);
    if (!files.gameFile.empty())
        ReadSceneFile(*scene, files.gameFile, "game", "world: load game \"%1%\"", files.baseFolder, LoadGameFile, 0,
                      false);
}

void eManager::Unload()
{
    Memory::Scope group(Memory::scene_reload);
    MessageHistory().Clear();
    eQuantControl::Instance().ResetSpeed();
    if (eScene* scene = GetScene()) {
        scene->Destroy();
        SetScene(nullptr);
        scene->Release();
    }
    if (GetSceneModState() == 2) {
        RemountBase();
        ReloadDefinitions();
        SetSceneModState(0);
    }
}

void eManager::BeginPlay()
{
    if (m_started)
        return;
    m_started = true;
    SetStarted(true);
    cam_clip.value = 1;
    eEventMessage(kEventPlayBegins, 0, 0).Send();
    eEventMessage(kEventPlayBegins, 0, 1).Send();
    SetCurrentPlayer(GetUserPlayer());
}

void eManager::Restart()
{
    // Ended however the restart ends: a load a fatal error stops must not
    // leave the progress record open for the next one.
    const eProgressScope progress;
    {
        const eSavedGameLoadScope savedGame(true);
        LoadGame();
    }
    SetSavedGameLoad(false);
    BeginPlay();
    eQuantControl::Instance().RunQuant();
}

void eManager::SaveGame(const std::string& folder)
{
    // A save asked for from inside a save (a handler of its events) would
    // redirect the running one's files into its own folder.
    if (m_saving) {
        Core::LogWarning("eSceneManager", __LINE__,
                         Core::format("Save \"%1%\" refused: a save is already running") % folder);
        return;
    }
    struct eSavingScope
    {
        bool& flag;
        explicit eSavingScope(bool& saving) : flag(saving) { flag = true; }
        ~eSavingScope() { flag = false; }
    } saving(m_saving);
    m_saveSucceeded = false;
    LoadingProgress().BeginSaving();
    // Everything goes into a fresh folder beside the save, which then takes
    // the save's place in one step: a save that fails or is killed half
    // way leaves the previous save of that name whole.
    const std::string staging = StagingFolder(folder);
    struct eStagingScope
    {
        explicit eStagingScope(const std::string& name) { SetStagingInUse(name); }
        ~eStagingScope() { SetStagingInUse(std::string()); }
    } inUse(staging);
    ClearStaging(staging);
    m_saveFolder = staging;
    m_writeFailed = !IO::System::CreatePath(IO::ExpandPath(staging));
    try {
        if (!m_writeFailed)
            WriteSaveInfo();
        if (!m_writeFailed)
            WriteSave(std::string());
    } catch (...) {
        m_saveFolder = folder;
        ClearStaging(staging);
        LoadingProgress().End();
        throw;
    }
    m_saveFolder = folder;
    if (m_writeFailed)
        Core::LogWarning("eSceneManager", __LINE__,
                         Core::format("Save \"%1%\" failed: the previous save is kept") % folder);
    else
        m_saveSucceeded = CommitStaging(staging, folder);
    ClearStaging(staging);
    LoadingProgress().End();
}

void eManager::WriteSaveInfo()
{
    eSaveInfo info;
    m_writeFailed |= !info.Write(*this);
}

void eManager::WriteSave(const std::string& folder)
{
    eEventMessage(1037).Send();
    SetSaveContentMask(0x12F);
    eSceneFileSet files;
    BuildScenePaths(files, folder);
    WriteSceneFiles(files);
    SetSaveContentMask(0);
    eEventMessage(1038).Send();
}

void eManager::BuildScenePaths(eSceneFileSet& files, const std::string& folder) const
{
    const std::string base = folder.empty() ? m_saveFolder : folder;
    files.mapFile = Normal(base + "map.scn");
    files.missionFile = Normal(base + "mission.scn");
    files.gameFile = Normal(base + "game.scn");
    files.baseFolder = m_origin.DiskFolder();
    files.terrainKey.clear();
    files.description.clear();
}

void eManager::WriteSceneFiles(const eSceneFileSet& files)
{
    const bool events = !(files.flags & eSceneFileSet::NoEvents);
    const intptr_t described = files.description.empty() ? 0 : 1;
    const intptr_t text = eEventMessage::FromPointer(files.description.c_str());
    if (!files.mapFile.empty()) {
        if (events)
            eEventMessage(1033, described, text).Send();
        m_writeFailed |= !WriteSceneFile(files.mapFile, "map", &eScene::WriteMapFile);
        if (events)
            eEventMessage(1034, described, text).Send();
    }
    if (!files.missionFile.empty()) {
        if (events)
            eEventMessage(1035).Send();
        m_writeFailed |= !WriteSceneFile(files.missionFile, "mission", &eScene::WriteMissionFile);
        if (events)
            eEventMessage(1036).Send();
    }
    if (!files.gameFile.empty())
        m_writeFailed |= !WriteSceneFile(files.gameFile, "game", &eScene::WriteGameFile);
}

void eManager::LoadGame()
{
    eSceneFileSet files;
    BuildScenePaths(files, std::string());
    Load(&files);
}

std::string eManager::GetScreenshotPath() const
{
    return m_saveFolder + "screenshot";
}

std::string eManager::GetMapPath() const
{
    if (m_mapPicture.empty() && IO::Repository::Exists(GetScreenshotPath()))
        return GetScreenshotPath();
    return m_mapPicture;
}

void eManager::OnEvent(eEventMessage& message)
{
    if (g_installed != this)
        return;
    if (message.id == kEventShutdown) {
        Unload();
        InstallManager(nullptr);
    } else if (message.id == kEventStartedCleared) {
        m_started = false;
        SetStarted(false);
    }
}

// ---- the installed manager

eManager* CreateManager(const std::string& kind, bool install)
{
    eManager* manager = nullptr;
    if (Core::AnsiEqualNoCase(kind.c_str(), "default")) {
        manager = new eManager();
        manager->m_kind = kind;
    }
    if (install)
        InstallManager(manager);
    return manager;
}

void InstallManager(eManager* manager)
{
    if (g_installed && g_installed != manager) {
        eManager* old = g_installed;
        g_installed = nullptr;
        delete old;
    }
    g_installed = manager;
    SetStarted(manager && manager->IsStarted());
    if (manager) {
        manager->Subscribe(kEventStartedCleared);
        manager->Subscribe(kEventShutdown);
    }
}

eManager* Manager()
{
    return g_installed;
}

eManagerServices& ManagerServices()
{
    static eManagerServices services;
    return services;
}

} // namespace Scene
