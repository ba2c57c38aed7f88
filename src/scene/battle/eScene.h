// The scene: one loaded battle.
//
// Exactly one scene exists while a mission is loaded, reached through
// Scene::GetScene (null otherwise). The scene manager makes it, runs Init
// before the first scene file is read, lets the scene files fill it
// (LoadBlock hands every content block to ReadBlock, which reads it or
// passes it to its owner), runs RunLoadPhases once all files are read, and
// on unload runs Destroy and drops its reference. Between load and unload it
// advances the simulation once a quant (engine event 1023) in a fixed order:
// animations, contacts, the entities' two passes, particles, the sweep of
// dead entities. Most per-scene state lives in other modules' globals; Init
// and Destroy reset, create and release them in a binding order, each step
// under a named debug-stack frame ("scene:create", "scene:init",
// "scene:quant.anim", "scene:destroy:5", ...), so a report names the step.
//
// The scene holds one reference to every registered entity (entities, in
// registration order), the active list of entities that get the per-quant
// calls (not owning; an entity is in it at most once, as its queued bit
// records) and the blocks of owners not built yet, kept as read per file so
// a saved game can write them back. Main thread only; the active list is
// never walked while it can grow (each pass works on a moved-out copy).
#pragma once

#include "core/eEventable.h"
#include "core/eQuantTimer.h"
#include "core/eReferenced.h"
#include "core/eSoftLink.h"
#include "core/eTags.h"
#include "io/resource/eResource.h"

#include <cstdint>
#include <string>
#include <vector>

class eEntity;
class eGameEntity;
class eSyncer;
namespace Core {
template <class T> class eConsoleVarOf;
}

namespace Scene {

struct eUnsavedIds;

// How one entity is found through the places of others: a root entity id
// and the names of the places from it down to the entity.
struct eLinkPath
{
    uint16_t root = 0xFFFF;
    std::vector<eTag> places;

    // A bare hexadecimal id, or {id "place" ...}; the id is remapped.
    void Read(eSDLReader& reader);
    // The entity reached (the root for no names); with placeWanted the
    // entity that holds the last name's place and that place's index.
    eGameEntity* Resolve(bool placeWanted, int* place = nullptr) const;
    // The places walked up from the entity to the first carrier that is not
    // in a place itself or that a file being written already holds (the
    // entity's own mark counts only when not fromItself).
    static eLinkPath FromEntity(const eGameEntity& entity, bool fromItself);
    // A bare hexadecimal id without names, else {id "place" ...}.
    void Write(eSDLWriter& writer) const;
};

// A block whose owner is not built yet, as the file held it: the text after
// the keyword (after the link path for a linked block) up to its closing
// brace, the file it came from (the load source) and the entity it names.
struct eKeptBlock
{
    int file = 0;
    int32_t keyword = 0;
    SoftLink<eEntity> entity;
    std::string text;
};

class eScene : public eResource, public eEventable
{
public:
    eScene();
    ~eScene() override;

    void Init();
    void RunLoadPhases();
    void Quant();
    void Destroy();
    void OnEvent(eEventMessage& message) override;

    // ---- the load phases' parts
    void CreateLand(bool folderSet);
    void SpawnEntities(const std::vector<eEntity*>& list);
    void FitCameraHeights();
    void ApplyPlaceEnteringRule();
    void StepActiveEntity(int pass, eEntity* entity);
    void RemoveDeadEntities();

    // ---- the scene file (eSceneLoad.cpp)
    // Only the keyword list around the blocks the file writers write.
    void Save(eSDLWriter& writer, int mode) override;
    void LoadBlock(int phase, eSDLReader& reader) override;
    // One content block whose keyword the reader has just consumed.
    void ReadBlock(int32_t keyword, eSDLReader& reader);
    void ReadEntityBlock(int32_t keyword, eSDLReader& reader);
    void ApplyPendingLinks();
    // The boarders' saved walks and entries, once the loaded entities are
    // spawned and linked.
    static void RestoreBoarders(const std::vector<eEntity*>& entities);
    void ApplyPendingTags(bool final);
    // Where the read lists stand, and putting them back there: what was read
    // since leaves the scene unspawned (a carried slot that broke half way).
    struct eReadMark
    {
        size_t entities = 0, links = 0, tags = 0, kept = 0;
    };
    eReadMark MarkRead() const { return {m_entities.size(), m_pendingLinks.size(), m_pendingTags.size(), m_kept.size()}; }
    void DiscardReadSince(const eReadMark& mark);
    const std::vector<eKeptBlock>& GetKeptBlocks() const { return m_kept; }

