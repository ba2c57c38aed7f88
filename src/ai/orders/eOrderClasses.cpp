#include "ai/orders/eOrderClasses.h"

#include "ai/eCannonExtender.h"
#include "ai/orders/eAnimationOrders.h"
#include "ai/orders/eAttackOrder.h"
#include "ai/orders/eItemOrders.h"
#include "ai/orders/eMoveOrder.h"
#include "ai/orders/eOrderEmit.h"
#include "ai/orders/eUnitStateOrders.h"
#include "ai/orders/eWaitOrder.h"
#include "units/actor/eActor.h"
#include "units/eBrain.h"
#include "units/eOrderComplex.h"

namespace Order {

namespace {
eOrderRegistration g_cannonState, g_animationCompleted;

// Route steps become "move" orders from where the unit stands; a smooth
// move goes to its first point, the next step plans the rest.
eOrder* MoveFrom(eActor& actor, const Vector2& to)
{
    const Vector3& at = actor.GetPosition();
    return new eMove(Vector2(at.x, at.y), to);
}
} // namespace

void InstallBrainOrders()
{
    Actor::eBrainServices& services = Actor::BrainServices();
    services.moveTask = &MoveFrom;
    services.moveSmooth = [](eActor& actor, const Vector2* points, int count) -> eOrder* {
        return count > 0 ? MoveFrom(actor, points[0]) : nullptr;
    };
    services.planMove = &MoveFrom;
    services.wait = [](float seconds) -> eOrder* { return eWait::Create(seconds); };
}

void RegisterOrderClasses()
{
    RegisterAnimationOrders();
    RegisterAttackOrder();
    RegisterItemOrders();
    RegisterEmitOrder();
    RegisterMoveOrder();
    RegisterWaitOrder();
    RegisterUnitStateOrders();
    InstallBrainOrders();
    eComplexOrder::RegisterClass();
    eOrder::Register(g_animationCompleted, "eAnimationCompleted", []() -> eOrder* { return new eAnimationCompleted(); });
    eOrder::Register(g_cannonState, "eCannonState", []() -> eOrder* { return new eCannonState(); });
}

} // namespace Order
