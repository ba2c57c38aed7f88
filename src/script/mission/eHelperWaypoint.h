// Waypoints: the named points of a mission's route graph.
//
// A waypoint is a positioned helper with an arrival radius (x and y only),
// a height offset, weighted transitions to other waypoints (each with an
// optional actor filter) and a block of statements run when a unit
// arrives. Every waypoint lives in the one container, keyed by its id: it
// enters the map when it is made and leaves it when its last reference
// goes; the scene's end (1010) drops every reference. Ids made of digits
// alone take their number in the container's pool of 8192 (0..8191); a
// number beyond the pool takes no slot, since no allocated id can meet it.
// The candidate list of SelectNext is shared: calls must not overlap. The
// container installs the units' waypoint services, so brains and squads
// reach waypoints without knowing this module. Main thread only.
#pragma once

#include "core/eTag.h"
#include "script/mission/eHelper.h"
#include "script/mission/eHelperPointed.h"
#include "script/mission/eHelperThreadStatement.h"

#include <map>
#include <memory>
#include <vector>

class eActor;
namespace Render {
class ePipeline;
}

namespace Helper {

class eTransitionFilter
{
public:
    bool IsSet() const { return inverse || !mids.empty() || !tag.IsEmpty(); }
    // A null actor passes; a tag decides alone; otherwise the actor's id in mids.
    bool Accepts(const eActor* actor) const;

    eMids mids;
    eTag tag;
    bool inverse = false;
};

class eWaypoint;

class eTransition : public eTransitionFilter
{
public:
    eRemapableId target;
    int32_t weight = 1;
    // The target as last looked up, with the container's generation then:
    // any waypoint made or gone since makes it stale.
    mutable eWaypoint* resolved = nullptr;
    mutable uint32_t resolvedAt = 0;
};

class eWaypoint : public ePointed
{
public:
    enum : int32_t {
        KeywordRadius = 234,
        KeywordOffset = 235,
        KeywordTransition = 236,
        KeywordFilter = 237,
        KeywordTag = 238,
        KeywordMids = 239,
        KeywordInverse = 240,
        KeywordCommands = 241,
        KeywordWeight = 242,
    };
    static constexpr float kDefaultRadius = 200.0f;

    // Registers under the id, fatal when its number or the id is taken (the
    // reader, when given, names the file); Load reads the blocks after.
    explicit eWaypoint(const eRemapableId& id, eSDLReader* reader = nullptr);
    ~eWaypoint() override;

    const char* GetClassName() const override { return "waypoint"; }
    void Describe() override;
    void Draw(Render::ePipeline* context) override;
    void Save(eSDLWriter& writer, int mode) override;
    void LoadBlock(int phase, eSDLReader& reader) override;

    // The next waypoint for a unit coming from previous (the actor may be null).
    eRemapableId SelectNext(const eActor* actor, const eRemapableId& previous) const;
    // The first waypoint reachable from here, depth first in transition
    // order, that has a transition to target; empty for none.
    eRemapableId FindPredecessor(const eRemapableId& target) const;
    // This waypoint's predecessor seen from the route's first waypoint.
    eRemapableId GetPrevious(const eRemapableId& first) const;
    void VisitReferences(eSearch& search);

    const eRemapableId& GetId() const { return m_id; }
    const eRemapableId& Name() const { return m_id; }
    const eTag& GetGroup() const { return m_group; }
    // Statements always exist; their context mode is 1.
    Thread::eBlock& Commands() { return *m_commands; }

    std::vector<eTransition> transitions;
    float radius = kDefaultRadius;
    float offset = 0.0f;

private:
    void ReadTransition(eSDLReader& reader);
    void ReadFilter(eSDLReader& reader, eTransitionFilter& filter);

    // The target waypoint of a transition, through its cached lookup.
    static eWaypoint* TargetOf(const eTransition& transition);

    std::unique_ptr<Thread::eBlock> m_commands;
    // The predecessor search's mark: the search that saw this waypoint last.
    mutable uint32_t m_visited = 0;
    eRemapableId m_id;
    eTag m_group;
    // The pool number this waypoint holds, or -1.
    int m_number = -1;
};

class eWaypoints : public eHelpers
{
public:
    eWaypoints();
    ~eWaypoints() override;
    const char* SectionName() const override { return "waypoints"; }
    void OnEvent(eEventMessage& message) override;

    eWaypoint* Find(const eRemapableId& id) const;
    // One "waypoints" section's content after its keyword.
    void Load(eSDLReader& reader);
    // The unnamed group's section, then one per group in order.
    void Save(eSDLWriter& writer);
    // A waypoint without a reader (the editor, tools, tests); the
    // container holds it. An empty id takes a free number of the pool
    // ("No free waypoint id" when none is left).
    eWaypoint& Create(const std::string& id = std::string());
    // Drops every reference of that waypoint; false when there is none.
    bool Destroy(const eRemapableId& id);
    // Deletes every waypoint whatever references remain; the groups go.
    void Clear();
    size_t Size() const { return m_map.size(); }
    const std::map<eRemapableId, eWaypoint*>& Map() const { return m_map; }
    const std::vector<eTag>& Groups() const { return m_groups; }
    eViewTemplate& Views() { return m_views; }

private:
    friend class eWaypoint;
    std::map<eRemapableId, eWaypoint*> m_map;
    // Grows with every waypoint made or gone (never 0).
    uint32_t m_generation = 1;
    std::vector<eTag> m_groups;
    eTag m_currentGroup;
    eViewTemplate m_views;
};

// The number a digits-only id names, or -1 when it lies beyond the pool.
int WaypointNumber(const std::string& id);

// Every waypoint into the draw pass, in mission-design mode.
void DrawWaypoints(Render::ePipeline* context);

// The keyword list and the units' waypoint services.
void RegisterWaypointModule();
void ReleaseWaypointModule();

} // namespace Helper
