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
#include "script/mission/eHelperPointed.h"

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
