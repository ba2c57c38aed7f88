/*
 * Maps take and put-away onto two inventory calls; a negative id from either is answered as false.
 */
#include "ai/humans/eHumanHands.h"

#include "units/actor/eActor.h"
#include "units/inventory/eInventoryLocation.h"

namespace Human {

bool PrepareWeaponAtOnce(eActor& soldier, bool take)
{
    const int id = take ? Inventory::TakeRememberedToRight(&soldier) : Inventory::FreeHands(&soldier, false);
    return id >= 0;
}

} // namespace Human
