#include "ai/orders/eOrderClasses.h"

#include "ai/eCannonExtender.h"
#include "ai/orders/eAnimationOrders.h"
#include "ai/orders/eItemOrders.h"
#include "ai/orders/eMoveOrder.h"
#include "ai/orders/eOrderEmit.h"
#include "units/eOrderComplex.h"

namespace Order {

namespace {
eOrderRegistration g_cannonState, g_animationCompleted;
} // namespace

void RegisterOrderClasses()
{
    RegisterAnimationOrders();
    RegisterItemOrders();
    RegisterEmitOrder();
    RegisterMoveOrder();
    eComplexOrder::RegisterClass();
    eOrder::Register(g_animationCompleted, "eAnimationCompleted", []() -> eOrder* { return new eAnimationCompleted(); });
    eOrder::Register(g_cannonState, "eCannonState", []() -> eOrder* { return new eCannonState(); });
}

} // namespace Order
