// Object ids: the 16-bit ids by which entities and actors refer to one
// another across quants, files and saved games, and their maps.
//
// Two registrators hand ids out, each over two pools: actors 10000..19998
// for the map's actors and 1..9998 for the others (0 is no id), entities
// 0..32767 for the map's and 32768..65534 for the others (65535 is no id).
// A stored id chooses its pool by its value; one already in use is
// renumbered and the pool records old -> new, so every later reference
// read from the same file (RemapActorId, RemapEntityId) follows it; a
// reference to a value another object was renumbered onto, itself not
// renumbered, names an object the file does not hold, and finds none. The
// map pools' records go once a map file has been read, the others' once a
// mission file has, all of them with the scene. Entity ids are held back
// for 60000 quants after their release (other parts of the range are
// preferred meanwhile); actor ids are reused lowest first at once. The
// free-id trees exist from scene creation (event 1008) to its destruction
// (1010) and tick once a quant. The maps hold the live objects by id; they
// own nothing. Main thread.
#pragma once

#include "core/eEventable.h"

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

class eActor;
class eGameEntity;
class eSDLReader;
class eSDLWriter;
class eUIDManager;

namespace Scene {

constexpr uint16_t kNoActorId = 0;
constexpr uint16_t kNoEntityId = 65535;

class eIdPool
{
public:
    eIdPool(int capacity, int hold, int base);
    ~eIdPool();
    eIdPool(const eIdPool&) = delete;
    eIdPool& operator=(const eIdPool&) = delete;

    bool Holds(int id) const { return id >= base && id < base + capacity; }
    bool IsBuilt() const { return m_tree != nullptr; }
    void Build();
    void Destroy();
    // False when the index is in use (or no tree exists).
    bool Take(int index);
    bool Allocate(int& index);
    bool Release(int index, int holdTicks);
    bool IsUsed(int index) const;
    void Tick();
    // The free-id tree's nodes and the hold each still has (see eUIDManager).
    int NodeCount() const;
    int NodeHold(int node) const;
    void SetNodeHold(int node, int ticks);
    void AddRemap(int oldIndex, int newIndex)
    {
        m_remap[oldIndex] = newIndex;
        m_remapped.insert(newIndex);
    }
    // The id's new value when it was renumbered; false otherwise.
    bool Remap(int& id) const { return !m_remap.empty() && RemapFound(id); }
    // Whether another object was renumbered onto the id.
    bool IsRemapTarget(int id) const { return !m_remapped.empty() && m_remapped.count(id - base) != 0; }
    void ClearRemaps()
    {
        m_remap.clear();
        m_remapped.clear();
    }
    size_t RemapCount() const { return m_remap.size(); }

    const int capacity;
    const int hold;
    const int base;

private:
    bool RemapFound(int& id) const;

    std::unique_ptr<eUIDManager> m_tree;
    std::map<int, int> m_remap;
    // The new values of m_remap.
    std::set<int> m_remapped;
};

enum eIdResult {
    IdKept,        // the stored id was free and is the object's
    IdAllocated,   // the object had none and got one
    IdRenumbered,  // the stored id was in use: the object got another
    IdOutside,     // the stored id lies in no pool: the object got a fresh one
    IdRangeFull,   // no id left in the pool: the object has none
};

class eRegistrator : public eEventable
{
public:
    eRegistrator(uint16_t noId, int firstBase, int firstCapacity, int secondBase, int secondCapacity, int hold);

    void OnEvent(eEventMessage& message) override;
    // Gives the object an id: a new one for noId (from the first pool when
    // mapOrigin is set), else the stored one when free, else a renumbered one.
    eIdResult Take(uint16_t stored, bool mapOrigin, uint16_t& id);
    // Frees the id with the hold given (a pool's own hold when negative).
    void Release(uint16_t id, int holdTicks = -1);
    uint16_t Remap(uint16_t id) const;
    // Whether either pool renumbered an id (Remap changes none otherwise).
    bool HasRemaps() const { return m_first.RemapCount() != 0 || m_second.RemapCount() != 0; }
    // The pool of a stored id's value, or null.
    eIdPool* PoolOf(int id);
    const eIdPool* PoolOf(int id) const;
    eIdPool& First() { return m_first; }
    eIdPool& Second() { return m_second; }
    uint16_t NoId() const { return m_noId; }

