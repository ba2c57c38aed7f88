// The twenty condition terms of the mission scripts, registered in the
// editor's order: "camera", "entities", "near", "crew", "linked",
// "see_enemy", "see_actors", "arrival", "inventory", "event", "trigger",
// "rand", "signal", "task", "difficulty", "cmp_i", "mined",
// "waypoint_canmove", "side", "mod".
//
// A term is false whenever what it looks at is missing (a zone, trigger,
// squad, operand, an empty selection); only "waypoint_canmove" with an
// unknown squad warns. Distances typed in properties are metres, compared
// after multiplying by the length scale. Main thread only.
#pragma once

#include "core/eTag.h"
#include "core/eTags.h"
#include "script/commands/eConditionTerms.h"
#include "script/commands/eHelperCommandRoutes.h"
#include "script/commands/eHelperSelectionEngineStd.h"
#include "script/commands/eHelperSelectionTerms.h"
#include "script/mission/eHelperPointed.h"

#include <cstdint>
#include <string>

namespace Helper {

// The forward declaration is enough because eTerm_signal holds no more than a pointer to the zone;
// code that looks inside the zone needs its full definition.
class eZone;

class eTerm_near : public eTerm
{
public:
    eTerm_near();
    const char* GetName() const override { return "near"; }
    void Describe() override;
    void VisitReferences(eSearch& search) override;
    void AppendSummary(std::string& text) const override;
    bool Evaluate(eScriptContext& context) override;
    // The pair search: some unit within the limit (world units) of some target.
    static bool AnyPairNear(const eEntityList& units, const eEntityList& targets, float limit, bool highPrecision);

    // The pair search takes two plain entity lists, so both selectors have to be resolved to lists
    // before AnyPairNear can compare them.
    eSelector units;
    eSelector nearTo;
    // Kept in metres as typed, while AnyPairNear takes its limit in world units. The length scale
    // has to be applied between the two. AnyPairNear is static, so it sees neither this field nor
    // highPrecision and needs both handed in.
    float distance = 0.0f;
    bool highPrecision = false;
};

class eTerm_linked : public eTerm
{
public:
    eTerm_linked();
    const char* GetName() const override { return "linked"; }
    void Describe() override;
    void VisitReferences(eSearch& search) override;
    void AppendSummary(std::string& text) const override;
    bool Evaluate(eScriptContext& context) override;

    eSelector source;
    eSelector destination;
};

class eTerm_see_enemy : public eTerm
{
public:
    eTerm_see_enemy();
    const char* GetName() const override { return "see_enemy"; }
    void Describe() override;
    void VisitReferences(eSearch& search) override;
    void AppendSummary(std::string& text) const override;
    bool Evaluate(eScriptContext& context) override;

    eSelector selector;
};

class eTerm_see_actors : public eTerm
{
public:
    enum eDistance : int { NearThan = 0, FarThan = 1, InRange = 2 };
    enum eDetection : int { Recognized = 0, Visible = 1, Located = 2 };

    eTerm_see_actors();
    const char* GetName() const override { return "see_actors"; }
    void Describe() override;
    void VisitReferences(eSearch& search) override;
    void AppendSummary(std::string& text) const override;
    bool Evaluate(eScriptContext& context) override;

    eSelector selector;
    eSelector enemy;
    // Starts at -1, which no eDistance value uses, so a fresh term has no distance mode chosen.
    // Code that switches on it must allow for that value besides the three named ones.
    int distanceMode = -1;
    float firstDistance = 0.0f;
    float secondDistance = 0.0f;
    int detection = Recognized;
    bool tagPair = false;
    eTag forSelector;
    eTag forEnemy;
};

class eTerm_crew : public eTerm
{
public:
    eTerm_crew();
    const char* GetName() const override { return "crew"; }
    void Describe() override;
    void VisitReferences(eSearch& search) override;
    void AppendSummary(std::string& text) const override;
    bool Evaluate(eScriptContext& context) override;

    eMids vehicle;
    eSelector vehicleSelector;
    eSelector units;
    bool atLeastOne = false;
};

class eTerm_event : public eTerm
{
public:
    const char* GetName() const override { return "event"; }
    void Describe() override;
    void VisitReferences(eSearch& search) override;
    void AppendSummary(std::string& text) const override;
    bool Evaluate(eScriptContext& context) override;

    eTag id;
};

class eTerm_trigger : public eTerm
{
public:
    const char* GetName() const override { return "trigger"; }
    void Describe() override;
    void VisitReferences(eSearch& search) override;
    void AppendSummary(std::string& text) const override;
    bool Evaluate(eScriptContext& context) override;

    eTag name;
};

class eTerm_rand : public eTerm
{
public:
    const char* GetName() const override { return "rand"; }
    void Describe() override;
    void OnStart() override;
    // A reset draws at once and does not look at restored; that flag concerns the start of play,
    // which goes through OnStart.
    void OnReset() override { Draw(); }
    void AppendSummary(std::string& text) const override;
    bool Evaluate(eScriptContext& context) override;
    // One step of the current generator, no tag recorded.
    void Draw();
    // The base version adds just the mode. This override replaces it, so the mode stays in the
    // synchronised state only if the base is called from here as well.
    void WriteSyncState(eSyncer& syncer) const override;

    float value = 1.0f;
    float drawn = 0.0f;
    // The draw came back with a saved game: the start of play keeps it, as
    // the saved game drew nothing there.
    bool restored = false;
};

class eTerm_signal : public eTerm
{
public:
    const char* GetName() const override { return "signal"; }
    void Describe() override;
    void VisitReferences(eSearch& search) override;
    void OnStart() override;
    void AppendSummary(std::string& text) const override;
    bool Evaluate(eScriptContext& context) override;

