/*
 * Gives 16-bit ids to actors and entities, renumbers stored ids that clash, and carries the id
 * state through a saved game. Each registrator follows scene events: creation builds the trees of
 * its two pools, the quant event ticks them, and destruction drops trees, renumberings and kept
 * ids. During a load, objects claim ids through Take, which records the renumberings that later
 * references are translated by. Blocks parsed by ReadIdStateBlock wait in one static record until
 * RestoreLoadedIds applies them. The id-to-object maps are separate shared state: callers fill and
 * erase them, and the registrators do not touch them.
 */
#include "scene/eSceneIds.h"

#include "core/eErrors.h"
#include "core/eFormat.h"
#include "core/eQuantControl.h"
#include "core/eUIDManager.h"
#include "data/eSDLLexer.h"
#include "data/eSDLReader.h"
#include "data/eSDLWriter.h"

#include <algorithm>
#include <array>
#include <climits>

namespace Scene {

namespace {

constexpr int32_t kEventQuant = 1023;
constexpr int32_t kEventSceneCreated = 1008;
constexpr int32_t kEventSceneDestroyed = 1010;
constexpr int32_t kEventMapFileRead = 1040;
constexpr int32_t kEventMissionFileRead = 1041;

// With bases 0 and 10000 this covers 0..9998 and 10000..19998, so 9999 and 19999 belong to no pool
// and a stored id of either value comes out as IdOutside.
constexpr int kActorCapacity = 9999;
constexpr int kEntityCapacity = 32768;
// 1000 x 60 quants.
constexpr int kEntityHold = 60000;

// A saved game's id state, read and waiting for the load's end.
struct eLoadedIds
{
    // Set by each recognised block, even an empty one. While it is false, RestoreLoadedIds leaves
    // the pools untouched.
    bool present = false;
    // Pool base, node, ticks.
    std::vector<std::array<int, 3>> holds;
    // Actor ids to mark as used without a release time, unlike the two kept lists below.
    std::vector<uint16_t> heldActors;
    std::vector<eRegistrator::eKeptId> kept;
    std::vector<eRegistrator::eKeptId> keptActors;
};

eLoadedIds& LoadedIds()
{
    static eLoadedIds loaded;
    return loaded;
}

std::unique_ptr<eActorRegistrator> g_actors;
std::unique_ptr<eEntityRegistrator> g_entities;

std::map<uint16_t, eActor*>& ActorMap()
{
    static std::map<uint16_t, eActor*> map;
    return map;
}

std::map<uint16_t, eGameEntity*>& EntityMap()
{
    static std::map<uint16_t, eGameEntity*> map;
    return map;
}

} // namespace

// ---- eIdPool

eIdPool::eIdPool(int capacity, int hold, int base) : capacity(capacity), hold(hold), base(base) {}

// Defined here because the header only forward-declares eUIDManager, and the unique_ptr needs the
// complete type to delete it.
eIdPool::~eIdPool() = default;

void eIdPool::Build()
{
    m_tree = std::make_unique<eUIDManager>(capacity);
    ClearRemaps();
}

// Everything the pool held goes with its scene: a value renumbered onto in
// one mission is a plain id in the next.
void eIdPool::Destroy()
{
    m_tree.reset();
    ClearRemaps();
}

// False covers three cases alike: no tree, an index outside the pool, or one already in use.
// Callers that pass a computed index rely on the range check here.
bool eIdPool::Take(int index)
{
    return m_tree && index >= 0 && index < capacity && m_tree->MarkUsed(index);
}

bool eIdPool::Allocate(int& index)
{
    return m_tree && m_tree->Allocate(index);
}

bool eIdPool::Release(int index, int holdTicks)
{
    return m_tree && index >= 0 && index < capacity && m_tree->Release(index, holdTicks);
}

bool eIdPool::IsUsed(int index) const
{
    return m_tree && m_tree->IsUsed(index);
}

void eIdPool::Tick()
{
    if (m_tree)
        m_tree->Tick();
}

int eIdPool::NodeCount() const
{
    return m_tree ? m_tree->GetNodeCount() : 0;
}

int eIdPool::NodeHold(int node) const
{
    return m_tree ? m_tree->GetNodeHold(node) : 0;
}

void eIdPool::SetNodeHold(int node, int ticks)
{
    if (m_tree && node >= 0 && node < m_tree->GetNodeCount())
        m_tree->SetNodeHold(node, ticks);
}

// Renumberings are stored as indexes, not ids, so the base comes off for the lookup and goes back
// on for the result. In the pool with base 10000, a record 5 -> 7 turns id 10005 into 10007. The
// id is left unchanged when nothing is found.
bool eIdPool::RemapFound(int& id) const
{
    const auto found = m_remap.find(id - base);
    if (found == m_remap.end())
        return false;
    id = base + found->second;
    return true;
}

// ---- eRegistrator

eRegistrator::eRegistrator(uint16_t noId, int firstBase, int firstCapacity, int secondBase, int secondCapacity,
                           int hold)
    : m_noId(noId), m_first(firstCapacity, hold, firstBase), m_second(secondCapacity, hold, secondBase)
{
    // The quant event is not subscribed here but in Build, so ticks arrive only between scene
    // creation and destruction.
    Subscribe(kEventSceneCreated);
    Subscribe(kEventSceneDestroyed);
    Subscribe(kEventMapFileRead);
    Subscribe(kEventMissionFileRead);
}

void eRegistrator::Build()
{
    for (eIdPool* pool : {&m_first, &m_second}) {
        pool->Build();
        // The no-id value is never handed out: as the pool's id where it
        // holds it (65535), else as an index (0: actor ids 0 and 10000).
        if (pool->Holds(m_noId))
            pool->Take(m_noId - pool->base);
        else if (m_noId < pool->capacity)
            pool->Take(m_noId);
    }
    Subscribe(kEventQuant);
}

void eRegistrator::Destroy()
{
    Subscribe(kEventQuant, false);
    m_first.Destroy();
    m_second.Destroy();
    m_kept.clear();
}

// The id is recorded only if it could be taken. An id already owned by an object is refused, so
// ReleaseDueKept cannot later free it from under that object.
bool eRegistrator::Keep(uint16_t id, int32_t releaseAt)
{
    eIdPool* pool = PoolOf(id);
    if (id == m_noId || !pool || !pool->Take(id - pool->base))
        return false;
    m_kept.push_back({id, releaseAt});
    return true;
}

void eRegistrator::ReleaseDueKept(int32_t now)
{
    // Entries that stay are moved to the front in their old order, and the due ones form the tail.
    // With now = 500, a releaseAt of 500 is due, while 501 and -1 stay.
    const auto due = std::stable_partition(m_kept.begin(), m_kept.end(), [now](const eKeptId& kept) {
        return kept.releaseAt < 0 || kept.releaseAt > now;
    });
    // Release is called without a hold, so each id gets its pool's own: 60000 ticks for an entity,
    // 0 for an actor.
    for (auto it = due; it != m_kept.end(); ++it)
        Release(it->id);
    m_kept.erase(due, m_kept.end());
}

void eRegistrator::OnEvent(eEventMessage& message)
{
    switch (message.id) {
    case kEventSceneCreated:
        Build();
        break;
    case kEventSceneDestroyed:
        Destroy();
        break;
    case kEventQuant:
        m_first.Tick();
        m_second.Tick();
        break;
    // The first pool serves map objects and the second the others, so each file's end clears only
    // its own pool's records. A message whose b is 0 clears nothing.
    case kEventMapFileRead:
        if (message.b != 0)
            m_first.ClearRemaps();
        break;
    case kEventMissionFileRead:
        if (message.b != 0)
            m_second.ClearRemaps();
        break;
    default:
        break;
    }
}

eIdPool* eRegistrator::PoolOf(int id)
{
    return const_cast<eIdPool*>(static_cast<const eRegistrator*>(this)->PoolOf(id));
}

// The pool with the higher base is tried for ids at or above that base, the other for the rest, so
// the result does not depend on constructor order: actors pass the higher base first, entities the
// lower. For actors, 10005 gives the upper pool, 42 the lower and 9999 null.
const eIdPool* eRegistrator::PoolOf(int id) const
{
    // A stored id chooses its pool by its value, whatever the object's origin.
    const eIdPool& upper = m_first.base > m_second.base ? m_first : m_second;
    const eIdPool& lower = &upper == &m_first ? m_second : m_first;
    const eIdPool& chosen = id >= upper.base ? upper : lower;
    return chosen.Holds(id) ? &chosen : nullptr;
}

// Three outcomes lead to a fresh id: no stored id, one outside both pools, or one in use. Only the
// last keeps the pool chosen by the stored value; the other two choose by mapOrigin. Entity 32773
// already in use is thus replaced from the upper pool even when mapOrigin is set.
eIdResult eRegistrator::Take(uint16_t stored, bool mapOrigin, uint16_t& id)
{
    eIdPool* pool = nullptr;
    eIdResult result = IdAllocated;
    if (stored != m_noId) {
        pool = PoolOf(stored);
        if (!pool) {
            result = IdOutside;
        } else if (pool->Take(stored - pool->base)) {
            id = stored;
            return IdKept;
        } else {
            result = IdRenumbered;
        }
    }
    if (!pool)
        pool = mapOrigin ? &m_first : &m_second;
    int index = 0;
    // Also reached when the pools have no tree, since both Take and Allocate then fail. The caller
    // must be ready for an object without an id.
    if (!pool->Allocate(index)) {
        id = m_noId;
        return IdRangeFull;
    }
    // Only a clash is recorded. An id outside the pools has no index to record, so references to
    // it are not redirected to the new object.
    if (result == IdRenumbered)
        pool->AddRemap(stored - pool->base, index);
    id = uint16_t(pool->base + index);
    return result;
}

void eRegistrator::Release(uint16_t id, int holdTicks)
{
    if (id == m_noId)
        return;
    if (eIdPool* pool = PoolOf(id))
        pool->Release(id - pool->base, holdTicks < 0 ? pool->hold : holdTicks);
}

// Suppose entity 5 was in use and its object got 7. A reference to 5 becomes 7, and a reference to
// 7 becomes no id. If the file also held its own object 7, that one clashed in turn and got, say,
// 8, so a reference to 7 becomes 8. The object's own record is therefore looked up before the
// target check.
uint16_t eRegistrator::Remap(uint16_t id) const
{
    int value = id;
    // The value of one renumbered, when nothing of that id was renumbered:
    // the file names an object it does not hold (the one of that id was free
    // when the other took it), not the one renumbered onto it.
    if (const eIdPool* pool = PoolOf(id))
        if (!pool->Remap(value) && pool->IsRemapTarget(value))
            return m_noId;
    return uint16_t(value);
}

eActorRegistrator::eActorRegistrator() : eRegistrator(kNoActorId, 10000, kActorCapacity, 0, kActorCapacity, 0) {}

eEntityRegistrator::eEntityRegistrator()
    : eRegistrator(kNoEntityId, 0, kEntityCapacity, 32768, kEntityCapacity, kEntityHold)
{
}

eActorRegistrator* ActorRegistrator()
{
    return g_actors.get();
}

eEntityRegistrator* EntityRegistrator()
{
    return g_entities.get();
}

// Must run before the scene-created event, because the trees are built only in answer to it. A
// second call keeps the existing registrators and their state.
void RegisterSceneIds()
{
    if (!g_actors)
        g_actors = std::make_unique<eActorRegistrator>();
    if (!g_entities)
        g_entities = std::make_unique<eEntityRegistrator>();
}

void ReleaseSceneIds()
{
    g_actors.reset();
    g_entities.reset();
    ClearIdMaps();
}

void RemapActorId(uint16_t& id)
{
    if (g_actors)
        id = g_actors->Remap(id);
}

void RemapEntityId(uint16_t& id)
{
    if (g_entities)
        id = g_entities->Remap(id);
}

void ClearIdRemaps()
{
    // The casts give both pointers one type, which the braced list needs; a registrator that does
    // not exist stays null and is skipped.
    for (eRegistrator* registrator : {static_cast<eRegistrator*>(g_actors.get()), static_cast<eRegistrator*>(g_entities.get())})
        if (registrator) {
            registrator->First().ClearRemaps();
            registrator->Second().ClearRemaps();
        }
}

void ReleaseDueKeptIds()
{
    const int32_t now = eQuantControl::Instance().GetGameTime();
    for (eRegistrator* registrator : {static_cast<eRegistrator*>(g_actors.get()), static_cast<eRegistrator*>(g_entities.get())})
        if (registrator)
            registrator->ReleaseDueKept(now);
}

uint16_t ReadStoredId(eSDLReader& reader, uint16_t noId, const char* what)
{
    int64_t value = 0;
    if (reader.ReadIntegerIn(0, 0xFFFF, value))
        return uint16_t(value);
    Core::LogWarningString("eSceneIds", __LINE__,
                           Core::format("%1% id %2% lies outside every range, taken as none (%3%)") % what % value %
                               reader.CurrentLexer().Location());
    return noId;
}

// The registrator is chosen once for the whole run and left null when nothing was renumbered,
// which skips the lookups for each id. A number out of range is dropped with a warning and reading
// goes on with the next.
void ReadStoredEntityIds(eSDLReader& reader, const char* what, std::vector<uint16_t>& ids)
{
    // No id is renumbered while a block is read.
    const eEntityRegistrator* registrator = g_entities && g_entities->HasRemaps() ? g_entities.get() : nullptr;
    int64_t value = 0;
    bool inRange = false;
    while (reader.ReadNextIntegerIn(0, 0xFFFF, value, inRange)) {
        if (!inRange) [[unlikely]] {
            Core::LogWarningString("eSceneIds", __LINE__,
                                   Core::format("%1% id %2% lies outside every range, taken as none (%3%)") % what %
                                       value % reader.CurrentLexer().Location());
            continue;
        }
        const uint16_t id = registrator ? registrator->Remap(uint16_t(value)) : uint16_t(value);
        if (id != kNoEntityId)
            ids.push_back(id);
    }
}

namespace {

// Ids a registrator keeps and those the save leaves out, as id and time pairs.
void WriteKeptIds(eSDLWriter& writer, const char* name, const eRegistrator& registrator,
                  const std::vector<eRegistrator::eKeptId>& unsaved)
{
    // A copy, because the ids left out of this save are appended for writing only and must not
    // enter the registrator's own list.
    std::vector<eRegistrator::eKeptId> kept = registrator.KeptIds();
    kept.insert(kept.end(), unsaved.begin(), unsaved.end());
    if (kept.empty())
        return;
    writer.Apply(eSDLWriter::BlockStart);
    writer.WriteWord(name);
    for (const eRegistrator::eKeptId& each : kept) {
        writer.WriteInteger(each.id);
        writer.WriteInteger(each.releaseAt < 0 ? -1 : each.releaseAt);
    }
    writer.Apply(eSDLWriter::BlockEndLine);
}

void ReadKeptIds(eSDLReader& reader, uint16_t noId, const char* what, std::vector<eRegistrator::eKeptId>& kept)
{
    while (reader.Peek(SDL::kNumber)) {
        const uint16_t id = ReadStoredId(reader, noId, what);
        // The time is read even if the id turns out to be none, otherwise the next id would be
        // taken from the wrong half of a pair.
        const int64_t at = reader.ReadInteger();
        // Clamping keeps the time within 32 bits: -7 becomes -1, which is never due, and
        // 3000000000 becomes INT32_MAX instead of wrapping to a negative value.
        if (id != noId)
            kept.push_back({id, int32_t(std::clamp<int64_t>(at, -1, INT32_MAX))});
    }
}

bool IsKept(const std::vector<eRegistrator::eKeptId>& kept, int id)
{
    return std::any_of(kept.begin(), kept.end(), [id](const eRegistrator::eKeptId& each) { return each.id == id; });
}

} // namespace

void WriteIdState(eSDLWriter& writer, const eUnsavedIds& unsaved)
{
    if (g_entities)
        for (const eIdPool* pool : {&g_entities->First(), &g_entities->Second()}) {
            bool open = false;
            for (int node = 0; node < pool->NodeCount(); ++node) {
                const int ticks = pool->NodeHold(node);
                // Nodes without a hold are left out, which loses nothing: RestoreLoadedIds sets
                // every node to 0 before it applies the stored ones.
                if (ticks == 0)
                    continue;
                if (!open) {
                    writer.Apply(eSDLWriter::BlockStart);
                    writer.WriteWord("idholds");
                    writer.WriteInteger(pool->base);
                    open = true;
                }
                writer.WriteInteger(node);
                writer.WriteInteger(ticks);
            }
            if (open)
                writer.Apply(eSDLWriter::BlockEndLine);
        }
    if (g_entities)
        WriteKeptIds(writer, "keptids", *g_entities, unsaved.entities);
    if (!g_actors)
        return;
    WriteKeptIds(writer, "keptactorids", *g_actors, unsaved.releasedActors);
    bool open = false;
    for (const eIdPool* pool : {&g_actors->First(), &g_actors->Second()})
        for (int index = 0; index < pool->capacity; ++index) {
            const int id = pool->base + index;
            // What remains are used ids that no saved actor will claim on load. Skipped are the
            // reserved ids 0 and 10000 (index 0 of each pool), free ids, ids already written with
            // a release time, and ids of mapped actors, unless the caller lists the actor as
            // unsaved.
            if (id == g_actors->NoId() || index == g_actors->NoId() || !pool->IsUsed(index) ||
                IsKept(g_actors->KeptIds(), id) ||
                (FindActorById(uint16_t(id)) &&
                 std::find(unsaved.actors.begin(), unsaved.actors.end(), uint16_t(id)) == unsaved.actors.end()))
                continue;
            if (!open) {
                writer.Apply(eSDLWriter::BlockStart);
                writer.WriteWord("heldids");
                open = true;
            }
            writer.WriteInteger(id);
        }
    if (open)
        writer.Apply(eSDLWriter::BlockEndLine);
}

// Only collects values and changes no pool. Blocks may come in any order, and repeated ones add to
// the same lists.
bool ReadIdStateBlock(const std::string& name, eSDLReader& reader)
{
    eLoadedIds& loaded = LoadedIds();
    if (name == "idholds") {
        const int64_t base = reader.ReadInteger();
        const eIdPool* pool = nullptr;
        if (g_entities)
            for (const eIdPool* each : {&g_entities->First(), &g_entities->Second()})
                if (each->base == base)
                    pool = each;
        // Node numbers are checked against the current tree, so the scene's pools must be built
        // before this block is read. Without a tree the count is 0 and every pair is ignored with
        // a warning.
        const int nodes = pool ? pool->NodeCount() : 0;
        while (reader.Peek(SDL::kNumber)) {
            // Both numbers of the pair are consumed before the check, so skipping a bad one leaves
            // the reader at the next pair.
            const int64_t node = reader.ReadInteger();
            const int64_t ticks = reader.ReadInteger();
            if (!pool || node < 0 || node >= nodes) {
                Core::LogWarningString("eSceneIds", __LINE__,
                                       Core::format("Id hold of pool %1% node %2% fits no pool, ignored (%3%)") %
                                           base % node % reader.CurrentLexer().Location());
                continue;
            }
            // A hold never outlasts a fresh release's; one in the past is none.
            const int clamped = int(std::clamp<int64_t>(ticks, 0, pool->hold));
            loaded.holds.push_back({int(base), int(node), clamped});
        }
        loaded.present = true;
        return true;
    }
    if (name == "keptids" || name == "keptactorids") {
        if (name == "keptids")
            ReadKeptIds(reader, kNoEntityId, "Kept entity", loaded.kept);
        else
            ReadKeptIds(reader, kNoActorId, "Kept actor", loaded.keptActors);
        loaded.present = true;
        return true;
    }
    if (name == "heldids") {
        while (reader.Peek(SDL::kNumber))
            loaded.heldActors.push_back(ReadStoredId(reader, kNoActorId, "Held actor"));
        loaded.present = true;
        return true;
    }
    return false;
}

void ForgetLoadedIds()
{
    LoadedIds() = eLoadedIds();
}

void RestoreLoadedIds()
{
    // Moving empties the lists but only copies the present flag, so the record is reset as well.
    // Otherwise a second call would take it as loaded and zero every node's hold.
    eLoadedIds loaded = std::move(LoadedIds());
    ForgetLoadedIds();
    if (!loaded.present)
        return;
    // Runs whenever any id block was read, even without an "idholds" one: the writer omits that
    // block for a pool whose holds are all 0, so its absence means no holds.
    if (g_entities)
        for (eIdPool* pool : {&g_entities->First(), &g_entities->Second()}) {
            // Every node as the save had it: what the load released is not held.
            for (int node = 0; node < pool->NodeCount(); ++node)
                pool->SetNodeHold(node, 0);
            for (const auto& [base, node, ticks] : loaded.holds)
                if (base == pool->base)
                    pool->SetNodeHold(node, ticks);
        }
    // Ids the load took back for its own objects stay theirs.
    if (g_entities)
        for (const eRegistrator::eKeptId& kept : loaded.kept)
            g_entities->Keep(kept.id, kept.releaseAt);
    // Done before the held ids, so an actor id in both lists keeps its release time; the later
    // Take of it just fails.
    if (g_actors)
        for (const eRegistrator::eKeptId& kept : loaded.keptActors)
            g_actors->Keep(kept.id, kept.releaseAt);
    // These ids are marked used but not added to the kept list, so ReleaseDueKept does not free
    // them. While they stay used with no actor in the map, later saves write them as held again.
    if (g_actors)
        for (uint16_t id : loaded.heldActors)
            if (eIdPool* pool = g_actors->PoolOf(id); pool && id != g_actors->NoId())
                pool->Take(id - pool->base);
}

eActor* FindActorById(uint16_t id)
{
    // Uses find, not the index operator, so that a miss does not leave a null entry in the map.
    const auto found = ActorMap().find(id);
    return found == ActorMap().end() ? nullptr : found->second;
}

// The reference is translated before the lookup, because the map holds objects under the ids they
// were given, not those in the file.
eGameEntity* ReadStoredEntity(eSDLReader& reader, const char* what)
{
    uint16_t id = ReadStoredId(reader, 0xFFFF, what);
    if (id == 0xFFFF)
        return nullptr;
    RemapEntityId(id);
    return FindEntityById(id);
}

eGameEntity* FindEntityById(uint16_t id)
{
    const auto found = EntityMap().find(id);
    return found == EntityMap().end() ? nullptr : found->second;
}

// This is the live map, not a copy, so erasing an actor while walking it invalidates the iterator
// to that entry.
const std::map<uint16_t, eActor*>& ActorsById()
{
    return ActorMap();
}

const std::map<uint16_t, eGameEntity*>& EntitiesById()
{
    return EntityMap();
}

void SetActorById(uint16_t id, eActor* actor)
{
    // An entry already under this id is replaced without notice; the map does not delete the
    // earlier actor.
    ActorMap()[id] = actor;
}

void EraseActorById(uint16_t id)
{
    ActorMap().erase(id);
}

void SetEntityById(uint16_t id, eGameEntity* entity)
{
    EntityMap()[id] = entity;
}

void EraseEntityById(uint16_t id)
{
    EntityMap().erase(id);
}

void ClearIdMaps()
{
    ActorMap().clear();
    EntityMap().clear();
}

} // namespace Scene
