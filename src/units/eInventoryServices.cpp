/*
 * Connects the inventory to the entities: registering sets up holders, then boxes, then the hook
 * that answers a carried box's mass, and releasing undoes this in reverse.
 */
#include "units/eInventoryServices.h"

#include "entity/eGameEntityServices.h"
#include "units/eInventoryBox.h"
#include "units/eInventoryHolder.h"
#include "units/eInventoryLocation.h"

namespace Inventory {

eInventoryServices& InventoryServices()
{
    static eInventoryServices services;
    return services;
}

void ResetInventoryServices() { InventoryServices() = eInventoryServices(); }

namespace {

// What an entity carries weighs what its box holds.
float BoxMass(const eGameEntity& entity)
{
    const eBox* box = GetBox(&entity);
    return box ? box->TotalMass() : 0.0f;
}

} // namespace

void RegisterInventoryModule()
{
    RegisterHolderModule();
    RegisterBoxModule();
    Entity::GameEntityServices().inventoryMass = &BoxMass;
}

void ReleaseInventoryModule()
{
    // Cleared first, so no mass is asked for once the box module is released.
    Entity::GameEntityServices().inventoryMass = nullptr;
    ReleaseBoxModule();
    ReleaseHolderModule();
}

} // namespace Inventory
