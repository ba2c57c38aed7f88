// Entity interaction descriptions: the type blocks of
// "/set/interaction_entity/entity.set" and the description each distinct
// set of props assembles from them.
//
// A description stacks the blocks whose props the key holds all, in file
// order, as levels; its events are numbered (one byte, 255 none) in order of
// first appearance, and the numbers of the fixed engine events, named
// effects, animations, fires, terrain types and ik bones are recorded for
// the raising code. Descriptions are cached by key ("generic" is always in
// it) and shared by every entity of a definition. All interaction data lives
// from one LoadInteractions to the next ClearInteractions (start-up, each
// scene, the "ed_reloadInteractions" command); Generation() changes with
// each, so holders of a description fetch it again when it moved on.
// Errors in the file are fatal and name the file and line; more than 254
// events in one description is fatal naming the file. Main thread only.
#pragma once

#include "core/eTag.h"
#include "core/eTags.h"
#include "entity/interaction/eInteraction.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class eGameEntity;
namespace Core {
template <class T> class eConsoleVarOf;
}

namespace Interaction {

class eEvent;

// dbg_interactionEvent and dbg_interactionEventInfo (0): trace the events of
// the traced entity, and dump their infos.
extern Core::eConsoleVarOf<int> dbg_interactionEvent;
extern Core::eConsoleVarOf<int> dbg_interactionEventInfo;

// Events raised from inside the actions of other events, at most; a raise
// past it is skipped with a warning. Delayed calls start a chain of their own.
inline constexpr int kMaxDispatchDepth = 64;
// The events being dispatched on this thread, one inside the other.
int DispatchDepth();
inline constexpr const char* kEntityFile = "/set/interaction_entity/entity.set";

// The fixed events, in the order of the description's fixed numbers.
enum eFixedEvent : int {
    FixedSpawn,
    FixedGroundHit,
    FixedGroundedOn,
    FixedGroundedOff,
    FixedOperatableOn,
    FixedOperatableOff,
    FixedRepair,
    FixedBreak,
    FixedBulletHit,
    FixedBlastHit,
    FixedPierce,
    FixedBlast,
    FixedBreakArmor,
    FixedBreakArmorAgain,
    FixedBlow,
    FixedBlowOpponent,
    FixedContact,
    FixedOverlapBegin,
    FixedOverlapEnd,
    FixedBoardIn,
    FixedBoardOut,
    FixedCrewIn,
    FixedCrewOut,
    FixedMoveOn,
    FixedMoveOff,
    FixedTurnOn,
    FixedTurnOff,
    FixedBrakeOn,
    FixedBrakeOff,
    FixedAccelerateOn,
    FixedAccelerateOff,
    FixedEngineOn,
    FixedEngineOff,
    FixedSwimOn,
    FixedSwimOff,
    FixedMovementModeChanged,
    FixedCount
};
// The fixed event a printed name gives ("operatable on", "repair"); -1 for
// any other text.
int FixedEventByName(const char* name);

struct eEventEntry
{
    bool inherit = true;
    const eEvent* event = nullptr;
    eComplexAction actions;
};

struct eTypeBlock
{
    float inflammationTime = 1e38f;
    uint8_t flags = 0; // bit 0: the inflammation time was read
    eTags props;
    std::vector<std::unique_ptr<eEventEntry>> entries;
    int line = 0;
};

class eEntityInfo
{
public:
    struct eNamed
    {
        eTag name;
        uint8_t event;
    };
    struct eTerrain
    {
        uint16_t type;
        uint8_t enter;
        uint8_t event;
    };
    struct eIK
    {
        eTag bone;
        uint8_t begin;
        uint8_t end;
    };

    eEntityInfo();

    void RegisterEvent(uint8_t number, const eEvent& event);
    // Runs the levels' actions for the number, then hands it to the
    // entity's handler (made when missing); traced when asked.
    void DispatchEvent(uint8_t number, eInfo& info) const;
    void RunActions(uint8_t number, int level, eInfo& info) const;

