#include "ai/orders/eItemOrders.h"

namespace Order {

namespace {
eOrderRegistration g_heal, g_putOn;
}

void RegisterItemOrders()
{
    RegisterOrder(g_heal, "heal", []() -> eOrder* { return new eHeal(); });
    RegisterOrder(g_putOn, "put_on", []() -> eOrder* { return new ePutOn(); });
}

} // namespace Order
