#include "ai/orders/eItemOrders.h"

namespace Order {

namespace {
eOrderRegistration g_heal, g_putOn;
}

eOrder* ePutOn::Create(const Inventory::eLocation& from)
{
    ePutOn* order = new ePutOn();
    order->from = from;
    return order;
}

void RegisterItemOrders()
{
    eOrder::Register(g_heal, "heal", []() -> eOrder* { return new eHeal(); });
    eOrder::Register(g_putOn, "put_on", []() -> eOrder* { return new ePutOn(); });
}

} // namespace Order
