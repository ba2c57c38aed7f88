// The entity selector of the mission scripts and its selection engines.
//
// A selector names the units and objects a command, term, statement or
// order acts on. Its source either runs an engine ("standart": fixed
// criteria; "advanced": groups of gatherers and filters, then a sort and an
// amount), takes the unit a waypoint's script runs for ("waypoint"), or
// defers to the selector the caller handed down ("current", one level
// only). SelectActors and SelectEntities fill shared lists that stay valid
// until the next call of the same entry point; nested runs (a gatherer or
// sort that selects on its own) fill scratch lists and leave the outer run's
// list, flag and filter as they were. Random draws step the current
// generator. Main thread only.
#pragma once

#include "ai/orders/eOrderSelector.h"
#include "core/eFloatSpread.h"
#include "core/eTag.h"
#include "script/commands/eSelectionLists.h"
#include "script/mission/eHelperPointed.h"

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

class eGameEntity;

namespace Helper {

class EditorText;
class eScriptContext;
class eSearch;

using eEntityList = std::vector<eGameEntity*>;

enum eSelectorSource : int { SourceNone = 0, SourceStandart = 1, SourceAdvanced = 2, SourceWaypoint = 3, SourceCurrent = 4 };

namespace Selection {

class eFilter;

// The engine interface; the base selects nothing and counts as unset.
class eEngine
{
public:
    virtual ~eEngine() = default;
    virtual void Select(eEntityList& list, bool actorsOnly) { (void)list, (void)actorsOnly; }
    virtual bool IsDefault() const { return true; }
    virtual void AppendSummary(EditorText& text) const { (void)text; }
    // The properties, directly inside the selector's block.
    virtual void Describe() {}
    virtual void VisitReferences(eSearch& search) { (void)search; }
};

// The random number of entries both engines keep.
class eAmount
{
public:
    bool IsZero() const { return count.centre == 0.0f && count.spread == 0.0f; }
    // Keeps the first n entries, n drawn from the count; below 1 keeps all.
    void Cut(eEntityList& list) const;
    void AppendSummary(EditorText& text) const;
    // The count as the block's unnamed value; "count" accepted when read.
    void DescribeAmount();

    eFloatSpread count;
};

// One step of the current generator per entry after the first.
void Shuffle(eEntityList& list);

// The state of one run of the advanced engine: the list being filled, the
// actors-only flag and the current group's filter. A run started inside
// another saves the outer state and puts it back when it ends.
class eRunState
{
public:
    eRunState(eEntityList& list, bool actorsOnly);
    ~eRunState();
    eRunState(const eRunState&) = delete;
    eRunState& operator=(const eRunState&) = delete;

    static eRunState* Current();

    // Whether the entity is in the list already; Add appends it.
    bool Holds(const eGameEntity* entity) const { return m_listed.count(entity) != 0; }
    void Add(eGameEntity* entity);

    eEntityList& list;
    bool actorsOnly;
    eFilter* filter = nullptr;

private:
    eRunState* m_outer;
    // The list's entries, so the duplicate check does not walk the list.
    std::unordered_set<const eGameEntity*> m_listed;
};

// Include terms must all accept, exclude terms must all refuse.
class eFilter
{
public:
    virtual ~eFilter() = default;
    bool Test(eGameEntity* entity) const;
    void VisitReferences(eSearch& search);
    void AppendSummary(EditorText& text) const;
    void DescribeFilter();

    eFilterTerms include;
    eFilterTerms exclude;
};

class eGroup : public eASE_Item, public eFilter
{
public:
    const char* GetName() const override { return "group"; }
    bool IsGroup() const override { return true; }
    const char* GetClassName() const override { return "Helper::Selection::eGroup"; }
    void Describe() override;
    void AppendSummary(EditorText& text) const;
    void VisitReferences(eSearch& search);
    // Each gatherer in order, or the default "all" without any.
    void Gather();

    eGatherers gatherers;
};

class eASE_Amount : public eASE_Item, public eAmount
{
public:
    const char* GetName() const override { return "amount"; }
    const char* GetClassName() const override { return "Helper::Selection::eASE_Amount"; }
    void Describe() override { DescribeAmount(); }
};

// A sort item as the engine sees it; the sort types come with their item.
class eSortItem : public eASE_Item
{
public:
    const char* GetName() const override { return "sort"; }
    virtual void Sort(eEntityList& list) { (void)list; }
    virtual void VisitReferences(eSearch& search) { (void)search; }
};

// The "advanced" engine: groups, then the sort, then the amount.
class eASE_Custom : public eEngine
{
public:
    void Select(eEntityList& list, bool actorsOnly) override;
    bool IsDefault() const override { return false; }
    void AppendSummary(EditorText& text) const override;
    void Describe() override;
    void VisitReferences(eSearch& search) override;