    // An id kept in use though no object holds it: one a loaded game took
    // back for an object its save left out, freed with the pool's hold at
    // the first sweep of dead objects once the game time reaches releaseAt
    // (never when negative), where that object's own release would have been.
    struct eKeptId
    {
        uint16_t id;
        int32_t releaseAt;
    };
    // False when the id is in use already (the load took it back) or lies in no pool.
    bool Keep(uint16_t id, int32_t releaseAt);
    const std::vector<eKeptId>& KeptIds() const { return m_kept; }
    void ReleaseDueKept(int32_t now);

private:
    void Build();
    void Destroy();

    uint8_t m_flag = 0;
    uint16_t m_noId;
    eIdPool m_first;
    eIdPool m_second;
    std::vector<eKeptId> m_kept;
};

class eActorRegistrator : public eRegistrator
{
public:
    eActorRegistrator();
};

class eEntityRegistrator : public eRegistrator
{
public:
    eEntityRegistrator();
};

// Null outside RegisterSceneIds ... ReleaseSceneIds.
eActorRegistrator* ActorRegistrator();
eEntityRegistrator* EntityRegistrator();
void RegisterSceneIds();
void ReleaseSceneIds();

void RemapActorId(uint16_t& id);
void RemapEntityId(uint16_t& id);
// Forgets every renumbering: a text read outside the scene files (a carried
// slot) owns its renumberings only while it is read.
void ClearIdRemaps();
// A stored id or id reference as a file holds it. A number that no 16-bit id
// holds (negative, above 65535) is a warning naming the file and line and
// gives noId, so the object gets a fresh id and a reference finds nothing,
// instead of an id its low bits alias.
uint16_t ReadStoredId(eSDLReader& reader, uint16_t noId, const char* what);
// The entity ids of a run of numbers up to the next other token, each read
// as ReadStoredId reads it and remapped (RemapEntityId), appended to ids;
// those that come out as no id are left out.
void ReadStoredEntityIds(eSDLReader& reader, const char* what, std::vector<uint16_t>& ids);
// An entity reference as ReadStoredId reads it (0xFFFF for none), remapped:
// null for none or an id no entity of the load has, so it is read after the
// entities.
eGameEntity* ReadStoredEntity(eSDLReader& reader, const char* what);

// What decides the ids handed out after a load, beyond the ids the loaded
// objects take back: each entity pool's holds ("idholds": its base, then node
// and ticks pairs), the actor ids kept in use by actors gone without their
// release or left out of the save ("heldids"), the entity ids of objects
// the save leaves out (not storeable, dead), each with the game time its
// object ends at, -1 for none known ("keptids": id and time pairs), and the
// actor ids of dead actors whose ids go back at their sweep ("keptactorids",
// the same pairs), blocks of
// a saved game's quant block. Read, they wait for the load's end
// (RestoreLoadedIds), so whatever the load itself takes or releases, play
// goes on handing out the ids the unsaved game would, and no object left out
// lends its id to a newcomer while references to it may remain. A save
// without them leaves the pools as the load left them.
struct eUnsavedIds
{
    // Entity id, the game time its object ends at (-1: unknown).
    std::vector<eRegistrator::eKeptId> entities;
    std::vector<uint16_t> actors;
    // Actor id, the game time of the save: dead, given back at the next sweep.
    std::vector<eRegistrator::eKeptId> releasedActors;
};
void WriteIdState(eSDLWriter& writer, const eUnsavedIds& unsaved = eUnsavedIds());
// False for a block of another name.
bool ReadIdStateBlock(const std::string& name, eSDLReader& reader);
void ForgetLoadedIds();
// The kept ids that are due, freed as the scene's sweep of dead objects
// frees theirs (after that sweep, each quant).
void ReleaseDueKeptIds();
void RestoreLoadedIds();

eActor* FindActorById(uint16_t id);
eGameEntity* FindEntityById(uint16_t id);
const std::map<uint16_t, eActor*>& ActorsById();
const std::map<uint16_t, eGameEntity*>& EntitiesById();
void SetActorById(uint16_t id, eActor* actor);
void EraseActorById(uint16_t id);
void SetEntityById(uint16_t id, eGameEntity* entity);
void EraseEntityById(uint16_t id);
// Both maps emptied (the scene's end).
void ClearIdMaps();

} // namespace Scene
