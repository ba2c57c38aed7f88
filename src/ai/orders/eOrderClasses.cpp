/*
 * Fills the order registry and gives brains a table of functions that make their move and wait
 * orders. RegisterOrderClasses runs the register function of each order family, installs that
 * table, and then adds the classes it registers directly. The table's entries differ in when they
 * plan: planMove searches for a path during the call and returns null without one, while moveTask
 * only wraps the target and leaves planning to the order.
 */
#include "ai/orders/eOrderClasses.h"

#include "ai/eCannonExtender.h"
#include "ai/orders/eAirAttackOrder.h"
#include "ai/orders/eAnimationOrders.h"
#include "ai/orders/eAttachOrder.h"
#include "ai/orders/eAttackOrder.h"
#include "ai/orders/eAttackOrders.h"
#include "ai/orders/eBasicOrders.h"
#include "ai/orders/eBindOrders.h"
#include "ai/orders/eBoardOrders.h"
#include "ai/orders/eCoverOrders.h"
#include "ai/orders/eExamineOrders.h"
#include "ai/orders/eFireSupportOrders.h"
#include "ai/orders/eGrenadeOrder.h"
#include "ai/orders/eItemOrders.h"
#include "ai/orders/eFortifyOrders.h"
#include "ai/orders/eKitOrders.h"
#include "ai/orders/eMineOrders.h"
#include "ai/orders/eMovementOrders.h"
#include "ai/orders/ePlayerMoveOrders.h"
#include "ai/orders/eEmitRules.h"
#include "ai/orders/eOrderEmit.h"
#include "ai/orders/eUnitStateOrders.h"
#include "ai/orders/eWaitOrder.h"
#include "ai/orders/eWeaponOrders.h"
#include "units/actor/eActor.h"
#include "units/eBrain.h"
#include "units/eOrderComplex.h"

namespace Order {

namespace {
eOrderRegistration g_cannonState, g_animationCompleted;

// A route step planned now from where the unit stands; null when no path
// leads there.
eOrder* PlanMove(eActor& actor, const Vector2& to)
{
    Pather::eAgent agent;
    agent.SetEntity(&actor);
    agent.flags |= Pather::IgnoreDamaging | Pather::UseNetwork;
    Pather::Task::ePoint task(to, true);
    Pather::ePath path;
    path.Clear();
    // An unfinished path is refused just like a failed search, and so is one of fewer than two
    // points, since it has no segment to drive along.
    if (!task.Plan(agent, path, actor.GetPosition().XY()) || !path.done || path.points.size() < 2)
        return nullptr;
    return eMove::Create(path, 0);
}
} // namespace

void InstallBrainOrders()
{
    Actor::eBrainServices& services = Actor::BrainServices();
    services.moveTask = [](eActor& actor, const Vector2& to) -> eOrder* {
        (void)actor;
        return eMoveTask::Create(to);
    };
    services.moveSmooth = [](eActor& actor, const Vector2* points, int count) -> eOrder* {
        (void)actor;
        if (count <= 0)
            return nullptr;
        // eMoveSmooth takes three waypoints, so a short list repeats its last point: one point
        // gives 0, 0, 0, two give 0, 1, 1, and from three on the first three are used.
        return eMoveSmooth::Create(points[0], points[count > 1 ? 1 : 0], points[count > 2 ? 2 : count - 1]);
    };
    services.planMove = &PlanMove;
    services.wait = [](float seconds) -> eOrder* { return eWait::Create(seconds); };
}

void RegisterOrderClasses()
{
    RegisterAnimationOrders();
    RegisterAttachOrder();
    RegisterAttackOrder();
    RegisterAttackOrders();
    RegisterBasicOrders();
    RegisterBindOrders();
    RegisterBoardOrders();
    RegisterCoverOrders();
    RegisterExamineOrders();
    RegisterFireSupportOrders();
    RegisterAirAttackOrder();
    RegisterGrenadeOrder();
    RegisterItemOrders();
    RegisterKitOrders();
    RegisterMineOrders();
    RegisterFortifyOrders();
    RegisterEmitOrder();
    RegisterEmitRules();
    RegisterMovementOrders();
    RegisterPlayerMoveOrders();
    RegisterWaitOrder();
    RegisterWeaponOrders();
    RegisterUnitStateOrders();
    // InstallBrainOrders only assigns the same table entries again, so a further call on its own
    // changes nothing.
    InstallBrainOrders();
    eComplexOrder::RegisterClass();
    eOrder::Register(g_animationCompleted, "eAnimationCompleted", []() -> eOrder* { return new eAnimationCompleted(); });
    eOrder::Register(g_cannonState, "eCannonState", []() -> eOrder* { return new eCannonState(); });
}

} // namespace Order
