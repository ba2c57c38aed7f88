/*
 * Reads type blocks from a text and assembles them, on request, into one event table per distinct
 * set of props. ReadTypeBlocks fills g_blocks; GetDescription picks the matching blocks, numbers
 * their events, fills the table and lets RegisterEvent file the numbers by kind and name;
 * RunActions later walks that table from the top level down. Descriptions hold raw pointers to the
 * blocks' entries and to the events, so ClearInteractions drops them all together and raises the
 * generation. A load carries the set flags of live handlers across by name.
 */
#include "entity/interaction/eInteractionEntityInfo.h"

#include "core/eAnsiCase.h"
#include "core/eConsoleVar.h"
#include "core/eErrors.h"
#include "core/eFormat.h"
#include "core/eLogStream.h"
#include "data/eSDLReader.h"
#include "entity/eGameEntity.h"
#include "entity/interaction/eInteractionEntity.h"
#include "entity/interaction/eInteractionEvent.h"
#include "entity/interaction/eInteractionInfo.h"
#include "entity/interaction/eInteractionTerrain.h"
#include "entity/terrain/eTerritoryTypes.h"
#include "scene/eSceneIds.h"

#include <algorithm>
#include <map>
#include <unordered_map>

namespace Interaction {

Core::eConsoleVarInt dbg_interactionEvent("dbg_interactionEvent", 0, "log the events of the traced entity");
Core::eConsoleVarInt dbg_interactionEventInfo("dbg_interactionEventInfo", 0,
                                              "with dbg_interactionEvent: dump each traced event's info");

// Handlers alive, for the reload (eInteractionEntity.cpp).
void ForEachHandler(void (*visit)(eEntityHandler& handler));

namespace {

// Owns the blocks in the order they were read. g_byFirstProp stores positions in this list, and
// description tables point at the entries inside the blocks, so neither may be used past a clear.
std::vector<std::unique_ptr<eTypeBlock>> g_blocks;
struct eKeyLess
{
    bool operator()(const std::vector<const void*>& a, const std::vector<const void*>& b) const { return a < b; }
};
// The key holds the interned entry pointer of each tag, so a lookup compares no text. Infos are
// held by pointer and stay in place while other descriptions are added.
std::map<std::vector<const void*>, std::unique_ptr<eEntityInfo>, eKeyLess> g_cache;
// Block positions by their rarest prop's interned entry (null: no props).
std::unordered_map<const void*, std::vector<size_t>> g_byFirstProp;
bool g_loaded = false;
uint32_t g_generation = 1;
std::string g_entityFile;

struct eFixedName
{
    const char* name;
    int fixed;
};
const eFixedName kFixedNames[] = {
    {"spawn", FixedSpawn},
    {"ground_hit", FixedGroundHit},
    {"grounded on", FixedGroundedOn},
    {"grounded off", FixedGroundedOff},
    {"operatable on", FixedOperatableOn},
    {"operatable off", FixedOperatableOff},
    {"repair", FixedRepair},
    {"break", FixedBreak},
    {"bullet_hit", FixedBulletHit},
    {"blast_hit", FixedBlastHit},
    {"pierce", FixedPierce},
    {"blast", FixedBlast},
    {"break_armor", FixedBreakArmor},
    {"break_armor_again", FixedBreakArmorAgain},
    {"blow", FixedBlow},
    {"blow opponent", FixedBlowOpponent},
    {"contact", FixedContact},
    {"overlap begin", FixedOverlapBegin},
    {"overlap end", FixedOverlapEnd},
    {"board in", FixedBoardIn},
    {"board out", FixedBoardOut},
    {"crew in", FixedCrewIn},
    {"crew out", FixedCrewOut},
    {"move on", FixedMoveOn},
    {"move off", FixedMoveOff},
    {"turn on", FixedTurnOn},
    {"turn off", FixedTurnOff},
    {"brake on", FixedBrakeOn},
    {"brake off", FixedBrakeOff},
    {"accelerate on", FixedAccelerateOn},
    {"accelerate off", FixedAccelerateOff},
    {"engine on", FixedEngineOn},
    {"engine off", FixedEngineOff},
    {"swim on", FixedSwimOn},
    {"swim off", FixedSwimOff},
    {"movement_mode_changed", FixedMovementModeChanged},
    {"movement_mode", FixedMovementModeChanged},
};

// The fixed fields of each kind: for its qualifier's first word ("on",
// "begin", "in", plain "blow") and its second; kinds without a qualifier
// use the first. -1 for the kinds that go to the lists.
struct eFixedFields
{
    int kind;
    int first;
    int second;
};
// A kind with a row here does not reach the switch in RegisterEvent, so a new kind needs either a
// row here or a case there for its number to be found.
const eFixedFields kFixedFields[] = {
    {KindSpawn, FixedSpawn, FixedSpawn},
    {KindGroundHit, FixedGroundHit, FixedGroundHit},
    {KindRepair, FixedRepair, FixedRepair},
    {KindBreak, FixedBreak, FixedBreak},
    {KindBulletHit, FixedBulletHit, FixedBulletHit},
    {KindBlastHit, FixedBlastHit, FixedBlastHit},
    {KindPierce, FixedPierce, FixedPierce},
    {KindBlast, FixedBlast, FixedBlast},
    {KindBreakArmor, FixedBreakArmor, FixedBreakArmor},
    {KindBreakArmorAgain, FixedBreakArmorAgain, FixedBreakArmorAgain},
    {KindContact, FixedContact, FixedContact},
    {KindMovementModeChanged, FixedMovementModeChanged, FixedMovementModeChanged},
    {KindBlow, FixedBlow, FixedBlowOpponent},
    {KindOverlap, FixedOverlapBegin, FixedOverlapEnd},
    {KindGrounded, FixedGroundedOn, FixedGroundedOff},
    {KindOperatable, FixedOperatableOn, FixedOperatableOff},
    {KindBoard, FixedBoardIn, FixedBoardOut},
    {KindCrew, FixedCrewIn, FixedCrewOut},
    {KindMove, FixedMoveOn, FixedMoveOff},
    {KindTurn, FixedTurnOn, FixedTurnOff},
    {KindBrake, FixedBrakeOn, FixedBrakeOff},
    {KindAccelerate, FixedAccelerateOn, FixedAccelerateOff},
    {KindEngine, FixedEngineOn, FixedEngineOff},
    {KindSwim, FixedSwimOn, FixedSwimOff},
};

// The flag picks the column: KindBoard gives FixedBoardIn when it is true and FixedBoardOut when
// it is false.
int FixedFieldOf(const eEvent& event)
{
    for (const eFixedFields& row : kFixedFields)
        if (row.kind == event.Kind())
            return event.Flag() ? row.first : row.second;
    return -1;
}

// Starts behind the block's opening mark and stops before its closing one, which ReadTypeBlocks
// consumes.
void ReadTypeBlock(eSDLReader& reader, eTypeBlock& block)
{
    block.props.Parse(reader.ReadString(), ' ');
    while (reader.Peek(SDL::kBlockStart)) {
        reader.ReadBlockStart();
        const std::string word = reader.ReadIdentifier(true);
        if (word == "inflammation_time") {
            // Stored as a thousand times the number in the file: 2.5 becomes 2500. The flag bit
            // tells GetDescription that a value was given; without that test the huge default of a
            // later block would overwrite the time of an earlier one.
            block.inflammationTime = reader.ReadFloat() * 1000.0f;
            block.flags |= 1;
        } else if (word == "on") {
            const eEvent* event = ReadEvent(reader);
            // Events are compared by address, here and in NumberOf, so this relies on ReadEvent
            // giving the same object for the same event. The table has a single cell per event and
            // level, so a second entry would replace the first.
            for (const std::unique_ptr<eEventEntry>& entry : block.entries)
                if (entry->event == event)
                    reader.RaiseError("eInteractionEntityInfo", __LINE__, "event already defined");
            auto entry = std::make_unique<eEventEntry>();
            entry->event = event;
            // The word is optional; without it the entry inherits, and the levels below run first.
            if (reader.Peek(SDL::kIdentifier)) {
                const std::string& mode = reader.ReadIdentifier(true);
                if (mode == "inherit")
                    entry->inherit = true;
                else if (mode == "overload")
                    entry->inherit = false;
            }
            entry->actions.Load(reader);
            block.entries.push_back(std::move(entry));
        } else {
            reader.RaiseError("eInteractionEntityInfo", __LINE__, "unexpected token");
        }
        reader.ReadBlockEnd();
    }
}

} // namespace

// Null is read as an empty name, so the comparison is not handed a null pointer.
int FixedEventByName(const char* name)
{
    for (const eFixedName& row : kFixedNames)
        if (Core::AnsiEqualNoCase(row.name, name ? name : ""))
            return row.fixed;
    return -1;
}

// ---- the description

eEntityInfo::eEntityInfo()
{
    for (uint8_t& number : m_fixed)
        number = kNoEvent;
}

uint8_t eEntityInfo::Lookup(const std::vector<eNamed>& rows, const eTag& name)
{
    for (const eNamed& row : rows)
        if (row.name == name)
            return row.event;
    return kNoEvent;
}

uint8_t eEntityInfo::Lookup(const std::vector<eTerrain>& rows, int type, bool enter)
{
    for (const eTerrain& row : rows)
        if (row.type == type && row.enter == (enter ? 1 : 0))
            return row.event;
    return kNoEvent;
}

// The number is the event's position in m_events. GetDescription stops that list at 254 entries,
// so the cast loses nothing and no position equals kNoEvent.
uint8_t eEntityInfo::NumberOf(const eEvent* event) const
{
    for (size_t i = 0; i < m_events.size(); ++i)
        if (m_events[i] == event)
            return uint8_t(i);
    return kNoEvent;
}

// Cells lie event by event: with 3 levels, event 2 at level 1 is at 2 * 3 + 1 = 7. Null means out
// of range or no entry at that level, and RunActions skips both alike.
const eEventEntry* eEntityInfo::Cell(size_t number, int level) const
{
    if (number >= m_events.size() || level < 0 || level >= m_levels || m_table.empty())
        return nullptr;
    return m_table[number * size_t(m_levels) + size_t(level)];
}

void eEntityInfo::RegisterEvent(uint8_t number, const eEvent& event)
{
    const int fixed = FixedFieldOf(event);
    if (fixed >= 0) {
        m_fixed[size_t(fixed)] = number;
        return;
    }
    switch (event.Kind()) {
    case KindEffect:
        m_effects.push_back({event.GetName(), number});
        break;
    case KindAnimationEnd:
        m_animations.push_back({event.GetName(), number});
        break;
    case KindFire:
        m_fires.push_back({event.GetName(), number});
        break;
    case KindTerrainPP:
        m_terrainPP.push_back({uint16_t(Scene::GetPPByName(event.GetName().Str())), uint8_t(event.Flag()), number});
        break;
    case KindTerrainFX:
        m_terrainFX.push_back({uint16_t(Scene::GetFxByName(event.GetName().Str())), uint8_t(event.Flag()), number});
        break;
    case KindIK:
        // Begin and end are separate events, so a bone with both gets two rows: with numbers 4 and
        // 5 they are {bone, 4, 255} and {bone, 255, 5}.
        m_ik.push_back({event.GetName(), event.Flag() ? number : kNoEvent, event.Flag() ? kNoEvent : number});
        break;
    default:
        break;
    }
}

// Runs the highest entry at or below the level, after the lower ones if it inherits. With entries
// at levels 0, 1 and 3, where 1 overloads and 3 inherits, a call for level 3 recurses to 2, finds
// nothing there, runs 1, then runs 3; level 0 is not reached. The clamp lets a caller pass a level
// above the top, and without levels the loop does not start.
void eEntityInfo::RunActions(uint8_t number, int level, eInfo& info) const
{
    for (int at = std::min(level, m_levels - 1); at >= 0; --at) {
        const eEventEntry* entry = Cell(number, at);
        if (!entry)
            continue;
        if (at > 0 && entry->inherit) {
            // Only the entity the levels run for going ends them; a lower
            // level's swap to its effector ends with that level's list.
            eGameEntity* const owner = info.entity;
            eGameEntity* const effector = info.effector;
            const bool hasEffector = info.Has(eInfo::BitEffector);
            RunActions(number, at - 1, info);
            if (owner && owner->IsDead())
                return;
            info.entity = owner;
            info.effector = effector;
            info.Set(eInfo::BitEffector, hasEffector);
        }
        // Set after the recursion, which leaves the lower level's number in the info.
        info.level = uint8_t(at);
        info.event = number;
        info.description = this;
        // The entry is shared by every description that stacks its block, so a change Execute
        // makes in it would show in all of them.
        const_cast<eComplexAction&>(entry->actions).Execute(info);
        return;
    }
}

// ---- assembly

const eEntityInfo* GetDescription(const eTags& props)
{
    eTags key = props;
    // The definition's own name, read before "generic" joins the copy. It counts as used from the
    // start, so it raises no unknown-prop warning when no block mentions it.
    const eTag exempt = props.IsEmpty() ? eTag::Empty() : props[props.Size() - 1];
    key.Insert(eTag("generic"));
    std::vector<const void*> id;
    id.reserve(key.Size());
    for (const eTag& tag : key)
        id.push_back(tag.GetEntry());
    auto found = g_cache.find(id);
    const bool created = found == g_cache.end();
    if (created)
        found = g_cache.emplace(id, std::make_unique<eEntityInfo>()).first;
    eEntityInfo& info = *found->second;
    // A cached description is returned as it stands: blocks read later do not change it, and the
    // warning below comes once per key until the next clear.
    if (!created)
        return &info;
    info.m_props = props;

    // A block can match only when its rarest prop is in the key: the blocks
    // filed under the key's tags (and those without props) are the
    // candidates, in file order.
    if (g_byFirstProp.empty() && !g_blocks.empty()) {
        // Each block is filed once, under its least used tag. If "generic" is in 40 blocks and
        // "tank" in 3, a block with both goes under "tank", and a key without "tank" need not test
        // it. A tie keeps the earlier prop.
        std::unordered_map<const void*, size_t> uses;
        for (const std::unique_ptr<eTypeBlock>& block : g_blocks)
            for (const eTag& tag : block->props)
                ++uses[tag.GetEntry()];
        for (size_t i = 0; i < g_blocks.size(); ++i) {
            const void* rarest = nullptr;
            for (const eTag& tag : g_blocks[i]->props)
                if (!rarest || uses[tag.GetEntry()] < uses[rarest])
                    rarest = tag.GetEntry();
            g_byFirstProp[rarest].push_back(i);
        }
    }
    std::vector<size_t> candidates;
    auto gather = [&candidates](const void* tag) {
        auto found = g_byFirstProp.find(tag);
        if (found != g_byFirstProp.end())
            candidates.insert(candidates.end(), found->second.begin(), found->second.end());
    };
    gather(nullptr);
    for (const eTag& tag : key)
        gather(tag.GetEntry());
    // The positions arrive grouped by tag; sorting restores file order, which decides the levels.
    // A later block is a higher level, and RunActions meets its entry first.
    std::sort(candidates.begin(), candidates.end());
    candidates.erase(std::unique(candidates.begin(), candidates.end()), candidates.end());
    std::vector<const eTypeBlock*> levels;
    eTags used;
    if (!exempt.IsEmpty())
        used.Insert(exempt);
    for (size_t index : candidates) {
        const eTypeBlock* block = g_blocks[index].get();
        if (key.ContainsAll(block->props)) {
            levels.push_back(block);
            used.AddAll(block->props);
        }
    }
    // Only blocks that matched mark their props as used, so a prop named just in blocks the key
    // does not satisfy is reported too.
    eTags unknown;
    for (const eTag& tag : key)
        if (!used.Contains(tag))
            unknown.Insert(tag);
    if (!unknown.IsEmpty())
        Core::LogWarning(__FILE__, __LINE__, Core::format("Unknown props : \"%1%\"") % unknown.Join(' '));

    for (const eTypeBlock* block : levels)
        for (const std::unique_ptr<eEventEntry>& entry : block->entries)
            if (info.NumberOf(entry->event) == kNoEvent) {
                // One byte numbers the events and 255 is none.
                if (info.m_events.size() >= 254)
                    Core::RaiseFatalErrorFormat(
                        __FILE__, __LINE__,
                        Core::format("%1%: more than 254 events in the description of \"%2%\" (line %3%)") %
                            g_entityFile % key.Join(' ') % block->line);
                info.m_events.push_back(entry->event);
            }
    // A type that only sets how fast it catches fire keeps that time too.
    for (const eTypeBlock* block : levels)
        if (block->flags & 1)
            info.m_inflammation = block->inflammationTime;
    // Without events the level count stays 0 and the table empty, so RunActions does nothing for
    // any number.
    if (info.m_events.empty())
        return &info;
    info.m_levels = int(levels.size());
    // Sized once both counts are final, because the level count is the stride of the rows.
    info.m_table.assign(info.m_events.size() * levels.size(), nullptr);
    for (size_t level = 0; level < levels.size(); ++level) {
        for (const std::unique_ptr<eEventEntry>& entry : levels[level]->entries)
            info.m_table[size_t(info.NumberOf(entry->event)) * levels.size() + level] = entry.get();
    }
    for (size_t i = 0; i < info.m_events.size(); ++i)
        info.RegisterEvent(uint8_t(i), *info.m_events[i]);
    return &info;
}

// ---- loading

void ReadTypeBlocks(eSDLReader& reader)
{
    while (reader.Peek(SDL::kBlockStart)) {
        reader.ReadBlockStart();
        auto block = std::make_unique<eTypeBlock>();
        block->line = reader.CurrentLexer().Line();
        eTypeBlock& added = *block;
        g_blocks.push_back(std::move(block));
        // New blocks change the use counts, so the index is dropped and GetDescription rebuilds it
        // for its next uncached key.
        g_byFirstProp.clear();
        ReadTypeBlock(reader, added);
        reader.ReadBlockEnd();
    }
}

// The handlers must let go first, while the actions still exist. Anyone holding a description has
// to compare Generation() before using it again.
void ClearInteractions()
{
    // Pending calls and data items are keyed by the actions about to go.
    ForEachHandler([](eEntityHandler& handler) { handler.ForgetActions(); });
    ClearEvents();
    g_cache.clear();
    g_blocks.clear();
    g_byFirstProp.clear();
    ClearTerrainEffects();
    ClearActionList();
    g_loaded = false;
    ++g_generation;
}

namespace {

// The names of the flags set on the handlers that outlive a load: the new
// file numbers its flags afresh, and a set flag keeps its name, not its bit.
std::vector<std::pair<eEntityHandler*, std::vector<eTag>>>& FlagsByName()
{
    // Handlers are kept by address for the length of one load; RestoreFlagNames compares these
    // addresses and does not follow them.
    static std::vector<std::pair<eEntityHandler*, std::vector<eTag>>> kept;
    return kept;
}

// Must run before ResetFamily, while a bit number still indexes the old names. A flag that was bit
// 5 and is bit 2 under the new file has bit 5 cleared here and bit 2 set by RestoreFlagNames.
void KeepFlagNames(eEntityHandler& handler)
{
    std::vector<eTag> set;
    const std::vector<eTag>& names = eInteractionFlags::Names();
    for (size_t i = 0; i < names.size() && i < size_t(eInteractionFlags::kMaximum); ++i)
        if (handler.flags.Test(int(i)))
            set.push_back(names[i]);
    handler.flags.Clear();
    if (!set.empty())
        FlagsByName().emplace_back(&handler, std::move(set));
}

void RestoreFlagNames(eEntityHandler& handler)
{
    for (auto& [kept, names] : FlagsByName())
        if (kept == &handler)
            for (const eTag& name : names)
                handler.flags.Set(eInteractionFlags::Register(name));
}

} // namespace

// Flags are restored after the blocks are read, so names registered during reading take their
// numbers first. The generation rises twice, in the clear and at the end: from 1 to 3 on a first
// load.
void LoadInteractionsFrom(const std::string& entityFile, const std::string& effectsFile)
{
    ClearInteractions();
    LoadTerrainEffects(effectsFile);
    FlagsByName().clear();
    ForEachHandler(&KeepFlagNames);
    eInteractionFlags::ResetFamily();
    g_entityFile = entityFile;
    {
        eSDLReader reader(entityFile, "entities");
        ReadTypeBlocks(reader);
    }
    ForEachHandler(&RestoreFlagNames);
    FlagsByName().clear();
    g_loaded = true;
    ++g_generation;
}

void LoadInteractions()
{
    LoadInteractionsFrom(kEntityFile, kEffectsFile);
}

// Missing handlers are made before the loop over all handlers, so the new ones are reinitialised
// with the rest.
void ReloadInteractions()
{
    LoadInteractions();
    // The definitions fetch their descriptions again on first use
    // (DescriptionOf follows the generation); every handler starts afresh.
    for (const auto& [id, entity] : Scene::EntitiesById())
        if (entity && !entity->GetInteraction())
            entity->CreateInteractionHandler();
    ForEachHandler([](eEntityHandler& handler) { handler.Reinitialise(); });
    Core::eLogStream(1) << "interactions successfully reloaded\n";
}

// False from a clear until LoadInteractionsFrom has read all the blocks; ReadTypeBlocks alone does
// not set it.
bool AreInteractionsLoaded()
{
    return g_loaded;
}

uint32_t Generation()
{
    return g_generation;
}

const std::string& EntityFileName()
{
    return g_entityFile;
}

const std::vector<std::unique_ptr<eTypeBlock>>& TypeBlocks()
{
    return g_blocks;
}

// Includes descriptions without events, since GetDescription caches the entry before it assembles
// it.
size_t CachedDescriptionCount()
{
    return g_cache.size();
}

void RegisterInteractionVariables()
{
    dbg_interactionEvent.Register();
    dbg_interactionEventInfo.Register();
}

} // namespace Interaction
