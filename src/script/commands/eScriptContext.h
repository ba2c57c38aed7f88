// The records that pass between the parts of the mission script.
//
// eScriptContext is what a command executes in, and the request that starts
// a script thread: the waypoint or trigger whose statements run, the actor
// and squad they run for, the selector the caller hands down and the root
// statement to run. Any field may be none; a context with none of them is
// valid, and whoever needs a field that is missing acts as it would for
// none. eEntityTarget is one target of a game-entity or actor command. The
// records hold plain pointers: they live for one execution. Main thread.
#pragma once

class eActor;
class eGameEntity;

namespace Actor {
class eSquad;
}

namespace Helper {

class eWaypoint;
class eTrigger;
class eSelector;
namespace Thread {
class eStatement;
}

class eScriptContext
{
public:
    eWaypoint* waypoint = nullptr;
    eTrigger* trigger = nullptr;
    eActor* actor = nullptr;
    Actor::eSquad* squad = nullptr;
    eSelector* selector = nullptr;
    Thread::eStatement* code = nullptr;
};

struct eEntityTarget
{
    eGameEntity* entity = nullptr;
    // The entity when it is an actor, else none.
    eActor* actor = nullptr;
    float x = 0.0f;
    float y = 0.0f;
    float radius = 0.0f;
};

} // namespace Helper
