// The advanced engine's filter terms, gatherers and sort item.
//
// A term tests one property of an entity; a gatherer offers candidates
// through the run's offer rule; the sort reorders the union. Each is made
// by its keyword from its list (eSelectionLists.h) once the creators are
// registered (RegisterSelectionKinds). Main thread only.
#pragma once

#include "core/eTag.h"
#include "core/eTags.h"
#include "script/commands/eHelperSelectionEngineStd.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace Helper::Selection {

// ---- filter terms -------------------------------------------------------------

class eSF_Zone : public eFilterTerm
{
public:
    // The gatherer eSG_Zone answers to the same keyword. Terms and gatherers are looked up in
    // separate lists, so the shared word does not clash; the same holds for "mids" and "tag".
    const char* GetName() const override { return "zone"; }
    void Describe() override;
    bool Test(eGameEntity* entity) override;
    void VisitReferences(eSearch& search) override;
    std::string GetSummary() const override { return "Z:" + zone.Str(); }
    eRemapableId zone;
};

class eSF_Mids : public eFilterTerm
{
public:
    const char* GetName() const override { return "mids"; }
    void Describe() override;
    bool Test(eGameEntity* entity) override;
    void VisitReferences(eSearch& search) override;
    std::string GetSummary() const override;
    eMids mids;
};

class eSF_Tag : public eFilterTerm
{
public:
    const char* GetName() const override { return "tag"; }
    void Describe() override;
    bool Test(eGameEntity* entity) override;
    void VisitReferences(eSearch& search) override;
    // The quotes are added without looking at the tag, so a term whose tag is still unset shows a
    // bare pair of quotes rather than nothing.
    std::string GetSummary() const override { return "\"" + tag.Str() + "\""; }
    eTag tag;
};

class eSF_Player : public eFilterTerm
{
public:
    const char* GetName() const override { return "player"; }
    void Describe() override;
    bool Test(eGameEntity* entity) override;
    std::string GetSummary() const override;
    // Starts at 255, the top of uint8_t, and not at 0, so a term left as constructed does not name
    // player 0.
    uint8_t player = 255;
};

class eSF_Relation : public eFilterTerm
{
public:
    const char* GetName() const override { return "relation"; }
    void Describe() override;
    bool Test(eGameEntity* entity) override;
    std::string GetSummary() const override;
    uint8_t player = 255;
    // Paired with player above: the relation is a plain int, so the type itself does not limit
    // which values a script can put here.
    int relation = 0;
};

class eSF_Prop : public eFilterTerm
{
public:
    const char* GetName() const override { return "prop"; }
    void Describe() override;
    bool Test(eGameEntity* entity) override;
    std::string GetSummary() const override { return "P:" + prop.Str(); }
    eTag prop;
};

// Carries no field of its own; the keyword alone says what is tested. It also leaves GetSummary to
// the base class, unlike the terms around it.
class eSF_Discovered : public eFilterTerm
{
public:
    const char* GetName() const override { return "discovered"; }
    void Describe() override;
    bool Test(eGameEntity* entity) override;
};

class eSF_State : public eFilterTerm
{
public:
    // Each value is a bit position in states, and also the index of its word in kNames. Values run
    // without gaps from 0, so Count is 13 and every state fits in the 32-bit mask. Inserting one
    // in the middle shifts the bits of all that follow, so masks built with the old numbering
    // would change meaning.
    enum eStateId : int {
        Dead = 0,
        Operatable,
        Moveable,
        ChassisWork,
        Inhabited,
        Inactive,
        Linked,
        UserControl,
        Fallen,
        Examined,
        Discovered,
        InSquad,
        Commander,
        Count
    };
    // Must list the words in the order of eStateId. The size comes from Count, so a new state
    // enlarges the array by itself; if its word is left out of the initialiser, the last entry is
    // a null pointer, not an empty word.
    static const char* const kNames[Count];

    const char* GetName() const override { return "state"; }
    void Describe() override;
    bool Test(eGameEntity* entity) override;
    // The summary is the full ToText text, so a change to that format also changes what is shown
    // for the term.
    std::string GetSummary() const override { return ToText(); }
    std::string ToText() const;
    // Empties the set, then sets the bit of every word naming one (any case).
    void FromText(const std::string& text);
    // One bit for each eStateId, at position 1 << id. Dead (0) and Linked (6) together give 1 + 64
    // = 65, and Commander (12) alone gives 4096. Zero is the empty set a new term starts with.
    uint32_t states = 0;
};

class eSF_WithItem : public eFilterTerm
{
public:
    // TypeNone lies outside the run 0 to 2, so "nothing chosen" stays distinct from TypeUsing,
    // which is 0. Code that uses the value as an index has to rule out -1 first.
    enum eType : int { TypeNone = -1, TypeUsing = 0, TypeExistance = 1, TypeAmount = 2 };

    const char* GetName() const override { return "with_item"; }
    void Describe() override;
    bool Test(eGameEntity* entity) override;
    std::string GetSummary() const override;
    int type = TypeNone;
    eTags item;
    bool filled = false;
    int min = 0;
};

// Shared base of the two component terms. It holds the masks, the test and the joined text, and
// leaves to the derived class which component states count. Counts is pure virtual, so only the
// derived classes can be created.
class eSF_Components : public eFilterTerm
{
public:
    void Describe() override;
    bool Test(eGameEntity* entity) override;
    std::vector<std::string> masks;

protected:
    // The single point where the derived terms differ in judgement. It sees one state value and no
    // component name, so a rule that depends on the component cannot be put here.
    virtual bool Counts(uint8_t state) const = 0;
    std::string Joined() const;
};

