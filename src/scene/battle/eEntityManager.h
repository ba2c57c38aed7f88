// The entity manager: keeps the number of corpses, wrecks and dropped items
// in a battle bounded. Entities of the scene are sorted (50 a quant, of
// those a save writes: effects, the destroyed and the land are passed over)
// into the groups of "/set/entitymanager.set" by kind, definition name or the tags of
// an item kind; each group remembers its members oldest first, and once it
// holds more than its limit (scaled by the count scale) the oldest are
// removed at once or dissolved to transparency after a random delay of 5 to
// 19 s drawn from the synchronised generator, so every machine removes the
// same entities at the same time. It lives on engine events: a scene's
// creation reloads the settings, its destruction empties the lists, each
// quant sorts and (five times a second of game time) removes. A saved game
// keeps the members (a gone one as no id, still counting against the limit),
// the removals under way, the sort's place, the next pass and the count
// removed (a save without them leaves the lists to the sort); a fading
// outside 0..255 or a negative place or count in them is the reader's fatal
// error, a removal of a group the settings lack is given up. A missing
// settings file is a warning naming it (no groups); a malformed one is the
// reader's fatal error. Main thread.
#pragma once

#include "core/eEventable.h"
#include "core/eSoftLink.h"
#include "core/eTags.h"

#include <cstdint>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

class eEntity;
class eSDLReader;
class eSDLWriter;

class eSDLKeyword;

namespace Entity {

// How many links of a list point at each entity, answered without a walk of
// the list. Each row holds a soft link of its own: an entity freed reads as
// none, so a new one made at its address is never taken for it.
class eLinkCounts
{
public:
    size_t Count(const eEntity* entity) const;
    // A link to the entity entered in the list.
    void Add(eEntity* entity);
    // One of the list's links to the entity dropped (or set to another).
    void Remove(const eEntity* entity);
    void Clear();
    size_t RowCount() const { return m_rows.size(); }

private:
    struct eRow
    {
        SoftLink<eEntity> link;
        uint32_t count = 0;
    };
    // The rows of freed entities go once the rows have doubled since the last
    // such sweep: their number stays within twice the list's.
    void SweepFreed();

    std::unordered_map<const eEntity*, eRow> m_rows;
    size_t m_sweepAt = 64;
};

class eManager : public eEventable
{
public:
    enum eScale : int32_t { ScaleX1 = 0, ScaleHalf, ScaleX2, ScaleX3, ScaleX5 };
    enum eRemoveMode : int32_t { RemoveNone = 0, RemoveInstant, RemoveBury, RemoveDissolve };
    enum eKind : uint8_t { KindGameEntity = 1, KindActor = 3, KindStuff = 5, KindDead = 8 };
    static constexpr uint32_t OptionDeadVehicles = 0x1;
    static constexpr int kSortPerQuant = 50;

    struct eGroup
    {
        std::string name;
        uint8_t kind = 0;
        int32_t removeMode = RemoveNone;
        int32_t limit = 0;
        uint32_t options = 0;
        std::vector<std::string> entities;
        std::vector<eTags> tags;
    };
    struct eRemoval
    {
        int32_t group = 0;
        int32_t deadline = 0;
        float opacity = 255.0f;
        SoftLink<eEntity> entity;
    };

    eManager();
    ~eManager() override;

    void Reload();
    void ClearGroups() { m_groups.clear(); }
    void Reset();
    // Reads the settings ("entitymanager" signature block already open).
    void Read(eSDLReader& reader);
    // The scene file's "EntityManager" block body, and its writer.
    void ReadSceneBlock(eSDLReader& reader);
    void WriteSceneBlock(eSDLWriter& writer) const;

    int Classify(eEntity& entity) const;
    void AddMember(eEntity& entity, int group);
    std::string GetStatusText() const;
    void OnEvent(eEventMessage& message) override;

    void SortStep();
    void RemovalPass();

    int32_t GetCountScale() const { return m_scale; }
    void SetCountScale(int32_t scale) { m_scale = scale; }
    bool IsEnabled() const { return m_enabled; }
    void SetEnabled(bool on) { m_enabled = on; }
    const std::vector<eGroup>& GetGroups() const { return m_groups; }
    const std::vector<eRemoval>& GetRemovals() const { return m_removals; }
    size_t MemberCount(int group) const;
    eEntity* Member(int group, size_t index) const;
    int32_t GetRemovedCount() const { return m_removed; }
    // The sort's place: how many entities a save would write it has passed
    // in the scene's list.
    uint32_t GetSortCursor() const { return m_cursor; }
    // The list indices of the last step's first entity taken and of the one
    // after its last: it took the entities a save writes between them. Both
    // SIZE_MAX when it took none.
    std::pair<size_t, size_t> GetLastSorted() const { return m_lastSorted; }
    // The game time of the next removal pass.
    int32_t GetNextPass() const { return m_nextPass; }
    // The kept count of a limit under the count scale.
    int32_t ScaledLimit(int32_t limit) const;

private:
    bool ReadBlock(eSDLReader& reader, int32_t id);
    void ReadGroup(eSDLReader& reader);
    // The saved game's blocks of the scene block; false for another keyword.
    bool ReadSavedState(eSDLReader& reader, int32_t id);
    // A removal's entity set anew, its count kept with it.
    void SetRemovalEntity(eRemoval& removal, eEntity* entity);

    int32_t m_scale = ScaleX1;
    bool m_enabled = false;
    std::vector<eGroup> m_groups;
    std::vector<eRemoval> m_removals;
    std::vector<std::vector<SoftLink<eEntity>>> m_members;
    // Beside each group's list (and the removals), its links by entity: a
    // member is found at once, not by a walk of a list of thousands.
    std::vector<eLinkCounts> m_memberCounts;
    eLinkCounts m_removalCounts;
    int32_t m_nextPass = 0;
    int32_t m_removed = 0;
    uint32_t m_cursor = 0;
    // What the last sort step left: the scene it ran in (whose sort place
    // it set), the cursor then and the stored-and-live revision at its start.
    struct eSortHint
    {
        const void* scene = nullptr;
        uint32_t cursor = 0;
        uint64_t revision = 0;
    };
    eSortHint m_hint;
    std::pair<size_t, size_t> m_lastSorted{SIZE_MAX, SIZE_MAX};
};

// The one manager, made by RegisterEntityManager; null outside it.
eManager* GetEntityManager();
void RegisterEntityManager();
const eSDLKeyword* EntityManagerKeywords();
void ReleaseEntityManager();

// The scale's name ("x1", "x0.5", "x2", "x3", "x5"); any other text is x1.
const char* CountScaleName(int32_t scale);
int32_t CountScaleFromName(const std::string& name);

} // namespace Entity
