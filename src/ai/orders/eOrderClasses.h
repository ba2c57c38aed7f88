// The order classes registered by name, in one list: what a saved stack,
// a copy through text or a mission file may make by name. Registering
// again keeps each record where it is. Main thread, at start-up.
#pragma once

namespace Order {

void RegisterOrderClasses();
// What brains ask of orders they cannot make below (route moves and waits).
void InstallBrainOrders();

} // namespace Order
