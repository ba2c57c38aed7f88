// The actor commands that send units along waypoint routes: the operations
// "actor_to_waypoint" and the "waypoint" command share (the checks, the
// clone of an inactive prototype, the approach: walk, teleport, safe
// teleport, each optionally turned toward the next waypoint) and the
// command "actor_to_waypoint" itself. Failures are warnings naming the
// unit; the command goes on with the next one. Main thread, inside quants
// or while a mission loads.
#pragma once

#include "script/commands/eHelperCommand.h"
#include "core/eTag.h"
#include "data/eRandomParameter.h"
#include "entity/eEmitTo.h"
#include "script/commands/eHelperSelectionEngineStd.h"
#include "script/mission/eHelperPointed.h"

#include <string>
#include <vector>

class eActor;
class eGameEntity;

namespace Helper {

class eWaypoint;

enum eApproach : int {
    ApproachNone = 0,
    ApproachForce = 1,
    ApproachTeleport = 2,
    ApproachTeleportRotate = 3,
    ApproachSafeTeleport = 4,
    ApproachSafeTeleportRotate = 5,
};
// The approaches' names in value order, null-ended ("-" first).
extern const char* const kApproachNames[];

// The checks and the clone before a unit takes a route; with out, the
// waypoint must exist. actor becomes the clone when one is made.
bool PrepareActorForWaypoint(const eRemapableId& waypoint, bool clone, eWaypoint** out, eActor*& actor);
// A copy of an inactive prototype at the free place nearest its own spot
// (the fallback point when there is none); the prototype stays as it was.
eActor* CloneInactiveActor(eActor& prototype, const Vector3& fallback);
// The whole of "actor_to_waypoint" for one unit.
bool ActorToWaypoint(eActor* actor, const eRemapableId& waypoint, bool clone, int approach);

class eCmd_actor_to_waypoint : public eActorCommand
{
public:
    const char* GetName() const override { return "actor_to_waypoint"; }
    void Describe() override;
    void AppendSummary(EditorText& text) const override;
    void VisitReferences(eSearch& search) override;
    void ExecuteForActor(eEntityTarget& target) override;

    eRemapableId waypoint;
    bool clone = false;
    int approach = ApproachNone;
};

// Each unit goes into a free cover: a placed cover of the named groups
// (blank-separated), or, without groups, any cover around the target. In
// group mode the units of one execution keep the reservation margin apart,
// in selection order.
class eCmd_actor_to_cover : public eActorCommand
{
public:
    enum eMode : int { ModeBest = 0, ModeRandom = 1, ModeDensity = 2 };

    const char* GetName() const override { return "actor_to_cover"; }
    void Describe() override;
    void AppendSummary(EditorText& text) const override;
    void Execute(eScriptContext& context) override;
    void ExecuteForActor(eEntityTarget& target) override;

    std::string covers;
    int mode = ModeBest;
    int density = 50;
    // Work state of one execution.
    Vector2 boxMin{0.0f, 0.0f};
    Vector2 boxMax{0.0f, 0.0f};
    std::vector<Vector2> taken;

private:
    std::vector<eTag> m_groups;
};

// Where units let out by an emit go: on along the route from the waypoint.
class eEmitToWaypoint : public Order::eEmitTo
{
public:
    const char* GetClassName() const override { return "eEmitToWaypoint"; }
    void SendOn(eGameEntity& human) override;
    // The waypoint's position; the world origin without one.
    const Vector3& GetPoint() const override;
    void Load(eSDLReader& reader) override;
    void Save(eSDLWriter& writer) const override;

    uint8_t force = 0;
    eRemapableId waypoint;

private:
    mutable Vector3 m_at{0.0f, 0.0f, 0.0f};
};

// A vehicle or building lets out its passengers, crew, everyone or the
// chosen units, who then take the route from the waypoint.
class eCmd_emit : public eActorCommand
{
public:
    enum eMode : int { ModeAll = 0, ModePassengers = 1, ModeCrew = 2 };

    eCmd_emit();
    const char* GetName() const override { return "emit"; }
    void Describe() override;
    void AppendSummary(EditorText& text) const override;
    void VisitReferences(eSearch& search) override;
    void ExecuteForEntity(eEntityTarget& target) override;
    void ExecuteForActor(eEntityTarget&) override {}

    int mode = ModeAll;
    int count = -1;
    eSelector crew;
    eRemapableId waypoint;
};

// A wait order of its own drawn length for each unit.
class eCmd_wait : public eActorCommand
{
public:
    const char* GetName() const override { return "wait"; }
    void Describe() override;
    void AppendSummary(EditorText& text) const override;
    void ExecuteForActor(eEntityTarget& target) override;

    // Seconds.
    DDA::eRandomParameter time;
};

// Each unit rides on a bone of another entity (by its 16-bit object id,
// taken as written: a saved game does not remap it); entity 0 without a
// bone is the "cancel" form, whose order ends at once.
class eCmd_follow_animation : public eActorCommand
{
public:
    const char* GetName() const override { return "follow_animation"; }
    void Describe() override;
    void AppendSummary(EditorText& text) const override;
    void ExecuteForActor(eEntityTarget& target) override;

    int entity = 0;
    eTag bone;
};

// The actor commands of this file, appended to the command registry.
void RegisterActorRouteCommands();

} // namespace Helper