    eASE_Items items;
};

// The "standart" engine: fixed criteria, all of which must hold.
class eASE_Standart : public eEngine
{
public:
    enum eType : int { TypeNone = 0, TypeHuman, TypeAuto, TypeTank, TypeVehicle };
    enum eState : int {
        StateNone = 0,
        StateDead,
        StateNotDead,
        StateOperatable,
        StateNotOperatable,
        StateMoveable,
        StateNotMoveable,
        StateInhabited,
        StateNotInhabited
    };
    enum eMask : uint32_t {
        MaskZone = 1u << 0,
        MaskTag = 1u << 1,
        MaskMids = 1u << 2,
        MaskPlayer = 1u << 4,
        MaskRelation = 1u << 5,
        MaskType = 1u << 6,
        MaskState = 1u << 7,
        MaskActorsOnly = 1u << 8,
    };
    static constexpr uint8_t kNoPlayer = 255;
    static constexpr int kPlayers = 18;

    void Select(eEntityList& list, bool actorsOnly) override;
    bool IsDefault() const override;
    void AppendSummary(EditorText& text) const override;
    void Describe() override;
    void VisitReferences(eSearch& search) override;

    uint32_t CriteriaMask() const;
    bool Test(eGameEntity* entity, uint32_t mask) const;

    eRemapableId zone;
    eMids mids;
    eTag tag;
    uint8_t player = kNoPlayer;
    int relation = 0;
    int type = 0;
    int state = 0;
    eAmount amount;

private:
    void DescribeOwn();
    bool m_warnedObsolete = false;
};

} // namespace Selection

class eSelector : public DDA::eServer, public Order::eSelectorLink
{
public:
    enum eKind : int { KindEntities = 1, KindActors = 2 };
    // The command's context modes that choose the default source.
    enum eContextMode : int { ModeTrigger = 0, ModeWaypoint = 1, ModeFunction = 2 };

    eSelector() = default;
    ~eSelector() override;
    eSelector(const eSelector&) = delete;
    eSelector& operator=(const eSelector&) = delete;

    void Init(int kind, int source);
    // From a game-entity command: its kind and its block's context mode.
    void TakeDefaultsFrom(int commandKind, int contextMode);
    void SetSource(int source);

    const eEntityList& SelectActors(eScriptContext* context);
    const eEntityList& SelectEntities(eScriptContext* context);
    void Collect(eScriptContext* context, eEntityList& list, bool actorsOnly);

    bool IsDefault() const;
    eSelector* Clone() const;
    void AppendSummary(EditorText& text) const;
    void VisitReferences(eSearch& search);

    const char* GetClassName() const override { return "selector"; }
    void Describe() override;
    void GetText(DDA::eString& text) const override;

    // The order's view of the selector.
    Order::eSelectorLink* CloneLink() const override { return Clone(); }
    const eEntityList& SelectActorsNow() override { return SelectActors(nullptr); }
    void ReadLink(eSDLReader& reader) override;
    void WriteLink(eSDLWriter& writer) override;
    int LinkSource() const override { return m_source; }
    int LinkKind() const override { return m_kind; }

    int GetSource() const { return m_source; }
    int GetDefaultSource() const { return m_defaultSource; }
    int GetKind() const { return m_kind; }
    Selection::eEngine* GetEngine() const { return m_engine.get(); }

    // Bit n: editors offer source n.
    uint8_t offeredSources = 6;
    bool ignoreCapturedByUser = true;

private:
    std::unique_ptr<Selection::eEngine> m_engine;
    int m_kind = 0;
    int m_source = SourceNone;
    int m_defaultSource = SourceNone;
};

namespace Selection {

// The result lists (tests may look, never keep).
eEntityList& ActorResults();
eEntityList& EntityResults();
// Creators for the engine items' keywords; the release forgets them.
void RegisterSelectionKinds();
void ReleaseSelectionKinds();

} // namespace Selection

} // namespace Helper