    // ---- the scene files' writers (eSceneWrite.cpp): the content blocks of
    // one file inside the signature block the manager opened.
    void WriteMapFile(eSDLWriter& writer);
    void WriteMissionFile(eSDLWriter& writer);
    void WriteGameFile(eSDLWriter& writer);
    // The entities of the list that belong to the file mode (1 map, 2
    // mission), then their records; the written marks are cleared after.
    void WriteEntities(eSDLWriter& writer, const std::vector<eEntity*>& list, int fileMode);
    void WriteEntities(eSDLWriter& writer, int fileMode);
    // True when the entity's block was written, or, in the mission file, a
    // game entity of the map file has links or tags to write there.
    bool WriteEntity(eSDLWriter& writer, eEntity& entity, int fileMode);
    // The ids of the objects a saved game leaves out, for the quant block.
    eUnsavedIds UnsavedIds() const;
    // A save made now writes the entity among the entities, in the list's
    // order: it is stored and not destroyed. Effects and the destroyed are in
    // the running game's list only; the land comes back by its own block
    // at a place of the loaded list of its own.
    static bool IsWrittenBySave(const eEntity& entity);
    static bool BelongsToFile(const eEntity& entity, int fileMode);
    static bool IsHeldPlacement(const eGameEntity& entity);
    static bool HasLinksOrTags(const eGameEntity& entity);
    // Something to write of its own besides its carrier's record of it.
    bool HasOwnState(eGameEntity& entity);
    // The environment preset in force (the one the scene writer keeps):
    // empty while the defaults apply, also after the file named one the
    // list lacks or a later apply replaced it.
    const eTag& GetEnvironment() const;

    // ---- lists
    const std::vector<eRefPtr<eEntity>>& GetEntities() const { return m_entities; }
    const std::vector<eEntity*>& GetActiveList() const { return m_active; }
    // The registration's share of the lists (eSceneRegister.cpp).
    void AppendEntity(eEntity* entity);
    // A place in the entity list kept for the entity manager's sort: the
    // sweep of the destroyed moves it down past the swept before it, so it
    // stays before the same live entity; any other change that drops or
    // moves live entities before it clears it (kNoPlace).
    static constexpr size_t kNoPlace = SIZE_MAX;
    size_t GetSortPlace() const { return m_sortPlace; }
    void SetSortPlace(size_t place) { m_sortPlace = place; }
    void AppendActive(eEntity* entity) { m_active.push_back(entity); }
    void RemoveActive(const eEntity* entity);
    // The active list in the order a saved game's {Active} block gives;
    // entities it does not name follow in their own order.
    void RestoreSavedActiveOrder();
    // A saved game's entities whose save says where their obstacles were
    // (in the path networks or out, against the static flag) have them so
    // once every zone is up, whatever the network build found. Entities
    // without the word are left as the build made them.
    void EnterRestingObstacles();

    // The checksum of every actor's state after the last quant, in actor id
    // order, then of the mission scripts' (the synchronisation check and its
    // trace read it).
    uint32_t GetQuantChecksum() const { return m_quantChecksum; }
    const eQuantTimer& GetFogRefresh() const { return m_fogRefresh; }
    uint32_t ComputeActorChecksum() const;

private:
    struct ePendingLink
    {
        uint16_t entity = 0xFFFF;
        eLinkPath path;
    };
    struct ePendingTags
    {
        eTags tags;
        eLinkPath path;
    };

    void ApplyLink(uint16_t entity, const eLinkPath& path);
    void WriteEntityRecords(eSDLWriter& writer, const std::vector<eGameEntity*>& collected, int fileMode);
    static void WriteLink(eSDLWriter& writer, const eGameEntity& entity);
    // Kept blocks of the entity and keyword (from that file; any for -1).
    void WriteKeptRecords(eSDLWriter& writer, const eEntity& entity, int32_t keyword, int fileMode);
    // The entity's inventory against its definition's (block 330), when it has one.
    void WriteInventory(eSDLWriter& writer, eGameEntity& entity);
    void ReadInventory(eSDLReader& reader, eGameEntity& entity);
    // Kept blocks of the file and keyword that name no entity.
    void WriteKeptBlocks(eSDLWriter& writer, int file, int32_t keyword, bool lineBreak = false);
    // The "Helpers" block of the map file (part 1) or the mission file (2).
    void WriteHelpersBlock(eSDLWriter& writer, int part);
    // The rest of an opened block, kept for a later writer.
    void KeepBlock(int32_t keyword, eSDLReader& reader, eEntity* entity);
    // A linked block: the link path, then the entity's kind is checked
    // (wantActor: an actor, else a game entity); null when the block was
    // passed over.
    eGameEntity* ReadLinkedEntity(eSDLReader& reader, bool wantActor);
    void SpawnNow(eEntity* entity);

