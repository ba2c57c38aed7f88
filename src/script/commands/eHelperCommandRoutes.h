// The mission commands that manage squads and send units and squads along
// waypoint routes: "squad_to_waypoint", "squad_create", "squad_dismiss" and
// "waypoint" (start, suspend or resume a route, optionally turning it
// around, for selected actors, the arriving one, a named squad or the
// arriving squad; started for actors it can gather them into a new named
// squad). A squad the name or the context does not give is nothing done,
// silently, but for "waypoint", which warns. Main thread, inside quants.
#pragma once

#include "core/eTag.h"
#include "script/commands/eHelperCommand.h"
#include "script/mission/eHelperPointed.h"

class eActor;

namespace Actor {
class eSquad;
}

namespace Helper {

// The squad by name (first with that name), else the context's squad, else
// the squad of the context's actor; none when nothing fits.
Actor::eSquad* ResolveSquad(const eTag& name, const eScriptContext& context);

class eCmd_squad_to_waypoint : public eCommand
{
public:
    const char* GetName() const override { return "squad_to_waypoint"; }
    int GetKind() const override { return KindSquad; }
    void Describe() override;
    void Execute(eScriptContext& context) override;
    void AppendSummary(EditorText& text) const override;
    void VisitReferences(eSearch& search) override;

    eTag squad;
    eRemapableId waypoint;
};

// A squad's guard and its members' movement type and mode.
class eCmd_squad_state : public eCommand
{
public:
    const char* GetName() const override { return "squad_state"; }
    int GetKind() const override { return KindSquad; }
    void Describe() override;
    void Execute(eScriptContext& context) override;
    void AppendSummary(EditorText& text) const override;
    void VisitReferences(eSearch& search) override;

    eTag squad;
    // -1 unset, 1 on, 0 off.
    int guard = -1;
    // -1 none; "slow" 0 .. "spot" 7.
    int movementMode = -1;
    // -1 none; "normal" 0, "crawl" 1, "squat" 2, "swim" 3.
    int movementType = -1;
};

// One of nine operations on a squad's members, leader and task.
class eCmd_squad : public eCommand
{
public:
    enum eOperation : int {
        Assign = 0,
        Add = 1,
        Dismiss = 2,
        CommanderSet = 3,
        CommanderDrop = 4,
        DropTask = 5,
        DropName = 6,
        ReturnToUser = 7,
        Exclude = 8,
    };
    // The most a user's squad takes by "return_to_user".
    static constexpr size_t kUserSquadSize = 10;

    eCmd_squad();
    const char* GetName() const override { return "squad"; }
    int GetKind() const override { return KindSquad; }
    void Describe() override;
    void Execute(eScriptContext& context) override;
    void AppendSummary(EditorText& text) const override;
    void VisitReferences(eSearch& search) override;

    int operation = Assign;
    eTag name;
    eSelector selector;
};

class eCmd_squad_create : public eCommand
{
public:
    eCmd_squad_create();
    const char* GetName() const override { return "squad_create"; }
    void Describe() override;
    void Execute(eScriptContext& context) override;
    void AppendSummary(EditorText& text) const override;
    void VisitReferences(eSearch& search) override;

    eTag name;
    eSelector selector;
};

class eCmd_squad_dismiss : public eCommand
{
public:
    const char* GetName() const override { return "squad_dismiss"; }
    int GetKind() const override { return KindSquad; }
    void Describe() override;
    void Execute(eScriptContext& context) override;
    void AppendSummary(EditorText& text) const override;
    void VisitReferences(eSearch& search) override;

    eTag squad;
};

namespace Waypoint {

// Whom "waypoint" acts on: actors of the entity selector (or the arriving
// one), or a squad by name (or the arriving one).
class eSelector
{
public:
    enum eType : int { TypeActor = 0, TypeSquad = 1 };
    enum eFlag : int { UseCurrent = 1 };
    void Describe();

    int type = TypeActor;
    int flags = 0;
    Helper::eSelector entities;
    eTag squad;
    // Terms that ask about routes never act on whoever arrived.
    bool offerCurrent = true;
};

} // namespace Waypoint

class eCmd_waypoint : public eCommand
{
public:
    enum eType : int { Start = 0, Suspend = 1, Resume = 2 };

    eCmd_waypoint();
    const char* GetName() const override { return "waypoint"; }
    void Describe() override;
    void Execute(eScriptContext& context) override;
    void AppendSummary(EditorText& text) const override;
    void VisitReferences(eSearch& search) override;
    // In a waypoint's statements the command acts on whoever arrived.
    void Bind() override;

    Waypoint::eSelector who;
    int type = Start;
    int direction = -1;
    eRemapableId waypoint;
    bool clone = false;
    bool makeSquad = false;
    eTag squadName;
    eTag copySquad;
    int approach = 0;

private:
    void ForActor(eActor& actor);
    void ForSquad(Actor::eSquad& squad);
    void MakeSquad(eScriptContext& context);
};

// The commands of this file, appended to the command registry.
void RegisterRouteCommands();

} // namespace Helper
