#include "ai/orders/ePlayerMoveOrders.h"

#include "core/eReferenced.h"
#include "data/eSDLReader.h"
#include "data/eSDLWriter.h"
#include "entity/eGameEntity.h"
#include "entity/physics/eBoarder.h"
#include "entity/physics/ePlacement.h"
#include "units/actor/eActor.h"

namespace Order {

namespace {
eOrderRegistration g_advance;

} // namespace

eAdvance* eAdvance::Create(const Vector2& point)
{
    eAdvance* order = new eAdvance();
    order->MakePointTask(point);
    return order;
}

void RegisterPlayerMoveOrders()
{
    eOrder::Register(g_advance, "eAdvance", []() -> eOrder* { return new eAdvance(); });
}

} // namespace Order