    std::vector<eEntity*> m_active;
    // A saved game's order of the active list (slot ids): the quants run in
    // it, so the load puts its own list in that order once all is spawned.
    std::vector<uint16_t> m_savedActiveOrder;
    uint32_t m_quantChecksum = 0;
    // Changed only by appending, the sweep of the destroyed, the discard of
    // a broken read's end and the teardown: each keeps m_sortPlace true.
    std::vector<eRefPtr<eEntity>> m_entities;
    size_t m_sortPlace = kNoPlace;
    eQuantTimer m_fogRefresh;
    std::vector<ePendingLink> m_pendingLinks;
    std::vector<ePendingTags> m_pendingTags;
    std::vector<eKeptBlock> m_kept;
    // The map's own description of its land (a Skeleton with the map mesh,
    // extenders), as its Land block holds it: the land's state is written
    // as it differs from itself, so only this text carries it into a save.
    std::string m_landText;
    bool m_subscribedStart = false;
};

// Putting an entity into a place of a carrier, which the linking of the
// scene's queries installs; without it a resolved link waits for nobody.
struct eLinkServices
{
    void (*linkToPlace)(eGameEntity& entity, eGameEntity& carrier, int place) = nullptr;
};
eLinkServices& LinkServices();

// The content of the scene files' "Helpers" blocks, which the mission
// scripts read and write; the scene reads the block's braces and writes the
// block around the call (dropped when nothing is written into it). Without
// a reader the content is skipped.
struct eHelperSections
{
    void (*read)(eSDLReader& reader) = nullptr;
    // Part 1: the map file's block; 2: the mission file's.
    void (*write)(eSDLWriter& writer, int part) = nullptr;
    // The mission scripts' state that quants read, after the actors' in the
    // quant checksum.
    void (*sync)(eSyncer& syncer) = nullptr;
    // A saved game's "Threads" block: its content read, and written into
    // the open block (dropped when nothing is written into it).
    void (*readThreads)(eSDLReader& reader) = nullptr;
    void (*writeThreads)(eSDLWriter& writer) = nullptr;
    // The triggers' checks, early in every scene quant.
    void (*quantTriggers)() = nullptr;
    // The file brought a camera of its own (play then keeps it).
    void (*cameraRead)() = nullptr;
};
eHelperSections& HelperSections();

// The player controller's block of a saved game ("Control"): its content
// read, and written into the open block (dropped when nothing is written).
// Without a controller the block read is kept and written back as it was.
struct eControlSection
{
    void (*read)(eSDLReader& reader) = nullptr;
    void (*write)(eSDLWriter& writer) = nullptr;
};
eControlSection& ControlSection();

// The text of a kept block or section, as read, into the open block; the
// line ends after it when its last line holds a comment, so the caller's
// closing brace stays outside the comment.
void WriteKeptText(eSDLWriter& writer, const std::string& text);

// The game file's "Damages" block: the active damage effects, the block
// dropped when there is none. The writer has the scene's keywords pushed.
void WriteDamagesBlock(eSDLWriter& writer);

// Null while no mission is loaded.
eScene* GetScene();
void SetScene(eScene* scene);

// The scene quant's switches: pro_sleepQuant, dbg_inventory, ed_missionDesign,
// g_enablePlaceEnteringInSP, g_enablePlaceEnteringInMP.
extern Core::eConsoleVarOf<int> pro_sleepQuant;
extern Core::eConsoleVarOf<int> dbg_inventory;
extern Core::eConsoleVarOf<int> ed_missionDesign;
extern Core::eConsoleVarOf<int> g_enablePlaceEnteringInSP;
extern Core::eConsoleVarOf<int> g_enablePlaceEnteringInMP;

constexpr const char* kLandDefinition = "/entity/service/land/land";
// The comment line a saved Land block puts between the map's description of
// its land and the state of play; a reader keeps only what comes before it.
constexpr const char* kLandStateMark = "; the land's state when saved";

// Engine events of the scene's life.
constexpr int32_t kEventSceneCreated = 1008;
constexpr int32_t kEventSceneDestroyed = 1010;
constexpr int32_t kEventSceneReady = 1011;
constexpr int32_t kEventLoadPhasesDone = 1012;
constexpr int32_t kEventSceneEnding = 1013;
constexpr int32_t kEventQuant = 1023;
constexpr int32_t kEventPlayBegins = 1056;

} // namespace Scene