class eSF_ComponentsBroken : public eSF_Components
{
public:
    const char* GetName() const override { return "broken_components"; }
    std::string GetSummary() const override { return "broken " + Joined(); }

protected:
    // Any nonzero state counts, so this term includes what eSF_ComponentsDestroyed accepts: state
    // 0 fails, while 1 and 2 both pass.
    bool Counts(uint8_t state) const override { return state != 0; }
};

class eSF_ComponentsDestroyed : public eSF_Components
{
public:
    const char* GetName() const override { return "destroyed_components"; }
    std::string GetSummary() const override { return "destroyed " + Joined(); }

protected:
    // Only the exact value 2 counts. A component in state 1 is broken but not destroyed, and a
    // state above 2 would count as broken only.
    bool Counts(uint8_t state) const override { return state == 2; }
};

class eSF_MovementType : public eFilterTerm
{
public:
    const char* GetName() const override { return "movement_type"; }
    void Describe() override;
    bool Test(eGameEntity* entity) override;
    std::string GetSummary() const override;
    // -1 keeps an unset term apart from type 0.
    int type = -1;
};

class eSF_EntityStuff : public eFilterTerm
{
public:
    const char* GetName() const override { return "entity_stuff"; }
    void Describe() override;
    bool Test(eGameEntity* entity) override;
    std::string GetSummary() const override { return id.Join(' '); }
    eTags id;
};

class eSF_Cover : public eFilterTerm
{
public:
    const char* GetName() const override { return "cover"; }
    void Describe() override;
    bool Test(eGameEntity* entity) override;
    std::string GetSummary() const override { return name.Str(); }
    eTag name;
};

// Refuses everything, whatever its text.
class eSF_Team : public eFilterTerm
{
public:
    const char* GetName() const override { return "team"; }
    void Describe() override;
    bool Test(eGameEntity*) override { return false; }
    // The text has no effect on Test but still appears in the summary, so the term can be
    // recognised in a list.
    std::string GetSummary() const override { return team; }
    std::string team;
};

class eSF_Order : public eFilterTerm
{
public:
    const char* GetName() const override { return "order"; }
    void Describe() override;
    bool Test(eGameEntity* entity) override;
    std::string GetSummary() const override { return order; }
    std::string order;
};

// ---- gatherers ----------------------------------------------------------------

class eSG_Mids : public eGatherer
{
public:
    const char* GetName() const override { return "mids"; }
    void Describe() override;
    void Gather() override;
    void VisitReferences(eSearch& search) override;
    std::string GetSummary() const override;
    eMids mids;
};

class eSG_Tag : public eGatherer
{
public:
    const char* GetName() const override { return "tag"; }
    void Describe() override;
    void Gather() override;
    void VisitReferences(eSearch& search) override;
    std::string GetSummary() const override { return "\"" + tag.Str() + "\""; }
    eTag tag;
};

class eSG_Zone : public eGatherer
{
public:
    const char* GetName() const override { return "zone"; }
    void Describe() override;
    void Gather() override;
    void VisitReferences(eSearch& search) override;
    std::string GetSummary() const override { return "Z:" + zone.Str(); }
    eRemapableId zone;
};

// Takes the zone field, Describe, VisitReferences and the summary from eSG_Zone; just the keyword
// and the gathering differ. A change to the base's properties therefore reaches both, and their
// summaries look the same for the same zone.
class eSG_ZoneEx : public eSG_Zone
{
public:
    // Needed even though the base has a name: without it this gatherer would report itself as
    // "zone".
    const char* GetName() const override { return "zone_ex"; }
    void Gather() override;
};

class eSG_Squad : public eGatherer
{
public:
    const char* GetName() const override { return "squad"; }
    void Describe() override;
    void Gather() override;
    void VisitReferences(eSearch& search) override;
    std::string GetSummary() const override { return "Sq:" + name.Str(); }
    eTag name;
};

class eSG_Id : public eGatherer
{
public:
    // The highest uint16_t value is given up as the "no id" mark, which leaves 0 free as an
    // ordinary id.
    static constexpr uint16_t kNone = 65535;
    const char* GetName() const override { return "id"; }
    void Describe() override;
    void Gather() override;
    std::string GetSummary() const override;
    uint16_t id = kNone;
};

class eSG_InventoryItems : public eGatherer
{
public:
    eSG_InventoryItems();
    const char* GetName() const override { return "inventory_items"; }
    void Describe() override;
    void Gather() override;
    std::string GetSummary() const override;
    eSelector selector;

private:
    // Belongs to the object, not to one call, so its contents outlast Gather. A second Gather
    // entered on the same object while the first is running would work on the same list.
    eEntityList m_scratch;
};

// ---- the sort item ----------------------------------------------------------------

class eSort : public eSortItem
{
public:
    // As in eSF_WithItem, -1 is kept for "no type", because 0 is already a real choice, the
    // shuffle.
    enum eSortType : int { TypeNone = -1, TypeShuffle = 0, TypeWaypoint = 1, TypeEntity = 2 };
    enum eSortMode : int { Nearest = 0, Farthest = 1 };

    eSort();
    const char* GetClassName() const override { return "Helper::Selection::eSort"; }
    void Describe() override;
    // Works on the caller's list in place; there is no separate result, so the previous order is
    // gone afterwards.
    void Sort(eEntityList& list) override;
    void VisitReferences(eSearch& search) override;

    // Orders by squared distance to the point; equal keys keep their order.
    void SortByDistance(eEntityList& list, const Vector3& point) const;

    int type = TypeNone;
    int mode = Nearest;
    // The waypoint id and the entity selector are separate fields beside type. Changing type alone
    // leaves both as they were.
    eRemapableId wpid;
    eSelector entity;

private:
    eEntityList m_scratch;
};

} // namespace Helper::Selection