    uint8_t Fixed(int fixed) const { return fixed >= 0 && fixed < FixedCount ? m_fixed[size_t(fixed)] : kNoEvent; }
    uint8_t EffectEvent(const eTag& name) const { return Lookup(m_effects, name); }
    uint8_t AnimationEvent(const eTag& name) const { return Lookup(m_animations, name); }
    uint8_t FireEvent(const eTag& name) const { return Lookup(m_fires, name); }
    uint8_t TerrainPPEvent(int type, bool enter) const { return Lookup(m_terrainPP, type, enter); }
    uint8_t TerrainFXEvent(int type, bool enter) const { return Lookup(m_terrainFX, type, enter); }
    // Kind 0 terrain_pp, 1 terrain_fx.
    uint8_t TerrainEvent(int kind, int type, bool enter) const
    {
        return kind == 0 ? TerrainPPEvent(type, enter) : TerrainFXEvent(type, enter);
    }
    // A description made by hand binds numbers without events (tests of
    // the raising code).
    void SetFixed(int fixed, uint8_t number)
    {
        if (fixed >= 0 && fixed < FixedCount)
            m_fixed[size_t(fixed)] = number;
    }
    void AddTerrainEvent(int kind, uint16_t type, bool enter, uint8_t number)
    {
        (kind == 0 ? m_terrainPP : m_terrainFX).push_back({type, uint8_t(enter ? 1 : 0), number});
    }
    const std::vector<eIK>& IKEvents() const { return m_ik; }
    const std::vector<eNamed>& EffectNames() const { return m_effects; }

    size_t EventCount() const { return m_events.size(); }
    const eEvent* Event(size_t number) const { return number < m_events.size() ? m_events[number] : nullptr; }
    // The number of an event, 255 when the description lacks it.
    uint8_t NumberOf(const eEvent* event) const;
    int LevelCount() const { return m_levels; }
    const eEventEntry* Cell(size_t number, int level) const;
    float InflammationTime() const { return m_inflammation; }
    // The props it was assembled for: GetDescription of them finds it again.
    const eTags& Props() const { return m_props; }

private:
    friend const eEntityInfo* GetDescription(const eTags& props);
    static uint8_t Lookup(const std::vector<eNamed>& rows, const eTag& name);
    static uint8_t Lookup(const std::vector<eTerrain>& rows, int type, bool enter);

    std::vector<const eEvent*> m_events;
    std::vector<const eEventEntry*> m_table; // [event * levels + level]
    int m_levels = 0;
    std::vector<eNamed> m_effects;
    std::vector<eNamed> m_animations;
    std::vector<eNamed> m_fires;
    std::vector<eTerrain> m_terrainPP;
    std::vector<eTerrain> m_terrainFX;
    uint8_t m_fixed[FixedCount];
    std::vector<eIK> m_ik;
    float m_inflammation = 1e38f;
    eTags m_props;
};

// The description of the props (the definition's props with its own name
// last), assembled and cached on first request.
const eEntityInfo* GetDescription(const eTags& props);

// Clears, then loads the terrain effects, the terrain types and the type
// blocks of the file (kEntityFile unless another is given, tests).
void LoadInteractions();
void LoadInteractionsFrom(const std::string& entityFile, const std::string& effectsFile);
void ClearInteractions();
// The console command: load, refresh every definition's description and
// every live game entity's handler, then log
// "interactions successfully reloaded".
void ReloadInteractions();
bool AreInteractionsLoaded();
// Changes with every load and clear.
uint32_t Generation();
// The file the type blocks came from ("" before a load).
const std::string& EntityFileName();

const std::vector<std::unique_ptr<eTypeBlock>>& TypeBlocks();
size_t CachedDescriptionCount();
// Reads type blocks of a text into the list (tests, the benchmark).
void ReadTypeBlocks(eSDLReader& reader);

} // namespace Interaction