    eTag zoneName;
    uint32_t mask = 0;
    bool resetSignals = true;
    // Null until it is resolved from zoneName. The class declares no destructor, so destroying the
    // term does not destroy the zone.
    eZone* zone = nullptr;
};

class eTerm_task : public eTerm
{
public:
    enum eState : int { None = 0, Completed = 1, Failed = 2, Shown = 3 };
    const char* GetName() const override { return "task"; }
    void Describe() override;
    void AppendSummary(std::string& text) const override;
    bool Evaluate(eScriptContext& context) override;

    eTag name;
    int state = Completed;
};

class eTerm_difficulty : public eTerm
{
public:
    const char* GetName() const override { return "difficulty"; }
    void Describe() override;
    void AppendSummary(std::string& text) const override;
    bool Evaluate(eScriptContext& context) override;

    eTag level;
};

class eTerm_cmp_i : public eTerm
{
public:
    const char* GetName() const override { return "cmp_i"; }
    void Describe() override;
    void VisitReferences(eSearch& search) override;
    void AppendSummary(std::string& text) const override;
    bool Evaluate(eScriptContext& context) override;

    std::string var;
    int op = 4; // ">"
    std::string value;
};

class eTerm_mined : public eTerm
{
public:
    enum eType : int { AntiTank = 0, AntiPersonnel = 1 };
    const char* GetName() const override { return "mined"; }
    void Describe() override;
    void VisitReferences(eSearch& search) override;
    bool Evaluate(eScriptContext& context) override;

    int player = 255;
    int type = AntiTank;
    eTag zone;
    std::string infill;
};

class eTerm_side : public eTerm
{
public:
    const char* GetName() const override { return "side"; }
    void Describe() override;
    void AppendSummary(std::string& text) const override;
    bool Evaluate(eScriptContext& context) override;

    eTag side;
};

class eTerm_mod : public eTerm
{
public:
    const char* GetName() const override { return "mod"; }
    void Describe() override;
    void AppendSummary(std::string& text) const override;
    bool Evaluate(eScriptContext& context) override;

    std::string name;
};

// Counts the entities the selector yields and compares that count, on the left, with the operand
// in value, on the right. With the defaults it asks whether the count is "> 0", that is, whether
// anything was selected.
class eTerm_entities : public eTerm
{
public:
    eTerm_entities();
    const char* GetName() const override { return "entities"; }
    void Describe() override;
    void VisitReferences(eSearch& search) override;
    void AppendSummary(std::string& text) const override;
    bool Evaluate(eScriptContext& context) override;

    eSelector selector;
    int op = 4; // ">"
    // Text and not a number, because Evaluate looks it up through Vars().Find on each run. When
    // the lookup finds nothing the term is false, whichever comparison is chosen.
    std::string value = "0";
};

// Holds as soon as one selected entity passes. The stores are judged entity by entity, so amounts
// are not added up across entities: two entities with 2 each do not satisfy "greater than 3".
class eTerm_inventory : public eTerm
{
public:
    // The numbers are positions in the name list of Describe ("box", "right hand", "all holders",
    // "filling", "fuel"). A new place has to be added at the same position in both, and needs a
    // case in Evaluate, whose default fails.
    enum eWhere : int { Box = 0, RightHand = 1, AllHolders = 2, Filling = 3, Fuel = 4 };
    // Also positions in a name list of Describe. Passes treats a value other than Greater and
    // Equal as Less.
    enum eCompare : int { Greater = 0, Equal = 1, Less = 2 };
    eTerm_inventory();
    const char* GetName() const override { return "inventory"; }
    void Describe() override;
    void VisitReferences(eSearch& search) override;
    void AppendSummary(std::string& text) const override;
    bool Evaluate(eScriptContext& context) override;
    // The single place where compare and amount are applied; the tests for box, holders, filling
    // and fuel each bring their own count here.
    bool Passes(int found) const;

    eSelector selector;
    int where = Box;
    // What the tags are matched against depends on where: the tags of the held stuff, of the
    // filling, or the fuel kinds. All the listed tags must be present. Left empty, the box counts
    // everything in it and a holder accepts whatever it holds.
    eTags item;
    int compare = Greater;
    // The right-hand side of the comparison. With the defaults, Greater and 0, a box passes when
    // it has at least one matching piece.
    int amount = 0;
};

// Unlike the terms with a selector, this one looks at a single entity, the actor carried by the
// script context, and is false when the context has none.
class eTerm_arrival : public eTerm
{
public:
    const char* GetName() const override { return "arrival"; }
    void Describe() override;
    void VisitReferences(eSearch& search) override;
    void AppendSummary(std::string& text) const override;
    bool Evaluate(eScriptContext& context) override;

    Selection::eFilter filter;
};

// Works in one of two ways, chosen by who.type: a squad is judged by its own waypoint state, a
// selection of actors by the walkers of their brains, where one actor able to go on is enough.
class eTerm_waypoint_canmove : public eTerm
{
public:
    eTerm_waypoint_canmove();
    const char* GetName() const override { return "waypoint_canmove"; }
    void Describe() override;
    void VisitReferences(eSearch& search) override;
    void AppendSummary(std::string& text) const override;
    bool Evaluate(eScriptContext& context) override;

    // Holds both the squad name and the actor selector. Evaluate reads just the one that who.type
    // names, so the other may keep an old value without effect.
    Waypoint::eSelector who;
};

// The camera term lives in eTermCamera.h.

// Links the twenty entries in their order; the release forgets them.
void RegisterConditionTerms();
// Empties the whole registry, including entries registered elsewhere. Terms already created are
// not touched, but after this CreateTerm fails for each name until it is registered again.
void ReleaseConditionTerms();

} // namespace Helper
